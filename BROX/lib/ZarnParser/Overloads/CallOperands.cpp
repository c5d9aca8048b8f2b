//===- CallOperands.cpp - The written operands of a call ------------------===//
//
// Slot assignment walks the entries once with a cursor over the operands.
// Keyword operands the cursor passes wait in a list until an entry names
// them or a keyword variadic gathers them; whatever is left at the end is
// unexpected.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Overloads/CallOperands.h"

#include "BROX/ZarnParser/State/SharedState.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallBitVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <cassert>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;

//===----------------------------------------------------------------------===//
// CallSyntax
//===----------------------------------------------------------------------===//

llvm::StringRef Q::BROX::LIT::getCallSyntaxName(CallSyntax syntax) {
  switch (syntax) {
  case CallSyntax::kParamBindings:
    return "param_bindings";
  case CallSyntax::kDirectCall:
    return "direct_call";
  case CallSyntax::kIndirectCall:
    return "indirect_call";
  case CallSyntax::kMethodCall:
    return "method_call";
  case CallSyntax::kTypeCall:
    return "type_call";
  case CallSyntax::kOperator:
    return "operator";
  case CallSyntax::kReversedOperator:
    return "reversed_operator";
  case CallSyntax::kSubscript:
    return "subscript";
  case CallSyntax::kAttribute:
    return "attribute";
  case CallSyntax::kImplicitConvert:
    return "implicit_convert";
  case CallSyntax::kImplicitCopy:
    return "implicit_copy";
  case CallSyntax::kImplicitMove:
    return "implicit_move";
  case CallSyntax::kDestructor:
    return "destructor";
  case CallSyntax::kTupleGetItem:
    return "tuple_get_item";
  case CallSyntax::kMethodCallSynthetic:
    return "method_call_synthetic";
  }
  // The switch has no default case, so a compiler that checks enum coverage can flag an enumerator
  // added without a name. Only a value outside the enumeration gets past it.
  llvm_unreachable("unknown CallSyntax");
}

llvm::raw_ostream &Q::BROX::LIT::operator<<(llvm::raw_ostream &os,
                                            CallSyntax syntax) {
  return os << getCallSyntaxName(syntax);
}

//===----------------------------------------------------------------------===//
// Slot assignment
//===----------------------------------------------------------------------===//

static bool isKeywordLike(ArgUnpackStyle style) {
  // A `**` unpack has no position either, so the cursor passes over it just as it passes over a
  // named operand.
  return style == ArgUnpackStyle::kKeyword ||
         style == ArgUnpackStyle::kKeywordUnpack;
}

static void checkKeyword(mlir::StringAttr keyword, ArgUnpackStyle style) {
  (void)keyword;
  (void)style;
  // The rule holds in both directions: a `**` unpack is keyword-like but must carry no keyword of
  // its own. The two void casts above keep release builds, where the assertion vanishes, free of
  // unused parameter warnings.
  assert((keyword != mlir::StringAttr()) ==
             (style == ArgUnpackStyle::kKeyword) &&
         "Keyword is present iff keyword argument");
}

namespace {

/// One run of `assignToPogs`.
class PogAssigner {
public:
  // The callbacks are `function_ref`s, which own nothing, so the callables behind them must
  // outlive the run. `assignedByName` starts with one clear bit for each operand.
  PogAssigner(size_t numOperands,
              llvm::function_ref<OperandSyntax(size_t)> operandAt,
              SMLoc callLoc, bool isParamBinding, PogAssignment &out,
              EmitErrorFn emitError)
      : numOperands(numOperands), operandAt(operandAt), callLoc(callLoc),
        isParamBinding(isParamBinding), out(out), emitError(emitError),
        assignedByName(numOperands) {}

  bool run(PogListAttr pogs);

private:
  bool assignEntry(PogMetadataAttr pog);
  bool gatherKeywordVariadic();
  bool assignSingle(PogMetadataAttr pog, bool havePositional);
  /// Moves the cursor over keyword-like operands, which wait in
  /// `skippedKeywords` unless an entry already took them by name.
  void skipKeywords();
  void skip(size_t index) {
    if (!assignedByName.test(index))
      skippedKeywords.push_back(index);
  }
  /// The first operand with keyword `name`.
  std::optional<size_t> findKeyword(mlir::StringAttr name);
  bool checkAllConsumed();

  // The report functions return false, so a failing step can report and give up in one return
  // statement.
  bool reportUnexpected(size_t index);
  bool reportMisplacedUnpack(size_t index);
  bool reportCombinedKeywordUnpack();
  bool reportMissing(PogMetadataAttr pog);

  size_t numOperands;
  llvm::function_ref<OperandSyntax(size_t)> operandAt;
  SMLoc callLoc;
  // Set when parameters are bound instead of call arguments. An entry nobody fills is then left
  // open as `kNoOperand`, where a call would use the default or report the entry as missing.
  bool isParamBinding;
  PogAssignment &out;
  EmitErrorFn emitError;

  // Each operand before the cursor has been consumed by position, taken by name, gathered by a
  // variadic or put in `skippedKeywords`.
  size_t cursor = 0;
  llvm::SmallVector<size_t, 6> skippedKeywords;
  /// A keyword operand an entry took before the cursor reached it (an
  /// inferred parameter named after positional operands) is never also
  /// unexpected.
  llvm::SmallBitVector assignedByName;
  /// Built on the first lookup, so that naming every entry stays linear.
  llvm::SmallDenseMap<mlir::StringAttr, size_t, 8> firstWithKeyword;
  bool keywordsIndexed = false;
};

} // namespace

bool PogAssigner::run(PogListAttr pogs) {
  // Entries are visited in declaration order and each successful one pushes exactly one slot, so
  // `slots[i]` belongs to entry `i`. A failing entry has already reported its error and leaves
  // `out` partly filled.
  for (PogMetadataAttr pog : pogs.getPogs())
    if (!assignEntry(pog))
      return false;
  return checkAllConsumed();
}

void PogAssigner::skipKeywords() {
  while (cursor < numOperands && isKeywordLike(operandAt(cursor).unpackStyle))
    skip(cursor++);
}

bool PogAssigner::assignEntry(PogMetadataAttr pog) {
  // An implicit entry still needs its slot to keep the indices aligned, but no operand may fill
  // it, not even one written with its name.
  if (pog.getPassingKind() == PassingKind::implicit) {
    out.slots.push_back(PogAssignment::kNoOperand);
    return true;
  }
  // Once the keywords are skipped, an operand under the cursor can only be positional or a
  // positional unpack, which is what `havePositional` stands for below.
  skipKeywords();
  bool havePositional = cursor < numOperands;

  switch (pog.getVariadic()) {
  case VariadicKind::pos_vararg:
  case VariadicKind::pack_vararg:
    out.slots.push_back(PogAssignment::kVariadic);
    // The loop runs to the end, so positional operands written after a keyword are gathered too.
    // For `f(1, k=2, 3)` with the variadic first, operands 0 and 2 are gathered and operand 1
    // waits. Later entries can then only be filled by name or by default.
    for (; cursor < numOperands; ++cursor) {
      if (isKeywordLike(operandAt(cursor).unpackStyle))
        skip(cursor);
      else
        out.positionalVariadic.push_back(cursor);
    }
    return true;
  case VariadicKind::kw_vararg:
    out.slots.push_back(PogAssignment::kVariadic);
    return gatherKeywordVariadic();
  case VariadicKind::not_vararg:
    return assignSingle(pog, havePositional);
  }
  llvm_unreachable("unknown VariadicKind");
}

bool PogAssigner::gatherKeywordVariadic() {
  // The waiting keywords now belong to the variadic. Without the clear, `checkAllConsumed` would
  // report them as unexpected.
  out.keywordVariadic.append(skippedKeywords.begin(), skippedKeywords.end());
  skippedKeywords.clear();
  for (; cursor < numOperands && isKeywordLike(operandAt(cursor).unpackStyle);
       ++cursor)
    if (!assignedByName.test(cursor))
      out.keywordVariadic.push_back(cursor);
  // A single `**` unpack is fine alone, and so are named operands in any number. Only an unpack
  // together with another operand is rejected, which takes at least two entries.
  if (out.keywordVariadic.size() < 2)
    return true;
  if (llvm::any_of(out.keywordVariadic, [&](size_t index) {
        return operandAt(index).unpackStyle == ArgUnpackStyle::kKeywordUnpack;
      }))
    return reportCombinedKeywordUnpack();
  return true;
}

std::optional<size_t> PogAssigner::findKeyword(mlir::StringAttr name) {
  assert(name && "cannot look up null keyword");
  if (!keywordsIndexed) {
    // `try_emplace` keeps the first operand of a repeated keyword. For `f(a=1, a=2)` entry `a`
    // takes operand 0, and operand 1 ends up in a keyword variadic or is reported as unexpected.
    for (size_t index = 0; index < numOperands; ++index)
      if (mlir::StringAttr keyword = operandAt(index).keyword)
        firstWithKeyword.try_emplace(keyword, index);
    keywordsIndexed = true;
  }
  auto it = firstWithKeyword.find(name);
  if (it == firstWithKeyword.end())
    return std::nullopt;
  return it->second;
}

bool PogAssigner::assignSingle(PogMetadataAttr pog, bool havePositional) {
  PassingKind kind = pog.getPassingKind();
  // Keyword-only and inferred entries leave a positional operand under the cursor for a later
  // entry. The other kinds get here only when no positional operand is left.
  if (kind == PassingKind::kw || kind == PassingKind::inferred ||
      !havePositional) {
    // A positional-only entry never matches by name, so a keyword spelled like it stays unclaimed.
    if (kind != PassingKind::pos) {
      if (std::optional<size_t> found = findKeyword(pog.getName())) {
        out.slots.push_back(static_cast<int64_t>(*found));
        assignedByName.set(*found);
        // The operand may lie on either side of the cursor. If it was passed already, it has to
        // leave the waiting list; if it lies ahead, the bit set above keeps `skip` from listing it
        // later.
        auto *it = llvm::find(skippedKeywords, *found);
        if (it != skippedKeywords.end())
          skippedKeywords.erase(it);
        return true;
      }
    }
    // This test comes before the default, so a parameter that has a default is also left open here
    // and not marked `kUseDefault`.
    if (isParamBinding) {
      out.slots.push_back(PogAssignment::kNoOperand);
      return true;
    }
    if (pog.getDefaultValue()) {
      out.slots.push_back(PogAssignment::kUseDefault);
      return true;
    }
    return reportMissing(pog);
  }
  // An unpack stands for a number of values not known here, so it cannot fill a slot meant for
  // exactly one operand.
  if (operandAt(cursor).unpackStyle == ArgUnpackStyle::kPositionalUnpack)
    return reportMisplacedUnpack(cursor);
  // A position wins over a name. For `f(1, a=2)` with one entry `a` that accepts both, the slot is
  // 0 and operand 1 is later reported as an unexpected keyword argument.
  out.slots.push_back(static_cast<int64_t>(cursor++));
  return true;
}

bool PogAssigner::checkAllConsumed() {
  // Keyword operands already taken by name may still lie ahead.
  while (cursor < numOperands && assignedByName.test(cursor))
    ++cursor;
  if (cursor < numOperands)
    return reportUnexpected(cursor);
  // One error is reported at most. A surplus operand at the cursor goes first, even when a waiting
  // keyword was written before it.
  if (!skippedKeywords.empty())
    return reportUnexpected(skippedKeywords.front());
  return true;
}

bool PogAssigner::reportUnexpected(size_t index) {
  OperandSyntax operand = operandAt(index);
  ZarnInflightDiag &diag = emitError(operand.expr->getLoc());
  diag << "unexpected ";
  if (operand.keyword)
    diag << "keyword ";
  diag << (isParamBinding ? "parameter" : "argument");
  if (operand.keyword)
    diag << " " << operand.keyword;
  diag << operand.expr->getRange();
  return false;
}

bool PogAssigner::reportMisplacedUnpack(size_t index) {
  const ExprNode *expr = operandAt(index).expr;
  emitError(expr->getLoc())
      << "unpack is only supported when the callee accepts a variadic; to "
         "forward a runtime pack to a fixed-arity callee, route the call "
         "through a dispatcher whose argument is itself a variadic pack "
         "(e.g. `def shim[Ts: TypeList[Trait=AnyType, ...], //, callee: "
         "def(*args: *Ts) thin](...): callee(*pack)`)"
      << expr->getRange();
  return false;
}

bool PogAssigner::reportCombinedKeywordUnpack() {
  // The caller guarantees at least two entries with an unpack among them, so both searches succeed
  // and their results are dereferenced without a check. With two `**` operands, the second one
  // becomes the `other` of the note.
  size_t const *unpack = llvm::find_if(out.keywordVariadic, [&](size_t index) {
    return operandAt(index).unpackStyle == ArgUnpackStyle::kKeywordUnpack;
  });
  size_t const *other = llvm::find_if(
      out.keywordVariadic, [&](size_t index) { return index != *unpack; });
  const ExprNode *unpackExpr = operandAt(*unpack).expr;
  ZarnInflightDiag &diag = emitError(unpackExpr->getLoc());
  diag << "combining a '**' unpack with other keyword arguments for "
          "'**kwargs' is not supported"
       << unpackExpr->getRange();
  diag.attachNote(operandAt(*other).expr->getLoc())
      << "other keyword argument specified here";
  return false;
}

bool PogAssigner::reportMissing(PogMetadataAttr pog) {
  // When the call has a `**` unpack, the error points at the first one and explains that it cannot
  // fill a named entry. Only without one is the entry reported as missing at the call itself.
  for (size_t index = 0; index < numOperands; ++index) {
    OperandSyntax operand = operandAt(index);
    if (operand.unpackStyle != ArgUnpackStyle::kKeywordUnpack)
      continue;
    emitError(operand.expr->getLoc())
        << "kwargs unpack can only satisfy another kwargs argument, it "
           "can't fulfill "
        << pog.getName() << operand.expr->getRange();
    return false;
  }
  emitError(callLoc) << "missing required argument: " << pog.getName();
  return false;
}

bool Q::BROX::LIT::assignToPogs(
    size_t numOperands, llvm::function_ref<OperandSyntax(size_t)> operandAt,
    SMLoc callLoc, PogListAttr pogs, bool isParamBinding, PogAssignment &out,
    EmitErrorFn emitError) {
  // Slots are appended and matched to entries by index, so leftovers from an earlier run would
  // shift every slot.
  assert(out.empty() && "the assignment must come in empty");
#ifndef NDEBUG
  for (size_t index = 0; index < numOperands; ++index) {
    OperandSyntax operand = operandAt(index);
    checkKeyword(operand.keyword, operand.unpackStyle);
  }
#endif
  return PogAssigner(numOperands, operandAt, callLoc, isParamBinding, out,
                     emitError)
      .run(pogs);
}

//===----------------------------------------------------------------------===//
// CallOperands
//===----------------------------------------------------------------------===//

CallOperands::CallOperands(CallSyntax syntax, const ExprNode *expr,
                           ExprDest &&dest,
                           llvm::ArrayRef<ASTExprAnd<AnyValue>> positional)
    : syntax(syntax), expr(expr), dest(std::move(dest)) {
  operands.reserve(positional.size());
  for (const ASTExprAnd<AnyValue> &value : positional)
    operands.push_back(
        {mlir::StringAttr(), value, ArgUnpackStyle::kPositional});
}

CallOperands::CallOperands(CallOperands &&other) noexcept
    : syntax(other.syntax), expr(other.expr), dest(std::move(other.dest)),
      operands(std::move(other.operands)), hasSelf(other.hasSelf),
      selfReadPoint(std::move(other.selfReadPoint)) {
  // A moved-from vector has no specified content, so the source is emptied explicitly. Its self
  // flag and read point are reset too, as it no longer holds a receiver they could describe.
  other.operands.clear();
  other.hasSelf = false;
  other.selfReadPoint = {};
}

void CallOperands::add(mlir::StringAttr keyword, ASTExprAnd<AnyValue> value,
                       ArgUnpackStyle style) {
  checkKeyword(keyword, style);
  operands.push_back({keyword, std::move(value), style});
}

void CallOperands::addSelf(ASTExprAnd<AnyValue> value) {
  assert(!hasSelf && "Cannot add a self when one is already present");
  // The receiver goes to the front, which shifts every other operand up by one. A `PogAssignment`
  // computed before this call has outdated indices and must be computed again.
  operands.insert(operands.begin(),
                  {mlir::StringAttr(), std::move(value),
                   ArgUnpackStyle::kPositional, selfReadPoint});
  hasSelf = true;
}

ASTExprAnd<AnyValue> CallOperands::removeSelf() {
  assert(hasSelf && "Cannot remove a self that is not present");
  ASTExprAnd<AnyValue> self = std::move(operands.front().value);
  // The read point is kept in the object, so that a later `addSelf` gives it to the receiver that
  // is put back.
  selfReadPoint = std::move(operands.front().readPoint);
  operands.erase(operands.begin());
  hasSelf = false;
  return self;
}

const OperandValue *CallOperands::findKwArg(mlir::StringAttr keyword) const {
  // Positional operands have a null keyword, so a null lookup would match the first of them. The
  // check is a fatal error and not an assertion, so it also holds in release builds.
  if (!keyword)
    llvm::report_fatal_error("cannot look up null keyword");
  for (const OperandValue &operand : operands)
    if (operand.keyword == keyword)
      return &operand;
  return nullptr;
}

bool CallOperands::assignToPogs(PogListAttr pogs, bool isParamBinding,
                                PogAssignment &out,
                                EmitErrorFn emitError) const {
  return LIT::assignToPogs(
      operands.size(),
      [&](size_t index) {
        // Slot assignment sees only the keyword, the style and the expression. It never looks at
        // the operand's value or type.
        const OperandValue &operand = operands[index];
        return OperandSyntax{operand.keyword, operand.unpackStyle,
                             operand.value.expr};
      },
      getExprLoc(), pogs, isParamBinding, out, emitError);
}

llvm::raw_ostream &Q::BROX::LIT::operator<<(llvm::raw_ostream &os,
                                            const CallOperands &operands) {
  // Only named operands count as keyword ones. The receiver and unpacks of both kinds carry no
  // keyword, so the printed positional count includes them.
  size_t numKeyword =
      llvm::count_if(operands.getOperands(), [](const OperandValue &operand) {
        return bool(operand.keyword);
      });
  os << "CallOperands{ " << operands.size() - numKeyword << " pos args, "
     << numKeyword << " kw args";
  if (operands.hasSelfOperand())
    os << " <HAS SELF OPERAND>";
  os << "\n";
  for (const OperandValue &operand : operands.getOperands()) {
    os << "  ";
    if (operand.keyword)
      os << operand.keyword.getValue() << ": ";
    os << operand.value.ir << "\n";
  }
  return os << "}";
}

//===----------------------------------------------------------------------===//
// OptionalDiag
//===----------------------------------------------------------------------===//

OptionalDiag::OptionalDiag(SharedState &state, SMLoc defaultLoc, bool discard)
    : state(state), defaultLoc(defaultLoc), discard(discard) {}

OptionalDiag::~OptionalDiag() {
  // After `takeDiag` the optional is empty, so a diagnostic that was handed out is not abandoned
  // here.
  if (diag && discard)
    diag->abandon();
}

ZarnInflightDiag &
OptionalDiag::Starter::operator()(std::optional<SMLoc> loc) const {
  ZarnInflightDiag fresh =
      owner.state.emitError(loc.value_or(owner.defaultLoc), llvm::Twine());
  if (owner.diag) {
    // The replaced error is dropped, never reported.
    owner.diag->abandon();
    *owner.diag = std::move(fresh);
  } else {
    owner.diag.emplace(std::move(fresh));
  }
  // The reference points into the owner's optional. Starting another error replaces the content in
  // place, so an earlier reference then writes to the new error.
  return *owner.diag;
}

std::optional<ZarnInflightDiag> OptionalDiag::takeDiag() {
  std::optional<ZarnInflightDiag> taken = std::move(diag);
  // Moving from an optional leaves it engaged with a moved-from value. The reset makes it empty,
  // so that the destructor does not abandon that leftover.
  diag.reset();
  return taken;
}
