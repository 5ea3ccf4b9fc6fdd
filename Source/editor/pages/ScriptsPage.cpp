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
    scripts.onConfirmSaveRequested = [this]
    { saveCurrentScript (nullptr); };
    scripts.onCloseRequested = [this]
    { closeCurrentScript(); };
    scripts.onCloseAllRequested = [this]
    { closeAllScripts(); };
    scripts.onWriteFailed = [this] (const juce::File& target)
    { reportWriteFailure (target); };
}

ScriptsPage::~ScriptsPage()
{
    auto& scripts = processor.getScripts();
    scripts.onOpenRequested = nullptr;
    scripts.onSaveAsRequested = nullptr;
    scripts.onConfirmSaveRequested = nullptr;
    scripts.onCloseRequested = nullptr;
    scripts.onCloseAllRequested = nullptr;
    scripts.onWriteFailed = nullptr;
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

void ScriptsPage::chooseScriptToSave (std::function<void()> saved)
{
    auto& scripts = processor.getScripts();

    if (scripts.getCurrentScriptIndex() < 0)
        return;

    // The tab's own name: "New Script.js" for a new one, the file's name for
    // a script loaded or saved before.
    const auto name = juce::File::createLegalFileName (scripts.getScriptName (scripts.getCurrentScriptIndex()));
    const auto proposed = scriptFolder().getChildFile (name + FileChooserCommands::patternExtension (scriptPattern));

    context.files.open ({ "Save Script", proposed, scriptPattern, true },
                        [this, saved] (const juce::Array<juce::URL>& results)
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

                            auto save = [this, saved] (const juce::File& target)
                            {
                                if (processor.getScripts().saveCurrentScriptAs (juce::URL (target)) && saved)
                                    saved();
                            };

                            context.files.confirmSaveTarget (chosen.getLocalFile(), scriptPattern, save);
                        });
}

void ScriptsPage::reportWriteFailure (const juce::File& target)
{
    const auto reason = target == juce::File() ? juce::String ("The location chosen is not a local file.")
                                               : FileChooserCommands::describeWriteFailure (target);

    context.dialog.show (TylDialogWindow::error, "SAVE ERROR", "The script could not be saved.\n" + reason, nullptr);
}

void ScriptsPage::closeCurrentScript()
{
    closeCurrentAsking (nullptr);
}

void ScriptsPage::closeAllScripts()
{
    // From the first tab on; Cancel at a changed script ends it there, and
    // the tabs from that one on stay.
    auto& scripts = processor.getScripts();

    if (scripts.getNumScriptTabs() == 0)
        return;

    scripts.setCurrentScript (0);
    closeCurrentAsking ([this]
                        { closeAllScripts(); });
}

void ScriptsPage::closeCurrentAsking (std::function<void()> closed)
{
    auto& scripts = processor.getScripts();
    const int index = scripts.getCurrentScriptIndex();

    if (! scripts.isScriptModified (index))
    {
        closeCurrentTab();

        if (closed)
            closed();

        return;
    }

    // The box is modal: the tab asked about stays the current one until the
    // answer comes.
    context.dialog.showChoice ("SAVE CHANGES?",
                               "The script <" + scripts.getScriptName (index)
                                   + "> has changes that are not saved. Save them before it closes?",
                               "Save", "Discard",
                               [this, closed] (TylDialogWindow::Answer answer)
                               {
                                   if (answer == TylDialogWindow::Answer::refuse)
                                       return;

                                   if (answer == TylDialogWindow::Answer::confirm)
                                   {
                                       saveThenClose (closed);
                                       return;
                                   }

                                   closeCurrentTab();

                                   if (closed)
                                       closed();
                               });
}

void ScriptsPage::saveThenClose (std::function<void()> closed)
{
    auto closeSaved = [this, closed]
    {
        closeCurrentTab();

        if (closed)
            closed();
    };

    // The chooser's tab is the one saved: the one closed. A failed save is
    // reported and keeps the tab.
    saveCurrentScript (closeSaved);
}

void ScriptsPage::saveCurrentScript (std::function<void()> saved)
{
    auto& scripts = processor.getScripts();

    if (! scripts.currentScriptHasFile())
    {
        chooseScriptToSave (saved);
        return;
    }

    auto save = [this, saved]
    {
        if (processor.getScripts().saveCurrentScript() && saved)
            saved();
    };

    if (! scripts.currentScriptFileNeedsConfirming())
    {
        save();
        return;
    }

    // The file came with a stored state (a host's project, perhaps from
    // elsewhere), not from the user: it is written only once the user saw
    // where. The box is modal, so the current tab stays the one asked about.
    context.dialog.showChoice ("SAVE SCRIPT?",
                               "The script <" + scripts.getScriptName (scripts.getCurrentScriptIndex())
                                   + "> came back with changes not saved. Save them to the file\n"
                                   + scripts.getCurrentScriptPath() + "?",
                               "Save", "Save as",
                               [this, save, saved] (TylDialogWindow::Answer answer)
                               {
                                   if (answer == TylDialogWindow::Answer::confirm)
                                       save();
                                   else if (answer == TylDialogWindow::Answer::alternative)
                                       chooseScriptToSave (saved);
                               });
}

void ScriptsPage::closeCurrentTab()
{
    auto& scripts = processor.getScripts();
    scripts.closeScriptTab (scripts.getCurrentScriptIndex());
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
