/*
 * Reads a bank file by walking its bytes in the exact layout the bank writer produces, without
 * building an XML document. readNormalised checks the XML declaration and root tag and hands each
 * Program element to readProgram, which reads its attributes and hands each Parameter child to
 * readParameter. One ReadState is shared across the whole read: it holds a cache of parsed number
 * texts and the set of table rows named by the current program. Any unexpected byte ends the read
 * with nothing. After the first program, and again once all entries are read and sorted, the
 * entries are written back through BankTextWriter and compared with the file, so only an exact
 * round trip is returned.
 */
#include "parameters/BankTextReader.h"

#include "parameters/BankTextWriter.h"
#include "parameters/ProgramXml.h"
#include "parameters/StoredFiles.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace BankTextReader
{
    namespace
    {
        // A forward scanner over the file's bytes; every failure ends the read.
        class Scanner
        {
        public:
            // p is the read position and last the end; every member either advances p to at most
            // last or leaves it unchanged.
            Scanner (const char* begin, const char* end) : p (begin), last (end) {}

            bool skip (std::string_view expected)
            {
                // Checking the remaining length first keeps memcmp inside the buffer; on a
                // mismatch p stays put, so a caller can try another token next, as readProgram
                // tries "/>" and then ">".
                if ((size_t) (last - p) < expected.size() || std::memcmp (p, expected.data(), expected.size()) != 0)
                    return false;

                p += expected.size();
                return true;
            }

            void skipWhitespace()
            {
                // Only the four XML white-space bytes are skipped; at the end or on any other byte
                // p stays where it is.
                while (p < last && (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t'))
                    ++p;
            }

            bool skipPast (std::string_view marker)
            {
                // On failure p stays where it was; on success it lands just after the marker, e.g.
                // after the "?>" that ends the declaration whatever attributes come before it.
                const auto* found = std::search (p, last, marker.begin(), marker.end());

                if (found == last)
                    return false;

                p = found + marker.size();
                return true;
            }

            // A tag or attribute name: up to white space, '=', '/' or '>'.
            std::string_view name()
            {
                const auto* start = p;
                // For ` ID="7"` after the leading space has been skipped, this yields "ID" and
                // leaves p on '='. An empty result means p was already on a stop byte or at the
                // end.
                while (p < last && *p != ' ' && *p != '\r' && *p != '\n' && *p != '\t' && *p != '=' && *p != '/' && *p != '>')
                    ++p;
                return { start, (size_t) (p - start) };
            }

            // The raw text between double quotes (entities still in place).
            bool quoted (std::string_view& raw)
            {
                if (! skip ("\""))
                    return false;

                const auto* start = p;
                // The first double quote closes the value: the writer escapes every quote inside a
                // value as &quot;, so a raw quote cannot occur inside one.
                const auto* close = static_cast<const char*> (std::memchr (p, '"', (size_t) (last - p)));

                if (close == nullptr)
                    return false;

                raw = { start, (size_t) (close - start) };
                // raw points into the file's bytes, so it is only valid while content lives.
                p = close + 1;
                return true;
            }

            size_t offsetFrom (const char* begin) const { return (size_t) (p - begin); }

        private:
            const char* p;
            const char* last;
        };

        // Plain ASCII without control characters: numbers and ids.
        bool isPlainAscii (std::string_view raw)
        {
            // A byte of a multi-byte UTF-8 sequence, a space or a control byte fails the check; an
            // empty text passes.
            return std::all_of (raw.begin(), raw.end(), [] (char c) { return c > ' ' && (unsigned char) c < 0x80; });
        }

        // The entities the writer produces (and the parser's other named one),
        // in text that must be well-formed UTF-8 without zero bytes.
        bool decode (std::string_view raw, juce::String& text)
        {
            // A zero byte or invalid UTF-8 anywhere fails the read before any decoding starts.
            if (raw.find ('\0') != std::string_view::npos
                || ! juce::CharPointer_UTF8::isValidString (raw.data(), (int) raw.size()))
                return false;

            // Without '&' the raw bytes are already the text.
            if (raw.find ('&') == std::string_view::npos)
            {
                text = juce::String::fromUTF8 (raw.data(), (int) raw.size());
                return true;
            }

            std::string decoded;
            decoded.reserve (raw.size());

            for (size_t i = 0; i < raw.size();)
            {
                if (raw[i] != '&')
                {
                    decoded.push_back (raw[i++]);
                    continue;
                }

                // An '&' with no later ';' fails the read. The entity name is whatever lies
                // between them, so "&amp;" gives "amp".
                const auto semicolon = raw.find (';', i);
                if (semicolon == std::string_view::npos)
                    return false;

                const auto entity = raw.substr (i + 1, semicolon - i - 1);
                i = semicolon + 1;

                if (entity == "amp")        decoded.push_back ('&');
                else if (entity == "quot")  decoded.push_back ('"');
                else if (entity == "lt")    decoded.push_back ('<');
                else if (entity == "gt")    decoded.push_back ('>');
                else if (entity == "apos")  decoded.push_back ('\'');
                else
                {
                    // Only the decimal form is accepted: '#' followed by one to seven digits.
                    // Seven digits cannot overflow the 32-bit code, and "&#x41;" fails on its 'x'.
                    if (entity.size() < 2 || entity.size() > 8 || entity[0] != '#')
                        return false;

                    juce::uint32 code = 0;
                    for (auto digit : entity.substr (1))
                    {
                        if (digit < '0' || digit > '9')
                            return false;
                        code = code * 10 + (juce::uint32) (digit - '0');
                    }

                    // Zero, anything above U+10FFFF and UTF-16 surrogate codes are not characters,
                    // so they fail.
                    if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                        return false;

                    char utf8[4];
                    // Four bytes hold any code point up to U+10FFFF. Only length bytes are
                    // appended, e.g. two bytes for 233, which is é.
                    const auto length = juce::CharPointer_UTF8 (utf8).getBytesRequiredFor ((juce::juce_wchar) code);
                    juce::CharPointer_UTF8 (utf8).write ((juce::juce_wchar) code);
                    decoded.append (utf8, length);
                }
            }

            text = juce::String::fromUTF8 (decoded.data(), (int) decoded.size());
            return true;
        }

        // Any int text is accepted as plain ASCII here. Whatever getIntValue makes of it is
        // checked later: a text that does not print back identically fails the byte comparison.
        bool intValue (std::string_view raw, int& value)
        {
            if (! isPlainAscii (raw))
                return false;

            value = juce::String::fromUTF8 (raw.data(), (int) raw.size()).getIntValue();
            return true;
        }

        // What one read keeps between programs: a hundred programs repeat the
        // same ids and a handful of values.
        struct ReadState
        {
            // Keys are views into the file's bytes, so the map is only valid while content lives.
            std::unordered_map<std::string_view, float> valueOfText;
            // Bits are indexed by table row; a bit set twice within one program means a repeated
            // parameter.
            std::bitset<numParameters> rowsInProgram;
        };

        float numberOf (std::string_view raw, ReadState& state)
        {
            const auto found = state.valueOfText.find (raw);

            if (found != state.valueOfText.end())
                return found->second;

            // The value is followed by its closing quote, where the number reading stops.
            auto number = juce::CharPointer_UTF8 (raw.data());
            const auto value = ProgramXml::narrowToFloat (juce::CharacterFunctions::readDoubleValue (number));
            // Cached by its exact text, so "0.5" repeated across a hundred programs is parsed only
            // once.
            state.valueOfText.emplace (raw, value);
            return value;
        }


        // Reads the attributes after "<Parameter" up to "/>". Only ID, Value and ValueString are
        // accepted, so a Name attribute fails the read. Attribute order is not checked here; only
        // the final byte comparison enforces it. A Parameter with children fails because only "/>"
        // can end it.
        bool readParameter (Scanner& in, ParameterDefinition& stored, ReadState& state)
        {
            for (;;)
            {
                in.skipWhitespace();

                if (in.skip ("/>"))
                    return true;

                const auto attribute = in.name();
                std::string_view raw;

                if (attribute.empty() || ! in.skip ("=") || ! in.quoted (raw))
                    return false;

                if (attribute == "ID")
                {
                    // Table ids share the table's text. A program naming a
                    // parameter twice, or one outside the table, is left to
                    // the general reader.
                    const auto row = ProgramXml::findParameterRow (raw);

                    if (row < 0 || state.rowsInProgram.test ((size_t) row))
                        return false;

                    state.rowsInProgram.set ((size_t) row);
                    stored.parameterID = parameterDefinitions[row].parameterID;
                }
                else if (attribute == "Value")
                {
                    if (! isPlainAscii (raw))
                        return false;

                    stored.defaultValue = numberOf (raw, state);
                }
                else if (attribute == "ValueString")
                {
                    if (! decode (raw, stored.valueString))
                        return false;

                    // This keeps the same characters that readNormalised keeps for the
                    // description.
                    stored.valueString = StoredFiles::keepToXmlCharacters (stored.valueString);
                }
                else
                {
                    return false;
                }
            }
        }

        // Reads a Program's attributes after "<Program", then its Parameter children until
        // "</Program>". A "/>" directly after the attributes gives a program with no parameters.
        bool readProgram (Scanner& in, ProgramEntry& entry, ReadState& state)
        {
            // Each program may name every table row again.
            state.rowsInProgram.reset();

            for (;;)
            {
                in.skipWhitespace();

                if (in.skip ("/>"))
                    return true;

                if (in.skip (">"))
                    break;

                const auto attribute = in.name();
                std::string_view raw;

                if (attribute.empty() || ! in.skip ("=") || ! in.quoted (raw))
                    return false;

                if (attribute == "ID")                  { if (! intValue (raw, entry.programID)) return false; }
                else if (attribute == "ProgramChange")  { if (! intValue (raw, entry.programChange)) return false; }
                else if (attribute == "Favorite")       entry.favorite = ! raw.empty() && std::strchr ("1tTyY", raw[0]) != nullptr;
                else if (attribute == "Name")           { if (! decode (raw, entry.name)) return false; }
                else if (attribute == "Description")    { if (! decode (raw, entry.description)) return false; }
                else                                    return false;
            }

            for (;;)
            {
                in.skipWhitespace();

                if (in.skip ("</Program>"))
                    return true;

                ParameterDefinition stored;
                // Each child must start with exactly "<Parameter" after white space, so comments
                // or other elements fail.
                if (! in.skip ("<Parameter") || ! readParameter (in, stored, state))
                    return false;

                entry.parameters.add (std::move (stored));
            }
        }
    }

    std::optional<juce::Array<ProgramEntry>> readNormalised (const juce::MemoryBlock& content, const juce::String& rootTag)
    {
        const auto* begin = static_cast<const char*> (content.getData());
        Scanner in (begin, begin + content.getSize());
        juce::Array<ProgramEntry> entries;
        ReadState state;

        if (! in.skip ("<?xml") || ! in.skipPast ("?>"))
            return std::nullopt;

        in.skipWhitespace();

        // The root name must equal rootTag byte for byte, case included.
        if (! in.skip ("<") || in.name() != std::string_view (rootTag.toRawUTF8()))
            return std::nullopt;

        // A self-closing root gives no entries and so ends at the empty check below.
        if (! in.skip ("/>"))
        {
            if (! in.skip (">"))
                return std::nullopt;

            for (;;)
            {
                in.skipWhitespace();

                // Any closing tag ends the loop; its name and whatever follows it are checked only
                // by the final byte comparison.
                if (in.skip ("</"))
                    break;

                ProgramEntry entry;
                if (! in.skip ("<Program") || ! readProgram (in, entry, state))
                    return std::nullopt;

                // Kept as the general reader keeps them (an older bank may
                // hold characters XML forbids); such a file then no longer
                // reads as written, and the general reader takes it.
                entry.name = storedProgramName (entry.name);
                entry.description = StoredFiles::keepToXmlCharacters (entry.description);

                // A bank of thousands of programs keeps no growth room.
                entry.parameters.minimiseStorageOverheads();
                entries.add (std::move (entry));

                // A file in another layout shows it in its first program
                // already: not worth reading the rest for the final check.
                if (entries.size() == 1 && BankTextWriter::matchingLength (rootTag, entries, content) < in.offsetFrom (begin))
                    return std::nullopt;
            }
        }

        // A bank without a program is no bank to load: the general reader
        // tells what it is, for the report.
        if (entries.isEmpty())
            return std::nullopt;

        // The writer writes entries in the order it is given. A file whose programs are not
        // already in the order this sort gives therefore fails the comparison.
        sortProgramsById (entries);

        // Whatever was read counts only if it is exactly what the bank writes.
        if (! BankTextWriter::writesExactly (rootTag, entries, content))
            return std::nullopt;

        return entries;
    }
}
