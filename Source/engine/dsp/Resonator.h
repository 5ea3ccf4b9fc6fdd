#pragma once

// Two-pole resonator run as a direct-form biquad. Frequency is normalised
// (1.0 = half the sample rate); the pole radius used is 0.99 of the one asked
// for, which keeps the filter stable at radius 1.
class Resonator
{
public:
    Resonator (float frequency, float radius);

    // Recomputes the coefficients from frequency and radius.
    void update();

    void setRadius (float newRadius);
    void setFrequency (float newFrequency);

    float process (float x)
    {
        const float y = b2 * x2 + b1 * x1 + b0 * x - a2 * y2 - a1 * y1;
        y3 = y2;
        y2 = y1;
        x2 = x1;
        x1 = x;
        y1 = y;
        return y;
    }

    float y1 = 0.0f;
    float b2 = 0.0f;
    float x2 = 0.0f;
    float b1 = 0.0f;
    float x1 = 0.0f;
    float b0 = 0.0f;
    float a2 = 0.0f;
    float y3 = 0.0f;
    float a1 = 0.0f;
    float y2 = 0.0f;
    float theta = 0.0f;     // frequency * pi, radians per sample
    float r = 0.0f;         // pole radius in use
    float frequency = 0.0f; // 1.0 = half the sample rate
    float radius = 0.0f;    // requested pole radius
};
