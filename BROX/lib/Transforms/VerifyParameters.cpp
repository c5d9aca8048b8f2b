//===- VerifyParameters.cpp - Check and propagate parameters --------------===//
//
// Every region of every top-level declaration gets its parameter use-def
// graph built and checked, the regions in parallel. With `simplify`, the
// graphs that verification built are reused to propagate the trivial
// parameters on the calling thread: each `brox.param.declare` is replaced
// by its value everywhere in its scope, the definitions visited in
// dependency order so that a value sees the values it depends on first.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "BROX/Support/ParallelForEach.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"
#include "Dialect/LIT/IR/LITSymbolTableContext.h"
#include "IR/Diagnostics/MLIRUtils.h"
#include "IR/Support/OpAttributes.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <utility>
#include <vector>

namespace Q::BROX {
#define GEN_PASS_DEF_VERIFYPARAMETERS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// A rewrite that fails keeps what was there: the value is left for the
/// elaborator, which reports what it cannot evaluate.
template <typename T> T substitute(ParameterEvaluator &evaluator, T value) {
  if (!value)
    return value;
  T replaced = evaluator.replace(value);
  return replaced ? replaced : value;
}

ParamDeclAttr substituteDecl(ParameterEvaluator &evaluator,
                             ParamDeclAttr decl) {
  auto replaced = evaluator.replace(decl);
  if (!replaced)
    llvm::report_fatal_error("parameter declaration did not substitute to a "
                             "declaration");
  return replaced;
}

void processOp(Operation *op, ParameterEvaluator &evaluator) {
  (void)replaceAttrs(
      op, [&](Attribute attr) { return substitute(evaluator, attr); });
  for (OpResult result : op->getResults())
    result.setType(substitute(evaluator, result.getType()));
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    for (BlockArgument arg : region.front().getArguments())
      arg.setType(substitute(evaluator, arg.getType()));
  }
}

Location substituteLoc(ParameterEvaluator &evaluator, Location loc) {
  // Most ops have a file range of their own, which names no parameter: it
  // is not worth a place in the evaluator's memo.
  if (isa<FileLineColRange>(loc))
    return loc;
  // An inlined op's location pairs the callee's, which every copy of the
  // callee shares, with the call's own: each copy's pair is new to the memo,
  // its parts are not. The parts are rewritten as the pair's rewrite would
  // rewrite them.
  if (auto callSite = dyn_cast<CallSiteLoc>(loc)) {
    auto callee = evaluator.replace(LocationAttr(callSite.getCallee()));
    Location caller = callSite.getCaller();
    LocationAttr replacedCaller = isa<FileLineColRange>(caller)
                                      ? LocationAttr(caller)
                                      : evaluator.replace(LocationAttr(caller));
    if (!callee || !replacedCaller)
      return loc;
    if (callee == callSite.getCallee() && replacedCaller == caller)
      return loc;
    return CallSiteLoc::get(callee, replacedCaller);
  }
  return substitute(evaluator, LocationAttr(loc));
}

void propagateTrivialParameters(Region &region, ParameterUseDefGraph &graph,
                                ParameterUseDefGraph &rootGraph,
                                ParameterEvaluator evaluator) {
  Operation *topParent = rootGraph.getOwner();
  Operation *parent = region.getParentOp();

  // Each defining op once, at the place of the last parameter it defines.
  llvm::SetVector<Operation *> definers;
  for (StringAttr name : llvm::reverse(graph.getOrderedParams())) {
    auto found = graph.getDefinitions().find(name);
    if (found == graph.getDefinitions().end() || !found->second.op)
      llvm::report_fatal_error("defined parameter without definition");
    definers.insert(found->second.op);
  }
  for (Operation *op : llvm::reverse(definers)) {
    if (auto decl = dyn_cast<DeclInterface>(op); decl && op == parent) {
      // The declaration's own inputs stay symbolic inside it.
      for (ParamDeclAttr input : decl.getInputParams()) {
        ParamDeclAttr replaced = substituteDecl(evaluator, input);
        evaluator.setDeclBinding(replaced, ParamDeclRefAttr::get(replaced));
      }
      if (op != topParent)
        processOp(op, evaluator);
      continue;
    }
    if (auto declare = dyn_cast<ParamDeclareOp>(op)) {
      TypedAttr value = declare.getValue();
      if (!isa<DeferredAttr>(value))
        value = substitute(evaluator, value);
      ParamDeclAttr decl = substituteDecl(evaluator, declare.getParamDecl());
      evaluator.setDeclBinding(decl, value);
      declare.erase();
      continue;
    }
    auto paramOp = dyn_cast<ParamOpInterface>(op);
    if (!paramOp)
      llvm::report_fatal_error("parameter defined by an operation that is "
                               "neither a declaration nor a parameter op");
    paramOp.walkDefinitions([&](ParamDeclAttr decl, const ParamDefValue &) {
      ParamDeclAttr replaced = substituteDecl(evaluator, decl);
      evaluator.setDeclBinding(replaced, ParamDeclRefAttr::get(replaced));
    });
    if (!isa<ParamDeclareRegionOp>(op))
      processOp(op, evaluator);
  }

  // Every binding is made: an op that holds what an earlier one held is
  // substituted alike. Calls repeat their callee.
  ReplacedOps substituted;
  for (Operation *op : graph.getParamOps()) {
    (void)substituted.replace(
        op, [&](Operation *target) { processOp(target, evaluator); });
    if (auto rebind = dyn_cast<RebindOp>(op)) {
      if (rebind->getResult(0).getType() == rebind->getOperand(0).getType()) {
        rebind->getResult(0).replaceAllUsesWith(rebind->getOperand(0));
        rebind->erase();
      }
      continue;
    }
    if (auto user = dyn_cast<GeneratorUserOpInterface>(op)) {
      if (auto callee =
              dyn_cast_if_present<SymbolConstantAttr>(user.getCallee())) {
        IRRewriter rewriter(op->getContext());
        rewriter.setInsertionPoint(op);
        user.concretizeCallee(rewriter, callee);
      }
    }
  }

  // What an op implements follows from its name: each name is asked once.
  struct Kind {
    bool inlinedScoped = false;
    bool declaration = false;
  };
  llvm::DenseMap<OperationName, Kind> kinds;
  OpRegionBlockWalker walker;
  walker.opCallback = [&](Operation *op) {
    auto [known, inserted] = kinds.try_emplace(op->getName());
    Kind &kind = known->second;
    if (inserted)
      kind = {isa<DebugInfo::InlinedSubprogramScoped>(op),
              isa<DeclInterface>(op)};
    if (kind.inlinedScoped)
      if (std::optional<Location> callLoc = DebugInfo::Impl::getCallLocAttr(op))
        DebugInfo::Impl::setCallLocAttr(op, substituteLoc(evaluator, *callLoc));
    // A nested declaration's locations are its own region's business.
    if (kind.declaration)
      return WalkResult::skip();
    op->setLoc(substituteLoc(evaluator, op->getLoc()));
    return WalkResult::advance();
  };
  walker.blockCallback = [&](Block *block) {
    for (BlockArgument arg : block->getArguments())
      arg.setLoc(substituteLoc(evaluator, arg.getLoc()));
    return WalkResult::advance();
  };
  walker.walk(&region);
  if (parent != topParent && isa<DeclInterface>(parent))
    parent->setLoc(substituteLoc(evaluator, parent->getLoc()));

  for (Region *nested : graph.getNestedRegions()) {
    ParameterUseDefGraph *nestedGraph = rootGraph.getNestedGraph(nested);
    if (!nestedGraph)
      llvm::report_fatal_error("nested region without a parameter graph");
    propagateTrivialParameters(*nested, *nestedGraph, rootGraph, evaluator);
  }
}

struct VerifyParametersPass
    : Q::BROX::impl::VerifyParametersBase<VerifyParametersPass> {
  using VerifyParametersBase::VerifyParametersBase;

  void runOnOperation() override {
    ModuleOp module = getOperation();
    auto &symbolTables = getAnalysis<SymbolTableAnalysis>();
    auto &cache = getAnalysis<ParameterCollector::Analysis>();
    bool cacheHadEntries = cache.size() != 0;

    std::vector<std::pair<Region *, size_t>> work;
    for (Operation &op : module.getBody()->getOperations())
      if (isa<DeclInterface>(op))
        for (Region &region : op.getRegions())
          work.emplace_back(&region, work.size());

    LockedSymbolTableCollection lockedTables(symbolTables.getSymbolTables());
    LIT::LITSymTabEvaluationContext context(module, lockedTables);
    std::vector<ParameterUseDefGraph> graphs;
    if (simplify) {
      graphs.reserve(work.size());
      for (size_t i = 0; i < work.size(); ++i)
        graphs.emplace_back(nullptr);
    }

    auto verifyOne = [&](const std::pair<Region *, size_t> &item,
                         ParameterCollector::Analysis &workerCache) {
      ParameterUseDefGraph graph(item.first);
      if (failed(graph.verify(&context, workerCache)))
        return failure();
      if (simplify)
        graphs[item.second] = std::move(graph);
      return success();
    };
    auto mergeCaches =
        [&](ParameterCollector::Analysis &into,
            llvm::MutableArrayRef<ParameterCollector::Analysis> copies) {
          // Copies of an empty cache are only worth their entries when the
          // module cache was already in use.
          if (!cacheHadEntries)
            return;
          for (ParameterCollector::Analysis &copy : copies)
            into.mergeMissing(copy);
        };
    if (failed(Q::failableParallelForEach(&getContext(), work, verifyOne, cache,
                                          mergeCaches)))
      return signalPassFailure();

    if (!simplify) {
      markAllAnalysesPreserved();
      return;
    }
    for (auto &[region, index] : work) {
      ParameterEvaluator evaluator{ArrayRef<ParamDeclAttr>(),
                                   ArrayRef<TypedAttr>()};
      evaluator.setContext(&context);
      propagateTrivialParameters(*region, graphs[index], graphs[index],
                                 std::move(evaluator));
    }
  }
};

} // namespace
