#include "ui/LayoutSyntax.h"

#include "parameters/NamedResources.h"

const char* const standalonePlatformText = "Standalone Windows ";
const char* const pluginPlatformText = "Windows ";

const juce::XmlElement* findLayoutChild (const juce::XmlElement& parent, const juce::String& tagName)
{
    // XmlElement::getChildByName also ignores case, but asserts on a case mismatch.
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tagName))
            return child;

    return nullptr;
}

juce::Colour parseLayoutColour (const juce::String& text)
{
    return juce::Colour ((juce::uint32) text.getHexValue32());
}

juce::Colour readLayoutColour (const juce::XmlElement& element, const juce::String& attributeName,
                               const juce::String& defaultText)
{
    return parseLayoutColour (element.getStringAttribute (attributeName, defaultText));
}

juce::String layoutResourceName (const juce::String& fileName)
{
    return namedResourceLookupName (fileName);
}

juce::String layoutDocumentResourceName (const juce::String& fileName)
{
    return fileName.replaceCharacter ('.', '_');
}

namespace
{
// Blanks, line breaks and tabs separate tokens; a double-quoted part stays one
// token with its quotes; neighbouring separators give empty tokens.
juce::StringArray restrictionTokens (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " \t\r\n", "\"");
    tokens.trim();
    return tokens;
}

bool platformContainsAny (const juce::StringArray& tokens, const juce::String& platformText)
{
    for (auto& token : tokens)
        if (platformText.contains (token))
            return true;

    return false;
}
}

bool isShownOnPlatform (const juce::XmlElement& restriction, const juce::String& platformText)
{
    auto showIf = restriction.getStringAttribute ("ShowIf");
    auto hideIf = restriction.getStringAttribute ("HideIf");

    if (showIf.isNotEmpty() && ! platformContainsAny (restrictionTokens (showIf), platformText))
        return false;

    if (hideIf.isNotEmpty() && platformContainsAny (restrictionTokens (hideIf), platformText))
        return false;

    return true;
}

LayoutShadow parseLayoutShadow (const juce::String& text)
{
    juce::StringArray fields;
    fields.addTokens (text, ",", {});

    LayoutShadow shadow;
    shadow.colour = parseLayoutColour (fields[0]);
    shadow.radius = fields[1].getIntValue();
    shadow.offset = { fields[2].getIntValue(), fields[3].getIntValue() };
    return shadow;
}

juce::String latin1Text (const char* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    juce::Array<juce::juce_wchar> characters;
    characters.ensureStorageAllocated (sizeInBytes + 1);

    for (int i = 0; i < sizeInBytes && data[i] != 0; ++i)
        characters.add ((juce::juce_wchar) (juce::uint8) data[i]);

    characters.add (0);
    return juce::String (juce::CharPointer_UTF32 (characters.getRawDataPointer()));
}
