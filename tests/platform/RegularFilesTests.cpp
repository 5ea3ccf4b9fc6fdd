/*
 * Checks the platform file helpers against real files, pipes, devices and links made in a scratch
 * folder. readRegularFile and openRegularFile report a status and, for a refused path, a detail
 * naming what stands there; they hand back bytes or a stream only for a regular file within the
 * bound. followLinks and permissionsOf resolve chains of symbolic links the way the system does.
 * LockedNewFile is checked against removeIfAbandoned, which removes a new file only once its
 * writer has let it go.
 */
#include "platform/LockedNewFile.h"
#include "platform/RegularFiles.h"

#include "support/ScratchFolder.h"
#include "support/StoredFileCases.h"

#include <gtest/gtest.h>

#include <unistd.h>

using storedFileCases::NamedPipe;

// Only a regular file is ever read, whatever stands at the path or at the
// end of a link there, and never past the bound.
TEST (RegularFiles, ReadsRegularFilesAloneAndNoFurtherThanTheBound)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder();
    const auto file = folder.getChildFile ("map.xml");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    // The bound is inclusive: a bound of 10 reads the whole ten-byte file.
    const auto whole = platform::readRegularFile (file, 10);
    EXPECT_EQ (whole.status, platform::RegularFileRead::read);
    EXPECT_EQ (whole.bytes.toString(), "0123456789");

    // One byte short of the size gives tooLarge, reports the real size of 10 and reads nothing.
    const auto large = platform::readRegularFile (file, 9);
    EXPECT_EQ (large.status, platform::RegularFileRead::tooLarge);
    EXPECT_EQ (large.size, 10);
    EXPECT_TRUE (large.bytes.isEmpty());

    const NamedPipe pipe (folder.getChildFile ("pipe"));
    ASSERT_TRUE (pipe.wasMade());
    // /dev/zero is a character device that never runs out, and to-pipe is a relative link that
    // resolves beside itself to the pipe.
    ASSERT_EQ (::symlink ("/dev/zero", folder.getChildFile ("zero").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("pipe", folder.getChildFile ("to-pipe").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("gone", folder.getChildFile ("dangling").getFullPathName().toRawUTF8()), 0);

    struct Case { const char* name; platform::RegularFileRead::Status status; const char* detail; };
    const Case cases[] = {
        { "pipe", platform::RegularFileRead::notRegular, "a named pipe" },
        { "to-pipe", platform::RegularFileRead::notRegular, "a named pipe" },
        { "zero", platform::RegularFileRead::notRegular, "a character device" },
        { "dangling", platform::RegularFileRead::missing, "" },
        { "nothing", platform::RegularFileRead::missing, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        platform::RegularFileRead read;
        // Each call is handed pipe.release as the way to let it go should it stay stuck on the
        // pipe.
        ASSERT_TRUE (storedFileCases::finishesWithin (10.0, [&] { read = platform::readRegularFile (folder.getChildFile (c.name), 1 << 20); },
                                                      [&pipe] { pipe.release(); }));
        // A dangling link and an absent name both count as missing with an empty detail; only a
        // special file gets a detail naming its kind.
        EXPECT_EQ (read.status, c.status);
        EXPECT_EQ (read.detail, c.detail);
        EXPECT_TRUE (read.bytes.isEmpty());

        // Opened to be read in pieces, the same.
        platform::RegularFileStream opened;
        ASSERT_TRUE (storedFileCases::finishesWithin (10.0, [&] { opened = platform::openRegularFile (folder.getChildFile (c.name)); },
                                                      [&pipe] { pipe.release(); }));
        EXPECT_EQ (opened.status, c.status);
        EXPECT_EQ (opened.detail, c.detail);
        // No stream is handed back for any refused path.
        EXPECT_EQ (opened.stream, nullptr);
    }

    auto opened = platform::openRegularFile (file);
    ASSERT_EQ (opened.status, platform::RegularFileRead::read);
    ASSERT_NE (opened.stream, nullptr);
    EXPECT_EQ (opened.stream->getTotalLength(), 10);
    EXPECT_EQ (opened.stream->readEntireStreamAsString(), "0123456789");
    EXPECT_TRUE (opened.stream->isExhausted());
    // After a seek to offset 6, the rest of the ten digits is "6789".
    ASSERT_TRUE (opened.stream->setPosition (6));
    EXPECT_EQ (opened.stream->readString(), "6789");
    // A folder reports missing rather than notRegular, both when opened and when read.
    EXPECT_EQ (platform::openRegularFile (folder).status, platform::RegularFileRead::missing) << "a folder";

    EXPECT_EQ (platform::readRegularFile (folder, 1 << 20).status, platform::RegularFileRead::missing) << "a folder";
    // isSpecialFile follows the link to the pipe; neither the regular file nor the folder counts.
    EXPECT_TRUE (platform::isSpecialFile (folder.getChildFile ("to-pipe")));
    EXPECT_FALSE (platform::isSpecialFile (file));
    EXPECT_FALSE (platform::isSpecialFile (folder));
}

TEST (RegularFiles, FollowsAChainOfLinksToWhereItEnds)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder();
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.getChildFile ("deeper").createDirectory());
    const auto target = elsewhere.getChildFile ("bank.programs");
    ASSERT_TRUE (target.replaceWithText ("bank"));

    // Makes a link named name in the scratch folder pointing at to and returns the link's own
    // path.
    const auto link = [&folder] (const char* name, const char* to)
    {
        EXPECT_EQ (::symlink (to, folder.getChildFile (name).getFullPathName().toRawUTF8()), 0) << name;
        return folder.getChildFile (name);
    };

    // Relative links count from the link's own folder; ".." means what it
    // means to the system.
    link ("first", "second");
    // From the scratch folder, elsewhere/deeper/.. is elsewhere, so first leads to second and then
    // to elsewhere/bank.programs, the target; deeper was created so that the system can walk
    // through it.
    link ("second", "elsewhere/deeper/../bank.programs");
    EXPECT_EQ (platform::followLinks (folder.getChildFile ("first")), target);
    EXPECT_EQ (platform::followLinks (link ("absolute", target.getFullPathName().toRawUTF8())), target);
    EXPECT_EQ (platform::followLinks (target), target) << "no link";
    // A path that is neither a link nor present comes back unchanged.
    EXPECT_EQ (platform::followLinks (folder.getChildFile ("not there")), folder.getChildFile ("not there"));
    // A dangling link still resolves to where it points, although nothing is there.
    EXPECT_EQ (platform::followLinks (link ("dangling", "elsewhere/new.midimap")), elsewhere.getChildFile ("new.midimap"));

    // A link to itself, and a link whose folder is missing, both give an empty File.
    EXPECT_EQ (platform::followLinks (link ("loop", "loop")), juce::File());
    EXPECT_EQ (platform::followLinks (link ("nowhere", "missing/folder/map")), juce::File()) << "its folder is missing";

    // permissionsOf follows links to the target, and a dangling link gives -1.
    EXPECT_EQ (platform::permissionsOf (folder.getChildFile ("first")), platform::permissionsOf (target));
    EXPECT_EQ (platform::permissionsOf (folder.getChildFile ("dangling")), -1);
}

// A new file is held for as long as its maker lives: while held it is never
// removed as abandoned; once let go without being moved, it is.
TEST (LockedNewFile, IsRemovedAsAbandonedOnlyOnceItsWriterLetItGo)
{
    ScratchFolder scratch;
    const auto file = scratch.getFolder().getChildFile (".take.wav.0123456789abcdef.mrvii-temp");

    {
        platform::LockedNewFile made (file, true);
        ASSERT_TRUE (made.isOpen());
        ASSERT_TRUE (made.write ("data", 4));
        EXPECT_EQ (made.getSize(), 4);
        // While made is open, removeIfAbandoned refuses to remove the file.
        EXPECT_FALSE (platform::removeIfAbandoned (file)) << "its writer holds it";
        EXPECT_TRUE (file.existsAsFile());
        // 0600 allows reading and writing by the owner only.
        EXPECT_EQ (platform::permissionsOf (file), 0600);

        platform::LockedNewFile again (file, false);
        EXPECT_FALSE (again.isOpen()) << "never an existing file";
    }

    // Once made has gone out of scope without being moved, the file counts as abandoned and is
    // removed.
    EXPECT_TRUE (platform::removeIfAbandoned (file));
    EXPECT_FALSE (file.exists());

    // Never a link, whoever holds what it leads to.
    const auto target = scratch.getFolder().getChildFile ("target.wav");
    ASSERT_TRUE (target.replaceWithText ("the user's"));
    ASSERT_EQ (::symlink ("target.wav", file.getFullPathName().toRawUTF8()), 0);
    // A link at that path is left alone, and the file it leads to is untouched.
    EXPECT_FALSE (platform::removeIfAbandoned (file));
    EXPECT_EQ (target.loadFileAsString(), "the user's");

    platform::LockedNewFile throughLink (file, false);
    EXPECT_FALSE (throughLink.isOpen()) << "a link at the path counts as a file there";
}
