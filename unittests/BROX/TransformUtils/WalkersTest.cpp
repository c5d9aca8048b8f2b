//===- WalkersTest.cpp - Walks of structured IR ---------------------------===//

#include "BROX/TransformUtils/Walkers.h"
#include "BROX/TransformUtils/SlicingUtils.h"
#include "IR/Support/OpAttributes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;

namespace {

// Runs the walk, counting and element-replacement helpers on small modules parsed from text and
// compares the outcome with a fixed expectation or with MLIR's own replacer. The replacement tests
// parse the same text twice into one context, send one copy through `AttrTypeReplacer` and the
// other through the helper under test, and compare the two printed forms. Printing therefore has
// to show locations and attributes in full, or a difference could pass unseen. A copy of the text
// printed before the replacement tells whether anything changed at all.
class WalkersTest : public Q::Testing::DialectTestFixture {
protected:
  OwningOpRef<ModuleOp> parse(StringRef text) {
    // Has to come before the parse, since the `test.*` ops belong to no registered dialect and
    // would otherwise be rejected.
    context.allowUnregisteredDialects();
    // The debug-info ops below are counted, not verified.
    ParserConfig config(&context, /*verifyAfterParse=*/false);
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, config);
    // EXPECT rather than ASSERT because a gtest ASSERT can only return from a void function; after
    // a failed parse the caller receives a null module.
    EXPECT_TRUE(module);
    return module;
  }
};

constexpr StringLiteral kNested = R"mlir(
  "test.f"() ({
    "test.a"() : () -> ()
    "test.b"() ({
      "test.d"() : () -> ()
    }) : () -> ()
    "test.c"() : () -> ()
  }) : () -> ()
)mlir";

TEST_F(WalkersTest, ChildrenFirstAndLaterSiblingsFirst) {
  OwningOpRef<ModuleOp> module = parse(kNested);
  Operation *function = &module->getBody()->front();
  std::vector<std::string> order;
  reversePostOrderWalk(function, [&](Operation *op) {
    order.push_back(op->getName().getStringRef().str());
  });
  // Siblings are visited from last to first and a region before its op: `test.d` comes right
  // before its parent `test.b`, yet after the later sibling `test.c`.
  EXPECT_EQ(order, (std::vector<std::string>{"test.c", "test.d", "test.b",
                                             "test.a", "test.f"}));
}

TEST_F(WalkersTest, TheCallbackMayEraseTheOpItIsGiven) {
  OwningOpRef<ModuleOp> module = parse(kNested);
  Operation *function = &module->getBody()->front();
  int erased = 0;
  // The order makes erasing possible: `test.d` is gone before `test.b`, which then has an empty
  // block. The walk must not read an op again once the callback has returned.
  reversePostOrderWalk(function, [&](Operation *op) {
    // The root is kept because its region is inspected after the walk.
    if (op != function) {
      op->erase();
      ++erased;
    }
  });
  EXPECT_EQ(erased, 4);
  EXPECT_TRUE(function->getRegion(0).front().empty());
}

TEST_F(WalkersTest, OperationCountLeavesDebugInfoOut) {
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    "test.f"() ({
      %0 = "test.a"() : () -> i32
      "test.b"() : () -> ()
      "test.c"() : () -> ()
      "debuginfo.value"(%0) : (i32) -> ()
      "debuginfo.kill"() : () -> ()
    }) : () -> ()
  )mlir");
  ASSERT_TRUE(module);
  // The root counts too: `test.f`, `test.a`, `test.b` and `test.c` make 4, and the two `debuginfo`
  // ops add nothing. A null op counts as 0.
  EXPECT_EQ(BROX::getNumOperations(&module->getBody()->front()), 4u);
  EXPECT_EQ(BROX::getNumOperations(nullptr), 0u);
}

/// Replaces i32 by i64, the string "old" by "new" and the name location
/// "a" by "b".
void addTestReplacements(AttrTypeReplacer &replacer) {
  replacer.addReplacement([](IntegerType type) -> std::optional<Type> {
    // An empty optional means that this replacement does not apply, so the replacer goes on to the
    // others and to the nested elements.
    if (type.getWidth() != 32)
      return std::nullopt;
    return IntegerType::get(type.getContext(), 64);
  });
  replacer.addReplacement([](StringAttr attr) -> std::optional<Attribute> {
    if (attr.getValue() != "old")
      return std::nullopt;
    return StringAttr::get(attr.getContext(), "new");
  });
  replacer.addReplacement([](NameLoc loc) -> std::optional<Attribute> {
    if (loc.getName().getValue() != "a")
      return std::nullopt;
    // The new location is built from the name alone, so a child location of "a" would become
    // unknown; the locations named "a" in these tests have none.
    return NameLoc::get(StringAttr::get(loc.getContext(), "b"));
  });
}

std::string printWithLocations(ModuleOp module) {
  std::string text;
  llvm::raw_string_ostream stream(text);
  // The generic form writes every op with its attributes spelled out instead of in custom syntax.
  // Ops without an explicit `loc` carry their position in the parsed text, which is equal for two
  // modules parsed from the same string.
  module->print(stream,
                OpPrintingFlags().enableDebugInfo().printGenericOpForm());
  return text;
}

TEST_F(WalkersTest, OwnElementsAreReplacedAsByTheWholeDictionary) {
  struct Case {
    const char *name;
    const char *text;
    bool changes;
  };
  const Case cases[] = {
      {"inherent attributes, block arguments and results",
       R"mlir(
         func.func @f(%x: i32 loc("a")) -> i32 {
           %y = "test.id"(%x) : (i32) -> i32 loc("a")
           func.return %y : i32
         }
       )mlir",
       true},
      {"discardable attributes of an op with properties",
       R"mlir(
         func.func @g() attributes {note = "old", other = "kept"} {
           func.return
         }
       )mlir",
       true},
      {"an op without properties",
       R"mlir(
         "test.op"() {note = "old", width = 1 : i32} : () -> ()
       )mlir",
       true},
      {"nothing to replace",
       R"mlir(
         func.func @h(%x: f32 loc("c")) -> index attributes {note = "kept"} {
           %c = index.constant 7
           "test.op"() {note = "kept"} : () -> ()
           func.return %c : index
         }
       )mlir",
       false},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    OwningOpRef<ModuleOp> expected = parse(testCase.text);
    OwningOpRef<ModuleOp> actual = parse(testCase.text);
    ASSERT_TRUE(expected && actual);
    std::string original = printWithLocations(*actual);

    AttrTypeReplacer wholeDictionaries;
    addTestReplacements(wholeDictionaries);
    wholeDictionaries.recursivelyReplaceElementsIn(
        *expected, /*replaceAttrs=*/true, /*replaceLocs=*/true,
        /*replaceTypes=*/true);
    // A replacer caches its results, so each side gets its own and neither can answer from what
    // the other has computed.
    AttrTypeReplacer oneByOne;
    addTestReplacements(oneByOne);
    Q::recursivelyReplaceElementsIn(oneByOne, *actual, /*replaceAttrs=*/true,
                                    /*replaceLocs=*/true,
                                    /*replaceTypes=*/true);

    std::string replaced = printWithLocations(*actual);
    EXPECT_EQ(replaced, printWithLocations(*expected));
    // Guards against both sides wrongly doing nothing, which the comparison above would accept,
    // and against a change where no element matches.
    EXPECT_EQ(replaced != original, testCase.changes);
  }
}

TEST_F(WalkersTest, OnlyTheAskedKindsOfElementsAreReplaced) {
  constexpr StringLiteral text = R"mlir(
    "test.op"() ({
    ^bb0(%x: i32 loc("a")):
      "test.inner"() {note = "old"} : () -> ()
    }) {note = "old"} : () -> i32 loc("a")
  )mlir";
  // The three low bits choose the kinds, so all eight combinations run: mask 5, for example,
  // replaces attributes and types but leaves locations.
  for (unsigned mask = 0; mask != 8; ++mask) {
    bool attrs = mask & 1, locs = mask & 2, types = mask & 4;
    SCOPED_TRACE(mask);
    OwningOpRef<ModuleOp> expected = parse(text);
    OwningOpRef<ModuleOp> actual = parse(text);
    ASSERT_TRUE(expected && actual);
    AttrTypeReplacer wholeDictionaries;
    addTestReplacements(wholeDictionaries);
    AttrTypeReplacer oneByOne;
    addTestReplacements(oneByOne);
    // Only the outer op: the inner one keeps its attributes.
    Operation *expectedOp = &expected->getBody()->front();
    Operation *actualOp = &actual->getBody()->front();
    wholeDictionaries.replaceElementsIn(expectedOp, attrs, locs, types);
    Q::replaceElementsIn(oneByOne, actualOp, attrs, locs, types);
    EXPECT_EQ(printWithLocations(*actual), printWithLocations(*expected));
    // Checks the value itself, not just agreement with the other module: "old" has to survive
    // whenever attributes were not asked for.
    EXPECT_EQ(cast<StringAttr>(actualOp->getAttr("note")).getValue(),
              attrs ? "new" : "old");
  }
}

TEST_F(WalkersTest, LocationsOfSourcePositionsAloneAreLeftAsTheyAre) {
  struct Case {
    const char *loc;
    bool sourceOnly;
  };
  // Only fused metadata makes a location more than source positions, also when it is nested under
  // a name or in the caller of a call site. Its `7 : i32` gives the widening something to change.
  const Case cases[] = {
      {R"("f.z":1:2)", true},
      {"unknown", true},
      {R"("n"("f.z":1:2))", true},
      {R"(callsite("f.z":1:2 at "f.z":3:4))", true},
      {R"(fused["f.z":1:2, "f.z":3:4])", true},
      {R"(fused<7 : i32>["f.z":1:2])", false},
      {R"("n"(fused<7 : i32>["f.z":1:2]))", false},
      {R"(callsite("f.z":1:2 at fused<7 : i32>["f.z":3:4]))", false},
  };
  // Changes no string, as the locations that are left alone require.
  auto addWidening = [](AttrTypeReplacer &replacer) {
    replacer.addReplacement([](IntegerType type) -> std::optional<Type> {
      if (type.getWidth() != 32)
        return std::nullopt;
      return IntegerType::get(type.getContext(), 64);
    });
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.loc);
    std::string loc = testCase.loc;
    // The location is put on both the op and its block argument, so a helper that skipped either
    // one would print differently from the full replacer.
    std::string text =
        "\"test.op\"() ({\n^bb0(%x: f32 loc(" + loc +
        ")):\n  \"test.inner\"() : () -> ()\n}) : () -> () loc(" + loc + ")\n";
    OwningOpRef<ModuleOp> expected = parse(text);
    OwningOpRef<ModuleOp> actual = parse(text);
    ASSERT_TRUE(expected && actual);
    Operation *expectedOp = &expected->getBody()->front();
    Operation *actualOp = &actual->getBody()->front();
    EXPECT_EQ(isSourcePositionOnly(actualOp->getLoc()), testCase.sourceOnly);
    std::string original = printWithLocations(*actual);

    AttrTypeReplacer whole;
    addWidening(whole);
    whole.replaceElementsIn(expectedOp, /*replaceAttrs=*/false,
                            /*replaceLocs=*/true, /*replaceTypes=*/false);
    AttrTypeReplacer locations;
    addWidening(locations);
    replaceNonSourceLocationsIn(locations, actualOp);

    std::string replaced = printWithLocations(*actual);
    EXPECT_EQ(replaced, printWithLocations(*expected));
    // With `fused<7 : i32>` the metadata type becomes i64 and the text changes; with positions
    // alone it must stay identical.
    EXPECT_EQ(replaced == original, testCase.sourceOnly);
  }
}

} // namespace
