#include "editor/ResourceImage.h"

#include "parameters/NamedResources.h"

juce::Image getResourceImage (const juce::String& fileName)
{
    const auto lookupName = fileName.replace (".", "_").removeCharacters ("-");
    int size = 0;

    if (auto* data = getNamedResource (lookupName.toRawUTF8(), size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}
