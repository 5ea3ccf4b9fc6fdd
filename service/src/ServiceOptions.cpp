#include "ServiceOptions.h"

#include "FieldChecks.h"

#include <cstdlib>
#include <string_view>

namespace
{
    constexpr std::size_t maximumNotificationChars = 2000;
    constexpr std::size_t maximumLinkChars = 2048;
    constexpr std::size_t maximumSystemNameChars = 64;
    constexpr std::size_t maximumVersionChars = 32;
    constexpr std::size_t maximumProductChars = 16;

    bool isWebLink (std::string_view link)
    {
        const auto startsWith = [&link] (std::string_view prefix)
        {
            return link.size() > prefix.size() && link.substr (0, prefix.size()) == prefix;
        };

        return (startsWith ("http://") || startsWith ("https://"))
               && link.find_first_of (" \t\r\n") == std::string_view::npos
               && fieldChecks::isCleanText (link, 1, maximumLinkChars);
    }
}

std::optional<ServiceOptions> ServiceOptions::parse (int argc, const char* const* argv, std::string& error)
{
    ServiceOptions options;
    bool commandGiven = false;

    const auto fail = [&error] (std::string reason)
    {
        error = std::move (reason);
        return std::optional<ServiceOptions>();
    };

    const auto setCommand = [&] (Command command)
    {
        if (commandGiven)
        {
            error = "only one of --add-notification, --remove-notification and --set-version at a time";
            return false;
        }

        commandGiven = true;
        options.command = command;
        return true;
    };

    for (int i = 1; i < argc; ++i)
    {
        const std::string_view option (argv[i]);

        const auto value = [&] () -> std::optional<std::string>
        {
            if (i + 1 >= argc)
            {
                error = std::string (option) + " needs a value";
                return std::nullopt;
            }

            return std::string (argv[++i]);
        };

        if (option == "--help" || option == "-h")
        {
            options.command = Command::help;
            return options;
        }

        if (option == "--port")
        {
            const auto text = value();
            if (! text) return std::nullopt;

            if (*text == "0")
                options.port = 0;
            else if (const auto port = fieldChecks::parsePositiveInteger (*text, 65535))
                options.port = (int) *port;
            else
                return fail ("--port takes a number from 0 to 65535");
        }
        else if (option == "--bind" || option == "--db" || option == "--link" || option == "--product" || option == "--os")
        {
            auto text = value();
            if (! text) return std::nullopt;

            if (option == "--bind")         options.bindAddress = std::move (*text);
            else if (option == "--db")      options.databasePath = std::move (*text);
            else if (option == "--link")    options.notificationLink = std::move (*text);
            else if (option == "--product") options.notificationProduct = std::move (*text);
            else                            options.notificationSystem = std::move (*text);
        }
        else if (option == "--add-notification")
        {
            auto text = value();
            if (! text || ! setCommand (Command::addNotification)) return std::nullopt;
            options.notificationText = std::move (*text);
        }
        else if (option == "--remove-notification")
        {
            const auto text = value();
            if (! text || ! setCommand (Command::removeNotification)) return std::nullopt;

            const auto id = fieldChecks::parsePositiveInteger (*text, INT32_MAX);
            if (! id) return fail ("--remove-notification takes a notification's number");
            options.notificationId = *id;
        }
        else if (option == "--set-version")
        {
            if (i + 2 >= argc)
                return fail ("--set-version needs a product code and a version");

            if (! setCommand (Command::setVersion)) return std::nullopt;
            options.versionProduct = argv[++i];
            options.version = argv[++i];
        }
        else
        {
            return fail ("unknown option " + std::string (option));
        }
    }

    if (options.databasePath.empty())
        options.databasePath = defaultDatabasePath();

    if (options.databasePath.empty())
        return fail ("no data folder (neither XDG_DATA_HOME nor HOME is set): give --db");

    // What the operator puts into the feeds is served to every client.
    if (options.command == Command::addNotification
        && (! fieldChecks::isCleanText (options.notificationText, 1, maximumNotificationChars)
            || ! (options.notificationLink.empty() || isWebLink (options.notificationLink))
            || ! fieldChecks::isCleanText (options.notificationProduct, 0, maximumProductChars)
            || ! fieldChecks::isCleanText (options.notificationSystem, 0, maximumSystemNameChars)))
        return fail ("a notification needs a text (at most 2000 characters), an http or https link or none, "
                       "and short product and system names");

    if (options.command == Command::setVersion
        && (! fieldChecks::isCleanText (options.versionProduct, 1, maximumProductChars)
            || ! fieldChecks::isCleanText (options.version, 0, maximumVersionChars)))
        return fail ("--set-version takes a product code and a version of at most 32 characters");

    return options;
}

std::string ServiceOptions::defaultDatabasePath()
{
    std::string dataFolder;

    if (const char* dataHome = std::getenv ("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/')
        dataFolder = dataHome;
    else if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
        dataFolder = std::string (home) + "/.local/share";
    else
        return {};

    return dataFolder + "/Tylwerk/mrv-service/mrv-service.db";
}

const char* ServiceOptions::usage()
{
    return "Usage:\n"
           "  mrv-service [--port N] [--db FILE] [--bind ADDRESS]\n"
           "      Serves the sharing service (default port 8750, address 127.0.0.1;\n"
           "      port 0 takes a free port). SIGTERM or Ctrl+C stop it cleanly.\n"
           "  mrv-service [--db FILE] --add-notification TEXT [--link URL] [--product CODE] [--os NAME]\n"
           "  mrv-service [--db FILE] --remove-notification ID\n"
           "  mrv-service [--db FILE] --set-version PRODUCT VERSION   (an empty VERSION removes it)\n"
           "The default database is $XDG_DATA_HOME/Tylwerk/mrv-service/mrv-service.db\n"
           "(~/.local/share when XDG_DATA_HOME is not set).\n";
}
