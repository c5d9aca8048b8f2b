//===- BROXAttrsValues.cpp - Folding builders of constant values ----------===//
//
// Values built during parameter substitution fold as soon as their operands
// are known, so that a substituted struct extraction becomes the field.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXSugar.h"
#include "BROX/Interpreter/InterpreterAttrs.h"

using namespace mlir;

namespace Q::BROX {

TypedAttr StructExtractAttr::get(TypedAttr structValue, TypedAttr fieldNo,
                                 Type type) {
  TypedAttr value = SugarAttr::strip(structValue);
  if (isa<Q::UninitMemAttr>(value))
    return Q::UninitMemAttr::get(type.getContext(), type);
  auto constant = dyn_cast<StructAttr>(value);
  auto index = dyn_cast_if_present<IntegerAttr>(SugarAttr::strip(fieldNo));
  // An index outside the fields stays symbolic: its use reports it.
  if (constant && index) {
    const llvm::APInt &position = index.getValue();
    size_t size = constant.getElements().size();
    bool negative =
        !index.getType().isUnsignedInteger() && position.isNegative();
    if (!negative && position.ult(size))
      return constant.getElements()[position.getZExtValue()];
  }
  return get(type.getContext(), structValue, fieldNo, type);
}

} // namespace Q::BROX
