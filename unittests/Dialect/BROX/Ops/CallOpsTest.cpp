//===- CallOpsTest.cpp - Calls and callee queries -------------------------===//
//
// Builders, the properties protocol, interface answers and rewrites of the
// call operations and the queries over callees: what their text cannot
// show. The text, its round trips and the verifier messages are tested by
// the lit files test/Dialect/BROX/Ops/call-*.mlir.
//
//===----------------------------------------------------------------------===//

#include "BROXOpsTestSupport.h"

#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/Interp/InertInterpreterState.h"
#include "IR/Support/BytecodeReading.h"
#include "TestUtils/BytecodeFileParts.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Bytecode/Encoding.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/STLExtras.h"

#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Testing::BROXOpsTest;

namespace {

/// A body with a value of each type the tests call with, and a call of each
/// kind.
constexpr llvm::StringLiteral kCalls = R"mlir(
"test.body"() ({
  %x = "test.value"() : () -> i32
  %y = "test.value"() : () -> i64
  %c = "test.value"() : () -> !brox.generator<(i32) -> i64>
  %0:2 = brox.call musttail @f(%x, %y) : (i32, i64) -> (i32, i64)
  %1 = brox.call_param musttail[(i32) -> i64: f](%x)
  %2 = brox.call_indirect tail %c(%x) : (i32) -> i64
  %3:8 = brox.cost_of[(i32) -> i64: f]
  brox.codegen.reachable <1>, "always"
  %4 = brox.compile_offload<t, 3, "", "", :(i32) -> i64 @f> : i32
  "test.end"() : () -> ()
}) : () -> ()
)mlir";

/// Records the changes a rewriter announces.
struct RecordingListener : public RewriterBase::Listener {
  // The pointer is kept because an op changed in place outlives the rewrite, so a test can compare
  // it with the op it started from.
  void notifyOperationModified(Operation *op) override {
    modified.push_back(op);
  }
  // Newly inserted ops are recorded by name, since a test has no pointer to an op that the rewrite
  // itself creates.
  void notifyOperationInserted(Operation *op, OpBuilder::InsertPoint) override {
    inserted.push_back(op->getName().getStringRef().str());
  }
  // A replaced op is erased after this announcement, so its name is copied here and no pointer to
  // it is stored. Rewriters have several overloads of this hook; this one covers replacement by a
  // list of values.
  void notifyOperationReplaced(Operation *op, ValueRange) override {
    replaced.push_back(op->getName().getStringRef().str());
  }
  std::vector<Operation *> modified;
  std::vector<std::string> inserted;
  std::vector<std::string> replaced;
};

// Common ground of the call tests: attribute helpers, access to the values and the end of a parsed
// body, and a rewrite whose announcements are recorded. The helpers rely on the op names
// "test.value" and "test.end", so a module text used with them has to spell its operands and its
// last op that way.
class CallOpsTest : public BROXOpsTest {
protected:
  // The "test." ops belong to no registered dialect. Without this permission the parser would
  // refuse every module text that uses them.
  CallOpsTest() { context.allowUnregisteredDialects(); }

  // The text must spell a generator type, for example "!brox.generator<(i32) -> i64>"; the cast
  // asserts on a type of another class.
  FuncTypeGeneratorType signature(StringRef text) {
    return cast<FuncTypeGeneratorType>(parseType(text));
  }

  // The reference is made from the name alone and nothing is looked up, so tests can name callees
  // such as @g or @f_0 that no module declares.
  SymbolConstantAttr symbol(StringRef name, FuncTypeGeneratorType type,
                            ArrayRef<TypedAttr> values = {}) {
    return SymbolConstantAttr::get(&context, SymbolRefAttr::get(&context, name),
                                   values, type);
  }

  /// The `index`-th value the body defines with "test.value".
  static Value valueOf(ModuleOp module, unsigned index) {
    // The values are gathered in walk order, which for these flat bodies is the order of the text.
    // In kCalls index 0 is the i32 %x, index 1 the i64 %y and index 2 the closure %c. Adding a
    // "test.value" in front of them shifts the indices used by the tests.
    std::vector<Value> values;
    module.walk([&](Operation *op) {
      if (op->getName().getStringRef() == "test.value")
        values.push_back(op->getResult(0));
    });
    // The checked access keeps an index beyond the last "test.value" from reading past the vector.
    return values.at(index);
  }

  /// A builder that inserts before the body's end.
  static OpBuilder builderAtEnd(ModuleOp module) {
    // The module must hold a "test.end", because the builder takes its context as well as its
    // insertion point from that op. Inserting before it keeps it the last op of the body and puts
    // new ops after every value they may use.
    Operation *end = nullptr;
    module.walk([&](Operation *op) {
      if (op->getName().getStringRef() == "test.end")
        end = op;
    });
    return OpBuilder(end);
  }

  /// Concretises the callee of `user` to `callee`; gives what the rewriter
  /// announced meanwhile.
  RecordingListener concretize(Operation *user, SymbolConstantAttr callee) {
    // The rewriter keeps a pointer to the listener, so the listener is declared first and outlives
    // it. The records are returned by value after the rewrite is done.
    RecordingListener listener;
    IRRewriter rewriter(&context, &listener);
    // The cast asserts that the op has the interface. Afterwards `user` may be gone: a parameter
    // call is replaced by a new op, while a direct call and a cost query stay.
    cast<GeneratorUserOpInterface>(user).concretizeCallee(rewriter, callee);
    return listener;
  }

  /// The message that `op` reports on verification, or "".
  std::string verifyError(Operation *op) {
    // The verdict of the verifier is dropped because the collected messages tell the same: no
    // message means that the op verified. Only the first is kept, so a test that expects an exact
    // text must break one rule at a time.
    std::vector<std::string> errors =
        Q::Testing::collectErrors(context, [&] { (void)mlir::verify(op); });
    return errors.empty() ? std::string() : errors.front();
  }
};

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

TEST_F(CallOpsTest, CallBuildersFillTheTailKindAndTakeResultsFromTheCallee) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  OpBuilder builder = builderAtEnd(*module);
  Location loc = builder.getUnknownLoc();
  Value x = valueOf(*module, 0), y = valueOf(*module, 1);
  FuncTypeGeneratorType type = signature("!brox.generator<(i32, i64) -> i64>");
  SymbolConstantAttr f = symbol("f", type);
  Type i64 = builder.getI64Type();

  // A null tail-kind attribute leaves the default to creation.
  auto withNull = CallOp::create(builder, loc, TypeRange{i64}, f,
                                 ValueRange{x, y}, TailKindAttr());
  auto withKind = CallOp::create(builder, loc, TypeRange{i64}, f,
                                 ValueRange{x, y}, TailKind::notail);
  // No result types are passed here. They come from the callee's type, so (i32, i64) -> i64 gives
  // the single i64 result that the loop below expects of all four calls.
  auto fromCallee = CallOp::create(builder, loc, f, ValueRange{x, y});
  // The implicit builder starts from a copy of `builder`, with the same insertion point before
  // "test.end" and the location given once for all ops it makes.
  ImplicitLocOpBuilder implicit(loc, builder);
  auto implicitLoc = CallOp::create(implicit, f, ValueRange{x, y});

  struct Case {
    // The loop takes each case by const reference, while the accessors of an op class are not
    // const; `mutable` lets them be called all the same.
    mutable CallOp op;
    TailKind kind;
  } cases[] = {{withNull, TailKind::none},
               {withKind, TailKind::notail},
               {fromCallee, TailKind::none},
               {implicitLoc, TailKind::none}};
  for (const Case &c : cases) {
    SCOPED_TRACE(printedOp(c.op));
    // The attribute itself is checked before the kind is read, because getTailKind() also answers
    // `none` when the property is unset. Comparing kinds alone would not show whether creation
    // filled in the default.
    ASSERT_TRUE(c.op.getTailKindAttr());
    EXPECT_EQ(c.op.getTailKind(), c.kind);
    EXPECT_EQ(c.op.getCallee(), f);
    EXPECT_EQ(c.op.getCalleeType(), type);
    EXPECT_EQ(llvm::to_vector(c.op->getResultTypes()), SmallVector<Type>{i64});
    EXPECT_EQ(verifyError(c.op), "");
  }
}

TEST_F(CallOpsTest, ParamAndIndirectCallBuilders) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  OpBuilder builder = builderAtEnd(*module);
  Location loc = builder.getUnknownLoc();
  Value x = valueOf(*module, 0), closure = valueOf(*module, 2);
  Type i64 = builder.getI64Type();
  // The callee is a reference to a parameter "f" and not a symbol constant, which is the kind of
  // callee that a parameter call accepts and a direct call refuses.
  TypedAttr callee = cast<TypedAttr>(
      parseAttr("#brox.param.decl.ref<\"f\"> : !brox.generator<(i32) -> i64>"));

  auto param = CallParamOp::create(builder, loc, TypeRange{i64}, callee,
                                   ValueRange{x}, TailKindAttr());
  auto paramTail = CallParamOp::create(builder, loc, TypeRange{i64}, callee,
                                       ValueRange{x}, TailKind::tail);
  // An indirect call takes its callee as an SSA value, so `closure` goes where the other two kinds
  // pass an attribute. Its type (i32) -> i64 has to agree with the argument x and the i64 result
  // for the op to verify below.
  auto indirect = CallIndirectOp::create(builder, loc, TypeRange{i64}, closure,
                                         ValueRange{x}, TailKindAttr());
  ImplicitLocOpBuilder implicit(loc, builder);
  auto indirectTail = CallIndirectOp::create(implicit, TypeRange{i64}, closure,
                                             ValueRange{x}, TailKind::musttail);

  EXPECT_EQ(param.getTailKind(), TailKind::none);
  EXPECT_EQ(paramTail.getTailKind(), TailKind::tail);
  EXPECT_EQ(param.getCallee(), callee);
  EXPECT_EQ(indirect.getTailKind(), TailKind::none);
  EXPECT_EQ(indirectTail.getTailKind(), TailKind::musttail);
  // The callee is operand 0, the arguments follow.
  EXPECT_EQ(indirect.getCallee(), closure);
  EXPECT_EQ(llvm::to_vector(indirect.getArguments()), SmallVector<Value>{x});
  for (Operation *op : {param.getOperation(), paramTail.getOperation(),
                        indirect.getOperation(), indirectTail.getOperation()})
    EXPECT_EQ(verifyError(op), "") << printedOp(op);
}

TEST_F(CallOpsTest, QueriesAreMadeGenerically) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  OpBuilder builder = builderAtEnd(*module);
  Location loc = builder.getUnknownLoc();
  TypedAttr callee = cast<TypedAttr>(
      parseAttr("#brox.param.decl.ref<\"f\"> : !brox.generator<() -> ()>"));
  // One `index` type for each count the query yields. The same vector is shortened by one further
  // down to make an op with seven results.
  SmallVector<Type> counts(8, builder.getIndexType());
  // The generic form of creation takes result types, operands and a list of named attributes. It
  // does not verify, so a malformed op can be built here and its error read afterwards.
  auto cost = CostOfOp::create(builder, loc, counts, ValueRange(),
                               {builder.getNamedAttr("callee", callee)});
  EXPECT_EQ(cost.getCallee(), callee);
  EXPECT_EQ(verifyError(cost), "");

  // Too few results are caught by the result count.
  counts.pop_back();
  auto seven = CostOfOp::create(builder, loc, counts, ValueRange(),
                                {builder.getNamedAttr("callee", callee)});
  EXPECT_EQ(verifyError(seven), "'brox.cost_of' op expected 8 results");

  // Given types other than the inferred ones are refused with MLIR's text.
  SmallVector<Type> given(8, builder.getIndexType());
  // Only the fourth type differs, 'i64' in place of 'index', and the count stays at eight. The
  // refusal therefore comes from comparing the types one by one.
  given[3] = builder.getI64Type();
  // The emitter that `diagnose` offers stays unused, since refineReturnTypes is handed a location
  // and reports there itself.
  std::string refused = diagnose([&](auto) {
    (void)CostOfOp::refineReturnTypes(
        &context, loc, ValueRange(), DictionaryAttr(),
        OpaqueProperties(nullptr), RegionRange(), given);
  });
  EXPECT_EQ(refused,
            "'brox.cost_of' op inferred type(s) 'index', 'index', 'index', "
            "'index', 'index', 'index', 'index', 'index' are incompatible "
            "with return type(s) of operation 'index', 'index', 'index', "
            "'i64', 'index', 'index', 'index', 'index'");

  // The inferred types are eight `index` types whatever the inputs.
  SmallVector<Type> inferred;
  // Neither operands, attributes nor properties are given, and the properties pointer is null.
  // Inference has to answer without reading any of them.
  ASSERT_TRUE(succeeded(CostOfOp::inferReturnTypes(
      &context, loc, ValueRange(), DictionaryAttr(), OpaqueProperties(nullptr),
      RegionRange(), inferred)));
  EXPECT_EQ(inferred, SmallVector<Type>(8, builder.getIndexType()));
}

//===----------------------------------------------------------------------===//
// Properties protocol
//===----------------------------------------------------------------------===//

TEST_F(CallOpsTest, PropertiesFromDictionaries) {
  Attribute symbolCallee = symbol("f", signature("!brox.generator<() -> ()>"));
  Attribute paramCallee =
      parseAttr("#brox.param.decl.ref<\"f\"> : !brox.generator<() -> ()>");
  Attribute tail = TailKindAttr::get(&context, TailKind::tail);
  Builder b(&context);
  // Dictionary attributes keep their entries sorted and are uniqued, so the order in which a case
  // lists its entries has no influence, and two dictionaries with equal entries compare equal
  // further down.
  auto dict = [&](ArrayRef<std::pair<StringRef, Attribute>> entries) {
    SmallVector<NamedAttribute> named;
    for (auto [name, value] : entries)
      named.push_back(b.getNamedAttr(name, value));
    return b.getDictionaryAttr(named);
  };

  // Each input goes through the conversion of both the direct and the parameter call. They differ
  // in one row: a parameter reference as callee is refused by the first and taken by the second,
  // while both take a symbol constant. An entry with an unknown name is passed over without an
  // error.
  struct Case {
    const char *name;
    Attribute input;
    // The exact message that the conversion reports, or the empty text when it accepts the input.
    std::string callError;
    std::string callParamError;
  } cases[] = {
      {"not a dictionary", b.getStringAttr("x"),
       "expected DictionaryAttr to set properties",
       "expected DictionaryAttr to set properties"},
      {"symbol callee", dict({{"callee", symbolCallee}}), "", ""},
      {"parameter callee", dict({{"callee", paramCallee}}),
       "Invalid attribute `callee` in property conversion: "
       "#brox.param.decl.ref<\"f\"> : !brox.generator<() -> ()>",
       ""},
      {"untyped callee", dict({{"callee", b.getUnitAttr()}}),
       "Invalid attribute `callee` in property conversion: unit",
       "Invalid attribute `callee` in property conversion: unit"},
      {"wrong tail kind",
       dict({{"callee", symbolCallee}, {"tailKind", b.getI32IntegerAttr(1)}}),
       "Invalid attribute `tailKind` in property conversion: 1 : i32",
       "Invalid attribute `tailKind` in property conversion: 1 : i32"},
      {"unknown entry", dict({{"callee", symbolCallee}, {"other", tail}}), "",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case, so that no property set by an earlier conversion can carry over.
    CallOp::Properties call;
    EXPECT_EQ(diagnose([&](auto emitError) {
                (void)CallOp::setPropertiesFromAttr(call, c.input, emitError);
              }),
              c.callError);
    CallParamOp::Properties param;
    EXPECT_EQ(diagnose([&](auto emitError) {
                (void)CallParamOp::setPropertiesFromAttr(param, c.input,
                                                         emitError);
              }),
              c.callParamError);
  }

  // A missing tail kind stays unset in the record; the dictionary of a
  // record without any property is no dictionary at all.
  CallOp::Properties props;
  ASSERT_TRUE(succeeded(CallOp::setPropertiesFromAttr(
      props, dict({{"callee", symbolCallee}}),
      [&] { return emitError(UnknownLoc::get(&context)); })));
  EXPECT_FALSE(props.tailKind);
  // A null attribute, not an empty dictionary, stands for a record without properties. Callers
  // that read the result as a dictionary have to allow for null.
  EXPECT_EQ(CallOp::getPropertiesAsAttr(&context, CallOp::Properties()),
            Attribute());
  EXPECT_EQ(CallOp::getPropertiesAsAttr(&context, props),
            dict({{"callee", symbolCallee}}));
}

TEST_F(CallOpsTest, CreatedCallsHoldTheirTailKindInTheirDictionary) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  OpBuilder builder = builderAtEnd(*module);
  auto call = CallOp::create(
      builder, builder.getUnknownLoc(),
      symbol("g", signature("!brox.generator<() -> ()>")), ValueRange());
  auto dict =
      dyn_cast_or_null<DictionaryAttr>(call->getPropertiesAsAttribute());
  ASSERT_TRUE(dict);
  // The two entries are the callee and the tail kind. A record converted from a dictionary with
  // only a callee gives back one entry, because the default `none` is filled in when an op is
  // created and not when properties are converted.
  EXPECT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.get("tailKind"), TailKindAttr::get(&context, TailKind::none));
  EXPECT_TRUE(dict.get("callee"));
}

TEST_F(CallOpsTest, InherentAttributesByName) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  auto indirect = Q::Testing::BROXOpsTest::firstOf<CallIndirectOp>(*module);
  ASSERT_TRUE(indirect);
  // The outer optional tells whether the op has an inherent attribute of this name at all; the
  // attribute inside is its value. "callee" gives no value below because an indirect call holds
  // its callee as operand 0 and not as a property.
  std::optional<Attribute> tail = indirect->getInherentAttr("tailKind");
  ASSERT_TRUE(tail.has_value());
  EXPECT_EQ(*tail, TailKindAttr::get(&context, TailKind::tail));
  EXPECT_FALSE(indirect->getInherentAttr("callee").has_value());

  // A value of the wrong kind clears the property; an unknown name changes
  // nothing.
  auto call = firstOf<CallOp>(*module);
  // Kept for comparison, as the callee has to survive the attempt to set an unknown name.
  SymbolConstantAttr callee = call.getCallee();
  call->setInherentAttr(StringAttr::get(&context, "bogus"),
                        Builder(&context).getUnitAttr());
  EXPECT_EQ(call.getCallee(), callee);
  call->setInherentAttr(StringAttr::get(&context, "tailKind"),
                        Builder(&context).getI32IntegerAttr(1));
  EXPECT_FALSE(call.getTailKindAttr());
  call->setInherentAttr(StringAttr::get(&context, "callee"),
                        Builder(&context).getStringAttr("f"));
  // Setting by name reports nothing when the value has the wrong kind. The loss shows only when
  // the op is verified, where the cleared callee counts as missing.
  EXPECT_FALSE(call.getProperties().callee);
  EXPECT_EQ(verifyError(call), "'brox.call' op requires attribute 'callee'");
}

TEST_F(CallOpsTest, IncompleteOpsReportAndPrintWithoutHarm) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  OpBuilder builder = builderAtEnd(*module);
  SmallVector<Type> counts(8, builder.getIndexType());
  struct Case {
    const char *name;
    // cost_of gets its eight results and compile_offload its one, so that the missing attribute is
    // what verification reports and not a wrong result count. The indirect call has no required
    // attribute to miss; its absent callee shows up as a lack of operands.
    SmallVector<Type> results;
    const char *error;
  } cases[] = {
      {"brox.call", {}, "'brox.call' op requires attribute 'callee'"},
      {"brox.call_param",
       {},
       "'brox.call_param' op requires attribute 'callee'"},
      {"brox.call_indirect",
       {},
       "'brox.call_indirect' op expected 1 or more operands, but found 0"},
      {"brox.cost_of", counts, "'brox.cost_of' op requires attribute 'callee'"},
      {"brox.codegen.reachable",
       {},
       "'brox.codegen.reachable' op requires attribute 'cond'"},
      {"brox.compile_offload",
       {builder.getI32Type()},
       "'brox.compile_offload' op requires attribute 'emission_kind'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Building from a bare name and state passes by the typed builders, which would ask for a
    // callee. Creation does not verify, so the incomplete op comes into being.
    OperationState state(builder.getUnknownLoc(), c.name);
    state.addTypes(c.results);
    Operation *op = builder.create(state);
    EXPECT_EQ(verifyError(op), c.error);
    // Printed without verification, the op is written without a crash.
    std::string text;
    llvm::raw_string_ostream os(text);
    // By default the printer verifies an op first and falls back to the generic form when that
    // fails. With assumeVerified the op's own printer runs on the incomplete op, and it has to
    // cope with null properties.
    op->print(os, OpPrintingFlags().assumeVerified());
    EXPECT_TRUE(StringRef(text).contains(c.name)) << text;
    op->erase();
  }

  // A tail kind cleared by name reads as the default.
  auto call = firstOf<CallOp>(*module);
  call->setInherentAttr(StringAttr::get(&context, "tailKind"),
                        builder.getUnitAttr());
  EXPECT_FALSE(call.getTailKindAttr());
  EXPECT_EQ(call.getTailKind(), TailKind::none);
  EXPECT_EQ(verifyError(call), "");
  // The callee follows the op name directly, with no keyword between them: the default tail kind
  // is not spelled out, whether it is set or unset.
  EXPECT_TRUE(StringRef(printedOp(call)).contains("brox.call @f("))
      << printedOp(call);
}

TEST_F(CallOpsTest, PropertiesCompareByTheirAttributes) {
  Attribute raw =
      parseAttr("#brox.param.decl.ref<\"f\"> : !brox.generator<() -> ()>");
  // Both records hold the same uniqued attribute, wrapped once through cast and once through
  // dyn_cast. Equality and hash must depend on the attribute and not on how the wrapper was made,
  // and equal records must hash alike or lookups by hash would miss them.
  CallParamOp::Properties a, b;
  a.callee = cast<TypedAttr>(raw);
  b.callee = dyn_cast<TypedAttr>(raw);
  a.tailKind = b.tailKind = TailKindAttr::get(&context, TailKind::tail);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(CallParamOp::computePropertiesHash(a),
            CallParamOp::computePropertiesHash(b));
  // Only the tail kind differs now and the callee is still shared, so equality has to look at
  // every property.
  b.tailKind = TailKindAttr::get(&context, TailKind::none);
  EXPECT_FALSE(a == b);
}

//===----------------------------------------------------------------------===//
// Traits and interfaces
//===----------------------------------------------------------------------===//

TEST_F(CallOpsTest, TraitsAndInterfacesOfEachOp) {
  auto lookup = [&](StringRef name) {
    std::optional<RegisteredOperationName> op =
        RegisteredOperationName::lookup(name, &context);
    EXPECT_TRUE(op.has_value()) << name.str();
    return *op;
  };
  // One row for each op with what it must have registered. The operand traits exclude each other,
  // so only two of them are columns and the third is worked out in the loop.
  struct Case {
    const char *name;
    bool atLeastOneOperand, variadicOperands, callInterface, generatorUser,
        interpreted;
  } cases[] = {
      {"brox.call_indirect", true, false, false, false, true},
      {"brox.call", false, true, true, true, true},
      {"brox.call_param", false, true, true, true, true},
      {"brox.cost_of", false, false, false, true, true},
      {"brox.codegen.reachable", false, false, false, false, true},
      {"brox.compile_offload", false, false, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RegisteredOperationName op = lookup(c.name);
    EXPECT_EQ(op.hasTrait<OpTrait::AtLeastNOperands<1>::Impl>(),
              c.atLeastOneOperand);
    EXPECT_EQ(op.hasTrait<OpTrait::VariadicOperands>(), c.variadicOperands);
    // An op with neither of the other operand traits must have none. For brox.cost_of both columns
    // are false, which expects ZeroOperands; for brox.call_indirect the first is true, which rules
    // it out.
    EXPECT_EQ(op.hasTrait<OpTrait::ZeroOperands>(),
              !c.atLeastOneOperand && !c.variadicOperands);
    EXPECT_EQ(op.hasInterface<BROXCallOpInterface>(), c.callInterface);
    EXPECT_EQ(op.hasInterface<GeneratorUserOpInterface>(), c.generatorUser);
    EXPECT_EQ(op.hasInterface<BytecodeInterpreterOpInterface>(), c.interpreted);
    EXPECT_TRUE(op.hasInterface<BytecodeOpInterface>());
    // Generic MLIR code must assume unknown effects for an op without this interface. Adding it to
    // one of these ops would change what passes may remove or move.
    EXPECT_FALSE(op.hasInterface<MemoryEffectOpInterface>());
  }
}

TEST_F(CallOpsTest, CallInterfaceAnswers) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  auto call =
      cast<BROXCallOpInterface>(firstOf<CallOp>(*module).getOperation());
  auto param =
      cast<BROXCallOpInterface>(firstOf<CallParamOp>(*module).getOperation());

  EXPECT_TRUE(isa<SymbolConstantAttr>(call.getCallee()));
  EXPECT_EQ(call.getCalleeSymbol(), SymbolRefAttr::get(&context, "f"));
  EXPECT_EQ(call.getArguments().size(), 2u);
  // A parameter callee names no symbol.
  EXPECT_FALSE(param.getCalleeSymbol());
  EXPECT_EQ(param.getArguments().size(), 1u);

  // The answer belongs to the kind of op and not to its callee. The cost query is allowed although
  // its callee is written in the same bracketed form as that of the parameter call, which is not.
  EXPECT_TRUE(
      cast<GeneratorUserOpInterface>(call.getOperation()).isAllowedInFunc());
  EXPECT_FALSE(
      cast<GeneratorUserOpInterface>(param.getOperation()).isAllowedInFunc());
  EXPECT_TRUE(
      cast<GeneratorUserOpInterface>(firstOf<CostOfOp>(*module).getOperation())
          .isAllowedInFunc());

  // setCalleeAttr of a parameter call takes any typed value.
  TypedAttr other = symbol("g", signature("!brox.generator<(i32) -> i64>"));
  // The op remains a parameter call even with a symbol constant as callee. The symbol that was
  // null before is now @g, so getCalleeSymbol() reads the current callee each time and does not
  // remember an earlier answer.
  param.setCalleeAttr(other);
  EXPECT_EQ(param.getCallee(), other);
  EXPECT_EQ(param.getCalleeSymbol(), SymbolRefAttr::get(&context, "g"));
  call.setCalleeAttr(
      symbol("h", signature("!brox.generator<(i32, i64) -> (i32, i64)>")));
  EXPECT_EQ(call.getCalleeSymbol(), SymbolRefAttr::get(&context, "h"));
}

TEST_F(CallOpsTest, ADirectCallTakesOnlyASymbolConstantAsCallee) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  auto call =
      cast<BROXCallOpInterface>(firstOf<CallOp>(*module).getOperation());
  // The type equals that of the call, (i32, i64) -> (i32, i64), so the kind of the attribute is
  // the only thing that can be objected to.
  TypedAttr reference = cast<TypedAttr>(parseAttr(
      "#brox.param.decl.ref<\"f\"> : !brox.generator<(i32, i64) -> (i32, "
      "i64)>"));
  // The statement runs in a child process, which has to die with this message. The call in this
  // process keeps its callee.
  EXPECT_DEATH(call.setCalleeAttr(reference),
               "the callee of 'brox.call' must be a symbol constant");
}

TEST_F(CallOpsTest, CostResultsAreNamedAfterTheCounts) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  auto cost = firstOf<CostOfOp>(*module);
  std::vector<std::string> names;
  // The callback is given each result with its name and only the name is recorded, so the order of
  // the list is the order of the results: "loads" names result 0 and "other" result 7.
  cast<OpAsmOpInterface>(cost.getOperation())
      .getAsmResultNames(
          [&](Value, StringRef name) { names.push_back(name.str()); });
  EXPECT_EQ(names, (std::vector<std::string>{"loads", "stores", "additions",
                                             "comparisons", "divisions",
                                             "multiplications", "multiplyAdds",
                                             "other"}));
}

TEST_F(CallOpsTest, CalleesResolveAgainstTheirDeclarations) {
  OwningOpRef<ModuleOp> module = parseModule(R"mlir(
brox.func @callee(%a: i32) -> i64 {
  %0 = "test.value"() : () -> i64
  brox.return %0 : i64
}
brox.func @caller(%a: i32) {
  %0 = brox.call @callee(%a) : (i32) -> i64
  %1 = brox.call @missing(%a) : (i32) -> i64
  %2 = brox.call @callee(%a) : (i32) -> i32
  brox.return
}
)mlir");
  // Parsing also verifies, and it succeeds although @missing is declared nowhere and the third
  // call expects i32 from a callee that returns i64.
  ASSERT_TRUE(module);
  // The ops do not look their callee up; the callee's own check does.
  std::vector<std::string> found;
  // Symbol tables are built on demand and cached here, so the three lookups share one table. That
  // holds as long as the module's symbols do not change during the walk.
  SymbolTableCollection tables;
  // Calls are visited in text order, and each adds exactly one entry, empty on success. That is
  // why found[1] belongs to the call of @missing.
  module->walk([&](CallOp call) {
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      (void)call.getCallee().verifySymbolUsesIn(*module, tables, call.getLoc());
    });
    found.push_back(errors.empty() ? "" : errors.front());
  });
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], "");
  EXPECT_EQ(found[1], "@missing does not reference a BROX declaration");
  EXPECT_EQ(found[2],
            "symbol use result #0 has type i32 but @callee expected type i64");
}

//===----------------------------------------------------------------------===//
// Inlining preparation
//===----------------------------------------------------------------------===//

TEST_F(CallOpsTest, DirectCallReceivesTheInlinedBodyInALabelledLoop) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  auto call = firstOf<CallOp>(*module);
  IRRewriter rewriter(&context);
  // The scope is created at the rewriter's insertion point, so the caller has to set it to the
  // call first; the loop then lands directly in front of it.
  rewriter.setInsertionPoint(call);
  InlinePreparation prepared =
      cast<BROXCallOpInterface>(call.getOperation()).prepInline(rewriter);
  ASSERT_TRUE(prepared.has_value());

  auto loop = dyn_cast<HLCF::LoopOp>(prepared->first);
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->getNextNode(), call.getOperation());
  EXPECT_EQ(loop.getLoc(), call.getLoc());
  // The loop yields the same types as the call, so its results can stand in for the call's. The
  // call itself is still there after the preparation, and replacing it is left to the caller.
  EXPECT_EQ(loop->getResultTypes(), call->getResultTypes());
  EXPECT_EQ(loop->getNumOperands(), 0u);
  EXPECT_EQ(loop->getAttrOfType<StringAttr>("label"),
            rewriter.getStringAttr("inlined_cf_scope"));

  // Each return of the inlined body becomes a break out of the scope with
  // the same values, where the return was.
  Region &body = loop->getRegion(0);
  // A second block gives the body two places to return from, as an inlined callee with branches
  // would have. The loop copes with a region that starts out empty as well as with one that
  // already has a block.
  while (body.getBlocks().size() < 2)
    body.emplaceBlock();
  SmallVector<Value> values(call.getArguments());
  // The second return passes (%y, %x) where the first passes (%x, %y). A conversion that reused
  // the call's arguments or the first return's values would be noticed.
  std::reverse(values.begin(), values.end());
  struct Return {
    Block *block;
    SmallVector<Value> values;
    // Each return has a location of its own, which its break must take over in place of the
    // call's.
    Location loc;
  } returns[] = {
      {&body.front(), SmallVector<Value>(call.getArguments()),
       NameLoc::get(rewriter.getStringAttr("first"))},
      {&body.back(), values, NameLoc::get(rewriter.getStringAttr("second"))},
  };
  for (const Return &r : returns) {
    rewriter.setInsertionPointToEnd(r.block);
    // The second half of the preparation is the conversion to be run on each return. It replaces
    // the op it is given, so the new return must not be used after this line.
    prepared->second(ReturnOp::create(rewriter, r.loc, r.values));
  }
  for (const Return &r : returns) {
    // Exactly one op in the block means that the break took the place of the return and was not
    // added beside it.
    ASSERT_EQ(r.block->getOperations().size(), 1u);
    auto exit = dyn_cast<HLCF::BreakOp>(r.block->getTerminator());
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit.getLoc(), r.loc);
    EXPECT_EQ(SmallVector<Value>(exit->getOperands()), r.values);
    EXPECT_EQ(exit->getAttrOfType<StringAttr>("label"),
              rewriter.getStringAttr("inlined_cf_scope"));
  }
}

TEST_F(CallOpsTest, ParameterCallPreparesNothing) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  auto param = firstOf<CallParamOp>(*module);
  Block *block = param->getBlock();
  // The block size is taken beforehand, because declining must also leave no half-made scope
  // behind in front of the call.
  size_t before = block->getOperations().size();
  IRRewriter rewriter(&context);
  rewriter.setInsertionPoint(param);
  EXPECT_FALSE(cast<BROXCallOpInterface>(param.getOperation())
                   .prepInline(rewriter)
                   .has_value());
  EXPECT_EQ(block->getOperations().size(), before);
}

//===----------------------------------------------------------------------===//
// Callee concretisation
//===----------------------------------------------------------------------===//

TEST_F(CallOpsTest, ConcretizingADirectCallChangesItInPlace) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  auto call = firstOf<CallOp>(*module);
  SmallVector<Value> operands(call->getOperands());
  SymbolConstantAttr concrete =
      symbol("f_0", signature("!brox.generator<(i32, i64) -> (i32, i64)>"));

  RecordingListener listener = concretize(call, concrete);
  // The same op is still there, so pointers and results held elsewhere stay valid. A rewrite in
  // place must still be announced, which the listener's single `modified` entry shows.
  EXPECT_EQ(firstOf<CallOp>(*module), call);
  EXPECT_EQ(call.getCallee(), concrete);
  EXPECT_EQ(call.getTailKind(), TailKind::musttail);
  EXPECT_EQ(SmallVector<Value>(call->getOperands()), operands);
  EXPECT_EQ(listener.modified, std::vector<Operation *>{call.getOperation()});
  EXPECT_TRUE(listener.inserted.empty());
}

TEST_F(CallOpsTest, ConcretizingAParameterCallKeepsItsTailKind) {
  OwningOpRef<ModuleOp> module = parseModule(R"mlir(
"test.body"() ({
  %x = "test.value"() : () -> i32
  %0 = brox.call_param musttail[(i32) -> i64: f](%x) {note}
  "test.use"(%0) : (i64) -> ()
  "test.end"() : () -> ()
}) : () -> ()
)mlir");
  ASSERT_TRUE(module);
  auto param = firstOf<CallParamOp>(*module);
  // The location and the operand are read before the rewrite, which erases the parameter call and
  // leaves `param` pointing at nothing.
  Location loc = param.getLoc();
  Value x = valueOf(*module, 0);
  SymbolConstantAttr concrete =
      symbol("f_0", signature("!brox.generator<(i32) -> i64>"));

  RecordingListener listener = concretize(param, concrete);
  EXPECT_FALSE(firstOf<CallParamOp>(*module));
  auto call = firstOf<CallOp>(*module);
  ASSERT_TRUE(call);
  EXPECT_EQ(call.getCallee(), concrete);
  EXPECT_EQ(call.getTailKind(), TailKind::musttail);
  EXPECT_EQ(call.getLoc(), loc);
  EXPECT_EQ(SmallVector<Value>(call->getOperands()), SmallVector<Value>{x});
  // The single use has moved from the old result to the new one, so "test.use" now reads the
  // direct call.
  ASSERT_TRUE(call->getResult(0).hasOneUse());
  EXPECT_EQ((*call->getResult(0).getUsers().begin())->getName().getStringRef(),
            "test.use");
  EXPECT_EQ(listener.inserted, std::vector<std::string>{"brox.call"});
  EXPECT_EQ(listener.replaced, std::vector<std::string>{"brox.call_param"});
  EXPECT_EQ(verifyError(call), "");
}

TEST_F(CallOpsTest, ConcretizingACostQueryReplacesOnlyItsCallee) {
  OwningOpRef<ModuleOp> module = parseModule(R"mlir(
"test.body"() ({
  %0:8 = brox.cost_of[() -> (): f]
  "test.use"(%0#7) : (index) -> ()
  "test.end"() : () -> ()
}) : () -> ()
)mlir");
  ASSERT_TRUE(module);
  auto cost = firstOf<CostOfOp>(*module);
  // This is result 7, the one that "test.use" takes as %0#7. It must be the same value with the
  // same use afterwards, which holds only if the query is changed in place and not built anew.
  Value other = cost.getOther();
  SymbolConstantAttr concrete =
      symbol("f_0", signature("!brox.generator<() -> ()>"));

  RecordingListener listener = concretize(cost, concrete);
  EXPECT_EQ(firstOf<CostOfOp>(*module), cost);
  EXPECT_EQ(cost.getCallee(), concrete);
  EXPECT_EQ(cost.getOther(), other);
  EXPECT_TRUE(other.hasOneUse());
  EXPECT_EQ(listener.modified, std::vector<Operation *>{cost.getOperation()});
}

//===----------------------------------------------------------------------===//
// Interpretation
//===----------------------------------------------------------------------===//

TEST_F(CallOpsTest, ParameterCallIsRefusedByTheConcreteInterpreter) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  auto param = firstOf<CallParamOp>(*module);
  OpBytecodeGenerator hooks =
      cast<BytecodeInterpreterOpInterface>(param.getOperation())
          .getBytecodeGenerator();
  // The hook has to exist even though the op cannot be interpreted: it is what turns an attempt
  // into an error at the call's location.
  ASSERT_TRUE(hooks.interpret);
  Q::Testing::InertInterpreterState state(&context, TargetInfoAttr());
  // A null attribute stands for the value of the single argument. The refusal must come without
  // looking at it, since there is nothing in it to read.
  ErrorTreeOrSuccess result =
      hooks.interpret(param, {Attribute()}, nullptr, state);
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(result.getError()->getMessage(),
            "cannot interpret brox.call_param in concrete code");
  EXPECT_EQ(result.getError()->getLocation(), param.getLoc());
}

//===----------------------------------------------------------------------===//
// Bytecode
//===----------------------------------------------------------------------===//

/// One op of each kind with properties, each with properties of its own so
/// that the writer keeps one properties entry per op, in op order.
constexpr llvm::StringLiteral kOnePerKind = R"mlir(
"test.body"() ({
  %x = "test.value"() : () -> i32
  %c = "test.value"() : () -> !brox.generator<(i32) -> i64>
  %0 = brox.call tail @f(%x) : (i32) -> i64
  %1 = brox.call_param[(i32) -> i64: f](%x)
  %2 = brox.call_indirect musttail %c(%x) : (i32) -> i64
  %3:8 = brox.cost_of[(i32) -> i64: g]
  brox.codegen.reachable <c>, "m"
  %4 = brox.compile_offload<t, 3, "", "", :(i32) -> i64 @f> : i32
  "test.end"() : () -> ()
}) : () -> ()
)mlir";

/// The entries of a properties section, and the section made again.
struct PropertiesEntries {
  // Raw bytes of each entry, copied out of the section so that they stay valid after it is changed
  // or gone.
  std::vector<std::string> entries;

  // A section is a count followed by that many entries, each a size and then its bytes. The two
  // entries "ab" and "" are thus stored as count 2, size 2, the bytes a and b, and size 0. A
  // number or an entry that runs past the end gives no value.
  static std::optional<PropertiesEntries> split(llvm::StringRef section) {
    BytecodeCursor cursor(llvm::ArrayRef<uint8_t>(
        reinterpret_cast<const uint8_t *>(section.data()), section.size()));
    uint64_t count;
    if (!cursor.readVarInt(count))
      return std::nullopt;
    PropertiesEntries parts;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t size;
      llvm::ArrayRef<uint8_t> data;
      if (!cursor.readVarInt(size) || !cursor.readBytes(size, data))
        return std::nullopt;
      parts.entries.emplace_back(reinterpret_cast<const char *>(data.data()),
                                 data.size());
    }
    // Bytes left over after the last entry mean that the section was not understood, and joining
    // the entries again would silently drop them.
    if (!cursor.empty())
      return std::nullopt;
    return parts;
  }

  // The count and all sizes are written from the current entries. An entry replaced by a shorter
  // or longer one still gives a well-formed section, so the damage stays inside that entry and
  // reaches the op's own property reader.
  std::string join() const {
    std::string section;
    Q::Testing::appendVarInt(section, entries.size());
    for (const std::string &entry : entries) {
      Q::Testing::appendVarInt(section, entry.size());
      section += entry;
    }
    return section;
  }
};

// Takes a bytecode file apart once and puts it together again with one properties entry exchanged.
// splitFile has to succeed before readWith is used, as it fills the two fields that readWith
// copies from.
class CallOpsBytecodeTest : public CallOpsTest {
protected:
  /// Writes the module `text` spells and takes the file apart.
  void splitFile(llvm::StringRef text) {
    OwningOpRef<ModuleOp> module = parseModule(text);
    // A failed assertion leaves only this helper and not the test that called it. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with empty parts.
    ASSERT_TRUE(module);
    std::optional<Q::Testing::BytecodeFileParts> parts =
        Q::Testing::BytecodeFileParts::split(bytecodeOf(*module));
    ASSERT_TRUE(parts);
    std::string *section = parts->find(bytecode::Section::kProperties);
    ASSERT_TRUE(section);
    std::optional<PropertiesEntries> entries =
        PropertiesEntries::split(*section);
    ASSERT_TRUE(entries);
    // `section` points into `parts`, so the parts are moved only after the entries have been
    // copied out. The fields are set together at the end and stay as they were if any step above
    // fails.
    file = std::move(*parts);
    props = std::move(*entries);
  }

  /// Reads the file with properties entry `index` replaced by `entry`.
  std::pair<OwningOpRef<Operation *>, std::vector<std::string>>
  readWith(unsigned index, std::string entry) {
    // Both the entries and the file parts are copied, so each reading starts from the intact file
    // and damage does not add up. The index must be below the number of entries, as it is not
    // checked.
    PropertiesEntries damaged = props;
    damaged.entries[index] = std::move(entry);
    Q::Testing::BytecodeFileParts parts = file;
    *parts.find(bytecode::Section::kProperties) = damaged.join();
    return readBytecode(parts.join());
  }

  Q::Testing::BytecodeFileParts file;
  PropertiesEntries props;
};

TEST_F(CallOpsBytecodeTest, EveryOpReadsBackAsItWasWritten) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  auto [again, errors] = readBytecode(bytecodeOf(*module));
  ASSERT_TRUE(again) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(printedOp(again.get()), printedOp(*module));
  // The text alone would miss some differences, such as a tail kind that is unset against one that
  // is `none`, which print alike. This comparison covers the properties as well. Values are not
  // compared because the two modules define their own, and locations are left out.
  EXPECT_TRUE(OperationEquivalence::isEquivalentTo(
      again.get(), module->getOperation(),
      OperationEquivalence::ignoreValueEquivalence, nullptr,
      OperationEquivalence::IgnoreLocations));
}

TEST_F(CallOpsBytecodeTest, EveryTruncationIsAnError) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  expectEveryTruncationFails(bytecodeOf(*module));
}

TEST_F(CallOpsBytecodeTest, EveryDamagedByteIsHandled) {
  OwningOpRef<ModuleOp> module = parseModule(kOnePerKind);
  ASSERT_TRUE(module);
  // The helper reads the whole file again up to eight times for every byte in it, so the cost
  // grows quickly with the size of the module text.
  expectDamagedBytesHandled(bytecodeOf(*module));
}

TEST_F(CallOpsBytecodeTest, DamagedPropertiesAreErrors) {
  ASSERT_NO_FATAL_FAILURE(splitFile(kOnePerKind));

  // An odd reference points past the table whether it is read as a plain
  // or as an optional reference.
  std::string farReference;
  // The value written is 200001. Read as a plain reference it is index 200001; read as an optional
  // one, the low bit says that an attribute is present and the rest gives index 100000. This small
  // module has far fewer attributes than either.
  Q::Testing::appendVarInt(farReference, (100000 << 1) | 1);
  for (unsigned i = 0; i < props.entries.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const std::string &entry = props.entries[i];
    // An empty entry has nothing to cut and no first reference to replace; substr(1) on it would
    // be out of range.
    if (entry.empty())
      continue;
    // Every entry cut short, and every entry whose first reference points
    // past the attribute table.
    for (size_t size = 0; size < entry.size(); ++size) {
      // The lengths run from zero up to one byte less than the whole, so the intact entry is not
      // among them.
      auto [op, errors] = readWith(i, entry.substr(0, size));
      EXPECT_FALSE(op) << "entry cut to " << size << " bytes read back";
      EXPECT_FALSE(errors.empty());
    }
    // The far reference takes the place of the first byte and the rest follows unchanged. This
    // counts on the first reference filling a single byte, which holds while the module has few
    // attributes; a longer one would leave its tail behind as stray data.
    auto [op, errors] = readWith(i, farReference + entry.substr(1));
    EXPECT_FALSE(op) << "a reference past the attribute table read back";
    EXPECT_FALSE(errors.empty());
  }
}

TEST_F(CallOpsBytecodeTest, APropertyOfTheWrongKindIsNamed) {
  ASSERT_NO_FATAL_FAILURE(splitFile(kOnePerKind));

  // Each entry read in place of each other: whatever reads back verifies
  // and prints without harm, and a callee of the wrong kind is named.
  bool namedCallee = false;
  // Every ordered pair is tried, so n entries give n * (n - 1) readings, or 30 for six entries.
  // Each foreign entry is well formed in itself, which gets past the checks on sizes and indices
  // to those on the kind of attribute.
  for (unsigned to = 0; to < props.entries.size(); ++to) {
    for (unsigned from = 0; from < props.entries.size(); ++from) {
      if (from == to)
        continue;
      auto [op, errors] = readWith(to, props.entries[from]);
      // The message looked for arises when the parameter call's entry is read as that of the
      // direct call, whose callee must be a symbol constant. Other pairs may fail with other
      // messages or not at all, so the matches are only gathered here.
      for (const std::string &error : errors)
        namedCallee |= StringRef(error).contains(
            "expected Q::BROX::SymbolConstantAttr, but got: "
            "#brox.param.decl.ref<\"f\">");
      // Reading back is no promise of a valid op, for a swapped entry may hold attributes of the
      // right class with an unsuitable type. Printing is asked only of what the verifier accepts.
      if (op && verifyError(op.get()).empty())
        EXPECT_FALSE(printedOp(op.get()).empty());
    }
  }
  // Without this, the loops would also pass if no swap ever led to an error about the callee.
  EXPECT_TRUE(namedCallee);
}

} // namespace
