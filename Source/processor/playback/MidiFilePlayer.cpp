#include "processor/playback/MidiFilePlayer.h"

#include "parameters/StoredFiles.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
    constexpr juce::uint8 metaEventStatus = 0xff;
    constexpr juce::uint8 tempoMetaType = 0x51;
    constexpr int tempoDataBytes = 3;
    constexpr double microsecondsPerSecond = 1000000.0;

    // Samples a refused advance() may carry over; far more than any block.
    constexpr int maximumCarriedSamples = 1 << 24;

    int tickOf (double time) noexcept
    {
        if (! (time >= 0.0))
            return 0;

        if (time >= (double) MidiFilePlayer::maximumTick)
            return MidiFilePlayer::maximumTick;

        return (int) time;
    }

    // The data of a meta event whose length field says at least `minimumLength`
    // and whose bytes are all present; nullptr otherwise.
    const juce::uint8* metaEventData (const juce::uint8* data, int size, int minimumLength) noexcept
    {
        if (size < 3)
            return nullptr;

        int length = 0;
        int index = 2;

        for (int i = 0; i < 4; ++i, ++index)
        {
            if (index >= size)
                return nullptr;

            length = (length << 7) | (data[index] & 0x7f);

            if ((data[index] & 0x80) == 0)
                break;
        }

        ++index;

        if (length < minimumLength || size - index < minimumLength)
            return nullptr;

        return data + index;
    }
}

//==============================================================================
void MidiFilePlayer::Song::swap (Song& other) noexcept
{
    events.swap (other.events);
    trackStart.swap (other.trackStart);
    bytes.swap (other.bytes);
    std::swap (lengthInTicks, other.lengthInTicks);
}

MidiFilePlayer::ScopedStateAccess::ScopedStateAccess (MidiFilePlayer& playerToLock) noexcept
    : player (playerToLock)
{
    // The advancing thread holds the flag for one advance() at most.
    while (player.stateBusy.exchange (true, std::memory_order_acquire))
        std::this_thread::yield();
}

MidiFilePlayer::ScopedStateAccess::~ScopedStateAccess()
{
    player.stateBusy.store (false, std::memory_order_release);
}

//==============================================================================
MidiFilePlayer::MidiFilePlayer()
{
    for (int i = 0; i < 128; ++i)
        velocityCurve[i] = (float) i * (1.0f / 127.0f);

    song.trackStart.push_back (0);
    updateTickTiming();
    restartTickTiming();
}

MidiFilePlayer::~MidiFilePlayer()
{
    stopTimer();
}

//==============================================================================
juce::Result MidiFilePlayer::checkTimeFormat (short timeFormat)
{
    if (timeFormat == 0)
        return juce::Result::fail ("The file's time division is 0.");

    if (timeFormat < 0 && smpteSecondsPerTick (timeFormat) <= 0.0)
        return juce::Result::fail ("The file counts time in SMPTE frames of an unknown kind.");

    return juce::Result::ok();
}

double MidiFilePlayer::smpteSecondsPerTick (short timeFormat)
{
    if (timeFormat >= 0)
        return 0.0;

    const int framesCode = -(timeFormat >> 8);
    const int ticksPerFrame = timeFormat & 0xff;

    double framesPerSecond = 0.0;

    switch (framesCode)
    {
        case 24: framesPerSecond = 24.0; break;
        case 25: framesPerSecond = 25.0; break;
        case 29: framesPerSecond = 30000.0 / 1001.0; break;   // drop-frame 29.97
        case 30: framesPerSecond = 30.0; break;
        default: return 0.0;
    }

    if (ticksPerFrame == 0)
        return 0.0;

    return 1.0 / (framesPerSecond * ticksPerFrame);
}

juce::Result MidiFilePlayer::readMidiFile (juce::InputStream& input, juce::MidiFile& result)
{
    result.clear();

    // Matching note-offs are not needed for playing, and the framework's
    // matching slows down badly on crafted files with many unmatched notes.
    juce::MidiFile file;

    if (! file.readFrom (input, false))
        return juce::Result::fail ("The file is not a valid MIDI file.");

    auto check = checkTimeFormat (file.getTimeFormat());

    if (check.failed())
        return check;

    result = std::move (file);
    return juce::Result::ok();
}

juce::Result MidiFilePlayer::readMidiFile (const juce::File& file, juce::MidiFile& result)
{
    juce::MemoryBlock content;
    const auto read = StoredFiles::readChosenFile (file, maximumFileBytes, content);

    if (read.failed())
    {
        result.clear();
        return read;
    }

    juce::MemoryInputStream input (content, false);
    return readMidiFile (input, result);
}

MidiFilePlayer::Song MidiFilePlayer::flatten (const juce::MidiFile& file)
{
    Song flat;
    size_t numEvents = 0;
    size_t numBytes = 0;

    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* holder : *file.getTrack (t))
        {
            ++numEvents;
            numBytes += (size_t) holder->message.getRawDataSize();
        }

    flat.events.reserve (numEvents);
    flat.bytes.reserve (numBytes);
    flat.trackStart.reserve ((size_t) file.getNumTracks() + 1);

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        flat.trackStart.push_back ((int) flat.events.size());

        for (const auto* holder : *file.getTrack (t))
        {
            const auto& message = holder->message;
            SongEvent event;
            event.tick = tickOf (message.getTimeStamp());
            event.offset = (int) flat.bytes.size();
            event.size = message.getRawDataSize();
            flat.bytes.insert (flat.bytes.end(), message.getRawData(), message.getRawData() + event.size);
            flat.events.push_back (event);
            flat.lengthInTicks = std::max (flat.lengthInTicks, event.tick);
        }
    }

    flat.trackStart.push_back ((int) flat.events.size());
    return flat;
}

//==============================================================================
void MidiFilePlayer::prepare (double newSampleRate)
{
    ScopedStateAccess access (*this);

    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    applyTimeFormat();
    restartTickTiming();
    rewind();
}

juce::Result MidiFilePlayer::loadMidiFile (const juce::MidiFile& file)
{
    if (onReset)
        onReset();

    stopStep();

    auto check = checkTimeFormat (file.getTimeFormat());

    if (check.failed())
        return check;

    auto flat = flatten (file);
    std::vector<int> positions ((size_t) file.getNumTracks(), 0);

    {
        ScopedStateAccess access (*this);

        song.swap (flat);
        trackPositions.swap (positions);
        currentTick.store (0, std::memory_order_relaxed);
        lengthInTicks.store (song.lengthInTicks, std::memory_order_relaxed);
        ticksPerQuarter = file.getTimeFormat();
        applyTimeFormat();
        restartTickTiming();
        loaded.store (true, std::memory_order_release);
    }

    midiFile = file;
    return juce::Result::ok();
}

juce::Result MidiFilePlayer::loadFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return juce::Result::fail ("There is no such file.");

    if (onReset)
        onReset();

    stopStep();

    juce::MidiFile contents;
    auto result = readMidiFile (file, contents);

    if (result.failed())
        return result;

    result = loadMidiFile (contents);

    if (result.wasOk())
        filePath = file.getFullPathName();

    return result;
}

void MidiFilePlayer::setPlaying (bool shouldPlay)
{
    if (! shouldPlay && onReset)
        onReset();

    if (! isLoaded())
    {
        if (onStateChanged)
            onStateChanged();

        return;
    }

    if (shouldPlay)
    {
        if (! isPlaying())
        {
            setPlayingFlag (true);
            startTimer (endPollIntervalMs);
        }

        return;
    }

    ScopedStateAccess access (*this);

    if (! isPlaying())
    {
        restartTickTiming();
        rewind();
    }

    setPlayingFlag (false);
}

void MidiFilePlayer::seek (float fraction)
{
    if (onReset)
        onReset();

    if (! (fraction >= 0.0f))
        fraction = 0.0f;

    fraction = std::min (fraction, 1.0f);

    ScopedStateAccess access (*this);
    currentTick.store ((int) ((float) lengthInTicks.load (std::memory_order_relaxed) * fraction), std::memory_order_relaxed);
    std::fill (trackPositions.begin(), trackPositions.end(), 0);
}

void MidiFilePlayer::unload()
{
    if (onReset)
        onReset();

    stopStep();

    if (onStateChanged)
        onStateChanged();

    Song empty;
    empty.trackStart.push_back (0);
    std::vector<int> noPositions;

    {
        ScopedStateAccess access (*this);
        song.swap (empty);
        trackPositions.swap (noPositions);
        loaded.store (false, std::memory_order_release);
    }

    midiFile.clear();
}

void MidiFilePlayer::stopStep()
{
    if (! isLoaded())
    {
        if (onStateChanged)
            onStateChanged();

        return;
    }

    ScopedStateAccess access (*this);

    if (! isPlaying())
    {
        restartTickTiming();
        rewind();
    }

    setPlayingFlag (false);
}

//==============================================================================
float MidiFilePlayer::getPosition() const noexcept
{
    const int length = getLengthInTicks();
    const int tick = getCurrentTick();

    // A file whose events all lie at tick 0 has no length: it is at its start
    // until its one tick has played.
    if (length <= 0)
        return tick > 0 ? 1.0f : 0.0f;

    return std::min (1.0f, (float) tick / (float) length);
}

void MidiFilePlayer::advance (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (stateBusy.exchange (true, std::memory_order_acquire))
    {
        // The message thread is changing the state: play these samples next time.
        carriedSamples = std::min (carriedSamples + numSamples, maximumCarriedSamples);
        return;
    }

    const int total = numSamples + carriedSamples;
    carriedSamples = 0;

    for (int i = 0; i < total && playing.load (std::memory_order_relaxed); ++i)
        processSample();

    stateBusy.store (false, std::memory_order_release);
}

void MidiFilePlayer::processSample() noexcept
{
    if (++sampleCounter < samplesPerTick)
        return;

    sampleCounter = 0;
    playTick();

    const int nextTick = currentTick.load (std::memory_order_relaxed) + 1;
    currentTick.store (nextTick, std::memory_order_relaxed);
    computeNextTickLength();

    if (nextTick >= lengthInTicks.load (std::memory_order_relaxed))
    {
        // The events at the last tick (final note-offs, end of track) are not
        // played: the reset the timer sends releases what still sounds.
        setPlayingFlag (false);
        endPending.store (true, std::memory_order_release);
    }
}

void MidiFilePlayer::playTick() noexcept
{
    const int tick = currentTick.load (std::memory_order_relaxed);
    const int numTracks = (int) trackPositions.size();

    for (int t = 0; t < numTracks; ++t)
    {
        const int begin = song.trackStart[(size_t) t];
        const int end = song.trackStart[(size_t) t + 1];
        int i = begin + trackPositions[(size_t) t];

        for (; i < end; ++i)
        {
            const auto& event = song.events[(size_t) i];

            if (event.tick > tick)
                break;

            if (event.tick == tick)
            {
                const auto* data = song.bytes.data() + event.offset;

                if (event.size > 0 && data[0] == metaEventStatus)
                    if (event.size > 1 && data[1] == tempoMetaType)
                        handleTempoEvent (data, event.size);

                emit (data, event.size);
            }
        }

        trackPositions[(size_t) t] = i - begin;
    }
}

void MidiFilePlayer::handleTempoEvent (const juce::uint8* data, int size) noexcept
{
    // A SMPTE file counts absolute time: tempo changes do not apply.
    if (smpteTickSeconds > 0.0)
        return;

    const auto* tempo = metaEventData (data, size, tempoDataBytes);

    if (tempo == nullptr)
        return;

    const int microsecondsPerQuarter = (tempo[0] << 16) | (tempo[1] << 8) | tempo[2];

    if (microsecondsPerQuarter <= 0)
        return;

    const double tickLength = microsecondsPerQuarter / microsecondsPerSecond / ticksPerQuarter;
    bpm = 60.0 / ticksPerQuarter / tickLength;
    secondsPerTick = 60.0 / bpm / ticksPerQuarter;
    updateTickTiming();
}

void MidiFilePlayer::emit (const juce::uint8* data, int size) noexcept
{
    if (! onMidiOut)
        return;

    const auto kind = size >= 3 ? (data[0] & 0xf0) : 0;

    if (kind == 0x80 || kind == 0x90)
    {
        const float level = velocityCurve[data[2] & 0x7f] * 127.0f;
        const int velocity = juce::jlimit (0, 127, (int) std::nearbyint (level));
        const juce::uint8 note[3] = { data[0], data[1], (juce::uint8) velocity };
        onMidiOut (note, 3);
        return;
    }

    onMidiOut (data, size);
}

//==============================================================================
void MidiFilePlayer::rewind() noexcept
{
    currentTick.store (0, std::memory_order_relaxed);
    std::fill (trackPositions.begin(), trackPositions.end(), 0);
}

void MidiFilePlayer::applyTimeFormat() noexcept
{
    smpteTickSeconds = smpteSecondsPerTick ((short) ticksPerQuarter);
    secondsPerTick = smpteTickSeconds > 0.0 ? smpteTickSeconds : 60.0 / bpm / ticksPerQuarter;
    updateTickTiming();
}

void MidiFilePlayer::updateTickTiming() noexcept
{
    samplesPerTickExact = std::max (0.0, secondsPerTick * sampleRate);
}

void MidiFilePlayer::restartTickTiming() noexcept
{
    sampleCounter = 0;
    samplesPerTickRemainder = 0.0;
    computeNextTickLength();
}

void MidiFilePlayer::computeNextTickLength() noexcept
{
    const double length = samplesPerTickExact + samplesPerTickRemainder;
    samplesPerTick = (int) length;
    samplesPerTickRemainder = length - samplesPerTick;
}

void MidiFilePlayer::setPlayingFlag (bool shouldPlay) noexcept
{
    playing.store (shouldPlay, std::memory_order_release);
}

void MidiFilePlayer::timerCallback()
{
    if (endPending.exchange (false, std::memory_order_acquire))
    {
        if (onReset)
            onReset();

        if (onStateChanged)
            onStateChanged();
    }

    if (! isPlaying() && ! endPending.load (std::memory_order_acquire))
        stopTimer();
}
