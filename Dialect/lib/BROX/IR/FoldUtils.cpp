//===- FoldUtils.cpp - Drivers of folding rules and constant equality -----===//

#include "Dialect/BROX/IR/FoldUtils.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Operation.h"
#include "llvm/Support/raw_ostream.h"

#include <thread>

using namespace mlir;

namespace Q::BROX {

std::optional<unsigned> getFoldIndexBitWidth(TargetInfoAttr target) {
  // A target without a usable index width leaves the width open, so folds
  // take the width-independent path.
  if (!target)
    return std::nullopt;
  return target.resolveIndexBitWidth();
}

//===----------------------------------------------------------------------===//
// Drivers
//===----------------------------------------------------------------------===//

FailureOr<TypedAttr> foldAttrForTarget(TargetInfoAttr target,
                                       ArrayRef<Attribute> attrs,
                                       TargetAwareFoldFn fn) {
  // Without a target the fold function is not called at all, so it may rely on a non-null target
  // here.
  if (!target)
    return failure();
  FoldValue result = fn(FoldValues(attrs), target);
  if (!result)
    return failure();
  return Detail::getFoldedAttr(result);
}

// Common body of the two interpretOpWithFold overloads. The fold gets attributes only, without SSA
// values, and its single constant is mapped as the operation's only result.
static ErrorTreeOrSuccess interpretWithFold(Location loc, StringRef opName,
                                            ArrayRef<Attribute> operands,
                                            InterpreterState &state,
                                            TargetAwareFoldFn fn) {
  FoldValue result = fn(FoldValues(operands), state.getTargetInfo());
  if (TypedAttr attr = result.getAttr()) {
    Attribute results[] = {attr};
    state.mapResults(results);
    return SuccessType();
  }
  return ErrorTree(loc, Error("failed to interpret " + opName));
}

ErrorTreeOrSuccess interpretOpWithFold(Location loc, StringRef opName,
                                       ArrayRef<Attribute> operands,
                                       InterpreterState &state,
                                       TargetAwareFoldFn fn) {
  return interpretWithFold(loc, opName, operands, state, fn);
}

// One zero lane is enough: (4, 0, 2) gives true. An unresolved dtype or a constant without
// elements gives false, so false does not prove that a divisor is non-zero.
bool hasIntegerZeroElement(SIMDAttr value) {
  std::optional<BROXDType> dtype = value.getType().getResolvedDType();
  return dtype && dtype->isIntLike() &&
         llvm::any_of(value.getValues(), [](const DTypeValue &element) {
           return element.getData().isZero();
         });
}

bool hasIntegerZeroDivisor(ArrayRef<Attribute> operands) {
  if (operands.size() != 2)
    return false;
  // An operand that is not a known constant is a null attribute, hence the cast that tolerates
  // null.
  auto divisor = dyn_cast_if_present<SIMDAttr>(operands[1]);
  return divisor && hasIntegerZeroElement(divisor);
}

ErrorTreeOrSuccess interpretOpWithFold(Location loc, StringRef opName,
                                       ArrayRef<Attribute> operands,
                                       ParametricInterpreterState &state,
                                       TargetAwareFoldFn fn) {
  return interpretWithFold(loc, opName, operands, state, fn);
}

OpFoldResult foldOpWithTarget(Operation *op, ArrayRef<Attribute> operands,
                              TargetAwareFoldFn fn) {
  if (op->getNumResults() != 1)
    llvm::report_fatal_error("unified fold of an operation without exactly "
                             "one result");
  // The SSA operands are passed along with the constants, so that a fold can answer with an
  // existing value, as in x + 0 giving x. A constant result takes precedence over a value below.
  FoldValue result =
      fn(FoldValues(operands, op->getOperands()), lookupTargetInfo(op));
  if (TypedAttr attr = result.getAttr())
    return attr;
  return result.getValue();
}

// MLIR tries the newest handler first and stops at one that returns success, so diagnostics of
// this thread are swallowed while the object lives. The thread test matters because a context may
// be shared, and other threads must still see their errors.
ScopedThreadDiagnosticSilencer::ScopedThreadDiagnosticSilencer(
    MLIRContext *context)
    : context(context) {
  handler = context->getDiagEngine().registerHandler(
      [thread = std::this_thread::get_id()](Diagnostic &) {
        // Handlers run on the emitting thread; a failure passes the
        // diagnostic on to the handlers registered before this one.
        return success(std::this_thread::get_id() == thread);
      });
}

ScopedThreadDiagnosticSilencer::ScopedThreadDiagnosticSilencer(
    MLIRContext *context, std::string &capture)
    : context(context) {
  // The string is captured by reference and appended to, so it must outlive this object. Only the
  // constructing thread gets past the test below, so the handler needs no lock.
  handler = context->getDiagEngine().registerHandler(
      [thread = std::this_thread::get_id(), &capture](Diagnostic &diag) {
        if (std::this_thread::get_id() != thread)
          return failure();
        llvm::raw_string_ostream os(capture);
        os << diag << '\n';
        for (Diagnostic &note : diag.getNotes())
          os << "  note: " << note << '\n';
        return success();
      });
}

ScopedThreadDiagnosticSilencer::~ScopedThreadDiagnosticSilencer() {
  context->getDiagEngine().eraseHandler(handler);
}

//===----------------------------------------------------------------------===//
// Leaf scan and keys
//===----------------------------------------------------------------------===//

/// A constant of resolved index-like dtype: its numbers are as wide as the
/// target's index.
static bool holdsIndexData(SIMDAttr constant) {
  std::optional<BROXDType> dtype =
      cast<SIMDType>(constant.getType()).getResolvedDType();
  return dtype && dtype->isIndexLike();
}

// A null attribute has neither flag set. The walk stops at the first unknown, so hasIndexData is
// complete only when hasUnknown is false.
NonCanonicalLeaves findNonCanonicalLeaves(Attribute attr) {
  NonCanonicalLeaves leaves;
  if (!attr)
    return leaves;
  AttrTypeWalker walker;
  walker.addWalk([&](Attribute element) {
    if (isa<UnknownAttr>(element)) {
      leaves.hasUnknown = true;
      return WalkResult::interrupt();
    }
    if (auto constant = dyn_cast<SIMDAttr>(element))
      if (holdsIndexData(constant))
        leaves.hasIndexData = true;
    return WalkResult::advance();
  });
  (void)walker.walk<WalkOrder::PostOrder>(attr);
  return leaves;
}

bool containsUnknownValue(Attribute attr) {
  return findNonCanonicalLeaves(attr).hasUnknown;
}

/// `attr` with every index-like SIMD constant in it resized to `width` bits:
/// index sign-extended, uindex and address zero-extended, or truncated.
static Attribute normalizeIndexData(Attribute attr, int64_t width) {
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [width](SIMDAttr constant)
          -> std::optional<std::pair<Attribute, WalkResult>> {
        // Returning nothing lets the replacer continue into this constant as usual, whereas the
        // skip below keeps it from walking the rebuilt one.
        if (!holdsIndexData(constant))
          return std::nullopt;
        SmallVector<DTypeValue, 8> values;
        values.reserve(constant.getValues().size());
        // At 32 bits the index values 1 and 4294967297 both become 1, and since attributes are
        // uniqued the two constants become the same attribute. Key comparison relies on this.
        for (const DTypeValue &element : constant.getValues())
          values.emplace_back(
              Detail::readIndexElement(element, static_cast<unsigned>(width)),
              element.getDType());
        return std::make_pair(
            SIMDAttr::get(values, cast<SIMDType>(constant.getType())),
            WalkResult::skip());
      });
  return replacer.replace(attr);
}

// The scan runs on first use and is kept, because the queries and both keys need its answer.
const NonCanonicalLeaves &PreparedConstant::getLeaves() {
  if (!leaves)
    leaves = findNonCanonicalLeaves(value);
  return *leaves;
}

bool PreparedConstant::hasUnknown() { return getLeaves().hasUnknown; }

bool PreparedConstant::isTargetDependent() {
  if (getLeaves().hasUnknown)
    llvm::report_fatal_error(
        "the leaf scan stops at an unknown, so its index data flag is only "
        "part of the answer");
  return leaves->hasIndexData;
}

// `cache` is the caller's slot for this key and is filled once. A constant without index data is
// its own key at every width; otherwise a width known from the target overrides the requested one.
Attribute PreparedConstant::getKeyImpl(Attribute &cache, int64_t width) {
  if (cache)
    return cache;
  if (!isTargetDependent()) {
    cache = value;
    return cache;
  }
  if (target)
    if (std::optional<unsigned> targetWidth = getFoldIndexBitWidth(target))
      width = *targetWidth;
  cache = normalizeIndexData(value, width);
  return cache;
}

Attribute PreparedConstant::getKey() { return getKeyImpl(key64, 64); }

Attribute PreparedConstant::get32BitKey() {
  if (target)
    llvm::report_fatal_error(
        "a 32-bit key of a constant with a target: its key already is at the "
        "target's index width");
  return getKeyImpl(key32, 32);
}

// True and false are definite answers; nothing means that equality is undecided, because of an
// unknown or because it depends on the index width. Without a target, index 1 and 4294967297
// differ at 64 bits but agree at 32, so the result is nothing, while 1 and 2 differ at both and
// give false.
std::optional<bool> areSimpleConstantsEqual(PreparedConstant &lhs,
                                            PreparedConstant &rhs) {
  if (lhs.getTarget() != rhs.getTarget())
    llvm::report_fatal_error(
        "keys prepared at different index bit widths do not compare");
  // This has to precede the isTargetDependent calls, which stop the process on an unknown. It also
  // comes before the identity test, so even one and the same unknown is not reported as equal to
  // itself.
  if (lhs.hasUnknown() || rhs.hasUnknown())
    return std::nullopt;
  if (lhs.getValue() == rhs.getValue())
    return true;
  // With no index data on either side the values are already their own keys, and different uniqued
  // attributes are different constants.
  if (!lhs.isTargetDependent() && !rhs.isTargetDependent())
    return false;
  if (lhs.getKey() == rhs.getKey())
    return true;
  // Must come before the 32-bit comparison, because get32BitKey is a fatal error for a constant
  // that has a target.
  if (lhs.getTarget())
    return false;
  if (lhs.get32BitKey() == rhs.get32BitKey())
    return std::nullopt;
  return false;
}

} // namespace Q::BROX
