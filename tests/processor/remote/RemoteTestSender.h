/*
 * Writes little-endian 32-bit fields, float bit patterns, MIDI records, message bodies with a
 * five-field header, and the eight-byte framing around a payload. Header fields left unset are
 * filled from the data actually supplied, so a test can make just one field disagree. Sender opens
 * a loopback connection to a receiver's port, writes framed or raw bytes, and can wait for the far
 * side to close. waitUntil polls a condition against a deadline, and findFreePort asks the system
 * for an unused local port.
 */
#pragma once

// A stand-in for the sender program: builds remote-input messages byte by
// byte as the connection format lays them out and streams them over loopback.

#include "processor/remote/IPCReceiverClass.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace remotetest
{
    using Bytes = std::vector<std::uint8_t>;

    // Takes 64 bits so tests can pass values outside the int32 range; the conversion keeps the low
    // 32 bits, written low byte first, e.g. 0x80000000 gives 00 00 00 80.
    inline void appendInt32 (Bytes& bytes, std::int64_t value)
    {
        const auto v = (std::uint32_t) value;
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back ((std::uint8_t) (v >> shift));
    }

    inline void appendFloat (Bytes& bytes, float value)
    {
        // memcpy copies the float's bit pattern without a type-punning cast, so the four bytes
        // follow the same low-byte-first order.
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        appendInt32 (bytes, bits);
    }

    // One record of the MIDI area: sample position, byte count, bytes.
    inline Bytes midiRecord (std::int32_t samplePosition, Bytes message)
    {
        Bytes record;
        appendInt32 (record, samplePosition);
        // The byte count is 16 bits, low byte first; a message longer than 65535 bytes keeps only
        // the low 16 bits of its length.
        record.push_back ((std::uint8_t) (message.size() & 0xFF));
        record.push_back ((std::uint8_t) (message.size() >> 8));
        record.insert (record.end(), message.begin(), message.end());
        return record;
    }

    inline Bytes concat (std::initializer_list<Bytes> parts)
    {
        Bytes all;
        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());
        return all;
    }

    // The header fields; those not set describe the areas that follow.
    struct Header
    {
        // Any field can be set to a value that contradicts the data, to check how the receiver
        // handles a bad header.
        std::optional<std::int64_t> magic, reset, numChannels, audioBytes, midiBytes;

        Header& withMagic (std::int64_t v) { magic = v; return *this; }
        Header& withReset (std::int64_t v) { reset = v; return *this; }
        Header& withNumChannels (std::int64_t v) { numChannels = v; return *this; }
        Header& withAudioBytes (std::int64_t v) { audioBytes = v; return *this; }
        Header& withMidiBytes (std::int64_t v) { midiBytes = v; return *this; }
    };

    inline Bytes message (const std::vector<std::vector<float>>& channels, const Bytes& midiArea = {}, const Header& header = {})
    {
        Bytes audio;
        for (const auto& channel : channels)
            for (float sample : channel)
                appendFloat (audio, sample);

        Bytes bytes;
        // Five 32-bit fields, 20 bytes, then all samples of channel 0, then channel 1 and so on,
        // then the MIDI area; e.g. two channels of three samples give audioBytes 24.
        appendInt32 (bytes, header.magic.value_or (RemoteBlockHeader::expectedMagic));
        appendInt32 (bytes, header.reset.value_or (0));
        appendInt32 (bytes, header.numChannels.value_or ((std::int64_t) channels.size()));
        appendInt32 (bytes, header.audioBytes.value_or ((std::int64_t) audio.size()));
        appendInt32 (bytes, header.midiBytes.value_or ((std::int64_t) midiArea.size()));
        bytes.insert (bytes.end(), audio.begin(), audio.end());
        bytes.insert (bytes.end(), midiArea.begin(), midiArea.end());
        return bytes;
    }

    // The connection framing around a payload.
    inline Bytes frame (const Bytes& payload, std::uint32_t headerNumber = IPCReceiverClass::connectionHeaderNumber)
    {
        // Header number, then payload length, both low byte first, before the payload itself.
        Bytes bytes;
        appendInt32 (bytes, headerNumber);
        appendInt32 (bytes, (std::int64_t) payload.size());
        bytes.insert (bytes.end(), payload.begin(), payload.end());
        return bytes;
    }

    inline bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
        // The condition is tested before the deadline, so one already true returns true at once;
        // false comes only after the deadline has passed, with a 1 ms pause between checks.
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    // A loopback port that nobody listens on right now.
    inline int findFreePort()
    {
        juce::StreamingSocket probe;
        // Port 0 lets the system choose a free port; the probe closes on return, so the port is
        // free again but not reserved.
        if (! probe.createListener (0, "127.0.0.1"))
            return -1;
        return probe.getBoundPort();
    }

    class Sender
    {
    public:
        Sender()
        {
            // Writing to a connection the receiver has closed must fail, not end the test program.
           #ifdef SIGPIPE
            static const bool ignoringBrokenPipes = [] { std::signal (SIGPIPE, SIG_IGN); return true; }();
            juce::ignoreUnused (ignoringBrokenPipes);
           #endif
        }

        // Waits up to 1000 ms for the connection.
        bool connect (int port) { return socket.connect ("127.0.0.1", port, 1000); }

        bool sendRaw (const Bytes& bytes)
        {
            // True only if one write took every byte.
            return socket.write (bytes.data(), (int) bytes.size()) == (int) bytes.size();
        }

        bool send (const Bytes& payload) { return sendRaw (frame (payload)); }

        // True once the other side has closed the connection.
        bool waitForClose (int timeoutMilliseconds = 3000)
        {
            return waitUntil ([this]
            {
                // Nothing readable yet means the connection is still open. Once readable, a read
                // of 0 or less means the peer closed; a byte that did arrive is discarded and
                // polling continues.
                if (socket.waitUntilReady (true, 0) == 0)
                    return false;
                std::uint8_t byte;
                return socket.read (&byte, 1, false) <= 0;
            }, timeoutMilliseconds);
        }

        void close() { socket.close(); }

    private:
        juce::StreamingSocket socket;
    };
}
