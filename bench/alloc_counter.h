// Heap accounting for a benchmark program: include it in exactly one source
// file of the program. Every allocation passes through the operators below,
// which count allocations and track the bytes in use and their peak.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace benchheap {

inline std::atomic<int64_t> gAllocations{0};
inline size_t gBytesNow = 0;  // benchmarks run on one thread
inline size_t gBytesPeak = 0;

}  // namespace benchheap

// Kept out of line: inlined into the standard containers, gcc pairs the malloc
// inside new with the free inside delete and reports a mismatch that is none.
__attribute__((noinline)) void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  benchheap::gAllocations.fetch_add(1, std::memory_order_relaxed);
  benchheap::gBytesNow += malloc_usable_size(p);
  if (benchheap::gBytesNow > benchheap::gBytesPeak) benchheap::gBytesPeak = benchheap::gBytesNow;
  return p;
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
  if (!p) return;
  benchheap::gBytesNow -= malloc_usable_size(p);
  std::free(p);
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete[](void* p) noexcept {
  operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  operator delete(p);
}
