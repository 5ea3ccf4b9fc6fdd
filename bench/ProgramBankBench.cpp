#include "parameters/NamedResources.h"
#include "parameters/ProgramBank.h"
#include "parameters/StoredFiles.h"
#include "parameters/V1ProgramFormat.h"

#include "support/ScratchFolder.h"
#include "support/TestParameterHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

// Bank files live in a scratch folder below the system's temporary folder;
// every write there is synced to disk, as it is in the settings folder.

namespace
{
    juce::String factoryBankText()
    {
        int size = 0;
        const auto* data = getNamedResource ("MRVII_FactoryBank_xml", size);
        return juce::String::fromUTF8 (data, size - 1);
    }

    // A user's bank: 100 programs with descriptions, favourites, program
    // change numbers and all 147 parameters, as the instrument stores them.
    juce::String userBankText()
    {
        const auto factory = StoredFiles::parseXml (factoryBankText());
        int index = 0;

        for (auto* program : factory->getChildIterator())
        {
            program->setAttribute ("Description", "Stored on stage, song " + juce::String (index));
            program->setAttribute ("Favorite", index % 3 == 0 ? "1" : "0");
            program->setAttribute ("ProgramChange", index);
            auto* brake = program->createNewChildElement ("Parameter");
            brake->setAttribute ("ID", "btn_RotaryBrake");
            brake->setAttribute ("Value", 0.0);
            ++index;
        }

        return StoredFiles::toXmlText (*factory);
    }

    struct BankSetup
    {
        explicit BankSetup (const juce::String& bankText)
        {
            writeTextFile (scratch.getFolder().getChildFile ("MRVII.programs"), bankText);
            bank = std::make_unique<ProgramBank> (scratch.getPath(), "MRV-II", host.getParameters());
        }

        ScratchFolder scratch;
        TestParameterHost host;
        std::unique_ptr<ProgramBank> bank;
    };
}

static void ProgramBank_LoadFactoryBank (benchmark::State& state)
{
    BankSetup setup (factoryBankText());
    for (auto _ : state)
        benchmark::DoNotOptimize (setup.bank->loadBank());
}
BENCHMARK (ProgramBank_LoadFactoryBank)->Unit (benchmark::kMillisecond);

static void ProgramBank_LoadUserBank (benchmark::State& state)
{
    BankSetup setup (userBankText());
    for (auto _ : state)
        benchmark::DoNotOptimize (setup.bank->loadBank());
}
BENCHMARK (ProgramBank_LoadUserBank)->Unit (benchmark::kMillisecond);

// A bank in another layout (LF line ends, as another editor might save it)
// takes the general XML reader; the load then writes it in the bank's form,
// so each iteration puts the other layout back first.
static void ProgramBank_LoadBankInAnotherLayout (benchmark::State& state)
{
    // Line by line: String::replace moves the rest of the text at each line
    // end, which a sanitizer's build takes minutes over.
    const auto otherLayout = juce::StringArray::fromLines (userBankText()).joinIntoString ("\n");
    BankSetup setup (otherLayout);
    const auto bankFile = setup.scratch.getFolder().getChildFile ("MRVII.programs");

    for (auto _ : state)
    {
        state.PauseTiming();
        writeTextFile (bankFile, otherLayout);
        state.ResumeTiming();
        benchmark::DoNotOptimize (setup.bank->loadBank());
    }
}
BENCHMARK (ProgramBank_LoadBankInAnotherLayout)->Unit (benchmark::kMillisecond);

// Reads and parses the whole bank file each time, as the file is the master.
static void ProgramBank_ApplyProgramFromFile (benchmark::State& state)
{
    BankSetup setup (factoryBankText());
    int index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (setup.bank->applyProgram (index));
        index = (index + 37) % 100;
    }
}
BENCHMARK (ProgramBank_ApplyProgramFromFile)->Unit (benchmark::kMillisecond);

static void ProgramBank_ApplyLoadedProgram (benchmark::State& state)
{
    BankSetup setup (factoryBankText());
    int index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (setup.bank->applyLoadedProgram (index));
        index = (index + 37) % 100;
    }
}
BENCHMARK (ProgramBank_ApplyLoadedProgram)->Unit (benchmark::kMicrosecond);

static void ProgramBank_StateSaveAndRestore (benchmark::State& state)
{
    BankSetup setup (factoryBankText());
    for (auto _ : state)
    {
        const auto stateText = setup.bank->getStateAsXml();
        benchmark::DoNotOptimize (setup.bank->applyStateXml (stateText));
    }
}
BENCHMARK (ProgramBank_StateSaveAndRestore)->Unit (benchmark::kMicrosecond);

// A bank from elsewhere whose programs carry no ID (all read as 0): every
// one but the first gets an ID of its own, at load and import.
static void ProgramBank_GiveIdLessProgramsIds (benchmark::State& state)
{
    juce::Array<ProgramEntry> idLess;
    idLess.resize ((int) state.range (0));

    for (auto _ : state)
    {
        state.PauseTiming();
        auto entries = idLess;
        state.ResumeTiming();

        benchmark::DoNotOptimize (ProgramBank::giveRepeatedIdsNewOnes (entries));
    }
}
BENCHMARK (ProgramBank_GiveIdLessProgramsIds)->Unit (benchmark::kMillisecond)->Arg (1000)->Arg (30000);

static void V1Format_ReadFullBank (benchmark::State& state)
{
    // 100 programs and 28 empty records, as an exported bank holds them.
    const auto bankData = writeV1Bank (factoryBankText());
    for (auto _ : state)
        benchmark::DoNotOptimize (readV1Bank (bankData));
}
BENCHMARK (V1Format_ReadFullBank)->Unit (benchmark::kMillisecond);

static void V1Format_WriteFullBank (benchmark::State& state)
{
    const auto bankText = factoryBankText();
    for (auto _ : state)
        benchmark::DoNotOptimize (writeV1Bank (bankText));
}
BENCHMARK (V1Format_WriteFullBank)->Unit (benchmark::kMillisecond);

namespace
{
    // Resident memory of this process in kB: now, and the peak since the last
    // resetPeakResident.
    juce::int64 residentKb (const char* field)
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        const auto line = status.fromFirstOccurrenceOf (field, false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.trim().getLargeIntValue();
    }

    void resetPeakResident()
    {
        // Memory freed by earlier benchmarks goes back first, so that what the
        // import takes shows as new resident memory.
        malloc_trim (0);

        if (auto* clearRefs = std::fopen ("/proc/self/clear_refs", "w"))
        {
            std::fputs ("5", clearRefs);
            std::fclose (clearRefs);
        }
    }

    // A bank of about targetBytes: the user bank's programs again and again,
    // each with an ID and a name of its own; in the bank's own form (as an
    // exported bank is), or with every program's lines unindented (as
    // another program might write it).
    juce::MemoryBlock largeBankText (size_t targetBytes, bool ownForm)
    {
        const auto user = StoredFiles::parseXml (userBankText());
        juce::XmlElement bank ("MRVII");
        juce::MemoryOutputStream unindented;
        unindented << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MRVII>\r\n";
        const auto programBytes = (size_t) user->getChildElement (0)->toString().getNumBytesAsUTF8();
        std::vector<std::unique_ptr<juce::XmlElement>> programs;
        int id = 0;

        for (size_t bytes = 0; bytes < targetBytes;)
        {
            for (auto* program : user->getChildIterator())
            {
                auto copy = std::make_unique<juce::XmlElement> (*program);
                copy->setAttribute ("ID", id);
                copy->setAttribute ("Name", "Program " + juce::String (id));
                ++id;
                bytes += programBytes;

                if (ownForm)
                    programs.push_back (std::move (copy));
                else
                    copy->writeTo (unindented, juce::XmlElement::TextFormat().withoutHeader());
            }
        }

        if (! ownForm)
        {
            unindented << "</MRVII>\r\n";
            return unindented.getMemoryBlock();
        }

        // Put in front from the last one (adding at the end walks them all).
        for (auto program = programs.rbegin(); program != programs.rend(); ++program)
            bank.prependChildElement (program->release());

        const auto text = StoredFiles::toXmlText (bank);
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
}

// Importing a bank of 63 MiB (some 8,000 programs; argument 1: in the bank's
// own form, 0: in another layout), from the chosen file to the loaded list:
// the time, and the peak of resident memory it adds against the file's size
// (goal: a few times the size).
static void ProgramBank_Import63MiBBank (benchmark::State& state)
{
    BankSetup setup (factoryBankText());
    const auto source = setup.scratch.getFolder().getChildFile ("large.xml");
    {
        // The bank's own form indents every line: fewer programs make 63 MiB.
        const bool ownForm = state.range (0) != 0;
        const auto text = largeBankText ((size_t) (ownForm ? 60 : 63) * 1024 * 1024, ownForm);
        source.replaceWithData (text.getData(), text.getSize());
    }

    double peakMB = 0.0;
    bool imported = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        resetPeakResident();
        const auto before = residentKb ("VmRSS:");
        state.ResumeTiming();

        imported = (bool) setup.bank->importBankFile (source);

        state.PauseTiming();
        peakMB = (double) (residentKb ("VmHWM:") - before) / 1024.0;
        setup.bank->restoreFactoryBank();
        state.ResumeTiming();
    }

    const auto fileMB = (double) source.getSize() / (1024.0 * 1024.0);
    state.counters["file_MB"] = fileMB;
    state.counters["peak_added_MB"] = peakMB;
    state.counters["peak_per_file_size"] = peakMB / fileMB;
    state.counters["imported"] = imported ? 1.0 : 0.0;
}
BENCHMARK (ProgramBank_Import63MiBBank)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (0)->Arg (1);
