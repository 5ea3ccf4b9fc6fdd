#include "editor/online/ServiceText.h"

namespace ServiceText
{
    namespace
    {
        constexpr const char* cutMark = "...";

        juce::String keptPart (const juce::String& text, bool oneLine)
        {
            juce::String kept;
            kept.preallocateBytes ((size_t) maximumChars * 4);

            int chars = 0, lines = 1;

            for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
            {
                auto character = *c;
                const bool lineBreak = character == '\n' || character == '\r';

                if (oneLine && (lineBreak || character == '\t'))
                    character = ' ';
                else if (lineBreak && character == '\n' && ++lines > maximumLines)
                    return kept.trimEnd() + cutMark;

                if (++chars > maximumChars)
                    return kept + cutMark;

                kept += character;
            }

            return kept;
        }
    }

    juce::String forMessage (const juce::String& text)
    {
        return keptPart (text, false);
    }

    juce::String forOneLine (const juce::String& text)
    {
        return keptPart (text, true);
    }
}
