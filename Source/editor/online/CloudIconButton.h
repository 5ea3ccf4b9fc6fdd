#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The cloud panel's icon buttons (send, download, delete, close): one
// embedded picture, white lines on transparent ground, drawn whole at the
// given opacity in every state. A click calls the button's onClick.
std::unique_ptr<juce::ImageButton> makeCloudIconButton (const juce::String& componentId, const char* pictureFileName,
                                                        float opacity);
