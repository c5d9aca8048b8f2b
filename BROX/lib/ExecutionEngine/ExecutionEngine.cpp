//===- ExecutionEngine.cpp - The in-process JIT ---------------------------===//

#include "BROX/ExecutionEngine/ExecutionEngine.h"
#include "BROX/ExecutionEngine/FreeableCode.h"
#include "BROX/Support/ZarnConfig.h"
#include "Support/SourceFile.h"

#include "llvm/ExecutionEngine/Orc/Debugging/DebugInfoSupport.h"
#include "llvm/ExecutionEngine/Orc/Debugging/DebuggerSupportPlugin.h"
#include "llvm/ExecutionEngine/Orc/Debugging/ELFDebugObjectPlugin.h"
#include "llvm/ExecutionEngine/Orc/Debugging/PerfSupportPlugin.h"
#include "llvm/ExecutionEngine/Orc/DylibManager.h"
#include "llvm/ExecutionEngine/Orc/EPCDynamicLibrarySearchGenerator.h"
#include "llvm/ExecutionEngine/Orc/ExecutionUtils.h"
#include "llvm/ExecutionEngine/Orc/MapperJITLinkMemoryManager.h"
#include "llvm/ExecutionEngine/Orc/MemoryMapper.h"
#include "llvm/ExecutionEngine/Orc/ObjectLinkingLayer.h"
#include "llvm/ExecutionEngine/Orc/SelfExecutorProcessControl.h"
#include "llvm/ExecutionEngine/Orc/TargetProcess/JITLoaderPerf.h"
#include "llvm/ExecutionEngine/Orc/TaskDispatch.h"
#include "llvm/IR/Mangler.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Process.h"
#include "llvm/Target/TargetMachine.h"

using namespace Q;
using namespace Q::BROX;
using llvm::orc::JITDylib;
using llvm::orc::JITDylibLookupFlags;

namespace {

// Builds an in-process JIT on LLVM ORC and frees the code it no longer needs. The create step
// wires a session, an object-linking layer with its plugins, a library over the host process and
// two runtime libraries into one engine. Libraries added later link to the runtimes and go to the
// front of the search order; a lookup then mangles a name, materializes what defines it and
// returns its address. Code added under its own resource tracker is passed to keepUnlessFreeable
// after linking, and freeCode removes it only if that returned true. The destructor ends the
// session while the layers still exist.
constexpr llvm::StringLiteral kPlatformStdlib = "$platform-stdlib";
constexpr llvm::StringLiteral kMLIRCLib = "$mlirc-lib";
constexpr llvm::StringLiteral kCompilerRTLib = "$compilerrt-lib";

/// Many small cells share one reservation of address space.
constexpr size_t kReservationGranularity = 64 * 1024 * 1024;

/// The MLIR C API, as the host exports it.
bool isMLIRCSymbol(const llvm::orc::SymbolStringPtr &name) {
  // Mach-O puts an underscore before C names, so `mlirContextCreate` is looked up there as
  // `_mlirContextCreate`; both spellings must pass.
  llvm::StringRef text = *name;
  return text.starts_with("mlir") || text.starts_with("_mlir");
}

// Limits what the process-wide generator of the runtime library may answer: `__asan_init` passes,
// while `malloc` is refused and must be found elsewhere.
bool isSanitizerSymbol(const llvm::orc::SymbolStringPtr &name) {
  llvm::StringRef text = *name;
  return text.starts_with("__asan") || text.starts_with("__tsan");
}

/// A generator over the library at `path` (the host process when null),
/// loaded through `dylibManager` so that it stays loaded.
llvm::Expected<std::unique_ptr<llvm::orc::EPCDynamicLibrarySearchGenerator>>
loadGenerator(
    llvm::orc::ExecutionSession &session, llvm::orc::DylibManager &dylibManager,
    const char *path,
    llvm::orc::EPCDynamicLibrarySearchGenerator::SymbolPredicate filter = {}) {
  llvm::Expected<llvm::orc::tpctypes::DylibHandle> handle =
      dylibManager.loadDylib(path);
  // The caller decides how bad a failed load is: it is fatal for the host process, but an ordinary
  // error for a library named by path.
  if (!handle)
    return handle.takeError();
  return std::make_unique<llvm::orc::EPCDynamicLibrarySearchGenerator>(
      session, *handle, std::move(filter));
}

/// Makes "$mlirc-lib" and "$compilerrt-lib".
ErrorOrSuccess initializeCompilerRT(llvm::orc::ExecutionSession &session,
                                    llvm::orc::DylibManager &dylibManager,
                                    const llvm::DataLayout &dataLayout,
                                    const ExecutionEngineOptions &options,
                                    ZarnConfig &config) {
  // Library names are unique within a session, so this function can run only once for each
  // session.
  JITDylib &mlirc = session.createBareJITDylib(kMLIRCLib.str());
  auto mlircGenerator =
      loadGenerator(session, dylibManager, nullptr, isMLIRCSymbol);
  if (!mlircGenerator)
    llvm::report_fatal_error(mlircGenerator.takeError());
  mlirc.addGenerator(std::move(*mlircGenerator));

  std::string runtimePath = config.getCompilerRTPath();
  // Checked before any runtime library is opened, so that a missing file is reported by its path
  // and not as a loader message.
  if (!llvm::sys::fs::exists(runtimePath))
    return Error("unable to locate compiler_rt " + runtimePath);

  JITDylib &compilerRT = session.createBareJITDylib(kCompilerRTLib.str());
  // Generators are asked in the order they are added. With shared libraries a.so and b.so, a name
  // is sought in a.so, then b.so, then the compiler runtime, so a name defined in both a.so and
  // the runtime resolves to a.so.
  llvm::SmallVector<std::string, 4> paths;
  for (llvm::StringRef path : options.sharedLibPaths)
    paths.push_back(path.str());
  paths.push_back(std::move(runtimePath));
  for (const std::string &path : paths) {
    // Opening a pipe would wait for a writer, and the session with it.
    if (std::optional<llvm::StringRef> what = describeNonRegularFile(path))
      return Error("error 'it is " + *what +
                   "' while loading compiler runtime library from '" + path +
                   "'");
    auto generator = loadGenerator(session, dylibManager, path.c_str());
    if (!generator) {
      // Turning the error into text also consumes it, which LLVM requires before an error is
      // destroyed.
      std::string message = llvm::toString(generator.takeError());
      return Error("error '" + message +
                   "' while loading compiler runtime library from '" + path +
                   "'");
    }
    compilerRT.addGenerator(std::move(*generator));
  }

  // Added last, so the libraries above answer first. The global prefix is the character the target
  // puts before C names, '_' on Mach-O and none on ELF; the generator strips it before asking the
  // process.
  auto sanitizers =
      llvm::orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(
          dataLayout.getGlobalPrefix(), isSanitizerSymbol);
  if (!sanitizers)
    llvm::report_fatal_error(sanitizers.takeError());
  compilerRT.addGenerator(std::move(*sanitizers));
  return SuccessType();
}

} // namespace

// The engine owns the session but only borrows the dylib manager, which must live as long as the
// session does.
ExecutionEngine::ExecutionEngine(
    std::unique_ptr<llvm::orc::ExecutionSession> session,
    llvm::orc::DylibManager &dylibManager, llvm::DataLayout dataLayout)
    : session(std::move(session)), dylibManager(&dylibManager),
      dataLayout(std::move(dataLayout)) {}

// A session must be ended before it is destroyed. Ending it removes the code of every library
// through the object layer, which still exists because members are destroyed after this body. A
// destructor cannot return the error, so the session reports it.
ExecutionEngine::~ExecutionEngine() {
  if (llvm::Error error = session->endSession())
    session->reportError(std::move(error));
}

ErrorOr<std::unique_ptr<ExecutionEngine>>
ExecutionEngine::create(ExecutionEngineOptions options,
                        const llvm::TargetMachine &targetMachine) {
  llvm::DataLayout targetLayout = targetMachine.createDataLayout();

  auto memoryManager = llvm::orc::MapperJITLinkMemoryManager::CreateWithMapper<
      llvm::orc::InProcessMemoryMapper>(kReservationGranularity);
  if (!memoryManager)
    return toVantrelError(memoryManager.takeError());

  std::unique_ptr<llvm::orc::ExecutorProcessControl> control =
      std::move(options.executorProcessControl);
  // A control supplied by the caller brings its own symbol pool and task dispatcher, so the
  // in-place dispatch below holds only for the default one.
  if (!control) {
    llvm::Expected<unsigned> pageSize = llvm::sys::Process::getPageSize();
    if (!pageSize)
      return toVantrelError(pageSize.takeError());
    // In-place dispatch: materialization runs inside the caller's lookup.
    control = std::make_unique<llvm::orc::SelfExecutorProcessControl>(
        std::make_shared<llvm::orc::SymbolStringPool>(),
        std::make_unique<llvm::orc::InPlaceTaskDispatcher>(),
        targetMachine.getTargetTriple(), *pageSize, nullptr);
  }

  auto session =
      std::make_unique<llvm::orc::ExecutionSession>(std::move(control));
  // The manager belongs to the session's process control. Moving the session pointer into the
  // engine leaves the session itself in place, so this reference stays good.
  llvm::orc::DylibManager &defaultDylibManager =
      session->getExecutorProcessControl().getDylibMgr();
  // From here on, an early return destroys the engine, whose destructor ends the session properly.
  std::unique_ptr<ExecutionEngine> engine(new ExecutionEngine(
      std::move(session), defaultDylibManager,
      llvm::DataLayout(targetLayout.getStringRepresentation())));
  llvm::orc::ExecutionSession &es = *engine->session;
  llvm::orc::DylibManager &dylibManager = *engine->dylibManager;

  ErrorOr<ZarnConfig> config = ZarnConfig::open();
  if (!config)
    return config.takeError();

  engine->objectLayer = std::make_unique<llvm::orc::ObjectLinkingLayer>(
      es, std::move(*memoryManager));
  auto freeableCode = std::make_shared<FreeableCodePlugin>();
  // Taken before the shared pointer is moved away. The object layer then keeps the plugin alive,
  // so this raw pointer is good only as long as that layer.
  engine->freeableCode = freeableCode.get();
  engine->objectLayer->addPlugin(std::move(freeableCode));

  JITDylib &platform = es.createBareJITDylib(kPlatformStdlib.str());
  // When host symbols are skipped the library is still created, but it has no generator and finds
  // nothing by itself.
  if (!options.skipHostProcessSymbols) {
    auto host = loadGenerator(es, dylibManager, nullptr);
    if (!host)
      return toVantrelError(host.takeError());
    platform.addGenerator(std::move(*host));
  }

  const llvm::Triple &triple = targetMachine.getTargetTriple();
  if (options.enableDebuggerSupport) {
    if (triple.isOSBinFormatELF()) {
      // The plugin's constructor reports failure through this variable, so it must be tested
      // before the plugin is used.
      llvm::Error error = llvm::Error::success();
      auto plugin = std::make_unique<llvm::orc::ELFDebugObjectPlugin>(
          es, /*RequireDebugSections=*/true, /*AutoRegisterCode=*/true, error);
      if (error)
        return toVantrelError(std::move(error));
      engine->objectLayer->addPlugin(std::move(plugin));
    } else if (triple.isOSBinFormatMachO()) {
      // The registration function is found in the host-process library.
      auto plugin = llvm::orc::GDBJITDebugInfoRegistrationPlugin::Create(
          es, platform, triple);
      if (!plugin)
        return toVantrelError(plugin.takeError());
      engine->objectLayer->addPlugin(std::move(*plugin));
    }
  }

  if (options.enablePerfSupport) {
    // Keeps the debug sections in the link graph, where the perf plugin below reads them to emit
    // its debug information.
    auto preservation = llvm::orc::DebugInfoPreservationPlugin::Create();
    if (!preservation)
      return toVantrelError(preservation.takeError());
    engine->objectLayer->addPlugin(std::move(*preservation));
    engine->objectLayer->addPlugin(std::make_unique<
                                   llvm::orc::PerfSupportPlugin>(
        es.getExecutorProcessControl(),
        llvm::orc::ExecutorAddr::fromPtr(&llvm_orc_registerJITLoaderPerfStart),
        llvm::orc::ExecutorAddr::fromPtr(&llvm_orc_registerJITLoaderPerfEnd),
        llvm::orc::ExecutorAddr::fromPtr(&llvm_orc_registerJITLoaderPerfImpl),
        /*EmitDebugInfo=*/true, /*EmitUnwindInfo=*/true));
  }

  // Registered first, so each library added later is searched before it. The runtime libraries do
  // not exist yet, and the platform library is not linked to them.
  if (ErrorOrSuccess added =
          engine->addToSearchOrder(kPlatformStdlib, platform);
      !added)
    return added.takeError();

  // The runtime libraries stay out of the search order: JIT code reaches them through its
  // library's link order. They must exist before another library is added, or that library gets no
  // link to them.
  if (ErrorOrSuccess runtime = initializeCompilerRT(
          es, dylibManager, engine->dataLayout, options, *config);
      !runtime)
    return runtime.takeError();
  return std::move(engine);
}

ErrorOr<std::unique_ptr<ExecutionEngine>>
ExecutionEngine::createWithStandardLayers(
    ExecutionEngineOptions options, const llvm::TargetMachine &targetMachine) {
  // The archive layer is built on the object layer, so create must succeed first; its error is
  // passed on unchanged.
  ErrorOr<std::unique_ptr<ExecutionEngine>> engine =
      create(std::move(options), targetMachine);
  if (!engine)
    return engine;
  (*engine)->addLayer<StaticArchiveLayer>(*(*engine)->objectLayer);
  return engine;
}

ErrorOrSuccess ExecutionEngine::addToSearchOrder(llvm::StringRef name,
                                                 JITDylib &library) {
  // Adding a name twice ends the process instead of returning an error.
  if (!dylibNames.insert(name).second)
    llvm::report_fatal_error(llvm::Twine("the JIT library '") + name +
                             "' was added to the search order twice");
  if (name != kPlatformStdlib) {
    // The compiler runtime comes before the MLIR C API in the link order, and one that has not
    // been created is skipped. Hidden symbols of either stay out of reach.
    for (llvm::StringRef runtime : {kCompilerRTLib, kMLIRCLib})
      if (JITDylib *linked = session->getJITDylibByName(runtime))
        library.addToLinkOrder(*linked,
                               JITDylibLookupFlags::MatchExportedSymbolsOnly);
  }
  // The newest library goes first: after adding A and then B, the order is B, A, platform, so a
  // definition in B hides one of the same name in A.
  searchOrder.insert(searchOrder.begin(),
                     {&library, JITDylibLookupFlags::MatchAllSymbols});
  return SuccessType();
}

llvm::orc::SymbolStringPtr
ExecutionEngine::mangleAndIntern(llvm::StringRef name) {
  std::string mangled;
  {
    // The inner scope destroys the stream before the string is read, so all its output has
    // arrived. For `foo` the result is `_foo` on Mach-O and `foo` on ELF.
    llvm::raw_string_ostream os(mangled);
    llvm::Mangler::getNameWithPrefix(os, name, dataLayout);
  }
  return session->intern(mangled);
}

ErrorOr<CompiledFunc> ExecutionEngine::lookupWithSearchOrder(
    const llvm::orc::JITDylibSearchOrder &order, llvm::StringRef symbolName) {
  // Waits until the symbol is Ready, meaning that its code and all it depends on can be run. The
  // first library in the order that defines the name wins.
  llvm::Expected<llvm::orc::ExecutorSymbolDef> symbol = session->lookup(
      order, mangleAndIntern(symbolName), llvm::orc::SymbolState::Ready);
  if (!symbol)
    return toVantrelError(symbol.takeError());
  return CompiledFunc(static_cast<uintptr_t>(symbol->getAddress().getValue()));
}

ErrorOr<llvm::orc::ResourceTrackerSP>
ExecutionEngine::createResourceTracker(llvm::StringRef dylibName) {
  JITDylib *library = session->getJITDylibByName(dylibName);
  if (!library)
    return Error("could not find JITDylib with name: " + dylibName);
  // Code added under the new tracker can be removed without touching the rest of the library.
  return library->createResourceTracker();
}

uint64_t ExecutionEngine::getSharedFunctionCount() const {
  return freeableCode->getSharedFunctionCount();
}

// Call this after the tracker's code has linked, since the plugin decides during linking; a key it
// has not seen counts as not freeable. True leaves the code with the tracker, for freeCode to
// remove later.
bool ExecutionEngine::keepUnlessFreeable(
    const llvm::orc::ResourceTrackerSP &tracker) {
  if (freeableCode->isFreeable(tracker->getKeyUnsafe()))
    return true;
  // The code now lives as long as the library. The transfer also tells the plugin to make the
  // default tracker the owner of the functions it recorded, and only functions with that owner are
  // shared with later objects.
  tracker->transferTo(*tracker->getJITDylib().getDefaultResourceTracker());
  return false;
}

ErrorOrSuccess ExecutionEngine::freeCode(llvm::orc::ResourceTrackerSP tracker) {
  // This releases the code's memory, so nothing may still be running it or calling its address. A
  // failed removal does not count towards the next sweep.
  if (llvm::Error error = tracker->remove())
    return toVantrelError(std::move(error));
  // The pool keeps a name nothing holds until it is swept, which walks
  // every name: once per so many freed trackers, each of which left a
  // name or two behind, the walk costs little beside their compilation.
  if (++freedSincePoolSweep >= kFreedCodeBetweenPoolSweeps) {
    freedSincePoolSweep = 0;
    session->getSymbolStringPool()->clearDeadEntries();
  }
  return SuccessType();
}

ErrorOr<CompiledFunc> ExecutionEngine::lookup(llvm::StringRef dylibName,
                                              llvm::StringRef symbolName) {
  JITDylib *library = session->getJITDylibByName(dylibName);
  if (!library)
    return Error("could not find JITDylib with name: " + dylibName);
  // Searches this one library and only its exported names; a name that another library defines is
  // an error here, even if that library is in the search order.
  return lookupWithSearchOrder(
      {{library, JITDylibLookupFlags::MatchExportedSymbolsOnly}}, symbolName);
}
