//===- ClosureTraitsTest.cpp - Keys of closure traits ---------------------===//
//
// Two signatures share a closure trait exactly when their keys are equal:
// one row per pair of signatures, and the count of outer parameters a key
// takes in.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Closures/ClosureEmitter.h"

#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

class ClosureTraitsTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  FnTypeGeneratorType signature(llvm::StringRef text) {
    auto type = llvm::dyn_cast_if_present<FnTypeGeneratorType>(
        mlir::parseType(text, &context));
    EXPECT_TRUE(type) << text.str();
    return type;
  }
  std::pair<FnTypeGeneratorType, unsigned> key(llvm::StringRef text) {
    return state->getClosureEmitter().getClosureTraitKey(signature(text));
  }
  static std::string generic(llvm::StringRef effects, llvm::StringRef pog) {
    return ("!brox.generator<<!brox.type>!lit.fn<(\"x\": i64) " + effects +
            "-> i64> metadata #brox.pog_list<[" + pog + "]>>")
        .str();
  }
};

TEST_F(ClosureTraitsTest, KeysIgnoreChosenNamesAndCapturingOnly) {
  struct Row {
    std::string first, second;
    bool same;
  } rows[] = {
      // Capturing is not part of the closure type; raising and async are.
      {generic("", "<\"T\", pos_or_kw, not_vararg>"),
       generic("capturing ", "<\"T\", pos_or_kw, not_vararg>"), true},
      {generic("", "<\"T\", pos_or_kw, not_vararg>"),
       generic("throws ", "<\"T\", pos_or_kw, not_vararg>"), false},
      {generic("", "<\"T\", pos_or_kw, not_vararg>"),
       generic("async ", "<\"T\", pos_or_kw, not_vararg>"), false},
      // Implicit parameters are named by position.
      {generic("", "<\"T\", implicit, not_vararg>"),
       generic("", "<\"U\", implicit, not_vararg>"), true},
      // So are inferred ones with a dotted name; a plain name stays.
      {generic("", "<\"a.T\", inferred, not_vararg>"),
       generic("", "<\"b.U\", inferred, not_vararg>"), true},
      {generic("", "<\"T\", inferred, not_vararg>"),
       generic("", "<\"U\", inferred, not_vararg>"), false},
      // An origin keeps its name without the mangled suffix.
      {generic("", "<\"o._mlir_origin`1\", inferred, not_vararg>"),
       generic("", "<\"o._mlir_origin`2\", inferred, not_vararg>"), true},
      {generic("", "<\"o._mlir_origin`1\", inferred, not_vararg>"),
       generic("", "<\"p._mlir_origin`1\", inferred, not_vararg>"), false},
  };
  for (const Row &row : rows) {
    auto [first, firstCount] = key(row.first);
    auto [second, secondCount] = key(row.second);
    EXPECT_EQ(first == second, row.same) << row.first << "\n" << row.second;
    EXPECT_EQ(firstCount, 0u);
    EXPECT_EQ(secondCount, 0u);
  }
}

TEST_F(ClosureTraitsTest, KeyNamesReplacedParametersByPosition) {
  FnTypeGeneratorType k =
      key(generic("", "<\"a.T\", inferred, not_vararg>")).first;
  EXPECT_EQ(k.getParamListAttrs().getName(0).getValue(), ".0");
  k = key(generic("", "<\"o._mlir_origin`1\", inferred, not_vararg>")).first;
  EXPECT_EQ(k.getParamListAttrs().getName(0).getValue(), "o._mlir_origin");
  k = key(generic("", "<\"T\", inferred, not_vararg>")).first;
  EXPECT_EQ(k.getParamListAttrs().getName(0).getValue(), "T");
}

TEST_F(ClosureTraitsTest, OuterParametersLeadTheKey) {
  auto [k, count] =
      key("!brox.generator<<>!lit.fn<(\"x\": !brox.param<:index N>, \"y\": "
          "!brox.param<:index M>) -> ()> metadata #brox.pog_list<[]>>");
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(k.getInputParamTypes().size(), 2u);
  EXPECT_EQ(k.getParamListAttrs().getName(0).getValue(), "N");
  EXPECT_EQ(k.getParamListAttrs().getName(1).getValue(), "M");
}

} // namespace
