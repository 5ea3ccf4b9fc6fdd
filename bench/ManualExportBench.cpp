#include "editor/HelpPages.h"
#include "editor/pages/ManualExport.h"
#include "support/ScratchFolder.h"
#include "ui/controls/TylHtmlTextEdit.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

// The manual exported as one PNG image: every page rendered into the help
// page's view (1014 x 704, drag-scrolled, with its scroll bar), drawn and
// encoded a band at a time and written to a file.
//
// Counters: "peak_added_MB" is how far the process's resident memory rose
// above what it held before the export (the kernel's high-water mark, reset
// before each export); "image_height_px" the height of the picture and
// "png_MB" its size on disk.
namespace
{
    constexpr double megabyte = 1024.0 * 1024.0;

    // A field of /proc/self/status in kB ("VmRSS", "VmHWM").
    double statusKilobytes (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        const std::string prefix = std::string (field) + ":";

        while (std::getline (status, line))
            if (line.compare (0, prefix.size(), prefix) == 0)
                return std::stod (line.substr (prefix.size()));

        return 0.0;
    }

    // Lets VmHWM start again from the present resident size.
    void resetPeakResidentSize()
    {
        std::ofstream ("/proc/self/clear_refs") << "5";
    }

    void BM_ExportManualPng (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchFolder scratch;
        const auto target = scratch.getFolder().getChildFile ("manual.png");

        TylHtmlTextEdit view;
        view.setBounds (0, 0, 1014, 704);
        view.setMobileStyle (true);
        view.setScrollEnabled (true);

        // The first text drawn in a process loads the typeface's glyphs once.
        view.setHtml (HelpPages::loadPage ("help.htm"));

        double peakAddedKilobytes = 0.0;
        bool written = true;

        for (auto _ : state)
        {
            resetPeakResidentSize();
            const auto residentBefore = statusKilobytes ("VmRSS");

            ManualExport::showAllPages (view, HelpPages::pageNames());
            written = view.saveAsPng (juce::URL (target)) && written;

            peakAddedKilobytes = juce::jmax (peakAddedKilobytes, statusKilobytes ("VmHWM") - residentBefore);
        }

        if (! written)
            state.SkipWithError ("the PNG was not written");

        state.counters["peak_added_MB"] = peakAddedKilobytes * 1024.0 / megabyte;
        state.counters["image_height_px"] = view.getTextHeight();
        state.counters["png_MB"] = (double) target.getSize() / megabyte;
    }

    // Its two halves: every page set into the view, and the view drawn and
    // encoded band by band into memory.
    void BM_ManualPngParts (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        TylHtmlTextEdit view;
        view.setBounds (0, 0, 1014, 704);
        view.setMobileStyle (true);
        view.setScrollEnabled (true);
        view.setHtml (HelpPages::loadPage ("help.htm"));

        double settingSeconds = 0.0, drawingSeconds = 0.0;

        for (auto _ : state)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            ManualExport::showAllPages (view, HelpPages::pageNames());
            const auto set = juce::Time::getMillisecondCounterHiRes();

            juce::MemoryOutputStream png;
            benchmark::DoNotOptimize (view.writePng (png));
            const auto drawn = juce::Time::getMillisecondCounterHiRes();

            settingSeconds += (set - start) / 1000.0;
            drawingSeconds += (drawn - set) / 1000.0;
        }

        state.counters["pages_ms"] = 1000.0 * settingSeconds / (double) state.iterations();
        state.counters["draw_encode_ms"] = 1000.0 * drawingSeconds / (double) state.iterations();
    }
}

BENCHMARK (BM_ExportManualPng)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (BM_ManualPngParts)->Unit (benchmark::kMillisecond)->Iterations (2);
