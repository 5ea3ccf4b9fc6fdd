#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <string>
#include <thread>

// A web server of the test's own on a loopback port, driven step by step
// from the test, one connection at a time: it takes a connection and its
// request, sends what the test gives it (at once or as a trickle), and says
// when the client has hung up. Plain POSIX, so that what it sees is what the
// kernel sees. Every wait is bounded by the time the test gives.
namespace loopbackTest
{
    class LoopbackServer
    {
    public:
        LoopbackServer()
        {
            // Writing on after the client has gone must fail, not end the test program.
            std::signal (SIGPIPE, SIG_IGN);

            listener = ::socket (AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            socklen_t length = sizeof (address);

            if (listener >= 0 && ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
                && ::listen (listener, 8) == 0
                && ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) == 0)
                boundPort = ntohs (address.sin_port);
        }

        ~LoopbackServer()
        {
            stopTrickle();
            closeConnection();

            if (listener >= 0)
                ::close (listener);
        }

        bool isListening() const { return boundPort > 0; }
        int port() const { return boundPort; }
        std::string address (const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string (boundPort) + path; }

        // Takes the next connection and reads its request: the head, and as
        // much body as it announces.
        bool acceptRequest (int timeoutMs)
        {
            stopTrickle();
            closeConnection();
            request.clear();

            pollfd waiting { listener, POLLIN, 0 };

            if (::poll (&waiting, 1, timeoutMs) != 1 || (connection = ::accept (listener, nullptr, nullptr)) < 0)
                return false;

            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

            while (! hasWholeRequest())
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - std::chrono::steady_clock::now()).count();
                pollfd readable { connection, POLLIN, 0 };
                char buffer[4096];

                if (left <= 0 || ::poll (&readable, 1, (int) left) != 1)
                    return false;

                const auto received = ::read (connection, buffer, sizeof (buffer));

                if (received <= 0)
                    return false;

                request.append (buffer, (size_t) received);
            }

            return true;
        }

        const std::string& requestText() const { return request; }

        // True when a connection waits to be taken (none is taken).
        bool hasWaitingConnection() const
        {
            pollfd waiting { listener, POLLIN, 0 };
            return ::poll (&waiting, 1, 0) == 1;
        }

        bool send (const std::string& bytes)
        {
            for (size_t sent = 0; sent < bytes.size();)
            {
                const auto written = ::send (connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

                if (written <= 0)
                    return false;

                sent += (size_t) written;
            }

            return true;
        }

        // Sends the whole reply and says it is all: a reply without a length
        // ends here.
        bool sendAll (const std::string& bytes)
        {
            return send (bytes) && ::shutdown (connection, SHUT_WR) == 0;
        }

        // Sends the bytes a few at a time, every tick, on a thread of its own,
        // until they are sent, the client goes or the trickle is stopped.
        void startTrickle (std::string bytes, size_t bytesPerTick, int tickMs)
        {
            stopTrickle();
            trickling = true;
            trickler = std::thread ([this, bytes = std::move (bytes), bytesPerTick, tickMs]
                                    {
                for (size_t sent = 0; sent < bytes.size() && trickling; sent += bytesPerTick)
                {
                    if (::send (connection, bytes.data() + sent, std::min (bytesPerTick, bytes.size() - sent), MSG_NOSIGNAL) <= 0)
                        return;

                    std::this_thread::sleep_for (std::chrono::milliseconds (tickMs));
                } });
        }

        // True once the client has ended the connection (an end of stream or
        // a reset), within the time given; what it still sends is skipped.
        bool clientHungUp (int timeoutMs)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

            for (;;)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - std::chrono::steady_clock::now()).count();
                pollfd readable { connection, POLLIN, 0 };

                if (left <= 0 || ::poll (&readable, 1, (int) left) != 1)
                    return false;

                char buffer[4096];
                const auto received = ::recv (connection, buffer, sizeof (buffer), MSG_DONTWAIT);

                if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR))
                    return true;
            }
        }

        // The inode of the server's end of the connection (opened without
        // close-on-exec: a program started now inherits it).
        ino_t connectionInode() const
        {
            struct stat status
            {
            };
            return ::fstat (connection, &status) == 0 ? status.st_ino : 0;
        }

        // The inode of the socket of this process whose other end is the
        // server's connection: the client's, whichever thread holds it. 0 when none.
        ino_t clientSocketInode() const
        {
            sockaddr_in peer {};
            socklen_t length = sizeof (peer);

            if (::getpeername (connection, reinterpret_cast<sockaddr*> (&peer), &length) != 0)
                return 0;

            for (int descriptor = 0; descriptor < 4096; ++descriptor)
            {
                sockaddr_in local {};
                socklen_t localLength = sizeof (local);
                struct stat status
                {
                };

                if (descriptor != connection && ::getsockname (descriptor, reinterpret_cast<sockaddr*> (&local), &localLength) == 0
                    && local.sin_family == AF_INET && local.sin_port == peer.sin_port && ::fstat (descriptor, &status) == 0)
                    return status.st_ino;
            }

            return 0;
        }

    private:
        bool hasWholeRequest() const
        {
            const auto headEnd = request.find ("\r\n\r\n");

            if (headEnd == std::string::npos)
                return false;

            const auto lengthAt = request.find ("Content-Length:");

            if (lengthAt == std::string::npos || lengthAt > headEnd)
                return true;

            return request.size() >= headEnd + 4 + std::stoul (request.substr (lengthAt + 15, 20));
        }

        void stopTrickle()
        {
            trickling = false;

            if (trickler.joinable())
                trickler.join();
        }

        void closeConnection()
        {
            if (connection >= 0)
                ::close (connection);

            connection = -1;
        }

        int listener = -1;
        int boundPort = 0;
        int connection = -1;
        std::string request;
        std::atomic<bool> trickling { false };
        std::thread trickler;
    };

    // A copy of this process forked now, holding every descriptor this one
    // has until it is ended (as a process forked by another thread would
    // before it runs its program). The copy only waits on a pipe: nothing
    // else is safe after fork() in a process with threads.
    class ForkedHolder
    {
    public:
        ForkedHolder()
        {
            int pipeEnds[2] = { -1, -1 };

            if (::pipe (pipeEnds) != 0)
                return;

            child = ::fork();

            if (child == 0)
            {
                ::close (pipeEnds[1]);
                char ignored;
                [[maybe_unused]] const auto got = ::read (pipeEnds[0], &ignored, 1);
                ::_exit (0);
            }

            ::close (pipeEnds[0]);
            release = pipeEnds[1];
        }

        ~ForkedHolder()
        {
            if (release >= 0)
                ::close (release);

            if (child > 0)
                ::waitpid (child, nullptr, 0);
        }

        bool isAlive() const { return child > 0 && ::waitpid (child, nullptr, WNOHANG) == 0; }

    private:
        pid_t child = -1;
        int release = -1;
    };
}
