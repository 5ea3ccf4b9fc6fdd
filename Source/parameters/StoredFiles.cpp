#include "parameters/StoredFiles.h"

#include <cstring>

namespace StoredFiles
{
    namespace
    {
        using CharPointer = juce::String::CharPointerType;

        // Moves past the next occurrence of the terminator; false at the end of the text.
        bool skipPast (CharPointer& text, const char* terminator)
        {
            const auto index = text.indexOf (juce::CharPointer_ASCII (terminator));

            if (index < 0)
                return false;

            text += index + (int) std::strlen (terminator);
            return true;
        }

        bool startsWith (CharPointer text, const char* prefix)
        {
            return text.compareUpTo (juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
        }

        bool isNameCharacter (juce::juce_wchar c)
        {
            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == ':' || c == '.' || c == '-';
        }

        // At an '&': true when one of the escapes the parser reads exactly
        // (named, decimal or hexadecimal) follows, and steps past it. Any other
        // '&' makes the parser jump to the next ';', wherever that is.
        bool skipEscape (CharPointer& text)
        {
            for (const auto* name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            {
                if (text.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), (int) std::strlen (name)) == 0)
                {
                    text += (int) std::strlen (name);
                    return true;
                }
            }

            if (text[1] != '#')
                return false;

            const bool hexadecimal = text[2] == 'x' || text[2] == 'X';
            auto digit = text + (hexadecimal ? 3 : 2);
            const int maximumDigits = hexadecimal ? 6 : 7;   // code points up to U+10FFFF
            int digits = 0;

            for (; digits <= maximumDigits && (hexadecimal ? juce::CharacterFunctions::getHexDigitValue (*digit) >= 0
                                                           : juce::CharacterFunctions::isDigit (*digit)); ++digit)
                ++digits;

            if (digits == 0 || digits > maximumDigits || *digit != ';')
                return false;

            text = digit + 1;
            return true;
        }

        // A strict pre-scan that follows the parser's reading exactly where it
        // matters: every tag, quoted value, escape, comment and CDATA section
        // is stepped over as the parser steps over it, and anything that could
        // make the two part ways (a '<' inside a tag or a value, an unknown
        // escape, a name not right after '<', a declaration other than a
        // comment or CDATA) is refused, which no file of ours ever holds. An
        // incomplete construct ends the scan: the parser fails on it without harm.
        bool isSafeToParse (const juce::String& text)
        {
            auto p = text.getCharPointer().findEndOfWhitespace();

            // The XML declaration is the one processing instruction allowed.
            if (startsWith (p, "<?") && ! skipPast (p, "?>"))
                return true;

            int depth = 0;

            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                    return true;

                if (c == '&')
                {
                    if (! skipEscape (p))
                        return false;

                    continue;
                }

                ++p;

                if (c != '<')
                    continue;

                if (*p == '!')
                {
                    const auto* terminator = startsWith (p, "!--") ? "-->" : startsWith (p, "![CDATA[") ? "]]>" : nullptr;

                    if (terminator == nullptr)
                        return false;

                    if (! skipPast (p, terminator))
                        return true;

                    continue;
                }

                if (*p == '/')
                {
                    --depth;

                    if (! skipPast (p, ">"))
                        return true;

                    continue;
                }

                if (! isNameCharacter (*p) || ++depth > maximumXmlDepth)
                    return false;

                // Inside an opening tag.
                for (juce::juce_wchar previous = 0;;)
                {
                    const auto t = p.getAndAdvance();

                    if (t == 0)
                        return true;

                    if (t == '<')
                        return false;

                    if (t == '"' || t == '\'')
                    {
                        for (;;)
                        {
                            const auto v = *p;

                            if (v == 0)
                                return true;

                            if (v == '<')
                                return false;

                            if (v == '&')
                            {
                                if (! skipEscape (p))
                                    return false;

                                continue;
                            }

                            ++p;

                            if (v == t)
                                break;
                        }
                    }
                    else if (t == '>')
                    {
                        if (previous == '/')
                            --depth;

                        break;
                    }

                    previous = t;
                }
            }
        }
    }

    bool replaceWithData (const juce::File& target, const void* data, size_t numBytes)
    {
        if (target == juce::File() || target.isDirectory())
            return false;

        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk())
                return false;

            if (numBytes > 0 && ! out.write (data, numBytes))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary();
    }

    bool replaceWithText (const juce::File& target, const juce::String& text)
    {
        juce::MemoryOutputStream bytes;

        if (! bytes.writeText (text, false, false, "\r\n"))
            return false;

        return replaceWithData (target, bytes.getData(), bytes.getDataSize());
    }

    std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
    {
        if (! isSafeToParse (text))
            return {};

        return juce::parseXML (text);
    }

    std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
    {
        if (! file.existsAsFile())
            return {};

        return parseXml (file.loadFileAsString());
    }
}
