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
#include "Support/Buffer.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/IR/GlobalValue.h"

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
class raw_ostream;
class raw_pwrite_stream;
} // namespace llvm

namespace mlir {
class MLIRContext;
} // namespace mlir

namespace Q {
namespace Korvo {
class CPUDevice;
} // namespace Korvo

namespace BROX {

class ArchiveEmissionRun;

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

  /// One object image of `module`, or its assembly text, through the
  /// transform cache: an unchanged module under unchanged options is never
  /// compiled twice. The module is consumed. An entry that cannot be stored
  /// only costs the next compilation its hit. `keyText`, when given, holds
  /// the entry's key text once the call succeeds, empty when nothing was
  /// stored.
  ErrorOr<RCRef<Buffer>> emitArchive(mlir::OwningOpRef<mlir::ModuleOp> module,
                                     bool emitAssembly,
                                     std::string *keyText = nullptr);
  /// The assembly text of `module`, through `emitArchive`.
  ErrorOrSuccess emitAssembly(mlir::OwningOpRef<mlir::ModuleOp> module,
                              llvm::raw_pwrite_stream &os);
  /// `module` as one object linked by lld into a shared library.
  ErrorOrSuccess emitSharedObject(mlir::OwningOpRef<mlir::ModuleOp> module,
                                  llvm::raw_pwrite_stream &os);

  /// The archive key's text before the module's bytecode: the options, the
  /// flags and every other input of code generation that the module does
  /// not carry, each of the latter length-prefixed so that no two inputs
  /// share a key.
  void writeArchiveCacheKeyHeader(llvm::raw_ostream &os,
                                  bool emitAssembly) const;
  /// The inputs of code generation that the printed options leave out (the
  /// target, the back end, the emission options and the bitcode libraries),
  /// each length-prefixed.
  void writeCodegenKeyEntries(llvm::raw_ostream &os) const;

  /// The kinds asked of each kernel, by kernel identifier.
  using OffloadRequests = llvm::DenseMap<uint64_t, llvm::SmallSet<EmitAs, 4>>;
  /// One product per kind asked for.
  using KernelProducts = llvm::DenseMap<EmitAs, RCRef<Buffer>>;
  /// The products of every kernel found, by kernel identifier.
  using OffloadProducts = llvm::DenseMap<uint64_t, KernelProducts>;

  /// Lowers `module` once, cuts it into one module per exported kernel
  /// (marked by the function attribute "brox.offload.kernelid") and produces
  /// the kinds `requests` asks of each kernel, every product through the
  /// transform cache, in parallel on the CPU device; waits for them all.
  ErrorOr<OffloadProducts>
  emitOffloadKernels(mlir::OwningOpRef<mlir::ModuleOp> module,
                     OffloadRequests requests);
  /// The text of an offload product's cache key before the kernel's
  /// bitcode.
  void writeOffloadCacheKeyHeader(llvm::raw_ostream &os, EmitAs kind) const;

  /// The symbol whose linkage a splitter changed, with its former linkage.
  using LinkageRecord = llvm::StringMap<llvm::GlobalValue::LinkageTypes>;
  /// One value per part in split order, each available with the part's
  /// machine code or in error.
  using ArchiveParts = llvm::SmallVector<Korvo::AnyAsyncValueRef, 6>;

  // The steps of `emitArchive`.

  /// Splits `module` as the back end asks and starts each part's code
  /// generation on the workers; returns at once.
  ArchiveParts emitArchiveParallelCompilation(
      LLVMModuleAndContext module, mlir::Location location,
      llvm::TargetMachine &targetMachine, LinkageRecord &linkageRecord);
  /// Joins the finished parts into one object or assembly text, printed
  /// with `machine`, the parts' shared target machine; the first failed
  /// part, in part order, is the error.
  ErrorOr<RCRef<WriteableBuffer>>
  emitArchiveMCLinking(llvm::MutableArrayRef<Korvo::AnyAsyncValueRef> parts,
                       llvm::TargetMachine &machine, llvm::StringRef moduleName,
                       bool emitAssembly, const LinkageRecord &linkageRecord,
                       const llvm::StringMap<unsigned> &originalFunctionOrder);
  /// Compiles the already lowered `module` again, to assembly written under
  /// the save-temps prefix; waits for it.
  ErrorOrSuccess emitArchiveSaveTemps(mlir::ModuleOp module,
                                      llvm::StringRef moduleName);

  const CompilationOptions &getOptions() const { return options; }
  const TargetBackend &getBackend() const { return backend; }
  bool getIsJIT() const { return isJIT; }
  /// Makes the code compiled from now on check its thread's stack limit
  /// where the target can (BROX/Compiler/StackLimitChecks.h): for a host
  /// that sets the limit and defines what the check calls.
  void setStackLimitChecks(bool checks) { stackLimitChecks = checks; }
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
  friend class ArchiveEmissionRun;

  RCRef<Cache::BlobCache<Cache::TransformCacheKey>> transformCache;
  CompilationOptions options;
  const TargetBackend &backend;
  bool isJIT;
  bool stackLimitChecks = false;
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

/// The kernel identifier that the offload compilation marks a kernel's
/// function with; a string function attribute holding an unsigned number.
inline constexpr llvm::StringLiteral kOffloadKernelIdAttr =
    "brox.offload.kernelid";

/// MLIR's translation of an LLVM-dialect module, named after its source
/// file, with the options' sanitizer attributes on every definition; null
/// on failure.
std::unique_ptr<llvm::Module>
translateModuleToLLVMIR(llvm::LLVMContext &llvmContext, mlir::ModuleOp module,
                        const CompilationOptions &options);

} // namespace BROX
} // namespace Q

#endif // BROX_COMPILER_OBJECTCOMPILER_H
