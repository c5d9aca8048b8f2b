//===- POPCastFoldsTest.cpp -----------------------------------------------===//
//
// The bit-cast table on little- and big-endian targets and without one, and
// the pointer reinterpretations, folded on constant operands that the text
// of a module cannot hold (interpreter pointers).
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/BuiltinOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace Q::Testing;
namespace POP = Q::BROX::POP;

namespace {

// Folds casts by handing operand constants straight to the operation's fold hook, because the
// functions parsed here take their operands as block arguments and carry no constants of their
// own. The fold helper builds the module text, parses it, finds the operation and returns the
// printed result, which the bit-cast test compares with a table. The pointer test parses its own
// bodies and compares attributes instead. Both keep the parsed module in the fixture's member,
// since the operation they fold lives inside it.
class POPCastFoldsTest : public DialectTestFixture {
protected:
  /// What the one operation of kind `OpT` in `body` folds to with its
  /// operands' constants `operands`, printed; "" when it does not fold.
  template <typename OpT>
  std::string fold(llvm::StringRef layout, llvm::StringRef body,
                   llvm::ArrayRef<Attribute> operands) {
    // A layout brings in a target with a 64-bit index; an empty one leaves the body bare, so the
    // module names no target.
    std::string text;
    if (!layout.empty())
      text = ("module attributes {Q.target_info = #Q.target<triple = "
              "\"x86_64-unknown-linux-gnu\", arch = \"\", data_layout = \"" +
              layout + "\", index_bit_width = 64>} {\n" + body + "\n}")
                 .str();
    else
      text = body.str();
    // Assigning the member destroys the module of the previous call, so an operation found earlier
    // must not be used past this point.
    module = parseModule(text);
    // The bracketed strings differ from the empty one, so a body that fails to parse cannot pass
    // for a row that expects no fold.
    if (!module)
      return "<no module>";
    OpT op;
    // The last match wins, so a body should hold a single operation of this kind.
    module->walk([&](OpT found) { op = found; });
    if (!op)
      return "<no operation>";
    SmallVector<OpFoldResult> results;
    // MLIR reports an in-place fold as success without results; that counts as no fold, and the
    // check keeps front() off an empty vector.
    if (failed(op->fold(operands, results)) || results.empty())
      return "";
    if (auto attr = dyn_cast<Attribute>(results.front()))
      return printed(attr);
    return "<value>";
  }

  TypedAttr constant(llvm::StringRef text) {
    return cast<TypedAttr>(parseAttr(text));
  }

  OwningOpRef<ModuleOp> module;
};

struct BitcastCase {
  const char *layout;
  const char *input;
  const char *from;
  const char *to;
  const char *expected;
};

TEST_F(POPCastFoldsTest, BitcastsRepackInTheTargetsByteOrder) {
  // 4660 is 0x1234, with bytes 0x34 = 52 and 0x12 = 18: little-endian puts 52 in element 0,
  // big-endian 18. A lone true in element 0 of eight bools is likewise bit 0 (1) or bit 7 (128).
  // Rows without a layout expect the little-endian result. The f32 row reads 1.0 as 0x3F800000 and
  // -2.0 as 0xC0000000, which is negative as si32.
  const BitcastCase cases[] = {
      {"", "#brox.simd<true, false, false, false, false, false, false, false>",
       "!brox.simd<8, bool>", "!brox.scalar<ui8>", "#brox<simd 1>"},
      {"E-m:e-i64:64",
       "#brox.simd<true, false, false, false, false, false, false, false>",
       "!brox.simd<8, bool>", "!brox.scalar<ui8>", "#brox<simd 128>"},
      {"e-m:e-i64:64", "#brox<simd 4660>", "!brox.scalar<ui16>",
       "!brox.simd<2, ui8>", "#brox.simd<52, 18>"},
      {"E-m:e-i64:64", "#brox<simd 4660>", "!brox.scalar<ui16>",
       "!brox.simd<2, ui8>", "#brox.simd<18, 52>"},
      {"", "#brox.simd<52, 18>", "!brox.simd<2, ui8>", "!brox.scalar<ui16>",
       "#brox<simd 4660>"},
      {"", "#brox<simd 5>", "!brox.scalar<ui8>", "!brox.simd<8, bool>",
       "#brox.simd<true, false, true, false, false, false, false, false>"},
      // Index elements have bits only at a known width, and keep their value
      // as another index-like dtype only when it fits either width.
      {"", "#brox<simd -1>", "!brox.scalar<index>", "!brox.scalar<si64>", ""},
      {"e-m:e-i64:64", "#brox<simd -1>", "!brox.scalar<index>",
       "!brox.scalar<si64>", "#brox<simd -1>"},
      {"", "#brox<simd 5>", "!brox.scalar<index>", "!brox.scalar<uindex>",
       "#brox<simd 5>"},
      {"", "#brox<simd -1>", "!brox.scalar<index>", "!brox.scalar<uindex>", ""},
      {"", "#brox.simd<\"1.0\", \"-2.0\">", "!brox.simd<2, f32>",
       "!brox.simd<2, si32>", "#brox.simd<1065353216, -1073741824>"},
  };
  for (const BitcastCase &c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.input + " to " + c.to);
    std::string body = std::string("brox.func @f(%x: ") + c.from + ") -> " +
                       c.to + " {\n  %0 = pop.bitcast %x : " + c.from + " to " +
                       c.to + "\n  brox.return %0 : " + c.to + "\n}";
    TypedAttr input =
        constant(std::string(c.input) + " : " + std::string(c.from));
    // The attribute prints with its type, so the result type is appended; an empty expectation
    // stays empty to match a refused fold.
    std::string expected =
        *c.expected ? std::string(c.expected) + " : " + c.to : "";
    EXPECT_EQ(fold<POP::BitcastOp>(c.layout, body, {input}), expected);
  }
}

TEST_F(POPCastFoldsTest, PointerReinterpretationsKeepTheAddress) {
  struct Case {
    const char *body;
    const char *pointee;
  };
  const Case cases[] = {
      {"brox.func @f(%p: !brox.pointer<!pop.union<i32, f32>>) {\n"
       "  %0 = pop.union.bitcast %p : !brox.pointer<!pop.union<i32, f32>> as "
       "!brox.pointer<f32>\n  brox.return\n}",
       "!brox.pointer<!pop.union<i32, f32>>"},
      {"brox.func @f(%p: !brox.pointer<!brox.variant<i32, f64>>) {\n"
       "  %0 = pop.variant.bitcast %p, <1> : "
       "!brox.pointer<!brox.variant<i32, f64>> as !brox.pointer<f64>\n"
       "  brox.return\n}",
       "!brox.pointer<!brox.variant<i32, f64>>"},
      {"brox.func @f(%p: !brox.pointer<f64>) {\n"
       "  %0 = pop.pointer.bitcast %p : !brox.pointer<f64> to "
       "!brox.pointer<i64>\n  brox.return\n}",
       "!brox.pointer<f64>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    module = parseModule(c.body);
    ASSERT_TRUE(module);
    Operation *op = nullptr;
    module->walk([&](Operation *found) {
      // Having one operand and one result singles out the cast: brox.return has neither here, and
      // the variant index is an attribute, not an operand.
      if (found->getNumResults() == 1 && found->getNumOperands() == 1)
        op = found;
    });
    ASSERT_TRUE(op);
    Type resultType = op->getResult(0).getType();
    auto pointer = Q::PointerAttr::get(4096, parseType(c.pointee));
    SmallVector<OpFoldResult> results;
    ASSERT_TRUE(succeeded(op->fold({pointer}, results)));
    ASSERT_EQ(results.size(), 1u);
    // Attributes are uniqued in the context, so equality covers both the address 4096 and the new
    // pointer type. A fold to a value gives a null attribute and fails.
    EXPECT_EQ(dyn_cast<Attribute>(results.front()),
              Q::PointerAttr::get(4096, resultType));
  }
}

} // namespace
