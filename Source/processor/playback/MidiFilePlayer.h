#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

// Plays a MIDI file tick by tick from inside the audio loop: a .mid file the
// user chose or dropped, or the recorded session during an audition. Every
// event due is handed to onMidiOut, which the processor merges into the next
// block's MIDI input, so played notes take the road of live input. The player
// never loops, never transposes and always plays to the end of the file.
//
// Timing: one tick lasts sampleRate x secondsPerTick samples. Each tick gets
// the whole samples of that length plus the fraction carried from the ticks
// before it, so tick k of a constant-tempo stretch fires exactly
// floor((k + 1) x samplesPerTick) samples after the start: nothing drifts.
// The events of tick k are handed over when tick k fires, one tick after the
// file's own time of them.
//
// Threads and the one hand-over: the player's state (the song, the track
// positions, tick and tempo fields) belongs to whoever holds `stateBusy`.
// advance() - the audio thread, or the offline render while processBlock is
// silent - only tries to take it: when the message thread holds it for a
// moment (a load, seek, start or stop), the block's samples are carried over
// to the next advance() instead of waiting. Operations of the message thread
// take it by spinning, which lasts at most one advance() of the audio thread.
// `currentTick`, `lengthInTicks`, `playing` and `loaded` are also published as
// atomics, so the editor and the audition view read them without taking it.
//
// Callbacks: onMidiOut runs on the thread that advances and must neither
// allocate nor wait (the processor appends to a MidiBuffer whose room it
// reserved). onReset and onStateChanged run on the message thread only: when
// the file ends inside advance(), the player notes it and its own timer
// calls them there within endPollIntervalMs.
//
// How the processor uses it:
// - construction: create it and set the three callbacks (onMidiOut appends the
//   bytes at sample position 0 to playerMidi; onReset schedules, 20 ms later,
//   SoundEngine::allNotesOff and sendAllNotesOffToKeyboard; onStateChanged
//   sends "UpdateSequencer");
// - prepareToPlay: prepare (host rate);
// - processBlock, once per block after the engine's per-sample loop:
//   advance (numSamples). The events land in playerMidi and are played in the
//   next block, exactly as when advancing one sample at a time inside the loop;
// - the audition view: getPosition, seek, and loadFile for a dropped file;
// - the WAV render (AuditionWavRender) advances it itself while processBlock
//   is silent.
class MidiFilePlayer : private juce::Timer
{
public:
    static constexpr int defaultTicksPerQuarter = 480;
    static constexpr double defaultBpm = 120.0;
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int endPollIntervalMs = 10;

    // Ticks past this are treated as lying here: a crafted file can place
    // events billions of ticks away, and tick arithmetic stays in int.
    static constexpr int maximumTick = 0x3fffffff;

    MidiFilePlayer();
    ~MidiFilePlayer() override;

    //==============================================================================
    // Reading files. A file is refused when the framework cannot parse it, when
    // its time division is 0, or when it counts SMPTE frames at a rate other
    // than 24, 25, 29.97 (written 29) or 30 frames per second or with 0 ticks
    // per frame. A refusal leaves `result` empty and says why.

    static juce::Result readMidiFile (juce::InputStream& input, juce::MidiFile& result);

    // The same for a file: anything but a regular file, or one larger than
    // maximumFileBytes, is refused unread.
    static juce::Result readMidiFile (const juce::File& file, juce::MidiFile& result);

    // Far beyond any song: the largest MIDI files in circulation stay below 1 MB.
    static constexpr juce::int64 maximumFileBytes = 32 * 1024 * 1024;

    // What the processor sends the editor, followed by the reason, when a
    // file dropped on the piano roll was refused.
    static constexpr const char* refusedMessagePrefix = "MidiFileRefused=";

    // The time division check alone, for a file built elsewhere.
    static juce::Result checkTimeFormat (short timeFormat);

    // Seconds per tick of a SMPTE time division (a negative time format), or
    // 0 when it is not one that checkTimeFormat accepts.
    static double smpteSecondsPerTick (short timeFormat);

    //==============================================================================
    // Host thread, never together with advance(): the host rate. Rewinds to
    // tick 0 without changing whether the player plays.
    void prepare (double sampleRate);

    // Message thread. Takes copies of the tracks; the player is stopped at
    // tick 0. A file that checkTimeFormat refuses is not loaded: the player is
    // still stopped (onReset), keeps its previous file and returns the reason.
    juce::Result loadMidiFile (const juce::MidiFile& file);

    // Message thread: reads and loads a .mid file and remembers its path. An
    // empty path, a folder or a missing file changes nothing; an unreadable
    // or refused file stops the player, which keeps its previous file.
    juce::Result loadFile (const juce::File& file);

    // Message thread: true starts (or keeps) playing; false pauses where the
    // player is, and a second false rewinds to tick 0.
    void setPlaying (bool shouldPlay);

    // Message thread: jumps to int(lengthInTicks x fraction); events before
    // that tick are skipped, not played. The fraction is clamped to 0..1.
    void seek (float fraction);

    // Message thread: stops and forgets the file.
    void unload();

    // Audio thread (or the offline render): plays numSamples samples.
    void advance (int numSamples) noexcept;

    //==============================================================================
    // Any thread.
    float getPosition() const noexcept;   // currentTick / lengthInTicks, 0..1
    bool isPlaying() const noexcept { return playing.load (std::memory_order_acquire); }
    bool isLoaded() const noexcept { return loaded.load (std::memory_order_acquire); }
    int getCurrentTick() const noexcept { return currentTick.load (std::memory_order_relaxed); }
    int getLengthInTicks() const noexcept { return lengthInTicks.load (std::memory_order_relaxed); }

    // Message thread: the loaded tracks (for the piano roll) and the path of
    // the last file loaded by loadFile or set by the editor's chooser.
    const juce::MidiFile& getMidiFile() const noexcept { return midiFile; }
    const juce::String& getFilePath() const noexcept { return filePath; }
    void setFilePath (const juce::String& path) { filePath = path; }

    // Tempo and tick state, for tests and the render; message thread while
    // the player is not advanced.
    double getBpm() const noexcept { return bpm; }
    double getSecondsPerTick() const noexcept { return secondsPerTick; }
    int getSamplesPerTick() const noexcept { return samplesPerTick; }
    double getSamplesPerTickRemainder() const noexcept { return samplesPerTickRemainder; }

    std::function<void (const juce::uint8* bytes, int size)> onMidiOut;
    std::function<void()> onReset;
    std::function<void()> onStateChanged;

    // Maps a velocity to a level 0..1; the identity curve i / 127.
    float velocityCurve[128];

private:
    // One event of the song as the audio thread reads it: its tick and where
    // its bytes lie in the song's byte pool.
    struct SongEvent
    {
        int tick = 0;
        int offset = 0;
        int size = 0;
    };

    // The loaded tracks flattened for the audio thread: built on the message
    // thread, swapped in while holding stateBusy, freed on the message thread.
    struct Song
    {
        std::vector<SongEvent> events;     // track after track, each in time order
        std::vector<int> trackStart;       // first event of each track, then the total
        std::vector<juce::uint8> bytes;
        int lengthInTicks = 0;

        void swap (Song& other) noexcept;
    };

    // Holds stateBusy for a message-thread operation.
    class ScopedStateAccess
    {
    public:
        explicit ScopedStateAccess (MidiFilePlayer& playerToLock) noexcept;
        ~ScopedStateAccess();

    private:
        MidiFilePlayer& player;
    };

    static Song flatten (const juce::MidiFile& file);

    void timerCallback() override;

    void stopStep();                 // the common start of stop, load and unload
    void rewind() noexcept;
    void restartTickTiming() noexcept;
    void updateTickTiming() noexcept;   // samplesPerTickExact from secondsPerTick
    void computeNextTickLength() noexcept;
    void applyTimeFormat() noexcept;
    void processSample() noexcept;
    void playTick() noexcept;
    void handleTempoEvent (const juce::uint8* data, int size) noexcept;
    void emit (const juce::uint8* data, int size) noexcept;
    void setPlayingFlag (bool shouldPlay) noexcept;

    juce::MidiFile midiFile;            // message thread
    Song song;                           // holder of stateBusy
    std::vector<int> trackPositions;     // holder of stateBusy

    std::atomic<bool> stateBusy { false };
    int carriedSamples = 0;              // advancing thread only: samples of refused advances

    std::atomic<bool> playing { false };
    std::atomic<bool> loaded { false };
    std::atomic<int> currentTick { 0 };
    std::atomic<int> lengthInTicks { 1 };

    // Written by the advancing thread when the file ended, taken by the timer.
    std::atomic<bool> endPending { false };

    juce::String filePath;

    int ticksPerQuarter = defaultTicksPerQuarter;  // the loaded file's time format, read signed
    double smpteTickSeconds = 0.0;                 // > 0 for a SMPTE file: tempo events do not apply
    double bpm = defaultBpm;
    double secondsPerTick = 60.0 / defaultBpm / defaultTicksPerQuarter;
    double sampleRate = defaultSampleRate;
    double samplesPerTickExact = 0.0;
    int samplesPerTick = 0;               // whole samples of the tick now running
    double samplesPerTickRemainder = 0.0; // the fraction carried into the next tick
    int sampleCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFilePlayer)
};
