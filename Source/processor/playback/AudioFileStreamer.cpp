/*
 * Decodes one song at a time on its own thread into a stereo ring that the audio thread drains
 * with memcpy. Requests from prepare, setSource and seek are made under requestLock and numbered
 * by incrementing requestedEpoch. run() sees the new number and calls takeRequest, which rebuilds
 * the decoding sources and publishes producerEpoch. synchronise on the audio thread then discards
 * the ring's stale frames, adopts the request's start position and publishes consumerEpoch. Only
 * after that does produce write frames of the new request.
 */
#include "processor/playback/AudioFileStreamer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // The destructor waits this long for run() to leave its loop.
    constexpr int stopTimeoutMs = 4000;
    constexpr int ringBlocksOfHeadroom = 4;

    // Rounds up, so converting 1000 samples from 44100 to 48000 gives ceil(1088.43) = 1089.
    juce::int64 scaledLength (juce::int64 samples, double toRate, double fromRate)
    {
        return (juce::int64) std::ceil ((double) samples * toRate / fromRate);
    }
}

AudioFileStreamer::AudioFileStreamer()
    : juce::Thread ("Audio player read-ahead")
{
    // All epochs start at 0 and producerFinished starts true, so run() sleeps in wait(-1) until
    // the first request notifies it.
    startThread();
}

AudioFileStreamer::~AudioFileStreamer()
{
    signalThreadShouldExit();
    // Wakes run() from an indefinite wait so it can see the exit flag.
    notify();
    stopThread (stopTimeoutMs);
}

//==============================================================================
void AudioFileStreamer::prepare (double outputSampleRate, int maximumBlockSize)
{
    // Holding producerLock keeps run() from writing the ring while it is resized and reset.
    const juce::ScopedLock producing (producerLock);

    // With 48000 Hz and 512-frame blocks this is max(32768, 2048, 48000) + 1 = 48001. The extra
    // frame is there because AbstractFifo holds one frame fewer than its total size.
    const int frames = std::max ({ minimumRingFrames, ringBlocksOfHeadroom * maximumBlockSize, (int) outputSampleRate }) + 1;

    if (frames != ring.getTotalSize())
    {
        ring.setTotalSize (frames);
        ringLeft.allocate ((size_t) frames, true);
        ringRight.allocate ((size_t) frames, true);
    }

    // Drops frames decoded at the old rate. This is only valid because the audio thread is not
    // reading at this point.
    ring.reset();

    const juce::ScopedLock requesting (requestLock);
    // Read before the rate changes, so a pending seek target is the position that gets kept.
    const auto currentPosition = getPosition();
    const double oldRate = songRate.load();

    outputRate = outputSampleRate;

    // Skipped before any song rate exists; setSource then falls back to the reader's own rate.
    if (oldRate > 0.0 && outputSampleRate > 0.0)
    {
        // Same time position, new rate.
        songRate.store (outputSampleRate);
        songLength.store (scaledLength (songLength.load(), outputSampleRate, oldRate));
        // For example, position 44100 at 44100 Hz becomes 48000 at 48000 Hz, clamped to the
        // rescaled length.
        pendingPosition.store (std::min (songLength.load(), (juce::int64) ((double) currentPosition * outputSampleRate / oldRate)));
        rateChanged = true;
    }

    // The new epoch makes the decoder rebuild its resampler for the new rate and makes the audio
    // thread resynchronise.
    requestedEpoch.fetch_add (1, std::memory_order_acq_rel);
    notify();
}

void AudioFileStreamer::setSource (std::unique_ptr<juce::AudioFormatReader> newReader)
{
    // Declared outside the locked scope, so the displaced pending reader is destroyed after
    // requestLock is released.
    std::unique_ptr<juce::AudioFormatReader> unused;

    {
        const juce::ScopedLock requesting (requestLock);

        if (newReader != nullptr && newReader->sampleRate > 0.0)
        {
            // Before prepare, outputRate is 0, so the song plays at its own rate with no
            // resampling.
            const double rate = outputRate > 0.0 ? outputRate : newReader->sampleRate;
            songRate.store (rate);
            songLength.store (scaledLength (newReader->lengthInSamples, rate, newReader->sampleRate));
        }
        else
        {
            // A reader without a positive rate is dropped, but the request still goes through so
            // the decoder stops the old song.
            newReader.reset();
            songRate.store (outputRate);
            songLength.store (0);
        }

        // A reader the decoder never took is deleted here, off the audio thread.
        unused = std::move (pendingReader);
        pendingReader = std::move (newReader);
        readerChanged = true;
        pendingPosition.store (0);
        requestedEpoch.fetch_add (1, std::memory_order_acq_rel);
    }

    notify();
}

void AudioFileStreamer::seek (juce::int64 newPosition)
{
    {
        const juce::ScopedLock requesting (requestLock);
        // With no song, songLength is 0 and every seek lands on 0.
        pendingPosition.store (juce::jlimit ((juce::int64) 0, songLength.load(), newPosition));
        requestedEpoch.fetch_add (1, std::memory_order_acq_rel);
    }

    notify();
}

juce::int64 AudioFileStreamer::getPosition() const noexcept
{
    // Until the audio thread acknowledges a request, the request's target is reported, so a seek
    // is visible at once.
    if (requestedEpoch.load (std::memory_order_acquire) != consumerEpoch.load (std::memory_order_acquire))
        return pendingPosition.load (std::memory_order_relaxed);

    return position.load (std::memory_order_relaxed);
}

//==============================================================================
bool AudioFileStreamer::synchronise() noexcept
{
    const auto request = requestedEpoch.load (std::memory_order_acquire);

    if (request == consumerEpochLocal)
        return true;

    // The decoder has not yet taken the request and may still be writing old frames, so the audio
    // thread plays silence for now.
    if (producerEpoch.load (std::memory_order_acquire) != request)
        return false;

    // The decoder has stopped writing the old song: what the ring holds is stale.
    ring.finishedRead (ring.getNumReady());
    // The start position was stored before producerEpoch's release store, so the acquire load
    // above makes it visible here.
    position.store (epochStartPosition.load (std::memory_order_relaxed), std::memory_order_relaxed);
    consumerEpochLocal = request;
    consumerEpoch.store (request, std::memory_order_release);
    return true;
}

int AudioFileStreamer::read (float* left, float* right, int numSamples) noexcept
{
    int copied = 0;

    if (synchronise())
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        // The read splits at the ring's wrap point, and size1 + size2 never exceeds numSamples or
        // the frames ready.
        ring.prepareToRead (numSamples, start1, size1, start2, size2);

        if (size1 > 0)
        {
            std::memcpy (left, ringLeft + start1, (size_t) size1 * sizeof (float));
            std::memcpy (right, ringRight + start1, (size_t) size1 * sizeof (float));
        }

        if (size2 > 0)
        {
            std::memcpy (left + size1, ringLeft + start2, (size_t) size2 * sizeof (float));
            std::memcpy (right + size1, ringRight + start2, (size_t) size2 * sizeof (float));
        }

        copied = size1 + size2;
        ring.finishedRead (copied);
        position.fetch_add (copied, std::memory_order_relaxed);
    }

    // This also zeroes the whole block while synchronise returns false.
    if (copied < numSamples)
    {
        std::fill (left + copied, left + numSamples, 0.0f);
        std::fill (right + copied, right + numSamples, 0.0f);
    }

    return copied;
}

bool AudioFileStreamer::hasReachedEnd() const noexcept
{
    return requestedEpoch.load (std::memory_order_acquire) == consumerEpochLocal
        && finishedEpoch.load (std::memory_order_acquire) == consumerEpochLocal
        && ring.getNumReady() == 0;
}

//==============================================================================
void AudioFileStreamer::run()
{
    while (! threadShouldExit())
    {
        bool wrote = false;
        bool waitingForReader = false;

        {
            const juce::ScopedLock producing (producerLock);

            if (requestedEpoch.load (std::memory_order_acquire) != producerEpochLocal)
                takeRequest();

            // Writing before the acknowledgement would let synchronise throw the new frames away
            // with the stale ones.
            if (consumerEpoch.load (std::memory_order_acquire) != producerEpochLocal)
                waitingForReader = true;
            else if (! producerFinished)
                wrote = produce();
        }

        // Keeps decoding without sleeping for as long as whole chunks fit.
        if (wrote)
            continue;

        // Idle with the whole song decoded: sleep until the next request.
        wait (waitingForReader || ! producerFinished ? waitForRoomMs : -1);
    }
}

void AudioFileStreamer::takeRequest()
{
    // The old reader is deleted only after the sources that read from it.
    std::unique_ptr<juce::AudioFormatReader> retired;
    bool rebuild = false;
    std::uint32_t request = 0;
    juce::int64 start = 0;

    {
        const juce::ScopedLock requesting (requestLock);
        request = requestedEpoch.load (std::memory_order_acquire);

        if (readerChanged)
        {
            retired = std::move (reader);
            reader = std::move (pendingReader);
            readerChanged = false;
            rebuild = true;
        }

        if (rateChanged)
        {
            rateChanged = false;
            rebuild = true;
        }

        // These values are taken as one consistent snapshot under the lock, so later requests
        // cannot tear them apart.
        producerRate = songRate.load();
        producerLength = songLength.load();
        start = pendingPosition.load();
    }

    if (rebuild)
    {
        // The sources read the reader: they go first.
        resampler.reset();
        readerSource.reset();
        retired.reset();

        if (reader != nullptr)
        {
            readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.get(), false);
            // For example, 44100 / 48000 = 0.91875 source samples per output sample.
            const double ratio = reader->sampleRate / producerRate;

            if (ratio != 1.0)
            {
                resampler = std::make_unique<juce::ResamplingAudioSource> (readerSource.get(), false, 2);
                resampler->setResamplingRatio (ratio);
                resampler->prepareToPlay (decodeChunkFrames, producerRate);
            }
            else
            {
                readerSource->prepareToPlay (decodeChunkFrames, producerRate);
            }
        }
    }

    if (reader != nullptr)
    {
        // Converts the output-sample start back to the source rate: 48000 at 48 kHz becomes 44100.
        readerSource->setNextReadPosition ((juce::int64) std::llround ((double) start * reader->sampleRate / producerRate));

        if (resampler != nullptr)
            resampler->flushBuffers();
    }

    producedPosition = start;
    // A request with no reader, or one starting at or past the end, is finished at once.
    producerFinished = reader == nullptr || start >= producerLength;

    epochStartPosition.store (start, std::memory_order_relaxed);
    epochLength.store (producerLength, std::memory_order_relaxed);

    if (producerFinished)
        finishedEpoch.store (request, std::memory_order_release);

    producerEpochLocal = request;
    // Published last with release ordering, after epochStartPosition and finishedEpoch, which
    // synchronise and hasReachedEnd read.
    producerEpoch.store (request, std::memory_order_release);
}

bool AudioFileStreamer::produce()
{
    const auto remaining = producerLength - producedPosition;
    // The last chunk is shorter: with 1000 frames left, wanted is 1000.
    const int wanted = (int) std::min ((juce::int64) decodeChunkFrames, remaining);

    // A whole chunk at a time, so the decoder does not wake for scraps.
    if (wanted <= 0 || ring.getFreeSpace() < wanted)
        return false;

    juce::AudioSourceChannelInfo info (&decodeBuffer, 0, wanted);

    if (resampler != nullptr)
        resampler->getNextAudioBlock (info);
    else
        readerSource->getNextAudioBlock (info);

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // Free space was checked to be at least wanted, so the two parts together always come to
    // wanted.
    ring.prepareToWrite (wanted, start1, size1, start2, size2);

    const float* left = decodeBuffer.getReadPointer (0);
    const float* right = decodeBuffer.getReadPointer (1);

    std::memcpy (ringLeft + start1, left, (size_t) size1 * sizeof (float));
    std::memcpy (ringRight + start1, right, (size_t) size1 * sizeof (float));

    if (size2 > 0)
    {
        std::memcpy (ringLeft + start2, left + size1, (size_t) size2 * sizeof (float));
        std::memcpy (ringRight + start2, right + size1, (size_t) size2 * sizeof (float));
    }

    ring.finishedWrite (size1 + size2);
    producedPosition += wanted;

    if (producedPosition >= producerLength)
    {
        producerFinished = true;
        // Paired with the acquire load in hasReachedEnd, which reports the end only once the ring
        // is also empty.
        finishedEpoch.store (producerEpochLocal, std::memory_order_release);
    }

    return true;
}
