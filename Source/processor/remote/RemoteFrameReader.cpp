/*
 * Turns a byte stream that arrives in pieces of any size into length-checked frames. consume
 * copies header bytes until all eight are held, then checks the header number and the announced
 * length against the limit, then copies payload bytes into reused storage until the frame is
 * whole. Its place between calls lives in headerBytesRead, payloadBytesRead and readingPayload,
 * and reset clears them so a new connection starts at a header.
 */
#include "processor/remote/RemoteFrameReader.h"

#include <cstring>

RemoteFrameReader::RemoteFrameReader (std::uint32_t headerNumber, std::size_t maxPayloadBytes)
    : expectedHeaderNumber (headerNumber), maxPayload (maxPayloadBytes)
{
}

void RemoteFrameReader::reset() noexcept
{
    headerBytesRead = 0;
    payloadBytesRead = 0;
    readingPayload = false;
    // Only the size is cleared; the payload's storage stays allocated for the next frame.
    payload.size = 0;
}

RemoteFrameReader::Result RemoteFrameReader::consume (const void* data, std::size_t numBytes, std::size_t& bytesUsed)
{
    const auto* source = static_cast<const std::uint8_t*> (data);
    bytesUsed = 0;

    while (bytesUsed < numBytes)
    {
        if (! readingPayload)
        {
            // Takes at most the header bytes still missing; e.g. with 3 of 8 held and 10 bytes
            // given, 5 are copied here and the other 5 are left for the payload.
            const auto take = juce::jmin (frameHeaderBytes - headerBytesRead, numBytes - bytesUsed);
            std::memcpy (header + headerBytesRead, source + bytesUsed, take);
            headerBytesRead += take;
            bytesUsed += take;

            if (headerBytesRead < frameHeaderBytes)
                return Result::needMoreBytes;

            // Cleared before the checks, so once a header is accepted the next frame's header
            // starts again at byte 0.
            headerBytesRead = 0;

            if (juce::ByteOrder::littleEndianInt (header) != expectedHeaderNumber)
                return Result::badHeaderNumber;

            // The second four bytes give the payload length, checked against maxPayload before
            // ensureSize so that no announced length is allocated unchecked.
            const std::size_t length = juce::ByteOrder::littleEndianInt (header + 4);

            if (length > maxPayload)
                return Result::frameTooLong;

            // An empty payload completes nothing; the loop goes straight on to read the next
            // header from the bytes left.
            if (length == 0)
                continue;

            // Storage only grows, and only on this thread; the ring swaps it around.
            payload.bytes.ensureSize (length);
            payload.size = length;
            payloadBytesRead = 0;
            readingPayload = true;
        }

        // Copies no further than the end of this frame, so bytes of the next frame stay unused and
        // bytesUsed tells the caller where they start.
        const auto take = juce::jmin (payload.size - payloadBytesRead, numBytes - bytesUsed);
        std::memcpy (static_cast<std::uint8_t*> (payload.bytes.getData()) + payloadBytesRead, source + bytesUsed, take);
        payloadBytesRead += take;
        bytesUsed += take;

        if (payloadBytesRead == payload.size)
        {
            readingPayload = false;
            return Result::frameComplete;
        }
    }

    return Result::needMoreBytes;
}
