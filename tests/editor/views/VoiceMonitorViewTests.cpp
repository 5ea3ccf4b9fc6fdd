#include "editor/views/VoiceMonitorView.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
    juce::MidiFile fileOf (const juce::MidiMessageSequence& track)
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);
        file.addTrack (track);
        return file;
    }

    // The processor's colours.
    void useProcessorColours (VoiceMonitorView& view)
    {
        view.backgroundColour = juce::Colour (0xff2c2a2a);
        view.barColour = juce::Colour (0xff404040);
        view.positionColour = juce::Colour (0xffbaf4ff);
        view.rollBackgroundColour = juce::Colour (0xff2c2a2a);
        view.noteColour = juce::Colour (0xffb6d4d0);
    }

    // The model with the view that shows it.
    struct Audition
    {
        VoiceMonitor model;
        VoiceMonitorView view { model };
    };
}

TEST (VoiceMonitorView, SingleNoteSpansTheRollWithTwentyFiveRows)
{
    Audition audition;
    auto& view = audition.view;
    auto& model = audition.model;
    view.setSize (600, 240);
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    model.drawPianoRoll (fileOf (track));
    ASSERT_TRUE (view.pianoRoll.isValid());

    // Range 48..72, so the row is 240 / 24 = 10 pixels, at y = 12 x (0 - 230) / 24 + 230 = 115.
    const auto note = view.noteColour.withBrightness (1.0f);
    const auto inside = view.pianoRoll.getPixelAt (300, 120);
    EXPECT_NEAR (inside.getBrightness(), note.getBrightness(), 0.02f);
    EXPECT_EQ (view.pianoRoll.getPixelAt (300, 110), view.rollBackgroundColour);
    EXPECT_EQ (view.pianoRoll.getPixelAt (300, 126), view.rollBackgroundColour);

    // From x = 0 to width - 1, outlined in black (one note, tall rows).
    const float fill = view.pianoRoll.getPixelAt (300, 120).getBrightness();
    EXPECT_LT (view.pianoRoll.getPixelAt (0, 120).getBrightness(), 0.5f * fill);
    EXPECT_LT (view.pianoRoll.getPixelAt (598, 120).getBrightness(), 0.5f * fill);
    EXPECT_FLOAT_EQ (view.pianoRoll.getPixelAt (5, 120).getBrightness(), fill);
    EXPECT_FLOAT_EQ (view.pianoRoll.getPixelAt (596, 120).getBrightness(), fill);
    EXPECT_EQ (view.pianoRoll.getPixelAt (599, 120), view.rollBackgroundColour);
}

TEST (VoiceMonitorView, ManyNotesAreNotOutlinedAndQuietOnesStayHalfBright)
{
    Audition audition;
    auto& view = audition.view;
    auto& model = audition.model;
    view.setSize (600, 200);
    juce::MidiMessageSequence track;
    for (int i = 0; i < 200; ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 40, (juce::uint8) 32), i * 120.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 40 + i % 40), i * 120.0 + 100.0);
    }
    model.drawPianoRoll (fileOf (track));

    // 600 / 200 = 3: no outlines darken the notes, whose brightness is
    // 0.5 for velocity 32 (edges blend with the background).
    int notePixels = 0;
    float brightest = 0.0f;
    float darkest = 1.0f;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 600; ++x)
        {
            const auto pixel = view.pianoRoll.getPixelAt (x, y);
            darkest = std::min (darkest, pixel.getBrightness());
            if (pixel != view.rollBackgroundColour)
            {
                ++notePixels;
                brightest = std::max (brightest, pixel.getBrightness());
            }
        }
    EXPECT_GT (notePixels, 1000);
    EXPECT_NEAR (brightest, 0.5f, 0.005f);
    EXPECT_GE (darkest, view.rollBackgroundColour.getBrightness() - 0.005f);
}

TEST (VoiceMonitorView, FilesWithoutNotesOrWithoutTimeDrawSafely)
{
    Audition audition;
    auto& view = audition.view;
    auto& model = audition.model;
    view.setSize (300, 100);

    model.drawPianoRoll (juce::MidiFile());
    EXPECT_FALSE (view.pianoRoll.isValid());

    juce::MidiMessageSequence controllersOnly;
    controllersOnly.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10.0);
    model.drawPianoRoll (fileOf (controllersOnly));
    EXPECT_EQ (uiTest::countColours (view.pianoRoll), 1);

    // Every event at one time: notes at the left edge, nothing divided by zero.
    juce::MidiMessageSequence chord;
    for (int note : { 60, 64, 67 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
    model.drawPianoRoll (fileOf (chord));
    EXPECT_NE (view.pianoRoll.getPixelAt (1, 45), view.rollBackgroundColour);   // note 64: rows 40..50
    EXPECT_EQ (view.pianoRoll.getPixelAt (200, 45), view.rollBackgroundColour);

    Audition unsized;
    unsized.model.drawPianoRoll (fileOf (chord));
    EXPECT_FALSE (unsized.view.pianoRoll.isValid());
}

TEST (VoiceMonitorView, ClicksSeekInAuditionModeAndDropsTakeOneMidiFile)
{
    Audition audition;
    auto& view = audition.view;
    auto& model = audition.model;
    view.setSize (600, 100);

    std::vector<float> seeks;
    int clicks = 0;
    model.onSeek = [&seeks] (float fraction) { seeks.push_back (fraction); };
    view.onClick = [&clicks] (const juce::MouseEvent&) { ++clicks; };

    auto clickAt = [&view] (float x)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> where (x, 50.0f);
        view.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        &view, &view, now, where, now, 1, false));
    };

    clickAt (150.0f);
    EXPECT_TRUE (seeks.empty());
    EXPECT_EQ (clicks, 1);

    model.auditionMode = true;
    clickAt (150.0f);
    ASSERT_EQ (seeks.size(), 1u);
    EXPECT_FLOAT_EQ (seeks[0], 0.25f);

    EXPECT_FALSE (view.isInterestedInFileDrag ({ "/tmp/a.mid" })) << "nobody listens yet";

    juce::String dropped;
    model.onFileDropped = [&dropped] (const juce::String& path) { dropped = path; };
    EXPECT_TRUE (view.isInterestedInFileDrag ({ "/tmp/SONG.MID" }));
    EXPECT_FALSE (view.isInterestedInFileDrag ({ "/tmp/a.mid", "/tmp/b.mid" }));
    EXPECT_FALSE (view.isInterestedInFileDrag ({ "/tmp/a.midi" }));
    EXPECT_FALSE (view.isInterestedInFileDrag ({ "/tmp/a.wav" }));

    view.filesDropped ({ "/tmp/SONG.MID" }, 10, 10);
    EXPECT_EQ (dropped, "/tmp/SONG.MID");
}

TEST (VoiceMonitorView, SnapshotOfARollWithItsPosition)
{
    Audition audition;
    auto& view = audition.view;
    auto& model = audition.model;
    useProcessorColours (view);
    view.setSize (640, 200);

    juce::MidiMessageSequence track;
    juce::Random random (7);
    for (int bar = 0; bar < 16; ++bar)
        for (int beat = 0; beat < 4; ++beat)
        {
            const double start = (bar * 4 + beat) * 480.0;
            const int root = 48 + (bar % 4) * 3;
            for (int note : { root, root + 4, root + 7, root + 24 - beat * 2 })
            {
                track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (40 + random.nextInt (87))), start);
                track.addEvent (juce::MidiMessage::noteOff (1, note), start + 400.0);
            }
        }
    model.drawPianoRoll (fileOf (track));

    float position = 0.4f;
    model.getPosition = [&position] { return position; };
    model.auditionMode = true;
    view.refresh();
    EXPECT_FLOAT_EQ (view.position, 0.4f);

    const auto file = uiTest::writeSnapshot (view, "VoiceMonitor");
    EXPECT_TRUE (file.existsAsFile());
    const auto image = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (256, 5), view.positionColour);

    model.clearPianoRoll();
    EXPECT_FALSE (model.auditionMode);
    EXPECT_FALSE (view.pianoRoll.isValid());
}
