#pragma once

#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TylTableList;

// The MIDI-map page: the map as a table on the settings page, edited in
// place, its reset, its import and export (MidiMapFiles.cpp), and Quick
// MIDI Learn started from a control of the main page. The table reads the
// map manager's live entries.
//
// The editor owns it while its interface exists. Message thread only.
class MidiMapPage
{
public:
    explicit MidiMapPage (PageContext& pageContext);

    // A learn still waiting ends with the page: the next controller drives
    // its parameters again instead of being taken by a box no one sees.
    ~MidiMapPage();

    // (Re)binds table_MidiMap to the map: at the build, on "RefreshMidiMap"
    // and after an import.
    void refreshMidiMapTable();

    // The cells show the map again (a completed Quick MIDI Learn).
    void showMapAgain();

    // The table's cell entry covers the whole window at every size.
    void layOutCellEntry();

    // RESET SELECTED, and RESET ALL after the user confirms it.
    void resetSelectedRow();
    void confirmResetAll();
    void resetMidiMap();

    void chooseMidiMapToExport (bool accessGranted = true);
    void chooseMidiMapToImport (bool accessGranted = true);
    void showQuickMidiLearnDialog (const juce::String& parameterId);

    juce::String getMidiMapCellText (int column, int row) const;
    void midiMapCellEdited (int column, int row, const juce::String& text);
    juce::Component* createMidiMapCheckBox (int column, int row);
    void refreshMidiMapCheckBox (juce::Component*, int column, int row, bool selected);
    void midiMapCheckBoxClicked (juce::Button& checkBox, int column);
    void assignLastControllerToRow (int row);
    void midiMapImportChosen (const juce::Array<juce::URL>& results);
    void midiMapExportChosen (const juce::Array<juce::URL>& results);

    TylTableList* midiMapTable = nullptr;   // table_MidiMap, not owned
    int selectedMapRow = -1;

private:
    PageContext& context;
    TylMidiMapManager& map;

    JUCE_DECLARE_NON_COPYABLE (MidiMapPage)
};
