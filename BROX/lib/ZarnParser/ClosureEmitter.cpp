//===- ClosureEmitter.cpp - Closure traits of function signatures ---------===//

#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/DenseSet.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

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

ASTDecl *ClosureEmitter::getClosureTraitFor(FnTypeGeneratorType signature,
                                            llvm::SMLoc loc,
                                            ASTDecl &fileModule) {
  return nullptr;
}

/// Calls `fn` on each closure trait among the traits of `traits`.
static void processClosureTraits(SharedState &state, TraitType traits,
                                 llvm::function_ref<void(TraitDeclOp)> fn) {
  DeclResolver &resolver = state.getDeclResolver();
  for (TraitSymbolAttr symbol : traits.getSymbols()) {
    ASTDecl *decl = resolver.getDeclForTypeSymbolIfExists(symbol.getSymbol());
    if (!decl)
      continue;
    if (!decl->getOp())
      llvm::report_fatal_error("a trait symbol's declaration holds no "
                               "operation");
    auto trait = decl->getOpAs<TraitDeclOp>();
    if (trait && trait.getDefinesClosure())
      fn(trait);
  }
}

void ClosureEmitter::collectClosureExternalRefs(
    ParamDeclAttr param, llvm::SmallVectorImpl<ClosureExternalRef> &out) {
  auto traits = llvm::dyn_cast<TraitType>(getCanonicalType(param.getType()));
  if (!traits)
    return;
  processClosureTraits(shared, traits, [&](TraitDeclOp trait) {
    llvm::SmallVector<AliasDeclOp, 2> aliases;
    llvm::SmallDenseSet<mlir::StringAttr, 4> names;
    for (auto alias : trait.getBody()->getOps<AliasDeclOp>())
      if (!alias.getInheritedFrom()) {
        aliases.push_back(alias);
        names.insert(alias.getName());
      }
    // A sibling alias read through the trait's witness table is the outer
    // parameter of the same name.
    mlir::AttrTypeReplacer replacer;
    replacer.addReplacement(
        [&](GetWitnessAttr witness) -> std::optional<mlir::Attribute> {
          if (!names.contains(witness.getWitnessName()))
            return std::nullopt;
          return ParamDeclRefAttr::get(witness.getWitnessName(),
                                       witness.getType());
        });
    for (AliasDeclOp alias : aliases)
      out.push_back(
          {param, alias.getName(), replacer.replace(alias.getType())});
  });
}

std::optional<TraitDeclOp> ClosureEmitter::getClosureDecl(SharedState &state,
                                                          mlir::Type type) {
  if (!type)
    return std::nullopt;
  if (auto traits = llvm::dyn_cast<TraitType>(type)) {
    std::optional<TraitDeclOp> found;
    processClosureTraits(state, traits, [&](TraitDeclOp trait) {
      if (!found)
        found = trait;
    });
    return found;
  }
  if (auto structType = llvm::dyn_cast<StructType>(type)) {
    ASTDecl *decl = state.getDeclResolver().getDeclForTypeSymbolIfExists(
        structType.getSymbol());
    auto structOp = decl ? decl->getOpAs<StructDeclOp>() : StructDeclOp();
    if (!structOp)
      return std::nullopt;
    return getClosureDecl(state, structOp.getCanonicalTrait());
  }
  if (auto ref = llvm::dyn_cast<RefType>(type))
    return getClosureDecl(state, ref.getElementType());
  if (auto param = llvm::dyn_cast<Q::BROX::ParamType>(type))
    return getClosureDecl(state, param.getParam().getType());
  return std::nullopt;
}
