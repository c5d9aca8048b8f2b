//===- ParserEvaluationContext.cpp - Folding while parsing ----------------===//
//
// Nothing here reports a diagnostic: what cannot be resolved gives no
// answer and the expression stays unevaluated; the resolution itself
// reports its own errors.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITSymbolTableContext.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

ParserEvaluationContext::~ParserEvaluationContext() = default;

std::optional<ResolvedStructHandle>
ParserEvaluationContext::resolveStructOp(mlir::TypedAttr value, bool) {
  auto typeValue =
      llvm::dyn_cast_if_present<TypeParamAttr>(SugarAttr::strip(value));
  if (!typeValue)
    return std::nullopt;
  auto structType =
      llvm::dyn_cast<StructType>(SugarAttr::strip(typeValue.getTypeValue()));
  if (!structType)
    return std::nullopt;
  DeclResolver &resolver = state.getDeclResolver();
  ASTDecl *decl = resolver.getDeclForTypeSymbol(structType.getSymbol());
  auto structDecl = decl->getOpAs<StructDeclOp>();
  if (!structDecl)
    llvm::report_fatal_error(
        "a struct type's symbol names no struct declaration");
  if (!resolver.resolve(decl, DeclResolvedness::body, decl->getLoc()))
    return std::nullopt;
  return ResolvedStructHandle{
      llvm::cast<StructDeclInterface>(structDecl.getOperation()),
      structType.getParamValues(), decl, nullptr};
}

mlir::Operation *ParserEvaluationContext::resolveConformanceForStruct(
    ResolvedStructHandle handle, TraitSymbolAttr trait) {
  auto *decl = const_cast<ASTDecl *>(handle.astDecl);
  if (!decl || !decl->getOpAs<StructDeclOp>())
    return nullptr;
  DeclResolver &resolver = state.getDeclResolver();
  // Conformances are entered in the struct's scope by its body.
  if (!resolver.resolve(decl, DeclResolvedness::body, decl->getLoc()))
    return nullptr;
  mlir::StringAttr name = mlir::StringAttr::get(
      state.getContext(), Q::getFlattenedSymbolName(trait.getSymbol()));
  llvm::ArrayRef<ASTDecl *> found = decl->lookupInCurrentScope(name);
  if (found.empty())
    return nullptr;
  // A second conformance to one trait has been reported where it was
  // declared; the first one stands.
  ASTDecl *conformance = found.front();
  if (!resolver.resolve(conformance, DeclResolvedness::body,
                        conformance->getLoc()))
    return nullptr;
  return conformance->getOp();
}

void ParserEvaluationContext::withEvaluator(
    llvm::ArrayRef<ParamDeclAttr> decls, llvm::ArrayRef<mlir::TypedAttr> values,
    llvm::function_ref<void(ParameterEvaluator &)> callback) {
  ParameterEvaluator evaluator(decls, values);
  evaluator.setContext(this);
  callback(evaluator);
}

FuncInterface
ParserEvaluationContext::resolveFunctionDecl(mlir::SymbolRefAttr symbol) {
  ASTDecl *decl = state.getDeclResolver().getDeclForFuncSymbol(symbol);
  if (!decl)
    return {};
  return llvm::dyn_cast_if_present<FuncInterface>(decl->getOp());
}

/// The downcast of a type value to a trait type: an upcast when the value
/// is statically known to conform, else an upcast of the downcast to every
/// trait the value's bound and the target hold together.
static std::optional<mlir::TypedAttr> foldDowncast(SharedState &state,
                                                   DowncastAttr downcast) {
  if (mlir::TypedAttr folded = foldDowncastToStructType(downcast))
    return folded;
  auto target = llvm::dyn_cast<TraitType>(SugarAttr::strip(downcast.getType()));
  if (!target)
    return std::nullopt;
  mlir::TypedAttr input = downcast.getInputTypeValue();
  ASTType inputType(input);
  if (inputType.doesConformTo(target, state, {}, nullptr) == TriState::Yes)
    return UpcastAttr::get(downcast.getType(), input);
  auto bound =
      llvm::dyn_cast<TraitType>(SugarAttr::strip(inputType.extractMetaType()));
  if (!bound)
    return std::nullopt;
  // A bound of several traits names no declaration to ask; what it composes
  // is known all the same.
  if (IREmitter::canMetaTypeUpCastTo(state,
                                     mlir::UnknownLoc::get(state.getContext()),
                                     bound, target, nullptr) == TriState::Yes)
    return UpcastAttr::get(downcast.getType(), input);
  llvm::SmallVector<TraitSymbolAttr, 6> symbols(bound.getSymbols());
  llvm::append_range(symbols, target.getSymbols());
  sortAndDeduplicateTraitSymbols(symbols);
  TraitType composed = TraitType::get(state.getContext(), symbols, {});
  mlir::TypedAttr narrowed = DowncastAttr::get(composed, input);
  // A cast the core refuses leaves the downcast as it is.
  if (!narrowed)
    return std::nullopt;
  mlir::TypedAttr result = UpcastAttr::get(downcast.getType(), narrowed);
  if (!result)
    return std::nullopt;
  return result;
}

/// A struct has the traits it declares, under their conditions, and those
/// that the extensions seen from the query's scope add: the traits its
/// declaration lacks are asked of the conformance check that bounds use, so
/// that a bound and a query never disagree.
std::optional<mlir::TypedAttr>
ParserEvaluationContext::evaluateConformsTo(TypeConformsToTraitAttr query) {
  std::optional<ResolvedStructHandle> handle =
      resolveStructOp(query.getTypeValue(), false);
  std::optional<llvm::ArrayRef<TraitSymbolAttr>> symbols =
      query.getTraitSymbols();
  if (!handle || !handle->structDecl || !handle->astDecl || !symbols)
    return query.evaluateWithContext(*this);
  llvm::SmallVector<TraitSymbolAttr, 4> declared, lacking;
  for (TraitSymbolAttr symbol : *symbols)
    (handle->structDecl.lookupConformance(symbol) ? declared : lacking)
        .push_back(symbol);
  if (lacking.empty())
    return query.evaluateWithContext(*this);

  // Another scope may see other extensions: this answer holds only here.
  ++scopeDependentAnswers;
  mlir::MLIRContext *context = state.getContext();
  auto typeValue =
      llvm::cast<TypeParamAttr>(SugarAttr::strip(query.getTypeValue()));
  if (doesNominalTypeConformFromScope(
          const_cast<ASTDecl *>(handle->astDecl),
          TraitType::get(context, lacking),
          ASTType(SugarAttr::strip(typeValue.getTypeValue())), {}, queryScope,
          /*usedScope=*/nullptr) != TriState::Yes)
    return query.evaluateWithContext(*this);
  if (declared.empty())
    return mlir::TypedAttr(SIMDAttr::getScalarBool(context, true));
  auto rest =
      llvm::dyn_cast<TypeConformsToTraitAttr>(TypeConformsToTraitAttr::get(
          query.getTypeValue(), TraitType::get(context, declared).getPValue()));
  if (!rest)
    return std::nullopt;
  return rest.evaluateWithContext(*this);
}

std::optional<mlir::TypedAttr> ParserEvaluationContext::evaluateContextSpecific(
    ContextuallyEvaluatedAttrInterface attr) {
  auto typed = llvm::dyn_cast<mlir::TypedAttr>(mlir::Attribute(attr));
  if (!typed)
    return std::nullopt;
  mlir::TypedAttr stripped = SugarAttr::strip(typed);

  if (auto query = llvm::dyn_cast<TypeConformsToTraitAttr>(stripped)) {
    DeclResolver &resolver = state.getDeclResolver();
    auto lookup = [&](mlir::SymbolRefAttr symbol) {
      auto trait =
          resolver.getDeclForTypeSymbol(symbol)->getOpAs<TraitDeclOp>();
      if (!trait)
        llvm::report_fatal_error("a trait symbol names no trait declaration");
      return trait;
    };
    if (std::optional<mlir::TypedAttr> answer =
            simplifyConformsToAgainstTypeValue(query, lookup))
      return answer;
    return evaluateConformsTo(query);
  }

  if (auto refined = llvm::dyn_cast<IsRefinedTypeAttr>(stripped)) {
    mlir::TypedAttr targetValue = SugarAttr::strip(refined.getTargetType());
    TraitType target;
    if (auto typeValue = llvm::dyn_cast<TypeParamAttr>(targetValue))
      target =
          llvm::dyn_cast<TraitType>(SugarAttr::strip(typeValue.getTypeValue()));
    if (target) {
      TriState answer = ASTType(refined.getSourceType())
                            .doesConformTo(target, state, {}, nullptr);
      if (answer == TriState::Inconclusive)
        return std::nullopt;
      return mlir::TypedAttr(
          SIMDAttr::getScalarBool(state.getContext(), answer == TriState::Yes));
    }
  }

  if (auto downcast = llvm::dyn_cast<DowncastAttr>(stripped))
    return foldDowncast(state, downcast);
  return std::nullopt;
}

mlir::TypedAttr ParserEvaluationContext::fold(mlir::TypedAttr attr) {
  if (auto evaluable =
          llvm::dyn_cast_if_present<ContextuallyEvaluatedAttrInterface>(attr))
    if (std::optional<mlir::TypedAttr> value = evaluateExpression(evaluable))
      if (*value)
        return *value;
  return attr;
}

//===----------------------------------------------------------------------===//
// The shared state's evaluators
//===----------------------------------------------------------------------===//

ParserEvaluationContext &SharedState::getEvaluationContext() {
  if (!impl->evaluationContext) {
    impl->invariantValues =
        std::make_unique<Q::BROX::RewriteInvariantValues>(getContext());
    impl->evaluationContext = std::make_unique<ParserEvaluationContext>(*this);
    impl->evaluationContext->setInvariantValues(impl->invariantValues.get());
  }
  return *impl->evaluationContext;
}

ParameterEvaluator SharedState::getParameterEvaluator() {
  return getParameterEvaluator({}, {});
}

ParameterEvaluator
SharedState::getParameterEvaluator(llvm::ArrayRef<ParamDeclAttr> decls,
                                   llvm::ArrayRef<mlir::TypedAttr> values) {
  ParameterEvaluator evaluator(decls, values);
  evaluator.setContext(&getEvaluationContext());
  return evaluator;
}
