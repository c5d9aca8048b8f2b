//===- Constraints.cpp - Constraint discharge and branch assumptions ------===//

#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/EvaluationBudget.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITParamRemappers.h"
#include "Dialect/LIT/IR/LITPropositions.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;
using Q::BROX::ConstraintAttr;
using Q::BROX::TriState;

//===----------------------------------------------------------------------===//
// Discharge
//===----------------------------------------------------------------------===//

TriState Q::BROX::LIT::canDischargeConstraintsInScope(
    ASTDecl &scope, PogListAttr params,
    llvm::ArrayRef<ConstraintAttr> constraints,
    llvm::ArrayRef<ConstraintAttr> written, ConstraintDiagStarter startDiag,
    llvm::SmallVectorImpl<ConstraintAttr> *undecided,
    Q::BROX::ParameterEvaluator *evaluator,
    llvm::ArrayRef<ConstraintAttr> extraAssumptions) {
  if (constraints.empty())
    return TriState::Yes;
  assert((written.empty() || written.size() == constraints.size()) &&
         "written constraints are parallel to the constraints");

  llvm::SmallVector<ConstraintAttr, 8> assumptions;
  scope.getKnownAssumptionsIncludingParents(assumptions);
  llvm::append_range(assumptions, extraAssumptions);
  if (auto conformance = scope.getOpAs<Q::BROX::ConformanceOp>())
    if (ConstraintAttr own = conformance.getConstraint())
      assumptions.push_back(own);
  llvm::SmallVector<mlir::TypedAttr, 8> canonicalAssumptions;
  canonicalAssumptions.reserve(assumptions.size());
  for (ConstraintAttr assumption : assumptions)
    canonicalAssumptions.push_back(
        Q::BROX::getCanonicalAttr(assumption.getProposition()));

  llvm::SmallVector<std::pair<size_t, ConstraintAttr>, 2> violated;
  llvm::SmallVector<ConstraintAttr, 2> open;
  // A struct meets a conformance query here by the extensions seen here,
  // as it meets a bound.
  ParserEvaluationContext::QueryScope asked(
      scope.getState().getEvaluationContext(), &scope);
  for (auto [index, constraint] : llvm::enumerate(constraints)) {
    mlir::TypedAttr proposition = constraint.getProposition();
    if (evaluator) {
      // A substitution that fails (a position it cannot bind, or a budget
      // its evaluation context ran out of and reported) leaves the
      // constraint as written: undecided.
      if (mlir::TypedAttr substituted = evaluator->replace(proposition))
        proposition = substituted;
    }
    // The bound values can make the proposition far larger than it was
    // written; deciding such a one would not end.
    SharedState &state = scope.getState();
    if (exceedsComptimeValueSize(state, proposition)) {
      ZarnInflightDiag &diag = startDiag(std::nullopt);
      diag << "compile-time value holds more than "
           << getComptimeValueSizeLimit(state) << " elements";
      diag.attachNote(constraint.getLoc()) << "constraint declared here";
      return TriState::No;
    }
    switch (isPropositionImplied(Q::BROX::getCanonicalAttr(proposition),
                                 canonicalAssumptions)) {
    case TriState::Yes:
      break;
    case TriState::No:
      violated.emplace_back(index, constraint);
      break;
    case TriState::Inconclusive:
      open.push_back(ConstraintAttr::get(proposition, constraint.getLoc(),
                                         constraint.getMessage()));
      break;
    }
  }

  // One refuted constraint that says in words what it requires: the words,
  // and which of the user's types lacks which trait, rather than the
  // proposition, which may name what the user never wrote.
  if (violated.size() == 1 && evaluator) {
    auto [index, constraint] = violated.front();
    ConstraintAttr shown = written.empty() ? constraint : written[index];
    if (mlir::StringAttr message = shown.getMessage()) {
      ZarnInflightDiag &diag = startDiag(std::nullopt);
      diag << message.getValue();
      // The first trait of each query that the type lacks: the one written.
      llvm::SmallVector<std::pair<ASTType, Q::BROX::TraitSymbolAttr>, 2>
          lacking;
      SharedState &state = scope.getState();
      constraint.getProposition().walk(
          [&](Q::BROX::TypeConformsToTraitAttr query) {
            std::optional<llvm::ArrayRef<Q::BROX::TraitSymbolAttr>> traits =
                query.getTraitSymbols();
            auto type = llvm::dyn_cast_if_present<Q::BROX::TypeParamAttr>(
                Q::BROX::SugarAttr::strip(
                    evaluator->replace(query.getTypeValue())));
            // A trait of the library's own (a leading underscore) is no
            // word of the user's.
            if (!traits || !type ||
                llvm::any_of(*traits, [](Q::BROX::TraitSymbolAttr trait) {
                  return trait.getSymbol()
                      .getLeafReference()
                      .getValue()
                      .starts_with("_");
                }))
              return;
            ASTType given(type.getTypeValue());
            for (Q::BROX::TraitSymbolAttr trait : *traits) {
              if (given.doesConformTo(TraitType::get(trait), state, {},
                                      nullptr) != TriState::No)
                continue;
              if (!llvm::is_contained(lacking, std::make_pair(given, trait)))
                lacking.emplace_back(given, trait);
              break;
            }
          });
      for (auto [i, entry] : llvm::enumerate(lacking))
        diag << (i == 0 ? "; " : ", ") << entry.first << " does not conform to "
             << ASTType(TraitType::get(entry.second));
      return TriState::No;
    }
  }

  if (!violated.empty()) {
    ZarnInflightDiag &diag = startDiag(std::nullopt);
    diag << "violated constraint";
    if (violated.size() > 1)
      diag << 's';
    for (auto [index, constraint] : violated) {
      ConstraintAttr shown = written.empty() ? constraint : written[index];
      mlir::TypedAttr proposition = shown.getProposition();
      if (params)
        if (auto named = IndexToDeclRefRemapper(params).replace(proposition))
          proposition = named;
      diag.attachNote(constraint.getLoc(), shown.getProposition())
          << "constraint declared here evaluated to False, expected "
          << proposition;
      if (mlir::StringAttr message = shown.getMessage())
        diag << ": " << message.getValue();
    }
    return TriState::No;
  }
  if (!open.empty()) {
    if (undecided)
      llvm::append_range(*undecided, open);
    return TriState::Inconclusive;
  }
  return TriState::Yes;
}

void Q::BROX::LIT::emitConstraintInconclusive(DeclResolver &resolver,
                                              ZarnInflightDiag &diag,
                                              ConstraintAttr constraint) {
  diag.attachNote(constraint.getLoc())
      << "constraint declared here needs evidence for "
      << constraint.getProposition();
  if (mlir::StringAttr message = constraint.getMessage())
    diag << ": " << message.getValue();
  mlir::TypedAttr canonical =
      Q::BROX::getCanonicalAttr(constraint.getProposition());
  canonical.walk([&](Q::BROX::ParamOperatorAttr expr) {
    if (expr.getOpcode() != Q::BROX::POC::apply || expr.getOperands().empty())
      return;
    auto callee =
        llvm::dyn_cast<Q::BROX::SymbolConstantAttr>(expr.getOperands().front());
    if (!callee)
      return;
    if (ASTDecl *decl = resolver.getDeclForFuncSymbol(callee.getSymbol()))
      diag.attachNote(*decl)
          << "cannot evaluate call to non-builtin function declared here";
  });
}

void ConstraintFailure::attachNotes(ZarnInflightDiag &diag) const {
  auto note = [&](ConstraintAttr constraint, llvm::StringRef what) {
    diag.attachNote(constraint.getLoc()) << what << " conditional conformance";
    if (mlir::StringAttr message = constraint.getMessage())
      diag << ": " << message.getValue();
  };
  for (ConstraintAttr constraint : failed)
    note(constraint, "failed");
  for (ConstraintAttr constraint : unproven)
    note(constraint, "unproven");
}

//===----------------------------------------------------------------------===//
// Branch assumptions
//===----------------------------------------------------------------------===//

namespace {
/// One select of a short-circuit chain taken apart: the operator it stands
/// for and the two values it combines, then-value first.
struct ShortCircuit {
  Q::BROX::POC opcode;
  mlir::TypedAttr lhs, rhs;
};
} // namespace

/// The value as comparisons see it: without the sugar around it.
static mlir::TypedAttr stripOuterSugar(mlir::TypedAttr value) {
  if (auto sugar = llvm::dyn_cast<Q::BROX::SugarAttr>(value))
    return sugar.getCanonical();
  return value;
}

/// Whether two operands of a select are the same value. Chains repeat the
/// very same attribute; deep operands are not canonicalised, so that a long
/// chain is never walked by recursion.
static bool isSameOperand(mlir::TypedAttr lhs, mlir::TypedAttr rhs) {
  if (lhs == rhs)
    return true;
  lhs = stripOuterSugar(lhs);
  rhs = stripOuterSugar(rhs);
  if (lhs == rhs)
    return true;
  auto isSelect = [](mlir::TypedAttr value) {
    auto expr = llvm::dyn_cast<Q::BROX::ParamOperatorAttr>(value);
    return expr && expr.getOpcode() == Q::BROX::POC::cond;
  };
  return !isSelect(lhs) && !isSelect(rhs) && Q::BROX::isEqualCanon(lhs, rhs);
}

/// `value` taken apart when it is a short-circuit select, possibly under a
/// field extraction.
static std::optional<ShortCircuit> matchShortCircuit(mlir::TypedAttr value) {
  mlir::TypedAttr canonical = stripOuterSugar(value);
  auto extract = llvm::dyn_cast<Q::BROX::StructExtractAttr>(canonical);
  if (extract)
    canonical = stripOuterSugar(extract.getStructValue());
  auto select = llvm::dyn_cast<Q::BROX::ParamOperatorAttr>(canonical);
  if (!select || select.getOpcode() != Q::BROX::POC::cond)
    return std::nullopt;
  if (select.getOperands().size() != 3)
    llvm::report_fatal_error("cond should have 3 operands");
  mlir::TypedAttr condition = select.getOperands()[0];
  mlir::TypedAttr thenValue = select.getOperands()[1];
  mlir::TypedAttr elseValue = select.getOperands()[2];
  if (extract) {
    thenValue = Q::BROX::StructExtractAttr::get(thenValue, extract.getFieldNo(),
                                                extract.getType());
    elseValue = Q::BROX::StructExtractAttr::get(elseValue, extract.getFieldNo(),
                                                extract.getType());
  }
  if (isSameOperand(condition, elseValue))
    return ShortCircuit{Q::BROX::POC::and_, thenValue, elseValue};
  if (isSameOperand(condition, thenValue))
    return ShortCircuit{Q::BROX::POC::or_, thenValue, elseValue};
  return std::nullopt;
}

namespace {
/// Rewrites the short-circuit selects of one condition. A run of selects of
/// one operator becomes one operator over all their operands: `and` and `or`
/// are associative, and a nested form would give every level a canonical
/// form of its own, which the simplifier flattens, so that a chain of n
/// selects would cost n squared. The run is walked from an explicit stack;
/// only alternations of operators, which brackets bound, nest the rewrite.
class ShortCircuitRewriter {
public:
  explicit ShortCircuitRewriter(mlir::MLIRContext *context)
      : context(context) {}

  mlir::TypedAttr rewrite(mlir::TypedAttr value) {
    if (mlir::TypedAttr done = rewritten.lookup(value))
      return done;
    std::optional<ShortCircuit> match = matchShortCircuit(value);
    if (!match)
      return value;
    llvm::SmallVector<mlir::TypedAttr, 8> operands;
    // An operand met twice in a run adds nothing: both operators are
    // idempotent.
    llvm::DenseSet<mlir::Attribute> seen;
    llvm::SmallVector<mlir::TypedAttr, 16> stack = {match->rhs, match->lhs};
    while (!stack.empty()) {
      mlir::TypedAttr operand = stack.pop_back_val();
      if (!seen.insert(operand).second)
        continue;
      std::optional<ShortCircuit> inner = matchShortCircuit(operand);
      if (inner && inner->opcode == match->opcode) {
        stack.push_back(inner->rhs);
        stack.push_back(inner->lhs);
        continue;
      }
      operands.push_back(inner ? rewrite(operand) : operand);
    }
    mlir::TypedAttr expanded = Q::BROX::ParamOperatorAttr::get(
        context, match->opcode, operands, value.getType());
    mlir::TypedAttr result = Q::BROX::SugarAttr::get(
        context, Q::BROX::SugarKind::preserved, mlir::StringAttr(), value,
        expanded, mlir::TypedAttr());
    rewritten[value] = result;
    return result;
  }

private:
  mlir::MLIRContext *context;
  llvm::DenseMap<mlir::Attribute, mlir::TypedAttr> rewritten;
};
} // namespace

mlir::TypedAttr Q::BROX::LIT::deShortCircuitCond(mlir::TypedAttr value) {
  mlir::MLIRContext *context = value.getContext();
  if (Q::BROX::getCanonicalType(value.getType()) !=
      Q::BROX::SIMDType::getScalarBoolType(context))
    llvm::report_fatal_error("expected scalar<bool>");
  return ShortCircuitRewriter(context).rewrite(value);
}

ConstraintAttr Q::BROX::LIT::buildBranchAssumption(mlir::TypedAttr condition,
                                                   bool negate,
                                                   mlir::Location loc) {
  mlir::TypedAttr proposition = deShortCircuitCond(condition);
  if (negate)
    proposition = Q::BROX::ParamOperatorAttr::getNot(proposition);
  return ConstraintAttr::get(proposition, loc, mlir::StringAttr());
}

bool Q::BROX::LIT::attrConformsToTraitUnderAssumptions(
    mlir::TypedAttr value, TraitType trait, SharedState &state,
    llvm::ArrayRef<ConstraintAttr> assumptions) {
  if (ASTType(value.getType())
          .doesConformTo(trait, state, assumptions, nullptr) == TriState::Yes)
    return true;
  mlir::TypedAttr subject = extractParamDeclRef(value);
  if (!subject)
    subject = Q::BROX::getCanonicalAttr(value);
  TraitType bound = getTraitBoundFromAssumptions(subject, state, assumptions);
  if (!bound)
    return false;
  // The bound is canonical: it holds every trait its traits imply.
  return llvm::all_of(trait.getSymbols(), [&](TraitSymbolAttr symbol) {
    return llvm::is_contained(bound.getSymbols(), symbol);
  });
}
