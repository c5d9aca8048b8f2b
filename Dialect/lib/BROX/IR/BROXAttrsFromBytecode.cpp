//===- BROXAttrsFromBytecode.cpp - Attributes rebuilt from bytecode -------===//
//
// The bytecode reader rebuilds attributes exactly as they were stored: no
// folding or simplification, so a stored value reads back unchanged. Parts
// that fail verification come from damaged bytecode and give null, which
// the reader reports.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/FoldUtils.h"

using namespace mlir;

namespace Q::BROX {

// Verification failures of damaged input are reported by the reader, which
// knows where it was; the verifier's own text is not wanted here.

TypeParamAttr TypeParamAttr::getFromBytecode(Type typeValue, Type mlirType,
                                             Type type) {
  MLIRContext *context = typeValue.getContext();
  if (failed(checkQuietly(context, [&](auto emitError) {
        return verifyInvariants(emitError, typeValue, mlirType, type);
      })))
    return {};
  return get(context, typeValue, mlirType, type);
}

StructExtractAttr StructExtractAttr::getFromBytecode(TypedAttr structValue,
                                                     TypedAttr fieldNo,
                                                     Type type) {
  MLIRContext *context = structValue.getContext();
  if (failed(checkQuietly(context, [&](auto emitError) {
        return verifyInvariants(emitError, structValue, fieldNo, type);
      })))
    return {};
  return get(context, structValue, fieldNo, type);
}

// Bindings are checked where they are built (BROXAttrsBinding.cpp).

} // namespace Q::BROX
