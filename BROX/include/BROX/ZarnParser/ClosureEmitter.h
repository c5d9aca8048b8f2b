//===- ClosureEmitter.h - Closure traits of function signatures -*- C++ -*-===//
//
// Every function signature used as a closure type has one closure trait,
// found again under its key. The emitter keeps that cache for the run and
// names the builtin traits a closure struct refines; it is created with the
// shared state, after the dialects are loaded.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_CLOSUREEMITTER_H
#define BROX_ZARNPARSER_CLOSUREEMITTER_H

#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

namespace Q::BROX::LIT {

class ASTDecl;
class SharedState;

class ClosureEmitter {
public:
  /// A builtin trait that a closure struct or trait refines, resolved when
  /// first needed.
  struct ClosureParent {
    ClosureParent(llvm::StringRef traitName, llvm::StringRef fnName,
                  ClosureMethod method)
        : traitName(traitName), fnName(fnName), method(method) {}

    llvm::StringRef traitName;
    /// The method the struct implements for the trait; empty when none.
    llvm::StringRef fnName;
    TraitDeclOp trait;
    FnOp definingFn;
    mlir::SymbolRefAttr fullSymbol;
    mlir::StringAttr fullSymbolName;
    ClosureMethod method;
  };

  explicit ClosureEmitter(SharedState &state);
  ClosureEmitter(const ClosureEmitter &) = delete;
  ClosureEmitter &operator=(const ClosureEmitter &) = delete;

  SharedState &getState() const { return shared; }
  mlir::StringAttr getSelfName() const { return selfName; }

  /// The trait cached under `key`; otherwise what `create` makes, cached
  /// when not null.
  ASTDecl *getOrCreateClosureTrait(FuncTypeGeneratorType key,
                                   llvm::function_ref<ASTDecl *()> create);

  ClosureParent anyTypeParent;
  ClosureParent movableParent;
  ClosureParent deinitableParent;
  ClosureParent registerPassableParent;
  ClosureParent trivialRegisterPassableParent;
  ClosureParent copyableParent;
  ClosureParent implicitlyCopyableParent;

private:
  SharedState &shared;
  mlir::MLIRContext *context;
  mlir::StringAttr selfName;
  llvm::DenseMap<mlir::Type, ASTDecl *> closureTraits;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_CLOSUREEMITTER_H
