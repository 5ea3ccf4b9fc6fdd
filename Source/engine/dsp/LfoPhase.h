#pragma once

// Bare LFO phase for owners that shape the waveform themselves: they advance
// phase by increment and wrap it at 1.
class LfoPhase
{
public:
    explicit LfoPhase (float sampleRate) : invSampleRate (1.0f / sampleRate) {}

    void setRate (float hz) { increment = hz * invSampleRate; }

    float phase = 0.0f; // 0..1
    float invSampleRate;
    float increment = 0.0f; // cycles per sample
};
