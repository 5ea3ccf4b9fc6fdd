#pragma once

#include "editor/HostGestures.h"
#include "editor/pages/FileChooserCommands.h"
#include "processor/ProcessorServices.h"
#include "ui/PluginUI.h"
#include "ui/TylDialogWindow.h"
#include "ui/controls/MobileStyleTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// What the editor's pages share: the interface they are built in, the
// window's message box and entry popup, the fades, the one file chooser, the
// host's parameter gestures, the processor's services, and the few things a
// page asks of the window around it (a help page, a message to the window's
// own handler). The editor makes it once the interface is built and deletes
// every page before it.
//
// Message thread only.
class PageContext
{
public:
    PageContext (PluginUI& interfaceRoot, ProcessorServices& processorServices, TylDialogWindow& messageBox,
                 std::unique_ptr<MobileStyleTextEditor>& entryPopupHolder, FileChooserCommands& fileCommands,
                 HostGestures& parameterGestures, juce::ComponentAnimator& windowAnimator, juce::Component& editorWindow,
                 juce::ActionBroadcaster& windowMessages);

    // The title of every change that was refused (its reason in the text):
    // the stored file is as it was.
    static constexpr const char* notChangedTitle = "NOT CHANGED";

    PluginUI& ui;
    ProcessorServices& processor;
    TylDialogWindow& dialog;
    FileChooserCommands& files;
    HostGestures& gestures;

    // The editor itself: the table entries cover it whole.
    juce::Component& window;

    // Set by the editor: shows a page of the manual (the help page's CLOSE
    // returns to the page shown now).
    std::function<void (const juce::String& pageName)> showHelpPage;

    // Posted to the window's own message handler; arrives later.
    void post (const juce::String& message);

    // Opens a new entry popup over the whole interface, replacing the one
    // before (maximumLength 0: no limit; allowedCharacters empty: any).
    void showEntryPopup (int maximumLength, const juce::String& allowedCharacters, juce::Colour backdrop,
                         const juce::String& title, const juce::String& text, int width, int height,
                         std::function<void (const juce::String&)> onResult);

    // The one entry popup: a new one replaces (and deletes) the one before.
    MobileStyleTextEditor& replaceEntryPopup (std::unique_ptr<MobileStyleTextEditor> popup);

    // Fades of windows and overlays through the editor's own animator: fade
    // in shows a hidden component; fade out (when it is showing) leaves a
    // fading picture and hides the component at once.
    void fadeIn (juce::Component& component, int milliseconds);
    void fadeOut (juce::Component& component, int milliseconds);
    void cancelFade (juce::Component& component);
    juce::ComponentAnimator& getAnimator() noexcept     { return animator; }

    void selectTabIndex (int index);

    // A control of the page with that panel ID (its direct children), or
    // one anywhere in the interface, the pages not shown included.
    juce::Component* findOnPanel (const juce::String& panelId, const juce::String& controlId) const;
    juce::Component* findAnywhere (const juce::String& controlId) const;

private:
    std::unique_ptr<MobileStyleTextEditor>& entryPopup;
    juce::ComponentAnimator& animator;
    juce::ActionBroadcaster& messages;

    JUCE_DECLARE_NON_COPYABLE (PageContext)
};
