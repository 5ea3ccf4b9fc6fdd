#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#endif

namespace
{
    // `mrv_tests --mrv_list_test_files`: each test's ctest name and the file
    // it is written in, tab apart, one a line; the ctest labels follow the
    // file's folder (tests/LabelTestsByFolder.cmake).
    constexpr const char* listTestFilesOption = "--mrv_list_test_files";

    bool isAskedFor (int argc, char** argv, const char* option)
    {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp (argv[i], option) == 0)
                return true;
        return false;
    }

    std::string withoutDisabledPrefix (std::string name)
    {
        const std::string prefix = "DISABLED_";
        return name.compare (0, prefix.size(), prefix) == 0 ? name.substr (prefix.size()) : name;
    }

    // The name CMake's test discovery gives it: parameters by value, not by
    // number, and no DISABLED_ prefix.
    std::string ctestName (const testing::TestSuite& suite, const testing::TestInfo& test)
    {
        std::string suiteName = suite.name();
        std::string testName = test.name();
        if (test.type_param() != nullptr)
        {
            suiteName = suiteName.substr (0, suiteName.find ('/'));
            testName += std::string ("<") + test.type_param() + ">";
        }
        if (test.value_param() != nullptr)
            testName = testName.substr (0, testName.rfind ('/')) + "/" + test.value_param();
        return withoutDisabledPrefix (suiteName) + "." + withoutDisabledPrefix (testName);
    }

    void listTestFiles()
    {
        const auto& unitTest = *testing::UnitTest::GetInstance();
        for (int s = 0; s < unitTest.total_test_suite_count(); ++s)
        {
            const auto& suite = *unitTest.GetTestSuite (s);
            for (int t = 0; t < suite.total_test_count(); ++t)
            {
                const auto& test = *suite.GetTestInfo (t);
                std::printf ("%s\t%s\n", ctestName (suite, test).c_str(), test.file());
            }
        }
    }
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (isAskedFor (argc, argv, listTestFilesOption))
    {
        listTestFiles();
        return 0;
    }

#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer ignores what libX11 does (tests/tsan.supp) and stops
    // the program when an ignored library is unloaded. The framework loads
    // libX11 itself when a test first opens a window and unloads it when it
    // shuts down: kept loaded here for the whole run.
    dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
#endif

    // The calling thread becomes JUCE's message thread for every test.
    juce::ScopedJuceInitialiser_GUI juceLifetime;
    return RUN_ALL_TESTS();
}
