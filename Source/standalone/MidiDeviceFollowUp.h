#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace TylStandalone
{
    // Follows MIDI devices that are unplugged and plugged in again: an input
    // that was enabled when a device went away is enabled again once the
    // device count grows back, and the default MIDI output is selected again
    // when it returns. New devices are never enabled here: the user chooses
    // them in the device settings. The plug-in holder runs update() once a
    // second. Message thread only.
    class MidiDeviceFollowUp
    {
    public:
        // What the follow-up switches: the holder's device manager (or a test's
        // stand-in).
        class Devices
        {
        public:
            virtual ~Devices() = default;

            virtual bool isMidiInputEnabled (const juce::String& identifier) const = 0;
            virtual void setMidiInputEnabled (const juce::String& identifier, bool enabled) = 0;

            // Empty when there is no default MIDI output.
            virtual juce::String getDefaultMidiOutputIdentifier() const = 0;

            // Makes the device the default MIDI output. With reopen, the port
            // is opened anew even when it already is the default: the old port
            // lost its connection when the device went away.
            virtual void selectDefaultMidiOutput (const juce::String& identifier, bool reopen) = 0;
        };

        // The device lists as they stand now (two lists are the same when they
        // hold the same devices, by name and identifier, in the same order).
        void update (const juce::Array<juce::MidiDeviceInfo>& midiInputDevices,
                     const juce::Array<juce::MidiDeviceInfo>& midiOutputDevices,
                     Devices& devices);

        // MIDI inputs and outputs seen at the last update.
        juce::Array<juce::MidiDeviceInfo> lastMidiInputDevices;
        juce::Array<juce::MidiDeviceInfo> lastMidiOutputDevices;

        // Identifier of the last non-empty default MIDI output.
        juce::String rememberedMidiOutput;

        // Identifiers of the inputs that were enabled when a device last went away.
        juce::StringArray midiInputsToReopen;

    private:
        void followInputs (const juce::Array<juce::MidiDeviceInfo>& midiInputDevices, Devices& devices);
        void followOutputs (const juce::Array<juce::MidiDeviceInfo>& midiOutputDevices, Devices& devices);

        // The first update only takes note of the outputs: nothing has returned yet.
        bool outputsSeen = false;
    };
}
