#include "parameters/NamedResources.h"
#include "parameters/ProgramBank.h"
#include "parameters/FileReplacement.h"
#include "../tests/parameters/TestParameterHost.h"
#include <benchmark/benchmark.h>
namespace {
    juce::String text() { int size = 0; const auto* data = getNamedResource ("MRVII_FactoryBank_xml", size); return juce::String::fromUTF8 (data, size - 1); }
}
static void S_Parse (benchmark::State& state) { auto t = text(); for (auto _ : state) benchmark::DoNotOptimize (ProgramXml::parseText (t)); }
BENCHMARK (S_Parse)->Unit (benchmark::kMillisecond);
static void S_Entries (benchmark::State& state) { auto d = ProgramXml::parseText (text()); for (auto _ : state) benchmark::DoNotOptimize (ProgramBank::readProgramEntries (*d)); }
BENCHMARK (S_Entries)->Unit (benchmark::kMillisecond);
static void S_ToText (benchmark::State& state) { auto d = ProgramXml::parseText (text()); for (auto _ : state) benchmark::DoNotOptimize (ProgramXml::toText (*d)); }
BENCHMARK (S_ToText)->Unit (benchmark::kMillisecond);
static void S_BuildDoc (benchmark::State& state) { ScratchFolder s; TestParameterHost h; writeTextFile (s.folder.getChildFile ("MRVII.programs"), text()); ProgramBank b (s.path(), "MRV-II", h.getParameters());
  for (auto _ : state) benchmark::DoNotOptimize (b.createBankDocument (b.getPrograms())); }
BENCHMARK (S_BuildDoc)->Unit (benchmark::kMillisecond);
static void S_Write (benchmark::State& state) { ScratchFolder s; auto t = text(); for (auto _ : state) benchmark::DoNotOptimize (FileReplacement::replaceWithText (s.folder.getChildFile ("x"), t)); }
BENCHMARK (S_Write)->Unit (benchmark::kMillisecond);
static void S_Read (benchmark::State& state) { ScratchFolder s; auto t = text(); auto f = s.folder.getChildFile ("x"); writeTextFile (f, t); for (auto _ : state) benchmark::DoNotOptimize (f.loadFileAsString()); }
BENCHMARK (S_Read)->Unit (benchmark::kMillisecond);
