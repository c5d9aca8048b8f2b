//===- HLCFDialectTest.cpp - The hlcf dialect's attributes and operations -===//

#include "HLCFTestContext.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/HLCF/IR/HLCFUtils.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::HLCF;
using Q::Testing::collectErrors;
using Q::Testing::printed;

namespace {

// Exercises the hlcf dialect through its C++ interface: attribute text and values, control-flow
// targets, lookups from an exit to the node it serves, effects, builders and property conversion.
// Tests of nested flow parse one shared program and pick operations out by their "id" attribute.
// Tests of single operations build them in the fixture's scratch module, which owns them. Steps
// that should report errors run inside collectErrors, and the messages are compared afterwards.
// The last two tests make contexts of their own, because what is loaded there is what they check.
class HLCFDialectTest : public Q::Testing::DialectTestFixture {
protected:
  // Unregistered dialects are allowed because some programs use operations such as "test.cond"
  // that no dialect defines.
  HLCFDialectTest() : builder(&context) {
    scratch = ModuleOp::create(UnknownLoc::get(&context));
    Testing::loadTestHLCFDialect(context);
    context.allowUnregisteredDialects();
  }

  /// Parses `text`, verifying it unless `verify` is false.
  OwningOpRef<ModuleOp> parse(llvm::StringRef text, bool verify = true) {
    ParserConfig config(&context, verify);
    std::vector<std::string> errors;
    OwningOpRef<ModuleOp> module;
    // Errors are collected while parsing, so that the first one can appear in the failure message
    // below.
    errors = collectErrors(
        context, [&] { module = parseSourceString<ModuleOp>(text, config); });
    EXPECT_TRUE(module) << (errors.empty() ? "" : errors.front());
    return module;
  }

  /// The operation of class `OpT` whose "id" attribute is `id`.
  template <typename OpT> OpT find(ModuleOp module, llvm::StringRef id) {
    // Stays null if nothing matches. If two operations of this class share an id, the one walked
    // last wins, so ids should be unique within a class.
    OpT found;
    module->walk([&](OpT op) {
      auto tag = op->template getAttrOfType<StringAttr>("id");
      if (tag && tag.getValue() == id)
        found = op;
    });
    // This does not stop the test, so a missing id also shows up as a null operation in the
    // caller.
    EXPECT_TRUE(found) << id.str();
    return found;
  }

  Attribute scalarBool(bool value) {
    return Q::BROX::SIMDAttr::getScalarBool(&context, value);
  }

  /// The targets as (region or -1, number of values) pairs.
  static std::vector<std::pair<int, size_t>>
  describe(llvm::ArrayRef<ControlFlowTarget> targets) {
    // For example, {0, 3} enters region 0 with three values, and {-1, 1} leaves the node with one.
    std::vector<std::pair<int, size_t>> out;
    for (const ControlFlowTarget &target : targets)
      out.emplace_back(target.target ? int(*target.target) : -1,
                       target.forwardedValues.size());
    return out;
  }

  /// A module to build loose operations in.
  ModuleOp module() { return *scratch; }

  OpBuilder builder;
  // The context belongs to the base class and so is destroyed after this module, which needs it.
  OwningOpRef<ModuleOp> scratch;
};

// The outer loop takes three values and gives one. The break "labelled" sits in an if in the inner
// loop but names the outer loop; "inner-exit" ends the inner loop's body; "nested" and "continue"
// serve the outer loop from within an if; "direct" ends the outer body itself. Several tests rely
// on these positions, so moving an exit changes what they check.
constexpr llvm::StringLiteral kLoops = R"(
  test_hlcf.func {
    %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
    %a = test_hlcf.constant 1 : i64
    %b = test_hlcf.constant 2 : index
    %r = hlcf.loop "outer" (%x = %a : i64, %y = %b : index, %z = %a : i64) -> i64 {
      hlcf.loop {
        %s = hlcf.if %c -> i64 {
          hlcf.break {id = "labelled"} "outer" %x : i64
        } else {
          hlcf.yield {id = "yield"} %x : i64
        } {id = "if"}
        hlcf.break {id = "inner-exit"}
      } {id = "inner"}
      hlcf.if %c {
        hlcf.break {id = "nested"} %x : i64
      } else {
        hlcf.continue {id = "continue"} %x, %y, %z : i64, index, i64
      }
      hlcf.break {id = "direct"} %x : i64
    } {id = "outer"}
    test_hlcf.return
  }
)";

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

TEST_F(HLCFDialectTest, UnrollLevelsReadAndPrint) {
  // The level "none" is 0, "full" is -1, and a positive number stands for itself. Each text has to
  // parse to its value and print back unchanged.
  struct Case {
    const char *text;
    UnrollLevel value;
  };
  for (const Case &c :
       {Case{"#hlcf<unroll_level none>", 0},
        Case{"#hlcf<unroll_level full>", -1}, Case{"#hlcf<unroll_level 1>", 1},
        Case{"#hlcf<unroll_level 8>", 8}}) {
    auto attr = llvm::dyn_cast_if_present<UnrollLevelAttr>(parseAttr(c.text));
    ASSERT_TRUE(attr) << c.text;
    EXPECT_EQ(attr.getValue(), c.value);
    EXPECT_EQ(printed(Attribute(attr)), c.text);
    // Attributes are uniqued in their context, so the parsed one and the built one must be the
    // same.
    EXPECT_EQ(attr, UnrollLevelAttr::get(&context, c.value));
  }
  auto sub = llvm::dyn_cast_if_present<ForLoopIndVarComputeAttr>(
      parseAttr("#hlcf<for_loop_ind_var_compute sub>"));
  ASSERT_TRUE(sub);
  EXPECT_EQ(static_cast<uint32_t>(sub.getValue()), 1u);
  auto sle = llvm::dyn_cast_if_present<ForLoopBoundCmpPredicateAttr>(
      parseAttr("#hlcf<for_loop_bound_cmp_predicate \"sle\">"));
  ASSERT_TRUE(sle);
  EXPECT_EQ(sle.getValue(), ForLoopBoundCmpPredicate::sle);
}

TEST_F(HLCFDialectTest, LevelsThatDoNotReadBackDoNotVerify) {
  // `get` takes any value; -5 has no text, so a loop may not carry it.
  Attribute bad = UnrollLevelAttr::get(&context, -5);
  EXPECT_EQ(printed(bad), "#hlcf<unroll_level -5>");
  builder.setInsertionPointToEnd(&*module().getBody());
  auto loop = LoopOp::create(builder, builder.getUnknownLoc(), bad);
  // The body gets a block and a break so that the loop is otherwise complete; the test expects the
  // level to give the only error.
  builder.createBlock(&loop.getBody());
  BreakOp::create(builder, builder.getUnknownLoc(), ValueRange(), StringAttr());
  std::vector<std::string> errors =
      collectErrors(context, [&] { EXPECT_TRUE(failed(verify(loop))); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "'hlcf.loop' op unroll level -5 has no meaning; use "
                       "'none', 'full' or a positive factor");
}

TEST_F(HLCFDialectTest, UnrollLevelValues) {
  auto integer = [&](unsigned width, const APInt &value,
                     IntegerType::SignednessSemantics signedness =
                         IntegerType::Signless) {
    return IntegerAttr::get(IntegerType::get(&context, width, signedness),
                            value);
  };
  auto i64 = [&](int64_t value) {
    return builder.getIntegerAttr(builder.getI64Type(), value);
  };
  // Reading and verifying are separate: `value` is what reading the level gives even when
  // `verifies` is false. A level of -2 reads as -2 and is still refused.
  struct Case {
    const char *name;
    Attribute level;
    UnrollLevel value;
    bool verifies;
  };
  // The number is 2^100 + 3. Its low 32 bits are 3, which is what reading gives, while the number
  // as a whole is far out of range.
  APInt wide = APInt::getOneBitSet(128, 100) + 3;
  // An integer is cut to its low 32 bits and taken as signed: 0xffffffff is 32 ones and reads as
  // -1, 2^32 + 7 leaves 7, and 2^32 leaves 0. The last two fail to verify because the whole number
  // is out of range. A float, a string, an absent level and a zero-width integer read as 0 and
  // verify.
  std::vector<Case> cases = {
      {"absent", Attribute(), 0, true},
      {"full", UnrollLevelAttr::get(&context, -1), -1, true},
      {"factor", UnrollLevelAttr::get(&context, 4), 4, true},
      {"i64", i64(4), 4, true},
      {"float", builder.getF32FloatAttr(4.0), 0, true},
      {"index", builder.getIndexAttr(-1), -1, true},
      {"string", builder.getStringAttr("4"), 0, true},
      {"i0", integer(0, APInt::getZeroWidth()), 0, true},
      // Only the low 32 bits count; a level is -1 or 0 to 2^32 - 1.
      {"largest", i64(0xffffffff), -1, true},
      {"ui32", integer(32, APInt::getAllOnes(32), IntegerType::Unsigned), -1,
       true},
      {"low bits", i64((int64_t(1) << 32) + 7), 7, false},
      {"below -1", i64(-2), -2, false},
      {"ui64", integer(64, APInt::getOneBitSet(64, 32), IntegerType::Unsigned),
       0, false},
      // Wider than 64 bits: read and refused without an assertion.
      {"i128", integer(128, wide), 3, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(getUnrollLevelValue(c.level), c.value);
    // createBlock below moves the builder into the loop's body, and that loop is erased at the end
    // of the round. Without this reset, the next loop would be inserted into a destroyed block.
    builder.setInsertionPointToEnd(module().getBody());
    auto loop = LoopOp::create(builder, builder.getUnknownLoc(), c.level);
    EXPECT_EQ(loop.getUnrollLevelValue(), c.value);
    builder.createBlock(&loop.getBody());
    BreakOp::create(builder, builder.getUnknownLoc(), ValueRange(),
                    StringAttr());
    std::vector<std::string> errors = collectErrors(
        context, [&] { EXPECT_EQ(succeeded(verify(loop)), c.verifies); });
    if (!c.verifies) {
      ASSERT_EQ(errors.size(), 1u);
      // Just the fixed part of the message is searched for, so one check serves the different
      // refused values.
      EXPECT_NE(errors[0].find("is out of range; use -1 for full unrolling or "
                               "a factor from 0 to 4294967295"),
                std::string::npos)
          << errors[0];
    }
    loop->erase();
  }
}

TEST_F(HLCFDialectTest, MaterializedConstantsAreCoreConstantsOfTheAskedType) {
  auto *dialect = context.getLoadedDialect<HLCFDialect>();
  builder.setInsertionPointToEnd(&*module().getBody());
  Type i64 = builder.getI64Type();
  auto nine = builder.getI64IntegerAttr(9);
  // A constant materializes when its value is typed and that type is the one asked for: 9 : i64
  // works for i64 but is not converted to i32. A unit attribute has no type, and a missing value
  // is refused in the same way.
  struct Case {
    const char *name;
    Attribute value;
    Type type;
    bool materializes;
  } cases[] = {
      {"typed value of the asked type", nine, i64, true},
      {"typed value of another type", nine, builder.getI32Type(), false},
      {"untyped value", builder.getUnitAttr(), i64, false},
      {"no value", Attribute(), i64, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Operation *op = dialect->materializeConstant(builder, c.value, c.type,
                                                 builder.getUnknownLoc());
    // Null is how materializeConstant reports that it cannot build the constant. The assertion
    // also keeps the checks below from running on the wrong outcome.
    ASSERT_EQ(op != nullptr, c.materializes);
    if (!op)
      continue;
    // The constant belongs to the brox dialect, not to hlcf, so code that looks for it must match
    // that name.
    EXPECT_EQ(op->getName().getStringRef(), "brox.param.constant");
    EXPECT_EQ(op->getResultTypes(), TypeRange(c.type));
    EXPECT_EQ(op->getAttr("value"), c.value);
  }
}

//===----------------------------------------------------------------------===//
// Control-flow queries
//===----------------------------------------------------------------------===//

TEST_F(HLCFDialectTest, IfEntersTheRegionsItsConditionAllows) {
  OwningOpRef<ModuleOp> module = parse(kLoops);
  ASSERT_TRUE(module);
  IfOp ifOp = find<IfOp>(*module, "if");
  // A scalar that holds 1 but is not of type bool, to show that the number is not read as a truth
  // value.
  Attribute notBool = parseAttr("#brox<simd 1> : !brox.scalar<si32>");
  struct Case {
    const char *name;
    Attribute cond;
    std::vector<std::pair<int, size_t>> targets;
  };
  // Region 0 is entered on true and region 1 on false. Without a known bool, both are possible and
  // listed in that order. No target carries values, hence the 0 in each pair.
  std::vector<Case> cases = {
      {"unknown", Attribute(), {{0, 0}, {1, 0}}},
      {"true", scalarBool(true), {{0, 0}}},
      {"false", scalarBool(false), {{1, 0}}},
      // A constant that is no scalar bool is as good as unknown.
      {"not bool", notBool, {{0, 0}, {1, 0}}},
      {"not SIMD", builder.getBoolAttr(true), {{0, 0}, {1, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SmallVector<ControlFlowTarget> targets;
    llvm::cast<ControlFlowNode>(ifOp.getOperation())
        .getEntryTargets({c.cond}, targets);
    EXPECT_EQ(describe(targets), c.targets);
  }
  auto node = llvm::cast<ControlFlowNode>(ifOp.getOperation());
  // std::nullopt asks for the values that receive what is passed on leaving the if, which are its
  // results. Its regions take no arguments, matching the targets above.
  EXPECT_EQ(node.getEntryArguments(std::nullopt),
            ValueRange(ifOp.getResults()));
  EXPECT_TRUE(node.getEntryArguments(0).empty());
  EXPECT_TRUE(node.getEntryArguments(1).empty());
}

TEST_F(HLCFDialectTest, SugaredConditionsAreConditions) {
  // The condition's type is a scalar bool only once sugar is stripped.
  OwningOpRef<ModuleOp> module = parse(R"(
    !b = !brox.param<#brox<sugar alias, !brox.type, B, #brox.type<!brox.scalar<bool>, !brox.scalar<bool>> : !brox.type>>
    test_hlcf.func {
      %c = "test.cond"() : () -> !b
      hlcf.if %c : !b {
        hlcf.yield
      } else {
        hlcf.yield
      } {id = "if"}
      test_hlcf.return
    }
  )");
  ASSERT_TRUE(module);
  IfOp ifOp = find<IfOp>(*module, "if");
  // The type as written is not a SIMD type, so a direct type test on the condition would reject a
  // valid if. Code that looks at this type has to strip the sugar first.
  EXPECT_FALSE(llvm::isa<Q::BROX::SIMDType>(ifOp.getCond().getType()));
  EXPECT_EQ(ifOp.getCond(), ifOp->getOperand(0));
  // A sugared constant has the truth value underneath.
  Attribute sugared = parseAttr(
      "#brox<sugar alias, !brox.scalar<bool>, B, false> : !brox.scalar<bool>");
  // The sugar wraps the constant false, and the lookup sees through it. The targets below then
  // narrow to region 1, as they would for a plain false.
  EXPECT_EQ(getConstantCondition(sugared), std::optional<bool>(false));
  SmallVector<ControlFlowTarget> targets;
  ifOp.getEntryTargets({sugared}, targets);
  EXPECT_EQ(describe(targets), (std::vector<std::pair<int, size_t>>{{1, 0}}));
}

TEST_F(HLCFDialectTest, LoopsAndExitsDescribeTheirEdges) {
  OwningOpRef<ModuleOp> module = parse(kLoops);
  ASSERT_TRUE(module);
  LoopOp outer = find<LoopOp>(*module, "outer");
  SmallVector<ControlFlowTarget> targets;
  // The constants play no part.
  SmallVector<Attribute> constants(3, builder.getI64IntegerAttr(1));
  // One constant per initial value, three in all; the loop is entered through region 0 whatever
  // they are.
  outer.getEntryTargets(constants, targets);
  ASSERT_EQ(describe(targets), (std::vector<std::pair<int, size_t>>{{0, 3}}));
  // The forwarded initial values and the body's block arguments checked below pair up by position:
  // %a goes to %x, %b to %y and %a to %z.
  EXPECT_EQ(targets[0].forwardedValues, ValueRange(outer.getInitValues()));
  EXPECT_EQ(outer.getEntryArguments(std::nullopt),
            ValueRange(outer.getResults()));
  EXPECT_EQ(outer.getEntryArguments(0),
            ValueRange(outer.getBody().front().getArguments()));

  auto brk = find<BreakOp>(*module, "nested");
  // The vector is reused, so it is emptied before each query to keep earlier targets out of the
  // comparison.
  targets.clear();
  // One attribute per operand, where a null attribute means that the operand's value is not known.
  brk.getBranchTargets({Attribute()}, targets);
  EXPECT_EQ(describe(targets), (std::vector<std::pair<int, size_t>>{{-1, 1}}));
  auto cont = find<ContinueOp>(*module, "continue");
  targets.clear();
  cont.getBranchTargets(SmallVector<Attribute>(3), targets);
  // A continue goes back to region 0 with three values, the same shape as the loop's own entry,
  // since both feed the same block arguments.
  EXPECT_EQ(describe(targets), (std::vector<std::pair<int, size_t>>{{0, 3}}));
  auto yield = find<YieldOp>(*module, "yield");
  targets.clear();
  yield.getBranchTargets({Attribute()}, targets);
  // For a yield, leaving means leaving the if: the one value becomes the result %s.
  EXPECT_EQ(describe(targets), (std::vector<std::pair<int, size_t>>{{-1, 1}}));

  // A break inside an if inside a loop serves the loop, not the if.
  auto ifOp = brk->getParentOp();
  EXPECT_FALSE(brk.isParentNode(ifOp));
  EXPECT_TRUE(brk.isParentNode(outer));
  EXPECT_TRUE(yield.isParentNode(find<IfOp>(*module, "if")));
  EXPECT_FALSE(yield.isParentNode(outer));
}

TEST_F(HLCFDialectTest, VariantsAreAppended) {
  OwningOpRef<ModuleOp> module = parse(kLoops);
  ASSERT_TRUE(module);
  LoopOp outer = find<LoopOp>(*module, "outer");
  auto cont = find<ContinueOp>(*module, "continue");
  // The second initial value, %b, is reused because it is defined before the loop and can be
  // passed to it once more.
  Value extra = outer.getInitValues()[1];
  auto node = llvm::cast<ControlFlowNode>(outer.getOperation());
  // Three things grow from three to four together: the body's block arguments, the loop's initial
  // values and the operands of the continue that jumps back. They pair up by position, so each
  // addition goes at the end, and the verification below is done after the last one.
  Value arg = node.insertArgumentToRegion(builder.getUnknownLoc(),
                                          extra.getType(), 0, outer.getBody());
  EXPECT_EQ(arg, outer.getBody().front().getArguments().back());
  node.insertVariants(extra);
  EXPECT_EQ(outer.getInitValues().back(), extra);
  // The continue passes the new argument on unchanged, so the value stays the same from one
  // iteration to the next. The breaks need no change, as they feed the loop's results.
  llvm::cast<ControlFlowTerminator>(cont.getOperation()).insertVariants(arg);
  EXPECT_EQ(cont.getOperands().back(), arg);
  EXPECT_TRUE(succeeded(verify(*module)));
}

TEST_F(HLCFDialectTest, BreaksThatLeaveEarlyWrite) {
  OwningOpRef<ModuleOp> module = parse(kLoops);
  ASSERT_TRUE(module);
  // `immediate` means that the break ends the body of the very loop it serves. "labelled" fails
  // this twice over: it sits in an if, and the nearest loop is not the one it names.
  struct Case {
    const char *id;
    bool immediate;
  };
  // The body's own exit; a break in an if; a labelled break that ends an
  // inner loop but serves the outer one.
  for (const Case &c : {Case{"direct", true}, Case{"inner-exit", true},
                        Case{"nested", false}, Case{"labelled", false}}) {
    SCOPED_TRACE(c.id);
    auto brk = find<BreakOp>(*module, c.id);
    SmallVector<MemoryEffects::EffectInstance> effects;
    brk.getEffects(effects);
    // Reaching such a break skips nothing that follows, so it needs no effect to hold it in place.
    if (c.immediate) {
      EXPECT_TRUE(effects.empty());
      EXPECT_EQ(brk.getSpeculatability(), Speculation::Speculatable);
    } else {
      // The write on the default resource, together with not being speculatable, keeps generic
      // passes from treating the early exit as free of effects or running it where it would not
      // have run.
      ASSERT_EQ(effects.size(), 1u);
      EXPECT_TRUE(llvm::isa<MemoryEffects::Write>(effects[0].getEffect()));
      EXPECT_EQ(effects[0].getResource(), SideEffects::DefaultResource::get());
      EXPECT_EQ(brk.getSpeculatability(), Speculation::NotSpeculatable);
    }
  }
}

//===----------------------------------------------------------------------===//
// Lookups
//===----------------------------------------------------------------------===//

TEST_F(HLCFDialectTest, ExitsFindTheirLoops) {
  OwningOpRef<ModuleOp> module = parse(kLoops);
  ASSERT_TRUE(module);
  LoopOp outer = find<LoopOp>(*module, "outer");
  LoopOp inner = find<LoopOp>(*module, "inner");
  IfOp ifOp = find<IfOp>(*module, "if");
  StringAttr label = builder.getStringAttr("outer");
  // An if is no loop, so it does not match even with a null label, which accepts any loop.
  EXPECT_FALSE(isMatchingLoop(ifOp, StringAttr()));
  EXPECT_FALSE(isMatchingLoop(ifOp, label));
  EXPECT_TRUE(isMatchingLoop(outer, StringAttr()));
  EXPECT_TRUE(isMatchingLoop(outer, label));
  // The inner loop has no label, so it answers to the null label below but not to a named one.
  EXPECT_FALSE(isMatchingLoop(inner, label));
  EXPECT_TRUE(isMatchingLoop(inner, StringAttr()));

  auto labelled = find<BreakOp>(*module, "labelled");
  // The same break gives different loops: the label "outer" passes over the inner loop, and a null
  // label stops at the nearest one. getParentNode takes no label and finds the outer loop, the one
  // the break itself names.
  EXPECT_EQ(getParentLoop(labelled, label), outer);
  EXPECT_EQ(getParentLoop(labelled, StringAttr()), inner);
  EXPECT_EQ(getParentNode(labelled), outer.getOperation());
  auto yield = find<YieldOp>(*module, "yield");
  EXPECT_EQ(getParentNode(yield), ifOp.getOperation());
  // The search starts above the given operation, so a loop does not find itself, and the outermost
  // loop has no parent loop.
  EXPECT_FALSE(getParentLoop(outer, StringAttr()));
  // A label that no enclosing loop carries gives null after the search has passed both loops.
  EXPECT_FALSE(getParentLoop(labelled, builder.getStringAttr("elsewhere")));
}

TEST_F(HLCFDialectTest, LookupsWithoutAnEnclosingNodeGiveNull) {
  // Unverified IR: the exits serve no loop.
  OwningOpRef<ModuleOp> module = parse(R"(
    test_hlcf.func {
      %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
      hlcf.if %c {
        hlcf.break {id = "break"}
      } else {
        hlcf.continue {id = "continue"} "nowhere"
      }
      test_hlcf.return
    }
  )",
                                       /*verify=*/false);
  ASSERT_TRUE(module);
  auto brk = find<BreakOp>(*module, "break");
  EXPECT_FALSE(getParentLoop(brk, StringAttr()));
  // The if does enclose the break, but a break does not serve an if, so the lookup does not settle
  // for it. Callers that run on unverified IR have to handle this null.
  EXPECT_FALSE(getParentNode(brk));
  auto cont = find<ContinueOp>(*module, "continue");
  // Here neither a loop nor the label "nowhere" exists around the continue, and the answer is the
  // same null.
  EXPECT_FALSE(getParentNode(cont));
}

//===----------------------------------------------------------------------===//
// Builders and properties
//===----------------------------------------------------------------------===//

TEST_F(HLCFDialectTest, BuildersMakeEmptyRegions) {
  builder.setInsertionPointToEnd(&*module().getBody());
  Location loc = builder.getUnknownLoc();
  Value cond = Testing::ConstantOp::create(
      builder, loc, llvm::cast<TypedAttr>(scalarBool(true)));
  // A new if has two regions without even a block. The caller must add the blocks and their
  // terminators before the operation can be used as a complete if.
  auto plain = IfOp::create(builder, loc, cond);
  EXPECT_EQ(plain->getNumResults(), 0u);
  EXPECT_TRUE(plain.getThenRegion().empty());
  EXPECT_TRUE(plain.getElseRegion().empty());
  auto typed = IfOp::create(
      builder, loc, TypeRange{builder.getI64Type(), builder.getI1Type()}, cond);
  EXPECT_EQ(typed->getNumResults(), 2u);
  EXPECT_EQ(typed.getCond(), cond);

  // The body builders insert after everything, a yield included.
  builder.createBlock(&plain.getThenRegion());
  auto yield = YieldOp::create(builder, loc);
  builder.createBlock(&plain.getElseRegion());
  YieldOp::create(builder, loc);
  OpBuilder thenBuilder = plain.getThenBodyBuilder();
  EXPECT_EQ(thenBuilder.getInsertionBlock(), plain.getThenBlock());
  // The point is behind the yield, so code that wants to add operations to the branch has to move
  // it in front of the terminator first.
  EXPECT_EQ(thenBuilder.getInsertionPoint(), plain.getThenBlock()->end());
  EXPECT_EQ(plain.getThenTerminator(), yield.getOperation());
  // With no listener passed, operations created through this builder are not reported to one.
  EXPECT_EQ(thenBuilder.getListener(), nullptr);

  StringAttr label = builder.getStringAttr("l");
  // The builder still stands behind the yield of the else region, so the operations from here on
  // land there. This is not well-formed IR, which is fine because the test does not verify it and
  // looks only at what the builders set.
  auto loop = LoopOp::create(builder, loc, TypeRange{builder.getI64Type()},
                             ValueRange{cond}, label);
  EXPECT_EQ(loop.getLabelAttr(), label);
  EXPECT_FALSE(loop.getUnrollLevelAttr());
  EXPECT_TRUE(loop.getBody().empty());
  auto bare = LoopOp::create(builder, loc, TypeRange(), StringAttr());
  EXPECT_FALSE(bare.getLabelAttr());
  // With neither label nor level set, the properties convert to a null attribute, not to an empty
  // dictionary.
  EXPECT_FALSE(bare->getPropertiesAsAttribute());
  auto brk = BreakOp::create(builder, loc, ValueRange{cond}, label);
  EXPECT_EQ(brk.getLabelAttr(), label);
  auto cont = ContinueOp::create(builder, loc, ValueRange(), StringAttr());
  EXPECT_FALSE(cont.getLabelAttr());
}

TEST_F(HLCFDialectTest, PropertyConversionChecksItsInput) {
  builder.setInsertionPointToEnd(&*module().getBody());
  auto loop = LoopOp::create(builder, builder.getUnknownLoc(), TypeRange(),
                             builder.getStringAttr("l"));
  loop.setUnrollLevelAttr(UnrollLevelAttr::get(&context, 2));
  // A dictionary attribute is sorted by name, so the label prints before the unroll level
  // regardless of the order in which they were set.
  EXPECT_EQ(printed(loop->getPropertiesAsAttribute()),
            "{label = \"l\", unrollLevel = #hlcf<unroll_level 2>}");
  struct Case {
    Attribute props;
    const char *error;
  };
  // Two ways to fail: the input is not a dictionary at all, or it is one whose label is an integer
  // instead of a string. Each gives exactly one error.
  for (const Case &c :
       {Case{builder.getI64IntegerAttr(1),
             "expected DictionaryAttr to set properties"},
        Case{builder.getDictionaryAttr(
                 builder.getNamedAttr("label", builder.getI64IntegerAttr(3))),
             "Invalid attribute `label` in property conversion: 3 : i64"}}) {
    std::vector<std::string> errors = collectErrors(context, [&] {
      // The conversion reports through the callback, which opens a diagnostic at a location;
      // collectErrors picks it up because the call runs inside it.
      EXPECT_TRUE(failed(loop->setPropertiesFromAttribute(
          c.props, [&] { return emitError(builder.getUnknownLoc()); })));
    });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.error);
  }
  // Any unroll request converts; verification judges it.
  EXPECT_TRUE(succeeded(loop->setPropertiesFromAttribute(
      builder.getDictionaryAttr(
          builder.getNamedAttr("unrollLevel", builder.getArrayAttr({}))),
      nullptr)));
  // An empty array has no meaning as a level, yet it is stored as given. Code that reads the level
  // before verification therefore has to cope with arbitrary attributes. The error callback above
  // may be null because this conversion has nothing to report.
  EXPECT_EQ(loop.getUnrollLevelAttr(), builder.getArrayAttr({}));
  auto cond =
      Testing::ConstantOp::create(builder, builder.getUnknownLoc(),
                                  llvm::cast<TypedAttr>(scalarBool(true)));
  auto ifOp = IfOp::create(builder, builder.getUnknownLoc(), cond);
  std::vector<std::string> errors = collectErrors(context, [&] {
    // An if has no properties to set, so even an empty dictionary is refused.
    EXPECT_TRUE(failed(
        ifOp->setPropertiesFromAttribute(builder.getDictionaryAttr({}), [&] {
          return emitError(builder.getUnknownLoc());
        })));
  });
  ASSERT_EQ(errors.size(), 1u);
  // MLIR 22's text for an operation without properties.
  EXPECT_EQ(errors[0], "this operation does not support properties");
}

// Uses a context of its own, because the fixture loads further dialects that would hide a
// dependency. If the dialect starts to load another one, the list below grows and this test fails.
TEST(HLCFDialectContextTest, LoadingTheDialectLoadsNothingElse) {
  DialectRegistry registry;
  registry.insert<HLCFDialect>();
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  auto *dialect = context.getOrLoadDialect<HLCFDialect>();
  std::vector<std::string> loaded;
  for (Dialect *each : context.getLoadedDialects())
    loaded.push_back(each->getNamespace().str());
  // Sorted so that the comparison does not depend on the order in which the context lists its
  // dialects.
  llvm::sort(loaded);
  EXPECT_EQ(loaded, (std::vector<std::string>{"builtin", "hlcf"}));
  // No dialect interfaces: attributes travel in bytecode as text.
  EXPECT_FALSE(dialect->getRegisteredInterface<BytecodeDialectInterface>());
  EXPECT_FALSE(dialect->getRegisteredInterface<OpAsmDialectInterface>());
  // Among its operations, the branches and open loops.
  std::vector<std::string> ops;
  // The context lists the operations of its dialects together, builtin ones included, so they are
  // filtered by dialect. The check below looks for five names and leaves room for others.
  for (RegisteredOperationName name : context.getRegisteredOperations())
    if (&name.getDialect() == dialect)
      ops.push_back(name.getStringRef().str());
  for (const char *name :
       {"hlcf.break", "hlcf.continue", "hlcf.if", "hlcf.loop", "hlcf.yield"})
    EXPECT_NE(llvm::find(ops, name), ops.end()) << name;
}

//===----------------------------------------------------------------------===//
// Parsing without the core dialect
//===----------------------------------------------------------------------===//

TEST(HLCFDialectContextTest, ConditionsNeedTheCoreDialect) {
  // Only hlcf and the stand-ins: the condition's type cannot be built.
  DialectRegistry registry;
  registry.insert<HLCFDialect>();
  Testing::registerTestHLCFDialect(registry);
  MLIRContext context(registry, MLIRContext::Threading::DISABLED);
  // The condition comes from the unregistered "test.cond"; without this, the parser would complain
  // about that operation instead of the missing dialect.
  context.allowUnregisteredDialects();
  context.loadAllAvailableDialects();
  ASSERT_FALSE(context.getLoadedDialect("brox"));
  std::vector<std::string> errors = collectErrors(context, [&] {
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
        R"(
          %c = "test.cond"() : () -> i1
          hlcf.if %c {
            hlcf.yield
          } else {
            hlcf.yield
          }
        )",
        &context);
    EXPECT_FALSE(module);
  });
  // A single error is expected, and it has to name the missing dialect, so that the reader learns
  // what to load. The rest of the wording is left open.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'brox' dialect"), std::string::npos) << errors[0];
}

} // namespace
