//===- ArgumentExclusivityTest.cpp - Aliasing between call arguments ------===//
//
// The exclusivity checker of one call, fed origins directly: which accesses
// conflict (whole and partial, read-only and mutable, captures first), the
// messages at their exact texts, and whether the callee may reach the
// caller's frame for each kind of origin.
//
//===----------------------------------------------------------------------===//

#include "CallEmissionFixture.h"
#include "Overloads/UncheckedCallEmission.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <memory>
#include <optional>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Feeds origins straight into the exclusivity checker of one call, without emitting the call.
// SetUp builds a callee with two mutable reference arguments and one read-only one, a caller, and
// placeholder nodes for the source positions. Each test obtains a checker, reports accesses to it
// one after another, and then reads the diagnostics or the stack-access answer. The checker
// remembers earlier accesses, so the order of the calls decides which access is named first in a
// message.
class ArgumentExclusivityTest : public CallEmissionTest {
protected:
  void SetUp() override {
    CallEmissionTest::SetUp();
    // The argument index fixes the access kind used by the tests: 0 (`a`) and 1 (`b`) are mutable,
    // 2 (`c`) is read-only. The `!brox.none` result supplies the type name in the implicit
    // conversion message.
    callee = function(
        "f",
        "!lit.fn<(\"a\": !lit.ref<i64, mut #lit.any.origin> mut, "
        "\"b\": !lit.ref<i64, mut #lit.any.origin> mut, "
        "\"c\": !lit.ref<i64, imm #lit.any.origin> read_mem) -> !brox.none>");
    // `p_o` is the caller's one origin parameter. An origin that refers to this name counts as
    // coming from outside the caller's frame.
    caller = function("caller", "!lit.fn<() -> ()>", 20, {"p_o"});
    for (unsigned i = 0; i != 3; ++i) {
      // The argument nodes sit at offsets 32, 34 and 36, after the call node at 30. `args` keeps
      // raw pointers to them, and holding them by unique_ptr keeps those addresses valid while the
      // vector grows.
      nodes.push_back(
          std::make_unique<SyntheticNode>(at(32 + 2 * i), AnyValue()));
      args.push_back({AnyValue(), nodes.back().get()});
    }
    callNode = std::make_unique<SyntheticNode>(at(30), AnyValue());
  }

  // Each call gives a checker with no accesses recorded, so table rows and separate halves of a
  // test cannot influence one another.
  ExclusivityChecker checker(CallSyntax syntax = CallSyntax::kDirectCall) {
    return ExclusivityChecker(*state, symbolOf(callee), callNode.get(), syntax,
                              args, &caller.op.getBodyRegion().front(),
                              *caller.decl, /*nestedOriginsReadOnly=*/false);
  }

  // Refers to an origin by name alone. Nothing has to be declared: `p_o` matches the caller's
  // parameter, while other names such as x`0 act as locals.
  mlir::TypedAttr named(llvm::StringRef originName, bool isMutable = true) {
    return ParamDeclRefAttr::get(originName, originType(isMutable));
  }
  // The base may itself be a field, so nesting two calls gives a path such as `x.a.b`.
  mlir::TypedAttr field(mlir::TypedAttr base, llvm::StringRef fieldName) {
    return OriginFieldAttr::get(base, name(fieldName));
  }
  // Changes only the mutability seen through the origin. The memory underneath is the same, so
  // this still overlaps with accesses to the uncast origin.
  mlir::TypedAttr immutable(mlir::TypedAttr origin) {
    return OriginMutCastAttr::get(origin, false);
  }
  /// A reference value with `origin`, for the messages.
  mlir::Value refWith(mlir::TypedAttr origin) {
    IREmitter emitter = bodyOf(caller);
    // A local is created only to have a real value at hand. Its type is then overwritten, so that
    // the reference carries the requested origin instead of the local's own.
    mlir::Value var = local(emitter, "x");
    auto type = RefType::get(i64(), origin, 0u);
    var.setType(type);
    return var;
  }

  // The checker is given the symbol of `callee` and the entry block and declaration of `caller`.
  Function callee, caller;
  std::vector<std::unique_ptr<SyntheticNode>> nodes;
  std::unique_ptr<SyntheticNode> callNode;
  // The values are empty because the tests pass the accessed value and origin by hand. Only the
  // nodes matter here, and they are owned by `nodes`.
  llvm::SmallVector<ASTExprAnd<AnyValue>, 3> args;
};

TEST_F(ArgumentExclusivityTest, WholeAndPartialAccesses) {
  mlir::TypedAttr x = named("x`0");
  // One report to the checker: the argument index, which also selects the name and the access
  // kind, and the origin reached.
  struct Access {
    unsigned arg;
    mlir::TypedAttr origin;
  };
  struct Case {
    const char *name;
    std::vector<Access> accesses;
    bool conflicts;
  };
  // Two accesses conflict when their memory overlaps and at least one of them is mutable. Fields
  // `a` and `b` of `x` are disjoint, whereas `x.a.b` lies within `x.a`. An interior part is the
  // special case: it tolerates a read-only access to its base but not a mutable one.
  Case cases[] = {
      {"same origin mutably twice", {{0, x}, {1, x}}, true},
      {"same origin read-only twice",
       {{2, immutable(x)}, {2, immutable(x)}},
       false},
      {"mutable then read-only", {{0, x}, {2, immutable(x)}}, true},
      {"two fields mutably", {{0, field(x, "a")}, {1, field(x, "b")}}, false},
      {"a field and its struct", {{0, field(x, "a")}, {1, x}}, true},
      {"the same field twice", {{0, field(x, "a")}, {1, field(x, "a")}}, true},
      {"a nested field and its base field",
       {{0, field(field(x, "a"), "b")}, {1, field(x, "a")}},
       true},
      {"interior part mutably and its base read-only",
       {{0, InteriorOriginAttr::get(x, "i")}, {2, immutable(x)}},
       false},
      {"interior part and its base mutably",
       {{0, InteriorOriginAttr::get(x, "i")}, {1, x}},
       true},
      {"a subtree and its base",
       {{0, OriginSubtreeAttr::get(x)}, {1, x}},
       true},
      {"a union reaches each member",
       {{0, OriginUnionAttr::get({named("y`0"), x},
                                 llvm::cast<OriginType>(originType(true)))},
        {1, x}},
       true},
      {"different origins", {{0, x}, {1, named("y`0")}}, false},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    messages.clear();
    ExclusivityChecker check = checker();
    // Accesses are reported in table order. The first only fills the checker's record, and the
    // second is compared with it.
    for (const Access &access : row.accesses)
      check.checkOriginAccess(refWith(access.origin), access.arg,
                              access.origin);
    // One conflict yields two messages, the one naming both arguments and the one explaining the
    // access, so the expected count is 2 and not 1.
    EXPECT_EQ(messages.size(), row.conflicts ? 2u : 0u);
  }
}

TEST_F(ArgumentExclusivityTest, MessagesNameBothAccesses) {
  mlir::TypedAttr x = named("x`0");
  ExclusivityChecker check = checker();
  // The value's own reference has the accessed origin, which selects the "value is passed through"
  // wording. The name is printed without its suffix: x`0 becomes `origin_of(x)`.
  check.checkOriginAccess(refWith(x), 0, x);
  check.checkOriginAccess(refWith(x), 2, immutable(x));
  EXPECT_THAT(messages,
              ElementsAre("aliasing values passed mutably to a argument and "
                          "passed immutably to c argument in f call",
                          "'origin_of(x)' value is passed through "
                          "aliasing 'imm' argument c"));

  // An origin embedded in the value rather than its own reference.
  messages.clear();
  ExclusivityChecker embedded = checker();
  embedded.checkOriginAccess(refWith(x), 0, x);
  // The reference itself points into `y`, but the access reported is to `x`. The second message
  // must therefore speak of a reference embedded in the value and give the value's type.
  embedded.checkOriginAccess(refWith(named("y`0")), 1, x);
  EXPECT_THAT(messages,
              ElementsAre("aliasing values passed mutably to a argument and "
                          "passed mutably to b argument in f call",
                          "'origin_of(x)' memory accessed through reference "
                          "embedded in value of type '__mlir_type.i64'"));
}

TEST_F(ArgumentExclusivityTest, CallSyntaxNamesTheCall) {
  mlir::TypedAttr x = named("x`0");
  // For an implicit conversion the callee's name `f` means nothing to the reader, so the message
  // names the result type `None` instead.
  ExclusivityChecker check = checker(CallSyntax::kImplicitConvert);
  check.checkOriginAccess(refWith(x), 0, x);
  check.checkOriginAccess(refWith(x), 1, x);
  // A fatal check, because `front()` on an empty list is undefined.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(),
            "aliasing values passed mutably to a argument and passed mutably "
            "to b argument in implicit conversion to 'None' call");
}

TEST_F(ArgumentExclusivityTest, CapturesComeFirstAndNeverConflict) {
  mlir::TypedAttr x = named("x`0");
  ExclusivityChecker check = checker();
  // A capture has neither a value nor an argument index. Two mutable captures of one origin are
  // accepted, although two arguments doing the same would conflict.
  check.checkOriginAccess({}, std::nullopt, x);
  check.checkOriginAccess({}, std::nullopt, x);
  EXPECT_THAT(messages, IsEmpty());
  // The recorded entry has no argument index, which is how a later conflict knows to speak of an
  // implicit closure capture.
  const ExclusivityChecker::OriginInfo *info = check.lookup(x);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->argIndex);
  EXPECT_TRUE(check.mayAccessCallerStack());

  // The exemption covers captures among themselves only. An argument that reaches the captured
  // origin is reported, with the capture named first because it was recorded first.
  check.checkOriginAccess(refWith(x), 1, x);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(),
            "aliasing values passed mutably as an implicit closure capture "
            "and passed mutably to b argument in f call");
}

TEST_F(ArgumentExclusivityTest, MayAccessCallerStackPerOriginKind) {
  auto originTy = llvm::cast<OriginType>(originType(true));
  mlir::TypedAttr param = named("p_o");
  // Hides the fixture's `local` function within this test only. `refWith` is a separate method and
  // still calls the function.
  mlir::TypedAttr local = named("x`0");
  mlir::TypedAttr set =
      ParamDeclRefAttr::get("s", OriginSetType::get(&context));
  struct Case {
    const char *name;
    mlir::TypedAttr origin;
    bool reachesCaller;
  };
  // The first five origins are known to lie outside the caller's frame. The others are locals of
  // the caller or origins whose target is not known, and for those the answer must be yes. Parts
  // follow their base, so a field of `p_o` answers like `p_o`.
  Case cases[] = {
      {"a parameter of the caller", param, false},
      {"a field of a parameter", field(param, "a"), false},
      {"an interior part of a parameter", InteriorOriginAttr::get(param, "i"),
       false},
      {"static data", StaticOriginAttr::get(&context, originTy), false},
      {"compile-time memory", ComptimeOriginAttr::get(&context, true), false},
      {"a local of the caller", local, true},
      {"a field of a local", field(local, "a"), true},
      {"an unknown origin", AnyOriginAttr::get(&context, true), true},
      {"the union of an origin set", OriginSetUnionAttr::get(set, originTy),
       true},
      {"an implicit origin", ImplicitOriginRefAttr::get(0, 0, originTy), true},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    ExclusivityChecker check = checker();
    // The value is the same in each row, so only the origin passed last can change the answer. A
    // fresh checker is needed because one positive access would carry over to the next row.
    check.checkOriginAccess(refWith(param), 0, row.origin);
    EXPECT_EQ(check.mayAccessCallerStack(), row.reachesCaller);
  }
  // A capture always may.
  ExclusivityChecker capture = checker();
  // The same `p_o` passed as an argument answers no in the first row. Being captured is what turns
  // the answer to yes here.
  capture.checkOriginAccess({}, std::nullopt, param);
  EXPECT_TRUE(capture.mayAccessCallerStack());
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
