// A second process on the stored settings, as the plug-in beside the
// standalone is: a real processor on the settings folder that
// XDG_CONFIG_HOME names (inherited from the test), or a write cut off by a
// kill. The tests start it beside their own instance, or two at once.
//
//   mrv_stored_settings_worker edit KEY=VALUE... [map=PARAMETER:CC...] [deviceid]
//       one instance: sets the global settings and map entries as the
//       settings and MIDI-map pages do, makes the cloud device id when asked
//       (and prints it), then closes
//   mrv_stored_settings_worker rounds FOLDER PREFIX FIRST COUNT
//       waits for a file named "go" in FOLDER, then COUNT times: sets the
//       global key "PREFIX <i>", maps entry FIRST + i to controller 100 + i
//       and stores the reverb sub-preset "PREFIX <i>", each saved at once
//   mrv_stored_settings_worker hold-write FILE
//       writes to FILE as every stored file is written, prints "writing" and
//       never finishes: the test kills it there
//   mrv_stored_settings_worker hold-lock RELEASE FILE...
//       takes the lock of every FILE as an instance does, prints "held" and
//       holds them, as a program that hangs, until the file RELEASE appears
//       (or a minute passed)
//
// Exit status 0 when every change that would otherwise be lost reported
// success; edit and rounds end their output with WorkerProcess::lastWords.

#include "editor/online/CloudDeviceId.h"
#include "parameters/EffectSubPresets.h"
#include "parameters/StoredFileLock.h"
#include "parameters/StoredFiles.h"
#include "processor/PluginProcessor.h"
#include "support/WorkerProcess.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
    constexpr int startSignalWaitMs = 30000;
    constexpr int holdForAtMostMs = 60000;

    bool waitForFile (const juce::File& file, int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; ++waited)
        {
            if (file.exists())
                return true;

            juce::Thread::sleep (1);
        }

        return false;
    }

    bool waitForStartSignal (const juce::File& folder)
    {
        return waitForFile (folder.getChildFile ("go"), startSignalWaitMs);
    }

    bool mapEntry (PluginProjectAudioProcessor& processor, int entryIndex, int controller)
    {
        auto& map = *processor.midiMapManager;
        auto entry = map.getEntry (entryIndex);
        entry.defaultCC = controller;
        map.setEntryMapping (entryIndex, entry);
        return map.saveDefaultFile();
    }

    int edit (const juce::StringArray& arguments)
    {
        PluginProjectAudioProcessor processor;
        int failures = 0;

        for (const auto& argument : arguments)
        {
            if (argument.startsWith ("map="))
            {
                const auto parameterID = argument.fromFirstOccurrenceOf ("=", false, false).upToFirstOccurrenceOf (":", false, false);
                const auto index = processor.midiMapManager->indexOfEntry (parameterID);

                if (index < 0 || ! mapEntry (processor, index, argument.fromLastOccurrenceOf (":", false, false).getIntValue()))
                    ++failures;
            }
            else if (argument == "deviceid")
            {
                const auto id = CloudDeviceId::getOrCreate (
                    [&processor] (const juce::String& key) { return processor.getGlobalSetting (key, {}); },
                    [&processor] (const juce::String& key, const juce::String& value) { processor.setGlobalSetting (key, value); });

                std::printf ("%s\n", id.toRawUTF8());
            }
            else if (argument.containsChar ('='))
            {
                processor.setGlobalSetting (argument.upToFirstOccurrenceOf ("=", false, false),
                                            argument.fromFirstOccurrenceOf ("=", false, false));
            }
        }

        return failures;
    }

    int rounds (const juce::File& folder, const juce::String& prefix, int first, int count)
    {
        PluginProjectAudioProcessor processor;

        if (! waitForStartSignal (folder))
            return 3;

        int failures = 0;

        // A settings or map save refused while the other instance held the
        // file keeps its change for the next save: the test looks at the
        // files at the end. A sub-preset that was not stored is lost.
        for (int i = 0; i < count; ++i)
        {
            const auto name = prefix + " " + juce::String (i);
            processor.setGlobalSetting (name, juce::String (i));
            processor.globalSettings->saveIfNeeded();
            mapEntry (processor, first + i, 100 + i);
            failures += EffectSubPresets::storeSubPreset (processor.subPresetFolder, EffectSubPresets::reverbKind, name,
                                                          processor.getParameters(), &processor.subPresetReports)
                            ? 0
                            : 1;
        }

        return failures;
    }

    int holdWrite (const juce::File& file)
    {
        StoredFiles::PendingReplacement pending (file);
        const juce::MemoryBlock content (64 * 1024, true);

        if (! pending.write (content.getData(), content.getSize()))
            return 1;

        std::printf ("writing\n");
        std::fflush (stdout);
        juce::Thread::sleep (holdForAtMostMs);
        return 1;
    }

    int holdLocks (const juce::File& release, const juce::StringArray& storedFiles)
    {
        juce::OwnedArray<StoredFileLock> locks;

        for (const auto& path : storedFiles)
            if (! locks.add (new StoredFileLock (juce::File (path)))->isLocked())
                return 1;

        std::printf ("held\n");
        std::fflush (stdout);
        waitForFile (release, holdForAtMostMs);
        return 0;
    }
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceLifetime;

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    const auto command = arguments[0];
    arguments.remove (0);

    if (command == "edit")
        return WorkerProcess::endWith (edit (arguments) == 0 ? 0 : 1);

    if (command == "rounds" && arguments.size() == 4)
        return WorkerProcess::endWith (
            rounds (juce::File (arguments[0]), arguments[1], arguments[2].getIntValue(), arguments[3].getIntValue()) == 0 ? 0 : 1);

    if (command == "hold-write" && arguments.size() == 1)
        return holdWrite (juce::File (arguments[0]));

    if (command == "hold-lock" && arguments.size() >= 2)
    {
        const juce::File release (arguments[0]);
        arguments.remove (0);
        return holdLocks (release, arguments);
    }

    std::fputs ("usage: mrv_stored_settings_worker edit|rounds|hold-write|hold-lock ...\n", stderr);
    return 2;
}
