/*
 * Builds the panel on which the user sets up audio and MIDI devices. The constructor gives the
 * panel its own look-and-feel, with black backgrounds and a grey scroll bar thumb. It wraps the
 * framework's device selector, offering channels from 0 up to the maxima the caller passes, and
 * shows the MIDI lists only when the holder's processor takes or gives MIDI. A mute-input toggle
 * shares its state with the holder's mute value; it is shown only when the holder reports a
 * possible feedback loop, and resized() then places it above the selector.
 */
#include "standalone/StandaloneSettingsComponent.h"

namespace TylStandalone
{
    namespace
    {
        const juce::Colour panelBlack { 0xFF000000 };
        const juce::Colour scrollBarThumbGrey { 0xFF808080 };

        // The switch sits at these fractions of the width.
        constexpr float muteSwitchLeft = 0.35f;
        constexpr float muteSwitchWidth = 0.6f;

        // The panel owns the result, so recolouring it leaves every other component's colours
        // alone.
        std::unique_ptr<juce::LookAndFeel_V4> makeSettingsLookAndFeel()
        {
            auto lookAndFeel = std::make_unique<juce::LookAndFeel_V4>();
            lookAndFeel->setColour (juce::ResizableWindow::backgroundColourId, panelBlack);
            lookAndFeel->setColour (juce::ComboBox::backgroundColourId, panelBlack);
            lookAndFeel->setColour (juce::PopupMenu::backgroundColourId, panelBlack);
            lookAndFeel->setColour (juce::ListBox::backgroundColourId, panelBlack);
            lookAndFeel->setColour (juce::TextButton::buttonColourId, panelBlack);
            lookAndFeel->setColour (juce::ScrollBar::thumbColourId, scrollBarThumbGrey);
            return lookAndFeel;
        }

        // With no processor yet this is false, so the selector hides its MIDI input list;
        // processorProducesMidi hides the MIDI output choice in the same way.
        bool processorAcceptsMidi (const StandalonePluginHolder& holder)
        {
            return holder.getProcessor() != nullptr && holder.getProcessor()->acceptsMidi();
        }

        bool processorProducesMidi (const StandalonePluginHolder& holder)
        {
            return holder.getProcessor() != nullptr && holder.getProcessor()->producesMidi();
        }
    }

    StandalonePluginHolder::SettingsComponent::SettingsComponent (StandalonePluginHolder& pluginHolder,
                                                                  juce::AudioDeviceManager& deviceManagerToUse,
                                                                  int maxAudioInputChannels,
                                                                  int maxAudioOutputChannels)
        : lookAndFeel (makeSettingsLookAndFeel()),
          owner (pluginHolder),
          deviceSelector (deviceManagerToUse,
                          0, maxAudioInputChannels,
                          0, maxAudioOutputChannels,
                          processorAcceptsMidi (pluginHolder),
                          processorProducesMidi (pluginHolder),
                          true,   // channels as stereo pairs
                          false), // every option shown at once
          shouldMuteLabel ("Feedback Loop:", "Feedback Loop:"),
          shouldMuteButton ("Mute audio input")
    {
        // Without this, a click would not flip the toggle state, and the value the button shares
        // would never change.
        shouldMuteButton.setClickingTogglesState (true);

        setOpaque (true);
        setLookAndFeel (lookAndFeel.get());

        // After referTo, the button's state and the holder's mute value are one shared value. A
        // click changes the holder's choice, and a change made elsewhere updates the button.
        shouldMuteButton.getToggleStateValue().referTo (owner.getMuteInputValue());

        addAndMakeVisible (deviceSelector);

        // When the flag is off, the button and label are never added as children, and resized()
        // leaves them no room.
        if (owner.processorHasPotentialFeedbackLoop)
        {
            addAndMakeVisible (shouldMuteButton);
            addAndMakeVisible (shouldMuteLabel);
            // Passing true places the label to the left of the button.
            shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
        }
    }

    StandalonePluginHolder::SettingsComponent::~SettingsComponent()
    {
        // Detaches the look-and-feel before the member that owns it is destroyed, so the panel
        // never points at a deleted look-and-feel.
        setLookAndFeel (nullptr);
    }

    void StandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
    {
        // setOpaque (true) promises that every pixel is painted, so the whole area is filled.
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void StandalonePluginHolder::SettingsComponent::resized()
    {
        auto area = getLocalBounds();

        if (owner.processorHasPotentialFeedbackLoop)
        {
            // Example: an item height of 24 gives a separator of 12. On a 400-wide panel the
            // button goes at x 140, y 12, width 240 and height 24, and the top 36 pixels are taken
            // from the selector's area.
            const int itemHeight = deviceSelector.getItemHeight();
            const int separatorHeight = itemHeight / 2;

            shouldMuteButton.setBounds (area.proportionOfWidth (muteSwitchLeft), separatorHeight,
                                        area.proportionOfWidth (muteSwitchWidth), itemHeight);
            area.removeFromTop (itemHeight + separatorHeight);
        }

        deviceSelector.setBounds (area);
    }
}
