#include "online/NotificationRecord.h"

#include "parameters/StoredFiles.h"

#include <optional>

namespace NotificationRecord
{
    namespace
    {
        // Longer pieces are no ID (and would overflow): a sign and ten digits.
        constexpr int maximumDigits = 11;

        // The record's text, or nothing when it is damaged (problem says how).
        std::optional<juce::String> readText (const StoredFiles::FileContent& content, juce::String& problem)
        {
            if (content.status != StoredFiles::FileContent::read)
            {
                problem = content.problem;
                return std::nullopt;
            }

            const auto* bytes = static_cast<const char*> (content.bytes.getData());
            int charactersInPiece = 0;

            // Digits, with a minus sign allowed first in a piece: the IDs are
            // the service's, written as they came.
            for (size_t i = 0; i < content.bytes.getSize(); ++i)
            {
                const char c = bytes[i];

                if (c == ',')
                    charactersInPiece = 0;
                else if (! (juce::CharacterFunctions::isDigit (c) || (c == '-' && charactersInPiece == 0))
                         || ++charactersInPiece > maximumDigits)
                {
                    problem = "not a list of notification IDs";
                    return std::nullopt;
                }
            }

            return juce::String (bytes, content.bytes.getSize());
        }

        struct RecordRead
        {
            juce::StringArray pieces;
            bool mayBeWritten = true; // false: the file stays as it is
        };

        RecordRead readRecord (const juce::File& record, StoredFileReports* reports)
        {
            const auto content = StoredFiles::readFile (record, maximumBytes);

            if (content.status == StoredFiles::FileContent::missing)
                return {};

            juce::String problem;

            if (const auto text = readText (content, problem))
            {
                RecordRead result;

                if (text->isNotEmpty())
                    for (auto rest = *text;; rest = rest.fromFirstOccurrenceOf (",", false, false))
                    {
                        result.pieces.add (rest.upToFirstOccurrenceOf (",", false, false));

                        if (! rest.containsChar (','))
                            break;
                    }

                return result;
            }

            // Not ours to read (its permissions, a named pipe or a device
            // there): the user's, left as it is. Found so at every look, it
            // is reported once.
            if (content.status == StoredFiles::FileContent::cannotOpen)
            {
                if (reports != nullptr)
                    reports->addOnce (record, problem, "left as it is and not written over");

                return { {}, false };
            }

            // Kept for the user as every damaged stored file is (an earlier
            // copy stays), never read again; the next mark starts the record
            // afresh. One that is not kept aside (reached through a link, it
            // may be a file of the user's elsewhere) is left as it is.
            const auto aside = StoredFiles::moveAside (record);

            if (aside == juce::File())
            {
                if (reports != nullptr)
                    reports->addOnce (record, problem,
                                      StoredFileReports::leftInPlace (StoredFiles::whyLeftInPlace (record)) + " and not written over");

                return { {}, false };
            }

            if (reports != nullptr)
                reports->add (record, problem, StoredFileReports::keptAs (aside) + "; the record starts afresh");

            return {};
        }
    }

    juce::StringArray read (const juce::File& record, StoredFileReports* reports)
    {
        return readRecord (record, reports).pieces;
    }

    std::unordered_set<juce::int64> idsIn (const juce::StringArray& pieces)
    {
        std::unordered_set<juce::int64> ids;

        for (const auto& piece : pieces)
            ids.insert (piece.getLargeIntValue());

        return ids;
    }

    bool append (const juce::File& record, int id, StoredFileReports* reports)
    {
        const auto read = readRecord (record, reports);

        if (! read.mayBeWritten)
            return false;

        const auto& pieces = read.pieces;
        const auto text = pieces.isEmpty() ? juce::String (id) : pieces.joinIntoString (",") + "," + juce::String (id);

        // The entry comes back at the next start: the user is told why.
        const auto notRecorded = [&] (const juce::String& problem)
        {
            if (reports != nullptr)
                reports->add (record, problem, "the opened notification " + juce::String (id) + " is offered again at the next start");

            return false;
        };

        if (const auto folder = record.getParentDirectory(); ! folder.createDirectory())
            return notRecorded ("its folder " + folder.getFullPathName() + " could not be made");

        juce::String problem;

        if (! StoredFiles::replaceWithText (record, text, &problem))
            return notRecorded ("could not be written (" + problem + ")");

        return true;
    }
}
