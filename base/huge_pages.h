// Large arrays built in one pass (the node array of a long text) touch every
// page of their storage once: on a new process each touch is a page fault.
// Asking the system for huge pages over such storage makes a few faults of
// the many; where the system has none to give, nothing changes.
#pragma once

#include <cstddef>

namespace expr {

// The size of a huge page where the system has them (x86-64 Linux).
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Advises the system that the untouched storage [data, data + bytes) will be
// written soon and whole: the 2 MB-aligned part inside it may be backed by
// huge pages. Does nothing for less than a few megabytes or where the system
// cannot. The storage stays the caller's; no byte of it changes.
void AdviseHugePages(void* data, size_t bytes) noexcept;

}  // namespace expr
