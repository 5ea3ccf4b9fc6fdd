/*
 * Fills the buffer from getrandom, looping because one call may return fewer bytes than asked, and
 * retrying when a signal interrupts it.
 */
#include "platform/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace platform
{
    bool fillWithSecureRandomBytes (void* buffer, std::size_t numBytes)
    {
        auto* bytes = static_cast<unsigned char*> (buffer);

        while (numBytes > 0)
        {
            const auto received = ::getrandom (bytes, numBytes, 0);

            if (received < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            bytes += received;
            numBytes -= (std::size_t) received;
        }

        return true;
    }
}
