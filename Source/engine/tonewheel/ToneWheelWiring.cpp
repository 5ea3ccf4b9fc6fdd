#include "engine/tonewheel/ToneWheelWiring.h"

#include <cstddef>

namespace ToneWheelWiring
{
    namespace
    {
        // A run of keys up to lastKey sharing one resistor value.
        struct Run
        {
            int lastKey;
            int ohms;
        };

        template <std::size_t runCount>
        constexpr void fillDrawbar (ResistorSet& set, int drawbar, const Run (&runs)[runCount])
        {
            int key = 0;
            for (const auto& run : runs)
            {
                if (run.lastKey < key || run.lastKey >= keyCount)
                    throw "resistor runs must ascend within the keyboard";

                for (; key <= run.lastKey; ++key)
                    set[static_cast<std::size_t> (key)][static_cast<std::size_t> (drawbar)] = run.ohms;
            }

            if (key != keyCount)
                throw "resistor runs must cover every key";
        }

        // Newer consoles: a few values by key range.
        constexpr ResistorSet makeNewConsoleSet()
        {
            ResistorSet set {};
            fillDrawbar (set, 0, { { 9, 100 }, { 15, 50 }, { 23, 34 }, { 35, 24 }, { 47, 15 }, { 60, 10 } });
            fillDrawbar (set, 1, { { 13, 34 }, { 37, 24 }, { 49, 15 }, { 60, 10 } });
            fillDrawbar (set, 2, { { 14, 50 }, { 22, 34 }, { 37, 24 }, { 48, 15 }, { 60, 10 } });
            fillDrawbar (set, 3, { { 12, 34 }, { 38, 24 }, { 60, 34 } });
            fillDrawbar (set, 4, { { 11, 10 }, { 19, 15 }, { 39, 24 }, { 51, 34 }, { 60, 50 } });
            fillDrawbar (set, 5, { { 10, 10 }, { 19, 15 }, { 40, 24 }, { 54, 34 }, { 60, 50 } });
            fillDrawbar (set, 6, { { 17, 15 }, { 41, 24 }, { 50, 34 }, { 60, 50 } });
            fillDrawbar (set, 7, { { 42, 24 }, { 47, 34 }, { 60, 50 } });
            fillDrawbar (set, 8, { { 42, 24 }, { 60, 50 } });
            return set;
        }

        // Older consoles: values measured wire by wire.
        constexpr ResistorSet makeOldConsoleSet()
        {
            ResistorSet set {};
            fillDrawbar (set, 0, { { 11, 50 }, { 13, 53 }, { 14, 57 }, { 15, 52 }, { 16, 36 }, { 18, 35 }, { 19, 36 }, { 20, 34 },
                                   { 22, 35 }, { 23, 36 }, { 31, 24 }, { 32, 25 }, { 35, 24 }, { 49, 16 }, { 60, 17 } });
            fillDrawbar (set, 1, { { 10, 34 }, { 12, 35 }, { 13, 34 }, { 14, 24 }, { 28, 23 }, { 29, 24 }, { 35, 23 },
                                   { 37, 22 }, { 49, 16 }, { 51, 18 }, { 55, 19 }, { 57, 17 }, { 60, 16 } });
            fillDrawbar (set, 2, { { 0, 49 }, { 1, 50 }, { 2, 54 }, { 3, 50 }, { 4, 52 }, { 7, 50 }, { 8, 53 }, { 9, 54 },
                                   { 10, 52 }, { 11, 54 }, { 12, 52 }, { 13, 54 }, { 14, 53 }, { 22, 36 }, { 35, 23 },
                                   { 36, 22 }, { 49, 16 }, { 51, 17 }, { 53, 18 }, { 55, 19 }, { 57, 18 }, { 60, 17 } });
            fillDrawbar (set, 3, { { 1, 35 }, { 3, 36 }, { 5, 37 }, { 6, 36 }, { 10, 37 }, { 11, 38 }, { 12, 36 }, { 15, 23 },
                                   { 16, 24 }, { 18, 23 }, { 22, 24 }, { 24, 25 }, { 25, 24 }, { 26, 25 }, { 29, 24 },
                                   { 30, 25 }, { 31, 24 }, { 32, 25 }, { 35, 24 }, { 36, 25 }, { 38, 24 }, { 39, 36 },
                                   { 45, 35 }, { 46, 36 }, { 47, 35 }, { 54, 36 }, { 57, 37 }, { 60, 38 } });
            fillDrawbar (set, 4, { { 11, 11 }, { 12, 17 }, { 13, 16 }, { 15, 17 }, { 16, 16 }, { 17, 17 }, { 18, 16 },
                                   { 19, 17 }, { 25, 24 }, { 26, 23 }, { 27, 24 }, { 28, 23 }, { 29, 24 }, { 30, 23 },
                                   { 32, 24 }, { 36, 23 }, { 37, 24 }, { 39, 23 }, { 40, 36 }, { 46, 35 }, { 51, 36 },
                                   { 55, 55 }, { 60, 56 } });
            fillDrawbar (set, 5, { { 0, 10 }, { 6, 11 }, { 7, 10 }, { 10, 11 }, { 18, 16 }, { 20, 23 }, { 21, 24 }, { 24, 23 },
                                   { 25, 24 }, { 26, 23 }, { 27, 24 }, { 31, 23 }, { 32, 24 }, { 33, 23 }, { 34, 22 },
                                   { 40, 23 }, { 41, 39 }, { 45, 36 }, { 46, 39 }, { 48, 36 }, { 49, 38 }, { 51, 36 },
                                   { 54, 38 }, { 56, 56 }, { 57, 57 }, { 60, 58 } });
            fillDrawbar (set, 6, { { 0, 16 }, { 1, 17 }, { 3, 16 }, { 7, 17 }, { 9, 16 }, { 10, 17 }, { 11, 16 }, { 13, 17 },
                                   { 14, 16 }, { 17, 17 }, { 18, 24 }, { 19, 23 }, { 40, 24 }, { 41, 23 }, { 42, 34 },
                                   { 43, 37 }, { 44, 36 }, { 45, 35 }, { 46, 36 }, { 47, 35 }, { 48, 34 }, { 49, 35 },
                                   { 50, 36 }, { 53, 56 }, { 59, 58 }, { 60, 56 } });
            fillDrawbar (set, 7, { { 0, 23 }, { 1, 24 }, { 2, 23 }, { 4, 24 }, { 6, 23 }, { 7, 24 }, { 8, 23 }, { 9, 24 },
                                   { 11, 23 }, { 35, 24 }, { 36, 23 }, { 38, 24 }, { 39, 23 }, { 41, 24 }, { 42, 23 },
                                   { 47, 39 }, { 59, 56 }, { 60, 61 } });
            fillDrawbar (set, 8, { { 3, 23 }, { 4, 22 }, { 16, 23 }, { 17, 26 }, { 24, 23 }, { 25, 24 }, { 29, 23 }, { 30, 24 },
                                   { 36, 23 }, { 37, 24 }, { 42, 23 }, { 47, 56 }, { 54, 58 }, { 60, 61 } });
            return set;
        }

        // Spinets have no contact where a drawbar would fold back at the top.
        constexpr ResistorSet makeSpinetSet()
        {
            ResistorSet set = makeNewConsoleSet();
            for (int j = 0; j < keyCount; ++j)
                for (int k = 1; k < drawbarCount; ++k)
                    if (j + 13 + drawbarSemitones[k] > wheelCount)
                        set[static_cast<std::size_t> (j)][static_cast<std::size_t> (k)] = 0;
            return set;
        }
    }

    constexpr std::array<ResistorSet, resistorSetCount> resistorWireTable { makeNewConsoleSet(), makeOldConsoleSet(), makeSpinetSet() };
}
