#include "editor/ResourceImage.h"

#include "parameters/NamedResources.h"
#include "ui/SharedResourceImages.h"

juce::Image getResourceImage (const juce::String& fileName)
{
    int size = 0;

    if (auto* data = getNamedResourceForFile (fileName, size); data != nullptr && size > 0)
        return SharedResourceImages::get (data, size);

    return {};
}
