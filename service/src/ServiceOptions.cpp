/*
 * Turns mrv-service's arguments into a ServiceOptions in one pass over argv: each option sets its
 * field, takes its value from the next argument, and a command may be chosen only once. After the
 * loop, the database path falls back to the user's data folder, and a notification's or version's
 * texts are checked before the options are returned. The first bad, missing or unknown value stops
 * parsing and returns no options, with the reason in error. --help returns at once with the help
 * command.
 */
#include "ServiceOptions.h"

#include "CloudScript.h"
#include "DeviceKey.h"
#include "FieldChecks.h"
#include "NetworkAddress.h"

#include <cstdlib>
#include <map>
#include <string_view>

namespace
{
    // Limits handed to fieldChecks::isCleanText after the loop, for the texts an operator puts
    // into the notification and version feeds. The link's limit is checked again in isWebLink.
    constexpr std::size_t maximumNotificationChars = 2000;
    constexpr std::size_t maximumLinkChars = 2048;
    constexpr std::size_t maximumSystemNameChars = 64;
    constexpr std::size_t maximumVersionChars = 32;
    constexpr std::size_t maximumProductChars = 16;

    // A device as the instrument knows it (its Base64 id) or as the
    // database keeps it (the id's SHA-256 in hex); empty when neither.
    std::string ownerKeyOf (const std::string& text)
    {
        // A Base64 id of exactly deviceIdBytes is turned into its key by deviceKeyFor. Any other
        // text counts only if it already has the key's form.
        if (fieldChecks::isCanonicalBase64 (text, CloudScript::deviceIdBytes))
            return deviceKeyFor (text);

        // Sixty-four characters is a SHA-256 digest in hex (32 bytes, two digits each). Only
        // lowercase digits match, so an uppercase key gives an empty result.
        constexpr std::size_t keyChars = 64;
        const bool isKey = text.size() == keyChars
                           && text.find_first_not_of ("0123456789abcdef") == std::string::npos;
        return isKey ? text : std::string();
    }

    bool isWebLink (std::string_view link)
    {
        const auto startsWith = [&link] (std::string_view prefix)
        {
            return link.size() > prefix.size() && link.substr (0, prefix.size()) == prefix;
        };

        // Whitespace anywhere rejects the link, even where isCleanText alone might allow it.
        return (startsWith ("http://") || startsWith ("https://"))
               && link.find_first_of (" \t\r\n") == std::string_view::npos
               && fieldChecks::isCleanText (link, 1, maximumLinkChars);
    }
}

std::optional<ServiceOptions> ServiceOptions::parse (int argc, const char* const* argv, std::string& error)
{
    ServiceOptions options;
    bool commandGiven = false;

    // The limits the operator may size: each a number from 1 to its maximum.
    struct NumericLimit
    {
        std::int64_t maximum;
        void (*store) (ServiceOptions&, std::int64_t);
    };

    // Keyed by string_view over literals, so the option's own view looks it up without a copy. The
    // captureless lambdas convert to the store function pointers.
    const std::map<std::string_view, NumericLimit> numericLimits {
        { "--max-db-mb",                  { 1 << 24, [] (ServiceOptions& o, std::int64_t n) { o.maximumDatabaseMegabytes = n; } } },
        { "--max-connections",            { 100000,  [] (ServiceOptions& o, std::int64_t n) { o.maximumConnections = (int) n; } } },
        { "--max-connections-per-address", { 100000, [] (ServiceOptions& o, std::int64_t n) { o.maximumConnectionsPerAddress = (int) n; } } },
        { "--uploads-per-hour",           { 1000000, [] (ServiceOptions& o, std::int64_t n) { o.uploadsPerHour = (int) n; } } },
        { "--uploads-per-day",            { 1000000, [] (ServiceOptions& o, std::int64_t n) { o.uploadsPerDay = (int) n; } } },
    };

    // Records the reason and hands back the empty result, so a caller can write return fail (...).
    const auto fail = [&error] (std::string reason)
    {
        error = std::move (reason);
        return std::optional<ServiceOptions>();
    };

    // Fails on a second command; the caller then returns nullopt, leaving this message in error.
    const auto setCommand = [&] (Command chosen)
    {
        if (commandGiven)
        {
            error = "only one command at a time";
            return false;
        }

        commandGiven = true;
        options.command = chosen;
        return true;
    };

    for (int i = 1; i < argc; ++i)
    {
        const std::string_view option (argv[i]);

        // Consumes the next argument by advancing i, whatever it looks like: "--db --port" takes
        // "--port" as the database path.
        const auto value = [&] () -> std::optional<std::string>
        {
            if (i + 1 >= argc)
            {
                error = std::string (option) + " needs a value";
                return std::nullopt;
            }

            return std::string (argv[++i]);
        };

        // Skips every later option and the checks after the loop; no database path is filled in.
        if (option == "--help" || option == "-h")
        {
            options.command = Command::help;
            return options;
        }

        if (option == "--port")
        {
            const auto text = value();
            if (! text) return std::nullopt;

            // Port 0 is handled here because parsePositiveInteger is only used for numbers from 1
            // up.
            if (*text == "0")
                options.port = 0;
            else if (const auto port = fieldChecks::parsePositiveInteger (*text, 65535))
                options.port = (int) *port;
            else
                return fail ("--port takes a number from 0 to 65535");
        }
        else if (option == "--trust-proxy")
        {
            const auto text = value();
            if (! text) return std::nullopt;

            const auto address = networkAddress::canonical (*text);
            if (! address) return fail ("--trust-proxy takes the proxy's numeric IPv4 or IPv6 address");
            options.trustedProxy = *address;
        }
        else if (const auto limit = numericLimits.find (option); limit != numericLimits.end())
        {
            const auto text = value();
            if (! text) return std::nullopt;

            // For example "--max-connections 0" or "100001" fails with "--max-connections takes a
            // number from 1 to 100000".
            const auto number = fieldChecks::parsePositiveInteger (*text, limit->second.maximum);
            if (! number) return fail (std::string (option) + " takes a number from 1 to " + std::to_string (limit->second.maximum));
            limit->second.store (options, *number);
        }
        else if (option == "--bind" || option == "--db" || option == "--link" || option == "--product" || option == "--os")
        {
            // Nothing checks these values here. The link, product and system texts are checked
            // after the loop, and only for --add-notification.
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
            // The value is taken before the command is claimed, so a missing value is reported
            // ahead of a second command.
            if (! text || ! setCommand (Command::addNotification)) return std::nullopt;
            options.notificationText = std::move (*text);
        }
        else if (option == "--remove-notification")
        {
            const auto text = value();
            if (! text || ! setCommand (Command::removeNotification)) return std::nullopt;

            // A notification's number must lie from 1 to INT32_MAX.
            const auto id = fieldChecks::parsePositiveInteger (*text, INT32_MAX);
            if (! id) return fail ("--remove-notification takes a notification's number");
            options.notificationId = *id;
        }
        else if (option == "--remove-file" || option == "--remove-files-older-than")
        {
            const auto text = value();
            const bool byId = option == "--remove-file";
            if (! text || ! setCommand (byId ? Command::removeFile : Command::removeFilesOlderThan)) return std::nullopt;

            constexpr std::int64_t maximumDays = 100000;
            // One branch serves both options: byId chooses the bound, the message and, below,
            // which field the number lands in.
            const auto number = fieldChecks::parsePositiveInteger (*text, byId ? CloudScript::maximumFileId : maximumDays);
            if (! number) return fail (byId ? "--remove-file takes a file's number" : "--remove-files-older-than takes a number of days");
            (byId ? options.fileId : options.olderThanDays) = *number;
        }
        else if (option == "--remove-files-of-device")
        {
            const auto text = value();
            if (! text || ! setCommand (Command::removeFilesOfDevice)) return std::nullopt;

            // An empty key means the text was neither a device id nor a key.
            options.ownerKey = ownerKeyOf (*text);
            if (options.ownerKey.empty()) return fail ("--remove-files-of-device takes a device id or its key");
        }
        else if (option == "--set-version")
        {
            // Both values must follow. With argv [program, --set-version, P, V], i is 1 and i + 2
            // is 3, below argc 4. An empty V argument is accepted, which removes the product's
            // version.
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

    // An empty --db value also falls back to the default.
    if (options.databasePath.empty())
        options.databasePath = defaultDatabasePath();

    // defaultDatabasePath gives an empty path when neither variable holds an absolute path.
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

    // The version's lower bound of 0 lets an empty version through, which setLatestVersion treats
    // as removal.
    if (options.command == Command::setVersion
        && (! fieldChecks::isCleanText (options.versionProduct, 1, maximumProductChars)
            || ! fieldChecks::isCleanText (options.version, 0, maximumVersionChars)))
        return fail ("--set-version takes a product code and a version of at most 32 characters");

    return options;
}

std::string ServiceOptions::defaultDatabasePath()
{
    std::string dataFolder;

    // Only absolute paths are used: a relative XDG_DATA_HOME falls through to HOME, and a relative
    // HOME gives no path.
    if (const char* dataHome = std::getenv ("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/')
        dataFolder = dataHome;
    else if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
        dataFolder = std::string (home) + "/.local/share";
    else
        return {};

    // Only the path is built here; no folder is created.
    return dataFolder + "/Tylwerk/mrv-service/mrv-service.db";
}

const char* ServiceOptions::usage()
{
    // The defaults in this text are written out by hand, not taken from ServiceOptions' constants,
    // so they have to be changed alongside them.
    return "Usage:\n"
           "  mrv-service [--port N] [--db FILE] [--bind ADDRESS] [--trust-proxy ADDRESS]\n"
           "              [--max-db-mb N] [--max-connections N] [--max-connections-per-address N]\n"
           "              [--uploads-per-hour N] [--uploads-per-day N]\n"
           "      Serves the sharing service (default port 8750, address 127.0.0.1;\n"
           "      port 0 takes a free port). SIGTERM or Ctrl+C stop it cleanly.\n"
           "      --trust-proxy: connections from this address (a reverse proxy) are\n"
           "        counted for the client its X-Forwarded-For header names.\n"
           "      --max-db-mb: past this database size uploads are refused (default 4096).\n"
           "      --max-connections (default 2000), --max-connections-per-address (64).\n"
           "      --uploads-per-hour, --uploads-per-day: by all users together\n"
           "        (default 1000 and 5000).\n"
           "  mrv-service [--db FILE] --add-notification TEXT [--link URL] [--product CODE] [--os NAME]\n"
           "  mrv-service [--db FILE] --remove-notification ID\n"
           "  mrv-service [--db FILE] --set-version PRODUCT VERSION   (an empty VERSION removes it)\n"
           "  mrv-service [--db FILE] --remove-file ID\n"
           "  mrv-service [--db FILE] --remove-files-of-device DEVICE   (its id, or its key in the database)\n"
           "  mrv-service [--db FILE] --remove-files-older-than DAYS\n"
           "      Remove shared files (to free room when --max-db-mb is reached);\n"
           "      prints how many went.\n"
           "The default database is $XDG_DATA_HOME/Tylwerk/mrv-service/mrv-service.db\n"
           "(~/.local/share when XDG_DATA_HOME is not set).\n";
}
