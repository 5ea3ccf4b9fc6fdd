#include "platform/WebViewChildExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::atomic<int> ownHandlerCalls { 0 };

extern "C" void countTerminate (int) { ++ownHandlerCalls; }

// Forks a child that waits to be ended and ends it with SIGTERM, as the
// framework's web view does; returns its wait status.
int terminateAChildForkedNow()
{
    const auto child = fork();

    if (child == 0)
    {
        for (;;)
            pause();
    }

    usleep (20000);
    kill (child, SIGTERM);

    int status = 0;
    waitpid (child, &status, 0);
    return status;
}

struct OwnTerminateHandler
{
    OwnTerminateHandler()
    {
        struct sigaction action {};
        action.sa_handler = countTerminate;
        sigemptyset (&action.sa_mask);
        sigaction (SIGTERM, &action, &before);
    }

    ~OwnTerminateHandler() { sigaction (SIGTERM, &before, nullptr); }

    struct sigaction before {};
};
}

TEST (WebViewChildExit, AChildForkedUnderTheGuardExitsPlainlyOnTerminate)
{
    {
        platform::WebViewChildExitGuard guard;
        const auto status = terminateAChildForkedNow();
        ASSERT_TRUE (WIFEXITED (status)) << "the web view's wait loop only ends on a plain exit";
        EXPECT_EQ (WEXITSTATUS (status), 0);
    }

    // Without the guard a child ends by the signal (what made the wait spin).
    const auto status = terminateAChildForkedNow();
    EXPECT_TRUE (WIFSIGNALED (status));
}

TEST (WebViewChildExit, TheOwningProcessKeepsWhatItDidOnTerminate)
{
    OwnTerminateHandler own;
    ownHandlerCalls = 0;

    {
        platform::WebViewChildExitGuard guard;

        // A SIGTERM to ourselves while the guard is held reaches our own handler.
        raise (SIGTERM);
        EXPECT_EQ (ownHandlerCalls.load(), 1);
    }

    // And after the guard: our handler is in place again.
    raise (SIGTERM);
    EXPECT_EQ (ownHandlerCalls.load(), 2);

    struct sigaction now {};
    sigaction (SIGTERM, nullptr, &now);
    EXPECT_EQ (now.sa_handler, countTerminate);
}

TEST (WebViewChildExit, ThisProcessIsNoWebViewChild)
{
    EXPECT_FALSE (platform::isWebViewChildProcess());
}
