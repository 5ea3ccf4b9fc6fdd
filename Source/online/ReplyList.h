#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

// A list the sharing service sends as XML (the notification list, the cloud
// file list): the root element and, in order, its child elements, each with
// its attributes and all the text inside it.
//
// The one reader of XML that comes from the network. It reads in time linear
// in the reply's size and keeps no more than it bounds; the framework's own
// reader copies an attribute value whole for each entity in it, and so took
// half a minute over one hostile reply. Any thread; the online requests read
// their replies on their own threads, never on the message thread.
struct ReplyList
{
    struct Item
    {
        juce::String tagName;
        std::vector<std::pair<juce::String, juce::String>> attributes;

        // All text inside the item, its nested elements' included, in
        // document order; runs of white space alone between tags are left
        // out, as the framework's reader leaves them out.
        juce::String text;

        bool hasTagName (const char* name) const;           // without regard to case
        juce::String getAttribute (const char* name) const; // exact name; empty when missing
    };

    juce::String rootTag;
    std::vector<Item> items;
    int itemsLeftOut = 0; // past maximumItems: read, but not kept

    // Far beyond any list the service makes (it lists 2000 files at most).
    static constexpr int maximumItems = 10000;

    // The lists are three levels deep; past these a reply is refused.
    static constexpr int maximumDepth = 32;
    static constexpr int maximumAttributes = 32; // of one element

    // The list, or nothing when the text is not a well-formed document
    // within the bounds above (problem says why). A document type
    // declaration is refused: it is the way to entities of the sender's own.
    static std::optional<ReplyList> read (const juce::String& text, juce::String* problem = nullptr);

    // For tests: called on the reading thread as every read begins. None in
    // the product.
    using ReadWatch = void (*)();
    static void watchReads (ReadWatch watch) noexcept;
};
