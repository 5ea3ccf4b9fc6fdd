#pragma once

#include "parameters/StoredFileReports.h"
#include "parameters/StoredFiles.h"

#include <juce_core/juce_core.h>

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
    // none for a missing or empty file. A file that is too large, holds
    // anything but numbers and commas, or is no regular file (a named pipe)
    // is damaged: it is moved aside as every damaged stored file is
    // (StoredFiles::moveAside, unreadableSuffix added to its name, an earlier
    // copy kept), reported, and reads as empty; the record starts again
    // empty. A regular file that cannot be opened (its permissions) reads as
    // empty and stays as it is. (Digits only, with a minus sign allowed at
    // the start of a piece.)
    juce::StringArray read (const juce::File& record, StoredFileReports* reports = nullptr);

    // Whether a piece names this ID: the number of its leading digits, an
    // empty piece counting as 0.
    bool piecesContain (const juce::StringArray& pieces, int id);

    // Appends the ID (the text is the ID alone when the record is missing,
    // empty or damaged); creates the folder when needed. False when it could
    // not be written, or cannot be opened: it is then never written over.
    bool append (const juce::File& record, int id, StoredFileReports* reports = nullptr);
}
