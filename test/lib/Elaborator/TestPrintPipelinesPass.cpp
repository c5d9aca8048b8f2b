//===- TestPrintPipelinesPass.cpp - The pipelines as text, for tests ------===//
//
// Developer tooling: builds the pipeline of the given kind into a fresh pass
// manager, for the given optimisation and debug levels, and prints its
// textual form (one pass or nested pipeline per line) to stdout. The module
// is left as it is. The elaborate-module pipeline gets no target and no
// driver callbacks.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ElaborateGeneratorsOptions.h"
#include "BROX/Elaborator/PassPipelines.h"
#include "BROX/ToolCommon/CompilationOptions.h"

#include "Elaborator/TestPasses.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Pass/PassRegistry.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>

using namespace mlir;

namespace Q::BROX {

namespace {

using DebugInfoLevel = CompilationOptions::DebugInfoLevel;

// The values the "kind" option can choose. A new one needs a string case and a mention in the
// error text in initialize, plus a branch in the switch of runOnOperation.
enum class PipelineKind {
  CheckLIT,
  GenerateLibrary,
  ElaborateModule,
  PostElaboration
};

// Works in two steps: initialize turns the option strings into enum values or fails, and
// runOnOperation builds and prints from those values without checking them again.
struct TestPrintPipelinesPass
    : PassWrapper<TestPrintPipelinesPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestPrintPipelinesPass)

  TestPrintPipelinesPass() = default;
  // Pass options cannot be copied with the object, so only the base is copied here and MLIR
  // transfers the option values itself when it clones a pass. Both parsed optionals start empty in
  // a clone until initialize fills them.
  TestPrintPipelinesPass(const TestPrintPipelinesPass &other)
      : PassWrapper(other) {}

  StringRef getArgument() const final { return "brox-test-print-pipelines"; }
  StringRef getDescription() const final {
    return "Print the textual form of one of the compiler's pipelines";
  }

  // Checks the options before the pass touches a module. A failure here makes the pass manager
  // stop, so runOnOperation can dereference both optionals.
  LogicalResult initialize(MLIRContext *context) override {
    pipelineKind = llvm::StringSwitch<std::optional<PipelineKind>>(kind)
                       .Case("check-lit", PipelineKind::CheckLIT)
                       .Case("generate-library", PipelineKind::GenerateLibrary)
                       .Case("elaborate-module", PipelineKind::ElaborateModule)
                       .Case("post-elaboration", PipelineKind::PostElaboration)
                       .Default(std::nullopt);
    // "kind" has no default, so leaving it out gives an empty string, matches no case and ends in
    // this error as well.
    if (!pipelineKind)
      return emitError(UnknownLoc::get(context))
             << "unknown pipeline kind '" << kind
             << "'; use 'check-lit', 'generate-library', 'elaborate-module' "
                "or 'post-elaboration'";
    debugLevel = llvm::StringSwitch<std::optional<DebugInfoLevel>>(debug)
                     .Case("none", DebugInfoLevel::None)
                     .Case("synthetic", DebugInfoLevel::Synthetic)
                     .Case("line-tables", DebugInfoLevel::LineTables)
                     .Case("full", DebugInfoLevel::Full)
                     .Default(std::nullopt);
    if (!debugLevel)
      return emitError(UnknownLoc::get(context))
             << "unknown debug level '" << debug
             << "'; use 'none', 'synthetic', 'line-tables' or 'full'";
    return success();
  }

  void runOnOperation() override {
    // The two levels are the varying inputs; the rest is fixed so that the printed text depends on
    // the pass options alone. The depth limit is read from default-constructed elaborator options,
    // so a change of that default also reaches the pipelines built here.
    CompilationOptions options(
        optimizationLevel, *debugLevel, std::nullopt, Sanitizers::None, "", "",
        "", "", /*elaborationErrorLimit=*/0,
        /*elaborationErrorIncludePrelude=*/false,
        CompilationOptions::ErrorVerboseLevel::SimpleParams,
        ElaborateGeneratorsOptions().maxDepth,
        CompilationOptions::DebugInfoLanguage::Zarn, "", {});
    // This manager is filled and printed but not run, so none of the passes in it touch the
    // module. It is anchored on the module op, the level the pipeline builders are handed here.
    PassManager pm(&getContext(), ModuleOp::getOperationName());
    switch (*pipelineKind) {
    case PipelineKind::CheckLIT:
      buildCheckLITPipeline(pm, options);
      break;
    case PipelineKind::GenerateLibrary:
      buildGenerateLibraryPipeline(pm, options);
      break;
    case PipelineKind::ElaborateModule:
      buildElaborateModulePipeline(pm, TargetInfoAttr(), options, nullptr,
                                   nullptr);
      break;
    case PipelineKind::PostElaboration:
      buildPostElaborationPipeline(pm, options);
      break;
    }
    pm.printAsTextualPipeline(llvm::outs(), /*pretty=*/true);
    llvm::outs() << "\n";
    // Without this call MLIR would assume that the module changed and drop its cached analyses.
    markAllAnalysesPreserved();
  }

  Option<std::string> kind{
      *this, "kind",
      llvm::cl::desc("The pipeline: 'check-lit', 'generate-library', "
                     "'elaborate-module' or 'post-elaboration'")};
  // Passed on as given, without a range check in this pass; 3 applies when the option is absent.
  Option<unsigned> optimizationLevel{
      *this, "O", llvm::cl::desc("The optimisation level"), llvm::cl::init(3)};
  Option<std::string> debug{
      *this, "debug",
      llvm::cl::desc("The debug level: 'none', 'synthetic', 'line-tables' or "
                     "'full'"),
      llvm::cl::init("none")};

  // Results of parsing "kind" and "debug". They are kept as optionals because StringSwitch needs a
  // value for "no match", which initialize reports as an error.
  std::optional<PipelineKind> pipelineKind;
  std::optional<DebugInfoLevel> debugLevel;
};

} // namespace

void Testing::registerTestPrintPipelinesPass() {
  PassRegistration<TestPrintPipelinesPass>();
}

} // namespace Q::BROX
