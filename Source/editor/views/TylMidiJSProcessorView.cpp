#include "editor/views/TylMidiJSProcessorView.h"

namespace
{
const char* const buttonTexts[TylMidiJSProcessor::numButtons] { "New", "Open", "Save", "Save as", "Close", "Close All" };

constexpr int buttonSpacing = 130;
constexpr int buttonTop = 5;
constexpr int buttonWidth = 120;
constexpr int buttonHeight = 32;
constexpr int tabsTop = 40;
constexpr int heightBelowTabs = 200;
constexpr int consoleHeightFromBottom = 160;
constexpr int consoleHeight = 140;
constexpr int statusLineHeight = 20;

const juce::Colour editorBackground { 0xFF303034 };
const juce::Colour tabColour { 0xFF000000 };
constexpr float editorFontHeight = 14.0f;
constexpr int editorTabSize = 4;
constexpr int editorScrollBarThickness = 8;

// After the name of a tab whose script has changes not yet saved.
const char* const changedMark = " *";
}

TylMidiJSProcessorView::TylMidiJSProcessorView (TylMidiJSProcessor& modelToShow)
    : model (modelToShow)
{
    for (auto* text : buttonTexts)
    {
        auto button = std::make_unique<SquareButton> (text, SquareButton::pushKind);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->onMouseClick = [this, buttonText = juce::String (text)] (const juce::MouseEvent&) { model.buttonClicked (buttonText); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    tabs = std::make_unique<JSEditorTabbedComponent>();
    addAndMakeVisible (*tabs);

    for (auto* editor : { &console, &statusLine })
    {
        editor->setMultiLine (true, true);
        editor->setReadOnly (true);
        addAndMakeVisible (*editor);
    }

    // What the model holds now, as if it had been loaded: no undo history.
    for (int i = 0; i < model.getNumScriptTabs(); ++i)
    {
        scriptAdded (i);
        scriptTextSet (i, false);
        scriptNamed (i);
    }

    tabs->setCurrentTabIndex (model.getCurrentScriptIndex());
    tabs->onCurrentTabChanged = [this] (int index, const juce::String&) { model.setCurrentScript (index); };
    console.setText (model.getConsoleText(), false);
    console.moveCaretToEnd();
    statusLine.setText (model.getStatusLineText(), false);

    model.addListener (this);
}

TylMidiJSProcessorView::~TylMidiJSProcessorView()
{
    model.removeListener (this);

    // The tabs let go of the editors before the editors are destroyed.
    tabs->onCurrentTabChanged = nullptr;
    tabs->clearTabs();

    for (auto& tab : scriptTabs)
        tab->document->removeListener (this);
}

TylMidiJSProcessorView::ScriptTab* TylMidiJSProcessorView::tabAt (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) scriptTabs.size()) ? scriptTabs[(size_t) index].get() : nullptr;
}

juce::CodeDocument* TylMidiJSProcessorView::getCurrentDocument() const noexcept
{
    auto* tab = tabAt (tabs->getCurrentTabIndex());
    return tab != nullptr ? tab->document.get() : nullptr;
}

juce::CodeEditorComponent* TylMidiJSProcessorView::getCurrentEditor() const noexcept
{
    auto* tab = tabAt (tabs->getCurrentTabIndex());
    return tab != nullptr ? tab->editor.get() : nullptr;
}

void TylMidiJSProcessorView::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (buttonSpacing * (int) i, buttonTop, buttonWidth, buttonHeight);

    tabs->setBounds (0, tabsTop, width, height - heightBelowTabs);
    console.setBounds (0, height - consoleHeightFromBottom, width, consoleHeight);
    statusLine.setBounds (0, height - statusLineHeight, width, statusLineHeight);
}

void TylMidiJSProcessorView::scriptAdded (int index)
{
    auto tab = std::make_unique<ScriptTab>();
    tab->document = std::make_unique<juce::CodeDocument>();
    tab->tokeniser = std::make_unique<JavascriptTokeniser>();
    tab->editor = std::make_unique<juce::CodeEditorComponent> (*tab->document, tab->tokeniser.get());
    tab->editor->setColour (juce::CodeEditorComponent::backgroundColourId, editorBackground);
    tab->editor->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), editorFontHeight, juce::Font::plain));
    tab->editor->setTabSize (editorTabSize, true);
    tab->editor->setScrollbarThickness (editorScrollBarThickness);
    tab->document->setNewLineCharacters (model.getScriptLineEnd (index));
    tab->document->addListener (this);

    auto* editor = tab->editor.get();
    scriptTabs.insert (scriptTabs.begin() + index, std::move (tab));
    tabs->addTab (tabNameOf (index), tabColour, editor, false, index);
}

void TylMidiJSProcessorView::scriptRemoved (int index)
{
    if (auto* tab = tabAt (index))
    {
        // The tab lets go of the editor before the editor is destroyed.
        tab->document->removeListener (this);
        tabs->removeTab (index);
        scriptTabs.erase (scriptTabs.begin() + index);
    }
}

void TylMidiJSProcessorView::scriptTextSet (int index, bool undoable)
{
    auto* tab = tabAt (index);
    if (tab == nullptr)
        return;

    const juce::ScopedValueSetter<bool> writing (mirroring, true);
    auto& document = *tab->document;

    // A line typed in ends as the script's own lines do.
    document.setNewLineCharacters (model.getScriptLineEnd (index));

    if (undoable)
    {
        document.replaceAllContent (model.getScriptText (index));
    }
    else
    {
        // As a file load: no undo, marked saved.
        document.replaceAllContent (model.getScriptText (index));
        document.setSavePoint();
        document.clearUndoHistory();
    }
}

void TylMidiJSProcessorView::scriptNamed (int index)
{
    auto* tab = tabAt (index);
    if (tab == nullptr)
        return;

    const auto name = tabNameOf (index);
    if (name != tabs->getTabNames()[index])
        tabs->setTabName (index, name);

    tab->editor->setName (model.getScriptLocationText (index));
}

juce::String TylMidiJSProcessorView::tabNameOf (int index) const
{
    return model.getScriptName (index) + (model.isScriptModified (index) ? changedMark : "");
}

void TylMidiJSProcessorView::currentScriptChanged (int index)
{
    tabs->setCurrentTabIndex (index);
}

void TylMidiJSProcessorView::consoleCleared()
{
    console.clear();
}

void TylMidiJSProcessorView::consoleAppended (const juce::String& text)
{
    console.moveCaretToEnd();
    console.insertTextAtCaret (text);
}

void TylMidiJSProcessorView::statusLineChanged()
{
    statusLine.setText (model.getStatusLineText(), false);
}

void TylMidiJSProcessorView::codeDocumentTextInserted (const juce::String&, int)
{
    for (auto& tab : scriptTabs)
        sendEditsOf (*tab->document);
}

void TylMidiJSProcessorView::codeDocumentTextDeleted (int, int)
{
    for (auto& tab : scriptTabs)
        sendEditsOf (*tab->document);
}

void TylMidiJSProcessorView::sendEditsOf (juce::CodeDocument& document)
{
    if (mirroring)
        return;

    for (size_t i = 0; i < scriptTabs.size(); ++i)
        if (scriptTabs[i]->document.get() == &document)
        {
            const auto text = document.getAllContent();
            if (text != model.getScriptText ((int) i))
                model.scriptEdited ((int) i, text);
        }
}
