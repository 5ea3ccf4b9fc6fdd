#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The heading both views of the cloud panel carry at their top left, beside
// the close button: what the view offers ("UPLOAD A PROGRAM TO THE CLOUD").
// Message thread only.
void styleCloudHeading (juce::Label& heading);

// Where it lies in a view of the given width; what follows starts
// cloudHeadingGap pixels below it.
juce::Rectangle<int> cloudHeadingArea (int viewWidth);
constexpr int cloudHeadingGap = 6;
