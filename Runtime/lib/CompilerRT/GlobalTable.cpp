//===- GlobalTable.cpp - Named process globals ----------------------------===//

#include "Runtime/CompilerRT/GlobalTable.h"

#include "llvm/ADT/Hashing.h"

#include <vector>

using namespace Q;

GlobalTable &GlobalTable::get() {
  static GlobalTable *table = new GlobalTable;
  return *table;
}

size_t GlobalTable::getHomeSlot(llvm::StringRef name) {
  return static_cast<size_t>(llvm::hash_value(name)) % kTableSize;
}

void GlobalTable::insertIntoOrderList(LockFreeGlobalEntry *entry) {
  LockFreeGlobalEntry *head = orderHead.load();
  do
    entry->nextInOrder.store(head);
  while (!orderHead.compare_exchange_weak(head, entry));
}

void *GlobalTable::getOrCreate(llvm::StringRef name, GlobalInitFn initFn,
                               GlobalDestroyFn destroyFn) {
  size_t home = getHomeSlot(name);
  for (size_t probe = 0; probe < kMaxProbes; ++probe) {
    std::atomic<LockFreeGlobalEntry *> &slot =
        hashTable[(home + probe) % kTableSize];
    LockFreeGlobalEntry *entry = slot.load();
    if (!entry) {
      // Names are never removed while the table is in use, so an empty slot
      // ends the probe sequence of every name.
      if (!initFn)
        return nullptr;
      void *value = initFn();
      if (!value)
        return nullptr;
      auto *created = new LockFreeGlobalEntry(value, destroyFn, name);
      if (slot.compare_exchange_strong(entry, created)) {
        insertIntoOrderList(created);
        return value;
      }
      // Another thread filled the slot first: its value wins if it is ours
      // by name, and otherwise the next slot is tried.
      if (destroyFn)
        destroyFn(value);
      delete created;
    }
    if (entry->name == name)
      return entry->value.load();
  }
  if (!initFn)
    return hasOverflowEntries.load() ? getFromOverflow(name) : nullptr;
  return getOrCreateInOverflow(name, initFn, destroyFn);
}

void *GlobalTable::getFromOverflow(llvm::StringRef name) {
  std::lock_guard<std::mutex> lock(overflowMutex);
  auto it = overflowTable.find(name.str());
  return it == overflowTable.end() ? nullptr : it->second.value;
}

void *GlobalTable::getOrCreateInOverflow(llvm::StringRef name,
                                         GlobalInitFn initFn,
                                         GlobalDestroyFn destroyFn) {
  if (void *existing = getFromOverflow(name))
    return existing;
  // The initialiser may use globals itself, so it runs unlocked; a value
  // that loses the race to another thread goes to its destroy callback.
  void *value = initFn();
  if (!value)
    return nullptr;
  void *winner;
  {
    std::lock_guard<std::mutex> lock(overflowMutex);
    auto [it, inserted] = overflowTable.insert(
        {name.str(), OverflowGlobalEntry{value, destroyFn}});
    if (inserted) {
      hasOverflowEntries.store(true);
      return value;
    }
    winner = it->second.value;
  }
  if (destroyFn)
    destroyFn(value);
  return winner;
}

void GlobalTable::clear() {
  std::vector<OverflowGlobalEntry> overflowing;
  {
    std::lock_guard<std::mutex> lock(overflowMutex);
    for (auto &[name, entry] : overflowTable)
      overflowing.push_back(entry);
    overflowTable.clear();
    hasOverflowEntries.store(false);
  }
  LockFreeGlobalEntry *entry = orderHead.exchange(nullptr);
  for (std::atomic<LockFreeGlobalEntry *> &slot : hashTable)
    slot.store(nullptr);

  // Only now, with the whole table detached, do callbacks run (unlocked):
  // one that creates a global puts it into the empty table, where look-ups
  // find it, instead of into an overflow map behind full slots.
  for (auto it = overflowing.rbegin(); it != overflowing.rend(); ++it)
    if (it->value && it->destroyFn)
      it->destroyFn(it->value);
  while (entry) {
    LockFreeGlobalEntry *next = entry->nextInOrder.load();
    if (GlobalDestroyFn destroyFn = entry->destroyFn.exchange(nullptr))
      if (void *value = entry->value.exchange(nullptr))
        destroyFn(value);
    delete entry;
    entry = next;
  }
}
