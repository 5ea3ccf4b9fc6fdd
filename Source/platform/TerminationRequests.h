#pragma once

// The ways this system asks a running program to end: SIGTERM (logout,
// shutdown, a service manager, `kill`), SIGHUP (its terminal closed) and
// SIGINT (Ctrl+C). The standalone application turns each into the same polite
// request as its close button, so the settings are written on the way out.
namespace platform
{
    // Installs the handlers. Message thread, once, before the message loop
    // runs. Each handler fires once: a second signal of the same kind ends
    // the program at once, as a user pressing Ctrl+C twice expects.
    void catchTerminationRequests();

    // True once for every batch of requests that arrived since the last call.
    // Any thread; the application polls it from a message-thread timer.
    bool takeTerminationRequest() noexcept;
}
