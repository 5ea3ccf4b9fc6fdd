#pragma once

#include "engine/dsp/TailWatch.h"

#include "engine/effects/RotarySwitchSounds.h"
#include "engine/dsp/LfoPhase.h"
#include "engine/dsp/ModulatedDelayLine.h"

#include <array>
#include <atomic>
#include <limits>
#include <vector>

// The rotating-speaker cabinet: a treble horn and a bass rotor turning at
// stop, slow or fast speed with ramped changes, a Doppler line for the horn
// heard by two microphones at an angle, delay and amplitude modulation of the
// bass rotor, a cabinet resonance bank, a short ambience, motor noise and the
// speed lever's switch sound. Works on the mono sum of the stereo pair and
// returns a new, widened pair.
//
// Threads: the engine calls the setters and the rendering on its own thread
// (the audio thread while blocks run). The speed switch changes several
// fields at once (targets, slopes, the switch-sound player), so it is handed
// over through requestedSpeed and applied by the rendering itself, which
// keeps it whole even for a setter called from another thread. The editor
// reads the rotor positions the engine publishes after each run.
class RotarySpeaker
{
public:
    // The speed state of the speaker, mirrored into each rotor.
    static constexpr int speedStop = 0;
    static constexpr int speedSlow = 1;
    static constexpr int speedFast = 2;

    // One rotor's speed control: follows its target with the ramp slopes and,
    // with front stop, halts just behind its stop position.
    struct RotorState
    {
        // Returns the new speed (Hz).
        float step()
        {
            // No clamp: at the target the speed hovers within one slope step.
            if (speed < target)
                speed += upSlope;
            else
                speed -= downSlope;

            if (frontStop && state == speedStop && speed <= stopSpeed
                && phase->phase > stopPosition - stopWindow && phase->phase < stopPosition)
                target = 0.0f;

            return speed;
        }

        static constexpr float stopWindow = 0.05f; // of a turn, just before the stop position

        float sampleRate = 0.0f;
        float speed = 0.0f;
        float target = 0.0f;
        float upSlope = 0.0f;   // Hz per sample
        float downSlope = 0.0f; // Hz per sample
        float stopSpeed = 0.0f;
        float stopPosition = 0.01f;
        bool frontStop = true;
        int state = speedSlow;
        LfoPhase* phase = nullptr;
    };

    explicit RotarySpeaker (float sampleRate);

    RotarySpeaker (const RotarySpeaker&) = delete;
    RotarySpeaker& operator= (const RotarySpeaker&) = delete;

    void processSample (float& left, float& right);

    // The same as `count` calls of processSample. Once its input has gone
    // silent and its own sound has died away (TailWatch), the speaker rests:
    // the rotors keep turning, the lever's sound keeps its place, and the
    // output is silent, until input returns (or the lever or motor sound
    // would be heard).
    void processBlock (float* left, float* right, int count);
    bool isResting() const { return resting; }

    // 0 stop, 1 slow, 2 fast; other values are ignored. A repeated state is
    // ignored too, so the switch sound starts only on a real change.
    void setSpeed (int s);

    void setHornRampUp (float seconds);
    void setHornRampDown (float seconds);
    void setBassRampUp (float seconds);
    void setBassRampDown (float seconds);
    void updateRampSlopes();

    // Rotor speeds in Hz; each also becomes its rotor's target while the
    // speaker is in the matching state.
    void setHornSlow (float hz);
    void setHornFast (float hz);
    void setBassSlow (float hz);
    void setBassFast (float hz);

    // Normalised 0..1 controls, mapped here.
    void setBalance (float x);
    void setMicAngle (float x);
    void setMicDistance (float x);
    void setHornEq (float x);
    void setStopPosition (float x);

    // Values already in the speaker's own units (the engine's dispatch maps them).
    void setAmbience (float level) { ambience = level; }
    void setCabinet (float level) { cabinet = level; }
    void setMidReflect (float gain) { midReflect = gain; }
    void setDoppler (float depth);
    void setDryLeak (float level) { dryLeak = level; }
    void setBassPort (float gain) { bassPort = gain; }
    void setTubeFeedback (float amount) { tubeFeedback = amount; }
    void setSwitchSoundLevel (float level) { switchSoundLevel = level; }
    void setMotorNoiseLevel (float level) { motorNoiseLevel = level; }
    void setMemphis (bool on) { memphis = on; }
    void setFrontStop (bool on);

    // Rotor phases 0..1 for the editor's rotor display.
    float getHornPhase() const { return hornPhase.phase; }
    float getBassPhase() const { return bassPhase.phase; }

    // Inspection.
    int getSpeedState() const { return speedState; }
    const RotorState& getHornRotor() const { return hornRotor; }
    const RotorState& getBassRotor() const { return bassRotor; }
    int getHornLineLength() const { return hornLineLength; }
    int getReflectionTap() const { return reflectionTap; }
    int getBassDelaySize() const { return bassDelay.size; }
    float getHornCrossoverCoefficient() const { return hornCrossoverCoefficient; }
    float getBassCrossoverCoefficient() const { return bassCrossoverCoefficient; }
    float getSwitchSoundStep() const { return switchSound.step; }
    double getNoiseSeed() const { return noiseSeed; }

private:
    void mixOutputs (float cab, float bassOut, float m1, float m2, float amb, float mB, float h,
                     float& left, float& right);

    // The two-pole low-pass of the cabinet, without the input guard of
    // TwoPoleFilter: with silence in, these states fall to exactly 0.
    struct LowPass
    {
        void set (float rateScale, float f, float k);
        void setCoefficient (float c, float k);

        float process (float x)
        {
            s1 = s1 + c * ((s1 - s2) * feedback + (x - s1));
            s2 = s2 + c * (s1 - s2);
            return s2;
        }

        float c = 0.0f;
        float feedback = 0.0f;
        float s1 = 0.0f;
        float s2 = 0.0f;
    };

    // Schroeder all-pass of the ambience, gain 0.5.
    struct AmbienceAllpass
    {
        float process (float in)
        {
            const float out = line[pos] - allpassGain * in;
            line[pos] = allpassGain * out + in;
            if (++pos >= length)
                pos = 0;
            return out;
        }

        static constexpr float allpassGain = 0.5f;

        std::vector<float> line;
        int length = 1;
        int pos = 0;
    };

    struct SwitchSoundPlayer
    {
        void start (const RotarySwitchSound& sound)
        {
            data = sound.samples;
            length = sound.length;
            position = 0.0f;
        }

        float next()
        {
            if (! (position < static_cast<float> (length)))
                return 0.0f;

            const int index = static_cast<int> (position);
            const float fraction = position - static_cast<float> (index);
            const float sample = data[index] + (data[index + 1] - data[index]) * fraction;
            position += step;
            return sample;
        }

        const float* data = nullptr;
        float sampleRate = 0.0f;
        int length = 0;
        float step = 0.0f;
        float position = std::numeric_limits<float>::max(); // nothing plays before the first start
    };

    void applySpeed (int s);
    void renderBlock (float* left, float* right, int count);
    float memoryPeak() const;
    void clearMemory();
    bool makesSoundOfItsOwn() const;
    void setRotorSpeedTarget (RotorState& rotor, int matchingState, float hz);
    float readHornLine (float offset) const;

    float sampleRate;
    float rateFactor;

    // Speed switch hand-over: setSpeed writes, the rendering reads at the
    // start of each sample and applies a change.
    std::atomic<int> requestedSpeed { speedSlow };
    int speedState = -1;

    bool frontStop = true;
    bool memphis = false;

    // Horn Doppler line: N + 1 floats, written at 1..N.
    int hornLineLength;
    std::vector<float> hornLine;
    int hornWritePos;
    int reflectionTap;

    float hornSlow = 0.77f;
    float hornFast = 6.9f;
    float bassSlow = 0.72f;
    float bassFast = 6.4f;
    float hornRampUp = 1.0f;
    float hornRampDown = 0.8f;
    float bassRampUp = 5.0f;
    float bassRampDown = 4.0f;
    float speedScale;

    float hornLevel = 0.4f;
    float bassLevel = 0.4f;
    float ambience = 0.015f;
    float cabinet = 0.075f;
    float dryLeak = 0.0f;
    float midReflect = 1.25f;
    float doppler = 0.582f;
    float bassPort = 0.25f;
    float tubeFeedback = 0.0f;
    float switchSoundLevel = 0.0f;
    float motorNoiseLevel = 0.0f;

    float hornDirectGain = 1.75f;
    float bassDirectGain = 1.0f;
    float hornBeamGain = 1.1f;
    float bassModulation = 0.5f;
    float micAngleA;
    float micAngleB;

    float feedbackState = 0.0f;

    LfoPhase hornPhase;
    LfoPhase bassPhase;
    RotorState hornRotor;
    RotorState bassRotor;

    float hornCrossoverCoefficient;
    float bassCrossoverCoefficient;
    std::array<float, 4> hornCrossover {};
    std::array<float, 4> bassCrossover {};

    LowPass hornEq;
    ModulatedDelayLine bassDelay;
    LowPass bassDirectFilter;
    LowPass bassModFilter;
    LowPass feedbackFilter;
    std::array<LowPass, 4> cabinetFilters;
    LowPass ambienceFilter;
    LowPass noiseFilter;

    float reflectionAllpass = 0.0f;
    std::array<AmbienceAllpass, 4> ambienceLines;

    double noiseSeed = 1900.0 / 99.0;

    // Fetched at construction, so the sounds are built before any audio runs.
    const RotarySwitchSound* fastSwitchSound;
    const RotarySwitchSound* slowSwitchSound;
    SwitchSoundPlayer switchSound;

    // Block rendering (audio thread).
    TailWatch tail;
    bool resting = false;
};
