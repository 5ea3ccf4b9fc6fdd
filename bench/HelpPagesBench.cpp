#include "editor/HelpPages.h"
#include "ui/controls/TylHtmlTextEdit.h"

#include <benchmark/benchmark.h>

// Opening a help page: the view of the HELP page (1014 x 704, drag-scrolled,
// with its scroll bar) emptied and filled with one page, pictures included.
// The argument is the page's place in the manual.
static void BM_OpenHelpPage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceLifetime;
    const auto page = HelpPages::pageNames()[(int) state.range (0)];
    const auto text = HelpPages::loadPage (page);

    TylHtmlTextEdit view;
    view.setBounds (0, 0, 1014, 704);
    view.setMobileStyle (true);
    view.setScrollEnabled (true);

    // The first text drawn in a process loads the typeface's glyphs (the
    // framework's FreeType side, once): not part of opening a page.
    view.setHtml (text);

    for (auto _ : state)
    {
        view.clear (true);
        view.setHtml (text);
        benchmark::DoNotOptimize (view.getTextHeight());
    }

    state.SetLabel (page.toStdString());
}
BENCHMARK (BM_OpenHelpPage)->DenseRange (0, 12)->Unit (benchmark::kMillisecond);

// Searching the whole manual for a word that no page holds: every page is
// looked at. The pages' text without markup is made once, on the first search.
static void BM_SearchAllHelpPages (benchmark::State& state)
{
    HelpPages::findPageContaining ("warm-up", {});

    for (auto _ : state)
        benchmark::DoNotOptimize (HelpPages::findPageContaining ("no page says this", {}));
}
BENCHMARK (BM_SearchAllHelpPages)->Unit (benchmark::kMicrosecond);

// The first search's extra work: reading every page and removing its markup.
static void BM_PrepareHelpPagesForSearch (benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& page : HelpPages::pageNames())
            benchmark::DoNotOptimize (HelpPages::withoutMarkup (HelpPages::loadPage (page)));
}
BENCHMARK (BM_PrepareHelpPagesForSearch)->Unit (benchmark::kMillisecond);
