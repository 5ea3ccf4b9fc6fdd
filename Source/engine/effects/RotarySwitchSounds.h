#pragma once

// The two sounds of the rotary speaker's speed lever: a short mechanical
// click of the lever, its detent snapping in with a contact bounce, and the
// motor relay in the cabinet answering a moment later. They are synthesised
// once, deterministically, at 16 kHz and quantised to 16-bit steps, so every
// instance and every run plays exactly the same samples.
struct RotarySwitchSound
{
    const float* samples = nullptr; // length + 1 entries: the extra one serves the interpolation
    int length = 0;
};

namespace RotarySwitchSounds
{
    constexpr float sourceSampleRate = 16000.0f;
    constexpr int fastLength = 7007;  // 0.44 s: lever to fast
    constexpr int slowLength = 10474; // 0.65 s: lever to slow

    // Built on the first call (the speaker's construction, never the audio
    // thread) and shared by every speaker afterwards.
    const RotarySwitchSound& getFast();
    const RotarySwitchSound& getSlow();
}
