//===- AutomaticInline.cpp - Inlining by level and size -------------------===//
//
// The inliner of the pipelines after elaboration. Its per-function pipeline
// comes either from a builder given by the pipeline that creates the pass or
// from the `func-pipeline` text; `initialize` turns either into the other,
// so that the pass prints, clones and runs the same pipeline.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "BottomUpInlining.h"
#include "PassDevice.h"

#include "BROX/TransformUtils/PerThreadPassManagers.h"
#include "BROX/Transforms/PassOptions.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Pass/PassRegistry.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace Q::BROX {
#define GEN_PASS_DEF_AUTOMATICINLINE
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

constexpr llvm::StringLiteral kDebugInfoMarker = "inliner_debuginfo_update";

/// Callees that are not always-inline must have fewer operations than this.
uint64_t getSizeThreshold(unsigned optimizationLevel) {
  if (std::optional<uint64_t> threshold =
          BROXPassCLOptions::passOptions().automaticInlineThreshold)
    return *threshold;
  switch (optimizationLevel) {
  case 0:
    return 0;
  case 1:
    return 10;
  case 2:
    return 20;
  default:
    return 50;
  }
}

struct AutomaticInlinePass
    : BROX::impl::AutomaticInlineBase<AutomaticInlinePass> {
  using AutomaticInlineBase::AutomaticInlineBase;

  AutomaticInlinePass(const AutomaticInlineOptions &options,
                      FuncPipelineBuilder pipelineBuilder)
      : AutomaticInlineBase(options),
        pipelineBuilder(std::move(pipelineBuilder)) {}

  void getDependentDialects(DialectRegistry &registry) const override {
    AutomaticInlineBase::getDependentDialects(registry);
    OpPassManager pipeline;
    if (pipelineBuilder)
      pipelineBuilder(pipeline);
    // A text that does not parse adds nothing; `initialize` reports it.
    else if (mlir::failed(
                 parsePassPipeline(funcPipeline, pipeline, llvm::nulls())))
      return;
    pipeline.getDependentDialects(registry);
  }

  LogicalResult initialize(MLIRContext *context) override {
    if (!pipelineBuilder) {
      std::string errors;
      llvm::raw_string_ostream errorStream(errors);
      OpPassManager probe;
      if (mlir::failed(parsePassPipeline(funcPipeline, probe, errorStream)))
        return emitError(UnknownLoc::get(context))
               << "the 'func-pipeline' of 'automatic-inline' does not parse: "
               << StringRef(errors).trim();
      pipelineBuilder =
          [text = std::string(funcPipeline)](OpPassManager &pipeline) {
            (void)parsePassPipeline(text, pipeline, llvm::errs());
          };
      return success();
    }
    OpPassManager pipeline;
    pipelineBuilder(pipeline);
    std::string text;
    llvm::raw_string_ostream textStream(text);
    pipeline.printAsTextualPipeline(textStream);
    // Without the op-agnostic wrapper "any(...)".
    funcPipeline = StringRef(text).drop_front(4).drop_back(1).str();
    return success();
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    MLIRContext &context = getContext();
    SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();

    BottomUpInliningConfig config;
    switch (updateDebugInfo) {
    case InlinerDebugInfoUpdateTime::immediate:
      config.debugInfoMarker = StringAttr();
      break;
    case InlinerDebugInfoUpdateTime::deferred:
      config.debugInfoMarker = StringAttr::get(&context, kDebugInfoMarker);
      break;
    case InlinerDebugInfoUpdateTime::never:
      break;
    }
    PassDevice device = getPassDevice(context);
    config.device = device.device;
    PerThreadPassManagers passManagers(&context, pipelineBuilder);
    config.passManagers = &passManagers;
    config.atLevelZero = optimizationLevel == 0;
    config.sizeThreshold = getSizeThreshold(optimizationLevel);

    // Nothing is inlined unless both checks pass.
    if (mlir::failed(verifyDirectCallees(module, symbols)) ||
        mlir::failed(checkAlwaysInlineRecursion(module, symbols)) ||
        mlir::failed(inlineBottomUp(module, symbols, config)))
      return signalPassFailure();
    markAnalysesPreserved<SymbolTableAnalysis>();
  }

  FuncPipelineBuilder pipelineBuilder;
};

} // namespace

std::unique_ptr<Pass>
BROX::createAutomaticInline(const AutomaticInlineOptions &options,
                            FuncPipelineBuilder pipelineBuilder) {
  return std::make_unique<AutomaticInlinePass>(options,
                                               std::move(pipelineBuilder));
}
