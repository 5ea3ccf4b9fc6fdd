/*
 * Builds the standalone main window around a plug-in holder. The constructor first makes the
 * holder, then a content component that creates the processor's editor and sizes itself to it, and
 * then restores the stored position. MainContentComponent follows the editor's size changes and
 * the holder's mute-input value: it grows by a notification bar while input is muted and passes
 * the editor's size limits on to the window. On closing, the processor state is written first;
 * when the settings file cannot take it and scripts would be lost, a modal question decides
 * whether to quit. The destructor writes bounds and state, then deletes the editor before the
 * holder.
 */
#include "standalone/StandaloneFilterWindow.h"

#include "parameters/StoredPropertiesFile.h"
#include "standalone/StoredStateScripts.h"

#include <optional>

namespace TylStandalone
{
    namespace
    {
        // Resize limits never go below this.
        constexpr int smallestWindowSide = 10;

        // Marks a full-screen state both in the framework's window-state string and in the stored
        // form; each parser strips it before reading numbers.
        const juce::String fullScreenPrefix { "fs " };

        const juce::String quitQuestionTitle { "CHANGES NOT KEPT" };

        // "WindowBounds": x, y, width and height as decimal integers separated
        // by blanks, after "fs " when the window was full screen. The
        // framework's window state adds the frame's size, which is not ours to
        // keep.
        juce::String toStoredWindowBounds (const juce::String& frameworkWindowState)
        {
            const bool fullScreen = frameworkWindowState.startsWith (fullScreenPrefix);
            // Tokens are split on blanks only, so "fs 10 20 800 600 a b" becomes the tokens 10,
            // 20, 800, 600, a and b.
            auto numbers = juce::StringArray::fromTokens (fullScreen ? frameworkWindowState.substring (fullScreenPrefix.length())
                                                                     : frameworkWindowState,
                                                          " ", "");
            numbers.removeEmptyStrings();
            // Keeps the first four tokens; when there are fewer than four, nothing is removed and
            // the shorter text is stored as it is.
            numbers.removeRange (4, numbers.size());
            // Continuing the example, the result is "fs 10 20 800 600", and the prefix is put back
            // only when it was there.
            return (fullScreen ? fullScreenPrefix : juce::String()) + numbers.joinIntoString (" ");
        }

        // The rectangle of a stored "WindowBounds"; anything that does not
        // start with four integers (a hand-edited or damaged file) is not a
        // position.
        std::optional<juce::Rectangle<int>> parseWindowBounds (const juce::String& windowState)
        {
            const auto rectangleText = windowState.startsWith (fullScreenPrefix) ? windowState.substring (fullScreenPrefix.length())
                                                                                : windowState;
            auto numbers = juce::StringArray::fromTokens (rectangleText, " ", "");
            numbers.removeEmptyStrings();

            // "10 20 800" and an empty string both end here.
            if (numbers.size() < 4)
                return std::nullopt;

            numbers.removeRange (4, numbers.size());

            for (const auto& number : numbers)
            {
                // A leading minus is allowed so that a window on a display left of or above the
                // main one keeps its position.
                const auto digits = number.startsWithChar ('-') ? number.substring (1) : number;

                // At most nine digits keeps getIntValue inside an int: "-123" passes, while "+5",
                // "1e3", "-" and "1234567890" all reject the whole rectangle.
                if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
                    return std::nullopt;
            }

            return juce::Rectangle<int> (numbers[0].getIntValue(), numbers[1].getIntValue(),
                                         numbers[2].getIntValue(), numbers[3].getIntValue());
        }

        // A window placed off every display (one that was unplugged since)
        // could not be reached; it stays centred instead.
        bool isOnSomeDisplay (juce::Rectangle<int> bounds)
        {
            // The user area excludes task bars; touching any display by even one pixel counts as
            // reachable.
            for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
                if (display.userArea.intersects (bounds))
                    return true;

            return false;
        }

        juce::AudioProcessorEditor* createEditorFor (juce::AudioProcessor& processor)
        {
            // Under the processor's editor lock: the processor records it as
            // its active editor.
            if (processor.hasEditor())
                return processor.createEditorIfNeeded();

            return new juce::GenericAudioProcessorEditor (processor);
        }
    }

    //==============================================================================
    // The window's content: the processor's editor, with the feedback-loop bar
    // above it when the input is muted to avoid a loop (never, for this
    // processor, which has no audio input).
    class StandaloneFilterWindow::MainContentComponent : public juce::Component,
                                                         private juce::Value::Listener,
                                                         private juce::Button::Listener,
                                                         private juce::ComponentListener
    {
    public:
        explicit MainContentComponent (StandaloneFilterWindow& filterWindow)
            : owner (filterWindow),
              notification (*this)
        {
            // The window creates the holder before this component, so the holder pointer is set
            // here.
            auto& holder = *owner.getPluginHolder();

            if (auto* processor = holder.getProcessor())
                editor.reset (createEditorFor (*processor));

            if (editor != nullptr)
            {
                editor->addComponentListener (this);
                // Sizes this component to the editor right away, as if the editor had just been
                // resized.
                componentMovedOrResized (*editor, false, true);
                addAndMakeVisible (editor.get());
            }

            // Added hidden; inputMutedChanged decides whether it shows.
            addChildComponent (notification);

            // Without a possible feedback loop the mute value is never followed and the bar stays
            // hidden.
            if (holder.processorHasPotentialFeedbackLoop)
            {
                inputMutedValue.referTo (holder.getMuteInputValue());
                inputMutedValue.addListener (this);
                shouldShowNotification = (bool) inputMutedValue.getValue();
            }

            // Runs even when the bar is hidden, because it also sets the window's resize limits
            // and this component's size.
            inputMutedChanged (shouldShowNotification);
        }

        ~MainContentComponent() override
        {
            if (editor == nullptr)
                return;

            editor->removeComponentListener (this);

            // The processor is told before the editor goes, so it no longer names it as its active
            // editor; this needs the holder and processor still alive, which the window destructor
            // ensures by clearing the content first.
            if (auto* processor = owner.getPluginHolder()->getProcessor())
                processor->editorBeingDeleted (editor.get());

            editor = nullptr;
        }

        void resized() override
        {
            auto area = getLocalBounds();

            if (shouldShowNotification)
                notification.setBounds (area.removeFromTop (NotificationArea::height));

            if (editor == nullptr)
                return;

            // The area's top-left, mapped back through the editor's transform: with the bar shown
            // the area starts at y 30, and an editor scaled by 2 is therefore placed at y 15 in
            // its own coordinates.
            const auto editorPosition = area.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());

            // While the editor itself changes size the content only follows it.
            if (preventResizingEditor)
                editor->setTopLeftPosition (editorPosition.roundToInt());
            else
                editor->setBoundsConstrained (editor->getLocalArea (this, area.toFloat())
                                                  .withPosition (editorPosition)
                                                  .toNearestInt());
        }

    private:
        // A 30-pixel bar: "Audio input is muted to avoid feedback loop" and a
        // "Settings..." button that opens the device settings dialog.
        class NotificationArea : public juce::Component
        {
        public:
            static constexpr int height = 30;

            explicit NotificationArea (juce::Button::Listener& settingsButtonListener)
                : notification ("notification", "Audio input is muted to avoid feedback loop"),
                  settingsButton ("Settings...")
            {
                setOpaque (true);
                notification.setColour (juce::Label::textColourId, juce::Colours::black);
                settingsButton.addListener (&settingsButtonListener);

                addAndMakeVisible (notification);
                addAndMakeVisible (settingsButton);
            }

            void paint (juce::Graphics& g) override
            {
                auto area = getLocalBounds();

                // A one-pixel line along the bottom edge; the rest of the bar is filled with the
                // background colour.
                g.setColour (juce::Colour (bottomLineColour));
                g.fillRect (area.removeFromBottom (1));

                g.setColour (juce::Colour (backgroundColour));
                g.fillRect (area);
            }

            void resized() override
            {
                // With a 30-pixel bar and a margin of 5, this leaves a 20-pixel row: the button
                // takes its right 70 pixels and the label the rest.
                auto area = getLocalBounds().reduced (margin);
                settingsButton.setBounds (area.removeFromRight (settingsButtonWidth));
                notification.setBounds (area);
            }

        private:
            static constexpr juce::uint32 bottomLineColour = 0xFFB8860B;
            static constexpr juce::uint32 backgroundColour = 0xFFFAFAD2;
            static constexpr int margin = 5;
            static constexpr int settingsButtonWidth = 70;

            juce::Label notification;
            juce::TextButton settingsButton;
        };

        // Example: with the bar shown, an editor 300 high needs content 330 high.
        int getNotificationHeight() const noexcept { return shouldShowNotification ? NotificationArea::height : 0; }

        void inputMutedChanged (bool newInputMutedValue)
        {
            shouldShowNotification = newInputMutedValue;
            notification.setVisible (shouldShowNotification);

            if (editor == nullptr)
                return;

            const auto editorArea = getSizeToContainEditor();

            // An editor without a constrainer leaves the window's limits as they are.
            if (auto* editorConstrainer = editor->getConstrainer())
            {
                const auto border = owner.getContentComponentBorder();
                const int extraWidth = border.getLeftAndRight();
                const int extraHeight = border.getTopAndBottom() + getNotificationHeight();

                // Editor limits plus the window frame plus the bar, never below 10: a 400×300
                // minimum with a border of 2+2 wide and 24+2 high, and the bar shown, gives
                // 404×356.
                owner.setResizeLimits (juce::jmax (smallestWindowSide, editorConstrainer->getMinimumWidth() + extraWidth),
                                       juce::jmax (smallestWindowSide, editorConstrainer->getMinimumHeight() + extraHeight),
                                       juce::jmax (smallestWindowSide, editorConstrainer->getMaximumWidth() + extraWidth),
                                       juce::jmax (smallestWindowSide, editorConstrainer->getMaximumHeight() + extraHeight));
            }

            // The window was given this content with resize-to-fit, so it follows this size.
            setSize (editorArea.getWidth(), editorArea.getHeight() + getNotificationHeight());
        }

        void valueChanged (juce::Value& value) override
        {
            inputMutedChanged ((bool) value.getValue());
        }

        void buttonClicked (juce::Button*) override
        {
            owner.getPluginHolder()->showAudioSettingsDialog();
        }

        void componentMovedOrResized (juce::Component&, bool, bool) override
        {
            // Set before the early return and restored on every exit, so resized() only moves the
            // editor while it resizes itself; otherwise resizing the editor would start another
            // resize.
            const juce::ScopedValueSetter<bool> followingEditor (preventResizingEditor, true);

            if (editor == nullptr)
                return;

            const auto editorArea = getSizeToContainEditor();
            setSize (editorArea.getWidth(), editorArea.getHeight() + getNotificationHeight());
        }

        // The editor's area in our coordinates (its transform applied).
        juce::Rectangle<int> getSizeToContainEditor() const
        {
            if (editor == nullptr)
                return {};

            // Mapping the editor's bounds into our coordinates counts its transform: a 200×100
            // editor scaled by 2 needs 400×200.
            return getLocalArea (editor.get(), editor->getLocalBounds());
        }

        StandaloneFilterWindow& owner;
        NotificationArea notification;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::Value inputMutedValue;
        bool shouldShowNotification = false;
        bool preventResizingEditor = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
    };

    //==============================================================================
    StandaloneFilterWindow::StandaloneFilterWindow (const juce::String& title,
                                                    juce::Colour backgroundColour,
                                                    juce::PropertySet* settingsToUse,
                                                    bool takeOwnershipOfSettings,
                                                    const juce::String& preferredDefaultDeviceName,
                                                    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                    const juce::Array<PluginInOuts>& constrainToConfiguration)
        : juce::DocumentWindow (title, backgroundColour, minimiseButton | closeButton, true)
    {
        setWantsKeyboardFocus (false);

        // Made before the content, whose constructor reads the holder.
        pluginHolder = std::make_unique<StandalonePluginHolder> (settingsToUse, takeOwnershipOfSettings,
                                                                 preferredDefaultDeviceName, preferredSetupOptions,
                                                                 constrainToConfiguration);

        // True lets the window take the content's size, which is the editor's size plus the bar.
        setContentOwned (new MainContentComponent (*this), true);

        // The active editor is the one that the content has just created.
        if (auto* processor = pluginHolder->getProcessor())
            if (auto* activeEditor = processor->getActiveEditor()) // takes the editor lock
                editorIsResizable = activeEditor->isResizable();

        setResizable (editorIsResizable, false);

        // allButtons adds a maximise button to minimise and close.
        if (editorIsResizable)
            setTitleBarButtonsRequired (allButtons, false);

        // A first start, or stored bounds that are rejected, leaves the window centred at its
        // current size.
        centreWithSize (getWidth(), getHeight());
        restoreWindowBounds();
    }

    StandaloneFilterWindow::~StandaloneFilterWindow()
    {
        // Stored without the frame's size part of the framework's window state.
        if (auto* settings = pluginHolder->getSettings())
            settings->setValue ("WindowBounds", toStoredWindowBounds (getWindowStateAsString()));

        // Playing stops before the state is read, and the content (with the editor) goes before
        // the holder, so editorBeingDeleted reaches a living processor.
        pluginHolder->stopPlaying();
        pluginHolder->savePluginState();
        clearContentComponent();
        pluginHolder = nullptr;
    }

    void StandaloneFilterWindow::restoreWindowBounds()
    {
        auto* settings = pluginHolder->getSettings();

        // The settings pointer is null when the window was built without settings.
        if (settings == nullptr || ! settings->containsKey ("WindowBounds"))
            return;

        const auto windowState = settings->getValue ("WindowBounds");
        const auto storedBounds = parseWindowBounds (windowState);

        if (! storedBounds.has_value())
            return;

        if (editorIsResizable)
        {
            // An empty rectangle or one off every display leaves the window centred.
            if (storedBounds->isEmpty() || ! isOnSomeDisplay (*storedBounds))
                return;

            setBounds (*storedBounds);
            // Reapplies the stored form through the framework, so a stored "fs " prefix makes the
            // window full screen again.
            restoreWindowStateFromString (toStoredWindowBounds (windowState));
            return;
        }

        // A window of fixed size keeps it: only the position is restored.
        const auto movedBounds = getBounds().withPosition (storedBounds->getPosition());

        if (! isOnSomeDisplay (movedBounds))
            return;

        // A constrainer may move the window, for example back inside its limits, instead of taking
        // the position as given.
        if (auto* boundsConstrainer = getConstrainer())
            boundsConstrainer->setBoundsForComponent (this, movedBounds, false, false, false, false);
        else
            setBounds (movedBounds);
    }

    void StandaloneFilterWindow::resized()
    {
        juce::DocumentWindow::resized();
    }

    void StandaloneFilterWindow::closeButtonPressed()
    {
        // A second press while the question is up brings that question forward instead of opening
        // another one.
        if (quitQuestion != nullptr)
        {
            quitQuestion->toFront (true);
            return;
        }

        // The state is written now, while the user can still act: when the
        // settings file cannot take it (a full disk), the scripts it keeps
        // would be lost with the program.
        auto* file = dynamic_cast<StoredPropertiesFile*> (pluginHolder->getSettings());
        pluginHolder->savePluginState();

        // Empty when there is no stored-properties file, when the save succeeds, or when no script
        // would be lost, so file is not null past the next check.
        const auto scripts = file == nullptr || file->saveIfNeeded() ? juce::StringArray() : StoredStateScripts::notKeptIn (*file);

        if (scripts.isEmpty())
        {
            juce::JUCEApplicationBase::quit();
            return;
        }

        // The problem reads as the file's name followed by the file's own account of the failed
        // save.
        askBeforeQuitting (file->getFile().getFileName() + " " + file->getSaveProblem(), scripts);
    }

    void StandaloneFilterWindow::askBeforeQuitting (const juce::String& problem, const juce::StringArray& scripts)
    {
        // Not owned here: the pointer clears itself once the box is deleted.
        quitQuestion = new juce::AlertWindow (quitQuestionTitle,
                                              "The settings could not be stored (" + problem + "), so the changes not saved of "
                                                  + (scripts.size() == 1 ? juce::String ("this script") : "these scripts")
                                                  + " would be lost when the program ends:\n\n" + scripts.joinIntoString ("\n")
                                                  + "\n\nGo back to save them with Save as (on another disk, perhaps), or quit"
                                                    " without them.",
                                              juce::MessageBoxIconType::WarningIcon,
                                              this);

        // Going back is what the keys that dismiss a box do.
        quitQuestion->addButton ("Go back", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
        // Only this button, or its 'q' key, returns 1.
        quitQuestion->addButton ("Quit anyway", 1, juce::KeyPress ('q'));

        // Dismissed (a quit from the desktop meanwhile goes on by itself):
        // the program runs on.
        const auto answered = [] (int answer)
        {
            // Answer 0 (Go back, Escape or Return) does nothing: the state stays written, the file
            // keeps failing, and the user can save the scripts elsewhere.
            if (answer == 1)
                juce::JUCEApplicationBase::quit();
        };

        // The last argument deletes the box once it is dismissed, which clears quitQuestion for
        // the next close.
        quitQuestion->enterModalState (true, juce::ModalCallbackFunction::create (answered), true);
    }
}
