//===- CompilationOptionsTest.cpp - The options record of a compilation ---===//

#include "BROX/ToolCommon/CompilationOptions.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "Dialect/BROX/IR/BROXDialect.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/TargetParser/Host.h"

#include "gtest/gtest.h"

#include <cstdlib>

using namespace Q;
using namespace Q::BROX;

namespace {

using Options = CompilationOptions;

/// The record the drivers start from.
Options driverOptions(std::string triple = llvm::sys::getDefaultTargetTriple(),
                      std::string cpu = llvm::sys::getHostCPUName().str()) {
  // The arguments are positional. The accelerator test at the end of this file spells out the same
  // list, so a change to the constructor's parameters has to be made in both places.
  return Options(3, Options::DebugInfoLevel::None, std::nullopt,
                 Sanitizers::None, std::move(triple), std::move(cpu), "", "",
                 20, false, Options::ErrorVerboseLevel::SimpleParams,
                 4294967295u, Options::DebugInfoLanguage::Zarn, "", {});
}

std::string printed(const Options &options) {
  std::string text;
  llvm::raw_string_ostream os(text);
  options.print(os);
  return text;
}

// The printed text names just three fields: a debug level of None, no sanitizers and an empty
// accelerator are left out, while the relocation model and the language appear even when nothing
// was changed. 32858 is how the Zarn language prints. The checks after it cover fields that
// `driverOptions` does not pass, so they pin the record's own defaults.
TEST(CompilationOptionsTest, DriverDefaults) {
  Options options = driverOptions();
  EXPECT_EQ(printed(options),
            "CompilationOptions { optimizationLevel: 3, relocModel: pic, "
            "debugInfoLang: 32858 }");
  EXPECT_EQ(options.fpMode, FpMode::ContractFast);
  EXPECT_EQ(options.relocModel, llvm::Reloc::PIC_);
  EXPECT_EQ(options.loopUnrollingWarnThreshold, 65536);
  EXPECT_EQ(options.cacheBaseExtra, "zarn");
  EXPECT_TRUE(options.enablePerFunctionCodegen);
  EXPECT_FALSE(options.enableLLVMPerFunctionSplitting);
  EXPECT_EQ(options.offloadEmitAs, EmitAs::Asm);
  EXPECT_FALSE(options.codeModel);
  EXPECT_FALSE(options.largeDataThreshold);
}

TEST(CompilationOptionsTest, PrintTable) {
  struct Case {
    const char *what;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*change)(Options &);
    const char *text;
  };
  // Each row gives the whole text, so it fixes the order of the fields as well as their spelling.
  // A debug-at level without a name, such as 7, keeps its key and prints an empty value instead of
  // stopping the process.
  const Case cases[] = {
      {"debug synthetic",
       [](Options &o) { o.debugLevel = Options::DebugInfoLevel::Synthetic; },
       "CompilationOptions { optimizationLevel: 3, debugLevel: synthetic, "
       "relocModel: pic, debugInfoLang: 32858 }"},
      {"debug line tables",
       [](Options &o) { o.debugLevel = Options::DebugInfoLevel::LineTables; },
       "CompilationOptions { optimizationLevel: 3, debugLevel: line-tables, "
       "relocModel: pic, debugInfoLang: 32858 }"},
      {"debug full",
       [](Options &o) { o.debugLevel = Options::DebugInfoLevel::Full; },
       "CompilationOptions { optimizationLevel: 3, debugLevel: full, "
       "relocModel: pic, debugInfoLang: 32858 }"},
      {"debug at llvm",
       [](Options &o) { o.debugAtLevel = Options::DebugAtLevel::LLVM; },
       "CompilationOptions { optimizationLevel: 3, debugAtLevel: llvm, "
       "relocModel: pic, debugInfoLang: 32858 }"},
      {"debug at unnamed level",
       [](Options &o) { o.debugAtLevel = Options::DebugAtLevel(7); },
       "CompilationOptions { optimizationLevel: 3, debugAtLevel: , "
       "relocModel: pic, debugInfoLang: 32858 }"},
      {"both sanitizers",
       [](Options &o) {
         // Set as thread and address but printed as `address thread`: the printer decides the
         // order, and a space separates the two because the comma separates fields.
         o.sanitizers = Sanitizers::Thread | Sanitizers::Address;
       },
       "CompilationOptions { optimizationLevel: 3, sanitizers: address "
       "thread, relocModel: pic, debugInfoLang: 32858 }"},
      {"thread sanitizer",
       [](Options &o) { o.sanitizers = Sanitizers::Thread; },
       "CompilationOptions { optimizationLevel: 3, sanitizers: thread, "
       "relocModel: pic, debugInfoLang: 32858 }"},
      {"static, C, threads, level 7",
       [](Options &o) {
         // The order of assignment does not matter either; `numThreads` is set before the level
         // and printed last. Level 7 is printed as given, although code generation treats levels
         // above 3 like 3.
         o.relocModel = llvm::Reloc::Static;
         o.debugInfoLang = Options::DebugInfoLanguage::C;
         o.numThreads = 8;
         o.optimizationLevel = 7;
       },
       "CompilationOptions { optimizationLevel: 7, relocModel: static, "
       "debugInfoLang: 2, numThreads: 8 }"},
      {"accelerator", [](Options &o) { o.targetAccelerator = "gfx90a"; },
       "CompilationOptions { optimizationLevel: 3, relocModel: pic, "
       "targetAccelerator: gfx90a, debugInfoLang: 32858 }"},
      {"fields that are not printed",
       [](Options &o) {
         // The first four fields must leave no trace in the text. The relocation model is changed
         // too, to show that the print still follows the record.
         o.saveTempsPrefix = "/tmp/x";
         o.targetABI = "lp64";
         o.verboseOutput = true;
         o.emissionOptions = "-x";
         o.relocModel = llvm::Reloc::ROPI_RWPI;
       },
       "CompilationOptions { optimizationLevel: 3, relocModel: ropi-rwpi, "
       "debugInfoLang: 32858 }"},
  };
  for (const Case &c : cases) {
    // A fresh record for each row, so that no change carries over into the next one.
    Options options = driverOptions();
    c.change(options);
    EXPECT_EQ(printed(options), c.text) << c.what;
  }
}

// The list of bitcode libraries is copied with its contents: after the copy gets `b.bc`, the
// source still has one entry and the copy two. The move then has to carry both entries along.
// `copy` is not read again after that.
TEST(CompilationOptionsTest, CopiesAreIndependent) {
  Options options = driverOptions();
  options.bitcodeLibPaths.push_back("a.bc");
  Options copy = options;
  copy.bitcodeLibPaths.push_back("b.bc");
  copy.targetCPU = "other";
  EXPECT_EQ(options.bitcodeLibPaths.size(), 1u);
  EXPECT_NE(options.targetCPU, "other");
  Options moved = std::move(copy);
  EXPECT_EQ(moved.bitcodeLibPaths.size(), 2u);
}

TEST(CompilationOptionsTest, Levels) {
  Options options = driverOptions();
  // 9 stands for the values above the highest named level: they map to Aggressive like 3 and are
  // not an error.
  const std::pair<unsigned, llvm::CodeGenOptLevel> levels[] = {
      {0, llvm::CodeGenOptLevel::None},
      {1, llvm::CodeGenOptLevel::Less},
      {2, llvm::CodeGenOptLevel::Default},
      {3, llvm::CodeGenOptLevel::Aggressive},
      {9, llvm::CodeGenOptLevel::Aggressive}};
  for (auto [level, codegen] : levels) {
    options.optimizationLevel = level;
    EXPECT_EQ(options.getCodeGenOptLevel(), codegen) << level;
  }
  // Synthetic and LineTables end in the same LLVM kind, so code that must tell them apart has to
  // read `debugLevel` itself.
  const std::pair<Options::DebugInfoLevel,
                  llvm::DICompileUnit::DebugEmissionKind>
      kinds[] = {
          {Options::DebugInfoLevel::None, llvm::DICompileUnit::NoDebug},
          {Options::DebugInfoLevel::Synthetic,
           llvm::DICompileUnit::LineTablesOnly},
          {Options::DebugInfoLevel::LineTables,
           llvm::DICompileUnit::LineTablesOnly},
          {Options::DebugInfoLevel::Full, llvm::DICompileUnit::FullDebug}};
  for (auto [level, kind] : kinds) {
    options.debugLevel = level;
    EXPECT_EQ(options.getDIEmissionKind(), kind);
  }
}

// In contrast to printing an unnamed debug-at level, asking for the emission kind of an unknown
// debug level ends the process. GoogleTest runs suites whose names end in DeathTest before the
// others.
TEST(CompilationOptionsDeathTest, UnknownDebugLevel) {
  Options options = driverOptions();
  options.debugLevel = Options::DebugInfoLevel(9);
  EXPECT_DEATH((void)options.getDIEmissionKind(), "unhandled debug level");
}

class DefinesTest : public ::testing::Test {
protected:
  // MLIR needs the dialect loaded in the context before its attributes and types, such as
  // `!brox.string`, can be created there.
  DefinesTest() { context.loadDialect<BROXDialect>(); }

  /// The names of the environment in insertion order, with their values
  /// printed.
  std::vector<std::string> defines(const Options &options,
                                   std::vector<std::string> extra) {
    ErrorOr<EnvAttr> env =
        options.parseDefinesWithDefaults(&context, std::move(extra));
    // A failure is recorded and an empty list returned, so a caller that indexes the result must
    // check its size with ASSERT first.
    EXPECT_TRUE(env) << (env ? "" : env.getError());
    std::vector<std::string> out;
    if (!env)
      return out;
    for (mlir::NamedAttribute entry : env->getValues()) {
      std::string text;
      llvm::raw_string_ostream os(text);
      // The value is printed together with its type, so the expected texts also check that numbers
      // become `index` and strings `!brox.string`.
      os << entry.getName().getValue() << "=" << entry.getValue();
      out.push_back(text);
    }
    return out;
  }

  mlir::MLIRContext context;
};

// One define from the user and three built-in ones make four. `USER` sorts first because `U` comes
// before `_` in ASCII. `__SANITIZE_ADDRESS` is defined as 0 when the sanitizer is off rather than
// left out, so source code can read it in either case.
TEST_F(DefinesTest, BuiltInDefinesComeFirst) {
  Options options = driverOptions();
  options.optimizationLevel = 0;
  options.debugLevel = Options::DebugInfoLevel::Full;
  std::vector<std::string> got = defines(options, {"USER=5"});
  ASSERT_EQ(got.size(), 4u);
  // The dictionary sorts by name; the values show what each define became.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got[0], "USER=5 : index");
  EXPECT_EQ(got[1], "__DEBUG_LEVEL=\"full\" : !brox.string");
  EXPECT_EQ(got[2], "__OPTIMIZATION_LEVEL=0 : index");
  EXPECT_EQ(got[3], "__SANITIZE_ADDRESS=0 : index");
}

// Synthetic debug information adds no `__DEBUG_LEVEL`, which leaves two defines; switching the
// same record to line tables adds it and gives three. Optimization level 5 arrives unchanged,
// without being lowered to 3.
TEST_F(DefinesTest, DebugLevelsAndSanitizer) {
  Options options = driverOptions();
  options.sanitizers = Sanitizers::Address;
  options.optimizationLevel = 5;
  options.debugLevel = Options::DebugInfoLevel::Synthetic;
  std::vector<std::string> got = defines(options, {});
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "__OPTIMIZATION_LEVEL=5 : index");
  EXPECT_EQ(got[1], "__SANITIZE_ADDRESS=1 : index");
  options.debugLevel = Options::DebugInfoLevel::LineTables;
  got = defines(options, {});
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "__DEBUG_LEVEL=\"line-tables\" : !brox.string");
}

// A user define cannot replace a built-in one; the clash is an error even though the built-in
// value was never written by the user.
TEST_F(DefinesTest, RepeatingABuiltInFails) {
  Options options = driverOptions();
  ErrorOr<EnvAttr> env = options.parseDefinesWithDefaults(
      &context, std::vector<std::string>{"__OPTIMIZATION_LEVEL=1"});
  ASSERT_FALSE(env);
  llvm::StringRef message = env.getError();
  // The quote is not closed right after the name in this check, so the message may put more text
  // inside the quotes.
  EXPECT_TRUE(message.starts_with("'__OPTIMIZATION_LEVEL")) << message.str();
  EXPECT_TRUE(message.ends_with("' was defined more than once"))
      << message.str();
}

TEST(CompilationOptionsTest, DefaultCPU) {
  llvm::Triple host(llvm::sys::getDefaultTargetTriple());
  // An empty CPU on the host's architecture becomes the host CPU.
  Options options = driverOptions(host.str(), "");
  // Skipped on a 32-bit ARM host, where the default of the traits takes precedence over the host
  // CPU, as the next case shows.
  if (!host.isARM())
    EXPECT_EQ(options.targetCPU, llvm::sys::getHostCPUName().str());
  // The traits' own default wins.
  Options arm = driverOptions("armv7a-unknown-linux-gnueabihf", "");
  // Holds on an ARM host too, since the traits are asked before the host CPU is considered.
  EXPECT_EQ(arm.targetCPU, "generic");
  // No traits and another architecture: empty.
  Options other = driverOptions(host.getArch() == llvm::Triple::wasm32
                                    ? "wasm64-unknown-unknown"
                                    : "wasm32-unknown-unknown",
                                "");
  // The triple is chosen to differ from the host: wasm64 if this runs on wasm32, otherwise wasm32.
  // With the host's own architecture the host CPU would be filled in.
  EXPECT_EQ(other.targetCPU, "");
  // A given CPU is kept.
  Options given = driverOptions(host.str(), "znver4");
  EXPECT_EQ(given.targetCPU, "znver4");
}

TEST(CompilationOptionsTest, CrossCompilation) {
  // The triple of the running process, not the default target, because the question is whether the
  // generated code can run here.
  llvm::Triple host(llvm::sys::getProcessTriple());
  EXPECT_FALSE(driverOptions(host.str(), "").isCrossCompilation());
  // Another vendor or environment still runs here.
  llvm::Triple vendor = host;
  vendor.setVendor(llvm::Triple::UnknownVendor);
  EXPECT_FALSE(driverOptions(vendor.str(), "").isCrossCompilation());
  llvm::Triple arch = host;
  // Picks an architecture the host does not have: x86_64 on aarch64, aarch64 everywhere else. The
  // system below is chosen in the same way. Each triple starts from the unchanged host, so exactly
  // one component differs.
  arch.setArch(host.getArch() == llvm::Triple::aarch64 ? llvm::Triple::x86_64
                                                       : llvm::Triple::aarch64);
  EXPECT_TRUE(driverOptions(arch.str(), "").isCrossCompilation());
  llvm::Triple os = host;
  os.setOS(host.getOS() == llvm::Triple::Win32 ? llvm::Triple::Linux
                                               : llvm::Triple::Win32);
  EXPECT_TRUE(driverOptions(os.str(), "").isCrossCompilation());
}

TEST(CompilationOptionsTest, OverrideExported) {
  EXPECT_FALSE(overrideExported(llvm::Triple("x86_64-unknown-linux-gnu")));
  EXPECT_FALSE(overrideExported(llvm::Triple("wasm32-unknown-unknown")));
  // The overload for options is given the default target triple, so this result depends on the
  // machine that runs the test.
  EXPECT_FALSE(overrideExported(driverOptions()));
}

// Relies on the process-wide filter being empty, which is why the next test clears it again at its
// end.
TEST(CompilationOptionsTest, DebugTypeFilterLetsAllThroughWhenEmpty) {
  EXPECT_TRUE(isCurrentDebugTypeLevel("llvm-module-split", 0));
  EXPECT_TRUE(isCurrentDebugTypeLevel("brox-compiler", 99));
}

TEST(CompilationOptionsTest, DebugTypeListSetsTheFilter) {
  EXPECT_FALSE(debugFlag);
  // Blanks around an entry and empty entries are ignored. `brox-sccp:2` lets levels up to and
  // including 2 through, an entry without a number lets every level through, and a type that is
  // not listed is refused even at level 0.
  ASSERT_TRUE(setCurrentDebugTypes("stack-reuse, brox-sccp:2,,"));
  EXPECT_TRUE(isCurrentDebugTypeLevel("stack-reuse", 0));
  EXPECT_TRUE(isCurrentDebugTypeLevel("stack-reuse", 1000));
  EXPECT_TRUE(isCurrentDebugTypeLevel("brox-sccp", 2));
  EXPECT_FALSE(isCurrentDebugTypeLevel("brox-sccp", 3));
  EXPECT_FALSE(isCurrentDebugTypeLevel("brox-compiler", 0));
  // The switch stays off until a driver turns it on.
  EXPECT_FALSE(isDebugOutputEnabled("stack-reuse"));
  // Output needs both the switch and the filter: `stack-reuse` passes now, while `brox-compiler`
  // is still held back by the list.
  debugFlag = true;
  EXPECT_TRUE(isDebugOutputEnabled("stack-reuse"));
  EXPECT_FALSE(isDebugOutputEnabled("brox-compiler"));
  // The switch is global, so it is put back for the tests that follow.
  debugFlag = false;

  struct BadList {
    const char *list;
    const char *message;
  };
  // An entry without a name is reported with the whole list, a wrong level with just its own
  // entry. In `a,:1` the first entry is valid, yet the list is refused as a whole. An empty level
  // after the colon is an error and does not mean "no limit".
  const BadList bad[] = {
      {"a,:1", "debug type list 'a,:1' has an entry without a name; write "
               "'type' or 'type:level'"},
      {"a:x", "debug level 'x' of debug type 'a' is not a non-negative "
              "number"},
      {"a:-1", "debug level '-1' of debug type 'a' is not a non-negative "
               "number"},
      {"a:", "debug level '' of debug type 'a' is not a non-negative number"},
  };
  for (const BadList &entry : bad) {
    ErrorOrSuccess result = setCurrentDebugTypes(entry.list);
    ASSERT_FALSE(result) << entry.list;
    EXPECT_STREQ(result.getError(), entry.message);
    // A refused list leaves the filter as it was.
    EXPECT_FALSE(isCurrentDebugTypeLevel("brox-compiler", 0));
  }

  // An empty list removes the filter, which also restores the state other tests expect.
  ASSERT_TRUE(setCurrentDebugTypes(""));
  EXPECT_TRUE(isCurrentDebugTypeLevel("brox-compiler", 99));
}

// An accelerator without QEL is reported where a target machine or an object
// compiler is made, never by stopping the process here.
TEST(CompilationOptionsTest, AcceleratorWithoutQelDoesNotStop) {
  Testing::ScopedTempDir root{"noqel"};
  Testing::ScopedEnvironment env;
  // The folder holds no QEL, so none can be found there. It is set before the child starts, which
  // inherits it.
  env.set("VANTREL_QEL_PACKAGE_ROOT", root.path());
  // The first record only lends its target triple. The child reaches exit code 0 only if the
  // constructor returns and has kept the accelerator's name; a stop inside it would end the child
  // differently.
  EXPECT_EXIT(
      {
        Options options = driverOptions();
        options =
            Options(3, Options::DebugInfoLevel::None, std::nullopt,
                    Sanitizers::None, options.targetTriple, "", "", "gfx90a",
                    20, false, Options::ErrorVerboseLevel::SimpleParams, 1,
                    Options::DebugInfoLanguage::Zarn, "", {});
        std::exit(options.targetAccelerator == "gfx90a" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
