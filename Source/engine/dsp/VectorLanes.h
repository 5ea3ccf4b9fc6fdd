#pragma once

#include <atomic>
#include <cstring>

// The engine's vector code goes through this header alone: four float lanes,
// four int lanes and eight float lanes, with the few operations the hot loops
// use.
//
// - On x86-64 with GCC or clang the lanes are the compilers' own vector
//   types, which are SSE2 registers (the x86-64 baseline); inside the AVX2
//   build of an MRV_HOT_LOOP function (HotLoop.h) the same operations take
//   their AVX2 forms (three operands, eight floats in one register).
// - Elsewhere, or with MRV_PLAIN_VECTOR_LANES defined, they are plain arrays
//   worked lane by lane (VectorLanes::plain, always built, so that the tests
//   can hold the vector forms to it).
// Every form does the same float operations in the same order in every lane,
// so every form gives the same samples, bit for bit.

#if defined(__SSE2__) && defined(__GNUC__) && ! defined(MRV_PLAIN_VECTOR_LANES)
 #define MRV_VECTOR_LANES_SSE2 1
 #include <emmintrin.h>
#else
 #define MRV_VECTOR_LANES_SSE2 0
#endif

namespace VectorLanes
{
    // Values stored just before it are read back from memory after it: in a
    // few places reading floats back is cheaper than taking lanes apart.
    inline void compilerBarrier()
    {
#if defined(__GNUC__)
        asm volatile ("" ::: "memory");
#else
        std::atomic_signal_fence (std::memory_order_seq_cst);
#endif
    }

    //==========================================================================
    namespace plain
    {
        struct Float4
        {
            float lane[4];
            constexpr float operator[] (int i) const { return lane[i]; }
            constexpr float& operator[] (int i) { return lane[i]; }
        };

        struct Int4
        {
            int lane[4];
            constexpr int operator[] (int i) const { return lane[i]; }
            constexpr int& operator[] (int i) { return lane[i]; }
        };

        struct Float8
        {
            float lane[8];
            constexpr float operator[] (int i) const { return lane[i]; }
            constexpr float& operator[] (int i) { return lane[i]; }
        };

        template <typename Lanes, typename Operation>
        constexpr Lanes eachLane (const Lanes& a, const Lanes& b, Operation operation)
        {
            Lanes result {};
            for (int i = 0; i < static_cast<int> (sizeof (a.lane) / sizeof (a.lane[0])); ++i)
                result[i] = operation (a[i], b[i]);
            return result;
        }

        constexpr Float4 broadcast (float x) { return Float4 { x, x, x, x }; }

        constexpr Float4 operator+ (const Float4& a, const Float4& b) { return eachLane (a, b, [] (float x, float y) { return x + y; }); }
        constexpr Float4 operator- (const Float4& a, const Float4& b) { return eachLane (a, b, [] (float x, float y) { return x - y; }); }
        constexpr Float4 operator* (const Float4& a, const Float4& b) { return eachLane (a, b, [] (float x, float y) { return x * y; }); }
        constexpr Float4 operator* (float a, const Float4& b) { return broadcast (a) * b; }
        constexpr Float4 operator* (const Float4& a, float b) { return a * broadcast (b); }
        constexpr Float4& operator+= (Float4& a, const Float4& b) { return a = a + b; }

        constexpr Int4 operator+ (const Int4& a, const Int4& b) { return eachLane (a, b, [] (int x, int y) { return x + y; }); }
        constexpr Int4 operator+ (const Int4& a, int b) { return a + Int4 { b, b, b, b }; }
        constexpr Int4 operator- (const Int4& a, const Int4& b) { return eachLane (a, b, [] (int x, int y) { return x - y; }); }
        constexpr Int4 operator& (const Int4& a, const Int4& b) { return eachLane (a, b, [] (int x, int y) { return x & y; }); }
        // Comparisons give -1 (all bits set) where true, 0 where false.
        constexpr Int4 operator< (const Int4& a, const Int4& b) { return eachLane (a, b, [] (int x, int y) { return x < y ? -1 : 0; }); }
        constexpr Int4 operator> (const Int4& a, const Int4& b) { return eachLane (a, b, [] (int x, int y) { return x > y ? -1 : 0; }); }

        constexpr Float8 operator* (const Float8& a, const Float8& b) { return eachLane (a, b, [] (float x, float y) { return x * y; }); }
        constexpr Float8& operator+= (Float8& a, const Float8& b) { return a = eachLane (a, b, [] (float x, float y) { return x + y; }); }

        inline Float4 load4 (const float* source)
        {
            Float4 lanes;
            std::memcpy (lanes.lane, source, sizeof (lanes.lane));
            return lanes;
        }

        inline Float4 loadAligned4 (const float* source) { return load4 (source); }

        inline void store4 (float* destination, const Float4& lanes) { std::memcpy (destination, lanes.lane, sizeof (lanes.lane)); }

        inline Int4 loadInt4 (const int* source)
        {
            Int4 lanes;
            std::memcpy (lanes.lane, source, sizeof (lanes.lane));
            return lanes;
        }

        inline Int4 loadAlignedInt4 (const int* source) { return loadInt4 (source); }

        inline void storeInt4 (int* destination, const Int4& lanes) { std::memcpy (destination, lanes.lane, sizeof (lanes.lane)); }

        inline Float8 load8 (const float* source)
        {
            Float8 lanes;
            std::memcpy (lanes.lane, source, sizeof (lanes.lane));
            return lanes;
        }

        // Lanes offset .. offset + 3 of the eight lanes of low, then high.
        template <int offset>
        constexpr Float4 window4 (const Float4& low, const Float4& high)
        {
            static_assert (offset >= 0 && offset <= 4);
            Float4 result {};
            for (int i = 0; i < 4; ++i)
                result[i] = offset + i < 4 ? low[offset + i] : high[offset + i - 4];
            return result;
        }

        // Rows become columns: afterwards lane j of row i holds what lane i of
        // row j held.
        inline void transpose4 (Float4& row0, Float4& row1, Float4& row2, Float4& row3)
        {
            Float4* rows[4] { &row0, &row1, &row2, &row3 };
            for (int i = 0; i < 4; ++i)
                for (int j = i + 1; j < 4; ++j)
                {
                    const float swapped = (*rows[i])[j];
                    (*rows[i])[j] = (*rows[j])[i];
                    (*rows[j])[i] = swapped;
                }
        }

        // Towards zero, as a float-to-int conversion does.
        constexpr Int4 truncateToInt (const Float4& x)
        {
            return Int4 { static_cast<int> (x[0]), static_cast<int> (x[1]), static_cast<int> (x[2]), static_cast<int> (x[3]) };
        }

        constexpr Float4 toFloat (const Int4& x)
        {
            return Float4 { static_cast<float> (x[0]), static_cast<float> (x[1]), static_cast<float> (x[2]), static_cast<float> (x[3]) };
        }
    }

    //==========================================================================
#if MRV_VECTOR_LANES_SSE2
    namespace sse2
    {
        // Arithmetic, comparisons and lane access are the compilers' own.
        using Float4 = float __attribute__ ((vector_size (16)));
        using Int4 = int __attribute__ ((vector_size (16)));
        // Passed by reference and read through a pointer, never by value: a
        // 32-byte vector by value would be passed differently in the two
        // builds of a hot loop.
        using Float8 = float __attribute__ ((vector_size (32), __may_alias__));

        constexpr Float4 broadcast (float x) { return Float4 { x, x, x, x }; }

        inline Float4 load4 (const float* source)
        {
            Float4 lanes;
            std::memcpy (&lanes, source, sizeof (lanes));
            return lanes;
        }

        // A 16-byte aligned source, which the baseline build can read as an
        // operand of the arithmetic itself.
        inline Float4 loadAligned4 (const float* source)
        {
            return load4 (static_cast<const float*> (__builtin_assume_aligned (source, 16)));
        }

        inline void store4 (float* destination, Float4 lanes) { std::memcpy (destination, &lanes, sizeof (lanes)); }

        inline Int4 loadInt4 (const int* source)
        {
            Int4 lanes;
            std::memcpy (&lanes, source, sizeof (lanes));
            return lanes;
        }

        inline Int4 loadAlignedInt4 (const int* source)
        {
            return loadInt4 (static_cast<const int*> (__builtin_assume_aligned (source, 16)));
        }

        inline void storeInt4 (int* destination, Int4 lanes) { std::memcpy (destination, &lanes, sizeof (lanes)); }

        // A 32-byte aligned source.
        [[gnu::always_inline]] inline const Float8& load8 (const float* source)
        {
            return *reinterpret_cast<const Float8*> (source);
        }

        template <int offset>
        inline Float4 window4 (Float4 low, Float4 high)
        {
            static_assert (offset >= 0 && offset <= 4);
 #if defined(__has_builtin) && __has_builtin(__builtin_shufflevector)
            return __builtin_shufflevector (low, high, offset, offset + 1, offset + 2, offset + 3);
 #else
            return __builtin_shuffle (low, high, Int4 { offset, offset + 1, offset + 2, offset + 3 });
 #endif
        }

        inline void transpose4 (Float4& row0, Float4& row1, Float4& row2, Float4& row3)
        {
            __m128 r0 = row0, r1 = row1, r2 = row2, r3 = row3;
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            row0 = r0;
            row1 = r1;
            row2 = r2;
            row3 = r3;
        }

        inline Int4 truncateToInt (Float4 x) { return __builtin_convertvector (x, Int4); }
        inline Float4 toFloat (Int4 x) { return __builtin_convertvector (x, Float4); }
    }

    using namespace sse2;
#else
    using namespace plain;
#endif
}
