//===- DefaultMethodStubs.cpp - Trait defaults among a struct's methods ---===//
//
// Before a conformance is verified, each default method of the trait is a
// stub among the struct's candidates for the requirement. The stub is
// disabled where the struct implements the method itself and becomes a
// wrapper around the default otherwise. A default that cannot be used (two
// traits give one, an override whose constraints are undecided, a parameter
// named like the struct's) is an error of its own.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/Traits.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

void Q::BROX::LIT::addDefaultTraitFnStubs(DeclResolver &resolver,
                                          ASTDecl &scope, ASTDecl &traitDecl,
                                          TraitSymbolAttr trait) {
  ASTDecl::NameTable *table = traitDecl.getNameTable();
  if (!table)
    return;
  // Listing adds to the scope's table, never to the trait's.
  llvm::SmallVector<std::pair<mlir::StringAttr, ASTDecl *>, 4> defaults;
  for (auto &[name, members] : *table)
    for (ASTDecl *member : members) {
      auto fn = member->getOpAs<FnOp>();
      auto owner = fn ? fn->getParentOfType<TraitDeclOp>() : TraitDeclOp();
      if (!fn || !fn.getDefaultedTraitFn() || fn.getInheritedFrom() || !owner ||
          getFullyResolvedSymbolRef(llvm::cast<mlir::SymbolOpInterface>(
              owner.getOperation())) != trait.getSymbol())
        continue;
      defaults.push_back({name, member});
    }
  for (auto [name, member] : defaults) {
    ASTDecl *copy = resolver.addDecl(member->getOp(), member->getLoc(), name,
                                     &scope, {}, {}, -1);
    copy->setResolvedness(DeclResolvedness::unparsed);
  }
}

/// The methods named like the requirement that the struct and its
/// extensions define: neither inherited wrappers nor stubs.
static llvm::SmallVector<ASTDecl *, 4>
collectOwnMethods(llvm::ArrayRef<ASTDecl *> entries) {
  llvm::SmallVector<ASTDecl *, 4> methods;
  for (ASTDecl *entry : entries) {
    auto fn = entry->getOpAs<FnOp>();
    if (fn && !fn.getInheritedFrom() && !fn.getDefaultedTraitFn())
      methods.push_back(entry);
  }
  return methods;
}

/// The wrapper an earlier trait's default became, when its signature is the
/// one the requirement asks for.
static ASTDecl *findConflictingWrapper(llvm::ArrayRef<ASTDecl *> entries,
                                       FnTypeGeneratorType signature) {
  for (ASTDecl *entry : entries) {
    if (!entry->getOp())
      continue; // disabled
    auto fn = entry->getOpAs<FnOp>();
    if (!fn)
      llvm::report_fatal_error(
          "a struct member named like a trait method must be a function");
    // Only a wrapper names a default; a method of the struct's own that
    // matched was settled before.
    if (!fn.getDefaultFnRef())
      continue;
    if (isEqualCanon(mlir::Type(fn.getFullSignature()), mlir::Type(signature)))
      return entry;
  }
  return nullptr;
}

/// A builder just before the first conformance of `scope`, the struct or
/// the extension that lists the stub, so that wrappers precede every
/// conformance.
static mlir::ImplicitLocOpBuilder wrapperBuilder(ASTDecl &scope) {
  SharedState &state = scope.getState();
  mlir::Location loc = state.translateLocation(scope.getLoc());
  mlir::OpBuilder end = scope.getDeclEndBuilder();
  mlir::Block *body = end.getInsertionBlock();
  for (mlir::Operation &op : *body)
    if (llvm::isa<ConformanceOp>(op))
      return mlir::ImplicitLocOpBuilder(loc, &op);
  llvm::report_fatal_error("a scope listing a default method stub has no "
                           "conformance");
}

mlir::LogicalResult Q::BROX::LIT::signatureResolveDefaultTraitFnStubs(
    ASTDecl &structDecl, ASTDecl &traitDecl, mlir::StringAttr name,
    llvm::ArrayRef<ASTDecl *> candidates,
    ParameterEvaluator &requirementEvaluator,
    ConstraintAttr conformanceConstraint) {
  SharedState &state = structDecl.getState();
  auto traitSymbol = TraitSymbolAttr::get(traitDecl.getSymbolRef());
  mlir::StringAttr traitName = traitDecl.getSymbolRef().getLeafReference();
  ASTType selfType(structDecl.getTypeDeclSelf());

  for (ASTDecl *candidate : candidates) {
    auto stubFn = candidate->getOpAs<FnOp>();
    if (!stubFn || !stubFn.getDefaultedTraitFn())
      continue;
    if (!stubFn->getParentOfType<TraitDeclOp>())
      llvm::report_fatal_error(
          "a default method stub must stand for a trait's method");
    if (stubFn->getDiscardableAttr("sym_namex"))
      continue;

    ASTDecl *traitMethodDecl = state.resolveAndGetFuncDecl(
        getFullyResolvedSymbolRef(stubFn), structDecl.getLoc());
    if (!traitMethodDecl)
      llvm::report_fatal_error("a default method stub's method is missing");
    // Defaults of other traits wait for their own conformances.
    if (traitMethodDecl->getParent() != &traitDecl)
      continue;
    auto traitMethod = traitMethodDecl->getOpAs<FnOp>();

    SyntheticNode locNode(structDecl.getLoc(), AnyValue());
    auto [signature, bindings] =
        getTraitFunctionSignature(structDecl, traitMethod, selfType,
                                  traitSymbol, &locNode, requirementEvaluator);
    // The stub stands where the struct gains the trait, in the struct or in
    // an extension; a method of either replaces it alike.
    ASTDecl &scope =
        candidate->getParent() ? *candidate->getParent() : structDecl;

    // An implementation of the struct's own replaces the default when its
    // constraints follow from the conformance's.
    llvm::SmallVector<ASTDecl *, 4> ownMethods = collectOwnMethods(candidates);
    ASTDecl *chosen = nullptr;
    if (!ownMethods.empty()) {
      OverloadSet overloads(name.getValue(), ownMethods, std::move(bindings),
                            CallSyntax::kMethodCallSynthetic);
      chosen =
          overloads.filterOverloadSetForValueType(ASTType(signature)).second;
    }
    if (auto chosenFn = chosen ? chosen->getOpAs<FnOp>() : FnOp()) {
      TriState discharged =
          canDischargeMethodConstraints(chosenFn, conformanceConstraint);
      if (discharged == TriState::Inconclusive) {
        state.emitError(chosen->getLoc(),
                        "method '" + name.getValue() +
                            "' has constraints that cannot be proven or "
                            "disproven from conformance constraint; all "
                            "candidates must have provable or contradicted "
                            "constraints");
        return mlir::failure();
      }
      if (discharged == TriState::Yes) {
        candidate->markDisabled();
        continue;
      }
    }

    if (ASTDecl *earlier = findConflictingWrapper(candidates, signature)) {
      auto earlierFn = earlier->getOpAs<FnOp>();
      ASTDecl *otherDefault = state.resolveAndGetFuncDecl(
          *earlierFn.getDefaultFnRef(), structDecl.getLoc());
      if (!otherDefault || !otherDefault->getParent())
        llvm::report_fatal_error("a default method wrapper's default is "
                                 "missing");
      mlir::StringAttr otherName =
          otherDefault->getParent()->getSymbolRef().getLeafReference();
      llvm::StringRef methodName =
          traitMethod.getSourceName().value_or(name.getValue());
      ZarnInflightDiag diag = state.emitError(
          structDecl.getLoc(),
          "trait method requirement '" + methodName +
              "' has conflicting default implementations in '" +
              otherName.getValue() + "' and '" + traitName.getValue() +
              "'; you must implement it manually");
      diag.attachNote(*otherDefault)
          << "original default implementation from trait '"
          << otherName.getValue() << "' here";
      diag.attachNote(*traitMethodDecl)
          << "conflicting implementation from trait '" << traitName.getValue()
          << "' here";
      earlier->setErroneous();
      return mlir::failure();
    }

    // The wrapper declares the default's parameters in the struct's scope.
    if (PogListAttr params =
            traitMethod.getFuncTypeGenerator().getParamListAttrs()) {
      for (PogMetadataAttr param : params.getPogs()) {
        llvm::ArrayRef<ASTDecl *> found =
            structDecl.lookupInCurrentScope(param.getName());
        if (found.size() != 1 || !llvm::isa_and_present<ParamDeclRefAttr>(
                                     found.front()->getCompiledValue()))
          continue;
        state.emitError(structDecl.getLoc(),
                        "name conflict between parameter '" +
                            param.getName().getValue() +
                            "' in the default trait method and a parameter "
                            "in the struct")
                .attachNote(*traitMethodDecl)
            << "trait method declared here";
        return mlir::failure();
      }
    }

    mlir::ImplicitLocOpBuilder builder = wrapperBuilder(scope);
    FnOp wrapper = StructEmitter(structDecl)
                       .synthesizeDefaultTraitMethodWrapper(
                           *candidate, name.getValue(), signature, traitMethod,
                           traitMethodDecl, builder, traitName.getValue(),
                           conformanceConstraint);
    if (!wrapper)
      llvm::report_fatal_error("a default method wrapper clashes with a "
                               "member of the struct");
  }
  return mlir::success();
}
