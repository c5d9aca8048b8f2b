//===- LLVMOptPipeline.h - The system's own LLVM pipelines ------*- C++ -*-===//
//
// The object compiler optimises LLVM modules with a pipeline of its own
// rather than LLVM's per-level presets: a level-0 pipeline and one aggressive
// pipeline for every other level, with hooks for the target back end.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_LLVMOPTPIPELINE_H
#define BROX_COMPILER_LLVMOPTPIPELINE_H

#include "BROX/ToolCommon/CompilationOptions.h"

#include "llvm/IR/PassManager.h"
#include "llvm/Support/LogicalResult.h"

#include <cstdint>
#include <optional>

namespace llvm {
class Module;
class PassBuilder;
class TargetMachine;
} // namespace llvm

namespace Q::BROX {

/// The pipeline for the options: the back end's own when it builds one,
/// else the level-0 or the aggressive pipeline.
llvm::ModulePassManager
buildLLVMOptimizationPipeline(llvm::PassBuilder &builder,
                              const CompilationOptions &options);

/// Optimises `module` in place. False when the alias-analysis pipeline
/// cannot be set up (the reason goes to the standard error stream).
bool runLLVMOptPasses(llvm::Module &module, llvm::TargetMachine &machine,
                      const CompilationOptions &options);

/// Sets the data layout, then optimises with ".pre-opt" and ".post-opt"
/// dumps under the save-temps prefix, extended by "." + `partIndex`.
llvm::LogicalResult optimizeLLVMModule(llvm::Module &module,
                                       llvm::TargetMachine &machine,
                                       const CompilationOptions &options,
                                       std::optional<uint64_t> partIndex);

} // namespace Q::BROX

#endif // BROX_COMPILER_LLVMOPTPIPELINE_H
