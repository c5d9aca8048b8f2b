//===- BROXEvaluationContextTest.cpp - Queries answered from a module -----===//
//
// The symbol-table context: struct type values resolved to their
// declarations, function lookups, evaluators bound by name, and the base
// rule that a context without answers of its own leaves the attribute's
// folding in charge.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/OpDefinition.h"
#include "llvm/ADT/TypeSwitch.h"

#include "gtest/gtest.h"

#include "TestBROXDialect.h"

using namespace mlir;
using namespace Q::BROX;

namespace {

// Builds a module holding a struct declaration S, an operation G with one region and an unrelated
// operation X, then checks how SymTabEvaluationContext answers questions about references to them.
// References name their target by symbol and are resolved in the module through the symbolTables
// cache, so the declarations are created before the first lookup and the module has to outlive the
// contexts over it. Where the context has no answer of its own, the result must equal the
// attribute's own folding.
class BROXEvaluationContextTest : public Q::Testing::DialectTestFixture {
protected:
  BROXEvaluationContextTest() : b(&context) {
    context.getOrLoadDialect<Q::BROX::testing::TestBROXDialect>();
    // Lets symbolOp create operations under names that no loaded dialect has registered, so it
    // must come before those calls.
    context.allowUnregisteredDialects();
    module = ModuleOp::create(b.getUnknownLoc());
    // Operations created from here on land in the module body, which makes them visible to symbol
    // lookups in the module.
    b.setInsertionPointToEnd(module.getBody());
    auto structDecl = StructGeneratorOp::create(
        b, b.getUnknownLoc(), "S", {},
        StructInstanceType::get(&context, b.getStringAttr("S"), {}, {}, {},
                                b.getBoolAttr(false)),
        TypeType::get(&context));
    structDecl.getBody().emplaceBlock();
    structOp = structDecl;
    generatorOp = symbolOp("test_brox.generator", "G", /*regions=*/1);
    otherOp = symbolOp("test_other.decl", "X", /*regions=*/0);
  }
  // This body runs before the base class is destroyed, so the context is still alive when the
  // module goes.
  ~BROXEvaluationContextTest() override { module->erase(); }

  // Creates an operation from its name alone. The sym_name attribute is what MLIR symbol tables
  // look up, so setting it is enough for the operation to be found as a symbol.
  Operation *symbolOp(StringRef name, StringRef symbol, unsigned regions) {
    OperationState state(b.getUnknownLoc(), name);
    for (unsigned i = 0; i < regions; ++i)
      state.addRegion();
    state.addAttribute("sym_name", b.getStringAttr(symbol));
    return b.create(state);
  }
  // The symbol need not exist: tests use this to build references to "Missing" as well.
  TypedAttr genref(StringRef symbol, ArrayRef<TypedAttr> values) {
    return TypeGeneratorRefAttr::get(&context,
                                     FlatSymbolRefAttr::get(&context, symbol),
                                     values, TypeType::get(&context));
  }

  OpBuilder b;
  ModuleOp module;
  Operation *structOp, *generatorOp, *otherOp;
  // Symbol tables are built on first use and then cached, so an operation added to the module
  // behind its back may not be found.
  SymbolTableCollection symbolTables;
};

TEST_F(BROXEvaluationContextTest, ResolvesStructTypeValues) {
  SymTabEvaluationContext ctx(module, symbolTables);
  TypedAttr values[] = {b.getIndexAttr(4), b.getIndexAttr(7)};
  TypedAttr ref = genref("S", values);
  std::optional<ResolvedStructHandle> handle = ctx.resolveStructOp(ref, false);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->structDecl.getOperation(), structOp);
  // ArrayRef compares element by element, so this checks the values 4 and 7 in order, not the
  // storage they live in.
  EXPECT_EQ(handle->paramValues, ArrayRef<TypedAttr>(values));
  // The symbol lookup supplies the declaration and the parameter values and leaves these two
  // fields null.
  EXPECT_EQ(handle->astDecl, nullptr);
  EXPECT_EQ(handle->instanceOp, nullptr);
  // The flag does not change the answer.
  std::optional<ResolvedStructHandle> again = ctx.resolveStructOp(ref, true);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->structDecl.getOperation(), structOp);
  // The default conformance question goes to the declaration, which has
  // none here.
  EXPECT_EQ(ctx.resolveConformanceForStruct(
                *handle, TraitSymbolAttr::get(
                             &context, FlatSymbolRefAttr::get(&context, "T"))),
            nullptr);

  // Not a reference, a reference to something else, or to nothing.
  for (TypedAttr typeValue : {TypedAttr(b.getIndexAttr(1)), genref("G", {}),
                              genref("X", {}), genref("Missing", {})})
    EXPECT_FALSE(ctx.resolveStructOp(typeValue, false))
        << Q::Testing::printed(typeValue);
}

TEST_F(BROXEvaluationContextTest, FunctionLookupsFindOnlyFunctions) {
  SymTabEvaluationContext ctx(module, symbolTables);
  // The first three names exist but are not functions, and the last does not exist; both
  // situations give an empty result.
  for (StringRef name : {"S", "X", "G", "Missing"})
    EXPECT_FALSE(
        ctx.resolveFunctionDecl(FlatSymbolRefAttr::get(&context, name)))
        << name.str();
}

TEST_F(BROXEvaluationContextTest, WithEvaluatorBindsByName) {
  SymTabEvaluationContext ctx(module, symbolTables);
  Type index = b.getIndexType();
  ParamDeclAttr decls[] = {
      ParamDeclAttr::get(&context, b.getStringAttr("a"), index),
      ParamDeclAttr::get(&context, b.getStringAttr("b"), index)};
  // One value only: "b" stays unbound.
  TypedAttr values[] = {b.getIndexAttr(5)};
  TypedAttr refA = ParamDeclRefAttr::get(b.getStringAttr("a"), index);
  TypedAttr refB = ParamDeclRefAttr::get(b.getStringAttr("b"), index);
  // Shows that the callback ran; if it were skipped, the expectations inside it would pass
  // unnoticed.
  bool called = false;
  ctx.withEvaluator(decls, values, [&](ParameterEvaluator &evaluator) {
    called = true;
    EXPECT_EQ(evaluator.getContext(), &ctx);
    // Declarations and values pair up by position: "a" comes first and gets 5. "b" has no partner,
    // so its reference comes back unchanged.
    EXPECT_EQ(evaluator.replace(refA), values[0]);
    EXPECT_EQ(evaluator.replace(refB), refB);
  });
  EXPECT_TRUE(called);
}

TEST_F(BROXEvaluationContextTest, DefaultsLeaveTheAttributesFolding) {
  SymTabEvaluationContext ctx(module, symbolTables);
  // The parameter "a" is bound to nothing here, so the sum stays symbolic.
  TypedAttr sum = cast<TypedAttr>(
      parseAttr("#brox.param.expr<add, #brox.param.decl.ref<\"a\"> : "
                "!brox.scalar<index>, #brox<simd 1> : !brox.scalar<index>> : "
                "!brox.scalar<index>"));
  for (TypedAttr value : {sum, genref("S", {})}) {
    auto expr = dyn_cast<ContextuallyEvaluatedAttrInterface>(value);
    ASSERT_TRUE(expr) << Q::Testing::printed(value);
    // An empty optional means that the context has nothing special to say, which is different from
    // a null answer. evaluateExpression then has to match what the attribute computes by itself.
    EXPECT_EQ(ctx.evaluateContextSpecific(expr), std::nullopt);
    EXPECT_EQ(ctx.evaluateExpression(expr), expr.evaluateWithContext(ctx));
  }
  EXPECT_FALSE(ctx.isMaterializationContext());
  EXPECT_FALSE(ctx.getTargetInfo());
  EXPECT_EQ(ctx.getSymbolTableOp(), module.getOperation());
}

TEST_F(BROXEvaluationContextTest, SymbolUsesAreCheckedThroughTheContext) {
  SymTabEvaluationContext ctx(module, symbolTables);
  Location loc = b.getUnknownLoc();
  // Each reference checked through the interface gives the outcome and the
  // message of the direct check against the same module.
  const char *texts[] = {
      "#brox.symbol.constant<@Missing> : !brox.generator<() -> ()>",
      "#brox.symbol.constant<@X> : !brox.generator<() -> ()>",
      "#brox.func.symbol<@Missing> : !brox.func<() -> ()>",
  };
  // Order matters: refs[0] is used below as the reference that resolves and refs[1] as the one
  // that does not.
  std::vector<Attribute> refs = {genref("S", {}), genref("Missing", {})};
  // A text that fails to parse is skipped here; the size check at the end, two references plus
  // three texts, catches the loss.
  for (const char *text : texts)
    if (Attribute attr = parseAttr(text))
      refs.push_back(attr);
  for (Attribute attr : refs) {
    auto ref = dyn_cast<DeclRefAttrInterface>(attr);
    ASSERT_TRUE(ref) << Q::Testing::printed(attr);
    bool viaInterface = true, direct = true;
    std::vector<std::string> viaErrors =
        Q::Testing::collectErrors(context, [&] {
          viaInterface = succeeded(ref.verifySymbolUses(ctx, loc));
        });
    std::vector<std::string> directErrors =
        Q::Testing::collectErrors(context, [&] {
          // There is no default case, and a TypeSwitch that must return a value asserts when
          // nothing matches. A new kind of reference in the list needs its class added here.
          direct = llvm::TypeSwitch<Attribute, bool>(attr)
                       .Case<SymbolConstantAttr, FuncSymbolAttr,
                             TypeGeneratorRefAttr>([&](auto a) {
                         return succeeded(
                             a.verifySymbolUsesIn(module, symbolTables, loc));
                       });
        });
    EXPECT_EQ(viaInterface, direct) << Q::Testing::printed(attr);
    EXPECT_EQ(viaErrors, directErrors) << Q::Testing::printed(attr);
  }
  EXPECT_TRUE(succeeded(
      cast<DeclRefAttrInterface>(refs[0]).verifySymbolUses(ctx, loc)));
  // Comparing both routes with each other would not notice if they were wrong in the same way, so
  // one message is pinned down literally.
  std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
    EXPECT_TRUE(
        failed(cast<DeclRefAttrInterface>(refs[1]).verifySymbolUses(ctx, loc)));
  });
  EXPECT_EQ(errors, std::vector<std::string>{
                        "@Missing does not reference a BROX declaration"});
  EXPECT_EQ(refs.size(), 5u);
}

} // namespace
