#include "parameters/NamedResources.h"
#include "parameters/ProgramBank.h"
#include "parameters/StoredFiles.h"
#include "parameters/V1ProgramFormat.h"

#include "support/ScratchFolder.h"
#include "support/TestParameterHost.h"

#include <benchmark/benchmark.h>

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
    const auto otherLayout = userBankText().replace ("\r\n", "\n");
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
