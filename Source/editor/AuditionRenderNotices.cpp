#include "editor/AuditionRenderNotices.h"

#include "processor/playback/AuditionWavRender.h"
#include "ui/TylDialogWindow.h"

namespace AuditionRenderNotices
{
    void showFailure (TylDialogWindow& dialog, const juce::String& reason)
    {
        dialog.show (TylDialogWindow::error, AuditionWavRender::failureTitle,
                     "There was an error while rendering the audio file.\n" + reason, nullptr);
    }

    void showFinished (TylDialogWindow& dialog, const juce::String& filePath)
    {
        dialog.show (TylDialogWindow::selfClosingInformation, AuditionWavRender::finishedTitle,
                     "The audio file is ready:\n" + filePath, nullptr);
    }
}
