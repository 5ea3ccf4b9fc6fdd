#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An embedded image by its file name ("db_small_brown.png"): the resource
// named with "." replaced by "_" and "-" removed, decoded once per process
// (SharedResourceImages: the framework's image cache runs a timer that a
// plug-in's shutdown on the host's thread cannot stop cleanly). A null image
// when the resource is absent or empty.
juce::Image getResourceImage (const juce::String& fileName);
