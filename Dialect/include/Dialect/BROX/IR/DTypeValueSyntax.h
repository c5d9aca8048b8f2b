//===- DTypeValueSyntax.h - Element values in the textual IR ----*- C++ -*-===//
//
// How one element of a SIMD constant is written in the IR, chosen by its
// dtype: integers and index-like values as integer literals, bools as "true"
// and "false", floats as quoted text that `APFloat` reads ("1.5", "+Inf",
// "NaN"). A NaN other than the one "NaN" reads as is written as its bit
// pattern in quotes ("0x7FC00001"), which reads back to the same bits.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_DTYPEVALUESYNTAX_H
#define BROX_BROXDIALECT_DTYPEVALUESYNTAX_H

#include "Dialect/BROX/IR/BROXDType.h"
#include "Dialect/BROX/IR/DTypeValue.h"

#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>

namespace Q::BROX {

class SIMDType;

/// Whether element values of `dtype` have a textual form: bool, integer,
/// float and index-like dtypes (complex ones have none).
bool hasDTypeValueSyntax(BROXDType dtype);

/// Reads one value of `dtype` if the next token is of the kind the dtype
/// expects: none (nothing consumed, nothing reported), a value, or failure
/// after a diagnostic. A dtype without a textual form is reported.
mlir::FailureOr<std::optional<DTypeValue>>
parseDTypeValue(mlir::AsmParser &parser, BROXDType dtype);

/// Reads `count` values of `dtype` separated by "," and then ">" (the caller
/// has read the "<"), appending them to `values`.
mlir::LogicalResult parseDTypeValues(mlir::AsmParser &parser,
                                     llvm::SmallVectorImpl<DTypeValue> &values,
                                     BROXDType dtype, uint64_t count);

/// Writes one value; `dtype` selects the kind, the value's own dtype its
/// signedness and float format.
void printDTypeValue(mlir::AsmPrinter &printer, const DTypeValue &value,
                     BROXDType dtype);

/// Writes the values separated by ", ", without brackets.
void printDTypeValues(mlir::AsmPrinter &printer,
                      llvm::ArrayRef<DTypeValue> values, BROXDType dtype);
/// The same with the dtype of `type`, which must be a dtype constant.
void printDTypeValues(mlir::AsmPrinter &printer,
                      llvm::ArrayRef<DTypeValue> values, SIMDType type);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_DTYPEVALUESYNTAX_H
