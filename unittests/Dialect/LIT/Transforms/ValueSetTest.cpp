//===- ValueSetTest.cpp ---------------------------------------------------===//
//
// The numbering of the values one function's lifetime check follows and
// the bit ranges IR values and origins name: nested fields, loads, origin
// unions, interior origins and origins several values share.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/ValueSet.h"

#include "LifetimeTestState.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

namespace {

using namespace Q::BROX::LIT;

// The order of operations in @f fixes both the entry numbers and the positions in `kNames`. z
// deliberately has x's origin x_o, so that one origin names two variables, and yib projects
// through yi to test nested offsets.
constexpr const char *kModule = R"mlir(
lit.struct.decl @Two {
  lit.struct.field a : i32
  lit.struct.field b : i64
}
lit.struct.decl @Outer {
  lit.struct.field first : i8
  lit.struct.field inner : !lit.struct<@Two>
}
lit.fn @empty() {
  lit.return
  lit.end_fn
}
lit.fn @f() {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@Two>, mut x_o>
  %xb = lit.ref.struct.ger %x[b] : <!lit.struct<@Two>, mut x_o> -> i64
  %y = lit.var.decl "y" var : !lit.ref<!lit.struct<@Outer>, mut y_o>
  %yi = lit.ref.struct.ger %y[inner] : <!lit.struct<@Outer>, mut y_o> -> !lit.struct<@Two>
  %yib = lit.ref.struct.ger %yi[b] : <!lit.struct<@Two>, mut y_o->inner> -> i64
  %n = lit.var.decl "n" var : !lit.ref<i32, mut n_o>
  %ln = lit.ref.load %n : !lit.ref<i32, mut n_o>
  %i = lit.ref.immut %x : <!lit.struct<@Two>, mut x_o>
  %z = lit.var.decl "z" var : !lit.ref<!lit.struct<@Two>, mut x_o>
  %lx = lit.ref.load %x : !lit.ref<!lit.struct<@Two>, mut x_o>
  lit.return
  lit.end_fn
}
)mlir";

// Gives each test a fresh parse of kModule with its tables; the tests build their own ValueSet
// over one of its functions.
class ValueSetTest : public Q::Testing::DialectTestFixture {
protected:
  void SetUp() override {
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    module = mlir::parseSourceString<mlir::ModuleOp>(kModule, config);
    ASSERT_TRUE(module);
    tables = std::make_unique<Q::Testing::LifetimeTestState>(*module);
  }

  FnOp function(llvm::StringRef name) {
    for (FnOp fn : module->getOps<FnOp>())
      if (fn.getSymName() == name)
        return fn;
    // This failure is not fatal: the caller goes on with a null function, so a mistyped name shows
    // up here first and then wherever the result is used.
    ADD_FAILURE() << "no function " << name.str();
    return {};
  }
  /// The result of the operation of @f's body that `kNames` names: the
  /// parser keeps no value names.
  mlir::Value value(FnOp fn, llvm::StringRef name) {
    // One name for each operation of @f with exactly one result, in body order. An operation added
    // to @f needs its name at the same place here, or the names after it point at the wrong
    // values.
    static constexpr llvm::StringRef kNames[] = {"x", "xb", "y", "yi", "yib",
                                                 "n", "ln", "i", "z",  "lx"};
    // An unknown name gives the position one past the end. The check below reports it, no
    // operation matches, and the result stays null.
    size_t position = llvm::find(kNames, name) - std::begin(kNames);
    EXPECT_LT(position, std::size(kNames)) << name.str();
    size_t index = 0;
    mlir::Value found;
    fn.walk([&](mlir::Operation *op) {
      // The index moves only for operations with one result, because the left side of the
      // condition is tested first. Operations without results therefore do not shift the names.
      if (op->getNumResults() == 1 && index++ == position)
        found = op->getResult(0);
    });
    EXPECT_TRUE(found) << name.str();
    return found;
  }
  mlir::StringAttr name(llvm::StringRef text) {
    return mlir::StringAttr::get(&context, text);
  }

  mlir::OwningOpRef<mlir::ModuleOp> module;
  // Built over `module` and declared after it, so it is destroyed first.
  std::unique_ptr<Q::Testing::LifetimeTestState> tables;
};

// Even with nothing to follow there is entry 0, the sentinel, which takes bit 0. The first real
// value is therefore entry 1 and starts at bit 1.
TEST_F(ValueSetTest, FunctionWithoutTrackedValues) {
  ValueSet set(*tables->cache, function("empty"), false);
  EXPECT_EQ(set.getEntries().size(), 1u);
  EXPECT_EQ(set.getNumBits(), 1u);
}

TEST_F(ValueSetTest, BitsOfNestedStructs) {
  FnOp fn = function("f");
  ValueSet set(*tables->cache, fn, false);
  // The sentinel, then x (3 bits), y (1 + 3 + 1), n (1) and z (3).
  ASSERT_EQ(set.getEntries().size(), 5u);
  // The half-open ranges are x [1, 4), y [4, 9), n [9, 10) and z [10, 13). The expected refs in
  // the other tests over @f rest on these numbers.
  EXPECT_EQ(set.getNumBits(), 1u + 3u + 5u + 1u + 3u);
  EXPECT_EQ(set.getEntries()[1].value, value(fn, "x"));
  EXPECT_EQ(set.getEntries()[1].startBit, 1u);
  EXPECT_EQ(set.getEntries()[1].endBit, 4u);

  // A ref is written as entry, first bit, end bit (exclusive) and a flag that in these rows equals
  // `isDeref`. An empty pair of braces is the invalid ref.
  struct Case {
    const char *name;
    bool isDeref;
    ValueRef ref;
  };
  // Traced for y, which starts at bit 4: `first` takes bit 4, so yi covers [5, 8), and `a` takes
  // bit 5, so yib is [6, 7). The immutable view i changes nothing and names the same bits as x.
  const Case cases[] = {
      {"x", true, {1, 1, 4, true}},
      // The second field alone: the middle bit of x.
      {"xb", true, {1, 2, 3, true}},
      {"y", true, {2, 4, 9, true}},
      {"yi", true, {2, 5, 8, true}},
      // A projection of a projection adds both offsets.
      {"yib", true, {2, 6, 7, true}},
      {"i", true, {1, 1, 4, true}},
      // A reference itself is never a tracked register value.
      {"x", false, {}},
      // A loaded value stands for the bits it was loaded from.
      {"lx", false, {1, 1, 4, false}},
      // The load of a trivial value names nothing.
      {"ln", false, {}},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(set.getDirectValueRef(value(fn, entry.name), entry.isDeref),
              entry.ref);
  }
  EXPECT_TRUE(set.getEntries()[1].isUsed);
}

// Checks the way back from an origin attribute to bit ranges. A lookup by origin may give several
// refs, and it reports the interior origins it passed through in a separate list.
TEST_F(ValueSetTest, RefsForOrigins) {
  FnOp fn = function("f");
  ValueSet set(*tables->cache, fn, false);
  // Origins are taken from the types of the parsed values, so they are the same attributes the set
  // saw when it was built.
  auto refType = [&](llvm::StringRef name) {
    return llvm::cast<RefType>(value(fn, name).getType());
  };
  mlir::TypedAttr xOrigin = refType("x").getOrigin();
  mlir::TypedAttr yOrigin = refType("y").getOrigin();
  mlir::TypedAttr nOrigin = refType("n").getOrigin();
  OriginType originType = refType("x").getOriginType();
  // Expected refs in entry order; z is entry 4 although it shares its origin with entry 1.
  const ValueRef x{1, 1, 4, true}, y{2, 4, 9, true}, n{3, 9, 10, true},
      z{4, 10, 13, true};

  struct Case {
    const char *name;
    mlir::TypedAttr origin;
    llvm::SmallVector<ValueRef, 2> refs;
    size_t interior;
  };
  // Names [5, 8), the same bits as the projection yi.
  mlir::TypedAttr yInner = OriginFieldAttr::get(yOrigin, name("inner"));
  // The union row expects n (entry 3) before y (entry 2), so the result is not sorted by entry
  // number. Behind an interior origin a field no longer narrows the range: the row with `inner`
  // expects all of y, [4, 9), not [5, 8).
  Case cases[] = {
      // Both variables with the origin are named, the earlier one first.
      {"shared", xOrigin, {x, z}, 0},
      {"own", nOrigin, {n}, 0},
      {"field", yInner, {{2, 5, 8, true}}, 0},
      {"field of a field",
       OriginFieldAttr::get(yInner, name("b")),
       {{2, 6, 7, true}},
       0},
      {"union",
       OriginUnionAttr::get({nOrigin, yOrigin}, originType),
       {n, y},
       0},
      {"interior",
       InteriorOriginAttr::get(nOrigin, llvm::StringRef("it")),
       {n},
       1},
      {"field through an interior origin",
       OriginFieldAttr::get(
           InteriorOriginAttr::get(yOrigin, llvm::StringRef("it")),
           name("inner")),
       {y},
       1},
      {"subtree", OriginSubtreeAttr::get(yOrigin), {y}, 0},
      {"any", AnyOriginAttr::get(originType), {}, 0},
      {"unknown member dropped",
       OriginUnionAttr::get(
           {llvm::cast<RefType>(parseType("!lit.ref<i32, mut other_o>"))
                .getOrigin(),
            nOrigin},
           originType),
       {n},
       0},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(entry.origin);
    // Fresh for each case, so the count checked below belongs to this origin alone.
    llvm::SmallVector<InteriorOriginAttr> interior;
    llvm::SmallVector<ValueRef, 2> refs =
        set.getValueRefsForOrigin(entry.origin, interior);
    EXPECT_EQ(llvm::ArrayRef(refs), llvm::ArrayRef(entry.refs));
    EXPECT_EQ(interior.size(), entry.interior);
  }

  // An access through a reference that names no tracked value directly
  // reaches every value with its origin.
  llvm::SmallVector<InteriorOriginAttr> interior;
  // z is tracked itself, so the access names z alone, although the lookup of its origin above
  // gives both x and z.
  mlir::Value z0 = value(fn, "z");
  EXPECT_EQ(llvm::ArrayRef(set.getValueRefsForAccess(z0, true, interior)),
            llvm::ArrayRef<ValueRef>{z});
}

// Marking a value as indirect promises a reference type. `lx` is a loaded struct, so the set must
// report the mismatch and refuse the value instead of numbering it.
TEST_F(ValueSetTest, MistypedIndirectValueIsAnInternalError) {
  FnOp fn = function("f");
  ValueSet set(*tables->cache, fn, false);
  // Taken before the call, to show afterwards that the refused value got no entry.
  size_t before = set.getEntries().size();
  OriginTrackable trackable;
  trackable.name = name("v");
  trackable.isIndirect = true;
  std::vector<std::string> errors = Q::Testing::collectErrors(
      context, [&] { set.addValue(value(fn, "lx"), trackable); });
  // Fatal, because the next checks read errors[0].
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("INTERNAL ERROR: trackable IR value of type "
                           "'!lit.struct<@Two>' should have type '!lit.ref': "),
            std::string::npos)
      << errors[0];
  EXPECT_EQ(set.getEntries().size(), before);
  EXPECT_TRUE(set.hasInternalError());
}

TEST_F(ValueSetTest, Dump) {
  ValueSet set(*tables->cache, function("empty"), false);
  // Capturing starts after the set is built, so only the text of the dump calls is compared.
  testing::internal::CaptureStderr();
  set.dump();
  // One bit is what the set of @empty has; the vector of three bits below does not match and gets
  // the message instead of its contents.
  llvm::BitVector bits(1);
  bits.set(0);
  set.dumpBV(bits);
  set.dumpBV(llvm::BitVector(3));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ValueSet with 1 values for 'empty'\n"
            "  SI = startsInit, EI = endsInit, [*] = isIndirect"
            "  FL=isFullObjectLiveOnEntry, ERR = hadErrorDiag\n"
            "  #0 [0:1) SI\t<<null sentinel>>\n"
            "[1]\nWRONG LENGTH BIT VECTOR\n");
}

using ValueSetDeathTest = ValueSetTest;

TEST_F(ValueSetDeathTest, BrokenInvariantsStop) {
  FnOp fn = function("f");
  ValueSet set(*tables->cache, fn, false);
  // `lx` is the loaded struct itself, so there is no reference to look through.
  EXPECT_DEATH(set.getDirectValueRef(value(fn, "lx"), true),
               "only references are dereferenceable!");
  // Two bits from offset 1 in [2, 4) would end at 5, past the range. The outer parentheses keep
  // the macro from splitting its argument at the commas inside the braces.
  EXPECT_DEATH((ValueRef{1, 2, 4, true}.getSubfield(1, 2)),
               "Not a valid subfield");
  // Entry 0 is the sentinel and has no value to take a name from.
  EXPECT_DEATH(set.getEntries()[0].getName(), "cannot get name of null entry");
  // `n`'s load is trivial and never followed.
  EXPECT_DEATH(set.eraseValueInfo(value(fn, "ln")), "not tracking this value");
}

// A retired entry keeps its bits but names no IR value any more; a
// retargeted entry is found through its new value only.
TEST_F(ValueSetTest, RetiredAndRetargetedEntries) {
  // The steps build on each other: entry 4 is retired, given back to z, then handed to ln.
  FnOp fn = function("f");
  ValueSet set(*tables->cache, fn, false);
  mlir::Value z = value(fn, "z");
  ASSERT_EQ(set.getDirectValueRef(z, true), (ValueRef{4, 10, 13, true}));

  set.eraseValueInfo(z);
  EXPECT_FALSE(set.getEntries()[4].value);
  EXPECT_EQ(set.getEntries()[4].startBit, 10u);
  EXPECT_EQ(set.getEntries()[4].endBit, 13u);
  EXPECT_FALSE(set.getDirectValueRef(z, true).isValid());
  // The total stays 13 after the erase. Bits are not packed again, so refs and bit vectors made
  // earlier still fit.
  EXPECT_EQ(set.getNumBits(), 13u);
  EXPECT_EQ(set.getDirectValueRef(value(fn, "x"), true),
            (ValueRef{1, 1, 4, true}));

  // Retargeting to the value just erased restores the lookup with the old range.
  set.retargetValueInfo(4, z);
  EXPECT_EQ(set.getDirectValueRef(z, true), (ValueRef{4, 10, 13, true}));
  // A value nothing followed before takes the entry over.
  mlir::Value ln = value(fn, "ln");
  // Shows that ln was unknown before, so the ref found below can only come from the retargeting.
  ASSERT_FALSE(set.getDirectValueRef(ln, false).isValid());
  set.retargetValueInfo(4, ln);
  EXPECT_EQ(set.getEntries()[4].value, ln);
  EXPECT_EQ(set.getDirectValueRef(ln, false).entry, 4u);
  EXPECT_FALSE(set.getDirectValueRef(z, true).isValid());
}

TEST_F(ValueSetTest, RefRangesAndBits) {
  ValueRef ref{1, 2, 6, true};
  // The offset is relative to the ref: 2 + 1 = 3 is the new start and 3 + 2 = 5 the new end.
  EXPECT_EQ(ref.getSubfield(1, 2), (ValueRef{1, 3, 5, true}));
  llvm::BitVector bits(8);
  EXPECT_TRUE(ref.isAllMissing(bits));
  // Sets bits 2 to 5, exactly the half-open range of `ref`.
  bits.set(2, 6);
  EXPECT_TRUE(ref.isAllPresent(bits));
  // With one bit of the range cleared, the ref is neither all present nor all missing; the two
  // answers are not each other's negation.
  bits.reset(4);
  EXPECT_FALSE(ref.isAllPresent(bits));
  EXPECT_FALSE(ref.isAllMissing(bits));
  // An empty range has no bit to break either condition, so both hold whatever the vector
  // contains.
  ValueRef empty{1, 3, 3, false};
  EXPECT_TRUE(empty.isAllPresent(bits));
  EXPECT_TRUE(empty.isAllMissing(bits));
  EXPECT_FALSE(ValueRef().isValid());
}

// A function's exits ask only about the values that must be initialised at
// one: its arguments that end so, not the locals, however many there are.
TEST_F(ValueSetTest, ExitEntriesAreTheValuesAnExitChecks) {
  // Only the number of locals grows; the exit list must stay at the three arguments.
  for (unsigned locals : {1u, 10u, 1000u}) {
    SCOPED_TRACE(locals);
    std::string text =
        "lit.fn @exits(%m: !lit.ref<i32, mut m_o> mut, %e: !lit.ref<i32, "
        "mut e_o> byref_error, %r: !lit.ref<i32, mut r_o> byref_result) "
        "throws -> !brox.scalar<bool> {\n";
    for (unsigned i = 0; i != locals; ++i) {
      // Each local gets a variable and an origin name of its own, so none of them shares an entry
      // or an origin with another.
      std::string n = std::to_string(i);
      text += "  %v" + n + " = lit.var.decl \"v" + n +
              "\" var : !lit.ref<i64, mut v" + n + "_o>\n";
    }
    text += "  lit.return\n  lit.end_fn\n}\n";
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    mlir::OwningOpRef<mlir::ModuleOp> parsed =
        mlir::parseSourceString<mlir::ModuleOp>(text, config);
    ASSERT_TRUE(parsed);
    Q::Testing::LifetimeTestState state(*parsed);
    FnOp fn = *parsed->getOps<FnOp>().begin();
    ValueSet set(*state.cache, fn, false);
    // The sentinel, the three arguments and the locals. This proves that the locals are tracked,
    // so their absence from the exit list means something.
    ASSERT_EQ(set.getEntries().size(), 4u + locals);
    mlir::Block &entry = fn.getBodyRegion().front();
    std::vector<mlir::Value> exitValues;
    // The exit list holds entry indices, which are turned into values to compare them with the
    // block arguments in order.
    for (uint32_t index : set.getExitEntries())
      exitValues.push_back(set.getEntries()[index].value);
    EXPECT_EQ(exitValues, (std::vector<mlir::Value>{entry.getArgument(0),
                                                    entry.getArgument(1),
                                                    entry.getArgument(2)}));
  }
}

} // namespace
