#pragma once

#include "parameters/ParameterTable.h"
#include "parameters/ProgramEntry.h"
#include "parameters/ProgramXml.h"
#include "parameters/PublishedPrograms.h"
#include "parameters/StoredFileReports.h"
#include "parameters/StoredFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The user's programs: the bank file MRVII.programs in the settings folder is
// the master copy, mirrored in memory. Every edit is made in the file, which is
// then read back; the list is kept ascending by program ID, and the program
// number used by the host, the editor and MIDI program changes is the
// position in it.
//
// No lock of its own: the owner makes sure two operations never overlap,
// except for the audio thread's applyLoadedProgram and
// applyLoadedProgramForMidi, which may run beside any of them. applyProgram
// reads the file, as the file is the master; those two do the same from what
// the last load read, published for them as one set they read without a lock
// (PublishedPrograms), never touching the disk.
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
    // file and list unchanged, when that fails.
    bool saveBank (bool reload);

    bool isValidBankFile() const;

    // Replaces the bank by a bank file from elsewhere, once the whole file has
    // been read and found to be a bank; anything else leaves the bank file as
    // it was. Files past maximumImportBytes are refused unread.
    bool importBankFile (const juce::File& file);

    // Far more than any real bank: the 100 factory programs take 845 KB.
    static constexpr juce::int64 maximumImportBytes = 64 * 1024 * 1024;

    bool importBankFromUrl (const juce::URL& url);
    // Replaces the bank by the embedded factory bank (after the ".bak" copy);
    // false when the resource is missing or the bank could not be written.
    bool restoreFactoryBank();
    juce::StringArray getFactoryProgramNames() const;
    juce::String getBankAsXmlText() const;

    bool swapPrograms (int indexA, int indexB);
    bool deleteProgram (int index);
    bool setProgramAttribute (int index, const juce::String& attributeName, const juce::String& value);
    bool setProgramChangeNumbers (bool enabled);

    int getNextFreeProgramId() const;
    juce::Array<ProgramEntry>& getPrograms() noexcept { return programs; }
    const juce::Array<ProgramEntry>& getPrograms() const noexcept { return programs; }
    juce::String getProgramName (int index) const;
    juce::String getCurrentProgramName() const;
    int getCurrentProgramIndex() const noexcept { return currentProgramIndex.load(); }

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

    // The bank document of a list, in list order.
    std::unique_ptr<juce::XmlElement> createBankDocument (const juce::Array<ProgramEntry>& entries) const;

    //==========================================================================
    // Milliseconds since 1970 (wall clock) of the last host state restore.
    // Written by the state restore and by refused program changes, read by
    // program changes, which may come from another thread: hence atomic.
    std::atomic<juce::int64> lastStateLoadTime { 0 };

    // Set by the processor after its first applyProgram: true for a parameter
    // whose MIDI-map entry is locked.
    ProgramXml::LockPredicate isParameterLocked;

    // One line per bank file that could not be used (see StoredFileReports).
    StoredFileReports fileReports;

private:
    // A stored value per parameter row, or notStored.
    using LoadedValues = PublishedPrograms::Values;
    static constexpr float notStored = PublishedPrograms::notStored;

    // A bank file read in the normalised form, kept for every bank of the process.
    struct SharedRead;
    static std::shared_ptr<const SharedRead> readNormalisedShared (const juce::MemoryBlock& content,
                                                                  const juce::String& rootTag);

    static constexpr juce::int64 programChangeBlockMs = 100;

    bool isRootTag (const juce::XmlElement& document) const;
    // The root tag, and a Program element as its first element.
    bool isBankDocument (const juce::XmlElement* document) const;
    bool loadInsteadOfUnusableBank (const StoredFiles::FileContent& content, const juce::XmlElement* document,
                                    juce::String problem);
    bool makeBackupCopy (const juce::MemoryBlock* bankContent = nullptr) const;
    bool writeProgramList (const juce::MemoryBlock* bankContent) const;
    bool writeBankDocument (const juce::XmlElement& document) const;
    // Reads the bank file, lets edit change the document (false: leave the
    // file alone), writes it back and reloads the bank.
    bool editBankFile (const std::function<bool (juce::XmlElement& document)>& edit);
    juce::XmlElement* findProgramElement (juce::XmlElement& document, int index) const;
    bool refusedSinceStateLoad();
    void setProgramsFromDocument (const juce::XmlElement& document);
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

    std::vector<LoadedValues> loadedValues;   // per program, parallel to programs
    PublishedPrograms published;
    bool storingFallbackProgram = false;      // loadBank -> storeCurrentAsProgram -> loadBank runs once
    bool restoringBackup = false;             // loadBank -> restore of the ".bak" copy -> loadBank runs once
    bool bankFileMustStay = false;            // the last load found a file nothing may replace
    bool unopenableBankReported = false;

    JUCE_DECLARE_NON_COPYABLE (ProgramBank)
};
