#include "standalone/StandalonePluginHolder.h"
#include "standalone/StandaloneSettingsComponent.h"

#include "parameters/NamedResources.h"
#include "support/ScratchConfigHome.h"
#include "ui/LayoutSyntax.h"
#include "ui/PluginUI.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
    using TylStandalone::StandalonePluginHolder;

    // The holder makes the whole program a standalone application; each test
    // gets its own settings folder and leaves the wrapper type as it found it.
    class StandalonePluginHolderTest : public testing::Test
    {
    protected:
        ~StandalonePluginHolderTest() override
        {
            juce::PluginHostType::jucePlugInClientCurrentWrapperType = previousWrapperType;
        }

        std::unique_ptr<StandalonePluginHolder> makeHolder()
        {
            return std::make_unique<StandalonePluginHolder> (&settings, false);
        }

        ScratchConfigHome configHome;
        juce::PropertySet settings;
        const juce::AudioProcessor::WrapperType previousWrapperType = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    };

    // Two parameters set away from their defaults: a continuous one and a switch.
    constexpr int volumeIndex = 0;
    constexpr float storedVolume = 0.25f;

    int findSwitchIndex (juce::AudioProcessor& processor)
    {
        const auto& parameters = processor.getParameters();

        for (int i = 0; i < parameters.size(); ++i)
            if (parameters[i]->getNumSteps() == 2 && parameters[i]->getValue() < 0.5f)
                return i;

        return -1;
    }
}

TEST_F (StandalonePluginHolderTest, CreatesTheProcessorAsStandaloneWithOnlyItsMainOutput)
{
    auto holder = makeHolder();
    auto* processor = holder->getProcessor();
    ASSERT_NE (processor, nullptr);

    EXPECT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (juce::PluginHostType::getPluginLoadedAs(), juce::AudioProcessor::wrapperType_Standalone);

    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2) << "the dry organ bus is switched off";
    EXPECT_FALSE (processor->getBus (false, 1)->isEnabled());

    EXPECT_FALSE (holder->processorHasPotentialFeedbackLoop) << "no audio input, so no loop";

    const auto maxima = holder->getChannelMaxima();
    EXPECT_EQ (maxima.numIns, 0);
    EXPECT_EQ (maxima.numOuts, 2);

    if (holder->getDeviceManager().getCurrentAudioDevice() == nullptr)
    {
        // No device on this machine: the program runs silent with the start values.
        EXPECT_EQ (processor->getSampleRate(), 44100.0);
        EXPECT_EQ (processor->getBlockSize(), 512);
    }
}

TEST_F (StandalonePluginHolderTest, MuteInputIsOnUnlessStoredOffAndIsStoredBack)
{
    struct Case { const char* stored; bool expected; };
    const Case cases[] = { { nullptr, true }, { "1", true }, { "0", false } };

    for (const auto& [stored, expected] : cases)
    {
        SCOPED_TRACE (stored == nullptr ? "missing" : stored);

        settings.clear();
        if (stored != nullptr)
            settings.setValue ("shouldMuteInput", stored);

        {
            auto holder = makeHolder();
            EXPECT_EQ ((bool) holder->getMuteInputValue().getValue(), expected);

            // The audio thread's copy follows once the value's listeners were told.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            EXPECT_EQ (holder->muteInput.load(), expected);
        }

        EXPECT_EQ (settings.getValue ("shouldMuteInput"), expected ? "1" : "0");
        EXPECT_TRUE (settings.containsKey ("audioSetup"));
    }
}

TEST_F (StandalonePluginHolderTest, StoredStateIsRestoredAndABadOneLeavesTheConstructorsState)
{
    int switchIndex = -1;

    {
        auto holder = makeHolder();
        auto& parameters = holder->getProcessor()->getParameters();
        switchIndex = findSwitchIndex (*holder->getProcessor());
        ASSERT_GE (switchIndex, 0);

        parameters[volumeIndex]->setValueNotifyingHost (storedVolume);
        parameters[switchIndex]->setValueNotifyingHost (1.0f);
        holder->savePluginState();
    }

    ASSERT_TRUE (settings.getValue ("filterState").isNotEmpty());

    {
        auto holder = makeHolder();
        auto& parameters = holder->getProcessor()->getParameters();
        EXPECT_NEAR (parameters[volumeIndex]->getValue(), storedVolume, 1.0e-6f);
        EXPECT_EQ (parameters[switchIndex]->getValue(), 1.0f);
    }

    // What the processor's constructor leaves (its first program) when no
    // state is stored at all.
    settings.removeValue ("filterState");
    float constructedVolume = 0.0f, constructedSwitch = 0.0f;
    {
        auto holder = makeHolder();
        auto& parameters = holder->getProcessor()->getParameters();
        constructedVolume = parameters[volumeIndex]->getValue();
        constructedSwitch = parameters[switchIndex]->getValue();
    }

    const char* badStates[] = { "", "not Base64 at all", "0.", "12.AAAA" };

    for (const auto* badState : badStates)
    {
        SCOPED_TRACE (badState);
        settings.setValue ("filterState", badState);

        auto holder = makeHolder();
        auto& parameters = holder->getProcessor()->getParameters();
        EXPECT_NEAR (parameters[volumeIndex]->getValue(), constructedVolume, 1.0e-6f);
        EXPECT_EQ (parameters[switchIndex]->getValue(), constructedSwitch);
    }
}

TEST_F (StandalonePluginHolderTest, SettingsPanelHasItsOwnColoursAndNoFeedbackSwitch)
{
    auto holder = makeHolder();
    auto panel = holder->createSettingsComponent();
    ASSERT_NE (panel, nullptr);

    EXPECT_EQ (&panel->getDeviceManager(), &holder->getDeviceManager());
    EXPECT_TRUE (panel->isOpaque());

    for (auto* child : panel->getChildren())
        EXPECT_EQ (dynamic_cast<juce::ToggleButton*> (child), nullptr) << "no mute switch without an audio input";

    auto& panelLookAndFeel = panel->getLookAndFeel();
    auto& defaultLookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    ASSERT_NE (&panelLookAndFeel, &defaultLookAndFeel);

    EXPECT_EQ (panelLookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xFF000000));
    EXPECT_EQ (panelLookAndFeel.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xFF000000));
    EXPECT_EQ (panelLookAndFeel.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xFF808080));

    // What the editor's layout does with the panel's colours stays in the panel.
    const auto defaultBackground = defaultLookAndFeel.findColour (juce::ResizableWindow::backgroundColourId);
    panelLookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xFF123456));
    EXPECT_EQ (defaultLookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), defaultBackground);

    // Every child is drawn with the panel's look-and-feel.
    for (auto* child : panel->getChildren())
        EXPECT_EQ (&child->getLookAndFeel(), &panelLookAndFeel);
}

TEST_F (StandalonePluginHolderTest, NoInstanceOutsideTheStandaloneApplication)
{
    auto holder = makeHolder();

    // No main window on the desktop: nothing to find.
    EXPECT_EQ (StandalonePluginHolder::getInstance(), nullptr);

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST3;
    EXPECT_EQ (StandalonePluginHolder::getInstance(), nullptr);
}

// The editor's device page holds the panel from its top; the load read-out
// and the page's CLOSE lie clear of every choice on it, so neither hides a
// device box nor takes its clicks.
TEST_F (StandalonePluginHolderTest, TheDevicePagesOwnLabelAndCloseLieClearOfTheDeviceChoices)
{
    auto holder = makeHolder();
    PluginUI::createAudioMidiSettingsComponent = [&holder] { return std::unique_ptr<juce::Component> (holder->createSettingsComponent()); };

    PluginUI ui;
    ui.standaloneApplication = true;
    ui.setVisible (true);
    ui.setTabBarDepth (0);
    int size = 0;
    auto* layout = getNamedResource ("MRVII_xml", size);
    ui.parseLayout (latin1Text (layout, size));
    PluginUI::createAudioMidiSettingsComponent = nullptr;

    auto* page = ui.findPanelById ("panel_device_settings");
    ASSERT_NE (page, nullptr);
    ASSERT_NE (ui.settingsComponent, nullptr);
    ui.selectPanelById ("panel_device_settings");

    std::vector<juce::Component*> ownControls;
    for (auto* id : { "lbl_CPU", "btn_CloseAudioMidiSettingsPanel" })
    {
        auto* control = page->findChildWithID (id);
        ASSERT_NE (control, nullptr) << id;
        ownControls.push_back (control);
    }

    // Every box, list, button and label the selector shows, in page coordinates.
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> choices;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
                continue;

            const bool control = dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::ListBox*> (child) != nullptr
                              || dynamic_cast<juce::Button*> (child) != nullptr
                              || (dynamic_cast<juce::Label*> (child) != nullptr && dynamic_cast<juce::Label*> (child)->getText().isNotEmpty());

            if (control)
                choices.emplace_back (child->getName() + " " + child->getTitle(), page->getLocalArea (child, child->getLocalBounds()));
            else
                collect (*child);
        }
    };
    collect (*ui.settingsComponent);
    ASSERT_GE (choices.size(), 2u) << "at least the device type and its caption";
    uiTest::writeSnapshot (ui, "device_settings_page");

    for (auto* own : ownControls)
        for (auto& [name, area] : choices)
            EXPECT_FALSE (own->getBounds().intersects (area))
                << own->getComponentID() << " " << own->getBounds().toString() << " covers " << name << " " << area.toString();
}
