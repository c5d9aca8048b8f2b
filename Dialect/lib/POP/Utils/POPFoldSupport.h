//===- POPFoldSupport.h - What the pop folds share ---------------*- C++
//-*-===//
//
// Private to the fold utilities: the dtype classes the element rules cover
// and the guard of results in the small float formats.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_POP_UTILS_POPFOLDSUPPORT_H
#define DIALECT_LIB_POP_UTILS_POPFOLDSUPPORT_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "llvm/ADT/APFloat.h"

#include <optional>

namespace Q::BROX::POP::Detail {

/// The resolved element dtype of a SIMD constant.
inline BROXDType getElementDType(SIMDAttr constant) {
  return *llvm::cast<SIMDType>(constant.getType()).getResolvedDType();
}

inline size_t getElementCount(SIMDAttr constant) {
  return constant.getValues().size();
}

/// Whether a value can be made in `semantics` without reaching what LLVM's
/// float library cannot build there (a NaN or an infinity in a format that
/// has neither, a zero or a negative value in a format without one), which
/// stops the process instead of failing. `estimate` is the result computed
/// in double: every format that lacks one of these is narrow enough for
/// double to hold its values exactly, and a result that lands near a range
/// limit after rounding is refused rather than risked.
bool canProduceIn(const llvm::fltSemantics &semantics, llvm::APFloat estimate);

/// `value` read in double, exact for every format narrower than double.
llvm::APFloat toDouble(llvm::APFloat value);

/// Whether `semantics` has every kind of value (NaN, infinities, signed
/// zeros), so that no result needs the guard.
bool isCompleteFormat(const llvm::fltSemantics &semantics);

} // namespace Q::BROX::POP::Detail

#endif // DIALECT_LIB_POP_UTILS_POPFOLDSUPPORT_H
