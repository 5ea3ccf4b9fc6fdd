/*
 * Compares the MIDI device lists at each update with those seen last time and acts only on a list
 * that changed. On inputs, a shrinking list disables the vanished devices after noting which were
 * enabled, and any other change enables the noted ones again. On outputs, the last non-empty
 * default is remembered and selected again when it is listed, reopened if it was absent before.
 * outputsSeen, set after the first update, keeps that first look from counting any output as
 * returned.
 */
#include "standalone/MidiDeviceFollowUp.h"

namespace TylStandalone
{
    namespace
    {
        bool containsIdentifier (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier)
        {
            for (const auto& device : list)
                if (device.identifier == identifier)
                    return true;

            return false;
        }
    }

    void MidiDeviceFollowUp::update (const juce::Array<juce::MidiDeviceInfo>& midiInputDevices,
                                     const juce::Array<juce::MidiDeviceInfo>& midiOutputDevices,
                                     Devices& devices)
    {
        if (midiInputDevices != lastMidiInputDevices)
            followInputs (midiInputDevices, devices);

        if (midiOutputDevices != lastMidiOutputDevices)
            followOutputs (midiOutputDevices, devices);

        outputsSeen = true;
    }

    void MidiDeviceFollowUp::followInputs (const juce::Array<juce::MidiDeviceInfo>& midiInputDevices, Devices& devices)
    {
        // Any change that does not shrink the list, including one with the same count, takes the
        // reopen branch below.
        if (midiInputDevices.size() < lastMidiInputDevices.size())
        {
            // Only what was enabled at this removal comes back later.
            midiInputsToReopen.clear();

            for (const auto& device : lastMidiInputDevices)
                if (devices.isMidiInputEnabled (device.identifier))
                    midiInputsToReopen.add (device.identifier);

            // Disabled by the old list, so only devices missing now are switched off; they were
            // already noted above if they were enabled.
            for (const auto& device : lastMidiInputDevices)
                if (! midiInputDevices.contains (device))
                    devices.setMidiInputEnabled (device.identifier, false);
        }
        else
        {
            // Kept: a device that returns later than another is enabled then.
            for (const auto& identifier : midiInputsToReopen)
                devices.setMidiInputEnabled (identifier, true);
        }

        lastMidiInputDevices = midiInputDevices;
    }

    void MidiDeviceFollowUp::followOutputs (const juce::Array<juce::MidiDeviceInfo>& midiOutputDevices, Devices& devices)
    {
        const auto currentDefault = devices.getDefaultMidiOutputIdentifier();

        // An empty default keeps the earlier remembered output, so a default lost along with its
        // device can still be selected when it comes back.
        if (currentDefault.isNotEmpty())
            rememberedMidiOutput = currentDefault;

        for (const auto& device : midiOutputDevices)
        {
            if (device.identifier != rememberedMidiOutput)
                continue;

            // The device manager keeps a vanished default output as its default,
            // so selecting it again alone would keep the dead port.
            const bool returned = outputsSeen && ! containsIdentifier (lastMidiOutputDevices, device.identifier);

            // Selects when the device returned, reopening its port, or when it is listed but not
            // the current default; a current default that never left is not touched.
            if (returned || device.identifier != currentDefault)
                devices.selectDefaultMidiOutput (device.identifier, returned);
        }

        lastMidiOutputDevices = midiOutputDevices;
    }
}
