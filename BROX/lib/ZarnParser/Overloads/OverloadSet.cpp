//===- OverloadSet.cpp - Lookup, resolution and ranking of overloads ------===//
//
// The set is filled by a member lookup on a type and consumed by a call,
// which resolves it: every candidate is tried against the operands, the
// best viable ones are kept, and one winner is called or the failure is
// reported with a note per candidate. A speculative resolution (no
// reports, an emitter without insertion point) answers questions such as
// whether a type can be constructed from given operands.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Overloads/OverloadSet.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/StabilityMarkers.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/OverloadFitness.h"
#include "BROX/ZarnParser/Overloads/ParamInf.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <cstring>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;
using llvm::StringRef;

/// The front end's own code misused the set.
[[noreturn]] static void internalError(const char *text) {
  llvm::report_fatal_error(text);
}

// A null type is passed through as null, so a caller can hand over a type it has not tested yet.
static mlir::Type stripSugar(mlir::Type type) {
  return type ? SugarAttr::strip(type) : type;
}

//===----------------------------------------------------------------------===//
// The set
//===----------------------------------------------------------------------===//

static void checkCandidatesResolved(llvm::ArrayRef<ASTDecl *> fnDecls) {
  // Ranking reads signatures straight from the declarations. A candidate below the signature stage
  // would be judged on an incomplete type, so it ends the run here.
  for (ASTDecl *decl : fnDecls)
    if (decl->getResolvedness() < DeclResolvedness::signature)
      internalError("Overload set must contain fully resolved declarations");
}

// Takes over bindings that are already known. The other constructor leaves them out, and the first
// filtering then makes some for its use.
OverloadSet::OverloadSet(StringRef baseName, llvm::ArrayRef<ASTDecl *> fnDecls,
                         ParamBindings &&bindings, CallSyntax syntax,
                         bool isErroneous)
    : baseName(baseName), fnDecls(fnDecls.begin(), fnDecls.end()),
      paramBindings(std::move(bindings)), syntax(syntax),
      isErroneous(isErroneous) {
  // In the body `fnDecls` names the parameter and not the member; both list the same declarations.
  checkCandidatesResolved(fnDecls);
}

// `paramBindings` stays empty here. Until bindings are set, getUseExpr, getLoc and getRange have
// no expression to read.
OverloadSet::OverloadSet(StringRef baseName, llvm::ArrayRef<ASTDecl *> fnDecls,
                         CallSyntax syntax, bool isErroneous)
    : baseName(baseName), fnDecls(fnDecls.begin(), fnDecls.end()),
      syntax(syntax), isErroneous(isErroneous) {
  checkCandidatesResolved(fnDecls);
}

OverloadSet::OverloadSet(OverloadSet &&other) = default;
OverloadSet &OverloadSet::operator=(OverloadSet &&other) = default;
OverloadSet::~OverloadSet() = default;

// Replaces whatever bindings the set had. canConstructType uses this to exchange the ones made by
// the lookup for those of the type under construction.
void OverloadSet::setParamBindings(ParamBindings &&bindings) {
  paramBindings.emplace(std::move(bindings));
}

// False both for a set without bindings and for bindings without operands; getIfPValue and dump
// treat the two alike.
bool OverloadSet::hasBoundValues() const {
  return paramBindings && paramBindings->getOperands().size() != 0;
}

// The expression is kept in the bindings and not in the set itself. The reporting methods rely on
// it, and they are reached through resolve, which runs only after filterOverloadSet has made sure
// that bindings exist.
const ExprNode *OverloadSet::getUseExpr() const {
  return getParamBindings().getOperands().getExpr();
}

SMLoc OverloadSet::getLoc() const { return getUseExpr()->getLoc(); }

Q::SourceRange OverloadSet::getRange() const {
  return getUseExpr()->getRange();
}

// Makes a copy of the set for one use, with fresh bindings; bindings the set already has are not
// carried over.
OverloadSet OverloadSet::withBindingsFor(ASTDecl &scope,
                                         const ExprNode *expr) const {
  OverloadSet copy(baseName, fnDecls, ParamBindings(scope, expr), syntax,
                   isErroneous);
  // The constructor takes neither the receiver nor the result type, so both are copied by hand.
  // Candidate evaluation gets the whole set and the failure reports read `selfResultType`, so a
  // copy without them would behave differently.
  copy.selfValue = selfValue;
  copy.selfResultType = selfResultType;
  return copy;
}

//===----------------------------------------------------------------------===//
// Lookup
//===----------------------------------------------------------------------===//

namespace {
/// How a search of one declaration ended.
enum class SearchOutcome {
  /// Go on with the next place to search.
  Continue,
  /// A non-function ended the lookup with what was collected.
  Stop,
  /// A found declaration failed to resolve.
  Failed,
};
} // namespace

// Such a declaration has no operation to ask for a signature, so lookup, resolution and ranking
// all pass over it.
static bool holdsNothing(const ASTDecl &decl) {
  return std::holds_alternative<std::monostate>(decl.getValue());
}

/// Appends the functions named `name` in `searched`'s own scope to `out`.
/// With `stopAtNonFunction` the first found declaration that is not a
/// function ends the lookup; otherwise such declarations are skipped.
static SearchOutcome searchDecl(SharedState &state, ASTDecl &searched,
                                StringRef name, SMLoc loc,
                                bool stopAtNonFunction,
                                llvm::SmallVectorImpl<ASTDecl *> &out) {
  // Parents are left out so that a function of an enclosing scope is not taken for a member. All
  // found declarations are resolved, because lookup ends with a check that every candidate has its
  // signature.
  DeclLookupResult found = state.lookupAndResolveDecl(name, loc, &searched,
                                                      /*lookInParents=*/false,
                                                      /*resolveAllFound=*/true);
  // Failure is tested before absence, so that a declaration that did not resolve is not mistaken
  // for a name that does not exist.
  if (found.isFailed())
    return SearchOutcome::Failed;
  if (!found.isFound())
    return SearchOutcome::Continue;
  for (ASTDecl *decl : found.getDecls()) {
    if (!decl || holdsNothing(*decl))
      continue;
    if (decl->getOpAs<FnOp>()) {
      out.push_back(decl);
      continue;
    }
    // Functions found earlier stay in `out`. If the declarations are two functions, an alias and a
    // third function, the first two are kept and the third is not reached.
    if (stopAtNonFunction)
      return SearchOutcome::Stop;
  }
  return SearchOutcome::Continue;
}

/// The body type of a parametric type not applied yet; `type` otherwise.
static ASTType getUnappliedGeneratorBody(ASTType type) {
  auto param = llvm::dyn_cast_if_present<ParamType>(type.getMlirType());
  if (!param)
    return type;
  auto generator = sugarDynCast<GeneratorAttr>(param.getParam());
  // A generator without a body, or with a body that is no type expression, cannot be wrapped as a
  // type, so the type is given back as it came.
  if (!generator || !generator.getBody() ||
      !LIT::isTypeExpr(generator.getBody()))
    return type;
  return ASTType(generator.getBody());
}

OverloadSet OverloadSet::lookup(ASTDecl &scope, ASTType baseType,
                                StringRef name, const ExprNode *useExpr,
                                CallSyntax syntax,
                                llvm::function_ref<void()> onEmpty) {
  // The set gets the bindings of the use at once, so its expression and location can be read even
  // when the lookup returns early.
  OverloadSet set(name, {}, ParamBindings(scope, useExpr), syntax);
  // The bad type gives an erroneous set rather than a merely empty one. The flag silences later
  // reports, and `onEmpty` is not called, so one mistake does not produce a second message about a
  // missing member.
  if (baseType.isTypeCheckErrorType()) {
    set.isErroneous = true;
    return set;
  }
  SharedState &state = scope.getState();
  SMLoc loc = useExpr->getLoc();
  baseType = getUnappliedGeneratorBody(baseType);

  // A struct is searched together with its extensions, and a non-function in one of them is
  // skipped, so it does not hide functions declared in another. For the other types the first
  // non-function ends the lookup.
  if (llvm::isa<StructType>(stripSugar(baseType.getMlirType()))) {
    if (ASTDecl *typeDecl = baseType.getDecl(state)) {
      // Remembers that some body was passed over. This matters only when no other body gave a
      // function: candidates from a sound extension are still worth resolving.
      bool partial = false;
      for (ASTDecl *searched : scope.collectTypeAndExtensions(typeDecl, loc)) {
        // What a body that failed declared is not searched: its lookups
        // fail.
        if (searched->isErroneous()) {
          partial = true;
          continue;
        }
        if (searchDecl(state, *searched, name, loc,
                       /*stopAtNonFunction=*/false,
                       set.fnDecls) == SearchOutcome::Failed) {
          // What earlier bodies gave stays in the set. The flag silences the reports of a later
          // resolution but does not prevent it.
          set.isErroneous = true;
          return set;
        }
      }
      // A body that failed may have declared the name: its error was
      // reported.
      if (partial && set.fnDecls.empty()) {
        set.isErroneous = true;
        return set;
      }
    }
  } else if (ASTDecl *typeDecl = baseType.getDecl(state)) {
    switch (searchDecl(state, *typeDecl, name, loc,
                       /*stopAtNonFunction=*/true, set.fnDecls)) {
    case SearchOutcome::Failed:
      set.isErroneous = true;
      return set;
    // The name exists but stands for something other than a function, so this returns before
    // `onEmpty` could treat it as missing.
    case SearchOutcome::Stop:
      return set;
    case SearchOutcome::Continue:
      break;
    }
  }

  // A constructor call and an implicit conversion see only the candidates of the type itself. For
  // every other syntax the functions of the target are appended after the type's own.
  if (syntax != CallSyntax::kTypeCall && syntax != CallSyntax::kImplicitConvert)
    if (mlir::Type target = baseType.getNonmaterializableTarget(state))
      if (ASTDecl *targetDecl = ASTType(target).getDecl(state))
        // A failure here leaves the set as collected: the target only adds
        // candidates to those of the type itself.
        if (searchDecl(state, *targetDecl, name, loc,
                       /*stopAtNonFunction=*/true,
                       set.fnDecls) == SearchOutcome::Stop)
          return set;

  checkCandidatesResolved(set.fnDecls);
  // Every path that marks the set erroneous has returned by now, so the callback runs only for a
  // lookup that ended without that mark.
  if (set.fnDecls.empty() && onEmpty)
    onEmpty();
  return set;
}

PValue OverloadSet::lookupAndResolve(ASTType baseType, StringRef name,
                                     CallOperands &operands,
                                     llvm::function_ref<void()> onEmpty,
                                     bool emitErrors, IREmitter &emitter) {
  OverloadSet set = lookup(emitter.getDecl(), baseType, name,
                           operands.getExpr(), operands.getSyntax(), onEmpty);
  // An empty set is not resolved even with `emitErrors`: telling the user is left to `onEmpty`,
  // and resolving would add a "no candidates found" error of its own.
  if (set.fnDecls.empty())
    return {};
  return set.filterOverloadSet(operands, emitErrors, emitter);
}

/// The payload that tells one operand value from another of its kind: the
/// compile-time value or the MLIR value; nothing for the kinds that carry
/// more than that.
static std::optional<uintptr_t> getOperandPayloadKey(const AnyValue &value) {
  auto pointer = [](const void *p) { return reinterpret_cast<uintptr_t>(p); };
  // MLIR uniques attributes, so equal compile-time values give the same pointer. For a run-time
  // value the pointer names that one SSA value.
  switch (value.getKind()) {
  case IRValueKind::PValue:
    return pointer(value.getIfPValue().get().getAsOpaquePointer());
  case IRValueKind::PMBValue:
    return pointer(value.getIfPMBValue().get().getAsOpaquePointer());
  case IRValueKind::PMRValue:
    return pointer(value.getIfPMRValue().get().getAsOpaquePointer());
  case IRValueKind::SRValue:
  case IRValueKind::MRValue:
  case IRValueKind::SBValue:
  case IRValueKind::MBPValue:
  case IRValueKind::MBValue:
  case IRValueKind::MLValue:
  case IRValueKind::RLValue:
    return pointer(value.getMlirValue().getAsOpaquePointer());
  case IRValueKind::NullRepresentation:
  case IRValueKind::OverloadSetUValue:
  case IRValueKind::InitializerUValue:
  case IRValueKind::DLValue:
    // Without a payload getSilentResolutionKey gives no key at all, and a call with such an
    // operand is resolved afresh each time.
    return std::nullopt;
  }
  return std::nullopt;
}

// Turns the inputs of a silent resolution into a list of words, to be compared with those of
// earlier ones. No key means that the answer must not be remembered. An input that starts to
// influence the choice of a winner has to be added here, or two different calls would share one
// answer.
std::optional<llvm::SmallVector<uintptr_t, 16>>
OverloadSet::getSilentResolutionKey(ASTType baseType, StringRef name,
                                    const CallOperands &operands,
                                    IREmitter &emitter) {
  const ExprDest &dest = operands.getDest();
  bool expectsType = dest.getIndex() == ExprDest::kExpectedType;
  // In these cases the resolution has to run for its effects or depends on more than the key
  // holds. A destination may be replaced by memory for the result, a deferring context is handed
  // constraints, and a listener is told which candidates were kept.
  if (!baseType || (dest.isSpecified() && !expectsType) ||
      emitter.getDeferredTypingContext() ||
      emitter.getSharedState().getListener())
    return std::nullopt;
  auto pointer = [](const void *p) { return reinterpret_cast<uintptr_t>(p); };
  // Ten words of fixed meaning come first. The last packs two flags into bits 0 and 1, so only the
  // second flag set gives 2 and both set give 3. Types are uniqued, so their pointers can stand
  // for them.
  llvm::SmallVector<uintptr_t, 16> key = {
      pointer(&emitter.getDecl()),
      uintptr_t(emitter.getParamContext()),
      uintptr_t(emitter.hasBuilder()),
      pointer(baseType.getMlirType().getAsOpaquePointer()),
      pointer(expectsType ? dest.getExpectedTypeIfSpecified()
                                .getMlirType()
                                .getAsOpaquePointer()
                          : nullptr),
      uintptr_t(operands.getSyntax()),
      uintptr_t(operands.hasSelfOperand()),
      uintptr_t(dest.getContext()),
      uintptr_t(dest.getPatternDeclKind()),
      uintptr_t(dest.getTupleAdvisesVarInBody()) |
          uintptr_t(dest.getAdvisesVarInBody()) << 1};
  // The name by its bytes after its length: uniquing it costs more than
  // the rest of the key.
  key.push_back(name.size());
  // On a 64-bit host the 11 bytes of `__getitem__` take three words: the length 11, the first
  // eight bytes, and the last three bytes beside five zero bytes. The length also tells where the
  // name ends and the operands begin.
  for (size_t at = 0; at < name.size(); at += sizeof(uintptr_t)) {
    // Zeroed for every piece, since the last one may fill only some of the bytes; leftover bits
    // would make equal names give different keys.
    uintptr_t word = 0;
    // The size is cut to what is left of the name, because a StringRef promises nothing about the
    // bytes behind its end.
    std::memcpy(&word, name.data() + at,
                std::min(sizeof(uintptr_t), name.size() - at));
    key.push_back(word);
  }
  for (const OperandValue &operand : operands.getOperands()) {
    const AnyValue &value = operand.value.ir;
    std::optional<uintptr_t> payload = getOperandPayloadKey(value);
    // One operand that cannot be described drops the whole key. Leaving out only its words could
    // make the key equal to that of another call.
    if (!payload || operand.readPoint)
      return std::nullopt;
    ASTType type = value.getRValueTypeIfResolvable();
    // Five words per operand. The value kind and the type stand beside the payload because one
    // attribute can be held as a plain compile-time value or in a memory form, and candidates may
    // treat these differently.
    key.append(
        {pointer(operand.keyword.getAsOpaquePointer()),
         uintptr_t(operand.unpackStyle), uintptr_t(value.getKind()), *payload,
         pointer(type ? type.getMlirType().getAsOpaquePointer() : nullptr)});
  }
  return key;
}

/// Where the emitter inserts: its block and the operation before the
/// insertion point, null for none.
static std::pair<mlir::Block *, mlir::Operation *>
getInsertionMark(IREmitter &emitter) {
  // Without a builder there is no place to insert, and the pair of nulls compares equal before and
  // after a resolution.
  if (!emitter.hasBuilder())
    return {};
  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Block *block = builder.getInsertionBlock();
  // At the start of a block there is no operation in front, and std::prev would step out of the
  // list. An unset block takes the same exit.
  if (!block || builder.getInsertionPoint() == block->begin())
    return {block, nullptr};
  // A builder inserts in front of its insertion point, so a newly emitted operation becomes the
  // one before it. Comparing two marks therefore shows whether anything was emitted in between.
  return {block, &*std::prev(builder.getInsertionPoint())};
}

// Resolves without reports and remembers the callee in the shared state under its key. Only a
// found callee is stored; a failure is worked out again on the next request.
PValue OverloadSet::lookupAndResolveSilently(ASTType baseType, StringRef name,
                                             CallOperands &operands,
                                             IREmitter &emitter) {
  auto resolveOnce = [&] {
    return lookupAndResolve(baseType, name, operands, /*onEmpty=*/{},
                            /*emitErrors=*/false, emitter);
  };
  std::optional<llvm::SmallVector<uintptr_t, 16>> key =
      getSilentResolutionKey(baseType, name, operands, emitter);
  if (!key)
    return resolveOnce();
  SharedState &state = emitter.getSharedState();
  // A hit skips the lookup and the resolution altogether, so whatever they would do to the
  // operands or the emitter does not happen. The tests after the resolution keep answers that came
  // with such effects from being stored.
  if (mlir::TypedAttr known = state.lookupResolvedOperator(*key))
    return PValue(known);

  SharedState::AnswerMark mark = state.markAnswer();
  // Like the answer mark, this has to be taken before the resolution, as it is compared with the
  // state afterwards.
  auto before = getInsertionMark(emitter);
  PValue callee = resolveOnce();
  // The callee is stored only when finding it left no trace: the shared state still upholds the
  // answer, nothing was emitted, and the operands give the same key. If a static method wins a
  // call with a receiver, resolve removes the receiver, the key's receiver word goes from 1 to 0,
  // and the callee is returned without being stored.
  if (!callee || !state.answerHolds(mark) ||
      getInsertionMark(emitter) != before ||
      getSilentResolutionKey(baseType, name, operands, emitter) != key)
    return callee;
  // A callee that names a place in the source belongs to its one call.
  bool placed = false;
  // The walk also visits nested attributes, so a location deep inside a parameter value is enough
  // to keep the callee out of the store.
  callee.get().walk([&](mlir::LocationAttr) { placed = true; });
  if (!placed)
    state.rememberResolvedOperator(*key, callee.get());
  return callee;
}

//===----------------------------------------------------------------------===//
// Emission
//===----------------------------------------------------------------------===//

CValue OverloadSet::emitCall(CallOperands operands, IREmitter &emitter) const {
  // The receiver has to be among the operands before filtering, because candidates are judged with
  // it; resolve takes it out again for a static winner. `operands` is a parameter by value, so the
  // caller's own list is not changed.
  if (selfValue.ir)
    operands.addSelf(selfValue);
  PValue callee = filterOverloadSet(operands, /*emitErrors=*/true, emitter);
  if (!callee) {
    // Reporting was the filter's task. What is left is to reset the destination, and the empty
    // value tells the caller that there is no result.
    operands.getDest().resetForError(emitter);
    return {};
  }
  // The call gets the same operands object that was filtered, since filtering may have dropped the
  // receiver or placed values in memory to suit this callee.
  return emitter.emitCallUnchecked(RValue(callee), std::move(operands));
}

CValue OverloadSet::emitLibraryCall(llvm::StringRef name,
                                    llvm::ArrayRef<ASTDecl *> candidates,
                                    CallOperands operands, IREmitter &emitter) {
  DeclResolver &resolver = emitter.getSharedState().getDeclResolver();
  // The set's constructor ends the run on a candidate without a resolved signature, so each one is
  // resolved first. One failure gives up the call, even if another overload would have fitted.
  for (ASTDecl *candidate : candidates)
    if (!resolver.resolve(candidate, DeclResolvedness::signature,
                          operands.getExprLoc())) {
      operands.getDest().resetForError(emitter);
      return {};
    }
  // Overload resolution picks among the library's overloads (an assertion
  // with and without its message).
  OverloadSet set(name, candidates, CallSyntax::kDirectCall);
  // The set has no bindings yet; filtering makes them from the emitter's declaration and the
  // operands' expression.
  return set.emitCall(std::move(operands), emitter);
}

// Gives one of three answers: a constructor with true; null with true when no candidate takes the
// operands; null with false after an error, or when the callee found is not shown to make the
// type. A caller has to read the flag before it takes null for a no.
std::pair<mlir::TypedAttr, bool> OverloadSet::canConstructType(
    ASTType type, CallOperands &operands, ASTDecl &scope,
    llvm::SmallVectorImpl<OperandNeedingOrigin> *needingOrigins) {
  ASTType refined = maybeRefineTypeWithAssumptions(type, scope);
  if (!refined)
    refined = type;
  OverloadSet set = lookup(scope, refined, "__init__", operands.getExpr(),
                           operands.getSyntax());
  // A type without `__init__` is a definite no, unless the set is empty because the lookup met an
  // error.
  if (set.fnDecls.empty())
    return {mlir::TypedAttr(), !set.isErroneous};
  // The bindings made by the lookup know only the use. These belong to the declared type, so they
  // must be in place before the candidates are evaluated.
  set.setParamBindings(ParamBindings::getForDeclaredType(
      scope, refined, operands.getExpr(), mlir::Type()));

  // Without insertion point the side emitter emits nothing.
  IREmitter sideEmitter(scope, EC_Callee);
  set.selfResultType = refined;
  // A question must not move operands into memory. With `deferOrigins` the ones that would need it
  // are only listed in `needingOrigins`, and the callee is still returned.
  PValue callee =
      set.filterOverloadSet(operands, /*emitErrors=*/false, sideEmitter,
                            /*deferOrigins=*/true, needingOrigins);
  // An erroneous set can still hold candidates and even yield a callee, but the list may be
  // incomplete, so the answer stays open.
  if (set.isErroneous)
    return {mlir::TypedAttr(), false};
  if (!callee)
    return {mlir::TypedAttr(), true};

  mlir::Type calleeType = stripSugar(callee.get().getType());
  if (!llvm::isa<FnTypeGeneratorType, FnLiteralTypeGeneratorType>(calleeType))
    return {mlir::TypedAttr(), false};
  // Finding a callee is not enough: its result has to be the requested type, either canonically
  // equal or equal once unbound parameters are let through. A constructor that makes something
  // else leaves the answer open.
  ASTType produced = ASTType(calleeType).getSignatureUserResultType();
  if (produced && (refined.isEqualCanon(produced) ||
                   refined.isEqualAllowingUnbound(produced, scope.getState())))
    return {callee.get(), true};
  return {mlir::TypedAttr(), false};
}

//===----------------------------------------------------------------------===//
// Filtering and ranking
//===----------------------------------------------------------------------===//

using Validity = OverloadFitness::Validity;

static bool isInvalid(const OverloadFitness &fitness) {
  return fitness.getValidity() == Validity::kInvalid;
}

/// The operation of a candidate record; null for a call through a value.
static FnOp getCandidateFn(ASTDecl *decl) {
  return decl ? decl->getOpAs<FnOp>() : FnOp();
}

/// "s" unless `count` is one.
static StringRef plural(uint64_t count) { return count == 1 ? "" : "s"; }

/// Continues `diag` with the note on the implicit conversions every
/// candidate needs, when they need some.
static void addConversionAdvice(ZarnInflightDiag &diag, uint64_t count) {
  if (count == 0)
    return;
  // A count of 2 reads "each candidate requires 2 implicit conversions", a count of 1 drops the
  // final "s".
  diag << ", each candidate requires " << count << " implicit conversion"
       << plural(count) << ", disambiguate with an explicit cast";
}

PValue OverloadSet::filterOverloadSet(
    CallOperands &operands, bool emitErrors, IREmitter &emitter,
    bool deferOrigins,
    llvm::SmallVectorImpl<OperandNeedingOrigin> *needingOrigins) const {
  // Bindings are made on a copy, so this const method leaves the set as it was and another use
  // gets its own. The copy has bindings, so the call goes only one level deeper.
  if (!paramBindings)
    return withBindingsFor(emitter.getDecl(), operands.getExpr())
        .filterOverloadSet(operands, emitErrors, emitter, deferOrigins,
                           needingOrigins);
  // This is the first attempt. The flag becomes true only when resolve calls itself after placing
  // operands.
  return resolve(operands, emitErrors, emitter, deferOrigins, needingOrigins,
                 /*originsPlaced=*/false);
}

// Evaluates each candidate, keeps the best and returns the callee of a single winner; an empty
// value stands for every kind of failure. It runs at most twice: if the winner needs operands in
// memory they are placed there and everything is evaluated again.
PValue OverloadSet::resolve(
    CallOperands &operands, bool emitErrors, IREmitter &emitter,
    bool deferOrigins,
    llvm::SmallVectorImpl<OperandNeedingOrigin> *needingOrigins,
    bool originsPlaced) const {
  bool reports = emitErrors && !isErroneous;
  SharedState &state = getParamBindings().getSharedState();

  llvm::SmallVector<CandidateRecord, 4> records;
  bool allInvalid = true;
  for (ASTDecl *decl : fnDecls) {
    if (holdsNothing(*decl))
      continue;
    auto fn = decl->getOpAs<FnOp>();
    FnTypeGeneratorType signature = fn ? fn.getFullSignature() : nullptr;
    // A candidate without a signature leaves no record, so `records` can be empty although
    // `fnDecls` is not.
    if (!signature)
      continue;
    // A static method is called without its receiver.
    std::optional<ASTExprAnd<AnyValue>> self;
    // The receiver is taken out for this one evaluation and put back right after it. Operands
    // (self, 1) are seen as (1) by a static candidate and as (self, 1) again by the next method;
    // without the return, every later candidate would be judged without its receiver.
    if (operands.hasSelfOperand() && fn.getIsStatic())
      self = operands.removeSelf();
    // While looking for an implicit conversion, the operand may not need another one. This rules
    // out chains, such as reaching C from A through B.
    OverloadFitness fitness = OverloadFitness::evaluate(
        signature, decl, *this, operands,
        /*allowImplicitConversions=*/syntax != CallSyntax::kImplicitConvert);
    if (self)
      operands.addSelf(std::move(*self));
    // Starts as true and is cleared for good by the first candidate that is not invalid.
    allInvalid &= isInvalid(fitness);
    records.emplace_back(decl, std::move(fitness));
  }

  // This has to come before ranking, which asserts that a viable record exists and drops the
  // invalid ones. The report needs those, as they hold the reasons for the refusals.
  if (records.empty() || allInvalid) {
    if (reports)
      reportNoViableCandidate(operands, records);
    return {};
  }

  // From here `records` holds only the best candidates. The result says whether one of them rests
  // on a constraint that could be neither proved nor disproved.
  bool inconclusive = filterForBestCandidates(records);
  llvm::SmallVector<ASTDecl *, 4> kept;
  for (CandidateRecord &record : records)
    kept.push_back(record.first);
  // The listener is told before the checks for a single winner, so it learns the remaining
  // candidates of an ambiguous call as well.
  state.notifyListenerOnRef(kept, baseName, getUseExpr(), syntax);

  DeferredTypingContext *deferred = emitter.getDeferredTypingContext();
  // One inconclusive candidate may go on when a context can take its constraints for later. With
  // several, postponed proofs would come too late to choose the callee.
  if (inconclusive && !(records.size() == 1 && deferred)) {
    if (reports)
      emitInconclusiveCandidatesError(state, getUseExpr(), baseName, records,
                                      /*canDefer=*/deferred != nullptr);
    return {};
  }
  // Ranking keeps at least one record, so here two or more conclusive candidates are tied.
  if (records.size() != 1) {
    if (reports) {
      ZarnInflightDiag diag = state.emitError(getLoc(), "ambiguous call to '");
      diag << baseName << "'";
      addConversionAdvice(diag,
                          records.front().second.getNumImplicitConversions());
      diag << getRange();
      for (CandidateRecord &record : records)
        diag.attachNote(*record.first) << "candidate declared here";
    }
    return {};
  }

  auto &[winner, fitness] = records.front();
  FnOp fn = winner->getOpAs<FnOp>();
  // This time the receiver is not put back: emitCall passes these operands on to the static
  // winner.
  if (operands.hasSelfOperand() && fn.getIsStatic())
    (void)operands.removeSelf();

  const OperandsNeedingOriginsList &origins =
      fitness.getOperandsNeedingOrigins();
  if (!origins.empty()) {
    if (needingOrigins)
      needingOrigins->append(origins.begin(), origins.end());
    // When deferring, placing the operands is left to the caller, who can learn from
    // `needingOrigins` which ones are concerned.
    if (!deferOrigins) {
      // Once placed, the operands have the origins their memory gives
      // them; a winner that still asks would ask forever.
      if (originsPlaced) {
        if (reports)
          state.emitError(getLoc(),
                          "internal error: call operands still need origins")
              << getRange();
        return {};
      }
      // The operands are changed in place, so `records` and `fitness` now describe values that are
      // gone. They are not used again; the second attempt builds its own.
      if (failed(
              emitOperandsNeedingOriginsToMemory(origins, operands, emitter)))
        return {};
      // Resolving again before the callee is taken keeps its warnings to
      // the one resolution that wins.
      return resolve(operands, emitErrors, emitter, /*deferOrigins=*/false,
                     /*needingOrigins=*/nullptr, /*originsPlaced=*/true);
    }
  }

  // `reports` is passed on rather than `emitErrors`, so an erroneous set stays quiet while binding
  // too.
  PValue callee = getCallee(*winner, getParamBindings(), syntax,
                            fitness.getParamBindings(), reports);
  if (!callee)
    return {};

  // The warning waits until a callee exists, so a conversion that fails gives its error alone.
  if (reports && syntax == CallSyntax::kImplicitConvert &&
      fn.getImplicitConversion() == ImplicitConversionKind::deprecated)
    reportDeprecatedConversion(operands, *winner);

  // Constraints are handed over last, so that a resolution that failed on the way leaves none
  // behind to be proved.
  if (deferred && fitness.isInconclusive())
    for (ConstraintAttr constraint : fitness.getUnprovableConstraints())
      deferred->defer(constraint, getLoc());
  return callee;
}

void OverloadSet::reportDeprecatedConversion(const CallOperands &operands,
                                             ASTDecl &winner) const {
  SharedState &state = getParamBindings().getSharedState();
  const ExprNode *expr = getUseExpr();
  ZarnInflightDiag diag =
      state.emitWarning(getLoc(), "deprecated implicit conversion from ");
  if (operands.size() != 0)
    if (ASTType from =
            operands.getOperands().front().value.ir.getRValueTypeIfResolvable())
      diag << from;
  diag << " to " << selfResultType << getRange();
  // Printed once and used for both the note and the suggested edit, so the two agree. For `x`
  // converted to `T`, inserting `T(` before it and `)` after it gives `T(x)`.
  std::string text =
      selfResultType.getAsString(ASTTypePrinterContext{&state, {}, false});
  diag.attachNote(getLoc())
      << "call '" << text << "(...)' explicitly"
      << Q::FixIt::insertBeforeToken(expr->getRangeStart(), text + "(")
      << Q::FixIt::insertAfterToken(expr->getRangeEnd(), ")", state);
  diag.attachNote(winner) << "implicit constructor for " << selfResultType
                          << " declared here";
}

/// The noun and the phrase that name the call in the not-viable message.
static std::pair<StringRef, std::string> describeCall(CallSyntax syntax,
                                                      StringRef baseName) {
  std::string call = ("call to '" + baseName + "'").str();
  switch (syntax) {
  case CallSyntax::kParamBindings:
  case CallSyntax::kIndirectCall:
    return {"value", call};
  case CallSyntax::kDirectCall:
    return {"function", call};
  case CallSyntax::kMethodCall:
  case CallSyntax::kOperator:
  case CallSyntax::kReversedOperator:
  case CallSyntax::kSubscript:
  case CallSyntax::kAttribute:
  case CallSyntax::kDestructor:
  case CallSyntax::kTupleGetItem:
  case CallSyntax::kMethodCallSynthetic:
    return {"method", call};
  // The user wrote no `__init__`, so from here on the phrase names the kind of use instead of the
  // function, as in "no matching function in initialization".
  case CallSyntax::kTypeCall:
    return {"function", "initialization"};
  case CallSyntax::kImplicitConvert:
    return {"function", "implicit conversion"};
  case CallSyntax::kImplicitCopy:
    return {"function", "implicit copy"};
  case CallSyntax::kImplicitMove:
    return {"function", "implicit move"};
  }
  // Every enumerator returns above, so only a value outside the enumeration gets here.
  internalError("invalid call syntax");
}

/// Whether `decl` is a copy or move initializer that the compiler made for
/// a struct: it takes its one argument under the keyword 'copy' or 'move',
/// which a user constructing the struct seldom means to call.
static bool isGeneratedCopyOrMoveInit(ASTDecl &decl) {
  auto fn = decl.getOpAs<FnOp>();
  if (!fn || !fn.isSynthetic())
    return false;
  SpecialFunctionKind kind = fn.getSpecialFunctionKind();
  return kind == SpecialFunctionKind::kCopyInit ||
         kind == SpecialFunctionKind::kMoveInit;
}

// True means that the error has been given and the caller must stop. After false, `viable` may
// have become shorter, because generated initializers are dropped when the struct has other
// constructors to explain.
bool OverloadSet::reportOnlyGeneratedConstructors(
    const CallOperands &operands,
    llvm::SmallVectorImpl<CandidateRecord *> &viable) const {
  if (syntax != CallSyntax::kTypeCall || baseName != "__init__" ||
      !selfResultType)
    return false;
  SharedState &state = getParamBindings().getSharedState();
  ASTDecl *typeDecl = selfResultType.getDecl(state);
  // The advice speaks of a struct and its fields, so it is given only when the type's declaration
  // is one.
  if (!typeDecl || !typeDecl->getOpAs<StructDeclOp>())
    return false;
  // A call that names the keyword asks for the generated initializer.
  for (const OperandValue &operand : operands.getOperands())
    if (operand.keyword && (operand.keyword.getValue() == "copy" ||
                            operand.keyword.getValue() == "move"))
      return false;
  auto isGenerated = [](CandidateRecord *record) {
    return isGeneratedCopyOrMoveInit(*record->first);
  };
  // The caller has made sure that `viable` is not empty; all_of would be true for an empty list.
  // As one candidate here is not generated, the erasure also leaves at least one entry.
  if (!llvm::all_of(viable, isGenerated)) {
    // The constructors the struct declares are the ones to explain.
    llvm::erase_if(viable, isGenerated);
    return false;
  }
  ZarnInflightDiag diag = state.emitError(getLoc(), "invalid initialization: ");
  // Without operands the text reads "has no constructor that takes no arguments", otherwise "takes
  // these arguments".
  diag << selfResultType << " has no constructor that takes "
       << (operands.size() ? "these" : "no")
       << " arguments; add '@fieldwise_init' to the struct to construct it "
          "from its fields, or declare an '__init__'"
       << getRange();
  diag.attachNote(typeDecl->getLoc()) << selfResultType << " declared here";
  return true;
}

// Tries the most telling explanation first and falls back to a general message with the
// candidates' reasons. Reasons are moved out of the records as they are printed, so the records
// are spent afterwards.
void OverloadSet::reportNoViableCandidate(
    const CallOperands &operands,
    llvm::MutableArrayRef<CandidateRecord> records) const {
  SharedState &state = getParamBindings().getSharedState();
  // Here "viable" means worth explaining: none of these candidates accepts the call.
  llvm::SmallVector<CandidateRecord *, 4> viable;
  for (CandidateRecord &record : records)
    if (!isNeverCallableSynthesizedCandidate(*record.first))
      viable.push_back(&record);
  // Also reached when candidates exist but all of them are synthesized ones that nobody could
  // call.
  if (fnDecls.empty() || viable.empty()) {
    state.emitError(getLoc(), "invalid call to '")
        << baseName << "': no candidates found" << getRange();
    return;
  }
  if (reportOnlyGeneratedConstructors(operands, viable))
    return;
  // Candidates that took the arguments and were refused by a constraint
  // say more than those the arguments do not fit.
  if (llvm::any_of(viable, [](CandidateRecord *record) {
        // The erasure runs only if some candidate was refused by a constraint, so it cannot empty
        // the list, whose first entry is read below.
        return record->second.hasRefutedConstraint();
      }))
    llvm::erase_if(viable, [](CandidateRecord *record) {
      return !record->second.hasRefutedConstraint();
    });

  // When every candidate fails at the same place (the same argument), the
  // error goes there.
  // A candidate whose reason was dropped (a speculative inference keeps its
  // reasons to itself) has no place of its own: the error stays at the call.
  auto reasonLoc =
      [](CandidateRecord *record) -> std::optional<mlir::Location> {
    const ZarnInflightDiag &reason = *record->second.getDiag();
    if (reason.isInert() || reason.getMessages().empty())
      return std::nullopt;
    return reason.getPrimaryLoc();
  };
  // The first candidate's place is the measure for the rest. Reasons at places (a, a) put the
  // error at a; (a, b), or one candidate without a place, leaves it at the call.
  std::optional<mlir::Location> common = reasonLoc(viable.front());
  for (CandidateRecord *record : viable)
    if (!common || reasonLoc(record) != common) {
      common = std::nullopt;
      break;
    }
  mlir::Location loc = common ? *common : state.translateLocation(getLoc());

  if (baseName == "__init__" && operands.size() == 1 &&
      !operands.getOperands().front().keyword &&
      (syntax == CallSyntax::kTypeCall ||
       syntax == CallSyntax::kImplicitConvert)) {
    assert(selfResultType && "a constructor call knows the type it makes");
    const OperandValue &operand = operands.getOperands().front();
    ASTType from;
    // Only a concrete value has a type to name. For the other kinds `from` stays null and the
    // general message is used.
    if (CValue concrete = operand.value.ir.getIfCValue())
      from = concrete.getRValueType();
    if (from && syntax == CallSyntax::kTypeCall &&
        from.isEqualCanon(selfResultType)) {
      // The suggested edit needs a written callee to remove; a use that is no call node falls
      // through to the general message.
      if (auto *call = llvm::dyn_cast<CallNode>(getUseExpr())) {
        ZarnInflightDiag diag = state.emitError(loc, "cannot construct ");
        diag << selfResultType
             << " with itself, you can remove the constructor call"
             << getRange();
        if (operand.value.expr)
          diag << operand.value.expr->getRange();
        // Only the callee's range goes, so `T(x)` becomes `(x)`, which still parses with the
        // operand in place.
        diag << Q::FixIt::remove(call->callee->getRange());
        return;
      }
    }
    if (from && syntax == CallSyntax::kImplicitConvert) {
      ZarnInflightDiag diag =
          state.emitError(loc, "cannot implicitly convert ");
      // The operand's type is the metatype of the target, meaning that the type `T` itself was
      // given where an instance of `T` is wanted. The plain wording would hide that mix-up.
      if (from.isEqualCanon(ASTType(selfResultType.extractMetaType())))
        diag << selfResultType << " type as a value to an instance of "
             << selfResultType << "; did you mean to instantiate "
             << selfResultType << "?";
      else
        diag << from << " value to " << selfResultType;
      diag << getRange();
      noteSameNamedTypes(diag, getLoc(), from, selfResultType);
      return;
    }
  }

  auto [noun, phrase] = describeCall(syntax, baseName);
  ZarnInflightDiag diag = state.emitError(loc, "");
  // One candidate reads "invalid call to 'f'" and is followed by its reason; several read "no
  // matching function in call to 'f'", with the reasons in the notes.
  if (viable.size() == 1)
    diag << "invalid ";
  else
    diag << "no matching " << noun << " in ";
  diag << phrase << getRange();
  // A compile-time parameter declared with a function type that is no
  // `thin` one is a type that meets that function trait: calling it makes
  // a value of the type, which is seldom what its author meant.
  auto noteFunctionTraitType = [&] {
    if (syntax != CallSyntax::kTypeCall || !selfResultType ||
        !llvm::isa<ParamType>(SugarAttr::strip(selfResultType.getMlirType())) ||
        !ClosureEmitter::isClosureType(state, selfResultType.getMlirType()))
      return;
    diag.attachNote(getLoc())
        << selfResultType
        << " names a type that meets the function type it is declared with, "
           "and calling it makes a value of that type; to call a function "
           "given at compile time, declare the parameter with a 'thin' "
           "function type ('def(...) thin -> ...')";
  };
  if (viable.size() == 1) {
    CandidateRecord &only = *viable.front();
    // Without a kept reason the message ends after the phrase, rather than with a colon and
    // nothing behind it.
    if (reasonLoc(&only)) {
      diag << ": ";
      Q::addToDiagnostic(only.second.takeDiag(), diag);
    }
    noteFunctionTraitType();
    diag.attachNote(*only.first) << "function declared here";
    return;
  }
  noteFunctionTraitType();
  for (CandidateRecord *record : viable) {
    diag.attachNote(*record->first) << "candidate not viable";
    // The place has to be asked for before takeDiag moves the reason out of the record.
    if (reasonLoc(record)) {
      diag << ": ";
      Q::addToDiagnostic(record->second.takeDiag(), diag);
    }
  }
}

// Keeps the candidates that no other beats, in their old order, and tells whether one of those is
// inconclusive. It goes over the records once, collecting indices, and moves records only at the
// end. At least one of them must not be invalid.
bool OverloadSet::filterForBestCandidates(
    llvm::SmallVectorImpl<CandidateRecord> &records) {
  size_t first = 0;
  while (first < records.size() && isInvalid(records[first].second))
    ++first;
  assert(first < records.size() && "at least one candidate must be viable");

  // Points into `records`, which is why nothing is moved or erased until the loop is over.
  const OverloadFitness *best = &records[first].second;
  bool staticsAllowed = true;
  bool conversionsAllowed = true;
  bool anyInconclusive = false;
  llvm::SmallVector<size_t, 4> kept;
  for (size_t index = first, end = records.size(); index != end; ++index) {
    auto &[decl, fitness] = records[index];
    if (isInvalid(fitness) || best->isBetter(fitness))
      continue;
    if (decl && holdsNothing(*decl))
      continue;
    // A strictly better candidate starts the collection over. The preferences are reset as well,
    // because they were set by candidates that have just lost, and a better static method must not
    // fail against a worse ordinary one.
    if (fitness.isBetter(*best)) {
      kept.clear();
      staticsAllowed = true;
      conversionsAllowed = true;
      anyInconclusive = false;
    }
    FnOp fn = getCandidateFn(decl);
    bool isStatic = fn && fn.getIsStatic();
    bool isConversion =
        fn && fn.getImplicitConversion() != ImplicitConversionKind::none;
    if ((isStatic && !staticsAllowed) || (isConversion && !conversionsAllowed))
      continue;
    // Among equally fit candidates a method called on its receiver beats
    // a static one, and an ordinary function beats a conversion.
    if (!isStatic && staticsAllowed) {
      // With equally fit candidates static S, method M and static T, S is kept at first, M clears
      // it and closes the list to statics, and T is then skipped, leaving M alone.
      kept.clear();
      anyInconclusive = false;
      staticsAllowed = false;
    }
    if (!isConversion && conversionsAllowed) {
      kept.clear();
      anyInconclusive = false;
      conversionsAllowed = false;
    }
    kept.push_back(index);
    // The flag is reset whenever `kept` is cleared, so it speaks only of candidates that are still
    // in the list.
    anyInconclusive |= fitness.isInconclusive();
    best = &fitness;
  }

  // The kept indices rise, so each record moves down or stays.
  for (auto [to, from] : llvm::enumerate(kept))
    if (to != from)
      records[to] = std::move(records[from]);
  // For kept indices 1 and 3, record 1 moves to 0 and record 3 to 1, and two records remain.
  // Moving down in rising order does not overwrite a record that is still to be moved.
  records.truncate(kept.size());
  return anyInconclusive;
}

// Explains a call whose constraints could not be decided, with a note for each candidate that is
// not invalid. `canDefer` tells that postponing was possible in principle, so its refusal is worth
// a note.
void OverloadSet::emitInconclusiveCandidatesError(
    SharedState &state, const ExprNode *useExpr, StringRef name,
    llvm::MutableArrayRef<CandidateRecord> records, bool canDefer) {
  uint64_t candidates = llvm::count_if(records, [](CandidateRecord &record) {
    return !isInvalid(record.second);
  });
  // One candidate gives "invalid call to 'f': lacking evidence to prove correctness", two give
  // "ambiguous call to 'f': lacking evidence to select candidate".
  ZarnInflightDiag diag = state.emitError(
      useExpr->getLoc(), candidates == 1 ? "invalid " : "ambiguous ");
  if (name.empty())
    diag << "indirect call";
  else
    diag << "call to '" << name << "'";
  diag << ": lacking evidence to "
       << (candidates == 1 ? "prove correctness" : "select candidate")
       << useExpr->getRange();
  if (!records.empty() && !isInvalid(records.front().second))
    addConversionAdvice(diag,
                        records.front().second.getNumImplicitConversions());

  for (auto &[decl, fitness] : records) {
    if (isInvalid(fitness))
      continue;
    // A call through a value has no declaration to point to, so the note goes to the use.
    if (!decl) {
      diag.attachNote(useExpr->getLoc()) << "cannot prove constraint";
      continue;
    }
    if (fitness.isInconclusive()) {
      llvm::ArrayRef<ConstraintAttr> unprovable =
          fitness.getUnprovableConstraints();
      bool single = unprovable.size() == 1;
      diag.attachNote(*decl)
          << "cannot prove" << (single ? "" : " or disprove") << " constraint"
          << (single ? "" : "s") << " for candidate";
      for (ConstraintAttr constraint : unprovable)
        emitConstraintInconclusive(state.getDeclResolver(), diag, constraint);
      continue;
    }
    diag.attachNote(*decl) << "candidate is valid but cannot be selected until "
                              "other candidates are disproved";
  }

  diag.attachNote(useExpr->getLoc())
      << "provide evidence for " << (candidates > 1 ? "or against " : "")
      << "the constraint" << plural(records.size())
      << " here to aid in candidate selection";
  // Mirrors resolve, which lets constraints be deferred only when a single record is left.
  if (canDefer && candidates >= 2)
    diag.attachNote(useExpr->getLoc())
        << "body constraints cannot be deferred because more than one "
           "candidate is inconclusive";
}

// Makes the constant that names the winner with its parameters bound. The value is empty when
// binding fails, so the result has to be tested.
PValue OverloadSet::getCallee(ASTDecl &decl, const ParamBindings &bindings,
                              CallSyntax syntax,
                              const VerifiedParamBindings &verified,
                              bool emitErrors) {
  const ExprNode *useExpr = bindings.getOperands().getExpr();
  SharedState &state = bindings.getSharedState();
  if (emitErrors) {
    // For `a.f(x)` this becomes the place of `f`, so a usage warning can point at the name; for
    // the other forms it stays invalid.
    SMLoc nameLoc;
    if (syntax == CallSyntax::kDirectCall || syntax == CallSyntax::kMethodCall)
      if (auto *call = llvm::dyn_cast_if_present<CallNode>(useExpr))
        if (auto *attribute =
                llvm::dyn_cast_if_present<AttributeRefNode>(call->callee))
          nameLoc = attribute->attr.getLoc();
    checkDeclUsageWarnings(
        decl, bindings.getExprLoc(), bindings.getDecl(), state,
        useExpr ? useExpr->getRange() : Q::SourceRange(SMLoc(), SMLoc()),
        syntax, nameLoc);
  }
  // Values inferred from the operands take precedence over the bindings as written. An empty list
  // counts as nothing inferred.
  bool inferred = verified.values && !verified.values.getValue().empty();
  mlir::TypedAttr callee =
      inferred
          ? ParamBindings::getBoundConstAttrForFn(
                decl, state, verified, bindings.getDecl(),
                bindings.getExprLoc(), emitErrors)
          : ParamBindings::getBoundConstAttrForFn(decl, bindings, emitErrors);
  return PValue(callee);
}

// A synthesized function with a trivially false constraint in its signature fits no operands at
// all, so explaining it to the user would only add noise. A function that the user wrote is not
// filtered, whatever its constraints.
bool OverloadSet::isNeverCallableSynthesizedCandidate(ASTDecl &decl) {
  auto fn = decl.getOpAs<FnOp>();
  if (!fn || !fn.isSynthetic())
    return false;
  FnTypeGeneratorType signature = fn.getFullSignature();
  if (!signature)
    return false;
  PogListAttr params = signature.getParamListAttrs();
  if (!params)
    return false;
  return llvm::any_of(params.getBodyConstraints(), isTriviallyFalseConstraint);
}

/// Whether `value` already lives in memory, where it has an origin.
static bool livesInMemory(const AnyValue &value) { return value.isMValue(); }

// Gives each listed operand a memory form, changing `operands` in place. On failure some of them
// may already have been changed, so resolve gives up and does not go on with the list.
mlir::LogicalResult OverloadSet::emitOperandsNeedingOriginsToMemory(
    llvm::ArrayRef<OperandNeedingOrigin> list, CallOperands &operands,
    IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  llvm::SmallDenseSet<size_t, 4> handled;
  for (const OperandNeedingOrigin &entry : list) {
    // One operand may be listed for several parameters. With indices 0, 2, 0 the third entry is
    // skipped, since placing operand 0 again would put a value into memory that already stands
    // there.
    if (!handled.insert(entry.operandIdx).second)
      continue;
    // The destination has a reserved index that is no position in the operand list, so it has to
    // be handled before the assertion and the indexing below.
    if (entry.operandIdx == OperandNeedingOrigin::kExprDestOperandIdx) {
      ExprDest &dest = operands.getDest();
      MLValue memory = dest.getMLValueForResult(operands.getExprLoc(),
                                                entry.argType, emitter);
      if (!memory)
        return mlir::failure();
      ExprContext context = dest.getContext();
      // The context was read beforehand because the destination is replaced here. The new one
      // names the memory for the result, which gives the result an origin.
      dest.clear();
      dest = ExprDest(LValue(memory), context);
      continue;
    }
    assert(entry.operandIdx < operands.size() &&
           "an operand needing an origin is one of the call's");
    ArgConvention convention = entry.getArgConvention();
    OperandValue &operand = operands.getOperands()[entry.operandIdx];
    // A place given up to be borrowed: the call borrows its value in a
    // temporary.
    if (emitter.hasBuilder() && convention != ArgConvention::owned_in_mem &&
        givesUpPlace(operand.value)) {
      if (mlir::failed(giveUpPlaceToTemporary(operand, emitter)))
        return mlir::failure();
      continue;
    }
    // A borrow that needs a copy is reported when the argument is emitted.
    if (readsOperandValue(convention) &&
        mlir::failed(readAsWritten(
            operand, convention == ArgConvention::owned_in_mem, emitter)))
      return mlir::failure();
    // Copied only now, because readAsWritten works on the operand itself and may have replaced its
    // value.
    ASTExprAnd<AnyValue> value = operand.value;

    if (DLValue deferred = value.ir.getIfDLValue()) {
      ExprDest nothing(EC_RefBinding);
      CValue loaded = deferred->emitLoad(nothing, emitter);
      if (!loaded)
        return mlir::failure();
      value.ir = AnyValue(loaded);
      // Written back at once, since the test below may move on to the next entry and the operand
      // would then keep its unloaded form.
      operand.value = value;
      // A borrowed element still needs the copy an owned argument takes.
      bool owned = value.ir.isKindIn(VariantValueStorageBase::kRValueKinds);
      // An owned value in memory, or any value in memory that is only borrowed, is ready. A
      // borrowed element for an owned argument goes on to the copy below.
      if (livesInMemory(value.ir) &&
          (owned || convention != ArgConvention::owned_in_mem))
        continue;
    }

    // A value in another address space is first copied out, and the steps below put the copy into
    // memory again. Only a type proved to be trivially copyable may take this way; for the rest an
    // error is reported here.
    if (livesInMemory(value.ir) &&
        !value.ir.getMValueType().isDefaultAddrSpace()) {
      ASTType element = value.ir.getMValueType().getElementType();
      SMLoc loc = value.expr ? value.expr->getLoc() : operands.getExprLoc();
      if (!element.isProvablyImplicitlyTriviallyCopyable(loc, state,
                                                         &emitter.getDecl())) {
        ZarnInflightDiag diag = state.emitError(
            loc, "non-implicitly trivially copyable value cannot be copied "
                 "from a non-default address space");
        if (value.expr)
          diag << value.expr->getRange();
        return mlir::failure();
      }
      SRValue copied = emitter.emitSRValue(value, EC_CallArgument);
      if (!copied)
        return mlir::failure();
      value.ir = AnyValue(copied);
    }

    CValue placed;
    // In both branches `owned_in_mem` selects the form that is handed over, and every other
    // convention gets a borrowed one.
    if (emitter.hasBuilder()) {
      if (convention == ArgConvention::owned_in_mem)
        placed = emitter.emitMRValue(value, EC_RefArgument, entry.argType);
      else
        placed = emitter.emitMBValue(value, EC_RefArgument, entry.argType);
    } else {
      // Compile-time only: the value stands in a memory form of its own.
      PValue constant =
          emitter.emitPValue(value, EC_RefArgument, entry.argType);
      if (!constant)
        return mlir::failure();
      if (convention == ArgConvention::owned_in_mem)
        placed = PMRValue::getFromPValue(constant);
      else
        placed = PMBValue::getFromPValue(constant);
    }
    if (!placed)
      return mlir::failure();
    // Only the value is exchanged. Keyword and unpack style stay, so the operand meets the same
    // parameter when the call is resolved again.
    operand.value.ir = AnyValue(placed);
  }
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// Printing
//===----------------------------------------------------------------------===//

void OverloadSet::dump() const {
  // Reads the bindings only after testing that they are there, so a set without any can be printed
  // too.
  llvm::raw_ostream &os = llvm::errs();
  os << "OverloadSet{ " << baseName << " base name, " << " functions:\n";
  for (ASTDecl *decl : fnDecls) {
    os << "\t";
    decl->dump();
    os << "\n";
  }
  if (hasBoundValues()) {
    os << "param bindings: ";
    paramBindings->dump();
  } else {
    os << "no bound params, ";
  }
  os << syntax << " call syntax";
  if (isErroneous)
    os << ", <ERRONEOUS>";
  os << "\n}\n";
}

//===----------------------------------------------------------------------===//
// Calls and function values
//===----------------------------------------------------------------------===//

PValue OverloadSet::getIfPValue() const {
  // A bound receiver cannot be part of a function constant, and choosing among several candidates
  // takes the operands of a call, so neither case has a value here.
  if (selfValue.ir || fnDecls.size() != 1)
    return {};
  ASTDecl *decl = fnDecls.front();
  auto fn = decl->getOpAs<FnOp>();
  if (!fn)
    return {};
  // Without bindings a trait method has no value: it denotes a witness of
  // the receiver's type, which only the bindings of a use can name. With
  // bindings the set is its candidate bound to them, when they fit.
  if (!hasBoundValues())
    return llvm::isa_and_present<TraitDeclOp>(fn->getParentOp())
               ? PValue()
               : PValue(getFuncLiteralGenerator(
                     fn, decl->getState().getEvaluationContext(),
                     ParameterExprArrayAttr(), llvm::BitVector()));
  // Bindings that do not fit give an empty value without a report, since the caller is only asking
  // whether there is one.
  return PValue(ParamBindings::getBoundConstAttrForFn(*decl, getParamBindings(),
                                                      /*emitErrors=*/false));
}
