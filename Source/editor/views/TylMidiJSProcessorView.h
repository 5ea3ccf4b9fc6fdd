#pragma once

#include "editor/views/JavascriptTokeniser.h"
#include "processor/midi/TylMidiJSProcessor.h"
#include "ui/SquareButton.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <vector>

// The script editor of the editor page "JAVASCRIPT MIDI PROCESSOR": six
// buttons, one code tab per script of the processor's TylMidiJSProcessor
// (its name followed by " *" while it has changes not saved), a console and
// a status line with the current script's location. The scripts live in the
// model; this view mirrors them and sends the user's edits back.
//
// Made by the editor, on the message thread, when the page is first shown,
// and owned by it: the code editor's monospaced font (whose lookup makes the
// framework scan every installed font) is measured only then. Message thread
// only.
class TylMidiJSProcessorView : public juce::Component,
                               private TylMidiJSProcessor::Listener,
                               private juce::CodeDocument::Listener
{
public:
    // The tabbed part: calls onCurrentTabChanged (index, name) whenever the
    // current tab changes.
    class JSEditorTabbedComponent : public juce::TabbedComponent
    {
    public:
        JSEditorTabbedComponent() : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop) {}

        std::function<void (int, const juce::String&)> onCurrentTabChanged;

        void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override
        {
            if (onCurrentTabChanged)
                onCurrentTabChanged (newCurrentTabIndex, newCurrentTabName);
        }
    };

    explicit TylMidiJSProcessorView (TylMidiJSProcessor& model);
    ~TylMidiJSProcessorView() override;

    TylMidiJSProcessor& getModel() noexcept { return model; }

    // ---- Child components, for the editor page and tests

    JSEditorTabbedComponent& getTabs() noexcept { return *tabs; }
    juce::TextEditor& getConsole() noexcept { return console; }
    juce::TextEditor& getStatusLine() noexcept { return statusLine; }
    SquareButton& getButton (int index) noexcept { return *buttons[(size_t) index]; }

    // The current tab's document and editor; null when there is no tab.
    juce::CodeDocument* getCurrentDocument() const noexcept;
    juce::CodeEditorComponent* getCurrentEditor() const noexcept;

    void resized() override;

private:
    // One script tab. Destroyed in reverse order: editor, tokeniser,
    // document (the editor goes before what it points to).
    struct ScriptTab
    {
        std::unique_ptr<juce::CodeDocument> document;
        std::unique_ptr<JavascriptTokeniser> tokeniser;
        std::unique_ptr<juce::CodeEditorComponent> editor;
    };

    ScriptTab* tabAt (int index) const noexcept;

    // The script's name, marked when it has changes not yet saved.
    juce::String tabNameOf (int index) const;

    // TylMidiJSProcessor::Listener
    void scriptAdded (int index) override;
    void scriptRemoved (int index) override;
    void scriptTextSet (int index, bool undoable) override;
    void scriptNamed (int index) override;
    void currentScriptChanged (int index) override;
    void consoleCleared() override;
    void consoleAppended (const juce::String& text) override;
    void statusLineChanged() override;

    // juce::CodeDocument::Listener: the user's edits go to the model.
    void codeDocumentTextInserted (const juce::String&, int) override;
    void codeDocumentTextDeleted (int, int) override;
    void sendEditsOf (juce::CodeDocument& document);

    TylMidiJSProcessor& model;

    // True while the view itself writes a document, so the edit is not sent
    // back to the model.
    bool mirroring = false;

    std::unique_ptr<JSEditorTabbedComponent> tabs;
    std::vector<std::unique_ptr<ScriptTab>> scriptTabs;   // entry i belongs to tab i
    juce::TextEditor console;
    juce::TextEditor statusLine;
    std::vector<std::unique_ptr<SquareButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylMidiJSProcessorView)
};
