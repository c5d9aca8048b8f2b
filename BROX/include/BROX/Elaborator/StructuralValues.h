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
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallVector.h"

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

/// Parameter values as the program writes them: each instance reference
/// written `_`, every string value empty and every type value without its
/// representation, so that a type nested N deep is not spelled N times over.
/// Each part of a value is written once for all the values that hold it, as
/// in `StructuralValues`. Safe from any thread; must not outlive the context
/// of the values it has seen.
class WrittenValues {
public:
  WrittenValues();
  WrittenValues(const WrittenValues &) = delete;
  WrittenValues &operator=(const WrittenValues &) = delete;

  /// `value` as written; adds each instance reference in it, representations
  /// included, to `named`.
  mlir::TypedAttr write(mlir::TypedAttr value,
                        llvm::SetVector<mlir::Attribute> &named);

  /// The number of attributes and types looked at so far, each counted once
  /// per walk that remembers it.
  size_t getNumVisited() const { return numVisited.load(); }

private:
  /// The instance references in `element`, each once.
  template <typename T>
  const llvm::SmallVector<mlir::Attribute, 0> &collectNamed(T element);

  std::mutex lock;
  /// Instance references written `_`, and string values emptied.
  mlir::AttrTypeReplacer names;
  /// After the names: a type value without its representation may fold to
  /// the instance reference it wraps.
  mlir::AttrTypeReplacer representations;
  llvm::DenseMap<const void *, llvm::SmallVector<mlir::Attribute, 0>> namedIn;
  std::atomic<size_t> numVisited{0};
};

} // namespace Q::BROX

#endif // BROX_ELABORATOR_STRUCTURALVALUES_H
