/*
 * Sorts a link target into a manual page, a web address or nothing. The target is first stripped
 * of blanks and control characters, then its scheme is read. A missing scheme, http, https, mailto
 * and file each lead to their own result, while any other scheme is ignored.
 */
#include "ui/controls/HtmlLinkTargets.h"

#include "parameters/NamedResources.h"

namespace HtmlLinkTargets
{
namespace
{
    juce::String withoutBlanksAndControls (const juce::String& text)
    {
        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p > ' ' && *p != 0x7f)
                result << juce::String::charToString (*p);

        return result;
    }

    // The scheme of an address ("http", "javascript"...), empty when it has
    // none: letters, then letters, digits, "+", "-" or ".", up to a ":" that
    // comes before any "/", "?" or "#".
    juce::String schemeOf (const juce::String& address)
    {
        const auto colon = address.indexOfChar (':');

        // No colon, or a colon in first place, means no scheme. A '/', '?' or '#' before the colon
        // fails the character test below, so "page.html#a:b" has no scheme and counts as a page.
        if (colon <= 0 || ! juce::CharacterFunctions::isLetter (address[0]))
            return {};

        for (int i = 1; i < colon; ++i)
        {
            const auto c = address[i];

            if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '+' || c == '-' || c == '.'))
                return {};
        }

        return address.substring (0, colon).toLowerCase();
    }

    bool isEmbeddedPage (const juce::String& fileName)
    {
        if (! (fileName.endsWithIgnoreCase (".htm") || fileName.endsWithIgnoreCase (".html")))
            return false;

        int size = 0;
        return getNamedResourceForFile (fileName, size) != nullptr && size > 0;
    }

    Target manualPageFromFileAddress (const juce::String& address)
    {
        auto path = address.fromFirstOccurrenceOf (":", false, false)
                           .upToFirstOccurrenceOf ("?", false, false)
                           .upToFirstOccurrenceOf ("#", false, false);
        auto fileName = juce::URL::removeEscapeChars (path.fromLastOccurrenceOf ("/", false, false));

        // An escaped slash or backslash in the last part appears only after decoding, and such a
        // name is ignored.
        if (fileName.containsAnyOf ("/\\") || ! isEmbeddedPage (fileName))
            return {};

        return { Kind::manualPage, fileName };
    }
}

Target classify (const juce::String& linkTarget)
{
    const auto address = withoutBlanksAndControls (linkTarget);
    const auto scheme = schemeOf (address);

    if (scheme.isEmpty())
        return { Kind::manualPage, address };

    if (scheme == "http" || scheme == "https" || scheme == "mailto")
        return { Kind::web, address };

    if (scheme == "file")
        return manualPageFromFileAddress (address);

    return {};
}
}
