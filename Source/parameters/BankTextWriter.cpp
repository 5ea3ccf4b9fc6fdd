#include "parameters/BankTextWriter.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace BankTextWriter
{
    namespace
    {
        constexpr int lineWrapLength = 60;
        constexpr int indentPerLevel = 2;
        const char* const newLine = "\r\n";

        // The characters the framework's writer passes through unescaped.
        bool isLegalXmlCharacter (juce::juce_wchar c)
        {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                return true;

            return c < 128 && c != 0 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr;
        }

        class TextOut
        {
        public:
            TextOut() { out.reserve (1 << 20); }

            void add (const char* text) { out.append (text); }
            void add (const juce::String& text) { out.append (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
            void spaces (int count) { out.append ((size_t) count, ' '); }
            size_t position() const { return out.size(); }

            void escaped (const juce::String& text)
            {
                for (auto p = text.getCharPointer(); ! p.isEmpty();)
                {
                    const auto c = p.getAndAdvance();

                    if (isLegalXmlCharacter (c))                 out.push_back ((char) c);
                    else if (c == '&')                           add ("&amp;");
                    else if (c == '"')                           add ("&quot;");
                    else if (c == '>')                           add ("&gt;");
                    else if (c == '<')                           add ("&lt;");
                    else                                         add ("&#" + juce::String ((int) c) + ";");
                }
            }

            juce::MemoryBlock release() { return { out.data(), out.size() }; }

        private:
            std::string out;
        };

        // One element's start: tag and attributes with the writer's wrapping,
        // which breaks before an attribute once the attributes already on the
        // line exceed the wrap length, lining up under the first attribute.
        class ElementStart
        {
        public:
            ElementStart (TextOut& textOut, int indent, const char* tag)
                : out (textOut), attributeIndent (indent + (int) std::strlen (tag) + 1)
            {
                out.spaces (indent);
                out.add ("<");
                out.add (tag);
            }

            void attribute (const char* name, const juce::String& value)
            {
                if (lineLength > lineWrapLength)
                {
                    out.add (newLine);
                    out.spaces (attributeIndent);
                    lineLength = 0;
                }

                const auto start = out.position();
                out.add (" ");
                out.add (name);
                out.add ("=\"");
                out.escaped (value);
                out.add ("\"");
                lineLength += (int) (out.position() - start);
            }

        private:
            TextOut& out;
            int attributeIndent;
            int lineLength = 0;
        };
    }

    juce::String valueText (float value)
    {
        return juce::var ((double) value).toString();
    }

    juce::MemoryBlock write (const juce::String& rootTag, const juce::Array<ProgramEntry>& programs)
    {
        // Formatting a double costs about a microsecond; a bank holds few distinct values.
        std::unordered_map<juce::uint32, juce::String> valueTexts;
        auto textOf = [&valueTexts] (float value) -> const juce::String&
        {
            juce::uint32 bits;
            std::memcpy (&bits, &value, sizeof (bits));
            auto found = valueTexts.find (bits);

            if (found == valueTexts.end())
                found = valueTexts.emplace (bits, valueText (value)).first;

            return found->second;
        };

        TextOut out;
        out.add ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        out.add (newLine);
        out.add (newLine);
        out.add ("<");
        out.add (rootTag);

        if (programs.isEmpty())
        {
            out.add ("/>");
            out.add (newLine);
            return out.release();
        }

        out.add (">");
        const int programIndent = indentPerLevel;
        const int parameterIndent = 2 * indentPerLevel;

        for (const auto& entry : programs)
        {
            out.add (newLine);
            ElementStart program (out, programIndent, "Program");
            program.attribute ("ID", juce::String (entry.programID));
            program.attribute ("Name", entry.name);
            program.attribute ("Description", entry.description);
            program.attribute ("Favorite", entry.favorite ? "1" : "0");
            program.attribute ("ProgramChange", juce::String (entry.programChange));

            if (entry.parameters.isEmpty())
            {
                out.add ("/>");
                continue;
            }

            out.add (">");

            for (const auto& stored : entry.parameters)
            {
                out.add (newLine);
                ElementStart parameter (out, parameterIndent, "Parameter");
                parameter.attribute ("ID", stored.parameterID);
                parameter.attribute ("Value", textOf (stored.defaultValue));

                if (stored.valueString.isNotEmpty())
                    parameter.attribute ("ValueString", stored.valueString);

                out.add ("/>");
            }

            out.add (newLine);
            out.spaces (programIndent);
            out.add ("</Program>");
        }

        out.add (newLine);
        out.add ("</");
        out.add (rootTag);
        out.add (">");
        out.add (newLine);
        return out.release();
    }
}
