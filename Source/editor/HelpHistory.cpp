#include "editor/HelpHistory.h"

void HelpHistory::visit (const juce::String& page, int scrollOfPageLeft)
{
    if (! entries.isEmpty())
        entries.getReference (entries.size() - 1).scroll = scrollOfPageLeft;

    entries.add ({ page, 0 });
}

std::optional<HelpHistory::Entry> HelpHistory::back()
{
    if (entries.size() <= 1)
        return std::nullopt;

    entries.removeLast();
    return entries.getLast();
}

const juce::String& HelpHistory::currentPage() const noexcept
{
    static const juce::String none;
    return entries.isEmpty() ? none : entries.getReference (entries.size() - 1).page;
}
