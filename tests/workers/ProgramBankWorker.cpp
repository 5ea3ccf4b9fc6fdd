// A second process working on a program bank, as the plug-in beside the
// standalone does: the real ProgramBank on the given settings folder, with the
// 147 parameters made as the processor makes them. The tests start two of
// these at once.
//
//   mrv_program_bank_worker FOLDER store PREFIX COUNT
//       stores the live values COUNT times, as "PREFIX 0", "PREFIX 1", ...
//   mrv_program_bank_worker FOLDER rename PREFIX FIRST COUNT
//       renames the programs at FIRST .. FIRST + COUNT - 1 to "PREFIX <index>"
//
// Each waits for a file named "go" in FOLDER before it begins, so that two of
// them start together. Exit status 0 when every operation reported success.

#include "parameters/ProgramBank.h"
#include "support/TestParameterList.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
    bool waitForStartSignal (const juce::File& folder)
    {
        const auto go = folder.getChildFile ("go");

        for (int waited = 0; waited < 30000; waited += 1)
        {
            if (go.exists())
                return true;

            juce::Thread::sleep (1);
        }

        return false;
    }
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceLifetime;

    if (argc < 5)
    {
        std::fputs ("usage: mrv_program_bank_worker FOLDER store|rename PREFIX ...\n", stderr);
        return 2;
    }

    const juce::File folder { juce::String (juce::CharPointer_UTF8 (argv[1])) };
    const juce::String command (argv[2]);
    const juce::String prefix { juce::CharPointer_UTF8 (argv[3]) };

    TestParameterList parameters;
    ProgramBank bank (folder.getFullPathName() + juce::File::getSeparatorString(), "MRV-II", parameters.list);

    if (! waitForStartSignal (folder))
        return 3;

    int failures = 0;

    if (command == "store")
    {
        const int count = juce::String (argv[4]).getIntValue();

        for (int i = 0; i < count; ++i)
        {
            parameters["sld_Volume"].setValue ((float) i / (float) count);

            if (bank.storeCurrentAsProgram (prefix + " " + juce::String (i)) < 0)
                ++failures;
        }
    }
    else if (command == "rename" && argc >= 6)
    {
        const int first = juce::String (argv[4]).getIntValue();
        const int count = juce::String (argv[5]).getIntValue();

        for (int index = first; index < first + count; ++index)
            if (! bank.setProgramAttribute (index, "Name", prefix + " " + juce::String (index)))
                ++failures;
    }
    else
    {
        return 2;
    }

    for (const auto& line : bank.fileReports.getLines())
        std::fprintf (stderr, "%s\n", line.toRawUTF8());

    return failures == 0 ? 0 : 1;
}
