#include "parameters/ProgramBank.h"

#include "parameters/BankTextReader.h"
#include "parameters/BankTextWriter.h"
#include "parameters/NamedResources.h"
#include "parameters/StoredFileLock.h"
#include "parameters/StoredFiles.h"
#include "platform/FilePermissions.h"
#include "platform/RegularFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace
{
    // Interned once: building a bank sets tens of thousands of attributes.
    struct XmlNames
    {
        juce::Identifier id { "ID" };
        juce::Identifier name { "Name" };
        juce::Identifier description { "Description" };
        juce::Identifier favorite { "Favorite" };
        juce::Identifier programChange { "ProgramChange" };
        juce::Identifier programIndex { "ProgramIndex" };
        juce::Identifier value { "Value" };
        juce::Identifier valueString { "ValueString" };
        juce::String programTag { "Program" };
        juce::String parameterTag { "Parameter" };
    };

    const XmlNames& xmlNames()
    {
        static const XmlNames names;
        return names;
    }

    const char* const factoryBankResource = "MRVII_FactoryBank_xml";
    const char* const defaultProgramName = "DEFAULT PROGRAM";
    const char* const notLoadedName = "PROGRAMS NOT LOADED!";
    const char* const emptyProgramName = "Empty Program";
    const char* const backupSuffix = ".bak";
    const char* const keptBackupSuffix = ".kept";
    // The bank as it was before programs sharing an ID got IDs of their own.
    const char* const duplicateIdsSuffix = ".duplicate-ids";
    const char* const bankWriteFailed = "There was an error trying to save the Program Bank file.";

    // Every read of the bank file and its ".bak" copy: only a regular file,
    // never waited on, never past the bound.
    StoredFiles::FileContent readStoredBank (const juce::File& file)
    {
        return StoredFiles::readFile (file, ProgramBank::maximumBankBytes);
    }

    // Writing the bank file makes the settings folder again when it went
    // missing while the bank was open.
    bool makeFolderOf (const juce::File& bank)
    {
        return bank.getParentDirectory().createDirectory().wasOk();
    }

    constexpr int highestProgramChange = 127;

    // A row's table default as its live parameter takes it, 0..1.
    float normalisedDefaultOf (int row)
    {
        const auto& definition = parameterDefinitions[row];
        return (definition.defaultValue - definition.minValue) / (definition.maxValue - definition.minValue);
    }

    // What the parameter reads once it is set to the value: a ranged one
    // keeps it on its range's steps.
    float valueOnceSet (const juce::AudioProcessorParameter& parameter, float normalisedValue)
    {
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
            return ranged->convertTo0to1 (ranged->convertFrom0to1 (normalisedValue));

        return normalisedValue;
    }

    void addProgramAttributes (juce::XmlElement& program, const ProgramEntry& entry, int id, int programChange)
    {
        const auto& names = xmlNames();
        program.setAttribute (names.id, id);
        program.setAttribute (names.name, entry.name);
        program.setAttribute (names.description, entry.description);
        program.setAttribute (names.favorite, entry.favorite ? "1" : "0");
        program.setAttribute (names.programChange, programChange);
    }

    void addParameterElements (juce::XmlElement& program, const ProgramEntry& entry)
    {
        const auto& names = xmlNames();

        for (const auto& stored : entry.parameters)
        {
            auto* element = new juce::XmlElement (names.parameterTag);
            element->setAttribute (names.id, stored.parameterID);
            element->setAttribute (names.value, BankTextWriter::valueText (stored.defaultValue));

            if (stored.valueString.isNotEmpty())
                element->setAttribute (names.valueString, stored.valueString);

            program.addChildElement (element);
        }
    }
}

// Every instance in a process loads the same bank file, and most loads find it
// as the last one left it: what was read from a file's exact bytes is kept
// for the next load, so only a file whose bytes differ is read again. A kept
// read is never changed; the lock only guards which one is kept.
struct ProgramBank::SharedRead
{
    juce::String rootTag;
    juce::MemoryBlock bytes;
    juce::Array<ProgramEntry> programs;
    std::vector<LoadedValues> values;
};

struct ProgramBank::Locks
{
    Locks (ProgramBank& bank, int waitMilliseconds)
        : file (bank.getBankFile(), waitMilliseconds), state (bank.stateLock)
    {
    }

    StoredFileLock file;
    const juce::ScopedLock state;
};

template <typename Work>
auto ProgramBank::withLocks (int waitMilliseconds, Work&& work)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMilliseconds);

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        const Locks locks (*this, giveUpAt > now ? (int) (giveUpAt - now) : 0);
        auto result = work (locks);

        // An edit that was made stands, even when a later copy (the ".bak")
        // found the lock gone; one that was not is made again.
        if (! result && locks.file.mayTakeAgain() && juce::Time::getMillisecondCounter() < giveUpAt)
            continue;

        if constexpr (std::is_same_v<decltype (result), EditOutcome>)
            if (! result && locks.file.wasLost())
                return refusedForLock (locks.file);

        return result;
    }
}

ProgramBank::ProgramBank (const juce::String& folder,
                          const juce::String& productName,
                          const juce::Array<juce::AudioProcessorParameter*>& liveParameters)
    : settingsFolder (juce::File::addTrailingSeparator (folder)),
      rootTag (productName.removeCharacters ("-")),
      bankFile (settingsFolder + rootTag + ".programs"),
      parameters (liveParameters)
{
    const auto start = [this] (const Locks& locks)
    {
        // A host waits for its plug-in: held elsewhere, the bank is shown as
        // the file holds it.
        if (! locks.file.isLocked())
        {
            loadReadOnly (locks.file.describeFailure(), ReadOnlyCause::lockNotHad);
            return true;
        }

        // Writes cut off by the end of their process (a kill during a save)
        // left their temporary files; every write of these files is made
        // under this lock, so none is under way now.
        for (const auto& written : { getBankFile(), getBackupFile(),
                                     getBankFile().getSiblingFile (getBankFile().getFileName() + StoredFiles::unreadableSuffix) })
            StoredFiles::removeStaleTemporaryFiles (written);

        // The factory bank replaces only a bank that is ours to replace:
        // never one that could not be read or kept aside.
        const juce::ScopedValueSetter<bool> atStart (factoryBankFollows, true);

        if (! loadBankUnderLock() && ! bankFileMustStay)
            restoreFactoryBank();

        return ! locks.file.wasLost();
    };

    withLocks (lockWaitMilliseconds, start);
}

juce::File ProgramBank::getBackupFile() const
{
    return juce::File (bankFile + backupSuffix);
}

//==============================================================================
bool ProgramBank::isRootTag (const juce::XmlElement& document) const
{
    return document.getTagName().equalsIgnoreCase (rootTag);
}

bool ProgramBank::isWholeBank (const juce::XmlElement* document) const
{
    if (document == nullptr || ! isRootTag (*document))
        return false;

    for (auto* child : document->getChildIterator())
        if (child->getTagName() == xmlNames().programTag)
            return true;

    return false;
}

bool ProgramBank::holdsWholeBank (juce::MemoryBlock& content) const
{
    // The usual case, from the bytes the last load kept.
    if (const auto read = readNormalisedShared (content, rootTag))
        return ! read->programs.isEmpty();

    return readBankText (content, false).isWholeBank();
}

bool ProgramBank::copyToBackup (const juce::MemoryBlock& wholeBank, const juce::String& withoutItOutcome)
{
    const auto backup = getBackupFile();

    // Ours, in our folder: a symbolic link in its place (which may lead to
    // a file of the user's anywhere, or round in a loop) is never written
    // through; a copy the user's permissions keep from being read is
    // theirs, and a named pipe or a device in its place is never opened.
    // Each is left as it is, and the bank changes without a new copy.
    const bool linked = backup.isSymbolicLink();
    const bool special = ! linked && platform::isSpecialFile (backup);

    if (linked || special || platform::permissionsDenyReading (backup))
    {
        const auto problem = linked    ? "it is a symbolic link (to " + backup.getNativeLinkedTarget() + ")"
                             : special ? readStoredBank (backup).problem
                                       : juce::String ("its permissions keep it from being read");
        fileReports.addOnce (backup, problem, "left as it is and not written over; the bank changes without a new copy");
        return true;
    }

    juce::String problem;

    if (StoredFiles::replaceWithDataIfDifferent (backup, wholeBank.getData(), wholeBank.getSize(), StoredFiles::Access::usual,
                                                 &problem))
    {
        lastBackupProblem.clear();
        return true;
    }

    // The lock gone meanwhile says nothing of the copy: the change is made
    // again, or the next one writes the copy.
    if (StoredFileLock::thisThreadHoldsALostLock())
    {
        backupProblemNow = problem;
        return false;
    }

    // Once while it lasts: every edit would find it so.
    if (problem != lastBackupProblem)
        fileReports.add (backup, "could not be written (" + problem + ")", withoutItOutcome);

    lastBackupProblem = backupProblemNow = problem;
    return false;
}

std::optional<ProgramBank::EditOutcome> ProgramBank::keepBankBeforeReplacing()
{
    const auto bank = getBankFile();
    auto content = readStoredBank (bank);

    switch (content.status)
    {
        case StoredFiles::FileContent::missing:
            return std::nullopt;

        case StoredFiles::FileContent::read:
            // A damaged bank is kept aside (an empty one holds nothing).
            if (content.bytes.isEmpty() || holdsWholeBank (content.bytes))
                return std::nullopt;

            if (const auto aside = StoredFiles::copyAside (bank, content.bytes); aside != juce::File())
            {
                // At a start, the load that found it told already.
                if (! factoryBankFollows)
                    fileReports.add (bank, "not a whole bank when it was replaced", StoredFileReports::keptAs (aside));

                return std::nullopt;
            }

            // Not kept aside (reached through a link): the refusal says why.
            if (const auto why = StoredFiles::whyLeftInPlace (bank); why.isNotEmpty())
            {
                const auto problem = readBankText (content.bytes, false).problem;
                content.problem = (problem.isNotEmpty() ? problem : juce::String ("not a whole bank")) + "; " + why;
            }

            break;

        case StoredFiles::FileContent::cannotOpen:
        case StoredFiles::FileContent::tooLarge:
            break;
    }

    return refused (EditOutcome::Refusal::bankUnusable,
                    "The Program Bank was not replaced: the file " + bank.getFileName() + " cannot be read"
                        + (content.problem.isNotEmpty() ? " (" + content.problem + ")" : juce::String()) + ", so it is left as it is.");
}

bool ProgramBank::writeProgramList (const juce::Array<ProgramEntry>& entries, BackupCopy backup,
                                    juce::MemoryBlock* previousContent, bool previousIsWholeBank)
{
    const auto bank = getBankFile();
    juce::MemoryBlock content;
    writeProblem.clear();

    if (previousContent == nullptr && backup == BackupCopy::ofPrevious)
    {
        if (auto read = readStoredBank (bank); read.status == StoredFiles::FileContent::read)
        {
            content.swapWith (read.bytes);
            previousContent = &content;
        }
    }

    // Without the ".bak" copy of the previous file (when it was a whole
    // bank), nothing is rewritten.
    if (backup == BackupCopy::ofPrevious && previousContent != nullptr
        && (previousIsWholeBank || holdsWholeBank (*previousContent))
        && ! copyToBackup (*previousContent, "the bank file is left as it was"))
    {
        writeProblem = "its copy " + getBackupFile().getFileName() + " could not be written first (" + backupProblemNow + ")";
        return false;
    }

    // Often the file already is in this form: every load writes it.
    if (previousContent != nullptr && BankTextWriter::writesExactly (rootTag, entries, *previousContent))
    {
        rememberFileAs (previousContent->getData(), previousContent->getSize());
        return true;
    }

    // The previous bytes are not needed past this point: a bank of thousands
    // of programs should not hold them and the new text at once.
    if (previousContent != nullptr)
        previousContent->reset();

    const auto text = BankTextWriter::write (rootTag, entries);

    // A bank this instance could not read back at its next start is never
    // written.
    if ((juce::int64) text.getSize() > maximumBankBytes)
    {
        writeProblem = "it would be larger than any bank is let grow (" + juce::File::descriptionOfSizeInBytes ((juce::int64) text.getSize()) + ")";
        return false;
    }

    if (! makeFolderOf (bank))
    {
        writeProblem = "its folder " + bank.getParentDirectory().getFullPathName() + " could not be made";
        return false;
    }

    if (! StoredFiles::replaceWithData (bank, text.getData(), text.getSize(), StoredFiles::Access::usual, &writeProblem))
        return false;

    rememberFileAs (text.getData(), text.getSize());

    // The bank is written; a copy that fails to follow it stays as it was.
    if (backup == BackupCopy::ofWritten)
        copyToBackup (text, "the change was stored without a new copy");

    return true;
}

ProgramBank::EditOutcome ProgramBank::refusedAsNotWritten() const
{
    return refused (EditOutcome::Refusal::writeFailed,
                    juce::String (bankWriteFailed) + " " + getBankFile().getFileName() + " could not be written: "
                        + (writeProblem.isNotEmpty() ? writeProblem : juce::String ("the system gave no reason")) + ".");
}

//==============================================================================
void ProgramBank::rememberFileAs (const void* bytes, size_t numBytes)
{
    lastSeen.identity = platform::identityOf (getBankFile());
    lastSeen.size = (juce::int64) numBytes;
    lastSeen.hash = std::hash<std::string_view>() ({ static_cast<const char*> (bytes), numBytes });
}

void ProgramBank::rememberFileOnDisk()
{
    const auto content = readStoredBank (getBankFile());

    if (content.status == StoredFiles::FileContent::read)
        rememberFileAs (content.bytes.getData(), content.bytes.getSize());
    else
        lastSeen = { platform::identityOf (getBankFile()), -1, 0 };
}

bool ProgramBank::holdsSeenBytes (const juce::MemoryBlock& content) const
{
    return (juce::int64) content.getSize() == lastSeen.size
        && std::hash<std::string_view>() ({ static_cast<const char*> (content.getData()), content.getSize() }) == lastSeen.hash;
}

bool ProgramBank::loadIfChangedUnderLock (bool evenIfUnchanged)
{
    // Read whatever its identity says (a new version may reuse a freed
    // inode within one tick of the file times), and once: the bytes that
    // tell whether it changed are the ones loaded.
    const auto bank = getBankFile();
    const auto identity = platform::identityOf (bank);
    auto content = readStoredBank (bank);

    if (! evenIfUnchanged)
    {
        // Rewritten, perhaps with the same bytes (a load that normalises).
        const bool unchanged = content.status == StoredFiles::FileContent::read ? holdsSeenBytes (content.bytes)
                                                                                : lastSeen.size < 0;

        if (unchanged)
        {
            lastSeen.identity = identity;
            return false;
        }
    }

    loadBankFrom (std::move (content));
    return true;
}

bool ProgramBank::reloadIfChangedElsewhere()
{
    const auto bank = getBankFile();

    // Read without the lock: every writer replaces the file whole (one
    // rename), so this is one version of it. Its identity is taken first: a
    // version written meanwhile shows as a change at the next look.
    const auto identity = platform::identityOf (bank);

    {
        const juce::ScopedLock state (stateLock);

        if (identity == lastSeen.identity)
            return false;
    }

    auto content = readStoredBank (bank);

    {
        const juce::ScopedLock state (stateLock);

        // Written again since it was read (by an edit of this bank, perhaps,
        // whose list must not give way to the older one): the next look
        // reads the new version.
        if (platform::identityOf (bank) != identity)
            return false;

        if (content.status == StoredFiles::FileContent::read)
        {
            if (holdsSeenBytes (content.bytes))
            {
                lastSeen.identity = identity;
                return false;
            }

            // The usual case: another instance wrote a bank in our form.
            const auto read = readNormalisedShared (content.bytes, rootTag);

            if (read != nullptr && ! read->programs.isEmpty())
            {
                auto entries = read->programs;

                if (! giveRepeatedIdsNewOnes (entries))
                {
                    auto values = read->values;
                    installPrograms (std::move (entries), std::move (values));
                    lastSeen.identity = identity;
                    lastSeen.size = (juce::int64) content.bytes.getSize();
                    lastSeen.hash = std::hash<std::string_view>() ({ static_cast<const char*> (content.bytes.getData()),
                                                                     content.bytes.getSize() });
                    return true;
                }
            }
        }
    }

    // Anything else must be mended, which takes the lock: if it is free
    // within a moment (a writer of ours holds it no longer).
    const auto mend = [this] (const Locks& locks)
    {
        if (! locks.file.isLocked())
            loadReadOnly (locks.file.describeFailure(), ReadOnlyCause::lockNotHad);
        else
            loadIfChangedUnderLock (readOnlyReason.isNotEmpty());

        return ! locks.file.wasLost();
    };

    withLocks (followWaitMilliseconds, mend);

    return true;
}

std::shared_ptr<const ProgramBank::SharedRead> ProgramBank::readNormalisedShared (const juce::MemoryBlock& content,
                                                                                  const juce::String& rootTag,
                                                                                  juce::MemoryBlock* contentToKeep)
{
    static std::mutex keptLock;
    static std::shared_ptr<const SharedRead> kept;

    {
        const std::lock_guard<std::mutex> lock (keptLock);

        if (kept != nullptr && kept->rootTag == rootTag && kept->bytes == content)
            return kept;
    }

    auto entries = BankTextReader::readNormalised (content, rootTag);

    if (! entries)
        return nullptr;

    auto read = std::make_shared<SharedRead>();
    read->rootTag = rootTag;

    // Kept by moving when the caller lets it go: a large bank once, not twice.
    if (contentToKeep == &content)
        read->bytes.swapWith (*contentToKeep);
    else
        read->bytes = content;

    read->programs.swapWith (*entries);
    read->values.reserve ((size_t) read->programs.size());

    for (const auto& entry : read->programs)
        read->values.push_back (valuesOf (entry));

    const std::lock_guard<std::mutex> lock (keptLock);
    kept = read;
    return read;
}

bool ProgramBank::loadBank()
{
    bool loaded = false;

    const auto load = [this, &loaded] (const Locks& locks)
    {
        loaded = locks.file.isLocked() ? loadBankUnderLock()
                                       : loadReadOnly (locks.file.describeFailure(), ReadOnlyCause::lockNotHad);
        return ! locks.file.wasLost();
    };

    withLocks (lockWaitMilliseconds, load);

    return loaded;
}

bool ProgramBank::loadBankUnderLock()
{
    return loadBankFrom (readStoredBank (getBankFile()));
}

bool ProgramBank::loadBankFrom (StoredFiles::FileContent&& content)
{
    bankFileMustStay = false;
    loadProblem.clear();
    readOnlyReason.clear();

    const auto bank = getBankFile();

    if (content.status == StoredFiles::FileContent::read)
    {
        // The factory bank as embedded: the written form and a final zero
        // byte, which the written form never holds. Read as that form, it is
        // written back without the zero byte (what writing its list gives,
        // byte for byte); the ".bak" copy keeps the file as it was.
        const auto size = content.bytes.getSize();
        const bool endsInZeroByte = size > 0 && content.bytes[size - 1] == 0;
        juce::MemoryBlock text;

        if (endsInZeroByte)
            text.append (content.bytes.getData(), size - 1);

        // The usual case: the file is as the last load wrote it. Its bytes
        // may move into what is kept for the process (then read there).
        auto& normalisedText = endsInZeroByte ? text : content.bytes;
        const auto read = readNormalisedShared (normalisedText, rootTag, &normalisedText);

        if (read != nullptr && ! read->programs.isEmpty())
        {
            auto entries = read->programs;
            const auto& fileBytes = endsInZeroByte ? content.bytes : read->bytes;

            if (const int renumbered = giveRepeatedIdsNewOnes (entries); renumbered > 0)
            {
                juce::MemoryBlock original (fileBytes);
                return storeRenumberedBank (std::move (entries), original, renumbered);
            }

            auto values = read->values;
            const bool backedUp = copyToBackup (fileBytes, "the bank file is left as it was");

            if (backedUp && endsInZeroByte && makeFolderOf (bank)
                && StoredFiles::replaceWithData (bank, read->bytes.getData(), read->bytes.getSize()))
                rememberFileAs (read->bytes.getData(), read->bytes.getSize());
            else
                rememberFileAs (fileBytes.getData(), fileBytes.getSize());

            installPrograms (std::move (entries), std::move (values));
            return true;
        }
    }

    if (content.status == StoredFiles::FileContent::cannotOpen)
    {
        // Not ours to read (its permissions, a named pipe or a device in its
        // place): the user's programs may be in it, so neither it nor its
        // ".bak" copy is touched, and the programs of that copy are shown
        // meanwhile.
        loadProblem = content.problem;
        loadReadOnly (content.problem, ReadOnlyCause::fileUnreadable);
        return false;
    }

    // Read element by element: a bank from elsewhere may hold thousands of
    // programs, far too many to hold as one tree.
    auto read = content.status == StoredFiles::FileContent::read ? readBankText (content.bytes, true) : BankText();

    if (read.isWholeBank())
    {
        sortProgramsById (read.entries);

        if (const int renumbered = giveRepeatedIdsNewOnes (read.entries); renumbered > 0)
            return storeRenumberedBank (std::move (read.entries), content.bytes, renumbered);

        if (! writeProgramList (read.entries, BackupCopy::ofPrevious, &content.bytes, true))
            rememberFileOnDisk();

        installPrograms (std::move (read.entries));
        return true;
    }

    const bool loaded = loadInsteadOfUnusableBank (content, read);

    // What the file holds now, whichever way it went.
    rememberFileOnDisk();
    return loaded;
}

bool ProgramBank::storeRenumberedBank (juce::Array<ProgramEntry>&& entries, juce::MemoryBlock& original, int renumbered)
{
    // Two programs of one ID are one program to every lookup by ID: the
    // second would play the first's sound, and a delete remove the first.
    const auto bank = getBankFile();
    sortProgramsById (entries);

    const auto problem = juce::String (renumbered) + (renumbered == 1 ? " program had" : " programs had")
                         + " an ID that another program has too";

    // The file as it was, under a name of its own that no later change
    // replaces (the ".bak" copy follows every change). Without it, nothing
    // is mended: the programs are shown, and changes refused meanwhile.
    const auto kept = StoredFiles::copyAside (bank, original, duplicateIdsSuffix);

    if (kept == juce::File())
    {
        loadProblem = "its programs share IDs, and the file as it was could not be kept as "
                      + bank.getFileName() + duplicateIdsSuffix + " before they get IDs of their own";
        fileReports.add (bank, problem, "the file as it was could not be kept aside, so it is left as it is; changes are refused until it can be");
        rememberFileOnDisk();
        installPrograms (std::move (entries));
        bankFileMustStay = true;
        return true;
    }

    if (writeProgramList (entries, BackupCopy::ofPrevious, &original, true))
    {
        fileReports.add (bank, problem,
                         "each got a new ID of its own and the bank was stored so; the file as it was is kept as " + kept.getFileName());
    }
    else
    {
        // Mended in the list only: the next change stores it.
        fileReports.add (bank, problem,
                         "each got a new ID of its own, but the bank could not be stored so (" + bank.getFileName()
                             + " could not be written); the file as it was is kept as " + kept.getFileName());
        rememberFileOnDisk();
    }

    installPrograms (std::move (entries));
    return true;
}

bool ProgramBank::loadInsteadOfUnusableBank (const StoredFiles::FileContent& content, const BankText& read)
{
    const auto bank = getBankFile();

    // Nothing may replace the file: no programs are loaded.
    const auto noBank = [this] (const juce::String& why)
    {
        bankFileMustStay = true;
        loadProblem = why;
        installPrograms ({});
        return false;
    };

    const bool missing = content.status == StoredFiles::FileContent::missing;
    const bool tooLarge = content.status == StoredFiles::FileContent::tooLarge;

    auto problem = read.problem;

    if (tooLarge)
        problem = content.problem;
    else if (read.parsed && read.rootTagMatches)
        problem = "holds no program";
    else if (read.parsed)
        problem = "not a program bank (its document is <" + read.documentTag + ">)";
    else if (content.bytes.isEmpty() && ! missing)
        problem = "empty (0 bytes)";

    // Whatever it held is kept beside it before anything replaces it; when
    // that fails, nothing replaces it.
    juce::String kept;

    if (! content.bytes.isEmpty() || tooLarge)
    {
        // One far larger than any bank was never read: it is moved.
        const auto aside = tooLarge ? StoredFiles::moveAside (bank) : StoredFiles::copyAside (bank, content.bytes);

        if (aside == juce::File())
        {
            // Reached through a link (perhaps to a file of the user's
            // elsewhere): left as one not ours to read is, and the programs
            // of the ".bak" copy are shown meanwhile.
            if (const auto why = StoredFiles::whyLeftInPlace (bank); why.isNotEmpty())
            {
                loadProblem = problem + " (" + why + ")";
                loadReadOnly (loadProblem, ReadOnlyCause::fileUnreadable);
                return false;
            }

            fileReports.add (bank, problem, "could not be kept aside, so it is left as it is");
            return noBank (problem);
        }

        kept = StoredFileReports::keptAs (aside) + "; ";
    }

    // The ".bak" copy holds the bank as it was before its last change: the
    // user's programs, which must never give way to defaults.
    const auto backup = getBackupFile();
    auto backupContent = readStoredBank (backup);
    const auto backupRead = backupContent.status == StoredFiles::FileContent::read ? readBankText (backupContent.bytes, false)
                                                                                  : BankText();
    const auto& backupProblem = backupRead.problem;

    if (backupRead.isWholeBank() && ! restoringBackup)
    {
        if (! makeFolderOf (bank)
            || ! StoredFiles::replaceWithData (bank, backupContent.bytes.getData(), backupContent.bytes.getSize()))
        {
            fileReports.add (bank, missing ? juce::String ("missing") : problem,
                             kept + "the programs in " + backup.getFileName() + " could not be put in its place");
            return noBank (missing ? juce::String ("missing") : problem);
        }

        fileReports.add (bank, missing ? juce::String ("missing") : problem,
                         kept + "your programs were loaded from " + backup.getFileName());

        const juce::ScopedValueSetter<bool> restoring (restoringBackup, true);
        return loadBankUnderLock();
    }

    // What takes its place, told once it is known. No first start (or a
    // start after the bank went missing) reports anything.
    const auto tell = [&] (const juce::String& outcome)
    {
        if (! missing)
            fileReports.add (bank, problem, kept + outcome);
    };

    // Defaults follow, and the ".bak" copy is rewritten on the way: whatever
    // it held that is not a bank is kept beside it first. A link in its
    // place is never written through (copyToBackup), so it stays as it is.
    if (backupContent.status != StoredFiles::FileContent::missing && ! restoringBackup && backup.isSymbolicLink())
    {
        fileReports.addOnce (backup, "not a program bank (it is a symbolic link to " + backup.getNativeLinkedTarget() + ")",
                             "left as it is and not written over");
    }
    else if (backupContent.status != StoredFiles::FileContent::missing && ! restoringBackup)
    {
        const auto keptBackup = backupContent.status == StoredFiles::FileContent::read
                                    ? (backupContent.bytes.isEmpty() ? backup : StoredFiles::copyAside (backup, backupContent.bytes))
                                    : juce::File();

        if (keptBackup == juce::File())
        {
            tell ("no usable backup, and nothing takes its place");
            fileReports.add (backup, backupContent.problem, "could not be kept aside, so the bank is left as it is");
            return noBank (problem);
        }

        if (keptBackup != backup)
            fileReports.add (backup, backupProblem.isNotEmpty() ? backupProblem : juce::String ("not a program bank"),
                             StoredFileReports::keptAs (keptBackup));
    }

    // At a start, the factory bank replaces whatever this leaves.
    const juce::String factoryBankTakesItsPlace ("no usable backup, so the factory bank takes its place");

    // A document of another kind is not ours to add to.
    if (read.parsed && ! read.rootTagMatches)
    {
        tell (factoryBankFollows ? factoryBankTakesItsPlace
                                 : juce::String ("no usable backup, so no programs are loaded until it is replaced"));
        loadProblem = problem;
        installPrograms ({});
        return false;
    }

    // A new bank of the live values: the next load finds a bank.
    juce::Array<ProgramEntry> fresh;
    fresh.add (programOf (ValuesOf::liveParameters, 0, defaultProgramName));

    if (writeProgramList (fresh, BackupCopy::ofWritten))
    {
        tell (factoryBankFollows ? factoryBankTakesItsPlace : juce::String ("no usable backup, so a new bank takes its place"));
        installPrograms (std::move (fresh));
    }
    else
    {
        tell ("no usable backup, and a new bank could not be written in its place");
        loadProblem = problem;
        installPrograms ({});
    }

    return false;
}


bool ProgramBank::loadReadOnly (const juce::String& problem, ReadOnlyCause cause)
{
    const juce::ScopedLock state (stateLock);

    const auto bank = getBankFile();
    const auto identity = platform::identityOf (bank);
    auto content = readStoredBank (bank);
    auto read = content.status == StoredFiles::FileContent::read ? readBankText (content.bytes, true) : BankText();
    auto shownFrom = bank.getFileName();

    // A damaged file may be in the middle of being mended by the holder, and
    // one that cannot be read is left to the user: the programs of the
    // ".bak" copy are shown meanwhile.
    if (! read.isWholeBank())
    {
        auto backupContent = readStoredBank (getBackupFile());
        auto backupRead = backupContent.status == StoredFiles::FileContent::read ? readBankText (backupContent.bytes, true)
                                                                                 : BankText();

        if (backupRead.isWholeBank())
        {
            read = std::move (backupRead);
            shownFrom = getBackupFile().getFileName();
        }
    }

    if (read.isWholeBank())
        sortProgramsById (read.entries);
    else
        read.entries.clear();

    installPrograms (std::move (read.entries));

    // Seen as it is: the next change of the file is read again.
    if (content.status == StoredFiles::FileContent::read)
        rememberFileAs (content.bytes.getData(), content.bytes.getSize());
    else
        lastSeen = { platform::FileIdentity(), -1, 0 };

    lastSeen.identity = identity;
    bankFileMustStay = true;

    const bool unreadable = cause == ReadOnlyCause::fileUnreadable;
    readOnlyReason = unreadable ? "its file " + bank.getFileName() + " cannot be read: " + problem : problem;

    const juce::String until (unreadable ? "until it can be read" : "until the lock can be had");
    const auto outcome = juce::String (unreadable ? "left as it is; " : "")
                         + (programs.isEmpty() ? "no programs are loaded, and nothing is changed " + until
                                               : "the programs are shown read-only as " + shownFrom
                                                     + " holds them; changes are refused " + until);

    // Once while it lasts: a file found as it was at every look.
    if (problem + outcome != lastAccessReport)
        fileReports.add (bank, problem, outcome);

    lastAccessReport = problem + outcome;
    return ! programs.isEmpty();
}

int ProgramBank::giveRepeatedIdsNewOnes (juce::Array<ProgramEntry>& entries)
{
    std::unordered_set<int> used;
    std::vector<int> repeated;

    for (int index = 0; index < entries.size(); ++index)
        if (! used.insert (entries.getReference (index).programID).second)
            repeated.push_back (index);

    if (repeated.empty())
        return 0;

    // Each as a new program's: past the largest ID, or (from the top of the
    // range) the first free one from 0 up. Both only ever grow, so this is
    // one pass however many there are.
    int largest = *std::max_element (used.begin(), used.end());
    int lowestFree = 0;

    for (const int index : repeated)
    {
        int id = 0;

        if (largest < std::numeric_limits<int>::max())
        {
            id = ++largest;
        }
        else
        {
            while (used.count (lowestFree) > 0)
                ++lowestFree;

            id = lowestFree;
        }

        entries.getReference (index).programID = id;
        used.insert (id);
    }

    return (int) repeated.size();
}

bool ProgramBank::isReadOnly() const
{
    const juce::ScopedLock state (stateLock);
    return readOnlyReason.isNotEmpty();
}

juce::String ProgramBank::getReadOnlyReason() const
{
    const juce::ScopedLock state (stateLock);
    return readOnlyReason;
}

ProgramBank::EditOutcome ProgramBank::importBankFile (const juce::File& file)
{
    const auto notABank = [] (const juce::String& why) { return refused (EditOutcome::Refusal::notABank, why); };

    if (! file.existsAsFile())
        return notABank ("The file " + file.getFileName() + " does not exist.");

    if (file.getSize() > maximumImportBytes)
        return notABank ("The file " + file.getFileName() + " is too large (" + juce::File::descriptionOfSizeInBytes (file.getSize()) + ").");

    // Read once and checked whole before anything is replaced: the file may
    // change meanwhile, and a file that is not a bank never stands in for
    // the user's bank, even for a moment.
    auto candidate = StoredFiles::readFile (file, maximumImportBytes);

    if (candidate.status != StoredFiles::FileContent::read)
        return notABank (candidate.problem);

    return importBankBytes (std::move (candidate.bytes), file);
}

ProgramBank::EditOutcome ProgramBank::importBankText (const juce::String& bankText, const juce::File& convertedFrom)
{
    // From its bytes: no file of it is ever left beside the bank.
    return importBankBytes (juce::MemoryBlock (bankText.toRawUTF8(), bankText.getNumBytesAsUTF8()), convertedFrom);
}

ProgramBank::EditOutcome ProgramBank::importBankBytes (juce::MemoryBlock&& bytes, const juce::File& source)
{
    const auto notABank = [] (const juce::String& why)
    { return refused (EditOutcome::Refusal::notABank, why); };

    auto read = readBankText (bytes, true);
    bytes.reset();

    if (! read.isBankDocument())
    {
        if (! read.parsed)
            return notABank (read.problem);

        if (! read.rootTagMatches)
            return notABank ("It holds <" + read.documentTag + ">, not a Program Bank.");

        return notABank (read.numPrograms == 0 ? "It holds no Program." : "Its first element is not a Program.");
    }

    sortProgramsById (read.entries);
    const int renumbered = giveRepeatedIdsNewOnes (read.entries);
    sortProgramsById (read.entries);

    const auto replace = [&] (const Locks& locks)
    {
        if (! locks.file.isLocked())
            return refusedForLock (locks.file);

        if (auto refusal = keepBankBeforeReplacing())
            return *refusal;

        if (! writeProgramList (read.entries, BackupCopy::ofWritten))
            return refusedAsNotWritten();

        if (renumbered > 0)
            fileReports.add (source, juce::String (renumbered) + (renumbered == 1 ? " program had" : " programs had") + " an ID that another program has too",
                             "each got a new ID of its own in the bank; the imported file is left as it is");

        bankFileMustStay = false;
        loadProblem.clear();
        readOnlyReason.clear();
        installPrograms (std::move (read.entries));
        return done();
    };

    return withLocks (lockWaitMilliseconds, replace);
}

ProgramBank::EditOutcome ProgramBank::importBankFromUrl (const juce::URL& url)
{
    if (! url.isLocalFile())
        return refused (EditOutcome::Refusal::notABank, "It is not a file on this computer.");

    return importBankFile (url.getLocalFile());
}

ProgramBank::EditOutcome ProgramBank::restoreFactoryBank()
{
    int size = 0;
    const auto* data = getNamedResource (factoryBankResource, size);

    if (data == nullptr || size <= 0)
        return refused (EditOutcome::Refusal::bankUnusable, "The factory bank is missing from this build.");

    const auto restore = [&] (const Locks& locks)
    {
        if (! locks.file.isLocked())
            return refusedForLock (locks.file);

        if (auto refusal = keepBankBeforeReplacing())
            return *refusal;

        // Every byte of the resource, its final zero byte included.
        writeProblem.clear();

        if (! makeFolderOf (getBankFile())
            || ! StoredFiles::replaceWithData (getBankFile(), data, (size_t) size, StoredFiles::Access::usual, &writeProblem))
        {
            const auto refusal = refusedAsNotWritten();
            loadBankUnderLock();
            return refusal;
        }

        if (! loadBankUnderLock())
            return refused (EditOutcome::Refusal::bankUnusable, "The factory bank could not be loaded: " + loadProblem);

        return done();
    };

    return withLocks (lockWaitMilliseconds, restore);
}

bool ProgramBank::isValidBankFile() const
{
    auto content = readStoredBank (getBankFile());
    return content.status == StoredFiles::FileContent::read && readBankText (content.bytes, false).isBankDocument();
}
juce::StringArray ProgramBank::getFactoryProgramNames() const
{
    int size = 0;
    const auto* data = getNamedResource (factoryBankResource, size);
    juce::StringArray names;

    if (data == nullptr || size <= 0)
        return names;

    const auto* end = static_cast<const char*> (std::memchr (data, 0, (size_t) size));
    const auto length = end != nullptr ? (size_t) (end - data) : (size_t) size;
    const auto document = StoredFiles::parseXml (juce::String::fromUTF8 (data, (int) length));

    if (document == nullptr || ! isRootTag (*document))
        return names;

    for (auto* program : document->getChildIterator())
        if (program->getTagName() == xmlNames().programTag)
            names.add (program->getStringAttribute (xmlNames().name));

    return names;
}
juce::String ProgramBank::getBankAsXmlText() const
{
    const auto document = StoredFiles::parseXmlFile (getBankFile(), nullptr, maximumBankBytes);
    return document != nullptr ? StoredFiles::toXmlText (*document) : juce::String();
}

//==============================================================================
// Edits

ProgramBank::EditOutcome ProgramBank::done (int index)
{
    EditOutcome outcome;
    outcome.index = index;
    return outcome;
}

ProgramBank::EditOutcome ProgramBank::refused (EditOutcome::Refusal refusal, const juce::String& reason)
{
    EditOutcome outcome;
    outcome.refusal = refusal;
    outcome.reason = reason;
    return outcome;
}

ProgramBank::EditOutcome ProgramBank::refusedForLock (const StoredFileLock& lock)
{
    const auto why = lock.describeFailure();

    if (why != lastAccessReport)
        fileReports.add (getBankFile(), why, "left as it is; the change was not made");

    lastAccessReport = why;
    return refused (EditOutcome::Refusal::busy,
                    "The Program Bank was not changed: " + why + "."
                        + (lock.lockFileIsUnusable() ? juce::String() : juce::String (" Try again in a moment.")));
}

ProgramBank::EditOutcome ProgramBank::refusedAsChanged (const juce::String& programName)
{
    return refused (EditOutcome::Refusal::changedElsewhere,
                    "The Program Bank was not changed: the program <" + programName
                        + "> was changed or deleted elsewhere meanwhile. The list now shows the bank as it is.");
}

ProgramBank::EditOutcome ProgramBank::refusedAsMissing()
{
    return refused (EditOutcome::Refusal::noSuchProgram, "There is no such program in the Program Bank.");
}

std::optional<juce::File> ProgramBank::keepBackupBeforeNewBank()
{
    const auto backup = getBackupFile();
    auto content = readStoredBank (backup);

    if (content.status != StoredFiles::FileContent::read || ! readBankText (content.bytes, false).isWholeBank())
        return juce::File();

    const auto kept = StoredFiles::copyAside (backup, content.bytes, keptBackupSuffix);

    if (kept == juce::File())
        return std::nullopt;

    return kept;
}

std::optional<ProgramBank::EditOutcome> ProgramBank::refreshUnderLock()
{
    // Loaded again when another instance changed the file, or when the list
    // was not read under the lock.
    loadIfChangedUnderLock (programs.isEmpty() || bankFileMustStay || readOnlyReason.isNotEmpty());

    if (programs.isEmpty() || bankFileMustStay)
        return refused (EditOutcome::Refusal::bankUnusable,
                        "The Program Bank was not changed: its file " + getBankFile().getFileName() + " cannot be used: "
                            + (loadProblem.isNotEmpty() ? loadProblem : juce::String ("it holds no bank")) + ".");

    return std::nullopt;
}

ProgramBank::EditOutcome ProgramBank::editPrograms (const ListChange& change, WhenMissing whenMissing, int waitMilliseconds)
{
    const auto edit = [&] (const Locks& locks)
    { return editProgramsUnderLock (locks, change, whenMissing); };
    return withLocks (waitMilliseconds, edit);
}

ProgramBank::EditOutcome ProgramBank::editProgramsUnderLock (const Locks& locks, const ListChange& change, WhenMissing whenMissing)
{
    if (! locks.file.isLocked())
        return refusedForLock (locks.file);

    const bool newBank = whenMissing == WhenMissing::beginsNewBank && ! getBankFile().exists();
    juce::Array<ProgramEntry> list;
    ValueList values;

    std::optional<juce::File> keptBackup;

    if (newBank && ! (keptBackup = keepBackupBeforeNewBank()).has_value())
        return refused (EditOutcome::Refusal::writeFailed,
                        "The Program Bank was not changed: its file " + getBankFile().getFileName()
                            + " is missing, and the programs in " + getBackupFile().getFileName()
                            + " could not be kept aside, so no new bank was begun.");

    if (! newBank)
    {
        if (auto refusal = refreshUnderLock())
            return *refusal;

        list = programs;
        values = loadedValues;
    }

    auto outcome = change (list, values);

    if (! outcome)
        return outcome;

    auto written = writeEditedList (std::move (list), std::move (values), outcome,
                                    newBank ? BackupCopy::untouched : BackupCopy::ofWritten);

    // Told once it is known whether the new bank was begun (a write refused
    // for a lost lock is made again).
    if (keptBackup.has_value() && *keptBackup != juce::File() && (written || ! locks.file.wasLost()))
        fileReports.add (getBankFile(), "missing",
                         juce::String (written ? "a new bank was begun" : "no new bank was begun (it could not be written)")
                             + "; the programs in " + getBackupFile().getFileName() + " are kept as " + keptBackup->getFileName());

    return written;
}

ProgramBank::EditOutcome ProgramBank::writeEditedList (juce::Array<ProgramEntry>&& list, ValueList&& values,
                                                       EditOutcome outcome, BackupCopy backup)
{
    // Sorted with its values: the list is always in ID order.
    std::vector<int> order ((size_t) list.size());
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(),
                      [&list] (int a, int b) { return list.getReference (a).programID < list.getReference (b).programID; });

    juce::Array<ProgramEntry> sorted;
    ValueList sortedValues;
    sorted.ensureStorageAllocated (list.size());
    sortedValues.reserve (values.size());

    for (const int index : order)
    {
        sorted.add (std::move (list.getReference (index)));
        sortedValues.push_back (values[(size_t) index]);
    }

    if (! writeProgramList (sorted, backup))
    {
        // What the file holds now, whatever the write left.
        const auto refusal = refusedAsNotWritten();
        loadBankUnderLock();
        return refusal;
    }

    installPrograms (std::move (sorted), std::move (sortedValues));
    return outcome;
}

ProgramBank::EditOutcome ProgramBank::swapPrograms (const std::optional<ProgramKey>& a, const std::optional<ProgramKey>& b)
{
    if (! a.has_value() || ! b.has_value())
        return refusedAsMissing();

    const auto shownA = identify (*a);
    const auto shownB = identify (*b);
    int newIdOfA = 0;

    auto outcome = editPrograms ([&] (juce::Array<ProgramEntry>& list, ValueList& values)
    {
        const int indexA = findProgram (list, values, shownA);
        const int indexB = findProgram (list, values, shownB);

        if (indexA < 0 || indexB < 0)
            return refusedAsChanged (indexA < 0 ? a->name : b->name);

        std::swap (list.getReference (indexA).programID, list.getReference (indexB).programID);
        newIdOfA = list.getReference (indexA).programID;
        return done();
    });

    return withPlaceOf (std::move (outcome), newIdOfA);
}

ProgramBank::EditOutcome ProgramBank::withPlaceOf (EditOutcome outcome, int programID) const
{
    const juce::ScopedLock state (stateLock);

    if (outcome)
        for (int index = 0; index < programs.size() && outcome.index < 0; ++index)
            if (programs.getReference (index).programID == programID)
                outcome.index = index;

    return outcome;
}

ProgramBank::EditOutcome ProgramBank::moveProgram (const std::optional<ProgramKey>& moved,
                                                   const std::optional<ProgramKey>& target)
{
    if (! moved.has_value() || ! target.has_value())
        return refusedAsMissing();

    const auto shownMoved = identify (*moved);
    const auto shownTarget = identify (*target);
    int newIdOfMoved = 0;

    auto outcome = editPrograms ([&] (juce::Array<ProgramEntry>& list, ValueList& values)
    {
        // Both places as the bank stands now: another instance may have
        // moved, added or deleted programs since the list was shown.
        const int from = findProgram (list, values, shownMoved);
        const int to = findProgram (list, values, shownTarget);

        if (from < 0 || to < 0)
            return refusedAsChanged (from < 0 ? moved->name : target->name);

        if (from == to)
            return refused (EditOutcome::Refusal::noSuchProgram, "The program <" + moved->name + "> is in that place already.");

        // Every record stays where it is while the IDs between the two places
        // turn by one: the moved one takes the ID of the place it goes to,
        // each one in between its neighbour's.
        auto swapIds = [&list] (int x, int y)
        {
            std::swap (list.getReference (x).programID, list.getReference (y).programID);
        };

        if (to < from)
            for (int index = to; index < from; ++index)
                swapIds (index, index + 1);
        else
            for (int index = to; index > from; --index)
                swapIds (index, index - 1);

        newIdOfMoved = list.getReference (from).programID;
        return done();
    });

    return withPlaceOf (std::move (outcome), newIdOfMoved);
}

ProgramBank::EditOutcome ProgramBank::deleteProgram (const std::optional<ProgramKey>& program)
{
    if (! program.has_value())
        return refusedAsMissing();

    const auto shown = identify (*program);
    bool defaultsStored = false;

    auto outcome = editPrograms ([&] (juce::Array<ProgramEntry>& list, ValueList& values)
    {
        const int index = findProgram (list, values, shown);

        if (index < 0)
            return refusedAsChanged (program->name);

        list.remove (index);
        values.erase (values.begin() + index);

        // A bank holds at least one program: the last one gives way to the
        // table defaults as "DEFAULT PROGRAM", in the same write, so the file
        // is never an empty bank. The sound is left as it is until then.
        if (list.isEmpty())
        {
            list.add (programOf (ValuesOf::tableDefaults, 0, defaultProgramName));
            values.push_back (valuesOf (list.getReference (0)));
            defaultsStored = true;
        }

        return done();
    });

    // The defaults sound now, as the bank's one program.
    if (outcome && defaultsStored)
    {
        resetParametersToDefaults();

        const juce::ScopedLock state (stateLock);
        makeCurrent (0);
        heldProgramName.clear();
    }

    return outcome;
}

ProgramBank::EditOutcome ProgramBank::setProgramAttribute (const std::optional<ProgramKey>& program,
                                                           const juce::String& attributeName, const juce::String& value)
{
    const auto& names = xmlNames();
    const juce::StringArray editable { names.name.toString(), names.description.toString(),
                                       names.favorite.toString(), names.programChange.toString() };

    if (! editable.contains (attributeName))
        return refused (EditOutcome::Refusal::noSuchProgram, "A program has no attribute \"" + attributeName + "\" to change.");

    if (! program.has_value())
        return refusedAsMissing();

    const auto shown = identify (*program);

    return editPrograms ([&] (juce::Array<ProgramEntry>& list, ValueList& values)
    {
        const int index = findProgram (list, values, shown);

        if (index < 0)
            return refusedAsChanged (program->name);

        // Read from the text as the bank file's reader reads the attribute.
        juce::XmlElement element (names.programTag);
        element.setAttribute (attributeName, value);
        auto& entry = list.getReference (index);

        // Texts kept as every stored name and description is (a host may
        // hand over control characters).
        if (attributeName == names.name.toString())
            entry.name = storedProgramName (element.getStringAttribute (attributeName));
        else if (attributeName == names.description.toString())
            entry.description = StoredFiles::keepToXmlCharacters (element.getStringAttribute (attributeName));
        else if (attributeName == names.favorite.toString())
            entry.favorite = element.getBoolAttribute (attributeName, false);
        else
            entry.programChange = element.getIntAttribute (attributeName, 0);

        return done();
    });
}

//==============================================================================
// A host's renames

ProgramBank::~ProgramBank()
{
    const juce::ScopedLock renaming (hostRenameLock);

    // The host was answered these names: the last chance to store them.
    // Once the lock was not had, the others do not wait for it again.
    int wait = lockWaitMilliseconds;

    for (auto& rename : keptRenames)
    {
        const auto outcome = renameAsShown (rename.program, rename.name, wait, true);

        if (outcome.refusal == EditOutcome::Refusal::busy)
            wait = 0;

        if (! outcome)
            fileReports.add (getBankFile(), "the host's rename of <" + rename.program.name + "> to <" + rename.name + "> was not made",
                             outcome.reason);
    }
}

ProgramBank::EditOutcome ProgramBank::renameAsShown (const ProgramIdentity& shown, const juce::String& name,
                                                     int waitMilliseconds, bool keptSinceShown)
{
    const auto rename = [&] (juce::Array<ProgramEntry>& list, ValueList& values)
    {
        const int index = findProgram (list, values, shown);

        if (index < 0)
            return refusedAsChanged (shown.name);

        // Renamed elsewhere since a kept rename was asked for: that name is
        // the later one.
        if (const auto& nameNow = list.getReference (index).name; keptSinceShown && nameNow != shown.name && nameNow != name)
            return refusedAsChanged (shown.name);

        list.getReference (index).name = name;
        return done();
    };

    return editPrograms (rename, WhenMissing::loadTheCopy, waitMilliseconds);
}

int ProgramBank::placeOf (const KeptRename& rename) const
{
    if (rename.generation != listGeneration)
    {
        rename.index = findProgram (programs, loadedValues, rename.program);
        rename.generation = listGeneration;
    }

    return rename.index;
}

juce::String ProgramBank::nameForHostAt (int index) const
{
    // The latest rename of it that is kept.
    for (auto rename = keptRenames.rbegin(); rename != keptRenames.rend(); ++rename)
        if (placeOf (*rename) == index)
            return rename->name;

    return programs.getReference (index).name;
}

ProgramBank::EditOutcome ProgramBank::renameForHost (int index, const juce::String& newName)
{
    // Never beside a kept rename being made: that one could land between
    // this one's look at the list and its edit.
    const juce::ScopedLock renaming (hostRenameLock);
    const auto name = storedProgramName (newName);
    std::optional<ProgramIdentity> shown;

    {
        const juce::ScopedLock state (stateLock);

        if (juce::isPositiveAndBelow (index, programs.size()))
        {
            shown = identityAt (programs, loadedValues, index);

            // This rename replaces any kept one of the program.
            keptRenames.erase (std::remove_if (keptRenames.begin(), keptRenames.end(),
                                               [this, index] (const KeptRename& rename)
                                               { return placeOf (rename) == index; }),
                               keptRenames.end());
        }
    }

    if (! shown.has_value())
        return refusedAsMissing();

    // The host's latest word on the program: made whatever its name is now.
    auto outcome = renameAsShown (*shown, name, lockWaitMilliseconds, false);

    if (outcome || refusedForTheProgram (outcome))
        return outcome;

    const juce::ScopedLock state (stateLock);
    keptRenames.push_back ({ *shown, name });
    nextKeptRenameTry = juce::Time::getMillisecondCounter() + (juce::uint32) keptRenameRetryMilliseconds;
    return outcome;
}

bool ProgramBank::makeKeptRenames()
{
    // The host's thread renaming meanwhile goes first; the next call tries.
    const juce::ScopedTryLock renaming (hostRenameLock);

    if (! renaming.isLocked())
        return false;

    std::vector<KeptRename> toTry;

    {
        const juce::ScopedLock state (stateLock);

        if (keptRenames.empty() || (juce::int32) (juce::Time::getMillisecondCounter() - nextKeptRenameTry) < 0)
            return false;

        toTry = keptRenames;
    }

    bool changed = false;

    for (const auto& rename : toTry)
    {
        const auto outcome = renameAsShown (rename.program, rename.name, followWaitMilliseconds, true);
        const bool dropped = refusedForTheProgram (outcome);

        if (dropped)
            fileReports.add (getBankFile(), "the host's rename of <" + rename.program.name + "> to <" + rename.name + "> was not made",
                             outcome.reason);

        // Refused for the bank file: the others would be too, so they wait
        // for the next try rather than the message thread for each.
        if (! outcome && ! dropped)
            break;

        changed = true;
        const juce::ScopedLock state (stateLock);

        // Unless the host renamed it again meanwhile (a new kept one).
        keptRenames.erase (std::remove_if (keptRenames.begin(), keptRenames.end(), [&rename] (const KeptRename& kept)
                                           { return kept.name == rename.name && kept.program.programID == rename.program.programID
                                                    && kept.program.name == rename.program.name; }),
                           keptRenames.end());
    }

    const juce::ScopedLock state (stateLock);
    nextKeptRenameTry = juce::Time::getMillisecondCounter() + (juce::uint32) keptRenameRetryMilliseconds;
    return changed;
}

int ProgramBank::getNumKeptRenames() const
{
    const juce::ScopedLock state (stateLock);
    return (int) keptRenames.size();
}

ProgramBank::EditOutcome ProgramBank::setProgramChangeNumbers (bool enabled)
{
    return editPrograms ([enabled] (juce::Array<ProgramEntry>& list, ValueList&)
    {
        // Past 128 programs every further one shares the last number.
        for (int index = 0; index < list.size(); ++index)
            list.getReference (index).programChange = enabled ? juce::jmin (index, highestProgramChange) : -1;

        return done();
    });
}

ProgramBank::EditOutcome ProgramBank::storeCurrentAsProgram (const juce::String& requestedName)
{
    const auto name = storedProgramName (requestedName);
    int storedId = 0;
    bool storedByNameWhileSounding = false;

    // Stored into the bank as it is now, with whatever other instances
    // stored in it.
    const auto store = [&] (juce::Array<ProgramEntry>& list, ValueList& values)
    {
        const bool sounding = getHeldProgramName().isEmpty() && resolveCurrentIndex() >= 0;
        int stored = -1;

        for (int index = 0; index < list.size() && stored < 0; ++index)
            if (list.getReference (index).name == name)
                stored = index;

        if (stored >= 0)
        {
            storeValuesIn (list.getReference (stored), ValuesOf::liveParameters);
            values[(size_t) stored] = valuesOf (list.getReference (stored));
        }
        else
        {
            // A new bank (no file) takes an ID after this list's largest.
            list.add (programOf (ValuesOf::liveParameters, unusedProgramIdIn (list.isEmpty() ? programs : list), name));
            values.push_back (valuesOf (list.getLast()));
        }

        storedByNameWhileSounding = stored >= 0 && sounding;
        storedId = list.getReference (stored >= 0 ? stored : list.size() - 1).programID;
        return done();
    };

    auto outcome = editPrograms (store, WhenMissing::beginsNewBank);

    if (! outcome)
        return outcome;

    const juce::ScopedLock state (stateLock);

    // Another program overwritten by its name leaves the sounding program
    // current; otherwise the stored program is the one to select.
    if (const auto currentIndex = resolveCurrentIndex(); storedByNameWhileSounding && currentIndex >= 0)
    {
        outcome.index = currentIndex;
        return outcome;
    }

    for (int index = 0; index < programs.size(); ++index)
        if (programs.getReference (index).programID == storedId && programs.getReference (index).name == name)
            outcome.index = index;

    return outcome;
}

//==============================================================================
// The list

int ProgramBank::unusedProgramIdIn (const juce::Array<ProgramEntry>& list)
{
    std::unordered_set<int> used;

    for (const auto& entry : list)
        used.insert (entry.programID);

    return unusedProgramId (used);
}

int ProgramBank::unusedProgramId (const std::unordered_set<int>& used)
{
    if (used.empty())
        return 0;

    const auto largest = *std::max_element (used.begin(), used.end());

    if (largest < std::numeric_limits<int>::max())
        return largest + 1;

    // Past the top of the range (only from a file made elsewhere): the
    // first one free from 0 up.
    int id = 0;

    while (used.count (id) > 0)
        ++id;

    return id;
}

int ProgramBank::getNextFreeProgramId() const
{
    const juce::ScopedLock state (stateLock);
    return unusedProgramIdIn (programs);
}

juce::Array<ProgramEntry> ProgramBank::getPrograms() const
{
    const juce::ScopedLock state (stateLock);
    return programs;
}

int ProgramBank::getNumPrograms() const
{
    const juce::ScopedLock state (stateLock);
    return programs.size();
}

std::optional<ProgramBank::ProgramKey> ProgramBank::keyAt (int index) const
{
    const juce::ScopedLock state (stateLock);

    if (! juce::isPositiveAndBelow (index, programs.size()))
        return std::nullopt;

    return ProgramKey { programs.getReference (index).programID, programs.getReference (index).name };
}

juce::String ProgramBank::getProgramName (int index) const
{
    const juce::ScopedLock state (stateLock);

    if (programs.isEmpty())
        return notLoadedName;

    if (index < programs.size())
        return index >= 0 ? nameForHostAt (index) : juce::String();

    return emptyProgramName;
}

juce::String ProgramBank::getCurrentProgramName() const
{
    const juce::ScopedLock state (stateLock);

    if (programs.isEmpty())
        return notLoadedName;

    const int index = resolveCurrentIndex();
    return index >= 0 ? nameForHostAt (index) : juce::String();
}

int ProgramBank::getCurrentProgramIndex() const
{
    const juce::ScopedLock state (stateLock);
    return resolveCurrentIndex();
}

int ProgramBank::getProgramIndexForHost() const
{
    const juce::ScopedLock state (stateLock);

    if (programs.isEmpty())
        return -1;

    if (const int index = resolveCurrentIndex(); index >= 0)
        return index;

    return juce::jlimit (0, programs.size() - 1, placeOfDeletedCurrent);
}

void ProgramBank::holdProgramName (const juce::String& name)
{
    const juce::ScopedLock state (stateLock);
    heldProgramName = storedProgramName (name);
    heldAtApplication = programApplications.load();
}

juce::String ProgramBank::getHeldProgramName() const
{
    const juce::ScopedLock state (stateLock);

    // Any program applied since ends the hold.
    return programApplications.load() == heldAtApplication ? heldProgramName : juce::String();
}

//==============================================================================
// Which program sounds

ProgramBank::ProgramIdentity ProgramBank::identityAt (const juce::Array<ProgramEntry>& list, const ValueList& values, int index)
{
    const auto& entry = list.getReference (index);
    ProgramIdentity identity { entry.programID, entry.name, std::nullopt };

    if ((size_t) index < values.size())
        identity.values = values[(size_t) index];

    return identity;
}

ProgramBank::ProgramIdentity ProgramBank::identify (const ProgramKey& key) const
{
    const juce::ScopedLock state (stateLock);

    for (int index = 0; index < programs.size(); ++index)
        if (programs.getReference (index).programID == key.programID && programs.getReference (index).name == key.name)
            return identityAt (programs, loadedValues, index);

    // Shown in a list this bank has read again since: by what it held then.
    if (const auto shown = shownEarlier.find ({ key.programID, key.name }); shown != shownEarlier.end())
        return { key.programID, key.name, shown->second.values };

    // Never shown here: its ID and name must do.
    return { key.programID, key.name, std::nullopt };
}

void ProgramBank::rememberProgramsLeaving (const juce::Array<ProgramEntry>& next)
{
    // Names by ID in the next list (the first of an ID: a later one of it
    // is remembered all the same, which does no harm).
    std::unordered_map<int, juce::String> nextNames;

    for (const auto& entry : next)
        nextNames.emplace (entry.programID, entry.name);

    for (int index = 0; index < programs.size() && (size_t) index < loadedValues.size(); ++index)
    {
        const auto& entry = programs.getReference (index);

        if (const auto stays = nextNames.find (entry.programID); stays != nextNames.end() && stays->second == entry.name)
            continue;

        shownEarlier[{ entry.programID, entry.name }] = { loadedValues[(size_t) index], listGeneration };
    }

    if (shownEarlier.size() <= maximumShownEarlier)
        return;

    // The longest gone go first, down to three quarters.
    std::vector<juce::uint32> generations;
    generations.reserve (shownEarlier.size());

    for (const auto& [key, shown] : shownEarlier)
        generations.push_back (shown.generation);

    const auto keep = maximumShownEarlier * 3 / 4;
    std::nth_element (generations.begin(), generations.end() - (long) keep, generations.end());
    const auto oldestKept = *(generations.end() - (long) keep);

    for (auto it = shownEarlier.begin(); it != shownEarlier.end();)
        it = it->second.generation < oldestKept ? shownEarlier.erase (it) : std::next (it);
}

int ProgramBank::findProgram (const juce::Array<ProgramEntry>& list, const ValueList& values,
                              const ProgramIdentity& identity, bool idAloneWillDo)
{
    const auto matches = [&] (bool id, bool name, bool sameValues)
    {
        for (int index = 0; index < list.size(); ++index)
        {
            const auto& entry = list.getReference (index);

            if ((! id || entry.programID == identity.programID) && (! name || entry.name == identity.name)
                && (! sameValues || ((size_t) index < values.size() && values[(size_t) index] == *identity.values)))
                return index;
        }

        return -1;
    };

    int found = -1;

    if (identity.values.has_value())
    {
        found = matches (true, true, true);

        if (found < 0)
            found = matches (false, true, true);   // moved or swapped: another ID

        if (found < 0)
            found = matches (true, false, true);   // renamed
    }

    if (found < 0)
        found = matches (true, true, false);       // stored over by name

    if (found < 0 && idAloneWillDo)
        found = matches (true, false, false);

    return found;
}

int ProgramBank::resolveCurrentIndex() const
{
    const auto chosen = current.load();

    if (chosen.index < 0)
        return -1;

    if (chosen.generation == listGeneration)
        return chosen.index < programs.size() ? chosen.index : -1;

    // Chosen by the audio thread from the set before the last load: found
    // again as that list held it.
    if (chosen.generation + 1 == listGeneration && chosen.index < previousPrograms.size())
        return findProgram (programs, loadedValues, identityAt (previousPrograms, previousValues, chosen.index));

    return -1;
}

void ProgramBank::makeCurrent (int index)
{
    current.store ({ index, listGeneration });
}

ProgramBank::ValueList ProgramBank::valuesOfAll (const juce::Array<ProgramEntry>& entries)
{
    ValueList values;
    values.reserve ((size_t) entries.size());

    for (const auto& entry : entries)
        values.push_back (valuesOf (entry));

    return values;
}

void ProgramBank::installPrograms (juce::Array<ProgramEntry>&& entries)
{
    auto values = valuesOfAll (entries);
    installPrograms (std::move (entries), std::move (values));
}

void ProgramBank::installPrograms (juce::Array<ProgramEntry>&& entries, ValueList&& values)
{
    // The program that sounds, as the list about to go holds it.
    const auto chosen = current.load();
    const auto soundingIndex = resolveCurrentIndex();
    const auto sounding = soundingIndex >= 0 ? std::optional<ProgramIdentity> (identityAt (programs, loadedValues, soundingIndex))
                                             : std::nullopt;

    rememberProgramsLeaving (entries);
    previousPrograms.swapWith (programs);
    previousValues.swap (loadedValues);
    programs.swapWith (entries);
    loadedValues.swap (values);
    ++listGeneration;
    publishLoadedPrograms();

    if (chosen.index < 0 || ! sounding.has_value())
        return;

    const int found = findProgram (programs, loadedValues, *sounding);

    // Deleted (here or elsewhere): the sound is no stored program now, and
    // keeps its name, so Write offers that name and never another program's.
    if (found < 0 && getHeldProgramName().isEmpty())
        holdProgramName (sounding->name);

    if (found < 0)
        placeOfDeletedCurrent = soundingIndex;

    // Unless the audio thread chose another program meanwhile.
    auto expected = chosen;
    current.compare_exchange_strong (expected, { found, listGeneration });
}

//==============================================================================
ProgramEntry ProgramBank::readProgramEntry (const juce::XmlElement& program)
{
    const auto& names = xmlNames();
    ProgramEntry entry;
    entry.programID = program.getIntAttribute (names.id, 0);
    // An older bank may hold characters XML forbids: read without them, so
    // that the next write is clean.
    entry.name = storedProgramName (program.getStringAttribute (names.name));
    entry.description = StoredFiles::keepToXmlCharacters (program.getStringAttribute (names.description));
    entry.favorite = program.getBoolAttribute (names.favorite, false);
    entry.programChange = program.getIntAttribute (names.programChange, 0);
    entry.parameters.ensureStorageAllocated (program.getNumChildElements());

    for (auto* element : program.getChildIterator())
    {
        if (element->getTagName() != names.parameterTag)
            continue;

        ParameterDefinition stored;
        stored.parameterID = StoredFiles::keepToXmlCharacters (element->getStringAttribute (names.id));

        // The table's own text where the ID is the table's: a large bank then
        // holds one copy of each ID, not one per program.
        if (const auto row = ProgramXml::findParameterRow (stored.parameterID); row >= 0)
            stored.parameterID = parameterDefinitions[row].parameterID;

        stored.defaultValue = ProgramXml::narrowToFloat (element->getDoubleAttribute (names.value, 0.0));
        stored.valueString = StoredFiles::keepToXmlCharacters (element->getStringAttribute (names.valueString));
        entry.parameters.add (std::move (stored));
    }

    removeRepeatedParameters (entry);
    return entry;
}

juce::Array<ProgramEntry> ProgramBank::readProgramEntries (const juce::XmlElement& bankDocument)
{
    juce::Array<ProgramEntry> entries;

    for (auto* program : bankDocument.getChildIterator())
        if (program->getTagName() == xmlNames().programTag)
            entries.add (readProgramEntry (*program));

    return entries;
}

ProgramBank::BankText ProgramBank::readBankText (juce::MemoryBlock& content, bool withEntries) const
{
    BankText read;
    bool stoppedAtForeignDocument = false;

    const auto onDocument = [&] (const juce::XmlElement& document)
    {
        read.documentTag = document.getTagName();
        read.rootTagMatches = isRootTag (document);
        stoppedAtForeignDocument = ! read.rootTagMatches;
        return read.rootTagMatches;
    };

    const auto onChild = [&] (const juce::XmlElement& child)
    {
        const bool isProgram = child.getTagName() == xmlNames().programTag;

        if (! read.hasElementChild)
            read.firstElementIsProgram = isProgram;

        read.hasElementChild = true;

        if (isProgram)
        {
            ++read.numPrograms;

            if (withEntries)
                read.entries.add (readProgramEntry (child));
        }

        return true;
    };

    read.parsed = StoredFiles::readElementByElement (content, onDocument, onChild, &read.problem)
                  || stoppedAtForeignDocument;
    return read;
}

std::unique_ptr<juce::XmlElement> ProgramBank::createBankDocument (const juce::Array<ProgramEntry>& entries) const
{
    auto document = std::make_unique<juce::XmlElement> (rootTag);

    for (const auto& entry : entries)
    {
        auto* program = new juce::XmlElement (xmlNames().programTag);
        addProgramAttributes (*program, entry, entry.programID, entry.programChange);
        addParameterElements (*program, entry);
        document->addChildElement (program);
    }

    return document;
}

ProgramBank::LoadedValues ProgramBank::valuesOf (const ProgramEntry& entry)
{
    LoadedValues values;
    values.fill (notStored);

    for (const auto& stored : entry.parameters)
    {
        const auto row = ProgramXml::findParameterRow (stored.parameterID);

        if (row >= 0)
            values[(size_t) row] = stored.defaultValue;
    }

    return values;
}

void ProgramBank::applyValues (const LoadedValues& values)
{
    for (auto* parameter : parameters)
    {
        const auto row = parameter->getParameterIndex();

        if (! juce::isPositiveAndBelow (row, numParameters) || values[(size_t) row] == notStored)
            continue;

        if (isParameterLocked && isParameterLocked (parameterDefinitions[row].parameterID))
            continue;

        if (const auto value = ProgramXml::valueToApply (values[(size_t) row]))
            ProgramXml::setAndNotify (*parameter, *value);
    }
}

bool ProgramBank::refusedSinceStateLoad()
{
    // A host restoring its state often selects its stored program number right
    // after; that must not overwrite the restored values. Each refusal moves
    // the window on.
    const auto now = juce::Time::currentTimeMillis();

    if (now - lastStateLoadTime.load() < programChangeBlockMs)
    {
        lastStateLoadTime.store (now);
        return true;
    }

    return false;
}
bool ProgramBank::applyLoadedProgram (int index)
{
    return published.read ([this, index] (const PublishedPrograms::Set& set) { return applyPublished (set, index); });
}
bool ProgramBank::applyStateXml (const juce::String& xmlText)
{
    const auto document = StoredFiles::parseXml (xmlText);

    if (document != nullptr)
        return applyStateDocument (*document);

    lastStateLoadTime.store (juce::Time::currentTimeMillis());
    return false;
}
bool ProgramBank::applyStateDocument (const juce::XmlElement& document)
{
    lastStateLoadTime.store (juce::Time::currentTimeMillis());

    const auto* program = findProgramIn (document);

    if (program == nullptr)
        return false;

    const auto name = storedProgramName (program->getStringAttribute (xmlNames().name));
    const auto programIndex = program->getIntAttribute (xmlNames().programIndex, 0);

    // Host state sets locked parameters too.
    ProgramXml::applyParameterElements (*program, parameters);
    programApplications.fetch_add (1);

    const juce::ScopedLock state (stateLock);

    // The program the state names is current only where the bank still
    // holds it under that name: a place taken by another program since (one
    // before it deleted) must not take the sound, or Write would store over
    // that program without a word.
    if (juce::isPositiveAndBelow (programIndex, programs.size()) && programs.getReference (programIndex).name == name)
    {
        makeCurrent (programIndex);
        return true;
    }

    // A sound the bank does not hold: it keeps its name for Write, and a
    // host is still shown a program (the one that sounded before).
    if (const int before = resolveCurrentIndex(); before >= 0)
        placeOfDeletedCurrent = before;

    makeCurrent (-1);
    holdProgramName (name.isEmpty() || name == notLoadedName ? juce::String (restoredProgramName) : name);
    return true;
}
void ProgramBank::resetParametersToDefaults()
{
    // A live parameter's row is found at its own index.
    for (auto* parameter : parameters)
        if (const auto row = parameter->getParameterIndex(); juce::isPositiveAndBelow (row, numParameters))
            ProgramXml::setAndNotify (*parameter, normalisedDefaultOf (row));
}
ProgramEntry ProgramBank::createNewProgram() const
{
    ProgramEntry entry;
    entry.programID = getNextFreeProgramId();
    entry.name = "NEW PROGRAM";
    entry.description = "New empty program";
    entry.favorite = false;
    entry.programChange = -1;
    entry.parameters.addArray (parameterDefinitions, numParameters);
    return entry;
}

//==============================================================================
// Programs and the live parameters

bool ProgramBank::applyProgram (int index)
{
    if (refusedSinceStateLoad())
        return false;

    std::optional<ProgramIdentity> shown;

    {
        const juce::ScopedLock state (stateLock);

        if (juce::isPositiveAndBelow (index, programs.size()))
            shown = identityAt (programs, loadedValues, index);
    }

    if (! shown.has_value())
        return false;

    // The file is the master: as another instance may have left it, with
    // the program shown at that place wherever it stands now (or, as the
    // file says, the first of its ID).
    reloadIfChangedElsewhere();

    const juce::ScopedLock state (stateLock);
    const int found = findProgram (programs, loadedValues, *shown, true);

    if (found < 0)
        return false;

    applyValues (loadedValues[(size_t) found]);
    makeCurrent (found);
    programApplications.fetch_add (1);
    return true;
}

void ProgramBank::publishLoadedPrograms()
{
    auto set = std::make_unique<PublishedPrograms::Set>();
    set->programs.resize ((size_t) programs.size());
    set->generation = listGeneration;

    for (int i = 0; i < programs.size(); ++i)
    {
        auto& program = set->programs[(size_t) i];
        program.programID = programs.getReference (i).programID;
        program.programChange = programs.getReference (i).programChange;
        program.values = (size_t) i < loadedValues.size() ? loadedValues[(size_t) i] : LoadedValues {};

        if ((size_t) i >= loadedValues.size())
            program.values.fill (notStored);
    }

    published.publish (std::move (set));
}

bool ProgramBank::applyPublished (const PublishedPrograms::Set& set, int index)
{
    // The 100 ms window is tested first, as for a program read from the file.
    if (refusedSinceStateLoad() || ! juce::isPositiveAndBelow (index, (int) set.size()))
        return false;

    applyValues (set[(size_t) index].values);
    current.store ({ index, set.generation });
    programApplications.fetch_add (1);
    return true;
}

const juce::XmlElement* ProgramBank::findProgramIn (const juce::XmlElement& document) const
{
    if (! isRootTag (document))
        return nullptr;

    for (auto* child : document.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (xmlNames().programTag))
            return child;

    return nullptr;
}

juce::String ProgramBank::applyProgramXml (const juce::String& xmlText)
{
    const auto document = StoredFiles::parseXml (xmlText);
    return document != nullptr ? applyProgramDocument (*document) : juce::String();
}

juce::String ProgramBank::applyProgramDocument (const juce::XmlElement& document)
{
    const auto* program = findProgramIn (document);

    if (program == nullptr)
        return {};

    const auto programIndex = program->getIntAttribute (xmlNames().programIndex, 0);

    {
        const juce::ScopedLock state (stateLock);

        if (juce::isPositiveAndBelow (programIndex, programs.size()))
            makeCurrent (programIndex);
    }

    // Host state and imports set locked parameters too.
    ProgramXml::applyParameterElements (*program, parameters);
    programApplications.fetch_add (1);
    return storedProgramName (program->getStringAttribute (xmlNames().name));
}

juce::String ProgramBank::getProgramAsXml (int index)
{
    // The program the list showed at that place, as the file holds it now
    // (renamed elsewhere, perhaps).
    std::optional<ProgramIdentity> shown;

    {
        const juce::ScopedLock state (stateLock);

        if (juce::isPositiveAndBelow (index, programs.size()))
            shown = identityAt (programs, loadedValues, index);
    }

    if (shown.has_value())
        reloadIfChangedElsewhere();

    ProgramEntry entry;

    {
        const juce::ScopedLock state (stateLock);
        const int found = shown.has_value() ? findProgram (programs, loadedValues, *shown, true) : -1;

        if (found >= 0)
            entry = programs.getReference (found);
    }

    juce::XmlElement document (rootTag);
    auto* program = new juce::XmlElement (xmlNames().programTag);
    addProgramAttributes (*program, entry, 0, entry.programChange);
    program->setAttribute (xmlNames().programIndex, -1);
    addParameterElements (*program, entry);
    document.addChildElement (program);

    return StoredFiles::toXmlText (document);
}

juce::String ProgramBank::getStateAsXml() const
{
    const juce::ScopedLock state (stateLock);

    // A sound the bank does not hold (imported, or its program deleted) is
    // saved under its held name and at no place, so that it comes back as
    // such and never as the program at a place.
    if (const auto heldName = getHeldProgramName(); heldName.isNotEmpty())
        return ProgramXml::buildStateXml (parameters, heldName, -1);

    return ProgramXml::buildStateXml (parameters, getCurrentProgramName(), resolveCurrentIndex());
}

ProgramEntry ProgramBank::programOf (ValuesOf source, int programID, const juce::String& name) const
{
    ProgramEntry entry;
    entry.programID = programID;
    entry.name = name;
    entry.favorite = false;
    entry.programChange = -1;
    storeValuesIn (entry, source);
    return entry;
}

void ProgramBank::storeValuesIn (ProgramEntry& entry, ValuesOf source) const
{
    // Every live parameter, into its stored entry (its text value kept) or a
    // new one at the end; stored entries of other IDs stay as they are.
    for (auto* parameter : parameters)
    {
        const auto id = ProgramXml::parameterIdOf (*parameter);

        if (id.isEmpty())
            continue;

        auto* stored = std::find_if (entry.parameters.begin(), entry.parameters.end(),
                                     [&id] (const ParameterDefinition& p) { return p.parameterID == id; });

        if (stored == entry.parameters.end())
        {
            ParameterDefinition added;
            added.parameterID = id;
            entry.parameters.add (std::move (added));
            stored = &entry.parameters.getReference (entry.parameters.size() - 1);
        }

        stored->defaultValue = source == ValuesOf::liveParameters
                                   ? parameter->getValue()
                                   : valueOnceSet (*parameter, normalisedDefaultOf (parameter->getParameterIndex()));
    }
}
