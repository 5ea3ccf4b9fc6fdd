#include "parameters/ProgramBank.h"
#include "parameters/StoredFiles.h"
#include "support/ScratchFolder.h"
#include "support/StoredFileCases.h"
#include "support/StrictXmlReader.h"
#include "support/TestParameterList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String nested (int depth, const juce::String& openTag = "<a>")
    {
        return "<ROOT>" + juce::String::repeatedString (openTag, depth - 1)
             + juce::String::repeatedString ("</a>", depth - 1) + "</ROOT>";
    }

    // Bytes as they stand, without the validation juce::String::fromUTF8 only asserts.
    juce::String rawUtf8 (const char* bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
    }

    juce::MemoryBlock bytesOf (const char* text)
    {
        return { text, std::strlen (text) };
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock content;
        file.loadFileAsData (content);
        return content;
    }
}

TEST (StoredFiles, ParsesOurDocumentsAndRefusesWhatTheParserCannotTakeSafely)
{
    ScratchFolder scratch;
    const auto entities = scratch.getFolder().getChildFile ("entities.txt");
    ASSERT_TRUE (entities.replaceWithText ("<!ENTITY leak \"SECRET\">"));

    struct Case { juce::String text; bool parsed; const char* what; };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MIDIMAP>\r\n  <PARAM ID=\"a\">Text</PARAM>\r\n</MIDIMAP>\r\n", true, "a map file" },
        { rawUtf8 ("\xef\xbb\xbf<?xml version=\"1.0\"?>\r\n<!-- a note --><MRVII Name=\"Caf\xc3\xa9\"/>"), true,
          "byte-order mark, declaration and comment before the document" },
        { "<!-- c --><?xml version=\"1.0\"?><?xml-stylesheet href=\"a.css\"?><A/>", true,
          "processing instructions before the document element" },
        { "<!-- <? <a> --><A><![CDATA[<? <a> </b>]]><B x=\"&lt;?&gt; &amp; &#60; &#x3c; &QUOT;\"/>&apos;</A>", true,
          "look-alikes inside comments, CDATA and escapes" },
        { "<A\r\n  x = 'a&quot;b'y=\"\"  />", true, "attribute spacing and quotes the parser takes" },
        { nested (StoredFiles::maximumXmlDepth), true, "nesting at the limit" },

        { rawUtf8 ("<MRVII><Program Name=\"Caf\xe9\"/></MRVII>"), false, "malformed UTF-8 (a Latin-1 name)" },
        { rawUtf8 ("<MRVII><Program/></\xff\xff"), false, "malformed UTF-8 cut off at the end" },
        { "<A><?pi?>text</A>", false, "processing instruction followed by text: the parser never returns" },
        { "<A><B/><?pi?></A>", false, "any processing instruction inside the document element" },
        { "<A/><?pi?>", false, "a processing instruction after the document element" },
        { "<A><!--><![CDATA[--><?pi?>text]]></A>", false,
          "\"<!-->\" opens a comment the parser ends later than it seems" },
        { "<R><A x=y &z><!--;<?pi?>text--></A></R>", false,
          "an unquoted value: the parser leaves the tag and jumps over the comment start" },
        { "<A x></A>", false, "an attribute without a value" },
        { "<A / ></A>", false, "a stray character in a tag" },
        { "<!-- c --><!DOCTYPE A [<!ENTITY x \"&y;&y;\"><!ENTITY y \"zz\">]><A>&x;</A>", false, "entity definitions" },
        { "<!DOCTYPE A SYSTEM \"" + entities.getFullPathName() + "\"><A Name=\"&leak;\"/>", false,
          "a document type naming a file" },
        { nested (StoredFiles::maximumXmlDepth + 1), false, "one level too deep" },
        { nested (StoredFiles::maximumXmlDepth + 1, "<a x=\"/>\" y='>'>"), false, "too deep behind values that look like tag ends" },
        { "<A><B x=\"<?\"/></A>", false, "a raw '<' inside a value" },
        { "<A x=\"&what;\"/>", false, "an escape the parser would read up to the next ';'" },
        { "<A>&#12345678;</A>", false, "a character number beyond Unicode" },
        { "<A>< B/></A>", false, "a gap before the tag name" },
        { "<A><!ELEMENT x></A>", false, "a declaration other than comment or CDATA" },
        { "<A><B>", false, "not complete" },
        { "not xml", false, "not XML" },
        { "", false, "empty" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StoredFiles::parseXml (c.text) != nullptr, c.parsed) << c.what;

    const auto ordinary = StoredFiles::parseXml (rawUtf8 ("\xef\xbb\xbf<MRVII><Program Name=\"A &amp; B\"/></MRVII>"));
    ASSERT_NE (ordinary, nullptr);
    EXPECT_EQ (ordinary->getChildElement (0)->getStringAttribute ("Name"), "A & B");
}

// The parser takes a text cut inside a closing tag for a whole document (the
// unfinished tag closes every element still open) and stops reading where the
// document element closes: such texts parse, but are not whole.
TEST (StoredFiles, ADocumentThatParsesMustAlsoBeWhole)
{
    const juce::String bank = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MRVII>\r\n"
                              "  <Program ID=\"0\" Name=\"A\">\r\n    <Parameter ID=\"sld_Volume\" Value=\"0.5\"/>\r\n  </Program>\r\n"
                              "  <Program ID=\"1\" Name=\"B\">\r\n    <Parameter ID=\"sld_Volume\" Value=\"0.7\"/>\r\n  </Program>\r\n"
                              "</MRVII>\r\n";
    const auto cutAfter = [&bank] (const char* marker) { return bank.substring (0, bank.indexOf (marker) + (int) std::strlen (marker)); };

    struct Case { juce::String text; const char* problem; const char* what; };
    const Case cases[] = {
        { bank, nullptr, "a whole bank" },
        { bank + "\r\n<!-- written by hand -->\r\n\r\n", nullptr, "white space and a comment after it" },
        { "<A><B></B ></A>", nullptr, "white space before a closing tag's end" },
        { cutAfter ("</Progr"), "cut short", "cut inside the first program's closing tag" },
        { cutAfter ("</MRV"), "cut short", "cut inside the root's closing tag" },
        { cutAfter ("</MRVII"), "cut short", "cut just before the last '>'" },
        { "<A><B></", "cut short", "cut right after \"</\"" },
        { "<A></B></A>", "does not match", "a closing tag of another element" },
        { "<A><B></B x></A>", "does not match", "a closing tag with more than its name" },
        { bank + "  <Program ID=\"2\" Name=\"C\"/>\r\n</MRVII>\r\n", "after the end", "an older, longer file's tail after it" },
        { "<A/>text", "after the end", "text after the document element" },
        { "<A/><B/>", "after the end", "a second document element" },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        const auto document = StoredFiles::parseXml (c.text, &problem);
        EXPECT_EQ (document == nullptr, c.problem != nullptr) << c.what;

        if (c.problem != nullptr)
        {
            EXPECT_TRUE (problem.contains (c.problem)) << c.what << ": " << problem;
        }
    }

    // What the parser refuses by itself keeps its own words.
    juce::String problem;
    EXPECT_EQ (StoredFiles::parseXml (bank.substring (0, bank.length() / 2), &problem), nullptr);
    EXPECT_TRUE (problem.startsWith ("not well-formed XML")) << problem;

    // A file with the exchange form's final zero byte ends where its text ends.
    juce::MemoryBlock exchange (bank.toRawUTF8(), bank.getNumBytesAsUTF8());
    exchange.append ("", 1);
    EXPECT_NE (StoredFiles::parseXmlData (exchange.getData(), exchange.getSize()), nullptr);
}

// What we write is XML 1.0 for every reader: a character it forbids, which
// the framework's writer would write as a character reference ("&#1;") that
// a strict reader refuses, is left out of every attribute and text; every
// other character stays.
TEST (StoredFiles, WritesOnlyCharactersXmlAllows)
{
    const auto character = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    const auto kept = "a\t\r\nb" + juce::String::fromUTF8 ("\xc3\xa9") + character (0xfffd) + character (0x1f600);

    juce::XmlElement root ("ROOT");
    root.setAttribute ("Name", character (1) + "a\t\r\n" + character (0x1f) + "b" + juce::String::fromUTF8 ("\xc3\xa9")
                                   + character (0xfffd) + character (0xfffe) + character (0xffff) + character (0x1f600));
    root.addTextElement ("text" + character (2));

    const auto text = StoredFiles::toXmlText (root);
    juce::String error;
    EXPECT_TRUE (strictXml::isWellFormed (text, &error)) << error << "\n" << text;

    const auto reread = StoredFiles::parseXml (text);
    ASSERT_NE (reread, nullptr);
    EXPECT_EQ (reread->getStringAttribute ("Name"), kept);
    EXPECT_EQ (reread->getAllSubText(), "text");
    EXPECT_TRUE (root.getStringAttribute ("Name").containsChar (1)) << "the document given stays as it was";

    EXPECT_EQ (StoredFiles::keepToXmlCharacters (root.getStringAttribute ("Name")), kept);
    EXPECT_EQ (StoredFiles::keepToXmlCharacters ("plain"), "plain");
}

TEST (StoredFiles, ReadsFilesInEveryStoredEncodingBeforeTheGuard)
{
    ScratchFolder scratch;
    const auto file = scratch.getFolder().getChildFile ("stored.xml");

    static const char utf16[] = "\xff\xfe<\0A\0 \0N\0a\0m\0e\0=\0\"\0\xe9\0\"\0/\0>\0";

    struct Case { juce::MemoryBlock bytes; const char* name; const char* what; };
    const Case cases[] = {
        { bytesOf ("\xef\xbb\xbf<A Name=\"Caf\xc3\xa9\"/>"), "Caf\xc3\xa9", "UTF-8 with a byte-order mark" },
        { { utf16, sizeof (utf16) - 1 }, "\xc3\xa9", "UTF-16 with a byte-order mark" },
        { bytesOf ("<A Name=\"Caf\xe9\"/>"), "Caf\xc3\xa9", "broken UTF-8: read as 8-bit text" },
        { bytesOf ("<A Name=\"x\"><\xff\xff"), nullptr, "broken UTF-8 cut off at the end: refused without reading past it" },
        { bytesOf ("<A><?pi?>text</A>"), nullptr, "the text guard applies to files too" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto document = StoredFiles::parseXmlFile (file);
        ASSERT_EQ (document != nullptr, c.name != nullptr) << c.what;

        if (document != nullptr)
        {
            EXPECT_EQ (document->getStringAttribute ("Name"), juce::String::fromUTF8 (c.name)) << c.what;
        }
    }

    EXPECT_EQ (StoredFiles::parseXmlFile (scratch.getFolder().getChildFile ("missing.xml")), nullptr);
    EXPECT_EQ (StoredFiles::parseXmlFile (scratch.getFolder()), nullptr) << "a folder";
}

TEST (StoredFiles, ReplacesWholeFilesInEachTextFormAndReportsFailures)
{
    ScratchFolder scratch;
    const auto target = scratch.getFolder().getChildFile ("bank.programs");

    // Text: lone "\n" becomes CR LF; "\r\n" and a lone "\r" stay.
    ASSERT_TRUE (StoredFiles::replaceWithText (target, "first"));
    ASSERT_TRUE (StoredFiles::replaceWithText (target, "a\nb\r\nc\rd"));
    EXPECT_EQ (contentOf (target), bytesOf ("a\r\nb\r\nc\rd"));

    // XML: the one text form, byte for byte.
    juce::XmlElement document ("MRVII");
    document.createNewChildElement ("Program")->setAttribute ("Name", "A\nB");
    document.getChildElement (0)->addTextElement ("line\nbreak");
    ASSERT_TRUE (StoredFiles::replaceWithXml (target, document));
    const auto text = StoredFiles::toXmlText (document);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MRVII>\r\n  <Program"));
    EXPECT_EQ (contentOf (target), juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));

    // Same bytes: the file is left alone; other bytes replace it.
    const auto past = juce::Time (2001, 0, 1, 0, 0);
    ASSERT_TRUE (target.setLastModificationTime (past));
    ASSERT_TRUE (StoredFiles::replaceWithDataIfDifferent (target, text.toRawUTF8(), text.getNumBytesAsUTF8()));
    EXPECT_EQ (target.getLastModificationTime(), past);
    ASSERT_TRUE (StoredFiles::replaceWithDataIfDifferent (target, "new", 3));
    EXPECT_EQ (contentOf (target), bytesOf ("new"));

    // A copy; a missing source leaves the target as it was.
    const auto copy = scratch.getFolder().getChildFile ("copy.programs");
    ASSERT_TRUE (StoredFiles::replaceWithCopyOf (copy, target));
    EXPECT_EQ (contentOf (copy), bytesOf ("new"));
    EXPECT_FALSE (StoredFiles::replaceWithCopyOf (target, scratch.getFolder().getChildFile ("missing")));
    EXPECT_EQ (contentOf (target), bytesOf ("new"));

    // A folder where the file should be, or no file at all: false, nothing changed.
    const auto blocked = scratch.getFolder().getChildFile ("blocked");
    ASSERT_TRUE (blocked.createDirectory());
    EXPECT_FALSE (StoredFiles::replaceWithText (blocked, "text"));
    EXPECT_TRUE (blocked.isDirectory());
    EXPECT_FALSE (StoredFiles::replaceWithData (juce::File(), "x", 1));
    EXPECT_FALSE (StoredFiles::replaceWithData (blocked.getChildFile ("missing/map.xml"), "x", 1)) << "no folder is created";

    // No temporary files are left behind, hidden ones included.
    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), 2);

    // Empty content is content too.
    ASSERT_TRUE (StoredFiles::replaceWithData (copy, "", 0));
    EXPECT_EQ (copy.getSize(), 0);
}

// A write ended by a kill leaves its hidden temporary file; only files named
// as our writes name them, for the given target, are removed.
TEST (StoredFiles, RemovesStaleTemporaryFilesOfItsOwnNamingOnly)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder();
    const auto target = folder.getChildFile ("MRVII.programs");
    ASSERT_TRUE (StoredFiles::replaceWithText (target, "bank"));

    const char* const stale[] = { ".MRVII_temp1a2b3c4d.programs", ".MRVII_tempffffffff.programs", ".MRVII_temp9c2.programs" };
    const char* const kept[] = { "MRVII_temp1a2b3c4d.programs", ".MRVII_tempnothex.programs", ".MRVII_temp.programs",
                                 ".MRVII_temp1a2b.programs.bak", ".MRV-II_temp1a2b.globals", ".MRVII.programs_temp1a2b.bak" };

    for (const auto* name : stale)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (juce::String::repeatedString ("x", 1000)));

    for (const auto* name : kept)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("other"));

    EXPECT_EQ (StoredFiles::removeStaleTemporaryFiles (target), 3);

    for (const auto* name : stale)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;

    for (const auto* name : kept)
        EXPECT_TRUE (folder.getChildFile (name).exists()) << name;

    EXPECT_TRUE (target.existsAsFile());

    // The ".bak" copy's own temporary files go with it.
    EXPECT_EQ (StoredFiles::removeStaleTemporaryFiles (folder.getChildFile ("MRVII.programs.bak")), 1);
    EXPECT_FALSE (folder.getChildFile (".MRVII.programs_temp1a2b.bak").exists());
}

// A file that holds a secret is its owner's alone from its first byte, and
// stays so when it is written again; an existing file of wider mode
// narrows at its next write.
TEST (StoredFiles, WritesOwnerOnlyFilesThatStayOwnerOnly)
{
    ScratchFolder scratch;
    const auto file = scratch.getFolder().getChildFile ("MRV-II.globals");
    const auto modeOf = [&file]
    {
        struct stat status {};
        return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (int) (status.st_mode & 0777) : -1;
    };

    ASSERT_TRUE (file.replaceWithText ("widely readable"));
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0644), 0);

    ASSERT_TRUE (StoredFiles::replaceWithData (file, "secret", 6, StoredFiles::Access::ownerOnly));
    EXPECT_EQ (modeOf(), 0600);
    ASSERT_TRUE (StoredFiles::replaceWithDataIfDifferent (file, "secret 2", 8, StoredFiles::Access::ownerOnly));
    EXPECT_EQ (modeOf(), 0600);
    EXPECT_EQ (contentOf (file), bytesOf ("secret 2"));

    // The usual writes keep the usual mode, whatever the umask makes it.
    const auto usual = scratch.getFolder().getChildFile ("usual.txt");
    const auto other = scratch.getFolder().getChildFile ("MRVII.programs");
    ASSERT_TRUE (usual.replaceWithText ("plain"));
    ASSERT_TRUE (StoredFiles::replaceWithData (other, "bank", 4));
    struct stat usualStatus {}, otherStatus {};
    ASSERT_EQ (::stat (usual.getFullPathName().toRawUTF8(), &usualStatus), 0);
    ASSERT_EQ (::stat (other.getFullPathName().toRawUTF8(), &otherStatus), 0);
    EXPECT_EQ (otherStatus.st_mode & 0777, usualStatus.st_mode & 0777);

    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), 3) << "no temporary file left behind";
}

// A stored file kept elsewhere and linked into the settings folder goes on
// getting every change: writes go through the link to the file it leads to,
// which keeps its mode; whatever is not a regular file is never written over.
TEST (StoredFiles, WritesThroughALinkAndKeepsTheFilesMode)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder();
    const auto elsewhere = folder.getChildFile ("synced");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto shared = elsewhere.getChildFile ("shared.midimap");
    ASSERT_TRUE (shared.replaceWithText ("old"));
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 0640), 0);

    const auto link = folder.getChildFile ("MRV-II.midimap");
    ASSERT_EQ (::symlink ("synced/shared.midimap", link.getFullPathName().toRawUTF8()), 0);

    const auto modeOf = [] (const juce::File& file)
    {
        struct stat status {};
        return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (int) (status.st_mode & 0777) : -1;
    };

    ASSERT_TRUE (StoredFiles::replaceWithText (link, "new"));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (contentOf (shared), bytesOf ("new"));
    EXPECT_EQ (modeOf (shared), 0640) << "the user's mode stays";

    ASSERT_TRUE (StoredFiles::replaceWithDataIfDifferent (link, "secret", 6, StoredFiles::Access::ownerOnly));
    EXPECT_EQ (modeOf (shared), 0600) << "a secret's file narrows";
    EXPECT_TRUE (link.isSymbolicLink());

    // A link to a file not there yet makes it; a loop is refused.
    const auto dangling = folder.getChildFile ("REV_Presets.xml");
    ASSERT_EQ (::symlink ("synced/presets.xml", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (StoredFiles::replaceWithText (dangling, "presets"));
    EXPECT_EQ (contentOf (elsewhere.getChildFile ("presets.xml")), bytesOf ("presets"));
    const auto loop = folder.getChildFile ("loop.xml");
    ASSERT_EQ (::symlink ("loop.xml", loop.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (StoredFiles::replaceWithText (loop, "x"));

    // A named pipe or a device is never read, waited on or written over.
    const storedFileCases::NamedPipe pipe (folder.getChildFile ("MRV-II.globals"));
    ASSERT_TRUE (pipe.wasMade());
    const auto zero = folder.getChildFile ("MRVII.programs");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);

    for (const auto* name : { "MRV-II.globals", "MRVII.programs" })
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile (name);
        StoredFiles::FileContent read;
        std::unique_ptr<juce::XmlElement> parsed;
        juce::String problem;

        ASSERT_TRUE (storedFileCases::finishesWithin (10.0, [&]
        {
            read = StoredFiles::readFile (file, std::numeric_limits<juce::int64>::max());
            parsed = StoredFiles::parseXmlFile (file, &problem);
        }, [&pipe] { pipe.release(); }));

        EXPECT_EQ (read.status, StoredFiles::FileContent::cannotOpen);
        EXPECT_TRUE (read.problem.startsWith ("not a regular file (")) << read.problem;
        EXPECT_EQ (parsed, nullptr);
        EXPECT_EQ (problem, read.problem);
        EXPECT_FALSE (StoredFiles::replaceWithText (file, "x"));
    }

    EXPECT_TRUE (pipe.isStillThere());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, juce::String ("*") + StoredFiles::temporarySuffix), 0);
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFiles, juce::String ("*") + StoredFiles::temporarySuffix), 0);
}

// Setting a damaged file aside renames or copies only a regular file that
// stands at the path itself. A link there may lead to a file of the user's
// anywhere, or to a named pipe: neither the link nor what it leads to is
// renamed, copied or written over, and the readers that keep a shared file
// aside (by moving or by copying) leave it as it is and say why.
TEST (StoredFiles, SetsAsideOnlyARegularFileStandingInItsPlace)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder().getChildFile ("settings");
    const auto elsewhere = scratch.getFolder().getChildFile ("Documents");
    ASSERT_TRUE (folder.createDirectory() && elsewhere.createDirectory());

    const auto notes = elsewhere.getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("the user's notes"));
    const storedFileCases::NamedPipe pipe (elsewhere.getChildFile ("pipe"));
    const storedFileCases::NamedPipe pipeInPlace (folder.getChildFile ("REV_Presets.xml"));
    ASSERT_TRUE (pipe.wasMade() && pipeInPlace.wasMade());

    const auto toNotes = folder.getChildFile ("MRV-II.midimap");
    const auto toPipe = folder.getChildFile ("ROT_Presets.xml");
    ASSERT_EQ (::symlink (notes.getFullPathName().toRawUTF8(), toNotes.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("../Documents/pipe", toPipe.getFullPathName().toRawUTF8()), 0);

    // Whatever is there is damaged to these readers.
    const auto neverUsable = [] (const juce::MemoryBlock&, juce::String& problem)
    {
        problem = "damaged";
        return false;
    };

    struct Case
    {
        juce::File file;
        const char* why;
        StoredFiles::CheckedRead::Status status;
    };

    const Case cases[] = {
        { toNotes, "it is reached through a symbolic link", StoredFiles::CheckedRead::notKeptAside },
        { toPipe, "it is reached through a symbolic link", StoredFiles::CheckedRead::cannotOpen },
        { folder.getChildFile ("REV_Presets.xml"), "it is not a regular file", StoredFiles::CheckedRead::cannotOpen },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        EXPECT_EQ (StoredFiles::whyLeftInPlace (c.file), c.why);

        ASSERT_TRUE (storedFileCases::finishesWithin (10.0, [&]
        {
            EXPECT_EQ (StoredFiles::moveAside (c.file), juce::File());
            EXPECT_EQ (StoredFiles::copyAside (c.file, bytesOf ("the user's notes")), juce::File());

            for (const auto keep : { StoredFiles::Keep::byMoving, StoredFiles::Keep::byCopying })
            {
                const auto read = StoredFiles::readOrSetAside (c.file, 1024, neverUsable, keep);
                EXPECT_EQ (read.status, c.status);

                if (c.status == StoredFiles::CheckedRead::notKeptAside)
                {
                    EXPECT_EQ (read.whyLeft, c.why);
                }
            }
        }, [&] { pipe.release(); pipeInPlace.release(); }));
    }

    EXPECT_EQ (contentOf (notes), bytesOf ("the user's notes"));
    EXPECT_TRUE (pipe.isStillThere() && pipeInPlace.isStillThere());
    EXPECT_TRUE (toNotes.isSymbolicLink() && toPipe.isSymbolicLink());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.unreadable*"), 0);
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFiles, "*.unreadable*"), 0);

    // A regular file of ours is kept aside, never through a link that holds
    // the name its copy would take.
    const auto damaged = folder.getChildFile ("MRV-II.globals");
    ASSERT_TRUE (damaged.replaceWithText ("<PROPERTIES"));
    const auto takenName = folder.getChildFile ("MRV-II.globals.unreadable");
    ASSERT_EQ (::symlink (notes.getFullPathName().toRawUTF8(), takenName.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (StoredFiles::whyLeftInPlace (damaged), "");

    const auto aside = StoredFiles::moveAside (damaged);
    EXPECT_EQ (aside, folder.getChildFile ("MRV-II.globals.unreadable-2"));
    EXPECT_EQ (contentOf (aside), bytesOf ("<PROPERTIES"));
    EXPECT_FALSE (damaged.exists());
    EXPECT_EQ (contentOf (notes), bytesOf ("the user's notes"));
}

// A write that a kill cut off leaves its temporary file; the next sweep
// beside its target removes it, but never a write still under way (in this
// process or another) nor a file that only looks like one of ours.
TEST (StoredFiles, RemovesWhatAKilledWriteLeftButNeverAWriteUnderWay)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder();
    const auto target = folder.getChildFile ("take.wav");
    ASSERT_TRUE (target.replaceWithText ("the last take"));

    const auto leftover = storedFileCases::writeCutOffByAKill (target);
    ASSERT_TRUE (leftover.existsAsFile());
    EXPECT_TRUE (leftover.getFileName().startsWith (".take.wav.")) << leftover.getFileName();

    // Another file's, in the same folder: ours too, and as dead.
    const auto otherLeftover = storedFileCases::writeCutOffByAKill (folder.getChildFile ("other take.wav"));
    ASSERT_TRUE (otherLeftover.existsAsFile());

    StoredFiles::PendingReplacement underWay (target);
    ASSERT_TRUE (underWay.write ("the next take", 13));

    const char* const usersOwn[] = { ".take.wav.tmp", ".take.wav.0123456789abcdef.mrvii-temp.bak", ".take_notes.wav",
                                     "take.wav.0123456789abcdef.mrvii-temp" };

    for (const auto* name : usersOwn)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("the user's"));

    ASSERT_EQ (::symlink ("take.wav", folder.getChildFile (".take.wav.fedcba9876543210.mrvii-temp").getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (StoredFiles::removeStaleTemporaryFiles (target), 2);
    EXPECT_FALSE (leftover.exists());
    EXPECT_FALSE (otherLeftover.exists());
    EXPECT_TRUE (underWay.getFile().existsAsFile()) << "its writer holds it";

    for (const auto* name : usersOwn)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;

    EXPECT_TRUE (folder.getChildFile (".take.wav.fedcba9876543210.mrvii-temp").isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "the last take");

    ASSERT_TRUE (underWay.replaceTarget());
    EXPECT_EQ (target.loadFileAsString(), "the next take");
}

// The program bank writes through StoredFiles too: a bank linked in from
// elsewhere gets every change there, and stays a link.
TEST (StoredFiles, ALinkedBankGoesOnGettingEveryChange)
{
    ScratchFolder scratch;
    const auto elsewhere = scratch.getFolder().getChildFile ("synced");
    const auto settings = scratch.getFolder().getChildFile ("settings");
    ASSERT_TRUE (elsewhere.createDirectory() && settings.createDirectory());
    TestParameterList parameters;

    // A bank made there first, then linked in.
    ProgramBank (elsewhere.getFullPathName() + "/", "MRV-II", parameters.list);
    const auto shared = elsewhere.getChildFile ("MRVII.programs");
    ASSERT_TRUE (shared.existsAsFile());
    const auto link = settings.getChildFile ("MRVII.programs");
    ASSERT_EQ (::symlink (shared.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    ProgramBank bank (settings.getFullPathName() + "/", "MRV-II", parameters.list);
    const auto programsBefore = bank.getPrograms().size();
    ASSERT_GT (programsBefore, 0);
    ASSERT_TRUE (bank.setProgramAttribute (0, "Name", "Renamed through the link"));
    ASSERT_TRUE (bank.storeCurrentAsProgram ("Stored through the link"));

    EXPECT_TRUE (link.isSymbolicLink());
    const auto text = shared.loadFileAsString();
    EXPECT_TRUE (text.contains ("Renamed through the link"));
    EXPECT_TRUE (text.contains ("Stored through the link"));
    EXPECT_EQ (ProgramBank (elsewhere.getFullPathName() + "/", "MRV-II", parameters.list).getPrograms().size(),
               programsBefore + 1);
}
