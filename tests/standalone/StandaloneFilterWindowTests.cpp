#include "standalone/StandaloneFilterApp.h"
#include "standalone/StandaloneFilterWindow.h"
#include "standalone/StandaloneSettingsComponent.h"

#include "support/DesktopWindowSupport.h"
#include "support/ScratchConfigHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    using TylStandalone::StandaloneFilterWindow;
    using TylStandalone::StandalonePluginHolder;

    class StandaloneFilterWindowTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! prepareDesktopForTestWindows())
                GTEST_SKIP() << "the main window is a desktop window: run under Xvfb";

            juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        }

        ~StandaloneFilterWindowTest() override
        {
            juce::PluginHostType::jucePlugInClientCurrentWrapperType = previousWrapperType;
        }

        std::unique_ptr<StandaloneFilterWindow> openWindow()
        {
            // Shown, as the application shows it: a hidden window keeps no position.
            auto window = std::make_unique<StandaloneFilterWindow> ("MRV-II", juce::Colours::darkgrey, &settings, false);
            window->setVisible (true);
            return window;
        }

        static juce::Rectangle<int> primaryUserArea()
        {
            return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        }

        ScratchConfigHome configHome;
        juce::PropertySet settings;
        const juce::AudioProcessor::WrapperType previousWrapperType = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    };

    juce::Rectangle<int> storedBounds (const juce::PropertySet& settings)
    {
        return juce::Rectangle<int>::fromString (settings.getValue ("WindowBounds"));
    }
}

TEST_F (StandaloneFilterWindowTest, FirstOpenIsCentredAtTheEditorSizeAndClosingStoresEverything)
{
    juce::Rectangle<int> openBounds;

    {
        auto window = openWindow();
        openBounds = window->getBounds();

        auto* editor = window->getPluginHolder()->getProcessor()->getActiveEditor();
        ASSERT_NE (editor, nullptr) << "the processor records the window's editor as its active one";
        EXPECT_EQ (window->getContentComponent()->getLocalBounds(), editor->getBounds().withZeroOrigin());
        EXPECT_EQ (window->getContentComponent()->getWidth(), editor->getWidth());

        EXPECT_NEAR (openBounds.getCentreX(), primaryUserArea().getCentreX(), 1);
        EXPECT_NEAR (openBounds.getCentreY(), primaryUserArea().getCentreY(), 1);
        EXPECT_FALSE (window->getWantsKeyboardFocus());
    }

    // "x y width height", nothing more.
    const auto windowBounds = settings.getValue ("WindowBounds");
    EXPECT_EQ (juce::StringArray::fromTokens (windowBounds, " ", "").size(), 4) << windowBounds;
    EXPECT_EQ (storedBounds (settings), openBounds);

    juce::MemoryBlock state;
    EXPECT_TRUE (state.fromBase64Encoding (settings.getValue ("filterState")));
    ASSERT_GT (state.getSize(), 8u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (state.getData()), 0x21324356u) << "a VC2! state block";

    EXPECT_TRUE (settings.containsKey ("audioSetup"));
    EXPECT_EQ (settings.getValue ("shouldMuteInput"), "1");
}

TEST_F (StandaloneFilterWindowTest, StoredBoundsPlaceTheWindowOnlyWhenTheyAreAReachablePosition)
{
    juce::Rectangle<int> centred;
    bool resizable = false;

    {
        auto window = openWindow();
        centred = window->getBounds();
        resizable = window->isEditorResizable();
    }

    const auto area = primaryUserArea();
    const juce::Point<int> storedPosition { area.getX() + 37, area.getY() + 41 };
    const auto storedText = juce::String (storedPosition.x) + " " + juce::String (storedPosition.y) + " 300 200";

    struct Case { juce::String stored; bool placed; };
    const Case cases[] = {
        { storedText, true },
        { storedText + " frame 0 0 0 0", true },
        { "-30000 -30000 300 200", false },
        { "12 34", false },
        { "left top wide high", false },
        { "", false },
    };

    for (const auto& [stored, placed] : cases)
    {
        SCOPED_TRACE (stored);
        settings.setValue ("WindowBounds", stored);

        auto window = openWindow();
        const auto bounds = window->getBounds();

        if (! placed)
        {
            EXPECT_EQ (bounds, centred);
            continue;
        }

        EXPECT_EQ (bounds.getPosition(), storedPosition);

        // A fixed-size editor keeps its size; a resizable one takes the stored size.
        EXPECT_EQ (bounds.getWidth(), resizable ? 300 : centred.getWidth());
        EXPECT_EQ (bounds.getHeight(), resizable ? 200 : centred.getHeight());
    }
}

TEST_F (StandaloneFilterWindowTest, TheEditorFindsTheHolderAndItsSettingsPanelThroughTheWindow)
{
    EXPECT_EQ (TylStandalone::StandaloneFilterApp::createEditorSettingsComponent(), nullptr) << "no window yet";

    {
        auto window = openWindow();
        EXPECT_EQ (StandalonePluginHolder::getInstance(), window->getPluginHolder());

        auto panel = TylStandalone::StandaloneFilterApp::createEditorSettingsComponent();
        auto* settingsPanel = dynamic_cast<StandalonePluginHolder::SettingsComponent*> (panel.get());
        ASSERT_NE (settingsPanel, nullptr);
        EXPECT_EQ (&settingsPanel->getDeviceManager(), &window->getPluginHolder()->getDeviceManager());
        panel = nullptr;

        // In a plug-in there is never a holder, even with such a window around.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST;
        EXPECT_EQ (StandalonePluginHolder::getInstance(), nullptr);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    }

    EXPECT_EQ (StandalonePluginHolder::getInstance(), nullptr);
}

TEST (StandaloneSettingsFolder, IsTheProductFolderDirectlyInTheApplicationDataFolderWhenThereIsOne)
{
    ScratchConfigHome configHome;
    const auto& applicationData = configHome.getFolder();
    const auto separator = juce::File::getSeparatorString();
    const auto makerFolder = applicationData.getChildFile ("Tylwerk").getChildFile ("MRV-II").getFullPathName() + separator;
    const auto directFolder = applicationData.getChildFile ("MRV-II").getFullPathName() + separator;

    EXPECT_EQ (TylStandalone::StandaloneFilterApp::getSettingsFileFolder (applicationData), makerFolder);

    // A file of that name is not a folder to keep settings in.
    ASSERT_TRUE (applicationData.getChildFile ("MRV-II").replaceWithText ("x"));
    EXPECT_EQ (TylStandalone::StandaloneFilterApp::getSettingsFileFolder (applicationData), makerFolder);

    ASSERT_TRUE (applicationData.getChildFile ("MRV-II").deleteFile());
    ASSERT_TRUE (applicationData.getChildFile ("MRV-II").createDirectory());
    EXPECT_EQ (TylStandalone::StandaloneFilterApp::getSettingsFileFolder (applicationData), directFolder);
}
