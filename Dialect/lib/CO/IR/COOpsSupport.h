//===- COOpsSupport.h - Pieces the co ops' forms share ----------*- C++ -*-===//

#ifndef DIALECT_LIB_CO_IR_COOPSSUPPORT_H
#define DIALECT_LIB_CO_IR_COOPSSUPPORT_H

#include "mlir/IR/OpImplementation.h"

namespace Q::BROX::CO::detail {

/// The optional attribute dictionary of a custom form that writes the op's
/// inherent attribute `written` itself: the dictionary may not give it
/// again, since one of the two values would be lost.
inline mlir::ParseResult parseAttrDictWithout(mlir::OpAsmParser &parser,
                                              mlir::OperationState &result,
                                              llvm::StringRef written) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return mlir::failure();
  if (result.attributes.get(written))
    return parser.emitError(loc)
           << "attribute '" << written
           << "' is given twice, by the syntax and in the attribute "
              "dictionary; remove it from the dictionary";
  return mlir::success();
}

} // namespace Q::BROX::CO::detail

#endif // DIALECT_LIB_CO_IR_COOPSSUPPORT_H
