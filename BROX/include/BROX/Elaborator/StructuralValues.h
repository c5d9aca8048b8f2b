//===- StructuralValues.h - Values without their data -----------*- C++ -*-===//
//
// What of a parameter value counts toward the instance name budget: the
// value with every string and the memory of every compile-time value in it
// taken as empty.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_STRUCTURALVALUES_H
#define BROX_ELABORATOR_STRUCTURALVALUES_H

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"

#include <atomic>
#include <mutex>

namespace Q::BROX {

/// Parameter values with their data emptied, each part of a value emptied
/// once for all the values that hold it: the instances of one generic nest
/// each hold the whole nest below them, and emptying it again for each would
/// cost its depth per instance. Safe from any thread. A part is known by its
/// uniqued attribute or type, so this must not outlive the context of the
/// values it has seen.
class StructuralValues {
public:
  StructuralValues();
  StructuralValues(const StructuralValues &) = delete;
  StructuralValues &operator=(const StructuralValues &) = delete;

  /// `value` with every string value and the memory of every compile-time
  /// value in it empty.
  mlir::TypedAttr strip(mlir::TypedAttr value);

  /// The number of attributes and types emptied so far, each counted once:
  /// the work grows with the distinct parts alone.
  size_t getNumVisited() const { return numVisited.load(); }

private:
  std::mutex lock;
  /// Its replacements are pure, so what it remembers holds for every value.
  mlir::AttrTypeReplacer replacer;
  std::atomic<size_t> numVisited{0};
};

} // namespace Q::BROX

#endif // BROX_ELABORATOR_STRUCTURALVALUES_H
