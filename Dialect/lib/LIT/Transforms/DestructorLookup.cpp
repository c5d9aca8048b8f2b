//===- DestructorLookup.cpp - Which function destroys a type --------------===//
//
// A struct is destroyed through its conformance to the standard library's
// `Deinitable`: the witness "__del__is_trivial" says whether destruction
// does anything, a witness whose name starts with "__deinit__(" is the
// destructor. A parameter type bounded by traits is destroyed through the
// `__deinit__` requirement of `Deinitable` unless every trait of its bound
// is linear. What cannot be destroyed is answered with the reason, which
// destructor insertion reports where such a value would die.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITParamRemappers.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"
#include "Dialect/LIT/Transforms/TypeDeclInfo.h"

using namespace Q::BROX::LIT;
using Q::BROX::ConstraintAttr;

// Builds the nested reference std::prelude::Deinitable, with "std" as the root and the other two
// names nested under it. getStructDestructor compares trait symbols with this one for equality, so
// a trait spelled through another path does not match.
mlir::SymbolRefAttr
Q::BROX::LIT::getDeinitableTraitSymbol(mlir::MLIRContext *context) {
  return mlir::SymbolRefAttr::get(
      context, "std",
      {mlir::FlatSymbolRefAttr::get(context, "prelude"),
       mlir::FlatSymbolRefAttr::get(context, "Deinitable")});
}

// Collects what `fn` may take for granted about its parameters. The constraints in the signature
// refer to parameters by index, and the remapper turns those into references to the declared
// parameters, which is the form the callers hold their types and propositions in. A function
// without a full signature or without a parameter list gives an empty list, that is, no
// assumptions.
llvm::SmallVector<ConstraintAttr>
Q::BROX::LIT::getConstraintsFromContext(FnOp fn) {
  llvm::SmallVector<ConstraintAttr> constraints;
  FnTypeGeneratorType signature = fn.getFullSignature();
  if (!signature)
    return constraints;
  auto list = llvm::dyn_cast_if_present<Q::BROX::PogListAttr>(
      signature.getParamListAttrs());
  if (!list)
    return constraints;
  for (ConstraintAttr constraint : list.getBodyConstraints()) {
    // A constraint the names cannot be put into is left out: it only
    // widens what the function may assume.
    if (auto named = llvm::dyn_cast_if_present<ConstraintAttr>(
            IndexToDeclRefRemapper(list).replace(
                static_cast<mlir::Attribute>(constraint))))
      constraints.push_back(named);
  }
  return constraints;
}

// Wraps a reason in the result. The text is copied into a StringAttr of the context, so the Twine
// and its temporaries need not outlive the call.
static SpecialMemberInfo unavailable(mlir::MLIRContext *context,
                                     const llvm::Twine &message) {
  return SpecialMemberInfo::getUnavailable(
      mlir::StringAttr::get(context, message));
}

/// The conformance of `decl` to the trait `symbol`, or null.
static Q::BROX::ConformanceOp findConformance(const StructInfo &info,
                                              mlir::SymbolRefAttr symbol) {
  // The conformance remembered in `info` is taken only when it is for the trait asked about;
  // otherwise the regions of the declaration are searched in order and the first match wins.
  if (auto known = llvm::dyn_cast_if_present<Q::BROX::ConformanceOp>(
          info.deinitConformance);
      known && known.getTraitSymbol().getSymbol() == symbol)
    return known;
  for (mlir::Region &region : info.decl->getRegions())
    for (auto conformance : region.getOps<Q::BROX::ConformanceOp>())
      if (conformance.getTraitSymbol().getSymbol() == symbol)
        return conformance;
  return {};
}

/// Whether `flag`, with the struct's parameters substituted, is the
/// compile-time boolean true.
static bool isTriviallyTrue(mlir::TypedAttr flag) {
  // Expects a struct constant with exactly one field that holds the boolean. A flag that is still
  // an expression over unbound parameters is no such constant, so it answers false and the
  // destructor is kept rather than dropped.
  auto value =
      llvm::dyn_cast_if_present<LITStructAttr>(Q::BROX::SugarAttr::strip(flag));
  if (!value || value.getValues().size() != 1)
    return false;
  auto simd = llvm::dyn_cast_if_present<Q::BROX::SIMDAttr>(
      Q::BROX::SugarAttr::strip(value.getValues().front().second));
  // Only a scalar boolean answers; any other constant is not "true".
  return simd &&
         simd.getType() ==
             Q::BROX::SIMDAttr::getScalarBool(flag.getContext(), true)
                 .getType() &&
         simd.getAsBool();
}

// Finds the destructor of `type`, an instance of the struct `info` describes. There are three
// kinds of answer: an empty result means that nothing has to be called, an unavailable one carries
// the reason for the diagnostic, and otherwise the result names the destructor function. That
// function is left generic over the struct's parameters: the values of `type` serve to decide the
// condition and the triviality flag, and are not bound into the result.
SpecialMemberInfo Q::BROX::LIT::getStructDestructor(const StructInfo &info,
                                                    StructType type, FnOp fn,
                                                    const TypeDeclInfo &types) {
  StructDeclOp decl = info.decl;
  mlir::MLIRContext *context = decl.getContext();
  mlir::SymbolRefAttr deinitable = getDeinitableTraitSymbol(context);
  TraitType canonical = decl.getCanonicalTrait();
  llvm::ArrayRef<Q::BROX::TraitSymbolAttr> symbols =
      canonical ? canonical.getSymbols()
                : llvm::ArrayRef<Q::BROX::TraitSymbolAttr>();
  // Maps the struct's declared parameters to the values in `type`. It is a lambda so that an
  // evaluator is built just where something is substituted, and both uses are guarded by a check
  // that `type` has parameter values.
  auto bindings = [&] {
    Q::BROX::ParameterEvaluator evaluator(decl.getInputParams(),
                                          type.getParamValues());
    evaluator.setContext(&types.getEvaluationContext());
    return evaluator;
  };

  // At most one symbol gets past the first test: after a match each path either returns or breaks.
  // `index` also selects the constraint that belongs to the symbol.
  for (auto [index, symbol] : llvm::enumerate(symbols)) {
    if (symbol.getSymbol() != deinitable)
      continue;
    llvm::ArrayRef<ConstraintAttr> constraints = canonical.getConstraints();
    // The constraints run parallel to the symbols but may be fewer, and an entry may be null. Both
    // cases mean that the conformance is unconditional.
    if (index < constraints.size() && constraints[index]) {
      // A conditional conformance holds here only when what the function
      // assumes implies it.
      mlir::TypedAttr proposition = constraints[index].getProposition();
      // The condition is written over the struct's parameters, while the assumptions speak of the
      // function's. Binding comes first so that both talk about the same things; if the
      // substitution yields null the unbound proposition is kept.
      if (!type.getParamValues().empty())
        if (mlir::TypedAttr bound = bindings().replace(proposition))
          proposition = bound;
      proposition = Q::BROX::getCanonicalAttr(proposition);
      llvm::SmallVector<mlir::TypedAttr> assumptions;
      for (ConstraintAttr assumed : getConstraintsFromContext(fn))
        assumptions.push_back(assumed.getProposition());
      // An undecided implication counts as a refusal, like a plain no. The break leads to the end
      // of the function, where the struct's own linear-type message is the answer if it has one.
      if (isPropositionImplied(proposition, assumptions) != TriState::Yes)
        break;
    }

    Q::BROX::ConformanceOp conformance = findConformance(info, deinitable);
    if (!conformance)
      return {};
    Q::BROX::WitnessOp trivialFlag, destructor;
    for (auto witness :
         conformance.getBody().front().getOps<Q::BROX::WitnessOp>()) {
      // The prefix includes the opening parenthesis because the witness name goes on with its
      // parameter list. A requirement with a longer name, such as "__deinit__other(", is therefore
      // not taken for the destructor.
      llvm::StringRef name = witness.getSymName();
      if (name == "__del__is_trivial") {
        if (trivialFlag)
          return unavailable(context, "its conformance to 'Deinitable' has "
                                      "two '__del__is_trivial' witnesses");
        trivialFlag = witness;
      } else if (name.starts_with("__deinit__(")) {
        if (destructor)
          return unavailable(context, "its conformance to 'Deinitable' has "
                                      "two destructors");
        destructor = witness;
      }
      // Witnesses of further requirements are not the lifetime check's.
    }
    // Tested before the flag, so a conformance that has neither witness, or just the flag, needs
    // no destructor. A destructor without the flag is an error, since nothing then says whether it
    // may be skipped.
    if (!destructor)
      return {};
    if (!trivialFlag)
      return unavailable(context, "its conformance to 'Deinitable' has a "
                                  "destructor but no '__del__is_trivial' "
                                  "witness");

    // The flag can depend on the struct's parameters: a wrapper may be trivial for one argument
    // and not for another. It is bound to the values of `type` before it is read.
    mlir::TypedAttr flag = trivialFlag.getValue();
    if (!type.getParamValues().empty())
      flag = bindings().replace(flag);
    if (isTriviallyTrue(flag))
      return {};

    // A rebind around the witness value would hide the symbol constant from the cast, so it is
    // stripped first.
    auto symbolConstant = llvm::dyn_cast<Q::BROX::SymbolConstantAttr>(
        Q::BROX::ParamOperatorAttr::stripRebind(destructor.getValue()));
    auto generator =
        symbolConstant
            ? llvm::dyn_cast<Q::BROX::GeneratorType>(symbolConstant.getType())
            : Q::BROX::GeneratorType();
    if (!generator || !Q::BROX::FuncTypeGeneratorType::classof(generator))
      return unavailable(context, "its destructor witness is not a function");
    // The witness type mentions the struct's parameters as declarations, which mean nothing
    // outside the struct. They are remapped, and the body is put under a generator with the
    // struct's own parameter types and attributes, so the constant built below can stand alone and
    // be given the parameters by its user.
    Q::BROX::ParamDeclRemapper remapper(decl.getInputParams(), 0);
    mlir::Type body = remapper.replace(generator.getBody());
    TypeSignatureType signature = decl.getSignature();
    auto member =
        Q::BROX::GeneratorType::get(context, signature.getParamTypes(), body,
                                    signature.getParamListAttrs());
    return SpecialMemberInfo(Q::BROX::SymbolConstantAttr::get(
        symbolConstant.getSymbol(), Q::BROX::FuncTypeGeneratorType(member),
        {}));
  }

  // Hand-written modules and those without the standard library declare
  // structs that neither conform nor say why: they need no destructor.
  if (mlir::StringAttr message = decl.getLinearTypeErrorMsgAttr())
    return SpecialMemberInfo::getUnavailable(message);
  return {};
}

// Looks up the destructor for a value of `type` as seen from inside `fn`. A parameter whose own
// type is a trait bound is handled here, through the requirement of the trait; other types go to
// getSpecialMemberForType, which calls back into getStructDestructor for structs. Sugar is
// stripped before the choice, so an alias takes the same way as the type it stands for.
SpecialMemberInfo TypeDeclInfo::getDestructorForType(mlir::Type type, FnOp fn,
                                                     mlir::Location loc) const {
  mlir::Type stripped = Q::BROX::SugarAttr::strip(type);
  auto paramType = llvm::dyn_cast<Q::BROX::ParamType>(stripped);
  TraitType bound =
      paramType ? llvm::dyn_cast<TraitType>(
                      Q::BROX::SugarAttr::strip(paramType.getParam().getType()))
                : TraitType();
  if (!bound)
    return getSpecialMemberForType(
        type, *this,
        [&](const StructInfo &info) {
          // The cast is unchecked in release builds: the callback relies on being called just for
          // types that are structs once sugar is stripped.
          return getStructDestructor(
              info, llvm::cast<StructType>(Q::BROX::SugarAttr::strip(type)), fn,
              *this);
        },
        loc);

  mlir::MLIRContext *context = type.getContext();
  mlir::TypedAttr param = paramType.getParam();
  // `fn` may be null here, in which case the declared bound alone decides.
  llvm::SmallVector<ConstraintAttr> constraints =
      fn ? getConstraintsFromContext(fn) : llvm::SmallVector<ConstraintAttr>();
  if (!constraints.empty()) {
    // The assumptions are looked up by the declared parameter where the expression reduces to one,
    // and by the canonical form of the whole expression otherwise.
    mlir::TypedAttr subject = extractParamDeclRef(param);
    if (!subject)
      subject = Q::BROX::getCanonicalAttr(param);
    if (TraitType assumed =
            getTraitBoundFromAssumptions(subject, constraints)) {
      // Widens the declared bound with the traits the function assumes. As the union is
      // deduplicated, an equal size means that nothing was added: {A, B} with {B} stays at two and
      // keeps the bound, while {A, B} with {B, C} gives three symbols and a new bound.
      llvm::SmallVector<Q::BROX::TraitSymbolAttr> symbols(bound.getSymbols());
      llvm::append_range(symbols, assumed.getSymbols());
      sortAndDeduplicateTraitSymbols(symbols);
      if (symbols.size() != bound.getSymbols().size())
        bound = TraitType::get(context, symbols);
    }
  }
  // Must come before the all_of below, which is true for an empty list and would then read the
  // front of it.
  if (bound.getSymbols().empty())
    return unavailable(context, "type conforms to no traits");

  // One trait without a linear-type message is enough to make the type destructible. When each of
  // them has a message, that of the first trait is reported.
  llvm::SmallVector<TraitDeclOp, 2> traits = getTraitDeclsForType(bound);
  if (llvm::all_of(traits, [](TraitDeclOp trait) {
        return bool(trait.getLinearTypeErrorMsgAttr());
      }))
    return SpecialMemberInfo::getUnavailable(
        traits.front().getLinearTypeErrorMsgAttr());

  // With no `__deinit__` requirement on record there is nothing to call, and the value is treated
  // as needing no destructor.
  FnOp method = getState().deinitMethod;
  if (!method)
    return {};
  auto trait = llvm::dyn_cast_if_present<TraitDeclOp>(method->getParentOp());
  if (!trait || trait.getParams().size() != 1)
    return unavailable(context, "the requirement '__deinit__' of "
                                "'Deinitable' should have Self as its only "
                                "parameter");
  // The requirement's type is written over Self. The parameter is upcast to the type Self is
  // declared with and put in its place, which gives the method type for this very parameter.
  Q::BROX::ParamDeclAttr self = trait.getParams().front();
  mlir::TypedAttr upcast = Q::BROX::UpcastAttr::get(self.getType(), param);
  Q::BROX::ParameterEvaluator evaluator(trait.getParams(), {upcast});
  evaluator.setContext(&getEvaluationContext());
  mlir::Type methodType =
      evaluator.replace(static_cast<mlir::Type>(method.getFuncTypeGenerator()));
  if (!methodType)
    return unavailable(context, "the requirement '__deinit__' of "
                                "'Deinitable' cannot be bound to this type");
  // The concrete function is not known while the type is a parameter, so the result is a witness
  // lookup on the upcast value, to be resolved once that value is.
  return SpecialMemberInfo(Q::BROX::GetWitnessAttr::get(
      upcast, Q::BROX::TraitSymbolAttr::get(getFullyResolvedSymbolRef(trait)),
      method.getSymNameAttr(), methodType));
}
