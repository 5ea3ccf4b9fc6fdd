// A host's touch and latch automation records a control's change from the
// gesture the plug-in announces: a drawbar dragged with the mouse in the
// hosted editor must reach the host as one begin, its values, one end.
// Both formats, the mouse as real X events through the editor's window.

#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/DesktopWindowSupport.h"
#include "../support/X11PointerEvents.h"
#include "../ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include "parameters/ParameterTable.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
    enum class Format { vst3, vst2 };

    std::string formatName (const testing::TestParamInfo<Format>& info)
    {
        return info.param == Format::vst3 ? "VST3" : "VST2";
    }

    // A settings folder of the test's own: the main page at 1:1 with nothing
    // over it. Restores XDG_CONFIG_HOME afterwards.
    class FreshSettings
    {
    public:
        // Takes the previous XDG_CONFIG_HOME, if any, before pointing the variable at a folder
        // named with a fresh Uuid. That folder lies under the previous value when it is an
        // absolute path, and under the temp directory otherwise, so runs never share settings.
        FreshSettings()
        {
            if (const char* current = std::getenv ("XDG_CONFIG_HOME"))
                previous = current;

            const auto base = juce::File::isAbsolutePath (juce::String (previous))
                                  ? juce::File (juce::String (previous))
                                  : juce::File::getSpecialLocation (juce::File::tempDirectory);
            folder = base.getChildFile ("gestures-" + juce::Uuid().toString());
            ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);

            // Builds the globals file as a PROPERTIES element with one VALUE child per key, each
            // holding its "name" and "val" attributes.
            juce::XmlElement globals ("PROPERTIES");

            for (auto [key, value] : { std::pair { "WindowSize", "3" }, std::pair { "HideWelcome", "1" } })
            {
                auto* element = globals.createNewChildElement ("VALUE");
                element->setAttribute ("name", key);
                element->setAttribute ("val", value);
            }

            // createDirectory also makes the Uuid folder above, which the constructor never
            // creates on its own.
            const auto settings = folder.getChildFile ("Tylwerk/MRV-II");
            settings.createDirectory();
            globals.writeTo (settings.getChildFile ("MRV-II.globals"));
        }

        // A previous value that was set but empty is treated like no value, so the variable is
        // unset rather than restored as empty.
        ~FreshSettings()
        {
            if (previous.empty())
                ::unsetenv ("XDG_CONFIG_HOME");
            else
                ::setenv ("XDG_CONFIG_HOME", previous.c_str(), 1);

            folder.deleteRecursively();
        }

    private:
        std::string previous;
        juce::File folder;
    };

    // A drawbar of the main page where the shipped layout places it.
    struct LayoutDrawbar
    {
        juce::String id;
        juce::Rectangle<int> bounds;
        bool reversed = false;
    };

    // Walks the layout from MainWindow to the control with ID panel_main and then to the one with
    // the given id; it returns nullopt if the file does not parse or any step is missing.
    std::optional<LayoutDrawbar> mainPageDrawbar (const juce::String& id)
    {
        const auto layout = juce::parseXML (juce::File (MRV_RESOURCES_DIR).getChildFile ("layouts/MRVII.xml"));
        auto* mainWindow = layout != nullptr ? layout->getChildByName ("MainWindow") : nullptr;
        auto* mainPage = mainWindow != nullptr ? mainWindow->getChildByAttribute ("ID", "panel_main") : nullptr;
        auto* control = mainPage != nullptr ? mainPage->getChildByAttribute ("ID", id) : nullptr;

        if (control == nullptr)
            return std::nullopt;

        // reversed is true only when an ImgKnob child has Action="Reversed"; a control without an
        // ImgKnob child reads as not reversed.
        const auto* knob = control->getChildByName ("ImgKnob");
        return LayoutDrawbar { id,
                               { control->getIntAttribute ("PosX"), control->getIntAttribute ("PosY"),
                                 control->getIntAttribute ("Width"), control->getIntAttribute ("Height") },
                               knob != nullptr && knob->getStringAttribute ("Action") == "Reversed" };
    }

    // What the host hears, in order, for every parameter.
    struct HostLog : public juce::AudioProcessorListener
    {
        // Each event is logged as its kind letter followed by the parameter index. For index 12
        // that gives "v12", "b12" and "e12".
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("v", index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("b", index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("e", index); }

        void add (const char* kind, int index) { events.add (kind + juce::String (index)); }

        // Counts exact matches only, so "v1" never counts "v12".
        int count (const char* kind, int index) const
        {
            const auto event = kind + juce::String (index);
            int n = 0;
            for (auto& e : events)
                n += e == event ? 1 : 0;
            return n;
        }

        // Selects events by prefix. Every kind is one letter, so "b" keeps only the begin events,
        // of every parameter.
        juce::StringArray eventsOfKind (const char* kind) const
        {
            juce::StringArray found;
            for (auto& event : events)
                if (event.startsWith (kind))
                    found.add (event);
            return found;
        }

        juce::StringArray events;
    };
}

class HostedEditorGestures : public testing::TestWithParam<Format> {};

TEST_P (HostedEditorGestures, ADrawbarDraggedWithTheMouseIsOneGestureAtTheHost)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "the editor needs a display: run under Xvfb";

    // Declared before the format and the instance, so the settings folder and globals file exist
    // before the plug-in loads.
    FreshSettings settings;

    std::unique_ptr<juce::AudioPluginFormat> format;
    if (GetParam() == Format::vst3)
        format = std::make_unique<juce::VST3PluginFormat>();
    else
        format = std::make_unique<juce::VSTPluginFormat>();

    // The VST3 bundle through the recorder (see the host tests' main).
    const juce::String path = GetParam() == Format::vst3 ? MRV_RECORDED_VST3_BUNDLE : MRV_VST2_LIBRARY;
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, path);
    // The path must hold exactly one plug-in description, or the rest of the test has nothing to
    // load.
    ASSERT_EQ (found.size(), 1) << "no plug-in at " << path;

    juce::String error;
    auto instance = format->createInstanceFromDescription (*found[0], 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->enableAllBuses();
    instance->prepareToPlay (44100.0, 512);

    const auto drawbar = mainPageDrawbar ("sld_db_up_b3");
    ASSERT_TRUE (drawbar.has_value()) << "the main layout places no Upper B 8' drawbar";

    // The host's parameter of the drawbar: the instrument's parameters come
    // first, in table order, before any the wrapper adds.
    auto* parameter = instance->getParameters()[findParameterIndex (drawbar->id)];
    // A null here means findParameterIndex returned an index past the host's parameter list.
    ASSERT_NE (parameter, nullptr);
    ASSERT_EQ (parameter->getName (64), "Drawbar Upper B 8'");
    // The listener reports getParameterIndex values, so the log is matched against this index, not
    // the table index.
    const int index = parameter->getParameterIndex();

    HostLog host;
    instance->addListener (&host);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // Waits up to 5 s for the editor to reach 1024 x 768, then 300 ms more for it to settle. The
    // log is then cleared, so events from opening the editor are not counted.
    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return editor->getWidth() == 1024 && editor->getHeight() == 768; }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    host.events.clear();

    // Pulled out further (down the strip, a reversed knob) when it stands in
    // the upper half, pushed in otherwise: either way the value moves.
    const float before = parameter->getValue();
    // dy is negative (up) only when lower equals reversed. With before 0.8 on a reversed knob,
    // lower is true and dy is -60; on a plain one dy is +60. With before 0.2 on a reversed knob,
    // dy is +60.
    const bool lower = before > 0.5f;
    const int dy = (lower == drawbar->reversed ? -1 : 1) * 60;
    const auto centre = drawbar->bounds.getCentre();
    auto* window = editor->getPeer();
    ASSERT_NE (window, nullptr);

    // The drag is made in 12 steps from the drawbar's centre, with 20 ms of message loop between
    // steps so the editor handles each motion.
    ASSERT_TRUE (x11Test::dragWithLeftButton ((unsigned long) (juce::pointer_sized_uint) window->getNativeHandle(),
                                              centre.x, centre.y, 0, dy, 12,
                                              [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }));

    // This wait is not asserted. A missing end event shows up in the checks below, and the extra
    // 200 ms lets late events reach the log.
    uiTest::dispatchUntil ([&] { return host.count ("e", index) > 0; }, 3000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    const juce::String b = "b" + juce::String (index), v = "v" + juce::String (index), e = "e" + juce::String (index);
    // Joined with spaces, two begins would read "b12 b12", so equality means exactly one begin for
    // this parameter and none for any other.
    EXPECT_EQ (host.eventsOfKind ("b").joinIntoString (" "), b) << host.events.joinIntoString (" ");
    EXPECT_EQ (host.eventsOfKind ("e").joinIntoString (" "), e) << host.events.joinIntoString (" ");

    // Values in between, and none of the drawbar's outside the gesture.
    const int begun = host.events.indexOf (b), ended = host.events.indexOf (e);
    EXPECT_GE (host.count ("v", index), 1);

    for (int i = 0; i < host.events.size(); ++i)
        EXPECT_TRUE (host.events[i] != v || (i > begun && i < ended)) << "a value at " << i << " outside " << begun << ".." << ended;

    // The value must really move, by more than 0.05 of the normalised range, not just be
    // announced.
    EXPECT_GT (std::abs (parameter->getValue() - before), 0.05f);

    // The editor goes first. The listener is then removed because host was declared after instance
    // and is destroyed before it.
    editor.reset();
    instance->removeListener (&host);
}

// Runs the test once per format, with the names ending in VST3 or VST2 from formatName.
INSTANTIATE_TEST_SUITE_P (BuiltPlugins, HostedEditorGestures, testing::Values (Format::vst3, Format::vst2), formatName);
