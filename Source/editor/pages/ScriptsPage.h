#pragma once

#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The script page's routes: the page opened from the settings and closed
// back to them, its help, and the two enable switches (on the SETTINGS page
// and on the script page), which both follow the script processor: on
// compiles and runs the script and keeps it for the next start; a script
// that fails turns them off again. The script editor's Open and Save
// buttons ask here for their file: the chooser starts in the last script's
// folder, else in the documents folder, and proposes the tab's name. The
// script processor's own view is placed on the page by the editor.
//
// The editor owns it while its interface exists. Message thread only.
class ScriptsPage
{
public:
    explicit ScriptsPage (PageContext& pageContext);
    ~ScriptsPage();

    void open();
    void close();
    void showHelp();

    void switchScripts (double value);

    void chooseScriptToLoad();
    void chooseScriptToSave();

private:
    juce::File scriptFolder() const;

    PageContext& context;
    ProcessorServices& processor;

    JUCE_DECLARE_NON_COPYABLE (ScriptsPage)
};
