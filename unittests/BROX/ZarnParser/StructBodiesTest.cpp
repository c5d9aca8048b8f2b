//===- StructBodiesTest.cpp - Special initializers and conformance steps --===//
//
// The lookup of a struct's move or copy initializer among its `__init__`
// overloads, and the invariant of the conformance body step about where a
// conformance may stand. Declarations are built by hand and resolve as the
// scripted resolver says.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "gtest/gtest.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

class StructBodiesTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    structDecl = addStruct("S", file);
    structDecl->setResolvedness(DeclResolvedness::body);
  }

  /// An `__init__` of the struct whose signature is of kind `kind`.
  ASTDecl *addInit(SpecialFunctionKind kind) {
    ASTDecl *decl = addFn("__init__", structDecl);
    decl->getOpAs<FnOp>().setSpecialFnKindAttr(
        mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 8),
                               static_cast<uint8_t>(kind)));
    return decl;
  }

  ASTDecl *structDecl = nullptr;
};

TEST_F(StructBodiesTest, SpecialInitIsTheFirstOverloadOfItsKindThatResolves) {
  ASTDecl *plain = addInit(SpecialFunctionKind::kInit);
  ASTDecl *broken = addInit(SpecialFunctionKind::kMoveInit);
  ASTDecl *move = addInit(SpecialFunctionKind::kMoveInit);
  ASTDecl *laterMove = addInit(SpecialFunctionKind::kMoveInit);
  resolver->failing.insert(broken);

  EXPECT_EQ(resolver->lookupSpecialInit(*structDecl,
                                        SpecialFunctionKind::kMoveInit),
            move->getOpAs<FnOp>());
  // The candidates up to the match had their signatures resolved; the walk
  // stops at the first match.
  EXPECT_EQ(plain->getResolvedness(), DeclResolvedness::signature);
  EXPECT_EQ(move->getResolvedness(), DeclResolvedness::signature);
  EXPECT_EQ(laterMove->getResolvedness(), DeclResolvedness::unparsed);
  EXPECT_EQ(resolver->lookupSpecialInit(*structDecl,
                                        SpecialFunctionKind::kCopyInit),
            FnOp());
}

TEST_F(StructBodiesTest, AStructWithoutInitializersHasNoSpecialInit) {
  addFn("other", structDecl);
  EXPECT_EQ(resolver->lookupSpecialInit(*structDecl,
                                        SpecialFunctionKind::kMoveInit),
            FnOp());
  EXPECT_TRUE(messages.empty());
}

TEST_F(StructBodiesTest, AConformanceOutsideStructsAndExtensionsStops) {
  mlir::OpBuilder builder = endOf(file);
  auto trait = Q::BROX::TraitSymbolAttr::get(
      mlir::SymbolRefAttr::get(&context, "T"));
  auto conformance = Q::BROX::ConformanceOp::create(
      builder, builder.getUnknownLoc(), trait,
      Q::BROX::TraitSymbolArrayAttr::get(&context, {}));
  conformance.getBody().emplaceBlock();
  ASTDecl *decl = resolver->addDecl(conformance.getOperation(), at(7),
                                    name("T"), file, {}, {}, -1);
  EXPECT_DEATH((void)resolver->resolveBody(conformance, *decl),
               "ConformanceOps are only created inside structs or extensions");
}

} // namespace
