//===- NamedGlobals.cpp - The C functions of the named globals ------------===//

#include "Runtime/CompilerRT/CompilerRT.h"
#include "Runtime/CompilerRT/GlobalTable.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"

#include <array>
#include <atomic>

using namespace Q;

namespace {

// Gives compiled code two stores of process-wide values: named ones, which are forwarded to the
// one GlobalTable, and a short array reached by index. In both, the first caller to need a value
// runs its initialiser without a lock. Threads may therefore create the same value twice; the one
// that publishes second hands its own to the destroy callback, if it gave one, and returns the
// winner's. Tearing down empties the named table first and the indexed slots after it.
constexpr size_t NUM_INDEXED_GLOBALS = 3;

struct AtomicGlobalEntry {
  std::atomic<void *> value{nullptr};
  std::atomic<GlobalDestroyFn> destroyFn{nullptr};
};

std::array<AtomicGlobalEntry, NUM_INDEXED_GLOBALS> indexedGlobals;

/// Hands `InsertGlobal`'s value to the initialiser without a capture;
/// per thread, so concurrent inserts do not see each other's values.
thread_local void *valueToInsert = nullptr;

void *takeValueToInsert() { return valueToInsert; }

} // namespace

extern "C" {

void *BROX_CompilerRT_GetOrCreateGlobal(const char *name, uint64_t nameLength,
                                        BROX_GlobalInitFn initFn,
                                        BROX_GlobalDestroyFn destroyFn) {
  // Without an initialiser this is a look-up.
  return GlobalTable::get().getOrCreate(llvm::StringRef(name, nameLength),
                                        initFn, destroyFn);
}

void *BROX_CompilerRT_GetGlobalOrNull(const char *name, uint64_t nameLength) {
  return GlobalTable::get().getOrCreate(llvm::StringRef(name, nameLength));
}

// A name that is already present keeps its old value, and a null value inserts nothing, since the
// table takes null from an initialiser as failure. No destroy callback is registered, so the value
// stays the caller's to free.
void BROX_CompilerRT_InsertGlobal(const char *name, uint64_t nameLength,
                                  void *value) {
  valueToInsert = value;
  (void)GlobalTable::get().getOrCreate(llvm::StringRef(name, nameLength),
                                       takeValueToInsert);
  valueToInsert = nullptr;
}

void *BROX_CompilerRT_GetOrCreateGlobalIndexed(size_t index,
                                               BROX_GlobalInitFn initFn,
                                               BROX_GlobalDestroyFn destroyFn) {
  if (index >= NUM_INDEXED_GLOBALS)
    llvm::report_fatal_error("Unsupported indexed global #" +
                                 llvm::Twine(index),
                             /*gen_crash_diag=*/false);
  AtomicGlobalEntry &slot = indexedGlobals[index];
  if (void *value = slot.value.load())
    return value;
  if (!initFn)
    llvm::report_fatal_error("BROX_CompilerRT_GetOrCreateGlobalIndexed needs "
                             "an initialiser for an empty slot",
                             /*gen_crash_diag=*/false);
  void *created = initFn();
  void *expected = nullptr;
  // On failure the exchange writes the winner's pointer into `expected`, which is what the last
  // line returns. A null `created` leaves the slot empty, so the next call runs its initialiser
  // again.
  if (slot.value.compare_exchange_strong(expected, created)) {
    slot.destroyFn.exchange(destroyFn);
    return created;
  }
  if (destroyFn && created)
    destroyFn(created);
  return expected;
}

void BROX_CompilerRT_DestroyGlobals(void) {
  GlobalTable::get().clear();
  for (AtomicGlobalEntry &slot : indexedGlobals) {
    if (!slot.value.load())
      continue;
    // The slot is emptied before its callback runs, so a callback that asks for the same index
    // does not get the value being destroyed.
    void *value = slot.value.exchange(nullptr);
    if (slot.destroyFn.load())
      if (GlobalDestroyFn destroyFn = slot.destroyFn.exchange(nullptr))
        destroyFn(value);
  }
}

} // extern "C"
