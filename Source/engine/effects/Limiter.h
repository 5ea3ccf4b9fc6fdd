#pragma once

#include "engine/dsp/EnvelopeFollower.h"

#include <algorithm>
#include <array>
#include <atomic>

// 1/N for the ratio choices "2:1", "4:1", "8:1" and "12:1".
inline constexpr std::array<float, 4> limiterRatioTable { 0.5f, 0.25f, 0.125f, 0.083333336f };

// The choices' names, as the window and the host show them.
inline constexpr std::array<const char*, limiterRatioTable.size()> limiterRatioNames { "2:1", "4:1", "8:1", "12:1" };

// Holds the envelope of the summed channels at or below `ratio` (1/N) before
// the output gain.
class Limiter
{
public:
    explicit Limiter (float sampleRate);

    void process (float& left, float& right)
    {
        const float envelope = follower.process ((left + right) * inputGain);

        const float levelRatio = envelope / ratio + ratioGuard;
        lastRatio.store (levelRatio, std::memory_order_relaxed);

        const float gain = std::min (1.0f, 1.0f / levelRatio) * outputGain * inputGain;
        left *= gain;
        right *= gain;
    }

    // Parameter thread.
    void setAttack (float ms);
    void setRelease (float ms);

    // 1/N; a ratio <= 0 becomes 1 (no limiting below full scale).
    void setRatio (float r) { ratio = r > 0.0f ? r : 1.0f; }

    // The ratio choice of the parameter (0 "2:1" .. 3 "12:1"); anything
    // beyond the table means the last choice, 12:1.
    void setRatioChoice (int choice);

    // Each stores twice its argument; the engine's gains are 2 x its input
    // parameter and 4 x its output parameter.
    void setInputGain (float g) { inputGain = 2.0f * g; }
    void setOutputGain (float g) { outputGain = 2.0f * g; }

    // Editor thread, any time: the share of the level the limiter takes away,
    // 0 while the level stays below the ratio (nothing is limited, silence
    // included) and towards 1 the harder it holds the level down.
    float getGainReduction() const
    {
        const float levelRatio = lastRatio.load (std::memory_order_relaxed);
        return levelRatio > 1.0f ? 1.0f - 1.0f / levelRatio : 0.0f;
    }

    // Audio thread: a limiter switched off shows no reduction.
    void clearGainReduction() { lastRatio.store (0.0f, std::memory_order_relaxed); }

    EnvelopeFollower follower;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    float ratio = 0.25f;

    // Written by the audio thread every sample, read by the editor's display
    // timer: a relaxed atomic, so the read is a plain load on either side.
    std::atomic<float> lastRatio { 0.0f };

    float attackMs = 50.0f;
    float releaseMs = 1000.0f;

private:
    static constexpr float ratioGuard = 0.00001f;
};
