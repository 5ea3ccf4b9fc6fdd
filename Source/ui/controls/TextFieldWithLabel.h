#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A caption and a single-line text field side by side, fixed in size after
// construction; the owner reads the text and hangs its reactions on the four
// callbacks. Used by the layout type TextField and the cloud upload form.
// Message thread only.
class TextFieldWithLabel : public juce::Component
{
public:
    TextFieldWithLabel (const juce::String& id, const juce::String& labelText, const juce::String& initialText,
                        int labelWidth, int fieldWidth, int height);

    juce::String getText() const            { return textField->getText(); }

    std::function<void (juce::String)> onTextChange;
    std::function<void()> onReturnKey;
    std::function<void()> onEscapeKey;
    std::function<void()> onFocusLost;

    std::unique_ptr<juce::Label> label;
    std::unique_ptr<juce::TextEditor> textField;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextFieldWithLabel)
};
