//===- CommonArgsTest.cpp - The front `build` and `precompile` share ------===//

#include "BROX/ZarnDriver/CommonArgs.h"

#include "DriverTestOptTable.h"

#include "BROX/Support/ZarnConfig.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/Q/IR/QDialect.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "IR/Diagnostics/AutoFixItHandler.h"
#include "Korvo/Runtime/CPUDeviceOptions.h"
#include "Support/MArchTarget/TargetInfo.h"
#include "TestUtils/FixItSources.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/TargetParser/Host.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::Testing;
using Q::BROX::CompilationOptions;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using Argv = std::vector<const char *>;

/// The default options of a compilation, as the common parse starts them.
CompilationOptions defaultOptions() { return CommonParseResult().options; }

// The helpers parse an argument vector with the driver's test option table and give back the error
// as text, empty on success, so tables can hold plain strings. `compilation` and `target` each
// call one stage of the parse, while `common` runs all of it from `state.args`. State, source
// manager and context belong to the fixture and last for a whole test, so a test that loops over
// cases has to renew whatever one case could leave to the next.
class CommonArgsTest : public ::testing::Test, protected Testing::FixItSources {
protected:
  CommonArgsTest() : FixItSources("kelvo-common-args") {}

  // The index and count of options that lack their value are dropped, so such a mistake is not
  // reported here. The list refers to the strings of `argv` without copying them, so they must
  // outlive it.
  llvm::opt::InputArgList parse(const Argv &argv) {
    unsigned missingIndex = 0, missingCount = 0;
    return getDriverTestOptTable().ParseArgs(argv, missingIndex, missingCount);
  }

  /// The error of `parseCompilationOptions`, empty on success.
  std::string compilation(const Argv &argv, CompilationOptions &options) {
    llvm::opt::InputArgList args = parse(argv);
    ErrorOrSuccess parsed = parseCompilationOptions(
        state, args, options, sourceMgr, context, ids.compilation);
    return parsed ? "" : parsed.getError();
  }

  /// The error of `parseTargetOptions`, empty on success.
  std::string target(const Argv &argv, CompilationOptions &options,
                     TargetInfoAttr &attr) {
    llvm::opt::InputArgList args = parse(argv);
    ErrorOrSuccess parsed = parseTargetOptions(state, args, options, sourceMgr,
                                               context, attr, ids.target);
    return parsed ? "" : parsed.getError();
  }

  /// The whole common parse of `argv`; `stderrText` keeps what it printed.
  ErrorOr<CommonParseResult> common(const Argv &argv,
                                    CommonParseConfig config = {}) {
    // The vector is copied into a member because callers mostly pass a temporary, while
    // `state.args` stays set after the call. Only the pointers are copied; the strings still
    // belong to the caller.
    argvStorage = argv;
    state.args = argvStorage;
    // GoogleTest allows one capture of a stream at a time, so each capture must be closed before
    // the next call opens its own. That is why the text is fetched before returning, and why
    // `stderrText` holds the output of the latest call only.
    testing::internal::CaptureStderr();
    ErrorOr<CommonParseResult> result = parseCommonZarnArguments(
        state, sourceMgr, context, getDriverTestOptTable(), ids, config);
    stderrText = testing::internal::GetCapturedStderr();
    return result;
  }

  // Gives the parse the option numbers of the test table. The tests that need a table without some
  // option pass an altered set of IDs instead of this one.
  CommonOptionIDs ids = getDriverTestOptionIDs();
  State state{"kelvo", "build", {}};
  Argv argvStorage;
  std::string stderrText;
  // Threading is off, so the context starts no thread pool of its own.
  mlir::MLIRContext context{mlir::MLIRContext::Threading::DISABLED};
  llvm::SourceMgr sourceMgr;
};

//===----------------------------------------------------------------------===//
// Defaults
//===----------------------------------------------------------------------===//

TEST(CommonParseResultTest, DefaultsAreTheHostsAndTheRecordsOwn) {
  CommonParseResult result;
  EXPECT_FALSE(result.exitCode);
  EXPECT_EQ(result.args.size(), 0u);
  EXPECT_FALSE(result.target);
  const CompilationOptions &options = result.options;
  EXPECT_EQ(options.optimizationLevel, 3u);
  EXPECT_EQ(options.debugLevel, CompilationOptions::DebugInfoLevel::None);
  EXPECT_FALSE(options.debugAtLevel);
  EXPECT_EQ(options.sanitizers, Sanitizers::None);
  // The triple, CPU and features vary with the machine that runs the test, so they are compared
  // with what the host queries return and not with fixed text.
  EXPECT_EQ(options.targetTriple, llvm::sys::getDefaultTargetTriple());
  EXPECT_EQ(options.targetCPU, llvm::sys::getHostCPUName().str());
  EXPECT_EQ(options.targetFeatures, getHostCPUFeatures());
  EXPECT_EQ(options.targetAccelerator, "");
  EXPECT_FALSE(options.acceleratorRequested);
  EXPECT_EQ(options.elaborationErrorLimit, 20);
  EXPECT_FALSE(options.elaborationErrorIncludePrelude);
  EXPECT_EQ(options.elaborationErrorVerbose,
            CompilationOptions::ErrorVerboseLevel::SimpleParams);
  // This is the largest value of a 32-bit unsigned number. The error table below shows that one
  // more, 4294967296, is refused.
  EXPECT_EQ(options.elaborationMaxDepth, 4294967295u);
  EXPECT_EQ(options.debugInfoLang, CompilationOptions::DebugInfoLanguage::Zarn);
  EXPECT_EQ(options.searchPaths, "");
  EXPECT_EQ(options.fpMode, BROX::FpMode::ContractFast);
  EXPECT_EQ(options.relocModel, llvm::Reloc::PIC_);
  EXPECT_EQ(options.loopUnrollingWarnThreshold, 65536);
  EXPECT_EQ(options.numThreads, 0u);
}

//===----------------------------------------------------------------------===//
// Compilation options
//===----------------------------------------------------------------------===//

struct ErrorCase {
  // The vector holds raw pointers. String literals live as long as the program, but a row built
  // from a `std::string` would need that string to outlive the case.
  Argv argv;
  const char *message;
};

// The whole message is compared, so quotes, spaces and punctuation are part of what callers can
// rely on. Rewording a message in the parser means changing its row here.
TEST_F(CommonArgsTest, EveryCompilationOptionErrorHasItsText) {
  // Options limited to one use are counted by occurrence and not by value: `--sanitize address`
  // given twice is refused although both agree. Numbers are checked against the type that holds
  // them: 3000000000 is above 2147483647, the top of a signed 32-bit limit, and a depth of -1 is
  // refused because the depth is unsigned.
  const ErrorCase cases[] = {
      {{"--sanitize", "address", "--sanitize", "address"},
       "too many specified sanitizers, expected exactly one"},
      {{"--sanitize", "memory"},
       "invalid sanitizer 'memory', expected one of: `address` or `thread`"},
      {{"--shared-libasan"},
       "cannot enable --shared-libasan without enabling --sanitize=address"},
      {{"--sanitize", "thread", "--shared-libasan"},
       "cannot enable --shared-libasan without enabling --sanitize=address"},
      {{"--external-libasan", "a.so", "--external-libasan", "a.so"},
       "too many external libasan paths, expected exactly one"},
      {{"--sanitize", "address", "--shared-libasan", "--external-libasan",
        "asan.so"},
       "--external-libasan cannot be used with --shared-libasan"},
      {{"--external-libasan", "asan.so"},
       "cannot use --external-libasan without enabling --sanitize=address"},
      {{"--debug-info-language", "C", "--debug-info-language=C"},
       "too many specified debug info languages, expected exactly one"},
      {{"--debug-info-language", "Rust"},
       "invalid debug info language 'Rust', expected one of: `C` or `Zarn`"},
      {{"--optimization-level", "4"},
       "invalid optimization level '4', expected number from 0-3 inclusive"},
      {{"-O10"},
       "invalid optimization level '10', expected number from 0-3 inclusive"},
      {{"--optimization-level="},
       "invalid optimization level '', expected number from 0-3 inclusive"},
      {{"--fp-mode", "contract=fast,precise=on"},
       "invalid fp-mode 'precise=on', the only supported feature is "
       "'contract'"},
      {{"--fp-mode", "fast"},
       "invalid fp-mode 'fast', the only supported feature is 'contract'"},
      {{"--fp-mode", "contract"},
       "invalid fp-mode 'contract', expected 'contract=fast' or "
       "'contract=off'"},
      {{"--fp-mode", "contract=on"},
       "invalid fp-mode 'contract=on', expected 'contract=fast' or "
       "'contract=off'"},
      {{"--debug-level", "synthetic"},
       "invalid debug level 'synthetic', expected one of: `none` (the default "
       "value), `line-tables`, or `full`"},
      {{"-j", "2", "-j", "2"}, "Number of threads can only be specified once"},
      {{"--num-threads", "many"}, "Invalid number of threads: many"},
      {{"--num-threads", "-3"}, "Invalid number of threads: -3"},
      {{"--loop-unrolling-warn-threshold", "1",
        "--loop-unrolling-warn-threshold", "2"},
       "too many specified loop unroll factor threshold, expected exactly one"},
      {{"--loop-unrolling-warn-threshold", "x"},
       "invalid loop-unrolling-warn-threshold'x', expected an integer number"},
      {{"--elaboration-error-limit", "1", "--elaboration-error-limit=2"},
       "too many specified elaboration-error-limit, expected exactly one"},
      {{"--elaboration-error-limit", "3000000000"},
       "invalid elaboration-error-limit'3000000000', expected an integer "
       "number"},
      {{"--elaboration-error-include-prelude",
        "-elaboration-error-include-prelude"},
       "too many specified elaboration-error-include-prelude , expected "
       "exactly one"},
      {{"--elaboration-error-verbose", "all-params",
        "--elaboration-error-verbose", "all-params"},
       "too many specified elaboration-error-verbose, expected exactly one"},
      {{"--elaboration-error-verbose", "loud"},
       "invalid elaboration-error-verbose 'loud', expected one of: "
       "`simple-params` (the default value), `no-params`, or `all-params`"},
      {{"--elaboration-max-depth", "1", "--elaboration-max-depth", "2"},
       "too many specified elaboration-max-depth, expected exactly one"},
      {{"--elaboration-max-depth", "-1"},
       "invalid elaboration-max-depth'-1', expected an unsigned number"},
      {{"--elaboration-max-depth", "4294967296"},
       "invalid elaboration-max-depth'4294967296', expected an unsigned "
       "number"},
  };
  for (const ErrorCase &c : cases) {
    // Each case needs new options, because settings read before the error are kept in the record
    // and would otherwise reach the next row.
    CompilationOptions options = defaultOptions();
    EXPECT_EQ(compilation(c.argv, options), c.message)
        << "argv starts with " << c.argv.front();
  }
}

// Pins the order in which options are handled, which is the parser's own and not that of the
// command line. The sanitizer and the bitcode libraries come before the optimization level, so
// their values are stored. The debug level comes after it, so `bogus` is never reported.
TEST_F(CommonArgsTest, TheFirstProblemStopsTheParseAndKeepsEarlierSettings) {
  CompilationOptions options = defaultOptions();
  EXPECT_EQ(compilation({"--sanitize", "address", "--bitcode-libs", "a.bc",
                         "-O9", "--debug-level", "bogus"},
                        options),
            "invalid optimization level '9', expected number from 0-3 "
            "inclusive");
  // After an error the record is partly filled. A caller that goes on using it sees the address
  // sanitizer and `a.bc` next to defaults for all that was not reached.
  EXPECT_EQ(options.sanitizers, Sanitizers::Address);
  EXPECT_THAT(options.bitcodeLibPaths, ElementsAre("a.bc"));
  EXPECT_EQ(options.debugLevel, CompilationOptions::DebugInfoLevel::None);
}

struct ValueCase {
  Argv argv;
  // A function instead of an expected value, since each row looks at different fields of the
  // record.
  std::function<void(const CompilationOptions &)> check;
};

// Covers the accepted spellings, with one or two dashes and with the value joined or separate, and
// what repetition does. Switches such as `-O` and `-g` let the last use win, while list options
// such as `--bitcode-libs` collect all their values in order.
TEST_F(CommonArgsTest, CompilationOptionValuesAndAliases) {
  using Level = CompilationOptions::DebugInfoLevel;
  const ValueCase cases[] = {
      {{},
       [](const CompilationOptions &o) {
         EXPECT_EQ(o.optimizationLevel, 3u);
         EXPECT_EQ(o.debugLevel, Level::None);
         EXPECT_EQ(o.sanitizers, Sanitizers::None);
         EXPECT_EQ(o.fpMode, BROX::FpMode::ContractFast);
         EXPECT_EQ(o.elaborationErrorVerbose,
                   CompilationOptions::ErrorVerboseLevel::SimpleParams);
         EXPECT_EQ(o.loopUnrollingWarnThreshold, 65536);
         EXPECT_EQ(o.elaborationErrorLimit, 20);
         EXPECT_EQ(o.elaborationMaxDepth, 4294967295u);
         EXPECT_EQ(o.numThreads, 0u);
         EXPECT_FALSE(o.elaborationErrorIncludePrelude);
         EXPECT_FALSE(o.ignoreIncompatiblePrecompiledFileErrors);
       }},
      // An empty sanitizer enables nothing and is no error.
      {{"--sanitize", ""},
       [](const CompilationOptions &o) {
         // The record equals the default here, so a build script can pass an empty value to mean
         // no sanitizer.
         EXPECT_EQ(o.sanitizers, Sanitizers::None);
       }},
      {{"--sanitize=thread"},
       [](const CompilationOptions &o) {
         EXPECT_EQ(o.sanitizers, Sanitizers::Thread);
       }},
      {{"--sanitize", "address", "--shared-libasan"},
       [](const CompilationOptions &o) {
         EXPECT_EQ(o.sanitizers, Sanitizers::Address);
         EXPECT_TRUE(o.sharedLibasan);
         EXPECT_EQ(o.externalLibasan, "");
       }},
      {{"--sanitize", "address", "--external-libasan", "/opt/asan.so"},
       [](const CompilationOptions &o) {
         EXPECT_EQ(o.externalLibasan, "/opt/asan.so");
         EXPECT_FALSE(o.sharedLibasan);
       }},
      // An empty path is no path, so it does not clash with a shared runtime.
      {{"--sanitize", "address", "--shared-libasan", "--external-libasan="},
       [](const CompilationOptions &o) {
         EXPECT_TRUE(o.sharedLibasan);
         EXPECT_EQ(o.externalLibasan, "");
       }},
      {{"--no-optimization"},
       [](const CompilationOptions &o) { EXPECT_EQ(o.optimizationLevel, 0u); }},
      {{"-O1"},
       [](const CompilationOptions &o) { EXPECT_EQ(o.optimizationLevel, 1u); }},
      {{"-O", "2", "-optimization-level=0"},
       [](const CompilationOptions &o) { EXPECT_EQ(o.optimizationLevel, 0u); }},
      {{"--fp-mode", "contract=off", "--fp-mode", "contract=fast"},
       [](const CompilationOptions &o) {
         // Repeated `--fp-mode` options are applied in turn: `off` is set first and `fast` then
         // replaces it.
         EXPECT_EQ(o.fpMode, BROX::FpMode::ContractFast);
       }},
      {{"--fp-mode", "contract=fast,,contract=off"},
       [](const CompilationOptions &o) {
         // The value is split at commas and the pieces are applied from left to right. The empty
         // piece in the middle is skipped, and `contract=off` replaces the earlier
         // `contract=fast`.
         EXPECT_EQ(o.fpMode, BROX::FpMode::ContractOff);
       }},
      {{"--fp-mode", ",,,"},
       [](const CompilationOptions &o) {
         // Three commas give only empty pieces, so nothing is set and the default mode remains.
         EXPECT_EQ(o.fpMode, BROX::FpMode::ContractFast);
       }},
      {{"-g"},
       [](const CompilationOptions &o) {
         EXPECT_EQ(o.debugLevel, Level::Full);
       }},
      {{"-g1"},
       [](const CompilationOptions &o) {
         EXPECT_EQ(o.debugLevel, Level::LineTables);
       }},
      {{"-g2", "-g0"},
       [](const CompilationOptions &o) {
         // The short forms set one shared level, so `-g0` after `-g2` turns debug information off
         // again.
         EXPECT_EQ(o.debugLevel, Level::None);
       }},
      {{"-debug-level=line-tables", "-g2"},
       [](const CompilationOptions &o) {
         // The long and the short spelling compete for the same setting too, and the later one
         // wins whichever form it has.
         EXPECT_EQ(o.debugLevel, Level::Full);
       }},
      {{"--num-threads", "0x10"},
       [](const CompilationOptions &o) { EXPECT_EQ(o.numThreads, 16u); }},
      {{"-j8"},
       [](const CompilationOptions &o) { EXPECT_EQ(o.numThreads, 8u); }},
      {{"-j", "010"},
       [](const CompilationOptions &o) { EXPECT_EQ(o.numThreads, 8u); }},
      {{"--num-threads=0b11"},
       [](const CompilationOptions &o) { EXPECT_EQ(o.numThreads, 3u); }},
      {{"--loop-unrolling-warn-threshold", "0"},
       [](const CompilationOptions &o) {
         // Zero is a legal threshold and is stored as given; it does not fall back to 65536.
         EXPECT_EQ(o.loopUnrollingWarnThreshold, 0);
       }},
      {{"--loop-unrolling-warn-threshold", "-5"},
       [](const CompilationOptions &o) {
         // The threshold is signed, so a negative value reads without an error and is kept
         // unchanged.
         EXPECT_EQ(o.loopUnrollingWarnThreshold, -5);
       }},
      {{"--elaboration-error-limit", "0x20"},
       [](const CompilationOptions &o) {
         // The prefix selects the base: 0x20 is 2 times 16, which is 32.
         EXPECT_EQ(o.elaborationErrorLimit, 32);
       }},
      {{"--elaboration-error-limit", "-1"},
       [](const CompilationOptions &o) {
         // Unlike the depth, the error limit is signed, so -1 is accepted and stored.
         EXPECT_EQ(o.elaborationErrorLimit, -1);
       }},
      {{"--elaboration-error-include-prelude"},
       [](const CompilationOptions &o) {
         EXPECT_TRUE(o.elaborationErrorIncludePrelude);
       }},
      {{"--elaboration-error-verbose", "all-params"},
       [](const CompilationOptions &o) {
         EXPECT_EQ(o.elaborationErrorVerbose,
                   CompilationOptions::ErrorVerboseLevel::AllParams);
       }},
      {{"--elaboration-error-verbose=no-params"},
       [](const CompilationOptions &o) {
         EXPECT_EQ(o.elaborationErrorVerbose,
                   CompilationOptions::ErrorVerboseLevel::NoParams);
       }},
      {{"--elaboration-max-depth", "4294967295"},
       [](const CompilationOptions &o) {
         // The top of the range is accepted, which together with the refused 4294967296 fixes the
         // exact boundary.
         EXPECT_EQ(o.elaborationMaxDepth, 4294967295u);
       }},
      {{"--elaboration-max-depth", "012"},
       [](const CompilationOptions &o) {
         // A leading zero means octal: 012 is 1 times 8 plus 2, which is 10. Users who pad numbers
         // with zeros get a different value than they may expect.
         EXPECT_EQ(o.elaborationMaxDepth, 10u);
       }},
      {{"--debug-info-language", "C"},
       [](const CompilationOptions &o) {
         EXPECT_EQ(o.debugInfoLang, CompilationOptions::DebugInfoLanguage::C);
       }},
      {{"--debug-info-language", "Zarn"},
       [](const CompilationOptions &o) {
         EXPECT_EQ(o.debugInfoLang,
                   CompilationOptions::DebugInfoLanguage::Zarn);
       }},
      {{"--bitcode-libs", "a.bc", "--bitcode-libs=b.bc"},
       [](const CompilationOptions &o) {
         // Both spellings feed one list and the order of the command line is kept.
         EXPECT_THAT(o.bitcodeLibPaths, ElementsAre("a.bc", "b.bc"));
       }},
      {{"--ignore-deprecated", "Foo.bar", "-ignore-deprecated=some_fn"},
       [](const CompilationOptions &o) {
         EXPECT_THAT(o.ignoreDeprecated, ElementsAre("Foo.bar", "some_fn"));
       }},
      {{"-zarn-search-paths", "/a,/b"},
       [](const CompilationOptions &o) { EXPECT_EQ(o.searchPaths, "/a,/b"); }},
      {{"--ignore-incompatible-precompiled-file-errors"},
       [](const CompilationOptions &o) {
         // This option belongs to the small set that precompiling also hands over, so it has to
         // work with the other IDs unset as well.
         EXPECT_TRUE(o.ignoreIncompatiblePrecompiledFileErrors);
       }},
  };
  for (const ValueCase &c : cases) {
    CompilationOptions options = defaultOptions();
    // The check for an empty vector comes first because `front` on an empty vector is undefined,
    // and the first row has no arguments.
    SCOPED_TRACE(c.argv.empty() ? "no options" : c.argv.front());
    // The parse has to succeed before its record is worth checking. A failed assertion returns
    // from the test, so the rows after it do not run.
    ASSERT_EQ(compilation(c.argv, options), "");
    c.check(options);
  }
}

TEST_F(CommonArgsTest, IncludeDirectoriesWarningFlagsAndDialects) {
  // The directory set beforehand shows that the parse replaces the list: only the two from the
  // command line remain afterwards.
  sourceMgr.setIncludeDirs({"/old"});
  // The warning settings come from the state and not from the arguments, and the parse copies them
  // into the options.
  state.disableWarnings = true;
  state.warningsAsErrors = true;
  CompilationOptions options = defaultOptions();
  ASSERT_EQ(compilation({"-I", "/first", "-I/second"}, options), "");
  EXPECT_THAT(sourceMgr.getIncludeDirs(), ElementsAre("/first", "/second"));
  EXPECT_TRUE(options.disableWarnings);
  EXPECT_TRUE(options.warningsAsErrors);
  // `getLoadedDialect` only looks a dialect up and never loads it, so a result that is not null
  // proves that the parse itself loaded it.
  EXPECT_NE(context.getLoadedDialect<QDialect>(), nullptr);
  // The program's dialects can be loaded by name from here on.
  EXPECT_NE(context.getOrLoadDialect("brox"), nullptr);
  // Loading by name works only for a dialect that the context's registry knows, so this checks
  // registration and not merely that the dialect is linked in.
  EXPECT_NE(context.getOrLoadDialect("lit"), nullptr);
}

// Subcommands share the parser but not all options. An ID that is left unset switches off both the
// reading and the checking of its option, so a subcommand gets no errors about options that it
// does not offer.
TEST_F(CommonArgsTest, AnOptionTheTableLacksCountsAsNotGiven) {
  // The precompile subcommand hands over only these three.
  CompilationOptionIDs only;
  // The IDs not assigned here keep their initial value, which the parser takes to mean that the
  // option does not exist.
  only.includeDir = OPT_I;
  only.ignoreIncompatiblePrecompiledFileErrors =
      OPT_ignore_incompatible_precompiled_file_errors;
  only.ignoreDeprecated = OPT_ignore_deprecated;
  // With the full set of IDs this line would fail for several reasons: level 9 is out of range,
  // `bogus` is no sanitizer and `-j` is repeated. With the reduced set it succeeds, and only the
  // include directory and the ignored name take effect.
  llvm::opt::InputArgList args =
      parse({"-O9", "--sanitize", "bogus", "-j", "1", "-j", "2", "-I", "/x",
             "--ignore-deprecated", "Foo"});
  CompilationOptions options = defaultOptions();
  ErrorOrSuccess parsed =
      parseCompilationOptions(state, args, options, sourceMgr, context, only);
  ASSERT_TRUE(parsed) << parsed.getError();
  // The values of unlisted options are not stored either: the level stays at 3 despite `-O9`.
  EXPECT_EQ(options.optimizationLevel, 3u);
  EXPECT_EQ(options.numThreads, 0u);
  EXPECT_THAT(options.ignoreDeprecated, ElementsAre("Foo"));
  EXPECT_THAT(sourceMgr.getIncludeDirs(), ElementsAre("/x"));
}

//===----------------------------------------------------------------------===//
// Target options
//===----------------------------------------------------------------------===//

TEST_F(CommonArgsTest, EveryTargetOptionErrorHasItsText) {
  // Where a row breaks several rules, the message shows which check runs first. Repetition
  // precedes conflicts, and `--target-cpu` beside `--mcpu` is reported before `--target-features`
  // beside `--mcpu`. A new check therefore has to be placed with this order in mind.
  const ErrorCase cases[] = {
      {{"--target-triple", "x86_64-unknown-linux-gnu", "--target-triple",
        "x86_64-unknown-linux-gnu"},
       "too many specified target triples, expected exactly one"},
      {{"--target-cpu", "skylake", "--target-cpu=skylake"},
       "too many specified target CPUs, expected exactly one"},
      {{"--target-features", "+avx", "--target-features", "+avx"},
       "too many specified target features, expected exactly one"},
      {{"--target-abi", "a", "--target-abi", "b"},
       "too many specified target ABIs, expected exactly one"},
      {{"--march", "x86-64", "--march", "x86-64"},
       "too many specified target architectures, expected exactly one"},
      {{"--mcpu", "skylake", "--mcpu", "skylake"},
       "too many specified target cpus, expected exactly one"},
      {{"--mtune", "generic", "--mtune", "generic"},
       "too many specified tune cpus, expected exactly one"},
      // Repetition is checked before the other rules, in the order above.
      {{"--mtune", "a", "--mtune", "b", "--target-cpu", "c", "--target-cpu",
        "d"},
       "too many specified target CPUs, expected exactly one"},
      {{"--march", "x86-64", "--target-cpu", "skylake"},
       "--target-cpu cannot be used with --march or --mcpu; use either "
       "--target-cpu/--target-features or --march/--mcpu/--mtune"},
      {{"--mcpu", "skylake", "--target-cpu", "skylake", "--target-features",
        "+avx"},
       "--target-cpu cannot be used with --march or --mcpu; use either "
       "--target-cpu/--target-features or --march/--mcpu/--mtune"},
      {{"--mcpu", "skylake", "--target-features", "+avx"},
       "--target-features cannot be used with --march or --mcpu; use "
       "--target-cpu with --target-features, or use --march/--mcpu with "
       "extension syntax (e.g., --march=skylake-avx512)"},
      {{"--target-accelerator", "sm_90", "--target-accelerator", "sm_90"},
       "too many specified target accelerators, expected exactly one"},
      {{"--mcmodel", "small", "--mcmodel", "small"},
       "too many specified CodeModel, expected exactly one"},
      {{"--large-data-threshold", "1", "--large-data-threshold", "1"},
       "too many specified large data threshold, expected exactly one"},
      {{"--mcmodel", "huge"},
       "invalid mcmodel'huge', expected one of: `small`, `medium` or `large`"},
      {{"--large-data-threshold", "-4"},
       "invalid large-data-threshold'-4', expected a positive integer number"},
      {{"--relocation-model", "pic", "--relocation-model", "pic"},
       "too many specified relocation models, expected exactly one"},
      {{"--relocation-model", "pie"},
       "invalid relocation-model 'pie', expected one of: `static`, `pic`, "
       "`dynamic-no-pic`, `ropi`, `rwpi`, or `ropi-rwpi`"},
  };
  for (const ErrorCase &c : cases) {
    CompilationOptions options = defaultOptions();
    TargetInfoAttr attr;
    EXPECT_EQ(target(c.argv, options, attr), c.message)
        << "argv starts with " << c.argv.front();
    // On an error the output attribute stays null. It is a new variable for each case, so a value
    // from an earlier row cannot hide a write.
    EXPECT_FALSE(attr);
  }
}

TEST_F(CommonArgsTest, TheHostIsTheDefaultTarget) {
  // `parseTargetOptions` is called without the compilation stage, which is what loads this dialect
  // in the normal flow. An MLIR attribute can only be created while its dialect is loaded, so the
  // test loads it first.
  context.getOrLoadDialect<QDialect>();
  CompilationOptions options = defaultOptions();
  TargetInfoAttr attr;
  ASSERT_EQ(target({}, options, attr), "");
  ASSERT_TRUE(attr);
  EXPECT_EQ(options.targetTriple, llvm::sys::getDefaultTargetTriple());
  EXPECT_EQ(options.targetCPU, llvm::sys::getHostCPUName().str());
  ErrorOr<TargetInfo> host = getHostTargetInfo();
  ASSERT_TRUE(host) << host.getError();
  // The features are encoded from the host's target information, so the text agrees with the
  // attribute's description of the same machine.
  EXPECT_EQ(options.targetFeatures, encodeFeatures(*host));
  EXPECT_EQ(attr.getArch(), options.targetCPU);
  EXPECT_FALSE(options.acceleratorRequested);
  // The code model and the threshold are optional values. They stay empty, not zero, when the
  // command line does not give them, so later stages can tell the two apart.
  EXPECT_FALSE(options.codeModel);
  EXPECT_FALSE(options.largeDataThreshold);
}

TEST_F(CommonArgsTest, AnotherCPUGetsTheFeaturesItReports) {
  context.getOrLoadDialect<QDialect>();
  CompilationOptions options = defaultOptions();
  // The triple is fixed to x86-64 so that the CPU names below are valid and the expected features
  // are the same on a host of another architecture.
  options.targetTriple = "x86_64-unknown-linux-gnu";
  // The CPU has to differ from that of the host, or the test would not reach the case of another
  // CPU. On a Skylake machine it falls back to `znver3`; both choices support AVX2, which the
  // check below relies on.
  const char *cpu =
      llvm::sys::getHostCPUName() == "skylake" ? "znver3" : "skylake";
  TargetInfoAttr attr;
  ASSERT_EQ(target({"--target-cpu", cpu}, options, attr), "");
  EXPECT_EQ(options.targetCPU, cpu);
  // Taken as enabled, every one of them.
  EXPECT_THAT(options.targetFeatures, HasSubstr("+avx2"));
  // Looks for the minus sign anywhere in the text, so it excludes a disabled feature such as
  // `-avx2` without listing names.
  EXPECT_THAT(options.targetFeatures, Not(HasSubstr("-")));
  EXPECT_EQ(attr.getArch(), cpu);

  // With features given explicitly, nothing is looked up for the CPU: the text is taken as it is,
  // and `+sse4.2` remains the only entry.
  CompilationOptions given = defaultOptions();
  given.targetTriple = "x86_64-unknown-linux-gnu";
  ASSERT_EQ(target({"--target-cpu", "x86-64", "--target-features", "+sse4.2"},
                   given, attr),
            "");
  EXPECT_EQ(given.targetFeatures, "+sse4.2");
}

TEST_F(CommonArgsTest, McpuGivesTheCPUBeforeThePlusAndTheWholeValueOnward) {
  context.getOrLoadDialect<QDialect>();
  CompilationOptions options = defaultOptions();
  // Saved before the parse, because the parse writes to this same record and the point is that it
  // leaves the features as they were.
  std::string features = options.targetFeatures;
  TargetInfoAttr attr;
  ASSERT_EQ(target({"--target-triple", "x86_64-unknown-linux-gnu", "--mcpu",
                    "skylake+avx512f"},
                   options, attr),
            "");
  EXPECT_EQ(options.targetCPU, "skylake");
  // The features of the options stay; the description has the extension.
  EXPECT_EQ(options.targetFeatures, features);
  // The value `skylake+avx512f` is used twice: the part before the plus names the CPU, and the
  // whole of it goes into the description, where the extension turns up among the features.
  EXPECT_EQ(attr.getArch(), "skylake");
  EXPECT_THAT(attr.getFeatures().str(), HasSubstr("+avx512f"));
}

TEST_F(CommonArgsTest, MtuneAloneChangesNothing) {
  context.getOrLoadDialect<QDialect>();
  // Both records start from the same host defaults and differ only in the option under test.
  CompilationOptions plain = defaultOptions(), tuned = defaultOptions();
  TargetInfoAttr plainAttr, tunedAttr;
  ASSERT_EQ(target({}, plain, plainAttr), "");
  ASSERT_EQ(target({"--mtune", "znver4"}, tuned, tunedAttr), "");
  // MLIR keeps one copy of equal attributes per context, so equal handles mean that every
  // parameter of the two descriptions matches, not just the tune CPU.
  EXPECT_EQ(plainAttr, tunedAttr);
  EXPECT_EQ(tunedAttr.getTuneCpu(), "");
}

TEST_F(CommonArgsTest, CodeModelThresholdRelocationAcceleratorAndABI) {
  context.getOrLoadDialect<QDialect>();
  CompilationOptions options = defaultOptions();
  TargetInfoAttr attr;
  ASSERT_EQ(
      target({"--mcmodel", "medium", "--large-data-threshold=0x100",
              "--relocation-model", "static", "--target-accelerator", "sm_90"},
             options, attr),
      "");
  EXPECT_EQ(options.codeModel, llvm::CodeModel::Medium);
  // The threshold accepts a base prefix as well: 0x100 is 256.
  EXPECT_EQ(options.largeDataThreshold, 256u);
  EXPECT_EQ(options.relocModel, llvm::Reloc::Static);
  // The relocation model has to arrive in both places, the options and the target attribute, since
  // later stages can read either.
  EXPECT_EQ(attr.getRelocationModel(), llvm::Reloc::Static);
  EXPECT_EQ(options.targetAccelerator, "sm_90");
  EXPECT_TRUE(options.acceleratorRequested);

  CompilationOptions riscv = defaultOptions();
  // The CPU is given along with the triple because the default CPU is that of the host, which a
  // RISC-V target would not normally know.
  ASSERT_EQ(target({"--target-triple", "riscv64-unknown-linux-gnu",
                    "--target-cpu", "generic-rv64", "--target-abi", "lp64d"},
                   riscv, attr),
            "");
  EXPECT_EQ(riscv.targetTriple, "riscv64-unknown-linux-gnu");
  EXPECT_EQ(riscv.targetABI, "lp64d");
  // `attr` still held the description from the first half, so this also shows that a successful
  // parse overwrites it.
  EXPECT_EQ(attr.getAbi(), "lp64d");
}

TEST_F(CommonArgsTest, ErrorsOfTheTargetDescriptionPassThrough) {
  context.getOrLoadDialect<QDialect>();
  // Messages differ by origin. A bad triple or `--target-cpu` carries the prefix about creating
  // target info, while the errors for `--march` and `--mcpu` come through without it. Both kinds
  // leave the attribute null.
  const ErrorCase cases[] = {
      {{"--target-triple", "nonsense"},
       "failed to create target info: unknown target triple 'nonsense'"},
      {{"--target-triple", "x86_64-unknown-linux-gnu", "--target-cpu",
        "nosuchcpu"},
       "failed to create target info: unknown target CPU 'nosuchcpu'"},
      {{"--target-triple", "x86_64-unknown-linux-gnu", "--march", "bogus"},
       "unknown target architecture 'bogus'"},
      {{"--target-triple", "x86_64-unknown-linux-gnu", "--mcpu",
        "skylake+nosuchfeature"},
       "unknown target feature 'nosuchfeature'"},
  };
  for (const ErrorCase &c : cases) {
    CompilationOptions options = defaultOptions();
    TargetInfoAttr attr;
    EXPECT_EQ(target(c.argv, options, attr), c.message);
    EXPECT_FALSE(attr);
  }
}

//===----------------------------------------------------------------------===//
// The whole common parse
//===----------------------------------------------------------------------===//

TEST_F(CommonArgsTest, AProblemReportedByTheStateGivesAnExitCode) {
  // There are two ways to fail. Problems that the state reports are printed at once and come back
  // as a successful result with an exit code, as here. All other problems come back as an error
  // whose text the caller has to print. A caller must therefore look at `exitCode` even when the
  // result is not an error.
  const ErrorCase cases[] = {
      {{"--diagnostic-format", "xml", "a.zarn"},
       "kelvo: error: invalid diagnostic format 'xml', expected one of: "
       "`text` (the default), or `json`\n"},
      {{"a.zarn", "--bogus", "-O1"},
       "kelvo: error: unrecognized argument '--bogus'\n"},
  };
  for (const ErrorCase &c : cases) {
    ErrorOr<CommonParseResult> result = common(c.argv);
    ASSERT_TRUE(result) << result.getError();
    EXPECT_EQ(result->exitCode, 1);
    EXPECT_EQ(stderrText, c.message);
    // The rest of the result is untouched: no arguments, the default level although `-O1` was
    // given, and no buffer loaded. With an exit code set, these fields say nothing about the
    // command line.
    EXPECT_EQ(result->args.size(), 0u);
    EXPECT_EQ(result->options.optimizationLevel, 3u);
    EXPECT_EQ(sourceMgr.getNumBuffers(), 0u);
  }
}

TEST_F(CommonArgsTest, InputErrorsOfTheCommonParse) {
  // The rows below keep pointers into these strings, so they are named variables that live until
  // the loop has ended.
  std::string notZarn = dir.write("a.txt", "");
  std::string a = dir.write("a.zarn", "");
  std::string b = dir.write("b.zarn", "");
  std::string missing = dir.at("missing.zarn");
  std::string twoInputs =
      "too many input files, cannot process both '" + a + "' and '" + b + "'";
  const struct {
    Argv argv;
    // The first flag says whether the whole command line is parsed instead of stopping at the
    // input, the second whether an input is required. The defaults behave like true for both.
    CommonParseConfig config;
    // An empty message marks the missing file, whose error contains text of the operating system.
    // For that row only the file name is looked for.
    std::string message;
  } cases[] = {
      {{"-O1"}, {}, "no input file provided"},
      {{a.c_str(), b.c_str()}, {}, twoInputs},
      {{notZarn.c_str()},
       {},
       "cannot open '" + notZarn +
           "', since it does not appear to be a Zarn file (it does not end "
           "in '.zarn')"},
      {{missing.c_str()}, {}, ""},
      // Without the whole command line there must be an input to stop at.
      {{"-O1"}, {false, false}, "no input file provided"},
      {{a.c_str(), "-O9"},
       {},
       "invalid optimization level '9', expected number from 0-3 inclusive"},
      {{a.c_str(), "--mcmodel", "tiny"},
       {},
       "invalid mcmodel'tiny', expected one of: `small`, `medium` or "
       "`large`"},
  };
  for (const auto &c : cases) {
    llvm::SourceMgr fresh;
    // A loaded buffer stays in the source manager, so each row gets an empty one. The used one
    // ends up in `fresh` and is destroyed at the end of the iteration.
    std::swap(sourceMgr, fresh);
    ErrorOr<CommonParseResult> result = common(c.argv, c.config);
    ASSERT_FALSE(result) << c.argv.front();
    if (!c.message.empty())
      EXPECT_EQ(result.getError(), c.message);
    else
      EXPECT_THAT(result.getError(), HasSubstr("missing.zarn"));
  }
}

TEST_F(CommonArgsTest, TheInputBecomesTheMainBuffer) {
  std::string a = dir.write("a.zarn", "def main():\n    pass\n");
  ErrorOr<CommonParseResult> result = common({"-O1", a.c_str()});
  ASSERT_TRUE(result) << result.getError();
  EXPECT_FALSE(result->exitCode);
  ASSERT_EQ(sourceMgr.getNumBuffers(), 1u);
  // The source manager counts its buffers from 1, so 1 is the main file. The identifier is the
  // path as it was given.
  EXPECT_EQ(sourceMgr.getMemoryBuffer(1)->getBufferIdentifier(), a);
  EXPECT_EQ(sourceMgr.getMemoryBuffer(1)->getBuffer(),
            "def main():\n    pass\n");
  // Text diagnostics are the source manager's own.
  EXPECT_EQ(sourceMgr.getDiagHandler(), nullptr);
  EXPECT_EQ(result->options.optimizationLevel, 1u);
  // On success without an exit code the result also carries the target attribute, so callers need
  // not run the target stage themselves.
  EXPECT_TRUE(result->target);
  EXPECT_EQ(result->args.getLastArgValue(OPT_INPUT), a);
}

TEST_F(CommonArgsTest, JSONDiagnosticsGetTheirHandler) {
  std::string a = dir.write("a.zarn", "");
  ErrorOr<CommonParseResult> result =
      common({"--diagnostic-format=json", a.c_str()});
  ASSERT_TRUE(result) << result.getError();
  EXPECT_EQ(state.diagnosticFormat, DiagnosticFormat::JSON);
  // The text format leaves the handler null, as the previous test shows, so any handler here was
  // installed for JSON.
  EXPECT_NE(sourceMgr.getDiagHandler(), nullptr);
}

TEST_F(CommonArgsTest, WithoutRequiredInputTheLastOneGiven) {
  std::string a = dir.write("a.zarn", "a");
  std::string b = dir.write("b.zarn", "b");
  // The second flag is false, so a command line without any input succeeds and loads nothing.
  ErrorOr<CommonParseResult> none = common({"-O2"}, {true, false});
  ASSERT_TRUE(none) << none.getError();
  EXPECT_EQ(sourceMgr.getNumBuffers(), 0u);

  // When the input is optional, two files are not an error as they are when it is required. The
  // last one is used and the first is not loaded, which the single buffer with the content `b`
  // shows.
  ErrorOr<CommonParseResult> two =
      common({a.c_str(), b.c_str()}, {true, false});
  ASSERT_TRUE(two) << two.getError();
  ASSERT_EQ(sourceMgr.getNumBuffers(), 1u);
  EXPECT_EQ(sourceMgr.getMemoryBuffer(1)->getBuffer(), "b");
}

TEST_F(CommonArgsTest, WhatFollowsTheInputIsLeftAlone) {
  std::string a = dir.write("a.zarn", "");
  // The first flag is false, so parsing stops after the input. Neither the unknown `--bogus` nor
  // the invalid `-O9` behind it is read, which leaves them for the program that is going to run.
  ErrorOr<CommonParseResult> result =
      common({"-O1", a.c_str(), "--bogus", "-O9"}, {false, true});
  ASSERT_TRUE(result) << result.getError();
  EXPECT_FALSE(result->exitCode);
  EXPECT_EQ(stderrText, "");
  EXPECT_EQ(result->options.optimizationLevel, 1u);
  // Only `-O1` and the input itself are in the list.
  EXPECT_EQ(result->args.size(), 2u);

  // Before the input, an unknown option is still one.
  ErrorOr<CommonParseResult> before =
      common({"--bogus", a.c_str()}, {false, true});
  ASSERT_TRUE(before) << before.getError();
  // Stopping at the input does not relax the checks before it: the unknown option is printed and
  // becomes an exit code.
  EXPECT_EQ(before->exitCode, 1);
  EXPECT_EQ(stderrText, "kelvo: error: unrecognized argument '--bogus'\n");
}

TEST_F(CommonArgsTest, UnstableAPIWarningsAndTheLinkerPath) {
  std::string a = dir.write("a.zarn", "");
  ErrorOr<CommonParseResult> result = common(
      {"--warn-on-unstable-apis", "--lld-path", "/opt/ld.lld", a.c_str()});
  ASSERT_TRUE(result) << result.getError();
  EXPECT_TRUE(result->options.warnOnUnstableAPIs);
  // The linker path is not part of the options. It is read back through a newly opened
  // configuration, so the parse has to put it where `ZarnConfig::open` finds it.
  ErrorOr<BROX::ZarnConfig> config = BROX::ZarnConfig::open();
  ASSERT_TRUE(config) << config.getError();
  EXPECT_EQ(config->getLLDPath(), "/opt/ld.lld");

  // A second parse on the same state starts from defaults again, so the warning flag of the first
  // does not carry over.
  ErrorOr<CommonParseResult> plain = common({a.c_str()});
  ASSERT_TRUE(plain) << plain.getError();
  EXPECT_FALSE(plain->options.warnOnUnstableAPIs);
}

//===----------------------------------------------------------------------===//
// The CPU device
//===----------------------------------------------------------------------===//

TEST_F(CommonArgsTest, TheThreadCountBoundsTheDevice) {
  // A thread count of 0 means that none was given. The device options then keep the values that
  // the caller had set, here 5 and 7.
  Korvo::CPUDeviceOptions untouched;
  untouched.numThreads = 5;
  untouched.maxThreads = 7;
  configureCPUDeviceOptions(untouched, defaultOptions());
  EXPECT_EQ(untouched.numThreads, 5u);
  EXPECT_EQ(untouched.maxThreads, 7u);

  CompilationOptions options = defaultOptions();
  ASSERT_EQ(compilation({"--num-threads", "0x10"}, options), "");
  Korvo::CPUDeviceOptions bounded;
  bounded.numThreads = 3;
  configureCPUDeviceOptions(bounded, options);
  // A given count becomes the maximum and not the exact number: 0x10 gives a maximum of 16, and
  // the earlier count of 3 is reset to 0 so that it does not compete with the bound.
  EXPECT_EQ(bounded.numThreads, 0u);
  EXPECT_EQ(bounded.maxThreads, 16u);
}

//===----------------------------------------------------------------------===//
// The front end's invocation
//===----------------------------------------------------------------------===//

class InvokeZarnParserTest : public CommonArgsTest {
protected:
  using Callback = std::function<mlir::OwningOpRef<mlir::ModuleOp>(
      const BROX::LIT::ParserConfig &, unsigned call)>;

  /// Runs the invocation with `callback`; counts its calls and keeps the
  /// standard output and the error.
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>
  invoke(const Argv &argv, Callback callback,
         ParserOptionIDs parserIDs = getDriverTestOptionIDs().parser) {
    llvm::opt::InputArgList args = parse(argv);
    // Reset on each run, so `calls` describes the latest invocation only and tests can invoke
    // several times.
    calls = 0;
    testing::internal::CaptureStdout();
    // The options are the fixture's member, so a test prepares them before calling and can see
    // afterwards what the invocation changed. No device is passed. The parsed list is a local that
    // lives through the whole call.
    ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result = invokeZarnParser(
        state, args, options, context, /*device=*/nullptr, parserIDs,
        [&](const BROX::LIT::ParserConfig &config, mlir::TimingScope &) {
          // The counter is raised before the callback runs, so the first parse is call 1 and a
          // second parse after applied fix-its is call 2.
          return callback(config, ++calls);
        });
    stdoutText = testing::internal::GetCapturedStdout();
    return result;
  }

  // Ownership moves to the caller. The module refers to the fixture's context and must be
  // destroyed before it.
  mlir::OwningOpRef<mlir::ModuleOp> emptyModule() {
    return mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
  }

  CompilationOptions options = defaultOptions();
  unsigned calls = 0;
  std::string stdoutText;
};

TEST_F(InvokeZarnParserTest, BothFixItModesAtOnceAreRefused) {
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result = invoke(
      {"--experimental-fixit", "--experimental-export-fixit", "f.yaml"},
      [&](const BROX::LIT::ParserConfig &, unsigned) { return emptyModule(); });
  ASSERT_FALSE(result);
  EXPECT_EQ(std::string(result.getError()),
            "cannot use both --experimental-fixit and "
            "--experimental-export-fixit simultaneously");
  // The conflict is found before any parsing, so the user does not wait for a parse whose result
  // cannot be used.
  EXPECT_EQ(calls, 0u);
}

TEST_F(InvokeZarnParserTest, AFailedParseIsAnError) {
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result =
      invoke({}, [](const BROX::LIT::ParserConfig &, unsigned) {
        // A null module is how the callback signals failure. The invocation turns it into an error
        // with a fixed text, because the details have been reported as diagnostics by then.
        return mlir::OwningOpRef<mlir::ModuleOp>();
      });
  ASSERT_FALSE(result);
  EXPECT_EQ(std::string(result.getError()),
            "failed to parse the provided Zarn source module");
  EXPECT_EQ(calls, 1u);
}

TEST_F(InvokeZarnParserTest, TheParserConfigurationFollowsTheOptions) {
  const struct {
    Argv argv;
    std::function<void(const BROX::LIT::ParserConfig &)> check;
  } cases[] = {
      {{},
       [](const BROX::LIT::ParserConfig &config) {
         EXPECT_EQ(config.fixItHandler, nullptr);
         EXPECT_EQ(config.stripFilePrefix, "");
         EXPECT_FALSE(config.emitMLIRDiagnostics);
         EXPECT_FALSE(config.diagnoseMissingDocStrings);
         EXPECT_FALSE(config.excludePrecompiledPackages);
         EXPECT_TRUE(config.enableBuiltins);
         EXPECT_EQ(config.listener, nullptr);
         // The limit on notes has a default of 10, which the rows with unreadable counts below
         // fall back to.
         EXPECT_EQ(config.maxNotesPerDiagnostic, 10);
         EXPECT_EQ(config.docPathPrefix, "");
       }},
      {{"--diagnose-missing-doc-strings", "--disable-builtins",
        "-strip-file-prefix", "/src/", "--max-notes-per-diagnostic", "3"},
       [](const BROX::LIT::ParserConfig &config) {
         EXPECT_TRUE(config.diagnoseMissingDocStrings);
         EXPECT_FALSE(config.enableBuiltins);
         EXPECT_EQ(config.stripFilePrefix, "/src/");
         EXPECT_EQ(config.maxNotesPerDiagnostic, 3);
       }},
      // A count that does not read keeps the default, without a message.
      {{"--max-notes-per-diagnostic=many"},
       [](const BROX::LIT::ParserConfig &config) {
         EXPECT_EQ(config.maxNotesPerDiagnostic, 10);
       }},
      {{"--max-notes-per-diagnostic", "0x5"},
       [](const BROX::LIT::ParserConfig &config) {
         // This count is read as decimal only, so `0x5` does not read and the default stays.
         // `--num-threads`, by contrast, accepts a prefix.
         EXPECT_EQ(config.maxNotesPerDiagnostic, 10);
       }},
      {{"--max-notes-per-diagnostic", "99999999999"},
       [](const BROX::LIT::ParserConfig &config) {
         // The digits are valid, but the value does not fit in a 32-bit integer, which counts as
         // not readable.
         EXPECT_EQ(config.maxNotesPerDiagnostic, 10);
       }},
  };
  for (const auto &c : cases) {
    ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result =
        invoke(c.argv, [&](const BROX::LIT::ParserConfig &config, unsigned) {
          // The configuration points to the caller's own context and options and not to copies, so
          // a change made to the options during the invocation is visible to the parser.
          EXPECT_EQ(config.context, &context);
          EXPECT_EQ(config.options, &options);
          c.check(config);
          return emptyModule();
        });
    ASSERT_TRUE(result) << result.getError();
    EXPECT_TRUE(*result);
    // Without a fix-it option the invocation prints nothing, which keeps standard output free for
    // the subcommand's own result.
    EXPECT_EQ(stdoutText, "");
  }
}

TEST_F(InvokeZarnParserTest, ANegativeNoteCountIsRefusedBeforeParsing) {
  for (Argv argv : {Argv{"--max-notes-per-diagnostic", "-2"},
                    Argv{"-max-notes-per-diagnostic=-2"}}) {
    // A negative count does read as a number, so it is not ignored like `many` but refused, with
    // both the separate and the joined spelling.
    ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result =
        invoke(argv, [&](const BROX::LIT::ParserConfig &, unsigned) {
          return emptyModule();
        });
    ASSERT_FALSE(result);
    EXPECT_EQ(std::string(result.getError()),
              "--max-notes-per-diagnostic '-2' is negative; give a count of 0 "
              "or more");
  }
  EXPECT_EQ(calls, 0u);
}

TEST_F(InvokeZarnParserTest, SearchPathsAreReplacedOnlyWhenTheTableHasThem) {
  options.searchPaths = "/configured";
  auto check = [&](llvm::StringRef expected) {
    // `expected` is captured by value because it is a parameter of the outer lambda and would be
    // gone by the time the returned callback runs.
    return [&, expected](const BROX::LIT::ParserConfig &config, unsigned) {
      EXPECT_EQ(config.options->searchPaths, expected);
      return emptyModule();
    };
  };
  ParserOptionIDs without = getDriverTestOptionIDs().parser;
  // An ID of 0 stands for an option that the table lacks. The paths configured earlier then stay,
  // even though the command line names others.
  without.zarnSearchPaths = 0;
  ASSERT_TRUE(
      invoke({"-zarn-search-paths", "/x"}, check("/configured"), without));
  // The invocation writes the new paths into the options themselves. The next call therefore
  // starts from `/a,/b`, and the empty result there shows a real replacement and not a value that
  // was never set.
  ASSERT_TRUE(invoke({"-zarn-search-paths", "/a,/b"}, check("/a,/b")));
  // Present in the table but absent from the command line: empty.
  ASSERT_TRUE(invoke({}, check("")));
}

TEST_F(InvokeZarnParserTest, BitcodeLibrariesOfTheCommandLineAndPackages) {
  // Without libraries the module gets no list.
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> bare =
      invoke({}, [&](const BROX::LIT::ParserConfig &, unsigned) {
        return emptyModule();
      });
  ASSERT_TRUE(bare) << bare.getError();
  EXPECT_FALSE((**bare)->hasAttr("brox.llvm.bitcode.libs"));

  // The callback below parses packages and builds attributes of these dialects directly, and both
  // need the dialects to be loaded beforehand.
  context.loadDialect<BROX::LIT::LITDialect, BROX::BROXDialect>();
  // Wraps bytes as a one-dimensional tensor of unsigned 8-bit integers, one element per byte. The
  // blob is a copy on the heap, so the temporary list that is passed in need not outlive the call.
  auto resource = [&](llvm::StringRef name, llvm::ArrayRef<uint8_t> bytes) {
    auto type = mlir::RankedTensorType::get(
        {static_cast<int64_t>(bytes.size())},
        mlir::IntegerType::get(&context, 8, mlir::IntegerType::Unsigned));
    return mlir::DenseResourceElementsAttr::get(
        type, name,
        mlir::HeapAsmResourceBlob::allocateAndCopyInferAlign(bytes));
  };
  mlir::DenseResourceElementsAttr outerBitcode = resource("outer_bc", {1, 2});
  mlir::DenseResourceElementsAttr innerBitcode = resource("inner_bc", {3, 4});

  // The paths are set in the options directly, since reading `--bitcode-libs` belongs to the
  // compilation stage and not to this one.
  options.bitcodeLibPaths = {"first.bc", "second.bc"};
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result =
      invoke({}, [&](const BROX::LIT::ParserConfig &, unsigned) {
        mlir::OwningOpRef<mlir::ModuleOp> module =
            mlir::parseSourceString<mlir::ModuleOp>(
                "lit.package @outer {\n  lit.package @inner {\n  }\n}\n",
                &context);
        EXPECT_TRUE(module);
        // An expectation does not stop the test, so a failed parse has to return here before the
        // walk uses a null module.
        if (!module)
          return module;
        module->walk([&](BROX::LIT::PackageOp package) {
          package.setExternLLVMBitcodeModulesAttr(
              BROX::LIT::DenseResourceElementsArrayAttr::get(
                  &context, {package.getSymName() == "outer" ? outerBitcode
                                                             : innerBitcode}));
        });
        return module;
      });
  ASSERT_TRUE(result) << result.getError();
  auto libraries = (**result)->getAttrOfType<BROX::LLVMBitcodeLibArrayAttr>(
      "brox.llvm.bitcode.libs");
  ASSERT_TRUE(libraries);
  // Each pair holds a flag telling whether the library was used, and the library itself.
  llvm::SmallVector<std::pair<bool, mlir::Attribute>> pairs;
  libraries.externalize(pairs);
  // The command line's first, then the packages, inner before outer; none
  // used yet.
  ASSERT_EQ(pairs.size(), 4u);
  // Libraries from the command line are kept as their path, while those of packages are the
  // resource attributes with the bytes. Two paths and two packages make four entries.
  EXPECT_EQ(pairs[0].second, mlir::StringAttr::get(&context, "first.bc"));
  EXPECT_EQ(pairs[1].second, mlir::StringAttr::get(&context, "second.bc"));
  // The inner package comes first although it is nested in the outer one, which is the order of a
  // walk that visits children before their parent.
  EXPECT_EQ(pairs[2].second, innerBitcode);
  EXPECT_EQ(pairs[3].second, outerBitcode);
  for (const auto &[used, library] : pairs)
    EXPECT_FALSE(used);
}

TEST_F(InvokeZarnParserTest, DefinesBecomeTheModuleEnvironment) {
  auto module = [&](const BROX::LIT::ParserConfig &, unsigned) {
    return emptyModule();
  };
  // The expected environment is computed below from the same options, so both sides see level 2
  // rather than the default 3.
  options.optimizationLevel = 2;
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result =
      invoke({"-Dfoo=42", "-D", "bar"}, module);
  ASSERT_TRUE(result) << result.getError();
  // The invocation loads this dialect by itself before it creates the environment attribute, so
  // callers need not do so.
  EXPECT_NE(context.getLoadedDialect<BROX::BROXDialect>(), nullptr);
  ErrorOr<BROX::EnvAttr> expected =
      options.parseDefinesWithDefaults(&context, {"foo=42", "bar"});
  ASSERT_TRUE(expected) << expected.getError();
  // Attributes with equal content are one object in a context, so this compares all defines, those
  // of the user and the built-in ones.
  EXPECT_EQ((**result)->getAttr("brox.env"), *expected);

  // Without user defines the built-in ones are still there.
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> builtins = invoke({}, module);
  ASSERT_TRUE(builtins) << builtins.getError();
  EXPECT_TRUE((**builtins)->hasAttr("brox.env"));

  // A table without -D leaves the module without an environment.
  ParserOptionIDs withoutDefines = getDriverTestOptionIDs().parser;
  // The define given on the command line is then ignored, and the built-in defines are left out as
  // well, because the attribute is not set at all.
  withoutDefines.define = 0;
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> none =
      invoke({"-Dfoo=1"}, module, withoutDefines);
  ASSERT_TRUE(none) << none.getError();
  EXPECT_FALSE((**none)->hasAttr("brox.env"));
}

TEST_F(InvokeZarnParserTest, ABadDefineIsAnInternalError) {
  // The same duplicate is passed to the function directly to get its message. The check below then
  // fixes only the prefix and the fact that the inner text is kept, not its wording.
  ErrorOr<BROX::EnvAttr> direct =
      options.parseDefinesWithDefaults(&context, {"foo=1", "foo=2"});
  ASSERT_FALSE(direct);
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result =
      invoke({"-Dfoo=1", "-Dfoo=2"}, [&](const BROX::LIT::ParserConfig &,
                                         unsigned) { return emptyModule(); });
  ASSERT_FALSE(result);
  EXPECT_EQ(std::string(result.getError()),
            std::string("an internal error occurred when initializing the "
                        "Zarn MLIR module: ") +
                direct.getError());
}

/// What the import callback does on each call in a fix-it case.
enum class Parse { Fails, Succeeds, FailsWithFixIt, SucceedsWithFixIt };

// In this mode the first parse collects fix-its, which are written to the files, and a second
// parse checks the result. Success means a null module, since the run only edits sources. A parse
// error is reported from the second parse if fix-its were applied, and from the first if there
// were none.
TEST_F(InvokeZarnParserTest, ApplyingFixItsParsesTheFixedSourcesAgain) {
  const struct {
    const char *name;
    // `second` matters only in the rows that expect two calls. It never asks for a fix-it, because
    // the second parse gets no handler to register one with.
    Parse first, second;
    unsigned calls;
    const char *error; // empty: success with a null module
    const char *output;
    const char *fileAfter;
  } cases[] = {
      {"nothing to fix", Parse::Succeeds, Parse::Succeeds, 1, "",
       "No fixits to apply.\n", "abc\n"},
      {"errors without fix-its", Parse::Fails, Parse::Succeeds, 1,
       "failed to parse the provided Zarn source module", "", "abc\n"},
      {"fixed", Parse::FailsWithFixIt, Parse::Succeeds, 2, "",
       "Fixits applied.\n", "aBc\n"},
      {"still broken once fixed", Parse::FailsWithFixIt, Parse::Fails, 2,
       "failed to parse the provided Zarn source module", "Fixits applied.\n",
       "aBc\n"},
      {"warnings fixed", Parse::SucceedsWithFixIt, Parse::Succeeds, 2, "",
       "Fixits applied.\n", "aBc\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written anew for each case, since a case that applied its fix-it leaves `aBc`
    // behind.
    const llvm::MemoryBuffer *source = load("main.zarn", "abc\n");
    std::string path = source->getBufferIdentifier().str();
    ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result =
        invoke({"--experimental-fixit"},
               [&](const BROX::LIT::ParserConfig &config, unsigned call) {
                 Parse parse = call == 1 ? c.first : c.second;
                 if (call == 1) {
                   EXPECT_NE(config.fixItHandler, nullptr);
                 } else {
                   // The fixed sources are parsed without collecting fix-its.
                   EXPECT_EQ(config.fixItHandler, nullptr);
                   // By the time of the second parse the fixed text must be on disk, since that is
                   // what the parser is to read.
                   EXPECT_EQ(contents(path), "aBc\n");
                 }
                 // The fix-it replaces the range from offset 1 up to 2, the letter `b`, so `abc`
                 // becomes `aBc`. It is registered whether or not the parse succeeds, as warnings
                 // can carry fix-its too.
                 if (parse == Parse::FailsWithFixIt ||
                     parse == Parse::SucceedsWithFixIt)
                   config.fixItHandler->registerFixIt(source,
                                                      fixIt(source, 1, 2, "B"));
                 if (parse == Parse::Fails || parse == Parse::FailsWithFixIt)
                   return mlir::OwningOpRef<mlir::ModuleOp>();
                 return emptyModule();
               });
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(stdoutText, c.output);
    EXPECT_EQ(contents(path), c.fileAfter);
    if (*c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(std::string(result.getError()), c.error);
    } else {
      ASSERT_TRUE(result) << result.getError();
      // A success without a module: callers must test the module before they go on to compile it.
      EXPECT_FALSE(*result);
    }
  }
}

TEST_F(InvokeZarnParserTest, FixItsThatCannotBeAppliedAreAnError) {
  const llvm::MemoryBuffer *source = load("main.zarn", "abc\n");
  std::string path = source->getBufferIdentifier().str();
  // Edited after it was read: the fix-its must not overwrite that.
  dir.write("main.zarn", "xyz\n");
  // This captures standard error while `invoke` captures standard output. The two streams are
  // captured separately, so the captures can overlap.
  testing::internal::CaptureStderr();
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result = invoke(
      {"--experimental-fixit"},
      [&](const BROX::LIT::ParserConfig &config, unsigned) {
        config.fixItHandler->registerFixIt(source, fixIt(source, 1, 2, "B"));
        return mlir::OwningOpRef<mlir::ModuleOp>();
      });
  std::string stderrOutput = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(result);
  // The parse failed as well, but the error names the file that was left alone, since that is what
  // the user has to act on.
  EXPECT_EQ(std::string(result.getError()),
            "not every fix-it was applied; file left unchanged: '" + path +
                "'");
  EXPECT_THAT(stderrOutput, HasSubstr("the file changed after it was read"));
  // There is no second parse when a fix-it could not be applied, as the sources would not be the
  // fixed ones.
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(stdoutText, "");
  EXPECT_EQ(contents(path), "xyz\n");
}

TEST_F(InvokeZarnParserTest, ExportedFixItsAreNamedAndTheCompilationGoesOn) {
  const llvm::MemoryBuffer *source = load("main.zarn", "abc\n");
  std::string yaml = dir.at("fixes.yaml");
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> result = invoke(
      {"--experimental-export-fixit", yaml.c_str()},
      [&](const BROX::LIT::ParserConfig &config, unsigned) {
        EXPECT_NE(config.fixItHandler, nullptr);
        config.fixItHandler->registerFixIt(source, fixIt(source, 1, 2, "B"));
        return emptyModule();
      });
  ASSERT_TRUE(result) << result.getError();
  // Unlike applying, exporting leaves the sources as they are, so the module of the only parse is
  // returned and the compilation can continue with it.
  EXPECT_TRUE(*result);
  EXPECT_EQ(calls, 1u);
  // The command names the folder of the YAML file and not the file, because
  // `clang-apply-replacements` takes a directory to search.
  EXPECT_EQ(stdoutText, "Fix-its exported to: " + yaml +
                            "\nApply with: 'clang-apply-replacements " +
                            dir.path().str() + "'\n");
  EXPECT_THAT(contents(yaml), HasSubstr("ReplacementText: B"));
  EXPECT_EQ(contents(source->getBufferIdentifier()), "abc\n");

  // The export's own error passes through.
  std::string nowhere = dir.at("missing/fixes.yaml");
  // The callback returns a valid module, yet the failed export turns the whole invocation into an
  // error, and the message about a successful export is not printed.
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> failed = invoke(
      {"--experimental-export-fixit", nowhere.c_str()},
      [&](const BROX::LIT::ParserConfig &config, unsigned) {
        config.fixItHandler->registerFixIt(source, fixIt(source, 1, 2, "B"));
        return emptyModule();
      });
  ASSERT_FALSE(failed);
  EXPECT_EQ(std::string(failed.getError()), "Error writing YAML file '" +
                                                nowhere + "': no folder '" +
                                                dir.at("missing") + "'");
  EXPECT_EQ(stdoutText, "");
}

} // namespace
