#include "processor/remote/IPCReceiverClass.h"
#include "RemoteTestSender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using remotetest::Bytes;
using remotetest::concat;
using remotetest::midiRecord;
using remotetest::waitUntil;

namespace
{
    constexpr int blockSize = 8;
    constexpr float earlier = 0.5f; // what the receive buffer held before the message

    std::vector<float> ramp (int length, float start)
    {
        std::vector<float> samples;
        for (int i = 0; i < length; ++i)
            samples.push_back (start + 0.01f * (float) i);
        return samples;
    }

    std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel, int length = blockSize)
    {
        return { buffer.getReadPointer (channel), buffer.getReadPointer (channel) + length };
    }

    std::vector<Bytes> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<Bytes> events;
        for (const auto event : midi)
        {
            EXPECT_EQ (event.samplePosition, 0);
            events.emplace_back (event.data, event.data + event.numBytes);
        }
        return events;
    }

    struct Decoded
    {
        bool accepted = false;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
    };

    Decoded decode (const Bytes& message, int numSamples = blockSize, bool includeAudio = true)
    {
        Decoded result;
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (result.audio.getWritePointer (channel), earlier, blockSize);
        result.accepted = IPCReceiverClass::decodeMessage (message.data(), message.size(), numSamples,
                                                           result.audio, result.midi, includeAudio);
        return result;
    }

    std::vector<float> withTail (std::vector<float> head, float tail)
    {
        head.resize (blockSize, tail);
        return head;
    }

    const Bytes noteOn60 { 0x90, 60, 100 };
    const Bytes noteOff60 { 0x80, 60, 0 };
}

//==============================================================================
TEST (IPCReceiverClassDecode, AudioAreaLayouts)
{
    using remotetest::Header;
    using remotetest::message;

    const auto a = ramp (blockSize, 0.1f);
    const auto b = ramp (blockSize, -0.3f);
    const auto c = ramp (blockSize, 0.7f);
    const auto all = [] (float v) { return std::vector<float> (blockSize, v); };

    auto truncated = message ({ a, b });
    truncated.resize (truncated.size() - 3 * sizeof (float)); // channel 1 cut inside its block

    struct Case
    {
        const char* what;
        Bytes bytes;
        int numSamples;
        std::vector<float> left, right;
    };

    const Case cases[] {
        { "two channels", message ({ a, b }), blockSize, a, b },
        { "one channel: channel 1 keeps its samples", message ({ a }), blockSize, a, all (earlier) },
        { "three channels: the third block is skipped", message ({ a, b, c }), blockSize, a, b },
        { "longer sender block: the first samples", message ({ ramp (16, 0.1f), ramp (16, -0.3f) }), blockSize, a, b },
        { "shorter sender block: the rest keeps its samples", message ({ ramp (3, 0.1f), ramp (3, -0.3f) }), blockSize,
          withTail (ramp (3, 0.1f), earlier), withTail (ramp (3, -0.3f), earlier) },
        { "fewer samples asked for", message ({ a, b }), 5, withTail (ramp (5, 0.1f), earlier), withTail (ramp (5, -0.3f), earlier) },
        { "more samples asked for than the block holds", message ({ ramp (16, 0.1f), ramp (16, -0.3f) }), 100, a, b },
        { "audio area cut by the message end", truncated, blockSize, a, withTail (ramp (5, -0.3f), earlier) },
        { "non-finite samples become 0",
          message ({ { 1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 0.25f, 0, 0, 0 } }),
          blockSize, { 1.0f, 0, 0, 0, 0.25f, 0, 0, 0 }, all (earlier) },
        { "no audio: the buffer keeps its samples", message ({}), blockSize, all (earlier), all (earlier) },
        { "negative audio length", message ({ a, b }, {}, Header().withAudioBytes (-64)), blockSize, all (earlier), all (earlier) },
        { "zero channels", message ({ a, b }, {}, Header().withNumChannels (0)), blockSize, all (earlier), all (earlier) },
        { "negative channels", message ({ a, b }, {}, Header().withNumChannels (-2)), blockSize, all (earlier), all (earlier) },
        { "channel count beyond the audio area", message ({ a, b }, {}, Header().withNumChannels (0x7FFFFFFF)), blockSize,
          all (earlier), all (earlier) },
        { "audio length far beyond the message", message ({ a, b }, {}, Header().withAudioBytes (0x7FFFFFF0)), blockSize,
          a, withTail (ramp (0, 0), earlier) },
        { "reset clears before the audio is written", message ({ ramp (3, 0.1f) }, {}, Header().withReset (1)), blockSize,
          withTail (ramp (3, 0.1f), 0.0f), all (0.0f) },
    };

    for (const auto& testCase : cases)
    {
        const auto decoded = decode (testCase.bytes, testCase.numSamples);
        EXPECT_TRUE (decoded.accepted) << testCase.what;
        EXPECT_EQ (channelOf (decoded.audio, 0), testCase.left) << testCase.what;
        EXPECT_EQ (channelOf (decoded.audio, 1), testCase.right) << testCase.what;
    }
}

TEST (IPCReceiverClassDecode, KeepsOnlyWholeWellFormedMidiEvents)
{
    using remotetest::Header;
    using remotetest::message;

    const Bytes controller { 0xB2, 7, 99 };
    const Bytes sysEx { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 };
    const auto twoNotes = concat ({ midiRecord (100, noteOn60), midiRecord (7, noteOff60) });

    auto cutRecord = concat ({ midiRecord (0, noteOn60), midiRecord (0, noteOff60) });
    cutRecord.pop_back();

    struct Case
    {
        const char* what;
        Bytes bytes;
        std::vector<Bytes> events;
    };

    const Case cases[] {
        { "positions 100 and 7 both play at 0, in stored order", message ({}, twoNotes), { noteOn60, noteOff60 } },
        { "after an audio area", message ({ ramp (blockSize, 0), ramp (blockSize, 0) }, twoNotes), { noteOn60, noteOff60 } },
        { "system exclusive", message ({}, midiRecord (0, sysEx)), { sysEx } },
        { "a record cut by the message end", message ({}, cutRecord, Header().withMidiBytes ((std::int64_t) cutRecord.size() + 1)),
          { noteOn60 } },
        { "a record longer than the MIDI area", message ({}, concat ({ midiRecord (0, noteOn60), midiRecord (0, controller) }),
                                                         Header().withMidiBytes (9 + 8)), { noteOn60 } },
        { "a record header cut short", message ({}, concat ({ midiRecord (0, noteOn60), Bytes { 0, 0, 0 } })), { noteOn60 } },
        { "no status byte", message ({}, concat ({ midiRecord (0, { 60, 100, 0 }), midiRecord (0, controller) })), { controller } },
        { "a note-on missing its velocity", message ({}, concat ({ midiRecord (0, { 0x90, 60 }), midiRecord (0, controller) })),
          { controller } },
        { "a data byte with its top bit set", message ({}, concat ({ midiRecord (0, { 0x90, 0xBC, 100 }), midiRecord (0, controller) })),
          { controller } },
        { "system exclusive without its end", message ({}, concat ({ midiRecord (0, controller), midiRecord (0, { 0xF0, 1, 2 }) })),
          { controller } },
        { "an empty record is skipped", message ({}, concat ({ midiRecord (0, {}), midiRecord (0, controller) })), { controller } },
        { "extra bytes after a whole message are ignored", message ({}, midiRecord (0, { 0xB2, 7, 99, 5 })), { controller } },
        { "negative MIDI length", message ({}, twoNotes, Header().withMidiBytes (-1)), {} },
        { "negative audio length: MIDI follows the header",
          message ({}, twoNotes, Header().withAudioBytes (-400)), { noteOn60, noteOff60 } },
        { "audio length beyond the message leaves no MIDI",
          message ({}, twoNotes, Header().withAudioBytes (0x7FFFFFFF)), {} },
        { "reset alone sends All Notes Off", message ({}, {}, Header().withReset (1)), { { 0xB0, 0x7B, 0x00 } } },
        { "reset comes before the message's own MIDI", message ({}, midiRecord (0, noteOn60), Header().withReset (7)),
          { { 0xB0, 0x7B, 0x00 }, noteOn60 } },
    };

    for (const auto& testCase : cases)
    {
        const auto decoded = decode (testCase.bytes);
        EXPECT_TRUE (decoded.accepted) << testCase.what;
        EXPECT_EQ (eventsOf (decoded.midi), testCase.events) << testCase.what;
    }
}

TEST (IPCReceiverClassDecode, RejectsWrongMagicAndShortMessagesUntouched)
{
    using remotetest::Header;
    using remotetest::message;

    auto shortMessage = message ({}, {}, Header().withReset (1));
    shortMessage.resize (19);

    for (const auto& bytes : { message ({ ramp (blockSize, 0.1f) }, midiRecord (0, noteOn60), Header().withMagic (0x4D525633).withReset (1)),
                               shortMessage, Bytes {} })
    {
        const auto decoded = decode (bytes);
        EXPECT_FALSE (decoded.accepted);
        EXPECT_EQ (channelOf (decoded.audio, 0), std::vector<float> (blockSize, earlier));
        EXPECT_TRUE (decoded.midi.isEmpty());
    }
}

TEST (IPCReceiverClassDecode, WithoutAudioOnlyMidiIsTaken)
{
    using remotetest::Header;
    using remotetest::message;

    const auto decoded = decode (message ({ ramp (blockSize, 0.1f) }, midiRecord (0, noteOff60)), blockSize, false);
    EXPECT_EQ (channelOf (decoded.audio, 0), std::vector<float> (blockSize, earlier));
    EXPECT_EQ (eventsOf (decoded.midi), std::vector<Bytes> { noteOff60 });
}

TEST (IPCReceiverClass, ParsesThePortSettingAndRefusesPortsOutOfRange)
{
    struct Case { const char* setting; int port; };
    const Case cases[] {
        { "64127", 64127 }, { "1", 1 }, { "65535", 65535 }, { "8000abc", 8000 }, { "", 0 }, { "abc", 0 },
        { "-5", 0 }, { "65536", 65536 }, { "99999999999999999999", 65536 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (IPCReceiverClass::parseRemotePort (c.setting), c.port) << c.setting;

    IPCReceiverClass receiver (blockSize);
    for (int port : { 0, -1, 65536, 100000 })
    {
        EXPECT_FALSE (receiver.startListening (port)) << port;
        EXPECT_FALSE (receiver.isListening()) << port;
    }
}

//==============================================================================
namespace
{
    // A receiver listening on a free loopback port, and its audio-thread side.
    struct LoopbackFixture : ::testing::Test
    {
        void SetUp() override
        {
            for (int attempt = 0; attempt < 5 && ! receiver.isListening(); ++attempt)
            {
                port = remotetest::findFreePort();
                receiver.startListening (port);
            }
            ASSERT_TRUE (receiver.isListening());
        }

        void connect (remotetest::Sender& sender)
        {
            ASSERT_TRUE (sender.connect (port));
            ASSERT_TRUE (waitUntil ([this] { return receiver.isConnected(); }));
        }

        // One processBlock's remote-input step into a fresh block.
        struct Block
        {
            std::vector<float> left, right;
            std::vector<Bytes> events;
        };

        Block processBlock()
        {
            juce::AudioBuffer<float> buffer (4, blockSize);
            buffer.clear();
            juce::MidiBuffer midi;
            receiver.mergeInto (buffer, midi);
            EXPECT_TRUE (receiver.getRemoteMidi().isEmpty());
            return { channelOf (buffer, 0), channelOf (buffer, 1), eventsOf (midi) };
        }

        bool waitForMessages (int count)
        {
            return waitUntil ([this, count] { return receiver.getNumWaitingMessages() >= count; });
        }

        static Bytes numberedMessage (int number)
        {
            const auto value = (float) number / 16.0f;
            return remotetest::message ({ std::vector<float> (blockSize, value), std::vector<float> (blockSize, -value) },
                                        midiRecord (0, { 0x90, (std::uint8_t) number, 100 }));
        }

        static Block numberedBlock (int number)
        {
            const auto value = (float) number / 16.0f;
            return { std::vector<float> (blockSize, value), std::vector<float> (blockSize, -value),
                     { { 0x90, (std::uint8_t) number, 100 } } };
        }

        IPCReceiverClass receiver { blockSize };
        int port = -1;
    };

    bool operator== (const LoopbackFixture::Block& a, const LoopbackFixture::Block& b)
    {
        return a.left == b.left && a.right == b.right && a.events == b.events;
    }

    std::ostream& operator<< (std::ostream& out, const LoopbackFixture::Block& block)
    {
        return out << "block starting " << (block.left.empty() ? 0.0f : block.left[0]) << " with "
                   << block.events.size() << " events";
    }

    const std::vector<float> silence (blockSize, 0.0f);
}

TEST_F (LoopbackFixture, SilentUntilASenderStreamsThenBlocksArriveInOrder)
{
    EXPECT_EQ (processBlock(), (Block { silence, silence, {} }));

    remotetest::Sender sender;
    connect (sender);
    EXPECT_EQ (processBlock(), (Block { silence, silence, {} }));

    // One message per block, each decoded in the block after it arrives.
    for (int number = 1; number <= 6; ++number)
    {
        ASSERT_TRUE (sender.send (numberedMessage (number)));
        ASSERT_TRUE (waitForMessages (1));
        EXPECT_EQ (processBlock(), numberedBlock (number));
    }

    // Nothing further: the last audio plays again, its MIDI does not.
    EXPECT_EQ (processBlock(), (Block { numberedBlock (6).left, numberedBlock (6).right, {} }));

    // Three at once, split across writes at odd places: one per block, oldest first.
    const auto stream = concat ({ remotetest::frame (numberedMessage (7)), remotetest::frame (numberedMessage (8)),
                                  remotetest::frame (numberedMessage (9)) });
    for (std::size_t start = 0; start < stream.size(); start += 37)
        ASSERT_TRUE (sender.sendRaw (Bytes (stream.begin() + (long) start, stream.begin() + (long) std::min (stream.size(), start + 37))));
    ASSERT_TRUE (waitForMessages (3));
    for (int number = 7; number <= 9; ++number)
        EXPECT_EQ (processBlock(), numberedBlock (number));
}

TEST_F (LoopbackFixture, ABurstBeyondTheRingDropsOnlyTheOldest)
{
    remotetest::Sender sender;
    connect (sender);

    Bytes burst;
    for (int number = 1; number <= 5; ++number)
        burst = concat ({ burst, remotetest::frame (numberedMessage (number)) });
    ASSERT_TRUE (sender.sendRaw (burst));
    ASSERT_TRUE (waitUntil ([this] { return receiver.getNumDroppedMessages() == 1; }));

    for (int number = 2; number <= 5; ++number)
        EXPECT_EQ (processBlock(), numberedBlock (number));
    EXPECT_EQ (receiver.getNumWaitingMessages(), 0);
}

TEST_F (LoopbackFixture, MalformedFramesDropTheConnectionAndNeverReachTheBlock)
{
    using remotetest::Header;

    const Bytes hugeLength { 0x6C, 0x79, 0x54, 0x00, 0xFF, 0xFF, 0xFF, 0x7F };
    const auto justOverTheLimit = remotetest::frame (Bytes (IPCReceiverClass::maxMessageBytes + 1, 0));

    struct Case { const char* what; Bytes stream; };
    const Case cases[] {
        { "bad header number", remotetest::frame (numberedMessage (1), 0x0054796D) },
        { "announced length of 2 GB", hugeLength },
        { "announced length just over the limit", justOverTheLimit },
        { "MIDI area beyond the allowance",
          remotetest::frame (remotetest::message ({}, {}, Header().withMidiBytes ((std::int64_t) IPCReceiverClass::midiAllowanceBytes + 1))) },
        { "audio area beyond the largest block",
          remotetest::frame (remotetest::message ({}, {}, Header().withAudioBytes ((std::int64_t) IPCReceiverClass::maxAudioBytes + 4))) },
    };

    for (const auto& c : cases)
    {
        remotetest::Sender sender;
        connect (sender);
        ASSERT_TRUE (sender.send (numberedMessage (3)));
        ASSERT_TRUE (waitForMessages (1));
        EXPECT_EQ (processBlock(), numberedBlock (3)) << c.what;

        sender.sendRaw (c.stream);
        EXPECT_TRUE (sender.waitForClose()) << c.what;
        EXPECT_TRUE (waitUntil ([this] { return ! receiver.isConnected(); })) << c.what;
        EXPECT_EQ (receiver.getNumWaitingMessages(), 0) << c.what;
        EXPECT_EQ (processBlock(), (Block { silence, silence, { { 0x80, 3, 0 } } })) << c.what << ": its note released";
    }
}

TEST_F (LoopbackFixture, MalformedMessagesOnALiveConnectionAreIgnored)
{
    using remotetest::Header;

    remotetest::Sender sender;
    connect (sender);
    ASSERT_TRUE (sender.send (numberedMessage (4)));
    ASSERT_TRUE (waitForMessages (1));
    const auto before = processBlock();

    auto cutRecord = midiRecord (0, noteOn60);
    cutRecord.pop_back();
    auto tooShort = numberedMessage (5);
    tooShort.resize (12);

    for (const auto& payload : { remotetest::message ({ std::vector<float> (blockSize, 0.9f) }, {}, Header().withMagic (0)),
                                 tooShort,
                                 remotetest::message ({}, cutRecord),
                                 remotetest::message ({}, midiRecord (0, noteOn60), Header().withAudioBytes (-8).withMidiBytes (-1)) })
    {
        ASSERT_TRUE (sender.send (payload));
        ASSERT_TRUE (waitForMessages (1));
        EXPECT_EQ (processBlock(), (Block { before.left, before.right, {} }));
    }
    EXPECT_TRUE (receiver.isConnected());
}

TEST_F (LoopbackFixture, ASecondSenderIsRefusedWhileTheFirstStreams)
{
    remotetest::Sender first;
    connect (first);

    remotetest::Sender second;
    ASSERT_TRUE (second.connect (port));
    EXPECT_TRUE (second.waitForClose());
    second.sendRaw (remotetest::frame (numberedMessage (9)));

    ASSERT_TRUE (first.send (numberedMessage (2)));
    ASSERT_TRUE (waitForMessages (1));
    EXPECT_EQ (processBlock(), numberedBlock (2));
    EXPECT_TRUE (receiver.isConnected());
    EXPECT_EQ (receiver.getNumWaitingMessages(), 0);
}

TEST_F (LoopbackFixture, LosingTheSenderSilencesTheInputButDeliversItsLastMidi)
{
    using remotetest::Header;

    remotetest::Sender sender;
    connect (sender);
    ASSERT_TRUE (sender.send (numberedMessage (1)));
    ASSERT_TRUE (waitForMessages (1));
    EXPECT_EQ (processBlock(), numberedBlock (1));

    // The sender's last words: a note-off, then a reset, then it hangs up.
    ASSERT_TRUE (sender.send (remotetest::message ({ std::vector<float> (blockSize, 0.3f) }, midiRecord (0, noteOff60))));
    ASSERT_TRUE (sender.send (remotetest::message ({}, {}, Header().withReset (1))));
    ASSERT_TRUE (waitForMessages (2));
    sender.close();
    ASSERT_TRUE (waitUntil ([this] { return ! receiver.isConnected(); }));

    EXPECT_EQ (processBlock(), (Block { silence, silence, { noteOff60 } }));
    EXPECT_EQ (processBlock(), (Block { silence, silence, { { 0xB0, 0x7B, 0x00 } } }));
    EXPECT_EQ (processBlock(), (Block { silence, silence, {} }));

    // A new connection resumes.
    remotetest::Sender again;
    connect (again);
    ASSERT_TRUE (again.send (numberedMessage (5)));
    ASSERT_TRUE (waitForMessages (1));
    EXPECT_EQ (processBlock(), numberedBlock (5));
}

// A sender that goes while it holds notes, the sustain pedal and moved
// controllers: once its last messages are played, all of it is ended.
TEST_F (LoopbackFixture, ALostSenderLeavesNothingSounding)
{
    remotetest::Sender sender;
    connect (sender);

    const Bytes playing = concat ({ midiRecord (0, { 0x90, 60, 100 }), midiRecord (0, { 0x90, 62, 100 }),
                                    midiRecord (0, { 0x91, 64, 90 }), midiRecord (0, { 0xB0, 64, 127 }),
                                    midiRecord (0, { 0xE2, 0, 80 }) });
    ASSERT_TRUE (sender.send (remotetest::message ({}, playing)));
    ASSERT_TRUE (sender.send (remotetest::message ({}, midiRecord (0, { 0x90, 62, 0 }))));
    ASSERT_TRUE (waitForMessages (2));
    sender.close();
    ASSERT_TRUE (waitUntil ([this] { return ! receiver.isConnected(); }));

    EXPECT_EQ (processBlock().events.size(), 5u);
    EXPECT_EQ (processBlock().events, (std::vector<Bytes> { { 0x90, 62, 0 } }));
    EXPECT_EQ (processBlock().events, (std::vector<Bytes> { { 0x80, 60, 0 }, { 0xB0, 64, 0 }, { 0xB0, 121, 0 },
                                                            { 0x81, 64, 0 },
                                                            { 0xB2, 121, 0 } }));
    EXPECT_EQ (processBlock().events, std::vector<Bytes>()) << "released once";

    // The next sender's first message comes after the releases of the one
    // before, even when both arrive before the audio thread looks.
    remotetest::Sender first;
    connect (first);
    ASSERT_TRUE (first.send (remotetest::message ({}, midiRecord (0, noteOn60))));
    ASSERT_TRUE (waitForMessages (1));
    first.close();
    ASSERT_TRUE (waitUntil ([this] { return ! receiver.isConnected(); }));

    remotetest::Sender second;
    connect (second);
    ASSERT_TRUE (second.send (remotetest::message ({}, midiRecord (0, { 0x90, 67, 100 }))));
    ASSERT_TRUE (waitForMessages (2));

    EXPECT_EQ (processBlock().events, (std::vector<Bytes> { noteOn60 }));
    EXPECT_EQ (processBlock().events, (std::vector<Bytes> { noteOff60, { 0x90, 67, 100 } }));
    EXPECT_EQ (processBlock().events, std::vector<Bytes>()) << "the second sender still plays";
}

TEST_F (LoopbackFixture, ListensOnLoopbackOnlyAndGivesUpAPortInUse)
{
    // Nothing answers on the computer's other addresses.
    for (const auto& address : juce::IPAddress::getAllAddresses())
    {
        if (address.isIPv6 || address.toString().startsWith ("127."))
            continue;
        juce::StreamingSocket outsider;
        EXPECT_FALSE (outsider.connect (address.toString(), port, 500)) << address.toString();
    }

    IPCReceiverClass competitor (blockSize);
    EXPECT_FALSE (competitor.startListening (port));
    EXPECT_FALSE (competitor.isListening());

    // Restarting on another port closes a connected sender.
    remotetest::Sender sender;
    connect (sender);
    const int otherPort = remotetest::findFreePort();
    ASSERT_TRUE (receiver.startListening (otherPort));
    EXPECT_TRUE (sender.waitForClose());
    EXPECT_FALSE (receiver.isConnected());

    remotetest::Sender next;
    ASSERT_TRUE (next.connect (otherPort));
    EXPECT_TRUE (waitUntil ([this] { return receiver.isConnected(); }));
}

// A connection that completes no message in time (idle, or a byte now and
// then) gives way, so the sender it kept out can connect; a live one stays.
TEST (IPCReceiverClass, AnIdleOrTricklingConnectionIsDroppedForTheNextSender)
{
    const struct { const char* setting; int milliseconds; } settings[] {
        { "5", 5000 }, { "", 5000 }, { "0", 5000 }, { "abc", 5000 }, { "12s", 12000 }, { "99999999999", 3600000 },
    };
    for (const auto& c : settings)
        EXPECT_EQ (IPCReceiverClass::parseIdleTimeout (c.setting), c.milliseconds) << c.setting;

    constexpr int idleTimeoutMs = 300;
    IPCReceiverClass receiver (blockSize, idleTimeoutMs);
    const int port = remotetest::findFreePort();
    ASSERT_TRUE (receiver.startListening (port));

    for (const bool trickling : { false, true })
    {
        SCOPED_TRACE (trickling ? "a byte every 50 ms" : "nothing at all");
        remotetest::Sender holder;
        ASSERT_TRUE (holder.connect (port));
        ASSERT_TRUE (waitUntil ([&] { return receiver.isConnected(); }));

        remotetest::Sender turnedAway;
        ASSERT_TRUE (turnedAway.connect (port));
        EXPECT_TRUE (turnedAway.waitForClose());

        const auto stream = remotetest::frame (remotetest::message ({}, midiRecord (0, noteOn60)));
        std::size_t sent = 0;
        EXPECT_TRUE (waitUntil ([&]
        {
            if (trickling && sent < stream.size())
            {
                holder.sendRaw (Bytes (stream.begin() + (long) sent, stream.begin() + (long) sent + 1));
                ++sent;
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
            return ! receiver.isConnected();
        }, 10 * idleTimeoutMs)) << "dropped";
        EXPECT_TRUE (holder.waitForClose());
    }

    // A sender that sends one message per block is never idle, however long it plays.
    remotetest::Sender legitimate;
    ASSERT_TRUE (legitimate.connect (port));
    ASSERT_TRUE (waitUntil ([&] { return receiver.isConnected(); }));
    for (int block = 0; block < 3 * idleTimeoutMs / 20; ++block)
    {
        ASSERT_TRUE (legitimate.send (remotetest::message ({ std::vector<float> (blockSize, 0.25f) })));
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    EXPECT_TRUE (receiver.isConnected());
}

TEST (IPCReceiverClass, SwitchRemoteInputReplacesAndRemovesTheReceiver)
{
    juce::CriticalSection callbackLock;
    std::unique_ptr<IPCReceiverClass> remoteReceiver;
    const int port = remotetest::findFreePort();

    ASSERT_TRUE (switchRemoteInput (remoteReceiver, callbackLock, true, 256, port));
    ASSERT_NE (remoteReceiver, nullptr);
    EXPECT_EQ (remoteReceiver->getBlockSize(), 256);

    remotetest::Sender sender;
    ASSERT_TRUE (sender.connect (port));
    ASSERT_TRUE (waitUntil ([&] { return remoteReceiver->isConnected(); }));

    // Rebuilt for a new block size on the same port: the old one lets go of
    // the port and of its sender first.
    const auto* previous = remoteReceiver.get();
    EXPECT_TRUE (switchRemoteInput (remoteReceiver, callbackLock, true, 512, port));
    EXPECT_NE (remoteReceiver.get(), previous);
    EXPECT_EQ (remoteReceiver->getBlockSize(), 512);
    EXPECT_TRUE (sender.waitForClose());

    // A port that cannot be listened on leaves a receiver that does not listen.
    EXPECT_FALSE (switchRemoteInput (remoteReceiver, callbackLock, true, 512, 0));
    ASSERT_NE (remoteReceiver, nullptr);
    EXPECT_FALSE (remoteReceiver->isListening());

    EXPECT_FALSE (switchRemoteInput (remoteReceiver, callbackLock, false, 512, port));
    EXPECT_EQ (remoteReceiver, nullptr);
}
