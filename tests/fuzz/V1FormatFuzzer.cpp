// libFuzzer target for the older binary program and bank readers and writers.
// Built only with -DMRV_BUILD_FUZZERS=ON and clang; see tests/fuzz/CMakeLists.txt.

#include "parameters/V1ProgramFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock input (data, size);

    // Any bytes as one record, and as a whole bank built by repeating them.
    if (auto document = readV1Program (input, 0))
        if (document->getNumChildElements() != 1)
            __builtin_trap();

    if (size > 0)
    {
        juce::MemoryBlock bank ((size_t) v1BankBytes, false);
        for (size_t i = 0; i < (size_t) v1BankBytes; ++i)
            static_cast<uint8_t*> (bank.getData())[i] = data[i % size];

        const auto text = readV1Bank (bank);
        if (text.isEmpty())
            __builtin_trap();
    }

    // The same bytes as program and bank text for the writers.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto record = writeV1Program (text);
    if (record.getSize() != 0 && record.getSize() != (size_t) v1ProgramRecordBytes)
        __builtin_trap();

    if (writeV1Bank (text).getSize() != (size_t) v1BankBytes)
        __builtin_trap();

    return 0;
}
