#pragma once

#include <cstdint>

// Counts every call of the global operator new in the benchmark program, so
// a benchmark can prove that its timed section allocates nothing.
std::int64_t allocationCount();
