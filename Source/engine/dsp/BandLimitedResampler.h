#pragma once

#include <cstdint>
#include <vector>

// Converts a stream of samples from one rate to another with a windowed-sinc
// (Kaiser) interpolator: for host rates that are no whole multiple of the
// engine's, where repeating engine samples would play at the wrong pitch.
// Every output sample is the band-limited value of the input at its exact
// position (the ratio is kept as a fraction of whole millihertz, so the pitch
// never drifts); the pass band reaches 90 % of the lower rate's Nyquist
// frequency. The interpolator looks `latencyInputSamples` input samples
// ahead, which the owner reports to the host as latency.
//
// Threads: prepare and reset on the owner's thread (they allocate);
// inputNeeded, push and pull on the audio thread, without allocation.
// Typical use per block of n outputs: k = inputNeeded (n), render k input
// samples, push (k), pull (n).
class BandLimitedResampler
{
public:
    static constexpr int channels = 3;

    void prepare (double inputRate, double outputRate, int maximumOutputBlock);
    void reset();

    // Input samples still to be pushed before `outputCount` outputs can be pulled.
    int inputNeeded (int outputCount) const noexcept;

    // The most inputNeeded can ask for in one block of maximumOutputBlock outputs.
    int getMaximumInputBlock() const noexcept { return maximumInputBlock; }
    int getMaximumOutputBlock() const noexcept { return maximumOutputBlock; }

    // How late the output is, in output samples (rounded).
    int getLatencyOutputSamples() const noexcept { return latencyOutputSamples; }

    void push (const float* const* input, int count) noexcept;

    // Writes outputCount samples to each channel; inputNeeded (outputCount)
    // must have been pushed first.
    void pull (float* const* output, int outputCount) noexcept;

private:
    float kernelAt (float distance) const noexcept;

    // The kernel from distance 0 to halfTaps input samples, `tableResolution`
    // points per sample (linear interpolation between them).
    static constexpr int tableResolution = 512;
    std::vector<float> kernelTable;

    int halfTaps = 1;
    int maximumOutputBlock = 0;
    int maximumInputBlock = 0;
    int latencyOutputSamples = 0;

    // The input position of the next output: a whole index and a fraction
    // fractionNumerator / outputStep (rates in millihertz).
    std::int64_t inputStep = 1, outputStep = 1;
    std::int64_t nextIndex = 0;
    std::int64_t fractionNumerator = 0;
    std::int64_t pushedCount = 0;

    // Per channel a ring of `ringSize` samples, stored twice in a row, so
    // that every window of taps reads contiguously.
    int ringSize = 0;
    std::vector<float> history[channels];
    std::vector<float> weights;
};
