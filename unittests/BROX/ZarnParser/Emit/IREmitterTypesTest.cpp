//===- IREmitterTypesTest.cpp - Types, conditions and library values ------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"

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

class IREmitterTypesTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
    dialect = context.getLoadedDialect<BROXDialect>();
  }
  mlir::Type structType(ASTDecl *decl) {
    return ASTDecl::computeSelfTypeForStruct(decl->getOpAs<StructDeclOp>());
  }
  /// A function in the file module whose body receives what is emitted.
  ASTDecl *function() {
    ASTDecl *fnDecl = addFn("f", file);
    fnDecl->setResolvedness(DeclResolvedness::body);
    return fnDecl;
  }
  mlir::Block &bodyOf(ASTDecl *fnDecl) {
    return fnDecl->getOpAs<FnOp>().getBodyRegion().front();
  }

  mlir::Type i64;
  BROXDialect *dialect = nullptr;
};

TEST_F(IREmitterTypesTest, TypesOfExpressions) {
  IREmitter emitter(*file, EC_TypeSpecification);
  SyntheticNode typeNode(at(3), AnyValue(PValue(i64)));
  EXPECT_EQ(emitter.emitExprType(&typeNode), ASTType(i64));
  // None, also in parentheses.
  SimpleLiteralNode none(ExprNode::kNoneLiteral, at(4));
  ParenNode paren(at(3), &none, at(8));
  EXPECT_TRUE(emitter.emitExprType(&none).isNoneType());
  EXPECT_TRUE(emitter.emitExprType(&paren).isNoneType());
  EXPECT_THAT(messages, IsEmpty());

  // The empty tuple is the empty "Tuple"; a tuple of values is no type.
  ASTType tuple(structType(addStruct("Tuple", file)));
  TupleNode empty(at(5), {});
  EXPECT_EQ(emitter.emitExprType(&empty), tuple);
  ExprNode *elements[] = {&typeNode, &typeNode};
  TupleNode pair(at(5), elements);
  EXPECT_FALSE(emitter.emitExprType(&pair));
  EXPECT_THAT(messages, ElementsAre("expected a type, found a tuple value; use "
                                    "'Tuple[...]' to write a tuple type"));
  messages.clear();

  // A value that is not a type.
  SyntheticNode valueNode(at(6), AnyValue(PValue(intValue(3))));
  EXPECT_FALSE(emitter.emitExprType(&valueNode));
  EXPECT_THAT(messages, ElementsAre("expected a type, not a value"));
  messages.clear();
  // A null value is passed on silently.
  EXPECT_FALSE(emitter.emitType({PValue(), &valueNode}));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterTypesTest, ConcreteTypes) {
  IREmitter emitter(*file, EC_TypeSpecification);
  SyntheticNode node(at(3), AnyValue());
  // A parametric function type: a closure needs every parameter bound, and
  // the note names the first that is not.
  auto parametric = llvm::cast<mlir::Type>(
      mlir::parseType("!brox.generator<<i64, i64>!lit.fn<() -> ()> metadata "
                      "#brox.pog_list<[<\"n\", pos, not_vararg>, <\"m\", pos, "
                      "not_vararg>]>>",
                      &context));
  ASSERT_TRUE(parametric);
  EXPECT_FALSE(emitter.emitType({PValue(parametric), &node}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "cannot use parametric function as a runtime closure");
  EXPECT_THAT(messages[1], ::testing::StartsWith("parameter "));
  EXPECT_THAT(messages[1], ::testing::HasSubstr("n"));
  EXPECT_THAT(messages[1], ::testing::EndsWith(" is not bound"));
  messages.clear();
  // With the flag the type is taken as it is.
  EXPECT_EQ(emitter.emitType({PValue(parametric), &node}, true),
            ASTType(parametric));
  // A function type without parameters is concrete.
  auto plain = mlir::parseType(
      "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
      &context);
  EXPECT_EQ(emitter.emitType({PValue(plain), &node}), ASTType(plain));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterTypesTest, ScalarBoolConditions) {
  IREmitter emitter(*file, EC_BooleanCondition);
  SyntheticNode node(at(3), AnyValue());
  // A scalar boolean is its own condition.
  PValue scalar(mlir::TypedAttr(dialect->getScalarBool(true)));
  EXPECT_EQ(emitter.emitScalarBool({scalar, &node}, EC_BooleanCondition)
                .getIfPValue(),
            scalar);
  // A "Bool" constant gives its stored scalar without any call.
  auto boolType =
      llvm::cast<LIT::StructType>(structType(addStruct("Bool", file)));
  mlir::TypedAttr constant = LITStructAttr::get(
      {StructFieldValue(name("_mlir_value"), dialect->getScalarBool(false))},
      boolType);
  ASSERT_TRUE(constant);
  RValue folded =
      emitter.emitScalarBool({PValue(constant), &node}, EC_BooleanCondition);
  EXPECT_EQ(folded.getIfPValue().get(), dialect->getScalarBool(false));
  EXPECT_THAT(messages, IsEmpty());

  // emitBool builds that constant back from the scalar.
  ExprDest dest(EC_BooleanCondition);
  CValue rebuilt = emitter.emitBool(
      {PValue(mlir::TypedAttr(dialect->getScalarBool(false))), &node}, dest);
  EXPECT_EQ(rebuilt.getIfPValue().get(), constant);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterTypesTest, Indices) {
  ASTDecl *fnDecl = function();
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(&bodyOf(fnDecl)));
  SyntheticNode node(at(3), AnyValue());
  PValue index(mlir::TypedAttr(
      mlir::IntegerAttr::get(mlir::IndexType::get(&context), 2)));
  EXPECT_EQ(
      emitter.emitIndex({AnyValue(index), &node}, EC_Subscript).getIfPValue(),
      index);
  EXPECT_THAT(messages, IsEmpty());
  // Anything else asks its "__mlir_index__", which is not called yet.
  EXPECT_FALSE(
      emitter.emitIndex({AnyValue(PValue(intValue(2))), &node}, EC_Subscript));
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(IREmitterTypesTest, AMalformedOriginIsReported) {
  IREmitter emitter(*file, EC_OriginSpecifier);
  mlir::TypedAttr origin = ParamDeclRefAttr::get(
      "o", mlir::parseType("!lit.origin<true>", &context));
  // Without an "Origin" in scope there is no answer, silently: printers
  // ask.
  EXPECT_FALSE(
      emitter.getStdlibOriginOf(origin, mlir::UnknownLoc::get(&context)));
  EXPECT_THAT(messages, IsEmpty());
  // The library is user-supplied: an "Origin" without its two parameters is
  // reported, never trusted.
  addStruct("Bool", file);
  addStruct("Origin", file);
  EXPECT_FALSE(
      emitter.getStdlibOriginOf(origin, mlir::UnknownLoc::get(&context)));
  EXPECT_THAT(messages, ElementsAre("malformed Origin type"));
}

/// Declares a variable and enters it in the scope, as name lookup does for
/// an implicitly declared name.
class DeclaringNode : public ExprNode {
public:
  DeclaringNode(llvm::SMLoc loc, ASTDecl *scope, DeclResolver *resolver,
                bool fails)
      : ExprNode(kInvalid), loc(loc), scope(scope), resolver(resolver),
        fails(fails) {}
  llvm::SMLoc getLoc() const override { return loc; }
  Q::SourceRange getRange() const override { return {loc, loc}; }
  void print(mlir::raw_indented_ostream &) const override {}
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override {
    mlir::OpBuilder &builder = emitter.getBuilder();
    mlir::Type i64 = builder.getI64Type();
    VarDeclOp var = emitter.emitVarDecl("y", i64, builder.getUnknownLoc(),
                                        VarDeclKind::var);
    resolver->addDecl(var.getOperation(), loc, builder.getStringAttr("y"),
                      scope, {}, {}, -1);
    // A name already known now names the new variable.
    for (ASTDecl *known : scope->lookupInCurrentScope("x"))
      known->replaceValue(var.getOperation());
    if (fails)
      return {};
    return emitter.emitResult(MLValue(var.getResult()), this, dest);
  }

private:
  llvm::SMLoc loc;
  ASTDecl *scope;
  DeclResolver *resolver;
  bool fails;
};

TEST_F(IREmitterTypesTest, ExpressionsWithoutTheirIR) {
  ASTDecl *fnDecl = function();
  mlir::Block &body = bodyOf(fnDecl);
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(&body));
  VarDeclOp x = emitter.emitVarDecl("x", i64, mlir::UnknownLoc::get(&context),
                                    VarDeclKind::var);
  ASTDecl *xDecl =
      resolver->addDecl(x.getOperation(), at(2), name("x"), fnDecl, {}, {}, -1);
  mlir::Region &region = fnDecl->getOp()->getRegion(0);

  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    DeclaringNode node(at(3), fnDecl, resolver, fails);
    ASTType seen;
    bool called = false;
    emitter.emitExpressionWithoutEvaluatingIt(
        &node, EC_TypeOf, [&](CValue value, IREmitter &scratch) {
          called = true;
          seen = value.getRValueType();
          // The scratch emitter inserts inside the try that catches what
          // the expression raises.
          EXPECT_TRUE(scratch.findNearestErrorSlot());
        });
    EXPECT_EQ(called, !fails);
    if (!fails)
      EXPECT_EQ(seen, ASTType(i64));
    // Nothing of it is left: the region, the names and their values are
    // as before.
    EXPECT_EQ(region.getBlocks().size(), 1u);
    EXPECT_EQ(&region.front(), &body);
    EXPECT_EQ(body.getOperations().size(), 1u);
    EXPECT_TRUE(fnDecl->lookupInCurrentScope("y").empty());
    EXPECT_EQ(xDecl->getOp(), x.getOperation());
  }
  // A scope that had no names before has none after.
  ASTDecl *fresh = addFn("g", file, 6);
  fresh->setResolvedness(DeclResolvedness::body);
  ASSERT_FALSE(fresh->getNameTable());
  IREmitter freshEmitter(*fresh, mlir::OpBuilder::atBlockEnd(&bodyOf(fresh)));
  DeclaringNode node(at(3), fresh, resolver, /*fails=*/false);
  bool called = false;
  freshEmitter.emitExpressionWithoutEvaluatingIt(
      &node, EC_TypeOf, [&](CValue, IREmitter &) { called = true; });
  EXPECT_TRUE(called);
  EXPECT_TRUE(fresh->lookupInCurrentScope("y").empty());
  EXPECT_TRUE(bodyOf(fresh).empty());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterTypesTest, ExpressionsWithoutAnyPlaceForTheirIR) {
  // A value declaration outside any declaration with a region has nowhere
  // to emit into: the internal error, reported.
  ASTDecl *value = resolver->addFullyResolvedDecl(mlir::TypedAttr(intValue(1)),
                                                  name("c"), at(2), file);
  value->setParent(nullptr);
  IREmitter emitter(*value, EC_TypeOf);
  SyntheticNode node(at(3), AnyValue(PValue(intValue(1))));
  bool called = false;
  emitter.emitExpressionWithoutEvaluatingIt(
      &node, EC_TypeOf, [&](CValue, IREmitter &) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_THAT(messages, ElementsAre("INTERNAL ERROR: could not find context to "
                                    "emit IR into.  Please file a bug."));
}

} // namespace
