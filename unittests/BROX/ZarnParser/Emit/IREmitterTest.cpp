//===- IREmitterTest.cpp - Category emission on hand-built values ---------===//
//
// The conversion matrix of the emitter, cell by cell: each kind of value
// asked for in each category, with the operations emitted and the reports
// given. The values are built by hand over a trivial type (`i64`, which
// names no declaration) and a memory-only struct without conformances.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class IREmitterTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
    ASTDecl *structDecl = addStruct("S", file);
    memoryOnly =
        ASTDecl::computeSelfTypeForStruct(structDecl->getOpAs<StructDeclOp>());
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
  }

  mlir::Location loc() { return builder->getUnknownLoc(); }
  /// A mutable variable of `type`.
  mlir::Value slot(mlir::Type type) {
    return VarDeclOp::create(*builder, loc(), type, "v", "v`0",
                             VarDeclKind::var)
        .getResult();
  }
  mlir::Value immutable(mlir::Value ref) {
    return RefImmutOp::create(*builder, loc(), ref);
  }
  mlir::Value reg(mlir::Type type) {
    return ParamConstantOp::create(
               *builder, loc(),
               llvm::cast<mlir::TypedAttr>(SingletonAttr::get(type)))
        .getResult();
  }
  PValue constant(int64_t value) { return PValue(intValue(value)); }

  /// How many operations named `name` the module holds.
  unsigned count(llvm::StringRef name) {
    unsigned n = 0;
    module->walk([&](mlir::Operation *op) {
      n += op->getName().getStringRef() == name;
    });
    return n;
  }

  mlir::Type i64, memoryOnly;
  std::optional<mlir::OpBuilder> builder;
};

/// The kind a category operation gives for one input, or the report it
/// gives instead.
struct Cell {
  IRValueKind kind;
  const char *report = nullptr;
};

TEST_F(IREmitterTest, TrivialValuesCellByCell) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  mlir::Value var = slot(i64);
  struct Row {
    const char *name;
    CValue input;
    Cell c, r, b, l, s, mr, mb, p;
  };
  using K = IRValueKind;
  const char *mutableText = "expression must be mutable in assignment";
  const char *dynamic = "cannot use a dynamic value in type parameter";
  Row rows[] = {
      {"PValue",
       constant(7),
       {K::PValue},
       {K::PValue},
       {K::PValue},
       {K::NullRepresentation, mutableText},
       {K::SRValue},
       {K::MRValue},
       {K::MBValue},
       {K::PValue}},
      {"SRValue",
       SRValue(reg(i64)),
       {K::SRValue},
       {K::SRValue},
       {K::SBValue},
       {K::NullRepresentation, mutableText},
       {K::SRValue},
       {K::MRValue},
       {K::MBValue},
       {K::NullRepresentation, dynamic}},
      {"MRValue",
       MRValue(slot(i64)),
       {K::MRValue},
       {K::MRValue},
       {K::MBValue},
       {K::NullRepresentation, mutableText},
       {K::SRValue},
       {K::MRValue},
       {K::MBValue},
       {K::NullRepresentation, dynamic}},
      {"SBValue",
       SBValue(reg(i64)),
       {K::SBValue},
       {K::SRValue},
       {K::SBValue},
       {K::NullRepresentation, mutableText},
       {K::SRValue},
       {K::MRValue},
       {K::MBValue},
       {K::NullRepresentation, dynamic}},
      {"MBValue",
       MBValue(immutable(var)),
       {K::MBValue},
       {K::SRValue},
       {K::MBValue},
       {K::NullRepresentation, mutableText},
       {K::SRValue},
       {K::MRValue},
       {K::MBValue},
       {K::NullRepresentation, dynamic}},
      {"MLValue",
       MLValue(var),
       {K::MLValue},
       {K::SRValue},
       {K::MBValue},
       {K::MLValue},
       {K::SRValue},
       {K::MRValue},
       {K::MBValue},
       {K::NullRepresentation, dynamic}},
  };
  auto check = [&](const char *row, const char *op, const Cell &cell,
                   const auto &result) {
    SCOPED_TRACE(std::string(row) + " " + op);
    EXPECT_EQ(CValue(result).getKind(), cell.kind);
    if (cell.report)
      EXPECT_THAT(messages, ElementsAre(cell.report));
    else
      EXPECT_THAT(messages, IsEmpty());
    messages.clear();
  };
  for (Row &row : rows) {
    ASTExprAnd<AnyValue> value{AnyValue(row.input), &node};
    check(row.name, "C", row.c, emitter.emitCValue(value, EC_Assignment));
    check(row.name, "R", row.r, emitter.emitRValue(value, EC_Assignment));
    check(row.name, "B", row.b, emitter.emitBValue(value, EC_Assignment));
    ExprDest lDest(EC_Assignment);
    check(row.name, "L", row.l, emitter.emitLValue(value, lDest));
    check(row.name, "S", row.s, emitter.emitSRValue(value, EC_Assignment));
    check(row.name, "MR", row.mr, emitter.emitMRValue(value, EC_Assignment));
    check(row.name, "MB", row.mb, emitter.emitMBValue(value, EC_Assignment));
    check(row.name, "P", row.p, emitter.emitPValue(value, EC_TypeParameter));
    // Parameter mode is left as it was entered.
    EXPECT_TRUE(emitter.hasBuilder());
    EXPECT_EQ(emitter.getParamContext(), EC_InvalidContext);
  }
}

TEST_F(IREmitterTest, WhatEachCellEmits) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  // A compile-time value of a trivial type materialises as one constant.
  unsigned constants = count("brox.param.constant");
  SRValue materialized =
      emitter.emitSRValue({AnyValue(constant(7)), &node}, EC_Assignment);
  ASSERT_TRUE(materialized);
  EXPECT_EQ(count("brox.param.constant"), constants + 1);
  auto constantOp = materialized.get().getDefiningOp<ParamConstantOp>();
  ASSERT_TRUE(constantOp);

  // A temporary filled with a compile-time value is a synth "anonymous*"
  // variable with the value stored into it.
  unsigned stores = count("lit.ref.store");
  MRValue temp =
      emitter.emitMRValue({AnyValue(constant(7)), &node}, EC_Assignment);
  auto tempVar = temp.get().getDefiningOp<VarDeclOp>();
  ASSERT_TRUE(tempVar);
  EXPECT_EQ(tempVar.getName(), "anonymous*");
  EXPECT_EQ(tempVar.getKind(), VarDeclKind::synth);
  EXPECT_EQ(count("lit.ref.store"), stores + 1);

  // Owned memory reaches a register by consuming it.
  SRValue consumed =
      emitter.emitSRValue({AnyValue(MRValue(slot(i64))), &node}, EC_Assignment);
  EXPECT_TRUE(consumed.get().getDefiningOp<LoadConsumeOp>());
  // Borrowed memory of a trivial type is copied by a load.
  mlir::Value var = slot(i64);
  RValue copied =
      emitter.emitRValue({AnyValue(MLValue(var)), &node}, EC_Assignment);
  ASSERT_TRUE(copied.getIfSRValue());
  EXPECT_TRUE(copied.getIfSRValue().get().getDefiningOp<RefLoadOp>());
  // A borrow of a place is the place's own reference.
  BValue borrowed =
      emitter.emitBValue({AnyValue(MLValue(var)), &node}, EC_Assignment);
  EXPECT_EQ(borrowed.getIfMBValue().get(), var);
  EXPECT_EQ(
      emitter.emitRefValue({AnyValue(MLValue(var)), &node}, EC_RefArgument),
      var);
  EXPECT_THAT(messages, IsEmpty());
}

// Asked for without a type, a value already of the category comes back
// as the delivery through a destination without a place would give it,
// and nothing is emitted.
TEST_F(IREmitterTest, UntypedRequestsMatchDeliveryWithoutPlace) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  mlir::Value var = slot(i64);
  PValue memoryOnlyConstant(
      llvm::cast<mlir::TypedAttr>(SingletonAttr::get(memoryOnly)));
  struct Row {
    const char *name;
    CValue input;
  };
  Row rows[] = {
      {"PValue", constant(7)},
      {"memory-only PValue", memoryOnlyConstant},
      {"SRValue", SRValue(reg(i64))},
      {"MRValue", MRValue(slot(i64))},
      {"SBValue", SBValue(reg(i64))},
      {"MBValue", MBValue(immutable(var))},
      {"MLValue", MLValue(var)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    ASTExprAnd<AnyValue> value{AnyValue(row.input), &node};
    mlir::Block *body = module->getBody();
    size_t before = body->getOperations().size();

    RValue owned = emitter.emitRValue(value, EC_CallArgument);
    size_t afterOwned = body->getOperations().size();
    if (row.input.isKindIn(VariantValueStorageBase::kRValueKinds)) {
      EXPECT_EQ(afterOwned, before);
      ExprDest dest(EC_CallArgument);
      CValue delivered = emitter.emitRValue(value, dest);
      EXPECT_FALSE(dest.isSpecified());
      EXPECT_TRUE(CValue(owned) == delivered);
      EXPECT_TRUE(CValue(owned) == row.input);
    }

    before = body->getOperations().size();
    BValue borrowed = emitter.emitBValue(value, EC_CallArgument);
    if (row.input.isKindIn(VariantValueStorageBase::kBValueKinds)) {
      EXPECT_EQ(body->getOperations().size(), before);
      ExprDest dest(EC_CallArgument);
      BValue delivered = emitter.emitBValue(value, dest);
      EXPECT_FALSE(dest.isSpecified());
      EXPECT_TRUE(borrowed == delivered);
      EXPECT_TRUE(CValue(borrowed) == row.input);
    }
    EXPECT_THAT(messages, IsEmpty());
    messages.clear();
  }
}

TEST_F(IREmitterTest, RefValueOfARegister) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  EXPECT_FALSE(emitter.emitRefValue({AnyValue(SRValue(reg(i64))), &node},
                                    EC_RefArgument));
  EXPECT_THAT(messages, ElementsAre("value of type '__mlir_type.i64' doesn't "
                                    "have a memory origin in 'ref' argument"));
}

TEST_F(IREmitterTest, MemoryOnlyValues) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  // A register of a non-trivial type is spilled into a temporary to be
  // borrowed; moving it there fails for a type that cannot move, and the
  // temporary still stands for the value.
  BValue spilled = emitter.emitBValue(
      {AnyValue(SRValue(reg(memoryOnly))), &node}, EC_Assignment);
  ASSERT_TRUE(spilled.getIfMBValue());
  auto temp = spilled.getIfMBValue().get().getDefiningOp<VarDeclOp>();
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp.getName(), "anonymous*");
  EXPECT_EQ(temp.getKind(), VarDeclKind::synth);
  EXPECT_THAT(messages,
              ElementsAre("cannot transfer value into destination, "
                          "because 'S' doesn't conform to 'Movable'"));
  messages.clear();

  // Such a value never goes into a register.
  EXPECT_FALSE(emitter.emitSRValue({AnyValue(MRValue(slot(memoryOnly))), &node},
                                   EC_Assignment));
  EXPECT_THAT(messages,
              ElementsAre("cannot load non-register passable type into "
                          "SSA register (compiler bug, please "
                          "report!)"));
  messages.clear();

  // Nor is it copied: the struct conforms to nothing. A borrow of a
  // mutable variable is advised to be transferred, even through an
  // immutable view of it.
  const char *refused = "value of type 'S' cannot be implicitly copied, it "
                        "does not conform to 'ImplicitlyCopyable'";
  EXPECT_FALSE(emitter.emitRValue({AnyValue(MLValue(slot(memoryOnly))), &node},
                                  EC_Assignment));
  EXPECT_THAT(messages,
              ElementsAre(refused, "consider transferring the value with '^'"));
  messages.clear();
  EXPECT_FALSE(emitter.emitRValue(
      {AnyValue(MBValue(immutable(slot(memoryOnly)))), &node}, EC_Assignment));
  EXPECT_THAT(messages,
              ElementsAre(refused, "consider transferring the value with '^'"));
  messages.clear();
  // An owned value that can neither move nor be copied explicitly.
  ExprDest dest(EC_Assignment);
  EXPECT_FALSE(
      emitter.emitCopyOfValue({MRValue(slot(memoryOnly)), &node}, dest));
  EXPECT_THAT(messages,
              ElementsAre("value of type 'S' cannot be copied or moved; "
                          "consider conforming it to 'Movable'"));
}

TEST_F(IREmitterTest, DynamicValuesInParameterMode) {
  IREmitter emitter(*file, EC_CallParameter);
  SyntheticNode node(at(3), AnyValue());
  // Every operation that would emit reports once and emits nothing.
  unsigned ops = 0;
  module->walk([&](mlir::Operation *) { ++ops; });
  EXPECT_FALSE(
      emitter.emitSRValue({AnyValue(constant(7)), &node}, EC_CallArgument));
  EXPECT_FALSE(
      emitter.emitMRValue({AnyValue(constant(7)), &node}, EC_CallArgument));
  EXPECT_FALSE(emitter.emitVarDecl("x", i64, loc(), VarDeclKind::var));
  unsigned after = 0;
  module->walk([&](mlir::Operation *) { ++after; });
  EXPECT_EQ(after, ops);
  EXPECT_THAT(messages,
              ElementsAre("cannot use a dynamic value in call parameter",
                          "cannot use a dynamic value in call parameter",
                          "cannot use a dynamic value in call parameter"));
  messages.clear();
  // Compile-time values pass.
  EXPECT_EQ(emitter.emitPValue({AnyValue(constant(7)), &node}, EC_CallArgument),
            constant(7));
  EXPECT_FALSE(emitter.hasBuilder());
  EXPECT_EQ(emitter.getParamContext(), EC_CallParameter);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterTest, CompileTimeMemoryIsHandledThroughItsValue) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  PMRValue owned = PMRValue::getFromPValue(constant(7));
  PMBValue borrowed = PMBValue::getFromPValue(constant(7));
  // Borrowed views keep it compile-time.
  BValue view =
      emitter.emitBValue({AnyValue(CValue(owned)), &node}, EC_CallArgument);
  ASSERT_TRUE(view.getIfPMBValue());
  EXPECT_EQ(
      emitter.emitBValue({AnyValue(CValue(borrowed)), &node}, EC_CallArgument)
          .getIfPMBValue(),
      borrowed);
  // A copy is the value it holds, materialised.
  RValue copy =
      emitter.emitRValue({AnyValue(CValue(borrowed)), &node}, EC_CallArgument);
  ASSERT_TRUE(copy.getIfSRValue());
  auto copied = copy.getIfSRValue().get().getDefiningOp<ParamConstantOp>();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied.getValue(), constant(7).get());
  EXPECT_THAT(messages, IsEmpty());
  // Run-time views report it, never abort.
  EXPECT_FALSE(
      emitter.emitSRValue({AnyValue(CValue(owned)), &node}, EC_CallArgument));
  EXPECT_FALSE(
      emitter.emitMRValue({AnyValue(CValue(owned)), &node}, EC_CallArgument));
  EXPECT_FALSE(emitter.emitMBValue({AnyValue(CValue(borrowed)), &node},
                                   EC_CallArgument));
  EXPECT_FALSE(emitter.emitRefValue({AnyValue(CValue(borrowed)), &node},
                                    EC_RefArgument));
  EXPECT_THAT(messages,
              ElementsAre("cannot use a dynamic value in call argument",
                          "cannot use a dynamic value in call argument",
                          "cannot use a dynamic value in call argument",
                          "cannot use a dynamic value in 'ref' argument"));
}

TEST_F(IREmitterTest, MaterialisationErrors) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  // A type used as a run-time value, with the hint of each context.
  struct Row {
    ExprContext context;
    const char *text;
  };
  const Row rows[] = {
      {EC_CallArgument, "dynamic type values not permitted yet; try passing "
                        "types as a parameters instead of arguments"},
      {EC_VarInitializer, "dynamic type values not permitted yet; try "
                          "creating a 'comptime' instead of a 'var'"},
      {EC_Assignment, "dynamic type values not permitted yet"},
  };
  for (const Row &row : rows) {
    EXPECT_FALSE(
        emitter.emitPValueToSRValue({PValue(i64), &node}, row.context));
    EXPECT_THAT(messages, ElementsAre(row.text));
    messages.clear();
  }
  // A compile-time value of a type that cannot be copied implicitly: in a
  // default call argument it is materialised without a word.
  PValue record(mlir::TypedAttr(SingletonAttr::get(memoryOnly)));
  SRValue defaulted =
      emitter.emitPValueToSRValue({record, &node}, EC_DefaultCallArgument);
  ASSERT_TRUE(defaulted);
  EXPECT_TRUE(defaulted.get().getDefiningOp<ParamMaterializeOp>());
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_FALSE(emitter.emitPValueToSRValue({record, &node}, EC_CallArgument));
  EXPECT_THAT(messages,
              ElementsAre("cannot materialize comptime value of type "
                          "'S' to runtime because it is not "
                          "'ImplicitlyCopyable'",
                          "use 'materialize' to explicitly materialize "
                          "the value"));
}

TEST_F(IREmitterTest, CallsAreNotEmittedYet) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  // A borrowed value of another type than expected asks for a constructor.
  mlir::Value var = slot(i64);
  EXPECT_FALSE(emitter.emitRValue({AnyValue(MLValue(var)), &node},
                                  EC_Assignment, ASTType(memoryOnly)));
  EXPECT_EQ(messages.size(), 1u);
}

} // namespace
