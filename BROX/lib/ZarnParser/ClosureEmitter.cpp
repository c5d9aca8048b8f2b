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

// Caches one trait declaration per function signature and finds the closure traits behind a type.
// The closureTraits map holds state across calls and is filled through getOrCreateClosureTrait.
// The lookups share one walk, which resolves each symbol of a TraitType to its declaration and
// passes on just those that define a closure: collectClosureExternalRefs turns their aliases into
// references, and getClosureDecl unwraps a type until it reaches such a trait. DeclResolver uses
// both to tie closure parameters to their aliases. The constructor builds selfName from the
// context member, so context must be declared before selfName in the class.
ClosureEmitter::ClosureEmitter(SharedState &state)
    : FunctionEmitter(state), anyTypeParent("AnyType", "", ClosureMethod::none),
      movableParent("Movable", "__init__", ClosureMethod::move),
      deinitableParent("Deinitable", "__deinit__", ClosureMethod::del),
      registerPassableParent("RegisterPassable", "", ClosureMethod::none),
      trivialRegisterPassableParent("TrivialRegisterPassable", "",
                                    ClosureMethod::none),
      copyableParent("Copyable", "__init__", ClosureMethod::copy),
      implicitlyCopyableParent("ImplicitlyCopyable", "", ClosureMethod::none),
      shared(state), context(state.getContext()),
      selfName(mlir::StringAttr::get(context, "self")) {}

// Runs create only when the key has no entry, so two calls with an equal key give the same
// declaration. A null result goes back to the caller but is not stored, and the next call with
// that key tries again.
ASTDecl *ClosureEmitter::getOrCreateClosureTrait(
    FuncTypeGeneratorType key, llvm::function_ref<ASTDecl *()> create) {
  auto it = closureTraits.find(key);
  if (it != closureTraits.end())
    return it->second;
  ASTDecl *trait = create();
  // The entry is added by key and not through the earlier iterator, because create may add traits
  // of its own and leave that iterator stale.
  if (trait)
    closureTraits.try_emplace(key, trait);
  return trait;
}

ClosureEmitter::ClosureParent::ClosureParent(TraitDeclOp trait, FnOp fn,
                                             ClosureMethod method)
    : traitName(), fnName(), trait(trait), definingFn(fn), method(method) {
  llvm::report_fatal_error("ClosureParent is not built yet");
}

TraitDeclOp ClosureEmitter::ClosureParent::getTrait(ASTDecl &scope) {
  llvm::report_fatal_error("getTrait is not built yet");
}

mlir::SymbolRefAttr
ClosureEmitter::ClosureParent::getFullSymbol(ASTDecl &scope) {
  llvm::report_fatal_error("getFullSymbol is not built yet");
}

mlir::StringAttr
ClosureEmitter::ClosureParent::getFullSymbolName(ASTDecl &scope) {
  llvm::report_fatal_error("getFullSymbolName is not built yet");
}

ASTDecl *ClosureEmitter::getClosureTraitFor(FnTypeGeneratorType signature,
                                            llvm::SMLoc loc,
                                            ASTDecl &fileModule) {
  return nullptr;
}

std::pair<FnTypeGeneratorType, unsigned>
ClosureEmitter::getClosureTraitKey(FnTypeGeneratorType signature) {
  llvm::report_fatal_error("getClosureTraitKey is not built yet");
}

ASTDecl *ClosureEmitter::createClosureTrait(ASTDecl &scope,
                                            FnTypeGeneratorType signature,
                                            FnTypeGeneratorType key,
                                            unsigned count, llvm::SMLoc loc) {
  llvm::report_fatal_error("createClosureTrait is not built yet");
}

std::string
ClosureEmitter::formatClosureSignature(FnTypeGeneratorType signature,
                                       SharedState &state, unsigned count) {
  llvm::report_fatal_error("formatClosureSignature is not built yet");
}

TraitType ClosureEmitter::getSpecializedClosureTrait(
    GeneratorType generator, llvm::ArrayRef<mlir::TypedAttr> values,
    ASTDecl &scope, llvm::SMLoc loc) {
  llvm::report_fatal_error("getSpecializedClosureTrait is not built yet");
}

std::pair<TraitDeclOp, ASTDecl *>
ClosureEmitter::createTraitOp(ASTDecl &scope, mlir::StringAttr name,
                              llvm::SmallVectorImpl<ClosureParent> &parents,
                              llvm::SMLoc loc, PopulateTraitFn populate) {
  llvm::report_fatal_error("createTraitOp is not built yet");
}

TraitType
ClosureEmitter::getTraitType(llvm::SmallVectorImpl<ClosureParent> &parents,
                             ASTDecl &scope) {
  llvm::report_fatal_error("getTraitType is not built yet");
}

FnOp ClosureEmitter::getFnOpNamed(TraitDeclOp trait, llvm::StringRef name) {
  llvm::report_fatal_error("getFnOpNamed is not built yet");
}

/// Calls `fn` on each closure trait among the traits of `traits`.
static void forEachClosureTrait(SharedState &state, TraitType traits,
                                llvm::function_ref<void(TraitDeclOp)> fn) {
  // The walk keeps symbol order. A symbol with no declaration is passed over, while a declaration
  // that holds no operation ends the process. For symbols A and B where only B's trait defines a
  // closure, fn runs once, with B.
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

void ClosureEmitter::processClosureTraits(TraitType traits,
                                          std::function<void(TraitDeclOp)> fn) {
  // The walk finishes before this method returns, so the non-owning function_ref it receives never
  // outlives fn.
  forEachClosureTrait(shared, traits, fn);
}

// Appends to out without clearing it, which lets registerClosureParamCaptures gather the
// references of several parameters into one list. A parameter adds one entry for each alias that
// its closure traits declare themselves.
void ClosureEmitter::collectClosureExternalRefs(
    ParamDeclAttr param, llvm::SmallVectorImpl<ClosureExternalRef> &out) {
  // The type is made canonical first, so that a sugared spelling of a trait still passes the cast.
  // A parameter of another kind of type adds nothing.
  auto traits = llvm::dyn_cast<TraitType>(getCanonicalType(param.getType()));
  if (!traits)
    return;
  processClosureTraits(traits, [&](TraitDeclOp trait) {
    // The names are gathered in full before a type is rewritten, since an alias may refer to one
    // declared after it. If X comes first and its type reads Y, Y must already be in the set when
    // X is handled.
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
    // The replacer lives inside the callback and reads this trait's name set, so the aliases of
    // one trait never rewrite types that belong to another.
    replacer.addReplacement(
        [&](GetWitnessAttr witness) -> std::optional<mlir::Attribute> {
          // Returning nullopt leaves this witness as it is, while the replacer still looks at the
          // attributes and types nested in it.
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

// Peels the type one layer at a time: a reference gives its element type, a parameter gives the
// type of its value, and a struct gives its canonical trait. A reference to a struct whose
// canonical trait includes closure trait C thus takes three steps to yield C. The type is matched
// as given, so a caller that may hold a sugared type must make it canonical first.
std::optional<TraitDeclOp> ClosureEmitter::getClosureDecl(SharedState &state,
                                                          mlir::Type type) {
  // The casts below assert on a null type, and the recursive calls pass in whatever type they
  // unwrap.
  if (!type)
    return std::nullopt;
  if (auto traits = llvm::dyn_cast<TraitType>(type)) {
    // The walk cannot stop early, so the first closure trait in symbol order is kept and later
    // ones are ignored.
    std::optional<TraitDeclOp> found;
    forEachClosureTrait(state, traits, [&](TraitDeclOp trait) {
      if (!found)
        found = trait;
    });
    return found;
  }
  if (auto structType = llvm::dyn_cast<StructType>(type)) {
    ASTDecl *decl = state.getDeclResolver().getDeclForTypeSymbolIfExists(
        structType.getSymbol());
    // A struct symbol with no declaration and one declared by another kind of operation both end
    // up as an empty op, so a single test covers the two.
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
