#include "platform/CrashLog.h"

#include "platform/InterruptibleCalls.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        constexpr std::size_t pathCapacity = 4096;
        constexpr std::size_t operatingSystemCapacity = 256;
        constexpr int maxFrames = 64;
        constexpr mode_t folderMode = 0755;
        constexpr mode_t fileMode = 0644;

        // Written by prepareCrashLog on the message thread before the handler
        // can run; read by the crashing thread. `prepared` orders the two.
        char logFilePath[pathCapacity] {};
        char logFolderPath[pathCapacity] {};
        char operatingSystem[operatingSystemCapacity] {};
        long utcOffsetSeconds = 0;
        std::atomic<bool> prepared { false };

        // The thread writing the log, 0 while none is.
        std::atomic<pid_t> writerThread { 0 };

        static_assert (std::atomic<bool>::is_always_lock_free, "used inside a signal handler");
        static_assert (std::atomic<pid_t>::is_always_lock_free, "used inside a signal handler");

        bool copyText (char* destination, std::size_t capacity, const char* source) noexcept
        {
            const auto length = std::strlen (source);
            if (length >= capacity)
                return false;
            std::memcpy (destination, source, length + 1);
            return true;
        }

        // Writes text with every lone "\n" turned into "\r\n", through a small
        // stack buffer and write(2) only.
        class CrLfWriter
        {
        public:
            explicit CrLfWriter (int fileDescriptor) noexcept : fd (fileDescriptor) {}
            ~CrLfWriter() { flush(); }

            CrLfWriter (const CrLfWriter&) = delete;
            CrLfWriter& operator= (const CrLfWriter&) = delete;

            void put (char c) noexcept
            {
                if (c == '\n' && previous != '\r')
                    putRaw ('\r');
                putRaw (c);
                previous = c;
            }

            void text (const char* s) noexcept
            {
                for (; *s != 0; ++s)
                    put (*s);
            }

            void bytes (const char* data, std::size_t size) noexcept
            {
                for (std::size_t i = 0; i < size; ++i)
                    put (data[i]);
            }

            void decimal (long long value, int minimumDigits = 1) noexcept
            {
                char digits[24];
                int count = 0;
                const bool negative = value < 0;
                unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long> (value)
                                                        : static_cast<unsigned long long> (value);
                do
                {
                    digits[count++] = static_cast<char> ('0' + static_cast<int> (magnitude % 10));
                    magnitude /= 10;
                } while (magnitude != 0 && count < 23);

                while (count < minimumDigits && count < 23)
                    digits[count++] = '0';

                if (negative)
                    put ('-');
                while (count > 0)
                    put (digits[--count]);
            }

            void flush() noexcept
            {
                std::size_t done = 0;
                while (done < used)
                {
                    const auto written = ::write (fd, buffer + done, used - done);
                    if (written < 0 && errno == EINTR)
                        continue;
                    if (written <= 0)
                        break;
                    done += static_cast<std::size_t> (written);
                }
                used = 0;
            }

        private:
            void putRaw (char c) noexcept
            {
                if (used == sizeof (buffer))
                    flush();
                buffer[used++] = c;
            }

            int fd;
            char buffer[512];
            std::size_t used = 0;
            char previous = 0;
        };

        // Creates the folder and any missing parents.
        void makeFolders (const char* folder) noexcept
        {
            char path[pathCapacity];
            if (! copyText (path, sizeof (path), folder))
                return;

            for (char* p = path + 1; *p != 0; ++p)
            {
                if (*p == '/')
                {
                    *p = 0;
                    ::mkdir (path, folderMode);
                    *p = '/';
                }
            }

            ::mkdir (path, folderMode);
        }

        // "12 Dec 2026 18:41:34" in local time, from the offset taken when the
        // log was prepared (localtime_r is not safe in a signal handler).
        void writeTimestamp (CrLfWriter& out) noexcept
        {
            static const char* const monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
            constexpr long long secondsPerDay = 86400;

            timespec now {};
            ::clock_gettime (CLOCK_REALTIME, &now);
            const long long localSeconds = static_cast<long long> (now.tv_sec) + utcOffsetSeconds;

            long long days = localSeconds / secondsPerDay;
            long long secondOfDay = localSeconds % secondsPerDay;
            if (secondOfDay < 0)
            {
                secondOfDay += secondsPerDay;
                --days;
            }

            // Civil date from days since 1970-01-01 (proleptic Gregorian).
            const long long shifted = days + 719468;
            const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
            const long long dayOfEra = shifted - era * 146097;
            const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
            const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
            const long long monthIndex = (5 * dayOfYear + 2) / 153;
            const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
            const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
            const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

            out.decimal (day);
            out.put (' ');
            out.text (monthNames[month - 1]);
            out.put (' ');
            out.decimal (year);
            out.put (' ');
            out.decimal (secondOfDay / 3600, 2);
            out.put (':');
            out.decimal ((secondOfDay / 60) % 60, 2);
            out.put (':');
            out.decimal (secondOfDay % 60, 2);
        }

        const char* signalName (int signalNumber) noexcept
        {
            switch (signalNumber)
            {
                case SIGSEGV: return "SIGSEGV";
                case SIGBUS:  return "SIGBUS";
                case SIGFPE:  return "SIGFPE";
                case SIGILL:  return "SIGILL";
                case SIGABRT: return "SIGABRT";
                case SIGSYS:  return "SIGSYS";
                default:      return "signal";
            }
        }

        // One frame per line. backtrace_symbols_fd writes "\n" line ends, so
        // each frame goes through a pipe and is copied with CR LF; without a
        // pipe the frames go straight into the file.
        void writeFrames (CrLfWriter& out, int fileDescriptor) noexcept
        {
            void* frames[maxFrames];
            const int frameCount = ::backtrace (frames, maxFrames);

            int pipeEnds[2];
            if (::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
            {
                out.flush();
                ::backtrace_symbols_fd (frames, frameCount, fileDescriptor);
                return;
            }

            for (int i = 0; i < frameCount; ++i)
            {
                ::backtrace_symbols_fd (frames + i, 1, pipeEnds[1]);

                char chunk[256];
                for (;;)
                {
                    const auto received = ::read (pipeEnds[0], chunk, sizeof (chunk));
                    if (received < 0 && errno == EINTR)
                        continue;
                    if (received <= 0)
                        break;
                    out.bytes (chunk, static_cast<std::size_t> (received));
                }
            }

            ::close (pipeEnds[0]);
            ::close (pipeEnds[1]);
        }
    }

    bool prepareCrashLog (const juce::File& logFile, const juce::String& operatingSystemName)
    {
        prepared.store (false, std::memory_order_release);

        if (! copyText (logFilePath, sizeof (logFilePath), logFile.getFullPathName().toRawUTF8())
            || ! copyText (logFolderPath, sizeof (logFolderPath), logFile.getParentDirectory().getFullPathName().toRawUTF8()))
            return false;

        operatingSystemName.copyToUTF8 (operatingSystem, sizeof (operatingSystem));

        const std::time_t now = std::time (nullptr);
        std::tm local {};
        utcOffsetSeconds = ::localtime_r (&now, &local) != nullptr ? local.tm_gmtoff : 0;

        // The first backtrace loads the unwinder, which allocates: do it here
        // rather than in the signal handler.
        void* frame[1];
        ::backtrace (frame, 1);

        prepared.store (true, std::memory_order_release);
        return true;
    }

    void writeCrashLog (int signalNumber) noexcept
    {
        if (! prepared.load (std::memory_order_acquire))
            return;

        // A fault inside the writer itself gives up at once (the framework's
        // handler then ends the process); another thread that crashes
        // meanwhile waits for the first one to finish and end it.
        pid_t expected = 0;
        const pid_t self = ::gettid();
        if (! writerThread.compare_exchange_strong (expected, self))
        {
            if (expected == self)
                return;
            for (;;)
                ::pause();
        }

        makeFolders (logFolderPath);

        // Async-signal-safe: open and errno only.
        const int fd = openRetryingInterrupts (logFilePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, fileMode);

        if (fd < 0)
            return;

        {
            CrLfWriter out (fd);
            out.text ("Stack trace recorded on ");
            writeTimestamp (out);
            out.text ("\nOperating system: ");
            out.text (operatingSystem);
            out.text ("\n\n");

            writeFrames (out, fd);

            out.text ("\n\nSignal: ");
            out.text (signalName (signalNumber));
            out.text (" (");
            out.decimal (signalNumber);
            out.text (")\n");
        }

        ::fsync (fd);
        ::close (fd);
    }
}
