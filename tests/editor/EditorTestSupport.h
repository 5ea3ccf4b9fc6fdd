#pragma once

#include "editor/PluginEditor.h"
#include "parameters/NamedResources.h"
#include "parameters/ParameterTable.h"
#include "platform/UserFolders.h"
#include "processor/ProcessorTestSupport.h"
#include "support/DesktopWindowSupport.h"
#include "support/HeadlessWindow.h"
#include "support/ScratchFolder.h"
#include "ui/UiTestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Shared by the editor's tests: a processor in a settings folder of its own
// with its editor, built from a small main layout in tests/data/editor (or,
// for the snapshots, from the embedded main layout once it exists).
namespace editorTest
{
    inline const juce::MemoryBlock& fixtureLayout()
    {
        static const juce::MemoryBlock text = []
        {
            juce::MemoryBlock block;
            juce::File (MRV_TEST_DATA_DIR).getChildFile ("editor/EditorLayout.xml").loadFileAsData (block);
            block.append ("", 1);   // resources end in a zero byte
            return block;
        }();

        return text;
    }

    inline bool mainLayoutIsEmbedded()
    {
        int size = 0;
        return getNamedResource ("MRVII_xml", size) != nullptr && size > 0;
    }

    // The fixture as "MRVII.xml"; every other resource as embedded.
    inline const char* fixtureLookup (const char* lookupName, int& sizeInBytes)
    {
        if (juce::String (lookupName) == "MRVII_xml")
        {
            sizeInBytes = (int) fixtureLayout().getSize() - 1;
            return static_cast<const char*> (fixtureLayout().getData());
        }

        return getNamedResource (lookupName, sizeInBytes);
    }

    enum class Layout { fixture, embeddedWhenPresent, missing };

    // The first component with the ID among the parent's descendants.
    inline juce::Component* findControlIn (juce::Component& parent, const juce::String& id)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getComponentID() == id)
                return child;

            if (auto* found = findControlIn (*child, id))
                return found;
        }

        return nullptr;
    }

    class EditorFixture
    {
    public:
        explicit EditorFixture (Layout layout = Layout::fixture)
        {
            // No test opens a real chooser: each request is kept with its
            // completion, which the test calls with the files "chosen".
            FileChooserCommands::launcher = [this] (const auto& request, auto completion)
            {
                lastChooser = request;
                chooserCompletion = std::move (completion);
                ++choosersOpened;
            };

            if (layout == Layout::fixture || (layout == Layout::embeddedWhenPresent && ! mainLayoutIsEmbedded()))
                PluginProjectAudioProcessorEditor::layoutResources = fixtureLookup;
            else if (layout == Layout::missing)
                PluginProjectAudioProcessorEditor::layoutResources = [] (const char*, int& size) -> const char*
                {
                    size = 0;
                    return nullptr;
                };
        }

        ~EditorFixture()
        {
            closeEditor();
            PluginProjectAudioProcessorEditor::layoutResources = nullptr;
            FileChooserCommands::launcher = nullptr;
        }

        PluginProjectAudioProcessor& processor() { return owner.get(); }
        processorTest::ProcessorFixture& processorSide() { return owner; }

        // As a host asks for it: the processor records it as its editor and
        // sends it its messages.
        PluginProjectAudioProcessorEditor& openEditor()
        {
            closeEditor();
            editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor().createEditorIfNeeded()));
            jassert (editor != nullptr);
            return *editor;
        }

        void closeEditor() { editor.reset(); }

        PluginProjectAudioProcessorEditor& get() { return *editor; }
        PluginUI& ui() { return *editor->pluginUI; }

        // The first control with the ID on any page (the tab component holds
        // only the page shown).
        template <typename ControlType = juce::Component>
        ControlType* control (const juce::String& id)
        {
            for (auto* panel : ui().getPanels())
                if (auto* found = findIn (*panel, id))
                    return dynamic_cast<ControlType*> (found);

            return nullptr;
        }

        juce::String currentTabName() { return ui().tabs->getCurrentTabName(); }

        // The last chooser opened and its completion.
        PluginProjectAudioProcessorEditor::FileChooserRequest lastChooser;
        PluginProjectAudioProcessorEditor::FileChooserCompletion chooserCompletion;
        int choosersOpened = 0;

        // Answers the last chooser as the user would: with a file, or
        // cancelled (no file).
        void choose (const juce::File& file)
        {
            ASSERT_TRUE (chooserCompletion != nullptr);
            chooserCompletion (juce::Array<juce::URL> { juce::URL (file) });
        }

        void cancelChooser()
        {
            ASSERT_TRUE (chooserCompletion != nullptr);
            chooserCompletion ({});
        }

        float parameterValue (const char* id) { return owner.value (id); }

        // Runs one refresh now, whatever the time since the last one.
        void refreshNow()
        {
            editor->lastFrameTimeMs = juce::Time::getMillisecondCounterHiRes() - 1000.0;
            editor->refreshMeters();
        }

    private:
        static juce::Component* findIn (juce::Component& parent, const juce::String& id) { return findControlIn (parent, id); }

        processorTest::ProcessorFixture owner;
        std::unique_ptr<PluginProjectAudioProcessorEditor> editor;
    };

    // The editor as a musician meets it: the embedded main layout, an engine
    // prepared, the welcome page off, inside a window of the test's own that
    // takes real mouse input. whyNot() says why it cannot run here (no
    // display, no main layout): the test then skips.
    class EditorInWindow
    {
    public:
        juce::String whyNot() const
        {
            if (! prepareDesktopForTestWindows())
                return "mouse input needs a display: run under Xvfb";

            return mainLayoutIsEmbedded() ? juce::String() : juce::String ("needs the main layout");
        }

        void open()
        {
            fixture.processorSide().prepare (44100.0, 512);
            fixture.processor().setGlobalSetting ("HideWelcome", "1");
            window = std::make_unique<uiTest::HeadlessWindow> (fixture.openEditor());
            processorTest::deliverMessages();
        }

        PluginProjectAudioProcessorEditor& editor() { return fixture.get(); }

        EditorFixture fixture { Layout::embeddedWhenPresent };
        std::unique_ptr<uiTest::HeadlessWindow> window;   // goes before the editor
    };

    // A small window the editor placed on one of its pages hides what lies
    // under it: over the page it looks as it does on its own, pixel for
    // pixel. (And the page has something there to hide: without the window
    // the place looks different.)
    inline void expectHidesThePageUnderIt (juce::Component& editor, juce::Component& window)
    {
        ASSERT_TRUE (window.isVisible());
        const auto place = editor.getLocalArea (window.getParentComponent(), window.getBounds());
        const auto alone = window.createComponentSnapshot (window.getLocalBounds());
        const auto over = editor.createComponentSnapshot (place);
        EXPECT_EQ (uiTest::changedShare (alone, over, alone.getBounds(), 1), 0.0f) << "the page shows through";

        window.setVisible (false);
        const auto without = editor.createComponentSnapshot (place);
        window.setVisible (true);
        EXPECT_GT (uiTest::changedShare (alone, without, alone.getBounds()), 0.2f) << "nothing on the page there";
    }

    // A fresh home folder, as a new user's: HOME points at an empty folder
    // of its own and the desktop names no folders (no user-dirs.dirs in the
    // settings folder's parent, no XDG_*_DIR variables), until the test adds
    // them. Restores everything afterwards.
    class FreshHome
    {
    public:
        FreshHome()
        {
            for (const char* name : variables)
            {
                const char* value = std::getenv (name);
                saved.push_back ({ name, value != nullptr, value != nullptr ? std::string (value) : std::string() });

                if (std::string (name) != "HOME")
                    ::unsetenv (name);
            }

            home = folder.getFolder().getChildFile ("home");
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        ~FreshHome()
        {
            for (const auto& variable : saved)
            {
                if (variable.wasSet)
                    ::setenv (variable.name, variable.value.c_str(), 1);
                else
                    ::unsetenv (variable.name);
            }
        }

        // A folder below home, made.
        juce::File makeFolder (const juce::String& relativePath) const
        {
            auto made = home.getChildFile (relativePath);
            made.createDirectory();
            return made;
        }

        // The desktop's own folder names, as its user-dirs.dirs holds them.
        void writeUserDirs (const juce::String& lines) const
        {
            platform::getUserDirsFile().replaceWithText (lines);
        }

        const juce::File& getHome() const { return home; }

    private:
        static constexpr const char* variables[] { "HOME", "XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR" };

        struct Saved
        {
            const char* name;
            bool wasSet;
            std::string value;
        };
        std::vector<Saved> saved;
        ScratchFolder folder;
        juce::File home;
    };

    // One start of the instrument: a processor and its open editor (built
    // from the fixture layout) in whatever settings folder the test set up
    // (a ScratchConfigHome of its own), so that a test sees what is kept
    // from one start to the next. Ending it closes both, as a host does.
    class OneStart
    {
    public:
        OneStart()
        {
            processorTest::keepVersion1TablesAlive();
            PluginProjectAudioProcessorEditor::layoutResources = fixtureLookup;
            processor = std::make_unique<PluginProjectAudioProcessor>();
            editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            jassert (editor != nullptr);
        }

        ~OneStart()
        {
            editor.reset();
            processor.reset();
            PluginProjectAudioProcessorEditor::layoutResources = nullptr;
        }

        std::unique_ptr<PluginProjectAudioProcessor> processor;
        std::unique_ptr<PluginProjectAudioProcessorEditor> editor;
    };
}
