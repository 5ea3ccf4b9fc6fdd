#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The command line of mrv-service. Serving:
//   mrv-service [--port N] [--db FILE] [--bind ADDRESS] [--trust-proxy ADDRESS]
//               [--max-db-mb N] [--max-connections N] [--max-connections-per-address N]
//               [--uploads-per-hour N] [--uploads-per-day N]
// Keeping the feeds (the service's operator; each runs once and exits):
//   mrv-service [--db FILE] --add-notification TEXT [--link URL] [--product CODE] [--os NAME]
//   mrv-service [--db FILE] --remove-notification ID
//   mrv-service [--db FILE] --set-version PRODUCT VERSION   (an empty VERSION removes it)
// Removing shared files (to free room, or what should not be there):
//   mrv-service [--db FILE] --remove-file ID
//   mrv-service [--db FILE] --remove-files-of-device DEVICE   (its id, or the key the database keeps)
//   mrv-service [--db FILE] --remove-files-older-than DAYS
struct ServiceOptions
{
    enum class Command { serve, addNotification, removeNotification, setVersion,
                         removeFile, removeFilesOfDevice, removeFilesOlderThan, help };

    static constexpr int defaultPort = 8750;

    static constexpr std::int64_t defaultMaximumDatabaseMegabytes = 4096;
    static constexpr int defaultMaximumConnections = 2000;
    static constexpr int defaultMaximumConnectionsPerAddress = 64;
    static constexpr int defaultUploadsPerHour = 1000;
    static constexpr int defaultUploadsPerDay = 5000;

    Command command = Command::serve;
    int port = defaultPort;                 // 0: any free port (announced on stdout)
    std::string bindAddress = "127.0.0.1";
    std::string databasePath;               // default: defaultDatabasePath()

    // The reverse proxy whose X-Forwarded-For names the client (canonical
    // numeric address), or empty: every connection is its own client.
    std::string trustedProxy;
    std::int64_t maximumDatabaseMegabytes = defaultMaximumDatabaseMegabytes;
    int maximumConnections = defaultMaximumConnections;
    int maximumConnectionsPerAddress = defaultMaximumConnectionsPerAddress;
    int uploadsPerHour = defaultUploadsPerHour;      // by everyone together
    int uploadsPerDay = defaultUploadsPerDay;

    std::string notificationText, notificationLink, notificationProduct, notificationSystem;
    std::int64_t notificationId = 0;
    std::string versionProduct, version;

    std::int64_t fileId = 0;
    std::string ownerKey;          // the device's key, as the database keeps it
    std::int64_t olderThanDays = 0;

    // The options, or nullopt with the reason in error.
    static std::optional<ServiceOptions> parse (int argc, const char* const* argv, std::string& error);

    // Tylwerk/mrv-service/mrv-service.db in the user's data folder
    // ($XDG_DATA_HOME, else ~/.local/share).
    static std::string defaultDatabasePath();

    static const char* usage();
};
