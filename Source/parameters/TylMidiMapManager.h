#pragma once

#include "engine/ChoiceValue.h"
#include "parameters/ParameterTable.h"
#include "parameters/StoredFileReports.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class StoredFileLock;

// The MIDI map: one entry per mappable parameter, each tying a controller (and
// optionally one channel) to its parameter, with range scaling, reversal,
// switch toggling and value pickup. Also MIDI learn and the map files
// ("MRV-II.midimap" in the settings folder, and exchange files).
//
// Threads. The audio thread calls handleIncomingController and
// createControllerForParameter; everything else runs on the message thread.
// Each entry's mapping (controller, channel, range, flags) lives in a single
// 32-bit atomic word: the message thread writes it whole (editor edits, resets,
// imports), the audio thread reads it whole and writes it whole when a MIDI
// learn completes. The entry list itself never changes after construction (a
// reset rewrites the words in place), so the audio thread never sees an entry
// go away or half-changed. A learn completed on the audio thread is handed to
// the message thread through learnCompleted (see timerCallback), which saves
// the file and sends "CloseDialog" there.
//
// The map file is shared by every instance (tracks of one host, the plug-ins
// beside the standalone). A save writes only what this instance changed:
// under the file's StoredFileLock it reads the file as it is then, takes
// every other instance's mapping of an entry this instance has not changed
// since it last read or wrote the file, and writes that merged map; so a
// closing instance never undoes another's edit. A reset of the whole map is
// the one save that writes every entry as this instance holds it.
//
// Sends "RefreshMidiMap" (after resets, and after a save took another
// instance's mappings) and "CloseDialog" (after a learn).
class TylMidiMapManager : public juce::ActionBroadcaster,
                          private juce::Timer
{
public:
    static constexpr const char* defaultFileName = "MRV-II.midimap";
    static constexpr const char* rootTag = "MIDIMAP";
    static constexpr const char* entryTag = "PARAM";

    // Limits every mapping field is held to, whatever a file or the editor says.
    static constexpr int lowestController = ParameterDefinition::noDefaultController;
    static constexpr int highestController = ParameterDefinition::neverMappable;
    static constexpr int highestChannel = 16;
    static constexpr int highestControllerValue = 127;

    // settingsFolder ends in a path separator; parameters are the processor's
    // 147 parameters in table order (the list is copied, the objects are not
    // owned). Fills the map from the table, then loads the map file.
    TylMidiMapManager (const juce::String& settingsFolder,
                       const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // Saves the map file first, when this instance changed something.
    ~TylMidiMapManager() override;

    // The table's mapping for every entry; saves nothing.
    void resetToDefaults();

    // resetToDefaults, then saves the file and sends "RefreshMidiMap".
    // False when the file could not be written (the map in memory is reset).
    bool resetAll();

    // The entry's mapping from its table row, then save and "RefreshMidiMap".
    // False for an index outside the map or a failed save.
    bool resetEntry (int entryIndex);

    int getNumEntries() const noexcept { return numEntries; }

    // A copy of the entry's table row with the entry's current mapping in
    // defaultCC, channel, ccMin, ccMax, reversed, latched and locked. A fresh
    // record for an index outside the map.
    ParameterDefinition getEntry (int entryIndex) const;

    // Takes those seven fields from the record, each held to its limits.
    void setEntryMapping (int entryIndex, const ParameterDefinition& mapping) noexcept;

    // Index of the entry with exactly this ID, or -1.
    int indexOfEntry (const juce::String& parameterID) const noexcept;

    // The entry's locked flag; false for an ID without entry.
    bool isParameterLocked (const juce::String& parameterID) const noexcept;

    // Audio thread. Remembers the controller for MIDI learn; completes a
    // pending learn (and drives nothing), or drives every mapped parameter.
    // Allocates nothing, takes no lock of its own, touches no file.
    void handleIncomingController (const juce::MidiMessage& controllerMessage) noexcept;

    // Message thread: arms MIDI learn for one entry, or disarms it.
    void setLearnTarget (bool enabled, int entryIndex);

    // Message thread: gives the entry the last controller received (when one
    // is pending and names a channel), then saves the file. False when nothing
    // was learned or the file could not be written (the assignment stays).
    bool assignLearnedController (int entryIndex);

    // The controller message that mirrors a parameter change to MIDI out: the
    // entry's controller 1..127 on its channel (omni sends on channel 1), the
    // value scaled into ccMin..ccMax; for a choice, a value that
    // handleIncomingController takes back as the step the value plays
    // (reversal aside, which sending ignores). False, and nothing to send,
    // for an ID without entry or an entry without a sendable controller. Any
    // thread; allocates nothing.
    bool createControllerForParameter (const juce::String& parameterID, float normalisedValue,
                                       juce::MidiMessage& controllerOut) const noexcept;

    juce::File getDefaultFile() const;

    // Reads "MRV-II.midimap"; false when it is missing or could not be used.
    // It must be whole (see StoredFiles::parseXml) and hold at least one
    // mapping. A damaged one (or one far larger than any map) is moved aside to
    // "MRV-II.midimap.unreadable" before the map in memory can be saved in
    // its place; one that cannot be opened (permissions, or not a regular
    // file) is never written over by this object. Both are reported in
    // fileReports.
    bool loadDefaultFile();

    // Merges this instance's changes into the file as it is now (see above).
    // False, writing nothing, when the file must stay (see loadDefaultFile)
    // or another program held it for longer than a moment (reported; the
    // changes go with the next save).
    bool saveDefaultFile();

    // Far beyond any map file (about 20 KB).
    static constexpr juce::int64 maximumMapFileBytes = 4 * 1024 * 1024;

    // One line per map file that could not be used (see StoredFileReports).
    StoredFileReports fileReports;

    // Map file form: UTF-8 text with CR LF line ends, through a temporary file.
    // The whole map as this instance holds it.
    bool saveToFile (const juce::File& file) const;

    // Exchange form: the UTF-8 text followed by one zero byte.
    bool exportToFile (const juce::URL& localFile) const;

    bool loadFromFile (const juce::File& file);

    juce::String createXmlText() const;

    // Applies every PARAM of a MIDIMAP document to the entry with its ID; other
    // entries keep their mapping. False (nothing changes) when the text is not
    // a MIDIMAP document. Values are held to the field limits.
    bool loadFromXmlText (const juce::String& text);

    // The same for a document already read (a download, read off the message thread).
    bool loadFromDocument (const juce::XmlElement& document);

private:
    // One map entry. The row never changes after construction; the mapping is
    // the packed word described above.
    struct Entry
    {
        ParameterDefinition row;
        int parameterIndex = -1;
        ChoiceSteps choice; // the row's steps when it is a choice
        std::atomic<uint32_t> mapping { 0 };

        // Message thread: the mapping as the map file held it when this
        // instance last read or wrote it. A mapping that differs is one this
        // instance changed.
        uint32_t mappingInFile = 0;
    };

    // The map file as it is now: its document when it is a usable map, or
    // nothing. A damaged one is moved aside under the map's lock and
    // reported (inUse: what the instance goes on with), or left for the next
    // save when the lock was not had; one that cannot be opened or kept
    // aside is reported once and must stay.
    struct MapFileRead
    {
        std::unique_ptr<juce::XmlElement> document;
        bool mustStay = false;
        bool setAside = false;
        bool leftForNow = false;
    };

    MapFileRead readMapFile (const juce::File& file, const juce::String& inUse);

    // Writes the map: every entry this instance changed as it holds it, the
    // rest as the file holds it now. everyEntry writes all as held here.
    bool mergeIntoDefaultFile (bool everyEntry);
    // One try of it, under the file's lock; when it cannot be made, failure
    // says why, for the report.
    bool mergeUnderLock (const StoredFileLock& lock, const juce::File& file, bool everyEntry, juce::String& failure);

    // One packed mapping word per entry, in entry order.
    using MappingWords = std::array<uint32_t, numParameters>;

    MappingWords currentMappings() const noexcept;
    std::unique_ptr<juce::XmlElement> createMapDocument (const MappingWords& words) const;

    void markAllAsInFile();

    // The entry a PARAM element names, or -1 (another element, an unknown ID).
    int entryIndexOf (const juce::XmlElement& element) const noexcept;

    // The mapping a PARAM element holds, held to the field limits.
    static uint32_t mappingWordOf (const juce::XmlElement& element);

    void timerCallback() override;

    // Both threads: assigns without saving; true when an assignment was made.
    bool takeLearnedController (int entryIndex) noexcept;

    juce::AudioProcessorParameter* parameterAt (int parameterIndex) const noexcept;

    bool applyMapDocument (const juce::XmlElement* document);

    // At least one PARAM naming an entry of the map.
    bool holdsAMapping (const juce::XmlElement& document) const;

    std::array<Entry, numParameters> entries;
    int numEntries = 0;

    const juce::String settingsFolder;

    // Set when the map file could neither be read nor kept aside: it is the
    // user's, and nothing is saved over it until the next start.
    bool defaultFileMustStay = false;

    // Set when the map file was set aside (or empty): the map in use takes
    // its place at the next save, changes or not.
    bool defaultFileNeedsWriting = false;
    const juce::Array<juce::AudioProcessorParameter*> parameters;

    // Last controller received (packed controller and channel), for MIDI learn.
    // Written by the audio thread; read and cleared by either thread.
    std::atomic<uint32_t> learnBuffer;

    // Entry waiting for MIDI learn, -1 for none. Set by the message thread,
    // cleared by whichever thread ends the learn.
    std::atomic<int> learnTargetIndex { -1 };

    // Set by the audio thread when it completed a learn (with or without an
    // assignment); the message thread's timer, running while a learn is armed
    // or unfinished, clears it, saves the file after an assignment and sends
    // "CloseDialog".
    std::atomic<int> learnCompleted { 0 };

    static_assert (std::atomic<uint32_t>::is_always_lock_free, "the audio thread must not lock");
    static_assert (std::atomic<int>::is_always_lock_free, "the audio thread must not lock");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylMidiMapManager)
};
