//===- ConformanceVerification.cpp - Checking a struct against a trait ----===//
//
// A conformance declaration promises that a struct implements a trait. The
// check walks the trait's requirements in the order the trait declares them
// and fills the conformance body with its witness table: the struct's method
// for each required method and its value for each compile-time member. Each
// unmet requirement becomes a note on one pending error, so that the user
// sees every missing member at once.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/StabilityMarkers.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <optional>
#include <utility>

using namespace Q::BROX::LIT;
using Q::BROX::ConformanceOp;
using Q::BROX::ConstraintAttr;
using Q::BROX::ParamDeclRefAttr;
using Q::BROX::ParameterEvaluator;
using Q::BROX::ParamType;
using Q::BROX::TraitSymbolAttr;
using Q::BROX::TriState;

//===----------------------------------------------------------------------===//
// Requirement signatures and constraint discharge
//===----------------------------------------------------------------------===//

std::pair<FnTypeGeneratorType, ParamBindings>
Q::BROX::LIT::getTraitFunctionSignature(ASTDecl &decl, FnOp traitMethod,
                                        ASTType selfType, TraitSymbolAttr trait,
                                        const ExprNode *locNode,
                                        ParameterEvaluator &evaluator) {
  SharedState &state = decl.getState();
  DeclResolver &resolver = state.getDeclResolver();
  ASTDecl *traitDecl = resolver.getDeclForTypeSymbol(trait.getSymbol());
  if (!traitDecl || !resolver.resolve(traitDecl, DeclResolvedness::signature,
                                      locNode->getLoc()))
    llvm::report_fatal_error("the trait of a method requirement must resolve");
  auto traitOp = traitDecl->getOpAs<TraitDeclOp>();
  if (!traitOp)
    llvm::report_fatal_error("a method requirement belongs to a trait");
  TraitType canonical = traitOp.getCanonicalTrait();

  FnTypeGeneratorType full = traitMethod.getFullSignature();
  if (!full || full.getInputParamTypes().empty())
    llvm::report_fatal_error(
        "a trait method's full signature starts with the trait's self");

  // The self input takes the conforming type; the method's own parameters
  // stay parameters of the result.
  llvm::SmallVector<mlir::TypedAttr, 6> values;
  values.push_back(
      TypeParamAttr::get(selfType.getMlirType(), mlir::Type(canonical)));
  for (mlir::Type input : full.getInputParamTypes().drop_front())
    values.push_back(UnboundAttr::get(input));

  ParamBindings bindings =
      ParamBindings::getForDeclaredType(decl, selfType, locNode, mlir::Type());
  // The requirement's parameters must not be filled from their defaults
  // while candidates are matched against it.
  if (bindings.getBindingKind() < ParamBindings::kWithEllipsis)
    bindings.setBindingKind(ParamBindings::kWithEllipsis);

  auto dropped = [&] {
    mlir::InFlightDiagnostic diag =
        mlir::emitError(state.translateLocation(locNode->getLoc()));
    diag.abandon();
    return diag;
  };
  FnTypeGeneratorType specialized(full.getSpecializedGenerator(
      values, &state.getEvaluationContext(),
      llvm::function_ref<mlir::InFlightDiagnostic()>(dropped)));
  if (!specialized)
    llvm::report_fatal_error(
        "a trait method's signature must specialise for the conforming type");
  auto result = llvm::dyn_cast_if_present<FuncTypeGeneratorType>(
      evaluator.replace(mlir::Type(specialized)));
  if (!result)
    llvm::report_fatal_error(
        "a trait method's signature must survive the requirement bindings");
  return {FnTypeGeneratorType(result), std::move(bindings)};
}

TriState Q::BROX::LIT::canDischargeMethodConstraints(
    FnOp candidate, ConstraintAttr conformanceConstraint,
    ConstraintAttr *contradicted) {
  FnTypeGeneratorType signature = candidate.getFuncTypeGenerator();
  PogListAttr params =
      signature ? signature.getParamListAttrs() : PogListAttr();
  if (!params || params.getBodyConstraints().empty())
    return TriState::Yes;

  mlir::TypedAttr assumption = conformanceConstraint
                                   ? conformanceConstraint.getProposition()
                                   : mlir::TypedAttr(SIMDAttr::getScalarBool(
                                         candidate.getContext(), true));
  assumption = getCanonicalAttr(assumption);
  TriState answer = TriState::Yes;
  for (ConstraintAttr body : params.getBodyConstraints()) {
    switch (isPropositionImplied(getCanonicalAttr(body.getProposition()),
                                 assumption)) {
    case TriState::No:
      if (contradicted)
        *contradicted = body;
      return TriState::No;
    case TriState::Inconclusive:
      answer = TriState::Inconclusive;
      break;
    case TriState::Yes:
      break;
    }
  }
  return answer;
}

//===----------------------------------------------------------------------===//
// Verification
//===----------------------------------------------------------------------===//

namespace {

/// One verification of one conformance: the requirement evaluator, the
/// pending error and the flags live exactly as long as it.
class ConformanceVerifier {
public:
  ConformanceVerifier(ASTDecl &structDecl, TraitSymbolAttr trait,
                      std::optional<ZarnInflightDiag> &diag,
                      ConformanceOp conformance, ASTDecl &conformanceDecl)
      : structDecl(structDecl), trait(trait), diag(diag),
        conformance(conformance), conformanceDecl(conformanceDecl),
        state(structDecl.getState()), resolver(state.getDeclResolver()),
        evaluator(state.getParameterEvaluator()),
        emitter(structDecl, EC_TraitConformance),
        constraint(conformance.getConstraintAttr()),
        builder(conformance.getLoc(), conformance.getOperation()) {}

  bool run();

private:
  void collectExtensions();
  bool checkRegisterPassability();
  /// Whether the method requirement `requirement` is met; a failed
  /// resolution counts as met and raises `resolutionFailed`.
  bool checkMethod(mlir::StringAttr name, ASTDecl &requirement);
  bool checkMember(mlir::StringAttr name, ASTDecl &requirement);
  /// Whether the method chosen for a requirement returns what the
  /// requirement does; reports it at the method when it does not.
  bool checkResultType(mlir::StringAttr name, FnTypeGeneratorType required,
                       ASTDecl &chosen);
  /// The value of a member the struct took over from the trait's default.
  mlir::TypedAttr instantiateDefaultedMember(ASTDecl &member);
  /// A member's value naming a parameter, seen with the traits the
  /// conformance's condition assumes of that parameter: the member meets a
  /// bound only the condition gives it.
  mlir::TypedAttr refineByCondition(mlir::TypedAttr value,
                                    llvm::ArrayRef<ConstraintAttr> assumptions);
  void addTraitNotes();
  /// Lets the pending error go unreported.
  void dropPendingError();
  const ExprNode *syntheticNodeAt(llvm::SMLoc loc) {
    return state.allocPersistent<SyntheticNode>(loc, AnyValue());
  }
  ZarnInflightDiag &pending() {
    if (!diag)
      llvm::report_fatal_error("a requirement note needs the pending error");
    return *diag;
  }

  ASTDecl &structDecl;
  TraitSymbolAttr trait;
  std::optional<ZarnInflightDiag> &diag;
  ConformanceOp conformance;
  ASTDecl &conformanceDecl;
  SharedState &state;
  DeclResolver &resolver;
  ParameterEvaluator evaluator;
  IREmitter emitter;
  ConstraintAttr constraint;
  mlir::ImplicitLocOpBuilder builder;

  ASTDecl *traitDecl = nullptr;
  ASTType selfType;
  llvm::SmallVector<ASTDecl *, 2> extensions;
  bool resolutionFailed = false;
  /// A stub resolution reported an error of its own; nothing more is said.
  bool specificErrorReported = false;
};

} // namespace

/// The file module around `decl`, where extensions are entered.
static ASTDecl *getEnclosingFileModule(ASTDecl *decl) {
  return decl ? decl->getNearestDeclOfType<FileModuleOp>() : nullptr;
}

void ConformanceVerifier::collectExtensions() {
  llvm::SmallPtrSet<ASTDecl *, 4> found;
  mlir::SymbolRefAttr structSymbol = structDecl.getSymbolRef();
  if (ASTDecl *module = getEnclosingFileModule(&structDecl))
    module->findExtensionsInScopeForStruct(structSymbol, found, trait);
  if (ASTDecl *module = getEnclosingFileModule(
          resolver.getDeclForTypeSymbol(trait.getSymbol())))
    module->findExtensionsInScopeForStruct(structSymbol, found, trait);
  // An extension in a third module, one that imports both the struct and
  // the trait, declares the conformance where it is written: the witnesses
  // are looked for there too.
  if (ASTDecl *module = getEnclosingFileModule(&conformanceDecl))
    module->findExtensionsInScopeForStruct(structSymbol, found, trait);
  if (found.size() < 2) {
    extensions.assign(found.begin(), found.end());
    return;
  }
  // The set has no order of its own; candidates are offered in the order
  // the extensions were declared, the same on every run. One pass picks
  // them out of the declarations in that order and stops at the last.
  for (ASTDecl *decl : resolver.getAllDecls())
    if (found.contains(decl)) {
      extensions.push_back(decl);
      if (extensions.size() == found.size())
        return;
    }
  llvm::report_fatal_error("an extension that the resolver did not declare");
}

bool ConformanceVerifier::checkRegisterPassability() {
  auto traitOp = traitDecl->getOpAs<TraitDeclOp>();
  auto structOp = structDecl.getOpAs<StructDeclOp>();
  TypeConvention traitConvention = traitOp.getConvention();
  if ((traitConvention != TypeConvention::register_passable &&
       traitConvention != TypeConvention::register_passable_trivial) ||
      structOp.getConvention() != TypeConvention::memory_only)
    return true;
  // A memory-only struct may still be register passable exactly where the
  // conformance applies.
  ConstraintAttr passable = structOp.getRegisterPassableConstraintAttr();
  if (passable && constraint &&
      isPropositionImplied(passable.getProposition(),
                           constraint.getProposition()) == TriState::Yes)
    return true;
  diag.emplace(state.emitError(structDecl.getLoc(),
                               "a struct must be register passable in order "
                               "to inherit from a register passable trait"));
  return false;
}

void ConformanceVerifier::dropPendingError() {
  if (!diag)
    return;
  diag->abandon();
  diag.reset();
}

bool ConformanceVerifier::run() {
  mlir::Region &body = conformance.getBody();
  if (body.empty())
    body.emplaceBlock();
  // Witnesses mean an earlier pass built the table; a failed pass left its
  // mark on the declaration and fails again without a second report.
  if (conformanceDecl.isErroneous())
    return false;
  if (!body.front().empty())
    return true;
  builder.setInsertionPointToEnd(&body.front());

  if (!structDecl.getOpAs<StructDeclOp>())
    llvm::report_fatal_error("conformances are verified for structs");
  llvm::SMLoc structLoc = structDecl.getLoc();
  if (!resolver.resolve(&structDecl, DeclResolvedness::body, structLoc))
    return false;

  collectExtensions();
  selfType = ASTType(structDecl.getTypeDeclSelf());
  traitDecl = resolver.getDeclForTypeSymbol(trait.getSymbol());
  if (!traitDecl || !traitDecl->getOpAs<TraitDeclOp>())
    llvm::report_fatal_error("a conformance names a trait declaration");

  if (!resolver.resolve(traitDecl, DeclResolvedness::body, structLoc))
    return false;
  // The table may grow while members resolve; work on what it holds now.
  llvm::SmallVector<std::pair<mlir::StringAttr, llvm::SmallVector<ASTDecl *>>>
      requirements;
  if (ASTDecl::NameTable *table = traitDecl->getNameTable())
    for (auto &[name, decls] : *table)
      requirements.emplace_back(
          name, llvm::SmallVector<ASTDecl *>(decls.begin(), decls.end()));
  for (auto &[name, decls] : requirements)
    for (ASTDecl *decl : decls)
      if (!resolver.resolve(decl, DeclResolvedness::signature, decl->getLoc()))
        return false;

  if (!checkRegisterPassability())
    return false;
  // The witnesses stand for the struct only where the conformance holds,
  // so they are matched under its condition.
  if (constraint && !isTriviallyTrueConstraint(constraint))
    conformanceDecl.insertKnownAssumptions({constraint});

  auto traitSelf =
      llvm::dyn_cast_if_present<ParamType>(traitDecl->getTypeDeclSelf());
  ParamDeclRefAttr selfRef = traitSelf
                                 ? extractParamDeclRef(traitSelf.getParam())
                                 : ParamDeclRefAttr();
  if (!selfRef)
    llvm::report_fatal_error("a trait's self type refers to its parameter");
  evaluator.setDeclBinding(selfRef.getName(), selfType.getPValue());

  diag.emplace(state.emitError(structLoc, ""));
  *diag << selfType << " does not implement all requirements for "
        << ASTType(mlir::Type(TraitType::get(trait)));

  bool allMet = true;
  for (auto &[name, decls] : requirements) {
    for (ASTDecl *decl : decls) {
      bool met = true;
      if (decl->getOpAs<FnOp>())
        met = checkMethod(name, *decl);
      else if (decl->getOpAs<AliasDeclOp>())
        met = checkMember(name, *decl);
      if (specificErrorReported) {
        dropPendingError();
        return false;
      }
      if (!met) {
        allMet = false;
        break;
      }
    }
    if (resolutionFailed) {
      dropPendingError();
      return false;
    }
  }

  if (allMet) {
    dropPendingError();
    return true;
  }
  addTraitNotes();
  return false;
}

void ConformanceVerifier::addTraitNotes() {
  ZarnInflightDiag &error = pending();
  error.attachNote(*traitDecl)
      << "trait " << ASTType(mlir::Type(TraitType::get(trait)))
      << " declared here";
  // An extension keeps the lineage of the traits it adds on its own record.
  ASTDecl *owner = conformanceDecl.getParent();
  if (!owner || !owner->getOpAs<ExtensionDeclOp>())
    owner = &structDecl;
  ASTDecl::ConformanceLineage *lineage =
      owner->getTraitConformanceLineage(/*create=*/false);
  if (!lineage)
    return;
  auto found = lineage->find(trait);
  if (found == lineage->end() || found->second.first == trait)
    return;
  ASTDecl *through =
      resolver.getDeclForTypeSymbolIfExists(found->second.first.getSymbol());
  if (!through)
    return;
  error.attachNote(*through)
      << "inherited through '" << through->getUserNameIfOperation().value_or("")
      << "' here";
}

bool ConformanceVerifier::checkMember(mlir::StringAttr name,
                                      ASTDecl &requirement) {
  auto required = requirement.getOpAs<AliasDeclOp>();
  if (required.getInheritedFrom())
    return true;
  llvm::SMLoc structLoc = structDecl.getLoc();
  if (!resolver.resolve(&requirement, DeclResolvedness::signature, structLoc)) {
    resolutionFailed = true;
    return true;
  }
  required = requirement.getOpAs<AliasDeclOp>();
  mlir::Type requiredType = evaluator.replace(required.getType());
  if (!requiredType)
    requiredType = required.getType();

  // Members are the struct's own: an extension cannot supply one.
  llvm::ArrayRef<ASTDecl *> found = structDecl.lookupInCurrentScope(name);
  if (found.empty() || !found.front()->getOpAs<AliasDeclOp>()) {
    pending().attachNote(requirement)
        << "required member '" << name.getValue() << "' is not specified";
    return false;
  }
  ASTDecl &member = *found.front();

  mlir::TypedAttr value;
  if (member.getOpAs<AliasDeclOp>().getDefaultedAssociatedAlias()) {
    value = instantiateDefaultedMember(member);
  } else {
    if (!resolver.resolve(&member, DeclResolvedness::signature, structLoc)) {
      resolutionFailed = true;
      return true;
    }
    auto alias = member.getOpAs<AliasDeclOp>();
    mlir::TypedAttr written = alias ? alias.getValueAttr() : mlir::TypedAttr();
    if (!written)
      llvm::report_fatal_error("a struct's compile-time member has a value");

    llvm::SmallVector<ConstraintAttr, 1> assumptions;
    if (constraint)
      assumptions.push_back(constraint);
    written = refineByCondition(written, assumptions);
    ASTExprAnd<CValue> presented{CValue(PValue(written)),
                                 syntheticNodeAt(member.getLoc())};
    if (!IREmitter::canImplicitlyConvertToType(presented, requiredType,
                                               structDecl, assumptions)) {
      pending().attachNote(requirement)
          << "comptime member '" << name.getValue() << "' type "
          << ASTType(alias.getType())
          << " does not conform to trait's required type "
          << ASTType(requiredType);
      return false;
    }
    ExprDest dest(ASTType(requiredType), EC_ComptimeInitializer);
    CValue converted = emitter.emitImplicitConversionToType(
        presented, ASTType(requiredType), dest, assumptions);
    value = converted ? converted.getIfPValue().get() : mlir::TypedAttr();
    if (!value) {
      // The conversion reported why; the requirement is not checked further.
      resolutionFailed = true;
      return true;
    }
  }

  checkStableTraitMemberImplementation(structDecl, *traitDecl, member,
                                       requirement, state);
  Q::BROX::WitnessOp::create(builder, name, value);
  // Requirements after this one see the struct's choice for it.
  evaluator.setDeclBinding(required.getParamDecl(), value, /*overwrite=*/true);
  return true;
}

mlir::TypedAttr ConformanceVerifier::refineByCondition(
    mlir::TypedAttr value, llvm::ArrayRef<ConstraintAttr> assumptions) {
  if (assumptions.empty())
    return value;
  ParamDeclRefAttr param = extractParamDeclRef(value);
  auto current =
      llvm::dyn_cast<TraitType>(Q::BROX::getCanonicalType(value.getType()));
  if (!param || !current)
    return value;
  TraitType bound = getTraitBoundFromAssumptions(param, state, assumptions);
  if (!bound)
    return value;
  llvm::SmallVector<TraitSymbolAttr, 4> symbols(current.getSymbols());
  llvm::append_range(symbols, bound.getSymbols());
  sortAndDeduplicateTraitSymbols(symbols);
  if (symbols.size() <= current.getSymbols().size())
    return value;
  auto composed = TraitType::get(value.getContext(), symbols);
  mlir::TypedAttr narrowed = Q::BROX::DowncastAttr::get(composed, value);
  return narrowed ? narrowed : value;
}

mlir::TypedAttr
ConformanceVerifier::instantiateDefaultedMember(ASTDecl &member) {
  auto original = member.getOpAs<AliasDeclOp>();
  if (member.getResolvedness() == DeclResolvedness::body)
    return original.getValueAttr();

  auto structOp = structDecl.getOpAs<StructDeclOp>();
  mlir::Operation *instance = original.getOperation();
  // The default is the trait's own alias; the struct gets its copy. A copy
  // the struct holds already is specialised where it is, so that the struct
  // never has two aliases of one name.
  if (original->getParentOp() != structOp.getOperation()) {
    mlir::Block &structBody = structOp->getRegion(0).front();
    auto firstConformance = llvm::find_if(structBody, [](mlir::Operation &op) {
      return llvm::isa<ConformanceOp>(op);
    });
    mlir::OpBuilder cloner(structOp.getContext());
    if (firstConformance != structBody.end())
      cloner.setInsertionPoint(&*firstConformance);
    else
      cloner.setInsertionPointToEnd(&structBody);
    instance = cloner.clone(*original.getOperation());
  }

  llvm::SmallVector<mlir::NamedAttribute> specialized;
  for (mlir::NamedAttribute attr : instance->getAttrDictionary()) {
    mlir::Attribute replaced = evaluator.replace(attr.getValue());
    specialized.emplace_back(attr.getName(),
                             replaced ? replaced : attr.getValue());
  }
  instance->setAttrs(
      mlir::DictionaryAttr::get(structOp.getContext(), specialized));

  member.replaceValue(instance);
  member.setResolvedness(DeclResolvedness::body);
  mlir::TypedAttr value = llvm::cast<AliasDeclOp>(instance).getValueAttr();
  if (!value)
    llvm::report_fatal_error("a defaulted compile-time member has a value");
  return value;
}

bool ConformanceVerifier::checkMethod(mlir::StringAttr name,
                                      ASTDecl &requirement) {
  auto required = requirement.getOpAs<FnOp>();
  if (required.getInheritedFrom())
    return true;
  llvm::SMLoc structLoc = structDecl.getLoc();

  llvm::SmallVector<ASTDecl *, 4> candidates;
  llvm::append_range(candidates, structDecl.lookupInCurrentScope(name));
  for (ASTDecl *extension : extensions) {
    if (!resolver.resolve(extension, DeclResolvedness::body, structLoc)) {
      resolutionFailed = true;
      return true;
    }
    llvm::append_range(candidates, extension->lookupInCurrentScope(name));
  }
  if (candidates.empty()) {
    pending().attachNote(requirement)
        << "required function '" << name.getValue() << "' is not implemented";
    return false;
  }

  for (ASTDecl *candidate : candidates) {
    auto fn = candidate->getOpAs<FnOp>();
    if (fn && (fn.getInheritedFrom() || fn.getDefaultedTraitFn()))
      continue;
    if (!resolver.resolve(candidate, DeclResolvedness::signature, structLoc)) {
      resolutionFailed = true;
      return true;
    }
  }
  if (mlir::failed(signatureResolveDefaultTraitFnStubs(
          structDecl, *traitDecl, name, candidates, evaluator, constraint))) {
    specificErrorReported = true;
    return false;
  }
  for (ASTDecl *candidate : candidates)
    if (!resolver.resolve(candidate, DeclResolvedness::signature, structLoc)) {
      resolutionFailed = true;
      return true;
    }

  auto [signature, bindings] =
      getTraitFunctionSignature(conformanceDecl, required, selfType, trait,
                                syntheticNodeAt(structLoc), evaluator);

  llvm::SmallVector<ASTDecl *, 4> provable;
  llvm::SmallVector<ASTDecl *, 2> unprovable;
  llvm::SmallVector<ConstraintAttr, 2> contradicted;
  for (ASTDecl *candidate : candidates) {
    auto fn = candidate->getOpAs<FnOp>();
    if (!fn) {
      provable.push_back(candidate);
      continue;
    }
    if (OverloadSet::isNeverCallableSynthesizedCandidate(*candidate))
      continue;
    ConstraintAttr refuted;
    switch (canDischargeMethodConstraints(fn, constraint, &refuted)) {
    case TriState::Yes:
      provable.push_back(candidate);
      break;
    case TriState::Inconclusive:
      unprovable.push_back(candidate);
      break;
    case TriState::No:
      contradicted.push_back(refuted);
      break;
    }
  }

  if (!unprovable.empty()) {
    OverloadSet set(
        name.getValue(), unprovable,
        ParamBindings::getForDeclaredType(
            structDecl, selfType, syntheticNodeAt(structLoc), mlir::Type()),
        CallSyntax::kMethodCallSynthetic);
    if (set.filterOverloadSetForValueType(ASTType(mlir::Type(signature)))
            .first) {
      ZarnInflightDiag &error = pending();
      for (ASTDecl *candidate : unprovable)
        error.attachNote(*candidate)
            << "method '" << name.getValue()
            << "' has constraints that cannot be proven or disproven from "
               "conformance constraint";
      error.attachNote(requirement) << "required by trait method here";
      return false;
    }
  }

  if (!provable.empty()) {
    OverloadSet set(name.getValue(), provable, std::move(bindings),
                    CallSyntax::kMethodCallSynthetic);
    // Rejected candidates are explained on the pending error, below a note
    // at the requirement.
    auto notes = [&](llvm::SMLoc) -> ZarnInflightDiag & {
      ZarnInflightDiag &error = pending();
      error.attachNote(requirement);
      return error;
    };
    auto [chosen, chosenDecl] = set.filterOverloadSetForValueType(
        ASTType(mlir::Type(signature)), notes);
    if (!chosen)
      return false;
    if (chosenDecl && !checkResultType(name, signature, *chosenDecl))
      return false;
    if (chosenDecl)
      checkStableTraitMemberImplementation(structDecl, *traitDecl, *chosenDecl,
                                           requirement, state);
    Q::BROX::WitnessOp::create(builder, required.getSymNameAttr(),
                               chosen.get());
    return true;
  }

  ZarnInflightDiag &error = pending();
  if (!contradicted.empty()) {
    for (ConstraintAttr refuted : contradicted) {
      error.attachNote(refuted.getLoc(), refuted.getProposition())
          << "constraint declared here evaluated to False, expected "
          << refuted.getProposition();
      if (mlir::StringAttr message = refuted.getMessage())
        error << ": " << message.getValue();
    }
    error.attachNote(requirement) << "required by trait method here";
    return false;
  }
  error.attachNote(requirement)
      << "required function '" << name.getValue() << "' is not implemented";
  return false;
}

/// The result type a signature declares, when it does not depend on a
/// parameter.
static mlir::Type getClosedResultType(FnTypeGeneratorType signature) {
  mlir::Type result =
      signature ? signature.getBody().getUserResultType() : mlir::Type();
  if (!result || Q::BROX::isParameterizedType(result))
    return {};
  return result;
}

bool ConformanceVerifier::checkResultType(mlir::StringAttr name,
                                          FnTypeGeneratorType required,
                                          ASTDecl &chosen) {
  auto fn = chosen.getOpAs<FnOp>();
  FnTypeGeneratorType own = fn ? fn.getFullSignature() : FnTypeGeneratorType();
  // A result that converts to the required one only by a call would have
  // to be converted behind every generic call through the trait, which no
  // call emits: the requirement takes the same result type, or one that
  // is it by retyping alone. Results that still depend on parameters are
  // left to the overload filter.
  mlir::Type wanted = getClosedResultType(required);
  mlir::Type given = getClosedResultType(own);
  if (!wanted || !given)
    return true;
  // A reference result stands for its value: the overload filter allowed
  // it only where what it refers to may be copied.
  if (bitEnumContainsAll(own.getBody().getFnEffects(),
                         Q::BROX::FnEffects::refresult) &&
      !bitEnumContainsAll(required.getBody().getFnEffects(),
                          Q::BROX::FnEffects::refresult))
    if (mlir::Type referenced = ASTType(given).getReferenceElementType())
      given = referenced;
  llvm::SmallVector<ConstraintAttr, 1> assumptions;
  if (constraint)
    assumptions.push_back(constraint);
  bool same =
      ASTType(given).isEqualCanon(ASTType(wanted)) ||
      IREmitter::canZeroCostConvert(ASTType(given), ASTType(wanted), state,
                                    structDecl, assumptions) == TriState::Yes;
  if (same)
    return true;
  state.emitError(chosen.getLoc(), "")
      << "method '" << name.getValue() << "' of " << selfType
      << " has signature " << ASTType(mlir::Type(own)) << ", but trait "
      << ASTType(mlir::Type(TraitType::get(trait))) << " requires "
      << ASTType(mlir::Type(required)) << "; give it the trait's result type";
  specificErrorReported = true;
  return false;
}

bool Q::BROX::LIT::verifyAndBuildConformance(
    ASTDecl &structDecl, TraitSymbolAttr trait,
    std::optional<ZarnInflightDiag> &diag, ConformanceOp conformance,
    ASTDecl &conformanceDecl) {
  ConformanceVerifier verifier(structDecl, trait, diag, conformance,
                               conformanceDecl);
  bool conforms = verifier.run();
  // The outcome is kept: a conformance that failed never passes later.
  if (!conforms)
    conformanceDecl.setErroneous();
  return conforms;
}
