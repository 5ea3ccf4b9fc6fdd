// The script page's routes and its enable switches.

#include "editor/pages/ScriptsPage.h"

namespace
{
constexpr const char* enableSwitchId = "btn_MidiProcessor_Enable";
}

ScriptsPage::ScriptsPage (PageContext& pageContext)
    : context (pageContext),
      processor (pageContext.processor)
{
}

void ScriptsPage::open()
{
    context.ui.selectPanelById ("panel_midi_processor");
}

void ScriptsPage::close()
{
    context.ui.selectTabByName ("SETTINGS");
}

void ScriptsPage::showHelp()
{
    context.showHelpPage ("help_midi_processor.htm");
}

void ScriptsPage::switchScripts (double value)
{
    // Both enable switches (settings page and script page) follow.
    processor.setGlobalSetting ("MidiProcessor_Enable", juce::String ((int) value));
    context.ui.setParameterValue (enableSwitchId, value);

    if (value <= 0.0)
        return;

    if (auto script = processor.compileAndRunScript())
    {
        // Stored as the script processor reads it back at the next start.
        processor.setGlobalSetting ("MidiProcessor_Script", *script);
    }
    else
    {
        processor.setGlobalSetting ("MidiProcessor_Enable", "0");
        context.ui.setParameterValue (enableSwitchId, 0.0);
    }
}
