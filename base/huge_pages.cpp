/*
 * Asks Linux to back the whole 2 MB-aligned huge pages inside a buffer with huge pages; other
 * systems do nothing.
 */
#include "base/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace expr {

void AdviseHugePages(void* data, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kHuge = kHugePageBytes;
  if (bytes < 2 * kHuge) return;
  // The whole huge pages inside the storage.
  const size_t skip = (kHuge - reinterpret_cast<uintptr_t>(data) % kHuge) % kHuge;
  // For data 4 KB below a 2 MB boundary and 5 MB of storage, skip is 4 KB and length is 4 MB,
  // which is two huge pages.
  const size_t length = (bytes - skip) / kHuge * kHuge;
  if (length > 0) madvise(static_cast<char*>(data) + skip, length, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace expr
