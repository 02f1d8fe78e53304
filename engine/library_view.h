// TLibraryView: one engine's view of the process-wide list of function
// libraries, so that the list may change while engines on other threads
// evaluate.
//
// The list has a generation that every change raises. The view keeps a copy
// of the list and the generation it was copied at, and copies again when the
// generation has moved on: a look-up costs one atomic load. While a call into
// a library runs (Enter .. Leave, calls within calls included), the engine's
// slot shows the generation of the copy the call was found in; removing a
// library from the list waits until no slot shows a generation from before
// the removal, so a library is never destroyed under a running call of
// another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace expr {

class TExprLibrary;
struct TLibrarySlot;

// The generation of the process-wide list of libraries, which every change
// raises.
const std::atomic<uint64_t>& LibraryListGeneration() noexcept;

class TLibraryView {
 public:
  TLibraryView() = default;
  ~TLibraryView();
  TLibraryView(const TLibraryView&) = delete;
  TLibraryView& operator=(const TLibraryView&) = delete;

  // Starts a search of the libraries and the call of what it finds; the
  // libraries returned stay alive until the matching Leave.
  const std::vector<TExprLibrary*>& Enter();
  void Leave() noexcept;
  // The generation of the list the last Enter gave; it stays while entered.
  uint64_t Generation() const noexcept { return FGeneration; }
  // The libraries of the last Enter; valid until the matching Leave.
  const std::vector<TExprLibrary*>& Libraries() const noexcept { return FLibraries; }

 private:
  void Refresh();

  std::vector<TExprLibrary*> FLibraries;
  uint64_t FGeneration = 0;  // of FLibraries; 0: never copied
  TLibrarySlot* FSlot = nullptr;
  int32_t FDepth = 0;  // calls under way
};

}  // namespace expr
