//===- StructEmitter.h - Functions no user wrote ----------------*- C++ -*-===//
//
// The front end makes member functions of its own: life-cycle members of
// structs, wrappers of inherited trait methods, conversion thunks. Each is a
// `lit.fn` with a complete parametric signature and an empty entry block
// whose arguments the caller fills with a body. `createFunction` builds the
// operation alone; `FunctionEmitter::synthesizeFunction` also gives it a
// fully resolved declaration, so that lookup and overload resolution find
// it like a function written in source.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_RESOLVE_STRUCTEMITTER_H
#define BROX_ZARNPARSER_RESOLVE_STRUCTEMITTER_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;
class ASTType;
class SharedState;

/// Whether an argument passed with `convention` has a reference type whose
/// origin names the memory it refers to.
bool isInMemoryConvention(ArgConvention convention);

/// A `lit.fn` named `name` in `owner`, created at `builder`'s insertion
/// point with the signature its arguments describe: implicit origins of the
/// argument types are named, declared after `inputParams` and counted in
/// the origin metadata. Its entry block has one argument per argument type
/// and no operations. Null, with nothing created, when `owner` already has
/// a symbol of the mangled name followed by `symbolSuffix`.
FnOp createFunction(ASTDecl &owner, llvm::StringRef name,
                    llvm::ArrayRef<ParamDeclAttr> inputParams,
                    PogListAttr paramPogs, llvm::ArrayRef<mlir::Type> argTypes,
                    llvm::ArrayRef<ArgConvention> conventions,
                    PogListAttr argPogs, mlir::Type resultType,
                    SpecialFunctionKind specialKind, llvm::SMLoc loc,
                    mlir::ImplicitLocOpBuilder &builder, FnEffects effects,
                    llvm::StringRef symbolSuffix, InlineLevel inlineLevel);

/// Makes synthesized functions visible as declarations of a run.
class FunctionEmitter {
public:
  explicit FunctionEmitter(SharedState &state) : state(state) {}

  /// `createFunction`, then a fully resolved declaration for the function
  /// under `owner`, the body constraints of `paramPogs` as its known
  /// assumptions and its final signature. With `unlisted` the declaration
  /// stays out of `owner`'s name table: the function is reached through its
  /// symbol only, as a conversion thunk is. Both null when nothing was
  /// created.
  std::pair<FnOp, ASTDecl *> synthesizeFunction(
      ASTDecl &owner, llvm::StringRef name,
      llvm::ArrayRef<ParamDeclAttr> inputParams, PogListAttr paramPogs,
      llvm::ArrayRef<mlir::Type> argTypes,
      llvm::ArrayRef<ArgConvention> conventions, PogListAttr argPogs,
      mlir::Type resultType, SpecialFunctionKind specialKind, llvm::SMLoc loc,
      mlir::ImplicitLocOpBuilder &builder, FnEffects effects,
      llvm::StringRef symbolSuffix, bool unlisted, InlineLevel inlineLevel);

  SharedState &getSharedState() const { return state; }

protected:
  SharedState &state;
};

/// Builds the members a struct gets without writing them: the field-wise
/// initializer, the empty destructor, the copy and move initializers with
/// their bodies on demand, the wrappers of trait default methods and the
/// aliases that tell whether the life-cycle members are trivial.
class StructEmitter : public FunctionEmitter {
public:
  /// `structDecl` holds a `lit.struct.decl`, or no operation at all.
  explicit StructEmitter(ASTDecl &structDecl);

  /// `synthesizeFunction` with the struct as owner, appended at the end of
  /// the struct's body at the struct's location.
  std::pair<FnOp, ASTDecl *> synthesizeMethodInStruct(
      llvm::StringRef name, llvm::ArrayRef<ParamDeclAttr> inputParams,
      PogListAttr paramPogs, llvm::ArrayRef<mlir::Type> argTypes,
      llvm::ArrayRef<ArgConvention> conventions, PogListAttr argPogs,
      mlir::Type resultType, SpecialFunctionKind specialKind, FnEffects effects,
      llvm::StringRef symbolSuffix);

  /// The `@fieldwise_init` initializer: one argument per stored field.
  FnOp synthesizeFieldwiseInit();
  FnOp synthesizeFieldwiseInit(llvm::ArrayRef<mlir::Type> argTypes,
                               llvm::ArrayRef<ArgConvention> conventions,
                               PogListAttr argPogs, mlir::Type resultType);

  /// An empty `__deinit__` under `condition`, after checking that every
  /// field can be destroyed. Null when the struct has a clashing symbol.
  FnOp synthesizeEmptyDtor(ConstraintAttr condition);

  /// The signature of a copy or move initializer under `condition`; its
  /// body waits for `populateMoveCopy`.
  FnOp synthesizeEmptyMoveOrCopyInit(bool isMove, ConstraintAttr condition);

  /// The field-by-field body of a synthesized copy or move initializer.
  mlir::LogicalResult populateMoveCopy(ASTDecl &initDecl, bool isMove);

  /// The wrapper of a trait's default method `defaultFn` for the struct,
  /// specialised to `signature`; `stub` becomes its declaration. Null when
  /// the struct already has a symbol of the wrapper's name.
  FnOp synthesizeDefaultTraitMethodWrapper(ASTDecl &stub, llvm::StringRef name,
                                           FnTypeGeneratorType signature,
                                           FnOp defaultFn, ASTDecl *defaultDecl,
                                           mlir::ImplicitLocOpBuilder &builder,
                                           llvm::StringRef suffix,
                                           ConstraintAttr condition);

  /// The body of a wrapper made by `synthesizeDefaultTraitMethodWrapper`.
  mlir::LogicalResult populateDefaultedTraitFunction(ASTDecl &wrapperDecl);

  /// An alias member `name` of the struct whose value is computed when it
  /// is first resolved.
  ASTDecl *synthesizeUnresolvedAlias(llvm::StringRef name);

  /// The value of the triviality alias of a copy initializer, a move
  /// initializer or a destructor (`kind`), or null.
  mlir::TypedAttr populateSpecialFnIsTrivial(SpecialFunctionKind kind);
  /// Reports, once, a field whose struct holds the struct being computed by
  /// value; whether the field closes such a cycle.
  bool containsItself(StructFieldOp field, ASTDecl *fieldDecl,
                      mlir::StringAttr aliasName);

  ASTDecl &getStructDecl() const { return structDecl; }
  StructDeclOp getStructOp() const { return structOp; }

private:
  ASTDecl &structDecl;
  StructDeclOp structOp;
};

/// The `lit.trait.decl` of the builtin trait `traitName` when `fieldType`
/// is a compile-time type parameter that the assumptions bound by it; null
/// otherwise.
TraitDeclOp fieldConditionallyConformsToBuiltin(
    ASTType fieldType, llvm::StringRef traitName, SharedState &state,
    ASTDecl &structDecl, llvm::ArrayRef<ConstraintAttr> assumptions);

/// `reference` to a field of type `fieldType` seen through `trait`, so that
/// the trait's members can be called on it.
mlir::Value rebindRefForTrait(mlir::Value reference, mlir::Type fieldType,
                              TraitDeclOp trait,
                              mlir::ImplicitLocOpBuilder &builder);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_RESOLVE_STRUCTEMITTER_H
