#pragma once

#include "ui/controls/SingleFrameImgButton.h"

#include <memory>

// The cloud panel's icon buttons (send, download, delete, close): one
// embedded picture, white lines on transparent ground, drawn whole at the
// given opacity, with a tooltip saying what it does. A click calls the
// button's onClick.
std::unique_ptr<SingleFrameImgButton> makeCloudIconButton (const juce::String& componentId, const char* pictureFileName,
                                                           float opacity, const juce::String& tooltip);
