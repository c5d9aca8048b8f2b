//===- InlineParametricTest.cpp - The parametric inliner on workers -------===//

#include "BROX/Transforms/Passes.h"

#include "WorkersTestSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"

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

/// 200 generators: 50 inlinable leaves that read their parameter N, 100
/// inlinable ones in between that call two leaves each (declaring N
/// themselves, so the copies are renamed), 40 callers at the default level
/// whose chain is not inlined, and 5 inlinable pairs that call each other
/// and a leaf.
std::string makeModule() {
  std::string text;
  auto gen = [&](const std::string &header, const std::string &body,
                 const std::string &result) {
    text += "brox.generator @" + header + "\n" + body + "  brox.return " +
            result + " : index\n}\n";
  };
  auto call = [](const std::string &result, const std::string &callee,
                 const std::string &argument) {
    return "  " + result + " = brox.call @" + callee + "(" + argument +
           ") : (index) -> index\n";
  };
  for (int i = 0; i < 50; ++i)
    gen("leaf" + std::to_string(i) +
            "<N: index>(%a: index) -> index always_inline {",
        "  %c = brox.param.constant = <N>\n  %s = index.add %a, %c\n", "%s");
  for (int i = 0; i < 100; ++i)
    gen("mid" + std::to_string(i) +
            "<N: index>(%a: index) -> index always_inline {",
        call("%r", "leaf" + std::to_string(i % 50) + "<N>", "%a") +
            call("%s", "leaf" + std::to_string((i + 7) % 50) + "<3>", "%r"),
        "%s");
  for (int i = 0; i < 40; ++i)
    gen("top" + std::to_string(i) + "(%a: index) -> index {",
        call("%r", "mid" + std::to_string(i) + "<" + std::to_string(i) + ">",
             "%a") +
            call("%s",
                 "mid" + std::to_string(i + 50) + "<" + std::to_string(i) + ">",
                 "%r") +
            (i + 1 < 40 ? call("%t", "top" + std::to_string(i + 1), "%s")
                        : "  %t = index.add %s, %s\n"),
        "%t");
  for (int i = 0; i < 5; ++i) {
    std::string ping = "ping" + std::to_string(i),
                pong = "pong" + std::to_string(i);
    gen(ping + "(%a: index) -> index always_inline {",
        call("%r", pong, "%a") +
            call("%s", "leaf" + std::to_string(i) + "<1>", "%r"),
        "%s");
    gen(pong + "(%a: index) -> index always_inline {", call("%r", ping, "%a"),
        "%r");
  }
  return text;
}

/// Runs the pass over the module in `context` and prints the result.
std::string runPass(MLIRContext &context) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>(makeModule(), &context);
  EXPECT_TRUE(module);
  EXPECT_EQ(llvm::range_size(module->getOps<GeneratorOp>()), 200u);
  PassManager pm(&context);
  // The verifier runs after the pass, on one thread: in parallel, it drops
  // its tasks' futures inside libMLIR, whose reference counts
  // ThreadSanitizer cannot see.
  pm.enableVerifier(false);
  pm.addPass(createInlineParametric());
  EXPECT_TRUE(succeeded(pm.run(*module)));
  bool threaded = context.isMultithreadingEnabled();
  context.disableMultithreading();
  EXPECT_TRUE(succeeded(verify(*module)));
  context.enableMultithreading(threaded);

  // Only the chain of callers and the calls within the cycles are left.
  module->walk([&](CallOp call) {
    StringRef caller = call->getParentOfType<GeneratorOp>().getSymName();
    StringRef callee = cast<BROXCallOpInterface>(call.getOperation())
                           .getCalleeSymbol()
                           .getLeafReference();
    if (caller.starts_with("top"))
      EXPECT_TRUE(callee.starts_with("top")) << caller.str();
    else if (caller.starts_with("ping"))
      EXPECT_TRUE(callee.starts_with("pong")) << caller.str();
    else if (caller.starts_with("pong"))
      EXPECT_TRUE(callee.starts_with("ping")) << caller.str();
    else
      ADD_FAILURE() << "a call left in " << caller.str();
  });

  std::string printed;
  llvm::raw_string_ostream os(printed);
  module->print(os);
  return printed;
}

TEST(InlineParametricTest, EightWorkersGiveWhatOneThreadGives) {
  DialectRegistry registry;
  registerAllBROXDialects(registry);

  MLIRContext serialContext(registry, MLIRContext::Threading::DISABLED);
  std::string serial = runPass(serialContext);
  // The first caller of the chain binds its value to the renamed N of a
  // copy of mid0, which passes it on to the renamed N of a copy of leaf0.
  EXPECT_NE(serial.find("brox.param.declare N2 = <0>\n"
                        "    brox.param.declare N0 = <N2>\n"),
            std::string::npos);

  Testing::expectWorkersGive(serial, registry,
                             Testing::makeProcessWithWorkers(), runPass);
}

} // namespace
