//===- SourceNameAttrTest.cpp ---------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace Q::DebugInfo;

namespace {

// Tests how source names are encoded as text, uniqued, and printed and parsed again. The helpers
// build a name either from its text, kind and parent alone or with its lists too, and a parent or
// list entry is itself a source name, so names nest. Attributes with equal fields are one object,
// which lets the tests compare them directly.
class SourceNameAttrTest : public Q::Testing::DialectTestFixture {
protected:
  SourceNameAttr name(StringRef text,
                      SourceNameKind kind = SourceNameKind::unknown,
                      SourceNameAttr parent = {}) {
    return SourceNameAttr::get(StringAttr::get(&context, text), kind, parent);
  }

  // The order of the arguments differs from the builder's: the parent comes last here, but stands
  // before the kind in the call below.
  SourceNameAttr withLists(StringRef text, SourceNameKind kind,
                           ArrayRef<SourceNameAttr> paramTypes,
                           ArrayRef<SourceNameAttr> argTypes,
                           ArrayRef<StringRef> paramValues,
                           ArrayRef<SourceNameAttr> decorators = {},
                           SourceNameAttr parent = {}) {
    SmallVector<StringAttr> values;
    for (StringRef value : paramValues)
      values.push_back(StringAttr::get(&context, value));
    return SourceNameAttr::get(StringAttr::get(&context, text), paramTypes,
                               argTypes, values, parent, kind, decorators);
  }
};

// The parts come in a fixed order: parent and "::", kind, name, parameter types in [], argument
// types in (), parameter values in <>, decorators in @[]. An empty list leaves out its brackets,
// and the unknown kind writes no word, as "m::g[T](x)<2> @[a,b]" shows.
TEST_F(SourceNameAttrTest, EncodingWritesEveryPartOnlyWhenPresent) {
  SourceNameAttr geometry = name("geometry", SourceNameKind::module);
  SourceNameAttr shape = name("Shape", SourceNameKind::struct_);
  struct Case {
    SourceNameAttr attr;
    const char *encoding;
  };
  // Text with a character other than an ASCII letter, digit or underscore is put in backquotes,
  // parameter values such as -1 included. A backquote inside the text is not escaped, and an empty
  // name gets no quotes, so "pkg " ends in its space.
  Case cases[] = {
      {name("area", SourceNameKind::fn), "fn area"},
      {withLists("area", SourceNameKind::fn, {}, {shape}, {}, {}, geometry),
       "module geometry::fn area(struct Shape)"},
      {withLists("Pair", SourceNameKind::struct_, {name("Int"), name("Float")},
                 {}, {}),
       "struct Pair[Int,Float]"},
      {withLists("f", SourceNameKind::fn, {}, {name("A"), name("B")}, {}),
       "fn f(A,B)"},
      {name("a.b"), "`a.b`"},
      {name("a b"), "`a b`"},
      {name("+"), "`+`"},
      {name("caf\xC3\xA9"), "`caf\xC3\xA9`"},
      {name("__word__"), "__word__"},
      {name("a`b"), "`a`b`"},
      {name(""), ""},
      {name("", SourceNameKind::pkg), "pkg "},
      {withLists("V", SourceNameKind::struct_, {}, {}, {"3", "-1"}),
       "struct V<3,`-1`>"},
      {withLists("f", SourceNameKind::fn, {}, {}, {}, {name("inline")}),
       "fn f @[inline]"},
      {withLists("g", SourceNameKind::unknown, {name("T")}, {name("x")}, {"2"},
                 {name("a"), name("b")}, name("m")),
       "m::g[T](x)<2> @[a,b]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.encoding);
    std::string text;
    llvm::raw_string_ostream os(text);
    c.attr.encode(os);
    EXPECT_EQ(text, c.encoding);
    // The form that returns an attribute must agree with the one that writes to a stream.
    EXPECT_EQ(c.attr.encode().getValue(), c.encoding);
  }
}

TEST_F(SourceNameAttrTest, EqualFieldsAreOneAttribute) {
  SourceNameAttr a = name("A"), b = name("B");
  EXPECT_EQ(withLists("f", SourceNameKind::fn, {}, {a, b}, {"1"}),
            withLists("f", SourceNameKind::fn, {}, {a, b}, {"1"}));
  // The order of the argument types is part of the identity.
  EXPECT_NE(withLists("f", SourceNameKind::fn, {}, {a, b}, {}),
            withLists("f", SourceNameKind::fn, {}, {b, a}, {}));
  // The parameter-type and argument-type lists are told apart.
  EXPECT_NE(withLists("f", SourceNameKind::fn, {a}, {}, {}),
            withLists("f", SourceNameKind::fn, {}, {a}, {}));
  SourceNameAttr parent = name("m", SourceNameKind::module);
  // Building from text and parent alone gives the unknown kind and empty lists.
  SourceNameAttr fromText = SourceNameAttr::get("x", parent);
  EXPECT_EQ(fromText, name("x", SourceNameKind::unknown, parent));
  EXPECT_EQ(fromText.getParent(), parent);
  EXPECT_TRUE(fromText.getParamTypes().empty());
}

TEST_F(SourceNameAttrTest, PrintedNamesParseBack) {
  for (StringRef text :
       {"#debuginfo.source_name<\"x\">",
        "#debuginfo.source_name<(fn)\"area\"(<(struct)\"Shape\">) from "
        "<(module)\"geometry\">>",
        "#debuginfo.source_name<(struct)\"P\"[<\"A\">, <\"B\">]<\"1\", "
        "\"-1\"> decorators<<\"d\">>>"}) {
    SCOPED_TRACE(text.str());
    Attribute attr = parseAttr(text);
    ASSERT_TRUE(attr);
    std::string printedText = Q::Testing::printed(attr);
    // Attributes are compared and not texts, so the printer may choose another spelling than the
    // input as long as it means the same.
    EXPECT_EQ(parseAttr(printedText), attr);
  }
  // "(unknown)" is the same as no kind.
  EXPECT_EQ(parseAttr("#debuginfo.source_name<(unknown)\"x\">"),
            parseAttr("#debuginfo.source_name<\"x\">"));
  // The kind may be written as a bare word or as a quoted string.
  EXPECT_EQ(parseAttr("#debuginfo.source_name<(\"fn\")\"x\">"),
            parseAttr("#debuginfo.source_name<(fn)\"x\">"));
}

} // namespace
