/*
 * Helpers that write short test songs to disk. writeSong fills a buffer from a per-sample function
 * and encodes it with the given format, or WAV if none is given. writeConstantSong builds on it to
 * write a stereo song whose left and right channels each hold one fixed value.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace audioFixture
{
// Writes a song whose every sample is given by a function of (channel,
// sample index): 32-bit float WAV unless another format is asked for.
inline bool writeSong (const juce::File& file, double sampleRate, int numChannels, int numSamples,
                       const std::function<float (int channel, int index)>& sampleAt,
                       juce::AudioFormat* format = nullptr, int bitsPerSample = 32)
{
    // Local default writer format. It must outlive the writer, which it does because both end with
    // this call.
    juce::WavAudioFormat wav;
    if (format == nullptr)
        format = &wav;

    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, sampleAt (channel, i));

    // Deleting the file first means the output stream starts empty rather than writing into an
    // older, longer file.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    // If no writer is made, the function returns while it still owns the stream, so the stream is
    // freed.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                                              bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    // The writer now owns the stream, so it is released here. When the writer is destroyed on
    // return, it closes the stream.
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

inline bool writeConstantSong (const juce::File& file, double sampleRate, int numSamples, float left, float right)
{
    // Channel 0 always gets left and channel 1 gets right. The sample index is ignored.
    return writeSong (file, sampleRate, 2, numSamples, [=] (int channel, int) { return channel == 0 ? left : right; });
}
}
