// Starts the built application as a user would, in a home folder of its own,
// and ends it as the desktop does (SIGTERM): what it stores on the way out
// and what the next start restores.

#include "editor/views/TylMidiJSProcessorView.h"
#include "processor/PluginProcessor.h"

#include "editor/online/OnlineTestSupport.h"
#include "support/ScratchConfigHome.h"
#include "support/StandaloneAppProcess.h"
#include "support/X11PointerEvents.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
    constexpr int startTimeoutMs = 30000;
    constexpr int runningTimeMs = 1500; // past the first MIDI device follow-up
    constexpr int quitTimeoutMs = 30000;

    // The application's files below a home folder of the test's own.
    struct ApplicationHome
    {
        ScratchConfigHome scratch;
        juce::File home = scratch.getFolder().getChildFile ("home");
        juce::File settingsFolder = home.getChildFile (".config").getChildFile ("Tylwerk").getChildFile ("MRV-II");
        juce::File settingsFile = settingsFolder.getChildFile ("MRV-II.settings");
        juce::File globalsFile = settingsFolder.getChildFile ("MRV-II.globals");
    };

    std::unique_ptr<juce::PropertiesFile> openSettings (const juce::File& file)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    // How the user ends the application.
    enum class WayOut
    {
        terminationSignal, // SIGTERM: the desktop's log-out, a service manager
        windowClose        // the close button of the window's title bar
    };

    // Asks the window to close as the desktop does once it is shown.
    bool closeWindow (StandaloneAppProcess& application)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeoutMs;
             juce::Time::getMillisecondCounter() < end && application.isRunning();)
        {
            if (x11Test::closeWindowsOf (application.getProcessId(), "MRV-II") > 0)
                return application.waitForExit (quitTimeoutMs);

            juce::Thread::sleep (100);
        }

        return false;
    }

    // Runs the application once: started, running for a moment, asked to end.
    // Returns its exit code (-1 when it had to be killed or died by a signal).
    int runApplicationOnce (const ApplicationHome& applicationHome, std::vector<std::string> environment = {},
                            const juce::File& errorOutput = {}, WayOut wayOut = WayOut::terminationSignal)
    {
        // The processor writes this while the application starts; it marks a
        // start that got as far as the processor.
        applicationHome.globalsFile.deleteFile();

        StandaloneAppProcess application (MRV_STANDALONE_APP, applicationHome.home, std::move (environment), errorOutput);
        EXPECT_TRUE (application.hasStarted());
        EXPECT_TRUE (application.waitForFile (applicationHome.globalsFile, startTimeoutMs)) << "did not start";

        juce::Thread::sleep (runningTimeMs);
        EXPECT_TRUE (application.isRunning()) << "ended by itself";

        if (wayOut == WayOut::windowClose)
            EXPECT_TRUE (closeWindow (application)) << "did not quit when its window was closed";
        else
            EXPECT_TRUE (application.terminateAndWait (quitTimeoutMs)) << "did not quit when asked";

        return application.getExitCode();
    }

    bool displayAvailable()
    {
        return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }

    // A processor of the test's own, for state blocks: the application's and
    // the test's share the same parameter table.
    struct StateProbe
    {
        ScratchConfigHome configHome;
        PluginProjectAudioProcessor processor;

        juce::String stateWith (float volume, int switchIndex, float switchValue)
        {
            processor.getParameters()[0]->setValueNotifyingHost (volume);
            processor.getParameters()[switchIndex]->setValueNotifyingHost (switchValue);

            juce::MemoryBlock state;
            processor.getStateInformation (state);
            return state.toBase64Encoding();
        }

        // The values a stored state gives parameter 0 and the switch.
        std::pair<float, float> valuesOf (const juce::String& base64State, int switchIndex)
        {
            processor.getParameters()[0]->setValueNotifyingHost (1.0f);
            processor.getParameters()[switchIndex]->setValueNotifyingHost (0.0f);

            juce::MemoryBlock state;
            EXPECT_TRUE (state.fromBase64Encoding (base64State));
            processor.setStateInformation (state.getData(), (int) state.getSize());
            return { processor.getParameters()[0]->getValue(), processor.getParameters()[switchIndex]->getValue() };
        }

        int firstSwitchIndex()
        {
            const auto& parameters = processor.getParameters();
            for (int i = 1; i < parameters.size(); ++i)
                if (parameters[i]->getNumSteps() == 2)
                    return i;
            return -1;
        }
    };
}

TEST (StandaloneApplication, QuitsWhenAskedStoringEverythingAndTheNextStartRestoresIt)
{
    if (! displayAvailable())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    ApplicationHome applicationHome;

    // First start on a fresh machine (no audio device here either).
    EXPECT_EQ (runApplicationOnce (applicationHome), 0);
    ASSERT_TRUE (applicationHome.settingsFile.existsAsFile());

    juce::Rectangle<int> firstBounds;
    {
        auto settings = openSettings (applicationHome.settingsFile);

        for (const auto* key : { "WindowBounds", "filterState", "audioSetup", "shouldMuteInput" })
            EXPECT_TRUE (settings->containsKey (key)) << key;

        EXPECT_EQ (settings->getValue ("shouldMuteInput"), "1");

        const auto windowBounds = settings->getValue ("WindowBounds");
        EXPECT_EQ (juce::StringArray::fromTokens (windowBounds, " ", "").size(), 4) << windowBounds;
        firstBounds = juce::Rectangle<int>::fromString (windowBounds);

        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        EXPECT_NEAR (firstBounds.getCentreX(), screen.getCentreX(), 1) << "centred on a first start";
        EXPECT_NEAR (firstBounds.getCentreY(), screen.getCentreY(), 1);
    }

    // Second start: a stored place and a stored sound of the test's choosing.
    StateProbe probe;
    const int switchIndex = probe.firstSwitchIndex();
    ASSERT_GT (switchIndex, 0);

    const juce::Point<int> storedPosition { firstBounds.getX() / 2 + 3, firstBounds.getY() / 2 + 5 };
    {
        auto settings = openSettings (applicationHome.settingsFile);
        settings->setValue ("WindowBounds", juce::String (storedPosition.x) + " " + juce::String (storedPosition.y)
                                                + " " + juce::String (firstBounds.getWidth()) + " " + juce::String (firstBounds.getHeight()));
        settings->setValue ("filterState", probe.stateWith (0.375f, switchIndex, 1.0f));
        ASSERT_TRUE (settings->save());
    }

    EXPECT_EQ (runApplicationOnce (applicationHome), 0);

    auto settings = openSettings (applicationHome.settingsFile);
    const auto secondBounds = juce::Rectangle<int>::fromString (settings->getValue ("WindowBounds"));
    EXPECT_EQ (secondBounds.getPosition(), storedPosition) << "where it was closed";
    EXPECT_EQ (secondBounds.getWidth(), firstBounds.getWidth());
    EXPECT_EQ (secondBounds.getHeight(), firstBounds.getHeight());

    // Stored again at shutdown from the processor, which had restored it.
    const auto [volume, switchValue] = probe.valuesOf (settings->getValue ("filterState"), switchIndex);
    EXPECT_NEAR (volume, 0.375f, 1.0e-6f);
    EXPECT_EQ (switchValue, 1.0f);
}

TEST (StandaloneApplication, OpensTheStoredDeviceWhenItExistsAndRunsSilentWhenNoneDoes)
{
    if (! displayAvailable())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    // ALSA's null device stands in for a sound card as the user's default
    // device (~/.asoundrc). For no device at all the application reads an
    // empty ALSA configuration instead of the machine's, whatever sound cards
    // the machine has. No JACK server answers to the name given.
    const char* nullAlsaDevice = "pcm.!default {\n    type null\n}\n";

    for (const bool dummyDevice : { true, false })
    {
        SCOPED_TRACE (dummyDevice ? "null ALSA device" : "no device");

        ApplicationHome applicationHome;
        ASSERT_TRUE (applicationHome.settingsFolder.createDirectory());

        std::vector<std::string> environment { "JACK_DEFAULT_SERVER=mrv-test-" + juce::Uuid().toString().toStdString() };

        if (dummyDevice)
        {
            ASSERT_TRUE (applicationHome.home.getChildFile (".asoundrc").replaceWithText (nullAlsaDevice));
        }
        else
        {
            const auto emptyConfiguration = applicationHome.home.getChildFile ("empty-alsa.conf");
            ASSERT_TRUE (emptyConfiguration.create().wasOk());
            environment.push_back ("ALSA_CONFIG_PATH=" + emptyConfiguration.getFullPathName().toStdString());
        }

        {
            auto settings = openSettings (applicationHome.settingsFile);
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "ALSA");
            setup.setAttribute ("audioOutputDeviceName", "default");
            setup.setAttribute ("audioInputDeviceName", "");
            settings->setValue ("audioSetup", &setup);
            settings->setValue ("shouldMuteInput", "0");
            ASSERT_TRUE (settings->save());
        }

        EXPECT_EQ (runApplicationOnce (applicationHome, environment), 0);

        auto settings = openSettings (applicationHome.settingsFile);
        const auto setup = settings->getXmlValue ("audioSetup");
        ASSERT_NE (setup, nullptr) << "the user's choice is kept either way";
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), "ALSA");
        EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "default");

        // The device manager writes the running rate only for an open device.
        EXPECT_EQ (setup->hasAttribute ("audioDeviceRate"), dummyDevice) << setup->toString();
        EXPECT_EQ (settings->getValue ("shouldMuteInput"), "0");
    }
}

// Settings files that crashed the application (stack overflow), hung it
// before its window showed, or took minutes and gigabytes to read: it starts
// all the same, says so on stderr, keeps the file and writes a fresh one.
TEST (StandaloneApplication, StartsAfterADamagedSettingsFileAndKeepsIt)
{
    if (! displayAvailable())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    const auto textBytes = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    juce::MemoryOutputStream bomb;
    bomb.write ("CPRP", 4);
    {
        juce::GZIPCompressorOutputStream packed (bomb, 1);
        const juce::HeapBlock<char> zeros (1 << 20, true);
        for (int megabyte = 0; megabyte < 1024; ++megabyte)
            packed.write (zeros, 1 << 20);
    }

    struct Case { const char* what; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "processing instruction and text",
          textBytes ("<PROPERTIES><VALUE name=\"shouldMuteInput\" val=\"0\"/><?pi?>text</PROPERTIES>") },
        { "100,000 levels deep",
          textBytes ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000) + "</PROPERTIES>") },
        { "a compressed file that unpacks to 1 GiB", bomb.getMemoryBlock() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ApplicationHome applicationHome;
        ASSERT_TRUE (applicationHome.settingsFolder.createDirectory());
        ASSERT_TRUE (applicationHome.settingsFile.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto errorOutput = applicationHome.home.getChildFile ("stderr.txt");

        EXPECT_EQ (runApplicationOnce (applicationHome, {}, errorOutput), 0);

        juce::MemoryBlock kept;
        ASSERT_TRUE (applicationHome.settingsFolder.getChildFile ("MRV-II.settings.unreadable").loadFileAsData (kept));
        EXPECT_EQ (kept, c.bytes);

        auto settings = openSettings (applicationHome.settingsFile);
        for (const auto* key : { "WindowBounds", "filterState", "audioSetup", "shouldMuteInput" })
            EXPECT_TRUE (settings->containsKey (key)) << key;

        const auto errors = errorOutput.loadFileAsString();
        EXPECT_TRUE (errors.contains (applicationHome.settingsFile.getFullPathName() + ": ")) << errors;
        EXPECT_TRUE (errors.contains ("kept as MRV-II.settings.unreadable")) << errors;
    }
}

// The notification list the application asks for as it starts, as much as a
// reply holds of entities in one value: the framework's reader spent half a
// minute on it on the message thread, and the application ended that long
// after it was asked to. The reply is read beside the window now, so a
// request to end is served at once.
TEST (StandaloneApplication, QuitsWhenAskedWhileAHostileReplyIsRead)
{
    if (! displayAvailable())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    using onlineTest::ScriptedServer;

    juce::MemoryOutputStream list;
    list << "<Notifications><Entry ID=\"1\" Link=\"";

    for (int i = 0; i < 838000; ++i)
        list << "x&lt;";

    list << "\">News</Entry></Notifications>";
    const auto notifications = ScriptedServer::httpResponse (200, list.toString());

    ScriptedServer hostile ([&notifications] (const juce::String& requestLine)
                            { return requestLine.contains ("check_notifications.asp") ? notifications
                                                                                      : ScriptedServer::httpResponse (404, "Not here"); });

    ApplicationHome applicationHome;
    ASSERT_TRUE (applicationHome.settingsFolder.createDirectory());
    juce::XmlElement globals ("PROPERTIES");
    auto* address = globals.createNewChildElement ("VALUE");
    address->setAttribute ("name", "ServiceBaseUrl");
    address->setAttribute ("val", hostile.getBaseUrl());
    ASSERT_TRUE (globals.writeTo (applicationHome.globalsFile));

    StandaloneAppProcess application (MRV_STANDALONE_APP, applicationHome.home);
    ASSERT_TRUE (application.hasStarted());

    // Sent whole (its first request, as the processor is made): being read now.
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeoutMs;
         hostile.connectionsEnded() == 0 && application.isRunning() && juce::Time::getMillisecondCounter() < end;)
        juce::Thread::sleep (20);

    ASSERT_EQ (hostile.connectionsEnded(), 1) << "the reply was not sent";
    ASSERT_TRUE (hostile.requestLines()[0].contains ("check_notifications.asp")) << hostile.requestLines()[0];

    const auto asked = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (application.terminateAndWait (quitTimeoutMs)) << "did not quit when asked";
    EXPECT_EQ (application.getExitCode(), 0);

    // A figure, not a check: what "at once" was here.
    std::printf ("[ MEASURED ] quit %u ms after it was asked to\n", (unsigned) (juce::Time::getMillisecondCounter() - asked));
}

// A script changed in its tab and not saved when the user ends the
// application, by the window's close button or by SIGTERM at log-out: the
// next start has it back, in its tab, marked as changed, with its file.
TEST (StandaloneApplication, AChangedScriptIsBackMarkedAfterTheWindowsCloseAndAfterSigterm)
{
    if (! displayAvailable())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    ApplicationHome applicationHome;
    ASSERT_TRUE (applicationHome.settingsFolder.createDirectory());
    const auto drawbars = applicationHome.home.getChildFile ("drawbars.js");
    const juce::String saved ("MRV.fromCC(7).toCC(11);\n");
    ASSERT_TRUE (drawbars.replaceWithData (saved.toRawUTF8(), saved.getNumBytesAsUTF8()));
    const juce::String typed ("// pedal\nMRV.fromCC(7).toCC(11);\n");

    // The tab as the first run leaves it: the script opened and typed into.
    {
        StateProbe probe;
        ASSERT_TRUE (probe.processor.jsProcessor->loadScript (juce::URL (drawbars), false));
        probe.processor.jsProcessor->scriptEdited (0, typed);

        juce::MemoryBlock state;
        probe.processor.getStateInformation (state);
        auto settings = openSettings (applicationHome.settingsFile);
        settings->setValue ("filterState", state.toBase64Encoding());
        ASSERT_TRUE (settings->save());
    }

    for (const auto wayOut : { WayOut::windowClose, WayOut::terminationSignal })
    {
        SCOPED_TRACE (wayOut == WayOut::windowClose ? "window's close" : "SIGTERM");
        EXPECT_EQ (runApplicationOnce (applicationHome, {}, {}, wayOut), 0);

        // What the next start restores: the application stored it at the end.
        StateProbe probe;
        juce::MemoryBlock state;
        ASSERT_TRUE (state.fromBase64Encoding (openSettings (applicationHome.settingsFile)->getValue ("filterState")));
        probe.processor.setStateInformation (state.getData(), (int) state.getSize());

        TylMidiJSProcessorView view (*probe.processor.jsProcessor);
        EXPECT_EQ (view.getTabs().getTabNames(), juce::StringArray ("drawbars *"));
        EXPECT_EQ (view.getCurrentDocument()->getAllContent(), typed);
        EXPECT_EQ (probe.processor.jsProcessor->getCurrentScriptPath(), drawbars.getFullPathName());
        EXPECT_EQ (drawbars.loadFileAsString(), saved) << "never saved on the way out";
    }
}
