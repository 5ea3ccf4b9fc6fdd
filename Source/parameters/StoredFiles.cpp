#include "parameters/StoredFiles.h"

#include "parameters/StoredFileLock.h"
#include "parameters/XmlTreeReader.h"
#include "platform/LockedNewFile.h"
#include "platform/RegularFiles.h"
#include "platform/SecureRandom.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace StoredFiles
{
    namespace
    {
        using CharPointer = juce::String::CharPointerType;

        constexpr juce::juce_wchar byteOrderMark = 0xfeff;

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

        // Inside an opening tag, after its name: attributes exactly as the
        // parser reads them (name, '=', quoted value) up to "/>" or ">". Any
        // other character would make the parser stop reading the tag there
        // and take what follows as text, where the scan would not look for
        // escapes. False when the tag must be refused; an incomplete tag sets
        // ended, and the parser fails on it without harm.
        bool skipTagAttributes (CharPointer& p, bool& selfClosing, bool& ended)
        {
            for (;;)
            {
                p.incrementToEndOfWhitespace();
                const auto c = *p;

                if (c == 0)
                {
                    ended = true;
                    return true;
                }

                if (c == '/' && p[1] == '>')
                {
                    p += 2;
                    selfClosing = true;
                    return true;
                }

                if (c == '>')
                {
                    ++p;
                    return true;
                }

                if (! isNameCharacter (c))
                    return false;

                while (isNameCharacter (*p))
                    ++p;

                p.incrementToEndOfWhitespace();

                if (*p != '=')
                {
                    ended = p.isEmpty();
                    return ended;
                }

                ++p;
                p.incrementToEndOfWhitespace();
                const auto quote = *p;

                if (quote == 0)
                {
                    ended = true;
                    return true;
                }

                if (quote != '"' && quote != '\'')
                    return false;

                for (++p;;)
                {
                    const auto v = *p;

                    if (v == 0)
                    {
                        ended = true;
                        return true;
                    }

                    if (v == '<')
                        return false;

                    if (v == '&')
                    {
                        if (! skipEscape (p))
                            return false;

                        continue;
                    }

                    ++p;

                    if (v == quote)
                        break;
                }
            }
        }

        // What the scan below refuses, in the words of a report.
        const char* const unknownMarkup = "markup our files never hold";
        const char* const cutShort = "cut short (it ends before its root element closes)";
        const char* const unmatchedClosingTag = "not well-formed XML (a closing tag that does not match its element)";
        const char* const textAfterDocument = "text after the end of its root element";

        struct MarkupCheck
        {
            // Refused before the reader sees it.
            const char* unsafe = nullptr;

            // Not a whole document, though the framework's reader took it
            // for one, and earlier versions of this check said so in these
            // words: a text cut inside a closing tag ("</Progr", which closed
            // every element still open), a closing tag of another name, or
            // anything but white space and comments after the document
            // element (where that reader stopped reading).
            const char* notWhole = nullptr;

            // Ends inside a construct elsewhere: the reader refuses it in its
            // own words (cutShort when it would take it).
            bool endsEarly = false;

            bool hasDocumentElement = false;
        };

        // A strict pre-scan that follows the framework's reader exactly where
        // it matters: every tag, quoted value, escape, comment, CDATA section
        // and processing instruction is stepped over as that reader steps over
        // it, and anything that made it part ways with what the text says (a
        // '<' inside a tag or a value, an unknown escape, a name not right
        // after '<', a tag it would stop reading early, a declaration other
        // than a comment or CDATA, a processing instruction inside the
        // document element, which sent it round forever) is refused, as no
        // file of ours ever holds it. What passes is read as that reader read
        // it (XmlTreeReader). It also tells whether the document is whole:
        // every element closed by a complete closing tag of its own name, and
        // nothing but white space and comments after the document element.
        MarkupCheck checkMarkup (CharPointer text)
        {
            auto p = text;

            // Where each open element's name begins, and its length.
            std::vector<std::pair<CharPointer, int>> openElements;
            bool documentElementBegun = false, documentElementClosed = false;

            const auto notWhole = [] (const char* why) { MarkupCheck check; check.notWhole = why; return check; };
            const auto unsafe = [] (const char* why) { MarkupCheck check; check.unsafe = why; return check; };
            const auto endsEarly = []
            { MarkupCheck check; check.endsEarly = check.hasDocumentElement = true; return check; };

            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                {
                    if (documentElementBegun && ! documentElementClosed)
                        return endsEarly();

                    MarkupCheck check;
                    check.hasDocumentElement = documentElementBegun;
                    return check;
                }

                if (documentElementClosed && ! juce::CharacterFunctions::isWhitespace (c)
                    && ! (c == '<' && (startsWith (p + 1, "!--") || p[1] == '?')))
                    return notWhole (textAfterDocument);

                if (c == '&')
                {
                    if (! skipEscape (p))
                        return unsafe (unknownMarkup);

                    continue;
                }

                ++p;

                if (c != '<')
                    continue;

                if (*p == '?')
                {
                    // Before the document element the framework's reader
                    // skipped processing instructions (the XML declaration
                    // among them) as it skipped comments; inside it, one
                    // followed by text sent it round forever.
                    if (documentElementBegun)
                        return unsafe ("a processing instruction inside the document");

                    ++p;

                    if (! skipPast (p, "?>"))
                        return endsEarly();

                    continue;
                }

                if (*p == '!')
                {
                    // The end is looked for after the whole opening marker,
                    // so "<!-->" does not end a comment.
                    const bool comment = startsWith (p, "!--");
                    const bool characterData = startsWith (p, "![CDATA[");

                    if (! comment && ! characterData)
                        return unsafe (startsWith (p, "!DOCTYPE") ? "a document type declaration" : unknownMarkup);

                    p += comment ? 3 : 8;

                    if (! skipPast (p, comment ? "-->" : "]]>"))
                        return endsEarly();

                    continue;
                }

                if (*p == '/')
                {
                    ++p;
                    const auto name = p;
                    int nameLength = 0;

                    for (; isNameCharacter (*p); ++p)
                        ++nameLength;

                    p.incrementToEndOfWhitespace();

                    if (*p == 0)
                        return notWhole (cutShort);

                    if (openElements.empty() || *p != '>' || openElements.back().second != nameLength
                        || openElements.back().first.compareUpTo (name, nameLength) != 0)
                        return notWhole (unmatchedClosingTag);

                    ++p;
                    openElements.pop_back();
                    documentElementClosed = openElements.empty();
                    continue;
                }

                if (! isNameCharacter (*p))
                    return unsafe (unknownMarkup);

                if ((int) openElements.size() >= maximumXmlDepth)
                    return unsafe ("elements nested deeper than any file of ours");

                documentElementBegun = true;
                const auto name = p;
                int nameLength = 0;

                for (; isNameCharacter (*p); ++p)
                    ++nameLength;

                bool selfClosing = false, ended = false;

                if (! skipTagAttributes (p, selfClosing, ended))
                    return unsafe (unknownMarkup);

                if (ended)
                    return endsEarly();

                if (selfClosing)
                    documentElementClosed = openElements.empty();
                else
                    openElements.emplace_back (name, nameLength);
            }
        }

        // The parser walks malformed UTF-8 past the end of its text (and so
        // would the scan above).
        bool isWellFormedUtf8 (const juce::String& text)
        {
            const auto* bytes = text.toRawUTF8();
            const auto numBytes = std::strlen (bytes);

            return numBytes <= (size_t) std::numeric_limits<int>::max()
                && juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes);
        }
    }

    //==============================================================================
    namespace
    {
        constexpr int temporaryNameHexDigits = 16;

        // A name is tried again only when another file took it meanwhile.
        constexpr int maximumTemporaryNameAttempts = 8;

        juce::String randomHexDigits()
        {
            juce::uint8 bytes[temporaryNameHexDigits / 2] {};

            if (! platform::fillWithSecureRandomBytes (bytes, sizeof (bytes)))
                juce::Random().fillBitsRandomly (bytes, sizeof (bytes));

            return juce::String::toHexString (bytes, (int) sizeof (bytes), 0);
        }

        bool isTemporaryName (const juce::String& name)
        {
            if (! name.startsWithChar ('.') || ! name.endsWith (temporarySuffix))
                return false;

            const auto stem = name.dropLastCharacters ((int) std::strlen (temporarySuffix));
            const auto digits = stem.getLastCharacters (temporaryNameHexDigits);

            return stem.length() > temporaryNameHexDigits + 1 && stem[stem.length() - temporaryNameHexDigits - 1] == '.'
                   && digits.containsOnly ("0123456789abcdef");
        }

        // What juce::TemporaryFile named a hidden temporary file of the
        // target, as earlier versions wrote them.
        bool isEarlierTemporaryName (const juce::String& name, const juce::File& target)
        {
            const auto prefix = "." + target.getFileNameWithoutExtension() + "_temp";
            const auto extension = target.getFileExtension();

            if (! name.startsWith (prefix) || ! name.endsWith (extension))
                return false;

            const auto number = name.substring (prefix.length(), name.length() - extension.length());
            return number.isNotEmpty() && number.containsOnly ("0123456789abcdef");
        }
    }

    struct PendingReplacement::Temporary
    {
        juce::File target;
        int targetPermissions = -1;
        std::unique_ptr<platform::LockedNewFile> file;
        bool replacedTarget = false;
    };

    PendingReplacement::PendingReplacement (const juce::File& target, Access access)
    {
        if (target == juce::File())
        {
            problem = "no file was named";
            return;
        }

        // Through a link, to the file it leads to.
        const auto destination = platform::followLinks (target);
        const auto folder = destination.getParentDirectory();

        if (destination == juce::File())
            problem = platform::describeWriteError (ELOOP);
        else if (destination.isDirectory())
            problem = "it is a folder, not a file";
        else if (platform::isSpecialFile (destination))
            problem = "it is not a regular file";
        else if (! folder.isDirectory())
            problem = "its folder " + folder.getFullPathName() + " does not exist";

        if (problem.isNotEmpty())
            return;

        auto pending = std::make_unique<Temporary>();
        pending->target = destination;

        const auto existing = platform::permissionsOf (destination);
        pending->targetPermissions = existing < 0 ? existing : (access == Access::ownerOnly ? existing & 0700 : existing);

        // Private until its mode is set: the target's own is set last, as
        // the target may deny its owner the writing that comes first.
        const bool privateWhileWritten = access == Access::ownerOnly || existing >= 0;

        // Named after the target, as far as a file name's length allows.
        const auto namePart = destination.getFileName().substring (0, 128);

        for (int attempt = 0; attempt < maximumTemporaryNameAttempts; ++attempt)
        {
            const auto name = "." + namePart + "." + randomHexDigits() + temporarySuffix;
            pending->file = std::make_unique<platform::LockedNewFile> (folder.getChildFile (name), privateWhileWritten);

            if (pending->file->isOpen())
            {
                temporary = std::move (pending);
                return;
            }
        }

        problem = platform::describeWriteError (pending->file->getError());
    }

    PendingReplacement::~PendingReplacement()
    {
        if (temporary != nullptr && ! temporary->replacedTarget)
            temporary->file->remove();
    }

    bool PendingReplacement::isReady() const noexcept
    {
        return temporary != nullptr;
    }

    const juce::File& PendingReplacement::getFile() const noexcept
    {
        static const juce::File none;
        return temporary != nullptr ? temporary->file->getFile() : none;
    }

    bool PendingReplacement::write (const void* data, size_t numBytes)
    {
        if (temporary == nullptr || temporary->replacedTarget)
            return false;

        if (temporary->file->write (data, numBytes))
            return true;

        problem = platform::describeWriteError (temporary->file->getError());
        return false;
    }

    bool PendingReplacement::replaceTarget (juce::int64 expectedBytes)
    {
        if (temporary == nullptr || temporary->replacedTarget)
            return false;

        auto& file = *temporary->file;

        if (! file.sync())
        {
            problem = platform::describeWriteError (file.getError());
            return false;
        }

        // A short write need not have failed where it was made; the size tells.
        if (expectedBytes >= 0 && file.getSize() != expectedBytes)
        {
            problem = "it was cut short while it was written (is the disk full?)";
            return false;
        }

        if (temporary->targetPermissions >= 0 && ! file.setPermissions (temporary->targetPermissions))
        {
            problem = platform::describeWriteError (file.getError());
            return false;
        }

        // One rename, no retries: nothing on this platform holds the file open
        // for a while the way a virus scanner can elsewhere. Made only while
        // the locks held for it still hold.
        bool renameTried = false;
        const auto putInPlace = [&file, &renameTried, this]
        {
            renameTried = true;
            return file.moveOver (temporary->target);
        };
        temporary->replacedTarget = StoredFileLock::commitWhileHeld (putInPlace);

        if (! temporary->replacedTarget)
            problem = renameTried ? platform::describeWriteError (file.getError())
                                  : "it was not put in place, as " + StoredFileLock::whyNothingWasCommitted();

        return temporary->replacedTarget;
    }

    bool replaceWithData (const juce::File& target, const void* data, size_t numBytes, Access access, juce::String* problem)
    {
        PendingReplacement pending (target, access);
        const bool replaced = pending.write (data, numBytes) && pending.replaceTarget ((juce::int64) numBytes);

        if (! replaced && problem != nullptr)
            *problem = pending.getProblem().isNotEmpty() ? pending.getProblem() : juce::String ("it could not be written");

        return replaced;
    }

    bool replaceWithDataIfDifferent (const juce::File& target, const void* data, size_t numBytes, Access access,
                                     juce::String* problem)
    {
        const auto current = readFile (target, (juce::int64) numBytes);

        if (current.status == FileContent::read && current.bytes.matches (data, numBytes))
            return true;

        return replaceWithData (target, data, numBytes, access, problem);
    }

    namespace
    {
        // Every temporary file of ours beside the target (and beside the file
        // a link there leads to: a write through a link makes its temporary
        // file there), and those of the earlier naming for the target, made
        // beside its own path; each folder looked through once.
        juce::Array<juce::File> findTemporaryFiles (const juce::File& target)
        {
            juce::Array<juce::File> found;

            if (target == juce::File())
                return found;

            const auto folder = target.getParentDirectory();
            const auto destinationFolder = platform::followLinks (target).getParentDirectory();

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
            {
                const auto name = entry.getFile().getFileName();

                if (isTemporaryName (name) || isEarlierTemporaryName (name, target))
                    found.add (entry.getFile());
            }

            if (destinationFolder != juce::File() && destinationFolder != folder)
                for (const auto& entry : juce::RangedDirectoryIterator (destinationFolder, false, "*" + juce::String (temporarySuffix),
                                                                        juce::File::findFiles))
                    if (isTemporaryName (entry.getFile().getFileName()))
                        found.add (entry.getFile());

            return found;
        }

        int removeAbandoned (const juce::Array<juce::File>& files)
        {
            int removed = 0;

            for (const auto& file : files)
                if (platform::removeIfAbandoned (file))
                    ++removed;

            return removed;
        }
    }

    int removeStaleTemporaryFiles (const juce::File& target)
    {
        return removeAbandoned (findTemporaryFiles (target));
    }

    int removeStaleTemporaryFilesUnderLock (const juce::File& target)
    {
        // Those found before the lock: a file of ours made meanwhile is held
        // by its writer, and the lock keeps writers of the earlier naming out.
        const auto found = findTemporaryFiles (target);

        if (found.isEmpty())
            return 0;

        const StoredFileLock lock (target, smallFileLockMilliseconds);
        return lock.isLocked() ? removeAbandoned (found) : 0;
    }

    bool replaceWithCopyOf (const juce::File& target, const juce::File& source)
    {
        const auto content = readFile (source, maximumWholeFileBytes);

        if (content.status != FileContent::read)
            return false;

        return replaceWithData (target, content.bytes.getData(), content.bytes.getSize());
    }

    bool replaceWithText (const juce::File& target, const juce::String& text, juce::String* problem)
    {
        juce::MemoryOutputStream bytes;

        if (! bytes.writeText (text, false, false, "\r\n"))
        {
            if (problem != nullptr)
                *problem = "its text could not be made";

            return false;
        }

        return replaceWithData (target, bytes.getData(), bytes.getDataSize(), Access::usual, problem);
    }

    bool isXmlCharacter (juce::juce_wchar c) noexcept
    {
        const auto code = (juce::uint32) c;

        return code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff)
               || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
    }

    juce::String keepToXmlCharacters (const juce::String& text)
    {
        auto p = text.getCharPointer();

        for (auto scan = p; ! scan.isEmpty(); ++scan)
        {
            if (isXmlCharacter (*scan))
                continue;

            juce::String kept;
            kept.preallocateBytes (text.getNumBytesAsUTF8());

            for (; ! p.isEmpty(); ++p)
                if (isXmlCharacter (*p))
                    kept += *p;

            return kept;
        }

        return text;
    }

    namespace
    {
        bool holdsOnlyXmlCharacters (const juce::String& text)
        {
            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
                if (! isXmlCharacter (*p))
                    return false;

            return true;
        }

        bool holdsOnlyXmlCharacters (const juce::XmlElement& element)
        {
            if (element.isTextElement())
                return holdsOnlyXmlCharacters (element.getText());

            for (int i = 0; i < element.getNumAttributes(); ++i)
                if (! holdsOnlyXmlCharacters (element.getAttributeValue (i)))
                    return false;

            for (auto* child : element.getChildIterator())
                if (! holdsOnlyXmlCharacters (*child))
                    return false;

            return true;
        }

        // Values change in place, so the attributes keep their order.
        void keepTreeToXmlCharacters (juce::XmlElement& element)
        {
            if (element.isTextElement())
            {
                element.setText (keepToXmlCharacters (element.getText()));
                return;
            }

            for (int i = 0; i < element.getNumAttributes(); ++i)
                element.setAttribute (element.getAttributeName (i), keepToXmlCharacters (element.getAttributeValue (i)));

            for (auto* child : element.getChildIterator())
                keepTreeToXmlCharacters (*child);
        }
    }

    juce::String toXmlText (const juce::XmlElement& document)
    {
        const juce::XmlElement::TextFormat format;

        if (holdsOnlyXmlCharacters (document))
            return document.toString (format);

        juce::XmlElement kept (document);
        keepTreeToXmlCharacters (kept);
        return kept.toString (format);
    }

    bool replaceWithXml (const juce::File& target, const juce::XmlElement& document)
    {
        const auto text = toXmlText (document);
        return replaceWithData (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    namespace
    {
        // A document that passed the UTF-8 check, its byte-order mark
        // skipped (the reader would take one for text before the document).
        std::unique_ptr<juce::XmlElement> readDocument (CharPointer document, juce::String* problem)
        {
            const auto refuse = [problem] (const juce::String& why) -> std::unique_ptr<juce::XmlElement>
            {
                if (problem != nullptr)
                    *problem = why;

                return {};
            };

            const auto markup = checkMarkup (document);

            if (markup.unsafe != nullptr)
                return refuse (markup.unsafe);

            if (markup.notWhole != nullptr)
                return refuse (markup.notWhole);

            // Read from the text, never from a file: nothing in it can name
            // another file to read.
            juce::String readerProblem;
            const auto* bytes = document.getAddress();
            auto element = XmlTreeReader::read (bytes, std::strlen (bytes), maximumXmlDepth, &readerProblem);

            if (element == nullptr)
            {
                auto rest = document;
                rest.incrementToEndOfWhitespace();
                return refuse (rest.isEmpty() ? juce::String ("no content") : readerProblem);
            }

            if (markup.endsEarly)
                return refuse (cutShort);

            return element;
        }
    }

    std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String* problem)
    {
        if (! isWellFormedUtf8 (text))
        {
            if (problem != nullptr)
                *problem = "text that is not valid UTF-8";

            return {};
        }

        auto document = text.getCharPointer();

        if (*document == byteOrderMark)
            ++document;

        return readDocument (document, problem);
    }

    std::unique_ptr<juce::XmlElement> parseXmlData (const void* data, size_t numBytes, juce::String* problem)
    {
        if (numBytes > (size_t) std::numeric_limits<int>::max())
        {
            if (problem != nullptr)
                *problem = "too large";

            return {};
        }

        return parseXml (juce::String::createStringFromData (data, (int) numBytes), problem);
    }

    std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::String* problem, juce::int64 maximumBytes)
    {
        const auto content = readFile (file, maximumBytes);

        if (content.status != FileContent::read)
        {
            if (problem != nullptr)
                *problem = content.status == FileContent::missing ? juce::String ("could not be read") : content.problem;

            return {};
        }

        return parseXmlData (content.bytes.getData(), content.bytes.getSize(), problem);
    }

    namespace
    {
        bool readElementByElement (CharPointer document, const ElementCallback& onDocumentElement,
                                   const ElementCallback& onChildElement, juce::String* problem)
        {
            const auto markup = checkMarkup (document);

            if (markup.unsafe != nullptr)
            {
                if (problem != nullptr)
                    *problem = markup.unsafe;

                return false;
            }

            // Refused: the whole reading says why, in the words parseXml
            // gives (a damaged file only).
            if (markup.notWhole != nullptr || markup.endsEarly || ! markup.hasDocumentElement)
                return readDocument (document, problem) != nullptr;

            const auto* bytes = document.getAddress();
            return XmlTreeReader::readChildByChild (bytes, std::strlen (bytes), maximumXmlDepth, onDocumentElement,
                                                    onChildElement, problem);
        }
    }

    bool readElementByElement (juce::MemoryBlock& bytes, const ElementCallback& onDocumentElement,
                               const ElementCallback& onChildElement, juce::String* problem)
    {
        const auto numBytes = bytes.getSize();

        if (numBytes >= (size_t) std::numeric_limits<int>::max())
        {
            if (problem != nullptr)
                *problem = "too large";

            return false;
        }

        // UTF-8, the form we write, is read where it lies: a zero byte after
        // it ends the text for the scan (and is taken away again), so a large
        // file is not copied into a string first. Anything else becomes text
        // as parseXmlData makes it.
        const auto* data = static_cast<const juce::uint8*> (bytes.getData());
        const bool utf16 = numBytes >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                                             || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data));
        const size_t skipped = numBytes >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;

        if (utf16 || numBytes < 2 || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data) + skipped,
                                                                              (int) (numBytes - skipped)))
        {
            const auto text = juce::String::createStringFromData (data, (int) numBytes);

            if (! isWellFormedUtf8 (text))
            {
                if (problem != nullptr)
                    *problem = "text that is not valid UTF-8";

                return false;
            }

            const auto document = text[0] == byteOrderMark ? text.substring (1) : text;
            return readElementByElement (document.getCharPointer(), onDocumentElement, onChildElement, problem);
        }

        bytes.append ("", 1);
        const juce::ScopeGuard removeTerminator { [&bytes, numBytes] { bytes.setSize (numBytes); } };
        const auto* text = static_cast<const char*> (bytes.getData()) + skipped;
        return readElementByElement (CharPointer (text), onDocumentElement, onChildElement, problem);
    }

    //==============================================================================
    namespace
    {
        // What kept a file from being read, in a report's words.
        juce::String problemOf (platform::RegularFileRead::Status status, const juce::String& detail)
        {
            return status == platform::RegularFileRead::notRegular ? "not a regular file (" + detail + ")"
                                                                   : "could not be opened (" + detail + ")";
        }
    }

    FileContent readFile (const juce::File& file, juce::int64 maximumBytes)
    {
        auto read = platform::readRegularFile (file, maximumBytes);
        FileContent result;

        switch (read.status)
        {
            case platform::RegularFileRead::missing:
                break;

            case platform::RegularFileRead::notRegular:
            case platform::RegularFileRead::cannotOpen:
                result.status = FileContent::cannotOpen;
                result.problem = problemOf (read.status, read.detail);
                break;

            case platform::RegularFileRead::tooLarge:
                result.status = FileContent::tooLarge;
                result.problem = read.size >= 0 ? "larger than any file of its kind (" + juce::String (read.size) + " bytes)"
                                                : juce::String ("larger than any file of its kind");
                break;

            case platform::RegularFileRead::read:
                result.status = FileContent::read;
                result.bytes.swapWith (read.bytes);
                break;
        }

        return result;
    }

    namespace
    {
        juce::File asideName (const juce::File& file, int number, const char* suffix = unreadableSuffix)
        {
            return file.getSiblingFile (file.getFileName() + suffix
                                        + (number > 1 ? "-" + juce::String (number) : juce::String()));
        }

        // A name with nothing at all there, not even a link to nothing: the
        // copy is a new file of ours, never written through a link.
        bool isFreeName (const juce::File& file)
        {
            return ! file.exists() && ! file.isSymbolicLink();
        }

        // Enough names for every damaged file a user will ever meet.
        constexpr int maximumAsideCopies = 100;
    }

    juce::String whyLeftInPlace (const juce::File& file)
    {
        if (file.isSymbolicLink())
            return "it is reached through a symbolic link";

        if (platform::isSpecialFile (file))
            return "it is not a regular file";

        return {};
    }

    juce::File moveAside (const juce::File& file)
    {
        // A rename moves the path's own entry, never what a link there leads
        // to: a link put in the file's place meanwhile would be moved itself.
        if (file == juce::File() || ! file.existsAsFile() || whyLeftInPlace (file).isNotEmpty())
            return {};

        for (int number = 1; number <= maximumAsideCopies; ++number)
        {
            const auto aside = asideName (file, number);

            const auto moveThere = [&file, &aside]
            { return file.moveFileTo (aside); };

            if (isFreeName (aside))
                return StoredFileLock::commitWhileHeld (moveThere) ? aside : juce::File();
        }

        return {};
    }

    juce::File copyAside (const juce::File& file, const juce::MemoryBlock& content, const char* suffix)
    {
        if (std::strcmp (suffix, unreadableSuffix) == 0 && whyLeftInPlace (file).isNotEmpty())
            return {};

        for (int number = 1; number <= maximumAsideCopies; ++number)
        {
            const auto aside = asideName (file, number, suffix);

            if (isFreeName (aside))
                return replaceWithData (aside, content.getData(), content.getSize()) ? aside : juce::File();

            if (aside.isSymbolicLink())
                continue;

            // Kept already by an earlier start.
            const auto existing = readFile (aside, (juce::int64) content.getSize());

            if (existing.status == FileContent::read && existing.bytes == content)
                return aside;
        }

        return {};
    }

    //==============================================================================
    namespace
    {
        // Why a chosen file was not had, as a sentence for the user.
        juce::String describeForUser (const juce::File& file, platform::RegularFileRead::Status status,
                                      const juce::String& detail, juce::int64 size, juce::int64 maximumBytes)
        {
            const auto name = "The file " + file.getFileName();

            switch (status)
            {
                case platform::RegularFileRead::missing:
                    return file.isDirectory() ? file.getFileName() + " is a folder." : name + " does not exist.";

                case platform::RegularFileRead::notRegular:
                    return name + " is " + problemOf (status, detail) + ".";

                case platform::RegularFileRead::cannotOpen:
                    return name + " " + problemOf (status, detail) + ".";

                case platform::RegularFileRead::tooLarge:
                    return name + " is too large ("
                           + (size >= 0 ? juce::File::descriptionOfSizeInBytes (size) + "; " : juce::String())
                           + "the limit is " + juce::File::descriptionOfSizeInBytes (maximumBytes) + ").";

                case platform::RegularFileRead::read:
                    break;
            }

            return {};
        }
    }

    juce::Result readChosenFile (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& content)
    {
        auto read = platform::readRegularFile (file, maximumBytes);
        content.swapWith (read.bytes);

        if (read.status == platform::RegularFileRead::read)
            return juce::Result::ok();

        content.reset();
        return juce::Result::fail (describeForUser (file, read.status, read.detail, read.size, maximumBytes));
    }

    std::unique_ptr<juce::InputStream> openChosenFile (const juce::File& file, juce::String& problem)
    {
        auto opened = platform::openRegularFile (file);

        if (opened.stream == nullptr)
            problem = opened.status == platform::RegularFileRead::missing ? juce::String ("not found")
                                                                          : problemOf (opened.status, opened.detail);

        return std::move (opened.stream);
    }

    int prepareChosenFileSave (const juce::File& target)
    {
        return removeStaleTemporaryFiles (target);
    }

    bool replaceChosenFile (const juce::File& target, const void* data, size_t numBytes)
    {
        prepareChosenFileSave (target);
        return replaceWithData (target, data, numBytes);
    }

    CheckedRead readOrSetAside (const juce::File& file, juce::int64 maximumBytes, const ContentCheck& isUsable, Keep keep)
    {
        std::shared_ptr<StoredFileLock> lock;

        for (;;)
        {
            auto content = readFile (file, maximumBytes);
            CheckedRead result;
            result.problem = content.problem;
            const bool empty = content.status == FileContent::read && content.bytes.isEmpty();

            switch (content.status)
            {
                case FileContent::missing:
                    return result;

                case FileContent::cannotOpen:
                    result.status = CheckedRead::cannotOpen;
                    return result;

                case FileContent::tooLarge:
                    break;

                case FileContent::read:
                    // A file cut to nothing, as after a power cut: nothing
                    // to keep, and the caller's next write replaces it.
                    if (empty)
                    {
                        result.status = CheckedRead::empty;
                        result.problem = "empty (0 bytes)";

                        if (keep == Keep::byMoving || lock != nullptr)
                        {
                            result.lock = lock;
                            return result;
                        }

                        break;
                    }

                    if (isUsable (content.bytes, result.problem))
                    {
                        result.status = CheckedRead::usable;
                        result.bytes.swapWith (content.bytes);
                        return result;
                    }

                    break;
            }

            // Damaged as far as this look goes; another look under the lock,
            // where no other instance writes it meanwhile.
            if (lock == nullptr)
            {
                lock = std::make_shared<StoredFileLock> (file, smallFileLockMilliseconds);

                if (lock->isLocked())
                    continue;

                result.status = CheckedRead::lockNotHad;
                result.whyLeft = lock->describeFailure();
                return result;
            }

            // Kept by copy only when its bytes are at hand.
            result.aside = keep == Keep::byCopying && content.status == FileContent::read ? copyAside (file, content.bytes)
                                                                                          : moveAside (file);
            result.status = result.aside == juce::File() ? CheckedRead::notKeptAside : CheckedRead::setAside;

            if (result.status == CheckedRead::notKeptAside)
                result.whyLeft = whyLeftInPlace (file);

            result.lock = lock;
            return result;
        }
    }
}
