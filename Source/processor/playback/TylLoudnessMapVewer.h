#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The strip under the audio player's display that shows the whole current
// song at a glance: one column every `columnWidth` pixels, the left channel's
// positive peak drawn upward from the centre line and the right channel's
// downward, the part already played greyed, and a line at the play position.
// Clicking the strip asks the player to move there.
//
// The columns are computed on the map's own thread, which reads the song file
// a second time; a finished map is kept under the MD5 digest of the file, so
// a song loaded again shows its map at once. A spinning icon is drawn over
// the strip while an analysis runs or a click has not yet reached the player.
//
// Threads: analyse, paint, resized and mouseUp run on the message thread;
// the analysis on the map's thread. `lock` guards the map image, the columns
// and the cache: the thread takes it only to draw a column it has already
// read, so the message thread never waits for file reading. A new analyse
// stops the previous pass before it starts the next.
class TylLoudnessMapVewer : public juce::Component,
                            private juce::Thread
{
public:
    TylLoudnessMapVewer (int columnWidthToUse, juce::Colour topColourToUse, juce::Colour bottomColourToUse);
    ~TylLoudnessMapVewer() override;

    // Message thread: shows the cached map of the file, or starts its
    // analysis. A file no format reads leaves the map as it was.
    void analyse (const juce::File& file);

    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Message thread: true while the analysis thread reads the song.
    bool isAnalysing() const noexcept { return analysing.load (std::memory_order_acquire); }

    // Message thread: a copy of the current song's columns (left, right peak).
    std::vector<std::pair<float, float>> getLevels() const;

    // Columns a map of the current width holds (at least one).
    int getColumnCount() const noexcept { return columnCount; }

    double getLengthSeconds() const noexcept { return lengthSeconds; }

    std::function<void (double seconds)> onSeek;

    // Set by a click, cleared by the player once the new position is set.
    std::atomic<bool> seekPending { false };

    // Set by the player before each repaint; message thread.
    double playPositionSeconds = 0.0;

private:
    struct CacheEntry
    {
        juce::String key;
        std::vector<std::pair<float, float>> levels;
        double lengthSeconds = 0.0;
    };

    void run() override;
    void stopAnalysis();
    void clearMap();                      // under lock
    void drawColumn (float left, float right);   // under lock
    static juce::Path makeBusyIcon();

    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;   // owned by the thread while it runs
    juce::Image mapImage;
    juce::CriticalSection lock;
    std::atomic<bool> analysing { false };
    double lengthSeconds = 0.0;
    const int columnWidth;
    int columnCount = 1;
    int analysisColumns = 1;               // the column count the running pass divides by
    int nextColumnX = 0;
    const juce::Colour topColour;
    const juce::Colour bottomColour;
    const juce::Colour positionColour;
    juce::Path busyIcon;
    float busyIconAngle = 0.0f;
    std::vector<CacheEntry> cache;
    juce::String currentKey;
    std::vector<std::pair<float, float>> levels;
    double currentLength = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylLoudnessMapVewer)
};
