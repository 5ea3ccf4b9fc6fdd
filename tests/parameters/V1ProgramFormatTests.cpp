/*
 * Tests a converter between program XML and a fixed-size binary record, whose slots use old
 * parameter IDs, and between a bank of such records and bank XML. Helpers read and write record
 * bytes directly at the format's offsets. Tests can therefore build records the writer never
 * produces, such as unterminated fields or out-of-range values, and check what the reader makes of
 * them. Values travel through an alias table from current to old IDs, and parameters without one
 * come back at their table defaults.
 */
#include "parameters/NamedResources.h"
#include "parameters/ParameterTable.h"
#include "parameters/ProgramXml.h"
#include "parameters/StoredFiles.h"
#include "parameters/V1ParameterAliases.h"
#include "parameters/V1ProgramFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace
{
    // The ID, Description and Favorite set here are not expected to survive a write and read: the
    // reader takes the ID from its argument and gives an empty description and Favorite 0.
    juce::String programText (const juce::String& name, const juce::String& children)
    {
        return "<MRVII><Program ID=\"3\" Name=\"" + name + "\" Description=\"Not stored\" Favorite=\"1\">"
             + children + "</Program></MRVII>";
    }

    juce::String parameter (const juce::String& id, const juce::String& value)
    {
        return "<Parameter ID=\"" + id + "\" Value=\"" + value + "\"/>";
    }

    const char* bytesOf (const juce::MemoryBlock& block, int offset = 0)
    {
        return static_cast<const char*> (block.getData()) + offset;
    }

    char* bytesOf (juce::MemoryBlock& block, int offset = 0)
    {
        return static_cast<char*> (block.getData()) + offset;
    }

    // Byte offset from the record start: the slot area's offset, plus slot times the slot size,
    // plus the field's offset within the slot.
    int slotOffset (int slot, int field = 0) { return v1SlotsOffset + slot * v1SlotBytes + field; }

    struct Slot
    {
        juce::String id;
        juce::int32 value;
        float normalised;
    };

    // Fields are read little-endian whatever the host, and the float is rebuilt from its bits with
    // memcpy. The ID stops at a zero byte or after v1SlotIdBytes, whichever comes first.
    Slot readSlot (const juce::MemoryBlock& record, int slot)
    {
        const auto* bytes = bytesOf (record, slotOffset (slot));
        const auto normalisedBits = juce::ByteOrder::littleEndianInt (bytes + v1SlotNormalisedOffset);
        float normalised;
        std::memcpy (&normalised, &normalisedBits, 4);
        return { juce::String (bytes, (size_t) strnlen (bytes, v1SlotIdBytes)),
                 (juce::int32) juce::ByteOrder::littleEndianInt (bytes + v1SlotValueOffset),
                 normalised };
    }

    void writeSlot (juce::MemoryBlock& record, int slot, const char* id, juce::int32 value, float normalised)
    {
        auto* bytes = bytesOf (record, slotOffset (slot));
        // Zeroing the whole slot first terminates a shorter ID and clears old bytes; an ID of
        // v1SlotIdBytes or more fills the field with no terminator.
        std::memset (bytes, 0, v1SlotBytes);
        std::memcpy (bytes, id, juce::jmin ((size_t) v1SlotIdBytes, std::strlen (id)));
        // Stored little-endian, the order readSlot expects.
        const auto valueBits = juce::ByteOrder::swapIfBigEndian ((juce::uint32) value);
        juce::uint32 normalisedBits;
        std::memcpy (&normalisedBits, &normalised, 4);
        normalisedBits = juce::ByteOrder::swapIfBigEndian (normalisedBits);
        std::memcpy (bytes + v1SlotValueOffset, &valueBits, 4);
        std::memcpy (bytes + v1SlotNormalisedOffset, &normalisedBits, 4);
    }

    juce::MemoryBlock emptyRecord (const char* name)
    {
        // Zero-filled, so the description and every slot start empty and the name is terminated by
        // the zeros after it; only the magic and the name are set.
        juce::MemoryBlock record ((size_t) v1ProgramRecordBytes, true);
        const auto magic = juce::ByteOrder::swapIfBigEndian (v1ProgramMagic);
        std::memcpy (bytesOf (record), &magic, 4);
        std::memcpy (bytesOf (record, v1NameOffset), name, std::strlen (name));
        return record;
    }

    // Value of each Parameter child of the single program of a document.
    std::map<juce::String, float> valuesOf (const juce::XmlElement& document)
    {
        // A missing Value reads as -1.
        std::map<juce::String, float> values;
        for (auto* element : document.getChildElement (0)->getChildIterator())
            values[element->getStringAttribute ("ID")] = (float) element->getDoubleAttribute ("Value", -1.0);
        return values;
    }

    float normalisedDefault (const char* id)
    {
        // The table row's default, normalised the way program XML holds values.
        const auto& row = parameterDefinitions[findParameterIndex (id)];
        return normaliseParameterValue (id, row.defaultValue);
    }

    juce::String factoryBankText()
    {
        int size = 0;
        const auto* data = getNamedResource ("MRVII_FactoryBank_xml", size);
        return juce::String::fromUTF8 (data, size - 1);
    }
}

TEST (V1ProgramFormat, WritesAProgramRecordAtTheFormatsOffsets)
{
    // Slots are filled in document order, one per parameter that has an old ID and a usable value.
    // MidFreq and Bass get none, so Treble lands in slot 4.
    const auto record = writeV1Program (programText ("Blues",
        parameter ("sld_Volume", "0.5") + parameter ("cmb_SplitNote", "0.5") + parameter ("btn_TabPercussion", "0.25")
        + parameter ("sld_MidFreq", "0.3")                                     // no old id: no slot
        + parameter ("cmb_Generator", "0.5") + parameter ("sld_Bass", "-1")  // no numeric value: no slot
        + parameter ("sld_Treble", "1.5")));

    ASSERT_EQ (record.getSize(), (size_t) v1ProgramRecordBytes);
    // The record opens with a fixed byte sequence, compared here as eight raw bytes.
    EXPECT_EQ (std::memcmp (bytesOf (record), "\x32\x56\x52\x4d\0\0\0\0", 8), 0);
    EXPECT_STREQ (bytesOf (record, v1NameOffset), "Blues");
    EXPECT_EQ (bytesOf (record, v1DescriptionOffset)[0], 0) << "the description is not stored";

    struct Expected { const char* id; juce::int32 value; float normalised; };
    // Both fields of a slot come from the same value after clamping: Treble's 1.5 is held to 1 and
    // stored as 127 and 1.0.
    const Expected expected[] = {
        { "veq_vol", 63, 0.5f },      // 0.5 x 127, truncated
        { "spl_nt", 66, 0.5f },       // 36 x 0.5 + 48, in its own units
        { "mrv_p23", 1, 0.25f },      // a switch: on above 0
        { "mrv_p28", 11, 0.5f },
        { "veq_trb", 127, 1.0f },     // clamped to 1
    };

    for (int s = 0; s < (int) std::size (expected); ++s)
    {
        const auto slot = readSlot (record, s);
        EXPECT_EQ (slot.id, expected[s].id) << s;
        EXPECT_EQ (slot.value, expected[s].value) << s;
        EXPECT_EQ (slot.normalised, expected[s].normalised) << s;
    }

    // Everything after the used slots is zero.
    for (int offset = slotOffset ((int) std::size (expected)); offset < v1ProgramRecordBytes; ++offset)
        ASSERT_EQ (bytesOf (record)[offset], 0) << offset;

    // A document without a Program, or text that is not XML, gives an empty block rather than a
    // record.
    EXPECT_EQ (writeV1Program ("<MRVII><Other/></MRVII>").getSize(), 0u);
    EXPECT_EQ (writeV1Program ("not xml").getSize(), 0u);
}

TEST (V1ProgramFormat, ReadsAProgramBackWithDefaultsForTheRest)
{
    auto record = writeV1Program (programText ("Blues", parameter ("sld_Volume", "0.5") + parameter ("cmb_SplitNote", "0.5")
                                                         + parameter ("btn_TabPercussion", "0.25")));
    // Generator's slot holds 11 in its own units with a normalised field of 0.9; it reads back as
    // 0.5, the value that wrote 11 in the previous test.
    writeSlot (record, 3, "mrv_p28", 11, 0.9f);   // ranges past 1 read their own units
    // The value 5 in its own units is expected to read as VibratoChorus 1.0, whatever the
    // normalised field says.
    writeSlot (record, 4, "mrv_p20", 5, 0.1f);
    // The first veq_vol slot wins, so Volume keeps 0.5.
    writeSlot (record, 5, "veq_vol", 0, 0.9f);    // a second slot of the same old id does not count

    const auto document = readV1Program (record, 7);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "MRVII");

    const auto* program = document->getChildElement (0);
    // The ID comes from the reader's argument, not from the document that was written.
    EXPECT_EQ (program->getStringAttribute ("ID"), "7");
    EXPECT_EQ (program->getStringAttribute ("Name"), "Blues");
    EXPECT_EQ (program->getStringAttribute ("Description"), "");
    EXPECT_EQ (program->getStringAttribute ("Favorite"), "0");
    EXPECT_EQ (program->getStringAttribute ("ProgramChange"), "-1");
    // One child per table parameter, in table order, each named after its row.
    ASSERT_EQ (program->getNumChildElements(), numParameters);
    EXPECT_EQ (program->getChildElement (0)->getStringAttribute ("Name"), parameterDefinitions[0].name);

    auto values = valuesOf (*document);
    EXPECT_EQ (values["sld_Volume"], 0.5f);
    EXPECT_EQ (values["cmb_SplitNote"], 0.5f);
    EXPECT_EQ (values["btn_TabPercussion"], 0.25f);
    EXPECT_EQ (values["cmb_Generator"], 0.5f);
    EXPECT_EQ (values["sld_VibratoChorus"], 1.0f);
    // MidFreq has no old ID and Bass got no slot, so both read as defaults.
    EXPECT_EQ (values["sld_MidFreq"], normalisedDefault ("sld_MidFreq"));
    EXPECT_EQ (values["sld_Bass"], normalisedDefault ("sld_Bass"));

    // A program without parameters reads back as all defaults.
    const auto empty = writeV1Program (programText ("Empty", {}));
    // With no parameters the writer leaves slot 0 empty.
    EXPECT_EQ (readSlot (empty, 0).id, "");
    values = valuesOf (*readV1Program (empty, 0));
    for (const auto& row : parameterDefinitions)
        ASSERT_EQ (values[row.parameterID], normaliseParameterValue (row.parameterID, row.defaultValue)) << row.parameterID;
}

TEST (V1ProgramFormat, ReadsFieldsWithinTheirSizesAndClampsValues)
{
    auto record = emptyRecord ("");
    // The name and description fill their whole fields with no zero byte; the reader must stop at
    // the field size and take each byte as one character.
    std::memset (bytesOf (record, v1NameOffset), 0xe9, v1NameBytes);               // no terminator
    std::memset (bytesOf (record, v1DescriptionOffset), 0xe9, v1DescriptionBytes); // ditto
    // Because the ID is not read, Volume stays at its default.
    writeSlot (record, 0, "veq_volXXXXXXXXXX", 0, 0.9f);   // 16 bytes without terminator: no id
    // Normalised values are clamped: 5 gives 1 and -2 gives 0, while NaN and infinity give the
    // default. mrv_p28 at 1000 and spl_nt at -50 are held to the top and bottom of their own
    // ranges.
    writeSlot (record, 1, "veq_bas", 0, std::nanf (""));
    writeSlot (record, 2, "veq_mid", 0, 5.0f);
    writeSlot (record, 3, "veq_trb", 0, -2.0f);
    writeSlot (record, 4, "mrv_p28", 1000, 0.0f);
    writeSlot (record, 5, "spl_nt", -50, 0.0f);
    writeSlot (record, 6, "mrv_swp", 0, std::numeric_limits<float>::infinity());

    const auto document = readV1Program (record, 0);
    ASSERT_NE (document, nullptr);
    const auto* program = document->getChildElement (0);
    EXPECT_EQ (program->getStringAttribute ("Name"), juce::String::repeatedString (juce::String::charToString (0xe9), v1NameBytes));
    EXPECT_EQ (program->getStringAttribute ("Description"), juce::String::repeatedString (juce::String::charToString (0xe9), v1DescriptionBytes));

    auto values = valuesOf (*document);
    EXPECT_EQ (values["sld_Volume"], normalisedDefault ("sld_Volume"));
    EXPECT_EQ (values["sld_Bass"], normalisedDefault ("sld_Bass"));
    EXPECT_EQ (values["sld_Mid"], 1.0f);
    EXPECT_EQ (values["sld_Treble"], 0.0f);
    EXPECT_EQ (values["cmb_Generator"], 1.0f);
    EXPECT_EQ (values["cmb_SplitNote"], 0.0f);
    EXPECT_EQ (values["sld_Swell"], normalisedDefault ("sld_Swell"));

    // A description equal to the name is not repeated.
    auto same = emptyRecord ("Twin");
    // Copied without a terminator; the zero fill after it ends the string.
    std::memcpy (bytesOf (same, v1DescriptionOffset), "Twin", 4);
    EXPECT_EQ (readV1Program (same, 0)->getChildElement (0)->getStringAttribute ("Description"), "");
}

TEST (V1ProgramFormat, RejectsRecordsOfTheWrongSizeOrMagic)
{
    const auto record = emptyRecord ("Ok");
    ASSERT_NE (readV1Program (record, 0), nullptr);

    // Empty, magic only, one byte short, one byte over and a whole bank are all refused; the
    // record reader takes exactly one record.
    for (size_t size : { (size_t) 0, (size_t) 4, (size_t) v1ProgramRecordBytes - 1, (size_t) v1ProgramRecordBytes + 1,
                         (size_t) v1BankBytes })
    {
        juce::MemoryBlock resized (record);
        resized.setSize (size, true);
        EXPECT_EQ (readV1Program (resized, 0), nullptr) << size;
    }

    auto wrongMagic = record;
    // Changing one byte of the magic is enough for a refusal.
    bytesOf (wrongMagic)[3] = 'X';
    EXPECT_EQ (readV1Program (wrongMagic, 0), nullptr);

    juce::MemoryBlock bankData ((size_t) v1BankBytes, true);
    // Record 0 stays all zero, so the bank reader answers with an error string instead of bank
    // XML.
    bankData.copyFrom (record.getData(), v1ProgramRecordBytes, (size_t) v1ProgramRecordBytes);   // record 1 only
    EXPECT_EQ (readV1Bank (bankData), "ERROR: ID");

    for (size_t size : { (size_t) 0, (size_t) v1BankBytes - 1, (size_t) v1BankBytes + 1 })
    {
        juce::MemoryBlock resized (bankData);
        resized.setSize (size, true);
        // Any size other than exactly v1BankBytes gives the size error.
        EXPECT_EQ (readV1Bank (resized), "ERROR: SIZE") << size;
    }
}

TEST (V1ProgramFormat, BankRoundTripKeepsNamesAndAliasedValues)
{
    const auto bankText = factoryBankText();
    const auto bankData = writeV1Bank (bankText);
    ASSERT_EQ (bankData.getSize(), (size_t) v1BankBytes);

    // The bank's own form is converted without an XML document; any other
    // text the same bank could be written as gives the same bytes.
    EXPECT_EQ (writeV1Bank (bankText.replace ("<MRVII>", "<!-- exported --><MRVII>")), bankData);

    for (int k = 0; k < v1BankProgramCount; ++k)
    {
        // The factory bank has 100 programs; every record past them must carry no magic and be all
        // zero.
        const bool used = k < 100;
        const auto* record = bytesOf (bankData, k * v1ProgramRecordBytes);
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (record) == v1ProgramMagic, used) << k;
        if (! used)
        {
            for (int i = 0; i < v1ProgramRecordBytes; ++i)
                ASSERT_EQ (record[i], 0) << k;
        }
    }

    const auto original = StoredFiles::parseXml (bankText);
    const auto converted = StoredFiles::parseXml (readV1Bank (bankData));
    ASSERT_NE (converted, nullptr);
    // Reading back gives just the 100 used programs, each with its position as ID.
    ASSERT_EQ (converted->getNumChildElements(), 100);

    for (int p = 0; p < 100; ++p)
    {
        const auto* before = original->getChildElement (p);
        const auto* after = converted->getChildElement (p);
        ASSERT_EQ (after->getIntAttribute ("ID"), p);
        ASSERT_EQ (after->getStringAttribute ("Name"), before->getStringAttribute ("Name"));

        for (auto* element : after->getChildIterator())
        {
            const auto id = element->getStringAttribute ("ID");
            const auto* stored = before->getChildByAttribute ("ID", id);
            const auto value = (float) element->getDoubleAttribute ("Value");
            // Only aliased parameters travel through a record; all others must come back at their
            // defaults.
            const bool aliased = findV1AliasForParameter (id) >= 0;

            // Factory values sit on their parameters' steps, so nothing is lost.
            const float expected = aliased && stored != nullptr ? (float) stored->getDoubleAttribute ("Value")
                                                                : normalisedDefault (id.toRawUTF8());
            ASSERT_EQ (value, expected) << p << " " << id;
        }
    }
}

TEST (V1ProgramFormat, BankIdsSkipInitProgramsButCountEmptyRecords)
{
    juce::MemoryBlock bankData ((size_t) v1BankBytes, true);
    auto put = [&bankData] (int k, const juce::MemoryBlock& record)
    {
        bankData.copyFrom (record.getData(), k * v1ProgramRecordBytes, record.getSize());
    };

    for (int k : { 0, 1, 2, 4, 6 })
        put (k, writeV1Program (programText ("Record " + juce::String (k), parameter ("sld_Volume", "0.25"))));
    // Record 3 stays all zero and record 5 holds only the magic and an init name. Record 4 keeps
    // ID 4, so the zero record still uses up its number, while the init record is left out without
    // one and record 6 comes back as ID 5.
    put (5, emptyRecord ("Init Program 6"));

    const auto document = StoredFiles::parseXml (readV1Bank (bankData));
    ASSERT_NE (document, nullptr);

    juce::StringArray seen;
    for (auto* program : document->getChildIterator())
        seen.add (program->getStringAttribute ("ID") + ":" + program->getStringAttribute ("Name"));

    EXPECT_EQ (seen.joinIntoString (" "), "0:Record 0 1:Record 1 2:Record 2 4:Record 4 5:Record 6");
}

TEST (V1ProgramFormat, WriterKeepsEveryFieldWithinItsSize)
{
    // A name past 127 bytes is cut before a character that would not fit whole.
    const auto longName = juce::String::repeatedString ("a", 126) + juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9");
    // 126 single-byte characters plus one two-byte character need 128 bytes, one past the 127
    // allowed, so the name stops at 126.
    const auto record = writeV1Program (programText (longName, {}));
    EXPECT_EQ (std::strlen (bytesOf (record, v1NameOffset)), 126u);

    // More matching children than slots: the first 256 are kept.
    juce::String children;
    // The children alternate 0.25 and 0.75, and the last slot holds child 255, an odd one, so the
    // slots are filled by the first children in order.
    for (int i = 0; i < 300; ++i)
        children += parameter ("sld_Volume", juce::String (i % 2 == 0 ? "0.25" : "0.75"));
    const auto full = writeV1Program (programText ("Full", children));
    EXPECT_EQ (readSlot (full, v1SlotCount - 1).id, "veq_vol");
    EXPECT_EQ (readSlot (full, v1SlotCount - 1).normalised, 0.75f);

    // Past 128 programs a bank keeps the first 128; text that does not parse gives zeros.
    juce::String programs;
    // Programs with neither an ID nor parameters still take a record each, by position.
    for (int i = 0; i < 130; ++i)
        programs += "<Program Name=\"P" + juce::String (i) + "\"/>";
    const auto bankData = writeV1Bank ("<MRVII>" + programs + "</MRVII>");
    ASSERT_EQ (bankData.getSize(), (size_t) v1BankBytes);
    EXPECT_STREQ (bytesOf (bankData, 127 * v1ProgramRecordBytes + v1NameOffset), "P127");

    // The root tag is never closed, so the text does not parse.
    const auto zeros = writeV1Bank ("<MRVII");
    ASSERT_EQ (zeros.getSize(), (size_t) v1BankBytes);
    EXPECT_EQ (std::count (bytesOf (zeros), bytesOf (zeros) + v1BankBytes, 0), v1BankBytes);
}

TEST (V1ProgramFormat, BankTextIsTheDefaultXmlFormOfItsPrograms)
{
    auto bankData = writeV1Bank (factoryBankText());
    // The quote, ampersand, less-than and high bytes in the name, and the CR LF and tab in the
    // description, check that the bank text escapes them exactly as StoredFiles::toXmlText does.
    auto odd = emptyRecord ("Quote \" amp & lt < \xe9\xff");
    std::memcpy (bytesOf (odd, v1DescriptionOffset), "Line\r\nbreak\ttab", 15);
    bankData.copyFrom (odd.getData(), 100 * v1ProgramRecordBytes, odd.getSize());

    juce::XmlElement expected ("MRVII");
    // Each record is read on its own with its position as ID, and its program is copied under one
    // root to build the expected bank document.
    for (int k = 0; k <= 100; ++k)
    {
        juce::MemoryBlock record (bytesOf (bankData, k * v1ProgramRecordBytes), (size_t) v1ProgramRecordBytes);
        auto document = readV1Program (record, k);
        ASSERT_NE (document, nullptr);
        expected.addChildElement (new juce::XmlElement (*document->getChildElement (0)));
    }

    EXPECT_EQ (readV1Bank (bankData), StoredFiles::toXmlText (expected));
}
