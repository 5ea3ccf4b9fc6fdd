#pragma once

#include "engine/dsp/VectorLanes.h"
#include "engine/tonewheel/ToneWheelWiring.h"

#include <cstddef>
#include <utility>

// The wheels' crosstalk, expanded at compile time from the wiring table,
// shared by the sample-by-sample and the block renderers of the generator.
namespace ToneWheelCrosstalk
{
    using ToneWheelWiring::crosstalkNeighbourCount;
    using ToneWheelWiring::firstCrosstalkWheel;
    using ToneWheelWiring::wheelCrosstalkTable;

    using VectorLanes::compilerBarrier;
    using VectorLanes::Float4;
    using VectorLanes::Int4;
    using VectorLanes::load4;
    using VectorLanes::loadInt4;
    using VectorLanes::store4;
    using VectorLanes::storeInt4;

    // Crosstalk, expanded at compile time from the table so that every
    // neighbour read is a fixed offset. Each wheel sums its eight neighbours
    // in table order, adds the leak bus, scales and adds its own loop sample;
    // neighbours below the wheel already hold this sample, those above still
    // the previous one.
    //
    // Four consecutive wheels never read one another's new value (checked
    // below), so they run side by side in the lanes of one vector: every lane
    // performs exactly the scalar sequence of operations, and most neighbour
    // columns of four consecutive wheels are four consecutive wheels
    // themselves. An entry of 0 reads the silent wheel; adding its zero leaves
    // a sum as it is, so columns of zeros are left out.
    constexpr int groupSize = 4;

    constexpr int neighbourOf (int wheel, int column)
    {
        return wheelCrosstalkTable[wheel - firstCrosstalkWheel].neighbours[column];
    }

    enum class ColumnShape
    {
        silent,     // every lane reads the silent wheel
        consecutive,// lane i reads wheel n + i
        shared,     // every lane reads the same wheel
        mixed
    };

    constexpr ColumnShape columnShape (int first, int column)
    {
        bool allSilent = true;
        bool consecutive = neighbourOf (first, column) != 0;
        bool shared = true;
        for (int i = 0; i < groupSize; ++i)
        {
            const int wheel = neighbourOf (first + i, column);
            allSilent = allSilent && wheel == 0;
            consecutive = consecutive && wheel == neighbourOf (first, column) + i;
            shared = shared && wheel == neighbourOf (first, column);
        }
        if (allSilent)
            return ColumnShape::silent;
        if (consecutive)
            return ColumnShape::consecutive;
        return shared ? ColumnShape::shared : ColumnShape::mixed;
    }

    // No wheel of a group may need the new value of a lower wheel of the same
    // group, neither as a neighbour nor as its leak-bus source.
    constexpr bool groupIsIndependent (int first)
    {
        for (int i = 0; i < groupSize; ++i)
        {
            const int wheel = first + i;
            for (int column = 0; column < crosstalkNeighbourCount; ++column)
            {
                const int neighbour = neighbourOf (wheel, column);
                if (neighbour >= first && neighbour < wheel)
                    return false;
            }
            const int source = wheelCrosstalkTable[wheel - firstCrosstalkWheel].source;
            if (source > wheel && source < first + groupSize)
                return false;
        }
        return true;
    }

    template <int wheel>
    inline float laneValue (const float* output)
    {
        if constexpr (wheel == 0)
            return 0.0f;
        else
            return output[wheel];
    }

    template <int first, int column>
    inline Float4 neighbourColumn (const float* output)
    {
        constexpr ColumnShape shape = columnShape (first, column);
        if constexpr (shape == ColumnShape::consecutive)
        {
            // The wheels are written four at a time from wheel 1 on. Four
            // that straddle two such writes are taken from both and put
            // together in registers: a load across two recent stores cannot
            // be served from the stores in flight and waits until both
            // reach the cache.
            constexpr int neighbour = neighbourOf (first, column);
            constexpr int offset = (neighbour - 1) % groupSize;
            if constexpr (offset == 0)
                return load4 (output + neighbour);
            else
                return VectorLanes::window4<offset> (load4 (output + neighbour - offset), load4 (output + neighbour - offset + groupSize));
        }
        else if constexpr (shape == ColumnShape::shared)
        {
            const float value = output[neighbourOf (first, column)];
            return Float4 { value, value, value, value };
        }
        else
        {
            return Float4 { laneValue<neighbourOf (first, column)> (output), laneValue<neighbourOf (first + 1, column)> (output),
                            laneValue<neighbourOf (first + 2, column)> (output), laneValue<neighbourOf (first + 3, column)> (output) };
        }
    }

    template <int first, int column>
    inline Float4 addNeighbourColumn (Float4 sum, const float* output)
    {
        if constexpr (columnShape (first, column) == ColumnShape::silent)
            return sum;
        else
            return sum + neighbourColumn<first, column> (output);
    }

    template <int first, std::size_t... later>
    inline Float4 groupNeighbourSum (const float* output, std::index_sequence<later...>)
    {
        static_assert (columnShape (first, 0) != ColumnShape::silent, "the first column starts the sums");

        Float4 sum = neighbourColumn<first, 0> (output);
        ((sum = addNeighbourColumn<first, static_cast<int> (later) + 1> (sum, output)), ...);
        return sum;
    }

    template <int wheel>
    inline float addNeighbour (float sum, const float* output)
    {
        if constexpr (wheel == 0)
            return sum;
        else
            return sum + output[wheel];
    }

    template <int wheel, std::size_t... later>
    inline float neighbourSum (const float* output, std::index_sequence<later...>)
    {
        static_assert (neighbourOf (wheel, 0) != 0, "the first neighbour starts the sum");

        float sum = output[neighbourOf (wheel, 0)];
        ((sum = addNeighbour<neighbourOf (wheel, static_cast<int> (later) + 1)> (sum, output)), ...);
        return sum;
    }

    constexpr int sourceOf (int wheel)
    {
        return wheelCrosstalkTable[wheel - firstCrosstalkWheel].source;
    }

    constexpr float weightOf (int wheel)
    {
        return wheelCrosstalkTable[wheel - firstCrosstalkWheel].weight;
    }
}
