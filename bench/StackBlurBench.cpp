#include "ui/StackBlur.h"

#include <benchmark/benchmark.h>

// The about screen blurs a picture of the whole interface (1024 x 768, ARGB)
// in place once a frame for its first 20 frames, with the frame index as the
// radius; the cover masks blur a page once with radius 4. The work per pixel
// does not depend on the radius: compare the figures across radii.
namespace
{
juce::Image interfacePicture()
{
    juce::Image picture (juce::Image::ARGB, 1024, 768, true);
    juce::Graphics g (picture);
    juce::Random random (42);

    for (int i = 0; i < 400; ++i)
    {
        g.setColour (juce::Colour (random.nextInt()).withAlpha (1.0f));
        g.fillRect (random.nextInt (1024), random.nextInt (768), 8 + random.nextInt (120), 8 + random.nextInt (60));
    }

    return picture;
}

void stackBlurInterface (benchmark::State& state)
{
    auto picture = interfacePicture();
    const auto radius = (unsigned int) state.range (0);

    for (auto _ : state)
    {
        stackBlurImage (picture, radius);
        benchmark::ClobberMemory();
    }

}

// The whole build-up, one iteration a frame: radius 0 (as 2) to 19 on one
// picture, the picture taken afresh (untimed) every 20 frames.
void aboutScreenBlurFrame (benchmark::State& state)
{
    const auto original = interfacePicture();
    auto picture = original.createCopy();
    unsigned int frame = 0;

    for (auto _ : state)
    {
        stackBlurImage (picture, frame);
        benchmark::ClobberMemory();

        if (++frame == 20)
        {
            state.PauseTiming();
            frame = 0;
            picture = original.createCopy();
            state.ResumeTiming();
        }
    }
}
}

BENCHMARK (stackBlurInterface)->Arg (2)->Arg (4)->Arg (19)->Arg (254)->Unit (benchmark::kMillisecond);
BENCHMARK (aboutScreenBlurFrame)->Unit (benchmark::kMillisecond);
