#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Read-only formatted text from a small subset of HTML: headings, paragraphs,
// line breaks, lists, simple tables, bold, italic, underline, font and span
// styles, preformatted blocks, links and pictures embedded in the program.
// It is not a browser: the markup becomes insertions into a read-only
// multi-line text editor, each with the font and colour in force at that
// point; links are remembered as character ranges and pictures are laid over
// blank lines. It never fetches anything from the network, and markup it
// does not know is dropped while the text around it still shows.
//
// Links are never opened here: a click hands pages of the manual to
// onLinkClicked and http, https and mailto addresses to onWebLinkClicked;
// any other target (javascript:, smb:, foreign files) does nothing.
//
// Message thread only.
class TylHtmlTextEdit : public juce::Component
{
public:
    struct LinkRange
    {
        juce::String target;
        int start = 0;   // the character at index i belongs to the link when start <= i < end
        int end = 0;
    };

    TylHtmlTextEdit();
    ~TylHtmlTextEdit() override;

    // Empties the view (text, links, pictures, search). With resetFont the
    // default look returns; without it the last font and colours carry over.
    void clear (bool resetFont);

    // Renders html and appends it to what the view shows; font, colours,
    // list state and an open link carry over between calls.
    void setHtml (const juce::String& html);

    // Selects the next match of text (ignoring case) after the last one;
    // false when there is none from there on (with wrapAround the search then
    // starts again at the top). An empty text clears the search.
    bool findText (const juce::String& text, bool wrapAround);

    // Writes the whole laid-out text as one PNG image to a local file,
    // through a temporary file beside it: a failed write leaves an old file
    // as it was.
    bool saveAsPng (const juce::URL& target);

    // The same image to a stream, drawn and encoded a band of rows at a time.
    bool writePng (juce::OutputStream& destination) const;

    juce::TextEditor& getTextEditor() noexcept       { return *textEditor; }
    void setBackgroundColour (juce::Colour);
    void setShowLinkTargets (bool shouldShow);
    void setMobileStyle (bool shouldUseMobileStyle);  // call before setScrollEnabled
    void setScrollEnabled (bool shouldShowScrollBar);
    bool isMobileStyle() const noexcept              { return mobileStyle; }

    // What a click on a link does: pages of the manual go to onLinkClicked,
    // web and mail addresses to onWebLinkClicked, the rest nowhere.
    void followLinkAt (int characterIndex);

    const juce::Array<LinkRange>& getLinks() const noexcept          { return links; }
    const juce::StringArray& getMissingPictures() const noexcept     { return missingPictures; }
    int getNumPictures() const noexcept                              { return images.size(); }
    int getTextHeight() const noexcept                               { return textHeight; }
    int getPosition() const noexcept                                 { return position; }

    std::function<void (const juce::String& pageName)> onLinkClicked;
    std::function<void (const juce::String& address)> onWebLinkClicked;

    juce::String lastSearchText;
    juce::Viewport viewport;   // mobile style only: holds the text editor

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    class MarkupReader;
    friend class MarkupReader;

    // Text goes in runs: consecutive pieces in the same font and colour are
    // inserted at once (the editor lays out all its text on every insertion).
    void insertText (const juce::String& text);
    void flushInsertions();
    void applyFont();
    void applyColour();
    juce::Font makeFont (const juce::String& faceName, float height, int styleFlags) const;
    // True when line feeds were inserted to make room for the picture;
    // requestedWidth 0 keeps the picture's own size.
    bool insertPicture (const juce::String& source, int requestedWidth);
    juce::Component* scrollingTextArea() const;

    int characterIndexAt (const juce::MouseEvent&) const;
    const LinkRange* findLinkAt (int characterIndex) const;
    void setTextCursor (const juce::MouseCursor&);
    bool hasNormalCursor() const;

    std::unique_ptr<juce::TextEditor> textEditor;
    std::unique_ptr<juce::Component> cover;

    int position = 0;
    int searchPosition = 0;
    juce::String pendingInsertion;

    juce::String face, savedFace;
    float size = 18.0f, savedSize = 18.0f;
    int style = 0;
    juce::Colour colour, savedColour;
    juce::Colour linkColour { 0xFFFFFF00 };
    bool showLinkTargets = true;
    bool mobileStyle = false;
    int textHeight = 0;
    int scrollBarSpace = 0;

    int listNumber = 0;
    bool orderedList = false;
    int tableCellNumber = 0;

    bool hoverShown = false;
    juce::String hoverText;
    juce::Point<int> hoverPosition;
    juce::Font hoverFont;
    int hoverWidth = 100;

    juce::OwnedArray<juce::ImageComponent> images;
    juce::StringArray missingPictures;

    juce::String linkTarget;
    int linkStart = 0, linkEnd = 0;
    bool readingAnchor = false;   // an "a" tag without href: no link, no link look
    juce::Array<LinkRange> links;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylHtmlTextEdit)
};
