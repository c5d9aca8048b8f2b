//===- LITOriginTrackingTest.cpp ------------------------------------------===//
//
// Which values the lifetime check follows: function arguments by their
// conventions, variables by their kinds, call and branch results by their
// types; the owner of a field reference; the values passed for a variadic
// argument; the failures reported rather than stopping.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "OriginAnalysisFixture.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::Testing;
using namespace Q::BROX::LIT;

namespace {

using End = OriginTrackable::EndInitState;

// The IR shared by the tests that read `module`. They reach operations through `probe` names and
// arguments by position, so the order of arguments in @args has to stay in step with kArguments.
// %rm must keep the rebind as its single user, because two tests take the first user of argument 1
// to be that rebind. @init must keep exactly one argument, since the error text expected for an
// argument past the signature counts it.
constexpr llvm::StringLiteral kFunctions = R"mlir(
!S = !brox.struct<(i32, i64)>
!r = !lit.ref<i64, mut #lit.any.origin>
lit.fn @args(%rd: !S, %rm: !r read_mem, %o[*""]: !S owned, %oim: !r owned_in_mem, %dm: !r deinit_mem, %m: !r mut, %rf: !r ref, %mr: !r mutref, %err: !r byref_error, %res: !r byref_result) throws {
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o> {probe = "var"}
  %t = lit.var.decl "" synth : !lit.ref<i32, mut t_o> {probe = "synth"}
  %w = lit.var.decl "w" initoutarg : !lit.ref<i32, mut w_o> {probe = "initoutarg"}
  %rb = brox.rebind %rm : !r to !r
  %m0 = brox.param.materialize = <4> {probe = "materialize"}
  lit.end_fn
}
lit.fn @init(%self: !r byref_result) attributes {specialFnKind = 2 : i8} {
  lit.end_fn
}
lit.fn @refs(%p: !brox.pointer<i32>, %a: !lit.ref<i32, mut a_o> mut, %b: !lit.ref<i32, mut b_o>) {
  %ub = lit.ref.upcast %b {probe = "read-view"} : <i32, mut b_o> -> <i32, mut #lit.any.origin>
  %f0 = lit.ref.from_pointer %p : <i32, mut #lit.any.origin> {probe = "from-pointer"}
  %f1 = lit.ref.from_pointer %p start_uninit : <i32, mut #lit.any.origin> {probe = "start-uninit"}
  %f2 = lit.ref.from_pointer %p end_uninit : <i32, mut #lit.any.origin> {probe = "end-uninit"}
  %r = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin> {name = "result", probe = "repl"}
  %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
  %m = lit.load.consume %x {probe = "load-consume"} : !lit.ref<i32, mut x_o>
  %i = lit.ref.immut %x : <i32, mut x_o>
  %u = lit.ref.upcast %i {probe = "view"} : <i32, muttoimm x_o> -> <i32, imm #lit.any.origin>
  %ua = lit.ref.upcast %a {probe = "argument-view"} : <i32, mut a_o> -> <i32, mut #lit.any.origin>
  lit.end_fn
}
lit.struct.decl @T {
  lit.struct.field a : i32
}
lit.fn @fields(%r: !lit.ref<!lit.struct<@T>, mut r_o> mut) {
  %x = lit.var.decl "x" var : !lit.ref<!lit.struct<@T>, mut x_o>
  %xa = lit.ref.struct.ger %x[a] {probe = "variable-field"} : <!lit.struct<@T>, mut x_o> -> i32
  %xi = lit.ref.immut %xa : <i32, mut x_o->a>
  %ra = lit.ref.struct.ger %r[a] {probe = "argument-field"} : <!lit.struct<@T>, mut r_o> -> i32
  %c = lit.call @make() : !brox.generator<<>!lit.fn<() -> !lit.struct<@T>> metadata #brox.pog_list<[]>>
  %cr = brox.rebind %c : !lit.struct<@T> to !lit.ref<!lit.struct<@T>, mut #lit.any.origin>
  %ca = lit.ref.struct.ger %cr[a] {probe = "owned-field"} : <!lit.struct<@T>, mut #lit.any.origin> -> i32
  "test.use"(%xi) {probe = "viewed-field"} : (!lit.ref<i32, muttoimm x_o->a>) -> ()
  lit.end_fn
}
brox.func @plain(%a: i32, %s: !S) -> i32 {
  %c1 = lit.call @s(%a) : !brox.generator<<>!lit.fn<(i32) -> !S> metadata #brox.pog_list<[]>> {probe = "call-struct"}
  %c2 = lit.call @i(%a) : !brox.generator<<>!lit.fn<(i32) -> i32> metadata #brox.pog_list<[]>> {probe = "call-int"}
  %c3 = lit.call @r(%a) : !brox.generator<<>!lit.fn<(i32) -> !r> metadata #brox.pog_list<[]>> {probe = "call-ref"}
  brox.return %a : i32
}
)mlir";

// What classify must say of one argument of @args. Where `tracked` is false the name and end state
// are not compared and the flags are expected to be false, so the remaining columns of such a row
// are filler.
struct ArgumentRow {
  unsigned index;
  const char *name;
  // Compared with the record's conversion to bool. A value that is not followed shows itself that
  // way, and it is a success, not a failure.
  bool tracked;
  // True where the argument is a reference to the memory that is followed. It is false for
  // argument 2, which is passed `owned` as the struct value itself.
  bool isIndirect;
  bool startsUninit;
  // Together with startsUninit this tells the conventions apart: `mut` goes from initialised to
  // EndsInit, `owned_in_mem` from initialised to EndsUninit, and `byref_result` from uninitialised
  // to EndsInitOnReturn.
  End end;
};

// One row per argument of @args, in order, with `index` as the position in the entry block.
// Argument 2 expects a text built from its zero-based position instead of a declared name.
// Arguments 8 and 9 both start uninitialised and differ in their end: the error slot has to be
// filled when the function raises, the result slot when it returns.
const ArgumentRow kArguments[] = {
    {0, "", false, false, false, OriginTrackable::EndsUninit},
    {1, "rm", true, true, false, OriginTrackable::EndsInit},
    {2, "(positional-only argument # 2)", true, false, false,
     OriginTrackable::EndsUninit},
    {3, "oim", true, true, false, OriginTrackable::EndsUninit},
    {4, "dm", true, true, false, OriginTrackable::EndsUninit},
    {5, "m", true, true, false, OriginTrackable::EndsInit},
    {6, "rf", true, true, false, OriginTrackable::EndsInit},
    {7, "mr", true, true, false, OriginTrackable::EndsInit},
    {8, "err", true, true, true, OriginTrackable::EndsInitOnRaise},
    {9, "res", true, true, true, OriginTrackable::EndsInitOnReturn},
};

// gtest makes a fresh fixture for each test, so a test may change `module`, as the one that adds a
// block argument does, without touching the IR another test sees.
class LITOriginTrackingTest : public OriginAnalysisFixture {
protected:
  // gtest's ASSERT macros cannot be used in a constructor. A failed parse therefore leaves
  // `module` null here, and each test that reads it begins with ASSERT_TRUE(module).
  LITOriginTrackingTest() {
    module = parseModule(kFunctions);
    // collectProbes walks the module it is given, so a null one is skipped and `probes` stays
    // empty.
    if (module)
      probes = collectProbes(*module);
  }

  // Gives null when the name is missing or belongs to an operation that is no lit.fn. "plain" is a
  // brox.func and would come back null, which is why its test looks the symbol up itself. Callers
  // use the result unchecked, so the name passed has to be that of a lit.fn in kFunctions.
  FnOp getFn(StringRef name) {
    return llvm::dyn_cast_or_null<FnOp>(
        SymbolTable::lookupSymbolIn(*module, StringAttr::get(&context, name)));
  }

  // Keeps two outcomes apart: a failure fails the test, while success with a record that converts
  // to false means that the value is not followed. After a failure an empty record is returned, so
  // the caller's own expectations still run and report.
  OriginTrackable classify(Value value) {
    FailureOr<OriginTrackable> record = OriginTrackable::classify(value);
    EXPECT_TRUE(succeeded(record));
    return succeeded(record) ? *record : OriginTrackable();
  }

  // Classifies result 0, so the probe has to sit on an operation with a result; "viewed-field"
  // marks a `test.use` without one and cannot be asked for here. An unknown name fails the test
  // and gives an empty record.
  OriginTrackable classifyProbe(StringRef probe) {
    Operation *op = probes.lookup(probe);
    EXPECT_TRUE(op) << probe.str();
    return op ? classify(op->getResult(0)) : OriginTrackable();
  }

  OwningOpRef<ModuleOp> module;
  // Plain pointers to operations that `module` owns, valid while the module lives and the
  // operations are not erased.
  llvm::StringMap<Operation *> probes;
};

TEST_F(LITOriginTrackingTest, ArgumentsAreFollowedByTheirConventions) {
  ASSERT_TRUE(module);
  Block &entry = getFn("args").getBodyRegion().front();
  for (const ArgumentRow &row : kArguments) {
    // Names the row in a failure message. The checks below do not stop the loop, so several rows
    // can fail in one run.
    SCOPED_TRACE(row.index);
    OriginTrackable record = classify(entry.getArgument(row.index));
    EXPECT_EQ(static_cast<bool>(record), row.tracked);
    if (!row.tracked) {
      EXPECT_FALSE(record.isIndirect || record.startsUninit ||
                   record.isInitOutArg);
      continue;
    }
    EXPECT_EQ(record.name.getValue(), row.name);
    EXPECT_EQ(record.isIndirect, row.isIndirect);
    EXPECT_EQ(record.startsUninit, row.startsUninit);
    EXPECT_EQ(record.endInitState, row.end);
    // Only an initializer's result slot is its output.
    EXPECT_FALSE(record.isInitOutArg);
  }
}

TEST_F(LITOriginTrackingTest, AnInitializersResultSlotIsItsOutput) {
  ASSERT_TRUE(module);
  FnOp init = getFn("init");
  // All three bits of 0x31 are demanded: masking and then comparing with the same number fails if
  // one of them is clear, where a test for nonzero would pass with a single bit set. The test
  // stops here otherwise, as the checks below depend on the function being taken for an
  // initializer.
  ASSERT_EQ(init.getSpecialFunctionInfo().flags & 0x31u, 0x31u);
  // %self has the same `byref_result` convention as %res in @args, whose isInitOutArg is expected
  // to be false. The flag therefore comes from the function together with the convention, not from
  // the convention alone.
  OriginTrackable record = classify(init.getBodyRegion().getArgument(0));
  EXPECT_EQ(record.name.getValue(), "self");
  EXPECT_TRUE(record.isInitOutArg);
  EXPECT_EQ(record.endInitState, OriginTrackable::EndsInitOnReturn);
}

TEST_F(LITOriginTrackingTest, VariablesAndOwnedResultsAreFollowed) {
  ASSERT_TRUE(module);
  // A variable starts and ends uninitialised: its declaration stores nothing, and what is stored
  // later has to be gone by the end.
  OriginTrackable var = classifyProbe("var");
  EXPECT_EQ(var.name.getValue(), "x");
  EXPECT_TRUE(var.isIndirect);
  EXPECT_TRUE(var.startsUninit);
  EXPECT_EQ(var.endInitState, OriginTrackable::EndsUninit);
  EXPECT_FALSE(var.isInitOutArg);

  // A temporary is reported under a fixed text, in contrast to the `var` above, which is reported
  // under its declared name.
  EXPECT_EQ(classifyProbe("synth").name.getValue(), "(expression temporary)");
  // @args is not marked as an initializer, so here the variable's own kind sets isInitOutArg. For
  // %self in @init it is the result slot of the function, so there are two ways to the same flag.
  OriginTrackable out = classifyProbe("initoutarg");
  EXPECT_EQ(out.name.getValue(), "w");
  EXPECT_TRUE(out.isInitOutArg);

  // The operation yields the value itself and not a reference to memory, hence isIndirect is
  // false. startsUninit is true all the same, because the value comes into being at this
  // operation.
  OriginTrackable materialized = classifyProbe("materialize");
  EXPECT_EQ(materialized.name.getValue(), "(anonymous value)");
  EXPECT_FALSE(materialized.isIndirect);
  EXPECT_TRUE(materialized.startsUninit);

  // For calls the result type decides: the struct from @s is followed, while the i32 from @i and
  // the reference from @r are not. The three calls take the same operand, so they differ in callee
  // and result type alone.
  EXPECT_EQ(classifyProbe("call-struct").name.getValue(), "(call result)");
  EXPECT_FALSE(classifyProbe("call-int"));
  EXPECT_FALSE(classifyProbe("call-ref"));

  // Arguments of other functions are not followed, nor is nothing.
  auto plain = llvm::cast<Q::BROX::FuncOp>(
      SymbolTable::lookupSymbolIn(*module, StringAttr::get(&context, "plain")));
  // `plain` is a brox.func, not a lit.fn. The empty record has to come with success, since the
  // helper would fail the test on a failure.
  EXPECT_FALSE(classify(plain.getBody()->getArgument(1)));
  // A null value is accepted input: it succeeds with an empty record.
  EXPECT_FALSE(classify(Value()));
}

TEST_F(LITOriginTrackingTest, ReferencesFromPointersFollowTheirEndFlag) {
  ASSERT_TRUE(module);
  // Both expectation columns describe the record, not the flags on the operation. "start-uninit"
  // expects startsUninit to be false in spite of its `start_uninit` flag, and "end-uninit" expects
  // it to be true with `end_uninit` alone.
  struct Row {
    const char *probe;
    bool startsUninit;
    End end;
  };
  // The start flag is not consulted: memory that must end uninitialised is
  // moved out where the reference is made.
  for (Row row : {Row{"from-pointer", false, OriginTrackable::EndsInit},
                  Row{"start-uninit", false, OriginTrackable::EndsInit},
                  Row{"end-uninit", true, OriginTrackable::EndsUninit}}) {
    SCOPED_TRACE(row.probe);
    OriginTrackable record = classifyProbe(row.probe);
    // These three operations carry no name attribute, so one fixed text stands for each of them.
    // The "repl" operation below has one and is reported as "result".
    EXPECT_EQ(record.name.getValue(), "(reference value)");
    EXPECT_TRUE(record.isIndirect);
    EXPECT_EQ(record.startsUninit, row.startsUninit);
    EXPECT_EQ(record.endInitState, row.end);
  }

  // Expected to match the `byref_result` slot %res of @args in all but the name: indirect,
  // uninitialised at the start and initialised on return.
  OriginTrackable repl = classifyProbe("repl");
  EXPECT_EQ(repl.name.getValue(), "result");
  EXPECT_TRUE(repl.isIndirect);
  EXPECT_TRUE(repl.startsUninit);
  EXPECT_EQ(repl.endInitState, OriginTrackable::EndsInitOnReturn);

  // The record describes the value moved out of %x, not %x itself. That value is no reference, so
  // isIndirect is false, although the variable it came from is indirect.
  OriginTrackable moved = classifyProbe("load-consume");
  EXPECT_EQ(moved.name.getValue(), "(anonymous value)");
  EXPECT_FALSE(moved.isIndirect);
  EXPECT_TRUE(moved.startsUninit);
  EXPECT_EQ(moved.endInitState, OriginTrackable::EndsUninit);
  // Views are not followed themselves.
  EXPECT_FALSE(classifyProbe("view"));
}

TEST_F(LITOriginTrackingTest, OwnersAreFoundThroughViews) {
  ASSERT_TRUE(module);
  // "view" is an upcast of %i, which is an immutable view of %x. The search has to pass two
  // operations to get from the probed result to the variable.
  Operation *view = probes.lookup("view");
  FailureOr<Value> owner =
      OriginTrackable::findUnderlyingValueFromField(view->getResult(0));
  ASSERT_TRUE(succeeded(owner));
  Operation *var = owner->getDefiningOp();
  // A block argument has no defining operation, so this stops the test if the search ended on an
  // argument instead of a variable.
  ASSERT_TRUE(var);
  EXPECT_TRUE(llvm::isa<VarDeclOp>(var));
  owner = OriginTrackable::findUnderlyingValueFromField(
      probes.lookup("argument-view")->getResult(0));
  ASSERT_TRUE(succeeded(owner));
  // %a is declared `mut` and is followed. The owner is the block argument itself, so values are
  // compared here and not defining operations.
  EXPECT_EQ(*owner, getFn("refs").getBodyRegion().getArgument(1));
  // An argument passed by value is not followed.
  owner = OriginTrackable::findUnderlyingValueFromField(
      probes.lookup("read-view")->getResult(0));
  // Success with a null owner is the answer when nothing followed lies at the end of the chain; a
  // failure would mean an error. %b has no `mut`, which sets it apart from %a, whose upcast does
  // lead to an owner.
  ASSERT_TRUE(succeeded(owner));
  EXPECT_FALSE(*owner);
}

TEST_F(LITOriginTrackingTest, FieldOwnersAreFoundThroughRebinds) {
  ASSERT_TRUE(module);
  // Argument 1 is %rm, a `read_mem` reference that kArguments expects to be followed, so it can be
  // its own owner.
  Value rebound = getFn("args").getBodyRegion().front().getArgument(1);
  // The first user is the rebind because %rm has no other; a second use in @args would make this
  // pick depend on the order of the use list.
  Operation *rebind = *rebound.getUsers().begin();
  FailureOr<Value> owner =
      OriginTrackable::findUnderlyingValueFromField(rebind->getResult(0));
  ASSERT_TRUE(succeeded(owner));
  EXPECT_EQ(*owner, rebound);

  // An untracked value has no owner.
  Value read = getFn("args").getBodyRegion().front().getArgument(0);
  // No view stands in between here. The search starts on argument 0, the struct that kArguments
  // expects not to be followed, and has to answer with a null owner instead of handing the
  // argument back.
  owner = OriginTrackable::findUnderlyingValueFromField(read);
  ASSERT_TRUE(succeeded(owner));
  EXPECT_FALSE(*owner);
}

TEST_F(LITOriginTrackingTest, FieldsBelongToTheMemoryTheyAreIn) {
  ASSERT_TRUE(module);
  // A probe may mark the operation that makes a field reference or one that uses it.
  // "viewed-field" marks a `test.use` without results, so its operand 0 is taken; the other probes
  // used here give their result 0.
  auto ownerOf = [&](StringRef probe) -> Value {
    Operation *op = probes.lookup(probe);
    EXPECT_TRUE(op) << probe.str();
    Value field = op->getNumResults() ? op->getResult(0) : op->getOperand(0);
    FailureOr<Value> owner =
        OriginTrackable::findUnderlyingValueFromField(field);
    EXPECT_TRUE(succeeded(owner));
    return succeeded(owner) ? *owner : Value();
  };
  // Operand 0 of the field access is the struct reference %x, so the expected owner is read off
  // the probed operation itself.
  Value variable = probes.lookup("variable-field")->getOperand(0);
  EXPECT_EQ(ownerOf("variable-field"), variable);
  // From %xi the search goes through the immutable view to %xa, then through the field access to
  // %x, so views and field accesses may be mixed on the way to the owner.
  EXPECT_EQ(ownerOf("viewed-field"), variable);
  EXPECT_EQ(ownerOf("argument-field"),
            getFn("fields").getBodyRegion().getArgument(0));
  // An owned call result is followed, but not through its fields.
  EXPECT_FALSE(ownerOf("owned-field"));
  // The field reference itself is not followed.
  EXPECT_FALSE(classifyProbe("variable-field"));
}

TEST_F(LITOriginTrackingTest, AnArgumentPastTheSignatureIsReported) {
  ASSERT_TRUE(module);
  FnOp fn = getFn("init");
  Block &entry = fn.getBodyRegion().front();
  // The argument is added to the block alone, so the signature keeps its one input, %self. The new
  // argument has index 1, hence "argument #1 past the 1": the first number is a zero-based
  // position, the second a count.
  BlockArgument extra =
      entry.addArgument(IntegerType::get(&context, 32), fn.getLoc());
  // A FailureOr starts out as a failure, so failed(record) would hold even if nothing had run. The
  // error collected below is what shows that classify reported this case.
  FailureOr<OriginTrackable> record;
  std::vector<std::string> errors = collectErrors(
      context, [&] { record = OriginTrackable::classify(extra); });
  EXPECT_TRUE(failed(record));
  // ASSERT and not EXPECT, because errors[0] is read next and has to exist.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "'lit.fn' op has argument #1 past the 1 of its signature");
  FailureOr<Value> owner;
  // `errors` is assigned anew, so the count of one below belongs to this call alone. The failure
  // has to come up through the owner search with a single message, not be reported again on the
  // way.
  errors = collectErrors(context, [&] {
    owner = OriginTrackable::findUnderlyingValueFromField(extra);
  });
  EXPECT_TRUE(failed(owner));
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(LITOriginTrackingTest, ForwardedPacksHaveNoElements) {
  ASSERT_TRUE(module);
  // A reference received as an argument holds elements that were put together by the caller, so
  // there are none to find in this function. The answer is success with an empty list, which
  // differs from a failure.
  Value pack = getFn("args").getBodyRegion().front().getArgument(1);
  Operation *rebind = *pack.getUsers().begin();
  // An output of the call. It starts null and has to be null still for a forwarded pack.
  TypedAttr origin;
  FailureOr<SmallVector<Value, 6>> elements =
      OriginTrackable::decodeIndividualVariadicArguments(rebind->getResult(0),
                                                         origin);
  ASSERT_TRUE(succeeded(elements));
  EXPECT_TRUE(elements->empty());
  EXPECT_FALSE(origin);
}

/// Variadic arguments as call sites build them, and in shapes none builds.
/// Each pack is the operand of a `test.use` naming its row; the values
/// expected for it are the operands of the operation named like the row
/// with "-elements", seen through rebinds.
constexpr llvm::StringLiteral kPacks = R"mlir(
!S = !brox.struct<(i32, i64)>
!A = !pop.array<2, i64>
!ctor = !brox.generator<<>!lit.fn<(i32) -> ()> metadata #brox.pog_list<[]>>
"test.func"() ({
^bb0(%fwd: !lit.ref<!S, mut #lit.any.origin>, %notref: i32):
  %e1 = "test.value"() : () -> i64
  %e2 = "test.value"() : () -> i64
  %arr = pop.array.create [%e1, %e2] {probe = "list-elements"} : !A
  %list = lit.var.decl "l" var : !lit.ref<!A, mut l_o>
  lit.ref.store %arr, %list : <!A, mut l_o>
  %obj = lit.var.decl "" synth : !lit.ref<!S, mut o_o>
  %made = "lit.call"(%list) <{callee = #brox.symbol.constant<@VariadicList> : !ctor, implicitOrigins = #brox<exprs[]>}> : (!lit.ref<!A, mut l_o>) -> !S
  lit.ref.store %made, %obj : <!S, mut o_o>
  "test.use"(%obj) {probe = "list"} : (!lit.ref<!S, mut o_o>) -> ()
  %loaded = lit.ref.load %obj : !lit.ref<!S, mut o_o>
  %seen = brox.rebind %loaded : !S to !S
  "test.use"(%seen) {probe = "loaded list"} : (!S) -> ()
  %moved = lit.load.consume %obj : !lit.ref<!S, mut o_o>
  "test.use"(%moved) {probe = "moved list"} : (!S) -> ()
  %viewed = lit.ref.immut %obj : <!S, mut o_o>
  "test.use"(%viewed) {probe = "viewed list"} : (!lit.ref<!S, muttoimm o_o>) -> ()

  "test.use"(%fwd) {probe = "forwarded"} : (!lit.ref<!S, mut #lit.any.origin>) -> ()
  %obj2 = lit.var.decl "" synth : !lit.ref<!S, mut o2_o>
  %made2 = "lit.call"(%fwd) <{callee = #brox.symbol.constant<@VariadicPack> : !ctor, implicitOrigins = #brox<exprs[]>}> : (!lit.ref<!S, mut #lit.any.origin>) -> !S
  lit.ref.store %made2, %obj2 : <!S, mut o2_o>
  "test.use"(%obj2) {probe = "forwarded through a constructor"} : (!lit.ref<!S, mut o2_o>) -> ()
  %k = brox.param.constant: i32 = <7>
  %obj3 = lit.var.decl "" synth : !lit.ref<!S, mut o3_o>
  %made3 = "lit.call"(%k) <{callee = #brox.symbol.constant<@VariadicPack> : !ctor, implicitOrigins = #brox<exprs[]>}> : (i32) -> !S
  lit.ref.store %made3, %obj3 : <!S, mut o3_o>
  "test.use"(%obj3) {probe = "constant"} : (!lit.ref<!S, mut o3_o>) -> ()

  "test.use"(%notref) {probe = "not a reference"} : (i32) -> ()
  %loose = "test.value"() : () -> !lit.ref<!S, mut #lit.any.origin>
  "test.use"(%loose) {probe = "no variable"} : (!lit.ref<!S, mut #lit.any.origin>) -> ()
  %empty = lit.var.decl "" synth : !lit.ref<!S, mut e_o>
  "test.use"(%empty) {probe = "never stored"} : (!lit.ref<!S, mut e_o>) -> ()
  %twice = lit.var.decl "" synth : !lit.ref<!S, mut t_o>
  lit.ref.store %made, %twice : <!S, mut t_o>
  lit.ref.store %made2, %twice : <!S, mut t_o>
  "test.use"(%twice) {probe = "stored twice"} : (!lit.ref<!S, mut t_o>) -> ()
  %two = lit.var.decl "" synth : !lit.ref<!S, mut w_o>
  %made4 = "lit.call"(%fwd, %fwd) <{callee = #brox.symbol.constant<@VariadicPack> : !ctor, implicitOrigins = #brox<exprs[]>}> : (!lit.ref<!S, mut #lit.any.origin>, !lit.ref<!S, mut #lit.any.origin>) -> !S
  lit.ref.store %made4, %two : <!S, mut w_o>
  "test.use"(%two) {probe = "two constructor arguments"} : (!lit.ref<!S, mut w_o>) -> ()
  %odd = lit.var.decl "" synth : !lit.ref<!S, mut d_o>
  %made5 = "lit.call"(%e1) <{callee = #brox.symbol.constant<@VariadicPack> : !ctor, implicitOrigins = #brox<exprs[]>}> : (i64) -> !S
  lit.ref.store %made5, %odd : <!S, mut d_o>
  "test.use"(%odd) {probe = "argument of no known kind"} : (!lit.ref<!S, mut d_o>) -> ()
  %notarray = lit.var.decl "n" var : !lit.ref<!A, mut n_o>
  %other = "test.value"() : () -> !A
  lit.ref.store %other, %notarray : <!A, mut n_o>
  %obj6 = lit.var.decl "" synth : !lit.ref<!S, mut o6_o>
  %made6 = "lit.call"(%notarray) <{callee = #brox.symbol.constant<@VariadicList> : !ctor, implicitOrigins = #brox<exprs[]>}> : (!lit.ref<!A, mut n_o>) -> !S
  lit.ref.store %made6, %obj6 : <!S, mut o6_o>
  "test.use"(%obj6) {probe = "list of no array"} : (!lit.ref<!S, mut o6_o>) -> ()
  %ra = "test.value"() : () -> !lit.ref<i64, mut *"a">
  %rb = "test.value"() : () -> !lit.ref<i64, mut *"a">
  %rbi = brox.rebind %rb : !lit.ref<i64, mut *"a"> to !lit.ref<i64, mut *"a">
  %pk = lit.ref.pack.create(%ra, %rbi) {probe = "pack-elements"} : !lit.ref.pack<:param_list<type> [i64, i64], mut *"a">
  %obj7 = lit.var.decl "" synth : !lit.ref<!S, mut o7_o>
  %made7 = "lit.call"(%pk) <{callee = #brox.symbol.constant<@VariadicPack> : !ctor, implicitOrigins = #brox<exprs[]>}> : (!lit.ref.pack<:param_list<type> [i64, i64], mut *"a">) -> !S
  lit.ref.store %made7, %obj7 : <!S, mut o7_o>
  "test.use"(%obj7) {probe = "pack"} : (!lit.ref<!S, mut o7_o>) -> ()
  %ptrs = "test.value"() : () -> !brox.struct<(!brox.pointer<i64>)>
  %fp = lit.ref.pack.from_pointer_pack %ptrs : <(!brox.pointer<i64>)> -> <:param_list<type> [i64], mut *"a">
  %obj8 = lit.var.decl "" synth : !lit.ref<!S, mut o8_o>
  %made8 = "lit.call"(%fp) <{callee = #brox.symbol.constant<@VariadicPack> : !ctor, implicitOrigins = #brox<exprs[]>}> : (!lit.ref.pack<:param_list<type> [i64], mut *"a">) -> !S
  lit.ref.store %made8, %obj8 : <!S, mut o8_o>
  "test.use"(%obj8) {probe = "pointer pack"} : (!lit.ref<!S, mut o8_o>) -> ()
  %held = lit.var.decl "" synth : !lit.ref<!lit.ref.pack<:param_list<type> [i64], mut *"a">, mut h_o>
  lit.ref.store %fp, %held : <!lit.ref.pack<:param_list<type> [i64], mut *"a">, mut h_o>
  %heldpack = lit.ref.load %held : !lit.ref<!lit.ref.pack<:param_list<type> [i64], mut *"a">, mut h_o>
  %obj9 = lit.var.decl "" synth : !lit.ref<!S, mut o9_o>
  %made9 = "lit.call"(%heldpack) <{callee = #brox.symbol.constant<@VariadicPack> : !ctor, implicitOrigins = #brox<exprs[]>}> : (!lit.ref.pack<:param_list<type> [i64], mut *"a">) -> !S
  lit.ref.store %made9, %obj9 : <!S, mut o9_o>
  "test.use"(%obj9) {probe = "pointer pack in a variable"} : (!lit.ref<!S, mut o9_o>) -> ()
  %heldlist = lit.ref.load %list : !lit.ref<!A, mut l_o>
  %obj10 = lit.var.decl "" synth : !lit.ref<!S, mut o10_o>
  %made10 = "lit.call"(%heldlist) <{callee = #brox.symbol.constant<@VariadicPack> : !ctor, implicitOrigins = #brox<exprs[]>}> : (!A) -> !S
  lit.ref.store %made10, %obj10 : <!S, mut o10_o>
  "test.use"(%obj10) {probe = "loaded variable of no pointer pack"} : (!lit.ref<!S, mut o10_o>) -> ()
  "test.end"() : () -> ()
}) : () -> ()
)mlir";

// One `test.use` in kPacks and the outcome expected for its operand 0. The expected elements are
// not listed in the row; the test finds them by name in the IR.
struct PackRow {
  // The lookup key, so it has to match the `probe` text in kPacks exactly. For rows with
  // setsOrigin false it is also the stem of the "-elements" name.
  const char *probe;
  /// Null when the pack decodes.
  const char *error;
  // True for the rows that lead to the array stored in %list. It selects both the expected origin
  // and "list-elements" as the source of the expected values. A row with an error does not have it
  // read.
  bool setsOrigin;
};

// "list" decodes in steps: %obj has a single store, %made; %made is a constructor call on %list;
// %list has a single store, %arr; and %arr is created from %e1 and %e2, the elements. The loaded,
// viewed and moved rows come to the same %obj through one or two more operations. Several error
// rows break one link of this chain: no variable, no store, two stores, two constructor arguments,
// or a stored value that is no created array.
const PackRow kPackRows[] = {
    {"list", nullptr, true},
    {"loaded list", nullptr, true},
    {"viewed list", nullptr, true},
    {"moved list", nullptr, true},
    {"forwarded", nullptr, false},
    {"forwarded through a constructor", nullptr, false},
    {"constant", nullptr, false},
    {"not a reference", "couldn't decode variadic information!", false},
    {"no variable", "unknown variadic processing logic", false},
    {"never stored",
     "'lit.var.decl' op expected to find a single store to a var decl", false},
    {"stored twice",
     "'lit.var.decl' op expected to find a single store to a var decl", false},
    {"two constructor arguments",
     "VariadicList/VariadicPack ctor take a single argument", false},
    {"argument of no known kind", "expected to find a var decl", false},
    {"list of no array", "expected to find an array create", false},
    {"pack", nullptr, false},
    {"pointer pack", nullptr, false},
    {"pointer pack in a variable", nullptr, false},
    {"loaded variable of no pointer pack",
     "expected to find a ref pack from pointer pack", false},
};

TEST_F(LITOriginTrackingTest, VariadicArgumentsDecodeIntoTheValuesPassed) {
  // Some rows have shapes that no call site builds, so verification is left out. This module is
  // separate from the fixture's `module` and has to outlive `uses`, which points into it.
  OwningOpRef<ModuleOp> packs = parseUnverified(kPacks);
  ASSERT_TRUE(packs);
  llvm::StringMap<Operation *> uses = collectProbes(*packs);
  // The origin expected for all four list rows, as they share %list: its origin l_o, declared
  // mutable and cast to immutable by the `false`. MLIR uniques attributes, so the one built here
  // compares equal to the one decoded.
  auto listOrigin = OriginMutCastAttr::get(
      llvm::cast<TypedAttr>(
          parseAttr("#brox.param.decl.ref<\"l_o\"> : !lit.origin<true>")),
      false);
  for (const PackRow &row : kPackRows) {
    SCOPED_TRACE(row.probe);
    Operation *use = uses.lookup(row.probe);
    ASSERT_TRUE(use);
    // Declared inside the loop so that each row starts from a null origin. One left over from a
    // list row would show up in the rows that expect none.
    TypedAttr origin;
    FailureOr<SmallVector<Value, 6>> elements;
    std::vector<std::string> errors = collectErrors(context, [&] {
      elements = OriginTrackable::decodeIndividualVariadicArguments(
          use->getOperand(0), origin);
    });
    if (row.error) {
      EXPECT_TRUE(failed(elements));
      // Exactly one message: an error from a nested step must not be followed by a second from its
      // caller.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], row.error);
      // A failed result holds no list to dereference, so the checks on elements and origin are
      // passed over.
      continue;
    }
    ASSERT_TRUE(succeeded(elements));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(origin, row.setsOrigin ? listOrigin : TypedAttr());
    SmallVector<Value> expected;
    std::string elementsProbe = std::string(row.probe) + "-elements";
    // For "pack" the source is "pack-elements" with the operands %ra and %rbi; stripping the
    // rebind gives %ra and %rb. A row without such an operation, such as "constant" or "pointer
    // pack", expects an empty list, so a misspelt "-elements" name would read as no elements.
    if (Operation *source =
            uses.lookup(row.setsOrigin ? "list-elements" : elementsProbe))
      for (Value operand : source->getOperands())
        expected.push_back(RefImmutOp::stripRebinds(operand));
    // The order of the values counts as well: they have to come out as they were passed.
    EXPECT_EQ(SmallVector<Value>(*elements), expected);
  }
}

} // namespace
