//===- LITAttrs.h - Attributes of lit ---------------------------*- C++ -*-===//
//
// The enumerations of the dialect and its attributes: the metadata of
// declarations and the enumeration values they carry.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITATTRS_H
#define DIALECT_LIT_IR_LITATTRS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/Location.h"

#include <utility>

namespace Q::BROX::LIT {
using ::mlir::DenseResourceElementsAttr;
using ::mlir::DictionaryAttr;
using ::mlir::FileLineColLoc;
using ::mlir::StringAttr;
} // namespace Q::BROX::LIT

namespace Q::BROX::LIT {
class StructFieldOp;

/// One named field of a struct value.
using StructFieldValue = std::pair<mlir::StringAttr, mlir::TypedAttr>;
} // namespace Q::BROX::LIT

namespace mlir {
/// Walks a field's name, then its value; replaces them in that order.
template <> struct AttrTypeSubElementHandler<Q::BROX::LIT::StructFieldValue> {
  static void walk(const Q::BROX::LIT::StructFieldValue &field,
                   AttrTypeImmediateSubElementWalker &walker) {
    walker.walk(field.first);
    walker.walk(field.second);
  }
  static Q::BROX::LIT::StructFieldValue
  replace(const Q::BROX::LIT::StructFieldValue &field,
          AttrSubElementReplacements &attrRepls,
          TypeSubElementReplacements &typeRepls) {
    (void)field;
    (void)typeRepls;
    llvm::ArrayRef<Attribute> parts = attrRepls.take_front(2);
    return {llvm::cast<StringAttr>(parts[0]), llvm::cast<TypedAttr>(parts[1])};
  }
};
} // namespace mlir

#include "Dialect/LIT/IR/LITEnums.h.inc"

#define GET_ATTRDEF_CLASSES
#include "Dialect/LIT/IR/LITAttrs.h.inc"

namespace Q::BROX::LIT {

/// Whether a field or interior origin over `base` would be one over a
/// subtree (directly, under a cast or inside a union), which is never built.
bool reachesOriginSubtree(mlir::TypedAttr base);

/// Whether `userName` may name an interior origin: a value of the string
/// type.
bool isInteriorOriginName(mlir::TypedAttr userName);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITATTRS_H
