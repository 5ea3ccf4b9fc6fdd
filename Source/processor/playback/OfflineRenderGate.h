#pragma once

#include <atomic>
#include <thread>

// Keeps the offline WAV render and processBlock from driving the engine at
// the same time. It is the processor's `renderingOffline` flag with the
// other half of the hand-over: processBlock announces that it runs, and the
// render, after raising the flag, waits until a block already past the test
// has finished. The audio thread never waits: while the flag is up its
// block is refused and it outputs silence.
//
// Both sides store their own flag and then load the other's, all
// sequentially consistent, so at least one of them sees the other: either
// the block sees the render's flag and stays out, or the render sees the
// block running and waits for it to end.
//
// How the processor uses it (member `renderingOffline`):
//   processBlock, right after clearing its buffer:
//       OfflineRenderGate::ScopedBlock block (renderingOffline);
//       if (! block.entered()) return;   // silence; the MIDI goes back as it came
//   the render (AuditionWavRender) calls beginOfflineRender and
//   endOfflineRender itself.
class OfflineRenderGate
{
public:
    // Audio thread. False while a render owns the engine: the block must not
    // touch the engine, the players or the MIDI buffers the render uses.
    bool tryEnterBlock() noexcept
    {
        blockRunning.store (true, std::memory_order_seq_cst);

        if (rendering.load (std::memory_order_seq_cst))
        {
            blockRunning.store (false, std::memory_order_seq_cst);
            return false;
        }

        return true;
    }

    void exitBlock() noexcept { blockRunning.store (false, std::memory_order_seq_cst); }

    // Message thread: from its return until endOfflineRender no block runs.
    void beginOfflineRender() noexcept
    {
        rendering.store (true, std::memory_order_seq_cst);

        while (blockRunning.load (std::memory_order_seq_cst))
            std::this_thread::yield();
    }

    void endOfflineRender() noexcept { rendering.store (false, std::memory_order_seq_cst); }

    bool isRenderingOffline() const noexcept { return rendering.load (std::memory_order_relaxed); }

    // processBlock's side for one block.
    class ScopedBlock
    {
    public:
        explicit ScopedBlock (OfflineRenderGate& gateToUse) noexcept
            : gate (gateToUse), wasEntered (gate.tryEnterBlock()) {}

        ~ScopedBlock()
        {
            if (wasEntered)
                gate.exitBlock();
        }

        ScopedBlock (const ScopedBlock&) = delete;
        ScopedBlock& operator= (const ScopedBlock&) = delete;

        bool entered() const noexcept { return wasEntered; }

    private:
        OfflineRenderGate& gate;
        const bool wasEntered;
    };

private:
    std::atomic<bool> rendering { false };     // written by the render (message thread)
    std::atomic<bool> blockRunning { false };  // written by processBlock (audio thread)
};
