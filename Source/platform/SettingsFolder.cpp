#include "platform/SettingsFolder.h"

#include <cstdlib>

namespace platform
{
    juce::File getUserApplicationDataFolder()
    {
        // JUCE reads only ~/.config/user-dirs.dirs; the XDG base-directory
        // variable is the documented way for a user (or a test) to move it.
        if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"))
        {
            const juce::String path = juce::String::fromUTF8 (configHome);

            if (juce::File::isAbsolutePath (path))
                return juce::File (path);
        }

        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }

    juce::File getSettingsFolder()
    {
        return getUserApplicationDataFolder().getChildFile ("Tylwerk").getChildFile ("MRV-II");
    }

    juce::String getSettingsFolderPath()
    {
        return getSettingsFolder().getFullPathName() + juce::File::getSeparatorString();
    }
}
