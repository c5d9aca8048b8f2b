//===- ElaborateGeneratorsPass.cpp - The elaborator as a pass -------------===//

#include "BROX/Elaborator/ElaborateGeneratorsPass.h"
#include "BROX/Elaborator/ElaborationGraph.h"
#include "BROX/Elaborator/ParametricElaborator.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/Q/IR/QDialect.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "Dialect/Q/IR/TargetResolution.h"
#include "IR/Support/EraseNest.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/Chain.h"
#include "Korvo/Runtime/WorkQueue.h"
#include "Support/MArchTarget/TargetInfo.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/NVVMDialect.h"
#include "mlir/Dialect/LLVMIR/ROCDLDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Pass/PassRegistry.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/TargetParser/Host.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

using ErrorVerboseLevel = CompilationOptions::ErrorVerboseLevel;

// Turns the generators of a module into concrete funcs. A run settles the target, collects the
// root generators, then hands both to one of two elaborators. The object carries state from run to
// run: the settled target, the compilation options it updates, and the handle of a background
// erasure that has to end before the next run or the destructor goes on.
class ElaborateGeneratorsPass
    : public PassWrapper<ElaborateGeneratorsPass, OperationPass<ModuleOp>> {
public:
  // A class in an anonymous namespace has no name that is unique across the program, so MLIR needs
  // its type ID spelled out here.
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(ElaborateGeneratorsPass)

  ElaborateGeneratorsPass(TargetInfoAttr target,
                          const CompilationOptions &compilationOptions,
                          CrossDeviceFunctionCallback callback,
                          OffloadCompileCallback offloadCallback)
      : target(target), compilationOptions(compilationOptions),
        crossDeviceFunctionCallback(callback),
        offloadCompileCallback(offloadCallback) {}
  // MLIR clones passes through this constructor. The `Option` members can't be copied because each
  // is registered with its own pass; they start at their defaults here, and `Pass::clone` then
  // copies their values over.
  ElaborateGeneratorsPass(const ElaborateGeneratorsPass &other)
      : PassWrapper(other), target(other.target),
        compilationOptions(other.compilationOptions),
        crossDeviceFunctionCallback(other.crossDeviceFunctionCallback),
        offloadCompileCallback(other.offloadCompileCallback) {}
  ~ElaborateGeneratorsPass() override { finishErasing(); }

  StringRef getArgument() const override { return "elaborate-generators"; }
  StringRef getName() const override { return "ElaborateGenerators"; }
  StringRef getDescription() const override {
    return "elaborate generators into fully concrete funcs";
  }

  // MLIR loads these dialects before the pass pipeline starts. Loading one while passes run on
  // several threads is not allowed, so a dialect whose ops or attributes elaboration may create
  // has to be listed here.
  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<BROXDialect, DebugInfo::DebugInfoDialect, HLCF::HLCFDialect,
                    QDialect, LLVM::LLVMDialect, NVVM::NVVMDialect,
                    ROCDL::ROCDLDialect, index::IndexDialect, ub::UBDialect>();
  }

  // Copies the struct into the command-line options; `runOnOperation` does the reverse. A new
  // option needs its `Option` member, a line here and a line there, or its value is lost on the
  // way.
  void setOptions(const ElaborateGeneratorsOptions &options) {
    maxDepth = options.maxDepth;
    elaborateDebugInfo = options.elaborateDebugInfo;
    optimizeInterpret = options.optimizeInterpret;
    useParametricInterpret = options.useParametricInterpret;
    errorIncludePrelude = options.errorIncludePrelude;
    errorsForUsers = options.errorsForUsers;
    errorVerbose = options.errorVerbose;
    loopUnrollingWarnThreshold = options.loopUnrollingWarnThreshold;
  }

  void runOnOperation() override;

  // The default is read from the struct, so a pass built from pipeline text and one built from
  // default options agree on the depth.
  Option<uint32_t> maxDepth{
      *this, "max-depth",
      llvm::cl::desc("The maximum elaborator "
                     "instantiation depth."),
      llvm::cl::init(ElaborateGeneratorsOptions().maxDepth)};
  Option<bool> elaborateDebugInfo{
      *this, "elaborate-debuginfo",
      llvm::cl::desc(
          "If true, parameter references in debuginfo will be concretized."),
      llvm::cl::init(false)};
  Option<bool> optimizeInterpret{
      *this, "optimize-interpret",
      llvm::cl::desc("Whether to optimize interpreter functions."),
      llvm::cl::init(false)};
  // Selects `ParametricElaborator` instead of `Elaborator` in `runOnOperation`.
  Option<bool> useParametricInterpret{
      *this, "use-parametric-interpret",
      llvm::cl::desc(
          "If true, use interpreter that interprets parametric functions."),
      llvm::cl::init(false)};
  Option<bool> errorIncludePrelude{
      *this, "error-include-prelude",
      llvm::cl::desc("If true, elaboration error will include prelude "
                     "locations from zarn _startup modules."),
      llvm::cl::init(false)};
  Option<bool> errorsForUsers{
      *this, "errors-for-users",
      llvm::cl::desc("If true, elaboration errors show only the notes a "
                     "user reads: no compiler frames, one note per run of "
                     "library frames."),
      llvm::cl::init(false)};
  Option<ErrorVerboseLevel> errorVerbose{
      *this, "error-verbose",
      llvm::cl::desc(
          "CompilationOptions::kNoParams: don't include any concrete parameter "
          "values; CompilationOptions::kSimpleParams: elaboration error will "
          "include concretized parameter values at call expansion site which "
          "are of simple types;CompilationOptions::kAllParams: elaboration "
          "error will include all concretized parameter values as mlir "
          "attributes at call expansion site instead of just values with "
          "simple types."),
      llvm::cl::init(ErrorVerboseLevel::SimpleParams),
      llvm::cl::values(
          clEnumValN(ErrorVerboseLevel::NoParams, "no-params",
                     "show no concrete parameter values"),
          clEnumValN(ErrorVerboseLevel::SimpleParams, "simple-params",
                     "show only simple concrete parameter values (string, "
                     "integer, float, boolean) "),
          clEnumValN(ErrorVerboseLevel::AllParams, "all-params",
                     "show all concrete parameter values"))};
  // This literal counts only for a pass built through the registration;
  // `createElaborateGenerators` overwrites it with the value in its options struct.
  Option<uint32_t> loopUnrollingWarnThreshold{
      *this, "loop-unrolling-warn-threshold",
      llvm::cl::desc("Threshold to warn if a loop is unrolled for too many "
                     "times, default value is 65536, set to 0 to disable the "
                     "warning."),
      llvm::cl::init(65536)};

private:
  // Blocks until the pending erasure is done. Without one it returns at once, and the reset makes
  // a second call such a no-op.
  void finishErasing() {
    if (!erasing)
      return;
    // The queue comes from the chain's own device rather than from `target`, which may have
    // changed since the task was queued.
    erasing.getCPUDevice()->getWorkQueue().await(llvm::ArrayRef(&erasing, 1));
    erasing.reset();
  }

  // May be null until the first run, which fills it in.
  TargetInfoAttr target;
  CompilationOptions compilationOptions;
  CrossDeviceFunctionCallback crossDeviceFunctionCallback;
  OffloadCompileCallback offloadCompileCallback;
  /// Ready once the generators of the last run are erased; awaited before
  /// the next run and when the pass goes, so that the context outlives the
  /// erasure. A copy of the pass starts without one.
  Korvo::AnyAsyncValueRef erasing;
};

} // namespace

void ElaborateGeneratorsPass::runOnOperation() {
  // Has to come before `erasing` is assigned again below, which would drop the earlier handle
  // without waiting for its task.
  finishErasing();
  ModuleOp module = getOperation();
  MLIRContext *context = &getContext();
  // The module's own target wins over the one given to the constructor, and the host is asked only
  // when both are absent.
  if (TargetInfoAttr own = lookupTargetInfo(module)) {
    target = own;
  } else if (!target) {
    // The host's own features, not the CPU model's defaults: a virtual
    // machine may hide some, and compile-time target queries must see what
    // the object compiler generates code for.
    ErrorOr<TargetInfoAttr> host =
        getTargetInfoFor(context, llvm::sys::getDefaultTargetTriple(),
                         llvm::sys::getHostCPUName(), getHostCPUFeatures(), "",
                         "", llvm::Reloc::PIC_, "");
    // Nothing in the module has been changed yet at this point, so a failure leaves it as it was.
    if (!host) {
      emitError(UnknownLoc::get(context)) << host.getError();
      return signalPassFailure();
    }
    // Kept in the member, so a later run of this pass object finds a target and skips the host
    // query.
    target = *host;
  }

  // The elaborators get the top-level table and also the whole analysis, because replacing the
  // module body makes the cached tables stale and the run has to renew them.
  auto &symbols = getAnalysis<SymbolTableAnalysis>();
  auto &analysis = getAnalysis<ParameterCollector::Analysis>();

  // Roots have no input parameters, so one empty value list serves them all.
  auto none = ParameterExprArrayAttr::get(context, {});
  // Roots are the exported generators without input parameters. With an exported `f`, an
  // unexported `g` and an exported `h` that takes a parameter, only `f` is a root; `h` has no
  // values to start from. The set keeps module order, which decides the root under which a failure
  // shared by several is reported.
  llvm::SetVector<GeneratorOp> found;
  for (GeneratorOp generator : module.getOps<GeneratorOp>())
    if (generator.getExportKind() != ExportKind(0) &&
        generator.getInputParams().empty())
      found.insert(generator);
  // Without an exported candidate, each generator that takes no parameters becomes a root: in the
  // example above, dropping `f` leaves `g`. If there is none either, the list stays empty and the
  // elaborator still runs.
  if (found.empty())
    for (GeneratorOp generator : module.getOps<GeneratorOp>())
      if (generator.getInputParams().empty())
        found.insert(generator);
  SmallVector<std::pair<GeneratorOp, ParameterExprArrayAttr>> roots;
  for (GeneratorOp generator : found)
    roots.emplace_back(generator, none);

  // Recorded so that whatever looks the target up on the module finds the one the elaborator is
  // given.
  if (!lookupTargetInfo(module))
    setTargetInfo(module, target);
  // An existing environment is kept; an attribute of another type under this name is replaced by
  // the empty one.
  if (!module->getAttrOfType<EnvAttr>("brox.env"))
    module->setAttr("brox.env",
                    EnvAttr::get(context, DictionaryAttr::get(context)));

  // Rebuilt from the `Option` members because pipeline text sets those directly, without passing
  // through `setOptions`.
  ElaborateGeneratorsOptions options;
  options.maxDepth = maxDepth;
  options.elaborateDebugInfo = elaborateDebugInfo;
  options.optimizeInterpret = optimizeInterpret;
  options.useParametricInterpret = useParametricInterpret;
  options.errorIncludePrelude = errorIncludePrelude;
  options.errorsForUsers = errorsForUsers;
  options.errorVerbose = errorVerbose;
  options.loopUnrollingWarnThreshold = loopUnrollingWarnThreshold;
  // Compilations started through the callbacks inherit these.
  compilationOptions.elaborationErrorIncludePrelude = errorIncludePrelude;
  // The pass options override what the constructor received. Fields not assigned here, such as the
  // error limit, keep their values.
  compilationOptions.elaborationErrorsForUsers = errorsForUsers;
  compilationOptions.elaborationErrorVerbose = errorVerbose;
  compilationOptions.elaborationMaxDepth = maxDepth;

  if (useParametricInterpret) {
    ParametricElaborator elaborator(
        symbols.getTopLevelSymbolTable(), analysis, target, compilationOptions,
        crossDeviceFunctionCallback, offloadCompileCallback, options);
    // `signalPassFailure` only marks the pass as failed and doesn't leave the function, hence the
    // separate return. This path hands no replaced body to the background erasure.
    if (failed(elaborator.run(module, roots, symbols)))
      signalPassFailure();
    return;
  }
  // Declared outside the block so that the old body outlives the elaborator, which is destroyed at
  // the closing brace, before the erasure is queued.
  OwningOpRef<ModuleOp> replaced;
  {
    Elaborator elaborator(symbols.getTopLevelSymbolTable(), analysis, target,
                          compilationOptions, crossDeviceFunctionCallback,
                          offloadCompileCallback, options);
    if (failed(elaborator.run(module, roots, symbols)))
      signalPassFailure();
    // Taken after a failure too: the run can still fail in its last checks, when the body has
    // already been replaced. After an earlier failure there may be no body, which the test below
    // covers.
    replaced = elaborator.takeReplacedBody();
  }
  // Erasing every generator costs as much as a good part of the
  // elaboration. Nothing reaches into them any more: a generator is isolated
  // from above, the module names it only in symbols, and the elaborator that
  // read them is gone. So a worker erases them while the passes after this
  // one run.
  if (replaced) {
    Korvo::CPUDevice &device = getElaborationDevice(target);
    // The chain starts out unavailable. The task holds one reference and the pass another, so
    // either may let go first.
    auto erased = Korvo::AsyncValueRef<Korvo::Chain>::allocate(
        Korvo::CompactCPUDevicePtr(&device));
    // The task owns the body through its capture; it is `mutable` because `release` changes the
    // captured handle.
    device.getWorkQueue().addTask(
        [body = std::move(replaced), erased = erased.copy()]() mutable {
          // `release` gives up ownership first, so the handle's destructor doesn't erase the body
          // a second time. The chain may be signalled only after the erasure, since
          // `finishErasing` takes it as proof that the worker is done.
          Q::eraseNest(body.release());
          makeChainAvailable(erased);
        },
        Korvo::kDefaultTaskId);
    erasing = std::move(erased);
  }
}

// `target` may be null, in which case the run settles it. The error and depth fields of
// `compilationOptions` that `runOnOperation` assigns are overwritten from `options`.
std::unique_ptr<Pass> Q::BROX::createElaborateGenerators(
    TargetInfoAttr target, const ElaborateGeneratorsOptions &options,
    const CompilationOptions &compilationOptions,
    CrossDeviceFunctionCallback crossDeviceFunctionCallback,
    OffloadCompileCallback offloadCompileCallback) {
  auto pass = std::make_unique<ElaborateGeneratorsPass>(
      target, compilationOptions, crossDeviceFunctionCallback,
      offloadCompileCallback);
  pass->setOptions(options);
  return pass;
}

// Describes the machine the process runs on, with the same triple, CPU and feature queries as the
// host fallback in `runOnOperation`; change them together, or the two disagree about the target.
CompilationOptions Q::BROX::hostCompilationOptions() {
  return CompilationOptions(
      0, CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Sanitizers::None, llvm::sys::getDefaultTargetTriple(),
      llvm::sys::getHostCPUName().str(), getHostCPUFeatures(), "",
      /*elaborationErrorLimit=*/0, false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams,
      ElaborateGeneratorsOptions().maxDepth,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
}

// The pass has no default constructor, so an allocator is supplied. MLIR also calls it once at
// registration to read the argument and description, so construction must work without a context,
// as it does with a null target. With no offload callback, `Elaborator` reports an error for a
// module that requests offload compilation.
void Q::BROX::registerElaborateGeneratorsPass() {
  PassRegistration<ElaborateGeneratorsPass>([] {
    return std::make_unique<ElaborateGeneratorsPass>(
        TargetInfoAttr(), hostCompilationOptions(), nullptr, nullptr);
  });
}
