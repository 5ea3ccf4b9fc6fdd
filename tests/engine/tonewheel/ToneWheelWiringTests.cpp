/*
 * Checks the wheel-wiring tables. The tests cover which wheel each key contact reads for each
 * drawbar, and how pitches past the top wheel fold down by octaves. They also cover the resistor
 * values of three sets at chosen keys, and which keys have a partner key and on which wheel. The
 * two helpers index the nested tables with size_t so the tests can loop over plain ints.
 */
#include "engine/tonewheel/ToneWheelWiring.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace
{
    namespace Wiring = ToneWheelWiring;

    // Indexes set, key and drawbar in that order. An entry of 0 marks a key with no contact in
    // that set.
    int resistor (int set, int key, int drawbar)
    {
        return Wiring::resistorWireTable[static_cast<std::size_t> (set)][static_cast<std::size_t> (key)][static_cast<std::size_t> (drawbar)];
    }

    int wheelOf (int key, int drawbar)
    {
        return Wiring::keyToWheelTable[static_cast<std::size_t> (key)][static_cast<std::size_t> (drawbar)];
    }
}

TEST (ToneWheelWiring, ContactsReadTheDrawbarPitchesAndFoldIntoTheTopOctave)
{
    // Semitones above the 8' wheel for 5 1/3' .. 1'.
    const int semitones[Wiring::drawbarCount] = { -12, 7, 0, 12, 19, 24, 28, 31, 36 };

    for (int j = 0; j < Wiring::keyCount; ++j)
    {
        // The 8' drawbar reads wheel key + 13, so key 0 starts on wheel 13. The 16' drawbar reads
        // that same wheel through the lowest octave, and the wheel twelve below from key 12 on.
        EXPECT_EQ (wheelOf (j, 2), j + 13) << "8' of key " << j;
        EXPECT_EQ (wheelOf (j, 0), j < 12 ? j + 13 : j + 1) << "16' of key " << j;

        for (int k = 1; k < Wiring::drawbarCount; ++k)
        {
            const int unfolded = j + 13 + semitones[k];
            const int wheel = wheelOf (j, k);
            // A pitch within the wheels keeps its own wheel. One past the top lands on a wheel
            // from 80 up that lies a whole number of octaves lower.
            if (unfolded <= Wiring::wheelCount)
            {
                EXPECT_EQ (wheel, unfolded) << "key " << j << ", drawbar " << k;
            }
            else
            {
                EXPECT_GE (wheel, 80) << "key " << j << ", drawbar " << k;
                EXPECT_LE (wheel, Wiring::wheelCount);
                EXPECT_EQ ((unfolded - wheel) % 12, 0);
            }
        }
    }

    // With false, keyContactWheel gives key 0 and key 11 on drawbar 0 the wheels 1 and 12. For the
    // same keys the table above gives 13 and 24.
    EXPECT_EQ (Wiring::keyContactWheel (0, 0, false), 1);
    EXPECT_EQ (Wiring::keyContactWheel (11, 0, false), 12);
    // Key 60 on the 1' drawbar unfolds to 60 + 13 + 36 = 109, and two octaves down gives 85.
    EXPECT_EQ (Wiring::keyContactWheel (60, 8, true), 85); // wheel 109 folds back twice
}

TEST (ToneWheelWiring, ResistorSetsHoldTheMeasuredValues)
{
    struct Case { int set; int key; int drawbar; int ohms; };
    // Rows pick keys on either side of runs of equal values, such as keys 9 and 10 on set 0
    // drawbar 0 (100 then 50). A shifted boundary therefore shows up.
    const Case cases[] = {
        // "Console: NEW": range boundaries of a few drawbars
        { 0, 0, 0, 100 }, { 0, 9, 0, 100 }, { 0, 10, 0, 50 }, { 0, 60, 0, 10 },
        { 0, 12, 3, 34 }, { 0, 13, 3, 24 }, { 0, 39, 3, 34 }, { 0, 42, 8, 24 }, { 0, 43, 8, 50 },
        // "Console: OLD": single keys among runs
        { 1, 14, 0, 57 }, { 1, 32, 0, 25 }, { 1, 0, 2, 49 }, { 1, 36, 2, 22 }, { 1, 11, 3, 38 },
        { 1, 57, 5, 57 }, { 1, 43, 6, 37 }, { 1, 60, 6, 56 }, { 1, 60, 7, 61 }, { 1, 17, 8, 26 },
        // "Spinet": no contact where the drawbar folds back at the top
        { 2, 60, 4, 0 }, { 2, 59, 4, 50 }, { 2, 55, 5, 0 }, { 2, 54, 5, 34 }, { 2, 51, 6, 0 },
        { 2, 48, 7, 0 }, { 2, 47, 7, 34 }, { 2, 43, 8, 0 }, { 2, 42, 8, 24 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resistor (c.set, c.key, c.drawbar), c.ohms) << "set " << c.set << ", key " << c.key << ", drawbar " << c.drawbar;

    // The spinet set is the new console set wherever it has a contact.
    for (int j = 0; j < Wiring::keyCount; ++j)
        for (int k = 0; k < Wiring::drawbarCount; ++k)
        {
            // Only the spinet set's nonzero entries are compared, since its zeros are the contacts
            // it lacks.
            if (resistor (2, j, k) != 0)
            {
                EXPECT_EQ (resistor (2, j, k), resistor (0, j, k)) << "key " << j << ", drawbar " << k;
            }
        }
}

TEST (ToneWheelWiring, KeyPairsExistOnlyWithAPartnerOnTheKeyboard)
{
    // Key 0: every pair has its partner; key 35: only the two j + 24 pairs.
    const auto& first = Wiring::keyPairTable[0];
    EXPECT_EQ (first[0].partner, 36);
    EXPECT_EQ (first[0].wheel, 73);
    EXPECT_EQ (first[1].partner, 29);
    EXPECT_EQ (first[1].wheel, 78);
    EXPECT_EQ (first[2].partner, 24);
    EXPECT_EQ (first[2].wheel, 61);

    // For key 35, the first two partners would lie past key 60, so they are -1. The third, 35 + 24
    // = 59, exists.
    const auto& last = Wiring::keyPairTable[35];
    EXPECT_EQ (last[0].partner, -1);
    EXPECT_EQ (last[1].partner, -1);
    EXPECT_EQ (last[2].partner, 59);
    // The wheels of pairs 2 and 3 are checked through foldIntoTopOctave, so these lines follow
    // that function rather than fixed numbers.
    EXPECT_EQ (last[2].wheel, Wiring::foldIntoTopOctave (96));
    EXPECT_EQ (last[3].wheel, Wiring::foldIntoTopOctave (108));
}
