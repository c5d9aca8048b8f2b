//===- PassPipelinesTest.cpp - How the pipeline builders compose ----------===//
//
// The lit tests hold the full text of each pipeline; these check what the
// text alone does not show: the per-function pipeline that automatic-inline
// receives (it appears in the pass's option only once the pass manager has
// initialised it), that it keeps its own options, and how the builders
// compose with each other and with passes already in the pass manager.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/PassPipelines.h"

#include "BROX/Elaborator/ElaborateGeneratorsOptions.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/InitAllDialects.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Location.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

using DebugInfoLevel = CompilationOptions::DebugInfoLevel;

constexpr StringLiteral kModule = "builtin.module";

CompilationOptions makeOptions(unsigned level, DebugInfoLevel debug) {
  return CompilationOptions(
      level, debug, std::nullopt, Sanitizers::None, "", "", "", "",
      /*elaborationErrorLimit=*/0, /*elaborationErrorIncludePrelude=*/false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams,
      ElaborateGeneratorsOptions().maxDepth,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
}

std::string printPipeline(const OpPassManager &pm) {
  std::string text;
  llvm::raw_string_ostream os(text);
  pm.printAsTextualPipeline(os);
  return text;
}

/// The text of the one pass of `pm` registered as `argument`.
std::string printPass(OpPassManager &pm, StringRef argument) {
  std::string text;
  llvm::raw_string_ostream os(text);
  for (Pass &pass : pm.getPasses())
    if (pass.getArgument() == argument)
      pass.printAsTextualPipeline(os);
  return text;
}

/// The compact text without the "builtin.module(...)" around it.
std::string body(const std::string &text) {
  StringRef ref(text);
  EXPECT_TRUE(ref.consume_front("builtin.module(")) << text;
  EXPECT_TRUE(ref.consume_back(")")) << text;
  return ref.str();
}

class PassPipelinesTest : public ::testing::Test {
protected:
  PassPipelinesTest()
      : context(makeRegistry(), MLIRContext::Threading::DISABLED) {}

  static DialectRegistry makeRegistry() {
    DialectRegistry registry;
    registerAllBROXDialects(registry);
    return registry;
  }

  /// Runs `pm` on an empty module, which initialises every pass in it.
  void initialize(PassManager &pm) {
    OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
    ASSERT_TRUE(succeeded(pm.run(*module)));
  }

  MLIRContext context;
};

constexpr const char *kInlinedFuncPipeline =
    "simplify-cf,sroa{max-num-elements=256},mem-2-reg,canonicalizer,cse,"
    "hoist-trivial-invariants,canonicalizer,simplify-cf,"
    "sroa{max-num-elements=256},mem-2-reg,stack-reuse,cse,canonicalizer";

TEST_F(PassPipelinesTest, AutomaticInlineGetsItsPerFunctionPipeline) {
  struct Case {
    unsigned level;
    DebugInfoLevel debug;
    std::string expected;
  };
  const Case cases[] = {
      {0, DebugInfoLevel::None,
       "automatic-inline{func-pipeline= optimization-level=0 "
       "update-debug-info=never}"},
      {0, DebugInfoLevel::Full,
       "automatic-inline{func-pipeline= optimization-level=0 "
       "update-debug-info=deferred}"},
      {1, DebugInfoLevel::LineTables,
       std::string("automatic-inline{func-pipeline=") + kInlinedFuncPipeline +
           " optimization-level=1 update-debug-info=immediate}"},
      {3, DebugInfoLevel::None,
       std::string("automatic-inline{func-pipeline=") + kInlinedFuncPipeline +
           " optimization-level=3 update-debug-info=never}"},
  };
  for (const Case &c : cases) {
    PassManager pm(&context, kModule);
    buildFirstOptPipeline(pm, makeOptions(c.level, c.debug));
    initialize(pm);
    EXPECT_EQ(printPass(pm, "automatic-inline"), c.expected)
        << "O" << c.level << " debug " << static_cast<int>(c.debug);
  }
}

TEST_F(PassPipelinesTest, ThePerFunctionPipelineKeepsItsOwnOptions) {
  PassManager pm(&context, kModule);
  {
    std::optional<CompilationOptions> options =
        makeOptions(2, DebugInfoLevel::None);
    buildFirstOptPipeline(pm, *options);
    // Had the builder kept a reference, it would now see level 0.
    options->optimizationLevel = 0;
    options.reset();
  }
  initialize(pm);
  EXPECT_EQ(printPass(pm, "automatic-inline"),
            std::string("automatic-inline{func-pipeline=") +
                kInlinedFuncPipeline +
                " optimization-level=2 update-debug-info=never}");
}

TEST_F(PassPipelinesTest, CheckLITIsTheStartOfGenerateLibrary) {
  const DebugInfoLevel levels[] = {
      DebugInfoLevel::None, DebugInfoLevel::Synthetic,
      DebugInfoLevel::LineTables, DebugInfoLevel::Full};
  for (unsigned level : {0u, 1u, 2u}) {
    for (DebugInfoLevel debug : levels) {
      CompilationOptions options = makeOptions(level, debug);
      PassManager check(&context, kModule), library(&context, kModule);
      buildCheckLITPipeline(check, options);
      buildGenerateLibraryPipeline(library, options);
      std::string checkText = body(printPipeline(check));
      std::string libraryText = body(printPipeline(library));
      // Only the strip may come first.
      std::string prefix = debug == DebugInfoLevel::Full
                               ? ""
                               : printPass(library, "debuginfo-strip") + ",";
      EXPECT_EQ(libraryText.substr(0, prefix.size() + checkText.size() + 1),
                prefix + checkText + ",")
          << "O" << level << " debug " << static_cast<int>(debug);
    }
  }
}

TEST_F(PassPipelinesTest, PostElaborationIsFixUpsThenFirstAndLateOpt) {
  for (unsigned level : {0u, 1u, 2u}) {
    CompilationOptions options = makeOptions(level, DebugInfoLevel::Synthetic);
    PassManager post(&context, kModule), first(&context, kModule),
        late(&context, kModule);
    buildPostElaborationPipeline(post, options);
    buildFirstOptPipeline(first, options);
    buildLateOptPipeline(late, options);
    EXPECT_EQ(body(printPipeline(post)),
              "set-fastmath{contract=true},"
              "brox-verifier{use-mlir-verifier-only=true},"
              "update-materialization," +
                  body(printPipeline(first)) + "," + body(printPipeline(late)))
        << "O" << level;
  }
}

TEST_F(PassPipelinesTest, TheCompilationsSettingsReachThePassOptions) {
  CompilationOptions options = makeOptions(1, DebugInfoLevel::Synthetic);
  options.debugInfoLang = CompilationOptions::DebugInfoLanguage::C;
  options.elaborationMaxDepth = 17;
  options.elaborationErrorIncludePrelude = true;
  options.elaborationErrorsForUsers = true;
  options.elaborationErrorVerbose =
      CompilationOptions::ErrorVerboseLevel::AllParams;
  options.loopUnrollingWarnThreshold = 9;
  options.useParametricInterpreter = true;

  PassManager library(&context, kModule), elaborate(&context, kModule),
      first(&context, kModule);
  buildGenerateLibraryPipeline(library, options);
  buildElaborateModulePipeline(elaborate, TargetInfoAttr(), options, nullptr,
                               nullptr);
  buildFirstOptPipeline(first, options);
  EXPECT_EQ(printPass(library, "lower-lit"),
            "lower-lit{debug-info-language=C}");
  EXPECT_EQ(printPass(first, "synth-debuginfo"),
            "synth-debuginfo{debug-info-language=C}");
  EXPECT_EQ(
      printPass(elaborate, "elaborate-generators"),
      "elaborate-generators{elaborate-debuginfo=false "
      "error-include-prelude=true error-verbose=all-params "
      "errors-for-users=true loop-unrolling-warn-threshold=9 max-depth=17 "
      "optimize-interpret=false use-parametric-interpret=true}");
}

TEST_F(PassPipelinesTest, BuildersAppendAfterWhatIsThere) {
  CompilationOptions options = makeOptions(1, DebugInfoLevel::None);
  options.fpMode = FpMode::ContractOff;
  PassManager pm(&context, kModule);
  pm.addPass(createCSEPass());
  buildPostElaborationPipeline(pm, options);
  EXPECT_EQ(
      StringRef(printPipeline(pm))
          .starts_with("builtin.module(cse,set-fastmath{contract=false},"),
      true)
      << printPipeline(pm);
}

} // namespace
