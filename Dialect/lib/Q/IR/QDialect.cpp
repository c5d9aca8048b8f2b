//===- QDialect.cpp - The Q dialect ---------------------------------------===//
//
// The dialect object, and the one place where the generated attribute and
// type classes are defined: registering a class needs its storage, which the
// generated definitions hold.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Q/IR/QDialect.h"

#include "Dialect/Q/IR/QAttrs.h"
#include "Dialect/Q/IR/QDialectBytecode.h"
#include "Dialect/Q/IR/QTypes.h"

#include "TargetInfoAttrStorage.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace Q;

#include "Dialect/Q/IR/QDialect.cpp.inc"

#define GET_ATTRDEF_CLASSES
#include "Dialect/Q/IR/QAttrs.cpp.inc"

#define GET_TYPEDEF_CLASSES
#include "Dialect/Q/IR/QTypes.cpp.inc"

// Registration follows QDialect.td: the attributes in the order QAttrs.td
// includes them, then the types; the generated lists keep that order.
void QDialect::initialize() {
  registerAttributes();
  registerTypes();
  injectTypeInterfaces();
  injectAttrInterfaces();
  addInterfaces<QDialectBytecodeInterface>();
}

void QDialect::injectAttrInterfaces() {
  attachDenseResourceAlignedBytesModel(*getContext());
}

void QDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "Dialect/Q/IR/QAttrs.cpp.inc"
      >();
}

void QDialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "Dialect/Q/IR/QTypes.cpp.inc"
      >();
}
