#include "editor/windows/TylHostLoggerWindowView.h"

namespace
{
    constexpr int initialWindowWidth = 400;
    constexpr int initialWindowHeight = 800;
    constexpr int logViewWidth = 380;
    constexpr int logViewHeight = 760;
    const juce::Colour windowBackground { juce::Colours::black };
}

TylHostLoggerWindowView::TylHostLoggerWindowView (const TylHostLoggerWindow& log)
    : juce::DocumentWindow (log.getTitle(), windowBackground, juce::DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (false);
    setResizable (true, false);
    setSize (initialWindowWidth, initialWindowHeight);

    logView.setMultiLine (true, true);
    logView.setReadOnly (true);
    logView.setSize (logViewWidth, logViewHeight);
    logView.setText (log.getText(), false);
    setContentNonOwned (&logView, true);

    setVisible (true);
}

TylHostLoggerWindowView::~TylHostLoggerWindowView()
{
    clearContentComponent();
}

void TylHostLoggerWindowView::textChanged (const juce::String& text)
{
    // Laid out anew: at the log's bound this costs a tenth of inserting the
    // new lines and removing the old ones in place.
    logView.setText (text, false);
    logView.moveCaretToEnd();
}

juce::String TylHostLoggerWindowView::getText() const
{
    return logView.getText();
}

void TylHostLoggerWindowView::closeButtonPressed()
{
    setVisible (false);
}

void TylHostLoggerWindowView::openFor (TylHostLoggerWindow& log)
{
    if (log.getDisplay() == nullptr)
        log.setDisplay (std::make_unique<TylHostLoggerWindowView> (log));
}
