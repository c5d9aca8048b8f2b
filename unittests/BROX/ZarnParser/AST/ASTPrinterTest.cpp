//===- ASTPrinterTest.cpp - Types and values in source syntax -------------===//
//
// Each case prints twice: without a shared state (the form mangled names are
// built from) and with one (what users read).
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/POP/IR/POPAttrs.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

#include <memory>
#include <string>

namespace Q::BROX::LIT {
// Declared by hand here, so the parameter types and the namespace must match the definition
// exactly; a difference shows up only when linking.
llvm::StringRef trimBuiltinNamespace(llvm::StringRef name);
} // namespace Q::BROX::LIT

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

// Holds what the cases share: a parser state built on the fixture's context, and helpers that
// print one type or value through ASTType. The helpers take or supply the state pointer, and a
// null pointer selects the plain form.
class ASTPrinterTest : public Q::Testing::DialectTestFixture {
protected:
  // The base fixture is built before this body runs, so its context can already be handed to the
  // config. The state is made here rather than in an initialiser because the config has to be
  // filled in first.
  ASTPrinterTest() {
    ParserConfig config;
    config.context = &context;
    state = std::make_unique<SharedState>(sourceMgr, config);
  }

  // The braces in the call fill a printer context: the state, then the type to be written as Self
  // (empty here, so nothing is), then the closure flag.
  std::string print(mlir::Type type, SharedState *withState,
                    bool isClosureSignature = false) {
    std::string text;
    llvm::raw_string_ostream os(text);
    ASTType(type).print(os, {withState, {}, isClosureSignature});
    // The string is read without flushing the stream, so this relies on raw_string_ostream writing
    // straight through to it.
    return text;
  }
  // Parses once and prints the same type both ways. Both checks are non-fatal, so a wrong plain
  // form does not hide a wrong pretty one, and the source text is added to the failure message to
  // tell rows apart.
  void expectType(llvm::StringRef text, llvm::StringRef plain,
                  llvm::StringRef pretty) {
    mlir::Type type = parseType(text);
    EXPECT_EQ(print(type, nullptr), plain) << text.str();
    EXPECT_EQ(print(type, state.get()), pretty) << text.str();
  }
  void expectValue(mlir::Attribute value, llvm::StringRef plain,
                   llvm::StringRef pretty) {
    // The cast asserts if the attribute carries no type, so callers must pass a typed one.
    auto typed = llvm::cast<mlir::TypedAttr>(value);
    EXPECT_EQ(ASTType::getParamAsString(typed, nullptr), plain);
    EXPECT_EQ(ASTType::getParamAsString(typed, state.get()), pretty);
  }
  void expectValue(llvm::StringRef text, llvm::StringRef plain,
                   llvm::StringRef pretty) {
    SCOPED_TRACE(text.str());
    expectValue(parseAttr(text), plain, pretty);
  }
  // Builds a reference from a name and a type alone; no declaration is created for it, so what
  // gets printed has to come from the name itself.
  mlir::TypedAttr ref(llvm::StringRef name, mlir::Type type) {
    return ParamDeclRefAttr::get(name, type);
  }
  // Splices the name into the dialect's text form, so "index" parses as !brox.scalar<index>. The
  // concatenation is turned into a string within the same expression because its temporaries do
  // not outlive it.
  mlir::Type scalar(llvm::StringRef dtype) {
    return parseType(("!brox.scalar<" + dtype + ">").str());
  }

  // Must stay above the state: members are destroyed in reverse order, so the state goes first,
  // while the source manager it was given still exists. The base's context outlives both.
  llvm::SourceMgr sourceMgr;
  std::unique_ptr<SharedState> state;
};

TEST_F(ASTPrinterTest, TypesThatNeedNoDeclaration) {
  // The empty braces make a null type. Printing one must give a marker in both modes instead of
  // dereferencing it, and the stream operator below must agree.
  EXPECT_EQ(print({}, nullptr), "<<NULL ASTTYPE>>");
  EXPECT_EQ(print({}, state.get()), "<<NULL ASTTYPE>>");
  std::string streamed;
  llvm::raw_string_ostream os(streamed);
  os << ASTType();
  EXPECT_EQ(streamed, "<<NULL ASTTYPE>>");

  // With a state, a type that has no spelling of its own is written behind __mlir_type. A plain
  // word like i32 follows directly, while text with punctuation, as in the next row, is put in
  // backquotes.
  expectType("i32", "i32", "__mlir_type.i32");
  expectType("!brox.string", "!brox.string", "__mlir_type.`!brox.string`");
  expectType("!brox.none", "None", "None");
  expectType("!brox.type", "__TypeOfAllTypes", "__TypeOfAllTypes");
  expectType("!brox.never", "Never", "Never");
  expectType("!lit.origin<true>", "LITMutOrigin", "LITMutOrigin");
  expectType("!lit.origin<false>", "LITImmOrigin", "LITImmOrigin");
  expectType("!lit.origin.set", "LITOriginSet", "LITOriginSet");
  // The element type is printed in the same mode as the list around it, so the state has to be
  // passed down to nested types.
  expectType("!brox.param_list<i32>", "BROXParamList[i32]",
             "BROXParamList[__mlir_type.i32]");
  expectType("!lit.module<@pkg::@mod>", "pkg::mod", "mod");
}

TEST_F(ASTPrinterTest, StructsAndTraits) {
  // Without a state the whole nested name is written, the builtin
  // namespace trimmed to its last part.
  expectType("!lit.struct<@std::@Int>", "::Int", "Int");
  // The middle part @a disappears as well: std::a::Int is cut back to ::Int, not to a::Int. With a
  // state only the last name is left.
  expectType("!lit.struct<@std::@a::@Int>", "::Int", "Int");
  expectType("!lit.struct<@pkg::@Foo>", "pkg::Foo", "Foo");
  expectType("!lit.meta<!lit.struct<@Foo>>", "AnyStruct[Foo]",
             "AnyStruct[Foo]");
  mlir::TypedAttr three =
      mlir::IntegerAttr::get(mlir::IndexType::get(&context), 3);
  // The expected text for the parameter comes from the printer itself, so these checks fix where
  // the brackets and commas go, not how an index is written. Using it for both forms also requires
  // the two to agree on it.
  std::string threeText = ASTType::getParamAsString(three, nullptr);
  expectType("!lit.struct<@Foo<:index 3>>", "Foo[" + threeText + "]",
             "Foo[" + threeText + "]");
  // Several traits are joined with an ampersand, and an empty list gives an empty string rather
  // than a placeholder.
  expectType("!lit.trait<@A, @B>", "A & B", "A & B");
  expectType("!lit.trait<>", "", "");
  expectType("!lit.meta<!lit.trait<@A>>", "AnyTrait[A]", "AnyTrait[A]");
  // A struct merely named like a builtin keeps its general form.
  auto simd =
      LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "SIMD"),
                           {three, three}, TypeSignatureType::get(&context));
  std::string general = "SIMD[" + threeText + ", " + threeText + "]";
  EXPECT_EQ(print(simd, nullptr), general);
  EXPECT_EQ(print(simd, state.get()), general);
}

TEST_F(ASTPrinterTest, SelfType) {
  mlir::Type foo = parseType("!lit.struct<@Foo<:index 3>>");
  // An alias named F wrapped around the same struct. It is a different type object from foo, so
  // printing it as Self requires the comparison to look through the sugar.
  mlir::Type aliased = ParamType::get(
      SugarAttr::getAlias(ParamDeclRefAttr::get("F", MetaType::get(foo)),
                          ASTType(foo).getPValue()));
  for (mlir::Type type : {foo, aliased}) {
    std::string text;
    llvm::raw_string_ostream os(text);
    // Here the middle field is set to foo, which is what turns on the Self spelling.
    ASTType(type).print(os, {state.get(), foo, false});
    EXPECT_EQ(text, "Self");
  }
  // An unbound origin and address space 0 add no brackets, which leaves only the referenced type
  // to check. Self must be recognised below the reference too, and without a state.
  mlir::Type ref =
      RefType::get(foo, UnboundAttr::get(OriginType::get(&context, true)), 0u);
  std::string text;
  llvm::raw_string_ostream os(text);
  ASTType(ref).print(os, {nullptr, foo, false});
  EXPECT_EQ(text, "ref Self");
  // The counterpart: with no self type given, the same struct keeps its own name.
  EXPECT_NE(print(foo, state.get()), "Self");
}

TEST_F(ASTPrinterTest, References) {
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  mlir::TypedAttr unbound = UnboundAttr::get(OriginType::get(&context, true));
  // The last argument is the address space. Neither space 0 nor an unbound origin is written, so
  // no brackets appear; the checks below turn on the space, the origin, and then both.
  EXPECT_EQ(print(RefType::get(i32, unbound, 0u), nullptr), "ref i32");
  auto inSpace = RefType::get(i32, unbound, 1u);
  // Taken from the printer so that the check does not depend on how an address space is spelled.
  std::string space =
      ASTType::getParamAsString(inSpace.getAddressSpace(), nullptr);
  EXPECT_EQ(print(inSpace, nullptr), "ref[" + space + "] i32");

  mlir::TypedAttr x = ref("x", OriginType::get(&context, true));
  auto bound = RefType::get(i32, x, 0u);
  std::string bare;
  llvm::raw_string_ostream bareStream(bare);
  ASTType::printRefOriginParam(bareStream, x, nullptr);
  EXPECT_EQ(print(bound, nullptr), "ref[" + bare + "] i32");
  auto both = RefType::get(i32, x, 1u);
  // With both present, the origin comes first and the space second inside one pair of brackets.
  EXPECT_EQ(print(both, nullptr), "ref[" + bare + ", " + space + "] i32");
  // A parameter with no mangling suffix keeps its name in every form.
  EXPECT_EQ(ASTType::getOriginAsString(x, nullptr).find("x") !=
                std::string::npos,
            true);
}

TEST_F(ASTPrinterTest, OriginUnionsInsideReferences) {
  auto mut = OriginType::get(&context, true);
  mlir::TypedAttr both =
      OriginUnionAttr::get({ref("x", mut), ref("y", mut)}, mut);
  // The factory's result is held as a general typed attribute, so this stops the test if it gave
  // back something other than a union; the checks below would then prove nothing about unions.
  ASSERT_TRUE(llvm::isa<OriginUnionAttr>(both));
  mlir::Type foo = parseType("!lit.struct<@Foo>");
  // Inside a reference's brackets the union is a bare list; on its own it
  // is wrapped for users.
  EXPECT_EQ(print(RefType::get(foo, both, 0u), state.get()), "ref[x, y] Foo");
  EXPECT_EQ(ASTType::getOriginAsString(both, state.get()), "origin_of(x, y)");
}

TEST_F(ASTPrinterTest, FunctionTypes) {
  // Wraps a signature in a generator with no parameters and an empty parameter list, so the output
  // shows the function type alone with no square brackets after def.
  auto fn = [&](llvm::StringRef signature) {
    return parseType(("!brox.generator<<>!lit.fn<" + signature +
                      "> metadata #brox.pog_list<[]>>")
                         .str());
  };
  // By default a function type is marked thin; setting the closure flag in the second check
  // removes the word.
  mlir::Type empty = fn("() -> !brox.none");
  EXPECT_EQ(print(empty, nullptr), "def() thin -> None");
  EXPECT_EQ(print(empty, nullptr, /*isClosureSignature=*/true),
            "def() -> None");
  // Only the outermost function type reads the closure flag.
  mlir::Type nested = fn("(!brox.generator<<>!lit.fn<() -> !brox.none> "
                         "metadata #brox.pog_list<[]>>) -> !brox.none");
  EXPECT_EQ(print(nested, nullptr, true), "def(def() thin -> None) -> None");

  // The bar that ends the positional-only arguments becomes a slash, and the star is kept. The
  // default of 3 on b is not printed, and of the two results only the first, i32, appears.
  EXPECT_EQ(print(fn("(\"a\": i32, |, \"b\": i64 = 3, *, \"c\": i32) -> "
                     "(i32, i64)"),
                  nullptr),
            "def(a: i32, /, b: i64, *, c: i32) thin -> i32");
  // With named arguments a bar at the very end still yields a slash; the next check has the same
  // shape without names, and there the slash is dropped.
  EXPECT_EQ(print(fn("(\"a\": i32, \"b\": i64, |) -> !brox.none"), nullptr),
            "def(a: i32, b: i64, /) thin -> None");
  EXPECT_EQ(print(fn("(i32, i64, |) -> !brox.none"), nullptr),
            "def(i32, i64) thin -> None");
  // References passed as mut or read_mem are shown by the type they refer to, so !lit.ref<i64,
  // ...> becomes i64. Only mut leaves a word in front; owned and read_mem leave none.
  EXPECT_EQ(print(fn("(i32, i64 owned, !lit.ref<i64, mut #lit.any.origin> "
                     "mut, !lit.ref<i64, imm #lit.any.origin> read_mem) -> "
                     "i32"),
                  nullptr),
            "def(i32, i64, mut i64, i64) thin -> i32");
  // Output slots are never written; the thrown type follows the effects.
  EXPECT_EQ(print(fn("(!lit.ref<i64, mut #lit.any.origin> byref_error, "
                     "!lit.ref<i32, mut #lit.any.origin> byref_result) "
                     "throws | async -> ()"),
                  nullptr),
            "async def() raises i64 thin -> i32");
  // Two effects at once show the order: raises, then capturing, and only then the thrown type.
  // Both slot types use the pretty spelling because a state is given.
  EXPECT_EQ(print(fn("(!lit.ref<i64, mut #lit.any.origin> byref_error, "
                     "!lit.ref<i32, mut #lit.any.origin> byref_result) "
                     "throws | capturing -> ()"),
                  state.get()),
            "def() raises capturing __mlir_type.i64 thin -> __mlir_type.i32");
  // A variadic argument whose type is not the builtin list or pack still
  // prints, after its sigil.
  EXPECT_EQ(print(fn("(!lit.ref<i64, imm #lit.any.origin> owned|pack_vararg) "
                     "-> !brox.none"),
                  nullptr)
                .rfind("def(* *", 0),
            0u);
  // A raising type without its error slot in place still prints.
  EXPECT_EQ(print(fn("(!lit.ref<i64, mut #lit.any.origin> byref_error) "
                     "throws -> !brox.none"),
                  nullptr),
            "def() raises thin -> None");
}

TEST_F(ASTPrinterTest, MangledTextReplacesAtSigns) {
  mlir::Type type = parseType("!llvm.struct<\"a@b\", (i32)>");
  // The string form swaps the at sign for an underscore, so a@b comes out as a_b; the stream
  // operator below leaves the character alone. Code that needs the replacement must go through
  // getAsString.
  std::string plain = ASTType(type).getAsString({});
  EXPECT_EQ(plain.find('@'), std::string::npos);
  EXPECT_NE(plain.find("a_b"), std::string::npos);
  std::string streamed;
  llvm::raw_string_ostream os(streamed);
  os << ASTType(type);
  EXPECT_NE(streamed.find("a@b"), std::string::npos);
}

TEST_F(ASTPrinterTest, BuiltinNamespaces) {
  // A name is trimmed only if it begins with the complete prefix std:: or layout::. So "std:" is
  // one colon short, "lay::B" matches only part of a prefix, and "mystd::B" has it in the middle;
  // these stay whole. A trimmed name keeps everything from its last double colon.
  struct Case {
    llvm::StringRef name, trimmed;
  } cases[] = {{"std::a::B", "::B"}, {"layout::C", "::C"},
               {"std:", "std:"},     {"lay::B", "lay::B"},
               {"std::B", "::B"},    {"mystd::B", "mystd::B"}};
  for (const Case &c : cases)
    EXPECT_EQ(trimBuiltinNamespace(c.name), c.trimmed) << c.name.str();
}

TEST_F(ASTPrinterTest, ParameterNamesAndReferences) {
  mlir::Type index = scalar("index");
  expectValue(ref("x", index), "x", "x");
  // The mangling suffix is kept in the context-free form, where it keeps
  // names apart, and dropped for users.
  expectValue(ref("T`3", index), "T`3", "T");
  // Users lose the part before the dot as well as the suffix: x.T`1 becomes T. The plain form
  // keeps the full name.
  expectValue(ref("x.T`1", index), "x.T`1", "T");
  expectValue(ref("", index), "", "");
  // The first number is left out when it is zero, giving $2; otherwise it comes first, separated
  // by a bar, as in $1|0 on the next line.
  expectValue(ParamIndexRefAttr::get(0, 2, index), "$2", "$2");
  expectValue(ParamIndexRefAttr::get(1, 0, index), "$1|0", "$1|0");
  expectValue(UnboundAttr::get(index), "_", "_");
}

TEST_F(ASTPrinterTest, ParameterExpressions) {
  mlir::Type index = scalar("index");
  mlir::Type boolean = scalar("bool");
  mlir::TypedAttr a = ref("a", index), b = ref("b", index);
  // An operator without a source spelling of its own is written in prefix form, the operator's
  // name first and the operands after it, in both modes.
  expectValue(ParamOperatorAttr::getUniqued(&context, POC::add, {a, b}, index),
              "(add a, b)", "(add a, b)");
  // The cond operands are ordered condition, value if true, value if false, while the printed text
  // puts the true value first. With a state, a value equal to the condition shortens the text: {c,
  // t, c} yields c when c is false, hence "c and t", and {c, c, f} becomes "c or f".
  mlir::TypedAttr c = ref("c", boolean), t = ref("t", boolean),
                  f = ref("f", boolean);
  expectValue(
      ParamOperatorAttr::getUniqued(&context, POC::cond, {c, t, f}, boolean),
      "t if c else f", "t if c else f");
  expectValue(
      ParamOperatorAttr::getUniqued(&context, POC::cond, {c, t, c}, boolean),
      "t if c else c", "c and t");
  expectValue(
      ParamOperatorAttr::getUniqued(&context, POC::cond, {c, c, f}, boolean),
      "c if c else f", "c or f");
  expectValue(
      ParamOperatorAttr::getUniqued(&context, POC::and_, {c, t}, boolean),
      "c and t", "c and t");
  // A rebind leaves no trace in the text; just its operand is printed.
  expectValue(ParamOperatorAttr::getUniqued(&context, POC::rebind, {a}, index),
              "a", "a");
}

TEST_F(ASTPrinterTest, OperatorMethodCalls) {
  mlir::Type index = scalar("index");
  mlir::TypedAttr x = ref("x", index), y = ref("y", index);
  // Builds an apply whose first operand is the callee and whose remaining operands are the
  // arguments. The callee's type is always an empty signature, whatever is passed, so the operator
  // spellings cannot depend on it.
  auto call = [&](llvm::StringRef method,
                  llvm::ArrayRef<mlir::TypedAttr> operands) {
    auto callee = llvm::cast<mlir::TypedAttr>(
        parseAttr(("#brox.symbol.constant<@Foo::@" + method +
                   "> : !brox.generator<() -> ()>")
                      .str()));
    llvm::SmallVector<mlir::TypedAttr> ops{callee};
    ops.append(operands.begin(), operands.end());
    return ParamOperatorAttr::getUniqued(&context, POC::apply, ops, index);
  };
  expectValue(call("__add__", {x, y}), "(x + y)", "(x + y)");
  // The operands swap places: the receiver x is the container, so it goes to the right of "in".
  expectValue(call("__contains__", {x, y}), "(y in x)", "(y in x)");
  expectValue(call("__neg__", {x}), "-x", "-x");
  expectValue(call("__invert__", {x}), "not x", "not x");
  expectValue(call("__getitem__", {x, y}), "x[y]", "x[y]");
  // A call no rule covers: the symbol, then the operands.
  expectValue(call("frob", {x, y}), "Foo::frob(x, y)", "frob(x, y)");
}

TEST_F(ASTPrinterTest, MembersOfAnArgumentsOwnType) {
  mlir::Type index = scalar("index");
  // Asks for "member" on a struct Foo whose two parameters are references with the given names.
  // The trait name Tr is needed to build the attribute but does not show up in the output.
  auto witnessOf = [&](llvm::StringRef first, llvm::StringRef second) {
    auto foo = LIT::StructType::get(mlir::SymbolRefAttr::get(&context, "Foo"),
                                    {ref(first, index), ref(second, index)},
                                    TypeSignatureType::get(&context));
    return GetWitnessAttr::get(
        ASTType(foo).getPValue(),
        TraitSymbolAttr::get(mlir::SymbolRefAttr::get(&context, "Tr")),
        mlir::StringAttr::get(&context, "member"), index);
  };
  // A type made of one argument's inferred parameters is that argument.
  expectValue(witnessOf("x.T`1", "x.U`2"), "Foo[x.T`1, x.U`2].member",
              "x.member");
  // The prefixes x and y differ, so no single argument stands for the type and the struct is
  // written out, its parameters shortened to T and U. The next check has no prefixes at all and
  // ends the same way.
  expectValue(witnessOf("x.T`1", "y.U`2"), "Foo[x.T`1, y.U`2].member",
              "Foo[T, U].member");
  expectValue(witnessOf("T", "U"), "Foo[T, U].member", "Foo[T, U].member");
}

TEST_F(ASTPrinterTest, ConstantsAndLiterals) {
  expectValue(mlir::BoolAttr::get(&context, true), "True", "True");
  // A boolean held as a one-element SIMD value must read the same as the builtin boolean attribute
  // above.
  expectValue(SIMDAttr::getScalarBool(&context, false), "False", "False");
  expectValue(NoneAttr::get(&context), "None", "None");
  expectValue(mlir::StringAttr::get(&context, "ab c"), "\"ab c\"", "\"ab c\"");
  std::string escaped;
  llvm::raw_string_ostream escapedStream(escaped);
  printAsZarnStringLiteral("a\"b", escapedStream);
  // The expected text is produced by the escaping helper, so this first makes sure the helper
  // really changes a string with a quote in it; otherwise the comparison below could pass with no
  // escaping at all.
  ASSERT_NE(escaped, "a\"b");
  expectValue(mlir::StringAttr::get(&context, "a\"b"), "\"" + escaped + "\"",
              "\"" + escaped + "\"");
  auto dtype = DTypeConstantAttr::get(&context, BROXDType(Q::DType::F32));
  std::string name = BROXDType(Q::DType::F32).getAsString(true);
  expectValue(dtype, name, name);

  struct Case {
    POP::FloatLiteralSpecialValues special;
    llvm::StringRef text;
  } cases[] = {{POP::FloatLiteralSpecialValues::nan, "nan"},
               {POP::FloatLiteralSpecialValues::neg_zero, "-0.0"},
               {POP::FloatLiteralSpecialValues::inf, "inf"},
               {POP::FloatLiteralSpecialValues::neg_inf, "-inf"}};
  for (const Case &c : cases)
    expectValue(POP::FloatLiteralAttr::get(&context, c.special), c.text,
                c.text);
}

TEST_F(ASTPrinterTest, ConstructorCallsAfterTypes) {
  mlir::Type index = scalar("index");
  mlir::TypedAttr x = ref("x", index);
  auto ctor = llvm::cast<mlir::TypedAttr>(parseAttr(
      "#brox.symbol.constant<@Foo::@__init__> : !brox.generator<() -> ()>"));
  // A constructor not known to be an implicit conversion stays a call.
  mlir::TypedAttr call =
      ParamOperatorAttr::getUniqued(&context, POC::apply, {ctor, x}, index);
  std::string text;
  llvm::raw_string_ostream os(text);
  // Takes the state by reference, so unlike the other printing calls it has no form without one.
  // The result shows the callee cut to its last name, __init__ without Foo.
  ASTType::printParamAfterType(os, call, *state);
  EXPECT_EQ(text, "__init__(x)");
}

TEST_F(ASTPrinterTest, StructValuesAndFields) {
  auto fooType = parseType("!lit.struct<@Foo>");
  mlir::TypedAttr x = ref("x", fooType);
  // For users, reading the field _mlir_value is hidden and only the struct value x is shown. The
  // ordinary field count below is kept in both forms.
  auto field = LIT::StructExtractAttr::get(
      x, mlir::StringAttr::get(&context, "_mlir_value"), scalar("index"));
  expectValue(field, "x._mlir_value", "x");
  auto other = LIT::StructExtractAttr::get(
      x, mlir::StringAttr::get(&context, "count"), scalar("index"));
  expectValue(other, "x.count", "x.count");

  auto intType = llvm::cast<LIT::StructType>(parseType("!lit.struct<@Int>"));
  mlir::TypedAttr n = ref("n", scalar("index"));
  // With a single field, the pretty form shows just the field's value. The pair below uses the
  // same struct type with two fields and keeps the call form; field names are not written in
  // either case.
  auto single = LITStructAttr::get(
      {{mlir::StringAttr::get(&context, "value"), n}}, intType);
  expectValue(single, "Int(n)", "n");
  auto pair = LITStructAttr::get({{mlir::StringAttr::get(&context, "a"), n},
                                  {mlir::StringAttr::get(&context, "b"), n}},
                                 intType);
  expectValue(pair, "Int(n, n)", "Int(n, n)");
}

} // namespace

namespace Q::BROX::LIT {
// The anonymous namespace is closed and reopened around this declaration. Inside it, the name
// would refer to a separate function local to this file that has no definition.
void printParamList(llvm::raw_ostream &os, PogListAttr metadata,
                    llvm::ArrayRef<mlir::TypedAttr> values,
                    ASTTypePrinterContext ctx, bool stripImplicitCtorCalls);
} // namespace Q::BROX::LIT

namespace {

TEST_F(ASTPrinterTest, GeneratorParameterLists) {
  // Makes a generator with exactly one index parameter; the first argument describes its name and
  // how it is passed, the second is the body. The description must therefore hold one entry.
  auto generator = [&](llvm::StringRef pogs, llvm::StringRef body) {
    return parseType(("!brox.generator<<index>" + body +
                      " metadata #brox.pog_list<[" + pogs + "]>>")
                         .str());
  };
  mlir::Type fn = generator("<\"n\", pos_or_kw, not_vararg>",
                            "!lit.fn<(\"x\": i32) -> !brox.none>");
  // Without a state the parameter is listed by its type only; the name n and the colon appear once
  // a state is given.
  EXPECT_EQ(print(fn, nullptr), "def[index](x: i32) thin -> None");
  EXPECT_EQ(print(fn, state.get()),
            "def[n: __mlir_type.index](x: __mlir_type.i32) thin -> None");
  EXPECT_EQ(
      print(generator("<\"n\", pos, not_vararg>", "!lit.fn<() -> !brox.none>"),
            state.get()),
      "def[n: __mlir_type.index, /]() thin -> None");
  // An inferred parameter is closed off by a double slash, where the positional-only one above
  // gets a single slash.
  EXPECT_EQ(print(generator("<\"n\", inferred, not_vararg>",
                            "!lit.fn<() -> !brox.none>"),
                  state.get()),
            "def[n: __mlir_type.index, //]() thin -> None");
  // Implicit parameters never print, with their brackets.
  mlir::Type implicit =
      generator("<\"n\", implicit, not_vararg>", "!lit.fn<() -> !brox.none>");
  EXPECT_EQ(print(implicit, state.get()), "def() thin -> None");
  // The form without a state still lists the type of an implicit parameter, so this generator
  // stays distinct there from one that takes no parameters.
  EXPECT_EQ(print(implicit, nullptr), "def[index]() thin -> None");

  // The body is a bare index rather than a function, so the text starts with __generator_type in
  // place of def. Moving from a positional-only to a keyword-only parameter writes both markers, a
  // slash and then a star.
  mlir::Type two = parseType(
      "!brox.generator<<index, index>index metadata #brox.pog_list<[<\"a\", "
      "pos, not_vararg>, <\"b\", kw, not_vararg>]>>");
  EXPECT_EQ(print(two, nullptr), "__generator_type[index, index] index");
  EXPECT_EQ(print(two, state.get()),
            "__generator_type[a: __mlir_type.index, /, *, b: "
            "__mlir_type.index] __mlir_type.index");
  // The constraint's condition is printed after "where", as a value, so true reads True. Its
  // source location is not printed.
  mlir::Type constrained = parseType(
      "!brox.generator<<index>index metadata #brox.pog_list<[<\"a\", pos, "
      "not_vararg>] {<true, loc(\"s.zarn\":1:2)>}>>");
  EXPECT_EQ(print(constrained, nullptr),
            "__generator_type[index] index where True");
}

TEST_F(ASTPrinterTest, CompileTimeParameterLists) {
  mlir::Type index = scalar("index");
  mlir::TypedAttr a = ref("a", index), b = ref("b", index);
  auto name = [&](llvm::StringRef text) {
    return mlir::StringAttr::get(&context, text);
  };
  // Describes two parameters, p and q. An empty entry in the defaults means that parameter has
  // none, and an empty list means neither does.
  auto list = [&](llvm::ArrayRef<PassingKind> kinds,
                  llvm::ArrayRef<mlir::TypedAttr> defaults) {
    mlir::StringAttr names[] = {name("p"), name("q")};
    return PogListAttr::get(&context, names, kinds, {}, defaults, std::nullopt,
                            {});
  };
  auto text = [&](PogListAttr metadata,
                  llvm::ArrayRef<mlir::TypedAttr> values) {
    std::string out;
    llvm::raw_string_ostream os(out);
    printParamList(os, metadata, values, {state.get(), {}, false}, false);
    return out;
  };
  // The values stay the same in the checks that follow, so a parameter counts as being at its
  // default exactly when the default is a for p or b for q.
  mlir::TypedAttr values[] = {a, b};
  EXPECT_EQ(text({}, values), "[a, b]");
  // No values means no brackets either, not an empty pair.
  EXPECT_EQ(text({}, {}), "");
  EXPECT_EQ(text(list({PassingKind::pos_or_kw, PassingKind::kw}, {}), values),
            "[a, q=b]");
  // A keyword parameter at its default is left out.
  EXPECT_EQ(
      text(list({PassingKind::pos_or_kw, PassingKind::kw}, {{}, b}), values),
      "[a]");
  // Past a defaulted positional-or-keyword parameter the rest need names.
  EXPECT_EQ(
      text(list({PassingKind::pos_or_kw, PassingKind::pos_or_kw}, {a, {}}),
           values),
      "[q=b]");
  // A positional-only parameter is written even at its default.
  EXPECT_EQ(text(list({PassingKind::pos, PassingKind::kw}, {a, b}), values),
            "[a]");
  // Both keyword parameters are at their defaults, and once nothing is left to write the brackets
  // go too.
  EXPECT_EQ(text(list({PassingKind::kw, PassingKind::kw}, {a, b}), values), "");
  EXPECT_EQ(
      text(list({PassingKind::inferred, PassingKind::implicit}, {}), values),
      "");
  // Metadata that does not describe the values leaves them unnamed.
  mlir::TypedAttr three[] = {a, b, a};
  // Three values against two described parameters: the keyword kinds are ignored, so no p= or q=
  // appears and no value is dropped.
  EXPECT_EQ(text(list({PassingKind::kw, PassingKind::kw}, {}), three),
            "[a, b, a]");
}

} // namespace
