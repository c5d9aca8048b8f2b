//===- DebugInfoUtilsTest.cpp ---------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"

#include "TestScopedDialect.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::DebugInfo;

namespace {

// Tests the functions that walk, strip and rewrite source locations carrying debug scopes. Some
// tests build nested locations by hand and compare whole results; others parse a small module, run
// one update on it and look at the locations and attributes of its operations. Both rely on
// locations being uniqued, so a hand-built one equals a parsed one with the same content. The
// names f, g and f1 mean the same scopes in alias() and in the parsed text, where f and g are
// subprograms and f1 is a lexical block directly inside f.
class DebugInfoUtilsTest : public ditest::ScopedDialectFixture {
protected:
  // The column is fixed at 1, so file(2) equals "a.zn":2:1 in the parsed modules.
  Location file(unsigned line) {
    return FileLineColLoc::get(&context, "a.zn", line, 1);
  }
  // This form of FusedLoc::get keeps the list as given, so a scope around a single location
  // remains a separate level.
  Location scoped(Attribute scope, ArrayRef<Location> locs) {
    return FusedLoc::get(&context, locs, scope);
  }
  Location callSite(Location callee, Location caller) {
    return CallSiteLoc::get(callee, caller);
  }
  /// The scopes `walkScope` reports, by the source names of subprograms and
  /// the lines of lexical blocks.
  std::vector<std::string> scopesOf(Location loc, LocWalkPolicy policy) {
    std::vector<std::string> seen;
    // Blocks have no name and are recorded by line, so f1 shows up as "block@2". The callback lets
    // the walk continue each time, which means the result shows what the walk itself leaves out.
    walkScope(loc, policy, [&](DIScopeAttr scope) {
      if (auto sp = llvm::dyn_cast<DISubprogramAttr>(scope))
        seen.push_back(sp.getSourceName().getName().str());
      else if (auto block = llvm::dyn_cast<DILexicalBlockAttr>(scope))
        seen.push_back("block@" + std::to_string(block.getLine()));
      return WalkResult::advance();
    });
    return seen;
  }
};

TEST_F(DebugInfoUtilsTest, WalkScopeFollowsThePolicy) {
  Location loc =
      callSite(scoped(alias("f"), {file(1)}), scoped(alias("g"), {file(2)}));
  EXPECT_EQ(scopesOf(loc, LocWalkPolicy::CalleeFirst),
            (std::vector<std::string>{"f", "g"}));
  EXPECT_EQ(scopesOf(loc, LocWalkPolicy::CallerFirst),
            (std::vector<std::string>{"g", "f"}));
  // A scope hides the scopes nested in what it wraps.
  EXPECT_EQ(scopesOf(scoped(alias("f1"), {scoped(alias("f"), {file(1)})}),
                     LocWalkPolicy::CalleeFirst),
            (std::vector<std::string>{"block@2"}));
  // An interrupt ends the walk.
  int calls = 0;
  // The location offers two scopes, so a count of 1 proves that the second was not visited after
  // the interrupt.
  EXPECT_TRUE(walkScope(loc, LocWalkPolicy::CalleeFirst, [&](DIScopeAttr) {
                ++calls;
                return WalkResult::interrupt();
              }).wasInterrupted());
  EXPECT_EQ(calls, 1);
}

TEST_F(DebugInfoUtilsTest, WalkLocationSkipsOnlyTheChildren) {
  // Built as given: the simplifying builder would flatten them.
  Location inner = FusedLoc::get(&context, {file(1), file(2)}, Attribute());
  Location outer = FusedLoc::get(&context, {inner, file(3)}, Attribute());
  Location named = NameLoc::get(StringAttr::get(&context, "n"), file(4));
  Location all = callSite(outer, named);
  std::vector<Location> visited;
  // A location is visited before its parts, and the callee side of the call site comes before the
  // caller side.
  WalkResult result =
      walkLocation(all, LocWalkPolicy::CalleeFirst, [&](Location loc) {
        visited.push_back(loc);
        // Skipping drops file(1) and file(2), the parts of inner, but its neighbour file(3) and
        // the caller side are still visited. A skip also does not count as an interrupt in the
        // result.
        return loc == inner ? WalkResult::skip() : WalkResult::advance();
      });
  EXPECT_FALSE(result.wasInterrupted());
  EXPECT_EQ(visited, (std::vector<Location>{all, outer, inner, file(3), named,
                                            file(4)}));
}

TEST_F(DebugInfoUtilsTest, ExtractSourceLocFindsTheCalleeFirst) {
  EXPECT_EQ(
      extractSourceLoc(NameLoc::get(StringAttr::get(&context, "n"), file(7))),
      file(7));
  // Both halves hold a file location, so the answer depends on the order alone.
  EXPECT_EQ(extractSourceLoc(callSite(file(1), file(2))), file(1));
  EXPECT_EQ(extractSourceLoc(scoped(alias("f"), {file(3)})), file(3));
  // A location without any file position gives an empty result.
  EXPECT_FALSE(extractSourceLoc(UnknownLoc::get(&context)));
}

// Once its debug metadata is gone, a fused location around one location collapses to that
// location, while one around two stays fused with null metadata. The same is done inside names,
// call sites and stacked scopes.
TEST_F(DebugInfoUtilsTest, StripRemovesDebugMetadataAtEveryLevel) {
  Attribute f = alias("f"), g = alias("g");
  // Call locations count as debug metadata too, so both this level and the scope put around it
  // disappear, and the call position file(9) goes with them.
  Location callMeta =
      FusedLoc::get(&context, {file(4)}, DICallLocAttr::get(&context, file(9)));
  // A string is not debug metadata, so the level that carries it must survive while the scope
  // nested in it is removed.
  Attribute other = StringAttr::get(&context, "kept");
  struct Case {
    const char *what;
    Location input;
    Location expected;
  } cases[] = {
      {"a scope around one location", scoped(f, {file(1)}), file(1)},
      {"stacked scopes", scoped(f, {scoped(g, {file(1)})}), file(1)},
      {"a scope around two locations", scoped(f, {file(1), file(2)}),
       FusedLoc::get(&context, {file(1), file(2)})},
      {"both halves of a call site",
       callSite(scoped(f, {file(1)}), scoped(g, {file(2)})),
       callSite(file(1), file(2))},
      {"a call location", scoped(f, {callMeta}), file(4)},
      {"inside a name",
       NameLoc::get(StringAttr::get(&context, "n"), scoped(g, {file(5)})),
       NameLoc::get(StringAttr::get(&context, "n"), file(5))},
      {"other metadata stays", scoped(other, {scoped(f, {file(1)}), file(2)}),
       scoped(other, {file(1), file(2)})},
      {"a file range alone", file(3), file(3)},
      {"an unknown place", UnknownLoc::get(&context),
       UnknownLoc::get(&context)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stripDebugScopesRecursively(c.input), c.expected);
  }
}

TEST_F(DebugInfoUtilsTest, InlinedLocationsRecordTheirCallSites) {
  // Four kinds of operation that react differently to inlining: a plain one, a constant, one that
  // records call sites in its own location, and a function.
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    "ditest.op"() : () -> () loc("a.zn":1:1)
    %0 = "ditest.const"() : () -> i32 loc(fused<#f>["a.zn":2:1])
    "ditest.closure"() ({
    }) : () -> () loc(fused<#f>["a.zn":3:1])
    "ditest.func"() ({
    }) : () -> () loc(fused<#f>["a.zn":4:1]))mlir");
  ASSERT_TRUE(module);
  auto ops = llvm::map_to_vector(module->getBody()->getOperations(),
                                 [](Operation &op) { return &op; });
  Operation *plain = ops[0], *constant = ops[1], *closure = ops[2],
            *function = ops[3];
  Location c = file(10), d = file(20);
  // Taken before the updates, to show afterwards that the function's location did not change.
  Location functionLoc = function->getLoc();

  // The calls are applied from the inside out, as when code is inlined at c and the result is then
  // inlined at d.
  for (Location call : {c, d})
    for (Operation *op : ops)
      updateInlinedLoc(op, call);

  // Each round wraps the whole earlier location, so the first call ends up innermost.
  EXPECT_EQ(plain->getLoc(), callSite(callSite(file(1), c), d));
  // The constant loses its scope and gets no call site, however often it is inlined.
  EXPECT_EQ(constant->getLoc(), file(2));
  // The chain of calls builds up in the call location, while the closure's own scoped position
  // stays as it was.
  EXPECT_EQ(Impl::getCallLocAttr(closure), callSite(c, d));
  EXPECT_EQ(Impl::getLocNoInlined(closure), scoped(alias("f"), {file(3)}));
  EXPECT_EQ(function->getLoc(), functionLoc);
}

TEST_F(DebugInfoUtilsTest, UpdateSubprogramRewritesTheFunctionsScopeOnly) {
  // The body has one example of each place where the subprogram can appear: a block argument, a
  // block nested in f, the caller half of an inlined location, a debuginfo operation's attribute,
  // and an attribute of another operation.
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    #x = #debuginfo.local_variable<scope = #f1, name = "x"> : !debuginfo.unspecified<"int">
    "ditest.func"() ({
    ^bb0(%a: i32 loc(fused<#f>["a.zn":1:5])):
      "ditest.op"() : () -> () loc(fused<#f1>["a.zn":2:1])
      "ditest.op"() : () -> () loc(callsite(fused<#g>["a.zn":9:1] at fused<#f>["a.zn":3:1]))
      debuginfo.kill #x loc(fused<#f>["a.zn":4:1])
      "ditest.op"() {keep = #f} : () -> () loc(fused<#f>["a.zn":5:1])
    }) : () -> () loc(fused<#f>["a.zn":1:1])
    "ditest.func"() ({
    }) : () -> () loc("a.zn":1:1))mlir");
  ASSERT_TRUE(module);
  Operation *function = &module->getBody()->front();
  // Attributes are immutable, so this still describes the subprogram as it was after the function
  // has been updated.
  auto old = cast<DISubprogramAttr>(alias("f"));
  auto linkage = StringAttr::get(&context, "_Z1fv");
  // The null source name keeps the old one, as the comparison with the clone below shows.
  updateSubprogram(function, linkage, {});

  DISubprogramAttr renamed = extractScope(function);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed, old.cloneWith(old.getSourceName(), linkage, {}));

  Block &body = function->getRegion(0).front();
  EXPECT_EQ(body.getArgument(0).getLoc(),
            scoped(renamed, {FileLineColLoc::get(&context, "a.zn", 1, 5)}));
  auto ops = llvm::map_to_vector(body, [](Operation &op) { return &op; });
  // The operation's metadata was the block f1 and not f itself, so the block has to be rebuilt
  // with the new subprogram as its parent.
  auto block =
      cast<DILexicalBlockAttr>(cast<FusedLoc>(ops[0]->getLoc()).getMetadata());
  EXPECT_EQ(block.getScope(), renamed);
  // Inlined code keeps its own subprogram.
  auto inlined = cast<CallSiteLoc>(ops[1]->getLoc());
  EXPECT_EQ(cast<FusedLoc>(inlined.getCallee()).getMetadata(), alias("g"));
  EXPECT_EQ(cast<FusedLoc>(inlined.getCaller()).getMetadata(), renamed);
  // Attributes change in debuginfo operations only.
  auto variableScope = cast<KillOp>(ops[2]).getValueInfo().getScope();
  EXPECT_EQ(cast<DILexicalBlockAttr>(variableScope).getScope(), renamed);
  EXPECT_EQ(ops[3]->getAttr("keep"), old);

  // A new source name replaces the old one; a function without a
  // subprogram is left alone.
  auto name = cast<SourceNameAttr>(parseAttr("#debuginfo.source_name<\"h\">"));
  // The two names treat null differently: a null source name kept the old one above, whereas a
  // null linkage name here removes the one set before.
  updateSubprogram(function, {}, name);
  EXPECT_EQ(extractScope(function).getSourceName(), name);
  EXPECT_FALSE(extractScope(function).getLinkageName());
  Operation *plainFunction = &module->getBody()->back();
  Location before = plainFunction->getLoc();
  updateSubprogram(plainFunction, linkage, name);
  EXPECT_EQ(plainFunction->getLoc(), before);
}

TEST_F(DebugInfoUtilsTest, ReplacerTouchesAttributesOfDebugInfoOpsOnly) {
  // Needed to parse "debuginfo.unknown", which is not a registered operation.
  context.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> module = parse(R"mlir(
    "ditest.op"() ({
    ^bb0(%a: i32 loc("x.zn":2:2)):
    }) {a = "x"} : () -> () loc("x.zn":1:1)
    "debuginfo.unknown"() {a = "x"} : () -> () loc("x.zn":1:1))mlir");
  ASSERT_TRUE(module);
  DIAttrTypeReplacer replacer;
  // The test is for exactly "x", so the file name "x.zn" is left to the callback below.
  replacer.addReplacement([&](StringAttr s) -> std::optional<Attribute> {
    if (s.getValue() == "x")
      return StringAttr::get(&context, "y");
    return std::nullopt;
  });
  // A plain file, line and column location is a FileLineColRange as well, so this callback catches
  // it. The start position is carried over and only the file name changes.
  replacer.addReplacement(
      [&](FileLineColRange loc) -> std::optional<Attribute> {
        if (loc.getFilename() == "x.zn")
          return FileLineColLoc::get(&context, "y.zn", loc.getStartLine(),
                                     loc.getStartColumn());
        return std::nullopt;
      });
  Operation &registered = module->getBody()->front();
  Operation &unregistered = module->getBody()->back();
  // One call on the module also reaches the operations in it and their block arguments.
  replacer.recursivelyReplaceElementsIn(*module);
  EXPECT_EQ(registered.getAttr("a"), StringAttr::get(&context, "x"));
  // The operation belongs to the debuginfo dialect by its name, and being unregistered does not
  // exempt it.
  EXPECT_EQ(unregistered.getAttr("a"), StringAttr::get(&context, "y"));
  for (Operation *op : {&registered, &unregistered})
    EXPECT_EQ(op->getLoc(), FileLineColLoc::get(&context, "y.zn", 1, 1));
  EXPECT_EQ(registered.getRegion(0).front().getArgument(0).getLoc(),
            FileLineColLoc::get(&context, "y.zn", 2, 2));
}

} // namespace
