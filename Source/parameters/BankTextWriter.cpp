/*
 * Produces the bank file's text byte by byte in the layout the framework's XML writer gives. That
 * layout is the declaration and a blank line, then the root, each Program on its own line with
 * wrapped attributes, and each Parameter indented beneath it, with CRLF line ends throughout. One
 * template, writeBank, drives two sinks: TextSink collects the bytes for write, while CompareSink
 * checks them against existing content for writesExactly and matchingLength. As a result, the
 * reader's output is judged by the same code that writes files. ElementStart handles indentation
 * and attribute wrapping, addEscaped handles entity escaping, and ValueTextCache formats numbers.
 */
#include "parameters/BankTextWriter.h"

#include "parameters/StoredFiles.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

namespace BankTextWriter
{
    namespace
    {
        // Once an element's attributes on the current line exceed 60 bytes, the next attribute
        // starts a new line.
        constexpr int lineWrapLength = 60;
        constexpr int indentPerLevel = 2;
        constexpr std::string_view newLine { "\r\n" };

        // The bytes the framework's writer passes through unescaped.
        const std::array<bool, 256>& legalBytes()
        {
            // The table is built once on first use. Bytes 0x80 and above stay false, so every
            // non-ASCII character goes through the entity path.
            static const auto table = []
            {
                std::array<bool, 256> legal {};
                for (int c = 'a'; c <= 'z'; ++c) legal[(size_t) c] = true;
                for (int c = 'A'; c <= 'Z'; ++c) legal[(size_t) c] = true;
                for (int c = '0'; c <= '9'; ++c) legal[(size_t) c] = true;
                // The list leaves out '&', '"', '<', '>' and all control bytes, such as tab and
                // newline, so each of those is escaped.
                for (auto c : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
                    legal[(size_t) (unsigned char) c] = true;
                return legal;
            }();

            return table;
        }

        // Collects the text; most pieces are a few bytes long.
        class TextSink
        {
        public:
            // The estimate is reserved up front; reserve doubles the needed size whenever it runs
            // out.
            explicit TextSink (size_t expectedBytes) { text.ensureSize (expectedBytes, false); }

            void add (std::string_view bytes)
            {
                reserve (bytes.size());
                std::memcpy (static_cast<char*> (text.getData()) + used, bytes.data(), bytes.size());
                used += bytes.size();
            }

            void addSpaces (int count)
            {
                reserve ((size_t) count);
                std::memset (static_cast<char*> (text.getData()) + used, ' ', (size_t) count);
                used += (size_t) count;
            }

            size_t position() const { return used; }
            // A TextSink never stops early, so writeBank writes every program.
            bool failed() const { return false; }

            juce::MemoryBlock release()
            {
                // The block is trimmed to the bytes actually written.
                text.setSize (used, false);
                return std::move (text);
            }

        private:
            void reserve (size_t extra)
            {
                if (used + extra > text.getSize())
                    text.ensureSize (2 * (used + extra), false);
            }

            juce::MemoryBlock text;
            size_t used = 0;
        };

        // Compares the text with given bytes as it goes, without keeping it.
        class CompareSink
        {
        public:
            CompareSink (const char* data, size_t size) : expected (data), expectedSize (size) {}

            void add (std::string_view bytes)
            {
                // written counts only whole pieces that matched. A piece differing anywhere leaves
                // written at that piece's start, and every later add is ignored. Checking the
                // remaining size before memcmp keeps the comparison inside content.
                if (mismatch || expectedSize - written < bytes.size()
                    || std::memcmp (expected + written, bytes.data(), bytes.size()) != 0)
                    mismatch = true;
                else
                    written += bytes.size();
            }

            void addSpaces (int count)
            {
                // Spaces are compared one at a time, so a mismatch among them leaves written just
                // after the last matching space.
                for (int i = 0; i < count; ++i)
                    add (" ");
            }

            size_t position() const { return written; }
            bool failed() const { return mismatch; }
            // Matching every piece is not enough: the content must also end exactly where the text
            // ends.
            bool matchedAll() const { return ! mismatch && written == expectedSize; }

        private:
            const char* expected;
            size_t expectedSize;
            size_t written = 0;
            bool mismatch = false;
        };

        // This is a view of the String's UTF-8 bytes and is valid only while that String lives.
        std::string_view bytesOf (const juce::String& text) { return text.toRawUTF8(); }

        template <typename Sink>
        void addEscaped (Sink& out, const juce::String& text)
        {
            const auto& legal = legalBytes();
            const auto bytes = bytesOf (text);
            size_t i = 0;

            while (i < bytes.size())
            {
                // Legal bytes are passed on in runs, e.g. "Warm Pad" in a single add.
                auto run = i;
                while (run < bytes.size() && legal[(size_t) (unsigned char) bytes[run]])
                    ++run;

                if (run > i)
                {
                    out.add (bytes.substr (i, run - i));
                    i = run;
                    continue;
                }

                // One character that is escaped: a named entity or its code point.
                auto character = juce::CharPointer_UTF8 (bytes.data() + i);
                const auto start = character;
                const auto c = character.getAndAdvance();
                // i advances by the character's whole UTF-8 sequence, e.g. two bytes for é.
                i += (size_t) (character.getAddress() - start.getAddress());

                // A character XML 1.0 forbids is left out, as
                // StoredFiles::toXmlText leaves it out.
                if (! StoredFiles::isXmlCharacter (c))
                    continue;

                if (c == '&')       out.add ("&amp;");
                else if (c == '"')  out.add ("&quot;");
                else if (c == '>')  out.add ("&gt;");
                else if (c == '<')  out.add ("&lt;");
                else                out.add (bytesOf ("&#" + juce::String ((int) c) + ";"));
            }
        }

        // One element's start: tag and attributes with the writer's wrapping,
        // which breaks before an attribute once the attributes already on the
        // line exceed the wrap length, lining up under the first attribute.
        template <typename Sink>
        class ElementStart
        {
        public:
            // Wrapped attributes line up under the first one: with indent 2 and "Program",
            // attributeIndent is 10, and each wrapped attribute starts with its own space.
            ElementStart (Sink& sink, int indent, std::string_view tag)
                : out (sink), attributeIndent (indent + (int) tag.size() + 1)
            {
                out.addSpaces (indent);
                out.add ("<");
                out.add (tag);
            }

            void attribute (std::string_view name, const juce::String& value)
            {
                // The check happens before each attribute, so the attribute that crosses 60 stays
                // on its line and only the next one moves. lineLength counts attribute text only,
                // not the indent or the tag.
                if (lineLength > lineWrapLength)
                {
                    out.add (newLine);
                    out.addSpaces (attributeIndent);
                    lineLength = 0;
                }

                const auto start = out.position();
                out.add (" ");
                out.add (name);
                out.add ("=\"");
                addEscaped (out, value);
                out.add ("\"");
                // Measuring through position() includes the bytes added by escaping. After a
                // CompareSink mismatch the count no longer grows, but the output no longer counts
                // by then.
                lineLength += (int) (out.position() - start);
            }

        private:
            Sink& out;
            int attributeIndent;
            int lineLength = 0;
        };

        template <typename Sink>
        void writeBank (Sink& out, const juce::String& rootTag, const juce::Array<ProgramEntry>& programs,
                        ParameterNames names)
        {
            // A single cache serves the whole bank, since programs repeat a few values.
            ValueTextCache valueTexts;
            const int programIndent = indentPerLevel;
            const int parameterIndent = 2 * indentPerLevel;

            out.add ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
            out.add (newLine);
            out.add (newLine);
            out.add ("<");
            out.add (bytesOf (rootTag));

            // An empty bank becomes a self-closing root followed by a line end.
            if (programs.isEmpty())
            {
                out.add ("/>");
                out.add (newLine);
                return;
            }

            out.add (">");

            for (const auto& entry : programs)
            {
                // A failed comparison stops at the next program instead of going through the rest.
                if (out.failed())
                    return;

                out.add (newLine);
                ElementStart<Sink> program (out, programIndent, "Program");
                program.attribute ("ID", juce::String (entry.programID));
                program.attribute ("Name", entry.name);
                program.attribute ("Description", entry.description);
                program.attribute ("Favorite", entry.favorite ? "1" : "0");
                program.attribute ("ProgramChange", juce::String (entry.programChange));

                // A program without parameters closes itself on its own line.
                if (entry.parameters.isEmpty())
                {
                    out.add ("/>");
                    continue;
                }

                out.add (">");

                for (const auto& stored : entry.parameters)
                {
                    out.add (newLine);
                    ElementStart<Sink> parameter (out, parameterIndent, "Parameter");
                    parameter.attribute ("ID", stored.parameterID);

                    if (names == ParameterNames::include)
                        parameter.attribute ("Name", stored.name);

                    // Value is always written; ValueString is written only when it is not empty.
                    parameter.attribute ("Value", valueTexts.textOf (stored.defaultValue));

                    if (stored.valueString.isNotEmpty())
                        parameter.attribute ("ValueString", stored.valueString);

                    out.add ("/>");
                }

                out.add (newLine);
                out.addSpaces (programIndent);
                out.add ("</Program>");
            }

            out.add (newLine);
            out.add ("</");
            out.add (bytesOf (rootTag));
            out.add (">");
            out.add (newLine);
        }
    }

    juce::String valueText (float value)
    {
        // The framework's formatter converts the number to int on the way,
        // which is undefined for NaN; its text for NaN is "nan".
        if (std::isnan (value))
            return "nan";

        return juce::var ((double) value).toString();
    }

    const juce::String& ValueTextCache::textOf (float value)
    {
        juce::uint32 bits;
        // The cache is keyed by the float's bit pattern, so NaN, which never equals itself, still
        // finds its entry, and 0.0 and -0.0 keep separate texts.
        std::memcpy (&bits, &value, sizeof (bits));
        auto found = texts.find (bits);

        if (found == texts.end())
            found = texts.emplace (bits, valueText (value)).first;

        return found->second;
    }

    juce::MemoryBlock write (const juce::String& rootTag, const juce::Array<ProgramEntry>& programs,
                             ParameterNames names)
    {
        // Room for the usual lengths of programs and parameter lines.
        constexpr size_t bytesPerProgram = 200, bytesPerParameter = 80;
        // For example, two programs of 150 parameters each are estimated at 256 + 2 × (200 + 80 ×
        // 150) = 24656 bytes.
        size_t expectedBytes = 256;
        for (const auto& entry : programs)
            expectedBytes += bytesPerProgram + bytesPerParameter * (size_t) entry.parameters.size();

        TextSink out (expectedBytes);
        writeBank (out, rootTag, programs, names);
        return out.release();
    }

    bool writesExactly (const juce::String& rootTag, const juce::Array<ProgramEntry>& programs,
                        const juce::MemoryBlock& content)
    {
        CompareSink out (static_cast<const char*> (content.getData()), content.getSize());
        // Names are left out, as in the only files the reader accepts.
        writeBank (out, rootTag, programs, ParameterNames::leaveOut);
        return out.matchedAll();
    }

    size_t matchingLength (const juce::String& rootTag, const juce::Array<ProgramEntry>& programs,
                           const juce::MemoryBlock& content)
    {
        CompareSink out (static_cast<const char*> (content.getData()), content.getSize());
        writeBank (out, rootTag, programs, ParameterNames::leaveOut);
        // This is the length of the matching prefix counted in whole pieces; the reader compares
        // it with its read position after the first program.
        return out.position();
    }
}
