#pragma once

#include "parameters/StoredFileReports.h"
#include "parameters/StoredFiles.h"
#include "platform/FileIdentity.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <map>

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
//   large) is moved aside to "<name>.unreadable" and reported (see
//   StoredFiles::readOrSetAside: only under the file's lock, so a fresh file
//   another instance just wrote is never taken for it); the values held
//   stay, and the next save writes a fresh file. An empty file is reported
//   once, however often it is found;
// - a file that is there but cannot be opened (permissions) is reported and
//   never written by this object: the user's settings are in it;
// - saving goes through StoredFiles (temporary file beside it, one rename),
//   and leaves a file that holds exactly what it would write untouched;
// - every instance shares the file: a save writes only what this object
//   changed, under the file's StoredFileLock, merged into the file as it is
//   then (a key changed here since the file was last read or written here
//   keeps this object's value; every other key takes the file's, or goes
//   when another instance removed it), so a closing instance never undoes
//   another's change.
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

    // Reads the file again and takes what other instances changed in it: a
    // key this object did not change since it last read or wrote the file
    // takes the file's value (or goes, when the file no longer holds it);
    // keys changed here stay. True when the file is missing or was read;
    // false when it could not be used (then moved aside, or left for the
    // next save when another holder had its lock) or opened. A file as this
    // object last read or wrote it is not read again, nor a damaged or empty
    // one found before.
    bool reload();

    // Merges this object's changes into the file as it is now and writes
    // the result (creating the folder), in time linear in the number of
    // keys; a file that already holds exactly that is left as it is. False
    // when the write failed, the file is one this object must not write, or
    // another program held it for longer than a moment (reported; the
    // changes go with the next save).
    bool save();

    // save() when something changed since the last save.
    bool saveIfNeeded();

    bool needsToBeSaved() const;

    // True when the file holds the key as it is held here (as this object
    // last read or wrote it): a failed save loses nothing of it.
    bool isKeptInFile (const juce::StringRef key) const;

    // What kept the last save from being made ("could not be written: the
    // disk is full"); empty once a save was made.
    juce::String getSaveProblem() const;

    // The words a failed save's report ends with, from now on; by default
    // "left as it is; the changes here go with the next save", which a
    // program that is ending must not promise.
    void setOutcomeOfFailedSaves (const juce::String& outcome);

    // A key whose value every instance writes whole (the standalone's
    // processor state): when a save is about to write this object's value
    // over a different one in the file, the file's value (as just read,
    // under the file's lock) and the one held here go to merge, and what it
    // returns is held and written instead. Called with the property set's
    // lock held, on the thread that saves.
    using Merge = std::function<juce::String (const juce::String& valueInFile, const juce::String& heldValue)>;
    void setMerge (const juce::String& key, Merge merge);

    // True when the file was found but could not be opened: it stays as it
    // is for the life of this object.
    bool isWriteProtected() const noexcept { return writeProtected.load(); }

    // Reports of files that could not be used (see StoredFileReports).
    StoredFileReports reports;

    // Keys and values as a file holds them.
    using Entries = std::map<juce::String, juce::String>;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;

    enum class FileRead
    {
        missing,
        read,       // entries hold the file's keys
        setAside,   // damaged or empty (reported, kept aside): a fresh file follows
        leftForNow, // damaged, and another holder had the lock (reported): the next save looks again
        mustStay    // cannot be opened or kept aside (reported): never written
    };

    // identity: the file's as it was before this read.
    FileRead readFromFile (Entries& entries, const platform::FileIdentity& identity);

    // reload; underFileLock (a save) also reads a file left as it is before.
    bool readAndMerge (bool underFileLock);

    // The save itself, under the file's lock; when it cannot be made,
    // failure says why, for the report.
    bool saveUnderLock (const StoredFileLock& fileLock, juce::String& failure);

    // The merge that reload describes; under the property set's lock.
    void takeEntriesFromFile (const Entries& entries);

    // The merges of setMerge, before a write; under the property set's lock.
    void mergeWholeValues();

    bool isInStepWithFile() const;

    const juce::File file;
    const int millisecondsBeforeSaving;
    const StoredFiles::Access access;
    bool needsWriting = false;  // under the property set's lock

    // What the file held when this object last read or wrote it, and the
    // file's identity then; under the property set's lock. A value held here
    // that differs from valuesInFile is one this object changed.
    Entries valuesInFile;
    platform::FileIdentity identityWhenInStep;

    // The damaged or empty file last found and left where it is (reported
    // once); under the property set's lock.
    platform::FileIdentity identityOfLeftFile;
    std::atomic<bool> writeProtected { false };

    // Under the property set's lock.
    juce::String saveProblem;
    juce::String outcomeOfFailedSaves { "left as it is; the changes here go with the next save" };
    std::map<juce::String, Merge> merges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoredPropertiesFile)
};
