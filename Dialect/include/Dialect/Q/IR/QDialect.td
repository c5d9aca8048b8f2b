//===- QDialect.td - The whole Q dialect -------------------*- tablegen -*-===//
//
// Every definition of the dialect in one unit, in the order the dialect
// registers them: the attributes (in QAttrs.td's order), then the types. The
// interfaces come first because the attributes and types implement them.
// The dialect's reference page is generated from this file.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_QDIALECT_TD
#define SUPPORT_QDIALECT_QDIALECT_TD

// The reference-page generator expects the operation classes to exist even
// in a dialect without operations.
include "mlir/IR/OpBase.td"
include "Dialect/Q/IR/QBase.td"
include "Dialect/Q/IR/QAttrInterfaces.td"
include "Dialect/Q/IR/QTypeInterfaces.td"
include "Dialect/Q/IR/QAttrs.td"
include "Dialect/Q/IR/QTypes.td"

#endif // SUPPORT_QDIALECT_QDIALECT_TD
