//===- NodeProcessingTest.cpp - Instances made on the Korvo workers -------===//
//
// A generator asked for from many threads becomes one instance; the
// evaluator of a frame copies its bindings and location but never its
// handler; a run reports through one error limit and puts instances in an
// order that does not depend on the workers.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/Elaborator.h"

#include "BROX/Elaborator/IREvaluator.h"

#include "BROX/KorvoBridge/LLVMThreadPool.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/KorvoBridge/MLIRBridgeTestSupport.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/ThreadPoolTestSupport.h"
#include "Korvo/Runtime/WorkQueue.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <barrier>
#include <string>
#include <thread>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Korvo::MLIRBridgeTesting::makeProcessContext;
using Q::Korvo::RuntimeTesting::PoolDevice;

namespace {

constexpr StringLiteral kTarget =
    "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\", "
    "data_layout = \"e-m:e-i64:64\", index_bit_width = 64>";

constexpr StringLiteral kProgram = R"mlir(
  module attributes {brox.env = #brox.env<{}>} {
    brox.generator @pick<N: index>(%a: index) -> index {
      %c = brox.param.constant = <N>
      %s = index.add %a, %c
      brox.return %s : index
    }
    brox.generator @checked<N: index>() {
      brox.param.assert <#brox.param.expr<lt, #brox.param.decl.ref<"N"> : index, 3 : index> : !brox.scalar<bool>>, "N must be below 3"
      brox.return
    }
    brox.generator export @bad_one() {
      brox.call @checked<5>() : () -> ()
      brox.return
    }
    brox.generator export @bad_two() {
      brox.call @checked<6>() : () -> ()
      brox.return
    }
    brox.generator export @good() -> index {
      %a = index.constant 1
      %x = brox.call @pick<9>(%a) : (index) -> index
      %y = brox.call @pick<3>(%x) : (index) -> index
      %z = brox.call @pick<5>(%y) : (index) -> index
      brox.return %z : index
    }
  }
)mlir";

CompilationOptions testOptions(int errorLimit) {
  return CompilationOptions(
      0, CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "",
      errorLimit, false, CompilationOptions::ErrorVerboseLevel::SimpleParams,
      1024, CompilationOptions::DebugInfoLanguage::Zarn, "", {});
}

class NodeProcessingTest : public Testing::DialectTestFixture {
protected:
  NodeProcessingTest()
      : pool(4), process(makeProcessContext(pool.device.getPointer())) {
    // MLIR's parallel work runs on the pool's workers, as in the system.
    registerContext(context, process, /*installThreadPool=*/true);
    loadContext(context);
    EXPECT_TRUE(context.isMultithreadingEnabled());
    // Not MLIR's own pool, whose threads run outside the pool's workers.
    EXPECT_EQ(&context.getThreadPool(), process->get<Korvo::LLVMThreadPool>());
    target = cast<TargetInfoAttr>(parseAttr(kTarget));
  }

  OwningOpRef<ModuleOp> parse() {
    OwningOpRef<ModuleOp> module =
        parseSourceString<ModuleOp>(kProgram, &context);
    EXPECT_TRUE(module);
    return module;
  }

  /// The generator `name` of `module` as a root.
  static std::pair<GeneratorOp, ParameterExprArrayAttr> root(ModuleOp module,
                                                             StringRef name) {
    return {module.lookupSymbol<GeneratorOp>(name),
            ParameterExprArrayAttr::get(module.getContext(), {})};
  }

  /// Runs the elaborator over `module` from `roots`; the diagnostics are
  /// collected in order.
  LogicalResult
  run(ModuleOp module,
      ArrayRef<std::pair<GeneratorOp, ParameterExprArrayAttr>> roots,
      int errorLimit) {
    CompilationOptions options = testOptions(errorLimit);
    SymbolTableAnalysis analysis(module);
    ParameterCollector::Analysis collector;
    Elaborator elaborator(analysis.getTopLevelSymbolTable(), collector, target,
                          options, nullptr, nullptr, passOptions);
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      std::string text = diag.str();
      for (const Diagnostic &note : diag.getNotes())
        text += "\n" + note.str();
      diagnostics.push_back(text);
      return success();
    });
    return elaborator.run(module, roots, analysis);
  }

  PoolDevice pool;
  RCRef<Context> process;
  TargetInfoAttr target;
  ElaborateGeneratorsOptions passOptions;
  std::vector<std::string> diagnostics;
};

TEST_F(NodeProcessingTest, ManyAskersMakeOneInstance) {
  OwningOpRef<ModuleOp> module = parse();
  SymbolTable symbols(*module);
  ParameterCollector::Analysis collector;
  CompilationOptions options = testOptions(0);
  Elaborator elaborator(symbols, collector, target, options, nullptr, nullptr,
                        passOptions);
  auto pick = cast<GeneratorOpInterface>(
      module->lookupSymbol<GeneratorOp>("pick").getOperation());
  auto values = ParameterExprArrayAttr::get(
      &context, {cast<TypedAttr>(parseAttr("4 : index"))});
  ErrorTreeOr<ParamNode *> made = elaborator.getOrCreateNode(values, pick, 0);
  ASSERT_TRUE(made);
  ParamNode *node = *made;

  // Users that refer to the instance without waiting for it.
  constexpr int kThreads = 8;
  std::vector<std::unique_ptr<ImplNode>> users;
  for (int i = 0; i < kThreads; ++i)
    users.push_back(std::make_unique<ImplNode>(nullptr));
  std::vector<ElaborationState> states(kThreads);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      ErrorTreeOr<ParamNode *> again =
          elaborator.getOrCreateNode(values, pick, 0);
      states[i] = again ? elaborator.specializeGenerator(users[i].get(), *again,
                                                         pick.getLoc(), false)
                        : ElaborationState::Interrupted;
    });
  for (std::thread &thread : threads)
    thread.join();
  for (ElaborationState state : states)
    EXPECT_TRUE(state == ElaborationState::Blocked ||
                state == ElaborationState::Done);
  EXPECT_EQ(elaborator.getGraph().nodes.size(), 1u);

  // Drop the hold of the driver and wait for the work to end.
  ExpansionGraph &graph = elaborator.getGraph();
  if (graph.numWorkItems.fetch_sub(1) == 1)
    makeChainAvailable(graph.workDone);
  Korvo::AnyAsyncValueRef done = graph.workDone.copy();
  elaborator.getDevice().getWorkQueue().await(ArrayRef(&done, 1));
  EXPECT_EQ(node->completion.load(), ParamNode::Completed);
  auto func = dyn_cast_or_null<FuncOp>(node->implNode.op.getOperation());
  ASSERT_TRUE(func);
  EXPECT_EQ(func.getSymName(), "pick,N=4");
  EXPECT_FALSE(func->getBlock());
  // Every waiter registration was given back.
  EXPECT_EQ(graph.numWorkItems.load(), 0);
  // Once completed, a later request finds it done.
  ImplNode late(nullptr);
  EXPECT_EQ(elaborator.specializeGenerator(&late, node, pick.getLoc(), true),
            ElaborationState::Done);
  graph.discardInstances = true;
}

TEST_F(NodeProcessingTest, EvaluatorCopiesKeepBindingsButNotTheHandler) {
  OwningOpRef<ModuleOp> module = parse();
  SymbolTable symbols(*module);
  ParameterCollector::Analysis collector;
  CompilationOptions options = testOptions(0);
  Elaborator elaborator(symbols, collector, target, options, nullptr, nullptr,
                        passOptions);
  ImplNode first(nullptr);
  IREvaluator evaluator(elaborator, &first);
  auto decl = cast<ParamDeclAttr>(parseAttr("#brox<param.decl N : index>"));
  TypedAttr four = cast<TypedAttr>(parseAttr("4 : index"));
  evaluator.getParamEvaluator().setDeclBinding(decl, four, false);
  Location loc = FileLineColLoc::get(&context, "frame.zarn", 2, 3);
  evaluator.setErrorLoc(loc);
  bool sourceHandlerCalled = false;
  evaluator.setErrorHandler([&](ErrorTree) { sourceHandlerCalled = true; });

  IREvaluator copy(evaluator);
  EXPECT_EQ(copy.getErrorLoc(), std::optional<Location>(loc));
  EXPECT_EQ(copy.getParamEvaluator().lookupDeclBinding(decl.getName()), four);
  EXPECT_EQ(copy.getParentNode(), &first);
  EXPECT_EQ(copy.getTargetInfo(), target);
  EXPECT_TRUE(copy.isMaterializationContext());
  // The copy's errors become its node's error, the first one kept.
  copy.emitMaterializationError("first");
  copy.emitMaterializationError("second");
  EXPECT_FALSE(sourceHandlerCalled);
  ASSERT_TRUE(first.error);
  EXPECT_EQ(first.error->getMessage(), "first");
  EXPECT_EQ(first.error->getLocation(), loc);

  // The bindings concretise expressions; an unbound name stays as it is.
  ImplNode second(nullptr);
  ErrorTreeOr<Attribute> value = copy.concretizeParameterExpr(
      &second, loc, parseAttr("#brox.param.decl.ref<\"N\"> : index"));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, four);
  EXPECT_EQ(copy.getParentNode(), &second);

  // A temporary evaluator binds the leading pairs only.
  auto other = cast<ParamDeclAttr>(parseAttr("#brox<param.decl M : index>"));
  copy.withEvaluator({decl, other}, {four}, [&](ParameterEvaluator &scoped) {
    EXPECT_EQ(scoped.lookupDeclBinding(decl.getName()), four);
    EXPECT_FALSE(scoped.lookupDeclBinding(other.getName()));
    EXPECT_EQ(scoped.getContext(), &copy);
  });
  // Names that are no generator, or nothing at all.
  EXPECT_FALSE(copy.getGenerator(FlatSymbolRefAttr::get(&context, "ghost")));
  EXPECT_TRUE(copy.getGenerator(FlatSymbolRefAttr::get(&context, "pick")));
  EXPECT_EQ(copy.lookupParamNodeBase(FlatSymbolRefAttr::get(&context, "ghost")),
            nullptr);
  ErrorOr<Region &> body =
      copy.lookupFunctionBody(FlatSymbolRefAttr::get(&context, "ghost"));
  ASSERT_FALSE(body);
  EXPECT_STREQ(body.getError(), "unknown function symbol 'ghost'");
}

TEST_F(NodeProcessingTest, OneErrorLimitForTheWholeRun) {
  OwningOpRef<ModuleOp> module = parse();
  EXPECT_TRUE(
      failed(run(*module, {root(*module, "bad_one"), root(*module, "bad_two")},
                 /*errorLimit=*/1)));
  // The error within the limit, then the count of those it dropped.
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[1], "1 further errors");
  EXPECT_NE(diagnostics[0].find("constraint failed: N must be below 3"),
            std::string::npos)
      << diagnostics[0];
  EXPECT_NE(diagnostics[0].find("too many errors emitted, stopping now"),
            std::string::npos)
      << diagnostics[0];
  // A failed run leaves the module body as it was.
  EXPECT_TRUE(module->lookupSymbol<GeneratorOp>("pick"));

  OwningOpRef<ModuleOp> again = parse();
  diagnostics.clear();
  EXPECT_TRUE(failed(
      run(*again, {root(*again, "bad_one"), root(*again, "bad_two")}, 0)));
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_NE(diagnostics[1].find("(\"N\": 6)"), std::string::npos)
      << diagnostics[1];
  EXPECT_EQ(diagnostics[1].find("too many errors"), std::string::npos);
}

TEST_F(NodeProcessingTest, InstancesFollowTheirPrintedValues) {
  // Instances made in any order come out sorted by their values: "3", "5"
  // and "9" as printed.
  for (int round = 0; round < 4; ++round) {
    OwningOpRef<ModuleOp> module = parse();
    ASSERT_TRUE(succeeded(run(*module, {root(*module, "good")}, 0)));
    std::vector<std::string> names;
    for (FuncOp func : module->getOps<FuncOp>())
      names.push_back(func.getSymName().str());
    EXPECT_EQ(names, (std::vector<std::string>{"pick,N=3", "pick,N=5",
                                               "pick,N=9", "good"}));
    EXPECT_TRUE(module->getOps<GeneratorOp>().empty());
  }
}

} // namespace

TEST_F(NodeProcessingTest, UnknownSymbolsAreErrorsOfTheAsker) {
  OwningOpRef<ModuleOp> module = parse();
  SymbolTable symbols(*module);
  ParameterCollector::Analysis collector;
  CompilationOptions options = testOptions(0);
  Elaborator elaborator(symbols, collector, target, options, nullptr, nullptr,
                        passOptions);
  ImplNode user(nullptr);
  Location loc = FileLineColLoc::get(&context, "use.zarn", 4, 1);
  auto callee = cast<SymbolConstantAttr>(
      parseAttr("#brox.symbol.constant<@ghost> : !brox.generator<() -> ()>"));
  ErrorTreeOr<FuncOp> func = elaborator.getConcreteFunction(&user, loc, callee);
  ASSERT_FALSE(func);
  ErrorTree error = takeError(func);
  EXPECT_EQ(error.getMessage(), "unknown function symbol 'ghost'");
  EXPECT_EQ(error.getLocation(), loc);

  auto instance = cast<TypeInstanceRefAttr>(
      parseAttr("#brox.instref<@nothing> : !brox.type"));
  ErrorTreeOr<StructInstanceOp> found =
      elaborator.getConcreteStructTypeInstance(&user, loc, instance, true);
  ASSERT_FALSE(found);
  EXPECT_EQ(takeError(found).getMessage(), "unknown struct instance 'nothing'");
  // Neither lookup made a node or set an error on the asker.
  EXPECT_TRUE(elaborator.getGraph().nodes.empty());
  EXPECT_FALSE(user.hasError.load());
}

TEST_F(NodeProcessingTest, SymbolsWaitForTheirInstances) {
  OwningOpRef<ModuleOp> module = parse();
  SymbolTable symbols(*module);
  ParameterCollector::Analysis collector;
  CompilationOptions options = testOptions(0);
  Elaborator elaborator(symbols, collector, target, options, nullptr, nullptr,
                        passOptions);
  ImplNode user(nullptr);
  // Requests made on this node's behalf do not wait.
  user.suppressBlockers = true;
  Location loc = FileLineColLoc::get(&context, "use.zarn", 5, 1);
  Attribute list = parseAttr("#brox<exprs[#brox.symbol.constant<@pick<4>> : "
                             "!brox.generator<(index) -> index>]>");
  // The instance is not made yet: the answer is "not yet", not an error.
  ErrorTreeOr<Attribute> first =
      elaborator.concretizeSymbolsWithin(list, &user, loc);
  ASSERT_TRUE(first);
  EXPECT_FALSE(*first);
  ASSERT_EQ(elaborator.getGraph().nodes.size(), 1u);

  ExpansionGraph &graph = elaborator.getGraph();
  if (graph.numWorkItems.fetch_sub(1) == 1)
    makeChainAvailable(graph.workDone);
  Korvo::AnyAsyncValueRef done = graph.workDone.copy();
  elaborator.getDevice().getWorkQueue().await(ArrayRef(&done, 1));

  // Once it is, the function value names the instance.
  ErrorTreeOr<Attribute> second =
      elaborator.concretizeSymbolsWithin(list, &user, loc);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second,
            parseAttr("#brox<exprs[#brox.symbol.constant<@\"pick,N=4\"> : "
                      "!brox.generator<(index) -> index>]>"));
  graph.discardInstances = true;
}

TEST_F(NodeProcessingTest, SingleThreadedContextsAreElaboratedToo) {
  // Without a multi-threaded MLIR context the node tasks run one at a
  // time; the result is the same.
  context.disableMultithreading();
  OwningOpRef<ModuleOp> module = parse();
  ASSERT_TRUE(succeeded(run(*module, {root(*module, "good")}, 0)));
  std::vector<std::string> names;
  for (FuncOp func : module->getOps<FuncOp>())
    names.push_back(func.getSymName().str());
  EXPECT_EQ(names, (std::vector<std::string>{"pick,N=3", "pick,N=5", "pick,N=9",
                                             "good"}));
}
