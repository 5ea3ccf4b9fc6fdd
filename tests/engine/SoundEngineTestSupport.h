#pragma once

#include "engine/version1/OrganEngineV1WheelTables.h"
#include "engine/SoundEngine.h"
#include "parameters/ParameterTable.h"

#include <memory>
#include <vector>

// Shared by the engine container's tests.
namespace soundEngineTest
{
    constexpr float sampleRate = 44100.0f;

    // Engines built while another holds the version-1 wheel tables share
    // them; keeping one set alive makes each test's engine cheap to build.
    inline void keepVersion1TablesAlive()
    {
        static const auto tables = OrganEngineV1WheelTables::acquire (sampleRate, 440.0f);
        (void) tables;
    }

    inline std::unique_ptr<SoundEngine> makeEngine()
    {
        keepVersion1TablesAlive();
        return std::make_unique<SoundEngine> (sampleRate);
    }

    inline int row (const char* id)
    {
        return findParameterIndex (id);
    }

    // The normalised value of `value` in the row's own units, as programs store it.
    inline float normalised (const char* id, float value)
    {
        return normaliseParameterValue (id, value);
    }

    inline void set (SoundEngine& engine, const char* id, float x)
    {
        engine.setParameter (row (id), x);
    }

    struct Rendered
    {
        std::vector<float> left;
        std::vector<float> right;
        std::vector<float> dry;
    };

    inline Rendered render (SoundEngine& engine, int samples, float input = 0.0f)
    {
        Rendered out;
        for (int n = 0; n < samples; ++n)
        {
            float left = input;
            float right = input;
            engine.processSample (left, right);
            out.left.push_back (left);
            out.right.push_back (right);
            out.dry.push_back (engine.getDryOrganSample());
        }
        return out;
    }

    // Renders until the change queue has run everything waiting and faded in
    // again (at most a few fades).
    inline void settleQueue (SoundEngine& engine)
    {
        auto& queue = engine.getChangeQueue();
        const int limit = 8 * queue.getWaitLength();
        for (int n = 0; n < limit; ++n)
        {
            float left = 0.0f;
            float right = 0.0f;
            engine.processSample (left, right);
            if (queue.getCountdown() == 0 && ! queue.isFadingOut() && queue.getGain() >= 1.0f)
                return;
        }
    }
}
