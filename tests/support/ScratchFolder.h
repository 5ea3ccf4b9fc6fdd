#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// A fresh folder for one test's files, removed afterwards: below
// XDG_CONFIG_HOME when it is set (ctest points it into the build folder),
// else below the system's temporary folder. Never the user's settings folder.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const char* configHome = std::getenv ("XDG_CONFIG_HOME");
        const auto base = configHome != nullptr && juce::File::isAbsolutePath (juce::String (configHome))
                              ? juce::File (juce::String (configHome))
                              : juce::File::getSpecialLocation (juce::File::tempDirectory);

        folder = base.getChildFile ("scratch-" + juce::Uuid().toString());
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    const juce::File& getFolder() const { return folder; }

    // The folder as the stored-file code takes it: with a trailing separator.
    juce::String getPath() const { return folder.getFullPathName() + juce::File::getSeparatorString(); }

private:
    juce::File folder;
};
