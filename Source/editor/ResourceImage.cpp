#include "editor/ResourceImage.h"

#include "parameters/NamedResources.h"
#include "ui/SharedResourceImages.h"

juce::Image getResourceImage (const juce::String& fileName)
{
    const auto lookupName = fileName.replace (".", "_").removeCharacters ("-");
    int size = 0;

    if (auto* data = getNamedResource (lookupName.toRawUTF8(), size); data != nullptr && size > 0)
        return SharedResourceImages::get (data, size);

    return {};
}
