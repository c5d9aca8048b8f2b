//===- QAttrs.h - Attributes of the Q dialect -------------------*- C++ -*-===//
//
// Every attribute class of the dialect. They are generated together, so this
// header brings what any of them needs.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QATTRS_H
#define SUPPORT_QDIALECT_QATTRS_H

#include "Dialect/Q/IR/DataLayout.h"
#include "Dialect/Q/IR/QAttrInterfaces.h"
#include "Dialect/Q/IR/QDialect.h"
#include "Dialect/Q/IR/QTypes.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/CodeGen.h"
#include "llvm/TargetParser/Triple.h"

#include <cstdint>
#include <optional>

namespace Q::detail {
// Written by hand: its key compares triples by their normalized text.
struct TargetInfoAttrStorage;
} // namespace Q::detail

#define GET_ATTRDEF_CLASSES
#include "Dialect/Q/IR/QAttrs.h.inc"

#endif // SUPPORT_QDIALECT_QATTRS_H
