//===- RunningTaskChecksTest.cpp ------------------------------------------===//
//
// Which types may hold a running task, asked as each function's scan asks:
// every struct's fields are asked once for the whole run, and a long chain
// of structs each holding the one before costs no native stack.
//
//===----------------------------------------------------------------------===//

#include "LifetimeTestState.h"
#include "TestUtils/DialectTestFixture.h"

#include "Dialect/LIT/Transforms/CheckLifetimesState.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <string>

namespace {

using namespace Q::BROX::LIT;

class RunningTaskChecksTest : public Q::Testing::DialectTestFixture {
protected:
  /// Declares `@S0` holding an `i32` and each `@S<i>` holding `@S<i-1>`.
  void declareChain(unsigned length) {
    std::string text = "lit.struct.decl @S0 {\n  lit.struct.field v : i32\n}\n";
    for (unsigned i = 1; i < length; ++i)
      text += "lit.struct.decl @S" + std::to_string(i) +
              " {\n  lit.struct.field inner : !lit.struct<@S" +
              std::to_string(i - 1) + ">\n}\n";
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    module = mlir::parseSourceString<mlir::ModuleOp>(text, config);
    ASSERT_TRUE(module);
    tables = std::make_unique<Q::Testing::LifetimeTestState>(*module);
  }

  mlir::Type chainType(unsigned index) {
    return parseType("!lit.struct<@S" + std::to_string(index) + ">");
  }

  const TypeDeclInfo &info() const { return tables->cache->typeInfo; }

  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::unique_ptr<Q::Testing::LifetimeTestState> tables;
};

// One scan per struct asks about its own type, as the functions a struct
// declaration brings (its initialisers, copy and move) do: with the answers
// kept for the run, each struct is opened once, so twice the structs cost
// twice the work rather than four times.
TEST_F(RunningTaskChecksTest, EachStructIsOpenedOncePerRun) {
  for (unsigned length : {200u, 400u}) {
    SCOPED_TRACE(length);
    declareChain(length);
    HeldTypeMemo memo;
    for (unsigned i = 0; i < length; ++i)
      EXPECT_FALSE(mayHoldRunningTask(chainType(i), info(), memo));
    EXPECT_EQ(memo.structsOpened, length);
    EXPECT_EQ(memo.holding.size(), length + 1); // the structs and `i32`
    // Asked again, nothing is opened.
    EXPECT_FALSE(mayHoldRunningTask(chainType(length - 1), info(), memo));
    EXPECT_EQ(memo.structsOpened, length);
  }
}

// The deepest struct first: its answer opens the whole chain once, and
// every shallower struct is answered from it.
TEST_F(RunningTaskChecksTest, DeepestFirstAnswersTheRest) {
  declareChain(300);
  HeldTypeMemo memo;
  EXPECT_FALSE(mayHoldRunningTask(chainType(299), info(), memo));
  EXPECT_EQ(memo.structsOpened, 300u);
  for (unsigned i = 0; i < 300; ++i)
    EXPECT_FALSE(mayHoldRunningTask(chainType(i), info(), memo));
  EXPECT_EQ(memo.structsOpened, 300u);
}

// A chain far deeper than a thread's stack could follow by recursion.
TEST_F(RunningTaskChecksTest, LongChainNeedsNoNativeStack) {
  constexpr unsigned kLength = 200000;
  declareChain(kLength);
  HeldTypeMemo memo;
  EXPECT_FALSE(mayHoldRunningTask(chainType(kLength - 1), info(), memo));
  EXPECT_EQ(memo.structsOpened, kLength);
}

// A struct reached again while its fields are asked (a chain through
// structs that hold each other) holds nothing that way; such answers
// depend on where the questions started, so they are not kept for the run.
TEST_F(RunningTaskChecksTest, AnswersMetInProgressAreNotKept) {
  mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
  module = mlir::parseSourceString<mlir::ModuleOp>(R"mlir(
lit.struct.decl @Ping {
  lit.struct.field pong : !lit.struct<@Pong>
}
lit.struct.decl @Pong {
  lit.struct.field ping : !lit.struct<@Ping>
}
lit.struct.decl @Plain {
  lit.struct.field v : i32
}
)mlir",
                                                   config);
  ASSERT_TRUE(module);
  tables = std::make_unique<Q::Testing::LifetimeTestState>(*module);
  HeldTypeMemo memo;
  mlir::Type ping = parseType("!lit.struct<@Ping>");
  mlir::Type pong = parseType("!lit.struct<@Pong>");
  mlir::Type plain = parseType("!lit.struct<@Plain>");
  EXPECT_FALSE(mayHoldRunningTask(ping, info(), memo));
  EXPECT_FALSE(mayHoldRunningTask(plain, info(), memo));
  EXPECT_FALSE(memo.holding.contains(ping));
  EXPECT_FALSE(memo.holding.contains(pong));
  EXPECT_TRUE(memo.holding.contains(plain));
  // Asked again from the other end, the cycle is walked again.
  uint64_t opened = memo.structsOpened;
  EXPECT_FALSE(mayHoldRunningTask(pong, info(), memo));
  EXPECT_EQ(memo.structsOpened, opened + 2);
}

} // namespace
