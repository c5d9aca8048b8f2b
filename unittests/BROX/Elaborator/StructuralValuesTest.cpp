//===- StructuralValuesTest.cpp - Values without their data ---------------===//

#include "BROX/Elaborator/StructuralValues.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "llvm/ADT/DenseSet.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

class StructuralValuesTest : public Q::Testing::DialectTestFixture {
protected:
  TypedAttr typeValue(Type type) {
    return cast<TypedAttr>(
        TypeParamAttr::get(type, type, TypeType::get(&context)));
  }

  TypedAttr text(StringRef value) {
    return StringAttr::get(value, StringType::get(&context));
  }

  /// `W[T=W[...], S="name <depth>"]`, `depth` levels, each naming its
  /// level with a text of its own, or with empty texts when `empty`.
  TypedAttr nested(unsigned depth, bool empty = false) {
    TypedAttr value = typeValue(IntegerType::get(&context, 64));
    for (unsigned i = 1; i <= depth; ++i)
      value = typeValue(StructInstanceType::get(
          &context, StringAttr::get(&context, "W"),
          {StringAttr::get(&context, "T"), StringAttr::get(&context, "S")},
          {value, text(empty ? "" : "name " + std::to_string(i))}, {},
          cast<TypedAttr>(BoolAttr::get(&context, false))));
    return value;
  }

  TypedAttr instance(StringRef symbol) {
    return TypeInstanceRefAttr::get(FlatSymbolRefAttr::get(&context, symbol),
                                    TypeType::get(&context));
  }

  /// The value of the instance `symbol`, represented by a nest `depth` deep
  /// whose leaf is `leaf`.
  TypedAttr instanceValue(StringRef symbol, unsigned depth, Type leaf) {
    Type representation = leaf;
    for (unsigned i = 1; i <= depth; ++i)
      representation = StructInstanceType::get(
          &context, StringAttr::get(&context, "W"),
          {StringAttr::get(&context, "T"), StringAttr::get(&context, "S")},
          {typeValue(representation), text("name " + std::to_string(i))}, {},
          cast<TypedAttr>(BoolAttr::get(&context, false)));
    return TypeParamAttr::get(ParamType::get(&context, instance(symbol)),
                              representation, TypeType::get(&context));
  }

  /// The parts looked at when the value of each instance of a nest `depth`
  /// deep is written in turn.
  size_t visitedWritingEachLevel(unsigned depth) {
    WrittenValues values;
    Type leaf = IntegerType::get(&context, 64);
    for (unsigned i = 1; i <= depth; ++i) {
      std::string symbol = "W" + std::to_string(i);
      llvm::SetVector<Attribute> named;
      EXPECT_EQ(values.write(instanceValue(symbol, i, leaf), named),
                instance("_"));
      EXPECT_EQ(named.getArrayRef(), ArrayRef<Attribute>{instance(symbol)});
    }
    return values.getNumVisited();
  }

  /// The parts emptied when every level of a nest `depth` deep is stripped
  /// in turn, as the instances of a nest ask for their names.
  size_t visitedStrippingEachLevel(unsigned depth) {
    StructuralValues values;
    for (unsigned i = 1; i <= depth; ++i)
      EXPECT_EQ(values.strip(nested(i)), nested(i, /*empty=*/true)) << i;
    return values.getNumVisited();
  }
};

TEST_F(StructuralValuesTest, TextsAreEmptiedAndTheRestKept) {
  StructuralValues values;
  EXPECT_EQ(values.strip(text("long text")), text(""));
  // A name is a string without the string type: it stays.
  TypedAttr name = StringAttr::get(&context, "T");
  EXPECT_EQ(values.strip(name), name);
  TypedAttr number = IntegerAttr::get(IndexType::get(&context), 3);
  EXPECT_EQ(values.strip(number), number);
  EXPECT_EQ(values.strip(nested(5)), nested(5, /*empty=*/true));
  EXPECT_EQ(values.strip(nested(5, /*empty=*/true)), nested(5, /*empty=*/true));
}

TEST_F(StructuralValuesTest, EachLevelOfANestIsEmptiedOnce) {
  // Each level holds the nest below it: emptying each value afresh would
  // visit depth squared parts, four times as many for twice the depth.
  size_t shallow = visitedStrippingEachLevel(200);
  size_t deep = visitedStrippingEachLevel(400);
  ASSERT_GT(shallow, 200u);
  EXPECT_LT(deep, shallow * 5 / 2) << shallow << " then " << deep;
  // Stripping again visits nothing new.
  StructuralValues values;
  values.strip(nested(50));
  size_t once = values.getNumVisited();
  values.strip(nested(50));
  values.strip(nested(49));
  EXPECT_EQ(values.getNumVisited(), once);
}

TEST_F(StructuralValuesTest, ThreadsSharingOneMemoGetTheSameValues) {
  constexpr unsigned kDepth = 60;
  std::vector<TypedAttr> nests, expected;
  for (unsigned i = 1; i <= kDepth; ++i) {
    nests.push_back(nested(i));
    expected.push_back(nested(i, /*empty=*/true));
  }
  StructuralValues values;
  std::vector<std::vector<TypedAttr>> got(4);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      // Each thread from another end, so that they meet midway.
      for (unsigned i = 0; i < kDepth; ++i)
        got[t].push_back(values.strip(nests[t % 2 ? kDepth - 1 - i : i]));
      if (t % 2)
        std::reverse(got[t].begin(), got[t].end());
    });
  for (std::thread &thread : threads)
    thread.join();
  for (const std::vector<TypedAttr> &each : got)
    EXPECT_EQ(each, expected);
}

TEST_F(StructuralValuesTest, WrittenValuesNameEachInstanceOnce) {
  WrittenValues values;
  // References inside the representation are named too, each once however
  // often it appears, and texts are emptied.
  Type leaf = StructInstanceType::get(
      &context, StringAttr::get(&context, "P"),
      {StringAttr::get(&context, "A"), StringAttr::get(&context, "B"),
       StringAttr::get(&context, "C")},
      {instance("a"), instance("b"), instance("a")}, {},
      cast<TypedAttr>(BoolAttr::get(&context, false)));
  llvm::SetVector<Attribute> named;
  EXPECT_EQ(values.write(instanceValue("top", 3, leaf), named), instance("_"));
  llvm::DenseSet<Attribute> got(named.begin(), named.end());
  EXPECT_EQ(named.size(), 3u);
  EXPECT_EQ(got, (llvm::DenseSet<Attribute>{instance("top"), instance("a"),
                                            instance("b")}));
  // A text alone, and a value without instances, are written as the name
  // budget counts them.
  named.clear();
  EXPECT_EQ(values.write(text("long text"), named), text(""));
  EXPECT_EQ(values.write(nested(4), named), nested(4, /*empty=*/true));
  EXPECT_TRUE(named.empty());
  // Written again, from the memo, the same.
  EXPECT_EQ(values.write(instanceValue("top", 3, leaf), named), instance("_"));
  EXPECT_EQ(named.size(), 3u);
}

TEST_F(StructuralValuesTest, EachLevelOfANestIsWrittenOnce) {
  // As for the texts: each value of a nest holds the nest below it as its
  // representation.
  size_t shallow = visitedWritingEachLevel(200);
  size_t deep = visitedWritingEachLevel(400);
  ASSERT_GT(shallow, 200u);
  EXPECT_LT(deep, shallow * 5 / 2) << shallow << " then " << deep;
}

} // namespace
