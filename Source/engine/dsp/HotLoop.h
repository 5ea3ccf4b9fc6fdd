#pragma once

// The engine's hottest loops are built twice, for the x86-64 baseline (SSE2)
// and for AVX2, and the loader picks the build the processor can run (the
// compiler's function multi-versioning, GCC's and clang's alike). The two
// builds do the same float operations in the same order, so they give the
// same samples; the wider one simply needs fewer instructions (three-operand
// forms, wider copies). Their vector code goes through VectorLanes.h.
// A function called in its own file before its definition carries the
// attribute on its declaration as well (clang wants it there).
#if defined(__has_attribute)
 #if __has_attribute(target_clones) && defined(__x86_64__) && defined(__ELF__)
  #define MRV_HOT_LOOP __attribute__ ((target_clones ("avx2", "default")))
 #endif
#endif

#ifndef MRV_HOT_LOOP
 #define MRV_HOT_LOOP
#endif
