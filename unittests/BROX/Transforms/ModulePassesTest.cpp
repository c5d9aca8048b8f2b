//===- ModulePassesTest.cpp - Module passes on several workers ------------===//

#include "BROX/Transforms/Passes.h"

#include "WorkersTestSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// 50 equal leaves, 10 equal convergent ones, 100 functions in between that
/// call them, and a chain of 40 above those from the exported @top0.
std::string makeModule() {
  std::string text = "module {\n";
  auto func = [&](const std::string &name, const std::string &body) {
    text += "brox.func " + std::string(name == "top0" ? "export " : "") + "@" +
            name + "() {\n" + body + "  brox.return\n}\n";
  };
  auto call = [](const std::string &name) {
    return "  brox.call @" + name + "() : () -> ()\n";
  };
  for (int i = 0; i < 50; ++i)
    func("leaf" + std::to_string(i), "");
  for (int i = 0; i < 10; ++i)
    func("conv" + std::to_string(i),
         "  pop.call_llvm_intrinsic side_effecting \"llvm.amdgcn.s.barrier\", "
         "() : () -> ()\n");
  for (int i = 0; i < 100; ++i)
    func("mid" + std::to_string(i),
         call("leaf" + std::to_string(i % 50)) +
             (i % 3 == 0 ? call("conv" + std::to_string(i % 10)) : ""));
  for (int i = 0; i < 40; ++i)
    func("top" + std::to_string(i),
         call("mid" + std::to_string(i)) +
             call("mid" + std::to_string(i + 50)) +
             (i + 1 < 40 ? call("top" + std::to_string(i + 1)) : ""));
  return text + "}\n";
}

/// Runs the passes over the module in `context` and prints the result.
std::string runPasses(MLIRContext &context) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(makeModule(), &context);
  EXPECT_TRUE(module);
  // Duplicates must agree in their locations too.
  Location unknown = UnknownLoc::get(&context);
  module->walk([&](Operation *op) { op->setLoc(unknown); });
  PassManager pm(&context);
  pm.addPass(createEliminateDuplicateFunctions());
  pm.addPass(createInferFunctionAttrs());
  pm.addPass(createEliminateDeadSymbols());
  EXPECT_TRUE(succeeded(pm.run(*module)));

  // Every leaf call ends at @leaf0 and every convergent one at @conv0.
  module->walk([&](CallOp call) {
    StringRef callee = cast<BROXCallOpInterface>(call.getOperation())
                           .getCalleeSymbol()
                           .getLeafReference();
    if (callee.starts_with("leaf"))
      EXPECT_EQ(callee, "leaf0");
    if (callee.starts_with("conv"))
      EXPECT_EQ(callee, "conv0");
  });
  // What is left: the chain, the two classes of the functions in between
  // (those that call a convergent leaf and those that do not) by their
  // smallest names, and one leaf of each kind.
  std::vector<std::string> rest;
  for (auto func : module->getOps<FuncOp>())
    if (!func.getSymName().starts_with("top"))
      rest.push_back(func.getSymName().str());
  EXPECT_EQ(rest, (std::vector<std::string>{"leaf0", "conv0", "mid0", "mid1"}));
  EXPECT_EQ(llvm::range_size(module->getOps<FuncOp>()), 44u);
  for (auto func : module->getOps<FuncOp>()) {
    StringRef name = func.getSymName();
    if (name.starts_with("top") || name.starts_with("conv"))
      EXPECT_TRUE(func.getConvergent()) << name.str();
    if (name.starts_with("leaf"))
      EXPECT_FALSE(func.getConvergent()) << name.str();
  }

  std::string printed;
  llvm::raw_string_ostream os(printed);
  module->print(os);
  return printed;
}

TEST(ModulePassesTest, SeveralWorkersGiveWhatOneThreadGives) {
  DialectRegistry registry;
  registerAllBROXDialects(registry);

  MLIRContext serialContext(registry, MLIRContext::Threading::DISABLED);
  serialContext.allowUnregisteredDialects();
  std::string serial = runPasses(serialContext);

  Testing::expectWorkersGive(serial, registry,
                             Testing::makeProcessWithWorkers(), runPasses);
}

} // namespace
