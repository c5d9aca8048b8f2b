//===- ClosureEmitter.cpp - Closure traits of function signatures ---------===//

#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/IREmitter.h"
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

ASTDecl *
ClosureEmitter::promoteClosure(ASTDecl &nestedFnDecl,
                               llvm::ArrayRef<ParamDeclRefAttr> paramRefs,
                               std::optional<PromotedClosureSelfArg> self) {
  return nullptr;
}

MLValue
ClosureEmitter::emitClosure(ASTDecl &fileModule, ASTDecl &nestedFnDecl,
                            llvm::ArrayRef<Capture> captures,
                            TraitDeclOp closureTrait, mlir::Location loc,
                            bool copyable, FnTypeGeneratorType signature,
                            llvm::ArrayRef<ParamDeclRefAttr> paramRefs) {
  mlir::emitError(loc, "TODO: closure instances are not emitted yet");
  return {};
}

ASTDecl *ClosureEmitter::getClosureTraitFor(FnTypeGeneratorType signature,
                                            llvm::SMLoc loc,
                                            ASTDecl &fileModule) {
  return nullptr;
}

void ClosureEmitter::collectClosureExternalRefs(
    ParamDeclAttr param, llvm::SmallVectorImpl<ClosureExternalRef> &out) {}

std::optional<TraitDeclOp> ClosureEmitter::getClosureDecl(SharedState &state,
                                                          mlir::Type type) {
  return std::nullopt;
}

ASTDecl *ClosureEmitter::addCaptureValue(ASTDecl &fnDecl, llvm::SMLoc loc,
                                         llvm::StringRef name,
                                         CaptureConvention convention,
                                         IREmitter &emitter, ASTDecl *parent) {
  fnDecl.getState().emitError(loc, "TODO: captured values are not created yet");
  return nullptr;
}

ASTDecl *ClosureEmitter::addCaptureValue(SharedState &state, ASTDecl &fnDecl,
                                         llvm::StringRef name,
                                         llvm::SMLoc loc) {
  state.emitError(loc, "TODO: captured values are not created yet");
  return nullptr;
}
