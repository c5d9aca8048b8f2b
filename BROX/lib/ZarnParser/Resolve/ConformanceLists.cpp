//===- ConformanceLists.cpp - Conformance lists and trait constraints -----===//
//
// A conformance list names traits; each listed trait brings its ancestors.
// The lineage remembers the first entry that reached each trait, so that
// later diagnostics can point at it. For structs each entry may carry a
// `where` condition; the conditions of a trait and of its ancestors must
// agree, and the maps that check this keep source order so that several
// errors come out in the order they were written.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/ConformanceLists.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/AST/StabilityMarkers.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/MapVector.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// Parsing
//===----------------------------------------------------------------------===//

mlir::ParseResult Q::BROX::LIT::parseOptionalConformanceListSyntax(
    ParserBase &parser, llvm::SmallVectorImpl<ParsedConformanceEntry> &entries,
    std::optional<uint64_t> bound, bool allowWhere) {
  // A missing list and an empty `()` both succeed with `entries` untouched, so a caller cannot
  // tell them apart by the result.
  if (parser.getToken().isNot(Token::l_paren))
    return mlir::success();
  parser.consumeToken();
  if (parser.getToken().is(Token::r_paren)) {
    parser.consumeToken();
    return mlir::success();
  }
  auto parseEntry = [&]() -> mlir::ParseResult {
    ParsedConformanceEntry entry;
    entry.loc = parser.getToken().getLoc();
    if (mlir::failed(
            parser.parseExpression(entry.expr, bound, ParserBase::kFullExpr)))
      return mlir::failure();
    llvm::SMLoc whereLoc = parser.getToken().getLoc();
    // `where` is lexed as a plain identifier, so it is recognized by its spelling, and only in the
    // position right after a complete entry expression.
    if (parser.getToken().is(Token::identifier) &&
        parser.getToken().getSpelling() == "where") {
      // Refusing the clause while parsing means that entries from a list without `where` support
      // carry no condition, so their resolution need not check for one.
      if (!allowWhere) {
        parser.emitError(whereLoc, "'where' clauses in conformance lists are "
                                   "only supported on structs");
        return mlir::failure();
      }
      parser.consumeToken();
      ParsedConstraint condition;
      condition.loc = whereLoc;
      ExprNode *expr = nullptr;
      if (mlir::failed(
              parser.parseExpression(expr, bound, ParserBase::kFullExpr)) ||
          mlir::failed(condition.extractParenthesizedMessage(parser, expr)))
        return mlir::failure();
      entry.condition = condition;
    }
    // An entry is stored only once it has parsed in full, condition included. After a failure
    // `entries` may still hold the earlier ones, so callers must stop on failure rather than
    // resolve what is there.
    entries.push_back(entry);
    return mlir::success();
  };
  // The closing parenthesis is given as the token that ends the list but is left unread, which is
  // why it is consumed separately below.
  if (mlir::failed(parser.parseCommaSeparatedList(parseEntry, {Token::r_paren},
                                                  std::nullopt)))
    return mlir::failure();
  return parser.parseToken(Token::r_paren, "expected ')' for conformance list");
}

//===----------------------------------------------------------------------===//
// Resolution
//===----------------------------------------------------------------------===//

static ConstraintAttr getAlwaysTrue(mlir::MLIRContext *context,
                                    mlir::LocationAttr loc) {
  return ConstraintAttr::get(SIMDAttr::getScalarBool(context, true), loc,
                             mlir::StringAttr());
}

/// Reports an entry that is not a trait, worded for what lists it.
static void reportNonTraitEntry(SharedState &state, llvm::SMLoc loc,
                                mlir::Type stripped, bool conformerIsTrait) {
  const char *message = "refinement and conformance lists may only contain "
                        "traits";
  // The caller has already stripped sugar, so an alias for a struct is reported as a struct. A
  // type that is neither a struct nor a type parameter keeps the general message.
  if (llvm::isa<LIT::StructType>(stripped))
    message = conformerIsTrait
                  ? "traits only refine other traits; remove the struct type "
                    "from the refinement list"
                  : "structs only conform to traits or trait compositions; "
                    "remove the struct type from the conformance list";
  else if (llvm::isa<ParamType>(stripped))
    message = conformerIsTrait
                  ? "traits only refine other traits; remove the type "
                    "parameter from the refinement list"
                  : "structs only conform to traits or trait compositions; "
                    "remove the type parameter from the conformance list";
  state.emitError(loc, message);
}

/// The constraint of one entry: its `where` condition, or true.
static mlir::FailureOr<ConstraintAttr>
emitEntryConstraint(const ParsedConformanceEntry &entry, ASTDecl &scope,
                    SharedState &state) {
  mlir::Location loc = state.translateLocation(entry.loc);
  if (!entry.condition)
    return getAlwaysTrue(state.getContext(), loc);
  IREmitter emitter(scope, EC_RequiresClause);
  RValue value =
      emitter.emitExprScalarBool(entry.condition->propExpr, EC_RequiresClause);
  // A null value means that the condition could not be emitted at all. That differs from the next
  // check, where a value exists but is not known at compile time.
  if (value.isNull()) {
    state.emitError(entry.loc, "failed to emit constraint expression");
    return mlir::failure();
  }
  PValue comptime = value.getIfPValue();
  if (!comptime || !comptime.get()) {
    emitter.emitErrorForDynamicValueInParameter(entry.loc);
    return mlir::failure();
  }
  // The constraint is located at the entry, not at its `where`, so later disagreements between
  // conditions point at the listed trait.
  return ConstraintAttr::get(deShortCircuitCond(comptime.get()), loc,
                             entry.condition->message);
}

mlir::LogicalResult Q::BROX::LIT::resolveConformanceList(
    llvm::ArrayRef<ParsedConformanceEntry> entries, ASTDecl &scope,
    ASTDecl &conformer, SharedState &state,
    llvm::DenseSet<TraitSymbolAttr> &directTraits,
    llvm::SmallVectorImpl<ParsedTraitConstraint> *constraints,
    llvm::DenseSet<TraitSymbolAttr> *explicitTraits) {
  // Returning before the lineage is requested means that an empty list does not create one for the
  // conformer.
  if (entries.empty())
    return mlir::success();
  ASTDecl::ConformanceLineage &lineage =
      *conformer.getTraitConformanceLineage(/*create=*/true);
  bool conformerIsTrait = bool(conformer.getOpAs<TraitDeclOp>());
  DeclResolver &resolver = state.getDeclResolver();

  for (const ParsedConformanceEntry &entry : entries) {
    ASTType type =
        IREmitter(scope, EC_TypeSpecification).emitExprType(entry.expr);
    if (!type)
      return mlir::failure();
    mlir::Type stripped = SugarAttr::strip(type.getMlirType());
    auto trait = llvm::dyn_cast_if_present<TraitType>(stripped);
    if (!trait) {
      // An erroneous entry was reported where it arose.
      if (!llvm::isa_and_present<TypeCheckErrorType>(stripped))
        reportNonTraitEntry(state, entry.loc, stripped, conformerIsTrait);
      // A non-trait entry does not stop the loop, so the remaining entries are still checked. The
      // function can then return success with `scope` marked erroneous, and a caller that needs a
      // clean list must look at that flag too.
      scope.setErroneous();
      continue;
    }

    ConstraintAttr constraint;
    if (constraints) {
      mlir::FailureOr<ConstraintAttr> emitted =
          emitEntryConstraint(entry, scope, state);
      if (mlir::failed(emitted))
        return mlir::failure();
      constraint = *emitted;
    }
    // This runs before the lineage check below, so a trait that was already reached is still
    // recorded when it is listed again. Without that, `buildTraitConstraintsMap` could not see two
    // entries for one trait with different conditions. A composition gives one explicit record per
    // reduced symbol, all sharing the entry's condition.
    if (constraints || explicitTraits) {
      for (TraitSymbolAttr symbol :
           reduceTraitCompositionSymbols(state, trait.getSymbols())) {
        if (explicitTraits)
          explicitTraits->insert(symbol);
        if (constraints)
          constraints->push_back({symbol, constraint, /*isExplicit=*/true});
      }
    }

    for (TraitSymbolAttr listed : trait.getSymbols()) {
      // A trait already reached is not made direct again. With `(Derived, Base)`, where `Derived`
      // refines `Base`, the first entry puts `Base` in the lineage and the second is skipped here,
      // leaving only `Derived` direct.
      if (lineage.contains(listed))
        continue;
      ASTDecl *traitDecl = resolver.getDeclForTypeSymbol(listed.getSymbol());
      // Only a refining trait resolves the listed trait's signature here, and it must happen
      // before the stability check and before the canonical trait is read. For a struct the
      // canonical trait is read as it stands.
      if (conformerIsTrait && traitDecl) {
        if (!resolver.resolve(traitDecl, DeclResolvedness::signature,
                              entry.loc))
          return mlir::failure();
        checkStableTraitInheritance(conformer, *traitDecl, scope, state);
      }
      auto traitOp =
          traitDecl ? traitDecl->getOpAs<TraitDeclOp>() : TraitDeclOp();
      TraitType ancestors = traitOp ? traitOp.getCanonicalTrait() : TraitType();
      if (ancestors) {
        for (TraitSymbolAttr ancestor : ancestors.getSymbols()) {
          // `try_emplace` keeps the first entry that reached an ancestor. The erase handles the
          // order `(Base, Derived)`: `Base` was inserted as direct by its own entry and is dropped
          // once `Derived` turns out to bring it.
          lineage.try_emplace(ancestor, listed, entry.loc);
          directTraits.erase(ancestor);
          if (constraints && ancestor != listed)
            constraints->push_back(
                {ancestor, constraint, /*isExplicit=*/false});
        }
      }
      // A trait whose composition is not built yet still reaches itself.
      lineage.try_emplace(listed, listed, entry.loc);
      // The insertion must follow the loop above, because the ancestors can include the trait
      // itself and the loop would then erase it again.
      directTraits.insert(listed);
    }
  }
  return mlir::success();
}

mlir::LogicalResult Q::BROX::LIT::parseAndResolveUnconstrainedList(
    ParserBase &parser, ASTDecl &scope, ASTDecl &conformer, SharedState &state,
    llvm::DenseSet<TraitSymbolAttr> &directTraits) {
  llvm::SmallVector<ParsedConformanceEntry, 1> entries;
  if (mlir::failed(parseOptionalConformanceListSyntax(
          parser, entries, uint64_t(scope.getIndentation()),
          /*allowWhere=*/false)))
    return mlir::failure();
  // Null for both collectors means that no conditions are emitted and no records are kept; just
  // the lineage and the direct traits are updated.
  return resolveConformanceList(entries, scope, conformer, state, directTraits,
                                nullptr, nullptr);
}

//===----------------------------------------------------------------------===//
// Constraint map
//===----------------------------------------------------------------------===//

static mlir::StringAttr getTraitName(TraitSymbolAttr trait) {
  // This is only the last part of the symbol path, so two traits with the same name in different
  // scopes read alike.
  return trait.getSymbol().getLeafReference();
}

// Attributes are uniqued in their context, so comparing the canonical forms is an identity check.
// Locations and messages do not count as a difference.
static bool haveEqualCanonicalPropositions(ConstraintAttr lhs,
                                           ConstraintAttr rhs) {
  return getCanonicalAttr(lhs.getProposition()) ==
         getCanonicalAttr(rhs.getProposition());
}

using PropagatedConstraints =
    llvm::MapVector<TraitSymbolAttr, llvm::SmallVector<ConstraintAttr, 2>>;

/// Settles each ancestor reached only through listed traits: one
/// unconditional path makes it unconditional; otherwise all paths must agree.
static mlir::LogicalResult resolvePropagatedConstraints(
    const PropagatedConstraints &propagated,
    llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> &result,
    SharedState &state) {
  mlir::MLIRContext *context = state.getContext();
  ConstraintAttr alwaysTrue =
      getAlwaysTrue(context, mlir::UnknownLoc::get(context));
  bool failed = false;
  for (const auto &[trait, list] : propagated) {
    if (list.empty())
      llvm::report_fatal_error("a propagated trait has no constraint");
    // With `A where X` and an unconditional `B` both refining `Base`, the list for `Base` is `[X,
    // true]`, and `Base` becomes unconditional without comparing the two.
    if (llvm::any_of(list, isTriviallyTrueConstraint)) {
      result[trait] = alwaysTrue;
      continue;
    }
    ConstraintAttr first = list.front();
    if (llvm::any_of(list, [&](ConstraintAttr other) {
          return !haveEqualCanonicalPropositions(first, other);
        })) {
      state.emitError(first.getLoc(), "ancestor trait ")
          << getTraitName(trait)
          << " is reached via multiple inheritance paths with different "
             "constraints; it must be explicitly listed in the conformance "
             "list with the desired constraint";
      // The trait gets no entry in `result`, and the loop goes on so that other ancestors in
      // conflict are reported in the same run.
      failed = true;
      continue;
    }
    mlir::StringAttr message = first.getMessage();
    // The propositions agree by now but their messages may not. A text written for one path could
    // mislead on another, so a message survives only if all paths share it.
    if (llvm::any_of(list, [&](ConstraintAttr other) {
          return other.getMessage() != message;
        }))
      message = {};
    result[trait] = ConstraintAttr::get(
        getCanonicalAttr(first.getProposition()), first.getLoc(), message);
  }
  // `failure(false)` is a success, so the flag alone decides the result.
  return mlir::failure(failed);
}

// Sorts the records into explicit and propagated ones, checks the explicit ones against each
// other, and only then fills `result`. Errors are gathered rather than returned at once, so
// `result` can be partly filled when this fails.
mlir::LogicalResult Q::BROX::LIT::buildTraitConstraintsMap(
    llvm::ArrayRef<ParsedTraitConstraint> constraints,
    const llvm::DenseSet<TraitSymbolAttr> &explicitTraits,
    const llvm::DenseSet<TraitSymbolAttr> &unconstrainedTraits,
    llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> &result,
    SharedState &state) {
  mlir::MLIRContext *context = state.getContext();
  ConstraintAttr alwaysTrue =
      getAlwaysTrue(context, mlir::UnknownLoc::get(context));
  llvm::MapVector<TraitSymbolAttr, ConstraintAttr> explicitMap;
  PropagatedConstraints propagated;
  bool failed = false;

  for (const ParsedTraitConstraint &record : constraints) {
    if (record.isExplicit) {
      ConstraintAttr constraint =
          record.constraint
              ? record.constraint
              : getAlwaysTrue(context, mlir::UnknownLoc::get(context));
      // The first constraint stays in the map. A repeated trait with an equal proposition is
      // accepted silently, while a different one is reported at the later entry.
      auto [it, inserted] = explicitMap.insert({record.trait, constraint});
      if (!inserted &&
          !haveEqualCanonicalPropositions(it->second, constraint)) {
        state.emitError(constraint.getLoc(), "trait ")
            << getTraitName(record.trait)
            << " appears multiple times in the conformance list with "
               "different constraints";
        failed = true;
      }
      continue;
    }
    // An explicit entry overrides whatever its descendants would pass on. The set must be complete
    // beforehand: in `(Derived where X, Base where Y)` the propagated record for `Base` comes
    // before its explicit one.
    if (explicitTraits.contains(record.trait))
      continue;
    if (unconstrainedTraits.contains(record.trait)) {
      result.try_emplace(record.trait, alwaysTrue);
      continue;
    }
    propagated[record.trait].push_back(record.constraint ? record.constraint
                                                         : alwaysTrue);
  }

  DeclResolver &resolver = state.getDeclResolver();
  for (const auto &[derived, constraint] : explicitMap) {
    ASTDecl *decl = resolver.getDeclForTypeSymbol(derived.getSymbol());
    auto traitOp = decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp();
    TraitType canonical = traitOp ? traitOp.getCanonicalTrait() : TraitType();
    if (!canonical)
      continue;
    for (TraitSymbolAttr ancestor : canonical.getSymbols()) {
      if (ancestor == derived)
        continue;
      // Ancestors that were not listed explicitly are skipped, since they take their constraint
      // from the traits that bring them.
      auto found = explicitMap.find(ancestor);
      if (found == explicitMap.end())
        continue;
      // Only a proven implication passes; an undecided one is reported like a refuted one.
      // `Derived where X and Y` with `Base where X` is fine, but `Derived where X` with `Base
      // where X and Y` is an error, since `Derived` could hold where `Base` does not.
      if (isPropositionImplied(found->second.getProposition(),
                               constraint.getProposition()) == TriState::Yes)
        continue;
      state.emitError(constraint.getLoc(), "constraint for ")
          << getTraitName(derived)
          << " does not imply constraint for ancestor trait "
          << getTraitName(ancestor)
          << "; strengthen the derived constraint by adding the ancestor's "
             "constraint with 'and'";
      failed = true;
    }
  }

  for (const auto &[trait, constraint] : explicitMap)
    result.try_emplace(trait, constraint);
  if (mlir::failed(resolvePropagatedConstraints(propagated, result, state)))
    failed = true;
  return mlir::failure(failed);
}

//===----------------------------------------------------------------------===//
// Conformance query
//===----------------------------------------------------------------------===//

std::optional<ConstraintAttr>
Q::BROX::LIT::getConformanceCondition(ASTDecl &structDecl,
                                      llvm::StringRef traitName) {
  auto structOp = structDecl.getOpAs<StructDeclOp>();
  if (!structOp)
    llvm::report_fatal_error("a conformance condition is asked of a struct");
  TraitType canonical = structOp.getCanonicalTrait();
  if (!canonical)
    return std::nullopt;
  llvm::ArrayRef<TraitSymbolAttr> symbols = canonical.getSymbols();
  // The match is on the leaf name, and the first symbol in the canonical order wins.
  auto *found = llvm::find_if(symbols, [&](TraitSymbolAttr symbol) {
    return getTraitName(symbol).getValue() == traitName;
  });
  if (found == symbols.end())
    return std::nullopt;
  mlir::MLIRContext *context = structOp.getContext();
  // An empty constraint list stands for a trait whose conformances are all unconditional, so it
  // must be handled before the list is indexed.
  if (canonical.getConstraints().empty())
    return getAlwaysTrue(context, mlir::UnknownLoc::get(context));
  // Constraints run parallel to the symbols: for symbols `[A, B, C]`, a match on `B` is at
  // distance 1 and takes constraint 1.
  ConstraintAttr constraint =
      canonical.getConstraints()[std::distance(symbols.begin(), found)];
  // The canonical trait drops what can never hold; a false constraint left
  // in a hand-built or loaded trait still means no conformance.
  if (isTriviallyFalseConstraint(constraint))
    return std::nullopt;

  // The constraints on the struct's own parameters hold for any valid instance, so they can serve
  // as facts when judging the condition.
  llvm::SmallVector<mlir::TypedAttr, 4> assumptions;
  if (TypeSignatureType signature = structOp.getSignature())
    if (PogListAttr params = signature.getParamListAttrs())
      for (ConstraintAttr body : params.getBodyConstraints())
        assumptions.push_back(body.getProposition());
  if (!assumptions.empty()) {
    // The condition is rewritten over the struct's parameters before the comparison, so that it
    // refers to them in the same way as the signature's constraints.
    ParamDeclRemapper remapper(structOp.getParams(), 0);
    mlir::TypedAttr indexed = remapper.replace(constraint.getProposition());
    // If the struct requires `not X` and the conformance is `where X`, the facts prove the
    // negation and no instance can conform. An undecided answer keeps the conformance.
    if (indexed && isPropositionImplied(ParamOperatorAttr::getNot(indexed),
                                        assumptions) == TriState::Yes)
      return std::nullopt;
  }
  // The result is the constraint as stored, not the rewritten proposition, which serves the proof
  // alone.
  return constraint;
}
