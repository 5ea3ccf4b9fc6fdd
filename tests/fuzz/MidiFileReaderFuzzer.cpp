// libFuzzer target: the MIDI file reader takes arbitrary bytes. A file it
// accepts is loaded into the player and played (with a seek), and drawn as
// the audition view's piano roll.

#include "processor/playback/MidiFilePlayer.h"
#include "editor/views/VoiceMonitorView.h"

#include <cstddef>
#include <cstdint>

namespace
{
    struct FuzzWorld
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        MidiFilePlayer player;
        VoiceMonitor audition;
        VoiceMonitorView view { audition };
        std::int64_t bytesOut = 0;

        FuzzWorld()
        {
            player.onMidiOut = [this] (const juce::uint8* bytes, int size)
            {
                // Every byte handed over must be readable.
                for (int i = 0; i < size; ++i)
                    bytesOut += bytes[i];
            };
            player.onReset = [] {};
            player.prepare (48000.0);
            view.setSize (160, 60);
        }
    };

    FuzzWorld& world()
    {
        static auto* instance = new FuzzWorld();
        return *instance;
    }

    // Plays a bounded number of samples in blocks, so that files with huge
    // tick spans cost no more than small ones.
    void play (MidiFilePlayer& player, int blocks)
    {
        for (int i = 0; i < blocks && player.isPlaying(); ++i)
            player.advance (256);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& w = world();
    juce::MemoryInputStream input (data, size, false);
    juce::MidiFile file;

    if (MidiFilePlayer::readMidiFile (input, file).failed())
    {
        if (file.getNumTracks() != 0)
            __builtin_trap();

        return 0;
    }

    if (w.player.loadMidiFile (file).failed())
        __builtin_trap();

    w.player.setPlaying (true);
    play (w.player, 64);
    w.player.seek (0.5f);
    play (w.player, 64);

    const float position = w.player.getPosition();
    if (! (position >= 0.0f && position <= 1.0f))
        __builtin_trap();

    w.player.setPlaying (false);
    w.audition.drawPianoRoll (file);
    return 0;
}
