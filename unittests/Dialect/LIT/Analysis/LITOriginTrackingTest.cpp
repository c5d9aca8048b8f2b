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
brox.func @plain(%a: i32, %s: !S) -> i32 {
  %c1 = lit.call @s(%a) : !brox.generator<<>!lit.fn<(i32) -> !S> metadata #brox.pog_list<[]>> {probe = "call-struct"}
  %c2 = lit.call @i(%a) : !brox.generator<<>!lit.fn<(i32) -> i32> metadata #brox.pog_list<[]>> {probe = "call-int"}
  %c3 = lit.call @r(%a) : !brox.generator<<>!lit.fn<(i32) -> !r> metadata #brox.pog_list<[]>> {probe = "call-ref"}
  brox.return %a : i32
}
)mlir";

struct ArgumentRow {
  unsigned index;
  const char *name;
  bool tracked;
  bool isIndirect;
  bool startsUninit;
  End end;
};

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

class LITOriginTrackingTest : public OriginAnalysisFixture {
protected:
  LITOriginTrackingTest() {
    module = parseModule(kFunctions);
    if (module)
      probes = collectProbes(*module);
  }

  FnOp getFn(StringRef name) {
    return llvm::dyn_cast_or_null<FnOp>(
        SymbolTable::lookupSymbolIn(*module, StringAttr::get(&context, name)));
  }

  OriginTrackable classify(Value value) {
    FailureOr<OriginTrackable> record = OriginTrackable::classify(value);
    EXPECT_TRUE(succeeded(record));
    return succeeded(record) ? *record : OriginTrackable();
  }

  OriginTrackable classifyProbe(StringRef probe) {
    Operation *op = probes.lookup(probe);
    EXPECT_TRUE(op) << probe.str();
    return op ? classify(op->getResult(0)) : OriginTrackable();
  }

  OwningOpRef<ModuleOp> module;
  llvm::StringMap<Operation *> probes;
};

TEST_F(LITOriginTrackingTest, ArgumentsAreFollowedByTheirConventions) {
  ASSERT_TRUE(module);
  Block &entry = getFn("args").getBodyRegion().front();
  for (const ArgumentRow &row : kArguments) {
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
  ASSERT_EQ(init.getSpecialFunctionInfo().flags & 0x31u, 0x31u);
  OriginTrackable record = classify(init.getBodyRegion().getArgument(0));
  EXPECT_EQ(record.name.getValue(), "self");
  EXPECT_TRUE(record.isInitOutArg);
  EXPECT_EQ(record.endInitState, OriginTrackable::EndsInitOnReturn);
}

TEST_F(LITOriginTrackingTest, VariablesAndOwnedResultsAreFollowed) {
  ASSERT_TRUE(module);
  OriginTrackable var = classifyProbe("var");
  EXPECT_EQ(var.name.getValue(), "x");
  EXPECT_TRUE(var.isIndirect);
  EXPECT_TRUE(var.startsUninit);
  EXPECT_EQ(var.endInitState, OriginTrackable::EndsUninit);
  EXPECT_FALSE(var.isInitOutArg);

  EXPECT_EQ(classifyProbe("synth").name.getValue(), "(expression temporary)");
  OriginTrackable out = classifyProbe("initoutarg");
  EXPECT_EQ(out.name.getValue(), "w");
  EXPECT_TRUE(out.isInitOutArg);

  OriginTrackable materialized = classifyProbe("materialize");
  EXPECT_EQ(materialized.name.getValue(), "(anonymous value)");
  EXPECT_FALSE(materialized.isIndirect);
  EXPECT_TRUE(materialized.startsUninit);

  EXPECT_EQ(classifyProbe("call-struct").name.getValue(), "(call result)");
  EXPECT_FALSE(classifyProbe("call-int"));
  EXPECT_FALSE(classifyProbe("call-ref"));

  // Arguments of other functions are not followed, nor is nothing.
  auto plain = llvm::cast<Q::BROX::FuncOp>(
      SymbolTable::lookupSymbolIn(*module, StringAttr::get(&context, "plain")));
  EXPECT_FALSE(classify(plain.getBody()->getArgument(1)));
  EXPECT_FALSE(classify(Value()));
}

TEST_F(LITOriginTrackingTest, FieldOwnersAreFoundThroughRebinds) {
  ASSERT_TRUE(module);
  Value rebound = getFn("args").getBodyRegion().front().getArgument(1);
  Operation *rebind = *rebound.getUsers().begin();
  FailureOr<Value> owner =
      OriginTrackable::findUnderlyingValueFromField(rebind->getResult(0));
  ASSERT_TRUE(succeeded(owner));
  EXPECT_EQ(*owner, rebound);

  // An untracked value has no owner.
  Value read = getFn("args").getBodyRegion().front().getArgument(0);
  owner = OriginTrackable::findUnderlyingValueFromField(read);
  ASSERT_TRUE(succeeded(owner));
  EXPECT_FALSE(*owner);
}

TEST_F(LITOriginTrackingTest, AnArgumentPastTheSignatureIsReported) {
  ASSERT_TRUE(module);
  FnOp fn = getFn("init");
  Block &entry = fn.getBodyRegion().front();
  BlockArgument extra =
      entry.addArgument(IntegerType::get(&context, 32), fn.getLoc());
  FailureOr<OriginTrackable> record;
  std::vector<std::string> errors = collectErrors(
      context, [&] { record = OriginTrackable::classify(extra); });
  EXPECT_TRUE(failed(record));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "'lit.fn' op has argument #1 past the 1 of its signature");
  FailureOr<Value> owner;
  errors = collectErrors(context, [&] {
    owner = OriginTrackable::findUnderlyingValueFromField(extra);
  });
  EXPECT_TRUE(failed(owner));
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(LITOriginTrackingTest, ForwardedPacksHaveNoElements) {
  ASSERT_TRUE(module);
  Value pack = getFn("args").getBodyRegion().front().getArgument(1);
  Operation *rebind = *pack.getUsers().begin();
  TypedAttr origin;
  FailureOr<SmallVector<Value, 6>> elements =
      OriginTrackable::decodeIndividualVariadicArguments(rebind->getResult(0),
                                                         origin);
  ASSERT_TRUE(succeeded(elements));
  EXPECT_TRUE(elements->empty());
  EXPECT_FALSE(origin);
}

/// Packs in shapes no call site builds: each is reported at the pack.
struct BrokenPack {
  const char *name;
  const char *body;
  const char *error;
};

const BrokenPack kBrokenPacks[] = {
    {"not a reference", R"mlir(%p = "test.value"() : () -> i32)mlir",
     "couldn't decode variadic information!"},
    {"no variable",
     R"mlir(%p = "test.value"() : () -> !lit.ref<i64, mut #lit.any.origin>)mlir",
     "unknown variadic processing logic"},
    {"variable never stored",
     R"mlir(%p = lit.var.decl "p" var : !lit.ref<i64, mut p_o>)mlir",
     "expected to find a single store to a var decl"},
};

TEST_F(LITOriginTrackingTest, UnknownPackShapesAreReported) {
  for (const BrokenPack &row : kBrokenPacks) {
    SCOPED_TRACE(row.name);
    OwningOpRef<ModuleOp> packModule = parseModule(
        std::string("\"test.func\"() ({\n  ") + row.body +
        "\n  \"test.use\"(%p) : (" +
        (std::string(row.body).find("i32") != std::string::npos ? "i32"
         : std::string(row.body).find("p_o") != std::string::npos
             ? "!lit.ref<i64, mut p_o>"
             : "!lit.ref<i64, mut #lit.any.origin>") +
        ") -> ()\n}) : () -> ()\n");
    ASSERT_TRUE(packModule);
    Value pack;
    packModule->walk([&](Operation *op) {
      if (op->getName().getStringRef() == "test.use")
        pack = op->getOperand(0);
    });
    ASSERT_TRUE(pack);
    TypedAttr origin;
    FailureOr<SmallVector<Value, 6>> elements;
    std::vector<std::string> errors = collectErrors(context, [&] {
      elements =
          OriginTrackable::decodeIndividualVariadicArguments(pack, origin);
    });
    EXPECT_TRUE(failed(elements));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], row.error);
    EXPECT_FALSE(origin);
  }
}

} // namespace
