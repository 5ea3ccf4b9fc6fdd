#pragma once

// Triangle LFO between -0.5 and +0.5 that starts at 0 and rises first.
class TriangleLfo
{
public:
    explicit TriangleLfo (float sampleRate) : invSampleRate (1.0f / sampleRate) {}

    void setRate (float hz) { increment = hz * invSampleRate; }

    float process()
    {
        phase += increment;
        if (phase > 1.0f)
            phase -= 1.0f;

        const float t = 2.0f * phase;
        if (t <= 0.5f)
            output = t;
        else if (t <= 1.5f)
            output = 1.0f - t;
        else
            output = t - 2.0f;
        return output;
    }

    float process (float hz)
    {
        setRate (hz);
        return process();
    }

    float phase = 0.0f; // 0..1
    float invSampleRate;
    float output = 0.0f;
    float increment = 0.0f; // cycles per sample
};
