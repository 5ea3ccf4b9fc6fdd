#pragma once

#include "processor/midi/MidiMonitor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <memory>

// The MIDI monitor window's content on the SETTINGS page: the live log of
// the messages the processor's MidiMonitor feeds, one coloured line per
// message, at most MidiMonitor::maxLines lines, with copy and clear buttons.
// The feed records only while this view is visible and placed in a parent
// component; a timer drains it then. Made and owned by the editor; message
// thread only.
class MidiMonitorView : public juce::Component,
                        private juce::Timer
{
public:
    explicit MidiMonitorView (MidiMonitor& feed);
    ~MidiMonitorView() override;

    MidiMonitor& getFeed() noexcept { return feed; }

    void drainQueue();
    void copyLogToClipboard();
    void clearLog();
    juce::String getLogText() const { return logView->getText(); }
    int getLineCount() const noexcept { return lineCount; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void timerCallback() override;

    void updateRecording();
    void appendLine (const MidiMonitor::Line& line);
    void scrollToCaret();

    static constexpr int drainIntervalMs = 40;

    MidiMonitor& feed;

    std::unique_ptr<juce::TextEditor> logView;
    int lineCount = 0;
    std::deque<int> lineLengths;  // characters of each line in logView, oldest first

    std::unique_ptr<juce::Component> overlay;
    juce::Viewport viewport;
    std::unique_ptr<juce::ImageButton> copyButton;
    std::unique_ptr<juce::ImageButton> clearButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMonitorView)
};
