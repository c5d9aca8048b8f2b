//===- LowerSemanticCF.cpp - Lexical exits to structured control flow -----===//
//
// The front end writes `return`, `raise`, `break` and `continue` as markers
// in the middle of a block, loops as `lit.loop` with an else region and try
// statements with a finally region. This pass ends every block with a real
// terminator, cuts the code that can never run and reports it, labels every
// try and loop, and copies finally code to every exit of its statement.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/HLCF/IR/HLCFUtils.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSignatures.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/Matchers.h"
#include "llvm/ADT/DenseSet.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERSEMANTICCF
#include "Dialect/LIT/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::LIT;
namespace HLCF = Q::HLCF;

namespace {

/// How control can leave a block that has been lowered.
struct BlockExits {
  /// An error can leave towards the enclosing handler.
  bool raises = false;
  /// Control can leave the innermost enclosing loop.
  bool breaks = false;
  /// Control reaches the block's yield-like terminator.
  bool fallsThrough = false;

  /// Takes over what escapes `inner` besides falling through.
  void addEscapes(const BlockExits &inner) {
    // Falling through is left out on purpose: it only brings control to the operation after the
    // inner region, and whether that counts depends on the statement, so the callers work it out
    // themselves.
    raises |= inner.raises;
    breaks |= inner.breaks;
  }
};

/// Erases `op` and everything after it in its block, users before the
/// values they use.
void eraseOpToEndOfBlock(Operation *op) {
  // The block is left without a terminator, so the caller has to supply one. For a block of `a,
  // op, b, end` the order of erasure is `end`, `b`, `op`, and `a` stays.
  Block *block = op->getBlock();
  while (&block->back() != op)
    block->back().erase();
  op->erase();
}

// True for terminators that hand control to whatever follows the enclosing operation or region.
// lowerBlock turns this into `fallsThrough`, so a new kind of yield has to be listed here or
// lowerBlock rejects it as malformed.
bool isYieldLike(Operation *op) {
  return isa<HLCF::YieldOp, HLCF::ElifYieldOp, TryYieldOp, ParamYieldOp,
             EndFnOp, CO::SuspendEndOp, LoopYieldOp>(op);
}

/// The boolean value of a constant scalar condition, sugar stripped.
std::optional<bool> getConstantCondition(Attribute cond) {
  // No attribute, or one that is not a SIMDAttr once stripped, means the value is unknown: callers
  // then treat the code as reachable either way.
  if (!cond)
    return std::nullopt;
  if (auto simd = dyn_cast<SIMDAttr>(SugarAttr::strip(cond)))
    return simd.getAsBool();
  return std::nullopt;
}

// A ParamIfOp holds its condition as an attribute, while an `hlcf.if` takes an operand that counts
// as constant only when a constant operation defines it. The cast makes any other kind of
// operation a precondition failure.
std::optional<bool> getConstantCondition(Operation *ifOp) {
  if (auto paramIf = dyn_cast<ParamIfOp>(ifOp))
    return getConstantCondition(paramIf.getCond());
  Attribute value;
  if (matchPattern(cast<HLCF::IfOp>(ifOp).getCond(), m_Constant(&value)))
    return getConstantCondition(value);
  return std::nullopt;
}

/// The lowering of one function's body.
class LowerSemanticCF {
public:
  // With parameter declarations present `selfReference` stays null. Both lowerCall and
  // checkSelfRecursion test it first, so such a function gets no self-recursion warning.
  explicit LowerSemanticCF(FnOp function) : function(function) {
    if (!function.getParamDeclAttr())
      selfReference = getFullyResolvedSymbolRef(
          cast<SymbolOpInterface>(function.getOperation()));
  }

  /// False when the function has failed; its errors are reported.
  bool run();

private:
  void lowerBlock(Block *block, BlockExits &exits);
  void lowerElif(HLCF::ElifOp elif, BlockExits &exits);
  /// False when the rest of the block was replaced: the walk stops.
  bool lowerIf(Operation *ifOp, BlockExits &exits);
  // False when nothing after the call is left to walk: the call never returns, or it is malformed.
  bool lowerCall(Operation *call, BlockExits &exits);
  // False when the statement does not fall through, or when the input is malformed; the caller
  // must stop walking its block in both cases.
  bool lowerTry(TryOp tryOp, BlockExits &exits);
  // Erases its argument and returns the `lit.try` that takes its place, so the caller may only go
  // on with the result.
  TryOp lowerTryFinally(TryOp tryOp);
  /// True when the loop can never be left.
  bool lowerLITLoop(LoopOp loop, BlockExits &exits);
  void lowerParamFor(ParamForOp paramFor, BlockExits &exits);
  void lowerLoopBreakElse(LoopBreakElseOp breakElse);
  // True once a return or raise has been met, which ends the search in all enclosing blocks as
  // well.
  bool checkSelfRecursion(Block *block, bool conditional);

  // Cuts what follows `op` and returns a builder at the end of the block. `op` itself is still
  // there; the caller adds the new terminator and, where `op` was only a marker, erases it
  // afterwards.
  ImplicitLocOpBuilder handleSemanticTerminatorOp(Operation *op,
                                                  StringRef what);
  // Ends the builder's block with a transfer to the handler. The block must already sit in its
  // final place, because the handler is searched for from there.
  void emitRaise(ImplicitLocOpBuilder &builder);

  /// Reports input the front end never writes at `op`; the function fails.
  void reportMalformed(Operation *op, const Twine &message) {
    op->emitError(message);
    malformed = true;
  }

  FnOp function;
  SymbolRefAttr selfReference;
  /// The loop `lit.break` and `lit.continue` leave or restart: an
  /// `hlcf.loop` made here or a `brox.param.for`.
  Operation *currentLoop = nullptr;
  /// The innermost `lit.loop` whose body is being lowered.
  LoopOp currentBreakElseLoop;
  // Both counters live as long as this object, which handles one function, so labels such as
  // `try0` and `_loop_0` are unique within a function but repeat between functions.
  unsigned loopCounter = 0;
  unsigned tryCounter = 0;
  // An error in the user's program: lowering goes on, so that later errors of the same function
  // are reported too. `malformed` below instead stops every walk, as the IR can no longer be
  // relied on to have the expected shape.
  bool errorReported = false;
  bool malformed = false;
  // Set by lowerCall on a direct call to `selfReference`; spares other functions the extra walk of
  // checkSelfRecursion.
  bool selfCall = false;
  /// Parameter names the function declares, gathered when a finally copy
  /// first needs a fresh name.
  std::optional<llvm::DenseSet<StringAttr>> declaredInFunction;
};

bool LowerSemanticCF::run() {
  Block &body = function.getBodyRegion().back();
  BlockExits exits;
  lowerBlock(&body, exits);
  if (errorReported || malformed)
    return false;
  // Whenever a statement does not fall through, the code behind it is cut, the function's end
  // marker included. A marker that survives is therefore reachable. With `if c: return 1` and
  // `else: return 2` the marker is gone and no error is given; without the else it stays.
  if (auto end = dyn_cast<EndFnOp>(body.back()); end && !end.getUnresolved()) {
    // Diagnostics about the program are reported at its source alone; the
    // operation would print the compiler's IR beside them.
    mlir::emitError(end.getLoc(),
                    "return expected at end of function with results");
    return false;
  }
  // Has to follow the lowering, since the check looks for the lowered forms of return and raise.
  // It only warns, so its result does not matter here.
  if (selfCall)
    (void)checkSelfRecursion(&body, /*conditional=*/false);
  return true;
}

ImplicitLocOpBuilder
LowerSemanticCF::handleSemanticTerminatorOp(Operation *op, StringRef what) {
  Operation *next = op->getNextNode();
  // Debug-info markers are no code of the program: with debug information
  // a raise leaves a line-table entry after its enclosing statement, which
  // must not make that statement look followed by unreachable code.
  Operation *code = next;
  // Only the search for something to warn about skips these markers; the erasure below starts at
  // `next` and removes them too.
  while (code && isa<Q::DebugInfo::DebugInfoDialect>(code->getDialect()))
    code = code->getNextNode();
  // A terminator right behind `op` is merely the old end of the block and goes without a word. A
  // ParamIfOp also gives no warning, though the code after it is cut all the same.
  if (code && !isa<ParamIfOp>(op) && !code->hasTrait<OpTrait::IsTerminator>()) {
    // Code the compiler made at the function's own location is no one's to
    // hear about.
    auto enclosing = code->getParentOfType<FnOp>();
    if (!enclosing || enclosing.getLoc() != code->getLoc())
      mlir::emitWarning(code->getLoc()) << "unreachable code after " << what;
  }
  // The old terminator goes as well, so between here and the caller's next create the block has no
  // valid end.
  if (next)
    eraseOpToEndOfBlock(next);
  return ImplicitLocOpBuilder::atBlockEnd(op->getLoc(), op->getBlock());
}

void LowerSemanticCF::emitRaise(ImplicitLocOpBuilder &builder) {
  // The result is either a `lit.try` or a function; the cast further down relies on there being no
  // third kind.
  Operation *handler = findOpProcessingRaise(builder.getBlock());
  if (!handler) {
    mlir::emitError(builder.getLoc())
        << "raise is not handled by an enclosing try or raising function";
    malformed = true;
    // Even on failure the block gets a terminator, so that code which inspects the end of the
    // block still finds one.
    UnreachableOp::create(builder, /*isAfterUnreachableCall=*/false);
    return;
  }
  if (auto tryOp = dyn_cast<TryOp>(handler)) {
    // The raise names its target by label, which is why lowerTry sets the label before it lowers
    // the body.
    TryRaiseOp::create(builder, tryOp.getLabelAttr());
    return;
  }
  auto fn = cast<FnOp>(handler);
  // No try catches the error, so it leaves the function. Arguments passed as `deinit_mem` are
  // marked destroyed first, since no code of this function runs after the return to deal with
  // them.
  Block &body = fn.getBodyRegion().front();
  FuncType type = fn.getFuncTypeGenerator().getBody();
  ArrayRef<ArgConvention> conventions = type.getArgConventions();
  for (auto [argument, convention] :
       llvm::zip(body.getArguments(), conventions))
    if (convention == ArgConvention::deinit_mem)
      OwnershipMarkDestroyedOp::create(builder, argument);
  // An error return hands back a constant true as the raised flag. On the calling side lowerCall
  // branches on result 0 of a raising call.
  auto raised = ParamConstantOp::create(
      builder, SIMDAttr::getScalarBool(builder.getContext(), true));
  ErrorReturnOp::create(builder, raised.getResult());
}

void LowerSemanticCF::lowerBlock(Block *block, BlockExits &exits) {
  // The result is overwritten, not added to. A caller that combines several blocks needs a fresh
  // BlockExits for each and merges them with addEscapes.
  exits = BlockExits();
  Operation *next = nullptr;
  for (Operation *op = &block->front(); op; op = next) {
    // Fetched before `op` is touched, because `op` may be erased below. Two things follow: a case
    // that cuts the code after `op` must return, or `next` would dangle, and operations inserted
    // right after `op`, such as the raise check of lowerCall, are not walked again.
    next = op->getNextNode();
    if (malformed)
      return;

    if (auto ret = dyn_cast<LIT::ReturnOp>(op)) {
      ImplicitLocOpBuilder builder =
          handleSemanticTerminatorOp(op, "return statement");
      // The new return is built while the marker still exists, since it takes over the marker's
      // operands. No exit flag is set: a return neither reaches an except clause nor ends a loop
      // normally.
      Q::BROX::ReturnOp::create(builder, ret.getOperands());
      ret.erase();
      return;
    }
    if (isa<RaiseOp>(op)) {
      // This flag is how lowerTry learns that its except clause can be reached.
      exits.raises = true;
      ImplicitLocOpBuilder builder =
          handleSemanticTerminatorOp(op, "raise statement");
      emitRaise(builder);
      op->erase();
      return;
    }
    if (isa<BreakOp, ContinueOp>(op)) {
      bool isBreak = isa<BreakOp>(op);
      if (!currentLoop) {
        mlir::emitError(op->getLoc(), isBreak
                                          ? "'break' is not inside a loop"
                                          : "'continue' is not inside a loop");
        errorReported = true;
        // The marker is dropped and the walk goes on as if it had not been written, so the code
        // behind it is still checked.
        op->erase();
        continue;
      }
      // A `continue` does not leave the loop. A loop whose body only ever continues must still
      // count as infinite in lowerLITLoop.
      if (isBreak)
        exits.breaks = true;
      ImplicitLocOpBuilder builder = handleSemanticTerminatorOp(
          op, isBreak ? "break statement" : "continue statement");
      // An `hlcf.loop` is addressed by its label, while the terminators of a compile-time loop
      // carry none and belong to the enclosing `brox.param.for`.
      if (auto loop = dyn_cast<HLCF::LoopOp>(currentLoop)) {
        if (isBreak)
          HLCF::BreakOp::create(builder, ValueRange(), loop.getLabelAttr());
        else
          HLCF::ContinueOp::create(builder, ValueRange(), loop.getLabelAttr());
      } else if (isBreak) {
        ParamForBreakOp::create(builder);
      } else {
        ParamForContinueOp::create(builder);
      }
      op->erase();
      return;
    }
    if (auto loopContinue = dyn_cast<LoopContinueOp>(op)) {
      // A compile-time loop as `currentLoop` fails this cast and is rejected like no loop at all.
      auto loop = dyn_cast_or_null<HLCF::LoopOp>(currentLoop);
      if (!loop)
        return reportMalformed(op, "'lit.loop.continue' outside a 'lit.loop'");
      ImplicitLocOpBuilder builder(op->getLoc(), op);
      HLCF::ContinueOp::create(builder, ValueRange(), loop.getLabelAttr());
      op->erase();
      return;
    }
    // The else code moved in here was lowered by lowerLITLoop beforehand, which also recorded its
    // exits. Walking on would lower it twice.
    if (auto breakElse = dyn_cast<LoopBreakElseOp>(op))
      return lowerLoopBreakElse(breakElse);
    if (isa<ParamForGotoElseOp>(op)) {
      // The marker stays in place for now; lowerParamFor replaces it with the else code once the
      // whole body is lowered.
      exits.breaks = true;
      return;
    }
    if (isa<LIT::CallOp, LIT::CallIndirectOp>(op)) {
      if (!lowerCall(op, exits))
        return;
      continue;
    }
    if (auto assertOp = dyn_cast<ParamAssertOp>(op)) {
      // The comparison is with an optional: an unknown condition is not equal to false and the
      // walk simply continues. The failed assertion itself stays in the block, only the code
      // behind it goes.
      if (getConstantCondition(assertOp.getCond()) == false) {
        ImplicitLocOpBuilder builder =
            handleSemanticTerminatorOp(op, "compile-time assertion failure");
        UnreachableOp::create(builder, /*isAfterUnreachableCall=*/false);
        return;
      }
      continue;
    }
    if (op->getNumRegions() == 0)
      continue;
    if (auto suspend = dyn_cast<CO::SuspendOp>(op)) {
      if (!suspend.getBody().empty()) {
        BlockExits inner;
        lowerBlock(&suspend.getBody().front(), inner);
      }
      continue;
    }
    // A nested function is not part of this one's control flow. The pass walks post-order and has
    // given it a lowering of its own by now.
    if (isa<FnOp, ImportOp>(op))
      continue;
    if (auto tryOp = dyn_cast<TryOp>(op)) {
      if (!lowerTry(tryOp, exits))
        return;
      continue;
    }
    if (auto loop = dyn_cast<LoopOp>(op)) {
      // The sense is the reverse of the other helpers: true means that the walk stops.
      if (lowerLITLoop(loop, exits))
        return;
      continue;
    }
    if (auto paramFor = dyn_cast<ParamForOp>(op)) {
      lowerParamFor(paramFor, exits);
      continue;
    }
    if (auto elif = dyn_cast<HLCF::ElifOp>(op)) {
      // A separate variable is needed because lowerElif overwrites its argument, which would lose
      // the exits gathered so far in this block.
      BlockExits elifExits;
      lowerElif(elif, elifExits);
      exits.addEscapes(elifExits);
      if (!elifExits.fallsThrough)
        return;
      continue;
    }
    if (isa<HLCF::IfOp, ParamIfOp>(op)) {
      if (!lowerIf(op, exits))
        return;
      continue;
    }
    // An unknown operation with regions is refused instead of skipped, as markers inside it would
    // otherwise survive the pass.
    return reportMalformed(op, "'" + op->getName().getStringRef() +
                                   "' cannot hold statements here");
  }
  // The test at the head of the loop does not run after the last operation, so a failure there is
  // caught here.
  if (malformed)
    return;

  // Only reached when no statement above ended the walk, so the block's own terminator decides.
  // Returns, continues and unreachable ends are accepted and leave the flags as they are.
  Operation &last = block->back();
  if (isa<HLCF::BreakOp, ParamForBreakOp>(last))
    exits.breaks = true;
  else if (isYieldLike(&last))
    exits.fallsThrough = true;
  else if (!isa<Q::BROX::ReturnOp, HLCF::ContinueOp, ParamForContinueOp,
                UnreachableOp, ErrorReturnOp>(last))
    reportMalformed(&last, "'" + last.getName().getStringRef() +
                               "' cannot end a block here");
}

bool LowerSemanticCF::lowerCall(Operation *call, BlockExits &exits) {
  if (auto direct = dyn_cast<LIT::CallOp>(call);
      direct && selfReference && direct.getDirectCallee() == selfReference)
    selfCall = true;
  FnTypeGeneratorType signature = getFnTypeFromCall(*call);
  FuncType type = signature ? signature.getBody() : FuncType();
  if (!type) {
    reportMalformed(call, "call has no function type");
    return false;
  }

  // The last operation that belongs to the call. Code is cut after the anchor, so that a raise
  // check placed behind a call that never returns is kept.
  Operation *anchor = call;
  if (bitEnumContainsAny(type.getFnEffects(), FnEffects::throws)) {
    // A raising call has its error slot second to last and one more slot after it. These checks
    // guarantee that result 0 and the last two operands, used below, exist.
    unsigned numArguments = type.getArguments().size();
    if (numArguments < 2 || call->getNumResults() == 0 ||
        call->getNumOperands() < 2 ||
        type.getArgConvention(numArguments - 2) != ArgConvention::byref_error) {
      reportMalformed(call, "raising call without its raised flag and slots");
      return false;
    }
  }
  Type thrown = type.getUserThrownType();
  // A thrown type of Never means that the call cannot raise: no branch is made and `raises` stays
  // as it was, so a try around it may be told that its body doesn't raise.
  if (thrown && !isa<NeverType>(SugarAttr::strip(thrown))) {
    ImplicitLocOpBuilder builder(call->getLoc(), call->getContext());
    builder.setInsertionPointAfter(call);
    // Result 0 is the raised flag. Each branch marks the slot of the other outcome as consumed:
    // with five operands, the raising branch marks operand 4 and then raises, the other marks
    // operand 3, the error slot, and yields.
    auto raised = HLCF::IfOp::create(builder, call->getResult(0));
    unsigned numOperands = call->getNumOperands();
    builder.setInsertionPointToEnd(&raised.getThenRegion().emplaceBlock());
    OwnershipMarkConsumedOp::create(builder, call->getOperand(numOperands - 1));
    emitRaise(builder);
    builder.setInsertionPointToEnd(&raised.getElseRegion().emplaceBlock());
    OwnershipMarkConsumedOp::create(builder, call->getOperand(numOperands - 2));
    HLCF::YieldOp::create(builder);
    exits.raises = true;
    anchor = raised;
  }

  Type result = type.getUserResultType();
  if (result && isa<NeverType>(SugarAttr::strip(result))) {
    // The builder stands behind the anchor, so for a call that may raise but not return, the
    // raising branch still works and only the other path runs into the unreachable end.
    ImplicitLocOpBuilder builder =
        handleSemanticTerminatorOp(anchor, "function that never returns");
    builder.setLoc(call->getLoc());
    UnreachableOp::create(builder, /*isAfterUnreachableCall=*/true);
    return false;
  }
  return true;
}

bool LowerSemanticCF::lowerIf(Operation *ifOp, BlockExits &exits) {
  bool isParamIf = isa<ParamIfOp>(ifOp);
  // Region 0 is the then branch and region 1 the else branch, so a true condition makes region 1
  // the dead one.
  if (std::optional<bool> cond = getConstantCondition(ifOp)) {
    Region &dead = ifOp->getRegion(*cond ? 1 : 0);
    if (!dead.empty() && !dead.front().empty()) {
      Operation *first = &dead.front().front();
      if (!isParamIf && !first->hasTrait<OpTrait::IsTerminator>())
        mlir::emitWarning(first->getLoc())
            << "unreachable code after 'if " << (*cond ? "True'" : "False'");
      // The dead branch is emptied and closed with an unreachable end before the regions are
      // lowered, so it does not count as falling through. For `if True: return 1` this leaves no
      // branch that falls through, and the code after the statement is cut.
      eraseOpToEndOfBlock(first);
      OpBuilder builder = OpBuilder::atBlockEnd(&dead.front());
      UnreachableOp::create(builder, ifOp->getLoc(), false);
    }
  }

  bool fallsThrough = false;
  for (Region &region : ifOp->getRegions()) {
    if (region.empty())
      continue;
    BlockExits inner;
    lowerBlock(&region.front(), inner);
    if (malformed)
      return false;
    exits.addEscapes(inner);
    fallsThrough |= inner.fallsThrough;
  }
  // One branch that reaches its end is enough to keep the code after the statement.
  if (fallsThrough)
    return true;
  ImplicitLocOpBuilder builder = handleSemanticTerminatorOp(
      ifOp, "if statement with then/else that do not fall through");
  UnreachableOp::create(builder, /*isAfterUnreachableCall=*/false);
  return false;
}

void LowerSemanticCF::lowerElif(HLCF::ElifOp elif, BlockExits &exits) {
  exits = BlockExits();
  bool fallsThrough = false;
  for (auto [index, region] : llvm::enumerate(elif->getRegions())) {
    if (region.empty())
      continue;
    BlockExits inner;
    lowerBlock(&region.front(), inner);
    if (malformed)
      return;
    exits.addEscapes(inner);
    // The even regions are the final else and the branch bodies.
    if (index % 2 == 0)
      fallsThrough |= inner.fallsThrough;
  }
  exits.fallsThrough = fallsThrough;
  if (fallsThrough)
    return;
  ImplicitLocOpBuilder builder = handleSemanticTerminatorOp(
      elif, "if statement with then/else that do not fall through");
  UnreachableOp::create(builder, /*isAfterUnreachableCall=*/false);
}

/// Whether the loop `op` may end before its body has run to its end, so
/// that a call in the body may never be made: a `for` over what may be
/// empty, or a loop with a way out of it (a `while` whose condition fails).
static bool mayEndWithoutBody(Operation &op) {
  if (isa<HLCF::ForOp, ParamForOp>(op))
    return true;
  if (!isa<HLCF::LoopOp>(op))
    return false;
  // Breaks of loops nested in this one are found as well. That can only make the answer more
  // cautious: a true result silences a warning and does not cause one.
  return op.walk([](HLCF::BreakOp) { return WalkResult::interrupt(); })
      .wasInterrupted();
}

// Walks in program order and warns about a self call only if no return or raise comes before it
// and no conditional statement surrounds it. For `if n == 0: return 1` followed by a self call,
// the nested return ends the search and nothing is reported; with the call first, it is.
bool LowerSemanticCF::checkSelfRecursion(Block *block, bool conditional) {
  for (Operation &op : *block) {
    if (auto call = dyn_cast<LIT::CallOp>(op)) {
      if (!conditional && selfReference &&
          call.getDirectCallee() == selfReference) {
        mlir::emitWarning(call.getLoc(),
                          "self recursive call will cause an infinite loop");
        // The search goes on, so a second unconditional self call gets its own warning.
        continue;
      }
    }
    // A raise caught by a `try` leaves the code before the call as a
    // return does.
    if (isa<Q::BROX::ReturnOp, ErrorReturnOp, TryRaiseOp>(op))
      return true;
    if (op.getNumRegions() == 0 || isa<FnOp>(op))
      continue;
    bool nested =
        conditional ||
        isa<HLCF::IfOp, ParamIfOp, HLCF::ElifOp, HLCF::SwitchOp>(op) ||
        mayEndWithoutBody(op);
    // `nested` stays true all the way down: a call inside a plain region of a conditional
    // statement is still conditional.
    for (Region &region : op.getRegions())
      if (!region.empty() && checkSelfRecursion(&region.front(), nested))
        return true;
  }
  return false;
}

//===----------------------------------------------------------------------===//
// Try statements
//===----------------------------------------------------------------------===//

/// Marks the variable of the `except` target of `tryOp` when the clause
/// never reads it: the lowered `lit.try` no longer names its variable, and
/// the raises in its body still write it.
static void markUnreadExceptTarget(TryOp tryOp) {
  if (tryOp.getSuppressWarnings() || !tryOp.getErr())
    return;
  auto decl = tryOp.getErr().getDefiningOp<VarDeclOp>();
  if (!decl || decl.getKind() != VarDeclKind::var ||
      !decl.shouldWarnAboutUnused())
    return;
  Region &except = tryOp.getExceptRegion();
  // Uses outside the except clause do not count, because the raises in the try body write the
  // variable. A use nested deeper inside the clause does.
  if (llvm::none_of(decl->getUsers(), [&](Operation *user) {
        return except.isAncestor(user->getParentRegion());
      }))
    decl->setAttr(kUnreadExceptTargetAttr, UnitAttr::get(tryOp.getContext()));
}

bool LowerSemanticCF::lowerTry(TryOp tryOp, BlockExits &exits) {
  // The regions are try, except, else and finally. The replacement built by lowerTryFinally has no
  // finally region.
  if (tryOp->getNumRegions() < 4)
    return reportMalformed(tryOp, "'lit.try' without a finally region"), false;
  // Must come before any lowering: cutting unreachable code could remove the reads of the
  // variable, and the operand naming it is dropped further down.
  markUnreadExceptTarget(tryOp);
  MLIRContext *context = tryOp.getContext();
  tryOp.setLabelAttr(
      StringAttr::get(context, "try" + std::to_string(tryCounter++)));
  bool trivialFinally = tryOp.hasTrivialFinally();

  BlockExits tryExits;
  lowerBlock(&tryOp.getTryRegion().front(), tryExits);
  if (malformed)
    return false;
  // Raises of the try body end in the except clause and are not passed outwards; breaks still
  // leave the statement.
  exits.breaks |= tryExits.breaks;

  bool exceptFalls = false;
  Block &exceptBlock = tryOp.getExceptRegion().front();
  if (tryExits.raises) {
    BlockExits inner;
    lowerBlock(&exceptBlock, inner);
    if (malformed)
      return false;
    exits.addEscapes(inner);
    exceptFalls = inner.fallsThrough;
  } else {
    // Nothing raises, so the except clause cannot run. It is not lowered at all but replaced by an
    // unreachable end, and a warning is given only when the finally is trivial and warnings are
    // not suppressed.
    Operation *first = &exceptBlock.front();
    if (!tryOp.getSuppressWarnings() && trivialFinally) {
      if (first->hasTrait<OpTrait::IsTerminator>())
        mlir::emitWarning(tryOp.getLoc(),
                          "try body doesn't raise an exception");
      else
        mlir::emitWarning(first->getLoc())
            << "'except' logic is unreachable, try doesn't raise an exception";
    }
    OpBuilder builder(first);
    UnreachableOp::create(builder, first->getLoc(), false);
    eraseOpToEndOfBlock(first);
  }

  // The try body's own fall through is not counted directly: it leads into the else clause, whose
  // end then decides. Raises in the except or else clause go to the next handler outwards, hence
  // addEscapes for both.
  bool bodyFalls = exceptFalls;
  Block &elseBlock = tryOp.getElseRegion().front();
  if (tryExits.fallsThrough) {
    BlockExits inner;
    lowerBlock(&elseBlock, inner);
    if (malformed)
      return false;
    exits.addEscapes(inner);
    bodyFalls |= inner.fallsThrough;
  } else {
    Operation *first = &elseBlock.front();
    OpBuilder builder(first);
    UnreachableOp::create(builder, first->getLoc(), false);
    if (!isa<TryYieldOp>(first))
      mlir::emitWarning(first->getLoc())
          << "'else' logic in 'try' is unreachable";
    eraseOpToEndOfBlock(first);
  }

  BlockExits finallyExits;
  // Lowered once, before it is copied, so that the copies hold finished code and its diagnostics
  // appear a single time.
  lowerBlock(&tryOp.getFinallyRegion().front(), finallyExits);
  if (malformed)
    return false;
  exits.addEscapes(finallyExits);

  tryOp->setOperands({});
  TryOp lowered = lowerTryFinally(tryOp);
  // Both parts are needed: a finally that returns ends every path, even if the try body runs to
  // its end.
  if (bodyFalls && finallyExits.fallsThrough)
    return true;
  ImplicitLocOpBuilder builder = handleSemanticTerminatorOp(
      lowered, "try statement that doesn't fall through");
  UnreachableOp::create(builder, /*isAfterUnreachableCall=*/false);
  return false;
}

/// Copies of a finally block before the exits of its statement. Parameters
/// the block declares are renamed in every copy but the first, so that each
/// copy declares its own.
class FinallyCopier {
public:
  FinallyCopier(Block &finallyBlock,
                llvm::function_ref<StringAttr(StringAttr)> makeFreshName)
      : finallyBlock(finallyBlock), makeFreshName(makeFreshName) {
    // A declaration's own parameters are collected, but nested operations inside it are skipped.
    finallyBlock.walk<WalkOrder::PreOrder>([&](Operation *op) {
      if (auto param = dyn_cast<ParamOpInterface>(op))
        param.walkDeclarations(
            [&](ParamDeclAttr decl) { declaredNames.insert(decl.getName()); });
      return isa<DeclInterface>(op) ? WalkResult::skip()
                                    : WalkResult::advance();
    });
  }

  void copyBefore(Operation *terminator);

private:
  StringAttr renamed(StringAttr name,
                     llvm::DenseMap<StringAttr, StringAttr> &renames) {
    // The first copy keeps the names, and names the block does not declare belong to the
    // surrounding code and must stay as they are.
    if (copyCounter == 0 || !declaredNames.contains(name))
      return name;
    StringAttr &entry = renames[name];
    // The map lasts for one copy, so a declaration and its references get the same new name. For a
    // parameter `N` the first copy keeps `N`, the second asks for `Nf0` and the third for `Nf1`.
    if (!entry)
      entry = makeFreshName(StringAttr::get(
          name.getContext(),
          name.getValue() + "f" + std::to_string(copyCounter - 1)));
    return entry;
  }

  Block &finallyBlock;
  // Only a reference to the callable: it has to outlive the copier.
  llvm::function_ref<StringAttr(StringAttr)> makeFreshName;
  llvm::DenseSet<StringAttr> declaredNames;
  uint64_t copyCounter = 0;
};

void FinallyCopier::copyBefore(Operation *terminator) {
  OpBuilder builder(terminator);
  // A new mapping for each copy makes its operations use each other's results, while values from
  // outside the finally block are used unchanged.
  IRMapping mapping;
  llvm::DenseMap<StringAttr, StringAttr> renames;
  AttrTypeReplacer replacer;
  replacer.addReplacement([&](ParamDeclAttr decl) -> std::optional<Attribute> {
    StringAttr name = renamed(decl.getName(), renames);
    if (name == decl.getName())
      return decl;
    return ParamDeclAttr::get(name, decl.getType());
  });
  // References are renamed along with declarations, or a renamed copy would still refer to the
  // parameter of the first one.
  replacer.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<Attribute> {
        StringAttr name = renamed(ref.getName(), renames);
        if (name == ref.getName())
          return ref;
        return ParamDeclRefAttr::get(name, ref.getType());
      });

  Operation *finallyTerminator = finallyBlock.getTerminator();
  auto cloneRenamed = [&](Operation &op) {
    Operation *clone = builder.clone(op, mapping);
    if (copyCounter != 0 && !declaredNames.empty())
      replacer.recursivelyReplaceElementsIn(clone, /*replaceAttrs=*/true,
                                            /*replaceLocs=*/true,
                                            /*replaceTypes=*/true);
  };
  for (Operation &op : finallyBlock.without_terminator())
    cloneRenamed(op);
  // A finally that leaves by itself replaces the exit it interrupted.
  if (!isa<TryYieldOp>(finallyTerminator)) {
    // For `try: return 1` with `finally: return 2` the copy brings in the second return and the
    // first is erased. The pointer passed in is dead afterwards, so each exit may be handed over
    // only once.
    cloneRenamed(*finallyTerminator);
    terminator->erase();
  }
  ++copyCounter;
}

TryOp LowerSemanticCF::lowerTryFinally(TryOp tryOp) {
  Block &finallyBlock = tryOp.getFinallyRegion().front();
  if (!tryOp.hasTrivialFinally()) {
    // The exits are collected before anything is copied; otherwise the walk would also meet the
    // terminators inside the copies.
    SmallVector<Operation *> exits;
    for (Region *region : {&tryOp.getTryRegion(), &tryOp.getExceptRegion(),
                           &tryOp.getElseRegion()})
      region->walk([&](HLCF::ControlFlowTerminator terminator) {
        Operation *parent = HLCF::getParentNode(terminator);
        // Only a jump to something outside the statement needs the finally code. A break of a loop
        // inside the try targets a descendant and is skipped, and so is a raise caught by this
        // very try. Inner statements are already lowered and each copy goes directly before the
        // exit, so inner finally code runs before outer.
        if (parent && parent != tryOp && parent->isProperAncestor(tryOp))
          exits.push_back(terminator);
      });
    auto makeFreshName = [&](StringAttr name) {
      // Gathered once for the whole function and kept for later try statements; new names are
      // added below, so two copies cannot pick the same one.
      if (!declaredInFunction) {
        declaredInFunction.emplace();
        function->walk([&](ParamOpInterface param) {
          param.walkDeclarations([&](ParamDeclAttr decl) {
            declaredInFunction->insert(decl.getName());
          });
        });
      }
      StringAttr fresh = name;
      // If `Nf0` is already declared, `Nf0_0` is tried next, then `Nf0_1`, until a name is free.
      for (unsigned suffix = 0; declaredInFunction->contains(fresh); ++suffix)
        fresh = StringAttr::get(name.getContext(),
                                name.getValue() + "_" + Twine(suffix));
      declaredInFunction->insert(fresh);
      return fresh;
    };
    FinallyCopier copier(finallyBlock, makeFreshName);
    for (Operation *exit : exits)
      copier.copyBefore(exit);
    // The paths that stay in the function. The try region's own yield gets no copy, because it
    // continues into the else clause and the code would run twice.
    for (Region *region : {&tryOp.getExceptRegion(), &tryOp.getElseRegion()})
      if (auto yield = dyn_cast<TryYieldOp>(region->front().getTerminator()))
        copier.copyBefore(yield);
  }

  OpBuilder builder(tryOp);
  // The label is carried over, as the raises already made in the body refer to it. The original
  // finally block is erased with the old operation; only its copies remain.
  auto lowered = TryOp::create(builder, tryOp.getLoc(), TypeRange(),
                               tryOp.getLabelAttr(), Value(),
                               /*suppressWarnings=*/false,
                               /*numFinallyRegions=*/0);
  lowered.getTryRegion().takeBody(tryOp.getTryRegion());
  lowered.getExceptRegion().takeBody(tryOp.getExceptRegion());
  lowered.getElseRegion().takeBody(tryOp.getElseRegion());
  tryOp.erase();
  return lowered;
}

//===----------------------------------------------------------------------===//
// Loops
//===----------------------------------------------------------------------===//

bool LowerSemanticCF::lowerLITLoop(LoopOp loop, BlockExits &exits) {
  OpBuilder builder(loop.getContext());
  // The new loop stands behind the old one, and both exist until the end: the old one still holds
  // the else region that lowerLoopBreakElse takes its code from.
  builder.setInsertionPointAfter(loop);
  auto lowered = HLCF::LoopOp::create(
      builder, loop.getLoc(), TypeRange(),
      builder.getStringAttr("_loop_" + std::to_string(loopCounter++)));
  Block *body = &lowered.getBody().emplaceBlock();
  body->getOperations().splice(body->end(),
                               loop.getBodyRegion().front().getOperations());

  Block &elseBlock = loop.getElseRegion().front();
  BlockExits elseExits;
  // Lowered before `currentLoop` changes, so a `break` in the else clause leaves the loop around
  // this one, and its exits are passed outwards.
  lowerBlock(&elseBlock, elseExits);
  if (malformed)
    return true;
  exits.addEscapes(elseExits);
  if (elseExits.fallsThrough) {
    auto yield = dyn_cast<LoopYieldOp>(elseBlock.back());
    if (!yield) {
      reportMalformed(&elseBlock.back(),
                      "the else clause of a loop must end in 'lit.loop.yield'");
      return true;
    }
    yield.erase();
    builder.setInsertionPointToEnd(&elseBlock);
    // Once moved into the body, the else code has to leave the new loop where it used to yield.
    HLCF::BreakOp::create(builder, loop.getLoc(), ValueRange(),
                          lowered.getLabelAttr());
  }

  // Saved and restored around the body, so that statements after a nested loop again refer to the
  // outer one.
  Operation *savedLoop = currentLoop;
  LoopOp savedBreakElseLoop = currentBreakElseLoop;
  currentLoop = lowered;
  currentBreakElseLoop = loop;
  BlockExits bodyExits;
  lowerBlock(body, bodyExits);
  currentLoop = savedLoop;
  currentBreakElseLoop = savedBreakElseLoop;
  if (malformed)
    return true;
  // Breaks of the body end this loop and are not passed outwards, unlike its raises.
  exits.raises |= bodyExits.raises;
  bool bodyBreaks = bodyExits.breaks;
  // The else code moved into the body leaves the loop by its break.
  if (elseExits.fallsThrough && elseBlock.empty())
    bodyBreaks = true;

  if (!bodyBreaks) {
    ImplicitLocOpBuilder after =
        handleSemanticTerminatorOp(lowered, "infinite loop");
    after.setLoc(loop.getLoc());
    UnreachableOp::create(after, /*isAfterUnreachableCall=*/false);
  }
  // An else block that was not moved into the body goes with the old loop.
  loop.erase();
  return !bodyBreaks;
}

void LowerSemanticCF::lowerLoopBreakElse(LoopBreakElseOp breakElse) {
  if (!currentBreakElseLoop)
    return reportMalformed(breakElse,
                           "'lit.loop.break.else' outside a 'lit.loop'");
  Block &elseBlock = currentBreakElseLoop.getElseRegion().front();
  // The block is emptied by the first move, so finding it empty means that the loop has a second
  // normal end, for which there is no code left.
  if (elseBlock.empty())
    return reportMalformed(breakElse, "a loop ends normally at a second place");
  // The moved code brings its own terminator, which becomes the end of this block once the marker
  // is erased.
  breakElse->getBlock()->getOperations().splice(breakElse->getIterator(),
                                                elseBlock.getOperations());
  breakElse.erase();
}

void LowerSemanticCF::lowerParamFor(ParamForOp paramFor, BlockExits &exits) {
  // Region 1 is the else clause and region 0 the body. As in lowerLITLoop the else clause is
  // lowered first, while `currentLoop` is still the outer loop.
  Region &elseRegion = paramFor->getRegion(1);
  Region &bodyRegion = paramFor->getRegion(0);
  if (!elseRegion.empty()) {
    BlockExits elseExits;
    lowerBlock(&elseRegion.front(), elseExits);
    if (malformed)
      return;
    exits.addEscapes(elseExits);
  }
  if (bodyRegion.empty())
    return;

  Operation *savedLoop = currentLoop;
  currentLoop = paramFor;
  BlockExits bodyExits;
  lowerBlock(&bodyRegion.front(), bodyExits);
  currentLoop = savedLoop;
  if (malformed)
    return;
  // Nothing is reported about the loop's end: the caller always treats the code after a
  // compile-time loop as reachable.
  exits.raises |= bodyExits.raises;

  ParamForGotoElseOp gotoElse;
  bodyRegion.walk<WalkOrder::PreOrder>([&](Operation *op) {
    // A nested function may contain loops of its own, whose markers do not belong to this one.
    if (isa<FnOp>(op))
      return WalkResult::skip();
    auto found = dyn_cast<ParamForGotoElseOp>(op);
    if (!found)
      return WalkResult::advance();
    if (gotoElse) {
      reportMalformed(op, "a compile-time loop goes to its else clause from "
                          "a second place");
      return WalkResult::interrupt();
    }
    gotoElse = found;
    return WalkResult::skip();
  });
  if (!gotoElse || malformed || elseRegion.empty())
    return;
  Block &elseBlock = elseRegion.front();
  // Only an else clause that runs to its end needs a break; one that ends in a return or raise
  // keeps its terminator.
  if (auto yield = dyn_cast<ParamYieldOp>(elseBlock.back())) {
    OpBuilder builder(yield);
    ParamForBreakOp::create(builder, yield.getLoc());
    yield.erase();
  }
  gotoElse->getBlock()->getOperations().splice(gotoElse->getIterator(),
                                               elseBlock.getOperations());
  // The else region keeps its block, now emptied by the move, so it needs a new terminator.
  OpBuilder builder = OpBuilder::atBlockEnd(&elseBlock);
  UnreachableOp::create(builder, gotoElse.getLoc(), false);
  gotoElse.erase();
}

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

struct LowerSemanticCFPass
    : Q::BROX::impl::LowerSemanticCFBase<LowerSemanticCFPass> {
  void runOnOperation() override {
    bool failedAny = false;
    // Post-order: a nested function is lowered before the one around it.
    getOperation()->walk([&](FnOp fn) {
      if (fn.getExternal() || fn.getBodyRegion().empty())
        return;
      // A failure does not end the walk, so errors of the remaining functions are reported before
      // the pass fails as a whole.
      if (!LowerSemanticCF(fn).run())
        failedAny = true;
    });
    if (failedAny)
      signalPassFailure();
  }
};

} // namespace

std::unique_ptr<Pass> Q::BROX::createLowerSemanticCF() {
  return std::make_unique<LowerSemanticCFPass>();
}
