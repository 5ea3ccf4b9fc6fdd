/*
 * Converts programs and banks between the XML program form and the older fixed-size binary
 * records. Writing parses the XML, or for a bank first tries the bank's own text form through
 * BankTextReader, turns each program into a V1ProgramRecord whose slots carry old ids from the
 * alias table, and lays the record's fields at fixed offsets in little-endian order. Reading
 * checks the size and magic, decodes each record into a ProgramEntry holding every table
 * parameter, and returns either an XML document for one program or bank text from BankTextWriter.
 * Both directions share one lazily built alias index.
 */
#include "parameters/V1ProgramFormat.h"

#include "parameters/BankTextReader.h"
#include "parameters/BankTextWriter.h"
#include "parameters/ParameterTable.h"
#include "parameters/ProgramXml.h"
#include "parameters/StoredFiles.h"
#include "parameters/V1ParameterAliases.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace
{
    // The name field keeps its last byte for the terminating zero, so writeNameField copies at
    // most this many bytes.
    constexpr int maxNameBytesBeforeTerminator = v1NameBytes - 1;
    // Scale for parameters whose maximum is at most 1 (buttons aside): a 0..1 value becomes an
    // integer 0..127 in the slot's value field.
    constexpr double controllerSteps = 127.0;

    //==========================================================================
    // Alias lookups, built once: a bank conversion makes tens of thousands.
    struct AliasIndex
    {
        // Keys view the text of the static alias table's own strings, so a slot's raw bytes can be
        // looked up without building a String; emplace keeps the first alias of a repeated old id.
        std::unordered_map<std::string_view, int> byV1ID;   // keyed by the table's own text
        // Alias per table row, -1 for a row without an old id; when two aliases name the same
        // parameter, the first one in the table wins.
        std::array<int, numParameters> byRow {};

        AliasIndex()
        {
            byRow.fill (-1);

            for (int alias = 0; alias < numV1ParameterAliases; ++alias)
            {
                byV1ID.emplace (v1ParameterAliases[alias].v1ID.toRawUTF8(), alias);

                const auto row = ProgramXml::findParameterRow (v1ParameterAliases[alias].parameterID);
                if (row >= 0 && byRow[(size_t) row] < 0)
                    byRow[(size_t) row] = alias;
            }
        }
    };

    const AliasIndex& aliasIndex()
    {
        // Built on the first call; C++ runs this initialisation once even when two threads call at
        // the same time.
        static const AliasIndex index;
        return index;
    }

    //==========================================================================
    juce::uint32 readUInt32 (const char* bytes)
    {
        juce::uint32 value;
        // memcpy reads the four bytes without needing them aligned; the swap turns the stored
        // little-endian order into the host's.
        std::memcpy (&value, bytes, sizeof (value));
        return juce::ByteOrder::swapIfBigEndian (value);
    }

    void writeUInt32 (char* bytes, juce::uint32 value)
    {
        value = juce::ByteOrder::swapIfBigEndian (value);
        std::memcpy (bytes, &value, sizeof (value));
    }

    float readFloat (const char* bytes)
    {
        // A float is stored as its bit pattern, in the same byte order as the integers.
        const auto bits = readUInt32 (bytes);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    void writeFloat (char* bytes, float value)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        writeUInt32 (bytes, bits);
    }

    void recordToBytes (const V1ProgramRecord& record, char* bytes)
    {
        // Zeroing first leaves every byte no field writes at zero, so the same record always gives
        // the same bytes.
        std::memset (bytes, 0, v1ProgramRecordBytes);
        writeUInt32 (bytes + v1MagicOffset, record.magic);
        writeUInt32 (bytes + v1MagicOffset + 4, record.reserved);
        std::memcpy (bytes + v1NameOffset, record.name, v1NameBytes);
        std::memcpy (bytes + v1DescriptionOffset, record.description, v1DescriptionBytes);

        for (int s = 0; s < v1SlotCount; ++s)
        {
            const auto& slot = record.slots[s];
            auto* slotBytes = bytes + v1SlotsOffset + s * v1SlotBytes;
            std::memcpy (slotBytes, slot.v1ID, v1SlotIdBytes);
            writeUInt32 (slotBytes + v1SlotValueOffset, (juce::uint32) slot.value);
            writeFloat (slotBytes + v1SlotNormalisedOffset, slot.normalisedValue);
        }
    }

    void recordFromBytes (const char* bytes, V1ProgramRecord& record)
    {
        clearV1ProgramRecord (record);
        // The reserved word is not read back; clearV1ProgramRecord leaves it zero.
        record.magic = readUInt32 (bytes + v1MagicOffset);
        std::memcpy (record.name, bytes + v1NameOffset, v1NameBytes);
        std::memcpy (record.description, bytes + v1DescriptionOffset, v1DescriptionBytes);

        for (int s = 0; s < v1SlotCount; ++s)
        {
            auto& slot = record.slots[s];
            const auto* slotBytes = bytes + v1SlotsOffset + s * v1SlotBytes;
            std::memcpy (slot.v1ID, slotBytes, v1SlotIdBytes);
            // The stored word is taken back as a signed value, matching the cast on writing.
            slot.value = (juce::int32) readUInt32 (slotBytes + v1SlotValueOffset);
            slot.normalisedValue = readFloat (slotBytes + v1SlotNormalisedOffset);
        }
    }

    //==========================================================================
    // A fixed text field up to its first zero byte or its end, whichever comes
    // first; each byte one character (0x80..0xFF are U+0080..U+00FF).
    juce::String readEightBitField (const char* field, int fieldBytes)
    {
        // The search is bounded by the field, so a field with no zero byte is taken whole.
        const auto* end = static_cast<const char*> (std::memchr (field, 0, (size_t) fieldBytes));
        const auto length = end != nullptr ? (int) (end - field) : fieldBytes;

        juce::String text;
        // Each character 0x80..0xFF needs two UTF-8 bytes, hence twice the length.
        text.preallocateBytes ((size_t) length * 2);

        for (int i = 0; i < length; ++i)
            text += (juce::juce_wchar) (unsigned char) field[i];

        return text;
    }

    // At most 127 bytes, cut before a character that would not fit whole.
    void writeNameField (const juce::String& name, char (&field)[v1NameBytes])
    {
        const auto* utf8 = name.toRawUTF8();
        auto length = (int) std::strlen (utf8);

        // Example: a 200-byte UTF-8 name is cut to 127 bytes; if byte 127 is a continuation byte
        // (10xxxxxx), the character straddles the cut, so length steps back to its lead byte and
        // the character is dropped whole. The field was zeroed by startRecord, so no terminator
        // needs writing.
        if (length > maxNameBytesBeforeTerminator)
        {
            length = maxNameBytesBeforeTerminator;

            while (length > 0 && (((unsigned char) utf8[length]) & 0xc0) == 0x80)
                --length;
        }

        std::memcpy (field, utf8, (size_t) length);
    }

    int aliasOfSlot (const V1ParameterSlot& slot)
    {
        const auto* end = static_cast<const char*> (std::memchr (slot.v1ID, 0, v1SlotIdBytes));
        const auto length = end != nullptr ? (size_t) (end - slot.v1ID) : (size_t) v1SlotIdBytes;

        // A slot whose id starts with a zero byte, as every unused slot of a zeroed record does,
        // matches no alias.
        if (length == 0)
            return -1;

        const auto& byV1ID = aliasIndex().byV1ID;
        const auto found = byV1ID.find (std::string_view (slot.v1ID, length));
        return found != byV1ID.end() ? found->second : -1;
    }

    //==========================================================================
    // Fills the next free slot for a stored parameter that has an old id and a
    // value to apply; false once every slot is used.
    bool addSlot (V1ProgramRecord& record, int& nextSlot, const juce::String& parameterID, std::optional<float> value)
    {
        // False only when every slot is taken; the callers stop adding at that point.
        if (nextSlot == v1SlotCount)
            return false;

        const auto row = ProgramXml::findParameterRow (parameterID);
        const auto alias = row >= 0 ? aliasIndex().byRow[(size_t) row] : -1;

        // A parameter with no old id or no value to apply is skipped, still returning true so the
        // caller goes on with the next one.
        if (alias < 0 || ! value.has_value())
            return true;

        const auto& definition = parameterDefinitions[row];
        const auto& v1ID = v1ParameterAliases[alias].v1ID;
        auto& slot = record.slots[nextSlot++];
        std::memcpy (slot.v1ID, v1ID.toRawUTF8(), juce::jmin (v1ID.getNumBytesAsUTF8(), (size_t) v1SlotIdBytes));

        const float x = *value;
        slot.normalisedValue = x;

        // Examples of the integer value: an ID starting with "btn" gives 1 for any x above 0; a
        // 0..24 parameter at x 0.5 gives 12; a 0..1 parameter at x 0.5 gives 63, since 63.5 is
        // truncated toward zero.
        if (definition.parameterID.startsWith ("btn"))
            slot.value = x > 0.0f ? 1 : 0;
        else if (definition.maxValue > 1.0f)
            slot.value = (juce::int32) ((definition.maxValue - definition.minValue) * x + definition.minValue);
        else
            slot.value = (juce::int32) ((double) x * controllerSteps);

        return true;
    }

    V1ProgramRecord startRecord (const juce::String& name)
    {
        V1ProgramRecord record;
        clearV1ProgramRecord (record);
        // The magic marks the record as holding a program; decodeProgram refuses records without
        // it.
        record.magic = v1ProgramMagic;
        writeNameField (name, record.name);
        return record;
    }

    V1ProgramRecord encodeProgram (const juce::XmlElement& program)
    {
        auto record = startRecord (program.getStringAttribute ("Name"));
        int nextSlot = 0;

        // Children are taken in document order, and only those with an old id and a value use a
        // slot.
        for (auto* child : program.getChildIterator())
            if (! addSlot (record, nextSlot, child->getStringAttribute ("ID"), ProgramXml::readValueToApply (*child)))
                break;

        return record;
    }

    // The same for a program read from a bank in the bank's own form, whose
    // children are exactly its stored parameters.
    V1ProgramRecord encodeProgram (const ProgramEntry& entry)
    {
        auto record = startRecord (entry.name);
        int nextSlot = 0;

        for (const auto& stored : entry.parameters)
            if (! addSlot (record, nextSlot, stored.parameterID, ProgramXml::valueToApply (stored.defaultValue)))
                break;

        return record;
    }

    // A record as a program: its name and description and every table
    // parameter, from its slot where it has one, else at its default. Nothing
    // without the magic.
    std::optional<ProgramEntry> decodeProgram (const char* bytes, int programID)
    {
        // Checked on the raw bytes, before the large record is allocated and filled.
        if (readUInt32 (bytes + v1MagicOffset) != v1ProgramMagic)
            return std::nullopt;

        // Heap: the record is 6.6 KB and the bank reads 128 of them.
        auto record = std::make_unique<V1ProgramRecord>();
        recordFromBytes (bytes, *record);

        // The first slot of each old id counts.
        std::array<int, numV1ParameterAliases> firstSlotOfAlias;
        firstSlotOfAlias.fill (-1);

        // A later slot repeating an old id is ignored.
        for (int s = 0; s < v1SlotCount; ++s)
        {
            const auto alias = aliasOfSlot (record->slots[s]);

            if (alias >= 0 && firstSlotOfAlias[(size_t) alias] < 0)
                firstSlotOfAlias[(size_t) alias] = s;
        }

        ProgramEntry entry;
        entry.programID = programID;
        // The old record's bytes may hold control characters, which a
        // stored name or description never does.
        const auto name = readEightBitField (record->name, v1NameBytes);
        const auto description = readEightBitField (record->description, v1DescriptionBytes);
        entry.name = storedProgramName (name);
        // A description equal to the name is dropped; any other has the characters XML cannot hold
        // removed.
        entry.description = description == name ? juce::String() : StoredFiles::keepToXmlCharacters (description);
        entry.favorite = false;
        // -1 means no program change is assigned.
        entry.programChange = -1;
        entry.parameters.ensureStorageAllocated (numParameters);

        for (int row = 0; row < numParameters; ++row)
        {
            const auto& definition = parameterDefinitions[row];
            const float range = definition.maxValue - definition.minValue;
            // The default as a 0..1 value, e.g. default 0 on a -12..12 range gives 0.5.
            const float defaultValue = (definition.defaultValue - definition.minValue) / range;
            float value = defaultValue;

            const auto alias = aliasIndex().byRow[(size_t) row];
            const auto slotIndex = alias >= 0 ? firstSlotOfAlias[(size_t) alias] : -1;

            if (slotIndex >= 0)
            {
                const auto& slot = record->slots[slotIndex];

                // A parameter with maximum exactly 1 takes the slot's stored float; one above 1 is
                // rebuilt from the integer, e.g. 12 on 0..24 gives 0.5; any other keeps its
                // default.
                if (definition.maxValue == 1.0f)
                    value = slot.normalisedValue;
                else if (definition.maxValue > 1.0f)
                    value = ((float) slot.value - definition.minValue) / range;
            }

            // Outside input: NaN and infinities leave the default, the rest is clamped.
            value = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : defaultValue;

            // The stored parameter carries its value in defaultValue, alongside ID, name and
            // valueString; other fields stay at their defaults.
            ParameterDefinition stored;
            stored.parameterID = definition.parameterID;
            stored.name = definition.name;
            stored.defaultValue = value;
            stored.valueString = definition.valueString;
            entry.parameters.add (std::move (stored));
        }

        return entry;
    }

    std::unique_ptr<juce::XmlElement> programDocument (const ProgramEntry& entry)
    {
        // A document with one Program child; Favorite is always written as 0.
        auto document = std::make_unique<juce::XmlElement> (ProgramXml::rootTag);
        auto* program = document->createNewChildElement ("Program");
        program->setAttribute ("ID", entry.programID);
        program->setAttribute ("Name", entry.name);
        program->setAttribute ("Description", entry.description);
        program->setAttribute ("Favorite", 0);
        program->setAttribute ("ProgramChange", entry.programChange);

        for (const auto& stored : entry.parameters)
        {
            auto* element = program->createNewChildElement ("Parameter");
            element->setAttribute ("ID", stored.parameterID);
            element->setAttribute ("Name", stored.name);
            element->setAttribute ("Value", (double) stored.defaultValue);

            // ValueString is written only when the row has one.
            if (stored.valueString.isNotEmpty())
                element->setAttribute ("ValueString", stored.valueString);
        }

        return document;
    }
}

void clearV1ProgramRecord (V1ProgramRecord& record)
{
    // The record is filled byte by byte, so zeroing it whole also clears the reserved word, the
    // text fields and every slot.
    std::memset (&record, 0, sizeof (record));
}

juce::MemoryBlock writeV1Program (const juce::String& programXml)
{
    // A null document, for text that cannot be used, gives an empty block.
    const auto document = StoredFiles::parseXml (programXml);

    if (document == nullptr)
        return {};

    // Only the first Program child, its tag matched without regard to case, is encoded; later ones
    // are ignored.
    for (auto* child : document->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("Program"))
        {
            // Built on the heap because the record is large.
            const auto record = std::make_unique<V1ProgramRecord> (encodeProgram (*child));
            juce::MemoryBlock bytes ((size_t) v1ProgramRecordBytes, true);
            recordToBytes (*record, static_cast<char*> (bytes.getData()));
            return bytes;
        }
    }

    return {};
}

juce::MemoryBlock writeV1Bank (const juce::String& bankXml)
{
    // Zero-filled, so places after the last program hold no magic and read back as no program.
    juce::MemoryBlock bytes ((size_t) v1BankBytes, true);

    // A bank exported as the bank writes it needs no XML document.
    const juce::MemoryBlock text (bankXml.toRawUTF8(), bankXml.getNumBytesAsUTF8());

    // Programs beyond v1BankProgramCount are dropped.
    if (const auto entries = BankTextReader::readNormalised (text, ProgramXml::rootTag))
    {
        for (int k = 0; k < juce::jmin (entries->size(), v1BankProgramCount); ++k)
        {
            const auto record = std::make_unique<V1ProgramRecord> (encodeProgram (entries->getReference (k)));
            recordToBytes (*record, static_cast<char*> (bytes.getData()) + k * v1ProgramRecordBytes);
        }

        return bytes;
    }

    // Reached when the text is not in the bank's own form; parses it as a whole XML document.
    const auto document = StoredFiles::parseXml (bankXml);

    if (document == nullptr)
        return bytes;

    int recordIndex = 0;

    for (auto* child : document->getChildIterator())
    {
        if (recordIndex == v1BankProgramCount)
            break;

        // Here the tag must match exactly, unlike in writeV1Program.
        if (child->getTagName() != "Program")
            continue;

        const auto record = std::make_unique<V1ProgramRecord> (encodeProgram (*child));
        recordToBytes (*record, static_cast<char*> (bytes.getData()) + recordIndex * v1ProgramRecordBytes);
        ++recordIndex;
    }

    return bytes;
}

std::unique_ptr<juce::XmlElement> readV1Program (const juce::MemoryBlock& data, int programID)
{
    // Only a block of exactly one record's size is read.
    if (data.getSize() != (size_t) v1ProgramRecordBytes)
        return {};

    const auto entry = decodeProgram (static_cast<const char*> (data.getData()), programID);
    return entry.has_value() ? programDocument (*entry) : nullptr;
}

juce::String readV1Bank (const juce::MemoryBlock& data)
{
    // These error texts come back in place of bank text; callers tell them apart by content.
    if (data.getSize() != (size_t) v1BankBytes)
        return "ERROR: SIZE";

    const auto* bytes = static_cast<const char*> (data.getData());

    // Only the first record's magic is checked here; decodeProgram checks each record's own.
    if (readUInt32 (bytes + v1MagicOffset) != v1ProgramMagic)
        return "ERROR: ID";

    juce::Array<ProgramEntry> programs;
    // Example: places 0 "Init Program", 1 valid, 2 without magic, 3 valid give programs with IDs 0
    // and 2.
    int nextID = 0;

    for (int k = 0; k < v1BankProgramCount; ++k)
    {
        const auto* recordBytes = bytes + k * v1ProgramRecordBytes;

        // Unused places of the old bank were named "Init Program ..." and take no ID.
        if (readEightBitField (recordBytes + v1NameOffset, v1NameBytes).startsWith ("Init Program"))
            continue;

        // Records without the magic give no program but still use an ID.
        if (auto program = decodeProgram (recordBytes, nextID++))
            programs.add (std::move (*program));
    }

    // Written directly: the same text as the document of these programs in
    // the default XML form, without building some fifteen thousand elements.
    return BankTextWriter::write (ProgramXml::rootTag, programs, BankTextWriter::ParameterNames::include).toString();
}
