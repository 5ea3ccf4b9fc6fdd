#include "platform/TerminationRequests.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace platform
{
    namespace
    {
        // Written by the signal handler (any thread the kernel picks), read and
        // cleared by the message thread: one lock-free word, the only thing a
        // handler may touch.
        std::atomic<bool> terminationRequested { false };
        static_assert (std::atomic<bool>::is_always_lock_free);

        void noteTerminationRequest (int)
        {
            terminationRequested.store (true);
        }
    }

    void catchTerminationRequests()
    {
        struct sigaction action {};
        action.sa_handler = noteTerminationRequest;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;

        for (const int signalNumber : { SIGTERM, SIGHUP, SIGINT })
            sigaction (signalNumber, &action, nullptr);
    }

    bool takeTerminationRequest() noexcept
    {
        return terminationRequested.exchange (false);
    }
}
