// The built application while another program holds the program bank's lock
// and hangs: it starts, runs and quits as usual, and leaves the bank alone.

#include "parameters/ProgramBank.h"

#include "support/ProgramBankWorkerProcess.h"
#include "support/ScratchConfigHome.h"
#include "support/StandaloneAppProcess.h"
#include "support/TestParameterList.h"

#include <gtest/gtest.h>

TEST (StandaloneApplication, StartsAndQuitsWhileAnotherProgramHoldsTheBank)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    ScratchConfigHome scratch;
    const auto home = scratch.getFolder().getChildFile ("home");
    const auto settingsFolder = home.getChildFile (".config").getChildFile ("Tylwerk").getChildFile ("MRV-II");
    const auto globalsFile = settingsFolder.getChildFile ("MRV-II.globals");
    ASSERT_TRUE (settingsFolder.createDirectory());

    // The user's bank, from an earlier start.
    {
        TestParameterList parameters;
        ProgramBank bank (settingsFolder.getFullPathName() + juce::File::getSeparatorString(), "MRV-II", parameters.list);
        ASSERT_EQ (bank.getNumPrograms(), 100);
    }

    const auto bankText = settingsFolder.getChildFile ("MRVII.programs").loadFileAsString();
    bankWorker::LockHolder holder (settingsFolder);
    ASSERT_TRUE (holder.isHolding());

    StandaloneAppProcess application (MRV_STANDALONE_APP, home);
    ASSERT_TRUE (application.hasStarted());
    EXPECT_TRUE (application.waitForFile (globalsFile, 30000)) << "did not start";

    juce::Thread::sleep (1500);   // its timers running, the bank followed
    EXPECT_TRUE (application.isRunning()) << "ended by itself";
    EXPECT_TRUE (application.terminateAndWait (15000)) << "did not quit when asked";
    EXPECT_EQ (application.getExitCode(), 0);

    EXPECT_EQ (settingsFolder.getChildFile ("MRVII.programs").loadFileAsString(), bankText);
}
