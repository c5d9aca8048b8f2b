//===- CommonTypeTest.cpp - The common type of two values -----------------===//

#include "CallsFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class CommonTypeTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
    i32 = mlir::IntegerType::get(&context, 32);
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
  }

  PValue constant(mlir::Type type, int64_t value) {
    return PValue(mlir::IntegerAttr::get(type, value));
  }
  mlir::Value reg(mlir::Type type) {
    return ParamConstantOp::create(
               *builder, builder->getUnknownLoc(),
               llvm::cast<mlir::TypedAttr>(SingletonAttr::get(type)))
        .getResult();
  }

  mlir::Type i64, i32;
  std::optional<mlir::OpBuilder> builder;
};

TEST_F(CommonTypeTest, EqualTypesMergeWithoutConversion) {
  IREmitter emitter(*file, *builder);
  SyntheticNode leftNode(at(3), AnyValue()), rightNode(at(5), AnyValue());
  CValue left = SRValue(reg(i64));
  CValue right = constant(i64, 2);
  CValue leftBefore = left, rightBefore = right;
  unsigned positioned = 0;
  EXPECT_TRUE(emitter.coerceTypesToEachOther(at(4), left, &leftNode, right,
                                             &rightNode,
                                             [&](bool) { ++positioned; }, {}));
  EXPECT_EQ(left, leftBefore);
  EXPECT_EQ(right, rightBefore);
  EXPECT_EQ(positioned, 0u);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(CommonTypeTest, NullValueNeverMerges) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  CValue left = constant(i64, 1), right;
  EXPECT_FALSE(
      emitter.coerceTypesToEachOther(at(4), left, &node, right, &node, {}, {}));
  EXPECT_FALSE(
      emitter.coerceTypesToEachOther(at(4), right, &node, left, &node, {}, {}));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(CommonTypeTest, IncompatibleTypesAreReportedOnlyWithALocation) {
  IREmitter emitter(*file, *builder);
  SyntheticNode leftNode(at(3), AnyValue()), rightNode(at(5), AnyValue());
  CValue left = constant(i64, 1);
  CValue right = constant(i32, 2);
  // The logical operators merge without a location: silently.
  EXPECT_FALSE(emitter.coerceTypesToEachOther(llvm::SMLoc(), left, &leftNode,
                                              right, &rightNode, {}, {}));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_FALSE(emitter.coerceTypesToEachOther(at(4), left, &leftNode, right,
                                              &rightNode, {}, {}));
  EXPECT_THAT(messages, ElementsAre("value of type '__mlir_type.i64' is not "
                                    "compatible with value of type "
                                    "'__mlir_type.i32'"));
  // A failed merge leaves both values as they were.
  EXPECT_EQ(left, CValue(constant(i64, 1)));
  EXPECT_EQ(right, CValue(constant(i32, 2)));
}

TEST_F(CommonTypeTest, OneWayConversionConvertsThatSideOnly) {
  IREmitter emitter(*file, *builder);
  auto originType = OriginType::get(&context, true);
  auto setType = OriginSetType::get(&context);
  mlir::TypedAttr origin = ParamDeclRefAttr::get(name("o"), originType);
  mlir::TypedAttr set = ParamDeclRefAttr::get(name("s"), setType);
  SyntheticNode leftNode(at(3), AnyValue()), rightNode(at(5), AnyValue());
  // An origin converts to an origin set, not back: the set's type wins,
  // whichever side it is on.
  for (bool originOnLeft : {true, false}) {
    CValue left = PValue(originOnLeft ? origin : set);
    CValue right = PValue(originOnLeft ? set : origin);
    llvm::SmallVector<bool, 2> positions;
    ASSERT_TRUE(emitter.coerceTypesToEachOther(
        at(4), left, &leftNode, right, &rightNode,
        [&](bool isLeft) { positions.push_back(isLeft); }, {}));
    EXPECT_EQ(left.getRValueType().getMlirType(), setType);
    EXPECT_EQ(right.getRValueType().getMlirType(), setType);
    CValue converted = originOnLeft ? left : right;
    EXPECT_EQ(converted, CValue(PValue(OriginSetAttr::get({origin}, setType))));
    EXPECT_THAT(positions, ElementsAre(originOnLeft));
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(CommonTypeTest, CommonReferenceJoinsMutabilityAndOrigins) {
  mlir::TypedAttr a =
      ParamDeclRefAttr::get(name("a"), OriginType::get(&context, true));
  mlir::TypedAttr b =
      ParamDeclRefAttr::get(name("b"), OriginType::get(&context, false));
  RefType mutRef = RefType::get(i64, a, 0u);
  RefType immRef = RefType::get(i64, b, 0u);

  EXPECT_EQ(IREmitter::getCommonRefType(mutRef, mutRef), mutRef);

  RefType common = IREmitter::getCommonRefType(mutRef, immRef);
  ASSERT_TRUE(common);
  EXPECT_EQ(common.getElementType(), i64);
  EXPECT_EQ(common.getMutabilityClass(), MutabilityClass::Immutable);
  auto immutable = OriginType::get(&context, false);
  mlir::TypedAttr expected =
      OriginUnionAttr::get({OriginMutCastAttr::get(a, mlir::Type(immutable)),
                            OriginMutCastAttr::get(b, mlir::Type(immutable))},
                           immutable);
  EXPECT_EQ(common.getOrigin(), expected);

  struct Row {
    const char *name;
    RefType other;
  };
  Row rows[] = {
      {"another element", RefType::get(i32, b, 0u)},
      {"another address space", RefType::get(i64, b, 1u)},
  };
  for (const Row &row : rows)
    EXPECT_FALSE(IREmitter::getCommonRefType(mutRef, row.other)) << row.name;
}

/// Values of a struct whose `__merge_with__` proposes a common type.
class MergeMethodTest : public CallsTest {
protected:
  ASTDecl *declareStruct(const char *mergeMethod) {
    return declareStruct("S", mergeMethod);
  }
  /// A struct `structName` whose only member is `mergeMethod`, in which
  /// "@S" names the struct.
  ASTDecl *declareStruct(llvm::StringRef structName,
                         llvm::StringRef mergeMethod, unsigned offset = 2) {
    ASTDecl *s = declare(
        ("\"lit.struct.decl\"() <{canonicalTrait = !lit.trait<>, convention = "
         "2 : i32, decorators = #brox<decorators[]>, params = "
         "#brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "
         "\"" +
         structName + "\"}> ({\n^bb0:\n}) : () -> ()")
            .str(),
        file, structName, offset);
    s->setResolvedness(DeclResolvedness::body);
    std::string method = mergeMethod.str();
    for (size_t at = method.find("@S>"); at != std::string::npos;
         at = method.find("@S>", at + 1))
      method.replace(at, 3, ("@" + structName + ">").str());
    declare(method, s, "__merge_with__", offset + 60);
    return s;
  }
};

/// A merge method of "S" that proposes `result`.
static std::string mergeMethodReturning(llvm::StringRef result) {
  return ("lit.fn @__merge_with__<other_type: !brox.type>[imm *\"self`\"]("
          "%self: !lit.ref<!lit.struct<@main::@S>, imm *\"self`\"> read_mem) "
          "-> " +
          result +
          " attributes {sourceName = \"__merge_with__\"} {\n  "
          "lit.end_fn\n}")
      .str();
}

TEST_F(MergeMethodTest, MergeMethodsThatDisagreeAreReported) {
  ASTDecl *a = declareStruct("A", mergeMethodReturning("i1"), 2);
  ASTDecl *b = declareStruct("B", mergeMethodReturning("index"), 4);
  IREmitter emitter = bodyEmitter();
  const ExprNode *leftNode = node(20), *rightNode = node(30);
  CValue left = MLValue(variable(structType(a).getMlirType(), "a"));
  CValue right = MLValue(variable(structType(b).getMlirType(), "b"));
  CValue leftBefore = left, rightBefore = right;
  EXPECT_FALSE(emitter.coerceTypesToEachOther(at(25), left, leftNode, right,
                                              rightNode, {}, {}));
  EXPECT_THAT(
      messages,
      ElementsAre("1:26: error: value of types 'A' and 'B' have "
                  "'__merge_with__' methods that disagree on common type "
                  "[range 21-21] [range 31-31]",
                  "1:26: note: one returns '__mlir_type.i1' and the other "
                  "returns '__mlir_type.index'"));
  EXPECT_EQ(left, leftBefore);
  EXPECT_EQ(right, rightBefore);
  EXPECT_EQ(count("lit.call"), 0u);
}

TEST_F(MergeMethodTest, OnlyTheSideWithAMergeMethodCallsIt) {
  ASTDecl *s = declareStruct(
      "lit.fn @__merge_with__<other_type: !brox.type>[imm *\"self`\"](%self: "
      "!lit.ref<!lit.struct<@main::@S>, imm *\"self`\"> read_mem) -> i1 "
      "attributes {sourceName = \"__merge_with__\"} {\n  lit.end_fn\n}");
  IREmitter emitter = bodyEmitter();
  const ExprNode *leftNode = node(20), *rightNode = node(30);
  CValue left = MLValue(variable(structType(s).getMlirType()));
  CValue right = SRValue(reg(i1()));
  llvm::SmallVector<bool, 2> positions;
  bool merged = emitter.coerceTypesToEachOther(
      at(25), left, leftNode, right, rightNode,
      [&](bool isLeft) { positions.push_back(isLeft); }, {});
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(merged);
  EXPECT_EQ(left.getRValueType().getMlirType(), i1());
  EXPECT_EQ(right.getRValueType().getMlirType(), i1());
  EXPECT_EQ(count("lit.call"), 1u);
  // Once for the merge call, once for converting the left value, whose type
  // on entry was not the common one; the right side emits nothing.
  EXPECT_THAT(positions, ElementsAre(true, true));
  EXPECT_TRUE(mlir::succeeded(mlir::verify(callerFn()))) << printCaller();
}

TEST_F(MergeMethodTest, AMergeMethodOnTheRightConvertsTheRightValue) {
  ASTDecl *s = declareStruct(
      "lit.fn @__merge_with__<other_type: !brox.type>[imm *\"self`\"](%self: "
      "!lit.ref<!lit.struct<@main::@S>, imm *\"self`\"> read_mem) -> i1 "
      "attributes {sourceName = \"__merge_with__\"} {\n  lit.end_fn\n}");
  IREmitter emitter = bodyEmitter();
  const ExprNode *leftNode = node(20), *rightNode = node(30);
  // Only the right value's type has a merge method; it proposes i1, which
  // the left value already is.
  CValue left = SRValue(reg(i1()));
  CValue right = MLValue(variable(structType(s).getMlirType()));
  ASSERT_TRUE(emitter.coerceTypesToEachOther(at(25), left, leftNode, right,
                                             rightNode, {}, {}));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(right.getRValueType().getMlirType(), i1());
  EXPECT_EQ(count("lit.call"), 1u);
}

} // namespace
