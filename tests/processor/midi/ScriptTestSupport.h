#pragma once

// What the script rules' tests and the script view's tests share: MIDI
// events written as lists, and script files in a scratch folder.

#include "processor/midi/TylMidiJSProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace scriptTest
{
struct Event
{
    int position;
    std::vector<int> bytes;

    bool operator== (const Event& other) const { return position == other.position && bytes == other.bytes; }
};

inline std::ostream& operator<< (std::ostream& stream, const Event& event)
{
    stream << "@" << event.position << ":";
    for (int byte : event.bytes)
        stream << " " << juce::String::toHexString (byte);
    return stream;
}

inline juce::MidiBuffer bufferOf (const std::vector<Event>& events)
{
    juce::MidiBuffer midi;
    for (const auto& event : events)
    {
        std::vector<std::uint8_t> bytes (event.bytes.begin(), event.bytes.end());
        midi.addEvent (bytes.data(), (int) bytes.size(), event.position);
    }
    return midi;
}

inline std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> events;
    for (const auto event : midi)
        events.push_back ({ event.samplePosition, std::vector<int> (event.data, event.data + event.numBytes) });
    return events;
}

inline std::vector<Event> apply (TylMidiJSProcessor& processor, const std::vector<Event>& input)
{
    auto midi = bufferOf (input);
    processor.applyDirectives (midi);
    return eventsOf (midi);
}

// A scratch folder below the build folder, emptied for each test; one per
// test, since ctest runs tests in parallel.
inline juce::File scratchFolder()
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory().getChildFile ("script-editor-tests")
                      .getChildFile (juce::String (test->test_suite_name()) + "." + test->name());
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

inline juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// A script file's content as Save writes it.
inline juce::MemoryBlock textWithNul (const juce::String& text)
{
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    bytes.append ("", 1);
    return bytes;
}

inline juce::File writeScript (const juce::File& file, const juce::String& text, bool withNul)
{
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (withNul)
        bytes.append ("", 1);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}
}
