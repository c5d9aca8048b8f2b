//===- RegionRewriteDriverTest.cpp - The deep-region driver as MLIR's -----===//
//
// The deep-region driver and MLIR's region driver rewrite a copy each of the
// same function with the canonicalizer's patterns and a pattern that notes
// every operation the driver tries, before any other pattern: the two must
// leave the same function and try the same operations. MLIR's driver puts
// every ancestor of a changed operation back on its worklist at once, a walk
// up the whole nest at each change; the deep-region one tries them again
// once its worklist is empty, and its walk up stops at the first ancestor
// already due, so an elif chain whose every arm changes costs it tries
// linear in the arms.
// The cases are a body of conditional exits, which the rounds after the
// first see nested as deep as the body is long; constants repeated in
// nested regions, which the folder of each round merges and hoists while
// the worklist is filled, with operations left dead; an elif chain nested
// one conditional per arm, each arm with constants of its own and shared;
// a chain of comparisons nested one conditional per link, whose static
// conditionals flatten from the innermost out; and a region with a block
// nothing branches to, which a round erases before its rewrites. The
// functions are compared with their locations, which a hoisted or merged
// constant loses.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/RegionRewriteDriver.h"
#include "BROX/Transforms/Passes.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "IR/Support/RewriteFacts.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Rewrite/FrozenRewritePatternSet.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"

#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace mlir;

namespace {

/// Notes each operation it is tried on, by name and `n` attribute, and
/// declines; its benefit puts it before every other pattern.
struct NoteTried : RewritePattern {
  NoteTried(MLIRContext *context, std::vector<std::string> &tried)
      : RewritePattern(MatchAnyOpTypeTag(), /*benefit=*/1000, context),
        tried(tried) {}

  LogicalResult matchAndRewrite(Operation *op,
                                PatternRewriter &) const override {
    std::string entry = op->getName().getStringRef().str();
    if (auto n = op->getAttrOfType<IntegerAttr>("n"))
      entry += "#" + std::to_string(n.getInt());
    tried.push_back(entry);
    return failure();
  }

  std::vector<std::string> &tried;
};

struct Outcome {
  std::vector<std::string> tried;
  std::string function;
  /// How deep the nest of regions in the function was after the rewrite.
  unsigned depth = 0;
  /// How often the patterns asked for a fact they keep (MLIR's driver with
  /// facts only).
  uint64_t questions = 0;
};

/// Ends the facts of MLIR's driver at every change of the control structure
/// it is told of, as the deep-region driver ends its own.
struct FactsListener : RewriterBase::Listener {
  void notifyOperationInserted(Operation *, OpBuilder::InsertPoint) override {
    facts.changed();
  }
  void notifyOperationModified(Operation *op) override {
    if (op->hasTrait<OpTrait::IsTerminator>() || op->getNumRegions() != 0)
      facts.changed();
  }
  void notifyOperationReplaced(Operation *, ValueRange) override {
    facts.changed();
  }
  void notifyOperationErased(Operation *) override { facts.changed(); }
  void notifyBlockInserted(Block *, Region *, Region::iterator) override {
    facts.changed();
  }
  void notifyBlockErased(Block *) override { facts.changed(); }
  Q::RewriteFacts facts;
};

/// Which driver rewrites: MLIR's, MLIR's keeping the patterns' facts, or
/// the deep-region one.
enum class Driver { MLIR, MLIRWithFacts, DeepRegion };

GreedyRewriteConfig canonicalizerConfig() {
  GreedyRewriteConfig config;
  config.setUseTopDownTraversal(false)
      .setRegionSimplificationLevel(GreedySimplifyRegionLevel::Disabled)
      .setMaxIterations(10)
      .setMaxNumRewrites(GreedyRewriteConfig::kNoLimit)
      .setStrictness(GreedyRewriteStrictness::AnyOp)
      .enableFolding(true)
      .enableConstantCSE(true);
  return config;
}

/// Rewrites the first function of `source` with `driver`.
Outcome rewrite(const std::string &source, Driver driver) {
  DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  context.allowUnregisteredDialects();
  context.loadAllAvailableDialects();
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(source, ParserConfig(&context));
  Outcome outcome;
  if (!module) {
    ADD_FAILURE() << "the case does not parse";
    return outcome;
  }
  RewritePatternSet set(&context);
  for (Dialect *dialect : context.getLoadedDialects())
    dialect->getCanonicalizationPatterns(set);
  for (RegisteredOperationName name : context.getRegisteredOperations())
    name.getCanonicalizationPatterns(set, &context);
  Q::BROX::populateCanonicalizerPatterns(set);
  set.add<NoteTried>(&context, outcome.tried);
  FrozenRewritePatternSet patterns(std::move(set));

  Operation *function = &module->getBody()->front();
  Region &body = function->getRegion(0);
  GreedyRewriteConfig config = canonicalizerConfig();
  FactsListener listener;
  if (driver == Driver::DeepRegion) {
    (void)Q::BROX::applyPatternsToDeepRegion(body, patterns, config);
  } else if (driver == Driver::MLIRWithFacts) {
    Q::RewriteFacts::Scope scope(listener.facts);
    config.setScope(&body).setListener(&listener);
    (void)applyPatternsGreedily(body, patterns, config);
    outcome.questions = listener.facts.questionsAsked();
  } else {
    config.setScope(&body);
    (void)applyPatternsGreedily(body, patterns, config);
  }
  llvm::raw_string_ostream os(outcome.function);
  function->print(os, OpPrintingFlags().printGenericOpForm().enableDebugInfo());
  function->walk([&](Operation *op) {
    unsigned depth = 0;
    for (Operation *at = op; at != function; at = at->getParentOp())
      ++depth;
    outcome.depth = std::max(outcome.depth, depth);
  });
  return outcome;
}

/// A function of `count` conditional exits, each followed by the work of a
/// line with a constant of its own and one shared by all.
std::string conditionalExits(unsigned count) {
  std::string body;
  for (unsigned i = 0; i != count; ++i) {
    std::string n = std::to_string(i);
    body += "  %e" + n + " = \"test.call\"() {n = " + n +
            "} : () -> !brox.scalar<bool>\n"
            "  hlcf.if %e" +
            n +
            " {\n"
            "    \"test.cleanup\"() {n = " +
            n +
            "} : () -> ()\n"
            "    %t = brox.param.constant: scalar<bool> = <true>\n"
            "    brox.return %t : !brox.scalar<bool>\n"
            "  } else {\n"
            "    hlcf.yield\n"
            "  }\n"
            "  %k" +
            n + " = index.constant " + n +
            "\n"
            "  %one" +
            n +
            " = index.constant 1\n"
            "  %s" +
            n + " = index.add %k" + n + ", %one" + n +
            "\n"
            "  \"test.work\"(%s" +
            n + ") {n = " + n + "} : (index) -> ()\n";
  }
  return "brox.func @f() -> !brox.scalar<bool> {\n" + body +
         "  %f = brox.param.constant: scalar<bool> = <false>\n"
         "  brox.return %f : !brox.scalar<bool>\n"
         "}\n";
}

/// An `if` of `arms` arms nested as the lowering nests an elif chain: arm
/// i tests the constant i, and hands it and 1 to an opaque use.
std::string elifChain(unsigned arms) {
  std::string body, close;
  for (unsigned i = 0; i != arms; ++i) {
    std::string n = std::to_string(i);
    body += "  %k" + n + " = index.constant " + n + " loc(\"k" + n +
            "\")\n"
            "  %c" +
            n + " = \"test.equal\"(%x, %k" + n +
            ") : (index, index) -> !brox.scalar<bool>\n"
            "  hlcf.if %c" +
            n +
            " {\n"
            "    %one = index.constant 1 loc(\"one" +
            n +
            "\")\n"
            "    \"test.use\"(%k" +
            n + ", %one) {n = " + n +
            "} : (index, index) -> ()\n"
            "    hlcf.yield\n"
            "  } else {\n";
    close = "    hlcf.yield\n  }\n" + close;
  }
  return "brox.func @e(%x: index) {\n" + body + close +
         "  brox.return\n"
         "}\n";
}

/// An elif chain of `arms` arms nested as above whose conditionals answer
/// `%x` in the last arm and the inner conditional's answer in the others:
/// each answer is known only once the one inside it is, so the rewrites
/// reach the chain's conditionals from the innermost out.
std::string elifChainOfAnswers(unsigned arms) {
  std::string body, close;
  for (unsigned i = 0; i != arms; ++i) {
    std::string n = std::to_string(i), next = std::to_string(i + 1);
    body += "  %k" + n + " = \"test.value\"() {n = " + n +
            "} : () -> index\n"
            "  %c" +
            n + " = \"test.equal\"(%x, %k" + n +
            ") : (index, index) -> !brox.scalar<bool>\n"
            "  %r" +
            n + " = hlcf.if %c" + n +
            " -> index {\n"
            "    \"test.use\"(%k" +
            n + ") {n = " + n +
            "} : (index) -> ()\n"
            "    hlcf.yield %x : index\n"
            "  } else {\n";
    close = "    hlcf.yield " +
            (i + 1 == arms ? std::string("%x") : "%r" + next) +
            " : index\n  }\n" + close;
  }
  return "brox.func @e(%x: index) {\n" + body + close +
         "  \"test.use\"(%r0) : (index) -> ()\n"
         "  brox.return\n"
         "}\n";
}

/// A chain of `links` comparisons as the lowering nests it, each evaluated
/// only when the one before held: link i makes a call and tests a constant
/// condition, true but for the last. The conditionals are tried from the
/// innermost out, so each one taken holds everything flattened into it.
std::string comparisonChain(unsigned links) {
  std::string body, close;
  for (unsigned i = 0; i != links; ++i) {
    std::string n = std::to_string(i);
    body += "  \"test.call\"() {n = " + n +
            "} : () -> ()\n"
            "  %c" +
            n + " = brox.param.constant: scalar<bool> = <" +
            (i + 1 == links ? "false" : "true") +
            ">\n"
            "  %r" +
            n + " = hlcf.if %c" + n + " -> !brox.scalar<bool> {\n";
    close = "    hlcf.yield %r" + std::to_string(i + 1) +
            " : !brox.scalar<bool>\n"
            "  } else {\n"
            "    hlcf.yield %c" +
            n + " : !brox.scalar<bool>\n  }\n" + close;
  }
  // The innermost answer is a call's, known only when the program runs.
  body += "  %r" + std::to_string(links) +
          " = \"test.answer\"() : () -> !brox.scalar<bool>\n";
  return "brox.func @chain() -> !brox.scalar<bool> {\n" + body + close +
         "  brox.return %r0 : !brox.scalar<bool>\n"
         "}\n";
}

const char *const kNestedConstants = R"(
brox.func @g(%c: !brox.scalar<bool>, %x: index) {
  %a = index.constant 7
  hlcf.if %c {
    %b = index.constant 7
    %dead = index.add %b, %x
    hlcf.loop {
      %d = index.constant 7
      %e = index.constant 8
      %sum = index.add %d, %e
      "test.use"(%sum, %b) {n = 1} : (index, index) -> ()
      hlcf.break
    }
    hlcf.yield
  } else {
    %f = index.constant 8
    %g = index.mul %f, %x
    "test.use"(%g) {n = 2} : (index) -> ()
    hlcf.yield
  }
  "test.use"(%a) {n = 3} : (index) -> ()
  brox.return
}
)";

const char *const kUnreachableBlock = R"(
brox.func @h(%x: index) {
  "test.graph"() ({
    %one = index.constant 1
    %y = index.add %x, %one
    "test.jump"(%y)[^next] {n = 1} : (index) -> ()
  ^lost:
    %two = index.constant 2
    %z = index.add %x, %two
    "test.jump"(%z)[^next] {n = 2} : (index) -> ()
  ^next:
    "test.end"() {n = 3} : () -> ()
  }) : () -> ()
  brox.return
}
)";

std::set<std::string> distinct(const std::vector<std::string> &tried) {
  return std::set<std::string>(tried.begin(), tried.end());
}

void expectSameRewrite(const std::string &source) {
  Outcome mlir = rewrite(source, Driver::MLIR);
  Outcome deep = rewrite(source, Driver::DeepRegion);
  EXPECT_FALSE(mlir.tried.empty());
  EXPECT_EQ(distinct(deep.tried), distinct(mlir.tried));
  EXPECT_EQ(deep.function, mlir.function);
}

TEST(RegionRewriteDriverTest, ConditionalExitsNestAsWithMLIRsDriver) {
  constexpr unsigned kExits = 40;
  std::string source = conditionalExits(kExits);
  expectSameRewrite(source);
  // The rest of the body moved into the branch of each exit: later rounds
  // saw a nest as deep as the body is long.
  EXPECT_GE(rewrite(source, Driver::DeepRegion).depth, kExits);
}

size_t occurrences(const std::string &text, const std::string &part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(RegionRewriteDriverTest, ConstantsMergeAsWithMLIRsDriver) {
  expectSameRewrite(kNestedConstants);
  Outcome deep = rewrite(kNestedConstants, Driver::DeepRegion);
  // One constant of each value is left, and the dead addition is gone.
  EXPECT_EQ(occurrences(deep.function, "index.add"), 0u);
  EXPECT_EQ(occurrences(deep.function, "value = 7 : index"), 1u);
}

TEST(RegionRewriteDriverTest, ElifChainConstantsHoistAsWithMLIRsDriver) {
  constexpr unsigned kArms = 30;
  std::string source = elifChain(kArms);
  expectSameRewrite(source);
  Outcome deep = rewrite(source, Driver::DeepRegion);
  // Every arm's constant went to the entry block, and the arms' ones are one.
  EXPECT_EQ(occurrences(deep.function, "value = 1 : index"), 1u);
  EXPECT_EQ(occurrences(deep.function, "\"index.constant\""), kArms);
  EXPECT_GE(deep.depth, kArms);
}

TEST(RegionRewriteDriverTest, ChangesUnderEveryArmCostTriesLinearInArms) {
  Outcome deep50 = rewrite(elifChainOfAnswers(50), Driver::DeepRegion);
  Outcome deep100 = rewrite(elifChainOfAnswers(100), Driver::DeepRegion);
  Outcome mlir100 = rewrite(elifChainOfAnswers(100), Driver::MLIR);
  EXPECT_EQ(deep100.function, mlir100.function);
  EXPECT_EQ(distinct(deep100.tried), distinct(mlir100.tried));
  // Every conditional lost its answer, and kept its arm.
  EXPECT_EQ(occurrences(deep100.function, "(!brox.scalar<bool>) -> index"), 0u);
  EXPECT_EQ(occurrences(deep100.function, "\"test.use\""), 101u);
  EXPECT_GE(deep100.depth, 100u);
  // Twice the arms, twice the tries, and a few.
  EXPECT_LE(deep100.tried.size(), 2 * deep50.tried.size() + 20);
}

TEST(RegionRewriteDriverTest, StaticChainFlattensInTriesLinearInLinks) {
  Outcome deep50 = rewrite(comparisonChain(50), Driver::DeepRegion);
  Outcome deep100 = rewrite(comparisonChain(100), Driver::DeepRegion);
  Outcome mlir100 = rewrite(comparisonChain(100), Driver::MLIR);
  EXPECT_EQ(deep100.function, mlir100.function);
  EXPECT_EQ(distinct(deep100.tried), distinct(mlir100.tried));
  // The conditionals are gone, and every call stays, in the function's
  // block.
  EXPECT_EQ(occurrences(deep100.function, "\"hlcf.if\""), 0u);
  EXPECT_EQ(occurrences(deep100.function, "\"test.call\""), 100u);
  EXPECT_EQ(deep100.depth, 1u);
  // Each conditional taken moves up the few operations around it, not all
  // those flattened into it before, and only they are tried again.
  EXPECT_LE(deep100.tried.size(), 2 * deep50.tried.size() + 20);
}

/// A loop around an `if` of `arms` arms nested as the lowering nests an
/// elif chain, each arm returning from the function: the path out of each
/// conditional ends at the loop's `continue`, past every conditional around
/// it. With `exitAfter`, the loop's body ends in a return instead, and every
/// arm's return moves behind its conditional.
std::string loopOfReturningArms(unsigned arms, bool exitAfter = false) {
  std::string body, close;
  for (unsigned i = 0; i != arms; ++i) {
    std::string n = std::to_string(i);
    body += "    %c" + n + " = \"test.equal\"(%x) {n = " + n +
            "} : (index) -> !brox.scalar<bool>\n"
            "    hlcf.if %c" +
            n +
            " {\n"
            "      %k" +
            n + " = \"test.value\"() {n = " + n +
            "} : () -> index\n"
            "      brox.return %k" +
            n +
            " : index\n"
            "    } else {\n";
    close = "      hlcf.yield\n    }\n" + close;
  }
  std::string end =
      exitAfter ? "    brox.return %x : index\n" : "    hlcf.continue\n";
  return "brox.func @find(%x: index) -> index {\n"
         "  hlcf.loop {\n" +
         body + close + end +
         "  }\n"
         "  %none = \"test.value\"() : () -> index\n"
         "  brox.return %none : index\n"
         "}\n";
}

TEST(RegionRewriteDriverTest, ReturningArmsInALoopSearchTheirExitOnce) {
  for (bool exitAfter : {false, true}) {
    SCOPED_TRACE(exitAfter ? "the body returns" : "the body continues");
    std::string source = loopOfReturningArms(100, exitAfter);
    Outcome mlir = rewrite(source, Driver::MLIR);
    Outcome kept = rewrite(source, Driver::MLIRWithFacts);
    Outcome deep = rewrite(source, Driver::DeepRegion);
    // The facts change nothing the patterns do, with either driver.
    EXPECT_EQ(kept.function, mlir.function);
    EXPECT_EQ(kept.tried, mlir.tried);
    EXPECT_EQ(deep.function, mlir.function);
    EXPECT_EQ(distinct(deep.tried), distinct(mlir.tried));
    // Every arm keeps its return, in place or behind its conditional.
    EXPECT_EQ(occurrences(mlir.function, "\"brox.return\""),
              exitAfter ? 2u : 101u);
    EXPECT_EQ(occurrences(mlir.function, "\"test.value\""), 101u);
  }
  // Each conditional's search stops at the block above it, which the first
  // search learnt leads to no exit: the questions grow as the arms do.
  uint64_t questions[3];
  for (unsigned i = 0; i != 3; ++i)
    questions[i] =
        rewrite(loopOfReturningArms(100u << i), Driver::MLIRWithFacts)
            .questions;
  EXPECT_GT(questions[0], 0u);
  EXPECT_LE(questions[1], 2 * questions[0] + 20);
  EXPECT_LE(questions[2], 2 * questions[1] + 20);
}

TEST(RegionRewriteDriverTest, UnreachableBlocksGoAsWithMLIRsDriver) {
  expectSameRewrite(kUnreachableBlock);
  Outcome deep = rewrite(kUnreachableBlock, Driver::DeepRegion);
  EXPECT_EQ(occurrences(deep.function, "\"test.jump\""), 1u);
}

} // namespace
