// The VST2 entry point. The framework's VST2 wrapper makes the processor and
// the effect record; its own VSTPluginMain is built under the name below (a
// compile definition on the wrapper's source in the VST2 target,
// CMakeLists.txt). A host reads the number of programs from the record, which
// the wrapper fills once, when it is made; the bank's size changes (a program
// stored or deleted here, or in another instance sharing the bank), so the
// record is kept in step with it before the host is told to read the list
// again.
//
// The host's calls reach the wrapper through a dispatcher of ours, which
// answers those that hand texts between host and instrument itself: the
// wrapper would read a name the host sends as 8-bit text and garble any
// letter beyond ASCII, and would write a program name into 25 bytes of the
// host's 24. Every other call goes to the wrapper as it came.
//
// Built into the VST2 library only. Hosts call the entry point on a thread of
// their own; the processor calls back on its message thread. (The wrapper's
// older entry symbol "main", which only very old hosts look up, still leads
// to the wrapper's entry point and dispatcher directly.)

#include "processor/PluginProcessor.h"
#include "plugin/Vst2HostText.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>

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

namespace
{
    // The wrapper's dispatcher: one function for every record it makes.
    std::atomic<Vst2::AEffectDispatcherProc> wrapperDispatcher { nullptr };

    // The processor behind each record this entry handed out, from the entry
    // point until the host closes the record. Only the text calls look here,
    // on the host's threads for names and values, never the audio thread.
    std::mutex instancesLock;
    std::map<const Vst2::AEffect*, PluginProjectAudioProcessor*> instances;

    PluginProjectAudioProcessor* processorOf (const Vst2::AEffect* effect)
    {
        const std::lock_guard<std::mutex> lock (instancesLock);
        const auto found = instances.find (effect);
        return found != instances.end() ? found->second : nullptr;
    }

    Vst2::VstIntPtr dispatch (Vst2::AEffect* effect, int opcode, int index, Vst2::VstIntPtr value, void* const ptr, float opt)
    {
        auto* text = static_cast<char*> (ptr);

        switch (opcode)
        {
            case Vst2::effSetProgramName:
                if (auto* processor = processorOf (effect); processor != nullptr && text != nullptr && processor->getNumPrograms() > 0)
                    processor->changeProgramName (processor->getCurrentProgram(), Vst2HostText::read (text));
                return 0;

            case Vst2::effGetProgramName:
                if (auto* processor = processorOf (effect); processor != nullptr && processor->getNumPrograms() > 0)
                    Vst2HostText::write (processor->getProgramName (processor->getCurrentProgram()), text, Vst2HostText::programNameBytes);
                return 0;

            case Vst2::effGetProgramNameIndexed:
                if (auto* processor = processorOf (effect); processor != nullptr && juce::isPositiveAndBelow (index, processor->getNumPrograms()))
                {
                    Vst2HostText::write (processor->getProgramName (index), text, Vst2HostText::programNameBytes);
                    return 1;
                }
                return 0;

            case Vst2::effString2Parameter:
                // The wrapper reads the value's text as UTF-8: it gets it so.
                if (text != nullptr)
                {
                    std::string utf8 (Vst2HostText::read (text).toRawUTF8());
                    return wrapperDispatcher.load() (effect, opcode, index, value, utf8.data(), opt);
                }
                break;

            case Vst2::effClose:
            {
                // The wrapper deletes itself, the record and the processor.
                const std::lock_guard<std::mutex> lock (instancesLock);
                instances.erase (effect);
                break;
            }

            default:
                break;
        }

        return wrapperDispatcher.load() (effect, opcode, index, value, ptr, opt);
    }
}

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host);

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host)
{
    // Whatever an earlier call on this thread left behind is not ours.
    PluginProjectAudioProcessor::takeMadeOnThisThread();

    auto* effect = MrvWrapperVSTPluginMain (host);
    auto* processor = PluginProjectAudioProcessor::takeMadeOnThisThread();

    if (effect == nullptr || processor == nullptr)
        return effect;

    // The record lives as long as the wrapper, which deletes the processor
    // (keeping its message thread out meanwhile) before it goes.
    processor->onProgramCountChanged = [effect] (int programCount)
    { effect->numPrograms = std::max (1, programCount); };

    {
        const std::lock_guard<std::mutex> lock (instancesLock);
        instances[effect] = processor;
    }

    wrapperDispatcher.store (effect->dispatcher);
    effect->dispatcher = dispatch;
    return effect;
}
