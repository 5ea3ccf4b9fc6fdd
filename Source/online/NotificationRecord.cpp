#include "online/NotificationRecord.h"

#include "parameters/StoredFiles.h"

#include <optional>

namespace NotificationRecord
{
    namespace
    {
        // Longer pieces are no ID (and would overflow): a sign and ten digits.
        constexpr int maximumDigits = 11;

        // The record's text, or nothing when it is damaged.
        std::optional<juce::String> readText (const juce::File& record)
        {
            juce::MemoryBlock content;

            if (record.getSize() > maximumBytes || ! record.loadFileAsData (content))
                return std::nullopt;

            const auto* bytes = static_cast<const char*> (content.getData());
            int charactersInPiece = 0;

            // Digits, with a minus sign allowed first in a piece: the IDs are
            // the service's, written as they came.
            for (size_t i = 0; i < content.getSize(); ++i)
            {
                const char c = bytes[i];

                if (c == ',')
                    charactersInPiece = 0;
                else if (! (juce::CharacterFunctions::isDigit (c) || (c == '-' && charactersInPiece == 0))
                         || ++charactersInPiece > maximumDigits)
                    return std::nullopt;
            }

            return juce::String (bytes, content.getSize());
        }

        // A record there that cannot be opened (its permissions, or no
        // regular file) is the user's: never moved or written over.
        bool mustStay (const juce::File& record)
        {
            return StoredFiles::readFile (record, maximumBytes).status == StoredFiles::FileContent::cannotOpen;
        }
    }

    juce::StringArray read (const juce::File& record)
    {
        if (! record.existsAsFile())
            return {};

        if (const auto text = readText (record))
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

        if (mustStay (record))
            return {};

        // Kept for the user as every damaged stored file is (an earlier copy
        // stays); the next append starts the record afresh.
        if (const auto aside = StoredFiles::moveAside (record); aside != juce::File())
            juce::Logger::writeToLog ("The record of opened notifications was damaged; it was kept as "
                                      + aside.getFileName() + " and starts afresh.");

        return {};
    }

    bool piecesContain (const juce::StringArray& pieces, int id)
    {
        for (const auto& piece : pieces)
            if (piece.getLargeIntValue() == (juce::int64) id)
                return true;

        return false;
    }

    bool append (const juce::File& record, int id)
    {
        const auto pieces = read (record);

        if (mustStay (record))
            return false;

        const auto text = pieces.isEmpty() ? juce::String (id) : pieces.joinIntoString (",") + "," + juce::String (id);

        if (! record.getParentDirectory().createDirectory())
            return false;

        return StoredFiles::replaceWithText (record, text);
    }
}
