// Commands whose pages, windows or controls are not built yet. Each has its
// one place here, does nothing but note its name, and is filled in when its
// page arrives; the dispatcher and the message handler already route to them.

#include "editor/PluginEditor.h"

void PluginProjectAudioProcessorEditor::commandNotBuiltYet (const char* commandName)
{
    lastCommandNotBuiltYet = commandName;
}

//==============================================================================
// Value entry, value bubble and Quick MIDI Learn. The framework controls that
// stand in for the own knobs and switches have no long press or right click
// to hang them on.

void PluginProjectAudioProcessorEditor::attachValueEntryAndMidiLearn()  { commandNotBuiltYet ("attachValueEntryAndMidiLearn"); }
void PluginProjectAudioProcessorEditor::showValueEntry (juce::Slider&)  { commandNotBuiltYet ("showValueEntry"); }
void PluginProjectAudioProcessorEditor::showValueBubble (const juce::String&, double) { commandNotBuiltYet ("showValueBubble"); }
void PluginProjectAudioProcessorEditor::showQuickMidiLearnDialog (const juce::String&) { commandNotBuiltYet ("showQuickMidiLearnDialog"); }
void PluginProjectAudioProcessorEditor::setupValueEntries()             { commandNotBuiltYet ("setupValueEntries"); }

//==============================================================================
// MIDI-map page.

void PluginProjectAudioProcessorEditor::refreshMidiMapTable()           { commandNotBuiltYet ("refreshMidiMapTable"); }
void PluginProjectAudioProcessorEditor::resetMidiMap()                  { commandNotBuiltYet ("resetMidiMap"); }
void PluginProjectAudioProcessorEditor::chooseMidiMapToExport()         { commandNotBuiltYet ("chooseMidiMapToExport"); }
void PluginProjectAudioProcessorEditor::chooseMidiMapToImport()         { commandNotBuiltYet ("chooseMidiMapToImport"); }
