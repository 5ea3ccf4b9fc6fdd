#include "editor/PluginEditor.h"
#include "parameters/NamedResources.h"
#include "parameters/StoredFiles.h"
#include "parameters/V1ProgramFormat.h"

#include "support/ScratchConfigHome.h"
#include "support/ScratchFolder.h"

#include <benchmark/benchmark.h>

// The program page of an open editor (the embedded main layout): filling its
// table and the main page's program list from a bank of 1,000 programs (goal:
// under 20 ms), putting the bank in order after a reorder (under 10 ms), and
// importing a bank of 100 programs from a chosen file through the command's
// completion (under 50 ms). Bank files live in scratch folders; every write
// there is synced to disk, as it is in the settings folder.

namespace
{
juce::String factoryBankText()
{
    int size = 0;
    const auto* data = getNamedResource ("MRVII_FactoryBank_xml", size);
    return juce::String::fromUTF8 (data, size - 1);
}

// A large user bank: the factory programs ten times over, with descriptions,
// favourites and program-change numbers.
juce::String bankOf (int programCount)
{
    const auto factory = StoredFiles::parseXml (factoryBankText());
    juce::XmlElement bank (factory->getTagName());
    const int factoryCount = factory->getNumChildElements();

    for (int index = 0; index < programCount; ++index)
    {
        auto* program = new juce::XmlElement (*factory->getChildElement (index % factoryCount));
        program->setAttribute ("ID", index);
        program->setAttribute ("Name", program->getStringAttribute ("Name") + " " + juce::String (index / factoryCount + 1));
        program->setAttribute ("Description", "Stored on stage, song " + juce::String (index));
        program->setAttribute ("Favorite", index % 3 == 0 ? "1" : "0");
        program->setAttribute ("ProgramChange", juce::jmin (index, 127));
        bank.addChildElement (program);
    }

    return StoredFiles::toXmlText (bank);
}

struct OpenEditor
{
    explicit OpenEditor (int programCount)
    {
        const auto source = scratch.getFolder().getChildFile ("bank.xml");
        StoredFiles::replaceWithText (source, bankOf (programCount));
        processor->programBank->importBankFile (source);
        editor = std::make_unique<PluginProjectAudioProcessorEditor> (*processor);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    ~OpenEditor()
    {
        editor.reset();
        processor.reset();
    }

    TylTableList& table() { return *editor->pluginUI->findTableListById ("table_Programs"); }

    void paintTable()
    {
        juce::Graphics g (canvas);
        table().paintEntireComponent (g, true);
    }

    juce::ScopedJuceInitialiser_GUI juceLifetime;
    ScratchConfigHome home;
    ScratchFolder scratch;
    std::unique_ptr<PluginProjectAudioProcessor> processor = std::make_unique<PluginProjectAudioProcessor>();
    std::unique_ptr<PluginProjectAudioProcessorEditor> editor;
    juce::Image canvas { juce::Image::ARGB, 1004, 630, true };
};
}

// The copy of the bank, the program list (1,000 items), the table's callbacks
// and row count, the selection message, and the first paint of the rows shown.
static void ProgramPage_Fill1000Programs (benchmark::State& state)
{
    OpenEditor open (1000);

    for (auto _ : state)
    {
        open.editor->programPage->refreshProgramList();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
        open.paintTable();
    }

    state.counters["rows"] = open.table().getNumRows();
}
BENCHMARK (ProgramPage_Fill1000Programs)->Unit (benchmark::kMillisecond);

// What the reload after a drag does with the list in memory: the rotated IDs
// sorted back into order (the bank's own sort), then the table refilled and
// painted. The bank file's rewrite is measured by the program bank's benchmarks.
static void ProgramPage_Order1000ProgramsAfterADrag (benchmark::State& state)
{
    OpenEditor open (1000);
    auto programs = open.processor->programBank->getPrograms();

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int row = 100; row < 900; ++row)
            std::swap (programs.getReference (row).programID, programs.getReference (row + 1).programID);
        state.ResumeTiming();

        sortProgramsById (programs);
        open.editor->programPage->refreshProgramTable ([&programs]
        {
            ProgramPage::ProgramRows rows;
            rows.reserve ((size_t) programs.size());
            for (const auto& program : programs)
                rows.push_back ({ program.programID, program.name, program.description, program.favorite, program.programChange });
            return rows;
        }());
        open.paintTable();
    }
}
BENCHMARK (ProgramPage_Order1000ProgramsAfterADrag)->Unit (benchmark::kMillisecond);

// "Import Bank" completed with a 100-program bank (the factory bank as a user
// exported it): read and checked whole, backed up, replaced, reloaded, the
// views refilled and program 0 applied.
static void ProgramPage_Import100ProgramBank (benchmark::State& state)
{
    OpenEditor open (100);
    const auto exported = open.scratch.getFolder().getChildFile ("exported.xml");
    StoredFiles::replaceWithText (exported, factoryBankText());
    const juce::Array<juce::URL> chosen { juce::URL (exported) };

    for (auto _ : state)
    {
        open.editor->programPage->importBankChosen (chosen);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    state.counters["programs"] = open.processor->programBank->getPrograms().size();
}
BENCHMARK (ProgramPage_Import100ProgramBank)->Unit (benchmark::kMillisecond);

// "Import V1 Bank" completed with a V1 bank of 100 programs: converted, passed
// through a file of its own and imported as above.
static void ProgramPage_ImportV1Bank (benchmark::State& state)
{
    OpenEditor open (100);
    const auto exported = open.scratch.getFolder().getChildFile ("exported.MRVBank");
    const auto v1Bank = writeV1Bank (factoryBankText());
    StoredFiles::replaceWithData (exported, v1Bank.getData(), v1Bank.getSize());
    const juce::Array<juce::URL> chosen { juce::URL (exported) };

    for (auto _ : state)
    {
        open.editor->programPage->importV1BankChosen (chosen);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
}
BENCHMARK (ProgramPage_ImportV1Bank)->Unit (benchmark::kMillisecond);
