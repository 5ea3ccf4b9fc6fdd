#pragma once

#include "processor/playback/MidiFilePlayer.h"
#include "processor/playback/OfflineRenderGate.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

// The offline WAV render of the audition: plays the MIDI file player through
// the sound engine as fast as the computer allows, block by block with the
// host's block size, into a 16-bit stereo WAV file at the host rate, and
// goes on after the file has ended until the sound has died away.
//
// It is the body of PluginProjectAudioProcessor::renderAuditionToWav (url),
// which the processor implements as
//
//     auto result = AuditionWavRender::render (url, getSampleRate(), getBlockSize(),
//                                              *midiFilePlayer, renderingOffline, hooks);
//     if (result.wasOk())
//         sendActionMessage ("CloseDialog"), then finishedMessagePrefix + the file's path;
//     else
//         sendActionMessage (AuditionWavRender::failureMessagePrefix + result.getErrorMessage());
//
// with these hooks:
// - bringSoundToRest: SoundEngine::allNotesOff, DigitalReverb::clear,
//   SpringReverb::clear, the stereo delay's lines zeroed (its write
//   positions 0 and its smoothed delay time at its target);
// - stopAudioPlayer: TylJuceAudioPlayer::setTransport (0);
// - renderBlock (midi, block): what processBlock does for one block, on the
//   given empty MIDI buffer and a cleared 2-channel block: handleIncomingMidi
//   (which merges playerMidi, the events the player emitted during the
//   previous block), then the engine's per-sample loop with the same
//   holdLength repetition as the live output, left into channel 0 and
//   right into channel 1. The player is advanced by the render, not here;
// - releaseAllNotes: SoundEngine::allNotesOff and sendAllNotesOffToKeyboard.
//
// The editor closes its "PLEASE WAIT..." box on "CloseDialog" and then tells
// where the file went in a notice that closes itself
// (AuditionRenderNotices::showFinished); on a message starting with
// failureMessagePrefix it shows the rest in its error box instead
// (AuditionRenderNotices::showFailure). The editor no longer needs to delete an existing
// target first: the file is replaced only when the render succeeded.
//
// The render holds the message thread for its whole run. The engine is never
// driven by processBlock at the same time: the render raises the gate
// (`renderingOffline`) and waits for a block already in progress before it
// touches the engine, and processBlock outputs silence while the gate is up.
class AuditionWavRender
{
public:
    struct Hooks
    {
        std::function<void()> bringSoundToRest;
        std::function<void()> stopAudioPlayer;
        std::function<void (juce::MidiBuffer& midi, juce::AudioBuffer<float>& block)> renderBlock;
        std::function<void()> releaseAllNotes;
    };

    struct Result
    {
        juce::Result outcome = juce::Result::ok();
        juce::int64 samplesWritten = 0;   // per channel
        bool reachedLimit = false;         // stopped by maximumTailSeconds or maximumSeconds

        bool wasOk() const noexcept { return outcome.wasOk(); }
        juce::String getErrorMessage() const { return outcome.getErrorMessage(); }
    };

    static constexpr int bitsPerSample = 16;
    static constexpr int fileBufferBytes = 16384;

    // After the file has ended, the render stops at the first block whose
    // peak over both channels is at or below -96 dBFS ...
    static float silenceThreshold() noexcept;

    // ... or after this much tail, for sounds that never die away (steady hum
    // or noise settings): the file then ends with that sound.
    static constexpr double maximumTailSeconds = 30.0;

    // No render runs longer than this (a crafted file can place its last
    // event days away); the file then holds the first three hours.
    static constexpr double maximumSeconds = 3.0 * 60.0 * 60.0;

    static constexpr const char* failureMessagePrefix = "RenderFailed=";
    static constexpr const char* failureTitle = "ERROR!";
    static constexpr const char* finishedMessagePrefix = "RenderFinished=";
    static constexpr const char* finishedTitle = "RENDER FINISHED";

    // Message thread. The target must be a local file whose folder exists;
    // sampleRate and blockSize are the host's.
    static Result render (const juce::URL& target, double sampleRate, int blockSize,
                          MidiFilePlayer& player, OfflineRenderGate& gate, const Hooks& hooks);
};
