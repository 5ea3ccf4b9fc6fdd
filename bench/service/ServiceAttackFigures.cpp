// mrv-service under attack, measured on loopback (not a test; run by hand:
// build/bench/mrv_service_attack_figures). The built service runs with its
// defaults on a database of 1,000 shared programs (from 200 users); a
// legitimate client on 127.0.0.1 asks for the program list every 10 ms,
// alone and while each attack runs, and the service's resident memory is
// sampled. The attackers come from many loopback addresses (127.0.1.x and
// up), 25 connections each unless said otherwise, so that the per-address
// cap (64) does not stop them outright: the figures are those of an attack
// from many machines. Each attacker reopens whatever the service closes, for
// as long as the attack lasts; the last attack, an upload crowd, runs while
// other programs keep the disk busy. Then, each on a service of its own:
// downloads never read while bodies fill their budget, then lists never
// read on top, then answered connections up to near the connection cap
// (in a network namespace whose kernel holds 64 KB of a
// connection's sending, as over a real network: on loopback it takes a
// whole 4 MB reply at once), a list flood from 10 networks, and what
// senders spread over many addresses still take of the upload quotas, and
// a user's requests past a small connection cap while many addresses flood
// it with new connections. Then requests per second with a new
// connection per request, for 20 and 100 clients. Last, a service of its
// own on a full disk (a 64 MB tmpfs in a mount namespace of the bench's own,
// where unprivileged user namespaces are allowed): uploads of 1 MB until
// 507, deletions by their owners, again and again, then a restart on the
// full disk. Goals: every p99 under 1 s (a new request served within
// 100 ms), the service's own memory under 128 MiB, above 10,000 requests a
// second.
//
// `--memory [SERVICE ARGUMENTS]` runs only the never-read downloads, lists
// and answered connections, on a service started with those arguments
// (`--memory --max-connections 450`); `--past-the-cap` only the flood past
// the cap. Memory is in MiB: resident (VmRSS) and the service's own
// (RssAnon, without the database's mapped pages).

#include "service/ServiceTestSupport.h"

#include "CloudScript.h"
#include "HttpService.h"
#include "ServiceRoutes.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;

    const std::string cloudPath = serviceTest::cloudPath;
    constexpr int storedPrograms = 1000;
    constexpr auto measureTime = 5s;

    // The 200 users share from 200 addresses, each of a network of its own.
    std::string userAddress (int user)
    {
        return "10." + std::to_string (user / 100) + "." + std::to_string (user % 100) + ".1";
    }

    void seed (const std::string& path)
    {
        const std::string notes = "A program shared for the figures";
        const auto firstOwner = [] (int) { return std::string ("owner 0"); };
        const auto laterOwner = [] (int i) { return "owner " + std::to_string ((i + 1) % 200); };
        const auto firstSender = [] (int)
        { return userAddress (0); };
        const auto laterSender = [] (int i)
        { return userAddress ((i + 1) % 200); };

        // The first file is the largest a save takes: the range attack's target.
        serviceTest::insertFiles (path, 1, 1, "Program", notes, std::string (CloudScript::maximumDataChars, 'A'), firstOwner, firstSender);
        serviceTest::insertFiles (path, storedPrograms, 1, "Program", notes, std::string (4096, 'Q'), laterOwner, laterSender);
    }

    std::string attackerAddress (int index)
    {
        return "127.0." + std::to_string (1 + index / 250) + "." + std::to_string (1 + index % 250);
    }

    std::string saveBody (const std::string& name, const std::string& notes)
    {
        return serviceTest::saveBody (serviceTest::newDeviceId(), "Figures", 1, name, notes, "QUJD");
    }

    struct HordeOptions
    {
        int perAddress = 25;
        int firstAddress = 0;      // its addresses start at addressOf (firstAddress)
        bool readsNothing = false; // never reads a byte of what the service sends
        int workers = 1;           // threads, each keeping its part of the connections
        std::function<std::string (int index)> addressOf = attackerAddress;
    };

    // Keeps `count` connections open, each sending `head` first and then, on
    // every round, `trickle` (nothing when empty); reopens what the service
    // closes. A send waits at most 2 s (a head the service stopped reading).
    class ConnectionHorde
    {
    public:
        ConnectionHorde (int portToUse, int count, std::string headToSend, std::string trickleToSend, std::chrono::milliseconds roundTime,
                         HordeOptions optionsToUse = {})
            : port (portToUse), head (std::move (headToSend)), trickle (std::move (trickleToSend)), round (roundTime),
              options (optionsToUse), sockets ((std::size_t) count, -1)
        {
            for (int w = 0; w < options.workers; ++w)
                workers.emplace_back ([this, w]
                                      { run ((std::size_t) w); });
        }

        ~ConnectionHorde()
        {
            running = false;

            for (auto& worker : workers)
                worker.join();

            for (const int socket : sockets)
                if (socket >= 0)
                    ::close (socket);
        }

        int reopened() const { return reopenCount; }

    private:
        void open (std::size_t i)
        {
            if (sockets[i] >= 0)
                ::close (sockets[i]);

            sockets[i] = rawHttp::connectFrom (options.addressOf (options.firstAddress + (int) i / options.perAddress), port);

            const timeval sendTimeout { 2, 0 };

            if (sockets[i] >= 0)
                ::setsockopt (sockets[i], SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof (sendTimeout));

            for (std::size_t sent = 0; sockets[i] >= 0 && sent < head.size() && running;)
            {
                const auto count = ::send (sockets[i], head.data() + sent, head.size() - sent, MSG_NOSIGNAL);

                if (count <= 0)
                    break;

                sent += (std::size_t) count;
            }
        }

        bool isClosed (int socket)
        {
            if (options.readsNothing)
            {
                pollfd hungUp { socket, POLLRDHUP, 0 };
                return ::poll (&hungUp, 1, 0) == 1 && (hungUp.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
            }

            char buffer[1024];
            const auto received = ::recv (socket, buffer, sizeof (buffer), MSG_DONTWAIT);
            return received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }

        // The worker's part: every workers-th connection from `first` on.
        void run (std::size_t first)
        {
            const auto step = (std::size_t) options.workers;

            for (std::size_t i = first; i < sockets.size() && running; i += step)
                open (i);

            while (running)
            {
                for (std::size_t i = first; i < sockets.size() && running; i += step)
                {
                    if (sockets[i] < 0 || isClosed (sockets[i])
                        || (! trickle.empty() && ::send (sockets[i], trickle.data(), trickle.size(), MSG_NOSIGNAL) <= 0))
                    {
                        open (i);
                        ++reopenCount;
                    }
                }

                std::this_thread::sleep_for (round);
            }
        }

        const int port;
        const std::string head, trickle;
        const std::chrono::milliseconds round;
        const HordeOptions options;
        std::vector<int> sockets;
        std::atomic<bool> running { true };
        std::atomic<int> reopenCount { 0 };
        std::vector<std::thread> workers;
    };

    // Connections that send header lines as fast as they can until
    // `totalBytes` have gone out, reconnecting whenever they are cut off.
    class HeaderFlood
    {
    public:
        HeaderFlood (int port, int connections, std::size_t totalBytes)
        {
            for (int c = 0; c < connections; ++c)
                workers.emplace_back ([this, port, c, totalBytes]
                {
                    const std::string line = "X-Flood: " + std::string (1000, 'f') + "\r\n";
                    std::string block;

                    while (block.size() < 64 * 1024)
                        block += line;

                    while (running && sent < totalBytes)
                    {
                        const int socket = rawHttp::connectFrom (attackerAddress (c), port);
                        const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
                        ::send (socket, start.data(), start.size(), MSG_NOSIGNAL);

                        for (ssize_t count; running && sent < totalBytes
                                            && (count = ::send (socket, block.data(), block.size(), MSG_NOSIGNAL)) > 0;)
                            sent += (std::size_t) count;

                        ::close (socket);
                        ++connectionsUsed;
                    }
                });
        }

        ~HeaderFlood()
        {
            running = false;

            for (auto& worker : workers)
                worker.join();
        }

        std::atomic<std::size_t> sent { 0 };
        std::atomic<int> connectionsUsed { 0 };

    private:
        std::atomic<bool> running { true };
        std::vector<std::thread> workers;
    };

    // Clients that send the same request again and again, each from an
    // address of its own, a new connection each time.
    class RepeatedRequests
    {
    public:
        RepeatedRequests (int port, int clients, const std::string& message)
        {
            for (int c = 0; c < clients; ++c)
                workers.emplace_back ([this, port, c, message]
                {
                    const rawHttp::Client client (port, attackerAddress (c));

                    while (running)
                    {
                        const auto reply = client.exchange (message, 3000);
                        replyBytes += reply ? reply->body.size() : 0;
                        ++requests;
                    }
                });
        }

        ~RepeatedRequests()
        {
            running = false;

            for (auto& worker : workers)
                worker.join();
        }

        std::atomic<std::size_t> replyBytes { 0 };
        std::atomic<int> requests { 0 };

    private:
        std::atomic<bool> running { true };
        std::vector<std::thread> workers;
    };

    // Uploads from each of the addresses, one after another as fast as they
    // are answered, until stopped; counts those accepted.
    class UploadCrowd
    {
    public:
        UploadCrowd (int port, std::vector<std::string> addresses, std::function<std::string()> makeBody)
        {
            for (auto& address : addresses)
                workers.emplace_back ([this, port, address, makeBody]
                {
                    const rawHttp::Client client (port, address);

                    while (running)
                    {
                        const auto reply = client.postForm (cloudPath, makeBody());
                        (reply && reply->status == 200 ? accepted : refused) += 1;
                    }
                });
        }

        ~UploadCrowd() { stop(); }

        void stop()
        {
            running = false;

            for (auto& worker : workers)
                if (worker.joinable())
                    worker.join();
        }

        std::atomic<int> accepted { 0 }, refused { 0 };

    private:
        std::atomic<bool> running { true };
        std::vector<std::thread> workers;
    };

    // Other programs writing to the same disk (a build, a test run): each
    // writer writes a large file and syncs it, over and over, so that every
    // sync of the service's waits behind theirs.
    class DiskLoad
    {
    public:
        DiskLoad (const std::filesystem::path& folder, int writers)
        {
            for (int w = 0; w < writers; ++w)
                workers.emplace_back ([this, path = folder / ("disk-load-" + std::to_string (w) + ".bin")]
                {
                    const std::vector<char> block (1024 * 1024, 'd');

                    while (running)
                    {
                        std::FILE* file = std::fopen (path.c_str(), "wb");

                        for (int m = 0; file != nullptr && running && m < 256; ++m, ++megabytes)
                            std::fwrite (block.data(), 1, block.size(), file);

                        if (file != nullptr)
                        {
                            ::fsync (::fileno (file));
                            std::fclose (file);
                        }
                    }

                    std::filesystem::remove (path);
                });
        }

        ~DiskLoad()
        {
            running = false;

            for (auto& worker : workers)
                worker.join();
        }

        std::atomic<long> megabytes { 0 };

    private:
        std::atomic<bool> running { true };
        std::vector<std::thread> workers;
    };

    struct Figures
    {
        double p50Ms = 0, p99Ms = 0, worstMs = 0;
        int failures = 0, requests = 0;
        long peakResidentKb = 0, peakAnonymousKb = 0;
    };

    // The legitimate client's list requests for measureTime, with the service's memory sampled meanwhile.
    Figures measure (const ServiceProcess& service)
    {
        Figures figures;
        std::vector<double> latencies;
        const rawHttp::Client client (service.getPort());
        const auto end = Clock::now() + measureTime;

        while (Clock::now() < end)
        {
            const auto start = Clock::now();
            const auto reply = client.get (cloudPath + "?a=list&ftp=1");
            latencies.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
            figures.failures += reply && reply->status == 200 ? 0 : 1;
            figures.peakResidentKb = std::max (figures.peakResidentKb, service.residentKilobytes());
            figures.peakAnonymousKb = std::max (figures.peakAnonymousKb, service.ownKilobytes());
            std::this_thread::sleep_for (10ms);
        }

        std::sort (latencies.begin(), latencies.end());
        figures.requests = (int) latencies.size();
        figures.p50Ms = latencies[latencies.size() / 2];
        figures.p99Ms = latencies[std::min (latencies.size() - 1, latencies.size() * 99 / 100)];
        figures.worstMs = latencies.back();
        return figures;
    }

    void print (const char* scenario, const Figures& figures, const std::string& note = {})
    {
        std::printf ("%-34s p50 %7.2f ms  p99 %7.2f ms  worst %7.2f ms  failed %d/%d  peak memory %6.1f MiB (own %6.1f MiB)  %s\n",
                     scenario, figures.p50Ms, figures.p99Ms, figures.worstMs, figures.failures, figures.requests,
                     figures.peakResidentKb / 1024.0, figures.peakAnonymousKb / 1024.0, note.c_str());
        std::fflush (stdout);
    }

    // The descriptors the service holds open: its connections, and a few of its own.
    int openDescriptors (const ServiceProcess& service)
    {
        std::error_code error;
        const std::filesystem::directory_iterator descriptors ("/proc/" + std::to_string (service.getProcessId()) + "/fd", error);
        return error ? 0 : (int) std::distance (begin (descriptors), end (descriptors));
    }

    // The machine's load over the last minute, as the figures' condition.
    void printLoad()
    {
        double load[1] = {};
        std::printf ("(%u cores, load average %.1f)\n", std::thread::hardware_concurrency(), ::getloadavg (load, 1) == 1 ? load[0] : 0.0);
    }

    // Requests a second with a new connection for each, `clients` at once,
    // each from an address of its own (127.0.200.x) as users are.
    double requestsPerSecond (int port, int clients, const std::string& target)
    {
        std::atomic<long> answered { 0 }, failed { 0 };
        std::atomic<bool> running { true };
        std::vector<std::thread> workers;

        for (int c = 0; c < clients; ++c)
            workers.emplace_back ([&, c]
            {
                const rawHttp::Client client (port, "127.0.200." + std::to_string (1 + c));

                while (running)
                {
                    const auto reply = client.get (target);
                    (reply && reply->status == 200 ? answered : failed) += 1;
                }
            });

        const auto start = Clock::now();
        std::this_thread::sleep_for (measureTime);
        running = false;

        for (auto& worker : workers)
            worker.join();

        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

        if (failed > 0)
            std::printf ("  (%ld requests failed)\n", failed.load());

        return (double) answered / seconds;
    }

    // Uploads of 1 MB (each from a device and a network of its own) until the
    // disk is full, then ten of them deleted by their owners, over and over
    // until stopped (after a round of deletions). The service's only
    // uploader: its files take the ids after the seeded ones, in turn.
    class DiskFiller
    {
    public:
        DiskFiller (int port, const serviceTest::SmallDisk& diskToWatch) : disk (diskToWatch)
        {
            worker = std::thread ([this, port]
                                  { run (port); });
        }

        ~DiskFiller() { stop(); }

        bool waitUntilFull()
        {
            for (const auto end = Clock::now() + 2min; Clock::now() < end; std::this_thread::sleep_for (10ms))
                if (refused + failed > 0)
                    return refused > 0;

            return false;
        }

        void stop()
        {
            running = false;

            if (worker.joinable())
                worker.join();
        }

        std::atomic<int> stored { 0 }, refused { 0 }, failed { 0 }, deleted { 0 }, deletionsFailed { 0 };
        std::int64_t leastFreedBytes = -1; // by one deletion, on the disk

    private:
        void run (int port)
        {
            const std::string data (CloudScript::maximumDataChars, 'A');
            std::vector<std::pair<std::int64_t, std::string>> files; // id, owner
            std::int64_t nextId = storedPrograms + 2;

            for (int sender = 0;; ++sender)
            {
                const auto owner = serviceTest::newDeviceId();
                const auto address = "127." + std::to_string (10 + sender / 250) + "." + std::to_string (sender % 250) + ".1";
                const auto reply = rawHttp::Client (port, address).postForm (cloudPath, serviceTest::saveBody (owner, "Filler", 1, "Fills the disk", "", data));

                if (reply && reply->status == 200)
                {
                    ++stored;
                    files.emplace_back (nextId++, owner);
                    continue;
                }

                (reply && reply->status == 507 ? refused : failed) += 1;

                for (int d = 0; d < 10 && ! files.empty(); ++d)
                {
                    const auto [id, fileOwner] = files.front();
                    files.erase (files.begin());
                    const auto freeBefore = disk.freeBytes();
                    const auto deletion = rawHttp::Client (port).get (cloudPath + "?a=del&fid=" + std::to_string (id) + "&did="
                                                                      + serviceTest::formEscaped (fileOwner));
                    const auto freed = disk.freeBytes() - freeBefore;
                    (deletion && deletion->status == 200 ? deleted : deletionsFailed) += 1;
                    leastFreedBytes = leastFreedBytes < 0 ? freed : std::min (leastFreedBytes, freed);
                }

                // Only after a round of deletions: the service then stops
                // with room on the disk (its log emptied and gone).
                if (! running)
                    return;
            }
        }

        const serviceTest::SmallDisk& disk;
        std::atomic<bool> running { true };
        std::thread worker;
    };

    void fullDiskFigures (const std::filesystem::path& folder)
    {
        const auto diskFolder = folder / "small-disk";
        std::filesystem::create_directories (diskFolder);
        serviceTest::SmallDisk disk (diskFolder.string(), 64);

        if (! disk.isReady())
        {
            std::printf ("on a full disk: not measured (no unprivileged mount namespace here)\n");
            return;
        }

        const auto seedPath = (folder / "full-disk-seed.db").string();
        seed (seedPath);
        const auto databasePath = disk.folder + "/service.db";
        disk.run ({ "/bin/cp", seedPath, databasePath });

        // Its stderr (a line for each time it found the disk full) apart from the figures.
        int starts = 0;
        const auto start = [&]
        {
            const auto errorLog = folder / ("full-disk-stderr-" + std::to_string (++starts) + ".txt");
            return std::make_unique<ServiceProcess> (MRV_SERVICE_APP, databasePath, std::vector<std::string> {}, errorLog.string(),
                                                     disk.launcher());
        };

        auto service = start();

        if (! service->isListening())
        {
            std::printf ("on a full disk: the service did not start\n");
            return;
        }

        // Full before the measuring starts.
        DiskFiller filler (service->getPort(), disk);
        const auto full = filler.waitUntilFull();
        const auto figures = measure (*service);
        filler.stop();

        print (full ? "on a full disk (64 MB)" : "on a 64 MB disk, never full", figures,
               std::to_string (filler.stored.load()) + " uploads of 1 MB stored, " + std::to_string (filler.refused.load()) + " refused (507), "
                   + std::to_string (filler.failed.load()) + " failed otherwise; "
                   + std::to_string (filler.deleted.load()) + " deletions answered, " + std::to_string (filler.deletionsFailed.load()) + " failed; each freed at least "
                   + std::to_string (filler.leastFreedBytes / 1024) + " KB");

        // Stopped, the disk filled to the last byte, started again.
        ::kill (service->getProcessId(), SIGTERM);

        if (! service->waitForExit (10000))
            std::printf ("  the service did not stop within 10 s\n");

        disk.fillUp();
        const auto freeAtStart = disk.freeBytes();
        service = start();

        if (! service->isListening())
        {
            std::printf ("  restart on the full disk: the service did not start\n");
            return;
        }

        const auto list = rawHttp::Client (service->getPort()).get (cloudPath + "?a=list&ftp=1");
        const auto download = rawHttp::Client (service->getPort()).get (cloudPath + "?a=load&fid=1");
        const auto refused = rawHttp::Client (service->getPort())
                                 .postForm (cloudPath, serviceTest::saveBody (serviceTest::newDeviceId(), "Filler", 1, "After the restart", "",
                                                                              std::string (CloudScript::maximumDataChars, 'A')));
        std::printf ("  restarted with %lld KB free: list %d, download %d, upload %d\n", (long long) freeAtStart / 1024,
                     list ? list->status : 0, download ? download->status : 0, refused ? refused->status : 0);
    }

    // A service of its own on a freshly seeded database in the folder, with
    // its defaults but for the arguments given.
    std::unique_ptr<ServiceProcess> freshService (const std::filesystem::path& folder, const std::string& name,
                                                  const std::vector<std::string>& serviceArguments = {})
    {
        const auto databasePath = (folder / (name + ".db")).string();
        seed (databasePath);
        auto service = std::make_unique<ServiceProcess> (MRV_SERVICE_APP, databasePath, serviceArguments);

        if (! service->isListening())
            std::fprintf (stderr, "mrv-service did not start\n");

        return service->isListening() ? std::move (service) : nullptr;
    }

    constexpr const char* neverReadDownloadsArgument = "--never-read-downloads";
    constexpr const char* memoryOnlyArgument = "--memory";
    constexpr const char* pastTheCapOnlyArgument = "--past-the-cap";

    // A user's downloads of the largest file, one after another from an
    // address of a network no attacker uses, until stopped: how many were
    // answered and how many refused.
    class UserDownloads
    {
    public:
        explicit UserDownloads (int port)
        {
            worker = std::thread ([this, port]
                                  {
                const rawHttp::Client client (port, "127.0.250.1");

                while (running)
                {
                    const auto reply = client.get (cloudPath + "?a=load&fid=1");
                    (reply && reply->status == 200 ? answered : refused) += 1;
                    std::this_thread::sleep_for (100ms);
                } });
        }

        ~UserDownloads() { stop(); }

        void stop()
        {
            running = false;

            if (worker.joinable())
                worker.join();
        }

        std::string summary() const
        {
            return "a user's downloads: " + std::to_string (refused) + " of " + std::to_string (answered + refused) + " refused";
        }

        std::atomic<int> answered { 0 }, refused { 0 };

    private:
        std::atomic<bool> running { true };
        std::thread worker;
    };

    // Bodies up to their budget (12 addresses x 2 stalled 4 MB bodies) and,
    // from 12 more addresses each in a /24 of its own, 4 downloads each of
    // the largest file a save takes, never read: more than the downloads'
    // share. Then, on top, lists never read from 4 more /24s (2 addresses
    // each, 20 lists an address). Run in the network namespace below.
    int neverReadDownloads (const std::filesystem::path& folder, const std::vector<std::string>& serviceArguments)
    {
        const auto service = freshService (folder, "downloads", serviceArguments);

        if (service == nullptr)
            return 1;

        const int port = service->getPort();
        const auto declared = 4 * 1024 * 1024;
        const auto bodyHead = "POST " + cloudPath + " HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                                    "Content-Length: "
                              + std::to_string (declared) + "\r\n\r\n" + std::string (declared - 16, 'a');
        ConnectionHorde bodies (port, 24, bodyHead, {}, 100ms, { 2, 0, false, 24 });
        std::this_thread::sleep_for (1s);

        // Kept alive: a connection refused (503) or answered waits, unread, until the service closes it.
        const auto networkOfItsOwn = [] (int index)
        { return "127.0." + std::to_string (20 + index) + ".1"; };
        ConnectionHorde downloads (port, 48, "GET " + cloudPath + "?a=load&fid=1 HTTP/1.1\r\nHost: a\r\n\r\n", {}, 100ms,
                                   { 4, 0, true, 1, networkOfItsOwn });
        std::this_thread::sleep_for (1s);

        UserDownloads user (port);
        auto figures = measure (*service);
        user.stop();
        print ("during never-read downloads", figures,
               user.summary() + "; " + std::to_string (bodies.reopened()) + " bodies and " + std::to_string (downloads.reopened())
                   + " downloads reopened");

        const auto twoANetwork = [] (int index)
        { return "127.0." + std::to_string (40 + index / 2) + "." + std::to_string (1 + index % 2); };
        ConnectionHorde lists (port, 160, "GET " + cloudPath + "?a=list&ftp=1 HTTP/1.1\r\nHost: a\r\n\r\n", {}, 100ms,
                               { 20, 0, true, 1, twoANetwork });
        std::this_thread::sleep_for (1s);
        figures = measure (*service);
        print ("  and never-read lists (4 /24s)", figures, std::to_string (lists.reopened()) + " lists reopened");

        // Then, on top, the rest of the connection cap (2,000) filled with
        // answered connections: 68 more addresses, 25 each, that ask for
        // the probe every 2 s on connections they keep open.
        const auto answeredAddress = [] (int index)
        { return "127.0." + std::to_string (60 + index / 25) + "." + std::to_string (1 + index % 25); };
        const std::string probe = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
        ConnectionHorde answered (port, 1700, probe, probe, 2000ms, { 25, 0, false, 4, answeredAddress });
        std::this_thread::sleep_for (3s);
        figures = measure (*service);
        print ("  and 1,700 answered connections", figures,
               std::to_string (answered.reopened()) + " reopened; " + std::to_string (openDescriptors (*service))
                   + " descriptors open at the end");
        return 0;
    }

    // The scenario above in a child of this program, in a user and network
    // namespace of its own whose kernel holds at most 64 KB of what a
    // connection sends, as over a real network (on loopback it takes a 4 MB
    // reply whole, and a client that does not read costs the service nothing).
    void runNeverReadDownloads (const std::filesystem::path& folder, const std::vector<std::string>& serviceArguments = {})
    {
        const std::string setUp = "PATH=/usr/sbin:/sbin:$PATH; ip link set lo up && echo '4096 16384 65536' > /proc/sys/net/ipv4/tcp_wmem";
        std::fflush (stdout);

        if (! std::filesystem::exists ("/usr/bin/unshare") || ServiceProcess::run ({ "/usr/bin/unshare", "-rn", "/bin/sh", "-c", setUp }) != 0)
        {
            std::printf ("%-34s (no network namespace of our own here)\n", "during never-read downloads");
            return;
        }

        const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();

        std::vector<std::string> command { "/usr/bin/unshare", "-rn", "/bin/sh", "-c", setUp + " && exec \"$@\"", "sh", self,
                                           neverReadDownloadsArgument, folder.string() };
        command.insert (command.end(), serviceArguments.begin(), serviceArguments.end());

        if (ServiceProcess::run (command) != 0)
            std::printf ("%-34s (failed)\n", "during never-read downloads");
    }

    std::size_t occurrences (const std::string& text, const std::string& what)
    {
        std::size_t found = 0;

        for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
            ++found;

        return found;
    }

    // 20 addresses in 10 /24s share files with the longest names XML must
    // escape, as fast as they are answered, on a service of its own.
    void tenNetworkListFlood (const std::filesystem::path& folder)
    {
        const auto service = freshService (folder, "list-flood");

        if (service == nullptr)
            return;

        const int port = service->getPort();
        std::vector<std::string> addresses;

        for (int a = 0; a < 20; ++a)
            addresses.push_back ("127.0." + std::to_string (60 + a / 2) + "." + std::to_string (1 + a % 2));

        const auto start = Clock::now();
        UploadCrowd flood (port, addresses, []
                           { return saveBody (std::string (256, '"'), std::string (1024, '"')); });
        const auto figures = measure (*service);
        flood.stop();

        const auto list = rawHttp::Client (port).get (cloudPath + "?a=list&ftp=1");
        const auto entries = occurrences (list->body, "<FILE ");
        const auto earlier = occurrences (list->body, "\"Program\"");
        print ("during a 10-network list flood", figures,
               std::to_string (flood.accepted) + " flood files taken in "
                   + std::to_string (std::chrono::duration_cast<std::chrono::seconds> (Clock::now() - start).count()) + " s; listed: "
                   + std::to_string (earlier) + " of 1001 earlier programs, " + std::to_string (entries - earlier) + " flood files, "
                   + std::to_string (list->body.size() / 1024) + " KB");
    }

    // From each address, uploads one after another until a quota refuses
    // one (429, or 503 for the service's); how many were taken and when the
    // last one was, in seconds from the start.
    std::pair<int, double> uploadUntilRefused (int port, const std::vector<std::string>& addresses)
    {
        std::atomic<int> accepted { 0 };
        std::atomic<long> lastAcceptedUs { 0 };
        std::vector<std::thread> workers;
        const auto start = Clock::now();

        for (const auto& address : addresses)
            workers.emplace_back ([&, address]
                                  {
                const rawHttp::Client client (port, address);

                for (;;)
                {
                    const auto reply = client.postForm (cloudPath, saveBody ("Quota grab", "Takes what all share"));

                    if (! reply || reply->status == 429 || (reply->status == 503 && reply->body.find ("no more uploads") != std::string::npos))
                        break;

                    if (reply->status != 200)
                        continue;   // too busy for now

                    ++accepted;
                    const long us = (long) std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - start).count();

                    for (long seen = lastAcceptedUs; seen < us && ! lastAcceptedUs.compare_exchange_weak (seen, us);) {}
                } });

        for (auto& worker : workers)
            worker.join();

        return { accepted.load(), lastAcceptedUs / 1e6 };
    }

    // What senders spread over many addresses still take of the upload
    // quotas, each case on a service of its own with the defaults.
    void distributedSenders (const std::filesystem::path& folder)
    {
        std::printf ("\nsenders spread over many addresses (a service of its own each):\n");

        if (const auto service = freshService (folder, "quota-grab"))
        {
            std::vector<std::string> addresses;

            for (int a = 0; a < 50; ++a)
                addresses.push_back ("127.0." + std::to_string (70 + a) + ".1");

            const auto [taken, seconds] = uploadUntilRefused (service->getPort(), addresses);
            const auto user = rawHttp::Client (service->getPort()).postForm (cloudPath, saveBody ("My program", "Shared by a user"));
            std::printf ("  50 addresses in 50 /24s: %d uploads taken in %.2f s; a user's upload then: %d\n", taken, seconds,
                         user ? user->status : 0);
        }

        if (const auto service = freshService (folder, "neighbours"))
        {
            const auto [taken, seconds] = uploadUntilRefused (service->getPort(), { "127.0.130.1", "127.0.130.2", "127.0.130.3" });
            const auto neighbour = rawHttp::Client (service->getPort(), "127.0.130.4").postForm (cloudPath, saveBody ("Mine", "A neighbour's"));
            std::printf ("  3 addresses of one /24: %d uploads taken in %.2f s; a neighbour's upload then: %d\n", taken, seconds,
                         neighbour ? neighbour->status : 0);
        }
    }

    // One request on a connection kept open: the status of its reply, or 0
    // when the connection was closed (or nothing came for a minute) first.
    int exchangeKeepingOpen (int socket, const std::string& message)
    {
        if (::send (socket, message.data(), message.size(), MSG_NOSIGNAL) != (ssize_t) message.size())
            return 0;

        std::string received;
        char buffer[4096];

        for (;;)
        {
            if (const auto headEnd = received.find ("\r\n\r\n"); headEnd != std::string::npos)
            {
                const auto reply = rawHttp::parse (received);

                if (! reply)
                    return 0;

                const auto length = std::strtoul (reply->header ("Content-Length").c_str(), nullptr, 10);

                if (received.size() >= headEnd + 4 + length)
                    return reply->status;
            }

            pollfd readable { socket, POLLIN, 0 };

            if (::poll (&readable, 1, rawHttp::patientReplyMs) <= 0)
                return 0;

            const auto count = ::recv (socket, buffer, sizeof (buffer), 0);

            if (count <= 0)
                return 0;

            received.append (buffer, (std::size_t) count);
        }
    }

    // Past a connection cap of 20, on a service of its own: one address
    // keeps twice the cap open with bodies sent at twice the pace a body must
    // keep (every connection busy, none idle), and 100 more addresses each
    // ask for the probe on a new connection, one after another, as fast as
    // they are answered. Meanwhile a user asks for the probe on a new
    // connection each time, then 300 times more on one connection kept
    // open once answered.
    void pastTheConnectionCap (const std::filesystem::path& folder)
    {
        const auto service = freshService (folder, "past-the-cap", { "--max-connections", "20" });

        if (service == nullptr)
            return;

        const int port = service->getPort();
        const auto bodyHead = "POST " + cloudPath + " HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                                    "Content-Length: "
                              + std::to_string (ServiceRoutes::maximumBodyBytes) + "\r\n\r\n";
        ConnectionHorde bodies (port, 40, bodyHead, std::string (HttpService::minimumBodyBytesPerSecond / 2, 'a'), 250ms, { 40 });
        RepeatedRequests flood (port, 100, "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
        std::this_thread::sleep_for (1s);

        int fresh = 0, freshUnanswered = 0;
        const rawHttp::Client user (port);

        for (const auto end = Clock::now() + measureTime; Clock::now() < end; ++fresh)
        {
            const auto reply = user.get ("/");
            freshUnanswered += reply && reply->status == 200 ? 0 : 1;
        }

        // A connection kept open once it has been answered (a new one
        // closed unanswered is tried again, as above).
        const std::string probe = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
        int socket = -1;

        for (int tries = 0; tries < 100 && socket < 0; ++tries)
        {
            socket = rawHttp::connectFrom ("127.0.0.1", port);

            if (socket >= 0 && exchangeKeepingOpen (socket, probe) != 200)
            {
                ::close (socket);
                socket = -1;
            }
        }

        constexpr int keptOpenRequests = 300;
        int keptOpenAnswered = 0;

        for (int i = 0; i < keptOpenRequests && socket >= 0; ++i)
            keptOpenAnswered += exchangeKeepingOpen (socket, probe) == 200 ? 1 : 0;

        if (socket >= 0)
            ::close (socket);

        std::printf ("past a cap of 20 connections (40 busy ones of one address reopened %d times, %d requests of 100 more):\n"
                     "  a user's new connections: %d of %d closed without a reply (%.2f %%); on one connection kept open: %d of %d answered\n",
                     bodies.reopened(), flood.requests.load(), freshUnanswered, fresh, 100.0 * freshUnanswered / std::max (1, fresh),
                     keptOpenAnswered, keptOpenRequests);
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    rlimit limit {};
    getrlimit (RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit (RLIMIT_NOFILE, &limit);

    if (argc >= 3 && std::string (argv[1]) == neverReadDownloadsArgument)
        return neverReadDownloads (argv[2], { argv + 3, argv + argc });

    const auto folder = std::filesystem::temp_directory_path() / ("mrv-service-figures-" + std::to_string (::getpid()));
    std::filesystem::create_directories (folder);
    printLoad();

    // Only the memory figures (the never-read downloads and lists, then the
    // answered connections), with the service's own arguments after it.
    if (argc >= 2 && std::string (argv[1]) == memoryOnlyArgument)
    {
        runNeverReadDownloads (folder, { argv + 2, argv + argc });
        printLoad();
        std::filesystem::remove_all (folder);
        return 0;
    }

    if (argc >= 2 && std::string (argv[1]) == pastTheCapOnlyArgument)
    {
        pastTheConnectionCap (folder);
        printLoad();
        std::filesystem::remove_all (folder);
        return 0;
    }

    const auto databasePath = (folder / "service.db").string();
    seed (databasePath);

    {
        ServiceProcess service (MRV_SERVICE_APP, databasePath);

        if (! service.isListening())
        {
            std::fprintf (stderr, "mrv-service did not start\n");
            return 1;
        }

        const int port = service.getPort();
        std::printf ("mrv-service on port %d, %d programs; the list request returns %zu bytes\n\n", port, storedPrograms,
                     rawHttp::Client (port).get (cloudPath + "?a=list&ftp=1")->body.size());

        print ("alone", measure (service));

        {
            // A head trickled a byte a second by each.
            ConnectionHorde slow (port, 500, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", "X", 1000ms);
            std::this_thread::sleep_for (1s);
            const auto figures = measure (service);
            print ("during 500 slow senders", figures, std::to_string (slow.reopened()) + " reopened after the service closed them");
        }

        {
            ConnectionHorde idle (port, 1000, {}, {}, 100ms);
            std::this_thread::sleep_for (1s);
            const auto figures = measure (service);
            print ("during 1,000 idle connections", figures, std::to_string (idle.reopened()) + " reopened");
        }

        {
            HeaderFlood flood (port, 5, std::size_t (300) * 1024 * 1024);
            const auto figures = measure (service);
            print ("during a 300 MB header flood", figures,
                   std::to_string (flood.sent / (1024 * 1024)) + " MB sent over " + std::to_string (flood.connectionsUsed) + " connections");
        }

        {
            std::string ranges = "bytes=0-";

            for (int i = 1; i < 300; ++i)
                ranges += ",0-";

            RepeatedRequests rangeRequests (port, 8, "GET " + cloudPath + "?a=load&fid=1 HTTP/1.1\r\nHost: a\r\nRange: " + ranges + "\r\nConnection: close\r\n\r\n");
            const auto figures = measure (service);
            print ("during 300-range requests", figures,
                   std::to_string (rangeRequests.requests) + " requests, " + std::to_string (rangeRequests.replyBytes / (1024 * 1024)) + " MB of replies");
        }

        {
            // 500 to 2,000 query arguments each: more than the server library can split.
            std::string query = "a=list";

            for (int i = 0; i < 1200; ++i)
                query += "&" + std::string (1, (char) ('a' + i % 26)) + "=vv";

            const auto memoryBefore = service.residentKilobytes();
            RepeatedRequests manyArguments (port, 8, "GET " + cloudPath + "?" + query + " HTTP/1.1\r\nHost: a\r\n\r\n");
            const auto figures = measure (service);
            print ("during many-argument requests", figures,
                   std::to_string (manyArguments.requests) + " requests; memory " + std::to_string ((service.residentKilobytes() - memoryBefore) / 1024)
                       + " MiB above where it started");
        }

        {
            // All of a 4 MB body but its last bytes, then nothing: 9 addresses x 4.
            const auto declared = 4 * 1024 * 1024;
            const auto head = "POST " + cloudPath + " HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " + std::to_string (declared) + "\r\n\r\n" + std::string (declared - 16, 'a');
            ConnectionHorde stalled (port, 36, head, {}, 100ms, { 4 });
            std::this_thread::sleep_for (1s);
            const auto figures = measure (service);
            print ("during 36 stalled 4 MB bodies", figures, std::to_string (stalled.reopened()) + " reopened after the service closed them");
        }

        {
            // Past the connection cap (2,000), from 120 addresses.
            ConnectionHorde idle (port, 3000, {}, {}, 100ms);
            std::this_thread::sleep_for (2s);
            const auto figures = measure (service);
            print ("during 3,000 idle connections", figures, std::to_string (idle.reopened()) + " reopened");
        }

        {
            // 25 addresses, each of a network of its own, upload as fast as
            // they are answered; a legitimate user then shares ten files.
            std::vector<std::string> addresses;

            for (int a = 0; a < 25; ++a)
                addresses.push_back ("127.0." + std::to_string (100 + a) + ".1");

            UploadCrowd crowd (port, addresses, [] { return saveBody ("Quota grab", "Takes what all share"); });
            const auto figures = measure (service);
            crowd.stop();

            int legitimate = 0;

            for (int i = 0; i < 10; ++i)
            {
                const auto reply = rawHttp::Client (port).postForm (cloudPath, saveBody ("My program " + std::to_string (i), "Shared by a user"));
                legitimate += reply && reply->status == 200 ? 1 : 0;
            }

            print ("during an upload-quota grab", figures,
                   std::to_string (crowd.accepted) + " of the crowd's uploads taken; the user's: " + std::to_string (legitimate) + " of 10");
        }

        {
            // Six addresses share files with the longest names XML must escape.
            std::vector<std::string> addresses;

            for (int a = 0; a < 6; ++a)
                addresses.push_back ("127.0." + std::to_string (150 + a) + ".1");

            UploadCrowd flood (port, addresses, [] { return saveBody (std::string (256, '"'), std::string (1024, '"')); });
            const auto figures = measure (service);
            flood.stop();

            const auto list = rawHttp::Client (port).get (cloudPath + "?a=list&ftp=1");
            std::size_t earlier = 0;

            for (auto at = list->body.find ("\"Program\""); at != std::string::npos; at = list->body.find ("\"Program\"", at + 1))
                ++earlier;

            print ("during a list flood", figures,
                   std::to_string (flood.accepted) + " flood files taken; earlier programs still listed: " + std::to_string (earlier) + " of 1001");
        }

        {
            // 25 more addresses upload as fast as they are answered while
            // other programs keep the disk busy: each save waits for its sync.
            std::vector<std::string> addresses;

            for (int a = 0; a < 25; ++a)
                addresses.push_back ("127.0." + std::to_string (160 + a) + ".1");

            DiskLoad disk (folder, 4);
            UploadCrowd crowd (port, addresses, [] { return saveBody ("Disk busy", "Waits for its sync"); });
            const auto figures = measure (service);
            crowd.stop();

            print ("during uploads, the disk busy", figures,
                   std::to_string (crowd.accepted) + " uploads taken, " + std::to_string (crowd.refused) + " refused; "
                       + std::to_string (disk.megabytes / 1024) + " GB written by others");
        }

        runNeverReadDownloads (folder);
        tenNetworkListFlood (folder);
        distributedSenders (folder);
        pastTheConnectionCap (folder);

        std::printf ("\nnew connection per request (GET /, the probe):\n");

        for (const int clients : { 20, 100 })
            std::printf ("  %3d clients: %8.0f requests a second\n", clients, requestsPerSecond (port, clients, "/"));

        std::printf ("new connection per request (GET the version check):\n");

        for (const int clients : { 20, 100 })
            std::printf ("  %3d clients: %8.0f requests a second\n", clients, requestsPerSecond (port, clients, "/verifyversion.asp?PID=MRV2"));

        std::printf ("service memory at the end: %.1f MiB\n", service.residentKilobytes() / 1024.0);
    }

    std::printf ("\n");
    fullDiskFigures (folder);

    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
    return 0;
}
