#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// XML text into the framework's element tree, in time linear in the text's
// size whatever it holds (expat underneath). The framework's own reader
// copies an attribute value whole for every entity in it: a program name of
// 400,000 entities kept it busy for five seconds, a value that fills a 4 MB
// download for about twelve. StoredFiles reads every stored file, import,
// download and host state through here, after its own guard.
//
// The tree is the one the framework's reader makes of the same text, so that
// its callers read it as before:
// - attributes in document order, each value as written (a tab or a line
//   break written into a value stays one);
// - the text between two tags, comments left out, becomes one text element
//   unless it is white space alone, its line ends read as "\n"; a CDATA
//   section becomes a text element of its own, whatever it holds (its line
//   ends read as "\n" as well);
// - entity names are read in any case ("&AMP;"), "&#X41;" as "&#x41;", and
//   attributes with no space between them;
// - names beginning with a digit, '-' or '.' (which XML forbids) as written;
// - of an attribute written twice on one element, the first: the framework's
//   element kept both, and every look-up found the first;
// - a character XML forbids, written as itself or as a reference ("&#1;",
//   as earlier versions wrote control characters), reads as nothing: such a
//   character is never written again (StoredFiles::keepToXmlCharacters);
// - comments and processing instructions outside the document element (the
//   XML declaration among them, wherever it stands) are skipped.
// A document type declaration is refused (its entities are the sender's own
// and may expand without end), and so are elements nested deeper than the
// depth given, elements with more than maximumAttributes and documents with
// more than maximumNames different names. Any thread.
namespace XmlTreeReader
{
    // Far beyond any element of ours (at most eight), and beyond what a hand
    // edit adds. The framework's element looks through its attributes for
    // each one added, so the bound also bounds the work for each.
    constexpr int maximumAttributes = 256;

    // Different tag and attribute names in one document; ours use about a
    // dozen. Every new name takes a place in the framework's string pool,
    // which moves the names after it to make room.
    constexpr int maximumNames = 1024;

    // The document element of UTF-8 text (numBytes long, no terminator
    // needed), or nullptr when it is refused; then problem says why, in words
    // for a report ("not well-formed XML (mismatched tag)").
    std::unique_ptr<juce::XmlElement> read (const char* text, size_t numBytes, int maximumDepth,
                                            juce::String* problem = nullptr);

    // The same reading for a document too large to hold as one tree: the
    // document element without its children, then each of its child elements
    // in turn, each whole (text directly inside the document element is
    // skipped). Only one child's tree exists at a time. False when the text
    // is refused (problem says why) or a callback returned false, which ends
    // the reading there.
    using ElementCallback = std::function<bool (const juce::XmlElement&)>;

    bool readChildByChild (const char* text, size_t numBytes, int maximumDepth, const ElementCallback& onDocumentElement,
                           const ElementCallback& onChildElement, juce::String* problem = nullptr);

    // For tests: called on the reading thread as every read begins, with the
    // text's size. None in the product.
    using ReadWatch = void (*) (size_t numBytes);
    void watchReads (ReadWatch watch) noexcept;
}
