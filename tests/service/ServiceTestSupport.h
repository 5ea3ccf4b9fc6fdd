#pragma once

#include "support/RawHttpClient.h"
#include "support/ServiceProcess.h"
#include "support/SmallDisk.h"
#include "ServiceDatabase.h"

#include <sqlite3.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace serviceTest
{
    // How long a test waits for what it checks (a reply, a connection
    // closed, a count reached): far beyond what a loaded machine takes, so
    // that only a fault runs it out. Tests check what happened, and in
    // which order, never how fast (that is the benchmarks' business).
    constexpr auto patience = std::chrono::seconds (60);

    // A fresh folder for one test's database, removed afterwards: below
    // XDG_CONFIG_HOME when set (ctest points it into the build folder).
    class ScratchDirectory
    {
    public:
        ScratchDirectory()
        {
            const char* base = std::getenv ("XDG_CONFIG_HOME");
            std::random_device random;
            path = std::filesystem::path (base != nullptr ? base : std::filesystem::temp_directory_path().string())
                   / ("service-scratch-" + std::to_string (random()) + std::to_string (random()));
            std::filesystem::create_directories (path);
        }

        ~ScratchDirectory()
        {
            std::error_code ignored;
            std::filesystem::remove_all (path, ignored);
        }

        ScratchDirectory (const ScratchDirectory&) = delete;
        ScratchDirectory& operator= (const ScratchDirectory&) = delete;

        std::string file (const std::string& name) const { return (path / name).string(); }

        // A folder of its own in it, made.
        std::string folder (const std::string& name) const
        {
            std::filesystem::create_directories (path / name);
            return file (name);
        }

        std::filesystem::path path;
    };

    using SmallDisk = ::SmallDisk;

    // The first 32 bytes of a database's log, its header (all zeros while
    // it holds nothing); empty when there is no log.
    inline std::string logHeaderOf (const std::string& databasePath)
    {
        std::ifstream log (databasePath + "-wal", std::ios::binary);
        std::string header (32, '\0');
        return log.read (header.data(), (std::streamsize) header.size()) ? header : std::string();
    }

    // The operator's commands, each with what it needs.
    inline const std::vector<std::vector<std::string>>& operatorCommands()
    {
        static const std::vector<std::vector<std::string>> commands {
            { "--add-notification", "News", "--link", "https://example.org/news" },
            { "--remove-notification", "1" },
            { "--set-version", "MRV2", "2.4.0" },
            { "--remove-file", "1" },
            { "--remove-files-of-device", "dGhpcyBpcyBub3QgYSByZWFsIGRldmljZSBpZCwgb2s=" },
            { "--remove-files-older-than", "30" },
        };

        return commands;
    }

    // A new device id as the instrument makes them: Base64 of 32 random bytes.
    inline std::string newDeviceId()
    {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        static thread_local std::mt19937 random { std::random_device{}() };
        std::string id;

        for (int i = 0; i < 43; ++i)
            id += alphabet[random() % 64];

        // The 44th character pads 32 bytes: 256 bits fill 43 characters minus 2 bits.
        id.back() = alphabet[(random() % 16) * 4];
        return id + "=";
    }

    // A value escaped as a form field ("%" and two upper-case hex digits for
    // everything but letters, digits and "-_.~").
    inline std::string formEscaped (const std::string& text)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string escaped;

        for (const unsigned char c : text)
        {
            if (std::isalnum (c) || c == '-' || c == '_' || c == '.' || c == '~')
                escaped += (char) c;
            else
                escaped += std::string ("%") + hex[c >> 4] + hex[c & 15];
        }

        return escaped;
    }

    inline std::string saveBody (const std::string& deviceId, const std::string& userName, int fileType,
                                 const std::string& fileName, const std::string& description, const std::string& data)
    {
        return "a=save&did=" + formEscaped (deviceId) + "&unm=" + formEscaped (userName) + "&ftp=" + std::to_string (fileType)
             + "&fnm=" + formEscaped (fileName) + "&fnt=" + formEscaped (description) + "&fdt=" + formEscaped (data);
    }

    constexpr const char* cloudPath = "/Products/MRV-2/cloud/cloud.asp";

    // Files straight into a database's tables in one transaction, as if
    // uploaded one after another, each by a device of its own (a save
    // through the service commits and syncs each on its own).
    // ownerOf and senderOf, when given, name each file's device key and
    // address key by its index.
    inline void insertFiles (const std::string& databasePath, int count, int fileType,
                             const std::string& fileName, const std::string& fileNotes, const std::string& data = "QUJD",
                             const std::function<std::string (int)>& ownerOf = {},
                             const std::function<std::string (int)>& senderOf = {})
    {
        ServiceDatabase schema (databasePath);   // creates the tables

        sqlite3* database = nullptr;
        sqlite3_open (databasePath.c_str(), &database);
        sqlite3_exec (database, "BEGIN", nullptr, nullptr, nullptr);

        sqlite3_stmt* insertFile = nullptr;
        sqlite3_stmt* insertData = nullptr;
        sqlite3_prepare_v2 (database, "INSERT INTO files (file_type, file_name, file_notes, user_name, owner_key, uploaded, sender) "
                                      "VALUES (?1, ?2, ?3, 'Filler', ?4, 1709596800, ?5)", -1, &insertFile, nullptr);
        sqlite3_prepare_v2 (database, "INSERT INTO file_data (id, data) VALUES (?1, ?2)", -1, &insertData, nullptr);

        for (int i = 0; i < count; ++i)
        {
            sqlite3_bind_int (insertFile, 1, fileType);
            sqlite3_bind_text (insertFile, 2, fileName.c_str(), (int) fileName.size(), SQLITE_STATIC);
            sqlite3_bind_text (insertFile, 3, fileNotes.c_str(), (int) fileNotes.size(), SQLITE_STATIC);
            sqlite3_bind_text (insertFile, 4, (ownerOf ? ownerOf (i) : "filler " + std::to_string (i)).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text (insertFile, 5, (senderOf ? senderOf (i) : std::string()).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step (insertFile);
            sqlite3_reset (insertFile);

            sqlite3_bind_int64 (insertData, 1, sqlite3_last_insert_rowid (database));
            sqlite3_bind_text (insertData, 2, data.c_str(), (int) data.size(), SQLITE_STATIC);
            sqlite3_step (insertData);
            sqlite3_reset (insertData);
        }

        sqlite3_finalize (insertFile);
        sqlite3_finalize (insertData);
        sqlite3_exec (database, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close (database);
    }

    // How many of `requests` list requests from the legitimate client
    // (127.0.0.1), a few milliseconds apart, each on a connection of its
    // own, were not answered with 200 (all of them within `patience`).
    inline int unansweredLists (int port, int requests = 10)
    {
        const auto end = std::chrono::steady_clock::now() + patience;
        int unanswered = 0;

        for (int i = 0; i < requests; ++i)
        {
            const auto msLeft = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();
            const auto reply = rawHttp::Client (port).exchange ("GET " + std::string (cloudPath) + "?a=list&ftp=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                                                                   "Connection: close\r\n\r\n",
                                                                (int) std::max<long long> (1, msLeft));
            unanswered += reply && reply->status == 200 ? 0 : 1;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return unanswered;
    }

    // A client for the service's port that sends the address as written.
    inline rawHttp::Client clientFor (int port, const std::string& sourceAddress = "127.0.0.1")
    {
        return rawHttp::Client (port, sourceAddress);
    }
}
