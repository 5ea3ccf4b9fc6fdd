// The AUDITION page's file commands: load a MIDI file into the player, save
// the recorded session as a MIDI file, and render the player's song through
// the organ into a WAV file. Saves and renders replace their file only once
// it is complete; a file that cannot be read or written is reported.

#include "editor/PluginEditor.h"

#include "parameters/StoredFiles.h"
#include "processor/playback/AuditionWavRender.h"

namespace
{
constexpr const char* midiFolderKey = "lastMidiFileDirectory";
constexpr const char* audioFolderKey = "lastAudioFileDirectory";
constexpr const char* midiPattern = "*.mid";
constexpr const char* wavPattern = "*.wav";

// Far beyond any song: the largest MIDI files in circulation stay below 1 MB.
constexpr juce::int64 maximumMidiFileBytes = 32 * 1024 * 1024;

// The recording always starts with its tempo and time-signature events.
constexpr int recordingHeaderEvents = 2;

juce::File startFolder (const juce::String& remembered, const juce::String& fallback)
{
    return FileChooserCommands::startFolder (remembered, fallback);
}

bool hasRecording (MidiSessionRecorder& recorder)
{
    return recorder.getSequence().getNumEvents() > recordingHeaderEvents;
}
}

//==============================================================================
void PluginProjectAudioProcessorEditor::chooseMidiFileToLoad (bool accessGranted)
{
    if (accessGranted)
        files->open ({ "Load Midi File", startFolder (files->lastMidiFileDirectory, PluginProjectAudioProcessor::getDesktopFolderPath()),
                       midiPattern, false },
                     [this] (const juce::Array<juce::URL>& results) { midiFileToLoadChosen (results); });
}

void PluginProjectAudioProcessorEditor::chooseMidiFileToSave (bool accessGranted)
{
    if (! accessGranted)
        return;

    // Said before a file is chosen, rather than writing an empty song.
    if (! hasRecording (*processor->sessionRecorder))
    {
        dialog->show (TylDialogWindow::information, "NOTHING RECORDED",
                      "The Session Recorder holds no MIDI events yet, so there is no session to save.", nullptr);
        return;
    }

    files->open ({ "Save Midi File", startFolder (files->lastMidiFileDirectory, PluginProjectAudioProcessor::getDesktopFolderPath()),
                   midiPattern, true },
                 [this] (const juce::Array<juce::URL>& results) { midiFileToSaveChosen (results); });
}

void PluginProjectAudioProcessorEditor::chooseWavRenderFile (bool accessGranted)
{
    if (accessGranted)
        files->open ({ "Save WAV File", startFolder (files->lastAudioFileDirectory, PluginProjectAudioProcessor::getMusicFolderPath()),
                       wavPattern, true },
                     [this] (const juce::Array<juce::URL>& results) { wavRenderFileChosen (results); });
}

//==============================================================================
void PluginProjectAudioProcessorEditor::midiFileToLoadChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! files->takeChosenFile (results, files->lastMidiFileDirectory, midiFolderKey, chosen))
        return;

    auto& player = *processor->midiFilePlayer;

    if (player.isPlaying())
        player.setPlaying (false);

    juce::MemoryBlock content;
    auto result = FileChooserCommands::readChosenFile (chosen, maximumMidiFileBytes, content);
    juce::MidiFile song;

    if (result.wasOk())
    {
        juce::MemoryInputStream input (content, false);
        result = MidiFilePlayer::readMidiFile (input, song);
    }

    if (result.wasOk())
        result = player.loadMidiFile (song);

    if (result.failed())
    {
        // The player keeps the song it had, stopped.
        dialog->show (TylDialogWindow::error, "LOAD ERROR",
                      "The file you've selected can't be played as a MIDI file.\n" + result.getErrorMessage(), nullptr);
        sendActionMessage ("UpdateSequencer");
        return;
    }

    player.setFilePath (chosen.getFullPathName());

    // The message handler draws the song and starts it.
    sendActionMessage ("PlayExternalMidifile");
    sendActionMessage ("UpdateSequencer");
}

void PluginProjectAudioProcessorEditor::midiFileToSaveChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! files->takeChosenFile (results, files->lastMidiFileDirectory, midiFolderKey, chosen))
        return;

    files->confirmSaveTarget (chosen, midiPattern, [this] (const juce::File& target)
    {
        auto& recorder = *processor->sessionRecorder;

        // An existing file stays as it is unless a whole recording replaces it.
        if (! hasRecording (recorder))
        {
            dialog->show (TylDialogWindow::information, "NOTHING RECORDED",
                          "The Session Recorder holds no MIDI events yet, so there is no session to save.", nullptr);
            return;
        }

        if (target == juce::File() || ! recorder.writeMidiFile (juce::URL (target)))
            dialog->show (TylDialogWindow::error, "ERROR!",
                          "There was an error while saving the MIDI file.\n"
                              + (target == juce::File() ? juce::String ("The location chosen is not a local file.")
                                                        : "The file " + target.getFullPathName() + " could not be written."),
                          nullptr);
    });
}

void PluginProjectAudioProcessorEditor::wavRenderFileChosen (const juce::Array<juce::URL>& results)
{
    juce::File chosen;

    if (! files->takeChosenFile (results, files->lastAudioFileDirectory, audioFolderKey, chosen))
        return;

    files->confirmSaveTarget (chosen, wavPattern, [this] (const juce::File& target)
    {
        // The box is on screen before the render holds the message thread;
        // the processor ends it with "CloseDialog", or with the reason the
        // render failed ("RenderFailed="). The old file is replaced only by a
        // complete render, so it is not deleted first.
        juce::Component::SafePointer<PluginProjectAudioProcessorEditor> editor (this);

        dialog->show (TylDialogWindow::busy, "PLEASE WAIT...", "Please wait while the Audio Rendering process completes.",
                      [editor, target] (bool)
                      {
                          if (editor == nullptr)
                              return;

                          if (target == juce::File())
                              AuditionWavRender::showFailure (*editor->dialog, "The location chosen is not a local file.");
                          else
                              editor->processor->renderAuditionToWav (juce::URL (target));
                      });
    });
}
