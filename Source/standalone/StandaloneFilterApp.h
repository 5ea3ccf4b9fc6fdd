#pragma once

#include "parameters/StoredPropertiesFile.h"
#include "standalone/StandaloneFilterWindow.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace TylStandalone
{
    // The instrument as a desktop application: keeps the settings file
    // "MRV-II.settings", switches the screen saver off, and owns the one main
    // window. Start-up: the window builds the holder (processor, devices,
    // stored state), then shows the editor. Shutdown: the window stores its
    // bounds and the processor state, the holder the device setup, and the
    // settings file is written; when it cannot be, stderr says what is not
    // kept. Message thread only.
    class StandaloneFilterApp : public juce::JUCEApplication
    {
    public:
        StandaloneFilterApp();
        ~StandaloneFilterApp() override;

        const juce::String getApplicationName() override;
        const juce::String getApplicationVersion() override;

        // A second start opens a second, independent instance.
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String& commandLine) override;
        void shutdown() override;
        void anotherInstanceStarted (const juce::String&) override {}

        // The desktop asks the program to end (on this system also SIGTERM,
        // SIGHUP and SIGINT): the processor state is stored, open dialogs are
        // dismissed, and the application quits once none is left.
        void systemRequestedQuit() override;

        virtual std::unique_ptr<StandaloneFilterWindow> createWindow();

        // The folder of the settings file, with a trailing separator: a folder
        // "MRV-II" directly in the application-data folder when one exists
        // there, else Tylwerk/MRV-II in it (where the processor's own files
        // always live).
        static juce::String getSettingsFileFolder (const juce::File& applicationDataFolder);

        // The device settings panel of the editor's DEVICE SETTINGS page: the
        // main window's holder makes it; none without a main window.
        static std::unique_ptr<juce::Component> createEditorSettingsComponent();

        // The file "MRV-II.settings" in getSettingsFileFolder. Opened on first
        // use (the window's construction); read through the stored-file
        // guard: a damaged file is moved aside as "MRV-II.settings.unreadable"
        // and reported, and the program starts with empty settings.
        StoredPropertiesFile& getSettings();

        // The end of a failed save's report as the program ends: what is
        // not kept, naming each script whose changes not saved are lost.
        static juce::String describeWhatIsNotKept (const StoredPropertiesFile& settings);

        std::unique_ptr<StoredPropertiesFile> appProperties;
        std::unique_ptr<StandaloneFilterWindow> mainWindow;

    private:
        class TerminationRequestWatcher;

        std::unique_ptr<TerminationRequestWatcher> terminationRequestWatcher;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterApp)
    };
}
