#pragma once

#include "processor/midi/KeptScripts.h"

#include <juce_core/juce_core.h>

#include <vector>

class StoredPropertiesFile;

namespace TylStandalone
{
    // The scripts with changes not saved that a stored processor state
    // ("filterState", Base64) carries, as the standalone application keeps
    // them in its settings file, which every running instance shares and
    // writes whole at its end.
    //
    // An instance's own scripts are those of the state it started from and
    // of every state it stored: it may drop them (saved, discarded). Any
    // other script in the file was kept there by another instance, and an
    // instance that writes its state over that one carries it along (see
    // merge), so the last to quit never drops the work of the first.
    //
    // Message thread (the settings are saved there).
    class StoredStateScripts
    {
    public:
        // The settings key of the processor's state.
        static constexpr const char* stateKey = "filterState";

        // A state this instance restored or stored.
        void noteOwnState (const juce::String& base64State);

        // heldState with the scripts of stateInFile added that neither it
        // nor any state of this instance held, after its own, within the
        // state's bounds. Those beyond the bounds are named in `dropped`.
        // heldState itself when there is nothing to add or either cannot
        // be read.
        juce::String merge (const juce::String& stateInFile, const juce::String& heldState, juce::StringArray& dropped) const;

        // How the user knows each script of a state: its tab's name and
        // file, or the first line of code of a script never saved.
        static juce::StringArray describe (const juce::String& base64State);
        static juce::String describe (const KeptScripts::Entry& entry);

        // The scripts of the state the settings hold whose changes not
        // saved the file does not keep (its last save failed): empty when
        // the file holds the state as it is held here.
        static juce::StringArray notKeptIn (const StoredPropertiesFile& settings);

    private:
        std::vector<KeptScripts::Entry> own;
    };
}
