#include "ConnectionWatch.h"

struct ConnectionWatch::Connection
{
    int socket = -1;
    std::string addressKey;
    Clock::time_point requestStarted;
    bool headIn = false;
    bool ended = false;
};

ConnectionWatch::ConnectionWatch (Rules rulesToUse) : rules (std::move (rulesToUse))
{
}

ConnectionWatch::~ConnectionWatch() = default;

bool ConnectionWatch::isCapped (const std::string& addressKey) const
{
    return rules.exemptAddressKey.empty() || addressKey != rules.exemptAddressKey;
}

bool ConnectionWatch::mayOpen (const std::string& addressKey)
{
    if (! isCapped (addressKey))
        return true;

    const std::lock_guard<std::mutex> guard (lock);
    const auto found = perAddress.find (addressKey);
    return found == perAddress.end() || found->second < rules.maximumPerAddress;
}

ConnectionWatch::Connection* ConnectionWatch::opened (int socket, const std::string& addressKey,
                                                      const std::function<void (int socket)>& end, Clock::time_point now)
{
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->addressKey = addressKey;
    connection->requestStarted = now;

    const std::lock_guard<std::mutex> guard (lock);

    if (++perAddress[addressKey] > rules.maximumPerAddress && isCapped (addressKey))
    {
        connection->ended = true;
        end (socket);
    }

    auto* handle = connection.get();
    connections.emplace (handle, std::move (connection));
    return handle;
}

void ConnectionWatch::headReceived (Connection* connection)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (connections.count (connection) != 0)
        connection->headIn = true;
}

void ConnectionWatch::requestEnded (Connection* connection, Clock::time_point now)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (connections.count (connection) != 0)
    {
        connection->requestStarted = now;
        connection->headIn = false;
    }
}

void ConnectionWatch::closed (Connection* connection)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = connections.find (connection);

    if (found == connections.end())
        return;

    if (const auto count = perAddress.find (connection->addressKey); count != perAddress.end() && --count->second <= 0)
        perAddress.erase (count);

    connections.erase (found);
}

void ConnectionWatch::endOverdue (const std::function<void (int socket)>& end, Clock::time_point now)
{
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& [handle, connection] : connections)
    {
        const auto deadline = connection->requestStarted + (connection->headIn ? rules.requestDeadline : rules.headerDeadline);

        if (! connection->ended && now > deadline)
        {
            connection->ended = true;
            end (connection->socket);
        }
    }
}

std::size_t ConnectionWatch::connectionsFrom (const std::string& addressKey)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = perAddress.find (addressKey);
    return found != perAddress.end() ? (std::size_t) found->second : 0;
}
