//===- BROXParamExpr.h - Parameter expressions and their simplifier -*- C++
//-*-//
//
// Every parameter expression is built through `getParamOperator`, which
// folds and simplifies it before anything is uniqued: the value handed back
// is a constant, one of the operands, a cast or the expression in canonical
// form. The construction step lives in BROXAttrsExpr.cpp; it hands the
// arithmetic and comparison opcodes to the simplifiers (BROXSimplify*.cpp)
// and every other opcode to the folding rules of the value operators
// (BROXParamExprFolds.cpp) or of the target and layout queries
// (BROXParamExprTargetFolds.cpp).
//
// Simplifiers and folding rules share one contract: they receive the
// working operand list by reference and may rewrite it (reorder, merge,
// drop, replace entries), and they return the value that replaces the whole
// expression, or null when nothing simpler was found; the expression is
// then created from the operand list as they left it.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXPARAMEXPR_H
#define BROX_BROXDIALECT_BROXPARAMEXPR_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::BROX {

/// The working operand list of one construction.
using ParamOperandList = llvm::SmallVectorImpl<mlir::TypedAttr>;

using EmitErrorFn = llvm::function_ref<mlir::InFlightDiagnostic()>;

//===----------------------------------------------------------------------===//
// Construction and inspection (BROXAttrsExpr.cpp)
//===----------------------------------------------------------------------===//

/// The construction step of every parameter expression. `type` may be null
/// for the opcodes whose construction chooses the result type.
mlir::TypedAttr getParamOperator(mlir::MLIRContext *context, POC opcode,
                                 llvm::ArrayRef<mlir::TypedAttr> operands,
                                 mlir::Type type);

/// Whether `opcode` is one of the arithmetic and comparison opcodes that are
/// simplified on SIMD values.
bool isMigratedPOC(POC opcode);

/// `value` with its sugar stripped, as an expression of `opcode`, or null.
ParamOperatorAttr dyn_castPE(POC opcode, mlir::Attribute value);

/// The result type of an expression of `opcode` over `operands` when the
/// caller gives none.
Q::ErrorOr<mlir::Type>
inferParamOperatorResultType(POC opcode,
                             llvm::ArrayRef<mlir::TypedAttr> operands);

/// The common check of "apply" and "apply_result_slot".
mlir::LogicalResult verifyApplyLike(llvm::ArrayRef<mlir::TypedAttr> operands,
                                    bool resultSlot, EmitErrorFn emitError);

/// The construction step of the checked builders (text, bytecode): the
/// parts are verified first, and any failure, that of the expression left
/// after simplification included, is reported through `emitError` and gives
/// null instead of stopping the process.
mlir::TypedAttr
getParamOperatorChecked(EmitErrorFn emitError, mlir::MLIRContext *context,
                        POC opcode, llvm::ArrayRef<mlir::TypedAttr> operands,
                        mlir::Type type);

/// The element step of a bracketed list value: appends one element, read
/// as a parameter value of `elementType` (BROXAttrsExprListValues.cpp).
mlir::ParseResult
parseVariadicValue(mlir::AsmParser &parser,
                   llvm::SmallVectorImpl<mlir::TypedAttr> &elements,
                   mlir::Type elementType);

/// Rebuilds `value` with the mapped attributes replaced, re-simplifying the
/// expressions it rebuilds, down to `depth` levels of nesting.
mlir::TypedAttr cloneOperandsWithSubstitution(
    mlir::TypedAttr value,
    const llvm::DenseMap<mlir::TypedAttr, mlir::TypedAttr> &substitution,
    unsigned depth);

//===----------------------------------------------------------------------===//
// Builtin conversion casts and SIMD splats (BROXAttrsCasts.cpp)
//===----------------------------------------------------------------------===//

/// Starts an error whose message begins with the given text; the checks
/// stream the rest into it. A null callback reports nothing.
using ConversionErrorFn =
    llvm::function_ref<mlir::InFlightDiagnostic(const llvm::Twine &)>;

/// Whether `simdType` and the builtin `builtinType` convert into each other;
/// `toBuiltin` names the direction in the messages.
mlir::LogicalResult verifyConversionCast(ConversionErrorFn emitError,
                                         SIMDType simdType,
                                         mlir::Type builtinType,
                                         bool toBuiltin);

/// The builtin constant that the cast of the constant `input` to `type` is,
/// or the builtin argument of an opposite cast; null when it does not fold.
mlir::TypedAttr foldCastToBuiltin(mlir::TypedAttr input, mlir::Type type);
/// The SIMD constant that the cast of the builtin constant `input` to `type`
/// is, or the SIMD argument of an opposite cast; null when it does not fold.
mlir::TypedAttr foldCastFromBuiltin(mlir::TypedAttr input, SIMDType type);

/// The fold of a splat operation of `scalar` (whose constant, if known, is
/// `constant`) into `type`: the scalar itself for one lane, a constant of
/// `type` for a one-value constant and a count within the cap, else nothing.
mlir::OpFoldResult foldSIMDSplat(mlir::Value scalar, mlir::Attribute constant,
                                 SIMDType type);

/// The SIMD type holding the values of a builtin integer, index or float
/// type or of a rank-1 vector of one; null for every other type.
SIMDType getEquivalentSIMDType(mlir::Type type);

/// The splat of the integer `literal` into `type`, truncated to the dtype's
/// width (two's complement); null when the dtype is unresolved or not
/// integer-like.
mlir::TypedAttr splatIntLiteralToSIMD(uint64_t literal, SIMDType type);

/// The builtin `value` cast to its equivalent SIMD type and splatted to
/// `count` lanes; null when its type has no equivalent SIMD type.
mlir::TypedAttr splatBuiltinToSIMD(mlir::TypedAttr value,
                                   mlir::TypedAttr count);

//===----------------------------------------------------------------------===//
// Folding rules of the opcodes outside the simplified set
//===----------------------------------------------------------------------===//

/// Selection, retyping, pointer, list, string and application opcodes
/// (BROXParamExprFolds.cpp). May replace operands and set `type` before
/// declining.
mlir::TypedAttr foldValueParamOperator(mlir::MLIRContext *context, POC opcode,
                                       ParamOperandList &operands,
                                       mlir::Type &type);

/// Target and layout queries (BROXParamExprTargetFolds.cpp).
mlir::TypedAttr foldTargetParamOperator(mlir::MLIRContext *context, POC opcode,
                                        ParamOperandList &operands,
                                        mlir::Type &type);

//===----------------------------------------------------------------------===//
// Simplifiers of the arithmetic and comparison opcodes
//
// The operands are in SIMD form and share the expression's SIMD type, whose
// dtype and element count are resolved.
//===----------------------------------------------------------------------===//

// BROXSimplifyAssoc.cpp, BROXSimplifyAddMul.cpp, BROXSimplifyMaxMin.cpp
mlir::TypedAttr simplifyAnd(ParamOperandList &operands);
mlir::TypedAttr simplifyOr(ParamOperandList &operands);
mlir::TypedAttr simplifyXor(ParamOperandList &operands);
mlir::TypedAttr simplifyAdd(ParamOperandList &operands);
/// `opcode` is "mul" or "mul_no_wrap".
mlir::TypedAttr simplifyGenericMul(ParamOperandList &operands, POC opcode);
mlir::TypedAttr simplifyMax(ParamOperandList &operands);
mlir::TypedAttr simplifyMin(ParamOperandList &operands);

// BROXSimplifyShift.cpp, BROXSimplifyDiv.cpp, BROXSimplifyCompare.cpp
mlir::TypedAttr simplifyShl(ParamOperandList &operands);
mlir::TypedAttr simplifyShr(ParamOperandList &operands);
/// "div", "div_s" and "div_u".
mlir::TypedAttr simplifyDiv(ParamOperandList &operands);
mlir::TypedAttr simplifyCeilDiv(ParamOperandList &operands);
mlir::TypedAttr simplifyFloorDiv(ParamOperandList &operands);
/// "mod", "rem_s" and "rem_u".
mlir::TypedAttr simplifyMod(ParamOperandList &operands);
mlir::TypedAttr simplifyEQ(ParamOperandList &operands);
/// `opcode` is "lt" or "le".
mlir::TypedAttr simplifyRelationalCompare(POC opcode,
                                          ParamOperandList &operands);

/// Whether every element of an integer-like or bool constant has all bits
/// clear (true for a constant without elements).
bool isAllIntLikeZero(SIMDAttr constant);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXPARAMEXPR_H
