//===- ParamRefRemapperTest.cpp - Moving signatures between binders -------===//
//
// Positional references renamed for one binder, implicit origins shifted
// for a new leading origin, the named parameters of a signature and the
// self argument of a closure's call signature: one rewrite a row.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Closures/ParamRefRemapper.h"

#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// Inputs and expected results are written as type text and parsed in one context. MLIR keeps a
// single copy of equal types per context, so parsing the same text twice gives the same handle and
// EXPECT_EQ can compare handles directly.
class ParamRefRemapperTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  // A parse failure is recorded together with the text but does not end the test. The null type is
  // still returned, so callers have to cope with it.
  mlir::Type parse(llvm::StringRef text) {
    mlir::Type type = mlir::parseType(text, &context);
    EXPECT_TRUE(type) << text.str();
    return type;
  }
  // Because dyn_cast_if_present lets a null through, text that fails to parse gives a null
  // signature and a second recorded failure instead of an assertion inside the cast.
  FnTypeGeneratorType signature(llvm::StringRef text) {
    auto type = llvm::dyn_cast_if_present<FnTypeGeneratorType>(parse(text));
    EXPECT_TRUE(type) << text.str();
    return type;
  }
  // Signatures compared through their printed form show both texts when they differ, which is far
  // easier to read than two handles.
  static std::string print(mlir::Type type) {
    std::string text;
    llvm::raw_string_ostream os(text);
    os << type;
    return text;
  }
};

// The first number of an index reference counts binders outwards and the second is the position in
// that binder. At the top level depth 0 is the remapper's binder; one generator further in, the
// same binder is depth 1, so `ref<1, 0>` turns into "T" there and stays as it is outside.
TEST_F(ParamRefRemapperTest, NamesTheReferencesOfItsOwnBinderOnly) {
  struct Row {
    const char *input;
    const char *expected;
  } rows[] = {
      {"!brox.param<#brox.param.index.ref<0, 1> : !brox.type>",
       "!brox.param<#brox.param.decl.ref<\"U\"> : !brox.type>"},
      // Beyond the names: nothing to name it by.
      {"!brox.param<#brox.param.index.ref<0, 2> : !brox.type>",
       "!brox.param<#brox.param.index.ref<0, 2> : !brox.type>"},
      // A reference to an enclosing binder.
      {"!brox.param<#brox.param.index.ref<1, 0> : !brox.type>",
       "!brox.param<#brox.param.index.ref<1, 0> : !brox.type>"},
      // Inside a nested scope the binder is one level further out; the
      // nested scope's own parameter stays positional.
      {"!brox.generator<<!brox.type> !brox.param<#brox.param.index.ref<1, 0> "
       ": !brox.type>>",
       "!brox.generator<<!brox.type> !brox.param<#brox.param.decl.ref<\"T\"> "
       ": !brox.type>>"},
      {"!brox.generator<<!brox.type> !brox.param<#brox.param.index.ref<0, 0> "
       ": !brox.type>>",
       "!brox.generator<<!brox.type> !brox.param<#brox.param.index.ref<0, 0> "
       ": !brox.type>>"},
  };
  // Position picks the name: 0 gives "T" and 1 gives "U". Position 2 is past the end of this list.
  llvm::SmallVector<mlir::StringAttr> names{name("T"), name("U")};
  for (const Row &row : rows) {
    // A new remapper for each row keeps results remembered from one row out of the next.
    ParamRefRemapper remapper(names);
    EXPECT_EQ(remapper.replace(parse(row.input)), parse(row.expected))
        << row.input;
  }
}

TEST_F(ParamRefRemapperTest, OneRemapperRewritesARepeatedValueOnce) {
  ParamRefRemapper remapper(
      llvm::SmallVector<mlir::StringAttr>{name("T"), name("U")});
  mlir::Type input = parse("!brox.param<#brox.param.index.ref<0, 1> : "
                           "!brox.type>");
  mlir::Type first = remapper.replace(input);
  // The size after the first rewrite is the baseline. It must be above zero, or the later
  // comparison would also hold for a remapper that remembers nothing.
  size_t memo = remapper.getMemoSize();
  EXPECT_GT(memo, 0u);
  EXPECT_EQ(remapper.replace(input), first);
  // An unchanged size shows that the second call was answered from the memo and added no entry.
  EXPECT_EQ(remapper.getMemoSize(), memo);
}

// The bracketed count grows by one, with a missing count read as zero, and references to the
// signature's own origins move up by one: `<0, 0>` becomes `<0, 1>` and `<0, 1>` becomes `<0, 2>`.
// In the nested row, `<1, 0>` reaches out to the changed signature and becomes `<1, 1>`, while the
// inner `<0, 0>` is left alone.
TEST_F(ParamRefRemapperTest, ANewLeadingOriginShiftsTheSignaturesOwnOrigins) {
  struct Row {
    const char *input;
    const char *expected;
  } rows[] = {
      {"!brox.generator<<>!lit.fn<(i64) -> !brox.none> metadata "
       "#brox.pog_list<[]>>",
       "!brox.generator<<>!lit.fn<[1](i64) -> !brox.none> metadata "
       "#brox.pog_list<[]>>"},
      {"!brox.generator<<>!lit.fn<[2](!lit.ref<i64, mut "
       "#lit.implicit.origin.ref<0, 0> : !lit.origin<true>>, !lit.ref<i64, "
       "imm #lit.implicit.origin.ref<0, 1> : !lit.origin<false>>) -> "
       "!brox.none> metadata #brox.pog_list<[]>>",
       "!brox.generator<<>!lit.fn<[3](!lit.ref<i64, mut "
       "#lit.implicit.origin.ref<0, 1> : !lit.origin<true>>, !lit.ref<i64, "
       "imm #lit.implicit.origin.ref<0, 2> : !lit.origin<false>>) -> "
       "!brox.none> metadata #brox.pog_list<[]>>"},
      // A nested signature keeps its own origins and follows the outer one.
      {"!brox.generator<<>!lit.fn<[1](!brox.generator<<>!lit.fn<[1]("
       "!lit.ref<i64, mut #lit.implicit.origin.ref<0, 0> : "
       "!lit.origin<true>>, !lit.ref<i64, mut #lit.implicit.origin.ref<1, "
       "0> : !lit.origin<true>>) -> !brox.none> metadata "
       "#brox.pog_list<[]>>) -> !brox.none> metadata #brox.pog_list<[]>>",
       "!brox.generator<<>!lit.fn<[2](!brox.generator<<>!lit.fn<[1]("
       "!lit.ref<i64, mut #lit.implicit.origin.ref<0, 0> : "
       "!lit.origin<true>>, !lit.ref<i64, mut #lit.implicit.origin.ref<1, "
       "1> : !lit.origin<true>>) -> !brox.none> metadata "
       "#brox.pog_list<[]>>) -> !brox.none> metadata #brox.pog_list<[]>>"},
  };
  for (const Row &row : rows)
    EXPECT_EQ(print(prependImplicitOriginDecl(signature(row.input))),
              print(signature(row.expected)))
        << row.input;
}

TEST_F(ParamRefRemapperTest, ASignaturesParametersReferToEachOtherByName) {
  // The second parameter's type is a positional reference to the first. The names "T" and "v" come
  // from the metadata list, not from the parameter types.
  FnTypeGeneratorType sig =
      signature("!brox.generator<<!brox.type, !brox.param<#brox.param.index."
                "ref<0, 0> : !brox.type>>!lit.fn<() -> !brox.none> metadata "
                "#brox.pog_list<[<\"T\", pos_or_kw, not_vararg>, <\"v\", "
                "pos_or_kw, not_vararg>]>>");
  llvm::SmallVector<ParamDeclAttr, 6> params =
      populateParametersFromFnGeneratorType(sig);
  // A wrong count ends the test here, before the elements are indexed.
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0], ParamDeclAttr::get(name("T"), parse("!brox.type")));
  // The reference `<0, 0>` inside the type of "v" has become a reference by the name "T".
  EXPECT_EQ(params[1],
            ParamDeclAttr::get(name("v"),
                               parse("!brox.param<#brox.param.decl.ref<\"T\"> "
                                     ": !brox.type>")));
}

TEST_F(ParamRefRemapperTest, ASelfArgumentComesFirstWithAnEntryPerArgument) {
  mlir::Type self = parse("!lit.ref<i1, mut #lit.any.origin>");
  struct Row {
    const char *input;
    const char *expected;
  } rows[] = {
      // The self argument is positional only; an argument list shorter than
      // the arguments gets unnamed entries.
      {"!brox.generator<<>!lit.fn<(i64, i32) -> !brox.none> metadata "
       "#brox.pog_list<[]>>",
       "!brox.generator<<>!lit.fn<(!lit.ref<i1, mut #lit.any.origin> "
       "read_mem, |, i64, i32) -> !brox.none> metadata #brox.pog_list<[]>>"},
      {"!brox.generator<<>!lit.fn<(\"x\": i64) -> !brox.none> "
       "metadata #brox.pog_list<[]>>",
       "!brox.generator<<>!lit.fn<(!lit.ref<i1, mut #lit.any.origin> "
       "read_mem, |, \"x\": i64) -> !brox.none> metadata "
       "#brox.pog_list<[]>>"},
  };
  for (const Row &row : rows) {
    FnTypeGeneratorType result = addClosureSelfArgToFunctionSignature(
        self, ArgConvention::read_mem, signature(row.input));
    EXPECT_EQ(print(result), print(signature(row.expected))) << row.input;
    FuncType body = result.getBody();
    // With an empty list on input, the first row ends with three arguments (self, i64, i32) and so
    // must have three entries.
    EXPECT_EQ(body.getArgListAttrs().getPogs().size(),
              body.getArguments().size());
  }
}

} // namespace
