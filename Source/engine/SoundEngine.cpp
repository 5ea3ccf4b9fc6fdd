#include "engine/SoundEngine.h"
#include "engine/ChoiceValue.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    constexpr float organV1OutputScale = 0.85f;
    constexpr int organV1Velocity = 80;
    constexpr float organV1KeyClickDelayMs = 8.0f;
    constexpr float organV1ExtraVolume = 1.3f; // slot "Volume": the engine's own units set the level
    constexpr int firstKey = 36;
    constexpr int lastKey = 96;

    constexpr std::uint8_t noteOffStatus = 0x80;
    constexpr std::uint8_t noteOnStatus = 0x90;
    constexpr std::uint8_t controllerStatus = 0xB0;
    constexpr std::uint8_t sustainController = 64;

    std::uint8_t dataByte (int value)
    {
        return static_cast<std::uint8_t> (value & 0x7F);
    }

    bool isManual (int manual)
    {
        return manual >= SoundEngine::upperManual && manual <= SoundEngine::pedalManual;
    }
}

//==============================================================================
// Construction

SoundEngine::SoundEngine (float sampleRate, float referencePitch)
{
    // 1. Presets: slot 0 silent, 1..9 the built-in registrations, 10 and 11 (A and B) empty.
    for (int slot = 1; slot <= builtInRegistrationCount; ++slot)
        for (int d = 0; d < drawbarCount; ++d)
        {
            const auto s = static_cast<std::size_t> (slot - 1);
            const auto digit = [d] (const char* registration) { return static_cast<std::size_t> (registration[d] - '0'); };
            drawbarPresets[0][slot][d] = drawbarDigitLevels[digit (builtInUpperRegistrations[s])];
            drawbarPresets[1][slot][d] = drawbarDigitLevels[digit (builtInLowerRegistrations[s])];
        }

    // 2. The version-1 organ with its amp, spring and volume neutral: the
    //    engine's own units take their place. It has its wheel tables from
    //    here on, so choosing it later never waits for them.
    organV1 = std::make_unique<OrganEngineV1> (sampleRate, referencePitch);
    organV1->setParameter (v1slot::tubeOverdrive, 0.0f);
    organV1->setParameter (v1slot::overdriveEdge, 1.0f);
    organV1->setParameter (v1slot::springReverb, 0.0f);
    organV1->setParameter (v1slot::tone, 1.0f);
    organV1->setParameter (v1slot::volume, organV1ExtraVolume);
    organV1->setAttackWindowBase (static_cast<int> (organV1->getSampleRate() * 0.001f * organV1KeyClickDelayMs));

    // 3. The tone-wheel organ.
    toneWheels = ToneWheelGenerator::create (sampleRate, referencePitch, random);

    // 4. The effect units, each with its own defaults. (The ring modulator has
    //    a single mode, so it needs no mode setting.)
    preamp = std::make_unique<PreampFilter> (sampleRate);
    ringModulator = std::make_unique<RingModulator> (sampleRate);
    overdrive = std::make_unique<Overdrive> (sampleRate);
    stereoDelay = std::make_unique<StereoDelay> (sampleRate);
    springReverb = std::make_unique<SpringReverb> (sampleRate);
    rotary = std::make_unique<RotarySpeaker> (sampleRate);
    digitalReverb = std::make_unique<DigitalReverb> (sampleRate);
    limiter = std::make_unique<Limiter> (sampleRate);
    masterEq = std::make_unique<MasterEq> (sampleRate);
    midFrequencyShown.store (masterEq->midFrequency, std::memory_order_relaxed);
    changeQueue = std::make_unique<DeferredChangeQueue> (sampleRate);
    publishRotorPositions();

    for (std::size_t i = 0; i < deferredSwitchCount; ++i)
        requestedSwitchStates[i].store (initialSwitchStates[i], std::memory_order_relaxed);

    // 5.-7. Sounding registrations stay 0; each row's dispatch and its
    //       switch value come from the parameter rows. Every row acts on
    //       its first value, whatever it is.
    playedSteps.fill (notPlayedYet);

    for (int row = 0; row < parameterRowCount; ++row)
    {
        const auto& definition = parameterRows[row];
        auto& entry = rowDispatch[static_cast<std::size_t> (row)];

        int drawbar = 0;
        entry.action = resolveRowAction (definition.id, drawbar);
        entry.drawbar = static_cast<std::int8_t> (drawbar);
        entry.isSwitch = isSwitchId (definition.id);
        entry.minValue = definition.minValue;
        entry.choice = choiceStepsOf (definition.id, definition.minValue, definition.maxValue);
        entry.lowestChoice = static_cast<int> (definition.minValue);

        lastSwitchValues[static_cast<std::size_t> (row)] = static_cast<int> (definition.defaultValue);
        if (entry.action == RowAction::tabPercussion)
            percussionTabRow = row;
    }
}

SoundEngine::~SoundEngine() = default;

//==============================================================================
// The signal chain

void SoundEngine::processSample (float& left, float& right)
{
    applyPostedChanges();

    // A run of one sample is always whole: switches act from the next sample.
    processRun<false> (&left, &right, nullptr, 1);
}

void SoundEngine::processBlock (float* left, float* right, float* dry, int count)
{
    while (count > 0)
    {
        applyPostedChanges();

        const int run = std::min (samplesBeforeSwitchesCanChange (count), maxRunLength);
        processRun<true> (left, right, dry, run);
        left += run;
        right += run;
        if (dry != nullptr)
            dry += run;
        count -= run;
    }
}

// How many of the next `count` samples can run with the switch flags as they
// are: the queue applies changes only once its gain has fallen to 0, which
// from the current gain takes at least gain / step samples (two spare for the
// rounding of the steps). The last sample of a run may apply them, as in
// processSample, where they act from the next sample on.
int SoundEngine::samplesBeforeSwitchesCanChange (int count) const
{
    constexpr int spareSteps = 2;
    const float gain = changeQueue->getGain();
    if (! (gain > 0.0f))
        return 1;

    const int steps = static_cast<int> (gain / changeQueue->getStep()) - spareSteps;
    return std::clamp (steps, 1, count);
}

// The chain of processSample, one stage at a time over samples whose switch
// flags cannot change: every unit sees the same samples in the same order.
// fast: the units' block renderers, which agree with their sample renderers
// to rounding and rest while they have nothing to add.
template <bool fast>
void SoundEngine::processRun (float* left, float* right, float* dry, int count)
{
    // 1.-2. The organ; the preamp acts on the tone-wheel organ only, and the
    //       external input joins after it.
    if (fast && ! useOrganV1)
    {
        float* organ = dry != nullptr ? dry : runScratch.data();
        toneWheels->renderBlock (organ, count);
        preamp->processBlock (organ, count);
        for (int i = 0; i < count; ++i)
        {
            left[i] += organ[i];
            right[i] += organ[i];
        }
        dryOrganSample = organ[count - 1];
    }
    else if (useOrganV1)
    {
        for (int i = 0; i < count; ++i)
        {
            const float organ = organV1->renderSample() * organV1OutputScale;
            left[i] += organ;
            right[i] += organ;
            if (dry != nullptr)
                dry[i] = organ;
            dryOrganSample = organ;
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float organ = preamp->process (toneWheels->renderSample());
            left[i] += organ;
            right[i] += organ;
            if (dry != nullptr)
                dry[i] = organ;
            dryOrganSample = organ;
        }
    }

    // 3.
    if (ringModOn)
        for (int i = 0; i < count; ++i)
            ringModulator->process (left[i], right[i]);

    // 4. Mono from here until the delay.
    if constexpr (fast)
    {
        for (int i = 0; i < count; ++i)
            left[i] = (left[i] + right[i]) * 0.5f;
        overdrive->processBlock (left, count);
        std::copy (left, left + count, right);
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            float mono = (left[i] + right[i]) * 0.5f;
            if (overdrive->enabled)
                mono = overdrive->process (mono);
            left[i] = mono;
            right[i] = mono;
        }
    }

    // 5.-6.
    if constexpr (fast)
        stereoDelay->processBlock (left, right, count);
    else
        for (int i = 0; i < count; ++i)
            stereoDelay->processSample (left[i], right[i]);
    if constexpr (fast)
        springReverb->processBlock (left, right, count);
    else
        for (int i = 0; i < count; ++i)
            springReverb->processSample (left[i], right[i]);

    // 7.
    if (rotaryOn)
    {
        if (ampSelected.load (std::memory_order_relaxed))
            for (int i = 0; i < count; ++i)
                organV1->processOutputStage (left[i], right[i]);
        else if constexpr (fast)
            rotary->processBlock (left, right, count);
        else
            for (int i = 0; i < count; ++i)
                rotary->processSample (left[i], right[i]);
    }

    // 8.-10.
    if (limiterOn)
        for (int i = 0; i < count; ++i)
            limiter->process (left[i], right[i]);
    if constexpr (fast)
        digitalReverb->processBlock (left, right, count);
    else
        for (int i = 0; i < count; ++i)
            digitalReverb->processSample (left[i], right[i]);
    if constexpr (fast)
        masterEq->processBlock (left, right, count);
    else
        for (int i = 0; i < count; ++i)
            masterEq->processSample (left[i], right[i]);

    // 11.-12. Queued switches run at the silent point of the queue's fade;
    //        then the soft clip of each channel.
    for (int i = 0; i < count; ++i)
    {
        if (changeQueue->process ([this] (const DeferredChange& change) { applyDeferredChange (change); }))
            settleSwitchesToRequests();
        const float gain = changeQueue->getGain();
        left[i] = softClip (left[i] * gain);
        right[i] = softClip (right[i] * gain);
        changeQueue->advanceCountdown();
    }

    publishRotorPositions();
}

template void SoundEngine::processRun<false> (float*, float*, float*, int);
template void SoundEngine::processRun<true> (float*, float*, float*, int);

int SoundEngine::switchState (const DeferredChange& change)
{
    if (! (change.value > 0.0f))
        return 0;

    return change.target == DeferredSwitch::ampSelection ? 1 + std::max (0, change.index) : 1;
}

void SoundEngine::requestSwitch (const DeferredChange& change)
{
    auto& requested = requestedSwitchStates[static_cast<std::size_t> (change.target)];
    int state = switchState (change);
    const int previous = requested.exchange (state, std::memory_order_relaxed);

    if (previous == state)
        return;

    // A full queue refuses the change: the request is forgotten with it.
    if (! changeQueue->push (change))
        requested.compare_exchange_strong (state, previous, std::memory_order_relaxed);
}

void SoundEngine::settleSwitchesToRequests()
{
    for (std::size_t i = 0; i < deferredSwitchCount; ++i)
    {
        const int requested = requestedSwitchStates[i].load (std::memory_order_relaxed);

        if (requested != appliedSwitchStates[i])
            applyDeferredChange ({ static_cast<DeferredSwitch> (i), requested > 0 ? 1.0f : 0.0f,
                                   requested > 0 ? requested - 1 : 0 });
    }
}

void SoundEngine::applyWaitingSwitchesNow()
{
    // What was posted queues its switches first.
    applyPostedChanges();

    changeQueue->applyAllNow ([this] (const DeferredChange& change) { applyDeferredChange (change); });
    settleSwitchesToRequests();
    toneWheels->buildWaitingTables();
}

// Audio thread, at the silent sample of a fade.
void SoundEngine::applyDeferredChange (const DeferredChange& change)
{
    const bool on = change.value > 0.0f;
    appliedSwitchStates[static_cast<std::size_t> (change.target)] = switchState (change);

    switch (change.target)
    {
        case DeferredSwitch::organVersion1:
            // Only a change of organ moves the keys: the old organ lets them
            // go, and whatever the manuals hold now (struck before the fade
            // or during it) sounds on the new one as the output fades in.
            if (on != useOrganV1)
            {
                const auto keysHeld = heldKeys;
                releaseAllKeys();
                heldKeys = keysHeld;
                useOrganV1 = on;

                for (int manual = upperManual; manual <= pedalManual; ++manual)
                {
                    // The version-1 organ's reset let its pedals go; the
                    // tone-wheel organ keeps its own, which may be stale.
                    const auto m = static_cast<std::size_t> (manual - 1);
                    if (sustainHeld[m] || ! useOrganV1)
                        applySustain (manual, sustainHeld[m]);

                    for (int note = 0; note < static_cast<int> (heldKeys[m].size()); ++note)
                        if (heldKeys[m].test (static_cast<std::size_t> (note)))
                            pressKey (manual, note);
                }
            }
            break;

        case DeferredSwitch::ampSelection:
        {
            ampSelected.store (on, std::memory_order_relaxed);
            constexpr int firstAmpModel = 1;
            constexpr int lastAmpModel = 3;
            if (on && change.index >= firstAmpModel && change.index <= lastAmpModel)
                organV1->setAmpModel (change.index - 1);
            break;
        }

        case DeferredSwitch::ringModOnOff: ringModOn = on; break;
        case DeferredSwitch::rotaryOnOff: rotaryOn = on; break;
        case DeferredSwitch::limiterOnOff:
            limiterOn = on;
            if (! on)
                limiter->clearGainReduction();
            break;
    }
}

//==============================================================================
// What other threads hand over

void SoundEngine::postParameter (int row, float x)
{
    storeRegistrationValue (row, x);
    postedParameters.post (row, x);
    changesPosted.store (true, std::memory_order_release);
}

void SoundEngine::postAllNotesOff()
{
    allNotesOffPosted.store (true, std::memory_order_relaxed);
    changesPosted.store (true, std::memory_order_release);
}

void SoundEngine::applyPostedChanges()
{
    if (changesPosted.load (std::memory_order_relaxed))
        applyPostedChangesNow();
}

void SoundEngine::applyPostedChangesNow()
{
    // Lowered first: whatever is posted from here on raises it again and is
    // taken next time, if not already now.
    changesPosted.exchange (false, std::memory_order_acquire);

    toneWheels->adoptOfferedTuning();

    if (organV1ResetPosted.exchange (false, std::memory_order_acquire))
        organV1->reset();

    if (allNotesOffPosted.exchange (false, std::memory_order_acquire))
        releaseAllKeys();

    postedParameters.take ([this] (int row, float x) { applyParameter (row, x); });
}

//==============================================================================
// Keys

void SoundEngine::noteOn (int manual, int note)
{
    applyPostedChanges();

    if (! isManual (manual))
        return;

    heldKeys[static_cast<std::size_t> (manual - 1)].set (static_cast<std::size_t> (dataByte (note)));
    pressKey (manual, note);
}

void SoundEngine::pressKey (int manual, int note)
{
    if (useOrganV1)
    {
        // The version-1 organ routes split and transposition itself.
        const std::uint8_t message[3] { static_cast<std::uint8_t> (noteOnStatus + manual - 1), dataByte (note), organV1Velocity };
        organV1->handleMidi (message);
        return;
    }

    if (manual == upperManual && splitOn.load (std::memory_order_relaxed) && note < splitNote.load (std::memory_order_relaxed))
        toneWheels->keyOn (lowerManual, note + lowerTranspose.load (std::memory_order_relaxed));
    else if (manual == upperManual)
        toneWheels->keyOn (upperManual, note + upperTranspose.load (std::memory_order_relaxed));
    else if (manual == lowerManual)
        toneWheels->keyOn (lowerManual, note + lowerTranspose.load (std::memory_order_relaxed));
    else
        toneWheels->keyOn (pedalManual, note);
}

void SoundEngine::noteOff (int manual, int note, int releaseVelocity)
{
    applyPostedChanges();

    if (! isManual (manual))
        return;

    heldKeys[static_cast<std::size_t> (manual - 1)].reset (static_cast<std::size_t> (dataByte (note)));

    if (useOrganV1)
    {
        const std::uint8_t message[3] { static_cast<std::uint8_t> (noteOffStatus + manual - 1), dataByte (note), dataByte (releaseVelocity) };
        organV1->handleMidi (message);
        return;
    }

    if (manual == upperManual && splitOn.load (std::memory_order_relaxed) && note < splitNote.load (std::memory_order_relaxed))
        toneWheels->keyOff (lowerManual, note + lowerTranspose.load (std::memory_order_relaxed), releaseVelocity);
    else if (manual == upperManual)
        toneWheels->keyOff (upperManual, note + upperTranspose.load (std::memory_order_relaxed), releaseVelocity);
    else if (manual == lowerManual)
        toneWheels->keyOff (lowerManual, note + lowerTranspose.load (std::memory_order_relaxed), releaseVelocity);
    else
        toneWheels->keyOff (pedalManual, note, releaseVelocity);
}

void SoundEngine::setSustain (int manual, bool on)
{
    applyPostedChanges();

    if (! isManual (manual))
        return;

    sustainHeld[static_cast<std::size_t> (manual - 1)] = on;
    applySustain (manual, on);
}

void SoundEngine::applySustain (int manual, bool on)
{
    // Only the engine in use learns of the change.
    if (useOrganV1)
    {
        const std::uint8_t message[3] { static_cast<std::uint8_t> (controllerStatus + manual - 1), sustainController, dataByte (on ? 127 : 0) };
        organV1->handleMidi (message);
    }
    else
    {
        toneWheels->setSustain (manual, on);
    }
}

void SoundEngine::allNotesOff()
{
    applyPostedChanges();
    releaseAllKeys();
}

void SoundEngine::releaseAllKeys()
{
    for (auto& keys : heldKeys)
        keys.reset();

    organV1->reset();
    for (int manual = upperManual; manual <= pedalManual; ++manual)
        for (int key = firstKey; key <= lastKey; ++key)
            toneWheels->keyOff (manual, key, 0);
}

//==============================================================================
// Tuning, swell curve and drawbars

void SoundEngine::setTuning (float referenceHz)
{
    // The tone-wheel waves are rebuilt every time, also for an unchanged pitch.
    toneWheels->offerTuning (referenceHz);

    // The older organ's pitch lives in a slot only this thread writes; its
    // tables cross over through its own hand-over.
    if (referenceHz != organV1->getParameter (OrganEngineV1::tuningSlot))
    {
        organV1->setParameter (OrganEngineV1::tuningSlot, referenceHz);
        organV1ResetPosted.store (true, std::memory_order_relaxed);
        organV1->setupToneWheels();
    }

    changesPosted.store (true, std::memory_order_release);
}

void SoundEngine::setSwellCurve (int curve)
{
    swellCurve.store (curve, std::memory_order_relaxed);
}

float SoundEngine::applySwellCurve (float x) const
{
    switch (swellCurve.load (std::memory_order_relaxed))
    {
        case 2: return std::pow (x, 2.0f);
        case 3: return std::pow (x, 0.5f);
        case 4: return 1.0f - x;
        case 5: return 1.0f - std::pow (x, 2.0f);
        case 6: return 1.0f - std::pow (x, 0.5f);
        default: return x;
    }
}

void SoundEngine::storeDrawbarPreset (int manual, int slot)
{
    if (slot < 0 || slot >= presetSlotCount)
        return;

    const int m = manual == 0 ? 0 : 1;
    for (int d = 0; d < drawbarCount; ++d)
        drawbarPresets[m][slot][d] = drawbarPresets[m][setBPreset][d];

    if (presetChanged)
        presetChanged();
}

void SoundEngine::setUpperDrawbar (int drawbar, float value)
{
    if (drawbar < 0 || drawbar >= drawbarCount)
        return;

    constexpr int firstUpperDrawbarController = 12;
    upperDrawbars[drawbar] = value;
    toneWheels->setUpperDrawbar (drawbar, value);
    sendV1Controller (firstUpperDrawbarController + drawbar, controllerValue (value));
}

void SoundEngine::setLowerDrawbar (int drawbar, float value)
{
    if (drawbar < 0 || drawbar >= drawbarCount)
        return;

    constexpr int firstLowerDrawbarController = 21;
    lowerDrawbars[drawbar] = value;
    toneWheels->setLowerDrawbar (drawbar, value);
    sendV1Controller (firstLowerDrawbarController + drawbar, controllerValue (value));
}

void SoundEngine::setDrawbarTrim (int drawbar, float value)
{
    if (drawbar < 0 || drawbar >= drawbarCount)
        return;

    toneWheels->setDrawbarTrim (drawbar, value + 0.5f);

    // Every level picks up the new trim (and the older organ hears all 18 drawbars again).
    for (int d = 0; d < drawbarCount; ++d)
    {
        setUpperDrawbar (d, upperDrawbars[d]);
        setLowerDrawbar (d, lowerDrawbars[d]);
    }
}

int SoundEngine::controllerValue (float level)
{
    if (! (level > 0.0f))
        return 0;
    if (level >= 1.0f)
        return 127;
    return static_cast<int> (level * 127.0f);
}

void SoundEngine::sendV1Controller (int controller, int value)
{
    const std::uint8_t message[3] { controllerStatus, dataByte (controller), dataByte (value) };
    organV1->handleMidi (message);
}

//==============================================================================
// Editor read-outs

void SoundEngine::getRotorPositions (float& horn, float& bass) const
{
    horn = shownHornPosition.load (std::memory_order_relaxed);
    bass = shownBassPosition.load (std::memory_order_relaxed);
}

void SoundEngine::publishRotorPositions()
{
    float horn = 0.0f;
    float bass = 0.0f;

    if (ampSelected.load (std::memory_order_relaxed))
    {
        organV1->getRotorPositions (horn, bass);
    }
    else
    {
        horn = rotary->getHornPhase();
        bass = 1.0f - rotary->getBassPhase();
    }

    shownHornPosition.store (horn, std::memory_order_relaxed);
    shownBassPosition.store (bass, std::memory_order_relaxed);
}
