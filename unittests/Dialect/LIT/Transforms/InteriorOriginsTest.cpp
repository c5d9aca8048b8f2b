//===- InteriorOriginsTest.cpp --------------------------------------------===//
//
// The liveness states of the lifetime check and their merges at joins, and
// the numbering, invalidation and definition points of interior origins.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/InteriorOrigins.h"

#include "LifetimeTestState.h"
#include "TestUtils/DialectTestFixture.h"

#include "Dialect/LIT/Transforms/ValueSet.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

namespace {

using namespace Q::BROX::LIT;
using Entry = TrackedAndInteriorLiveness::InteriorEntry;

// The points a definition can be recorded at: before an if, in each of its
// branches, and after it.
constexpr const char *kModule = R"mlir(
lit.fn @points(%c: !brox.scalar<bool>, %v: !lit.ref<i32, mut v_o> mut, %p: !lit.ref<i32, mut v_o["outer"]->f["inner"]>) {
  "test.before"() : () -> ()
  hlcf.if %c {
    "test.then"() : () -> ()
    hlcf.yield
  } else {
    "test.else"() : () -> ()
    hlcf.yield
  }
  "test.after"() : () -> ()
  brox.return
}
)mlir";

class InteriorOriginsTest : public Q::Testing::DialectTestFixture {
protected:
  void SetUp() override {
    context.allowUnregisteredDialects();
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    module = mlir::parseSourceString<mlir::ModuleOp>(kModule, config);
    ASSERT_TRUE(module);
    tables = std::make_unique<Q::Testing::LifetimeTestState>(*module);
    fn = *module->getOps<FnOp>().begin();
    dom = std::make_unique<mlir::DominanceInfo>(fn);
  }

  mlir::Operation *op(llvm::StringRef name) {
    mlir::Operation *found = nullptr;
    fn.walk([&](mlir::Operation *candidate) {
      if (candidate->getName().getStringRef() == name)
        found = candidate;
    });
    EXPECT_TRUE(found) << name.str();
    return found;
  }
  mlir::Operation *ifOp() { return op("hlcf.if"); }

  /// A reachable state of three tracked bits, `set` of them initialised
  /// after the sentinel, with one interior entry.
  TrackedAndInteriorLiveness state(std::initializer_list<unsigned> set,
                                   Entry interior, bool reachable = true) {
    TrackedAndInteriorLiveness result(3, 1);
    if (reachable)
      result.tracked.set(0);
    for (unsigned bit : set)
      result.tracked.set(bit);
    result.interior[0] = interior;
    return result;
  }

  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::unique_ptr<Q::Testing::LifetimeTestState> tables;
  FnOp fn;
  std::unique_ptr<mlir::DominanceInfo> dom;
};

TEST_F(InteriorOriginsTest, MergeWithAnUnreachableSideKeepsTheOther) {
  TrackedAndInteriorLiveness reachable = state({1}, {op("test.then"), true});
  TrackedAndInteriorLiveness unreachable =
      state({1, 2}, {op("test.else"), false}, /*reachable=*/false);

  TrackedAndInteriorLiveness merged = reachable;
  merged.mergeWith(unreachable, *dom);
  EXPECT_EQ(merged, reachable);

  merged = unreachable;
  merged.mergeWith(reachable, *dom);
  EXPECT_EQ(merged, reachable);
}

TEST_F(InteriorOriginsTest, Merges) {
  mlir::Operation *before = op("test.before"), *thenOp = op("test.then"),
                  *elseOp = op("test.else"), *after = op("test.after");
  struct Case {
    const char *name;
    Entry mine, theirs, expected;
  };
  const Case cases[] = {
      // Live on one path only: not live, with the other path's point.
      {"live here only", {thenOp, true}, {elseOp, false}, {elseOp, false}},
      {"live there only", {thenOp, false}, {elseOp, true}, {thenOp, false}},
      // No point yet: the other path's point, this path's flag.
      {"no point here", {nullptr, false}, {elseOp, true}, {elseOp, false}},
      // Both live in one block: the later point.
      {"same block", {before, true}, {after, true}, {after, true}},
      {"same block reversed", {after, true}, {before, true}, {after, true}},
      // Both live in the two branches: the if, which holds both.
      {"two branches", {thenOp, true}, {elseOp, true}, {ifOp(), true}},
      // Before the if and inside it: the if.
      {"outer and inner", {before, true}, {thenOp, true}, {ifOp(), true}},
      {"inner and outer", {thenOp, true}, {before, true}, {ifOp(), true}},
      {"both dead", {before, false}, {after, false}, {before, false}},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.name);
    TrackedAndInteriorLiveness mine = state({1, 2}, entry.mine);
    TrackedAndInteriorLiveness theirs = state({2}, entry.theirs);
    mine.mergeWith(theirs, *dom);
    // A bit stays set only where it is set on both paths.
    EXPECT_FALSE(mine.tracked.test(1));
    EXPECT_TRUE(mine.tracked.test(2));
    EXPECT_TRUE(mine.isReachable());
    EXPECT_EQ(mine.interior[0].getPointer(), entry.expected.getPointer());
    EXPECT_EQ(mine.interior[0].getInt(), entry.expected.getInt());
  }
}

TEST_F(InteriorOriginsTest, NestedInteriorsAreNumberedAndInvalidated) {
  InteriorOriginTracker tracker(*tables->cache, fn);
  // The inner interior first, then the one its base lies in.
  ASSERT_EQ(tracker.getNumInteriorOrigins(), 2u);
  auto pType = llvm::cast<RefType>(fn.getArgument(2).getType());
  auto inner = llvm::cast<InteriorOriginAttr>(pType.getOrigin());
  auto field = llvm::cast<OriginFieldAttr>(inner.getBase());
  auto outer = llvm::cast<InteriorOriginAttr>(field.getBase());
  EXPECT_EQ(tracker.getInteriorOriginID(inner), 0u);
  EXPECT_EQ(tracker.getInteriorOriginID(outer), 1u);
  EXPECT_TRUE(tracker.leadsToInteriorOrigin(inner));

  // A mutation through the root reaches both, one through the outer
  // interior or its field only the inner one.
  TrackedAndInteriorLiveness live(1, 2);
  live.interior[0] = {fn, true};
  live.interior[1] = {fn, true};
  mlir::Operation *store = op("test.after");
  tracker.invalidateOnMutation(field, live, store);
  EXPECT_FALSE(live.interior[0].getInt());
  EXPECT_EQ(live.interior[0].getPointer(), store);
  EXPECT_TRUE(live.interior[1].getInt());
  tracker.invalidateOnMutation(outer.getBase(), live, store);
  EXPECT_FALSE(live.interior[1].getInt());

  testing::internal::CaptureStderr();
  tracker.dump();
  std::string dump = testing::internal::GetCapturedStderr();
  EXPECT_EQ(dump.rfind("InteriorOriginTracker\n  #0 => ", 0), 0u) << dump;
  EXPECT_NE(dump.find("\n  #1 => "), std::string::npos) << dump;
  EXPECT_NE(dump.find("Invalidation map (note: dumped order is unstable):\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find(" => { #0 #1 }\n"), std::string::npos) << dump;
}

TEST_F(InteriorOriginsTest, ChangeWithinAnInteriorEndsOnlyWhatLiesInside) {
  InteriorOriginTracker tracker(*tables->cache, fn);
  auto inner = llvm::cast<InteriorOriginAttr>(
      llvm::cast<RefType>(fn.getArgument(2).getType()).getOrigin());
  auto outer = llvm::cast<InteriorOriginAttr>(
      llvm::cast<OriginFieldAttr>(inner.getBase()).getBase());
  mlir::Operation *store = op("test.after");
  // The change names an interior of the root: what lies inside it (through
  // a field) ends, the interior itself stays; another name ends nothing.
  struct Case {
    llvm::StringRef within;
    bool innerLive;
  };
  for (Case c : {Case{"other", true}, Case{"outer", false}}) {
    TrackedAndInteriorLiveness live(1, 2);
    live.interior[0] = {fn, true};
    live.interior[1] = {fn, true};
    tracker.invalidateWithinInterior(outer.getBase(), c.within, live, store);
    EXPECT_EQ(live.interior[0].getInt(), c.innerLive) << c.within.str();
    EXPECT_TRUE(live.interior[1].getInt()) << c.within.str();
  }
  EXPECT_EQ(tracker.getLastInvalidation(0), store);
  EXPECT_EQ(tracker.getLastInvalidation(1), nullptr);
}

TEST_F(InteriorOriginsTest, LastInvalidationOutlivesDefinitionAgain) {
  InteriorOriginTracker tracker(*tables->cache, fn);
  auto inner = llvm::cast<InteriorOriginAttr>(
      llvm::cast<RefType>(fn.getArgument(2).getType()).getOrigin());
  auto field = llvm::cast<OriginFieldAttr>(inner.getBase());
  EXPECT_EQ(tracker.getLastInvalidation(0), nullptr);
  EXPECT_EQ(tracker.getLastInvalidation(2), nullptr);

  TrackedAndInteriorLiveness live(1, 2);
  live.interior[0] = {fn, true};
  tracker.invalidateOnMutation(field, live, op("test.then"));
  EXPECT_EQ(tracker.getLastInvalidation(0), op("test.then"));
  // Not live: nothing is ended, so the change that ended it stays.
  tracker.invalidateOnMutation(field, live, op("test.else"));
  EXPECT_EQ(tracker.getLastInvalidation(0), op("test.then"));
  EXPECT_EQ(tracker.getLastInvalidation(1), nullptr);
  // Defined again, the state forgets the change; the tracker does not.
  tracker.markInteriorOriginLive(inner, live, op("test.after"), *dom);
  EXPECT_EQ(live.interior[0].getPointer(), op("test.after"));
  EXPECT_EQ(tracker.getLastInvalidation(0), op("test.then"));
  tracker.invalidateOnMutation(field, live, op("test.before"));
  EXPECT_EQ(tracker.getLastInvalidation(0), op("test.before"));
}

TEST_F(InteriorOriginsTest, DefinitionPointsStayWhileTheyDominate) {
  InteriorOriginTracker tracker(*tables->cache, fn);
  auto inner = llvm::cast<InteriorOriginAttr>(
      llvm::cast<RefType>(fn.getArgument(2).getType()).getOrigin());
  TrackedAndInteriorLiveness live(1, 2);

  tracker.markInteriorOriginLive(inner, live, op("test.then"), *dom);
  EXPECT_EQ(live.interior[0].getPointer(), op("test.then"));
  // The other branch: lifted, the recorded point is the if, which holds it.
  tracker.markInteriorOriginLive(inner, live, op("test.else"), *dom);
  EXPECT_EQ(live.interior[0].getPointer(), op("test.then"));
  // After the if the lifted point still dominates.
  tracker.markInteriorOriginLive(inner, live, op("test.after"), *dom);
  EXPECT_EQ(live.interior[0].getPointer(), op("test.then"));
  // A point the recorded one does not dominate replaces it.
  tracker.markInteriorOriginLive(inner, live, op("test.before"), *dom);
  EXPECT_EQ(live.interior[0].getPointer(), op("test.before"));
  EXPECT_TRUE(live.interior[0].getInt());
  EXPECT_FALSE(tracker.anyDiagnosed());
}

TEST_F(InteriorOriginsTest, FunctionWithoutInteriorOrigins) {
  mlir::OwningOpRef<mlir::ModuleOp> other = parseModule(R"mlir(
lit.fn @plain(%v: !lit.ref<i32, mut v_o> mut) {
  brox.return
}
)mlir");
  ASSERT_TRUE(other);
  Q::Testing::LifetimeTestState otherTables(*other);
  FnOp plain = *other->getOps<FnOp>().begin();
  InteriorOriginTracker tracker(*otherTables.cache, plain);
  EXPECT_EQ(tracker.getNumInteriorOrigins(), 0u);
  EXPECT_FALSE(tracker.hasInvalidations());
  testing::internal::CaptureStderr();
  tracker.dump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Empty InteriorOriginTracker\n");
  TrackedAndInteriorLiveness live(1, 0);
  tracker.invalidateOnMutation(
      llvm::cast<RefType>(plain.getArgument(0).getType()).getOrigin(), live,
      plain);
  EXPECT_TRUE(live.interior.empty());
}

TEST_F(InteriorOriginsTest, PrintShowsLiveInteriors) {
  ValueSet set(*tables->cache, fn, false);
  TrackedAndInteriorLiveness live(set.getNumBits(), 2);
  live.tracked.set(0);
  live.interior[1] = {fn, true};
  std::string text;
  llvm::raw_string_ostream os(text);
  live.print(set, os);
  // The sentinel, then the mut argument.
  EXPECT_EQ(text, "[1 0], interior = { #1 }");
}

using InteriorOriginsDeathTest = InteriorOriginsTest;

TEST_F(InteriorOriginsDeathTest, UnknownInteriorOriginStops) {
  InteriorOriginTracker tracker(*tables->cache, fn);
  auto unknown = llvm::cast<InteriorOriginAttr>(InteriorOriginAttr::get(
      llvm::cast<RefType>(fn.getArgument(1).getType()).getOrigin(),
      llvm::StringRef("other")));
  EXPECT_DEATH(tracker.getInteriorOriginID(unknown), "Unknown interior origin");
}

} // namespace
