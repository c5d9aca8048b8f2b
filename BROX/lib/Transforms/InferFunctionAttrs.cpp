//===- InferFunctionAttrs.cpp - Convergence through the call graph --------===//
//
// A function is convergent when it holds an operation that must not be made
// control-dependent on more or fewer threads, or calls a convergent
// function. Components of the call graph are settled callees first.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "PassDevice.h"

#include "BROX/TransformUtils/SCCUtils.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "llvm/IR/Attributes.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/LLVMContext.h"

#include <optional>

namespace Q::BROX {
#define GEN_PASS_DEF_INFERFUNCTIONATTRS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

struct CallGraphNode : SCCNode<CallGraphNode, FuncOp, BROXCallOpInterface> {
  // The flag a function carries already is read here, before any task
  // runs: rewrites of callees set it while callers are analysed.
  explicit CallGraphNode(FuncOp op)
      : SCCNode(op), convergent(op && op.getConvergent()) {}

  /// Only ever goes from false to true.
  bool convergent;
};

class CallGraph : public SCCGraph<CallGraph, CallGraphNode, false> {
public:
  CallGraph(const SymbolTable &symbols, const TargetLowering *lowering)
      : symbols(symbols), lowering(lowering) {}

  bool doAnalysis(CallGraphNode &node) {
    if (node.convergent)
      return false;
    // Made at the first intrinsic call: most functions have none, and a
    // context costs more to make than the walk.
    std::optional<llvm::LLVMContext> llvmContext;
    WalkResult found = node.op->walk([&](Operation *op) {
      return makesConvergent(op, llvmContext) ? WalkResult::interrupt()
                                              : WalkResult::advance();
    });
    node.convergent = found.wasInterrupted();
    return node.convergent;
  }

  void doRewrite(const CallGraphNode &node) {
    if (node.convergent)
      FuncOp(node.op).setConvergent(true);
  }

private:
  bool makesConvergent(Operation *op,
                       std::optional<llvm::LLVMContext> &llvmContext) {
    if (lowering && lowering->isConvergentOp(op))
      return true;
    if (auto intrinsic = dyn_cast<POP::CallLLVMIntrinsicOp>(op)) {
      auto name = dyn_cast_if_present<StringAttr>(intrinsic.getIntrin());
      if (!name)
        return false;
      llvm::Intrinsic::ID id = llvm::Intrinsic::lookupIntrinsicID(name);
      if (id == llvm::Intrinsic::not_intrinsic)
        return false;
      if (!llvmContext)
        llvmContext.emplace();
      return llvm::Intrinsic::getFnAttributes(*llvmContext, id)
          .hasAttribute(llvm::Attribute::Convergent);
    }
    if (auto call = dyn_cast<CallOp>(op)) {
      SymbolRefAttr symbol = cast<BROXCallOpInterface>(op).getCalleeSymbol();
      if (!symbol)
        return false;
      if (!isa<FlatSymbolRefAttr>(symbol))
        llvm::report_fatal_error("call op not using flat symbol references");
      // A callee that is no function of the module has no node, and says
      // nothing.
      CallGraphNode *callee =
          lookupNode(symbols.lookup(symbol.getRootReference()));
      return callee && callee->convergent;
    }
    return false;
  }

  const SymbolTable &symbols;
  const TargetLowering *lowering;
};

struct InferFunctionAttrsPass
    : BROX::impl::InferFunctionAttrsBase<InferFunctionAttrsPass> {
  void getDependentDialects(DialectRegistry &registry) const override {
    // The process context is reached through `Q`, which must not be loaded
    // while passes run.
    registry.insert<QDialect>();
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    PassDevice device = getPassDevice(getContext());
    const SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    const TargetLowering *lowering = nullptr;
    if (TargetInfoAttr target = lookupTargetInfo(module))
      lowering = lookupTargetLowering(target.getTriple());

    CallGraph graph(symbols, lowering);
    graph.build(module, symbols);
    graph.formSCCs();
    graph.run(device.device);
    markAnalysesPreserved<SymbolTableAnalysis>();
  }
};

} // namespace

std::unique_ptr<Pass> BROX::createInferFunctionAttrs() {
  return std::make_unique<InferFunctionAttrsPass>();
}
