// Function libraries (engine/expr_library.h): TExprLibrary's members and the
// process-wide list that engines search, safe to change while others read it.
#include "engine/expr_library.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "base/cp936.h"
#include "engine/function_table.h"
#include "engine/library_view.h"
#include "engine/word_table.h"

namespace expr {

// A slot per engine that has searched the libraries; slots are handed back
// when the engine is destroyed and never freed, so that a removal may read
// any slot at any time.
struct TLibrarySlot {
  // The generation of the list a running call was found in; 0: no call.
  std::atomic<uint64_t> Generation{0};
  std::atomic<std::thread::id> Owner{};  // the thread of that call
  TLibrarySlot* Next = nullptr;          // fixed once the slot is published
  bool Taken = false;                    // under the registry's lock
};

namespace {

struct TRegistry {
  std::mutex Lock;
  std::vector<TExprLibrary*> Libraries;              // under Lock
  std::atomic<uint64_t> Generation{1};               // raised under Lock by every change
  std::vector<std::unique_ptr<TLibrarySlot>> Slots;  // under Lock
  std::atomic<TLibrarySlot*> FirstSlot{nullptr};     // the slots as a list, newest first
};

// The one process-wide registry. It is never destroyed: a library at
// namespace scope takes itself off the list during static destruction, in
// whatever order that runs.
TRegistry& Registry() {
  static TRegistry* const registry = new TRegistry();
  return *registry;
}

}  // namespace

const std::atomic<uint64_t>& LibraryListGeneration() noexcept {
  return Registry().Generation;
}

namespace {

// Takes `library` off the list; the caller holds the lock.
bool Unlist(TRegistry& registry, TExprLibrary& library) {
  std::vector<TExprLibrary*>& libraries = registry.Libraries;
  const auto found = std::find(libraries.begin(), libraries.end(), &library);
  if (found == libraries.end()) return false;
  libraries.erase(found);
  return true;
}

}  // namespace

TLibraryView::~TLibraryView() {
  if (FSlot == nullptr) return;
  TRegistry& registry = Registry();
  const std::lock_guard<std::mutex> lock(registry.Lock);
  FSlot->Generation.store(0);
  FSlot->Taken = false;
}

void TLibraryView::Refresh() {
  TRegistry& registry = Registry();
  const std::lock_guard<std::mutex> lock(registry.Lock);
  if (FSlot == nullptr) {
    for (const std::unique_ptr<TLibrarySlot>& slot : registry.Slots) {
      if (!slot->Taken) {
        FSlot = slot.get();
        break;
      }
    }
    if (FSlot == nullptr) {
      registry.Slots.push_back(std::make_unique<TLibrarySlot>());
      FSlot = registry.Slots.back().get();
      FSlot->Next = registry.FirstSlot.load();
      registry.FirstSlot.store(FSlot);
    }
    FSlot->Taken = true;
  }
  FLibraries = registry.Libraries;
  FGeneration = registry.Generation.load();
}

const std::vector<TExprLibrary*>& TLibraryView::Enter() {
  const std::atomic<uint64_t>& current = Registry().Generation;
  if (FDepth > 0) {
    // The slot keeps the generation of the outermost call, whose library
    // must stay alive too.
    if (current.load() != FGeneration) Refresh();
  } else {
    if (FSlot == nullptr) Refresh();
    FSlot->Owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Shown first, checked second: a removal that the check does not see
    // will see the slot.
    for (;;) {
      FSlot->Generation.store(FGeneration);
      if (current.load() == FGeneration) break;
      Refresh();
    }
  }
  ++FDepth;
  return FLibraries;
}

void TLibraryView::Leave() noexcept {
  if (--FDepth == 0) FSlot->Generation.store(0, std::memory_order_release);
}

TExprLibrary::TExprLibrary()
    : FIdens(std::make_unique<TIdenHash>()), FFunctions(std::make_unique<TFunctionTable>()) {}

TExprLibrary::~TExprLibrary() {
  RemoveExprLibrary(*this);
}

void TExprLibrary::DoFunction(TExprParser&, int32_t, const TArgList&, int32_t, Variant&) {}

bool TExprLibrary::IsPureFunction(int32_t) const {
  return false;
}

void TExprLibrary::CheckUnlisted() const {
  TRegistry& registry = Registry();
  const std::lock_guard<std::mutex> lock(registry.Lock);
  const std::vector<TExprLibrary*>& libraries = registry.Libraries;
  if (std::find(libraries.begin(), libraries.end(), this) != libraries.end())
    throw EExprFunctionError(
        "A function library takes new functions only while it is off the list of libraries");
}

void TExprLibrary::AddFunction(std::string_view name, int32_t code) {
  CheckUnlisted();
  const NormalName key(name);
  if (!key.Empty()) FIdens->SetValue(key.View(), code);
}

void TExprLibrary::AddFunctionEntry(std::string_view name, TFunctionEntry entry) {
  CheckUnlisted();
  const NormalName key(name);
  CheckFunctionName(name, key.View(), BuiltInWordKind(key.View()));
  FIdens->SetValue(key.View(), FFunctions->Add(TrimBlanks(name), std::move(entry)));
}

void TExprLibrary::AddFunctionEntryUtf8(std::string_view name, TFunctionEntry entry) {
  AddFunctionEntry(Utf8ToCp936(name), std::move(entry));
}

std::vector<TExprLibrary*> ExprLibraries() {
  TRegistry& registry = Registry();
  const std::lock_guard<std::mutex> lock(registry.Lock);
  return registry.Libraries;
}

void AddExprLibrary(TExprLibrary& library) {
  TRegistry& registry = Registry();
  const std::lock_guard<std::mutex> lock(registry.Lock);
  Unlist(registry, library);
  registry.Libraries.push_back(&library);
  registry.Generation.fetch_add(1);
}

bool RemoveExprLibrary(TExprLibrary& library) noexcept {
  TRegistry& registry = Registry();
  uint64_t generation = 0;
  {
    const std::lock_guard<std::mutex> lock(registry.Lock);
    if (!Unlist(registry, library)) return false;
    generation = registry.Generation.fetch_add(1) + 1;
  }
  // Calls found in an older list may be running the library: wait for them.
  // A call on this very thread cannot end while we wait; it is the caller's
  // own frame.
  const std::thread::id self = std::this_thread::get_id();
  for (const TLibrarySlot* slot = registry.FirstSlot.load(); slot != nullptr; slot = slot->Next) {
    for (;;) {
      const uint64_t shown = slot->Generation.load();
      if (shown == 0 || shown >= generation || slot->Owner.load() == self) break;
      std::this_thread::yield();
    }
  }
  return true;
}

}  // namespace expr
