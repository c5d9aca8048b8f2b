//===- LLVMOptPipeline.cpp - The system's own LLVM pipelines --------------===//
//
// Levels 1 to 3 share one pipeline on purpose: its extension points all see
// O3, it runs each instruction combiner once, and it leaves loops unrolled
// as they arrive (small counted ones already copied out before lowering)
// and vectorisation to the SLP vectoriser, which keeps compile time
// predictable for cells.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/LLVMOptPipeline.h"

#include "BROX/Compiler/ModuleDumps.h"
#include "BROX/Compiler/TargetBackend.h"

#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Analysis/AliasAnalysis.h"
#include "llvm/Analysis/CGSCCPassManager.h"
#include "llvm/Analysis/GlobalsModRef.h"
#include "llvm/Analysis/InlineAdvisor.h"
#include "llvm/Analysis/InlineCost.h"
#include "llvm/Analysis/OptimizationRemarkEmitter.h"
#include "llvm/Analysis/ProfileSummaryInfo.h"
#include "llvm/Analysis/TargetLibraryInfo.h"
#include "llvm/IR/Module.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/StandardInstrumentations.h"
#include "llvm/Support/VirtualFileSystem.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Transforms/AggressiveInstCombine/AggressiveInstCombine.h"
#include "llvm/Transforms/IPO/AlwaysInliner.h"
#include "llvm/Transforms/IPO/ConstantMerge.h"
#include "llvm/Transforms/IPO/FunctionAttrs.h"
#include "llvm/Transforms/IPO/GlobalDCE.h"
#include "llvm/Transforms/IPO/InferFunctionAttrs.h"
#include "llvm/Transforms/IPO/Inliner.h"
#include "llvm/Transforms/InstCombine/InstCombine.h"
#include "llvm/Transforms/Instrumentation/CGProfile.h"
#include "llvm/Transforms/Scalar/ADCE.h"
#include "llvm/Transforms/Scalar/AlignmentFromAssumptions.h"
#include "llvm/Transforms/Scalar/AnnotationRemarks.h"
#include "llvm/Transforms/Scalar/BDCE.h"
#include "llvm/Transforms/Scalar/CallSiteSplitting.h"
#include "llvm/Transforms/Scalar/ConstraintElimination.h"
#include "llvm/Transforms/Scalar/CorrelatedValuePropagation.h"
#include "llvm/Transforms/Scalar/DeadStoreElimination.h"
#include "llvm/Transforms/Scalar/DivRemPairs.h"
#include "llvm/Transforms/Scalar/EarlyCSE.h"
#include "llvm/Transforms/Scalar/Float2Int.h"
#include "llvm/Transforms/Scalar/GVN.h"
#include "llvm/Transforms/Scalar/IndVarSimplify.h"
#include "llvm/Transforms/Scalar/InstSimplifyPass.h"
#include "llvm/Transforms/Scalar/JumpThreading.h"
#include "llvm/Transforms/Scalar/LICM.h"
#include "llvm/Transforms/Scalar/LoopDeletion.h"
#include "llvm/Transforms/Scalar/LoopDistribute.h"
#include "llvm/Transforms/Scalar/LoopIdiomRecognize.h"
#include "llvm/Transforms/Scalar/LoopInstSimplify.h"
#include "llvm/Transforms/Scalar/LoopLoadElimination.h"
#include "llvm/Transforms/Scalar/LoopPassManager.h"
#include "llvm/Transforms/Scalar/LoopRotation.h"
#include "llvm/Transforms/Scalar/LoopSimplifyCFG.h"
#include "llvm/Transforms/Scalar/LoopSink.h"
#include "llvm/Transforms/Scalar/LowerConstantIntrinsics.h"
#include "llvm/Transforms/Scalar/LowerExpectIntrinsic.h"
#include "llvm/Transforms/Scalar/MemCpyOptimizer.h"
#include "llvm/Transforms/Scalar/MergedLoadStoreMotion.h"
#include "llvm/Transforms/Scalar/Reassociate.h"
#include "llvm/Transforms/Scalar/SCCP.h"
#include "llvm/Transforms/Scalar/SROA.h"
#include "llvm/Transforms/Scalar/SimpleLoopUnswitch.h"
#include "llvm/Transforms/Scalar/SimplifyCFG.h"
#include "llvm/Transforms/Scalar/SpeculativeExecution.h"
#include "llvm/Transforms/Scalar/TailRecursionElimination.h"
#include "llvm/Transforms/Utils/InjectTLIMappings.h"
#include "llvm/Transforms/Utils/LibCallsShrinkWrap.h"
#include "llvm/Transforms/Utils/Mem2Reg.h"
#include "llvm/Transforms/Utils/RelLookupTableConverter.h"
#include "llvm/Transforms/Vectorize/SLPVectorizer.h"
#include "llvm/Transforms/Vectorize/VectorCombine.h"

using namespace Q;
using namespace Q::BROX;
using llvm::OptimizationLevel;

/// The back end of the options' target, or null: a failed look-up means the
/// default hooks.
static const TargetBackend *findBackend(const CompilationOptions &options) {
  ErrorOr<const TargetBackend *> backend =
      TargetBackendRegistry::get().lookup(llvm::Triple(options.targetTriple));
  return backend ? *backend : nullptr;
}

static llvm::SimplifyCFGOptions
adjustSimplifyCFGOptions(llvm::SimplifyCFGOptions set,
                         const CompilationOptions &options) {
  if (const TargetBackend *backend = findBackend(options))
    return backend->adjustSimplifyCFGOptions(set);
  return set;
}

static void addSanitizers(llvm::ModulePassManager &mpm,
                          const CompilationOptions &options) {
  if (const TargetBackend *backend = findBackend(options)) {
    backend->addSanitizers(mpm, options);
    return;
  }
  addAddressSanitizerPass(mpm, options);
  addThreadSanitizerPass(mpm, options);
}

/// The three fixed SimplifyCFG sets; they differ only in these switches.
static llvm::SimplifyCFGOptions cfgSet(bool forwardSwitch, bool lookupTable,
                                       bool keepLoops, bool hoist, bool sink) {
  return llvm::SimplifyCFGOptions()
      .bonusInstThreshold(1)
      .forwardSwitchCondToPhi(forwardSwitch)
      .convertSwitchRangeToICmp(true)
      .convertSwitchToArithmetic(false)
      .convertSwitchToLookupTable(lookupTable)
      .needCanonicalLoops(keepLoops)
      .hoistCommonInsts(hoist)
      .hoistLoadsStoresWithCondFaulting(false)
      .sinkCommonInsts(sink)
      .setSimplifyCondBranch(true)
      .speculateBlocks(true)
      .speculateUnpredictables(false);
}
static llvm::SimplifyCFGOptions cleanupSet() {
  return cfgSet(false, false, true, false, false);
}
static llvm::SimplifyCFGOptions vectorizerSet() {
  return cfgSet(true, true, false, true, true);
}
static llvm::SimplifyCFGOptions finalSet() {
  return cfgSet(false, false, true, true, true);
}

static llvm::InstCombinePass instCombineOnce() {
  return llvm::InstCombinePass(
      llvm::InstCombineOptions().setMaxIterations(1).setVerifyFixpoint(false));
}

static llvm::LICMPass licm(bool speculate) {
  return llvm::LICMPass(llvm::LICMOptions(100, 250, speculate));
}

namespace {

/// The SLP vectoriser, skipped in a function where its search for the values
/// behind each block's phis would follow chains of phis through much of the
/// function. It follows them afresh in every block holding two or more phis,
/// so a body of N merges that each pass on an unchanged word of the same
/// local (a `String` appended to in turn) costs it the square of N. Skipped
/// too where its trees from stored values would scan long use lists: each
/// chain of stores counts the users of the values it stores, so N stores of
/// the words of one local that N arms of a loop append to (each arm's copy
/// of a short text's words) cost it N times N users. The counts below walk
/// as it does and stop at the budget, so they cost no more than a fraction
/// of what they save; no function of ordinary size nears them.
class BoundedSLPVectorizerPass
    : public llvm::PassInfoMixin<BoundedSLPVectorizerPass> {
public:
  llvm::PreservedAnalyses run(llvm::Function &function,
                              llvm::FunctionAnalysisManager &analyses) {
    if (phiSearchExceeds(function, kPhiSearchBudget) ||
        storeUsersExceed(function, kStoreUsersBudget))
      return llvm::PreservedAnalyses::all();
    return vectorizer.run(function, analyses);
  }
  void printPipeline(
      llvm::raw_ostream &os,
      llvm::function_ref<llvm::StringRef(llvm::StringRef)> mapClassName) {
    vectorizer.printPipeline(os, mapClassName);
  }

private:
  /// Phis visited over all blocks, about 50 ms of the vectoriser's search.
  static constexpr uint64_t kPhiSearchBudget = uint64_t(1) << 18;

  /// Whether the vectoriser's search would visit more than `budget` phis:
  /// from each leading phi of scalar type in a block holding two or more,
  /// through every incoming value that is itself a phi.
  static bool phiSearchExceeds(llvm::Function &function, uint64_t budget) {
    uint64_t visits = 0;
    llvm::SmallVector<llvm::PHINode *> roots, pending;
    llvm::SmallPtrSet<llvm::PHINode *, 16> seen;
    for (llvm::BasicBlock &block : function) {
      roots.clear();
      for (llvm::PHINode &phi : block.phis()) {
        llvm::Type *type = phi.getType();
        if (type->isIntOrPtrTy() || type->isFloatingPointTy())
          roots.push_back(&phi);
      }
      if (roots.size() < 2)
        continue;
      for (llvm::PHINode *root : roots) {
        seen.clear();
        pending.assign(1, root);
        while (!pending.empty()) {
          llvm::PHINode *phi = pending.pop_back_val();
          if (!seen.insert(phi).second)
            continue;
          if (++visits > budget)
            return true;
          for (llvm::Value *incoming : phi->incoming_values())
            if (auto *earlier = llvm::dyn_cast<llvm::PHINode>(incoming))
              pending.push_back(earlier);
        }
      }
    }
    return false;
  }

  /// Users of stored values over all stores, about as many of the
  /// vectoriser's visits of a use as the phi budget allows it.
  static constexpr uint64_t kStoreUsersBudget = uint64_t(1) << 18;

  /// Whether the users of the values that the function's stores store
  /// number more than `budget`; a constant's are not counted, as the
  /// vectoriser gathers constants without looking at their users.
  static bool storeUsersExceed(llvm::Function &function, uint64_t budget) {
    uint64_t visits = 0;
    for (llvm::BasicBlock &block : function)
      for (llvm::Instruction &instruction : block) {
        auto *store = llvm::dyn_cast<llvm::StoreInst>(&instruction);
        if (!store || llvm::isa<llvm::Constant>(store->getValueOperand()))
          continue;
        for (const llvm::Use &use : store->getValueOperand()->uses()) {
          (void)use;
          if (++visits > budget)
            return true;
        }
      }
    return false;
  }

  llvm::SLPVectorizerPass vectorizer;
};

} // namespace

static llvm::FunctionPassManager
buildFunctionSimplificationPipeline(llvm::PassBuilder builder,
                                    const CompilationOptions &options) {
  const OptimizationLevel level = OptimizationLevel::O3;
  llvm::SimplifyCFGOptions cleanup =
      adjustSimplifyCFGOptions(cleanupSet(), options);
  llvm::FunctionPassManager fpm;
  fpm.addPass(llvm::SROAPass(llvm::SROAOptions::ModifyCFG));
  fpm.addPass(llvm::EarlyCSEPass(/*UseMemorySSA=*/true));
  fpm.addPass(llvm::SpeculativeExecutionPass(/*OnlyIfDivergentTarget=*/true));
  fpm.addPass(llvm::JumpThreadingPass());
  fpm.addPass(llvm::CorrelatedValuePropagationPass());
  fpm.addPass(llvm::SimplifyCFGPass(cleanup));
  fpm.addPass(instCombineOnce());
  fpm.addPass(llvm::AggressiveInstCombinePass());
  builder.invokePeepholeEPCallbacks(fpm, level);
  fpm.addPass(llvm::ConstraintEliminationPass());
  fpm.addPass(llvm::LibCallsShrinkWrapPass());
  fpm.addPass(llvm::TailCallElimPass(/*UpdateFunctionEntryCount=*/true));
  fpm.addPass(llvm::SimplifyCFGPass(cleanup));
  fpm.addPass(llvm::ReassociatePass());

  llvm::LoopPassManager hoisting;
  hoisting.addPass(llvm::LoopInstSimplifyPass());
  hoisting.addPass(llvm::LoopSimplifyCFGPass());
  hoisting.addPass(licm(/*speculate=*/false));
  hoisting.addPass(llvm::LoopRotatePass(/*EnableHeaderDuplication=*/true,
                                        /*PrepareForLTO=*/false));
  hoisting.addPass(licm(/*speculate=*/true));
  hoisting.addPass(
      llvm::SimpleLoopUnswitchPass(/*NonTrivial=*/true, /*Trivial=*/true));
  fpm.addPass(llvm::createFunctionToLoopPassAdaptor(std::move(hoisting),
                                                    /*UseMemorySSA=*/true));
  fpm.addPass(llvm::SimplifyCFGPass(cleanup));
  fpm.addPass(instCombineOnce());

  llvm::LoopPassManager idioms;
  idioms.addPass(llvm::LoopIdiomRecognizePass());
  idioms.addPass(llvm::IndVarSimplifyPass(/*WidenIndVars=*/true));
  idioms.addPass(llvm::LoopDeletionPass());
  fpm.addPass(llvm::createFunctionToLoopPassAdaptor(std::move(idioms),
                                                    /*UseMemorySSA=*/false));
  fpm.addPass(llvm::SROAPass(llvm::SROAOptions::ModifyCFG));
  fpm.addPass(llvm::VectorCombinePass(/*TryEarlyFoldsOnly=*/true));
  fpm.addPass(llvm::MergedLoadStoreMotionPass(
      llvm::MergedLoadStoreMotionOptions().splitFooterBB(false)));
  fpm.addPass(llvm::GVNPass());
  fpm.addPass(llvm::SCCPPass());
  fpm.addPass(llvm::BDCEPass());
  fpm.addPass(instCombineOnce());
  builder.invokePeepholeEPCallbacks(fpm, level);
  fpm.addPass(llvm::JumpThreadingPass());
  fpm.addPass(llvm::CorrelatedValuePropagationPass());
  fpm.addPass(llvm::ADCEPass());
  fpm.addPass(llvm::MemCpyOptPass());
  fpm.addPass(llvm::DSEPass());
  fpm.addPass(llvm::createFunctionToLoopPassAdaptor(licm(/*speculate=*/true),
                                                    /*UseMemorySSA=*/true));
  fpm.addPass(
      llvm::SimplifyCFGPass(adjustSimplifyCFGOptions(finalSet(), options)));
  fpm.addPass(instCombineOnce());
  builder.invokePeepholeEPCallbacks(fpm, level);
  return fpm;
}

static llvm::ModulePassManager
buildO0Pipeline(llvm::PassBuilder &builder, const CompilationOptions &options,
                const TargetBackend *backend) {
  const OptimizationLevel level = OptimizationLevel::O0;
  llvm::ModulePassManager mpm;
  if (backend)
    backend->addPipelineStartPasses(mpm, options);
  builder.invokePipelineStartEPCallbacks(mpm, level);
  builder.invokePipelineEarlySimplificationEPCallbacks(
      mpm, level, llvm::ThinOrFullLTOPhase::None);
  mpm.addPass(llvm::AlwaysInlinerPass(/*InsertLifetimeIntrinsics=*/false));
  llvm::CGSCCPassManager late;
  builder.invokeCGSCCOptimizerLateEPCallbacks(late, level);
  mpm.addPass(llvm::createModuleToPostOrderCGSCCPassAdaptor(std::move(late)));
  builder.invokeOptimizerLastEPCallbacks(mpm, level,
                                         llvm::ThinOrFullLTOPhase::None);
  addSanitizers(mpm, options);
  mpm.addPass(llvm::createModuleToFunctionPassAdaptor(
      llvm::AnnotationRemarksPass(), /*EagerlyInvalidate=*/false));
  return mpm;
}

static llvm::ModulePassManager
buildO3Pipeline(llvm::PassBuilder &builder, const CompilationOptions &options,
                const TargetBackend *backend) {
  const OptimizationLevel level = OptimizationLevel::O3;
  llvm::ModulePassManager mpm;
  if (backend)
    backend->addPipelineStartPasses(mpm, options);
  mpm.addPass(llvm::InferFunctionAttrsPass());
  builder.invokePipelineStartEPCallbacks(mpm, level);

  llvm::FunctionPassManager early;
  early.addPass(llvm::LowerExpectIntrinsicPass());
  early.addPass(llvm::SimplifyCFGPass());
  early.addPass(llvm::SROAPass(llvm::SROAOptions::ModifyCFG));
  early.addPass(llvm::EarlyCSEPass(/*UseMemorySSA=*/false));
  early.addPass(llvm::CallSiteSplittingPass());
  mpm.addPass(llvm::createModuleToFunctionPassAdaptor(
      std::move(early), /*EagerlyInvalidate=*/true));
  builder.invokePipelineEarlySimplificationEPCallbacks(
      mpm, level, llvm::ThinOrFullLTOPhase::None);
  mpm.addPass(llvm::createModuleToFunctionPassAdaptor(
      llvm::PromotePass(), /*EagerlyInvalidate=*/false));

  llvm::SimplifyCFGOptions cleanup =
      adjustSimplifyCFGOptions(cleanupSet(), options);
  llvm::FunctionPassManager globalCleanup;
  globalCleanup.addPass(instCombineOnce());
  builder.invokePeepholeEPCallbacks(globalCleanup, level);
  globalCleanup.addPass(llvm::SimplifyCFGPass(cleanup));
  mpm.addPass(llvm::createModuleToFunctionPassAdaptor(
      std::move(globalCleanup), /*EagerlyInvalidate=*/true));

  llvm::ModuleInlinerWrapperPass inliner(
      llvm::getInlineParams(3, 0), /*MandatoryFirst=*/true,
      llvm::InlineContext{llvm::ThinOrFullLTOPhase::None,
                          llvm::InlinePass::CGSCCInliner},
      llvm::InliningAdvisorMode::Default, /*MaxDevirtIterations=*/4);
  inliner.addModulePass(
      llvm::RequireAnalysisPass<llvm::GlobalsAA, llvm::Module>());
  inliner.addModulePass(llvm::createModuleToFunctionPassAdaptor(
      llvm::InvalidateAnalysisPass<llvm::AAManager>(),
      /*EagerlyInvalidate=*/false));
  inliner.addModulePass(
      llvm::RequireAnalysisPass<llvm::ProfileSummaryAnalysis, llvm::Module>());
  llvm::CGSCCPassManager &walk = inliner.getPM();
  walk.addPass(llvm::PostOrderFunctionAttrsPass(/*SkipNonRecursive=*/true));
  walk.addPass(llvm::createCGSCCToFunctionPassAdaptor(
      buildFunctionSimplificationPipeline(builder, options),
      /*EagerlyInvalidate=*/true, /*NoRerun=*/true));
  walk.addPass(llvm::PostOrderFunctionAttrsPass(/*SkipNonRecursive=*/false));
  mpm.addPass(std::move(inliner));

  mpm.addPass(llvm::GlobalDCEPass(/*InLTOPostLink=*/false));
  llvm::CGSCCPassManager late;
  builder.invokeCGSCCOptimizerLateEPCallbacks(late, level);
  mpm.addPass(llvm::createModuleToPostOrderCGSCCPassAdaptor(std::move(late)));
  mpm.addPass(llvm::ReversePostOrderFunctionAttrsPass());
  mpm.addPass(llvm::RecomputeGlobalsAAPass());

  llvm::FunctionPassManager optimize;
  optimize.addPass(llvm::Float2IntPass());
  optimize.addPass(llvm::LowerConstantIntrinsicsPass());
  llvm::LoopPassManager rotate;
  rotate.addPass(llvm::LoopRotatePass(/*EnableHeaderDuplication=*/true,
                                      /*PrepareForLTO=*/false));
  rotate.addPass(llvm::LoopDeletionPass());
  optimize.addPass(llvm::createFunctionToLoopPassAdaptor(
      std::move(rotate), /*UseMemorySSA=*/false));
  optimize.addPass(llvm::LoopDistributePass());
  optimize.addPass(llvm::InjectTLIMappings());
  optimize.addPass(llvm::LoopLoadEliminationPass());
  optimize.addPass(instCombineOnce());
  optimize.addPass(llvm::SimplifyCFGPass(
      adjustSimplifyCFGOptions(vectorizerSet(), options)));
  optimize.addPass(BoundedSLPVectorizerPass());
  optimize.addPass(llvm::VectorCombinePass(/*TryEarlyFoldsOnly=*/false));
  optimize.addPass(instCombineOnce());
  optimize.addPass(llvm::SROAPass(llvm::SROAOptions::PreserveCFG));
  optimize.addPass(instCombineOnce());
  optimize.addPass(
      llvm::RequireAnalysisPass<llvm::OptimizationRemarkEmitterAnalysis,
                                llvm::Function>());
  optimize.addPass(llvm::createFunctionToLoopPassAdaptor(
      licm(/*speculate=*/true), /*UseMemorySSA=*/true));
  optimize.addPass(llvm::AlignmentFromAssumptionsPass());
  optimize.addPass(llvm::LoopSinkPass());
  optimize.addPass(llvm::InstSimplifyPass());
  optimize.addPass(llvm::DivRemPairsPass());
  optimize.addPass(llvm::TailCallElimPass(/*UpdateFunctionEntryCount=*/true));
  optimize.addPass(llvm::SimplifyCFGPass(cleanup));
  mpm.addPass(llvm::createModuleToFunctionPassAdaptor(
      std::move(optimize), /*EagerlyInvalidate=*/true));

  builder.invokeOptimizerLastEPCallbacks(mpm, level,
                                         llvm::ThinOrFullLTOPhase::None);
  addSanitizers(mpm, options);
  mpm.addPass(llvm::GlobalDCEPass(/*InLTOPostLink=*/false));
  mpm.addPass(llvm::ConstantMergePass());
  mpm.addPass(llvm::CGProfilePass(/*InLTO=*/false));
  mpm.addPass(llvm::RelLookupTableConverterPass());
  mpm.addPass(llvm::createModuleToFunctionPassAdaptor(
      llvm::AnnotationRemarksPass(), /*EagerlyInvalidate=*/false));
  return mpm;
}

llvm::ModulePassManager
Q::BROX::buildLLVMOptimizationPipeline(llvm::PassBuilder &builder,
                                       const CompilationOptions &options) {
  const TargetBackend *backend = findBackend(options);
  if (backend) {
    llvm::ModulePassManager own;
    if (backend->buildLLVMPipeline(own, builder, options))
      return own;
  }
  if (options.getCodeGenOptLevel() != llvm::CodeGenOptLevel::None)
    return buildO3Pipeline(builder, options, backend);
  return buildO0Pipeline(builder, options, backend);
}

bool Q::BROX::runLLVMOptPasses(llvm::Module &module,
                               llvm::TargetMachine &machine,
                               const CompilationOptions &options) {
  llvm::LoopAnalysisManager lam;
  llvm::FunctionAnalysisManager fam;
  llvm::CGSCCAnalysisManager cgam;
  llvm::ModuleAnalysisManager mam;
  llvm::PassInstrumentationCallbacks callbacks;
  llvm::StandardInstrumentations instrumentations(
      module.getContext(), /*DebugLogging=*/false, /*VerifyEach=*/false);
  instrumentations.registerCallbacks(callbacks, &mam);
  llvm::TargetLibraryInfoImpl libraryInfo(module.getTargetTriple());
  llvm::PassBuilder builder(&machine, llvm::PipelineTuningOptions(),
                            std::nullopt, &callbacks,
                            llvm::vfs::getRealFileSystem());
  llvm::AAManager aa;
  if (llvm::Error error = builder.parseAAPipeline(aa, "default")) {
    llvm::errs() << llvm::toString(std::move(error)) << "\n";
    return false;
  }
  fam.registerPass([&] { return std::move(aa); });
  fam.registerPass([&] { return llvm::TargetLibraryAnalysis(libraryInfo); });
  builder.registerModuleAnalyses(mam);
  builder.registerCGSCCAnalyses(cgam);
  builder.registerFunctionAnalyses(fam);
  builder.registerLoopAnalyses(lam);
  builder.crossRegisterProxies(lam, fam, cgam, mam);
  llvm::ModulePassManager pipeline =
      buildLLVMOptimizationPipeline(builder, options);
  (void)pipeline.run(module, mam);
  return true;
}

llvm::LogicalResult
Q::BROX::optimizeLLVMModule(llvm::Module &module, llvm::TargetMachine &machine,
                            const CompilationOptions &options,
                            std::optional<uint64_t> partIndex) {
  if (!options.dataLayout.empty())
    module.setDataLayout(llvm::DataLayout(options.dataLayout));
  else
    module.setDataLayout(machine.createDataLayout());
  std::string prefix = options.saveTempsPrefix;
  if (partIndex && !prefix.empty())
    prefix += "." + std::to_string(*partIndex);
  if (failed(writeTempModule(prefix, ".pre-opt", module, ".ll")))
    return llvm::failure();
  if (!runLLVMOptPasses(module, machine, options))
    return llvm::failure();
  return writeTempModule(prefix, ".post-opt", module, ".ll");
}
