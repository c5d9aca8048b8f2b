//===- TypeConversionPatternsTest.cpp - Debug operations in conversions ---===//

#include "Dialect/DebugInfo/Transforms/DebugInfoTypeConverter.h"

#include "Dialect/DebugInfo/IR/DebugInfoOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Transforms/DialectConversion.h"

#include "gtest/gtest.h"

using namespace mlir;

namespace Q::DebugInfo {
namespace {

// Checks that debug operations keep up when a type conversion rewrites the values they describe.
// Both tests parse the same small module, in which a variable's debug type is an unresolved index,
// and use a converter that maps index to i64. The first runs the patterns in a partial dialect
// conversion, so operands and debug types change together. The second calls applyRecursively on
// the module, which changes debug types and leaves IR types alone.
class TypeConversionPatternsTest : public Testing::DialectTestFixture {
protected:
  OwningOpRef<ModuleOp> parse(llvm::StringRef text) {
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    // A failed expectation does not stop the caller, so tests assert the module again before they
    // dereference it.
    EXPECT_TRUE(module);
    return module;
  }
};

constexpr llvm::StringLiteral kModule = R"mlir(
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, sourceName = <(fn)"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x"> : !debuginfo.unresolved<index>
func.func @f(%arg0: index) {
  debuginfo.value #x = %arg0 : index
  debuginfo.kill #x
  return
}
)mlir";

TEST_F(TypeConversionPatternsTest, DebugOperationsFollowTheTypeConversion) {
  OwningOpRef<ModuleOp> module = parse(kModule);
  ASSERT_TRUE(module);
  Type i64 = IntegerType::get(&context, 64);

  TypeConverter typeConverter;
  // Conversions added last are tried first, so this identity is the fallback for types other than
  // index. Without it, such types would have no conversion.
  typeConverter.addConversion([](Type type) { return type; });
  typeConverter.addConversion([&](IndexType) { return i64; });
  // The function keeps its index argument while the rewritten value operation wants an i64
  // operand. This cast bridges the two.
  auto cast = [](OpBuilder &builder, Type type, ValueRange inputs,
                 Location loc) -> Value {
    return UnrealizedConversionCastOp::create(builder, loc, type, inputs)
        .getResult(0);
  };
  typeConverter.addSourceMaterialization(cast);
  typeConverter.addTargetMaterialization(cast);

  DebugInfoTypeConverterBase<true> debugTypes;
  debugTypes.addUnresolvedConverter(typeConverter);
  RewritePatternSet patterns(&context);
  populateTypeConversionPatterns(patterns, debugTypes, typeConverter);

  auto isUnresolved = [](DILocalVariableAttr var) {
    return isa<DIUnresolvedMLIRType>(var.getType());
  };
  ConversionTarget target(context);
  // An operation without a rule of its own counts as legal, func.func included, so the conversion
  // is driven by the two debug operations below.
  target.markUnknownOpDynamicallyLegal([](Operation *) { return true; });
  // Both halves count: with the operand check alone, a value whose debug type is still unresolved
  // would pass as finished.
  target.addDynamicallyLegalOp<ValueOp>([&](ValueOp op) {
    return !isa<IndexType>(op->getOperand(0).getType()) &&
           !isUnresolved(op.getValueInfo());
  });
  // A kill has no operand, so its variable's type is the one sign that it still needs rewriting.
  target.addDynamicallyLegalOp<KillOp>(
      [&](KillOp op) { return !isUnresolved(op.getValueInfo()); });
  ASSERT_TRUE(succeeded(applyPartialConversion(module->getOperation(), target,
                                               std::move(patterns))));

  DIBasicType expected = DIBasicUIntType::get(&context, "i64", 64, 64);
  ValueOp value;
  KillOp kill;
  module->walk([&](ValueOp op) { value = op; });
  module->walk([&](KillOp op) { kill = op; });
  ASSERT_TRUE(value && kill);
  EXPECT_EQ(value->getOperand(0).getType(), i64);
  EXPECT_EQ(value.getValueInfo().getType(), expected);
  EXPECT_EQ(value.getValueInfo().getName().getValue(), "x");
  EXPECT_EQ(value.getConversionExprAttr(), DIIRValueExprAttr::get(expected));
  // Whole attributes are compared, so the two operations must still name one and the same variable
  // after conversion.
  EXPECT_EQ(kill.getValueInfo(), value.getValueInfo());
}

TEST_F(TypeConversionPatternsTest, ApplyRecursivelyResolvesEveryDebugType) {
  OwningOpRef<ModuleOp> module = parse(kModule);
  ASSERT_TRUE(module);
  TypeConverter typeConverter;
  typeConverter.addConversion([](Type type) { return type; });
  typeConverter.addConversion(
      [&](IndexType) { return IntegerType::get(&context, 64); });
  DebugInfoTypeConverterBase<true> debugTypes;
  debugTypes.addUnresolvedConverter(typeConverter);
  debugTypes.applyRecursively(module->getOperation());

  DIBasicType expected = DIBasicUIntType::get(&context, "i64", 64, 64);
  // The expectation sits inside a callback that would not run if no kill were found; the flag
  // turns that case into a failure.
  bool sawKill = false;
  module->walk([&](KillOp kill) {
    sawKill = true;
    EXPECT_EQ(kill.getValueInfo().getType(), expected);
  });
  EXPECT_TRUE(sawKill);
  // IR types stay: only debug types and expressions change.
  module->walk([&](ValueOp value) {
    EXPECT_TRUE(isa<IndexType>(value->getOperand(0).getType()));
    EXPECT_EQ(value.getValueInfo().getType(), expected);
  });
}

} // namespace
} // namespace Q::DebugInfo
