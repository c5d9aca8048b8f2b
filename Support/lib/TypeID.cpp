//===- TypeID.cpp - Process-wide type identifiers -------------------------===//

#include "Support/TypeID.h"
#include "Support/Globals/Globals.h"

#include "llvm/Support/Debug.h"
#include "llvm/Support/raw_ostream.h"

#include <cassert>

#define DEBUG_TYPE "typeids"

using namespace Q;
using namespace Q::Detail;

TypeID TypeID::getSlow(llvm::StringRef name, ValueDestructorFn destructorFn) {
  return TypeID(TypeInfoTable::getSingleton().getSlow(name, destructorFn));
}

llvm::StringRef TypeID::getTypeName() const {
  return TypeInfoTable::getSingleton().getTypeName(id);
}

ValueDestructorFn TypeID::getValueDestructor() const {
  return TypeInfoTable::getSingleton().getValueDestructor(id);
}

void TypeID::assertEqual(TypeID expected, llvm::StringRef name) const {
  if (LLVM_UNLIKELY(id != expected.id)) {
    llvm::errs() << "type id mismatch: expected '" << name << "' ("
                 << expected.id << "), found ";
    if (isValid())
      llvm::errs() << "'" << getTypeName() << "' (" << id << ")\n";
    else
      llvm::errs() << "no type\n";
  }
  assert(id == expected.id && "mismatch between actual and expected type ids");
}

TypeInfoTable &TypeInfoTable::getSingleton() {
  // Whichever copy of the support code asks first creates the table; the
  // table is never destroyed, since other copies may still read it while
  // this one is torn down.
  static TypeInfoTable &table = Globals::getTypeInfoTableSingleton(
      [] { return new TypeInfoTable(kInitialCapacity); });
  return table;
}

uint16_t TypeInfoTable::getSlow(llvm::StringRef name,
                                ValueDestructorFn destructorFn) {
  std::lock_guard<std::mutex> lock(mu);
  auto found = ids.find(name);
  if (found != ids.end())
    return found->second;

  // The entry's name is the map's own copy of the key, not the caller's
  // text: it then outlives the copy of the support code that registered it.
  uint64_t next = entries.size();
  uint16_t id = next < kInvalidRawTypeID ? uint16_t(next) : kInvalidRawTypeID;
  assert(id != Detail::kInvalidRawTypeID && "too many type ids registered");
  LLVM_DEBUG(llvm::dbgs() << "Registering type " << name << " with " << id
                          << "\n");
  auto pair = ids.try_emplace(name, id);
  assert(pair.second && "already registered type");
  uint64_t index =
      entries.emplace_back(TypeInfo{pair.first->getKey(), destructorFn});
  assert(index == id && "type ids must be dense");
  (void)index;
  return id;
}
