/*
 * Checks TylDialogWindow, a modal box shown with show or showChoice inside a parent component. The
 * tests cover its layout and colours for each type, how buttons, Return and Escape close it, and
 * which answer reaches the callback. They also cover its timer-driven self-closing and busy
 * animation, calls from other threads, and whether its background hides what lies under it. Tests
 * call mouseUp, keyPressed and timerCallback directly and pump the message loop only where work is
 * deferred, so results can be read right after each step.
 */
#include "ui/TylDialogWindow.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// The box inside a 1024 x 768 interface, as the editor holds it.
struct TylDialogWindowTest : public ::testing::Test
{
    // The dialog starts as a hidden child of a 1024 x 768 root, which is the area it centres in.
    TylDialogWindowTest()
    {
        root.setSize (1024, 768);
        root.addChildComponent (dialog);
    }

    ~TylDialogWindowTest() override
    {
        // Closing here ends any modal state or running timer before the members are destroyed.
        dialog.close();
    }

    // Each call hands out a callback that appends the reported answer to results, so the order of
    // answers across several boxes can be checked.
    std::function<void (bool)> recorder()
    {
        return [this] (bool confirmed) { results.push_back (confirmed); };
    }

    void click (SquareButton& button)
    {
        button.mouseUp (uiTest::mouseEventFor (button));
    }

    juce::Component root;
    TylDialogWindow dialog;
    std::vector<bool> results;
};
}

TEST_F (TylDialogWindowTest, ShowLaysOutEachTypeAndCentresTheBox)
{
    struct Case
    {
        int type;
        bool okVisible;
        bool cancelVisible;
        int okX;
        // okX is only checked when OK is shown, so the -1 for busy is never used.
        bool timerRuns;
    };

    const Case cases[] =
    {
        { TylDialogWindow::information,            true,  false, 140, false },
        { TylDialogWindow::selfClosingInformation, true,  false, 140, true },
        { TylDialogWindow::error,                  true,  false, 140, false },
        { TylDialogWindow::question,               true,  true,  40,  false },
        { TylDialogWindow::busy,                   false, false, -1,  true },
        { TylDialogWindow::information,            true,  false, 140, false },   // after a question: Cancel hidden again
    };

    for (auto& c : cases)
    {
        dialog.show (c.type, "TITLE", "Text", {});

        EXPECT_TRUE (dialog.isVisible()) << c.type;
        EXPECT_TRUE (dialog.isCurrentlyModal()) << c.type;
        EXPECT_EQ (dialog.type, c.type);
        // The box is centred in the root: (1024 - 400) / 2 = 312 and (768 - 200) / 2 = 284.
        EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (312, 284, 400, 200)) << c.type;
        EXPECT_EQ (dialog.okButton.isVisible(), c.okVisible) << c.type;
        EXPECT_EQ (dialog.cancelButton.isVisible(), c.cancelVisible) << c.type;
        EXPECT_EQ (dialog.isTimerRunning(), c.timerRuns) << c.type;
        EXPECT_EQ (dialog.getDescription(), "Alert window: TITLEText: Text");

        if (c.okVisible)
        {
            // A lone OK is centred at (400 - 120) / 2 = 140. With Cancel the pair sits at 40 and
            // 240, leaving 40 pixels at each side and 80 between.
            EXPECT_EQ (dialog.okButton.getBounds(), juce::Rectangle<int> (c.okX, 160, 120, 30)) << c.type;
        }
    }

    // Checked after the loop, Cancel keeps the place the question gave it even though it is hidden
    // again.
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (240, 160, 120, 30));
    EXPECT_EQ (dialog.progressStep, 2.0f);
}

TEST_F (TylDialogWindowTest, TheErrorColourLastsOnlyForTheErrorBox)
{
    // The colour is read again from this id on each show, so the later setColour reaches the next
    // box instead of an older value.
    auto ordinary = dialog.findColour (juce::AlertWindow::backgroundColourId);

    dialog.show (TylDialogWindow::error, "ERROR!", "It failed.", {});
    EXPECT_EQ (dialog.backgroundColour.getARGB(), 0xFAC02020u);

    dialog.show (TylDialogWindow::information, "DONE", "It worked.", {});
    EXPECT_EQ (dialog.backgroundColour, ordinary);

    dialog.setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xFF123456));
    dialog.show (TylDialogWindow::information, "DONE", "It worked.", {});
    EXPECT_EQ (dialog.backgroundColour.getARGB(), 0xFF123456u);
}

TEST_F (TylDialogWindowTest, ButtonsAndKeysCloseTheBoxAndReport)
{
    // Expected answers in results are OK true, Cancel false, Return true and Escape false. The
    // dragged release and the box with an empty callback add nothing.
    dialog.show (TylDialogWindow::question, "DELETE?", "Delete the program?", recorder());
    click (dialog.okButton);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.isCurrentlyModal());

    dialog.show (TylDialogWindow::question, "DELETE?", "Delete the program?", recorder());
    click (dialog.cancelButton);

    // A drag that ends on the button is no click.
    dialog.show (TylDialogWindow::question, "DELETE?", "Delete the program?", recorder());
    dialog.okButton.mouseUp (uiTest::mouseEventFor (dialog.okButton, true));
    EXPECT_TRUE (dialog.isVisible());

    // Keys with Shift, Ctrl or Alt do nothing; Return and Escape close every type,
    // and the key is never consumed.
    for (auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        // Each modified Return leaves the question open, so the plain Return below still closes
        // that same box.
        EXPECT_FALSE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, modifier, 0), nullptr));
        EXPECT_TRUE (dialog.isVisible());
    }

    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), nullptr));
    EXPECT_FALSE (dialog.isVisible());

    dialog.show (TylDialogWindow::selfClosingInformation, "SAVED", "Program saved.", recorder());
    // Escape also stops the self-closing box's countdown timer.
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), nullptr));
    EXPECT_FALSE (dialog.isTimerRunning());

    dialog.show (TylDialogWindow::information, "NOTE", "No callback.", {});
    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), nullptr));
    EXPECT_FALSE (dialog.isVisible());

    EXPECT_EQ (results, (std::vector<bool> { true, false, true, false }));
}

TEST_F (TylDialogWindowTest, ACallbackMayShowTheBoxAgain)
{
    dialog.show (TylDialogWindow::question, "SURE?", "First question", [this] (bool confirmed)
    {
        results.push_back (confirmed);
        // The callback runs after the first box has closed, so this show opens a fresh box that
        // the close does not undo.
        dialog.show (TylDialogWindow::information, "DONE", "Second box", recorder());
    });

    click (dialog.okButton);
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.title, "DONE");

    click (dialog.okButton);
    EXPECT_EQ (results, (std::vector<bool> { true, true }));
}

// A question with three answers: its buttons side by side, each its own
// answer, Return and Escape the first and the last; the next box has OK and
// Cancel again.
TEST_F (TylDialogWindowTest, AChoiceHasThreeAnswersAndTheNextBoxItsOwnButtons)
{
    using Answer = TylDialogWindow::Answer;
    std::vector<Answer> answers;
    auto record = [&answers] (Answer answer)
    { answers.push_back (answer); };

    dialog.showChoice ("SAVE CHANGES?", "Save them?", "Save", "Discard", record);
    EXPECT_EQ (dialog.type, TylDialogWindow::question);
    EXPECT_TRUE (dialog.isCurrentlyModal());
    // Three buttons of 120 pixels, with 10 between them and at each side, fill the 400-pixel width
    // exactly.
    EXPECT_EQ (dialog.okButton.getBounds(), juce::Rectangle<int> (10, 160, 120, 30));
    EXPECT_EQ (dialog.alternativeButton.getBounds(), juce::Rectangle<int> (140, 160, 120, 30));
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (270, 160, 120, 30));
    EXPECT_EQ (dialog.okButton.getTextWhenOff(), "Save");
    EXPECT_EQ (dialog.alternativeButton.getTextWhenOff(), "Discard");
    EXPECT_EQ (dialog.cancelButton.getTextWhenOff(), "Cancel");
    EXPECT_TRUE (dialog.alternativeButton.isVisible());

    click (dialog.alternativeButton);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.isCurrentlyModal());

    for (auto* button : { &dialog.okButton, &dialog.cancelButton })
    {
        dialog.showChoice ("SAVE CHANGES?", "Save them?", "Save", "Discard", record);
        click (*button);
    }

    for (auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        dialog.showChoice ("SAVE CHANGES?", "Save them?", "Save", "Discard", record);
        // Return answers like the first button and Escape like the last, so the two keys add
        // confirm and then refuse.
        dialog.keyPressed (juce::KeyPress (key), nullptr);
    }

    EXPECT_EQ (answers, (std::vector<Answer> { Answer::alternative, Answer::confirm, Answer::refuse, Answer::confirm, Answer::refuse }));

    // The question after it is the plain one.
    dialog.showChoice ("SAVE CHANGES?", "Save them?", "Save", "Discard", record);
    // Showing over an open choice resets the buttons and drops the choice's callback without
    // calling it.
    dialog.show (TylDialogWindow::question, "DELETE?", "Delete the program?", recorder());
    EXPECT_FALSE (dialog.alternativeButton.isVisible());
    EXPECT_EQ (dialog.okButton.getTextWhenOff(), "OK");
    EXPECT_EQ (dialog.okButton.getBounds(), juce::Rectangle<int> (40, 160, 120, 30));
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (240, 160, 120, 30));
    click (dialog.okButton);
    EXPECT_EQ (results, std::vector<bool> { true });
    EXPECT_EQ (answers.size(), 5u) << "the choice's callback went with its box";
}

TEST_F (TylDialogWindowTest, TheSelfClosingBoxClosesOnItsTwoHundredthTickWithoutReporting)
{
    dialog.show (TylDialogWindow::selfClosingInformation, "SAVED", "Program saved.", recorder());

    // After 199 ticks progress reads 398, which is 199 x progressStep 2, and the box is still
    // open.
    for (int tick = 1; tick < 200; ++tick)
        dialog.timerCallback();

    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.progress, 398.0f);

    // The 200th tick closes the box and stops the timer without calling the callback.
    dialog.timerCallback();
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.isTimerRunning());
    EXPECT_TRUE (results.empty());
}

TEST_F (TylDialogWindowTest, TheBusyBoxSwingsAndCallsBackLaterOnce)
{
    dialog.show (TylDialogWindow::busy, "PLEASE WAIT", "Rendering...", {});

    for (int tick = 0; tick < 16; ++tick)
        dialog.timerCallback();

    // 3.2 lies just past pi, so the expected value is 3.2 less a full turn.
    EXPECT_NEAR (dialog.progress, 3.2f - juce::MathConstants<float>::twoPi, 1.0e-4f);   // wrapped past pi

    std::atomic<int> calls { 0 };
    std::atomic<bool> result { true };

    dialog.show (TylDialogWindow::busy, "PLEASE WAIT", "Rendering...", [&] (bool confirmed)
    {
        result = confirmed;
        ++calls;
    });
    // Closing at once must neither call the callback right away nor cancel it.
    dialog.close();   // the work starts even when the box went first

    // The work is started from a timer after the box had time to draw, never
    // inside show itself. (How long the framework's timer waits is its own
    // business, so no wall-clock bound here.)
    EXPECT_EQ (calls.load(), 0);
    // Pumps the message loop until the deferred callback has run. A busy box reports false.
    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return calls.load() > 0; }));
    EXPECT_FALSE (result.load());

    // More pumping checks that the callback is not called a second time.
    uiTest::dispatchFor (200);
    EXPECT_EQ (calls.load(), 1);
}

TEST_F (TylDialogWindowTest, ShowAndCloseWorkFromABackgroundThread)
{
    std::atomic<bool> shown { false };
    std::atomic<bool> calledOnMessageThread { false };
    std::atomic<int> calls { 0 };

    // The worker calls show off the message thread while this thread pumps messages, so a show
    // that waits for the message thread can complete.
    std::thread worker ([&]
    {
        dialog.show (TylDialogWindow::busy, "EXPORTING", "Writing the file...", [&] (bool)
        {
            calledOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++calls;
        });
        shown = true;
    });

    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return shown.load(); }));
    worker.join();

    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.title, "EXPORTING");
    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return calls.load() > 0; }));
    // The callback must run on the message thread even though show was called from the worker.
    EXPECT_TRUE (calledOnMessageThread.load());

    std::atomic<bool> closed { false };
    // Close from another thread is checked the same way, with the message loop pumped until it
    // returns.
    std::thread closer ([&] { dialog.close(); closed = true; });
    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return closed.load(); }));
    closer.join();

    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.isTimerRunning());
}

TEST_F (TylDialogWindowTest, SnapshotsOfEveryType)
{
    struct Case { int type; const char* title; const char* text; const char* file; };

    const Case cases[] =
    {
        { TylDialogWindow::information,            "INFORMATION", "The bank was exported.\nIt holds 128 programs.", "Dialog_0_information" },
        { TylDialogWindow::selfClosingInformation, "SAVED",       "Program stored.",                                  "Dialog_1_self_closing" },
        { TylDialogWindow::error,                  "LOAD ERROR",  "The file is not a program bank.",                  "Dialog_2_error" },
        { TylDialogWindow::question,               "DELETE PROGRAM?", "Delete \"Gospel Full\" from the bank?",         "Dialog_3_question" },
        { TylDialogWindow::busy,                   "PLEASE WAIT", "Rendering the session to WAV...",                  "Dialog_4_busy" },
        { TylDialogWindow::information,            "A TITLE MUCH TOO LONG FOR THE TITLE BAR OF THIS BOX", "", "Dialog_long_title" },
    };

    for (auto& c : cases)
    {
        dialog.show (c.type, c.title, c.text, {});

        // Some ticks run first, so the snapshots show the self-closing progress and the busy
        // animation part-way.
        if (c.type == TylDialogWindow::selfClosingInformation)
            for (int tick = 0; tick < 60; ++tick)
                dialog.timerCallback();

        if (c.type == TylDialogWindow::busy)
            for (int tick = 0; tick < 4; ++tick)
                dialog.timerCallback();

        auto file = uiTest::writeSnapshot (dialog, c.file);
        auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid()) << c.file;
        EXPECT_EQ (image.getWidth(), 400);
        // More than four colours shows the box was drawn with its content rather than left blank.
        EXPECT_GT (uiTest::countColours (image), 4) << c.file;
    }
}

// A message is read on its own: the page's texts do not show through it,
// whatever the alpha of its background colour (the editor's is 250 of 255,
// the error colour's 250 too).
TEST_F (TylDialogWindowTest, ThePageDoesNotShowThroughTheBox)
{
    // Fills itself with a ground colour and covers it with lines of text in the opposite contrast,
    // so anything that shows through the box changes between the two snapshots.
    struct Page : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (ground);
            g.setColour (ground.contrasting (1.0f));
            g.setFont (40.0f);

            for (int y = 0; y < getHeight(); y += 40)
                g.drawText ("Contacting the server, please wait...", 0, y, getWidth(), 40, juce::Justification::centred);
        }

        juce::Colour ground;
    };

    Page page;
    page.setBounds (root.getLocalBounds());
    root.addAndMakeVisible (page);
    // The page goes behind the dialog so the box is drawn over it.
    page.toBack();
    dialog.setColour (juce::AlertWindow::backgroundColourId, juce::Colour ((juce::uint8) 26, (juce::uint8) 16, (juce::uint8) 16, (juce::uint8) 250));

    for (auto type : { TylDialogWindow::information, TylDialogWindow::error, TylDialogWindow::question })
    {
        SCOPED_TRACE (type);
        dialog.show (type, "NEW VERSION", "A new version is available.", {});
        // Finishing any fade animation first leaves the box fully opaque before the snapshots are
        // taken.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (&dialog, true);
        ASSERT_EQ (dialog.getAlpha(), 1.0f);

        page.ground = juce::Colours::white;
        const auto overWhite = root.createComponentSnapshot (root.getLocalBounds());
        page.ground = juce::Colours::black;
        const auto overBlack = root.createComponentSnapshot (root.getLocalBounds());

        // Inside the box, clear of its rounded corners, every pixel is the box's.
        const auto body = dialog.getBounds().reduced (6);
        // Inside the box no pixel may change between the white and the black page. The whole-root
        // check below proves the ground swap did reach the snapshots.
        EXPECT_EQ (uiTest::changedShare (overWhite, overBlack, body, 0), 0.0f);
        EXPECT_GT (uiTest::changedShare (overWhite, overBlack, root.getLocalBounds(), 0), 0.5f) << "the page around it differs";
    }
}
