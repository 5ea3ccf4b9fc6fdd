// libFuzzer target: the MIDI map loader and the sub-preset file readers take
// arbitrary bytes. Each input is loaded as a map (and the map then driven and
// written out) and as a rotary sub-preset file (listed, read, applied, edited).

#include "parameters/EffectSubPresets.h"
#include "parameters/TylMidiMapManager.h"

#include "support/ScratchFolder.h"
#include "support/TestParameterList.h"

#include <cstddef>
#include <cstdint>

namespace
{
    struct FuzzWorld
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchFolder scratch;
        const juce::File& folder = scratch.getFolder();
        const juce::String folderPath = scratch.getPath();
        TestParameterList parameters;
        std::unique_ptr<TylMidiMapManager> manager = std::make_unique<TylMidiMapManager> (folderPath, parameters.list);
    };

    // Lives for the whole run: the manager saves its map when destroyed.
    FuzzWorld& world()
    {
        static auto* instance = new FuzzWorld();
        return *instance;
    }

    void fuzzMidiMap (FuzzWorld& w, const juce::String& text)
    {
        w.manager->resetToDefaults();

        if (! w.manager->loadFromXmlText (text))
            return;

        // Every controller number on two channels, at both ends of the range.
        for (int number = 0; number < 128; ++number)
        {
            w.manager->handleIncomingController (juce::MidiMessage::controllerEvent (1, number, 0));
            w.manager->handleIncomingController (juce::MidiMessage::controllerEvent (16, number, 127));
        }

        juce::MidiMessage message;

        for (int i = 0; i < w.manager->getNumEntries(); ++i)
            w.manager->createControllerForParameter (w.manager->getEntry (i).parameterID, 0.5f, message);

        if (! w.manager->loadFromXmlText (w.manager->createXmlText()))
            __builtin_trap();
    }

    void fuzzSubPresets (FuzzWorld& w, const uint8_t* data, size_t size)
    {
        using namespace EffectSubPresets;
        const auto file = w.folder.getChildFile (rotaryFileName);

        if (! file.replaceWithData (data, size))
            return;

        const auto names = getSubPresetNames (w.folderPath, rotaryFileName);

        for (int i = 0; i < std::min (names.size(), 4); ++i)
        {
            readSubPreset (w.folderPath, rotaryFileName, names[i]);
            loadSubPreset (w.folderPath, rotaryKind, names[i], w.parameters.list);
        }

        if (! names.isEmpty())
            deleteSubPreset (w.folderPath, rotaryFileName, names[0]);

        storeSubPreset (w.folderPath, rotaryKind, "Fuzz", w.parameters.list);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& w = world();

    // Text as a stream read gives it: UTF-8 when valid, else 8-bit.
    const auto text = juce::String::createStringFromData (data, (int) std::min (size, (size_t) 1 << 20));

    fuzzMidiMap (w, text);
    fuzzSubPresets (w, data, size);
    return 0;
}
