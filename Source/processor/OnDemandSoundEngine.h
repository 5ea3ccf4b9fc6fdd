#pragma once

#include "engine/SoundEngine.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The processor's engine, built when it is first needed rather than when the
// processor is made: the wheel tables and delay lines depend on the rate,
// which only prepareToPlay knows, and an engine built at a guessed rate and
// replaced there cost the first instance about 40 % of its start-up. prepareToPlay
// builds it at the host's rate; an owner that reaches for it before (an
// editor opened before the host prepared, a test) gets one built on its own
// thread by `build`, at the rate last prepared (44.1 kHz before any).
//
// Threads. The host prepares on a thread of its own, which need not be the
// one that runs the editor: a VST2 host on Linux calls prepareToPlay from its
// thread while the framework's message thread of the plug-in runs the
// editor's timer beside it, and the host may hold a lock of its own around
// the call while its window waits on that lock. So:
// - the engine in place is one atomic pointer. Every reader loads it (one
//   load, no lock: a plain move on x86-64) and keeps what it loaded;
// - replace (prepareToPlay) publishes a finished engine and never waits for
//   anyone. The engine it replaces is retired, not deleted: the message
//   thread may be in the middle of reading it (the editor's rotors, meters,
//   presets), so it is deleted on the message thread, by a message posted
//   there, which runs only once whatever that thread was doing is over.
//   Without a message thread it is deleted at once (nobody else can be
//   reading it); when the message loop has been told to stop it is kept
//   until reset;
// - the audio thread asks `== nullptr` first and uses the engine only when
//   one is built, so it never builds one; hosts prepare before they process
//   and never process while they prepare, so the engine it uses is never
//   replaced under it;
// - built() builds on demand on whichever thread asks while none is in place
//   (the message thread, the host's thread). The first finished engine to be
//   published stays; one that lost that race was never seen by anybody and is
//   deleted by the thread that built it. An engine prepareToPlay publishes
//   replaces one built on demand as it replaces any other;
// - besides the message thread and the thread that replaces it, no thread may
//   read the engine while it is replaced.
class OnDemandSoundEngine
{
public:
    OnDemandSoundEngine() = default;
    ~OnDemandSoundEngine() { reset(); }

    OnDemandSoundEngine (const OnDemandSoundEngine&) = delete;
    OnDemandSoundEngine& operator= (const OnDemandSoundEngine&) = delete;

    // Makes a finished engine (tuned, every value set) at the rate last
    // prepared: the one factory, for built() and for the owner's replace.
    // Any thread but the audio thread; it must not publish what it made.
    std::function<std::unique_ptr<SoundEngine>()> build;

    // The owner's thread (prepareToPlay). Never waits: see the class comment.
    void replace (std::unique_ptr<SoundEngine> replacement)
    {
        retire (std::unique_ptr<SoundEngine> (engine.exchange (replacement.release())));
    }

    // Build it if it is not built yet.
    SoundEngine* operator->() { return &built(); }
    SoundEngine& operator*() { return built(); }

    SoundEngine& built()
    {
        if (auto* current = get())
            return *current;

        return buildAndPublish();
    }

    // Without building it: null while there is none.
    SoundEngine* get() const noexcept { return engine.load(); }
    bool operator== (std::nullptr_t) const noexcept { return get() == nullptr; }
    bool operator!= (std::nullptr_t) const noexcept { return get() != nullptr; }

    // The owner's destructor, with the message thread kept out and processing
    // stopped: nobody reads the engine any more, so it goes at once.
    void reset()
    {
        build = nullptr;
        delete engine.exchange (nullptr);
        keptUntilReset.clear();
    }

private:
    // Owns a retired engine until the message thread deletes it.
    struct RetiredEngine : public juce::MessageManager::MessageBase
    {
        explicit RetiredEngine (std::unique_ptr<SoundEngine> engineToDelete) : retired (std::move (engineToDelete)) {}

        void messageCallback() override { retired.reset(); }

        std::unique_ptr<SoundEngine> retired;
    };

    SoundEngine& buildAndPublish()
    {
        jassert (build != nullptr);
        auto candidate = build();
        SoundEngine* published = nullptr;

        if (engine.compare_exchange_strong (published, candidate.get()))
            return *candidate.release();

        // Another thread published first; the candidate goes here, unseen.
        return *published;
    }

    void retire (std::unique_ptr<SoundEngine> old)
    {
        if (old == nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;

        // Held here as well, so that a message the loop refuses (it has been
        // told to stop, though it still runs what it has queued, the editor's
        // timer among it) gives its engine back instead of deleting it.
        const juce::ReferenceCountedObjectPtr<RetiredEngine> message (new RetiredEngine (std::move (old)));

        if (! message->post())
            keptUntilReset.push_back (std::move (message->retired));
    }

    std::atomic<SoundEngine*> engine { nullptr };

    // Touched only by replace and reset, which the owner never runs at once.
    std::vector<std::unique_ptr<SoundEngine>> keptUntilReset;
};
