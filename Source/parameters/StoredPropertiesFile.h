#pragma once

#include "parameters/StoredFileReports.h"
#include "parameters/StoredFiles.h"
#include "platform/FileIdentity.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

// A settings file of string keys and values ("MRV-II.globals",
// "MRV-II.settings") in the framework's property-file format: XML with the
// root PROPERTIES and one VALUE element per key, its "name" and its value in
// "val" (or, for a value that is itself an XML element, that element as its
// child). The framework's binary and compressed forms are read too.
//
// It takes the place of juce::PropertiesFile, whose reader gives the file to
// the XML parser unguarded (a crafted file crashes or hangs it), inflates a
// compressed file without limit, takes time quadratic in the number of keys
// and writes over a file it could not read. Here:
// - the file is read through StoredFiles: a file beyond maximumFileBytes (or
//   inflating beyond it) is refused before it is read, in time linear in the
//   number of keys;
// - a file that cannot be used (damaged, cut short, not a settings file, too
//   large) is moved aside to "<name>.unreadable" and reported; the values
//   held stay, and the next save writes a fresh file;
// - a file that is there but cannot be opened (permissions) is reported and
//   never written by this object: the user's settings are in it;
// - saving goes through StoredFiles (temporary file beside it, one rename),
//   and leaves a file that holds exactly what it would write untouched.
//
// Threads: the values are guarded by the property set's lock, so any thread
// may read and set them (a change is written millisecondsBeforeSaving later
// by a timer on the message thread, or at once when that delay is 0).
class StoredPropertiesFile : public juce::PropertySet,
                             private juce::Timer
{
public:
    // Far beyond any real settings file (a few kilobytes; the standalone's
    // stored processor state is some tens of kilobytes).
    static constexpr juce::int64 maximumFileBytes = 8 * 1024 * 1024;

    // Reads the file. A change is written millisecondsBeforeSaving after it
    // (0: at once, negative: only by save or saveIfNeeded). A file that holds
    // a secret is written ownerOnly (0600), whatever mode it had before.
    StoredPropertiesFile (const juce::File& file, int millisecondsBeforeSaving,
                          StoredFiles::Access access = StoredFiles::Access::usual);

    // Writes unsaved changes.
    ~StoredPropertiesFile() override;

    const juce::File& getFile() const noexcept { return file; }

    // Reads the file again: its keys take the values stored there; keys held
    // only here stay. True when the file is missing or was read; false when
    // it could not be used (then moved aside) or opened, and the values held
    // stay as they were. A file as this object last read or wrote it, with
    // nothing changed here since, is not read again.
    bool reload();

    // Writes every value now (creating the folder), in time linear in the
    // number of keys; a file that already holds exactly that is left as it
    // is. False when the write failed or the file is one this object must
    // not write.
    bool save();

    // save() when something changed since the last save.
    bool saveIfNeeded();

    bool needsToBeSaved() const;

    // True when the file was found but could not be opened: it stays as it
    // is for the life of this object.
    bool isWriteProtected() const noexcept { return writeProtected.load(); }

    // Reports of files that could not be used (see StoredFileReports).
    StoredFileReports reports;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;

    const juce::File file;
    const int millisecondsBeforeSaving;
    const StoredFiles::Access access;
    bool needsWriting = false;  // under the property set's lock

    // The file's identity when it last held exactly what is held here (after
    // a read with nothing unsaved, or a write); under the property set's lock.
    platform::FileIdentity identityWhenInStep;
    std::atomic<bool> writeProtected { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoredPropertiesFile)
};
