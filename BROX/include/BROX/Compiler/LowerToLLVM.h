//===- LowerToLLVM.h - From the system's dialects to LLVM IR ----*- C++ -*-===//
//
// One fixed pipeline lowers the core, POP, structured-control-flow and
// debug-info dialects to the LLVM dialect. Its own passes come from a table
// of creators keyed by pass name, which the libraries of those passes fill;
// MLIR's passes and the debug-info lowering are used directly.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_LOWERTOLLVM_H
#define BROX_COMPILER_LOWERTOLLVM_H

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Dialect/DebugInfo/IR/DebugInfoEnums.h"
#include "Support/ErrorOr.h"

#include "mlir/Pass/PassOptions.h"
#include "llvm/ADT/StringRef.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mlir {
class OpPassManager;
class Pass;
} // namespace mlir

namespace Q::BROX {

struct LowerToLLVMOptions
    : public mlir::PassPipelineOptions<LowerToLLVMOptions> {
  LowerToLLVMOptions() = default;
  LowerToLLVMOptions(unsigned optimizationLevel,
                     DebugInfo::EmissionKind debugLevel,
                     std::optional<CompilationOptions::DebugAtLevel> debugAt,
                     CompilationOptions::DebugInfoLanguage debugInfoLanguage);

  Option<unsigned> optimizationLevel{
      *this, "optimization-level",
      llvm::cl::desc("The level of optimization to use"), llvm::cl::init(3)};
  Option<DebugInfo::EmissionKind> debugLevel{
      *this, "debug-level",
      llvm::cl::desc("The level of debug info to use during compilation"),
      llvm::cl::init(DebugInfo::EmissionKind::None),
      llvm::cl::values(
          clEnumValN(DebugInfo::EmissionKind::None, "none",
                     "Disable all debug info."),
          clEnumValN(DebugInfo::EmissionKind::LineTablesOnly, "line-tables",
                     "Only generate debug info for line number tables."),
          clEnumValN(DebugInfo::EmissionKind::Full, "full",
                     "Generate full debug info."))};
  Option<CompilationOptions::DebugAtLevel> debugAt{
      *this, "debug-at",
      llvm::cl::desc("The abstraction level to generate debug info at"),
      llvm::cl::values(clEnumValN(CompilationOptions::DebugAtLevel::LLVM,
                                  "llvm",
                                  "Generate debug info for the LLVM level."))};
  /// A DWARF source-language code.
  Option<CompilationOptions::DebugInfoLanguage> debugInfoLanguage{
      *this, "debug-info-language",
      llvm::cl::desc("The DWARF language to specify in the debug info. Either "
                     "`C` or `Zarn`. Defaults to `Zarn`."),
      llvm::cl::init(CompilationOptions::DebugInfoLanguage::Zarn),
      llvm::cl::values(clEnumValN(CompilationOptions::DebugInfoLanguage::C, "C",
                                  "C language."),
                       clEnumValN(CompilationOptions::DebugInfoLanguage::Zarn,
                                  "Zarn", "Zarn language"))};
  Option<std::string> globalCtorFnName{
      *this, "global-ctor-fn-name",
      llvm::cl::desc("The name of the global init function in JIT mode."),
      llvm::cl::init("broxGlobalCtor")};
  Option<std::string> globalDtorFnName{
      *this, "global-dtor-fn-name",
      llvm::cl::desc("The name of the global deinit function in JIT mode."),
      llvm::cl::init("broxGlobalDtor")};
};

using LoweringPassCreator =
    std::function<std::unique_ptr<mlir::Pass>(const LowerToLLVMOptions &)>;

/// Makes `creator` the source of the lowering pass `name`; the libraries of
/// those passes register them at load time.
void registerLoweringPass(llvm::StringRef name, LoweringPassCreator creator);

/// The names of the lowering passes that come from the table, in pipeline
/// order.
llvm::ArrayRef<llvm::StringRef> getLoweringPassNames();

/// Appends the lowering pipeline to `pm`, which runs on the module. Fails
/// when a pass of the table has no creator in this build.
ErrorOrSuccess buildLowerToLLVMPipeline(mlir::OpPassManager &pm,
                                        const LowerToLLVMOptions &options);

} // namespace Q::BROX

#endif // BROX_COMPILER_LOWERTOLLVM_H
