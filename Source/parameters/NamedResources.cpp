#include "parameters/NamedResources.h"

const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes) noexcept
{
    dataSizeInBytes = 0;

    if (resourceNameUTF8 == nullptr || *resourceNameUTF8 == 0)
        return nullptr;

    const auto hash = namedResourceHash (resourceNameUTF8);

    for (int i = 0; i < NamedResources::tableSize; ++i)
    {
        const auto& entry = NamedResources::table[i];

        if (entry.hash == hash)
        {
            dataSizeInBytes = static_cast<int> (entry.end - entry.begin);
            return entry.begin;
        }
    }

    return nullptr;
}

juce::String namedResourceLookupName (const juce::String& fileName)
{
    return fileName.replaceCharacter ('.', '_').removeCharacters ("-");
}

const char* getNamedResourceForFile (const juce::String& fileName, int& dataSizeInBytes)
{
    return getNamedResource (namedResourceLookupName (fileName).toRawUTF8(), dataSizeInBytes);
}

int getNamedResourceCount() noexcept
{
    return NamedResources::tableSize;
}

const char* getNamedResourceName (int index) noexcept
{
    if (index < 0 || index >= NamedResources::tableSize)
        return nullptr;

    return NamedResources::table[index].lookupName;
}
