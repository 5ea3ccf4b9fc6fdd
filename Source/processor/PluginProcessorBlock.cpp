// PluginProjectAudioProcessor: preparing for a host rate, rendering blocks,
// and how parameter changes reach the engine and the editor.

#include "processor/PluginProcessor.h"

#include "engine/ChoiceValue.h"
#include "engine/RotarySwitchValue.h"
#include "parameters/ProgramXml.h"
#include "processor/midi/MidiBlockMerge.h"

#include <algorithm>

namespace
{
    constexpr float fastEngineRate = 48000.0f;
    constexpr float standardEngineRate = 44100.0f;
    constexpr float meterFallMs = 1000.0f;

    // Far above any real host rate (384 kHz repeats 8 times).
    constexpr float maximumRepeats = 1024.0f;
}

//==============================================================================
float PluginProjectAudioProcessor::engineRateFor (double hostSampleRate) noexcept
{
    for (const double rate : { 48000.0, 96000.0, 192000.0, 384000.0 })
        if (hostSampleRate == rate)
            return fastEngineRate;

    return standardEngineRate;
}

int PluginProjectAudioProcessor::holdLengthFor (double hostSampleRate) noexcept
{
    // In single precision, truncated towards zero (so -1 below the engine rate).
    const float repeats = static_cast<float> (hostSampleRate) / engineRateFor (hostSampleRate);

    // A rate that is negative or not a number gets a new engine sample for
    // every host sample, as any rate below the engine's does.
    if (! (repeats >= 0.0f))
        return -1;

    return static_cast<int> (std::min (repeats, maximumRepeats)) - 1;
}

bool PluginProjectAudioProcessor::needsResamplingFor (double hostSampleRate) noexcept
{
    if (! (hostSampleRate > 0.0))
        return false;

    const double repeats = (double) juce::jmax (1, holdLengthFor (hostSampleRate) + 1);
    return hostSampleRate != repeats * (double) engineRateFor (hostSampleRate);
}

void PluginProjectAudioProcessor::reserveBlockStorage (int maximumBlockSize)
{
    // At resampled rates one host block may need more engine samples than it has.
    const auto samples = static_cast<size_t> (juce::jmax (maximumBlockSize, resampling ? resampler.getMaximumInputBlock() : 1, 1));

    if (engineLeft.size() < samples)
    {
        engineLeft.resize (samples);
        engineRight.resize (samples);
        engineDry.resize (samples);
    }

    blockMidi.ensureSize (static_cast<size_t> (blockMidiReserveBytes));
    mergedMidi.ensureSize (static_cast<size_t> (blockMidiReserveBytes));
    joiningMidi.ensureSize (static_cast<size_t> (joiningMidiReserveBytes));
    playerMidi.ensureSize (static_cast<size_t> (playerMidiReserveBytes));
}

void PluginProjectAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    addToHostLog ("prepareToPlay(" + HostLogLine::formatNumber (sampleRate) + ", " + juce::String (samplesPerBlock) + ")");
    addToHostLog (juce::String ("Processing is ") + (isNonRealtime() ? "NonRealTime" : "RealTime"));

    const float engineRate = engineRateFor (sampleRate);
    holdLength = holdLengthFor (sampleRate);
    preparedBlockSize = samplesPerBlock;

    resampling = needsResamplingFor (sampleRate);
    if (resampling)
        resampler.prepare (engineRate, sampleRate, juce::jmax (1, samplesPerBlock));
    setLatencySamples (resampling ? resampler.getLatencyOutputSamples() : 0);

    reserveBlockStorage (samplesPerBlock);

    // An engine built on demand before, at this rate, stays.
    if (engineSampleRate.exchange (engineRate) != engineRate || engine == nullptr)
    {
        engine.replace (engine.build()); // at engineRate, by the factory on-demand builds use
        liveHold.holdCounter = 0;
    }

    for (auto* parameter : getParameters())
        applyParameterToEngine (parameter->getParameterIndex(), parameter->getValue());

    // Processing is stopped here, so this thread stands in for the audio
    // thread: the values posted above take effect now, and switches that
    // changed (a new engine, a program chosen before the first block) act at
    // once, not in a fade over the first notes.
    engine->applyWaitingSwitchesNow();

    if (sendCCSnapshot.load())
        sendControllerSnapshot();

    sessionRecorder->prepare (sampleRate, samplesPerBlock);
    midiFilePlayer->prepare (sampleRate);

    if (sessionRecorderEnabled.load())
    {
        sessionRecorder->reset();
        sessionRecorder->setRecording (true);
    }

    audioPlayer->prepare (sampleRate, samplesPerBlock);

    outputMeterLeft.prepare (static_cast<float> (sampleRate), meterFallMs);
    outputMeterRight.prepare (static_cast<float> (sampleRate), meterFallMs);
    outputLevelLeft = 0.0f;
    outputLevelRight = 0.0f;

    setRemoteInputEnabled (getGlobalSetting ("RemoteInput", "0") == "1");
}

void PluginProjectAudioProcessor::releaseResources()
{
    addToHostLog ("releaseResources()");

    // Before the next block, whichever thread renders it.
    if (auto* built = engine.get())
        built->postAllNotesOff();

    sendAllNotesOffToKeyboard();
}

//==============================================================================
void PluginProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    threadRoles.markAudioThread();
    buffer.clear();
    bypassedLastBlock = false;

    // Hosts prepare before they process; one that does not hears nothing.
    if (engine == nullptr)
        return;

    // While the offline render owns the engine the host gets silence, and
    // its MIDI goes back as it came.
    OfflineRenderGate::ScopedBlock block (renderingOffline);

    if (! block.entered())
        return;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // No layout the processor accepts gives fewer; nothing is played then.
    if (numChannels < 2)
    {
        midi.clear();
        return;
    }

    takeJoiningInput (buffer);

    // The block's MIDI in storage of our own (the host's buffer may have no
    // room for what joins it and for the script rules' rebuilding), merged in
    // one pass: at one position the host's events come first.
    MidiBlockMerge::merge (blockMidi, midi, joiningMidi);

    if (sessionRecorderEnabled.load (std::memory_order_relaxed))
        sessionRecorder->recordBlock (blockMidi, numSamples);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const bool carriesDryOrgan = numChannels == 4;

    playBlock (blockMidi, left, right,
               carriesDryOrgan ? buffer.getWritePointer (2) : nullptr,
               carriesDryOrgan ? buffer.getWritePointer (3) : nullptr,
               numSamples, liveHold);

    // The host's MIDI output carries only the processor's own controllers.
    midi.clear();
    midiOut.drainInto (midi);

    // Its events land in playerMidi and play in the next block, exactly as
    // when it is advanced one sample at a time inside the loop above.
    midiFilePlayer->advance (numSamples);

    // After the organ and outside the dry output.
    audioPlayer->mixInto (buffer);

    for (int i = 0; i < numSamples; ++i)
    {
        outputMeterLeft.process (left[i]);
        outputMeterRight.process (right[i]);
    }

    outputLevelLeft.store (outputMeterLeft.value, std::memory_order_relaxed);
    outputLevelRight.store (outputMeterRight.value, std::memory_order_relaxed);
}

void PluginProjectAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    threadRoles.markAudioThread();
    buffer.clear();

    if (engine == nullptr)
        return;

    // As in processBlock: while the offline render owns the engine, the
    // players and the MIDI scratch, the block stays out of them (the switch
    // into the bypass is made by the first block after the render).
    OfflineRenderGate::ScopedBlock block (renderingOffline);

    if (! block.entered())
        return;

    if (! bypassedLastBlock)
        letGoOfEverythingForBypass();

    bypassedLastBlock = true;

    // What the remote input and the on-screen keyboard queued goes unheard,
    // but is taken every block: nothing waits to sound when the bypass ends,
    // and a queue never fills up and refuses a later release. Only the
    // sustain pedal is followed, in all of it.
    takeJoiningInput (buffer);
    MidiBlockMerge::merge (blockMidi, midi, joiningMidi);
    followSustainPedalWhileBypassed (blockMidi);
    joiningMidi.clear();
    buffer.clear();

    // The host's MIDI goes on as it came, with the processor's own
    // controllers (the editor and program changes still send them).
    midiOut.drainInto (midi);
}

void PluginProjectAudioProcessor::takeJoiningInput (juce::AudioBuffer<float>& buffer) noexcept
{
    joiningMidi.clear();

    if (remoteReceiver != nullptr)
        remoteReceiver->mergeInto (buffer, joiningMidi);

    if (keyboardWindowOpen.load (std::memory_order_relaxed))
        keyboardMidiIn.drainInto (joiningMidi);
}

void PluginProjectAudioProcessor::letGoOfEverythingForBypass() noexcept
{
    engine->postAllNotesOff();
    sendAllNotesOffToKeyboard();

    letGoOfTheSustainForBypass();

    // What the MIDI file player emitted for this block was due before the
    // bypass; played after it, a note could outlast a stop made meanwhile.
    playerMidi.clear();
    playerMidiBytes = 0;
}

void PluginProjectAudioProcessor::renderEngine (float* left, float* right, float* dryLeft, float* dryRight,
                                                int numSamples, HeldEngineSample& hold) noexcept
{
    if (resampling)
    {
        renderResampled (left, right, dryLeft, dryRight, numSamples);
        return;
    }

    const int repeats = holdLength > 0 ? holdLength + 1 : 1;
    const int capacity = static_cast<int> (engineLeft.size());

    auto writeHeld = [&] (int i)
    {
        left[i] = hold.heldLeft;
        right[i] = hold.heldRight;

        if (dryLeft != nullptr)
        {
            dryLeft[i] = hold.heldDry;
            dryRight[i] = hold.heldDry;
        }
    };

    int i = 0;

    while (i < numSamples)
    {
        // The rest of a hold run begun earlier (in the previous block, say).
        while (i < numSamples && hold.holdCounter != 0)
        {
            writeHeld (i++);

            if (++hold.holdCounter >= repeats)
                hold.holdCounter = 0;
        }

        if (i >= numSamples)
            break;

        // One engine sample per hold run that starts here, as many as the
        // scratch holds; each takes the input found at its run's start.
        const int engineSamples = std::min ((numSamples - i + repeats - 1) / repeats, capacity);

        for (int k = 0; k < engineSamples; ++k)
        {
            engineLeft[(size_t) k] = left[i + k * repeats];
            engineRight[(size_t) k] = right[i + k * repeats];
        }

        const auto last = static_cast<size_t> (engineSamples - 1);
        remoteInputLevel.store (engineLeft[last] + engineRight[last], std::memory_order_relaxed);

        engine->processBlock (engineLeft.data(), engineRight.data(), engineDry.data(), engineSamples);

        int runLength = 0;

        for (int k = 0; k < engineSamples; ++k)
        {
            hold.heldLeft = engineLeft[(size_t) k];
            hold.heldRight = engineRight[(size_t) k];
            hold.heldDry = engineDry[(size_t) k];

            runLength = std::min (repeats, numSamples - i);

            for (int r = 0; r < runLength; ++r)
                writeHeld (i + r);

            i += runLength;
        }

        hold.holdCounter = runLength % repeats;
    }
}

void PluginProjectAudioProcessor::renderResampled (float* left, float* right, float* dryLeft, float* dryRight,
                                                   int numSamples) noexcept
{
    // The resampler's dry output needs a place even when no dry bus is wanted;
    // the engine's dry scratch is free again once the engine samples are pushed.
    const int chunkLimit = resampler.getMaximumOutputBlock();

    for (int done = 0; done < numSamples;)
    {
        const int chunk = std::min (chunkLimit, numSamples - done);
        const int needed = std::min (resampler.inputNeeded (chunk), (int) engineLeft.size());

        for (int k = 0; k < needed; ++k)
        {
            const int source = done + std::min (chunk - 1, (int) (((std::int64_t) k * chunk) / needed));
            engineLeft[(size_t) k] = left[source];
            engineRight[(size_t) k] = right[source];
        }

        if (needed > 0)
        {
            remoteInputLevel.store (engineLeft[(size_t) needed - 1] + engineRight[(size_t) needed - 1], std::memory_order_relaxed);
            engine->processBlock (engineLeft.data(), engineRight.data(), engineDry.data(), needed);

            const float* const pushed[] { engineLeft.data(), engineRight.data(), engineDry.data() };
            resampler.push (pushed, needed);
        }

        float* dry = dryLeft != nullptr ? dryLeft + done : engineDry.data();
        float* const pulled[] { left + done, right + done, dry };
        resampler.pull (pulled, chunk);

        if (dryRight != nullptr)
            std::copy (dry, dry + chunk, dryRight + done);

        done += chunk;
    }
}

//==============================================================================
void PluginProjectAudioProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // The engine and the editor have the value already.
    if (parameterIndex == parameterToldHostAgain.load (std::memory_order_relaxed)
        && threadTellingHostAgain.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId())
        return;

    addToHostLog (HostLogLine::parameterValueChanged (parameterIndex, newValue));

    // What plays is what the parameter holds for the value, steppedValue,
    // the rule its range snaps by: a switch or a choice set in between (a
    // host's lane drawn as a line, a controller) holds its step, any other
    // row the value itself within 0..1. The host, which keeps the value it
    // sent, hears the value held where that is another.
    float held = newValue;

    if (juce::isPositiveAndBelow (parameterIndex, parameterRowCount))
    {
        const auto& row = parameterRows[(size_t) parameterIndex];
        held = steppedValue (row.id, row.minValue, row.maxValue, newValue);

        if (newValue != held)
            steppedValuesToTellHost.mark (parameterIndex);
    }

    applyParameterValue (parameterIndex, held, EditorUpdate::marked);
}

void PluginProjectAudioProcessor::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    addToHostLog (HostLogLine::parameterGestureChanged (parameterIndex, gestureIsStarting));
}

void PluginProjectAudioProcessor::applyParameterToEngine (int parameterIndex, float value)
{
    applyParameterValue (parameterIndex, value, EditorUpdate::postedOnTheMessageThread);
}

void PluginProjectAudioProcessor::applyParameterValue (int parameterIndex, float value, EditorUpdate editorUpdate)
{
    const auto& parameters = getParameters();

    if (parameterIndex == rotarySwitchIndex)
    {
        const auto speed = rotarySwitchSpeed (value);
        const bool atAnEnd = speed != RotarySwitchSpeed::stop;

        if (atAnEnd)
            lastRotaryFast = speed == RotarySwitchSpeed::fast;

        // The brake follows the switch's middle position without a listener
        // call of its own (it would move the switch back to an end); whoever
        // shows it hears of it here, as of any other change. The host hears
        // of it from the message thread: one that kept the brake it had would
        // store it with the project and, applying it after the state when the
        // project opens, move the switch off the speed that was saved.
        auto& brake = *parameters[rotaryBrakeIndex];
        const float braking = atAnEnd ? 0.0f : 1.0f;

        if (brake.getValue() != braking)
        {
            brake.setValue (braking);
            reportParameterUpdate (rotaryBrakeIndex, editorUpdate);
            steppedValuesToTellHost.mark (rotaryBrakeIndex);
        }
    }
    else if (parameterIndex == rotaryBrakeIndex)
    {
        // Re-enters here for the switch, whose update therefore comes first.
        // Only a switch that moved is told to the host again: a value sent
        // unchanged (every prepare and program sends them all) could arrive
        // after a newer one of the host's and undo it.
        const float switchPosition = switchValue (value) > 0.0f ? rotarySwitchStop
                                                                : (lastRotaryFast.load() ? rotarySwitchFast : rotarySwitchSlow);
        const bool switchMoves = parameters[rotarySwitchIndex]->getValue() != switchPosition;
        ProgramXml::setAndNotify (*parameters[rotarySwitchIndex], switchPosition);

        if (switchMoves)
            steppedValuesToTellHost.mark (rotarySwitchIndex);
    }

    reportParameterUpdate (parameterIndex, editorUpdate);

    // The engine's thread takes it before its next sample or key event. An
    // engine built later takes every value when it is built; one published
    // while this ran (on another thread) gets them again from prepareToPlay,
    // which reads every value after the engine it leaves is in place.
    if (auto* built = engine.get())
        built->postParameter (parameterIndex, value);
}

void PluginProjectAudioProcessor::tellHostAgain (int parameterIndex)
{
    // Outside any change the host made, so the wrapper passes it on; the
    // engine and the editor have the value already.
    auto* parameter = getParameters()[parameterIndex];
    parameterToldHostAgain.store (parameterIndex, std::memory_order_relaxed);
    threadTellingHostAgain.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    parameter->sendValueChangedMessageToListeners (parameter->getValue());
    threadTellingHostAgain.store (nullptr, std::memory_order_relaxed);
    parameterToldHostAgain.store (-1, std::memory_order_relaxed);
}

void PluginProjectAudioProcessor::reportParameterUpdate (int parameterIndex, EditorUpdate editorUpdate)
{
    // Sending an action message allocates and posts: where that may not
    // happen the index is marked instead and the message follows from the
    // message thread's timer.
    if (editorUpdate == EditorUpdate::postedOnTheMessageThread && threadRoles.isMessageThread())
        sendActionMessage ("UpdateParameter=" + juce::String (parameterIndex));
    else
        pendingParameterUpdates.mark (parameterIndex);
}
