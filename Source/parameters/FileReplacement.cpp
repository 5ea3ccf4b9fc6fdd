#include "parameters/FileReplacement.h"

#include "parameters/ProgramXml.h"

namespace FileReplacement
{
    bool replaceWithData (const juce::File& target, const void* data, size_t numBytes)
    {
        if (target.isDirectory() || ! target.getParentDirectory().createDirectory())
            return false;

        // Picks an unused name beside the target; deletes it again on every
        // path that does not move it over the target.
        const juce::TemporaryFile temporary (target);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk())
                return false;

            if (numBytes > 0 && ! out.write (data, numBytes))
                return false;

            out.flush(); // also syncs the file to disk
            if (out.getStatus().failed())
                return false;
        }

        // A short write need not set the stream's status; the size tells.
        if (temporary.getFile().getSize() != (juce::int64) numBytes)
            return false;

        // One rename, no retries: nothing on this platform holds the file open
        // for a while the way a virus scanner can elsewhere.
        return temporary.getFile().replaceFileIn (target);
    }

    bool replaceWithDataIfDifferent (const juce::File& target, const void* data, size_t numBytes)
    {
        if (target.existsAsFile() && target.getSize() == (juce::int64) numBytes)
        {
            juce::MemoryBlock current;

            if (target.loadFileAsData (current) && current.matches (data, numBytes))
                return true;
        }

        return replaceWithData (target, data, numBytes);
    }

    bool replaceWithText (const juce::File& target, const juce::String& text)
    {
        return replaceWithData (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    bool replaceWithXml (const juce::File& target, const juce::XmlElement& document)
    {
        return replaceWithText (target, ProgramXml::toText (document));
    }

    bool replaceWithCopyOf (const juce::File& target, const juce::File& source)
    {
        juce::MemoryBlock content;

        if (! source.existsAsFile() || ! source.loadFileAsData (content))
            return false;

        return replaceWithData (target, content.getData(), content.getSize());
    }
}
