#pragma once

#include <juce_core/juce_core.h>

// The pages of the manual, as the help viewer offers them: their file names in
// reading order, their text from the program's resources, and the search
// across all of them. Message thread only.
namespace HelpPages
{
    // "help.htm" (the home page with the index) first, then the chapters.
    const juce::StringArray& pageNames();

    // The welcome window's page; not part of the manual's page list.
    constexpr const char* welcomePage = "Welcome.htm";

    // The page's text (plain ASCII HTML, read byte by byte up to the first
    // zero byte), or an empty text when the program has no such page.
    juce::String loadPage (const juce::String& fileName);

    // The index of the first page after the page named `after` (from the
    // first page when `after` is empty or not a page) whose text, markup
    // removed, contains text (ignoring case); an empty text matches any
    // page. -1 when no later page matches: earlier pages are not searched.
    int findPageContaining (const juce::String& text, const juce::String& after);

    // A page's text with every tag removed, as the search sees it.
    juce::String withoutMarkup (const juce::String& pageText);
}
