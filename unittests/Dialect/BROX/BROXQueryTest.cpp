//===- BROXQueryTest.cpp - Compile-time queries and their evaluation ------===//
//
// The emission-kind view, the checks and builders of the function and
// compilation queries, and the evaluation of queries: through a small test
// context that records its messages, and through the symbol-table context
// over test declarations (function queries, inlined applications).
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXQueries.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/SymbolTable.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

#include "TestBROXSymbolDialect.h"

using namespace mlir;
using namespace Q::BROX;
using Q::Testing::printed;

namespace {

/// A context that knows a fixed set of functions and, optionally, a target;
/// it records the messages it is sent.
class TestEvaluationContext : public ParameterEvaluationContext {
public:
  // Attributes are uniqued in their context, so this map lookup compares identity: a test has to
  // register the very attribute it later asks about. An absent key gives nullopt, which callers
  // read as "no known struct yet", not as an error. The flag argument is ignored.
  std::optional<ResolvedStructHandle> resolveStructOp(TypedAttr typeValue,
                                                      bool) override {
    auto found = structs.find(typeValue);
    if (found == structs.end())
      return std::nullopt;
    return found->second;
  }
  // Keyed by the struct's operation and the trait, so the values bound in the handle play no part:
  // two instances of one declaration share an entry. `lookup` returns a null pointer for an absent
  // key and inserts nothing, which is how a struct without the conformance is modelled.
  Operation *resolveConformanceForStruct(ResolvedStructHandle handle,
                                         TraitSymbolAttr trait) override {
    return conformances.lookup({handle.structDecl.getOperation(), trait});
  }
  // Builds an evaluator that lives only for this call and points back at this context, so queries
  // met inside a bound value reach the same maps, messages and counters. `fn` must not keep the
  // reference past its return.
  void withEvaluator(ArrayRef<ParamDeclAttr> decls, ArrayRef<TypedAttr> values,
                     function_ref<void(ParameterEvaluator &)> fn) override {
    ParameterEvaluator evaluator(decls, values);
    evaluator.setContext(this);
    fn(evaluator);
  }
  // The count goes up before the lookup, so a symbol that is not found counts too. The lookup then
  // gives a null FuncInterface.
  FuncInterface resolveFunctionDecl(SymbolRefAttr symbol) override {
    ++functionLookups;
    return functions.lookup(symbol);
  }
  // True unless a test clears `materializing`. The conformance test relies on the difference: a
  // concrete type that is no struct gets a definite "false" under true and no answer under false.
  bool isMaterializationContext() const override { return materializing; }
  // The text is copied out at once, because a Twine may refer to temporaries that die with the
  // caller's expression.
  void emitMaterializationError(const llvm::Twine &message) override {
    messages.push_back(message.str());
  }
  // Null until a test sets `target`, and null stands for "no target known".
  Q::TargetInfoAttr getTargetInfo() const override { return target; }

  llvm::DenseMap<TypedAttr, ResolvedStructHandle> structs;
  // The operations are not owned here. They sit in the fixture's module and have to outlive the
  // context's use of them.
  llvm::DenseMap<std::pair<Operation *, Attribute>, Operation *> conformances;
  bool materializing = true;
  llvm::DenseMap<SymbolRefAttr, FuncInterface> functions;
  Q::TargetInfoAttr target;
  std::vector<std::string> messages;
  unsigned functionLookups = 0;
};

class BROXQueryTest : public Q::Testing::DialectTestFixture {
protected:
  // The dialect is loaded before any of its operations is created. The insertion point then stays
  // at the end of the module body, so the declarations a test makes through `b` land in the
  // module, where a symbol lookup can find them.
  BROXQueryTest() : b(&context) {
    context.getOrLoadDialect<symtesting::TestBROXSymDialect>();
    module = ModuleOp::create(b.getUnknownLoc());
    b.setInsertionPointToEnd(module.getBody());
  }
  // `ModuleOp::create` hands back a plain handle that owns nothing, so the module is erased by
  // hand, along with the declarations in it. This runs before the base fixture is destroyed, so
  // the MLIR context still exists.
  ~BROXQueryTest() override { module->erase(); }

  TypedAttr idx(int64_t value) { return b.getIndexAttr(value); }
  Type index() { return b.getIndexType(); }
  TypedAttr typed(StringRef text) { return cast<TypedAttr>(parseAttr(text)); }
  // A parameter reference by name. It stays symbolic until an evaluator binds a declaration of the
  // same name, so tests use it wherever a value must still be open.
  TypedAttr ref(StringRef name, Type type) {
    return ParamDeclRefAttr::get(b.getStringAttr(name), type);
  }
  TypedAttr targetRef() { return ref("T", TargetType::get(&context)); }
  // Gives the literal the dialect's own string type in place of the builtin default. The query
  // checks look at that type, so a plain string attribute would not do here.
  TypedAttr str(StringRef text) {
    return StringAttr::get(text, StringType::get(&context));
  }
  ParamListType list(Type element) { return ParamListType::get(element); }

  // Builds a signature with `inputs` index inputs over a function body type that has no inputs or
  // results of its own. The effects go on that body type, which is how a declaration is marked as
  // raising.
  FuncTypeGeneratorType signature(unsigned inputs, FnEffects effects) {
    SmallVector<Type> types(inputs, index());
    FuncType body = FuncType::get(&context, {}, {}).getWithFnEffects(effects);
    return FuncTypeGeneratorType::get(types, body, Attribute());
  }
  /// A generator declaration with inputs named by `params`.
  symtesting::GeneratorOp generatorOp(StringRef name,
                                      ArrayRef<StringRef> params,
                                      FnEffects effects = FnEffects::none) {
    SmallVector<Attribute> decls;
    for (StringRef param : params)
      decls.push_back(
          ParamDeclAttr::get(&context, b.getStringAttr(param), index()));
    // Taking the input count from `params.size()` keeps the signature in step with the declared
    // names: {"a", "b"} gives two declarations and two index inputs.
    auto op = symtesting::GeneratorOp::create(
        b, b.getUnknownLoc(), name, b.getArrayAttr(decls),
        signature(params.size(), effects), Attribute(), Attribute());
    op.getBody().emplaceBlock();
    return op;
  }
  // `values` are the arguments bound to the generator's parameters, as in twice with {21}. The
  // constant's type has no inputs and no effects whatever it names, so when the query on "raises"
  // answers true, that comes from the declaration and not from this type.
  TypedAttr symbolConstant(StringRef name, ArrayRef<TypedAttr> values = {}) {
    return SymbolConstantAttr::get(&context,
                                   FlatSymbolRefAttr::get(&context, name),
                                   values, signature(0, FnEffects::none));
  }

  /// Whether `text` reads as an attribute, with the errors kept quiet.
  bool parseAttrQuietly(StringRef text) {
    Attribute attr;
    Q::Testing::collectErrors(
        context, [&] { attr = mlir::parseAttribute(text, &context); });
    return bool(attr);
  }

  // The result has three states that the tests keep apart: nullopt means no answer yet, a present
  // but null attribute means the evaluation failed, and a present non-null attribute is the
  // answer. The cast asserts if the attribute does not implement the interface.
  template <typename AttrT>
  std::optional<TypedAttr> evaluate(AttrT attr,
                                    ParameterEvaluationContext &ctx) {
    return cast<ContextuallyEvaluatedAttrInterface>(Attribute(attr))
        .evaluateWithContext(ctx);
  }

  OpBuilder b;
  ModuleOp module;
  SymbolTableCollection symbolTables;
};

//===----------------------------------------------------------------------===//
// Emission kinds and checks
//===----------------------------------------------------------------------===//

TEST_F(BROXQueryTest, EmissionKindView) {
  struct Case {
    Attribute attr;
    bool isKind;
  };
  // The rows sit on both sides of each limit: 0 and 5 are the ends of the accepted range, -1 and 6
  // lie just outside it. The i64 3 and the i32 0 have accepted values but the wrong type, so the
  // view must test type as well as value.
  Case cases[] = {
      {idx(0), true},
      {idx(3), true},
      {idx(5), true},
      {idx(6), false},
      {idx(-1), false},
      {b.getI64IntegerAttr(3), false},
      {b.getI32IntegerAttr(0), false},
      {b.getStringAttr("asm"), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isa<EmitAsAttr>(c.attr), c.isKind) << printed(c.attr);

  for (EmitAs kind :
       {EmitAs::Asm, EmitAs::LLVM, EmitAs::LLVMOpt, EmitAs::Object,
        EmitAs::LLVMBitcode, EmitAs::LLVMOptBitcode}) {
    EmitAsAttr attr = EmitAsAttr::get(&context, kind);
    EXPECT_EQ(attr.getValue(), kind);
    // The kind attribute is a view of a plain index attribute, not a separate kind of storage.
    // Comparing with `idx` pins that down, so code may mix the two forms.
    EXPECT_EQ(Attribute(attr), idx(static_cast<int64_t>(kind)));
  }
}

TEST_F(BROXQueryTest, CompilationQueryChecks) {
  Type stringType = StringType::get(&context);
  // The compiled function is an unknown value throughout this test. The cases vary target, kind
  // and options only.
  TypedAttr func = typed("#brox.unknown : i1");
  const std::string targetMessage =
      "target operand must be of `!brox.target` type";
  const std::string kindMessage =
      "emissionKind operand should evaluate to either 'asm', 'llvm', "
      "'llvm-opt', 'object', 'llvm-bitcode', or 'llvm-opt-bitcode'";
  struct Case {
    const char *name;
    TypedAttr target, kind, options;
    std::string message;
  };
  // A symbolic kind is accepted because there is no value to check yet; the check comes again when
  // the parameter is bound. In the last row all three operands are wrong, and the single expected
  // message fixes the order of the checks.
  Case cases[] = {
      {"constant kind", targetRef(), idx(5), str(""), ""},
      {"symbolic kind", targetRef(), ref("K", index()), ref("O", stringType),
       ""},
      {"target of another type", ref("T", index()), idx(0), str(""),
       targetMessage},
      {"kind of another integer type", targetRef(), b.getI64IntegerAttr(3),
       str(""), "emissionKind operand should have index type"},
      {"kind past the last", targetRef(), idx(6), str(""), kindMessage},
      {"negative kind", targetRef(), idx(-1), str(""), kindMessage},
      {"options of another type", targetRef(), idx(1), idx(1),
       "emissionOptions operand must be of `!brox.string` type"},
      {"target checked first", idx(1), idx(9), idx(1), targetMessage},
  };
  for (const Case &c : cases) {
    // Declared outside the lambda so that the result can still be inspected after `diagnose` has
    // returned the message.
    CompileAssemblyAttr attr;
    EXPECT_EQ(diagnose([&](auto emitError) {
                attr = CompileAssemblyAttr::getChecked(
                    emitError, &context, c.target, c.kind, c.options,
                    b.getBoolAttr(false), func, stringType);
              }),
              c.message)
        << c.name;
    // A message and a null attribute must come together: a refused query yields no attribute, and
    // an accepted one yields no message.
    EXPECT_EQ(bool(attr), c.message.empty()) << c.name;
  }

  // The two target queries check only their target.
  for (TypedAttr target : {targetRef(), ref("T", index())}) {
    // The loop runs over one target of the right type and one of index type, so the expected text
    // follows from the operand's type: empty for the first, the target message for the second.
    std::string expected =
        isa<TargetType>(target.getType()) ? "" : targetMessage;
    EXPECT_EQ(diagnose([&](auto emitError) {
                CompileOffloadClosureAttr::getChecked(emitError, &context,
                                                      target, func, stringType);
              }),
              expected);
    EXPECT_EQ(diagnose([&](auto emitError) {
                GetLinkageNameAttr::getChecked(emitError, &context, target,
                                               func, stringType);
              }),
              expected);
  }
}

// Binding a parameter of a compilation query to a value its checks refuse
// fails the substitution; a value they accept rebuilds the query.
TEST_F(BROXQueryTest, SubstitutionIntoCompilationQueriesIsChecked) {
  Type stringType = StringType::get(&context);
  TypedAttr func = typed("#brox.unknown : i1");
  TypedAttr kindRef = ref("K", index());
  // Building with the kind left as `K` succeeds, since a symbolic kind cannot be judged. That
  // moves the range check to the substitution below.
  TypedAttr query =
      CompileAssemblyAttr::get(&context, targetRef(), kindRef, str(""),
                               b.getBoolAttr(false), func, stringType);
  struct Case {
    const char *name;
    TypedAttr kind;
    bool accepted;
  };
  Case cases[] = {
      {"a kind", idx(2), true},
      {"last kind", idx(5), true},
      {"past the last", idx(7), false},
      {"negative", idx(-1), false},
  };
  ParamDeclAttr kindDecl =
      ParamDeclAttr::get(&context, b.getStringAttr("K"), index());
  for (const Case &c : cases) {
    // A new evaluator for each case binds `K` to that case's value alone, so no earlier binding or
    // result can leak into the next one.
    ParameterEvaluator evaluator({kindDecl}, {c.kind});
    TypedAttr replaced;
    std::vector<std::string> errors = Q::Testing::collectErrors(
        context, [&] { replaced = evaluator.replace(query); });
    // A refused substitution is reported through the null result and not through a diagnostic.
    // Binding 7 gives a null attribute and an empty error list, so callers have to test the
    // result.
    EXPECT_TRUE(errors.empty()) << c.name;
    EXPECT_EQ(bool(replaced), c.accepted) << c.name;
    if (c.accepted)
      EXPECT_EQ(replaced, CompileAssemblyAttr::get(
                              &context, targetRef(), c.kind, str(""),
                              b.getBoolAttr(false), func, stringType))
          << c.name;
  }

  // A target parameter bound to a value of the target type is accepted.
  ParamDeclAttr targetDecl = ParamDeclAttr::get(&context, b.getStringAttr("T"),
                                                TargetType::get(&context));
  // The new target is itself symbolic. It passes because the check looks at the operand's type,
  // not at whether its value is known.
  TypedAttr otherTarget = ref("U", TargetType::get(&context));
  TypedAttr linkage =
      GetLinkageNameAttr::get(&context, targetRef(), func, stringType);
  ParameterEvaluator evaluator({targetDecl}, {otherTarget});
  EXPECT_EQ(evaluator.replace(linkage),
            GetLinkageNameAttr::get(&context, otherTarget, func, stringType));
}

TEST_F(BROXQueryTest, LinkageNameBuilders) {
  LinkageNameAttr fromText = LinkageNameAttr::get(&context, "main", true);
  EXPECT_EQ(fromText.getName(), str("main"));
  EXPECT_TRUE(fromText.getMangle().getValue());
  EXPECT_EQ(fromText.getType(), StringType::get(&context));
  // Both builders must lead to the same uniqued attribute, one starting from raw text and one from
  // a typed string. The mangle flag is part of the identity, so changing it gives a different
  // attribute.
  EXPECT_EQ(LinkageNameAttr::get(str("main"), true), fromText);
  EXPECT_NE(LinkageNameAttr::get(str("main"), false), fromText);
}

//===----------------------------------------------------------------------===//
// Lists
//===----------------------------------------------------------------------===//

// acc * 10 + i + 1 over three values: the digits show the indices and the
// order in which the accumulator went through them.
constexpr const char *kDigitsReducer =
    "#brox.gen<#brox.param.expr<add, #brox.param.expr<mul, "
    "#brox.param.index.ref<0, 0> : index, 10 : index> : index, "
    "#brox.param.expr<add, #brox.param.index.ref<0, 2> : index, 1 : index> "
    ": index> : index> : !brox.generator<<index, !brox.param_list<index>, "
    "index>index>";

TEST_F(BROXQueryTest, ReduceFoldsInIndexOrder) {
  TestEvaluationContext ctx;
  ParamListType indexList = list(index());
  TypedAttr reducer = typed(kDigitsReducer);
  TypedAttr three =
      ParamListAttr::get(&context, {idx(7), idx(8), idx(9)}, indexList);
  TypedAttr empty = ParamListAttr::get(&context, {}, indexList);
  // The base is taken without its sugar.
  TypedAttr sugaredBase = SugarAttr::getAlias(ref("B", index()), idx(4));
  ASSERT_TRUE(isa<SugarAttr>(sugaredBase));

  struct Case {
    const char *name;
    TypedAttr base, list, generator;
    std::optional<TypedAttr> expected;
  };
  // Trace of the first row, with base 0: index 0 gives 0 * 10 + 0 + 1 = 1, index 1 gives 1 * 10 +
  // 1 + 1 = 12, index 2 gives 12 * 10 + 2 + 1 = 123. The reducer never reads the elements 7, 8 and
  // 9. The empty list takes no step and gives the base, 4, without its alias.
  Case cases[] = {
      {"three values", idx(0), three, reducer, idx(123)},
      {"empty list", sugaredBase, empty, reducer, idx(4)},
      {"symbolic list", idx(0), ref("L", indexList), reducer, std::nullopt},
      {"symbolic generator", idx(0), three, ref("G", reducer.getType()),
       std::nullopt},
      // An unbound accumulator leaves the generator's first input open: no
      // value yet, and nothing instantiated.
      {"unbound accumulator", typed("#brox.unbound : index"), three, reducer,
       std::nullopt},
  };
  for (const Case &c : cases) {
    auto reduce = ParamListReduceAttr::get(&context, index(), c.base, c.list,
                                           c.generator);
    EXPECT_EQ(evaluate(reduce, ctx), c.expected) << c.name;
  }
  // Open operands are not errors: the rows that expect nullopt must leave no message behind.
  EXPECT_TRUE(ctx.messages.empty());
}

TEST_F(BROXQueryTest, TabulateBuildsEveryIndex) {
  TestEvaluationContext ctx;
  ParamListType indexList = list(index());
  // Maps an index i to i * 10, so an element shows which index produced it: a count of 3 gives 0,
  // 10, 20.
  TypedAttr tens =
      typed("#brox.gen<#brox.param.expr<mul, #brox.param.index.ref<0, 0> : "
            "index, 10 : index> : index> : !brox.generator<<index>index>");
  struct Case {
    const char *name;
    TypedAttr count, generator;
    std::optional<TypedAttr> expected;
  };
  Case cases[] = {
      {"three", idx(3), tens,
       ParamListAttr::get(&context, {idx(0), idx(10), idx(20)}, indexList)},
      // A count written through an alias is its value.
      {"sugared count", SugarAttr::getAlias(ref("N", index()), idx(2)), tens,
       ParamListAttr::get(&context, {idx(0), idx(10)}, indexList)},
      {"symbolic count", ref("N", index()), tens, std::nullopt},
      {"symbolic generator", idx(2), ref("G", tens.getType()), std::nullopt},
  };
  for (const Case &c : cases) {
    TypedAttr query =
        ParamListTabulateAttr::get(indexList, c.count, c.generator);
    // The builder's result is held as a general TypedAttr, so this makes sure it is still a
    // tabulate query, and not something already folded, before the cast below.
    ASSERT_TRUE(isa<ParamListTabulateAttr>(query)) << c.name;
    EXPECT_EQ(evaluate(cast<ParamListTabulateAttr>(query), ctx), c.expected)
        << c.name;
  }
  EXPECT_TRUE(ctx.messages.empty());
}

//===----------------------------------------------------------------------===//
// Operators and identity classes
//===----------------------------------------------------------------------===//

TEST_F(BROXQueryTest, OperatorEvaluatesItsQueryOperands) {
  TestEvaluationContext ctx;
  symtesting::GeneratorOp f = generatorOp("f", {"a", "b"});
  // Only "f" is registered. The query on "g" therefore finds no function, which is what the later
  // "stuck" operator needs.
  ctx.functions[FlatSymbolRefAttr::get(&context, "f")] =
      cast<FuncInterface>(f.getOperation());
  // The count is asked for as a scalar while its answer is an index: the
  // answer is rebound to the operand's type.
  Type scalar = parseType("!brox.scalar<index>");
  TypedAttr count =
      GetFunctionParameterCountAttr::get(&context, symbolConstant("f"), scalar);
  TypedAttr unknownCount =
      GetFunctionParameterCountAttr::get(&context, symbolConstant("g"), scalar);
  TypedAttr one = typed("#brox<simd 1> : !brox.scalar<index>");

  // count(f) + 1: the count's answer stands in its place.
  auto sum = dyn_cast<ParamOperatorAttr>(
      ParamOperatorAttr::get(&context, POC::add, {count, one}, scalar));
  // The builder may return something other than an operator when it can fold, and the cast would
  // then be null. The test needs the unevaluated sum.
  ASSERT_TRUE(sum);
  std::optional<TypedAttr> folded = evaluate(sum, ctx);
  // Tests both levels, present and non-null, because a failed evaluation would also be a present
  // optional.
  ASSERT_TRUE(folded && *folded);
  // f has two inputs, so its count is 2 of index type. It enters the sum through a rebind to the
  // scalar type, and the add over the rebind remains in the printed form.
  EXPECT_EQ(printed(*folded),
            "#brox.param.expr<add, #brox.param.expr<rebind, 2 : index> : "
            "!brox.scalar<index>, #brox<simd 1> : !brox.scalar<index>> : "
            "!brox.scalar<index>");
  EXPECT_TRUE(ctx.messages.empty());

  // Nothing evaluable changed: the operator stays, and the operand's
  // message is sent.
  auto stuck = dyn_cast<ParamOperatorAttr>(
      ParamOperatorAttr::get(&context, POC::add, {unknownCount, one}, scalar));
  ASSERT_TRUE(stuck);
  // With the count of g unanswered and the literal already a value, no operand changes. The result
  // is nullopt and not a copy of the same operator, so a caller can tell that no progress was
  // made.
  EXPECT_EQ(evaluate(stuck, ctx), std::nullopt);
  EXPECT_EQ(ctx.messages,
            std::vector<std::string>{
                "get_function_parameter_count requires a concrete function "
                "value"});

  // An operand whose evaluation fails fails the operator at once: the
  // operands after it are not evaluated.
  struct FailingContext : TestEvaluationContext {
    // Answers whatever it is asked with a present but null attribute, the form of a failure, and
    // counts how often that happens.
    std::optional<TypedAttr>
    evaluateContextSpecific(ContextuallyEvaluatedAttrInterface) override {
      ++asked;
      return TypedAttr();
    }
    unsigned asked = 0;
  } failingCtx;
  auto twoQueries = dyn_cast<ParamOperatorAttr>(ParamOperatorAttr::get(
      &context, POC::add, {count, unknownCount}, scalar));
  ASSERT_TRUE(twoQueries);
  EXPECT_EQ(evaluate(twoQueries, failingCtx),
            std::optional<TypedAttr>(TypedAttr()));
  // Both operands are queries that this context would fail. A count of one shows that the second
  // was never asked after the first had failed.
  EXPECT_EQ(failingCtx.asked, 1u);
}

// Index data whose equality depends on the index width: 2^32 and 0 are one
// value on a 32-bit index, two on a 64-bit one.
TEST_F(BROXQueryTest, IdentityClassDecidedOnTheTarget) {
  // Builds a target in which only the index width varies between cases; the other fields are
  // fixed. The layout is parsed again on each call because `takeValue` moves it out of the result.
  auto target = [&](int64_t indexBits) {
    Q::ErrorOr<Q::DataLayout> layout =
        Q::DataLayout::parse("e-m:e-p:64:64-i64:64-n32:64-S128");
    EXPECT_TRUE(layout);
    return Q::TargetInfoAttr::get(
        &context, llvm::Triple("x86_64-unknown-linux-gnu"), "skylake",
        "default", "", layout.takeValue(), llvm::Reloc::PIC_, 256, indexBits,
        "", "", "");
  };
  // With 32 bits only the low half of 2^32 is kept, and that is 0, the same as `zero`. With 64
  // bits the two values stay apart.
  TypedAttr wide = typed("#brox<simd 4294967296> : !brox.scalar<index>");
  TypedAttr zero = typed("#brox<simd 0> : !brox.scalar<index>");
  TypedAttr open = ref("N", parseType("!brox.scalar<index>"));
  // The builder may settle a comparison by itself. The cast then gives null, so the expectation
  // checks that the question is still open when these operands are put together.
  auto identity = [&](ArrayRef<TypedAttr> operands) {
    auto attr = dyn_cast<ParamIdenticalAttr>(ParamIdenticalAttr::get(operands));
    EXPECT_TRUE(attr) << "decided when built";
    return attr;
  };
  TypedAttr yes = SIMDAttr::getScalarBool(&context, true);
  TypedAttr no = SIMDAttr::getScalarBool(&context, false);
  struct Case {
    const char *name;
    ParamIdenticalAttr attr;
    std::optional<int64_t> indexBits;
    std::optional<TypedAttr> expected;
  };
  // Equality needs all the operands, inequality just one differing pair. So {2^32, 0, N} is "no"
  // at 64 bits whatever N is, but stays open at 32 bits, where the known values agree and N could
  // still differ.
  Case cases[] = {
      {"no target", identity({wide, zero}), std::nullopt, std::nullopt},
      {"32-bit index", identity({wide, zero}), 32, yes},
      {"64-bit index", identity({wide, zero}), 64, no},
      // Two different known values decide, whatever else is open.
      {"different and open", identity({wide, zero, open}), 64, no},
      {"equal and open", identity({wide, zero, open}), 32, std::nullopt},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(c.attr) << c.name;
    // A new context for each case leaves the target null unless the case gives a width, which is
    // what the "no target" row depends on.
    TestEvaluationContext ctx;
    if (c.indexBits)
      ctx.target = target(*c.indexBits);
    EXPECT_EQ(evaluate(c.attr, ctx), c.expected) << c.name;
  }
}

//===----------------------------------------------------------------------===//
// Conformance and witnesses
//===----------------------------------------------------------------------===//

class BROXWitnessTest : public BROXQueryTest {
protected:
  BROXWitnessTest() {
    Type typeType = TypeType::get(&context);
    auto decl = ParamDeclAttr::get(&context, b.getStringAttr("N"), index());
    // The base constructor has already set `b` to the end of the module, so S becomes a
    // declaration there with one index parameter, N.
    structOp = StructGeneratorOp::create(
        b, b.getUnknownLoc(), "S", {decl},
        StructInstanceType::get(&context, b.getStringAttr("S"), {}, {}, {},
                                b.getBoolAttr(false)),
        typeType);
    copyable = TraitSymbolAttr::get(&context,
                                    SymbolRefAttr::get(&context, "Copyable"));
    // The conformance provides "copy" = N + 1.
    OpBuilder inner = OpBuilder::atBlockEnd(&structOp.getBody().emplaceBlock());
    auto table = ConformanceOp::create(inner, b.getUnknownLoc(), copyable,
                                       TraitSymbolArrayAttr::get(&context, {}));
    // Kept as a plain operation because the context's conformance map holds and returns `Operation
    // *`.
    conformance = table;
    inner.setInsertionPointToEnd(&table.getBody().emplaceBlock());
    // The entry is stored as the unevaluated expression N + 1. It gets a value once N is bound to
    // a struct's argument: with N = 6 the answer is 7.
    WitnessOp::create(inner, b.getUnknownLoc(), b.getStringAttr("copy"),
                      ParamOperatorAttr::get(&context, POC::add,
                                             {ref("N", index()), idx(1)},
                                             index()));

    // The name carries no meaning of its own. This is a symbolic type reference that comes to
    // stand for S with N = 6 only in a context whose `structs` map sends it to `handle`.
    structType = ref("S_of_6", typeType);
    values = {idx(6)};
    handle =
        ResolvedStructHandle{cast<StructDeclInterface>(structOp.getOperation()),
                             values, nullptr, nullptr};
  }

  // The trait is fixed to `Copyable` and the result type to index, so tests vary just the type and
  // the entry name. It returns a general TypedAttr, which callers cast back to the query before
  // evaluating it.
  TypedAttr witness(TypedAttr typeValue, StringRef name) {
    return GetWitnessAttr::get(&context, typeValue, copyable,
                               b.getStringAttr(name), index());
  }

  StructGeneratorOp structOp;
  TraitSymbolAttr copyable;
  Operation *conformance;
  TypedAttr structType;
  // Declared before `handle`, so the argument list is destroyed after it and lives as long as the
  // handle built from it.
  SmallVector<TypedAttr> values;
  ResolvedStructHandle handle;
};

TEST_F(BROXWitnessTest, WitnessOfAStructThatConforms) {
  TestEvaluationContext ctx;
  // A witness needs both maps: `structs` leads from the type to S and its arguments, and
  // `conformances` from S and the trait to the table holding the entry.
  ctx.structs[structType] = handle;
  ctx.conformances[{structOp.getOperation(), copyable}] = conformance;
  // The entry's value with the struct's parameters bound.
  EXPECT_EQ(evaluate(cast<GetWitnessAttr>(witness(structType, "copy")), ctx),
            idx(7));
  EXPECT_TRUE(ctx.messages.empty());

  // No entry of that name: the conformance is there, the entry is not.
  EXPECT_EQ(evaluate(cast<GetWitnessAttr>(witness(structType, "move")), ctx),
            std::nullopt);
  EXPECT_EQ(ctx.messages,
            std::vector<std::string>{
                "failed to locate witness entry 'move' for trait 'Copyable'"});
}

TEST_F(BROXWitnessTest, WitnessOfAStructWithoutTheConformance) {
  TestEvaluationContext ctx;
  // The struct is known but no conformance is registered, so the lookup gives null. The struct is
  // resolved by then, and the message can name both it and the trait.
  ctx.structs[structType] = handle;
  EXPECT_EQ(evaluate(cast<GetWitnessAttr>(witness(structType, "copy")), ctx),
            std::nullopt);
  EXPECT_EQ(ctx.messages,
            std::vector<std::string>{"struct 'S' does not have witness table "
                                     "for trait 'Copyable'"});

  // A type that is no known struct stays open without a message.
  ctx.messages.clear();
  EXPECT_EQ(evaluate(cast<GetWitnessAttr>(witness(
                         ref("Other", TypeType::get(&context)), "copy")),
                     ctx),
            std::nullopt);
  EXPECT_TRUE(ctx.messages.empty());
}

TEST_F(BROXWitnessTest, WitnessThroughAnExtension) {
  TestEvaluationContext ctx;
  ctx.conformances[{structOp.getOperation(), copyable}] = conformance;
  Type typeType = TypeType::get(&context);
  TypedAttr anchor = ref("A", typeType);
  TypedAttr unresolved = ref("U", typeType);
  // The anchor is no struct; the extension is the conforming struct.
  TypedAttr extended =
      ExtensionAttr::get(&context, typeType, anchor, {structType});
  // Registered after the extension attribute was built, which is early enough because the map is
  // consulted at evaluation. The anchor A stays out of the map, so the answer 7 must come through
  // the extension.
  ctx.structs[structType] = handle;
  EXPECT_EQ(evaluate(cast<GetWitnessAttr>(witness(extended, "copy")), ctx),
            idx(7));
  // An extension that does not resolve leaves the question open.
  TypedAttr blocked =
      ExtensionAttr::get(&context, typeType, anchor, {unresolved, structType});
  EXPECT_EQ(evaluate(cast<GetWitnessAttr>(witness(blocked, "copy")), ctx),
            std::nullopt);
  EXPECT_TRUE(ctx.messages.empty());
}

/// A context that remembers witnesses, as the symbol-table context does,
/// and counts the conformances it is asked for.
class RememberingContext : public TestEvaluationContext {
public:
  // Counts the request and then defers to the base lookup, so the number shows how often an
  // evaluation really went to the conformance instead of the memo.
  Operation *resolveConformanceForStruct(ResolvedStructHandle handle,
                                         TraitSymbolAttr trait) override {
    ++conformanceLookups;
    return TestEvaluationContext::resolveConformanceForStruct(handle, trait);
  }
  // nullopt means "nothing remembered for this query", after which the evaluation goes on to the
  // normal lookup.
  std::optional<TypedAttr> getRememberedWitness(Attribute query) override {
    auto found = witnesses.find(query);
    if (found == witnesses.end())
      return std::nullopt;
    return found->second;
  }
  // `try_emplace` leaves an existing entry alone, so the first answer for a query wins. The
  // symbol-table context is tested below for the same rule.
  void rememberWitness(Attribute query, TypedAttr witness) override {
    witnesses.try_emplace(query, witness);
  }

  llvm::DenseMap<Attribute, TypedAttr> witnesses;
  unsigned conformanceLookups = 0;
};

TEST_F(BROXWitnessTest, AWitnessFoundIsRememberedWhereTheContextKeepsIt) {
  auto copy = cast<GetWitnessAttr>(witness(structType, "copy"));
  auto move = cast<GetWitnessAttr>(witness(structType, "move"));
  RememberingContext remembering;
  remembering.structs[structType] = handle;
  remembering.conformances[{structOp.getOperation(), copyable}] = conformance;
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(evaluate(copy, remembering), idx(7)) << round;
  // The first of the three rounds does the lookup and stores 7; the other two are answered from
  // the memo and never reach the conformance.
  EXPECT_EQ(remembering.conformanceLookups, 1u);
  EXPECT_EQ(remembering.witnesses.size(), 1u);
  // A failure is not remembered: each lookup says it again.
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(evaluate(move, remembering), std::nullopt) << round;
  // The two failing rounds add one lookup each to the earlier one, 1 + 2 = 3, and one message
  // each. The memo still holds just the answer for "copy".
  EXPECT_EQ(remembering.conformanceLookups, 3u);
  EXPECT_EQ(remembering.messages.size(), 2u);
  EXPECT_EQ(remembering.witnesses.size(), 1u);

  // The symbol-table context keeps what it is offered; a copy of it starts
  // with nothing.
  SymTabEvaluationContext symbols(module, symbolTables);
  EXPECT_EQ(symbols.getRememberedWitness(copy), std::nullopt);
  // Two answers are offered for one query to show that the first is kept: the context still says 7
  // and counts one entry.
  symbols.rememberWitness(copy, idx(7));
  symbols.rememberWitness(copy, idx(8));
  EXPECT_EQ(symbols.getRememberedWitness(copy), idx(7));
  EXPECT_EQ(symbols.getNumRememberedWitnesses(), 1u);
  SymTabEvaluationContext copied(symbols);
  EXPECT_EQ(copied.getNumRememberedWitnesses(), 0u);
}

/// A context that remembers witnesses as `RememberingContext` does, and
/// counts one effect each time it resolves a struct: as an elaborator's
/// context that waits or asks for an instance on its node's behalf.
class EffectfulContext : public RememberingContext {
public:
  // The effect is counted before the lookup and whether or not the struct is found, so an
  // evaluation that resolves a struct ends with a higher `countEffects` than it began with. The
  // nest test expects such an answer not to be remembered.
  std::optional<ResolvedStructHandle> resolveStructOp(TypedAttr typeValue,
                                                      bool flag) override {
    ++effects;
    return RememberingContext::resolveStructOp(typeValue, flag);
  }
  uint64_t countEffects() const override { return effects; }

  uint64_t effects = 0;
};

TEST_F(BROXWitnessTest, ANestAsksEachLevelsWitnessOnceWhenRemembered) {
  // `P[T]` provides "copy" = (T's "copy") + 1: the witness of level k asks
  // the witness of level k - 1, down to `S_of_6`, whose "copy" is 7.
  Type typeType = TypeType::get(&context);
  auto tDecl = ParamDeclAttr::get(&context, b.getStringAttr("T"), typeType);
  // One declaration serves all the levels of the nest. What sets them apart is the value bound to
  // T, the type of the level below.
  auto nest = StructGeneratorOp::create(
      b, b.getUnknownLoc(), "P", {tDecl},
      StructInstanceType::get(&context, b.getStringAttr("P"), {}, {}, {},
                              b.getBoolAttr(false)),
      typeType);
  OpBuilder inner = OpBuilder::atBlockEnd(&nest.getBody().emplaceBlock());
  auto table = ConformanceOp::create(inner, b.getUnknownLoc(), copyable,
                                     TraitSymbolArrayAttr::get(&context, {}));
  inner.setInsertionPointToEnd(&table.getBody().emplaceBlock());
  WitnessOp::create(
      inner, b.getUnknownLoc(), b.getStringAttr("copy"),
      ParamOperatorAttr::get(&context, POC::add,
                             {witness(ref("T", typeType), "copy"), idx(1)},
                             index()));

  // Levels 1 to `depth` of the nest, each asked for its witness in turn, as
  // the instance of each level asks its own: the number of conformances
  // looked up, which must be one per level with a memo.
  auto askEveryLevel = [&](RememberingContext &ctx, unsigned depth) {
    ctx.structs[structType] = handle;
    ctx.conformances[{structOp.getOperation(), copyable}] = conformance;
    // The map is keyed by the declaration, so this one entry covers the levels of P whatever their
    // argument is.
    ctx.conformances[{nest.getOperation(), copyable}] = table;
    // Sized in full before the loop, so adding a level never reallocates the vector and moves the
    // argument lists of earlier ones. Slot 0 is unused because levels count from 1.
    std::vector<SmallVector<TypedAttr, 1>> levelValues(depth + 1);
    TypedAttr below = structType;
    for (unsigned k = 1; k <= depth; ++k) {
      TypedAttr level = ref(("P_" + llvm::Twine(k)).str(), typeType);
      levelValues[k] = {below};
      ctx.structs[level] =
          ResolvedStructHandle{cast<StructDeclInterface>(nest.getOperation()),
                               levelValues[k], nullptr, nullptr};
      // S_of_6 gives 7 and each level adds 1, so level 1 gives 8 and level 2 gives 9. With a memo
      // the level below was already answered in the previous round, leaving one new conformance to
      // look up.
      EXPECT_EQ(evaluate(cast<GetWitnessAttr>(witness(level, "copy")), ctx),
                idx(7 + k))
          << "level " << k;
      below = level;
    }
    EXPECT_TRUE(ctx.messages.empty());
    return ctx.conformanceLookups;
  };
  for (unsigned depth : {16u, 32u}) {
    SCOPED_TRACE(depth);
    // Contexts are made anew for each depth so that the counters start at zero. Depth 16 then
    // needs 17 lookups with a memo: one for S and one for each level.
    RememberingContext remembering;
    EXPECT_EQ(askEveryLevel(remembering, depth), depth + 1);
    EXPECT_EQ(remembering.witnesses.size(), depth + 1);
    // A context whose lookups had effects keeps none of their answers:
    // each level walks the whole nest below it again.
    EffectfulContext effectful;
    // Without a memo, level k looks up k conformances of P and the one of S, so k + 1. Summed over
    // levels 1 to d this is (d + 1)(d + 2) / 2 - 1: 152 for depth 16 and 560 for depth 32, against
    // 17 and 33 with a memo.
    EXPECT_EQ(askEveryLevel(effectful, depth),
              (depth + 1) * (depth + 2) / 2 - 1);
    EXPECT_TRUE(effectful.witnesses.empty());
  }
}

TEST_F(BROXWitnessTest, ConformanceOfTypesThatAreNoStructs) {
  Type typeType = TypeType::get(&context);
  // The trait operand is only a symbolic reference of type `typeType`, not a trait type. That is
  // enough for the first cases, where the outcome turns on the type being asked about.
  TypedAttr trait = ref("Tr", typeType);
  // A concrete type value that is no struct.
  TypedAttr i32Value =
      TypeParamAttr::get(&context, b.getI32Type(), b.getI32Type(), typeType);
  auto concrete = cast<TypeConformsToTraitAttr>(
      Attribute(TypeConformsToTraitAttr::get(&context, i32Value, trait)));
  auto symbolic = cast<TypeConformsToTraitAttr>(Attribute(
      TypeConformsToTraitAttr::get(&context, ref("X", typeType), trait)));

  TestEvaluationContext materializing;
  // i32 is fully known and is no struct, so a materializing context can settle on false. X may
  // still be bound to a conforming struct, so the same context leaves it open.
  EXPECT_EQ(evaluate(concrete, materializing),
            TypedAttr(SIMDAttr::getScalarBool(&context, false)));
  EXPECT_EQ(evaluate(symbolic, materializing), std::nullopt);

  TestEvaluationContext open;
  // The same concrete query now has no answer: outside materialization "no struct" is not taken as
  // a final no.
  open.materializing = false;
  EXPECT_EQ(evaluate(concrete, open), std::nullopt);

  // A known struct asked about something that is no trait type stays open.
  TestEvaluationContext known;
  known.structs[structType] = handle;
  auto ofStruct = cast<TypeConformsToTraitAttr>(
      Attribute(TypeConformsToTraitAttr::get(&context, structType, trait)));
  EXPECT_EQ(evaluate(ofStruct, known), std::nullopt);
}

//===----------------------------------------------------------------------===//
// Function queries
//===----------------------------------------------------------------------===//

TEST_F(BROXQueryTest, FunctionQueriesThroughTheSymbolTable) {
  // A SymbolTableCollection keeps the table it builds for a module, so the declarations below are
  // all in place before the first query runs.
  SymTabEvaluationContext ctx(module, symbolTables);
  generatorOp("plain", {"a", "b", "c"});
  generatorOp("raises", {}, FnEffects::throws);
  symtesting::GeneratorOp withSource = generatorOp("source", {"x"});
  // The declaration has one input, x, but its source list names two parameters. The expected
  // answers, 2 and {"p", "q"}, show that the source list takes precedence over the inputs when it
  // is present.
  withSource.setSourceParamListAttr(
      parseAttr("#brox.pog_list<[<\"p\", pos, not_vararg>, <\"q\", kw, "
                "not_vararg>]>"));
  // A symbol that exists but is no function. It must behave like a missing symbol, not trip a
  // cast.
  symtesting::ThingOp::create(b, b.getUnknownLoc(), "thing");

  Type names = list(StringType::get(&context));
  // An empty input gives an empty list that still has the string element type, which is what a
  // function without parameters must answer.
  auto expectedNames = [&](ArrayRef<StringRef> texts) -> TypedAttr {
    SmallVector<TypedAttr> values;
    for (StringRef text : texts)
      values.push_back(str(text));
    return ParamListAttr::get(&context, values, cast<ParamListType>(names));
  };
  struct Case {
    const char *name;
    TypedAttr func;
    std::optional<TypedAttr> count, names, raising;
  };
  TypedAttr plain = symbolConstant("plain");
  // The three optionals of a row are all present or all absent: either the function resolves and
  // the count, names and raising queries all answer, or none does.
  Case cases[] = {
      {"inputs", plain, idx(3), expectedNames({"a", "b", "c"}),
       b.getBoolAttr(false)},
      {"source list", symbolConstant("source"), idx(2),
       expectedNames({"p", "q"}), b.getBoolAttr(false)},
      {"raising", symbolConstant("raises"), idx(0), expectedNames({}),
       b.getBoolAttr(true)},
      // Written through an alias, the symbol constant still names plain.
      {"aliased constant",
       SugarAttr::getAlias(ref("F", plain.getType()), plain), idx(3),
       expectedNames({"a", "b", "c"}), b.getBoolAttr(false)},
      {"not a function", symbolConstant("thing"), std::nullopt, std::nullopt,
       std::nullopt},
      {"missing", symbolConstant("missing"), std::nullopt, std::nullopt,
       std::nullopt},
      {"symbolic", ref("F", plain.getType()), std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(
        evaluate(GetFunctionParameterCountAttr::get(&context, c.func, index()),
                 ctx),
        c.count)
        << c.name;
    EXPECT_EQ(evaluate(GetFunctionParameterNamesAttr::get(
                           &context, c.func, cast<ParamListType>(names)),
                       ctx),
              c.names)
        << c.name;
    EXPECT_EQ(
        evaluate(GetFunctionIsRaisingAttr::get(&context, c.func, b.getI1Type()),
                 ctx),
        c.raising)
        << c.name;
    // A wider flag type keeps its type.
    std::optional<TypedAttr> wide = evaluate(
        GetFunctionIsRaisingAttr::get(&context, c.func, b.getI8Type()), ctx);
    // Compares only whether there is an answer. The value is compared afterwards as an i8 1 or 0,
    // since an i1 and an i8 attribute are never equal.
    EXPECT_EQ(bool(wide), bool(c.raising)) << c.name;
    if (wide && c.raising)
      EXPECT_EQ(*wide, b.getI8IntegerAttr(
                           cast<BoolAttr>(*c.raising).getValue() ? 1 : 0))
          << c.name;
  }
}

TEST_F(BROXQueryTest, FunctionQueriesReportOnlyTheirOwnMessage) {
  TestEvaluationContext ctx;
  TypedAttr missing = symbolConstant("missing");
  // The results are dropped on purpose in this and the next two calls: the test looks at the
  // messages and the number of lookups they leave behind.
  evaluate(GetFunctionParameterCountAttr::get(&context, missing, index()), ctx);
  evaluate(GetFunctionParameterNamesAttr::get(&context, missing,
                                              list(StringType::get(&context))),
           ctx);
  evaluate(GetFunctionIsRaisingAttr::get(&context, missing, b.getI1Type()),
           ctx);
  EXPECT_EQ(ctx.messages,
            (std::vector<std::string>{
                "get_function_parameter_count requires a concrete function "
                "value",
                "get_function_parameter_names requires a concrete function "
                "value",
                "get_function_is_raising requires a concrete function value"}));
  // One lookup for each of the three queries: a missing function is not searched for a second
  // time.
  EXPECT_EQ(ctx.functionLookups, 3u);

  // Names asked for as a list of another element type have no answer.
  symtesting::GeneratorOp f = generatorOp("f", {"a"});
  // With f registered the function resolves, so the failure that follows can only come from the
  // requested list type.
  ctx.functions[FlatSymbolRefAttr::get(&context, "f")] =
      cast<FuncInterface>(f.getOperation());
  ctx.messages.clear();
  // The expected value is present but null, a failure and not an open question: the list type
  // asked for can never hold strings.
  EXPECT_EQ(evaluate(GetFunctionParameterNamesAttr::get(
                         &context, symbolConstant("f"), list(index())),
                     ctx),
            std::optional<TypedAttr>(TypedAttr()));
  EXPECT_EQ(ctx.messages,
            std::vector<std::string>{
                "get_function_parameter_names gives a list of strings, not a '"
                "!brox.param_list<index>'; ask for a list of '!brox.string'"});
}

// Queries answered only by contexts that know them: here no answer, no
// message.
TEST_F(BROXQueryTest, QueriesWithoutOwnEvaluationAnswerNothing) {
  TestEvaluationContext ctx;
  Type stringType = StringType::get(&context);
  TypedAttr func = symbolConstant("f");
  TypedAttr queries[] = {
      CompileOffloadClosureAttr::get(&context, targetRef(), func, stringType),
      GetLinkageNameAttr::get(&context, targetRef(), func, stringType),
      LinkageNameAttr::get(&context, "f", false),
      GetSourceNameAttr::get(&context, func, stringType),
      CompileAssemblyAttr::get(&context, targetRef(), idx(0), str(""),
                               b.getBoolAttr(true), func, stringType),
      GetTypeNameAttr::get(&context, typed("#brox.unknown : !brox.type"),
                           b.getBoolAttr(true), stringType),
  };
  for (TypedAttr query : queries) {
    // The question is put both to the attribute itself and to the context's general entry point,
    // and the two must agree that there is no answer.
    auto expr = cast<ContextuallyEvaluatedAttrInterface>(Attribute(query));
    EXPECT_EQ(expr.evaluateWithContext(ctx), std::nullopt) << printed(query);
    EXPECT_EQ(ctx.evaluateExpression(expr), std::nullopt) << printed(query);
    auto param = cast<ParameterAttr>(Attribute(query));
    // Having no answer does not turn the query into a value: it must not pass for a constant, yet
    // it still has to be valid for the elaborator.
    EXPECT_FALSE(param.isConstant()) << printed(query);
    EXPECT_TRUE(succeeded(param.validateForElaborator())) << printed(query);
  }
  // The list size and element queries fold in their builders instead.
  ParamListType indexList = list(index());
  // The operands are symbolic or unknown, so the builders have nothing to fold and evaluation
  // finds these queries still open.
  TypedAttr listQueries[] = {
      ParamListSizeAttr::get(ref("L", indexList)),
      IsRefinedTypeAttr::get(&context, typed("#brox.unknown : !brox.type"),
                             typed("#brox.unknown : !brox.type")),
  };
  for (TypedAttr query : listQueries) {
    auto expr = cast<ContextuallyEvaluatedAttrInterface>(Attribute(query));
    EXPECT_EQ(expr.evaluateWithContext(ctx), std::nullopt) << printed(query);
  }
  EXPECT_TRUE(ctx.messages.empty());
}

// The parameter evaluator folds a query it meets through its context, after
// substituting into the query's operands.
TEST_F(BROXQueryTest, EvaluatorFoldsQueriesThroughItsContext) {
  SymTabEvaluationContext ctx(module, symbolTables);
  generatorOp("plain", {"a", "b", "c"});
  TypedAttr plain = symbolConstant("plain");
  TypedAttr query = GetFunctionParameterCountAttr::get(
      &context, ref("F", plain.getType()), index());
  // The name and type match those of the reference in the query, which ties the value given to the
  // evaluator to `F`.
  ParamDeclAttr decl =
      ParamDeclAttr::get(&context, b.getStringAttr("F"), plain.getType());
  // Without a context the query only has its operand substituted.
  ParameterEvaluator plainEvaluator({decl}, {plain});
  // Equality with the query built directly on `plain` shows that the operand was replaced and the
  // query itself left unevaluated.
  EXPECT_EQ(plainEvaluator.replace(query),
            GetFunctionParameterCountAttr::get(&context, plain, index()));
  ParameterEvaluator evaluator({decl}, {plain});
  evaluator.setContext(&ctx);
  // Here the evaluator first puts `plain` in place of `F` and then asks the context, which finds
  // three parameters. In the other order the query would still have a symbolic function and no
  // answer.
  EXPECT_EQ(evaluator.replace(query), idx(3));
}

//===----------------------------------------------------------------------===//
// Text damage
//===----------------------------------------------------------------------===//

// Every truncation of every text form, and a table of damaged fields, fails
// with a diagnostic: never a crash, never an attribute.
TEST_F(BROXQueryTest, DamagedTextIsRefused) {
  const char *texts[] = {
      "#brox.compile_assembly<#brox.param.decl.ref<\"T\"> : !brox.target, "
      "=llvm-opt-bitcode, \"-O2\", true, :i1 #brox.unknown> : !brox.string",
      "#brox.compile_offload_closure<#brox.param.decl.ref<\"T\"> : "
      "!brox.target, #brox.unknown : i1> : !brox.string",
      "#brox.get_linkage_name<#brox.param.decl.ref<\"T\"> : !brox.target, "
      "#brox.unknown : i1> : !brox.string",
      "#brox.linkage_name<\"f\" : !brox.string, true>",
      "#brox.get_function_parameter_names<#brox.unknown : i1> : "
      "!brox.param_list<!brox.string>",
      "#brox.get_type_name<i32, true> : !brox.string",
  };
  for (StringRef text : texts) {
    // The undamaged text has to parse first. Otherwise the failures of its prefixes would prove
    // nothing about the truncation.
    Attribute whole = parseAttr(text);
    ASSERT_TRUE(whole) << text.str();
    // The printed form reads back to the same attribute.
    EXPECT_EQ(parseAttr(printed(whole)), whole) << text.str();
    // Runs from the empty prefix up to one character short of the whole text, so the complete form
    // is never among the damaged ones.
    for (size_t length = 0; length < text.size(); ++length) {
      StringRef prefix = text.take_front(length);
      // A prefix that ends right before a trailing type may be whole (a
      // linkage name needs none).
      if (prefix.rtrim().ends_with(">") && parseAttrQuietly(prefix))
        continue;
      Attribute attr;
      std::vector<std::string> errors = Q::Testing::collectErrors(
          context, [&] { attr = mlir::parseAttribute(prefix, &context); });
      EXPECT_FALSE(attr) << prefix.str();
      // A null result is not enough: the parser also has to say something, so that a caller is not
      // left with a silent failure.
      EXPECT_FALSE(errors.empty()) << prefix.str();
    }
  }

  struct Case {
    const char *text;
    const char *error;
  };
  // Each row damages one spot: a keyword cut off after its hyphen, a field too many, a number
  // where a string belongs, a missing operand, and one more extra field. The text gives the first
  // message expected for it.
  Case cases[] = {
      {"#brox.compile_assembly<#brox.param.decl.ref<\"T\"> : !brox.target, "
       "=llvm-, \"\", true, 0> : !brox.string",
       "expected valid keyword"},
      {"#brox.compile_assembly<#brox.param.decl.ref<\"T\"> : !brox.target, "
       "=asm, \"\", true, 0, 1> : !brox.string",
       "expected '>'"},
      {"#brox.compile_assembly<#brox.param.decl.ref<\"T\"> : !brox.target, "
       "=asm, 3, true, 0> : !brox.string",
       "integer literal not valid for specified type"},
      {"#brox.get_linkage_name<#brox.param.decl.ref<\"T\"> : !brox.target> "
       ": !brox.string",
       "expected ','"},
      {"#brox.linkage_name<\"f\" : !brox.string, true, false>", "expected '>'"},
  };
  for (const Case &c : cases) {
    Attribute attr;
    std::vector<std::string> errors = Q::Testing::collectErrors(
        context, [&] { attr = mlir::parseAttribute(c.text, &context); });
    EXPECT_FALSE(attr) << c.text;
    // An assertion and not an expectation, because `front()` on an empty vector in the next line
    // would be undefined behaviour.
    ASSERT_FALSE(errors.empty()) << c.text;
    // Only the first diagnostic is fixed; the parser may add others after it.
    EXPECT_EQ(errors.front(), c.error) << c.text;
  }
}

//===----------------------------------------------------------------------===//
// Inlined applications
//===----------------------------------------------------------------------===//

TEST_F(BROXQueryTest, ApplyOfAnInlinedGenerator) {
  SymTabEvaluationContext ctx(module, symbolTables);
  // twice(a) is a * 2; curried(a) is a generator adding a to its input.
  symtesting::GeneratorOp twice = generatorOp("twice", {"a"});
  twice.setInlinedFormAttr(ParamOperatorAttr::get(
      &context, POC::mul, {ref("a", index()), idx(2)}, index()));
  symtesting::GeneratorOp curried = generatorOp("curried", {"a"});
  curried.setInlinedFormAttr(typed(
      "#brox.gen<#brox.param.expr<add, #brox.param.decl.ref<\"a\"> : index, "
      "#brox.param.index.ref<0, 0> : index> : index> : "
      "!brox.generator<<index>index>"));
  // Has no inlined form, so the application resolves its callee but finds nothing to substitute
  // into and stays open.
  generatorOp("opaque", {"a"});
  // loop(a) applies loop(a) again.
  symtesting::GeneratorOp loop = generatorOp("loop", {"a"});

  Type generatorType = signature(0, FnEffects::none);
  // `getUniqued` gives the operator attribute as its own type, ready for `inlineApply`, where the
  // other tests have to cast the result of `get`. The first operand is the callee and the rest are
  // its arguments.
  auto apply = [&](ArrayRef<TypedAttr> operands) {
    return ParamOperatorAttr::getUniqued(&context, POC::apply, operands,
                                         index());
  };
  struct Case {
    const char *name;
    ParamOperatorAttr expr;
    std::optional<TypedAttr> expected;
  };
  // twice with a = 21 gives 42 straight from its inlined form. curried with a = 5 gives a
  // generator that adds 5, and applying that to 3 gives 8. An i32 does not fit the index input,
  // which is a failure (null), while an unresolved callee merely stays open (nullopt).
  Case cases[] = {
      {"callee only", apply({symbolConstant("twice", {idx(21)})}), idx(42)},
      {"specialised", apply({symbolConstant("curried", {idx(5)}), idx(3)}),
       idx(8)},
      // An operand the generator's input does not take fails the
      // specialisation, and with it the application.
      {"operand of another type",
       apply({symbolConstant("curried", {idx(5)}), b.getI32IntegerAttr(3)}),
       TypedAttr()},
      {"no inlined form", apply({symbolConstant("opaque", {idx(1)})}),
       std::nullopt},
      {"missing callee", apply({symbolConstant("missing", {idx(1)})}),
       std::nullopt},
      {"callee not a constant", apply({ref("g", generatorType)}), std::nullopt},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(c.expr) << c.name;
    EXPECT_EQ(ctx.inlineApply(c.expr), c.expected) << c.name;
    auto expr = cast<ContextuallyEvaluatedAttrInterface>(Attribute(c.expr));
    // The general hook must give the same result as the direct call, including the difference
    // between open and failed, since evaluation through the context goes by way of the hook.
    EXPECT_EQ(ctx.evaluateContextSpecific(expr), c.expected) << c.name;
  }

  // The evaluator applies through its context wherever the application
  // stands.
  ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
  evaluator.setContext(&ctx);
  // The application sits below an add with an open operand. twice(4) becomes 8 while n stays, so
  // the expected result is 8 + n and not a single value.
  TypedAttr nested = ParamOperatorAttr::get(
      &context, POC::add,
      {apply({symbolConstant("twice", {idx(4)})}), ref("n", index())}, index());
  TypedAttr expected = ParamOperatorAttr::get(
      &context, POC::add, {idx(8), ref("n", index())}, index());
  EXPECT_EQ(evaluator.replace(nested), expected);

  // An inlined form that applies its own generator again fails once the
  // nesting is too deep, without exhausting the stack.
  TypedAttr loopRef = SymbolConstantAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "loop"), {ref("a", index())},
      signature(0, FnEffects::none));
  loop.setInlinedFormAttr(apply({loopRef}));
  // The result is a present null, a failure. An open answer would suggest that the application
  // could still be resolved later.
  EXPECT_EQ(ctx.inlineApply(apply({symbolConstant("loop", {idx(1)})})),
            std::optional<TypedAttr>(TypedAttr()));

  // Other operators are not applications.
  auto sum = ParamOperatorAttr::getUniqued(
      &context, POC::add, {ref("n", index()), idx(1)}, index());
  // An add is turned away with nullopt, so the caller can go on to treat it as an ordinary
  // operator.
  EXPECT_EQ(ctx.inlineApply(sum), std::nullopt);
}

} // namespace
