// The script page's routes and its enable switches.

#include "editor/pages/ScriptsPage.h"

namespace
{
constexpr const char* enableSwitchId = "btn_MidiProcessor_Enable";
constexpr const char* scriptPattern = "*.js";
}

ScriptsPage::ScriptsPage (PageContext& pageContext)
    : context (pageContext),
      processor (pageContext.processor)
{
    auto& scripts = processor.getScripts();
    scripts.onOpenRequested = [this]
    { chooseScriptToLoad(); };
    scripts.onSaveAsRequested = [this]
    { chooseScriptToSave(); };
}

ScriptsPage::~ScriptsPage()
{
    auto& scripts = processor.getScripts();
    scripts.onOpenRequested = nullptr;
    scripts.onSaveAsRequested = nullptr;
}

juce::File ScriptsPage::scriptFolder() const
{
    // The last script's folder; the path remembered may name the script itself.
    const auto& path = processor.getScripts().getLastScriptPath();
    auto remembered = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (remembered.existsAsFile())
        remembered = remembered.getParentDirectory();

    return FileChooserCommands::startFolder (remembered.getFullPathName(), FileChooserCommands::FolderKind::documents);
}

void ScriptsPage::chooseScriptToLoad()
{
    context.files.open ({ "Load Script", scriptFolder(), scriptPattern, false },
                        [this] (const juce::Array<juce::URL>& results)
                        {
                            if (! results.isEmpty())
                                processor.getScripts().loadScript (results.getReference (0), false);
                        });
}

void ScriptsPage::chooseScriptToSave()
{
    auto& scripts = processor.getScripts();

    if (scripts.getCurrentScriptIndex() < 0)
        return;

    // The tab's own name: "New Script.js" for a new one, the file's name for
    // a script loaded or saved before.
    const auto name = juce::File::createLegalFileName (scripts.getScriptName (scripts.getCurrentScriptIndex()));
    const auto proposed = scriptFolder().getChildFile (name + FileChooserCommands::patternExtension (scriptPattern));

    context.files.open ({ "Save Script", proposed, scriptPattern, true },
                        [this] (const juce::Array<juce::URL>& results)
                        {
                            if (results.isEmpty())
                                return;

                            // A name typed without ".js" gets it, so the Load chooser shows the file.
                            const auto& chosen = results.getReference (0);

                            if (! chosen.isLocalFile())
                            {
                                processor.getScripts().saveCurrentScriptAs (chosen);
                                return;
                            }

                            auto save = [this] (const juce::File& target) { processor.getScripts().saveCurrentScriptAs (juce::URL (target)); };
                            context.files.confirmSaveTarget (chosen.getLocalFile(), scriptPattern, save);
                        });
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
        // Stored as the script processor reads it back at the next start. A
        // tab never saved has no file to read back: the script remembered
        // before stays the one the next start runs.
        if (script->isNotEmpty())
            processor.setGlobalSetting ("MidiProcessor_Script", *script);
    }
    else
    {
        processor.setGlobalSetting ("MidiProcessor_Enable", "0");
        context.ui.setParameterValue (enableSwitchId, 0.0);
    }
}
