#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A file the sharing service sent, read as far as its kind allows on the
// download's own thread: the Base64 text decoded, and a program or a MIDI map
// read whole (StoredFiles::parseXml). The message thread only applies what
// was read, so the window never waits on what a server sends.
struct CloudDownload
{
    bool failed = false; // the request failed: nothing came
    int fileType = 0;    // CloudFileType of the request
    juce::String data;   // as the service sent it (Base64)
    juce::String text;   // data decoded; empty when it is not Base64

    // A program whose document holds a program of the bank's kind, or for
    // another kind but a script, any document; nullptr when the text was
    // refused or is not that.
    std::unique_ptr<juce::XmlElement> document;

    // Any thread.
    static CloudDownload read (int fileType, const juce::String& data);
};
