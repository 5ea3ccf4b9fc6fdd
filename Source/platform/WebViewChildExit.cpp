#include "platform/WebViewChildExit.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    pid_t owningProcess = 0;
    struct sigaction previousAction {};

    extern "C" void exitPlainlyOnTerminate (int signalNumber)
    {
        if (getpid() != owningProcess)
            _exit (0);

        // The owner itself: as before. The signal is blocked while this
        // runs, so it arrives again as soon as the handler returns.
        sigaction (SIGTERM, &previousAction, nullptr);
        raise (signalNumber);
    }

    extern "C" void exitPlainly (int)
    {
        _exit (0);
    }

    constexpr const char* childMarker = "--juce-gtkwebkitfork-child";

    // At load: a web-view child of the standalone gets its plain exit before
    // the framework's main hands it to WebKit.
    const bool childExitsPlainly = []
    {
        if (! platform::isWebViewChildProcess())
            return false;

        struct sigaction action {};
        action.sa_handler = exitPlainly;
        sigemptyset (&action.sa_mask);
        return sigaction (SIGTERM, &action, nullptr) == 0;
    }();
}

namespace platform
{
    WebViewChildExitGuard::WebViewChildExitGuard()
    {
        owningProcess = getpid();

        struct sigaction action {};
        action.sa_handler = exitPlainlyOnTerminate;
        sigemptyset (&action.sa_mask);
        installed = sigaction (SIGTERM, &action, &previousAction) == 0;
    }

    WebViewChildExitGuard::~WebViewChildExitGuard()
    {
        restore();
    }

    void WebViewChildExitGuard::restore()
    {
        if (installed)
            sigaction (SIGTERM, &previousAction, nullptr);

        installed = false;
    }

    bool isWebViewChildProcess()
    {
        // The second argument of this process's command line.
        const int file = open ("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);

        if (file < 0)
            return false;

        char text[4096];
        const auto length = read (file, text, sizeof (text) - 1);
        close (file);

        if (length <= 0)
            return false;

        text[length] = 0;
        const auto firstLength = std::strlen (text);

        return (ssize_t) firstLength + 1 < length
            && std::strcmp (text + firstLength + 1, childMarker) == 0;
    }
}
