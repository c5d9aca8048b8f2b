//===- ExprEmitters.h - Emitters shared by expression kinds -----*- C++ -*-===//
//
// The routines that several expression kinds emit through: the operator
// method table and the call of one binary operator, element access through
// getters and setters, explicit parameter bindings written in brackets, and
// the inline MLIR operation forms (`__mlir_op.<name>`, its attribute
// subscript and call, and the backtick template `__mlir_op[...]`).
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_EMIT_EXPREMITTERS_H
#define BROX_ZARNPARSER_EMIT_EXPREMITTERS_H

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"

#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/SMLoc.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <optional>

namespace Q::BROX::LIT {

class CallNode;
class ExprDest;
class IREmitter;
class SubscriptNode;

//===----------------------------------------------------------------------===//
// Operators
//===----------------------------------------------------------------------===//

/// The special method of operator `kind`: its forward method, or with
/// `reflected` its reflected one; the `kNormal` record (null name) when the
/// operator has none in that direction.
SpecialFunctionInfo getOpSpecialFunctions(ExprNode::Kind kind, bool reflected);

/// One binary operator (or comparison) of kind `kind` as a method call:
/// the forward method on `lhs`, then the reflected one on `rhs`, reported
/// against the forward method. `node` is where the call and its diagnostics
/// are; the result goes into `dest`. `lhsPoint` is where `lhs` was
/// complete, when the code of `rhs` may change what it reads.
AnyValue emitBinOpCall(ASTExprAnd<AnyValue> lhs, ASTExprAnd<AnyValue> rhs,
                       ExprNode::Kind kind, ExprDest &dest,
                       const ExprNode *node, IREmitter &emitter,
                       OperandReadPoint lhsPoint = {});

//===----------------------------------------------------------------------===//
// Element access and explicit parameter bindings
//===----------------------------------------------------------------------===//

/// The element of `base` named by `operands` (a subscript or an undeclared
/// attribute, as `expr` is written), read or written through the type's
/// getter and setter methods; null after a report.
AnyValue emitGetterSetterAccess(const ExprNode *expr, ASTExprAnd<CValue> base,
                                llvm::ArrayRef<Operand> operands,
                                ExprDest &dest, IREmitter &emitter);

/// Fills `bindings` from the operands of a bracket with binding kind
/// `kind`; false after a report.
bool parseParameterBindings(llvm::ArrayRef<Operand> operands,
                            IREmitter &emitter, ParamBindings &bindings,
                            ParamBindings::BindingKind kind);

/// Whether the SIMD fields of struct type `type`, with its parameters
/// bound, have widths a program may use; a report at `at` otherwise. A
/// width that is still a parameter is checked where an instance binds it,
/// and a struct whose body is not resolved yet is not looked at.
bool checkFieldSIMDWidths(mlir::Type type, const ExprNode *at,
                          IREmitter &emitter);

//===----------------------------------------------------------------------===//
// Inline MLIR operations
//===----------------------------------------------------------------------===//

/// The value of `__mlir_op.<name>`: an operation not built yet, without
/// attributes.
mlir::TypedAttr synthesizeMLIROpFromString(llvm::StringRef name,
                                           IREmitter &emitter);

/// `operation` with the attributes of the subscript `node` bound; null after
/// a report.
mlir::TypedAttr
bindAttributesToMLIROperatorCall(const SubscriptNode &node,
                                 UnboundMLIROperationAttr operation,
                                 IREmitter &emitter);

/// Builds `operation` at the emitter's insertion point with the call's
/// operands and delivers its results to `dest`; null after a report.
AnyValue emitMLIROperatorCall(const CallNode &node,
                              UnboundMLIROperationAttr operation,
                              ExprDest &dest, IREmitter &emitter);

/// Appends the result types the `_type` value `value` denotes; `deferred`
/// is set when they are known only after elaboration. Failure after a
/// report at `loc`.
mlir::LogicalResult
decodeMLIRResultTypes(mlir::TypedAttr value, llvm::SMLoc loc,
                      IREmitter &emitter,
                      llvm::SmallVectorImpl<mlir::Type> &types, bool &deferred);

/// The results of the inline MLIR operation `op`, built for `node`, as its
/// value: `None` without results, its one result, or a `Tuple` of several
/// made by the library's constructor; delivered to `dest`.
AnyValue deliverMLIROpResults(mlir::Operation *op, const ExprNode &node,
                              ExprDest &dest, IREmitter &emitter);

/// The backtick template form `__mlir_op[...]`; null after a report.
AnyValue emitFStringSubscriptMLIROp(const SubscriptNode &node, ExprDest &dest,
                                    IREmitter &emitter);

/// What a placeholder name of an `__mlir_op[...]` template stands for.
struct MLIRTemplateName {
  /// A compile-time parameter of the operation rather than an operand.
  bool isParam = false;
  unsigned index = 0;
  /// The operand's type; null for a parameter.
  mlir::Type type;
};

/// Replaces the placeholder at the start of `rest`, the template text after
/// a '%', writing its replacement to `out`. `%{name}` and
/// `%{type_of(name)}` name values through `lookup`, which gives none after
/// its own report; MLIR's own '%' names stay as written. Returns the number
/// of characters consumed after the '%', 0 for no placeholder, or a negative
/// number after a report through `reportError` or `lookup`. `typeDeferred`
/// is set when a type form names an operand whose type is deferred.
int64_t substituteMLIRTemplatePlaceholder(
    llvm::StringRef rest, llvm::raw_ostream &out,
    llvm::function_ref<std::optional<MLIRTemplateName>(llvm::StringRef name)>
        lookup,
    llvm::function_ref<void(const llvm::Twine &message)> reportError,
    bool &typeDeferred);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_EMIT_EXPREMITTERS_H
