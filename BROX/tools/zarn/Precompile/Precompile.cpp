//===- Precompile.cpp - The `precompile` subcommand -----------------------===//
//
// Parses a source package directory and writes its package module as one
// precompiled package file. Nothing is elaborated or compiled: the file
// holds the front end's IR, checked.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnDriver/Precompile.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/Support/PackageFile.h"
#include "BROX/ZarnDriver/CommonArgs.h"
#include "BROX/ZarnDriver/OptionHelp.h"
#include "BROX/ZarnDriver/OutputFile.h"
#include "BROX/ZarnParser/Entry/EntryPoint.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Config/ProjectLinks.h"
#include "IR/Diagnostics/DiagnosticHandler.h"
#include "IR/Driver/DiagnosticFormat.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CPUDeviceOptions.h"
#include "Runtime/Init/Init.h"
#include "Support/Context.h"
#include "Support/FileUtils.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

using namespace Q;

namespace Q::precompileopt {
enum ID : unsigned {
  OPT_INVALID = 0,
#define OPTION(...) LLVM_MAKE_OPT_ID(__VA_ARGS__),
#include "PrecompileOptions.inc"
#undef OPTION
};
} // namespace Q::precompileopt

using namespace Q::precompileopt;

#define OPTTABLE_STR_TABLE_CODE
#include "PrecompileOptions.inc"
#undef OPTTABLE_STR_TABLE_CODE

#define OPTTABLE_PREFIXES_TABLE_CODE
#include "PrecompileOptions.inc"
#undef OPTTABLE_PREFIXES_TABLE_CODE

#define OPTTABLE_PREFIXES_UNION_CODE
#include "PrecompileOptions.inc"
#undef OPTTABLE_PREFIXES_UNION_CODE

namespace {

using namespace llvm::opt;
constexpr OptTable::Info kPrecompileOptionInfos[] = {
#define OPTION(...) LLVM_CONSTRUCT_OPT_INFO(__VA_ARGS__),
#include "PrecompileOptions.inc"
#undef OPTION
};

/// The help page; `renderHelp` leaves out what only the hidden page shows.
std::string renderPrecompileHelp(const PrecompileOptTable &table,
                                 bool showHidden) {
  static const std::string manualParagraph =
      std::string("For more information, see [Zarn modules and packages](") +
      Q::kModulesManualURL + ").";
  const llvm::StringRef description[] = {
      "Precompiles a directory of Zarn source files into a binary package "
      "suitable to share and import into other Zarn programs and modules. A "
      "precompiled Zarn package is faster to build with compared to building "
      "it from source. It is  not intended as a distributable format as it is "
      "tied to the version of the  compiler that produced it. Loading a "
      "precompiled package using a compiler of a different version will "
      "error. Despite this, it is technically portable  across different "
      "systems because it is not an architecture-specific format (it includes "
      "only non-elaborated code). The code becomes an architecture-specific "
      "executable only after it's imported into a Zarn program that is then "
      "compiled with `zarn build`.",
      "",
      "To create a Zarn package, first add an `__init__.zarn` file to your "
      "package directory. Then pass that directory name to this command, and "
      "specify the output path and filename with `-o`.",
      "",
      manualParagraph,
  };

  const unsigned outputEq[] = {OPT_o_EQ};
  const unsigned bitcodeEq[] = {OPT_bitcode_libs_EQ};
  const unsigned maxNotesEq[] = {OPT_max_notes_per_diagnostic_EQ};
  const unsigned stripEq[] = {OPT_strip_file_prefix_EQ};
  const unsigned exportEq[] = {OPT_experimental_export_fixit_EQ};
  const unsigned deprecatedEq[] = {OPT_ignore_deprecated_EQ};
  const unsigned formatEq[] = {OPT_diagnostic_format_EQ};
  const unsigned helpAliases[] = {OPT_h};

  const HelpOption output[] = {{OPT_o, outputEq}};
  const HelpOption compilation[] = {{OPT_I}, {OPT_bitcode_libs, bitcodeEq}};
  const HelpOption diagnostics[] = {
      {OPT_diagnose_missing_doc_strings},
      {OPT_max_notes_per_diagnostic, maxNotesEq},
      {OPT_strip_file_prefix, stripEq},
      {OPT_disable_builtins},
      {OPT_zarn_search_paths},
      {OPT_disable_warnings},
      {OPT_experimental_fixit},
      {OPT_experimental_export_fixit, exportEq},
      {OPT_Werror},
      {OPT_Wno_error},
      {OPT_warn_on_unstable_apis},
      {OPT_ignore_incompatible_precompiled_file_errors},
      {OPT_ignore_deprecated, deprecatedEq},
  };
  const HelpOption common[] = {{OPT_diagnostic_format, formatEq},
                               {OPT_help, helpAliases},
                               {OPT_help_hidden}};
  const HelpGroup groups[] = {{OPT_grp_output, output},
                              {OPT_grp_compilation, compilation},
                              {OPT_grp_diagnostics, diagnostics},
                              {OPT_grp_common, common}};

  HelpPage page;
  page.name = "zarn-precompile \u2014 Precompiles a Zarn package.";
  page.synopsis = "zarn precompile [options] <path>";
  page.description = description;
  page.groups = groups;
  return renderHelp(table, page, showHidden);
}

/// The input directory's checks and names: `inputPath` and
/// `directoryName`.
ErrorOrSuccess resolveInput(const llvm::opt::ArgList &args,
                            PrecompileArgs &result) {
  std::vector<std::string> inputs = args.getAllArgValues(OPT_INPUT);
  if (inputs.empty())
    return Error("no input directory provided");
  if (inputs.size() > 1)
    return Error("too many inputs, expected exactly one");
  result.inputPath = inputs.front();
  if (!Filesystem::isZarnSourcePackagePath(result.inputPath)) {
    std::string message =
        "'" + result.inputPath + "' does not correspond to a Zarn package";
    // A folder that cannot be searched may hold an initializer all the
    // same: say why it could not be looked for.
    std::filesystem::path init =
        std::filesystem::path(result.inputPath) / "__init__.zarn";
    std::error_code ec;
    (void)std::filesystem::status(init, ec);
    if (ec && ec != std::errc::no_such_file_or_directory &&
        ec != std::errc::not_a_directory)
      message += ": cannot look for '" + init.string() + "': " + ec.message();
    return Error(message);
  }
  std::error_code ec;
  std::filesystem::path canonical =
      std::filesystem::weakly_canonical(result.inputPath, ec);
  if (ec)
    return Error("cannot canonicalize input path '" + result.inputPath +
                 "': " + ec.message());
  result.directoryName = canonical.filename().string();
  return SuccessType();
}

/// Why no import statement can name a module `name`, or none when one can.
/// A name that is not an identifier is written between backticks, which
/// hold any text but a backtick or a line end.
std::optional<std::string> whyNotImportable(llvm::StringRef name) {
  if (name == "." || name == "..")
    return "'" + name.str() + "' names a folder, not a module";
  if (name.find_first_of("`\n\v\f\r") != llvm::StringRef::npos)
    return std::string(
        "it holds a backtick or a line end, which no import can write");
  return std::nullopt;
}

/// Refuses a package name no import can name: the file would be written,
/// and no program could ever use it.
ErrorOrSuccess checkPackageName(const PrecompileArgs &result,
                                bool namedByOutput) {
  std::optional<std::string> why = whyNotImportable(result.packageName);
  if (!why)
    return SuccessType();
  return Error(
      "the package name '" + result.packageName + "', taken from " +
      (namedByOutput ? "the output file's name" : "the input folder's name") +
      ", cannot be imported: " + *why + "; name the output file with -o");
}

/// The output file and the package's name, from `-o` or the input's name.
ErrorOrSuccess resolveOutput(const llvm::opt::ArgList &args,
                             PrecompileArgs &result) {
  llvm::opt::Arg *output = args.getLastArg(OPT_o);
  if (!output) {
    result.packageName = result.directoryName;
    result.outputPath = result.packageName + ".zarnc";
    return checkPackageName(result, /*namedByOutput=*/false);
  }
  llvm::SmallString<256> path(output->getValue());
  if (path == "-") {
    result.outputPath = "-";
    result.packageName = result.directoryName;
    return checkPackageName(result, /*namedByOutput=*/false);
  }
  ErrorOr<bool> isDirectory = isExistingDirectory(path);
  if (!isDirectory)
    return isDirectory.takeError();
  if (*isDirectory)
    llvm::sys::path::append(path, result.directoryName + ".zarnc");
  if (llvm::sys::path::extension(path) != ".zarnc")
    return Error("output path must have a '.zarnc' extension");
  result.outputPath = std::string(path);
  result.packageName = llvm::sys::path::stem(path).str();
  return checkPackageName(result, /*namedByOutput=*/!*isDirectory);
}

} // namespace

Q::PrecompileOptTable::PrecompileOptTable()
    : PrecomputedOptTable(OptionStrTable, OptionPrefixesTable,
                          kPrecompileOptionInfos, OptionPrefixesUnion) {}

const CompilationOptionIDs &Q::getPrecompileCompilationOptionIDs() {
  static const CompilationOptionIDs ids = [] {
    CompilationOptionIDs ids;
    ids.includeDir = OPT_I;
    ids.ignoreIncompatiblePrecompiledFileErrors =
        OPT_ignore_incompatible_precompiled_file_errors;
    ids.ignoreDeprecated = OPT_ignore_deprecated;
    return ids;
  }();
  return ids;
}

ErrorOr<bool> Q::isExistingDirectory(llvm::StringRef path) {
  llvm::sys::fs::file_status status;
  if (std::error_code ec =
          llvm::sys::fs::status(path, status, /*Follow=*/true)) {
    if (ec == std::errc::no_such_file_or_directory)
      return false;
    return Error(llvm::formatv("could not determine if output path '{0}' "
                               "exists: {1}",
                               path, ec.message())
                     .str());
  }
  bool isDirectory = false;
  if (std::error_code ec = llvm::sys::fs::is_directory(path, isDirectory))
    return Error(llvm::formatv("could not determine if output path '{0}' is "
                               "a directory: {1}",
                               path, ec.message())
                     .str());
  return isDirectory;
}

int Q::precompile(const State &constState) {
  State state = constState;
  PrecompileOptTable table;
  unsigned missingIndex = 0, missingCount = 0;
  // A last option without its value is dropped: the value is what matters.
  llvm::opt::InputArgList args =
      table.ParseArgs(state.args, missingIndex, missingCount);

  if (args.hasArg(OPT_help))
    return state.printHelp(renderPrecompileHelp(table, /*showHidden=*/false));
  if (args.hasArg(OPT_help_hidden))
    return state.printHelp(renderPrecompileHelp(table, /*showHidden=*/true));
  if (int code = state.parseDiagnosticFormatArguments(
          args, OPT_diagnostic_format, OPT_disable_warnings, OPT_Werror,
          OPT_Wno_error))
    return code;
  if (int code = state.rejectUnknownArguments(args, OPT_UNKNOWN))
    return code;

  llvm::SourceMgr sourceMgr;
  sourceMgr.setDiagHandler(getDiagHandler(state.diagnosticFormat), nullptr);

  PrecompileArgs precompileArgs{"", "", "", "",
                                std::move(CommonParseResult().options)};
  mlir::MLIRContext context(mlir::MLIRContext::Threading::DISABLED);
  // Diagnostics speak of the user's source, never of the compiler's IR.
  context.printOpOnDiagnostic(false);

  if (ErrorOrSuccess input = resolveInput(args, precompileArgs); !input)
    return state.reportError(input.getError());
  if (ErrorOrSuccess output = resolveOutput(args, precompileArgs); !output)
    return state.reportError(output.getError());

  BROX::CompilationOptions &options = precompileArgs.compilationOptions;
  if (ErrorOrSuccess parsed =
          parseCompilationOptions(state, args, options, sourceMgr, context,
                                  getPrecompileCompilationOptionIDs());
      !parsed)
    return state.reportError(parsed.getError());
  // The package keeps un-elaborated IR with every source location.
  options.optimizationLevel = 0;
  options.debugLevel = BROX::CompilationOptions::DebugInfoLevel::Full;
  if (args.hasArg(OPT_warn_on_unstable_apis))
    options.warnOnUnstableAPIs = true;

  ErrorOr<RCRef<Context>> processContext = Init::createContext(
      "zarn", Init::Options().withCPUDeviceOptions(Korvo::CPUDeviceOptions()),
      "precompile");
  if (!processContext)
    return state.reportError(processContext.getError());
  registerContext(context, *processContext, /*installThreadPool=*/true);

  // A pipe or a device is written through, a link's target written.
  ErrorOr<OutputDestination> destination =
      resolveOutputDestination(precompileArgs.outputPath);
  if (!destination)
    return state.reportError(destination.getError());
  ErrorOr<std::unique_ptr<OutputStreamFile>> opened =
      OutputStreamFile::open(*destination);
  if (!opened)
    return state.reportError("cannot open output file '" +
                             precompileArgs.outputPath +
                             "': " + opened.getError());
  std::unique_ptr<OutputStreamFile> outputFile = opened.takeValue();

  auto *device = (*processContext)->get<Korvo::CPUDevice>();
  if (!device)
    llvm::report_fatal_error("the process context of precompile holds no "
                             "CPU device");
  mlir::SourceMgrDiagnosticHandler sourceDiagnostics(sourceMgr, &context);

  if (args.hasArg(OPT_bitcode_libs)) {
    std::vector<std::string> paths = args.getAllArgValues(OPT_bitcode_libs);
    options.bitcodeLibPaths.assign(paths.begin(), paths.end());
  }

  ScopedMLIRWarningHandler warnings(&context, options.disableWarnings,
                                    options.warningsAsErrors);

  ParserOptionIDs parserIDs;
  parserIDs.diagnoseMissingDocStrings = OPT_diagnose_missing_doc_strings;
  parserIDs.maxNotesPerDiagnostic = OPT_max_notes_per_diagnostic;
  parserIDs.stripFilePrefix = OPT_strip_file_prefix;
  parserIDs.disableBuiltins = OPT_disable_builtins;
  parserIDs.zarnSearchPaths = OPT_zarn_search_paths;
  parserIDs.experimentalFixit = OPT_experimental_fixit;
  parserIDs.experimentalExportFixit = OPT_experimental_export_fixit;
  // A fix-it run calls this again after rewriting the sources. The front
  // end takes a file the source manager holds from its buffer, so a later
  // parse gets a source manager of its own, which reads the files afresh.
  BROX::LIT::PackageOp parsedPackage;
  std::vector<std::unique_ptr<llvm::SourceMgr>> reparseSourceMgrs;
  bool firstImport = true;
  auto importPackage =
      [&](const BROX::LIT::ParserConfig &config,
          mlir::TimingScope &timing) -> mlir::OwningOpRef<mlir::ModuleOp> {
    llvm::SourceMgr *sources = &sourceMgr;
    if (!firstImport) {
      auto fresh = std::make_unique<llvm::SourceMgr>();
      fresh->setDiagHandler(getDiagHandler(state.diagnosticFormat), nullptr);
      fresh->setIncludeDirs(sourceMgr.getIncludeDirs());
      sources = fresh.get();
      reparseSourceMgrs.push_back(std::move(fresh));
    }
    firstImport = false;
    RCRef<Context> hold = *processContext;
    auto [module, package] = BROX::LIT::importZarnPackage(
        hold, precompileArgs.inputPath, precompileArgs.directoryName, *sources,
        config, timing, /*includedFiles=*/nullptr);
    parsedPackage = package;
    return std::move(module);
  };
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> parsed = invokeZarnParser(
      state, args, options, context, device, parserIDs, importPackage);
  if (!parsed)
    return state.reportError(parsed.getError());
  // The fix-its were applied: the sources changed, so no package is left.
  if (!*parsed)
    return 0;

  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> packageModule =
      buildPackage(precompileArgs, **parsed, parsedPackage, *device);
  if (!packageModule)
    return state.reportError(packageModule.getError());
  // A warning turned into an error fails the run like any error: no file
  // is left behind that a later build could take for a good one.
  if (warnings.getEmittedError())
    return 1;

  if (mlir::failed(
          BROX::writePrecompiledFile(packageModule->get(), outputFile->os())))
    return state.reportError("failed to write package bytecode to a file");
  if (ErrorOrSuccess written = outputFile->finish(); !written)
    return state.reportError(written.getError());
  state.assertNoUnusedArguments(args);
  return 0;
}

void Q::registerPrecompileSubcommand(SubcommandRegistry &registry) {
  registry.addCallback("precompile", precompile);
  registry.addCallback("package", precompile, "precompile");
}
