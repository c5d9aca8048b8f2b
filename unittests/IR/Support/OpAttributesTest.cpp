//===- OpAttributesTest.cpp -----------------------------------------------===//

#include "IR/Support/OpAttributes.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/Parser/Parser.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <functional>

#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace mlir;

namespace {

// Pulls out just the names, so a wrong order shows up as a readable list of strings before the
// attributes themselves are compared.
std::vector<std::string> names(ArrayRef<NamedAttribute> attrs) {
  std::vector<std::string> out;
  for (NamedAttribute attr : attrs)
    out.push_back(attr.getName().str());
  return out;
}

class OpAttributesTest : public ::testing::Test {
protected:
  // The tests create ops such as "test.op" and attributes such as "a.count" whose dialects are not
  // registered, which the context would otherwise reject.
  OpAttributesTest() { context.allowUnregisteredDialects(); }

  /// What the helper gives must be what the op's dictionary holds, in the
  /// same order, without the op's attributes changing.
  void expectSameAsDictionary(Operation *op) {
    // A dictionary attribute is immutable and uniqued, so this handle keeps the original contents
    // even if the op is given a new dictionary later. That is what lets the last check detect a
    // change.
    DictionaryAttr before = op->getAttrDictionary();
    SmallVector<NamedAttribute> attrs;
    // Left-over entries must be replaced, not appended to.
    attrs.emplace_back(StringAttr::get(&context, "stale"),
                       UnitAttr::get(&context));
    Q::getSortedAttrs(op, attrs);
    EXPECT_EQ(names(attrs), names(before.getValue()));
    EXPECT_EQ(ArrayRef<NamedAttribute>(attrs), before.getValue());
    EXPECT_EQ(op->getAttrDictionary(), before);
  }

  // The builder and the location below both take this context's address when they are initialised,
  // so it has to be declared first.
  MLIRContext context{MLIRContext::Threading::DISABLED};
  OpBuilder builder{&context};
  Location loc = UnknownLoc::get(&context);
};

// Ops that keep attributes in their properties and ops that do not, with
// discardable attributes sorting before, between and after the inherent
// ones.
TEST_F(OpAttributesTest, SortedAsTheDictionary) {
  // An unset optional leaves that inherent attribute off the op. The discardable names are listed
  // out of order so that the helper has to sort them.
  struct Case {
    const char *what;
    std::optional<StringRef> symName;
    std::optional<StringRef> visibility;
    std::vector<StringRef> discardable;
  };
  // In the largest case, seventeen discardable names and two inherent ones give nineteen entries,
  // with sym_name and sym_visibility landing between r.1 and t.5.
  std::vector<Case> cases = {
      {"no attribute", std::nullopt, std::nullopt, {}},
      {"inherent only", "m", "private", {}},
      {"discardable only", std::nullopt, std::nullopt, {"b.x", "a.y"}},
      {"around the inherent ones",
       "m",
       "public",
       {"z.last", "a.first", "t.mid"}},
      {"more than a handful",
       "m",
       "nested",
       {"q.9", "c.2", "x.7", "a.1", "t.5", "o.3", "z.8", "b.4", "u.6", "r.1",
        "d.1", "w.2", "e.3", "v.4", "f.5", "y.6", "g.7"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OwningOpRef<ModuleOp> module = ModuleOp::create(loc, c.symName);
    // Guards the premise of this half: if modules stored nothing in properties, it would exercise
    // the same storage as the unregistered op below.
    ASSERT_TRUE((*module)->getPropertiesStorageSize());
    if (c.visibility)
      module->setSymVisibilityAttr(builder.getStringAttr(*c.visibility));
    // Each value is the attribute's own name, so an entry that ended up with another entry's value
    // would fail the comparison.
    for (StringRef name : c.discardable)
      (*module)->setAttr(name, builder.getStringAttr(name));
    expectSameAsDictionary(module->getOperation());

    OperationState state(loc, "test.unregistered");
    for (StringRef name : c.discardable)
      state.addAttribute(name, builder.getStringAttr(name));
    if (c.symName)
      state.addAttribute("sym_name", builder.getStringAttr(*c.symName));
    // An unregistered op has no inherent attribute: all of it is in its
    // dictionary, however it is stored.
    Operation *plain = Operation::create(state);
    expectSameAsDictionary(plain);
    // This op was never put in a block and has no owning reference, so it must be destroyed by
    // hand. The module is released by its OwningOpRef.
    plain->destroy();
  }
}

// Each attribute is handed to the replacement once, in the dictionary's
// order; a failure leaves every attribute as it was, and ends the walk or
// not as asked.
TEST_F(OpAttributesTest, ReplacesAttributesOneByOne) {
  using Q::OnFailedAttr;
  // `changed` names the attributes given a new value and `fails` the one whose replacement returns
  // null. When `fails` is unset, no replacement fails.
  struct Case {
    const char *what;
    std::set<std::string> changed;
    std::optional<std::string> fails;
    OnFailedAttr onFailure;
  };
  // The dictionary's order is a.count, sym_name, sym_visibility, z.ratio. Failing on sym_name
  // therefore ends the walk after two calls with Stop and after four with Continue. When z.ratio
  // fails, all four have been visited, and the change to a.count must still be dropped.
  std::vector<Case> cases = {
      {"nothing changes", {}, std::nullopt, OnFailedAttr::Stop},
      {"inherent and discardable ones change",
       {"a.count", "sym_name"},
       std::nullopt,
       OnFailedAttr::Stop},
      {"stops at the failure", {"a.count"}, "sym_name", OnFailedAttr::Stop},
      {"goes on after the failure",
       {"a.count", "z.ratio"},
       "sym_name",
       OnFailedAttr::Continue},
      {"the last one fails", {"a.count"}, "z.ratio", OnFailedAttr::Stop},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OwningOpRef<ModuleOp> module = ModuleOp::create(loc, StringRef("m"));
    module->setSymVisibilityAttr(builder.getStringAttr("private"));
    (*module)->setAttr("z.ratio", builder.getF32FloatAttr(0.5));
    (*module)->setAttr("a.count", builder.getI32IntegerAttr(3));
    DictionaryAttr before = (*module)->getAttrDictionary();
    // The callback receives only a value, so this map leads back to the name. It works because the
    // four values differ; two equal attributes would be one uniqued object and share a single key.
    llvm::DenseMap<Attribute, std::string> nameOf;
    for (NamedAttribute attr : before)
      nameOf[attr.getValue()] = attr.getName().str();
    // Gives a string for every name, which also suits sym_name, whose inherent slot holds a string
    // attribute.
    auto newValue = [&](StringRef name) {
      return builder.getStringAttr("new " + name);
    };

    std::vector<std::string> calls;
    LogicalResult result = Q::replaceAttrs(
        module->getOperation(),
        [&](Attribute value) -> Attribute {
          std::string name = nameOf.lookup(value);
          calls.push_back(name);
          // Comparing a string with an empty optional is false, so cases without a failure never
          // take this branch.
          if (name == c.fails)
            return {};
          if (c.changed.count(name))
            return newValue(name);
          return value;
        },
        c.onFailure);

    std::vector<std::string> expectedCalls;
    NamedAttrList expected;
    for (NamedAttribute attr : before) {
      std::string name = attr.getName().str();
      // The test runs before the name is added, so the failing attribute itself still counts as
      // reached and only those after it are left out. With sym_name failing under Stop, the list
      // ends as a.count, sym_name.
      bool reached = !c.fails || c.onFailure == OnFailedAttr::Continue ||
                     llvm::find(expectedCalls, *c.fails) == expectedCalls.end();
      if (reached)
        expectedCalls.push_back(name);
      // Any failure cancels every change, including those computed before it and those computed
      // after it under Continue.
      expected.append(attr.getName(), !c.fails && c.changed.count(name)
                                          ? Attribute(newValue(name))
                                          : attr.getValue());
    }
    EXPECT_EQ(succeeded(result), !c.fails);
    EXPECT_EQ(calls, expectedCalls);
    EXPECT_EQ((*module)->getAttrDictionary(), expected.getDictionary(&context));
    if (c.changed.empty() || c.fails)
      EXPECT_EQ((*module)->getAttrDictionary(), before);
  }
}

std::string printed(Operation *op) {
  std::string text;
  llvm::raw_string_ostream os(text);
  // The generic form spells out properties and attributes for any op, and the debug info adds
  // locations. Without the latter, a wrong location replacement would not show in the text.
  op->print(os, OpPrintingFlags().printGenericOpForm().enableDebugInfo());
  return text;
}

// The replacement gives what the replacer's own gives, attributes,
// locations and types, for each kind of rule and each set of what to
// replace.
TEST_F(OpAttributesTest, ReplacesAsTheReplacer) {
  using Rules = std::function<void(AttrTypeReplacer &)>;
  struct Case {
    const char *what;
    Rules rules;
  };
  // The inner lambdas copy this pointer because the replacer keeps them after the rule-adding
  // function has returned.
  MLIRContext *ctx = &context;
  std::vector<Case> cases = {
      {"nothing matches", [](AttrTypeReplacer &) {}},
      {"an attribute",
       [ctx](AttrTypeReplacer &r) {
         // The rule is not idempotent, so replacing a value twice would show: 3 : i32 must become
         // 4 : i64, not 5.
         r.addReplacement([ctx](IntegerAttr attr) -> std::optional<Attribute> {
           return IntegerAttr::get(IntegerType::get(ctx, 64),
                                   attr.getValue().getSExtValue() + 1);
         });
       }},
      {"a type",
       [ctx](AttrTypeReplacer &r) {
         // Of the op's results, i8 becomes i16 and i32 stays as it is. The block argument is also
         // i8, so types inside regions are covered too.
         r.addReplacement([ctx](IntegerType type) -> std::optional<Type> {
           return type.getWidth() == 8 ? IntegerType::get(ctx, 16) : type;
         });
       }},
      {"a location",
       [](AttrTypeReplacer &r) {
         r.addReplacement([](NameLoc loc) -> std::optional<Attribute> {
           return Attribute(loc.getChildLoc());
         });
       }},
      {"a value that cannot be replaced",
       [ctx](AttrTypeReplacer &r) {
         r.addReplacement([ctx](IntegerAttr attr) -> std::optional<Attribute> {
           return IntegerAttr::get(IntegerType::get(ctx, 64), 7);
         });
         // An optional holding a null attribute reports a failed replacement, while an empty
         // optional would only mean that the rule does not apply. Here z.ratio fails while a.count
         // on the same op could be replaced, so the test covers what happens to a mix of both.
         r.addReplacement(
             [](FloatAttr) -> std::optional<Attribute> { return Attribute(); });
       }},
  };
  auto build = [&] {
    // The module, the op and the block argument share this named location, so the location rule
    // has something to strip at each level.
    Location named = NameLoc::get(builder.getStringAttr("n"), loc);
    OwningOpRef<ModuleOp> module = ModuleOp::create(named, StringRef("m"));
    (*module)->setAttr("a.count", builder.getI32IntegerAttr(3));
    (*module)->setAttr("z.ratio", builder.getF32FloatAttr(0.5));
    OperationState state(named, "test.op");
    state.addAttribute("value", builder.getI32IntegerAttr(1));
    state.addTypes({builder.getI8Type(), builder.getI32Type()});
    state.addRegion();
    Operation *op = Operation::create(state);
    // Ownership moves to the region when the block is pushed, and the op in turn belongs to the
    // module once it is added to the body.
    Block *block = new Block();
    op->getRegion(0).push_back(block);
    block->addArgument(builder.getI8Type(), named);
    module->getBody()->push_back(op);
    return module;
  };
  for (const Case &c : cases) {
    // The three low bits choose what is replaced, giving all eight combinations. Set 5 replaces
    // attributes and types but not locations, and set 0 must leave the module untouched.
    for (unsigned what = 0; what < 8; ++what) {
      SCOPED_TRACE(std::string(c.what) + ", set " + std::to_string(what));
      bool attrs = what & 1, locs = what & 2, types = what & 4;
      OwningOpRef<ModuleOp> expected = build(), actual = build();
      // A replacer caches its results, so each side gets its own and neither can profit from what
      // the other has computed.
      AttrTypeReplacer theirs, ours;
      c.rules(theirs);
      c.rules(ours);
      theirs.recursivelyReplaceElementsIn(*expected, attrs, locs, types);
      Q::recursivelyReplaceElementsIn(ours, actual->getOperation(), attrs, locs,
                                      types);
      EXPECT_EQ(printed(*actual), printed(*expected));
    }
  }
}

/// An `AttrTypeReplacer` that counts the values it is asked to replace.
struct CountingReplacer {
  // Counts only requests made through this wrapper. Nested elements that the inner replacer visits
  // by itself are not added.
  Attribute replace(Attribute attr) {
    ++asked;
    return replacer.replace(attr);
  }
  Type replace(Type type) {
    ++asked;
    return replacer.replace(type);
  }
  AttrTypeReplacer replacer;
  unsigned asked = 0;
};

/// The replacement the memo tests make: `i8` becomes `i16`, and the
/// integers 7 and 8 go up by one.
void addChangingRules(AttrTypeReplacer &replacer) {
  // An empty optional means the rule does not apply, so other types are left alone.
  replacer.addReplacement([](IntegerType type) -> std::optional<Type> {
    if (type.getWidth() != 8)
      return std::nullopt;
    return IntegerType::get(type.getContext(), 16);
  });
  replacer.addReplacement([](IntegerAttr attr) -> std::optional<Attribute> {
    int64_t value = attr.getValue().getSExtValue();
    // The two values chain on purpose: 7 becomes 8, and 8 would become 9. An op that is replaced
    // twice, or skipped because it looks like an already replaced one, thus ends with a visibly
    // wrong number.
    if (value != 7 && value != 8)
      return std::nullopt;
    return IntegerAttr::get(attr.getType(), value + 1);
  });
}

// An op's attributes and result types go unread only when it holds what an
// op of its name that the replacement left unchanged holds; what it gives
// is what the replacement gives without that memo.
TEST_F(OpAttributesTest, SkipsOnlyOpsLikeOnesLeftUnchanged) {
  struct Case {
    const char *what;
    const char *first, *second;
    bool skipsSecond;
  };
  // Each case but the first two varies one thing that must prevent a skip. In the changed case the
  // first op goes from 7 to 8, and the second, holding 8, must still reach 9. Ops with regions are
  // not skipped even when they are identical.
  const Case cases[] = {
      {"the same op again", R"("test.a"() {v = 1 : i32} : () -> i32)",
       R"("test.a"() {v = 1 : i32} : () -> i32)", true},
      {"the same op with properties", "index.constant 1", "index.constant 1",
       true},
      {"another discardable attribute",
       R"("test.a"() {v = 1 : i32} : () -> ())",
       R"("test.a"() {v = 7 : i32} : () -> ())", false},
      {"another result type", R"("test.a"() : () -> i32)",
       R"("test.a"() : () -> i8)", false},
      {"another inherent attribute", "index.constant 1", "index.constant 7",
       false},
      {"another name", R"("test.a"() {v = 1 : i32} : () -> ())",
       R"("test.b"() {v = 1 : i32} : () -> ())", false},
      // The first now holds what the second holds, which still changes.
      {"the first one changed", R"("test.a"() {v = 7 : i32} : () -> ())",
       R"("test.a"() {v = 8 : i32} : () -> ())", false},
      {"ops with regions", R"("test.r"() ({}) {v = 1 : i32} : () -> ())",
       R"("test.r"() ({}) {v = 1 : i32} : () -> ())", false},
  };
  // The parser needs the dialect loaded to read index.constant, which supplies the cases with an
  // inherent attribute.
  context.loadDialect<index::IndexDialect>();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = std::string(c.first) + "\n" + c.second + "\n";
    OwningOpRef<ModuleOp> expected =
        parseSourceString<ModuleOp>(text, ParserConfig(&context));
    OwningOpRef<ModuleOp> actual =
        parseSourceString<ModuleOp>(text, ParserConfig(&context));
    ASSERT_TRUE(expected && actual);
    CountingReplacer plain, memoised;
    addChangingRules(plain.replacer);
    addChangingRules(memoised.replacer);
    for (Operation &op : expected->getBody()->getOperations())
      Q::replaceElementsIn(plain, &op, /*replaceAttrs=*/true,
                           /*replaceLocs=*/false, /*replaceTypes=*/true);
    Q::UnchangedOps unchanged;
    Operation &first = actual->getBody()->front();
    Operation &second = *std::next(actual->getBody()->begin());
    Q::replaceElementsIn(memoised, &first, true, false, true, &unchanged);
    // Taken after the first op, so the comparison below sees only what the second one asks for. An
    // unchanged count means that its attributes and types were never handed to the replacer.
    unsigned before = memoised.asked;
    Q::replaceElementsIn(memoised, &second, true, false, true, &unchanged);
    EXPECT_EQ(memoised.asked == before, c.skipsSecond);
    EXPECT_EQ(printed(*actual), printed(*expected));
  }
}

// An op is given what the replacement made of the last op of its name only
// when it holds what that one held before; every op ends as the replacement
// without the memo leaves it.
TEST_F(OpAttributesTest, ReplaysOnlyOnOpsLikeTheLastReplaced) {
  struct Case {
    const char *what;
    std::vector<const char *> ops;
    unsigned replays;
  };
  // The memo holds one record for each op name, the latest. An op of another name in between
  // leaves it in place, so 7, other name, 7 replays once. An op of the same name overwrites it, so
  // 7, 1, 7 replays nothing.
  const Case cases[] = {
      {"an op that changes, then one like it",
       {R"("test.a"() {v = 7 : i32} : () -> i8)",
        R"("test.a"() {v = 7 : i32} : () -> i8)"},
       1},
      {"with properties", {"index.constant 7", "index.constant 7"}, 1},
      {"an op left as it was, then one like it",
       {R"("test.a"() {v = 1 : i32} : () -> i32)",
        R"("test.a"() {v = 1 : i32} : () -> i32)"},
       1},
      {"another discardable attribute",
       {R"("test.a"() {v = 7 : i32} : () -> ())",
        R"("test.a"() {v = 1 : i32} : () -> ())"},
       0},
      {"another result type",
       {R"("test.a"() : () -> i8)", R"("test.a"() : () -> i32)"},
       0},
      {"another inherent attribute",
       {"index.constant 7", "index.constant 1"},
       0},
      {"another name",
       {R"("test.a"() {v = 7 : i32} : () -> ())",
        R"("test.b"() {v = 7 : i32} : () -> ())"},
       0},
      // The second holds what the first became, which changes again.
      {"like the first once replaced",
       {R"("test.a"() {v = 7 : i32} : () -> ())",
        R"("test.a"() {v = 8 : i32} : () -> ())"},
       0},
      {"an op of another name between",
       {R"("test.a"() {v = 7 : i32} : () -> i8)",
        R"("test.b"() {v = 1 : i32} : () -> i8)",
        R"("test.a"() {v = 7 : i32} : () -> i8)"},
       1},
      {"another op of the name between",
       {R"("test.a"() {v = 7 : i32} : () -> ())",
        R"("test.a"() {v = 1 : i32} : () -> ())",
        R"("test.a"() {v = 7 : i32} : () -> ())"},
       0},
      {"more results, then an op like that one",
       {R"("test.a"() {v = 7 : i32} : () -> i8)",
        R"("test.a"() {v = 7 : i32} : () -> (i8, i8))",
        R"("test.a"() {v = 7 : i32} : () -> (i8, i8))"},
       1},
      {"ops with regions",
       {R"("test.r"() ({}) {v = 7 : i32} : () -> i8)",
        R"("test.r"() ({}) {v = 7 : i32} : () -> i8)"},
       0},
  };
  context.loadDialect<index::IndexDialect>();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (const char *op : c.ops)
      text += std::string(op) + "\n";
    OwningOpRef<ModuleOp> expected =
        parseSourceString<ModuleOp>(text, ParserConfig(&context));
    OwningOpRef<ModuleOp> actual =
        parseSourceString<ModuleOp>(text, ParserConfig(&context));
    ASSERT_TRUE(expected && actual);
    AttrTypeReplacer plain, memoised;
    addChangingRules(plain);
    addChangingRules(memoised);
    for (Operation &op : expected->getBody()->getOperations())
      Q::replaceElementsIn(plain, &op, /*replaceAttrs=*/true,
                           /*replaceLocs=*/false, /*replaceTypes=*/true);
    Q::ReplacedOps replaced;
    unsigned replays = 0;
    for (Operation &op : actual->getBody()->getOperations())
      replays += replaced.replace(&op, [&](Operation *target) {
        Q::replaceElementsIn(memoised, target, true, false, true);
      });
    EXPECT_EQ(replays, c.replays);
    EXPECT_EQ(printed(*actual), printed(*expected));
  }
}

// The records are the memo's own: the ops replaced may go before an op like
// them is given what they were made, and a cleared memo replays nothing.
TEST_F(OpAttributesTest, ReplayOutlivesTheReplacedOps) {
  context.loadDialect<index::IndexDialect>();
  const char *text = "index.constant 7\nindex.constant 7\nindex.constant 7\n";
  OwningOpRef<ModuleOp> expected =
      parseSourceString<ModuleOp>(text, ParserConfig(&context));
  OwningOpRef<ModuleOp> actual =
      parseSourceString<ModuleOp>(text, ParserConfig(&context));
  ASSERT_TRUE(expected && actual);
  AttrTypeReplacer plain, memoised;
  addChangingRules(plain);
  addChangingRules(memoised);
  for (Operation &op : expected->getBody()->getOperations())
    Q::replaceElementsIn(plain, &op, true, false, true);
  auto replace = [&](Operation *target) {
    Q::replaceElementsIn(memoised, target, true, false, true);
  };
  Q::ReplacedOps replaced;
  Block *body = actual->getBody();
  // The memo is still empty, so the first op needs the full replacement, which turns 7 into 8 and
  // leaves a record.
  EXPECT_FALSE(replaced.replace(&body->front(), replace));
  // Erasing the op makes the second constant the new front, so the next call can succeed only if
  // the record does not depend on the erased op. Nothing uses the constant's result, which erasing
  // requires.
  body->front().erase();
  EXPECT_TRUE(replaced.replace(&body->front(), replace));
  replaced.clear();
  // The last op is still an untouched 7 and would have matched the record, so the false result
  // comes from clearing the memo alone.
  EXPECT_FALSE(replaced.replace(&body->back(), replace));
  // Drops the matching op on the expected side, so both modules hold two constants when their
  // texts are compared.
  expected->getBody()->front().erase();
  EXPECT_EQ(printed(*actual), printed(*expected));
}

} // namespace
