// Commands whose pages, windows or controls are not built yet. Each has its
// one place here, does nothing but note its name, and is filled in when its
// page arrives; the dispatcher and the message handler already route to them.

#include "editor/PluginEditor.h"

void PluginProjectAudioProcessorEditor::commandNotBuiltYet (const char* commandName)
{
    lastCommandNotBuiltYet = commandName;
}

//==============================================================================
// Help viewer and manual export.

void PluginProjectAudioProcessorEditor::attachHelpViewer()              { commandNotBuiltYet ("attachHelpViewer"); }
void PluginProjectAudioProcessorEditor::showHelpViewerPage (const juce::String&) { commandNotBuiltYet ("showHelpViewerPage"); }
void PluginProjectAudioProcessorEditor::helpGoBack()                    { commandNotBuiltYet ("helpGoBack"); }
void PluginProjectAudioProcessorEditor::showHelpSearchEntry()           { commandNotBuiltYet ("showHelpSearchEntry"); }
void PluginProjectAudioProcessorEditor::searchHelpNext()                { commandNotBuiltYet ("searchHelpNext"); }
void PluginProjectAudioProcessorEditor::exportManual (int)              { commandNotBuiltYet ("exportManual"); }
