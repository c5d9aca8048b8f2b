//===- ExprConversions.cpp - Conversions of values between types ----------===//

#include "BROX/ZarnParser/ExprConversions.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/ParserEvaluationContext.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

static mlir::Type stripSugar(mlir::Type type) {
  return type ? SugarAttr::strip(type) : type;
}

//===----------------------------------------------------------------------===//
// Zero-cost conversions
//===----------------------------------------------------------------------===//

bool Q::BROX::LIT::checkConventionsConvertible(ArgConvention expected,
                                               ArgConvention actual) {
  auto unify = [](ArgConvention convention) {
    return convention == ArgConvention::deinit_mem ? ArgConvention::owned_in_mem
                                                   : convention;
  };
  expected = unify(expected);
  actual = unify(actual);
  bool actualReads =
      actual == ArgConvention::read || actual == ArgConvention::read_mem;
  switch (expected) {
  case ArgConvention::read:
  case ArgConvention::read_mem:
    return actualReads;
  case ArgConvention::owned_in_mem:
    return actualReads || actual == ArgConvention::owned_in_mem;
  case ArgConvention::mut:
  case ArgConvention::ref:
  case ArgConvention::mutref:
    return actualReads || actual == expected;
  case ArgConvention::byref_error:
    assert(actual == ArgConvention::byref_error &&
           "both functions raise, so both have the error slot");
    return actual == ArgConvention::byref_error;
  case ArgConvention::owned:
  case ArgConvention::byref_result:
  case ArgConvention::deinit_mem:
    break;
  }
  llvm_unreachable("the front end never compares this convention");
}

/// Whether `type` (sugar stripped) is a type whose values are types.
static bool isMetaTypeKind(mlir::Type type) {
  type = stripSugar(type);
  return llvm::isa<StructMetaType, StructMetaMetaType, TraitType, AnyTraitType,
                   TypeType, NonStructTypeType, FnLiteralTypeGeneratorMetaType>(
             type) ||
         llvm::isa<MetaTypeOf<FnLiteralTypeGeneratorMetaType>>(type);
}

std::optional<bool> Q::BROX::LIT::isValidUpCastToTypeType(SharedState &,
                                                          ASTType from,
                                                          ASTType to) {
  if (!llvm::isa<TypeType>(stripSugar(to)))
    return std::nullopt;
  return isMetaTypeKind(from);
}

FnMetadataAttr Q::BROX::LIT::withoutCaptureOrigins(FnMetadataAttr metadata) {
  if (!metadata)
    return metadata;
  auto origins =
      llvm::dyn_cast_if_present<FnMetaOriginDataAttr>(metadata.getMetadata());
  if (!origins)
    return metadata;
  return metadata.getWithMetadata(FnMetaOriginDataAttr::get(
      metadata.getContext(), origins.getNumImplicitOriginDecls(),
      mlir::TypedAttr(), origins.getIsNestedOriginsReadOnly(),
      origins.getDefinesInteriorOrigins()));
}

/// The entry of argument `index` of `list`; none past its end or without a
/// list.
static PogMetadataAttr getArgEntry(PogListAttr list, size_t index) {
  if (!list || index >= list.getPogs().size())
    return {};
  return list.getPogs()[index];
}

bool Q::BROX::LIT::canZeroCostConvertFnTypes(FnTypeGeneratorType from,
                                             FnTypeGeneratorType to) {
  FuncType fromFn = from.getBody();
  FuncType toFn = to.getBody();
  if (withoutCaptureOrigins(fromFn.getMetadataAttr()) !=
      withoutCaptureOrigins(toFn.getMetadataAttr()))
    return false;
  mlir::FunctionType fromValues = fromFn.getValues();
  mlir::FunctionType toValues = toFn.getValues();
  if (fromValues.getNumInputs() != toValues.getNumInputs() ||
      fromValues.getResults() != toValues.getResults())
    return false;
  llvm::ArrayRef<ArgConvention> conventions =
      fromFn.getMetadataAttr().getArgConventions();
  for (size_t i = 0, e = fromValues.getNumInputs(); i != e; ++i) {
    ArgConvention convention =
        i < conventions.size() ? conventions[i] : ArgConvention::read;
    if (!isEqualCanon(
            RefType::stripRefConvention(fromValues.getInput(i), convention),
            RefType::stripRefConvention(toValues.getInput(i), convention)))
      return false;
    PogMetadataAttr fromArg = getArgEntry(fromFn.getArgListAttrs(), i);
    PogMetadataAttr toArg = getArgEntry(toFn.getArgListAttrs(), i);
    bool keywordOnly =
        (fromArg && fromArg.getPassingKind() == PassingKind::kw) ||
        (toArg && toArg.getPassingKind() == PassingKind::kw);
    if (keywordOnly &&
        (!fromArg || !toArg || fromArg.getName() != toArg.getName()))
      return false;
  }
  return true;
}

// Discharging constraints needs the constraint prover of the signature
// resolution, which a run does not have yet: only a generator without body
// constraints is proven for now.
TriState Q::BROX::LIT::canProveBodyConstraints(GeneratorType from,
                                               GeneratorType, ASTDecl &,
                                               llvm::ArrayRef<ConstraintAttr>) {
  return from.getBodyConstraints().empty() ? TriState::Yes : TriState::No;
}

mlir::TypedAttr Q::BROX::LIT::stripTypeValueCasts(mlir::TypedAttr value) {
  if (!value)
    return value;
  mlir::TypedAttr stripped = stripIdentityWrappers(value);
  if (auto typeValue = sugarDynCast<TypeParamAttr>(stripped))
    if (auto param =
            llvm::dyn_cast<ParamType>(stripSugar(typeValue.getTypeValue())))
      return stripIdentityWrappers(param.getParam());
  return stripped;
}

PValue Q::BROX::LIT::emitFullConstraintDischarge(PValue value,
                                                 SharedState &state) {
  auto generator = llvm::cast<GeneratorType>(stripSugar(value.getType()));
  size_t count = generator.getBodyConstraints().size();
  mlir::MLIRContext *context = generator.getContext();
  mlir::DenseBoolArrayAttr mask;
  if (count) {
    llvm::SmallVector<bool, 4> all(count, true);
    mask = mlir::DenseBoolArrayAttr::get(context, all);
  }
  return PValue(BindParamsAttr::get(context, value.get(), {}, mask,
                                    &state.getEvaluationContext()));
}

/// `type` with every up- and downcast of a type value inside it replaced by
/// the value it casts.
static mlir::Type removeTypeValueCasts(mlir::Type type) {
  mlir::AttrTypeReplacer castRemover;
  castRemover.addReplacement([](UpcastAttr cast) -> mlir::Attribute {
    return cast.getInputTypeValue();
  });
  castRemover.addReplacement([](DowncastAttr cast) -> mlir::Attribute {
    return cast.getInputTypeValue();
  });
  return castRemover.replace(type);
}

/// Whether reference `from` may be used as reference `to`.
static TriState canZeroCostConvertRefs(RefType from, RefType to,
                                       SharedState &state, ASTDecl &decl,
                                       llvm::ArrayRef<ConstraintAttr> assume) {
  if (from.getAddressSpace() != to.getAddressSpace() ||
      !isEqualCanon(from.getElementType(), to.getElementType()))
    return TriState::No;
  OriginType fromOrigin = from.getOriginType();
  OriginType toOrigin = to.getOriginType();
  if (fromOrigin != toOrigin &&
      IREmitter::canZeroCostConvert(fromOrigin, toOrigin, state, decl,
                                    assume) != TriState::Yes)
    return TriState::No;
  mlir::TypedAttr source = from.getOrigin();
  mlir::TypedAttr target = to.getOrigin();
  if (llvm::isa<AnyOriginAttr>(source))
    return TriState::Yes;
  if (llvm::isa<ComptimeOriginAttr>(source))
    if (auto field = llvm::dyn_cast<OriginFieldAttr>(target))
      if (llvm::isa<StaticOriginAttr>(field.getBase()) &&
          field.getField().getValue() == "__constants__" &&
          toOrigin.isMutableKnown(false))
        return TriState::Yes;
  mlir::TypedAttr cast = OriginMutCastAttr::get(source, mlir::Type(toOrigin));
  mlir::TypedAttr joined = OriginUnionAttr::get({target, cast}, toOrigin);
  return joined == target ? TriState::Yes : TriState::No;
}

TriState IREmitter::canZeroCostConvert(ASTType fromType, ASTType toType,
                                       SharedState &state, ASTDecl &decl,
                                       llvm::ArrayRef<ConstraintAttr> assume) {
  if (!fromType || !toType)
    return TriState::No;
  if (fromType.isEqualCanon(toType))
    return TriState::Yes;
  mlir::Type from = getCanonicalType(fromType);
  mlir::Type to = getCanonicalType(toType);
  if (std::optional<bool> answer = isValidUpCastToTypeType(state, from, to))
    return *answer ? TriState::Yes : TriState::No;
  mlir::Type bareFrom = stripSugar(from);
  mlir::Type bareTo = stripSugar(to);
  if (llvm::isa<FnLiteralTypeGeneratorMetaType>(bareFrom) &&
      llvm::isa<NonStructTypeType>(bareTo))
    return TriState::Yes;

  auto fromParam = llvm::dyn_cast<ParamType>(bareFrom);
  auto toParam = llvm::dyn_cast<ParamType>(bareTo);
  if (fromParam && toParam) {
    mlir::TypedAttr lhs = fromParam.getParam();
    mlir::TypedAttr rhs = toParam.getParam();
    auto lhsWitness = sugarDynCast<GetWitnessAttr>(lhs);
    auto rhsWitness = sugarDynCast<GetWitnessAttr>(rhs);
    if (lhsWitness && rhsWitness) {
      if (lhsWitness.getWitnessName() != rhsWitness.getWitnessName())
        return TriState::No;
      return stripTypeValueCasts(lhsWitness.getTypeValue()) ==
                     stripTypeValueCasts(rhsWitness.getTypeValue())
                 ? TriState::Yes
                 : TriState::No;
    }
    return isEqualCanon(lhs, rhs) ||
                   stripTypeValueCasts(lhs) == stripTypeValueCasts(rhs)
               ? TriState::Yes
               : TriState::No;
  }

  ASTDecl *fromDecl = ASTType(from).getDecl(state);
  ASTDecl *toDecl = ASTType(to).getDecl(state);
  StructDeclOp fromStruct =
      fromDecl ? fromDecl->getOpAs<StructDeclOp>() : StructDeclOp();
  StructDeclOp toStruct =
      toDecl ? toDecl->getOpAs<StructDeclOp>() : StructDeclOp();
  if (fromStruct && toStruct) {
    std::optional<FuncTypeGeneratorType> fromSignature =
        fromStruct.getClosureSignature();
    std::optional<FuncTypeGeneratorType> toSignature =
        toStruct.getClosureSignature();
    if (fromSignature && toSignature && *fromSignature && *toSignature) {
      mlir::Location loc = mlir::UnknownLoc::get(from.getContext());
      ParserEvaluationContext &context = state.getEvaluationContext();
      FuncTypeGeneratorType fromFn = fromSignature->getSpecializedGenerator(
          ASTType(from).getParamBindings(), &context, loc);
      FuncTypeGeneratorType toFn = toSignature->getSpecializedGenerator(
          ASTType(to).getParamBindings(), &context, loc);
      if (!fromFn || !toFn)
        return TriState::No;
      return canZeroCostConvert(mlir::Type(fromFn), mlir::Type(toFn), state,
                                decl, assume);
    }
    if (fromDecl != toDecl || !llvm::isa<StructType>(bareFrom) ||
        !llvm::isa<StructType>(bareTo))
      return TriState::No;
    return removeTypeValueCasts(from) == removeTypeValueCasts(to)
               ? TriState::Yes
               : TriState::No;
  }

  auto fromOrigin = llvm::dyn_cast<OriginType>(bareFrom);
  auto toOrigin = llvm::dyn_cast<OriginType>(bareTo);
  if (fromOrigin && toOrigin) {
    mlir::TypedAttr target = toOrigin.getIsMutable();
    mlir::TypedAttr both = ParamOperatorAttr::get(
        POC::and_, target, fromOrigin.getIsMutable());
    return both == target ? TriState::Yes : TriState::No;
  }

  if (auto fromRef = llvm::dyn_cast<RefType>(bareFrom))
    if (auto toRef = llvm::dyn_cast<RefType>(bareTo))
      return canZeroCostConvertRefs(fromRef, toRef, state, decl, assume);

  if (auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(bareFrom))
    if (llvm::isa<FnTypeGeneratorType>(bareTo)) {
      SymbolConstantAttr constant = literal.getSymbolConstantAttr();
      if (!constant)
        return TriState::No;
      return canZeroCostConvert(constant.getType(), to, state, decl, assume);
    }

  auto fromGenerator = llvm::dyn_cast<GeneratorType>(bareFrom);
  auto toGenerator = llvm::dyn_cast<GeneratorType>(bareTo);
  if (!fromGenerator || !toGenerator ||
      fromGenerator.getInputParamTypes() != toGenerator.getInputParamTypes())
    return TriState::No;
  if (auto fromFn = llvm::dyn_cast<FnTypeGeneratorType>(bareFrom)) {
    auto toFn = llvm::dyn_cast<FnTypeGeneratorType>(bareTo);
    if (!toFn || !canZeroCostConvertFnTypes(fromFn, toFn))
      return TriState::No;
  } else if (!isEqualCanon(fromGenerator.getWithoutBodyConstraints(),
                           toGenerator.getWithoutBodyConstraints())) {
    return TriState::No;
  }
  return canProveBodyConstraints(fromGenerator, toGenerator, decl, assume);
}

PValue IREmitter::emitZeroCostConvert(PValue value, ASTType type,
                                      SharedState &state) {
  assert(value && "converting a null value");
  mlir::TypedAttr attr = value.get();
  mlir::Type target = type;
  mlir::Type source = attr.getType();
  assert(target != source && "a zero-cost conversion changes the type");
  mlir::Type bareSource = stripSugar(source);
  mlir::Type bareTarget = stripSugar(target);
  if (llvm::isa<OriginType>(bareTarget) && llvm::isa<OriginType>(bareSource)) {
    attr = OriginMutCastAttr::get(attr, target);
  } else if ((llvm::isa<TypeType>(bareTarget) &&
              llvm::isa<TraitType, AnyTraitType>(bareSource)) ||
             (llvm::isa<NonStructTypeType>(bareTarget) &&
              llvm::isa<FnLiteralTypeGeneratorMetaType>(bareSource))) {
    return PValue(TypeParamAttr::get(ASTType(attr).getMlirType(), target));
  } else if (auto literal =
                 llvm::dyn_cast<FnLiteralTypeGeneratorType>(bareSource);
             literal && llvm::isa<FnTypeGeneratorType>(bareTarget)) {
    attr = literal.getSymbolConstantAttr();
    target = bareTarget;
  } else if (auto generator = llvm::dyn_cast<GeneratorType>(bareSource);
             generator && llvm::isa<GeneratorType>(bareTarget) &&
             !generator.getBodyConstraints().empty()) {
    attr = emitFullConstraintDischarge(PValue(attr), state).get();
  }
  if (!attr || attr.getType() == target)
    return PValue(attr);
  return PValue(ParamOperatorAttr::get(POC::rebind, {attr}, target));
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
