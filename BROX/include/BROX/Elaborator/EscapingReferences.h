//===- EscapingReferences.h - References bound outside a value --*- C++ -*-===//
//
// A context-dependent attribute that still names a positional parameter of
// a binder outside itself cannot be answered in the node's context: its
// value depends on bindings the node does not hold. The finder walks the
// attribute, counting the parameter scopes it enters, and only reports.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_ESCAPINGREFERENCES_H
#define BROX_ELABORATOR_ESCAPINGREFERENCES_H

#include "Dialect/BROX/IR/BROXParameters.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/DenseMap.h"

#include <cstdint>

namespace Q::BROX {

/// The values met so far that hold no positional parameter reference,
/// wherever it points: no walk finds an escaping reference inside them. The
/// answer depends on the value alone and uniqued values outlive their users,
/// so one table serves every test its owner runs. Not thread-safe: one owner
/// on one thread.
class ReferenceFreeValues {
public:
  bool contains(mlir::Attribute attr) { return containsValue(attr); }
  bool contains(mlir::Type type) { return containsValue(type); }

private:
  template <typename T> bool containsValue(T value);

  llvm::DenseMap<const void *, bool> known;
};

/// A replacer that never changes a reference; it only records whether one
/// refers to a binder outside the walked value. One finder serves one
/// value: its memo and flag are not reset. Given a table of values free of
/// positional references, it does not walk into those: the attributes a
/// nest of N instances asks about name the same types again, each level's
/// inside the next, and each test walked all the levels below it anew.
class EscapingReferenceFinder
    : public IndexParameterReplacer<EscapingReferenceFinder> {
public:
  explicit EscapingReferenceFinder(ReferenceFreeValues *free = nullptr)
      : free(free) {}

  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth);
  template <typename T> bool isKnownUnchanged(T value) {
    return free && free->contains(value);
  }

  bool found() const { return foundEscaping; }

private:
  ReferenceFreeValues *free;
  bool foundEscaping = false;
};

/// Whether `attr` holds a positional reference to a binder outside itself;
/// `free`, when given, answers for the values that hold no such reference.
bool hasEscapingReference(mlir::Attribute attr,
                          ReferenceFreeValues *free = nullptr);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_ESCAPINGREFERENCES_H
