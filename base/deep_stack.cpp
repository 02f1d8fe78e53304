#include "base/deep_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <vector>

#include "base/huge_pages.h"

#ifdef EXPR_DEEP_STACK_ASAN
#define EXPR_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define EXPR_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define EXPR_TSAN 1
#endif
#endif

#ifdef EXPR_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef EXPR_TSAN
#include <sanitizer/tsan_interface.h>
#endif
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define EXPR_VALGRIND 1
#endif

namespace expr::deep_stack {

thread_local constinit uintptr_t gStackLimit = UINTPTR_MAX;

namespace {

size_t PageSize() noexcept {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Where the stack of a segment may be backed by huge pages: one fault and
// one page-table entry per 2 MB, where a deep walk would otherwise fault in
// (and, reusing a segment whose pages were handed back, mark again) every
// 4 KB page.
constexpr bool kHugeStacks = kStackSegment % kHugePageBytes == 0;

// A segment: kStackSegment bytes of stack, which grows down from the top,
// above one inaccessible guard page. The stack starts on a 2 MB boundary.
struct TSegment {
  char* Base = nullptr;  // the guard page
  unsigned ValgrindId = 0;

  char* Bottom() const noexcept { return Base + PageSize(); }
  static size_t Size() noexcept { return kStackSegment; }
  static size_t Mapped() noexcept { return kStackSegment + PageSize(); }
};

TSegment MapSegment() {
  const size_t align = kHugeStacks ? kHugePageBytes : PageSize();
  // Mapped with room to place the stack on its boundary; the rest is given
  // back at once.
  const size_t span = TSegment::Mapped() + align - PageSize();
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* const start = static_cast<char*>(mapped);
  const uintptr_t bottom =
      (reinterpret_cast<uintptr_t>(start) + PageSize() + align - 1) & ~(uintptr_t{align} - 1);
  TSegment segment;
  segment.Base = start + (bottom - PageSize() - reinterpret_cast<uintptr_t>(start));
  if (segment.Base > start) munmap(start, static_cast<size_t>(segment.Base - start));
  char* const end = segment.Base + TSegment::Mapped();
  if (end < start + span) munmap(end, static_cast<size_t>(start + span - end));
  if (mprotect(segment.Base, PageSize(), PROT_NONE) != 0) {
    munmap(segment.Base, TSegment::Mapped());
    throw std::bad_alloc();
  }
  if (kHugeStacks) AdviseHugePages(segment.Bottom(), TSegment::Size());
#ifdef EXPR_VALGRIND
  segment.ValgrindId = VALGRIND_STACK_REGISTER(segment.Bottom(), segment.Bottom() + segment.Size());
#endif
  return segment;
}

void UnmapSegment(const TSegment& segment) noexcept {
#ifdef EXPR_VALGRIND
  VALGRIND_STACK_DEREGISTER(segment.ValgrindId);
#endif
  munmap(segment.Base, TSegment::Mapped());
}

// Lets the kernel take a segment's pages back when it needs memory; until
// then they stay, and writing to them again costs nothing. A kernel without
// MADV_FREE drops them at once.
void ReleaseLazily(const TSegment& segment) noexcept {
#ifdef MADV_FREE
  if (madvise(segment.Bottom(), segment.Size(), MADV_FREE) == 0) return;
#endif
  madvise(segment.Bottom(), segment.Size(), MADV_DONTNEED);
}

// The segments a thread has given back, for its next deep recursion.
class TSegmentCache {
 public:
  TSegmentCache() { FFree.reserve(kCachedSegments + kLazySegments); }
  ~TSegmentCache() {
    for (const TSegment& segment : FFree)
      UnmapSegment(segment);
  }
  TSegmentCache(const TSegmentCache&) = delete;
  TSegmentCache& operator=(const TSegmentCache&) = delete;

  TSegment Take() {
    if (FFree.empty()) return MapSegment();
    const TSegment segment = FFree.back();
    FFree.pop_back();
    return segment;
  }
  void Give(const TSegment& segment) noexcept {
#ifdef EXPR_ASAN
    // Frames left on the segment when it was switched away from.
    ASAN_UNPOISON_MEMORY_REGION(segment.Bottom(), segment.Size());
#endif
    if (FFree.size() >= kCachedSegments + kLazySegments) {
      UnmapSegment(segment);
      return;
    }
    // A recursion gives its segments back deepest first and takes them
    // again shallowest first: the last kCachedSegments given stay as they
    // are, and the one this pushes out of them is released lazily.
    FFree.push_back(segment);  // within the reserved capacity
    if (FFree.size() > kCachedSegments) ReleaseLazily(FFree[FFree.size() - 1 - kCachedSegments]);
  }

 private:
  std::vector<TSegment> FFree;
};

TSegmentCache& Cache() {
  thread_local TSegmentCache cache;
  return cache;
}

// One switch to a segment and back; lives on the caller's stack.
struct TSwitch {
  void (*Work)(void*);
  void* Context;
  TSegment Segment;
  ucontext_t Caller;
  ucontext_t Callee;
  volatile bool Entered = false;  // written between the two returns of getcontext
  std::exception_ptr Error;
#ifdef EXPR_ASAN
  void* CallerFakeStack = nullptr;
  const void* CallerBottom = nullptr;
  size_t CallerSize = 0;
#endif
#ifdef EXPR_TSAN
  void* CallerFiber = nullptr;
  void* Fiber = nullptr;
#endif
};

// The first frame on a segment. makecontext passes int arguments only, so
// the switch's address comes in two halves.
void Enter(unsigned high, unsigned low) {
  const uintptr_t address = (static_cast<uintptr_t>(high) << 32) | static_cast<uintptr_t>(low);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the address made whole again
  auto* const call = reinterpret_cast<TSwitch*>(address);
#ifdef EXPR_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &call->CallerBottom, &call->CallerSize);
#endif
  gStackLimit = reinterpret_cast<uintptr_t>(call->Segment.Bottom()) + kStackReserve;
  try {
    call->Work(call->Context);
  } catch (...) {
    call->Error = std::current_exception();
  }
  // Nothing of this frame is used after the switch: the segment goes back to
  // the cache, and its next use starts a new frame at its top.
#ifdef EXPR_ASAN
  __sanitizer_start_switch_fiber(nullptr, call->CallerBottom, call->CallerSize);
#endif
#ifdef EXPR_TSAN
  __tsan_switch_to_fiber(call->CallerFiber, 0);
#endif
  setcontext(&call->Caller);
}

}  // namespace

bool StackIsLowSlow() noexcept {
  if (gStackLimit == UINTPTR_MAX) {
    // The first question on this thread: where does its stack end?
    pthread_attr_t attr;
    void* low = nullptr;
    size_t size = 0;
    // Unknown bounds count as always low: the recursion then goes to a
    // segment at once, where the bounds are known.
    uintptr_t limit = UINTPTR_MAX - 1;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      if (pthread_attr_getstack(&attr, &low, &size) == 0 && size > kStackReserve)
        limit = reinterpret_cast<uintptr_t>(low) + kStackReserve;
      pthread_attr_destroy(&attr);
    }
#ifdef EXPR_ASAN
    const uintptr_t here = StackPointer();
    if (limit != UINTPTR_MAX - 1 && here > kStackSegment && here - kStackSegment > limit)
      limit = here - kStackSegment;
#endif
    gStackLimit = limit;
  }
  return StackPointer() < gStackLimit;
}

void Run(void (*work)(void*), void* context) {
  TSegmentCache& cache = Cache();
  TSwitch call{};
  call.Work = work;
  call.Context = context;
  call.Segment = cache.Take();
  if (getcontext(&call.Callee) != 0) {
    cache.Give(call.Segment);
    throw std::bad_alloc();
  }
  call.Callee.uc_stack.ss_sp = call.Segment.Bottom();
  call.Callee.uc_stack.ss_size = call.Segment.Size();
  call.Callee.uc_link = nullptr;
  const auto address = reinterpret_cast<uintptr_t>(&call);
  makecontext(&call.Callee, reinterpret_cast<void (*)()>(&Enter), 2,
              static_cast<unsigned>(address >> 32), static_cast<unsigned>(address));
  const uintptr_t limit = gStackLimit;
#ifdef EXPR_TSAN
  call.CallerFiber = __tsan_get_current_fiber();
  call.Fiber = __tsan_create_fiber(0);
  __tsan_switch_to_fiber(call.Fiber, 0);
#endif
#ifdef EXPR_ASAN
  __sanitizer_start_switch_fiber(&call.CallerFakeStack, call.Segment.Bottom(),
                                 call.Segment.Size());
#endif
  // getcontext returns a second time when the segment's work sets the saved
  // context again. (swapcontext would do the same in one call, but the
  // address sanitizer warns about it even with the switches annotated.)
  getcontext(&call.Caller);
  if (!call.Entered) {
    call.Entered = true;
    setcontext(&call.Callee);
  }
#ifdef EXPR_ASAN
  __sanitizer_finish_switch_fiber(call.CallerFakeStack, nullptr, nullptr);
#endif
#ifdef EXPR_TSAN
  __tsan_destroy_fiber(call.Fiber);
#endif
  gStackLimit = limit;
  cache.Give(call.Segment);
  if (call.Error) std::rethrow_exception(call.Error);
}

}  // namespace expr::deep_stack
