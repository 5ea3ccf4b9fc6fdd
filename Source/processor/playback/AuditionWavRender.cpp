#include "processor/playback/AuditionWavRender.h"

#include "parameters/StoredFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
    constexpr int numChannels = 2;
    constexpr float nearEndOfFile = 0.95f;

    // Hands the writer's bytes to a file stream the render keeps, so that the
    // stream's state can still be checked after the writer (which deletes
    // its stream) has completed the header.
    class ForwardingOutputStream : public juce::OutputStream
    {
    public:
        explicit ForwardingOutputStream (juce::FileOutputStream& target) : destination (target) {}

        void flush() override { destination.flush(); }
        bool setPosition (juce::int64 position) override { return destination.setPosition (position); }
        juce::int64 getPosition() override { return destination.getPosition(); }
        bool write (const void* data, size_t numBytes) override { return destination.write (data, numBytes); }

    private:
        juce::FileOutputStream& destination;
    };

    AuditionWavRender::Result failure (const juce::String& reason)
    {
        AuditionWavRender::Result result;
        result.outcome = juce::Result::fail (reason);
        return result;
    }
}

float AuditionWavRender::silenceThreshold() noexcept
{
    return std::pow (10.0f, -4.8f);
}

AuditionWavRender::Result AuditionWavRender::render (const juce::URL& target, double sampleRate, int blockSize,
                                                     MidiFilePlayer& player, OfflineRenderGate& gate, const Hooks& hooks)
{
    if (! target.isLocalFile())
        return failure ("The audio file must be a local file.");

    if (! (sampleRate > 0.0) || blockSize <= 0)
        return failure ("The audio device is not running.");

    if (! hooks.renderBlock)
        return failure ("There is no sound engine to render with.");

    const auto file = target.getLocalFile();

    if (file.isDirectory() || ! file.getParentDirectory().isDirectory())
        return failure ("The folder of " + file.getFileName() + " does not exist.");

    StoredFiles::prepareChosenFileSave (file);

    // The target is replaced only by a complete file.
    StoredFiles::PendingReplacement temporary (file);

    if (! temporary.isReady())
        return failure ("The file " + file.getFileName() + " cannot be created.");

    auto fileStream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), fileBufferBytes);

    if (! fileStream->openedOk())
        return failure ("The file " + file.getFileName() + " cannot be created.");

    juce::WavAudioFormat wav;
    auto forwarding = std::make_unique<ForwardingOutputStream> (*fileStream);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (forwarding.get(), sampleRate,
                                                                          juce::AudioChannelSet::stereo(),
                                                                          bitsPerSample, {}, 0));

    if (writer == nullptr)
        return failure ("No WAV file can be written at this sample rate.");

    forwarding.release();   // the writer owns it now

    // From here until endOfflineRender no processBlock touches the engine,
    // so even bringing the sound to rest waits for a block in progress.
    gate.beginOfflineRender();

    auto call = [] (const std::function<void()>& hook) { if (hook) hook(); };
    call (hooks.bringSoundToRest);
    call (hooks.stopAudioPlayer);

    if (player.getPosition() > nearEndOfFile)
        player.seek (0.0f);

    player.setPlaying (true);

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    const float threshold = silenceThreshold();
    const auto maximumTailSamples = (juce::int64) std::ceil (maximumTailSeconds * sampleRate);
    const auto maximumSamples = (juce::int64) std::ceil (maximumSeconds * sampleRate);

    Result result;
    juce::int64 tailSamples = 0;
    bool notesReleased = false;
    bool writeFailed = false;
    float peak = 1.0f;

    do
    {
        block.clear();
        midi.clear();
        hooks.renderBlock (midi, block);

        // The events the player emits here are played by the next block.
        player.advance (blockSize);

        if (! writer->writeFromAudioSampleBuffer (block, 0, blockSize))
        {
            writeFailed = true;
            break;
        }

        result.samplesWritten += blockSize;

        if (! player.isPlaying())
        {
            // The player's own reset is deferred to the message thread, which
            // this render holds: release what still sounds here.
            if (! notesReleased)
            {
                call (hooks.releaseAllNotes);
                notesReleased = true;
            }

            peak = std::max (block.getMagnitude (0, 0, blockSize), block.getMagnitude (1, 0, blockSize));
            tailSamples += blockSize;
        }

        if (peak > threshold && (tailSamples >= maximumTailSamples || result.samplesWritten >= maximumSamples))
        {
            result.reachedLimit = true;
            break;
        }
    }
    while (peak > threshold);

    if (player.isPlaying())
        player.setPlaying (false);

    call (hooks.releaseAllNotes);
    gate.endOfflineRender();

    // Deleting the writer completes the WAV header.
    writer.reset();
    fileStream->flush();
    const auto streamStatus = fileStream->getStatus();
    fileStream.reset();

    if (writeFailed || streamStatus.failed())
    {
        result.outcome = juce::Result::fail ("The audio file could not be written completely. "
                                             + streamStatus.getErrorMessage());
        return result;
    }

    if (! temporary.replaceTarget())
        result.outcome = juce::Result::fail ("The file " + file.getFileName() + " could not be replaced.");

    return result;
}
