#include "parameters/ProgramBank.h"

#include "parameters/BankTextReader.h"
#include "parameters/BankTextWriter.h"
#include "parameters/NamedResources.h"
#include "parameters/StoredFileLock.h"
#include "parameters/StoredFiles.h"
#include "platform/FilePermissions.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>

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

    // Writing the bank file makes the settings folder again when it went
    // missing while the bank was open.
    bool makeFolderOf (const juce::File& bank)
    {
        return bank.getParentDirectory().createDirectory().wasOk();
    }

    constexpr int highestProgramChange = 127;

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

ProgramBank::ProgramBank (const juce::String& folder,
                          const juce::String& productName,
                          const juce::Array<juce::AudioProcessorParameter*>& liveParameters)
    : settingsFolder (juce::File::addTrailingSeparator (folder)),
      rootTag (productName.removeCharacters ("-")),
      bankFile (settingsFolder + rootTag + ".programs"),
      parameters (liveParameters)
{
    const StoredFileLock lock (getBankFile());

    if (lock.isLocked())
    {
        // Writes cut off by the end of their process (a kill during a save)
        // left their temporary files; every write of these files is made
        // under this lock, so none is under way now.
        for (const auto& written : { getBankFile(), getBackupFile(),
                                     getBankFile().getSiblingFile (getBankFile().getFileName() + StoredFiles::unreadableSuffix) })
            StoredFiles::removeStaleTemporaryFiles (written);
    }

    // The factory bank replaces only a bank that is ours to replace: never
    // one that could not be read or kept aside.
    if (! loadBank() && ! bankFileMustStay)
        restoreFactoryBank();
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

void ProgramBank::reportLockFailure()
{
    if (! lockFailureReported)
        fileReports.add (getBankFile(), "held by another program for more than "
                                            + juce::String (StoredFileLock::defaultTimeoutMilliseconds / 1000) + " s",
                         "left as it is; the change was not made");

    lockFailureReported = true;
}

bool ProgramBank::copyToBackup (const juce::MemoryBlock& wholeBank)
{
    const auto backup = getBackupFile();

    // A copy the user's permissions keep from being read is theirs.
    if (platform::permissionsDenyReading (backup))
    {
        if (! unreadableBackupReported)
            fileReports.add (backup, "its permissions keep it from being read",
                             "left as it is and not written over; the bank changes without a new copy");

        unreadableBackupReported = true;
        return true;
    }

    return StoredFiles::replaceWithDataIfDifferent (backup, wholeBank.getData(), wholeBank.getSize());
}

bool ProgramBank::makeBackupCopy()
{
    const auto bank = getBankFile();

    if (! bank.exists())
        return true;

    juce::MemoryBlock content;

    if (! bank.existsAsFile() || ! bank.loadFileAsData (content))
        return false;

    // An empty or damaged bank never takes the place of the copy: the copy
    // may be all that is left of the user's programs.
    return ! holdsWholeBank (content) || copyToBackup (content);
}

bool ProgramBank::writeProgramList (juce::MemoryBlock* bankContent, bool contentIsWholeBank)
{
    const auto bank = getBankFile();
    juce::MemoryBlock content;

    if (bankContent == nullptr && bank.existsAsFile() && bank.loadFileAsData (content))
        bankContent = &content;

    // Without the ".bak" copy of the previous file (when it was a whole
    // bank), nothing is rewritten.
    if (bankContent != nullptr && (contentIsWholeBank || holdsWholeBank (*bankContent)) && ! copyToBackup (*bankContent))
        return false;

    // Often the file already is in this form: every load writes it.
    if (bankContent != nullptr && BankTextWriter::writesExactly (rootTag, programs, *bankContent))
    {
        rememberFileAs (bankContent->getData(), bankContent->getSize());
        return true;
    }

    // The previous bytes are not needed past this point: a bank of thousands
    // of programs should not hold them and the new text at once.
    if (bankContent != nullptr)
        bankContent->reset();

    const auto text = BankTextWriter::write (rootTag, programs);

    if (! makeFolderOf (bank) || ! StoredFiles::replaceWithData (bank, text.getData(), text.getSize()))
        return false;

    rememberFileAs (text.getData(), text.getSize());
    return true;
}

bool ProgramBank::writeBankDocument (const juce::XmlElement& document) const
{
    return makeFolderOf (getBankFile()) && StoredFiles::replaceWithXml (getBankFile(), document);
}

juce::XmlElement* ProgramBank::findProgramElement (juce::XmlElement& document, int index, Match match) const
{
    if (! juce::isPositiveAndBelow (index, programs.size()))
        return nullptr;

    const auto& entry = programs.getReference (index);
    const auto idText = juce::String (entry.programID);

    for (auto* child : document.getChildIterator())
        if (child->getStringAttribute (xmlNames().id) == idText
            && (match == Match::id || child->getStringAttribute (xmlNames().name) == entry.name))
            return child;

    return nullptr;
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
    juce::MemoryBlock content;

    if (getBankFile().existsAsFile() && getBankFile().loadFileAsData (content))
        rememberFileAs (content.getData(), content.getSize());
    else
        lastSeen = { platform::identityOf (getBankFile()), -1, 0 };
}

bool ProgramBank::fileChangedSinceSeen() const
{
    const auto bank = getBankFile();

    if (platform::identityOf (bank) == lastSeen.identity)
        return false;

    // Rewritten, perhaps with the same bytes (a load that normalises).
    juce::MemoryBlock content;

    if (! bank.existsAsFile() || ! bank.loadFileAsData (content))
        return lastSeen.size >= 0;

    return (juce::int64) content.getSize() != lastSeen.size
        || std::hash<std::string_view>() ({ static_cast<const char*> (content.getData()), content.getSize() }) != lastSeen.hash;
}

bool ProgramBank::reloadIfChangedElsewhere()
{
    if (platform::identityOf (getBankFile()) == lastSeen.identity)
        return false;

    const StoredFileLock lock (getBankFile());

    if (! lock.isLocked())
        return false;

    if (! fileChangedSinceSeen())
    {
        lastSeen.identity = platform::identityOf (getBankFile());
        return false;
    }

    loadBank();
    return true;
}

ProgramEntry ProgramBank::readProgramEntry (const juce::XmlElement& program)
{
    const auto& names = xmlNames();
    ProgramEntry entry;
    entry.programID = program.getIntAttribute (names.id, 0);
    entry.name = program.getStringAttribute (names.name);
    entry.description = program.getStringAttribute (names.description);
    entry.favorite = program.getBoolAttribute (names.favorite, false);
    entry.programChange = program.getIntAttribute (names.programChange, 0);
    entry.parameters.ensureStorageAllocated (program.getNumChildElements());

    for (auto* element : program.getChildIterator())
    {
        if (element->getTagName() != names.parameterTag)
            continue;

        ParameterDefinition stored;
        stored.parameterID = element->getStringAttribute (names.id);

        // The table's own text where the ID is the table's: a large bank then
        // holds one copy of each ID, not one per program.
        if (const auto row = ProgramXml::findParameterRow (stored.parameterID); row >= 0)
            stored.parameterID = parameterDefinitions[row].parameterID;

        stored.defaultValue = ProgramXml::narrowToFloat (element->getDoubleAttribute (names.value, 0.0));
        stored.valueString = element->getStringAttribute (names.valueString);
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

void ProgramBank::setPrograms (juce::Array<ProgramEntry>&& entries)
{
    programs.swapWith (entries);

    loadedValues.clear();
    loadedValues.reserve ((size_t) programs.size());

    for (const auto& entry : programs)
        loadedValues.push_back (valuesOf (entry));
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

//==============================================================================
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
    const StoredFileLock lock (getBankFile());

    if (! lock.isLocked())
    {
        // The list stays as it was; nothing may replace a file we could not read.
        reportLockFailure();
        bankFileMustStay = true;
        return false;
    }

    return loadBankUnderLock();
}

bool ProgramBank::loadBankUnderLock()
{
    const PublishOnReturn publishOnReturn { *this };

    programs.clear();
    loadedValues.clear();
    bankFileMustStay = false;

    const auto bank = getBankFile();
    auto content = StoredFiles::readFile (bank, std::numeric_limits<juce::int64>::max());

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
            programs = read->programs;
            loadedValues = read->values;
            const auto& fileBytes = endsInZeroByte ? content.bytes : read->bytes;
            const bool backedUp = copyToBackup (fileBytes);

            if (backedUp && endsInZeroByte && makeFolderOf (bank)
                && StoredFiles::replaceWithData (bank, read->bytes.getData(), read->bytes.getSize()))
                rememberFileAs (read->bytes.getData(), read->bytes.getSize());
            else
                rememberFileAs (fileBytes.getData(), fileBytes.getSize());

            return true;
        }
    }

    if (content.status == StoredFiles::FileContent::cannotOpen)
    {
        // Not ours to read (permissions): the user's programs may be in it,
        // so neither it nor its ".bak" copy is touched.
        if (! unopenableBankReported)
            fileReports.add (bank, content.problem, "left as it is; no programs are loaded until it can be read");

        unopenableBankReported = true;
        bankFileMustStay = true;
        rememberFileOnDisk();
        return false;
    }

    // Read element by element: a bank from elsewhere may hold thousands of
    // programs, far too many to hold as one tree.
    auto read = content.status == StoredFiles::FileContent::read ? readBankText (content.bytes, true) : BankText();

    if (read.isWholeBank())
    {
        sortProgramsById (read.entries);
        setPrograms (std::move (read.entries));

        if (! writeProgramList (&content.bytes, true))
            rememberFileOnDisk();

        return true;
    }

    const bool loaded = loadInsteadOfUnusableBank (content, read);

    // What the file holds now, whichever way it went.
    rememberFileOnDisk();
    return loaded;
}

bool ProgramBank::loadInsteadOfUnusableBank (const StoredFiles::FileContent& content, const BankText& read)
{
    const auto bank = getBankFile();
    const bool missing = content.status == StoredFiles::FileContent::missing;

    auto problem = read.problem;

    if (read.parsed && read.rootTagMatches)
        problem = "holds no program";
    else if (read.parsed)
        problem = "not a program bank (its document is <" + read.documentTag + ">)";
    else if (content.bytes.isEmpty() && ! missing)
        problem = "empty (0 bytes)";

    // Whatever it held is kept beside it before anything replaces it; when
    // that fails, nothing replaces it.
    juce::String kept;

    if (! content.bytes.isEmpty())
    {
        const auto aside = StoredFiles::copyAside (bank, content.bytes);

        if (aside == juce::File())
        {
            fileReports.add (bank, problem, "could not be kept aside, so it is left as it is");
            bankFileMustStay = true;
            return false;
        }

        kept = StoredFileReports::keptAs (aside) + "; ";
    }

    // The ".bak" copy holds the bank as it was before its last change: the
    // user's programs, which must never give way to defaults.
    const auto backup = getBackupFile();
    auto backupContent = StoredFiles::readFile (backup, std::numeric_limits<juce::int64>::max());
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
            bankFileMustStay = true;
            return false;
        }

        fileReports.add (bank, missing ? juce::String ("missing") : problem,
                         kept + "your programs were loaded from " + backup.getFileName());

        const juce::ScopedValueSetter<bool> restoring (restoringBackup, true);
        return loadBank();
    }

    // No first start (or a start after the bank went missing) reports anything.
    if (! missing)
        fileReports.add (bank, problem, kept + "no usable backup, so a new bank takes its place");

    // Defaults follow, and the ".bak" copy is rewritten on the way: whatever
    // it held that is not a bank is kept beside it first.
    if (backupContent.status != StoredFiles::FileContent::missing && ! restoringBackup)
    {
        const auto keptBackup = backupContent.status == StoredFiles::FileContent::read
                                    ? (backupContent.bytes.isEmpty() ? backup : StoredFiles::copyAside (backup, backupContent.bytes))
                                    : juce::File();

        if (keptBackup == juce::File())
        {
            fileReports.add (backup, backupContent.problem, "could not be kept aside, so the bank is left as it is");
            bankFileMustStay = true;
            return false;
        }

        if (keptBackup != backup)
            fileReports.add (backup, backupProblem.isNotEmpty() ? backupProblem : juce::String ("not a program bank"),
                             StoredFileReports::keptAs (keptBackup));
    }

    // A document of another kind is not ours to add to (the factory bank
    // replaces it at construction, keeping it as the ".bak" copy).
    if (read.parsed && ! read.rootTagMatches)
        return false;

    // Storing reloads the bank; that load must not store again.
    if (! storingFallbackProgram)
    {
        const juce::ScopedValueSetter<bool> storing (storingFallbackProgram, true);
        storeCurrentAsProgram (defaultProgramName);
    }

    return false;
}

bool ProgramBank::saveBank (bool reload)
{
    const StoredFileLock lock (getBankFile());

    if (! lock.isLocked())
    {
        reportLockFailure();
        return false;
    }

    // The list (reordered by the editor) was read from the file as this bank
    // last saw it; written over another instance's change, it would undo it.
    if (fileChangedSinceSeen())
    {
        loadBank();
        return false;
    }

    if (! writeProgramList (nullptr))
        return false;

    return reload ? loadBank() : true;
}

bool ProgramBank::isValidBankFile() const
{
    auto content = StoredFiles::readFile (getBankFile(), std::numeric_limits<juce::int64>::max());
    return content.status == StoredFiles::FileContent::read && readBankText (content.bytes, false).isBankDocument();
}

bool ProgramBank::importBankFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maximumImportBytes)
        return false;

    // Read once, checked, and those very bytes written: the file may change
    // meanwhile.
    auto candidate = StoredFiles::readFile (file, maximumImportBytes);

    if (candidate.status != StoredFiles::FileContent::read)
        return false;

    const StoredFileLock lock (getBankFile());

    if (! lock.isLocked())
    {
        reportLockFailure();
        return false;
    }

    if (! makeBackupCopy())
        return false;

    // The candidate is checked before it replaces anything, so a file that is
    // not a bank never stands in for the user's bank, even for a moment.
    if (! readBankText (candidate.bytes, false).isBankDocument())
    {
        loadBank();
        return false;
    }

    if (! makeFolderOf (getBankFile())
        || ! StoredFiles::replaceWithData (getBankFile(), candidate.bytes.getData(), candidate.bytes.getSize()))
        return false;

    // Its bytes go before the load reads them again.
    candidate.bytes.reset();
    loadBank();
    return true;
}

bool ProgramBank::importBankFromUrl (const juce::URL& url)
{
    return url.isLocalFile() && importBankFile (url.getLocalFile());
}

bool ProgramBank::restoreFactoryBank()
{
    int size = 0;
    const auto* data = getNamedResource (factoryBankResource, size);

    if (data == nullptr || size <= 0)
        return false;

    const StoredFileLock lock (getBankFile());

    if (! lock.isLocked())
    {
        reportLockFailure();
        return false;
    }

    if (! makeBackupCopy())
        return false;

    // Every byte of the resource, its final zero byte included.
    const bool written = makeFolderOf (getBankFile()) && StoredFiles::replaceWithData (getBankFile(), data, (size_t) size);
    return loadBank() && written;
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
    const auto document = StoredFiles::parseXmlFile (getBankFile());
    return document != nullptr ? StoredFiles::toXmlText (*document) : juce::String();
}

bool ProgramBank::editBankFile (const std::function<bool (juce::XmlElement& document)>& edit)
{
    const StoredFileLock lock (getBankFile());

    if (! lock.isLocked())
    {
        reportLockFailure();
        return false;
    }

    // The file as it is now, with whatever other instances changed in it.
    const auto document = StoredFiles::parseXmlFile (getBankFile());

    if (! isWholeBank (document.get()))
        return false;

    if (! edit (*document))
    {
        // The program asked for may have changed elsewhere: the list is read
        // again, so that what is shown next is the bank as it is.
        if (fileChangedSinceSeen())
            loadBank();

        return false;
    }

    if (! writeBankDocument (*document))
        return false;

    loadBank();
    return true;
}

std::optional<int> ProgramBank::programIdAt (int index) const
{
    if (! juce::isPositiveAndBelow (index, programs.size()))
        return std::nullopt;

    return programs.getReference (index).programID;
}

void ProgramBank::makeCurrentTheProgramWithId (std::optional<int> programID)
{
    currentProgramIndex = -1;

    if (! programID.has_value())
        return;

    for (int index = 0; index < programs.size(); ++index)
    {
        if (programs.getReference (index).programID == *programID)
        {
            currentProgramIndex = index;
            return;
        }
    }
}

bool ProgramBank::swapPrograms (int indexA, int indexB)
{
    const auto idA = programIdAt (indexA);
    const auto idB = programIdAt (indexB);

    if (! idA.has_value() || ! idB.has_value())
        return false;

    // The current program takes the other one's ID, and so its place.
    auto currentId = programIdAt (currentProgramIndex);

    if (currentProgramIndex == indexA)
        currentId = idB;
    else if (currentProgramIndex == indexB)
        currentId = idA;

    const bool swapped = editBankFile ([this, indexA, indexB, idA, idB] (juce::XmlElement& document)
    {
        auto* programA = findProgramElement (document, indexA, Match::idAndName);
        auto* programB = findProgramElement (document, indexB, Match::idAndName);

        if (programA == nullptr || programB == nullptr)
            return false;

        programA->setAttribute (xmlNames().id, *idB);
        programB->setAttribute (xmlNames().id, *idA);
        return true;
    });

    if (swapped)
        makeCurrentTheProgramWithId (currentId);

    return swapped;
}

bool ProgramBank::moveProgram (int fromIndex, int toIndex)
{
    if (fromIndex == toIndex || ! juce::isPositiveAndBelow (fromIndex, programs.size())
        || ! juce::isPositiveAndBelow (toIndex, programs.size()))
        return false;

    // Every record stays where it is while the IDs between the two places
    // turn by one: the moved one takes the ID of the place it goes to, each
    // one in between its neighbour's.
    auto turnIds = [this, fromIndex, toIndex]
    {
        auto swapIds = [this] (int a, int b)
        {
            std::swap (programs.getReference (a).programID, programs.getReference (b).programID);
        };

        if (toIndex < fromIndex)
            for (int index = toIndex; index < fromIndex; ++index)
                swapIds (index, index + 1);
        else
            for (int index = toIndex; index > fromIndex; --index)
                swapIds (index, index - 1);
    };

    std::vector<int> unturnedIds;
    unturnedIds.reserve ((size_t) programs.size());

    for (const auto& program : programs)
        unturnedIds.push_back (program.programID);

    turnIds();

    // The current record holds its new ID now.
    const auto currentId = programIdAt (currentProgramIndex);

    if (! saveBank (true))
    {
        for (int index = 0; index < programs.size(); ++index)
            programs.getReference (index).programID = unturnedIds[(size_t) index];

        return false;
    }

    makeCurrentTheProgramWithId (currentId);
    return true;
}

bool ProgramBank::deleteProgram (int index)
{
    // A deleted current program leaves no stored program sounding; the sound
    // keeps its name (unless it already has one of its own).
    const bool deletingCurrent = currentProgramIndex == index;
    const auto currentId = deletingCurrent ? std::nullopt : programIdAt (currentProgramIndex);
    const auto deletedName = getProgramName (index);

    bool defaultsStored = false;

    const bool deleted = editBankFile ([this, index, &defaultsStored] (juce::XmlElement& document)
    {
        auto* program = findProgramElement (document, index, Match::idAndName);

        if (program == nullptr)
            return false;

        document.removeChildElement (program, true);

        // A bank holds at least one program: the last one gives way to the
        // table defaults as "DEFAULT PROGRAM", in the same write, so the file
        // is never an empty bank.
        if (isWholeBank (&document))
            return true;

        resetParametersToDefaults();
        storeLiveValuesIn (document, defaultProgramName, 0);
        defaultsStored = true;
        return true;
    });

    if (! deleted)
        return false;

    makeCurrentTheProgramWithId (currentId);

    if (defaultsStored)
    {
        // The last program gave way to the table defaults, which sound now
        // as the bank's one program.
        currentProgramIndex = 0;
        heldProgramName.clear();
    }
    else if (deletingCurrent && getHeldProgramName().isEmpty())
    {
        holdProgramName (deletedName);
    }

    return true;
}

void ProgramBank::holdProgramName (const juce::String& name)
{
    heldProgramName = name;
    heldAtApplication = programApplications.load();
}

juce::String ProgramBank::getHeldProgramName() const
{
    // Any program applied since ends the hold.
    return programApplications.load() == heldAtApplication ? heldProgramName : juce::String();
}

bool ProgramBank::setProgramAttribute (int index, const juce::String& attributeName, const juce::String& value)
{
    if (! juce::XmlElement::isValidXmlName (attributeName))
        return false;

    return editBankFile ([this, index, &attributeName, &value] (juce::XmlElement& document)
    {
        auto* program = findProgramElement (document, index, Match::idAndName);

        if (program == nullptr)
            return false;

        program->setAttribute (attributeName, value);
        return true;
    });
}

bool ProgramBank::setProgramChangeNumbers (bool enabled)
{
    return editBankFile ([enabled] (juce::XmlElement& document)
    {
        int counter = 0;

        for (auto* program : document.getChildIterator())
        {
            if (program->getTagName() != xmlNames().programTag)
                continue;

            // Past 128 programs every further one shares the last number.
            program->setAttribute (xmlNames().programChange, enabled ? juce::jmin (counter, highestProgramChange) : -1);
            counter = juce::jmin (counter + 1, highestProgramChange);
        }

        return true;
    });
}

int ProgramBank::getNextFreeProgramId() const
{
    if (programs.isEmpty())
        return 0;

    juce::int64 largest = std::numeric_limits<int>::min();

    for (const auto& entry : programs)
        largest = juce::jmax (largest, (juce::int64) entry.programID);

    // An ID at the very top of the range (only from a file made elsewhere)
    // cannot be followed; the new program then shares it.
    return (int) juce::jmin (largest + 1, (juce::int64) std::numeric_limits<int>::max());
}

juce::String ProgramBank::getProgramName (int index) const
{
    if (programs.isEmpty())
        return notLoadedName;

    if (index < programs.size())
        return index >= 0 ? programs.getReference (index).name : juce::String();

    return emptyProgramName;
}

juce::String ProgramBank::getCurrentProgramName() const
{
    if (programs.isEmpty())
        return notLoadedName;

    const int current = currentProgramIndex.load();
    return juce::isPositiveAndBelow (current, programs.size())
               ? programs.getReference (current).name
               : juce::String();
}

//==============================================================================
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

bool ProgramBank::applyProgram (int index)
{
    if (refusedSinceStateLoad())
        return false;

    const auto bank = getBankFile();
    juce::MemoryBlock content;

    if (! bank.existsAsFile() || ! bank.loadFileAsData (content))
        return false;

    // A file in the bank's own form holds each parameter once per program.
    if (const auto read = readNormalisedShared (content, rootTag))
    {
        if (! juce::isPositiveAndBelow (index, programs.size()))
            return false;

        const auto programID = programs.getReference (index).programID;

        for (size_t i = 0; i < read->values.size(); ++i)
        {
            if (read->programs.getReference ((int) i).programID == programID)
            {
                applyValues (read->values[i]);
                currentProgramIndex = index;
                programApplications.fetch_add (1);
                return true;
            }
        }

        return false;
    }

    const auto document = StoredFiles::parseXmlData (content.getData(), content.getSize());

    if (document == nullptr || ! isRootTag (*document))
        return false;

    const auto* program = findProgramElement (*document, index, Match::id);

    if (program == nullptr)
        return false;

    ProgramXml::applyParameterElements (*program, parameters, isParameterLocked);
    currentProgramIndex = index;
    programApplications.fetch_add (1);
    return true;
}

void ProgramBank::publishLoadedPrograms()
{
    auto set = std::make_unique<PublishedPrograms::Set> ((size_t) programs.size());

    for (int i = 0; i < programs.size(); ++i)
    {
        auto& program = (*set)[(size_t) i];
        program.programID = programs.getReference (i).programID;
        program.programChange = programs.getReference (i).programChange;

        // Like the file, answer with the first program carrying this ID.
        int source = 0;
        while (programs.getReference (source).programID != program.programID)
            ++source;

        if ((size_t) source < loadedValues.size())
            program.values = loadedValues[(size_t) source];
        else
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
    currentProgramIndex = index;
    programApplications.fetch_add (1);
    return true;
}

bool ProgramBank::applyLoadedProgram (int index)
{
    return published.read ([this, index] (const PublishedPrograms::Set& set) { return applyPublished (set, index); });
}

juce::String ProgramBank::applyProgramXml (const juce::String& xmlText)
{
    const auto document = StoredFiles::parseXml (xmlText);

    if (document == nullptr || ! isRootTag (*document))
        return {};

    const juce::XmlElement* program = nullptr;

    for (auto* child : document->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (xmlNames().programTag))
        {
            program = child;
            break;
        }
    }

    if (program == nullptr)
        return {};

    const auto programIndex = program->getIntAttribute (xmlNames().programIndex, 0);

    if (juce::isPositiveAndBelow (programIndex, programs.size()))
        currentProgramIndex = programIndex;

    // Host state and imports set locked parameters too.
    ProgramXml::applyParameterElements (*program, parameters);
    programApplications.fetch_add (1);
    return program->getStringAttribute (xmlNames().name);
}

bool ProgramBank::applyStateXml (const juce::String& xmlText)
{
    lastStateLoadTime.store (juce::Time::currentTimeMillis());
    return applyProgramXml (xmlText).isNotEmpty();
}

juce::String ProgramBank::getProgramAsXml (int index)
{
    // The program the list showed at that index, as the file holds it now
    // (renamed elsewhere, perhaps).
    const bool shown = juce::isPositiveAndBelow (index, programs.size());
    const auto shownEntry = shown ? programs.getReference (index) : ProgramEntry();
    ProgramEntry entry;

    if (shown && reloadIfChangedElsewhere())
    {
        const ProgramEntry* sameId = nullptr;

        for (const auto& candidate : programs)
        {
            if (candidate.programID != shownEntry.programID)
                continue;

            if (candidate.name == shownEntry.name)
            {
                sameId = &candidate;
                break;
            }

            if (sameId == nullptr)
                sameId = &candidate;
        }

        if (sameId != nullptr)
            entry = *sameId;
    }
    else if (shown)
    {
        entry = shownEntry;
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
    return ProgramXml::buildStateXml (parameters, getCurrentProgramName(), currentProgramIndex.load());
}

int ProgramBank::nextFreeProgramIdIn (const juce::XmlElement& document) const
{
    juce::int64 largest = std::numeric_limits<juce::int64>::min();

    for (auto* child : document.getChildIterator())
        if (child->getTagName() == xmlNames().programTag)
            largest = juce::jmax (largest, (juce::int64) child->getIntAttribute (xmlNames().id, 0));

    if (largest == std::numeric_limits<juce::int64>::min())
        return getNextFreeProgramId();

    // An ID at the very top of the range (only from a file made elsewhere)
    // cannot be followed; the new program then shares it.
    return (int) juce::jmin (largest + 1, (juce::int64) std::numeric_limits<int>::max());
}

int ProgramBank::storeLiveValuesIn (juce::XmlElement& document, const juce::String& name, int newProgramId) const
{
    const auto& names = xmlNames();
    juce::XmlElement* program = nullptr;

    for (auto* child : document.getChildIterator())
    {
        if (child->getStringAttribute (names.name) == name)
        {
            program = child;
            break;
        }
    }

    if (program == nullptr)
    {
        program = new juce::XmlElement (names.programTag);
        program->setAttribute (names.id, newProgramId);
        program->setAttribute (names.name, name);
        program->setAttribute (names.description, juce::String());
        program->setAttribute (names.favorite, "0");
        program->setAttribute (names.programChange, -1);
        document.addChildElement (program);
    }

    for (auto* parameter : parameters)
    {
        const auto id = ProgramXml::parameterIdOf (*parameter);

        if (id.isEmpty())
            continue;

        juce::XmlElement* element = nullptr;

        for (auto* child : program->getChildIterator())
        {
            if (child->getStringAttribute (names.id) == id)
            {
                element = child;
                break;
            }
        }

        if (element == nullptr)
        {
            element = new juce::XmlElement (names.parameterTag);
            element->setAttribute (names.id, id);
            program->addChildElement (element);
        }

        element->setAttribute (names.value, (double) parameter->getValue());
    }

    return program->getIntAttribute (names.id);
}

int ProgramBank::storeCurrentAsProgram (const juce::String& name)
{
    const StoredFileLock lock (getBankFile());

    if (! lock.isLocked())
    {
        reportLockFailure();
        return -1;
    }

    // Stored into the file as it is now, with whatever other instances
    // stored in it.
    auto content = StoredFiles::readFile (getBankFile(), std::numeric_limits<juce::int64>::max());

    if (content.status == StoredFiles::FileContent::cannotOpen)
        return -1;

    auto document = content.status == StoredFiles::FileContent::read
                        ? StoredFiles::parseXmlData (content.bytes.getData(), content.bytes.getSize())
                        : nullptr;

    // A document of another kind is not ours to add to.
    if (document != nullptr && ! isRootTag (*document))
        return -1;

    // A damaged or empty bank is dealt with as a load deals with it (kept
    // aside, its ".bak" copy in its place) before anything is stored, unless
    // this store is that load's own fallback, made once the file was kept.
    if (content.status == StoredFiles::FileContent::read && ! isWholeBank (document.get()) && ! storingFallbackProgram)
    {
        loadBank();
        content = StoredFiles::readFile (getBankFile(), std::numeric_limits<juce::int64>::max());
        document = content.status == StoredFiles::FileContent::read
                       ? StoredFiles::parseXmlData (content.bytes.getData(), content.bytes.getSize())
                       : nullptr;

        if (! isWholeBank (document.get()))
            return -1;
    }

    // The previous bank stays as the ".bak" copy.
    if (isWholeBank (document.get()) && ! copyToBackup (content.bytes))
        return -1;

    if (document == nullptr)
        document = std::make_unique<juce::XmlElement> (rootTag);

    const auto idBefore = [&]
    {
        for (auto* child : document->getChildIterator())
            if (child->getStringAttribute (xmlNames().name) == name)
                return std::optional<int> (child->getIntAttribute (xmlNames().id));

        return std::optional<int>();
    }();

    // A new program's ID is unique in the file as it is now, not merely in
    // this instance's list.
    const int storedId = storeLiveValuesIn (*document, name, nextFreeProgramIdIn (*document));

    if (! writeBankDocument (*document))
        return -1;

    loadBank();

    // The stored program's place after the reload's sort by ID.
    for (int index = 0; index < programs.size(); ++index)
        if (programs.getReference (index).programID == storedId && programs.getReference (index).name == name)
            return index;

    return idBefore.has_value() ? currentProgramIndex.load() : programs.size() - 1;
}

void ProgramBank::resetParametersToDefaults()
{
    // The new program's rows are the table in index order, so a live
    // parameter's row is found at its own index.
    const auto defaults = createNewProgram();

    for (auto* parameter : parameters)
    {
        const auto row = parameter->getParameterIndex();

        if (! juce::isPositiveAndBelow (row, defaults.parameters.size()))
            continue;

        const auto& definition = defaults.parameters.getReference (row);
        ProgramXml::setAndNotify (*parameter, (definition.defaultValue - definition.minValue)
                                                  / (definition.maxValue - definition.minValue));
    }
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
