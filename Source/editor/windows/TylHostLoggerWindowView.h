#pragma once

#include "processor/TylHostLoggerWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The window that lists the host log: titled with the product's name, on
// black, 400 x 800 and resizable, shown at once. Closing it only hides it;
// the log goes on filling behind it. Made on the message thread for a
// processor whose log is on, and owned by that log as its display.
class TylHostLoggerWindowView : public juce::DocumentWindow,
                                public TylHostLoggerWindow::Display
{
public:
    explicit TylHostLoggerWindowView (const TylHostLoggerWindow& log);
    ~TylHostLoggerWindowView() override;

    // Shows the text, scrolled to its end.
    void textChanged (const juce::String& text) override;

    juce::String getText() const;

    void closeButtonPressed() override;

    // Gives the log a window when it has none yet (the deliverables' entry
    // point does this for every processor it makes).
    static void openFor (TylHostLoggerWindow& log);

private:
    juce::TextEditor logView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylHostLoggerWindowView)
};
