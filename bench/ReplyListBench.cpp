#include "online/ReplyList.h"

#include <benchmark/benchmark.h>

namespace
{
    // A notification list whose one link holds "x&lt;" the given number of
    // times: 838,000 fill a reply to its 4 MB cap.
    juce::String notificationsWithEntities (int entities)
    {
        juce::MemoryOutputStream text;
        text << "<Notifications><Entry ID=\"1\" Link=\"";

        for (int i = 0; i < entities; ++i)
            text << "x&lt;";

        text << "\">News</Entry></Notifications>";
        return text.toString();
    }

    // The service's longest file list: 2000 files.
    juce::String fileList (int files)
    {
        juce::MemoryOutputStream text;
        text << "<FILELIST>";

        for (int id = 1; id <= files; ++id)
            text << "<FILE ID=\"" << id << "\" FileName=\"Gospel Organ " << id
                 << "\" FileNotes=\"Full drawbars &amp; fast rotor\" UserName=\"Organist\" DeviceID=\"abc\" Date=\"1/2/2025\"/>";

        text << "</FILELIST>";
        return text.toString();
    }
}

// A reply as large as the cap, its entities all in one value. Time per byte
// stays flat as the value grows (arguments: entities).
static void ReplyList_HostileEntityValue (benchmark::State& state)
{
    const auto reply = notificationsWithEntities ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (ReplyList::read (reply));

    state.SetBytesProcessed (state.iterations() * (int64_t) reply.getNumBytesAsUTF8());
}
BENCHMARK (ReplyList_HostileEntityValue)->Arg (8380)->Arg (83800)->Arg (838000)->Unit (benchmark::kMillisecond);

static void ReplyList_LongestFileList (benchmark::State& state)
{
    const auto reply = fileList (2000);

    for (auto _ : state)
        benchmark::DoNotOptimize (ReplyList::read (reply));

    state.SetBytesProcessed (state.iterations() * (int64_t) reply.getNumBytesAsUTF8());
}
BENCHMARK (ReplyList_LongestFileList)->Unit (benchmark::kMillisecond);
