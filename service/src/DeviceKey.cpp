#include "DeviceKey.h"

#include <openssl/evp.h>

#include <stdexcept>

std::string deviceKeyFor (std::string_view deviceId)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;

    if (EVP_Digest (deviceId.data(), deviceId.size(), digest, &digestLength, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error ("SHA-256 unavailable");

    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string key;
    key.reserve (digestLength * 2);

    for (unsigned int i = 0; i < digestLength; ++i)
    {
        key += hexDigits[digest[i] >> 4];
        key += hexDigits[digest[i] & 0x0f];
    }

    return key;
}
