#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The command line of mrv-service. Serving:
//   mrv-service [--port N] [--db FILE] [--bind ADDRESS]
// Keeping the feeds (the service's operator; each runs once and exits):
//   mrv-service [--db FILE] --add-notification TEXT [--link URL] [--product CODE] [--os NAME]
//   mrv-service [--db FILE] --remove-notification ID
//   mrv-service [--db FILE] --set-version PRODUCT VERSION   (an empty VERSION removes it)
struct ServiceOptions
{
    enum class Command { serve, addNotification, removeNotification, setVersion, help };

    static constexpr int defaultPort = 8750;

    Command command = Command::serve;
    int port = defaultPort;                 // 0: any free port (announced on stdout)
    std::string bindAddress = "127.0.0.1";
    std::string databasePath;               // default: defaultDatabasePath()

    std::string notificationText, notificationLink, notificationProduct, notificationSystem;
    std::int64_t notificationId = 0;
    std::string versionProduct, version;

    // The options, or nullopt with the reason in error.
    static std::optional<ServiceOptions> parse (int argc, const char* const* argv, std::string& error);

    // Tylwerk/mrv-service/mrv-service.db in the user's data folder
    // ($XDG_DATA_HOME, else ~/.local/share).
    static std::string defaultDatabasePath();

    static const char* usage();
};
