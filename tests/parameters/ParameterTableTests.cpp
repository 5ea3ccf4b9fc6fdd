/*
 * Checks the static parameter table and the lookups built on it. Ids are found by exact match.
 * Values convert between a row's own units and 0..1, with minValue mapping to 0, maxValue to 1,
 * and no clamping. The tests also cover the column values every row shares and how default MIDI
 * controllers are assigned. Finally, they check that the V1 alias table maps old ids onto table
 * rows one to one.
 */
#include "parameters/ParameterTable.h"
#include "parameters/V1ParameterAliases.h"

#include <gtest/gtest.h>

#include <set>

TEST (ParameterTable, FindsIdsExactlyAndCaseSensitively)
{
    EXPECT_EQ (findParameterIndex ("sld_Volume"), 0);
    EXPECT_EQ (findParameterIndex ("sld_db_pd_1"), 26);
    EXPECT_EQ (findParameterIndex ("sld_AmpSelection"), 146);
    EXPECT_EQ (findParameterIndex ("SLD_VOLUME"), -1);
    EXPECT_EQ (findParameterIndex (""), -1);
    EXPECT_EQ (findParameterIndex ("sld_Volume "), -1);

    // Each row's own id must lead back to that row. If an id appeared twice, the lookup would
    // return the earlier row and the later row would fail.
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (findParameterIndex (parameterDefinitions[i].parameterID), i) << "duplicate id at row " << i;
}

TEST (ParameterTable, ConvertsBetweenOwnUnitsAndNormalisedValues)
{
    struct Case { const char* id; float value; float normalised; };
    const Case cases[] = {
        { "cmb_SplitNote", 60.0f, 12.0f / 36.0f },
        { "cmb_SplitNote", 66.0f, 0.5f },
        { "cmb_UpperOctave", 0.0f, 0.5f },
        { "cmb_UpperOctave", -1.0f, 0.0f },
        { "sld_VibratoChorus", 5.0f, 1.0f },
        { "cmb_Generator", 13.0f, 13.0f / 22.0f },
        { "sld_Reverb", 0.1f, 0.1f },
    };

    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (normaliseParameterValue (c.id, c.value), c.normalised) << c.id << " " << c.value;
        EXPECT_FLOAT_EQ (denormaliseParameterValue (c.id, c.normalised), c.value) << c.id << " " << c.normalised;
    }

    // The conversions do not clamp.
    EXPECT_FLOAT_EQ (normaliseParameterValue ("cmb_SplitNote", 84.0f + 36.0f), 2.0f);
    // Uses exact equality, so a row already in 0..1 must pass through with no rounding at all.
    EXPECT_EQ (normaliseParameterValue ("sld_Reverb", 0.1f), 0.1f) << "a 0..1 row is its own normalised value";
}

TEST (ParameterTable, EveryRowRoundTripsAtMinimumMaximumAndDefault)
{
    for (const auto& row : parameterDefinitions)
    {
        SCOPED_TRACE (row.parameterID.toStdString());
        EXPECT_LT (row.minValue, row.maxValue);
        EXPECT_GE (row.defaultValue, row.minValue);
        EXPECT_LE (row.defaultValue, row.maxValue);

        // The ends are compared exactly, so minValue and maxValue must convert to exactly 0 and 1
        // and back. The default only has to come back within 1e-5.
        EXPECT_EQ (normaliseParameterValue (row.parameterID, row.minValue), 0.0f);
        EXPECT_EQ (normaliseParameterValue (row.parameterID, row.maxValue), 1.0f);
        EXPECT_EQ (denormaliseParameterValue (row.parameterID, 0.0f), row.minValue);
        EXPECT_EQ (denormaliseParameterValue (row.parameterID, 1.0f), row.maxValue);

        const float normalisedDefault = normaliseParameterValue (row.parameterID, row.defaultValue);
        EXPECT_NEAR (denormaliseParameterValue (row.parameterID, normalisedDefault), row.defaultValue, 1.0e-5f);

        // Columns every row shares.
        EXPECT_EQ (row.channel, 0);
        EXPECT_EQ (row.ccMin, 0);
        EXPECT_EQ (row.ccMax, 127);
        EXPECT_TRUE (row.valueString.isEmpty());
        EXPECT_FALSE (row.reversed || row.latched || row.locked);
        EXPECT_FALSE (row.name.isEmpty());
    }
}

TEST (ParameterTable, DefaultControllersAreUniqueAndEightRowsAreNeverMappable)
{
    std::set<juce::String> neverMappable;
    std::set<int> controllers;
    int unassigned = 0;

    for (const auto& row : parameterDefinitions)
    {
        // Each row falls into exactly one of three groups: never mappable, unassigned, or owning
        // one controller number from 0 to 127.
        if (row.defaultCC == ParameterDefinition::neverMappable)
            neverMappable.insert (row.parameterID);
        else if (row.defaultCC == ParameterDefinition::noDefaultController)
            ++unassigned;
        else
        {
            ASSERT_TRUE (row.defaultCC >= 0 && row.defaultCC <= 127) << row.parameterID;
            EXPECT_TRUE (controllers.insert (row.defaultCC).second) << "controller " << row.defaultCC << " used twice";
        }
    }

    const std::set<juce::String> expected { "cmb_SplitNote", "cmb_Generator", "cmb_GeneratorShape", "cmb_ResistorWires",
                                            "btn_ComplexWheels", "btn_FoldbackOn16", "btn_OrganVersion1", "sld_AmpSelection" };
    EXPECT_EQ (neverMappable, expected);
    // 8 never mappable + 81 unassigned + 58 controllers = 147, the row total the host-parameter
    // test also counts.
    EXPECT_EQ (unassigned, 81);
    EXPECT_EQ (controllers.size(), 58u);
}

TEST (ParameterTable, KeepsTheProductsDisplayNames)
{
    // Rows are picked by fixed index, so reordering the table or changing any of these strings
    // fails this test.
    EXPECT_EQ (parameterDefinitions[84].name, "Percussion Sotf Level");
    EXPECT_EQ (parameterDefinitions[71].name, "PedalsToLower");
    EXPECT_EQ (parameterDefinitions[145].name, "Use MRV v.1.4 organ engine");
    EXPECT_EQ (parameterDefinitions[9].name, "Drawbar Upper B 5-1/3'");
}

TEST (ParameterTable, FreshRecordHasTheStoredProgramDefaults)
{
    const ParameterDefinition fresh;
    EXPECT_TRUE (fresh.name.isEmpty());
    EXPECT_EQ (fresh.minValue, 0.0f);
    EXPECT_EQ (fresh.maxValue, 1.0f);
    EXPECT_EQ (fresh.defaultCC, -1);
    EXPECT_EQ (fresh.channel, 0);
    EXPECT_EQ (fresh.ccMin, 0);
    EXPECT_EQ (fresh.ccMax, 127);
    EXPECT_FALSE (fresh.reversed || fresh.latched || fresh.locked);
}

TEST (V1ParameterAliases, MapOldIdsOntoTableRowsOneToOne)
{
    std::set<juce::String> oldIds, parameterIds;

    for (const auto& alias : v1ParameterAliases)
    {
        EXPECT_GE (findParameterIndex (alias.parameterID), 0) << alias.parameterID;
        // A length under 16 always leaves at least one zero byte in the field.
        EXPECT_LT (alias.v1ID.length(), 16) << "old ids fill a 16-byte zero-padded field";
        oldIds.insert (alias.v1ID);
        parameterIds.insert (alias.parameterID);
    }

    EXPECT_EQ (oldIds.size(), (size_t) numV1ParameterAliases);
    EXPECT_EQ (parameterIds.size(), (size_t) numV1ParameterAliases);
    EXPECT_EQ (numParameters - numV1ParameterAliases, 21);
}

TEST (V1ParameterAliases, LooksUpByParameterId)
{
    struct Case { const char* parameterID; const char* v1ID; };
    const Case cases[] = {
        { "sld_Volume", "veq_vol" },
        { "sld_db_up_a9", "mrv_ua8" },
        { "sld_db_up_b1", "mrv_p00" },
        { "sld_db_lo_b9", "mrv_p17" },
        { "cmb_GeneratorShape", "mrv_p59" },
        { "sld_KeyClickBounce", "mrv_p61" },
        { "sld_Drive", "rot_dr" },
        { "cmb_SplitNote", "spl_nt" },
    };

    for (const auto& c : cases)
    {
        // Returns an index into v1ParameterAliases, or -1 when the id has no alias.
        const int index = findV1AliasForParameter (c.parameterID);
        ASSERT_GE (index, 0) << c.parameterID;
        EXPECT_EQ (v1ParameterAliases[index].v1ID, c.v1ID);
    }

    for (const char* unaliased : { "sld_MidFreq", "btn_RotaryBrake", "cmb_LimiterRatio", "btn_OrganVersion1", "sld_AmpSelection" })
        EXPECT_EQ (findV1AliasForParameter (unaliased), -1) << unaliased;
}
