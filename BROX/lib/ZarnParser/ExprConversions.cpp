//===- ExprConversions.cpp - Conversions of values between types ----------===//

#include "BROX/ZarnParser/ExprConversions.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

TriState IREmitter::canZeroCostConvert(ASTType from, ASTType to, SharedState &,
                                       ASTDecl &,
                                       llvm::ArrayRef<ConstraintAttr>) {
  if (!from || !to)
    return TriState::No;
  return from.isEqualCanon(to) ? TriState::Yes : TriState::No;
}

/// Whether the traits of `bound` and their compositions hold every trait
/// of `target`.
static bool boundHoldsTraits(SharedState &state, TraitType bound,
                             TraitType target) {
  DeclResolver &resolver = state.getDeclResolver();
  llvm::SmallVector<TraitSymbolAttr, 6> held(bound.getSymbols());
  canonicalizeTraitCompositionSymbols(
      held, [&](mlir::SymbolRefAttr symbol) -> TraitDeclOp {
        ASTDecl *decl = resolver.getDeclForTypeSymbolIfExists(symbol);
        return decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp();
      });
  return llvm::all_of(target.getSymbols(), [&](TraitSymbolAttr symbol) {
    return llvm::is_contained(held, symbol);
  });
}

std::optional<TriState>
IREmitter::canMetaTypeUpCastTo(SharedState &state, mlir::Location,
                               ASTType source, ASTType target, ASTDecl *decl,
                               bool *usedAssumptions, ConstraintFailure *) {
  if (usedAssumptions)
    *usedAssumptions = false;
  if (!source || !target)
    return std::nullopt;
  if (isEqualCanon(source, target))
    return TriState::Yes;
  auto trait = llvm::dyn_cast<TraitType>(SugarAttr::strip(target));
  if (!trait)
    return std::nullopt;
  mlir::Type stripped = SugarAttr::strip(source);
  // A struct has the traits it declares conformance to.
  if (auto structMeta = llvm::dyn_cast<StructMetaType>(stripped)) {
    if (!decl || !decl->getOpAs<StructDeclOp>())
      decl = state.getDeclResolver().getDeclForTypeSymbolIfExists(
          structMeta.getSymbol());
    if (!decl || !decl->getOpAs<StructDeclOp>())
      return std::nullopt;
    return decl->doesNominalTypeConformTo(trait, ASTType(structMeta.getType()),
                                          {});
  }
  // A value bounded by traits has those traits and what they compose.
  if (auto bound = llvm::dyn_cast<TraitType>(stripped))
    return boundHoldsTraits(state, bound, trait) ? TriState::Yes : TriState::No;
  // The traits of other types are declared by their extensions, which the
  // signature resolution reads.
  return std::nullopt;
}

// Interim forms until the conversions land in this file.
bool Q::BROX::LIT::checkConventionsConvertible(ArgConvention, ArgConvention) {
  return false;
}
std::optional<bool> Q::BROX::LIT::isValidUpCastToTypeType(SharedState &,
                                                          ASTType, ASTType) {
  return std::nullopt;
}
bool Q::BROX::LIT::canZeroCostConvertFnTypes(FnTypeGeneratorType,
                                             FnTypeGeneratorType) {
  return false;
}
TriState Q::BROX::LIT::canProveBodyConstraints(GeneratorType, GeneratorType,
                                               ASTDecl &,
                                               llvm::ArrayRef<ConstraintAttr>) {
  return TriState::No;
}
PValue Q::BROX::LIT::emitFullConstraintDischarge(PValue value, SharedState &) {
  return value;
}
mlir::TypedAttr Q::BROX::LIT::stripTypeValueCasts(mlir::TypedAttr value) {
  return value;
}
FnMetadataAttr Q::BROX::LIT::withoutCaptureOrigins(FnMetadataAttr metadata) {
  return metadata;
}
void ConversionFailure::reset() {
  reason = Reason::None;
  failed.clear();
  unproven.clear();
}
void ConversionFailure::setUnsatisfiedConformance(
    llvm::ArrayRef<ConstraintAttr> failedConstraints,
    llvm::ArrayRef<ConstraintAttr> unprovenConstraints) {
  reason = Reason::UnsatisfiedConformance;
  failed.assign(failedConstraints.begin(), failedConstraints.end());
  unproven.assign(unprovenConstraints.begin(), unprovenConstraints.end());
}
void ConversionFailure::addExplanation(ZarnInflightDiag &) && {}
PValue IREmitter::emitZeroCostConvert(PValue value, ASTType, SharedState &) {
  return value;
}
CValue IREmitter::emitZeroCostConvert(ASTExprAnd<CValue> value, ASTType) {
  return value.ir;
}
std::optional<PValue>
IREmitter::emitTypeValueUpCastToTrait(ASTExprAnd<CValue>, ASTType) {
  return std::nullopt;
}
PValue IREmitter::bindNonStructTypeToTrait(ASTExprAnd<CValue>, TraitType) {
  return {};
}
bool IREmitter::canImplicitlyConvertToType(ASTExprAnd<CValue> value,
                                           ASTType type, ASTDecl &,
                                           llvm::ArrayRef<ConstraintAttr>,
                                           DeferredTypingContext *,
                                           ConversionFailure *) {
  return value.ir.getRValueType().isEqualCanon(type);
}
CValue IREmitter::emitImplicitConversionToType(ASTExprAnd<CValue> value,
                                               ASTType, ExprDest &dest,
                                               llvm::ArrayRef<ConstraintAttr>) {
  return emitCResult(value.ir, value.expr, dest);
}
