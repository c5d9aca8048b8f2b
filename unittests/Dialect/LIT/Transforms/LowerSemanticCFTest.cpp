//===- LowerSemanticCFTest.cpp --------------------------------------------===//
//
// Bodies the front end never writes and the verifier refuses: handed over
// unverified, the lowering reports each at its operation and fails, and
// never stops the process.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/Passes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include "gtest/gtest.h"

#include <string>

namespace {

// Runs the control-flow lowering pass over a table of function bodies it must reject, and checks
// how it rejects them. Each body becomes `@f` in a module that also holds a well-formed `@g`. The
// module is parsed and run with verification off at both stages, so the pass itself is the first
// to meet the bad operation. For each entry the run must fail with exactly one error of the listed
// text, while `@g` still comes out lowered.
class LowerSemanticCFTest : public Q::Testing::DialectTestFixture {};

// `name` only labels failures. `body` is pasted between the header and the closing brace of `@f`,
// so it can use the argument `%c` and must bring its own terminators. `error` is compared for
// equality, so it holds the whole message.
struct MalformedBody {
  const char *name;
  const char *body;
  const char *error;
};

constexpr MalformedBody kMalformed[] = {
    {"unhandled raise", R"mlir(
  lit.raise
  lit.end_fn)mlir",
     "raise is not handled by an enclosing try or raising function"},
    {"two normal ends", R"mlir(
  lit.loop {
    hlcf.if %c {
      lit.loop.break.else
    } else {
      lit.loop.break.else
    }
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn)mlir",
     "a loop ends normally at a second place"},
    {"normal end outside a loop", R"mlir(
  hlcf.if %c {
    lit.loop.break.else
  } else {
    hlcf.yield
  }
  lit.return
  lit.end_fn)mlir",
     "'lit.loop.break.else' outside a 'lit.loop'"},
    {"next iteration outside a loop", R"mlir(
  "lit.loop.continue"() : () -> ()
  lit.end_fn)mlir",
     "'lit.loop.continue' outside a 'lit.loop'"},
    {"else clause without its yield", R"mlir(
  "lit.loop"() ({
    lit.loop.break.else
  }, {
    hlcf.yield
  }) : () -> ()
  lit.return
  lit.end_fn)mlir",
     "the else clause of a loop must end in 'lit.loop.yield'"},
    {"unknown region", R"mlir(
  "lit.unbound_region"() ({
    lit.end_fn
  }) : () -> ()
  lit.return
  lit.end_fn)mlir",
     "'lit.unbound_region' cannot hold statements here"},
    {"unknown terminator", R"mlir(
  hlcf.if %c {
    "func.return"() : () -> ()
  } else {
    hlcf.yield
  }
  lit.return
  lit.end_fn)mlir",
     "'func.return' cannot end a block here"},
    {"try without finally", R"mlir(
  "lit.try"() ({
    lit.try.yield
  }, {
    lit.try.yield
  }, {
    lit.try.yield
  }) : () -> ()
  lit.return
  lit.end_fn)mlir",
     "'lit.try' without a finally region"},
    {"two goto-else", R"mlir(
  brox.param.for i in :index 0
   has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
   get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> {
    hlcf.if %c {
      brox.param.for.goto.else
    } else {
      brox.param.for.goto.else
    }
    brox.param.for.continue
  } else {
    brox.param.yield
  }
  lit.return
  lit.end_fn)mlir",
     "a compile-time loop goes to its else clause from a second place"},
};

TEST_F(LowerSemanticCFTest, MalformedBodiesAreErrors) {
  for (const MalformedBody &entry : kMalformed) {
    SCOPED_TRACE(entry.name);
    std::string text = std::string("lit.fn @f(%c: !brox.scalar<bool>) {") +
                       entry.body +
                       "\n}\nlit.fn @g() {\n  lit.return\n  lit.end_fn\n}\n";
    // With verification on, parsing would refuse these bodies and give back a null module before
    // the pass could run.
    mlir::OwningOpRef<mlir::ModuleOp> module =
        mlir::parseSourceString<mlir::ModuleOp>(
            text, mlir::ParserConfig(&context, /*verifyAfterParse=*/false));
    ASSERT_TRUE(module);
    mlir::PassManager pm(&context);
    // A pass manager verifies the IR after its passes by default; switched off, the errors
    // collected are those of the lowering alone.
    pm.enableVerifier(false);
    pm.addPass(Q::BROX::createLowerSemanticCF());
    std::vector<std::string> errors = Q::Testing::collectErrors(
        context, [&] { EXPECT_TRUE(mlir::failed(pm.run(*module))); });
    // An `ASSERT` here, since `front()` needs an element. It returns from the whole test, so a
    // wrong count also skips the entries after this one.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), entry.error);
    // The other function is lowered all the same.
    auto g = module->lookupSymbol("g");
    ASSERT_TRUE(g);
    // `@g` was written with `lit.return` first, so finding `brox.return` in that place shows its
    // body was converted although the pass failed on `@f`.
    EXPECT_EQ(g->getRegion(0).front().front().getName().getStringRef(),
              "brox.return");
  }
}

} // namespace
