//===- BROXEnvTest.cpp - Defines and the module environment ---------------===//
//
// Parsing -D defines, merging environments, typed queries, and the
// environment every compiled module carries.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXEnv.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

// Checks environment attributes by parsing the expected value from its printed text and comparing
// attributes directly, which works because MLIR uniques attributes within one context. Lists of
// defines go through EnvAttr::parseDefines, with one helper for lists that should parse and
// another for lists that should fail. The resulting environments are then extended, queried by
// name and type, verified, and stored on a module as its brox.env attribute. Both sides of an
// attribute comparison must come from the fixture's context; the test with a context of its own
// compares printed text instead.
class BROXEnvTest : public Q::Testing::DialectTestFixture {
protected:
  EnvAttr env(llvm::StringRef text) { return cast<EnvAttr>(parseAttr(text)); }
  // A failed parse is recorded as a test failure and gives a null EnvAttr, so an error result is
  // not dereferenced.
  EnvAttr defines(std::vector<std::string> list) {
    Q::ErrorOr<EnvAttr> result = EnvAttr::parseDefines(&context, list);
    EXPECT_FALSE(result.isError()) << result.getError();
    return result.isError() ? EnvAttr() : *result;
  }
  // Gives an empty string when the list parses, so a bad define that gets accepted shows up as a
  // mismatch with the expected message.
  std::string defineError(std::vector<std::string> list) {
    Q::ErrorOr<EnvAttr> result = EnvAttr::parseDefines(&context, list);
    return result.isError() ? result.getError() : "";
  }
};

TEST_F(BROXEnvTest, DefinesBecomeTheWrittenEnvironment) {
  // The value starts after the first '=', so "A=b=c" holds "b=c". Leading zeros go, a bare FOO has
  // no value, and the entries print sorted by name whatever order they were given in.
  EXPECT_EQ(defines({"FOO", "N=0042", "A=b=c"}),
            env("#brox.env<{A = \"b=c\" : !brox.string, FOO, N = 42 : "
                "index}>"));
  // Plain decimal digits become an index here, while a sign, a 0x prefix, a decimal point or a
  // leading space keeps the text as a string. 9223372036854775807 is 2^63 - 1, the largest value a
  // signed 64-bit integer holds.
  struct Case {
    const char *define;
    const char *value;
  } cases[] = {
      {"N=-1", "\"-1\" : !brox.string"},
      {"S=", "\"\" : !brox.string"},
      {"H=0x10", "\"0x10\" : !brox.string"},
      {"F=1.5", "\"1.5\" : !brox.string"},
      {"B= 1", "\" 1\" : !brox.string"},
      {"M=9223372036854775807", "9223372036854775807 : index"},
      {"Z=0", "0 : index"},
  };
  for (const Case &c : cases) {
    std::string name = llvm::StringRef(c.define).split('=').first.str();
    EXPECT_EQ(defines({c.define}),
              env("#brox.env<{" + name + " = " + c.value + "}>"))
        << c.define;
  }
  EXPECT_TRUE(defines({}).getValues().empty());
}

TEST_F(BROXEnvTest, BadDefinesAreErrors) {
  // Repeating a name is an error even when both defines agree, and the message quotes the later
  // one in full. The last number equals 2^64 * 1000 + 123, so arithmetic that wrapped at 64 bits
  // would read it as a harmless 123.
  struct Case {
    std::vector<std::string> list;
    const char *error;
  } cases[] = {
      {{"X=1", "X=2"}, "'X=2' was defined more than once"},
      {{"X", "X"}, "'X' was defined more than once"},
      {{"X", "Y", "X=3"}, "'X=3' was defined more than once"},
      {{"=3"}, "define '=3' has an empty name; write it as NAME or NAME=VALUE"},
      {{""}, "define '' has an empty name; write it as NAME or NAME=VALUE"},
      {{"N=9223372036854775808"},
       "define 'N=9223372036854775808' has a value of 2^63 or more; give a "
       "smaller number or a non-decimal text"},
      {{"N=000018446744073709551616123"},
       "define 'N=000018446744073709551616123' has a value of 2^63 or more; "
       "give a smaller number or a non-decimal text"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(defineError(c.list), c.error) << c.list.back();
}

TEST_F(BROXEnvTest, ExtendReplacesAndKeeps) {
  EnvAttr base = env("#brox.env<{A = 1 : index, B = \"x\" : !brox.string}>");
  // B takes the new value along with its new type, A is kept and C is added.
  EXPECT_EQ(base.extend(env("#brox.env<{B = 2 : index, C}>")),
            env("#brox.env<{A = 1 : index, B = 2 : index, C}>"));
  EXPECT_EQ(base.extend(env("#brox.env<{}>")), base);
}

TEST_F(BROXEnvTest, QueriesTable) {
  // N is stored as the number 42, so asking for it as a string gives "42" and not the "0042" that
  // was written.
  EnvAttr e = defines({"FOO", "N=0042", "S=hi"});
  Builder b(&context);
  Type index = b.getIndexType(), string = StringType::get(&context),
       flag = b.getI1Type();
  // One of value and error is set in each row, and the loop branches on value. A query for i1 asks
  // whether the name exists: N gives true whatever its number, and NONE gives false where the
  // other types report an error.
  struct Case {
    const char *name;
    Type type;
    const char *value; // printed result, or null when an error is expected
    const char *error;
  } cases[] = {
      {"N", index, "42 : index", nullptr},
      {"N", string, "\"42\" : !brox.string", nullptr},
      {"S", string, "\"hi\" : !brox.string", nullptr},
      {"FOO", flag, "true", nullptr},
      {"N", flag, "true", nullptr},
      {"NONE", flag, "false", nullptr},
      {"S", index, nullptr, "define 'S' is not an integer, got \"hi\""},
      {"FOO", index, nullptr,
       "define 'FOO' has no value; give it one with -DFOO=VALUE"},
      {"FOO", string, nullptr,
       "define 'FOO' has no value; give it one with -DFOO=VALUE"},
      {"NONE", index, nullptr,
       "define 'NONE' does not exist, please provide it via -D"},
      {"NONE", string, nullptr,
       "define 'NONE' does not exist, please provide it via -D"},
      {"N", b.getI64Type(), nullptr,
       "an environment value cannot be queried as 'i64'; query it as index, "
       "'!brox.string' or i1"},
  };
  for (const Case &c : cases) {
    Q::ErrorOr<TypedAttr> result = e.queryValue(c.name, c.type);
    if (c.value) {
      // This has to stop the test, since the lines below dereference the result.
      ASSERT_FALSE(result.isError()) << c.name << ": " << result.getError();
      EXPECT_EQ(Q::Testing::printed(*result), c.value) << c.name;
      // The printed form "true" carries no type, so the type is compared separately.
      EXPECT_EQ(result->getType(), c.type) << c.name;
    } else {
      ASSERT_TRUE(result.isError()) << c.name;
      EXPECT_EQ(std::string(result.getError()), c.error);
    }
  }
}

TEST_F(BROXEnvTest, VerifierMessagesTable) {
  Builder b(&context);
  // The first two values are of an accepted kind but carry the wrong type: an i64 integer and a
  // plain builtin string.
  struct Case {
    Attribute value;
    const char *error;
  } cases[] = {
      {b.getI64IntegerAttr(3),
       "environment value \"X\" is an integer not of `index` type"},
      {b.getStringAttr("s"),
       "environment value \"X\" is a string not of `!brox.string` type"},
      {b.getF32FloatAttr(1.0),
       "environment value \"X\" is neither an index, string, or unit "
       "attribute"},
  };
  for (const Case &c : cases) {
    DictionaryAttr dict = b.getDictionaryAttr(b.getNamedAttr("X", c.value));
    EXPECT_EQ(diagnose([&](auto emitError) {
                EXPECT_FALSE(EnvAttr::getChecked(emitError, &context, dict));
              }),
              c.error);
  }
}

TEST_F(BROXEnvTest, ModuleEnvironment) {
  OpBuilder b(&context);
  auto module = ModuleOp::create(b.getUnknownLoc());
  // With no defines and no stored environment, the module receives just the three defaults.
  extendWithVantrelEnvAttr(module, nullptr);
  EXPECT_EQ(module->getAttr("brox.env"),
            env("#brox.env<{BUILD_TYPE = \"relwithdebinfo\" : !brox.string, "
                "VANTREL_KORVO_MAX_PROFILING_LEVEL = 0 : index, "
                "VANTREL_PRODUCTION = 1 : index}>"));

  // The module's own entries win over the defaults and the compilation's.
  module->setAttr("brox.env",
                  env("#brox.env<{BUILD_TYPE = \"debug\" : !brox.string, "
                      "VANTREL_PRODUCTION = 0 : index, MINE}>"));
  CompilationDefines compiled;
  compiled["VANTREL_PRODUCTION"] = int32_t(0);
  compiled["BUILD_TYPE"] = std::string("release");
  compiled["ON"] = true;
  compiled["OFF"] = false;
  compiled["LEVEL"] = int32_t(-2);
  // BUILD_TYPE stays "debug" although the compilation says "release". ON becomes an entry without
  // a value, OFF disappears, and the profiling level, set by neither side, falls back to 0.
  extendWithVantrelEnvAttr(module, &compiled);
  EXPECT_EQ(module->getAttr("brox.env"),
            env("#brox.env<{BUILD_TYPE = \"debug\" : !brox.string, "
                "LEVEL = -2 : index, MINE, ON, "
                "VANTREL_KORVO_MAX_PROFILING_LEVEL = 0 : index, "
                "VANTREL_PRODUCTION = 0 : index}>"));

  // Without a stored environment the production flag stays 1 and a false
  // flag is left out.
  compiled["VANTREL_KORVO_MAX_PROFILING_LEVEL"] = int32_t(3);
  // The level 3 replaces the default 0, but the compilation's VANTREL_PRODUCTION of 0 has no
  // effect; the 0 in the result above came from the module.
  EXPECT_EQ(getVantrelEnvAttr(&context, &compiled),
            env("#brox.env<{BUILD_TYPE = \"release\" : !brox.string, "
                "LEVEL = -2 : index, ON, "
                "VANTREL_KORVO_MAX_PROFILING_LEVEL = 3 : index, "
                "VANTREL_PRODUCTION = 1 : index}>"));
  // Nothing owns the module created above, so it is erased by hand while the context is still
  // alive.
  module->erase();
}

TEST_F(BROXEnvTest, AContextWithoutTheDialectLoadsIt) {
  MLIRContext bare(MLIRContext::Threading::DISABLED);
  Q::ErrorOr<EnvAttr> result = EnvAttr::parseDefines(&bare, {"A=b"});
  ASSERT_FALSE(result.isError()) << result.getError();
  // Attributes of two contexts are different objects even with equal content, hence the comparison
  // by text.
  EXPECT_EQ(Q::Testing::printed(*result),
            "#brox.env<{A = \"b\" : !brox.string}>");
  EXPECT_EQ(getVantrelEnvAttr(&bare, nullptr).getValues().size(), 3u);
}

} // namespace
