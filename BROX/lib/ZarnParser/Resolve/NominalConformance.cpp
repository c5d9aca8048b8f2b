//===- NominalConformance.cpp - Whether a declared type has a trait -------===//
//
// Does the nominal type a declaration introduces conform to a trait
// composition? A struct provides the traits of its conformance list, some
// under a constraint over its parameters, and those its extensions add; a
// trait provides its composition. Asked from a scope, a struct also has what
// the extensions visible there add, wherever the struct and the trait are
// declared. Each requested trait is then met by what is provided, by the
// assumptions in force, or, for a parameter bounded by a trait, by an
// assumption that the parameter conforms. The answer is three-valued; a
// failure record collects the conditional conformances that failed or
// stayed unproven, so that the caller can explain a refusal.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

static mlir::Type stripSugar(mlir::Type type) {
  return type ? SugarAttr::strip(type) : type;
}

TriState
ASTDecl::doesNominalTypeConformTo(TraitType trait, const ASTType &type,
                                  llvm::ArrayRef<ConstraintAttr> assumptions,
                                  ConstraintFailure *failure) {
  // What holds under assumptions holds at one place only.
  if (!assumptions.empty())
    return doesNominalTypeConformToUncached(this, trait, type, assumptions,
                                            /*unstable=*/nullptr, failure);

  SharedState &shared = getState();
  if (getResolvedness() >= DeclResolvedness::signature && !isErroneous()) {
    if (std::optional<bool> cached =
            shared.getCachedNominalConformance(this, trait, type)) {
      if (!failure)
        return *cached ? TriState::Yes : TriState::No;
      if (*cached) {
        failure->failed.clear();
        failure->unproven.clear();
        return TriState::Yes;
      }
      // A refusal is computed again so that the record gets its reasons.
    }
  }

  bool unstable = false;
  ParserEvaluationContext &evaluation = shared.getEvaluationContext();
  unsigned scopeDependent = evaluation.getScopeDependentAnswerCount();
  TriState result = doesNominalTypeConformToUncached(this, trait, type, {},
                                                     &unstable, failure);
  // A condition met or refused by what the extensions seen here add holds
  // only here.
  if (evaluation.getScopeDependentAnswerCount() != scopeDependent)
    unstable = true;
  if (result == TriState::Inconclusive || unstable || isErroneous() ||
      getResolvedness() == DeclResolvedness::unparsed)
    return result;
  shared.cacheNominalConformance(this, trait, type, result == TriState::Yes);
  return result;
}

/// The trait composition `decl` provides by its kind; null for a struct or
/// trait whose composition was never recorded (one that failed early).
static TraitType getProvidedComposition(ASTDecl &decl) {
  mlir::MLIRContext *context = decl.getState().getContext();
  if (auto structOp = decl.getOpAs<StructDeclOp>())
    return structOp.getCanonicalTrait();
  if (auto traitOp = decl.getOpAs<TraitDeclOp>())
    return traitOp.getCanonicalTraitAttr() ? traitOp.getCanonicalTrait()
                                           : TraitType();
  if (auto composition =
          llvm::dyn_cast_if_present<TraitType>(decl.getIfTypeValue()))
    return composition;
  if (llvm::isa_and_present<PackageOp, FileModuleOp, ImportOp>(decl.getOp()))
    return TraitType::get(context, {});
  llvm::report_fatal_error("Invalid decl kind");
}

/// Whether `proposition` is the constant `value`.
static bool isConstantBool(mlir::TypedAttr proposition, bool value) {
  auto constant = llvm::dyn_cast<SIMDAttr>(proposition);
  return constant &&
         constant.getType() ==
             SIMDType::getScalarBoolType(proposition.getContext()) &&
         constant.getAsBool() == value;
}

namespace {
/// The extensions of one struct that a question consults, and whether all
/// of them could be counted.
class ExtensionCollector {
public:
  ExtensionCollector(SharedState &state, mlir::SymbolRefAttr structSymbol,
                     bool *unstable)
      : state(state), structSymbol(structSymbol), unstable(unstable) {}

  /// Adds the extensions of the struct visible from `scope`.
  void collectFrom(ASTDecl *scope) {
    if (!scope)
      return;
    DeclResolver &resolver = state.getDeclResolver();
    // A scope whose body is still being read may declare more extensions
    // later: what it lists now does not settle the answer for the run.
    if (scope->getResolvedness() != DeclResolvedness::body ||
        resolver.isAlreadyProcessing(scope))
      markUnstable();
    // An extension names its struct once its signature is resolved; those
    // that do not yet cannot be recognised as this struct's.
    if (ASTDecl::NameTable *table = scope->getNameTable()) {
      auto name = mlir::StringAttr::get(
          state.getContext(), state.getExtensionName().getValue() +
                                  structSymbol.getLeafReference().getValue());
      auto it = table->find(name);
      // Resolving may enter names in the table: iterate over a copy.
      if (it != table->end())
        for (ASTDecl *candidate : llvm::SmallVector<ASTDecl *, 2>(
                 it->second.begin(), it->second.end()))
          if (candidate->getOpAs<ExtensionDeclOp>())
            resolveSignature(candidate);
    }
    scope->findExtensionsInScopeForStruct(structSymbol, extensions);
  }

  /// Adds those of `found`, extensions listed under the struct's name, that
  /// extend the struct.
  void add(llvm::ArrayRef<ASTDecl *> found) {
    for (ASTDecl *candidate : found) {
      auto extension = candidate->getOpAs<ExtensionDeclOp>();
      if (extension && resolveSignature(candidate) &&
          extension.getTargetStructAttr() == structSymbol)
        extensions.insert(candidate);
    }
  }

  const llvm::SmallPtrSetImpl<ASTDecl *> &getExtensions() const {
    return extensions;
  }

  /// Resolves an extension's signature; false when it cannot be counted.
  bool resolveSignature(ASTDecl *extension) {
    DeclResolver &resolver = state.getDeclResolver();
    if (extension->getResolvedness() < DeclResolvedness::signature &&
        resolver.isAlreadyProcessing(extension)) {
      markUnstable();
      return false;
    }
    if (!resolver.resolve(extension, DeclResolvedness::signature,
                          extension->getLoc()) ||
        extension->isErroneous()) {
      markUnstable();
      return false;
    }
    return true;
  }

private:
  void markUnstable() {
    if (unstable)
      *unstable = true;
  }

  SharedState &state;
  mlir::SymbolRefAttr structSymbol;
  bool *unstable;
  llvm::SmallPtrSet<ASTDecl *, 4> extensions;
};
} // namespace

TriState Q::BROX::LIT::doesNominalTypeConformToUncached(
    ASTDecl *decl, TraitType trait, ASTType type,
    llvm::ArrayRef<ConstraintAttr> assumptions, bool *unstable,
    ConstraintFailure *failure, llvm::ArrayRef<ASTDecl *> seenExtensions) {
  if (failure) {
    failure->failed.clear();
    failure->unproven.clear();
  }
  SharedState &state = decl->getState();
  mlir::MLIRContext *context = state.getContext();
  DeclResolver &resolver = state.getDeclResolver();

  // Asked while the declaration's own signature is being read: nothing is
  // known yet, and resolving it again would be a recursion.
  if (decl->getResolvedness() < DeclResolvedness::signature &&
      resolver.isAlreadyProcessing(decl))
    return TriState::Inconclusive;
  if (!resolver.resolve(decl, DeclResolvedness::signature, decl->getLoc()))
    return TriState::No;

  TraitType provided = getProvidedComposition(*decl);
  if (!provided)
    provided = TraitType::get(context, {});
  if (provided == trait)
    return TriState::Yes;

  auto structOp = decl->getOpAs<StructDeclOp>();
  llvm::ArrayRef<mlir::TypedAttr> bindings;
  if (type)
    bindings = type.getParamBindings();
  ParameterEvaluator evaluator =
      structOp && !bindings.empty()
          ? state.getParameterEvaluator(structOp.getInputParams(), bindings)
          : state.getParameterEvaluator();

  // Each provided trait, to the proposition it is provided under (null for
  // unconditionally).
  llvm::SmallDenseMap<TraitSymbolAttr, mlir::TypedAttr, 4> table;
  llvm::ArrayRef<TraitSymbolAttr> providedSymbols = provided.getSymbols();
  llvm::ArrayRef<ConstraintAttr> providedConstraints =
      provided.getConstraints();
  if (!providedConstraints.empty() &&
      providedConstraints.size() != providedSymbols.size())
    llvm::report_fatal_error("trait constraints must be parallel to symbols");
  for (auto [index, symbol] : llvm::enumerate(providedSymbols)) {
    mlir::TypedAttr proposition;
    if (!providedConstraints.empty()) {
      mlir::TypedAttr written = providedConstraints[index].getProposition();
      proposition = evaluator.replace(written);
      // A proposition the bindings cannot rewrite stays as written, and
      // stays open.
      if (!proposition)
        proposition = written;
    }
    table[symbol] = proposition;
  }

  // The struct's own conditional conformances, as written, for the record.
  llvm::SmallDenseMap<TraitSymbolAttr, ConstraintAttr, 4> failureMap;
  if (structOp && failure && !providedConstraints.empty())
    for (auto [symbol, constraint] :
         llvm::zip_equal(providedSymbols, providedConstraints))
      failureMap[symbol] = constraint;

  if (structOp) {
    ExtensionCollector collector(state, decl->getSymbolRef(), unstable);
    collector.collectFrom(decl->getParent());
    for (TraitSymbolAttr symbol : trait.getSymbols()) {
      ASTDecl *traitDecl = resolver.getTraitDecl(TraitType::get(symbol));
      if (!traitDecl)
        llvm::report_fatal_error("a requested trait has no declaration");
      collector.collectFrom(traitDecl->getParent());
    }
    collector.add(seenExtensions);
    for (ASTDecl *extension : collector.getExtensions()) {
      auto extensionOp = extension->getOpAs<ExtensionDeclOp>();
      if (!extensionOp || !collector.resolveSignature(extension))
        continue;
      std::optional<TraitType> added = extensionOp.getCanonicalTrait();
      if (!added || !*added)
        continue;
      // An extension's conformances hold whatever the parameters.
      for (TraitSymbolAttr symbol : added->getSymbols())
        table[symbol] = mlir::TypedAttr();
    }
  }

  llvm::SmallVector<mlir::TypedAttr, 8> assumed;
  for (ConstraintAttr assumption : assumptions)
    assumed.push_back(assumption.getProposition());

  llvm::SmallDenseSet<std::pair<const void *, const void *>, 4> recorded;
  auto record = [&](TraitSymbolAttr symbol, TriState kind) {
    if (!failure)
      return;
    if (kind == TriState::Yes)
      llvm::report_fatal_error("a met conformance is not a failure");
    auto it = failureMap.find(symbol);
    if (it == failureMap.end() || isTriviallyTrueConstraint(it->second))
      return;
    ConstraintAttr constraint = it->second;
    if (!recorded
             .insert({constraint.getLoc().getAsOpaquePointer(),
                      constraint.getProposition().getAsOpaquePointer()})
             .second)
      return;
    (kind == TriState::No ? failure->failed : failure->unproven)
        .push_back(constraint);
  };

  // Only a type parameter bounded by traits may conform by assumption.
  bool isBoundedParameter = false;
  if (type) {
    mlir::Type meta = stripSugar(
        ASTType(getCanonicalType(type.getMlirType())).extractMetaType());
    isBoundedParameter = llvm::isa_and_present<AnyTraitType, TraitType>(meta);
  }

  llvm::ArrayRef<TraitSymbolAttr> requested = trait.getSymbols();
  llvm::ArrayRef<ConstraintAttr> requestedConstraints = trait.getConstraints();
  if (!requestedConstraints.empty() &&
      requestedConstraints.size() != requested.size())
    llvm::report_fatal_error("trait constraints must be parallel to symbols");

  TriState result = TriState::Yes;
  for (auto [index, symbol] : llvm::enumerate(requested)) {
    llvm::SmallVector<mlir::TypedAttr, 8> extended(assumed);
    if (!requestedConstraints.empty()) {
      mlir::TypedAttr condition = requestedConstraints[index].getProposition();
      // Not required where its condition is known not to hold.
      if (isPropositionImplied(condition, assumed) == TriState::No)
        continue;
      extended.push_back(condition);
    }

    if (auto it = table.find(symbol); it != table.end()) {
      mlir::TypedAttr proposition = it->second;
      // A conformance whose condition can never hold is no conformance.
      if (!proposition || !isConstantBool(proposition, false)) {
        TriState answer = !proposition || isConstantBool(proposition, true)
                              ? TriState::Yes
                              : isPropositionImplied(proposition, extended);
        if (answer == TriState::Yes)
          continue;
        if (answer == TriState::Inconclusive) {
          record(symbol, TriState::Inconclusive);
          result = std::min(result, TriState::Inconclusive);
          continue;
        }
      }
    }

    if (!isBoundedParameter) {
      result = TriState::No;
      record(symbol, TriState::No);
      if (!failure)
        return TriState::No;
      continue;
    }
    mlir::TypedAttr query = TypeConformsToTraitAttr::get(
        type.getPValue(), TraitType::get(symbol).getPValue());
    if (isPropositionImplied(query, extended) == TriState::Yes)
      continue;
    record(symbol, TriState::Inconclusive);
    result = std::min(result, TriState::Inconclusive);
    if (!failure)
      return TriState::Inconclusive;
  }
  return result;
}

/// The extensions of the struct `decl` visible from `scope`: those written
/// there or around it, and those its imports brought in.
static llvm::SmallVector<ASTDecl *, 4> findVisibleExtensions(ASTDecl &decl,
                                                             ASTDecl &scope) {
  SharedState &state = decl.getState();
  llvm::SmallVector<ASTDecl *, 4> found;
  auto structOp = decl.getOpAs<StructDeclOp>();
  if (!structOp)
    return found;
  // Extensions are listed under the struct's name as written.
  std::string name = (state.getExtensionName().getValue() +
                      llvm::cast<ASTDeclInterface>(structOp.getOperation())
                          .getDeclName()
                          .getValue())
                         .str();
  DeclLookupResult visible =
      state.lookupAllDeclsWithName(name, scope.getLoc(), &scope,
                                   /*import=*/true);
  if (visible.isFound())
    llvm::append_range(found, visible.getDecls());
  return found;
}

TriState Q::BROX::LIT::doesNominalTypeConformFromScope(
    ASTDecl *decl, TraitType trait, ASTType type,
    llvm::ArrayRef<ConstraintAttr> assumptions, ASTDecl *scope, bool *usedScope,
    ConstraintFailure *failure) {
  // The conditions of the struct's conformances are asked from here too.
  ParserEvaluationContext &evaluation = decl->getState().getEvaluationContext();
  ParserEvaluationContext::QueryScope asked(evaluation, scope);
  unsigned scopeDependent = evaluation.getScopeDependentAnswerCount();
  TriState answer =
      decl->doesNominalTypeConformTo(trait, type, assumptions, failure);
  // A condition met by an extension seen here may fail elsewhere.
  if (usedScope && evaluation.getScopeDependentAnswerCount() != scopeDependent)
    *usedScope = true;
  if (answer == TriState::Yes || !scope || !decl->getOpAs<StructDeclOp>())
    return answer;
  // Another scope may see an extension that this one does not, or none
  // that this one sees: a refusal holds only here.
  if (usedScope)
    *usedScope = true;
  llvm::SmallVector<ASTDecl *, 4> visible =
      findVisibleExtensions(*decl, *scope);
  if (visible.empty())
    return answer;
  return doesNominalTypeConformToUncached(decl, trait, type, assumptions,
                                          /*unstable=*/nullptr, failure,
                                          visible);
}
