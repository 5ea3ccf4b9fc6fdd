#include "editor/windows/TylAnimatedAboutScreen.h"

#include "ui/StackBlur.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
using Frame = TylAnimatedAboutScreen::AnimationFrame;

// Zoom in, grow slowly, jump up, fly away to the upper left. The easing of
// the stretch after a keyframe is the next keyframe's.
const std::array<Frame, 5> keyframes { {
    { 0,      0.0f,    0.0f, 0.0f, 0.5f,  0.0f, 0.0f, 0.0f, true },
    { 90,     0.0f,    0.0f, 1.0f, 1.0f,  0.0f, 0.0f, 0.0f, true },
    { 250,    0.0f,    0.0f, 1.0f, 1.3f,  0.0f, 0.0f, 0.0f, false },
    { 280,    0.0f,  -20.0f, 1.0f, 1.1f,  0.0f, 0.0f, 0.0f, true },
    { 300, -500.0f, -350.0f, 0.0f, 0.0f, -0.1f, 0.1f, 0.1f, true },
} };

constexpr int animatedValues = 7;

float& valueOf (Frame& frame, int which)
{
    float* values[animatedValues] = { &frame.xOffset, &frame.yOffset, &frame.alpha, &frame.scale,
                                      &frame.rotation, &frame.shearX, &frame.shearY };
    return *values[which];
}

// One value moving from a keyframe to the next, one step per frame: along a
// quarter sine when eased, in a straight line otherwise.
struct Tween
{
    double start = 0.0, change = 0.0, position = 0.0, step = 0.0;
    bool eased = false;
    double value = 0.0;

    void begin (double from, double to, int steps, bool easedTween)
    {
        start = from;
        change = to - from;
        position = 0.0;
        eased = easedTween;
        step = (eased ? juce::MathConstants<double>::halfPi : 1.0) / (double) steps;
        value = from;
    }

    void advance()
    {
        if (eased)
        {
            if (position < juce::MathConstants<double>::halfPi)
            {
                position += step;
                value = start + std::sin (position) * change;
            }
        }
        else if (position < 1.0)
        {
            position += step;
            value = start + position * change;
        }
    }
};

constexpr float boxCornerSize = 10.0f;
const juce::Colour boxColour { 0xA0606666 };
const juce::Colour boxTextColour { 0xFFF0F0FA };
constexpr float boxFontHeight = 20.0f;
constexpr int fadeOutMs = 250;
constexpr float smallestScale = 0.001f;

constexpr const char* productLine = "Tyl MRV-II";
constexpr const char* editionLine = "2023 Edition";
constexpr const char* versionNumber = "2.3.1";

// The maker's web address, shown in the box: a placeholder of ours.
constexpr const char* webAddressLine = "www.mrv-ii.example";

juce::String buildDateText()
{
    const auto built = juce::Time::getCompilationDate();
    return juce::String (built.getDayOfMonth()) + " " + built.getMonthName (true) + " " + juce::String (built.getYear());
}
}

//==============================================================================
TylAnimatedAboutScreen::TylAnimatedAboutScreen (const juce::String& toneGeneratorVersion)
    : versionText (toneGeneratorVersion)
{
    imageView.setImagePlacement (juce::RectanglePlacement::centred);
    setOpaque (true);
    setBufferedToImage (true);

    // A click on the box counts as a click on the screen.
    imageView.addMouseListener (this, false);
}

TylAnimatedAboutScreen::~TylAnimatedAboutScreen()
{
    imageView.removeMouseListener (this);

    if (animator != nullptr)
        animator->cancelAnimation (this, false);
}

juce::String TylAnimatedAboutScreen::makeBoxText (const juce::String& toneGeneratorVersion)
{
    juce::StringArray lines { "", productLine, editionLine, "", webAddressLine, "",
                              juce::String ("Version: ") + versionNumber + " - build date: " + buildDateText() };

    if (toneGeneratorVersion.isNotEmpty())
    {
        lines.add ("");
        lines.add (toneGeneratorVersion);
    }

    return lines.joinIntoString ("\n");
}

void TylAnimatedAboutScreen::createContent()
{
    boxImage = juce::Image (juce::Image::ARGB, boxWidth, boxHeight, true);

    {
        juce::Graphics g (boxImage);
        g.setColour (boxColour);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) boxWidth, (float) boxHeight, boxCornerSize);

        g.setFont (g.getCurrentFont().withHeight (boxFontHeight));
        g.setColour (boxTextColour);
        g.drawFittedText (makeBoxText (versionText), 0, 0, boxWidth, boxHeight, juce::Justification::centred,
                          std::numeric_limits<int>::max(), 0.0f);
    }

    imageView.setImage (boxImage);
    addAndMakeVisible (imageView);

    precomputeFrames();
}

void TylAnimatedAboutScreen::precomputeFrames()
{
    frameCount = keyframes.back().frameNumber + 1;
    frames.assign ((size_t) frameCount, {});

    std::array<Tween, animatedValues> tweens;
    size_t nextKeyframe = 0;

    for (int index = 0; index < frameCount; ++index)
    {
        // A keyframe (but the last) starts the stretch to the next one.
        if (nextKeyframe + 1 < keyframes.size() && keyframes[nextKeyframe].frameNumber == index)
        {
            auto from = keyframes[nextKeyframe];
            auto to = keyframes[nextKeyframe + 1];

            for (int which = 0; which < animatedValues; ++which)
                tweens[(size_t) which].begin (valueOf (from, which), valueOf (to, which),
                                              to.frameNumber - from.frameNumber, to.eased);

            ++nextKeyframe;
        }

        auto& frame = frames[(size_t) index];
        frame.frameNumber = index;

        // Every frame lies one step past its stretch's start.
        for (int which = 0; which < animatedValues; ++which)
        {
            tweens[(size_t) which].advance();
            valueOf (frame, which) = (float) tweens[(size_t) which].value;
        }
    }
}

void TylAnimatedAboutScreen::resized()
{
    imageView.setBounds (getLocalBounds().withSizeKeepingCentre (boxWidth, boxHeight));
    pivotX = imageView.getX() + imageView.getWidth() / 2;
    pivotY = imageView.getY() + imageView.getHeight() / 2;
}

void TylAnimatedAboutScreen::advanceFrame()
{
    if (frameIndex < frameCount)
    {
        const auto& frame = frames[(size_t) frameIndex++];
        const float scale = juce::jmax (smallestScale, frame.scale);
        const auto pivot = juce::Point<float> ((float) pivotX, (float) pivotY);

        imageView.setTransform (juce::AffineTransform::rotation (frame.rotation, pivot.x, pivot.y)
                                    .scaled (scale, scale, pivot.x, pivot.y)
                                    .translated (frame.xOffset, frame.yOffset)
                                    .sheared (frame.shearX, frame.shearY));

        // In the 256 steps the screen can show.
        imageView.setAlpha (juce::jlimit (0.0f, 1.0f, (float) juce::roundToInt (frame.alpha * 255.0f) / 255.0f));
    }
    else
    {
        fadeOut();
    }

    repaint();
}

void TylAnimatedAboutScreen::fadeOut()
{
    if (isShowing() && animator != nullptr)
        animator->animateComponent (this, getBounds(), 0.0f, fadeOutMs, true, 1.0, 1.0);

    setVisible (false);
}

void TylAnimatedAboutScreen::mouseDown (const juce::MouseEvent&)
{
    fadeOut();
}

void TylAnimatedAboutScreen::paint (juce::Graphics& g)
{
    // The blur builds up with every paint of the first frames.
    if (frameIndex < blurredFrames)
        stackBlurImage (background, (unsigned int) frameIndex);

    g.drawImageAt (background, 0, 0);
}
