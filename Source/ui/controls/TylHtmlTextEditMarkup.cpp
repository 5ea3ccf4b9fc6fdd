/*
 * Reads a page of markup one character at a time and turns it into calls on the view. Plain text
 * collects into a run that is inserted whenever a tag or entity begins. Tags change the view's
 * font, colour, list, table and link state or insert line breaks, and entities become single
 * characters. Blanks collapse as a browser collapses them, except inside a pre block, whose text
 * goes in as written until its end tag. The reader lives for one setHtml call, but everything it
 * sets on the view outlasts it, so a look opened in one call is still in force in the next.
 */
#include "ui/controls/TylHtmlTextEdit.h"

// The markup side of the HTML view: the tags, entities and blanks of a page
// turned into the view's insertions and look changes.

namespace
{
// Point height of pre blocks, drawn in the default monospaced face; the face and size from before
// the block come back at its end tag.
constexpr float preformattedFontHeight = 12.0f;
// Put between table cells after the first on a row, so "<td>A<td>B" reads "A | B".
const char* const tableCellSeparator = "| ";

// An attribute value as our pages write it: name="value". The value starts
// after the first name= and ends before the next double quote from its second
// character on, so an unquoted value reads as empty.
juce::String readAttribute (const juce::String& tagText, const juce::String& name, const char* charactersToRemove = "\"")
{
    const auto key = name + "=";
    auto start = tagText.indexOf (key);

    if (start < 0)
        return {};

    start += key.length();
    // Example: in img src="a.png" width="40" the key src= ends at the opening quote, end is the
    // closing quote, and the substring "a.png loses its quote to give a.png.
    const auto end = tagText.indexOfChar (start + 1, '"');
    return tagText.substring (start, end).removeCharacters (charactersToRemove);
}

juce::Colour colourFromHex (const juce::String& text)
{
    // Gives a six-digit RGB value full opacity: "FF8800" becomes 0xFFFF8800. Text with no hex
    // digits gives opaque black.
    return juce::Colour ((juce::uint32) 0xFF000000u + (juce::uint32) text.getHexValue32());
}

juce::String tagNameOf (const juce::String& tagText)
{
    // The tag's name is what comes before the first blank, so "td class=x" gives "td" and a bare
    // "td" stays whole.
    return tagText.upToFirstOccurrenceOf (" ", false, false).trim();
}

bool isHeadingLevelTag (const juce::String& tagText, const char* prefix)
{
    // Used for h1 to h4 and their end tags: the prefix must lead and one of the digits 1 to 4 must
    // appear somewhere in the tag, so "hr" does not match.
    return tagText.startsWithIgnoreCase (prefix) && tagText.containsAnyOf ("1234");
}
}

//==============================================================================
// One pass over one piece of markup. The view keeps the look (font, colours,
// list, open link) between passes; the reader keeps what belongs to one text.
class TylHtmlTextEdit::MarkupReader
{
public:
    // Only a reference is kept, so the view must outlive the read call.
    explicit MarkupReader (TylHtmlTextEdit& viewToFill) : view (viewToFill) {}

    void read (const juce::String& html)
    {
        // With CRLF folded to one line feed, every line end is a single character for the blank
        // collapsing in addToRun.
        const auto text = html.replace ("\r\n", "\n");

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            readCharacter (*p);

        // Only a pre end tag is ever left pending; if the markup stops right after it, its look
        // change still has to happen here.
        if (endTagPending)
            handlePendingEndTag();

        // Any text after the last tag is still in the run.
        insertRun();
    }

private:
    void readCharacter (juce::juce_wchar c)
    {
        // A pending pre end tag is handled before the character that follows it, so that character
        // already gets the restored font.
        if (endTagPending)
        {
            handlePendingEndTag();

            // The line break that follows a preformatted block belongs to it.
            if (juce::CharacterFunctions::isWhitespace (c))
                return;
        }

        // Inside pre, tabs, angle brackets and ampersands are all kept as text; only the end tag
        // stops the block.
        if (preformatted)
        {
            readPreformatted (c);
            return;
        }

        // Outside pre a tab is dropped outright, also inside tags and entities, instead of being
        // read as a blank.
        if (c == '\t')
            return;

        if (inTag)
        {
            readTagCharacter (c);
            return;
        }

        if (inEntity)
        {
            readEntityCharacter (c);
            return;
        }

        if (c == '<')
        {
            // The run so far goes in with the look that was in force before this tag changes it.
            insertRun();
            inTag = true;
            return;
        }

        if (c == '&')
        {
            insertRun();
            inEntity = true;
            entityName.clear();
            return;
        }

        addToRun (c);
    }

    void readPreformatted (juce::juce_wchar c)
    {
        // A tab in preformatted text becomes three spaces.
        if (c == '\t')
            run << "   ";
        else
            run << juce::String::charToString (c);

        // The end tag is found when its text arrives at the tail of the run, in any case. It is
        // cut out, the block's text is inserted in the pre look, and the look change is left for
        // the next character.
        if (run.endsWithIgnoreCase ("</pre>"))
        {
            run = run.replace ("</pre>", "", true);
            insertRun();
            preformatted = false;
            tagText = "/pre";
            endTagPending = true;
        }
    }

    void readTagCharacter (juce::juce_wchar c)
    {
        if (c != '>')
        {
            tagText << juce::String::charToString (c);
            return;
        }

        // Comments never reach handleTag: they collect until a ">" arrives after "--", so "<!-- a
        // > b -->" ends only at the last ">".
        if (tagText.startsWith ("!--"))
        {
            if (! tagText.endsWith ("--"))
                return;   // a ">" inside a comment: the comment goes on
        }
        else
        {
            // tagText holds everything between < and >, attributes included, with no case folding.
            handleTag (tagText);
        }

        tagText.clear();
        inTag = false;
    }

    void readEntityCharacter (juce::juce_wchar c)
    {
        if (c == '<')
        {
            // An "&" that never ended: what it swallowed is dropped, and the
            // tag is read as a tag.
            inEntity = false;
            inTag = true;
            return;
        }

        // An entity name collects until ";".
        if (c != ';')
        {
            entityName << juce::String::charToString (c);
            return;
        }

        inEntity = false;
        // Unknown names give empty text and vanish with nothing inserted.
        const auto text = entityText (entityName);

        if (text.isNotEmpty())
        {
            view.insertText (text);

            // A blank after an entity is a word gap of its own ("Bass &amp;
            // Treble"), not a repeat of the blank before it.
            lastKept = 0;
        }
    }

    static juce::String entityText (const juce::String& name)
    {
        // nbsp is inserted as an ordinary space.
        if (name == "nbsp")   return " ";
        if (name == "amp")    return "&";
        if (name == "quot")   return "\"";
        if (name == "lt")     return "<";
        if (name == "gt")     return ">";
        if (name == "laquo")  return juce::String::charToString ((juce::juce_wchar) 0x00AB);
        if (name == "raquo")  return juce::String::charToString ((juce::juce_wchar) 0x00BB);

        // Only decimal references are read: "#169" gives U+00A9, while a hex form such as "#x41"
        // fails the digit test and gives nothing. At most seven digits keep getIntValue in range,
        // and zero, surrogates and values past the last code point also give nothing.
        if (name.startsWithChar ('#'))
        {
            const auto digits = name.substring (1);

            if (digits.isNotEmpty() && digits.length() <= 7 && digits.containsOnly ("0123456789"))
            {
                const auto code = digits.getIntValue();

                if (code > 0 && code < 0x110000 && ! (code >= 0xD800 && code <= 0xDFFF))
                    return juce::String::charToString ((juce::juce_wchar) code);
            }
        }

        return {};
    }

    // Runs of blanks and line ends read as one space; blanks after a line
    // break are dropped.
    void addToRun (juce::juce_wchar c)
    {
        // After a line break, a source line end or blank would start the new line with a space, so
        // both are skipped; other characters pass.
        if (lastKept == '\n' && (c == '\n' || c == ' '))
            return;

        // A line end in the source counts as a blank.
        const auto added = c == '\n' ? (juce::juce_wchar) ' ' : c;

        // Example: "a \n  b" keeps "a" and one space, drops the line end and the later blanks as
        // repeats of that space, and gives "a b".
        if (lastKept == ' ' && added == ' ')
            return;

        run << juce::String::charToString (added);
        lastKept = added;
    }

    void insertRun()
    {
        if (run.isNotEmpty())
        {
            // insertText batches consecutive runs that share a look.
            view.insertText (run);
            run.clear();
        }
    }

    void insertLineBreaks (const juce::String& breaks)
    {
        view.insertText (breaks);
        // Marks a fresh line, so the source blanks that follow are dropped.
        lastKept = '\n';
    }

    //==============================================================================
    void handlePendingEndTag()
    {
        endTagPending = false;
        handleTag (tagText);
        // tagText held the "/pre" set by readPreformatted; it is emptied so the next tag starts
        // clean.
        tagText.clear();
    }

    void handleTag (const juce::String& tag)
    {
        auto& v = view;
        // Several tests below compare the whole tag text case-sensitively, so "b" matches <b> but
        // not <B> or <b class=x>; the table tags compare only the name and ignore case. The first
        // matching branch wins.
        const auto name = tagNameOf (tag);

        if (tag.startsWithIgnoreCase ("br ") || tag == "br")
        {
            insertLineBreaks ("\n");
        }
        else if (tag == "i" || tag == "em")
        {
            v.style |= juce::Font::italic;
            v.applyFont();
        }
        else if (tag == "/i" || tag == "/em")
        {
            // Flipping the bit undoes the opening tag's |=.
            v.style ^= juce::Font::italic;
            v.applyFont();
        }
        else if (tag == "b" || tag == "strong")
        {
            v.style |= juce::Font::bold;
            v.applyFont();
        }
        else if (tag == "/b" || tag == "/strong")
        {
            v.style ^= juce::Font::bold;
            v.applyFont();
        }
        else if (tag == "u")
        {
            v.style |= juce::Font::underlined;
            v.applyFont();
        }
        else if (tag == "/u")
        {
            v.style ^= juce::Font::underlined;
            v.applyFont();
        }
        else if (tag.startsWithIgnoreCase ("a "))
        {
            openLink (tag);
        }
        else if (tag == "/a")
        {
            closeLink();
        }
        else if (tag.startsWithIgnoreCase ("font "))
        {
            readFontAttributes (tag);
        }
        else if (tag == "/font")
        {
            v.face = v.savedFace;
            v.size = v.savedSize;
            v.applyFont();
            v.colour = v.savedColour;
            v.applyColour();
        }
        else if (tag == "small" || tag == "big")
        {
            v.savedSize = v.size;
            // There is a single saved slot: size 18 becomes 13.5 under small, and the end tag
            // brings back 18.
            v.size *= tag == "small" ? 0.75f : 1.25f;
            v.applyFont();
        }
        else if (tag == "/small" || tag == "/big")
        {
            v.size = v.savedSize;
            v.applyFont();
        }
        else if (tag.startsWithIgnoreCase ("ul") || tag.startsWithIgnoreCase ("ol"))
        {
            // Any ul or ol tag restarts numbering at 1; nested lists share this one state.
            v.orderedList = tag.startsWithIgnoreCase ("ol");
            v.listNumber = 1;
        }
        else if (tag.startsWithIgnoreCase ("li"))
        {
            // Each item starts its own line, indented two spaces: "  1. " in an ordered list, "  -
            // " otherwise.
            view.insertText (v.orderedList ? "\n  " + juce::String (v.listNumber) + ". " : juce::String ("\n  - "));
            ++v.listNumber;
        }
        else if (tag.startsWithIgnoreCase ("/ul") || tag.startsWithIgnoreCase ("/ol"))
        {
            insertLineBreaks ("\n");
            v.orderedList = false;
        }
        else if (isHeadingLevelTag (tag, "h"))
        {
            const auto last = tag.getLastCharacter();
            // Example: h2 gives level 2 and size (10-2)*4 = 32; h1 gives 36 and h4 gives 24. A tag
            // whose last character is not a digit gives level 0 and size 40.
            const auto level = juce::CharacterFunctions::isDigit (last) ? (int) (last - '0') : 0;
            v.savedSize = v.size;
            v.size = (float) ((10 - level) * 4);
            v.applyFont();
        }
        else if (isHeadingLevelTag (tag, "/h"))
        {
            v.size = v.savedSize;
            v.applyFont();
            // Every heading ends with a blank line.
            insertLineBreaks ("\n\n");
        }
        else if (tag.startsWithIgnoreCase ("p ") || tag == "p")
        {
            insertLineBreaks ("\n");

            // A paragraph's style stays in force after </p>, which only breaks the line.
            if (tag.contains ("style"))
                parseInlineStyle (readAttribute (tag, "style"), true);
        }
        else if (tag == "/p")
        {
            insertLineBreaks ("\n");
        }
        else if (tag.startsWithIgnoreCase ("span "))
        {
            // With save set, size, colour and face are copied into the saved slots that /span
            // reads back.
            if (tag.contains ("style"))
                parseInlineStyle (readAttribute (tag, "style"), true);
        }
        else if (tag == "/span")
        {
            v.size = v.savedSize;
            v.colour = v.savedColour;
            v.face = v.savedFace;
            // A span end clears every style flag, not only the ones the span set.
            v.style = 0;
            v.applyFont();
            v.applyColour();
        }
        else if (tag.startsWithIgnoreCase ("pre"))
        {
            // A pre block starts plain: its style flags are cleared before the face and size are
            // saved and swapped for monospace.
            v.style = 0;
            v.savedFace = v.face;
            v.savedSize = v.size;
            v.size = preformattedFontHeight;
            v.face = juce::Font::getDefaultMonospacedFontName();
            v.applyFont();

            // Passing false leaves the saved slots holding the look from before the block, which
            // /pre restores.
            if (tag.contains ("style"))
                parseInlineStyle (readAttribute (tag, "style"), false);

            // From here on, readCharacter sends everything to readPreformatted.
            preformatted = true;
        }
        else if (tag == "/pre")
        {
            v.size = v.savedSize;
            v.face = v.savedFace;
            v.applyFont();
            v.colour = v.savedColour;
            v.applyColour();
            preformatted = false;
        }
        else if (tag.startsWithIgnoreCase ("img "))
        {
            // A width of 0 asks insertPicture for the picture's own size.
            const auto width = tag.contains ("width") ? readAttribute (tag, "width").getIntValue() : 0;

            // When insertPicture added line feeds, the blanks after the tag are dropped as they
            // are after a line break.
            if (v.insertPicture (readAttribute (tag, "src"), width))
                lastKept = '\n';
        }
        else if (name.equalsIgnoreCase ("tr"))
        {
            insertLineBreaks ("\n");
            v.tableCellNumber = 0;
        }
        else if (tag.equalsIgnoreCase ("/tr"))
        {
            lastKept = '\n';   // the blanks between rows are no text
        }
        else if (name.equalsIgnoreCase ("td") || name.equalsIgnoreCase ("th"))
        {
            // The first cell of a row gets no separator; later cells get "| ", with a space in
            // front unless a blank was just kept. Example: "<td>A<td>B" inserts " | " after A,
            // giving "A | B".
            if (v.tableCellNumber++ > 0)
            {
                view.insertText (lastKept == ' ' ? juce::String (tableCellSeparator) : " " + juce::String (tableCellSeparator));
                lastKept = ' ';
            }

            if (name.equalsIgnoreCase ("th"))
            {
                v.style |= juce::Font::bold;
                v.applyFont();
            }
        }
        else if (tag.equalsIgnoreCase ("/th"))
        {
            // Bold is cleared outright rather than flipped.
            v.style &= ~juce::Font::bold;
            v.applyFont();
        }
        else if (name.equalsIgnoreCase ("table") || tag.equalsIgnoreCase ("/table"))
        {
            insertLineBreaks ("\n");
        }
        // Every other tag is dropped without a trace.
    }

    void openLink (const juce::String& tag)
    {
        auto& v = view;

        if (! tag.containsIgnoreCase ("href"))
        {
            // A named anchor: a place, not a link.
            v.readingAnchor = true;
            return;
        }

        v.readingAnchor = false;
        v.savedColour = v.colour;
        // A link replaces all style flags with underline alone, and the current colour is saved
        // for /a.
        v.style = juce::Font::underlined;
        v.applyFont();
        v.colour = v.linkColour;
        v.applyColour();

        const auto hrefStart = tag.indexOfIgnoreCase ("href=");
        // The target is the tag text after href= with its quotes removed: a href="page2" gives
        // page2.
        v.linkTarget = hrefStart >= 0 ? tag.substring (hrefStart + 5).removeCharacters ("\"") : juce::String();
        // The link covers the characters inserted between here and /a, counted by the view's
        // position.
        v.linkStart = v.position;
        // Keeps linkEnd from lying before linkStart while the link is open.
        v.linkEnd = juce::jmax (v.linkEnd, v.linkStart);
    }

    void closeLink()
    {
        auto& v = view;

        if (v.readingAnchor)
        {
            v.readingAnchor = false;
            return;
        }

        v.style ^= juce::Font::underlined;
        v.applyFont();
        v.colour = v.savedColour;
        v.applyColour();
        v.linkEnd = v.position;
        // A recorded range therefore never has start after end; an empty range matches no
        // character.
        v.linkStart = juce::jmin (v.linkStart, v.linkEnd);
        v.links.add ({ v.linkTarget, v.linkStart, v.linkEnd });
    }

    void readFontAttributes (const juce::String& tag)
    {
        auto& v = view;

        if (tag.contains ("size"))
        {
            v.savedSize = v.size;
            // The size is read as a point height, not on the 1-7 scale, so size="14" gives 14.
            // Each attribute saves only its own value before changing it.
            v.size = (float) readAttribute (tag, "size").getDoubleValue();
            v.applyFont();
        }

        if (tag.contains ("color"))
        {
            v.savedColour = v.colour;
            // Quotes and the leading # are both stripped: color="#FF0000" gives opaque red.
            v.colour = colourFromHex (readAttribute (tag, "color", "\"#"));
            v.applyColour();
        }

        if (tag.contains ("face"))
        {
            v.savedFace = v.face;
            v.face = readAttribute (tag, "face");
            v.applyFont();
        }
    }

    void parseInlineStyle (const juce::String& styleText, bool save)
    {
        auto& v = view;

        if (save)
        {
            v.savedSize = v.size;
            v.savedColour = v.colour;
            v.savedFace = v.face;
        }

        // Declarations split on ";" and then on ":", and single quotes group characters so a
        // quoted family name is not split.
        for (const auto& declaration : juce::StringArray::fromTokens (styleText, ";", "'"))
        {
            const auto parts = juce::StringArray::fromTokens (declaration, ":", "'");

            if (parts.size() < 2)
                continue;

            const auto name = parts[0].trim();
            const auto value = parts[1].trim();

            if (name == "text-decoration" && value.contains ("underline"))
                v.style |= juce::Font::underlined;
            else if (name == "font-weight" && value.contains ("bold"))
                v.style |= juce::Font::bold;
            else if (name == "font-size" && value.contains ("px"))
                v.size = (float) value.replace ("px", "").getIntValue();
            else if (name == "font-family")
                v.face = value.removeCharacters ("'");
            else if (name == "color")
            {
                // Colour takes effect at once; font changes collect and are applied once after the
                // loop.
                v.colour = colourFromHex (value.removeCharacters ("#"));
                v.applyColour();
            }
        }

        v.applyFont();
    }

    TylHtmlTextEdit& view;
    juce::String run, tagText, entityName;
    bool inTag = false, inEntity = false, preformatted = false, endTagPending = false;
    juce::juce_wchar lastKept = 0;
};

void TylHtmlTextEdit::setHtml (const juce::String& html)
{
    // A new reader each call starts outside any tag, entity or pre block, while the view's look
    // carries over.
    MarkupReader (*this).read (html);
    // The reader's last run may still be waiting in the view's batch.
    flushInsertions();
    textHeight = textEditor->getTextHeight();

    // In mobile style the editor sits in the viewport, which is laid out again for the new text
    // height.
    if (mobileStyle)
        resized();
}

