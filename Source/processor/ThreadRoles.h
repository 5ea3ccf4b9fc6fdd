#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Which of the processor's threads the calling thread is, answered on any
// thread without a lock (the message manager's own test takes a mutex, which
// the audio thread must not) and without a system call: pthread_self and a
// comparison.
//
// Each thread marks itself when it knows its role: the message thread in its
// timer, the audio thread at the start of every block. A thread's identity
// can be taken over by a new thread once it has ended, so a marked message
// thread that has ended (a plug-in's framework moves its message thread when
// the host offers a run loop) may look like a new thread; the audio thread's
// own mark is renewed with every block and wins, so the thread that renders
// is never taken for the message thread.
class ThreadRoles
{
public:
    // The message thread. A block it rendered itself (a test does) leaves
    // it no audio thread's role.
    void markMessageThread() noexcept
    {
        auto self = current();
        messageThread.store (self, std::memory_order_relaxed);
        audioThread.compare_exchange_strong (self, nullptr, std::memory_order_relaxed);
    }

    // The audio thread, at the start of each block.
    void markAudioThread() noexcept { audioThread.store (current(), std::memory_order_relaxed); }

    // Any thread.
    bool isMessageThread() const noexcept
    {
        const auto self = current();
        return self == messageThread.load (std::memory_order_relaxed) && self != audioThread.load (std::memory_order_relaxed);
    }

private:
    static juce::Thread::ThreadID current() noexcept { return juce::Thread::getCurrentThreadId(); }

    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
};
