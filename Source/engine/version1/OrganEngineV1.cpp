#include "engine/version1/OrganEngineV1.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    constexpr int firstKeyNote = 36;
    constexpr int lastKeyNote = 96;
    constexpr int firstPresetNote = 24;  // notes 24..35 select drawbar presets
    constexpr int lastPresetNote = 35;
    constexpr int maxChannel = 16;

    constexpr int silentPreset = 0;
    constexpr int setAPreset = 10;
    constexpr int setBPreset = 11;

    constexpr float setAValue = 0.92f;      // upper/lower set controller at 0
    constexpr float setBValue = 1.0f;       // ... at 127
    constexpr float controllerScale = 0.007874016f; // 1/127
    constexpr float vibratoTypeStep = 0.2f;

    // Timing
    constexpr float framePeriodSeconds = 0.005f;
    constexpr float contactSeconds = 0.0014f;
    constexpr float percussionRechargeSeconds = 0.08f;
    constexpr float percussionFastDecaySeconds = 0.2f;
    constexpr float percussionSlowDecaySeconds = 0.7f;
    constexpr float flutterLineSeconds = 0.003f;
    constexpr float maxFlutterRateHz = 2.75f;
    constexpr float smoothingHz = 10.0f;

    // Key model
    constexpr float velocityShortensAttack = 0.007f;
    constexpr int maxKeysCounted = 61;
    constexpr float keyCountGainPerKey = 0.00819672f; // 1/122: a full chord of both manuals halves the level
    constexpr float noiseLevel = 0.1f;
    constexpr float releaseClickShare = 0.1f;
    constexpr float percussionClickShare = 0.5f;
    constexpr float pedalReleaseClickShare = 0.75f;
    constexpr float clickLevelPerSlot = 0.45f;
    constexpr float loadingPerLevel = 0.1f;
    constexpr float loadingGainDrop = 0.25f;

    // Percussion
    constexpr float percussionNormalLevel = 2.0f;
    constexpr float percussionSoftLevel = 3.8f;
    constexpr float percussionSoftManualGain = 0.76f;

    // Filters
    constexpr float clickCutoff = 0.25f;
    constexpr float clickResonance = 0.6f;
    constexpr float darkClickCutoff = 0.08f;
    constexpr float darkClickResonance = 0.7f;
    constexpr float organSumCutoff = 0.75f;
    constexpr float organSumResonance = 0.1f;
    constexpr float percussionCutoff = 0.66f;
    constexpr float percussionResonance = 0.66f;
    constexpr float swellToneFrequency = 0.05f;
    constexpr float swellToneRadius = 0.88f;

    // Flutter delay sweep around three eighths of the line
    constexpr float flutterCentre = 0.375f;
    constexpr float flutterDepth = 0.025f;

    // Rotor steps
    constexpr float minRotorSlow = 0.001f;
    constexpr float minRotorFast = 0.002f;
    constexpr float minRotorAccel = 0.01f;
    constexpr float rotorAccelScale = 10.0f;

    // Swell curve: logarithmic, limited to 0.1..1
    constexpr float swellCurveStep = 0.007874016f;
    constexpr float swellCurveOffset = 0.05f;
    constexpr float swellCurveFloor = 0.1f;

    constexpr float drawbarDigitStep = 0.125f;

    std::size_t index (int i)
    {
        return static_cast<std::size_t> (i);
    }

    float square (float x)
    {
        return x * x;
    }
}

//==============================================================================
// Construction

OrganEngineV1::OrganEngineV1 (float sampleRateToUse, float tuning)
    : sampleRate (sampleRateToUse),
      clickNoise (noiseRandom),
      vibratoUpperSmoother (smoothingHz, sampleRateToUse),
      vibratoLowerSmoother (smoothingHz, sampleRateToUse),
      swellSmoother (smoothingHz, sampleRateToUse),
      swellToneFilter (swellToneFrequency, swellToneRadius),
      scanner (sampleRateToUse),
      flutterLfo (sampleRateToUse),
      outputStage (sampleRateToUse)
{
    slotValue[tuningSlot] = tuning;

    for (std::size_t i = 0; i < slotCcMap.size(); ++i)
        slotCcMap[i] = { 0, v1ParameterSlotTable[i].defaultController, 0, 127, 0 };

    framePeriod = static_cast<int> (sampleRate * framePeriodSeconds);
    frameCounter = 0;

    initialise();

    for (int slot = 0; slot < v1::slotCount; ++slot)
        setParameter (slot, v1SlotDefaults[index (slot)]);

    // The rotor steps follow slots 56..61, whose defaults come after slot 55.
    setParameter (v1slot::rotarySpeed, slotValue[index (v1slot::rotarySpeed)]);

    setAmpModel (0);
}

void OrganEngineV1::initialise()
{
    contactLength = std::max (1, static_cast<int> (sampleRate * contactSeconds));
    sustainStart = 2 * contactLength;
    invContactLength = 1.0f / static_cast<float> (contactLength);
    percussionRechargeStep = 1.0f / (sampleRate * percussionRechargeSeconds);
    percussionEnvelope = 1.0f;
    flutterRate = maxFlutterRateHz;
    scanner.chorusMix = 0.4f;
    upperPercussionGain = 1.0f;

    clickFilter.set (clickCutoff, clickResonance);
    organSumFilter.set (organSumCutoff, organSumResonance);
    percussionFilter.set (percussionCutoff, percussionResonance);
    flutterLine.resize (static_cast<int> (sampleRate * flutterLineSeconds));
    flutterLfo.setRate (flutterRate);

    reset();

    drawKeyClickAmounts();

    keyGain = v1KeyGainTable;
    buildSwellCurve();

    setupToneWheels();
    adoptPublishedTables();

    upperPreset = setBPreset;
    lowerPreset = setBPreset;
    initialised = true;
}

void OrganEngineV1::drawKeyClickAmounts()
{
    for (int k = 0; k < v1::manualKeyCount; ++k)
    {
        upperKeys[index (k)].keyClickAmount = randomUniform (0.0f, 1.0f);
        lowerKeys[index (k)].keyClickAmount = randomUniform (0.0f, 1.0f);
    }
}

void OrganEngineV1::seedRandom (std::uint32_t seed)
{
    random = OrganEngineV1Random (seed);
    drawKeyClickAmounts();
}

void OrganEngineV1::buildSwellCurve()
{
    const float logThreeQuarters = std::log (0.75f);
    for (std::size_t i = 0; i < v1SwellCurve.size(); ++i)
    {
        const float v = static_cast<float> (i) * swellCurveStep;
        const float level = 1.0f - std::log (v + swellCurveOffset) * logThreeQuarters;
        v1SwellCurve[i] = std::clamp (level, swellCurveFloor, 1.0f);
    }
}

//==============================================================================
// Wheel tables

void OrganEngineV1::setupToneWheels()
{
    tableHandOver.publish (OrganEngineV1WheelTables::acquire (sampleRate, slotValue[tuningSlot]));
}

void OrganEngineV1::adoptPublishedTables()
{
    if (const auto* fresh = tableHandOver.takePublished())
    {
        tables = fresh;
        wheelIndex.fill (0);
        backgroundIndex = 0;
    }
}

void OrganEngineV1::advanceWheels()
{
    const auto& set = *tables;
    for (int w = OrganEngineV1WheelTables::wheelCount; w >= 1; --w)
    {
        const auto W = index (w);
        int i = wheelIndex[W] + 1;
        if (i >= set.wheelLength[W])
            i = 0;
        wheelIndex[W] = i;
        wheelSample[W] = set.wheel (w)[i];
    }
}

//==============================================================================
// Rendering

float OrganEngineV1::click (float level)
{
    return clickFilter.lowpass (level * clickNoise.process (noiseLevel));
}

float OrganEngineV1::pedalMixture (int k) const
{
    const auto& row = v1PedalWheelTable[index (k)];
    auto T = [this, &row] (std::size_t i) { return wheelSample[index (row[i])]; };
    return pedalLevel16 * (T (0) + 0.7f * T (1) + 0.6f * T (2) + 0.3f * T (3))
         + pedalLevel8 * (0.65f * T (2) + 0.65f * T (3) + 0.55f * T (4) + 0.3f * T (5) + 0.06f * T (6) + 0.04f * T (7));
}

float OrganEngineV1::renderKey (KeyVoice& key, bool down, int k, const std::array<float, v1::drawbarCount>& drawbars,
                                float loading, bool upper, float& percussionBus)
{
    constexpr std::size_t oneFoot = v1::drawbarCount - 1;
    constexpr std::size_t fourFoot = 3;
    constexpr std::size_t twoThirdsFoot = 4;

    const auto& wheels = v1KeyToWheelTable[index (k)];
    const auto& gains = keyGain[index (k)];
    const float leak = backgroundSample * v1KeyLeakTable[index (k)];
    const float N = static_cast<float> (contactLength);

    // While percussion is on, the upper 1' contact only triggers the
    // percussion: it does not sound, and its click goes to the percussion.
    const bool percussionKey = upper && percussionOn != 0;
    const std::size_t soundingDrawbars = percussionKey ? oneFoot : v1::drawbarCount;

    std::array<float, v1::drawbarCount> term {}; // each contact's signal before its drawbar level
    float percussionClick = 0.0f;
    float value = 0.0f;

    if (down && key.keyCounter >= sustainStart + key.attackWindow)
    {
        value = loading * leak;
        for (std::size_t d = 0; d < soundingDrawbars; ++d)
            term[d] = gains[d] * wheelSample[index (wheels[d])];
    }
    else if (down)
    {
        // Attack: each contact closes at its own time and fades in over N
        // samples while its click fades out.
        ++key.keyCounter;
        value = loading * (click (clickLevel) * key.keyClickAmount + leak);
        for (std::size_t d = 0; d < soundingDrawbars; ++d)
        {
            if (key.keyCounter > key.contactTime[d])
            {
                const float r = key.contactRamp[d];
                const float rNext = std::min (r + 1.0f, N);
                key.contactRamp[d] = rNext;
                term[d] = gains[d] * wheelSample[index (wheels[d])] * r * invContactLength
                        + (N - rNext) * invContactLength * click (clickLevel * v1WheelClickTable[index (wheels[d])]);
            }
        }
        if (percussionKey)
        {
            const float r = key.contactRamp[oneFoot];
            key.contactRamp[oneFoot] = std::min (r + 1.0f, N);
            percussionClick = (N - r) * invContactLength * click (percussionClickShare * clickLevel);
        }
    }
    else
    {
        // Release: the counter runs back, so the contacts open in the reverse
        // order of closing; a contact that never closed has no ramp to lose.
        --key.keyCounter;
        value = loading * (click (clickLevel) * key.keyClickAmount + leak);
        for (std::size_t d = 0; d < soundingDrawbars; ++d)
        {
            const float W = wheelSample[index (wheels[d])];
            if (key.keyCounter < key.contactTime[d])
            {
                const float r = key.contactRamp[d];
                const float rNext = std::max (r - 1.0f, 0.0f);
                key.contactRamp[d] = rNext;
                term[d] = gains[d] * W * r * invContactLength
                        + rNext * invContactLength * click (releaseClickShare * clickLevel);
            }
            else
            {
                term[d] = gains[d] * W;
            }
        }
        if (percussionKey)
            key.contactRamp[oneFoot] = 0.0f;
    }

    for (std::size_t d = 0; d < v1::drawbarCount; ++d)
        value += drawbars[d] * term[d];

    if (upper)
        percussionBus = (percussionHarmonic == 0 ? term[fourFoot] : term[twoThirdsFoot]) + percussionClick;
    return value;
}

float OrganEngineV1::renderSample()
{
    adoptPublishedTables();

    // 1. Pedal key clicks last to the end of the current 5 ms frame.
    if (++frameCounter > framePeriod)
        frameCounter = 0;
    float acc = 0.0f;
    if (pedalOnClick)
    {
        acc = click (clickLevel) * pedalClickLevel;
        if (frameCounter == 1)
            pedalOnClick = false;
    }
    if (pedalOffClick && ! stringBassMode)
    {
        acc = click (clickLevel) * pedalClickLevel * pedalReleaseClickShare;
        if (frameCounter == 1)
            pedalOffClick = false;
    }

    // 2. Every wheel and the background move on by one sample.
    advanceWheels();
    bool backgroundWrapped = false;
    if (++backgroundIndex >= tables->backgroundLength)
    {
        backgroundIndex = 0;
        backgroundWrapped = true;
    }
    backgroundSample = tables->backgroundTable[index (backgroundIndex)];

    // 3. Manual keys, upper and lower in turn from the top.
    const auto upperBars = drawbarUpper;
    const auto lowerBars = drawbarLower;
    float upperSum = 0.0f;
    float lowerSum = 0.0f;
    float percussionSum = 0.0f;
    for (int k = v1::manualKeyCount - 1; k >= 0; --k)
    {
        const auto K = index (k);
        if (upperDown[K] || upperKeys[K].keyCounter > 0)
        {
            float bus = 0.0f;
            upperSum += renderKey (upperKeys[K], upperDown[K], k, upperBars, loadingUpper, true, bus);
            percussionSum += bus;
        }
        if (lowerDown[K] || lowerKeys[K].keyCounter > 0)
        {
            float unused = 0.0f;
            lowerSum += renderKey (lowerKeys[K], lowerDown[K], k, lowerBars, loadingLower, false, unused);
        }
    }

    // 4. Pedals swell in and die away.
    bool anyPedalDown = false;
    for (int k = v1::pedalKeyCount - 1; k >= 0; --k)
    {
        auto& level = pedalVoiceLevel[index (k)];
        if (pedalDown[index (k)])
        {
            anyPedalDown = true;
            if (level < 1.0f)
                level = std::min (level + pedalAttackStep, 1.0f);
            acc += pedalMixture (k) * level;
            if (stringBassMode)
            {
                stringBassLevel = 1.0f;
                lastPedalKey = k;
            }
        }
        else if (level > 0.0f)
        {
            level -= pedalReleaseStep;
            if (level <= 0.0f)
                level = 0.0f;
            else
                acc += pedalMixture (k) * level;
        }
    }

    // 5. String bass: the last pedal rings on after release.
    if (stringBassMode && ! anyPedalDown)
    {
        if (stringBassLevel > 0.0f)
        {
            stringBassLevel -= stringBassStep;
            acc = pedalMixture (lastPedalKey) * square (stringBassLevel);
        }
        else
        {
            stringBassLevel = 0.0f;
        }
    }

    // 6.
    const float upper = upperSum * upperPercussionGain * manualGainUpper;
    const float lower = lowerSum * manualGainLower;

    // 7. Percussion decays while any upper key is held and recharges after.
    float percussion = 0.0f;
    if (percussionOn != 0)
    {
        const float p = percussionFilter.lowpass (percussionSum);
        if (anyUpperKeyDown != 0)
        {
            if (percussionEnvelope > 0.0f)
                percussionEnvelope -= percussionDecayStep;
        }
        else if (percussionEnvelope < 1.0f)
        {
            percussionEnvelope += percussionRechargeStep;
        }
        percussion = p * square (percussionEnvelope) * percussionLevel;
    }

    // 8.-10. Scanner vibrato on the manuals routed to it.
    const float a = vibratoUpperSmoother.process (vibratoUpperTarget);
    const float b = vibratoLowerSmoother.process (vibratoLowerTarget);
    const float lowerAndPedals = lower + acc;
    const float x = organSumFilter.lowpass (lowerAndPedals * b + upper * a);
    const float scanned = scanner.process (x, vibratoMode);
    float mix = lowerAndPedals * (1.0f - b) + upper * (1.0f - a) + scanned;

    // 11. A new flutter rate each time the background loop comes round.
    if (backgroundWrapped)
        flutterRate = randomUniform (0.0f, 1.0f) * maxFlutterRateHz;
    const float t = flutterLfo.process (flutterRate);

    // 12.
    mix = (mix + percussion) * keyCountGain;
    const float d = flutterLine.process (mix, flutterCentre + flutterDepth * t);

    // 13. Swell: a closed pedal also darkens the tone.
    const float g = swellSmoother.process (swellTarget);
    return g * d - (1.0f - g) * swellToneFilter.process (g * d);
}

//==============================================================================
// Key events

int OrganEngineV1::transpose (int note, int channel) const
{
    if (channel == upperChannel)
        note += upperTranspose;
    else if (channel == lowerChannel)
        note += lowerTranspose;
    return note & 0xFF;
}

void OrganEngineV1::countKeyUp()
{
    keysDownCount = std::max (0, keysDownCount - 1);
    keyCountGain = 1.0f - static_cast<float> (keysDownCount) * keyCountGainPerKey;
}

void OrganEngineV1::noteOn (int note, int velocity, int channel)
{
    note = transpose (note, channel);

    if (note >= firstPresetNote && note <= lastPresetNote)
    {
        const int preset = note - firstPresetNote;
        if (splitOn || channel == upperChannel)
            selectUpperPreset (preset);
        else if (channel == lowerChannel)
            selectLowerPreset (preset);
        return;
    }
    if (note < firstKeyNote || note > lastKeyNote)
        return;

    const int k = note - firstKeyNote;
    const auto K = index (k);
    for (auto& marks : releasePending)
        marks[K] = false;

    // A key still held by its sustain is not struck again.
    if ((upperDown[K] && sustainOn[0]) || (lowerDown[K] && sustainOn[1])
        || (k < v1::pedalKeyCount && pedalDown[K] && sustainOn[2]))
        return;

    auto startKey = [this, velocity] (KeyVoice& key)
    {
        key.velocity = velocity;
        key.attackWindow = static_cast<int> ((1.0f - velocityShortensAttack * static_cast<float> (velocity))
                                             * static_cast<float> (attackWindowBase)) + 1;
        for (auto& time : key.contactTime)
            time = static_cast<int> (static_cast<float> (contactLength) + randomUniform (0.0f, 1.0f) * static_cast<float> (key.attackWindow));
        key.keyCounter = contactLength;
    };

    if (channel == upperChannel)
    {
        upperDown[K] = true;
        anyUpperKeyDown = 1;
        startKey (upperKeys[K]);
    }
    else if (channel == lowerChannel)
    {
        lowerDown[K] = true;
        startKey (lowerKeys[K]);
    }
    else if (channel == pedalChannel)
    {
        if (k < v1::pedalKeyCount)
        {
            pedalDown[K] = true;
            pedalOnClick = true;
        }
    }
    else
    {
        // No keyboard listens on this channel: nothing sounds, nothing is counted.
        return;
    }

    keysDownCount = keysDownCount > maxKeysCounted ? maxKeysCounted : keysDownCount + 1;
    keyCountGain = 1.0f - static_cast<float> (keysDownCount) * keyCountGainPerKey;
}

void OrganEngineV1::releaseKey (int channel, int k)
{
    const auto K = index (k);
    if (channel == upperChannel)
    {
        upperDown[K] = false;
        anyUpperKeyDown = std::any_of (upperDown.begin(), upperDown.end(), [] (bool held) { return held; }) ? 1 : 0;
    }
    else if (channel == lowerChannel)
    {
        lowerDown[K] = false;
    }
    else if (channel == pedalChannel)
    {
        if (k < v1::pedalKeyCount)
            pedalDown[K] = false;
        pedalOffClick = true;
    }
    countKeyUp();
}

void OrganEngineV1::noteOff (int note, int channel)
{
    note = transpose (note, channel);
    if (note < firstKeyNote || note > lastKeyNote)
        return;

    const int k = note - firstKeyNote;
    for (auto& marks : releasePending)
        marks[index (k)] = true;

    if (channel < upperChannel || channel > pedalChannel || sustainOn[index (channel - 1)])
        return;

    releaseKey (channel, k);
}

void OrganEngineV1::releaseSustained (int channel)
{
    // Only a channel whose sustain is off lets its held keys go.
    if (channel < upperChannel || channel > pedalChannel || sustainOn[index (channel - 1)])
        return;

    const auto& marks = releasePending[index (channel - 1)];
    for (int k = v1::manualKeyCount - 1; k >= 0; --k)
    {
        if (marks[index (k)])
        {
            releaseKey (channel, k);
        }
    }
}

void OrganEngineV1::reset()
{
    sustainOn.fill (false);
    for (int channel = maxChannel; channel >= 1; --channel)
        releaseSustained (channel);
    for (int channel = upperChannel; channel <= pedalChannel; ++channel)
        for (int note = 0; note < 128; ++note)
            noteOff (note, channel);

    for (auto& marks : releasePending)
        marks.fill (true);
    pedalOnClick = false;
    pedalOffClick = false;
    keysDownCount = 0;
    anyUpperKeyDown = 0;
    percussionEnvelope = 1.0f;
    keyCountGain = 1.0f;
}

bool OrganEngineV1::isKeyDown (int channel, int key) const
{
    if (channel == pedalChannel)
        return key >= 0 && key < v1::pedalKeyCount && pedalDown[index (key)];
    if (key < 0 || key >= v1::manualKeyCount)
        return false;
    if (channel == upperChannel)
        return upperDown[index (key)];
    if (channel == lowerChannel)
        return lowerDown[index (key)];
    return false;
}

const OrganEngineV1::KeyVoice& OrganEngineV1::getKeyVoice (int channel, int key) const
{
    const auto K = index (std::clamp (key, 0, v1::manualKeyCount - 1));
    return channel == lowerChannel ? lowerKeys[K] : upperKeys[K];
}

//==============================================================================
// MIDI

void OrganEngineV1::handleMidi (const std::uint8_t message[3])
{
    const int type = message[0] & 0xF0;
    const int channel = (message[0] & 0x0F) + 1;
    const int number = message[1] & 0x7F;
    const int value = message[2] & 0x7F;

    switch (type)
    {
        case 0x80:
        case 0x90:
        {
            int routed = channel;
            if (splitOn && channel == upperChannel && number < splitNote)
                routed = lowerChannel;

            if (type == 0x90 && value > 0)
                noteOn (number, value, routed);
            else
                noteOff (number, routed);
            break;
        }
        case 0xB0:
            handleController (channel, number, value);
            break;
        default:
            break;
    }
}

void OrganEngineV1::handleController (int channel, int controller, int value)
{
    constexpr int bankSelect = 0;
    constexpr int resetAllControllers = 121;
    constexpr int allSoundOff = 120;
    constexpr int allNotesOff = 123;
    constexpr int sustainPedal = 64;

    if (controller == bankSelect || controller == resetAllControllers)
        return;
    if (controller == allSoundOff || controller == allNotesOff)
    {
        if (value == 0)
            reset();
        return;
    }
    if (controller == sustainPedal)
    {
        if (channel >= upperChannel && channel <= pedalChannel)
            sustainOn[index (channel - 1)] = value > 63;
        releaseSustained (channel);
    }

    for (int slot = 0; slot < v1::slotCount; ++slot)
    {
        const auto& mapping = slotCcMap[index (slot)];
        if (mapping.controller != controller || (mapping.channel != 0 && mapping.channel != channel))
            continue;
        if (value < mapping.min || value > mapping.max)
            continue;

        int m = value;
        if (mapping.min > 0 || mapping.max < 127)
            m = mapping.max > mapping.min ? static_cast<int> (static_cast<float> (value - mapping.min) * 127.0f
                                                              / static_cast<float> (mapping.max - mapping.min))
                                          : 127;
        if (mapping.reverse != 0)
            m = 127 - m;

        if (slot == v1slot::upperSet || slot == v1slot::lowerSet)
        {
            if (m == 0)
                setParameter (slot, setAValue);
            else if (m == 127)
                setParameter (slot, setBValue);
        }
        else if (slot == v1slot::vibratoType)
        {
            // Six ranges of the controller: vibrato 1, chorus 1, ... chorus 3.
            constexpr int rangeTops[] { 21, 42, 63, 84, 108 };
            int mode = 0;
            while (mode < 5 && m >= rangeTops[mode])
                ++mode;
            vibratoMode = mode;
            setParameter (v1slot::vibratoType, static_cast<float> (mode) * vibratoTypeStep);
        }
        else
        {
            setParameter (slot, static_cast<float> (m) * controllerScale);
        }
    }
}

//==============================================================================
// Slots

float OrganEngineV1::getParameter (int slot) const
{
    if (slot < 0 || slot > tuningSlot)
        return 0.0f;
    return slotValue[index (slot)];
}

void OrganEngineV1::updateUpperLoading()
{
    float sum = 0.0f;
    for (std::size_t d = 0; d + 1 < v1::drawbarCount; ++d)
        sum += drawbarUpper[d];
    if (percussionOn == 0)
        sum += drawbarUpper[v1::drawbarCount - 1];
    loadingUpper = loadingPerLevel * sum;
    manualGainUpper = 1.0f - loadingGainDrop * loadingUpper;
}

void OrganEngineV1::updateLowerLoading()
{
    float sum = 0.0f;
    for (float level : drawbarLower)
        sum += level;
    loadingLower = loadingPerLevel * sum;
    manualGainLower = 1.0f - loadingGainDrop * loadingLower;
}

void OrganEngineV1::updateDrawbarLevels()
{
    auto fromSlots = [this] (std::array<float, v1::drawbarCount>& levels, int firstSlot)
    {
        for (std::size_t d = 0; d < v1::drawbarCount; ++d)
            levels[d] = square (slotValue[index (firstSlot) + d]) * v1DrawbarSetFactor[d];
    };

    if (upperPreset == setAPreset)
        fromSlots (drawbarUpper, v1slot::upperSetA);
    else if (upperPreset == setBPreset)
        fromSlots (drawbarUpper, v1slot::upperSetB);

    pedalLevel16 = square (slotValue[index (v1slot::pedal16)]);
    pedalLevel8 = square (slotValue[index (v1slot::pedal8)]);
    pedalClickLevel = (pedalLevel16 + pedalLevel8) * 0.5f;

    if (lowerPreset == setAPreset)
        fromSlots (drawbarLower, v1slot::lowerSetA);
    else if (lowerPreset == setBPreset)
        fromSlots (drawbarLower, v1slot::lowerSetB);

    updateUpperLoading();
    updateLowerLoading();
}

namespace
{
    void applyRegistration (std::array<float, v1::drawbarCount>& levels, int preset, const std::array<const char*, v1::presetRegistrationCount>& strings)
    {
        if (preset == silentPreset)
        {
            levels.fill (0.0f);
            return;
        }
        const char* digits = strings[index (preset - 1)];
        for (std::size_t d = 0; d < v1::drawbarCount; ++d)
            levels[d] = square (static_cast<float> (digits[d] - '0') * drawbarDigitStep);
    }
}

void OrganEngineV1::selectUpperPreset (int preset)
{
    upperPreset = std::clamp (preset, silentPreset, setBPreset);
    if (upperPreset < setAPreset)
        applyRegistration (drawbarUpper, upperPreset, v1UpperPresetStrings);
    else
        updateDrawbarLevels();

    // Percussion only sounds with the B set; this also recomputes the loading.
    setParameter (v1slot::percussionSwitch, slotValue[index (v1slot::percussionSwitch)]);
}

void OrganEngineV1::selectLowerPreset (int preset)
{
    lowerPreset = std::clamp (preset, silentPreset, setBPreset);
    if (lowerPreset < setAPreset)
        applyRegistration (drawbarLower, lowerPreset, v1LowerPresetStrings);
    else
        updateDrawbarLevels();

    // The manual's loading follows whatever registration now sounds.
    updateLowerLoading();
}

void OrganEngineV1::updatePercussionLevel (float volumeSlot)
{
    if (percussionOn == 0)
    {
        upperPercussionGain = 1.0f;
        return;
    }
    // The soft setting lowers the manual and raises the percussion.
    if (volumeSlot >= 0.5f)
    {
        upperPercussionGain = 1.0f;
        percussionLevel = percussionNormalLevel;
    }
    else
    {
        upperPercussionGain = percussionSoftManualGain;
        percussionLevel = percussionSoftLevel;
    }
}

void OrganEngineV1::updateRotorSteps()
{
    auto atLeast = [this] (int slot, float minimum)
    {
        if (slotValue[index (slot)] < minimum)
            setParameter (slot, minimum);
    };
    auto stepFor = [this] (int slowSlot, int fastSlot, int accelSlot)
    {
        const float span = slotValue[index (fastSlot)] - slotValue[index (slowSlot)];
        const float rampSamples = static_cast<float> (static_cast<int> (sampleRate)) * slotValue[index (accelSlot)] * rotorAccelScale + 1.0f;
        return span / rampSamples;
    };

    atLeast (v1slot::hornSlow, minRotorSlow);
    atLeast (v1slot::hornFast, minRotorFast);
    if (slotValue[index (v1slot::hornSlow)] > slotValue[index (v1slot::hornFast)])
        setParameter (v1slot::hornSlow, slotValue[index (v1slot::hornFast)]);
    atLeast (v1slot::hornAccel, minRotorAccel);

    atLeast (v1slot::bassSlow, minRotorSlow);
    atLeast (v1slot::bassFast, minRotorFast);
    if (slotValue[index (v1slot::bassSlow)] > slotValue[index (v1slot::bassFast)])
        setParameter (v1slot::bassSlow, slotValue[index (v1slot::bassFast)]);
    atLeast (v1slot::bassAccel, minRotorAccel);

    outputStage.hornStep = stepFor (v1slot::hornSlow, v1slot::hornFast, v1slot::hornAccel);
    outputStage.bassStep = stepFor (v1slot::bassSlow, v1slot::bassFast, v1slot::bassAccel);
}

void OrganEngineV1::setParameter (int slot, float x)
{
    if (! initialised || slot < 0 || slot > tuningSlot)
        return;

    slotValue[index (slot)] = x;

    if (slot <= v1slot::lastDrawbar)
    {
        updateDrawbarLevels();
        return;
    }

    switch (slot)
    {
        case v1slot::upperSet:
            selectUpperPreset (static_cast<int> (11.0f * x));
            break;
        case v1slot::lowerSet:
            selectLowerPreset (static_cast<int> (11.0f * x));
            break;
        case v1slot::percussionSwitch:
        {
            const int requested = static_cast<int> (x);
            if (upperPreset == setBPreset && requested > 0)
            {
                percussionOn = requested;
                percussionEnvelope = 1.0f;
            }
            else
            {
                percussionOn = 0;
                percussionFilter.s1 = 0.0f;
                percussionFilter.s2 = 0.0f;
            }
            updatePercussionLevel (slotValue[index (v1slot::percussionVolume)]);
            updateUpperLoading();
            break;
        }
        case v1slot::percussionVolume:
            updatePercussionLevel (x);
            break;
        case v1slot::percussionDecay: // fast above the middle
            percussionDecayStep = 1.0f / (sampleRate * (x >= 0.5f ? percussionFastDecaySeconds : percussionSlowDecaySeconds));
            break;
        case v1slot::percussionHarmonic:
            percussionHarmonic = static_cast<int> (x);
            break;
        case v1slot::vibratoUpper:
            vibratoUpperTarget = x > 0.5f ? 1.0f : 0.0f;
            break;
        case v1slot::vibratoLower:
            vibratoLowerTarget = x > 0.5f ? 1.0f : 0.0f;
            break;
        case v1slot::vibratoType:
        {
            int mode = 0;
            if (x > 0.99f)
                mode = OrganEngineV1Scanner::modeCount - 1;
            else
                for (int i = 1; i <= 5; ++i)
                    if (static_cast<float> (i - 1) / 5.0f <= x && x < static_cast<float> (i) / 5.0f)
                        mode = i - 1;
            vibratoMode = mode;
            break;
        }
        case v1slot::keyClickLevel:
            clickLevel = clickLevelPerSlot * x;
            break;
        case v1slot::keyClickDelay: // milliseconds
            attackWindowBase = static_cast<int> (sampleRate * 0.001f * static_cast<float> (static_cast<int> (x)));
            break;
        case v1slot::volumePedal:
            swellTarget = v1SwellCurve[index (std::clamp (static_cast<int> (127.0f * x), 0, 127))];
            break;
        case v1slot::tubeOverdrive:
            outputStage.setTubeOn (x > 0.0f);
            break;
        case v1slot::overdriveDrive:
            outputStage.setTubeDrive (x);
            break;
        case v1slot::overdriveEdge:
            outputStage.setTubeEdge (x);
            break;
        case v1slot::rotarySpeakerSwitch:
            outputStage.outputOn = x > 0.5f;
            break;
        case v1slot::rotarySpeed:
            outputStage.setSpeedControl (x);
            outputStage.setRotorTargets (slotValue[index (v1slot::hornSlow)], slotValue[index (v1slot::hornFast)],
                                         slotValue[index (v1slot::bassSlow)], slotValue[index (v1slot::bassFast)]);
            updateRotorSteps();
            break;
        case v1slot::hornSlow:
        case v1slot::hornFast:
        case v1slot::hornAccel:
        case v1slot::bassSlow:
        case v1slot::bassFast:
        case v1slot::bassAccel:
            outputStage.setRotorTargets (slotValue[index (v1slot::hornSlow)], slotValue[index (v1slot::hornFast)],
                                         slotValue[index (v1slot::bassSlow)], slotValue[index (v1slot::bassFast)]);
            break;
        case v1slot::micDistance:
            outputStage.setMicDistance (x);
            break;
        case v1slot::micBalance:
            outputStage.setBalance (x);
            break;
        case v1slot::micSpread:
            outputStage.setSpread (x);
            break;
        case v1slot::ambience:
            outputStage.setAmbience (x);
            break;
        case v1slot::volume:
            outputStage.setVolume (x);
            break;
        case v1slot::stringBassDecay: // the ring-out in seconds
            stringBassMode = x > 0.0f;
            if (stringBassMode)
                stringBassStep = 1.0f / (2.0f * sampleRate * x);
            break;
        case v1slot::keyClickType:
        {
            const int type = static_cast<int> (x);
            if (type == 0 || type == 2)
                clickFilter.set (clickCutoff, clickResonance);
            else if (type == 1)
                clickFilter.set (darkClickCutoff, darkClickResonance);
            break;
        }
        default: // spring reverb, background noise, tone, tonewheels set and the pitch only store their value
            break;
    }
}
