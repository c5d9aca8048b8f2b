//===- POPFoldSupport.h - What the pop folds share ---------------*- C++
//-*-===//
//
// Private to the fold utilities: the dtype helpers of the element rules and
// float arithmetic that holds in every float format.
//
// LLVM's float library is exact for the IEEE formats, but in the small
// formats (float8, float6, float4) it builds NaNs, infinities, zeros and
// negative values that the format cannot hold, and overflows, as bit
// patterns that mean something else, and its rounding to integral values
// breaks where 2^precision is beyond the format's range. So those formats
// handle special values here, compute in double (which holds their values
// exactly, and whose result, rounded once more, is the correctly rounded
// one for operands this narrow) and decline what they cannot hold.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_POP_UTILS_POPFOLDSUPPORT_H
#define DIALECT_LIB_POP_UTILS_POPFOLDSUPPORT_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/APSInt.h"

#include <optional>

namespace Q::BROX::POP::Detail {

/// The resolved element dtype of a SIMD constant.
inline BROXDType getElementDType(SIMDAttr constant) {
  return *llvm::cast<SIMDType>(constant.getType()).getResolvedDType();
}

inline size_t getElementCount(SIMDAttr constant) {
  return constant.getValues().size();
}

/// `value` in `semantics`, rounded to nearest with ties to even; none where
/// the format cannot hold the result (a NaN or an infinity where it has
/// neither, a zero or a negative value where it has none, an overflow where
/// it has no NaN).
std::optional<llvm::APFloat> convertFloat(const llvm::APFloat &value,
                                          const llvm::fltSemantics &semantics);

/// `value` in `semantics`, read with its signedness; none as for
/// `convertFloat`.
std::optional<llvm::APFloat>
convertInteger(const llvm::APSInt &value, const llvm::fltSemantics &semantics);

/// `lhs / rhs` in the operands' format, rounded to nearest with ties to
/// even; none as for `convertFloat`.
std::optional<llvm::APFloat> divideFloats(const llvm::APFloat &lhs,
                                          const llvm::APFloat &rhs);

} // namespace Q::BROX::POP::Detail

#endif // DIALECT_LIB_POP_UTILS_POPFOLDSUPPORT_H
