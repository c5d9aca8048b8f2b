//===- RequirementSignatures.cpp - Trait requirements for one type --------===//
//
// What a concrete type is checked against when it stands in for a trait's
// self: the signature a method requirement takes for that type, and the
// conversion of a type value into a value of a trait type, which checks
// the type's conformance, defers the check while parameters are still
// being inferred, or reports why the type does not conform.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

static mlir::Type stripSugar(mlir::Type type) {
  return type ? SugarAttr::strip(type) : type;
}

//===----------------------------------------------------------------------===//
// Requirement signatures
//===----------------------------------------------------------------------===//

namespace {
/// Replaces the references to the first input of the generator the walk
/// starts from, the trait's self parameter, by the conforming type.
class TraitSelfBinder : public IndexParameterReplacer<TraitSelfBinder> {
public:
  explicit TraitSelfBinder(mlir::TypedAttr self) : self(self) {}

  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth) {
    auto ref = llvm::dyn_cast<ParamIndexRefAttr>(attr);
    if (ref && ref.getIndex() == 0 && ref.getDepth() + 1 == depth)
      return self;
    return nullptr;
  }

private:
  mlir::TypedAttr self;
};
} // namespace

/// The value that stands for `conformingType` as the trait's self: the type
/// value, or for a type parameter its value seen through its trait bound.
static mlir::TypedAttr getSelfValue(ASTType conformingType) {
  auto param = llvm::dyn_cast<ParamType>(stripSugar(conformingType));
  if (!param)
    return conformingType.getPValue();
  mlir::TypedAttr value = param.getParam();
  mlir::Type bound = stripSugar(value.getType());
  if (auto meta = llvm::dyn_cast<AnyTraitType>(bound))
    bound = meta.getType();
  auto trait = llvm::dyn_cast<TraitType>(bound);
  if (!trait)
    llvm::report_fatal_error(
        "a type parameter standing for a trait's self is bounded by a trait");
  return UpcastAttr::get(trait, value);
}

FnTypeGeneratorType Q::BROX::LIT::createRequirementSignature(
    FnOp requirement, ASTType conformingType, DeclResolver &resolver) {
  SharedState &state = resolver.getState();
  FnTypeGeneratorType full = requirement.getFullSignature();
  if (!full)
    llvm::report_fatal_error("a trait requirement has a full signature");

  TraitSelfBinder binder(getSelfValue(conformingType));
  auto generator = llvm::dyn_cast_if_present<FuncTypeGeneratorType>(
      binder.replace(mlir::Type(full)));
  if (!generator)
    llvm::report_fatal_error(
        "a requirement signature rebuilds as a function-type generator");

  // The self input is bound away; the method's own parameters stay open.
  llvm::ArrayRef<mlir::Type> inputs = generator.getInputParamTypes();
  if (inputs.empty())
    llvm::report_fatal_error("a trait requirement takes the trait's self");
  llvm::SmallVector<mlir::TypedAttr, 4> values;
  values.push_back(UnknownAttr::get(inputs.front()));
  ParameterEvaluator evaluator = state.getParameterEvaluator();
  for (mlir::Type input : inputs.drop_front()) {
    mlir::Type evaluated = evaluator.replace(input);
    values.push_back(UnboundAttr::get(evaluated ? evaluated : input));
  }
  return FnTypeGeneratorType(generator.getSpecializedGenerator(
      values, &state.getEvaluationContext(),
      llvm::function_ref<mlir::InFlightDiagnostic()>()));
}

FnTypeGeneratorType Q::BROX::LIT::specializeSignature(FnOp requirement,
                                                      ASTType conformingType,
                                                      DeclResolver &resolver) {
  return createRequirementSignature(requirement, conformingType, resolver);
}

//===----------------------------------------------------------------------===//
// Meta-type to trait conversion
//===----------------------------------------------------------------------===//

PValue IREmitter::emitMetaTypeToTraitConversion(ASTExprAnd<CValue> value,
                                                TraitType trait) {
  SharedState &state = getSharedState();
  llvm::SMLoc loc = value.expr ? value.expr->getLoc() : llvm::SMLoc();
  mlir::Location location = value.expr
                                ? state.translateLocation(loc)
                                : mlir::UnknownLoc::get(state.getContext());
  PValue param = value.ir.getIfPValue();
  if (!param) {
    ZarnInflightDiag diag =
        state.emitError(location, "existentials are not supported yet!");
    if (value.expr)
      diag << value.expr->getRange();
    return {};
  }
  ASTType type = emitType({param, value.expr});
  if (!type)
    return {};

  mlir::Type meta = stripSugar(type.extractMetaType());
  if (llvm::isa_and_present<NonStructTypeType,
                            MetaTypeOf<FnLiteralTypeGeneratorType>>(meta))
    return bindNonStructTypeToTrait(value, trait);

  ConstraintFailure failure;
  llvm::SmallVector<ConstraintAttr, 6> assumptions =
      ASTDecl::getAssumptionsFromScope(&getDecl());
  // A struct has here also the traits the extensions seen here add.
  ASTDecl *typeDecl = type.getDecl(state);
  TriState answer =
      typeDecl
          ? doesNominalTypeConformFromScope(typeDecl, trait, type, assumptions,
                                            &getDecl(),
                                            /*usedScope=*/nullptr, &failure)
          : type.doesConformTo(trait, state, assumptions, &failure);

  if (answer == TriState::Inconclusive && deferredTyping) {
    if (!trait.getConstraints().empty())
      llvm::report_fatal_error(
          "a deferred conformance bound is an unconditional trait");
    mlir::TypedAttr query =
        state.getEvaluationContext().getAndFold<TypeConformsToTraitAttr>(
            param.get(), trait.getPValue());
    deferredTyping->defer(
        ConstraintAttr::get(query, location, mlir::StringAttr()), loc);
    return PValue(DowncastAttr::get(trait, param.get()));
  }
  if (answer != TriState::No)
    return PValue(UpcastAttr::get(trait, param.get()));

  ZarnInflightDiag diag = state.emitError(location, "cannot bind type ")
                          << type << " to trait " << mlir::Type(trait);
  if (value.expr)
    diag << value.expr->getRange();
  failure.attachNotes(diag);
  return {};
}
