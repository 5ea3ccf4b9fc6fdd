#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// HTTP/1.1 over a bare loopback socket, for the service's tests and
// benchmarks: a new connection per request, the request sent byte for byte
// as written (no header of its own but Host, "Connection: close" and
// Content-Length), the reply read to the end. Connections may start from any loopback address
// (127.0.0.0/8), so that one test plays several clients whose address-based
// limits are counted apart; or from an IPv6 address to ::1, where a block
// of them is routed to the loopback device (only in a network namespace of
// the test's own: IPv6 keeps no loopback block). Plain C++, no JUCE.
namespace rawHttp
{
    // How long a reply is waited for unless a test says otherwise: far
    // beyond what a loaded machine takes, so that only a fault runs it out.
    constexpr int patientReplyMs = 60000;

    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Reply
    {
        int status = 0;
        std::string head;    // status line and header lines, as received
        std::string body;

        // The value of the first header of that name (in any case), or empty.
        std::string header (const std::string& name) const
        {
            const auto lowerHead = lower (head);
            const auto start = lowerHead.find ("\r\n" + lower (name) + ":");

            if (start == std::string::npos)
                return {};

            const auto valueStart = head.find_first_not_of (" \t", start + name.size() + 3);
            const auto valueEnd = head.find ("\r\n", start + 2);
            return valueStart == std::string::npos || valueStart >= valueEnd ? std::string()
                                                                             : head.substr (valueStart, valueEnd - valueStart);
        }

        bool hasHeader (const std::string& name) const
        {
            return lower (head).find ("\r\n" + lower (name) + ":") != std::string::npos;
        }

        static std::string lower (std::string text)
        {
            std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
            return text;
        }
    };

    // A connected socket from sourceAddress to the port on 127.0.0.1 (or
    // on ::1 from an IPv6 address), or -1.
    inline int connectFrom (const std::string& sourceAddress, int port)
    {
        const bool isIPv6 = sourceAddress.find (':') != std::string::npos;
        const int socket = ::socket (isIPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (socket < 0)
            return -1;

        sockaddr_storage source {}, target {};
        socklen_t size = 0;

        if (isIPv6)
        {
            auto& from = reinterpret_cast<sockaddr_in6&> (source);
            auto& to = reinterpret_cast<sockaddr_in6&> (target);
            from.sin6_family = to.sin6_family = AF_INET6;
            ::inet_pton (AF_INET6, sourceAddress.c_str(), &from.sin6_addr);
            to.sin6_port = htons ((uint16_t) port);
            to.sin6_addr = in6addr_loopback;
            size = sizeof (sockaddr_in6);

            // An address of a block routed to the loopback device is no
            // address of the device's own: binding it takes this.
            const int yes = 1;
            ::setsockopt (socket, SOL_IP, IP_FREEBIND, &yes, sizeof (yes));
        }
        else
        {
            auto& from = reinterpret_cast<sockaddr_in&> (source);
            auto& to = reinterpret_cast<sockaddr_in&> (target);
            from.sin_family = to.sin_family = AF_INET;
            ::inet_pton (AF_INET, sourceAddress.c_str(), &from.sin_addr);
            to.sin_port = htons ((uint16_t) port);
            to.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            size = sizeof (sockaddr_in);
        }

        if (::bind (socket, reinterpret_cast<const sockaddr*> (&source), size) != 0
            || ::connect (socket, reinterpret_cast<const sockaddr*> (&target), size) != 0)
        {
            ::close (socket);
            return -1;
        }

        return socket;
    }

    // Everything until the peer closes, the limit is reached or nothing
    // comes for timeoutMs. Whether the peer closed.
    inline bool readUntilClosed (int socket, std::string& received, int timeoutMs, std::size_t limit = 64 * 1024 * 1024)
    {
        char buffer[65536];

        while (received.size() < limit)
        {
            pollfd readable { socket, POLLIN, 0 };

            if (::poll (&readable, 1, timeoutMs) <= 0)
                return false;

            const auto count = ::recv (socket, buffer, sizeof (buffer), 0);

            if (count <= 0)
                return true;

            received.append (buffer, (std::size_t) count);
        }

        return false;
    }

    // Splits what a connection received into a reply; nullopt when it holds no status line.
    inline std::optional<Reply> parse (const std::string& received)
    {
        const auto headEnd = received.find ("\r\n\r\n");

        if (received.rfind ("HTTP/1.", 0) != 0 || headEnd == std::string::npos)
            return std::nullopt;

        Reply reply;
        reply.status = std::atoi (received.c_str() + 9);
        reply.head = received.substr (0, headEnd);
        reply.body = received.substr (headEnd + 4);
        return reply;
    }

    class Client
    {
    public:
        explicit Client (int portToUse, std::string sourceAddressToUse = "127.0.0.1")
            : port (portToUse), sourceAddress (std::move (sourceAddressToUse)) {}

        std::optional<Reply> request (const std::string& method, const std::string& target,
                                      const Headers& headers = {}, const std::string& body = {}) const
        {
            std::string message = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";

            for (const auto& [name, value] : headers)
                message += name + ": " + value + "\r\n";

            if (! body.empty() || method == "POST")
                message += "Content-Length: " + std::to_string (body.size()) + "\r\n";

            return exchange (message + "\r\n" + body);
        }

        std::optional<Reply> get (const std::string& target, const Headers& headers = {}) const
        {
            return request ("GET", target, headers);
        }

        std::optional<Reply> postForm (const std::string& target, const std::string& body, const Headers& headers = {}) const
        {
            Headers withType { { "Content-Type", "application/x-www-form-urlencoded" } };
            withType.insert (withType.end(), headers.begin(), headers.end());
            return request ("POST", target, withType, body);
        }

        // Sends the bytes as they stand and reads the reply.
        std::optional<Reply> exchange (const std::string& message, int timeoutMs = patientReplyMs) const
        {
            const int socket = connectFrom (sourceAddress, port);

            if (socket < 0)
                return std::nullopt;

            // A service that stops reading leaves the sending to the timeout too.
            const timeval sendTimeout { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
            ::setsockopt (socket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof (sendTimeout));

            std::size_t sent = 0;

            while (sent < message.size())
            {
                const auto count = ::send (socket, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);

                if (count <= 0)
                    break;

                sent += (std::size_t) count;
            }

            std::string received;
            readUntilClosed (socket, received, timeoutMs);
            ::close (socket);
            return parse (received);
        }

    private:
        int port;
        std::string sourceAddress;
    };
}
