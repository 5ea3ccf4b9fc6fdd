#include "parameters/XmlTreeReader.h"

#include "parameters/ExpatParser.h"
#include "parameters/StoredFiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace XmlTreeReader
{
    namespace
    {
        std::atomic<ReadWatch> readWatch { nullptr };

        // The text reaches the parser in pieces of about this size, each ending
        // between two tokens: expat 2.5 reads a token cut between pieces again
        // from its start with every piece, so a start tag is never cut.
        constexpr size_t pieceBytes = 1 << 20;

        //==============================================================================
        // What the parser is given, piece by piece.
        class Pieces
        {
        public:
            explicit Pieces (XML_Parser p) : parser (p) {}

            void append (char c) { buffer.push_back (c); }
            void append (std::string_view text) { buffer.append (text); }
            void append (const char* start, const char* finish) { buffer.append (start, (size_t) (finish - start)); }

            bool isFull() const noexcept { return buffer.size() >= pieceBytes; }

            // Between two tokens: hands over a full piece. False once the
            // parser has stopped.
            bool atTokenBoundary() { return ! failed && (! isFull() || feed (false)); }

            bool finish() { return ! failed && feed (true); }

            // Drops what was appended since the last piece went.
            void clear() { buffer.clear(); }

            bool failed = false;
            bool tooLarge = false;

        private:
            bool feed (bool last)
            {
                if (buffer.size() > (size_t) std::numeric_limits<int>::max())
                {
                    failed = tooLarge = true;
                    return false;
                }

                failed = XML_Parse (parser, buffer.data(), (int) buffer.size(), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK;
                buffer.clear();
                return ! failed;
            }

            XML_Parser parser;
            std::string buffer;
        };

        //==============================================================================
        bool isNameByte (char c) noexcept
        {
            const auto b = (unsigned char) c;
            return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == ':'
                   || b == '.' || b == '-' || b >= 0x80;
        }

        // The framework's reader takes a name that begins with a digit, '-' or
        // '.', which XML does not. Expat is given such a name, and one that
        // begins with the mark itself, behind nameMark; the builder takes the
        // mark off again, so every name reads as written.
        constexpr char nameMark = '_';

        bool needsNameMark (char first) noexcept
        {
            return (first >= '0' && first <= '9') || first == '-' || first == '.' || first == nameMark;
        }

        bool isSpace (char c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r';
        }

        bool startsWith (const char* p, const char* end, std::string_view prefix) noexcept
        {
            return (size_t) (end - p) >= prefix.size() && std::memcmp (p, prefix.data(), prefix.size()) == 0;
        }

        // Where the marker begins, or end.
        const char* find (const char* p, const char* end, std::string_view marker)
        {
            return std::search (p, end, marker.begin(), marker.end());
        }

        // The text in strict XML 1.0, which expat reads to the tree the
        // framework's reader makes of the original (see the header). What it
        // cannot make out is passed on as it stands, for expat to refuse.
        class StrictForm
        {
        public:
            StrictForm (const char* start, const char* finish, Pieces& piecesToFill)
                : p (start), end (finish), parserPieces (piecesToFill), discarded (nullptr)
            {
            }

            void write()
            {
                while (p < end && out->atTokenBoundary())
                {
                    if (*p == '<')
                        markup();
                    else if (depth > 0)
                        characters (0);
                    else
                        outsideTheDocument();
                }
            }

        private:
            void passTheRest()
            {
                out->append (p, end);
                p = end;
            }

            // White space, or what expat refuses there.
            void outsideTheDocument()
            {
                const auto* next = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
                const auto* stop = next != nullptr ? next : end;
                out->append (p, stop);
                p = stop;
            }

            void markup()
            {
                if (startsWith (p, end, "<!--"))
                {
                    // Left out: the text around it reads as one.
                    const auto* close = find (p + 4, end, "-->");
                    return close == end ? passTheRest() : void (p = close + 3);
                }

                if (startsWith (p, end, "<![CDATA["))
                    return depth > 0 ? characterData() : passTheRest();

                if (startsWith (p, end, "<?"))
                {
                    const auto* close = find (p + 2, end, "?>");

                    if (close == end)
                        return passTheRest();

                    // Outside the document element, skipped (the declaration
                    // may stand after a comment there); inside it, expat's.
                    if (depth > 0)
                        out->append (p, close + 2);

                    p = close + 2;
                    return;
                }

                // A document type declaration, which the reader refuses, or
                // markup XML does not have.
                if (startsWith (p, end, "<!"))
                    return passTheRest();

                if (startsWith (p, end, "</"))
                {
                    const auto* close = static_cast<const char*> (std::memchr (p, '>', (size_t) (end - p)));

                    if (close == nullptr)
                        return passTheRest();

                    out->append ("</");
                    p += 2;
                    copyName();
                    out->append (p, close + 1);
                    p = close + 1;
                    depth = std::max (0, depth - 1);
                    return;
                }

                startTag();
            }

            std::string_view skipName()
            {
                const auto* start = p;

                while (p < end && isNameByte (*p))
                    ++p;

                return { start, (size_t) (p - start) };
            }

            void copyName (std::string_view name)
            {
                if (! name.empty() && needsNameMark (name.front()))
                    out->append (nameMark);

                out->append (name);
            }

            void copyName() { copyName (skipName()); }

            void copySpace()
            {
                const auto* start = p;

                while (p < end && isSpace (*p))
                    ++p;

                out->append (start, p);
            }

            // The name, '=' and the quoted value. False where the text holds
            // no attribute (the rest is expat's to refuse) or ends.
            bool copyAttribute (std::string_view name)
            {
                copyName (name);
                copySpace();

                if (p == end || *p != '=')
                    return false;

                out->append (*p++);
                copySpace();

                if (p == end || (*p != '"' && *p != '\''))
                    return false;

                const auto quote = *p;
                out->append (*p++);
                characters (quote);

                if (p == end)
                    return false;

                out->append (*p++);
                return true;
            }

            void startTag()
            {
                out->append (*p++);
                copyName();
                attributeNames.clear();

                for (;;)
                {
                    copySpace();

                    if (p == end)
                        return;

                    if (*p == '>')
                    {
                        out->append (*p++);
                        ++depth;
                        return;
                    }

                    if (startsWith (p, end, "/>"))
                    {
                        out->append ("/>");
                        p += 2;
                        return;
                    }

                    if (! isNameByte (*p))
                        return passTheRest();

                    // An attribute written again is left out: the framework's
                    // element kept both, and every look-up found the first.
                    // Past the bound the element is refused anyway.
                    const auto name = skipName();
                    const bool repeated = (int) attributeNames.size() <= maximumAttributes
                                          && ! attributeNames.insert (name).second;

                    out = repeated ? &discarded : &parserPieces;
                    const bool copied = copyAttribute (name);
                    out = &parserPieces;
                    discarded.clear();

                    if (! copied)
                    {
                        // What is no attribute goes to expat whole, to be refused.
                        if (repeated)
                            p = name.data();

                        return passTheRest();
                    }

                    // The framework's reader needs no space before the next one.
                    if (p < end && isNameByte (*p))
                        out->append (' ');
                }
            }

            // Text up to the next '<', or (with a quote) a value up to its
            // closing quote. Text may end early, at a piece's end.
            void characters (char quote)
            {
                const bool inValue = quote != 0;
                const auto* run = p;
                const auto keepRun = [this, &run]
                { out->append (run, p); };

                while (p < end)
                {
                    const auto c = *p;

                    if (inValue ? c == quote : c == '<')
                        break;

                    const auto byte = (unsigned char) c;

                    if (byte >= 0x20 && byte < 0x80 && c != '&' && c != '>')
                    {
                        ++p;
                        continue;
                    }

                    keepRun();

                    if (c == '&')
                    {
                        reference();
                    }
                    else if (c == '>')
                    {
                        out->append (inValue ? ">" : "&gt;"); // "]]>" may not stand in text
                        ++p;
                    }
                    else if (byte >= 0x80)
                    {
                        nonAsciiCharacter();
                    }
                    else
                    {
                        // A value keeps its tabs and line breaks as written;
                        // expat would read them as spaces.
                        if (inValue && (c == '\t' || c == '\n' || c == '\r'))
                            out->append (c == '\t' ? "&#9;" : c == '\n' ? "&#10;"
                                                                        : "&#13;");
                        else if (c == '\t' || c == '\n' || c == '\r')
                            out->append (c);

                        ++p;
                    }

                    run = p;

                    if (! inValue && out->isFull())
                        return;
                }

                keepRun();
            }

            // One UTF-8 sequence: kept unless it is a character XML forbids;
            // a malformed one is passed on for expat to refuse.
            void nonAsciiCharacter()
            {
                const auto lead = (unsigned char) *p;
                const int length = lead >= 0xf8 ? 1 : lead >= 0xf0 ? 4
                                                  : lead >= 0xe0   ? 3
                                                  : lead >= 0xc0   ? 2
                                                                   : 1;
                juce::uint32 code = lead & (0x7fu >> length);

                for (int i = 1; i < length; ++i)
                {
                    if (end - p <= i || ((unsigned char) p[i] & 0xc0u) != 0x80u)
                    {
                        out->append (*p++);
                        return;
                    }

                    code = (code << 6) | ((unsigned char) p[i] & 0x3fu);
                }

                if (length == 1)
                {
                    out->append (*p++);
                    return;
                }

                if (StoredFiles::isXmlCharacter ((juce::juce_wchar) code) || code < 0x80)
                    out->append (p, p + length);

                p += length;
            }

            // At '&': the five named entities in any case, a character
            // reference (dropped when XML forbids its character); anything
            // else is passed on as a bare '&', which expat refuses.
            void reference()
            {
                const auto isNamed = [this] (std::string_view name)
                {
                    if ((size_t) (end - p - 1) < name.size())
                        return false;

                    // ASCII letters in either case; ';' stays as it is.
                    for (size_t i = 0; i < name.size(); ++i)
                        if ((p[1 + i] | (name[i] == ';' ? 0 : 0x20)) != name[i])
                            return false;

                    return true;
                };

                for (std::string_view name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                {
                    if (isNamed (name))
                    {
                        out->append ('&');
                        out->append (name);
                        p += 1 + name.size();
                        return;
                    }
                }

                if (startsWith (p, end, "&#"))
                {
                    const auto* q = p + 2;
                    const bool hexadecimal = q < end && (*q == 'x' || *q == 'X');
                    q += hexadecimal ? 1 : 0;

                    // Held just beyond Unicode: no overflow, whatever the digits.
                    constexpr juce::uint32 beyondUnicode = 0x110000;
                    juce::uint32 code = 0;
                    const auto* digits = q;

                    for (; q < end; ++q)
                    {
                        const int digit = hexadecimal                ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *q)
                                          : (*q >= '0' && *q <= '9') ? *q - '0'
                                                                     : -1;

                        if (digit < 0)
                            break;

                        code = std::min (code * (hexadecimal ? 16u : 10u) + (juce::uint32) digit, beyondUnicode);
                    }

                    if (q > digits && q < end && *q == ';')
                    {
                        if (StoredFiles::isXmlCharacter ((juce::juce_wchar) code))
                        {
                            out->append ("&#");
                            out->append (std::to_string (code));
                            out->append (';');
                        }

                        p = q + 1;
                        return;
                    }
                }

                out->append (*p++);
            }

            void characterData()
            {
                const auto* start = p + 9;
                const auto* close = find (start, end, "]]>");

                if (close == end)
                    return passTheRest();

                out->append ("<![CDATA[");
                p = start;

                while (p < close)
                {
                    const auto byte = (unsigned char) *p;

                    if (byte >= 0x80)
                        nonAsciiCharacter();
                    else if (byte >= 0x20 || isSpace (*p))
                        out->append (*p++);
                    else
                        ++p;
                }

                out->append ("]]>");
                p = close + 3;
            }

            const char* p;
            const char* const end;
            Pieces& parserPieces;
            Pieces discarded; // a repeated attribute, never handed to the parser
            Pieces* out = &parserPieces;
            std::unordered_set<std::string_view> attributeNames; // of the start tag being read
            int depth = 0; // elements open, as far as the text shows
        };

        //==============================================================================
        // Builds the tree from the parser's callbacks. Every step appends or
        // looks up in constant time (children are linked in once their parent
        // closes), so the whole reading stays linear.
        class TreeBuilder
        {
        public:
            TreeBuilder (XML_Parser p, int depthLimit, const ElementCallback* documentCallback, const ElementCallback* childCallback)
                : parser (p), maximumDepth (depthLimit), onDocumentElement (documentCallback), onChildElement (childCallback)
            {
                XML_SetUserData (parser, this);
                XML_SetElementHandler (parser, startElement, endElement);
                XML_SetCharacterDataHandler (parser, characterData);
                XML_SetCdataSectionHandler (parser, startCharacterData, endCharacterData);
                ExpatParser::refuseDocumentTypes<TreeBuilder> (parser);
            }

            juce::String problem;
            bool callbackRefused = false;
            std::unique_ptr<juce::XmlElement> document;

            void refuse (const char* why)
            {
                if (problem.isEmpty())
                    problem = why;

                stop();
            }

        private:
            bool childByChild() const noexcept { return onChildElement != nullptr; }

            void stop()
            {
                stopped = true;
                XML_StopParser (parser, XML_FALSE);
            }

            // Each name goes to the framework's string pool once per document.
            const juce::Identifier* identifierFor (const XML_Char* name)
            {
                scratchName.assign (name);

                if (const auto found = names.find (scratchName); found != names.end())
                    return &found->second;

                if ((int) names.size() >= maximumNames)
                {
                    refuse ("more different names than any file of ours");
                    return nullptr;
                }

                const auto* written = name[0] == nameMark ? name + 1 : name;
                return &names.emplace (scratchName, juce::Identifier (juce::String::fromUTF8 (written))).first->second;
            }

            void addText (const std::string& text)
            {
                // Text directly inside the document element is nobody's when
                // its children are handed over one by one.
                if (open.empty() || (childByChild() && open.size() == 1))
                    return;

                open.back().children.emplace_back (
                    juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), (int) text.size())));
            }

            // The text since the last tag, unless it is white space alone.
            void endRun()
            {
                if (runHasContent)
                    addText (run);

                run.clear();
                runHasContent = false;
            }

            static bool holdsMoreThanWhiteSpace (const XML_Char* text, int length)
            {
                const auto* end = text + length;

                for (juce::CharPointer_UTF8 c (text); c.getAddress() < end;)
                    if (! juce::CharacterFunctions::isWhitespace (c.getAndAdvance()))
                        return true;

                return false;
            }

            static void startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
            {
                auto& self = *static_cast<TreeBuilder*> (userData);

                if (self.stopped)
                    return;

                self.endRun();

                if ((int) self.open.size() >= self.maximumDepth)
                    return self.refuse ("elements nested deeper than any file of ours");

                const int numAttributes = ExpatParser::countAttributes (attributes, maximumAttributes);

                if (numAttributes < 0)
                    return self.refuse ("an element with more attributes than any file of ours");

                const auto* tag = self.identifierFor (name);

                if (tag == nullptr)
                    return;

                auto element = std::make_unique<juce::XmlElement> (*tag);

                for (int i = 0; i < numAttributes; ++i)
                {
                    const auto* attributeName = self.identifierFor (attributes[2 * i]);

                    if (attributeName == nullptr)
                        return;

                    element->setAttribute (*attributeName, juce::String::fromUTF8 (attributes[2 * i + 1]));
                }

                self.open.push_back ({ std::move (element), {} });

                if (self.childByChild() && self.open.size() == 1 && ! (*self.onDocumentElement) (*self.open.back().element))
                {
                    self.callbackRefused = true;
                    self.stop();
                }
            }

            static void endElement (void* userData, const XML_Char*)
            {
                auto& self = *static_cast<TreeBuilder*> (userData);

                if (self.stopped)
                    return;

                self.endRun();

                auto closed = std::move (self.open.back());
                self.open.pop_back();

                for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                    closed.element->prependChildElement (child->release());

                if (self.open.empty())
                {
                    if (! self.childByChild())
                        self.document = std::move (closed.element);
                }
                else if (self.childByChild() && self.open.size() == 1)
                {
                    if (! (*self.onChildElement) (*closed.element))
                    {
                        self.callbackRefused = true;
                        self.stop();
                    }
                }
                else
                {
                    self.open.back().children.push_back (std::move (closed.element));
                }
            }

            static void characterData (void* userData, const XML_Char* text, int length)
            {
                auto& self = *static_cast<TreeBuilder*> (userData);

                if (self.stopped || self.open.empty())
                    return;

                if (self.inCharacterData)
                {
                    self.characterDataText.append (text, (size_t) length);
                    return;
                }

                self.run.append (text, (size_t) length);

                if (! self.runHasContent)
                    self.runHasContent = holdsMoreThanWhiteSpace (text, length);
            }

            static void startCharacterData (void* userData)
            {
                auto& self = *static_cast<TreeBuilder*> (userData);

                if (self.stopped)
                    return;

                self.endRun();
                self.inCharacterData = true;
                self.characterDataText.clear();
            }

            // A section is a text element of its own, empty or white space alone as well.
            static void endCharacterData (void* userData)
            {
                auto& self = *static_cast<TreeBuilder*> (userData);

                if (self.stopped)
                    return;

                self.inCharacterData = false;
                self.addText (self.characterDataText);
            }

            struct OpenElement
            {
                std::unique_ptr<juce::XmlElement> element;
                std::vector<std::unique_ptr<juce::XmlElement>> children;
            };

            XML_Parser parser;
            const int maximumDepth;
            const ElementCallback* onDocumentElement;
            const ElementCallback* onChildElement;
            bool stopped = false;

            std::vector<OpenElement> open;
            std::unordered_map<std::string, juce::Identifier> names;
            std::string scratchName;

            std::string run; // text since the last tag
            bool runHasContent = false;
            bool inCharacterData = false;
            std::string characterDataText;
        };

        bool readText (const char* text, size_t numBytes, int maximumDepth, const ElementCallback* onDocumentElement, const ElementCallback* onChildElement,
                       std::unique_ptr<juce::XmlElement>* document, juce::String* problem)
        {
            if (auto watch = readWatch.load())
                watch (numBytes);

            const auto refuse = [problem] (const juce::String& why)
            {
                if (problem != nullptr)
                    *problem = why;

                return false;
            };

            const auto parser = ExpatParser::create();

            if (parser == nullptr)
                return refuse ("no memory to read it");

            TreeBuilder builder (parser.get(), maximumDepth, onDocumentElement, onChildElement);
            Pieces pieces (parser.get());
            StrictForm (text, text + numBytes, pieces).write();

            if (pieces.finish())
            {
                if (document != nullptr)
                    *document = std::move (builder.document);

                return true;
            }

            if (builder.callbackRefused)
                return false;

            if (builder.problem.isNotEmpty())
                return refuse (builder.problem);

            if (pieces.tooLarge)
                return refuse ("too large");

            return refuse ("not well-formed XML (" + juce::String (XML_ErrorString (XML_GetErrorCode (parser.get()))) + ")");
        }
    }

    std::unique_ptr<juce::XmlElement> read (const char* text, size_t numBytes, int maximumDepth, juce::String* problem)
    {
        std::unique_ptr<juce::XmlElement> document;
        readText (text, numBytes, maximumDepth, nullptr, nullptr, &document, problem);
        return document;
    }

    bool readChildByChild (const char* text, size_t numBytes, int maximumDepth, const ElementCallback& onDocumentElement,
                           const ElementCallback& onChildElement, juce::String* problem)
    {
        return readText (text, numBytes, maximumDepth, &onDocumentElement, &onChildElement, nullptr, problem);
    }

    void watchReads (ReadWatch watch) noexcept
    {
        readWatch.store (watch);
    }
}
