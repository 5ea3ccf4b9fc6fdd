#pragma once

#include "processor/remote/RemoteMessageRing.h"

#include <cstddef>
#include <cstdint>

// Splits the remote-input byte stream into frames: a 4-byte header number, a
// 4-byte payload length (both little-endian, unsigned) and the payload. This
// is the connection framing of the framework's interprocess connection, read
// by our own code because the framework's reader allocates whatever length a
// frame announces before it looks at it. Here the length is checked first,
// and a payload is stored only once its length is known to be acceptable.
//
// Bytes may arrive in pieces of any size; the reader keeps its place between
// calls. Receiver thread only.
class RemoteFrameReader
{
public:
    enum class Result
    {
        needMoreBytes,   // every byte given was used; the frame is not complete yet
        frameComplete,   // getPayload() holds a whole payload
        badHeaderNumber, // the stream is not ours or lost its place: drop the connection
        frameTooLong     // the announced length exceeds the limit: drop the connection
    };

    static constexpr std::size_t frameHeaderBytes = 8;

    RemoteFrameReader (std::uint32_t headerNumber, std::size_t maxPayloadBytes);

    // Uses bytes from the front of [data, data + numBytes) up to the end of
    // the current frame and reports how many in bytesUsed. After
    // frameComplete the caller takes the payload and calls again with the
    // remaining bytes. After an error the reader must be reset before use.
    // Frames with an empty payload are skipped, as the framework does.
    Result consume (const void* data, std::size_t numBytes, std::size_t& bytesUsed);

    // Valid after frameComplete until the next consume; the caller may swap
    // its storage out.
    RemoteMessage& getPayload() noexcept { return payload; }

    // Forgets a partly read frame (for a new connection).
    void reset() noexcept;

private:
    std::uint32_t expectedHeaderNumber;
    std::size_t maxPayload;

    std::uint8_t header[frameHeaderBytes] {};
    std::size_t headerBytesRead = 0;
    std::size_t payloadBytesRead = 0;
    bool readingPayload = false;
    RemoteMessage payload;
};
