#include "processor/playback/VoiceMonitor.h"

VoiceMonitor::VoiceMonitor() = default;
VoiceMonitor::~VoiceMonitor() = default;

void VoiceMonitor::drawPianoRoll (const juce::MidiFile& file)
{
    pianoRollFile = file;
    pianoRollShown = true;
    listeners.call ([] (Listener& listener) { listener.pianoRollChanged(); });
}

void VoiceMonitor::clearPianoRoll()
{
    auditionMode = false;
    pianoRollFile = juce::MidiFile();
    pianoRollShown = false;
    listeners.call ([] (Listener& listener) { listener.pianoRollChanged(); });
}
