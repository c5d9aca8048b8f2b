//===- BROXIdentityTest.cpp - Identity tests and their operands -----------===//

#include "Dialect/BROX/IR/BROXIdentity.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;
using Q::Testing::printed;

namespace {

class IdentityTest : public Q::Testing::DialectTestFixture {
protected:
  IdentityTest() : b(&context) {}

  TypedAttr attr(StringRef text) { return cast<TypedAttr>(parseAttr(text)); }
  TypedAttr si32(int64_t n) {
    return attr("#brox<simd " + std::to_string(n) + "> : !brox.scalar<si32>");
  }
  TypedAttr ref(StringRef name, StringRef type = "!brox.scalar<si32>") {
    return attr(("#brox.param.decl.ref<\"" + name + "\"> : " + type).str());
  }
  TypedAttr boolConstant(bool value) {
    return SIMDAttr::getScalarBool(&context, value);
  }
  /// A type used as a value: the type value of the struct generator `@name`
  /// with `params`.
  TypedAttr structType(StringRef name, StringRef params = "") {
    std::string values = params.empty() ? "" : ("<" + params + ">").str();
    auto genref =
        attr(("#brox.genref<@" + name + values + "> : !brox.type").str());
    return TypeParamAttr::get(TypeValueType::get(genref), b.getI32Type(),
                              parseType("!brox.type"));
  }
  TypedAttr typeConstant(Type type) {
    return TypeParamAttr::get(type, type, parseType("!brox.type"));
  }

  OpBuilder b;
};

/// The operands of an identity test that survived, as text.
std::vector<std::string> operandsOf(TypedAttr value) {
  std::vector<std::string> texts;
  if (auto identical = dyn_cast_if_present<ParamIdenticalAttr>(value))
    for (TypedAttr operand : identical.getOperands())
      texts.push_back(printed(operand));
  return texts;
}

TEST_F(IdentityTest, DecidedTestsAreConstants) {
  TypedAttr yes = boolConstant(true), no = boolConstant(false);
  TypedAttr sugared = attr("#brox<sugar alias, index, width, 3> : index");
  struct Case {
    const char *what;
    std::vector<TypedAttr> operands;
    TypedAttr expected;
  };
  std::vector<Case> cases = {
      {"an operand and itself", {ref("x"), ref("x")}, yes},
      {"forms differing only in sugar", {sugared, b.getIndexAttr(3)}, yes},
      {"one operand", {ref("x")}, yes},
      {"two constants", {si32(1), si32(2)}, no},
      // The constants differ whatever stands between them in sorted order.
      {"constants around a reference", {si32(1), ref("x"), si32(2)}, no},
      {"equal constants", {si32(4), si32(4), si32(4)}, yes},
      {"index data equal at every width",
       {attr("#brox<simd 7> : !brox.scalar<index>"),
        attr("#brox<simd 7> : !brox.scalar<index>")},
       yes},
      {"structs of different generators",
       {structType("S"), structType("T")},
       no},
      {"a struct and a plain type",
       {structType("S"), typeConstant(b.getI32Type())},
       no},
      {"one type and its cast",
       {typeConstant(b.getI32Type()),
        UpcastAttr::get(&context, parseType("!brox.type"),
                        typeConstant(b.getI32Type()))},
       yes},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ParamIdenticalAttr::get(c.operands), c.expected) << c.what;
}

TEST_F(IdentityTest, UndecidedTestsKeepOneSortedOperandPerClass) {
  TypedAttr x = ref("x");
  TypedAttr five = si32(5);
  std::vector<std::string> both = {printed(x), printed(five)};
  // The order of the operands as given does not matter.
  EXPECT_EQ(operandsOf(ParamIdenticalAttr::get(x, five)), both);
  EXPECT_EQ(operandsOf(ParamIdenticalAttr::get(five, x)), both);
  EXPECT_EQ(ParamIdenticalAttr::get(x, five), ParamIdenticalAttr::get(five, x));
  // Equal constants collapse into one operand.
  EXPECT_EQ(operandsOf(ParamIdenticalAttr::get({five, x, si32(5)})), both);
  // Two instances of one generator may still be equal.
  EXPECT_EQ(operandsOf(ParamIdenticalAttr::get(
                           structType("S", "1"),
                           structType("S", "#brox.param.decl.ref<\"N\"> : "
                                           "index")))
                .size(),
            2u);
  // An index constant whose equality depends on the target's index width.
  EXPECT_EQ(operandsOf(ParamIdenticalAttr::get(
                           attr("#brox<simd 4294967296> : "
                                "!brox.scalar<index>"),
                           attr("#brox<simd 0> : !brox.scalar<index>")))
                .size(),
            2u);
}

// Two placeholders may stand for different values: an identity test over
// them is never decided true, even when they are the same attribute.
TEST_F(IdentityTest, UnknownPlaceholdersAreNotTheSameValue) {
  TypedAttr unknown = attr("#brox.unknown : !brox.scalar<si32>");
  TypedAttr deep = attr("#brox.simd_splat<#brox.unknown : "
                        "!brox.scalar<si32>> : !brox.simd<2, si32>");
  for (TypedAttr value : {unknown, deep}) {
    TypedAttr result = ParamIdenticalAttr::get(value, value);
    EXPECT_TRUE(isa<ParamIdenticalAttr>(result)) << printed(result);
    EXPECT_EQ(operandsOf(result).size(), 2u);
  }
  // Nor is a placeholder decided against a constant.
  EXPECT_TRUE(isa<ParamIdenticalAttr>(ParamIdenticalAttr::get(
      attr("#brox.unknown : !brox.scalar<si32>"), si32(1))));
}

TEST_F(IdentityTest, VerifierMessages) {
  auto check = [&](std::vector<TypedAttr> operands) {
    return diagnose([&](auto emitError) {
      TypedAttr result = ParamIdenticalAttr::getChecked(emitError, operands);
      EXPECT_FALSE(result);
    });
  };
  EXPECT_EQ(check({ref("x")}),
            "'param.identical' must have at least two operands");
  EXPECT_EQ(check({ref("x"), b.getIndexAttr(1)}), "operand type mismatch");
  // A checked test that verifies is decided like any other.
  EXPECT_EQ(diagnose([&](auto emitError) {
              EXPECT_EQ(
                  ParamIdenticalAttr::getChecked(emitError, si32(1), si32(1)),
                  boolConstant(true));
            }),
            "");
}

TEST_F(IdentityTest, AnEmptyTestIsABrokenCall) {
  EXPECT_DEATH((void)ParamIdenticalAttr::get(ArrayRef<TypedAttr>()),
               "an identity test needs at least one operand");
}

TEST_F(IdentityTest, ElaboratorNamesTheUndecidedOperands) {
  auto message = [&](std::vector<TypedAttr> operands) {
    auto identical =
        cast<ParamIdenticalAttr>(ParamIdenticalAttr::get(operands));
    Q::ErrorOrSuccess result =
        cast<ParameterAttr>(identical).validateForElaborator();
    EXPECT_TRUE(result.isError());
    return std::string(result.getError() ? result.getError() : "");
  };
  EXPECT_EQ(message({ref("a"), ref("b")}),
            "could not prove whether a and b are the same value");
  EXPECT_EQ(message({ref("a"), ref("b"), ref("c")}),
            "could not prove whether a, b and c are the same value");
}

TEST_F(IdentityTest, ReplacingOperandsDecidesAgain) {
  TypedAttr test = ParamIdenticalAttr::get(ref("x"), si32(3));
  ASSERT_TRUE(isa<ParamIdenticalAttr>(test));
  auto replaceX = [&](TypedAttr value) {
    AttrTypeReplacer replacer;
    replacer.addReplacement([&](Attribute a) -> std::optional<Attribute> {
      if (a == ref("x"))
        return value;
      return std::nullopt;
    });
    return replacer.replace(test);
  };
  EXPECT_EQ(replaceX(si32(3)), boolConstant(true));
  EXPECT_EQ(replaceX(si32(4)), boolConstant(false));
  Attribute renamed = replaceX(ref("y"));
  EXPECT_EQ(operandsOf(cast<TypedAttr>(renamed)),
            (std::vector<std::string>{printed(ref("y")), printed(si32(3))}));
}

//===----------------------------------------------------------------------===//
// Operand views
//===----------------------------------------------------------------------===//

TEST_F(IdentityTest, TypeValueLooksThroughRebindsAndCasts) {
  Type typeType = parseType("!brox.type");
  TypedAttr i32 = typeConstant(b.getI32Type());
  TypedAttr upcast =
      UpcastAttr::get(&context, parseType("!brox.non_struct_type"), i32);
  ASSERT_TRUE(isa<UpcastAttr>(upcast));
  TypedAttr rebind =
      ParamOperatorAttr::get(&context, POC::rebind, {upcast}, typeType);
  EXPECT_EQ(IdentityOperand(rebind).getTypeValue(), b.getI32Type());
  TypedAttr n = ref("N", "index");
  EXPECT_EQ(IdentityOperand(n).getTypeValue(), ParamType::get(n));
  EXPECT_EQ(IdentityOperand(si32(1)).getTypeValue(), Type());
}

TEST_F(IdentityTest, StructRefOfTypeConstants) {
  auto genref = attr("#brox.genref<@S> : !brox.type");
  auto instref = attr("#brox.instref<@I> : !brox.type");
  EXPECT_EQ(IdentityOperand(structType("S")).getStructRef(),
            cast<TypeGeneratorRefAttr>(genref).getSymbol());
  TypedAttr instance = TypeParamAttr::get(
      TypeValueType::get(instref), b.getI32Type(), parseType("!brox.type"));
  EXPECT_EQ(IdentityOperand(instance).getStructRef(),
            cast<TypeInstanceRefAttr>(instref).getSymbol());
  EXPECT_EQ(IdentityOperand(typeConstant(b.getI32Type())).getStructRef(),
            SymbolRefAttr());
  EXPECT_EQ(IdentityOperand(si32(1)).getStructRef(), SymbolRefAttr());
  // No cast is looked through.
  TypedAttr upcast = UpcastAttr::get(
      &context, parseType("!brox.non_struct_type"), structType("S"));
  EXPECT_EQ(IdentityOperand(upcast).getTypeParam(), TypeParamAttr());
  EXPECT_EQ(IdentityOperand(upcast).getStructRef(), SymbolRefAttr());
}

TEST_F(IdentityTest, ViewsAreComputedOnce) {
  IdentityOperand operand(si32(1));
  EXPECT_FALSE(operand.typeValue.has_value());
  EXPECT_EQ(operand.getTypeValue(), Type());
  // A null view is remembered: a planted answer is what comes back.
  ASSERT_TRUE(operand.typeValue.has_value());
  operand.typeValue = b.getI64Type();
  EXPECT_EQ(operand.getTypeValue(), b.getI64Type());
  operand.structRef = FlatSymbolRefAttr::get(&context, "planted");
  EXPECT_EQ(operand.getStructRef(), operand.structRef);
  operand.isConstant = false;
  EXPECT_FALSE(operand.isSimpleConstant());
  // The operand is kept in canonical form.
  IdentityOperand sugared(attr("#brox<sugar alias, index, width, 3> : index"));
  EXPECT_EQ(sugared.operand, b.getIndexAttr(3));
}

//===----------------------------------------------------------------------===//
// Operand substitution
//===----------------------------------------------------------------------===//

class SubstitutionTest : public IdentityTest {
protected:
  using Map = llvm::DenseMap<TypedAttr, TypedAttr>;
  TypedAttr expr(POC opcode, std::vector<TypedAttr> operands) {
    return getParamOperator(&context, opcode, operands,
                            operands.front().getType());
  }
};

TEST_F(SubstitutionTest, ReplacesDownToTheDepth) {
  TypedAttr x = ref("x"), y = ref("y"), five = si32(5);
  Map map = {{x, five}};
  // The starting value itself is looked up at any depth.
  EXPECT_EQ(cloneOperandsWithSubstitution(x, map, 0), five);
  TypedAttr inner = expr(POC::mul, {x, si32(2)});
  TypedAttr nested = expr(POC::add, {inner, si32(1)});
  // x lies two levels down.
  EXPECT_EQ(cloneOperandsWithSubstitution(nested, map, 1), nested);
  TypedAttr replaced = cloneOperandsWithSubstitution(nested, map, 2);
  EXPECT_NE(replaced, nested);
  EXPECT_EQ(replaced,
            expr(POC::add, {expr(POC::mul, {five, si32(2)}), si32(1)}));
  // Nothing to replace: the same expression.
  TypedAttr other = expr(POC::add, {y, si32(1)});
  EXPECT_EQ(cloneOperandsWithSubstitution(other, map, 3), other);
}

TEST_F(SubstitutionTest, RebuiltExpressionsAreSimplifiedAgain) {
  TypedAttr x = ref("x"), y = ref("y");
  Map map = {{x, si32(5)}};
  EXPECT_EQ(cloneOperandsWithSubstitution(expr(POC::add, {x, si32(1)}), map, 3),
            si32(6));
  EXPECT_EQ(
      cloneOperandsWithSubstitution(
          expr(POC::add, {expr(POC::mul, {x, si32(2)}), si32(1)}), map, 2),
      si32(11));
  // Only what changes is rebuilt: the rest keeps its operands.
  TypedAttr sum = cloneOperandsWithSubstitution(
      expr(POC::add, {expr(POC::mul, {x, y}), y}), map, 3);
  EXPECT_EQ(sum, expr(POC::add, {expr(POC::mul, {si32(5), y}), y}));
  EXPECT_TRUE(isa<ParamOperatorAttr>(sum));
}

// Under a condition x == K, the value taken when it holds uses K for x.
TEST_F(SubstitutionTest, ConditionsNarrowTheValueTheyGuard) {
  TypedAttr x = ref("x"), y = ref("y");
  Type boolType = SIMDType::getScalarBoolType(&context);
  TypedAttr xIsThree =
      getParamOperator(&context, POC::eq, {x, si32(3)}, boolType);
  ASSERT_TRUE(isa<ParamOperatorAttr>(xIsThree));
  TypedAttr guarded = getParamOperator(
      &context, POC::cond, {xIsThree, expr(POC::add, {x, si32(1)}), y},
      x.getType());
  auto narrowed = dyn_cast<ParamOperatorAttr>(guarded);
  ASSERT_TRUE(narrowed) << printed(guarded);
  EXPECT_EQ(narrowed.getOpcode(), POC::cond);
  EXPECT_EQ(narrowed.getOperands()[0], xIsThree);
  EXPECT_EQ(narrowed.getOperands()[1], si32(4));
  EXPECT_EQ(narrowed.getOperands()[2], y);
  // An identity test states the same condition.
  TypedAttr same = ParamIdenticalAttr::get(x, si32(3));
  TypedAttr guardedBySame =
      getParamOperator(&context, POC::cond,
                       {same, expr(POC::add, {x, si32(1)}), y}, x.getType());
  ASSERT_TRUE(isa<ParamOperatorAttr>(guardedBySame));
  EXPECT_EQ(cast<ParamOperatorAttr>(guardedBySame).getOperands()[1], si32(4));
}

// "eq" over builtin integers is the language's scalar bool, a one-element
// bool SIMD, like "eq" over SIMD values; conditions read it as an identity.
TEST_F(SubstitutionTest, BuiltinEqualityIsAScalarBool) {
  TypedAttr x = ref("x", "i64");
  TypedAttr three = b.getI64IntegerAttr(3);
  // Asked for an i1, the comparison still gives the scalar bool: nothing
  // converts it back.
  TypedAttr equality =
      getParamOperator(&context, POC::eq, {x, three}, b.getI1Type());
  EXPECT_EQ(equality.getType(), SIMDType::getScalarBoolType(&context))
      << printed(equality);
  auto sides = getIdentityProposition(equality);
  ASSERT_TRUE(sides.has_value()) << printed(equality);
  EXPECT_EQ(SugarAttr::strip(sides->first), x);
  // A condition of this form guards values like any other scalar bool.
  TypedAttr guarded = getParamOperator(
      &context, POC::cond, {equality, ref("a"), ref("b")}, ref("a").getType());
  auto selection = dyn_cast<ParamOperatorAttr>(guarded);
  ASSERT_TRUE(selection) << printed(guarded);
  EXPECT_EQ(selection.getOperands()[0], equality);
}

TEST_F(SubstitutionTest, SugarIsDroppedFromUnchangedExpressionsOnly) {
  TypedAttr x = ref("x"), y = ref("y");
  TypedAttr plain = expr(POC::add, {y, si32(1)});
  TypedAttr sugared = SugarAttr::getAlias(ref("alias"), plain);
  ASSERT_TRUE(isa<SugarAttr>(sugared));
  EXPECT_EQ(cloneOperandsWithSubstitution(sugared, {{x, si32(5)}}, 3), plain);
  // A key matches by identity: a key inside sugar is not replaced.
  TypedAttr sugaredX = SugarAttr::getAlias(ref("alias"), x);
  TypedAttr holder = expr(POC::add, {sugaredX, si32(1)});
  EXPECT_EQ(cloneOperandsWithSubstitution(holder, {{x, si32(5)}}, 3), holder);
  // Without depth a sugared value is returned as it is.
  EXPECT_EQ(cloneOperandsWithSubstitution(sugared, {{x, si32(5)}}, 0), sugared);
}

} // namespace
