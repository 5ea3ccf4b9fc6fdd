// The VST2 entry point. The framework's VST2 wrapper makes the processor and
// the effect record; its own VSTPluginMain is built under the name below (a
// compile definition on the wrapper's source in the VST2 target,
// CMakeLists.txt). A host reads the number of programs from the record, which
// the wrapper fills once, when it is made; the bank's size changes (a program
// stored or deleted here, or in another instance sharing the bank), so the
// record is kept in step with it before the host is told to read the list
// again.
//
// Built into the VST2 library only. Hosts call the entry point on a thread of
// their own; the processor calls back on its message thread. (The wrapper's
// older entry symbol "main", which only very old hosts look up, still leads
// to the wrapper's entry point directly.)

#include "processor/PluginProcessor.h"

#include <algorithm>

namespace Vst2
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
#pragma GCC diagnostic ignored "-Wextra"
#include <pluginterfaces/vst2.x/aeffect.h>
#pragma GCC diagnostic pop
}

// The wrapper's entry point, renamed at its build.
extern "C" Vst2::AEffect* MrvWrapperVSTPluginMain (Vst2::audioMasterCallback host);

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host);

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host)
{
    // Whatever an earlier call on this thread left behind is not ours.
    PluginProjectAudioProcessor::takeMadeOnThisThread();

    auto* effect = MrvWrapperVSTPluginMain (host);
    auto* processor = PluginProjectAudioProcessor::takeMadeOnThisThread();

    // The record lives as long as the wrapper, which deletes the processor
    // (keeping its message thread out meanwhile) before it goes.
    if (effect != nullptr && processor != nullptr)
        processor->onProgramCountChanged = [effect] (int programCount)
        { effect->numPrograms = std::max (1, programCount); };

    return effect;
}
