#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, writes that would make a file larger than the limit fail
// (as on a full disk), for root too, whose writes no folder permission stops.
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
