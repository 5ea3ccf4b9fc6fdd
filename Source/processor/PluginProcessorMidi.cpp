// PluginProjectAudioProcessor: where incoming MIDI becomes organ playing.
// Everything here but handleMmcMessage runs on the audio thread and neither
// allocates, locks, waits nor posts a message.

#include "processor/PluginProcessor.h"

#include "parameters/ProgramXml.h"
#include "processor/midi/MidiBlockMerge.h"

#include <cstdio>
#include <cstring>

namespace
{
    constexpr std::uint8_t noteOffStatus = 0x80;
    constexpr std::uint8_t noteOnStatus = 0x90;
    constexpr std::uint8_t controllerStatus = 0xB0;
    constexpr std::uint8_t programChangeStatus = 0xC0;
    constexpr std::uint8_t channelPressureStatus = 0xD0;
    constexpr std::uint8_t systemStatus = 0xF0;

    constexpr int sustainController = 64;
    constexpr int allNotesOffController = 123;
    constexpr int switchThreshold = 63;        // values above it press a pedal or a pressure switch
    constexpr int midiActivityLit = 3;
    constexpr std::uint8_t echoVelocity = 127;
    constexpr int midiChannels = 16;

    // Notes 24..35 select drawbar presets 0..11 when DbPresetOctave is on.
    constexpr int firstPresetKey = 24;
    constexpr int lastPresetKey = 35;

    // MIDI Machine Control: F0 7F <device> 06 <command> ...
    constexpr int mmcMinimumBytes = 6;
    constexpr std::uint8_t mmcSubId = 0x06;
    constexpr std::uint8_t universalRealTime = 0x7F;
    constexpr std::uint8_t mmcStop = 0x01;
    constexpr std::uint8_t mmcPlay = 0x02;
    constexpr std::uint8_t mmcFastForward = 0x04;
    constexpr std::uint8_t mmcRewind = 0x05;

    // The sustain pedal's functions (global key SustainPedalFunction).
    enum SustainPedalFunction
    {
        pedalDoesNothing = 1,
        latchedSlowFast = 2,
        momentarySlowFast = 3,
        sustainUpper = 4,
        sustainLower = 5,
        sustainBoth = 6,
        latchedStopFast = 7,
        momentaryStopFast = 8
    };

    constexpr float rotarySlow = 0.0f;
    constexpr float rotaryStop = 0.5f;
    constexpr float rotaryFast = 1.0f;

    // Log lines formed on the audio thread: fixed records, no allocation.
    HostLogLine textLine (const char* text) noexcept
    {
        HostLogLine line;
        std::strncpy (line.text, text, HostLogLine::textCapacity - 1);
        return line;
    }

    HostLogLine textLineWithNumber (const char* prefix, int number, const char* suffix) noexcept
    {
        HostLogLine line;
        std::snprintf (line.text, HostLogLine::textCapacity, "%s%d%s", prefix, number, suffix);
        return line;
    }
}

//==============================================================================
void PluginProjectAudioProcessor::handleIncomingMidi (juce::MidiBuffer& midi) noexcept
{
    prepareIncomingMidi (midi);

    for (const auto event : midi)
        handleMidiEvent (event);
}

void PluginProjectAudioProcessor::playBlock (juce::MidiBuffer& midi, float* left, float* right, float* dryLeft, float* dryRight,
                                            int numSamples, HeldEngineSample& hold) noexcept
{
    prepareIncomingMidi (midi);

    // Each event acts at its own sample: the engine renders up to it first.
    // Events at one position follow each other with nothing rendered between.
    int rendered = 0;

    auto renderUpTo = [&] (int end)
    {
        if (end <= rendered)
            return;

        renderEngine (left + rendered, right + rendered,
                      dryLeft != nullptr ? dryLeft + rendered : nullptr,
                      dryRight != nullptr ? dryRight + rendered : nullptr,
                      end - rendered, hold);
        rendered = end;
    };

    for (const auto event : midi)
    {
        renderUpTo (juce::jlimit (0, numSamples, event.samplePosition));
        handleMidiEvent (event);
    }

    renderUpTo (numSamples);
}

void PluginProjectAudioProcessor::prepareIncomingMidi (juce::MidiBuffer& midi) noexcept
{
    // What the MIDI file player emitted during the previous block, taking the
    // road of live input from here on.
    if (! playerMidi.isEmpty())
    {
        // In one pass (the player's events all sit at the block's start, after
        // the others there), then copied back, so that each buffer keeps the
        // room reserved for it.
        MidiBlockMerge::merge (mergedMidi, midi, playerMidi);
        midi.data.clearQuick();
        midi.data.addArray (mergedMidi.data.getRawDataPointer(), mergedMidi.data.size());
        playerMidi.clear();
        playerMidiBytes = 0;
    }

    if (jsProcessor != nullptr && midiProcessorEnabled.load (std::memory_order_relaxed))
        jsProcessor->applyDirectives (midi);
}

void PluginProjectAudioProcessor::handleMidiEvent (const juce::MidiMessageMetadata& event) noexcept
{
    // Queued only while the monitor is shown.
    midiMonitor->addMessage (event);
    handleMidiEvent (event.data, event.numBytes);
}

void PluginProjectAudioProcessor::handleMidiEvent (const std::uint8_t* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes <= 0)
        return;

    const std::uint8_t status = data[0];

    if (status < systemStatus)
    {
        const int channel = (status & 0x0F) + 1;
        const std::uint8_t type = status & 0xF0;

        if ((type == noteOnStatus || type == noteOffStatus) && numBytes >= 3)
        {
            // The first matching manual wins when two share a channel.
            const int manual = channel == midiChannelUpper.load (std::memory_order_relaxed)   ? SoundEngine::upperManual
                             : channel == midiChannelLower.load (std::memory_order_relaxed)   ? SoundEngine::lowerManual
                             : channel == midiChannelPedal.load (std::memory_order_relaxed)   ? SoundEngine::pedalManual
                                                                                               : 0;
            if (manual != 0)
                handleNote (manual, channel, type == noteOnStatus && data[2] > 0, data[1], data[2]);
            return;
        }

        if (type == channelPressureStatus && numBytes >= 2)
        {
            if (useAftertouch.load (std::memory_order_relaxed))
                setParameterNotifying (rotarySwitchIndex, data[1] > switchThreshold ? rotaryFast : rotarySlow);
            return;
        }

        if (type == controllerStatus && numBytes >= 3)
        {
            const int controller = data[1];
            const int value = data[2];
            addToHostLog (HostLogLine::midiController (controller, value));

            // The map never sees the pedal.
            if (controller == sustainController)
            {
                handleSustainController (value);
                return;
            }

            if (controller == allNotesOffController && value == 0)
            {
                engine->allNotesOff();
                sendAllNotesOffToKeyboard();
                return;
            }

            if (receiveMidiCC.load (std::memory_order_relaxed))
                midiMapManager->handleIncomingController (juce::MidiMessage (data[0], data[1], data[2]));
            return;
        }

        if (type == programChangeStatus && numBytes >= 2)
        {
            if (channel == midiChannelUpper.load (std::memory_order_relaxed) && receiveMidiPC.load (std::memory_order_relaxed))
            {
                addToHostLog (HostLogLine::midiProgramChange (data[1]));
                selectProgramFromMidi (data[1]);
            }
            return;
        }

        return;
    }

    // The audio player's file and transport belong to the message thread.
    if (numBytes >= mmcMinimumBytes && data[0] == systemStatus && data[1] == universalRealTime && data[3] == mmcSubId
        && audioPlayerMmc.load (std::memory_order_relaxed))
        pendingMmcCommands.push (data[4]);
}

void PluginProjectAudioProcessor::handleNote (int manual, int channel, bool isNoteOn, int key, int velocity) noexcept
{
    const auto echoChannel = static_cast<std::uint8_t> (manual - 1);
    const auto echoKey = static_cast<std::uint8_t> (key & 0x7F);
    const bool echo = keyboardWindowOpen.load (std::memory_order_relaxed);

    if (isNoteOn)
    {
        // The engine routes split and transposition; the velocity plays no part.
        engine->noteOn (manual, key);

        if (dbPresetOctave.load (std::memory_order_relaxed) && key >= firstPresetKey && key <= lastPresetKey)
        {
            const int presetIndex = channel == midiChannelUpper.load (std::memory_order_relaxed)   ? upperPresetIndex
                                  : channel == midiChannelLower.load (std::memory_order_relaxed)   ? lowerPresetIndex
                                                                                                   : -1;
            if (presetIndex >= 0)
            {
                const auto& row = parameterDefinitions[presetIndex];
                const auto preset = static_cast<float> (key - firstPresetKey);
                setParameterNotifying (presetIndex, (preset - row.minValue) / (row.maxValue - row.minValue));
            }
        }

        if (manual == SoundEngine::upperManual)
            upperMidiActivity.store (midiActivityLit, std::memory_order_relaxed);
        else if (manual == SoundEngine::lowerManual)
            lowerMidiActivity.store (midiActivityLit, std::memory_order_relaxed);

        if (echo)
        {
            const std::uint8_t message[] { static_cast<std::uint8_t> (noteOnStatus | echoChannel), echoKey, echoVelocity };
            keyboardEchoMidi.add (message, 3, 0);
            chordDetector->heldNotes[echoKey] = true;
            chordDetector->detectChord();
        }
    }
    else
    {
        engine->noteOff (manual, key, velocity);

        if (echo)
        {
            const std::uint8_t message[] { static_cast<std::uint8_t> (noteOffStatus | echoChannel), echoKey, 0 };
            keyboardEchoMidi.add (message, 3, 0);
            chordDetector->heldNotes[echoKey] = false;
            chordDetector->detectChord();
        }
    }
}

void PluginProjectAudioProcessor::handleSustainController (int value) noexcept
{
    // A repeat of the pedal's state changes nothing.
    const bool pressed = value > switchThreshold;

    if (pressed != sustainPedalDown)
    {
        sustainPedalDown = pressed;
        handleSustainPedal (pressed);
    }
}

void PluginProjectAudioProcessor::followSustainPedalWhileBypassed (juce::MidiBuffer& midi) noexcept
{
    // As the handling would read the block: a script rule may make or move
    // the pedal.
    prepareIncomingMidi (midi);

    for (const auto event : midi)
        if (event.numBytes >= 3 && (event.data[0] & 0xF0) == controllerStatus && event.data[1] == sustainController)
            handleSustainController (event.data[2]);
}

void PluginProjectAudioProcessor::letGoOfTheSustainForBypass() noexcept
{
    if (! sustainPedalDown)
        return;

    // The sustain goes up with the keys, so that the keys played after the
    // bypass do not ring on. A pedal that sustains counts as let up: a host
    // may pass no MIDI while bypassed, and its release would never arrive. A
    // pedal that works the rotary's speed stays down and leaves the switch
    // where it is; it is followed through the bypass, so its release acts
    // when it comes, during the bypass or after it.
    engine->setSustain (SoundEngine::upperManual, false);
    engine->setSustain (SoundEngine::lowerManual, false);

    switch (sustainPedalFunction.load (std::memory_order_relaxed))
    {
        case latchedSlowFast:
        case momentarySlowFast:
        case latchedStopFast:
        case momentaryStopFast:
            break;

        default:
            sustainPedalDown = false;
            break;
    }
}

void PluginProjectAudioProcessor::handleSustainPedal (bool pressed) noexcept
{
    switch (sustainPedalFunction.load (std::memory_order_relaxed))
    {
        case latchedSlowFast:
            if (pressed)
            {
                rotaryToggleSlowFast = ! rotaryToggleSlowFast;
                setParameterNotifying (rotarySwitchIndex, rotaryToggleSlowFast ? rotaryFast : rotarySlow);
            }
            break;

        case momentarySlowFast:
            setParameterNotifying (rotarySwitchIndex, pressed ? rotaryFast : rotarySlow);
            break;

        case sustainUpper:
            engine->setSustain (SoundEngine::upperManual, pressed);
            break;

        case sustainLower:
            engine->setSustain (SoundEngine::lowerManual, pressed);
            break;

        case sustainBoth:
            engine->setSustain (SoundEngine::upperManual, pressed);
            engine->setSustain (SoundEngine::lowerManual, pressed);
            break;

        case latchedStopFast:
            if (pressed)
            {
                rotaryToggleStopFast = ! rotaryToggleStopFast;
                setParameterNotifying (rotarySwitchIndex, rotaryToggleStopFast ? rotaryFast : rotaryStop);
            }
            break;

        case momentaryStopFast:
            setParameterNotifying (rotarySwitchIndex, pressed ? rotaryFast : rotaryStop);
            break;

        case pedalDoesNothing:
        default:
            break;
    }
}

void PluginProjectAudioProcessor::setParameterNotifying (int parameterIndex, float normalisedValue) noexcept
{
    // The processor's own listener applies it to the engine; the host learns of it.
    ProgramXml::setAndNotify (*getParameters()[parameterIndex], normalisedValue);
}

void PluginProjectAudioProcessor::selectProgramFromMidi (int programNumber) noexcept
{
    // The bank is served from what its last load read, published for this
    // thread: no file is read and no lock taken, also while the message
    // thread is changing the bank.
    const auto selection = programBank->applyLoadedProgramForMidi (programNumber, [this] (int index)
    {
        addToHostLog (textLineWithNumber ("setCurrentProgram(", index, ")"));
    });

    if (selection.index < 0)
        return;

    if (selection.applied)
    {
        programChangedPending.store (true);

        if (sendCCSnapshot.load (std::memory_order_relaxed))
            sendControllerSnapshot();
    }
    else
    {
        addToHostLog (textLine ("setCurrentProgram() - IGNORED: called too soon after setStateInformation()"));
    }
}

void PluginProjectAudioProcessor::sendControllerSnapshot() noexcept
{
    const auto& parameters = getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        sendControllerForParameter (parameterDefinitions[i].parameterID, parameters[i]->getValue());
}

void PluginProjectAudioProcessor::sendControllerForParameter (const juce::String& parameterID, float normalisedValue) noexcept
{
    juce::MidiMessage controller;

    if (midiMapManager != nullptr && midiMapManager->createControllerForParameter (parameterID, normalisedValue, controller))
        midiOut.add (controller, 0);
}

void PluginProjectAudioProcessor::sendAllNotesOffToKeyboard() noexcept
{
    if (! keyboardWindowOpen.load (std::memory_order_relaxed))
        return;

    for (int channel = 0; channel < midiChannels; ++channel)
    {
        const std::uint8_t message[] { static_cast<std::uint8_t> (controllerStatus | channel), allNotesOffController, 0 };
        keyboardEchoMidi.add (message, 3, 0);
    }
}

//==============================================================================
void PluginProjectAudioProcessor::handleMmcMessage (const juce::MidiMessage& message)
{
    if (message.getRawDataSize() >= mmcMinimumBytes)
        handleMmcCommand (message.getRawData()[4]);
}

void PluginProjectAudioProcessor::handleMmcCommand (int command)
{
    switch (command)
    {
        case mmcPlay:
            if (audioPlayer->hasSong() && ! audioPlayer->isPlaying())
                audioPlayer->setTransport (TylJuceAudioPlayer::play);
            break;

        case mmcStop:
            // The position stays where it is.
            if (audioPlayer->hasSong() && audioPlayer->isPlaying())
                audioPlayer->setTransport (TylJuceAudioPlayer::pauseAtPosition);
            break;

        case mmcRewind:
            audioPlayer->previousSong();
            break;

        case mmcFastForward:
            audioPlayer->nextSong();
            break;

        default:
            break;
    }

    sendActionMessage (TylJuceAudioPlayer::updateMessage);
}
