/*
 * Drives a single reusable message box. show and showChoice take the message-manager lock, set the
 * type, texts and callbacks, lay out the buttons for that type, start a timer for the animated
 * types, fade the box in and enter modal state. Each timer tick advances progress, which paint
 * turns into the shrinking title-bar overlay or the swinging ball. The buttons and the Return and
 * Escape keys end in closeAndReport or closeAndTakeAlternative, which close the box first and only
 * then call the stored callback, so a callback may show the box again. close on its own never
 * reports an answer.
 */
#include "ui/TylDialogWindow.h"

#include <cmath>

namespace
{
constexpr int boxWidth = 400;
constexpr int boxHeight = 200;
constexpr int progressTicksAcrossWidth = 150;
constexpr int buttonWidth = 120;
constexpr int buttonHeight = 30;
constexpr int buttonBottomMargin = 40;
constexpr int questionOkX = 40;
constexpr int cancelRightMargin = 160;
constexpr int choiceButtonGap = 10; // three buttons share the width evenly
constexpr int selfClosingTickMs = 33;
constexpr int busyTickMs = 40;
constexpr int fadeMs = 150;
constexpr int busyCallbackDelayMs = 150;
constexpr float busySwingStep = 0.2f;

constexpr float cornerSize = 5.0f;
constexpr float titleBarHeight = 30.0f;
constexpr float titleFontHeight = 22.0f;
constexpr float messageFontHeight = 16.0f;
constexpr int messageX = 10;
constexpr int messageFirstBaseline = 60;
constexpr int messageButtonGap = 4;
constexpr float ballDiameter = 40.0f;
constexpr float ballLineThickness = 5.0f;
constexpr float ballLineTopY = 100.0f;

const juce::Colour errorBackground { 0xFAC02020 };
const juce::Colour titleBarColour { 0xFFA0A0A0 };
const juce::Colour foregroundColour { 0xFFFAFAFA };
const juce::Colour selfClosingOverlay { 0x80FFFFFF };
}

TylDialogWindow::TylDialogWindow()
{
    setSize (boxWidth, boxHeight);
    // In integers, 400 / 150 gives a step of 2 pixels per tick, so the self-closing bar runs out
    // after 200 ticks of 33 ms, about 6.6 seconds.
    progressStep = (float) (getWidth() / progressTicksAcrossWidth);

    // The box listens to its own keys, so Return and Escape reach keyPressed while it has focus.
    addKeyListener (this);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (okButton);
    // Cancel and the middle button start hidden; show and showChoice make them visible for the
    // types that use them.
    addChildComponent (cancelButton);
    addChildComponent (alternativeButton);
    cancelButton.setBounds (getWidth() - cancelRightMargin, getHeight() - buttonBottomMargin, buttonWidth, buttonHeight);

    // Each button closes the box before its callback runs.
    okButton.onMouseClick = [this] (const juce::MouseEvent&) { closeAndReport (true); };
    cancelButton.onMouseClick = [this] (const juce::MouseEvent&) { closeAndReport (false); };
    alternativeButton.onMouseClick = [this] (const juce::MouseEvent&)
    { closeAndTakeAlternative(); };
}

TylDialogWindow::~TylDialogWindow()
{
    // The timer is stopped before anything else, so no tick comes during destruction, and a box
    // that is still modal leaves that state before it goes away.
    stopTimer();
    removeKeyListener (this);

    if (isCurrentlyModal (false))
        exitModalState (0);
}

void TylDialogWindow::show (int dialogType, juce::String titleText, juce::String messageText, std::function<void (bool)> callback)
{
    const juce::MessageManagerLock messageManagerLock (juce::Thread::getCurrentThread());

    if (! messageManagerLock.lockWasGained())
        return;

    type = dialogType;
    title = titleText;
    text = messageText;
    onClose = callback;
    // Cleared on every show; showChoice sets it again after calling show, which is why its
    // three-answer layout must come after that call.
    onAlternative = nullptr;
    progress = 0.0f;

    backgroundColour = findColour (juce::AlertWindow::backgroundColourId);
    setDescription ("Alert window: " + title + "Text: " + text);

    // A question with three answers before this box had its own buttons.
    for (auto [button, buttonText] : { std::pair (&okButton, "OK"), std::pair (&cancelButton, "Cancel") })
    {
        button->setTextWhenOn (buttonText);
        button->setTextWhenOff (buttonText);
    }

    // Undoes a previous showChoice layout: the middle button is hidden and Cancel returns to its
    // two-button place at x = 240, y = 160.
    alternativeButton.setVisible (false);
    cancelButton.setBounds (getWidth() - cancelRightMargin, getHeight() - buttonBottomMargin, buttonWidth, buttonHeight);
    okButton.setVisible (true);

    // A box already showing first leaves modal state and stops its timer, so the new type starts
    // afresh.
    if (isCurrentlyModal())
        exitModalState (0);

    stopTimer();

    // For the 400 x 200 box this is x = (400 - 120) / 2 = 140 and y = 200 - 40 = 160.
    auto centredOkBounds = juce::Rectangle<int> ((getWidth() - buttonWidth) / 2, getHeight() - buttonBottomMargin,
                                                 buttonWidth, buttonHeight);

    switch (type)
    {
        case information:
        case selfClosingInformation:
        case error:
            okButton.setBounds (centredOkBounds);
            cancelButton.setVisible (false);

            if (type == error)
                backgroundColour = errorBackground;

            if (type == selfClosingInformation)
                startTimer (selfClosingTickMs);

            break;

        // OK sits at x = 40 and Cancel at x = 240, both 120 wide.
        case question:
            okButton.setBounds (questionOkX, getHeight() - buttonBottomMargin, buttonWidth, buttonHeight);
            cancelButton.setVisible (true);
            break;

        // With no buttons shown, only Return, Escape or a call to close ends a busy box.
        case busy:
            okButton.setVisible (false);
            cancelButton.setVisible (false);
            startTimer (busyTickMs);
            break;

        default:
            break;
    }

    repaint();
    centreWithSize (getWidth(), getHeight());

    juce::Desktop::getInstance().getAnimator().fadeIn (this, fadeMs);
    toFront (true);

    // The box takes keyboard focus, has no modal callback because answers come through onClose,
    // and is not deleted when dismissed.
    if (modal && ! isCurrentlyModal())
        enterModalState (true, nullptr, false);

    // The caller's lengthy work starts here, once the fade-in is complete; the
    // call comes even when the box has been closed in the meantime.
    if (type == busy && callback)
        juce::Timer::callAfterDelay (busyCallbackDelayMs, [callback] { callback (false); });
}

void TylDialogWindow::showChoice (juce::String titleText, juce::String messageText, juce::String confirmText,
                                  juce::String alternativeText, std::function<void (Answer)> callback)
{
    const juce::MessageManagerLock messageManagerLock (juce::Thread::getCurrentThread());

    if (! messageManagerLock.lockWasGained())
        return;

    // Built only when there is a callback, so show receives an empty function and calls nothing
    // when there is none.
    std::function<void (bool)> confirmedOrRefused;

    if (callback)
        confirmedOrRefused = [callback] (bool confirmed)
        { callback (confirmed ? Answer::confirm : Answer::refuse); };

    // show resets the texts, the layout and onAlternative, so everything for three buttons is set
    // after it returns.
    show (question, titleText, messageText, confirmedOrRefused);

    if (callback)
        onAlternative = [callback]
        { callback (Answer::alternative); };

    okButton.setTextWhenOn (confirmText);
    okButton.setTextWhenOff (confirmText);
    alternativeButton.setTextWhenOn (alternativeText);
    alternativeButton.setTextWhenOff (alternativeText);

    const int y = getHeight() - buttonBottomMargin;
    // (400 - 3 x 120 - 2 x 10) / 2 = 10, so the buttons sit at x = 10, 140 and 270.
    const int x = (getWidth() - 3 * buttonWidth - 2 * choiceButtonGap) / 2;
    okButton.setBounds (x, y, buttonWidth, buttonHeight);
    alternativeButton.setBounds (x + buttonWidth + choiceButtonGap, y, buttonWidth, buttonHeight);
    cancelButton.setBounds (x + 2 * (buttonWidth + choiceButtonGap), y, buttonWidth, buttonHeight);
    alternativeButton.setVisible (true);
}

void TylDialogWindow::close()
{
    const juce::MessageManagerLock messageManagerLock (juce::Thread::getCurrentThread());

    if (! messageManagerLock.lockWasGained())
        return;

    // Fades through an image of the box, so the box itself hides at once.
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMs);

    // Modal state ends now rather than after the fade, so input reaches the interface beneath
    // while the fade still runs.
    if (isCurrentlyModal())
        exitModalState (0);

    // Stops the self-closing or busy ticks; the next show starts them again as needed.
    stopTimer();
}

void TylDialogWindow::closeAndReport (bool confirmed)
{
    // Closing comes before the callback, so a callback that opens a new box does not have it
    // closed straight afterwards.
    close();

    // A copy: the callback may show the box again and so replace onClose
    // while it runs.
    auto callback = onClose;

    if (callback)
        callback (confirmed);
}

void TylDialogWindow::closeAndTakeAlternative()
{
    close();

    // Copied for the same reason as in closeAndReport.
    auto callback = onAlternative;

    if (callback)
        callback();
}

void TylDialogWindow::timerCallback()
{
    if (type == selfClosingInformation)
    {
        // Here progress counts pixels of the title bar used up; with a step of 2 on a 400-wide
        // box, the bar is gone after 200 ticks.
        progress += progressStep;

        if (progress >= (float) getWidth())
        {
            stopTimer();
            // close does not call onClose, so a self-closing notice reports no answer.
            close();
        }

        repaint();
    }
    else if (type == busy)
    {
        // At 0.2 radians per 40 ms tick, a full swing of 2 pi takes about 31 ticks, roughly 1.26
        // seconds.
        progress += busySwingStep;

        // Wrapping by 2 pi keeps the phase within -pi..pi, so it never grows without bound over a
        // long busy period; sin gives the same values after the wrap.
        if (progress > juce::MathConstants<float>::pi)
            progress -= juce::MathConstants<float>::twoPi;

        repaint();
    }
}

void TylDialogWindow::paint (juce::Graphics& g)
{
    auto w = (float) getWidth();
    auto h = (float) getHeight();

    // Opaque whatever the colour's alpha: the page's own texts must not show
    // through a message.
    g.setColour (juce::Colours::black.overlaidWith (backgroundColour));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);

    g.setColour (titleBarColour);
    g.fillRoundedRectangle (2.0f, 2.0f, w - 4.0f, titleBarHeight, cornerSize);

    g.setColour (foregroundColour);
    g.setFont (titleFontHeight);
    g.drawText (title, juce::Rectangle<float> (6.0f, 4.0f, w - 12.0f, titleBarHeight),
                juce::Justification::centredLeft, true);

    if (type == busy)
    {
        // For a 400 x 200 box, the ball moves between x = 160 and x = 240 and hangs from (200,
        // 100). It sits at y = 180 in the centre and rises to 170 at either end.
        auto swing = std::sin (progress);
        auto ballX = (1.0f + 0.2f * swing) * (w * 0.5f);
        auto ballY = (h - 20.0f) - 10.0f * swing * swing;

        g.drawLine ((float) (getWidth() / 2), ballLineTopY, ballX, ballY, ballLineThickness);
        g.fillEllipse (ballX - ballDiameter / 2.0f, ballY - ballDiameter / 2.0f, ballDiameter, ballDiameter);
    }

    if (type == selfClosingInformation)
    {
        g.setColour (selfClosingOverlay);

        // The white overlay shrinks from the full bar width to nothing as progress grows; once
        // progress reaches the width, nothing is drawn.
        if (w - progress > 0.0f)
            g.fillRoundedRectangle (2.0f, 2.0f, w - progress, titleBarHeight, cornerSize);
    }

    // A text longer than the box holds ends above the buttons.
    g.reduceClipRegion (0, 0, getWidth(), getHeight() - buttonBottomMargin - messageButtonGap);
    g.setColour (foregroundColour);
    g.setFont (messageFontHeight);
    g.drawMultiLineText (text, messageX, messageFirstBaseline, getWidth() - 2 * messageX,
                         juce::Justification::topLeft, 0.0f);
}

void TylDialogWindow::mouseDown (const juce::MouseEvent& e)
{
    // Taking focus here lets Return and Escape reach the box after a click.
    toFront (true);

    if (draggable)
        dragger.startDraggingComponent (this, e);
}

void TylDialogWindow::mouseDrag (const juce::MouseEvent& e)
{
    if (draggable)
        dragger.dragComponent (this, e, nullptr);
}

bool TylDialogWindow::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto modifiers = key.getModifiers();

    // A key held with Shift, Ctrl or Alt never answers the box.
    if (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    // Return and Escape answer whatever the type, including a notice or a busy box that shows no
    // Cancel button.
    if (key.isKeyCode (juce::KeyPress::returnKey))
        closeAndReport (true);
    else if (key.isKeyCode (juce::KeyPress::escapeKey))
        closeAndReport (false);

    // Unconsumed, so the key also reaches the other key handlers.
    return false;
}
