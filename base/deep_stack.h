// Recursion of any depth on a bounded thread stack.
//
// A recursive function calls StackIsLow() on entry; when it is true, it runs
// the rest of its work through RunOnFreshStack, which continues on a stack
// segment of its own on the same thread and comes back when that work is done.
// The thread's own stack is then never used below kStackReserve of its end,
// however deep the recursion goes, and the recursion costs one comparison per
// level until it is deep.
//
//   void Walk(const TNode& node) {
//     if (StackIsLow()) return RunOnFreshStack([&] { Walk(node); });
//     ...
//   }
//
// Segments are kStackSegment bytes of memory mapped on first use and kept for
// the thread when given back, so a loop over a recursion does not map memory
// and fault its pages in on every pass: up to kCachedSegments of them as they
// are, and up to kLazySegments more whose pages the kernel may take back
// whenever it needs memory (MADV_FREE), and otherwise leaves in place for
// the next pass. The stack of a segment is placed for huge pages, so that a
// deep walk faults in (or, on a segment handed back lazily, marks as written
// again) one page per 2 MB rather than one per 4 KB. An exception thrown on a
// segment is caught there and thrown again on the caller's stack. The switches
// are made known to AddressSanitizer and ThreadSanitizer in builds with them,
// and segments are registered with valgrind, so the tools see ordinary stacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace expr {

#if defined(__SANITIZE_ADDRESS__)
#define EXPR_DEEP_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EXPR_DEEP_STACK_ASAN 1
#endif
#endif

// What a segment holds, and what must remain free below any stack frame of
// the recursion (the deepest call made between two checks fits in it).
#ifdef EXPR_DEEP_STACK_ASAN
// AddressSanitizer keeps the locals of each frame on a "fake stack" of its
// own, whose frames, once it is full, are found by a search as long as the
// stack is deep. Short segments, each with a fake stack of its own, and a
// first stretch of the thread's own stack no longer than a segment keep it
// from filling up.
inline constexpr size_t kStackSegment = size_t{256} << 10;
inline constexpr size_t kStackReserve = size_t{64} << 10;
#else
inline constexpr size_t kStackSegment = size_t{4} << 20;
inline constexpr size_t kStackReserve = size_t{256} << 10;
#endif
inline constexpr size_t kCachedSegments = 16;
inline constexpr size_t kLazySegments = 240;

namespace deep_stack {

// The lowest address the running stack may reach before StackIsLow() turns
// true: kStackReserve above the end of the thread's stack or of the segment
// in use. UINTPTR_MAX until the thread first asks; initial-exec keeps the
// look-up to one load in position-independent code.
extern thread_local constinit uintptr_t gStackLimit __attribute__((tls_model("initial-exec")));

bool StackIsLowSlow() noexcept;
void Run(void (*work)(void*), void* context);

inline uintptr_t StackPointer() noexcept {
  uintptr_t sp;
#if defined(__x86_64__)
  asm("movq %%rsp, %0" : "=r"(sp));
#elif defined(__aarch64__)
  asm("mov %0, sp" : "=r"(sp));
#else
  sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
  return sp;
}

}  // namespace deep_stack

// True when the running stack has less than kStackReserve left.
inline bool StackIsLow() noexcept {
  return deep_stack::StackPointer() < deep_stack::gStackLimit && deep_stack::StackIsLowSlow();
}

// Calls work() on a fresh stack segment of this thread and returns when it
// returns; rethrows what it throws. std::bad_alloc when no segment can be
// mapped.
template <typename F>
void RunOnFreshStack(F&& work) {
  using TWork = std::remove_reference_t<F>;
  deep_stack::Run([](void* context) { (*static_cast<TWork*>(context))(); },
                  const_cast<void*>(static_cast<const void*>(&work)));
}

}  // namespace expr
