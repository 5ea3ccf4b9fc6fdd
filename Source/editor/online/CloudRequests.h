#pragma once

#include "online/HttpFetch.h"

#include <juce_core/juce_core.h>

// What the instrument sends to the cloud script of the sharing service and
// what it accepts back: the script's address, the request texts, the one
// failure text, the date of a stored file, and the blocking GET that find,
// list, load and del go through on their threads (the upload is ThreadedHttp's).

// What a shared file is, sent as its number.
enum CloudFileType
{
    cloudProgram = 1,
    cloudMidiCcMap = 2,
    cloudMidiNoteMap = 3,
    cloudMidiFile = 4,
    cloudScript = 5
};

// The result of every failed cloud request, and the text callers compare with.
constexpr const char* cloudErrorText = "***ERROR***";

// Time-outs of the cloud requests: the GETs and the upload's POST.
constexpr int cloudGetTimeoutMs = 1000;
constexpr int cloudPostTimeoutMs = 2000;

// serviceBaseUrl() followed by "Products/MRV-2/cloud/cloud.asp".
juce::String cloudScriptUrl();

// One GET on the calling thread, blocking until the reply, the time-out or
// HttpFetch's deadline for the whole exchange (never call it on the message
// thread): the body when the status is 200, else cloudErrorText (no
// connection, time-out, a redirect or another status, a reply too large,
// cut off or too slow). The address is
// handed to the framework's URL class whole; it splits the query into
// parameters and escapes each again when it sends them.
juce::String cloudHttpGet (const juce::String& address);

// The same with a fetch that another thread may cancel (a cancelled request
// fails).
juce::String cloudHttpGet (const juce::String& address, HttpFetch& fetch);

// The request texts. The device id goes in as it is (Base64); the save body's
// user name, file name, description and data are escaped as form values.
juce::String cloudFindAddress (const juce::String& deviceId);
juce::String cloudListAddress (int fileType, const juce::String& deviceId);
juce::String cloudLoadAddress (const juce::String& deviceId, int fileId);
juce::String cloudDeleteAddress (const juce::String& deviceId, int fileId);
juce::String cloudSaveBody (const juce::String& deviceId, const juce::String& userName, int fileType,
                            const juce::String& fileName, const juce::String& description, const juce::String& data);

// A file's text as it travels: the Base64 of its UTF-8 bytes, and back.
// Decoding text that is not Base64 gives an empty text.
juce::String encodeCloudData (const juce::String& fileText);
juce::String decodeCloudData (const juce::String& data);

// The three numbers of dateText in the order day, month, year, read by a
// format of "%d" fields and literal characters (the lists use "%d/%d/%d"):
// local midnight of that day in milliseconds since 1970. 0 when the text does
// not hold such a date (a day or month out of range included).
juce::int64 parseCloudDate (const juce::String& dateText, const juce::String& format);

// A list's date as the panels show it (5 Mar 2024); empty when it is not a date.
juce::String cloudDateText (const juce::String& dateText);
