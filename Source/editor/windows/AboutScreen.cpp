// A click on the logo shows the about screen over the whole interface.

#include "editor/PluginEditor.h"

#include "engine/tonewheel/ToneWheelGenerator.h"

void PluginProjectAudioProcessorEditor::showAboutScreen()
{
    if (pluginUI == nullptr)
        return;

    auto screen = std::make_unique<TylAnimatedAboutScreen> (ToneWheelGenerator::getVersionText());
    screen->animator = &fadeAnimator;
    screen->createContent();

    // The screen of the previous click goes, fading or not.
    aboutScreen = std::move (screen);

    pluginUI->addChildComponent (*aboutScreen);
    aboutScreen->setBounds (pluginUI->getLocalBounds());

    // Taken while the screen is still hidden: the interface as it is now.
    // Opaque, it is kept without alpha, which the blur then need not touch.
    aboutScreen->background = pluginUI->createComponentSnapshot (aboutScreen->getBounds(), true, 1.0f)
                                  .convertedToFormat (juce::Image::RGB);

    aboutScreen->advanceFrame();
    aboutScreen->setVisible (true);
    aboutScreen->toFront (true);
}
