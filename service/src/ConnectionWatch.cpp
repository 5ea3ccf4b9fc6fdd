#include "ConnectionWatch.h"

#include "NetworkAddress.h"

#include <algorithm>

struct ConnectionWatch::Connection
{
    int socket = -1;
    std::string addressKey;
    Address* address = nullptr;
    Clock::time_point requestStarted;
    bool headIn = false;
    bool ended = false;
    Standing standing = Standing::neither; // in its address's set of that name, under requestStarted
    bool isWriting = false;     // held for its change to the database, until its request ends

    bool awaitingBody = false;
    Clock::time_point bodyWindowStart;
    std::size_t bodyBytesInWindow = 0;
};

ConnectionWatch::ConnectionWatch (Rules rulesToUse) : rules (std::move (rulesToUse))
{
}

ConnectionWatch::~ConnectionWatch() = default;

bool ConnectionWatch::isCapped (const std::string& addressKey) const
{
    return rules.exemptAddressKey.empty() || addressKey != rules.exemptAddressKey;
}

namespace
{
    // How many connections an address counts as holding when one must make
    // room: the trusted proxy's are everyone's, so it counts as one client.
    template <typename AddressType>
    int heldForRoom (const AddressType& address)
    {
        return address.exempt ? std::min (address.connections, 1) : address.connections;
    }
}

// An address's place among those that may make room, if it has a
// connection that may.
std::optional<ConnectionWatch::AddressRank> ConnectionWatch::rankOf (Address& address)
{
    if (! address.idle.empty())
        return AddressRank { -heldForRoom (address), 0, address.idle.begin()->first, &address };

    if (! address.busy.empty())
        return AddressRank { -heldForRoom (address), 1, address.busy.begin()->first, &address };

    return std::nullopt;
}

// Every change to an address's connections, or to where they stand, is
// made between unrank and rank, which keep its network's place in line too.
void ConnectionWatch::unrank (Address& address)
{
    auto& network = *address.network;
    unrank (network);

    if (const auto place = rankOf (address))
        network.ranked.erase (*place);

    network.connections -= heldForRoom (address);
}

void ConnectionWatch::rank (Address& address)
{
    auto& network = *address.network;
    network.connections += heldForRoom (address);

    if (const auto place = rankOf (address))
        network.ranked.insert (*place);

    rank (network);
}

void ConnectionWatch::unrank (Network& network)
{
    if (! network.ranked.empty())
    {
        const auto& [minusHeld, idleFlag, oldest, address] = *network.ranked.begin();
        ranked.erase (NetworkRank { minusHeld, -network.connections, idleFlag, oldest, &network });
    }
}

void ConnectionWatch::rank (Network& network)
{
    if (! network.ranked.empty())
    {
        const auto& [minusHeld, idleFlag, oldest, address] = *network.ranked.begin();
        ranked.emplace (minusHeld, -network.connections, idleFlag, oldest, &network);
    }
}

void ConnectionWatch::stand (Connection& connection, Standing standing)
{
    if (connection.ended)
        standing = Standing::neither;

    if (connection.standing == standing)
        return;

    auto& address = *connection.address;
    const auto setOf = [&address] (Standing which)
    { return which == Standing::idle ? &address.idle : &address.busy; };
    unrank (address);

    if (connection.standing != Standing::neither)
        setOf (connection.standing)->erase ({ connection.requestStarted, &connection });

    if (standing != Standing::neither)
        setOf (standing)->emplace (connection.requestStarted, &connection);

    connection.standing = standing;
    rank (address);
}

void ConnectionWatch::endLocked (Connection& connection, const std::function<void (int socket)>& end)
{
    if (connection.ended)
        return;

    stand (connection, Standing::neither);
    connection.ended = true;
    --live;
    end (connection.socket);
}

bool ConnectionWatch::mayOpen (const std::string& addressKey)
{
    if (! isCapped (addressKey))
        return true;

    const std::lock_guard<std::mutex> guard (lock);
    const auto found = addresses.find (addressKey);
    return found == addresses.end() || found->second.connections < rules.maximumPerAddress;
}

ConnectionWatch::Connection* ConnectionWatch::opened (int socket, const std::string& addressKey,
                                                      const std::function<void (int socket)>& end, Clock::time_point now)
{
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->addressKey = addressKey;
    connection->requestStarted = now;
    auto* handle = connection.get();

    const std::lock_guard<std::mutex> guard (lock);
    connections.emplace (handle, std::move (connection));
    ++live;

    auto& address = addresses[addressKey];
    handle->address = &address;
    address.exempt = ! isCapped (addressKey);

    if (address.network == nullptr)
    {
        address.networkKey = networkAddress::networkKeyOf (addressKey);
        address.network = &networks[address.networkKey];
        ++address.network->addresses;
    }
    unrank (address);
    ++address.connections;
    rank (address);

    if (address.connections > rules.maximumPerAddress && isCapped (addressKey))
    {
        endLocked (*handle, end);
        return handle;
    }

    // The newest is idle too, and its address's last in line.
    stand (*handle, Standing::idle);

    if (rules.maximumConnections > 0 && live > (std::size_t) rules.maximumConnections && ! ranked.empty())
    {
        const auto& network = *std::get<Network*> (*ranked.begin());
        const auto& holder = *std::get<Address*> (*network.ranked.begin());
        endLocked (*(holder.idle.empty() ? holder.busy : holder.idle).begin()->second, end);
    }

    return handle;
}

void ConnectionWatch::headReceived (Connection* connection, bool awaitingBody, Clock::time_point now)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (connections.count (connection) != 0)
    {
        stand (*connection, Standing::busy);
        connection->headIn = true;
        connection->awaitingBody = awaitingBody;
        connection->bodyWindowStart = now;
        connection->bodyBytesInWindow = 0;
    }
}

void ConnectionWatch::bodyReceived (Connection* connection, std::size_t bytes)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (connections.count (connection) != 0)
        connection->bodyBytesInWindow += bytes;
}

void ConnectionWatch::bodyEnded (Connection* connection)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (connections.count (connection) != 0)
        connection->awaitingBody = false;
}

void ConnectionWatch::requestEnded (Connection* connection, Clock::time_point now)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (connections.count (connection) != 0)
    {
        stand (*connection, Standing::neither);
        connection->requestStarted = now;
        connection->headIn = false;
        connection->awaitingBody = false;
        connection->isWriting = false;
        stand (*connection, Standing::idle);
    }
}

bool ConnectionWatch::holdForWrite (Connection* connection)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (connections.count (connection) == 0 || connection->ended)
        return false;

    // From now on it never makes room.
    stand (*connection, Standing::neither);
    connection->isWriting = true;
    return true;
}

void ConnectionWatch::closed (Connection* connection)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = connections.find (connection);

    if (found == connections.end())
        return;

    stand (*connection, Standing::neither);

    if (! connection->ended)
        --live;

    auto& address = *connection->address;
    unrank (address);
    --address.connections;
    rank (address);

    if (address.connections <= 0)
    {
        if (--address.network->addresses <= 0)
            networks.erase (address.networkKey);

        addresses.erase (connection->addressKey);
    }

    connections.erase (found);
}

void ConnectionWatch::endOverdue (const std::function<void (int socket)>& end, Clock::time_point now)
{
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& [handle, connection] : connections)
    {
        if (connection->ended || connection->isWriting)
            continue;

        const auto deadline = connection->requestStarted + (connection->headIn ? rules.requestDeadline : rules.headerDeadline);

        if (now > deadline)
        {
            endLocked (*connection, end);
            continue;
        }

        if (connection->awaitingBody && now - connection->bodyWindowStart >= rules.bodyWindow)
        {
            if (connection->bodyBytesInWindow < rules.minimumBodyBytesPerWindow)
            {
                endLocked (*connection, end);
                continue;
            }

            connection->bodyWindowStart = now;
            connection->bodyBytesInWindow = 0;
        }
    }
}

std::size_t ConnectionWatch::connectionsFrom (const std::string& addressKey)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = addresses.find (addressKey);
    return found != addresses.end() ? (std::size_t) found->second.connections : 0;
}

std::size_t ConnectionWatch::openConnections()
{
    const std::lock_guard<std::mutex> guard (lock);
    return live;
}
