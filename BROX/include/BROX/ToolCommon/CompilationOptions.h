//===- CompilationOptions.h - How one compilation is done -------*- C++ -*-===//
//
// One record carries every setting of a compilation from the driver or the
// interactive session to the pipelines, the elaborator, the back ends, the
// object compiler and the JIT. Its printed form is part of the object
// compiler's cache keys, so `print` must not change.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TOOLCOMMON_COMPILATIONOPTIONS_H
#define BROX_TOOLCOMMON_COMPILATIONOPTIONS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/DebugInfo/IR/DebugInfoEnums.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/BitmaskEnum.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/DebugInfoMetadata.h"
#include "llvm/Support/CodeGen.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/Triple.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mlir {
class MLIRContext;
} // namespace mlir

namespace Q {

LLVM_ENABLE_BITMASK_ENUMS_IN_NAMESPACE();

enum class Sanitizers : uint32_t {
  None = 0,
  Address = 1,
  Thread = 2,
  LLVM_MARK_AS_BITMASK_ENUM(/*LargestValue=*/Thread),
};

namespace BROX {

/// Floating-point contraction.
enum class FpMode : uint8_t { ContractOff = 0, ContractFast = 1 };

class CompilationOptions {
public:
  enum class DebugInfoLevel : uint32_t {
    None = 0,
    Synthetic = 1,
    LineTables = 2,
    Full = 3,
  };
  enum class DebugAtLevel : uint32_t { LLVM = 1 };
  /// DWARF source-language codes.
  enum class DebugInfoLanguage : uint32_t {
    C = 2,
    Zarn = DebugInfo::kDwarfLanguageZarn,
  };
  enum class ErrorVerboseLevel : uint32_t {
    NoParams = 0,
    SimpleParams = 1,
    AllParams = 2,
  };

  /// An accelerator named without QEL installed does not stop the process
  /// here: creating a target machine or an object compiler reports it.
  CompilationOptions(unsigned optimizationLevel, DebugInfoLevel debugLevel,
                     std::optional<DebugAtLevel> debugAtLevel,
                     Sanitizers sanitizers, std::string targetTriple,
                     std::string targetCPU, std::string targetFeatures,
                     std::string targetAccelerator, int elaborationErrorLimit,
                     bool elaborationErrorIncludePrelude,
                     ErrorVerboseLevel elaborationErrorVerbose,
                     unsigned elaborationMaxDepth,
                     DebugInfoLanguage debugInfoLang,
                     const std::string &searchPaths,
                     llvm::ArrayRef<std::string> importPaths);

  /// The traits' default CPU for `targetTriple`, else the host CPU when the
  /// triple's architecture is the host's, else empty.
  void setDefaultCPU();
  /// Takes everything that describes the target from `target`: triple (in
  /// LLVM's normal form), CPU, features, ABI, relocation model and data
  /// layout, an empty layout included, so nothing of an earlier target
  /// remains.
  void adaptToTarget(TargetInfoAttr target);

  /// Whether the code is built for another machine than this one: the
  /// target's architecture or operating system is not the host's.
  bool isCrossCompilation() const;

  llvm::CodeGenOptLevel getCodeGenOptLevel() const;
  llvm::DICompileUnit::DebugEmissionKind getDIEmissionKind() const;

  /// The built-in defines (debug level, optimisation level, address
  /// sanitizer) followed by `defines`.
  ErrorOr<EnvAttr>
  parseDefinesWithDefaults(mlir::MLIRContext *context,
                           llvm::ArrayRef<std::string> defines) const;

  void print(llvm::raw_ostream &os) const;

  unsigned optimizationLevel;
  FpMode fpMode = FpMode::ContractFast;
  DebugInfoLevel debugLevel;
  std::optional<DebugAtLevel> debugAtLevel;
  Sanitizers sanitizers;
  bool sharedLibasan = false;
  std::string externalLibasan;
  std::string targetTriple;
  std::string targetCPU;
  std::string targetFeatures;
  std::string targetABI;
  /// When set, the LLVM optimiser uses it instead of the machine's layout.
  std::string dataLayout;
  /// From a kernel's emission options; wins over `targetABI`.
  std::string emissionTargetABI;
  std::optional<llvm::CodeModel::Model> codeModel;
  std::optional<uint64_t> largeDataThreshold;
  int64_t loopUnrollingWarnThreshold = 65536;
  std::string targetAccelerator;
  /// The command line named an accelerator; not part of the printed form.
  bool acceleratorRequested = false;
  bool useParametricInterpreter = false;
  llvm::Reloc::Model relocModel = llvm::Reloc::PIC_;
  DebugInfoLanguage debugInfoLang;
  std::string saveTempsPrefix;
  std::string offloadOutputPath;
  EmitAs offloadEmitAs = EmitAs::Asm;
  /// Comma-separated module search paths.
  std::string searchPaths;
  llvm::SmallVector<std::string, 1> importPaths;
  llvm::SmallVector<std::string, 1> bitcodeLibPaths;
  bool verboseOutput = false;
  int32_t elaborationErrorLimit;
  bool elaborationErrorIncludePrelude;
  /// Whether elaboration errors show only the notes a user of the language
  /// reads (the programs' drivers), or every frame (the developer tools).
  bool elaborationErrorsForUsers = false;
  /// Whether a function may take a small argument it receives by address as
  /// a value and write it back when it returns. Not where a failure inside
  /// a call returns to a caller that goes on (a session's cell): what was
  /// written through an argument must then be in memory at every call.
  bool promoteInMemoryArguments = true;
  ErrorVerboseLevel elaborationErrorVerbose;
  unsigned elaborationMaxDepth;
  bool enableLLVMPerFunctionSplitting = false;
  bool enablePerFunctionCodegen = true;
  std::string emissionOptions;
  std::string emissionLinkOptions;
  /// 0 when no count was given.
  uint64_t numThreads = 0;
  bool disableWarnings = false;
  bool warningsAsErrors = false;
  bool warnOnUnstableAPIs = false;
  bool ignoreIncompatiblePrecompiledFileErrors = false;
  llvm::SmallVector<std::string, 1> ignoreDeprecated;
  /// The cache subfolder of the compiler object and the object compiler.
  std::string cacheBaseExtra = "zarn";
  /// Whether those caches keep their latest entries in memory in front of
  /// their folders, for a process that compiles the same module again. An
  /// interactive session's modules each name their cell and never come
  /// again: there the memory would only hold every cell's values.
  bool cacheInMemory = true;
};

/// Whether the target's symbols are all exported (accelerator targets).
bool overrideExported(const llvm::Triple &triple);
bool overrideExported(const CompilationOptions &options);

/// Whether debug output of `debugType` at `level` is wanted; everything is
/// while no (type, level) filter is set.
bool isCurrentDebugTypeLevel(const char *debugType, unsigned level);

/// The process-wide switch of debug output: nothing is written while it is
/// off, whatever the debug-type filter says.
extern bool debugFlag;

/// Replaces the debug-type filter by `list`: comma-separated debug types,
/// each optionally followed by ":" and the most detailed level it shows (a
/// type without a level shows every level). On an error the filter is left
/// unchanged.
ErrorOrSuccess setCurrentDebugTypes(llvm::StringRef list);

/// Whether a pass writes its debug lines of `debugType` at `level`.
inline bool isDebugOutputEnabled(const char *debugType, unsigned level = 0) {
  return debugFlag && isCurrentDebugTypeLevel(debugType, level);
}

} // namespace BROX
} // namespace Q

#endif // BROX_TOOLCOMMON_COMPILATIONOPTIONS_H
