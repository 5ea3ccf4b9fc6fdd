#pragma once

#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The SETTINGS page: the instrument-wide preferences, kept in the global
// settings file rather than in programs. When the editor opens every control
// shows its stored value; every change the user makes is stored at once. The
// page also opens the DEVICE SETTINGS page and brings the user back to the
// page it was opened from.
//
// The editor owns it while its interface exists. Message thread only.
class SettingsPage
{
public:
    explicit SettingsPage (PageContext& pageContext);

    // Every stored setting shown on its control, without notification.
    void showStoredSettings();

    // The drawbar view the MAIN page shows, as stored.
    int getStoredDrawbarView() const;

    void open();
    void showHelp();

    // The device page is a part of the settings: its CLOSE goes back to the
    // page it was opened from (the SETTINGS page, where its button lies,
    // when none is known).
    void openDeviceSettings();
    void closeDeviceSettings();

    // A settings control's new value stored under its key: as settings
    // values are written (storeValue) or as a whole number (storeSwitch).
    void storeValue (const char* key, double value);
    void storeSwitch (const char* key, double value);

    // "SessionRecorder": stored, and the recorder starts afresh or stops.
    void switchSessionRecorder (double value);

    // "WindowSize": stored; the index the window takes.
    int storeWindowSize (double value);

private:
    PageContext& context;
    ProcessorServices& processor;

    int deviceSettingsReturnTab = -1;

    JUCE_DECLARE_NON_COPYABLE (SettingsPage)
};
