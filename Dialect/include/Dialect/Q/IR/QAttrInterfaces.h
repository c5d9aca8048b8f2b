//===- QAttrInterfaces.h - Attribute interfaces of Q ------------*- C++ -*-===//
//
// `HasAlignedBytesInterface`: any attribute holding constant bytes tells how
// many there are and at which alignment they are kept.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QATTRINTERFACES_H
#define SUPPORT_QDIALECT_QATTRINTERFACES_H

// The attribute classes implementing the interface are declared with the
// names it holds.
#include "Dialect/Q/IR/QAttrDetail.h"
#include "Dialect/Q/IR/QTypes.h"

#include "mlir/IR/Attributes.h"

namespace mlir {
class MLIRContext;
} // namespace mlir

#include "Dialect/Q/IR/QAttrInterfaces.h.inc"

namespace Q {

/// Gives the builtin dense resource elements attribute of `context` an
/// implementation of `HasAlignedBytesInterface`, which describes its blob.
/// The builtin dialect is always registered, so this cannot fail.
void attachDenseResourceAlignedBytesModel(mlir::MLIRContext &context);

} // namespace Q

#endif // SUPPORT_QDIALECT_QATTRINTERFACES_H
