//===- InterpretOptimization.cpp - Bodies optimised for the interpreter ---===//

#include "InterpretOptimization.h"

#include "BROX/TransformUtils/Inlining.h"
#include "BROX/Transforms/Passes.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/ADT/SmallVector.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

/// Calls inlined into one body at most: always-inline functions that call
/// each other in a cycle would otherwise be inlined forever.
static constexpr unsigned kMaxInlinedCalls = 10000;

static bool isAlwaysInline(InlineLevel level) {
  return level == InlineLevel::AlwaysInline ||
         level == InlineLevel::AlwaysInlineNoDebug ||
         level == InlineLevel::AlwaysInlineBuiltin;
}

unsigned Q::BROX::inlineAlwaysInlineCalls(FuncOp func,
                                          InlinableCalleeLookup lookupCallee) {
  if (!lookupCallee)
    return 0;
  llvm::SmallVector<BROXCallOpInterface> calls;
  auto collect = [&](Operation *root) {
    root->walk([&](BROXCallOpInterface call) { calls.push_back(call); });
  };
  collect(func);
  // Taken from the back: the calls of a body just inlined come next, so a
  // chain of calls is inlined to its end before the next call of the body.
  unsigned inlined = 0;
  while (!calls.empty() && inlined < kMaxInlinedCalls) {
    BROXCallOpInterface call = calls.pop_back_val();
    SymbolRefAttr symbol = call.getCallee() ? call.getCalleeSymbol() : nullptr;
    if (!symbol)
      continue;
    auto callee = dyn_cast_or_null<FuncOp>(lookupCallee(symbol));
    if (!callee || callee == func || callee.getBodyRegion().empty() ||
        !isAlwaysInline(callee.getInlineLevel()))
      continue;
    Location callLoc = call->getLoc();
    IRMapping mapping;
    FailureOr<InlineResult> result =
        inlineRegion(mapping, call, callee.getBodyRegion(), false);
    if (failed(result))
      continue;
    ++inlined;
    // A source location keeps the call site that `inlineRegion` recorded
    // on it: its value is the frame it names, not where it stands.
    result->container->walk([&](Operation *op) {
      if (!isa<SourceLocOp>(op))
        op->setLoc(callLoc);
    });
    collect(result->container);
    // Only the folding of a trivial container: no debug scopes are wanted.
    maybeUpdateDebugInfo(result->container, std::nullopt, result->trivial);
  }
  return inlined;
}

/// The op that holds the results of a fallible operation while the passes
/// run. It belongs to no dialect, so no pass knows it has no effect, and it
/// is gone before the copy is translated.
static constexpr StringLiteral kKeepName = "interpret.keep";

/// Whether `op` may fail when it runs although no pass would keep it once
/// its results are unused: a division by zero, a read through a bad
/// pointer. The body as written reports such a failure, so the copy must
/// run the op too.
static bool mayFailWhenDead(Operation *op) {
  if (op->getNumResults() == 0 || op->hasTrait<OpTrait::ConstantLike>() ||
      isSpeculatable(op))
    return false;
  auto effects = dyn_cast<MemoryEffectOpInterface>(op);
  if (!effects)
    return false;
  SmallVector<MemoryEffects::EffectInstance> list;
  effects.getEffects(list);
  return llvm::all_of(list, [](const MemoryEffects::EffectInstance &effect) {
    return isa<MemoryEffects::Read>(effect.getEffect());
  });
}

static void keepFallibleOps(FuncOp func) {
  OperationName keep(kKeepName, func->getContext());
  OpBuilder builder(func->getContext());
  func.getBodyRegion().walk([&](Operation *op) {
    if (!mayFailWhenDead(op))
      return;
    builder.setInsertionPointAfter(op);
    OperationState state(op->getLoc(), keep);
    state.addOperands(op->getResults());
    builder.create(state);
  });
}

/// Drops the keep ops, then the values nothing uses any more that cannot
/// fail: a value made on every iteration of a loop and never read would
/// otherwise be made, and kept by the context, on every iteration.
static void dropKeepOps(FuncOp func) {
  SmallVector<Operation *> keeps, ops;
  func.getBodyRegion().walk<WalkOrder::PreOrder>([&](Operation *op) {
    (op->getName().getStringRef() == kKeepName ? keeps : ops).push_back(op);
  });
  for (Operation *op : keeps)
    op->erase();
  // Users come after their definitions and nested ops after their parent,
  // so from the back every op is seen after everything that used it.
  for (Operation *op : llvm::reverse(ops)) {
    if (op->getNumResults() != 0 && op->use_empty() &&
        op->getNumRegions() == 0 && isMemoryEffectFree(op) &&
        isSpeculatable(op))
      op->erase();
  }
}

void Q::BROX::optimizeForInterpretation(FuncOp func,
                                        InlinableCalleeLookup lookupCallee) {
  inlineAlwaysInlineCalls(func, lookupCallee);
  keepFallibleOps(func);
  PassManager pm(func->getContext(), PassManager::getAnyOpAnchorName());
  pm.enableVerifier(false);
  pm.addPass(createCanonicalizer());
  pm.addPass(createSROA());
  pm.addPass(createMem2Reg());
  pm.addPass(createCanonicalizer());
  pm.addPass(mlir::createCSEPass());
  (void)pm.run(func);
  dropKeepOps(func);
}
