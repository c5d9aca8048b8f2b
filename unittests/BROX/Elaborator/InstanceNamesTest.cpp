//===- InstanceNamesTest.cpp - Names of symbols, types and instances ------===//
//
// The linkage names compile-time code sees (through thunks, linkage names
// and GPU sanitising), source names, the printed names of types with their
// parameter values, and the type predicates, over a module of generators and
// a table of instances standing in for the elaboration graph.
//
//===----------------------------------------------------------------------===//

#include "EvaluatorTestContext.h"

#include "BROX/Elaborator/InstanceNames.h"
#include "BROX/Elaborator/LinkageNames.h"
#include "BROX/Support/SymbolSanitizer.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/SymbolTable.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// The generators differ in what names them. `plain` has a source name but no linkage name, `named`
// a fixed linkage name, `mangled` one with the mangling flag set, and `unresolved` one that refers
// to `k`, which is not among its parameters. The thunks chain from `thunk2` over `thunk` to
// `named<5>`, `loop` forwards to itself, `no_callee` has an integer where a function belongs, and
// the expression of `failing_thunk` asks for a define that the fixture's empty environment lacks.
// Changing a name or parameter here changes the expected strings below.
constexpr llvm::StringLiteral kModule = R"mlir(
  brox.struct.generator @"std::builtin::simd::SIMD"<dtype: !brox.dtype, size: index> : !brox.type = !brox.struct_inst<"std::builtin::simd::SIMD"(x: index)> {
  }
  brox.struct.generator @"my::mod::Pair"<T: !brox.type, n: index> : !brox.type = !brox.struct_inst<"my::mod::Pair"(a: i32)> {
  }
  brox.struct.generator @"my::Unit" = !brox.struct_inst<"my::Unit"(x: index)> {
  }
  brox.generator @plain<n: index>() attributes {sourceName = "plain_src"} {
    brox.return
  }
  brox.generator @named<n: index>() attributes {linkageName = #brox.linkage_name<"named" : !brox.string, false>} {
    brox.return
  }
  brox.generator @mangled<n: index>() attributes {linkageName = #brox.linkage_name<"m" : !brox.string, true>} {
    brox.return
  }
  brox.generator @unresolved<n: index>() attributes {linkageName = #brox.linkage_name<#brox.param.decl.ref<"k"> : !brox.string, false>} {
    brox.return
  }
  brox.generator @thunk() attributes {brox.transparent_thunk_callee_expr = #brox.symbol.constant<@named<5>> : !brox.generator<() -> ()>} {
    brox.return
  }
  brox.generator @thunk2() attributes {brox.transparent_thunk_callee_expr = #brox.symbol.constant<@thunk> : !brox.generator<() -> ()>} {
    brox.return
  }
  brox.generator @no_callee() attributes {brox.transparent_thunk_callee_expr = 3 : index} {
    brox.return
  }
  brox.generator @failing_thunk() attributes {brox.transparent_thunk_callee_expr = #brox.param.expr<get_env, "MISSING" : !brox.string> : index} {
    brox.return
  }
  brox.generator @loop() attributes {brox.transparent_thunk_callee_expr = #brox.symbol.constant<@loop> : !brox.generator<() -> ()>} {
    brox.return
  }
)mlir";

// Pairs the parsed generators with a hand-filled table of instances, and turns results into plain
// strings so that the tests can compare success, null and failure in one table.
class InstanceNamesTest : public Testing::DialectTestFixture {
protected:
  // The initialisers rely on member order: `state` is built from `target`, and `evaluator` takes
  // the address of `state`.
  InstanceNamesTest()
      : target(parseTarget("x86_64-unknown-linux-gnu")),
        gpu(parseTarget("nvptx64-nvidia-cuda")), state(target),
        evaluator(cast<EnvAttr>(parseAttr("#brox.env<{}>")), &context, &state) {
    module = parseModule(kModule);
    // The evaluator looks generators up in this module, which the fixture owns and, being declared
    // earlier, destroys after the evaluator.
    evaluator.setModule(*module);
    auto simdGen = generator("std::builtin::simd::SIMD");
    auto pairGen = generator("my::mod::Pair");
    auto unitGen = generator("my::Unit");
    // Values follow the order of the generator's parameters, here `dtype` and then `size`.
    evaluator.addInstance("simd_f32_4", simdGen, {dtypeF32(), index(4)});
    evaluator.addInstance("unit", unitGen, {});
    // Instances refer to one another by symbol alone, so a value may name an instance that is
    // added later, is never added, or is the very one being added.
    evaluator.addInstance("pair", pairGen,
                          {typeValueOf(instance("unit")), index(3)});
    evaluator.addInstance("pair_of_ref", pairGen,
                          {pointerTo(instance("unit")), index(0)});
    // This instance is in the table but comes from a function generator, which tells "not there"
    // apart from "there, but no struct" in the tests.
    evaluator.addInstance("not_a_struct", generator("plain"), {index(1)});
    // No instance called `nothing` is ever added, so the pointer's element cannot be named.
    evaluator.addInstance("pair_of_unknown", pairGen,
                          {pointerTo(instance("nothing")), index(1)});
    evaluator.addInstance("pair_of_function", pairGen,
                          {typeValueOf(instance("not_a_struct")), index(1)});
    // A value that leads back to its own instance: naming it would recurse without end unless the
    // evaluator notices the cycle.
    evaluator.addInstance("pair_of_itself", pairGen,
                          {typeValueOf(instance("pair_of_itself")), index(2)});
    // Puts the missing instance two levels down: this one names `pair_of_unknown`, which in turn
    // points to `nothing`.
    evaluator.addInstance("pair_of_pair_of_unknown", pairGen,
                          {typeValueOf(instance("pair_of_unknown")), index(3)});
  }

  // Runs while the members are still being initialised, so it may rely on the base fixture only.
  TargetInfoAttr parseTarget(llvm::StringRef triple) {
    return cast<TargetInfoAttr>(
        parseAttr("#Q.target<triple = \"" + triple.str() +
                  "\", arch = \"\", data_layout = \"e-m:e-i64:64\">"));
  }
  // The name must be one from `kModule`, since the cast does not accept the null of a failed
  // lookup. A name such as my::Unit is one flat symbol, not a path of nested ones.
  GeneratorOpInterface generator(llvm::StringRef name) {
    return cast<GeneratorOpInterface>(
        SymbolTable::lookupSymbolIn(*module, name));
  }
  TypedAttr index(int64_t value) {
    return IntegerAttr::get(IndexType::get(&context), value);
  }
  TypedAttr dtypeF32() {
    return cast<TypedAttr>(
        parseAttr("#brox.dtype.constant<f32> : !brox.dtype"));
  }
  // Builds a reference without consulting the table, so `instance("nothing")` is a valid attribute
  // that fails only when something resolves it. The symbol is written unquoted and so has to be a
  // plain identifier.
  TypeInstanceRefAttr instance(llvm::StringRef symbol) {
    return cast<TypeInstanceRefAttr>(
        parseAttr("#brox.instref<@" + symbol.str() + "> : !brox.type"));
  }
  // Wraps the reference as a type value. The i32 beside it appears in none of the expected names,
  // which come from the reference.
  TypedAttr typeValueOf(TypeInstanceRefAttr ref) {
    return cast<TypedAttr>(parseAttr("#brox.type<!brox.typevalue<" +
                                     Testing::printed(ref) +
                                     ">, i32> : !brox.type"));
  }
  // Like typeValueOf but behind a pointer, which the printed names show as ref[...].
  TypedAttr pointerTo(TypeInstanceRefAttr ref) {
    return cast<TypedAttr>(parseAttr(
        "#brox.type<!brox.pointer<!brox.typevalue<" + Testing::printed(ref) +
        ">>, !brox.pointer<i32>> : "
        "!brox.type"));
  }
  /// The function constant naming `symbol` with `values` bound.
  SymbolConstantAttr function(llvm::StringRef symbol,
                              std::vector<TypedAttr> values = {},
                              std::vector<Type> unbound = {}) {
    // The constants share the body of a function without arguments or results, whatever the named
    // generator declares, as these tests are about symbols and parameters.
    FuncType body =
        FuncTypeGeneratorType(
            cast<GeneratorType>(parseType("!brox.generator<() -> ()>")))
            .getBody();
    // `unbound` goes into the type as inputs still open, `values` into the constant as those
    // already bound. Nothing here compares either with the generator, so function("ghost") can
    // name a symbol the module lacks.
    return SymbolConstantAttr::get(
        FlatSymbolRefAttr::get(&context, symbol),
        FuncTypeGeneratorType::get(unbound, body, nullptr), values);
  }

  /// The name, "<null>" for none, or "error: " and the message.
  std::string mangledName(TypedAttr func, bool sanitize = false) {
    // The last argument is the operator name that the evaluator's own messages start with. Errors
    // come back in the variant and do not pass through the evaluator's handler.
    SmartVariant<ErrorTree, StringAttr> name = evaluator.evaluateMangledName(
        func, sanitize, UnknownLoc::get(&context), "get_linkage_name");
    if (name.is<ErrorTree>())
      return "error: " + name.get<ErrorTree>().getMessage().str();
    // A null string is a third outcome besides name and error: the query worked but there is no
    // name to give.
    StringAttr text = name.get<StringAttr>();
    return text ? text.getValue().str() : "<null>";
  }
  /// The printed value, or "<failed>" and the errors reported.
  std::string printValue(TypedAttr value, bool qualified = false) {
    std::string text;
    llvm::raw_string_ostream os(text);
    // The value is printed with a null declaration. On failure, anything already written to `text`
    // is dropped in favour of the errors.
    if (failed(
            evaluator.printParamValue(os, ParamDeclAttr(), value, qualified)))
      return failedWithErrors();
    return text;
  }
  /// The name of the instance `symbol`, or "<failed>" and the errors.
  std::string instanceName(llvm::StringRef symbol, bool qualified = false) {
    FailureOr<std::string> name =
        evaluator.stringifyTypeInstanceRef(instance(symbol), qualified);
    return failed(name) ? failedWithErrors() : *name;
  }
  std::string failedWithErrors() {
    std::string text = "<failed>";
    for (const std::string &error : evaluator.errors)
      text += " " + error;
    // Cleared so that the next case of a table starts with no errors. A test that inspects
    // `errors` itself must do so before calling a helper that ends up here.
    evaluator.errors.clear();
    return text;
  }
  /// A string result, "<null>" for a null one, or "<failed>" and the
  /// errors reported.
  std::string textOf(FailureOr<TypedAttr> result) {
    if (failed(result))
      return failedWithErrors();
    // Success with a null value must be told apart before the casts below, which need an
    // attribute.
    if (!*result)
      return "<null>";
    // The type predicates answer with an i1 constant, which MLIR treats as a BoolAttr. It has to
    // be tried first because the cast below accepts strings alone.
    if (auto boolean = dyn_cast<BoolAttr>(*result))
      return boolean.getValue() ? "true" : "false";
    return cast<StringAttr>(*result).getValue().str();
  }

  TargetInfoAttr target;
  // Passed in queries only; the evaluator itself is set up for the x86-64 target.
  TargetInfoAttr gpu;
  OwningOpRef<ModuleOp> module;
  // The evaluator keeps using this state through a pointer, so it is declared first and destroyed
  // last of the two.
  Testing::InertInterpreterState state;
  Testing::EvaluatorTestContext evaluator;
};

TEST_F(InstanceNamesTest, MangledNames) {
  // Without a linkage name, the instance is called by its symbol followed by its parameters as
  // name=value, here `n` bound to 3.
  std::string plain = mangledName(function("plain", {index(3)}));
  EXPECT_EQ(plain, "plain,n=3");
  // Sanitising works on the finished name, so the expectation is computed from `plain` and not
  // spelled out.
  EXPECT_EQ(
      mangledName(function("plain", {index(3)}), /*sanitize=*/true),
      sanitizeSymbolToAlnum(StringAttr::get(&context, plain), 32).getValue());
  // The value 5 leaves no trace, since the flag of this linkage name is false: instances of
  // `named` with other values would get the same name.
  EXPECT_EQ(mangledName(function("named", {index(5)})), "named");

  // A mangled linkage name tells instances apart by their parameters.
  std::string m1 = mangledName(function("mangled", {index(1)}));
  std::string m2 = mangledName(function("mangled", {index(2)}));
  // The expectation goes through applyLinkageName with the unmangled instance name "mangled,n=1",
  // so the test does not depend on how the suffix is spelled.
  EXPECT_EQ(m1,
            applyLinkageName(StringAttr::get(&context, "m"),
                             LinkageNameAttr::get(&context, "m", true), false,
                             "mangled,n=1", FunctionType::get(&context, {}, {}))
                .getValue());
  EXPECT_NE(m1, m2);
  // The same parameters must give the same name again, as a symbol is referred to by names
  // computed separately.
  EXPECT_EQ(m1, mangledName(function("mangled", {index(1)})));

  struct Case {
    const char *what;
    TypedAttr func;
    const char *expected;
  };
  // A thunk takes the name of the function at the end of its chain: `thunk2` leads to `thunk`,
  // then to `named<5>`, which gives "named". A missing callee is null and no error, while a cycle
  // is an error. The newline after "got ghost" and "got my::Unit" belongs to the message.
  const Case cases[] = {
      {"a thunk", function("thunk"), "named"},
      {"a thunk of a thunk", function("thunk2"), "named"},
      {"a thunk without a callee", function("no_callee"), "<null>"},
      {"a thunk that forwards to itself", function("loop"),
       "error: 'get_linkage_name' transparent thunk 'loop' forwards to "
       "itself"},
      {"a function value that is none", index(1),
       "error: 'get_linkage_name' function argument did not resolve to a "
       "concrete function"},
      {"unbound inputs", function("plain", {}, {IndexType::get(&context)}),
       "error: 'get_linkage_name' function is not fully bound: plain "
       "missing 1 parameter binding(s)"},
      {"no generator", function("ghost"),
       "error: 'get_linkage_name' expected a valid generator reference, but "
       "got ghost\n"},
      {"a struct generator", function("my::Unit"),
       "error: 'get_linkage_name' expected a valid generator reference, but "
       "got my::Unit\n"},
      {"a linkage name that is no string", function("unresolved", {index(1)}),
       "error: 'get_linkage_name' failed to resolve linkage name for "
       "'unresolved'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mangledName(c.func), c.expected);
  }
  // The thunk's error channel is its own: nothing reached the evaluator's.
  EXPECT_TRUE(evaluator.errors.empty());
}

TEST_F(InstanceNamesTest, AThunkPassesOnTheErrorOfItsCalleeExpression) {
  Location outer = UnknownLoc::get(&context);
  Location at = FileLineColLoc::get(&context, "thunk.zarn", 4, 2);
  evaluator.setErrorLoc(outer);
  auto gen = cast<GeneratorOp>(generator("failing_thunk").getOperation());
  // The outer optional is empty for a generator that is no thunk. Otherwise the variant holds the
  // callee or the error met while evaluating its expression.
  std::optional<SmartVariant<ErrorTree, SymbolConstantAttr>> callee =
      evaluator.resolveTransparentThunkCallee(gen, function("failing_thunk"),
                                              at);
  ASSERT_TRUE(callee && callee->is<ErrorTree>());
  EXPECT_EQ(callee->get<ErrorTree>().getMessage(),
            "define 'MISSING' does not exist, please provide it via -D");
  // The error carries the location handed to the call and not `outer`, the evaluator's location at
  // the time, which is why the two differ here.
  EXPECT_EQ(callee->get<ErrorTree>().getLocation(), at);
  // The evaluator's own handler and location are back.
  EXPECT_EQ(evaluator.getErrorLoc(), outer);
  // If the call had left its own handler in place, this report would not reach `errors`.
  evaluator.report("after");
  EXPECT_EQ(evaluator.errors, std::vector<std::string>{"after"});
  evaluator.errors.clear();
  // A generator that is no thunk has no callee to resolve.
  EXPECT_FALSE(evaluator.resolveTransparentThunkCallee(
      cast<GeneratorOp>(generator("plain").getOperation()),
      function("plain", {index(1)}), at));
  // The message of the callee expression is passed on as it is, without the 'get_linkage_name'
  // prefix that the evaluator's own errors have.
  EXPECT_EQ(mangledName(function("failing_thunk")),
            "error: define 'MISSING' does not exist, please provide it via "
            "-D");
}

TEST_F(InstanceNamesTest, GetLinkageNameSanitisesOnGPUTargets) {
  Type stringType = StringType::get(&context);
  // The target is part of the query, and it decides on sanitising: the same evaluator gives the
  // plain name for one target and the sanitised one for the other.
  auto query = [&](TargetInfoAttr forTarget, TypedAttr func) {
    return GetLinkageNameAttr::get(
        &context, TargetParamAttr::get(&context, forTarget), func, stringType);
  };
  SymbolConstantAttr plain = function("plain", {index(3)});
  EXPECT_EQ(textOf(evaluator.evaluateGetLinkageNameAttr(query(target, plain))),
            "plain,n=3");
  std::string onGPU =
      textOf(evaluator.evaluateGetLinkageNameAttr(query(gpu, plain)));
  EXPECT_EQ(onGPU,
            sanitizeSymbolToAlnum(StringAttr::get(&context, "plain,n=3"), 32)
                .getValue());
  FailureOr<TypedAttr> typed =
      evaluator.evaluateGetLinkageNameAttr(query(target, plain));
  ASSERT_TRUE(succeeded(typed) && *typed);
  // The result must have the string type the query asks for, not merely the right text.
  EXPECT_EQ(typed->getType(), stringType);
  // A thunk without a callee still succeeds with a null value, so a caller has to check for null
  // as well as for failure.
  EXPECT_EQ(textOf(evaluator.evaluateGetLinkageNameAttr(
                query(target, function("no_callee")))),
            "<null>");
  // Unlike evaluateMangledName, this entry point sends the error to the evaluator's handler, where
  // textOf picks it up.
  EXPECT_EQ(textOf(evaluator.evaluateGetLinkageNameAttr(
                query(target, function("ghost")))),
            "<failed> 'get_linkage_name' expected a valid generator "
            "reference, but got ghost\n");
}

TEST_F(InstanceNamesTest, GetSourceName) {
  Type stringType = StringType::get(&context);
  auto query = [&](TypedAttr func) {
    return GetSourceNameAttr::get(&context, func, stringType);
  };
  EXPECT_EQ(textOf(evaluator.evaluateGetSourceNameAttr(
                query(function("plain", {index(1)})))),
            "plain_src");
  // There is no fallback: the symbol and the linkage name `named` are both at hand, yet a missing
  // source name is an error.
  EXPECT_EQ(textOf(evaluator.evaluateGetSourceNameAttr(
                query(function("named", {index(1)})))),
            "<failed> function 'named' has no source name");
  EXPECT_EQ(textOf(evaluator.evaluateGetSourceNameAttr(query(index(1)))),
            "<failed> 'get_source_name' function argument did not resolve "
            "to a concrete function");
  // An absent symbol and a struct generator give the same message, here without the newline that
  // the linkage name's version ends in.
  for (const char *name : {"ghost", "my::Unit"})
    EXPECT_EQ(
        textOf(evaluator.evaluateGetSourceNameAttr(query(function(name)))),
        std::string("<failed> 'get_source_name' expected a valid "
                    "generator reference, but got ") +
            name);
}

TEST_F(InstanceNamesTest, PrintedParameterValues) {
  struct Case {
    const char *what;
    TypedAttr value;
    bool qualified;
    const char *expected;
  };
  auto parsed = [&](llvm::StringRef text) {
    return cast<TypedAttr>(parseAttr(text));
  };
  // A value with no readable form prints as "<unprintable>" and still succeeds, so one such
  // parameter does not spoil a whole type name. An i1 prints as a truth value and not as a number.
  // Memory prints as text only if its blob is marked as a string, and then as the whole blob,
  // although the pointer in that case is at offset 1.
  const Case cases[] = {
      {"a dtype", dtypeF32(), false, "DType.float32"},
      {"a qualified dtype", dtypeF32(), true,
       "std.builtin.dtype.DType.float32"},
      {"true", BoolAttr::get(&context, true), false, "True"},
      {"false", BoolAttr::get(&context, false), false, "False"},
      {"an integer", index(42), false, "42"},
      {"none", parsed("#brox.none : !brox.none"), false, "None"},
      {"unbound", parsed("#brox.unbound : index"), false, "?"},
      {"a one-element boolean SIMD",
       parsed("#brox<simd true> : "
              "!brox.scalar<bool>"),
       false, "True"},
      {"a float", FloatAttr::get(Float32Type::get(&context), 1.5), false,
       "<unprintable>"},
      {"a struct", StructAttr::get({index(1), BoolAttr::get(&context, true)}),
       false, "{1, True}"},
      {"an instance", typeValueOf(instance("unit")), false, "my.Unit"},
      {"a reference to an instance", pointerTo(instance("unit")), false,
       "ref[my.Unit]"},
      {"another type", parsed("#brox.type<i32, i32> : !brox.type"), false,
       "<unprintable>"},
      {"a string in memory",
       parsed("#interp.memref<{[(#interp.memory_handle<1, \"ab\" string>, "
              "heap, [], [])], []}, 0, 1> : !llvm.ptr"),
       false, "\"ab\""},
      {"bytes in memory",
       parsed("#interp.memref<{[(#interp.memory_handle<1, \"0x6162\">, "
              "heap, [], [])], []}, 0, 0> : !llvm.ptr"),
       false, "<unprintable>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printValue(c.value, c.qualified), c.expected);
  }
}

TEST_F(InstanceNamesTest, PrintedSIMDValuesNameTheirType) {
  auto four = cast<TypedAttr>(parseAttr(
      "#brox<simd<\"1.5\", \"2.5\", \"3.5\", \"4.5\">> : !brox.simd<4, f32>"));
  // With more than one element the value prints as a list followed by its type, whereas the
  // one-element boolean in the test before prints as a bare True.
  EXPECT_EQ(printValue(four), "[1.5, 2.5, 3.5, 4.5] : SIMD[DType.float32, 4]");
  // The qualified form reaches both names in the type, that of SIMD and that of the dtype inside
  // the brackets.
  EXPECT_EQ(printValue(four, true),
            "[1.5, 2.5, 3.5, 4.5] : std.builtin.simd.SIMD[std.builtin.dtype."
            "DType.float32, 4]");
}

TEST_F(InstanceNamesTest, PrintedStringsEscapeQuotesAndBackslashes) {
  // Unescaped, the string a", "b and the two strings a and b would give
  // two instances one name.
  auto quoted = cast<TypedAttr>(parseAttr(
      "#interp.memref<{[(#interp.memory_handle<1, \"a\\22, \\22b\\5C\" "
      "string>, heap, [], [])], []}, 0, 0> : !llvm.ptr"));
  // In MLIR's string syntax \22 stands for a quote and \5C for a backslash. The blob therefore
  // holds two quotes and a final backslash, and the printed form puts a backslash before each of
  // the three.
  EXPECT_EQ(printValue(quoted), "\"a\\\", \\\"b\\\\\"");
}

TEST_F(InstanceNamesTest, TypeNamesOfInstances) {
  struct Case {
    const char *what;
    const char *symbol;
    bool qualified;
    const char *expected;
  };
  // Names replace :: by a dot and list the parameter values in declared order: `pair` binds `T` to
  // `unit` and `n` to 3, giving my.mod.Pair[my.Unit, 3]. The unqualified form shortens the names
  // under std::builtin but keeps my.mod. An instance without parameters gets no brackets.
  const Case cases[] = {
      {"a builtin", "simd_f32_4", false, "SIMD[DType.float32, 4]"},
      {"a qualified builtin", "simd_f32_4", true,
       "std.builtin.simd.SIMD[std.builtin.dtype.DType.float32, 4]"},
      {"a struct of a struct", "pair", false, "my.mod.Pair[my.Unit, 3]"},
      {"a struct of a reference", "pair_of_ref", false,
       "my.mod.Pair[ref[my.Unit], 0]"},
      {"a struct without parameters", "unit", false, "my.Unit"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(instanceName(c.symbol, c.qualified), c.expected);
  }
}

TEST_F(InstanceNamesTest, NamesOfInstancesTheElaborationNeverMadeAreErrors) {
  // Each is an error of the query, also deep among parameter values, and
  // the next name is written as if none had failed.
  struct Case {
    const char *what;
    const char *symbol;
    const char *expected;
  };
  // The message names the innermost instance that failed, not the one asked for:
  // `pair_of_pair_of_unknown` goes through `pair_of_unknown` to `nothing`. The plain `pair` must
  // stay last, since it shows that neither the failures nor the cycle left anything behind in the
  // evaluator.
  const Case cases[] = {
      {"no instance", "nothing", "<failed> unknown struct instance 'nothing'"},
      {"a function instance", "not_a_struct",
       "<failed> unknown struct instance 'not_a_struct'"},
      {"a reference to no instance among the values", "pair_of_unknown",
       "<failed> unknown struct instance 'nothing'"},
      {"a function instance among the values", "pair_of_function",
       "<failed> unknown struct instance 'not_a_struct'"},
      {"no instance two levels down", "pair_of_pair_of_unknown",
       "<failed> unknown struct instance 'nothing'"},
      {"itself among the values", "pair_of_itself",
       "<failed> struct instance 'pair_of_itself' names itself among its "
       "parameter values"},
      {"a struct after the failures", "pair", "my.mod.Pair[my.Unit, 3]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(instanceName(c.symbol), c.expected);
  }
  // Printing the instance as a parameter value fails in the same way, and does not fall back to
  // "<unprintable>" as it does for i32.
  EXPECT_EQ(printValue(typeValueOf(instance("pair_of_unknown"))),
            "<failed> unknown struct instance 'nothing'");
  // The query attribute must report the nested failure too, with the same text and no prefix of
  // its own.
  GetTypeNameAttr query = GetTypeNameAttr::get(
      &context, typeValueOf(instance("pair_of_pair_of_unknown")),
      cast<TypedAttr>(parseAttr("#brox<simd false> : !brox.scalar<bool>")),
      StringType::get(&context));
  EXPECT_EQ(textOf(evaluator.evaluateGetTypeNameAttr(query)),
            "<failed> unknown struct instance 'nothing'");
}

TEST_F(InstanceNamesTest, GetTypeName) {
  Type stringType = StringType::get(&context);
  // The flag is a one-element SIMD boolean and not an i1, so it cannot be built as a BoolAttr.
  auto flag = [&](bool value) {
    return cast<TypedAttr>(parseAttr(std::string("#brox<simd ") +
                                     (value ? "true" : "false") +
                                     "> : !brox.scalar<bool>"));
  };
  auto query = [&](TypedAttr typeValue, TypedAttr qualified) {
    return GetTypeNameAttr::get(&context, typeValue, qualified, stringType);
  };
  EXPECT_EQ(textOf(evaluator.evaluateGetTypeNameAttr(
                query(typeValueOf(instance("pair")), flag(false)))),
            "my.mod.Pair[my.Unit, 3]");
  // The flag carries through the pointer: the struct inside ref[...] and the dtype among its
  // values are both qualified.
  EXPECT_EQ(textOf(evaluator.evaluateGetTypeNameAttr(
                query(pointerTo(instance("simd_f32_4")), flag(true)))),
            "ref[std.builtin.simd.SIMD[std.builtin.dtype.DType.float32, 4]]");
  // A bare instance reference serves as the type value just as well as one wrapped by typeValueOf.
  EXPECT_EQ(textOf(evaluator.evaluateGetTypeNameAttr(
                query(instance("unit"), flag(false)))),
            "my.Unit");

  // A reference to a parameter that nothing binds. The flag has to be constant, because it selects
  // between two different names.
  TypedAttr notConstant = cast<TypedAttr>(
      parseAttr("#brox.param.decl.ref<\"q\"> : !brox.scalar<bool>"));
  EXPECT_EQ(textOf(evaluator.evaluateGetTypeNameAttr(
                query(instance("unit"), notConstant))),
            "<failed> 'get_type_name' name did not narrow to a constant");
  TypedAttr i32 =
      cast<TypedAttr>(parseAttr("#brox.type<i32, i32> : !brox.type"));
  GetTypeNameAttr ofI32 = query(i32, flag(false));
  // Asking for the name of i32 directly is an error, although i32 as a parameter value prints as
  // "<unprintable>". The message quotes the whole query, so the expectation prints it as well.
  EXPECT_EQ(textOf(evaluator.evaluateGetTypeNameAttr(ofI32)),
            "<failed> 'get_type_name' requires a concrete type, got " +
                Testing::printed(ofI32));
}

TEST_F(InstanceNamesTest, TypePredicates) {
  Type i1 = IntegerType::get(&context, 1);
  // textOf would turn a failed evaluation into "<failed>", so an expected "false" also shows that
  // the predicate succeeded.
  auto isStruct = [&](TypedAttr typeValue) {
    return textOf(evaluator.evaluateIsStructTypeAttr(
        IsStructTypeAttr::get(&context, typeValue, cast<IntegerType>(i1))));
  };
  EXPECT_EQ(isStruct(instance("pair")), "true");
  EXPECT_EQ(isStruct(typeValueOf(instance("unit"))), "true");
  // A struct type written out in full counts as well, with no instance behind it.
  EXPECT_EQ(isStruct(cast<TypedAttr>(
                parseAttr("#brox.type<!brox.struct<(i32)>> : !brox.type"))),
            "true");
  EXPECT_EQ(isStruct(instance("not_a_struct")), "false");
  // An instance missing from the table gives a plain false, where asking for its name is an error.
  EXPECT_EQ(isStruct(instance("nowhere")), "false");
  EXPECT_EQ(isStruct(cast<TypedAttr>(parseAttr("#brox.type<i32> : "
                                               "!brox.type"))),
            "false");

  // Wraps any type given as text, so that a type which is no function can be passed too.
  auto isCABI = [&](llvm::StringRef generator) {
    auto typeValue = cast<TypedAttr>(
        parseAttr("#brox.type<" + generator.str() + "> : !brox.type"));
    return textOf(evaluator.evaluateFnTypeIsCABIAttr(
        FnTypeIsCABIAttr::get(&context, typeValue, cast<IntegerType>(i1))));
  };
  EXPECT_EQ(isCABI("!brox.generator<() cabi -> ()>"), "true");
  // The function type here has another effect, `throws`, which must not be mistaken for `cabi`.
  EXPECT_EQ(isCABI("!brox.generator<() throws -> ()>"), "false");
  // A type that is no function is answered with false and not refused.
  EXPECT_EQ(isCABI("i32"), "false");
}

TEST_F(InstanceNamesTest, BaseTypeNames) {
  auto query = [&](TypedAttr typeValue) {
    return textOf(evaluator.evaluateGetBaseTypeNameAttr(
        GetBaseTypeNameAttr::get(&context, typeValue)));
  };
  // The base name is the last component of the generator's symbol: my::mod::Pair gives Pair,
  // without path or parameter values.
  EXPECT_EQ(query(typeValueOf(instance("pair"))), "Pair");
  EXPECT_EQ(query(instance("unit")), "Unit");
  // A reference to the generator itself is enough, since the parameter values do not enter the
  // base name.
  EXPECT_EQ(query(cast<TypedAttr>(
                parseAttr("#brox.genref<@\"my::mod::Pair\"> : !brox.type"))),
            "Pair");
  EXPECT_EQ(query(cast<TypedAttr>(parseAttr("#brox.unknown : !brox.type"))),
            "<unknown>");
  // A function instance has no base type name. It gives the same placeholder as an unknown type,
  // again as a success and not as an error.
  EXPECT_EQ(query(instance("not_a_struct")), "<unknown>");
}

TEST_F(InstanceNamesTest, FunctionDeclarationsOfGenerators) {
  auto symbol = [&](llvm::StringRef name) {
    return FlatSymbolRefAttr::get(&context, name);
  };
  FuncInterface plain = evaluator.resolveFunctionDecl(symbol("plain"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.getOperation(), generator("plain").getOperation());
  // A symbol the module lacks gives null, which the caller can test for.
  EXPECT_FALSE(evaluator.resolveFunctionDecl(symbol("ghost")));
  // A symbol that exists but is no function ends the process. The death test runs the call in a
  // child process, so the fixture here is unaffected.
  EXPECT_DEATH(evaluator.resolveFunctionDecl(symbol("my::Unit")),
               "is not a function declaration");
}

TEST_F(InstanceNamesTest, ElementsOfPointerTypeValues) {
  TypedAttr element = getElementTypeFromPointer(pointerTo(instance("unit")));
  ASSERT_TRUE(element);
  // The element is still a type value wrapping the reference, so it is resolved before the
  // comparison. Attributes are uniqued in their context, which makes equality an identity check.
  EXPECT_EQ(getTypeRefForTypeValueIfResolved(element), instance("unit"));
  // A type value that is no pointer and a value that is no type both give null, so callers need
  // not check the kind first.
  EXPECT_FALSE(getElementTypeFromPointer(typeValueOf(instance("unit"))));
  EXPECT_FALSE(getElementTypeFromPointer(index(1)));
}

} // namespace
