//===- LITDialectTest.cpp -------------------------------------------------===//
//
// The dialect object: what loading it loads and registers, where folded
// constants go, and the core constraint tests the trait bounds rest on.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/CO/IR/CODialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/LIT/IR/LITDialect.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "mlir/Parser/Parser.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Gives each test a fresh context with the system dialects registered and threading disabled,
// loads the LIT dialect into it and examines what that brought in. The tests do not use the shared
// fixture, because the first one depends on a context in which nothing relevant has been loaded
// yet. Later tests call the hooks of the dialect object directly, for constants and for folding,
// and the last one checks two constraint predicates of the BROX dialect.
TEST(LITDialectTest, LoadingItLoadsTheDialectsItIsMixedWith) {
  MLIRContext context(getSystemDialects(), MLIRContext::Threading::DISABLED);
  // A registered dialect is merely available and is not loaded until something asks for it.
  // Without this check the expectations below could pass for a reason other than the loading of
  // LIT.
  ASSERT_FALSE(context.getLoadedDialect<Q::BROX::BROXDialect>());
  context.getOrLoadDialect<LIT::LITDialect>();
  EXPECT_TRUE(context.getLoadedDialect<Q::BROX::BROXDialect>());
  EXPECT_TRUE(context.getLoadedDialect<Q::BROX::POP::POPDialect>());
  EXPECT_TRUE(context.getLoadedDialect<Q::BROX::CO::CODialect>());
  EXPECT_TRUE(context.getLoadedDialect<Q::HLCF::HLCFDialect>());
  EXPECT_TRUE(context.getLoadedDialect<Q::DebugInfo::DebugInfoDialect>());
  auto *brox = context.getLoadedDialect<Q::BROX::BROXDialect>();
  // The BROX dialect keeps its own names for these LIT types, without a prefix: "meta" here, while
  // the type itself is registered as "lit.meta" in the next test.
  EXPECT_EQ(brox->getTypeName(TypeID::get<LIT::MetaType>()), "meta");
  EXPECT_EQ(brox->getTypeName(TypeID::get<LIT::TraitType>()), "trait");
}

TEST(LITDialectTest, RegistersKindsUnderTheirNames) {
  MLIRContext context(getSystemDialects(), MLIRContext::Threading::DISABLED);
  context.getOrLoadDialect<LIT::LITDialect>();
  // A kind is paired with its full registered name, prefix included. Attributes and types are both
  // identified by a TypeID, so one struct serves both tables.
  struct Case {
    TypeID id;
    llvm::StringRef name;
  };
  const Case attrs[] = {
      {TypeID::get<LIT::DeprecationInfoAttr>(), "lit.deprecation"},
      {TypeID::get<LIT::UnavailableInfoAttr>(), "lit.unavailable"},
      {TypeID::get<LIT::DocStringAttr>(), "lit.doc.string"},
      {TypeID::get<LIT::ImportPathAttr>(), "lit.import_path"},
      {TypeID::get<LIT::UnboundMLIROperationAttr>(),
       "lit.unbound_mlir_operation"},
      {TypeID::get<LIT::TypeConventionAttr>(), "lit.type_convention"},
      {TypeID::get<LIT::VarDeclKindAttr>(), "lit.var.decl.kind"},
      {TypeID::get<LIT::ImplicitConversionKindAttr>(),
       "lit.implicit_conversion"},
  };
  // The lookup returns a reference and has no null answer. A kind that is not registered ends the
  // program instead of failing a single expectation.
  for (const Case &c : attrs)
    EXPECT_EQ(AbstractAttribute::lookup(c.id, &context).getName(), c.name);
  const Case types[] = {
      {TypeID::get<LIT::TypeCheckErrorType>(), "lit.typecheckerror"},
      {TypeID::get<LIT::UnresolvedType>(), "lit.unresolved"},
      {TypeID::get<LIT::EllipsisType>(), "lit.ellipsis"},
      {TypeID::get<LIT::ModuleType>(), "lit.module"},
      {TypeID::get<LIT::TraitType>(), "lit.trait"},
      {TypeID::get<LIT::MetaType>(), "lit.meta"},
      {TypeID::get<LIT::REPLResultRefType>(), "lit.replresultref"},
      {TypeID::get<LIT::NameLookupArgWildcardType>(),
       "lit.name_lookup_arg_wildcard"},
      {TypeID::get<LIT::MagicMLIRAttrType>(), "lit.magic.__mlir_attr"},
      {TypeID::get<LIT::MagicMLIRDeferredAttrType>(),
       "lit.magic.__mlir_deferred_attr"},
      {TypeID::get<LIT::MagicMLIRDeferredTypeType>(),
       "lit.magic.__mlir_deferred_type"},
      {TypeID::get<LIT::MagicMLIROpType>(), "lit.magic.__mlir_op"},
      {TypeID::get<LIT::MagicMLIRTypeType>(), "lit.magic.__mlir_type"},
  };
  // Types are registered apart from attributes, so they need a lookup of their own even though the
  // table has the same shape.
  for (const Case &c : types)
    EXPECT_EQ(AbstractType::lookup(c.id, &context).getName(), c.name);
}

TEST(LITDialectTest, MaterializesCoreParameterConstants) {
  MLIRContext context(getSystemDialects(), MLIRContext::Threading::DISABLED);
  auto *lit = context.getOrLoadDialect<LIT::LITDialect>();
  OpBuilder builder(&context);
  Location loc = builder.getUnknownLoc();
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  builder.setInsertionPointToEnd(module->getBody());
  auto value = builder.getIndexAttr(7);
  // The result type is passed separately from the value, and here it is the value's own type,
  // index. The new operation goes to the builder's insertion point, so the module owns it.
  Operation *constant =
      lit->materializeConstant(builder, value, value.getType(), loc);
  ASSERT_TRUE(constant);
  // The constant is an operation of the BROX dialect although the LIT dialect was asked for it.
  EXPECT_EQ(constant->getName().getStringRef(), "brox.param.constant");
  EXPECT_EQ(constant->getResult(0).getType(), value.getType());
  EXPECT_EQ(constant->getAttr("value"), value);
}

TEST(LITDialectTest, FoldedConstantsStayInDeclarationBodies) {
  MLIRContext context(getSystemDialects(), MLIRContext::Threading::DISABLED);
  // The operations named "test.region" and "test.end" belong to no dialect, so the text below
  // parses only with this permission.
  context.allowUnregisteredDialects();
  auto *lit = context.getOrLoadDialect<LIT::LITDialect>();
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(R"(
    brox.func @f(%x: i64) -> i64 {
      brox.return %x : i64
    }
    "test.region"() ({ "test.end"() : () -> () }) : () -> ()
  )",
                                                             &context);
  ASSERT_TRUE(module);
  const auto *fold = lit->getRegisteredInterface<DialectFoldInterface>();
  // The interface pointer is null if the dialect did not register one, and the calls below would
  // go through it.
  ASSERT_TRUE(fold);
  Operation *func = &module->getBody()->front();
  // The second operation is reached by its position after the function, so the order of the two in
  // the text matters.
  Operation *other = func->getNextNode();
  // A folder walks outward through the enclosing regions to find a home for its constants, and a
  // true answer stops it there. The function body says yes, while the body of the unknown
  // operation and that of the module say no.
  EXPECT_TRUE(fold->shouldMaterializeInto(&func->getRegion(0)));
  EXPECT_FALSE(fold->shouldMaterializeInto(&other->getRegion(0)));
  EXPECT_FALSE(fold->shouldMaterializeInto(&module->getBodyRegion()));
}

TEST(LITDialectTest, TriviallyFalseConstraints) {
  MLIRContext context(getSystemDialects(), MLIRContext::Threading::DISABLED);
  context.getOrLoadDialect<LIT::LITDialect>();
  Location loc = UnknownLoc::get(&context);
  auto make = [&](TypedAttr proposition) {
    return Q::BROX::ConstraintAttr::get(proposition, loc, StringAttr());
  };
  // The propositions are constants of the scalar boolean kind, so the predicates can decide them
  // without knowing any parameter.
  auto constantFalse = make(Q::BROX::SIMDAttr::getScalarBool(&context, false));
  auto constantTrue = make(Q::BROX::SIMDAttr::getScalarBool(&context, true));
  // N is a parameter without a known value. Its constraint can be neither trivially true nor
  // trivially false, and both answers are checked below.
  auto symbolic = llvm::cast<Q::BROX::ConstraintAttr>(
      parseAttribute("#brox.constraint<N, loc(\"t\":1:1)>", &context));
  ASSERT_TRUE(symbolic);
  EXPECT_TRUE(Q::BROX::isTriviallyFalseConstraint(constantFalse));
  EXPECT_FALSE(Q::BROX::isTriviallyFalseConstraint(constantTrue));
  EXPECT_FALSE(Q::BROX::isTriviallyFalseConstraint(symbolic));
  EXPECT_FALSE(Q::BROX::isTriviallyFalseConstraint({}));
  // No proposition is both, and a missing constraint only holds.
  EXPECT_TRUE(Q::BROX::isTriviallyTrueConstraint({}));
  EXPECT_FALSE(Q::BROX::isTriviallyTrueConstraint(symbolic));
}

} // namespace
