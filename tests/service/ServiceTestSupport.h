#pragma once

#include "support/ServiceProcess.h"

#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace serviceTest
{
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

        std::filesystem::path path;
    };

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

    // A client for the service's port that sends the address as written.
    inline httplib::Client clientFor (int port)
    {
        httplib::Client client ("127.0.0.1", port);
        client.set_url_encode (false);
        client.set_connection_timeout (5, 0);
        client.set_read_timeout (10, 0);
        return client;
    }
}
