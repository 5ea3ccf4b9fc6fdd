#include "editor/HelpPages.h"

#include "parameters/NamedResources.h"

#include <regex>
#include <string>
#include <vector>

namespace HelpPages
{
const juce::StringArray& pageNames()
{
    static const juce::StringArray names
    {
        "help.htm",
        "help_main_screen.htm",
        "help_files.htm",
        "help_edit_organ.htm",
        "help_edit_effects.htm",
        "help_remote_input.htm",
        "help_session_recorder.htm",
        "help_audio_player.htm",
        "help_cloud.htm",
        "help_global_settings.htm",
        "help_midi_map.htm",
        "help_midi_processor.htm",
        "help_eula.htm",
    };

    return names;
}

juce::String loadPage (const juce::String& fileName)
{
    int size = 0;
    const auto* data = getNamedResourceForFile (fileName, size);

    if (data == nullptr || size <= 0)
        return {};

    // Each byte is one character (Latin-1), up to the first zero byte.
    std::vector<juce::juce_wchar> characters;
    characters.reserve ((size_t) size + 1);

    for (int i = 0; i < size && data[i] != 0; ++i)
        characters.push_back ((juce::juce_wchar) (unsigned char) data[i]);

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

juce::String withoutMarkup (const juce::String& pageText)
{
    static const std::regex tag ("<[^>]*>", std::regex::ECMAScript);
    const std::string text (pageText.toRawUTF8());
    const auto stripped = std::regex_replace (text, tag, "");
    return juce::String::fromUTF8 (stripped.data(), (int) stripped.size());
}

int findPageContaining (const juce::String& text, const juce::String& after)
{
    // The pages never change while the program runs: strip them once.
    static const juce::StringArray searchableTexts = []
    {
        juce::StringArray texts;

        for (const auto& name : pageNames())
            texts.add (withoutMarkup (loadPage (name)));

        return texts;
    }();

    const auto start = after.isEmpty() ? 0 : pageNames().indexOf (after) + 1;

    for (int index = start; index < searchableTexts.size(); ++index)
        if (text.isEmpty() || searchableTexts[index].containsIgnoreCase (text))
            return index;

    return -1;
}
}
