#pragma once

#include <juce_core/juce_core.h>

// The position and size expressions of the layout language: a number, a
// keyword ("last", "right", "bottom", "center"; "last", "width", "height" for
// sizes) optionally followed by a sign and a number, or a percentage of the
// UI's size ("25%").

// What the position keywords stand for on the axis being evaluated.
struct LayoutPositionKeywords
{
    int last = 0;     // the previous control's x (or y)
    int right = 0;    // the UI's x plus its width
    int bottom = 0;   // the UI's y plus its height
    int center = 0;   // half the UI's width (or height)
};

// What the size keywords stand for on the dimension being evaluated.
struct LayoutSizeKeywords
{
    int last = 0;       // the previous control's width (or height)
    int width = 0;      // the UI's width
    int height = 0;     // the UI's height
    int percentOf = 0;  // the UI's width (or height) that "n%" takes a share of
};

// Reads the first match of ([A-Za-z]+)?[ ]*([-+])?[ ]*([0-9]+)? and ignores the
// rest of the text, so an empty text, or one that starts with a blank before a
// keyword, is 0. Without a keyword the sign belongs to the number: "+5" is 5,
// "-5" is -5.
int evaluateLayoutPosition (const juce::String& expression, const LayoutPositionKeywords& keywords);

// Reads the first match of ([A-Za-z]+)?[ ]*([-+])?[ ]*([0-9]+)([%])*; a text
// without digits (such as "last") is 0. "n%" directly after the digits is
// n percent of keywords.percentOf, truncated; "10 %" is plain 10.
int evaluateLayoutSize (const juce::String& expression, const LayoutSizeKeywords& keywords);
