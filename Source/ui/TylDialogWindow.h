#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "ui/SquareButton.h"

// The editor's one message box: a 400 x 200 component that its owner adds,
// hidden, to the root of the interface and that shows itself centred there.
// One call covers a notice, a notice that closes itself, an error, a question
// with OK and Cancel (or with three answers, showChoice), and a busy box whose
// callback starts the caller's work once the box is on screen. Modal within
// the interface while it shows; Return confirms and Escape refuses.
class TylDialogWindow : public juce::Component,
                        public juce::KeyListener,
                        public juce::Timer
{
public:
    enum DialogType
    {
        information = 0,
        selfClosingInformation = 1,   // a shrinking bar; closes after width / progressStep ticks of 33 ms
        error = 2,
        question = 3,                 // OK and Cancel
        busy = 4                      // no buttons; the callback gets false 150 ms after show
    };

    TylDialogWindow();
    ~TylDialogWindow() override;

    // Any thread: holds the message-manager lock for its whole work, and
    // does nothing when the calling thread is asked to exit while waiting for
    // it. Replaces title, text, type and callback of a box already showing.
    void show (int dialogType, juce::String titleText, juce::String messageText, std::function<void (bool)> callback);

    // The answers of a question with three buttons.
    enum class Answer
    {
        confirm,     // the left button, or Return
        alternative, // the middle button
        refuse       // Cancel, or Escape
    };

    // A question (type 3) with three answers: confirmText at the left,
    // alternativeText in the middle, Cancel at the right ("Save", "Discard",
    // "Cancel"). Any thread, as show; the next show brings back OK and Cancel.
    void showChoice (juce::String titleText, juce::String messageText, juce::String confirmText,
                     juce::String alternativeText, std::function<void (Answer)> callback);

    // Any thread. Fades the box out and leaves modal state; never calls onClose.
    void close();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    void timerCallback() override;

    SquareButton okButton { "OK", SquareButton::pushKind };
    SquareButton cancelButton { "Cancel", SquareButton::pushKind };
    SquareButton alternativeButton { "", SquareButton::pushKind }; // showChoice only
    int type = -1;
    juce::String title;
    juce::String text;
    juce::Colour backgroundColour;
    bool draggable = false;
    bool modal = true;
    float progress = 0.0f;       // self-closing bar: pixels used up; busy box: swing phase in radians
    float progressStep;          // pixels per tick of the self-closing bar
    std::function<void (bool confirmed)> onClose;
    std::function<void()> onAlternative; // showChoice: the middle button

private:
    void closeAndReport (bool confirmed);
    void closeAndTakeAlternative();

    juce::ComponentDragger dragger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylDialogWindow)
};
