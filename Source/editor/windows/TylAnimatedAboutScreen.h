#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The about screen: a picture of the interface under it, blurred more with
// every one of the first frames, and a rounded box with the product's name,
// edition, web address, version, build date and the tone generator's version
// text. The box zooms in, grows slowly, jumps up a little and flies away to
// the upper left, shrinking, turning and fading; then, or at a click, the
// screen fades away. The editor's display refresh advances it one frame per
// refresh (about ten seconds at 30 frames a second). Message thread only.
class TylAnimatedAboutScreen : public juce::Component
{
public:
    // One step of the box's animation; keyframes use the same record.
    struct AnimationFrame
    {
        int frameNumber = 0;
        float xOffset = 0.0f, yOffset = 0.0f, alpha = 0.0f, scale = 1.0f;
        float rotation = 0.0f, shearX = 0.0f, shearY = 0.0f;
        bool eased = false;
    };

    static constexpr int boxWidth = 512;
    static constexpr int boxHeight = 256;

    // The background is blurred in place while the frame index is below this.
    static constexpr int blurredFrames = 20;

    explicit TylAnimatedAboutScreen (const juce::String& toneGeneratorVersion);
    ~TylAnimatedAboutScreen() override;

    // Draws the box and precomputes the frames.
    void createContent();

    // Applies the next frame to the box; after the last one, fades out.
    void advanceFrame();

    // Hides the screen at once while a picture of it fades out (when it is
    // showing).
    void fadeOut();

    // The box's lines, joined by line feeds.
    static juce::String makeBoxText (const juce::String& toneGeneratorVersion);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // A snapshot of the interface under the screen, blurred in place by the
    // first frames' paints.
    juce::Image background;

    // Fades run on this animator (the editor gives its own).
    juce::ComponentAnimator* animator = &juce::Desktop::getInstance().getAnimator();

    int getFrameIndex() const noexcept                     { return frameIndex; }
    int getFrameCount() const noexcept                     { return frameCount; }
    const std::vector<AnimationFrame>& getFrames() const   { return frames; }
    juce::ImageComponent& getBoxView() noexcept            { return imageView; }
    const juce::Image& getBoxImage() const noexcept        { return boxImage; }

private:
    void precomputeFrames();

    juce::String versionText;
    juce::Image boxImage;
    juce::ImageComponent imageView;
    int frameIndex = 0;
    int pivotX = boxWidth, pivotY = boxHeight;
    std::vector<AnimationFrame> frames;
    int frameCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylAnimatedAboutScreen)
};
