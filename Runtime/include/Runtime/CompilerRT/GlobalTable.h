//===- GlobalTable.h - Named process globals --------------------*- C++ -*-===//
//
// The process-wide table behind the named globals of compiled programs.
// Look-ups never lock: names live in 4096 slots reached by hashing and
// probed linearly for 12 positions; only a name that finds no place there
// goes to an overflow map under a mutex. Callers' initialisers and destroy
// callbacks never run under that mutex, so they may use globals themselves.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILERRT_GLOBALTABLE_H
#define BROX_COMPILERRT_GLOBALTABLE_H

#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/StringRef.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace Q {

using GlobalInitFn = void *(*)();
using GlobalDestroyFn = void (*)(void *);

struct OverflowGlobalEntry {
  void *value = nullptr;
  GlobalDestroyFn destroyFn = nullptr;
};

class GlobalTable {
public:
  static constexpr size_t kTableSize = 4096;
  static constexpr size_t kMaxProbes = 12;

  GlobalTable() = default;
  GlobalTable(const GlobalTable &) = delete;
  GlobalTable &operator=(const GlobalTable &) = delete;
  /// Runs `clear`. The process's table is never destroyed: at exit, threads
  /// that still run may hold its entries, so they are left to the process's
  /// end.
  ~GlobalTable() { clear(); }

  /// The process's table, made on first use and never destroyed.
  static GlobalTable &get();

  /// The slot where probing for `name` starts.
  static size_t getHomeSlot(llvm::StringRef name);

  /// The value of `name`; made by `initFn` when absent and `initFn` is set.
  /// Null when absent without `initFn`, or when `initFn` gives null.
  void *getOrCreate(llvm::StringRef name, GlobalInitFn initFn = nullptr,
                    GlobalDestroyFn destroyFn = nullptr);

  /// Forgets every name and runs the destroy callbacks: overflowing names
  /// first, then the others, newest first in each group. Not while other
  /// threads use the table.
  void clear();

private:
  struct LockFreeGlobalEntry {
    LockFreeGlobalEntry(void *value, GlobalDestroyFn destroyFn,
                        llvm::StringRef name)
        : value(value), destroyFn(destroyFn), name(name.str()) {}
    std::atomic<void *> value;
    std::atomic<GlobalDestroyFn> destroyFn;
    std::atomic<LockFreeGlobalEntry *> nextInOrder{nullptr};
    std::string name;
  };

  void *getFromOverflow(llvm::StringRef name);
  void *getOrCreateInOverflow(llvm::StringRef name, GlobalInitFn initFn,
                              GlobalDestroyFn destroyFn);
  void insertIntoOrderList(LockFreeGlobalEntry *entry);

  std::array<std::atomic<LockFreeGlobalEntry *>, kTableSize> hashTable{};
  std::atomic<LockFreeGlobalEntry *> orderHead{nullptr};
  std::atomic<bool> hasOverflowEntries{false};
  std::mutex overflowMutex;
  llvm::MapVector<std::string, OverflowGlobalEntry,
                  std::map<std::string, unsigned>>
      overflowTable;
};

} // namespace Q

#endif // BROX_COMPILERRT_GLOBALTABLE_H
