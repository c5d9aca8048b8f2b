//===- SubprogramScopedTest.cpp -------------------------------------------===//
//
// The scope verifier and the call-location functions, on the test dialect's
// function-like operations.
//
//===----------------------------------------------------------------------===//

#include "TestScopedDialect.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

// Checks which locations the verifier accepts on functions, their bodies and inlined-into
// operations, and how a call location is set, read and removed. The table test parses each module,
// collects the verifier's errors and compares the first one and its note. The CallLocTest cases
// instead change the location of one parsed closure and read it back through the Impl functions.
// The macro defines the test dialect's type id; it has to stand outside any namespace and in just
// one source file of the program.
MLIR_DEFINE_EXPLICIT_TYPE_ID(ditest::TestScopedDialect)

using namespace mlir;
using namespace Q::DebugInfo;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using SubprogramScopedTest = ditest::ScopedDialectFixture;

// One module with its expected outcome. The two texts allow three outcomes: no error, an error
// without a note, and an error with exactly one note.
struct VerifyCase {
  const char *what;
  const char *ir;
  /// The start of the first error, "" when the module verifies.
  const char *error;
  /// A text the error's one note contains, "" for no note.
  const char *note;
};

// Starting from an operation's scope, the verifier climbs through lexical blocks to a subprogram,
// which must be the function's own. So f1 and the deeper f3 pass in a function scoped in f, while
// g1 leads to g and is refused with g in the message. Of a call site only the caller half counts:
// g inlined at f1 passes, f inlined at g does not.
TEST_F(SubprogramScopedTest, BodiesAreScopedInTheirSubprogram) {
  // Constants and unknown locations need no scope, but operations nested in one with an unknown
  // location are still checked. A nested function is measured against its own subprogram. A fused
  // location without metadata takes the scope its parts agree on. An inlined-into closure in a
  // scoped function needs a call site, whose scope must lead to that function unless the site is
  // unknown. The closure's body is not held to the outer function: in the row with the unknown
  // site, an operation scoped in g passes inside f.
  const VerifyCase cases[] = {
      {"an unscoped function's body is not looked at", R"mlir(
        "ditest.func"() ({
          "ditest.op"() : () -> () loc(fused<#g>["a.zn":2:2])
        }) : () -> () loc("a.zn":1:1))mlir",
       "", ""},
      {"blocks of the function's subprogram, one and three deep", R"mlir(
        "ditest.func"() ({
          "ditest.op"() : () -> () loc(fused<#f>["a.zn":2:2])
          "ditest.op"() : () -> () loc(fused<#f1>["a.zn":2:2])
          "ditest.op"() : () -> () loc(fused<#f3>["a.zn":4:2])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "", ""},
      {"another subprogram", R"mlir(
        "ditest.func"() ({
          "ditest.op"() : () -> () loc(fused<#g>["a.zn":2:2])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "'ditest.op' op location scope does not match scope of parent func "
       "location: #debuginfo.subprogram<sourceName = <\"g\">",
       "function scope: #debuginfo.subprogram<sourceName = <\"f\">"},
      {"a block of another subprogram is climbed to it", R"mlir(
        "ditest.func"() ({
          "ditest.op"() : () -> () loc(fused<#g1>["a.zn":2:2])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "'ditest.op' op location scope does not match scope of parent func "
       "location: #debuginfo.subprogram<sourceName = <\"g\">",
       "function scope: "},
      {"a constant needs no scope", R"mlir(
        "ditest.func"() ({
          %0 = "ditest.const"() : () -> i32 loc("a.zn":2:2)
          %1 = "ditest.const"() : () -> i32 loc(fused<#g>["a.zn":2:2])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "", ""},
      {"any other operation does", R"mlir(
        "ditest.func"() ({
          "ditest.op"() : () -> () loc("a.zn":2:2)
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "'ditest.op' op missing source location scope",
       "function scope: #debuginfo.subprogram<sourceName = <\"f\">"},
      {"an unknown location passes, its nested operations are checked",
       R"mlir(
        "ditest.func"() ({
          "ditest.op"() ({
            "ditest.op"() : () -> () loc(fused<#g>["a.zn":3:3])
          }) : () -> () loc(unknown)
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "'ditest.op' op location scope does not match", "function scope: "},
      {"nested operations of a scoped one are checked", R"mlir(
        "ditest.func"() ({
          "ditest.op"() ({
            "ditest.op"() : () -> () loc("a.zn":3:3)
          }) : () -> () loc(fused<#f1>["a.zn":2:2])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "'ditest.op' op missing source location scope", "function scope: "},
      {"parts of a fused location that disagree", R"mlir(
        "ditest.func"() ({
          "ditest.op"() : () -> () loc(fused[fused<#f>["a.zn":2:2], fused<#g>["a.zn":3:3]])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "'ditest.op' op contains inconsistent scopes in fused location", ""},
      {"parts of a fused location that agree", R"mlir(
        "ditest.func"() ({
          "ditest.op"() : () -> () loc(fused[fused<#f1>["a.zn":2:2], fused<#f1>["a.zn":3:3]])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "", ""},
      {"parts without any scope give none", R"mlir(
        "ditest.func"() ({
          "ditest.op"() : () -> () loc(fused["a.zn":2:2, "a.zn":3:3])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "'ditest.op' op missing source location scope", "function scope: "},
      {"a call site is judged by its caller", R"mlir(
        "ditest.func"() ({
          "ditest.op"() : () -> () loc(callsite(fused<#g>["a.zn":9:9] at fused<#f1>["a.zn":2:2]))
          "ditest.op"() : () -> () loc(callsite(fused<#f>["a.zn":2:2] at fused<#g>["a.zn":9:9]))
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "'ditest.op' op location scope does not match scope of parent func "
       "location: #debuginfo.subprogram<sourceName = <\"g\">",
       "function scope: "},
      {"a nested function verifies itself", R"mlir(
        "ditest.func"() ({
          "ditest.func"() ({
            "ditest.op"() : () -> () loc(fused<#g>["a.zn":9:9])
          }) : () -> () loc(fused<#g>["a.zn":8:8])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "", ""},
      {"a function scoped in a block", R"mlir(
        "ditest.func"() ({
        }) : () -> () loc(fused<#f1>["a.zn":1:1]))mlir",
       "'ditest.func' op must have subprogram scope in location, but got "
       "#debuginfo.lexical_block<",
       ""},
      {"a function scope around two locations", R"mlir(
        "ditest.func"() ({
        }) : () -> () loc(fused<#f>["a.zn":1:1, "a.zn":2:2]))mlir",
       "'ditest.func' op must contain exactly one location", ""},
      {"a function scope around a name", R"mlir(
        "ditest.func"() ({
        }) : () -> () loc(fused<#f>["n"("a.zn":1:1)]))mlir",
       "'ditest.func' op must contain only file/line/col location, but got "
       "loc(\"n\"(\"a.zn\":1:1))",
       ""},
      {"an unscoped function with a scope inside", R"mlir(
        "ditest.func"() ({
        }) : () -> () loc(callsite(fused<#f>["a.zn":1:1] at "b.zn":1:1)))mlir",
       "'ditest.func' op without debuginfo scope must contain only "
       "file/line/col location but it is ",
       ""},
      {"an inlined-into operation without a call site", R"mlir(
        "ditest.func"() ({
          "ditest.closure"() ({
          }) : () -> () loc(fused<#f>["a.zn":2:2])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "'ditest.closure' op must have callsite location", ""},
      {"an unknown call site is accepted and the body is its own", R"mlir(
        "ditest.func"() ({
          "ditest.closure"() ({
            "ditest.op"() : () -> () loc(fused<#g>["a.zn":9:9])
          }) : () -> () loc(fused<#debuginfo.call_loc<loc(unknown)>>["a.zn":2:2])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "", ""},
      {"a call site in a block of the function", R"mlir(
        "ditest.func"() ({
          "ditest.closure"() ({
            "ditest.op"() : () -> () loc(fused<#f2>["a.zn":9:9])
          }) : () -> () loc(fused<#f>[fused<#debuginfo.call_loc<loc(fused<#f1>["a.zn":2:2])>>["a.zn":3:3]])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "", ""},
      {"a call site in another subprogram", R"mlir(
        "ditest.func"() ({
          "ditest.closure"() ({
          }) : () -> () loc(fused<#debuginfo.call_loc<loc(fused<#g>["a.zn":2:2])>>["a.zn":3:3])
        }) : () -> () loc(fused<#f>["a.zn":1:1]))mlir",
       "'ditest.closure' op location scope does not match scope of parent "
       "func location: ",
       "function scope: "},
      {"a call location around two locations", R"mlir(
        "ditest.closure"() ({
        }) : () -> () loc(fused<#f>[fused<#debuginfo.call_loc<loc("c.zn":1:1)>>["a.zn":3:3, "a.zn":4:4]]))mlir",
       "'ditest.closure' op must contain exactly one location", ""},
      {"an unscoped call location around two locations", R"mlir(
        "ditest.closure"() ({
        }) : () -> () loc(fused<#debuginfo.call_loc<loc("c.zn":1:1)>>["a.zn":3:3, "a.zn":4:4]))mlir",
       "'ditest.closure' op must contain exactly one location", ""},
  };
  for (const VerifyCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Parsing has to succeed for the faulty modules too, since their errors are collected by the
    // separate verifier run below.
    OwningOpRef<ModuleOp> module = parse(c.ir);
    ASSERT_TRUE(module);
    std::vector<ditest::Reported> errors = verifyErrors(*module);
    // An empty text starts with its terminating zero, so this is true for the rows that expect no
    // error.
    if (!*c.error) {
      // The message is read only if there is an error, because front() on an empty vector is
      // undefined.
      EXPECT_TRUE(errors.empty())
          << (errors.empty() ? "" : errors.front().message);
      continue;
    }
    // An ASSERT and not an EXPECT, as the lines below read the first error and must not run
    // without one.
    ASSERT_FALSE(errors.empty());
    // Only the beginning is compared, since several messages go on with the printed text of a
    // whole attribute.
    EXPECT_THAT(errors.front().message, StartsWith(c.error));
    if (*c.note) {
      ASSERT_EQ(errors.front().notes.size(), 1u);
      // The note is matched from its start, just as the message is.
      EXPECT_THAT(errors.front().notes.front(), StartsWith(c.note));
    } else {
      EXPECT_TRUE(errors.front().notes.empty());
    }
  }
}

// Gives each test a freshly parsed closure with one operation in its body, neither of them scoped,
// so a test adds just the scopes and call sites it is about.
class CallLocTest : public SubprogramScopedTest {
protected:
  void SetUp() override {
    module = parse(R"mlir(
      "ditest.closure"() ({
        "ditest.op"() ({
        }) : () -> () loc("a.zn":5:5)
      }) : () -> () loc("a.zn":1:1))mlir");
    ASSERT_TRUE(module);
    // Points into the module, so it is valid only as long as the module is.
    closure = &module->getBody()->front();
  }

  Location fileLoc(unsigned line) {
    return FileLineColLoc::get(&context, "a.zn", line, 1);
  }
  Location scoped(Attribute scope, ArrayRef<Location> locs) {
    return FusedLoc::get(&context, locs, scope);
  }
  // A call location is a fused location whose metadata holds the call site, while the wrapped list
  // holds the operation's own position.
  Location callLoc(Location site, ArrayRef<Location> locs) {
    return FusedLoc::get(&context, locs, DICallLocAttr::get(&context, site));
  }

  // Owns the operations that closure and the regions taken from it refer to.
  OwningOpRef<ModuleOp> module;
  Operation *closure = nullptr;
};

// In a scoped location the levels are, from the outside in, the scope, the call location and the
// own position. Setting a call site must keep that order, because the scope is expected as the
// outermost metadata, and a second call site takes the place of the first instead of wrapping it.
TEST_F(CallLocTest, ACallLocationReplacesTheEarlierOneInsideTheScope) {
  Attribute f = alias("f");
  Location own = fileLoc(1);
  closure->setLoc(scoped(f, {own}));
  // The nested operation gets the same subprogram, so that the body fits the closure when it is
  // verified at the end.
  closure->getRegion(0).front().front().setLoc(scoped(f, {fileLoc(5)}));
  // Before any call site is set there is none to report, and removing it gives back the location
  // unchanged.
  EXPECT_EQ(Impl::getCallLocAttr(closure), std::nullopt);
  EXPECT_EQ(Impl::getLocNoInlined(closure), closure->getLoc());

  Location first = fileLoc(10), second = fileLoc(20);
  Impl::setCallLocAttr(closure, first);
  EXPECT_EQ(closure->getLoc(), scoped(f, {callLoc(first, {own})}));
  Impl::setCallLocAttr(closure, second);
  EXPECT_EQ(closure->getLoc(), scoped(f, {callLoc(second, {own})}));
  EXPECT_EQ(Impl::getCallLocAttr(closure), second);
  // Removing the call location joins the scope and the own position again, which restores the
  // starting location.
  EXPECT_EQ(Impl::getLocNoInlined(closure), scoped(f, {own}));
  EXPECT_TRUE(succeeded(verify(closure)));
}

// With no scope to go under, the call location wraps the own position directly, and reading,
// removing and replacing it work as in the scoped case.
TEST_F(CallLocTest, WithoutAScopeTheCallLocationIsOutermost) {
  Location own = fileLoc(1);
  Location site = fileLoc(10);
  Impl::setCallLocAttr(closure, site);
  EXPECT_EQ(closure->getLoc(), callLoc(site, {own}));
  EXPECT_EQ(Impl::getCallLocAttr(closure), site);
  EXPECT_EQ(Impl::getLocNoInlined(closure), own);
  Impl::setCallLocAttr(closure, fileLoc(20));
  EXPECT_EQ(closure->getLoc(), callLoc(fileLoc(20), {own}));
}

// A fused location may hold an empty list, which leaves no position to unwrap. Reading must then
// report no call site and return the location as it is, even if the metadata names a site.
TEST_F(CallLocTest, LocationsThatHoldNothingCarryNoCallSite) {
  Attribute f = alias("f");
  Location site = fileLoc(10);
  struct Case {
    const char *what;
    Location loc;
    // The location expected after a new site is set. An empty call location is treated like any
    // other position and wrapped whole, whereas an empty scope stays outermost and gets an unknown
    // location as the position it lacks.
    Location afterSet;
    /// The scope alone makes constants stay in the body.
    bool materialize;
  } cases[] = {
      {"an empty call location", callLoc(site, {}),
       callLoc(fileLoc(20), {callLoc(site, {})}), false},
      {"an empty scope location", scoped(f, {}),
       scoped(f, {callLoc(fileLoc(20), {UnknownLoc::get(&context)})}), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces what the previous row left behind, so the rows do not depend on each other.
    closure->setLoc(c.loc);
    EXPECT_EQ(Impl::getCallLocAttr(closure), std::nullopt);
    EXPECT_EQ(Impl::getLocNoInlined(closure), c.loc);
    EXPECT_EQ(shouldMaterializeConstantsInto(&closure->getRegion(0)),
              c.materialize);
    // Verified before the new site is set, since that call changes the location being judged.
    std::vector<ditest::Reported> errors = verifyErrors(closure);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().message,
              "'ditest.closure' op must contain exactly one location");
    Impl::setCallLocAttr(closure, fileLoc(20));
    EXPECT_EQ(closure->getLoc(), c.afterSet);
    // The call site can be read again although the location started out empty.
    EXPECT_EQ(Impl::getCallLocAttr(closure), fileLoc(20));
  }
}

// A body counts if its operation has a scope or, for an inlined-into operation, a call site. Both
// regions here start with neither, so the answer is false until a call site is set on the closure.
TEST_F(CallLocTest, ConstantsAreMaterialisedInScopedOrInlinedBodies) {
  Region *closureBody = &closure->getRegion(0);
  // The region of the operation inside the closure, which is neither a function nor inlined into.
  Region *plainBody = &closureBody->front().front().getRegion(0);
  EXPECT_FALSE(shouldMaterializeConstantsInto(plainBody));
  EXPECT_FALSE(shouldMaterializeConstantsInto(closureBody));
  // A call site alone is enough for an inlined-into operation.
  Impl::setCallLocAttr(closure, fileLoc(10));
  EXPECT_TRUE(shouldMaterializeConstantsInto(closureBody));

  // A module of its own, so that the three functions do not affect the closure: one scoped in a
  // subprogram, one without a scope and one scoped in a block.
  OwningOpRef<ModuleOp> functions = parse(R"mlir(
    "ditest.func"() ({
    }) : () -> () loc(fused<#f>["a.zn":1:1])
    "ditest.func"() ({
    }) : () -> () loc("a.zn":1:1)
    "ditest.func"() ({
    }) : () -> () loc(fused<#f1>["a.zn":1:1]))mlir");
  ASSERT_TRUE(functions);
  Operation &scopedFunc = functions->getBody()->front();
  // The second of the three functions, which front() and back() do not reach.
  Operation &plainFunc = *std::next(functions->getBody()->begin());
  EXPECT_TRUE(shouldMaterializeConstantsInto(&scopedFunc.getRegion(0)));
  EXPECT_FALSE(shouldMaterializeConstantsInto(&plainFunc.getRegion(0)));
  EXPECT_EQ(cast<SubprogramScoped>(scopedFunc).getSubprogramScope(),
            alias("f"));
  // A function without a scope answers with a null attribute.
  EXPECT_EQ(cast<SubprogramScoped>(plainFunc).getSubprogramScope(),
            DISubprogramAttr());
  // A function-like operation's scope is a subprogram or none.
  Operation &blockFunc = functions->getBody()->back();
  // The scope f1 is a block, so it is reported as no scope at all, and the body is then treated
  // like that of the unscoped function.
  EXPECT_FALSE(cast<ScopedLocation>(blockFunc).getLocScope());
  EXPECT_FALSE(shouldMaterializeConstantsInto(&blockFunc.getRegion(0)));
  EXPECT_EQ(cast<ScopedLocation>(scopedFunc).getLocScope(), alias("f"));
}

} // namespace
