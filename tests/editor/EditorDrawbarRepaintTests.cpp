// Dragging a drawbar in the open editor repaints that drawbar and nothing
// else: the change goes to the processor and comes back as
// "UpdateParameter=", which finds the drawbar already showing its value.

#include "editor/EditorTestSupport.h"
#include "support/DesktopWindowSupport.h"
#include "support/HeadlessWindow.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

TEST (EditorRepaints, ADrawbarDragRepaintsOnlyThatDrawbar)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    editorTest::EditorFixture fixture (editorTest::Layout::embeddedWhenPresent);
    fixture.processor().setGlobalSetting ("HideWelcome", "1");   // the welcome page would take the drag
    auto& editor = fixture.openEditor();
    auto* drawbar = fixture.control<ImgRotaryKnob> ("sld_db_up_b5");
    ASSERT_NE (drawbar, nullptr);

    uiTest::HeadlessWindow window (editor);
    window.paintWindow();
    processorTest::deliverMessages();
    window.takeRepaintedAreas();

    // Pulled out from 0 to about half way.
    auto before = fixture.parameterValue ("sld_db_up_b5");
    auto place = window.areaOf (*drawbar).toNearestInt();
    auto grip = window.areaOf (*drawbar).getCentre();
    window.drag (grip, grip + juce::Point<float> (0.0f, 45.0f), 9);
    processorTest::deliverMessages();
    uiTest::dispatchFor (60);

    EXPECT_GT (fixture.parameterValue ("sld_db_up_b5"), before + 0.2f);

    auto repainted = window.takeRepaintedAreas();
    EXPECT_FALSE (repainted.isEmpty());
    juce::String areas;

    for (auto area : repainted)
    {
        auto* control = window.getComponentAt (area.getCentre());
        areas << area.toString() << " (" << (control != nullptr ? control->getComponentID() : juce::String()) << "); ";
    }

    EXPECT_EQ (repainted.getBounds(), place) << "repainted " << areas << "the drawbar is " << place.toString();

    // What the window shows there is the drawbar, pulled out.
    auto picture = window.paintWindow();
    EXPECT_GT (uiTest::drawnShare (picture, place), 0.3f);
}
