#pragma once

#include "engine/SoundEngine.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

// The processor's engine, built when it is first needed rather than when the
// processor is made: the wheel tables and delay lines depend on the rate,
// which only prepareToPlay knows, and an engine built at a guessed rate and
// replaced there cost the first instance about 40 % of its start-up. prepareToPlay
// builds it at the host's rate; an owner that reaches for it before (an
// editor opened before the host prepared, a test) gets one built on its own
// thread by `build`, at the rate last prepared (44.1 kHz before any).
//
// Threads: built and replaced on the owner's thread only. The audio thread
// asks `== nullptr` first and uses it only when built, so it never
// builds one; hosts prepare before they process.
class OnDemandSoundEngine
{
public:
    // Called on the owner's thread when the engine is wanted and not built;
    // it must assign one (operator=).
    std::function<void()> build;

    OnDemandSoundEngine& operator= (std::unique_ptr<SoundEngine> replacement)
    {
        engine = std::move (replacement);
        return *this;
    }

    // Build it if it is not built yet.
    SoundEngine* operator->() { return &built(); }
    SoundEngine& operator*() { return built(); }

    SoundEngine& built()
    {
        if (engine == nullptr && build)
            build();
        return *engine;
    }

    // Without building it: null while there is none.
    SoundEngine* get() const { return engine.get(); }
    bool operator== (std::nullptr_t) const { return engine == nullptr; }
    bool operator!= (std::nullptr_t) const { return engine != nullptr; }

    void reset()
    {
        build = nullptr;
        engine.reset();
    }

private:
    std::unique_ptr<SoundEngine> engine;
};
