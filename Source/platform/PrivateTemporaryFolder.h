#pragma once

#include <juce_core/juce_core.h>

// Temporary folders that only this user can read, for files other programs
// must not see or swap under us (the pages the web view shows).
namespace platform
{
    // The user's own temporary folder: $XDG_RUNTIME_DIR when it is a folder
    // of this user that nobody else may enter, else $TMPDIR when it is an
    // absolute path to a folder, else /tmp. The folders made below it are
    // private in either case.
    juce::File userTemporaryFolder();

    // A folder with a unique name (prefix + six random characters), created
    // with mode 0700 in one step, so no other user can have made it first or
    // put a link in its place. It is removed with everything in it when this
    // object goes; links inside are removed, never followed.
    class PrivateTemporaryFolder
    {
    public:
        PrivateTemporaryFolder (const juce::String& namePrefix, const juce::File& parentFolder);
        ~PrivateTemporaryFolder();

        // Makes the folder on the first call; false when it cannot be made.
        bool create();

        bool exists() const noexcept                { return folder != juce::File(); }
        const juce::File& getFolder() const noexcept { return folder; }

        // Removes what an earlier run left behind (after a crash): folders in
        // parentFolder whose name starts with namePrefix, that belong to this
        // user, are real folders (not links) and have not changed for
        // maximumAge. Returns how many went.
        static int removeStaleFolders (const juce::File& parentFolder, const juce::String& namePrefix,
                                       juce::RelativeTime maximumAge);

    private:
        juce::String prefix;
        juce::File parent;
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (PrivateTemporaryFolder)
    };
}
