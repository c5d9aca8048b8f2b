//===- TargetBackend.h - Per-target code generation -------------*- C++ -*-===//
//
// A back end adapts the object compiler to one kind of target: how a module
// is split for parallel code generation, which extra LLVM passes run, how
// machine code is emitted, and which globals live in shared memory. Back
// ends are stateless singletons registered at load time and found by triple.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_TARGETBACKEND_H
#define BROX_COMPILER_TARGETBACKEND_H

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/Buffer.h"
#include "Support/ErrorOr.h"
#include "Support/MArchTarget/TargetTraits.h"
#include "Support/RCRef.h"

#include "mlir/IR/Location.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/IR/PassManager.h"
#include "llvm/Transforms/Utils/SimplifyCFGOptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace llvm {
class Function;
class GlobalVariable;
class Module;
class PassBuilder;
class TargetMachine;
class Triple;
} // namespace llvm

namespace mlir {
class Operation;
} // namespace mlir

namespace Q::BROX {

/// How the object compiler cuts a module for parallel code generation.
enum SplitStrategy : int {
  kNoSplit = 0,
  kSplitPerExportedSymbol = 1,
  kSplitPerFunction = 2,
};

/// What a back end receives for one emission.
struct EmitContext {
  const CompilationOptions *options = nullptr;
  mlir::Location location;
  uint64_t objectIndex = 0;
  /// Generates code for the module into the buffer: an object when the flag
  /// is set, else assembly.
  llvm::function_ref<ErrorOrSuccess(llvm::Module &, WriteableBuffer &, bool)>
      codegen;
  /// Takes each object produced, with its name.
  llvm::function_ref<ErrorOr<RCRef<Buffer>>(RCRef<Buffer>, llvm::StringRef)>
      sink;
};

class TargetBackend {
public:
  virtual ~TargetBackend();

  virtual const TargetTraits *traits() const = 0;
  virtual llvm::StringRef name() const;
  virtual bool matches(const llvm::Triple &triple) const;
  /// The back end for `triple`: this one when it matches, else null. A back
  /// end may answer with another that handles the triple better.
  virtual const TargetBackend *resolve(const llvm::Triple &triple) const;
  virtual SplitStrategy
  splitStrategy(const CompilationOptions &options) const = 0;
  virtual bool isCodegenInterprocedural() const { return false; }
  virtual bool isOffload() const { return false; }
  virtual bool isSharedMemoryGlobal(const llvm::GlobalVariable &global) const;
  virtual std::optional<unsigned> sharedMemoryAddressSpace() const {
    return std::nullopt;
  }
  virtual bool isBaseTarget() const = 0;
  virtual bool requiresOriginalFunctionOrder() const { return false; }
  virtual bool requiresSingleModuleSplit() const { return false; }
  virtual void
  reorderLinkedModuleFunctions(llvm::Module &module,
                               const llvm::StringMap<unsigned> &order) const {}
  virtual llvm::SimplifyCFGOptions
  adjustSimplifyCFGOptions(llvm::SimplifyCFGOptions options) const {
    return options;
  }
  virtual void addSanitizers(llvm::ModulePassManager &mpm,
                             const CompilationOptions &options) const;
  virtual void
  prepareModuleForLowering(mlir::Operation *module,
                           const CompilationOptions &options) const {}
  virtual CompilationOptions
  adjustOptionsForTargetMachine(const CompilationOptions &options,
                                llvm::StringRef triple) const {
    return options;
  }
  virtual void finalizeModuleForTarget(llvm::Module &module,
                                       llvm::TargetMachine &machine,
                                       llvm::StringRef triple) const {}
  virtual void emitBitcode(llvm::Module &module,
                           llvm::raw_pwrite_stream &os) const;
  /// False when the standard pipeline is to be used.
  virtual bool buildLLVMPipeline(llvm::ModulePassManager &mpm,
                                 llvm::PassBuilder &builder,
                                 const CompilationOptions &options) const {
    return false;
  }
  virtual void addPipelineStartPasses(llvm::ModulePassManager &mpm,
                                      const CompilationOptions &options) const {
  }
  virtual void registerPipelinePasses(llvm::PassBuilder &builder) const {}
  virtual ErrorOrSuccess
  linkRuntimeLibraries(mlir::Location location, llvm::Module &module,
                       const CompilationOptions &options) const {
    return SuccessType();
  }
  virtual bool onlyLinkExternFunctionsInBitcodeLibs(
      const CompilationOptions &options) const {
    return true;
  }
  virtual void attachCodegenAttributes(llvm::Function *function) const {}
  virtual void appendLinkArgs(llvm::SmallVectorImpl<llvm::StringRef> &args,
                              const CompilationOptions &options) const {}
  virtual ErrorOr<RCRef<Buffer>> emitAssembly(llvm::Module &module,
                                              EmitContext &context) const = 0;
  virtual ErrorOr<RCRef<Buffer>> emitObject(llvm::Module &module,
                                            EmitContext &context) const = 0;
  virtual ErrorOr<RCRef<Buffer>>
  createArchive(llvm::MutableArrayRef<RCRef<Buffer>> objects,
                llvm::StringRef name, EmitContext &context) const = 0;
};

/// The back end of the CPU families the compiler runs on.
class HostBackend : public TargetBackend {
public:
  const TargetTraits *traits() const override;
  SplitStrategy splitStrategy(const CompilationOptions &options) const override;
  bool isBaseTarget() const override { return true; }
  ErrorOr<RCRef<Buffer>> emitAssembly(llvm::Module &module,
                                      EmitContext &context) const override;
  ErrorOr<RCRef<Buffer>> emitObject(llvm::Module &module,
                                    EmitContext &context) const override;
  ErrorOr<RCRef<Buffer>> createArchive(llvm::MutableArrayRef<RCRef<Buffer>>,
                                       llvm::StringRef,
                                       EmitContext &) const override;
};

class TargetBackendRegistry {
public:
  static TargetBackendRegistry &get();

  /// Only during load-time initialisation: the registry is not locked.
  void add(std::unique_ptr<TargetBackend> backend);

  /// The back end for `triple`, asked in the order of registration; the
  /// first that answers with another back end ends the search.
  ErrorOr<const TargetBackend *> lookup(const llvm::Triple &triple) const;

private:
  std::vector<std::unique_ptr<TargetBackend>> backends;
};

void addAddressSanitizerPass(llvm::ModulePassManager &mpm,
                             const CompilationOptions &options);
void addThreadSanitizerPass(llvm::ModulePassManager &mpm,
                            const CompilationOptions &options);

/// The last path component of the first file location within `location`
/// (through fused, named and call-site locations), which names objects and
/// modules.
std::optional<std::string> getSourceFileName(mlir::Location location);

/// Registers every LLVM target with its machine code, assembly printer and
/// parser; once per process.
void initializeLLVMTargets();

/// Registers the target information, target and machine-code layers of the
/// architectures the compiler generates code for (AArch64, RISC-V, SPIR-V,
/// X86) and nothing else; repeated calls do nothing more.
void initializeGeneratedTargets();

/// A new target machine for the options' target. An accelerator that needs
/// QEL, which is not installed, is an error.
ErrorOr<std::unique_ptr<llvm::TargetMachine>>
defaultCreateTargetMachine(const CompilationOptions &options, bool jit);

} // namespace Q::BROX

#endif // BROX_COMPILER_TARGETBACKEND_H
