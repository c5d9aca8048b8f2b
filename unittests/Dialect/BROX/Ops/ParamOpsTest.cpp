//===- ParamOpsTest.cpp - Parameter values --------------------------------===//
//
// Builders, interface answers, the properties protocol, interpreter hooks,
// folding and constant materialisation of the parameter value operations,
// and a damage sweep of their properties in bytecode.
//
//===----------------------------------------------------------------------===//

#include "BROXOpsTestSupport.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/InertInterpreterState.h"
#include "IR/Support/BytecodeReading.h"

#include "TestUtils/BytecodeFileParts.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/Matchers.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Transforms/FoldUtils.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "llvm/Support/MemoryBufferRef.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Testing::BROXOpsTest;

namespace {

// Checks the parameter value operations by building them through their C++ builders or parsing
// them from text, then comparing what they answer, print or report with literal expectations.
// GoogleTest makes a new fixture for each test, so a test starts with an empty module that
// `builder` appends to. Small helpers turn text into typed attributes, and `verifyErrors` turns
// diagnostics into strings that can be compared whole. The interpreter tests add a target to the
// same fixture. The bytecode tests write an op, change the attribute indices in its properties
// section, and read the result back to see which error comes out.
class ParamOpsTest : public BROXOpsTest {
protected:
  // The builder and location are made from the inherited `context`, which exists by then because
  // base classes are constructed first. Unregistered dialects must be allowed because several
  // tests wrap ops in made-up ones such as `test.holder` and `test.use`.
  ParamOpsTest() : builder(&context), loc(UnknownLoc::get(&context)) {
    context.allowUnregisteredDialects();
    module = ModuleOp::create(loc);
    // Ops made through `builder` land at the end of the module body unless a test moves the
    // insertion point.
    builder.setInsertionPointToEnd(module->getBody());
  }

  /// A parameter value written in MLIR's attribute syntax.
  TypedAttr value(StringRef text) {
    // Text that does not parse and an attribute without a type both end up null here. The check is
    // an EXPECT because ASSERT macros cannot be used in a function that returns a value, so on
    // failure the caller goes on with a null attribute.
    auto attr = dyn_cast_or_null<TypedAttr>(parseAttribute(text, &context));
    EXPECT_TRUE(attr) << text.str();
    return attr;
  }

  // MLIR attributes are uniqued in their context, so two separate calls with the same number give
  // handles that compare equal. The tests rely on this whenever they build the expected value
  // anew.
  TypedAttr index(int64_t v) { return builder.getIndexAttr(v); }
  TypedAttr string(StringRef text) {
    // The text goes between quotes without escaping, so it must hold no quote or backslash. For
    // example, `s` is parsed as `"s" : !brox.string`.
    return value(("\"" + text + "\" : !brox.string").str());
  }
  ParamDeclAttr decl(StringRef name, Type type) {
    return ParamDeclAttr::get(name, type);
  }
  /// A function value of a concrete signature.
  TypedAttr function(StringRef symbol, StringRef signature) {
    // With `f` and `() -> index` this parses `#brox.symbol.constant<@f> : !brox.generator<() ->
    // index>`. The signature comes from the type written here, not from a function looked up in
    // the module.
    return value(("#brox.symbol.constant<@" + symbol + "> : !brox.generator<" +
                  signature + ">")
                     .str());
  }

  /// The errors that verifying `op` reports.
  std::vector<std::string> verifyErrors(Operation *op) {
    // The verifier's result is dropped because the diagnostics are what the tests compare; an
    // empty vector stands for success.
    return Q::Testing::collectErrors(context, [&] { (void)mlir::verify(op); });
  }

  /// A read whose errors the caller collects with those of its own checks.
  OwningOpRef<Operation *> readFile(StringRef file) {
    // The buffer reference does not own the bytes, so `file` must stay alive during the call. A
    // null result covers both bytes that cannot be decoded and an op that is decoded but then
    // refused by the verifier, so a caller tells the two apart by the error text.
    return readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "test"),
                                  ParserConfig(&context));
  }

  OpBuilder builder;
  Location loc;
  // Owns the ops that the tests insert through `builder`, which is why test cases can hold raw
  // `Operation *` values. As a member of the derived class it is destroyed before the inherited
  // context that its ops live in.
  OwningOpRef<ModuleOp> module;
};

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

TEST_F(ParamOpsTest, ConstantBuildersTakeTheTypeFromTheValue) {
  // No result type is passed: the builder has to read it from the typed attribute, here
  // `!brox.string`.
  auto fromValue = ParamConstantOp::create(builder, loc, string("s"));
  EXPECT_EQ(fromValue.getType(), string("s").getType());
  EXPECT_EQ(fromValue.getValue(), string("s"));
  EXPECT_TRUE(verifyErrors(fromValue).empty());

  // This builder supplies the location itself and copies the insertion point of `builder`, so the
  // overload without a location argument is the one under test.
  ImplicitLocOpBuilder implicit(loc, builder);
  auto atBuilder = ParamConstantOp::create(implicit, index(3));
  EXPECT_TRUE(atBuilder.getType().isIndex());

  auto materialized = ParamMaterializeOp::create(builder, loc, index(5));
  EXPECT_TRUE(materialized.getType().isIndex());
  EXPECT_EQ(materialized.getValueAttr(), index(5));
  EXPECT_TRUE(verifyErrors(materialized).empty());
}

TEST_F(ParamOpsTest, ConstantOfAnotherResultTypeIsRefused) {
  // This overload takes the result type separately, so it can create an `i32` result for an
  // `index` value without complaint. The disagreement surfaces when the op is verified, and as a
  // single error.
  auto op =
      ParamConstantOp::create(builder, loc, builder.getI32Type(), index(4));
  EXPECT_EQ(verifyErrors(op),
            std::vector<std::string>{"'brox.param.constant' op parameter type "
                                     "'index' does not match result type "
                                     "'i32'"});
}

TEST_F(ParamOpsTest, DeclareAndAssertBuildersFillTheProperties) {
  auto declare = ParamDeclareOp::create(
      builder, loc, decl("N", builder.getIndexType()), index(4));
  EXPECT_EQ(declare.getParamDecl(), decl("N", builder.getIndexType()));
  EXPECT_EQ(declare.getValue(), index(4));
  EXPECT_TRUE(verifyErrors(declare).empty());

  // The condition has to be a scalar boolean parameter value; a plain `i1` attribute is a
  // different type from the `!brox.scalar<bool>` that the op's constraint asks for.
  TypedAttr yes = SIMDAttr::getScalarBool(&context, true);
  auto assertOp = ParamAssertOp::create(builder, loc, yes, string("m"));
  EXPECT_EQ(assertOp.getCond(), yes);
  EXPECT_EQ(assertOp.getMessage(), string("m"));
  EXPECT_TRUE(verifyErrors(assertOp).empty());
}

// The builder takes any operands and declaration; what the text could not
// write back is refused by the verifier.
TEST_F(ParamOpsTest, ApplyBuilderResultIsCheckedAgainstTheCallee) {
  Type indexType = builder.getIndexType();
  // Two arguments of different types let the cases tell a wrong count from a wrong order.
  TypedAttr callee = function("f", "(index, !brox.string) -> index");
  struct Case {
    const char *name;
    ParamDeclAttr decl;
    std::vector<TypedAttr> operands;
    std::string error;
  };
  // Each failing case departs from `fits` in one respect. For `swapped` both operands have the
  // wrong type, yet one error is expected, about operand #0, so checking has to stop at the first
  // mismatch.
  std::vector<Case> cases = {
      {"fits", decl("R", indexType), {index(1), string("a")}, ""},
      {"too few",
       decl("R", indexType),
       {index(1)},
       "'brox.param.apply' op callee expects 2 operands but 'operands' holds "
       "1; give one parameter value per argument"},
      {"swapped",
       decl("R", indexType),
       {string("a"), index(1)},
       "'brox.param.apply' op value #0 of 'operands' has type '!brox.string' "
       "but the callee's argument #0 has type 'index'; give a value of the "
       "argument's type"},
      {"declared type",
       decl("R", string("a").getType()),
       {index(1), string("a")},
       "'brox.param.apply' op declares a parameter with type '!brox.string' "
       "but the callee returns 'index'; declare the parameter with the "
       "callee's result type"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Creation must succeed for the bad cases too, and the accessors must return exactly what was
    // passed in, before the verifier is asked.
    auto op = ParamApplyOp::create(builder, loc, c.decl, callee, c.operands);
    EXPECT_EQ(op.getCallee(), callee);
    EXPECT_EQ(op.getOperands(), ArrayRef<TypedAttr>(c.operands));
    std::vector<std::string> errors = verifyErrors(op);
    if (c.error.empty())
      EXPECT_TRUE(errors.empty());
    else
      EXPECT_EQ(errors, std::vector<std::string>{c.error});
    // Removes the op, which may be invalid, so that the module does not collect broken ops from
    // one case to the next.
    op.erase();
  }

  // The declared type `index` has nothing to be compared with when the callee returns nothing, so
  // the expected error is about the number of results and not about the type.
  auto noResult = ParamApplyOp::create(builder, loc, decl("R", indexType),
                                       function("g", "() -> ()"), {});
  EXPECT_EQ(verifyErrors(noResult),
            std::vector<std::string>{
                "'brox.param.apply' op expected callee to have 1 result but "
                "it has 0; apply a function with exactly one result"});
}

//===----------------------------------------------------------------------===//
// Interface answers
//===----------------------------------------------------------------------===//

TEST_F(ParamOpsTest, DeclarationsAndDefinitionsOfEachOp) {
  Type indexType = builder.getIndexType();
  TypedAttr callee = function("f", "(index, index) -> index");
  TypedAttr yes = SIMDAttr::getScalarBool(&context, true);
  struct Case {
    const char *name;
    Operation *op;
    std::vector<ParamDeclAttr> decls;
    std::vector<Attribute> definition;
  };
  // The expected definition of an apply is the callee followed by the operands in order, so `A` is
  // defined by the callee, 1 and 2. Without operands the callee stands alone, and a declare is
  // defined by its value. Ops that declare nothing have two empty lists.
  std::vector<Case> cases = {
      {"apply",
       ParamApplyOp::create(builder, loc, decl("A", indexType), callee,
                            {index(1), index(2)}),
       {decl("A", indexType)},
       {callee, index(1), index(2)}},
      {"apply without operands",
       ParamApplyOp::create(builder, loc, decl("B", indexType),
                            function("g", "() -> index"), {}),
       {decl("B", indexType)},
       {function("g", "() -> index")}},
      {"declare",
       ParamDeclareOp::create(builder, loc, decl("N", indexType), index(7)),
       {decl("N", indexType)},
       {index(7)}},
      {"constant", ParamConstantOp::create(builder, loc, index(1)), {}, {}},
      {"materialize",
       ParamMaterializeOp::create(builder, loc, index(1)),
       {},
       {}},
      {"assert", ParamAssertOp::create(builder, loc, yes, string("m")), {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto iface = cast<ParamOpInterface>(c.op);
    std::vector<ParamDeclAttr> decls;
    iface.walkDeclarations([&](ParamDeclAttr d) { decls.push_back(d); });
    EXPECT_EQ(decls, c.decls);
    // Counts callback runs so that an op without declarations is shown to make no call at all. The
    // callback reads `c.decls.front()`, which is valid only when the case lists a declaration.
    unsigned calls = 0;
    iface.walkDefinitions([&](ParamDeclAttr d, const ParamDefValue &def) {
      ++calls;
      EXPECT_EQ(d, c.decls.front());
      // Copied into a vector so that the values can be compared with the expected list by content
      // and order.
      EXPECT_EQ(std::vector<Attribute>(def.values.begin(), def.values.end()),
                c.definition);
      EXPECT_TRUE(def.regions.empty());
    });
    EXPECT_EQ(calls, c.decls.size());
    // Renaming replaces the declarations position by position and keeps
    // what defines them.
    std::vector<ParamDeclAttr> renamed;
    // Turns `N` into `N2` with the type unchanged. An op that declares nothing is given an empty
    // list, and must accept it and still report no declarations.
    for (ParamDeclAttr d : c.decls)
      renamed.push_back(decl(d.getName().str() + "2", d.getType()));
    iface.renameDeclarations(renamed);
    decls.clear();
    iface.walkDeclarations([&](ParamDeclAttr d) { decls.push_back(d); });
    EXPECT_EQ(decls, renamed);
    // The second walk shows that the rename touched only the declared name: callee, operands and
    // value are the same attributes as before.
    iface.walkDefinitions([&](ParamDeclAttr, const ParamDefValue &def) {
      EXPECT_EQ(std::vector<Attribute>(def.values.begin(), def.values.end()),
                c.definition);
    });
  }
}

TEST_F(ParamOpsTest, ImplicitlyParametricWhenTheValueNamesAFunction) {
  TypedAttr callee = function("f", "() -> ()");
  TypedAttr yes = SIMDAttr::getScalarBool(&context, true);
  // A function value nested in a list of values.
  TypedAttr nested = value(
      "#brox.param_list<@f> : !brox.param_list<!brox.generator<() -> ()>>");
  struct Case {
    const char *name;
    Operation *op;
    bool parametric;
  };
  // The answer depends on the value for constant and materialize: a function anywhere inside it,
  // even within a list, makes the op parametric. It is fixed for the others in this table: an
  // assert is parametric even with a literal condition, while declare and apply are not, although
  // both name a function here.
  std::vector<Case> cases = {
      {"constant literal", ParamConstantOp::create(builder, loc, index(1)),
       false},
      {"constant function", ParamConstantOp::create(builder, loc, callee),
       true},
      {"constant nested function",
       ParamConstantOp::create(builder, loc, nested), true},
      {"materialize literal",
       ParamMaterializeOp::create(builder, loc, string("s")), false},
      {"materialize function", ParamMaterializeOp::create(builder, loc, nested),
       true},
      {"assert", ParamAssertOp::create(builder, loc, yes, string("m")), true},
      {"declare of a function",
       ParamDeclareOp::create(builder, loc, decl("F", callee.getType()),
                              callee),
       false},
      {"apply",
       ParamApplyOp::create(builder, loc, decl("R", builder.getIndexType()),
                            function("g", "() -> index"), {}),
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cast<ParamOpInterface>(c.op).isImplicitlyParametric(),
              c.parametric);
  }
}

TEST_F(ParamOpsTest, ParameterUsesAreTheAttributesAndTheResultType) {
  auto constant = ParamConstantOp::create(builder, loc, string("s"));
  // A discardable attribute beside the inherent `value`, to show that both kinds are reported.
  constant->setAttr("note", builder.getUnitAttr());
  std::vector<Attribute> attrs;
  std::vector<Type> types;
  cast<ParamOpInterface>(*constant).collectParameterUses(
      [&](Attribute a) { attrs.push_back(a); },
      [&](Type t) { types.push_back(t); });
  EXPECT_EQ(types, std::vector<Type>{string("s").getType()});
  // Attributes arrive together as one dictionary and not one call per attribute, so a single entry
  // is expected although the op carries two names.
  ASSERT_EQ(attrs.size(), 1u);
  auto dict = dyn_cast<DictionaryAttr>(attrs.front());
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict.get("value"), string("s"));
  EXPECT_TRUE(dict.get("note"));
}

TEST_F(ParamOpsTest, ApplyIsAGeneratorUserAllowedInFunctions) {
  Type indexType = builder.getIndexType();
  // The callee still has a parameter list, `<3>`, and so differs from the plain symbol `@g` that
  // replaces it below.
  TypedAttr parametric = value("#brox.symbol.constant<@f<3>> : "
                               "!brox.generator<(index) -> index>");
  auto op = ParamApplyOp::create(builder, loc, decl("R", indexType), parametric,
                                 {index(1)});
  auto user = cast<GeneratorUserOpInterface>(*op);
  EXPECT_EQ(user.getCallee(), parametric);
  EXPECT_TRUE(user.isAllowedInFunc());

  // The helper returns the general `TypedAttr`, while the interface call is given a symbol
  // constant; the cast asserts that the parsed text really is one.
  auto concrete = cast<SymbolConstantAttr>(function("g", "(index) -> index"));
  IRRewriter rewriter(&context);
  // Only the callee may change. The operand list and the declared `R` are compared afterwards
  // because a rewrite that rebuilt the op could lose them.
  user.concretizeCallee(rewriter, concrete);
  EXPECT_EQ(op.getCallee(), concrete);
  EXPECT_EQ(op.getOperands(), ArrayRef<TypedAttr>{index(1)});
  EXPECT_EQ(op.getParamDecl(), decl("R", indexType));
}

// A none constant inside a region parameter declaration stands for the
// storage the declaration makes; elsewhere a constant has no effect.
TEST_F(ParamOpsTest, ConstantEffectsDependOnTheEnclosingDeclaration) {
  // Built from a generic state by name, which allows an op with a bare region and none of its
  // other parts. The surrounding name is what matters to the constants placed inside.
  OperationState state(loc, "brox.param.declare.region");
  state.addRegion();
  Operation *declaration = builder.create(state);
  // `createBlock` also moves the insertion point into the new block, so the scope op, and later
  // the two constants, are nested without further steps.
  builder.createBlock(&declaration->getRegion(0));
  // Nested below another op, to see that the search goes up every level.
  OperationState innerState(loc, "test.scope");
  innerState.addRegion();
  Operation *scope = builder.create(innerState);
  builder.createBlock(&scope->getRegion(0));
  TypedAttr none = value("#brox.none : !brox.none");
  auto inside = ParamConstantOp::create(builder, loc, none);
  // Sits in the same block as `inside` but is not a none value, to show that the position alone
  // does not give a constant an effect.
  auto otherType = ParamConstantOp::create(builder, loc, index(1));
  // Back to module level, so that `outside` has no enclosing declaration. Without this step it
  // would be nested like the other two.
  builder.setInsertionPointAfter(declaration);
  auto outside = ParamConstantOp::create(builder, loc, none);

  auto effectsOf = [](Operation *op) {
    SmallVector<MemoryEffects::EffectInstance> effects;
    cast<MemoryEffectOpInterface>(op).getEffects(effects);
    return effects;
  };
  SmallVector<MemoryEffects::EffectInstance> insideEffects = effectsOf(inside);
  ASSERT_EQ(insideEffects.size(), 1u);
  EXPECT_TRUE(isa<MemoryEffects::Allocate>(insideEffects.front().getEffect()));
  // The allocation names no value, so MLIR's dead-op check cannot tie it to the op's own result
  // and does not treat the op as removable. This is the difference from materialize, whose effect
  // names its result.
  EXPECT_EQ(insideEffects.front().getValue(), Value());
  EXPECT_TRUE(effectsOf(otherType).empty());
  EXPECT_TRUE(effectsOf(outside).empty());
  // The same none value without the enclosing declaration has no effect, so it can be dropped when
  // unused and may be hoisted or executed early.
  EXPECT_TRUE(isOpTriviallyDead(outside));
  EXPECT_EQ(cast<ConditionallySpeculatable>(*outside).getSpeculatability(),
            Speculation::Speculatable);
}

TEST_F(ParamOpsTest, MaterializeAllocatesItsResult) {
  auto op = ParamMaterializeOp::create(builder, loc, index(1));
  SmallVector<MemoryEffects::EffectInstance> effects;
  cast<MemoryEffectOpInterface>(*op).getEffects(effects);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_TRUE(isa<MemoryEffects::Allocate>(effects.front().getEffect()));
  // Naming the result is what lets the dead-op check below accept the op as removable despite its
  // allocation.
  EXPECT_EQ(effects.front().getValue(), op.getResult());
  EXPECT_EQ(effects.front().getResource(), SideEffects::DefaultResource::get());
  EXPECT_EQ(effects.front().getStage(), 0);
  EXPECT_FALSE(effects.front().getEffectOnFullRegion());
  // Only its own result is allocated, so an unused one may go, but it is
  // not free of effects and two of the same value stay two.
  EXPECT_TRUE(isOpTriviallyDead(op));
  EXPECT_FALSE(isMemoryEffectFree(op));
  // Were the op marked constant-like, folding utilities would treat it as a constant and could
  // merge two materializations into one.
  EXPECT_FALSE(op->hasTrait<OpTrait::ConstantLike>());
}

TEST_F(ParamOpsTest, DeclareAndAssertHaveTheSameTraits) {
  auto declare = ParamDeclareOp::create(
      builder, loc, decl("N", builder.getIndexType()), index(4));
  auto assertOp = ParamAssertOp::create(
      builder, loc, SIMDAttr::getScalarBool(&context, true), string("m"));
  // The list mixes traits that the ops have with traits they lack, since an extra trait on one of
  // them is as much a difference as a missing one.
  std::vector<mlir::TypeID> traits = {
      mlir::TypeID::get<OpTrait::ZeroRegions>(),
      mlir::TypeID::get<OpTrait::ZeroResults>(),
      mlir::TypeID::get<OpTrait::ZeroSuccessors>(),
      mlir::TypeID::get<OpTrait::ZeroOperands>(),
      mlir::TypeID::get<OpTrait::OpInvariants>(),
      mlir::TypeID::get<BytecodeOpInterface::Trait>(),
      mlir::TypeID::get<ParamOpInterface::Trait>(),
      mlir::TypeID::get<Q::detail::InterpreterDelegateOpInterface::Trait>(),
      mlir::TypeID::get<OpTrait::OneResult>(),
      mlir::TypeID::get<OpTrait::ConstantLike>(),
      mlir::TypeID::get<Q::detail::BytecodeDelegateOpInterface::Trait>(),
      mlir::TypeID::get<GeneratorUserOpInterface::Trait>(),
  };
  // Traits are asked for by `TypeID` at run time so that one loop can cover the list.
  for (mlir::TypeID trait : traits)
    EXPECT_EQ(declare->getName().hasTrait(trait),
              assertOp->getName().hasTrait(trait));
  // The loop compares the two ops only with each other. One trait known to be present and one
  // known to be absent fix the actual answers, so two ops that agreed on wrong answers would still
  // be caught here.
  EXPECT_TRUE(
      declare->hasTrait<Q::detail::InterpreterDelegateOpInterface::Trait>());
  EXPECT_FALSE(declare->hasTrait<OpTrait::OneResult>());
}

//===----------------------------------------------------------------------===//
// Interpreter hooks
//===----------------------------------------------------------------------===//

class ParamOpsInterpreterTest : public ParamOpsTest {
protected:
  TargetInfoAttr target() {
    // Parsing can fail, so the result is checked before `takeValue` moves the layout out of it. As
    // in `value`, it is an EXPECT because this function returns a value.
    ErrorOr<Q::DataLayout> layout =
        Q::DataLayout::parse("e-m:e-p:64:64-i64:64-i128:128-n32:64-S128");
    EXPECT_TRUE(layout);
    return TargetInfoAttr::get(
        &context, llvm::Triple("x86_64-unknown-linux-gnu"), "", "default", "",
        layout.takeValue(), llvm::Reloc::Static, 0, std::nullopt, "", "", "");
  }
};

// Ops that exist only in parametric code give an error, never a process
// stop, when concrete code reaches them.
TEST_F(ParamOpsInterpreterTest, ParametricOnlyOpsRefuseConcreteInterpretation) {
  // Needed only as an argument for the hook; the refusals expected below come from the kind of op,
  // not from the state's contents.
  Testing::InertInterpreterState state(&context, target());
  struct Case {
    Operation *op;
    std::string error;
  };
  // The assert has a false condition on purpose: the expected message is still the refusal to
  // interpret and not the failed assertion.
  std::vector<Case> cases = {
      {ParamDeclareOp::create(builder, loc, decl("N", builder.getIndexType()),
                              index(4)),
       "cannot interpret brox.param.declare in concrete code"},
      {ParamApplyOp::create(builder, loc, decl("R", builder.getIndexType()),
                            function("f", "() -> index"), {}),
       "cannot interpret brox.param.apply in concrete code"},
      {ParamAssertOp::create(
           builder, loc, SIMDAttr::getScalarBool(&context, false), string("m")),
       "cannot interpret brox.param.assert in concrete code"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    OpBytecodeGenerator generator = getBytecodeGenerator(c.op);
    // With no payload and no compile hooks there is nothing to prepare, which is why passing a
    // null payload to `interpret` is valid below.
    EXPECT_EQ(generator.payloadSize, 0u);
    EXPECT_FALSE(generator.compile);
    EXPECT_FALSE(generator.parametric_compile);
    // ASSERT and not EXPECT, because the hook is called a few lines later and calling an empty one
    // would end the test process.
    ASSERT_TRUE(generator.interpret);
    ASSERT_TRUE(generator.parametric_interpret);
    ErrorTreeOrSuccess result =
        generator.interpret(c.op, {}, /*payload=*/nullptr, state);
    // The error has to exist before its message and location are read through the pointer.
    ASSERT_TRUE(result.getError());
    EXPECT_EQ(result.getError()->getMessage(), c.error);
    EXPECT_EQ(result.getError()->getLocation(), c.op->getLoc());
  }
}

TEST_F(ParamOpsInterpreterTest, ValueOpsHaveAPayloadAndEveryHook) {
  Operation *ops[] = {ParamConstantOp::create(builder, loc, index(1)),
                      ParamMaterializeOp::create(builder, loc, index(1))};
  for (Operation *op : ops) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    OpBytecodeGenerator generator = getBytecodeGenerator(op);
    // Both ops are expected to use the constant's payload layout, so a change to
    // `ParamConstantOp::Payload` affects materialize as well.
    EXPECT_EQ(generator.payloadSize, sizeof(ParamConstantOp::Payload));
    EXPECT_TRUE(generator.compile);
    EXPECT_TRUE(generator.interpret);
    EXPECT_TRUE(generator.parametric_compile);
    EXPECT_TRUE(generator.parametric_interpret);
  }
}

//===----------------------------------------------------------------------===//
// Folding and constant materialisation
//===----------------------------------------------------------------------===//

TEST_F(ParamOpsTest, ConstantFoldsToItsValue) {
  auto op = ParamConstantOp::create(builder, loc, string("s"));
  SmallVector<OpFoldResult> folded;
  // The op has no operands, hence the empty list of constant operands. A fold result can hold
  // either a value or an attribute; the cast below gives null for a value, so the comparison also
  // shows that an attribute came back.
  ASSERT_TRUE(succeeded(op->fold({}, folded)));
  ASSERT_EQ(folded.size(), 1u);
  EXPECT_EQ(dyn_cast<Attribute>(folded.front()), string("s"));
  Attribute matched;
  // `m_Constant` accepts only ops with the constant-like trait and obtains the attribute by
  // folding, so this checks the trait and the fold together.
  EXPECT_TRUE(matchPattern(op.getResult(), m_Constant(&matched)));
  EXPECT_EQ(matched, string("s"));
}

// The dialect makes a constant exactly for a typed value of the requested
// type; anything else gets no op rather than a mistyped one.
TEST_F(ParamOpsTest, DialectMaterializesTypedValuesOfTheRequestedType) {
  // Gives null when the dialect has not been loaded into the context, so the test depends on the
  // fixture having loaded it.
  auto *dialect = context.getLoadedDialect<BROXDialect>();
  struct Case {
    const char *name;
    Attribute value;
    Type type;
    bool made;
  };
  // The hook must cope with attributes that have no type and even with a null one, answering both
  // with no op. `index(2)` requested as `i64` is refused too: the types must be equal, and no
  // conversion is tried.
  std::vector<Case> cases = {
      {"typed of the type", string("s"), string("s").getType(), true},
      {"index", index(2), builder.getIndexType(), true},
      {"typed of another type", index(2), builder.getI64Type(), false},
      {"untyped", builder.getUnitAttr(), builder.getIndexType(), false},
      {"null", Attribute(), builder.getIndexType(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Operation *op = dialect->materializeConstant(builder, c.value, c.type, loc);
    EXPECT_EQ(bool(op), c.made);
    if (!op)
      continue;
    auto constant = dyn_cast<ParamConstantOp>(op);
    ASSERT_TRUE(constant);
    // The new constant must carry the very attribute that was passed in, not a converted one.
    EXPECT_EQ(constant.getValueAttr(), c.value);
    EXPECT_EQ(constant.getType(), c.type);
    EXPECT_TRUE(verifyErrors(constant).empty());
  }

  // The folder's path: a constant made once per value and block.
  auto func =
      func::FuncOp::create(builder, loc, "f", builder.getFunctionType({}, {}));
  Block *entry = func.addEntryBlock();
  // The folder remembers the constants it has made, by dialect, value and type. The second request
  // for 9 as `index` therefore returns the first result without creating another op.
  OperationFolder folder(&context);
  Value first = folder.getOrCreateConstant(entry, dialect, index(9),
                                           builder.getIndexType());
  Value second = folder.getOrCreateConstant(entry, dialect, index(9),
                                            builder.getIndexType());
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(isa<ParamConstantOp>(first.getDefiningOp()));
  // The dialect refuses 9 as `i32` because the value is an `index`, and the folder passes that
  // refusal on as a null value.
  EXPECT_FALSE(folder.getOrCreateConstant(entry, dialect, index(9),
                                          builder.getI32Type()));
}

// Canonicalisation visits every constant, asks it to fold and erases those
// without use; a none constant in a region declaration stays.
TEST_F(ParamOpsTest, CanonicalizationKeepsOnlyConstantsThatMatter) {
  // Five value ops go in and three remain. `%unused` is erased, `%a` and `%b` merge into one
  // constant 4, and `%m` becomes a constant 5, which makes two constants. `%n` refers to parameter
  // `p` and stays the one materialize. `test.use` keeps the values alive, as an unregistered op
  // cannot be assumed free of effects.
  OwningOpRef<ModuleOp> parsed = parseModule(R"mlir(
    func.func @f() -> index {
      %unused = brox.param.constant: !brox.string = <"x">
      %a = brox.param.constant = <4>
      %b = brox.param.constant = <4>
      %m = brox.param.materialize = <5>
      %n = brox.param.materialize = <#brox.param.decl.ref<"p"> : index>
      "test.use"(%a, %b, %m, %n) : (index, index, index, index) -> ()
      func.return %a : index
    }
  )mlir");
  ASSERT_TRUE(parsed);
  RewritePatternSet patterns(&context);
  // Gathers the patterns of the registered ops, as MLIR's canonicalizer pass does, so that
  // interactions between ops are covered too.
  for (RegisteredOperationName name : context.getRegisteredOperations())
    name.getCanonicalizationPatterns(patterns, &context);
  ASSERT_TRUE(succeeded(applyPatternsGreedily(*parsed, std::move(patterns))));
  unsigned constants = 0, materialized = 0;
  parsed->walk([&](Operation *op) {
    // The test result adds 0 or 1, so each counter ends as the number of ops of its kind.
    constants += isa<ParamConstantOp>(op);
    materialized += isa<ParamMaterializeOp>(op);
  });
  // Equal constants merge and a materialised simple constant becomes one;
  // a value that still refers to a parameter stays materialised.
  EXPECT_EQ(constants, 2u);
  EXPECT_EQ(materialized, 1u);
}

//===----------------------------------------------------------------------===//
// Properties protocol
//===----------------------------------------------------------------------===//

TEST_F(ParamOpsTest, PropertiesConvertFromDictionariesFieldByField) {
  TypedAttr callee = function("f", "() -> index");
  ParamDeclAttr paramDecl = decl("R", builder.getIndexType());
  struct Case {
    const char *name;
    Attribute attr;
    std::string error;
  };
  // A field of the wrong kind fails the conversion, but an absent field does not: the last case
  // sets none of the three fields and still succeeds. Reporting missing fields is left to the
  // verifier.
  std::vector<Case> cases = {
      {"not a dictionary", builder.getStringAttr("x"),
       "expected DictionaryAttr to set properties"},
      {"wrong callee kind",
       builder.getDictionaryAttr(
           {builder.getNamedAttr("callee", builder.getUnitAttr())}),
       "Invalid attribute `callee` in property conversion: unit"},
      {"wrong operands kind",
       builder.getDictionaryAttr({builder.getNamedAttr("operands", index(1))}),
       "Invalid attribute `operands` in property conversion: 1 : index"},
      {"unknown names are ignored",
       builder.getDictionaryAttr({builder.getNamedAttr("other", index(1))}),
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParamApplyOp::Properties props;
    // Starts as failure, so a conversion that was never run could not be mistaken for a success.
    LogicalResult result = failure();
    std::vector<std::string> reported = Q::Testing::collectErrors(context, [&] {
      result = ParamApplyOp::setPropertiesFromAttr(
          props, c.attr, [&]() { return emitError(loc); });
    });
    EXPECT_EQ(succeeded(result), c.error.empty());
    if (!c.error.empty())
      EXPECT_EQ(reported, std::vector<std::string>{c.error});
  }

  // A complete dictionary converts back to itself; an empty record to no
  // dictionary at all.
  ParamApplyOp::Properties props;
  // With no field set the result is a null attribute and not an empty dictionary.
  EXPECT_FALSE(ParamApplyOp::getPropertiesAsAttr(&context, props));
  // The operands entry is an empty list, which differs from an absent entry and must survive the
  // trip. The builder sorts dictionary entries by name, so the order written here does not affect
  // the comparison.
  DictionaryAttr complete = builder.getDictionaryAttr(
      {builder.getNamedAttr("callee", callee),
       builder.getNamedAttr("operands",
                            ParameterExprArrayAttr::get(&context, {})),
       builder.getNamedAttr("paramDecl", paramDecl)});
  ASSERT_TRUE(succeeded(ParamApplyOp::setPropertiesFromAttr(
      props, complete, [&]() { return emitError(loc); })));
  EXPECT_EQ(ParamApplyOp::getPropertiesAsAttr(&context, props), complete);
  ParamApplyOp::Properties copy = props;
  // Equal records must hash equally, otherwise hash-based op comparison would miss duplicates.
  EXPECT_EQ(ParamApplyOp::computePropertiesHash(copy),
            ParamApplyOp::computePropertiesHash(props));
  EXPECT_TRUE(copy == props);

  // Typed values compare by the attribute alone, whichever handle holds it.
  ParamConstantOp::Properties first, second;
  first.value = string("s");
  second.value = cast<TypedAttr>(Attribute(string("s")));
  EXPECT_TRUE(first == second);
  EXPECT_EQ(ParamConstantOp::computePropertiesHash(first),
            ParamConstantOp::computePropertiesHash(second));
  second.value = string("t");
  // Only equality is checked for different values, since unequal records are allowed to share a
  // hash.
  EXPECT_FALSE(first == second);
}

TEST_F(ParamOpsTest, InherentAttributesByName) {
  auto op = ParamDeclareOp::create(builder, loc,
                                   decl("N", builder.getIndexType()), index(4));
  Operation *raw = op;
  // A known name gives an optional holding the attribute, while an unknown one gives no optional
  // at all. That is distinct from a known field that is set to null.
  EXPECT_EQ(raw->getInherentAttr("value"), std::optional<Attribute>(index(4)));
  EXPECT_EQ(raw->getInherentAttr("other"), std::nullopt);
  // A value of the wrong kind clears the field; the verifier then names it.
  raw->setInherentAttr(builder.getStringAttr("paramDecl"), index(1));
  // `index(1)` is not a parameter declaration, so the field ends up null instead of keeping the
  // earlier `N`.
  EXPECT_FALSE(op.getParamDeclAttr());
  EXPECT_EQ(verifyErrors(op),
            std::vector<std::string>{
                "'brox.param.declare' op requires attribute 'paramDecl'"});
  // Another name is a discardable attribute and leaves the fields alone.
  raw->setAttr("note", builder.getUnitAttr());
  // Neither the cleared `paramDecl` nor the added `note` disturbs the value set at creation.
  EXPECT_EQ(op.getValue(), index(4));
}

//===----------------------------------------------------------------------===//
// Bytecode
//===----------------------------------------------------------------------===//

/// The properties section of a file holding one op: its one entry, as the
/// byte offsets of the attribute indices it lists.
struct PropertiesEntry {
  // Keeps the other sections of the file so that it can be joined again after the properties have
  // been changed.
  Testing::BytecodeFileParts parts;
  // The attribute indices in the order they were written. A position in this vector is what the
  // damage tests use to name a field: for a declare, 0 is the declaration and 1 the value.
  std::vector<uint64_t> fields;
};

// Has to equal the section number that MLIR's bytecode format gives to properties, because
// sections are looked up by it.
constexpr uint8_t kPropertiesSection = 8;

// Decodes the section as an entry count, the entry's size in bytes, and then one variable-length
// integer per field. A declare with small indices is therefore 1, 2, declaration index, value
// index. A file that cannot be split, has no such section or holds more than one entry gives no
// result.
std::optional<PropertiesEntry> splitProperties(StringRef file) {
  std::optional<Testing::BytecodeFileParts> parts =
      Testing::BytecodeFileParts::split(file);
  if (!parts || !parts->find(kPropertiesSection))
    return std::nullopt;
  const std::string &data = *parts->find(kPropertiesSection);
  // The cursor reads directly from the string inside `parts`, which must stay alive until the loop
  // below has finished.
  BytecodeCursor cursor(ArrayRef<uint8_t>(
      reinterpret_cast<const uint8_t *>(data.data()), data.size()));
  uint64_t count, size;
  // Exactly one entry is required because the loop below takes everything up to the end of the
  // section as fields of that entry.
  if (!cursor.readVarInt(count) || count != 1 || !cursor.readVarInt(size))
    return std::nullopt;
  PropertiesEntry entry{*parts, {}};
  while (!cursor.empty()) {
    uint64_t field;
    if (!cursor.readVarInt(field))
      return std::nullopt;
    entry.fields.push_back(field);
  }
  return entry;
}

/// `entry` with its fields replaced, written back as a file.
std::string withFields(PropertiesEntry entry, ArrayRef<uint64_t> fields) {
  // The size is worked out from the new body because an index can need more bytes than the one it
  // replaces: a small index fits in one byte while 1007 takes two. Keeping the old size would
  // damage the framing, and the reader would fail there instead of at the field under test.
  std::string data;
  Testing::appendVarInt(data, 1);
  std::string body;
  for (uint64_t field : fields)
    Testing::appendVarInt(body, field);
  Testing::appendVarInt(data, body.size());
  data += body;
  // `entry` was taken by value, so this changes a copy and the caller can make many variants from
  // one split file.
  entry.parts.section(kPropertiesSection) = data;
  return entry.parts.join();
}

TEST_F(ParamOpsTest, EveryOpRoundTripsThroughBytecode) {
  // Holds one op of each kind, with a discardable `note` so that attributes outside the properties
  // are covered as well.
  OwningOpRef<ModuleOp> parsed = parseModule(R"mlir(
    func.func @f() {
      %c = brox.param.constant: !brox.string = <"text"> {note}
      %m = brox.param.materialize = <3>
      brox.param.declare N = <4>
      brox.param.apply R = [(index) -> index: @g](N)
      brox.param.assert <false>, "never"
      func.return
    }
  )mlir");
  ASSERT_TRUE(parsed);
  std::string file = bytecodeOf(*parsed);
  OwningOpRef<Operation *> read = readFile(file);
  ASSERT_TRUE(read);
  EXPECT_TRUE(succeeded(mlir::verify(*read)));
  // The two are separate ops, so their printed text is compared instead of their identity.
  EXPECT_EQ(printedOp(*read), printedOp(*parsed));

  // Every cut of the file fails to read, with an error.
  expectEveryTruncationFails(file);
}

// Damaged properties of each op: fields of another kind and indices beyond
// the attribute table fail the read; fields of the right kind that do not
// fit each other fail verification. None stops the process.
TEST_F(ParamOpsTest, DamagedPropertiesAreErrors) {
  struct Case {
    const char *name;
    const char *text;
    /// The new order of the written fields, by position; a position at or
    /// past the count stands for an index past the attribute table.
    std::vector<unsigned> order;
    std::string error;
  };
  // An order such as {1, 1} for a declare writes the value's index into both fields, so the
  // declaration field is read as `4 : index`. For an apply the positions are callee, operands and
  // declaration, and {0, 0, 2} puts the callee where the operand list belongs. A shorter order
  // leaves fields out; its empty `error` accepts whatever message is reported.
  std::vector<Case> cases = {
      {"declaration read as a value",
       "brox.param.declare N = <4>",
       {1, 1},
       "expected Q::BROX::ParamDeclAttr, but got: 4 : index"},
      {"value read as a declaration",
       "brox.param.declare N = <4>",
       {0, 0},
       "expected mlir::TypedAttr, but got: #brox<param.decl N : index>"},
      {"index past the table",
       "brox.param.declare N = <4>",
       {0, 7},
       "invalid Attribute index: "},
      {"callee read as operands",
       "brox.param.apply R = [(index) -> index: @g](4)",
       {0, 0, 2},
       "expected Q::BROX::ParameterExprArrayAttr, but got: "
       "#brox.symbol.constant<@g> : !brox.generator<(index) -> index>"},
      {"missing field", "brox.param.assert <true>, \"m\"", {0}, ""},
      {"message read as condition",
       "brox.param.assert <true>, \"m\"",
       {1, 1},
       "'brox.param.assert' op attribute 'cond' failed to satisfy "
       "constraint: TypedAttr instance !brox.scalar<bool>"},
      {"constant read from an index past the table",
       "%c = brox.param.constant = <4>",
       {9},
       "invalid Attribute index: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The holder and the end op are unregistered, so the tested op can stand alone in a region
    // without a real function around it. It is also meant to be the one op that writes a
    // properties entry, which `splitProperties` requires.
    OwningOpRef<ModuleOp> one =
        parseModule((std::string("\"test.holder\"() ({\n") + c.text +
                     "\n\"test.end\"() : () -> ()\n}) : () -> ()")
                        .c_str());
    ASSERT_TRUE(one);
    Operation *holder = &one->getBody()->front();
    std::optional<PropertiesEntry> entry = splitProperties(bytecodeOf(holder));
    ASSERT_TRUE(entry);
    std::vector<uint64_t> fields;
    // With two fields written, {0, 7} becomes the real index of field 0 followed by 1007. Files
    // this small have far fewer than a thousand attributes, so such an index lies past the table.
    for (unsigned position : c.order)
      fields.push_back(position < entry->fields.size() ? entry->fields[position]
                                                       : 1000 + position);
    std::string damaged = withFields(*entry, fields);
    OwningOpRef<Operation *> read;
    // Reading and verifying share one collector because the damage may be noticed at either stage.
    // Verification runs only if an op came back.
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      read = readFile(damaged);
      if (read)
        (void)mlir::verify(*read);
    });
    // At least one error must exist before `front()` is used.
    ASSERT_FALSE(errors.empty());
    // Compares only the beginning of the message, since some go on with details such as the index
    // number. `substr` stops at the end of a shorter message, so a mismatch fails the check
    // without reading past it.
    EXPECT_EQ(StringRef(errors.front()).substr(0, c.error.size()), c.error)
        << errors.front();
  }
}

// Well-formed properties taken from another op of the same kind: the read
// succeeds, and verification refuses what the text could not write.
TEST_F(ParamOpsTest, ApplyOperandsOfAnotherCalleeAreRefused) {
  // `test.other` exists to place a two-element operand list in the file's attribute table. The
  // apply does not refer to it, so its index is among the candidates tried below.
  OwningOpRef<ModuleOp> one = parseModule(R"mlir(
    "test.holder"() ({
      brox.param.apply R = [(index) -> index: @g](4)
      "test.other"() {a = #brox<exprs[4 : index, 5 : index]>} : () -> ()
    }) : () -> ()
  )mlir");
  ASSERT_TRUE(one);
  std::string file = bytecodeOf(&one->getBody()->front());
  std::optional<PropertiesEntry> entry = splitProperties(file);
  ASSERT_TRUE(entry);
  // Callee, operands and declaration; the loop overwrites position 1 and needs all three to be
  // present.
  ASSERT_EQ(entry->fields.size(), 3u);
  // Every other attribute of the file in the operands field: none reads
  // back as an op, and the operand list of another length fails its
  // verification rather than its kind check.
  unsigned refusedByVerifier = 0;
  // The bound lies beyond the few attributes of this file, so the loop tries the unused entries of
  // the table and then some indices past its end, which must fail as well.
  for (uint64_t candidate = 0; candidate < 64; ++candidate) {
    // Skips the indices already in use. Among them is the original operand list, which would read
    // back as a valid op.
    if (llvm::is_contained(entry->fields, candidate))
      continue;
    std::vector<uint64_t> fields = entry->fields;
    fields[1] = candidate;
    OwningOpRef<Operation *> read;
    std::vector<std::string> errors = Q::Testing::collectErrors(
        context, [&] { read = readFile(withFields(*entry, fields)); });
    EXPECT_FALSE(read) << candidate;
    ASSERT_FALSE(errors.empty()) << candidate;
    // Adds 1 only when the full message is the verifier's count error; a wrong kind or an index
    // past the table adds 0.
    refusedByVerifier +=
        errors.front() ==
        "'brox.param.apply' op callee expects 1 operands but 'operands' "
        "holds 2; give one parameter value per argument";
  }
  // Exactly one candidate, the list of 4 and 5, has the right kind and so gets as far as the
  // verifier, which finds 2 operands for a callee that takes 1.
  EXPECT_EQ(refusedByVerifier, 1u);
}

//===----------------------------------------------------------------------===//
// Constraints
//===----------------------------------------------------------------------===//

TEST_F(ParamOpsTest, TriviallyTrueConstraints) {
  // Wraps a proposition with an unknown location and a null message, neither of which should
  // influence the answer.
  auto at = [&](TypedAttr proposition) {
    return ConstraintAttr::get(proposition, UnknownLoc::get(&context),
                               StringAttr());
  };
  struct Case {
    const char *name;
    ConstraintAttr constraint;
    bool trivial;
  };
  // A missing constraint counts as true. A reference to parameter `c` does not, because its value
  // is not known yet, and neither does a two-lane vector of true: only the scalar true value is
  // recognised here.
  std::vector<Case> cases = {
      {"none", ConstraintAttr(), true},
      {"true", at(SIMDAttr::getScalarBool(&context, true)), true},
      {"false", at(SIMDAttr::getScalarBool(&context, false)), false},
      {"parametric",
       at(value("#brox.param.decl.ref<\"c\"> : !brox.scalar<bool>")), false},
      {"several lanes", at(value("#brox<simd true> : !brox.simd<2, bool>")),
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isTriviallyTrueConstraint(c.constraint), c.trivial);
  }
}

} // namespace
