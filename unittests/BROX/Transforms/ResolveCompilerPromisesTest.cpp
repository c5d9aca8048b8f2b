//===- ResolveCompilerPromisesTest.cpp - Promise resolution on workers ----===//

#include "BROX/Transforms/Passes.h"

#include "WorkersTestSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// Six rings of eight capturing functions that call the next and the third
/// next of their ring, each loading a global of its own, and a caller per
/// ring that stores them all: within a ring the order of the capture
/// arguments depends on the order in which the analysis revisits callers.
std::string makeModule() {
  std::string text;
  constexpr int numRings = 6, ringSize = 8;
  for (int ring = 0; ring < numRings; ++ring) {
    auto name = [&](int i) {
      return "@r" + std::to_string(ring) + "_" + std::to_string(i % ringSize);
    };
    auto global = [&](int i) {
      return "\"g" + std::to_string(ring) + "_" + std::to_string(i) + "\"";
    };
    for (int i = 0; i < ringSize; ++i)
      text += "brox.func " + name(i) + "() capturing {\n" +
              "  %v = pop.compiler.global_load " + global(i) + " : index\n" +
              "  %s = index.add %v, %v\n" + "  brox.call " + name(i + 1) +
              "() : () capturing -> ()\n" + "  brox.call " + name(i + 3) +
              "() : () capturing -> ()\n" + "  brox.return\n}\n";
    text += "brox.func @main" + std::to_string(ring) + "(%c: index) {\n";
    for (int i = 0; i < ringSize; ++i)
      text += "  pop.compiler.global_store " + global(i) + ", %c : index\n";
    text += "  brox.call " + name(ring) + "() : () capturing -> ()\n" +
            "  brox.return\n}\n";
  }
  return text;
}

std::string runPass(MLIRContext &context) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(makeModule(), &context);
  EXPECT_TRUE(module);
  PassManager pm(&context);
  // The verifier runs after the pass, on one thread: in parallel, it drops
  // its tasks' futures inside libMLIR, whose reference counts
  // ThreadSanitizer cannot see.
  pm.enableVerifier(false);
  pm.addPass(createResolveCompilerPromises());
  EXPECT_TRUE(succeeded(pm.run(*module)));
  bool threaded = context.isMultithreadingEnabled();
  context.disableMultithreading();
  EXPECT_TRUE(succeeded(verify(*module)));
  context.enableMultithreading(threaded);

  // Nothing is left to resolve: every function of a ring takes all eight
  // globals of its ring, and the callers stored them.
  module->walk([&](Operation *op) {
    EXPECT_FALSE(
        (isa<POP::CompilerGlobalLoadOp, POP::CompilerGlobalStoreOp>(op)));
  });
  for (FuncOp func : module->getOps<FuncOp>())
    if (func.getSymName().starts_with("r"))
      EXPECT_EQ(func.getBodyRegion().getNumArguments(), 8u)
          << func.getSymName().str();

  std::string printed;
  llvm::raw_string_ostream os(printed);
  module->print(os);
  return printed;
}

TEST(ResolveCompilerPromisesTest, TwentyRunsOnWorkersGiveWhatOneThreadGives) {
  DialectRegistry registry;
  registerAllBROXDialects(registry);

  MLIRContext serialContext(registry, MLIRContext::Threading::DISABLED);
  std::string serial = runPass(serialContext);

  RCRef<Context> process = Testing::makeProcessWithWorkers();
  // Each call runs three rounds.
  for (int batch = 0; batch < 7; ++batch)
    Testing::expectWorkersGive(serial, registry, process, runPass);
}

} // namespace
