//===- ClosureEmitter.cpp - Closure traits of function signatures ---------===//

#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;
using Q::BROX::ClosureMethod;

ClosureEmitter::ClosureEmitter(SharedState &state)
    : anyTypeParent("AnyType", "", ClosureMethod::none),
      movableParent("Movable", "__init__", ClosureMethod::move),
      deinitableParent("Deinitable", "__deinit__", ClosureMethod::del),
      registerPassableParent("RegisterPassable", "", ClosureMethod::none),
      trivialRegisterPassableParent("TrivialRegisterPassable", "",
                                    ClosureMethod::none),
      copyableParent("Copyable", "__init__", ClosureMethod::copy),
      implicitlyCopyableParent("ImplicitlyCopyable", "", ClosureMethod::none),
      shared(state), context(state.getContext()),
      selfName(mlir::StringAttr::get(context, "self")) {}

ASTDecl *ClosureEmitter::getOrCreateClosureTrait(
    FuncTypeGeneratorType key, llvm::function_ref<ASTDecl *()> create) {
  auto it = closureTraits.find(key);
  if (it != closureTraits.end())
    return it->second;
  ASTDecl *trait = create();
  if (trait)
    closureTraits.try_emplace(key, trait);
  return trait;
}
