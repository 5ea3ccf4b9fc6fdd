#include "editor/views/VoiceMonitorView.h"

#include <algorithm>

namespace
{
    constexpr float maximumBarHeight = 200.0f;
    constexpr float velocityToBrightness = 0.007874016f;   // 1 / 127
    constexpr float minimumBrightness = 0.5f;
    constexpr float outlineThickness = 0.75f;
    constexpr int minimumOutlinedNoteWidth = 4;
    constexpr float minimumRowHeight = 2.0f;
    constexpr float minimumNoteWidth = 2.0f;
    constexpr int singleNoteRangeHalf = 12;
    constexpr int numChannels = 16;
    constexpr int numNotes = 128;

    struct RollNote
    {
        double start = 0.0;
        double end = -1.0;   // below start: no note-off
        int note = 0;
        int velocity = 0;
    };
}

VoiceMonitorView::VoiceMonitorView (VoiceMonitor& modelToShow)
    : model (modelToShow)
{
    resized();
    model.addListener (this);
    pianoRollPending = model.hasPianoRoll();
    startTimer (refreshIntervalMs);
}

VoiceMonitorView::~VoiceMonitorView()
{
    stopTimer();
    model.removeListener (this);
}

void VoiceMonitorView::pianoRollChanged()
{
    pianoRollPending = false;

    if (model.hasPianoRoll())
    {
        drawPianoRoll (model.getPianoRollFile());
        return;
    }

    position = 0.0f;
    pianoRoll = juce::Image();
    repaint();
}

void VoiceMonitorView::timerCallback()
{
    refresh();
}

void VoiceMonitorView::refresh()
{
    if (getLevel)
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = getLevel ((int) i);

    if (getCount)
        count = getCount();

    if (model.getPosition)
        position = model.getPosition();

    repaint();
}

void VoiceMonitorView::resized()
{
    barWidth = levels.empty() ? 0.0f : (float) getWidth() / (float) levels.size();
    maxBarHeight = std::min ((float) getHeight(), maximumBarHeight);

    // A view made after the roll was set draws it once it has a size.
    if (pianoRollPending && getWidth() > 0 && getHeight() > 0)
        pianoRollChanged();
}

//==============================================================================
void VoiceMonitorView::drawPianoRoll (const juce::MidiFile& file)
{
    const int width = getWidth();
    const int height = getHeight();

    if (file.getNumTracks() == 0 || width <= 0 || height <= 0)
    {
        repaint();
        return;
    }

    pianoRoll = juce::Image (juce::Image::RGB, width, height, true);

    {
        juce::Graphics g (pianoRoll);
        g.fillAll (rollBackgroundColour);
    }

    juce::MidiMessageSequence merged;

    for (int t = 0; t < file.getNumTracks(); ++t)
        merged.addSequence (*file.getTrack (t), 0.0);

    const int numEvents = merged.getNumEvents();
    const double firstTime = numEvents > 0 ? merged.getEventTime (0) : 0.0;
    const double lastTime = numEvents > 0 ? merged.getEventTime (numEvents - 1) : 0.0;

    // Notes paired with their note-offs in one pass: a note ends at its
    // note-off, or where the same key on the same channel starts again.
    std::vector<RollNote> notes;
    std::vector<int> open ((size_t) (numChannels * numNotes), -1);

    for (int i = 0; i < numEvents; ++i)
    {
        const auto& message = merged.getEventPointer (i)->message;
        const bool noteOn = message.isNoteOn();

        if (! noteOn && ! message.isNoteOff())
            continue;

        const double time = message.getTimeStamp();
        const int noteNumber = message.getNoteNumber() & 0x7f;   // files may carry any byte here
        auto& openNote = open[(size_t) ((message.getChannel() - 1) * numNotes + noteNumber)];

        if (openNote >= 0)
        {
            notes[(size_t) openNote].end = time;
            openNote = -1;
        }

        if (noteOn)
        {
            openNote = (int) notes.size();
            notes.push_back ({ time, -1.0, noteNumber, message.getVelocity() });
        }
    }

    if (notes.empty())
        return;

    int lowest = 127;
    int highest = 0;

    for (const auto& note : notes)
    {
        lowest = std::min (lowest, note.note);
        highest = std::max (highest, note.note);
    }

    if (lowest == highest)
    {
        lowest -= singleNoteRangeHalf;
        highest += singleNoteRangeHalf;
    }
    else
    {
        lowest -= 1;
        highest += 1;
    }

    const float w = (float) width;
    const float h = (float) height;
    const float range = (float) (highest - lowest);
    float rowHeight = h / range;
    rowHeight = rowHeight < minimumRowHeight ? minimumRowHeight : std::min (h / 10.0f, rowHeight);

    const bool outlined = width / (int) notes.size() > minimumOutlinedNoteWidth && rowHeight > (float) minimumOutlinedNoteWidth;

    // All events at one time: every note starts at the left edge.
    const double span = lastTime > firstTime ? lastTime - firstTime : 1.0;
    const auto toX = [firstTime, span, w] (double time) { return (float) ((time - firstTime) * w / span); };

    juce::Graphics g (pianoRoll);

    for (const auto& note : notes)
    {
        const float y = (float) (note.note - lowest) * (0.0f - (h - rowHeight)) / range + (h - rowHeight);
        const float x = toX (note.start);
        const float xEnd = note.end >= note.start ? toX (note.end) : x + 2.0f;
        const float noteWidth = std::max (xEnd - x - 1.0f, minimumNoteWidth);
        const float brightness = juce::jlimit (minimumBrightness, 1.0f, (float) note.velocity * velocityToBrightness);

        g.setColour (noteColour.withBrightness (brightness));
        g.fillRect (x, y, noteWidth, rowHeight);

        if (outlined)
        {
            g.setColour (juce::Colours::black);
            g.drawRect (x, y, noteWidth, rowHeight, outlineThickness);
        }
    }

    repaint();
}

//==============================================================================
void VoiceMonitorView::paint (juce::Graphics& g)
{
    const float width = (float) getWidth();
    const float height = (float) getHeight();

    if (pianoRoll.isValid())
        g.drawImageAt (pianoRoll, 0, 0);
    else
        g.fillAll (backgroundColour);

    if (model.auditionMode)
    {
        g.setColour (positionColour);
        g.fillRect (width * position, 0.0f, 1.0f, height);
    }

    g.setColour (barColour);

    if (getCount)
        g.drawText (juce::String (count), juce::Rectangle<int> (1, 1, 100, 20), juce::Justification::topLeft, true);

    float x = 0.0f;

    for (const float value : levels)
    {
        const float barHeight = maxBarHeight * juce::jlimit (0.0f, 1.0f, value);
        g.fillRect (x, height - barHeight, barWidth, barHeight);
        x += barWidth;
    }
}

void VoiceMonitorView::mouseUp (const juce::MouseEvent& event)
{
    if (model.auditionMode)
    {
        if (model.onSeek && getWidth() > 0)
            model.onSeek ((float) event.x / (float) getWidth());
    }
    else if (onClick)
    {
        onClick (event);
    }
}

bool VoiceMonitorView::isInterestedInFileDrag (const juce::StringArray& files)
{
    return model.onFileDropped != nullptr && files.size() == 1 && files[0].endsWithIgnoreCase (".mid");
}

void VoiceMonitorView::filesDropped (const juce::StringArray& files, int, int)
{
    if (model.onFileDropped && ! files.isEmpty())
        model.onFileDropped (files[0]);
}
