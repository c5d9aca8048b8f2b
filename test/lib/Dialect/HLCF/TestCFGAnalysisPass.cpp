//===- TestCFGAnalysisPass.cpp - Prints the edges of structured IR -------===//
//
// For each tagged operation in walk order (pre-order), one line per point of
// a node and one for the successors of a node or terminator:
//
//   loop exit <- b1 b2
//   loop region 0 <- c1 loop
//   b1 -> loop exit
//   loop -> loop region 0
//
// Operations are named by their "tag" string attribute; an untagged one
// prints as "?" followed by its name.
//
//===----------------------------------------------------------------------===//

#include "TestPasses.h"

#include "Dialect/HLCF/Analysis/CFGAnalysis.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/Pass/Pass.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace Q::HLCF;

namespace {

void printName(llvm::raw_ostream &os, Operation *op) {
  if (auto tag = op->getAttrOfType<StringAttr>("tag"))
    os << tag.getValue();
  else
    os << '?' << op->getName();
}

void printPoint(llvm::raw_ostream &os, const CFGNode &point) {
  printName(os, point.node);
  if (point.region)
    os << " region " << *point.region;
  else
    os << " exit";
}

struct TestCFGAnalysisPass : PassWrapper<TestCFGAnalysisPass, OperationPass<>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestCFGAnalysisPass)

  StringRef getArgument() const final { return "test-cfg-analysis"; }
  StringRef getDescription() const final {
    return "Print the control-flow edges of structured operations";
  }

  void runOnOperation() override {
    auto &cfg = getAnalysis<CFGAnalysis>();
    llvm::raw_ostream &os = llvm::outs();
    getOperation()->walk<WalkOrder::PreOrder>([&](Operation *op) {
      if (!op->hasAttr("tag"))
        return;
      if (auto node = llvm::dyn_cast<ControlFlowNode>(op)) {
        auto printPredecessors = [&](std::optional<unsigned> region) {
          CFGNode point{node, region};
          printPoint(os, point);
          os << " <-";
          auto it = cfg.predecessors.find(point);
          if (it == cfg.predecessors.end()) {
            os << " (missing)\n";
            return;
          }
          for (Operation *from : it->second) {
            os << ' ';
            printName(os, from);
          }
          os << '\n';
        };
        printPredecessors(std::nullopt);
        for (unsigned region = 0; region != op->getNumRegions(); ++region)
          printPredecessors(region);
      }
      printName(os, op);
      auto it = cfg.successors.find(op);
      if (it == cfg.successors.end()) {
        os << " (no successors)\n";
        return;
      }
      os << " ->";
      const char *separator = " ";
      for (const CFGNode &point : it->second) {
        os << separator;
        printPoint(os, point);
        separator = ", ";
      }
      os << '\n';
    });
    markAllAnalysesPreserved();
  }
};

} // namespace

void Q::HLCF::Testing::registerTestCFGAnalysisPass() {
  PassRegistration<TestCFGAnalysisPass>();
}
