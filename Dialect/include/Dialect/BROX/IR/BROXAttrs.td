//===- BROXAttrs.td - Attributes of the brox dialect -------*- tablegen -*-===//
//
// The 85 attribute kinds of the core dialect, in registration order. The
// order is part of the canonical form: it is the order in which the text
// dispatch tries mnemonics and in which kinds are registered.
//
// Parameter types are spelled as the generated parse messages name them
// (`TypedAttr`, `::llvm::ArrayRef<TypedAttr>`, `::Q::BROX::CmpPredicate`), so
// the header brings the MLIR names into `Q::BROX`. A typed kind whose type is
// a parameter takes it from MLIR's trailing " : type"; the other typed kinds
// compute it (`getType` in BROXAttrs.cpp).
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXATTRS_TD
#define BROX_BROXDIALECT_BROXATTRS_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"
include "Dialect/BROX/IR/BROXBase.td"
include "Dialect/BROX/IR/BROXAttrInterfaces.td"
include "mlir/IR/OpAsmInterface.td"

// One file per family, in registration order.
include "Dialect/BROX/IR/BROXAttrsParamDecls.td"
include "Dialect/BROX/IR/BROXAttrsParamLists.td"
include "Dialect/BROX/IR/BROXAttrsParamValues.td"
include "Dialect/BROX/IR/BROXAttrsQueries.td"
include "Dialect/BROX/IR/BROXAttrsSymbols.td"
include "Dialect/BROX/IR/BROXAttrsStructValues.td"
include "Dialect/BROX/IR/BROXAttrsExpr.td"
include "Dialect/BROX/IR/BROXAttrsDecls.td"
include "Dialect/BROX/IR/BROXAttrsMetadata.td"
include "Dialect/BROX/IR/BROXAttrsSugarSIMD.td"

#endif // BROX_BROXDIALECT_BROXATTRS_TD
