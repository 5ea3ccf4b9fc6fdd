#pragma once

#include <juce_core/juce_core.h>

// Where the instrument keeps its files on this machine.
namespace platform
{
    // The user's application-data folder: $XDG_CONFIG_HOME when it names an
    // absolute folder, else ~/.config (the per-user roaming folder elsewhere).
    juce::File getUserApplicationDataFolder();

    // Tylwerk/MRV-II inside the application-data folder: every stored file of
    // the system lives here. Not created by this call.
    juce::File getSettingsFolder();

    // The same folder as text with a trailing separator, the form the file
    // code joins names onto.
    juce::String getSettingsFolderPath();
}
