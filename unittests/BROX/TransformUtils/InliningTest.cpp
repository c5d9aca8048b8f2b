//===- InliningTest.cpp - Region inlining and inlined debug scopes --------===//

#include "BROX/TransformUtils/Inlining.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/HLCF/IR/HLCFOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// Checks region inlining by parsing small textual modules, finding the ops of interest by marker
// attributes, running the inliner or one of its helpers, and inspecting the IR that results. Tests
// of a refusal print the module before and after and demand equal text. Tests of a success look at
// the ops that took the call's place, or compare two modules parsed from one source and inlined by
// different routes. Inlining and folding erase ops, so a tagged op has to be looked up before the
// rewrite, and results are then reached through the container or the enclosing function.
class InliningTest : public Q::Testing::DialectTestFixture {
protected:
  // Unregistered dialects have to be allowed before parsing, since the `test.*` ops belong to no
  // loaded dialect and the parser would reject them. A failed parse is recorded here without
  // ending the test and comes back as a null module, so callers assert on the result before
  // dereferencing it. Passing `verify` as false accepts sources without running the verifier over
  // them.
  OwningOpRef<ModuleOp> parse(StringRef text, bool verify = true) {
    context.allowUnregisteredDialects();
    ParserConfig config(&context, verify);
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, config);
    EXPECT_TRUE(module);
    return module;
  }

  /// The op carrying the unit attribute `tag`.
  static Operation *tagged(ModuleOp module, StringRef tag) {
    // The walk does not stop at the first hit, so with a repeated tag the last op in post-order
    // wins; keep each tag unique within a source. A missing tag fails the test but still returns
    // null to the caller.
    Operation *found = nullptr;
    module->walk([&](Operation *op) {
      if (op->hasAttr(tag))
        found = op;
    });
    EXPECT_TRUE(found) << tag.str();
    return found;
  }

  // Generic form spells out regions and attributes the same way for registered and unregistered
  // ops, which makes string equality a usable test for unchanged IR. Locations are not printed by
  // default, so tests that care about them compare `getLoc()` directly.
  static std::string text(Operation *op) {
    std::string out;
    llvm::raw_string_ostream stream(out);
    op->print(stream, OpPrintingFlags().printGenericOpForm());
    return out;
  }
};

TEST_F(InliningTest, UserCrossesFunctionCFG) {
  // The users cover both sides of the boundary. `in_cf` sits under two levels of structured
  // control flow, which still belong to the function's own CFG. `in_closure` is inside an
  // `hlcf.if` that is itself inside a closure, so looking at the nearest parent alone would miss
  // the crossing. `in_region` has an unregistered op as its parent, and such a region counts as a
  // boundary too.
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    "test.outside"() {outside} : () -> ()
    brox.func @f() {
      %c = "test.value"() {def} : () -> !brox.scalar<bool>
      "test.same"() {same} : () -> ()
      hlcf.if %c {
        hlcf.loop {
          "test.in_cf"() {in_cf} : () -> ()
          hlcf.break
        }
        hlcf.yield
      } else {
        hlcf.yield
      }
      %s = brox.stage_closure = () {
        hlcf.if %c {
          "test.in_closure"() {in_closure} : () -> ()
          hlcf.yield
        } else {
          hlcf.yield
        }
        brox.return
      }
      "test.region"() ({
        "test.in_region"() {in_region} : () -> ()
      }) : () -> ()
      brox.return
    }
  )mlir");
  ASSERT_TRUE(module);
  Operation *definition = tagged(*module, "def");
  struct Case {
    const char *user;
    bool crosses;
  } cases[] = {{"same", false},
               {"in_cf", false},
               {"in_closure", true},
               {"in_region", true},
               {"outside", true}};
  for (const Case &c : cases)
    EXPECT_EQ(userCrossesFunctionCFG(definition, tagged(*module, c.user)),
              c.crosses)
        << c.user;
  // A definition in the module's block sees the function body as crossed.
  EXPECT_TRUE(userCrossesFunctionCFG(tagged(*module, "outside"), definition));
}

// A call whose callee is not known yet gives no container: the inliner
// refuses and leaves the IR exactly as it was.
TEST_F(InliningTest, CallWithoutContainerIsLeftInPlace) {
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    brox.func @callee(%a: i64) -> i64 {
      brox.return %a : i64
    }
    brox.generator @g<N>(%x: i64) -> i64 {
      %0 = brox.call_param[(i64) -> i64: @callee](%x) {call}
      brox.return %0 : i64
    }
  )mlir");
  ASSERT_TRUE(module);
  auto call = cast<BROXCallOpInterface>(tagged(*module, "call"));
  auto callee = cast<FuncOp>(&module->getBody()->front());
  std::string before = text(*module);
  // Both forms run on the same module, which works only because a refusal must leave it untouched:
  // the second round compares against the same `before` text as the first.
  for (bool move : {false, true}) {
    IRMapping mapping;
    EXPECT_TRUE(
        failed(inlineRegion(mapping, call, callee->getRegion(0), move)));
    EXPECT_EQ(text(*module), before);
  }
  EXPECT_TRUE(succeeded(verify(*module)));
}

// Three entry arguments meet two operands at the site, so `%c` is the surplus one. Each argument
// has its own type and location, which lets the test tell which one survived and that it kept its
// location.
constexpr StringLiteral kThreeArguments = R"mlir(
  "test.body"() ({
  ^bb0(%a: i32 loc("a.zn":1:1), %b: i64 loc("b.zn":2:2), %c: f32 loc("c.zn":3:3)):
    "test.use"(%a, %b, %c) : (i32, i64, f32) -> ()
    brox.return %a : i32
  }) {body} : () -> ()
  %x = "test.value"() : () -> i32
  %y = "test.value"() : () -> i64
  %r = "test.inlined"(%x, %y) {site} : (i32, i64) -> i32
  "test.keep"(%r) : (i32) -> ()
)mlir";

// The fallback container for an op that is not a call; surplus entry
// arguments survive as arguments of the inlined block, in both forms.
TEST_F(InliningTest, SurplusEntryArgumentsStay) {
  // Each form needs a freshly parsed module, because a successful inlining rewrites the site and,
  // when moving, empties the source region.
  for (bool move : {false, true}) {
    OwningOpRef<ModuleOp> module = parse(kThreeArguments, /*verify=*/false);
    ASSERT_TRUE(module);
    Operation *site = tagged(*module, "site");
    Region &body = tagged(*module, "body")->getRegion(0);
    IRRewriter rewriter(&context);
    rewriter.setInsertionPoint(site);
    IRMapping mapping;
    // The operands are copied out because the site is erased by the inlining, while these values
    // are still compared with the inlined ops afterwards.
    SmallVector<Value> arguments(site->getOperands());
    FailureOr<InlineResult> result =
        inlineRegion(rewriter, mapping, site, arguments, body, move);
    ASSERT_TRUE(succeeded(result));
    EXPECT_TRUE(result->trivial);
    // Moving takes the blocks out of the source region; cloning leaves them there for further
    // calls.
    EXPECT_EQ(body.empty(), move);
    auto loop = dyn_cast<HLCF::LoopOp>(result->container);
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop.getLabelAttr().getValue(), "inlined_cf_scope");
    Block &block = loop->getRegion(0).front();
    // `%a` and `%b` were replaced by the operands `%x` and `%y`, so of three arguments only the
    // f32 one is left, now at index 0.
    ASSERT_EQ(block.getNumArguments(), 1u);
    EXPECT_TRUE(block.getArgument(0).getType().isF32());
    EXPECT_EQ(block.getArgument(0).getLoc(),
              Location(FileLineColLoc::get(&context, "c.zn", 3, 3)));
    auto use = &block.front();
    EXPECT_EQ(use->getOperand(0), arguments[0]);
    EXPECT_EQ(use->getOperand(1), arguments[1]);
    EXPECT_EQ(use->getOperand(2), block.getArgument(0));
    // The body's `brox.return %a` has become a break out of the container. Its operand is the
    // mapped value `%x`, not the old block argument.
    auto exit = dyn_cast<HLCF::BreakOp>(block.back());
    ASSERT_TRUE(exit) << text(&block.back());
    EXPECT_EQ(exit->getOperand(0), arguments[0]);
    // The op's results now come from the container.
    Operation *keep = loop->getNextNode();
    EXPECT_EQ(keep->getOperand(0), loop->getResult(0));
    // The op is searched for by name, since `site` points to an erased op by now and must not be
    // dereferenced.
    bool replacedOpLeft = false;
    module->walk([&](Operation *op) {
      replacedOpLeft |= op->getName().getStringRef() == "test.inlined";
    });
    EXPECT_FALSE(replacedOpLeft);
  }
}

// A body that cannot take the argument values is refused before anything
// changes: an empty body in both forms, too few entry arguments in the clone
// form.
TEST_F(InliningTest, BodiesThatCannotTakeTheArgumentsAreRefused) {
  // The site passes two i32 values. The first body has a single entry argument, so the second
  // value would have nowhere to go; the other two have no entry block at all.
  struct Case {
    const char *body;
    bool move;
  } cases[] = {
      {R"mlir("test.body"() ({
         ^bb0(%a: i32):
           brox.return %a : i32
         }) {body} : () -> ())mlir",
       false},
      {R"mlir("test.body"() ({}) {body} : () -> ())mlir", false},
      {R"mlir("test.body"() ({}) {body} : () -> ())mlir", true},
  };
  for (const Case &c : cases) {
    std::string source = std::string(c.body) + R"mlir(
      %x = "test.value"() : () -> i32
      %r = "test.inlined"(%x, %x) {site} : (i32, i32) -> i32
    )mlir";
    OwningOpRef<ModuleOp> module = parse(source, /*verify=*/false);
    ASSERT_TRUE(module);
    Operation *site = tagged(*module, "site");
    std::string before = text(*module);
    IRRewriter rewriter(&context);
    rewriter.setInsertionPoint(site);
    IRMapping mapping;
    EXPECT_TRUE(
        failed(inlineRegion(rewriter, mapping, site, site->getOperands(),
                            tagged(*module, "body")->getRegion(0), c.move)))
        << c.body;
    // Equal text also shows that no half-built container was left beside the site.
    EXPECT_EQ(text(*module), before);
  }
}

// Without a marker name the update does nothing; a wrongly typed marker is
// dropped.
TEST_F(InliningTest, ScopeUpdateMarkers) {
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    brox.func @f(%a: i64) -> i64 {
      %0 = hlcf.loop "inlined_cf_scope" () -> i64 {
        "test.inner"() : () -> () loc("f.zn":2:2)
        hlcf.break "inlined_cf_scope" %a : i64
      } {mark = 1 : i8} loc("g.zn":1:1)
      %1 = hlcf.loop "inlined_cf_scope" () -> i64 {
        "test.other"() : () -> () loc("f.zn":3:3)
        hlcf.break "inlined_cf_scope" %0 : i64
      } {mark = "wrong"} loc("g.zn":4:4)
      brox.return %1 : i64
    }
  )mlir");
  ASSERT_TRUE(module);
  auto function = cast<FuncOp>(&module->getBody()->front());
  std::string before = text(*module);
  // A null name must neither fold a loop nor drop a marker; either would show in the printed text.
  updateScopeDebugInfo(function, StringAttr());
  EXPECT_EQ(text(*module), before);

  updateScopeDebugInfo(function, StringAttr::get(&context, "mark"));
  // The first loop was folded, its op now called from the loop's location.
  Block &body = function->getRegion(0).front();
  // With the loop dissolved, its inner op is the first op of the function body, ahead of the
  // second loop.
  Operation &inner = body.front();
  EXPECT_EQ(inner.getName().getStringRef(), "test.inner");
  // The callee part is the op's own location, f.zn 2:2, and the caller part is that of the
  // dissolved loop, g.zn 1:1.
  EXPECT_EQ(inner.getLoc(), Location(CallSiteLoc::get(
                                FileLineColLoc::get(&context, "f.zn", 2, 2),
                                FileLineColLoc::get(&context, "g.zn", 1, 1))));
  // The second lost its marker and nothing else.
  auto second = dyn_cast<HLCF::LoopOp>(inner.getNextNode());
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->hasAttr("mark"));
  // A loop with a string marker is not folded, and its inner op keeps the plain location f.zn 3:3
  // instead of being wrapped in a call site at g.zn 4:4.
  EXPECT_EQ(second->getRegion(0).front().front().getLoc(),
            Location(FileLineColLoc::get(&context, "f.zn", 3, 3)));
  EXPECT_TRUE(succeeded(verify(*module)));
}

// Folding touches nothing but a loop whose body can be dissolved.
TEST_F(InliningTest, FoldTrivialLoopLeavesOtherOpsAlone) {
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    brox.func @f(%a: i64) -> i64 {
      "test.other"() ({
        "test.inner"() : () -> ()
      }) {other} : () -> ()
      hlcf.loop "u" {
        brox.unreachable
      } {unreachable}
      %0 = hlcf.loop "l" () -> i64 {
        "test.first"() : () -> ()
        hlcf.break "l" %a : i64
      } {loop}
      brox.return %0 : i64
    }
  )mlir");
  ASSERT_TRUE(module);
  std::string before = text(*module);
  IRRewriter rewriter(&context);
  // One op is not a loop at all; the other is a loop whose body ends in `brox.unreachable`, so
  // there is no break whose operands could stand in for results.
  for (StringRef tag : {"other", "unreachable"}) {
    Operation *op = tagged(*module, tag);
    rewriter.setInsertionPoint(op);
    foldTrivialLoop(rewriter, op);
    EXPECT_EQ(text(*module), before) << tag.str();
  }

  Operation *loop = tagged(*module, "loop");
  rewriter.setInsertionPoint(loop);
  foldTrivialLoop(rewriter, loop);
  auto function = cast<FuncOp>(&module->getBody()->front());
  Block &body = function->getRegion(0).front();
  auto ret = cast<ReturnOp>(body.back());
  // The loop's result was replaced by the value its break carried, here the function argument
  // `%a`. The break itself is gone, which leaves `test.first` directly before the return.
  EXPECT_EQ(ret->getOperand(0), body.getArgument(0));
  EXPECT_EQ(ret->getPrevNode()->getName().getStringRef(), "test.first");
  EXPECT_TRUE(succeeded(verify(*module)));
}

/// Every value's users in the order of its use list, one line per value
/// that has any, values numbered in walk order.
std::string useOrders(ModuleOp module) {
  // Op pointers differ between two modules, so ops are identified by their position in the walk.
  // The numbers are comparable only when both modules have the same structure, which the caller's
  // text comparison covers.
  llvm::DenseMap<Operation *, unsigned> numbers;
  module->walk([&](Operation *op) { numbers.try_emplace(op, numbers.size()); });
  std::string out;
  llvm::raw_string_ostream stream(out);
  // A result line such as `2#0: 5.1` means that result 0 of op 2 is used as operand 1 of op 5;
  // block arguments are written with `^` instead of `#`. Printed IR does not show this order,
  // hence the separate check.
  auto print = [&](Value value, StringRef name) {
    if (value.use_empty())
      return;
    stream << name << ":";
    for (OpOperand &use : value.getUses())
      stream << " " << numbers.lookup(use.getOwner()) << "."
             << use.getOperandNumber();
    stream << "\n";
  };
  module->walk([&](Operation *op) {
    std::string name = std::to_string(numbers.lookup(op));
    for (OpResult result : op->getResults())
      print(result, name + "#" + std::to_string(result.getResultNumber()));
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument argument : block.getArguments())
          print(argument, name + "^" + std::to_string(argument.getArgNumber()));
  });
  return out;
}

// Copying a trivial body straight into place gives what the container and
// its folding give: the same ops, tail calls and failure sites updated, and
// the same order of every value's uses, on which later rewrites depend.
TEST_F(InliningTest, TrivialBodiesInPlaceMatchTheFoldedContainer) {
  struct Case {
    const char *name;
    const char *callee;
    bool trivial;
  } cases[] = {
      {"a result used in the body and by the caller",
       R"mlir(brox.func @callee(%a: i64) -> i64 {
           %b = "test.add"(%a, %a) : (i64, i64) -> i64
           "test.use"(%b) : (i64) -> ()
           brox.return %b : i64
         })mlir",
       true},
      {"an argument given back, and a tail call inside",
       R"mlir(brox.func @callee(%a: i64) -> i64 {
           brox.call tail @other() : () -> ()
           brox.return %a : i64
         })mlir",
       true},
      {"a return inside a nested function does not count",
       R"mlir(brox.func @callee(%a: i64) -> i64 {
           %s = brox.stage_closure = () {
             brox.return
           }
           brox.return %a : i64
         })mlir",
       true},
      {"a second return",
       R"mlir(brox.func @callee(%a: i64) -> i64 {
           %c = "test.cond"() : () -> !brox.scalar<bool>
           hlcf.if %c {
             brox.return %a : i64
           } else {
             hlcf.yield
           }
           brox.return %a : i64
         })mlir",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = std::string(c.callee) + R"mlir(
      brox.func @other() {
        brox.return
      }
      brox.func @caller(%x: i64) -> i64 {
        "test.before"(%x) : (i64) -> ()
        %r = brox.call @callee(%x) : (i64) -> i64 {site}
        "test.first"(%r, %x) : (i64, i64) -> ()
        "test.second"(%r, %r) : (i64, i64) -> ()
        brox.return %r : i64
      }
    )mlir";
    // The same source is parsed twice so that each route has its own module: `expected` goes
    // through the container and its folding, `actual` is copied straight into place.
    OwningOpRef<ModuleOp> expected = parse(source, /*verify=*/false);
    OwningOpRef<ModuleOp> actual = parse(source, /*verify=*/false);
    ASSERT_TRUE(expected && actual);
    Region &expectedBody =
        cast<FuncOp>(&expected->getBody()->front()).getBodyRegion();
    Region &actualBody =
        cast<FuncOp>(&actual->getBody()->front()).getBodyRegion();
    // Bodies that are not trivial are used for this predicate alone. In the last case the return
    // nested in the `hlcf.if` is a second exit of the same function, unlike the one inside the
    // closure.
    EXPECT_EQ(hasTrivialBody(actualBody), c.trivial);
    if (!c.trivial)
      continue;

    IRMapping containerMapping;
    FailureOr<InlineResult> inlined = inlineRegion(
        containerMapping, cast<BROXCallOpInterface>(tagged(*expected, "site")),
        expectedBody, /*moveRegion=*/false);
    ASSERT_TRUE(succeeded(inlined));
    ASSERT_TRUE(inlined->trivial);
    // This call folds the container into the caller, so `inlined->container` must not be used
    // after it.
    maybeUpdateDebugInfo(inlined->container, std::nullopt, /*trivial=*/true);

    IRMapping mapping;
    ASSERT_TRUE(succeeded(inlineTrivialBody(
        mapping, cast<CallOp>(tagged(*actual, "site")), actualBody)));

    EXPECT_EQ(text(*actual), text(*expected));
    EXPECT_EQ(useOrders(*actual), useOrders(*expected));
    EXPECT_TRUE(succeeded(verify(*actual)));
  }
}

// A constant the body leaves unused is not copied, and a value the body
// returns but the caller does not use goes with the call; what the caller
// uses is copied once.
TEST_F(InliningTest, TrivialBodiesLeaveUnusedValuesBehind) {
  const char *unusedConstant = R"mlir(brox.func @callee(%a: index) -> index {
      %c = brox.param.constant = <7>
      brox.return %a : index
    })mlir";
  const char *returnedConstant = R"mlir(brox.func @callee(%a: index) -> index {
      %c = brox.param.constant = <7>
      brox.return %c : index
    })mlir";
  const char *returnedSum = R"mlir(brox.func @callee(%a: index) -> index {
      %s = index.add %a, %a
      brox.return %s : index
    })mlir";
  // `copies` is the number of constant and add ops expected in the caller after inlining. For
  // example, the returned sum gives 1 when `test.use` takes the result and 0 when nothing does.
  struct Case {
    const char *name;
    const char *callee;
    bool callerUsesResult;
    unsigned copies;
  } cases[] = {
      {"an unused constant", unusedConstant, true, 0},
      {"a returned constant the caller ignores", returnedConstant, false, 0},
      {"a returned constant the caller uses", returnedConstant, true, 1},
      {"a returned sum the caller ignores", returnedSum, false, 0},
      {"a returned sum the caller uses", returnedSum, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string source =
        std::string(c.callee) + R"mlir(
      brox.func @caller(%x: index) {
        %r = brox.call @callee(%x) : (index) -> index {site}
        )mlir" +
        (c.callerUsesResult ? R"mlir("test.use"(%r) : (index) -> ())mlir"
                            : "") +
        R"mlir(
        brox.return
      }
    )mlir";
    OwningOpRef<ModuleOp> module = parse(source, /*verify=*/false);
    ASSERT_TRUE(module);
    auto callee = cast<FuncOp>(&module->getBody()->front());
    auto caller = cast<FuncOp>(callee->getNextNode());
    auto count = [](Operation *op) {
      unsigned ops = 0;
      op->walk([&](Operation *) { ++ops; });
      return ops;
    };
    // The count includes the function op and everything nested in it. It must be the same after
    // inlining, since the body is copied and the callee has to stay whole for other calls.
    unsigned calleeOps = count(callee);
    IRMapping mapping;
    ASSERT_TRUE(succeeded(
        inlineTrivialBody(mapping, cast<CallOp>(tagged(*module, "site")),
                          callee.getBodyRegion())));
    unsigned copies = 0;
    // Only the caller is walked, because the callee still holds its own constant or add and would
    // distort the count.
    caller.walk([&](Operation *op) {
      if (isa<ParamConstantOp, index::AddOp>(op))
        ++copies;
    });
    EXPECT_EQ(copies, c.copies);
    EXPECT_EQ(count(callee), calleeOps);
    EXPECT_TRUE(succeeded(verify(*module)));

    // The ops to copy, taken once before, give the same caller.
    OwningOpRef<ModuleOp> again = parse(source, /*verify=*/false);
    ASSERT_TRUE(again);
    Region &body = cast<FuncOp>(&again->getBody()->front()).getBodyRegion();
    // The copies are collected from this module's own body, the same region handed to the inliner
    // along with them.
    TrivialBodyCopies taken = collectTrivialBodyCopies(body);
    IRMapping againMapping;
    ASSERT_TRUE(succeeded(inlineTrivialBody(
        againMapping, cast<CallOp>(tagged(*again, "site")), body, taken)));
    EXPECT_EQ(text(*again), text(*module));
  }
}

// A body that does not take exactly the call's operands, or gives another
// number of values, is refused and the call stays as it was.
TEST_F(InliningTest, TrivialBodiesOfAnotherShapeAreRefused) {
  // The first callee wants two arguments where the call has one operand; the second returns
  // nothing where the call has one result.
  const char *callees[] = {
      R"mlir(brox.func @callee(%a: i64, %b: i64) -> i64 {
          brox.return %a : i64
        })mlir",
      R"mlir(brox.func @callee(%a: i64) -> i64 {
          brox.return
        })mlir",
  };
  for (const char *callee : callees) {
    std::string source = std::string(callee) + R"mlir(
      %x = "test.value"() : () -> i64
      %r = "test.wrap"() ({
        %y = brox.call @callee(%x) : (i64) -> i64 {site}
        "test.keep"(%y) : (i64) -> ()
      }) : () -> i64
    )mlir";
    OwningOpRef<ModuleOp> module = parse(source, /*verify=*/false);
    ASSERT_TRUE(module);
    Region &body = cast<FuncOp>(&module->getBody()->front()).getBodyRegion();
    // Both bodies count as trivial, so the refusal below comes from the mismatch in shape and not
    // from the body's control flow.
    ASSERT_TRUE(hasTrivialBody(body));
    std::string before = text(*module);
    IRMapping mapping;
    EXPECT_TRUE(failed(inlineTrivialBody(
        mapping, cast<CallOp>(tagged(*module, "site")), body)));
    EXPECT_EQ(text(*module), before);
  }
}

} // namespace
