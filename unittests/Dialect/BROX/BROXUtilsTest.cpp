//===- BROXUtilsTest.cpp - Shared syntax of names and declarations --------===//
//
// Each printer writes into an attribute of a small test dialect, whose text
// is then read back by its parser partner through the same dialect: what is
// printed must read back to the same values, and print the same again.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"

#include "gtest/gtest.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

/// The one attribute of the test dialect; its text is whatever the hooks
/// write and read.
class HookAttr
    : public Attribute::AttrBase<HookAttr, Attribute, AttributeStorage> {
public:
  // Gives the class an explicit type id. It lives in an anonymous namespace, where MLIR cannot
  // derive a usable id from the class name.
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(HookAttr)
  using Base::Base;
  static constexpr StringLiteral name = "utest.hook";
  // The attribute has no parameters, so a context holds a single instance. It keeps nothing of the
  // text it was read from; what a hook reads ends up in the variables the hook captured.
  static HookAttr get(MLIRContext *context) { return Base::get(context); }
};

// Lends the BROX printers and readers a real MLIR printer and parser. The fixture sets a hook just
// before it prints or parses a `HookAttr`, and MLIR then calls back through the overrides below.
class UtilsTestDialect : public Dialect {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(UtilsTestDialect)
  explicit UtilsTestDialect(MLIRContext *context)
      : Dialect(getDialectNamespace(), context,
                TypeID::get<UtilsTestDialect>()) {
    // Must happen before `HookAttr::get`, which needs the attribute to be registered in the
    // context.
    addAttributes<HookAttr>();
  }
  static constexpr StringLiteral getDialectNamespace() { return "utest"; }
  // A missing hook and a failing hook both give a null attribute, which tells MLIR that the parse
  // failed. The dialect adds no diagnostic of its own; the fixture's `parse` makes a silent
  // failure visible.
  Attribute parseAttribute(DialectAsmParser &parser, Type) const override {
    if (parseHook && succeeded(parseHook(parser)))
      return HookAttr::get(getContext());
    return {};
  }
  // Needs `printHook` to be set, because an empty `std::function` must not be called.
  void printAttribute(Attribute, DialectAsmPrinter &printer) const override {
    printHook(printer);
  }
  // Static, so the fixture can set the hooks without holding the dialect object, which the context
  // owns. They are shared by every context in the process, so two tests cannot use them at the
  // same time.
  static inline std::function<void(AsmPrinter &)> printHook;
  static inline std::function<ParseResult(AsmParser &)> parseHook;
};

// Shared fixture: `print` turns a printer call into text, and `parse` runs a reader over text and
// collects its errors. Both go through `HookAttr`, so printers and readers work inside the
// delimiters of a real dialect attribute.
class BROXUtilsTest : public Q::Testing::DialectTestFixture {
protected:
  // The base class has built `context` by now, so the builder can refer to it and the test dialect
  // can be loaded into it.
  BROXUtilsTest() : b(&context) {
    context.getOrLoadDialect<UtilsTestDialect>();
  }
  // The hooks capture local variables of a test by reference and would outlive them, so they are
  // dropped when the test ends.
  ~BROXUtilsTest() override {
    UtilsTestDialect::printHook = nullptr;
    UtilsTestDialect::parseHook = nullptr;
  }

  /// The body `print` writes (the text between `#utest<` and `>`).
  std::string print(std::function<void(AsmPrinter &)> print) {
    // Installed first, because printing the attribute on the next line is what calls it.
    UtilsTestDialect::printHook = std::move(print);
    std::string text = Q::Testing::printed(Attribute(HookAttr::get(&context)));
    StringRef body(text);
    if (body.consume_front("#utest<") && body.consume_back(">"))
      return body.str();
    // MLIR shortens `#utest<x>` to `#utest.x` when the body looks like a plain symbol, so a body
    // such as `x` arrives without brackets.
    if (body.consume_front("#utest."))
      return body.str();
    // Neither form matched; the whole text is returned so that the caller's comparison shows it.
    return text;
  }
  /// Reads `body` with `parse`; the errors it reported, in order.
  std::vector<std::string> parse(StringRef body,
                                 std::function<ParseResult(AsmParser &)> fn) {
    UtilsTestDialect::parseHook = std::move(fn);
    // The closing `>` stays in the text that the hook reads. Hooks end with `parseGreater`, so a
    // reader that stops before the end of the body fails there.
    std::string text = "#utest<" + body.str() + ">";
    Attribute attr;
    std::vector<std::string> errors = Q::Testing::collectErrors(
        context, [&] { attr = parseAttribute(text, &context); });
    // Without this entry, a null attribute with no diagnostic would look like success to the tests
    // that compare with an empty error list.
    if (!attr && errors.empty())
      errors.push_back("failed without a message");
    return errors;
  }

  StringAttr S(StringRef s) { return b.getStringAttr(s); }
  // Without a type the declaration gets index type, the one that declaration lists leave out of
  // their text.
  ParamDeclAttr D(StringRef name, Type type = {}) {
    return ParamDeclAttr::get(name, type ? type : Type(b.getIndexType()));
  }
  Builder b;
};

using Errors = std::vector<std::string>;

// Compares the rule for unquoted names in its two modes. Names that do not form one keyword, such
// as `a b`, `1x` and the empty name, need quotes in both. Names that spell a type or dtype are
// bare only in the ordinary mode. `ix`, `i` and `s` merely begin like type names and stay bare in
// both.
TEST_F(BROXUtilsTest, NamesAreBareOnlyWhenTheyReadBackAsThemselves) {
  auto *brox = context.getLoadedDialect<BROXDialect>();
  // The keyword of the dtype type is looked up in the dialect, so the case follows the registered
  // spelling; `dtype` is used when no name is found.
  std::string dtypeKeyword =
      brox->getTypeName(TypeID::get<DTypeType>()).value_or("dtype").str();
  struct Case {
    std::string name;
    // Expected answers without and with the meta flag.
    bool bare, bareMeta;
  };
  std::vector<Case> cases = {
      {"x", true, true},        {"a.b$c_1", true, true},
      {"_", true, true},        {"a b", false, false},
      {"1x", false, false},     {"", false, false},
      {"index", true, false},   {"f32", true, false},
      {"si32", true, false},    {"i1", true, false},
      {"ui64", true, false},    {"bool", true, false},
      {"none", true, false},    {dtypeKeyword, true, false},
      {"ix", true, true},       {"s", true, true},
      {"i", true, true},        {"true", true, true},
      {"address", true, false}, {"uindex", true, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(isBareParamName(&context, c.name, false), c.bare) << c.name;
    EXPECT_EQ(isBareParamName(&context, c.name, true), c.bareMeta) << c.name;
  }
}

TEST_F(BROXUtilsTest, NamesRoundTrip) {
  // Covers a plain name, one with a space, the empty name, names that spell types, and one whose
  // quote and newline must be escaped.
  SmallVector<StringAttr> names = {S("x"),     S("a b"),  S(""),     S("si32"),
                                   S("index"), S("true"), S("q\"\n")};
  // The reader takes no meta flag, so the text written in either mode must read back on its own.
  for (bool meta : {false, true}) {
    std::string text =
        print([&](AsmPrinter &p) { printParamNames(p, names, meta); });
    SmallVector<StringAttr> read;
    EXPECT_EQ(parse(text,
                    [&](AsmParser &p) {
                      // A parse result converts to true on failure, so `||` stops at the first
                      // step that fails, and `failure` turns the combined flag back into a result.
                      return failure(parseParamNames(p, read) ||
                                     p.parseGreater());
                    }),
              Errors{})
        << text;
    EXPECT_EQ(ArrayRef<StringAttr>(read), ArrayRef<StringAttr>(names)) << text;
    // Printing from the names just read must give the same text, quoting included.
    EXPECT_EQ(print([&](AsmPrinter &p) { printParamNames(p, read, meta); }),
              text);
  }
  // In meta mode `si32` and `index` are quoted while `true` is not. The quote and the newline
  // appear as the hex escapes 22 and 0A.
  EXPECT_EQ(print([&](AsmPrinter &p) { printParamNames(p, names, true); }),
            R"(x, *"a b", *"", *"si32", *"index", true, *"q\22\0A")");
}

TEST_F(BROXUtilsTest, DeclarationsRoundTrip) {
  Type i8 = b.getIntegerType(8);
  // `N` has index type, which the text omits; the other two show their type after a colon.
  SmallVector<ParamDeclAttr> decls = {D("N"), D("T", i8), D("a b", i8)};
  std::string text =
      print([&](AsmPrinter &p) { printParamDeclAttrs(p, decls); });
  EXPECT_EQ(text, R"(N, T: i8, *"a b": i8)");
  SmallVector<ParamDeclAttr> read;
  EXPECT_EQ(parse(text,
                  [&](AsmParser &p) {
                    return failure(parseParamDeclAttrs(p, read) ||
                                   p.parseGreater());
                  }),
            Errors{});
  EXPECT_EQ(ArrayRef<ParamDeclAttr>(read), ArrayRef<ParamDeclAttr>(decls));

  // An empty list as one item is "()".
  EXPECT_EQ(print([&](AsmPrinter &p) { printParamDecls(p, {}); }), "()");
  ParamDeclArrayAttr list;
  EXPECT_EQ(parse("()",
                  [&](AsmParser &p) {
                    return failure(parseParamDecls(p, list) ||
                                   p.parseGreater());
                  }),
            Errors{});
  // An empty list has to come back as an array without elements, not as a null attribute.
  ASSERT_TRUE(list);
  EXPECT_TRUE(list.getValue().empty());
}

// An absent specification prints as nothing, and the arrow appears only with outputs. Outputs
// alone need `()` in front of the arrow to hold the place of the inputs.
TEST_F(BROXUtilsTest, ParameterSpecificationsRoundTrip) {
  Type i8 = b.getIntegerType(8);
  struct Case {
    SmallVector<ParamDeclAttr> inputs, outputs;
    std::string text;
  };
  std::vector<Case> cases = {
      {{}, {}, ""},
      {{D("x")}, {}, "<x>"},
      {{D("x"), D("T", i8)}, {D("y", i8)}, "<x, T: i8 -> y: i8>"},
      {{}, {D("y")}, "<() -> y>"},
  };
  for (const Case &c : cases) {
    std::string text = print([&](AsmPrinter &p) {
      printOptionalParameterSpec(p, c.inputs, c.outputs);
    });
    EXPECT_EQ(text, c.text);
    ParamDeclArrayAttr inputs, outputs;
    EXPECT_EQ(parse(text,
                    [&](AsmParser &p) {
                      // The reader must also accept empty text, where the next token is already
                      // the `>` of the enclosing attribute, and leave that token for
                      // `parseGreater`.
                      return failure(
                          parseOptionalParameterSpec(p, inputs, outputs) ||
                          p.parseGreater());
                    }),
              Errors{})
        << text;
    EXPECT_EQ(inputs.getValue(), ArrayRef<ParamDeclAttr>(c.inputs)) << text;
    EXPECT_EQ(outputs.getValue(), ArrayRef<ParamDeclAttr>(c.outputs)) << text;
  }
  // `<>` is checked outside the round trip: it reads as two empty lists, but two empty lists print
  // as no text at all.
  ParamDeclArrayAttr inputs, outputs;
  EXPECT_EQ(parse("<>",
                  [&](AsmParser &p) {
                    return failure(
                        parseOptionalParameterSpec(p, inputs, outputs) ||
                        p.parseGreater());
                  }),
            Errors{});
  EXPECT_TRUE(inputs.getValue().empty());
  EXPECT_TRUE(outputs.getValue().empty());
}

// A type value holds two types here. When they are equal the text is that single type; otherwise
// both stand in brackets, as in `[i8, i32]`.
TEST_F(BROXUtilsTest, TypeValuesPrintAsTheirTypeOrBracketed) {
  Type i8 = b.getIntegerType(8), i32 = b.getIntegerType(32);
  Type meta = TypeType::get(&context);
  auto value = [&](Type t, Type r) {
    return cast<TypeParamAttr>(TypeParamAttr::get(t, r, meta));
  };
  auto printValue = [&](TypedAttr v) {
    return print([&](AsmPrinter &p) {
      // The result says whether the printer handled the value; the callback prints the types
      // inside it.
      EXPECT_TRUE(printSugaredTypeValue(
          p, v, [](AsmPrinter &p, Type t) { printBROXType(p, t); }));
    });
  };
  auto read = [&](StringRef text, TypedAttr &result) {
    return parse(text, [&](AsmParser &p) -> ParseResult {
      // The reader can find no value, fail inside a value, or read one. The first outcome is
      // turned into an error below, so that it cannot pass for success.
      OptionalParseResult r =
          parseSugaredTypeValue(p, result, meta, parseOptionalBROXType);
      if (!r.has_value())
        return p.emitError(p.getCurrentLocation(), "no value");
      return failure(failed(*r) || p.parseGreater());
    });
  };
  struct Case {
    TypedAttr value;
    std::string text;
  };
  for (const Case &c : std::vector<Case>{{value(i8, i8), "i8"},
                                         {value(i8, i32), "[i8, i32]"}}) {
    EXPECT_EQ(printValue(c.value), c.text);
    TypedAttr result;
    EXPECT_EQ(read(c.text, result), Errors{}) << c.text;
    EXPECT_EQ(result, c.value) << c.text;
  }
  TypedAttr result;
  // One type in brackets is accepted and used for both places, though the printer writes that
  // value without brackets.
  EXPECT_EQ(read("[i8]", result), Errors{});
  EXPECT_EQ(result, value(i8, i8));
  // An opened bracket commits the reader to a list, so an empty list and a trailing comma both ask
  // for a type.
  EXPECT_EQ(read("[]", result), Errors{"expected a type"});
  EXPECT_EQ(read("[i8, ]", result), Errors{"expected a type"});
  // A second type needs the brackets.
  EXPECT_FALSE(read("i8, i32", result).empty());
  // Any other value is declined and nothing is written.
  EXPECT_EQ(print([&](AsmPrinter &p) {
              EXPECT_FALSE(printSugaredTypeValue(
                  p, b.getIndexAttr(1),
                  [](AsmPrinter &p, Type t) { printBROXType(p, t); }));
            }),
            "");
}

TEST_F(BROXUtilsTest, TraitSymbolsRoundTrip) {
  // Here the text comes first and the printer must reproduce it, so no symbols have to be built by
  // hand. `@B::@C` covers a nested symbol.
  for (std::string text : {"[]", "[@A, @B::@C]"}) {
    SmallVector<TraitSymbolAttr> symbols;
    EXPECT_EQ(parse(text,
                    [&](AsmParser &p) {
                      return failure(parseTraitSymbols(p, symbols) ||
                                     p.parseGreater());
                    }),
              Errors{});
    EXPECT_EQ(print([&](AsmPrinter &p) { printTraitSymbols(p, symbols); }),
              text);
  }
}

TEST_F(BROXUtilsTest, ReadersReportTheirErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A star opens a quoted name, so `*x` lacks its string, while quotes without the star are no
  // keyword. The last case fails in the second item, after the first was read.
  std::vector<Case> cases = {
      {"*x", "expected string"},
      {"\"x\"", "expected valid keyword"},
      {"x: ", "expected a BROX type"},
      {"x, *3", "expected string"},
  };
  for (const Case &c : cases) {
    SmallVector<ParamDeclAttr> decls;
    Errors errors = parse(c.text, [&](AsmParser &p) {
      return failure(parseParamDeclAttrs(p, decls) || p.parseGreater());
    });
    ASSERT_FALSE(errors.empty()) << c.text;
    // The first error is the one that names the cause; later ones that follow from it are not
    // compared.
    EXPECT_EQ(errors[0], c.error) << c.text;
  }
}

// A present but empty discharge mask is the absent mask.
TEST_F(BROXUtilsTest, EmptyDischargeMaskIsAbsent) {
  Type i8 = b.getIntegerType(8);
  // Gives the generator below one constraint, so that a mask with one entry has something to refer
  // to.
  auto constraint =
      ConstraintAttr::get(SIMDAttr::getScalarBool(&context, true),
                          UnknownLoc::get(&context), b.getStringAttr("c"));
  // One i8 input, which the bindings below fill with the constant 1, and an index result.
  auto type = GeneratorType::get(&context, {i8}, b.getIndexType(),
                                 PogListAttr::get(&context, 1, {constraint}));
  TypedAttr gen = ParamDeclRefAttr::get(b.getStringAttr("g"), type);
  TypedAttr one = b.getIntegerAttr(i8, 1);
  // The factory gives back a general attribute, so the cast may yield null; the assertion below
  // checks it before use.
  auto empty = dyn_cast<BindParamsAttr>(BindParamsAttr::get(
      &context, gen, {one}, DenseBoolArrayAttr::get(&context, {})));
  auto absent = dyn_cast<BindParamsAttr>(
      BindParamsAttr::get(&context, gen, {one}, DenseBoolArrayAttr()));
  ASSERT_TRUE(empty);
  // Attributes are uniqued, so equality means that the empty mask and the missing mask led to the
  // same stored attribute.
  EXPECT_EQ(empty, absent);
  EXPECT_FALSE(empty.getDischarged());
  // The counterpart: a mask with an entry must survive, which shows that only emptiness is
  // normalized away.
  auto mask = DenseBoolArrayAttr::get(&context, {true});
  auto masked =
      dyn_cast<BindParamsAttr>(BindParamsAttr::get(&context, gen, {one}, mask));
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked.getDischarged(), mask);
}

//===----------------------------------------------------------------------===//
// Parameter values
//===----------------------------------------------------------------------===//

class BROXParamValueTest : public BROXUtilsTest {
protected:
  /// Prints `value`, checks the text, reads it back at `type` and checks
  /// that it is the same value and prints the same again.
  void roundTrip(TypedAttr value, Type type, StringRef expected) {
    // Printing is given no type, but reading is: text such as `42` or `n` does not tell its type,
    // so the test passes the one that the surrounding syntax would supply.
    std::string text = print([&](AsmPrinter &p) { printParamValue(p, value); });
    EXPECT_EQ(text, expected);
    TypedAttr read;
    EXPECT_EQ(parse(text,
                    [&](AsmParser &p) {
                      return failure(parseParamValue(p, read, type) ||
                                     p.parseGreater());
                    }),
              Errors{})
        << text;
    // Equal attributes are the same object, so this compares the type and the nested operands as
    // well as the outer value.
    EXPECT_EQ(read, value) << text;
    if (read)
      EXPECT_EQ(print([&](AsmPrinter &p) { printParamValue(p, read); }), text);
  }
  /// What reading `text` at `type` gives.
  TypedAttr read(StringRef text, Type type, Errors *errors = nullptr) {
    TypedAttr result;
    Errors got = parse(text, [&](AsmParser &p) {
      return failure(parseParamValue(p, result, type) || p.parseGreater());
    });
    // A caller that passes no `errors` expects success, and a diagnostic then fails the test with
    // the text shown. A caller that passes it takes over the check.
    if (errors)
      *errors = got;
    else
      EXPECT_EQ(got, Errors{}) << text.str();
    return result;
  }
  TypedAttr ref(StringRef name, Type type) {
    return ParamDeclRefAttr::get(S(name), type);
  }
  // The factory may fold or rewrite, so the result need not be an operator with this opcode: `xor`
  // of `x` with a false constant comes back as `x`.
  TypedAttr op(POC opcode, ArrayRef<TypedAttr> operands, Type type) {
    return ParamOperatorAttr::get(&context, opcode, operands, type);
  }
};

// A star introduces several forms, and the token after it tells them apart: `*?`, `*()`, `*(0,1)`
// and a quoted name. A lone `?` is the unbound value.
TEST_F(BROXParamValueTest, PlaceholdersReferencesAndConstants) {
  Type index = b.getIndexType(), i1 = b.getI1Type();
  Type dtype = DTypeType::get(&context);
  roundTrip(UnknownAttr::get(&context, index), index, "*?");
  roundTrip(SingletonAttr::get(&context, index), index, "*()");
  roundTrip(UnboundAttr::get(&context, index), index, "?");
  roundTrip(ParamIndexRefAttr::get(&context, 0, 1, index), index, "*(0,1)");
  roundTrip(ref("n", index), index, "n");
  roundTrip(ref("a b", index), index, R"(*"a b")");
  // An i1 constant is written as a digit. The word `true` would read back as a reference of that
  // name, as the checks at the end show.
  roundTrip(b.getIntegerAttr(i1, 1), i1, "1");
  roundTrip(b.getIntegerAttr(i1, 0), i1, "0");
  roundTrip(b.getIndexAttr(42), index, "42");
  roundTrip(DTypeConstantAttr::get(&context, *BROXDType::getFromString("si32")),
            dtype, "si32");
  // The parentheses are separate tokens, so a space between them is accepted.
  EXPECT_EQ(read("*( )", index), SingletonAttr::get(&context, index));
  // A keyword without '(' is always a name.
  for (StringRef name : {"true", "add", "i32", "to_builtin"})
    EXPECT_EQ(read(name, i1), ref(name, i1)) << name.str();
}

// A reference named like a dtype, of the dtype type, is quoted: bare it
// would read back as the dtype constant.
TEST_F(BROXParamValueTest, DTypeNamedReferencesReadBackAsReferences) {
  Type dtype = DTypeType::get(&context);
  for (StringRef name : {"si32", "index", "bool", "f32", "address", "uindex"})
    roundTrip(ref(name, dtype), dtype, ("*\"" + name + "\"").str());
  // Names that are no dtype stay bare.
  roundTrip(ref("elem", dtype), dtype, "elem");
}

// Arithmetic over builtin values is built in SIMD form and cast back, and
// comparisons yield SIMD bools; the text shows both casts.
TEST_F(BROXParamValueTest, OperatorsAndTheirShorthands) {
  Type index = b.getIndexType(), i1 = b.getI1Type(), i32 = b.getI32Type();
  Type scalar = SIMDType::getScalarBoolType(&context);
  Type target = TargetType::get(&context);
  // Under `xor`, `one` negates an i1 operand and `zero` leaves it as it is; both are used below.
  TypedAttr one = b.getIntegerAttr(i1, 1), zero = b.getIntegerAttr(i1, 0);
  TypedAttr simdFalse = SIMDAttr::getScalarBool(&context, false);
  TypedAttr x = ref("x", i1), a = ref("a", index), c = ref("c", index);
  TypedAttr a32 = ref("a", i32), c32 = ref("c", i32);
  // Operand text shared by the index comparisons. The type after the colon is that of the casts,
  // not that of `a` and `c` themselves.
  std::string ac = "(:scalar<index> from_builtin(a), from_builtin(c))";
  // The addition itself runs on `scalar<index>`; the outer cast brings its result back to the
  // builtin index type that was asked for.
  roundTrip(op(POC::add, {a, c}, index), index,
            "to_builtin(:scalar<index> add(from_builtin(a), from_builtin(c)))");
  // An operator without operands keeps its parentheses, since a keyword without them reads as a
  // name.
  roundTrip(op(POC::current_target, {}, target), target, "current_target()");
  roundTrip(op(POC::xor_, {x, one}, i1), i1,
            "to_builtin(:scalar<bool> not(from_builtin(:i1 x)))");
  // The comparison is requested at i1, but its value is a SIMD bool, so it is read back at
  // `scalar`.
  roundTrip(op(POC::eq, {a, c}, i1), scalar, "eq" + ac);
  // Signless integers have no SIMD form: their comparison stays as written.
  roundTrip(op(POC::eq, {a32, c32}, i1), scalar, "eq(:i32 a, c)");
  // Negated comparisons have names of their own in the text: not `eq` is `ne`, not `lt` is `ge`,
  // and not `le` is `gt`. The equality check after reading shows that the reader rebuilds the same
  // negation.
  roundTrip(ParamOperatorAttr::getNot(op(POC::eq, {a, c}, i1)), scalar,
            "ne" + ac);
  roundTrip(ParamOperatorAttr::getNot(op(POC::lt, {a32, c32}, i1)), scalar,
            "ge(:i32 a, c)");
  roundTrip(ParamOperatorAttr::getNot(op(POC::le, {a, c}, i1)), scalar,
            "gt" + ac);
  // `xor` with false is no negation but the value itself; the casts around
  // it cancel.
  roundTrip(op(POC::xor_, {x, zero}, i1), i1, "x");
  // The same rule when the operand is already in SIMD form: `xor` with the one-lane false constant
  // leaves the comparison.
  roundTrip(op(POC::xor_, {op(POC::eq, {a, c}, i1), simdFalse}, scalar), scalar,
            "eq" + ac);
  // An operand type other than the reader's default is written, so values
  // read back at their own types.
  Type str = StringType::get(&context);
  roundTrip(op(POC::attr_to_str, {a}, str), str, "attr_to_str(:index a)");
  roundTrip(op(POC::rebind, {a32}, index), index, "rebind(:i32 a)");
}

// Calls read each argument at the type of the argument it binds; the
// result slot of a callee that returns through memory is no operand.
TEST_F(BROXParamValueTest, CallsReadTheirArgumentsAtTheCalleesTypes) {
  Type index = b.getIndexType(), i32 = b.getI32Type(), i64 = b.getI64Type();
  Type pointer = PointerType::get(i32, 0u, false);
  // Builds a callee type without parameters of its own. `conventions` stays empty for the callees
  // that return their result directly.
  auto generator = [&](ArrayRef<Type> arguments, ArrayRef<Type> results,
                       ArrayRef<ArgConvention> conventions = {}) -> Type {
    return FuncTypeGeneratorType::get({}, b.getFunctionType(arguments, results),
                                      conventions, FnEffects{}, {}, {}, {});
  };
  Type unary = generator({i32, index}, {i64});
  // `3` and `n` have no type in the text; the callee's signature gives i32 for the first and index
  // for the second.
  roundTrip(op(POC::apply,
               {ref("f", unary), b.getI32IntegerAttr(3), ref("n", index)}, i64),
            i64, "apply(:(i32, index) -> i64 f, 3, n)");
  // A callee without arguments still has its type written, as the reader takes the signature from
  // there.
  Type nullary = generator({}, {i64});
  roundTrip(op(POC::apply, {ref("g", nullary)}, i64), i64,
            "apply(:() -> i64 g)");
  // The second argument is the result slot. A call through this type has `x` as its one argument,
  // and its value has the type the slot points to, i32.
  Type slotted = generator({i32, pointer}, {},
                           {ArgConvention::read, ArgConvention::byref_result});
  roundTrip(op(POC::apply_result_slot, {ref("f", slotted), ref("x", i32)}, i32),
            i32,
            "apply_result_slot(:(i32, !brox.pointer<i32> byref_result) -> () "
            "f, x)");
  struct Case {
    std::string text;
    Type type;
    std::string error;
  };
  // Each case fails on the callee: no function type is given, the type given is index, or the
  // function has no argument that could be the result slot.
  for (const Case &c : std::vector<Case>{
           {"apply(f, 3)", i64,
            "expected a func type generator type for 'apply'"},
           {"apply_result_slot(:index f)", i32,
            "expected a func type generator type for 'apply_result_slot'"},
           {"apply_result_slot(:() -> i32 f)", i32,
            "'apply_result_slot' callee must have at least one result"}}) {
    Errors errors;
    EXPECT_FALSE(read(c.text, c.type, &errors)) << c.text;
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_EQ(errors[0], c.error) << c.text;
  }
}

// Trait conformance and member-alias sugar read back as the same values.
TEST_F(BROXParamValueTest, ConformanceAndMemberAliases) {
  Type index = b.getIndexType(), i32 = b.getI32Type();
  Type type = TypeType::get(&context);
  TypedAttr conforms =
      TypeConformsToTraitAttr::get(&context, ref("T", type), ref("U", type));
  // Here an operand writes its type unless that type is index, as `n` in the next check shows.
  roundTrip(conforms, conforms.getType(), "conforms_to(:type T, :type U)");
  TypedAttr onIndex =
      TypeConformsToTraitAttr::get(&context, ref("T", type), ref("n", index));
  roundTrip(onIndex, onIndex.getType(), "conforms_to(:type T, n)");
  // The text keeps the alias type, the quoted member name and the base value. In both checks the
  // value is read at the type of the base, index for `n` and the type of types for `T`, not at the
  // alias type.
  roundTrip(SugarAttr::getMemberAlias(i32, S("len"), ref("n", index)), index,
            R"(sugar_member_alias(i32, "len", n))");
  roundTrip(SugarAttr::getMemberAlias(PointerType::get(i32, 0u, false),
                                      S("a b"), ref("T", type)),
            type, R"(sugar_member_alias(!brox.pointer<i32>, "a b", T))");
  // Without the operand types the text does not match the sugar form, and the keyword ends in the
  // error for unknown expressions.
  Errors errors;
  EXPECT_FALSE(read("conforms_to(T, U)", conforms.getType(), &errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "unknown expression conforms_to");
}

TEST_F(BROXParamValueTest, ReadersReportTheirErrors) {
  Type index = b.getIndexType(), i1 = b.getI1Type();
  struct Case {
    std::string text;
    Type type;
    std::string error;
  };
  // An index reference needs two non-negative integers, `not` takes one operand, and a colon must
  // be followed by a type.
  std::vector<Case> cases = {
      {"*x", index, "expected string"},
      {"*(x,1)", index, "expected integer value"},
      {"*(0,-1)", index, "expected integer value"},
      {"foo(a)", index, "unknown expression foo"},
      {"not(x, y)", i1,
       "not operator returns a single operand of `i1` or `simd<bool>`"},
      {"eq(: a)", i1, "expected a BROX type"},
  };
  for (const Case &c : cases) {
    Errors errors;
    // The returned value is ignored; these cases check the diagnostic alone.
    read(c.text, c.type, &errors);
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_EQ(errors[0], c.error) << c.text;
  }
}

TEST_F(BROXParamValueTest, HelpersOverValuesAndTypes) {
  std::string text;
  llvm::raw_string_ostream os(text);
  // The quote becomes the hex escape 22, the backslash is doubled, the newline becomes its short
  // escape, and the bytes 7F and 01 become two-digit hex escapes with upper-case letters.
  printAsZarnStringLiteral("a\"b\\\n\x7f\x01", os);
  EXPECT_EQ(text, "a\\x22b\\\\\\n\\x7F\\x01");
  EXPECT_TRUE(isI1OrSIMDOfBool(b.getI1Type()));
  // A signed one-bit integer is a different type from the signless i1 and does not count as a
  // bool.
  EXPECT_FALSE(isI1OrSIMDOfBool(b.getIntegerType(1, /*isSigned=*/true)));
  EXPECT_FALSE(isI1OrSIMDOfBool(b.getI32Type()));
  // The type holds a value that refers to `n`, which makes the type itself depend on a parameter.
  Type holder = MLIRDeferredType::get(&context, ref("n", b.getIndexType()));
  EXPECT_TRUE(isParameterizedType(holder));
  EXPECT_FALSE(isParameterizedType(b.getI32Type()));
  SmallVector<ParamDeclRefAttr> uses;
  bool contextual = false;
  uint64_t reach = 0;
  // The results come back through the reference arguments; `uses` must end up with the one
  // reference inside the type.
  collectParameterReferences(holder, uses, contextual, reach);
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].getName().str(), "n");
}

TEST_F(BROXParamValueTest, CastsAndIdentityNeedTheirOperandType) {
  Type index = b.getIndexType(), i32 = b.getI32Type();
  // The result type comes from the context, while the operand has another type, so the operand's
  // type has to stand in the text.
  roundTrip(UpcastAttr::get(index, ref("v", i32)), index, "upcast(:i32 v)");
  roundTrip(DowncastAttr::get(index, ref("v", i32)), index, "downcast(:i32 v)");
  TypedAttr same = ParamIdenticalAttr::get(ref("a", i32), ref("c", i32));
  roundTrip(same, same.getType(), "identical(:i32 a, c)");
  Errors errors;
  // The same keyword without an operand type is rejected as unknown, so the type is part of the
  // syntax and not a decoration.
  read("identical(a, c)", same.getType(), &errors);
  EXPECT_EQ(errors, Errors{"unknown expression identical"});
}

// Random expressions, their negations included, read back from the shared
// value text as the same value.
TEST_F(BROXParamValueTest, RandomExpressionsReadBack) {
  // A fixed seed, so repeated runs of one build check the same expressions and a failure can be
  // reproduced.
  std::mt19937 random(12);
  const POC opcodes[] = {POC::add, POC::mul, POC::xor_, POC::max,  POC::min,
                         POC::shl, POC::div, POC::mod,  POC::rem_s};
  const POC comparisons[] = {POC::eq, POC::lt, POC::le};
  auto simd = [&](StringRef dtype) -> Type {
    return SIMDType::get(&context, 1, *BROXDType::getFromString(dtype));
  };
  // Mixes SIMD scalars with builtin types, and signed, unsigned and index ones, so that
  // expressions with casts and without them both occur.
  const Type types[] = {simd("si8"), simd("ui32"), simd("index"),
                        b.getIndexType(), b.getIntegerType(16, true)};
  // Gives a number from 0 to n - 1, so `n` must not be zero.
  auto pick = [&](size_t n) { return random() % n; };
  // Builds a random expression of `type`. A leaf is a reference or a small constant; otherwise two
  // subexpressions are joined by a random opcode. A depth of 3 forces a leaf, so at most three
  // operators nest, and a one-in-three chance ends a branch earlier.
  std::function<TypedAttr(Type, unsigned)> make = [&](Type type,
                                                      unsigned depth) {
    if (depth > 2 || pick(3) == 0) {
      if (pick(2))
        return ref(pick(2) ? "x" : "y", type);
      // Values from 0 to 4 make operands such as 0 and 1 frequent, where arithmetic identities can
      // apply.
      uint64_t value = pick(5);
      // A SIMD constant is built by splatting the literal over its lanes; the builtin types take
      // an integer attribute.
      if (auto simdType = dyn_cast<SIMDType>(type))
        return splatIntLiteralToSIMD(value, simdType);
      return TypedAttr(b.getIntegerAttr(type, value));
    }
    TypedAttr built =
        ParamOperatorAttr::get(opcodes[pick(std::size(opcodes))],
                               make(type, depth + 1), make(type, depth + 1));
    // If the factory returns a value of another type, a plain reference of the wanted type
    // replaces it, since the parent joins two operands of `type`.
    return built.getType() == type ? built : ref("z", type);
  };
  for (int i = 0; i < 1000; ++i) {
    Type type = types[pick(std::size(types))];
    TypedAttr value = make(type, 0);
    // About a third of the values are wrapped in a comparison, and about half of those are
    // negated, which reaches the `ne`, `ge` and `gt` names.
    if (pick(3) == 0) {
      value =
          ParamOperatorAttr::get(comparisons[pick(3)], value, make(type, 1));
      if (pick(2))
        value = ParamOperatorAttr::getNot(value);
    }
    std::string text = print([&](AsmPrinter &p) { printParamValue(p, value); });
    // Read at the type of the finished value, because a comparison does not have the type of its
    // operands.
    EXPECT_EQ(read(text, value.getType()), value) << text;
  }
}

// List values are bracketed; each element is read at the element type.
TEST_F(BROXParamValueTest, ListValuesAreBracketed) {
  Type index = b.getIndexType();
  Type list = ParamListType::get(index), lists = ParamListType::get(list);
  // `type` is the type of the whole list, not of its elements; the cast relies on that.
  auto literal = [&](ArrayRef<TypedAttr> values, Type type) -> TypedAttr {
    return ParamListAttr::get(&context, values, cast<ParamListType>(type));
  };
  roundTrip(literal({}, list), list, "[]");
  roundTrip(literal({ref("a", index), b.getIndexAttr(1)}, list), list,
            "[a, 1]");
  // The inner lists are read at the element type of `lists`. That gives the empty one its type,
  // although its text is just `[]`.
  roundTrip(
      literal({literal({ref("a", index)}, list), literal({}, list)}, lists),
      lists, "[[a], []]");
  Errors errors;
  EXPECT_FALSE(read("[a, *x]", list, &errors));
  EXPECT_EQ(errors, Errors{"expected string"});
  // An unclosed list must fail, but the wording of the error is left open.
  EXPECT_FALSE(read("[a", list, &errors));
  EXPECT_FALSE(errors.empty());
}

// Casts between builtin and SIMD values write their argument with its
// type, and their own type only when it is not the one inferred.
TEST_F(BROXParamValueTest, BuiltinCastsInTheValueText) {
  Type si32 = b.getIntegerType(32, /*isSigned=*/true), i32 = b.getI32Type();
  Type scalarSI32 =
      SIMDType::get(&context, 1, *BROXDType::getFromString("si32"));
  // The result type is inferred from the argument: si32 has the SIMD form `scalar<si32>`, so
  // nothing follows the parentheses.
  roundTrip(CastFromBuiltinAttr::get(ref("x", si32)), scalarSI32,
            "from_builtin(:si32 x)");
  roundTrip(CastToBuiltinAttr::get(ref("y", scalarSI32)), si32,
            "to_builtin(:scalar<si32> y)");
  // The builtin type inferred for `scalar<si32>` is si32, so the signless i32 differs from it and
  // has to be written.
  roundTrip(CastToBuiltinAttr::get(ref("y", scalarSI32), i32), i32,
            "to_builtin(:scalar<si32> y) : i32");
  // Constants fold as they are read.
  EXPECT_EQ(read("from_builtin(:si32 5)", scalarSI32),
            CastFromBuiltinAttr::get(b.getIntegerAttr(si32, 5)));
  // A cast is read at the contextual type, also when its inferred type is
  // another one, so that what is read has the type it was read at.
  TypedAttr atI32 = read("to_builtin(:scalar<si32> y)", i32);
  ASSERT_TRUE(atI32);
  // Equal to the cast that printed with `: i32` above, although this text leaves the type to the
  // context.
  EXPECT_EQ(atI32, CastToBuiltinAttr::get(ref("y", scalarSI32), i32));
  {
    Errors errors;
    // The cast gives an index value where a dtype is expected, so the read must fail and not
    // return a value of another type.
    EXPECT_FALSE(read("to_builtin(:scalar<index> add(from_builtin(a), 0))",
                      DTypeType::get(&context), &errors));
    EXPECT_FALSE(errors.empty());
    errors.clear();
    EXPECT_FALSE(read("from_builtin(:si32 x)", i32, &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "'from_builtin' gives a SIMD value, but a value of "
                         "type 'i32' is expected here; write the cast where a "
                         "SIMD value is expected");
    // An explicit type other than the contextual one would not be written
    // back, so it is refused too.
    errors.clear();
    EXPECT_FALSE(read("to_builtin(:scalar<si32> y) : i32", si32, &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "'to_builtin' gives a value of type 'i32', but 'si32' "
                         "is expected here; write the cast at that type");
  }
  // These are read at `scalar<si32>`. The result type `index` is no SIMD type, the signless i32
  // has no SIMD form, a bare `x` is not read as a SIMD value, and ui32 does not match the si32
  // argument.
  struct Case {
    std::string text;
    std::string error;
  };
  for (const Case &c : std::vector<Case>{
           {"from_builtin(x) : index",
            "expected a SIMDType for 'from_builtin' result"},
           {"from_builtin(:i32 x)",
            "type i32 has no SIMD form; use a signed or unsigned integer, "
            "index or float type"},
           {"to_builtin(x)", "Invalid operand type: must be SIMDType"},
           {"from_builtin(:si32 x) : scalar<ui32>",
            "cannot convert to scalar dtype ui32 from si32"}}) {
    Errors errors;
    read(c.text, scalarSI32, &errors);
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_EQ(errors[0], c.error) << c.text;
  }
}

TEST_F(BROXParamValueTest, FlagsWitnessesAndTypeParameters) {
  Type i1 = b.getI1Type(), i32 = b.getI32Type();
  struct Flag {
    TypedAttr value;
    std::string text;
  };
  // True prints the keyword alone, false prints nothing, and a flag that is still a parameter
  // prints the keyword with its value in angle brackets.
  for (const Flag &f : std::vector<Flag>{{b.getBoolAttr(true), "inline"},
                                         {b.getBoolAttr(false), ""},
                                         {ref("x", i1), "inline<x>"}}) {
    EXPECT_EQ(print([&](AsmPrinter &p) { printI1Flag(p, f.value, "inline"); }),
              f.text);
    // For the false flag the text is empty, and the reader has to give a false constant for it,
    // not a null value.
    TypedAttr read;
    EXPECT_EQ(parse(f.text,
                    [&](AsmParser &p) {
                      return failure(parseI1Flag(p, read, "inline") ||
                                     p.parseGreater());
                    }),
              Errors{})
        << f.text;
    EXPECT_EQ(read, f.value) << f.text;
  }

  // An entry carries its type in its own text, so the reader below is given no type.
  std::string entry = print([&](AsmPrinter &p) {
    printWitnessEntry(p, S("m"), cast<TypedAttr>(ref("n", i32)));
  });
  EXPECT_EQ(entry, R"("m" : i32 = n)");
  StringAttr name;
  TypedAttr value;
  EXPECT_EQ(parse(entry,
                  [&](AsmParser &p) {
                    return failure(parseWitnessEntry(p, name, value) ||
                                   p.parseGreater());
                  }),
            Errors{});
  EXPECT_EQ(name, S("m"));
  EXPECT_EQ(value, ref("n", i32));

  // The index value needs its type in front, while `T`, whose type is the type of types, is
  // written bare.
  SmallVector<TypedAttr> values = {ref("n", b.getIndexType()),
                                   ref("T", TypeType::get(&context))};
  std::string text =
      print([&](AsmPrinter &p) { printTypeParamValues(p, values); });
  EXPECT_EQ(text, ":index n, T");
  SmallVector<TypedAttr> read;
  EXPECT_EQ(parse(text,
                  [&](AsmParser &p) {
                    return failure(parseTypeParamValues(p, read) ||
                                   p.parseGreater());
                  }),
            Errors{});
  EXPECT_EQ(ArrayRef<TypedAttr>(read), ArrayRef<TypedAttr>(values));
}

TEST_F(BROXParamValueTest, PseudoOperatorsAndHelpers) {
  Type index = b.getIndexType(), i1 = b.getI1Type(), i32 = b.getI32Type();
  TypedAttr a = ref("a", index), c = ref("c", index);
  // `neg(c)` reads as c times -1 and `sub(a, c)` as a plus that product. Both names exist for
  // reading: the values they give are ordinary `mul` and `add` expressions.
  TypedAttr minusC = op(POC::mul, {c, b.getIndexAttr(-1)}, index);
  EXPECT_EQ(read("neg(c)", index), minusC);
  EXPECT_EQ(read("sub(a, c)", index), op(POC::add, {a, minusC}, index));
  Type f32 = b.getF32Type();
  struct Case {
    std::string text;
    Type type;
    std::string error;
  };
  for (const Case &c : std::vector<Case>{
           {"neg(a, c)", index, "neg operator expects a single operand"},
           {"sub(a)", index, "sub operator expects two operands"},
           {"neg(x)", f32,
            "'neg' needs integer or index operands; write the product with "
            "-1 of the operand's type instead"}}) {
    Errors errors;
    read(c.text, c.type, &errors);
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_EQ(errors[0], c.error) << c.text;
  }

  // The string helper gives the same text for a comparison as the attribute printer, the casts and
  // operand type included.
  EXPECT_EQ(getParamAsString(op(POC::eq, {a, c}, i1)),
            "eq(:scalar<index> from_builtin(a), from_builtin(c))");
  EXPECT_EQ(getParamAsString(b.getStringAttr("s")), "\"s\"");
  EXPECT_EQ(getParamTypeAsString(ref("n", i32)).str(), ":i32 n");
  // An equality yields the pair of values it claims to be the same.
  auto identity = getIdentityProposition(op(POC::eq, {a, c}, i1));
  ASSERT_TRUE(identity);
  // The sides of a comparison are in SIMD form.
  EXPECT_EQ(identity->first, CastFromBuiltinAttr::get(a));
  EXPECT_EQ(identity->second, CastFromBuiltinAttr::get(c));
  // Float operands give no pair, since 0.0 equals -0.0 without being the same value. An ordering
  // comparison gives none either.
  EXPECT_FALSE(
      getIdentityProposition(op(POC::eq, {ref("p", f32), ref("q", f32)}, i1)));
  EXPECT_FALSE(getIdentityProposition(op(POC::lt, {a, c}, i1)));
}

TEST_F(BROXParamValueTest, SugarKeepsItsWrittenForm) {
  Type index = b.getIndexType();
  TypedAttr a = ref("a", index);
  // The sugar keeps this expansion next to the written form `n`, and the text shows both, the
  // written form first.
  TypedAttr expanded = op(POC::add, {a, b.getIndexAttr(1)}, index);
  // The three kinds share one layout and differ in the keyword, so one expected text with the
  // keyword in front covers them.
  for (auto [kind, keyword] : std::vector<std::pair<SugarKind, std::string>>{
           {SugarKind::aibuiltin, "sugar_builtin"},
           {SugarKind::preserved, "sugar_preserved"},
           {SugarKind::alias, "sugar_alias"}}) {
    TypedAttr sugar = SugarAttr::get(&context, kind, StringAttr(),
                                     ref("n", index), expanded, expanded);
    roundTrip(sugar, index,
              keyword + "(n, to_builtin(:scalar<index> add(from_builtin(a), "
                        "1)))");
  }
}

// The negation shorthands over SIMD values of `bool`: only an all-true
// constant makes `xor` a negation, lane by lane.
TEST_F(BROXParamValueTest, ShorthandsOverSIMDOfBool) {
  Type index = b.getIndexType();
  // Builds a bool SIMD type with a constant number of lanes.
  auto boolSIMD = [&](int64_t count) {
    return SIMDType::get(
        &context, b.getIndexAttr(count),
        DTypeConstantAttr::get(&context, BROXDType(BROXDType::kBool)));
  };
  // Takes one bool per lane, so the number of values must match the count of `type`.
  auto lanes = [&](SIMDType type, ArrayRef<bool> values) -> TypedAttr {
    SmallVector<DTypeValue> data;
    for (bool v : values)
      data.emplace_back(v, BROXDType(BROXDType::kBool));
    return SIMDAttr::get(data, type);
  };
  SIMDType four = boolSIMD(4), scalar = SIMDType::getScalarBoolType(&context);
  // `xor` with `allTrue` flips each lane, as `not` does. `mixed` leaves the second lane as it is,
  // so it cannot be written as a negation.
  TypedAttr allTrue = lanes(four, {true, true, true, true});
  TypedAttr mixed = lanes(four, {true, false, true, true});
  TypedAttr x = ref("x", four), a = ref("a", index), c = ref("c", index);
  roundTrip(op(POC::xor_, {x, allTrue}, four), four, "not(x)");
  // Comparisons over builtin index values compare their SIMD forms.
  std::string ac = "(:scalar<index> from_builtin(a), from_builtin(c))";
  // The comparison has scalar operands but a four-lane result, and its negation needs an all-true
  // constant of that width to become `ne`.
  roundTrip(op(POC::xor_, {op(POC::eq, {a, c}, four), allTrue}, four), four,
            "ne" + ac);
  roundTrip(op(POC::xor_, {op(POC::lt, {a, c}, four), allTrue}, four), four,
            "ge" + ac);
  roundTrip(op(POC::xor_, {op(POC::le, {a, c}, four), allTrue}, four), four,
            "gt" + ac);
  // With a single lane, the scalar bool constant is already the all-true one.
  roundTrip(op(POC::xor_,
               {ref("p", scalar), SIMDAttr::getScalarBool(&context, true)},
               scalar),
            scalar, "not(p)");
  // A constant with a false lane is no negation.
  roundTrip(op(POC::xor_, {x, mixed}, four), four,
            "xor(x, <true, false, true, true>)");
  roundTrip(op(POC::xor_, {op(POC::eq, {a, c}, four), mixed}, four), four,
            "xor(eq" + ac + ", <true, false, true, true>)");
  // `xor` with false changes no lane, so the operand `p` is left.
  roundTrip(op(POC::xor_,
               {ref("p", scalar), SIMDAttr::getScalarBool(&context, false)},
               scalar),
            scalar, "p");
}

// Operators whose operands are not all of one type read each operand at
// its own type, and their text carries no operand type.
TEST_F(BROXParamValueTest, OperandSchemas) {
  Type index = b.getIndexType(), i1 = b.getI1Type(), i32 = b.getI32Type();
  Type str = StringType::get(&context), target = TargetType::get(&context);
  Type scalar = SIMDType::getScalarBoolType(&context);
  TypedAttr a = ref("a", index), c = ref("c", index);
  TypedAttr t = ref("t", target), s = ref("s", str);
  // A bool SIMD type whose lane count is the parameter `N`, so the number of lanes is not known.
  Type unresolved = SIMDType::get(
      &context, ref("N", index),
      DTypeConstantAttr::get(&context, BROXDType(BROXDType::kBool)));
  // The condition is read as a scalar bool and the two branches at the type of the whole
  // expression, which is why i32 branches need no type either.
  roundTrip(op(POC::cond, {ref("p", scalar), a, c}, index), index,
            "cond(p, a, c)");
  roundTrip(
      op(POC::cond, {ref("p", scalar), ref("u", i32), ref("v", i32)}, i32), i32,
      "cond(p, u, v)");
  // The operator itself fixes a target first and a string second, so neither type is written.
  roundTrip(op(POC::target_has_feature, {t, s}, i1), i1,
            "target_has_feature(t, s)");
  roundTrip(op(POC::target_get_field, {t, s}, str), str,
            "target_get_field(t, s)");
  roundTrip(op(POC::get_env, {s}, str), str, "get_env(s)");
  roundTrip(op(POC::string_address, {s}, index), index, "string_address(s)");
  roundTrip(op(POC::get_sizeof, {ref("T", TypeType::get(&context)), t}, index),
            index, "get_sizeof(T, t)");
  roundTrip(op(POC::get_alignof, {ref("T", TypeType::get(&context)), t}, index),
            index, "get_alignof(T, t)");
  // A list of types: `q` is read at this type and `c` at index, in one operand list.
  Type types = ParamListType::get(TypeType::get(&context));
  roundTrip(op(POC::variadic_ptr_map, {ref("q", types), c}, types), types,
            "variadic_ptr_map(q, c)");
  // Here a type is written: the result type does not determine the type of the data. The list
  // operand is then read as a list of that type.
  roundTrip(op(POC::data_to_str,
               {ref("d", i32), ref("l", ParamListType::get(i32))}, str),
            str, "data_to_str(:i32 d, l)");
  roundTrip(op(POC::data_to_str, {a, ref("l", ParamListType::get(index))}, str),
            str, "data_to_str(:index a, l)");
  struct Case {
    std::string text;
    Type type;
    std::string error;
  };
  // An empty operand list gets the error about the count, while a list that ends early meets
  // `expected ','` and one with an extra operand meets `expected ')'`.
  for (const Case &e : std::vector<Case>{
           {"cond(p, a)", index, "expected ','"},
           {"cond()", index,
            "'cond' takes 3 operands but has 0; write all of them"},
           {"get_env()", str,
            "'get_env' takes 1 operand but has 0; write all of them"},
           {"get_env(s, s)", str, "expected ')'"},
           // The comparison itself is checked first.
           {"ne(a, c)", index, "comparisons return simd<bool>"},
           {"not(a)", index,
            "not operator returns a single operand of `i1` or `simd<bool>`"},
           // No all-true constant exists for an unresolved count.
           {"not(x)", unresolved,
            "not operator returns a single operand of `i1` or `simd<bool>`"},
           {"gt(a, c)", unresolved,
            "'gt' needs a result of type i1 or a resolved simd<bool>; write "
            "'xor(le(...), ...)' instead"}}) {
    Errors errors;
    read(e.text, e.type, &errors);
    ASSERT_FALSE(errors.empty()) << e.text;
    EXPECT_EQ(errors[0], e.error) << e.text;
  }
}

// The typed entry points read at their fixed contextual types, and print
// what they read.
TEST_F(BROXParamValueTest, TypedEntryPointsRoundTrip) {
  using Reader = std::function<ParseResult(AsmParser &, TypedAttr &)>;
  using Writer = std::function<void(AsmPrinter &, Attribute)>;
  Type index = b.getIndexType(), dtype = DTypeType::get(&context);
  Type str = StringType::get(&context);
  Type scalar = SIMDType::getScalarBoolType(&context);
  // Pairs the reader and the writer of one entry point. The reader is handed no type, because it
  // fixes the type itself.
  struct Case {
    TypedAttr value;
    std::string text;
    Reader reader;
    Writer writer;
  };
  // These overloads also take an operation. Null is passed for it, so the value has to print
  // without one.
  Writer indexOp = [](AsmPrinter &p, Attribute v) {
    printIndexParamValue(p, nullptr, v);
  };
  Writer stringOp = [](AsmPrinter &p, Attribute v) {
    printStringParam(p, nullptr, v);
  };
  Writer boolOp = [](AsmPrinter &p, Attribute v) {
    printScalarBoolParamValue(p, nullptr, v);
  };
  // The dtype cases show both sides of the naming rule: the constant prints as `bool`, while the
  // reference named `si32` is quoted. The scalar bool constant prints as `true`, unlike an i1
  // constant, which prints as `1`.
  std::vector<Case> cases = {
      {b.getIndexAttr(7), "7", parseIndexParamValue,
       [](AsmPrinter &p, Attribute v) { printIndexParamValue(p, v); }},
      {ref("n", index), "n", parseIndexParamValue, indexOp},
      {DTypeConstantAttr::get(&context, BROXDType(BROXDType::kBool)), "bool",
       parseDTypeParamValue,
       [](AsmPrinter &p, Attribute v) { printDTypeParamValue(p, v); }},
      {ref("si32", dtype), R"(*"si32")", parseDTypeParamValue,
       [](AsmPrinter &p, Attribute v) { printDTypeParamValue(p, v); }},
      {ref("s", str), "s", parseStringParam, stringOp},
      {ref("p", scalar), "p", parseScalarBoolParamValue,
       [](AsmPrinter &p, Attribute v) { printScalarBoolParamValue(p, v); }},
      {SIMDAttr::getScalarBool(&context, true), "true",
       parseScalarBoolParamValue, boolOp},
  };
  // Goes from value to text, back to the value and to text again through the same reader and
  // writer.
  for (const Case &c : cases) {
    std::string text = print([&](AsmPrinter &p) { c.writer(p, c.value); });
    EXPECT_EQ(text, c.text);
    TypedAttr read;
    EXPECT_EQ(parse(text,
                    [&](AsmParser &p) {
                      return failure(c.reader(p, read) || p.parseGreater());
                    }),
              Errors{})
        << text;
    EXPECT_EQ(read, c.value) << text;
    if (read)
      EXPECT_EQ(print([&](AsmPrinter &p) { c.writer(p, read); }), text);
  }
}

} // namespace
