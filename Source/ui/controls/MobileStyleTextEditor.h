#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The touch-style entry popup: a sheet over the area its owner gives it (in
// the popup's own label-background colour), a title, one large text field
// with a round clear button and an "OK" button. It fades in and out, and
// hands the accepted text to onResult. OK and Return accept; Escape, or a
// release anywhere on the sheet outside the field, close it without a
// result. Owners add it hidden, size it, set onResult and call showEntry for
// each entry. Message thread only.
class MobileStyleTextEditor : public juce::Component,
                              public juce::ChangeListener
{
public:
    // The entry field, with a round clear button inside its right end.
    class TextEditorWithClearButton : public juce::TextEditor
    {
    public:
        void paint (juce::Graphics&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void resized() override;

        juce::Rectangle<float> getClearButtonArea() const noexcept   { return clearButtonArea; }

    private:
        juce::Rectangle<float> clearButtonArea;
    };

    // maximumLength 0: no limit; allowedCharacters empty: any.
    MobileStyleTextEditor (int maximumLength, const juce::String& allowedCharacters);
    ~MobileStyleTextEditor() override;

    // show = true: prompts with title and text in a field of width x height
    // and fades in. show = false: fades out (the other arguments are unused).
    void showEntry (bool show, const juce::String& title, const juce::String& text, int width, int height);
    void showNote (const juce::String& note);

    // The longest text the field takes from the next showing on (0: no
    // limit); typing stops there.
    void setMaximumLength (int maximumLengthToAllow) noexcept { maximumLength = juce::jmax (0, maximumLengthToAllow); }
    int getMaximumLength() const noexcept { return maximumLength; }
    void acceptEntry();

    std::function<void (const juce::String&)> onResult;

    juce::Label& getTitleLabel() noexcept                    { return titleLabel; }
    juce::Label& getNoteLabel() noexcept                     { return noteLabel; }
    TextEditorWithClearButton& getTextField() noexcept       { return textField; }
    juce::TextButton* getOkButton() const noexcept           { return okButton.get(); }

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    void hideEntry();
    void replaceOkButton();

    juce::Label titleLabel;
    juce::Label noteLabel;
    TextEditorWithClearButton textField;
    std::unique_ptr<juce::TextButton> okButton;
    int maximumLength = 0;
    juce::String allowedCharacters;

    // An OK button whose click opened the next entry cannot be deleted inside
    // its own click; it waits here, off the sheet, until the next showing.
    std::unique_ptr<juce::TextButton> retiredOkButton;
    bool okButtonClicking = false;
    int showings = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MobileStyleTextEditor)
};
