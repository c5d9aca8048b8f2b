//===- POPValueOpsTest.cpp - The value operations of pop ------------------===//
//
// What the text does not show: the compute kinds the cost model counts, the
// bool type of a SIMD shape, the inference of pop.cmp on other types, the
// index folds at the three index widths a fold may see (none, 64 and 32
// bits), and stored operations damaged byte by byte.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "IR/Support/BytecodeReading.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::POP;
using Q::Testing::printed;

namespace {

using POPValueOpsTest = Q::Testing::DialectTestFixture;

TEST_F(POPValueOpsTest, ComputeKinds) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    brox.func @f(%a: !brox.simd<4, si32>, %x: i1) {
      %0 = pop.add %a, %a : !brox.simd<4, si32>
      %1 = pop.sub %a, %a : !brox.simd<4, si32>
      %2 = pop.cmp lt(%a, %a) : <4, si32>
      %3 = pop.div %a, %a : !brox.simd<4, si32>
      %4 = pop.rem %a, %a : !brox.simd<4, si32>
      %5 = pop.floordiv %a, %a : !brox.simd<4, si32>
      %6 = pop.mul %a, %a : !brox.simd<4, si32>
      %7 = pop.fma %a, %a, %a : !brox.simd<4, si32>
      %8 = pop.abs %a : !brox.simd<4, si32>
      %9 = pop.max %a, %a : !brox.simd<4, si32>
      %10 = pop.shl %a, %a : !brox.simd<4, si32>
      %11 = pop.and %x, %x
      %12 = pop.simd.and %a, %a : <4, si32>
      brox.return
    })");
  ASSERT_TRUE(module);
  struct Case {
    const char *name;
    std::optional<unsigned> kind;
  };
  const Case cases[] = {
      {"pop.add", 0},
      {"pop.sub", 0},
      {"pop.cmp", 1},
      {"pop.div", 2},
      {"pop.rem", 2},
      {"pop.floordiv", 2},
      {"pop.mul", 3},
      {"pop.fma", 4},
      {"pop.abs", std::nullopt},
      {"pop.max", std::nullopt},
      {"pop.shl", std::nullopt},
      {"pop.and", std::nullopt},
      {"pop.simd.and", std::nullopt},
  };
  for (const Case &c : cases) {
    Operation *op = findOp(*module, c.name);
    ASSERT_TRUE(op) << c.name;
    auto compute = dyn_cast<ComputeOpInterface>(op);
    ASSERT_EQ(static_cast<bool>(compute), c.kind.has_value()) << c.name;
    if (compute)
      EXPECT_EQ(compute.getComputeKind(), *c.kind) << c.name;
  }
}

// The value operations are registered with their one inherent attribute
// where they have a property (POPMemoryOpsTest counts them all); none touches
// memory, and all but the divisions may be executed speculatively.
TEST_F(POPValueOpsTest, RegistrationAndEffects) {
  std::map<std::string, std::vector<std::string>> inherent;
  for (RegisteredOperationName name : context.getRegisteredOperations()) {
    if (name.getDialectNamespace() != "pop")
      continue;
    std::vector<std::string> names;
    for (StringAttr attr : name.getAttributeNames())
      names.push_back(attr.str());
    inherent[name.getStringRef().str()] = names;
  }
  for (const char *op : {"pop.add", "pop.sub", "pop.mul", "pop.fma"})
    EXPECT_EQ(inherent[op], std::vector<std::string>{"fastmathFlags"}) << op;
  EXPECT_EQ(inherent["pop.div"], std::vector<std::string>{"isExact"});
  EXPECT_EQ(inherent["pop.cmp"], std::vector<std::string>{"pred"});
  EXPECT_EQ(inherent["pop.simd.shuffle"], std::vector<std::string>{"mask"});
  EXPECT_TRUE(inherent["pop.rem"].empty());
  EXPECT_TRUE(inherent["pop.floordiv"].empty());

  OwningOpRef<ModuleOp> module = parseModule(R"(
    brox.func @f(%a: !brox.simd<4, si32>, %e: !brox.scalar<si32>) {
      %0 = pop.div %a, %a : !brox.simd<4, si32>
      %1 = pop.rem %a, %a : !brox.simd<4, si32>
      %2 = pop.floordiv %a, %a : !brox.simd<4, si32>
      %3 = pop.mul %a, %a : !brox.simd<4, si32>
      %4 = pop.simd.splat %e : !brox.simd<4, si32>
      brox.return
    })");
  ASSERT_TRUE(module);
  module->walk([](Operation *op) {
    if (op->getName().getDialectNamespace() != "pop")
      return;
    EXPECT_TRUE(isMemoryEffectFree(op)) << op->getName().getStringRef().str();
    bool division = isa<DivOp, RemOp, FloorDivOp>(op);
    EXPECT_EQ(isSpeculatable(op), !division)
        << op->getName().getStringRef().str();
  });
}

TEST_F(POPValueOpsTest, BoolOfSameParentType) {
  EXPECT_EQ(printed(getBoolOfSameParentType(parseType("!brox.simd<4, si32>"))),
            "!brox.simd<4, bool>");
  EXPECT_EQ(printed(getBoolOfSameParentType(parseType("!brox.scalar<f32>"))),
            "!brox.scalar<bool>");
  // A count that is a parameter stays that very parameter.
  auto parametric = cast<SIMDType>(
      parseType("!brox.simd<#brox.param.decl.ref<\"N\"> : index, si32>"));
  auto boolType = cast<SIMDType>(getBoolOfSameParentType(parametric));
  EXPECT_EQ(boolType.getSize(), parametric.getSize());
  EXPECT_EQ(boolType.getResolvedDType(), BROXDType(BROXDType::kBool));
  EXPECT_FALSE(getBoolOfSameParentType(IntegerType::get(&context, 1)));
}

TEST_F(POPValueOpsTest, CmpInferenceOfOtherTypes) {
  OwningOpRef<ModuleOp> module =
      parseModule("brox.func @f(%a: i32) { brox.return }");
  ASSERT_TRUE(module);
  Value arg = findOp(*module, "brox.func")->getRegion(0).getArgument(0);
  Location at = NameLoc::get(StringAttr::get(&context, "given"));
  for (std::optional<Location> loc :
       {std::optional<Location>(at), std::optional<Location>()}) {
    SmallVector<Type> inferred;
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      Value operands[] = {arg, arg};
      CmpOp::Properties properties;
      properties.pred = CmpPredicateAttr::get(&context, CmpPredicate::lt);
      EXPECT_TRUE(failed(CmpOp::inferReturnTypes(
          &context, loc, CmpOp::Adaptor(operands, nullptr, properties),
          inferred)));
    });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), "expected a scalar or simd operand type");
  }
}

// A folded value becomes a brox.param.constant of the requested type, and
// only of a type the value has: any other constant would not verify.
TEST_F(POPValueOpsTest, MaterializeConstant) {
  OwningOpRef<ModuleOp> module = parseModule("module {}");
  ASSERT_TRUE(module);
  OpBuilder builder = OpBuilder::atBlockEnd(module->getBody());
  auto *dialect = context.getLoadedDialect<POPDialect>();
  Location loc = builder.getUnknownLoc();
  Attribute value = parseAttr("#brox.simd<1, 2> : !brox.simd<2, si32>");
  Type valueType = cast<TypedAttr>(value).getType();
  Operation *made =
      dialect->materializeConstant(builder, value, valueType, loc);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->getName().getStringRef(), "brox.param.constant");
  EXPECT_EQ(made->getResult(0).getType(), valueType);
  EXPECT_TRUE(succeeded(verify(made)));
  EXPECT_FALSE(dialect->materializeConstant(
      builder, value, parseType("!brox.simd<2, si64>"), loc));
  EXPECT_FALSE(dialect->materializeConstant(builder, builder.getUnitAttr(),
                                            valueType, loc));
  EXPECT_FALSE(
      dialect->materializeConstant(builder, Attribute(), valueType, loc));
}

//===----------------------------------------------------------------------===//
// Index folds at each width
//===----------------------------------------------------------------------===//

/// One index fold, at no target and at 64- and 32-bit index widths; "none"
/// means the operation does not fold.
struct IndexFoldCase {
  const char *op;
  int64_t lhs, rhs;
  const char *noTarget, *wide, *narrow;
};

class POPIndexFoldTest : public POPValueOpsTest,
                         public ::testing::WithParamInterface<IndexFoldCase> {
protected:
  std::string foldAt(const IndexFoldCase &c, std::optional<int> width) {
    std::string attributes;
    if (width)
      attributes = "attributes {Q.target_info = #Q.target<triple = "
                   "\"x86_64-unknown-linux-gnu\", arch = \"\", data_layout = "
                   "\"e-m:e-p:64:64-i64:64\", index_bit_width = " +
                   std::to_string(*width) + ">} ";
    std::string text =
        "module " + attributes +
        "{ brox.func @f(%a: !brox.scalar<index>, %b: !brox.scalar<index>) "
        "{ %0 = " +
        c.op + " %a, %b : !brox.scalar<index> brox.return } }";
    OwningOpRef<ModuleOp> module = parseModule(text);
    if (!module)
      return "unparsed";
    Operation *op = findOp(*module, c.op);
    auto constant = [&](int64_t value) -> Attribute {
      return parseAttr("#brox<simd " + std::to_string(value) +
                       "> : !brox.scalar<index>");
    };
    Attribute operands[] = {constant(c.lhs), constant(c.rhs)};
    SmallVector<OpFoldResult> results;
    if (failed(op->fold(operands, results)) || results.empty())
      return "none";
    auto attr = dyn_cast_if_present<Attribute>(results.front());
    return attr ? printed(attr) : std::string("value");
  }
};

TEST_P(POPIndexFoldTest, AtEachWidth) {
  const IndexFoldCase &c = GetParam();
  auto value = [](const char *text) -> std::string {
    if (std::string(text) == "none")
      return text;
    return "#brox<simd " + std::string(text) + "> : !brox.scalar<index>";
  };
  EXPECT_EQ(foldAt(c, std::nullopt), value(c.noTarget)) << c.op;
  EXPECT_EQ(foldAt(c, 64), value(c.wide)) << c.op;
  EXPECT_EQ(foldAt(c, 32), value(c.narrow)) << c.op;
}

// At 32 bits 4294967296 is 0 and 4294967301 is 5; without a target a fold
// is made only where both widths agree.
INSTANTIATE_TEST_SUITE_P(
    Folds, POPIndexFoldTest,
    ::testing::Values(
        IndexFoldCase{"pop.max", 4294967296, 1, "none", "4294967296", "1"},
        IndexFoldCase{"pop.max", -1, 1, "1", "1", "1"},
        IndexFoldCase{"pop.min", 4294967296, 1, "none", "1", "0"},
        IndexFoldCase{"pop.rem", 4294967301, 3, "none", "0", "2"},
        IndexFoldCase{"pop.rem", 7, -2, "1", "1", "1"},
        IndexFoldCase{"pop.shl", 1, 40, "none", "1099511627776", "none"},
        IndexFoldCase{"pop.shr", -8, 1, "-4", "-4", "-4"},
        IndexFoldCase{"pop.div", 4294967296, 2, "none", "2147483648", "0"},
        IndexFoldCase{"pop.floordiv", -7, 2, "-4", "-4", "-4"},
        // Sums and products agree at both widths and are folded at 64 bits
        // whatever the target.
        IndexFoldCase{"pop.add", 9223372036854775807, 1, "-9223372036854775808",
                      "-9223372036854775808", "-9223372036854775808"},
        IndexFoldCase{"pop.mul", 65536, 65536, "4294967296", "4294967296",
                      "4294967296"}));

//===----------------------------------------------------------------------===//
// Damaged bytecode
//===----------------------------------------------------------------------===//

// Every byte of a file holding each operation with properties, replaced by
// a few values: each read ends in a module that verifies and prints, or an
// error, never a crash; and the property readers refuse attributes of
// another kind with their own message.
TEST_F(POPValueOpsTest, DamagedPropertiesFailCleanly) {
  OwningOpRef<ModuleOp> module = parseModule(R"(
    brox.func @f(%a: !brox.simd<4, f32>, %s: !brox.simd<4, si32>) {
      %0 = pop.add %a, %a {fastmathFlags = #pop<fmf nnan>} : !brox.simd<4, f32>
      %1 = pop.fma %a, %a, %a : !brox.simd<4, f32>
      %2 = pop.div %s, %s {isExact} : !brox.simd<4, si32>
      %3 = pop.cmp lt(%s, %s) : <4, si32>
      %4 = pop.simd.shuffle <4, f32> %a, %a -> <2, f32> :array<2, index> [0, 5]
      brox.return
    })");
  ASSERT_TRUE(module);
  size_t failures = 0, kindErrors = 0;
  readWithEveryByteDamaged(*module, [&](llvm::ArrayRef<std::string> errors) {
    failures += !errors.empty();
    for (const std::string &error : errors)
      if (StringRef(error).starts_with("expected ") &&
          StringRef(error).contains(", but got: "))
        ++kindErrors;
  });
  EXPECT_GT(failures, 0u);
  EXPECT_GT(kindErrors, 0u);
}

} // namespace
