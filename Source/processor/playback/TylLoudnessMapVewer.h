#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The loudness of the audio player's current song at a glance: one column
// (left and right positive peak) for every `columnWidth` pixels of the strip
// that shows it (TylLoudnessMapVewerView, under the player's display), which
// seeks on a click through onSeek.
//
// The columns are computed on the map's own thread, which reads the song file
// a second time; a finished map is kept under the MD5 digest of the file, so
// a song loaded again shows its map at once.
//
// Threads: analyse and setColumnCount run on the message thread, the
// analysis on the map's thread. `lock` guards the columns and the cache: the
// thread takes it only to add a column it has already read, so the message
// thread never waits for file reading. A new analyse stops the previous pass
// before it starts the next.
class TylLoudnessMapVewer : private juce::Thread
{
public:
    TylLoudnessMapVewer (int columnWidthToUse, juce::Colour topColourToUse, juce::Colour bottomColourToUse);
    ~TylLoudnessMapVewer() override;

    // Message thread: shows the cached map of the file, or starts its
    // analysis. A file no format reads leaves the map as it was.
    void analyse (const juce::File& file);

    // Message thread: true while the analysis thread reads the song.
    bool isAnalysing() const noexcept { return analysing.load (std::memory_order_acquire); }

    // A copy of the current song's columns (left, right peak).
    std::vector<std::pair<float, float>> getLevels() const;

    // Columns the strip that shows the map holds (at least one); the next
    // analysis divides the song by this count. Set by the strip when sized.
    int getColumnCount() const noexcept { return columnCount; }
    void setColumnCount (int columns) noexcept { columnCount = std::max (1, columns); }

    int getColumnWidth() const noexcept { return columnWidth; }
    juce::Colour getTopColour() const noexcept { return topColour; }
    juce::Colour getBottomColour() const noexcept { return bottomColour; }

    double getLengthSeconds() const noexcept { return lengthSeconds; }

    std::function<void (double seconds)> onSeek;

    // Set by a click, cleared by the player once the new position is set.
    std::atomic<bool> seekPending { false };

private:
    struct CacheEntry
    {
        juce::String key;
        std::vector<std::pair<float, float>> levels;
        double lengthSeconds = 0.0;
    };

    void run() override;
    void stopAnalysis();

    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;   // owned by the thread while it runs
    juce::CriticalSection lock;
    std::atomic<bool> analysing { false };
    double lengthSeconds = 0.0;
    const int columnWidth;
    int columnCount = 1;
    int analysisColumns = 1;               // the column count the running pass divides by
    const juce::Colour topColour;
    const juce::Colour bottomColour;
    std::vector<CacheEntry> cache;
    juce::String currentKey;
    std::vector<std::pair<float, float>> levels;
    double currentLength = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylLoudnessMapVewer)
};
