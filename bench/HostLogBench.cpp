#include "editor/windows/TylHostLoggerWindowView.h"
#include "processor/TylHostLoggerWindow.h"
#include "support/DesktopWindowSupport.h"

#include <benchmark/benchmark.h>

// What the host log costs the host's UI thread: one drain of its 100 ms
// timer, the lines of that tenth of a second added to the log and its
// window, once the log holds all it keeps (TylHostLoggerWindow::keptLines),
// so that every drain also cuts as many old lines. A host automating
// several parameters at once logs about a thousand lines a second. The
// argument is the length of a line: 30 characters is a parameter change,
// 175 the longest line a record holds. Goal: well under the 100 ms between
// drains, and the same however long the log has run.
namespace
{
    constexpr int linesPerDrain = 100;

    void BM_HostLogDrainAtItsBound (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;

        if (! prepareDesktopForTestWindows())
        {
            state.SkipWithError ("the log's window needs a display: run under Xvfb");
            return;
        }

        TylHostLoggerWindow log ("MRV-II");
        TylHostLoggerWindowView::openFor (log);

        // Words, as the log's lines have them.
        const auto text = juce::String::repeatedString ("abcd ", (int) state.range (0) / 5);
        const auto line = HostLogLine::fromText (text);

        const auto addLines = [&] (int count)
        {
            for (int i = 0; i < count; ++i)
                log.addLine (line);
        };

        for (int filled = 0; filled < TylHostLoggerWindow::keptLines; filled += linesPerDrain)
        {
            addLines (linesPerDrain);
            log.showQueuedLines();
        }

        for (auto _ : state)
        {
            state.PauseTiming();
            addLines (linesPerDrain);
            state.ResumeTiming();

            log.showQueuedLines();
        }
    }
}

BENCHMARK (BM_HostLogDrainAtItsBound)->Arg (30)->Arg (175)->ArgName ("line_length")->Unit (benchmark::kMillisecond)->Iterations (50);
