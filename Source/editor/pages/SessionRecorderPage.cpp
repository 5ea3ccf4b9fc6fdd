// The AUDITION page: its buttons, the audition of a recording or a loaded
// MIDI file, and the main page's AUDITION VIEW button.

#include "editor/pages/SessionRecorderPage.h"

namespace
{
constexpr float inactiveButtonAlpha = 0.4f;

double onOff (bool on) noexcept { return on ? 1.0 : 0.0; }
}

SessionRecorderPage::SessionRecorderPage (PageContext& pageContext)
    : context (pageContext),
      processor (pageContext.processor)
{
    auditionViewButton = context.ui.findComponentById ("btn_AuditionView");
}

bool SessionRecorderPage::handleAuditionButton (const juce::String& id, double value)
{
    auto& player = processor.getMidiFilePlayer();

    if (id.endsWith ("Help"))
    {
        context.showHelpPage ("help_session_recorder.htm");
    }
    else if (id.endsWith ("View"))
    {
        context.post ("AuditionMidiFile");
        context.post ("UpdateSequencer");
    }
    else if (id.endsWith ("Discard") || id.endsWith ("close"))
    {
        // The recording starts afresh; with the recorder off it stays.
        if (processor.isSessionRecorderEnabled())
        {
            player.unload();
            player.seek (0.0f);
            processor.switchSessionRecorder (true);
            processor.getVoiceMonitor().clearPianoRoll();
        }

        if (auditionViewButton != nullptr)
            auditionViewButton->setAlpha (inactiveButtonAlpha);

        context.ui.selectTabByName ("MAIN");
    }
    else if (id.endsWith ("Play"))
    {
        player.setPlaying (value > 0.0);
    }
    else if (id.endsWith ("Rewind"))
    {
        player.seek (0.0f);
    }
    else if (id.endsWith ("LoadMidifile"))
    {
        chooseMidiFileToLoad();
    }
    else if (id.endsWith ("SaveMidifile"))
    {
        if (player.isLoaded())
            chooseMidiFileToSave();
    }
    else if (id.endsWith ("RenderWAV"))
    {
        if (player.isLoaded())
            chooseWavRenderFile();
    }
    else
    {
        return false;
    }

    return true;
}

void SessionRecorderPage::startAudition (bool externalFile)
{
    auto& recorder = processor.getSessionRecorder();
    auto& player = processor.getMidiFilePlayer();
    auto& view = processor.getVoiceMonitor();

    recorder.setRecording (false);

    if (externalFile)
    {
        recorder.rebaseEventTimes();
        view.drawPianoRoll (player.getMidiFile());
    }
    else
    {
        // Tempo and time signature open every recording: more than two events
        // means something was played.
        if (recorder.getSequence().getNumEvents() <= 2 || ! processor.isSessionRecorderEnabled())
            return;

        recorder.rebaseEventTimes();
        const auto recording = recorder.createMidiFile();
        player.loadMidiFile (recording);
        player.setFilePath ({}); // the session now, no file's song
        view.drawPianoRoll (recording);
    }

    view.auditionMode = true;
    player.setPlaying (true);
}

void SessionRecorderPage::showPlayerState()
{
    if (auditionViewButton != nullptr)
        auditionViewButton->setAlpha (inactiveButtonAlpha);

    context.ui.setParameterValue ("btn_Audition_Play", onOff (processor.getMidiFilePlayer().isPlaying()));
}

void SessionRecorderPage::showPlayButton()
{
    context.ui.setParameterValue ("btn_Audition_Play", onOff (processor.getMidiFilePlayer().isPlaying()));
}

void SessionRecorderPage::refreshActivity (float outputLeft, float outputRight)
{
    if (processor.getMidiFilePlayer().isPlaying() && auditionViewButton != nullptr)
        auditionViewButton->setAlpha (juce::jlimit (inactiveButtonAlpha, 1.0f, outputLeft + outputRight));
}
