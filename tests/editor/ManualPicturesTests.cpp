#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "ui/UiTestHelpers.h"

// The manual's pictures are parts of the editor's own pages, cut out of the
// built window so that they follow the artwork. scripts/make_manual_pictures.sh
// runs this test with MRV_MANUAL_PICTURES_DIR set to the manual's picture
// folder; in every other run the pictures go to the test's snapshot folder,
// and the test checks that each region still shows the controls it names.
namespace
{
struct ManualPicture
{
    const char* fileName;
    const char* panelId;
    juce::Rectangle<int> area;   // in layout pixels of the 1024 x 768 window
    float scale;
    const char* controlInside;   // a control the picture must show
};

const ManualPicture manualPictures[] =
{
    { "main_top.jpg",             "panel_main",         { 0, 0, 1024, 112 },  0.85f, "cmb_SelectProgram" },
    { "main_aux_buttons.jpg",     "panel_main",         { 740, 72, 172, 48 }, 1.0f,  "btn_Randomize" },
    { "main_view_mode.jpg",       "panel_main",         { 364, 503, 296, 52 }, 1.0f, "btn_DbView1" },
    { "main_drawbar_presets.jpg", "panel_main",         { 40, 434, 944, 62 }, 0.85f, "btn_DbPresetUpper5" },
    { "main_split_octave.jpg",    "panel_main",         { 364, 378, 296, 62 }, 1.0f, "btn_Split" },
    { "remote_input_icon.jpg",    "panel_edit_effects", { 828, 48, 188, 114 }, 1.0f, "btn_Network_open" },
    { "session_recorder.jpg",     "panel_audition",     { 0, 0, 1024, 768 },  0.6f,  "btn_SessionRecorder" },
};

juce::File pictureFolder()
{
    const auto requested = juce::SystemStats::getEnvironmentVariable ("MRV_MANUAL_PICTURES_DIR", {});

    if (requested.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (requested);

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
               .getParentDirectory().getChildFile ("snapshots").getChildFile ("manual");
}
}

TEST (ManualPictures, CutFromTheEditorPages)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    editorTest::EditorFixture fixture (editorTest::Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    ASSERT_EQ (editor.getWidth(), 1024);

    // The program selector shows the current program once its message is in.
    processorTest::deliverMessages();

    const auto folder = pictureFolder();
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& picture : manualPictures)
    {
        SCOPED_TRACE (picture.fileName);
        fixture.ui().selectPanelById (picture.panelId);

        auto* control = fixture.control (picture.controlInside);
        ASSERT_NE (control, nullptr);
        EXPECT_TRUE (picture.area.contains (control->getBoundsInParent()));

        const auto cut = editor.createComponentSnapshot (picture.area, true, picture.scale);
        EXPECT_EQ (cut.getWidth(), juce::roundToInt ((float) picture.area.getWidth() * picture.scale));
        EXPECT_GT (uiTest::countColours (cut), 8);

        auto file = folder.getChildFile (picture.fileName);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());

        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.9f);
        EXPECT_TRUE (jpeg.writeImageToStream (cut, stream));

        // Beside the test's snapshots, a lossless copy to look at.
        if (juce::SystemStats::getEnvironmentVariable ("MRV_MANUAL_PICTURES_DIR", {}).isEmpty())
        {
            auto copy = folder.getChildFile (picture.fileName).withFileExtension ("png");
            copy.deleteFile();
            juce::FileOutputStream copyStream (copy);
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (cut, copyStream));
        }
    }
}
