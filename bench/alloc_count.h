// Counts the heap allocations a benchmark build makes: malloc, calloc,
// realloc, the aligned kinds and so every operator new, between a start and a
// stop. Linked into a benchmark program, it stands in for the C library's
// allocator and hands every call on to it.
#pragma once

#include <cstdint>

// Starts counting from zero.
void AllocCountStart();
// Stops counting; the count stays readable.
void AllocCountStop();
uint64_t AllocCount();

// While a pause is held, the benchmark's own bookkeeping is not counted.
struct AllocCountPause {
    AllocCountPause();
    ~AllocCountPause();
    AllocCountPause(const AllocCountPause&) = delete;
    AllocCountPause& operator=(const AllocCountPause&) = delete;
};
