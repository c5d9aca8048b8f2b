//===- LowerClosuresTest.cpp - Closure lowering on the thread pool --------===//

#include "BROX/Transforms/Passes.h"

#include "WorkersTestSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

constexpr int kNumFunctions = 96;

/// Asynchronous functions that each hold a capturing closure, a closure
/// that copies a chain of definitions and holds a nested closure, an async
/// block and an await; every fourth one also clashes with a function named
/// like its first closure.
std::string makeModule() {
  std::string text = "module {\n";
  for (int i = 0; i < kNumFunctions; ++i) {
    std::string name = "f" + std::to_string(i);
    if (i % 4 == 0)
      text += "brox.func @" + name + "_closure_0() {\n  brox.return\n}\n";
    text +=
        "brox.func @" + name + R"((%x: index, %h: !co.routine) async -> index {
  %c1 = index.constant 1
  %y = index.add %x, %c1
  %k = brox.stage_closure = (%a: index) capturing -> index {
    %s = index.add %a, %y
    brox.return %s : index
  }
  %n = brox.stage_closure = (%b: index) -> index {
    %in = brox.stage_closure = (%z: index) -> index {
      brox.return %z : index
    }
    %t = index.add %b, %y
    %u = brox.call_indirect %in(%t) : (index) -> index
    brox.return %u : index
  }
  %e = co.execute : index {
    brox.return %y : index
  }
  %v = co.await %h : (!co.routine) -> index
  %r = brox.call_indirect %k(%v) : (index) capturing -> index
  brox.return %r : index
}
)";
  }
  return text + "}\n";
}

std::string lower(MLIRContext &context) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(makeModule(), &context);
  EXPECT_TRUE(module);
  if (!module)
    return {};
  PassManager pm(&context);
  pm.addPass(createLowerClosures());
  EXPECT_TRUE(succeeded(pm.run(*module)));

  size_t numFunctions = 0;
  module->walk([&](Operation *op) {
    EXPECT_FALSE((isa<StageClosureOp, CO::ExecuteOp, CO::AwaitOp>(op)))
        << op->getName().getStringRef().str();
    numFunctions += isa<FuncOp>(op);
  });
  // Each function, its four lifted bodies and the clashing names.
  EXPECT_EQ(numFunctions, kNumFunctions * 5 + kNumFunctions / 4);

  std::string printed;
  llvm::raw_string_ostream os(printed);
  module->print(os);
  return printed;
}

TEST(LowerClosuresTest, ThreadPoolGivesWhatOneThreadGives) {
  DialectRegistry registry;
  registerAllBROXDialects(registry);

  MLIRContext serialContext(registry, MLIRContext::Threading::DISABLED);
  std::string serial = lower(serialContext);
  // The names the symbol table settles on are the same on any thread.
  EXPECT_NE(serial.find("@f4_closure_0_0("), std::string::npos);
  EXPECT_NE(serial.find("@f95_async_closure_3("), std::string::npos);

  // The context's thread pool is the one the compiler gives it: the
  // workers of a CPU device.
  Testing::expectWorkersGive(serial, registry,
                             Testing::makeProcessWithWorkers(), lower);
}

} // namespace
