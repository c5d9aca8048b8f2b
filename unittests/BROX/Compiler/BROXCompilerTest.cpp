//===- BROXCompilerTest.cpp - The compiler object
//---------------------------===//

#include "BROX/Compiler/BROXCompiler.h"

#include "CompilerTestUtils.h"
#include "ObjectCompilerFixture.h"

#include "BROX/ToolCommon/InitAllDialects.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Parser/Parser.h"
#include "llvm/TargetParser/Host.h"

#include "TestUtils/MLIRDiagnostics.h"

#include "gtest/gtest.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

/// The drivers' record for this machine's triple at level 0.
CompilationOptions hostOptions() {
  CompilationOptions options = CompilerTesting::hostOptions(
      0, llvm::sys::getDefaultTargetTriple(), /*cpu=*/"");
  options.elaborationMaxDepth = 1024;
  return options;
}

// Each test gets a context with the dialects loaded and a working folder inside the temporary
// directory that the base fixture provides. The base is destroyed after this class's destructor
// has run, so the process has left that directory before the base gives it up.
class BROXCompilerTest : public CompilerTesting::ObjectCompilerFixture {
protected:
  BROXCompilerTest() {
    mlir::DialectRegistry registry;
    registerAllBROXDialects(registry);
    // Appending the registry only makes the dialects known to the context; the load call after it
    // creates them.
    mlirContext.appendDialectRegistry(registry);
    mlirContext.loadAllAvailableDialects();
    // The compiler object keeps its cache below the working folder.
    std::filesystem::current_path(dir.path().str());
  }
  ~BROXCompilerTest() override { std::filesystem::current_path(previous); }

  // A default member initializer runs before the constructor body, so this holds the folder from
  // before the switch to the temporary directory.
  std::filesystem::path previous = std::filesystem::current_path();

  template <typename Fn> std::vector<std::string> diagnosticsOf(Fn run) {
    return Testing::diagnosticsOf(mlirContext, run);
  }
};

TEST_F(BROXCompilerTest, CheckLITReportsAConfigurationErrorAtTheModule) {
  // MLIR's pass-manager options were never registered in this process, so
  // applying them cannot succeed.
  PassManagerConfigOptions config;
  config.applyCLOptions = true;
  BROXCompiler compiler(mlirContext, hostOptions(), config);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(mlir::UnknownLoc::get(&mlirContext));
  // Starting from success means the failure check below can pass only if the callback ran and
  // stored a failure.
  mlir::LogicalResult result = mlir::success();
  std::vector<std::string> seen =
      diagnosticsOf([&] { result = compiler.runCheckLITPipeline(*module); });
  EXPECT_TRUE(mlir::failed(result));
  // The adjacent literals join into one string, so exactly one diagnostic is accepted. The "error:
  // " in front is the severity; the next test reads the same message without it, from the returned
  // error.
  EXPECT_EQ(seen, std::vector<std::string>{
                      "error: applyPassManagerCLOptions failed during "
                      "configuring"});
}

TEST_F(BROXCompilerTest, BROXPipelineReturnsAConfigurationErrorUnchanged) {
  PassManagerConfigOptions config;
  config.applyCLOptions = true;
  CompilationOptions options = hostOptions();
  options.cacheBaseExtra = "";
  BROXCompiler compiler(mlirContext, options, config);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(mlir::UnknownLoc::get(&mlirContext));
  // MLIR uniques attributes within a context, so the comparison at the end of the test holds only
  // if the module carries this very attribute.
  auto pseudo = mlir::parseAttribute(
      "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"x86-64\">",
      &mlirContext);
  // The casts below need a non-null attribute, so a failed parse has to end the test here.
  ASSERT_TRUE(pseudo);
  ErrorOrSuccess done =
      compiler.runBROXPipeline(*module, llvm::cast<TargetInfoAttr>(pseudo));
  ASSERT_FALSE(done);
  EXPECT_STREQ(done.getError(),
               "applyPassManagerCLOptions failed during configuring");
  // The target is set before the pipeline is built; nothing else is.
  EXPECT_EQ(getTargetInfo(*module), llvm::cast<TargetInfoAttr>(pseudo));
  EXPECT_FALSE((*module)->hasAttr("brox.offload_output_request"));
}

} // namespace
