//===- LowerToLLVMTest.cpp - From LLVM-dialect modules to LLVM IR ---------===//

#include "BROX/Compiler/LowerToLLVM.h"

#include "CompilerTestUtils.h"
#include "ObjectCompilerFixture.h"

#include "Dialect/BROX/ToLLVM/Passes.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// Checks the way from LLVM-dialect modules to LLVM IR: the printed text of the lowering pipeline,
// the table of named passes it draws on, and a compiler object that translates and optimises. The
// compiler tests parse a module, create a compiler from options, then compare the resulting IR or
// the exact error text. The table is shared by the whole process, so a test that replaces an entry
// puts it back before an assertion can leave the test. Tests that need an untouched table run in a
// fresh process.
constexpr const char *kModule = R"mlir(
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
  llvm.func @external(i64) -> i64
  llvm.func @answer() -> i64 {
    %0 = llvm.mlir.constant(40 : i64) : i64
    %1 = llvm.mlir.constant(2 : i64) : i64
    %2 = llvm.add %0, %1 : i64
    llvm.return %2 : i64
  }
} loc("/some/folder/cell.zarn":3:1)
)mlir";

class LowerToLLVMTest : public CompilerTesting::ObjectCompilerFixture {
protected:
  // The parser can read `llvm.func` and the other operations only when the context knows their
  // dialect.
  LowerToLLVMTest() { mlirContext.loadDialect<mlir::LLVM::LLVMDialect>(); }

  // Returns a null reference when the text does not parse. The module lives in the fixture's
  // `mlirContext`.
  mlir::OwningOpRef<mlir::ModuleOp> parse(llvm::StringRef text = kModule) {
    return mlir::parseSourceString<mlir::ModuleOp>(text, &mlirContext);
  }
};

TEST_F(LowerToLLVMTest, OptionsRecord) {
  LowerToLLVMOptions defaults;
  EXPECT_EQ(defaults.optimizationLevel, 3u);
  EXPECT_EQ(defaults.debugLevel, DebugInfo::EmissionKind::None);
  EXPECT_FALSE(defaults.debugAt.hasValue());
  EXPECT_EQ(defaults.globalCtorFnName, "broxGlobalCtor");
  EXPECT_EQ(defaults.globalDtorFnName, "broxGlobalDtor");
  LowerToLLVMOptions given(0, DebugInfo::EmissionKind::Full,
                           CompilationOptions::DebugAtLevel::LLVM,
                           CompilationOptions::DebugInfoLanguage::C);
  // Options print as `name=value`, with enum values under their textual names: `Full` becomes
  // "full" and `DebugAtLevel::LLVM` becomes "llvm".
  std::string text;
  llvm::raw_string_ostream os(text);
  given.print(os);
  EXPECT_NE(text.find("optimization-level=0"), std::string::npos) << text;
  EXPECT_NE(text.find("debug-level=full"), std::string::npos) << text;
  EXPECT_NE(text.find("debug-at=llvm"), std::string::npos) << text;
  EXPECT_NE(text.find("debug-info-language=C"), std::string::npos) << text;
}

TEST_F(LowerToLLVMTest, PipelineOrderAndPlacement) {
  // Two settings differ between the levels. Level 0 prints `forward-empty-arms=false` and
  // `tradeoff-perf=true`; level 2 swaps both.
  for (unsigned level : {0u, 2u}) {
    // With explicit nesting, a function pass added at the wrong level is an error instead of being
    // nested silently. The pipeline builder must therefore do the nesting itself, and the
    // `llvm.func(...)` groups below show where it did.
    mlir::PassManager pm(&mlirContext, "any",
                         mlir::OpPassManager::Nesting::Explicit);
    LowerToLLVMOptions options(level, DebugInfo::EmissionKind::None,
                               std::nullopt,
                               CompilationOptions::DebugInfoLanguage::Zarn);
    ASSERT_TRUE(buildLowerToLLVMPipeline(pm, options));
    std::string text;
    llvm::raw_string_ostream os(text);
    pm.printAsTextualPipeline(os);
    // Neighbouring function passes share one `llvm.func(...)` group, and a module pass between
    // them ends it. The comparison is exact, down to the two spaces after the brace of
    // `canonicalize`.
    std::string expected =
        std::string("any(lower-brox-to-llvm{global-ctor-fn-name="
                    "broxGlobalCtor global-dtor-fn-name=broxGlobalDtor},"
                    "llvm.func(brox-verifier{use-mlir-verifier-only=false}),"
                    "lower-runtime-closures,"
                    "llvm.func(legalize-pop-operations),"
                    "lower-global-pop-to-llvm,"
                    "llvm.func(lower-pop-to-llvm,"
                    "lower-control-flow{forward-empty-arms=") +
        (level == 0 ? "false" : "true") +
        "},reconcile-unrealized-casts,lower-suspension-points,"
        "canonicalize{  max-iterations=10 max-num-rewrites=-1 "
        "region-simplify=disabled test-convergence=false "
        "top-down=false},cse),"
        "target-specific-llvm-lowering,"
        "convert-debuginfo-to-llvm{tradeoff-perf=" +
        (level == 0 ? "true" : "false") + "})";
    EXPECT_EQ(text, expected);
  }
}

TEST_F(LowerToLLVMTest, PassesOfEveryBuildAreNotInTheTable) {
  // All five appear in the pipeline text above, although the table does not list them.
  for (llvm::StringRef name :
       {"lower-runtime-closures", "legalize-pop-operations",
        "lower-global-pop-to-llvm", "lower-pop-to-llvm", "lower-control-flow"})
    EXPECT_FALSE(llvm::is_contained(getLoweringPassNames(), name))
        << name.str();
}

// In a fresh process, before any registration, the table holds every pass
// of the pipeline itself: the core lowering, the verifier, the suspension
// points and the target's late passes.
TEST(LowerToLLVMTableTest, CoreLoweringNeedsNoRegistration) {
  // The "threadsafe" style starts the test program again for the child instead of only forking.
  // The child's table is therefore free of what earlier tests registered.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mlir::MLIRContext context;
        mlir::PassManager pm(&context);
        ErrorOrSuccess built =
            buildLowerToLLVMPipeline(pm, LowerToLLVMOptions());
        std::exit(built ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

/// Records the class name of every pass that runs.
struct PassNames : public mlir::PassInstrumentation {
  explicit PassNames(std::vector<std::string> &names) : names(names) {}
  // Runs before each pass on each operation, so a function pass is recorded once per function and
  // names can repeat. Users should look for a name, not compare the whole list.
  void runBeforePass(mlir::Pass *pass, mlir::Operation *) override {
    names.push_back(pass->getName().str());
  }
  std::vector<std::string> &names;
};

// In a fresh process, where nothing was registered before, every pass of
// the table is the real one the table makes.
TEST(LowerToLLVMTableTest, TableMakesTheRealPasses) {
  // The child's exit code tells which step failed: 3 when the pipeline was not built, 4 when the
  // module did not parse or the passes failed, and 5 when an expected class never ran.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        mlir::MLIRContext context;
        context.loadDialect<mlir::LLVM::LLVMDialect>();
        mlir::PassManager pm(&context);
        if (!buildLowerToLLVMPipeline(pm, LowerToLLVMOptions()))
          std::exit(3);
        std::vector<std::string> names;
        pm.addInstrumentation(std::make_unique<PassNames>(names));
        mlir::OwningOpRef<mlir::ModuleOp> module =
            mlir::parseSourceString<mlir::ModuleOp>(kModule, &context);
        if (!module || mlir::failed(pm.run(*module)))
          std::exit(4);
        for (const char *real :
             {"LowerBROXToLLVM", "BROXVerifierPass", "LowerGlobalPOPToLLVM",
              "LowerPOPToLLVM", "LowerSuspensionPoints",
              "TargetSpecificLLVMLowering"})
          if (!llvm::is_contained(names, real))
            std::exit(5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

/// The core lowering as the table makes it.
std::unique_ptr<mlir::Pass>
makeCoreLowering(const LowerToLLVMOptions &options) {
  // Carries over just the two function names; the other options of the lowering keep their
  // defaults.
  LowerBROXToLLVMOptions names;
  names.globalCtorFnName = options.globalCtorFnName;
  names.globalDtorFnName = options.globalDtorFnName;
  return createLowerBROXToLLVM(names);
}

/// Puts the table's own suspension lowering back after a test replaced it.
void restoreSuspensionLowering() {
  // Registering under a name that is already taken replaces its entry, which is how the tests swap
  // passes in and out.
  registerLoweringPass(
      "lower-suspension-points",
      [](const LowerToLLVMOptions &) { return createLowerSuspensionPoints(); });
}

TEST_F(LowerToLLVMTest, MissingPassIsAnError) {
  // A null maker leaves the name without a pass, as in a build that lacks it.
  registerLoweringPass("lower-suspension-points", nullptr);
  mlir::PassManager pm(&mlirContext);
  ErrorOrSuccess built = buildLowerToLLVMPipeline(pm, LowerToLLVMOptions());
  // Comes before the assertion, which returns from the test when it fails and would leave the
  // entry broken for later tests.
  restoreSuspensionLowering();
  ASSERT_FALSE(built);
  EXPECT_STREQ(
      built.getError(),
      "the lowering pass 'lower-suspension-points' is not available in "
      "this build");
}

TEST_F(LowerToLLVMTest, TranslatesWithNamesAndSanitizers) {
  // The core lowering is made with the JIT's names of the global init and
  // deinit functions.
  auto names = std::make_shared<std::pair<std::string, std::string>>();
  // Records the names it is given and then makes the real pass, so that the translation below
  // still works. The pair is shared because the table keeps the lambda, which holds its own
  // reference to it.
  registerLoweringPass(
      "lower-brox-to-llvm", [names](const LowerToLLVMOptions &options) {
        *names = {options.globalCtorFnName, options.globalDtorFnName};
        return makeCoreLowering(options);
      });
  CompilationOptions options = CompilerTesting::hostOptions(0);
  options.sanitizers = Sanitizers::Address | Sanitizers::Thread;
  auto compiler = create(options);
  ASSERT_TRUE(compiler) << compiler.getError();
  mlir::OwningOpRef<mlir::ModuleOp> module = parse();
  ASSERT_TRUE(module);
  llvm::LLVMContext llvmContext;
  auto translated = (*compiler)->lowerAllFuncsToLLVM(llvmContext, *module);
  // Restored before the result is checked, for an early return would leave the recording lambda in
  // the table.
  registerLoweringPass("lower-brox-to-llvm", makeCoreLowering);
  ASSERT_TRUE(translated) << translated.getError();
  llvm::Module &m = **translated;
  // The identifier is the last part of the path in the module's location: "/some/folder/cell.zarn"
  // gives "cell.zarn".
  EXPECT_EQ(m.getModuleIdentifier(), "cell.zarn");
  llvm::Function *answer = m.getFunction("answer");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->hasFnAttribute(llvm::Attribute::SanitizeAddress));
  EXPECT_TRUE(answer->hasFnAttribute(llvm::Attribute::SanitizeThread));
  // `external` is only declared. It has no body to instrument, so it gets no sanitizer attribute.
  llvm::Function *external = m.getFunction("external");
  ASSERT_TRUE(external);
  EXPECT_FALSE(external->hasFnAttribute(llvm::Attribute::SanitizeAddress));
  // These replace the defaults "broxGlobalCtor" and "broxGlobalDtor" of the plain options.
  EXPECT_EQ(*names,
            std::make_pair(std::string("BROX_EE_JIT_GlobalConstructor"),
                           std::string("BROX_EE_JIT_GlobalDestructor")));
}

TEST_F(LowerToLLVMTest, CoreLoweringTakesTheNamesOfTheOptions) {
  LowerToLLVMOptions options;
  options.globalCtorFnName = "init";
  options.globalDtorFnName = "fini";
  mlir::PassManager pm(&mlirContext);
  ASSERT_TRUE(buildLowerToLLVMPipeline(pm, options));
  std::string text;
  llvm::raw_string_ostream os(text);
  pm.printAsTextualPipeline(os);
  EXPECT_NE(text.find("lower-brox-to-llvm{global-ctor-fn-name=init "
                      "global-dtor-fn-name=fini}"),
            std::string::npos)
      << text;
}

TEST_F(LowerToLLVMTest, NoFileLocationAndDumps) {
  CompilationOptions options = CompilerTesting::hostOptions(0);
  options.saveTempsPrefix = dir.path().str() + "/t";
  auto compiler = create(options);
  ASSERT_TRUE(compiler);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      parse("module { llvm.func @f() { llvm.return } } loc(unknown)");
  ASSERT_TRUE(module);
  llvm::LLVMContext llvmContext;
  auto translated = (*compiler)->lowerAllFuncsToLLVM(llvmContext, *module);
  ASSERT_TRUE(translated) << translated.getError();
  // With an unknown location there is no file name to take, and the translation's default name
  // stays.
  EXPECT_EQ((*translated)->getModuleIdentifier(), "LLVMDialectModule");
  EXPECT_FALSE((*translated)
                   ->getFunction("f")
                   ->hasFnAttribute(llvm::Attribute::SanitizeAddress));
  std::vector<std::string> names = CompilerTesting::listFolder(dir.path());
  // Counts only the dumps of these two stages, so other files in the folder do not matter: one
  // before the LLVM dialect and one before LLVM IR.
  size_t dumps = llvm::count_if(names, [](llvm::StringRef name) {
    return (name.starts_with("t.pre-llvm-dialect.") ||
            name.starts_with("t.pre-llvm-ir.")) &&
           name.ends_with(".mlir");
  });
  EXPECT_EQ(dumps, 2u);

  // The folder "missing" does not exist, so the first dump fails. The lowering is then refused
  // instead of going on without the file.
  options.saveTempsPrefix = dir.path().str() + "/missing/t";
  auto failing = create(options);
  ASSERT_TRUE(failing);
  module = parse("module { llvm.func @f() { llvm.return } }");
  auto refused = (*failing)->lowerAllFuncsToLLVM(llvmContext, *module);
  ASSERT_FALSE(refused);
  EXPECT_STREQ(refused.getError(),
               "writing module to file before converting to LLVM Dialect "
               "failed");
}

/// A lowering pass that fails, as a real one does on IR it cannot lower.
struct FailingLowering
    : public mlir::PassWrapper<FailingLowering, mlir::OperationPass<>> {
  // MLIR cannot derive a type ID by itself for a class in an anonymous namespace, so the pass has
  // to define one.
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(FailingLowering)
  llvm::StringRef getArgument() const override {
    return "lower-suspension-points";
  }
  // Marks the pass as failed, which makes the whole pass manager run fail.
  void runOnOperation() override { signalPassFailure(); }
};

TEST_F(LowerToLLVMTest, FailuresOfThePipelineAndTheTranslation) {
  {
    registerLoweringPass("lower-suspension-points",
                         [](const LowerToLLVMOptions &) {
                           return std::make_unique<FailingLowering>();
                         });
    auto compiler = create(CompilerTesting::hostOptions(0));
    ASSERT_TRUE(compiler);
    mlir::OwningOpRef<mlir::ModuleOp> module = parse();
    llvm::LLVMContext llvmContext;
    auto refused = (*compiler)->lowerAllFuncsToLLVM(llvmContext, *module);
    // Put back before the assertions, so that the second half and later tests get the real pass.
    restoreSuspensionLowering();
    ASSERT_FALSE(refused);
    EXPECT_STREQ(refused.getError(), "run LowerToLLVMPipeline failed");
  }
  auto compiler = create(CompilerTesting::hostOptions(0));
  ASSERT_TRUE(compiler);
  llvm::LLVMContext llvmContext;
  // Without this the parser itself would reject `test.unknown`, and the translation would never be
  // reached.
  mlirContext.allowUnregisteredDialects();
  // An operation the translation knows nothing of.
  mlir::OwningOpRef<mlir::ModuleOp> module =
      parse("module { \"test.unknown\"() : () -> () }");
  ASSERT_TRUE(module);
  // Takes every diagnostic as handled until the scope ends, so the expected errors are not
  // printed.
  mlir::ScopedDiagnosticHandler quiet(
      &mlirContext, [](mlir::Diagnostic &) { return mlir::success(); });
  auto refused = (*compiler)->lowerAllFuncsToLLVM(llvmContext, *module);
  ASSERT_FALSE(refused);
  EXPECT_STREQ(refused.getError(), "translate module to LLVMIR failed");
}

TEST_F(LowerToLLVMTest, LowerAndOptimize) {
  auto compiler = create(CompilerTesting::hostOptions(2));
  ASSERT_TRUE(compiler);
  mlir::OwningOpRef<mlir::ModuleOp> module = parse();
  // Holds the module together with its own context, which is why no `LLVMContext` is passed here.
  LLVMModuleAndContext out;
  ASSERT_TRUE((*compiler)->lowerAllFuncsToLLVMAndOptimize(*module, out));
  llvm::Function *answer = out->getFunction("answer");
  ASSERT_TRUE(answer);
  auto *ret =
      llvm::dyn_cast<llvm::ReturnInst>(answer->getEntryBlock().getTerminator());
  ASSERT_TRUE(ret);
  auto *value = llvm::dyn_cast<llvm::ConstantInt>(ret->getReturnValue());
  ASSERT_TRUE(value);
  // 40 + 2, folded into a constant return value.
  EXPECT_EQ(value->getZExtValue(), 42u);

  // A library that cannot be read is reported in the caller's words.
  (*compiler)->getBitcodeLibs().emplace_back(
      mlir::StringAttr::get(&mlirContext, "/no/such/library.bc"));
  // The first run has already lowered the old module in place, so the second needs a new one.
  module = parse();
  LLVMModuleAndContext again;
  ErrorOrSuccess failed =
      (*compiler)->lowerAllFuncsToLLVMAndOptimize(*module, again);
  ASSERT_FALSE(failed);
  EXPECT_STREQ(failed.getError(), "failed to link bitcode libraries");
}

} // namespace
