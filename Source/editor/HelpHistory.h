#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The help viewer's trail through the manual: every page shown, with the
// place the reader had scrolled to when he left it, so that going back
// returns to the same line. It never falls below its first page.
class HelpHistory
{
public:
    struct Entry
    {
        juce::String page;
        int scroll = 0;   // vertical scroll position when the page was left; 0 until then
    };

    // A new page is shown (not by going back): the page shown so far keeps
    // the scroll position it is left at.
    void visit (const juce::String& page, int scrollOfPageLeft);

    // Leaves the current page for the one before it and returns that entry;
    // nothing (and no change) while only one page is in the trail.
    std::optional<Entry> back();

    const juce::String& currentPage() const noexcept;
    int size() const noexcept                          { return entries.size(); }

private:
    juce::Array<Entry> entries;
};
