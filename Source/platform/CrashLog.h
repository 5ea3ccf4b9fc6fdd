#pragma once

#include <juce_core/juce_core.h>

// The standalone application's crash log: when a fatal signal arrives, the
// crashing thread writes the time, the operating system's name and a backtrace
// into "CrashLog.txt" (every line end CR LF), replacing the previous log.
//
// Writing happens inside a signal handler, so it is prepared beforehand:
// prepareCrashLog() keeps the path, the operating system's name and the local
// time offset in static storage and loads what the backtrace needs; the
// writer then uses only system calls on preformatted text (open, write,
// mkdir, backtrace_symbols_fd through a pipe). Best effort: a crash inside
// the dynamic loader or a corrupted stack can still defeat it.
namespace platform
{
    // Message thread, before the crash handler is installed and never while a
    // crash is being written. False when the path is too long to keep (no log
    // is written then).
    bool prepareCrashLog (const juce::File& logFile, const juce::String& operatingSystemName);

    // The crashing thread, from the crash handler. Does nothing unless
    // prepared. A second thread crashing meanwhile waits for the first one's
    // handler to end the process.
    void writeCrashLog (int signalNumber) noexcept;
}
