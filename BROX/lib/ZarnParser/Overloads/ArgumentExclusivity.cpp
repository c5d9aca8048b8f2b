//===- ArgumentExclusivity.cpp - Aliasing between the arguments of a call -===//
//
// The origins each argument of a call reaches, read-only or not, whole or
// in part: overlapping accesses where one may write are reported, and a
// callee that cannot reach the caller's frame is marked for a tail call.
//
//===----------------------------------------------------------------------===//

#include "Overloads/UncheckedCallEmission.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"

#include <optional>

// Walks the origin of each value a call passes from the part up to its variable and records every
// level in one table, `accesses`, so a later access finds an earlier one by looking up the same
// level. Captures must go in through checkOriginAccess before any argument goes through
// checkArgument, because only an argument is tested against what is already there. A clash goes to
// diagViolation, which tries the most specific wording first and falls back to a general sentence
// with notes. mayAccessCallerStack and getMutableArgumentAround read the finished table, while
// checkParameterCaptures works without it. `args` is a view, so the caller's array must outlive
// the checker.
ExclusivityChecker::ExclusivityChecker(
    SharedState &shared, CValue callee, const ExprNode *callExpr,
    CallSyntax syntax, llvm::ArrayRef<ASTExprAnd<AnyValue>> args,
    mlir::Block *insertionBlock, ASTDecl &decl, bool nestedOriginsReadOnly)
    : shared(shared), callee(std::move(callee)), callExpr(callExpr),
      syntax(syntax), args(args), insertionBlock(insertionBlock), decl(decl),
      nestedOriginsReadOnly(nestedOriginsReadOnly) {}

/// `origin` without any mutability cast around it.
static mlir::TypedAttr stripMutCasts(mlir::TypedAttr origin) {
  // Strips until strip returns its input unchanged, so casts nested in one another all come off
  // and the result can serve as a table key.
  for (mlir::TypedAttr stripped = OriginMutCastAttr::strip(origin);
       stripped != origin; stripped = OriginMutCastAttr::strip(origin))
    origin = stripped;
  return origin;
}

// Each call takes a new access number, so origins handed in by separate calls can conflict, while
// the members of one union share a number and cannot. Leaving out `argIdx` records a capture.
void ExclusivityChecker::checkOriginAccess(mlir::Value val,
                                           std::optional<unsigned> argIdx,
                                           mlir::TypedAttr origin) {
  checkOriginAccessIn(++lastAccess, val, argIdx, origin);
}

// Records one origin under the number `access` and reports at most one conflict for that number.
// With argument 0 writing `x.a` and argument 1 reading `x.b`, the first adds `x.a` as whole and
// `x` as partial. The second adds `x.b`, then meets `x` with both sides partial, so nothing is
// reported. A third argument that reads `x` itself meets that entry as a whole access with a
// writer recorded, and conflicts.
void ExclusivityChecker::checkOriginAccessIn(unsigned access, mlir::Value val,
                                             std::optional<unsigned> argIdx,
                                             mlir::TypedAttr origin) {
  // A union is no place of its own, so its members are walked one by one under the same number. A
  // number for each would let two members of one origin conflict with each other.
  if (auto originUnion =
          llvm::dyn_cast<OriginUnionAttr>(SugarAttr::strip(origin))) {
    for (mlir::TypedAttr member : originUnion.getOperands())
      checkOriginAccessIn(access, val, argIdx, member);
    return;
  }
  // The callee reaches what it captured wherever it runs.
  if (!argIdx)
    mayAccessCallerStackFlag = true;

  // Must be asked before the casts are stripped, since a read-only cast, such as the one
  // checkArgument adds, is part of what makes the origin read-only.
  bool ro = shared.isKnownReadOnlyOrigin(origin);
  mlir::TypedAttr level = SugarAttr::strip(stripMutCasts(origin));
  // An origin that may be anything has no level to look up. It is not recorded and conflicts with
  // nothing here, but the callee must then be assumed to reach the caller's stack.
  if (llvm::isa<AnyOriginAttr>(level)) {
    mayAccessCallerStackFlag = true;
    return;
  }
  assert(!llvm::isa<ParamIndexRefAttr>(level) &&
         "unexpected ParamIndexRefAttr reached checkOriginAccess");

  // `whole` says whether the access covers all of the current level or just passes through it on
  // the way to a part. The walk starts on the value itself, so it begins as true.
  bool whole = true;
  while (true) {
    assert((!llvm::isa<OriginUnionAttr, OriginMutCastAttr>(level)) &&
           "union/mutcast are canonicalized to the outside");
    // `level` has neither sugar nor casts at this point, so a mutable and a read-only access to
    // the same place land on one entry.
    auto [entry, inserted] = accesses.try_emplace(level);
    OriginInfo &info = entry->second;
    if (inserted) {
      info = OriginInfo{argIdx, ro, whole, access};
    } else {
      // Captures are recorded before any argument and never conflict with
      // one another: only an argument can alias what was recorded, and only
      // in another access than the one whose origin names a value and its
      // insides both.
      bool conflict = argIdx && access != info.access &&
                      !(ro && info.readOnly) && (whole || info.wholeAccess);
      if (conflict) {
        // The members of a union are walked separately and can each conflict. The number of the
        // last reported access keeps this to one error per access.
        if (reportedAccess != access)
          diagViolation(val, *argIdx, origin, info);
        reportedAccess = access;
        // Stops before merging, so the entry stays as the earlier access left it and the bases
        // above this level are not visited for this origin.
        return;
      }
      // Merging keeps the stronger claim of both accesses: whole if either was whole, read-only
      // just when both were. The argument index and access number stay those of the access that
      // made the entry.
      info.wholeAccess |= whole;
      info.readOnly &= ro;
    }

    if (auto field = llvm::dyn_cast<OriginFieldAttr>(level)) {
      // Going from a field to its base leaves `ro` alone, because writing a field changes part of
      // the base. Only the extent shrinks, which lets two different fields of one value be written
      // side by side.
      level = SugarAttr::strip(field.getBase());
      whole = false;
    } else if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(level)) {
      // Reaching an interior part only reads its base.
      level = SugarAttr::strip(interior.getBase());
      // Writing an element of a container thus leaves a partial read on the container. Another
      // argument may still read the container, but one that writes the whole of it conflicts.
      ro = true;
      whole = false;
    } else if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(level)) {
      level = SugarAttr::strip(subtree.getBase());
      // A subtree stands for its base with all that lies below, so the base counts as wholly
      // accessed even if an earlier step had made the access partial. `ro` carries over as it is.
      whole = true;
    } else {
      // Nothing lies below this level: it is the variable, parameter or other root that the origin
      // starts from.
      return;
    }
  }
}

// Returns a view into the source buffer, not a copy. The result is empty when there is no
// expression, when its range is invalid or when the range runs backwards, and the callers take
// empty as a sign to word the message without a quotation.
llvm::StringRef Q::BROX::LIT::getWrittenText(SharedState &shared,
                                             const ExprNode *expr) {
  if (!expr)
    return {};
  llvm::SMRange range = shared.convertToSMRange(expr->getRange());
  if (!range.Start.isValid() || !range.End.isValid() ||
      range.End.getPointer() < range.Start.getPointer())
    return {};
  return llvm::StringRef(range.Start.getPointer(),
                         range.End.getPointer() - range.Start.getPointer());
}

/// The variables `origin` reaches into: its members' bases below every
/// field, interior part and subtree.
static void collectOriginRoots(mlir::TypedAttr origin,
                               llvm::SmallVectorImpl<mlir::TypedAttr> &roots) {
  // Casts come off at each step of the recursion, so a cast around a base or a union member does
  // not hide what is below it. Roots are appended without removing duplicates, which the callers
  // tolerate because they only ask whether one matches.
  mlir::TypedAttr level = SugarAttr::strip(stripMutCasts(origin));
  if (auto originUnion = llvm::dyn_cast<OriginUnionAttr>(level)) {
    for (mlir::TypedAttr member : originUnion.getOperands())
      collectOriginRoots(member, roots);
    return;
  }
  if (auto field = llvm::dyn_cast<OriginFieldAttr>(level))
    return collectOriginRoots(field.getBase(), roots);
  if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(level))
    return collectOriginRoots(interior.getBase(), roots);
  if (auto subtree = llvm::dyn_cast<OriginSubtreeAttr>(level))
    return collectOriginRoots(subtree.getBase(), roots);
  roots.push_back(level);
}

// Compares roots only, so overlap is judged by variable rather than by part: a closure that
// captured `x.a` and an argument that passes `x.b` both reduce to `x` and are reported. Arguments
// that are not references are passed over. The first match ends the check, giving one error per
// call.
void ExclusivityChecker::checkParameterCaptures(
    llvm::ArrayRef<mlir::TypedAttr> captures,
    llvm::ArrayRef<std::pair<mlir::Value, unsigned>> arguments) {
  llvm::SmallVector<mlir::TypedAttr, 4> captured;
  for (mlir::TypedAttr origin : captures)
    collectOriginRoots(origin, captured);
  for (auto [value, argIdx] : arguments) {
    auto ref =
        llvm::dyn_cast<RefType>(RefImmutOp::stripRebinds(value).getType());
    if (!ref)
      continue;
    llvm::SmallVector<mlir::TypedAttr, 2> reached;
    collectOriginRoots(ref.getOrigin(), reached);
    auto isCaptured = [&](mlir::TypedAttr root) {
      // An origin that may be anything is left out, as equality with a captured one would not show
      // that both name the same value.
      return !llvm::isa<AnyOriginAttr>(root) &&
             llvm::any_of(captured, [&](mlir::TypedAttr capture) {
               return isEqualCanon(capture, root);
             });
    };
    if (llvm::none_of(reached, isCaptured))
      continue;
    llvm::StringRef passed = argIdx < args.size() && args[argIdx].expr
                                 ? getWrittenText(shared, args[argIdx].expr)
                                 : llvm::StringRef();
    // Text that spans lines would break up the message, so the argument is then described in words
    // instead of quoted.
    if (passed.contains('\n'))
      passed = {};
    llvm::StringRef name = getCalleeSourceName();
    ZarnInflightDiag diag = shared.emitError(callExpr->getLoc(), "");
    if (!passed.empty())
      diag << "'" << passed << "'";
    else
      diag << "an argument";
    diag << " is passed to " << (name.empty() ? "the call" : "'" + name + "'")
         << ", and a closure given to it as a parameter captured the same "
            "value and may change it; copy "
         << (passed.empty() ? "the argument" : "'" + passed + "'")
         << " into a variable first";
    if (argIdx < args.size() && args[argIdx].expr)
      diag << args[argIdx].expr->getRange();
    return;
  }
}

/// Whether `origin` is the origin of `ref` itself, or one member of it:
/// not one of a value the referenced value holds.
static bool isOwnOrigin(RefType ref, mlir::TypedAttr origin) {
  // A reference whose origin is a union owns each member, so a member found alone by the origin
  // finder still counts as the reference's own.
  if (isEqualCanon(ref.getOrigin(), origin))
    return true;
  auto members =
      llvm::dyn_cast<OriginUnionAttr>(SugarAttr::strip(ref.getOrigin()));
  return members &&
         llvm::any_of(members.getOperands(), [&](mlir::TypedAttr member) {
           return isEqualCanon(member, origin);
         });
}

/// Whether `value`, a variable passed as `passed` at the end of `block`,
/// holds nothing yet (a list made with no element): what it would keep
/// borrows nothing, so the origins its type names for that are not reached.
static bool holdsNothingWhenPassed(mlir::Value passed, mlir::Value value,
                                   mlir::Block *block,
                                   CachedOriginFinder &finder) {
  llvm::SmallPtrSet<mlir::Operation *, 2> passing;
  // Follows the first operand of each defining operation from `passed` back to `value`. This needs
  // `value` to have come from stripRebinds on `passed`; from any other value the walk could run
  // out of defining operations. The operations gathered are the call's own way of passing the
  // variable and are named as such to the search for earlier uses.
  for (mlir::Value step = passed; step != value;
       step = step.getDefiningOp()->getOperand(0))
    passing.insert(step.getDefiningOp());
  return holdsNothingBeforeEmitting(
      value, block,
      [&](mlir::Operation *user) { return passing.contains(user); },
      [&](mlir::Type type) { return !finder.findOriginsIn(type, {}).empty(); });
}

// Splits the argument into the values it passes, finds the origins in the type of each and decides
// for each origin whether the callee may write through it. The result is handed on as a cast on
// the origin, which checkOriginAccessIn reads back as `ro`.
void ExclusivityChecker::checkArgument(mlir::Value val, unsigned argIdx,
                                       FnTypeGeneratorType calleeType) {
  FuncType fnType = calleeType.getBody();
  ArgConvention convention = fnType.getArgConvention(argIdx);
  llvm::SmallVector<mlir::Value, 6> values;
  if (fnType.isPosVarArg(argIdx) || fnType.isPack(argIdx)) {
    // For a variadic parameter the convention that matters is that of its elements, since each
    // element is checked as a value of its own.
    convention = fnType.getVariadicConvention(argIdx);
    mlir::TypedAttr listOrigin;
    mlir::FailureOr<llvm::SmallVector<mlir::Value, 6>> individual =
        OriginTrackable::decodeIndividualVariadicArguments(val, listOrigin);
    // If the list cannot be taken apart into values, nothing is recorded for this argument.
    if (mlir::failed(individual))
      return;
    values = std::move(*individual);
  } else {
    values.push_back(val);
  }

  // Asked only of an argument that passes its own origin, and once.
  auto declaredRef = llvm::dyn_cast<RefType>(fnType.getArguments()[argIdx]);
  std::optional<bool> knownImmutable;
  auto declaredImmutable = [&] {
    if (!knownImmutable)
      knownImmutable = declaredRef && declaredRef.isMutableKnown(false);
    return *knownImmutable;
  };
  // A `read` or `owned` argument is not treated as handing over its own address, so even its own
  // origin takes the first branch below, the one for nested origins.
  bool passedByAddress =
      convention != ArgConvention::read && convention != ArgConvention::owned;
  CachedOriginFinder &finder = shared.getOriginFinder();
  for (mlir::Value passed : values) {
    // One number per passed value rather than per argument: two elements of the same variadic
    // argument can then conflict with each other, while the several origins in one value's type
    // cannot.
    unsigned access = ++lastAccess;
    mlir::Value value = RefImmutOp::stripRebinds(passed);
    auto ref = llvm::dyn_cast<RefType>(value.getType());
    // Filled in at the first nested origin and kept for the rest, so the search through the block
    // runs at most once per value and not at all for a value with just its own origin.
    std::optional<bool> empty;
    for (mlir::TypedAttr origin : finder.findOriginsIn(value.getType(), {})) {
      bool own = passedByAddress && ref && isOwnOrigin(ref, origin);
      // The value's own origin is checked even if the variable is still empty, because its storage
      // is reached either way. Only the origins of what it would hold can be skipped.
      if (!(ref && isOwnOrigin(ref, origin))) {
        if (!empty)
          empty = holdsNothingWhenPassed(passed, value, insertionBlock, finder);
        if (*empty)
          continue;
      }
      bool immutable;
      // Three cases. A nested origin is read-only just when `nestedOriginsReadOnly` is set, and
      // the own origin of a `mut` argument is never narrowed. Other own origins are read-only if
      // the parameter is declared as an immutable reference. With `nestedOriginsReadOnly` set, a
      // `ref` argument's own origin is read-only as well, whatever its declaration says.
      if (!own || convention == ArgConvention::mut)
        immutable = nestedOriginsReadOnly && !own;
      else if (nestedOriginsReadOnly)
        immutable = declaredImmutable() || convention == ArgConvention::ref;
      else
        immutable = declaredImmutable();
      checkOriginAccessIn(access, value, argIdx,
                          immutable ? OriginMutCastAttr::get(origin, false)
                                    : origin);
    }
  }
}

// Finds exact keys only, so `origin` must already be free of sugar and mutability casts. The
// pointer leads into the table itself, and null means that no access reached this level.
const ExclusivityChecker::OriginInfo *
ExclusivityChecker::lookup(mlir::TypedAttr origin) const {
  auto found = accesses.find(origin);
  return found == accesses.end() ? nullptr : &found->second;
}

// Climbs from `val` to the containers around it and returns the nearest one that an argument
// writes as a whole. For an element of `x.items`, the walk crosses the interior step, looks up
// `x.items` and then `x`. The climb ends without an answer at the first level that is neither a
// field nor an interior part.
std::optional<unsigned>
ExclusivityChecker::getMutableArgumentAround(mlir::Value val) const {
  auto ref = llvm::dyn_cast<RefType>(RefImmutOp::stripRebinds(val).getType());
  if (!ref)
    return std::nullopt;
  mlir::TypedAttr level = SugarAttr::strip(stripMutCasts(ref.getOrigin()));
  bool insideElement = false;
  while (true) {
    if (auto field = llvm::dyn_cast<OriginFieldAttr>(level)) {
      level = SugarAttr::strip(field.getBase());
    } else if (auto interior = llvm::dyn_cast<InteriorOriginAttr>(level)) {
      level = SugarAttr::strip(interior.getBase());
      insideElement = true;
    } else {
      return std::nullopt;
    }
    // Until an interior step has been crossed, `val` is just a field of the value around it and
    // not something the container holds, so the enclosing levels do not count yet.
    if (!insideElement)
      continue;
    // An entry made by a capture has no argument index, and a partial access leaves the container
    // itself in place, so both are passed over and the climb goes on.
    if (const OriginInfo *info = lookup(level);
        info && info->argIndex && !info->readOnly && info->wholeAccess)
      return info->argIndex;
  }
}

bool ExclusivityChecker::isDeclaredByEnclosingDecl(
    mlir::StringAttr name) const {
  auto declares = [&](llvm::ArrayRef<ParamDeclAttr> params) {
    return llvm::any_of(
        params, [&](ParamDeclAttr param) { return param.getName() == name; });
  };
  // Goes outward through all enclosing declarations, since a method may name a parameter of its
  // struct. Scopes of other kinds are stepped over.
  for (const ASTDecl *scope = &decl; scope; scope = scope->getParent()) {
    if (auto fn = scope->getOpAs<FnOp>()) {
      if (declares(fn.getParams()))
        return true;
    } else if (auto structDecl = scope->getOpAs<StructDeclOp>()) {
      if (declares(structDecl.getParams()))
        return true;
    }
  }
  return false;
}

// Answers true unless each recorded origin is known to lie elsewhere, so a kind of origin not
// listed here costs a tail call rather than correctness. The answer is complete only once all
// captures and arguments have been recorded.
bool ExclusivityChecker::mayAccessCallerStack() const {
  if (mayAccessCallerStackFlag)
    return true;
  for (const auto &[origin, info] : accesses) {
    // Parts of an origin bring their base into the table themselves.
    if (llvm::isa<StaticOriginAttr, OriginFieldAttr, ComptimeOriginAttr,
                  InteriorOriginAttr, OriginSubtreeAttr, UnboundAttr>(origin))
      continue;
    // An origin that names no parameter of the enclosing declarations, or
    // whose kind says nothing of where it lives (a set's union, an implicit
    // origin reference), may be the caller's own.
    auto param = llvm::dyn_cast<ParamDeclRefAttr>(origin);
    if (!param || !isDeclaredByEnclosingDecl(param.getName()))
      return true;
  }
  return false;
}

/// The symbol of the operator `expr` is written with, as it stands at the
/// expression's location; empty for an operator written as a word.
static llvm::StringRef getOperatorSpelling(const ExprNode *expr) {
  // The location of an operator expression is taken to be its operator. Reading `a += b` from
  // there gives `+=`, while `and` stops at its first letter and gives an empty string.
  const char *start = expr ? expr->getLoc().getPointer() : nullptr;
  if (!start)
    return {};
  const char *end = start;
  // The test for a zero character ends the scan at the end of the source buffer.
  while (*end && llvm::StringRef("+-*/%@<>=!&|^~").contains(*end))
    ++end;
  return llvm::StringRef(start, end - start);
}

// Handles a conflict in which one side writes and the other reads. `open` starts the error, so it
// is called only after the last test that can return false; the caller may then try another
// wording without a half-written report.
bool ExclusivityChecker::diagElementViolation(unsigned argIdx,
                                              mlir::TypedAttr origin,
                                              const OriginInfo &prior,
                                              DiagOpener open) {
  // Two elements of one container, one changed and one read: named as the
  // program wrote them, with what to write instead.
  if (!llvm::isa<InteriorOriginAttr>(SugarAttr::strip(stripMutCasts(origin))) ||
      !prior.argIndex || *prior.argIndex >= args.size() ||
      argIdx >= args.size())
    return false;
  bool readNow = OriginType::isMutableKnown(origin, false);
  // Equal flags mean that both sides write, as two reads do not conflict. Copying one element
  // would not help there, so that case is left to the next wording.
  if (readNow == prior.readOnly)
    return false;
  // The side that is not read is the one changed. If argument 0 changes `xs[0]` and argument 1
  // reads `xs[1]`, `readNow` is true, `changed` is argument 0 and `read` is argument 1.
  const ExprNode *changed = args[readNow ? *prior.argIndex : argIdx].expr;
  const ExprNode *read = args[readNow ? argIdx : *prior.argIndex].expr;
  llvm::StringRef changedText = getWrittenText(shared, changed);
  llvm::StringRef readText = getWrittenText(shared, read);
  // This also covers a missing expression, whose text is empty, so both pointers can be used for
  // their ranges below.
  if (changedText.empty() || readText.empty() || changedText.contains('\n') ||
      readText.contains('\n'))
    return false;
  open() << "'" << changedText << "' is changed while '" << readText
         << "' of the same container is read; copy '" << readText
         << "' into a variable first" << changed->getRange()
         << read->getRange();
  return true;
}

// Yields an empty FnOp when the callee is not a compile-time constant, has no symbol or has no
// declaration behind it, so callers must test the result.
FnOp ExclusivityChecker::getCalleeFn() const {
  PValue constant = callee.getIfPValue();
  SymbolConstantAttr symbol =
      constant ? getCalleeSymbol(constant.get()) : SymbolConstantAttr();
  if (!symbol)
    return {};
  ASTDecl *fnDecl =
      shared.getDeclResolver().getDeclForFuncSymbol(symbol.getSymbol());
  return fnDecl ? fnDecl->getOpAs<FnOp>() : FnOp();
}

// An empty name has two meanings, an initializer or an unknown callee, and `isInitializer` tells
// them apart. It is cleared first so that it holds a defined value on the early returns too.
llvm::StringRef
ExclusivityChecker::getCalleeSourceName(bool *isInitializer) const {
  if (isInitializer)
    *isInitializer = false;
  FnOp fn = getCalleeFn();
  if (!fn)
    return {};
  constexpr uint32_t kInitializerFlags = SpecialFunctionInfo::isStaticMethod |
                                         SpecialFunctionInfo::constructsSelf |
                                         SpecialFunctionInfo::isInit;
  // All three flags have to be set. Testing for any one of them would take an ordinary static
  // method for an initializer.
  if ((fn.getSpecialFunctionInfo().flags & kInitializerFlags) ==
      kInitializerFlags) {
    if (isInitializer)
      *isInitializer = true;
    return {};
  }
  mlir::StringAttr name = fn.getSourceNameAttr();
  return name ? name.getValue() : llvm::StringRef();
}

// Words the conflict with the source text of the two arguments, trying a closure called, then a
// comprehension, then an ordinary call. As in diagElementViolation, false means that `open` was
// not called.
bool ExclusivityChecker::diagWrittenViolation(unsigned argIdx,
                                              mlir::TypedAttr origin,
                                              const OriginInfo &prior,
                                              DiagOpener open) {
  // Only a call the program wrote has arguments to name.
  if (syntax == CallSyntax::kImplicitConvert ||
      syntax == CallSyntax::kImplicitCopy ||
      syntax == CallSyntax::kImplicitMove || !prior.argIndex ||
      *prior.argIndex >= args.size() || argIdx >= args.size())
    return false;
  const ExprNode *first = args[*prior.argIndex].expr;
  const ExprNode *second = args[argIdx].expr;
  auto isOneLine = [](llvm::StringRef text) {
    return !text.empty() && !text.contains('\n');
  };
  // A value called is its own receiver, under the call's text: its text is
  // the callee's, and a closure's is what the closure captured.
  auto *callNode = llvm::dyn_cast<CallNode>(callExpr);
  const ExprNode *calledValue = callNode ? callNode->callee : nullptr;
  FnOp calleeFn = getCalleeFn();
  auto closure =
      calleeFn ? calleeFn->getParentOfType<StructDeclOp>() : StructDeclOp();
  // When the call expression itself stands as an argument, it is the receiver. If the callee
  // belongs to a closure's struct, the conflict lies between the other argument and what the
  // closure captured.
  if ((first == callExpr || second == callExpr) && closure &&
      closure.getDefinesClosure()) {
    const ExprNode *passed = first == callExpr ? second : first;
    llvm::StringRef passedText = getWrittenText(shared, passed);
    // Both sides being the receiver leaves no argument to quote.
    if (passed == callExpr || !isOneLine(passedText))
      return false;
    llvm::StringRef closureText = getWrittenText(shared, calledValue);
    ZarnInflightDiag &diag = open();
    diag << "'" << passedText << "' is passed to ";
    if (isOneLine(closureText))
      diag << "'" << closureText << "'";
    else
      diag << "the function called";
    diag << ", which captures the same value, and the call may change it; "
            "copy '"
         << passedText << "' into a variable first" << passed->getRange();
    return true;
  }
  // A comprehension adds each element to what it builds, which the
  // program never named: the element meets the ones added before.
  if (auto *comprehension = llvm::dyn_cast<ComprehensionNode>(callExpr);
      comprehension && (first == callExpr) != (second == callExpr)) {
    const ExprNode *element = first == callExpr ? second : first;
    llvm::StringRef elementText = getWrittenText(shared, element);
    if (element == callExpr || !isOneLine(elementText))
      return false;
    ZarnInflightDiag &diag = open();
    diag << "'" << elementText
         << "' may be changed by the comprehension through two of its "
            "elements; make each element reach a value of its own"
         << element->getRange();
    return true;
  }
  // The receiver's expression is the whole call, so the called value is quoted in its place. It is
  // null when `callExpr` is not a CallNode, and the null test below then gives up.
  if (first == callExpr)
    first = calledValue;
  if (second == callExpr)
    second = calledValue;
  if (!first || !second)
    return false;
  llvm::StringRef firstText = getWrittenText(shared, first);
  llvm::StringRef secondText = getWrittenText(shared, second);
  if (!isOneLine(firstText) || !isOneLine(secondText))
    return false;

  FuncType fnType =
      llvm::cast<FnTypeGeneratorType>(SugarAttr::strip(callee.getRValueType()))
          .getBody();
  llvm::StringRef firstName = fnType.getArgName(*prior.argIndex);
  llvm::StringRef secondName = fnType.getArgName(argIdx);
  std::string call = "the call";
  bool isOperator = syntax == CallSyntax::kOperator ||
                    syntax == CallSyntax::kReversedOperator;
  if (isOperator) {
    // An operator is named as written, not by the method behind it, whose
    // parameters the program never named either.
    llvm::StringRef spelling = getOperatorSpelling(callExpr);
    // The pieces are joined with Twine, which refers to temporaries, so the text is turned into a
    // string within the same expression.
    call = spelling.empty() ? "the operator" : ("'" + spelling + "'").str();
  } else if (llvm::StringRef name = getCalleeSourceName(); !name.empty()) {
    // A value called is named as written rather than by its method.
    if (llvm::StringRef written = getWrittenText(shared, calledValue);
        name == "__call__" && isOneLine(written))
      name = written;
    call = ("the call to '" + name + "'").str();
  }
  // A literal's elements are the arguments of its initializer, which the
  // program never called by name.
  bool isLiteral = llvm::isa<ListLiteralNode>(callExpr);
  if (isLiteral)
    call = "the list literal";
  // For `f(x, x)` quoting both arguments would tell the reader nothing, so the branches below use
  // the parameter names where these differ.
  bool sameText = firstText == secondText;
  // Both names are needed to tell apart two arguments written alike; two
  // values of one variadic parameter share its name, which tells nothing.
  bool named = !isOperator && !firstName.empty() && !secondName.empty() &&
               firstName != secondName;

  ZarnInflightDiag &diag = open();
  // Each branch below begins with the quoted text and closes this quotation mark itself.
  diag << "'";
  bool secondReadOnly = OriginType::isMutableKnown(origin, false);
  // At most one of the two flags is set, because two reads do not conflict. For `f(x, x)` with a
  // read-only `a` and a changed `b`, `prior.readOnly` holds and the message says that 'x' is
  // changed through 'b' while it is read through 'a'.
  if (prior.readOnly || secondReadOnly) {
    // One argument is changed while the other is read: copying the one
    // read leaves the call nothing shared.
    llvm::StringRef changed = prior.readOnly ? secondText : firstText;
    llvm::StringRef read = prior.readOnly ? firstText : secondText;
    diag << changed << "' is changed by " << call;
    if (sameText && named)
      diag << " through '" << (prior.readOnly ? secondName : firstName)
           << "' while it is read through '"
           << (prior.readOnly ? firstName : secondName) << "'";
    else if (sameText)
      diag << " while it is also read";
    else
      diag << " while '" << read << "', which reaches the same value, is read";
    diag << "; copy '" << read << "' into a variable first";
  } else if (sameText) {
    // Here both sides write, so copying the one that is read is no advice to give. The caller has
    // to pass two separate values.
    diag << firstText << "' may be changed by " << call;
    if (named)
      diag << " through both '" << firstName << "' and '" << secondName << "'";
    else
      diag << (isLiteral ? " through two elements" : " through two arguments");
    diag << "; pass two distinct values";
  } else {
    diag << firstText << "' and '" << secondText
         << "' reach the same value, and " << call
         << " may change both; pass values that do not overlap";
  }
  diag << first->getRange() << second->getRange();
  return true;
}

// Covers the building of a closure, where each captured value is an argument of the initializer of
// the closure's struct. It emits its own error instead of using `open`, so the general aliasing
// sentence does not precede it.
bool ExclusivityChecker::diagCaptureViolation(unsigned argIdx,
                                              mlir::TypedAttr origin,
                                              const OriginInfo &prior) {
  bool isInitializer = false;
  (void)getCalleeSourceName(&isInitializer);
  FnOp calleeFn = getCalleeFn();
  auto storage =
      calleeFn ? calleeFn->getParentOfType<StructDeclOp>() : StructDeclOp();
  if (!isInitializer || !storage || !storage.getDefinesClosure() ||
      !prior.argIndex)
    return false;
  FuncType fnType =
      llvm::cast<FnTypeGeneratorType>(SugarAttr::strip(callee.getRValueType()))
          .getBody();
  // The initialiser's arguments are the captures, under their own names.
  auto captured = [&](unsigned index) {
    llvm::StringRef name = fnType.getArgName(index);
    // The captured `self` is stored under another parameter name, so it is mapped back to the word
    // the program uses.
    return name == "__capture_self" ? llvm::StringRef("self") : name;
  };
  llvm::StringRef first = captured(*prior.argIndex);
  llvm::StringRef second = captured(argIdx);
  // Without two different names the message could not tell the captures apart, so another wording
  // is tried.
  if (first.empty() || second.empty() || first == second)
    return false;
  ZarnInflightDiag diag = shared.emitError(callExpr->getLoc(), "");
  bool secondReadOnly = OriginType::isMutableKnown(origin, false);
  if (prior.readOnly || secondReadOnly) {
    llvm::StringRef changed = prior.readOnly ? second : first;
    llvm::StringRef read = prior.readOnly ? first : second;
    diag << "the closure captures '" << changed << "' to change it while '"
         << read << "', also captured, reaches the same value";
  } else {
    diag << "the closure captures '" << first << "' and '" << second
         << "', which reach the same value, to change them";
  }
  diag << "; capture only one of them";
  return true;
}

// Writes the general sentence, such as "aliasing values passed mutably to a argument and passed
// immutably to b argument in f call". It adds to a diagnostic that is already open, so
// diagViolation uses it both as the lead-in to an explanation and as the whole message.
void ExclusivityChecker::writeAliasingMessage(ZarnInflightDiag &diag,
                                              unsigned argIdx,
                                              mlir::TypedAttr origin,
                                              const OriginInfo &prior) {
  FuncType fnType =
      llvm::cast<FnTypeGeneratorType>(SugarAttr::strip(callee.getRValueType()))
          .getBody();
  ArgConvention convention = fnType.getArgConvention(argIdx);
  diag << "aliasing values passed "
       << (prior.readOnly ? "immutably" : "mutably");
  if (prior.argIndex) {
    diag << " to " << fnType.getArgName(*prior.argIndex) << " argument";
    if (*prior.argIndex < args.size() && args[*prior.argIndex].expr)
      diag << args[*prior.argIndex].expr->getRange();
  } else {
    diag << " as an implicit closure capture";
  }
  diag << " and ";
  // The result slot is an argument as well, but one the program did not pass, so it is described
  // by its role rather than by a parameter name.
  if (convention == ArgConvention::byref_result) {
    diag << "constructed as a result";
  } else {
    diag << "passed "
         << (OriginType::isMutableKnown(origin, false) ? "immutably"
                                                       : "mutably")
         << " to " << fnType.getArgName(argIdx) << " argument";
    if (argIdx < args.size() && args[argIdx].expr)
      diag << args[argIdx].expr->getRange();
  }
  diag << " in ";
  ASTType resultType = fnType.getUserResultType();
  // Each piece ends in a space because the word "call" follows the switch. With neither an
  // initializer nor a known name, nothing is added and the sentence ends in "in call".
  switch (syntax) {
  case CallSyntax::kImplicitConvert:
    diag << "implicit conversion to " << resultType << " ";
    break;
  case CallSyntax::kImplicitCopy:
    diag << "implicit copy constructor of " << resultType << " ";
    break;
  case CallSyntax::kImplicitMove:
    diag << "implicit move constructor of " << resultType << " ";
    break;
  default: {
    bool isInitializer = false;
    llvm::StringRef name = getCalleeSourceName(&isInitializer);
    if (isInitializer)
      diag << resultType << " initializer ";
    else if (!name.empty())
      diag << name << " ";
    break;
  }
  }
  diag << "call";
}

// True when the general sentence would name a method the program did not write, in which case
// diagViolation leaves that sentence out of the explained error. Implicit conversions, copies and
// moves answer false, since writeAliasingMessage has its own words for them.
bool ExclusivityChecker::namesUnwrittenCallee() const {
  if (syntax == CallSyntax::kOperator ||
      syntax == CallSyntax::kReversedOperator)
    return true;
  // A literal's elements go to an initializer the program never called, a
  // comprehension's to a method it never called.
  if (llvm::isa<ListLiteralNode, ComprehensionNode>(callExpr))
    return true;
  if (syntax == CallSyntax::kImplicitConvert ||
      syntax == CallSyntax::kImplicitCopy ||
      syntax == CallSyntax::kImplicitMove)
    return false;
  bool isInitializer = false;
  llvm::StringRef name = getCalleeSourceName(&isInitializer);
  if (isInitializer || !name.starts_with("__") || !name.ends_with("__"))
    return false;
  // A method called by its own name was written; one behind a subscript,
  // an operator or a value called was not.
  auto *callNode = llvm::dyn_cast<CallNode>(callExpr);
  // Compares the callee as written with the method found: `a.__add__(b)` ends with the method's
  // name and counts as written. For `obj(x)` the callee text is `obj`, not `__call__`, and a
  // subscript is no CallNode at all, so both count as unwritten.
  return !callNode || !getWrittenText(shared, callNode->callee).ends_with(name);
}

// Reports one conflict, with `prior` as the entry that the current access ran into. The order runs
// from closure captures through container elements and written arguments to the general message,
// and the first wording that fits ends the search.
void ExclusivityChecker::diagViolation(mlir::Value val, unsigned argIdx,
                                       mlir::TypedAttr origin,
                                       const OriginInfo &prior) {
  FnTypeGeneratorType calleeSig =
      llvm::cast<FnTypeGeneratorType>(SugarAttr::strip(callee.getRValueType()));
  FuncType fnType = calleeSig.getBody();
  ArgConvention convention = fnType.getArgConvention(argIdx);

  if (convention != ArgConvention::byref_result &&
      diagCaptureViolation(argIdx, origin, prior))
    return;
  // Held outside the lambda because `open` returns a reference to it that must stay valid while
  // the explaining method writes.
  std::optional<ZarnInflightDiag> report;
  bool programsWords = namesUnwrittenCallee();
  auto open = [&]() -> ZarnInflightDiag & {
    report.emplace(shared.emitError(callExpr->getLoc(), ""));
    if (!programsWords) {
      writeAliasingMessage(*report, argIdx, origin, prior);
      *report << "; ";
    }
    return *report;
  };
  // The element wording goes first, since a conflict between two elements could also pass the
  // tests of diagWrittenViolation and would then get the less precise text. That second wording is
  // skipped for a result slot, which has no argument text to quote.
  bool explained = diagElementViolation(argIdx, origin, prior, open) ||
                   (convention != ArgConvention::byref_result &&
                    diagWrittenViolation(argIdx, origin, prior, open));
  if (explained)
    return;
  ZarnInflightDiag diag = shared.emitError(callExpr->getLoc(), "");
  writeAliasingMessage(diag, argIdx, origin, prior);

  // As in checkArgument, a variadic argument is judged by the convention of its elements, so that
  // the note describes the value that was passed.
  ArgConvention noteConvention =
      fnType.isPosVarArg(argIdx) || fnType.isPack(argIdx)
          ? fnType.getVariadicConvention(argIdx)
          : convention;
  mlir::Location loc = shared.translateLocation(callExpr->getLoc());
  if (noteConvention == ArgConvention::byref_result) {
    diag.attachNote(loc) << "introduce a temporary to avoid mutating the call "
                            "result while accessing it through an argument";
    return;
  }
  auto valRef = val ? llvm::dyn_cast<RefType>(val.getType()) : RefType();
  mlir::TypedAttr conflicting = SugarAttr::strip(stripMutCasts(origin));
  std::string originText = ASTType::getOriginAsString(origin, &shared);
  // If the conflicting origin is the reference's own, the value itself was passed and the note
  // says so. Otherwise the conflict comes from a reference held inside the value, and the note
  // names the value's type instead.
  if (noteConvention != ArgConvention::read &&
      noteConvention != ArgConvention::owned && valRef &&
      SugarAttr::strip(stripMutCasts(valRef.getOrigin())) == conflicting) {
    diag.attachNote(loc) << "'" << originText
                         << "' value is passed through aliasing '"
                         << getUserSyntax(noteConvention) << "' argument "
                         << fnType.getArgName(argIdx);
    if (argIdx < args.size() && args[argIdx].expr)
      diag << args[argIdx].expr->getRange();
    return;
  }
  diag.attachNote(loc)
      << "'" << originText
      << "' memory accessed through reference embedded in value of type "
      << ASTType(
             val ? RefType::stripRefConvention(val.getType(), noteConvention)
                 : mlir::Type());
  // In a synthesized function the call's location need not show the reader which body is meant, so
  // a further note points to the function and gives its name if it has one.
  FnOp enclosing = getEnclosingFn(insertionBlock);
  if (enclosing && enclosing.isSynthetic()) {
    diag.attachNote(enclosing.getLoc()) << "in synthesized method";
    if (mlir::StringAttr name = enclosing.getSourceNameAttr();
        name && !name.getValue().empty())
      diag << " " << name.getValue();
  }
}
