//===- InteractiveSession.cpp - Setting a session up and down -------------===//
//
// A session is built in a fixed order (LLVM targets, the GPU runtime of an
// accelerator session, the process context, then the session's own tools)
// and torn down in the reverse one, after the persistent variables that
// cells left behind have been destroyed while the session's callbacks can
// still receive what their destructors print.
//
//===----------------------------------------------------------------------===//

#include "BROX/Interactive/InteractiveSessionImpl.h"

#include "BROX/Compiler/BROXCompiler.h"
#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/Compiler/StackLimitChecks.h"
#include "BROX/Compiler/TargetBackend.h"
#include "BROX/ExecutionEngine/ExecutionEngine.h"
#include "BROX/Interactive/SessionOutOfMemory.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/Support/ZarnConfig.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/Q/IR/TargetResolution.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Runtime/Init/Init.h"
#include "Support/MArchTarget/TargetInfo.h"

#include "mlir/IR/DialectRegistry.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ExecutionEngine/Orc/AbsoluteSymbols.h"
#include "llvm/ExecutionEngine/Orc/Core.h"
#include "llvm/ExecutionEngine/Orc/ExecutionUtils.h"
#include "llvm/ExecutionEngine/Orc/Mangling.h"
#include "llvm/Support/CrashRecoveryContext.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/TargetParser/Host.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>

using namespace kelvo;
using Q::BROX::CompilationOptions;

namespace {

/// The targets a session may compile for: the host's kinds and SPIR-V,
/// which has no assembly parser.
void initializeTargets() {
  static std::once_flag once;
  std::call_once(once, [] {
    Q::BROX::initializeGeneratedTargets();
    LLVMInitializeAArch64AsmParser();
    LLVMInitializeRISCVAsmParser();
    LLVMInitializeX86AsmParser();
    LLVMInitializeAArch64AsmPrinter();
    LLVMInitializeRISCVAsmPrinter();
    LLVMInitializeSPIRVAsmPrinter();
    LLVMInitializeX86AsmPrinter();
  });
}

/// The GPU runtime is loaded once per process and never closed: compiled
/// kernels of every later session resolve against it.
struct GPURuntime {
  std::mutex mutex;
  void *handle = nullptr;
  std::string path;
};

GPURuntime &gpuRuntime() {
  static GPURuntime *runtime = new GPURuntime();
  return *runtime;
}

CompilationOptions makeCellCompilationOptions(const SessionOptions &options) {
  CompilationOptions result(
      /*optimizationLevel=*/3, CompilationOptions::DebugInfoLevel::None,
      /*debugAtLevel=*/std::nullopt, Q::Sanitizers::None,
      llvm::sys::getDefaultTargetTriple(), llvm::sys::getHostCPUName().str(),
      Q::getHostCPUFeatures(), /*targetAccelerator=*/"",
      /*elaborationErrorLimit=*/20, /*elaborationErrorIncludePrelude=*/false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams,
      /*elaborationMaxDepth=*/4294967295u,
      CompilationOptions::DebugInfoLanguage::Zarn,
      /*searchPaths=*/"", /*importPaths=*/{});
  // The session's own folders are searched before the current folder, the
  // root of a cell's imports: a file's folder holds what it imports.
  result.importPaths.assign(options.importPaths.begin(),
                            options.importPaths.end());
  result.targetAccelerator = options.targetAccelerator;
  result.elaborationErrorsForUsers = true;
  // A failure in a cell ends only the cell, and the session's variables
  // it changed must hold what was last written to them.
  result.promoteInMemoryArguments = false;
  result.cacheInMemory = false;
  return result;
}

} // namespace

Q::ErrorOrSuccess
InteractiveSession::Impl::loadGPURuntime(llvm::StringRef path) {
  if (path.empty())
    return Q::Error("GPU sessions require SessionOptions.gpuRuntimeLibrary");
  llvm::SmallString<256> resolved;
  if (std::error_code error =
          llvm::sys::fs::real_path(path, resolved, /*expand_tilde=*/false))
    return Q::Error("could not resolve the GPU runtime library '" + path +
                    "': " + error.message());

  GPURuntime &runtime = gpuRuntime();
  std::lock_guard<std::mutex> lock(runtime.mutex);
  if (runtime.handle) {
    if (runtime.path == resolved.str())
      return Q::SuccessType();
    return Q::Error("this process already loaded the GPU runtime '" +
                    runtime.path + "' and cannot also load '" + resolved + "'");
  }
  void *handle = ::dlopen(resolved.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    const char *message = ::dlerror();
    return Q::Error(llvm::Twine("could not load the GPU runtime library: ") +
                    (message ? message : ""));
  }
  runtime.handle = handle;
  runtime.path = std::string(resolved);
  return Q::SuccessType();
}

namespace {

/// The heap arenas a session's threads share. A cell's parse and compile
/// free nearly all they allocate, but on the compiler's thread and the
/// device's workers in turn, each allocating from an arena of its own by
/// default (eight a core): what a cell keeps pins pages of each, and the
/// room freed around it serves only that arena's thread, so a session grew
/// by about twice what its cells kept. Set before the device's workers
/// start; a limit the environment sets wins.
constexpr int kSessionHeapArenas = 4;

void limitHeapArenas() {
  if (std::getenv("MALLOC_ARENA_MAX"))
    return;
  if (const char *tunables = std::getenv("GLIBC_TUNABLES");
      tunables && std::strstr(tunables, "glibc.malloc.arena_max"))
    return;
  mallopt(M_ARENA_MAX, kSessionHeapArenas);
}

} // namespace

Q::ErrorOr<std::unique_ptr<InteractiveSession::Impl>>
InteractiveSession::Impl::create(SessionOptions options) {
  installSessionOutOfMemoryHandlers();
  if (!options.singleInput)
    limitHeapArenas();
  initializeTargets();
  if (!options.targetAccelerator.empty())
    if (Q::ErrorOrSuccess loaded = loadGPURuntime(options.gpuRuntimeLibrary);
        !loaded)
      return loaded.takeError();

  Q::Init::Options initOptions;
  initOptions.disableCrashReporting = false;
  Q::Korvo::CPUDeviceOptions deviceOptions;
  // A cell's work comes in short bursts with the user's pauses between
  // them: workers that spin after each task burn cores for no cell. The
  // environment's setting, when there is one, still wins.
  if (!std::getenv("VANTREL_THREAD_BUSY_WAIT_US"))
    deviceOptions.threadBusyWaitTime = 0;
  initOptions.withCPUDeviceOptions(std::move(deviceOptions));
  Q::ErrorOr<Q::RCRef<Q::Context>> process =
      Q::Init::getOrCreateContext("kelvo", initOptions, "interactive");
  if (!process)
    return process.takeError();

  auto impl = std::make_unique<Impl>(process.takeValue(), std::move(options));
  if (Q::ErrorOrSuccess initialized = impl->initialize(); !initialized)
    return initialized.takeError();
  return std::move(impl);
}

InteractiveSession::Impl::Impl(Q::RCRef<Q::Context> context,
                               SessionOptions options)
    : context(std::move(context)), options(std::move(options)),
      compilationOptions(makeCellCompilationOptions(this->options)),
      mlirContext(mlir::MLIRContext::Threading::DISABLED) {
  // Diagnostics speak of the user's cells, never of the compiler's IR.
  mlirContext.printOpOnDiagnostic(false);
}

Q::ErrorOrSuccess InteractiveSession::Impl::initialize() {
  mlir::DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  Q::registerBROXToLLVMTranslation(registry);
  Q::registerContext(registry, context, /*installThreadPool=*/true);
  mlirContext.appendDialectRegistry(registry);
  mlirContext.getOrLoadDialect<Q::BROX::BROXDialect>();

  Q::ErrorOr<Q::BROX::EnvAttr> env =
      compilationOptions.parseDefinesWithDefaults(&mlirContext,
                                                  {"HEAP_BUFFER_BYTES=131072"});
  if (!env)
    return env.takeError();
  environment = *env;

  llvm::SmallVector<std::string> importPaths;
  Q::BROX::ZarnConfig::fromContext(context).getParserImportPaths(importPaths);
  importPaths.append(options.importPaths.begin(), options.importPaths.end());
  std::vector<std::string> paths(importPaths.begin(), importPaths.end());

  parser = std::make_unique<InteractiveParser>(mlirContext, compilationOptions,
                                               paths);
  placeDescriber = [parser = parser.get()](llvm::StringRef file, size_t line,
                                           size_t column) {
    return parser->describePlaceFromAnyThread(file, line, column);
  };
  setPlaceDescriberOutsideCells(&placeDescriber);
  gpuCompiler = std::make_unique<OfficialGPUCompiler>(
      options.zarnCompiler, options.vantrelHome, paths,
      options.targetAccelerator, options.gpuCacheDirectory);

  Q::ErrorOr<Q::TargetInfoAttr> described = Q::getTargetInfoFor(
      &mlirContext, compilationOptions.targetTriple,
      compilationOptions.targetCPU, compilationOptions.targetFeatures,
      /*tuneCpu=*/"", compilationOptions.targetAccelerator,
      compilationOptions.relocModel, compilationOptions.targetABI);
  if (!described)
    return described.takeError();
  target = *described;

  Q::ErrorOr<SessionFolder> dir = SessionFolder::create();
  if (!dir)
    return dir.takeError();
  tempDir.emplace(dir.takeValue());
  tempDirSignals.emplace(tempDir->getPath().string());

  if (!context->get<Q::Korvo::CPUDevice>())
    return Q::Error("the process context has no CPU device");
  Q::ErrorOr<Q::RCRef<Q::Cache::BlobCache<Q::Cache::TransformCacheKey>>> cache =
      Q::BROX::BROXCompiler(mlirContext, compilationOptions,
                            Q::BROX::PassManagerConfigOptions())
          .openTransformCache();
  if (!cache)
    return cache.takeError();
  transformCache.emplace(cache.takeValue());

  Q::ErrorOr<std::unique_ptr<Q::BROX::ObjectCompiler>> compiler =
      Q::BROX::ObjectCompiler::create(
          kSessionObjectCacheBase, compilationOptions, /*isJIT=*/true,
          mlirContext, Q::BROX::PassManagerConfigOptions());
  if (!compiler)
    return compiler.takeError();
  objectCompiler = compiler.takeValue();
  // A cell that runs out of stack must do so in its own code, which the
  // session can return from, not in a library call that holds a lock.
  objectCompiler->setStackLimitChecks(true);

  Q::ErrorOr<std::unique_ptr<Q::BROX::ExecutionEngine>> jit =
      Q::BROX::initializeExecutionEngine(
          mlirContext, compilationOptions, Q::BROX::ExecutionEngineOptions(),
          /*jit=*/true, Q::BROX::PassManagerConfigOptions());
  if (!jit)
    return jit.takeError();
  engine = jit.takeValue();
  engine->getExecutionSession().setErrorReporter(reportJITError);
  return Q::SuccessType();
}

Q::ErrorOrSuccess
InteractiveSession::Impl::defineRuntimeSymbols(llvm::StringRef libraryName) {
  llvm::orc::ExecutionSession &session = engine->getExecutionSession();
  llvm::orc::JITDylib *library = session.getJITDylibByName(libraryName);
  if (!library)
    return Q::Error("could not find interactive session JITDylib");

  const llvm::DataLayout &layout = engine->getDataLayout();
  auto generator =
      llvm::orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(
          layout.getGlobalPrefix());
  if (!generator)
    return Q::toVantrelError(generator.takeError());
  session.runSessionLocked(
      [&] { library->addGenerator(std::move(*generator)); });

  llvm::orc::MangleAndInterner mangle(session, layout);
  llvm::orc::SymbolMap hooks;
  auto add = [&](llvm::StringRef name, auto *function) {
    hooks[mangle(name)] =
        llvm::orc::ExecutorSymbolDef(llvm::orc::ExecutorAddr::fromPtr(function),
                                     llvm::JITSymbolFlags::Exported);
  };
  add("kelvo_emit_print", &kelvo_emit_print);
  add("kelvo_emit_error", &kelvo_emit_error);
  add("kelvo_emit_error_at", &kelvo_emit_error_at);
  add("kelvo_register_persistent", &kelvo_register_persistent);
  add("kelvo_display_begin", &kelvo_display_begin);
  add("kelvo_display_add", &kelvo_display_add);
  add("kelvo_display_end", &kelvo_display_end);
  add("kelvo_compile_gpu", &kelvo_compile_gpu);
  add("kelvo_gpu_object_data", &kelvo_gpu_object_data);
  add("kelvo_gpu_function_name", &kelvo_gpu_function_name);
  add("kelvo_gpu_error", &kelvo_gpu_error);
  // The library's printing and failure, which a built program takes from
  // the runtime: here what a cell prints reaches the session as it is
  // printed, and a failure ends the cell rather than the process.
  add("BROX_CompilerRT_PrintText", &kelvo_library_print);
  add("BROX_CompilerRT_FlushOutput", &kelvo_library_flush);
  add("BROX_CompilerRT_Fail", &kelvo_library_fail);
  add("BROX_CompilerRT_FailAt", &kelvo_library_fail_at);
  add("BROX_CompilerRT_AsyncStackOverflow", &endCellWithAsyncStackOverflow);
  add(Q::BROX::kStackLimitReachedFunction, &endCellWithStackOverflow);
  if (llvm::Error error =
          library->define(llvm::orc::absoluteSymbols(std::move(hooks))))
    return Q::toVantrelError(std::move(error));
  // A task that fails ends alone; a runtime without the recovery leaves
  // the failure ending the session.
  auto runtime = [&]<typename T>(T *&function, llvm::StringRef name) {
    Q::ErrorOr<Q::BROX::CompiledFunc> found =
        engine->lookup("$compilerrt-lib", name);
    function = found ? found->toPtr<T>() : nullptr;
  };
  TaskRecoveryFunctions recovery;
  runtime(recovery.recoverFailedTasks,
          "BROX_CompilerRT_Korvo_RecoverFailedTasks");
  runtime(recovery.isRunningTask, "BROX_CompilerRT_Korvo_IsRunningTask");
  runtime(recovery.failRunningTask, "BROX_CompilerRT_Korvo_FailRunningTask");
  enableTaskRecovery(recovery);
  return Q::SuccessType();
}

void InteractiveSession::Impl::destroyVariables() {
  // The scope points the hooks at the session's callbacks: what destructors
  // print reaches them while they still exist, and nothing afterwards.
  RuntimeCallbackScope scope(options);
  for (SessionVar &variable : llvm::reverse(variables)) {
    llvm::CrashRecoveryContext recovery;
    llvm::CrashRecoveryContext::Enable();
    // A crashing destructor is abandoned; the earlier variables still go.
    (void)recovery.RunSafely([&] { variable.destroy(variable.storage); });
  }
  variables.clear();
}

// The fields then go in the reverse order of their declaration: the JIT
// shuts down before the object compiler and the temporary folder, the
// callbacks after the last destructor printed, the process context last.
InteractiveSession::Impl::~Impl() {
  destroyVariables();
  // A worker may still be on its way out of a cell's code after the cell
  // ended, as after a task's completion resumed the cell on another
  // worker; the code goes with the engine.
  if (Q::Korvo::CPUDevice *device = context->get<Q::Korvo::CPUDevice>())
    device->getWorkQueue().waitUntilIdle();
  if (runtimeSymbolsDefined)
    disableTaskRecovery();
  unsetPlaceDescriberOutsideCells(&placeDescriber);
}

Q::ErrorOr<std::unique_ptr<InteractiveSession>>
InteractiveSession::create(SessionOptions options) {
  Q::ErrorOr<std::unique_ptr<Impl>> impl = Impl::create(std::move(options));
  if (!impl)
    return impl.takeError();
  return std::make_unique<InteractiveSession>(impl.takeValue());
}

InteractiveSession::InteractiveSession(std::unique_ptr<Impl> impl)
    : impl(std::move(impl)) {}

InteractiveSession::~InteractiveSession() = default;

Q::ErrorOr<ExecutionResult> InteractiveSession::execute(llvm::StringRef text) {
  return impl->execute(text);
}

// A request parses the cells committed since the last one and its own text
// there, on the thread the cells compile on: on the caller's stack the
// resolver would continue each declaration on a new thread, and each new
// thread leaves its share of the MLIR context behind for good.
CompletionResult InteractiveSession::complete(llvm::StringRef text,
                                              size_t cursor) {
  CompletionResult result;
  impl->compileThread.run(
      [&] { result = impl->parser->complete(text, cursor); });
  return result;
}

InspectionResult InteractiveSession::inspect(llvm::StringRef text,
                                             size_t cursor) {
  InspectionResult result;
  impl->compileThread.run(
      [&] { result = impl->parser->inspect(text, cursor); });
  return result;
}

CompletenessResult InteractiveSession::isComplete(llvm::StringRef text) {
  return impl->parser->isComplete(text);
}
