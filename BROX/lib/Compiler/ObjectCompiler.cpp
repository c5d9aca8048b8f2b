//===- ObjectCompiler.cpp - The back half of every compilation ------------===//

#include "BROX/Compiler/ObjectCompiler.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/Support/Version.h"
#include "BROX/Support/ZarnConfig.h"
#include "Cache/Blob/FilesystemBackend.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Support/CacheLog.h"
#include "Support/Context.h"

#include "llvm/IR/Module.h"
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
      Cache::getLocalDefaultBackendChain(cachePath, getVersionString());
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
      passManagerConfig(std::move(passManagerConfig)), lldPath(lldPath) {
  RCRef<Context> process = loadContext(context);
  assert(process && "the MLIR context needs the process context attached");
  if (process)
    cpuDevice = process->get<Korvo::CPUDevice>();
}

ObjectCompiler::~ObjectCompiler() = default;

ErrorOrSuccess ObjectCompiler::emitBitcode(llvm::Module &module,
                                           llvm::raw_pwrite_stream &os) {
  ErrorOr<const TargetBackend *> found =
      TargetBackendRegistry::get().lookup(module.getTargetTriple());
  if (!found)
    return found.takeError();
  (*found)->emitBitcode(module, os);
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
