#include "platform/CrashLog.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // Runs a child that installs the crash handler the way the standalone
    // application does and then crashes with the given signal. Returns the
    // child's wait status, or -1 when it did not end within a generous limit.
    int crashChild (int signalNumber)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            juce::SystemStats::setApplicationCrashHandler (PluginProjectAudioProcessor::writeCrashLog);
            std::raise (signalNumber);
            ::_exit (3); // not reached: the handler ends the process
        }

        if (child < 0)
            return -1;

        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        int status = 0;

        while (::waitpid (child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > giveUp)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return status;
    }

    juce::String today()
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::String (now.getDayOfMonth()) + " " + now.getMonthName (true) + " " + juce::String (now.getYear());
    }
}

TEST (CrashLog, ACrashingChildWritesTheLogAndTheNextCrashReplacesIt)
{
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile(); // not created: the handler makes it
    const auto logFile = folder.getChildFile ("Tylwerk/MRV-II/CrashLog.txt");

    // Prepared here, before the fork: the child only installs and crashes.
    ASSERT_TRUE (platform::prepareCrashLog (logFile, "Linux"));
    const auto dayBefore = today();

    const int firstStatus = crashChild (SIGSEGV);
    ASSERT_TRUE (WIFSIGNALED (firstStatus)) << "status " << firstStatus;
    EXPECT_EQ (WTERMSIG (firstStatus), SIGKILL) << "the framework's handler ends the process";
    ASSERT_TRUE (logFile.existsAsFile());

    const int secondStatus = crashChild (SIGFPE);
    ASSERT_TRUE (WIFSIGNALED (secondStatus)) << "status " << secondStatus;

    const auto text = logFile.loadFileAsString();
    const auto dayAfter = today();

    // One log, the second crash's, every line ending in CR LF.
    EXPECT_EQ (text.indexOf ("Stack trace recorded on "), 0);
    EXPECT_EQ (text.indexOf (1, "Stack trace recorded on "), -1);
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")) << text;

    const std::regex layout ("Stack trace recorded on (\\d{1,2} [A-Z][a-z]{2} \\d{4}) \\d\\d:\\d\\d:\\d\\d\r\n"
                             "Operating system: Linux\r\n"
                             "\r\n"
                             "(.+\r\n){3,}"
                             "\r\n\r\n"
                             "Signal: SIGFPE \\(8\\)\r\n");
    std::smatch match;
    const auto content = text.toStdString();
    ASSERT_TRUE (std::regex_match (content, match, layout)) << content;

    const juce::String date (match[1].str());
    EXPECT_TRUE (date == dayBefore || date == dayAfter) << date << " is not today, " << dayBefore;

    // The frames are this program's.
    EXPECT_TRUE (text.contains ("mrv_tests")) << text;
}
