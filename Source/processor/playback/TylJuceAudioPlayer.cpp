/*
 * Implements the player: loadSong opens a file by its content and hands the reader to the
 * streamer, and mixInto, on the audio thread, pulls the song through workBuffer chunk by chunk,
 * applies the channel choice and gain, adds it to the output and feeds the meters and trace.
 * prepare must size workBuffer first; until then mixInto adds nothing. At a song's end the audio
 * thread only raises songEnded, and the timer started with the transport rewinds and advances on
 * the message thread. readPlaylistFile serves both loadPlaylist and savePlaylist, so a save first
 * looks at the file again.
 */
#include "processor/playback/TylJuceAudioPlayer.h"

#include "parameters/StoredFiles.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int loudnessColumnWidth = 8;
    const juce::Colour loudnessTopColour { 0xffffc0cb };
    const juce::Colour loudnessBottomColour { 0xffffa500 };

    constexpr float defaultMeterRate = 44100.0f;
}

TylJuceAudioPlayer::TylJuceAudioPlayer()
    : historyLeft (new std::atomic<float>[maximumHistoryLength]),
      historyRight (new std::atomic<float>[maximumHistoryLength])
{
    // The view may read any history entry before mixInto has written it, so each one starts at
    // zero.
    for (int i = 0; i < maximumHistoryLength; ++i)
    {
        historyLeft[i].store (0.0f, std::memory_order_relaxed);
        historyRight[i].store (0.0f, std::memory_order_relaxed);
    }

    // Prepared at a default rate so the meters work before prepare, which prepares them again at
    // the host rate.
    leftMeter.prepare (defaultMeterRate, meterFallMs);
    rightMeter.prepare (defaultMeterRate, meterFallMs);

    formatManager.registerBasicFormats();

    loudnessMap = std::make_unique<TylLoudnessMapVewer> (loudnessColumnWidth, loudnessTopColour, loudnessBottomColour);
    // A click on the map seeks here; setPlayPosition then clears the map's seekPending.
    loudnessMap->onSeek = [this] (double seconds) { setPlayPosition (seconds); };
}

TylJuceAudioPlayer::~TylJuceAudioPlayer()
{
    // Stopped before the members go, so no callback runs while they are being destroyed.
    stopTimer();
    removeAllActionListeners();
}

//==============================================================================
void TylJuceAudioPlayer::prepare (double sampleRate, int blockSize)
{
    streamer.prepare (sampleRate, blockSize);
    // At least one frame, so a zero block size still gives a positive chunk capacity.
    workBuffer.setSize (2, std::max (1, blockSize));
    workBuffer.clear();
    leftMeter.prepare ((float) sampleRate, meterFallMs);
    rightMeter.prepare ((float) sampleRate, meterFallMs);
}

void TylJuceAudioPlayer::mixInto (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! hasSong())
        return;

    const int total = buffer.getNumSamples();
    const int capacity = workBuffer.getNumSamples();

    // Before prepare workBuffer has no frames, so nothing is mixed or metered.
    if (capacity <= 0 || buffer.getNumChannels() <= 0)
        return;

    float* left = workBuffer.getWritePointer (0);
    float* right = workBuffer.getWritePointer (1);

    // Blocks larger than workBuffer are done in chunks: 600 samples with a capacity of 256 go as
    // 256, 256 and 88.
    for (int start = 0; start < total;)
    {
        const int count = std::min (capacity, total - start);
        streamer.synchronise();
        // Read once per chunk so that reading, mixing and the end test agree even if the message
        // thread changes the transport meanwhile.
        const bool playingNow = isPlaying();

        if (playingNow)
        {
            streamer.read (left, right, count);
        }
        else
        {
            // Silence is still fed to the meters, so the needles fall and the trace flattens while
            // stopped.
            std::fill (left, left + count, 0.0f);
            std::fill (right, right + count, 0.0f);
        }

        const bool onlyLeft = soloLeft.load (std::memory_order_relaxed);
        const bool onlyRight = soloRight.load (std::memory_order_relaxed);

        // Both solos give mono, one solo copies that side over the other, and neither leaves
        // stereo as it is.
        if (onlyLeft && onlyRight)
            mixToMono (workBuffer, count);
        else if (onlyLeft)
            std::copy (left, left + count, right);
        else if (onlyRight)
            std::copy (right, right + count, left);

        if (playingNow)
        {
            const float volume = gain.load (std::memory_order_relaxed);
            buffer.addFrom (0, start, left, count, volume);

            if (buffer.getNumChannels() > 1)
                buffer.addFrom (1, start, right, count, volume);
        }

        // The meters see the signal after the channel choice but before the gain.
        feedMeters (left, right, count);

        if (playingNow && streamer.hasReachedEnd())
        {
            // The message thread rewinds and moves on to the next song.
            transportPlaying.store (false, std::memory_order_release);
            songEnded.store (true, std::memory_order_release);
        }

        start += count;
    }
}

void TylJuceAudioPlayer::mixToMono (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int numChannels = buffer.getNumChannels();

    if (numChannels < 2)
        return;

    // The mean of all channels: with two channels each output sample is (left + right) * 0.5.
    const float scale = 1.0f / (float) numChannels;
    float* first = buffer.getWritePointer (0);

    for (int channel = 1; channel < numChannels; ++channel)
    {
        const float* other = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            first[i] += other[i];
    }

    for (int i = 0; i < numSamples; ++i)
        first[i] *= scale;

    for (int channel = 1; channel < numChannels; ++channel)
        std::copy (first, first + numSamples, buffer.getWritePointer (channel));
}

void TylJuceAudioPlayer::feedMeters (const float* left, const float* right, int numSamples) noexcept
{
    // Read once per call. When the view shrinks the size below the current position, the next
    // increment wraps to 0 at once; with size 4 the writes go to 1, 2, 3, then 0, and that wrap
    // marks the trace full.
    const int size = historySize.load (std::memory_order_relaxed);
    // Loaded so that a call with no samples keeps the stored needle values.
    float valueLeft = levelLeft.load (std::memory_order_relaxed);
    float valueRight = levelRight.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        // Needle values are clamped to 0..1; the history keeps the raw samples.
        valueLeft = juce::jlimit (0.0f, 1.0f, leftMeter.process (left[i]));
        valueRight = juce::jlimit (0.0f, 1.0f, rightMeter.process (right[i]));

        if (size > 0)
        {
            if (++historyPosition >= size)
            {
                historyPosition = 0;
                historyFull.store (true, std::memory_order_release);
            }

            historyLeft[historyPosition].store (left[i], std::memory_order_relaxed);
            historyRight[historyPosition].store (right[i], std::memory_order_relaxed);
        }
    }

    levelLeft.store (valueLeft, std::memory_order_relaxed);
    levelRight.store (valueRight, std::memory_order_relaxed);
    level.store ((valueRight + valueLeft) * 0.5f, std::memory_order_relaxed);
}

//==============================================================================
bool TylJuceAudioPlayer::loadSong (const juce::URL& url)
{
    // Asking again for the current song changes nothing and does not restart it.
    if (url == currentSong || ! url.isLocalFile())
        return false;

    const auto file = url.getLocalFile();

    // The formats are tried in turn on the file's content, not its name; a
    // named pipe or a device in a song's place is never opened.
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String problem;

    if (auto stream = StoredFiles::openChosenFile (file, problem))
        reader.reset (formatManager.createReaderFor (std::move (stream)));

    // !(rate > 0) also turns away a NaN sample rate.
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        return false;

    // Stopped, and a pending end of the previous song dropped, before the source changes, so the
    // timer does not advance past the new song.
    transportPlaying.store (false, std::memory_order_release);
    songEnded.store (false, std::memory_order_release);
    streamer.setSource (std::move (reader));
    songLoaded.store (true, std::memory_order_release);
    currentSong = url;

    loudnessMap->analyse (file);
    // Without autoPlay, stopAndRewind does nothing here, since the transport was just stopped.
    setTransport (autoPlay.load() ? play : stopAndRewind);
    sendActionMessage (updateMessage);
    return true;
}

void TylJuceAudioPlayer::setPlaylist (const juce::Array<juce::URL>& songs)
{
    playlist = songs;
    // An empty list leaves the current song loaded.
    currentIndex = 0;

    if (! playlist.isEmpty())
        loadSong (playlist.getReference (0));
}

void TylJuceAudioPlayer::selectSong (int index)
{
    // The unsigned cast turns away negative and too-large indices in one test; previousSong at 0
    // passes -1 and nothing happens.
    if ((unsigned int) index >= (unsigned int) playlist.size())
        return;

    currentIndex = index;
    // currentIndex moves even when loadSong refuses the song.
    loadSong (playlist.getReference (index));
}

void TylJuceAudioPlayer::previousSong()
{
    selectSong (currentIndex - 1);
}

void TylJuceAudioPlayer::nextSong()
{
    selectSong (currentIndex + 1);
}

void TylJuceAudioPlayer::setTransport (int mode)
{
    if (! hasSong())
        return;

    switch (mode)
    {
        case stopAndRewind:
            // Only a playing song is stopped and rewound; a paused one keeps its position.
            if (isPlaying())
            {
                stopTransport();
                streamer.seek (0);
            }
            break;

        case play:
            if (! isPlaying())
                startTransport();
            break;

        case pauseAtPosition:
            if (isPlaying())
                stopTransport();
            break;

        default:
            break;
    }
}

void TylJuceAudioPlayer::startTransport()
{
    transportPlaying.store (true, std::memory_order_release);
    // The timer runs only from play until the transport is stopped with no end pending.
    startTimer (housekeepingIntervalMs);
}

void TylJuceAudioPlayer::stopTransport()
{
    transportPlaying.store (false, std::memory_order_release);
}

void TylJuceAudioPlayer::setPlayPosition (double seconds)
{
    if (! hasSong())
        return;

    const double rate = streamer.getSampleRate();

    // Truncated to whole frames: 1.5 s at 44100 Hz seeks to frame 66150.
    if (rate > 0.0)
        streamer.seek ((juce::int64) (seconds * rate));

    loudnessMap->seekPending.store (false);
}

double TylJuceAudioPlayer::getPositionSeconds() const noexcept
{
    const double rate = streamer.getSampleRate();
    return rate > 0.0 ? (double) streamer.getPosition() / rate : 0.0;
}

double TylJuceAudioPlayer::getSongSampleRate() const noexcept
{
    return streamer.getSampleRate();
}

double TylJuceAudioPlayer::getLengthSeconds() const noexcept
{
    const double rate = streamer.getSampleRate();
    return rate > 0.0 ? (double) streamer.getLengthInSamples() / rate : 0.0;
}

void TylJuceAudioPlayer::timerCallback()
{
    // exchange takes the flag once, so one end gives one rewind and at most one advance.
    if (songEnded.exchange (false, std::memory_order_acq_rel))
    {
        setPlayPosition (0.0);
        sendActionMessage (updateMessage);

        // The last song stays rewound and stopped; with autoPlay, loading the next song restarts
        // the transport and so the timer.
        if (playlist.size() > 1 && currentIndex < playlist.size() - 1)
            selectSong (currentIndex + 1);
    }

    if (! isPlaying() && ! songEnded.load (std::memory_order_acquire))
        stopTimer();
}

//==============================================================================
TylJuceAudioPlayer::PlaylistFile TylJuceAudioPlayer::readPlaylistFile (const juce::File& file)
{
    const auto content = StoredFiles::readFile (file, maximumPlaylistBytes);
    PlaylistFile result;

    // A missing file gives no document but may be written, so the first save creates it.
    if (content.status == StoredFiles::FileContent::missing)
        return result;

    // Not ours to read (its permissions, a named pipe there): the user's,
    // left as it is, mode and all, and reported once.
    if (content.status == StoredFiles::FileContent::cannotOpen)
    {
        fileReports.addOnce (file, content.problem, "left as it is and not written over");
        result.mayBeWritten = false;
        return result;
    }

    juce::String problem = content.problem;

    // Any other status leaves no document and falls through to being moved aside.
    if (content.status == StoredFiles::FileContent::read)
    {
        result.document = StoredFiles::parseXmlData (content.bytes.getData(), content.bytes.getSize(), &problem);

        // Well-formed XML with another root is treated as damaged.
        if (result.document != nullptr && ! result.document->hasTagName ("PLAYLIST"))
        {
            problem = "not a playlist";
            result.document.reset();
        }
    }

    if (result.document != nullptr)
        return result;

    // Kept for the user, never written over by the next playlist; one that
    // is not kept aside (reached through a link) stays as it is.
    const auto aside = StoredFiles::moveAside (file);

    // An empty File means the file was not moved, so it stays and blocks saving.
    if (aside == juce::File())
    {
        fileReports.addOnce (file, problem,
                             StoredFileReports::leftInPlace (StoredFiles::whyLeftInPlace (file)) + " and not written over");
        result.mayBeWritten = false;
        return result;
    }

    fileReports.add (file, problem, StoredFileReports::keptAs (aside));
    return result;
}

bool TylJuceAudioPlayer::savePlaylist (const juce::File& file)
{
    if (playlist.isEmpty())
        return false;

    // As the file is now: it may have become something not to write over
    // since it was read, or was never read.
    if (! readPlaylistFile (file).mayBeWritten)
        return false;

    juce::XmlElement root ("PLAYLIST");
    root.setAttribute ("LastIdx", currentIndex);
    root.setAttribute ("LastTime", getPositionSeconds());
    // Written as "1" or "0" for getBoolAttribute in loadPlaylist.
    root.setAttribute ("LastState", isPlaying() ? "1" : "0");

    for (const auto& url : playlist)
        root.createNewChildElement ("Item")->setAttribute ("Path", url.toString (false));

    return StoredFiles::replaceWithText (file, root.toString());
}

bool TylJuceAudioPlayer::loadPlaylist (const juce::File& file)
{
    const auto read = readPlaylistFile (file);

    if (read.document == nullptr)
        return false;

    const auto& root = read.document;
    juce::Array<juce::URL> songs;

    for (const auto* item : root->getChildWithTagNameIterator ("Item"))
        songs.add (juce::URL (item->getStringAttribute ("Path")));

    if (songs.isEmpty())
        return false;

    playlist = songs;
    currentIndex = 0;

    // Index, position and state are restored only when the first song loads; loadSong refuses it
    // when it is already the current song or unreadable, and true is still returned.
    if (loadSong (playlist.getReference (0)))
    {
        // A missing attribute reads as 0, the first song, already loaded.
        const int lastIndex = root->getIntAttribute ("LastIdx");

        if ((unsigned int) lastIndex < (unsigned int) playlist.size())
        {
            currentIndex = lastIndex;
            loadSong (playlist.getReference (lastIndex));
        }

        setPlayPosition (root->getDoubleAttribute ("LastTime"));
        // Playback resumes only when it was playing at save time and autoPlay is on; otherwise a
        // playing transport pauses at the restored position.
        setTransport (root->getBoolAttribute ("LastState") && autoPlay.load() ? play : pauseAtPosition);
    }

    return true;
}
