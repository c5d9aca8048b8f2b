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

#include <cstdint>

namespace Q::BROX {

/// A replacer that never changes a reference; it only records whether one
/// refers to a binder outside the walked value. One finder serves one
/// value: its memo and flag are not reset.
class EscapingReferenceFinder
    : public IndexParameterReplacer<EscapingReferenceFinder> {
public:
  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth);

  bool found() const { return foundEscaping; }

private:
  bool foundEscaping = false;
};

/// Whether `attr` holds a positional reference to a binder outside itself.
bool hasEscapingReference(mlir::Attribute attr);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_ESCAPINGREFERENCES_H
