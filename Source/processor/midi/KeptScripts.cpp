#include "processor/midi/KeptScripts.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
    const char* const scriptTag = "Script";
    const char* const fileAttribute = "File";
    const char* const textAttribute = "Text";
    const char* const bytesAttribute = "Bytes";
    const char* const notKeptAttribute = "NotKept";
    const char* const currentAttribute = "Current";

    juce::String megabytes (juce::int64 bytes)
    {
        return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
    }

    juce::String nameOf (const juce::String& file)
    {
        return file.isEmpty() ? juce::String ("a new script") : "the script " + file;
    }

    // A size as the state writes it: decimal digits only, within range.
    bool readSize (const juce::String& text, juce::int64& size)
    {
        constexpr auto largest = std::numeric_limits<juce::int64>::max();

        if (text.isEmpty() || ! text.containsOnly ("0123456789"))
            return false;

        juce::int64 value = 0;

        for (auto c : text)
        {
            const auto digit = (juce::int64) (c - '0');

            if (value > (largest - digit) / 10)
                return false;

            value = value * 10 + digit;
        }

        size = value;
        return true;
    }
}

const char* const KeptScripts::elementTag = "UnsavedScripts";

bool KeptScripts::Entry::isSameScriptAs (const Entry& other) const
{
    return file == other.file && textKept == other.textKept && textBytes == other.textBytes && text == other.text;
}

bool KeptScripts::Bounds::textFits (juce::int64 bytes) const noexcept
{
    // Subtracted, not added: the room left cannot overflow.
    return texts < maximumScripts && bytes >= 0 && bytes <= maximumTextBytes - keptBytes;
}

bool KeptScripts::Bounds::takeText (juce::int64 bytes) noexcept
{
    if (! textFits (bytes))
        return false;

    ++texts;
    keptBytes += bytes;
    return true;
}

bool KeptScripts::Bounds::takeName() noexcept
{
    if (isFullOfNames())
        return false;

    ++names;
    return true;
}

void KeptScripts::applyBounds (std::vector<Entry>& entries)
{
    Bounds bounds;

    for (auto& entry : entries)
        entry.textKept = entry.textKept && bounds.takeText (entry.textBytes);
}

void KeptScripts::publish (std::vector<Entry> entries)
{
    const juce::ScopedLock held (lock);
    published.swap (entries);
}

std::unique_ptr<juce::XmlElement> KeptScripts::elementFor (const Entry& entry)
{
    auto element = std::make_unique<juce::XmlElement> (scriptTag);

    if (entry.file.isNotEmpty())
        element->setAttribute (fileAttribute, entry.file);

    if (entry.current)
        element->setAttribute (currentAttribute, 1);

    // Only the text held is written, whatever size the entry claims.
    if (entry.textKept)
    {
        const auto bytes = entry.text.getNumBytesAsUTF8();
        element->setAttribute (bytesAttribute, juce::String ((juce::int64) bytes));
        element->setAttribute (textAttribute, juce::Base64::toBase64 (entry.text.toRawUTF8(), bytes));
    }
    else
    {
        element->setAttribute (bytesAttribute, juce::String (entry.textBytes));
        element->setAttribute (notKeptAttribute, 1);
    }

    return element;
}

std::unique_ptr<juce::XmlElement> KeptScripts::createElement() const
{
    // Copied under the lock (the texts are shared, not copied), written
    // outside it.
    std::vector<Entry> entries;
    {
        const juce::ScopedLock held (lock);
        entries = published;

        for (const auto& restore : waiting)
            for (const auto& entry : restore.entries)
                if (std::none_of (entries.begin(), entries.end(), [&entry] (const Entry& e)
                                  { return e.isSameScriptAs (entry); }))
                    entries.push_back (entry);
    }

    if (entries.empty())
        return nullptr;

    // A restore still waiting may take the set past the bounds.
    Bounds bounds;
    auto element = std::make_unique<juce::XmlElement> (elementTag);

    for (auto& entry : entries)
    {
        entry.textKept = entry.textKept && bounds.takeText (entry.textBytes);

        if (entry.textKept || bounds.takeName())
            element->addChildElement (elementFor (entry).release());
    }

    return element;
}

std::vector<KeptScripts::Entry> KeptScripts::read (const juce::XmlElement& stateDocument, juce::StringArray& problems)
{
    std::vector<Entry> entries;
    auto* scripts = stateDocument.getChildByName (elementTag);

    if (scripts == nullptr)
        return entries;

    Bounds bounds;
    int leftOut = 0;

    // An entry that brings no text counts as one named: however many a
    // state holds, the restore says a bounded number of lines.
    const auto leaveOut = [&] (const juce::String& problem)
    {
        if (bounds.takeName())
            problems.add (problem);
        else
            ++leftOut;
    };

    for (auto* element : scripts->getChildWithTagNameIterator (scriptTag))
    {
        Entry entry;
        entry.file = element->getStringAttribute (fileAttribute);
        entry.current = element->getBoolAttribute (currentAttribute);
        entry.textKept = ! element->getBoolAttribute (notKeptAttribute);

        if (entry.textKept ? bounds.isFullOfTexts() : bounds.isFullOfNames())
        {
            ++leftOut;
            continue;
        }

        if (! entry.textKept)
        {
            // The size is only said at the restore; one that is no plain
            // number makes the entry damaged.
            if (! readSize (element->getStringAttribute (bytesAttribute), entry.textBytes))
            {
                leaveOut ("An unsaved script named without its text in the restored state (" + nameOf (entry.file)
                          + ") has no plain size in Bytes and was left out.");
                continue;
            }

            bounds.takeName();
        }
        else
        {
            const auto& base64 = element->getStringAttribute (textAttribute);

            // Four Base64 characters hold three bytes (less the padding): the
            // size is known before anything is decoded.
            constexpr int mostPadding = 2;
            const auto mostBytes = (juce::int64) (base64.length() / 4) * 3;

            if (! bounds.textFits (juce::jmax ((juce::int64) 0, mostBytes - mostPadding)))
            {
                leaveOut ("The changes to " + nameOf (entry.file) + " in the restored state were left out: with the "
                          + "scripts before it they are beyond the " + megabytes (maximumTextBytes) + " a state keeps.");
                continue;
            }

            juce::MemoryOutputStream bytes;
            const bool decoded = juce::Base64::convertFromBase64 (bytes, base64);
            const auto* data = static_cast<const char*> (bytes.getData());
            const auto size = bytes.getDataSize();

            if (! decoded || ! bounds.textFits ((juce::int64) size) || std::memchr (data, 0, size) != nullptr
                || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
            {
                leaveOut ("The changes to " + nameOf (entry.file) + " in the restored state are damaged and were left out.");
                continue;
            }

            entry.text = juce::String::fromUTF8 (data, (int) size);
            entry.textBytes = (juce::int64) size;
            bounds.takeText (entry.textBytes);
        }

        // Save writes where File says: only a full path is taken.
        if (entry.file.isNotEmpty() && ! juce::File::isAbsolutePath (entry.file))
        {
            problems.add ("An unsaved script in the restored state names no full path (" + entry.file.quoted()
                          + "): it is restored as a new script.");
            entry.file.clear();
        }

        entries.push_back (entry);
    }

    if (leftOut > 0)
        problems.add (juce::String (leftOut) + " more unsaved scripts in the restored state were left out: a state keeps "
                      + juce::String (maximumScripts) + " at most, and names as many more without their text.");

    return entries;
}

void KeptScripts::handOver (Restore restore)
{
    const auto same = [&restore] (const Restore& other)
    {
        return other.problems == restore.problems
               && std::equal (other.entries.begin(), other.entries.end(), restore.entries.begin(), restore.entries.end(),
                              [] (const Entry& a, const Entry& b)
                              { return a.isSameScriptAs (b) && a.current == b.current; });
    };

    // A host that sets the same state again before the message thread came
    // round waits once.
    const juce::ScopedLock held (lock);

    if (std::none_of (waiting.begin(), waiting.end(), same))
        waiting.push_back (std::move (restore));
}

bool KeptScripts::hasHandedOver() const
{
    const juce::ScopedLock held (lock);
    return ! waiting.empty();
}

std::vector<KeptScripts::Restore> KeptScripts::handedOver() const
{
    const juce::ScopedLock held (lock);
    return waiting;
}

void KeptScripts::dropHandedOver (size_t count)
{
    const juce::ScopedLock held (lock);
    waiting.erase (waiting.begin(), waiting.begin() + (std::ptrdiff_t) juce::jmin (count, waiting.size()));
}
