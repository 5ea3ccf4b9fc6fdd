#include "online/NotificationRecord.h"

#include "parameters/StoredFiles.h"
#include "platform/RegularFiles.h"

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

        // A regular file there that cannot be opened (its permissions) is
        // the user's: never moved or written over. A named pipe or a device
        // in its place is set aside like any damaged record.
        bool mustStay (const juce::File& record)
        {
            return StoredFiles::readFile (record, maximumBytes).status == StoredFiles::FileContent::cannotOpen
                   && ! platform::isSpecialFile (record);
        }
    }

    juce::StringArray read (const juce::File& record, StoredFileReports* reports)
    {
        const auto content = StoredFiles::readFile (record, maximumBytes);

        if (content.status == StoredFiles::FileContent::missing)
            return {};

        juce::String problem;

        if (const auto text = readText (content, problem))
        {
            juce::StringArray pieces;

            if (text->isNotEmpty())
                for (auto rest = *text;; rest = rest.fromFirstOccurrenceOf (",", false, false))
                {
                    pieces.add (rest.upToFirstOccurrenceOf (",", false, false));

                    if (! rest.containsChar (','))
                        break;
                }

            return pieces;
        }

        // A regular file that cannot be opened is the user's: left as it is.
        if (mustStay (record))
        {
            if (reports != nullptr)
                reports->add (record, problem, "it is left as it is");

            return {};
        }

        // Kept for the user as every damaged stored file is (an earlier copy
        // stays), never read again; the next mark starts the record afresh.
        // One that cannot be kept aside is left as it is.
        const auto aside = StoredFiles::moveAside (record);

        if (reports != nullptr)
            reports->add (record, problem,
                          aside == juce::File() ? juce::String ("could not be kept aside, so it is left as it is")
                                                : StoredFileReports::keptAs (aside) + "; the record starts afresh");

        return {};
    }

    bool piecesContain (const juce::StringArray& pieces, int id)
    {
        for (const auto& piece : pieces)
            if (piece.getLargeIntValue() == (juce::int64) id)
                return true;

        return false;
    }

    bool append (const juce::File& record, int id, StoredFileReports* reports)
    {
        const auto pieces = read (record, reports);

        if (mustStay (record))
            return false;

        const auto text = pieces.isEmpty() ? juce::String (id) : pieces.joinIntoString (",") + "," + juce::String (id);

        if (! record.getParentDirectory().createDirectory())
            return false;

        return StoredFiles::replaceWithText (record, text);
    }
}
