// The built application while its program bank cannot be had (another
// program holds the bank's lock and hangs, or a named pipe stands in the
// bank file's place): it starts, runs and quits as usual, and leaves the
// bank alone.

#include "parameters/ProgramBank.h"

#include "support/ProgramBankWorkerProcess.h"
#include "support/ScratchConfigHome.h"
#include "support/StandaloneAppProcess.h"
#include "support/StoredFileCases.h"
#include "support/TestParameterList.h"

#include <gtest/gtest.h>

namespace
{
    // A home folder of the test's own, holding the user's bank and its
    // ".bak" copy from an earlier start.
    struct HomeWithABank
    {
        HomeWithABank()
        {
            settingsFolder.createDirectory();
            TestParameterList parameters;
            ProgramBank bank (settingsFolder.getFullPathName() + juce::File::getSeparatorString(), "MRV-II", parameters.list);
            numPrograms = bank.getNumPrograms();
        }

        ScratchConfigHome scratch;
        juce::File home = scratch.getFolder().getChildFile ("home");
        juce::File settingsFolder = home.getChildFile (".config").getChildFile ("Tylwerk").getChildFile ("MRV-II");
        juce::File bankFile = settingsFolder.getChildFile ("MRVII.programs");
        int numPrograms = 0;
    };

    // Started, running with its timers (the bank followed), then asked to quit.
    void expectStartsRunsAndQuits (StandaloneAppProcess& application, const juce::File& settingsFolder)
    {
        ASSERT_TRUE (application.hasStarted());
        EXPECT_TRUE (application.waitForFile (settingsFolder.getChildFile ("MRV-II.globals"), 30000)) << "did not start";

        juce::Thread::sleep (1500);
        EXPECT_TRUE (application.isRunning()) << "ended by itself";
        EXPECT_TRUE (application.terminateAndWait (15000)) << "did not quit when asked";
        EXPECT_EQ (application.getExitCode(), 0);
    }
}

TEST (StandaloneApplication, StartsAndQuitsWhileAnotherProgramHoldsTheBank)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    HomeWithABank user;
    ASSERT_EQ (user.numPrograms, 100);

    const auto bankText = user.bankFile.loadFileAsString();
    bankWorker::LockHolder holder (user.settingsFolder);
    ASSERT_TRUE (holder.isHolding());

    StandaloneAppProcess application (MRV_STANDALONE_APP, user.home);
    expectStartsRunsAndQuits (application, user.settingsFolder);

    EXPECT_EQ (user.bankFile.loadFileAsString(), bankText);
}

TEST (StandaloneApplication, StartsAndQuitsWithANamedPipeInPlaceOfTheBank)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    HomeWithABank user;
    ASSERT_EQ (user.numPrograms, 100);

    const auto backupFile = user.settingsFolder.getChildFile ("MRVII.programs.bak");
    const auto backupText = backupFile.loadFileAsString();
    ASSERT_TRUE (user.bankFile.deleteFile());
    const storedFileCases::NamedPipe pipe (user.bankFile);
    ASSERT_TRUE (pipe.wasMade());

    const auto errorOutput = user.scratch.getFolder().getChildFile ("stderr.txt");
    StandaloneAppProcess application (MRV_STANDALONE_APP, user.home, {}, errorOutput);
    expectStartsRunsAndQuits (application, user.settingsFolder);

    const auto said = errorOutput.loadFileAsString();
    EXPECT_TRUE (said.contains ("MRVII.programs: not a regular file (a named pipe); left as it is; "
                                "the programs are shown read-only as MRVII.programs.bak holds them"))
        << said;
    EXPECT_TRUE (pipe.isStillThere());
    EXPECT_EQ (backupFile.loadFileAsString(), backupText);
}
