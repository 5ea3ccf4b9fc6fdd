#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

// The audio player's read-ahead: decodes the current song on a thread of its
// own, resampled to the output rate, into a ring of stereo frames that the
// audio thread reads without allocating, locking or touching a file.
//
// Hand-overs:
// - Requests (a new song, a seek, a new output rate) are made on the message
//   or host thread under `requestLock` and numbered: `requestedEpoch`.
// - The decoding thread takes the newest request, stops writing the old
//   song and publishes the request's start position with `producerEpoch`.
// - The audio thread, seeing a request the decoder has taken, empties the
//   ring of the old song's frames (it is the ring's only reader), sets its
//   position and acknowledges with `consumerEpoch`; only then does the
//   decoder write frames of the new request. Until then the audio thread
//   reads silence and its position stands still.
// - `finishedEpoch` tells the audio thread that the decoder wrote the last
//   frame of the song for that request.
// Positions are counted in output samples.
class AudioFileStreamer : private juce::Thread
{
public:
    static constexpr int decodeChunkFrames = 4096;
    static constexpr int minimumRingFrames = 32768;
    static constexpr int waitForRoomMs = 10;

    AudioFileStreamer();
    ~AudioFileStreamer() override;

    // Host thread, never while the audio thread reads: the output rate and
    // the longest block read() is asked for. Allocates the ring (one second
    // at least) and keeps the current song at the same time position.
    void prepare (double outputSampleRate, int maximumBlockSize);

    // Message thread: the song to play from position 0, or nullptr for none.
    // The reader is deleted on the decoding thread once it is replaced.
    void setSource (std::unique_ptr<juce::AudioFormatReader> reader);

    // Message thread: the next frame to be read, clamped to the song.
    void seek (juce::int64 position);

    // Any thread: the position of the next frame the audio thread reads, or
    // the target of a seek it has not taken yet.
    juce::int64 getPosition() const noexcept;

    // Any thread: the song's length at the output rate, and that rate (the
    // prepared rate; before prepare the song's own).
    juce::int64 getLengthInSamples() const noexcept { return songLength.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return songRate.load (std::memory_order_relaxed); }

    // Audio thread: takes a request the decoder has taken; true when the
    // ring holds the current song at the current position.
    bool synchronise() noexcept;

    // Audio thread: copies up to numSamples decoded frames, zeroes the rest of
    // both arrays and returns the frames copied. The position advances by them.
    int read (float* left, float* right, int numSamples) noexcept;

    // Audio thread: every frame of the song up to its end has been read.
    bool hasReachedEnd() const noexcept;

private:
    void run() override;
    void takeRequest();
    bool produce();

    // ---- Requests: message and host threads, under requestLock.
    juce::CriticalSection requestLock;
    std::unique_ptr<juce::AudioFormatReader> pendingReader;
    bool readerChanged = false;
    bool rateChanged = false;
    double outputRate = 0.0;                          // prepared rate, 0 before prepare
    std::atomic<double> songRate { 0.0 };
    std::atomic<juce::int64> songLength { 0 };
    std::atomic<juce::int64> pendingPosition { 0 };
    std::atomic<std::uint32_t> requestedEpoch { 0 };

    // ---- Decoding thread. producerLock also keeps prepare from resizing the
    // ring while the decoder writes it.
    juce::CriticalSection producerLock;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::AudioBuffer<float> decodeBuffer { 2, decodeChunkFrames };
    double producerRate = 0.0;
    juce::int64 producedPosition = 0;
    juce::int64 producerLength = 0;
    bool producerFinished = true;
    std::uint32_t producerEpochLocal = 0;
    std::atomic<std::uint32_t> producerEpoch { 0 };
    std::atomic<juce::int64> epochStartPosition { 0 };
    std::atomic<juce::int64> epochLength { 0 };
    std::atomic<std::uint32_t> finishedEpoch { 0 };

    // ---- The ring: written by the decoder, read by the audio thread.
    juce::AbstractFifo ring { minimumRingFrames };
    juce::HeapBlock<float> ringLeft { (size_t) minimumRingFrames };
    juce::HeapBlock<float> ringRight { (size_t) minimumRingFrames };

    // ---- Audio thread.
    std::uint32_t consumerEpochLocal = 0;
    std::atomic<std::uint32_t> consumerEpoch { 0 };
    std::atomic<juce::int64> position { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileStreamer)
};
