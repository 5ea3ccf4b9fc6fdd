// The user's folders as the desktop names them: read from the text of
// user-dirs.dirs the way the desktop's own tool reads it, without a shell.

#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using platform::findUserFolder;
using platform::UserFolderKind;

namespace
{
    // An environment variable set for one test, restored afterwards.
    class ScopedVariable
    {
    public:
        // The old value is copied into a string, because a later setenv can invalidate the pointer
        // getenv returned. A null value unsets the variable.
        ScopedVariable (const char* variableName, const char* value) : name (variableName)
        {
            if (const char* before = std::getenv (name))
                previous = before, hadPrevious = true;

            if (value != nullptr)
                ::setenv (name, value, 1);
            else
                ::unsetenv (name);
        }

        // Puts back the earlier value, or unsets the variable if it had none.
        ~ScopedVariable()
        {
            if (hadPrevious)
                ::setenv (name, previous.c_str(), 1);
            else
                ::unsetenv (name);
        }

    private:
        // Only the pointer is kept, so the name must outlive the object; every caller here passes
        // a literal.
        const char* name;
        std::string previous;
        bool hadPrevious = false;
    };
}

TEST (UserFolders, ReadsTheKindsLineAsTheDesktopWritesIt)
{
    // Both variables are cleared so that the environment cannot supply an answer the text itself
    // does not.
    ScopedVariable noMusic ("XDG_MUSIC_DIR", nullptr);
    ScopedVariable noDocuments ("XDG_DOCUMENTS_DIR", nullptr);
    const auto home = platform::getHomeFolder();

    struct Case
    {
        const char* text;
        UserFolderKind kind;
        // A default File means no folder was found.
        juce::File expected;
    };
    // $HOME and ${HOME} both expand to the home folder. Unquoted values, surrounding spaces and a
    // CRLF line end are accepted, while a relative path or a command substitution gives no folder.
    const Case cases[] = {
        { "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", UserFolderKind::music, home.getChildFile ("Musik") },
        { "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", UserFolderKind::documents, home.getChildFile ("Dokumente") },
        { "XDG_MUSIC_DIR=\"/data/audio\"", UserFolderKind::music, juce::File ("/data/audio") },
        { "XDG_MUSIC_DIR=${HOME}/Songs", UserFolderKind::music, home.getChildFile ("Songs") },
        { "  XDG_MUSIC_DIR=\"$HOME/Mine Music\"  \r\n", UserFolderKind::music, home.getChildFile ("Mine Music") },
        // The shell would take the last assignment.
        { "XDG_MUSIC_DIR=\"$HOME/Old\"\nXDG_MUSIC_DIR=\"$HOME/New\"\n", UserFolderKind::music, home.getChildFile ("New") },
        // Other keys, comments and what names no absolute folder do not count.
        { "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", UserFolderKind::music, {} },
        { "# XDG_MUSIC_DIR=\"$HOME/Commented\"\n", UserFolderKind::music, {} },
        { "XDG_MUSIC_DIR_OLD=\"$HOME/Other\"\n", UserFolderKind::music, {} },
        { "XDG_MUSIC_DIR=\"Music\"\n", UserFolderKind::music, {} },
        { "XDG_MUSIC_DIR=\"$(rm -rf ~)\"\n", UserFolderKind::music, {} },
        { "", UserFolderKind::documents, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findUserFolder (c.text, c.kind), c.expected) << c.text;
}

TEST (UserFolders, WithoutALineTheEnvironmentNamesTheFolder)
{
    // With a line in the text, the line's folder wins over the variable; with neither a line nor a
    // variable, the result is an empty File.
    ScopedVariable music ("XDG_MUSIC_DIR", "/srv/music");
    ScopedVariable noDocuments ("XDG_DOCUMENTS_DIR", nullptr);

    EXPECT_EQ (findUserFolder ("", UserFolderKind::music), juce::File ("/srv/music"));
    EXPECT_EQ (findUserFolder ("XDG_MUSIC_DIR=\"/mnt/songs\"", UserFolderKind::music), juce::File ("/mnt/songs"));
    EXPECT_EQ (findUserFolder ("", UserFolderKind::documents), juce::File());

    // getUsualUserFolder gives the Music folder under home for this kind, whatever the variable
    // says.
    EXPECT_EQ (platform::getUsualUserFolder (UserFolderKind::music), platform::getHomeFolder().getChildFile ("Music"));
    EXPECT_EQ (platform::getUserDirsFile().getFileName(), "user-dirs.dirs");
}
