//===- IndexHooksTest.cpp - The index dialect's compile-time hooks --------===//
//
// On a 64-bit target the hooks of the index dialect's operations compute in
// 64 bits: where the operations' own folders answer, the hooks answer the
// same, and where a folder refuses because the 64-bit and 32-bit answers
// differ, the hooks give the 64-bit answer; a signed overflow of `index.sub`
// fails. Each case runs one operation through both interpreters on the same
// constants, including wrap-around.
//
//===----------------------------------------------------------------------===//

#include "BROX/Evaluation/ModuleBytecodeCache.h"
#include "BROX/Evaluation/ModuleConcreteEvaluator.h"
#include "BROX/Evaluation/ModuleEvaluator.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"

#include "llvm/ADT/StringSwitch.h"
#include "llvm/Support/MathExtras.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <limits>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

const char *const kBinaryOps[] = {"add", "sub", "mul", "and", "or", "xor"};
const char *const kPredicates[] = {"eq",  "ne",  "slt", "sle", "sgt",
                                   "sge", "ult", "ule", "ugt", "uge"};
const std::pair<int64_t, int64_t> kOperands[] = {
    {3, 4},
    {-7, 2},
    {0, 0},
    {kMax, 1},
    {kMin, -1},
    {kMin, kMax},
    // The low 32 bits alone order these the other way round.
    {int64_t(1) << 32, 1},
    {-(int64_t(1) << 32), -1},
    {0x7fffffff, 0x80000000},
};

class IndexHooksTest : public Testing::DialectTestFixture {
protected:
  IndexHooksTest() {
    target = cast<TargetInfoAttr>(
        parseAttr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
                  "\"\", data_layout = \"e-m:e-i64:64\">"));
  }

  /// A module with one function @f(%a, %b) that applies `op` to them.
  OwningOpRef<ModuleOp> makeModule(const std::string &op,
                                   const std::string &resultType) {
    std::string text = "brox.func @f(%a: index, %b: index) -> " + resultType +
                       " {\n  %r = " + op +
                       "\n  brox.return %r : " + resultType + "\n}\n";
    return parseSourceString<ModuleOp>(text, &context);
  }

  /// What the operation's folder gives for the constants; null when it
  /// does not fold.
  Attribute fold(ModuleOp module, Attribute lhs, Attribute rhs) {
    Operation *op =
        &SymbolTable::lookupSymbolIn(module, "f")->getRegion(0).front().front();
    SmallVector<OpFoldResult> results;
    if (failed(op->fold({lhs, rhs}, results)) || results.size() != 1)
      return {};
    return dyn_cast<Attribute>(results[0]);
  }

  /// The answer of a 64-bit comparison, for the cases the folder refuses.
  static bool compare64(llvm::StringRef predicate, int64_t a, int64_t b) {
    uint64_t ua = uint64_t(a), ub = uint64_t(b);
    return llvm::StringSwitch<bool>(predicate)
        .Case("eq", a == b)
        .Case("ne", a != b)
        .Case("slt", a < b)
        .Case("sle", a <= b)
        .Case("sgt", a > b)
        .Case("sge", a >= b)
        .Case("ult", ua < ub)
        .Case("ule", ua <= ub)
        .Case("ugt", ua > ub)
        .Case("uge", ua >= ub);
  }

  void check(const std::string &op, const std::string &resultType) {
    OwningOpRef<ModuleOp> module = makeModule(op, resultType);
    ASSERT_TRUE(module);
    Region &body = SymbolTable::lookupSymbolIn(*module, "f")->getRegion(0);
    for (auto [a, b] : kOperands) {
      SCOPED_TRACE(op + " " + std::to_string(a) + ", " + std::to_string(b));
      Attribute lhs = IntegerAttr::get(IndexType::get(&context), a);
      Attribute rhs = IntegerAttr::get(IndexType::get(&context), b);
      Attribute expected = fold(*module, lhs, rhs);
      llvm::StringRef text = op;
      bool subtraction = text.starts_with("index.sub");
      int64_t difference;
      if (subtraction && llvm::SubOverflow(a, b, difference))
        expected = {};
      if (!expected && text.consume_front("index.cmp "))
        expected = BoolAttr::get(
            &context,
            compare64(text.take_until([](char c) { return c == '('; }), a, b));

      SymbolTableCollection symbolTables;
      ModuleBytecodeCache cache(target);
      ModuleConcreteEvaluator concrete(*module, symbolTables, target, cache);
      ModuleEvaluator parametric(*module, symbolTables, target, 16);
      parametric.openCallScopes(body.getParentOp(), {});
      ErrorTreeOr<SmallVector<Attribute, 6>> runs[] = {
          concrete.executeRegion(body, {lhs, rhs}),
          parametric.executeRegion(body, {lhs, rhs})};
      for (auto &ran : runs) {
        if (!expected) {
          ASSERT_FALSE(ran);
          EXPECT_NE(ran.getError()->getMessage().find("failed to"),
                    llvm::StringRef::npos);
          continue;
        }
        ASSERT_TRUE(ran) << ran.getError()->getMessage().str();
        EXPECT_EQ((*ran)[0], expected);
      }
    }
  }

  TargetInfoAttr target;
};

TEST_F(IndexHooksTest, ArithmeticAnswersAsTheFolder) {
  for (const char *name : kBinaryOps)
    check(std::string("index.") + name + " %a, %b", "index");
}

TEST_F(IndexHooksTest, ComparisonsAnswerAsTheFolder) {
  for (const char *predicate : kPredicates)
    check(std::string("index.cmp ") + predicate + "(%a, %b)", "i1");
}

TEST_F(IndexHooksTest, TheFolderRefusesDisagreeingWidths) {
  // 2^32 < 1 is false in 64 bits and true in the low 32: the folder does not
  // answer, the hooks answer in 64 bits.
  OwningOpRef<ModuleOp> module = makeModule("index.cmp slt(%a, %b)", "i1");
  ASSERT_TRUE(module);
  Attribute lhs = IntegerAttr::get(IndexType::get(&context), int64_t(1) << 32);
  Attribute rhs = IntegerAttr::get(IndexType::get(&context), 1);
  EXPECT_FALSE(fold(*module, lhs, rhs));
}

TEST_F(IndexHooksTest, IndexConstantsComeFromTheUniquer) {
  SymbolTableCollection symbolTables;
  ModuleBytecodeCache cache(target);
  OwningOpRef<ModuleOp> module = makeModule("index.add %a, %b", "index");
  ASSERT_TRUE(module);
  ModuleConcreteEvaluator state(*module, symbolTables, target, cache);
  // Far more values than the table holds, so that slots are taken over; each
  // answer is the uniqued attribute whatever the table held before.
  for (int round = 0; round < 2; ++round)
    for (int64_t value = -2000; value <= 2000; value += 3) {
      IntegerAttr attr = state.getIndexAttr(value * 7919);
      EXPECT_EQ(attr, IntegerAttr::get(IndexType::get(&context), value * 7919));
    }
  EXPECT_EQ(state.getIndexAttr(kMin),
            IntegerAttr::get(IndexType::get(&context), kMin));
  EXPECT_EQ(state.getIndexAttr(0),
            IntegerAttr::get(IndexType::get(&context), 0));
}

} // namespace
