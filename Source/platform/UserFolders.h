#pragma once

#include <juce_core/juce_core.h>

// The user's own folders for documents and music, as the desktop names them
// (the names and places differ by language and by choice: "Musik",
// "~/Audio"...). On Linux the desktop keeps them in user-dirs.dirs, lines
// such as XDG_MUSIC_DIR="$HOME/Music", which xdg-user-dir reads by running
// the file as a shell script; here it is read as text, never run.
namespace platform
{
    enum class UserFolderKind
    {
        documents,
        music
    };

    // The home folder.
    juce::File getHomeFolder();

    // Where the desktop keeps the names: user-dirs.dirs in the user's
    // application-data folder ($XDG_CONFIG_HOME, else ~/.config).
    juce::File getUserDirsFile();

    // The folder a user-dirs.dirs text names for the kind: its last line for
    // the kind's key, a path in quotes that is absolute or starts with
    // "$HOME/"; without such a line, the environment variable of that key
    // (as xdg-user-dir falls back on it). None: an empty File. Whether it
    // exists is not checked.
    juce::File findUserFolder (const juce::String& userDirsText, UserFolderKind kind);

    // Where a kind's folder is when the desktop names none: ~/Documents,
    // ~/Music.
    juce::File getUsualUserFolder (UserFolderKind kind);
}
