/*
 * Checks the follow-up that, on each update with the current MIDI input and output lists, enables
 * again the inputs that were enabled when their device went away, and opens a remembered default
 * output again when it returns. FakeDevices plays the device manager: it keeps the enabled inputs
 * by identifier, refuses to enable an input that is not plugged in, and counts an output opening
 * when the default changes or a reopen is asked for. Each test passes a series of device lists to
 * one follow-up object, whose remembered state carries from call to call, and then inspects the
 * fake.
 */
#include "standalone/MidiDeviceFollowUp.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
    using TylStandalone::MidiDeviceFollowUp;

    // The identifier is the name with "id-" in front, which matches the ids helper, so "A" becomes
    // "id-A".
    juce::MidiDeviceInfo device (const std::string& name)
    {
        return { juce::String (name), juce::String ("id-" + name) };
    }

    juce::Array<juce::MidiDeviceInfo> deviceList (const std::vector<std::string>& names)
    {
        juce::Array<juce::MidiDeviceInfo> list;
        for (const auto& name : names)
            list.add (device (name));
        return list;
    }

    // The device manager as the follow-up sees it: an input can only be
    // enabled while its device is plugged in (opening fails otherwise), and
    // a vanished default output stays the default until it is replaced.
    class FakeDevices : public MidiDeviceFollowUp::Devices
    {
    public:
        bool isMidiInputEnabled (const juce::String& identifier) const override
        {
            return enabledInputs.count (identifier.toStdString()) > 0;
        }

        // Disabling always erases the input. Enabling works only for a plugged-in identifier, so
        // asking to enable a missing device leaves it off.
        void setMidiInputEnabled (const juce::String& identifier, bool enabled) override
        {
            if (! enabled)
                enabledInputs.erase (identifier.toStdString());
            else if (pluggedIn.contains (identifier))
                enabledInputs.insert (identifier.toStdString());
        }

        juce::String getDefaultMidiOutputIdentifier() const override { return defaultOutput; }

        // Choosing the current identifier again counts an opening only when reopen is true.
        void selectDefaultMidiOutput (const juce::String& identifier, bool reopen) override
        {
            if (identifier != defaultOutput || reopen)
                ++outputOpenings;

            defaultOutput = identifier;
        }

        std::set<std::string> enabledInputs;
        juce::StringArray pluggedIn;
        juce::String defaultOutput;
        int outputOpenings = 0;
    };

    struct InputStep
    {
        std::vector<std::string> pluggedIn;
        std::set<std::string> expectedEnabled;
    };

    struct InputScenario
    {
        const char* name;
        std::set<std::string> enabledAtStart;
        std::vector<InputStep> steps;
    };

    // Builds the expected identifier set with the same "id-" prefix that device uses.
    std::set<std::string> ids (std::initializer_list<const char*> names)
    {
        std::set<std::string> result;
        for (const auto* name : names)
            result.insert (std::string ("id-") + name);
        return result;
    }
}

TEST (MidiDeviceFollowUp, ReenablesOnlyTheInputsThatWereEnabledWhenADeviceWentAway)
{
    // Third scenario traced: A goes while A and B are enabled, and B goes next while only B is
    // enabled. When all return, only B comes back, because A was no longer enabled at the later
    // removal.
    const InputScenario scenarios[] = {
        { "one of two keyboards unplugged and back; a third never enabled stays off",
          ids ({ "A", "B" }),
          { { { "A", "B", "C" }, ids ({ "A", "B" }) },
            { { "B", "C" }, ids ({ "B" }) },
            { { "A", "B", "C" }, ids ({ "A", "B" }) } } },

        { "a new device is never enabled by the follow-up",
          ids ({ "A" }),
          { { { "A" }, ids ({ "A" }) },
            { { "A", "N" }, ids ({ "A" }) } } },

        { "two removals in a row: only what was still enabled at the second comes back",
          ids ({ "A", "B" }),
          { { { "A", "B", "C" }, ids ({ "A", "B" }) },
            { { "B", "C" }, ids ({ "B" }) },
            { { "C" }, ids ({}) },
            { { "A", "B", "C" }, ids ({ "B" }) } } },

        { "two unplugged at once, back one by one: each is enabled when it returns",
          ids ({ "A", "B" }),
          { { { "A", "B", "C" }, ids ({ "A", "B" }) },
            { { "C" }, ids ({}) },
            { { "A", "C" }, ids ({ "A" }) },
            { { "A", "B", "C" }, ids ({ "A", "B" }) } } },
    };

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);

        MidiDeviceFollowUp followUp;
        FakeDevices devices;
        devices.enabledInputs = scenario.enabledAtStart;

        for (size_t step = 0; step < scenario.steps.size(); ++step)
        {
            const auto& [pluggedIn, expectedEnabled] = scenario.steps[step];
            const auto inputs = deviceList (pluggedIn);

            // Refilled before each update, so the fake accepts enabling exactly the devices in
            // this step's list.
            devices.pluggedIn.clear();
            for (const auto& info : inputs)
                devices.pluggedIn.add (info.identifier);

            // No outputs are given, so this run exercises only the inputs.
            followUp.update (inputs, {}, devices);
            EXPECT_EQ (devices.enabledInputs, expectedEnabled) << "after step " << step;
        }
    }
}

TEST (MidiDeviceFollowUp, DefaultOutputIsOpenedAgainWhenItReturns)
{
    MidiDeviceFollowUp followUp;
    FakeDevices devices;
    devices.defaultOutput = "id-X";

    followUp.update ({}, deviceList ({ "X", "Y" }), devices);
    EXPECT_EQ (devices.outputOpenings, 0) << "the output chosen at start is left alone";

    followUp.update ({}, deviceList ({ "X", "Y", "Z" }), devices);
    EXPECT_EQ (devices.outputOpenings, 0) << "another device arriving changes nothing";

    // The fake never clears its default, so the default stays "id-X" while X is missing. The
    // follow-up remembers it and opens nothing.
    followUp.update ({}, deviceList ({ "Y", "Z" }), devices);
    EXPECT_EQ (followUp.rememberedMidiOutput, "id-X");
    EXPECT_EQ (devices.outputOpenings, 0);

    // The identifier is unchanged, so the single opening can only come from a reopen request.
    followUp.update ({}, deviceList ({ "Y", "Z", "X" }), devices);
    EXPECT_EQ (devices.defaultOutput, "id-X");
    EXPECT_EQ (devices.outputOpenings, 1) << "its old port lost the connection: opened anew";
}

TEST (MidiDeviceFollowUp, RemembersTheLastNonEmptyDefaultOutput)
{
    MidiDeviceFollowUp followUp;
    FakeDevices devices;
    devices.defaultOutput = "id-X";

    followUp.update ({}, deviceList ({ "X" }), devices);

    // The default was closed (no output chosen) while X was unplugged.
    devices.defaultOutput = {};
    // With the default now empty and no devices present, the remembered id-X must not be
    // overwritten by the empty identifier.
    followUp.update ({}, deviceList ({}), devices);
    EXPECT_EQ (followUp.rememberedMidiOutput, "id-X");

    // X returns while the default is empty, so choosing id-X is a change and counts one opening.
    followUp.update ({}, deviceList ({ "X" }), devices);
    EXPECT_EQ (devices.defaultOutput, "id-X");
    EXPECT_EQ (devices.outputOpenings, 1);
}
