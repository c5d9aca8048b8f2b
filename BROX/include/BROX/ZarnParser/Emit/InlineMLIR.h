//===- InlineMLIR.h - MLIR attributes and types written as text -*- C++ -*-===//
//
// Source code names MLIR attributes and types through the built-in escapes
// `__mlir_attr`, `__mlir_type`, `__mlir_deferred_attr` and
// `__mlir_deferred_type`. The member form takes the text from the member
// name; the subscript form ("mlir magic") assembles it from backtick chunks
// and compile-time values. Text is parsed by MLIR under a handler scoped to
// the one call, and MLIR's complaints are reported again at the source.
// Text that needs parameters not known yet becomes a deferred construction
// that the elaborator finishes.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_EMIT_INLINEMLIR_H
#define BROX_ZARNPARSER_EMIT_INLINEMLIR_H

#include "BROX/ZarnParser/Emit/IRValues.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace Q::BROX::LIT {

class AttributeRefNode;
class ExprDest;
class ExprNode;
class IREmitter;
class SharedState;
class SubscriptNode;

/// Which escape a base value is, by the type it denotes with sugar stripped.
enum class MLIREscapeKind {
  None,
  Attr,
  DeferredAttr,
  Type,
  DeferredType,
  Op,
};

/// The escape whose magic type `type` is, sugar stripped; `None` for any
/// other type and for null.
MLIREscapeKind getMLIREscapeKind(mlir::Type type);
/// Whether `type`, sugar stripped, is a deferred MLIR type.
bool isMLIRDeferredType(mlir::Type type);

/// Evaluates the value operand of mlir magic to its compile-time value; null
/// after the evaluation reported why not.
using MLIRMagicEvaluator =
    llvm::function_ref<mlir::TypedAttr(const ExprNode &)>;

/// Writes `value` as mlir magic splices it: a type value as the type it
/// denotes (after ":", its trait type and a blank when it is of a trait type
/// and `elideType` is false), anything else in MLIR's attribute syntax, with
/// its type unless `elideType`.
void printMLIRMagicValue(llvm::raw_ostream &os, mlir::TypedAttr value,
                         bool elideType);

/// The text the operands of `node` expand to; empty after a diagnostic.
std::string substituteMLIRMagic(const SubscriptNode &node, SharedState &state,
                                MLIRMagicEvaluator evaluate);

/// The same operands kept for later: literal chunks and the values to print
/// once they are known. Null after a diagnostic.
AttrCtorDeferredAttr buildAttrCtorDeferredAttrFromMLIRAttr(
    const SubscriptNode &node, SharedState &state, MLIRMagicEvaluator evaluate);

/// The text `construction` renders to now.
std::string getStringRepresentation(AttrCtorDeferredAttr construction);

/// The attribute `text` holds entirely, or an error carrying MLIR's last
/// message; reports nothing.
Q::ErrorOr<mlir::Attribute> parseMLIRAttrFromString(llvm::StringRef text,
                                                    llvm::SMLoc loc,
                                                    SharedState &state);
/// The attribute, or null after "invalid MLIR attribute: " at `loc`.
mlir::Attribute parseMLIRAttrFromStringWithError(llvm::StringRef text,
                                                 llvm::SMLoc loc,
                                                 SharedState &state);
/// The attribute as a compile-time value: an untyped one is wrapped in a
/// `DeferredAttr`. Null on failure, after a diagnostic when `reportErrors`.
mlir::TypedAttr synthesizeMLIRAttrFromString(llvm::StringRef text,
                                             llvm::SMLoc loc,
                                             SharedState &state,
                                             bool reportErrors);
/// The type `text` holds entirely, or null after "invalid MLIR type: " at
/// `node` with a note per message of MLIR.
mlir::Type parseMLIRType(llvm::StringRef text, const ExprNode &node,
                         SharedState &state);

/// "trivially constructable attribute. Use `__mlir_attr` instead." at `loc`.
void emitMLIRDeferredAttrToMLIRAttrWarning(llvm::SMLoc loc, SharedState &state);

/// The compile-time value of a member form, `kind` being `Attr`,
/// `DeferredAttr` or `Type` (the others have none): the attribute, or the
/// type value of the type, that `member` spells. `node` is the member access;
/// its location is the dot. Null after a diagnostic.
mlir::TypedAttr emitMLIREscapeMember(MLIREscapeKind kind,
                                     llvm::StringRef member,
                                     const ExprNode &node, SharedState &state);

/// The compile-time value of a subscript form, `kind` being `Attr`,
/// `DeferredAttr`, `Type` or `DeferredType`: an attribute, a type value, or
/// their deferred constructions when the text does not parse yet. Null after
/// a diagnostic.
mlir::TypedAttr emitMLIREscapeSubscript(MLIREscapeKind kind,
                                        const SubscriptNode &node,
                                        SharedState &state,
                                        MLIRMagicEvaluator evaluate);

//===----------------------------------------------------------------------===//
// Through the emitter
//===----------------------------------------------------------------------===//
// The same, with the value operands of mlir magic evaluated by the emitter
// in the context " in MLIR magic".

/// The compile-time value of a value operand of mlir magic; null after a
/// report.
mlir::TypedAttr evaluateMLIRMagicOperand(const ExprNode &expr,
                                         IREmitter &emitter);
std::string substituteMLIRMagic(const SubscriptNode &node, IREmitter &emitter);
AttrCtorDeferredAttr
buildAttrCtorDeferredAttrFromMLIRAttr(const SubscriptNode &node,
                                      IREmitter &emitter);
void emitMLIRDeferredAttrToMLIRAttrWarning(llvm::SMLoc loc, IREmitter &emitter);

/// The member form `node` of `kind`, its value delivered to `dest`; null
/// after a report. The member access calls it for a base that is an escape
/// with a member form.
AnyValue emitMLIREscapeMember(const AttributeRefNode &node, MLIREscapeKind kind,
                              ExprDest &dest, IREmitter &emitter);
/// The subscript form `node` of `kind`, its value delivered to `dest`; null
/// after a report. The subscript emission calls it for a base that is an
/// attribute or type escape.
AnyValue emitMLIREscapeSubscript(const SubscriptNode &node, MLIREscapeKind kind,
                                 ExprDest &dest, IREmitter &emitter);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_EMIT_INLINEMLIR_H
