#include "platform/UserFolders.h"

#include "platform/SettingsFolder.h"

#include <cstdlib>

namespace platform
{
    namespace
    {
        const char* keyFor (UserFolderKind kind)
        {
            return kind == UserFolderKind::music ? "XDG_MUSIC_DIR" : "XDG_DOCUMENTS_DIR";
        }

        // "$HOME/Music" or "/data/music", quotes taken off; anything else
        // (a relative path, another variable) names no folder.
        juce::File folderFromValue (juce::String value)
        {
            value = value.trim().unquoted();

            if (value == "$HOME" || value.startsWith ("$HOME/"))
                return getHomeFolder().getChildFile (value.substring (6));

            if (value.startsWith ("${HOME}/"))
                return getHomeFolder().getChildFile (value.substring (8));

            return juce::File::isAbsolutePath (value) ? juce::File (value) : juce::File();
        }
    }

    juce::File getHomeFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    juce::File getUserDirsFile()
    {
        return getUserApplicationDataFolder().getChildFile ("user-dirs.dirs");
    }

    juce::File findUserFolder (const juce::String& userDirsText, UserFolderKind kind)
    {
        const juce::String key (keyFor (kind));
        juce::File named;
        bool keyFound = false;

        for (const auto& line : juce::StringArray::fromLines (userDirsText))
        {
            const auto assignment = line.trim();

            if (! assignment.startsWith (key + "="))
                continue;

            // As the shell would: the last assignment counts.
            keyFound = true;
            named = folderFromValue (assignment.fromFirstOccurrenceOf ("=", false, false));
        }

        if (keyFound)
            return named;

        if (const char* fromEnvironment = std::getenv (keyFor (kind)))
            return folderFromValue (juce::String::fromUTF8 (fromEnvironment));

        return {};
    }

    juce::File getUsualUserFolder (UserFolderKind kind)
    {
        return getHomeFolder().getChildFile (kind == UserFolderKind::music ? "Music" : "Documents");
    }
}
