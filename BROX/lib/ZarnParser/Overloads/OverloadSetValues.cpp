//===- OverloadSetValues.cpp - An overload set used as a function value ---===//
//
// A name that denotes functions may be used without being called: passed,
// stored, or written with bracketed parameters. The set then stands for one
// function value: its only candidate, the candidate the written bindings
// fill, or the candidate whose function type converts to the type the
// context expects. Reports are made at the use expression; a set whose
// lookup already failed reports nothing more.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Overloads/OverloadSet.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/OverloadFitness.h"
#include "BROX/ZarnParser/Overloads/ParamInf.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

/// The diagnostic callback of the reporting paths: each request reports the
/// diagnostic held before and starts a fresh error; the last one is
/// reported when the reporter dies.
class ReplacingReporter {
public:
  explicit ReplacingReporter(SharedState &state) : state(state) {}

  // The returned reference is to the held diagnostic, so text and notes must be added before the
  // next request replaces it.
  ZarnInflightDiag &operator()(llvm::SMLoc loc) {
    // Destroying a held diagnostic reports it.
    diag.reset();
    // The reset has to come first: the argument of `emplace` is evaluated before the old value is
    // destroyed, so without it the next error would be started while the earlier one is still
    // held.
    diag.emplace(state.emitError(loc, ""));
    return *diag;
  }

private:
  SharedState &state;
  // Empty until the first request, so a reporter that is never called reports nothing.
  std::optional<ZarnInflightDiag> diag;
};

} // namespace

/// The `lit.fn` a candidate holds, or null for a declaration that holds
/// nothing.
static FnOp getCandidateFn(ASTDecl *decl) {
  return decl ? decl->getOpAs<FnOp>() : FnOp();
}

/// "cannot form a reference to overloaded declaration of 'name'", at the
/// use expression and highlighting it.
static ZarnInflightDiag startReferenceError(const OverloadSet &set) {
  SharedState &state = set.getParamBindings().getSharedState();
  ZarnInflightDiag diag = state.emitError(set.getLoc(), "");
  diag << "cannot form a reference to overloaded declaration of '"
       << set.getBaseName() << "'" << set.getRange();
  // The diagnostic is handed back still open, so that callers can add notes or more text; it is
  // reported when the caller's variable dies.
  return diag;
}

/// The report of a set without candidates, unless its lookup failed.
static void reportNoCandidates(const OverloadSet &set) {
  if (set.getIsErroneous())
    return;
  SharedState &state = set.getParamBindings().getSharedState();
  state.emitError(set.getLoc(), "")
      << "invalid call to '" << set.getBaseName() << "': no candidates found"
      << set.getRange();
}

// Decides by the number of candidates alone, without evaluating fitness: none is reported as a
// failed lookup, one is taken as it stands with the set's own bindings, and two or more are an
// error because nothing here can choose between them.
mlir::TypedAttr OverloadSet::getBoundConstantAttr() const {
  if (fnDecls.empty()) {
    reportNoCandidates(*this);
    return {};
  }
  if (fnDecls.size() == 1)
    return getCallee(*fnDecls.front(), getParamBindings(), syntax,
                     VerifiedParamBindings())
        .get();
  ZarnInflightDiag diag = startReferenceError(*this);
  diag.attachNote(getLoc()) << "add '()' to call the function";
  for (ASTDecl *decl : fnDecls)
    diag.attachNote(*decl) << "candidate declared here";
  return {};
}

// Chooses by the written bindings: evaluates each declaration that holds a function, narrows the
// records to the best ones, and gives a callee only when a single record is left. Null means
// failure, which is silent for a set already marked erroneous when no candidate is viable or
// several tie.
PValue OverloadSet::filterOverloadSetForParamBindings(
    DeferredTypingContext *deferredTyping) const {
  PValue self = selfValue.ir.getIfPValue();
  llvm::SmallVector<CandidateRecord, 2> records;
  bool allInvalid = true;
  for (ASTDecl *decl : fnDecls) {
    if (!getCandidateFn(decl))
      continue;
    records.emplace_back(decl, OverloadFitness::evaluate(*decl, *this, self));
    // One candidate that is not kInvalid clears the flag for good. With one invalid and one
    // inconclusive candidate it ends up false, and the set goes on to the ranking below.
    allInvalid &= records.back().second.getValidity() ==
                  OverloadFitness::Validity::kInvalid;
  }

  if (records.empty() || allInvalid) {
    if (!isErroneous) {
      ZarnInflightDiag diag = startReferenceError(*this);
      for (CandidateRecord &record : records) {
        diag.attachNote(*record.first) << "candidate not viable: ";
        // The reason is moved out of the record, which is not used again after this.
        Q::addToDiagnostic(record.second.takeDiag(), diag);
      }
    }
    return {};
  }

  bool inconclusive = filterForBestCandidates(records);
  // A single inconclusive survivor may pass when there is a deferring context, which takes over
  // its open constraints further down. Without such a context, or with two survivors, the
  // inconclusive result is an error.
  if (inconclusive && !(deferredTyping && records.size() == 1)) {
    emitInconclusiveCandidatesError(getParamBindings().getSharedState(),
                                    getUseExpr(), baseName, records,
                                    /*canDefer=*/deferredTyping != nullptr);
    return {};
  }
  if (records.size() > 1) {
    if (!isErroneous) {
      ZarnInflightDiag diag = startReferenceError(*this);
      // The first survivor's count stands for all of them in the message. A count of 1 gives "1
      // implicit conversion", 2 gives "2 implicit conversions", and 0 gives the hint to call the
      // function instead.
      uint64_t conversions = records.front().second.getNumImplicitConversions();
      if (conversions == 0)
        diag.attachNote(getLoc()) << "add '()' to call the function";
      else
        diag << ", each candidate requires " << conversions
             << " implicit conversion" << (conversions == 1 ? "" : "s")
             << ", disambiguate with an explicit cast";
      for (CandidateRecord &record : records)
        diag.attachNote(*record.first) << "candidate declared here";
    }
    return {};
  }

  CandidateRecord &winner = records.front();
  assert(winner.second.getOperandsNeedingOrigins().empty() &&
         "No arguments to require re-emission");
  // The callee is returned although these constraints are not proved yet, so each one must reach
  // the deferring context together with the place of use. Dropping this step would lose them
  // without a report.
  if (deferredTyping && winner.second.isInconclusive())
    for (ConstraintAttr constraint : winner.second.getUnprovableConstraints())
      deferredTyping->defer(constraint, getLoc());
  return getCallee(*winner.first, getParamBindings(), syntax,
                   winner.second.getParamBindings());
}

/// The function type of `decl` specialized by what the set's explicit
/// bindings infer for it; null when they do not fit. `verified` receives
/// the bindings.
static mlir::Type specializeWithBindings(const OverloadSet &set, ASTDecl &decl,
                                         GeneratorType generator,
                                         VerifiedParamBindings &verified) {
  // Only the written bindings feed this inference, as there are no call operands. Its diagnostics
  // are discarded because a candidate that does not fit just drops out, and the caller words the
  // report for the whole set.
  ParamInf inference(set.getParamBindings(), generator.getInputParamTypes(),
                     generator.getParamListAttrs(),
                     /*allowImplicitConversions=*/true, &decl,
                     /*discardDiags=*/true);
  verified = inference.inferForStruct();
  if (!verified)
    return {};
  return verified.specializeGeneratorType(generator);
}

// Tests each candidate's specialized type for conversion to `expected`, and returns the converted
// constant with its declaration, or a null pair. A null `emitDiag` makes a failed match silent, so
// a caller can probe; only the internal error below is reported regardless.
std::pair<PValue, ASTDecl *>
OverloadSet::filterOverloadSetForValueType(ASTType expected,
                                           EmitErrorFn emitDiag) const {
  // The stripped type serves only to tell whether a function is wanted. Conversion and messages
  // use `expected`, which keeps the type as it was written.
  mlir::Type wanted = SugarAttr::strip(expected);
  ASTDecl &scope = getParamBindings().getDecl();
  SharedState &state = getParamBindings().getSharedState();
  const ExprNode *useExpr = getUseExpr();

  if (!llvm::isa_and_present<FnTypeGeneratorType, FnLiteralTypeGeneratorType>(
          wanted)) {
    if (emitDiag && !expected.isTypeCheckErrorType()) {
      ZarnInflightDiag &diag = emitDiag(getLoc());
      diag << "cannot convert function to non-function type " << expected;
      for (ASTDecl *decl : fnDecls)
        diag.attachNote(*decl) << "candidate declared here";
    }
    return {};
  }

  // The bindings are kept beside the declaration so that the callee is later built from the same
  // ones its type was tested with.
  struct Match {
    ASTDecl *decl;
    VerifiedParamBindings verified;
  };
  llvm::SmallVector<Match, 2> matches;
  for (ASTDecl *decl : fnDecls) {
    FnOp fn = getCandidateFn(decl);
    if (!fn)
      continue;
    // No parameter expressions are supplied, so the type read from this literal is still a
    // generator for the written bindings to specialize. A candidate without such a type is
    // skipped.
    mlir::TypedAttr literal =
        getFuncLiteralGenerator(fn, state.getEvaluationContext(),
                                ParameterExprArrayAttr(), llvm::BitVector());
    auto generator = llvm::dyn_cast_if_present<GeneratorType>(
        literal ? literal.getType() : mlir::Type());
    if (!generator)
      continue;
    VerifiedParamBindings verified;
    mlir::Type specialized =
        specializeWithBindings(*this, *decl, generator, verified);
    if (!specialized)
      continue;
    // The conversion test needs a value of the right type but not its content, so an unbound
    // attribute stands in and no callee is built for candidates that lose.
    ASTExprAnd<CValue> placeholder{
        CValue(PValue(UnboundAttr::get(specialized))), useExpr};
    if (IREmitter::canImplicitlyConvertToType(placeholder, expected, scope, {}))
      matches.push_back({decl, std::move(verified)});
  }

  // The listener hears of the matches before their number is judged, so an ambiguous use is also
  // passed on. When nothing matches it is not called.
  if (!matches.empty()) {
    llvm::SmallVector<ASTDecl *, 2> matched;
    for (const Match &match : matches)
      matched.push_back(match.decl);
    state.notifyListenerOnRef(matched, baseName, useExpr, syntax);
  }

  if (matches.size() == 1) {
    // The conversion goes through an emitter of its own that is given no builder, since the result
    // has to be a compile-time value.
    IREmitter side(scope, EC_OverloadResolution);
    PValue callee = getCallee(*matches.front().decl, getParamBindings(), syntax,
                              matches.front().verified);
    PValue converted = callee ? side.emitPValue({AnyValue(callee), useExpr},
                                                EC_OverloadResolution, expected)
                              : PValue();
    if (!converted) {
      // The candidate was chosen because it converts; a conversion that
      // fails all the same is the front end's fault, and says so.
      state.emitError(getLoc(), "")
          << "internal error: '" << baseName << "' does not convert to type "
          << expected << " although it was chosen for it" << getRange();
      return {};
    }
    return {converted, matches.front().decl};
  }

  if (!emitDiag)
    return {};
  // The message and all the notes go into this one diagnostic. A second request to a
  // ReplacingReporter would issue it unfinished.
  ZarnInflightDiag &diag = emitDiag(getLoc());
  llvm::SmallVector<ASTDecl *, 2> listed;
  if (matches.size() > 1) {
    diag << "ambiguous use of '" << baseName << "' as type " << expected
         << getRange();
    for (const Match &match : matches)
      listed.push_back(match.decl);
  } else {
    diag << "no '" << baseName << "' candidates have type " << expected
         << getRange();
    for (ASTDecl *decl : fnDecls)
      if (getCandidateFn(decl) && !isNeverCallableSynthesizedCandidate(*decl))
        listed.push_back(decl);
    // When the only functions are ones that can never be called, they are listed after all, so
    // that the error still shows what was found.
    if (listed.empty())
      for (ASTDecl *decl : fnDecls)
        if (getCandidateFn(decl))
          listed.push_back(decl);
  }
  bool specializable = hasBoundValues();
  for (ASTDecl *decl : listed) {
    // Every listed declaration has passed getCandidateFn, so the function is not null here.
    FnOp fn = getCandidateFn(decl);
    ASTType signature(fn.getFullSignature());
    diag.attachNote(*decl) << "candidate declared here with type ";
    mlir::Type specialized;
    // The specialization is worked out again just for the note. Without written bindings, or when
    // they do not fit this candidate, the declared signature is shown alone.
    if (specializable) {
      VerifiedParamBindings verified;
      if (auto generator =
              llvm::dyn_cast_if_present<GeneratorType>(fn.getFullSignature()))
        specialized = specializeWithBindings(*this, *decl, generator, verified);
    }
    if (specialized)
      diag << ASTType(specialized) << " (specialized from " << signature << ")";
    else
      diag << signature;
  }
  return {};
}

// The expected type takes precedence over written bindings, but neither filter runs for a set of
// one or no candidates. A sole candidate may therefore come back with a type other than
// `expected`, and the caller must not assume that it was converted.
PValue
OverloadSet::getDirectSymbol(ASTType expected,
                             DeferredTypingContext *deferredTyping) const {
  if (fnDecls.size() <= 1)
    return PValue(getBoundConstantAttr());
  if (expected) {
    ReplacingReporter reporter(getParamBindings().getSharedState());
    // The result is computed before the reporter is destroyed, so an error raised by the filter is
    // issued on leaving this block.
    return filterOverloadSetForValueType(expected, reporter).first;
  }
  if (hasBoundValues())
    return filterOverloadSetForParamBindings(deferredTyping);
  return PValue(getBoundConstantAttr());
}

CValue OverloadSet::emitAsCValue(IREmitter &emitter, ExprDest &dest) const {
  // The scope and the shared state are read through the bindings by the methods that resolve the
  // set, so bindings must exist before any of them is called.
  if (!hasParamBindings()) {
    // Every creator names its use site; a set without one can still point
    // at its receiver.
    if (selfValue.expr)
      return withBindingsFor(emitter.getDecl(), selfValue.expr)
          .emitAsCValue(emitter, dest);
    emitter.getSharedState().emitError(
        emitter.getDecl().getLoc(),
        "internal error: an overload set used as a value has no use site");
    dest.resetForError(emitter);
    return {};
  }

  PValue constant;
  // Kept apart from `constant` because null has two meanings: nothing tried yet, or tried and
  // failed. Without the flag, a failed match against the implied type would be resolved a second
  // time and reported twice.
  bool resolved = false;
  if (fnDecls.size() > 1) {
    if (ASTType implied =
            dest.resolveImpliedType(getLoc(), mlir::Type(), emitter)) {
      // The reporter lives only in this block, so its error is out before the destination is reset
      // below.
      ReplacingReporter reporter(emitter.getSharedState());
      constant = filterOverloadSetForValueType(implied, reporter).first;
      resolved = true;
    }
  } else if (fnDecls.size() == 1) {
    constant = PValue(getBoundConstantAttr());
    resolved = true;
  }
  // Two kinds of set get here: an empty one, and one with several candidates whose destination
  // implies no type.
  if (!resolved)
    constant = hasBoundValues() ? filterOverloadSetForParamBindings(
                                      emitter.getDeferredTypingContext())
                                : PValue(getBoundConstantAttr());

  if (!constant) {
    dest.resetForError(emitter);
    return {};
  }
  // Checked after resolution, so a set that cannot be resolved gets its own error rather than this
  // one. The constant names only the function, and the receiver would be lost if it were
  // delivered.
  if (selfValue.ir) {
    emitter.getSharedState().emitError(getLoc(), "")
        << "member method closures are not supported; add '()' to call '"
        << baseName << "'" << getRange();
    dest.resetForError(emitter);
    return {};
  }
  return emitter.emitCResult(constant, getUseExpr(), dest);
}
