//===- Traits.cpp - Trait compositions and meta-type bounds ---------------===//

#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <optional>

using namespace Q::BROX::LIT;
using Q::BROX::ConstraintAttr;
using Q::BROX::TraitSymbolAttr;

/// The declaration of a trait symbol, which must be a trait.
static TraitDeclOp lookupTrait(SharedState &state, mlir::SymbolRefAttr symbol) {
  // Callers use the result without a null check, because a symbol that does not lead to a trait
  // ends in the fatal error.
  ASTDecl *decl = state.getDeclResolver().getDeclForTypeSymbol(symbol);
  auto trait = decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp();
  if (!trait)
    llvm::report_fatal_error("a trait symbol names no trait declaration");
  return trait;
}

void Q::BROX::LIT::canonicalizeTraitCompositionSymbols(
    SharedState &state, llvm::SmallVectorImpl<TraitSymbolAttr> &symbols) {
  canonicalizeTraitCompositionSymbols(
      symbols, [&](mlir::SymbolRefAttr symbol) -> TraitDeclOp {
        return lookupTrait(state, symbol);
      });
  // A fixed order gives equal sets of traits equal symbol lists. Comparisons of whole compositions
  // elsewhere, as in `reduceTraitCompositionSymbols`, go by order as well as content.
  sortAndDeduplicateTraitSymbols(symbols);
}

llvm::SmallVector<ConstraintAttr, 4>
Q::BROX::LIT::canonicalizeTraitSymbolsAndConstraints(
    SharedState &state, llvm::SmallVectorImpl<TraitSymbolAttr> &symbols,
    const llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> &constraints) {
  // Must run first: it changes `symbols` in place, and the constraints returned are matched to the
  // final list by position.
  canonicalizeTraitCompositionSymbols(state, symbols);
  llvm::SmallVector<ConstraintAttr, 4> result;
  // No constraints at all is expressed by an empty list, not by a list of true values; callers
  // test for emptiness.
  if (constraints.empty())
    return result;
  mlir::MLIRContext *context = state.getContext();
  ConstraintAttr alwaysTrue =
      ConstraintAttr::get(SIMDAttr::getScalarBool(context, true),
                          mlir::UnknownLoc::get(context), mlir::StringAttr());
  result.reserve(symbols.size());
  // Once one constraint exists, each symbol needs an entry. For symbols A, B, C with a constraint
  // k on B alone, the result is true, k, true.
  for (TraitSymbolAttr symbol : symbols)
    result.push_back(constraints.lookup(symbol) ? constraints.lookup(symbol)
                                                : alwaysTrue);
  return result;
}

llvm::SmallVector<TraitSymbolAttr, 4>
Q::BROX::LIT::reduceTraitCompositionSymbols(
    SharedState &state, llvm::ArrayRef<TraitSymbolAttr> symbols) {
  llvm::SmallVector<TraitType, 4> compositions;
  compositions.reserve(symbols.size());
  for (TraitSymbolAttr symbol : symbols)
    compositions.push_back(
        lookupTrait(state, symbol.getSymbol()).getCanonicalTrait());
  // One trait's whole ancestry, as a trait's composition is, reduces to
  // that trait: the others are its ancestors, and none of them has it among
  // its own, having fewer. Reading every ancestor's ancestry instead would
  // cost the square of a long chain of refinements at each query.
  for (auto [index, composition] : llvm::enumerate(compositions)) {
    // The comparison includes order, so this shortcut applies when `symbols` is in the same order
    // as the stored composition. If C refines B and B refines A, then A, B, C equals C's
    // composition; the others are shorter, and the answer is C.
    if (!composition || composition.getSymbols() != symbols)
      continue;
    if (llvm::all_of(llvm::enumerate(compositions), [&](auto entry) {
          return entry.index() == index || !entry.value() ||
                 entry.value().getSymbols().size() < symbols.size();
        }))
      return {symbols[index]};
  }
  // Otherwise one pass over the compositions: asking each symbol of each
  // composition in turn would cost the cube of a long chain.
  llvm::DenseSet<TraitSymbolAttr> implied;
  // Each composition also contains its own trait, so that symbol must be left out, or every trait
  // would be implied by itself and dropped. For A, B, D where B refines A, B's composition implies
  // A, and the result is B, D.
  for (auto [other, composition] : llvm::zip_equal(symbols, compositions))
    if (composition)
      for (TraitSymbolAttr ancestor : composition.getSymbols())
        if (ancestor != other)
          implied.insert(ancestor);
  llvm::SmallVector<TraitSymbolAttr, 4> result;
  for (TraitSymbolAttr symbol : symbols)
    if (!implied.contains(symbol))
      result.push_back(symbol);
  sortAndDeduplicateTraitSymbols(result);
  return result;
}

ConstraintAttr
Q::BROX::LIT::fuseConstraints(SharedState &state,
                              llvm::ArrayRef<ConstraintAttr> constraints) {
  if (constraints.empty())
    llvm::report_fatal_error("cannot fuse zero constraints");
  // A single constraint is handed back as it is, keeping its own location and string.
  if (constraints.size() == 1)
    return constraints.front();
  llvm::SmallVector<mlir::TypedAttr, 4> propositions;
  llvm::SmallVector<mlir::Location, 4> locations;
  for (ConstraintAttr constraint : constraints) {
    propositions.push_back(constraint.getProposition());
    locations.push_back(constraint.getLoc());
  }
  mlir::MLIRContext *context = state.getContext();
  // Several constraints become one conjunction, so the result holds where all of them hold. The
  // locations are fused, and the string attribute is null whatever the inputs carried.
  return ConstraintAttr::get(
      ParamOperatorAttr::get(context, POC::and_, propositions,
                             SIMDType::getScalarBoolType(context)),
      mlir::FusedLoc::get(context, locations), mlir::StringAttr());
}

namespace {
/// The trait bound of a meta type and the struct it came from, if any.
struct TraitBound {
  // May be null when the struct has no canonical trait; `mergeTwoMetaTypeBounds` then treats it as
  // an empty composition.
  TraitType trait;
  StructDeclOp structOp;
};
} // namespace

static TraitBound extractTraitBound(SharedState &state, ASTType type) {
  mlir::Type meta = type.extractMetaType();
  if (!meta)
    llvm::report_fatal_error("a trait bound of a type without meta type");
  if (auto traitMeta = llvm::dyn_cast<AnyTraitType>(meta))
    return {traitMeta.getType(), StructDeclOp()};
  // A type that is not a struct takes its bound from the builtin stubs type, through one more
  // call.
  if (llvm::isa<Q::BROX::NonStructTypeType>(type.getMlirType()))
    return extractTraitBound(state, state.getBuiltinStubsMLIRType({}));
  ASTDecl *decl = type.getDecl(state);
  auto structOp = decl ? decl->getOpAs<StructDeclOp>() : StructDeclOp();
  if (!structOp)
    llvm::report_fatal_error("a struct bound whose declaration is no struct");
  // The struct is returned along with its bound because the bound's constraints may be written in
  // terms of the struct's parameters, which need values before use.
  return {structOp.getCanonicalTrait(), structOp};
}

/// An evaluator that binds the struct's parameters to the values of `type`
/// when `type` is the meta type of an instance of that struct.
static std::optional<Q::BROX::ParameterEvaluator>
getInstanceEvaluator(SharedState &state, ASTType type, StructDeclOp structOp) {
  // Sugar is stripped first, since the cast looks at the outermost type and would miss a meta type
  // wrapped in it.
  auto meta = llvm::dyn_cast<StructMetaType>(
      Q::BROX::SugarAttr::strip(type.getMlirType()));
  if (!meta || !structOp)
    return std::nullopt;
  return state.getParameterEvaluator(structOp.getInputParams(),
                                     meta.getParamValues());
}

/// The constraint under which `trait` holds at position `index` of `bound`,
/// specialised by `evaluator` when there is one.
static ConstraintAttr
specialiseConstraint(TraitType bound, size_t index,
                     std::optional<Q::BROX::ParameterEvaluator> &evaluator) {
  // Constraints are stored in the same order as the symbols. The list must not be empty, which
  // callers check beforehand.
  ConstraintAttr constraint = bound.getConstraints()[index];
  if (!evaluator)
    return constraint;
  auto replaced = llvm::dyn_cast_if_present<ConstraintAttr>(
      evaluator->replace(mlir::Attribute(constraint)));
  if (!replaced)
    llvm::report_fatal_error("a constraint stopped being a constraint after "
                             "parameter substitution");
  return replaced;
}

mlir::Type Q::BROX::LIT::mergeTwoMetaTypeBounds(SharedState &state, ASTType lhs,
                                                ASTType rhs) {
  // Equal bounds return `lhs` itself, which need not be a trait type; the remaining paths return
  // one.
  if (lhs.isEqualCanon(rhs))
    return lhs;
  TraitBound lhsBound = extractTraitBound(state, lhs);
  TraitBound rhsBound = extractTraitBound(state, rhs);
  TraitType lhsTrait = lhsBound.trait, rhsTrait = rhsBound.trait;
  mlir::MLIRContext *context = state.getContext();
  if (!lhsTrait)
    lhsTrait = TraitType::get(context, {});
  if (!rhsTrait)
    rhsTrait = TraitType::get(context, {});
  // The shortcut is limited to unconstrained traits. Two instances of one struct share a
  // constrained trait, but their parameter values can make the same constraint differ, so those
  // have to be merged below.
  if (lhsTrait == rhsTrait && lhsTrait.getConstraints().empty())
    return lhsTrait;

  std::optional<Q::BROX::ParameterEvaluator> lhsEvaluator =
      getInstanceEvaluator(state, lhs, lhsBound.structOp);
  std::optional<Q::BROX::ParameterEvaluator> rhsEvaluator =
      getInstanceEvaluator(state, rhs, rhsBound.structOp);

  llvm::SmallVector<TraitSymbolAttr, 4> common;
  llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> constraints;
  bool constrained =
      !lhsTrait.getConstraints().empty() || !rhsTrait.getConstraints().empty();
  llvm::ArrayRef<TraitSymbolAttr> rhsSymbols = rhsTrait.getSymbols();
  // Keeps the traits found on both sides. The two lists may hold a symbol at different positions:
  // for A, B against B, C, the symbol B has index 1 on the left and 0 on the right, and each
  // side's constraint is read at its own index.
  for (auto [lhsIndex, symbol] : llvm::enumerate(lhsTrait.getSymbols())) {
    const auto *found = llvm::find(rhsSymbols, symbol);
    if (found == rhsSymbols.end())
      continue;
    common.push_back(symbol);
    if (!constrained)
      continue;
    // At least one side has constraints when this is reached, so one or two are gathered. A side
    // without any adds nothing, as its traits hold unconditionally.
    llvm::SmallVector<ConstraintAttr, 2> gathered;
    if (!lhsTrait.getConstraints().empty())
      gathered.push_back(
          specialiseConstraint(lhsTrait, lhsIndex, lhsEvaluator));
    if (!rhsTrait.getConstraints().empty())
      gathered.push_back(specialiseConstraint(
          rhsTrait, found - rhsSymbols.begin(), rhsEvaluator));
    assert(!gathered.empty() && "!origCons.empty()");
    constraints[symbol] = fuseConstraints(state, gathered);
  }
  // `common` is canonicalised in place by this call, so it must come before the type is built;
  // `merged` then lines up with it.
  llvm::SmallVector<ConstraintAttr, 4> merged =
      canonicalizeTraitSymbolsAndConstraints(state, common, constraints);
  return TraitType::get(context, common, merged);
}

TraitType Q::BROX::LIT::getTraitBoundFromAssumptions(
    mlir::TypedAttr value, SharedState &state,
    llvm::ArrayRef<ConstraintAttr> assumptions) {
  TraitType bound = getTraitBoundFromAssumptions(value, assumptions);
  // A null bound is returned as it is, before its symbols are read.
  if (!bound)
    return bound;
  llvm::SmallVector<TraitSymbolAttr, 4> symbols(bound.getSymbols());
  canonicalizeTraitCompositionSymbols(state, symbols);
  // The result is rebuilt from the symbols alone and carries no constraints.
  return TraitType::get(state.getContext(), symbols);
}
