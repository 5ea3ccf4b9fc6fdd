#pragma once

#include <string>
#include <string_view>

// A device id is the one proof of who uploaded a file, so the database never
// holds it: files and users are filed under its SHA-256 (64 lower-case
// hexadecimal digits). The ids are 32 random bytes, too many to guess, so an
// unsalted hash keeps them as safe as the ids themselves.
std::string deviceKeyFor (std::string_view deviceId);
