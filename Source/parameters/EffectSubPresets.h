#pragma once

#include "parameters/StoredFileReports.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// Named settings of one effect alone, chosen independently of the program:
// rotary-speaker sets in "ROT_Presets.xml" and digital-reverb sets in
// "REV_Presets.xml", both in the settings folder. The files are the only
// state: every call parses the file afresh and every change rewrites it at
// once, through a temporary file. Message thread only.
//
// Every instance shares the files: a change is made under the file's
// StoredFileLock, on the file as it is then (made again when the lock file
// was removed meanwhile). A change that is not made says why, in a sentence
// for the user ("The preset <Hall> was not stored: another instance of
// MRV-II (or another program) is holding its lock file REV_Presets.xml.lock
// (waited 250 ms). Try again in a moment."). They are read through
// StoredFiles: a file that is damaged (not whole, not XML, far larger than
// any of its kind, or empty) is kept beside itself as
// "<name>.unreadable" and the kind's factory presets take its place, as on a
// first start; a file that cannot be opened (permissions, not a regular
// file) is left as it is and never written over. Both are reported in the
// given reports (when given), once each.
//
// File form: the root's tag is the file name itself; its Preset children
// (attribute Name) hold Parameter elements (attributes Name = parameter ID,
// Value = normalised value as text).
namespace EffectSubPresets
{
    enum Kind
    {
        rotaryKind = 0,
        reverbKind = 1
    };

    inline constexpr const char* rotaryFileName = "ROT_Presets.xml";
    inline constexpr const char* reverbFileName = "REV_Presets.xml";

    // Never stored; loading it restores the kind's table defaults.
    inline constexpr const char* resetPresetName = "Reset";

    // Parameter ID -> value text, in ordinal ID order.
    using ValueMap = std::map<juce::String, juce::String>;

    // The kind's parameters in table order (rotary: btn_RotaryMemphis,
    // btn_RotaryFrontStop, sld_AmpSelection, then every sld_Rotary row; reverb:
    // every sld_DigitalReverb row); empty for another kind.
    const juce::StringArray& getKindParameterIDs (int kind);

    // The kind's file name; empty for another kind.
    juce::String getKindFileName (int kind);

    // Adds the preset, or updates the values of the first preset of that name
    // in place (appending parameters it lacks), and rewrites the file. A
    // missing file starts a new one. A file whose root is not the file name,
    // or one that must stay as it is, is left alone and nothing is stored;
    // so when another instance holds the file for longer than a moment.
    // Ok only when the preset was stored and the file written.
    juce::Result writeSubPreset (const juce::String& folder, const juce::String& fileName,
                                 const juce::String& presetName, const ValueMap& values,
                                 StoredFileReports* reports = nullptr);

    // The first preset of that name (first occurrence of each ID wins); empty
    // when the file, its root or the preset is missing.
    ValueMap readSubPreset (const juce::String& folder, const juce::String& fileName,
                            const juce::String& presetName, StoredFileReports* reports = nullptr);

    // Removes the first preset of that name and rewrites the file. A failure,
    // with the file untouched, when there is no such preset or the file must
    // stay as it is, and when the write fails.
    juce::Result deleteSubPreset (const juce::String& folder, const juce::String& fileName,
                                  const juce::String& presetName, StoredFileReports* reports = nullptr);

    // Names of the Preset children in file order.
    juce::StringArray getSubPresetNames (const juce::String& folder, const juce::String& fileName,
                                         StoredFileReports* reports = nullptr);

    // Stores the live values of the kind's parameters under the name. Nothing
    // for "Reset" or another kind. Ok when stored and written.
    juce::Result storeSubPreset (const juce::String& folder, int kind, const juce::String& presetName,
                                 const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                 StoredFileReports* reports = nullptr);

    // Applies the named preset (or, for "Reset", the kind's defaults) through
    // the host, each value as one gesture. A value outside 0..1 is clamped, one that is not
    // finite is skipped. False when nothing was found to apply.
    bool loadSubPreset (const juce::String& folder, int kind, const juce::String& presetName,
                        const juce::Array<juce::AudioProcessorParameter*>& parameters,
                        StoredFileReports* reports = nullptr);

    // Far beyond any sub-preset file (a few kilobytes).
    inline constexpr juce::int64 maximumFileBytes = 4 * 1024 * 1024;

    // Sets the 25 rotary parameters to their table defaults.
    void resetRotaryParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters);
}
