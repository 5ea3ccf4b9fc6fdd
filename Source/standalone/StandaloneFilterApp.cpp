/*
 * Runs the plug-in as a standalone application. Construction marks the wrapper type and starts
 * catching termination signals; initialise points the editor's settings page at the plug-in
 * holder, builds the window, links the settings reports to the host log and starts a timer that
 * turns caught signals into a quit request. shutdown undoes these roughly in reverse and ends with
 * a last settings save, telling the file what is lost if it cannot be written. The settings file
 * is made on first use by getSettings. A quit request saves the plug-in state first and repeats
 * itself while modal dialogs were still open.
 */
#include "standalone/StandaloneFilterApp.h"

#include "platform/SettingsFolder.h"
#include "processor/PluginProcessor.h"
#include "platform/TerminationRequests.h"
#include "standalone/StandaloneSettingsComponent.h"
#include "standalone/StoredStateScripts.h"
#include "ui/PluginUI.h"

namespace TylStandalone
{
    namespace
    {
        const juce::String applicationName { "MRV-II" };
        const juce::String applicationVersion { "2.3.1" };
        const juce::String makerFolderName { "Tylwerk" };

        const juce::String settingsFileSuffix { ".settings" };
        constexpr int settingsSaveDelayMs = 3000;

        // A quit request that found open dialogs is repeated this much later.
        constexpr int quitRetryDelayMs = 100;

        // How often, in milliseconds, the watcher looks for a caught termination request.
        constexpr int terminationPollIntervalMs = 100;
    }

    //==============================================================================
    // Collects termination signals on the message thread.
    class StandaloneFilterApp::TerminationRequestWatcher : private juce::Timer
    {
    public:
        explicit TerminationRequestWatcher (StandaloneFilterApp& applicationToQuit)
            : application (applicationToQuit)
        {
            startTimer (terminationPollIntervalMs);
        }

        ~TerminationRequestWatcher() override { stopTimer(); }

    private:
        void timerCallback() override
        {
            // Polling from a timer means the quit request is made on the message thread, not where
            // the signal was caught.
            if (platform::takeTerminationRequest())
                application.systemRequestedQuit();
        }

        StandaloneFilterApp& application;
    };

    //==============================================================================
    StandaloneFilterApp::StandaloneFilterApp()
    {
        // The processor and its editor read this to know where they run.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

        juce::Desktop::setScreenSaverEnabled (false);

        // Caught from now on; acted on once the message loop runs.
        platform::catchTerminationRequests();
    }

    StandaloneFilterApp::~StandaloneFilterApp() = default;

    const juce::String StandaloneFilterApp::getApplicationName() { return applicationName; }
    const juce::String StandaloneFilterApp::getApplicationVersion() { return applicationVersion; }

    juce::String StandaloneFilterApp::getSettingsFileFolder (const juce::File& applicationDataFolder)
    {
        // An application folder directly in the data folder is used when it exists; otherwise the
        // path goes through the maker folder, which need not exist yet.
        const auto directFolder = applicationDataFolder.getChildFile (applicationName);
        const auto folder = directFolder.isDirectory() ? directFolder
                                                       : applicationDataFolder.getChildFile (makerFolderName)
                                                                              .getChildFile (applicationName);

        // The returned path ends in a separator, so a file name can be appended to it as it
        // stands.
        return folder.getFullPathName() + juce::File::getSeparatorString();
    }

    std::unique_ptr<juce::Component> StandaloneFilterApp::createEditorSettingsComponent()
    {
        // Without a holder instance the settings page gets no panel.
        if (auto* holder = StandalonePluginHolder::getInstance())
            return holder->createSettingsComponent();

        return nullptr;
    }

    StoredPropertiesFile& StandaloneFilterApp::getSettings()
    {
        // Made on first use; shutdown tests the pointer instead of calling getSettings, so it
        // never creates a file only to save it.
        if (appProperties == nullptr)
        {
            const auto folder = juce::File (getSettingsFileFolder (platform::getUserApplicationDataFolder()));
            appProperties = std::make_unique<StoredPropertiesFile> (folder.getChildFile (applicationName + settingsFileSuffix),
                                                                    settingsSaveDelayMs);
        }

        return *appProperties;
    }

    std::unique_ptr<StandaloneFilterWindow> StandaloneFilterApp::createWindow()
    {
        return std::make_unique<StandaloneFilterWindow> (getApplicationName(),
                                                         juce::LookAndFeel::getDefaultLookAndFeel()
                                                             .findColour (juce::ResizableWindow::backgroundColourId),
                                                         &getSettings(),
                                                         false);
    }

    void StandaloneFilterApp::initialise (const juce::String&)
    {
        // The editor's device-settings page shows the holder's panel; it is
        // built while the window below is being made, so this comes first.
        PluginUI::createAudioMidiSettingsComponent = &createEditorSettingsComponent;

        // The settings hook above is already set while the window and its editor are built.
        mainWindow = createWindow();
        mainWindow->setVisible (true);

        // What the settings file said at start (stderr has it already) goes
        // to the processor's host log too.
        if (auto* processor = dynamic_cast<PluginProjectAudioProcessor*> (mainWindow->getPluginHolder()->getProcessor()))
            getSettings().reports.connectLog ([processor] (const juce::String& line) { processor->addToHostLog (line); });

        // Started last, so a caught signal can lead to a quit only once the window and the log
        // link are in place.
        terminationRequestWatcher = std::make_unique<TerminationRequestWatcher> (*this);
    }

    void StandaloneFilterApp::shutdown()
    {
        // Destroyed first, so no quit request comes from it while the rest is torn down.
        terminationRequestWatcher = nullptr;

        // Disconnected before the window goes, since the callback holds a plain pointer to the
        // processor reached through the window.
        if (appProperties != nullptr)
            appProperties->reports.connectLog (nullptr);

        mainWindow = nullptr;
        // Cleared only after the window is destroyed, as its editor could build the settings page
        // until then.
        PluginUI::createAudioMidiSettingsComponent = nullptr;

        if (appProperties != nullptr)
        {
            // No later save will come: a file that cannot be written now
            // loses what it was to keep, and the report says what.
            appProperties->setOutcomeOfFailedSaves (describeWhatIsNotKept (*appProperties));
            // The outcome set just before is what a failure of this last save reports.
            appProperties->saveIfNeeded();
        }
    }

    juce::String StandaloneFilterApp::describeWhatIsNotKept (const StoredPropertiesFile& settings)
    {
        // E.g. with two scripts A and B the result ends "…the window's place) and the changes not
        // saved of 2 scripts, which are lost: A, B".
        juce::String outcome ("not kept, as the program ends: the settings of this run (the sound, the window's place");

        const auto scripts = StoredStateScripts::notKeptIn (settings);

        if (scripts.isEmpty())
            return outcome + ")";

        return outcome + ") and the changes not saved of " + juce::String (scripts.size())
               + (scripts.size() == 1 ? " script, which are lost: " : " scripts, which are lost: ") + scripts.joinIntoString (", ");
    }

    void StandaloneFilterApp::systemRequestedQuit()
    {
        // The state is saved before any dialog is cancelled, so a quit that has to be repeated
        // still keeps it.
        if (mainWindow != nullptr)
            mainWindow->getPluginHolder()->savePluginState();

        // When dialogs were cancelled, the quit is asked again later through the application
        // instance, looked up afresh in case it is gone by then; with none open, the application
        // quits at once.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (quitRetryDelayMs, []
            {
                if (auto* application = juce::JUCEApplicationBase::getInstance())
                    application->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }
}

#if JucePlugin_Build_Standalone && JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP
// The framework's standalone entry point creates the application through this.
juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new TylStandalone::StandaloneFilterApp();
}
#endif
