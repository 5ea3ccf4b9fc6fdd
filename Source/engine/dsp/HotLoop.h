#pragma once

// The engine's hottest loops are built twice, for the x86-64 baseline (SSE2)
// and for AVX2, and the loader picks the build the processor can run (GCC's
// function multi-versioning). The two builds do the same float operations in
// the same order, so they give the same samples; the wider one simply needs
// fewer instructions (three-operand forms, wider copies). Their vector code
// goes through VectorLanes.h.
// Clang builds the baseline alone: clang 14 calls such a function's resolver
// instead of the function from any other file (the call returns at once and
// does nothing), and it cannot build a template twice this way.
// Not under ThreadSanitizer either: the loader runs the resolvers that pick a
// build before the sanitizer's runtime is up, and their instrumented code
// crashes.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && defined(__ELF__) && ! defined(__SANITIZE_THREAD__)
 #define MRV_HOT_LOOP __attribute__ ((target_clones ("avx2", "default")))
#else
 #define MRV_HOT_LOOP
#endif
