//===- ExprConversions.cpp - Conversions of values between types ----------===//

#include "BROX/ZarnParser/Emit/ExprConversions.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Decides whether a value of one type may stand for another and emits the IR that makes it so.
// Questions and emitters come in pairs: canZeroCostConvert with emitZeroCostConvert,
// canMetaTypeUpCastTo with emitTypeValueUpCastToTrait, canImplicitlyConvertToType with
// emitImplicitConversionToType. The implicit pair tries equal types and retyping first, then
// generators, trait up-casts and closure wrappers, and ends with a constructor call. Both halves
// work on one SharedState, which gives the declaration resolver, the closure emitter and the
// caches of earlier answers. A rule changed in a question needs the same change in its emitter, or
// a conversion is accepted that cannot be emitted.
static mlir::Type stripSugar(mlir::Type type) {
  return type ? SugarAttr::strip(type) : type;
}

//===----------------------------------------------------------------------===//
// Zero-cost conversions
//===----------------------------------------------------------------------===//

bool Q::BROX::LIT::checkConventionsConvertible(ArgConvention expected,
                                               ArgConvention actual) {
  // Folds deinit_mem into owned_in_mem on both sides, so the two count as one convention. An
  // expected deinit_mem against an actual read becomes owned_in_mem against read, which the switch
  // accepts.
  auto unify = [](ArgConvention convention) {
    return convention == ArgConvention::deinit_mem ? ArgConvention::owned_in_mem
                                                   : convention;
  };
  expected = unify(expected);
  actual = unify(actual);
  // A function that merely reads its argument asks the least of its caller, so both read forms are
  // accepted by each answering case of the switch except byref_error.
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
    // Apart from the read forms, the convention must match exactly: an expected mut takes read,
    // read_mem or mut, but neither ref nor mutref.
    return actualReads || actual == expected;
  case ArgConvention::byref_error:
    assert(actual == ArgConvention::byref_error &&
           "both functions raise, so both have the error slot");
    return actual == ArgConvention::byref_error;
  // Callers must not pass owned or byref_result as the expected convention: these cases leave the
  // switch and reach the unreachable marker. deinit_mem cannot arrive here after the folding above
  // and is listed to keep the switch complete.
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

// The optional separates "not my question" from "no". A target other than TypeType gives nullopt
// and the caller goes on with its other rules; for a TypeType target the answer is final, true
// exactly when `from` is one of the kinds isMetaTypeKind lists.
std::optional<bool>
Q::BROX::LIT::isValidUpCastToTypeType(SharedState &, ASTType from, ASTType to) {
  if (!llvm::isa<TypeType>(stripSugar(to)))
    return std::nullopt;
  return isMetaTypeKind(from);
}

// Rebuilds the origin data with an empty attribute in place of the capture origins, keeping the
// count of implicit origin declarations and both flags. Two function types that differ in nothing
// but what they capture then have equal metadata. Metadata that is null or carries no origin data
// comes back unchanged.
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

// Holds when a function of type `from` can be used as `to` with nothing but a new type. Metadata
// without capture origins, the number of inputs and the result types must match outright; the
// inputs are then compared one by one with a looser test. Body constraints are not looked at here:
// canZeroCostConvert proves them afterwards.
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
  // Taking the conventions from one side is enough, since the metadata comparison above has
  // already rejected functions whose metadata differs in more than capture origins.
  llvm::ArrayRef<ArgConvention> conventions =
      fromFn.getMetadataAttr().getArgConventions();
  for (size_t i = 0, e = fromValues.getNumInputs(); i != e; ++i) {
    // An argument beyond the end of the convention list is treated as read.
    ArgConvention convention =
        i < conventions.size() ? conventions[i] : ArgConvention::read;
    if (!isEqualCanon(
            RefType::stripRefConvention(fromValues.getInput(i), convention),
            RefType::stripRefConvention(toValues.getInput(i), convention)))
      return false;
    PogMetadataAttr fromArg = getArgEntry(fromFn.getArgListAttrs(), i);
    PogMetadataAttr toArg = getArgEntry(toFn.getArgListAttrs(), i);
    // Argument names are part of the type just for keyword-only arguments, where callers pass by
    // name. Positional `a` against positional `b` converts; if either side is keyword-only, the
    // names must be equal, and an argument without an entry on one of the sides rejects the
    // conversion.
    bool keywordOnly =
        (fromArg && fromArg.getPassingKind() == PassingKind::kw) ||
        (toArg && toArg.getPassingKind() == PassingKind::kw);
    if (keywordOnly &&
        (!fromArg || !toArg || fromArg.getName() != toArg.getName()))
      return false;
  }
  return true;
}

// Reduces a type value to the form in which two spellings of it can be compared with ==. After the
// identity wrappers are gone, a parameter T that was turned into a type and back into a value,
// TypeParamAttr over ParamType over T, is unwrapped to T itself. Other values come back without
// their wrappers, and null stays null.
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

// Binds no parameters and marks every body constraint of the generator as discharged: two
// constraints give the mask {true, true}, none gives a null mask. Nothing is proved here, so the
// caller must already have an answer of Yes for these constraints. The value's type must be a
// generator, or the cast asserts.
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
  // A struct type whose argument is an upcast of T turns into the same struct type over T. Two
  // uses of a struct that differ just in such casts therefore become equal, which is how
  // canZeroCostConvert compares them.
  mlir::AttrTypeReplacer castRemover;
  castRemover.addReplacement([](UpcastAttr cast) -> mlir::Attribute {
    return cast.getInputTypeValue();
  });
  castRemover.addReplacement([](DowncastAttr cast) -> mlir::Attribute {
    return cast.getInputTypeValue();
  });
  return castRemover.replace(type);
}

/// The origin `origin` lies in, one step out: an interior's or a field's
/// base, for each member of a union; null when nothing encloses it.
static mlir::TypedAttr getEnclosingOrigin(mlir::TypedAttr origin) {
  mlir::TypedAttr stripped = SugarAttr::strip(origin);
  if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(stripped))
    return interior.getBase();
  if (auto field = llvm::dyn_cast<OriginFieldAttr>(stripped))
    return field.getBase();
  if (auto cast = llvm::dyn_cast<OriginMutCastAttr>(stripped)) {
    // A mutability cast is looked through: the step outwards is taken on its operand and the cast
    // is put back with the same type, so the enclosing origin keeps the mutability of the one that
    // was asked about.
    mlir::TypedAttr operand = getEnclosingOrigin(cast.getOperand());
    return operand ? OriginMutCastAttr::get(operand, cast.getType())
                   : mlir::TypedAttr();
  }
  if (auto originUnion = llvm::dyn_cast<OriginUnionAttr>(stripped)) {
    llvm::SmallVector<mlir::TypedAttr, 4> members;
    bool changed = false;
    // Members step outwards together, and a member with nothing around it stays as it is. The
    // union of field x of a and b becomes the union of a and b; the next step changes no member
    // and gives null, which ends the walk in canZeroCostConvertRefs.
    for (mlir::TypedAttr member : originUnion.getOperands()) {
      mlir::TypedAttr outer = getEnclosingOrigin(member);
      changed |= static_cast<bool>(outer);
      members.push_back(outer ? outer : member);
    }
    return changed ? OriginUnionAttr::get(members, originUnion.getType())
                   : mlir::TypedAttr();
  }
  return {};
}

/// Whether reference `from` may be used as reference `to`.
static TriState canZeroCostConvertRefs(RefType from, RefType to,
                                       SharedState &state, ASTDecl &decl,
                                       llvm::ArrayRef<ConstraintAttr> assume) {
  // Retyping a reference changes neither where it points nor what is stored there, so the address
  // space and the canonical element type must agree before origins are considered.
  if (from.getAddressSpace() != to.getAddressSpace() ||
      !isEqualCanon(from.getElementType(), to.getElementType()))
    return TriState::No;
  OriginType fromOrigin = from.getOriginType();
  OriginType toOrigin = to.getOriginType();
  // Different origin types differ in mutability, and the OriginType rule of canZeroCostConvert
  // settles which direction is allowed.
  if (fromOrigin != toOrigin &&
      IREmitter::canZeroCostConvert(fromOrigin, toOrigin, state, decl,
                                    assume) != TriState::Yes)
    return TriState::No;
  mlir::TypedAttr source = from.getOrigin();
  mlir::TypedAttr target = to.getOrigin();
  // A source whose origin is AnyOriginAttr is accepted for whatever origin the target names, once
  // the checks on element, address space and mutability have passed.
  if (llvm::isa<AnyOriginAttr>(source))
    return TriState::Yes;
  // A compile-time origin is also accepted where the target is the "__constants__" field of a
  // static origin, provided the target is known to be immutable. A target whose mutability is
  // still a parameter does not qualify.
  if (llvm::isa<ComptimeOriginAttr>(source))
    if (auto field = llvm::dyn_cast<OriginFieldAttr>(target))
      if (llvm::isa<StaticOriginAttr>(field.getBase()) &&
          field.getField().getValue() == "__constants__" &&
          toOrigin.isMutableKnown(false))
        return TriState::Yes;
  // Tests containment by adding the origin to the target and looking whether the union stays the
  // target. With a target of {a, b}, adding a gives {a, b} again and holds, while adding c gives a
  // larger union and fails. The cast comes first so that both operands of the union have the
  // target's origin type.
  auto within = [&](mlir::TypedAttr origin) {
    mlir::TypedAttr cast = OriginMutCastAttr::get(origin, mlir::Type(toOrigin));
    return OriginUnionAttr::get({target, cast}, toOrigin) == target;
  };
  // What lies inside an origin, an element or a field, is within that
  // origin.
  for (mlir::TypedAttr origin = source; origin;
       origin = getEnclosingOrigin(origin))
    if (within(origin))
      return TriState::Yes;
  return TriState::No;
}

// Answers whether a value of `fromType` can be used as `toType` by retyping alone. The families
// are tried in order, and the first one that recognises both types mostly gives the final answer,
// so a new rule must stand before any more general one that would answer No. The result is Yes or
// No, never Inconclusive: the constraint proof at the end folds an open answer into No. A null
// type on either side gives No.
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
  // The meta type of a function literal may stand for that of non-struct types;
  // emitZeroCostConvert wraps the type value again for this pair.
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
    // Two associated types are equal when they have the same witness name and are taken from the
    // same type value. Casts on that value are ignored, so a witness of T and the same witness of
    // T upcast to a trait are one type.
    if (lhsWitness && rhsWitness) {
      if (lhsWitness.getWitnessName() != rhsWitness.getWitnessName())
        return TriState::No;
      return stripTypeValueCasts(lhsWitness.getTypeValue()) ==
                     stripTypeValueCasts(rhsWitness.getTypeValue())
                 ? TriState::Yes
                 : TriState::No;
    }
    // Here at most one side is a witness. The parameters match if they are canonically equal or
    // become the same value once their casts are stripped.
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
    // Two closure structs are compared by signature and not by declaration, so closures from
    // different places convert when their function types do. Each signature is first specialised
    // with the parameter bindings of its own type, since the declared form still mentions the
    // struct's parameters.
    if (fromSignature && toSignature && *fromSignature && *toSignature) {
      // The question reports nothing: a signature that does not specialise
      // simply does not convert.
      auto dropped = [&] {
        mlir::InFlightDiagnostic diag =
            mlir::emitError(mlir::UnknownLoc::get(from.getContext()));
        diag.abandon();
        return diag;
      };
      ParserEvaluationContext &context = state.getEvaluationContext();
      FuncTypeGeneratorType fromFn = fromSignature->getSpecializedGenerator(
          ASTType(from).getParamBindings(), &context, dropped);
      FuncTypeGeneratorType toFn = toSignature->getSpecializedGenerator(
          ASTType(to).getParamBindings(), &context, dropped);
      if (!fromFn || !toFn)
        return TriState::No;
      return canZeroCostConvert(mlir::Type(fromFn), mlir::Type(toFn), state,
                                decl, assume);
    }
    // Without a closure signature on both sides, the two types must come from one declaration and
    // both be struct types. Their arguments may then differ in upcasts and downcasts of type
    // values, but in nothing else.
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
    // Mutability may be given up but not gained. A mutable source and an immutable target give
    // `false and true`, which is the target's false: Yes. An immutable source and a mutable target
    // give false, which is not the target's true: No. The test also serves mutabilities that are
    // parameters, where it holds if the conjunction reduces to the target.
    mlir::TypedAttr target = toOrigin.getIsMutable();
    mlir::TypedAttr both =
        ParamOperatorAttr::get(POC::and_, target, fromOrigin.getIsMutable());
    return both == target ? TriState::Yes : TriState::No;
  }

  if (auto fromRef = llvm::dyn_cast<RefType>(bareFrom))
    if (auto toRef = llvm::dyn_cast<RefType>(bareTo))
      return canZeroCostConvertRefs(fromRef, toRef, state, decl, assume);

  if (auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(bareFrom))
    if (llvm::isa<FnTypeGeneratorType>(bareTo)) {
      // A function literal converts as the function it names, so the question is asked again with
      // the type of its symbol constant. emitZeroCostConvert makes the same substitution on the
      // value.
      SymbolConstantAttr constant = literal.getSymbolConstantAttr();
      if (!constant)
        return TriState::No;
      return canZeroCostConvert(constant.getType(), to, state, decl, assume);
    }

  // What is left must be two generators over identical input parameter types; every other pair
  // that got this far does not convert.
  auto fromGenerator = llvm::dyn_cast<GeneratorType>(bareFrom);
  auto toGenerator = llvm::dyn_cast<GeneratorType>(bareTo);
  if (!fromGenerator || !toGenerator ||
      fromGenerator.getInputParamTypes() != toGenerator.getInputParamTypes())
    return TriState::No;
  // Function types get the argument-by-argument test, which tolerates other capture origins and
  // other positional names. Other generators must be canonically equal once their body constraints
  // are set aside.
  if (auto fromFn = llvm::dyn_cast<FnTypeGeneratorType>(bareFrom)) {
    auto toFn = llvm::dyn_cast<FnTypeGeneratorType>(bareTo);
    if (!toFn || !canZeroCostConvertFnTypes(fromFn, toFn))
      return TriState::No;
  } else if (!isEqualCanon(fromGenerator.getWithoutBodyConstraints(),
                           toGenerator.getWithoutBodyConstraints())) {
    return TriState::No;
  }
  // The shapes agree, so just the source's constraints remain: they must follow from the target's
  // constraints and the assumptions given.
  return canProveBodyConstraints(fromGenerator, toGenerator, decl, assume);
}

// Carries out what canZeroCostConvert allowed for a compile-time value. It does not ask again: the
// caller must have had a Yes, and the two types must not be identical, which the assertion checks.
// Some pairs need an attribute of their own, and the rest become a rebind to the target type.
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
    // The type value is wrapped afresh with the target as its type instead of being rebound, and
    // this is already the finished result.
    return PValue(TypeParamAttr::get(ASTType(attr).getMlirType(), target));
  } else if (auto literal =
                 llvm::dyn_cast<FnLiteralTypeGeneratorType>(bareSource);
             literal && llvm::isa<FnTypeGeneratorType>(bareTarget)) {
    // The literal gives way to the symbol constant of its function. The target loses its sugar
    // too, so that the comparison below sees equal types and leaves out a rebind that would change
    // nothing.
    attr = literal.getSymbolConstantAttr();
    target = bareTarget;
  } else if (auto generator = llvm::dyn_cast<GeneratorType>(bareSource);
             generator && llvm::isa<GeneratorType>(bareTarget) &&
             !generator.getBodyConstraints().empty()) {
    // The source's body constraints are marked discharged first, as the question has proved them.
    // If the generator that results still differs from the target, the rebind below bridges the
    // rest.
    attr = emitFullConstraintDischarge(PValue(attr), state).get();
  }
  // An attribute that already has the target type needs no rebind, and a null one, such as that of
  // a literal without a symbol constant, is passed on as a null value.
  if (!attr || attr.getType() == target)
    return PValue(attr);
  return PValue(ParamOperatorAttr::get(POC::rebind, {attr}, target));
}
//===----------------------------------------------------------------------===//
// The closure emitter's tests
//===----------------------------------------------------------------------===//
// Closure structs meet other closure traits through witness tables and
// adaptors, closure values through extension structs, plain functions
// through their wrapper structs: the closure emitter makes all of them.

/// The declaration of the closure trait `trait`.
static ASTDecl *getClosureTraitDecl(SharedState &state, TraitDeclOp trait) {
  return state.getDeclResolver().getDeclForTypeSymbolIfExists(
      getFullyResolvedSymbolRef(
          llvm::cast<mlir::SymbolOpInterface>(trait.getOperation())));
}
// Asks whether the struct type `type` fits the closure trait. This is the test behind
// canMetaTypeUpCastTo; the emitting side calls augmentWitnessTablesToConformTo instead.
static bool isCompatibleWithClosure(SharedState &state, ASTType type,
                                    TraitDeclOp trait) {
  return state.getClosureEmitter().isCompatibleWith(
      type, getClosureTraitDecl(state, trait));
}
// The counterpart of isCompatibleWithClosure for types that are bounded by traits. It needs the
// scope as well, and hands on the trait operation itself rather than its declaration.
static bool isTraitCompatibleWithClosure(SharedState &state, ASTType type,
                                         TraitDeclOp trait, ASTDecl *scope) {
  return state.getClosureEmitter().isTraitCompatibleWith(type, trait, scope);
}
// Called while emitting, ahead of the conversion to the trait. False means that the closure
// emitter did not make `type` conform, and emitTypeValueUpCastToTrait then looks at the type's own
// bounds.
static bool augmentWitnessTablesToConformTo(SharedState &state, ASTType type,
                                            TraitDeclOp trait) {
  return state.getClosureEmitter().augmentWitnessTablesToConformTo(
      type, getClosureTraitDecl(state, trait));
}
// Gives the wrapper struct of the function that `fn` names. The result is null without a function
// or a scope, or when `fn` is not of a function generator type, so callers have to test it before
// use.
static ASTType getClosureWrapperTypeForFnSymbol(SharedState &state,
                                                mlir::TypedAttr fn,
                                                ASTDecl *scope,
                                                mlir::Location loc) {
  if (!fn || !scope ||
      !llvm::isa<FuncTypeGeneratorType>(stripSugar(fn.getType())))
    return {};
  return state.getClosureEmitter().getConcreteClosureWrapperTypeForFnSymbol(
      *scope, state.convertLocToSMLoc(loc), PValue(fn));
}

// Finds the file module in which an extension struct for `value` can be placed. The declarations
// around `decl` are searched first, then the IR that holds the value. Null means neither led to a
// module, and emitImplicitConversionToType then skips the extension struct.
ASTDecl *Q::BROX::LIT::getFileModuleForValue(SharedState &state, ASTDecl &decl,
                                             const CValue &value) {
  if (ASTDecl *module = decl.getNearestDeclOfType<FileModuleOp>())
    return module;
  mlir::Value ir = value.getMlirValue();
  if (!ir)
    return nullptr;
  mlir::Operation *op = ir.getDefiningOp();
  // A block argument has no defining operation, so the search starts from the operation that owns
  // its block; a detached block leaves nothing to search from.
  if (!op)
    op = ir.getParentBlock() ? ir.getParentBlock()->getParentOp() : nullptr;
  auto module = op ? llvm::dyn_cast<FileModuleOp>(op) : FileModuleOp();
  // getParentOfType looks at the ancestors alone, which is why the operation itself was tested for
  // being the module just before.
  if (op && !module)
    module = op->getParentOfType<FileModuleOp>();
  if (!module)
    return nullptr;
  return state.getDeclResolver().getDeclForTypeSymbolIfExists(
      getFullyResolvedSymbolRef(module));
}

/// Whether struct type `type` is a closure wrapper bound to the function
/// `fn` as its "Impl".
static bool isClosureWrapperStruct(SharedState &state, mlir::TypedAttr fn,
                                   LIT::StructType type) {
  // A null `fn`, as getWrappedFunction gives for a run-time value, is answered with false here, so
  // callers need no test of their own.
  auto symbol = llvm::dyn_cast_if_present<SymbolConstantAttr>(fn);
  if (!symbol || !type)
    return false;
  ASTDecl *decl =
      state.getDeclResolver().getDeclForTypeSymbolIfExists(type.getSymbol());
  auto structOp = decl ? decl->getOpAs<StructDeclOp>() : StructDeclOp();
  if (!structOp || !structOp.isSynthetic() || !structOp.getDefinesClosure())
    return false;
  llvm::ArrayRef<ParamDeclAttr> params = structOp.getInputParams();
  llvm::ArrayRef<mlir::TypedAttr> values = type.getParamValues();
  // The wrapped function has to be the last parameter and must be bound. The two lists must have
  // equal length, or the last value would not belong to "Impl".
  if (params.empty() || params.back().getName() != "Impl" ||
      values.size() != params.size() || !values.back())
    return false;
  // "Impl" is the function over its self-contained signature, retyped when
  // its signature is written differently.
  mlir::TypedAttr impl = values.back();
  if (auto rebind = llvm::dyn_cast<ParamOperatorAttr>(impl);
      rebind && rebind.getOpcode() == POC::rebind &&
      rebind.getOperands().size() == 1)
    impl = rebind.getOperands().front();
  // Past the optional rebind, "Impl" must be a generator whose body is a function symbol. The
  // match is made on that symbol, so a wrapper made for a different function of the same signature
  // is refused.
  auto generator = llvm::dyn_cast<GeneratorAttr>(impl);
  auto body = generator ? llvm::dyn_cast<FuncSymbolAttr>(generator.getBody())
                        : FuncSymbolAttr();
  return body && body.getSymbol() == symbol.getSymbol();
}

//===----------------------------------------------------------------------===//
// Meta-type up-casts
//===----------------------------------------------------------------------===//

/// The trait declaration `symbol` names, or null.
static TraitDeclOp getTraitDecl(SharedState &state, TraitSymbolAttr symbol,
                                ASTDecl **declOut = nullptr) {
  ASTDecl *decl =
      state.getDeclResolver().getDeclForTypeSymbolIfExists(symbol.getSymbol());
  if (declOut)
    *declOut = decl;
  return decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp();
}

/// The closure-defining traits of `trait`.
static llvm::SmallVector<TraitDeclOp, 1> getClosureTraits(SharedState &state,
                                                          TraitType trait) {
  llvm::SmallVector<TraitDeclOp, 1> closures;
  // Symbols that resolve to no trait declaration are skipped, and the order of the trait's symbols
  // is kept.
  for (TraitSymbolAttr symbol : trait.getSymbols())
    if (TraitDeclOp decl = getTraitDecl(state, symbol))
      if (decl.getDefinesClosure())
        closures.push_back(decl);
  return closures;
}

/// Whether the traits of `bound` and their compositions hold every trait
/// of `target`.
static bool boundHoldsTraits(SharedState &state, TraitType bound,
                             TraitType target) {
  // A bound is usually a whole ancestry already: its own symbols answer
  // first. Expanding and sorting it for every query would cost the square
  // of a long chain of refinements each time.
  DeclResolver &resolver = state.getDeclResolver();
  llvm::ArrayRef<TraitSymbolAttr> given = bound.getSymbols();
  // Filled on the first symbol that the bound does not list itself, then reused for the rest. With
  // a bound of [A], a target of [A, B] and A composing B, A is found directly, B causes the
  // expansion and is found in A's composition, so the answer is true. A target without symbols is
  // always held.
  std::optional<llvm::SmallVector<TraitType, 2>> compositions;
  return llvm::all_of(target.getSymbols(), [&](TraitSymbolAttr symbol) {
    if (llvm::is_contained(given, symbol))
      return true;
    if (!compositions) {
      compositions.emplace();
      for (TraitSymbolAttr held : given) {
        ASTDecl *decl = resolver.getDeclForTypeSymbolIfExists(held.getSymbol());
        if (auto traitOp = decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp())
          compositions->push_back(traitOp.getCanonicalTrait());
      }
    }
    return llvm::any_of(*compositions, [&](TraitType composition) {
      return composition &&
             llvm::is_contained(composition.getSymbols(), symbol);
    });
  });
}

/// Whether type values of type `meta` (a struct meta type or a trait type)
/// conform to `trait` under `assumptions`, seen from `scope` when given.
/// `usedScope`, when given, is set when another scope may answer otherwise.
static TriState metaTypeConformsTo(SharedState &state, mlir::Type meta,
                                   TraitType trait,
                                   llvm::ArrayRef<ConstraintAttr> assumptions,
                                   ASTDecl *scope, bool *usedScope = nullptr) {
  // Structs are answered by their declaration, where `scope` and the assumptions can matter. Trait
  // bounds are answered by their symbols alone and leave `usedScope` untouched. Every other kind
  // of meta type gives No.
  mlir::Type bare = stripSugar(meta);
  if (auto structMeta = llvm::dyn_cast<StructMetaType>(bare)) {
    ASTDecl *decl = state.getDeclResolver().getDeclForTypeSymbolIfExists(
        structMeta.getSymbol());
    if (!decl || !decl->getOpAs<StructDeclOp>())
      return TriState::No;
    return doesNominalTypeConformFromScope(decl, trait,
                                           ASTType(structMeta.getType()),
                                           assumptions, scope, usedScope);
  }
  // A value bounded by traits has those traits and what they compose.
  if (auto bound = llvm::dyn_cast<TraitType>(bare))
    return boundHoldsTraits(state, bound, trait) ? TriState::Yes : TriState::No;
  return TriState::No;
}

/// Whether the "__MLIRType" stub, which stands for every non-struct type,
/// conforms to `trait`.
static bool stubConformsTo(SharedState &state, TraitType trait) {
  // With the builtins disabled there is no stub to ask, so no non-struct type conforms to a trait.
  if (!state.areBuiltinsEnabled())
    return false;
  ASTType stub = state.getBuiltinStubsMLIRType({});
  if (!stub)
    return false;
  ASTDecl *stubDecl = stub.getDecl(state);
  return stub.doesConformTo(trait, state,
                            ASTDecl::getAssumptionsFromScope(stubDecl),
                            nullptr) == TriState::Yes;
}

/// Whether the function symbol constant `fn` satisfies `trait`.
static bool fnLiteralSatisfies(SharedState &state, mlir::TypedAttr fn,
                               TraitType trait, ASTDecl *scope,
                               mlir::Location loc) {
  for (TraitSymbolAttr symbol : trait.getSymbols()) {
    ASTDecl *decl = nullptr;
    TraitDeclOp traitDecl = getTraitDecl(state, symbol, &decl);
    // The first closure-defining trait that resolves without errors decides the whole answer
    // through the function's wrapper struct. A trait with no such member is answered by the stub
    // for non-struct types. convertLiteral in emitTypeValueUpCastToTrait chooses its path by the
    // same test, and the two have to stay in step.
    if (!traitDecl || decl->isErroneous() || !traitDecl.getDefinesClosure())
      continue;
    ASTType wrapper = getClosureWrapperTypeForFnSymbol(state, fn, scope, loc);
    return wrapper && isCompatibleWithClosure(state, wrapper, traitDecl);
  }
  return stubConformsTo(state, trait);
}

/// The symbol constant of the function-literal generator `type` describes.
static mlir::TypedAttr getLiteralSymbol(mlir::Type type) {
  auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(stripSugar(type));
  return literal ? literal.getSymbolConstantAttr() : mlir::TypedAttr();
}

/// The function type a type value denotes when run-time values of it are
/// functions; null otherwise. Its meta type, that of every non-struct type,
/// does not tell.
static FnTypeGeneratorType getDenotedFnValueType(PValue value) {
  // The function type is read from the type value itself, in canonical form. A run-time value, or
  // a value that is not a type, ends in null.
  mlir::Type denoted = value ? value.getIfTypeValue() : mlir::Type();
  auto fnType = llvm::dyn_cast_if_present<FnTypeGeneratorType>(
      stripSugar(getCanonicalType(denoted)));
  // A function type that still has input parameters is not yet the type of one particular function
  // value, so it counts as none.
  if (!fnType || !fnType.getInputParamTypes().empty())
    return {};
  return fnType;
}

/// The struct through which run-time values of the function type `fnType`
/// meet the closure-defining traits of `trait`; null when `trait` has none
/// or there is no such struct.
static ASTType getFnValueWrapperType(SharedState &state,
                                     FnTypeGeneratorType fnType,
                                     TraitType trait, ASTDecl &scope,
                                     mlir::Location loc) {
  // The closure traits are looked up first, so that no wrapper struct is requested for a trait
  // that does not need one.
  if (!fnType || getClosureTraits(state, trait).empty())
    return {};
  return state.getClosureEmitter().getClosureWrapperTypeForFnValueType(
      scope, state.convertLocToSMLoc(loc), fnType);
}

// Answers whether a type value of meta type `from` may be used at `to`. There are two shapes: `to`
// is a trait, so that `from` describes types which must conform to it, or `to` is the type of such
// a trait, one level higher. nullopt means that the pair is no meta-type up-cast, and the caller
// tries other conversions; Yes, No and Inconclusive are answers about conformance.
std::optional<TriState> IREmitter::canMetaTypeUpCastTo(
    SharedState &state, mlir::Location loc, ASTType from, ASTType to,
    ASTDecl *scope, bool *usedAssumptions, ConstraintFailure *failure) {
  (void)failure; // No conformance test gives its constraints yet.
  // Cleared on entry, so that the early answers below, which look at no scope, leave it false.
  if (usedAssumptions)
    *usedAssumptions = false;
  if (!from || !to)
    return std::nullopt;
  if (from.isEqualCanon(to))
    return TriState::Yes;
  if (std::optional<bool> answer = isValidUpCastToTypeType(state, from, to))
    return *answer ? TriState::Yes : TriState::No;
  auto answerFor = [](bool yes) { return yes ? TriState::Yes : TriState::No; };
  // Collects the assumptions of the scope when a conformance test needs them. A scope that has
  // some marks the answer as tied to that scope, and canImplicitlyConvertToType does not cache
  // such an answer; an empty list leaves the flag alone.
  auto scopeAssumptions = [&] {
    llvm::SmallVector<ConstraintAttr, 6> assumptions =
        ASTDecl::getAssumptionsFromScope(scope);
    if (usedAssumptions && !assumptions.empty())
      *usedAssumptions = true;
    return assumptions;
  };
  mlir::Type bareFrom = stripSugar(from);
  mlir::Type fromMeta = stripSugar(from.extractMetaType());

  if (auto traitMeta =
          llvm::dyn_cast<AnyTraitType>(stripSugar(to.extractMetaType()))) {
    TraitType trait = traitMeta.getType();
    // Non-struct types share this one meta type, so the answer is that of the stub which stands
    // for them all.
    if (llvm::isa<NonStructTypeType>(bareFrom))
      return answerFor(stubConformsTo(state, trait));
    if (llvm::isa<StructMetaMetaType, AnyTraitType>(fromMeta)) {
      bool isStruct = llvm::isa<StructMetaMetaType>(fromMeta);
      if (isStruct && !from.getDecl(state))
        return TriState::No;
      // Closure traits are met by closure compatibility, the others by
      // conformance.
      llvm::SmallVector<TraitSymbolAttr, 4> conformed;
      for (TraitSymbolAttr symbol : trait.getSymbols()) {
        TraitDeclOp decl = getTraitDecl(state, symbol);
        if (!decl || !decl.getDefinesClosure()) {
          conformed.push_back(symbol);
          continue;
        }
        // A struct has to be compatible with every closure trait, and the first one it fails
        // settles the answer. For a target of a closure trait C and an ordinary trait K, C is
        // tested here and K is left over for the conformance test.
        if (isStruct) {
          if (!isCompatibleWithClosure(state, from, decl))
            return TriState::No;
          continue;
        }
        // A type bounded by traits that is not closure-compatible gets a second chance: the symbol
        // joins the ordinary ones, since the bound may list this very trait.
        if (!isTraitCompatibleWithClosure(state, from, decl, scope))
          conformed.push_back(symbol);
      }
      if (conformed.empty())
        return TriState::Yes;
      // What remains is asked as a trait of its own, which keeps the constraints of the full one.
      TraitType reduced =
          TraitType::get(trait.getContext(), conformed, trait.getConstraints());
      return metaTypeConformsTo(state, from, reduced, scopeAssumptions(), scope,
                                usedAssumptions);
    }
    if (llvm::isa<FnLiteralTypeGeneratorMetaType>(bareFrom))
      return answerFor(fnLiteralSatisfies(
          state,
          getLiteralSymbol(
              llvm::cast<FnLiteralTypeGeneratorMetaType>(bareFrom).getType()),
          trait, scope, loc));
  }

  // From here on `to` is the type of a trait itself, one level above the case before.
  auto traitMeta = llvm::dyn_cast<AnyTraitType>(stripSugar(to));
  if (!traitMeta)
    return std::nullopt;
  TraitType trait = traitMeta.getType();
  if (auto literalMeta =
          llvm::dyn_cast<MetaTypeOf<FnLiteralTypeGeneratorMetaType>>(bareFrom))
    return answerFor(fnLiteralSatisfies(
        state, getLiteralSymbol(literalMeta.getType().getType()), trait, scope,
        loc));
  // Both sides are taken down one level, which turns the question into the one metaTypeConformsTo
  // answers. A source that is neither the type of a trait nor the meta type of a struct's meta
  // type is not an up-cast at all.
  mlir::Type described;
  if (auto bound = llvm::dyn_cast<AnyTraitType>(bareFrom))
    described = bound.getType();
  else if (auto metaMeta = llvm::dyn_cast<StructMetaMetaType>(bareFrom))
    described = metaMeta.getType();
  else
    return std::nullopt;
  for (TraitDeclOp closure : getClosureTraits(state, trait))
    if (isCompatibleWithClosure(state, described, closure) ||
        isTraitCompatibleWithClosure(state, described, closure, scope))
      return TriState::Yes;
  return metaTypeConformsTo(state, described, trait, scopeAssumptions(), scope,
                            usedAssumptions);
}

/// A run-time value where a type value bound to a trait is needed.
static PValue reportExistential(SharedState &state,
                                const ASTExprAnd<CValue> &value) {
  if (value.expr)
    state.emitError(value.expr->getLoc(), "existentials are not supported yet!")
        << value.expr->getRange();
  else
    state.emitError(mlir::UnknownLoc::get(state.getContext()),
                    "existentials are not supported yet!");
  return {};
}

// Emits the up-cast of a type value to a trait, following the cases of canMetaTypeUpCastTo. The
// result has three forms: nullopt means that this conversion does not apply and the caller may try
// another, an engaged but null value means that it applied and failed, so the caller must stop,
// and anything else is the converted value.
std::optional<PValue>
IREmitter::emitTypeValueUpCastToTrait(ASTExprAnd<CValue> value, ASTType type) {
  SharedState &state = getSharedState();
  ASTType valueType = value.ir.getRValueType();
  if (!valueType || !type)
    return std::nullopt;
  mlir::Type bareValueType = stripSugar(valueType);
  mlir::Type valueMeta = stripSugar(valueType.extractMetaType());
  PValue param = value.ir.getIfPValue();

  // A function literal meets a closure trait through its wrapper, any other
  // trait as a non-struct type.
  auto convertLiteral = [&](mlir::TypedAttr fn,
                            TraitType trait) -> std::optional<PValue> {
    for (TraitSymbolAttr symbol : trait.getSymbols()) {
      ASTDecl *decl = nullptr;
      TraitDeclOp traitDecl = getTraitDecl(state, symbol, &decl);
      if (!traitDecl || decl->isErroneous() || !traitDecl.getDefinesClosure())
        continue;
      mlir::Location loc = value.expr
                               ? state.translateLocation(value.expr->getLoc())
                               : mlir::UnknownLoc::get(state.getContext());
      ASTType wrapper =
          getClosureWrapperTypeForFnSymbol(state, fn, &getDecl(), loc);
      // The function has no wrapper struct; the engaged null value stops the caller from trying
      // other conversions.
      if (!wrapper)
        return PValue();
      // The wrapper's witness tables are extended before the conversion below, which needs the
      // wrapper to conform to the closure trait.
      augmentWitnessTablesToConformTo(state, wrapper, traitDecl);
      return emitMetaTypeToTraitConversion(
          {CValue(PValue(wrapper.getMlirType())), value.expr}, trait);
    }
    return bindNonStructTypeToTrait(value, trait);
  };

  if (auto traitMeta =
          llvm::dyn_cast<AnyTraitType>(stripSugar(type.extractMetaType()))) {
    TraitType trait = traitMeta.getType();
    if (llvm::isa<NonStructTypeType>(bareValueType)) {
      // A type of function values meets a closure trait as the struct
      // that holds such a value.
      mlir::Location loc = value.expr
                               ? state.translateLocation(value.expr->getLoc())
                               : mlir::UnknownLoc::get(state.getContext());
      // The wrapper exists just when the trait has closure-defining members and the value denotes
      // a plain function type. In every other case the type is bound to the trait through the stub
      // struct.
      if (ASTType wrapper = getFnValueWrapperType(
              state, getDenotedFnValueType(param), trait, getDecl(), loc)) {
        for (TraitDeclOp closure : getClosureTraits(state, trait))
          augmentWitnessTablesToConformTo(state, wrapper, closure);
        return emitMetaTypeToTraitConversion(
            {CValue(PValue(wrapper.getMlirType())), value.expr}, trait);
      }
      return bindNonStructTypeToTrait(value, trait);
    }
    if (llvm::isa<StructMetaMetaType, AnyTraitType>(valueMeta)) {
      for (TraitDeclOp closure : getClosureTraits(state, trait)) {
        if (augmentWitnessTablesToConformTo(state, valueType, closure))
          continue;
        // A bounded type whose tables could not be extended still passes if its bound names the
        // closure trait itself. If not, nullopt sends emitImplicitConversionToType on, which can
        // still build an extension struct for the closure.
        if (auto bound = llvm::dyn_cast<AnyTraitType>(valueMeta)) {
          auto symbol = TraitSymbolAttr::get(
              mlir::SymbolRefAttr::get(closure.getSymNameAttr()));
          if (!llvm::is_contained(bound.getType().getSymbols(), symbol))
            return std::nullopt;
        }
      }
      return emitMetaTypeToTraitConversion(value, trait);
    }
    if (auto literalMeta =
            llvm::dyn_cast<FnLiteralTypeGeneratorMetaType>(bareValueType))
      return convertLiteral(getLiteralSymbol(literalMeta.getType()), trait);
  }

  auto traitMeta = llvm::dyn_cast<AnyTraitType>(stripSugar(type));
  if (!traitMeta)
    return std::nullopt;
  TraitType trait = traitMeta.getType();
  if (auto literalMeta =
          llvm::dyn_cast<MetaTypeOf<FnLiteralTypeGeneratorMetaType>>(
              bareValueType)) {
    std::optional<PValue> converted = convertLiteral(
        getLiteralSymbol(literalMeta.getType().getType()), trait);
    // At this level both kinds of failure are turned into nullopt, so the caller goes on to its
    // other conversions.
    if (!converted || !*converted)
      return std::nullopt;
    // The value wanted here is a type of types, so the meta type of the converted literal is what
    // gets wrapped, not the converted literal.
    return PValue(TypeParamAttr::get(converted->getType(), traitMeta));
  }
  if (param) {
    mlir::Type described;
    if (auto bound = llvm::dyn_cast<AnyTraitType>(bareValueType))
      described = bound.getType();
    else if (auto metaMeta = llvm::dyn_cast<StructMetaMetaType>(bareValueType))
      described = metaMeta.getType();
    else
      return std::nullopt;
    // The return value is not needed: the conformance test that follows sees what the extended
    // tables provide and decides.
    for (TraitDeclOp closure : getClosureTraits(state, trait))
      augmentWitnessTablesToConformTo(state, described, closure);
    if (metaTypeConformsTo(state, described, trait,
                           ASTDecl::getAssumptionsFromScope(&getDecl()),
                           &getDecl()) != TriState::Yes)
      return std::nullopt;
    mlir::Type denoted = param.getIfTypeValue();
    if (!denoted)
      return std::nullopt;
    return PValue(TypeParamAttr::get(denoted, traitMeta));
  }
  // Both shapes of target are dealt with, and the value exists just at run time. A type that
  // varies at run time cannot be bound to a trait, so this is reported and ends the search with a
  // null value.
  return reportExistential(state, value);
}
// Adds the notes of a failed conformance to `diag`, and nothing for any other reason. The && makes
// the caller give the failure up, typically with std::move.
void ConversionFailure::addExplanation(ZarnInflightDiag &diag) && {
  if (reason == Reason::UnsatisfiedConformance)
    conformance.attachNotes(diag);
}

// Binds a type that is no struct to `trait` by way of the "__MLIRType" stub, the struct that
// carries the conformances of such types. Each failure is reported here and returned as a null
// value, so callers add no diagnostic of their own.
PValue IREmitter::bindNonStructTypeToTrait(ASTExprAnd<CValue> value,
                                           TraitType trait) {
  SharedState &state = getSharedState();
  PValue param = value.ir.getIfPValue();
  if (!param)
    return reportExistential(state, value);
  mlir::TypedAttr attr = param.get();
  // The type of a function literal is first upcast to a non-struct type value, the form in which
  // the other values reach this point.
  if (llvm::isa<FnLiteralTypeGeneratorMetaType>(stripSugar(attr.getType())))
    attr = UpcastAttr::get(NonStructTypeType::get(state.getContext()), attr);
  ASTType denoted(attr);
  llvm::SMLoc loc = value.expr ? value.expr->getLoc() : llvm::SMLoc();
  ASTType stub = state.areBuiltinsEnabled() ? state.getBuiltinStubsMLIRType(loc)
                                            : ASTType();
  ASTDecl *stubDecl = stub ? stub.getDecl(state) : nullptr;
  auto stubStruct =
      stubDecl ? stubDecl->getOpAs<StructDeclOp>() : StructDeclOp();
  // The stub is bound to the one type it stands for; a stub of another
  // shape is as unusable as a missing one.
  if (!stubStruct || stubStruct.getSignature().getParamTypes().size() != 1) {
    state.emitError(loc, "malformed builtin._stubs.__MLIRType");
    return {};
  }
  auto reportUnbound = [&] {
    state.emitError(loc, "cannot bind MLIR type ")
        << denoted << " to trait " << mlir::Type(trait);
    return PValue();
  };
  // The stub is asked without assumptions, so nothing that holds merely in the current scope can
  // justify the binding.
  if (stub.doesConformTo(trait, state, {}, nullptr) != TriState::Yes)
    return reportUnbound();
  // For a type parameter there is no concrete type to bind the stub to, so the parameter is upcast
  // to the trait and stays symbolic.
  if (auto paramType = llvm::dyn_cast<ParamType>(stripSugar(denoted)))
    return PValue(UpcastAttr::get(trait, paramType.getParam()));
  // The finished value carries both types: the stub bound to this type, and the type itself as the
  // one denoted.
  LIT::StructType bound = stubStruct.bindReference({attr});
  if (!bound)
    return reportUnbound();
  return PValue(TypeParamAttr::get(bound, denoted.getMlirType(), trait));
}

// The form for any value. Compile-time values go to the overload above, which builds attributes;
// run-time values are rebound in the IR. As there, canZeroCostConvert must have said Yes.
CValue IREmitter::emitZeroCostConvert(ASTExprAnd<CValue> value, ASTType type) {
  if (PValue param = value.ir.getIfPValue())
    return emitZeroCostConvert(param, type, getSharedState());
  mlir::Type target = type;
  switch (value.ir.getKind()) {
  case IRValueKind::MRValue:
  case IRValueKind::MBPValue:
  case IRValueKind::PMBValue:
  case IRValueKind::PMRValue:
  case IRValueKind::MBValue:
  case IRValueKind::DLValue:
  case IRValueKind::MLValue:
  case IRValueKind::RLValue:
    // The kinds listed above hold a reference to the value, so the new type replaces the element
    // and the rest of the reference type is kept. Values of the remaining kinds are rebound to
    // `type` directly. A new kind that holds a reference must be added to the list, or it would
    // lose its reference type here.
    target = llvm::cast<RefType>(stripSugar(value.ir.getType()))
                 .getWithElement(type);
    break;
  default:
    break;
  }
  return rebindValue(value, target);
}

//===----------------------------------------------------------------------===//
// Implicit conversion
//===----------------------------------------------------------------------===//

namespace {
/// The answer of one family of conversion: whether it applies, and whether
/// its answer depends on the two types alone (and may be cached).
struct ConversionResult {
  enum Kind : uint8_t { NotApplicable = 0, TypesOnly = 1, ScopeDependent = 2 };
  Kind kind = NotApplicable;
  // Has a meaning just when `kind` is not NotApplicable. False together with TypesOnly is a
  // definite no, and is cached like a yes.
  bool answer = false;
};
} // namespace

/// A starter of diagnostics that are dropped: the questions here report
/// nothing.
static ZarnInflightDiag startDroppedDiag(SharedState &state,
                                         std::optional<mlir::Location> loc) {
  ZarnInflightDiag diag = state.emitError(
      loc.value_or(mlir::UnknownLoc::get(state.getContext())), "");
  diag.abandon();
  return diag;
}

// Whether `from`'s body constraints hold wherever `to`'s do. The target's constraints join the
// assumptions, because whoever uses the converted value has to meet them. A source requiring P
// converts to a target requiring P and Q; the other way round, Q must follow from the scope or
// from `assumptions`. An open answer counts as No.
TriState Q::BROX::LIT::canProveBodyConstraints(
    GeneratorType from, GeneratorType to, ASTDecl &scope,
    llvm::ArrayRef<ConstraintAttr> assumptions) {
  if (from.getBodyConstraints().empty())
    return TriState::Yes;
  llvm::SmallVector<ConstraintAttr, 8> assumed(assumptions);
  llvm::append_range(assumed, to.getBodyConstraints());
  SharedState &state = scope.getState();
  // Declared outside the callback because the callback returns a reference to it: the diagnostic
  // must live until the discharge has ended. Each new one replaces the one before.
  std::optional<ZarnInflightDiag> dropped;
  TriState answer = canDischargeConstraintsInScope(
      scope, from.getParamListAttrs(), from.getBodyConstraints(), {},
      [&](std::optional<mlir::Location> loc) -> ZarnInflightDiag & {
        return dropped.emplace(startDroppedDiag(state, loc));
      },
      nullptr, nullptr, assumed);
  return answer == TriState::Yes ? TriState::Yes : TriState::No;
}

static mlir::Location getValueLocation(SharedState &state,
                                       const ASTExprAnd<CValue> &value) {
  return value.expr ? state.translateLocation(value.expr->getLoc())
                    : mlir::UnknownLoc::get(state.getContext());
}

/// A compile-time value of a generator without inputs converting to the
/// generator's body type.
static ConversionResult
classifyEmptyGeneratorToBody(const ASTExprAnd<CValue> &value, ASTType type,
                             ASTDecl &scope,
                             llvm::ArrayRef<ConstraintAttr> assumptions) {
  PValue param = value.ir.getIfPValue();
  if (!param)
    return {};
  auto generator = llvm::dyn_cast<GeneratorType>(stripSugar(param.getType()));
  // Just a generator with no inputs left and a body type equal to the target falls in this family;
  // everything else stays open for the later ones.
  if (!generator || !generator.getInputParamTypes().empty() ||
      !generator.getBody() || !isEqualCanon(generator.getBody(), type))
    return {};
  // With no constraints, the types alone decide and the answer may be cached.
  if (generator.getBodyConstraints().empty())
    return {ConversionResult::TypesOnly, true};
  SharedState &state = scope.getState();
  mlir::Location loc = getValueLocation(state, value);
  std::optional<ZarnInflightDiag> dropped;
  TriState answer = canDischargeConstraintsInScope(
      scope, generator.getParamListAttrs(), generator.getBodyConstraints(), {},
      [&](std::optional<mlir::Location> at) -> ZarnInflightDiag & {
        return dropped.emplace(startDroppedDiag(state, at.value_or(loc)));
      },
      nullptr, nullptr, assumptions);
  // The proof used the scope and the assumptions, so the answer must not be reused elsewhere. An
  // open proof counts as no.
  return {ConversionResult::ScopeDependent, answer == TriState::Yes};
}

/// Whether converting a function of type `source` to `target` copies the
/// value its reference result refers to.
static bool copiesReferenceResult(GeneratorType source, GeneratorType target) {
  // A function literal converts as the function it names.
  if (auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(source))
    if (auto function = llvm::dyn_cast<GeneratorType>(
            stripSugar(literal.getSymbolConstantAttr().getType())))
      source = function;
  // Holds when the source returns a reference and the target a plain value, that is, when
  // refresult is set on the first and not on the second.
  auto from = llvm::dyn_cast_if_present<FuncType>(source.getBody());
  auto to = llvm::dyn_cast_if_present<FuncType>(target.getBody());
  return from && to &&
         bitEnumContainsAll(from.getFnEffects(), FnEffects::refresult) &&
         !bitEnumContainsAll(to.getFnEffects(), FnEffects::refresult);
}

// Applies as soon as the source is a generator; from then on a false is an answer and not a "does
// not apply". That answer stops canImplicitlyConvertToType from going on to closure wrappers and
// constructors.
static ConversionResult classifyGeneratorToGenerator(
    const ASTExprAnd<CValue> &value, GeneratorType target, ASTType source,
    ASTDecl &scope, llvm::ArrayRef<ConstraintAttr> assumptions) {
  auto generator = llvm::dyn_cast<GeneratorType>(stripSugar(source));
  if (!generator)
    return {};
  bool answer =
      canConvertGeneratorTypes(value, generator, target, scope, assumptions);
  // Whether a reference result may be copied depends on what asks: a trait
  // requirement takes copies that a plain conversion does not make.
  bool typesOnly = generator.getBodyConstraints().empty() &&
                   assumptions.empty() &&
                   !copiesReferenceResult(generator, target);
  return {typesOnly ? ConversionResult::TypesOnly
                    : ConversionResult::ScopeDependent,
          answer};
}

/// The struct type of the closure wrapper `type` may name, when `source`
/// is a function type; null otherwise.
static LIT::StructType getClosureWrapperTarget(ASTType source, ASTType type) {
  // Only functions can be wrapped, so other sources give null at once and the lookup of the
  // wrapper's declaration is never reached for them.
  if (!llvm::isa<FnTypeGeneratorType, FnLiteralTypeGeneratorType>(
          stripSugar(source)))
    return {};
  auto meta = llvm::dyn_cast<StructMetaType>(type.extractMetaType());
  return meta ? meta.getType() : LIT::StructType();
}

/// The function value a closure wrapper would wrap: the value itself, or a
/// literal's symbol constant.
static mlir::TypedAttr getWrappedFunction(const CValue &value, ASTType source) {
  // The literal comes first because its type alone names the function, even when the value exists
  // just at run time. Any other run-time function gives null, and isClosureWrapperStruct then
  // answers false.
  if (auto literal =
          llvm::dyn_cast<FnLiteralTypeGeneratorType>(stripSugar(source)))
    return literal.getSymbolConstantAttr();
  PValue param = value.getIfPValue();
  return param ? param.get() : mlir::TypedAttr();
}

// Answers whether `value` converts to `type` implicitly, without emitting anything or reporting
// errors. The steps run from cheap to costly and follow those of emitImplicitConversionToType. An
// answer that follows from the two types alone is cached, one that relied on the scope is not.
// `value` must not be null.
bool IREmitter::canImplicitlyConvertToType(
    ASTExprAnd<CValue> value, ASTType type, ASTDecl &scope,
    llvm::ArrayRef<ConstraintAttr> assumptions,
    DeferredTypingContext *deferredTyping, ConversionFailure *failure) {
  assert(value.ir && "the caller checks for a null value");
  // A reason left by an earlier question is dropped, so that it cannot be taken for the reason of
  // this one.
  if (failure && failure->hasReason())
    failure->reset();
  SharedState &state = scope.getState();
  ASTType source = value.ir.getRValueType();
  if (source.isEqualCanon(type))
    return true;
  if (canZeroCostConvert(source, type, state, scope, assumptions) ==
      TriState::Yes)
    return true;
  if (llvm::isa<OriginType>(stripSugar(source)) &&
      llvm::isa<OriginSetType>(stripSugar(type)))
    return true;

  // A type of function values meets a closure trait as the struct that
  // holds such a value: the answer is the struct's, and depends on the
  // type value rather than on its meta type, which the cache is keyed by.
  if (auto traitMeta =
          llvm::dyn_cast<AnyTraitType>(stripSugar(type.extractMetaType()));
      traitMeta && llvm::isa<NonStructTypeType>(stripSugar(source)))
    if (FnTypeGeneratorType fnType =
            getDenotedFnValueType(value.ir.getIfPValue());
        fnType && !getClosureTraits(state, traitMeta.getType()).empty()) {
      mlir::Location loc = getValueLocation(state, value);
      ASTType wrapper =
          getFnValueWrapperType(state, fnType, traitMeta.getType(), scope, loc);
      if (!wrapper)
        return false;
      bool usedAssumptions = false;
      std::optional<TriState> answer =
          canMetaTypeUpCastTo(state, loc, ASTType(wrapper.extractMetaType()),
                              type, &scope, &usedAssumptions);
      // An open answer passes just where typing is deferred and the question can be settled later.
      // nullopt is neither Inconclusive nor Yes, so it ends as false below.
      if (answer == TriState::Inconclusive)
        return deferredTyping != nullptr;
      return answer == TriState::Yes;
    }

  // A cached yes is always enough. A cached no says nothing about why, so when the caller wants
  // the reason the checks run again to fill in `failure`.
  if (std::optional<bool> cached =
          state.getCachedImplicitConvertibility(source, type))
    if (!failure || *cached)
      return *cached;

  // Stores an answer just when the two types alone decided it, and returns it in either case.
  auto finish = [&](ConversionResult result) {
    if (result.kind == ConversionResult::TypesOnly)
      state.cacheImplicitConvertibility(source, type, result.answer);
    return result.answer;
  };
  if (ConversionResult result =
          classifyEmptyGeneratorToBody(value, type, scope, assumptions);
      result.kind != ConversionResult::NotApplicable)
    return finish(result);

  mlir::Location loc = getValueLocation(state, value);
  // The answer of a meta-type up-cast: an open one holds only where typing
  // is deferred; one that used the scope's assumptions or extensions is not
  // cached.
  auto answerUpCast = [&](ASTType from, ASTType to) -> std::optional<bool> {
    bool usedAssumptions = false;
    ConstraintFailure constraints;
    std::optional<TriState> answer =
        canMetaTypeUpCastTo(state, loc, from, to, &scope, &usedAssumptions,
                            failure ? &constraints : nullptr);
    // The pair is no meta-type up-cast, so the checks that follow get their turn.
    if (!answer)
      return std::nullopt;
    switch (*answer) {
    case TriState::Inconclusive:
      return deferredTyping != nullptr;
    case TriState::Yes:
      if (!usedAssumptions)
        state.cacheImplicitConvertibility(source, type, true);
      return true;
    case TriState::No:
      if (!usedAssumptions)
        state.cacheImplicitConvertibility(source, type, false);
      // The first reason found is kept; a later failure does not replace it.
      if (failure && !failure->hasReason())
        failure->setUnsatisfiedConformance(std::move(constraints));
      return false;
    }
    llvm_unreachable("three answers");
  };
  if (std::optional<bool> answer = answerUpCast(source, type))
    return *answer;
  auto sourceList = llvm::dyn_cast<ParamListType>(stripSugar(source));
  auto targetList = llvm::dyn_cast<ParamListType>(stripSugar(type));
  // A parameter list converts when its element type does. The lambda caches under `source` and
  // `type`, the lists themselves, and not under the element types passed to it, so the stored
  // answer belongs to the question that was asked.
  if (sourceList && targetList)
    if (std::optional<bool> answer = answerUpCast(sourceList.getElementType(),
                                                  targetList.getElementType()))
      return *answer;

  if (auto generator = llvm::dyn_cast<GeneratorType>(stripSugar(type)))
    if (ConversionResult result = classifyGeneratorToGenerator(
            value, generator, source, scope, assumptions);
        result.kind != ConversionResult::NotApplicable)
      return finish(result);

  // Just the wrapper made for this very function is accepted here. Any other struct goes on to the
  // constructor check.
  if (LIT::StructType wrapper = getClosureWrapperTarget(source, type))
    if (isClosureWrapperStruct(state, getWrappedFunction(value.ir, source),
                               wrapper)) {
      state.cacheImplicitConvertibility(source, type, true);
      return true;
    }

  // Which constructors are implicit conversions depends on the extensions
  // and assumptions visible in the scope: that answer is not cached.
  ExprDest scratch(EC_OverloadResolution);
  // The conversion is tested as a call of the target's constructor with the value as its single
  // operand, and with a destination made for overload resolution, so nothing is emitted.
  CallOperands operands(CallSyntax::kImplicitConvert, value.expr,
                        std::move(scratch),
                        {ASTExprAnd<AnyValue>{AnyValue(value.ir), value.expr}});
  auto [candidate, answered] =
      OverloadSet::canConstructType(type, operands, scope);
  return candidate && answered;
}

/// Reports that `value` does not convert from `source` to `type`.
static CValue reportNotConvertible(IREmitter &emitter,
                                   const ASTExprAnd<CValue> &value,
                                   ASTType source, ASTType type,
                                   ExprDest &dest) {
  SharedState &state = emitter.getSharedState();
  ZarnInflightDiag diag =
      value.expr ? state.emitError(value.expr->getLoc(), "can not convert ")
                 : state.emitError(mlir::UnknownLoc::get(state.getContext()),
                                   "can not convert ");
  diag << source << " to " << type;
  if (value.expr)
    diag << value.expr->getRange();
  // The destination has to learn that no value is coming before the null value is returned.
  dest.resetForError(emitter);
  return {};
}

/// A generator value without inputs bound to its body, every body
/// constraint marked discharged.
static CValue convertEmptyGeneratorToBody(const ASTExprAnd<CValue> &value,
                                          IREmitter &emitter, ExprDest &dest) {
  PValue param = value.ir.getIfPValue();
  assert(param && "only compile-time values are classified");
  PValue body = emitFullConstraintDischarge(param, emitter.getSharedState());
  return emitter.emitCResult(body, value.expr, dest);
}

// Emits the implicit conversion into `dest` and returns the result, or null after a failure. On
// each path `dest` is settled once: the result is emitted into it, it is moved into a call, or it
// is reset for an error. The order of the steps mirrors canImplicitlyConvertToType, with the
// constructor call as the last resort.
CValue IREmitter::emitImplicitConversionToType(
    ASTExprAnd<CValue> value, ASTType type, ExprDest &dest,
    llvm::ArrayRef<ConstraintAttr> assumptions) {
  SharedState &state = getSharedState();
  ASTType source = value.ir ? value.ir.getRValueType() : ASTType();
  // A missing type or one that already stands for a type error gets no further diagnostic; the
  // conversion just ends.
  if (!source || !type || source.isTypeCheckErrorType() ||
      type.isTypeCheckErrorType()) {
    dest.resetForError(*this);
    return {};
  }
  // Moves `dest` into the call, so it may run once at most and nothing may use `dest` afterwards.
  // Both uses return its result directly.
  auto emitConversionCall = [&] {
    return emitConstructorCall(
        type,
        CallOperands(CallSyntax::kImplicitConvert, value.expr, std::move(dest),
                     {ASTExprAnd<AnyValue>{AnyValue(value.ir), value.expr}}));
  };
  // Between two struct types the types and the declarations alone decide
  // that the conversion is a call of the target's constructor (a
  // compile-time value matters only as a generator): a statement converting
  // like the ones before skips the checks below while no declaration
  // changes.
  PValue constant = value.ir.getIfPValue();
  bool keepable =
      assumptions.empty() && llvm::isa<LIT::StructType>(stripSugar(source)) &&
      llvm::isa<LIT::StructType>(stripSugar(type)) &&
      !(constant && llvm::isa<GeneratorType>(stripSugar(constant.getType())));
  // The scope is part of the key next to the two types, because which constructors count as
  // conversions depends on what is visible there. The generation makes a record stop matching once
  // declarations have changed.
  if (keepable && state.getImpl().isPlainConversion(state.getDeclGeneration(),
                                                    source.getMlirType(),
                                                    type.getMlirType(), &decl))
    return emitConversionCall();
  // Taken before the first check, so that the end of the function can tell whether anything in
  // between reported an error or changed a declaration.
  SharedState::AnswerMark mark = state.markAnswer();
  // Settles the destination for the steps that give a finished value: a null result counts as a
  // failure that has already been dealt with, and anything else is emitted into `dest`.
  auto deliver = [&](CValue result) -> CValue {
    if (!result) {
      dest.resetForError(*this);
      return {};
    }
    return emitCResult(result, value.expr, dest);
  };
  if (type.isEqualCanon(source))
    return deliver(value.ir);
  if (canZeroCostConvert(source, type, state, decl, assumptions) ==
      TriState::Yes)
    return deliver(emitZeroCostConvert(value, type));

  ConversionResult empty =
      classifyEmptyGeneratorToBody(value, type, decl, assumptions);
  // Constraints that cannot be proved do not end the conversion here; the later steps may still
  // find another way.
  if (empty.kind != ConversionResult::NotApplicable && empty.answer)
    return convertEmptyGeneratorToBody(value, *this, dest);

  PValue param = value.ir.getIfPValue();
  mlir::Type bareSource = stripSugar(source);
  mlir::Type bareType = stripSugar(type);
  // A single origin becomes a set with that one member.
  if (param && llvm::isa<OriginType>(bareSource) &&
      llvm::isa<OriginSetType>(bareType))
    return deliver(PValue(OriginSetAttr::get(
        {param.get()}, llvm::cast<OriginSetType>(bareType))));
  // The other way round, a set collapses into one origin, the union of its members.
  if (param && llvm::isa<OriginSetType>(bareSource) &&
      llvm::isa<OriginType>(bareType))
    return deliver(PValue(OriginSetUnionAttr::get(
        param.get(), llvm::cast<OriginType>(bareType))));

  // An engaged result ends the conversion even when it is null, since the cast has then failed for
  // good. nullopt lets the steps below try.
  if (std::optional<PValue> cast = emitTypeValueUpCastToTrait(value, type))
    return deliver(*cast);

  // The wrapper is constructed without operands: the function is already part of its type as the
  // "Impl" parameter, so there is nothing to pass at run time.
  if (LIT::StructType wrapper = getClosureWrapperTarget(source, type))
    if (isClosureWrapperStruct(state, getWrappedFunction(value.ir, source),
                               wrapper))
      return emitConstructorCall(
          ASTType(mlir::Type(wrapper)),
          CallOperands(CallSyntax::kTypeCall, value.expr, std::move(dest)));
  // A compile-time closure value meets another closure trait through an
  // extension struct.
  if (param && llvm::isa<TraitType>(bareType))
    if (std::optional<TraitDeclOp> target =
            ClosureEmitter::getClosureDecl(state, type))
      if (ASTDecl *fileModule = getFileModuleForValue(state, decl, value.ir))
        if (CValue extended = state.getClosureEmitter().createExtensionType(
                *fileModule, value.ir, type, *target))
          return deliver(extended);

  auto sourceList = llvm::dyn_cast<ParamListType>(bareSource);
  auto targetList = llvm::dyn_cast<ParamListType>(bareType);
  if (sourceList && targetList) {
    ASTType element = targetList.getElementType();
    // When the entries of the list are known, each one is converted on its own and a new list is
    // built in the same order. The first entry that fails ends the conversion of the whole list.
    if (auto list = param ? sugarDynCast<ParamListAttr>(param.get())
                          : ParamListAttr()) {
      llvm::SmallVector<mlir::TypedAttr, 4> converted;
      converted.reserve(list.getValues().size());
      for (mlir::TypedAttr entry : list.getValues()) {
        if (!isTypeExpr(entry))
          return reportNotConvertible(*this, value, source, type, dest);
        ASTType entryType(entry);
        // The entry already has the wanted meta type, so it is wrapped with `element` as its type
        // and no conformance has to be established.
        if (isEqualCanon(entryType.extractMetaType(), element)) {
          converted.push_back(
              TypeParamAttr::get(entryType.getMlirType(), element));
          continue;
        }
        std::optional<PValue> cast =
            emitTypeValueUpCastToTrait({PValue(entry), value.expr}, element);
        if (!cast)
          return reportNotConvertible(*this, value, source, type, dest);
        // The element's conversion has reported why it failed.
        if (!*cast) {
          dest.resetForError(*this);
          return {};
        }
        converted.push_back(cast->get());
      }
      return deliver(PValue(
          ParamListAttr::get(state.getContext(), converted, targetList)));
    }
    bool usedAssumptions = false;
    // The entries are not known yet, as for a list that is itself a parameter, so the list is
    // upcast as a whole. This needs a definite Yes for the element types: nobody would come back
    // to an open answer here.
    if (param && canMetaTypeUpCastTo(state, getValueLocation(state, value),
                                     sourceList.getElementType(), element,
                                     &decl, &usedAssumptions) == TriState::Yes)
      return deliver(PValue(UpcastAttr::get(type, param.get())));
    // Two list types never reach the constructor call below; if no rule above fits, the conversion
    // ends with an error.
    return reportNotConvertible(*this, value, source, type, dest);
  }

  if (auto target = llvm::dyn_cast<GeneratorType>(bareType))
    if (auto generator = llvm::dyn_cast<GeneratorType>(bareSource))
      if (canConvertGeneratorTypes(value, generator, target, decl, assumptions))
        return convertGeneratorValue(value.ir, value.expr, target, *this, dest,
                                     assumptions);

  // A target with a parameter still unbound names no complete type to construct, so it is reported
  // here, before any constructor is looked up.
  if (llvm::any_of(type.getParamBindings(), [](mlir::TypedAttr binding) {
        return binding && llvm::isa<UnboundAttr>(binding);
      })) {
    ZarnInflightDiag diag =
        value.expr
            ? state.emitError(value.expr->getLoc(),
                              "cannot construct a value with parametric type: ")
            : state.emitError(
                  mlir::UnknownLoc::get(state.getContext()),
                  "cannot construct a value with parametric type: ");
    diag << type;
    if (value.expr)
      diag << value.expr->getRange();
    dest.resetForError(*this);
    return {};
  }
  // A check that reported or changed a declaration may decide otherwise
  // next time.
  if (keepable && state.answerHolds(mark))
    state.getImpl().rememberPlainConversion(state.getDeclGeneration(),
                                            source.getMlirType(),
                                            type.getMlirType(), &decl);
  return emitConversionCall();
}
