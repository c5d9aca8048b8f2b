//===- ManglingTest.cpp - Names of generator instances --------------------===//

#include "BROX/TransformUtils/Mangling.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/xxhash.h"

#include "gtest/gtest.h"

#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

class ManglingTest : public Q::Testing::DialectTestFixture {
protected:
  /// The generator `header` declares, with an empty body.
  GeneratorOpInterface generator(StringRef header) {
    std::string text =
        ("brox.generator " + header + "() {\n brox.return\n}").str();
    module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module) << text;
    return cast<GeneratorOpInterface>(module->getBody()->front());
  }

  std::string mangle(StringRef header, ArrayRef<StringRef> values) {
    std::vector<TypedAttr> typed;
    for (StringRef value : values)
      typed.push_back(cast<TypedAttr>(parseAttr(value)));
    return mangleParameterValues(generator(header), typed);
  }

  std::string pretty(StringRef value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    prettyPrintParameter(cast<TypedAttr>(parseAttr(value)), os);
    return text;
  }

  OwningOpRef<ModuleOp> module;
};

struct MangleCase {
  const char *header;
  std::vector<StringRef> values;
  const char *mangled;
};

TEST_F(ManglingTest, NamesFollowTheFixedForm) {
  const MangleCase cases[] = {
      {"@foo", {}, "foo"},
      {"@foo<T: !brox.type, n>",
       {"#brox.type<i32> : !brox.type", "3 : index"},
       "foo,T=i32,n=3"},
      // A tilde before a digit stays in a name; in a value it is doubled.
      {"@\"foo~1\"<s: !brox.string>",
       {"\"a~b\" : !brox.string"},
       "foo~1,s=~Qa~~b~Q"},
      {"@\"q\\\"x\"", {}, "q~Qx"},
      {"@f<s: !brox.string>", {"\"x@y\" : !brox.string"}, "f,s=~Qx~Ay~Q"},
      {"@f<p>",
       {"#brox.symbol.constant<@bar> : !brox.generator<() -> ()>"},
       "f,p=bar"},
      {"@f<l: !brox.param_list<index>>",
       {"#brox.param_list<1, 2, 3> : !brox.param_list<index>"},
       "f,l=[1,2,3]"},
      {"@f<l: !brox.param_list<index>>",
       {"#brox.param_list<> : !brox.param_list<index>"},
       "f,l=[]"},
      {"@f<g: !brox.type>",
       {"#brox.genref<@G> : !brox.type"},
       "f,g=#brox.genref<G>"},
      {"@f<g: !brox.type>",
       {"#brox.instref<@S> : !brox.type"},
       "f,g=#brox.instref<S>"},
      {"@f<g: !brox.type>",
       {"#brox.type<i64, i32> : !brox.type"},
       "f,g=[i64, i32]"},
      // Printed types and values one after another in one name.
      {"@f<a: !brox.type, n, b: !brox.type, s: !brox.string>",
       {"#brox.type<i64, i32> : !brox.type", "3 : index",
        "#brox.type<f32> : !brox.type", "\"x\" : !brox.string"},
       "f,a=[i64, i32],n=3,b=f32,s=~Qx~Q"},
      // Fewer values than parameters: the leading ones.
      {"@f<a, b>", {"1 : index"}, "f,a=1"},
      // More values than parameters: the surplus is named by its position.
      {"@f<a>", {"1 : index", "2 : index"}, "f,a=1,~1=2"},
  };
  for (const MangleCase &c : cases)
    EXPECT_EQ(mangle(c.header, c.values), c.mangled) << c.header;
}

TEST_F(ManglingTest, EscapesNeverMergeTwoNames) {
  // A name spelling an escape and the name the escape stands for differ.
  std::vector<std::string> names = {
      mangle("@\"a~Qb\"", {}), mangle("@\"a\\\"b\"", {}),
      mangle("@\"a~~b\"", {}), mangle("@\"a~b\"", {}),
      mangle("@\"a~\"", {}),   mangle("@\"a~Ab\"", {}),
      mangle("@\"a@b\"", {})};
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1; j < names.size(); ++j)
      EXPECT_NE(names[i], names[j]) << i << " " << j;
}

/// A string value whose spelling (`~Q`, the text, `~Q`) is `size` long.
static std::string stringOfSpelledSize(size_t size, char fill = 'a') {
  return "\"" + std::string(size - 4, fill) + "\" : !brox.string";
}

TEST_F(ManglingTest, LongValuesAreNamedByTheirDigest) {
  const char *header = "@f<s: !brox.string, n>";
  std::string atLimit = stringOfSpelledSize(1024);
  EXPECT_EQ(mangle(header, {atLimit, "1 : index"}),
            "f,s=~Q" + std::string(1020, 'a') + "~Q,n=1");

  std::string spelled = "~Q" + std::string(1021, 'a') + "~Q";
  llvm::XXH128_hash_t digest =
      llvm::xxh3_128bits(llvm::arrayRefFromStringRef(spelled));
  std::string expected = "f,s=~H";
  llvm::raw_string_ostream os(expected);
  os << llvm::format_hex_no_prefix(digest.high64, 16)
     << llvm::format_hex_no_prefix(digest.low64, 16) << ",n=1";
  std::string longer = stringOfSpelledSize(1025);
  EXPECT_EQ(mangle(header, {longer, "1 : index"}), expected);
  EXPECT_EQ(mangle(header, {longer, "1 : index"}), expected);

  // Long values differing in one character, or only in their length.
  std::string other = stringOfSpelledSize(1025, 'b');
  std::string longest = stringOfSpelledSize(1026);
  EXPECT_NE(mangle(header, {other, "1 : index"}), expected);
  EXPECT_NE(mangle(header, {longest, "1 : index"}), expected);
  EXPECT_NE(mangle(header, {other, "1 : index"}),
            mangle(header, {longest, "1 : index"}));
}

TEST_F(ManglingTest, SpelledSizesCountWhatNamesShorten) {
  auto spelledSize = [&](StringRef header, StringRef value,
                         llvm::function_ref<size_t(StringRef)> sizeOf) {
    auto typed = cast<TypedAttr>(parseAttr(value));
    return getSpelledNameSize(generator(header), typed, sizeOf);
  };
  auto none = [](StringRef) -> size_t { return 0; };
  // Short: the name's own length, escapes included.
  EXPECT_EQ(spelledSize("@f<s: !brox.string>", "\"a~b\" : !brox.string", none),
            mangle("@f<s: !brox.string>", {"\"a~b\" : !brox.string"}).size());
  EXPECT_EQ(spelledSize("@f<s: !brox.string>", stringOfSpelledSize(5000), none),
            std::string("f,s=").size() + 5000);
  // An instance counts as long as its own name spelled in full.
  auto instance = [](StringRef symbol) -> size_t {
    return symbol == "S" ? 7000 : 0;
  };
  EXPECT_EQ(spelledSize("@f<g: !brox.type>", "#brox.instref<@S> : !brox.type",
                        instance),
            std::string("f,g=#brox.instref<>").size() + 7000);
  EXPECT_EQ(spelledSize("@f<g: !brox.type>", "#brox.instref<@T> : !brox.type",
                        instance),
            std::string("f,g=#brox.instref<T>").size());
  auto huge = [](StringRef) { return std::numeric_limits<size_t>::max(); };
  EXPECT_EQ(
      spelledSize("@f<g: !brox.type>", "#brox.instref<@S> : !brox.type", huge),
      std::numeric_limits<size_t>::max());
}

/// Values that name long and nested types, built rather than parsed: a
/// struct nested in itself, a long list of types, instances that names
/// refer to, and texts that need escapes.
class MemoizedManglingTest : public ManglingTest {
protected:
  TypedAttr typeValue(Type type) {
    return cast<TypedAttr>(
        TypeParamAttr::get(type, type, TypeType::get(&context)));
  }

  /// `W[W[...W[leaf]...]]`, `depth` levels.
  TypedAttr nested(unsigned depth, Type leaf) {
    TypedAttr value = typeValue(leaf);
    for (unsigned i = 0; i < depth; ++i)
      value = typeValue(StructInstanceType::get(
          &context, StringAttr::get(&context, "W"),
          {StringAttr::get(&context, "T")}, {value}, {},
          cast<TypedAttr>(BoolAttr::get(&context, false))));
    return value;
  }

  /// A list of `size` types, each a nest `i % 3` deep.
  TypedAttr typeList(unsigned size) {
    SmallVector<TypedAttr> values;
    for (unsigned i = 0; i < size; ++i)
      values.push_back(nested(i % 3, IntegerType::get(&context, 64)));
    return ParamListAttr::get(
        &context, values,
        ParamListType::get(&context, TypeType::get(&context)));
  }

  TypedAttr instance(StringRef symbol) {
    return TypeInstanceRefAttr::get(FlatSymbolRefAttr::get(&context, symbol),
                                    TypeType::get(&context));
  }

  TypedAttr index(int64_t value) {
    return cast<TypedAttr>(IntegerAttr::get(IndexType::get(&context), value));
  }
};

TEST_F(MemoizedManglingTest, RememberedSpellingsGiveTheSameNames) {
  GeneratorOpInterface gen = generator("@g<A: !brox.type, i, B: !brox.type>");
  TypedAttr longText = cast<TypedAttr>(parseAttr(stringOfSpelledSize(3000)));
  TypedAttr escapes = cast<TypedAttr>(parseAttr("\"q\\\"@~x\" : !brox.string"));
  const std::vector<std::vector<TypedAttr>> cases = {
      {},
      {nested(0, IntegerType::get(&context, 8)), index(0), escapes},
      {nested(3, IntegerType::get(&context, 64)), index(1), typeList(4)},
      // Past the longest value spelled in full, at one level and at many.
      {nested(40, IntegerType::get(&context, 64)), index(2), typeList(200)},
      {nested(400, IntegerType::get(&context, 64)), index(3), longText},
      {typeList(2000), index(4), typeList(2000)},
      {instance("W,T=i64"), index(5), instance("a\"b@~c")},
      // A value beyond the declarations, named by its position.
      {typeList(300), index(6), instance("S"),
       nested(2, IndexType::get(&context))},
  };
  auto sizeOf = [](StringRef symbol) -> size_t {
    return symbol == "W,T=i64" ? 5000 : 0;
  };
  SpellingMemo memo;
  for (unsigned round = 0; round < 2; ++round)
    for (auto [i, values] : llvm::enumerate(cases)) {
      std::string plain = mangleParameterValues(gen, values);
      EXPECT_EQ(mangleParameterValues(gen, values, &memo), plain)
          << "case " << i << " round " << round;
      EXPECT_EQ(getSpelledNameSize(gen, values, sizeOf, &memo),
                getSpelledNameSize(gen, values, sizeOf))
          << "case " << i << " round " << round;
      EXPECT_EQ(getSpelledNameSize(gen, values, {}, &memo),
                getSpelledNameSize(gen, values, {}))
          << "case " << i << " round " << round;
    }
  // Each distinct value was spelled once, in the first round.
  size_t distinct = 0;
  llvm::DenseSet<Attribute> seen;
  for (const std::vector<TypedAttr> &values : cases)
    for (TypedAttr value : values)
      distinct += seen.insert(value).second;
  EXPECT_EQ(memo.getNumSpelled(), distinct);
}

TEST_F(MemoizedManglingTest, NamingEachElementSpellsTheListOnce) {
  // One instance per element of a list, as a tuple's element accessors
  // are: the list is spelled once for all of them, so the work grows with
  // the list's length, not with its square.
  GeneratorOpInterface gen = generator("@at<L: !brox.type, i>");
  auto spelledFor = [&](unsigned size) {
    SpellingMemo memo;
    TypedAttr list = typeList(size);
    std::set<std::string> names;
    for (unsigned i = 0; i < size; ++i) {
      std::vector<TypedAttr> values = {list, index(i)};
      names.insert(mangleParameterValues(gen, values, &memo));
      getSpelledNameSize(gen, values, {}, &memo);
    }
    EXPECT_EQ(names.size(), size);
    EXPECT_EQ(memo.getNumSpelled(), size + 1);
    return memo.getBytesSpelled();
  };
  size_t small = spelledFor(500), large = spelledFor(1000);
  // Twice the elements: twice the bytes (the indices grow a little longer).
  EXPECT_GT(large, 2 * small - small / 10);
  EXPECT_LT(large, 2 * small + small / 10);
  // What was spelled is the list and each index, once: the name of the
  // first instance less its name and parameter names (`at,L=,i=`), and the
  // 10 + 90 * 2 + 900 * 3 digits of the indices.
  size_t first = getSpelledNameSize(
      gen, std::vector<TypedAttr>{typeList(1000), index(0)}, {});
  EXPECT_EQ(large, first - std::string("at,L=,i=0").size() + 2890);
}

TEST_F(MemoizedManglingTest, ThreadsSharingAMemoGetTheSameNames) {
  // Instances are named on the elaborator's workers at once: threads that
  // spell the same values together, each missing the memo, all get the
  // names a memo-less mangling gives, and each value counts once.
  GeneratorOpInterface gen = generator("@at<L: !brox.type, i>");
  std::vector<TypedAttr> lists = {typeList(300), typeList(5),
                                  nested(60, IndexType::get(&context))};
  std::vector<std::vector<TypedAttr>> cases;
  std::vector<std::string> expected;
  for (TypedAttr list : lists)
    for (int64_t i = 0; i < 8; ++i) {
      cases.push_back({list, index(i)});
      expected.push_back(mangleParameterValues(gen, cases.back()));
    }
  SpellingMemo memo;
  constexpr unsigned kThreads = 8;
  std::vector<std::vector<std::string>> got(kThreads);
  {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Each thread starts at another case, so that misses overlap.
        for (size_t k = 0; k < cases.size(); ++k) {
          size_t c = (k + t * 5) % cases.size();
          got[t].push_back(mangleParameterValues(gen, cases[c], &memo));
        }
      });
    for (std::thread &thread : threads)
      thread.join();
  }
  for (unsigned t = 0; t < kThreads; ++t)
    for (size_t k = 0; k < cases.size(); ++k)
      EXPECT_EQ(got[t][k], expected[(k + t * 5) % cases.size()])
          << "thread " << t << " case " << k;
  EXPECT_EQ(memo.getNumSpelled(), lists.size() + 8);
}

TEST_F(ManglingTest, ReadableForms) {
  EXPECT_EQ(pretty("#brox.genref<@G> : !brox.type"), "G");
  EXPECT_EQ(pretty("#brox.instref<@outer::@S> : !brox.type"), "S");
  EXPECT_EQ(pretty("3 : index"), "3");
}

} // namespace
