#pragma once

#include "platform/SettingsFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

// Points XDG_CONFIG_HOME at a fresh folder of its own for the life of a test,
// so that settings written by one test (or by tests running in parallel) are
// never read by another; restores the previous value afterwards.
class ScratchConfigHome
{
public:
    ScratchConfigHome()
    {
        if (const char* current = std::getenv ("XDG_CONFIG_HOME"))
        {
            hadPrevious = true;
            previous = current;
        }

        const auto base = hadPrevious && juce::File::isAbsolutePath (juce::String (previous))
                              ? juce::File (juce::String (previous))
                              : juce::File::getSpecialLocation (juce::File::tempDirectory);

        folder = base.getChildFile ("scratch-" + juce::Uuid().toString());
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchConfigHome()
    {
        if (hadPrevious)
            ::setenv ("XDG_CONFIG_HOME", previous.c_str(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");

        folder.deleteRecursively();
    }

    ScratchConfigHome (const ScratchConfigHome&) = delete;
    ScratchConfigHome& operator= (const ScratchConfigHome&) = delete;

    const juce::File& getFolder() const { return folder; }
    juce::File getSettingsFolder() const { return platform::getSettingsFolder(); }
    juce::File getGlobalsFile() const { return getSettingsFolder().getChildFile ("MRV-II.globals"); }

    // Writes a settings file holding the given keys before a processor reads it.
    void writeGlobals (std::initializer_list<std::pair<const char*, const char*>> values) const
    {
        juce::XmlElement properties ("PROPERTIES");
        for (const auto& [key, value] : values)
        {
            auto* element = properties.createNewChildElement ("VALUE");
            element->setAttribute ("name", key);
            element->setAttribute ("val", value);
        }
        getSettingsFolder().createDirectory();
        properties.writeTo (getGlobalsFile());
    }

private:
    bool hadPrevious = false;
    std::string previous;
    juce::File folder;
};
