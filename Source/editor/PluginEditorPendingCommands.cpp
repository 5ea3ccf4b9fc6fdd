// Commands whose pages, windows or controls are not built yet. Each has its
// one place here, does nothing but note its name, and is filled in when its
// page arrives; the dispatcher and the message handler already route to them.

#include "editor/PluginEditor.h"

void PluginProjectAudioProcessorEditor::commandNotBuiltYet (const char* commandName)
{
    lastCommandNotBuiltYet = commandName;
}

//==============================================================================
// Settings page.

void PluginProjectAudioProcessorEditor::bindSettingsControls()          { commandNotBuiltYet ("bindSettingsControls"); }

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
// Help viewer and manual export.

void PluginProjectAudioProcessorEditor::attachHelpViewer()              { commandNotBuiltYet ("attachHelpViewer"); }
void PluginProjectAudioProcessorEditor::showHelpViewerPage (const juce::String&) { commandNotBuiltYet ("showHelpViewerPage"); }
void PluginProjectAudioProcessorEditor::helpGoBack()                    { commandNotBuiltYet ("helpGoBack"); }
void PluginProjectAudioProcessorEditor::showHelpSearchEntry()           { commandNotBuiltYet ("showHelpSearchEntry"); }
void PluginProjectAudioProcessorEditor::searchHelpNext()                { commandNotBuiltYet ("searchHelpNext"); }
void PluginProjectAudioProcessorEditor::exportManual (int)              { commandNotBuiltYet ("exportManual"); }

//==============================================================================
// Randomize and about screen.

void PluginProjectAudioProcessorEditor::randomizeSound()                { commandNotBuiltYet ("randomizeSound"); }
void PluginProjectAudioProcessorEditor::showAboutScreen()               { commandNotBuiltYet ("showAboutScreen"); }
void PluginProjectAudioProcessorEditor::advanceAboutScreenAnimation()   { commandNotBuiltYet ("advanceAboutScreenAnimation"); }
