#pragma once

#include <juce_core/juce_core.h>

class TylDialogWindow;

// What the editor shows when the processor's offline WAV render of the
// audition ends (AuditionWavRender's messages). Message thread.
namespace AuditionRenderNotices
{
    // Turns the editor's busy box into the error box for a failed render
    // (the reason as the render gave it).
    void showFailure (TylDialogWindow& dialog, const juce::String& reason);

    // The notice that the render is complete, naming the file; it closes
    // itself.
    void showFinished (TylDialogWindow& dialog, const juce::String& filePath);
}
