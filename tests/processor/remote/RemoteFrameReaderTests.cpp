/*
 * Tests RemoteFrameReader, which cuts a byte stream into frames and hands back each payload. Each
 * frame is eight header bytes, a header number and a payload length, followed by the payload, as
 * built by remotetest::frame. The feed helper hands the stream over in pieces of a chosen size and
 * calls consume repeatedly until each piece is used. It collects every completed payload and stops
 * at the first result that is neither a completed frame nor a request for more bytes. The tests
 * cover splitting under varied piece sizes, rejection of a foreign header or an oversized length,
 * and reset.
 */
#include "processor/remote/RemoteFrameReader.h"
#include "RemoteTestSender.h"

#include <gtest/gtest.h>

#include <vector>

using remotetest::Bytes;
using Result = RemoteFrameReader::Result;

namespace
{
    constexpr std::uint32_t headerNumber = 0x0054796C;
    // Largest accepted payload: a payload of exactly 64 bytes is read whole, and one of 65 bytes
    // is rejected as frameTooLong.
    constexpr std::size_t limit = 64;

    // Feeds the stream in pieces of pieceSize bytes; collects payloads until an error.
    struct Outcome
    {
        std::vector<Bytes> payloads;
        // Stays needMoreBytes for an empty stream; otherwise holds the result of the last consume
        // call.
        Result lastResult = Result::needMoreBytes;
    };

    Outcome feed (const Bytes& stream, std::size_t pieceSize)
    {
        RemoteFrameReader reader (headerNumber, limit);
        Outcome outcome;

        for (std::size_t start = 0; start < stream.size(); start += pieceSize)
        {
            const auto pieceEnd = std::min (stream.size(), start + pieceSize);
            std::size_t offset = start;

            // consume can stop partway through a piece, for example after completing a frame, so
            // the rest of the same piece is offered again until every byte of it is used.
            while (offset < pieceEnd)
            {
                std::size_t used = 0;
                outcome.lastResult = reader.consume (stream.data() + offset, pieceEnd - offset, used);
                offset += used;

                // The payload is copied into the outcome before the reader is called again.
                if (outcome.lastResult == Result::frameComplete)
                    outcome.payloads.emplace_back (reader.getPayload().data(), reader.getPayload().data() + reader.getPayload().size);
                else if (outcome.lastResult != Result::needMoreBytes)
                    return outcome;
            }
        }
        // Reached only when the whole stream was used without an error; a frame left half-read
        // ends with lastResult at needMoreBytes.
        return outcome;
    }
}

// The stream is frames of 11, 8, 72 and 9 bytes, 100 in all. Piece sizes 5, 8 and 11 split headers
// and payloads at different points, and the last size delivers the stream in one call. Because
// only three payloads are expected, the empty frame must produce no payload.
TEST (RemoteFrameReader, SplitsAStreamDeliveredInAnyPieces)
{
    const Bytes first { 1, 2, 3 };
    // Exactly limit bytes, so the largest allowed payload must still be accepted.
    const Bytes second (limit, 7);
    const Bytes third { 9 };
    const auto stream = remotetest::concat ({ remotetest::frame (first), remotetest::frame ({}), remotetest::frame (second),
                                              remotetest::frame (third) });

    for (std::size_t pieceSize : { std::size_t { 1 }, std::size_t { 5 }, std::size_t { 8 }, std::size_t { 11 }, stream.size() })
    {
        const auto outcome = feed (stream, pieceSize);
        EXPECT_EQ (outcome.payloads, (std::vector<Bytes> { first, second, third })) << "pieces of " << pieceSize;
    }
}

// Each bad frame follows one good frame, whose payload must still be delivered before the reader
// stops.
TEST (RemoteFrameReader, StopsAtAForeignHeaderOrAnExcessiveLength)
{
    const Bytes good { 1, 2, 3 };

    struct Case { const char* what; Bytes stream; Result result; };
    const Case cases[] {
        { "another header number", remotetest::concat ({ remotetest::frame (good), remotetest::frame (good, 0x0054796D) }),
          Result::badHeaderNumber },
        { "one byte over the limit", remotetest::concat ({ remotetest::frame (good), remotetest::frame (Bytes (limit + 1, 0)) }),
          Result::frameTooLong },
        { "length with the top bit set", remotetest::concat ({ remotetest::frame (good), Bytes { 0x6C, 0x79, 0x54, 0x00, 0, 0, 0, 0x80 } }),
          Result::frameTooLong },
        { "length of 4 GB - 1", remotetest::concat ({ remotetest::frame (good), Bytes { 0x6C, 0x79, 0x54, 0x00, 0xFF, 0xFF, 0xFF, 0xFF } }),
          Result::frameTooLong },
    };

    for (const auto& c : cases)
    {
        // Byte by byte and all at once, so the error must be found whether the header arrives
        // split or whole.
        for (std::size_t pieceSize : { std::size_t { 1 }, c.stream.size() })
        {
            const auto outcome = feed (c.stream, pieceSize);
            EXPECT_EQ (outcome.lastResult, c.result) << c.what;
            EXPECT_EQ (outcome.payloads, std::vector<Bytes> { good }) << c.what;
        }
    }
}

TEST (RemoteFrameReader, ResetForgetsAPartFrame)
{
    RemoteFrameReader reader (headerNumber, limit);
    const auto half = remotetest::frame ({ 1, 2, 3, 4 });
    std::size_t used = 0;
    // Only the first 10 bytes of a 12-byte frame are given: the 8-byte header and two of the four
    // payload bytes.
    EXPECT_EQ (reader.consume (half.data(), 10, used), Result::needMoreBytes);

    // After reset, the next frame must be read from its own first byte rather than as the rest of
    // the old payload.
    reader.reset();
    const auto whole = remotetest::frame ({ 5 });
    EXPECT_EQ (reader.consume (whole.data(), whole.size(), used), Result::frameComplete);
    EXPECT_EQ (used, whole.size());
    EXPECT_EQ (reader.getPayload().size, 1u);
    EXPECT_EQ (reader.getPayload().data()[0], 5);
}
