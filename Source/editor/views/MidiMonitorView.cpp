#include "editor/views/MidiMonitorView.h"

#include "parameters/NamedResources.h"
#include "ui/SharedResourceImages.h"

namespace
{
    constexpr float initialFontHeight = 26.0f;
    constexpr float smallestFontHeight = 0.1f;
    constexpr float largestFontHeight = 10000.0f;
    constexpr float fontHeightPerWidth = 2.0f / 80.0f;

    constexpr int buttonSize = 32;
    constexpr int buttonMargin = 2;
    constexpr int buttonSpacing = 40;

    constexpr float iconOpacityNormal = 0.5f;
    constexpr float iconOpacityOver = 0.75f;
    constexpr float iconOpacityDown = 1.0f;
    constexpr int fallbackIconSize = 64;

    const juce::Colour backgroundColour { 0xFF000000 };

    juce::Font monitorFont (float height)
    {
        return juce::Font ("Courier New", height, juce::Font::bold);
    }

    // The embedded icon, or a plain white drawing of the same idea while the
    // icon is not among the resources. Not through the framework's image
    // cache: its expiry timer would still run when a plug-in wrapper shuts
    // the framework down on the host's thread, outside the message thread.
    juce::Image loadIcon (const char* resourceName, bool drawCopySymbol)
    {
        int size = 0;
        if (const char* data = getNamedResource (resourceName, size); data != nullptr && size > 0)
            if (auto image = SharedResourceImages::get (data, size); image.isValid())
                return image;

        juce::Image image (juce::Image::ARGB, fallbackIconSize, fallbackIconSize, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        const float unit = fallbackIconSize / 16.0f;

        if (drawCopySymbol)
        {
            g.drawRoundedRectangle (2 * unit, 2 * unit, 8 * unit, 9 * unit, unit, unit);
            g.fillRoundedRectangle (6 * unit, 5 * unit, 8 * unit, 9 * unit, unit);
        }
        else
        {
            g.fillRect (3 * unit, 3 * unit, 10 * unit, unit);
            g.fillRect (6 * unit, 2 * unit, 4 * unit, unit);
            g.drawRoundedRectangle (4 * unit, 5 * unit, 8 * unit, 9 * unit, unit, unit);
            for (int bar = 0; bar < 3; ++bar)
                g.fillRect ((5.75f + 1.75f * static_cast<float> (bar)) * unit, 7 * unit, 0.75f * unit, 5 * unit);
        }

        return image;
    }

    std::unique_ptr<juce::ImageButton> makeIconButton (const char* resourceName, bool drawCopySymbol, const juce::String& title)
    {
        auto button = std::make_unique<juce::ImageButton>();
        const auto icon = loadIcon (resourceName, drawCopySymbol);
        button->setImages (false, true, true,
                           icon, iconOpacityNormal, juce::Colours::transparentBlack,
                           icon, iconOpacityOver, juce::Colours::transparentBlack,
                           icon, iconOpacityDown, juce::Colours::transparentBlack);
        button->setTitle (title);
        return button;
    }
}

MidiMonitorView::MidiMonitorView (MidiMonitor& feedToShow)
    : feed (feedToShow),
      logView (std::make_unique<juce::TextEditor>()),
      overlay (std::make_unique<juce::Component>()),
      copyButton (makeIconButton ("icon_copy_w128_png", true, "Copy log to clipboard")),
      clearButton (makeIconButton ("del_w64_png", false, "Clear log"))
{
    logView->setMultiLine (true, false);
    logView->setScrollbarsShown (false);
    logView->setReadOnly (true);
    logView->setPopupMenuEnabled (false);
    logView->setCaretPosition (0);
    logView->setFont (monitorFont (initialFontHeight));
    logView->setColour (juce::TextEditor::backgroundColourId, backgroundColour);
    logView->setColour (juce::TextEditor::outlineColourId, backgroundColour);

    // Drags land on the overlay, so the viewport scrolls instead of the text
    // being selected.
    logView->addAndMakeVisible (*overlay);

    viewport.setScrollBarsShown (false, false, true, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.setViewedComponent (logView.get(), false);
    addAndMakeVisible (viewport);

    viewport.addAndMakeVisible (*copyButton);
    viewport.addAndMakeVisible (*clearButton);
    copyButton->onClick = [this] { copyLogToClipboard(); };
    clearButton->onClick = [this] { clearLog(); };

    for (const auto& line : feed.getHistory())
        appendLine (line);

    updateRecording();
}

MidiMonitorView::~MidiMonitorView()
{
    stopTimer();
    feed.setRecording (false);
    copyButton.reset();
    clearButton.reset();
    viewport.setViewedComponent (nullptr, false);
    overlay.reset();
    logView.reset();
}

void MidiMonitorView::drainQueue()
{
    if (feed.takeLines ([this] (const MidiMonitor::Line& line) { appendLine (line); }))
        scrollToCaret();
}

void MidiMonitorView::appendLine (const MidiMonitor::Line& line)
{
    logView->moveCaretToEnd();
    logView->setColour (juce::TextEditor::textColourId, line.colour);
    logView->insertTextAtCaret (line.text);
    lineLengths.push_back (line.text.length());
    ++lineCount;

    if (lineCount > MidiMonitor::maxLines)
    {
        // The oldest line goes, through its line feed.
        logView->setHighlightedRegion ({ 0, lineLengths.front() });
        logView->insertTextAtCaret ({});
        lineLengths.pop_front();
        --lineCount;
    }

    logView->moveCaretToEnd();
}

void MidiMonitorView::scrollToCaret()
{
    const auto caret = logView->getCaretRectangle();
    viewport.setViewPosition (0, caret.getBottom() - viewport.getHeight());
}

void MidiMonitorView::copyLogToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard (logView->getText());
}

void MidiMonitorView::clearLog()
{
    logView->clear();
    logView->setCaretPosition (0);
    lineLengths.clear();
    lineCount = 0;
    feed.clearHistory();
}

void MidiMonitorView::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void MidiMonitorView::resized()
{
    const int width = getWidth();
    const float fontHeight = juce::jlimit (smallestFontHeight, largestFontHeight,
                                           static_cast<float> (width) * fontHeightPerWidth);
    logView->applyFontToAllText (monitorFont (fontHeight), true);

    const juce::Rectangle<int> textArea (0, 0, width, static_cast<int> (static_cast<float> (MidiMonitor::maxLines) * fontHeight));
    logView->setBounds (textArea);
    overlay->setBounds (textArea);

    viewport.setBounds (getLocalBounds());
    copyButton->setBounds (width - buttonSpacing, buttonMargin, buttonSize, buttonSize);
    clearButton->setBounds (copyButton->getX() - buttonSpacing, buttonMargin, buttonSize, buttonSize);
}

void MidiMonitorView::visibilityChanged()
{
    updateRecording();
}

void MidiMonitorView::parentHierarchyChanged()
{
    updateRecording();
}

void MidiMonitorView::updateRecording()
{
    const bool shouldRecord = isVisible() && getParentComponent() != nullptr;

    if (shouldRecord == feed.isRecording())
        return;

    feed.setRecording (shouldRecord);

    if (shouldRecord)
    {
        startTimer (drainIntervalMs);
    }
    else
    {
        // What was queued before hiding is still shown; what arrives while
        // hidden never reaches the queue.
        stopTimer();
        drainQueue();
    }
}

void MidiMonitorView::timerCallback()
{
    drainQueue();
}
