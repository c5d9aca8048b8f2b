//===- AutomaticInlineTest.cpp - The automatic inliner on several workers -===//
//
// The inliner processes each function as a task on the CPU device; on eight
// workers it must give what it gives on one thread (and be clean under
// ThreadSanitizer). A failing per-function pipeline, or one that leaves a
// function that does not verify, fails the pass and erases nothing.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "WorkersTestSupport.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Support/Context.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <atomic>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// 200 functions: 60 small leaves, 20 always-inline helpers over them, 10
/// no-inline ones, 60 functions in between that call all three kinds, 20
/// pairs of mutually recursive functions and 10 exported roots over the
/// rest. Every function computes on its index argument, so the folds of the
/// per-function pipeline have work to do after each inlining.
std::string makeModule() {
  std::string text = "module {\n";
  auto call = [](const std::string &callee, const std::string &argument,
                 const std::string &result) {
    return "  " + result + " = brox.call @" + callee + "(" + argument +
           ") : (index) -> index\n";
  };
  auto func = [&](const std::string &header, const std::string &body,
                  const std::string &result) {
    text += "brox.func " + header + " {\n  %c0 = index.constant 0\n" + body +
            "  brox.return " + result + " : index\n}\n";
  };
  auto name = [](const char *prefix, int i) {
    return prefix + std::to_string(i);
  };
  for (int i = 0; i < 60; ++i)
    func("@" + name("leaf", i) + "(%a: index) -> index",
         "  %s = index.add %a, %c0\n  %t = index.add %s, %a\n", "%t");
  for (int i = 0; i < 20; ++i)
    func("@" + name("always", i) + "(%a: index) -> index always_inline",
         call(name("leaf", i), "%a", "%r") + "  %t = index.add %r, %c0\n",
         "%t");
  for (int i = 0; i < 10; ++i)
    func("@" + name("never", i) + "(%a: index) -> index no_inline",
         "  %t = index.add %a, %a\n", "%t");
  for (int i = 0; i < 60; ++i)
    func("@" + name("mid", i) + "(%a: index) -> index",
         call(name("leaf", i), "%a", "%x") +
             call(name("always", i % 20), "%x", "%y") +
             call(name("never", i % 10), "%y", "%z"),
         "%z");
  for (int i = 0; i < 20; ++i) {
    func("@" + name("ping", i) + "(%a: index) -> index",
         call(name("pong", i), "%a", "%r"), "%r");
    func("@" + name("pong", i) + "(%a: index) -> index",
         call(name("ping", i), "%a", "%r") + call(name("mid", i), "%r", "%s"),
         "%s");
  }
  for (int i = 0; i < 10; ++i) {
    std::string body;
    std::string value = "%a";
    for (int j = 0; j < 6; ++j) {
      std::string result = "%m" + std::to_string(j);
      body += call(name("mid", i * 6 + j), value, result);
      value = result;
    }
    body += call(name("ping", i * 2), value, "%p");
    func("export @" + name("root", i) + "(%a: index) -> index", body, "%p");
  }
  return text + "}\n";
}

void addCanonicalizer(OpPassManager &pipeline) {
  pipeline.addPass(createCanonicalizerPass());
}

/// Runs the pass over the module in `context` and prints the result.
std::string runInliner(MLIRContext &context,
                       const AutomaticInlineOptions &options) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(makeModule(), &context);
  EXPECT_TRUE(module);
  PassManager pm(&context);
  pm.addPass(createAutomaticInline(options, addCanonicalizer));
  EXPECT_TRUE(succeeded(pm.run(*module)));

  std::vector<std::string> kept;
  for (auto func : module->getOps<FuncOp>())
    kept.push_back(func.getSymName().str());
  // The leaves, the helpers and the functions in between are inlined
  // everywhere. The cycles that the roots call keep their calls and stay;
  // the other ten are reached by no root and are erased.
  for (const std::string &name : kept) {
    bool evenCycle = (name.starts_with("ping") || name.starts_with("pong")) &&
                     (name.back() - '0') % 2 == 0;
    EXPECT_TRUE(name.starts_with("root") || name.starts_with("never") ||
                evenCycle)
        << name;
  }
  EXPECT_EQ(kept.size(), 10u + 10u + 20u);

  std::string printed;
  llvm::raw_string_ostream os(printed);
  module->print(os);
  return printed;
}

class AutomaticInlineTest : public ::testing::Test {
protected:
  AutomaticInlineTest() { registerAllBROXDialects(registry); }

  DialectRegistry registry;
};

/// Counts the errors reported in a context, from any thread.
struct ErrorCounter {
  explicit ErrorCounter(MLIRContext &context)
      : handler(&context, [this](Diagnostic &diag) {
          if (diag.getSeverity() == DiagnosticSeverity::Error)
            errors.fetch_add(1);
          return success();
        }) {}

  std::atomic<int> errors{0};
  ScopedDiagnosticHandler handler;
};

TEST_F(AutomaticInlineTest, EightWorkersGiveWhatOneThreadGives) {
  for (InlinerDebugInfoUpdateTime mode : {InlinerDebugInfoUpdateTime::immediate,
                                          InlinerDebugInfoUpdateTime::deferred,
                                          InlinerDebugInfoUpdateTime::never}) {
    AutomaticInlineOptions options;
    options.updateDebugInfo = mode;
    options.optimizationLevel = 3;

    MLIRContext serialContext(registry, MLIRContext::Threading::DISABLED);
    std::string serial = runInliner(serialContext, options);

    SCOPED_TRACE(static_cast<int>(mode));
    Testing::expectWorkersGive(
        serial, registry, Testing::makeProcessWithWorkers(),
        [&](MLIRContext &context) { return runInliner(context, options); });
  }
}

/// Fails on the function named "bad", with an error, or, with `breakIt`,
/// leaves it with a return that gives a value its function does not
/// return.
struct SpoilPass : PassWrapper<SpoilPass, OperationPass<FuncOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(SpoilPass)
  explicit SpoilPass(bool breakIt) : breakIt(breakIt) {}
  StringRef getArgument() const final { return "test-spoil"; }
  void runOnOperation() override {
    FuncOp func = getOperation();
    if (func.getSymName() != "bad")
      return;
    if (!breakIt) {
      func.emitError("spoiled");
      return signalPassFailure();
    }
    Block &entry = func.getBodyRegion().front();
    Operation *terminator = entry.getTerminator();
    OpBuilder builder(terminator);
    ReturnOp::create(builder, terminator->getLoc(),
                     ValueRange{entry.getArgument(0)});
    terminator->erase();
  }
  bool breakIt;
};

constexpr StringLiteral kSpoiledModule = R"mlir(
  brox.func export @top(%a: index) {
    brox.call @bad(%a) : (index) -> ()
    brox.call @good(%a) : (index) -> ()
    brox.return
  }
  brox.func @bad(%a: index) {
    brox.call @leaf(%a) : (index) -> ()
    brox.return
  }
  brox.func @good(%a: index) {
    brox.call @leaf(%a) : (index) -> ()
    brox.return
  }
  brox.func @leaf(%a: index) {
    brox.return
  }
  brox.func @unreached_a(%a: index) {
    brox.call @unreached_b(%a) : (index) -> ()
    brox.return
  }
  brox.func @unreached_b(%a: index) {
    brox.call @unreached_a(%a) : (index) -> ()
    brox.return
  }
)mlir";

TEST_F(AutomaticInlineTest, SpoiledFunctionsFailThePassAndEraseNothing) {
  struct Case {
    bool breakIt;
    InlinerDebugInfoUpdateTime mode;
    int errors;
  };
  // The failing pass's one error comes from a worker while others verify
  // quietly, and gets through. A function that no longer verifies gets one
  // error from the verifier once the repair did not help (the quiet
  // verification before the repair reports nothing): @bad, and @top, which
  // inlined it. In the deferred mode functions are verified after the sweep
  // and only those that stay: @bad was inlined everywhere.
  const Case cases[] = {
      {false, InlinerDebugInfoUpdateTime::immediate, 1},
      {false, InlinerDebugInfoUpdateTime::deferred, 1},
      {true, InlinerDebugInfoUpdateTime::immediate, 2},
      {true, InlinerDebugInfoUpdateTime::never, 2},
      {true, InlinerDebugInfoUpdateTime::deferred, 1},
  };
  RCRef<Context> process = Testing::makeProcessWithWorkers();
  for (const Case &c : cases) {
    for (bool workers : {false, true}) {
      MLIRContext context(registry, MLIRContext::Threading::DISABLED);
      if (workers) {
        registerContext(context, process, /*installThreadPool=*/true);
        loadContext(context);
      }
      ErrorCounter counted(context);
      OwningOpRef<ModuleOp> module =
          parseSourceString<ModuleOp>(kSpoiledModule, &context);
      ASSERT_TRUE(module);
      AutomaticInlineOptions options;
      options.updateDebugInfo = c.mode;
      bool breakIt = c.breakIt;
      PassManager pm(&context);
      pm.enableVerifier(false);
      pm.addPass(createAutomaticInline(options, [breakIt](OpPassManager &p) {
        p.addPass(std::make_unique<SpoilPass>(breakIt));
      }));
      EXPECT_TRUE(failed(pm.run(*module)));
      EXPECT_EQ(counted.errors.load(), c.errors)
          << c.breakIt << " " << static_cast<int>(c.mode);

      // The other functions were still processed: @leaf is inlined into
      // both callers, and they into @top. Nothing was erased, not even the
      // unreached cycle.
      std::vector<std::string> names;
      for (auto func : module->getOps<FuncOp>())
        names.push_back(func.getSymName().str());
      EXPECT_EQ(names,
                (std::vector<std::string>{"top", "bad", "good", "leaf",
                                          "unreached_a", "unreached_b"}));
      int calls = 0;
      module->lookupSymbol<FuncOp>("good").walk([&](CallOp) { ++calls; });
      EXPECT_EQ(calls, 0);
    }
  }
}

TEST_F(AutomaticInlineTest, ACopiedBodyThatBreaksWhereItIsPutFailsThePass) {
  // No pipeline and no debug updates: the trivial body of @add is copied
  // into place, and only what the copy changed is verified. Given an i64
  // where @add takes an index, the copy breaks: in an op of its own, in an
  // op nested in one of its ops, or, when the body only returns its
  // argument, in the op that used the call's result.
  struct Case {
    const char *where;
    const char *body;
  };
  const Case cases[] = {
      {"copied op", R"mlir(
      %0 = index.add %a, %a
      brox.return %0 : index)mlir"},
      {"nested op", R"mlir(
      %0 = hlcf.if %c -> index {
        %1 = index.add %a, %a
        %2 = index.constant 1
        hlcf.yield %2 : index
      } else {
        %3 = index.constant 0
        hlcf.yield %3 : index
      }
      brox.return %0 : index)mlir"},
      {"user of the result", R"mlir(
      brox.return %a : index)mlir"},
  };
  for (const Case &c : cases) {
    std::string text = std::string(R"mlir(
    brox.func export @top(%a: index, %b: i64, %c: !brox.scalar<bool>)
        -> index {
      %0 = brox.call @add(%a, %c) : (index, !brox.scalar<bool>) -> index
      %1 = index.add %0, %a
      brox.return %1 : index
    }
    brox.func @add(%a: index, %c: !brox.scalar<bool>) -> index {)mlir") +
                       c.body + "\n    }\n";
    for (bool retype : {false, true}) {
      MLIRContext context(registry, MLIRContext::Threading::DISABLED);
      ErrorCounter counted(context);
      OwningOpRef<ModuleOp> module =
          parseSourceString<ModuleOp>(text, &context);
      ASSERT_TRUE(module) << c.where;
      FuncOp top = module->lookupSymbol<FuncOp>("top");
      CallOp call;
      top.walk([&](CallOp found) { call = found; });
      ASSERT_TRUE(call);
      if (retype)
        call->setOperand(0, top.getBodyRegion().getArgument(1));
      AutomaticInlineOptions options;
      options.updateDebugInfo = InlinerDebugInfoUpdateTime::never;
      PassManager pm(&context);
      pm.enableVerifier(false);
      pm.addPass(createAutomaticInline(options, [](OpPassManager &) {}));
      EXPECT_EQ(succeeded(pm.run(*module)), !retype) << c.where;
      EXPECT_EQ(counted.errors.load(), retype ? 1 : 0) << c.where;
      // Inlined either way; a failing pass erases nothing.
      int calls = 0;
      top.walk([&](CallOp) { ++calls; });
      EXPECT_EQ(calls, 0) << c.where;
      EXPECT_EQ(static_cast<bool>(module->lookupSymbol<FuncOp>("add")), retype)
          << c.where;
    }
  }
}

TEST_F(AutomaticInlineTest, ABuilderShowsItsPipelineInTheOption) {
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(kSpoiledModule, &context);
  ASSERT_TRUE(module);
  PassManager pm(&context);
  pm.addPass(createAutomaticInline({}, [](OpPassManager &pipeline) {
    pipeline.addPass(createCSEPass());
    pipeline.addPass(createCanonicalizerPass());
  }));
  ASSERT_TRUE(succeeded(pm.run(*module)));
  std::string text;
  llvm::raw_string_ostream os(text);
  pm.printAsTextualPipeline(os);
  EXPECT_NE(text.find("func-pipeline=cse,canonicalize{"), std::string::npos)
      << text;
}

TEST_F(AutomaticInlineTest, AClonedPassKeepsItsBuilder) {
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  constexpr StringLiteral kFolds = R"mlir(
    brox.func export @f(%a: index) -> index {
      %0 = brox.call @g(%a) : (index) -> index
      brox.return %0 : index
    }
    brox.func @g(%a: index) -> index {
      %c = index.constant 0
      %0 = index.add %a, %c
      brox.return %0 : index
    }
  )mlir";
  PassManager original(&context);
  original.addPass(createAutomaticInline({}, addCanonicalizer));
  // Assigning a pass manager clones its passes.
  PassManager cloned(&context);
  static_cast<OpPassManager &>(cloned) = original;
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(kFolds, &context);
  ASSERT_TRUE(module);
  ASSERT_TRUE(succeeded(cloned.run(*module)));
  // @g was folded by the builder's pipeline, then inlined into @f.
  FuncOp f = module->lookupSymbol<FuncOp>("f");
  ASSERT_TRUE(f);
  EXPECT_FALSE(module->lookupSymbol<FuncOp>("g"));
  Block &entry = f.getBodyRegion().front();
  ASSERT_EQ(entry.getOperations().size(), 1u);
  auto ret = cast<ReturnOp>(entry.front());
  EXPECT_EQ(ret->getOperand(0), entry.getArgument(0));
}

} // namespace
