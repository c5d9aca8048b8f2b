//===- ParametricIREvaluatorTest.cpp - Frames of parameter values ---------===//
//
// The two stacks of the parametric evaluator and their push and pop
// discipline, copies for nested evaluation, rebinding, the store of
// replacement caches (keyed with the inherited bindings), the hooks that tie
// the interpreter's call frames to the evaluator, and compile-time calls of
// generators with the interpretation cache.
//
//===----------------------------------------------------------------------===//

#include "ParametricTestFixture.h"

#include "BROX/Elaborator/ParametricIREvaluator.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "gtest/gtest.h"

#include <string>
#include <thread>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::BROX::Testing::ParametricTestFixture;

namespace {

// Exercises an evaluator that replaces parameter references by their values and runs generators at
// compile time. Names are bound in the innermost evaluator frame with overwriteDeclBinding or
// setDeclBindings, and getReboundAttribute reads them back and fills that frame's replacement
// cache. popEvalFrame can save the cache in the elaborator, where a later evaluator that pushes
// the same region under the same values finds it. A call is opened in a fixed order, parameter
// values, evaluator frame, call frame, and closing the call frame closes all three. Tests that
// leave call frames open end them with resetExecutor.
class ParametricIREvaluatorTest : public ParametricTestFixture {
protected:
  // The concatenation builds a Twine that refers to its temporaries, so str() has to be called in
  // the same expression.
  ParamDeclAttr decl(StringRef name) {
    return cast<ParamDeclAttr>(
        parseAttr(("#brox<param.decl " + name + " : index>").str()));
  }
  TypedAttr ref(StringRef name) {
    return cast<TypedAttr>(
        parseAttr(("#brox.param.decl.ref<\"" + name + "\"> : index").str()));
  }
  /// What a caller does before a call of `callee`: a parameter-value frame,
  /// an evaluator frame, then the call frame, which the return closes.
  static void enter(ParametricIREvaluator &evaluator, Operation *caller,
                    Operation *callee) {
    evaluator.pushParamValues({}, /*newFrame=*/true, nullptr);
    // Without a region the frame has no key in the store, so this helper neither restores nor
    // saves a replacement cache.
    evaluator.pushEvalFrame(callee, nullptr, {}, 0);
    evaluator.pushFrame(caller, callee);
  }
  /// The scopes of the innermost parameter-value frame as (scope, count).
  static std::vector<std::pair<Operation *, uint64_t>>
  scopes(const ParametricIREvaluator &evaluator) {
    // An empty answer can mean no frame or a frame without scopes. Tests that care check the
    // number of frames as well.
    auto frames = evaluator.getFrameParamInfos();
    if (frames.empty())
      return {};
    return {frames.back().numParamsPerScope.begin(),
            frames.back().numParamsPerScope.end()};
  }
};

TEST_F(ParametricIREvaluatorTest, ParameterValueFramesPushAndPopByScope) {
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  Operation *first = generator("pick");
  Operation *second = generator("three");
  Operation *third = generator("plain");

  // An empty push still opens a scope; popping it leaves the frame.
  evaluator.pushParamValues({}, /*newFrame=*/true, nullptr);
  ASSERT_EQ(evaluator.getFrameParamInfos().size(), 1u);
  EXPECT_EQ(scopes(evaluator),
            (std::vector<std::pair<Operation *, uint64_t>>{{nullptr, 0}}));
  // With false as its first argument the pop removes only the innermost scope, here the one with
  // count 0, and the frame stays for further pushes.
  evaluator.popParamValues(false, nullptr, nullptr);
  EXPECT_EQ(evaluator.getFrameParamInfos().size(), 1u);
  EXPECT_TRUE(scopes(evaluator).empty());

  // Appending without a scope makes one; appending again grows it.
  evaluator.appendParamValues({index(1)}, 1, first);
  evaluator.appendParamValues({index(2), index(3)}, 1, second);
  // The scope keeps the operation that opened it: the second append passed another one, yet its
  // two values are added to the first, 1 + 2 = 3.
  EXPECT_EQ(scopes(evaluator),
            (std::vector<std::pair<Operation *, uint64_t>>{{first, 3}}));
  // With true the whole frame goes, whatever scopes it still has.
  evaluator.popParamValues(true, nullptr, nullptr);

  // Two values pushed, then three appended: one scope of five.
  evaluator.pushParamValues({index(1), index(2)}, true, first);
  evaluator.appendParamValues({index(3), index(4), index(5)}, 1, second);
  EXPECT_EQ(scopes(evaluator),
            (std::vector<std::pair<Operation *, uint64_t>>{{first, 5}}));
  EXPECT_EQ(evaluator.getFrameParamInfos().back().paramValues.size(), 5u);
  evaluator.popParamValues(true, nullptr, nullptr);

  // Popping up to the second of three scopes removes the third and the
  // second.
  evaluator.pushParamValues({index(1)}, true, first);
  evaluator.pushParamValues({index(2), index(3)}, false, second);
  evaluator.pushParamValues({index(4)}, false, third);
  // Four values are on the frame, 1 + 2 + 1. The pop ends with the named scope included, so the
  // third's value and the second's two go, and 4 - 3 = 1 is left.
  evaluator.popParamValues(false, nullptr, second);
  EXPECT_EQ(scopes(evaluator),
            (std::vector<std::pair<Operation *, uint64_t>>{{first, 1}}));
  EXPECT_EQ(evaluator.getFrameParamInfos().back().paramValues,
            (SmallVector<TypedAttr, 3>{index(1)}));

  evaluator.popParamValues(true, nullptr, nullptr);
  EXPECT_TRUE(evaluator.getFrameParamInfos().empty());
  // Without a frame, popping the frame does nothing.
  evaluator.popParamValues(true, nullptr, nullptr);
  EXPECT_TRUE(evaluator.getFrameParamInfos().empty());
}

TEST_F(ParametricIREvaluatorTest, BrokenPopsOfParameterValuesStop) {
  // The evaluator is built inside the statement, so it exists only in the child process that dies.
  // It has no parameter-value frame, and appending does not open one.
  EXPECT_DEATH(
      {
        ParametricIREvaluator evaluator(*elaborator, nullptr);
        evaluator.appendParamValues({index(1)}, 1, nullptr);
      },
      "no more frames to append to");
  // The push opened one scope. The first pop takes it, and the second finds a frame without a
  // scope, which is a mismatch of pushes and pops and stops the program.
  EXPECT_DEATH(
      {
        ParametricIREvaluator evaluator(*elaborator, nullptr);
        evaluator.pushParamValues({}, true, nullptr);
        evaluator.popParamValues(false, nullptr, nullptr);
        evaluator.popParamValues(false, nullptr, nullptr);
      },
      "popParamValues has wrong number of param values to pop");
}

TEST_F(ParametricIREvaluatorTest, EvaluatorFramesPopToARecordedDepth) {
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  // An evaluator starts with a base frame of its own, so the count is 1 before anything is pushed,
  // and 5 after four pushes.
  EXPECT_EQ(evaluator.numParamEvals(), 1u);
  Operation *op = generator("three");
  for (int i = 0; i < 4; ++i)
    evaluator.pushEvalFrame(op, nullptr, {}, 0);
  EXPECT_EQ(evaluator.numParamEvals(), 5u);
  // This is the evaluator of the fifth, innermost frame. After the pop it must no longer be the
  // current one.
  ParameterEvaluator *second = evaluator.currentEvaluator();
  // The argument is the number of frames to remove, not the depth to reach: 5 - 3 = 2. Without an
  // argument one frame is removed.
  evaluator.popEvalFrame(3);
  EXPECT_EQ(evaluator.numParamEvals(), 2u);
  EXPECT_NE(evaluator.currentEvaluator(), second);
  evaluator.popEvalFrame();
  EXPECT_EQ(evaluator.numParamEvals(), 1u);

  // Five frames exist, the base included, so removing six is more than there are and stops the
  // program.
  EXPECT_DEATH(
      {
        ParametricIREvaluator other(*elaborator, nullptr);
        for (int i = 0; i < 4; ++i)
          other.pushEvalFrame(op, nullptr, {}, 0);
        other.popEvalFrame(6);
      },
      "popEvalFrame failed!");
}

TEST_F(ParametricIREvaluatorTest, CopiesSeeTheInnermostFrameOnly) {
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  // N is bound in the base frame and M in the pushed one. The copy finds both in a single frame,
  // because a pushed frame also sees the bindings of the frame below it.
  evaluator.overwriteDeclBinding(decl("N"), index(4));
  evaluator.pushParamValues({index(4)}, true, nullptr);
  evaluator.pushEvalFrame(generator("three"), nullptr, {}, 0);
  evaluator.overwriteDeclBinding(decl("M"), index(5));
  Location loc = FileLineColLoc::get(&context, "copy.zarn", 1, 1);
  evaluator.setErrorLoc(loc);

  ParametricIREvaluator copy(evaluator);
  EXPECT_EQ(copy.numParamEvals(), 1u);
  EXPECT_TRUE(copy.getFrameParamInfos().empty());
  EXPECT_EQ(copy.getErrorLoc(), std::optional<Location>(loc));
  EXPECT_EQ(copy.innermostFrame().lookupDeclBinding(decl("N").getName()),
            index(4));
  EXPECT_EQ(copy.innermostFrame().lookupDeclBinding(decl("M").getName()),
            index(5));
  // The copied frame must point to the copy. If it still named the original, evaluation in the
  // copy would work on the other evaluator's stacks.
  EXPECT_EQ(copy.innermostFrame().getContext(), &copy);
  EXPECT_FALSE(copy.innermostFrame().op);
  // The original has an evaluator frame more but no call frame yet, and only call frames count for
  // the outer depth.
  EXPECT_EQ(copy.getOuterDepth(), 0u);

  // Live call frames of the copied evaluator count against the copy's
  // depth limit.
  Operation *callee = module->lookupSymbol("concrete");
  enter(evaluator, nullptr, callee);
  // Two calls are now open in the original, so a copy made here starts with an outer depth of 2
  // and no active frames of its own. A recursion through nested evaluators can thus be counted as
  // a whole.
  enter(evaluator, callee, callee);
  ParametricIREvaluator nested(evaluator);
  EXPECT_EQ(nested.getOuterDepth(), 2u);
  EXPECT_EQ(nested.getNumActiveFrames(), 0u);
  evaluator.resetExecutor();
}

TEST_F(ParametricIREvaluatorTest, RebindingFollowsTheRunningOperation) {
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  evaluator.overwriteDeclBinding(decl("N"), index(4));
  EXPECT_EQ(evaluator.getReboundAttribute(ref("N")), index(4));
  EXPECT_EQ(evaluator.getReboundAttribute(Attribute(ref("N"))),
            Attribute(index(4)));
  EXPECT_EQ(evaluator.getFailableReboundAttribute(ref("N")), index(4));

  // Inside a generator, an op outside its parameter ops is not rebound.
  GeneratorOpInterface pick = generator("pick");
  // The frame opened here inherits the binding of N. When the reference comes back unchanged
  // below, the cause is the running operation, not a lost binding.
  enter(evaluator, nullptr, pick);
  Operation *add = nullptr;
  pick.getBodyRegion().walk([&](Operation *op) {
    if (op->getName().getStringRef() == "index.add")
      add = op;
  });
  ASSERT_TRUE(add);
  // index.add is not among the parameter ops of `pick`, so the flag turns off and the queries
  // below return what they are given.
  evaluator.setIsCurrOpParam(add);
  EXPECT_FALSE(evaluator.getIsCurrOpParam());
  EXPECT_EQ(evaluator.getReboundAttribute(ref("N")), ref("N"));
  EXPECT_EQ(evaluator.getFailableReboundAttribute(ref("N")), ref("N"));
  Type type = IndexType::get(&context);
  // The index type mentions no parameter, so both queries return it as it is.
  EXPECT_EQ(evaluator.getReboundType(type), type);
  EXPECT_EQ(evaluator.getReboundTypeAlways(type), type);

  // A reset run rebinds again, whatever its last operation decided; the
  // call's frames are closed.
  evaluator.resetExecutor();
  EXPECT_TRUE(evaluator.getIsCurrOpParam());
  // Closing the call also removed the evaluator frame that enter pushed, leaving the base frame
  // with its binding of N.
  EXPECT_EQ(evaluator.numParamEvals(), 1u);
  EXPECT_EQ(evaluator.getReboundAttribute(ref("N")), index(4));
}

TEST_F(ParametricIREvaluatorTest, DeclarationBindings) {
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  GeneratorOpInterface three = generator("three");
  // Three inputs, two values: the first two are bound.
  evaluator.setDeclBindings(three, {index(1), index(2)});
  ParameterEvaluatorFrame &frame = evaluator.innermostFrame();
  ArrayRef<ParamDeclAttr> inputs = three.getInputParams();
  EXPECT_EQ(frame.lookupDeclBinding(inputs[0].getName()), index(1));
  EXPECT_EQ(frame.lookupDeclBinding(inputs[1].getName()), index(2));
  // An input without a value stays unbound, and its lookup gives null.
  EXPECT_FALSE(frame.lookupDeclBinding(inputs[2].getName()));

  // No generator, nothing bound.
  evaluator.setDeclBindings(nullptr, {index(7)});
  evaluator.setDeclBindings(module->lookupSymbol("concrete"), {index(7)});
  // Neither a null operation nor a FuncOp has input parameters to bind, so the two earlier
  // bindings stay and the count is still 2.
  EXPECT_EQ(frame.getDeclBindings().size(), 2u);

  // A map replaces the bindings.
  llvm::DenseMap<StringAttr, TypedAttr> replaced;
  replaced[decl("Z").getName()] = index(9);
  evaluator.setDeclBindings(replaced);
  // The map replaces and does not merge: the two bindings of `three` are gone and only Z is left.
  EXPECT_EQ(evaluator.innermostFrame().getDeclBindings().size(), 1u);
  EXPECT_EQ(evaluator.getReboundAttribute(ref("Z")), index(9));

  // The result tells whether the name was bound before: true for Z, false for Y, which is added
  // now.
  EXPECT_TRUE(evaluator.overwriteDeclBinding(decl("Z"), index(10)));
  EXPECT_FALSE(evaluator.overwriteDeclBinding(decl("Y"), index(11)));
  // Z was already rewritten to 9 above. The new binding must win over that remembered rewrite, or
  // the old value would be returned.
  EXPECT_EQ(evaluator.getReboundAttribute(ref("Z")), index(10));
}

TEST_F(ParametricIREvaluatorTest, DumpWritesTheInnermostBindings) {
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  ::testing::internal::CaptureStderr();
  // With no binding the dump writes nothing at all, not even a heading.
  evaluator.dump();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  evaluator.overwriteDeclBinding(decl("N"), index(4));
  ::testing::internal::CaptureStderr();
  evaluator.dumpParams();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[param name]: \"N\" value: 4 : index\n");
}

TEST_F(ParametricIREvaluatorTest, ReplacementCachesAreReusedPerRegion) {
  Region *region = &generator("checked").getBodyRegion();
  Operation *owner = generator("checked");
  {
    ParametricIREvaluator evaluator(*elaborator, nullptr);
    // Pushing with a region looks for a cache saved under it. This is the first push of this
    // region, so none is restored.
    evaluator.pushEvalFrame(owner, region, {}, 0);
    EXPECT_FALSE(evaluator.innermostFrame().restoredRewritten);
    evaluator.overwriteDeclBinding(decl("N"), index(4));
    EXPECT_EQ(evaluator.getReboundAttribute(ref("N")), index(4));
    EXPECT_FALSE(evaluator.innermostFrame().getRewritten().empty());
    // The pop is what saves the cache: the frame has a region, its cache is not empty, and it was
    // not restored.
    evaluator.popEvalFrame();
  }
  // Pushed the same way: the saved cache comes back and is not saved again.
  ParametricIREvaluator::ReplacementKey key(region, Attribute(), Attribute());
  const ParametricIREvaluator::RewrittenMap *saved =
      elaborator->lookupReplacements(key);
  // Both attributes of the key are null, because no positional values and no inherited bindings
  // were present when the frame was pushed.
  ASSERT_TRUE(saved);
  size_t savedSize = saved->size();
  {
    ParametricIREvaluator evaluator(*elaborator, nullptr);
    evaluator.pushEvalFrame(owner, region, {}, 0);
    EXPECT_TRUE(evaluator.innermostFrame().restoredRewritten);
    EXPECT_EQ(evaluator.innermostFrame().getRewritten().size(), savedSize);
    // Adds a rewrite to the restored cache, so that writing it back would show as a larger size in
    // the store.
    evaluator.overwriteDeclBinding(decl("Q"), index(1));
    evaluator.getReboundAttribute(ref("Q"));
    evaluator.popEvalFrame();
  }
  EXPECT_EQ(elaborator->lookupReplacements(key)->size(), savedSize);

  // A frame with an empty cache, or without a region, saves nothing.
  Region *other = &generator("three").getBodyRegion();
  {
    ParametricIREvaluator evaluator(*elaborator, nullptr);
    // Nothing is rebound in this frame, so its cache is empty when popped. The next frame does
    // rebind N but has no region to be saved under.
    evaluator.pushEvalFrame(generator("three"), other, {}, 0);
    evaluator.popEvalFrame();
    evaluator.pushEvalFrame(generator("three"), nullptr, {}, 0);
    evaluator.overwriteDeclBinding(decl("N"), index(4));
    evaluator.getReboundAttribute(ref("N"));
    evaluator.popEvalFrame();
  }
  EXPECT_FALSE(
      elaborator->lookupReplacements({other, Attribute(), Attribute()}));
  EXPECT_FALSE(
      elaborator->lookupReplacements({nullptr, Attribute(), Attribute()}));
}

TEST_F(ParametricIREvaluatorTest, CachesMadeUnderOtherBindingsAreNotReused) {
  // The same region under the same positional values, but with another
  // inherited value of N: the saved rewrite of N must not come back.
  Region *region = &generator("declares").getBodyRegion();
  Operation *owner = module->lookupSymbol("concrete");
  auto rewriteUnder = [&](int64_t n) {
    ParametricIREvaluator evaluator(*elaborator, nullptr);
    // Bound before the push, so N is an inherited binding of the frame below. The positional value
    // 1 is the same in every run, which leaves N as the only difference.
    evaluator.overwriteDeclBinding(decl("N"), index(n));
    evaluator.pushParamValues({index(1)}, true, nullptr);
    evaluator.pushEvalFrame(owner, region, {}, 0);
    // Read right after the push, since it describes where the cache came from, not what is added
    // to it later.
    bool restored = evaluator.innermostFrame().restoredRewritten;
    TypedAttr value = evaluator.getReboundAttribute(ref("N"));
    evaluator.popEvalFrame();
    return std::make_pair(restored, value);
  };
  // Each value of N misses once and hits once. The third run must miss although the region and the
  // positional values match, because reusing the cache of N = 4 would give 4 where 5 is due.
  EXPECT_EQ(rewriteUnder(4), std::make_pair(false, index(4)));
  EXPECT_EQ(rewriteUnder(4), std::make_pair(true, index(4)));
  EXPECT_EQ(rewriteUnder(5), std::make_pair(false, index(5)));
  EXPECT_EQ(rewriteUnder(5), std::make_pair(true, index(5)));
}

TEST_F(ParametricIREvaluatorTest, ClearParameterCacheForgetsTheRewrites) {
  Region *region = &generator("pick").getBodyRegion();
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  evaluator.pushEvalFrame(module->lookupSymbol("concrete"), region, {}, 0);
  evaluator.overwriteDeclBinding(decl("N"), index(4));
  evaluator.getReboundAttribute(ref("N"));
  ASSERT_FALSE(evaluator.innermostFrame().getRewritten().empty());
  // Empties the cache while the frame is open. The pop then has nothing to save, and the lookup
  // below finds no entry for the region.
  evaluator.clearParameterCache();
  EXPECT_TRUE(evaluator.innermostFrame().getRewritten().empty());
  evaluator.popEvalFrame();
  EXPECT_FALSE(
      elaborator->lookupReplacements({region, Attribute(), Attribute()}));
}

TEST_F(ParametricIREvaluatorTest, InheritedCachesStayWhereNothingIsBound) {
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  evaluator.overwriteDeclBinding(decl("N"), index(4));
  evaluator.getReboundAttribute(ref("N"));
  // The size after one rewrite in the base frame serves as the measure: a pushed frame either
  // starts with that many entries or with none.
  size_t inherited = evaluator.innermostFrame().getRewritten().size();
  ASSERT_NE(inherited, 0u);
  struct Case {
    const char *what;
    Operation *op;
    bool keeps;
  };
  // The rewrites of the frame below hold only as long as the new operation binds no parameter that
  // could change them. Generators with inputs or declarations start empty, and so does an
  // operation that is no generator.
  Case cases[] = {
      {"a generator without inputs or declarations", generator("plain"), true},
      {"a generator with inputs", generator("pick"), false},
      {"a generator that declares parameters", generator("declares"), false},
      {"another operation", module->lookupSymbol("concrete"), false},
  };
  for (const Case &c : cases) {
    evaluator.pushEvalFrame(c.op, nullptr, {}, 0);
    EXPECT_EQ(evaluator.innermostFrame().getRewritten().size(),
              c.keeps ? inherited : 0u)
        << c.what;
    // Each case starts again from the base frame, so no case sees the cache of the one before.
    evaluator.popEvalFrame();
  }
}

TEST_F(ParametricIREvaluatorTest, TheSharedStoreKeepsTheFirstCache) {
  Region *region = &generator("plain").getBodyRegion();
  ParametricIREvaluator::ReplacementKey key(region, Attribute(), Attribute());
  ParametricIREvaluator::RewrittenMap first, second;
  // The two maps differ only in the number in their key. The entries stand for no real rewrite and
  // only make the maps distinguishable.
  first[{0, region}] = region;
  second[{1, region}] = region;
  auto saveAndLook = [&](const ParametricIREvaluator::RewrittenMap &map) {
    ParametricIREvaluator::RewrittenMap seen;
    // Each save runs on a thread of its own, so nothing that an earlier thread remembered can
    // answer the lookup that follows.
    std::thread([&] {
      elaborator->saveReplacements(key, map);
      seen = *elaborator->lookupReplacements(key);
    }).join();
    return seen;
  };
  EXPECT_EQ(saveAndLook(first), first);
  // The second thread reads back its own map although the shared store already holds the first: a
  // thread sees what it saved itself before what is shared.
  EXPECT_EQ(saveAndLook(second), second);
  ParametricIREvaluator::RewrittenMap shared;
  // This thread has saved nothing, so it gets the shared entry, which is still the first map.
  std::thread([&] { shared = *elaborator->lookupReplacements(key); }).join();
  EXPECT_EQ(shared, first);
}

TEST_F(ParametricIREvaluatorTest, CallFrameHooks) {
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  GeneratorOpInterface pick = generator("pick");
  std::string text = "untouched";
  const ParametricInterpreterState::ParamOpSet *paramOps =
      evaluator.getParamOps(pick, text);
  ASSERT_TRUE(paramOps);
  // The pointer leads into the elaborator's graph for `pick` and is no copy, so it is valid only
  // as long as that graph is.
  EXPECT_EQ(paramOps, &elaborator->lookupUseDefGraph(pick)->getAllParamOps());
  EXPECT_EQ(text, "untouched");
  // An operation that is no generator has no list of parameter ops, and the answer is null. A
  // generator without a graph stops the program instead, as the next test shows.
  EXPECT_FALSE(evaluator.getParamOps(module->lookupSymbol("concrete"), text));

  // A call opens a frame whose evaluator and parameter values its return
  // closes again.
  evaluator.pushParamValues({index(4)}, true, nullptr);
  evaluator.pushEvalFrame(pick, &pick.getBodyRegion(), {}, 0);
  evaluator.pushFrame(nullptr, pick);
  ParametricIREvaluator::StackFrame &frame = evaluator.currentFrame();
  EXPECT_EQ(frame.function, pick.getOperation());
  EXPECT_EQ(frame.paramOps, paramOps);
  // The base frame and the one pushed above make 2. The call frame records this depth so that its
  // return knows which evaluator frame belongs to it.
  EXPECT_EQ(frame.evalDepth, 2u);
  EXPECT_EQ(frame.evaluator, evaluator.currentEvaluator());
  // Leaves an entry in the state of this call. The reused frame below has to be free of it.
  evaluator.currOpSideEffectState()[pick].currentIter = index(1);
  EXPECT_EQ(&evaluator.currOpSideEffectState(), &frame.sideEffects);

  // A parameter op is rebound; inside a generator, other ops only when the
  // generator lists them.
  Operation *constant = nullptr, *add = nullptr;
  pick.getBodyRegion().walk([&](Operation *op) {
    if (isa<ParamConstantOp>(op))
      constant = op;
    if (op->getName().getStringRef() == "index.add")
      add = op;
  });
  evaluator.setIsCurrOpParam(constant);
  EXPECT_TRUE(evaluator.getIsCurrOpParam());
  evaluator.setIsCurrOpParam(add);
  // Compared with the set itself, so the check holds whether or not `pick` lists the addition.
  EXPECT_EQ(evaluator.getIsCurrOpParam(), paramOps->contains(add));

  EXPECT_EQ(evaluator.popFrame(), nullptr);
  // The call's return took the evaluator frame and the parameter-value frame with it, so the
  // caller must not pop them a second time.
  EXPECT_EQ(evaluator.numParamEvals(), 1u);
  EXPECT_TRUE(evaluator.getFrameParamInfos().empty());

  // A reused slot starts clean.
  Operation *concrete = module->lookupSymbol("concrete");
  enter(evaluator, nullptr, concrete);
  // The entry made for `pick` must not show up here, or the new call would start from the
  // iteration state of an old one.
  EXPECT_TRUE(evaluator.currOpSideEffectState().empty());
  EXPECT_FALSE(evaluator.currentFrame().paramOps);
  // Outside a generator every op is rebound.
  evaluator.setIsCurrOpParam(add);
  EXPECT_TRUE(evaluator.getIsCurrOpParam());
  evaluator.resetExecutor();
}

TEST_F(ParametricIREvaluatorTest, HooksWithoutAFrameOrAGraphStop) {
  // A new evaluator has its base evaluator frame but no call frame, and both hooks need an open
  // call.
  EXPECT_DEATH(
      {
        ParametricIREvaluator evaluator(*elaborator, nullptr);
        evaluator.currentFrame();
      },
      "empty stack");
  EXPECT_DEATH(
      {
        ParametricIREvaluator evaluator(*elaborator, nullptr);
        evaluator.currOpSideEffectState();
      },
      "empty stack");
  // Graphs are found by the generator operation, and `lone` lives in a module that was never
  // registered. The expected text is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(
      {
        ParametricIREvaluator evaluator(*elaborator, nullptr);
        std::string text;
        // A generator the elaborator never saw has no function graph.
        OwningOpRef<ModuleOp> other = parseModule(
            "brox.generator @lone<N: index>() {\n  brox.return\n}\n");
        evaluator.getParamOps(&other->getBody()->front(), text);
      },
      "map.contains\\(gen\\)");
}

TEST_F(ParametricIREvaluatorTest, GeneratorCallsAreInterpretedOnce) {
  Location loc = FileLineColLoc::get(&context, "call.zarn", 3, 1);
  Attribute callee = parseAttr(
      "#brox.symbol.constant<@pick<4>> : !brox.generator<(index) -> index>");
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  // The first list holds the parameter values, the second the arguments: with N = 4 and the
  // argument 3 the body's addition gives 7.
  ErrorTreeOr<TypedAttr> first =
      evaluator.interpretGenerator(callee, {index(4)}, {index(3)}, loc);
  ASSERT_TRUE(first) << takeError(first).getMessage().str();
  EXPECT_EQ(*first, index(7));
  // The evaluator's own frames are as they were.
  EXPECT_EQ(evaluator.numParamEvals(), 1u);
  EXPECT_TRUE(evaluator.getFrameParamInfos().empty());

  // Another thread finds the result without running the generator.
  ParametricElaborator::InterpretationKey key(
      generator("pick"), values({index(3)}),
      cast<SymbolConstantAttr>(cast<TypedAttr>(callee)));
  TypedAttr seen;
  // A new thread has nothing remembered of its own, so a hit shows that the result is shared
  // through the elaborator.
  std::thread([&] {
    seen = elaborator->lookupCachedInterpretation(key);
  }).join();
  EXPECT_EQ(seen, index(7));

  // A second, different result keeps the first and names the callee.
  ErrorTreeOr<TypedAttr> second =
      elaborator->writeGlobalCachedInterpretation(key, index(8), loc);
  ASSERT_FALSE(second);
  EXPECT_EQ(takeError(second).getMessage(),
            "non-deterministic compile-time result for pick");
  EXPECT_EQ(elaborator->lookupCachedInterpretation(key), index(7));
}

TEST_F(ParametricIREvaluatorTest, CalleeLookups) {
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  auto symbol = [&](StringRef name) {
    return FlatSymbolRefAttr::get(&context, name);
  };
  auto pick = evaluator.lookupParametricFunctionBody(symbol("pick"));
  ASSERT_TRUE(pick);
  // The pair holds the body first and the generator second.
  EXPECT_EQ(pick->second, generator("pick").getOperation());
  EXPECT_EQ(pick->first, &generator("pick").getBodyRegion());

  // `S` is known to the module but has no function type generator, so the lookup fails with a
  // message instead of returning an empty type.
  ErrorOr<Type> structType = evaluator.lookupFuncTypeGenerator(symbol("S"));
  ASSERT_FALSE(structType);
  EXPECT_EQ(std::string(structType.takeError().get()),
            "cannot find FuncTypeGeneratorType");
  ErrorOr<Type> pickType = evaluator.lookupFuncTypeGenerator(symbol("pick"));
  ASSERT_TRUE(pickType);
  EXPECT_EQ(*pickType, Type(cast<GeneratorOp>(generator("pick").getOperation())
                                .getFuncTypeGenerator()));

  // A concrete function is found through its node, with no generator.
  auto concrete = cast<FuncOp>(module->lookupSymbol("concrete"));
  // The lookup goes through the instance nodes, so the function has to be registered before its
  // name is found.
  elaborator->getImplNodes().modify([&](auto &map) {
    elaborator->addConcreteFunc(concrete, concrete.getSymNameAttr(), map);
  });
  auto body = evaluator.lookupParametricFunctionBody(symbol("concrete"));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->first, &concrete.getBodyRegion());
  // A null generator tells the caller that there are no parameters to bind for this body.
  EXPECT_EQ(body->second, nullptr);
  ErrorOr<Region &> plain = evaluator.lookupFunctionBody(symbol("concrete"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(&*plain, &concrete.getBodyRegion());

  // Here an unknown name is an error, while getConcreteFunction answers it with success and a null
  // function.
  auto ghost = evaluator.lookupParametricFunctionBody(symbol("ghost"));
  ASSERT_FALSE(ghost);
  EXPECT_EQ(std::string(ghost.takeError().get()),
            "no function or generator named 'ghost'");
}

TEST_F(ParametricIREvaluatorTest, ApplyFoldsInterpretTheCalleeOnce) {
  Location loc = FileLineColLoc::get(&context, "apply.zarn", 2, 1);
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  // evaluateApplyLike takes no location, so the place of an error has to be set beforehand.
  evaluator.setErrorLoc(loc);
  // The first operand is the callee and the rest are its arguments. `@pick<4>` applied to 3 gives
  // 4 + 3 = 7.
  auto apply = cast<ParamOperatorAttr>(
      parseAttr("#brox.param.expr<apply, #brox.symbol.constant<@pick<4>> : "
                "!brox.generator<(index) -> index>, 3 : index> : index"));
  FailureOr<TypedAttr> value = evaluator.evaluateApplyLike(apply, false);
  ASSERT_TRUE(succeeded(value));
  EXPECT_EQ(*value, index(7));
  EXPECT_EQ(evaluator.numParamEvals(), 1u);
  ParametricElaborator::InterpretationKey key(
      generator("pick"), values({index(3)}),
      cast<SymbolConstantAttr>(apply.getOperands().front()));
  // The fold leaves its result under the same kind of key as a direct call: generator, arguments
  // and callee constant.
  EXPECT_EQ(elaborator->lookupCachedInterpretation(key), index(7));

  // A function that does not exist yet: no value, nothing reported.
  auto later = cast<ParamOperatorAttr>(
      parseAttr("#brox.param.expr<apply, #brox.symbol.constant<@ghost> : "
                "!brox.generator<(index) -> index>, 3 : index> : index"));
  FailureOr<TypedAttr> none = evaluator.evaluateApplyLike(later, false);
  // Three outcomes have to be kept apart: failure, success with a value, and success with null,
  // which means not yet and leaves the expression unfolded.
  ASSERT_TRUE(succeeded(none));
  EXPECT_FALSE(*none);
}

TEST_F(ParametricIREvaluatorTest, FailedApplyFoldsBecomeTheNodesError) {
  Location loc = FileLineColLoc::get(&context, "apply.zarn", 4, 1);
  // The node belongs to no parameter node. It is there only to receive the error.
  PImplNode node(nullptr);
  ParametricIREvaluator evaluator(*elaborator, &node);
  evaluator.setErrorLoc(loc);
  auto apply = cast<ParamOperatorAttr>(
      parseAttr("#brox.param.expr<apply, #brox.symbol.constant<@boom> : "
                "!brox.generator<() -> index>> : index"));
  std::vector<std::string> diagnostics =
      Q::Testing::collectErrors(context, [&] {
        EXPECT_TRUE(failed(evaluator.evaluateApplyLike(apply, false)));
      });
  // The failure goes into the node and not to the context's diagnostic handlers, so the collector
  // stays empty. Emitting it as well would report it twice.
  EXPECT_TRUE(diagnostics.empty());
  ASSERT_TRUE(node.error);
  EXPECT_EQ(node.error->getMessage(), "interpreter failed.");
  EXPECT_EQ(node.error->getLocation(), loc);
  // The node's error wraps the interpreter's own failure as its only child, so both messages can
  // be shown.
  ASSERT_EQ(node.error->getChildren().size(), 1u);
  EXPECT_EQ(node.error->getChildren().front().getMessage(),
            "failed to compile-time evaluate function call");
  ParametricElaborator::InterpretationKey key(
      generator("boom"), values({}),
      cast<SymbolConstantAttr>(apply.getOperands().front()));
  // A failed call leaves no entry, so the cache holds no value that was never computed.
  EXPECT_FALSE(elaborator->lookupCachedInterpretation(key));
}

TEST_F(ParametricIREvaluatorTest, GeneratorsRunUnderTheCallersBindings) {
  Location loc = FileLineColLoc::get(&context, "gen.zarn", 1, 1);
  auto pick = cast<GeneratorOp>(generator("pick").getOperation());
  ParametricIREvaluator evaluator(*elaborator, nullptr);
  evaluator.setErrorLoc(loc);
  // evaluateGenerator expects its caller to have opened the parameter values and the evaluator
  // frame and to have bound the inputs, in this order. With N = 5 and the argument 2 the result is
  // 7.
  evaluator.pushParamValues({index(5)}, true, nullptr);
  evaluator.pushEvalFrame(pick, &pick.getBodyRegion(), {}, 0);
  evaluator.setDeclBindings(pick, {index(5)});
  ErrorTreeOr<TypedAttr> value = evaluator.evaluateGenerator(pick, {index(2)});
  ASSERT_TRUE(value) << takeError(value).getMessage().str();
  EXPECT_EQ(*value, index(7));
  // The call's return closed the frames its caller opened.
  EXPECT_EQ(evaluator.numParamEvals(), 1u);
  EXPECT_TRUE(evaluator.getFrameParamInfos().empty());
  // No error handler stays behind, neither after this success nor after the failure below. One
  // that did would catch the errors of later, unrelated work.
  EXPECT_FALSE(evaluator.getErrorHandler());

  auto boom = cast<GeneratorOp>(generator("boom").getOperation());
  // `boom` is called without parameter values, so an empty frame is enough and no bindings are
  // set.
  evaluator.pushParamValues({}, true, nullptr);
  evaluator.pushEvalFrame(boom, &boom.getBodyRegion(), {}, 0);
  ErrorTreeOr<TypedAttr> failedRun = evaluator.evaluateGenerator(boom, {});
  ASSERT_FALSE(failedRun);
  ErrorTree error = takeError(failedRun);
  EXPECT_EQ(error.getMessage(),
            "failed to compile-time evaluate function call");
  // The error carries the location given to setErrorLoc, not one from inside the generator.
  EXPECT_EQ(error.getLocation(), loc);
  EXPECT_FALSE(evaluator.getErrorHandler());
}

} // namespace
