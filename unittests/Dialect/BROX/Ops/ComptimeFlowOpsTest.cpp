//===- ComptimeFlowOpsTest.cpp - Compile-time control flow ----------------===//
//
// Builders, declaration and parameter queries, control-flow answers,
// properties, concrete interpretation and stored bytecode of the
// compile-time if and loop with their terminators.
//
//===----------------------------------------------------------------------===//

#include "BROXOpsTestSupport.h"

#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/InertInterpreterState.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "llvm/Support/MemoryBuffer.h"

#include <optional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Testing::BROXOpsTest;

namespace {

/// A loop that carries one value, with an if in its body that continues or
/// passes to the else region, and a break after it.
constexpr llvm::StringLiteral kLoop = R"(
  %a = "test.value"() : () -> i32
  %r = brox.param.for it : i32 in :i32 0
   has_next :!brox.generator<(i32) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(i32) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(i32) -> i32> #brox.symbol.constant<@next> : !brox.generator<(i32) -> i32> (%v = %a : i32) -> i32 {
    brox.param.if <true> {
      brox.param.for.continue %v : i32
    } else {
      brox.param.for.goto.else
    }
    brox.param.for.break %v : i32
  } else {
    brox.param.yield %a : i32
  } {bodyIsolated}
)";

// Shared fixture for the tests below. Its helpers append ops with empty regions to one module,
// which is enough for builders, property access and declaration queries. Tests that need
// terminators, block arguments or nested bodies parse kLoop into a module of their own instead.
// Helpers and tests share the context and the location, and since attributes are uniqued in the
// context, two calls of hasNext() or decl("it") compare equal.
class ComptimeFlowOpsTest : public BROXOpsTest {
protected:
  ComptimeFlowOpsTest() : loc(UnknownLoc::get(&context)) {
    // "test.value" belongs to no registered dialect, so without this neither value() could create
    // it nor parseModule() accept kLoop. It has to come before any test body runs.
    context.allowUnregisteredDialects();
    module = ModuleOp::create(loc);
  }

  TypedAttr scalarBool(bool value) {
    return SIMDAttr::getScalarBool(&context, value);
  }
  /// A function value named `name` of the generator type `type`.
  TypedAttr funcValue(llvm::StringRef name, llvm::StringRef type) {
    // The concatenation builds a Twine out of temporaries, so it is turned into a string within
    // the same expression. With the name "more" the text begins with #brox.symbol.constant<@more>
    // and ends with the type.
    std::string text = ("#brox.symbol.constant<@" + name + "> : " + type).str();
    // A text that does not parse gives a null attribute, which this cast does not accept. A
    // mistake in the name or type therefore shows up here and not in a later comparison.
    return llvm::cast<TypedAttr>(parseAttribute(text, &context));
  }
  TypedAttr hasNext() {
    return funcValue("more", "!brox.generator<(i32) -> !brox.scalar<bool>>");
  }
  TypedAttr getNextIter() {
    return funcValue("next", "!brox.generator<(i32) -> i32>");
  }
  ParamDeclAttr decl(llvm::StringRef name) {
    return ParamDeclAttr::get(name, IntegerType::get(&context, 32));
  }
  TypedAttr initial() {
    return IntegerAttr::get(IntegerType::get(&context, 32), 0);
  }

  // The insertion point is the end of the module body, so ops from successive calls line up in
  // creation order and a value made first can be an operand of an op made later.
  OpBuilder builder() { return OpBuilder::atBlockEnd(module->getBody()); }

  /// A value of type `type` from an unregistered op.
  Value value(Type type) {
    OpBuilder b = builder();
    OperationState state(loc, "test.value");
    state.addTypes(type);
    return b.create(state)->getResult(0);
  }

  // The operand types double as the result types: one i32 operand gives a loop with one i32
  // result, and no operands give a loop without results. Both regions stay without blocks, so
  // callers must not ask for the front block of either.
  ParamForOp makeLoop(ValueRange operands = {}) {
    OpBuilder b = builder();
    return ParamForOp::create(b, loc, operands.getTypes(), initial(), hasNext(),
                              getNextIter(), decl("it"), operands);
  }

  // The condition is true in each op made here. Result types can be requested, but no terminator
  // supplies values for them because both regions are empty.
  ParamIfOp makeIf(TypeRange results = {}) {
    OpBuilder b = builder();
    return ParamIfOp::create(b, loc, results, scalarBool(true));
  }

  // Location has no null state, so it is set in the initializer list, whereas the module reference
  // can start empty and be filled in the constructor body.
  Location loc;
  // Owns every op the helpers create. As a member of the derived class it is destroyed before the
  // context of the base class, which the ops still need while they are erased.
  OwningOpRef<ModuleOp> module;
};

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

TEST_F(ComptimeFlowOpsTest,
       IfBuildersStoreTheConditionAndSetFlagsOnlyWhenTrue) {
  OpBuilder b = builder();
  ParamIfOp plain = ParamIfOp::create(b, loc, scalarBool(false));
  EXPECT_EQ(plain.getCondAttr(), scalarBool(false));
  EXPECT_EQ(plain->getNumResults(), 0u);
  EXPECT_EQ(plain->getNumOperands(), 0u);
  // The builder adds the two regions but no entry block. Code that fills a branch has to create
  // the block itself.
  EXPECT_TRUE(plain.getThenRegion().empty());
  EXPECT_TRUE(plain.getElseRegion().empty());
  EXPECT_FALSE(plain.getThenIsolatedAttr());
  EXPECT_FALSE(plain.getElseIsolatedAttr());

  struct Case {
    bool thenIsolated, elseIsolated;
  };
  // All four combinations are tried so that a builder that swaps the two flags, or derives one
  // from the other, fails in the mixed cases.
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true},
                 Case{true, true}}) {
    Type i1 = b.getI1Type();
    // Two results of different types go through the overload with flags. The region count must
    // remain two whatever the number of results.
    ParamIfOp op =
        ParamIfOp::create(b, loc, TypeRange{i1, b.getIndexType()},
                          scalarBool(true), c.thenIsolated, c.elseIsolated);
    EXPECT_EQ(op->getNumResults(), 2u);
    EXPECT_EQ(op->getNumRegions(), 2u);
    // A false flag is absent, not a stored false.
    EXPECT_EQ(static_cast<bool>(op.getThenIsolatedAttr()), c.thenIsolated);
    EXPECT_EQ(static_cast<bool>(op.getElseIsolatedAttr()), c.elseIsolated);
  }
}

TEST_F(ComptimeFlowOpsTest, LoopBuildersTakeOperandsAndFlags) {
  OpBuilder b = builder();
  ParamForOp bare = ParamForOp::create(b, loc, initial(), hasNext(),
                                       getNextIter(), decl("it"));
  EXPECT_EQ(bare->getNumOperands(), 0u);
  EXPECT_EQ(bare->getNumResults(), 0u);
  EXPECT_EQ(bare.getInitialAttr(), initial());
  EXPECT_EQ(bare.getHasNextAttr(), hasNext());
  EXPECT_EQ(bare.getGetNextIterAttr(), getNextIter());
  EXPECT_EQ(bare.getParamDeclAttr(), decl("it"));
  EXPECT_FALSE(bare.getBodyIsolatedAttr());
  EXPECT_FALSE(bare.getElseIsolatedAttr());
  EXPECT_TRUE(bare.getBody().empty());
  EXPECT_TRUE(bare.getElseRegion().empty());

  // This value is created in the module ahead of the loop, so it dominates its use as the loop's
  // operand.
  Value a = value(b.getI32Type());
  b.setInsertionPointToEnd(module->getBody());
  // The two flags get different values on purpose: with false for the body and true for the else
  // region, exchanged arguments would make both flag checks below fail.
  ParamForOp full = ParamForOp::create(
      b, loc, TypeRange{a.getType()}, initial(), hasNext(), getNextIter(),
      decl("it"), ValueRange{a}, /*bodyIsolated=*/false,
      /*elseIsolated=*/true);
  EXPECT_EQ(full.getOperands().size(), 1u);
  EXPECT_EQ(full->getResultTypes(), TypeRange{a.getType()});
  EXPECT_FALSE(full.getBodyIsolatedAttr());
  EXPECT_TRUE(full.getElseIsolatedAttr());
}

TEST_F(ComptimeFlowOpsTest, TerminatorBuildersStartWithoutOperands) {
  OpBuilder b = builder();
  // The named location differs from the unknown location in loc, so the two location checks below
  // can tell whether the overload without a location argument really takes it from the builder.
  ImplicitLocOpBuilder implicit(NameLoc::get(b.getStringAttr("here")), b);
  EXPECT_EQ(ParamForBreakOp::create(b, loc)->getNumOperands(), 0u);
  EXPECT_EQ(ParamForContinueOp::create(b, loc)->getNumOperands(), 0u);
  EXPECT_EQ(ParamForGotoElseOp::create(b, loc)->getNumOperands(), 0u);
  EXPECT_EQ(ParamYieldOp::create(b, loc)->getNumOperands(), 0u);
  EXPECT_EQ(ParamForBreakOp::create(implicit)->getLoc(), implicit.getLoc());
  EXPECT_EQ(ParamForContinueOp::create(implicit)->getLoc(), implicit.getLoc());
  Value v = value(b.getI1Type());
  b.setInsertionPointToEnd(module->getBody());
  // Operands are optional at build time. The overload with a value range stores them in order, and
  // the terminator is placed straight in the module because nothing here runs the verifier.
  ParamYieldOp yield = ParamYieldOp::create(b, loc, ValueRange{v});
  EXPECT_EQ(yield->getOperand(0), v);
}

//===----------------------------------------------------------------------===//
// Declaration queries
//===----------------------------------------------------------------------===//

TEST_F(ComptimeFlowOpsTest, IsolationFlagsFollowTheirRegion) {
  // Pairs a region number with the property that records its isolation. Region 0 is the then
  // region of the if and the body of the loop; region 1 is the else region of both.
  struct Case {
    const char *op;
    unsigned region;
    const char *flag;
  };
  for (Case c :
       {Case{"if", 0, "thenIsolated"}, Case{"if", 1, "elseIsolated"},
        Case{"for", 0, "bodyIsolated"}, Case{"for", 1, "elseIsolated"}}) {
    SCOPED_TRACE(std::string(c.op) + " region " + std::to_string(c.region));
    // A new op is made for each case, so both flags start out absent and nothing carries over from
    // the previous round.
    Operation *op = std::string(c.op) == "if" ? makeIf().getOperation()
                                              : makeLoop().getOperation();
    auto declOp = llvm::cast<DeclInterface>(op);
    EXPECT_FALSE(declOp.isIsolatedFromAbove(0));
    EXPECT_FALSE(declOp.isIsolatedFromAbove(1));
    declOp.notifyKnownIsolatedFromAbove(c.region);
    EXPECT_TRUE(declOp.isIsolatedFromAbove(c.region));
    // With two regions, 1 - region names the other one: 0 gives 1 and 1 gives 0. Marking one
    // region must not mark its neighbour.
    EXPECT_FALSE(declOp.isIsolatedFromAbove(1 - c.region));
    // The flag is the unit property of that region, and only that one.
    auto dict = llvm::cast<DictionaryAttr>(op->getPropertiesAsAttribute());
    EXPECT_TRUE(llvm::isa_and_present<UnitAttr>(dict.get(c.flag)));
    // The dictionary also holds the condition or the loop's initial value, functions and
    // declaration. Counting only unit attributes singles out the isolation flags among them.
    unsigned flags = 0;
    for (NamedAttribute entry : dict)
      flags += llvm::isa<UnitAttr>(entry.getValue());
    EXPECT_EQ(flags, 1u);
  }
}

TEST_F(ComptimeFlowOpsTest, FlagSettersClearWithFalse) {
  ParamForOp loop = makeLoop();
  // Both flags are set before one is cleared, so the checks show that clearing removes just its
  // own property and leaves the else flag in place.
  loop.setBodyIsolated(true);
  loop.setElseIsolated(true);
  loop.setBodyIsolated(false);
  EXPECT_FALSE(loop.getBodyIsolatedAttr());
  EXPECT_TRUE(loop.getElseIsolatedAttr());
  ParamIfOp branch = makeIf();
  branch.setThenIsolated(true);
  branch.setThenIsolated(false);
  EXPECT_FALSE(branch.getThenIsolatedAttr());
  // The interface answer is read from the same property, so after clearing the flag the region
  // counts as not isolated again.
  EXPECT_FALSE(llvm::cast<DeclInterface>(*branch).isIsolatedFromAbove(0));
}

TEST_F(ComptimeFlowOpsTest, UnknownRegionNumbersStopTheProcess) {
  // Regions are numbered 0 and 1, so 2 is the first number out of range. The statement of a death
  // test runs in a child process, so the op it creates does not end up in this process's module.
  EXPECT_DEATH(llvm::cast<DeclInterface>(*makeIf()).isIsolatedFromAbove(2),
               "unknown region number");
  EXPECT_DEATH(
      llvm::cast<DeclInterface>(*makeLoop()).notifyKnownIsolatedFromAbove(2),
      "unknown region number");
}

TEST_F(ComptimeFlowOpsTest, LoopVariableComesFromThePropertyAndOutlivesTheOp) {
  ParamForOp loop = makeLoop();
  // A discardable attribute whose name sorts after every inherent one, and
  // which is itself a declaration, must not be taken for the loop variable.
  loop->setDiscardableAttr("zzz", decl("other"));
  // This is a view and not a copy, which is why the test can use it below to check how long the
  // storage lives. getAllParams() in contrast returns a vector of its own.
  ArrayRef<ParamDeclAttr> inputs =
      llvm::cast<DeclInterface>(*loop).getInputParams();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs.front(), decl("it"));
  SmallVector<ParamDeclAttr, 6> all =
      llvm::cast<DeclInterface>(*loop).getAllParams();
  EXPECT_EQ(ArrayRef<ParamDeclAttr>(all), inputs);

  // The view belongs to the context: it stays valid once the op is gone.
  loop->erase();
  // The size is asserted again before front() is used, so that a view that came back empty would
  // stop the test instead of being indexed.
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs.front(), decl("it"));
  EXPECT_EQ(inputs.front().getName().getValue(), "it");
}

TEST_F(ComptimeFlowOpsTest, IfDeclaresNoParameter) {
  auto declOp = llvm::cast<DeclInterface>(*makeIf());
  EXPECT_TRUE(declOp.getInputParams().empty());
  EXPECT_TRUE(declOp.getAllParams().empty());
}

TEST_F(ComptimeFlowOpsTest, ParamOpAnswers) {
  // The value gives the loop one operand and hence one result, so the result type scan below has
  // something to find for the loop and nothing for the if.
  Value a = value(IntegerType::get(&context, 32));
  for (Operation *op :
       {makeIf().getOperation(), makeLoop(ValueRange{a}).getOperation()}) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    auto paramOp = llvm::cast<ParamOpInterface>(op);
    // One counter serves all the callbacks, so a final zero proves that none of the three walks
    // reported anything. This holds for the loop too: its variable is found through
    // getInputParams(), not through walkDeclarations().
    unsigned visited = 0;
    paramOp.walkDeclarations([&](ParamDeclAttr) { ++visited; });
    paramOp.walkDefinitions(
        [&](ParamDeclAttr, const ParamDefValue &) { ++visited; });
    paramOp.collectParameterUsesBelow([&](Attribute) { ++visited; },
                                      [&](Type) { ++visited; });
    EXPECT_EQ(visited, 0u);
    EXPECT_TRUE(paramOp.isImplicitlyParametric());
    paramOp.renameDeclarations({});

    // The default scan sees the whole dictionary, properties included,
    // and the result types.
    std::vector<Attribute> attrs;
    std::vector<Type> types;
    // For the loop this yields one attribute, the dictionary as a whole, and one type, i32. For
    // the if it yields its dictionary and no type. The nested attributes are not handed out one by
    // one.
    paramOp.collectParameterUses([&](Attribute attr) { attrs.push_back(attr); },
                                 [&](Type type) { types.push_back(type); });
    EXPECT_EQ(attrs, std::vector<Attribute>{op->getAttrDictionary()});
    EXPECT_EQ(types, std::vector<Type>(op->getResultTypes().begin(),
                                       op->getResultTypes().end()));
  }
}

//===----------------------------------------------------------------------===//
// Control flow
//===----------------------------------------------------------------------===//

/// A target as text: "region #k (n values)" or "exit (n values)".
static std::string describe(const HLCF::ControlFlowTarget &target) {
  // The target holds a region number, or is empty when control leaves the op. A continue with one
  // value reads "region #0 (1 values)" and a break with one value reads "exit (1 values)".
  std::string where = target.target
                          ? "region #" + std::to_string(*target.target)
                          : std::string("exit");
  return where + " (" + std::to_string(target.forwardedValues.size()) +
         " values)";
}

TEST_F(ComptimeFlowOpsTest, EntryTargets) {
  OwningOpRef<ModuleOp> parsed = parseModule(kLoop);
  ASSERT_TRUE(parsed);
  auto loop = firstOf<ParamForOp>(*parsed);
  auto branch = firstOf<ParamIfOp>(*parsed);

  SmallVector<HLCF::ControlFlowTarget> targets;
  // The list of constants has one entry per operand. The loop has the single operand %a, which has
  // no constant value, so its entry is null.
  llvm::cast<HLCF::ControlFlowNode>(*loop).getEntryTargets({Attribute()},
                                                           targets);
  // Entering the loop leads to the body alone. The else region is not an entry target; it is
  // reached from inside the body through the goto.else terminator.
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(describe(targets[0]), "region #0 (1 values)");
  EXPECT_EQ(targets[0].forwardedValues, loop.getOperands());

  // Both branches are entries even though the condition is a constant.
  targets.clear();
  llvm::cast<HLCF::ControlFlowNode>(*branch).getEntryTargets({}, targets);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(describe(targets[0]), "region #0 (0 values)");
  EXPECT_EQ(describe(targets[1]), "region #1 (0 values)");
}

TEST_F(ComptimeFlowOpsTest, EntryArguments) {
  OwningOpRef<ModuleOp> parsed = parseModule(kLoop);
  ASSERT_TRUE(parsed);
  auto loop = llvm::cast<HLCF::ControlFlowNode>(*firstOf<ParamForOp>(*parsed));
  auto branch = llvm::cast<HLCF::ControlFlowNode>(*firstOf<ParamIfOp>(*parsed));
  // An empty target asks for what the op receives on exit, which is its results. A number asks for
  // the block arguments of that region. The expected ranges are views into the parsed module,
  // which must outlive the cases.
  struct Case {
    HLCF::ControlFlowNode node;
    std::optional<unsigned> target;
    ValueRange expected;
  };
  // Taking the front block of each region is valid here only because the loop was parsed with both
  // regions filled. A loop from makeLoop() has no block to take.
  ParamForOp loopOp = llvm::cast<ParamForOp>(*loop);
  // In kLoop the body has the one argument %v, while the else region and both branches of the if
  // have none. The if has no results either, so each of its expected ranges is empty.
  for (Case c :
       {Case{loop, std::nullopt, loop->getResults()},
        Case{loop, 0u, loopOp.getBody().front().getArguments()},
        Case{loop, 1u, loopOp.getElseRegion().front().getArguments()},
        Case{branch, std::nullopt, branch->getResults()},
        Case{branch, 0u, ValueRange()}, Case{branch, 1u, ValueRange()}}) {
    EXPECT_EQ(c.node.getEntryArguments(c.target), c.expected)
        << c.node->getName().getStringRef().str() << " "
        << (c.target ? std::to_string(*c.target) : "exit");
  }

  // A region without a block receives nothing.
  EXPECT_TRUE(llvm::cast<HLCF::ControlFlowNode>(*makeLoop())
                  .getEntryArguments(1u)
                  .empty());
}

TEST_F(ComptimeFlowOpsTest, TerminatorsServeTheirNodes) {
  OwningOpRef<ModuleOp> parsed = parseModule(kLoop);
  ASSERT_TRUE(parsed);
  Operation *loop = firstOf<ParamForOp>(*parsed);
  Operation *branch = firstOf<ParamIfOp>(*parsed);
  // The first op of the parsed module is the "test.value" that defines %a. It serves as a
  // candidate that is neither a loop nor an if.
  Operation *other = &parsed->getBody()->front();
  struct Case {
    Operation *terminator;
    std::string target;
    // Which candidates it serves: the loop, the if, anything else, null.
    bool servesLoop, servesIf;
  };
  // Continue goes back to the body with its value, break and yield leave with theirs, and
  // goto.else enters region 1 with nothing. Only yield accepts both kinds of node, since it ends
  // the regions of either op.
  for (const Case &c :
       {Case{firstOf<ParamForContinueOp>(*parsed), "region #0 (1 values)", true,
             false},
        Case{firstOf<ParamForBreakOp>(*parsed), "exit (1 values)", true, false},
        Case{firstOf<ParamForGotoElseOp>(*parsed), "region #1 (0 values)", true,
             false},
        Case{firstOf<ParamYieldOp>(*parsed), "exit (1 values)", true, true}}) {
    SCOPED_TRACE(c.terminator->getName().getStringRef().str());
    auto term = llvm::cast<HLCF::ControlFlowTerminator>(c.terminator);
    // The candidate's kind decides, not the nesting. The continue sits inside the if but serves
    // only the loop, and the only yield sits in the loop's else region yet still accepts the if.
    EXPECT_EQ(term.isParentNode(loop), c.servesLoop);
    EXPECT_EQ(term.isParentNode(branch), c.servesIf);
    EXPECT_FALSE(term.isParentNode(other));
    EXPECT_FALSE(term.isParentNode(nullptr));

    // Value-initialised entries are null attributes, one for each operand, so the targets are
    // computed without any known constants.
    SmallVector<Attribute> constants(c.terminator->getNumOperands());
    SmallVector<HLCF::ControlFlowTarget> targets;
    term.getBranchTargets(constants, targets);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(describe(targets[0]), c.target);
    EXPECT_EQ(targets[0].forwardedValues, c.terminator->getOperands());
  }
}

TEST_F(ComptimeFlowOpsTest, LoopAndItsValueExitsTakeVariants) {
  OwningOpRef<ModuleOp> parsed = parseModule(kLoop);
  ASSERT_TRUE(parsed);
  auto loop = firstOf<ParamForOp>(*parsed);
  Value a = loop.getOperands().front();
  // The value is appended to the loop's operands, taking the count from one to two. The body does
  // not gain its matching argument until the next call.
  llvm::cast<HLCF::ControlFlowNode>(*loop).insertVariants(ValueRange{a});
  EXPECT_EQ(loop->getNumOperands(), 2u);
  // The new block argument is appended after %v and returned. Existing argument positions stay as
  // they are, so uses of %v by index remain correct.
  Value arg = llvm::cast<HLCF::ControlFlowNode>(*loop).insertArgumentToRegion(
      loc, a.getType(), 0, loop.getBody());
  EXPECT_EQ(loop.getBody().front().getNumArguments(), 2u);
  EXPECT_EQ(loop.getBody().front().getArguments().back(), arg);
  // These are the terminators that carry values, and each gains exactly one operand. The goto.else
  // is left out because it refuses, as the next test shows.
  for (Operation *exit : {firstOf<ParamForContinueOp>(*parsed).getOperation(),
                          firstOf<ParamForBreakOp>(*parsed).getOperation(),
                          firstOf<ParamYieldOp>(*parsed).getOperation()}) {
    unsigned before = exit->getNumOperands();
    llvm::cast<HLCF::ControlFlowTerminator>(exit).insertVariants(ValueRange{a});
    EXPECT_EQ(exit->getNumOperands(), before + 1);
  }
}

TEST_F(ComptimeFlowOpsTest, IfAndGotoElseRefuseVariantsWithAnError) {
  OwningOpRef<ModuleOp> parsed = parseModule(kLoop);
  ASSERT_TRUE(parsed);
  Value a = firstOf<ParamForOp>(*parsed).getOperands().front();
  auto branch = firstOf<ParamIfOp>(*parsed);
  auto gotoElse = firstOf<ParamForGotoElseOp>(*parsed);

  // Errors are collected in the order in which they are emitted, so the first belongs to the if
  // and the second to the goto.else. Each call reports one error and changes nothing.
  std::vector<std::string> errors = Testing::collectErrors(context, [&] {
    llvm::cast<HLCF::ControlFlowNode>(*branch).insertVariants(ValueRange{a});
    llvm::cast<HLCF::ControlFlowTerminator>(*gotoElse).insertVariants(
        ValueRange{a});
  });
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0],
            "'brox.param.if' op cannot take 1 loop-carried values; a "
            "compile-time if has no operands; carry the values through the "
            "enclosing loop instead");
  EXPECT_EQ(errors[1],
            "'brox.param.for.goto.else' op cannot take 1 loop-carried values; "
            "replace it by the contents of the loop's else region before "
            "promoting memory to values");
  // Nothing was half rewritten: both ops still verify.
  EXPECT_EQ(branch->getNumOperands(), 0u);
  EXPECT_EQ(gotoElse->getNumOperands(), 0u);
  EXPECT_TRUE(succeeded(verify(*parsed)));

  // No values, nothing to refuse.
  errors = Testing::collectErrors(context, [&] {
    // An empty range has to pass silently, so a caller may run this over every node without first
    // checking whether there are values to carry.
    llvm::cast<HLCF::ControlFlowNode>(*branch).insertVariants({});
  });
  EXPECT_TRUE(errors.empty());
}

//===----------------------------------------------------------------------===//
// Interpretation
//===----------------------------------------------------------------------===//

TEST_F(ComptimeFlowOpsTest, ConcreteInterpretationRefusesParametricOps) {
  OwningOpRef<ModuleOp> parsed = parseModule(kLoop);
  ASSERT_TRUE(parsed);
  Testing::InertInterpreterState state(&context, TargetInfoAttr());
  // The goto.else is absent from this list because it does not implement the interface at all,
  // which is checked after the loop.
  std::vector<Operation *> ops = {
      firstOf<ParamForOp>(*parsed), firstOf<ParamIfOp>(*parsed),
      firstOf<ParamYieldOp>(*parsed), firstOf<ParamForBreakOp>(*parsed),
      firstOf<ParamForContinueOp>(*parsed)};
  for (Operation *op : ops) {
    std::string name = op->getName().getStringRef().str();
    SCOPED_TRACE(name);
    OpBytecodeGenerator generator = getBytecodeGenerator(op);
    EXPECT_EQ(generator.payloadSize, 0u);
    // A generator may leave hooks empty. These ops need no payload and have no compile step, but
    // both interpret hooks must be present so that running the op gives a readable error. Only the
    // concrete one is called here.
    EXPECT_FALSE(generator.compile);
    EXPECT_FALSE(generator.parametric_compile);
    ASSERT_TRUE(generator.interpret);
    ASSERT_TRUE(generator.parametric_interpret);
    // One null attribute per operand is enough, because the hook fails without producing a value.
    SmallVector<Attribute> operands(op->getNumOperands());
    ErrorTreeOrSuccess ran = generator.interpret(op, operands, nullptr, state);
    // The result converts to true on success and to false when it holds an error, so the error may
    // be taken only after this check. For the if the message is "cannot interpret brox.param.if in
    // concrete code".
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.takeError().getMessage(),
              "cannot interpret " + name + " in concrete code");
  }
  // The else exit is replaced before anything runs: no hooks at all.
  EXPECT_FALSE(llvm::isa<BytecodeInterpreterOpInterface>(
      firstOf<ParamForGotoElseOp>(*parsed).getOperation()));
}

//===----------------------------------------------------------------------===//
// Properties
//===----------------------------------------------------------------------===//

TEST_F(ComptimeFlowOpsTest, PropertiesFromDictionary) {
  ParamForOp::Properties properties;
  auto emit = [&] { return emitError(loc); };
  std::vector<std::string> errors = Testing::collectErrors(context, [&] {
    // Anything but a dictionary is refused before a field is looked at, here a plain string.
    EXPECT_TRUE(failed(ParamForOp::setPropertiesFromAttr(
        properties, StringAttr::get(&context, "x"), emit)));
  });
  EXPECT_EQ(errors, std::vector<std::string>{
                        "expected DictionaryAttr to set properties"});

  // A wrong kind stops the conversion at once; earlier fields stay.
  Builder b(&context);
  // The flag is valid and is converted first, hasNext has the wrong kind and fails, and initial is
  // valid but is not reached. That is why the flag is set afterwards and initial is still null.
  DictionaryAttr wrong =
      b.getDictionaryAttr({b.getNamedAttr("bodyIsolated", b.getUnitAttr()),
                           b.getNamedAttr("hasNext", b.getUnitAttr()),
                           b.getNamedAttr("initial", initial())});
  properties = {};
  errors = Testing::collectErrors(context, [&] {
    EXPECT_TRUE(
        failed(ParamForOp::setPropertiesFromAttr(properties, wrong, emit)));
  });
  EXPECT_EQ(errors,
            std::vector<std::string>{
                "Invalid attribute `hasNext` in property conversion: unit"});
  EXPECT_TRUE(properties.bodyIsolated);
  EXPECT_FALSE(properties.initial);

  // Unknown names are ignored; missing required ones wait for the verifier.
  DictionaryAttr partial =
      b.getDictionaryAttr({b.getNamedAttr("initial", initial()),
                           b.getNamedAttr("unrelated", b.getUnitAttr())});
  // A failed conversion leaves its partial result behind, so the struct is cleared before reuse.
  // Otherwise bodyIsolated from the attempt above would still be set.
  properties = {};
  EXPECT_TRUE(
      succeeded(ParamForOp::setPropertiesFromAttr(properties, partial, emit)));
  EXPECT_EQ(properties.initial, initial());
  EXPECT_FALSE(properties.paramDecl);

  // No property set: no dictionary at all.
  EXPECT_FALSE(ParamForOp::getPropertiesAsAttr(&context, {}));
  EXPECT_FALSE(ParamIfOp::getPropertiesAsAttr(&context, {}));
}

TEST_F(ComptimeFlowOpsTest, PropertiesCompareAndHashByAttribute) {
  // The three loops are built alike, so the flag set on the third is the only property in which it
  // differs from the others.
  ParamForOp first = makeLoop(), second = makeLoop(), flagged = makeLoop();
  flagged.setElseIsolated(true);
  auto equal = [](ParamForOp a, ParamForOp b) {
    return a.getProperties() == b.getProperties();
  };
  EXPECT_TRUE(equal(first, second));
  // Equal properties must hash equally, or equivalent ops would be missed in hashed lookups. The
  // hash of the flagged loop is not compared, because different properties are allowed to collide.
  EXPECT_EQ(ParamForOp::computePropertiesHash(first.getProperties()),
            ParamForOp::computePropertiesHash(second.getProperties()));
  EXPECT_FALSE(equal(first, flagged));
  EXPECT_TRUE(OperationEquivalence::isEquivalentTo(
      first, second, OperationEquivalence::IgnoreLocations));
  // Op equivalence includes the properties, so the one flag is enough to keep two otherwise equal
  // loops from being treated as the same op.
  EXPECT_FALSE(OperationEquivalence::isEquivalentTo(
      first, flagged, OperationEquivalence::IgnoreLocations));
}

TEST_F(ComptimeFlowOpsTest, InherentAttributesByName) {
  ParamForOp loop = makeLoop();
  // There are three possible answers. A field that is set returns its attribute, a known field
  // that is unset returns a present but null attribute, and an unknown name returns no optional at
  // all. Callers have to tell the last two apart.
  EXPECT_EQ(loop->getInherentAttr("paramDecl"),
            std::optional<Attribute>(decl("it")));
  EXPECT_EQ(loop->getInherentAttr("bodyIsolated"),
            std::optional<Attribute>(Attribute()));
  EXPECT_EQ(loop->getInherentAttr("zzz"), std::nullopt);

  // A value of the wrong kind clears the field; other names are left to
  // the discardable attributes.
  loop->setInherentAttr(StringAttr::get(&context, "paramDecl"),
                        StringAttr::get(&context, "it"));
  EXPECT_FALSE(loop.getParamDeclAttr());
  std::vector<std::string> errors =
      Testing::collectErrors(context, [&] { (void)verify(loop); });
  // Clearing the required declaration is not reported by the setter. The verifier finds it later,
  // and reports only this one error.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "'brox.param.for' op requires attribute 'paramDecl'");

  // The terminators have no properties, as MLIR treats such ops.
  OpBuilder b = builder();
  ParamYieldOp yield = ParamYieldOp::create(b, loc);
  EXPECT_FALSE(yield->getPropertiesAsAttribute());
  // The fallback makes both forms of "nothing there" pass, a missing optional as well as a present
  // null attribute.
  EXPECT_FALSE(yield->getInherentAttr("cond").value_or(Attribute()));
  errors = Testing::collectErrors(context, [&] {
    // Even an empty dictionary is refused, since the op has no property storage to convert it
    // into.
    EXPECT_TRUE(failed(yield->setPropertiesFromAttribute(
        DictionaryAttr::get(&context), [&] { return yield->emitError(); })));
  });
  EXPECT_EQ(errors, std::vector<std::string>{
                        "this operation does not support properties"});
}

TEST_F(ComptimeFlowOpsTest, InherentConstraintTexts) {
  // The texts that the generic form cannot reach, since the conversion
  // already refuses a value of the wrong kind.
  struct Case {
    // The op name selects which static verifier runs, and the attribute is then handed to it
    // directly, without building an op or converting properties.
    OperationName name;
    const char *attribute;
    Attribute value;
    std::string expected;
  };
  OperationName loopName(ParamForOp::getOperationName(), &context);
  OperationName ifName(ParamIfOp::getOperationName(), &context);
  Builder b(&context);
  // The element type is right but there are two elements, so this value checks that the condition
  // must be a scalar and not just any SIMD of bools.
  TypedAttr wideBool = llvm::cast<TypedAttr>(parseAttribute(
      "#brox<simd <true, false>> : !brox.simd<2, bool>", &context));
  // Several values are near misses. The i32 zero is typed but is no generator, a builtin bool has
  // type i1 and not the scalar bool type, and a true bool is not a unit attribute even though it
  // may read like a set flag.
  for (const Case &c :
       {Case{loopName, "initial", b.getUnitAttr(),
             "attribute 'initial' failed to satisfy constraint: TypedAttr "
             "instance"},
        Case{loopName, "hasNext", initial(),
             "attribute 'hasNext' failed to satisfy constraint: TypedAttr "
             "instance BROX GeneratorType wrapping a FuncType"},
        Case{loopName, "paramDecl", b.getStringAttr("it"),
             "attribute 'paramDecl' failed to satisfy constraint: Parameter "
             "declaration"},
        Case{ifName, "cond", b.getBoolAttr(true),
             "attribute 'cond' failed to satisfy constraint: TypedAttr "
             "instance !brox.scalar<bool>"},
        Case{ifName, "cond", wideBool,
             "attribute 'cond' failed to satisfy constraint: TypedAttr "
             "instance !brox.scalar<bool>"},
        Case{ifName, "thenIsolated", b.getBoolAttr(true),
             "attribute 'thenIsolated' failed to satisfy constraint: unit "
             "attribute"}}) {
    NamedAttrList attrs;
    // Only the attribute under test is in the list. The exact match below thus also shows that
    // this check does not complain about required attributes that are missing.
    attrs.append(c.attribute, c.value);
    std::vector<std::string> errors = Testing::collectErrors(context, [&] {
      auto emit = [&] { return emitError(loc); };
      LogicalResult checked =
          c.name == loopName
              ? ParamForOp::verifyInherentAttrs(c.name, attrs, emit)
              : ParamIfOp::verifyInherentAttrs(c.name, attrs, emit);
      // The two verifiers are static members of different op classes, so they are chosen by name
      // above and share this one expectation of failure.
      EXPECT_TRUE(failed(checked));
    });
    EXPECT_EQ(errors, std::vector<std::string>{c.expected});
  }
}

//===----------------------------------------------------------------------===//
// Bytecode
//===----------------------------------------------------------------------===//

class ComptimeFlowBytecodeTest : public ComptimeFlowOpsTest {
protected:
  // Reads the bytes back and passes the reported errors out through the parameter, replacing what
  // it held. The returned reference owns the op and is null when reading failed, so callers must
  // test it before use.
  OwningOpRef<Operation *> read(llvm::StringRef bytes,
                                std::vector<std::string> &errors) {
    auto [op, reported] = readBytecode(bytes);
    errors = std::move(reported);
    // Names from a structured binding are not moved implicitly on return, and an owning reference
    // cannot be copied, so the move has to be spelled out.
    return std::move(op);
  }
};

TEST_F(ComptimeFlowBytecodeTest, FlagsReadBackAndAbsentOnesStayAbsent) {
  OwningOpRef<ModuleOp> parsed = parseModule(kLoop);
  ASSERT_TRUE(parsed);
  // kLoop sets only the loop's body flag. With this one added, each of the two ops has one flag
  // present and one absent, so a reader that mixes up the flags or fills in absent ones is
  // noticed.
  firstOf<ParamIfOp>(*parsed).setElseIsolated(true);
  std::vector<std::string> errors;
  OwningOpRef<Operation *> back = read(bytecodeOf(*parsed), errors);
  ASSERT_TRUE(back) << (errors.empty() ? "" : errors.front());
  // This handle hides the fixture's module of the same name and does not own the op; the reference
  // above keeps it alive.
  auto module = llvm::cast<ModuleOp>(*back);
  // The printed forms cover the whole module, operands and terminators included. The checks that
  // follow pin down the flags one by one.
  EXPECT_EQ(printedOp(module), printedOp(*parsed));
  auto loop = firstOf<ParamForOp>(module);
  auto branch = firstOf<ParamIfOp>(module);
  EXPECT_TRUE(loop.getBodyIsolatedAttr());
  EXPECT_FALSE(loop.getElseIsolatedAttr());
  EXPECT_FALSE(branch.getThenIsolatedAttr());
  EXPECT_TRUE(branch.getElseIsolatedAttr());
}

TEST_F(ComptimeFlowBytecodeTest, DamagedFilesFailWithAnError) {
  OwningOpRef<ModuleOp> parsed = parseModule(kLoop);
  ASSERT_TRUE(parsed);
  // The bytes come from an intact module, so each failure below is due to the cut or the changed
  // byte and not to the input itself.
  std::string file = bytecodeOf(*parsed);
  expectEveryTruncationFails(file);
  // Damaged bytes either fail with an error or read back as IR that the
  // verifier judges; some of them must fail.
  expectDamagedBytesHandled(file);
}

} // namespace
