#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class StoredFileLock;

// How stored files (banks, programs, MIDI maps, sub-presets, playlists,
// recordings) are written, and how XML from outside (those files, imports,
// host state) is parsed. Their content may come from another machine, the
// online service or a damaged disk.
namespace StoredFiles
{
    //==============================================================================
    // Writing. A stored file is never rewritten in place: the new content goes
    // to a hidden temporary file beside the target, which replaces the target
    // (one rename) only once every byte is on disk. False when the target is
    // a folder or something else than a regular file (a named pipe, a
    // device), its folder is missing (it is not created here: a caller that
    // wants one makes it) or the write or the rename fails; the target is
    // then as it was. So is it when the writing thread holds a
    // StoredFileLock whose lock file another program removed meanwhile
    // (StoredFileLock::commitWhileHeld): another instance may have changed
    // the file since it was read.
    //
    // A target that is a symbolic link is written through the link: the
    // file the link leads to is replaced (beside itself), the link stays, so
    // a copy kept elsewhere and linked here goes on getting every change.
    //
    // A file that is there keeps its permissions. A new one gets the usual
    // ones, or with ownerOnly (0600, from its first byte) those of a file
    // that holds a secret; ownerOnly also takes group and others' rights
    // away from a file that had them.
    enum class Access { usual, ownerOnly };

    // Far beyond any file of ours that is read whole as one document (a
    // bank of thousands of programs is some tens of megabytes).
    constexpr juce::int64 maximumWholeFileBytes = 256 * 1024 * 1024;

    //
    // When problem is given, a failure says there why, in words for a
    // report ("the disk is full", "its lock file ... was removed ...").
    bool replaceWithData (const juce::File& target, const void* data, size_t numBytes, Access access = Access::usual,
                          juce::String* problem = nullptr);

    // The same, but leaves a target that already holds exactly these bytes
    // alone: reading is cheap next to writing and syncing a file.
    bool replaceWithDataIfDifferent (const juce::File& target, const void* data, size_t numBytes,
                                     Access access = Access::usual, juce::String* problem = nullptr);

    // The same way of writing for content made bit by bit (a render): the
    // content goes to getFile, through any stream, and replaceTarget puts it
    // in the target's place once it is complete. Whatever has not replaced
    // the target when this object goes is deleted with it.
    class PendingReplacement
    {
    public:
        explicit PendingReplacement (const juce::File& target, Access access = Access::usual);
        ~PendingReplacement();

        // False when the temporary file could not be made (see replaceWithData).
        bool isReady() const noexcept;

        const juce::File& getFile() const noexcept;

        bool write (const void* data, size_t numBytes);

        // Syncs the content to disk and moves it over the target; false, with
        // the target as it was, when either fails or the content is not
        // expectedBytes long (when given).
        bool replaceTarget (juce::int64 expectedBytes = -1);

        // Why it is not ready, or why the last write or replaceTarget
        // failed, in words for a report; empty while nothing failed.
        const juce::String& getProblem() const noexcept { return problem; }

    private:
        struct Temporary;
        std::unique_ptr<Temporary> temporary;
        juce::String problem;

        JUCE_DECLARE_NON_COPYABLE (PendingReplacement)
    };

    // A write cut off by the end of its process (a kill, a power cut) leaves
    // its hidden temporary file beside the target: ".<name>.<16 hex digits>"
    // followed by temporarySuffix (earlier versions named it
    // ".<name>_temp<hex><.ext>" for "<name><.ext>"). Removes, beside the
    // target (and beside the file a link there leads to), every temporary
    // file of ours whose writer has ended, and those of the earlier naming
    // for this target; returns how many went. A file that is being written,
    // in this process or another, stays: its writer holds it. A file of the
    // earlier naming shows no writer, so the caller must hold the target's
    // StoredFileLock, under which every write to it is made, or know that
    // nothing writes it now. Each folder is looked through once.
    constexpr const char* temporarySuffix = ".mrvii-temp";

    int removeStaleTemporaryFiles (const juce::File& target);

    // How long a change of a small shared file (the MIDI map, the global
    // settings, the sub-presets) waits for another instance's StoredFileLock
    // on it: their writes take milliseconds, so a longer hold is a program
    // that hangs, and the message thread must not wait on it.
    constexpr int smallFileLockMilliseconds = 250;

    // removeStaleTemporaryFiles for a caller that does not hold the target's
    // lock (a start): it is taken (smallFileLockMilliseconds at most) only
    // when there is something to remove; when it is not had, everything
    // stays for a later start.
    int removeStaleTemporaryFilesUnderLock (const juce::File& target);

    // False, with the target untouched, when the source cannot be read
    // (see readFile) or is larger than maximumWholeFileBytes.
    bool replaceWithCopyOf (const juce::File& target, const juce::File& source);

    // UTF-8 without byte-order mark; every lone "\n" becomes "\r\n", while
    // "\r\n" and a lone "\r" stay as they are.
    bool replaceWithText (const juce::File& target, const juce::String& text, juce::String* problem = nullptr);

    // The one text form of our XML documents, on disk and as a string:
    // declaration line, empty line, two spaces of indentation per level,
    // attributes wrapped once a line's attributes pass 60 characters, CR LF
    // after every line. It holds only what XML 1.0 allows: a character it
    // forbids, which the framework's writer would write as a character
    // reference ("&#1;"), is left out (see keepToXmlCharacters).
    juce::String toXmlText (const juce::XmlElement& document);

    // Whether an XML 1.0 document may hold the character: tab, line feed,
    // carriage return, U+0020-U+D7FF, U+E000-U+FFFD, U+10000-U+10FFFF.
    bool isXmlCharacter (juce::juce_wchar c) noexcept;

    // The text without the characters XML 1.0 forbids (the other control
    // characters, U+FFFE, U+FFFF, lone surrogates). The framework's parser
    // reads them back from character references, but a strict reader refuses
    // the whole document that holds one; text from outside (a host, a paste,
    // an older file) is kept to the rest before it is stored.
    juce::String keepToXmlCharacters (const juce::String& text);

    // The document in that form, byte for byte (no line-end conversion).
    bool replaceWithXml (const juce::File& target, const juce::XmlElement& document);

    //==============================================================================
    // Parsing. The document element of an XML text, or nullptr when the text
    // is not XML or holds what the framework's parser cannot take safely:
    // malformed UTF-8 (the parser walks past the end of the text), a document
    // type declaration (its entities expand recursively and may name other
    // files), a processing instruction after the document element has begun
    // (the parser loops forever when text follows it), or elements nested
    // deeper than maximumXmlDepth (the parser recurses once per level).
    // A document that parses must also be whole: every element closed by a
    // complete closing tag of its own name, and nothing after the document
    // element but white space and comments (the parser takes a text cut
    // inside a closing tag for a complete document, and ignores whatever
    // follows the document element).
    // A leading byte-order mark is skipped. When problem is given, a refusal
    // says there what was wrong, in words fit for a report.
    std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String* problem = nullptr);

    // The same for bytes as stored: UTF-8 (a byte-order mark skipped), UTF-16
    // with a byte-order mark, and anything else read as 8-bit text, so that
    // what reaches the parser is always well-formed.
    std::unique_ptr<juce::XmlElement> parseXmlData (const void* data, size_t numBytes, juce::String* problem = nullptr);

    // The same for a file's whole content (see readFile); nullptr when it
    // cannot be read or is larger than maximumBytes.
    std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::String* problem = nullptr,
                                                    juce::int64 maximumBytes = maximumWholeFileBytes);

    // Reading stored bytes too large to hold as one tree (a bank of thousands
    // of programs): the guards and the wholeness of parseXmlData, then the
    // document element without its children, then each child element in
    // turn, each parsed from its own text as the parser reads it in its
    // place (text and comments between them are skipped). Only one child's
    // tree exists at a time, and UTF-8 bytes are read where they lie (the
    // block holds one more byte meanwhile, and is as it was afterwards).
    // False when the text is refused (problem says why, in parseXml's words)
    // or a callback returned false.
    using ElementCallback = std::function<bool (const juce::XmlElement&)>;

    bool readElementByElement (juce::MemoryBlock& bytes, const ElementCallback& onDocumentElement,
                               const ElementCallback& onChildElement, juce::String* problem = nullptr);

    // Far deeper than any file of ours (at most four levels), far shallower
    // than what exhausts a thread's stack.
    constexpr int maximumXmlDepth = 64;

    //==============================================================================
    // Reading a stored file whole, with a bound: a file far larger than any of
    // its kind is refused before it is read, and no more than the bound is
    // ever read (the file may grow meanwhile). Only a regular file is read:
    // a named pipe, a device or a socket in its place (or at the end of a
    // link there) is never opened or waited on.
    struct FileContent
    {
        enum Status
        {
            missing,    // no file of that name (a folder counts as none)
            cannotOpen, // there, but not ours to read (permissions), not a regular file, or failing
            tooLarge,   // beyond the bound
            read        // bytes hold the whole file
        };

        Status status = missing;
        juce::MemoryBlock bytes;
        juce::String problem; // what was wrong, for a report, unless read or missing
    };

    FileContent readFile (const juce::File& file, juce::int64 maximumBytes);

    //==============================================================================
    // Keeping what could not be used. A stored file that cannot be read as it
    // stands is kept beside itself, its name followed by unreadableSuffix
    // ("MRV-II.midimap.unreadable"); when that name holds other bytes already
    // (or anything but a regular file), "-2", "-3"... are added, so an earlier
    // copy is never lost. Both return where the bytes are kept, or an empty
    // File when they could not be kept; the caller must then leave the file
    // alone and never write over it.
    constexpr const char* unreadableSuffix = ".unreadable";

    // Only a regular file standing at the path itself is kept aside. A
    // symbolic link there leads elsewhere, perhaps to a file of the user's
    // outside our folder, which a fresh file written through the link would
    // replace; a named pipe or a device is nobody's stored file. Either is
    // left as it is (never renamed, copied or written over) until the user
    // mends it, as a file that is not ours to read. Why a file must be left
    // so, in a report's words ("it is reached through a symbolic link");
    // empty when it may be kept aside.
    juce::String whyLeftInPlace (const juce::File& file);

    // Renames the file itself; nothing for a file left in place.
    juce::File moveAside (const juce::File& file);

    // Writes a copy of the content read from the file, which stays where it
    // is; nothing for a file left in place. The copy's name ends in suffix
    // instead for a file kept that is whole ("MRVII.programs.bak.kept"):
    // that one is only read, so it may be reached through a link.
    juce::File copyAside (const juce::File& file, const juce::MemoryBlock& content,
                          const char* suffix = unreadableSuffix);

    //==============================================================================
    // Files the user chooses or the program remembers outside its own stored
    // files: a song, a script, a MIDI file, an import, an export.

    // readFile for such a file: false, with content empty, when it is not
    // read whole, and then why, as a sentence for the user ("The file
    // song.mid is not a regular file (a named pipe).").
    juce::Result readChosenFile (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& content);

    // A song is read in pieces while it plays, for as long as it lasts: it
    // is opened as readFile opens a file (never anything but a regular file,
    // never waiting to open it), with no bound on its size. Without a
    // stream, problem says why in readFile's words ("not a regular file (a
    // named pipe)"), or "not found".
    std::unique_ptr<juce::InputStream> openChosenFile (const juce::File& file, juce::String& problem);

    // Saving such a file (an export, a recording, a render, a script). No
    // lock covers it and nothing of ours writes it unasked, so before each
    // save, and only here, the temporary files an interrupted earlier save
    // left beside it (of either naming) go; a write under way in another
    // process keeps its own. Returns how many went.
    int prepareChosenFileSave (const juce::File& target);

    // prepareChosenFileSave, then replaceWithData.
    bool replaceChosenFile (const juce::File& target, const void* data, size_t numBytes);

    // The one reader of a small file that several instances share (the MIDI
    // map, the global settings, the sub-presets): readFile, then the
    // caller's check of what was read. A damaged file (refused by the check,
    // or beyond the bound) is kept aside only under the file's
    // StoredFileLock, and only when a second look under it still finds it
    // damaged: another instance may have just written a fresh file in its
    // place, and that one is read instead. What happened, for the caller to
    // report and act on:
    struct CheckedRead
    {
        enum Status
        {
            missing,      // no file (a folder counts as none)
            usable,       // the check took bytes
            empty,        // 0 bytes: nothing to keep, and nothing was moved
            setAside,     // damaged, and kept as aside
            cannotOpen,   // there, but not to be read (permissions, not a regular file): never to be written over
            notKeptAside, // damaged, and could not be kept aside: never to be written over
            lockNotHad    // damaged, and the lock was not had: left as it is for now (whyLeft says why)
        };

        Status status = missing;
        juce::MemoryBlock bytes; // usable
        juce::String problem;    // what was wrong with the file, in words for a report (unless missing or usable)
        juce::File aside;        // setAside
        juce::String whyLeft;    // lockNotHad: StoredFileLock::describeFailure; notKeptAside: whyLeftInPlace, if that is why

        // For setAside (and empty, when kept byCopying): the file's lock,
        // held for as long as this lives, so that the caller can put fresh
        // content in the file's place before another instance looks.
        std::shared_ptr<StoredFileLock> lock;
    };

    // True when the bytes (never empty) are a usable file of the caller's
    // kind; otherwise says in problem what is wrong with them. Called once
    // more for a second look under the lock.
    using ContentCheck = std::function<bool (const juce::MemoryBlock& bytes, juce::String& problem)>;

    // How a damaged file is kept: moved aside (moveAside), or copied aside
    // (copyAside) with the file left in its place, mode and all, for the
    // caller to replace at once under the lock. A file beyond the bound is
    // moved all the same (its bytes were never read). An empty file holds
    // nothing to keep and is left where it is; byCopying, whose caller
    // replaces it at once, also looks at it again under the lock.
    enum class Keep
    {
        byMoving,
        byCopying
    };

    CheckedRead readOrSetAside (const juce::File& file, juce::int64 maximumBytes, const ContentCheck& isUsable,
                                Keep keep = Keep::byMoving);
}
