//===- HostLoweringTest.cpp - The host's lowering and a target's passes ---===//

#include "BROX/Elaborator/Passes.h"

#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/Q/IR/QDialect.h"
#include "Support/MArchTarget/TargetTraits.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

/// Marks the module, or fails when it already carries the mark.
class MarkModulePass
    : public mlir::PassWrapper<MarkModulePass,
                               mlir::OperationPass<mlir::ModuleOp>> {
public:
  // A class in an anonymous namespace needs an explicit TypeID, as MLIR's name-based fallback
  // cannot identify such a type.
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(MarkModulePass)

  llvm::StringRef getArgument() const override { return "test-mark-module"; }
  void runOnOperation() override {
    mlir::ModuleOp module = getOperation();
    // The attribute is both result and trigger: a module whose text already carries it makes the
    // pass fail, and so would a second run on the same module.
    if (module->hasAttr("test.marked")) {
      // The error goes to the context's diagnostic handlers, while signalPassFailure is what makes
      // the pass manager's run fail. Without it the message alone would not stop the pipeline.
      module.emitError("already marked");
      return signalPassFailure();
    }
    module->setAttr("test.marked", mlir::UnitAttr::get(&getContext()));
  }
};

/// Contributes one late pass, for 64-bit WebAssembly, which no other
/// lowering claims.
class LatePassLowering : public TargetLowering {
public:
  // Vendor and system play no part, so wasm64-unknown-unknown matches through its architecture
  // alone.
  bool matches(const llvm::Triple &triple) const override {
    return triple.getArch() == llvm::Triple::wasm64;
  }
  void addPostLowerToLLVMPasses(mlir::OpPassManager &pm) const override {
    pm.addPass(std::make_unique<MarkModulePass>());
  }
  bool isBaseTarget() const override { return true; }
};

// The constructor of this namespace-scope object puts the lowering into the process-wide registry
// before the tests start, and hands over its ownership.
struct RegisterLatePassLowering {
  RegisterLatePassLowering() {
    TargetLoweringRegistry::get().add(std::make_unique<LatePassLowering>());
  }
} registerLatePassLowering;

// `attrs` is spliced into the attribute dictionary right after the target, so a non-empty value
// must begin with a comma, as ", test.marked" does.
std::string moduleFor(llvm::StringRef triple, llvm::StringRef attrs = "") {
  return ("module attributes {Q.target_info = #Q.target<triple = \"" + triple +
          "\", arch = \"\", data_layout = \"e-m:e-i64:64-n32:64-S128\">" +
          attrs + "} {}")
      .str();
}

class HostLoweringTest : public ::testing::Test {
protected:
  // The parser can only read the #Q.target attribute once its dialect is loaded, and this context
  // is given no registry to load it from on demand.
  HostLoweringTest() {
    context.loadDialect<QDialect, mlir::LLVM::LLVMDialect>();
  }

  /// Runs the pass on `text`; the module after the run, null when the run
  /// failed.
  mlir::OwningOpRef<mlir::ModuleOp> run(const std::string &text) {
    mlir::OwningOpRef<mlir::ModuleOp> module =
        mlir::parseSourceString<mlir::ModuleOp>(text, &context);
    // An ASSERT needs a void function, so the null check below does the returning. A text that
    // does not parse is still recorded as a failure, which keeps a typo from passing for the
    // failed run a test expects.
    EXPECT_TRUE(module) << text;
    if (!module)
      return nullptr;
    mlir::PassManager pm(&context);
    pm.addPass(createTargetSpecificLLVMLowering());
    if (mlir::failed(pm.run(*module)))
      return nullptr;
    return module;
  }

  // Modules returned by `run` refer to this context, so a test must drop them before the fixture
  // goes away.
  mlir::MLIRContext context;
};

TEST(HostLoweringRegistryTest, HostTriplesFindTheHostLowering) {
  for (const char *triple :
       {"x86_64-unknown-linux-gnu", "aarch64-unknown-linux-gnu",
        "riscv64-unknown-linux-gnu"}) {
    SCOPED_TRACE(triple);
    ErrorOr<const TargetLowering *> lowering =
        TargetLoweringRegistry::get().lookup(llvm::Triple(triple));
    ASSERT_TRUE(lowering) << lowering.getError();
    EXPECT_EQ((*lowering)->traits(), &HostTraits::get());
    EXPECT_EQ((*lowering)->name(), "host");
    EXPECT_TRUE((*lowering)->isBaseTarget());
    // Both lookups give the same object. They differ for an unknown triple, where the registry
    // returns an error with a message and the free function returns null.
    EXPECT_EQ(lookupTargetLowering(llvm::Triple(triple)), *lowering);
  }
  ErrorOr<const TargetLowering *> none =
      TargetLoweringRegistry::get().lookup(llvm::Triple("nvptx64-nvidia-cuda"));
  ASSERT_FALSE(none);
  EXPECT_STREQ(none.getError(),
               "target 'nvptx64-nvidia-cuda' is not supported by this build");
  EXPECT_EQ(lookupTargetLowering(llvm::Triple("nvptx64-nvidia-cuda")), nullptr);
}

TEST(HostLoweringRegistryTest, HostContributesNoLatePasses) {
  mlir::MLIRContext context;
  mlir::PassManager pm(&context);
  lookupTargetLowering(llvm::Triple("x86_64-unknown-linux-gnu"))
      ->addPostLowerToLLVMPasses(pm);
  // The size counts the passes added, so zero shows that the host's hook left the manager empty.
  EXPECT_EQ(pm.size(), 0u);
}

TEST(TargetSpecificLLVMLoweringTest, PassDescription) {
  std::unique_ptr<mlir::Pass> pass = createTargetSpecificLLVMLowering();
  EXPECT_EQ(pass->getArgument(), "target-specific-llvm-lowering");
  EXPECT_EQ(pass->getName(), "TargetSpecificLLVMLowering");
  EXPECT_EQ(pass->getDescription(),
            "Apply target-contributed late MLIR passes on LLVM-dialect IR.");
  EXPECT_EQ(pass->getOpName(),
            std::optional<llvm::StringRef>("builtin.module"));
  // A pass has to declare the dialects it may create entities from, because MLIR loads them before
  // a pipeline starts and not while it runs.
  mlir::DialectRegistry dialects;
  pass->getDependentDialects(dialects);
  EXPECT_TRUE(llvm::is_contained(dialects.getDialectNames(), "llvm"));
}

TEST_F(HostLoweringTest, RunsTheTargetsLatePasses) {
  mlir::OwningOpRef<mlir::ModuleOp> module =
      run(moduleFor("wasm64-unknown-unknown"));
  ASSERT_TRUE(module);
  // The text parsed here has no mark, so it must come from the pass that the wasm64 lowering
  // contributed.
  EXPECT_TRUE((*module)->hasAttr("test.marked"));
}

TEST_F(HostLoweringTest, AFailingLatePassFailsThePass) {
  std::string diagnostic;
  // Returning success marks the diagnostic as handled and keeps it from other handlers. The string
  // is overwritten by each diagnostic, so it holds the last one.
  mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
    diagnostic = d.str();
    return mlir::success();
  });
  EXPECT_FALSE(run(moduleFor("wasm64-unknown-unknown", ", test.marked")));
  EXPECT_EQ(diagnostic, "already marked");
}

TEST_F(HostLoweringTest, ModulesWithoutALoweringAreLeftAlone) {
  std::string diagnostic;
  mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
    diagnostic = d.str();
    return mlir::success();
  });
  // The three texts stop at different points: a lowering without late passes, a triple without a
  // lowering, and no target at all. `run` must succeed for all of them.
  for (const std::string &text :
       {moduleFor("x86_64-unknown-linux-gnu"), moduleFor("nvptx64-nvidia-cuda"),
        std::string("module {}")}) {
    SCOPED_TRACE(text);
    mlir::OwningOpRef<mlir::ModuleOp> module = run(text);
    ASSERT_TRUE(module);
    EXPECT_FALSE((*module)->hasAttr("test.marked"));
  }
  // Checked after the loop, so a diagnostic from any of the three runs would show, including one
  // for the triple the registry rejects.
  EXPECT_EQ(diagnostic, "");
}

} // namespace
