#pragma once

// Two cascaded one-pole low-pass sections with resonance fed back from their
// difference. cutoff c is a per-sample coefficient in 0..1 (owners clamp it to
// 0.0001..0.9999); resonance k is turned into feedback = k / (1 - c) + k.
class TwoPoleFilter
{
public:
    void set (float c, float k)
    {
        cutoff = c;
        feedback = feedbackFor (c, k);
    }

    float lowpass (float x)
    {
        update (x, cutoff);
        return s2;
    }

    // The same low-pass without the denormal guard on the input, for owners
    // whose filters run only under flushed denormals and must match the
    // unguarded recurrence exactly.
    float lowpassWithoutGuard (float x)
    {
        s1 = ((s1 - s2) * feedback + (x - s1)) * cutoff + s1;
        s2 = (s1 - s2) * cutoff + s2;
        return s2;
    }

    float highpass (float x)
    {
        update (x, cutoff);
        return x - s2;
    }

    // For owners that sweep the filter per sample: keeps the new feedback but
    // leaves the stored cutoff alone.
    float lowpass (float x, float c, float k)
    {
        feedback = feedbackFor (c, k);
        update (x, c);
        return s2;
    }

    float cutoff = 0.0f;
    float feedback = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

private:
    static constexpr float denormalGuard = 1.0e-8f;

    static float feedbackFor (float c, float k) { return k / (1.0f - c) + k; }

    void update (float x, float c)
    {
        s1 = ((s1 - s2) * feedback + (x + denormalGuard - s1)) * c + s1;
        s2 = (s1 - s2) * c + s2;
    }
};
