#include "ui/controls/TylHtmlTextEdit.h"

#include "parameters/NamedResources.h"
#include "ui/controls/HtmlLinkTargets.h"

#include <cmath>

namespace
{
constexpr float defaultFontHeight = 18.0f;
constexpr float preformattedFontHeight = 12.0f;
constexpr juce::uint32 defaultTextColour = 0xFFFFFFFF;
constexpr int textLeftIndent = 5;
constexpr int textTopIndent = 20;
constexpr float textLineSpacing = 1.1f;
constexpr int hoverBoxHeight = 25;
constexpr int hoverOffset = 15;
constexpr float hoverCornerSize = 5.0f;
constexpr juce::uint32 hoverBoxColour = 0xFFF5F5DC;
constexpr int pngBufferBytes = 16384;
constexpr juce::int64 largestPictureFileBytes = 32 * 1024 * 1024;
const char* const defaultFace = "Verdana";
const char* const tableCellSeparator = "| ";

const juce::String& lookupNameOf (const juce::String& fileName, juce::String& storage)
{
    storage = fileName.replace (".", "_").removeCharacters ("-");
    return storage;
}

juce::MemoryBlock embeddedResource (const juce::String& fileName)
{
    juce::String lookupName;
    int size = 0;
    const auto* data = getNamedResource (lookupNameOf (fileName, lookupName).toRawUTF8(), size);
    return data != nullptr && size > 0 ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// Pictures not built into the program may lie beside it while pages are
// written; only plain files of a sensible size are read.
juce::MemoryBlock pictureFileBeside (const juce::String& source)
{
    if (source.isEmpty())
        return {};

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (source);
    juce::MemoryBlock bytes;

    if (file.existsAsFile() && file.getSize() <= largestPictureFileBytes)
        file.loadFileAsData (bytes);

    return bytes;
}

// The typeface names the system has, asked once: an unknown family would
// draw no glyphs at all, so such a face falls back to the default one.
bool isInstalledFace (const juce::String& faceName)
{
    // The framework's own placeholder names ("<Monospaced>" and the like)
    // always resolve to an installed face.
    if (faceName.startsWithChar ('<'))
        return true;

    static const juce::StringArray installed = juce::Font::findAllTypefaceNames();
    return installed.contains (faceName, true);
}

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
    const auto end = tagText.indexOfChar (start + 1, '"');
    return tagText.substring (start, end).removeCharacters (charactersToRemove);
}

juce::Colour colourFromHex (const juce::String& text)
{
    return juce::Colour ((juce::uint32) 0xFF000000u + (juce::uint32) text.getHexValue32());
}

juce::String tagNameOf (const juce::String& tagText)
{
    return tagText.upToFirstOccurrenceOf (" ", false, false).trim();
}

bool isHeadingLevelTag (const juce::String& tagText, const char* prefix)
{
    return tagText.startsWithIgnoreCase (prefix) && tagText.containsAnyOf ("1234");
}
}

//==============================================================================
// One pass over one piece of markup. The view keeps the look (font, colours,
// list, open link) between passes; the reader keeps what belongs to one text.
class TylHtmlTextEdit::MarkupReader
{
public:
    explicit MarkupReader (TylHtmlTextEdit& viewToFill) : view (viewToFill) {}

    void read (const juce::String& html)
    {
        const auto text = html.replace ("\r\n", "\n");

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            readCharacter (*p);

        if (endTagPending)
            handlePendingEndTag();

        insertRun();
    }

private:
    void readCharacter (juce::juce_wchar c)
    {
        if (endTagPending)
        {
            handlePendingEndTag();

            // The line break that follows a preformatted block belongs to it.
            if (juce::CharacterFunctions::isWhitespace (c))
                return;
        }

        if (preformatted)
        {
            readPreformatted (c);
            return;
        }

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
        if (c == '\t')
            run << "   ";
        else
            run << juce::String::charToString (c);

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

        if (tagText.startsWith ("!--"))
        {
            if (! tagText.endsWith ("--"))
                return;   // a ">" inside a comment: the comment goes on
        }
        else
        {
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

        if (c != ';')
        {
            entityName << juce::String::charToString (c);
            return;
        }

        inEntity = false;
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
        if (name == "nbsp")   return " ";
        if (name == "amp")    return "&";
        if (name == "quot")   return "\"";
        if (name == "lt")     return "<";
        if (name == "gt")     return ">";
        if (name == "laquo")  return juce::String::charToString ((juce::juce_wchar) 0x00AB);
        if (name == "raquo")  return juce::String::charToString ((juce::juce_wchar) 0x00BB);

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
        if (lastKept == '\n' && (c == '\n' || c == ' '))
            return;

        const auto added = c == '\n' ? (juce::juce_wchar) ' ' : c;

        if (lastKept == ' ' && added == ' ')
            return;

        run << juce::String::charToString (added);
        lastKept = added;
    }

    void insertRun()
    {
        if (run.isNotEmpty())
        {
            view.insertText (run);
            run.clear();
        }
    }

    void insertLineBreaks (const juce::String& breaks)
    {
        view.insertText (breaks);
        lastKept = '\n';
    }

    //==============================================================================
    void handlePendingEndTag()
    {
        endTagPending = false;
        handleTag (tagText);
        tagText.clear();
    }

    void handleTag (const juce::String& tag)
    {
        auto& v = view;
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
            v.orderedList = tag.startsWithIgnoreCase ("ol");
            v.listNumber = 1;
        }
        else if (tag.startsWithIgnoreCase ("li"))
        {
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
            const auto level = juce::CharacterFunctions::isDigit (last) ? (int) (last - '0') : 0;
            v.savedSize = v.size;
            v.size = (float) ((10 - level) * 4);
            v.applyFont();
        }
        else if (isHeadingLevelTag (tag, "/h"))
        {
            v.size = v.savedSize;
            v.applyFont();
            insertLineBreaks ("\n\n");
        }
        else if (tag.startsWithIgnoreCase ("p ") || tag == "p")
        {
            insertLineBreaks ("\n");

            if (tag.contains ("style"))
                parseInlineStyle (readAttribute (tag, "style"), true);
        }
        else if (tag == "/p")
        {
            insertLineBreaks ("\n");
        }
        else if (tag.startsWithIgnoreCase ("span "))
        {
            if (tag.contains ("style"))
                parseInlineStyle (readAttribute (tag, "style"), true);
        }
        else if (tag == "/span")
        {
            v.size = v.savedSize;
            v.colour = v.savedColour;
            v.face = v.savedFace;
            v.style = 0;
            v.applyFont();
            v.applyColour();
        }
        else if (tag.startsWithIgnoreCase ("pre"))
        {
            v.style = 0;
            v.savedFace = v.face;
            v.savedSize = v.size;
            v.size = preformattedFontHeight;
            v.face = juce::Font::getDefaultMonospacedFontName();
            v.applyFont();

            if (tag.contains ("style"))
                parseInlineStyle (readAttribute (tag, "style"), false);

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
            if (v.insertPicture (tag, readAttribute (tag, "src")))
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
        v.style = juce::Font::underlined;
        v.applyFont();
        v.colour = v.linkColour;
        v.applyColour();

        const auto hrefStart = tag.indexOfIgnoreCase ("href=");
        v.linkTarget = hrefStart >= 0 ? tag.substring (hrefStart + 5).removeCharacters ("\"") : juce::String();
        v.linkStart = v.position;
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
        v.linkStart = juce::jmin (v.linkStart, v.linkEnd);
        v.links.add ({ v.linkTarget, v.linkStart, v.linkEnd });
    }

    void readFontAttributes (const juce::String& tag)
    {
        auto& v = view;

        if (tag.contains ("size"))
        {
            v.savedSize = v.size;
            v.size = (float) readAttribute (tag, "size").getDoubleValue();
            v.applyFont();
        }

        if (tag.contains ("color"))
        {
            v.savedColour = v.colour;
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

//==============================================================================
TylHtmlTextEdit::TylHtmlTextEdit()
    : textEditor (std::make_unique<juce::TextEditor>()),
      face (defaultFace), savedFace (defaultFace),
      colour (defaultTextColour), savedColour (defaultTextColour),
      hoverFont ("Arial", 14.0f, juce::Font::plain)
{
    if (! isInstalledFace (hoverFont.getTypefaceName()))
        hoverFont = juce::Font (14.0f);

    auto& editor = *textEditor;
    editor.setScrollbarsShown (false);
    editor.setMultiLine (true, true);
    editor.setReadOnly (true);
    editor.setPopupMenuEnabled (false);
    editor.setLineSpacing (textLineSpacing);
    editor.setIndents (textLeftIndent, textTopIndent);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour());
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour());
    editor.setColour (juce::TextEditor::highlightColourId,
                      editor.findColour (juce::TextEditor::backgroundColourId).contrasting (1.0f));
    editor.setColour (juce::TextEditor::highlightedTextColourId,
                      editor.findColour (juce::TextEditor::highlightColourId).contrasting (1.0f));
    // Pages always open at the top; the caret is never shown and needs no
    // scrolling after each insertion.
    editor.setScrollToShowCursor (false);
    addAndMakeVisible (editor);

    clear (true);
    showLinkTargets = true;
    mobileStyle = false;
    resized();
    addMouseListener (this, true);
}

TylHtmlTextEdit::~TylHtmlTextEdit()
{
    removeMouseListener (this);
    images.clear();
    viewport.setViewedComponent (nullptr, false);
    cover.reset();
    textEditor.reset();
}

//==============================================================================
void TylHtmlTextEdit::clear (bool resetFont)
{
    position = 0;
    searchPosition = 0;
    pendingInsertion.clear();
    lastSearchText.clear();
    links.clearQuick();
    missingPictures.clearQuick();
    images.clear();
    textEditor->clear();
    textEditor->setCaretPosition (0);

    if (resetFont)
    {
        face = savedFace = defaultFace;
        size = savedSize = defaultFontHeight;
        colour = savedColour = juce::Colour (defaultTextColour);
        style = 0;
        applyFont();
        applyColour();
    }
}

void TylHtmlTextEdit::setHtml (const juce::String& html)
{
    MarkupReader (*this).read (html);
    flushInsertions();
    textHeight = textEditor->getTextHeight();

    if (mobileStyle)
        resized();
}

//==============================================================================
void TylHtmlTextEdit::insertText (const juce::String& text)
{
    pendingInsertion << text;
    position += text.length();
}

void TylHtmlTextEdit::flushInsertions()
{
    if (pendingInsertion.isEmpty())
        return;

    // Text always goes to the end; after an insertion the caret is there
    // already, and moving it costs a layout pass.
    const auto end = textEditor->getTotalNumChars();

    if (textEditor->getCaretPosition() != end || ! textEditor->getHighlightedRegion().isEmpty())
        textEditor->setCaretPosition (end);

    textEditor->insertTextAtCaret (pendingInsertion);
    pendingInsertion.clear();
}

juce::Font TylHtmlTextEdit::makeFont (const juce::String& faceName, float height, int styleFlags) const
{
    const auto resource = embeddedResource (faceName);

    if (resource.getSize() > 0)
        if (auto typeface = juce::Typeface::createSystemTypefaceFor (resource.getData(), resource.getSize()))
            return juce::Font (typeface).withHeight (height).withStyle (styleFlags);

    if (faceName.isNotEmpty() && isInstalledFace (faceName))
        return juce::Font (faceName, height, styleFlags);

    return juce::Font (height, styleFlags);
}

void TylHtmlTextEdit::applyFont()
{
    const auto font = makeFont (face, size, style);

    // Each insertion lays the whole text out again: text in an unchanged
    // look joins the run that is waiting.
    if (font == textEditor->getFont())
        return;

    flushInsertions();
    textEditor->setFont (font);
}

void TylHtmlTextEdit::applyColour()
{
    if (colour == textEditor->findColour (juce::TextEditor::textColourId))
        return;

    flushInsertions();
    textEditor->setColour (juce::TextEditor::textColourId, colour);
}

juce::Component* TylHtmlTextEdit::scrollingTextArea() const
{
    for (auto* child : textEditor->getChildren())
        if (auto* editorViewport = dynamic_cast<juce::Viewport*> (child))
            return editorViewport->getViewedComponent();

    return nullptr;
}

bool TylHtmlTextEdit::insertPicture (const juce::String& tagText, const juce::String& source)
{
    auto bytes = embeddedResource (source);

    if (bytes.isEmpty())
        bytes = pictureFileBeside (source);

    if (bytes.isEmpty())
    {
        missingPictures.add (source);
        insertText ("[NOT FOUND: " + source + "]\n");
        return false;
    }

    flushInsertions();

    const auto picture = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    auto* component = images.add (new juce::ImageComponent (source));
    component->setImage (picture);
    component->setInterceptsMouseClicks (false, false);

    auto w = picture.getWidth();
    auto h = picture.getHeight();

    if (tagText.contains ("width"))
    {
        const auto requestedWidth = readAttribute (tagText, "width").getIntValue();

        if (requestedWidth > 0 && w != 0)
        {
            h = (int) ((double) requestedWidth * ((double) h / (double) w));
            w = requestedWidth;
        }
    }

    const auto lineHeight = (int) textEditor->getFont().getHeight();

    if (auto* area = scrollingTextArea())
    {
        area->addAndMakeVisible (component);
        component->setBounds (textEditor->getLeftIndent(), area->getHeight() - 2 * lineHeight, w, h);
    }

    const auto lineFeeds = lineHeight > 0 ? juce::roundToInt ((double) h / (double) lineHeight) : 0;

    if (lineFeeds <= 0)
        return false;

    insertText (juce::String::repeatedString ("\n", lineFeeds));
    return true;
}

//==============================================================================
void TylHtmlTextEdit::setBackgroundColour (juce::Colour newColour)
{
    textEditor->setColour (juce::TextEditor::backgroundColourId, newColour);
}

void TylHtmlTextEdit::setShowLinkTargets (bool shouldShow)
{
    showLinkTargets = shouldShow;
}

void TylHtmlTextEdit::setMobileStyle (bool shouldUseMobileStyle)
{
    mobileStyle = shouldUseMobileStyle;

    if (mobileStyle)
    {
        cover = std::make_unique<juce::Component>();
        textEditor->addAndMakeVisible (*cover);
        viewport.setViewedComponent (textEditor.get(), false);
        viewport.setScrollBarsShown (false, false, true, false);
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        addAndMakeVisible (viewport);
    }
    else
    {
        scrollBarSpace = 0;
        cover.reset();
        viewport.setViewedComponent (nullptr, false);
        removeChildComponent (&viewport);
        addAndMakeVisible (*textEditor);
    }

    resized();
}

void TylHtmlTextEdit::setScrollEnabled (bool shouldShowScrollBar)
{
    if (mobileStyle)
    {
        textEditor->setScrollbarsShown (false);
        viewport.setScrollBarsShown (shouldShowScrollBar, false, true, false);
    }
    else
    {
        textEditor->setScrollbarsShown (shouldShowScrollBar);
        viewport.setScrollBarsShown (false, false);
    }

    scrollBarSpace = mobileStyle && shouldShowScrollBar ? viewport.getScrollBarThickness() : 0;
    resized();
}

void TylHtmlTextEdit::resized()
{
    // The page's own scroll bar (mobile style) takes its width from the text,
    // so that no word ends under it.
    textEditor->setBounds (0, 0, getWidth() - scrollBarSpace, mobileStyle ? textHeight : getHeight());

    if (mobileStyle)
    {
        if (cover != nullptr)
            cover->setBounds (textEditor->getLocalBounds());

        viewport.setBounds (getLocalBounds());
    }
}

//==============================================================================
bool TylHtmlTextEdit::findText (const juce::String& text, bool wrapAround)
{
    auto& editor = *textEditor;

    if (text.isEmpty())
    {
        searchPosition = 0;
        lastSearchText.clear();
        editor.setHighlightedRegion ({ 0, 0 });
        return false;
    }

    lastSearchText = text;
    const auto wholeText = editor.getText();

    if (! wholeText.containsIgnoreCase (text))
        return false;

    const auto found = searchPosition <= wholeText.length() ? wholeText.indexOfIgnoreCase (searchPosition, text) : -1;

    if (found < 0)
    {
        searchPosition = 0;
        return wrapAround ? findText (lastSearchText, true) : false;
    }

    editor.setHighlightedRegion ({ found, found + text.length() });
    searchPosition = found + text.length();

    if (editor.isShowing())
        editor.grabKeyboardFocus();

    if (mobileStyle)
        viewport.setViewPosition (0, editor.getCaretRectangle().getY());

    return true;
}

bool TylHtmlTextEdit::saveAsPng (const juce::URL& target)
{
    if (! target.isLocalFile())
        return false;

    const auto file = target.getLocalFile();

    if (file.exists() && ! file.deleteFile())
        return false;

    const juce::Rectangle<int> area (0, 0, textEditor->getWidth(), textHeight);

    if (area.isEmpty())
        return false;

    const auto image = textEditor->createComponentSnapshot (area, false, 1.0f);
    juce::FileOutputStream stream (file, pngBufferBytes);

    if (! stream.openedOk())
        return false;

    return juce::PNGImageFormat().writeImageToStream (image, stream);
}

//==============================================================================
int TylHtmlTextEdit::characterIndexAt (const juce::MouseEvent& e) const
{
    return textEditor->getTextIndexAt (e.getEventRelativeTo (textEditor.get()).getPosition());
}

const TylHtmlTextEdit::LinkRange* TylHtmlTextEdit::findLinkAt (int characterIndex) const
{
    for (const auto& link : links)
        if (link.start <= characterIndex && characterIndex < link.end)
            return &link;

    return nullptr;
}

void TylHtmlTextEdit::setTextCursor (const juce::MouseCursor& newCursor)
{
    textEditor->setMouseCursor (newCursor);

    if (cover != nullptr)
        cover->setMouseCursor (newCursor);
}

bool TylHtmlTextEdit::hasNormalCursor() const
{
    return textEditor->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor);
}

void TylHtmlTextEdit::mouseMove (const juce::MouseEvent& e)
{
    if (! hasNormalCursor())
    {
        setTextCursor (juce::MouseCursor::NormalCursor);
        hoverShown = false;
        repaint();
    }

    const auto* link = findLinkAt (characterIndexAt (e));

    if (link == nullptr)
        return;

    setTextCursor (juce::MouseCursor::PointingHandCursor);

    if (showLinkTargets && HtmlLinkTargets::classify (link->target).kind == HtmlLinkTargets::Kind::web)
    {
        hoverText = link->target;
        hoverWidth = (int) std::ceil (hoverFont.getStringWidthFloat (hoverText)) + 10;
        hoverPosition = e.getEventRelativeTo (this).getPosition() + juce::Point<int> (hoverOffset, hoverOffset);
        hoverShown = true;
        repaint();
    }
}

void TylHtmlTextEdit::mouseUp (const juce::MouseEvent& e)
{
    followLinkAt (characterIndexAt (e));
}

void TylHtmlTextEdit::followLinkAt (int characterIndex)
{
    const auto* link = findLinkAt (characterIndex);

    if (link == nullptr)
        return;

    const auto target = HtmlLinkTargets::classify (link->target);

    if (target.kind == HtmlLinkTargets::Kind::manualPage && onLinkClicked != nullptr)
        onLinkClicked (target.address);
    else if (target.kind == HtmlLinkTargets::Kind::web && onWebLinkClicked != nullptr)
        onWebLinkClicked (target.address);
}

void TylHtmlTextEdit::paintOverChildren (juce::Graphics& g)
{
    if (! hoverShown)
        return;

    hoverPosition.x = hoverPosition.x < 0 ? 0 : juce::jmin (hoverPosition.x, getWidth() - hoverWidth);
    hoverPosition.y = hoverPosition.y < 0 ? 0 : juce::jmin (hoverPosition.y, getHeight() - hoverBoxHeight);

    const juce::Rectangle<int> box (hoverPosition.x, hoverPosition.y, hoverWidth, hoverBoxHeight);
    g.setColour (juce::Colour (hoverBoxColour));
    g.fillRoundedRectangle (box.toFloat(), hoverCornerSize);
    g.setColour (juce::Colours::black);
    g.setFont (hoverFont);
    g.drawFittedText (hoverText, box, juce::Justification::centred, 1, 1.0f);
}
