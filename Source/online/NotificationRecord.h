#pragma once

#include "parameters/StoredFileReports.h"
#include "parameters/StoredFiles.h"

#include <juce_core/juce_core.h>

#include <unordered_set>

// "notifications.bin": the IDs of the notifications the user has opened, as
// decimal numbers joined by "," (12,15,20), with no header and no line end.
// Rewritten whole on every change through StoredFiles (a temporary file
// beside it, then one rename).
namespace NotificationRecord
{
    constexpr const char* fileName = "notifications.bin";
    constexpr const char* unreadableSuffix = StoredFiles::unreadableSuffix;

    // Far more than a lifetime of opened notifications.
    constexpr juce::int64 maximumBytes = 64 * 1024;

    // The pieces of the record split at every "," (empty pieces included);
    // none for a missing or empty file. A file that is too large or holds
    // anything but numbers and commas is damaged: it is moved aside as every
    // damaged stored file is (StoredFiles::moveAside, unreadableSuffix added
    // to its name, an earlier copy kept), reported, and reads as empty; the
    // record starts again empty. One that is not ours to read (its
    // permissions, or not a regular file) or not ours to set aside (reached
    // through a symbolic link: StoredFiles::whyLeftInPlace) reads as empty,
    // is reported once, and stays as it is, never written over. (Digits
    // only, with a minus sign allowed at the start of a piece.)
    juce::StringArray read (const juce::File& record, StoredFileReports* reports = nullptr);

    // The IDs the pieces name, to look up: each piece's number of its
    // leading digits, an empty piece counting as 0.
    std::unordered_set<juce::int64> idsIn (const juce::StringArray& pieces);

    // Appends the ID (the text is the ID alone when the record is missing,
    // empty or was damaged and moved aside); creates the folder when needed.
    // False when it could not be written (reported, with why), or must stay
    // as it is (see read): it is then never written over.
    bool append (const juce::File& record, int id, StoredFileReports* reports = nullptr);
}
