#include "parameters/StoredPropertiesFile.h"

#include "parameters/StoredFileLock.h"
#include "parameters/StoredFiles.h"
#include "platform/FileIdentity.h"

#include <cstring>
#include <map>

namespace
{
    const char* const fileTag = "PROPERTIES";
    const char* const valueTag = "VALUE";
    const char* const nameAttribute = "name";
    const char* const valueAttribute = "val";

    // The framework's binary forms begin with these four bytes: a count of
    // keys, then each key and value as zero-terminated UTF-8; the compressed
    // form holds the same after its marker, deflated.
    constexpr char binaryMarker[] = { 'P', 'R', 'O', 'P' };
    constexpr char compressedMarker[] = { 'C', 'P', 'R', 'P' };
    constexpr size_t markerBytes = 4;

    using Entries = StoredPropertiesFile::Entries;

    const juce::XmlElement::TextFormat& valueElementFormat()
    {
        static const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
        return format;
    }

    bool startsWithMarker (const juce::MemoryBlock& bytes, const char (&marker)[markerBytes])
    {
        return bytes.getSize() >= markerBytes && std::memcmp (bytes.getData(), marker, markerBytes) == 0;
    }

    bool readXmlEntries (const juce::MemoryBlock& bytes, Entries& entries, juce::String& problem)
    {
        const auto document = StoredFiles::parseXmlData (bytes.getData(), bytes.getSize(), &problem);

        if (document == nullptr)
            return false;

        if (! document->hasTagName (fileTag))
        {
            problem = "not a settings file (its document is <" + document->getTagName() + ">)";
            return false;
        }

        for (auto* element : document->getChildWithTagNameIterator (valueTag))
        {
            const auto name = element->getStringAttribute (nameAttribute);

            if (name.isEmpty())
                continue;

            const auto* child = element->getFirstChildElement();
            entries[name] = child != nullptr ? child->toString (valueElementFormat())
                                             : element->getStringAttribute (valueAttribute);
        }

        return true;
    }

    // The key count (32-bit little-endian) and the zero-terminated texts that
    // follow it; a text cut off by the end of the data ends there, and the
    // count never reads past the data, as the framework reads this form.
    bool readBinaryEntries (const char* data, size_t size, Entries& entries, juce::String& problem)
    {
        if (size < sizeof (juce::uint32))
            return true;

        auto remaining = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (data);
        const auto* position = data + sizeof (juce::uint32);
        const auto* const end = data + size;

        const auto nextText = [&position, end] (juce::String& text)
        {
            const auto* zero = static_cast<const char*> (std::memchr (position, 0, (size_t) (end - position)));
            const auto* textEnd = zero != nullptr ? zero : end;
            const auto length = (size_t) (textEnd - position);

            if (! juce::CharPointer_UTF8::isValidString (position, (int) length))
                return false;

            text = juce::String::fromUTF8 (position, (int) length);
            position = zero != nullptr ? zero + 1 : end;
            return true;
        };

        for (; remaining > 0 && position < end; --remaining)
        {
            juce::String key, value;

            if (! nextText (key) || ! nextText (value))
            {
                problem = "text that is not valid UTF-8";
                return false;
            }

            if (key.isNotEmpty())
                entries[key] = value;
        }

        return true;
    }

    bool readEntries (const juce::MemoryBlock& bytes, juce::int64 maximumBytes, Entries& entries, juce::String& problem)
    {
        const auto* data = static_cast<const char*> (bytes.getData());

        if (startsWithMarker (bytes, binaryMarker))
            return readBinaryEntries (data + markerBytes, bytes.getSize() - markerBytes, entries, problem);

        if (startsWithMarker (bytes, compressedMarker))
        {
            // Inflated no further than a file of its kind may be: a small file
            // can unpack to gigabytes.
            juce::MemoryInputStream packed (data + markerBytes, bytes.getSize() - markerBytes, false);
            juce::GZIPDecompressorInputStream unpacking (packed);
            juce::MemoryBlock inflated;
            unpacking.readIntoMemoryBlock (inflated, (ssize_t) maximumBytes + 1);

            if ((juce::int64) inflated.getSize() > maximumBytes)
            {
                problem = "compressed, and unpacks to more than any settings file";
                return false;
            }

            return readBinaryEntries (static_cast<const char*> (inflated.getData()), inflated.getSize(), entries, problem);
        }

        return readXmlEntries (bytes, entries, problem);
    }
}

//==============================================================================
StoredPropertiesFile::StoredPropertiesFile (const juce::File& fileToUse, int saveDelayMs, StoredFiles::Access fileAccess)
    : juce::PropertySet (false),
      file (fileToUse),
      millisecondsBeforeSaving (saveDelayMs),
      access (fileAccess)
{
    // Writes of this file that a kill cut off, in any instance.
    StoredFiles::removeStaleTemporaryFilesUnderLock (file);

    reload();
}

StoredPropertiesFile::~StoredPropertiesFile()
{
    stopTimer();
    saveIfNeeded();
}

StoredPropertiesFile::FileRead StoredPropertiesFile::readFromFile (Entries& entries, const platform::FileIdentity& identity)
{
    const auto isSettingsFile = [&entries] (const juce::MemoryBlock& bytes, juce::String& problem)
    {
        entries.clear();
        return readEntries (bytes, maximumFileBytes, entries, problem);
    };

    const auto read = StoredFiles::readOrSetAside (file, maximumFileBytes, isSettingsFile);

    // A file left where it is, reported once however often it is found so.
    const auto reportLeft = [this, &identity, &read] (const juce::String& outcome)
    {
        if (identity != identityOfLeftFile)
            reports.add (file, read.problem, outcome);

        identityOfLeftFile = identity;
    };

    switch (read.status)
    {
        case StoredFiles::CheckedRead::missing:
            return FileRead::missing;

        case StoredFiles::CheckedRead::usable:
            return FileRead::read;

        case StoredFiles::CheckedRead::empty:
            // Nothing to keep: a file cut to nothing, as after a power cut.
            reportLeft ("a fresh file takes its place");
            return FileRead::setAside;

        case StoredFiles::CheckedRead::setAside:
            reports.add (file, read.problem, StoredFileReports::keptAs (read.aside) + "; a fresh file takes its place");
            return FileRead::setAside;

        case StoredFiles::CheckedRead::cannotOpen:
            // The user's settings may well be in it: never written over.
            reports.addOnce (file, read.problem, "left as it is and not written over");
            return FileRead::mustStay;

        case StoredFiles::CheckedRead::notKeptAside:
            reports.addOnce (file, read.problem, StoredFileReports::leftInPlace (read.whyLeft) + " and not written over");
            return FileRead::mustStay;

        case StoredFiles::CheckedRead::lockNotHad:
            // Another instance may be writing a fresh file there now: looked
            // at again at the next save, under the lock.
            reportLeft ("left as it is for now, as " + read.whyLeft);
            return FileRead::leftForNow;
    }

    return FileRead::mustStay;
}

void StoredPropertiesFile::takeEntriesFromFile (const Entries& entries)
{
    auto& held = getAllProperties();
    const auto& keys = held.getAllKeys();
    const auto& values = held.getAllValues();

    Entries heldNow;

    for (int i = 0; i < held.size(); ++i)
        heldNow.emplace (keys[i], values[i]);

    // A key keeps this object's value when it was changed here since the
    // file was last read or written; otherwise it takes the file's value,
    // or goes with it.
    const auto changedHere = [&heldNow, this] (const juce::String& key)
    {
        const auto now = heldNow.find (key);
        const auto before = valuesInFile.find (key);
        const bool heldHere = now != heldNow.end(), inFileBefore = before != valuesInFile.end();
        return heldHere != inFileBefore || (heldHere && now->second != before->second);
    };

    Entries taken;
    juce::StringArray gone;

    for (const auto& [key, value] : entries)
        if (! changedHere (key) && (heldNow.count (key) == 0 || heldNow[key] != value))
            taken.emplace (key, value);

    for (const auto& entry : valuesInFile)
        if (entries.count (entry.first) == 0 && ! changedHere (entry.first))
            gone.add (entry.first);

    held.addMap (taken);

    for (const auto& key : gone)
        held.remove (juce::StringRef (key));

    valuesInFile = entries;
}

void StoredPropertiesFile::mergeWholeValues()
{
    auto& held = getAllProperties();

    for (const auto& [key, merge] : merges)
    {
        const auto inFile = valuesInFile.find (key);

        if (inFile == valuesInFile.end() || ! held.containsKey (key))
            continue;

        const auto heldValue = held[key];

        if (heldValue == inFile->second)
            continue;

        // Set on the set itself: the save under way writes it.
        if (const auto merged = merge (inFile->second, heldValue); merged != heldValue)
            held.set (key, merged);
    }
}

bool StoredPropertiesFile::isKeptInFile (const juce::StringRef key) const
{
    const juce::ScopedLock hold (getLock());
    const auto inFile = valuesInFile.find (juce::String (key));
    const bool heldHere = containsKey (key), inFileNow = inFile != valuesInFile.end();

    return heldHere == inFileNow && (! heldHere || getValue (key) == inFile->second);
}

juce::String StoredPropertiesFile::getSaveProblem() const
{
    const juce::ScopedLock hold (getLock());
    return saveProblem;
}

void StoredPropertiesFile::setOutcomeOfFailedSaves (const juce::String& outcome)
{
    const juce::ScopedLock hold (getLock());
    outcomeOfFailedSaves = outcome;
}

void StoredPropertiesFile::setMerge (const juce::String& key, Merge merge)
{
    const juce::ScopedLock hold (getLock());

    if (merge)
        merges[key] = std::move (merge);
    else
        merges.erase (key);
}

bool StoredPropertiesFile::isInStepWithFile() const
{
    return identityWhenInStep.exists && platform::identityOf (file) == identityWhenInStep;
}

bool StoredPropertiesFile::reload()
{
    return readAndMerge (false);
}

bool StoredPropertiesFile::readAndMerge (bool underFileLock)
{
    const juce::ScopedLock hold (getLock());

    // The file as this object last read or wrote it: reading it again
    // would give what is held already.
    if (isInStepWithFile())
        return true;

    const auto identityBeforeReading = platform::identityOf (file);

    // A damaged or empty file found before and left as it is: only a save,
    // under the lock, does anything with it.
    if (! underFileLock && identityBeforeReading.exists && identityBeforeReading == identityOfLeftFile)
        return false;

    Entries entries;

    switch (readFromFile (entries, identityBeforeReading))
    {
        case FileRead::missing:
            // Nothing to take from: everything held is this object's to write.
            valuesInFile.clear();
            identityWhenInStep = {};
            needsWriting = needsWriting || getAllProperties().size() > 0;
            return true;

        case FileRead::read:
            takeEntriesFromFile (entries);
            writeProtected = false; // readable again: what it holds is taken now
            identityWhenInStep = identityBeforeReading;
            return true;

        case FileRead::setAside:
            // A fresh file takes its place at the next save.
            valuesInFile.clear();
            identityWhenInStep = {};
            needsWriting = true;
            return false;

        case FileRead::leftForNow:
            // The next save looks again, under the lock.
            identityWhenInStep = {};
            needsWriting = true;
            return false;

        case FileRead::mustStay:
            writeProtected = true;
            return false;
    }

    return false;
}

bool StoredPropertiesFile::save()
{
    const juce::ScopedLock hold (getLock());
    stopTimer();

    if (writeProtected || file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
    {
        saveProblem = writeProtected ? "cannot be opened, so it is not written over" : "has no folder it can be written in";
        return false;
    }

    // Every instance writes here: under the file's lock, each one's changes
    // merged into the file as it is now (again when the lock file was
    // removed meanwhile, as another instance may then have written).
    juce::String failure;
    const bool saved = StoredFileLock::runUnderLock (file, StoredFiles::smallFileLockMilliseconds,
                                                     [this, &failure] (const StoredFileLock& fileLock)
                                                     {
                                                         failure.clear();
                                                         return saveUnderLock (fileLock, failure);
                                                     });

    // What kept the last try from saving.
    saveProblem = saved ? juce::String() : (failure.isNotEmpty() ? failure : juce::String ("could not be written"));

    if (! saved && failure.isNotEmpty())
        reports.addOnce (file, failure, outcomeOfFailedSaves);

    return saved;
}

bool StoredPropertiesFile::saveUnderLock (const StoredFileLock& fileLock, juce::String& failure)
{
    if (! fileLock.isLocked())
    {
        failure = "not saved, as " + fileLock.describeFailure();
        return false;
    }

    if (! readAndMerge (true) && writeProtected)
        return false;

    mergeWholeValues();

    juce::XmlElement document (fileTag);
    const auto& stored = getAllProperties();
    const auto& keys = stored.getAllKeys();
    const auto& values = stored.getAllValues();

    // Built from the last key to the first: adding a child at the end walks
    // every child before it, putting one in front does not.
    for (int i = stored.size(); --i >= 0;)
    {
        const auto& value = values[i];
        auto* element = new juce::XmlElement (valueTag);
        element->setAttribute (nameAttribute, keys[i]);

        // A value that is an XML element (the device setup) is stored as
        // that element, as the framework stores it; only a value that comes
        // back unchanged is stored so.
        std::unique_ptr<juce::XmlElement> valueElement;

        if (value.startsWithChar ('<'))
            valueElement = StoredFiles::parseXml (value);

        if (valueElement != nullptr && valueElement->toString (valueElementFormat()) == value)
            element->addChildElement (valueElement.release());
        else
            element->setAttribute (valueAttribute, value);

        document.prependChildElement (element);
    }

    const auto text = StoredFiles::toXmlText (document);
    juce::String writeProblem;

    if (! StoredFiles::replaceWithDataIfDifferent (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), access, &writeProblem))
    {
        failure = fileLock.wasLost() ? "not saved, as " + fileLock.describeFailure()
                                     : "could not be written" + (writeProblem.isNotEmpty() ? ": " + writeProblem : juce::String());
        return false;
    }

    needsWriting = false;
    valuesInFile.clear();

    for (int i = 0; i < stored.size(); ++i)
        valuesInFile[keys[i]] = values[i];

    identityWhenInStep = platform::identityOf (file);
    return true;
}

bool StoredPropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock hold (getLock());
    return ! needsWriting || save();
}

bool StoredPropertiesFile::needsToBeSaved() const
{
    const juce::ScopedLock hold (getLock());
    return needsWriting;
}

void StoredPropertiesFile::propertyChanged()
{
    // Called by the property set with its lock held.
    needsWriting = true;

    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void StoredPropertiesFile::timerCallback()
{
    saveIfNeeded();
}
