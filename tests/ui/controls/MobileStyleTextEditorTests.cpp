// The entry popup: how an entry is accepted or dropped, what the field
// accepts, the clear button, the one OK button, the layout of the sheet,
// focus after the fade-in, and an owner that replaces the popup from its own
// result.

#include "ui/controls/MobileStyleTextEditor.h"

#include "ui/controls/ControlTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{
struct PopupFixture
{
    explicit PopupFixture (int maximumLength = 0, const juce::String& allowed = {})
        : window (1024, 768),
          popup (std::make_unique<MobileStyleTextEditor> (maximumLength, allowed))
    {
        window.addChildComponent (*popup);
        popup->setBounds (window.getLocalBounds());
        popup->setColour (juce::Label::backgroundColourId, juce::Colour (0xF02A2A2A));
        popup->onResult = [this] (const juce::String& text) { results.add (text); };
    }

    void show (const juce::String& title = "Save Program as:", const juce::String& text = "Full Organ")
    {
        popup->showEntry (true, title, text, 480, 36);
    }

    void type (const juce::String& text)
    {
        auto& field = popup->getTextField();
        field.selectAll();
        field.insertTextAtCaret (text);
    }

    // The field hands Return and Escape on through the message loop.
    void press (int keyCode)
    {
        popup->getTextField().keyPressed (juce::KeyPress (keyCode));
        uiTest::dispatchFor (20);
    }

    int okButtons() const
    {
        int count = 0;

        for (auto* child : popup->getChildren())
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                ++count;

        return count;
    }

    uiTest::DesktopWindow window;
    std::unique_ptr<MobileStyleTextEditor> popup;
    juce::StringArray results;
};
}

TEST (MobileStyleTextEditor, OkOrReturnAcceptsEscapeOrATapOutsideDrops)
{
    struct Case
    {
        const char* what;
        std::function<void (PopupFixture&)> finish;
        bool accepted;
    };

    const Case cases[] =
    {
        { "OK",               [] (PopupFixture& f) { f.popup->getOkButton()->triggerClick(); uiTest::dispatchFor (30); }, true },
        { "Return",           [] (PopupFixture& f) { f.press (juce::KeyPress::returnKey); },                             true },
        { "Escape",           [] (PopupFixture& f) { f.press (juce::KeyPress::escapeKey); },                             false },
        { "a tap outside",    [] (PopupFixture& f)
          {
              juce::Point<float> corner (10.0f, 700.0f);
              f.popup->mouseUp (uiTest::mouseEventAt (*f.popup, corner, corner));
          }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PopupFixture f;
        f.show();
        ASSERT_TRUE (f.popup->isVisible());
        f.type ("Gospel");

        // A tap on the field itself keeps the entry open.
        auto fieldCentre = f.popup->getTextField().getBounds().getCentre().toFloat();
        f.popup->mouseUp (uiTest::mouseEventAt (*f.popup, fieldCentre, fieldCentre));
        ASSERT_TRUE (f.popup->isVisible());

        c.finish (f);
        EXPECT_FALSE (f.popup->isVisible());
        EXPECT_EQ (f.results, c.accepted ? juce::StringArray ({ "Gospel" }) : juce::StringArray());

        // Hidden, it keeps its last title and text.
        EXPECT_EQ (f.popup->getTitleLabel().getText(), "Save Program as:");
        EXPECT_EQ (f.popup->getTextField().getText(), "Gospel");
    }
}

TEST (MobileStyleTextEditor, TheFieldTakesOnlyWhatTheOwnerAllows)
{
    // The value entry's field: five of "0123456789.-".
    PopupFixture f (5, "0123456789.-");
    f.show ("Enter a value between 0 and 1: ", "2000.0");
    EXPECT_EQ (f.popup->getTextField().getText(), "2000.0") << "the initial text is shown whole";

    f.type ("12a.3456-");
    EXPECT_EQ (f.popup->getTextField().getText(), "12.34");

    f.press (juce::KeyPress::returnKey);
    EXPECT_EQ (f.results, juce::StringArray ({ "12.34" }));
}

TEST (MobileStyleTextEditor, TheClearButtonEmptiesTheFieldWithoutTellingTheOwner)
{
    PopupFixture f;
    f.show();
    auto& field = f.popup->getTextField();
    int changes = 0;
    field.onTextChange = [&changes] { ++changes; };

    auto button = field.getClearButtonArea();
    EXPECT_EQ (button, juce::Rectangle<float> (480.0f - 36.0f + 6.0f, 6.0f, 24.0f, 24.0f));

    field.mouseUp (uiTest::mouseEventAt (field, button.getCentre(), button.getCentre()));
    uiTest::dispatchFor (20);
    EXPECT_EQ (field.getText(), "");
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (f.results.isEmpty());
    EXPECT_TRUE (f.popup->isVisible());
}

TEST (MobileStyleTextEditor, EachShowingReplacesTheOkButtonAndLaysTheSheetOut)
{
    PopupFixture f;
    f.show();
    juce::Component::SafePointer<juce::TextButton> first (f.popup->getOkButton());
    f.show ("Search: ", "drawbar");

    EXPECT_EQ (first.getComponent(), nullptr) << "the old button is gone";
    EXPECT_EQ (f.okButtons(), 1);

    auto& field = f.popup->getTextField();
    auto* ok = f.popup->getOkButton();
    EXPECT_EQ (field.getBounds().getCentre(), juce::Point<int> (juce::roundToInt (0.46f * 1024), juce::roundToInt (0.16f * 768)));
    EXPECT_EQ (field.getWidth(), 480);
    EXPECT_EQ (field.getHeight(), 36);
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (field.getRight() + 5, field.getY(), 80, 36));
    EXPECT_EQ (ok->getButtonText(), "OK");
    EXPECT_FLOAT_EQ (field.getFont().getHeight(), 0.85f * 36.0f);

    auto& title = f.popup->getTitleLabel();
    EXPECT_EQ (title.getText(), "Search: ");
    EXPECT_EQ (title.getBounds().getCentreX(), 512);
    EXPECT_EQ (title.getHeight(), 36);
    bool clicks = true, childClicks = true;
    title.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    f.popup->showNote ("Keep the same name to overwrite the current Program. Type a different name to create a new Program.");
    auto& note = f.popup->getNoteLabel();
    EXPECT_TRUE (note.isVisible());
    EXPECT_TRUE (note.getFont().isItalic());
    EXPECT_EQ (note.getHeight(), 160);
    EXPECT_EQ (note.getBounds().getCentre(), juce::Point<int> (512, 192));

    // The field's text contrasts with the look-and-feel's label background.
    auto labelBackground = f.popup->getLookAndFeel().findColour (juce::Label::backgroundColourId);
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), labelBackground.contrasting (1.0f));
    EXPECT_EQ (field.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xFF3399FF));

    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return f.popup->getAlpha() == 1.0f; }));
    uiTest::writeSnapshot (f.window, "entry_popup_with_note");
}

TEST (MobileStyleTextEditor, TheFieldHasTheKeyboardFocusAfterTheFadeIn)
{
    PopupFixture f;

    if (! f.window.isOnDesktop())
        GTEST_SKIP() << "no X display";

    f.window.toFront (true);
    f.show();
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return f.popup->getTextField().hasKeyboardFocus (false); }));

    // Hidden: the animator's later changes leave the focus alone.
    f.press (juce::KeyPress::escapeKey);
    f.popup->changeListenerCallback (nullptr);
    EXPECT_FALSE (f.popup->isVisible());
}

TEST (MobileStyleTextEditor, AnOwnerMayReplaceThePopupFromItsResult)
{
    // The editor opens a new entry (deleting this popup) from a result: OK's
    // click must not touch what is gone.
    PopupFixture f;
    f.popup->onResult = [&f] (const juce::String& text)
    {
        f.results.add (text);
        f.popup = std::make_unique<MobileStyleTextEditor> (0, juce::String());
    };
    f.show();
    f.popup->getOkButton()->triggerClick();
    uiTest::dispatchFor (30);
    EXPECT_EQ (f.results, juce::StringArray ({ "Full Organ" }));

    // Or asks again on the same popup from the OK click.
    PopupFixture again;
    int asked = 0;
    again.popup->onResult = [&again, &asked] (const juce::String&)
    {
        if (++asked == 1)
            again.show ("Really?", "yes");
    };
    again.show();
    again.popup->getOkButton()->triggerClick();
    uiTest::dispatchFor (30);
    EXPECT_EQ (asked, 1);
    EXPECT_EQ (again.okButtons(), 1);
    EXPECT_TRUE (again.popup->isVisible()) << "the second question stays open";
    EXPECT_EQ (again.popup->getTitleLabel().getText(), "Really?");
}

// The page under the popup does not show through it, whatever the alpha of
// its sheet colour: over a white page with black text and over a black page
// with white text it looks the same.
TEST (MobileStyleTextEditor, TheSheetHidesThePageUnderIt)
{
    struct Page : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (ground);
            g.setColour (ground.contrasting (1.0f));
            g.setFont (60.0f);
            g.drawText ("Welcome to the organ", getLocalBounds(), juce::Justification::centred);
        }

        juce::Colour ground;
    };

    juce::Component root;
    root.setSize (1024, 768);
    Page page;
    page.setBounds (root.getLocalBounds());
    root.addAndMakeVisible (page);

    MobileStyleTextEditor popup (0, {});
    root.addChildComponent (popup);
    popup.setBounds (root.getLocalBounds());
    popup.setColour (juce::Label::backgroundColourId, juce::Colour (0xF02A2A2A));
    popup.showEntry (true, "Search: ", "drawbar", 560, 36);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&popup, true);
    ASSERT_EQ (popup.getAlpha(), 1.0f);

    page.ground = juce::Colours::white;
    const auto overWhite = root.createComponentSnapshot (root.getLocalBounds());
    page.ground = juce::Colours::black;
    const auto overBlack = root.createComponentSnapshot (root.getLocalBounds());

    EXPECT_LT (uiTest::changedShare (overWhite, overBlack, root.getLocalBounds(), 0), 0.001f);
    EXPECT_GT (uiTest::shareNear (overBlack, { 0, 300, 1024, 400 }, juce::Colour (0xFF272727), 3), 0.95f)
        << "the sheet in its own colour";
}
