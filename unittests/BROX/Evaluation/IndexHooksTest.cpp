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

#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"

#include "llvm/ADT/StringSwitch.h"
#include "llvm/Support/MathExtras.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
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
    // These operations compute on unboxed values without their hooks, so
    // the cases below hold that computation to the folder as well.
    OpBytecodeGenerator generator = getBytecodeGenerator(&body.front().front());
    EXPECT_TRUE(generator.unboxedBinary);
    EXPECT_EQ(generator.unboxedBinaryGivesBool,
              llvm::StringRef(op).starts_with("index.cmp"));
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

      // The unboxed computation, chosen per operation, gives the folder's
      // answer whenever it gives one.
      if (std::optional<int64_t> unboxed = generator.unboxedBinary(
              &body.front().front(), a, b, /*width=*/64)) {
        ASSERT_TRUE(expected);
        if (auto truth = dyn_cast<BoolAttr>(expected))
          EXPECT_EQ(*unboxed, int64_t(truth.getValue()));
        else
          EXPECT_EQ(*unboxed, cast<IntegerAttr>(expected).getInt());
      }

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

/// The operations on a 32-bit target, on operands that the interpreters
/// hold as 64-bit values (the arguments) and unboxed (their sums with 0),
/// against the rule they follow: operands must fit 32 bits as the operation
/// reads them, results wrap at 32 bits and come back sign-extended from
/// signed operations and zero-extended from unsigned ones.
TEST_F(IndexHooksTest, NarrowTargetsCheckAndWrapAtTheirWidth) {
  auto narrowTarget = cast<TargetInfoAttr>(
      parseAttr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
                "\"\", data_layout = \"e-m:e-i64:64\", index_bit_width = "
                "32>"));
  constexpr int64_t kWide = int64_t(1) << 32;
  const std::pair<int64_t, int64_t> operands[] = {
      {3, 4},
      {-7, 2},
      {0x7fffffff, 1},
      {-0x80000000ll, 1},
      {0x7fffffff, -1},
      {0x80000000ll, 1},
      {0xffffffffll, 0xffffffffll},
      {-1, 0xffffffffll},
      {kWide, 1},
      {65536, 65536},
  };
  auto fitsSigned = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  auto fitsUnsigned = [&](int64_t v) {
    return v < 0 ? fitsSigned(v) : v <= int64_t(UINT32_MAX);
  };
  auto low = [](int64_t v) { return uint64_t(uint32_t(uint64_t(v))); };
  auto sext = [](uint64_t v) { return int64_t(int32_t(uint32_t(v))); };
  struct Case {
    const char *op;
    const char *resultType;
    bool isSigned;
    /// The answer for operands that fit; none for an overflow.
    std::function<std::optional<int64_t>(int64_t, int64_t)> answer;
  };
  const Case cases[] = {
      {"index.sub", "index", true,
       [&](int64_t a, int64_t b) -> std::optional<int64_t> {
         if (!fitsSigned(a - b))
           return std::nullopt;
         return a - b;
       }},
      {"index.mul", "index", true,
       [&](int64_t a, int64_t b) -> std::optional<int64_t> {
         return sext(low(a) * low(b));
       }},
      {"index.and", "index", false,
       [&](int64_t a, int64_t b) -> std::optional<int64_t> {
         return int64_t(low(a) & low(b));
       }},
      {"index.or", "index", false,
       [&](int64_t a, int64_t b) -> std::optional<int64_t> {
         return int64_t(low(a) | low(b));
       }},
      {"index.xor", "index", false,
       [&](int64_t a, int64_t b) -> std::optional<int64_t> {
         return int64_t(low(a) ^ low(b));
       }},
      {"index.cmp slt", "i1", true,
       [&](int64_t a, int64_t b) -> std::optional<int64_t> { return a < b; }},
      {"index.cmp sge", "i1", true,
       [&](int64_t a, int64_t b) -> std::optional<int64_t> { return a >= b; }},
      {"index.cmp ult", "i1", false,
       [&](int64_t a, int64_t b) -> std::optional<int64_t> {
         return low(a) < low(b);
       }},
      {"index.cmp eq", "i1", false,
       [&](int64_t a, int64_t b) -> std::optional<int64_t> {
         return low(a) == low(b);
       }},
  };
  for (const Case &c : cases) {
    // @f reads unboxed sums, @g its arguments as they came.
    auto apply = [&](const char *x, const char *y) {
      llvm::StringRef op = c.op;
      if (op.starts_with("index.cmp"))
        return op.str() + "(" + x + ", " + y + ")";
      return op.str() + " " + x + ", " + y;
    };
    std::string type = c.resultType;
    std::string text = "brox.func @f(%a: index, %b: index) -> " + type +
                       " {\n  %z = index.constant 0\n  %x = index.add %a, %z\n"
                       "  %y = index.add %b, %z\n  %r = " +
                       apply("%x", "%y") + "\n  brox.return %r : " + type +
                       "\n}\nbrox.func @g(%a: index, %b: index) -> " + type +
                       " {\n  %r = " + apply("%a", "%b") +
                       "\n  brox.return %r : " + type + "\n}\n";
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    ASSERT_TRUE(module) << text;
    for (const char *function : {"f", "g"}) {
      Region &body =
          SymbolTable::lookupSymbolIn(*module, function)->getRegion(0);
      for (auto [a, b] : operands) {
        SCOPED_TRACE(std::string(function) + ": " + c.op + " " +
                     std::to_string(a) + ", " + std::to_string(b));
        bool fits = c.isSigned ? fitsSigned(a) && fitsSigned(b)
                               : fitsUnsigned(a) && fitsUnsigned(b);
        std::optional<int64_t> answer =
            fits ? c.answer(a, b) : std::optional<int64_t>();
        Attribute lhs = IntegerAttr::get(IndexType::get(&context), a);
        Attribute rhs = IntegerAttr::get(IndexType::get(&context), b);
        SymbolTableCollection symbolTables;
        ModuleBytecodeCache cache(narrowTarget);
        ModuleConcreteEvaluator concrete(*module, symbolTables, narrowTarget,
                                         cache);
        ModuleEvaluator parametric(*module, symbolTables, narrowTarget, 16);
        parametric.openCallScopes(body.getParentOp(), {});
        ErrorTreeOr<SmallVector<Attribute, 6>> runs[] = {
            concrete.executeRegion(body, {lhs, rhs}),
            parametric.executeRegion(body, {lhs, rhs})};
        for (auto &ran : runs) {
          if (!answer) {
            ASSERT_FALSE(ran);
            continue;
          }
          ASSERT_TRUE(ran) << ran.getError()->getMessage().str();
          Attribute expected =
              llvm::StringRef(c.resultType) == "i1"
                  ? Attribute(BoolAttr::get(&context, *answer != 0))
                  : Attribute(
                        IntegerAttr::get(IndexType::get(&context), *answer));
          EXPECT_EQ((*ran)[0], expected);
        }
      }
    }
  }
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
