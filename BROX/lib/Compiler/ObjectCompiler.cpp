//===- ObjectCompiler.cpp - The back half of every compilation ------------===//

#include "BROX/Compiler/ObjectCompiler.h"

#include "BROX/Compiler/LLVMOptPipeline.h"
#include "BROX/Compiler/LowerToLLVM.h"
#include "BROX/Compiler/ModuleDumps.h"
#include "BROX/Compiler/SharedObject.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/Support/Version.h"
#include "BROX/Support/ZarnConfig.h"
#include "Cache/Blob/FilesystemBackend.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Support/CacheLog.h"
#include "Support/Context.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Target/LLVMIR/Dialect/Builtin/BuiltinToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Dialect/LLVMIR/LLVMToLLVMIRTranslation.h"
#include "mlir/Target/LLVMIR/Export.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Triple.h"

#include <cassert>
#include <filesystem>

using namespace Q;
using namespace Q::BROX;

ErrorOr<std::unique_ptr<ObjectCompiler>>
ObjectCompiler::create(llvm::StringRef basePath, CompilationOptions options,
                       bool isJIT, mlir::MLIRContext &context,
                       PassManagerConfigOptions passManagerConfig) {
  cacheLog("zarn") << "ObjectCompiler::create: basePath=" << basePath << "\n";
  std::filesystem::path cachePath(basePath.str());
  if (!options.cacheBaseExtra.empty())
    cachePath /= options.cacheBaseExtra;
  cachePath /= "transform";
  cacheLog("zarn") << "ObjectCompiler::create: cachePath=" << cachePath.string()
                   << " cacheBaseExtra=" << options.cacheBaseExtra << "\n";
  ErrorOr<RCRef<Cache::BlobCacheBackend>> chain =
      Cache::getLocalDefaultBackendChain(cachePath, getVersionString(),
                                         options.cacheInMemory);
  if (!chain) {
    cacheLog("zarn") << "ObjectCompiler::create: backend creation failed\n";
    return chain.takeError();
  }
  cacheLog("zarn") << "ObjectCompiler::create: transform cache created\n";

  ErrorOr<ZarnConfig> config = ZarnConfig::open();
  if (!config)
    return Error(llvm::Twine("failed to parse 'vantrel.cfg': ") +
                 config.getError());
  llvm::Triple triple(options.targetTriple);
  std::string lldPath = config->getLLDPath();
  if (lldPath.empty()) {
    llvm::ErrorOr<std::string> found = llvm::sys::findProgramByName(
        triple.isOSBinFormatMachO() ? "ld64.lld" : "ld.lld");
    if (!found)
      return Error("unable to find linker for linking");
    lldPath = *found;
  }
  ErrorOr<const TargetBackend *> backend =
      TargetBackendRegistry::get().lookup(triple);
  if (!backend)
    return backend.takeError();
  // An accelerator is refused here rather than when the options were made.
  if (!options.targetAccelerator.empty())
    if (ErrorOrSuccess qel = requireQelForAccelerator(true); !qel)
      return qel.takeError();
  return std::make_unique<ObjectCompiler>(std::move(*chain), std::move(options),
                                          **backend, isJIT, context, lldPath,
                                          std::move(passManagerConfig));
}

ObjectCompiler::ObjectCompiler(RCRef<Cache::BlobCacheBackend> backendChain,
                               CompilationOptions options,
                               const TargetBackend &backend, bool isJIT,
                               mlir::MLIRContext &context,
                               const std::string &lldPath,
                               PassManagerConfigOptions passManagerConfig)
    : transformCache(RCRef<Cache::BlobCache<Cache::TransformCacheKey>>::create(
          std::move(backendChain))),
      options(std::move(options)), backend(backend), isJIT(isJIT),
      passManagerConfig(std::move(passManagerConfig)), context(context),
      lldPath(lldPath) {
  RCRef<Context> process = loadContext(context);
  assert(process && "the MLIR context needs the process context attached");
  if (process)
    cpuDevice = process->get<Korvo::CPUDevice>();
}

ObjectCompiler::~ObjectCompiler() = default;

static DebugInfo::EmissionKind
debugEmissionKind(const CompilationOptions &options) {
  switch (options.getDIEmissionKind()) {
  case llvm::DICompileUnit::FullDebug:
    return DebugInfo::EmissionKind::Full;
  case llvm::DICompileUnit::LineTablesOnly:
    return DebugInfo::EmissionKind::LineTablesOnly;
  default:
    return DebugInfo::EmissionKind::None;
  }
}

std::unique_ptr<llvm::Module>
Q::BROX::translateModuleToLLVMIR(llvm::LLVMContext &llvmContext,
                                 mlir::ModuleOp module,
                                 const CompilationOptions &options) {
  mlir::registerBuiltinDialectTranslation(*module->getContext());
  mlir::registerLLVMDialectTranslation(*module->getContext());
  std::string name =
      getSourceFileName(module->getLoc()).value_or("LLVMDialectModule");
  std::unique_ptr<llvm::Module> translated = mlir::translateModuleToLLVMIR(
      module, llvmContext, name, /*disableVerification=*/false);
  if (!translated || options.sanitizers == Sanitizers::None)
    return translated;
  bool address = (options.sanitizers & Sanitizers::Address) != Sanitizers::None;
  bool thread = (options.sanitizers & Sanitizers::Thread) != Sanitizers::None;
  for (llvm::Function &function : *translated) {
    if (function.isDeclaration())
      continue;
    if (address)
      function.addFnAttr(llvm::Attribute::SanitizeAddress);
    if (thread)
      function.addFnAttr(llvm::Attribute::SanitizeThread);
  }
  return translated;
}

ErrorOr<std::unique_ptr<llvm::Module>>
ObjectCompiler::lowerAllFuncsToLLVM(llvm::LLVMContext &llvmContext,
                                    mlir::ModuleOp module) {
  mlir::PassManager pm(&context, passManagerConfig.anchorOpName.value_or("any"),
                       mlir::OpPassManager::Nesting::Explicit);
  // Lowering goes on without what the configuration could not set up.
  (void)passManagerConfig.configurePassManager(pm);
  backend.prepareModuleForLowering(module, options);
  LowerToLLVMOptions lowering(options.optimizationLevel,
                              debugEmissionKind(options), options.debugAtLevel,
                              options.debugInfoLang);
  // The JIT's names, for every compilation: `build` links the same way.
  lowering.globalCtorFnName = "BROX_EE_JIT_GlobalConstructor";
  lowering.globalDtorFnName = "BROX_EE_JIT_GlobalDestructor";
  if (ErrorOrSuccess built = buildLowerToLLVMPipeline(pm, lowering); !built)
    return built.takeError();
  if (failed(writeTempModule(options.saveTempsPrefix, ".pre-llvm-dialect",
                             module, ".mlir")))
    return Error(
        "writing module to file before converting to LLVM Dialect failed");
  if (failed(pm.run(module)))
    return Error("run LowerToLLVMPipeline failed");
  if (failed(writeTempModule(options.saveTempsPrefix, ".pre-llvm-ir", module,
                             ".mlir")))
    return Error("writing module to file before converting to LLVM IR failed");
  std::unique_ptr<llvm::Module> translated =
      translateModuleToLLVMIR(llvmContext, module, options);
  if (!translated)
    return Error("translate module to LLVMIR failed");
  return translated;
}

ErrorOrSuccess
ObjectCompiler::lowerAllFuncsToLLVMAndOptimize(mlir::ModuleOp module,
                                               LLVMModuleAndContext &out) {
  if (ErrorOrSuccess created = out.create([&](llvm::LLVMContext &llvmContext) {
        return lowerAllFuncsToLLVM(llvmContext, module);
      });
      !created)
    return created;
  if (!linkBitcodeLibraries(module->getLoc(), *out, options, bitcodeLibs,
                            backend))
    return Error("failed to link bitcode libraries");
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(options, false);
  if (!machine)
    return machine.takeError();
  if (!runLLVMOptPasses(*out, **machine, options))
    return Error("failed to run LLVM opt passes");
  return SuccessType();
}

ErrorOrSuccess ObjectCompiler::emitBitcode(llvm::Module &module,
                                           llvm::raw_pwrite_stream &os) {
  ErrorOr<const TargetBackend *> found =
      TargetBackendRegistry::get().lookup(module.getTargetTriple());
  if (!found)
    return found.takeError();
  (*found)->emitBitcode(module, os);
  return SuccessType();
}

ErrorOrSuccess
ObjectCompiler::emitAssembly(mlir::OwningOpRef<mlir::ModuleOp> module,
                             llvm::raw_pwrite_stream &os) {
  ErrorOr<RCRef<Buffer>> archive =
      emitArchive(std::move(module), /*emitAssembly=*/true);
  if (!archive)
    return Error(llvm::Twine("failed to lower LLVM IR to assembly:") +
                 archive.getError());
  os << (*archive)->getBuffer();
  return SuccessType();
}

ErrorOrSuccess
ObjectCompiler::emitSharedObject(mlir::OwningOpRef<mlir::ModuleOp> module,
                                 llvm::raw_pwrite_stream &os) {
  llvm::Triple triple(options.targetTriple);
  if (!triple.isOSBinFormatELF() && !triple.isOSBinFormatMachO())
    return Error("cannot create shared object binary from target triple that "
                 "is not ELF or MachO");
  std::string name =
      getSourceFileName((*module)->getLoc()).value_or("zarn-object");
  ErrorOr<RCRef<Buffer>> object =
      emitArchive(std::move(module), /*emitAssembly=*/false);
  if (!object)
    return Error("failed to lower LLVM IR to object binary");
  ErrorOr<RCRef<Buffer>> library =
      createSharedObject(std::move(*object), options, name, lldPath, backend);
  if (!library)
    return library.takeError();
  os << (*library)->getBuffer();
  return SuccessType();
}

ErrorOr<std::unique_ptr<llvm::TargetMachine>>
Q::BROX::createTargetMachine(const CompilationOptions &options, bool isJIT) {
  llvm::Triple triple(options.targetTriple);
  ErrorOr<const TargetBackend *> backend =
      TargetBackendRegistry::get().lookup(triple);
  if (!backend)
    return backend.takeError();
  return defaultCreateTargetMachine(
      (*backend)->adjustOptionsForTargetMachine(options, triple.str()), isJIT);
}
