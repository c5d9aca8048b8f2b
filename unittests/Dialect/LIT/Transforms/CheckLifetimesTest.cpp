//===- CheckLifetimesTest.cpp ---------------------------------------------===//
//
// The check-lifetimes pass as a whole: what fails it, and that its
// messages come out in function order however many threads check.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/Passes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include "gtest/gtest.h"

namespace {

class CheckLifetimesTest : public Q::Testing::DialectTestFixture {
protected:
  /// The messages of one run over `text` in `ctx`, and whether it failed.
  static std::pair<std::vector<std::string>, bool> run(mlir::MLIRContext &ctx,
                                                       llvm::StringRef text) {
    mlir::OwningOpRef<mlir::ModuleOp> module =
        mlir::parseSourceString<mlir::ModuleOp>(
            text, mlir::ParserConfig(&ctx, /*verifyAfterParse=*/false));
    EXPECT_TRUE(module);
    if (!module)
      return {{}, false};
    mlir::PassManager pm(&ctx);
    pm.enableVerifier(false);
    pm.addPass(Q::BROX::createCheckLifetimes({}));
    bool failed = false;
    std::vector<std::string> errors = Q::Testing::collectErrors(
        ctx, [&] { failed = mlir::failed(pm.run(*module)); });
    return {errors, failed};
  }
};

// Nothing to check: no function, or only an external one.
TEST_F(CheckLifetimesTest, ModulesWithoutBodiesSucceed) {
  const char *modules[] = {"",
                           R"mlir(
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, external, funcTypeGenerator = !brox.generator<<>!lit.fn<("x": !brox.scalar<index>) -> ()> metadata #brox.pog_list<[]>>, functionType = (!brox.scalar<index>) -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, sym_name = "declared"}> ({
^bb0:
  "lit.end_fn"() : () -> ()
}) : () -> ()
)mlir"};
  for (const char *text : modules) {
    auto [errors, failed] = run(context, text);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(failed);
  }
}

// A followed value whose type contradicts its record is an internal error
// that fails the function like any other error.
TEST_F(CheckLifetimesTest, MistypedTrackedValueFailsThePass) {
  auto [errors, failed] = run(context, R"mlir(
lit.fn @f() {
  %x = "lit.var.decl"() <{kind = #lit<var.decl.kind var>, name = "x", paramDecl = #brox<param.decl x_o : !lit.origin<true>>}> : () -> i32
  brox.return
}
)mlir");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("INTERNAL ERROR: trackable IR value of type 'i32' "
                           "should have type '!lit.ref': "),
            std::string::npos)
      << errors[0];
  EXPECT_TRUE(failed);
}

// An argument its signature does not cover cannot be classified: reported
// once, and the function fails.
TEST_F(CheckLifetimesTest, UnclassifiableArgumentFailsThePass) {
  auto [errors, failed] = run(context, R"mlir(
"lit.fn"() <{decorators = #brox<decorators[]>, exportKind = #brox.export<not_exported>, funcTypeGenerator = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>, functionType = () -> (), inlineLevel = 0 : i32, params = #brox<param.decls[]>, sym_name = "extra"}> ({
^bb0(%a: index):
  "brox.return"() : () -> ()
}) : () -> ()
)mlir");
  EXPECT_TRUE(failed);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0],
            "'lit.fn' op has argument #0 past the 0 of its signature");
}

// A closure is finished before the function around it.
TEST_F(CheckLifetimesTest, ClosuresFirst) {
  auto [errors, failed] = run(context, R"mlir(
lit.fn @outer() {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %w = lit.ref.load %x : !lit.ref<i32, mut x_o>
  lit.fn @inner() {
    %y = lit.var.decl "y" var : !lit.ref<i32, mut y_o>
    %v = lit.ref.load %y : !lit.ref<i32, mut y_o>
    brox.return
  }
  brox.return
}
)mlir");
  EXPECT_TRUE(failed);
  EXPECT_EQ(errors,
            (std::vector<std::string>{"use of uninitialized value 'y'",
                                      "use of uninitialized value 'x'"}));
}

// Structured IR the verifier would refuse is reported at the operation and
// fails the function; the check does not stop the process.
TEST_F(CheckLifetimesTest, MalformedStructuredBodiesAreErrors) {
  struct Case {
    const char *name;
    const char *body;
    const char *error;
  };
  const Case cases[] = {
      {"break outside a loop", "  hlcf.break\n",
       "INTERNAL ERROR: loop exit outside the loop it names"},
      {"exit to a label no loop has",
       "  hlcf.loop \"_loop_0\" {\n    hlcf.continue \"_loop_9\"\n  }\n"
       "  brox.return\n",
       "INTERNAL ERROR: loop exit outside the loop it names"},
      {"raise without its try", "  lit.try.raise \"try7\"\n",
       "INTERNAL ERROR: no enclosing 'lit.try' with the label of this raise"},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.name);
    std::string text = std::string("lit.fn @f(%c: !brox.scalar<bool>) {\n") +
                       entry.body + "}\n";
    auto [errors, failed] = run(context, text);
    EXPECT_TRUE(failed);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], entry.error);
  }
}

// Every function is checked whatever the others hold, and the messages
// come out in function order with and without threads.
TEST_F(CheckLifetimesTest, MessagesInFunctionOrderOnThreads) {
  std::string text = R"mlir(
lit.struct.decl @S {
  lit.struct.field a : i32
}
)mlir";
  for (int index = 0; index < 24; ++index) {
    std::string name = "f" + std::to_string(index);
    text += "lit.fn @" + name + "(%s: !lit.struct<@S> owned) {\n" +
            "  lit.call @take(%s) : !brox.generator<<>!lit.fn<(!lit.struct<@S> "
            "owned) -> ()> metadata #brox.pog_list<[]>>\n"
            "  lit.call @take(%s) : !brox.generator<<>!lit.fn<(!lit.struct<@S> "
            "owned) -> ()> metadata #brox.pog_list<[]>>\n"
            "  brox.return\n}\n";
  }
  auto [sequential, sequentialFailed] = run(context, text);
  EXPECT_TRUE(sequentialFailed);
  ASSERT_EQ(sequential.size(), 24u);

  mlir::MLIRContext threaded(Q::Testing::getSystemDialects(),
                             mlir::MLIRContext::Threading::ENABLED);
  threaded.loadAllAvailableDialects();
  auto [parallel, parallelFailed] = run(threaded, text);
  EXPECT_TRUE(parallelFailed);
  EXPECT_EQ(parallel, sequential);
}

} // namespace
