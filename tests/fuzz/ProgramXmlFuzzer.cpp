// libFuzzer target for the program and bank XML loaders: the general reader,
// the reader of the bank's own form (which must agree with it), and applying a
// program document to live parameters. Built only with -DMRV_BUILD_FUZZERS=ON
// and clang; see tests/fuzz/CMakeLists.txt.

#include "parameters/BankTextReader.h"
#include "parameters/BankTextWriter.h"
#include "parameters/ProgramBank.h"
#include "parameters/StoredFiles.h"

#include "support/ScratchFolder.h"
#include "support/TestParameterHost.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
    bool sameEntries (const juce::Array<ProgramEntry>& a, const juce::Array<ProgramEntry>& b)
    {
        if (a.size() != b.size())
            return false;

        for (int i = 0; i < a.size(); ++i)
        {
            const auto& x = a.getReference (i);
            const auto& y = b.getReference (i);

            if (x.programID != y.programID || x.name != y.name || x.description != y.description
                || x.favorite != y.favorite || x.programChange != y.programChange
                || x.parameters.size() != y.parameters.size())
                return false;

            for (int k = 0; k < x.parameters.size(); ++k)
            {
                const auto& p = x.parameters.getReference (k);
                const auto& q = y.parameters.getReference (k);
                if (p.parameterID != q.parameterID || std::memcmp (&p.defaultValue, &q.defaultValue, sizeof (float)) != 0
                    || p.valueString != q.valueString)
                    return false;
            }
        }

        return true;
    }

    // The general parser turns malformed character references into code
    // points that are not characters; the bank's own reader leaves such text
    // to the general one, so the round trip below is asked only without them.
    bool holdsOnlyCharacters (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = (juce::uint32) p.getAndAdvance();
            if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                return false;
        }

        return true;
    }

    ProgramBank& bank()
    {
        static ScratchFolder folder;
        static TestParameterHost host;
        static ProgramBank programBank (folder.getPath(), "MRV-II", host.getParameters());
        return programBank;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock content (data, size);

    // The general reader, as the bank loads a file.
    juce::Array<ProgramEntry> general;
    const auto document = StoredFiles::parseXmlData (content.getData(), content.getSize());

    if (document != nullptr && document->getTagName().equalsIgnoreCase ("MRVII"))
    {
        general = ProgramBank::readProgramEntries (*document);
        sortProgramsById (general);
    }

    // The reader of the bank's own form must agree whenever it answers.
    if (const auto fast = BankTextReader::readNormalised (content, "MRVII"))
        if (document == nullptr || ! sameEntries (*fast, general))
            __builtin_trap();

    // What the bank writes from what it read is its own form.
    if (document != nullptr && document->getTagName().equalsIgnoreCase ("MRVII"))
    {
        const auto written = BankTextWriter::write ("MRVII", general);
        const auto reread = BankTextReader::readNormalised (written, "MRVII");
        bool readableByBankReader = true;

        for (const auto& entry : general)
        {
            readableByBankReader = readableByBankReader && holdsOnlyCharacters (entry.name)
                                                        && holdsOnlyCharacters (entry.description);

            for (const auto& stored : entry.parameters)
                readableByBankReader = readableByBankReader && findParameterIndex (stored.parameterID) >= 0
                                                            && holdsOnlyCharacters (stored.valueString);
        }

        // A bank without a program is left to the general reader.
        if (readableByBankReader && ! general.isEmpty() && (! reread.has_value() || ! sameEntries (*reread, general)))
            __builtin_trap();
    }

    // Applying the text as a program or state; the bank file is not touched.
    bank().applyProgramXml (content.toString());
    return 0;
}
