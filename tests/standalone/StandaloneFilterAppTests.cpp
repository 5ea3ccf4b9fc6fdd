// Starts the built application as a user would, in a home folder of its own,
// and ends it as the desktop does (SIGTERM): what it stores on the way out
// and what the next start restores.

#include "editor/views/TylMidiJSProcessorView.h"
#include "processor/PluginProcessor.h"

#include "editor/online/OnlineTestSupport.h"
#include "support/ScratchConfigHome.h"
#include "support/SmallDisk.h"
#include "support/StandaloneAppProcess.h"
#include "support/X11PointerEvents.h"
#include "support/X11WindowCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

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

        // The global settings the processor reads as it starts.
        bool writeGlobals (std::initializer_list<std::pair<juce::String, juce::String>> values) const
        {
            juce::XmlElement globals ("PROPERTIES");

            for (const auto& [key, value] : values)
            {
                auto* entry = globals.createNewChildElement ("VALUE");
                entry->setAttribute ("name", key);
                entry->setAttribute ("val", value);
            }

            return settingsFolder.createDirectory() && globals.writeTo (globalsFile);
        }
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

    // The application's window as the X server shows it, and where the
    // editor (1024 x 768, MRVII.xml) sits in it: below the title bar and
    // inside the border the framework draws, as no window manager runs here.
    struct ApplicationWindow
    {
        unsigned long id = 0;
        juce::Point<int> editorOrigin;
    };

    constexpr int editorWidth = 1024;
    constexpr int editorHeight = 768;

    std::optional<ApplicationWindow> waitForWindow (StandaloneAppProcess& application)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeoutMs;
             juce::Time::getMillisecondCounter() < end && application.isRunning();)
        {
            if (const auto shown = x11Test::findWindowOf (application.getProcessId(), "MRV-II"); shown.id != 0)
            {
                const int border = (shown.width - editorWidth) / 2;
                return ApplicationWindow { shown.id, { border, shown.height - editorHeight - border } };
            }

            juce::Thread::sleep (100);
        }

        return std::nullopt;
    }

    bool clickInEditor (const ApplicationWindow& window, juce::Point<int> place)
    {
        const auto inWindow = window.editorOrigin + place;
        return x11Test::clickWithLeftButton (window.id, inWindow.x, inWindow.y);
    }

    juce::Image captureEditor (const ApplicationWindow& window)
    {
        const auto captured = x11Test::captureWindow (window.id, window.editorOrigin.x, window.editorOrigin.y, editorWidth, editorHeight);
        juce::Image picture;

        if (captured.width == editorWidth)
        {
            picture = juce::Image (juce::Image::RGB, captured.width, captured.height, false);

            for (int y = 0; y < captured.height; ++y)
                for (int x = 0; x < captured.width; ++x)
                    picture.setPixelAt (x, y, juce::Colour (captured.argb[(size_t) (y * captured.width + x)]));
        }

        return picture;
    }

    // Kept beside the test program for a look.
    juce::File writeSnapshot (const juce::Image& picture, const juce::String& name)
    {
        if (! picture.isValid())
            return {};

        auto snapshots = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("snapshots");
        snapshots.createDirectory();
        const auto snapshot = snapshots.getChildFile (name + ".png");
        snapshot.deleteFile();

        juce::FileOutputStream stream (snapshot);
        return juce::PNGImageFormat().writeImageToStream (picture, stream) ? snapshot : juce::File();
    }

    // The places the user clicks, in the editor: the SETTINGS button of the
    // main page and the script button of the settings page (MRVII.xml); the
    // script view at (5, 50) of its page, with its New button and its code
    // (0xFF303034), here below the lines of a short script.
    const juce::Point<int> settingsButton { 925, 36 };
    const juce::Point<int> scriptPageButton { 578, 724 };
    const juce::Point<int> newScriptButton { 65, 71 };
    const juce::Point<int> belowTheCode { 600, 450 };
    const juce::Colour codeBackground { 0xFF303034 };

    // Opens the script page as the user does and waits until the window shows
    // its code.
    bool openScriptPage (StandaloneAppProcess& application, const ApplicationWindow& window)
    {
        if (! clickInEditor (window, settingsButton) || ! clickInEditor (window, scriptPageButton))
            return false;

        const auto codePlace = window.editorOrigin + belowTheCode;

        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeoutMs;
             juce::Time::getMillisecondCounter() < end && application.isRunning();)
        {
            const auto pixel = x11Test::captureWindow (window.id, codePlace.x, codePlace.y, 1, 1);

            if (pixel.width == 1 && pixel.argb[0] == codeBackground.getARGB())
                return true;

            juce::Thread::sleep (50);
        }

        writeSnapshot (captureEditor (window), "StandaloneScriptPageNotShown");
        return false;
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

        // The script tabs' names ("|" between them) and the current tab's
        // text, as a stored state brings them back.
        std::pair<juce::String, juce::String> scriptsOf (const juce::String& base64State)
        {
            juce::MemoryBlock state;
            EXPECT_TRUE (state.fromBase64Encoding (base64State));
            processor.setStateInformation (state.getData(), (int) state.getSize());

            TylMidiJSProcessorView view (*processor.jsProcessor);
            const auto* document = view.getCurrentDocument();
            return { view.getTabs().getTabNames().joinIntoString ("|"), document != nullptr ? document->getAllContent() : juce::String() };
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
    ASSERT_TRUE (applicationHome.writeGlobals ({ { "ServiceBaseUrl", hostile.getBaseUrl() } }));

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

// A script opened from its file and changed, not saved, in the state a run
// starts with (the typed test below makes it the user's way): a run ended by
// the window's close button or by SIGTERM stores it again, marked as
// changed, with its file, which no way out writes.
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
        const auto [names, text] = probe.scriptsOf (openSettings (applicationHome.settingsFile)->getValue ("filterState"));
        EXPECT_EQ (names, "drawbars *");
        EXPECT_EQ (text, typed);
        EXPECT_EQ (probe.processor.jsProcessor->getCurrentScriptPath(), drawbars.getFullPathName());
        EXPECT_EQ (drawbars.loadFileAsString(), saved) << "never saved on the way out";
    }
}

// Typed into a new script in the running application's script editor, key by
// key as a user types, and the application closed at once, by the window's
// close button or by SIGTERM at log-out: the next start shows the script
// again, in its tab marked as changed, and keeps it when it ends in turn.
TEST (StandaloneApplication, AScriptTypedJustBeforeTheEndIsBackMarkedAtTheNextStart)
{
    if (! displayAvailable())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    // No notification from a service that happens to run here covers the page.
    onlineTest::ScriptedServer quietService ([] (const juce::String&)
                                             { return onlineTest::ScriptedServer::httpResponse (404, "Not here"); });

    const char* const typed = "MRV.fromCC(7).toCC(11); // pedal\n";
    const auto expectedText = juce::String (TylMidiJSProcessor::usageExampleText) + typed;

    for (const auto wayOut : { WayOut::windowClose, WayOut::terminationSignal })
    {
        const juce::String wayName = wayOut == WayOut::windowClose ? "window_close" : "sigterm";
        SCOPED_TRACE (wayName);

        ApplicationHome applicationHome;
        ASSERT_TRUE (applicationHome.writeGlobals ({ { "HideWelcome", "1" }, { "ServiceBaseUrl", quietService.getBaseUrl() } }));

        {
            StandaloneAppProcess application (MRV_STANDALONE_APP, applicationHome.home);
            ASSERT_TRUE (application.hasStarted());
            const auto window = waitForWindow (application);
            ASSERT_TRUE (window.has_value()) << "no window";
            ASSERT_TRUE (openScriptPage (application, *window)) << "the script page did not show";

            // New, a click below its lines (the caret goes to the end) and a
            // line typed there.
            ASSERT_TRUE (clickInEditor (*window, newScriptButton));
            ASSERT_TRUE (clickInEditor (*window, belowTheCode));
            ASSERT_TRUE (x11Test::typeText (typed));

            // At once: the events above are on their way to the application.
            if (wayOut == WayOut::windowClose)
            {
                EXPECT_EQ (x11Test::closeWindowsOf (application.getProcessId(), "MRV-II"), 1);
                EXPECT_TRUE (application.waitForExit (quitTimeoutMs)) << "did not quit when its window was closed";
            }
            else
            {
                EXPECT_TRUE (application.terminateAndWait (quitTimeoutMs)) << "did not quit when asked";
            }

            EXPECT_EQ (application.getExitCode(), 0);
        }

        // Started again: the script page shows the script, in its tab.
        {
            StandaloneAppProcess application (MRV_STANDALONE_APP, applicationHome.home);
            ASSERT_TRUE (application.hasStarted());
            const auto window = waitForWindow (application);
            ASSERT_TRUE (window.has_value()) << "no window at the next start";
            ASSERT_TRUE (openScriptPage (application, *window)) << "the script page did not show at the next start";

            const auto picture = captureEditor (*window);
            ASSERT_TRUE (picture.isValid()) << "the window could not be read";
            EXPECT_TRUE (writeSnapshot (picture, "StandaloneRestoredScript_" + wayName).existsAsFile());

            // What its editor holds, copied as the user copies it.
            ASSERT_TRUE (clickInEditor (*window, belowTheCode));
            const auto copied = x11Test::textCopiedBy ([]
                                                       { x11Test::typeWithControl ("ac"); },
                                                       startTimeoutMs);
            EXPECT_EQ (copied.value_or ("(nothing copied)"), expectedText.toStdString());

            EXPECT_EQ (x11Test::closeWindowsOf (application.getProcessId(), "MRV-II"), 1);
            EXPECT_TRUE (application.waitForExit (quitTimeoutMs)) << "did not quit the second time";
            EXPECT_EQ (application.getExitCode(), 0);
        }

        // Still changed in what the second run stored as it ended.
        StateProbe probe;
        const auto [names, text] = probe.scriptsOf (openSettings (applicationHome.settingsFile)->getValue ("filterState"));
        EXPECT_EQ (names, "New Script *");
        EXPECT_EQ (text, expectedText);
    }
}

namespace
{
    // The texts of the scripts with changes not saved that a stored state
    // keeps.
    juce::StringArray keptTextsOf (const juce::String& base64State)
    {
        juce::StringArray texts;
        juce::MemoryBlock state;

        if (! state.fromBase64Encoding (base64State))
            return texts;

        if (const auto document = PluginProjectAudioProcessor::readStateDocument (state.getData(), (int) state.getSize()))
        {
            juce::StringArray problems;

            for (const auto& entry : KeptScripts::read (*document, problems))
                texts.add (entry.text);
        }

        return texts;
    }

    // New on the script page, a click below its lines and a line typed
    // there; then its text copied as the user copies it, which the
    // application answers only once it has taken the typed keys (a signal
    // does not wait for them).
    bool typeNewScript (StandaloneAppProcess& application, const ApplicationWindow& window, const char* line)
    {
        if (! openScriptPage (application, window) || ! clickInEditor (window, newScriptButton)
            || ! clickInEditor (window, belowTheCode) || ! x11Test::typeText (line))
            return false;

        const auto copied = x11Test::textCopiedBy ([]
                                                   { x11Test::typeWithControl ("ac"); },
                                                   startTimeoutMs);
        const auto expected = juce::String (TylMidiJSProcessor::usageExampleText) + line;
        EXPECT_EQ (copied.value_or ("(nothing copied)"), expected.toStdString());
        return copied.has_value() && *copied == expected.toStdString();
    }

    // Waits until the process shows (or no longer shows) a window titled so.
    bool waitForWindowTitled (StandaloneAppProcess& application, const char* title, bool shown)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeoutMs;
             juce::Time::getMillisecondCounter() < end && application.isRunning();)
        {
            if ((x11Test::findWindowOf (application.getProcessId(), title).id != 0) == shown)
                return true;

            juce::Thread::sleep (50);
        }

        return false;
    }

}

// A script typed, then the disk that holds the settings fills up (another
// program's doing) and the user quits. The window's close button asks
// before the script goes; going back leaves the program running, and once
// there is room again the next close keeps the script. SIGTERM cannot ask:
// stderr names what was not kept.
TEST (StandaloneApplication, AQuitOnAFullDiskAsksOrSaysWhichScriptsAreLost)
{
    if (! displayAvailable())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    onlineTest::ScriptedServer quietService ([] (const juce::String&)
                                             { return onlineTest::ScriptedServer::httpResponse (404, "Not here"); });

    const char* const typed = "MRV.fromCC(7).toCC(11); // pedal\n";
    const auto expectedText = juce::String (TylMidiJSProcessor::usageExampleText) + typed;

    for (const auto wayOut : { WayOut::windowClose, WayOut::terminationSignal })
    {
        const juce::String wayName = wayOut == WayOut::windowClose ? "window_close" : "sigterm";
        SCOPED_TRACE (wayName);

        // The settings folder is the small disk; the global settings the
        // application starts with are copied onto it.
        ApplicationHome applicationHome;
        ASSERT_TRUE (applicationHome.writeGlobals ({ { "HideWelcome", "1" }, { "ServiceBaseUrl", quietService.getBaseUrl() } }));
        const auto globals = applicationHome.home.getChildFile ("globals.xml");
        ASSERT_TRUE (applicationHome.globalsFile.moveFileTo (globals));
        SmallDisk disk (applicationHome.settingsFolder.getFullPathName().toStdString(), 8);

        if (! disk.isReady())
            GTEST_SKIP() << "no mount namespace for a small file system here";

        ASSERT_FALSE (disk.copyIn (globals.getFullPathName().toStdString(), "MRV-II.globals").empty());
        const auto errorOutput = applicationHome.home.getChildFile ("stderr.txt");

        StandaloneAppProcess application (MRV_STANDALONE_APP, applicationHome.home, {}, errorOutput, disk.launcher());
        ASSERT_TRUE (application.hasStarted());
        const auto window = waitForWindow (application);
        ASSERT_TRUE (window.has_value()) << "no window";
        ASSERT_TRUE (typeNewScript (application, *window, typed));

        disk.fillUp();
        ASSERT_LT (disk.freeBytes(), 4096);

        if (wayOut == WayOut::windowClose)
        {
            ASSERT_EQ (x11Test::closeWindowsOf (application.getProcessId(), "MRV-II"), 1);
            ASSERT_TRUE (waitForWindowTitled (application, "CHANGES NOT KEPT", true)) << "no question";
            const auto question = x11Test::findWindowOf (application.getProcessId(), "CHANGES NOT KEPT");
            const auto shown = x11Test::captureWindow (question.id, 0, 0, question.width, question.height);

            if (shown.width > 0)
            {
                juce::Image picture (juce::Image::RGB, shown.width, shown.height, false);

                for (int y = 0; y < shown.height; ++y)
                    for (int x = 0; x < shown.width; ++x)
                        picture.setPixelAt (x, y, juce::Colour (shown.argb[(size_t) (y * shown.width + x)]));

                writeSnapshot (picture, "StandaloneQuitQuestionOnAFullDisk");
            }

            // Go back (Return): the program runs on with the script.
            ASSERT_TRUE (x11Test::typeText ("\n"));
            ASSERT_TRUE (waitForWindowTitled (application, "CHANGES NOT KEPT", false)) << "the question stayed";
            EXPECT_TRUE (application.isRunning()) << "quit without the script";

            // Room again (the user saved elsewhere, or cleared the disk): the
            // next close keeps the script, without a question.
            ASSERT_EQ (disk.run ({ "/bin/rm", "-f", disk.folder + "/ballast" }), 0);
            ASSERT_EQ (x11Test::closeWindowsOf (application.getProcessId(), "MRV-II"), 1);
            EXPECT_TRUE (application.waitForExit (quitTimeoutMs)) << "did not quit when its window was closed";
            EXPECT_EQ (application.getExitCode(), 0);

            auto settings = openSettings (juce::File (disk.pathOf ("MRV-II.settings")));
            const auto kept = keptTextsOf (settings->getValue ("filterState"));
            EXPECT_EQ (kept, juce::StringArray (expectedText)) << kept.joinIntoString ("\n----\n");
        }
        else
        {
            EXPECT_TRUE (application.terminateAndWait (quitTimeoutMs)) << "did not quit when asked";
            EXPECT_EQ (application.getExitCode(), 0);

            const auto errors = errorOutput.loadFileAsString();
            EXPECT_TRUE (errors.contains ("MRV-II.settings: could not be written: the disk is full; not kept, as the program ends"))
                << errors;
            EXPECT_TRUE (errors.contains ("the changes not saved of 1 script, which are lost: a new script with \"MRV.fromCC(7).toCC(11); // pedal\""))
                << errors;
            EXPECT_FALSE (errors.fromFirstOccurrenceOf ("MRV-II.settings:", false, false)
                              .upToFirstOccurrenceOf ("\n", false, false)
                              .contains ("go with the next save"))
                << errors;
        }
    }
}

// Two windows of the application (two processes) share its settings: A
// quits with a script typed; B, started before A, types a script of its own
// and quits after it (the typed keys reach each before its close does). The settings keep both scripts: B's state, written
// over A's, carries A's script along.
TEST (StandaloneApplication, TheLastInstanceToQuitKeepsTheScriptsTheOtherKept)
{
    if (! displayAvailable())
        GTEST_SKIP() << "the application needs a display: run under Xvfb";

    onlineTest::ScriptedServer quietService ([] (const juce::String&)
                                             { return onlineTest::ScriptedServer::httpResponse (404, "Not here"); });

    ApplicationHome applicationHome;
    ASSERT_TRUE (applicationHome.writeGlobals ({ { "HideWelcome", "1" }, { "ServiceBaseUrl", quietService.getBaseUrl() } }));

    const char* const typedInA = "MRV.fromCC(1).toCC(2); // A\n";
    const char* const typedInB = "MRV.fromCC(3).toCC(4); // B\n";

    StandaloneAppProcess windowB (MRV_STANDALONE_APP, applicationHome.home);
    ASSERT_TRUE (windowB.hasStarted());
    const auto shownB = waitForWindow (windowB);
    ASSERT_TRUE (shownB.has_value()) << "no window B";

    {
        // A opens on top of B (both centred): the clicks are A's.
        StandaloneAppProcess windowA (MRV_STANDALONE_APP, applicationHome.home);
        ASSERT_TRUE (windowA.hasStarted());
        const auto shownA = waitForWindow (windowA);
        ASSERT_TRUE (shownA.has_value()) << "no window A";
        ASSERT_TRUE (typeNewScript (windowA, *shownA, typedInA));

        ASSERT_EQ (x11Test::closeWindowsOf (windowA.getProcessId(), "MRV-II"), 1);
        EXPECT_TRUE (windowA.waitForExit (quitTimeoutMs)) << "A did not quit";
        EXPECT_EQ (windowA.getExitCode(), 0);
    }

    const auto usage = juce::String (TylMidiJSProcessor::usageExampleText);
    const auto keptByA = keptTextsOf (openSettings (applicationHome.settingsFile)->getValue ("filterState"));
    ASSERT_EQ (keptByA, juce::StringArray (usage + typedInA)) << keptByA.joinIntoString ("\n----\n");

    ASSERT_TRUE (typeNewScript (windowB, *shownB, typedInB));
    ASSERT_EQ (x11Test::closeWindowsOf (windowB.getProcessId(), "MRV-II"), 1);
    EXPECT_TRUE (windowB.waitForExit (quitTimeoutMs)) << "B did not quit";
    EXPECT_EQ (windowB.getExitCode(), 0);

    const auto keptByBoth = keptTextsOf (openSettings (applicationHome.settingsFile)->getValue ("filterState"));
    EXPECT_EQ (keptByBoth, juce::StringArray (usage + typedInB, usage + typedInA)) << keptByBoth.joinIntoString ("\n----\n");
}
