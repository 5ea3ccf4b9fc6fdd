#include "processor/playback/TylJuceAudioPlayer.h"

#include "parameters/StoredFiles.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int loudnessColumnWidth = 8;
    const juce::Colour loudnessTopColour { 0xffffc0cb };
    const juce::Colour loudnessBottomColour { 0xffffa500 };

    const juce::Colour leftNeedleColour { 0xff4682b4 };
    const juce::Colour rightNeedleColour { 0xff8a2be2 };
    const juce::Colour leftTraceColour { 0xff9acd32 };
    const juce::Colour rightTraceColour { 0xffadff2f };
    const juce::Colour timeTextColour { 0xffa0a0a0 };

    constexpr float trailOpacity = 0.95f;
    constexpr float needleThickness = 2.0f;
    constexpr float traceThickness = 1.0f;
    constexpr int timeTextHeight = 30;

    // The map's place inside the player.
    constexpr int loudnessMapX = 11;
    constexpr int loudnessMapY = 400;
    constexpr int loudnessMapHeight = 100;

    constexpr float defaultMeterRate = 44100.0f;
}

TylJuceAudioPlayer::TylJuceAudioPlayer()
    : historyLeft (new std::atomic<float>[maximumHistoryLength]),
      historyRight (new std::atomic<float>[maximumHistoryLength])
{
    for (int i = 0; i < maximumHistoryLength; ++i)
    {
        historyLeft[i].store (0.0f, std::memory_order_relaxed);
        historyRight[i].store (0.0f, std::memory_order_relaxed);
    }

    leftMeter.prepare (defaultMeterRate, meterFallMs);
    rightMeter.prepare (defaultMeterRate, meterFallMs);

    setBufferedToImage (true);
    setOpaque (true);
    formatManager.registerBasicFormats();

    loudnessMap = std::make_unique<TylLoudnessMapVewer> (loudnessColumnWidth, loudnessTopColour, loudnessBottomColour);
    loudnessMap->onSeek = [this] (double seconds) { setPlayPosition (seconds); };
    addAndMakeVisible (*loudnessMap);
}

TylJuceAudioPlayer::~TylJuceAudioPlayer()
{
    stopTimer();
    removeAllActionListeners();
}

//==============================================================================
void TylJuceAudioPlayer::prepare (double sampleRate, int blockSize)
{
    streamer.prepare (sampleRate, blockSize);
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

    if (capacity <= 0 || buffer.getNumChannels() <= 0)
        return;

    float* left = workBuffer.getWritePointer (0);
    float* right = workBuffer.getWritePointer (1);

    for (int start = 0; start < total;)
    {
        const int count = std::min (capacity, total - start);
        streamer.synchronise();
        const bool playingNow = isPlaying();

        if (playingNow)
        {
            streamer.read (left, right, count);
        }
        else
        {
            std::fill (left, left + count, 0.0f);
            std::fill (right, right + count, 0.0f);
        }

        const bool onlyLeft = soloLeft.load (std::memory_order_relaxed);
        const bool onlyRight = soloRight.load (std::memory_order_relaxed);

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
    const int size = historySize.load (std::memory_order_relaxed);
    float valueLeft = levelLeft.load (std::memory_order_relaxed);
    float valueRight = levelRight.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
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
    if (url == currentSong || ! url.isLocalFile())
        return false;

    const auto file = url.getLocalFile();

    if (! file.existsAsFile())
        return false;

    // The formats are tried in turn on the file's content, not its name.
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (auto stream = file.createInputStream())
        reader.reset (formatManager.createReaderFor (std::unique_ptr<juce::InputStream> (std::move (stream))));

    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        return false;

    transportPlaying.store (false, std::memory_order_release);
    songEnded.store (false, std::memory_order_release);
    streamer.setSource (std::move (reader));
    songLoaded.store (true, std::memory_order_release);
    currentSong = url;

    loudnessMap->analyse (file);
    setTransport (autoPlay.load() ? play : stopAndRewind);
    sendActionMessage (updateMessage);
    return true;
}

void TylJuceAudioPlayer::setPlaylist (const juce::Array<juce::URL>& songs)
{
    playlist = songs;
    currentIndex = 0;

    if (! playlist.isEmpty())
        loadSong (playlist.getReference (0));
}

void TylJuceAudioPlayer::selectSong (int index)
{
    if ((unsigned int) index >= (unsigned int) playlist.size())
        return;

    currentIndex = index;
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

        case pause:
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

    if (rate > 0.0)
        streamer.seek ((juce::int64) (seconds * rate));

    loudnessMap->seekPending.store (false);
}

double TylJuceAudioPlayer::getPositionSeconds() const noexcept
{
    const double rate = streamer.getSampleRate();
    return rate > 0.0 ? (double) streamer.getPosition() / rate : 0.0;
}

double TylJuceAudioPlayer::getLengthSeconds() const noexcept
{
    const double rate = streamer.getSampleRate();
    return rate > 0.0 ? (double) streamer.getLengthInSamples() / rate : 0.0;
}

void TylJuceAudioPlayer::timerCallback()
{
    if (songEnded.exchange (false, std::memory_order_acq_rel))
    {
        setPlayPosition (0.0);
        sendActionMessage (updateMessage);

        if (playlist.size() > 1 && currentIndex < playlist.size() - 1)
            selectSong (currentIndex + 1);
    }

    if (! isPlaying() && ! songEnded.load (std::memory_order_acquire))
        stopTimer();
}

//==============================================================================
bool TylJuceAudioPlayer::savePlaylist (const juce::File& file) const
{
    if (playlist.isEmpty())
        return false;

    juce::XmlElement root ("PLAYLIST");
    root.setAttribute ("LastIdx", currentIndex);
    root.setAttribute ("LastTime", getPositionSeconds());
    root.setAttribute ("LastState", isPlaying() ? "1" : "0");

    for (const auto& url : playlist)
        root.createNewChildElement ("Item")->setAttribute ("Path", url.toString (false));

    return StoredFiles::replaceWithText (file, root.toString());
}

bool TylJuceAudioPlayer::loadPlaylist (const juce::File& file)
{
    const auto root = StoredFiles::parseXmlFile (file);

    if (root == nullptr || ! root->hasTagName ("PLAYLIST"))
        return false;

    juce::Array<juce::URL> songs;

    for (const auto* item : root->getChildWithTagNameIterator ("Item"))
        songs.add (juce::URL (item->getStringAttribute ("Path")));

    if (songs.isEmpty())
        return false;

    playlist = songs;
    currentIndex = 0;

    if (loadSong (playlist.getReference (0)))
    {
        const int lastIndex = root->getIntAttribute ("LastIdx");

        if ((unsigned int) lastIndex < (unsigned int) playlist.size())
        {
            currentIndex = lastIndex;
            loadSong (playlist.getReference (lastIndex));
        }

        setPlayPosition (root->getDoubleAttribute ("LastTime"));
        setTransport (root->getBoolAttribute ("LastState") && autoPlay.load() ? play : pause);
    }

    return true;
}

//==============================================================================
void TylJuceAudioPlayer::resized()
{
    const int imageWidth = std::max (1, getWidth() / 2);
    const int imageHeight = std::max (1, getHeight() / 2);
    screen = juce::Image (juce::Image::RGB, imageWidth, imageHeight, true);

    const float w = (float) imageWidth;
    const float h = (float) imageHeight;
    leftNeedleX = w / 4.0f;
    rightNeedleX = w - w / 4.0f;
    needleY = h - 10.0f;
    needleLength = h / 3.0f;
    historyLength = w / 2.0f;
    traceCentreY = h / 2.0f;
    historySize.store (std::min (maximumHistoryLength, (int) historyLength), std::memory_order_relaxed);

    loudnessMap->setBounds (loudnessMapX, loudnessMapY, getWidth() - 2 * loudnessMapX, loudnessMapHeight);
}

void TylJuceAudioPlayer::paint (juce::Graphics& g)
{
    const double rate = streamer.getSampleRate();
    const double positionSeconds = getPositionSeconds();

    loudnessMap->playPositionSeconds = juce::jlimit (0.0, std::max (0.0, loudnessMap->getLengthSeconds()), positionSeconds);
    loudnessMap->repaint();

    if (! screen.isValid())
    {
        g.fillAll (juce::Colours::black);
        return;
    }

    const float w = (float) screen.getWidth();
    const float h = (float) screen.getHeight();
    auto frame = screen.createCopy();

    {
        juce::Graphics sg (frame);
        sg.fillAll (juce::Colours::black);

        // Each frame the old picture shrinks at the sides and the bottom and fades.
        sg.setOpacity (trailOpacity);
        sg.drawImage (screen, { 2.0f, 0.0f, w - 4.0f, h - 2.0f });
        sg.setOpacity (1.0f);

        auto drawNeedle = [&sg, this] (float x, float value, juce::Colour colour)
        {
            const float angle = value * juce::MathConstants<float>::halfPi - 0.75f * juce::MathConstants<float>::pi;
            sg.setColour (colour);
            sg.drawLine (x, needleY, x + needleLength * std::cos (angle), needleY + needleLength * std::sin (angle), needleThickness);
        };

        drawNeedle (leftNeedleX, levelLeft.load (std::memory_order_relaxed), leftNeedleColour);
        drawNeedle (rightNeedleX, levelRight.load (std::memory_order_relaxed), rightNeedleColour);

        if (historyFull.exchange (false, std::memory_order_acq_rel))
        {
            const int count = std::min ((int) historyLength, maximumHistoryLength);
            const float currentLevel = level.load (std::memory_order_relaxed);
            const float scale = 0.5f * traceCentreY;

            juce::Path leftTrace;
            leftTrace.startNewSubPath (0.0f, traceCentreY);

            for (int i = 0; i < count; ++i)
                leftTrace.lineTo ((float) i, traceCentreY + historyLeft[i].load (std::memory_order_relaxed) * scale);

            juce::Path rightTrace;
            rightTrace.startNewSubPath (leftTrace.getCurrentPosition());

            for (int i = 0; i < count; ++i)
                rightTrace.lineTo (historyLength + (float) i, traceCentreY + historyRight[i].load (std::memory_order_relaxed) * scale);

            sg.setColour (leftTraceColour.withRotatedHue (currentLevel));
            sg.strokePath (leftTrace, juce::PathStrokeType (traceThickness));
            sg.setColour (rightTraceColour.withRotatedHue (1.0f - currentLevel));
            sg.strokePath (rightTrace, juce::PathStrokeType (traceThickness));
        }
    }

    g.drawImage (frame, getLocalBounds().toFloat());
    screen = frame;

    if (isPlaying() && rate > 0.0)
    {
        const auto describe = [] (double seconds) { return juce::RelativeTime (seconds).getDescription ("0"); };
        g.setColour (timeTextColour);
        g.drawText (describe (positionSeconds) + " / " + describe (getLengthSeconds()),
                    juce::Rectangle<int> (0, getHeight() - timeTextHeight, getWidth(), timeTextHeight),
                    juce::Justification::centred, true);
    }
}
