//===- BROXCompiler.cpp - The MLIR half of a compilation ------------------===//

#include "BROX/Compiler/BROXCompiler.h"

#include "BROX/Compiler/NestedCompilation.h"
#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/Compiler/SaveAsmOutput.h"
#include "BROX/Elaborator/PassPipelines.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/Support/Version.h"
#include "BROX/TransformCache/TransformCache.h"
#include "Cache/Blob/FilesystemBackend.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/EncodedDiagnostic.h"
#include "Support/Context.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Target/TargetMachine.h"

#include <cassert>
#include <filesystem>
#include <utility>

using namespace Q;
using namespace Q::BROX;

namespace {

// Carries the requested offload output kind on the module itself. It is set only when an offload
// output path is given, and it comes off again once the offload writes have been flushed.
constexpr llvm::StringLiteral kOffloadOutputRequestAttr =
    "brox.offload_output_request";

/// The transform cache of the compiler object: ".zarn_cache", then the
/// options' subfolder when there is one, then "transform".
ErrorOr<RCRef<Cache::BlobCacheBackend>>
getZarnCacheBackend(std::string subfolder, bool inMemory) {
  // The path is relative, so the cache lands under the process's working directory. A subfolder
  // "a" gives ".zarn_cache/a/transform", an empty one ".zarn_cache/transform". An absolute
  // subfolder replaces what stands before it, as `/=` does for paths: on POSIX "/x" gives
  // "/x/transform".
  std::filesystem::path folder(".zarn_cache");
  if (!subfolder.empty())
    folder /= subfolder;
  folder /= "transform";
  return Cache::getLocalDefaultBackendChain(folder, getVersionString(),
                                            inMemory);
}

} // namespace

// The options and the configuration are owned here, but the MLIR context is only referred to, so
// it must outlive the compiler.
BROXCompiler::BROXCompiler(mlir::MLIRContext &context,
                           CompilationOptions options,
                           PassManagerConfigOptions passManagerConfig)
    : options(std::move(options)),
      passManagerConfig(std::move(passManagerConfig)), context(context) {}

/// A pass manager anchored where the configuration says, configured by it.
static ErrorOr<std::unique_ptr<mlir::PassManager>>
makePassManager(mlir::MLIRContext &context,
                const PassManagerConfigOptions &config) {
  // Without a configured anchor the manager takes "any", MLIR's name for one not tied to an
  // operation type. Nesting is explicit: a pass for another operation than the anchor has to be
  // added through a nested manager, as MLIR will not insert the nesting itself.
  auto pm = std::make_unique<mlir::PassManager>(
      &context, config.anchorOpName.value_or("any"),
      mlir::OpPassManager::Nesting::Explicit);
  if (ErrorOrSuccess configured = config.configurePassManager(*pm); !configured)
    return configured.takeError();
  return std::move(pm);
}

ErrorOr<RCRef<Cache::BlobCache<Cache::TransformCacheKey>>>
BROXCompiler::openTransformCache() const {
  ErrorOr<RCRef<Cache::BlobCacheBackend>> backend =
      getZarnCacheBackend(options.cacheBaseExtra, options.cacheInMemory);
  if (!backend)
    return backend.takeError();
  return RCRef<Cache::BlobCache<Cache::TransformCacheKey>>::create(
      std::move(*backend));
}

// Finds the cache and the CPU device, then hands over to the overload below. A cache that cannot
// be opened is an error the caller gets back, while a missing process context or device ends the
// process.
ErrorOrSuccess BROXCompiler::runBROXPipeline(mlir::ModuleOp module,
                                             TargetInfoAttr target) {
  ErrorOr<RCRef<Cache::BlobCache<Cache::TransformCacheKey>>> cache =
      openTransformCache();
  if (!cache)
    return cache.takeError();
  RCRef<Context> process = loadContext(*target.getContext());
  if (!process)
    llvm::report_fatal_error(
        "the MLIR context of the target has no process context");
  auto *device = process->get<Korvo::CPUDevice>();
  if (!device)
    llvm::report_fatal_error("the process context has no CPU device");
  // The chain is ready already, so the transform has nothing earlier to wait for.
  return runBROXPipeline(module, target, std::move(*cache),
                         device->getReadyChain().copy());
}

ErrorOrSuccess BROXCompiler::runBROXPipeline(
    mlir::ModuleOp module, TargetInfoAttr target,
    RCRef<Cache::BlobCache<Cache::TransformCacheKey>> cache,
    Korvo::AnyAsyncValueRef chain) {
  // A target already recorded on the module is kept; `target` still shapes the elaboration passes
  // below.
  if (!getTargetInfo(module))
    setTargetInfo(module, target);
  if (!options.offloadOutputPath.empty())
    module->setAttr(kOffloadOutputRequestAttr,
                    mlir::StringAttr::get(
                        &context, stringifyEmitAs(options.offloadEmitAs)));

  ErrorOr<std::unique_ptr<mlir::PassManager>> pm =
      makePassManager(context, passManagerConfig);
  if (!pm)
    return pm.takeError();
  // Passes run in the order they are added, so these three calls fix the order of the stages.
  buildGenerateLibraryPipeline(**pm, options);
  buildElaborateModulePipeline(**pm, target, options, compileElaboratorAsm,
                               compileOffloads);
  buildPostElaborationPipeline(**pm, options);

  // The transform works on `module` and borrows the pass manager, so both must stay alive until
  // the wait below returns.
  Korvo::AnyAsyncValueRef result = Cache::cachedTransform(
      module, std::move(cache), std::move(chain), **pm,
      [](mlir::Operation *) {}, [](mlir::Operation *) {});
  // Blocks until the result is ready or in error; only then may the diagnostic be read or the
  // module be used again.
  result.getCPUDevice()->getWorkQueue().await(
      llvm::ArrayRef<Korvo::AnyAsyncValueRef>(result));
  if (const Korvo::EncodedDiagnostic *diagnostic =
          result.getDiagnosticIfPresent())
    return Error(diagnostic->getMessage().get());

  // With no path the request attribute was never set here, so there is nothing to flush or remove.
  if (options.offloadOutputPath.empty())
    return SuccessType();
  if (ErrorOrSuccess flushed =
          flushOffloadWrites(module, options.offloadOutputPath);
      !flushed)
    return flushed;
  module->removeAttr(kOffloadOutputRequestAttr);
  return SuccessType();
}

// Runs directly on the module, with no cache and no waiting: the passes have finished when this
// returns.
mlir::LogicalResult BROXCompiler::runCheckLITPipeline(mlir::ModuleOp module) {
  ErrorOr<std::unique_ptr<mlir::PassManager>> pm =
      makePassManager(context, passManagerConfig);
  // A failure without a word would leave the user guessing.
  if (!pm)
    return mlir::emitError(module.getLoc()) << pm.getError();
  buildCheckLITPipeline(**pm, options);
  return (*pm)->run(module);
}

ErrorOr<std::unique_ptr<ExecutionEngine>> Q::BROX::initializeExecutionEngine(
    mlir::MLIRContext &, const CompilationOptions &options,
    ExecutionEngineOptions engineOptions, bool jit, PassManagerConfigOptions) {
  // The machine is lent to the engine's creation by reference and destroyed when this function
  // returns.
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(options, jit);
  if (!machine)
    return machine.takeError();
  return ExecutionEngine::createWithStandardLayers(std::move(engineOptions),
                                                   **machine);
}
