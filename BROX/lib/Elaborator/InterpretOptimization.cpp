//===- InterpretOptimization.cpp - Bodies optimised for the interpreter ---===//

#include "InterpretOptimization.h"

#include "BROX/TransformUtils/Inlining.h"
#include "BROX/Transforms/Passes.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/IRMapping.h"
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

void Q::BROX::optimizeForInterpretation(FuncOp func,
                                        InlinableCalleeLookup lookupCallee) {
  inlineAlwaysInlineCalls(func, lookupCallee);
  PassManager pm(func->getContext(), PassManager::getAnyOpAnchorName());
  pm.enableVerifier(false);
  pm.addPass(createCanonicalizer());
  pm.addPass(createSROA());
  pm.addPass(createMem2Reg());
  pm.addPass(createCanonicalizer());
  pm.addPass(mlir::createCSEPass());
  (void)pm.run(func);
}
