//===- POPAttrs.h - Attributes of pop ---------------------------*- C++ -*-===//
//
// The enumerations of the dialect and its compile-time values: exact
// literals, the expressions over them, arrays and unions.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_POP_IR_POPATTRS_H
#define DIALECT_POP_IR_POPATTRS_H

#include "Dialect/BROX/IR/BROXAttrInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "Support/ErrorOr.h"
#include "Support/IPInt.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/APInt.h"

#include <optional>
#include <utility>

#include "Dialect/POP/IR/POPEnums.h.inc"

#define GET_ATTRDEF_CLASSES
#include "Dialect/POP/IR/POPAttrs.h.inc"

namespace Q::BROX::POP {

/// The integer literal `input` converted to the SIMD type `type`, or why it
/// does not convert.
ErrorOr<mlir::TypedAttr> foldIntLiteralConvert(mlir::TypedAttr input,
                                               mlir::Type type);

/// The float literal `input` converted to the SIMD type `type`, or why it
/// does not convert.
ErrorOr<mlir::TypedAttr> foldFloatLiteralConvert(mlir::TypedAttr input,
                                                 mlir::Type type);

/// The bit pattern of `value` in `semantics`, rounded once from the exact
/// rational to nearest, ties to even. `semantics` has the IEEE layout of a
/// sign, a biased exponent whose all-ones value is reserved for infinities
/// and NaNs, and a fraction (`hasIEEELayout`).
llvm::APInt
floatLiteralConvertGetBitstring(const IPRational &value,
                                const llvm::fltSemantics &semantics);
bool hasIEEELayout(const llvm::fltSemantics &semantics);

/// The exact operators of integer literals: they never trap (division,
/// remainder and negative shifts give 0 where undefined). Empty when the
/// result would exceed `kMaxIntLiteralBits`.
std::optional<IPInt> foldIntLiteralBin(IntLiteralBinKind kind, const IPInt &a,
                                       const IPInt &b);
bool foldIntLiteralCmp(IntLiteralCmpPred pred, const IPInt &a, const IPInt &b);

/// Results of shifts and powers wider than this stay symbolic.
constexpr unsigned kMaxIntLiteralBits = 1u << 20;

/// A float literal value: its kind and, for a normal value, its rational.
using FloatLiteralValue = std::pair<FloatLiteralSpecialValues, IPRational>;

/// The operators of float literals, on the kinds and rationals of the two
/// operands (0 for a kind other than normal).
FloatLiteralValue floatLiteralAdd(FloatLiteralSpecialValues lhs,
                                  FloatLiteralSpecialValues rhs,
                                  const IPRational &a, const IPRational &b);
FloatLiteralValue floatLiteralSub(FloatLiteralSpecialValues lhs,
                                  FloatLiteralSpecialValues rhs,
                                  const IPRational &a, const IPRational &b);
FloatLiteralValue floatLiteralMul(FloatLiteralSpecialValues lhs,
                                  FloatLiteralSpecialValues rhs,
                                  const IPRational &a, const IPRational &b);
FloatLiteralValue floatLiteralTrueDiv(FloatLiteralSpecialValues lhs,
                                      FloatLiteralSpecialValues rhs,
                                      const IPRational &a, const IPRational &b);
FloatLiteralValue floatLiteralFloorDiv(FloatLiteralSpecialValues lhs,
                                       FloatLiteralSpecialValues rhs,
                                       const IPRational &a,
                                       const IPRational &b);
bool floatLiteralCmpHelper(FloatLiteralCmpPred pred,
                           FloatLiteralSpecialValues lhs,
                           FloatLiteralSpecialValues rhs, const IPRational &a,
                           const IPRational &b);

} // namespace Q::BROX::POP

#endif // DIALECT_POP_IR_POPATTRS_H
