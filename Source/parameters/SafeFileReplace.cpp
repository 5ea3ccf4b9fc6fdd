/*
 * Replaces a file's content by writing it completely to a hidden temporary file beside it and then
 * moving that file over the target. Text is first encoded to UTF-8 bytes with CRLF line ends.
 */
#include "parameters/SafeFileReplace.h"

namespace SafeFileReplace
{
    bool replaceWithData (const juce::File& target, const void* data, size_t numBytes)
    {
        // A default File or a folder is refused before any temporary file is made.
        if (target == juce::File() || target.isDirectory())
            return false;

        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk())
                return false;

            // Zero bytes skip the write and leave an empty file.
            if (numBytes > 0 && ! out.write (data, numBytes))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary();
    }

    bool replaceWithText (const juce::File& target, const juce::String& text)
    {
        juce::MemoryOutputStream bytes;

        if (! bytes.writeText (text, false, false, "\r\n"))
            return false;

        return replaceWithData (target, bytes.getData(), bytes.getDataSize());
    }
}
