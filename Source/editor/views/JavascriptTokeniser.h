#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// Colours the rule scripts in the script editor: JavaScript tokens, with the
// script object "MRV" and its methods shown as keywords.
class JavascriptTokeniser : public juce::CodeTokeniser
{
public:
    // Token types, in the order of the colour scheme.
    enum TokenType
    {
        tokenType_error = 0,
        tokenType_comment,
        tokenType_keyword,
        tokenType_operator,
        tokenType_identifier,
        tokenType_integer,
        tokenType_float,
        tokenType_string,
        tokenType_bracket,
        tokenType_punctuation
    };

    JavascriptTokeniser() = default;
    ~JavascriptTokeniser() override = default;

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    // Whether an identifier is one of the coloured keywords.
    static bool isKeyword (const juce::String& identifier);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptTokeniser)
};
