//===- BROXAttrFamilies.h - The families of generated attributes -*- C++
//-*-===//
//
// The attribute classes are generated and compiled one family at a time
// (BROXAttrsFamily.cpp); each family exports the registration of its kinds
// under its name, and BROXAttrs.cpp goes over them in registration order. The
// list of families comes from the build (broxAttrFamilies.inc).
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_BROX_IR_BROXATTRFAMILIES_H
#define DIALECT_LIB_BROX_IR_BROXATTRFAMILIES_H

#include "Dialect/BROX/IR/BROXDialect.h"

#include "mlir/IR/OpImplementation.h"
#include "mlir/Support/LLVM.h"

namespace Q::BROX::detail {

/// Registration needs the storage classes complete, so each family
/// registers its own kinds.
struct AttributeFamilyRegistrar {
  template <typename... AttrTs> static void add(BROXDialect &dialect) {
    dialect.addAttributes<AttrTs...>();
  }
};

#define KELVO_ATTR_FAMILY(Family) void register##Family(BROXDialect &dialect);
#include "broxAttrFamilies.inc"
#undef KELVO_ATTR_FAMILY

} // namespace Q::BROX::detail

#endif // DIALECT_LIB_BROX_IR_BROXATTRFAMILIES_H
