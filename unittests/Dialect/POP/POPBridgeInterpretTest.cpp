//===- POPBridgeInterpretTest.cpp - The cast from builtin, parametrically -===//
//
// What the interpreter tests cannot show: the parametric hook of
// pop.cast_from_builtin passes a symbolic value on, and also a constant
// whose result dtype is still open, so that every later reader has a
// value; a constant of the wrong kind for the dtype fails.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "BROX/Evaluation/ModuleEvaluator.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <optional>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::POP;

namespace {

/// Keeps what a hook maps instead of binding it to a run's values.
class CapturingEvaluator : public ModuleEvaluator {
public:
  using ModuleEvaluator::ModuleEvaluator;
  void mapResults(ArrayRef<Attribute> values) override {
    results.assign(values.begin(), values.end());
  }
  std::vector<Attribute> results;
};

class POPBridgeInterpretTest : public Q::Testing::DialectTestFixture {
protected:
  void SetUp() override {
    module = parseSourceString<ModuleOp>(R"(
      brox.generator @g<D: !brox.dtype>(%x: i32, %v: vector<2xi8>) {
        %0 = pop.cast_from_builtin %x : i32 to !brox.scalar<si32>
        %1 = pop.cast_from_builtin %v : vector<2xi8> to !brox.simd<2, #brox.param.decl.ref<"D"> : !brox.dtype>
        brox.return
      })",
                                         &context);
    ASSERT_TRUE(module);
    module->walk([&](CastFromBuiltinOp op) { casts.push_back(op); });
    ASSERT_EQ(casts.size(), 2u);
    evaluator.emplace(*module, symbolTables, TargetInfoAttr(), 8);
  }

  /// Runs the parametric hook of cast `index` on `operand`.
  ErrorTreeOrSuccess run(unsigned index, Attribute operand) {
    evaluator->results.clear();
    return casts[index].parametric_interpret(operand, *evaluator);
  }

  OwningOpRef<ModuleOp> module;
  std::vector<CastFromBuiltinOp> casts;
  SymbolTableCollection symbolTables;
  std::optional<CapturingEvaluator> evaluator;
};

TEST_F(POPBridgeInterpretTest, SymbolicValuePassesOn) {
  Attribute symbolic = parseAttr("#brox.param.decl.ref<\"X\"> : i32");
  ASSERT_TRUE(run(0, symbolic));
  EXPECT_EQ(evaluator->results, std::vector<Attribute>{symbolic});
}

TEST_F(POPBridgeInterpretTest, OpenDTypePassesTheConstantOn) {
  Attribute constant = parseAttr("#Q.dense_array<0, 2> : vector<2xi8>");
  ASSERT_TRUE(run(1, constant));
  EXPECT_EQ(evaluator->results, std::vector<Attribute>{constant});
}

TEST_F(POPBridgeInterpretTest, ConstantsConvertOrFail) {
  ASSERT_TRUE(run(0, parseAttr("7 : i32")));
  EXPECT_EQ(evaluator->results, std::vector<Attribute>{parseAttr(
                                    "#brox<simd 7> : !brox.scalar<si32>")});
  for (const char *wrong : {"7 : i64", "1.5 : f32"}) {
    ErrorTreeOrSuccess failed = run(0, parseAttr(wrong));
    ASSERT_FALSE(failed) << wrong;
    EXPECT_EQ(failed.getError()->getMessage(),
              "failed to interpret pop.cast_from_builtin");
    EXPECT_EQ(failed.getError()->getLocation(), casts[0].getLoc());
    EXPECT_TRUE(evaluator->results.empty()) << wrong;
  }
}

} // namespace
