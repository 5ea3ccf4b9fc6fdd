#include "editor/online/CloudIconButton.h"

#include "parameters/NamedResources.h"
#include "ui/LayoutSyntax.h"
#include "ui/SharedResourceImages.h"

std::unique_ptr<SingleFrameImgButton> makeCloudIconButton (const juce::String& componentId, const char* pictureFileName,
                                                           float opacity, const juce::String& tooltip)
{
    int size = 0;
    const auto* data = getNamedResource (layoutResourceName (pictureFileName).toRawUTF8(), size);
    const auto picture = data != nullptr && size > 0 ? SharedResourceImages::get (data, size) : juce::Image();

    auto button = std::make_unique<SingleFrameImgButton> (picture, opacity);
    button->setComponentID (componentId);
    button->setTooltip (tooltip);
    return button;
}
