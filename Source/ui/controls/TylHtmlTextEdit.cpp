#include "ui/controls/TylHtmlTextEdit.h"

#include "parameters/NamedResources.h"
#include "parameters/StoredFiles.h"
#include "platform/RegularFiles.h"
#include "ui/PngBandWriter.h"
#include "ui/controls/HtmlLinkTargets.h"

#include <cmath>

namespace
{
constexpr float defaultFontHeight = 18.0f;
constexpr juce::uint32 defaultTextColour = 0xFFFFFFFF;
constexpr int textLeftIndent = 5;
constexpr int textTopIndent = 20;
constexpr float textLineSpacing = 1.1f;
constexpr int hoverBoxHeight = 25;
constexpr int hoverOffset = 15;
constexpr float hoverCornerSize = 5.0f;
constexpr juce::uint32 hoverBoxColour = 0xFFF5F5DC;
constexpr int pngBandRows = 512;
constexpr juce::int64 largestPictureFileBytes = 32 * 1024 * 1024;
const char* const defaultFace = "Verdana";

juce::MemoryBlock embeddedResource (const juce::String& fileName)
{
    int size = 0;
    const auto* data = getNamedResourceForFile (fileName, size);
    return data != nullptr && size > 0 ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// Pictures not built into the program may lie beside it while pages are
// written; only plain files of a sensible size are read.
juce::MemoryBlock pictureFileBeside (const juce::String& source)
{
    if (source.isEmpty())
        return {};

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (source);
    auto read = platform::readRegularFile (file, largestPictureFileBytes);
    return read.status == platform::RegularFileRead::read ? std::move (read.bytes) : juce::MemoryBlock();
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
}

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

bool TylHtmlTextEdit::insertPicture (const juce::String& source, int requestedWidth)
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

    if (requestedWidth > 0 && w != 0)
    {
        h = (int) ((double) requestedWidth * ((double) h / (double) w));
        w = requestedWidth;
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

    juce::MemoryOutputStream png;

    if (! writePng (png))
        return false;

    // The old picture stays until the new one is complete.
    return StoredFiles::replaceChosenFile (target.getLocalFile(), png.getData(), png.getDataSize());
}

bool TylHtmlTextEdit::writePng (juce::OutputStream& destination) const
{
    const int width = textEditor->getWidth();

    if (width <= 0 || textHeight <= 0)
        return false;

    // Drawn a band at a time: the whole manual is tens of thousands of rows.
    PngBandWriter writer (destination, width, textHeight);
    juce::Image band (juce::Image::RGB, width, juce::jmin (pngBandRows, textHeight), false, juce::SoftwareImageType());

    for (int top = 0; top < textHeight; top += band.getHeight())
    {
        const int rows = juce::jmin (band.getHeight(), textHeight - top);
        band.clear (band.getBounds());

        {
            juce::Graphics g (band);
            g.setOrigin ({ 0, -top });
            textEditor->paintEntireComponent (g, true);
        }

        if (! writer.writeRows (band, rows))
            return false;
    }

    return writer.finish();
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
