/*
 * Keeps one MIDI controller mapping for each mappable parameter, packed into a single atomic
 * 32-bit word, so the audio thread can read and learn mappings while the message thread edits and
 * saves them. Incoming controllers go through handleIncomingController: each one fills the learn
 * buffer, completes a pending learn, or drives every entry mapped to it. A timer on the message
 * thread then saves a completed learn and asks listeners to close the dialog. The default map file
 * is read at construction and merged on each save under its StoredFileLock: mappingInFile records
 * what the file last held, so an entry unchanged here takes another instance's mapping from the
 * file. Exported and imported maps use the same XML document, and every field is clamped when
 * read.
 */
#include "parameters/TylMidiMapManager.h"

#include "engine/ChoiceValue.h"
#include "parameters/StoredFileLock.h"
#include "parameters/StoredFiles.h"

#include <cmath>
#include <cstdint>

namespace
{
    constexpr int firstChannelModeController = 120;

    // A learn completed on the audio thread waits for the message thread this long at most.
    constexpr int learnPollIntervalMs = 20;

    // Values of learnCompleted.
    constexpr int learnOpen = 0;
    // The audio thread sets one of these when a learn ends; the timer swaps the value back to
    // learnOpen, so each completion is acted on once.
    constexpr int learnEndedWithoutAssignment = 1;
    constexpr int learnEndedWithAssignment = 2;

    // Numbers in map files are read like the framework reads integer
    // attributes (leading blanks, an optional "-", then digits), but saturate
    // here instead of wrapping; everything this far out is clamped afterwards.
    constexpr juce::int64 integerSaturation = 1000000;

    // An entry's mapping before packing. Its defaults are no controller, channel 0 (which
    // handleIncomingController treats as any channel) and the full 0..127 range.
    struct Mapping
    {
        int controller = ParameterDefinition::noDefaultController;
        int channel = 0;
        int ccMin = 0;
        int ccMax = TylMidiMapManager::highestControllerValue;
        bool reversed = false;
        bool latched = false;
        bool locked = false;
    };

    // Takes a definition row's defaults, with defaultCC serving as the controller number.
    Mapping mappingOf (const ParameterDefinition& record) noexcept
    {
        return { record.defaultCC, record.channel, record.ccMin, record.ccMax,
                 record.reversed, record.latched, record.locked };
    }

    // pack relies on this clamping so that no field spills into its neighbour. A channel of 40,
    // for example, becomes highestChannel before it is shifted into bits 8-12.
    Mapping limited (Mapping mapping) noexcept
    {
        mapping.controller = juce::jlimit (TylMidiMapManager::lowestController, TylMidiMapManager::highestController, mapping.controller);
        mapping.channel = juce::jlimit (0, TylMidiMapManager::highestChannel, mapping.channel);
        mapping.ccMin = juce::jlimit (0, TylMidiMapManager::highestControllerValue, mapping.ccMin);
        mapping.ccMax = juce::jlimit (0, TylMidiMapManager::highestControllerValue, mapping.ccMax);
        return mapping;
    }

    // The word layout: controller + 1 (0..129) in bits 0-7, channel in 8-12,
    // ccMin in 13-19, ccMax in 20-26, then reversed, latched, locked.
    constexpr int channelShift = 8;
    constexpr int ccMinShift = 13;
    constexpr int ccMaxShift = 20;
    constexpr uint32_t controllerMask = 0xff;
    constexpr uint32_t channelMask = 0x1f;
    constexpr uint32_t valueMask = 0x7f;
    constexpr uint32_t reversedBit = 1u << 27;
    constexpr uint32_t latchedBit = 1u << 28;
    constexpr uint32_t lockedBit = 1u << 29;

    // Example: controller 7, channel 1, range 0..127 and no flags gives 8 | 1<<8 | 127<<20 =
    // 133169416.
    uint32_t pack (Mapping mapping) noexcept
    {
        mapping = limited (mapping);
        return static_cast<uint32_t> (mapping.controller + 1)
             | (static_cast<uint32_t> (mapping.channel) << channelShift)
             | (static_cast<uint32_t> (mapping.ccMin) << ccMinShift)
             | (static_cast<uint32_t> (mapping.ccMax) << ccMaxShift)
             | (mapping.reversed ? reversedBit : 0u)
             | (mapping.latched ? latchedBit : 0u)
             | (mapping.locked ? lockedBit : 0u);
    }

    // The masks bound every field, so no clamping is needed here. A zero controller field reads
    // back as -1.
    Mapping unpack (uint32_t word) noexcept
    {
        Mapping mapping;
        mapping.controller = static_cast<int> (word & controllerMask) - 1;
        mapping.channel = static_cast<int> ((word >> channelShift) & channelMask);
        mapping.ccMin = static_cast<int> ((word >> ccMinShift) & valueMask);
        mapping.ccMax = static_cast<int> ((word >> ccMaxShift) & valueMask);
        mapping.reversed = (word & reversedBit) != 0;
        mapping.latched = (word & latchedBit) != 0;
        mapping.locked = (word & lockedBit) != 0;
        return mapping;
    }

    // The learn buffer: controller + 1 (0 = nothing) and channel, same bit places.
    constexpr uint32_t emptyLearnBuffer = 0;

    // Only the controller and channel of the last learnable message are kept. A number outside
    // 0..127 is stored as noDefaultController, which takeLearnedController refuses along with
    // channel 0.
    uint32_t packLearned (int controller, int channel) noexcept
    {
        if (! juce::isPositiveAndNotGreaterThan (controller, TylMidiMapManager::highestControllerValue))
            controller = ParameterDefinition::noDefaultController;

        channel = juce::jlimit (0, TylMidiMapManager::highestChannel, channel);
        return static_cast<uint32_t> (controller + 1) | (static_cast<uint32_t> (channel) << channelShift);
    }

    // A controller value scaled from ccMin..ccMax to 0..127, before any
    // reversal. Every field is within 0..127, so none of this can overflow.
    int scaledFromRange (int value, const Mapping& mapping) noexcept
    {
        // top is at least ccMin + 1, so the divisor is never zero, even for an empty or inverted
        // range. Example: with ccMin 20, ccMax 100 and value 60, the result is 40 * 127 / 80 = 63.
        // A value of 10 gives a negative result, which is clamped to 0.
        const int top = std::max (mapping.ccMin + 1, mapping.ccMax);
        const int scaled = ((value - mapping.ccMin) * TylMidiMapManager::highestControllerValue) / (top - mapping.ccMin);
        return juce::jlimit (0, TylMidiMapManager::highestControllerValue, scaled);
    }

    float normalisedFromScaled (int scaled) noexcept
    {
        return (float) scaled / (float) TylMidiMapManager::highestControllerValue;
    }

    // The controller value nearest `start` that this map reads back as the
    // choice's step, or `start` when no value does (a range too narrow for
    // the steps).
    int controllerValueForStep (int step, ChoiceSteps steps, const Mapping& mapping, int start) noexcept
    {
        // Applies the incoming path (scale, normalise, choiceStep) to a candidate value, without
        // reversal.
        const auto readsBackAs = [&] (int value)
        { return choiceStep (normalisedFromScaled (scaledFromRange (value, mapping)), steps); };

        // Searches outward from start, so the nearest value wins; at equal distance the value
        // above is tried first.
        for (int distance = 0; distance <= TylMidiMapManager::highestControllerValue; ++distance)
            for (const int value : { start + distance, start - distance })
                if (juce::isPositiveAndNotGreaterThan (value, TylMidiMapManager::highestControllerValue) && readsBackAs (value) == step)
                    return value;

        return start;
    }

    // These read the learn buffer with the same bit places and masks that unpack uses.
    int learnedController (uint32_t word) noexcept { return static_cast<int> (word & controllerMask) - 1; }
    int learnedChannel (uint32_t word) noexcept { return static_cast<int> ((word >> channelShift) & channelMask); }

    // Examples: " -42x" reads as -42, "99999999" as 1000000, and a missing attribute or text
    // without leading digits as 0.
    int readIntegerAttribute (const juce::XmlElement& element, const char* attributeName)
    {
        const auto text = element.getStringAttribute (attributeName);
        auto character = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *character == '-';

        if (negative)
            ++character;

        juce::int64 magnitude = 0;

        for (;;)
        {
            const auto c = character.getAndAdvance();

            if (c < '0' || c > '9')
                break;

            // Saturating at each digit keeps magnitude * 10 well inside int64, and the final value
            // inside int.
            magnitude = std::min (magnitude * 10 + (c - '0'), integerSaturation);
        }

        return static_cast<int> (negative ? -magnitude : magnitude);
    }
}

// Entries hold the mappable rows in definition order. Each one keeps its row number as
// parameterIndex, which is also its index into the processor's parameter list.
TylMidiMapManager::TylMidiMapManager (const juce::String& settingsFolderPath,
                                      const juce::Array<juce::AudioProcessorParameter*>& processorParameters)
    : settingsFolder (settingsFolderPath),
      parameters (processorParameters),
      learnBuffer (emptyLearnBuffer)
{
    // The entries are fixed here, once: the never-mappable rows stay out.
    for (int row = 0; row < numParameters; ++row)
    {
        if (parameterDefinitions[row].defaultCC >= ParameterDefinition::neverMappable)
            continue;

        auto& entry = entries[(size_t) numEntries++];
        entry.row = parameterDefinitions[row];
        entry.parameterIndex = row;
        // A choice count above zero marks the parameter as a choice. createControllerForParameter
        // then snaps outgoing values to its steps.
        entry.choice = choiceStepsOf (entry.row.parameterID.toRawUTF8(), entry.row.minValue, entry.row.maxValue);
    }

    // Defaults come first, so an entry missing from the file keeps its definition's mapping;
    // loadDefaultFile then marks the result as what the file holds.
    resetToDefaults();
    loadDefaultFile();
}

// The timer is stopped first so that no callback saves during destruction. A save is made only
// when a word differs from mappingInFile or the file was set aside or left for later.
TylMidiMapManager::~TylMidiMapManager()
{
    stopTimer();

    bool changed = defaultFileNeedsWriting;

    for (int i = 0; i < numEntries && ! changed; ++i)
        changed = entries[(size_t) i].mapping.load() != entries[(size_t) i].mappingInFile;

    if (changed)
        saveDefaultFile();
}

// mappingInFile is left alone here, so a later save sees every reset entry as changed.
void TylMidiMapManager::resetToDefaults()
{
    for (int i = 0; i < numEntries; ++i)
        entries[(size_t) i].mapping.store (pack (mappingOf (entries[(size_t) i].row)));
}

// everyEntry true writes every entry as held here, instead of taking another instance's mapping
// for entries unchanged here. The refresh is sent even when nothing could be saved.
bool TylMidiMapManager::resetAll()
{
    resetToDefaults();
    const bool saved = ! defaultFileMustStay && mergeIntoDefaultFile (true);
    sendActionMessage ("RefreshMidiMap");
    return saved;
}

// Looks the definition up again by parameter ID; when no row is found, the mapping is left as it
// is.
bool TylMidiMapManager::resetEntry (int entryIndex)
{
    if (! juce::isPositiveAndBelow (entryIndex, numEntries))
        return false;

    auto& entry = entries[(size_t) entryIndex];
    const auto rowIndex = findParameterIndex (entry.row.parameterID);

    if (rowIndex >= 0)
        entry.mapping.store (pack (mappingOf (parameterDefinitions[rowIndex])));

    const bool saved = saveDefaultFile();
    sendActionMessage ("RefreshMidiMap");
    return saved;
}

// Returns the definition row with its mapping fields replaced by the current word. An index out of
// range gives a default-constructed record.
ParameterDefinition TylMidiMapManager::getEntry (int entryIndex) const
{
    if (! juce::isPositiveAndBelow (entryIndex, numEntries))
        return {};

    const auto& entry = entries[(size_t) entryIndex];
    const auto mapping = unpack (entry.mapping.load());

    auto record = entry.row;
    record.defaultCC = mapping.controller;
    record.channel = mapping.channel;
    record.ccMin = mapping.ccMin;
    record.ccMax = mapping.ccMax;
    record.reversed = mapping.reversed;
    record.latched = mapping.latched;
    record.locked = mapping.locked;
    return record;
}

// Only stores the word. The change reaches the file with the next saveDefaultFile or with the
// destructor's save, which both compare the word against mappingInFile.
void TylMidiMapManager::setEntryMapping (int entryIndex, const ParameterDefinition& mapping) noexcept
{
    if (juce::isPositiveAndBelow (entryIndex, numEntries))
        entries[(size_t) entryIndex].mapping.store (pack (mappingOf (mapping)));
}

// A linear search; -1 for an unknown or never-mappable ID.
int TylMidiMapManager::indexOfEntry (const juce::String& parameterID) const noexcept
{
    for (int i = 0; i < numEntries; ++i)
        if (entries[(size_t) i].row.parameterID == parameterID)
            return i;

    return -1;
}

bool TylMidiMapManager::isParameterLocked (const juce::String& parameterID) const noexcept
{
    const auto index = indexOfEntry (parameterID);
    return index >= 0 && unpack (entries[(size_t) index].mapping.load()).locked;
}

// Gives null for a row with no matching processor parameter, and the caller skips that entry.
juce::AudioProcessorParameter* TylMidiMapManager::parameterAt (int parameterIndex) const noexcept
{
    return juce::isPositiveAndBelow (parameterIndex, parameters.size()) ? parameters.getUnchecked (parameterIndex)
                                                                       : nullptr;
}

// Touches only atomics and parameters, with no locks or allocation, as it runs on the audio
// thread.
void TylMidiMapManager::handleIncomingController (const juce::MidiMessage& message) noexcept
{
    if (! message.isController())
        return;

    const int controller = message.getControllerNumber();
    const int value = message.getControllerValue();
    const int channel = message.getChannel();

    // Channel-mode messages (120..127: sound off, reset all controllers, all
    // notes off, ...) are sent by devices and senders on their own, on
    // connecting or leaving; nobody moved a control, so learn passes them by.
    const bool learnable = controller < firstChannelModeController;

    if (learnable)
        learnBuffer.store (packLearned (controller, channel));

    if (int target = learnTargetIndex.load(); learnable && target >= 0)
    {
        const bool assigned = takeLearnedController (target);

        // Raised before the target is cleared, so the timer cannot see the
        // learn as over and stop before it has picked the completion up.
        learnCompleted.store (assigned ? learnEndedWithAssignment : learnEndedWithoutAssignment);
        // The target is cleared only if it is still the one this learn used, so a new target set
        // meanwhile stays open.
        learnTargetIndex.compare_exchange_strong (target, -1);
        return;
    }

    // Every entry on this controller whose channel matches (0 matches any channel) is driven, so
    // one control can move several parameters.
    for (int i = 0; i < numEntries; ++i)
    {
        const auto& entry = entries[(size_t) i];
        const auto mapping = unpack (entry.mapping.load());

        if (mapping.controller != controller)
            continue;

        if (mapping.channel != 0 && mapping.channel != channel)
            continue;

        auto* parameter = parameterAt (entry.parameterIndex);

        if (parameter == nullptr)
            continue;

        // Example: with range 0..127, value 64 scales to 64; reversed, it becomes 63, which
        // normalises to about 0.496.
        int scaled = scaledFromRange (value, mapping);

        if (mapping.reversed)
            scaled = highestControllerValue - scaled;

        auto newValue = normalisedFromScaled (scaled);

        // The pickup window of 0.1 is about 13 controller steps. A NaN current value also counts
        // as far, because the test is written as a negated "within".
        if (mapping.latched)
        {
            const auto current = parameter->getValue();

            if (parameter->isBoolean() || parameter->isDiscrete())
            {
                // A switch toggles when the controller reaches ccMax, and is
                // otherwise set to its own value.
                if (scaled < mapping.ccMax)
                    newValue = current;
                else
                    newValue = current > 0.0f ? 0.0f : 1.0f;
            }
            else if (! (std::abs (newValue - current) <= 0.1f))
            {
                // Pickup: far from the parameter's position this controller
                // moves nothing, here or in any later entry.
                break;
            }
        }

        parameter->setValueNotifyingHost (newValue);
    }
}

// Disabling only clears the target. The timer keeps running until it finds no learn open and no
// completion pending, and then stops itself.
void TylMidiMapManager::setLearnTarget (bool enabled, int entryIndex)
{
    const bool valid = enabled && juce::isPositiveAndBelow (entryIndex, numEntries);
    learnTargetIndex.store (valid ? entryIndex : -1);

    if (valid)
        startTimer (learnPollIntervalMs);
}

// Called on the audio thread by handleIncomingController and on the message thread by
// assignLearnedController. It returns false when the buffer holds nothing usable.
bool TylMidiMapManager::takeLearnedController (int entryIndex) noexcept
{
    if (! juce::isPositiveAndBelow (entryIndex, numEntries))
        return false;

    auto learned = learnBuffer.load();

    // Take the buffer only as it was read: a newer controller arriving
    // meanwhile is taken instead.
    for (;;)
    {
        // An empty buffer has controller -1 and channel 0, so it is refused here and nothing is
        // assigned.
        if (learnedController (learned) < 0 || learnedChannel (learned) <= 0)
            return false;

        if (learnBuffer.compare_exchange_weak (learned, emptyLearnBuffer))
            break;
    }

    auto& word = entries[(size_t) entryIndex].mapping;
    auto current = word.load();

    // Only controller and channel are replaced, and the compare-exchange retries, so a concurrent
    // change to the range or flags is kept.
    for (;;)
    {
        auto mapping = unpack (current);
        mapping.controller = learnedController (learned);
        mapping.channel = learnedChannel (learned);

        if (word.compare_exchange_weak (current, pack (mapping)))
            return true;
    }
}

// Saves only when a controller was taken.
bool TylMidiMapManager::assignLearnedController (int entryIndex)
{
    return takeLearnedController (entryIndex) && saveDefaultFile();
}

void TylMidiMapManager::timerCallback()
{
    // exchange hands each completion to exactly one callback.
    const auto completion = learnCompleted.exchange (learnOpen);

    if (completion == learnEndedWithAssignment)
        saveDefaultFile();

    if (completion != learnOpen)
        sendActionMessage ("CloseDialog");

    // Re-reading learnCompleted keeps the timer running when a completion arrived after the
    // exchange above.
    if (learnTargetIndex.load() < 0 && learnCompleted.load() == learnOpen)
        stopTimer();
}

// Builds the controller message that would set the parameter to normalisedValue, for sending out.
bool TylMidiMapManager::createControllerForParameter (const juce::String& parameterID, float normalisedValue,
                                                      juce::MidiMessage& controllerOut) const noexcept
{
    const auto index = indexOfEntry (parameterID);

    if (index < 0)
        return false;

    const auto& entry = entries[(size_t) index];
    const auto mapping = unpack (entry.mapping.load());

    // Controller 0 (bank select) and unassigned entries are never sent.
    if (mapping.controller < 1 || mapping.controller > highestControllerValue)
        return false;

    const int channel = juce::jlimit (1, highestChannel, mapping.channel);

    // A NaN fails this comparison and goes out as 0.
    if (! (normalisedValue >= 0.0f))
        normalisedValue = 0.0f;

    normalisedValue = std::min (normalisedValue, 1.0f);

    if (entry.choice.count > 0.0f)
        normalisedValue = choiceValue (normalisedValue, entry.choice);

    // Example: range 0..127 and value 0.5 gives 63.5, which truncates to 63. The mask keeps the
    // result within 7 bits.
    const auto scaled = ((float) mapping.ccMax - (float) mapping.ccMin) * normalisedValue + (float) mapping.ccMin;
    auto value = static_cast<int> (scaled) & 0x7f;

    // A choice goes out as a value that comes back as the step it plays: its
    // step's value, truncated, can come back as the step below (vibrato 1 of
    // six goes out as 25, which comes back as 25 / 127 x 5 = 0.98 steps).
    if (entry.choice.count > 0.0f)
        value = controllerValueForStep (choiceStep (normalisedValue, entry.choice), entry.choice, mapping, value);

    controllerOut = juce::MidiMessage::controllerEvent (channel, mapping.controller, value);
    return true;
}

// An empty File when the settings folder path is not absolute. mergeIntoDefaultFile refuses to
// save in that case.
juce::File TylMidiMapManager::getDefaultFile() const
{
    if (! juce::File::isAbsolutePath (settingsFolder))
        return {};

    return juce::File (settingsFolder).getChildFile (defaultFileName);
}

// isMap keeps the parsed document in result, so the caller does not have to parse the bytes a
// second time.
TylMidiMapManager::MapFileRead TylMidiMapManager::readMapFile (const juce::File& file, const juce::String& inUse)
{
    MapFileRead result;

    // The file we write holds every entry: one without a single mapping of
    // ours is not what we wrote.
    const auto isMap = [this, &result] (const juce::MemoryBlock& bytes, juce::String& problem)
    {
        auto document = StoredFiles::parseXmlData (bytes.getData(), bytes.getSize(), &problem);

        if (document == nullptr)
            return false;

        if (! document->getTagName().equalsIgnoreCase (rootTag))
        {
            problem = "not a MIDI map (its document is <" + document->getTagName() + ">)";
            return false;
        }

        if (! holdsAMapping (*document))
        {
            problem = "holds no mapping";
            return false;
        }

        result.document = std::move (document);
        return true;
    };

    const auto read = StoredFiles::readOrSetAside (file, maximumMapFileBytes, isMap);

    // Each status sets at most one flag: setAside (a fresh file should follow), mustStay (never
    // written) or leftForNow (looked at again under the lock at the next save).
    switch (read.status)
    {
        case StoredFiles::CheckedRead::missing:
        case StoredFiles::CheckedRead::usable:
            break;

        case StoredFiles::CheckedRead::empty:
            // Nothing to keep or to take (reported once: a save finds it
            // as the load did).
            fileReports.addOnce (file, read.problem, "the default map is in use");
            result.setAside = true;
            break;

        case StoredFiles::CheckedRead::setAside:
            fileReports.add (file, read.problem, StoredFileReports::keptAs (read.aside) + "; " + inUse);
            result.setAside = true;
            break;

        case StoredFiles::CheckedRead::cannotOpen:
            // The user's mappings may well be in it: never written over.
            fileReports.addOnce (file, read.problem, "left as it is and not written over; " + inUse);
            result.mustStay = true;
            break;

        case StoredFiles::CheckedRead::notKeptAside:
            fileReports.addOnce (file, read.problem, StoredFileReports::leftInPlace (read.whyLeft) + "; " + inUse);
            result.mustStay = true;
            break;

        case StoredFiles::CheckedRead::lockNotHad:
            // Another instance may be writing a fresh map there now: looked
            // at again at the next save, under the lock.
            fileReports.addOnce (file, read.problem, "left as it is for now, as " + read.whyLeft + "; " + inUse);
            result.leftForNow = true;
            break;
    }

    return result;
}

// Returns false when there is no file or it could not be used. A set-aside or left file marks the
// map as needing a write, so the destructor writes a fresh one even if nothing changed.
bool TylMidiMapManager::loadDefaultFile()
{
    const auto file = getDefaultFile();

    // Writes of the map that a kill cut off, in any instance.
    StoredFiles::removeStaleTemporaryFilesUnderLock (file);

    const auto read = readMapFile (file, "the default map is in use");
    defaultFileMustStay = read.mustStay;
    defaultFileNeedsWriting = read.setAside || read.leftForNow;

    const bool loaded = read.document != nullptr && applyMapDocument (read.document.get());
    // This runs even when nothing was loaded, so the words held now count as the file's and only
    // later changes are saved.
    markAllAsInFile();
    return loaded;
}

void TylMidiMapManager::markAllAsInFile()
{
    for (int i = 0; i < numEntries; ++i)
        entries[(size_t) i].mappingInFile = entries[(size_t) i].mapping.load();
}

bool TylMidiMapManager::saveDefaultFile()
{
    return ! defaultFileMustStay && mergeIntoDefaultFile (false);
}

// Refuses an empty path, a directory in the file's place, or a folder that cannot be created.
// Otherwise the merge runs under the file's lock, and a failure is reported once.
bool TylMidiMapManager::mergeIntoDefaultFile (bool everyEntry)
{
    const auto file = getDefaultFile();

    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    // Again when the lock file was removed meanwhile: another instance may
    // then have written.
    juce::String failure;
    const bool saved = StoredFileLock::runUnderLock (file, StoredFiles::smallFileLockMilliseconds,
                                                     [&] (const StoredFileLock& lock)
                                                     {
                                                         // Cleared on each try, so the report describes the
                                                         // last try only.
                                                         failure.clear();
                                                         return mergeUnderLock (lock, file, everyEntry, failure);
                                                     });

    // What kept the last try from saving.
    if (! saved && failure.isNotEmpty())
        fileReports.addOnce (file, failure, "left as it is; this instance's changes go with its next save");

    return saved;
}

// Steps: read the file under the lock, take the mappings other instances changed, write every
// entry, keep entries this code does not know, then record what was written.
bool TylMidiMapManager::mergeUnderLock (const StoredFileLock& lock, const juce::File& file, bool everyEntry, juce::String& failure)
{
    if (! lock.isLocked())
    {
        failure = "not saved, as " + lock.describeFailure();
        return false;
    }

    const auto read = readMapFile (file, "this instance's map takes its place");

    if (read.mustStay)
    {
        // From here on, no save tries this file again.
        defaultFileMustStay = true;
        return false;
    }

    // Another instance's mapping of an entry this one has not changed.
    bool tookOthersMappings = false;

    if (read.document != nullptr && ! everyEntry)
    {
        for (const auto* element : read.document->getChildIterator())
        {
            const auto index = entryIndexOf (*element);

            if (index < 0)
                continue;

            auto& entry = entries[(size_t) index];
            // The file's word is taken only when the held word still equals the one last read or
            // written here, that is, when the entry is unchanged here. Example: the file now holds
            // CC 12 and this instance left the CC 7 it last wrote, so CC 12 is taken.
            auto unchanged = entry.mappingInFile;

            // A learn completing on the audio thread meanwhile wins.
            const auto inFile = mappingWordOf (*element);

            if (inFile != unchanged && entry.mapping.compare_exchange_strong (unchanged, inFile))
            {
                entry.mappingInFile = inFile;
                tookOthersMappings = true;
            }
        }
    }

    // The map page shows what is in use now.
    if (tookOthersMappings)
        sendActionMessage ("RefreshMidiMap");

    // What is written is what the file then holds.
    const auto written = currentMappings();
    auto document = createMapDocument (written);

    // Entries this version does not know (a newer one wrote them) stay.
    if (read.document != nullptr)
        for (const auto* element : read.document->getChildIterator())
            if (element->getTagName().equalsIgnoreCase (entryTag) && entryIndexOf (*element) < 0)
                document->addChildElement (new juce::XmlElement (*element));

    if (! StoredFiles::replaceWithText (file, document->toString()))
    {
        failure = lock.wasLost() ? "not saved, as " + lock.describeFailure() : juce::String ("could not be written");
        return false;
    }

    for (int i = 0; i < numEntries; ++i)
        entries[(size_t) i].mappingInFile = written[(size_t) i];

    defaultFileNeedsWriting = false;
    return true;
}

// Writes the current mappings with no lock and no merge, for a file of the user's choosing.
bool TylMidiMapManager::saveToFile (const juce::File& file) const
{
    if (file == juce::File() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    return StoredFiles::replaceWithText (file, createXmlText());
}

bool TylMidiMapManager::exportToFile (const juce::URL& localFile) const
{
    if (! localFile.isLocalFile())
        return false;

    // The exchange form is the text as written by a string-writing stream:
    // UTF-8 bytes and a terminating zero byte, no line-end conversion.
    juce::MemoryOutputStream bytes;

    if (! bytes.writeString (createXmlText()))
        return false;

    return StoredFiles::replaceWithData (localFile.getLocalFile(), bytes.getData(), bytes.getDataSize());
}

// Reads with the same size limit as the default map, but sets nothing aside and saves nothing.
// Entries the file omits keep their current mapping.
bool TylMidiMapManager::loadFromFile (const juce::File& file)
{
    const auto content = StoredFiles::readFile (file, maximumMapFileBytes);

    if (content.status != StoredFiles::FileContent::read)
        return false;

    // Decodes the bytes as text; juce::String::createStringFromData also recognises
    // byte-order-marked UTF-16.
    return loadFromXmlText (juce::String::createStringFromData (content.bytes.getData(), (int) content.bytes.getSize()));
}

juce::String TylMidiMapManager::createXmlText() const
{
    return createMapDocument (currentMappings())->toString();
}

// Each word is loaded atomically, though not all of them at the same instant.
TylMidiMapManager::MappingWords TylMidiMapManager::currentMappings() const noexcept
{
    MappingWords words {};

    for (int i = 0; i < numEntries; ++i)
        words[(size_t) i] = entries[(size_t) i].mapping.load();

    return words;
}

// One element per entry, in entry order. The parameter name is written as text, and reading
// ignores it.
std::unique_ptr<juce::XmlElement> TylMidiMapManager::createMapDocument (const MappingWords& words) const
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);

    for (int i = 0; i < numEntries; ++i)
    {
        const auto& entry = entries[(size_t) i];
        const auto mapping = unpack (words[(size_t) i]);
        auto* element = root->createNewChildElement (entryTag);

        element->setAttribute ("ID", entry.row.parameterID);
        element->setAttribute ("CC", mapping.controller);
        element->setAttribute ("Channel", mapping.channel);
        element->setAttribute ("Min", mapping.ccMin);
        element->setAttribute ("Max", mapping.ccMax);
        element->setAttribute ("Reversed", juce::String (mapping.reversed ? "1" : "0"));
        element->setAttribute ("Latched", juce::String (mapping.latched ? "1" : "0"));
        element->setAttribute ("Locked", juce::String (mapping.locked ? "1" : "0"));
        element->addTextElement (entry.row.name);
    }

    return root;
}

// Text that does not parse gives null, and so false.
bool TylMidiMapManager::loadFromXmlText (const juce::String& text)
{
    return applyMapDocument (StoredFiles::parseXml (text).get());
}

bool TylMidiMapManager::loadFromDocument (const juce::XmlElement& document)
{
    return applyMapDocument (&document);
}

// -1 for other tags, a missing ID, or an ID with no entry.
int TylMidiMapManager::entryIndexOf (const juce::XmlElement& element) const noexcept
{
    if (! element.getTagName().equalsIgnoreCase (entryTag) || ! element.hasAttribute ("ID"))
        return -1;

    return indexOfEntry (element.getStringAttribute ("ID"));
}

// Used by readMapFile to tell a map of this program from any other document with the same root
// tag.
bool TylMidiMapManager::holdsAMapping (const juce::XmlElement& document) const
{
    for (const auto* element : document.getChildIterator())
        if (entryIndexOf (*element) >= 0)
            return true;

    return false;
}

// Missing attributes read as 0 or false, so an element without CC maps controller 0.
uint32_t TylMidiMapManager::mappingWordOf (const juce::XmlElement& element)
{
    Mapping mapping;
    mapping.controller = readIntegerAttribute (element, "CC");
    mapping.channel = readIntegerAttribute (element, "Channel");
    mapping.ccMin = readIntegerAttribute (element, "Min");
    mapping.ccMax = readIntegerAttribute (element, "Max");
    mapping.reversed = element.getBoolAttribute ("Reversed");
    mapping.latched = element.getBoolAttribute ("Latched");
    mapping.locked = element.getBoolAttribute ("Locked");

    // pack holds every field to its limits: a file is outside input.
    return pack (mapping);
}

// True for any document with the right root tag, even one that matches no entry. Unknown IDs are
// skipped, and mappingInFile is not updated, so applied mappings count as changes to save.
bool TylMidiMapManager::applyMapDocument (const juce::XmlElement* document)
{
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase (rootTag))
        return false;

    for (const auto* element : document->getChildIterator())
        if (const auto index = entryIndexOf (*element); index >= 0)
            entries[(size_t) index].mapping.store (mappingWordOf (*element));

    return true;
}
