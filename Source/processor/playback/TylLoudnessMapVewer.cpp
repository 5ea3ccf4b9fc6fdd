#include "processor/playback/TylLoudnessMapVewer.h"

#include "parameters/StoredFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int stopTimeoutMs = 4000;

    // The analysis reads a column in pieces of this many samples and checks
    // between them whether it should stop, so that a file claiming an
    // enormous length never keeps analyse() waiting.
    constexpr juce::int64 readPieceSamples = 65536;
}

TylLoudnessMapVewer::TylLoudnessMapVewer (int columnWidthToUse, juce::Colour topColourToUse, juce::Colour bottomColourToUse)
    : juce::Thread ("TylLoudnessMapVewer"),
      columnWidth (std::max (1, columnWidthToUse)),
      topColour (topColourToUse),
      bottomColour (bottomColourToUse)
{
    formatManager.registerBasicFormats();
}

TylLoudnessMapVewer::~TylLoudnessMapVewer()
{
    stopAnalysis();
}

//==============================================================================
void TylLoudnessMapVewer::stopAnalysis()
{
    signalThreadShouldExit();
    stopThread (stopTimeoutMs);
    reader.reset();
    analysing.store (false, std::memory_order_release);
}

void TylLoudnessMapVewer::analyse (const juce::File& file)
{
    stopAnalysis();

    // One guarded opening for the digest and the analysis: a named pipe or
    // a device in the song's place is never opened.
    juce::String problem;
    auto stream = StoredFiles::openChosenFile (file, problem);

    if (stream == nullptr)
        return;

    const auto key = juce::MD5 (*stream).toHexString();

    {
        const juce::ScopedLock sl (lock);

        for (const auto& entry : cache)
        {
            if (entry.key != key)
                continue;

            currentKey = key;
            levels = entry.levels;
            currentLength = lengthSeconds = entry.lengthSeconds;
            seekPending.store (false);
            return;
        }
    }

    if (! stream->setPosition (0))
        return;

    std::unique_ptr<juce::AudioFormatReader> newReader (formatManager.createReaderFor (std::move (stream)));

    if (newReader == nullptr || ! (newReader->sampleRate > 0.0) || newReader->lengthInSamples < 0)
        return;

    {
        const juce::ScopedLock sl (lock);
        lengthSeconds = (double) newReader->lengthInSamples / newReader->sampleRate;
        currentKey = key;
        levels.clear();
        currentLength = lengthSeconds;
        analysisColumns = columnCount;
    }

    reader = std::move (newReader);
    analysing.store (true, std::memory_order_release);
    startThread();
}

void TylLoudnessMapVewer::run()
{
    const auto length = reader->lengthInSamples;

    // A song shorter than the column count gets one column per sample.
    const auto chunk = std::max ((juce::int64) 1, length / analysisColumns);
    juce::int64 position = 0;

    while (position < length && ! threadShouldExit())
    {
        const auto chunkEnd = std::min (length, position + chunk);
        float highestLeft = 0.0f, highestRight = 0.0f;
        bool first = true;

        for (auto piece = position; piece < chunkEnd && ! threadShouldExit(); piece += readPieceSamples)
        {
            float lowLeft = 0.0f, highLeft = 0.0f, lowRight = 0.0f, highRight = 0.0f;
            reader->readMaxLevels (piece, std::min (readPieceSamples, chunkEnd - piece), lowLeft, highLeft, lowRight, highRight);
            highestLeft = first ? highLeft : std::max (highestLeft, highLeft);
            highestRight = first ? highRight : std::max (highestRight, highRight);
            first = false;
        }

        if (threadShouldExit())
            return;

        {
            const juce::ScopedLock sl (lock);
            levels.emplace_back (highestLeft, highestRight);
        }

        position = chunkEnd;
    }

    {
        const juce::ScopedLock sl (lock);
        cache.push_back ({ currentKey, levels, currentLength });
    }

    seekPending.store (false);
    analysing.store (false, std::memory_order_release);
}

std::vector<std::pair<float, float>> TylLoudnessMapVewer::getLevels() const
{
    const juce::ScopedLock sl (lock);
    return levels;
}
