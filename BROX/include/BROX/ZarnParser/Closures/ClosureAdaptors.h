//===- ClosureAdaptors.h - Structural matches of closure calls --*- C++ -*-===//
//
// A closure struct conforms to the closure trait of its own signature; it
// may still meet another closure trait whose `__call__` has the same shape.
// The match between a `__call__` and a required signature yields the
// values that the required trait's aliases and parameters take, and the
// compile-time arguments with which the adaptee is bound. The adaptor
// method built from that forwards the required call to the adaptee.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_CLOSURES_CLOSUREADAPTORS_H
#define BROX_ZARNPARSER_CLOSURES_CLOSUREADAPTORS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallVector.h"

#include <string>

namespace Q::BROX::LIT {

class ASTDecl;
class SharedState;

/// What a structural match knows before it starts.
struct AuxiliaryParameters {
  /// Leading parameters of the candidate `__call__` that stand for the
  /// struct's inferred parameters.
  unsigned numStructAuxiliaryParams = 0;
  /// The leading parameters of the trait's `__call__`, one per alias.
  llvm::SmallVector<ParamDeclAttr, 2> traitAuxiliaryParams;
  /// One value per struct auxiliary parameter.
  llvm::SmallVector<mlir::TypedAttr, 2> structAuxiliaryBindings;
  /// The trait's own alias names, in declaration order.
  llvm::SmallVector<mlir::StringAttr, 2> aliasNames;
};

/// What a structural match found.
struct AdapteeParts {
  /// Value of each alias of the required trait, in the order recorded.
  llvm::MapVector<mlir::StringAttr, mlir::TypedAttr> aliasSubstitutions;
  /// Value that replaces references to a parameter of the required
  /// `__call__`.
  llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> paramSubstitutions;
  /// Compile-time arguments that bind the adaptee.
  llvm::SmallVector<mlir::TypedAttr, 4> adapteeArgs;
  /// The adaptee returns in registers, the required call in memory.
  bool memoryResult = false;
};

/// By-name references to the struct's inferred parameters, in order.
llvm::SmallVector<mlir::TypedAttr, 2> getCaptureBindings(StructDeclOp structOp);

/// The parameters of `fn` that are not implicit origin declarations.
unsigned explicitParamCount(FnOp fn);
/// How many of `fn`'s leading explicit parameters are inferred.
unsigned leadingInferredParamCount(FnOp fn);

/// `method`'s symbol bound to the struct's parameters followed by its own
/// (non-origin) parameters left unbound.
SymbolConstantAttr buildSymbol(FnOp method,
                               llvm::ArrayRef<ParamDeclAttr> structParams);
/// `method`'s symbol bound to the struct's parameters followed by
/// `bindings`, its signature specialised by them.
SymbolConstantAttr
buildSymbolWithBindings(FnOp method, llvm::ArrayRef<ParamDeclAttr> structParams,
                        llvm::ArrayRef<mlir::TypedAttr> bindings);

/// Whether a call returning as `adaptee` does can stand for one returning as
/// `required`: the same form, or a register result that is stored into the
/// required result slot, which sets `memoryResult`.
bool matchClosureResultForm(FuncType adaptee, FuncType required,
                            bool &memoryResult);
/// A type value of a parameter whose declared type differs from the
/// value's type, as an explicit up-cast of the parameter; else `value`.
mlir::TypedAttr makeExplicitUpcastBinding(mlir::TypedAttr value);
/// Records `value` for `alias` unless an earlier value of it stands for a
/// canonically different type; false then, or for a null value.
bool tryRecordSubstitution(AdapteeParts &parts, mlir::StringAttr alias,
                           mlir::TypedAttr value);

/// Whether `candidate`, a `__call__` of a closure struct, fits `required`
/// once its leading parameters take `aux`'s bindings; fills `parts`. The
/// one failure a user can act on, an alias inferred as one of the
/// candidate's own parameters, is described in `aliasFailure` when given:
/// a match is asked speculatively, so it reports nothing itself.
bool canFunctionSignatureMatchTraitParamInf(
    FnOp candidate, FnTypeGeneratorType required,
    const AuxiliaryParameters &aux, SharedState &state, AdapteeParts &parts,
    std::string *aliasFailure = nullptr);

/// The own (not inherited) alias members of `trait`, in order.
llvm::SmallVector<AliasDeclOp, 2> collectClosureAliases(TraitDeclOp trait);

/// Whether the `__call__` of `target` can forward to that of `source` on a
/// value `anchor` of the source trait; fills `parts`.
mlir::LogicalResult
inferClosureTraitExtension(SharedState &state, TraitDeclOp source,
                           TraitDeclOp target, mlir::TypedAttr anchor,
                           AdapteeParts &parts, ASTDecl &scope);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_CLOSURES_CLOSUREADAPTORS_H
