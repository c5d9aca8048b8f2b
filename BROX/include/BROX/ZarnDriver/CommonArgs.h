//===- CommonArgs.h - The front `build` and `precompile` share --*- C++ -*-===//
//
// Turns a parsed command line into the options of one compilation and its
// target description, opens the input, and runs the language front end with
// fix-it handling, bitcode libraries and compile-time defines attached.
//
// The functions never name an option of a table: the caller hands them the
// identifier of every option they read, and 0 stands for an option its table
// lacks, which then counts as not given.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNDRIVER_COMMONARGS_H
#define BROX_ZARNDRIVER_COMMONARGS_H

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "IR/Driver/State.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Support/Timing.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"
#include "llvm/Support/SourceMgr.h"

#include <optional>

namespace Q {
namespace Korvo {
class CPUDevice;
struct CPUDeviceOptions;
} // namespace Korvo
namespace BROX::LIT {
struct ParserConfig;
} // namespace BROX::LIT

/// The options of `parseCompilationOptions`, in the order it reads them.
struct CompilationOptionIDs {
  unsigned includeDir = 0;                 // -I
  unsigned optimizationLevel = 0;          // --optimization-level
  unsigned debugLevel = 0;                 // --debug-level
  unsigned sanitize = 0;                   // --sanitize
  unsigned sharedLibasan = 0;              // --shared-libasan
  unsigned externalLibasan = 0;            // --external-libasan
  unsigned bitcodeLibs = 0;                // --bitcode-libs
  unsigned debugInfoLanguage = 0;          // --debug-info-language
  unsigned numThreads = 0;                 // --num-threads
  unsigned zarnSearchPaths = 0;            // -zarn-search-paths
  unsigned loopUnrollingWarnThreshold = 0; // --loop-unrolling-warn-threshold
  unsigned elaborationErrorLimit = 0;      // --elaboration-error-limit
  unsigned elaborationErrorIncludePrelude = 0;
  unsigned elaborationErrorVerbose = 0; // --elaboration-error-verbose
  unsigned elaborationMaxDepth = 0;     // --elaboration-max-depth
  unsigned ignoreIncompatiblePrecompiledFileErrors = 0;
  unsigned fpMode = 0;           // --fp-mode
  unsigned ignoreDeprecated = 0; // --ignore-deprecated
};

/// The options of `parseTargetOptions`, in the order it reads them.
struct TargetOptionIDs {
  unsigned targetTriple = 0;
  unsigned targetCpu = 0;
  unsigned targetFeatures = 0;
  unsigned march = 0;
  unsigned mcpu = 0;
  unsigned mtune = 0;
  unsigned targetAccelerator = 0;
  unsigned mcmodel = 0;
  unsigned largeDataThreshold = 0;
  unsigned relocationModel = 0;
  unsigned targetAbi = 0;
};

/// The options of `invokeZarnParser`, in the order it reads them.
struct ParserOptionIDs {
  unsigned diagnoseMissingDocStrings = 0;
  unsigned maxNotesPerDiagnostic = 0;
  unsigned define = 0; // -D; 0 leaves the module without "brox.env"
  unsigned stripFilePrefix = 0;
  unsigned disableBuiltins = 0;
  unsigned zarnSearchPaths = 0;
  unsigned experimentalFixit = 0;
  unsigned experimentalExportFixit = 0;
};

/// Every shared option of one subcommand's table.
struct CommonOptionIDs {
  unsigned help = 0;
  unsigned helpHidden = 0;
  unsigned diagnosticFormat = 0;
  unsigned disableWarnings = 0;
  unsigned werror = 0;
  unsigned noWerror = 0;
  unsigned unknown = 0; // the table's unknown-argument entry
  unsigned input = 0;   // the table's input-file entry
  CompilationOptionIDs compilation;
  TargetOptionIDs target;
  ParserOptionIDs parser; // carried for the caller's `invokeZarnParser`
  unsigned warnOnUnstableApis = 0;
  unsigned lldPath = 0;
};

/// Every slot of a table that offers all the shared options under the names
/// `-gen-opt-parser-defs` gives them (`OPT_help`, `OPT_I`, ...); written where
/// those enumerators are in scope.
#define KELVO_ALL_COMMON_OPTION_IDS                                            \
  ::Q::CommonOptionIDs {                                                       \
    OPT_help, OPT_help_hidden, OPT_diagnostic_format, OPT_disable_warnings,    \
        OPT_Werror, OPT_Wno_error, OPT_UNKNOWN, OPT_INPUT,                     \
        ::Q::CompilationOptionIDs{                                             \
            OPT_I,                                                             \
            OPT_optimization_level,                                            \
            OPT_debug_level,                                                   \
            OPT_sanitize,                                                      \
            OPT_shared_libasan,                                                \
            OPT_external_libasan,                                              \
            OPT_bitcode_libs,                                                  \
            OPT_debug_info_language,                                           \
            OPT_num_threads,                                                   \
            OPT_zarn_search_paths,                                             \
            OPT_loop_unrolling_warn_threshold,                                 \
            OPT_elaboration_error_limit,                                       \
            OPT_elaboration_error_include_prelude,                             \
            OPT_elaboration_error_verbose,                                     \
            OPT_elaboration_max_depth,                                         \
            OPT_ignore_incompatible_precompiled_file_errors,                   \
            OPT_fp_mode,                                                       \
            OPT_ignore_deprecated},                                            \
        ::Q::TargetOptionIDs{OPT_target_triple,                                \
                             OPT_target_cpu,                                   \
                             OPT_target_features,                              \
                             OPT_march,                                        \
                             OPT_mcpu,                                         \
                             OPT_mtune,                                        \
                             OPT_target_accelerator,                           \
                             OPT_mcmodel,                                      \
                             OPT_large_data_threshold,                         \
                             OPT_relocation_model,                             \
                             OPT_target_abi},                                  \
        ::Q::ParserOptionIDs{OPT_diagnose_missing_doc_strings,                 \
                             OPT_max_notes_per_diagnostic,                     \
                             OPT_D,                                            \
                             OPT_strip_file_prefix,                            \
                             OPT_disable_builtins,                             \
                             OPT_zarn_search_paths,                            \
                             OPT_experimental_fixit,                           \
                             OPT_experimental_export_fixit},                   \
        OPT_warn_on_unstable_apis, OPT_lld_path                                \
  }

struct CommonParseConfig {
  /// Clear: only the arguments up to and including the first input are
  /// interpreted, so what follows the input is left alone.
  bool parseAllArguments = true;
  /// A missing input, or more than one, is an error.
  bool requireInput = true;
};

struct CommonParseResult {
  CommonParseResult();

  /// Parsing stopped after a problem already reported to the user; the
  /// caller returns this code.
  std::optional<int> exitCode;
  llvm::opt::InputArgList args;
  BROX::CompilationOptions options;
  TargetInfoAttr target;
};

/// The whole common parse: diagnostic format and unknown arguments, the
/// input (added to `sourceMgr`), the compilation and target options, the
/// unstable-API warning and the LLD path override.
ErrorOr<CommonParseResult>
parseCommonZarnArguments(State &state, llvm::SourceMgr &sourceMgr,
                         mlir::MLIRContext &context,
                         const llvm::opt::OptTable &table,
                         const CommonOptionIDs &ids, CommonParseConfig config);

/// Fills `options` from the compilation options of `args`, sets the include
/// directories of `sourceMgr`, and registers the program's dialects in
/// `context`.
ErrorOrSuccess parseCompilationOptions(State &state,
                                       const llvm::opt::ArgList &args,
                                       BROX::CompilationOptions &options,
                                       llvm::SourceMgr &sourceMgr,
                                       mlir::MLIRContext &context,
                                       const CompilationOptionIDs &ids);

/// Fills the target fields of `options` and builds `target` from them. The
/// `Q` dialect must be loaded in `context`, as `parseCompilationOptions`
/// leaves it.
ErrorOrSuccess parseTargetOptions(State &state, const llvm::opt::ArgList &args,
                                  BROX::CompilationOptions &options,
                                  llvm::SourceMgr &sourceMgr,
                                  mlir::MLIRContext &context,
                                  TargetInfoAttr &target,
                                  const TargetOptionIDs &ids);

/// Imports the subcommand's input; null after the front end reported why.
/// With `--experimental-fixit` it is called a second time once the fix-its
/// were written, with a configuration without fix-it handler: it must then
/// read the input afresh from the file system, not reuse a buffer of the
/// first call.
using ImportCallback = llvm::function_ref<mlir::OwningOpRef<mlir::ModuleOp>(
    const BROX::LIT::ParserConfig &config, mlir::TimingScope &timing)>;

/// Runs the front end through `importCallback` with the parser settings of
/// `args`. A successful null module means fix-it apply mode: either there was
/// nothing to fix, or the fix-its were written and the fixed input parsed
/// again without errors; the subcommand then ends without compiling.
ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>
invokeZarnParser(State &state, const llvm::opt::ArgList &args,
                 BROX::CompilationOptions &options, mlir::MLIRContext &context,
                 Korvo::CPUDevice *device, const ParserOptionIDs &ids,
                 ImportCallback importCallback);

/// `--num-threads` bounds the CPU device's workers and leaves their count to
/// the device.
void configureCPUDeviceOptions(Korvo::CPUDeviceOptions &deviceOptions,
                               const BROX::CompilationOptions &options);

/// Called after parsing; a debug build of the compiler would warn here.
void warnBuildingForDebugWithDebugBuiltCompiler(
    const State &state, BROX::CompilationOptions::DebugInfoLevel level);

} // namespace Q

#endif // BROX_ZARNDRIVER_COMMONARGS_H
