#pragma once

#include "editor/pages/PageContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The script page's routes: the page opened from the settings and closed
// back to them, its help, and the two enable switches (on the SETTINGS page
// and on the script page), which both follow the script processor: on
// compiles and runs the script and keeps it for the next start; a script
// that fails turns them off again. The script editor's Open and Save
// buttons ask here for their file: the chooser starts in the last script's
// folder, else in the documents folder, and proposes the tab's name; a
// script that cannot be written is reported with the reason. Close and Close
// All ask before a changed script goes: Save (then close), Discard or
// Cancel. Save on a script that came back from a stored state with its file
// asks first whether to write that file (Save, Save as or Cancel). The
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

    // Save as; then, when a file was chosen and written, `saved`.
    void chooseScriptToSave (std::function<void()> saved = nullptr);

    // The Close and Close All buttons.
    void closeCurrentScript();
    void closeAllScripts();

private:
    juce::File scriptFolder() const;

    // The current tab closes, after the question when its script is changed;
    // then `closed`, unless the user kept it (Cancel, a chooser cancelled,
    // a failed save).
    void closeCurrentAsking (std::function<void()> closed);
    void saveThenClose (std::function<void()> closed);

    // Save: to the script's file (asking first when that came with a stored
    // state), else through the chooser; then `saved` once it is written.
    void saveCurrentScript (std::function<void()> saved);
    void closeCurrentTab();

    void reportWriteFailure (const juce::File& target);

    PageContext& context;
    ProcessorServices& processor;

    JUCE_DECLARE_NON_COPYABLE (ScriptsPage)
};
