#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <vector>

// One rule of the MIDI processor: which incoming event it listens to and the
// controller message it turns that event into.
struct MidiProcessorDirective
{
    // sourceType values.
    static constexpr std::int32_t matchesNothing = 0;
    static constexpr std::int32_t controller = 1;
    static constexpr std::int32_t parameterNumber = 2;   // RPN or NRPN
    static constexpr std::int32_t sysExByte = 3;
    static constexpr std::int32_t pitchBend = 4;
    static constexpr std::int32_t note = 5;
    static constexpr std::int32_t channelPressure = 6;

    // mode values; any other value maps linearly.
    static constexpr std::int32_t toggleMode = 1;
    static constexpr std::int32_t switchMode = 2;

    static constexpr std::int32_t noOutput = -1;

    std::int32_t sourceType = matchesNothing;
    std::int32_t sourceNumber = 0;   // CC number, MSB x 128 + LSB, SysEx byte index (F0 = 0) or note
    std::int32_t fromChannel = 0;    // 0: any channel (tested for CC, RPN/NRPN and notes only)
    std::int32_t targetCC = 0;
    std::int32_t toChannel = 0;      // 0: the source's channel (CC, RPN/NRPN, notes), else channel 1
    std::int32_t low = 0;
    std::int32_t high = 127;
    std::int32_t mode = 0;
    std::int32_t lastValue = -1;     // last output of toggle mode

    // The output value for an input value 0..127, or noOutput. Toggle mode
    // remembers its last output in lastValue.
    int mapValue (int value) noexcept;
};

// The directive table as the audio thread applies it.
//
// Thread hand-over: publish() runs on the message thread, applyDirectives()
// on the audio thread (one at a time). The message thread builds every table
// completely before it publishes it with one atomic pointer exchange, so the
// audio thread sees either the old table or the new one, never a table being
// filled. The audio thread marks each applyDirectives call by making
// audioPassCount odd on entry and even on exit; publish() frees the old table
// only after the pass that might still read it has ended (it waits, the audio
// thread never does). The audio thread writes only the toggle state
// (lastValue) of the table it holds and its own RPN detector and buffer.
class MidiDirectiveTable
{
public:
    // Room reserved for one block's rebuilt MIDI: about 7000 three-byte
    // controller messages. Events that would not fit are dropped (and
    // counted) rather than grow the buffer on the audio thread.
    static constexpr int reservedMidiBytes = 65536;

    MidiDirectiveTable();
    ~MidiDirectiveTable();

    MidiDirectiveTable (const MidiDirectiveTable&) = delete;
    MidiDirectiveTable& operator= (const MidiDirectiveTable&) = delete;

    // Message thread. Makes a copy of the directives the table the audio
    // thread applies from its next block on (each toggle starts from its
    // lastValue here, -1 for new directives), then frees the previous table.
    // An empty list makes applyDirectives leave every block untouched.
    void publish (const std::vector<MidiProcessorDirective>& directives);

    // Audio thread, once per block while the MIDI processor is on. Rewrites
    // the block in place: an event matched by directives is replaced by
    // their outputs in table order (and dropped when none gives an output);
    // every other event stays as it is, in its place. Allocates nothing
    // itself; `midi` grows only when the rewritten block needs more room than
    // `midi` already has, so the caller keeps a buffer with room reserved
    // (juce::MidiBuffer::ensureSize (reservedMidiBytes)).
    void applyDirectives (juce::MidiBuffer& midi) noexcept;

    // Any thread: events dropped because a rebuilt block ran out of room.
    std::uint64_t getNumDroppedEvents() const noexcept { return numDroppedEvents.load (std::memory_order_relaxed); }

private:
    struct Table
    {
        std::vector<MidiProcessorDirective> directives;
    };

    struct Rebuild;
    void waitForAudioPassToEnd() const noexcept;

    std::atomic<Table*> currentTable { nullptr };
    std::atomic<std::uint32_t> audioPassCount { 0 };
    std::atomic<std::uint64_t> numDroppedEvents { 0 };

    // Audio thread only. The detector keeps its state across table changes.
    juce::MidiRPNDetector rpnDetector;
    juce::MidiBuffer rebuiltMidi;
};
