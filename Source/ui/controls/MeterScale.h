#pragma once

// The scale shared by the level meters. Both are fed about 30 times a second
// by the editor's refresh, the rate their peak-hold counters count in.

// The level 0..1 a meter shows for an amplitude: the amplitude itself on a
// linear scale, else its place between dbMin and dbMax (an amplitude of 0 and
// anything below dbMin give 0). An empty or reversed range, NaN and
// infinities give 0 rather than a division by zero.
float meterLevelFromAmplitude (double amplitude, bool linearScale, float dbMin, float dbMax);

// The level a meter shows (0..1) and the scale it reads amplitudes on.
struct MeterLevel
{
    // Clamped to 0..1; NaN reads as 0.
    void set (float newLevel);
    void setFromAmplitude (double amplitude);

    float level = 0.0f;
    bool linearScale = false;
    float dbMinimum, dbMaximum;
};

// How many paints a peak is held: seconds (at most 10) times the refresh
// rate, or one second's worth when seconds is 0 or less.
int meterHoldLengthInPaints (int seconds, int refreshesPerSecond);
