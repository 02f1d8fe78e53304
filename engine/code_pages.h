// The pages that hold the machine code of every compiled program in the
// process (engine/native_code.h), shared by all engines: many programs to a
// page, so that a million live programs take a few hundred memory mappings
// and not a million.
//
// No page is ever writable and executable at once, nor writable at all: the
// pages are a memory file mapped read+execute, and code is written into the
// file (pwrite), never through the mapping. A program's place is taken from
// a list of free places of its size class, or from the end of the newest
// file; a released place goes back to that list. The pool is the one
// process-wide state of the engine library besides the list of function
// libraries; a lock guards it. After fork() the child copies every page into
// memory of its own at the same address, and the parent waits for that, so
// that neither process can change code the other runs.
//
// Internal to the engine: not installed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace expr {

// Places `size` bytes of code and returns their executable address, or
// nullptr where the pages cannot be had (no memory file on this system, no
// memory, no more mappings): the caller then runs without machine code.
// The address is 64-byte aligned.
const uint8_t* PlaceCode(const uint8_t* code, size_t size) noexcept;

// Gives back the place PlaceCode gave for `size` bytes. The code must no
// longer run.
void ReleaseCode(const uint8_t* place, size_t size) noexcept;

// The memory mappings the pool holds now (for tests and measurements).
size_t CodeMappings() noexcept;

}  // namespace expr
