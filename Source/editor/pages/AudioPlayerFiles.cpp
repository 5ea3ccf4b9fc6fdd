// The audio player's load button: a file dialog for one or more audio files,
// which become the player's new playlist. Files that cannot be played are
// left out, and the player is told which and why.

#include "editor/pages/AudioPlayerPage.h"

#include "parameters/StoredFiles.h"

namespace
{
constexpr const char* chooserTitle = "Select file to play";
constexpr const char* chooserPatterns = "*.mp3;*.ogg;*.flac;*.m4a;*.wav;*.aif";

// A playlist far longer than any set is no use in the song list; the rest
// of a very large choice is left out (and said so).
constexpr int maximumPlaylistSongs = 1000;

// Skipped files named in the notice; the rest are counted.
constexpr int skippedFilesNamed = 5;

// The formats the player reads, recognised by their first bytes: WAV (RIFF,
// RF64), AIFF, FLAC, Ogg and MP3 (an ID3 tag or a frame sync). An MPEG-4
// file (.m4a) has no reader here. Nothing when the song can be played, else
// why not, in a few words.
juce::String checkSong (const juce::URL& song)
{
    if (! song.isLocalFile())
        return "not found";

    // Opened as the player opens it: a named pipe or a device in a song's
    // place is refused unopened.
    juce::String problem;
    const auto stream = StoredFiles::openChosenFile (song.getLocalFile(), problem);

    if (stream == nullptr)
        return problem;

    unsigned char head[12] {};

    if (stream->read (head, (int) sizeof (head)) < (int) sizeof (head))
        return "not an audio file";

    auto starts = [&head] (const char* text, int offset = 0)
    {
        return std::memcmp (head + offset, text, std::strlen (text)) == 0;
    };

    const bool playable = ((starts ("RIFF") || starts ("RF64")) && starts ("WAVE", 8))
                          || (starts ("FORM") && (starts ("AIFF", 8) || starts ("AIFC", 8)))
                          || starts ("fLaC") || starts ("OggS") || starts ("ID3")
                          || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);

    if (playable)
        return {};

    return starts ("ftyp", 4) ? "a format this player cannot play" : "not an audio file";
}
}

void AudioPlayerPage::chooseAudioPlayerFiles (bool accessGranted)
{
    if (! accessGranted)
    {
        context.dialog.show (TylDialogWindow::selfClosingInformation, "MISSING PERMISSIONS",
                             "You should allow access to device storage.", {});
        return;
    }

    // The dialog opens in the current song's folder, else in the last one used.
    const auto startLocation = player.currentSong.isLocalFile() && player.currentSong.getLocalFile().existsAsFile()
                                   ? player.currentSong.getLocalFile()
                                   : FileChooserCommands::startFolder (context.files.lastAudioFileDirectory,
                                                                       FileChooserCommands::FolderKind::music);

    FileChooserCommands::Request request;
    request.title = chooserTitle;
    request.initialLocation = startLocation;
    request.pattern = chooserPatterns;
    request.multipleFiles = true;

    context.files.open (request, [this] (const juce::Array<juce::URL>& results) { audioPlayerFilesChosen (results); });
}

void AudioPlayerPage::audioPlayerFilesChosen (const juce::Array<juce::URL>& results)
{
    if (results.isEmpty())
        return;

    juce::Array<juce::URL> songs;
    juce::StringArray skipped;

    for (const auto& result : results)
    {
        const auto name = result.isLocalFile() ? result.getLocalFile().getFileName() : result.toString (false);

        if (songs.size() >= maximumPlaylistSongs)
        {
            skipped.add (name + ": the playlist is full (" + juce::String (maximumPlaylistSongs) + " songs)");
            continue;
        }

        const auto whyNot = checkSong (result);

        if (whyNot.isEmpty())
            songs.add (result);
        else
            skipped.add (name + ": " + whyNot);
    }

    // Nothing playable: the playlist stays as it was.
    if (! songs.isEmpty())
    {
        player.setPlaylist (songs);

        if (player.currentSong.isLocalFile())
            context.files.lastAudioFileDirectory = player.currentSong.getLocalFile().getParentDirectory().getFullPathName();
    }

    if (skipped.isEmpty())
        return;

    juce::StringArray lines;
    lines.add (juce::String (skipped.size()) + (skipped.size() == 1 ? " file was" : " files were") + " not added:");

    for (int index = 0; index < juce::jmin (skippedFilesNamed, skipped.size()); ++index)
        lines.add (skipped[index]);

    if (skipped.size() > skippedFilesNamed)
        lines.add ("... and " + juce::String (skipped.size() - skippedFilesNamed) + " more.");

    context.dialog.show (TylDialogWindow::information, "FILES SKIPPED", lines.joinIntoString ("\n"), {});
}
