/*
 * Checks the embedded named-resource lookup. Names hash with a multiplier of 31 over signed bytes.
 * A lookup returns a data pointer and a byte count, or null with a size of 0 when nothing matches.
 * Each resource has an extra zero byte after its counted bytes. A file name is turned into a
 * lookup name by changing "." to "_" and dropping "-".
 */
#include "parameters/NamedResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

TEST (NamedResources, HashTakesEachByteAsSigned)
{
    // Worked trace: "a" gives 0 × 31 + 97 = 97, and "ab" gives 97 × 31 + 98 = 3105.
    EXPECT_EQ (namedResourceHash ("a"), 97u);
    EXPECT_EQ (namedResourceHash ("ab"), 3105u);
    EXPECT_EQ (namedResourceHash ("star_png"), 1316187836u);

    const char highByte[] = { (char) 0xE9, 0 };
    // Byte 0xE9 read as a signed char is -23, which wraps in 32-bit unsigned arithmetic to
    // 4294967296 - 23.
    EXPECT_EQ (namedResourceHash (highByte), 4294967296u - 23u);

    EXPECT_EQ (namedResourceHash (""), 0u);
    EXPECT_EQ (namedResourceHash (nullptr), 0u);
}

TEST (NamedResources, MissingOrEmptyNamesFindNothing)
{
    for (const char* name : { "", "no_such_resource", "star.png", "star-png" })
    {
        int size = -1;
        EXPECT_EQ (getNamedResource (name, size), nullptr) << name;
        // The size is reset to 0 on a miss, overwriting the -1 placed before the call.
        EXPECT_EQ (size, 0) << name;
    }

    int size = -1;
    EXPECT_EQ (getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (NamedResources, EveryResourceIsFoundByNameAndEndsWithAnUncountedZero)
{
    ASSERT_GT (getNamedResourceCount(), 0);
    std::set<uint32_t> hashes;

    for (int i = 0; i < getNamedResourceCount(); ++i)
    {
        const char* name = getNamedResourceName (i);
        ASSERT_NE (name, nullptr);
        EXPECT_EQ (std::strchr (name, '.'), nullptr) << name;
        EXPECT_EQ (std::strchr (name, '-'), nullptr) << name;
        // A hash seen before makes the insert fail, so any two names sharing a hash are reported.
        EXPECT_TRUE (hashes.insert (namedResourceHash (name)).second) << "hash collision: " << name;

        int size = 0;
        const char* data = getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        EXPECT_GT (size, 0) << name;
        // Reading data[size] is one past the counted bytes, which is where the uncounted zero byte
        // sits.
        EXPECT_EQ (data[size], 0) << name << " lacks its trailing zero byte";
    }

    EXPECT_EQ (getNamedResourceName (-1), nullptr);
    EXPECT_EQ (getNamedResourceName (getNamedResourceCount()), nullptr);
}

TEST (NamedResources, StarImageIsAPng)
{
    int size = 0;
    const char* data = getNamedResource ("star_png", size);
    ASSERT_NE (data, nullptr);
    ASSERT_GT (size, 8);
    // These eight bytes are the standard PNG file signature.
    EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);
}

// A shipped file is found by its own name: "." becomes "_", "-" goes.
TEST (NamedResources, AShippedFileIsFoundByItsFileName)
{
    const struct
    {
        const char* fileName;
        const char* lookupName;
        bool shipped;
    } cases[] = {
        { "ROT_Presets.xml", "ROT_Presets_xml", true },
        { "star.png", "star_png", true },
        { "MRV-II.midimap", "MRVII_midimap", false },
        { "a.b-c.d", "a_bc_d", false },
    };

    for (const auto& c : cases)
    {
        // Lookup through the file name must return the same pointer and size as lookup through the
        // converted name, including null for files that are not shipped.
        EXPECT_EQ (namedResourceLookupName (c.fileName), c.lookupName) << c.fileName;

        int size = -1, sizeByLookupName = -1;
        const auto* data = getNamedResourceForFile (c.fileName, size);
        EXPECT_EQ (data, getNamedResource (c.lookupName, sizeByLookupName)) << c.fileName;
        EXPECT_EQ (size, sizeByLookupName) << c.fileName;
        EXPECT_EQ (data != nullptr, c.shipped) << c.fileName;
    }
}
