// The MAIN page: its octave, drawbar-preset and drawbar-view buttons, and
// the displays the refresh keeps moving.

#include "editor/pages/MainPage.h"

#include "parameters/ParameterTable.h"

namespace
{
double onOff (bool on) noexcept { return on ? 1.0 : 0.0; }

int octaveFromButtonId (const juce::String& id)
{
    if (id.endsWith ("Lo"))
        return -1;

    return id.endsWith ("Hi") ? 1 : 0;
}

// "btn_DbPresetUpper" and "btn_DbPresetLower" are 17 characters long.
int presetFromButtonId (const juce::String& id)
{
    if (id.endsWith ("A"))
        return 10;

    if (id.endsWith ("B"))
        return 11;

    return id.substring (17).getIntValue();
}

// "btn_DbView" is 10 characters long.
int viewFromButtonId (const juce::String& id)
{
    return id.substring (10).getIntValue();
}
}

MainPage::MainPage (PageContext& pageContext)
    : context (pageContext),
      processor (pageContext.processor)
{
}

void MainPage::selectDrawbarView (const juce::String& buttonId)
{
    const int viewNumber = viewFromButtonId (buttonId);
    buildDrawbarView (viewNumber);
    processor.setGlobalSetting ("DrawbarViewType", juce::String (viewNumber));
}

//==============================================================================
void MainPage::selectUpperOctave (const juce::String& buttonId)
{
    const int octave = octaveFromButtonId (buttonId);
    setUpperOctaveButtons (octave);
    setThroughHost ("cmb_UpperOctave", octave);
}

void MainPage::selectLowerOctave (const juce::String& buttonId)
{
    const int octave = octaveFromButtonId (buttonId);
    setLowerOctaveButtons (octave);
    setThroughHost ("cmb_LowerOctave", octave);
}

void MainPage::selectUpperPreset (const juce::String& buttonId)
{
    const int preset = presetFromButtonId (buttonId);
    setUpperPresetButtons (preset);
    setThroughHost ("cmb_UpperPreset", preset);
}

void MainPage::selectLowerPreset (const juce::String& buttonId)
{
    const int preset = presetFromButtonId (buttonId);
    setLowerPresetButtons (preset);
    setThroughHost ("cmb_LowerPreset", preset);
}

void MainPage::setThroughHost (const juce::String& parameterId, double valueInOwnUnits)
{
    const int index = findParameterIndex (parameterId);

    if (index < 0 || index >= processor.getNumParameters())
        return;

    // One change of the parameter as a click makes it (one gesture).
    context.gestures.setValue (index, normaliseParameterValue (parameterId, (float) valueInOwnUnits));
}

//==============================================================================
void MainPage::refreshRotorsAndLights()
{
    float hornPosition = 0.0f, bassPosition = 0.0f;
    processor.getRotorPositions (hornPosition, bassPosition);
    context.ui.setParameterValue ("anim_RotorUp", hornPosition);
    context.ui.setParameterValue ("anim_RotorLo", bassPosition);

    // A note-on lights the manual's light for two refreshes.
    if (auto lit = processor.countDownMidiActivity (ProcessorServices::Manual::upper))
        context.ui.setParameterValue ("led_MidiUpper", onOff (*lit));

    if (auto lit = processor.countDownMidiActivity (ProcessorServices::Manual::lower))
        context.ui.setParameterValue ("led_MidiLower", onOff (*lit));
}

void MainPage::refreshOutputMeters (float& outputLeft, float& outputRight)
{
    outputLeft = processor.getOutputLevelLeft();
    outputRight = processor.getOutputLevelRight();
    context.ui.setParameterValue ("vuMasterL", outputLeft);
    context.ui.setParameterValue ("vuMasterR", outputRight);
}
