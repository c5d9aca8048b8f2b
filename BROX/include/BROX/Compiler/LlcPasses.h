//===- LlcPasses.h - LLVM's code-generation pipeline, set up ----*- C++ -*-===//
//
// The two ways the object compiler fills a legacy pass manager for code
// generation: through to an object or assembly file, or up to machine code
// that stays in memory for the machine-code linker, numbered from a base so
// that pieces printed together keep their labels apart.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_LLCPASSES_H
#define BROX_COMPILER_LLCPASSES_H

#include "BROX/ToolCommon/CompilationOptions.h"

#include "llvm/Support/CodeGen.h"

#include <memory>

namespace llvm {
class MachineModuleInfo;
class MachineModuleInfoWrapperPass;
class MCContext;
class Module;
class TargetMachine;
class TargetPassConfig;
class Triple;
class raw_pwrite_stream;
namespace legacy {
class PassManagerBase;
} // namespace legacy
} // namespace llvm

namespace Q::BROX {

/// True on failure, as LLVM answers.
bool addPassesToEmitFile(const CompilationOptions &options,
                         llvm::TargetMachine &machine,
                         llvm::legacy::PassManagerBase &pm,
                         llvm::raw_pwrite_stream &out,
                         llvm::raw_pwrite_stream *dwoOut,
                         llvm::CodeGenFileType fileType, bool disableVerify,
                         llvm::MachineModuleInfoWrapperPass *wrapper);

/// Instruction selection and the machine passes, with neither an assembly
/// printer nor a pass that frees machine functions: after the run they
/// remain in the wrapper's machine module info, numbered from `base`, and
/// `out` receives nothing. True on failure.
bool addPassesToEmitMC(const CompilationOptions &options,
                       llvm::TargetMachine &machine,
                       llvm::legacy::PassManagerBase &pm,
                       llvm::raw_pwrite_stream &out, bool disableVerify,
                       llvm::MachineModuleInfoWrapperPass *wrapper,
                       unsigned base);

/// LLVM's option for how many joins into one large live range the register
/// coalescer makes, and the bound code generation gives it.
inline constexpr const char *kCoalescerJoinsOption =
    "large-interval-freq-threshold";
inline constexpr unsigned kCoalescerJoinsBound = 32;

/// Runs LLVM's legacy code generation over `module`, the register coalescer
/// bounded to `kCoalescerJoinsBound` joins into one large live range.
/// Normally the object or assembly goes to `out`. With `machineCodeOnly`
/// nothing is printed: the machine functions, numbered from `base`, stay in the
/// info stored into `machineModuleInfo`, over a context of their own stored
/// into `mcContext` (made from `contextMachine` when given, else from
/// `machine`). False when the target cannot generate code.
bool runLlcPasses(llvm::Module &module, const CompilationOptions &options,
                  llvm::TargetMachine &machine, llvm::raw_pwrite_stream &out,
                  std::unique_ptr<llvm::MachineModuleInfo> &machineModuleInfo,
                  std::unique_ptr<llvm::MCContext> &mcContext,
                  llvm::CodeGenFileType fileType, bool machineCodeOnly,
                  unsigned base, llvm::TargetMachine *contextMachine);

/// Adds the target's pass configuration, verifying as `disableVerify` says,
/// then `wrapper`; null, with `wrapper` freed, when the target has none.
llvm::TargetPassConfig *
addPassConfig(llvm::TargetMachine &machine, llvm::legacy::PassManagerBase &pm,
              llvm::MachineModuleInfoWrapperPass *wrapper, bool disableVerify);

/// Target-library and runtime-library information for `triple`, with the
/// machine's exception model, float ABI, EABI version, ABI name and vector
/// library: what every code-generation or printing pass manager starts with.
void addLibraryInfoPasses(llvm::legacy::PassManagerBase &pm,
                          const llvm::Triple &triple,
                          const llvm::TargetMachine &machine);

} // namespace Q::BROX

#endif // BROX_COMPILER_LLCPASSES_H
