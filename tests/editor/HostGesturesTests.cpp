// What a host hears of the changes made in the window: a drag is one gesture
// from press to release with its values inside, every other change is a
// gesture of its own, and nothing the window does leaves a gesture open.

#include "editor/EditorTestSupport.h"
#include "ui/controls/ControlTestHelpers.h"
#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/TylRockerSwitch.h"

#include <gtest/gtest.h>

#include <set>

using editorTest::EditorFixture;

namespace
{
// The host's log: "b3" the gesture on parameter 3 began, "v3" its value
// changed, "e3" the gesture ended.
struct GestureHost : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("v", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("b", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("e", index); }

    void add (const char* kind, int index) { events.add (kind + juce::String (index)); }

    // The log with runs of one parameter's values shown once: "b0 v0 e0".
    juce::String summary() const
    {
        juce::StringArray shown;

        for (auto& event : events)
            if (! (event.startsWith ("v") && shown.size() > 0 && shown[shown.size() - 1] == event))
                shown.add (event);

        return shown.joinIntoString (" ");
    }

    // Empty when every value changed inside its parameter's gesture and
    // every gesture ended; else what went wrong.
    juce::String faults() const
    {
        std::set<juce::String> open;
        juce::StringArray found;

        for (auto& event : events)
        {
            const auto index = event.substring (1);

            if (event.startsWith ("b") && ! open.insert (index).second)
                found.add ("begun twice: " + index);
            else if (event.startsWith ("e") && open.erase (index) == 0)
                found.add ("ended, never begun: " + index);
            else if (event.startsWith ("v") && open.count (index) == 0)
                found.add ("changed outside a gesture: " + index);
        }

        for (auto& index : open)
            found.add ("left open: " + index);

        return found.joinIntoString ("; ");
    }

    int countOf (const juce::String& event) const
    {
        int n = 0;
        for (auto& e : events)
            n += e == event ? 1 : 0;
        return n;
    }

    juce::StringArray events;
};

int indexOf (const char* parameterId) { return findParameterIndex (parameterId); }

juce::Point<float> centreOf (juce::Component& component) { return component.getLocalBounds().getCentre().toFloat(); }

// Press on the control's centre and drags in steps by (dx, dy); no release.
void pressAndDrag (juce::Component& control, float dx, float dy, int steps = 3)
{
    const auto from = centreOf (control);
    control.mouseDown (controlTest::mouseAt (control, from, from));

    for (int step = 1; step <= steps; ++step)
        control.mouseDrag (controlTest::mouseAt (control, from + juce::Point<float> (dx, dy) * (float) step / (float) steps, from));
}

void releaseAfterDrag (juce::Component& control, float dx, float dy)
{
    const auto from = centreOf (control);
    control.mouseUp (controlTest::mouseAt (control, from + juce::Point<float> (dx, dy), from));
}
}

TEST (HostGestures, AKnobDraggedInTheWindowIsOneGestureWithItsValuesInside)
{
    EditorFixture fixture;
    fixture.openEditor();
    GestureHost host;
    fixture.processor().addListener (&host);

    auto* knob = fixture.control<juce::Slider> ("sld_Volume");
    ASSERT_NE (knob, nullptr);
    const auto before = fixture.parameterValue ("sld_Volume");

    pressAndDrag (*knob, 0.0f, -60.0f);
    const auto v = "v" + juce::String (indexOf ("sld_Volume"));
    EXPECT_GE (host.countOf (v), 2) << "values reach the host while the knob moves";
    EXPECT_EQ (host.countOf ("e" + juce::String (indexOf ("sld_Volume"))), 0) << "no end before the release";

    releaseAfterDrag (*knob, 0.0f, -60.0f);

    const juce::String i (indexOf ("sld_Volume"));
    EXPECT_EQ (host.summary(), "b" + i + " v" + i + " e" + i);
    EXPECT_NE (fixture.parameterValue ("sld_Volume"), before);

    // The framework's double click back to the default is a gesture too.
    host.events.clear();
    const auto centre = centreOf (*knob);
    knob->mouseDoubleClick (controlTest::mouseAt (*knob, centre, centre, controlTest::leftButton, 2));
    EXPECT_EQ (host.summary(), "b" + i + " v" + i + " e" + i);

    fixture.processor().removeListener (&host);
}

TEST (HostGestures, EveryOtherChangeFromTheWindowIsAGestureOfItsOwn)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    GestureHost host;
    fixture.processor().addListener (&host);

    struct Step
    {
        const char* what;
        std::function<void()> action;
        const char* parameterId;   // changed exactly once, as one gesture; null: several parameters
    };

    const Step steps[] =
    {
        { "a switch clicked",
          [&] { uiTest::releaseMouse (*fixture.control<TylRockerSwitch> ("btn_TabPercussion")); },
          "btn_TabPercussion" },
        { "a choice made",
          [&] { uiTest::chooseItem (*fixture.control<TylCustomComboBox> ("cmb_LimiterRatio"), 2); },
          "cmb_LimiterRatio" },
        { "an octave button",
          [&] { editor.handleControlClick ("btn_OctUpperHi", 0.0); },
          "cmb_UpperOctave" },
        { "a value typed in",
          [&]
          {
              editor.showValueEntry (*fixture.control<juce::Slider> ("sld_Volume"));
              ASSERT_NE (editor.entryPopup, nullptr);
              editor.entryPopup->onResult ("0.42");
              processorTest::deliverMessages();
          },
          "sld_Volume" },
        { "a sound randomized", [&] { editor.handleControlClick ("btn_Randomize", 0.0); }, nullptr },
        { "a rotary preset chosen",
          [&] { uiTest::chooseItem (*fixture.control<TylCustomComboBox> ("cmb_SubPreset_Rotary"), 0); },
          nullptr },
    };

    for (auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        host.events.clear();
        step.action();

        EXPECT_FALSE (host.events.isEmpty());
        EXPECT_EQ (host.faults(), "");

        if (step.parameterId != nullptr)
        {
            const juce::String i (indexOf (step.parameterId));
            EXPECT_EQ (host.summary(), "b" + i + " v" + i + " e" + i);
        }
    }

    fixture.processor().removeListener (&host);
}

TEST (HostGestures, MidiLearnAndValueEntryOnAKnobLeaveNoGestureOpen)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    GestureHost host;
    fixture.processor().addListener (&host);

    auto* knob = fixture.control<juce::Slider> ("sld_Volume");
    ASSERT_NE (knob, nullptr);
    const auto centre = centreOf (*knob);

    // A right click starts Quick MIDI Learn on the release.
    knob->mouseDown (controlTest::mouseAt (*knob, centre, centre, controlTest::rightButton));
    knob->mouseUp (controlTest::mouseAt (*knob, centre, centre, controlTest::rightButton));
    ASSERT_NE (editor.dialog, nullptr);
    EXPECT_TRUE (editor.dialog->title.startsWith ("Quick MIDI Learn")) << editor.dialog->title;
    EXPECT_EQ (host.faults(), "");

    // A long press opens the value entry while the button is still down;
    // the release still ends what the press began.
    host.events.clear();
    knob->mouseDown (controlTest::mouseAt (*knob, centre, centre));
    uiTest::dispatchUntil ([&] { return editor.entryPopup != nullptr; }, 3000);
    ASSERT_NE (editor.entryPopup, nullptr) << "the long press opened no entry";
    knob->mouseUp (controlTest::mouseAt (*knob, centre, centre));
    EXPECT_EQ (host.faults(), "");

    fixture.processor().removeListener (&host);
}

TEST (HostGestures, AWindowClosedInTheMiddleOfADragEndsItsGesture)
{
    EditorFixture fixture;
    fixture.openEditor();
    GestureHost host;
    fixture.processor().addListener (&host);

    pressAndDrag (*fixture.control<juce::Slider> ("sld_Volume"), 0.0f, -40.0f);
    fixture.closeEditor();

    const juce::String i (indexOf ("sld_Volume"));
    EXPECT_EQ (host.summary(), "b" + i + " v" + i + " e" + i);
    EXPECT_EQ (host.faults(), "");

    fixture.processor().removeListener (&host);
}
