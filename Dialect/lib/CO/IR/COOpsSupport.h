//===- COOpsSupport.h - Pieces the co ops' forms share ----------*- C++ -*-===//

#ifndef DIALECT_LIB_CO_IR_COOPSSUPPORT_H
#define DIALECT_LIB_CO_IR_COOPSSUPPORT_H

#include "Dialect/BROX/IR/BROXParseSupport.h"

#include "mlir/IR/OpImplementation.h"

namespace Q::BROX::CO::detail {

/// The optional attribute dictionary of a custom form that writes the op's
/// inherent attribute `written` itself: the dictionary may not give it
/// again, since one of the two values would be lost.
inline mlir::ParseResult parseAttrDictWithout(mlir::OpAsmParser &parser,
                                              mlir::OperationState &result,
                                              llvm::StringRef written) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes) ||
      BROX::detail::rejectAttrsGivenTwice(parser, loc, result.attributes,
                                          written))
    return mlir::failure();
  return mlir::success();
}

} // namespace Q::BROX::CO::detail

#endif // DIALECT_LIB_CO_IR_COOPSSUPPORT_H
