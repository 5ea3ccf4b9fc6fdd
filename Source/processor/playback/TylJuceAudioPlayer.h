#pragma once

#include "engine/dsp/PeakFollower.h"
#include "parameters/StoredFileReports.h"
#include "processor/playback/AudioFileStreamer.h"
#include "processor/playback/TylLoudnessMapVewer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

// The audio player: plays one song at a time from a playlist of audio files,
// mixed into the organ's main output after the sound engine, with its own
// volume, a choice of channel (left, right, both as mono, or stereo),
// automatic start and automatic advance to the next song. Its view
// (TylJuceAudioPlayerView, made by the editor) draws two level needles and an
// oscilloscope trace with a fading trail from what mixInto feeds here, and
// the play time; the player's loudness map shows the current song there and
// seeks on a click.
//
// Songs are WAV, AIFF, FLAC, Ogg Vorbis or MP3 files, recognised by their
// content; they are decoded ahead of time on the read-ahead thread of
// AudioFileStreamer, so mixInto only copies decoded frames.
//
// Threads: everything here runs on the message thread except prepare (host
// thread) and mixInto (audio thread). The audio thread reads `gain`,
// `soloLeft`, `soloRight` and the transport's play flag, and writes the
// meters, `level` and the trace histories; all are single atomic words. When
// a song ends, mixInto only stops the transport and raises `songEnded`; the
// player's timer then rewinds, sends "UpdateAudioPlayer" and loads the next
// song on the message thread.
//
// How the processor uses it:
// - construction: create it; loadGlobalSettings sets `autoPlay` from
//   "AudioPlayer_AutoPlay";
// - prepareToPlay: prepare (host rate, block size);
// - processBlock, after the engine's per-sample loop: mixInto (buffer);
// - handleMmcMessage: play/stop via setTransport (1 or 2), previousSong, nextSong;
// - loadPlaylist / savePlaylist: loadPlaylist (file) and savePlaylist (file)
//   with settingsFolder + playlistFileName; the destructor saves only when
//   the playlist is not empty;
// - renderAuditionToWav: setTransport (0).
class TylJuceAudioPlayer : public juce::ActionBroadcaster,
                           private juce::Timer
{
public:
    static constexpr const char* playlistFileName = "lastPlaylist.xml";
    static constexpr const char* updateMessage = "UpdateAudioPlayer";
    static constexpr float meterFallMs = 3000.0f;
    static constexpr int maximumHistoryLength = 2048;
    static constexpr int housekeepingIntervalMs = 50;

    enum TransportMode
    {
        stopAndRewind = 0,
        play = 1,
        pauseAtPosition = 2
    };

    TylJuceAudioPlayer();
    ~TylJuceAudioPlayer() override;

    // Host thread, never together with mixInto.
    void prepare (double sampleRate, int blockSize);

    // Audio thread: adds the song's block to channels 0 and 1 of the buffer
    // (times `gain`) while the transport plays, and feeds the meters.
    void mixInto (juce::AudioBuffer<float>& buffer) noexcept;

    // Message thread: opens and installs a song (a local file in a format
    // the player reads). False when it is the current song already or no
    // format reads it; nothing changes then.
    bool loadSong (const juce::URL& url);

    // The editor's file chooser: the playlist becomes these files and the
    // first one is loaded.
    void setPlaylist (const juce::Array<juce::URL>& songs);

    void selectSong (int index);
    void previousSong();
    void nextSong();

    // 0 stop and rewind, 1 play, 2 pause; nothing without a song.
    void setTransport (int mode);

    void setPlayPosition (double seconds);

    // Every channel becomes the mean of all channels, sample by sample.
    static void mixToMono (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // "lastPlaylist.xml": written through a temporary file; false when the
    // playlist is empty, the file there must stay as it is (see
    // loadPlaylist; it is looked at again first) or writing failed.
    bool savePlaylist (const juce::File& file);

    // Reads a playlist file into the player; false when the file is missing,
    // unreadable or not a playlist (nothing changes then). A damaged file
    // there (not a playlist, cut short, too large) is moved aside
    // (StoredFiles::moveAside) and reported in fileReports. One that is not
    // ours to read (its permissions, a named pipe) or not ours to move
    // (reached through a symbolic link) is reported once and left as it is,
    // mode and all: no playlist is saved over it.
    bool loadPlaylist (const juce::File& file);

    // Far beyond any playlist (a thousand songs take some hundred kilobytes).
    static constexpr juce::int64 maximumPlaylistBytes = 4 * 1024 * 1024;

    // One line each time the playlist file could not be used (see StoredFileReports).
    StoredFileReports fileReports;

    // Any thread.
    bool hasSong() const noexcept { return songLoaded.load (std::memory_order_acquire); }
    bool isPlaying() const noexcept { return transportPlaying.load (std::memory_order_acquire); }
    double getPositionSeconds() const noexcept;
    double getLengthSeconds() const noexcept;

    // The song's own sample rate; 0 without a song.
    double getSongSampleRate() const noexcept;

    // For the view, message thread. The needles' values (0..1, written by
    // the audio thread):
    float getLevelLeft() const noexcept { return levelLeft.load (std::memory_order_relaxed); }
    float getLevelRight() const noexcept { return levelRight.load (std::memory_order_relaxed); }

    // The trace: mixInto writes the last `size` samples of each channel
    // (at most maximumHistoryLength; 0 writes none), the view sets it from
    // its width.
    void setHistorySize (int size) noexcept { historySize.store (juce::jlimit (0, maximumHistoryLength, size), std::memory_order_relaxed); }

    // True once since the trace last wrapped; the view then draws it.
    bool takeFullHistory() noexcept { return historyFull.exchange (false, std::memory_order_acq_rel); }
    float getHistoryLeft (int index) const noexcept { return historyLeft[index].load (std::memory_order_relaxed); }
    float getHistoryRight (int index) const noexcept { return historyRight[index].load (std::memory_order_relaxed); }

    // Written by the editor (message thread), read by the audio thread.
    std::atomic<float> gain { 0.5f };
    std::atomic<bool> autoPlay { true };
    std::atomic<bool> soloLeft { false };
    std::atomic<bool> soloRight { false };

    // (levelLeft + levelRight) / 2, written by the audio thread.
    std::atomic<float> level { 0.0f };

    // Message thread.
    juce::Array<juce::URL> playlist;
    int currentIndex = 0;
    juce::URL currentSong;

    std::unique_ptr<TylLoudnessMapVewer> loudnessMap;

private:
    void timerCallback() override;
    void startTransport();
    void stopTransport();
    void feedMeters (const float* left, const float* right, int numSamples) noexcept;

    // The playlist document in the file, or nullptr; a damaged file is kept
    // aside or left as loadPlaylist says, and mayBeWritten tells whether a
    // playlist may take the file's place.
    struct PlaylistFile
    {
        std::unique_ptr<juce::XmlElement> document;
        bool mayBeWritten = true;
    };

    PlaylistFile readPlaylistFile (const juce::File& file);

    juce::AudioFormatManager formatManager;
    AudioFileStreamer streamer;
    std::atomic<bool> songLoaded { false };
    std::atomic<bool> transportPlaying { false };
    std::atomic<bool> songEnded { false };   // audio thread raises, timer takes

    juce::AudioBuffer<float> workBuffer { 2, 0 };   // audio thread, sized by prepare

    // Audio thread.
    PeakFollower leftMeter;
    PeakFollower rightMeter;

    std::atomic<float> levelLeft { 0.0f };
    std::atomic<float> levelRight { 0.0f };

    // The trace: written by the audio thread up to `historySize` entries,
    // which the view sets from its width.
    std::unique_ptr<std::atomic<float>[]> historyLeft;
    std::unique_ptr<std::atomic<float>[]> historyRight;
    std::atomic<int> historySize { 0 };
    int historyPosition = 0;                  // audio thread
    std::atomic<bool> historyFull { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylJuceAudioPlayer)
};
