//===- PassPipelines.cpp - The compiler's standard pass sequences ---------===//
//
// Every pass is created through its own create function with its generated
// options; options a builder does not set keep their defaults. Each nested
// row opens its own nesting; the pass manager merges adjacent nestings on
// the same operation when it runs.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/PassPipelines.h"

#include "BROX/Elaborator/ElaborateGeneratorsPass.h"
#include "BROX/Transforms/Passes.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/DebugInfo/Transforms/Passes.h"
#include "Dialect/LIT/Transforms/Passes.h"

#include "mlir/Pass/PassManager.h"
#include "mlir/Transforms/Passes.h"

#include <algorithm>
#include <limits>

using mlir::OpPassManager;
using mlir::Pass;
using namespace Q;
using namespace Q::BROX;

namespace {

using DebugInfoLevel = CompilationOptions::DebugInfoLevel;

// Builds the pass sequences for each stage of compilation; the builders only append passes, and
// nothing runs here. Before elaboration the nested passes work on generators, afterwards on
// functions, which is why the two op names are kept apart. The library pipeline begins with the
// LIT check, and the post-elaboration pipeline ends with the first and late optimization pipelines
// in that order. The optimization level and debug level decide which passes are added and how they
// are set up.
constexpr llvm::StringLiteral kGenerator = "brox.generator";
constexpr llvm::StringLiteral kFunc = "brox.func";

llvm::dwarf::SourceLanguage debugInfoLanguage(const CompilationOptions &o) {
  return static_cast<llvm::dwarf::SourceLanguage>(o.debugInfoLang);
}

std::unique_ptr<Pass> createCheckLifetimesPass(const CompilationOptions &o) {
  CheckLifetimesOptions options;
  options.extendTrivialDebugLifetimes = o.optimizationLevel == 0;
  return createCheckLifetimes(options);
}

std::unique_ptr<Pass> createInlineParamPass(const CompilationOptions &o) {
  InlineParametricOptions options;
  options.nodebugOnly = true;
  options.optimizationLevel = o.optimizationLevel;
  // Line tables and synthetic debug info count as debug info here too; only None turns the update
  // off.
  options.updateDebugInfo = o.debugLevel != DebugInfoLevel::None;
  return createInlineParametric(options);
}

std::unique_ptr<Pass> createVerifyParametersPass() {
  VerifyParametersOptions options;
  options.simplify = true;
  return createVerifyParameters(options);
}

std::unique_ptr<Pass> createLoopUnrollingPass(const CompilationOptions &o) {
  LoopUnrollingOptions options;
  options.optimizationLevel = o.optimizationLevel;
  return createLoopUnrolling(options);
}

/// The clean-up of generators that every sweep of generate-library starts
/// with.
void addGeneratorSweep(OpPassManager &pm, bool withSCCP) {
  OpPassManager &generators = pm.nest(kGenerator);
  generators.addPass(createSROA());
  generators.addPass(createMem2Reg());
  // SCCP goes before the canonicalizer so that the constants it proves are folded away in the same
  // sweep.
  if (withSCCP)
    generators.addPass(createSCCP());
  generators.addPass(createCanonicalizer());
}

ElaborateGeneratorsOptions
elaborateGeneratorsOptions(const CompilationOptions &o) {
  ElaborateGeneratorsOptions options;
  // The largest depth is the driver's "no limit"; a recursion through
  // parameters that never ends would exhaust memory first, so it gets the
  // elaborator's own budget. Any other limit is the user's and holds.
  if (o.elaborationMaxDepth != std::numeric_limits<uint32_t>::max())
    options.maxDepth = o.elaborationMaxDepth;
  // Synthetic is left out with None: its debug info is created only after elaboration, in
  // buildFirstOptPipeline.
  options.elaborateDebugInfo = o.debugLevel == DebugInfoLevel::LineTables ||
                               o.debugLevel == DebugInfoLevel::Full;
  options.optimizeInterpret = o.optimizationLevel == 0;
  options.useParametricInterpret = o.useParametricInterpreter;
  options.errorIncludePrelude = o.elaborationErrorIncludePrelude;
  options.errorsForUsers = o.elaborationErrorsForUsers;
  options.errorVerbose = o.elaborationErrorVerbose;
  // The pass option is 32 bits wide; larger thresholds never warn anyway.
  options.loopUnrollingWarnThreshold = static_cast<uint32_t>(
      std::clamp<int64_t>(o.loopUnrollingWarnThreshold, 0,
                          std::numeric_limits<uint32_t>::max()));
  return options;
}

InlinerDebugInfoUpdateTime inlinerDebugInfoUpdate(const CompilationOptions &o) {
  // None is tested first, so it gives `never` even at level 0. With line tables, level 0 gives
  // `deferred` and level 2 gives `immediate`.
  if (o.debugLevel == DebugInfoLevel::None)
    return InlinerDebugInfoUpdateTime::never;
  if (o.optimizationLevel == 0)
    return InlinerDebugInfoUpdateTime::deferred;
  return InlinerDebugInfoUpdateTime::immediate;
}

/// What automatic-inline runs on each function after inlining into it. It
/// holds its own copy of the options, since the pass outlives the caller's.
struct InlinedFuncPipeline {
  CompilationOptions options;

  void operator()(OpPassManager &pm) const {
    // At level 0 no pass is added, so a function keeps the shape that inlining left it in.
    if (options.optimizationLevel == 0)
      return;
    pm.addPass(createSimplifyCF());
    pm.addPass(createSROA());
    pm.addPass(createMem2Reg());
    pm.addPass(createCanonicalizer());
    pm.addPass(mlir::createCSEPass());
    pm.addPass(createHoistTrivialInvariants());
    pm.addPass(createCanonicalizer());
    // The second round of control-flow and memory clean-up picks up what hoisting and
    // canonicalizing exposed. Stack reuse follows the last Mem2Reg, so it deals only with slots
    // that could not be promoted.
    pm.addPass(createSimplifyCF());
    pm.addPass(createSROA());
    pm.addPass(createMem2Reg());
    pm.addPass(createStackReuse());
    pm.addPass(mlir::createCSEPass());
    pm.addPass(createCanonicalizer());
  }
};

} // namespace

void Q::BROX::buildCheckLITPipeline(OpPassManager &pm,
                                    const CompilationOptions &options) {
  // buildGenerateLibraryPipeline starts with this same pair, so a change here alters both
  // pipelines.
  pm.addPass(createLowerSemanticCF());
  pm.addPass(createCheckLifetimesPass(options));
}

void Q::BROX::buildGenerateLibraryPipeline(OpPassManager &pm,
                                           const CompilationOptions &options) {
  unsigned level = options.optimizationLevel;
  // Full keeps everything, LineTables strips all but the line tables, and None and Synthetic strip
  // without that exception.
  if (options.debugLevel != DebugInfoLevel::Full) {
    DebugInfo::DebugInfoStripOptions strip;
    strip.preserveLineTables = options.debugLevel == DebugInfoLevel::LineTables;
    pm.addPass(DebugInfo::createDebugInfoStrip(strip));
  }
  buildCheckLITPipeline(pm, options);
  LowerLITOptions lowerLIT;
  lowerLIT.debugInfoLanguage = debugInfoLanguage(options);
  pm.addPass(createLowerLIT(lowerLIT));
  // Parameters go before symbols, since dropping an unused parameter can remove the last reference
  // to a symbol. The same pairing returns twice below.
  if (level >= 2)
    pm.addPass(createRemoveUnusedParams());
  pm.addPass(createEliminateDeadSymbols());
  if (level >= 1)
    addGeneratorSweep(pm, /*withSCCP=*/false);
  pm.addPass(createInlineParamPass(options));
  pm.addPass(createVerifyParametersPass());
  // Level 0 ends after one parametric inlining and one verification; everything below is for level
  // 1 and up.
  if (level == 0)
    return;

  if (level >= 2)
    pm.addPass(createRemoveUnusedParams());
  pm.addPass(createEliminateDeadSymbols());
  addGeneratorSweep(pm, /*withSCCP=*/true);
  if (level >= 2)
    pm.addPass(createRemoveUnusedParams());
  pm.addPass(createEliminateDeadSymbols());
  pm.addPass(createApplyInliner());
  // ApplyInliner and the sweeps change the generators, so parametric inlining gets a second
  // chance, and its result is verified again.
  pm.addPass(createInlineParamPass(options));
  pm.addPass(createVerifyParametersPass());
  addGeneratorSweep(pm, /*withSCCP=*/false);
  if (level >= 2)
    pm.addPass(createRemoveUnusedParams());
}

void Q::BROX::buildElaborateModulePipeline(
    OpPassManager &pm, TargetInfoAttr target, const CompilationOptions &options,
    CrossDeviceFunctionCallback crossDeviceFunctionCallback,
    OffloadCompileCallback offloadCompileCallback) {
  bool debug = options.debugLevel != DebugInfoLevel::None;
  pm.addPass(createEliminateDeadSymbols());
  // Only None strips here; a Synthetic build counts as a debug build, also for closure outlining.
  if (!debug)
    pm.addPass(DebugInfo::createDebugInfoStrip());
  OutlineClosuresOptions outline;
  outline.debugBuild = debug;
  pm.addPass(createOutlineClosures(outline));
  if (options.optimizationLevel >= 1)
    pm.nest(kGenerator).addPass(mlir::createCSEPass());
  pm.addPass(createLiftAndFoldApply());
  pm.addPass(createReorderParamOps(/*preserveAnalyses=*/true));
  // Elaboration comes last, on generators already folded and reordered. It takes the full
  // compilation options besides its own pass options.
  pm.addPass(createElaborateGenerators(
      target, elaborateGeneratorsOptions(options), options,
      crossDeviceFunctionCallback, offloadCompileCallback));
}

void Q::BROX::buildPostElaborationPipeline(OpPassManager &pm,
                                           const CompilationOptions &options) {
  SetFastMathFlagsOptions fastMath;
  // Contraction is allowed in the ContractFast mode alone; any other mode leaves it off.
  fastMath.contract = options.fpMode == FpMode::ContractFast;
  pm.addPass(createSetFastMathFlags(fastMath));
  BROXVerifierPassOptions verifier;
  verifier.useMlirVerifierOnly = true;
  pm.addPass(createBROXVerifierPass(verifier));
  pm.addPass(createUpdateMaterialization());
  buildFirstOptPipeline(pm, options);
  buildLateOptPipeline(pm, options);
}

void Q::BROX::buildFirstOptPipeline(OpPassManager &pm,
                                    const CompilationOptions &options) {
  pm.addPass(createEliminateDuplicateFunctions());
  // Merging duplicates can leave copies that nothing refers to, so dead symbols are removed right
  // after.
  pm.addPass(createEliminateDeadSymbols());
  pm.addPass(createResolveCompilerPromises());
  // Argument conventions are lowered function by function before the module-wide calling
  // conventions. The Mem2Reg after them promotes memory that the lowering left behind, ahead of
  // attribute inference and inlining.
  pm.nest(kFunc).addPass(createLowerArgConventions());
  pm.addPass(createLowerCallingConventions());
  pm.nest(kFunc).addPass(createMem2Reg());
  pm.addPass(createInferFunctionAttrs());

  AutomaticInlineOptions inliner;
  inliner.updateDebugInfo = inlinerDebugInfoUpdate(options);
  inliner.optimizationLevel = options.optimizationLevel;
  inliner.funcPipeline = "";
  pm.addPass(createAutomaticInline(inliner, InlinedFuncPipeline{options}));

  // This runs after inlining, so the debug info is made for the functions as inlining left them.
  if (options.debugLevel == DebugInfoLevel::Synthetic) {
    SynthesizeDebugInfoOptions synth;
    synth.debugInfoLanguage = debugInfoLanguage(options);
    pm.addPass(createSynthesizeDebugInfo(synth));
  }

  OpPassManager &raise = pm.nest(kFunc);
  raise.addPass(createSROA());
  raise.addPass(createMem2Reg());
  raise.addPass(createCanonicalizer());
  // Raising comes before unrolling, which is thus offered the loops just raised. Both run at every
  // level; the unroller is told the level and can act on it.
  raise.addPass(createRaiseForLoops());
  raise.addPass(createLoopUnrollingPass(options));

  if (options.optimizationLevel >= 1) {
    // Cleans up after unrolling, where repeated loop bodies offer new constants and common
    // subexpressions.
    OpPassManager &sweep = pm.nest(kFunc);
    sweep.addPass(createSROA());
    sweep.addPass(createMem2Reg());
    sweep.addPass(createSCCP());
    sweep.addPass(createCanonicalizer());
    sweep.addPass(mlir::createCSEPass());
  }
  pm.addPass(createEliminateDeadSymbols());
}

void Q::BROX::buildLateOptPipeline(OpPassManager &pm,
                                   const CompilationOptions &options) {
  unsigned level = options.optimizationLevel;
  if (level >= 1) {
    // Promotion goes ahead of the sweep so that SROA and Mem2Reg see the new signatures. At level
    // 0 the option has no effect.
    if (options.promoteInMemoryArguments)
      pm.addPass(createArgPromotion());
    OpPassManager &sweep = pm.nest(kFunc);
    sweep.addPass(createRaiseForLoops());
    sweep.addPass(createLoopUnrollingPass(options));
    sweep.addPass(createSROA());
    sweep.addPass(createMem2Reg());
    sweep.addPass(createCanonicalizer());
    sweep.addPass(mlir::createCSEPass());
  }
  // Level 2 runs this round on top of the one above. Over both optimization pipelines the unroller
  // is thus added once at level 0, twice at level 1 and three times at level 2.
  if (level >= 2) {
    OpPassManager &sweep = pm.nest(kFunc);
    sweep.addPass(createRaiseForLoops());
    sweep.addPass(createLoopUnrollingPass(options));
    sweep.addPass(createSROA());
    sweep.addPass(createMem2Reg());
    sweep.addPass(createSimplifyCF());
    sweep.addPass(createCanonicalizer());
    sweep.addPass(mlir::createCSEPass());
  }
  // Loops are lowered at every level, and only after the last raising and unrolling, which need
  // them in their structured form.
  pm.nest(kFunc).addPass(createLowerLoops());
  pm.addPass(createLowerClosures());
  pm.addPass(createLowerAsyncFunctions());
  // Waits until closures and async functions are lowered, so the functions that lowering produces
  // are covered as well.
  if (level >= 2)
    pm.addPass(createDeadArgumentElimination());
  pm.addPass(createEliminateDeadSymbols());
}
