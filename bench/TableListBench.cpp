#include "ui/controls/TylTableList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// The program page's table with a bank of 1,000 programs, the size a large
// user bank reaches: filling it (the owner's snapshot, the row count, and the
// first paint of the visible rows) and sorting it by a column (the owner
// reorders its snapshot, the table refreshes and paints). Goals: fill under
// 20 ms, sort under 10 ms.

namespace
{
struct ProgramRow
{
    int number;
    juce::String name;
    juce::String description;
    int programChange;
    bool favourite;
};

std::vector<ProgramRow> makeBank (int count)
{
    std::vector<ProgramRow> bank;
    bank.reserve ((size_t) count);

    for (int index = 0; index < count; ++index)
        bank.push_back ({ index, "Organ " + juce::String ((index * 7919) % count).paddedLeft ('0', 4),
                          "Stage registration " + juce::String ((index * 104729) % count), index % 128, index % 3 == 0 });

    return bank;
}

juce::String cellText (const std::vector<ProgramRow>& rows, int column, int row)
{
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return {};

    auto& program = rows[(size_t) row];

    switch (column)
    {
        case 1:  return juce::String (program.number);
        case 2:  return program.name;
        case 3:  return program.description;
        case 5:  return program.programChange < 0 ? juce::String ("OFF") : juce::String (program.programChange);
        default: return {};
    }
}

// The program page's table as the layout builds it.
struct ProgramTable
{
    ProgramTable()
    {
        list.setBounds (0, 0, 1004, 630);
        list.setHeaderHeight (26);
        list.setRowHeight (36);
        list.setSelectionMode (1);
        list.setMobileStyle (true);
        list.setBackgroundColour (juce::Colour (0xFF303030));
        list.setRowDragDelay (1000);
        list.addColumn ("#", 64, false, {}, true);
        list.addColumn ("Program Name", 470, true, {}, false);
        list.addColumn ("Description", 250, true, {}, false);
        list.addColumn ("", 36, false, "Favourite", false);
        list.addColumn ("Program Change", 120, true, {}, false);
        list.setCellComponentFactory (4, [] (int) { return new juce::ToggleButton(); });
    }

    void paint()
    {
        juce::Graphics g (canvas);
        list.paintEntireComponent (g, true);
    }

    juce::ScopedJuceInitialiser_GUI juceLifetime;
    TylTableList list;
    juce::Image canvas { juce::Image::ARGB, 1004, 630, true };
};
}

static void TableList_Fill1000Programs (benchmark::State& state)
{
    ProgramTable table;
    const auto bank = makeBank (1000);

    for (auto _ : state)
    {
        // The owner copies its data into the callbacks, then tells the count.
        auto snapshot = std::make_shared<std::vector<ProgramRow>> (bank);
        table.list.onCellText = [snapshot] (int column, int row) { return cellText (*snapshot, column, row); };
        table.list.setNumRows ((int) snapshot->size());
        table.paint();
    }
}
BENCHMARK (TableList_Fill1000Programs)->Unit (benchmark::kMillisecond);

// The first fill of a table just built, as when the editor opens: every
// visible row and cell component is made.
static void TableList_BuildAndFill1000Programs (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceLifetime;
    const auto bank = makeBank (1000);

    for (auto _ : state)
    {
        ProgramTable table;
        auto snapshot = std::make_shared<std::vector<ProgramRow>> (bank);
        table.list.onCellText = [snapshot] (int column, int row) { return cellText (*snapshot, column, row); };
        table.list.setNumRows ((int) snapshot->size());
        table.paint();
    }
}
BENCHMARK (TableList_BuildAndFill1000Programs)->Unit (benchmark::kMillisecond);

static void TableList_Sort1000Programs (benchmark::State& state)
{
    ProgramTable table;
    auto rows = makeBank (1000);
    table.list.onCellText = [&rows] (int column, int row) { return cellText (rows, column, row); };
    table.list.onSortChanged = [&] (int column, bool forwards)
    {
        std::stable_sort (rows.begin(), rows.end(), [column, forwards] (const ProgramRow& a, const ProgramRow& b)
        {
            auto& first = forwards ? a : b;
            auto& second = forwards ? b : a;

            if (column == 2)  return first.name.compareNatural (second.name) < 0;
            if (column == 3)  return first.description.compareNatural (second.description) < 0;
            return first.programChange < second.programChange;
        });

        table.list.table.updateContent();
    };
    table.list.setNumRows ((int) rows.size());
    table.paint();

    const int columns[] = { 2, 3, 5 };
    int step = 0;

    for (auto _ : state)
    {
        // What a click on a sortable header hands the table.
        table.list.sortOrderChanged (columns[step % 3], (step / 3) % 2 == 0);
        table.paint();
        ++step;
    }
}
BENCHMARK (TableList_Sort1000Programs)->Unit (benchmark::kMillisecond);
