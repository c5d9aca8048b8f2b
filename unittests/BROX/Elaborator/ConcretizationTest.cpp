//===- ConcretizationTest.cpp - Metadata and nested scopes of instances ---===//
//
// The metadata lists a generator gives its function instance become the
// instance's dictionaries, with repeated names warned about and malformed
// lists failing the node; erasing a compile-time branch makes the node's
// use-def graph forget the scopes inside it and only those.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/Concretization.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// Parses small programs from text, runs concretization helpers on them and compares the
// attributes, errors and graphs they leave behind. Helpers that work on a node store their failure
// in it, so tests read `hasError` and `error` after the call. This base fixture collects warnings
// and supplies a fixed location; a derived one hands the location walk an evaluator based on
// string replacement, which also records how it was called. Attributes are uniqued within the
// context, so comparing a result with a parsed attribute compares their contents.
class ConcretizationTest : public Testing::DialectTestFixture {
protected:
  // Keeps MLIR from attaching the printed operation as a note to diagnostics reported on it.
  ConcretizationTest() { context.printOpOnDiagnostic(false); }

  /// Runs `fn` and returns the warnings it reported.
  std::vector<std::string> warningsOf(llvm::function_ref<void()> fn) {
    std::vector<std::string> warnings;
    // Returning success marks a diagnostic as handled, so it goes no further. The handler is
    // removed when this function returns, and anything other than a warning fails the test.
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      EXPECT_EQ(diag.getSeverity(), DiagnosticSeverity::Warning);
      warnings.push_back(diag.str());
      return success();
    });
    fn();
    return warnings;
  }

  Location loc() { return FileLineColLoc::get(&context, "f.zarn", 2, 3); }
};

// One list and its outcome: a case sets either `dictionary` or `error` and leaves the other null.
struct MetadataCase {
  // A flat list in attribute syntax, alternating name and value.
  const char *pairs;
  /// The dictionary made, or null for a failure.
  const char *dictionary;
  const char *error;
  // How many warnings are expected, one for each time a name comes back after its first use.
  size_t warnings;
};

TEST_F(ConcretizationTest, MetadataPairsBecomeADictionary) {
  // Dictionaries are sorted by name, so the order of the pairs does not matter: "b" before "a"
  // gives the same result as the reverse. In the repeated case "a" occurs three times with 1, 3
  // and 4, which makes two warnings and keeps 4. A reference to a parameter is refused as a name
  // just like the integer 7, because neither is a string.
  const MetadataCase cases[] = {
      {"[]", "{}", nullptr, 0},
      {"[\"b\", 1 : i32, \"a\", \"x\"]", "{a = \"x\", b = 1 : i32}", nullptr,
       0},
      // The last value of a repeated name wins, one warning per repetition.
      {"[\"a\", 1 : i32, \"b\", 2 : i32, \"a\", 3 : i32, \"a\", 4 : i32]",
       "{a = 4 : i32, b = 2 : i32}", nullptr, 2},
      {"[\"a\", 1 : i32, 7 : i32, 2 : i32]", nullptr,
       "cannot concretize name in 'llvm_metadata'", 0},
      {"[#brox.param.decl.ref<\"N\"> : !brox.string, 2 : i32]", nullptr,
       "cannot concretize name in 'llvm_metadata'", 0},
      {"[\"a\", 1 : i32, \"b\"]", nullptr,
       "'llvm_metadata' holds an odd number of elements (3); expected name and "
       "value pairs",
       0},
  };
  for (const MetadataCase &c : cases) {
    SCOPED_TRACE(c.pairs);
    auto pairs = cast<ArrayAttr>(parseAttr(c.pairs));
    // Filled inside the callback, since the conversion has to run while the warning handler is
    // installed; the optional lets the variant be created there.
    std::optional<SmartVariant<ErrorTree, DictionaryAttr>> result;
    std::vector<std::string> warnings = warningsOf(
        [&] { result.emplace(concretizeLLVMMetadataArrays(loc(), pairs)); });
    EXPECT_EQ(warnings.size(), c.warnings);
    for (const std::string &warning : warnings)
      EXPECT_EQ(warning, "duplicate LLVM metadata attribute for \"a\". Value "
                         "of the last occurrence will be used.");
    if (c.dictionary) {
      ASSERT_TRUE(result->is<DictionaryAttr>());
      EXPECT_EQ(result->get<DictionaryAttr>(), parseAttr(c.dictionary));
    } else {
      ASSERT_TRUE(result->is<ErrorTree>());
      EXPECT_EQ(result->get<ErrorTree>().getMessage(), c.error);
      // The error carries the location passed in and has no children, so the failure is reported
      // directly and not wrapped in another one.
      EXPECT_EQ(result->get<ErrorTree>().getLocation(), loc());
      EXPECT_TRUE(result->get<ErrorTree>().getChildren().empty());
    }
  }
}

// One function and its outcome. `metadata` and `argMetadata` apply to cases that end in Done,
// `error` and `argListLeft` to those that are interrupted.
struct FuncMetadataCase {
  // Spliced between the braces of the function's attribute dictionary; empty text means the
  // generator gave no lists.
  const char *attributes;
  ElaborationState state;
  /// The properties after success.
  const char *metadata;
  // An array with one dictionary per argument, or an empty array if there was no argument list.
  const char *argMetadata;
  const char *error;
  /// Whether the argument list is still there after a failure.
  bool argListLeft;
};

TEST_F(ConcretizationTest, FunctionInstanceGetsItsMetadataProperties) {
  // Without lists both properties are still set, to an empty dictionary and an empty array. An
  // empty inner list keeps its place as an empty dictionary, so entries stay lined up with
  // arguments. The entry number in an error counts from zero: "x" is the second entry and is
  // reported as #1.
  const FuncMetadataCase cases[] = {
      {"", ElaborationState::Done, "{}", "[]", nullptr, false},
      {"brox.elaborator.llvm_metadata_array = [\"k\", 1 : i32, \"k\", 2 : "
       "i32], brox.elaborator.llvm_arg_metadata_array = [[\"a\", 3 : i32], "
       "[], [\"c\", unit, \"b\", \"s\"]]",
       ElaborationState::Done, "{k = 2 : i32}",
       "[{a = 3 : i32}, {}, {b = \"s\", c}]", nullptr, false},
      // An error in the function's own list leaves the argument lists alone.
      {"brox.elaborator.llvm_metadata_array = [1 : i32, 2 : i32], "
       "brox.elaborator.llvm_arg_metadata_array = [[], [], []]",
       ElaborationState::Interrupted, nullptr, nullptr,
       "cannot concretize name in 'llvm_metadata'", true},
      {"brox.elaborator.llvm_arg_metadata_array = [[], \"x\", []]",
       ElaborationState::Interrupted, nullptr, nullptr,
       "'llvm_arg_metadata' entry #1 is not an array of name and value pairs",
       true},
      {"brox.elaborator.llvm_arg_metadata_array = [[], [], [\"a\"]]",
       ElaborationState::Interrupted, nullptr, nullptr,
       "'llvm_metadata' holds an odd number of elements (1); expected name "
       "and value pairs",
       true},
  };
  for (const FuncMetadataCase &c : cases) {
    SCOPED_TRACE(c.attributes);
    // The function has three arguments to match the three entries of the argument lists above.
    std::string text = std::string("brox.func @f(%a: index, %b: index, %c: "
                                   "index) attributes {") +
                       c.attributes + "} {\n brox.return\n}";
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    ASSERT_TRUE(module);
    auto func = cast<FuncOp>(&module->getBody()->front());
    ImplNode node(nullptr);
    ElaborationState state;
    (void)warningsOf([&] { state = concretizeFuncLLVMMetadata(func, &node); });
    EXPECT_EQ(state, c.state);
    if (c.state == ElaborationState::Done) {
      EXPECT_FALSE(node.hasError.load());
      EXPECT_EQ(func.getLLVMMetadataAttr(), parseAttr(c.metadata));
      EXPECT_EQ(func.getLLVMArgMetadataAttr(), parseAttr(c.argMetadata));
      // Success consumes the lists: both attributes are gone once the properties hold their
      // result.
      EXPECT_FALSE(func->hasAttr(kLLVMMetadataArrayAttrName));
      EXPECT_FALSE(func->hasAttr(kLLVMArgMetadataArrayAttrName));
      continue;
    }
    ASSERT_TRUE(node.hasError.load());
    EXPECT_EQ(node.error->getMessage().str(), c.error);
    // The lists have no location of their own, so errors point at the function.
    EXPECT_EQ(node.error->getLocation(), func.getLoc());
    EXPECT_EQ(func->hasAttr(kLLVMArgMetadataArrayAttrName), c.argListLeft);
  }
}

TEST_F(ConcretizationTest, ErasedBranchForgetsOnlyTheScopesInsideIt) {
  // D holds a compile-time if; its then branch holds Kept, its else
  // branch E.
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
      "brox.generator @g<N>() {\n"
      "  brox.param.declare.region D = <a>() -> () {\n"
      "    brox.param.if <true> {\n"
      "      brox.param.declare.region Kept = <b>() -> () {\n"
      "        brox.return\n"
      "      }\n"
      "      brox.param.yield\n"
      "    } else {\n"
      "      brox.param.declare.region E = <c>() -> () {\n"
      "        brox.return\n"
      "      }\n"
      "      brox.param.yield\n"
      "    }\n"
      "    brox.return\n"
      "  }\n"
      "  brox.return\n"
      "}\n",
      &context);
  ASSERT_TRUE(module);
  auto generator = cast<GeneratorOp>(&module->getBody()->front());
  Region *top = &generator.getBodyRegion();
  auto d = cast<ParamDeclareRegionOp>(top->front().front());
  auto paramIf = cast<ParamIfOp>(d.getBodyRegion().front().front());
  auto kept =
      cast<ParamDeclareRegionOp>(paramIf.getThenRegion().front().front());
  auto e = cast<ParamDeclareRegionOp>(paramIf.getElseRegion().front().front());
  // Kept as an address: the op is gone when it is looked up last.
  Region *eBody = &e.getBodyRegion();

  ParameterCollector::Analysis analysis;
  ParameterUseDefGraph graph(top);
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));
  ImplNode node(nullptr);
  // The graph is moved into the node, where the function under test looks for it. From here on
  // `uses` is the one to read, as `graph` has been moved from.
  node.uses = std::move(graph);
  ParameterUseDefGraph &uses = node.uses;
  ASSERT_NE(uses.getNestedGraph(eBody), nullptr);
  ASSERT_NE(uses.getNestedGraph(&kept.getBodyRegion()), nullptr);
  // Before the erasure, both branches are listed as nested regions of D's graph, while the bodies
  // of Kept and E have graphs of their own.
  EXPECT_EQ(
      uses.getNestedGraph(&d.getBodyRegion())->getNestedRegions(),
      (ArrayRef<Region *>{&paramIf.getThenRegion(), &paramIf.getElseRegion()}));

  // The taken branch's ops move out before the if is erased.
  kept->moveBefore(paramIf);
  // The graph has to forget the scopes while the if still exists, because they are found through
  // the operation. Kept now stands beside the if and no longer inside it, so its scope survives.
  // Erasing first would leave the call with a dead operation.
  recursivelyEraseFromNestedScopes(&node, paramIf);
  paramIf->erase();

  EXPECT_EQ(uses.getNestedGraph(eBody), nullptr);
  EXPECT_NE(uses.getNestedGraph(&kept.getBodyRegion()), nullptr);
  ASSERT_NE(uses.getNestedGraph(&d.getBodyRegion()), nullptr);
  EXPECT_TRUE(
      uses.getNestedGraph(&d.getBodyRegion())->getNestedRegions().empty());
  EXPECT_EQ(uses.getNestedRegions(), (ArrayRef<Region *>{&d.getBodyRegion()}));
  // D, Kept: the if's two branches and E are gone.
  EXPECT_EQ(uses.getNestedScopes().size(), 2u);
}

/// A stand-in for a node's evaluator: the string "param" anywhere becomes
/// "concrete"; an attribute holding "blocked" is not available yet and one
/// holding "bad" fails.
class LocationWalkTest : public ConcretizationTest {
protected:
  // The text "param" stands in the variable's name and in the locations of the argument and the
  // function. Each location has its own line number, which lets a test tell from an error where
  // the walk stopped.
  static constexpr StringLiteral kProgram = R"mlir(
    #file = #debuginfo.file<"a.zarn" in "/src">
    #cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
    #sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"f" from <(module)"m">>, linkageName = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
    #v = #debuginfo.local_variable<scope = #sp, name = "param", line = 1> : !debuginfo.unresolved<index>
    module {
      brox.func @f(%a: index loc("param.zarn":1:1)) {
        debuginfo.value #v = %a : index loc("a.zarn":2:1)
        debuginfo.kill #v loc("OPS.zarn":3:1)
        brox.return loc("RET.zarn":4:1)
      } loc("param.zarn":5:1)
    }
  )mlir";

  /// The program with `OPS` and `RET` replaced as given.
  OwningOpRef<ModuleOp> parse(StringRef ops, StringRef ret) {
    std::string text = kProgram.str();
    // Replaces the first match, which is enough because each placeholder occurs once. With "param"
    // the kill operation's file becomes "param.zarn"; with "param.ret" the return's file becomes
    // "param.ret.zarn".
    text.replace(text.find("OPS"), 3, ops.str());
    text.replace(text.find("RET"), 3, ret.str());
    return parseSourceString<ModuleOp>(text, &context);
  }

  // Plays the evaluator in three steps: it records the call, searches the whole attribute for the
  // two failure words, and only then rewrites. "bad" is tested first and gives an error at
  // `errorLoc`; "blocked" gives a null attribute, which is a successful answer without a value and
  // which the walk must treat as a failure.
  ErrorTreeOr<Attribute> concretize(Location errorLoc, Attribute attr) {
    ++calls;
    bool holdsSubprogram = false;
    attr.walk([&](DebugInfo::DISubprogramAttr) { holdsSubprogram = true; });
    // Adds at most one per call, however many subprograms the attribute holds.
    subprogramWalks += holdsSubprogram;
    // Stays true only if the node had its blockers suppressed at every call, so a single call
    // without the flag shows up at the end.
    sawSuppressedBlockers &= node.suppressBlockers;
    bool blocked = false, bad = false;
    auto look = [&](StringRef text) {
      blocked |= text.contains("blocked");
      bad |= text.contains("bad");
    };
    // File locations keep their file name out of the walked elements.
    attr.walk([&](StringAttr text) { look(text.getValue()); });
    attr.walk([&](FileLineColLoc loc) { look(loc.getFilename()); });
    if (bad)
      return ErrorTree(errorLoc, Error("cannot evaluate 'n'"));
    if (blocked)
      return Attribute();
    // The replacement descends into nested attributes, so a name deep inside a variable or scope
    // is rewritten and everything around it is rebuilt. Returning nullopt means that no
    // replacement is offered for that attribute.
    return attr.replace(
        [&](StringAttr text) -> std::optional<Attribute> {
          if (std::optional<std::string> replaced = rewrite(text.getValue()))
            return StringAttr::get(&context, *replaced);
          return std::nullopt;
        },
        [&](FileLineColLoc loc) -> std::optional<Attribute> {
          // Only the file name changes; line and column are kept, so "param.zarn":3:1 becomes
          // "concrete.zarn":3:1.
          if (std::optional<std::string> replaced = rewrite(loc.getFilename()))
            return FileLineColLoc::get(&context, *replaced, loc.getLine(),
                                       loc.getColumn());
          return std::nullopt;
        });
  }

  // Replaces the first "param", five characters long, and keeps the rest: "param.ret.zarn" becomes
  // "concrete.ret.zarn". Text without it gives nullopt, which callers take to mean unchanged.
  static std::optional<std::string> rewrite(StringRef text) {
    size_t at = text.find("param");
    if (at == StringRef::npos)
      return std::nullopt;
    std::string replaced = text.str();
    replaced.replace(at, 5, "concrete");
    return replaced;
  }

  void walk(ModuleOp module) {
    // The module's operations are passed, not the module itself, so the function is the outermost
    // operation of the walk.
    concretizeLocsInScope(module.getBody()->getOperations(), &node,
                          [&](Location errorLoc, Attribute attr) {
                            return concretize(errorLoc, attr);
                          });
  }

  static std::string printed(Attribute attr) {
    std::string text;
    // The stream is a temporary that ends with this statement, so the text is complete when it is
    // returned.
    llvm::raw_string_ostream(text) << attr;
    return text;
  }

  // Shared by the walk, which stores errors and the blocker flag in it, and the evaluator, which
  // reads the flag. It lives as long as the test, so a test that walks several times after
  // failures has to reset it.
  ImplNode node{nullptr};
  int calls = 0;
  /// The calls given an attribute that holds a subprogram, each of which
  /// the evaluator walks whole.
  int subprogramWalks = 0;
  bool sawSuppressedBlockers = true;
};

TEST_F(LocationWalkTest,
       LocationsArgumentsAndDebugInfoAttributesBecomeConcrete) {
  OwningOpRef<ModuleOp> module = parse("param", "param.ret");
  ASSERT_TRUE(module);
  walk(*module);
  EXPECT_FALSE(node.hasError.load());
  // Blockers are suppressed during each evaluation and, as the next check but one shows, no longer
  // once the walk has returned.
  EXPECT_TRUE(sawSuppressedBlockers);
  EXPECT_FALSE(node.suppressBlockers);

  auto func = *module->getOps<FuncOp>().begin();
  EXPECT_EQ(printed(func->getLoc()), "loc(\"concrete.zarn\":5:1)");
  // A block argument has a location of its own that belongs to no operation, so the walk has to
  // handle it separately.
  EXPECT_EQ(printed(func.getBodyRegion().getArgument(0).getLoc()),
            "loc(\"concrete.zarn\":1:1)");
  Block &body = func.getBodyRegion().front();
  auto ops = llvm::map_to_vector(body, [](Operation &op) { return &op; });
  ASSERT_EQ(ops.size(), 3u);
  // The value op's variable and the kill op's location and variable.
  for (Operation *op : {ops[0], ops[1]})
    EXPECT_NE(printed(op->getAttrDictionary()).find("name = \"concrete\""),
              std::string::npos);
  EXPECT_EQ(printed(ops[1]->getLoc()), "loc(\"concrete.zarn\":3:1)");
  EXPECT_EQ(printed(ops[2]->getLoc()), "loc(\"concrete.ret.zarn\":4:1)");
}

TEST_F(LocationWalkTest, TheFirstFailureEndsTheWalk) {
  struct Case {
    const char *ops;
    const char *ret;
    const char *message;
    const char *at;
  } cases[] = {
      // Not available yet, at the location being made concrete.
      {"blocked", "blocked.ret",
       "concretized parameter expression in "
       "attribute is null",
       "loc(\"blocked.zarn\":3:1)"},
      // The evaluator's error, unchanged; the later op is not visited.
      {"bad", "bad.ret", "cannot evaluate 'n'", "loc(\"bad.zarn\":3:1)"},
      // A later op fails after the ones before it became concrete.
      {"param", "bad.ret", "cannot evaluate 'n'", "loc(\"bad.ret.zarn\":4:1)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ops);
    OwningOpRef<ModuleOp> module = parse(c.ops, c.ret);
    ASSERT_TRUE(module);
    // The node is reused, so the error of the previous case has to be cleared; otherwise it could
    // pass for the result of this one.
    node.hasError = false;
    node.error.reset();
    walk(*module);
    ASSERT_TRUE(node.error);
    EXPECT_EQ(node.error->getMessage(), c.message);
    EXPECT_EQ(printed(node.error->getLocation()), c.at);
    // The flag is put back on the failing path too.
    EXPECT_FALSE(node.suppressBlockers);
    // The function is never reached: its location keeps its parameter.
    auto func = *module->getOps<FuncOp>().begin();
    EXPECT_EQ(printed(func->getLoc()), "loc(\"param.zarn\":5:1)");
  }
}

TEST_F(LocationWalkTest, DebugInfoAttributesThatAreNotAvailableFailAtTheOp) {
  OwningOpRef<ModuleOp> module = parse("param", "param.ret");
  ASSERT_TRUE(module);
  // The variable's name is not available yet.
  Operation *value =
      &(*module->getOps<FuncOp>().begin()).getBodyRegion().front().front();
  // Attributes are immutable, so changing the name yields a new dictionary with a new variable
  // inside. Just the value operation receives it; the kill operation keeps the old variable.
  auto dictionary = cast<DictionaryAttr>(value->getAttrDictionary().replace(
      [&](StringAttr attr) -> std::optional<Attribute> {
        if (attr.getValue() != "param")
          return std::nullopt;
        return StringAttr::get(&context, "blocked");
      }));
  value->setAttrs(dictionary);
  walk(*module);
  ASSERT_TRUE(node.error);
  EXPECT_EQ(node.error->getMessage(),
            "concretized parameter expression in attribute is null");
  // The operation's location holds no parameter and converts without trouble, so the failure comes
  // from its attributes. It is still reported at the operation, as the variable has no location to
  // point at.
  EXPECT_EQ(printed(node.error->getLocation()), "loc(\"a.zarn\":2:1)");
}

// The call site is buried in the closure's location: a fused location holds another one, whose
// metadata is a call location with the "param.zarn" file inside. Rewriting just the outer file
// names would miss it.
TEST_F(LocationWalkTest, CallSitesOfInlinedBodiesBecomeConcrete) {
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
      R"mlir(
    #file = #debuginfo.file<"a.zarn" in "/src">
    #cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
    #sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"f" from <(module)"m">>, linkageName = "f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
    #sc = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"c" from <(module)"m">>, linkageName = "c", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
    module {
      brox.func @f(%a: i32) -> i32 {
        %0 = brox.stage_closure = (%y: i32) -> i32 {
          brox.return %y : i32 loc(fused<#sc>["a.zarn":3:2])
        } loc(fused<#sc>[fused<#debuginfo.call_loc<loc(callsite(fused<#sc>["c.zarn":3:2] at fused<#sp>["param.zarn":5:7]))>>["a.zarn":3:1]])
        brox.return %a : i32 loc(fused<#sp>["a.zarn":4:1])
      } loc(fused<#sp>["a.zarn":1:1])
    }
  )mlir",
      &context);
  ASSERT_TRUE(module);
  walk(*module);
  EXPECT_FALSE(node.hasError.load());
  FuncOp func = *module->getOps<FuncOp>().begin();
  Operation &closure = func.getBodyRegion().front().front();
  std::optional<Location> callLoc = DebugInfo::Impl::getCallLocAttr(&closure);
  ASSERT_TRUE(callLoc);
  std::string text = printed(*callLoc);
  // Both checks are needed: the new name must be there and the old one must not remain anywhere in
  // the call location.
  EXPECT_NE(text.find("concrete.zarn"), std::string::npos) << text;
  EXPECT_EQ(text.find("param.zarn"), std::string::npos) << text;
}

TEST_F(LocationWalkTest, AScopeIsMadeConcreteOnceAWalkWhateverTheOps) {
  // Every op sits in a lexical block of the subprogram, as an instance's
  // ops do; the subprogram, whose text would spell the instance's long
  // parameter values, is walked once, and the variable holding it once,
  // however many ops there are. Each op ends as made concrete whole.
  std::vector<int> walks;
  // Doubling the number of operations must leave the count of subprogram walks unchanged; a count
  // that grew with the operations would differ between the two runs.
  for (int ops : {8, 16}) {
    SCOPED_TRACE(ops);
    std::string text = R"mlir(
    #file = #debuginfo.file<"a.zarn" in "/src">
    #cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
    #sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"f" from <(module)"m">>, linkageName = "param.f", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
    #block = #debuginfo.lexical_block<scope = #sp, file = #file, line = 2, column = 1>
    #v = #debuginfo.local_variable<scope = #block, name = "param", line = 1> : !debuginfo.unresolved<index>
    module {
      brox.func @f(%a: index loc(fused<#sp>["param.zarn":1:1])) {
        debuginfo.value #v = %a : index loc(fused<#block>["a.zarn":2:1])
)mlir";
    // Each kill operation gets its own line, 3 to 10 for eight of them, so that their locations
    // are distinct attributes and a result remembered for one whole location cannot serve the
    // others. The scope and the call site are the same in all of them.
    for (int i = 0; i < ops; ++i)
      text +=
          "        debuginfo.kill #v loc(callsite(fused<#block>[\"a.zarn\":" +
          std::to_string(i + 3) + ":1] at fused<#sp>[\"param.zarn\":9:1]))\n";
    text += R"mlir(
        brox.return loc(fused<#sp>["a.zarn":99:1])
      } loc(fused<#sp>["param.zarn":5:1])
    }
)mlir";
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    ASSERT_TRUE(module);
    auto func = *module->getOps<FuncOp>().begin();
    // What each op's location and attributes become, made concrete whole.
    std::vector<std::pair<Attribute, Attribute>> expected;
    // The reference result is computed before the walk, while the operations still hold their
    // parameters. The function itself is visited as well, so eight kill operations give 11
    // entries: those, the value operation, the return and the function.
    func.walk([&](Operation *op) {
      ErrorTreeOr<Attribute> loc = concretize(op->getLoc(), op->getLoc());
      ErrorTreeOr<Attribute> attrs =
          concretize(op->getLoc(), op->getAttrDictionary());
      ASSERT_TRUE(loc && *loc && attrs && *attrs);
      expected.push_back({*loc, *attrs});
    });
    // Computing the reference results went through the same evaluator and raised the counter, so
    // it restarts here to count the walk alone.
    subprogramWalks = 0;
    walk(*module);
    EXPECT_FALSE(node.hasError.load());
    walks.push_back(subprogramWalks);
    size_t at = 0;
    // The structure is unchanged, so this visits the operations in the same order as before and
    // `at` pairs each with its reference. The final count catches a visit that stopped short.
    func.walk([&](Operation *op) {
      ASSERT_LT(at, expected.size());
      EXPECT_EQ(Attribute(op->getLoc()), expected[at].first);
      EXPECT_EQ(Attribute(op->getAttrDictionary()), expected[at].second);
      ++at;
    });
    EXPECT_EQ(at, expected.size());
    // Visiting operations does not reach block arguments, so the argument's location is checked on
    // its own.
    EXPECT_EQ(
        printed(func.getBodyRegion().getArgument(0).getLoc()).find("param"),
        std::string::npos);
  }
  EXPECT_EQ(walks, (std::vector<int>{2, 2}));
}

} // namespace
