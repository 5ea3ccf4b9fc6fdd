/*
 * Tests that a window with no layout file still gets an empty, parented UI that consumes keys, and
 * that a parsed layout's design size is stretched to the window on each axis separately.
 */
#include "ui/ComponentWithXMLContent.h"

#include <gtest/gtest.h>

TEST (ComponentWithXMLContent, AMissingLayoutLeavesAnEmptyWindow)
{
    ComponentWithXMLContent window ("NoSuchWindow.xml");

    ASSERT_NE (window.ui, nullptr);
    EXPECT_EQ (window.layoutName, "NoSuchWindow.xml");
    EXPECT_EQ (window.ui->getParentComponent(), &window);
    EXPECT_EQ (window.getWidth(), 0);
    EXPECT_EQ (window.getHeight(), 0);
    EXPECT_EQ (window.ui->panels.size(), 0);

    window.setSize (300, 200);   // a UI without a size stays unscaled
    EXPECT_TRUE (window.ui->getTransform().isIdentity());

    // Every key stops here.
    EXPECT_TRUE (window.keyPressed (juce::KeyPress ('a'), &window));
    EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &window));
}

TEST (ComponentWithXMLContent, TheLayoutIsScaledToTheWindow)
{
    ComponentWithXMLContent window ("NoSuchWindow.xml");
    window.ui->parseLayout ("<Product Width=\"420\" Height=\"250\"><MainWindow><Panel ID=\"p\"/></MainWindow></Product>");

    // Width goes 420 to 840 (×2) and height 250 to 125 (×0.5), so each axis is scaled on its own.
    window.setSize (840, 125);
    auto scaled = juce::Rectangle<float> (0.0f, 0.0f, 420.0f, 250.0f).transformedBy (window.ui->getTransform());
    EXPECT_EQ (scaled, juce::Rectangle<float> (0.0f, 0.0f, 840.0f, 125.0f));

    // Loading again replaces the UI.
    auto* first = window.ui.get();
    window.loadLayout();
    EXPECT_NE (window.ui.get(), first);
    // One child after reloading shows that the old UI was removed, not kept beside the new one.
    EXPECT_EQ (window.getNumChildComponents(), 1);
}
