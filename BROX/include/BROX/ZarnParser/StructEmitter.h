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

#ifndef BROX_ZARNPARSER_STRUCTEMITTER_H
#define BROX_ZARNPARSER_STRUCTEMITTER_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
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
class SharedState;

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

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_STRUCTEMITTER_H
