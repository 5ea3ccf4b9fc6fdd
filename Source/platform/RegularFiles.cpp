/*
 * Reads and opens regular files while refusing pipes, devices and sockets, and bounds how much is
 * read. lookOpenAndRead serves both readRegularFile and openRegularFile. It stats the path and
 * refuses anything that is not regular or is too large, opens it without blocking, then fstats the
 * descriptor to check the same rules on what was actually opened. After that it either reads the
 * file with readAtMost or hands the descriptor to RegularFileInputStream. followLinks walks
 * symbolic links one hop at a time.
 */
#include "platform/RegularFiles.h"

#include "platform/InterruptibleCalls.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
    // As many links as the system itself follows in one path.
    constexpr int maximumLinkHops = 40;

    // Reads go in pieces of this size, so the buffer grows with what arrives rather than with the
    // size stat reported.
    constexpr size_t readChunkBytes = 64 * 1024;

    juce::String systemError (int error)
    {
        return juce::String (std::strerror (error));
    }

    juce::String describeSpecialFile (mode_t mode)
    {
        if (S_ISFIFO (mode))
            return "a named pipe";

        if (S_ISCHR (mode))
            return "a character device";

        if (S_ISBLK (mode))
            return "a block device";

        if (S_ISSOCK (mode))
            return "a socket";

        return "not a regular file";
    }

    int openForReading (const char* path)
    {
        // Without waiting: a named pipe put in the file's place between the
        // look and the open would otherwise block here until a writer came.
        return openRetryingInterrupts (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }

    // The bytes of an open regular file, no more than maximumBytes + 1 of
    // them (one more tells a file that grew past the bound). False, with
    // errno set, when a read fails.
    bool readAtMost (int descriptor, juce::int64 maximumBytes, juce::int64 expectedSize, juce::MemoryBlock& bytes)
    {
        // One byte past the bound is asked for so that a file that grew can be seen. At the
        // largest int64 the bound itself is used, because adding one would overflow.
        const auto limit = maximumBytes < std::numeric_limits<juce::int64>::max() ? maximumBytes + 1 : maximumBytes;
        // Reserved up front from the stated size: a 1000-byte file with a 1 MB bound gets 1001
        // bytes, so an unchanged file is read without regrowing.
        bytes.ensureSize ((size_t) juce::jmin (limit, expectedSize + 1));
        juce::int64 total = 0;

        while (total < limit)
        {
            // Never more than what is left before the limit, so the total can never pass
            // maximumBytes + 1.
            const auto wanted = (size_t) juce::jmin ((juce::int64) readChunkBytes, limit - total);

            if ((juce::int64) bytes.getSize() < total + (juce::int64) wanted)
                bytes.ensureSize ((size_t) (total + (juce::int64) wanted));

            const auto got = ::read (descriptor, static_cast<char*> (bytes.getData()) + total, wanted);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                return false;

            // End of file. A file shorter than its stated size simply gives fewer bytes.
            if (got == 0)
                break;

            total += got;
        }

        // The block was grown ahead of each read; trimming it leaves only the bytes that arrived.
        bytes.setSize ((size_t) total);
        return true;
    }
}

namespace
{
    // A regular file read from its descriptor, which it closes. The open
    // that did not wait changes nothing for a regular file: reads block on
    // the disk as any read does.
    class RegularFileInputStream final : public juce::InputStream
    {
    public:
        // Takes ownership of the descriptor. totalLength is the size fstat gave at opening and
        // does not follow later growth.
        RegularFileInputStream (int descriptorToRead, juce::int64 size) : descriptor (descriptorToRead), totalLength (size) {}
        ~RegularFileInputStream() override { ::close (descriptor); }

        juce::int64 getTotalLength() override { return totalLength; }
        bool isExhausted() override { return position >= totalLength; }
        juce::int64 getPosition() override { return position; }

        int read (void* destination, int maxBytesToRead) override
        {
            int total = 0;

            // Loops because one read may return fewer bytes than asked. It stops short at end of
            // file or on an error, which the caller sees only as a smaller count.
            while (total < maxBytesToRead)
            {
                const auto got = ::read (descriptor, static_cast<char*> (destination) + total, (size_t) (maxBytesToRead - total));

                if (got < 0 && errno == EINTR)
                    continue;

                if (got <= 0)
                    break;

                total += (int) got;
            }

            position += total;
            return total;
        }

        // position moves only with what this stream read or sought; a failed seek leaves it
        // unchanged.
        bool setPosition (juce::int64 newPosition) override
        {
            if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
                return false;

            position = newPosition;
            return true;
        }

    private:
        const int descriptor;
        const juce::int64 totalLength;
        juce::int64 position = 0;
    };
}

// What readRegularFile does; with keptOpen given, a regular file within the
// bound is not read but left open there, its size in keptSize.
static RegularFileRead lookOpenAndRead (const juce::File& file, juce::int64 maximumBytes, int* keptOpen = nullptr,
                                        juce::int64* keptSize = nullptr)
{
    RegularFileRead result;

    if (file == juce::File())
        return result;

    const auto path = file.getFullPathName().toStdString();
    struct stat info {};

    // stat follows links, so a link to nothing gives ENOENT and counts as missing. So does a path
    // through something that is not a folder (ENOTDIR).
    if (::stat (path.c_str(), &info) != 0)
    {
        if (errno != ENOENT && errno != ENOTDIR)
        {
            result.status = RegularFileRead::cannotOpen;
            result.detail = systemError (errno);
        }

        return result;
    }

    // A folder keeps the default status, missing.
    if (S_ISDIR (info.st_mode))
        return result;

    // Never opened: opening some devices does something by itself.
    if (! S_ISREG (info.st_mode))
    {
        result.status = RegularFileRead::notRegular;
        result.detail = describeSpecialFile (info.st_mode);
        return result;
    }

    // A file too large by stat is never opened.
    if ((juce::int64) info.st_size > maximumBytes)
    {
        result.status = RegularFileRead::tooLarge;
        result.size = (juce::int64) info.st_size;
        return result;
    }

    const auto descriptor = openForReading (path.c_str());

    if (descriptor < 0)
    {
        // The path vanished between stat and open, so it is treated as missing.
        if (errno == ENOENT)
            return result;

        result.status = RegularFileRead::cannotOpen;
        result.detail = systemError (errno);
        return result;
    }

    // What was opened may not be what was looked at.
    struct stat opened {};
    // When fstat fails, the first three branches are skipped and the fourth reports cannotOpen
    // with fstat's errno.
    const bool statusKnown = ::fstat (descriptor, &opened) == 0;

    if (statusKnown && ! S_ISREG (opened.st_mode))
    {
        result.status = RegularFileRead::notRegular;
        result.detail = describeSpecialFile (opened.st_mode);
    }
    else if (statusKnown && (juce::int64) opened.st_size > maximumBytes)
    {
        result.status = RegularFileRead::tooLarge;
        result.size = (juce::int64) opened.st_size;
    }
    else if (statusKnown && keptOpen != nullptr)
    {
        *keptOpen = descriptor;
        *keptSize = (juce::int64) opened.st_size;
        // The caller now owns the descriptor, so this return skips the close below.
        result.status = RegularFileRead::read;
        return result;
    }
    else if (! statusKnown || ! readAtMost (descriptor, maximumBytes, (juce::int64) opened.st_size, result.bytes))
    {
        result.status = RegularFileRead::cannotOpen;
        result.detail = systemError (errno);
        // Reset so that a failure never returns partial bytes.
        result.bytes.reset();
    }
    else if ((juce::int64) result.bytes.getSize() > maximumBytes)
    {
        // More than maximumBytes arrived although fstat said the file fit, so it grew while being
        // read; -1 says its size is not known.
        result.status = RegularFileRead::tooLarge;
        result.size = -1;
        result.bytes.reset();
    }
    else
    {
        result.status = RegularFileRead::read;
    }

    ::close (descriptor);
    return result;
}

RegularFileRead readRegularFile (const juce::File& file, juce::int64 maximumBytes)
{
    return lookOpenAndRead (file, maximumBytes);
}

bool isSpecialFile (const juce::File& file)
{
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode)
        && ! S_ISDIR (info.st_mode);
}

juce::File followLinks (const juce::File& file)
{
    if (file == juce::File())
        return {};

    auto path = file.getFullPathName().toStdString();

    // hop runs from 0 to 40, giving 41 lstat calls. A chain of 40 links that ends in a non-link
    // resolves; a longer or looping chain ends with an empty File.
    for (int hop = 0; hop <= maximumLinkHops; ++hop)
    {
        struct stat info {};

        // A failing lstat, ENOENT included, also returns the path, so the missing end of a chain
        // is where a write will make the file.
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return juce::File (juce::String::fromUTF8 (path.c_str(), (int) path.size()));

        // A target that fills all PATH_MAX bytes may have been cut, so it is refused below.
        std::string target (PATH_MAX, '\0');
        const auto length = ::readlink (path.c_str(), target.data(), target.size());

        if (length <= 0 || (size_t) length >= target.size())
            return {};

        target.resize ((size_t) length);

        // A relative target is joined to the folder of the link: link /a/b/l pointing to ../c
        // gives /a/b/../c, which realpath then settles.
        if (target.front() != '/')
            target = path.substr (0, path.rfind ('/') + 1) + target;

        // The folder as the system finds it, so that ".." and links on the
        // way mean what they mean to the system; only the name is ours.
        const auto slash = target.rfind ('/');
        const auto name = target.substr (slash + 1);

        // A target that ends in '/', '.' or '..' names no file that could be made.
        if (name.empty() || name == "." || name == "..")
            return {};

        // A target directly under the root, such as /x, has its slash at 0, so its folder is /.
        const auto folderPath = slash == 0 ? std::string ("/") : target.substr (0, slash);
        char* const folder = ::realpath (folderPath.c_str(), nullptr);

        if (folder == nullptr)
            return {};

        const std::string resolvedFolder (folder);
        std::free (folder);
        // realpath gives "/" for the root, so no second slash is added there.
        path = resolvedFolder + (resolvedFolder.back() == '/' ? "" : "/") + name;
    }

    return {};
}

int permissionsOf (const juce::File& file)
{
    struct stat info {};

    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;

    // Only the 0777 bits are kept, so setuid, setgid and sticky bits are dropped: mode 0100755
    // gives 0755.
    return (int) (info.st_mode & 0777);
}

RegularFileStream openRegularFile (const juce::File& file)
{
    RegularFileStream result;
    int descriptor = -1;
    juce::int64 size = 0;
    // With the largest bound, tooLarge cannot come back. keptOpen makes lookOpenAndRead leave a
    // regular file open instead of reading it.
    const auto looked = lookOpenAndRead (file, std::numeric_limits<juce::int64>::max(), &descriptor, &size);
    result.status = looked.status;
    result.detail = looked.detail;

    // The descriptor was filled in only with status read; in every other case lookOpenAndRead
    // closed it or never opened it.
    if (looked.status == RegularFileRead::read)
        result.stream = std::make_unique<RegularFileInputStream> (descriptor, size);

    return result;
}
}
