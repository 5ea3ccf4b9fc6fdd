#pragma once

#include "processor/remote/RemoteFrameReader.h"
#include "processor/remote/RemoteHeldNotes.h"
#include "processor/remote/RemoteMessageRing.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// The 20-byte header at the front of every remote-input message (all fields
// little-endian int32).
struct RemoteBlockHeader
{
    static constexpr std::int32_t expectedMagic = 0x4D525632;
    static constexpr std::size_t sizeInBytes = 20;

    std::int32_t magic = 0;
    std::int32_t reset = 0;       // non-zero: clear the audio and send All Notes Off first
    std::int32_t numChannels = 0; // channel blocks in the audio area
    std::int32_t audioBytes = 0;  // length of the audio area
    std::int32_t midiBytes = 0;   // length of the MIDI area that follows it

    // Header bytes beyond `size` read as 0.
    static RemoteBlockHeader read (const std::uint8_t* message, std::size_t size) noexcept;
};

// Remote input: audio and MIDI from a sender program on the same computer,
// over a local TCP connection. The receiver listens on the loopback address
// only, takes one sender at a time (a second one is closed as soon as it
// connects), splits the stream into frames with RemoteFrameReader and queues
// each message in a RemoteMessageRing. The audio thread decodes at most one
// message per block into `receiveBuffer` (2 channels x blockSize) and the
// remote MIDI buffer.
//
// One thread of the receiver's own accepts and reads; it runs the callbacks
// connectionMade, messageReceived and connectionLost. Nothing here waits on
// the network from the audio thread: with no message ready the previous
// block plays again, and after the connection is lost the input is silent
// (messages that arrived before the loss still deliver their MIDI, so a
// sender's last note-offs are not lost). Once they are delivered, every note
// the lost sender still holds is released, a sustain pedal it holds is let
// up and the controllers it moved are reset (RemoteHeldNotes).
//
// A connection that completes no remote-input message for idleTimeoutMs is
// dropped: a sender that connects and then sends nothing (or a byte now and
// then) would otherwise keep every other sender out.
//
// How the processor uses it (its setRemoteInputEnabled and block processing):
// - setRemoteInputEnabled (on): store "RemoteInput", read "RemotePort" with
//   parseRemotePort and "RemoteIdleTimeout" with parseIdleTimeout, then call
//   switchRemoteInput below with the processor's callback lock, its current
//   block size and its `remoteReceiver` member.
// - processBlock, after clearing the block and before the MIDI handling:
//   `if (remoteReceiver != nullptr) remoteReceiver->mergeInto (buffer, midi);`
//   then feed the engine from channels 0 and 1 as before.
class IPCReceiverClass : private juce::Thread
{
public:
    // Frame header number of the connection framing.
    static constexpr std::uint32_t connectionHeaderNumber = 0x0054796C;

    // The largest frame accepted: the block header, the largest audio block a
    // sender may send (up to 8 channels of 16384 samples) and room for the
    // MIDI of one block. A longer frame, or a message announcing a longer
    // audio or MIDI area, drops the connection.
    static constexpr int maxSenderChannels = 8;
    static constexpr int maxSenderBlockSamples = 16384;
    static constexpr std::size_t midiAllowanceBytes = 65536;
    static constexpr std::size_t maxAudioBytes = (std::size_t) maxSenderChannels * (std::size_t) maxSenderBlockSamples * sizeof (float);
    static constexpr std::size_t maxMessageBytes = RemoteBlockHeader::sizeInBytes + maxAudioBytes + midiAllowanceBytes;

    // Remote MIDI storage reserved at construction: one message's MIDI area
    // plus the reset's All Notes Off, and the releases of a lost sender, so
    // decoding never allocates.
    static constexpr std::size_t remoteMidiReserveBytes = midiAllowanceBytes + 16 + RemoteHeldNotes::maxReleaseBytes;

    // How long a connection may go without a whole message before it is dropped.
    static constexpr int defaultIdleTimeoutMs = 5000;

    static constexpr int minPort = 1;
    static constexpr int maxPort = 65535;

    // Builds the receiver for blocks of up to blockSize samples; does not listen yet.
    explicit IPCReceiverClass (int blockSize, int idleTimeoutMs = defaultIdleTimeoutMs);

    // Closes the connection and the listening socket; waits for the receiver thread.
    ~IPCReceiverClass() override;

    // Message thread. (Re)starts listening on 127.0.0.1 at the port, closing
    // any connection first. Returns false (and does not listen) for a port
    // outside 1..65535 or when the port cannot be listened on.
    bool startListening (int port);

    // Message thread. Closes the connection and stops listening.
    void stopListening();

    // Audio thread, once per block, before the block's MIDI is handled.
    // Decodes at most one waiting message into the receive buffer and the
    // remote MIDI. Returns the receive buffer; channels 0 and 1, samples
    // 0..numSamples-1 (at most blockSize) are the block's remote audio.
    // Never waits and never allocates.
    const juce::AudioBuffer<float>& readNextBlock (int numSamples) noexcept;

    // Audio thread: the MIDI decoded by readNextBlock, whole events only.
    // The caller adds it to its block and clears it.
    juce::MidiBuffer& getRemoteMidi() noexcept { return remoteMidi; }

    // Audio thread: processBlock's remote-input step. readNextBlock for the
    // block's length, copy channels 0 and 1 into the block's channels 0 and 1
    // (a block longer than blockSize gets the rest silent; the block is
    // expected to be cleared), then add every remote MIDI event at sample 0
    // in stored order and empty the remote MIDI. Adding to `midi` grows it
    // only when it has less room than the remote events need.
    void mergeInto (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) noexcept;

    bool isConnected() const noexcept { return connected.load (std::memory_order_acquire); }
    bool isListening() const noexcept { return listening.load (std::memory_order_acquire); }
    int getBlockSize() const noexcept { return blockSize; }
    int getNumWaitingMessages() const noexcept { return ring.getNumWaiting(); }
    std::uint64_t getNumDroppedMessages() const noexcept { return ring.getNumDropped(); }

    // Decodes one message into receiveBuffer and remoteMidi as the audio
    // thread does: returns false (changing nothing) for a wrong magic or a
    // message shorter than its header. Offsets are 64-bit, negative lengths
    // count as 0, areas are cut at the message's end, non-finite samples
    // become 0 and only whole, well-formed MIDI events are kept. With
    // includeAudio false only the reset's All Notes Off and the MIDI are taken.
    static bool decodeMessage (const std::uint8_t* message, std::size_t size, int numSamples,
                               juce::AudioBuffer<float>& receiveBuffer, juce::MidiBuffer& remoteMidi,
                               bool includeAudio) noexcept;

    // The "RemotePort" setting as a port: leading decimal digits, none read
    // as 0; values above 65535 read as 65536 (both are refused by startListening).
    static int parseRemotePort (const juce::String& setting);

    // The "RemoteIdleTimeout" setting (seconds, leading decimal digits) as
    // milliseconds, within 1 s .. 1 hour; no digits or 0 read as the default.
    static int parseIdleTimeout (const juce::String& setting);

private:
    void run() override;
    void acceptWaitingSockets();
    bool readFromSender();
    void closeConnection();

    // Receiver thread callbacks.
    void connectionMade();
    bool messageReceived (RemoteMessage& message); // false: the sender exceeds the limits
    void connectionLost();

    // How long the receiver thread waits for the network before it looks at
    // its exit flag again: this bounds stopListening. With a sender connected
    // it also bounds how long a second sender waits to be turned away.
    static constexpr int idlePollMilliseconds = 50;
    static constexpr int senderPollMilliseconds = 10;
    static constexpr int readChunkBytes = 65536;

    // Audio thread: the releases of a sender whose connection has ended.
    void releaseHeldNotes() noexcept;

    // Audio thread state.
    juce::AudioBuffer<float> receiveBuffer;
    juce::MidiBuffer remoteMidi;
    RemoteMessage decodeMessageStorage;
    const int blockSize;
    const int idleTimeoutMs;

    // The notes of the connection whose messages the audio thread decoded last.
    RemoteHeldNotes heldNotes;
    std::uint32_t heldNotesConnection = 0;

    // Receiver thread -> audio thread: connected is set by connectionMade and
    // cleared by connectionLost; clearRequested asks the audio thread to
    // silence receiveBuffer (only the audio thread ever writes it).
    std::atomic<bool> connected { false };
    std::atomic<bool> clearRequested { false };
    std::atomic<bool> listening { false }; // written by the owner's thread

    // Receiver thread -> audio thread: the number of the last connection
    // that ended, stored after its last message went into the ring. Once the
    // audio thread has taken every message of that connection, it releases
    // what the sender held; a message of a newer connection does the same.
    std::atomic<std::uint32_t> endedConnection { 0 };

    RemoteMessageRing ring;

    // Receiver thread state (the owner touches the sockets only while the
    // thread is stopped).
    std::unique_ptr<juce::StreamingSocket> listener;
    std::unique_ptr<juce::StreamingSocket> sender;
    RemoteFrameReader frameReader { connectionHeaderNumber, maxMessageBytes };
    juce::HeapBlock<std::uint8_t> readChunk;
    std::uint32_t connectionNumber = 0;      // of the current or last connection
    juce::uint32 lastMessageTimeMs = 0;      // when it made or completed its last message

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IPCReceiverClass)
};

// The processor's setRemoteInputEnabled after it has stored "RemoteInput"
// (message thread, or the thread that runs prepareToPlay). On: builds a new
// receiver for blockSize, swaps it into remoteReceiver while holding
// audioCallbackLock (the lock the host's audio thread holds around
// processBlock, so the old receiver is never destroyed under a running
// block), destroys the old one outside the lock (freeing its port) and
// returns whether the new one listens on the port. A receiver that failed to
// listen stays in place. Off: removes and destroys the receiver the same way
// and returns false.
bool switchRemoteInput (std::unique_ptr<IPCReceiverClass>& remoteReceiver, const juce::CriticalSection& audioCallbackLock,
                        bool on, int blockSize, int port, int idleTimeoutMs = IPCReceiverClass::defaultIdleTimeoutMs);
