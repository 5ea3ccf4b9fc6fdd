// The AUDITION page's file commands: load a MIDI file into the player, save
// the recorded session as a MIDI file, and render the player's song through
// the organ into a WAV file. Saves and renders replace their file only once
// it is complete; a file that cannot be read or written is reported.

#include "editor/AuditionRenderNotices.h"
#include "editor/pages/SessionRecorderPage.h"

#include "parameters/StoredFiles.h"
#include "processor/playback/AuditionWavRender.h"

namespace
{
constexpr const char* midiFolderKey = "lastMidiFileDirectory";
constexpr const char* audioFolderKey = "lastAudioFileDirectory";
constexpr const char* midiPattern = "*.mid";
constexpr const char* wavPattern = "*.wav";

// The recording always starts with its tempo and time-signature events.
constexpr int recordingHeaderEvents = 2;

// MIDI songs and renders are music: their choosers start in the music folder.
juce::File startFolder (const juce::String& remembered)
{
    return FileChooserCommands::startFolder (remembered, FileChooserCommands::FolderKind::music);
}

constexpr const char* sessionFileName = "Session";

bool hasRecording (MidiSessionRecorder& recorder)
{
    return recorder.getSequence().getNumEvents() > recordingHeaderEvents;
}
}

//==============================================================================
void SessionRecorderPage::chooseMidiFileToLoad (bool accessGranted)
{
    if (accessGranted)
        context.files.open ({ "Load Midi File", startFolder (context.files.lastMidiFileDirectory), midiPattern, false },
                            [this] (const juce::Array<juce::URL>& results)
                            { midiFileToLoadChosen (results); });
}

void SessionRecorderPage::chooseMidiFileToSave (bool accessGranted)
{
    if (! accessGranted)
        return;

    // Said before a file is chosen, rather than writing an empty song.
    if (! hasRecording (processor.getSessionRecorder()))
    {
        context.dialog.show (TylDialogWindow::information, "NOTHING RECORDED",
                             "The Session Recorder holds no MIDI events yet, so there is no session to save.", nullptr);
        return;
    }

    const auto proposed = startFolder (context.files.lastMidiFileDirectory)
                              .getChildFile (sessionFileName + FileChooserCommands::patternExtension (midiPattern));

    context.files.open ({ "Save Midi File", proposed, midiPattern, true },
                        [this] (const juce::Array<juce::URL>& results)
                        { midiFileToSaveChosen (results); });
}

void SessionRecorderPage::chooseWavRenderFile (bool accessGranted)
{
    if (! accessGranted)
        return;

    // Named after the song it renders: the MIDI file loaded, else the session.
    const auto songPath = processor.getMidiFilePlayer().getFilePath();
    const auto songName = songPath.isNotEmpty() ? juce::File (songPath).getFileNameWithoutExtension() : juce::String (sessionFileName);
    const auto proposed = startFolder (context.files.lastAudioFileDirectory)
                              .getChildFile (juce::File::createLegalFileName (songName) + FileChooserCommands::patternExtension (wavPattern));

    context.files.open ({ "Save WAV File", proposed, wavPattern, true },
                        [this] (const juce::Array<juce::URL>& results)
                        { wavRenderFileChosen (results); });
}

//==============================================================================
void SessionRecorderPage::midiFileToLoadChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! context.files.takeChosenFile (results, context.files.lastMidiFileDirectory, midiFolderKey, chosen))
        return;

    auto& player = processor.getMidiFilePlayer();

    if (player.isPlaying())
        player.setPlaying (false);

    juce::MidiFile song;
    auto result = MidiFilePlayer::readMidiFile (chosen, song);

    if (result.wasOk())
        result = player.loadMidiFile (song);

    if (result.failed())
    {
        // The player keeps the song it had, stopped.
        showMidiFileRefused (result.getErrorMessage());
        context.post ("UpdateSequencer");
        return;
    }

    player.setFilePath (chosen.getFullPathName());

    // The message handler draws the song and starts it.
    context.post ("PlayExternalMidifile");
    context.post ("UpdateSequencer");
}

void SessionRecorderPage::showMidiFileRefused (const juce::String& reason)
{
    context.dialog.show (TylDialogWindow::error, "LOAD ERROR", "The file you've selected can't be played as a MIDI file.\n" + reason,
                         nullptr);
}

void SessionRecorderPage::midiFileToSaveChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! context.files.takeChosenFile (results, context.files.lastMidiFileDirectory, midiFolderKey, chosen))
        return;

    context.files.confirmSaveTarget (chosen, midiPattern, [this] (const juce::File& target)
    {
        auto& recorder = processor.getSessionRecorder();

        // An existing file stays as it is unless a whole recording replaces it.
        if (! hasRecording (recorder))
        {
            context.dialog.show (TylDialogWindow::information, "NOTHING RECORDED",
                                 "The Session Recorder holds no MIDI events yet, so there is no session to save.", nullptr);
            return;
        }

        if (target == juce::File() || ! recorder.writeMidiFile (juce::URL (target)))
            context.dialog.show (TylDialogWindow::error, "ERROR!",
                                 "There was an error while saving the MIDI file.\n"
                                     + (target == juce::File() ? juce::String ("The location chosen is not a local file.")
                                                               : "The file " + target.getFullPathName() + " could not be written."),
                                 nullptr);
    });
}

void SessionRecorderPage::wavRenderFileChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! context.files.takeChosenFile (results, context.files.lastAudioFileDirectory, audioFolderKey, chosen))
        return;

    context.files.confirmSaveTarget (chosen, wavPattern, [this] (const juce::File& target)
    {
        // The box is on screen before the render holds the message thread;
        // the processor ends it with "CloseDialog", or with the reason the
        // render failed ("RenderFailed="). The old file is replaced only by a
        // complete render, so it is not deleted first.
        juce::Component::SafePointer<juce::Component> window (&context.window);

        context.dialog.show (TylDialogWindow::busy, "PLEASE WAIT...", "Please wait while the Audio Rendering process completes.",
                             [this, window, target] (bool)
                             {
                                 if (window == nullptr)
                                     return;

                                 if (target == juce::File())
                                     AuditionRenderNotices::showFailure (context.dialog, "The location chosen is not a local file.");
                                 else
                                     processor.renderAuditionToWav (juce::URL (target));
                             });
    });
}
