#include "editor/online/CloudIconButton.h"

#include "parameters/NamedResources.h"
#include "ui/LayoutSyntax.h"

std::unique_ptr<juce::ImageButton> makeCloudIconButton (const juce::String& componentId, const char* pictureFileName,
                                                        float opacity)
{
    auto button = std::make_unique<juce::ImageButton> (componentId);
    button->setComponentID (componentId);

    int size = 0;
    const auto* data = getNamedResource (layoutResourceName (pictureFileName).toRawUTF8(), size);
    const auto picture = data != nullptr && size > 0 ? juce::ImageCache::getFromMemory (data, size) : juce::Image();

    button->setImages (false, true, true,
                       picture, opacity, {},
                       picture, opacity, {},
                       picture, opacity, {});
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return button;
}
