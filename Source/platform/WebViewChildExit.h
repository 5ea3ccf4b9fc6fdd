#pragma once

// The framework's Linux web view runs WebKit in a child process. Closing the
// view asks the child to quit, waits 1.5 s, then sends it SIGTERM and loops
// until the child reports a plain exit: a child ended by the signal never
// does, and the loop spins for ever (the host or the application hangs when
// the window closes on a busy machine). A web-view child that turns SIGTERM
// into a plain exit ends that wait.
namespace platform
{
    // Held while a web view is made: the child forked in that time (it
    // inherits the handler) exits plainly on SIGTERM. In the owning process
    // the handler does what was done before, and it is put back when the
    // guard ends.
    class WebViewChildExitGuard
    {
    public:
        WebViewChildExitGuard();
        ~WebViewChildExitGuard();

        void restore();

    private:
        bool installed = false;
    };

    // True in a process started as the web view's child of the standalone
    // application (it runs the program again with a marker argument, which
    // drops signal handlers); such a process is given the same plain exit
    // when the program loads.
    bool isWebViewChildProcess();
}
