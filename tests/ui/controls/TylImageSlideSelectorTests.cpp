// The slide selector: arrow-zone clicks, double clicks, swipes that snap,
// pages chosen from outside, and the layout's value mapping.

#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/TylImageSlideSelector.h"

#include <gtest/gtest.h>

namespace
{
controlTest::LayoutInWindow makeSelector (const char* extraAttributes = "")
{
    return controlTest::LayoutInWindow (
        juce::String (R"(<Parameter ID="sld_AmpSelection" Type="ImgSlideSelector" PosX="50" PosY="50" Width="160" Height="80" Min="0" Max="3")")
            + R"(><ImgSlideSelector SlideImage="pages.png" Frames="4" )" + extraAttributes + "/></Parameter>",
        { { "pages_png", controlTest::numberedPages (160, 80, 4) } });
}

int pageShown (TylImageSlideSelector& selector)
{
    return controlTest::frameAt (controlTest::snapshotOf (selector), 80, 40);
}

bool settlesOn (TylImageSlideSelector& selector, int page)
{
    return uiTest::dispatchUntil ([&] { return ! selector.isAnimating() && pageShown (selector) == page
                                               && selector.getStripComponent().getX() == -160 * page; }, 3000);
}
}

TEST (TylImageSlideSelector, ArrowZoneClicksStepAndReportTheirValue)
{
    auto layout = makeSelector();
    SKIP_WITHOUT_WINDOW (layout);
    auto* selector = layout.find<TylImageSlideSelector> ("sld_AmpSelection");
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getPageWidth(), 160);
    EXPECT_EQ (pageShown (*selector), 0);

    auto& mouse = layout.mouse();
    auto area = mouse.areaOf (*selector);
    auto rightZone = area.getTopLeft() + juce::Point<float> (150.0f, 40.0f);
    auto leftZone = area.getTopLeft() + juce::Point<float> (10.0f, 40.0f);

    mouse.click (rightZone);
    mouse.wait (1000);
    mouse.click (rightZone);
    EXPECT_EQ (layout.valuesReportedFor ("sld_AmpSelection"), (std::vector<double> { 1.0, 2.0 }));
    EXPECT_TRUE (settlesOn (*selector, 2));

    mouse.wait (1000);
    mouse.click (leftZone);
    EXPECT_EQ (layout.valuesReportedFor ("sld_AmpSelection").back(), 1.0);
    EXPECT_TRUE (settlesOn (*selector, 1));

    // A double click in the right zone goes to the last page and reports it.
    mouse.wait (1000);
    layout.reports.clear();
    mouse.click (rightZone);
    mouse.click (rightZone);
    EXPECT_EQ (selector->getCurrentPage(), 3);
    EXPECT_EQ (layout.valuesReportedFor ("sld_AmpSelection").back(), 3.0);
    EXPECT_TRUE (settlesOn (*selector, 3));

    // On the last page the right zone is a middle click.
    int middleClicks = -1;
    selector->onPageClicked = [&] (int page) { middleClicks = page; };
    mouse.wait (1000);
    layout.reports.clear();
    mouse.click (rightZone);
    EXPECT_EQ (middleClicks, 3);
    EXPECT_TRUE (layout.reports.empty());
}

TEST (TylImageSlideSelector, ASwipeReportsTheNewPageOnceAndSnapsOntoIt)
{
    auto layout = makeSelector();
    SKIP_WITHOUT_WINDOW (layout);
    auto* selector = layout.find<TylImageSlideSelector> ("sld_AmpSelection");
    auto& mouse = layout.mouse();
    auto centre = mouse.centreOf (*selector);

    // More than half a page to the left: page 1.
    mouse.drag (centre, centre - juce::Point<float> (100.0f, 0.0f), 10);
    EXPECT_EQ (layout.valuesReportedFor ("sld_AmpSelection"), (std::vector<double> { 1.0 }));
    EXPECT_TRUE (settlesOn (*selector, 1));
    EXPECT_EQ (layout.valuesReportedFor ("sld_AmpSelection").size(), 1u);

    // Less than half a page: back where it was, no report.
    mouse.wait (1000);
    mouse.drag (centre, centre - juce::Point<float> (50.0f, 0.0f), 5);
    EXPECT_TRUE (settlesOn (*selector, 1));
    EXPECT_EQ (layout.valuesReportedFor ("sld_AmpSelection").size(), 1u);
}

TEST (TylImageSlideSelector, ValuesFromOutsideSlideToTheirPageWithoutAReport)
{
    auto layout = makeSelector ("ShowArrows=\"true\" ArrowColor=\"0xFF00FF00\"");
    auto* selector = layout.find<TylImageSlideSelector> ("sld_AmpSelection");
    ASSERT_NE (selector, nullptr);
    EXPECT_TRUE (selector->areArrowsShown());

    layout.ui.setParameterValue ("sld_AmpSelection", 2.0);
    EXPECT_EQ (selector->getCurrentPage(), 2);
    EXPECT_TRUE (settlesOn (*selector, 2));

    layout.ui.setParameterValue ("sld_AmpSelection", 2.9);   // the same page: nothing moves
    EXPECT_FALSE (selector->isAnimating());
    layout.ui.setParameterValue ("sld_AmpSelection", 99.0);  // kept to the strip
    EXPECT_EQ (selector->getCurrentPage(), 3);
    EXPECT_TRUE (settlesOn (*selector, 3));
    EXPECT_TRUE (layout.reports.empty());

    // The arrows: none to the right on the last page, one to the left.
    auto picture = controlTest::snapshotOf (*selector);
    EXPECT_EQ (picture.getPixelAt (5, 40), juce::Colour (0xFF00FF00));
    EXPECT_EQ (controlTest::frameAt (picture, 155, 40), 3);
}
