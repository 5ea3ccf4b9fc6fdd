// Value entry and value bubbles: sliders with a unit show and take their
// value in it (drawbar steps, ms, Hz, RPM, seconds, degrees); a long press or
// a click on a slider's bubble opens a numeric entry over the window; a press
// or a change shows the value for a second in a bubble beside the control.

#include "editor/PluginEditor.h"

#include "editor/pages/ValueTexts.h"
#include "parameters/ParameterTable.h"
#include "ui/controls/ImgToggleButton.h"
#include "ui/controls/TylLongPressSlider.h"

namespace
{
constexpr int entryMaximumLength = 5;
constexpr const char* entryCharacters = "0123456789.-";
const juce::Colour entryBackdrop { 0xF02A2A2A };
constexpr int entryWidth = 560;
constexpr int entryHeight = 36;

constexpr int bubbleShowMs = 1000;
const juce::Colour bubbleText { 0xFFFFFFFF };
constexpr const char* bubbleIdPrefix = "BubbleFor=";
}

//==============================================================================
void PluginProjectAudioProcessorEditor::attachValueEntryAndMidiLearn()
{
    // A long press on any knob or fader placed directly on a page opens its
    // value entry.
    for (auto* panel : pluginUI->getPanels())
    {
        for (auto* child : panel->getChildren())
        {
            if (auto* slider = dynamic_cast<TylLongPressSlider*> (child))
            {
                juce::Component::SafePointer<TylLongPressSlider> target (slider);
                slider->onLongPress = [this, target] { if (target != nullptr) showValueEntry (*target); };
            }
        }
    }

    // A right click on a control of the main page's parameters (those before
    // the split switch in the table) starts Quick MIDI Learn for it.
    const int firstRowAfterMainPage = rowIndex (ParameterRow::btn_Split);
    auto* mainPage = pluginUI->getTabContentByName ("MAIN");

    for (int row = 0; row < firstRowAfterMainPage; ++row)
    {
        const juce::String parameterId (parameterDefinitions[row].parameterID);
        auto* control = findComponentByIdIn (pluginUI.get(), parameterId, mainPage, 0);

        auto learn = [this, parameterId] { midiMapPage->showQuickMidiLearnDialog (parameterId); };

        if (auto* slider = dynamic_cast<TylLongPressSlider*> (control))
            slider->onRightClick = learn;
        else if (auto* button = dynamic_cast<ImgToggleButton*> (control))
            button->onRightClick = learn;
    }
}

void PluginProjectAudioProcessorEditor::setupValueEntries()
{
    if (pluginUI == nullptr)
        return;

    for (const auto& slider : ValueTexts::sliderTable())
        attachValueTexts (*pluginUI, slider.sliderId, slider.range, slider.prompt, slider.pageId);
}

void PluginProjectAudioProcessorEditor::attachValueTexts (PluginUI& root, const juce::String& sliderId,
                                                          const ValueTexts::ValueTextRange& range,
                                                          const juce::String& prompt, const juce::String& pageId)
{
    auto* page = root.findPanelById (pageId);
    auto* slider = page != nullptr ? dynamic_cast<juce::Slider*> (findComponentByIdIn (&root, sliderId, page, 0)) : nullptr;

    if (slider == nullptr)
        return;

    // Each function keeps its own copy of the range.
    slider->textFromValueFunction = [range] (double position) { return ValueTexts::textFromPosition (range, position); };
    slider->valueFromTextFunction = [range] (const juce::String& text) { return ValueTexts::positionFromText (range, text); };
    slider->setHelpText (prompt);
}

void PluginProjectAudioProcessorEditor::showValueEntry (juce::Slider& slider)
{
    if (pluginUI == nullptr)
        return;

    // One popup at a time: the previous one goes.
    entryPopup = std::make_unique<MobileStyleTextEditor> (entryMaximumLength, entryCharacters);
    pluginUI->addChildComponent (*entryPopup);
    entryPopup->setBounds (0, 0, pluginUI->getWidth(), pluginUI->getHeight());
    entryPopup->setColour (juce::Label::backgroundColourId, entryBackdrop);

    const bool hasUnitTexts = slider.textFromValueFunction != nullptr && slider.valueFromTextFunction != nullptr;
    juce::String title, text;

    if (hasUnitTexts)
    {
        title = slider.getHelpText();
        text = slider.textFromValueFunction (slider.getValue());
    }
    else
    {
        title = "Enter a value between " + juce::String (slider.getMinimum()) + " and " + juce::String (slider.getMaximum()) + ": ";
        text = juce::String (slider.getValue());
    }

    // The page may be rebuilt while the popup waits.
    juce::Component::SafePointer<juce::Slider> target (&slider);

    entryPopup->onResult = [target] (const juce::String& typed)
    {
        if (target == nullptr)
            return;

        double value = 0.0;

        if (target->valueFromTextFunction != nullptr && target->textFromValueFunction != nullptr)
        {
            value = target->valueFromTextFunction (typed);
        }
        else
        {
            value = typed.getDoubleValue();

            if (! (value >= target->getMinimum()))
                value = target->getMinimum();

            value = juce::jmin (target->getMaximum(), value);
        }

        // Reaches the layout's listeners and the dispatcher as a drag would.
        target->setValue (value, juce::sendNotificationAsync);
    };

    entryPopup->showEntry (true, title, text, entryWidth, entryHeight);
}

void PluginProjectAudioProcessorEditor::showValueBubble (const juce::String& controlId, double value)
{
    if (valueBubble == nullptr)
        return;

    const auto text = ValueTexts::bubbleText (controlId, value, processorServices.getMidFrequency());

    if (text.isEmpty())
        return;

    juce::AttributedString attributedText;
    attributedText.append (text, bubbleText);

    // Not deleted after use; a click anywhere hides it at once.
    valueBubble->showAt (lastClickedBounds, attributedText, bubbleShowMs, true, false);
    valueBubble->setComponentID (bubbleIdPrefix + controlId);
}
