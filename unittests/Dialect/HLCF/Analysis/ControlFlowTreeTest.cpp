//===- ControlFlowTreeTest.cpp --------------------------------------------===//

#include "Dialect/HLCF/Analysis/ControlFlowTree.h"

#include "../HLCFTestContext.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/AnalysisManager.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::HLCF;

namespace {

// Checks the tree built over nested control-flow nodes and the analysis that keeps such trees by
// root. The tests parse IR text with parseRoots, build trees from the nodes it returns, and
// compare nodes and targets as readable strings. The roots point into the module held by the
// fixture, so a second parse in the same test would leave earlier roots dangling. The last tests
// cover how the analysis is invalidated and how malformed input stops the program.
class ControlFlowTreeTest : public ::testing::Test {
protected:
  ControlFlowTreeTest() : context(mlir::MLIRContext::Threading::DISABLED) {
    Testing::setUpTestHLCFContext(context);
  }

  /// Parses a module and returns the nodes directly in its first function's
  /// body, the roots of the trees.
  std::vector<ControlFlowNode> parseRoots(llvm::StringRef text,
                                          bool verify = true) {
    // With verify false, IR whose exits have no fitting node still parses, which the death test
    // needs.
    mlir::ParserConfig config(&context, verify);
    module = mlir::parseSourceString<mlir::ModuleOp>(text, config);
    EXPECT_TRUE(module) << text.str();
    std::vector<ControlFlowNode> roots;
    // The expectation above does not stop the test, so a failed parse returns an empty list here
    // instead of dereferencing null. Tests that use the roots assert their number first.
    if (!module)
      return roots;
    mlir::Operation &func = module->getBody()->front();
    // Only the first block of the function body is scanned, without descending: a loop that holds
    // an if gives one root, not two.
    for (mlir::Operation &op : func.getRegion(0).front())
      if (auto node = llvm::dyn_cast<ControlFlowNode>(op))
        roots.push_back(node);
    return roots;
  }

  /// Each node as "name" or "name 'label'" (a loop's label).
  static std::vector<std::string> describeNodes(const ControlFlowTree &tree) {
    std::vector<std::string> result;
    for (ControlFlowNode node : tree.nodes) {
      std::string text = node->getName().getStringRef().str();
      if (auto label = node->getAttrOfType<mlir::StringAttr>("label"))
        text += " '" + label.str() + "'";
      result.push_back(text);
    }
    return result;
  }

  /// Each entry as "node: target, ...", a target as "region N" or "exit",
  /// with "/k" for k forwarded values, and the terminator's name.
  static std::vector<std::string> describeTargets(const ControlFlowTree &tree) {
    std::vector<std::string> result;
    // The number is the node's position in `nodes`, and entries keep their stored order. A node
    // has one entry for each terminator that serves it, so "0: region 0/1" and "0: exit/1" can
    // both appear.
    for (const auto &[nodeId, targets] : tree.targets) {
      std::string text = std::to_string(nodeId) + ":";
      for (const ControlFlowTarget &target : targets) {
        // An entry without targets prints as its number and colon alone, such as "2:".
        text += target.isExit() ? " exit"
                                : " region " + std::to_string(*target.target);
        if (!target.forwardedValues.empty())
          text += "/" + std::to_string(target.forwardedValues.size());
      }
      result.push_back(text);
    }
    return result;
  }

  // Members are destroyed in reverse order, so the module goes before the context that holds its
  // types and attributes. Swapping these two lines would break that.
  mlir::MLIRContext context;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

using Strings = std::vector<std::string>;

// Both branches leave the function instead of serving the if, so the tree has its one node and no
// target entries.
TEST_F(ControlFlowTreeTest, ReturnsAreNoEntries) {
  auto roots = parseRoots(R"mlir(
    test_hlcf.func {
      %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      hlcf.if %c {
        test_hlcf.return
      } else {
        test_hlcf.return
      }
      test_hlcf.return
    }
  )mlir");
  ASSERT_EQ(roots.size(), 1u);
  ControlFlowTree tree(roots[0]);
  EXPECT_EQ(describeNodes(tree), Strings{"hlcf.if"});
  EXPECT_TRUE(tree.targets.empty());
}

// The break stands before the continue in the text, yet the continue's entry comes first because
// it ends the loop's own body. It reads "0: region 0/1", back into the body with one value. Then
// come the terminators inside the if: the break as "0: exit/1" and the yield as "1: exit".
TEST_F(ControlFlowTreeTest, ANodesOwnTerminatorsComeFirst) {
  auto roots = parseRoots(R"mlir(
    test_hlcf.func {
      %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      %i0 = test_hlcf.constant 0 : index
      %r = hlcf.loop (%i = %i0 : index) -> index {
        hlcf.if %c {
          hlcf.break %i : index
        } else {
          hlcf.yield
        }
        hlcf.continue %i : index
      }
      test_hlcf.return
    }
  )mlir");
  ASSERT_EQ(roots.size(), 1u);
  ControlFlowTree tree(roots[0]);
  EXPECT_EQ(describeNodes(tree), (Strings{"hlcf.loop", "hlcf.if"}));
  // The break inside the if belongs to the loop.
  EXPECT_EQ(describeTargets(tree),
            (Strings{"0: region 0/1", "0: exit/1", "1: exit"}));
  // The forwarded values are the terminators' own operands.
  mlir::Value iterArg = roots[0]->getRegion(0).front().getArgument(0);
  // Entry 0 is the continue and entry 1 the break; both pass on %i, the body's block argument.
  EXPECT_EQ(tree.targets[0].second[0].forwardedValues[0], iterArg);
  EXPECT_EQ(tree.targets[1].second[0].forwardedValues[0], iterArg);
}

// Nodes are numbered from the outside in: outer loop 0, inner loop 1, if 2. The direct breaks of
// the loops give "0: exit/1" and "1: exit". Inside the if, the labelled break passes over node 1
// and is entered under node 0 with its value, and the yield stays with node 2.
TEST_F(ControlFlowTreeTest, LabelledBreaksFindTheirLoop) {
  auto roots = parseRoots(R"mlir(
    test_hlcf.func {
      %a = test_hlcf.constant 1 : i64
      %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      %r = hlcf.loop "outer" () -> i64 {
        hlcf.loop {
          hlcf.if %c {
            hlcf.break "outer" %a : i64
          } else {
            hlcf.yield
          }
          hlcf.break
        }
        hlcf.break %a : i64
      }
      test_hlcf.return %r : i64
    }
  )mlir");
  ASSERT_EQ(roots.size(), 1u);
  ControlFlowTree tree(roots[0]);
  EXPECT_EQ(describeNodes(tree),
            (Strings{"hlcf.loop 'outer'", "hlcf.loop", "hlcf.if"}));
  EXPECT_EQ(describeTargets(tree),
            (Strings{"0: exit/1", "1: exit", "0: exit/1", "2: exit"}));
}

// A node is numbered before its descendants and those before its next sibling: the loop is 0, the
// first if 1, the if nested in it 2, the second if 3. The first if and its subtree thus fill the
// run 1 to 2. The two "1: exit" entries are its two yields, and the final "0: exit" is the break
// in the second if.
TEST_F(ControlFlowTreeTest, SiblingSubtreesAreContiguous) {
  auto roots = parseRoots(R"mlir(
    test_hlcf.func {
      %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      hlcf.loop {
        hlcf.if %c {
          hlcf.if %c {
            hlcf.yield
          } else {
            brox.unreachable
          }
          hlcf.yield
        } else {
          hlcf.yield
        }
        hlcf.if %c {
          hlcf.yield
        } else {
          hlcf.break
        }
        test_hlcf.wrapper {
          hlcf.if %c {
            hlcf.yield
          } else {
            hlcf.yield
          }
        }
        hlcf.continue
      }
      test_hlcf.return
    }
  )mlir");
  ASSERT_EQ(roots.size(), 1u);
  ControlFlowTree tree(roots[0]);
  // The if inside the wrapper, which is no node, is not part of the tree.
  EXPECT_EQ(describeNodes(tree),
            (Strings{"hlcf.loop", "hlcf.if", "hlcf.if", "hlcf.if"}));
  // An unreachable end belongs to the innermost node and has no target.
  EXPECT_EQ(describeTargets(tree),
            (Strings{"0: region 0", "1: exit", "1: exit", "2: exit",
                     "2:", "3: exit", "0: exit"}));
}

TEST_F(ControlFlowTreeTest, TheAnalysisKeepsOneTreePerRoot) {
  std::string text = R"mlir(
    test_hlcf.func {
      %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      hlcf.loop {
        hlcf.continue
      }
  )mlir";
  // Four further roots make the analysis store more trees while the test holds a reference to the
  // first, which would show storage that moves its elements as it grows.
  for (int i = 0; i < 4; ++i)
    text += "hlcf.if %c {\n hlcf.yield\n } else {\n hlcf.yield\n }\n";
  text += "test_hlcf.return\n}\n";
  auto roots = parseRoots(text);
  ASSERT_EQ(roots.size(), 5u);
  ControlFlowTreeAnalysis analysis(module->getOperation());
  ControlFlowTree &loopTree = analysis.getOrCreate(roots[0]);
  EXPECT_EQ(&analysis.getOrCreate(roots[0]), &loopTree);
  // Later trees leave the first one where it is.
  for (ControlFlowNode root : llvm::drop_begin(roots))
    EXPECT_EQ(analysis.getOrCreate(root).nodes.size(), 1u);
  EXPECT_EQ(&analysis.getOrCreate(roots[0]), &loopTree);
  EXPECT_EQ(describeTargets(loopTree), Strings{"0: region 0"});

  // The reference loopTree belongs to the erased tree and must not be used from here on; the tree
  // is asked for again instead.
  analysis.erase(roots[0]);
  EXPECT_FALSE(analysis.contains(roots[0]));
  EXPECT_TRUE(analysis.contains(roots[1]));
  EXPECT_EQ(describeTargets(analysis.getOrCreate(roots[0])),
            Strings{"0: region 0"});
}

TEST_F(ControlFlowTreeTest, TheAnalysisIsDroppedUnlessPreserved) {
  // Called for the module it stores; the function holds no nodes, so the returned list is empty
  // and ignored.
  parseRoots("test_hlcf.func {\n test_hlcf.return\n}");
  mlir::ModuleAnalysisManager moduleAnalyses(module->getOperation(), nullptr);
  mlir::AnalysisManager analyses = moduleAnalyses;
  (void)analyses.getAnalysis<ControlFlowTreeAnalysis>();
  EXPECT_TRUE(analyses.getCachedAnalysis<ControlFlowTreeAnalysis>());

  // The preserving call has to come first. A default-constructed set preserves nothing, so the
  // second invalidate drops the cached analysis, and nothing would be left to preserve after it.
  mlir::detail::PreservedAnalyses preserved;
  preserved.preserve<ControlFlowTreeAnalysis>();
  analyses.invalidate(preserved);
  EXPECT_TRUE(analyses.getCachedAnalysis<ControlFlowTreeAnalysis>());

  analyses.invalidate(mlir::detail::PreservedAnalyses());
  EXPECT_FALSE(analyses.getCachedAnalysis<ControlFlowTreeAnalysis>());
}

using ControlFlowTreeDeathTest = ControlFlowTreeTest;

// The continue stands in an if with no loop around it, so the search for its node runs out.
// EXPECT_DEATH runs its statement in a child process, so the module is still usable for the second
// check.
TEST_F(ControlFlowTreeDeathTest, MalformedNestsStop) {
  auto roots = parseRoots(R"mlir(
    test_hlcf.func {
      %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      hlcf.if %c {
        hlcf.continue
      } else {
        hlcf.yield
      }
      test_hlcf.return
    }
  )mlir",
                          /*verify=*/false);
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_DEATH(ControlFlowTree tree(roots[0]),
               "a control-flow terminator that no enclosing node accepts");
  // The function itself is no control-flow node, unlike the if inside it.
  mlir::Operation *notANode = &module->getBody()->front();
  EXPECT_DEATH(ControlFlowTree tree(notANode),
               "the root of a control-flow tree must be a control-flow node");
}

} // namespace
