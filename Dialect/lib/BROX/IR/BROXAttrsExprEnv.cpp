//===- BROXAttrsExprEnv.cpp - Values of the compile-time environment -----===//
//
// A define given on the command line is queried by compile-time expressions
// as an index, a string or a flag; nothing else has a meaning there.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

using namespace mlir;

namespace Q::BROX {

LogicalResult EnvAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                              DictionaryAttr values) {
  if (!values)
    return emitError() << "an environment needs a dictionary of values";
  for (NamedAttribute entry : values) {
    Attribute value = entry.getValue();
    if (auto integer = dyn_cast<IntegerAttr>(value)) {
      if (!isa<IndexType>(integer.getType()))
        return emitError() << "environment value " << Attribute(entry.getName())
                           << " is an integer not of `index` type";
      continue;
    }
    if (auto string = dyn_cast<StringAttr>(value)) {
      if (!isa<StringType>(string.getType()))
        return emitError() << "environment value " << Attribute(entry.getName())
                           << " is a string not of `!brox.string` type";
      continue;
    }
    if (!isa<UnitAttr>(value))
      return emitError() << "environment value " << Attribute(entry.getName())
                         << " is neither an index, string, or unit attribute";
  }
  return success();
}

} // namespace Q::BROX
