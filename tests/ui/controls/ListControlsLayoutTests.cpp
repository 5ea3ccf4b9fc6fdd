// The layout types TableList, TextField and CustomComboBox: what the layout
// sets on each, what reports, and what the layout error list says about
// attributes of the wrong kind and sizes that leave nothing to see.

#include "ui/PluginUI.h"

#include "ui/controls/ControlTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// LayoutUI wraps a PluginUI, parses the given Parameter elements inside a fixed Product,
// MainWindow and Panel "panel_test", and keeps each value report as "code id value".
struct LayoutUI
{
    explicit LayoutUI (const juce::String& parameters)
    {
        ui.setVisible (true);
        ui.parseLayout (R"(<Product Code="MRV2" Width="1024" Height="768"><MainWindow><Panel ID="panel_test" Name="TEST">)"
                        + parameters + "</Panel></MainWindow></Product>");
        // The report handler is set after parseLayout, so anything reported while the layout is
        // parsed is not collected.
        ui.onValueChanged = [this] (const juce::String& code, const juce::String& id, double value)
        {
            reports.add (code + " " + id + " " + juce::String (value));
        };
    }

    template <typename ComponentType>
    ComponentType* find (const juce::String& id)
    {
        // dynamic_cast gives null when the id is absent or names another kind of component, which
        // the tests check with ASSERT_NE.
        return dynamic_cast<ComponentType*> (ui.findComponentById (id));
    }

    PluginUI ui;
    juce::StringArray reports;
};
}

TEST (ListControlsLayout, TableListTakesItsAttributesAndColumns)
{
    LayoutUI l (R"(
        <Parameter ID="table_Programs" Label="Programs list" Title="Programs" Type="TableList" PosX="10" PosY="56" Width="1004" Height="630">
          <TableList HeaderHeight="26" RowHeight="36" AllowSelection="single" MobileStyle="true" BackgroundColor="0xFF303030" RowDragDelay="1000">
            <Column Title="#" Width="64" ReadOnly="true"/>
            <Column Title="Program Name" Width="470" Sortable="true" ToolTip="Double tap to rename"/>
            <Row/>
          </TableList>
        </Parameter>
        <Parameter ID="table_Plain" Type="TableList"><TableList AllowSelection="Multi" ReadOnly="1"/></Parameter>
        <Parameter ID="table_None" Type="TableList"><TableList AllowSelection="yes"/></Parameter>
    )");

    auto* list = l.ui.findTableListById ("table_Programs");
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getBounds(), juce::Rectangle<int> (10, 56, 1004, 630));
    EXPECT_EQ (list->getTitle(), "Programs");
    // The table's title comes from Title, and its name stays empty even though Label is given.
    EXPECT_EQ (list->getName(), "") << "a table takes no name";
    EXPECT_EQ (list->table.getHeaderHeight(), 26);
    EXPECT_EQ (list->table.getRowHeight(), 36);
    // Selection modes read here: "single" gives 1, "Multi" gives 2, and an unknown word such as
    // "yes" gives 0 on table_None.
    EXPECT_EQ (list->getSelectionMode(), 1);
    // MobileStyle="true" gives the table a popup, and table_Plain, without it, has none.
    EXPECT_NE (list->popup, nullptr);
    EXPECT_EQ (list->getBackgroundColour(), juce::Colour (0xFF303030));
    EXPECT_EQ (list->getRowDragDelay(), 1000);
    EXPECT_EQ (list->getNumColumns(), 2);
    // Column ids start at 1, so the second Column element is id 2; the Row element is not counted
    // as a column.
    EXPECT_EQ (list->table.getHeader().getColumnName (2), "Program Name");
    EXPECT_EQ (list->table.getHeader().getColumnWidth (2), 470);
    ASSERT_NE (list->findColumn (1), nullptr);
    EXPECT_TRUE (list->findColumn (1)->readOnly);
    EXPECT_EQ (list->findColumn (2)->tooltip, "Double tap to rename");
    // A table given a Label gets no "label_for_" caption component.
    EXPECT_EQ (l.ui.findLabelById ("label_for_table_Programs"), nullptr) << "no caption";
    // Without a Shadow attribute no shadower is added.
    EXPECT_TRUE (l.ui.shadowers.isEmpty());

    auto* plain = l.ui.findTableListById ("table_Plain");
    EXPECT_EQ (plain->getSelectionMode(), 2);
    EXPECT_TRUE (plain->isReadOnly());
    EXPECT_EQ (plain->popup, nullptr);
    // With no BackgroundColor the table background is opaque black.
    EXPECT_EQ (plain->getBackgroundColour(), juce::Colour (0xFF000000));
    EXPECT_EQ (plain->getNumColumns(), 0) << "created empty";
    EXPECT_EQ (l.ui.findTableListById ("table_None")->getSelectionMode(), 0);

    // Until its owner fills it, the table shows the rows it is told: none.
    EXPECT_EQ (list->getNumRows(), 0);
}

TEST (ListControlsLayout, TextFieldIsPlacedByItsCornerWithItsOwnCaption)
{
    LayoutUI l (R"(
        <Parameter ID="fldUserName" Label="User Name:" Title="Your name" Type="TextField" PosX="10" PosY="20" Width="360" Height="10">
          <TextField LabelWidth="120"/></Parameter>
        <Parameter ID="fldNoChild" Type="TextField"/>
    )");

    // fldNoChild has no TextField child element, so no field is built for it.
    ASSERT_EQ (l.ui.textFields.size(), 1) << "no child element, no field";
    auto* field = l.ui.textFields[0];
    EXPECT_EQ (field->getComponentID(), "fldUserName");
    EXPECT_EQ (field->getTitle(), "Your name");
    // The width 480 is the 360 from Width plus the LabelWidth of 120; the caption sits inside the
    // field's own bounds.
    EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (10, 20, 480, 10));
    EXPECT_EQ (field->label->getText(), "User Name:");
    EXPECT_EQ (field->getText(), "");
    // Here the font height is 8 for a 10-pixel field; the combo boxes below show max (8, height -
    // 4) for their font.
    EXPECT_FLOAT_EQ (field->textField->getFont().getHeight(), 8.0f) << "a 10-pixel field uses the smallest font";
    // The caption belongs to the field, so no separate "label_for_" label exists.
    EXPECT_EQ (l.ui.findLabelById ("label_for_fldUserName"), nullptr);
    EXPECT_EQ (field->getParentComponent(), l.ui.findPanelById ("panel_test"));
}

TEST (ListControlsLayout, CustomComboBoxTakesItsAttributesAndReportsPicks)
{
    LayoutUI l (R"(
        <Parameter ID="cmb_LimiterRatio" Label="Ratio" Type="CustomComboBox" PosX="130" PosY="556" Width="100" Height="28" Default="2.9" Shadow="0x80000000,6,2,2">
          <CustomComboBox LabelPosition="Top" BackgroundColor="0xFF1A1A1A" LabelBackgroundColor="0xFF0A0A0A" TextColor="0xFFD8D0D0"
                          OutlineColor="0xFF505050" AnimationTime="150" DrawArrow="false" ItemHeight="26" ItemWidth="120" ForceOpenBelow="true">
            <Item ID="1" Text="2:1"/><Item ID="2" Text="4:1"/><Item ID="3" Text="8:1"/><Other ID="4" Text="skipped"/>
          </CustomComboBox>
        </Parameter>
        <Parameter ID="cmb_Menu" Label="Menu" Type="CustomComboBox" PosX="300" PosY="100" Width="32" Height="32">
          <CustomComboBox MenuMode="true" NoDragConflict="true" FontFace="absent.ttf"/></Parameter>
    )");

    auto* box = l.find<TylCustomComboBox> ("cmb_LimiterRatio");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Ratio");
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (130, 556, 100, 28));
    EXPECT_EQ (box->findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xFF1A1A1A));
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colour (0xFF0A0A0A));
    EXPECT_EQ (box->findColour (juce::ComboBox::textColourId), juce::Colour (0xFFD8D0D0));
    EXPECT_EQ (box->findColour (juce::ComboBox::outlineColourId), juce::Colour (0xFF505050));
    EXPECT_EQ (box->itemHeight, 26);
    EXPECT_EQ (box->itemWidth, 120);
    // Only Item children become entries; the Other element is skipped, leaving 3.
    EXPECT_EQ (box->getNumItems(), 3);
    // Default 2.9 is cut to id 2, so "4:1" is selected.
    EXPECT_EQ (box->selectedId, 2) << "Default truncated";
    EXPECT_EQ (box->getText(), "4:1");
    // The box is 28 pixels high, so the font is 28 - 4 = 24.
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 24.0f);
    // The Shadow attribute adds exactly one shadower.
    EXPECT_EQ (l.ui.shadowers.size(), 1);

    auto* caption = l.ui.findLabelById ("label_for_cmb_LimiterRatio");
    ASSERT_NE (caption, nullptr);
    EXPECT_FALSE (caption->isAttachedOnLeft()) << "LabelPosition Top";
    // cmb_Menu has no LabelPosition, so its caption attaches on the left.
    EXPECT_TRUE (l.ui.findLabelById ("label_for_cmb_Menu")->isAttachedOnLeft()) << "left unless Top";

    auto* menu = l.find<TylCustomComboBox> ("cmb_Menu");
    EXPECT_TRUE (menu->isMenuMode());
    EXPECT_FLOAT_EQ (menu->getFont().getHeight(), 28.0f) << "max (8, height - 4), default font for a missing face";

    // A pick reports the selected id; a value written back does not.
    uiTest::chooseItem (*box, 2);
    // The pick reports id 3 and the up key moves back to id 2, as the final report list shows;
    // keyPressed returning true means the box handled the key.
    EXPECT_TRUE (box->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // 1.7 is cut to id 1, "2:1", and this write-back reports nothing.
    l.ui.setParameterValue ("cmb_LimiterRatio", 1.7);
    EXPECT_EQ (box->selectedId, 1);
    EXPECT_EQ (box->getText(), "2:1");
    // NaN leaves the selection at id 1 and reports nothing.
    l.ui.setParameterValue ("cmb_LimiterRatio", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (box->selectedId, 1);
    // The code "MRV2" comes from the Product element's Code attribute.
    EXPECT_EQ (l.reports, juce::StringArray ({ "MRV2 cmb_LimiterRatio 3", "MRV2 cmb_LimiterRatio 2" }));
}

TEST (ListControlsLayout, FaultsAreListedAndTheControlsStillBuild)
{
    struct Case { const char* parameter; const char* expectedError; };

    // Each case gives one control a single fault. The messages also show the size used when an
    // attribute is missing: t4 is 32 high and f3 is 64 wide.
    const Case cases[] =
    {
        { R"(<Parameter ID="t1" Type="TableList"><TableList RowHeight="tall"/></Parameter>)",
          "TableList \"t1\": RowHeight \"tall\" is not a whole number; read as 0" },
        { R"(<Parameter ID="t2" Type="TableList"><TableList RowHeight="30"><Column Title="A" Width="0"/></TableList></Parameter>)",
          "TableList \"t2\": column 1 has width 0; drawn 1 pixel wide" },
        { R"(<Parameter ID="t3" Type="TableList"><TableList RowHeight="30" HeaderHeight="-4"/></Parameter>)",
          "TableList \"t3\": HeaderHeight -4 is negative; the header is hidden" },
        { R"(<Parameter ID="t4" Type="TableList" Width="-3"><TableList RowHeight="30"/></Parameter>)",
          "TableList \"t4\": size -3 x 32 is empty" },
        { R"(<Parameter ID="t5" Type="TableList"><TableList RowHeight="30" BackgroundColor="303030"/></Parameter>)",
          "TableList \"t5\": BackgroundColor \"303030\" has fewer than eight hexadecimal digits; read as transparent" },
        { R"(<Parameter ID="c1" Type="CustomComboBox"><CustomComboBox AnimationTime="-100"/></Parameter>)",
          "CustomComboBox \"c1\": AnimationTime -100 is negative; the list opens at once" },
        { R"(<Parameter ID="c2" Type="CustomComboBox"><CustomComboBox TextColor="FF0000"/></Parameter>)",
          "CustomComboBox \"c2\": TextColor \"FF0000\" has fewer than eight hexadecimal digits; read as transparent" },
        { R"(<Parameter ID="c3" Type="CustomComboBox"><CustomComboBox><Item ID="one" Text="One"/></CustomComboBox></Parameter>)",
          "CustomComboBox \"c3\": ID \"one\" is not a whole number; read as 0" },
        { R"(<Parameter ID="c4" Type="CustomComboBox" Height="0"><CustomComboBox ItemHeight="x"/></Parameter>)",
          "CustomComboBox \"c4\": ItemHeight \"x\" is not a whole number; read as 0" },
        { R"(<Parameter ID="f1" Type="TextField"><TextField LabelWidth="wide"/></Parameter>)",
          "TextField \"f1\": LabelWidth \"wide\" is not a whole number; read as 0" },
        { R"(<Parameter ID="f2" Type="TextField"><TextField LabelWidth="-20"/></Parameter>)",
          "TextField \"f2\": LabelWidth -20 is negative; no caption is shown" },
        { R"(<Parameter ID="f3" Type="TextField" Height="0"><TextField/></Parameter>)",
          "TextField \"f3\": size 64 x 0 is empty" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        LayoutUI l (c.parameter);
        // contains looks for one entry only, so a case may list more errors without failing, as c4
        // can with its Height of 0.
        EXPECT_TRUE (l.ui.layoutErrors.contains (c.expectedError)) << l.ui.layoutErrors.joinIntoString ("\n");
        // Exactly one control is built whatever the fault, so a bad attribute never drops the
        // control.
        EXPECT_EQ (l.ui.tableLists.size() + l.ui.customComboBoxes.size() + l.ui.textFields.size(), 1);

        // Whatever the fault, the page still draws.
        auto* panel = l.ui.findPanelById ("panel_test");
        // The panel is given the product's 1024 x 768 so the snapshot has an area to paint.
        panel->setBounds (0, 0, 1024, 768);
        EXPECT_GT (panel->createComponentSnapshot (panel->getLocalBounds()).getWidth(), 0);
    }

    LayoutUI good (R"(
        <Parameter ID="t" Type="TableList"><TableList RowHeight="30" HeaderHeight="20"><Column Title="A" Width="100"/></TableList></Parameter>
        <Parameter ID="c" Type="CustomComboBox"><CustomComboBox TextColor="0xFFFFFFFF" AnimationTime="100"><Item ID="1" Text="a"/></CustomComboBox></Parameter>
        <Parameter ID="f" Type="TextField"><TextField LabelWidth="50"/></Parameter>
    )");
    // With every attribute valid the error list stays empty, so valid values produce no messages.
    EXPECT_TRUE (good.ui.layoutErrors.isEmpty()) << good.ui.layoutErrors.joinIntoString ("\n");
}
