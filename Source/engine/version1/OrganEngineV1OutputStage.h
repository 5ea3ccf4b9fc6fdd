#pragma once

#include "engine/version1/OrganEngineV1RotaryCabinet.h"
#include "engine/dsp/CombFilter.h"
#include "engine/dsp/EnvelopeFollower.h"
#include "engine/dsp/FixedDelay.h"
#include "engine/dsp/ModulatedDelayLine.h"
#include "engine/dsp/OnePoleFilter.h"
#include "engine/dsp/TriangleLfo.h"
#include "engine/dsp/TwoPoleFilter.h"

#include <array>

// The version-1 organ's amplifier and cabinet stage: an optional tube drive,
// one of three cabinets (mode 1 rotating horn and bass rotor, mode 7
// V1RotaryCabinet, mode 6 static cabinet), an ambience reverb and a stereo
// width and volume matrix. With the stage off only the tube and the matrix run.
//
// The setters store the organ's slot values 50..68 as the stage uses them;
// like the rendering, they run on the engine's thread.
class OrganEngineV1OutputStage
{
public:
    enum OutputMode
    {
        rotatingHorn = 1,
        staticCabinet = 6,
        rotaryCabinet = 7
    };

    explicit OrganEngineV1OutputStage (float sampleRate);

    // One stereo sample in place; audio thread.
    void process (float& left, float& right);

    // 0: rotating horn, 1: V1RotaryCabinet, 2: static cabinet, each switching
    // the stage on; 3: stage off. Other values change nothing.
    void setAmpModel (int model);

    // Phases 0..1 of the horn and of the bass rotor (as 1 - phase) of the
    // cabinet in use, for the editor's animation.
    void getRotorPositions (float& horn, float& bass) const;

    void setTubeOn (bool on) { tubeOn = on; }
    void setTubeDrive (float x);  // slot 51
    void setTubeEdge (float x);   // slot 52

    // Slot 55: the speed control. Slow below 33/128, stopped (braking) in
    // between, fast above 96/128; also sets the mode 7 cabinet's speed.
    void setSpeedControl (float x);

    // The mode 1 rotor targets (units of 10 Hz) for the current speed zone.
    void setRotorTargets (float hornSlow, float hornFast, float bassSlow, float bassFast);

    void setMicDistance (float x);  // slot 62
    void setBalance (float x);      // slot 63
    void setSpread (float x);       // slot 64
    void setAmbience (float x);     // slot 65: 0 also silences the ambience
    void setVolume (float x);       // slot 68

    float sampleRate;

    int outputMode = rotatingHorn;
    bool outputOn = true;

    bool tubeOn = false;
    float tubeClip = 1.05f;
    float tubeSag = 0.0f;
    float tubeLastOut = 0.0f;

    float speedControl = 0.0f;
    bool rotorStopped = false;
    float hornSpeed = 0.0f;  // units of 10 Hz
    float bassSpeed = 0.0f;
    float hornTarget = 0.0f;
    float bassTarget = 0.0f;
    float hornStep = 0.0f;
    float bassStep = 0.0f;

    float micDistance = 0.0f;
    float hornBalance = 1.0f;
    float bassBalance = 1.0f;
    float spreadJ = 0.5f;
    float spreadKJ = 0.0f;
    float ambienceLevel = 0.0f;
    float volume = 0.0f;
    float ampGain = 0.8f;
    float hornFeedback = 0.0f;

    TwoPoleFilter tubeFilter;
    EnvelopeFollower tubeFollower;

    OnePoleFilter crossover;
    TwoPoleFilter rumbleFilter;
    TriangleLfo hornLfo;
    TriangleLfo bassLfo;
    TwoPoleFilter bassFilter;
    ModulatedDelayLine bassDoppler;
    FixedDelay bassDelay;
    ModulatedDelayLine hornDopplerA;
    ModulatedDelayLine hornDopplerB;
    TwoPoleFilter hornHighPass;
    TwoPoleFilter hornLowPass;
    FixedDelay hornEcho;
    std::array<ModulatedDelayLine, 4> hornMouths;
    std::array<TwoPoleFilter, 5> bodyFilters;
    EnvelopeFollower bodyFollower;
    std::array<CombFilter, 8> ambienceCombs;
    CombFilter ambienceTail;
    TwoPoleFilter ambienceFilter;
    OnePoleFilter volumeSmoother;
    V1RotaryCabinet cabinet;

private:
    void advanceRotors();
    void processRotatingHorn (float low, float high, float U, float V, float& L, float& R);
    void processStaticCabinet (float low, float high, float rumble, float& L, float& R);
};
