//===- ObjectCompiler.h - The back half of every compilation ----*- C++ -*-===//
//
// One object compiler serves one set of compilation options and one target.
// It owns what all of its emissions share: the transform cache, the target's
// back end, the linker path, the configuration of its lowering pass manager
// and the Korvo device its code generation fans out on.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_OBJECTCOMPILER_H
#define BROX_COMPILER_OBJECTCOMPILER_H

#include "BROX/Compiler/BitcodeLibraries.h"
#include "BROX/Compiler/MCInfo.h"
#include "BROX/Compiler/ModuleSplitting.h"
#include "BROX/Compiler/TargetBackend.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/PassManagerConfig.h"
#include "BROX/TransformCache/TransformCache.h"
#include "Cache/Blob/BlobCache.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringSet.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace llvm {
class LLVMContext;
class Module;
class TargetMachine;
class raw_pwrite_stream;
} // namespace llvm

namespace mlir {
class MLIRContext;
class ModuleOp;
} // namespace mlir

namespace Q {
namespace Korvo {
class CPUDevice;
} // namespace Korvo

namespace BROX {

class ObjectCompiler {
public:
  /// The transform cache lives in `basePath`/`cacheBaseExtra`/"transform".
  static ErrorOr<std::unique_ptr<ObjectCompiler>>
  create(llvm::StringRef basePath, CompilationOptions options, bool isJIT,
         mlir::MLIRContext &context,
         PassManagerConfigOptions passManagerConfig);

  /// `context` must have the process context attached, whose CPU device runs
  /// the code generation; it must outlive this object compiler.
  ObjectCompiler(RCRef<Cache::BlobCacheBackend> backendChain,
                 CompilationOptions options, const TargetBackend &backend,
                 bool isJIT, mlir::MLIRContext &context,
                 const std::string &lldPath,
                 PassManagerConfigOptions passManagerConfig);
  ObjectCompiler(const ObjectCompiler &) = delete;
  ObjectCompiler &operator=(const ObjectCompiler &) = delete;
  ~ObjectCompiler();

  /// Lowers `module` in place to the LLVM dialect and translates it into a
  /// new LLVM module in `llvmContext`.
  ErrorOr<std::unique_ptr<llvm::Module>>
  lowerAllFuncsToLLVM(llvm::LLVMContext &llvmContext, mlir::ModuleOp module);

  /// Lowers `module` into `out`'s context, links the bitcode libraries and
  /// optimises the result; `out` must hold no module yet.
  ErrorOrSuccess lowerAllFuncsToLLVMAndOptimize(mlir::ModuleOp module,
                                                LLVMModuleAndContext &out);

  /// Writes `module` through the back end of the module's own triple.
  ErrorOrSuccess emitBitcode(llvm::Module &module, llvm::raw_pwrite_stream &os);

  /// Optimises the split that `factory` makes and generates machine code for
  /// it (in one piece per function with `perFunction`) on the CPU device's
  /// workers; returns at once. Machine functions are numbered from `base`.
  /// `machine` is the shared target machine that will print the split; it
  /// must outlive the result.
  Korvo::AsyncValueRef<SymbolAndMCInfo>
  lowerLLVMModuleToObjects(LLVMSplitFactory factory, mlir::Location location,
                           llvm::TargetMachine &machine, bool perFunction,
                           std::optional<uint64_t> splitIndex, uint32_t base);

  const CompilationOptions &getOptions() const { return options; }
  const TargetBackend &getBackend() const { return backend; }
  bool getIsJIT() const { return isJIT; }
  const std::string &getLLDPath() const { return lldPath; }
  Korvo::CPUDevice *getCPUDevice() const { return cpuDevice; }
  const RCRef<Cache::BlobCache<Cache::TransformCacheKey>> &
  getTransformCache() const {
    return transformCache;
  }
  /// The bitcode libraries linked into every lowered module.
  BitcodeLibraryList &getBitcodeLibs() { return bitcodeLibs; }
  /// The names of the functions defined by the parts compiled so far;
  /// guarded by `getDefinedSymbolsMutex`.
  llvm::StringSet<> &getDefinedSymbols() { return definedSymbols; }
  std::mutex &getDefinedSymbolsMutex() { return definedSymbolsMutex; }

private:
  RCRef<Cache::BlobCache<Cache::TransformCacheKey>> transformCache;
  CompilationOptions options;
  const TargetBackend &backend;
  bool isJIT;
  PassManagerConfigOptions passManagerConfig;
  mlir::MLIRContext &context;
  Korvo::CPUDevice *cpuDevice = nullptr;
  std::mutex definedSymbolsMutex;
  llvm::StringSet<> definedSymbols;
  std::string lldPath;
  BitcodeLibraryList bitcodeLibs;
};

/// The one factory of target machines: the back end of the options' triple
/// adjusts the options, then `defaultCreateTargetMachine` makes it.
ErrorOr<std::unique_ptr<llvm::TargetMachine>>
createTargetMachine(const CompilationOptions &options, bool isJIT);

} // namespace BROX
} // namespace Q

#endif // BROX_COMPILER_OBJECTCOMPILER_H
