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
#include <memory>
#include <optional>
#include <vector>

// The user's programs: the bank file MRVII.programs in the settings folder is
// the master copy, mirrored in memory. Every edit is made in the file, which is
// then read back; the list is kept ascending by program ID, and the program
// number used by the host, the editor and MIDI program changes is the
// position in it.
//
// Other instances share the file: two tracks of one host, the plug-in beside
// the standalone. Every change is a read-modify-write of the file as it is
// at that moment, under the bank file's StoredFileLock, which keeps other
// threads and other processes out meanwhile; new programs take IDs unique in
// the file as it is then. A change to program i finds it in the file by the
// ID and name the list showed, so a change made elsewhere in between never
// turns an edit onto another program. reloadIfChangedElsewhere reads
// the list again once the file holds other bytes than this bank last saw.
//
// A bank file is used only when it is whole: a document that parses whole
// (see StoredFiles::parseXml) under the root tag, holding at least one
// program. Anything else is damaged: kept aside, its ".bak" copy loaded,
// reported. Only a whole bank ever becomes the ".bak" copy, and a copy whose
// permissions keep it from being read is never written over.
//
// The in-memory list has no lock of its own: the owner makes sure two
// operations on one bank never overlap, except for the audio thread's
// applyLoadedProgram and applyLoadedProgramForMidi, which may run beside any
// of them. applyProgram reads the file, as the file is the master; those two
// do the same from what the last load read, published for them as one set
// they read without a lock (PublishedPrograms), never touching the disk.
class ProgramBank
{
public:
    // The root tag is the product name without "-"; the bank file is
    // settingsFolder + root tag + ".programs". Loads the bank, or sets up the
    // factory bank when there is none.
    ProgramBank (const juce::String& settingsFolder,
                 const juce::String& productName,
                 const juce::Array<juce::AudioProcessorParameter*>& parameters);

    //==========================================================================
    // The bank file

    // Reads the bank file into the list and rewrites it in the normalised text
    // form (when it is not in that form already). When the file is missing,
    // empty, damaged or of another kind, what it holds is first kept beside
    // it as MRVII.programs.unreadable; then the ".bak" copy, when it holds a
    // bank, takes its place and is loaded (true, and reported). Without one,
    // a file that is not XML (or none) is replaced by a new bank holding the
    // live values as "DEFAULT PROGRAM", a readable document of another kind
    // is left alone, and false is returned. A file that cannot be opened
    // (permissions) is never touched, nor is its ".bak" copy.
    bool loadBank();

    // Writes the list to the bank file (after the ".bak" copy); false, with
    // file and list unchanged, when that fails. A list read from a file that
    // another instance has changed since is not written over it: the list
    // is read again instead, and false returned.
    bool saveBank (bool reload);

    // Reads the bank again when the file no longer holds the bytes this bank
    // last read or wrote (another instance changed it); true when it did.
    // Cheap when nothing changed: one look at the file's identity.
    bool reloadIfChangedElsewhere();

    bool isValidBankFile() const;

    // Replaces the bank by a bank file from elsewhere, once the whole file has
    // been read and found to be a whole bank whose first element is a
    // program; anything else leaves the bank file as it was. Files past
    // maximumImportBytes are refused unread.
    bool importBankFile (const juce::File& file);

    // Far more than any real bank: the 100 factory programs take 845 KB.
    static constexpr juce::int64 maximumImportBytes = 64 * 1024 * 1024;

    bool importBankFromUrl (const juce::URL& url);
    // Replaces the bank by the embedded factory bank (after the ".bak" copy);
    // false when the resource is missing or the bank could not be written.
    bool restoreFactoryBank();
    juce::StringArray getFactoryProgramNames() const;
    juce::String getBankAsXmlText() const;

    // Reordering and deleting keep the current program index on the program
    // that sounds: it follows its program to its new place, and becomes -1
    // when that program is deleted, whose name is then held (0, the new
    // "DEFAULT PROGRAM", when the bank was left empty). So the name shown
    // for the sound, and offered when it is stored, stays its own.
    bool swapPrograms (int indexA, int indexB);
    // Moves the program at fromIndex to toIndex, the programs between moving
    // by one place: their IDs turn by one place and the bank is written and
    // reloaded (which sorts by ID). The set of IDs stays the same.
    bool moveProgram (int fromIndex, int toIndex);
    bool deleteProgram (int index);
    bool setProgramAttribute (int index, const juce::String& attributeName, const juce::String& value);
    bool setProgramChangeNumbers (bool enabled);

    int getNextFreeProgramId() const;
    juce::Array<ProgramEntry>& getPrograms() noexcept { return programs; }
    const juce::Array<ProgramEntry>& getPrograms() const noexcept { return programs; }
    juce::String getProgramName (int index) const;
    juce::String getCurrentProgramName() const;
    int getCurrentProgramIndex() const noexcept { return currentProgramIndex.load(); }

    // The sound's own name while it is no stored program: an imported or
    // downloaded one, or the current program after it was deleted. The
    // editor shows it, and offers it to Write, in place of the current
    // program's name. It lasts until the next program is applied (empty
    // then, and while none is held). Message thread.
    void holdProgramName (const juce::String& name);
    juce::String getHeldProgramName() const;

    juce::File getBankFile() const { return juce::File (bankFile); }
    juce::File getBackupFile() const;
    const juce::String& getRootTag() const noexcept { return rootTag; }

    //==========================================================================
    // Programs and the live parameters

    // Applies stored program i from the bank file and makes it current. Refused
    // (false, nothing read) within 100 ms of the last state restore or refusal.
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
    // name, empty when the text is not a program.
    juce::String applyProgramXml (const juce::String& xmlText);

    // Stamps lastStateLoadTime, then applyProgramXml; true when a program was applied.
    bool applyStateXml (const juce::String& xmlText);

    juce::String getProgramAsXml (int index);
    juce::String getStateAsXml() const;

    // Stores the live values under the name; the index to select afterwards,
    // or -1 when nothing could be stored.
    int storeCurrentAsProgram (const juce::String& name);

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

    // A bank file read in the normalised form, kept for every bank of the
    // process. With contentToKeep (the content itself), the bytes are moved
    // into what is kept rather than copied, when a new read is kept.
    struct SharedRead;
    static std::shared_ptr<const SharedRead> readNormalisedShared (const juce::MemoryBlock& content,
                                                                  const juce::String& rootTag,
                                                                  juce::MemoryBlock* contentToKeep = nullptr);

    static constexpr juce::int64 programChangeBlockMs = 100;

    bool isRootTag (const juce::XmlElement& document) const;
    bool loadBankUnderLock();
    bool loadInsteadOfUnusableBank (const StoredFiles::FileContent& content, const BankText& read);
    // True when the bytes are a whole bank (see isWholeBank).
    bool holdsWholeBank (juce::MemoryBlock& content) const;
    // Copies the bank file to the ".bak" copy when it holds a whole bank;
    // true also when there is nothing to copy or the copy must stay as it is.
    bool makeBackupCopy();
    bool copyToBackup (const juce::MemoryBlock& wholeBank);
    // Writes the list unless bankContent (the file's bytes, read when not
    // given) already is its text; the given bytes are used up.
    bool writeProgramList (juce::MemoryBlock* bankContent, bool contentIsWholeBank = false);
    bool writeBankDocument (const juce::XmlElement& document) const;
    // Reads the bank file, lets edit change the document (false: leave the
    // file alone), writes it back and reloads the bank; all under the lock.
    bool editBankFile (const std::function<bool (juce::XmlElement& document)>& edit);
    // The element of the list's program i in a document: the first child
    // with its ID (and name). Changes match the name too: another instance
    // may have deleted the program and given its ID to a new one since this
    // list was read, and a change must never land on another program.
    enum class Match { id, idAndName };
    juce::XmlElement* findProgramElement (juce::XmlElement& document, int index, Match match) const;
    // Largest program ID in the document plus one; the list's answer when
    // the document holds no program.
    int nextFreeProgramIdIn (const juce::XmlElement& document) const;
    // The live values into the document's program of that name, or into a
    // new program with the given ID; returns that program's ID.
    int storeLiveValuesIn (juce::XmlElement& document, const juce::String& name, int newProgramId) const;
    // What the bank file holds now, as this bank last read or wrote it.
    void rememberFileAs (const void* bytes, size_t numBytes);
    void rememberFileOnDisk();
    bool fileChangedSinceSeen() const;
    void reportLockFailure();
    // The ID of the program at the index; none for an index outside the list.
    std::optional<int> programIdAt (int index) const;
    // The current program index becomes that of the first program with the
    // ID, or -1 when there is none (or no ID).
    void makeCurrentTheProgramWithId (std::optional<int> programID);
    bool refusedSinceStateLoad();
    void setPrograms (juce::Array<ProgramEntry>&& entries);
    static LoadedValues valuesOf (const ProgramEntry& entry);
    void applyValues (const LoadedValues& values);

    // The list and values as they stand, for the audio thread; every load
    // publishes when it returns.
    void publishLoadedPrograms();
    bool applyPublished (const PublishedPrograms::Set& set, int index);

    struct PublishOnReturn
    {
        ProgramBank& bank;
        ~PublishOnReturn() { bank.publishLoadedPrograms(); }
    };

    juce::String settingsFolder;
    juce::String rootTag;
    juce::String bankFile;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::Array<ProgramEntry> programs;
    std::atomic<int> currentProgramIndex { -1 };   // also set by the audio thread
    juce::String heldProgramName;
    juce::uint32 heldAtApplication = 0;

    std::vector<LoadedValues> loadedValues;   // per program, parallel to programs
    PublishedPrograms published;
    bool storingFallbackProgram = false;      // loadBank -> storeCurrentAsProgram -> loadBank runs once
    bool restoringBackup = false;             // loadBank -> restore of the ".bak" copy -> loadBank runs once
    bool bankFileMustStay = false;            // the last load found a file nothing may replace
    bool unopenableBankReported = false;
    bool unreadableBackupReported = false;
    bool lockFailureReported = false;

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
