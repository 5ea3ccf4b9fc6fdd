#include "parameters/NamedResources.h"
#include "parameters/StoredFiles.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
    // A program whose name holds "x&lt;" the given number of times: 629,000
    // fill a download to the 4 MB reply cap, 838,000 a reply of plain text.
    juce::String programWithEntities (int entities)
    {
        juce::MemoryOutputStream text;
        text << "<MRVII><Program ID=\"0\" Name=\"";

        for (int i = 0; i < entities; ++i)
            text << "x&lt;";

        text << "\"><Parameter ID=\"sld_Volume\" Value=\"0.5\"/></Program></MRVII>";
        return text.toString();
    }

    juce::String factoryBankText()
    {
        int size = 0;
        const auto* data = getNamedResource ("MRVII_FactoryBank_xml", size);
        return juce::String::fromUTF8 (data, (int) ::strnlen (data, (size_t) size));
    }
}

// Every stored file, import, download and host state is read so. Time per
// byte stays flat as the value grows (arguments: entities).
static void StoredFiles_ParseHostileProgramName (benchmark::State& state)
{
    const auto text = programWithEntities ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (StoredFiles::parseXml (text));

    state.SetBytesProcessed (state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (StoredFiles_ParseHostileProgramName)->Arg (8380)->Arg (83800)->Arg (838000)->Unit (benchmark::kMillisecond);

// The framework's reader on the same text, for comparison: time per byte
// grows with the value (the largest arguments take seconds, so none here).
static void JuceXmlDocument_ParseHostileProgramName (benchmark::State& state)
{
    const auto text = programWithEntities ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::XmlDocument (text).getDocumentElement());

    state.SetBytesProcessed (state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (JuceXmlDocument_ParseHostileProgramName)->Arg (8380)->Arg (83800)->Unit (benchmark::kMillisecond);

// An ordinary document: the factory bank (845 KB).
static void StoredFiles_ParseFactoryBank (benchmark::State& state)
{
    const auto text = factoryBankText();

    for (auto _ : state)
        benchmark::DoNotOptimize (StoredFiles::parseXml (text));

    state.SetBytesProcessed (state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (StoredFiles_ParseFactoryBank)->Unit (benchmark::kMillisecond);

// Elements with as many attributes as the reader takes (256), each added
// after a look through those before it: time per byte against elements of
// 8 and 64 (arguments: attributes per element; about 4 MB of them). Here
// 256 read at 12.6 MB/s, 8 at 18.9 MB/s.
static void StoredFiles_ParseElementsWithManyAttributes (benchmark::State& state)
{
    const int attributes = (int) state.range (0);
    juce::MemoryOutputStream element;
    element << "<E";

    for (int i = 0; i < attributes; ++i)
        element << " a" << i << "=\"\"";

    element << "/>";
    const auto one = element.toString();

    juce::MemoryOutputStream text;
    text << "<R>";

    for (int written = 0; written < 4 * 1024 * 1024; written += one.length())
        text << one;

    text << "</R>";
    const auto document = text.toString();

    for (auto _ : state)
        benchmark::DoNotOptimize (StoredFiles::parseXml (document));

    state.SetBytesProcessed (state.iterations() * (int64_t) document.getNumBytesAsUTF8());
}
BENCHMARK (StoredFiles_ParseElementsWithManyAttributes)->Arg (8)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
