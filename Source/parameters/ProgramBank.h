#pragma once

#include "parameters/ParameterTable.h"
#include "parameters/ProgramEntry.h"
#include "parameters/ProgramXml.h"
#include "parameters/PublishedPrograms.h"
#include "parameters/StoredFileReports.h"
#include "parameters/StoredFiles.h"
#include "platform/FileIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class StoredFileLock;

// The user's programs: the bank file MRVII.programs in the settings folder is
// the master copy, mirrored in memory. The list is kept ascending by program
// ID, and the program number used by the host, the editor and MIDI program
// changes is the position in it.
//
// Other instances share the file: two tracks of one host, the plug-in beside
// the standalone. The bank keeps its own rules, so no caller ever locks:
// each edit is one method that takes the bank file's StoredFileLock (which
// keeps other threads and processes out, waiting at most
// lockWaitMilliseconds), reads the file (once: the list is loaded again
// when another instance changed it), finds the programs it was asked about
// in the bank as it is now, writes and publishes the new list. A program is asked about as a list showed it
// (its ID and name, or its place, which stands for those): an edit finds it
// again by that and by its stored values, so a change made elsewhere in
// between (a move, a swap, a rename) never turns it onto another program, and
// one that is gone is refused with a reason the user can read. New programs
// take IDs unique in the file as it is then; a bank holding two programs of
// one ID gets new IDs for the later ones when it is loaded or imported.
//
// Reading takes no lock: another instance writes the file whole (one
// rename), so reloadIfChangedElsewhere reads it as it stands. When the lock cannot
// be had at a load (another program holds it, or its lock file cannot be
// opened), the bank shows the file as it is, read-only, and says so; every
// later edit tries the lock again.
//
// A bank file is used only when it is whole: a document that parses whole
// (see StoredFiles::parseXml) under the root tag, holding at least one
// program. Anything else is damaged: kept aside, its ".bak" copy loaded,
// reported. Only a whole bank ever becomes the ".bak" copy, and a copy whose
// permissions keep it from being read is never written over.
//
// The current program is the one that sounds, followed by what it is (ID,
// name and values) through every reload: after another instance moved,
// swapped or renamed it, it is still current wherever it stands; after it was
// deleted there, there is none, and the sound keeps its name (held) for Write.
//
// Threads: any but the audio thread, which calls only applyLoadedProgram and
// applyLoadedProgramForMidi; those two read what the last load published
// (PublishedPrograms) without a lock and never touch the disk.
class ProgramBank
{
public:
    // The root tag is the product name without "-"; the bank file is
    // settingsFolder + root tag + ".programs". Loads the bank, or sets up the
    // factory bank when there is none.
    ProgramBank (const juce::String& settingsFolder,
                 const juce::String& productName,
                 const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // How long an edit waits for another holder of the bank file's lock
    // before it is refused: longer than any edit of ours takes, short
    // enough for the message thread.
    static constexpr int lockWaitMilliseconds = 500;

    // How long following another instance's change waits for the lock, when
    // the file it left must be mended: it runs on the message thread, often.
    static constexpr int followWaitMilliseconds = 100;

    //==========================================================================
    // What became of an edit: done, or refused with the reason in words the
    // user can read (the file is then as it was).
    struct EditOutcome
    {
        enum class Refusal
        {
            none,
            noSuchProgram,     // nothing at that place, or a request that changes nothing
            changedElsewhere,  // the program is no longer in the bank as it was shown
            busy,              // the lock could not be had
            bankUnusable,      // the bank file cannot be read or is no bank
            notABank,          // an import that is no bank
            writeFailed
        };

        Refusal refusal = Refusal::none;
        juce::String reason;
        // Where the program went: the one stored (storeCurrentAsProgram:
        // the one to select afterwards), moved, or the first of two swapped.
        int index = -1;

        explicit operator bool() const noexcept { return refusal == Refusal::none; }
    };

    // A program as a list showed it, for an edit to find again.
    struct ProgramKey
    {
        int programID = 0;
        juce::String name;
    };

    //==========================================================================
    // The bank file

    // Reads the bank file into the list and rewrites it in the normalised text
    // form (when it is not in that form already). When the file is missing,
    // empty, damaged, of another kind or past maximumBankBytes, what it holds
    // is first kept beside it as MRVII.programs.unreadable (one past the
    // bound is moved there unread); then the ".bak" copy, when it holds a
    // bank, takes its place and is loaded (true, and reported). Without one,
    // a file that is not XML (or none) is replaced by a new bank holding the
    // live values as "DEFAULT PROGRAM", a readable document of another kind
    // is left alone, and false is returned. A file that cannot be read (its
    // permissions, a named pipe or a device in its place) is never touched,
    // nor is its ".bak" copy, whose programs are shown read-only meanwhile
    // (false, and reported). Without the lock the file is shown as it is,
    // read-only (true when it held programs).
    bool loadBank();

    // Reads the bank again when the file no longer holds the bytes this bank
    // last read or wrote (another instance changed it); true when the list
    // may have changed. Cheap when nothing changed (one look at the file's
    // identity), and it waits a moment at most: the lock, needed only to
    // mend a file, is taken when it is free soon, and the file shown
    // read-only when not.
    bool reloadIfChangedElsewhere();

    bool isValidBankFile() const;

    // Replaces the bank by a bank file from elsewhere, once the whole file has
    // been read and found to be a whole bank whose first element is a
    // program (programs sharing an ID get IDs of their own); anything else
    // leaves the bank file as it was. Files past maximumImportBytes are
    // refused unread. A damaged bank replaced is kept aside first.
    EditOutcome importBankFile (const juce::File& file);

    // The same for a bank document made in memory (an older bank converted):
    // convertedFrom is the file it was made from, named in what is reported.
    EditOutcome importBankText (const juce::String& bankText, const juce::File& convertedFrom);

    // Far more than any real bank: the 100 factory programs take 845 KB.
    static constexpr juce::int64 maximumImportBytes = 64 * 1024 * 1024;

    // Bounds every read of the bank file and its ".bak" copy (a larger one
    // is not read: see loadBank), and no larger bank is ever written. Well above the import bound: an import without indentation
    // grows when written in the bank's own form, and programs are stored
    // after it.
    static constexpr juce::int64 maximumBankBytes = StoredFiles::maximumWholeFileBytes;

    EditOutcome importBankFromUrl (const juce::URL& url);
    // Replaces the bank by the embedded factory bank (after the ".bak" copy).
    EditOutcome restoreFactoryBank();
    juce::StringArray getFactoryProgramNames() const;
    juce::String getBankAsXmlText() const;

    // False while the list shows the file without the lock (see above), with
    // the reason in words for the user.
    bool isReadOnly() const;
    juce::String getReadOnlyReason() const;

    //==========================================================================
    // Edits. By place in this bank's list, or by a key from a list shown
    // earlier (the editor's table); either way the program is found again in
    // the bank as it is under the lock.

    bool swapPrograms (int indexA, int indexB) { return (bool) swapPrograms (keyAt (indexA), keyAt (indexB)); }
    EditOutcome swapPrograms (const std::optional<ProgramKey>& a, const std::optional<ProgramKey>& b);

    // Moves a program to the place of another, the programs between moving by
    // one place: their IDs turn by one place (the set of IDs stays the same)
    // and the list, sorted by ID, shows it there.
    bool moveProgram (int fromIndex, int toIndex) { return (bool) moveProgram (keyAt (fromIndex), keyAt (toIndex)); }
    EditOutcome moveProgram (const std::optional<ProgramKey>& moved, const std::optional<ProgramKey>& target);

    // The last program gives way to the table defaults as "DEFAULT PROGRAM",
    // which then sounds: the file never holds an empty bank. The live values
    // change only once that is written.
    bool deleteProgram (int index) { return (bool) deleteProgram (keyAt (index)); }
    EditOutcome deleteProgram (const std::optional<ProgramKey>& program);

    // "Name", "Description", "Favorite" or "ProgramChange", read from the text
    // as the bank file's reader reads them (a name kept as storedProgramName
    // keeps it, a description to the characters XML allows).
    bool setProgramAttribute (int index, const juce::String& attributeName, const juce::String& value)
    {
        return (bool) setProgramAttribute (keyAt (index), attributeName, value);
    }

    EditOutcome setProgramAttribute (const std::optional<ProgramKey>& program, const juce::String& attributeName,
                                     const juce::String& value);

    EditOutcome setProgramChangeNumbers (bool enabled);

    // A host's rename of a program (the processor's changeProgramName), which
    // no refusal reaches: a host shows the name it gave and stores it with
    // its project. A rename refused for the bank file (its lock not had in
    // time or lost, the file not written or not to be used) is kept, and the
    // host is answered the new name meanwhile (getProgramName,
    // getCurrentProgramName); makeKeptRenames makes it once it can be, and
    // the bank makes what is left before it goes. One refused for the
    // program itself (deleted, or renamed, elsewhere since the host asked)
    // is dropped, as is a kept one a later rename of that program replaces.
    // The outcome of the first try.
    EditOutcome renameForHost (int index, const juce::String& newName);

    // A host rename refused for the program itself (deleted or renamed
    // elsewhere, or no program there): dropped, never kept.
    static bool refusedForTheProgram (const EditOutcome& outcome) noexcept
    {
        return outcome.refusal == EditOutcome::Refusal::changedElsewhere
               || outcome.refusal == EditOutcome::Refusal::noSuchProgram;
    }

    // Tries the kept renames again (at most every keptRenameRetryMilliseconds,
    // waiting followWaitMilliseconds for the lock); true when any was made
    // or dropped. Dropped ones are reported with the reason.
    bool makeKeptRenames();
    int getNumKeptRenames() const;

    static constexpr int keptRenameRetryMilliseconds = 100;

    ~ProgramBank();

    // Stores the live values under the name (kept as storedProgramName keeps
    // it): into the first program of that name, else into a new program. index is what to select afterwards: the
    // new program, the current program when it sounds (overwriting another
    // program by its name leaves the current one current), else the program
    // written. While the bank file is missing, the program begins a new bank
    // of its own (its ID after this list's largest), and the ".bak" copy,
    // which may hold the user's only other copy of their programs, stays as
    // it is.
    EditOutcome storeCurrentAsProgram (const juce::String& name);

    //==========================================================================
    // The list as it stands now (copies: another thread may load meanwhile).

    int getNextFreeProgramId() const;
    juce::Array<ProgramEntry> getPrograms() const;
    int getNumPrograms() const;
    std::optional<ProgramKey> keyAt (int index) const;

    // Runs use (const juce::Array<ProgramEntry>&) with the list, which holds
    // still meanwhile; use must not wait for another thread that uses the bank.
    template <typename Use>
    void readPrograms (Use&& use) const
    {
        const juce::ScopedLock state (stateLock);
        use (programs);
    }

    juce::String getProgramName (int index) const;
    juce::String getCurrentProgramName() const;
    // -1 while no stored program is current (see holdProgramName).
    int getCurrentProgramIndex() const;

    // The program a host shows as current: a host's list has no place for
    // "none", and one that reads -1 may index its list with it. The current
    // program; after it was deleted (here or elsewhere), the program now in
    // its place (the last one when it was last); the first while none was
    // ever applied. -1 only for an empty list.
    int getProgramIndexForHost() const;

    // The sound's own name while it is no stored program: an imported or
    // downloaded one, the current program after it was deleted (here or
    // elsewhere), or such a sound restored from host state. The editor shows it, and offers it to Write, in place of
    // the current program's name. It lasts until the next program is applied
    // (empty then, and while none is held).
    void holdProgramName (const juce::String& name);
    juce::String getHeldProgramName() const;

    juce::File getBankFile() const { return juce::File (bankFile); }
    juce::File getBackupFile() const;
    const juce::String& getRootTag() const noexcept { return rootTag; }

    //==========================================================================
    // Programs and the live parameters

    // Applies stored program i as the file holds it now (read again when
    // another instance changed it; the program found again as the list
    // showed it) and makes it current. Refused (false, nothing read) within
    // 100 ms of the last state restore or refusal.
    bool applyProgram (int index);

    // The same, from the values read at the last load: no file access, no
    // allocation, no parsing, no lock of ours (the 100 ms window still reads
    // the wall clock). Same lock test and notifications. Any thread, also
    // while the bank loads.
    bool applyLoadedProgram (int index);

    // A MIDI program change: the first program of the last load whose
    // program-change number is programNumber, applied as applyLoadedProgram
    // does, after beforeApplying (int index) has run. index is -1 when no
    // program carries the number.
    struct MidiProgramSelection
    {
        int index = -1;
        bool applied = false;
    };

    template <typename BeforeApplying>
    MidiProgramSelection applyLoadedProgramForMidi (int programNumber, BeforeApplying&& beforeApplying)
    {
        return published.read ([&] (const PublishedPrograms::Set& set)
        {
            MidiProgramSelection selection;

            for (size_t i = 0; i < set.size() && selection.index < 0; ++i)
            {
                if (set[i].programChange == programNumber)
                {
                    selection.index = (int) i;
                    beforeApplying (selection.index);
                    selection.applied = applyPublished (set, selection.index);
                }
            }

            return selection;
        });
    }

    // Applies a single-program document (locked parameters too); returns its
    // name as storedProgramName keeps it, empty when the text is not a program.
    juce::String applyProgramXml (const juce::String& xmlText);

    // The same for a document already read.
    juce::String applyProgramDocument (const juce::XmlElement& document);

    // Host state: stamps lastStateLoadTime, then applies the document as
    // applyProgramXml does; true when it was a program. The program at its
    // ProgramIndex (0 when missing) becomes current only when it carries the
    // state's Name; otherwise the sound is one the bank does not hold, and
    // keeps that name (restoredProgramName for a state saved without one).
    bool applyStateXml (const juce::String& xmlText);

    // The same for a state document already read.
    bool applyStateDocument (const juce::XmlElement& document);

    // What a sound restored from a state that names none is called.
    static constexpr const char* restoredProgramName = "Restored Program";

    juce::String getProgramAsXml (int index);
    // The live values with the current program's name and place; while a
    // name is held, that name and place -1.
    juce::String getStateAsXml() const;

    void resetParametersToDefaults();
    ProgramEntry createNewProgram() const;

    // Reads the Program elements of a bank document as the bank does, in file
    // order (not sorted).
    static juce::Array<ProgramEntry> readProgramEntries (const juce::XmlElement& bankDocument);
    static ProgramEntry readProgramEntry (const juce::XmlElement& program);

    // A bank text read element by element (StoredFiles::readElementByElement):
    // a bank of thousands of programs never stands in memory as one tree.
    struct BankText
    {
        bool parsed = false;                  // read whole, or found to be a document of another kind
        juce::String documentTag;             // its document element's tag
        bool rootTagMatches = false;
        bool hasElementChild = false, firstElementIsProgram = false;
        int numPrograms = 0;
        juce::Array<ProgramEntry> entries;    // when asked for, in file order
        juce::String problem;                 // why it was refused, unless parsed

        // The root tag and at least one program.
        bool isWholeBank() const noexcept { return parsed && rootTagMatches && numPrograms > 0; }

        // A whole bank whose first element is a program: what an import takes.
        bool isBankDocument() const noexcept { return isWholeBank() && firstElementIsProgram; }
    };

    BankText readBankText (juce::MemoryBlock& content, bool withEntries) const;

    // The root tag (any letter case) and at least one Program element.
    bool isWholeBank (const juce::XmlElement* document) const;

    // The bank document of a list, in list order.
    std::unique_ptr<juce::XmlElement> createBankDocument (const juce::Array<ProgramEntry>& entries) const;

    // Gives every program whose ID an earlier one in the list already has an
    // ID of its own, unused in the list; how many got one.
    static int giveRepeatedIdsNewOnes (juce::Array<ProgramEntry>& entries);

    // What a new program's ID is: past the largest (0 for none), or the
    // first free one from 0 up when the largest is the top of the range.
    static int unusedProgramIdIn (const juce::Array<ProgramEntry>& list);

    //==========================================================================
    // Milliseconds since 1970 (wall clock) of the last host state restore.
    // Written by the state restore and by refused program changes, read by
    // program changes, which may come from another thread: hence atomic.
    std::atomic<juce::int64> lastStateLoadTime { 0 };

    // Counts the programs applied to the live parameters (stored programs,
    // host state, program XML), on whatever thread applies them.
    std::atomic<juce::uint32> programApplications { 0 };

    // Set by the processor after its first applyProgram: true for a parameter
    // whose MIDI-map entry is locked.
    ProgramXml::LockPredicate isParameterLocked;

    // One line per bank file that could not be used (see StoredFileReports).
    StoredFileReports fileReports;

private:
    // A stored value per parameter row, or notStored.
    using LoadedValues = PublishedPrograms::Values;
    static constexpr float notStored = PublishedPrograms::notStored;
    using ValueList = std::vector<LoadedValues>;

    // A bank file read in the normalised form, kept for every bank of the
    // process. With contentToKeep (the content itself), the bytes are moved
    // into what is kept rather than copied, when a new read is kept.
    struct SharedRead;
    static std::shared_ptr<const SharedRead> readNormalisedShared (const juce::MemoryBlock& content,
                                                                  const juce::String& rootTag,
                                                                  juce::MemoryBlock* contentToKeep = nullptr);

    static constexpr juce::int64 programChangeBlockMs = 100;

    // A program as a list held it: what finds it again in another list.
    struct ProgramIdentity
    {
        int programID = 0;
        juce::String name;
        std::optional<LoadedValues> values;   // unknown for a key this list no longer holds
    };

    // The bank file's lock, then the list's: always taken in this order, so
    // that nothing ever waits for the file while holding the list.
    struct Locks;

    // Runs work (const Locks&), which returns what became of it (an
    // EditOutcome, or a bool), under the locks. When it did not succeed
    // because the lock turned out lost in it (another program removed the
    // lock file, so another instance may have changed the bank meanwhile),
    // the locks are taken anew and the work done again on the bank as it is
    // then, within waitMilliseconds in all; an edit still not made is then
    // refused as the lock's.
    template <typename Work>
    auto withLocks (int waitMilliseconds, Work&& work);

    // Every member below is guarded by it (the atomics and the published set
    // aside). Held for in-memory work and the file work of one edit, never
    // while waiting for the file's lock.
    mutable juce::CriticalSection stateLock;

    bool isRootTag (const juce::XmlElement& document) const;
    // The Program child of a single-program document, or nullptr.
    const juce::XmlElement* findProgramIn (const juce::XmlElement& document) const;
    bool loadBankUnderLock();
    // The same, from the file's content as it was just read.
    bool loadBankFrom (StoredFiles::FileContent&& content);
    // Reads the bank file once and loads it when it no longer holds what
    // this bank last read or wrote (or always, with evenIfUnchanged); true
    // when it was loaded.
    bool loadIfChangedUnderLock (bool evenIfUnchanged);
    bool loadInsteadOfUnusableBank (const StoredFiles::FileContent& content, const BankText& read);
    // The entries, some given new IDs, stored with the file as it was
    // (original) as the ".bak" copy.
    bool storeRenumberedBank (juce::Array<ProgramEntry>&& entries, juce::MemoryBlock& original, int renumbered);
    static int unusedProgramId (const std::unordered_set<int>& used);
    // The file as it is (or its ".bak" copy when the file is no whole bank),
    // shown, never written, with the reason the user is told: the lock could
    // not be had, or the file cannot be read (problem in the reader's words).
    enum class ReadOnlyCause
    {
        lockNotHad,
        fileUnreadable
    };
    bool loadReadOnly (const juce::String& problem, ReadOnlyCause cause);
    // True when the bytes are a whole bank (see isWholeBank).
    bool holdsWholeBank (juce::MemoryBlock& content) const;
    // False when it could not be written (backupProblemNow says why):
    // reported once while it lasts, with withoutItOutcome, unless the lock
    // was lost meanwhile. A link, a special file or an unreadable copy in
    // its place is left as it is (reported once; true).
    bool copyToBackup (const juce::MemoryBlock& wholeBank, const juce::String& withoutItOutcome);
    // Before the whole bank is replaced: a damaged one is kept aside; a
    // refusal when the file cannot be read (it is then left alone).
    std::optional<EditOutcome> keepBankBeforeReplacing();

    // The ".bak" copy is the bank as this bank last read or wrote it, so that
    // a bank damaged later comes back whole: a load that rewrites the file
    // (normalised, IDs given anew) leaves the file as it was there; every
    // other write leaves what it wrote, but a bank begun anew where the file
    // was missing, which leaves the copy as it is.
    enum class BackupCopy
    {
        ofPrevious,
        ofWritten,
        untouched
    };

    // Writes the list unless previousContent (the file's bytes, read when
    // not given and needed) already is its text; the given bytes are used up.
    bool writeProgramList (const juce::Array<ProgramEntry>& entries, BackupCopy backup,
                           juce::MemoryBlock* previousContent = nullptr, bool previousIsWholeBank = false);
    // Under both locks: the list becomes the bank as the file holds it now;
    // a refusal when there is no usable bank.
    std::optional<EditOutcome> refreshUnderLock();
    // One edit of the list as the file holds it now: change gets the list
    // and its values (which it keeps parallel) and says whether it is done;
    // the list is then sorted, written and published. Where the file is
    // missing, the list is loaded from the ".bak" copy as a load does, or,
    // with beginsNewBank, change gets an empty list for a bank of its own.
    using ListChange = std::function<EditOutcome (juce::Array<ProgramEntry>&, ValueList&)>;
    enum class WhenMissing
    {
        loadTheCopy,
        beginsNewBank
    };
    EditOutcome editPrograms (const ListChange& change, WhenMissing whenMissing = WhenMissing::loadTheCopy,
                              int waitMilliseconds = lockWaitMilliseconds);
    EditOutcome editProgramsUnderLock (const Locks& locks, const ListChange& change, WhenMissing whenMissing);
    // Sorts by ID (stable), writes, and makes it the list.
    EditOutcome writeEditedList (juce::Array<ProgramEntry>&& list, ValueList&& values, EditOutcome outcome,
                                 BackupCopy backup);
    // Replaces the bank by the bank document in bytes (importBankFile).
    EditOutcome importBankBytes (juce::MemoryBlock&& bytes, const juce::File& source);

    // What the bank file holds now, as this bank last read or wrote it.
    void rememberFileAs (const void* bytes, size_t numBytes);
    void rememberFileOnDisk();
    bool holdsSeenBytes (const juce::MemoryBlock& content) const;
    bool refusedSinceStateLoad();

    // Makes the entries (with their values) the list: which program sounds
    // is found again in it, the set published for the audio thread.
    void installPrograms (juce::Array<ProgramEntry>&& entries, ValueList&& values);
    void installPrograms (juce::Array<ProgramEntry>&& entries);
    static ValueList valuesOfAll (const juce::Array<ProgramEntry>& entries);
    static LoadedValues valuesOf (const ProgramEntry& entry);
    void applyValues (const LoadedValues& values);

    ProgramIdentity identify (const ProgramKey& key) const;
    static ProgramIdentity identityAt (const juce::Array<ProgramEntry>& list, const ValueList& values, int index);
    // The program of the list that is the one identified: same ID, name and
    // values; else same name and values (moved or swapped); else same ID and
    // values (renamed); else same ID and name (stored over). With
    // idAloneWillDo, last of all the first of that ID. -1: none.
    static int findProgram (const juce::Array<ProgramEntry>& list, const ValueList& values,
                            const ProgramIdentity& identity, bool idAloneWillDo = false);
    int resolveCurrentIndex() const;
    void makeCurrent (int index);

    // A new program holding the live values, or the values the live
    // parameters take from resetParametersToDefaults.
    enum class ValuesOf
    {
        liveParameters,
        tableDefaults
    };
    ProgramEntry programOf (ValuesOf source, int programID, const juce::String& name) const;
    void storeValuesIn (ProgramEntry& entry, ValuesOf source) const;

    static EditOutcome done (int index = -1);
    static EditOutcome refused (EditOutcome::Refusal refusal, const juce::String& reason);
    EditOutcome refusedForLock (const StoredFileLock& lock);
    static EditOutcome refusedAsChanged (const juce::String& programName);
    static EditOutcome refusedAsMissing();
    // The write failed: the fixed words and why (writeProblem).
    EditOutcome refusedAsNotWritten() const;

    // Before an edit begins a new bank because the bank file went missing:
    // the ".bak" copy, when it holds a bank, may be the only copy left of
    // the user's programs, and the new bank's next write would take its
    // place. It is copied beside itself first (".bak.kept") and reported.
    // Where it is kept (an empty File when the copy holds no bank to keep);
    // nothing when it could not be kept: the edit must then not be made.
    // What became of the new bank is reported once the edit is written.
    std::optional<juce::File> keepBackupBeforeNewBank();
    // Done: with the place of the program that now has the ID.
    EditOutcome withPlaceOf (EditOutcome outcome, int programID) const;

    // The list and values as they stand, for the audio thread; published by
    // every change of the list.
    void publishLoadedPrograms();
    bool applyPublished (const PublishedPrograms::Set& set, int index);

    juce::String settingsFolder;
    juce::String rootTag;
    juce::String bankFile;
    juce::Array<juce::AudioProcessorParameter*> parameters;

    juce::Array<ProgramEntry> programs;
    ValueList loadedValues;                    // per program, parallel to programs
    juce::uint32 listGeneration = 0;           // counts the lists installed
    juce::Array<ProgramEntry> previousPrograms;   // the list before it, and its values
    ValueList previousValues;

    // The values of programs that earlier lists held under an ID and name
    // the list holds no more (moved, swapped, renamed or deleted since), by
    // that ID and name: a key from a list shown before (an editor's table,
    // a question left open, an edit tried again) still finds its program
    // by what it holds, however often the list was read again meanwhile.
    struct Shown
    {
        LoadedValues values;
        juce::uint32 generation = 0;
    };

    std::map<std::pair<int, juce::String>, Shown> shownEarlier;
    // Far more than any list shown and not yet refreshed can name.
    static constexpr size_t maximumShownEarlier = 1024;
    void rememberProgramsLeaving (const juce::Array<ProgramEntry>& next);

    // The current program: its place in the list of that generation; -1
    // none. Written by the audio thread too, from the set it read.
    struct CurrentProgram
    {
        int index = -1;
        juce::uint32 generation = 0;
    };

    std::atomic<CurrentProgram> current { CurrentProgram {} };
    static_assert (std::atomic<CurrentProgram>::is_always_lock_free);

    // Where the current program stood when it was deleted: the place a host
    // is shown instead (getProgramIndexForHost).
    int placeOfDeletedCurrent = 0;

    // A host's rename not yet made (renameForHost): the program as the list
    // showed it when the host asked, and where it stands in the list of
    // that generation.
    struct KeptRename
    {
        ProgramIdentity program;
        juce::String name;
        mutable int index = -1; // found again once per list
        mutable juce::uint32 generation = 0;
    };

    std::vector<KeptRename> keptRenames;
    juce::uint32 nextKeptRenameTry = 0;

    // The rename of the program as shown; for a rename kept since, only
    // while the program still has the name shown (or the new one already).
    EditOutcome renameAsShown (const ProgramIdentity& shown, const juce::String& name, int waitMilliseconds,
                               bool keptSinceShown);
    // Held by renameForHost and makeKeptRenames (tried only) throughout,
    // outside the bank's other locks: one host rename at a time.
    juce::CriticalSection hostRenameLock;
    // Under stateLock: the place of a kept rename's program in this list, -1 none.
    int placeOf (const KeptRename& rename) const;
    // Under stateLock: the name the host is answered for the program at index.
    juce::String nameForHostAt (int index) const;

    juce::String heldProgramName;
    juce::uint32 heldAtApplication = 0;

    PublishedPrograms published;
    bool restoringBackup = false;             // loadBank -> restore of the ".bak" copy -> loadBank runs once
    bool factoryBankFollows = false;          // a start: the factory bank replaces what the load cannot use
    bool bankFileMustStay = false;            // the last load found a file nothing may replace
    juce::String loadProblem;                 // what the last load that found no bank found wrong
    juce::String readOnlyReason;              // why the list shows the file without the lock
    juce::String lastBackupProblem;           // the ".bak" write failure last reported; empty once it was written
    juce::String backupProblemNow;            // why copyToBackup last failed
    juce::String writeProblem;                // why writeProgramList last failed, in a report's words
    // The last lock failure or unreadable file reported: each is reported
    // once while it lasts.
    juce::String lastAccessReport;

    // The bank file as this bank last read or wrote it: its identity, size
    // and a hash of its bytes. Another instance's write shows as another
    // identity first, and as other bytes when it changed anything.
    struct SeenFile
    {
        platform::FileIdentity identity;
        juce::int64 size = -1;
        size_t hash = 0;
    };

    SeenFile lastSeen;

    JUCE_DECLARE_NON_COPYABLE (ProgramBank)
};
