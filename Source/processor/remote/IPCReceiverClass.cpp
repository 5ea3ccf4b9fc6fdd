#include "processor/remote/IPCReceiverClass.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr const char* loopbackAddress = "127.0.0.1";
    constexpr std::size_t midiRecordHeaderBytes = 6; // int32 sample position, uint16 byte count
    constexpr std::uint8_t allNotesOffOnChannel1[] { 0xB0, 0x7B, 0x00 };

    bool isLoopbackPeer (const juce::String& peerAddress)
    {
        return peerAddress.startsWith ("127.");
    }

    std::int32_t readInt32 (const std::uint8_t* message, std::size_t size, std::size_t offset) noexcept
    {
        std::uint8_t bytes[4] {};
        for (std::size_t i = 0; i < 4 && offset + i < size; ++i)
            bytes[i] = message[offset + i];
        return (std::int32_t) juce::ByteOrder::littleEndianInt (bytes);
    }

    // The bytes of one whole, well-formed MIDI message at the front of a
    // record's n bytes, or 0 when they hold none: no status byte first, a
    // short message cut off, a data byte with its top bit set, or a system
    // exclusive message without its end byte.
    int wholeMidiMessageLength (const std::uint8_t* bytes, int n) noexcept
    {
        if (n <= 0 || bytes[0] < 0x80)
            return 0;

        if (bytes[0] == 0xF0)
        {
            for (int i = 1; i < n; ++i)
            {
                if (bytes[i] == 0xF7)
                    return i + 1;
                if (bytes[i] >= 0x80)
                    return 0;
            }
            return 0;
        }

        if (bytes[0] == 0xF7)
            return 0;

        if (bytes[0] == 0xFF)
            return 1; // system reset on the wire

        const int length = juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]);

        if (n < length)
            return 0;

        for (int i = 1; i < length; ++i)
            if (bytes[i] >= 0x80)
                return 0;

        return length;
    }

    std::int64_t nonNegative (std::int32_t length) noexcept
    {
        return length > 0 ? (std::int64_t) length : 0;
    }
}

RemoteBlockHeader RemoteBlockHeader::read (const std::uint8_t* message, std::size_t size) noexcept
{
    RemoteBlockHeader header;
    header.magic = readInt32 (message, size, 0);
    header.reset = readInt32 (message, size, 4);
    header.numChannels = readInt32 (message, size, 8);
    header.audioBytes = readInt32 (message, size, 12);
    header.midiBytes = readInt32 (message, size, 16);
    return header;
}

//==============================================================================
IPCReceiverClass::IPCReceiverClass (int blockSizeToUse, int idleTimeoutToUse)
    : juce::Thread ("Remote input"),
      receiveBuffer (2, juce::jmax (0, blockSizeToUse)),
      blockSize (juce::jmax (0, blockSizeToUse)),
      idleTimeoutMs (juce::jmax (1, idleTimeoutToUse))
{
    receiveBuffer.clear();
    remoteMidi.ensureSize (remoteMidiReserveBytes);
    readChunk.malloc (readChunkBytes);
}

IPCReceiverClass::~IPCReceiverClass()
{
    stopListening();
}

bool IPCReceiverClass::startListening (int port)
{
    stopListening();

    if (port < minPort || port > maxPort)
        return false;

    auto socket = std::make_unique<juce::StreamingSocket>();

    // Loopback only: the sender runs on this computer, and nobody else may feed the organ.
    if (! socket->createListener (port, loopbackAddress))
        return false;

    listener = std::move (socket);
    listening.store (true, std::memory_order_release);
    startThread();
    return true;
}

void IPCReceiverClass::stopListening()
{
    signalThreadShouldExit();
    stopThread (-1); // the thread polls in short steps, so this returns promptly

    closeConnection();
    listener.reset();
    listening.store (false, std::memory_order_release);
}

//==============================================================================
void IPCReceiverClass::run()
{
    while (! threadShouldExit())
    {
        if (sender == nullptr)
        {
            const int ready = listener->waitUntilReady (true, idlePollMilliseconds);

            if (ready > 0)
                acceptWaitingSockets();
            else if (ready < 0)
                wait (idlePollMilliseconds); // a failing listener must not spin

            continue;
        }

        const int ready = sender->waitUntilReady (true, senderPollMilliseconds);

        if (ready < 0 || (ready > 0 && ! readFromSender()))
            closeConnection();
        else if (juce::Time::getMillisecondCounter() - lastMessageTimeMs >= (juce::uint32) idleTimeoutMs)
            closeConnection(); // idle, or trickling: the place is free for another sender

        // Anyone else who connects meanwhile is turned away at once.
        if (listener->waitUntilReady (true, 0) > 0)
            acceptWaitingSockets();
    }
}

void IPCReceiverClass::acceptWaitingSockets()
{
    std::unique_ptr<juce::StreamingSocket> socket (listener->waitForNextConnection());

    if (socket == nullptr)
        return;

    // One sender at a time, and only from this computer; any other socket is
    // closed as it goes out of scope.
    if (sender != nullptr || ! isLoopbackPeer (socket->getHostName()))
        return;

    sender = std::move (socket);
    connectionMade();
}

bool IPCReceiverClass::readFromSender()
{
    const int bytesRead = sender->read (readChunk.get(), readChunkBytes, false);

    // Readable but nothing to read: the sender has closed the connection.
    if (bytesRead <= 0)
        return false;

    std::size_t offset = 0;

    while (offset < (std::size_t) bytesRead)
    {
        std::size_t used = 0;
        const auto result = frameReader.consume (readChunk.get() + offset, (std::size_t) bytesRead - offset, used);
        offset += used;

        switch (result)
        {
            case RemoteFrameReader::Result::needMoreBytes:
                break;
            case RemoteFrameReader::Result::frameComplete:
                if (! messageReceived (frameReader.getPayload()))
                    return false;
                break;
            case RemoteFrameReader::Result::badHeaderNumber:
            case RemoteFrameReader::Result::frameTooLong:
                return false;
        }
    }

    return true;
}

void IPCReceiverClass::closeConnection()
{
    if (sender == nullptr)
        return;

    sender.reset();
    connectionLost();
}

void IPCReceiverClass::connectionMade()
{
    frameReader.reset();
    ++connectionNumber;
    lastMessageTimeMs = juce::Time::getMillisecondCounter();
    connected.store (true, std::memory_order_release);
}

bool IPCReceiverClass::messageReceived (RemoteMessage& message)
{
    const auto header = RemoteBlockHeader::read (message.data(), message.size);

    if (header.magic == RemoteBlockHeader::expectedMagic)
    {
        // A sender that announces more than the limits is not one of ours.
        if ((std::size_t) nonNegative (header.audioBytes) > maxAudioBytes
            || (std::size_t) nonNegative (header.midiBytes) > midiAllowanceBytes)
            return false;

        // Only a remote-input message counts as the sender being alive.
        lastMessageTimeMs = juce::Time::getMillisecondCounter();
    }

    message.connection = connectionNumber;
    ring.push (message);
    return true;
}

void IPCReceiverClass::connectionLost()
{
    clearRequested.store (true, std::memory_order_release);
    connected.store (false, std::memory_order_release);
    endedConnection.store (connectionNumber, std::memory_order_release);
    frameReader.reset();
}

//==============================================================================
const juce::AudioBuffer<float>& IPCReceiverClass::readNextBlock (int numSamples) noexcept
{
    if (clearRequested.exchange (false, std::memory_order_acq_rel))
        receiveBuffer.clear();

    const bool live = connected.load (std::memory_order_acquire);

    // Read before the ring: every message of that connection is in the ring
    // by the time it reads as ended.
    const auto lastEnded = endedConnection.load (std::memory_order_acquire);

    if (ring.isEmpty() || ! ring.pop (decodeMessageStorage))
    {
        // The lost sender's last messages are all delivered: end what it
        // left going. (Connections are numbered in order, so a later one
        // that ended too means this one has.)
        if (lastEnded >= heldNotesConnection && ring.isEmpty())
            releaseHeldNotes();

        return receiveBuffer; // nothing ready: the previous block plays again
    }

    // A message of a newer connection: the sender before it has gone.
    if (decodeMessageStorage.connection != heldNotesConnection)
    {
        releaseHeldNotes();
        heldNotesConnection = decodeMessageStorage.connection;
    }

    const auto midiBefore = remoteMidi.data.size();

    // Messages that arrived before the connection was lost still deliver
    // their MIDI (a sender's last note-offs), but no audio.
    decodeMessage (decodeMessageStorage.data(), decodeMessageStorage.size, juce::jlimit (0, blockSize, numSamples),
                   receiveBuffer, remoteMidi, live);

    for (const auto event : remoteMidi)
        if (event.data >= remoteMidi.data.begin() + midiBefore)
            heldNotes.observe (event.data, event.numBytes);

    return receiveBuffer;
}

void IPCReceiverClass::releaseHeldNotes() noexcept
{
    heldNotes.appendReleases (remoteMidi, remoteMidiReserveBytes);
}

void IPCReceiverClass::mergeInto (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept
{
    const int numSamples = block.getNumSamples();
    const auto& remote = readNextBlock (numSamples);
    const int samples = juce::jmin (numSamples, blockSize);

    for (int channel = 0; channel < juce::jmin (2, block.getNumChannels()); ++channel)
        block.copyFrom (channel, 0, remote, channel, 0, samples);

    for (const auto event : remoteMidi)
        midi.addEvent (event.data, event.numBytes, 0);

    remoteMidi.clear();
}

bool IPCReceiverClass::decodeMessage (const std::uint8_t* message, std::size_t size, int numSamples,
                                      juce::AudioBuffer<float>& receiveBuffer, juce::MidiBuffer& remoteMidi,
                                      bool includeAudio) noexcept
{
    if (size < RemoteBlockHeader::sizeInBytes)
        return false;

    const auto header = RemoteBlockHeader::read (message, size);

    if (header.magic != RemoteBlockHeader::expectedMagic)
        return false;

    const auto messageSize = (std::int64_t) size;
    const auto audioBytes = nonNegative (header.audioBytes);
    const auto midiBytes = nonNegative (header.midiBytes);
    const auto headerBytes = (std::int64_t) RemoteBlockHeader::sizeInBytes;

    if (header.reset != 0)
    {
        receiveBuffer.clear();
        remoteMidi.addEvent (allNotesOffOnChannel1, (int) sizeof (allNotesOffOnChannel1), 0);
    }

    if (includeAudio && audioBytes > 0 && header.numChannels > 0)
    {
        const std::int64_t bytesPerChannel = audioBytes / header.numChannels;
        const std::int64_t samples = juce::jmin<std::int64_t> (juce::jlimit (0, receiveBuffer.getNumSamples(), numSamples),
                                                               bytesPerChannel / (std::int64_t) sizeof (float));

        for (int channel = 0; channel < juce::jmin (header.numChannels, 2, receiveBuffer.getNumChannels()); ++channel)
        {
            const std::int64_t start = headerBytes + channel * bytesPerChannel;
            const std::int64_t available = juce::jmax<std::int64_t> (0, messageSize - start) / (std::int64_t) sizeof (float);
            const int count = (int) juce::jmin (samples, available);

            if (count <= 0)
                continue;

            const std::uint8_t* source = message + start;
            float* destination = receiveBuffer.getWritePointer (channel);

            for (int i = 0; i < count; ++i)
            {
                const auto bits = juce::ByteOrder::littleEndianInt (source + (std::size_t) i * sizeof (float));
                float sample;
                std::memcpy (&sample, &bits, sizeof (float));
                destination[i] = std::isfinite (sample) ? sample : 0.0f;
            }
        }
    }

    // The MIDI area holds records of a sample position (unused: every event
    // plays at the start of the block), a byte count and the bytes. Only
    // whole, well-formed events are kept; the walk ends at the first record
    // that runs past the area or the message.
    std::int64_t position = juce::jmin (headerBytes + audioBytes, messageSize);
    const std::int64_t areaEnd = juce::jmin (headerBytes + audioBytes + midiBytes, messageSize);

    while (position + (std::int64_t) midiRecordHeaderBytes <= areaEnd)
    {
        const std::uint8_t* record = message + position;
        const int byteCount = (int) juce::ByteOrder::littleEndianShort (record + 4);
        const std::int64_t next = position + (std::int64_t) midiRecordHeaderBytes + byteCount;

        if (next > areaEnd)
            break;

        const std::uint8_t* bytes = record + midiRecordHeaderBytes;
        const int length = wholeMidiMessageLength (bytes, byteCount);

        if (length > 0)
        {
            // Never grow the storage on the audio thread (only reached when the
            // caller has not emptied the remote MIDI since the last block).
            if ((std::size_t) remoteMidi.data.size() + midiRecordHeaderBytes + (std::size_t) length > remoteMidiReserveBytes)
                break;

            remoteMidi.addEvent (bytes, length, 0);
        }

        position = next;
    }

    return true;
}

int IPCReceiverClass::parseRemotePort (const juce::String& setting)
{
    constexpr int beyondRange = maxPort + 1;
    int port = 0;

    for (auto p = setting.getCharPointer(); p.isDigit(); ++p)
        port = juce::jmin (beyondRange, port * 10 + (int) (*p - '0'));

    return port;
}

int IPCReceiverClass::parseIdleTimeout (const juce::String& setting)
{
    constexpr int longestSeconds = 3600;
    int seconds = 0;

    for (auto p = setting.getCharPointer(); p.isDigit(); ++p)
        seconds = juce::jmin (longestSeconds, seconds * 10 + (int) (*p - '0'));

    return seconds > 0 ? seconds * 1000 : defaultIdleTimeoutMs;
}

//==============================================================================
bool switchRemoteInput (std::unique_ptr<IPCReceiverClass>& remoteReceiver, const juce::CriticalSection& audioCallbackLock,
                        bool on, int blockSize, int port, int idleTimeoutMs)
{
    std::unique_ptr<IPCReceiverClass> replacement;

    if (on)
        replacement = std::make_unique<IPCReceiverClass> (blockSize, idleTimeoutMs);

    auto* fresh = replacement.get();

    {
        const juce::ScopedLock hold (audioCallbackLock);
        std::swap (remoteReceiver, replacement);
    }

    // The old receiver closes outside the lock, and before the new one
    // listens, so its port is free again.
    replacement.reset();

    return fresh != nullptr && fresh->startListening (port);
}
