//===- CommonArgs.cpp - The front `build` and `precompile` share ----------===//

#include "BROX/ZarnDriver/CommonArgs.h"

#include "BROX/Support/ZarnConfig.h"
#include "BROX/ToolCommon/BitcodeLibraryFile.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/Q/IR/DataLayout.h"
#include "Dialect/Q/IR/QDialect.h"
#include "Dialect/Q/IR/TargetResolution.h"
#include "IR/Diagnostics/AutoFixItHandler.h"
#include "IR/Driver/DiagnosticFormat.h"
#include "Korvo/Runtime/CPUDeviceOptions.h"
#include "Support/MArchTarget/TargetInfo.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/Host.h"

#include <optional>
#include <string>
#include <vector>

using namespace Q;
using Q::BROX::CompilationOptions;

namespace {

/// Every value of `id`, in order; none when the table lacks the option.
std::vector<std::string> allValues(const llvm::opt::ArgList &args,
                                   unsigned id) {
  // An id of 0 stands for an option that the subcommand's table does not have. Returning early
  // here, as the other helpers do, lets tools with different tables share the parsers below, and
  // lets many callers skip a test of their own.
  if (id == 0)
    return {};
  return args.getAllArgValues(id);
}

bool hasOption(const llvm::opt::ArgList &args, unsigned id) {
  return id != 0 && args.hasArg(id);
}

size_t countOption(const llvm::opt::ArgList &args, unsigned id) {
  if (id == 0)
    return 0;
  size_t count = 0;
  for (llvm::opt::Arg *arg : args.filtered(id)) {
    // filtered() does not claim what it visits, while hasArg() and getAllArgValues() do. Claiming
    // here keeps a counted flag from looking unused.
    arg->claim();
    ++count;
  }
  return count;
}

/// The last value of a single-valued option, empty when absent; `tooMany`
/// when it was given more than once.
ErrorOr<std::string> singleValue(const llvm::opt::ArgList &args, unsigned id,
                                 const char *tooMany) {
  // All values are read so that a repetition can be seen. An empty result means either that the
  // option is absent or that it was given an empty value; callers that must tell the two apart
  // also ask hasArg().
  std::vector<std::string> values = allValues(args, id);
  if (values.size() > 1)
    return Error(tooMany);
  return values.empty() ? std::string() : values.back();
}

/// The last value of `id`, or `fallback` when the option is absent.
std::string lastValue(const llvm::opt::ArgList &args, unsigned id,
                      llvm::StringRef fallback = "") {
  // Unlike singleValue, this accepts repetition, and the last occurrence wins.
  if (id == 0)
    return fallback.str();
  return args.getLastArgValue(id, fallback).str();
}

// Handles --sanitize first, because both libasan options are then checked against the resulting
// mask. An error returns at once, so options may already hold the sanitizer when a later check
// fails.
ErrorOrSuccess parseSanitizers(State &state, const llvm::opt::ArgList &args,
                               CompilationOptions &options,
                               const CompilationOptionIDs &ids) {
  ErrorOr<std::string> sanitizer =
      singleValue(args, ids.sanitize,
                  "too many specified sanitizers, expected exactly one");
  if (!sanitizer)
    return sanitizer.takeError();
  // An empty value changes nothing, but a script that meant to name one
  // should hear of it.
  if (sanitizer->empty() && ids.sanitize != 0 && args.hasArg(ids.sanitize))
    state.reportWarning("--sanitize is given no sanitizer and changes "
                        "nothing; give `address` or `thread`, or leave it out");
  if (*sanitizer == "address")
    options.sanitizers |= Sanitizers::Address;
  else if (*sanitizer == "thread")
    options.sanitizers |= Sanitizers::Thread;
  else if (!sanitizer->empty())
    return Error("invalid sanitizer '" + *sanitizer +
                 "', expected one of: `address` or `thread`");
  // Tested on the merged mask and not on the text just read, so an Address bit that was already in
  // options counts too.
  bool address = (options.sanitizers & Sanitizers::Address) != Sanitizers::None;

  if (hasOption(args, ids.sharedLibasan)) {
    if (!address)
      return Error(
          "cannot enable --shared-libasan without enabling --sanitize=address");
    options.sharedLibasan = true;
  }

  ErrorOr<std::string> externalLibasan =
      singleValue(args, ids.externalLibasan,
                  "too many external libasan paths, expected exactly one");
  if (!externalLibasan)
    return externalLibasan.takeError();
  // An empty path is treated like an absent option and skips the conflict checks. The shared flag
  // was stored above, which is what lets the two libasan options exclude each other here.
  if (!externalLibasan->empty()) {
    if (options.sharedLibasan)
      return Error("--external-libasan cannot be used with --shared-libasan");
    if (!address)
      return Error("cannot use --external-libasan without enabling "
                   "--sanitize=address");
    options.externalLibasan = *externalLibasan;
  }
  return SuccessType();
}

/// A feature list written on the command line: '+name' or '-name' items
/// separated by commas, each a feature of the target. LLVM would take an
/// empty or unknown item with a warning of its own for every function it
/// compiles, and then ignore it.
ErrorOrSuccess checkFeatureList(const std::string &triple,
                                llvm::StringRef features) {
  std::string problem;
  // lookupTarget() finds only targets that are already registered, so parseTargetOptions must run
  // the LLVM initializers before calling this. Without them the lookup would fail and every list
  // would pass unchecked.
  const llvm::Target *target =
      llvm::TargetRegistry::lookupTarget(llvm::Triple(triple), problem);
  // An unknown triple is reported where the target is described.
  if (!target)
    return SuccessType();
  // Only the target's feature table is wanted. It does not depend on a chosen CPU, so the CPU and
  // feature strings stay empty.
  std::unique_ptr<llvm::MCSubtargetInfo> subtarget(
      target->createMCSubtargetInfo(llvm::Triple(triple), "", ""));
  if (!subtarget)
    return SuccessType();
  llvm::ArrayRef<llvm::SubtargetFeatureKV> known =
      subtarget->getAllProcessorFeatures();
  llvm::SmallVector<llvm::StringRef, 16> items;
  // split() keeps empty items by default, and the loop relies on that: `+avx2,,+fma` gives three
  // items, and the empty middle one is reported. A trailing comma is caught the same way.
  features.split(items, ',');
  for (llvm::StringRef item : items) {
    if (item.empty())
      return Error("invalid --target-features '" + features.str() +
                   "': an empty item; write features as '+name' or '-name' "
                   "separated by commas");
    if (item.front() != '+' && item.front() != '-')
      return Error("invalid --target-features '" + features.str() + "': '" +
                   item.str() + "' does not start with '+' or '-'; write '+" +
                   item.str() + "' to enable it or '-" + item.str() +
                   "' to disable it");
    llvm::StringRef name = item.drop_front();
    // The match is exact, including case. A lone '+' or '-' leaves an empty name, which ends up in
    // this error as well.
    if (!llvm::any_of(known, [&](const llvm::SubtargetFeatureKV &feature) {
          return name == feature.Key;
        }))
      return Error("invalid --target-features '" + features.str() + "': '" +
                   name.str() + "' is not a feature of the target '" + triple +
                   "'; 'kelvo build --print-effective-target' shows the "
                   "features of the host");
  }
  return SuccessType();
}

// Applies the items in command-line order, so a later one overrides an earlier one:
// `contract=fast,contract=off` ends as ContractOff. Empty items are dropped, which means an empty
// value or a stray comma changes nothing. Items ahead of a bad one have already taken effect when
// the error is returned.
ErrorOrSuccess parseFpMode(const llvm::opt::ArgList &args,
                           CompilationOptions &options, unsigned id) {
  for (const std::string &value : allValues(args, id)) {
    llvm::SmallVector<llvm::StringRef, 4> items;
    llvm::StringRef(value).split(items, ',', /*MaxSplit=*/-1,
                                 /*KeepEmpty=*/false);
    for (llvm::StringRef item : items) {
      // Without an '=', split() leaves the setting empty, so a bare `contract` reaches the last
      // branch and is rejected.
      auto [feature, setting] = item.split('=');
      if (feature != "contract")
        return Error(llvm::formatv("invalid fp-mode '{0}', the only supported "
                                   "feature is 'contract'",
                                   item)
                         .str());
      if (setting == "fast")
        options.fpMode = BROX::FpMode::ContractFast;
      else if (setting == "off")
        options.fpMode = BROX::FpMode::ContractOff;
      else
        return Error(llvm::formatv("invalid fp-mode '{0}', expected "
                                   "'contract=fast' or 'contract=off'",
                                   item)
                         .str());
    }
  }
  return SuccessType();
}

/// Reads a non-empty value of a single-valued integer option into `field`
/// with LLVM's automatic radix.
template <typename T>
ErrorOrSuccess parseInteger(const llvm::opt::ArgList &args, unsigned id,
                            const char *tooMany, const char *invalidPrefix,
                            const char *invalidSuffix, T &field) {
  ErrorOr<std::string> text = singleValue(args, id, tooMany);
  if (!text)
    return text.takeError();
  if (text->empty())
    return SuccessType();
  T value;
  // getAsInteger() returns true on failure, which includes trailing text and values that do not
  // fit T. Radix 0 reads the prefix, so `0x10` is 16 and `010` is 8. The number goes into a local
  // first, so `field` keeps its default unless the whole text parses.
  if (llvm::StringRef(*text).getAsInteger(0, value))
    return Error(invalidPrefix + *text + invalidSuffix);
  field = value;
  return SuccessType();
}

} // namespace

// The starting point for parsing: the target is the host's triple, CPU and features until
// parseTargetOptions replaces them. The elaboration depth of 4294967295 is the largest 32-bit
// unsigned value, the same range that --elaboration-max-depth is parsed with.
CommonParseResult::CommonParseResult()
    : options(3, CompilationOptions::DebugInfoLevel::None, std::nullopt,
              Sanitizers::None, llvm::sys::getDefaultTargetTriple(),
              llvm::sys::getHostCPUName().str(), getHostCPUFeatures(),
              /*targetAccelerator=*/"", /*elaborationErrorLimit=*/20,
              /*elaborationErrorIncludePrelude=*/false,
              CompilationOptions::ErrorVerboseLevel::SimpleParams,
              /*elaborationMaxDepth=*/4294967295u,
              CompilationOptions::DebugInfoLanguage::Zarn,
              /*searchPaths=*/"", /*importPaths=*/{}) {
  options.elaborationErrorsForUsers = true;
}

// Parses the arguments, applies the diagnostic options, opens the input, then fills the
// compilation and target options. There are three outcomes: an Error; a result with a nonzero
// exitCode, returned early with its args and target not filled in; or a complete result. Callers
// therefore have to look at exitCode before they use anything else.
ErrorOr<CommonParseResult> Q::parseCommonZarnArguments(
    State &state, llvm::SourceMgr &sourceMgr, mlir::MLIRContext &context,
    const llvm::opt::OptTable &table, const CommonOptionIDs &ids,
    CommonParseConfig config) {
  CommonParseResult result;

  unsigned missingIndex = 0, missingCount = 0;
  // The full list is parsed even when only a part of it will count, because the position of the
  // first input is not known before.
  llvm::opt::InputArgList args =
      table.ParseArgs(state.args, missingIndex, missingCount);
  if (!config.parseAllArguments) {
    // What follows the input belongs to the program being run, so it is not
    // interpreted at all.
    const llvm::opt::Arg *firstInput = nullptr;
    if (ids.input != 0)
      for (const llvm::opt::Arg *arg : args.filtered(ids.input)) {
        firstInput = arg;
        break;
      }
    if (!firstInput)
      return Error("no input file provided");
    // getIndex() is the position in state.args, so index + 1 arguments keep the input and drop
    // what follows. In `-x main.zarn --flag` with `-x` a plain flag, the input has index 1 and two
    // arguments remain. The second parse also overwrites missingIndex and missingCount, so a value
    // missing after the input is not reported as ours.
    unsigned inputIndex = firstInput->getIndex();
    args = table.ParseArgs(state.args.take_front(inputIndex + 1), missingIndex,
                           missingCount);
  }
  // An option that takes a value is the last argument: nothing is set by it.
  if (missingCount != 0)
    return Error(llvm::Twine("missing value after '") +
                 state.args[missingIndex] + "'; write the value after it");

  // This comes before the other steps because they read its outcome from state: the source
  // manager's handler is picked by diagnosticFormat, and parseCompilationOptions copies the two
  // warning settings into options.
  if (int code = state.parseDiagnosticFormatArguments(
          args, ids.diagnosticFormat, ids.disableWarnings, ids.werror,
          ids.noWerror)) {
    result.exitCode = code;
    return result;
  }
  if (ids.unknown != 0)
    if (int code = state.rejectUnknownArguments(args, ids.unknown)) {
      result.exitCode = code;
      return result;
    }

  std::vector<std::string> inputs = allValues(args, ids.input);
  if (config.requireInput) {
    if (inputs.empty())
      return Error("no input file provided");
    if (inputs.size() > 1)
      return Error(llvm::formatv("too many input files, cannot process both "
                                 "'{0}' and '{1}'",
                                 inputs[0], inputs[1])
                       .str());
  }
  // With requireInput there is exactly one input at this point. Without it, having none is
  // accepted and the last of several is opened.
  if (!inputs.empty()) {
    ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
        openZarnInputFile(inputs.back());
    if (!buffer)
      return buffer.takeError();
    sourceMgr.setDiagHandler(getDiagHandler(state.diagnosticFormat),
                             /*Ctx=*/nullptr);
    // The source manager takes ownership of the buffer. The empty SMLoc means that it was not
    // included from anywhere, so it is a top-level file.
    sourceMgr.AddNewSourceBuffer(std::move(*buffer), llvm::SMLoc());
  }

  // This runs ahead of parseTargetOptions because it also loads the Q dialect into the context in
  // which the target attribute is then built.
  if (ErrorOrSuccess parsed = parseCompilationOptions(
          state, args, result.options, sourceMgr, context, ids.compilation);
      !parsed)
    return parsed.takeError();
  if (ErrorOrSuccess parsed =
          parseTargetOptions(state, args, result.options, sourceMgr, context,
                             result.target, ids.target);
      !parsed)
    return parsed.takeError();

  // When the table has the flag, its absence sets the field to false; with an id of 0 the default
  // stays.
  if (ids.warnOnUnstableApis != 0)
    result.options.warnOnUnstableAPIs = args.hasArg(ids.warnOnUnstableApis);
  // The override goes through a static call and is not part of the returned result, so it reaches
  // beyond this one parse.
  if (std::string lldPath = lastValue(args, ids.lldPath); !lldPath.empty())
    BROX::ZarnConfig::setLLDPathOverride(lldPath);

  // The arguments move out last, since every parser above reads them. The result then owns them
  // for the caller's later steps.
  result.args = std::move(args);
  return result;
}

// Reads the options one after another and stops at the first error. Fields set before that keep
// their new values, so options should be used only after success. For an option whose id is 0, the
// field keeps what the caller put there.
ErrorOrSuccess Q::parseCompilationOptions(State &state,
                                          const llvm::opt::ArgList &args,
                                          CompilationOptions &options,
                                          llvm::SourceMgr &sourceMgr,
                                          mlir::MLIRContext &context,
                                          const CompilationOptionIDs &ids) {
  if (ids.ignoreDeprecated != 0) {
    std::vector<std::string> names = allValues(args, ids.ignoreDeprecated);
    // assign() replaces the list, so entries from before the call are lost even when the option is
    // not given.
    options.ignoreDeprecated.assign(names.begin(), names.end());
  }

  if (ErrorOrSuccess parsed = parseSanitizers(state, args, options, ids);
      !parsed)
    return parsed;

  if (ids.bitcodeLibs != 0) {
    std::vector<std::string> libraries = allValues(args, ids.bitcodeLibs);
    // Said before the work: the compilation's own words for a library it
    // cannot read name no file. A missing one is left to the link, which
    // opens a library only when the program needs one.
    for (const std::string &library : libraries)
      if (std::optional<std::string> unfit =
              BROX::describeUnfitBitcodeLibrary(library))
        return Error("cannot read bitcode library '" + library +
                     "': " + *unfit);
    // Stored only once every library has passed the check, so a rejected one leaves the previous
    // list in place.
    options.bitcodeLibPaths.assign(libraries.begin(), libraries.end());
  }

  // An absent option clears the path. invokeZarnParser repeats this read with the id from its own
  // table.
  if (ids.zarnSearchPaths != 0)
    options.searchPaths = lastValue(args, ids.zarnSearchPaths);

  ErrorOr<std::string> language = singleValue(
      args, ids.debugInfoLanguage,
      "too many specified debug info languages, expected exactly one");
  if (!language)
    return language.takeError();
  // `Zarn` and an absent option both leave the field as it came in, and CommonParseResult starts
  // it as Zarn.
  if (*language == "C")
    options.debugInfoLang = CompilationOptions::DebugInfoLanguage::C;
  else if (!language->empty() && *language != "Zarn")
    return Error("invalid debug info language '" + *language +
                 "', expected one of: `C` or `Zarn`");

  if (ids.optimizationLevel != 0) {
    std::string level = lastValue(args, ids.optimizationLevel, "3");
    // The length is tested first, so level[0] is read only from a one-character string. This also
    // rejects `03` and an empty value, and `2` becomes '2' - '0' = 2.
    if (level.size() != 1 || level[0] < '0' || level[0] > '3')
      return Error(llvm::formatv("invalid optimization level '{0}', expected "
                                 "number from 0-3 inclusive",
                                 level)
                       .str());
    options.optimizationLevel = level[0] - '0';
  }

  if (ErrorOrSuccess parsed = parseFpMode(args, options, ids.fpMode); !parsed)
    return parsed;

  if (ids.debugLevel != 0) {
    // Only an absent option falls back to `none`. An option given with an empty value yields an
    // empty string, matches no case and is an error.
    std::string level = lastValue(args, ids.debugLevel, "none");
    std::optional<CompilationOptions::DebugInfoLevel> parsed =
        llvm::StringSwitch<std::optional<CompilationOptions::DebugInfoLevel>>(
            level)
            .Case("none", CompilationOptions::DebugInfoLevel::None)
            .Case("line-tables", CompilationOptions::DebugInfoLevel::LineTables)
            .Case("full", CompilationOptions::DebugInfoLevel::Full)
            .Default(std::nullopt);
    if (!parsed)
      return Error(llvm::formatv("invalid debug level '{0}', expected one of: "
                                 "`{1}` (the default value), `{2}`, or `{3}`",
                                 level, "none", "line-tables", "full")
                       .str());
    options.debugLevel = *parsed;
  }

  // A count of 0 is accepted, and configureCPUDeviceOptions later takes it as no bound. The suffix
  // is empty because the bad text ends the message.
  if (ErrorOrSuccess parsed = parseInteger(
          args, ids.numThreads, "Number of threads can only be specified once",
          "Invalid number of threads: ", "", options.numThreads);
      !parsed)
    return parsed;
  if (ErrorOrSuccess parsed = parseInteger(
          args, ids.loopUnrollingWarnThreshold,
          "too many specified loop unroll factor threshold, "
          "expected exactly one",
          "invalid loop-unrolling-warn-threshold'",
          "', expected an integer number", options.loopUnrollingWarnThreshold);
      !parsed)
    return parsed;
  if (ErrorOrSuccess parsed = parseInteger(
          args, ids.elaborationErrorLimit,
          "too many specified elaboration-error-limit, expected exactly one",
          "invalid elaboration-error-limit'", "', expected an integer number",
          options.elaborationErrorLimit);
      !parsed)
    return parsed;

  // This flag is read with hasArg() below, which cannot show a repetition, so its occurrences are
  // counted first.
  if (countOption(args, ids.elaborationErrorIncludePrelude) > 1)
    return Error("too many specified elaboration-error-include-prelude , "
                 "expected exactly one");
  if (ids.elaborationErrorIncludePrelude != 0)
    options.elaborationErrorIncludePrelude =
        args.hasArg(ids.elaborationErrorIncludePrelude);

  ErrorOr<std::string> verbose = singleValue(
      args, ids.elaborationErrorVerbose,
      "too many specified elaboration-error-verbose, expected exactly one");
  if (!verbose)
    return verbose.takeError();
  if (ids.elaborationErrorVerbose != 0) {
    // singleValue returns an empty string both for an absent option and for an empty value. Only
    // the absent one becomes `simple-params`; the empty value goes on to the switch and is
    // rejected there.
    std::string level =
        verbose->empty() && !args.hasArg(ids.elaborationErrorVerbose)
            ? std::string("simple-params")
            : *verbose;
    std::optional<CompilationOptions::ErrorVerboseLevel> parsed =
        llvm::StringSwitch<
            std::optional<CompilationOptions::ErrorVerboseLevel>>(level)
            .Case("no-params", CompilationOptions::ErrorVerboseLevel::NoParams)
            .Case("simple-params",
                  CompilationOptions::ErrorVerboseLevel::SimpleParams)
            .Case("all-params",
                  CompilationOptions::ErrorVerboseLevel::AllParams)
            .Default(std::nullopt);
    if (!parsed)
      return Error(llvm::formatv("invalid elaboration-error-verbose '{0}', "
                                 "expected one of: `{1}` (the default "
                                 "value), `{2}`, or `{3}`",
                                 level, "simple-params", "no-params",
                                 "all-params")
                       .str());
    options.elaborationErrorVerbose = *parsed;
  }

  // parseInteger takes its type from the field it is given, so this copy fixes the range to 32
  // bits unsigned: `-1` and `4294967296` are both refused. Starting from the current value keeps
  // it when the option is absent.
  uint32_t maxDepth = options.elaborationMaxDepth;
  if (ErrorOrSuccess parsed = parseInteger(
          args, ids.elaborationMaxDepth,
          "too many specified elaboration-max-depth, expected exactly one",
          "invalid elaboration-max-depth'", "', expected an unsigned number",
          maxDepth);
      !parsed)
    return parsed;
  options.elaborationMaxDepth = maxDepth;

  if (ids.ignoreIncompatiblePrecompiledFileErrors != 0)
    options.ignoreIncompatiblePrecompiledFileErrors =
        args.hasArg(ids.ignoreIncompatiblePrecompiledFileErrors);
  options.disableWarnings = state.disableWarnings;
  options.warningsAsErrors = state.warningsAsErrors;

  // This replaces the include directories of the source manager and keeps them in command-line
  // order.
  if (ids.includeDir != 0)
    sourceMgr.setIncludeDirs(args.getAllArgValues(ids.includeDir));

  // Appending a registry only makes the dialects available for loading. The Q dialect is loaded
  // explicitly, so that its attributes and types can be created before any source has been parsed.
  mlir::DialectRegistry registry;
  registerAllBROXDialects(registry);
  registerBROXToLLVMTranslation(registry);
  context.appendDialectRegistry(registry);
  context.getOrLoadDialect<QDialect>();
  return SuccessType();
}

// Collects the strings, rejects repeats and conflicts, stores the settings in options and finally
// describes the target from them. A CPU can be named in two exclusive ways: --target-cpu with
// --target-features, or --march and --mcpu with extensions in their own text. `target` is assigned
// only on success, while options may be partly changed when an error is returned.
ErrorOrSuccess Q::parseTargetOptions(State &, const llvm::opt::ArgList &args,
                                     CompilationOptions &options,
                                     llvm::SourceMgr &,
                                     mlir::MLIRContext &context,
                                     TargetInfoAttr &target,
                                     const TargetOptionIDs &ids) {
  // Repetition is checked in this order, so the first message names the
  // first repeated option of this list.
  std::string triple, cpu, features, abi, march, mcpu, mtune;
  // Each tuple holds a pointer to one of the strings above, and the value read is moved through
  // it.
  for (auto [value, id, tooMany] :
       {std::tuple{&triple, ids.targetTriple,
                   "too many specified target triples, expected exactly one"},
        std::tuple{&cpu, ids.targetCpu,
                   "too many specified target CPUs, expected exactly one"},
        std::tuple{&features, ids.targetFeatures,
                   "too many specified target features, expected exactly one"},
        std::tuple{&abi, ids.targetAbi,
                   "too many specified target ABIs, expected exactly one"},
        std::tuple{&march, ids.march,
                   "too many specified target architectures, expected exactly "
                   "one"},
        std::tuple{&mcpu, ids.mcpu,
                   "too many specified target cpus, expected exactly one"},
        std::tuple{&mtune, ids.mtune,
                   "too many specified tune cpus, expected exactly one"}}) {
    ErrorOr<std::string> read = singleValue(args, id, tooMany);
    if (!read)
      return read.takeError();
    *value = std::move(*read);
  }

  // --mtune is left out on purpose of this test: alone it neither selects the march road nor
  // conflicts with --target-cpu.
  bool marchOrMcpu = !march.empty() || !mcpu.empty();
  if (marchOrMcpu && !cpu.empty())
    return Error("--target-cpu cannot be used with --march or --mcpu; use "
                 "either --target-cpu/--target-features or "
                 "--march/--mcpu/--mtune");
  if (marchOrMcpu && !features.empty())
    return Error("--target-features cannot be used with --march or --mcpu; "
                 "use --target-cpu with --target-features, or use "
                 "--march/--mcpu with extension syntax (e.g., "
                 "--march=skylake-avx512)");

  // These are read after the conflict checks, so a conflicting CPU choice is reported ahead of a
  // repeated option from this second list.
  std::string accelerator, codeModel, largeDataThreshold;
  for (auto [value, id, tooMany] :
       {std::tuple{&accelerator, ids.targetAccelerator,
                   "too many specified target accelerators, expected exactly "
                   "one"},
        std::tuple{&codeModel, ids.mcmodel,
                   "too many specified CodeModel, expected exactly one"},
        std::tuple{&largeDataThreshold, ids.largeDataThreshold,
                   "too many specified large data threshold, expected exactly "
                   "one"}}) {
    ErrorOr<std::string> read = singleValue(args, id, tooMany);
    if (!read)
      return read.takeError();
    *value = std::move(*read);
  }

  if (!triple.empty())
    options.targetTriple = triple;

  // --mcpu may carry extensions after a '+', and only the part before the first one is a CPU name:
  // `cortex-a76+crypto` stores `cortex-a76`. The full text still goes to getMArchFeatures below.
  // With --march alone, the default CPU is stored.
  if (!cpu.empty())
    options.targetCPU = cpu;
  else if (!mcpu.empty())
    options.targetCPU = llvm::StringRef(mcpu).split('+').first.str();
  else
    options.setDefaultCPU();

  if (!abi.empty())
    options.targetABI = abi;

  // Registration has to be done by now: checkFeatureList looks the triple up in LLVM's registry
  // and lets the list through when it finds no target.
  llvm::InitializeAllTargets();
  llvm::InitializeAllTargetMCs();
  llvm::InitializeAllAsmParsers();
  llvm::InitializeAllAsmPrinters();

  if (!features.empty()) {
    // The list is checked against the triple in options, so a --target-triple must already have
    // been stored, as it is above. The features are kept exactly as written.
    if (ErrorOrSuccess checked =
            checkFeatureList(options.targetTriple, features);
        !checked)
      return checked.takeError();
    options.targetFeatures = features;
  } else if (!marchOrMcpu) {
    TargetInfo info;
    // With neither a feature list nor --march or --mcpu, the features follow from the CPU. The
    // host is asked directly when the name equals its own; any other name is looked up together
    // with the triple. Both answers go into a TargetInfo because encodeFeatures takes one.
    if (options.targetCPU == llvm::sys::getHostCPUName()) {
      ErrorOr<TargetInfo> host = getHostTargetInfo();
      if (!host)
        return host.takeError();
      info = std::move(*host);
    } else {
      ErrorOr<std::vector<std::string>> cpuFeatures =
          getFeatures(options.targetTriple, options.targetCPU);
      if (!cpuFeatures)
        return cpuFeatures.takeError();
      info.features = std::move(*cpuFeatures);
    }
    options.targetFeatures = encodeFeatures(info);
  }

  if (!accelerator.empty()) {
    options.targetAccelerator = accelerator;
    // Records that the accelerator came from the command line, which the string in
    // targetAccelerator does not tell by itself.
    options.acceleratorRequested = true;
  }

  if (!codeModel.empty()) {
    // The optional separates an unknown name from a valid model, so no enum value has to serve as
    // an error mark. With no --mcmodel this block is skipped and options.codeModel stays as it
    // was.
    std::optional<llvm::CodeModel::Model> model =
        llvm::StringSwitch<std::optional<llvm::CodeModel::Model>>(codeModel)
            .Case("small", llvm::CodeModel::Small)
            .Case("medium", llvm::CodeModel::Medium)
            .Case("large", llvm::CodeModel::Large)
            .Default(std::nullopt);
    if (!model)
      return Error("invalid mcmodel'" + codeModel +
                   "', expected one of: `small`, `medium` or `large`");
    options.codeModel = *model;
  }

  if (!largeDataThreshold.empty()) {
    uint64_t threshold;
    // The radix is automatic, so `0x10000` gives 65536. Negative text and values beyond 64 bits
    // fail to parse.
    if (llvm::StringRef(largeDataThreshold).getAsInteger(0, threshold))
      return Error("invalid large-data-threshold'" + largeDataThreshold +
                   "', expected a positive integer number");
    options.largeDataThreshold = threshold;
  }

  ErrorOr<std::string> relocation =
      singleValue(args, ids.relocationModel,
                  "too many specified relocation models, expected exactly one");
  if (!relocation)
    return relocation.takeError();
  if (!relocation->empty()) {
    // The model has to be settled before the target is described, because both roads below take it
    // as an argument. The error of the conversion is passed on unchanged.
    ErrorOr<llvm::Reloc::Model> model = symbolizeRelocationModel(*relocation);
    if (!model)
      return model.takeError();
    options.relocModel = *model;
  }

  // --mtune only counts together with --march or --mcpu: the plain road
  // describes the target without a tuning CPU.
  ErrorOr<TargetInfoAttr> described =
      marchOrMcpu ? getMArchFeatures(&context, options.targetTriple, march,
                                     mcpu, mtune, options.targetAccelerator,
                                     options.relocModel, options.targetABI)
                  : getTargetInfoFor(&context, options.targetTriple,
                                     options.targetCPU, options.targetFeatures,
                                     "", options.targetAccelerator,
                                     options.relocModel, options.targetABI);
  if (!described)
    return described.takeError();
  target = *described;
  return SuccessType();
}

namespace {

/// The bitcode libraries of the command line, then those that precompiled
/// packages carry, innermost packages first; none marked used yet.
void attachBitcodeLibraries(mlir::ModuleOp module,
                            const CompilationOptions &options) {
  mlir::MLIRContext *context = module.getContext();
  llvm::SmallVector<BROX::LLVMBitcodeLibAttr> libraries;
  for (const std::string &path : options.bitcodeLibPaths)
    libraries.push_back(BROX::LLVMBitcodeLibAttr::get(
        /*used=*/false, mlir::StringAttr::get(context, path)));
  // Post-order visits nested packages before the one that encloses them, which gives the
  // innermost-first order. Entries from the command line hold a path, while these hold the bitcode
  // resource itself.
  module->walk<mlir::WalkOrder::PostOrder>([&](BROX::LIT::PackageOp package) {
    if (BROX::LIT::DenseResourceElementsArrayAttr carried =
            package.getExternLLVMBitcodeModulesAttr())
      for (mlir::DenseResourceElementsAttr bitcode : carried.getValue())
        libraries.push_back(
            BROX::LLVMBitcodeLibAttr::get(/*used=*/false, bitcode));
  });
  // An empty list sets no attribute at all, so readers have to take a missing one as no libraries.
  if (!libraries.empty())
    module->setAttr("brox.llvm.bitcode.libs",
                    BROX::LLVMBitcodeLibArrayAttr::get(context, libraries));
}

constexpr const char *kParseFailed =
    "failed to parse the provided Zarn source module";

} // namespace

// Checks the command line, fills a ParserConfig, lets importCallback do the parsing, then attaches
// bitcode libraries and defines to the module. Success has two shapes: a module, or a null one
// after --experimental-fixit, where there is nothing left to compile. Callers must test for null
// before using it. The config points at the context, the options and a handler local to this call,
// so the callback must not keep it.
ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>
Q::invokeZarnParser(State &state, const llvm::opt::ArgList &args,
                    CompilationOptions &options, mlir::MLIRContext &context,
                    Korvo::CPUDevice *, const ParserOptionIDs &ids,
                    ImportCallback importCallback) {
  // A define without a name is a mistake on the command line, said before
  // the source is read.
  if (ids.define != 0)
    for (const std::string &define : args.getAllArgValues(ids.define))
      if (llvm::StringRef(define).split('=').first.empty())
        return Error("-D '" + define +
                     "' has no name; write -DNAME or -DNAME=VALUE");

  bool applyFixIts = hasOption(args, ids.experimentalFixit);
  bool exportFixIts = hasOption(args, ids.experimentalExportFixit);
  if (applyFixIts && exportFixIts)
    return Error("cannot use both --experimental-fixit and "
                 "--experimental-export-fixit simultaneously");

  // Importing needs the dialects in this context. The registration is repeated here so that it
  // does not depend on parseCompilationOptions having run on the same context.
  mlir::DialectRegistry registry;
  registerAllBROXDialects(registry);
  context.appendDialectRegistry(registry);

  if (ids.zarnSearchPaths != 0)
    options.searchPaths = lastValue(args, ids.zarnSearchPaths);

  BROX::LIT::ParserConfig config;
  config.context = &context;
  // The config keeps a pointer, not a copy, so the parser also sees the search paths stored just
  // above.
  config.options = &options;
  config.stripFilePrefix = lastValue(args, ids.stripFilePrefix);
  config.diagnoseMissingDocStrings =
      hasOption(args, ids.diagnoseMissingDocStrings);
  config.enableBuiltins = !hasOption(args, ids.disableBuiltins);
  // An unreadable count is no reason to stop a compilation; a negative one
  // is a count that was meant but cannot be.
  std::string maxNotesText = lastValue(args, ids.maxNotesPerDiagnostic);
  int32_t maxNotes;
  // getAsInteger() returns true on failure, so this branch handles readable numbers: `12` is
  // stored and `-1` is an error. An absent option gives empty text, which fails too, and the
  // hasArg() test below keeps that case silent. For text such as `abc` the warning prints the
  // default still held by config.
  if (!llvm::StringRef(maxNotesText).getAsInteger(10, maxNotes)) {
    if (maxNotes < 0)
      return Error("--max-notes-per-diagnostic '" + maxNotesText +
                   "' is negative; give a count of 0 or more");
    config.maxNotesPerDiagnostic = maxNotes;
  } else if (ids.maxNotesPerDiagnostic != 0 &&
             args.hasArg(ids.maxNotesPerDiagnostic)) {
    state.reportWarning("--max-notes-per-diagnostic '" + maxNotesText +
                        "' is not a count; the default of " +
                        llvm::Twine(config.maxNotesPerDiagnostic) +
                        " notes is used");
  }

  // The handler lives here for the whole function because config keeps a pointer into it. It stays
  // empty, and that pointer null, when no fix-it option is given.
  std::optional<AutoFixItHandler> fixItHandler;
  std::string exportPath;
  if (applyFixIts) {
    fixItHandler.emplace();
  } else if (exportFixIts) {
    exportPath = lastValue(args, ids.experimentalExportFixit);
    fixItHandler.emplace(exportPath);
  }
  config.fixItHandler = fixItHandler ? &*fixItHandler : nullptr;

  // Import timing is never reported by the compiler subcommands.
  mlir::DefaultTimingManager timingManager;
  // A DefaultTimingManager is disabled unless configured, so these scopes record nothing; they
  // only give the callback the scope it expects.
  mlir::TimingScope rootTiming = timingManager.getRootScope();
  // A lambda because --experimental-fixit may import twice. It captures config by reference, so
  // the second run sees the handler that was cleared in between.
  auto import = [&]() {
    mlir::TimingScope timing = rootTiming.nest("Import Zarn");
    return importCallback(config, timing);
  };
  mlir::OwningOpRef<mlir::ModuleOp> module = import();

  if (applyFixIts) {
    // Without fix-its the sources stay as they are, so the first import already decides the
    // outcome and no second one is run.
    if (!fixItHandler->hasFixIts()) {
      // Nothing could repair a failed parse: that is still a failure.
      if (!module)
        return Error(kParseFailed);
      llvm::outs() << "No fixits to apply.\n";
      llvm::outs().flush();
      return mlir::OwningOpRef<mlir::ModuleOp>();
    }
    // The module was built from the text that is about to be rewritten, so it is destroyed before
    // the files change.
    module = nullptr;
    if (ErrorOrSuccess applied = fixItHandler->applyFixIts(); !applied)
      return applied.takeError();
    llvm::outs() << "Fixits applied.\n";
    llvm::outs().flush();
    // Success means the fixed sources now parse, so parse them once more,
    // without collecting fix-its again.
    config.fixItHandler = nullptr;
    // Only whether this import yields a module matters; the module itself is destroyed at once.
    if (!import())
      return Error(kParseFailed);
    return mlir::OwningOpRef<mlir::ModuleOp>();
  }
  if (exportFixIts) {
    // Exporting comes before the null check below, so the fix-its of a source that failed to parse
    // are still written. If the parse succeeded, the call goes on and returns the module as usual.
    if (ErrorOrSuccess exported = fixItHandler->exportFixIts(); !exported)
      return exported.takeError();
    llvm::outs() << "Fix-its exported to: " << exportPath << "\n"
                 << "Apply with: 'clang-apply-replacements "
                 << llvm::sys::path::parent_path(exportPath) << "'\n";
    llvm::outs().flush();
  }

  if (!module)
    return Error(kParseFailed);

  attachBitcodeLibraries(*module, options);

  context.getOrLoadDialect<BROX::BROXDialect>();

  if (ids.define != 0) {
    // This also runs with an empty list when no -D was given, so `brox.env` is set whenever the
    // table has the option. Nameless defines were turned away at the top.
    ErrorOr<BROX::EnvAttr> env = options.parseDefinesWithDefaults(
        &context, args.getAllArgValues(ids.define));
    if (!env)
      return Error(llvm::formatv("an internal error occurred when "
                                 "initializing the Zarn MLIR module: {0}",
                                 env.getError())
                       .str());
    (*module)->setAttr("brox.env", *env);
  }
  // OwningOpRef can only be moved, and the move hands ownership of the module to the caller.
  return std::move(module);
}

void Q::configureCPUDeviceOptions(Korvo::CPUDeviceOptions &deviceOptions,
                                  const CompilationOptions &options) {
  // The count is a bound: the device still picks how many workers it runs.
  if (options.numThreads == 0)
    return;
  // With a thread option of 8 this gives numThreads 0 and maxThreads 8. With 0 the function has
  // already returned, so the device options keep whatever the caller set.
  deviceOptions.numThreads = 0;
  deviceOptions.maxThreads = options.numThreads;
}

void Q::warnBuildingForDebugWithDebugBuiltCompiler(
    const State &, CompilationOptions::DebugInfoLevel) {}
