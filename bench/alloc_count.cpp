// The allocator seen from a benchmark: every call is counted while counting is
// on, and passed to glibc's own functions. Single-threaded programs only.
#include "bench/alloc_count.h"

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

// Module state
bool Counting;
int Paused;
uint64_t Count;

void Note() {
    if (Counting && Paused == 0) ++Count;
}

}  // namespace

void AllocCountStart() {
    Count = 0;
    Paused = 0;
    Counting = true;
}

void AllocCountStop() { Counting = false; }

uint64_t AllocCount() { return Count; }

AllocCountPause::AllocCountPause() { ++Paused; }
AllocCountPause::~AllocCountPause() { --Paused; }

extern "C" {

void* malloc(size_t size) {
    Note();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Note();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    Note();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    Note();
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}

void free(void* pointer) { __libc_free(pointer); }

}  // extern "C"
