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
// Settings page and MIDI-map page.

void PluginProjectAudioProcessorEditor::bindSettingsControls()          { commandNotBuiltYet ("bindSettingsControls"); }
void PluginProjectAudioProcessorEditor::refreshMidiMapTable()           { commandNotBuiltYet ("refreshMidiMapTable"); }
void PluginProjectAudioProcessorEditor::resetMidiMap()                  { commandNotBuiltYet ("resetMidiMap"); }
void PluginProjectAudioProcessorEditor::chooseMidiMapToExport()         { commandNotBuiltYet ("chooseMidiMapToExport"); }
void PluginProjectAudioProcessorEditor::chooseMidiMapToImport()         { commandNotBuiltYet ("chooseMidiMapToImport"); }

//==============================================================================
// Drawbar views, preset and octave buttons.

void PluginProjectAudioProcessorEditor::refreshDrawbarPresetIcons()     { commandNotBuiltYet ("refreshDrawbarPresetIcons"); }
void PluginProjectAudioProcessorEditor::setUpperOctaveButtons (int)     { commandNotBuiltYet ("setUpperOctaveButtons"); }
void PluginProjectAudioProcessorEditor::setLowerOctaveButtons (int)     { commandNotBuiltYet ("setLowerOctaveButtons"); }
void PluginProjectAudioProcessorEditor::setUpperPresetButtons (int)     { commandNotBuiltYet ("setUpperPresetButtons"); }
void PluginProjectAudioProcessorEditor::setLowerPresetButtons (int)     { commandNotBuiltYet ("setLowerPresetButtons"); }
void PluginProjectAudioProcessorEditor::buildDrawbarView (int)          { commandNotBuiltYet ("buildDrawbarView"); }

//==============================================================================
// Cover masks of the two edit pages.

void PluginProjectAudioProcessorEditor::createCoverMasks()              { commandNotBuiltYet ("createCoverMasks"); }
void PluginProjectAudioProcessorEditor::setCoverMaskVisible (const juce::String&, bool, bool) { commandNotBuiltYet ("setCoverMaskVisible"); }

//==============================================================================
// Sub-preset controls and the audio player's file chooser.

void PluginProjectAudioProcessorEditor::fillSubPresetCombos()           { commandNotBuiltYet ("fillSubPresetCombos"); }
void PluginProjectAudioProcessorEditor::showSaveSubPresetEntry (const juce::String&) { commandNotBuiltYet ("showSaveSubPresetEntry"); }
void PluginProjectAudioProcessorEditor::subPresetDeleteConfirmed (const juce::String&, int, bool) { commandNotBuiltYet ("subPresetDeleteConfirmed"); }
void PluginProjectAudioProcessorEditor::chooseAudioPlayerFiles()        { commandNotBuiltYet ("chooseAudioPlayerFiles"); }

//==============================================================================
// Keyboard, network and welcome windows.

void PluginProjectAudioProcessorEditor::showKeyboardWindow (bool)       { commandNotBuiltYet ("showKeyboardWindow"); }
void PluginProjectAudioProcessorEditor::showRemoteInputWindow()         { commandNotBuiltYet ("showRemoteInputWindow"); }
void PluginProjectAudioProcessorEditor::showWelcomeWindow()             { commandNotBuiltYet ("showWelcomeWindow"); }

//==============================================================================
// Randomize and about screen.

void PluginProjectAudioProcessorEditor::randomizeSound()                { commandNotBuiltYet ("randomizeSound"); }
void PluginProjectAudioProcessorEditor::showAboutScreen()               { commandNotBuiltYet ("showAboutScreen"); }
void PluginProjectAudioProcessorEditor::advanceAboutScreenAnimation()   { commandNotBuiltYet ("advanceAboutScreenAnimation"); }
