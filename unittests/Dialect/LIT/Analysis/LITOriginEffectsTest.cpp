//===- LITOriginEffectsTest.cpp -------------------------------------------===//
//
// What each kind of operation does to its operands, results and origins,
// checked row by row, with every result agreeing with the classification
// of the value it defines; calls with each convention, with 0, 1 and 2
// results, read-only nested origins, captures, interior origins and
// variadic packs; the origin search and its cache; IR the analysis reports.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "OriginAnalysisFixture.h"

#include "gtest/gtest.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace mlir;
using namespace Q::Testing;
using namespace Q::BROX::LIT;

namespace {

using OE = OperandEffect;
using RE = ResultEffect;
using OV = OverallOpValueEffect;

/// One operation of every kind the analysis tells apart, most of them
/// marked with the name of their row below.
constexpr llvm::StringLiteral kEveryKind = R"mlir(
#file = #debuginfo.file<"a.zarn" in "/src">
#cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
#sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"f" from <(module)"m">>, linkageName = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 1> : !debuginfo.basic<Int {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
!S = !brox.struct<(i32, i64)>
!mutref = !lit.ref<i64, mut #lit.any.origin>
!immref = !lit.ref<i64, imm #lit.static.origin>
!nested = !lit.ref<!lit.ref<i64, mut #lit.static.origin : !lit.origin<true>>, mut #lit.any.origin>
!inner = !lit.ref<i64, mut #lit.interior.origin<#brox.param.decl.ref<"a"> : !lit.origin<true>, "buf" : !brox.string> : !lit.origin<true>>
!pack = !lit.ref<i64, imm #lit.any.origin>

brox.func @values(%a: i32, %st: !S, %c: !brox.scalar<bool>, %ix: !brox.scalar<index>, %f: !brox.generator<<>!lit.fn<(i32) -> !S> metadata #brox.pog_list<[]>>) -> i32 {
  %rb = brox.rebind %a {probe = "rebind"} : i32 to i32
  debuginfo.kill #x {probe = "debuginfo"}
  %m = brox.param.materialize = <4> {probe = "materialize"}
  %c1 = lit.call @s(%a) : !brox.generator<<>!lit.fn<(i32) -> !S> metadata #brox.pog_list<[]>> {probe = "call-one"}
  %c2 = lit.call @i(%a) : !brox.generator<<>!lit.fn<(i32) -> i32> metadata #brox.pog_list<[]>> {probe = "call-int"}
  lit.call @n(%a) : !brox.generator<<>!lit.fn<(i32) -> ()> metadata #brox.pog_list<[]>> {probe = "call-none"}
  %c3:2 = lit.call @two(%a) : !brox.generator<<>!lit.fn<(i32) -> (i32, !S)> metadata #brox.pog_list<[]>> {probe = "call-two"}
  %ci = lit.call_indirect %f(%a) : !brox.generator<<>!lit.fn<(i32) -> !S> metadata #brox.pog_list<[]>> {probe = "call-indirect"}
  %ac = lit.async.call [!brox.generator<<>!lit.fn<(i32, i32) throws|async -> i32> metadata #brox.pog_list<[]>>: #brox.symbol.constant<@k> : !brox.generator<<>!lit.fn<(i32, i32) throws|async -> i32> metadata #brox.pog_list<[]>>](%a) {probe = "async-call"}
  %cl = brox.create_closure[(i32, i64) -> i32: @g](%a) {probe = "closure"}
  %bc = brox.call @h(%a) : (i32) -> !S {probe = "brox-call"}
  %ifr:2 = hlcf.if %c -> !S, i32 {
    hlcf.yield {probe = "hlcf-yield"} %st, %a : !S, i32
  } else {
    hlcf.yield %st, %a : !S, i32
  } {probe = "hlcf-if"}
  %e:2 = hlcf.elif -> !S, i32 {
    hlcf.elif.yield %c
  } then {
    hlcf.yield %st, %a : !S, i32
  } else {
    hlcf.yield %st, %a : !S, i32
  } {probe = "hlcf-elif"}
  hlcf.loop {
    hlcf.if %c {
      hlcf.break {probe = "hlcf-break"}
    } else {
      hlcf.continue {probe = "hlcf-continue"}
    }
    hlcf.continue
  } {probe = "hlcf-loop"}
  %p:2 = brox.param.if <true> -> !S, i32 {
    brox.param.yield %st, %a : !S, i32
  } else {
    brox.param.yield %st, %a : !S, i32
  } {probe = "param-if"}
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.if <true> {
      brox.param.for.continue {probe = "param-for-continue"}
    } else {
      brox.param.for.goto.else
    }
    brox.param.for.break {probe = "param-for-break"}
  } else {
    brox.param.yield
  } {probe = "param-for"}
  %t = lit.try "L" -> !brox.scalar<index> {
    lit.try.raise "L" %ix : !brox.scalar<index> {probe = "try-raise"}
  } except (%te: !brox.scalar<index>) {
    lit.try.yield %te : !brox.scalar<index>
  } else (%tv: !brox.scalar<index>) {
    lit.try.yield %tv : !brox.scalar<index>
  } {probe = "try"}
  %add = pop.add %ix, %ix {probe = "pop-add"} : !brox.scalar<index>
  brox.return {probe = "return"} %a : i32
}

brox.func @stop() {
  brox.unreachable {probe = "unreachable"}
}

lit.fn @error_exit(%err: !brox.scalar<index>) -> !brox.scalar<index> {
  lit.error_return %err {probe = "error-return"} : !brox.scalar<index>
}

lit.fn @conventions(%a: i32, %s: !S owned, %m: !mutref mut, %i: !immref ref, %q: !mutref ref, %n: !nested mut, %pk: !pack owned|pack_vararg, %out: !lit.ref<!inner, mut #lit.any.origin> byref_result) {
  %v = lit.var.decl "v" var : !lit.ref<i32, mut v_o> {probe = "var-decl"}
  %0 = lit.call @all(%a, %s, %m, %i, %q, %n, %out) : !brox.generator<<>!lit.fn<defines_interior_origins (i32, !S owned, !mutref mut, !immref ref, !mutref ref, !nested mut, !lit.ref<!inner, mut #lit.any.origin> byref_result) -> !S> metadata #brox.pog_list<[]>> {probe = "call-conventions"}
  lit.call @ro(%n) : !brox.generator<<>!lit.fn<:{mut #lit.static.origin : !lit.origin<true>}:no_nested_origin_exclusivity (!nested ref) -> ()> metadata #brox.pog_list<[]>> {probe = "call-read-only"}
  %rp = brox.rebind %pk : !pack to !pack
  lit.call @fwd(%rp) : !brox.generator<<>!lit.fn<(!pack owned|pack_vararg) -> ()> metadata #brox.pog_list<[]>> {probe = "call-forwarded-pack"}
  lit.end_fn
}

lit.fn @packs(%r1: !lit.ref<i64, mut *"a">, %r2: !lit.ref<i64, mut *"a">, %r3: !lit.ref<i64, mut *"a">, %ps: !brox.struct<(!brox.pointer<i64>)>, %i: !brox.scalar<index>) {
  %s2 = brox.rebind %r2 : !lit.ref<i64, mut *"a"> to !lit.ref<i64, mut *"a">
  %pk = lit.ref.pack.create(%r1, %s2, %r3) {probe = "pack-create"} : !lit.ref.pack<:param_list<type> [i64, i64, i64], mut *"a">
  %obj = lit.var.decl "" synth : !lit.ref<!S, mut o_o>
  %made = lit.call @VariadicPack(%pk) : !brox.generator<<>!lit.fn<(!lit.ref.pack<:param_list<type> [i64, i64, i64], mut *"a">) -> !S> metadata #brox.pog_list<[]>>
  lit.ref.store %made, %obj : <!S, mut o_o>
  %arg = brox.rebind %obj : !lit.ref<!S, mut o_o> to !lit.ref<!S, mut #lit.any.origin>
  lit.call @takes(%arg) : !brox.generator<<>!lit.fn<(!lit.ref<!S, mut #lit.any.origin> owned|pack_vararg) -> ()> metadata #brox.pog_list<[]>> {probe = "call-pack"}
  %e = lit.ref.pack.extract %pk[0] {probe = "pack-extract"} : <:param_list<type> [i64, i64, i64], mut *"a">
  %fp = lit.ref.pack.from_pointer_pack %ps {probe = "pack-from-pointers"} : <(!brox.pointer<i64>)> -> <:param_list<type> [i64], mut *"a">
  lit.memcpy %r1, %r2 {probe = "memcpy"} : <i64, mut *"a"> -> !lit.ref<i64, mut *"a">
  lit.materialize_into %r1[7 : i64] {probe = "materialize-into"} : <i64, mut *"a">
  lit.ownership.use %r1 : !lit.ref<i64, mut *"a"> {probe = "use-reference"}
  lit.ownership.use %i : !brox.scalar<index> {probe = "use-value"}
  lit.ownership.mark_initialized %r1 : !lit.ref<i64, mut *"a"> {probe = "mark-initialized"}
  lit.ownership.mark_consumed %r1 : !lit.ref<i64, mut *"a"> {probe = "mark-consumed"}
  lit.ownership.mark_destroyed %r1 : !lit.ref<i64, mut *"a"> {probe = "mark-destroyed"}
  %v = "lit.zarn.version.major"() {probe = "version"} : () -> !brox.scalar<index>
  lit.end_fn
}

lit.struct.decl @T {
  lit.struct.field a : i32
  lit.struct.field b : i64
}

brox.func @fields(%r: !lit.ref<!lit.struct<@T>, mut o>, %t: !lit.struct<@T>, %v: i32) {
  %0 = lit.ref.struct.ger %r[a] {probe = "struct-ger"} : <!lit.struct<@T>, mut o> -> i32
  %1 = lit.struct.extract %t[a] {probe = "struct-extract"} : i32 from !lit.struct<@T>
  %2 = lit.struct.insert %v, %t[a] {probe = "struct-insert"} : i32 into !lit.struct<@T>
  brox.return
}

lit.fn @refs(%p: !brox.pointer<i32>, %a: !lit.ref<i32, mut a_o>, %in: !lit.ref<!inner, mut a_o>) {
  %x = lit.var.decl "x" var : !lit.ref<!S, mut x_o>
  %v = lit.ref.load %x {probe = "ref-load"} : !lit.ref<!S, mut x_o>
  %m = lit.load.consume %x {probe = "load-consume"} : !lit.ref<!S, mut x_o>
  lit.ref.store %v, %x {probe = "ref-store"} : <!S, mut x_o>
  %i = lit.ref.immut %x : <!S, mut x_o> {probe = "ref-immut"}
  %u = lit.ref.upcast %a {probe = "ref-upcast"} : <i32, mut a_o> -> <i32, mut #lit.any.origin>
  %ui = lit.ref.upcast %in {probe = "ref-upcast-interior"} : <!inner, mut a_o> -> <!inner, mut #lit.any.origin>
  %uw = lit.ref.upcast %a {probe = "ref-upcast-widen"} : <i32, mut a_o> -> <i32, mut {a_o, a_o["buf"]}>
  %f0 = lit.ref.from_pointer %p : <i32, mut #lit.any.origin> {probe = "from-pointer"}
  %f1 = lit.ref.from_pointer %p start_uninit : <i32, mut #lit.any.origin> {probe = "from-pointer-start-uninit"}
  %f2 = lit.ref.from_pointer %p end_uninit : <i32, mut #lit.any.origin> {probe = "from-pointer-end-uninit"}
  %f3 = lit.ref.from_pointer %p start_uninit end_uninit : <i32, mut #lit.any.origin> {probe = "from-pointer-uninit"}
  %r = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin> {name = "result", probe = "from-pointer-repl"}
  %tp = lit.ref.to_pointer %f0 : <i32, mut #lit.any.origin> {probe = "to-pointer"}
  lit.end_fn
}
)mlir";

// One expected outcome of OperationEffects::analyze, looked up by the probe attribute of an
// operation in kEveryKind. A list left empty in a row is itself an expectation, because the test
// compares the sizes of the operand lists and the whole result list: an operand the analysis
// should pass over is simply absent, as the raised value of "try-raise" is.
struct EffectRow {
  const char *probe;
  // Compared with the name of the operation found under the probe, so a marker that moved to
  // another operation in the text fails by name before its effects are compared.
  const char *opName;
  OV overall;
  // Either one entry for each result, in result order, or empty. Empty differs from {RE::none}:
  // "call-int" has one result that needs no following and lists RE::none, while "pop-add" also has
  // one result but lists nothing, because the operation is untracked.
  std::vector<RE> results;
  /// Operand index and effect, in the order of the list.
  std::vector<std::pair<unsigned, OE>> operands;
};

// Rows are looked up by probe, so their order is free, but the match runs both ways: a row without
// a marked operation fails, and so does a marked operation without a row. A new probe in
// kEveryKind therefore needs a row here in the same change.
const EffectRow kRows[] = {
    {"rebind", "brox.rebind", OV::simpleOp, {RE::none}, {}},
    {"debuginfo", "debuginfo.kill", OV::simpleOp, {}, {}},
    {"materialize",
     "brox.param.materialize",
     OV::simpleOp,
     {RE::ownedValue},
     {}},
    {"call-none", "lit.call", OV::simpleOp, {}, {{0, OE::borrowValue}}},
    {"call-one",
     "lit.call",
     OV::simpleOp,
     {RE::ownedValue},
     {{0, OE::borrowValue}}},
    {"call-two",
     "lit.call",
     OV::simpleOp,
     {RE::none, RE::ownedValue},
     {{0, OE::borrowValue}}},
    {"call-int", "lit.call", OV::simpleOp, {RE::none}, {{0, OE::borrowValue}}},
    {"call-indirect",
     "lit.call_indirect",
     OV::simpleOp,
     {RE::ownedValue},
     {{0, OE::borrowValue}, {1, OE::borrowValue}}},
    // The hidden return slot has no operand.
    {"async-call",
     "lit.async.call",
     OV::simpleOp,
     {RE::ownedValue},
     {{0, OE::borrowValue}}},
    // Only the captured leading argument.
    {"closure",
     "brox.create_closure",
     OV::simpleOp,
     {RE::ownedValue},
     {{0, OE::borrowValue}}},
    // A core signature without origin metadata.
    {"brox-call",
     "brox.call",
     OV::simpleOp,
     {RE::ownedValue},
     {{0, OE::borrowValue}}},
    {"call-conventions",
     "lit.call",
     OV::simpleOp,
     {RE::ownedValue},
     {{0, OE::borrowValue},
      {1, OE::consumeValue},
      {2, OE::mutateMemory},
      // An origin known to be read-only makes `ref` a read.
      {3, OE::readMemory},
      {4, OE::mutateMemory},
      {5, OE::mutateMemory},
      {6, OE::initMemory}}},
    // Read-only nested origins make `ref` a read although the origin is
    // mutable.
    {"call-read-only", "lit.call", OV::simpleOp, {}, {{0, OE::readMemory}}},
    // A forwarded pack has no elements to list; the pack itself is passed
    // as the signature says of the pack (in memory), not of its elements.
    {"call-forwarded-pack",
     "lit.call",
     OV::simpleOp,
     {},
     {{0, OE::readMemory}}},
    {"return", "brox.return", OV::functionExitOp, {}, {{0, OE::consumeValue}}},
    {"error-return",
     "lit.error_return",
     OV::functionExitOp,
     {},
     {{0, OE::consumeValue}}},
    {"unreachable", "brox.unreachable", OV::functionExitOp, {}, {}},
    {"hlcf-yield",
     "hlcf.yield",
     OV::simpleOp,
     {},
     {{0, OE::consumeValue}, {1, OE::consumeValue}}},
    {"hlcf-break", "hlcf.break", OV::branchOp, {}, {}},
    {"hlcf-continue", "hlcf.continue", OV::branchOp, {}, {}},
    // The raised value is not listed.
    {"try-raise", "lit.try.raise", OV::branchOp, {}, {}},
    {"param-for-break", "brox.param.for.break", OV::branchOp, {}, {}},
    {"param-for-continue", "brox.param.for.continue", OV::branchOp, {}, {}},
    {"hlcf-if", "hlcf.if", OV::ifLikeOp, {RE::ownedValue, RE::none}, {}},
    {"param-if", "brox.param.if", OV::ifLikeOp, {RE::ownedValue, RE::none}, {}},
    {"hlcf-elif", "hlcf.elif", OV::elifOp, {RE::ownedValue, RE::none}, {}},
    {"hlcf-loop", "hlcf.loop", OV::loopLikeOp, {}, {}},
    {"param-for", "brox.param.for", OV::loopLikeOp, {}, {}},
    {"try", "lit.try", OV::tryLikeOp, {}, {}},
    {"pop-add", "pop.add", OV::untrackedOp, {}, {}},
    {"ref-load",
     "lit.ref.load",
     OV::simpleOp,
     {RE::none},
     {{0, OE::readMemory}}},
    {"load-consume",
     "lit.load.consume",
     OV::simpleOp,
     {RE::ownedValue},
     {{0, OE::consumeMemory}}},
    {"ref-store",
     "lit.ref.store",
     OV::simpleOp,
     {},
     {{0, OE::consumeValue}, {1, OE::initMemory}}},
    {"ref-immut", "lit.ref.immut", OV::simpleOp, {RE::none}, {}},
    {"ref-upcast", "lit.ref.upcast", OV::simpleOp, {RE::none}, {}},
    // An element type that lies in an interior already hands out nothing
    // new.
    {"ref-upcast-interior", "lit.ref.upcast", OV::simpleOp, {RE::none}, {}},
    // Widened into an interior of its own origin, the source is read.
    {"ref-upcast-widen",
     "lit.ref.upcast",
     OV::simpleOp,
     {RE::none},
     {{0, OE::readMemory}}},
    {"from-pointer",
     "lit.ref.from_pointer",
     OV::simpleOp,
     {RE::refStartsInitEndsInit},
     {}},
    {"from-pointer-start-uninit",
     "lit.ref.from_pointer",
     OV::simpleOp,
     {RE::refStartsUninitEndsInit},
     {}},
    {"from-pointer-end-uninit",
     "lit.ref.from_pointer",
     OV::simpleOp,
     {RE::refStartsInitEndsUninit},
     {}},
    {"from-pointer-uninit",
     "lit.ref.from_pointer",
     OV::simpleOp,
     {RE::refStartsUninitEndsUninit},
     {}},
    // A session variable is followed from its classification.
    {"from-pointer-repl", "lit.ref.from_pointer.repl", OV::untrackedOp, {}, {}},
    {"to-pointer", "lit.ref.to_pointer", OV::untrackedOp, {}, {}},
    {"struct-ger", "lit.ref.struct.ger", OV::simpleOp, {RE::none}, {}},
    {"struct-extract", "lit.struct.extract", OV::untrackedOp, {}, {}},
    {"struct-insert", "lit.struct.insert", OV::untrackedOp, {}, {}},
    // The pack's elements come first, with the elements' convention; the
    // call's own entries are checked on their own below.
    {"call-pack", "lit.call", OV::simpleOp, {}, {}},
    {"pack-create", "lit.ref.pack.create", OV::untrackedOp, {}, {}},
    {"pack-extract", "lit.ref.pack.extract", OV::untrackedOp, {}, {}},
    {"pack-from-pointers",
     "lit.ref.pack.from_pointer_pack",
     OV::untrackedOp,
     {},
     {}},
    {"memcpy",
     "lit.memcpy",
     OV::simpleOp,
     {},
     {{0, OE::readMemory}, {1, OE::initMemory}}},
    {"materialize-into",
     "lit.materialize_into",
     OV::simpleOp,
     {},
     {{0, OE::initMemory}}},
    {"use-reference",
     "lit.ownership.use",
     OV::simpleOp,
     {},
     {{0, OE::readMemory}}},
    {"use-value",
     "lit.ownership.use",
     OV::simpleOp,
     {},
     {{0, OE::borrowValue}}},
    {"mark-initialized",
     "lit.ownership.mark_initialized",
     OV::simpleOp,
     {},
     {{0, OE::initMemory}}},
    {"mark-consumed",
     "lit.ownership.mark_consumed",
     OV::simpleOp,
     {},
     {{0, OE::consumeMemory}}},
    {"mark-destroyed",
     "lit.ownership.mark_destroyed",
     OV::simpleOp,
     {},
     {{0, OE::destroyMemory}}},
    {"version", "lit.zarn.version.major", OV::untrackedOp, {}, {}},
    // Variables are followed from their classification, not their effects.
    {"var-decl", "lit.var.decl", OV::untrackedOp, {}, {}},
};

/// Whether `effect` says of a result what the classification `record` of
/// the same result says, as the lifetime check demands.
bool agrees(RE effect, const OriginTrackable &record) {
  // The switch has no default, so a new ResultEffect enumerator falls through to the final return
  // and disagrees with every record until it gets a case of its own.
  switch (effect) {
  case RE::none:
    // An empty record means the classification does not follow the value, as for the i32 result of
    // "call-int".
    return !record;
  case RE::ownedValue:
    // An owned result is followed as a direct value, not as memory behind a reference, and its
    // record starts and ends uninitialised. For "call-one" that is the !S the call hands out.
    return record && !record.isIndirect && record.startsUninit &&
           record.endInitState == OriginTrackable::EndsUninit;
  // The two effects share a case because the end decides the expected record, whatever the start
  // in the effect's name. A from_pointer marked start_uninit gives refStartsUninitEndsInit, yet
  // its record must have startsUninit false and end in EndsInit, just as the unmarked from_pointer
  // does.
  case RE::refStartsUninitEndsInit:
  case RE::refStartsInitEndsInit:
    return record && record.isIndirect && !record.startsUninit &&
           record.endInitState == OriginTrackable::EndsInit;
  // The mirror of the case above: both effects end uninitialised, so the record must start
  // uninitialised too. A from_pointer marked end_uninit alone gives refStartsInitEndsUninit and is
  // still expected to have startsUninit true.
  case RE::refStartsUninitEndsUninit:
  case RE::refStartsInitEndsUninit:
    return record && record.isIndirect && record.startsUninit &&
           record.endInitState == OriginTrackable::EndsUninit;
  }
  // Reached when the effect matches none of the cases; such an effect counts as a disagreement, so
  // the comparison fails rather than passing unnoticed.
  return false;
}

// GoogleTest builds a new fixture object for every test, so each test starts with an empty finder.
// The exact cache counts checked below, such as one known interior list after two requests, depend
// on that.
class LITOriginEffectsTest : public OriginAnalysisFixture {
protected:
  // Must stay declared before effects: members are initialised in declaration order, and effects
  // is built from this finder. The two share the cache, so call shapes met through effects show up
  // in the finder's counts.
  CachedOriginFinder finder;
  // Each analyze call refills the lists of this object, so a test has to read operands, results
  // and origins before it analyses the next operation.
  OperationEffects effects{finder};
};

// Works in two passes. The first takes the table row by row and compares the effects of each
// marked operation with literal expectations; the second walks the entire module and holds the
// listed results against OriginTrackable::classify, which covers unmarked operations as well.
TEST_F(LITOriginEffectsTest,
       EveryOperationKindHasItsEffectsAndAgreesWithTracking) {
  OwningOpRef<ModuleOp> module = parseModule(kEveryKind);
  ASSERT_TRUE(module);
  // The map holds plain pointers to operations owned by the module, so it is of use only while the
  // module lives.
  llvm::StringMap<Operation *> probes = collectProbes(*module);

  // Collects the probes the table covers, for the reverse check after the loop.
  std::set<std::string> rowNames;
  for (const EffectRow &row : kRows) {
    SCOPED_TRACE(row.probe);
    rowNames.insert(row.probe);
    Operation *op = probes.lookup(row.probe);
    // StringMap::lookup gives a null pointer for a name it does not hold, so a row whose marker is
    // gone stops here instead of being dereferenced on the next line.
    ASSERT_TRUE(op);
    EXPECT_EQ(op->getName().getStringRef(), row.opName);
    FailureOr<OV> overall = effects.analyze(*op);
    ASSERT_TRUE(succeeded(overall));
    EXPECT_EQ(*overall, row.overall);
    EXPECT_EQ(std::vector<RE>(effects.results.begin(), effects.results.end()),
              row.results);
    // This call lists the elements of its pack, which are not operands of the call, so operand
    // indices cannot describe them. VariadicPacksListTheValuesPassedForThem checks those entries
    // against the function's arguments.
    if (StringRef(row.probe) == "call-pack")
      continue;
    // The sizes have to match before the loop, since llvm::zip stops at the shorter range and
    // would pass over a surplus or missing entry.
    ASSERT_EQ(effects.operands.size(), row.operands.size());
    for (auto [entry, expected] : llvm::zip(effects.operands, row.operands)) {
      // The index in the row is turned into the operand's Value and compared with the listed one,
      // so both the order of the list and the choice of operands count. For "use-value" the single
      // entry must be %i with borrowValue.
      EXPECT_EQ(entry.first, op->getOperand(expected.first));
      EXPECT_EQ(entry.second, expected.second);
    }
  }
  // The reverse direction: a marked operation that no row mentions fails here, with its probe name
  // in the message.
  for (const auto &probe : probes)
    EXPECT_TRUE(rowNames.count(probe.getKey().str())) << probe.getKey().str();

  // Every operation of the module, marked or not: a listed result is
  // classified alike, and a followed one in the states the check allows.
  unsigned compared = 0;
  // The walk also visits nested operations, the functions and the module itself, so analyze has to
  // succeed on those too. An ASSERT inside the lambda returns from the lambda alone; the failure
  // is recorded and the walk goes on with the next operation.
  module->walk([&](Operation *op) {
    FailureOr<OV> overall = effects.analyze(*op);
    ASSERT_TRUE(succeeded(overall)) << op->getName().getStringRef().str();
    // Empty for operations without results and for those whose results the analysis does not list,
    // such as untracked ones; neither leaves anything to compare.
    if (effects.results.empty())
      return;
    // A list that is not empty must cover every result, which lets the loop below pair effect and
    // result by position.
    ASSERT_EQ(effects.results.size(), op->getNumResults());
    for (auto [effect, result] : llvm::zip(effects.results, op->getResults())) {
      FailureOr<OriginTrackable> record = OriginTrackable::classify(result);
      ASSERT_TRUE(succeeded(record));
      EXPECT_TRUE(agrees(effect, *record))
          << op->getName().getStringRef().str() << " result #"
          << result.getResultNumber();
      // RE::none goes with an empty record, whose states say nothing, so the states are looked at
      // for followed results alone.
      if (effect != RE::none) {
        EXPECT_EQ(record->startsUninit,
                  record->endInitState == OriginTrackable::EndsUninit);
        // Relies on the order of the end-state enumerators: a state declared after EndsInit is not
        // accepted for an operation's result.
        EXPECT_LE(record->endInitState, OriginTrackable::EndsInit);
      }
      ++compared;
    }
  });
  // A lower bound on the comparisons made. Without it the walk would also pass if the analysis
  // stopped listing results, since every operation would then leave at the early return.
  EXPECT_GE(compared, 15u);
}

// The two flags have opposite senses: the first is true when the memory starts initialised, the
// second when it ends uninitialised. So (false, false) reads as starts uninitialised, ends
// initialised, and swapping the arguments of (true, false) turns refStartsInitEndsInit into
// refStartsUninitEndsUninit.
TEST_F(LITOriginEffectsTest, ReferenceResultEffectsFollowStartAndEnd) {
  EXPECT_EQ(getRefResultEffect(false, false), RE::refStartsUninitEndsInit);
  EXPECT_EQ(getRefResultEffect(false, true), RE::refStartsUninitEndsUninit);
  EXPECT_EQ(getRefResultEffect(true, false), RE::refStartsInitEndsInit);
  EXPECT_EQ(getRefResultEffect(true, true), RE::refStartsInitEndsUninit);
}

TEST_F(LITOriginEffectsTest, CallsListTheOriginsTheirArgumentsReach) {
  OwningOpRef<ModuleOp> module = parseModule(kEveryKind);
  ASSERT_TRUE(module);
  llvm::StringMap<Operation *> probes = collectProbes(*module);
  // The mutable static origin, which is the one nested inside !nested and the one in the capture
  // set of the "call-read-only" signature.
  auto staticMut = llvm::cast<TypedAttr>(
      parseAttr("#lit.static.origin : !lit.origin<true>"));
  // The same origin seen without mutability. Attributes are uniqued within a context, so the
  // comparisons below can use plain equality against this value.
  auto readOnly = OriginMutCastAttr::get(staticMut, false);

  // Only origins inside what the reference points to count; the reference's
  // own origin and the result slot do not.
  Operation *call = probes.lookup("call-conventions");
  ASSERT_TRUE(succeeded(effects.analyze(*call)));
  // Of the seven operands only %n, at index 5, contributes. Its type is a reference to a
  // reference: the outer origin is the reference's own and is skipped, the inner static origin is
  // listed. %m, %i and %q point to plain i64 values and hold no origins inside.
  ASSERT_EQ(effects.usedOrigins.size(), 1u);
  EXPECT_EQ(effects.usedOrigins[0].first, staticMut);
  EXPECT_EQ(effects.usedOrigins[0].second, call->getOperand(5));
  // The interior comes from the result slot's element, not from the
  // call's own result type, which holds none.
  ASSERT_EQ(effects.interiorOrigins.size(), 1u);
  EXPECT_EQ(printed(effects.interiorOrigins[0]),
            printed(parseAttr("#lit.interior.origin<#brox.param.decl.ref<\"a\">"
                              " : !lit.origin<true>, \"buf\" : !brox.string> : "
                              "!lit.origin<true>")));

  // Read-only nested origins: the argument's and the captured origin are
  // seen read-only; a capture has no argument.
  call = probes.lookup("call-read-only");
  ASSERT_TRUE(succeeded(effects.analyze(*call)));
  // The order matters: first the origin reached through argument 0, then the one from the
  // signature's capture set. Both are the same static origin, and it is listed twice because each
  // entry stands for a different way of reaching it.
  ASSERT_EQ(effects.usedOrigins.size(), 2u);
  EXPECT_EQ(effects.usedOrigins[0].first, readOnly);
  EXPECT_EQ(effects.usedOrigins[0].second, call->getOperand(0));
  EXPECT_EQ(effects.usedOrigins[1].first, readOnly);
  EXPECT_FALSE(effects.usedOrigins[1].second);
  EXPECT_TRUE(effects.interiorOrigins.empty());

  // Each analysis starts from empty lists.
  ASSERT_TRUE(succeeded(effects.analyze(*probes.lookup("pop-add"))));
  // The pop.add contributes nothing itself, so an entry found here could only be left over from
  // the call before it, which had filled in one operand and two used origins.
  EXPECT_TRUE(effects.operands.empty());
  EXPECT_TRUE(effects.results.empty());
  EXPECT_TRUE(effects.usedOrigins.empty());
  EXPECT_TRUE(effects.interiorOrigins.empty());
}

// Every case passes its state by read_mem or passes nothing, so the operand effects are alike and
// changedCaptures alone tells them apart. What decides is the capturing marker, the mutability of
// the nested origin, read-only nested origins, and an explicit capture set.
TEST_F(LITOriginEffectsTest, ClosureCallsChangeWhatTheyCapturedMutably) {
  // A closure's state holds what it captured; its call passes the state.
  OwningOpRef<ModuleOp> module = parseModule(R"mlir(
!held = !lit.ref<!lit.ref<i64, mut #lit.static.origin : !lit.origin<true>>, mut #lit.any.origin>
!seen = !lit.ref<!lit.ref<i64, imm #lit.static.origin : !lit.origin<false>>, mut #lit.any.origin>
lit.fn @closures(%h: !held read_mem, %s: !seen read_mem) {
  lit.call @c(%h) : !brox.generator<<>!lit.fn<(!held read_mem) capturing -> ()> metadata #brox.pog_list<[]>> {probe = "mut-state"}
  lit.call @c(%s) : !brox.generator<<>!lit.fn<(!seen read_mem) capturing -> ()> metadata #brox.pog_list<[]>> {probe = "imm-state"}
  lit.call @c(%h) : !brox.generator<<>!lit.fn<:{}:no_nested_origin_exclusivity (!held read_mem) capturing -> ()> metadata #brox.pog_list<[]>> {probe = "read-only"}
  lit.call @c(%h) : !brox.generator<<>!lit.fn<(!held read_mem) -> ()> metadata #brox.pog_list<[]>> {probe = "not-a-closure"}
  lit.call @c() : !brox.generator<<>!lit.fn<:{mut #lit.static.origin : !lit.origin<true>}:() -> ()> metadata #brox.pog_list<[]>> {probe = "captures"}
  lit.end_fn
}
)mlir");
  ASSERT_TRUE(module);
  llvm::StringMap<Operation *> probes = collectProbes(*module);
  std::string staticMut =
      printed(parseAttr("#lit.static.origin : !lit.origin<true>"));
  struct Case {
    const char *probe;
    // True for "mut-state", whose capturing callee gets a reference holding a mutable static
    // origin, and for "captures", which names that origin in its signature. "imm-state" holds it
    // immutably, "read-only" has no_nested_origin_exclusivity, and "not-a-closure" lacks
    // capturing, so none of these may report a change.
    bool changes;
  } cases[] = {{"mut-state", true},
               {"imm-state", false},
               {"read-only", false},
               {"not-a-closure", false},
               {"captures", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.probe);
    Operation *call = probes.lookup(c.probe);
    ASSERT_TRUE(call);
    ASSERT_TRUE(succeeded(effects.analyze(*call)));
    // The state is read either way: only what it holds changes.
    for (auto [value, effect] : effects.operands)
      EXPECT_EQ(effect, OE::readMemory);
    // The two outcomes are checked apart, since a call that changes nothing has no first entry to
    // look at.
    if (!c.changes) {
      EXPECT_TRUE(effects.changedCaptures.empty());
      continue;
    }
    // Exactly one entry, the nested static origin. The outer #lit.any.origin of the state
    // reference is the state's own and must not appear.
    ASSERT_EQ(effects.changedCaptures.size(), 1u);
    EXPECT_EQ(printed(effects.changedCaptures[0]), staticMut);
  }

  // Each analysis starts from an empty list.
  ASSERT_TRUE(succeeded(effects.analyze(*probes.lookup("not-a-closure"))));
  // The last case of the loop, "captures", left one entry in the list, so this fails if analyze
  // does not clear it.
  EXPECT_TRUE(effects.changedCaptures.empty());
}

// The call passes one reference, yet the analysis has to find what was packed: from %arg back
// through the rebind to %obj, the store of %made into it, the @VariadicPack call, and the
// pack.create that names %r1, %s2 and %r3.
TEST_F(LITOriginEffectsTest, VariadicPacksListTheValuesPassedForThem) {
  OwningOpRef<ModuleOp> module = parseModule(kEveryKind);
  ASSERT_TRUE(module);
  llvm::StringMap<Operation *> probes = collectProbes(*module);
  Operation *call = probes.lookup("call-pack");
  ASSERT_TRUE(succeeded(effects.analyze(*call)));
  // The packed references are the function's first three arguments, so the expected values are
  // taken from the entry block rather than from the call's operands.
  auto fn = llvm::cast<FnOp>(call->getParentOp());
  Block &entry = fn.getBodyRegion().front();
  // The elements, seen through rebinds, with the elements' convention and
  // their origins; then the pack in memory, as its own convention says,
  // without origins.
  ASSERT_EQ(effects.operands.size(), 4u);
  auto origin = llvm::cast<TypedAttr>(
      parseAttr("#brox.param.decl.ref<\"a\"> : !lit.origin<true>"));
  // One fewer than the operands: the pack adds no origin of its own, although its type names
  // #lit.any.origin.
  ASSERT_EQ(effects.usedOrigins.size(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    // For i = 1 the value packed is %s2, a rebind of %r2; the list must hold %r2 itself, which is
    // argument 1.
    EXPECT_EQ(effects.operands[i].first, entry.getArgument(i));
    // The owned convention in the callee's signature applies to the elements, so each is consumed
    // as a value, while the pack that carries them is merely read.
    EXPECT_EQ(effects.operands[i].second, OE::consumeValue);
    EXPECT_EQ(effects.usedOrigins[i].first, origin);
    EXPECT_EQ(effects.usedOrigins[i].second, entry.getArgument(i));
  }
  EXPECT_EQ(effects.operands[3].first, call->getOperand(0));
  EXPECT_EQ(effects.operands[3].second, OE::readMemory);
  EXPECT_TRUE(effects.results.empty());
}

TEST_F(LITOriginEffectsTest, SwitchBeforeSuspensionLoweringIsAnOperationError) {
  OwningOpRef<ModuleOp> module = parseModule(R"mlir(
    brox.func @f(%ix: index, %a: i32) -> i32 {
      %sw = hlcf.switch %ix -> i32
      default {
        hlcf.yield %a : i32
      } {probe = "switch"}
      brox.return %sw : i32
    }
  )mlir");
  ASSERT_TRUE(module);
  Operation *op = collectProbes(*module).lookup("switch");
  // Declared outside the lambda so that the outcome is still at hand after collectErrors returns.
  // A default FailureOr already counts as a failure, so the message below is what shows that the
  // analysis ran and reported.
  FailureOr<OV> overall;
  std::vector<std::string> errors =
      collectErrors(context, [&] { overall = effects.analyze(*op); });
  EXPECT_TRUE(failed(overall));
  // One problem must give one diagnostic: neither a silent failure nor a second report on top of
  // the first.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "'hlcf.switch' op Only created by LowerSuspension Points");
}

/// Calls that disagree with their callees and operations with operands
/// missing, which verification rejects: the analysis reports them instead
/// of stopping.
struct BrokenCall {
  // Used as the trace label, so that a failing row can be told from its neighbours.
  const char *name;
  // A single operation in MLIR's generic form, which spells out operands and types without the
  // operation's own syntax and so can state a call that disagrees with its callee. It may use %a
  // (i32), %f (a generator) and %r (a reference), the block arguments the test wraps around it.
  const char *body;
  // The complete diagnostic, including the operation name that MLIR puts in front of an operation
  // error.
  const char *error;
};

// The argument counts in the messages leave out the callee operand: the indirect row has three
// operands, %f, %a and %a, and is reported as passing 2 arguments to a callee that takes 1.
const BrokenCall kBrokenCalls[] = {
    {"too few arguments",
     R"mlir("lit.call"() <{callee = #brox.symbol.constant<@f> : !brox.generator<<>!lit.fn<(i32) -> ()> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>}> : () -> ())mlir",
     "'lit.call' op passes 0 arguments to a callee that takes 1"},
    {"indirect with too many arguments",
     R"mlir("lit.call_indirect"(%f, %a, %a) <{implicitOrigins = #brox<exprs[]>}> : (!brox.generator<<>!lit.fn<(i32) -> ()> metadata #brox.pog_list<[]>>, i32, i32) -> ())mlir",
     "'lit.call_indirect' op passes 2 arguments to a callee that takes 1"},
    {"callee not a generator",
     R"mlir("lit.call"(%a) <{callee = 3 : i32, implicitOrigins = #brox<exprs[]>}> : (i32) -> ())mlir",
     "'lit.call' op has a callee whose type is not a function-type "
     "generator"},
    {"result slot not a reference",
     R"mlir("lit.call"(%a) <{callee = #brox.symbol.constant<@f> : !brox.generator<<>!lit.fn<(!lit.ref<i32, mut #lit.any.origin> byref_result) -> ()> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>}> : (i32) -> ())mlir",
     "'lit.call' op passes a result argument that is not a reference"},
    {"by reference without a reference",
     R"mlir("lit.call"(%a) <{callee = #brox.symbol.constant<@f> : !brox.generator<<>!lit.fn<(!lit.ref<i32, mut #lit.any.origin> mut) -> ()> metadata #brox.pog_list<[]>>, implicitOrigins = #brox<exprs[]>}> : (i32) -> ())mlir",
     "'lit.call' op passes a value that is not a reference by reference"},
    {"store without destination",
     R"mlir("lit.ref.store"(%a) : (i32) -> ())mlir",
     "'lit.ref.store' op operand count mismatch"},
    {"copy with a third operand",
     R"mlir("lit.memcpy"(%r, %r, %r) : (!lit.ref<i32, mut #lit.any.origin>, !lit.ref<i32, mut #lit.any.origin>, !lit.ref<i32, mut #lit.any.origin>) -> ())mlir",
     "'lit.memcpy' op operand count mismatch"},
    {"materialisation without destination",
     R"mlir("lit.materialize_into"() <{value = 7 : i32}> : () -> ())mlir",
     "'lit.materialize_into' op operand count mismatch"},
};

// All rows run through the same effects object, so a failed analysis must also leave it fit for
// the next operation.
TEST_F(LITOriginEffectsTest, OperationsThatBreakTheirShapeAreReported) {
  for (const BrokenCall &row : kBrokenCalls) {
    SCOPED_TRACE(row.name);
    // The wrapper supplies the values a row may name as block arguments. Its own operation belongs
    // to the "test" namespace, which keeps it apart from the lit operation under test.
    std::string text =
        std::string("\"test.func\"() ({\n^bb0(%a: i32, %f: "
                    "!brox.generator<<>!lit.fn<(i32) -> ()> metadata "
                    "#brox.pog_list<[]>>, %r: !lit.ref<i32, mut "
                    "#lit.any.origin>):\n  ") +
        row.body + "\n}) : () -> ()\n";
    // The regular parse would reject these operations in the verifier before the analysis could
    // see them.
    OwningOpRef<ModuleOp> module = parseUnverified(text);
    ASSERT_TRUE(module);
    Operation *call = nullptr;
    module->walk([&](Operation *op) {
      // The row's operation is the single one in the lit namespace, so the dialect is enough to
      // find it without a probe attribute.
      if (op->getName().getDialectNamespace() == "lit")
        call = op;
    });
    ASSERT_TRUE(call);
    FailureOr<OV> overall;
    std::vector<std::string> errors =
        collectErrors(context, [&] { overall = effects.analyze(*call); });
    EXPECT_TRUE(failed(overall));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], row.error);
  }
}

//===----------------------------------------------------------------------===//
// The origin search
//===----------------------------------------------------------------------===//

TEST_F(LITOriginEffectsTest, SymbolicOriginsAreNoOrigins) {
  // Both members are implicit origin references, which stand for a position rather than an origin,
  // so nothing remains of the union once they are dropped.
  auto implicitUnion = llvm::cast<TypedAttr>(
      parseAttr("#lit<origin.union <:!lit.origin<true> "
                "#lit.implicit.origin.ref<0, 0> : !lit.origin<true>, "
                ":!lit.origin<true> #lit.implicit.origin.ref<0, 1> : "
                "!lit.origin<true>>> : !lit.origin<true>"));
  // Makes sure parsing kept the union as a union; otherwise the search below would be tested on
  // some simpler attribute.
  ASSERT_TRUE(llvm::isa<OriginUnionAttr>(implicitUnion));
  EXPECT_TRUE(finder.findOriginsIn({}, implicitUnion).empty());
  // A cast must not turn a symbolic reference into a listed origin: the search has to look at what
  // is under the cast.
  auto implicitCast = OriginMutCastAttr::get(
      llvm::cast<TypedAttr>(
          parseAttr("#lit.implicit.origin.ref<0, 0> : !lit.origin<true>")),
      false);
  EXPECT_TRUE(finder.findOriginsIn({}, implicitCast).empty());

  // A cast of an origin is listed with its cast.
  auto named = llvm::cast<TypedAttr>(
      parseAttr("#brox.param.decl.ref<\"a\"> : !lit.origin<true>"));
  TypedAttr cast = OriginMutCastAttr::get(named, false);
  // Confirms that get returned a cast node, so that the comparison at the end can tell the cast
  // from the plain origin under it.
  ASSERT_TRUE(llvm::isa<OriginMutCastAttr>(cast)) << printed(cast);
  auto ref = RefType::get(IntegerType::get(&context, 8), cast, 0u);
  SmallVector<TypedAttr, 3> found = finder.findOriginsIn(Type(ref), {});
  ASSERT_EQ(found.size(), 1u);
  // The entry is the cast and not the named origin beneath it, so a caller still sees that the
  // access is read-only.
  EXPECT_EQ(found[0], cast);
}

TEST_F(LITOriginEffectsTest, UnionMembersAreListedOneByOne) {
  auto originUnion = llvm::cast<TypedAttr>(
      parseAttr("#lit<origin.union <:!lit.origin<true> *\"a\", "
                ":!lit.origin<true> #lit.implicit.origin.ref<0, 0> : "
                "!lit.origin<true>, :!lit.origin<true> *\"b\">> : "
                "!lit.origin<true>"));
  ASSERT_TRUE(llvm::isa<OriginUnionAttr>(originUnion)) << printed(originUnion);
  SmallVector<TypedAttr, 3> found = finder.findOriginsIn({}, originUnion);
  // Three members go in and two come out: the implicit reference between "a" and "b" is dropped
  // without hiding the member after it.
  ASSERT_EQ(found.size(), 2u);
  // Collected into a set because the order of the members is not what this test is about.
  std::set<std::string> texts{printed(found[0]), printed(found[1])};
  EXPECT_EQ(
      texts,
      (std::set<std::string>{
          printed(parseAttr("#brox.param.decl.ref<\"a\"> : !lit.origin<true>")),
          printed(
              parseAttr("#brox.param.decl.ref<\"b\"> : !lit.origin<true>"))}));
}

TEST_F(LITOriginEffectsTest, InteriorsOfAnOriginAreWalkedOnce) {
  // A union of two interiors of one parameter lists both, in order, and
  // asking again gives the same without a second walk.
  auto originUnion = llvm::cast<TypedAttr>(parseAttr(
      "#lit<origin.union <:!lit.origin<true> #lit.interior.origin<"
      "#brox.param.decl.ref<\"a\"> : !lit.origin<true>, \"buf\" : "
      "!brox.string> : !lit.origin<true>, :!lit.origin<true> "
      "#lit.interior.origin<#brox.param.decl.ref<\"a\"> : "
      "!lit.origin<true>, \"len\" : !brox.string> : !lit.origin<true>>> : "
      "!lit.origin<true>"));
  ASSERT_TRUE(llvm::isa<OriginUnionAttr>(originUnion)) << printed(originUnion);
  std::vector<std::string> first;
  // The interiors are copied out as text so that the first answer can be compared with the second
  // after the finder has been asked again.
  for (InteriorOriginAttr interior : finder.getInteriorsOf(originUnion))
    first.push_back(printed(interior));
  ASSERT_EQ(first.size(), 2u);
  // The interiors must come in the order of the union's members, "buf" before "len", although both
  // belong to the same parameter.
  EXPECT_NE(first[0].find("buf"), std::string::npos) << first[0];
  EXPECT_NE(first[1].find("len"), std::string::npos) << first[1];
  std::vector<std::string> again;
  for (InteriorOriginAttr interior : finder.getInteriorsOf(originUnion))
    again.push_back(printed(interior));
  EXPECT_EQ(again, first);
  // One entry for two requests: the list is kept under the union that was asked for, and its two
  // members add no entries of their own.
  EXPECT_EQ(finder.getNumKnownInteriors(), 1u);
}

TEST_F(LITOriginEffectsTest, InteriorsDefinedByATypeAreListedOnce) {
  // A reference joining a plain origin and two interiors of one parameter:
  // the interiors its type defines are those of its origins, in order, the
  // same when asked again, and the type's origins are listed once.
  Type ref = parseType(
      "!lit.ref<i64, mut #lit<origin.union <:!lit.origin<true> *\"a\", "
      ":!lit.origin<true> #lit.interior.origin<#brox.param.decl.ref<\"b\"> "
      ": !lit.origin<true>, \"buf\" : !brox.string> : !lit.origin<true>, "
      ":!lit.origin<true> #lit.interior.origin<#brox.param.decl.ref<\"b\"> "
      ": !lit.origin<true>, \"len\" : !brox.string> : !lit.origin<true>>> "
      ": !lit.origin<true>>");
  // The reference answer is built the long way with a separate finder: the type's origins first,
  // then the interiors of each. Using the fixture's finder here would fill the caches that the
  // counts below measure.
  CachedOriginFinder fresh;
  std::vector<std::string> expected;
  for (TypedAttr origin : fresh.findOriginsIn(ref, {}))
    for (InteriorOriginAttr interior : fresh.getInteriorsOf(origin))
      expected.push_back(printed(interior));
  // The plain origin "a" contributes no interior; both entries come from "b".
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_NE(expected[0].find("buf"), std::string::npos) << expected[0];
  EXPECT_NE(expected[1].find("len"), std::string::npos) << expected[1];
  // The first round computes the list, the second is answered from what the finder remembers; both
  // must equal the long way.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> found;
    for (InteriorOriginAttr interior : finder.getInteriorsDefinedBy(ref))
      found.push_back(printed(interior));
    EXPECT_EQ(found, expected);
  }
  EXPECT_EQ(finder.getNumKnownTypeInteriors(), 1u);
  // Taken before the next request, to show afterwards that asking about another type leaves the
  // per-origin lists alone.
  size_t origins = finder.getNumKnownInteriors();
  EXPECT_TRUE(finder.getInteriorsDefinedBy(parseType("i64")).empty());
  // An empty answer is remembered like any other: i64 defines no interior and still gets an entry,
  // which raises the count from one to two.
  EXPECT_EQ(finder.getNumKnownTypeInteriors(), 2u);
  // The origins' own lists were made by the first ask alone.
  EXPECT_EQ(finder.getNumKnownInteriors(), origins);
}

TEST_F(LITOriginEffectsTest, FunctionValuesHoldOnlyWhatTheyCapture) {
  Type plain = parseType("!brox.generator<<>!lit.fn<(!lit.ref<i64, mut "
                         "#lit.static.origin : !lit.origin<true>> mut) -> ()> "
                         "metadata #brox.pog_list<[]>>");
  // The static origin appears in the type of a parameter, so it describes what a caller will pass
  // and not something the function value carries.
  EXPECT_TRUE(finder.findOriginsIn(plain, {}).empty());
  Type capturing =
      parseType("!brox.generator<<>!lit.fn<:{mut #lit.any.origin : "
                "!lit.origin<true>}:() -> ()> metadata #brox.pog_list<[]>>");
  // Here the origin stands in the capture set, before the parameter list, so it is part of the
  // value itself and is found.
  SmallVector<TypedAttr, 3> found = finder.findOriginsIn(capturing, {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(printed(found[0]),
            printed(parseAttr("#lit.any.origin : !lit.origin<true>")));
}

TEST_F(LITOriginEffectsTest, ALoadFromMemoryHoldsWhatItsTypeSays) {
  // The pointer operand's origins are not what the loaded value holds.
  auto load = llvm::cast<TypedAttr>(parseAttr(
      "#brox.param.expr<load_from_mem, #brox.param.decl.ref<\"p\"> : "
      "!brox.pointer<!lit.ref<i64, mut #lit.static.origin : "
      "!lit.origin<true>>>> : !lit.ref<i64, mut #brox.param.decl.ref<\"q\"> "
      ": !lit.origin<true>>"));
  SmallVector<TypedAttr, 3> found = finder.findOriginsIn({}, load);
  // Two origins appear in the text, the static one inside the pointer operand's type and "q" in
  // the type of the expression. The search must take the type's and not descend into the operand.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(
      printed(found[0]),
      printed(parseAttr("#brox.param.decl.ref<\"q\"> : !lit.origin<true>")));
}

TEST_F(LITOriginEffectsTest, OriginFreeTypesAreScannedOnce) {
  Type type = parseType("!brox.struct<(i32, !brox.struct<(i64, i8)>)>");
  EXPECT_TRUE(finder.findOriginsIn(type, {}).empty());
  size_t known = finder.getNumKnownOriginFree();
  // The type is made of five distinct types: the outer struct, i32, the inner struct, i64 and i8.
  // The bound asks that parts be remembered along with the whole, without fixing which ones are.
  EXPECT_GE(known, 4u);
  EXPECT_TRUE(finder.findOriginsIn(type, {}).empty());
  // The repeated search adds nothing, since the outer type is already known to be free of origins.
  EXPECT_EQ(finder.getNumKnownOriginFree(), known);

  // What holds an origin is found again by every search.
  Type ref = parseType("!lit.ref<!brox.struct<(i32, !brox.struct<(i64, "
                       "i8)>)>, mut #lit.any.origin : !lit.origin<true>>");
  // The reference wraps the struct just recorded as origin-free but has an origin of its own. If
  // that finding spread to the reference, this search or the repeat below would come back empty.
  EXPECT_EQ(finder.findOriginsIn(ref, {}).size(), 1u);
  EXPECT_EQ(finder.findOriginsIn({ref, ref}, {}).size(), 1u);
  EXPECT_EQ(finder.findOriginsIn(ref, {}).size(), 1u);
}

TEST_F(LITOriginEffectsTest, SugaredValuesAreSearchedAsTheirExpansion) {
  auto origin = [&](llvm::StringRef text) {
    return llvm::cast<TypedAttr>(parseAttr(text));
  };
  TypedAttr a = origin("#brox.param.decl.ref<\"a\"> : !lit.origin<true>");
  TypedAttr b = origin("#brox.param.decl.ref<\"b\"> : !lit.origin<true>");
  TypedAttr withImplicit =
      origin("#lit<origin.union <:!lit.origin<true> *\"a\", :!lit.origin<true> "
             "#lit.implicit.origin.ref<0, 0> : !lit.origin<true>>> : "
             "!lit.origin<true>");
  // The second argument is the expansion: the alias is spelled as "b" but stands for "a", so a
  // search that looked at the spelling would report the wrong origin.
  TypedAttr aliasOfA = Q::BROX::SugarAttr::getAlias(b, a);
  ASSERT_TRUE(llvm::isa<Q::BROX::SugarAttr>(aliasOfA)) << printed(aliasOfA);
  struct Case {
    TypedAttr value;
    std::vector<TypedAttr> expected;
  };
  const Case cases[] = {
      {aliasOfA, {a}}, // an alias is its expansion
      {a, {a}},
      {withImplicit, {a}}, // members that are symbolic are no origins
      {b, {b}},
  };
  // Each search, first or repeated, agrees with a fresh finder's.
  for (int round = 0; round < 2; ++round)
    for (const Case &row : cases) {
      SCOPED_TRACE(printed(row.value));
      SmallVector<TypedAttr, 3> found = finder.findOriginsIn({}, row.value);
      // Compared as vectors, so both the number and the order of the origins count.
      EXPECT_EQ(std::vector<TypedAttr>(found.begin(), found.end()),
                row.expected);
      // A new finder for every row has nothing remembered, so a wrong entry kept by the shared
      // finder shows up as a difference between the two answers.
      CachedOriginFinder fresh;
      SmallVector<TypedAttr, 3> again = fresh.findOriginsIn({}, row.value);
      EXPECT_EQ(std::vector<TypedAttr>(again.begin(), again.end()),
                row.expected);
    }
  // Every value was canonicalised once, whatever the number of searches.
  EXPECT_EQ(finder.getNumKnownCanonicalValues(), std::size(cases));
}

// The struct holds no origin, the second type one, and the third one nested inside another, so the
// empty answer is remembered and replayed along with the others.
TEST_F(LITOriginEffectsTest, RepeatedTypeSearchesAgreeWithAFreshFinder) {
  const char *const types[] = {
      "!brox.struct<(i32, !brox.struct<(i64, i8)>)>",
      "!lit.ref<i64, mut #lit.any.origin : !lit.origin<true>>",
      "!lit.ref<!lit.ref<i64, imm #lit.static.origin>, mut #lit.any.origin>",
  };
  // Searched alone and together, first and again: the canonical form a
  // finder remembers for a type gives what a fresh finder finds.
  SmallVector<Type> all;
  for (const char *text : types)
    all.push_back(parseType(text));
  for (int round = 0; round < 2; ++round) {
    for (Type type : all) {
      SCOPED_TRACE(printed(type));
      SmallVector<TypedAttr, 3> found = finder.findOriginsIn(type, {});
      CachedOriginFinder fresh;
      SmallVector<TypedAttr, 3> expected = fresh.findOriginsIn(type, {});
      EXPECT_EQ(std::vector<TypedAttr>(found.begin(), found.end()),
                std::vector<TypedAttr>(expected.begin(), expected.end()));
    }
    // The joint search needs a finder that has not seen the single searches above, or the expected
    // list would itself come from remembered types.
    CachedOriginFinder fresh;
    SmallVector<TypedAttr, 3> expected = fresh.findOriginsIn(all, {});
    SmallVector<TypedAttr, 3> found = finder.findOriginsIn(all, {});
    EXPECT_EQ(std::vector<TypedAttr>(found.begin(), found.end()),
              std::vector<TypedAttr>(expected.begin(), expected.end()));
  }
  // Each type was canonicalised once, whatever the number of searches.
  EXPECT_EQ(finder.getNumKnownCanonicalTypes(), std::size(types));
}

// Covers duplicates within a single search, where a remembered per-type list has to be merged with
// what the same search has met so far. The expected lists are ordered, so they also fix which
// occurrence is kept: the first.
TEST_F(LITOriginEffectsTest, WhatOneSearchMeetsAgainIsListedOnce) {
  auto origin = [&](llvm::StringRef text) {
    return llvm::cast<TypedAttr>(parseAttr(text));
  };
  const char *const a = "#brox.param.decl.ref<\"a\"> : !lit.origin<true>";
  const char *const b = "#brox.param.decl.ref<\"b\"> : !lit.origin<true>";
  TypedAttr originA = origin(a), originB = origin(b);
  std::string aOrB =
      std::string("#lit<origin.union <:!lit.origin<true> *\"a\", "
                  ":!lit.origin<true> *\"b\">> : "
                  "!lit.origin<true>");
  // The type refOfRefA points to a refA and has origin "b" itself. It is expected to give "a"
  // before "b", so the element type's origins precede the reference's own.
  Type refA = parseType(std::string("!lit.ref<i64, mut ") + a + ">");
  Type otherRefA = parseType(std::string("!lit.ref<i8, mut ") + a + ">");
  Type refB = parseType(std::string("!lit.ref<i64, mut ") + b + ">");
  Type refOfRefA = parseType(std::string("!lit.ref<!lit.ref<i64, mut ") + a +
                             ">, mut " + b + ">");
  Type refAOrB = parseType("!lit.ref<i64, mut " + aOrB + ">");
  struct Case {
    const char *what;
    std::vector<Type> types;
    std::vector<TypedAttr> values;
    // The types are searched before the values, so the origins of a row's types precede those of
    // its values. In the last row the union in refAOrB gives "a" and "b", and the value originA
    // then adds a second "a".
    std::vector<TypedAttr> expected;
  };
  const Case cases[] = {
      {"one type", {refA}, {}, {originA}},
      {"a type twice", {refA, refA}, {}, {originA}},
      {"one origin in two types", {refA, otherRefA}, {}, {originA}},
      {"a type inside another", {refA, refOfRefA}, {}, {originA, originB}},
      {"the outer type first", {refOfRefA, refA}, {}, {originA, originB}},
      {"different origins", {refB, refA}, {}, {originB, originA}},
      {"a type, then its origin", {refA}, {originA}, {originA}},
      // The union's members are no values of their own in the search.
      {"a union, then a member",
       {refAOrB},
       {originA},
       {originA, originB, originA}},
  };
  // The same in any order and again: what a type holds is remembered.
  for (int round = 0; round < 2; ++round)
    for (const Case &row : cases) {
      SCOPED_TRACE(row.what);
      SmallVector<TypedAttr, 3> found =
          finder.findOriginsIn(row.types, row.values);
      EXPECT_EQ(std::vector<TypedAttr>(found.begin(), found.end()),
                row.expected);
    }
  // Five distinct types are asked about: refA, otherRefA, refB, refOfRefA and refAOrB. The i64 and
  // i8 inside them add no entries, and neither do the second round or the types repeated within a
  // row.
  EXPECT_EQ(finder.getNumKnownTypeOrigins(), 5u);
}

} // namespace

namespace {
/// Everything one analysis listed, values printed by operand position so
/// that two analyses of one op compare.
struct ListedEffects {
  /// The overall kind, none when the analysis failed.
  std::optional<OV> overall;
  // Position from positionOf and effect, in list order. A position of -2 marks an entry that is no
  // operand of the op, such as an element of a pack.
  std::vector<std::pair<int, OE>> operands;
  std::vector<RE> results;
  // Printed origin with the position of the value that reaches it. The position is -1 for a
  // captured origin, which has no argument.
  std::vector<std::pair<std::string, int>> usedOrigins;
  std::vector<std::string> changedCaptures, readCaptures, interiorOrigins;

  // Compares every member, so a list added to the struct takes part at once; it also has to be
  // filled in by listEffects, or both sides would compare as empty.
  bool operator==(const ListedEffects &) const = default;
};

// Keeps two special cases apart: -1 for a null value, as a captured origin has, and -2 for a value
// that is not an operand. For a call whose pack was made from %r1 and %r2, those two give -2 while
// the pack reference gives 0.
int positionOf(Operation &op, Value value) {
  if (!value)
    return -1;
  for (OpOperand &operand : op.getOpOperands())
    if (operand.get() == value)
      return operand.getOperandNumber();
  return -2;
}

/// The first operand position holding `value` is ambiguous when an op
/// passes one value twice; the list order then tells them apart, so the
/// raw values are compared as well.
ListedEffects listEffects(OperationEffects &effects, Operation &op,
                          std::vector<Value> &values) {
  ListedEffects listed;
  // On failure overall stays empty, and the lists are still copied below, so two failed analyses
  // have to agree on what they left behind as well.
  if (FailureOr<OV> overall = effects.analyze(op); succeeded(overall))
    listed.overall = *overall;
  // Emptied first, so the caller gets the values of this analysis alone. They are ordered with the
  // operands first and then the used origins, null entries included.
  values.clear();
  for (auto [value, effect] : effects.operands) {
    listed.operands.emplace_back(positionOf(op, value), effect);
    values.push_back(value);
  }
  listed.results.assign(effects.results.begin(), effects.results.end());
  for (auto [origin, value] : effects.usedOrigins) {
    listed.usedOrigins.emplace_back(printed(origin), positionOf(op, value));
    values.push_back(value);
  }
  for (TypedAttr origin : effects.changedCaptures)
    listed.changedCaptures.push_back(printed(origin));
  for (TypedAttr origin : effects.readCaptures)
    listed.readCaptures.push_back(printed(origin));
  for (InteriorOriginAttr origin : effects.interiorOrigins)
    listed.interiorOrigins.push_back(printed(origin));
  return listed;
}
} // namespace

// A finder remembers what a call of a given shape does and has to apply it to the values of the
// next such call. Each operation is analysed twice, once with the shared finder and once with a
// new one, and the two must not differ in any list.
TEST_F(LITOriginEffectsTest, RepeatedCallShapesAgreeWithAFreshFinder) {
  // Calls of one signature with the same types but other values, one value
  // passed twice, captures and interiors, a pack passed on whole and then
  // as an op's result of the same type, next to every kind of op.
  OwningOpRef<ModuleOp> shapes = parseModule(R"mlir(
!held = !lit.ref<!lit.ref<i64, mut #lit.static.origin : !lit.origin<true>>, mut #lit.any.origin>
!inner = !lit.ref<i64, mut #lit.interior.origin<#brox.param.decl.ref<"a"> : !lit.origin<true>, "buf" : !brox.string> : !lit.origin<true>>
!two = !brox.generator<<>!lit.fn<:{mut #lit.static.origin : !lit.origin<true>}:(!held read_mem, !held mut) capturing -> ()> metadata #brox.pog_list<[]>>
!slot = !brox.generator<<>!lit.fn<defines_interior_origins (!lit.ref<!inner, mut #lit.any.origin> byref_result) -> ()> metadata #brox.pog_list<[]>>
lit.fn @shapes(%h: !held read_mem, %g: !held read_mem, %r: !lit.ref<!inner, mut #lit.any.origin> read_mem, %q: !lit.ref<!inner, mut #lit.any.origin> read_mem) {
  lit.call @c(%h, %g) : !two
  lit.call @c(%g, %h) : !two
  lit.call @c(%h, %h) : !two
  lit.call @c(%g, %g) : !two
  lit.call @c(%h, %g) : !two
  lit.call @s(%r) : !slot
  lit.call @s(%q) : !slot
  lit.call @c(%g, %h) : !brox.generator<<>!lit.fn<:{}:no_nested_origin_exclusivity (!held read_mem, !held mut) -> ()> metadata #brox.pog_list<[]>>
  lit.call @c(%h, %g) : !brox.generator<<>!lit.fn<:{}:no_nested_origin_exclusivity (!held read_mem, !held mut) -> ()> metadata #brox.pog_list<[]>>
  lit.end_fn
}
!S = !brox.struct<(i32, i64)>
!packed = !lit.ref<!S, mut #lit.any.origin>
!takes = !brox.generator<<>!lit.fn<(!packed owned|pack_vararg) -> ()> metadata #brox.pog_list<[]>>
lit.fn @forwards(%given: !packed owned|pack_vararg, %r1: !lit.ref<i64, mut *"a">, %r2: !lit.ref<i64, mut *"a">) {
  lit.call @takes(%given) : !takes
  %pk = lit.ref.pack.create(%r1, %r2) : !lit.ref.pack<:param_list<type> [i64, i64], mut *"a">
  %obj = lit.var.decl "" synth : !lit.ref<!S, mut o_o>
  %made = lit.call @VariadicPack(%pk) : !brox.generator<<>!lit.fn<(!lit.ref.pack<:param_list<type> [i64, i64], mut *"a">) -> !S> metadata #brox.pog_list<[]>>
  lit.ref.store %made, %obj : <!S, mut o_o>
  %arg = brox.rebind %obj : !lit.ref<!S, mut o_o> to !packed
  lit.call @takes(%arg) : !takes
  lit.end_fn
}
)mlir");
  ASSERT_TRUE(shapes);
  OwningOpRef<ModuleOp> every = parseModule(kEveryKind);
  ASSERT_TRUE(every);

  unsigned calls = 0;
  // The purpose-built calls go first, then the module with every kind of op, so shapes learned
  // from one module are still held while the other is analysed.
  for (Operation *root : {shapes->getOperation(), every->getOperation()}) {
    // Twice over: the second round meets only shapes the finder knows.
    for (int round = 0; round < 2; ++round) {
      root->walk([&](Operation *op) {
        // Made anew for each operation, so the expected lists are computed from scratch and cannot
        // depend on an earlier call.
        CachedOriginFinder fresh;
        OperationEffects once(fresh);
        std::vector<Value> expectedValues, values;
        ListedEffects expected = listEffects(once, *op, expectedValues);
        // After @c(%h, %g), the call @c(%g, %h) has the same signature and operand types. Its
        // entries must name %g at position 0 and %h at position 1, not the values of the earlier
        // call.
        ListedEffects listed = listEffects(effects, *op, values);
        EXPECT_TRUE(listed == expected) << op->getName().getStringRef().str();
        // Needed besides the positions: entries that are no operands all give -2, so two different
        // pack elements could be swapped without the positions showing it.
        EXPECT_EQ(values, expectedValues) << op->getName().getStringRef().str();
        // The new finder has analysed this one operation, so a count above zero means that the
        // operation was a call whose shape is remembered. Other operations are compared as well
        // but not counted.
        if (fresh.getNumKnownCallShapes())
          ++calls;
      });
    }
  }
  // Calls were met again with their shape known, which the check relies on
  // being replayed.
  EXPECT_GE(calls, 2 * 9u);
  // Both rounds visit the same operations, so calls / 2 is the number of remembered calls in one
  // round. Having fewer shapes than that shows that different calls shared one, not merely that
  // the second round repeated the first.
  EXPECT_LT(finder.getNumKnownCallShapes(), calls / 2);
}
