/*
 * Runs one HTTP or HTTPS request on the calling thread through a libcurl multi handle, polling
 * until it ends, the deadline passes or a cancel comes. The Transfer owns both handles for one
 * request; its header and body callbacks fill the caller's Result and stop the transfer, by
 * returning 0, for a non-200 final status or a body past the bound, noting why in stoppedFor.
 * HttpExchange keeps a pointer to the running Transfer under a mutex so cancel() can wake its
 * poll. The cancelled flag stays set until reset(). The constructor runs the one-time library
 * setup before any request.
 */
#include "platform/HttpExchange.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <mutex>
#include <optional>

namespace platform
{
    namespace
    {
        // Below this many bytes a second for the stall time, a reply counts as stalled.
        constexpr long stalledBytesPerSecond = 100;

        bool startsWithIgnoringCase (const std::string& text, const char* prefix)
        {
            for (size_t i = 0; prefix[i] != 0; ++i)
                if (i >= text.size() || std::tolower ((unsigned char) text[i]) != prefix[i])
                    return false;

            return true;
        }

        bool isWebAddress (const std::string& address)
        {
            return startsWithIgnoringCase (address, "http://") || startsWithIgnoringCase (address, "https://");
        }

        // For example 1 ms gives 1 s, 1000 ms gives 1 s, 1001 ms gives 2 s, and 0 gives 0.
        long wholeSecondsRoundedUp (int milliseconds)
        {
            return ((long) milliseconds + 999) / 1000;
        }

        // Close-on-exec from the first instant: a program started by another
        // thread between socket() and a later fcntl() would inherit it.
        curl_socket_t openSocket (void*, curlsocktype, curl_sockaddr* address)
        {
            return ::socket (address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        }

        // A process forked meanwhile still holds a copy of the socket, which
        // close() alone would leave connected; shutdown() ends the connection
        // itself, for every copy.
        int closeSocket (void*, curl_socket_t socket)
        {
            ::shutdown (socket, SHUT_RDWR);
            return ::close (socket);
        }

        void setUpLibraryForGood()
        {
            // Runs once per process, through prepareLibrary's call_once.
            curl_global_init (CURL_GLOBAL_DEFAULT);

            // Never unloaded, even with the plug-in that brought it: a lookup
            // thread given up on runs the library's code until it returns.
            // The handle is kept open on purpose.
            Dl_info library {};

            // dladdr finds the shared object that holds curl_easy_init. RTLD_NOLOAD only returns a
            // handle to that already loaded object, and RTLD_NODELETE marks it as never unloaded.
            // When dladdr fails, nothing is pinned.
            if (dladdr (reinterpret_cast<void*> (&curl_easy_init), &library) != 0 && library.dli_fname != nullptr)
                dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    }

    //==============================================================================
    // One request's libcurl handles and what its callbacks collect. Made,
    // run and destroyed on the thread of perform(); cancel() only wakes it.
    class HttpExchange::Transfer
    {
    public:
        // Ready only when both handles exist, every option is set and the easy handle joined the
        // multi handle. The && stops at the first failure. A Transfer that is not ready leaves the
        // Result at its default failed outcome. added records the join, so the destructor removes
        // only a handle that was added.
        Transfer (const Request& request, Result& resultToFill)
            : result (resultToFill), maximumReplyBytes (request.maximumReplyBytes)
        {
            multi = curl_multi_init();
            easy = curl_easy_init();
            ready = multi != nullptr && easy != nullptr && setOptions (request)
                    && curl_multi_add_handle (multi, easy) == CURLM_OK;
            added = ready;
        }

        // The easy handle leaves the multi handle before either is cleaned up.
        ~Transfer()
        {
            if (added)
                curl_multi_remove_handle (multi, easy);

            if (easy != nullptr)
                curl_easy_cleanup (easy);

            if (multi != nullptr)
                curl_multi_cleanup (multi);
        }

        bool isReady() const noexcept { return ready; }

        // Any thread: makes a wait in run() return at once.
        void wake() { curl_multi_wakeup (multi); }

        // The status is read whatever the outcome, so a 404 stopped by the header callback still
        // reports 404. Values outside 1..999 leave statusCode at 0.
        Outcome run (std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& cancelRequested)
        {
            const auto outcome = transferUntilEnded (deadline, cancelRequested);

            long status = 0;

            if (curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0 && status < 1000)
                result.statusCode = (int) status;

            return outcome;
        }

    private:
        // The user agent is "curl/" followed by the running library's version string. With
        // FOLLOWLOCATION and MAXREDIRS at 0, a redirect ends with its own status and becomes
        // otherStatus. FORBID_REUSE closes each connection after its transfer. Because of the
        // short-circuit &&, a failing option stops the setup.
        bool setOptions (const Request& request)
        {
            const auto* version = curl_version_info (CURLVERSION_NOW);
            const std::string userAgent = std::string ("curl/") + (version != nullptr ? version->version : "");

            bool set = curl_easy_setopt (easy, CURLOPT_URL, request.address.c_str()) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 0L) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK
                       // A cancel never waits for a name lookup: its thread is left to end by itself.
                       && curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_OPENSOCKETFUNCTION, openSocket) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_CLOSESOCKETFUNCTION, closeSocket) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, receiveHeader) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_HEADERDATA, this) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, receiveBody) == CURLE_OK
                       && curl_easy_setopt (easy, CURLOPT_WRITEDATA, this) == CURLE_OK;

            if (set && request.connectTimeoutMs > 0)
            {
                // One value serves for both limits. With 10000 ms, connecting gets 10 s, and a
                // reply slower than 100 bytes a second for 10 s is aborted. A timeout of zero or
                // less leaves libcurl's defaults.
                const auto seconds = wholeSecondsRoundedUp (request.connectTimeoutMs);

                set = curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT, seconds) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, stalledBytesPerSecond) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, seconds) == CURLE_OK;
            }

            // The request keeps the data: it outlives the transfer.
            if (set && ! request.postData.empty())
                set = curl_easy_setopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) request.postData.size()) == CURLE_OK
                      && curl_easy_setopt (easy, CURLOPT_POSTFIELDS, request.postData.data()) == CURLE_OK;

            return set;
        }

        // Cancel is checked before and after curl_multi_perform, so a cancel that arrives during
        // perform is seen before the next wait. A wake() makes the poll return, and the next pass
        // then sees the flag.
        Outcome transferUntilEnded (std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& cancelRequested)
        {
            for (;;)
            {
                if (cancelRequested)
                    return Outcome::cancelled;

                int running = 0;

                if (curl_multi_perform (multi, &running) != CURLM_OK)
                    return Outcome::failed;

                if (running == 0)
                    return finishedOutcome();

                if (cancelRequested)
                    return Outcome::cancelled;

                // The ceiling keeps a fraction from counting as time up: 0.3 ms left becomes 1 ms
                // of waiting, not a timeout. The min with INT_MAX keeps the cast in range for long
                // deadlines.
                const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

                if (left <= 0)
                    return Outcome::timedOut;

                // Returns for the network, for libcurl's own time-outs, for
                // wake() and at the deadline, whichever comes first.
                if (curl_multi_poll (multi, nullptr, 0, (int) std::min<long long> (left, INT_MAX), nullptr) != CURLM_OK)
                    return Outcome::failed;
            }
        }

        // Every queued message is drained. code stays CURLE_FAILED_INIT when no done message names
        // this handle, and that counts as failed.
        Outcome finishedOutcome()
        {
            CURLcode code = CURLE_FAILED_INIT;
            int queued = 0;

            while (const auto* message = curl_multi_info_read (multi, &queued))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    code = message->data.result;

            // A callback that returned 0 makes libcurl report an error. The reason noted by the
            // callback comes first, so that error is not reported as failed.
            if (stoppedFor.has_value())
                return *stoppedFor;

            if (code != CURLE_OK)
                return Outcome::failed;

            long status = 0;
            curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);

            // A positive status other than 200 gives otherStatus; no status at all gives failed.
            if (status == 200)
                return Outcome::complete;

            return status > 0 ? Outcome::otherStatus : Outcome::failed;
        }

        // Each header line; the empty one ends a reply's headers. Returning
        // less than was given stops the transfer.
        static size_t receiveHeader (char* data, size_t size, size_t count, void* transferToFill)
        {
            auto& transfer = *static_cast<Transfer*> (transferToFill);
            const auto bytes = size * count;
            // The end of a header block is a bare blank line, either "\r\n" or "\n".
            const bool endOfHeaders = (bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n');

            // Once the final block has ended, any later header lines, such as trailers, pass
            // through untouched.
            if (! endOfHeaders || transfer.headersEnded)
                return bytes;

            long status = 0;
            curl_easy_getinfo (transfer.easy, CURLINFO_RESPONSE_CODE, &status);

            // An interim reply (100 Continue): the real one follows.
            if (status < 200)
                return bytes;

            transfer.headersEnded = true;

            // For example, a 301 ends here with otherStatus before any body byte. run() still
            // reports 301 as the statusCode.
            if (status != 200)
            {
                transfer.stoppedFor = Outcome::otherStatus;
                return 0;
            }

            curl_off_t announced = -1;

            // A Content-Length of -1 means none was announced, and 0 needs no check. With the
            // default bound of 4 MiB, an announced 5,000,000 bytes stops the reply at once. A
            // smaller size is reserved whole, in one step.
            if (curl_easy_getinfo (transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0)
            {
                if ((unsigned long long) announced > transfer.maximumReplyBytes)
                {
                    transfer.stoppedFor = Outcome::tooLarge;
                    return 0;
                }

                transfer.result.body.reserve ((size_t) announced);
            }

            return bytes;
        }

        static size_t receiveBody (char* data, size_t size, size_t count, void* transferToFill)
        {
            auto& transfer = *static_cast<Transfer*> (transferToFill);
            auto& body = transfer.result.body;
            const auto bytes = size * count;

            // The bound is tested as a subtraction, and body.size() never exceeds the bound, so
            // nothing wraps. With a bound of 100, a 90-byte body and an 11-byte piece, 11 > 10
            // gives tooLarge.
            if (bytes > transfer.maximumReplyBytes - body.size())
            {
                transfer.stoppedFor = Outcome::tooLarge;
                return 0;
            }

            // Doubling, within the bound: a long reply is copied a few times
            // in all, not once a piece.
            if (body.size() + bytes > body.capacity())
                body.reserve (std::min (transfer.maximumReplyBytes, std::max (body.size() + bytes, 2 * body.capacity())));

            // With capacity 16, size 10 and a 20-byte piece, the reserve above grows the body to
            // max(30, 32) = 32, capped by the bound.
            body.append (data, bytes);
            return bytes;
        }

        // This is perform()'s Result, which outlives the Transfer built inside perform().
        Result& result;
        const size_t maximumReplyBytes;
        CURLM* multi = nullptr;
        CURL* easy = nullptr;
        bool ready = false;
        bool added = false;
        // Set only by a final, non-interim header block, so the checks in receiveHeader run once
        // per reply.
        bool headersEnded = false;
        std::optional<Outcome> stoppedFor; // set by a callback that stopped the transfer
    };

    //==============================================================================
    void HttpExchange::prepareLibrary()
    {
        // The first call runs the setup. Concurrent callers wait until it has finished, and later
        // calls do nothing.
        static std::once_flag prepared;
        std::call_once (prepared, setUpLibraryForGood);
    }

    HttpExchange::HttpExchange()
    {
        prepareLibrary();
    }

    HttpExchange::~HttpExchange() = default;

    // A non-web address is refused before libcurl is touched. The deadline starts before the
    // Transfer is built, so setup time counts against it.
    HttpExchange::Result HttpExchange::perform (const Request& request)
    {
        Result result;

        if (! isWebAddress (request.address))
        {
            result.outcome = Outcome::refused;
            return result;
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (request.deadlineMs);
        Transfer transfer (request, result);

        if (! transfer.isReady())
            return result;

        {
            // Checking cancelled and publishing current under the same lock as cancel() leaves no
            // gap. Either cancel() sees current and wakes it, or this check sees the flag.
            const std::lock_guard<std::mutex> guard (transferLock);

            if (cancelled)
            {
                result.outcome = Outcome::cancelled;
                return result;
            }

            current = &transfer;
        }

        result.outcome = transfer.run (deadline, cancelled);

        {
            // current is cleared before the Transfer is destroyed at the end of perform, so
            // cancel() never wakes freed handles.
            const std::lock_guard<std::mutex> guard (transferLock);
            current = nullptr;
        }

        // Swapping with an empty string releases the reserved memory, which clear() would keep.
        if (result.outcome != Outcome::complete)
            std::string().swap (result.body);

        return result;
    }

    // Holding the lock keeps perform() from clearing and destroying current while wake() runs.
    void HttpExchange::cancel()
    {
        const std::lock_guard<std::mutex> guard (transferLock);
        cancelled = true;

        if (current != nullptr)
            current->wake();
    }

    // Clears the flag only; an exchange that was already cancelled keeps its outcome.
    void HttpExchange::reset()
    {
        const std::lock_guard<std::mutex> guard (transferLock);
        cancelled = false;
    }
}
