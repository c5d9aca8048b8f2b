//===- Build.cpp - The `build` subcommand ---------------------------------===//

#include "BuildOptionIDs.h"

#include "BROX/Compiler/BROXCompiler.h"
#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/Support/ZarnConfig.h"
#include "BROX/ToolCommon/PassManagerConfig.h"
#include "BROX/TransformUtils/SlicingUtils.h"
#include "BROX/ZarnDriver/Build.h"
#include "BROX/ZarnDriver/OptionHelp.h"
#include "BROX/ZarnDriver/TargetListings.h"
#include "BROX/ZarnParser/Entry/EntryPoint.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "IR/Diagnostics/DiagnosticHandler.h"
#include "IR/Diagnostics/PrintableDiagnostic.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CPUDeviceOptions.h"
#include "Runtime/Init/Init.h"
#include "Support/Config.h"
#include "Support/Context.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Interfaces/FunctionInterfaces.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Option/Arg.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"

#include <algorithm>
#include <cstdint>

using namespace Q;
using namespace Q::buildopt;

#define OPTTABLE_STR_TABLE_CODE
#include "BuildOptions.inc"
#undef OPTTABLE_STR_TABLE_CODE

#define OPTTABLE_PREFIXES_TABLE_CODE
#include "BuildOptions.inc"
#undef OPTTABLE_PREFIXES_TABLE_CODE

#define OPTTABLE_PREFIXES_UNION_CODE
#include "BuildOptions.inc"
#undef OPTTABLE_PREFIXES_UNION_CODE

using namespace llvm::opt;
// Runs the `build` subcommand: it reads the command line, imports one Zarn file as an MLIR module,
// compiles it and writes the chosen kind of output. build() creates a BuildRun whose run() answers
// help and listing requests, prepares the runtime context and calls compile(), which calls emit().
// LLVM and assembly output is written by emit() itself; for executables, shared libraries and
// objects it fills a buffer that compile() links afterwards. The steps share BuildRun's members,
// so `process` must be set before compile() and `warnings` before emit(). The option tables at the
// top feed both parsing and the help page.
static constexpr OptTable::Info kBuildOptionInfos[] = {
#define OPTION(...) LLVM_CONSTRUCT_OPT_INFO(__VA_ARGS__),
#include "BuildOptions.inc"
#undef OPTION
};

// The string table, the prefix tables and the option entries are all generated from
// BuildOptions.inc. The entries refer to the other tables by offset, so they must come from the
// same list and be passed together.
BuildOptTable::BuildOptTable()
    : llvm::opt::PrecomputedOptTable(OptionStrTable, OptionPrefixesTable,
                                     kBuildOptionInfos, OptionPrefixesUnion) {}

// Built on the first call and shared from then on. run() passes these IDs to the common argument
// parser and compile() passes their `parser` part to the front end, so both read the same options.
const CommonOptionIDs &Q::getBuildCommonOptionIDs() {
  static const CommonOptionIDs ids = KELVO_ALL_COMMON_OPTION_IDS;
  return ids;
}

//===----------------------------------------------------------------------===//
// Help pages
//===----------------------------------------------------------------------===//

namespace {
// Each option with the aliases its heading names, in the page's order.
constexpr unsigned kOutputEQ[] = {OPT_o_EQ};
constexpr unsigned kEmitEQ[] = {OPT_emit_EQ};
constexpr unsigned kOptimizationLevelAliases[] = {OPT_optimization_level_EQ,
                                                  OPT_O, OPT_no_optimization};
constexpr unsigned kDebugLevelAliases[] = {OPT_debug_level_EQ, OPT_g, OPT_g0,
                                           OPT_g1, OPT_g2};
constexpr unsigned kNumThreadsAliases[] = {OPT_num_threads_EQ, OPT_j};
constexpr unsigned kLoopUnrollingEQ[] = {OPT_loop_unrolling_warn_threshold_EQ};
constexpr unsigned kErrorLimitEQ[] = {OPT_elaboration_error_limit_EQ};
constexpr unsigned kErrorVerboseEQ[] = {OPT_elaboration_error_verbose_EQ};
constexpr unsigned kMaxDepthEQ[] = {OPT_elaboration_max_depth_EQ};
constexpr unsigned kFpModeEQ[] = {OPT_fp_mode_EQ};
constexpr unsigned kTripleEQ[] = {OPT_target_triple_EQ};
constexpr unsigned kCpuEQ[] = {OPT_target_cpu_EQ};
constexpr unsigned kFeaturesEQ[] = {OPT_target_features_EQ};
constexpr unsigned kAbiEQ[] = {OPT_target_abi_EQ};
constexpr unsigned kMarchEQ[] = {OPT_march_EQ};
constexpr unsigned kMcpuEQ[] = {OPT_mcpu_EQ};
constexpr unsigned kMtuneEQ[] = {OPT_mtune_EQ};
constexpr unsigned kAcceleratorEQ[] = {OPT_target_accelerator_EQ};
constexpr unsigned kMcmodelEQ[] = {OPT_mcmodel_EQ};
constexpr unsigned kLargeDataEQ[] = {OPT_large_data_threshold_EQ};
constexpr unsigned kRelocationEQ[] = {OPT_relocation_model_EQ};
constexpr unsigned kMaxNotesEQ[] = {OPT_max_notes_per_diagnostic_EQ};
constexpr unsigned kStripPrefixEQ[] = {OPT_strip_file_prefix_EQ};
constexpr unsigned kExportFixitEQ[] = {OPT_experimental_export_fixit_EQ};
constexpr unsigned kIgnoreDeprecatedEQ[] = {OPT_ignore_deprecated_EQ};
constexpr unsigned kXlinkerEQ[] = {OPT_Xlinker_EQ};
constexpr unsigned kLLDPathEQ[] = {OPT_lld_path_EQ};
constexpr unsigned kSanitizeEQ[] = {OPT_sanitize_EQ};
constexpr unsigned kExternalLibasanEQ[] = {OPT_external_libasan_EQ};
constexpr unsigned kBitcodeLibsEQ[] = {OPT_bitcode_libs_EQ};
constexpr unsigned kDebugInfoLanguageEQ[] = {OPT_debug_info_language_EQ};
constexpr unsigned kDiagnosticFormatEQ[] = {OPT_diagnostic_format_EQ};
constexpr unsigned kHelpAliases[] = {OPT_h};

// The order of the rows is the order within the group on the help page. A row with only an ID,
// such as OPT_I further down, is an option without aliases to name.
const HelpOption kOutputOptions[] = {
    {OPT_o, kOutputEQ},
    {OPT_emit, kEmitEQ},
};
const HelpOption kCompilationOptions[] = {
    {OPT_optimization_level, kOptimizationLevelAliases},
    {OPT_I},
    {OPT_D},
    {OPT_debug_level, kDebugLevelAliases},
    {OPT_num_threads, kNumThreadsAliases},
    {OPT_loop_unrolling_warn_threshold, kLoopUnrollingEQ},
    {OPT_elaboration_error_limit, kErrorLimitEQ},
    {OPT_elaboration_error_include_prelude},
    {OPT_elaboration_error_verbose, kErrorVerboseEQ},
    {OPT_elaboration_max_depth, kMaxDepthEQ},
    {OPT_fp_mode, kFpModeEQ},
};
const HelpOption kTargetOptions[] = {
    {OPT_target_triple, kTripleEQ},
    {OPT_target_cpu, kCpuEQ},
    {OPT_target_features, kFeaturesEQ},
    {OPT_target_abi, kAbiEQ},
    {OPT_march, kMarchEQ},
    {OPT_mcpu, kMcpuEQ},
    {OPT_mtune, kMtuneEQ},
    {OPT_target_accelerator, kAcceleratorEQ},
    {OPT_mcmodel, kMcmodelEQ},
    {OPT_large_data_threshold, kLargeDataEQ},
    {OPT_relocation_model, kRelocationEQ},
    {OPT_print_effective_target},
    {OPT_print_supported_targets},
    {OPT_print_supported_cpus},
    {OPT_print_supported_accelerators},
};
const HelpOption kDiagnosticOptions[] = {
    {OPT_diagnose_missing_doc_strings},
    {OPT_max_notes_per_diagnostic, kMaxNotesEQ},
    {OPT_strip_file_prefix, kStripPrefixEQ},
    {OPT_disable_builtins},
    {OPT_zarn_search_paths},
    {OPT_disable_warnings},
    {OPT_experimental_fixit},
    {OPT_experimental_export_fixit, kExportFixitEQ},
    {OPT_Werror},
    {OPT_Wno_error},
    {OPT_warn_on_unstable_apis},
    {OPT_ignore_incompatible_precompiled_file_errors},
    {OPT_ignore_deprecated, kIgnoreDeprecatedEQ},
};
const HelpOption kLinkerOptions[] = {
    {OPT_Xlinker, kXlinkerEQ},
    {OPT_lld_path, kLLDPathEQ},
};
const HelpOption kExperimentalOptions[] = {
    {OPT_sanitize, kSanitizeEQ},
    {OPT_shared_libasan},
    {OPT_external_libasan, kExternalLibasanEQ},
    {OPT_bitcode_libs, kBitcodeLibsEQ},
    {OPT_debug_info_language, kDebugInfoLanguageEQ},
};
const HelpOption kCommonOptions[] = {
    {OPT_diagnostic_format, kDiagnosticFormatEQ},
    {OPT_help, kHelpAliases},
    {OPT_help_hidden},
};

// Pairs each group's ID with its rows. A new option table shows up on the page only once it is
// listed here, and the groups appear in this order.
const HelpGroup kGroups[] = {
    {OPT_grp_output, kOutputOptions},
    {OPT_grp_compilation, kCompilationOptions},
    {OPT_grp_target, kTargetOptions},
    {OPT_grp_diagnostics, kDiagnosticOptions},
    {OPT_grp_linker, kLinkerOptions},
    {OPT_grp_experimental, kExperimentalOptions},
    {OPT_grp_common, kCommonOptions},
};

const llvm::StringRef kDescription[] = {
    "Compiles the Zarn file at the given path into an executable.",
    "",
    "By default, the executable is saved to the current directory and named",
    "the same as the input file, but without a file extension.",
    "",
    "Beware that any Python libraries used in your Zarn project are not",
    "included in the executable binary, so they must be provided by the",
    "environment where you run the executable.",
};

const HelpPage kBuildHelpPage = {
    "zarn-build \u2014 Builds an executable from a Zarn file.",
    "zarn build [options] <path>",
    kDescription,
    kGroups,
};
} // namespace

//===----------------------------------------------------------------------===//
// Output files
//===----------------------------------------------------------------------===//

std::optional<OutputType> Q::parseOutputType(llvm::StringRef text) {
  // Each case compares the whole text and its letter case, so "llvm" does not catch
  // "llvm-bitcode", and "EXE" is not accepted. Unknown text gives nullopt, which run() turns into
  // the message listing the choices; keep that list in step with these cases.
  return llvm::StringSwitch<std::optional<OutputType>>(text)
      .Case("exe", OutputType::Exe)
      .Case("shared-lib", OutputType::SharedLib)
      .Case("object", OutputType::Object)
      .Case("llvm", OutputType::LLVM)
      .Case("llvm-bitcode", OutputType::LLVMBitcode)
      .Case("asm", OutputType::Asm)
      .Default(std::nullopt);
}

std::string Q::deriveOutputPath(const llvm::opt::InputArgList &args,
                                llvm::StringRef extension) {
  // A path given with -o is taken as it stands and `extension` is ignored: `-o out` with LLVM
  // output writes "out", not "out.ll".
  if (const llvm::opt::Arg *output = args.getLastArg(OPT_o))
    return output->getValue();
  // Only the file name's extension is replaced; dots in folder names and
  // earlier dots of the file name stay.
  llvm::SmallString<256> path(getInputPath(args));
  // With the input "lib.v2/my.app.zarn" and ".ll" this gives "lib.v2/my.app.ll".
  llvm::sys::path::replace_extension(path, extension);
  return std::string(path);
}

/// The file a run of `kind` writes.
static std::string getOutputPath(OutputType kind,
                                 const llvm::opt::InputArgList &args) {
  // The overwrite checks in run() and compile() ask this function for the path, while emit()
  // derives it again through createOutputFile(). The extensions must match in both places, or the
  // checks would guard a different file from the one written.
  switch (kind) {
  case OutputType::LLVM:
    return deriveOutputPath(args, ".ll");
  case OutputType::LLVMBitcode:
    return deriveOutputPath(args, ".bc");
  case OutputType::Asm:
    return deriveOutputPath(args, ".s");
  case OutputType::Exe:
  case OutputType::SharedLib:
  case OutputType::Object:
    return getLinkOutputPath(kind, args);
  }
  llvm_unreachable("every output kind has a path");
}

std::unique_ptr<OutputStreamFile>
Q::createOutputFile(const State &state, const llvm::opt::InputArgList &args,
                    llvm::StringRef extension) {
  // The checks run from cheapest to most binding: an input must exist, the output must not be the
  // input, the destination must resolve, and only then is the file opened. Each failure gives
  // null, so a caller needs a single test.
  llvm::StringRef input = getInputPath(args);
  if (input.empty()) {
    state.reportError("no input file provided");
    return nullptr;
  }
  // The same derivation as in getOutputPath(), so the name is the one the earlier overwrite checks
  // looked at.
  std::string path = deriveOutputPath(args, extension);
  if (refuseOverwritingInput(state, path, input))
    return nullptr;
  ErrorOr<OutputDestination> destination = resolveOutputDestination(path);
  if (!destination) {
    state.reportError(destination.getError());
    return nullptr;
  }
  ErrorOr<std::unique_ptr<OutputStreamFile>> file =
      OutputStreamFile::open(*destination);
  if (!file) {
    // The file is named after the system's message: a failed open of one
    // of several outputs would otherwise not say which.
    state.reportError(llvm::Twine("could not open output file: ") +
                      file.getError() + " ('" + path + "')");
    return nullptr;
  }
  return file.takeValue();
}

// Chooses a linker in three steps. A non-empty path in the configuration wins and nothing is
// changed; next comes ld.lld in the LLVM tools directory; last a program on the search path whose
// name ends in the LLVM major version. If none is found, no override is set.
void Q::useMatchingLLDWhenUnset() {
  ErrorOr<Config> config = Config::open();
  if (!config)
    return; // the object compiler reports the broken configuration
  if (std::optional<llvm::StringRef> configured =
          config->maybeGetValue("zarn-qel.lld_path");
      configured && !configured->empty())
    return;
  std::string lld = KELVO_LLVM_TOOLS_DIR "/ld.lld";
  // Existence is not enough: a file without execute permission is passed over for the versioned
  // name on the search path.
  if (!llvm::sys::fs::can_execute(lld)) {
    llvm::ErrorOr<std::string> found = llvm::sys::findProgramByName(
        "ld.lld-" + std::to_string(KELVO_LLVM_VERSION_MAJOR));
    if (!found)
      return; // the object compiler falls back to the search path
    lld = *found;
  }
  // Reached only with a linker that was found and no configured one, so the override never hides
  // the user's choice.
  BROX::ZarnConfig::setLLDPathOverride(lld);
}

//===----------------------------------------------------------------------===//
// The subcommand
//===----------------------------------------------------------------------===//

void Q::registerBuildSubcommand(SubcommandRegistry &registry) {
  // Binds the name "build" to the function at the end of the file, which receives the State of the
  // invocation.
  registry.addCallback("build", build);
}

namespace {
/// One run of `build`; members are declared in the order they must outlive
/// each other.
class BuildRun {
public:
  // The MLIR context starts with threading disabled, so it creates no thread pool of its own.
  // run() later registers it with the runtime context and asks for a thread pool to be installed.
  explicit BuildRun(const State &state)
      : state(state), mlirContext(mlir::MLIRContext::Threading::DISABLED) {
    // Diagnostics speak of the user's source, never of the compiler's IR.
    mlirContext.printOpOnDiagnostic(false);
  }

  // Returns the exit code of the process: 0 for success, including help, listings and runs that
  // end after applying fix-its.
  int run();

private:
  // Needs `process` to be set, since the CPU device is taken from it without a check.
  int compile(OutputType kind, const llvm::opt::InputArgList &args,
              const BROX::CompilationOptions &options, TargetInfoAttr target);
  // Takes ownership of the module. `buffer` is filled only for the kinds that are linked
  // afterwards; the other kinds write their file and leave it null.
  int emit(OutputType kind, const llvm::opt::InputArgList &args,
           const BROX::CompilationOptions &options,
           mlir::OwningOpRef<mlir::ModuleOp> module,
           BROX::ObjectCompiler &objectCompiler, RCRef<Buffer> &buffer);
  mlir::OwningOpRef<mlir::ModuleOp>
  importInput(const BROX::LIT::ParserConfig &config, mlir::TimingScope &timing);

  State state;
  mlir::MLIRContext mlirContext;
  BuildOptTable table;
  // Holds the text of the input. The diagnostic handler in compile() keeps a reference to this
  // object, so its contents may be replaced but the object itself must stay in place.
  llvm::SourceMgr sourceMgr;
  RCRef<Context> process;
  // Points to a handler on compile()'s stack, so it may be used only while compile() runs. emit()
  // reads it to see whether a warning was turned into an error.
  ScopedMLIRWarningHandler *warnings = nullptr;
  // Counts the calls to importInput(), so that the first one uses the text already loaded and
  // later ones read the file again.
  unsigned imports = 0;
  /// What the last import read besides the input: modules and packages.
  std::vector<std::string> importedFiles;
};
} // namespace

mlir::OwningOpRef<mlir::ModuleOp>
BuildRun::importInput(const BROX::LIT::ParserConfig &config,
                      mlir::TimingScope &timing) {
  // After fix-its were applied the front end asks again: the file on disk
  // changed, so the source manager must hold its new text. The object is
  // kept because the diagnostic handler refers to it.
  if (imports++ > 0) {
    // Copied into a string because the buffer that holds the identifier is freed when the source
    // manager is replaced below.
    std::string path = sourceMgr.getMemoryBuffer(sourceMgr.getMainFileID())
                           ->getBufferIdentifier()
                           .str();
    ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> input =
        openZarnInputFile(path);
    // The file is opened before the old source manager is given up, so after a failure the earlier
    // text is still there for diagnostics to quote.
    if (!input) {
      state.reportError(input.getError());
      return nullptr;
    }
    // Assigning a new source manager drops the include directories and the diagnostic handler
    // along with the buffers. They are saved first and set again before the buffer is added, which
    // makes the new text the main file once more.
    std::vector<std::string> includeDirs = sourceMgr.getIncludeDirs();
    llvm::SourceMgr::DiagHandlerTy handler = sourceMgr.getDiagHandler();
    void *handlerContext = sourceMgr.getDiagContext();
    sourceMgr = llvm::SourceMgr();
    sourceMgr.setIncludeDirs(includeDirs);
    sourceMgr.setDiagHandler(handler, handlerContext);
    sourceMgr.AddNewSourceBuffer(input.takeValue(), llvm::SMLoc());
  }
  // Cleared for every import, so that after a second one the overwrite check in compile() sees
  // just the files that import read, not those of the first as well.
  importedFiles.clear();
  return BROX::LIT::importZarnFile(process, sourceMgr, config, timing,
                                   &importedFiles);
}

int BuildRun::run() {
  // A first parse that ignores missing values, so that help and the listings can be answered even
  // when the rest of the command line is incomplete. The common parser below goes over the
  // arguments again and reports errors.
  llvm::opt::InputArgList firstArgs = [&] {
    unsigned missingIndex = 0, missingCount = 0;
    return table.ParseArgs(state.args, missingIndex, missingCount);
  }();

  if (firstArgs.hasArg(OPT_help))
    return state.printHelp(renderHelp(table, kBuildHelpPage, false));
  if (firstArgs.hasArg(OPT_help_hidden))
    return state.printHelp(renderHelp(table, kBuildHelpPage, true));

  // Each flag adds 0 or 1, so repeating one flag still counts as 1, while two different flags give
  // 2 and are refused.
  unsigned listings = 0;
  for (unsigned id :
       {OPT_print_effective_target, OPT_print_supported_targets,
        OPT_print_supported_cpus, OPT_print_supported_accelerators})
    listings += firstArgs.hasArg(id);
  if (listings > 1)
    return state.reportError(
        "only one --print-* option can be specified at a time");
  if (firstArgs.hasArg(OPT_print_supported_targets))
    return printSupportedTargets();
  if (firstArgs.hasArg(OPT_print_supported_accelerators))
    return printSupportedAccelerators();
  // The CPUs depend on the target, so the triple is passed on; without the option it is the empty
  // string.
  if (firstArgs.hasArg(OPT_print_supported_cpus))
    return printSupportedCpus(
        firstArgs.getLastArgValue(OPT_target_triple).str());

  // Unlike the other listings, the effective target depends on the remaining target options. It
  // therefore waits for the full parse, which is told that no input file is required.
  bool printTarget = firstArgs.hasArg(OPT_print_effective_target);
  CommonParseConfig config;
  config.parseAllArguments = true;
  config.requireInput = !printTarget;
  ErrorOr<CommonParseResult> parsed = parseCommonZarnArguments(
      state, sourceMgr, mlirContext, table, getBuildCommonOptionIDs(), config);
  if (!parsed)
    return state.reportError(parsed.getError());
  // The common parser can also end the run without an error, in which case its exit code is the
  // result.
  if (parsed->exitCode)
    return *parsed->exitCode;
  if (printTarget) {
    printEffectiveTarget(parsed->target);
    return 0;
  }
  llvm::opt::InputArgList args = std::move(parsed->args);
  BROX::CompilationOptions options = std::move(parsed->options);
  TargetInfoAttr target = parsed->target;

  warnBuildingForDebugWithDebugBuiltCompiler(state, options.debugLevel);

  // The device is configured from the parsed options, so the runtime context cannot be created
  // before parsing. The listings above return earlier and never create one.
  Korvo::CPUDeviceOptions deviceOptions;
  configureCPUDeviceOptions(deviceOptions, options);
  Init::Options initOptions;
  initOptions.withCPUDeviceOptions(deviceOptions);
  ErrorOr<RCRef<Context>> created =
      Init::createContext("zarn", initOptions, "build");
  if (!created)
    return state.reportError(created.getError());
  process = created.takeValue();
  // Must follow createContext() and precede compile(): the imports and passes run in this MLIR
  // context, and the runtime context has to be known to it by then.
  registerContext(mlirContext, process, /*installThreadPool=*/true);

  // Without --emit the run produces an executable. The text is also needed for the error message,
  // which is why it is kept next to the parsed kind.
  llvm::StringRef emitText = args.getLastArgValue(OPT_emit, "exe");
  std::optional<OutputType> kind = parseOutputType(emitText);
  if (!kind)
    return state.reportError(
        "Unrecognized value for `--emit`. Missing case for: " + emitText +
        "; use one of: exe, shared-lib, object, llvm, llvm-bitcode, asm");

  // Refused before compiling rather than after: the source would be lost.
  if (refuseOverwritingInput(state, getOutputPath(*kind, args),
                             getInputPath(args)))
    return 1;

  int result = compile(*kind, args, options, target);
  // Gives up this object's reference as soon as compilation is over, rather than when BuildRun is
  // destroyed.
  process = nullptr;
  return result;
}

/// Whether one function of `module` holds at least half of its operations.
/// Its passes are then most of the compilation's path however many workers
/// run the others, and handing it from worker to worker between passes
/// costs more than running the rest beside it saves: such a module is
/// compiled on one thread.
static bool isDominatedByOneFunction(mlir::ModuleOp module) {
  uint64_t total = 0;
  uint64_t largest = 0;
  // Only functions are counted; operations outside them add nothing to the total. The walk visits
  // a function before its contents and then skips them, so a function nested in another is not
  // counted a second time.
  module->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
    if (!llvm::isa<mlir::FunctionOpInterface>(op))
      return mlir::WalkResult::advance();
    uint64_t count = BROX::getNumOperations(op);
    total += count;
    largest = std::max(largest, count);
    return mlir::WalkResult::skip();
  });
  // Sizes 50, 30 and 20 give 100 >= 100, so the module counts as dominated; 40, 35 and 25 give 80
  // >= 100, so it does not. Two functions of equal size also qualify, and so does a module without
  // functions, as 0 >= 0.
  return 2 * largest >= total;
}

int BuildRun::compile(OutputType kind, const llvm::opt::InputArgList &args,
                      const BROX::CompilationOptions &options,
                      TargetInfoAttr target) {
  Korvo::CPUDevice *device = process->get<Korvo::CPUDevice>();

  // Both handlers live until compile() returns, so they cover importing, the pipeline and
  // emission. The warning handler is declared second and is therefore destroyed first.
  mlir::SourceMgrDiagnosticHandler sourceMgrHandler(sourceMgr, &mlirContext);
  ScopedMLIRWarningHandler warningHandler(&mlirContext, options.disableWarnings,
                                          options.warningsAsErrors);
  warnings = &warningHandler;

  // The parser works on its own copy. Changes it makes there do not reach the compiler, whose
  // options are copied from `options` again further down.
  BROX::CompilationOptions parserOptions = options;
  // The callback may be called more than once, as importInput() reloads the file after fix-its. It
  // captures by reference, which is sound because it is used during this call.
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> imported = invokeZarnParser(
      state, args, parserOptions, mlirContext, device,
      getBuildCommonOptionIDs().parser,
      [&](const BROX::LIT::ParserConfig &config, mlir::TimingScope &timing) {
        return importInput(config, timing);
      });
  if (!imported)
    return state.reportError(imported.getError());
  // There are two ways to get no module: an error, reported above, and a null module in a
  // successful result, which is no failure and ends with exit code 0.
  mlir::OwningOpRef<mlir::ModuleOp> module = imported.takeValue();
  if (!module)
    return 0; // the fix-its were applied and the run ends there
  // The imported modules are known only now; writing over one would lose it
  // as writing over the input would.
  if (refuseOverwritingSource(state, getOutputPath(kind, args), sourceMgr,
                              importedFiles))
    return 1;
  // The compiler's diagnostics reach the source manager through MLIR and
  // quote the source as the front end's do.
  if (!sourceMgr.getDiagHandler())
    sourceMgr.setDiagHandler(&printPrintableDiagnostic, nullptr);

  BROX::CompilationOptions compileOptions = options;
  // Only the two text formats have offload code written in a matching form. Bitcode and the linked
  // kinds keep the settings from `options`.
  if (kind == OutputType::Asm || kind == OutputType::LLVM) {
    bool asmOutput = kind == OutputType::Asm;
    compileOptions.offloadEmitAs =
        asmOutput ? BROX::EmitAs::Asm : BROX::EmitAs::LLVM;
    // The extension is added and then removed, leaving a base name for the offload files:
    // "geo.zarn" becomes "geo.s" and then "geo". With `-o out.s` the base is "out". No dot in a
    // folder name is affected.
    llvm::SmallString<256> base(
        deriveOutputPath(args, asmOutput ? ".s" : ".ll"));
    llvm::sys::path::replace_extension(base, "");
    compileOptions.offloadOutputPath = std::string(base);
  }

  // Without a configured linker, one of the same LLVM release, never an
  // older LLD that may come first on the search path.
  useMatchingLLDWhenUnset();

  // Nothing else uses the context from here on: it may change its mode.
  if (isDominatedByOneFunction(*module))
    mlirContext.disableMultithreading();

  // Declared outside the block below, so the emitted archive outlives the compilers. They are
  // destroyed at the end of that block, before linking starts.
  RCRef<Buffer> buffer;
  {
    BROX::BROXCompiler compiler(mlirContext, compileOptions,
                                BROX::PassManagerConfigOptions());
    ErrorOr<std::unique_ptr<BROX::ObjectCompiler>> objectCompiler =
        BROX::ObjectCompiler::create(".zarn_cache", compileOptions,
                                     /*isJIT=*/false, mlirContext,
                                     BROX::PassManagerConfigOptions());
    if (!objectCompiler)
      return state.reportError(objectCompiler.getError());
    // Runs on the module in place. The bitcode libraries are read from the module afterwards, and
    // emission comes last because it takes the module away.
    if (ErrorOrSuccess ran = compiler.runBROXPipeline(*module, target); !ran)
      return state.reportError(ran.getError());

    // The attribute is optional. Its entries come as (used, library) pairs while the object
    // compiler's list takes the library first, hence the swapped order.
    if (auto declared = (*module)->getAttrOfType<BROX::LLVMBitcodeLibArrayAttr>(
            "brox.llvm.bitcode.libs")) {
      llvm::SmallVector<std::pair<bool, mlir::Attribute>, 3> libraries;
      declared.externalize(libraries);
      for (auto &[used, library] : libraries)
        (*objectCompiler)->getBitcodeLibs().emplace_back(library, used);
    }
    // Any non-zero value ends the run with that exit code, so nothing is linked after a failed
    // emission.
    if (int failed = emit(kind, args, options, std::move(module),
                          **objectCompiler, buffer))
      return failed;
  }

  // The other kinds have written their file and checked for converted warnings inside emit(). For
  // the linked kinds emit() only fills the buffer, so that check follows here, before the linker
  // runs.
  if (kind != OutputType::Exe && kind != OutputType::SharedLib &&
      kind != OutputType::Object)
    return 0;
  // The converted warning was printed already.
  if (warningHandler.getEmittedError())
    return 1;
  return linkOutput(kind, state, args, options, buffer);
}

int BuildRun::emit(OutputType kind, const llvm::opt::InputArgList &args,
                   const BROX::CompilationOptions &options,
                   mlir::OwningOpRef<mlir::ModuleOp> module,
                   BROX::ObjectCompiler &objectCompiler,
                   RCRef<Buffer> &buffer) {
  // Built before the switch, while the module is still owned here. Some of the cases move the
  // module away, so the table must not be used after that.
  mlir::SymbolTable symbols(*module);
  switch (kind) {
  case OutputType::Exe:
  case OutputType::SharedLib:
  case OutputType::Object: {
    // An executable needs a "main" and a shared library must not have one. Plain objects are
    // accepted either way, and the LLVM and assembly kinds are not checked.
    if (kind == OutputType::Exe && !symbols.lookup("main"))
      return state.reportError("module does not contain a 'main' function");
    if (kind == OutputType::SharedLib && symbols.lookup("main"))
      return state.reportError(
          "shared library should not contain a 'main' function");
    ErrorOr<RCRef<Buffer>> archive =
        objectCompiler.emitArchive(std::move(module), /*emitAssembly=*/false);
    if (!archive)
      return state.reportError(
          llvm::Twine("failed to produce an archive for the module: ") +
          archive.getError());
    // The buffer is reference counted, so handing it to the caller keeps the archive alive after
    // the object compiler is gone.
    buffer = archive.takeValue();
    return 0;
  }
  case OutputType::LLVM:
  case OutputType::LLVMBitcode: {
    // Declared before the lowered module so that it is destroyed after it: an LLVM module must not
    // outlive its context.
    llvm::LLVMContext llvmContext;
    ErrorOr<std::unique_ptr<llvm::Module>> lowered =
        objectCompiler.lowerAllFuncsToLLVM(llvmContext, *module);
    if (!lowered)
      return state.reportError(llvm::Twine("could not lower funcs to LLVM: ") +
                               lowered.getError());
    bool bitcode = kind == OutputType::LLVMBitcode;
    // The file is opened only after lowering has succeeded, so a failed lowering leaves no output
    // behind.
    std::unique_ptr<OutputStreamFile> file =
        createOutputFile(state, args, bitcode ? ".bc" : ".ll");
    if (!file)
      return state.reportError("could not open .ll output file");
    if (bitcode) {
      if (ErrorOrSuccess written =
              objectCompiler.emitBitcode(**lowered, file->os());
          !written)
        return state.reportError(written.getError());
    } else {
      (*lowered)->print(file->os(), /*AAW=*/nullptr);
    }
    // A warning turned into an error fails the run for every kind; the
    // file is then not kept.
    if (warnings->getEmittedError())
      return 1;
    // Writing to the stream is not enough: errors that show up on completion are reported here,
    // and a run that returned earlier never gets to this call.
    if (ErrorOrSuccess written = file->finish(); !written)
      return state.reportError(written.getError());
    return 0;
  }
  case OutputType::Asm: {
    std::unique_ptr<OutputStreamFile> file =
        createOutputFile(state, args, ".s");
    if (!file)
      return state.reportError("could not open .s output file");
    // Emission takes the module, unlike the lowering to LLVM above, which borrows it. The module
    // must not be used after this call.
    if (ErrorOrSuccess written =
            objectCompiler.emitAssembly(std::move(module), file->os());
        !written)
      return state.reportError("could not emit assembly");
    if (warnings->getEmittedError())
      return 1;
    if (ErrorOrSuccess written = file->finish(); !written)
      return state.reportError(written.getError());
    return 0;
  }
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators points here
  // when a new kind is added. Each case returns, so only a value outside the enumeration gets this
  // far.
  llvm_unreachable("every output kind is handled");
}

int Q::build(const State &state) {
  // One object per invocation: the import counter, the source manager and the MLIR context start
  // fresh and are released when the function returns.
  BuildRun run(state);
  return run.run();
}
