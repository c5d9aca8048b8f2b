//===- PassManagerConfigTest.cpp - How pass managers are set up -----------===//

#include "BROX/ToolCommon/PassManagerConfig.h"

#include "TestUtils/ScopedTempDir.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Support/Timing.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// Leaves a `func.return` at module level: invalid IR that only the
/// verifier between passes notices.
struct BreakIRPass
    : public mlir::PassWrapper<BreakIRPass,
                               mlir::OperationPass<mlir::ModuleOp>> {
  // A class in an unnamed namespace has no name that is unique across the program, so MLIR needs
  // its type ID defined explicitly.
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(BreakIRPass)
  llvm::StringRef getName() const override { return "BreakIRPass"; }
  void runOnOperation() override {
    // The builder starts at the front of the module's body, so the return gets the module as its
    // parent, where a `func.return` is only valid inside a `func.func`. The pass itself reports
    // success.
    mlir::OpBuilder builder(getOperation().getBodyRegion());
    mlir::func::ReturnOp::create(builder, getOperation().getLoc());
  }
};

struct FailPass
    : public mlir::PassWrapper<FailPass, mlir::OperationPass<mlir::ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(FailPass)
  llvm::StringRef getName() const override { return "FailPass"; }
  void runOnOperation() override { signalPassFailure(); }
};

// Gives each test a context and an empty module. The context is declared first and so destroyed
// last, as the module's storage belongs to it.
class PassManagerConfigTest : public ::testing::Test {
protected:
  PassManagerConfigTest() {
    // BreakIRPass creates a `func` operation without declaring that it depends on the dialect, so
    // the dialect has to be loaded before any pass runs.
    context.loadDialect<mlir::func::FuncDialect>();
    context.disableMultithreading();
    module = mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
  }

  mlir::MLIRContext context;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

TEST_F(PassManagerConfigTest, DefaultOnlyTurnsTheVerifierOff) {
  PassManagerConfigOptions options;
  EXPECT_FALSE(options.applyCLOptions);
  EXPECT_FALSE(options.anchorOpName);
  mlir::PassManager pm(&context);
  ASSERT_TRUE(options.configurePassManager(pm));
  pm.addPass(std::make_unique<BreakIRPass>());
  // The module is now invalid and the run still succeeds, because the configured manager does not
  // verify between passes. The manager below, left at MLIR's defaults, fails on the same pass.
  EXPECT_TRUE(succeeded(pm.run(*module)));

  mlir::PassManager checked(&context);
  checked.addPass(std::make_unique<BreakIRPass>());
  // The fixture's module already holds the stray return, so the second run needs an untouched one.
  // It has no owner and is erased at the end.
  auto fresh = mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
  // Takes the verifier's error so that it does not clutter the test output.
  context.getDiagEngine().registerHandler([](mlir::Diagnostic &) {});
  EXPECT_TRUE(failed(checked.run(fresh)));
  fresh->erase();
}

TEST_F(PassManagerConfigTest, PrintsBeforeTheNamedPassOnly) {
  std::string text;
  llvm::raw_string_ostream os(text);
  mlir::PassManager pm(&context);
  {
    // The pass manager keeps working after the record is gone.
    PassManagerConfigOptions options;
    options.enableIRPrinting = true;
    // The name is that of the pass class, "Canonicalizer", not its command-line argument. The
    // pipeline below holds that pass twice and CSE once, so two dumps are expected.
    options.printBeforePassName = "Canonicalizer";
    // Only a pointer is kept, so the stream must outlive the pass manager: `os` is declared before
    // `pm` and is destroyed after it.
    options.irPrintingStream = &os;
    ASSERT_TRUE(options.configurePassManager(pm));
  }
  pm.addPass(mlir::createCSEPass());
  pm.addPass(mlir::createCanonicalizerPass());
  pm.addPass(mlir::createCanonicalizerPass());
  ASSERT_TRUE(succeeded(pm.run(*module)));
  size_t before = 0;
  // Searching on from one character past the last match finds each heading once and ends when
  // there is none left.
  for (size_t at = text.find("IR Dump Before"); at != std::string::npos;
       at = text.find("IR Dump Before", at + 1))
    ++before;
  EXPECT_EQ(before, 2u) << text;
  EXPECT_EQ(text.find("IR Dump After"), std::string::npos) << text;
  EXPECT_EQ(text.find("CSE"), std::string::npos) << text;
}

TEST_F(PassManagerConfigTest, PrintsAfterEveryPass) {
  std::string text;
  llvm::raw_string_ostream os(text);
  PassManagerConfigOptions options;
  options.enableIRPrinting = true;
  options.printAfterAllPasses = true;
  options.irPrintingStream = &os;
  mlir::PassManager pm(&context);
  ASSERT_TRUE(options.configurePassManager(pm));
  pm.addPass(mlir::createCSEPass());
  pm.addPass(mlir::createCanonicalizerPass());
  ASSERT_TRUE(succeeded(pm.run(*module)));
  EXPECT_NE(text.find("IR Dump After CSE"), std::string::npos) << text;
  EXPECT_NE(text.find("IR Dump After Canonicalizer"), std::string::npos);
  EXPECT_EQ(text.find("IR Dump Before"), std::string::npos);
}

TEST_F(PassManagerConfigTest, ReproducerName) {
  Testing::ScopedTempDir dir{"repro"};
  // Swallows the diagnostics of the failing run, which is meant to fail.
  context.getDiagEngine().registerHandler([](mlir::Diagnostic &) {});
  PassManagerConfigOptions options;
  options.enableCrashReproducer = true;
  // The prefix is a folder plus the start of a file name: "/crash" in the temporary folder leads
  // to a file "crash.repro.mlir" there.
  options.reproducerPathPrefix = dir.path().str() + "/crash";
  mlir::PassManager pm(&context);
  ASSERT_TRUE(options.configurePassManager(pm));
  pm.addPass(std::make_unique<FailPass>());
  EXPECT_TRUE(failed(pm.run(*module)));
  EXPECT_TRUE(llvm::sys::fs::exists(dir.path().str() + "/crash.repro.mlir"));
}

TEST_F(PassManagerConfigTest, TimingUnderTheScope) {
  // Text and stream come before the timing manager, so they are still there when the manager is
  // destroyed, which prints as well.
  std::string text;
  llvm::raw_string_ostream os(text);
  mlir::DefaultTimingManager timing;
  timing.setEnabled(true);
  timing.setOutput(mlir::createOutputStrategy(
      mlir::DefaultTimingManager::OutputFormat::Text, os));
  {
    // The inner block ends the pass manager first and then this scope, so the measured times are
    // closed before `print` writes them.
    mlir::TimingScope root = timing.getRootScope();
    PassManagerConfigOptions options;
    options.enableTiming = true;
    options.timingScope = &root;
    mlir::PassManager pm(&context);
    ASSERT_TRUE(options.configurePassManager(pm));
    pm.addPass(mlir::createCanonicalizerPass());
    ASSERT_TRUE(succeeded(pm.run(*module)));
  }
  timing.print();
  EXPECT_NE(text.find("Canonicalizer"), std::string::npos) << text;
}

TEST_F(PassManagerConfigTest, FailedCommandLineOptionsConfigureNothingElse) {
  std::string text;
  llvm::raw_string_ostream os(text);
  PassManagerConfigOptions options;
  options.applyCLOptions = true;
  options.enableIRPrinting = true;
  options.printAfterAllPasses = true;
  options.irPrintingStream = &os;
  mlir::PassManager pm(&context);
  // This binary never registers the command-line pass-manager options.
  ErrorOrSuccess configured = options.configurePassManager(pm);
  // The command-line options are applied before anything else, and their failure returns at once.
  // IR printing was asked for too, yet the run below leaves `text` empty, so no printer had been
  // installed.
  ASSERT_FALSE(configured);
  EXPECT_STREQ(configured.getError(),
               "applyPassManagerCLOptions failed during configuring");
  pm.addPass(mlir::createCanonicalizerPass());
  ASSERT_TRUE(succeeded(pm.run(*module)));
  EXPECT_TRUE(text.empty()) << text;
}

TEST(PassManagerConfigOptionsTest, CopiesCarryEveryField) {
  PassManagerConfigOptions options;
  options.anchorOpName = "brox.func";
  options.printBeforePassName = "CSE";
  options.enableCrashReproducer = true;
  PassManagerConfigOptions copy = options;
  EXPECT_EQ(copy.anchorOpName, std::optional<std::string>("brox.func"));
  EXPECT_EQ(copy.printBeforePassName, "CSE");
  EXPECT_TRUE(copy.enableCrashReproducer);
}

} // namespace
