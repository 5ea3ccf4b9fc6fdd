#pragma once

#include <juce_graphics/juce_graphics.h>

// The small pieces of the layout language shared by the interpreter and the
// attribute readers: element lookup, colours, resource names, platform
// restrictions, shadows and resource texts. Integers, numbers and booleans
// are read with the framework's own XML attribute readers.

// The first child whose tag equals tagName ignoring case, or null.
const juce::XmlElement* findLayoutChild (const juce::XmlElement& parent, const juce::String& tagName);

// A colour attribute: the hexadecimal digits of the text (other characters
// skipped, the last eight counting) as ARGB; the default text when the
// attribute is absent. Empty text, or fewer than eight digits, leave alpha 0.
juce::Colour readLayoutColour (const juce::XmlElement& element, const juce::String& attributeName,
                               const juce::String& defaultText);
juce::Colour parseLayoutColour (const juce::String& text);

// A file named in a layout as an embedded-resource lookup name: "." -> "_",
// "-" removed ("cancel_w128.png" -> "cancel_w128_png").
juce::String layoutResourceName (const juce::String& fileName);

// A layout file (the main layout, window layouts, Include) as a lookup name:
// only "." -> "_".
juce::String layoutDocumentResourceName (const juce::String& fileName);

// The platform texts restrictions are tested against.
extern const char* const standalonePlatformText;   // "Standalone Windows "
extern const char* const pluginPlatformText;       // "Windows "

// Whether a Restriction element lets its control be built on this platform:
// a non-empty ShowIf needs one of its tokens in the platform text (an empty
// token always counts), and any token of a non-empty HideIf found in the
// platform text hides the control.
bool isShownOnPlatform (const juce::XmlElement& restriction, const juce::String& platformText);

// "colour,radius,dx,dy"; missing fields read as empty text (radius 0, offset 0).
struct LayoutShadow
{
    juce::Colour colour;
    int radius = 0;
    juce::Point<int> offset;
};

LayoutShadow parseLayoutShadow (const juce::String& text);

// Resource bytes as text, each byte one character (Latin-1); stops early at a
// zero byte.
juce::String latin1Text (const char* data, int sizeInBytes);
