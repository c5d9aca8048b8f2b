//===- BROXParameterUseDefGraphTest.cpp - Parameter use-def graphs --------===//

#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "TestParamUseDefDialect.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/SCCIterator.h"
#include "llvm/ADT/SmallVectorExtras.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// A by-name reference to `name` of type `type`.
std::string ref(llvm::StringRef name, llvm::StringRef type = "index") {
  // The pieces are joined as a Twine, which refers to temporaries, so the string has to be made
  // within the same expression.
  return ("#brox.param.decl.ref<\"" + name + "\"> : " + type).str();
}

/// A test parameter op that declares `name` and defines it as `value`.
std::string define(llvm::StringRef name, llvm::StringRef value) {
  // Declaring and defining are separate lists of the op, and the tests of illegal bodies write
  // just one of them by hand. `value` is pasted in as it stands, so it may also be an array such
  // as `[q, r]`, which gives a single parameter several uses.
  return ("test_param.declare {declares = [#brox<param.decl " + name +
          " : index>], defines = [#brox<param.decl " + name +
          " : index>], values = [" + value + "]}\n")
      .str();
}

/// An unregistered op that uses `value`.
std::string use(llvm::StringRef value) {
  // The value sits in an ordinary attribute of an op without results, so the op counts as a user
  // purely through the references found in that attribute.
  return ("\"test.use\"() {v = " + value + "} : () -> ()\n").str();
}

// Plain strings make the order part of the comparison and give readable failures.
std::vector<std::string> names(llvm::ArrayRef<StringAttr> list) {
  std::vector<std::string> out;
  for (StringAttr name : list)
    out.push_back(name.str());
  return out;
}

// Keeps order and duplicates but drops the types of the references, so a test about types can't
// rely on it.
std::vector<std::string> names(llvm::ArrayRef<ParamDeclRefAttr> list) {
  std::vector<std::string> out;
  for (ParamDeclRefAttr ref : list)
    out.push_back(ref.getName().str());
  return out;
}

// The tests follow one pattern: parse a module, build a graph over the body of one generator with
// `calculate`, then query it. The graph refers to ops and regions of the module, so the module has
// to outlive it.
class ParameterUseDefGraphTest : public Q::Testing::DialectTestFixture {
protected:
  ParameterUseDefGraphTest() {
    DialectRegistry registry;
    // The test dialect has to be in the registry before the registry is appended, and appended
    // before the dialects are loaded; otherwise `test_param.declare` would be unknown to the
    // parser.
    Q::BROX::Testing::registerTestParamUseDefDialect(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
    // The `test.use`, `test.plain` and `test.value` ops belong to no registered dialect, and the
    // parser would reject them without this.
    context.allowUnregisteredDialects();
    // Expectations list the graph's own diagnostics, without the op dump.
    context.printOpOnDiagnostic(false);
  }

  /// Parses `text` as a module; a parse error fails the test.
  OwningOpRef<ModuleOp> parse(llvm::StringRef text) {
    std::vector<std::string> errors;
    OwningOpRef<ModuleOp> module;
    // Errors are collected during the parse so that the first of them can be shown with the
    // failure, rather than just a null module.
    errors = Q::Testing::collectErrors(context, [&] {
      module = parseSourceString<ModuleOp>(text, ParserConfig(&context));
    });
    // This expectation doesn't stop the caller, who gets a null module back and has to assert on
    // it before use.
    EXPECT_TRUE(module) << (errors.empty() ? "" : errors.front());
    return module;
  }

  /// The body of the generator `name` of `module`.
  static Region *body(ModuleOp module, llvm::StringRef name) {
    // The lookup gives null both for an unknown name and for a symbol that isn't a generator, and
    // the caller then gets a null region.
    auto generator = module.lookupSymbol<GeneratorOp>(name);
    return generator ? &generator.getBodyRegion() : nullptr;
  }

  /// Every diagnostic reported while `fn` runs: errors as they read, notes
  /// behind "note: ".
  std::vector<std::string> diagnosticsOf(llvm::function_ref<LogicalResult()> fn,
                                         bool &ok) {
    std::vector<std::string> out;
    // The handler is removed when it goes out of scope. Returning success marks a diagnostic as
    // handled, so it is not passed on to handlers registered earlier.
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      out.push_back(diag.str());
      for (Diagnostic &note : diag.getNotes())
        out.push_back("note: " + note.str());
      return success();
    });
    // `ok` reports the outcome separately, so a test can tell a failure with messages from one
    // that failed silently.
    ok = succeeded(fn());
    return out;
  }

  /// The diagnostics of building the graph of generator `name` with
  /// `calculate` or, with `verifyMode`, with `verify`.
  std::vector<std::string> buildDiagnostics(ModuleOp module,
                                            llvm::StringRef name,
                                            bool verifyMode, bool &ok) {
    // A new graph is built per call, so building the same generator first with `calculate` and
    // then with `verify` starts from nothing both times.
    ParameterUseDefGraph graph(body(module, name));
    SymbolTableCollection tables;
    SymTabEvaluationContext evaluationContext(module, tables);
    return diagnosticsOf(
        [&] {
          // The evaluation context goes to `verify` alone; `calculate` works from the region and
          // the analysis.
          return verifyMode ? graph.verify(&evaluationContext, analysis)
                            : graph.calculate(analysis);
        },
        ok);
  }

  // Shared by the graphs that one test builds.
  ParameterCollector::Analysis analysis;
};

TEST_F(ParameterUseDefGraphTest, InputsOfAGeneratorAreDefinedByIt) {
  auto module = parse("brox.generator @g<a, b, c>() {\n" + use(ref("a")) +
                      "\"test.plain\"() : () -> ()\n" + use(ref("c")) +
                      "brox.return\n}\n");
  ASSERT_TRUE(module);
  Region *region = body(*module, "g");
  Operation *owner = region->getParentOp();
  ParameterUseDefGraph graph(region);
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));

  EXPECT_EQ(names(graph.getOrderedParams()),
            (std::vector<std::string>{"a", "b", "c"}));
  const char *inputs[] = {"a", "b", "c"};
  for (auto [index, name] : llvm::enumerate(inputs)) {
    // The definitions are keyed by the name attribute, which is uniqued, so building it again from
    // the text finds the same key.
    const ParamDefinition &definition =
        graph.getDefinitions().find(StringAttr::get(&context, name))->second;
    // An input is recorded as if the generator op defined it: the index is its place in the
    // parameter list, and there are no uses because no value expression stands behind it.
    EXPECT_EQ(definition.op, owner) << name;
    EXPECT_EQ(definition.index, static_cast<int64_t>(index)) << name;
    EXPECT_TRUE(definition.uses.empty()) << name;
    const ParamDeclaration *declaration =
        graph.lookupLocalDeclaration(StringAttr::get(&context, name));
    // Asserted because the next lines read through the pointer.
    ASSERT_NE(declaration, nullptr) << name;
    EXPECT_EQ(declaration->op, owner);
    EXPECT_EQ(declaration->region, region);
    EXPECT_EQ(declaration->type, IndexType::get(&context));
  }

  // The two users of inputs take part in evaluation; the plain op and the
  // return do not, and the owner declares, so it is not one of them.
  Block &block = region->front();
  auto ops = llvm::map_to_vector(block, [](Operation &op) { return &op; });
  // The block holds the use of `a`, the plain op, the use of `c` and the return, in that order, so
  // the users are ops 0 and 2. Input `b` has no user and is still an ordered parameter.
  EXPECT_EQ(graph.getParamOps(), (llvm::ArrayRef<Operation *>{ops[0], ops[2]}));
  EXPECT_EQ(graph.getOpUses().size(), 2u);
  EXPECT_EQ(names(graph.getOpUses().lookup(ops[2])),
            (std::vector<std::string>{"c"}));
  EXPECT_TRUE(graph.getFreeUses().empty());
  EXPECT_TRUE(graph.getNestedRegions().empty());
}

// Some ops take part in evaluation whatever their attributes show.
TEST_F(ParameterUseDefGraphTest, ParametricKindsOfOps) {
  auto module = parse("brox.generator @g() {\n"
                      "%0 = \"test.value\"() : () -> i32\n"
                      "%1 = brox.rebind %0 : i32 to i64\n"
                      "test_param.declare {implicit}\n"
                      "test_param.declare\n"
                      "brox.deferred \"brox.return\" {}\n"
                      "brox.codegen.reachable <1>, \"always\"\n"
                      "brox.return\n}\n");
  ASSERT_TRUE(module);
  Region *region = body(*module, "g");
  ParameterUseDefGraph graph(region);
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));
  auto ops =
      llvm::map_to_vector(region->front(), [](Operation &op) { return &op; });
  // Counting from 0, the block holds the plain value, the rebind, the implicit declare, the bare
  // declare, the deferred op, the reachability op and the return. The bare declare at 3 shows that
  // its kind alone isn't enough; the `implicit` mark on op 2 makes the difference.
  EXPECT_EQ(graph.getParamOps(),
            (llvm::ArrayRef<Operation *>{ops[1], ops[2], ops[4], ops[5]}));
  // Taking part without naming a parameter leaves no entry in the use map, so the two queries
  // can't be derived from each other.
  EXPECT_TRUE(graph.getOpUses().empty());
}

// Constants and materialised values use parameters through their value and
// their other attributes, in the order of their attribute dictionary; one
// that holds a function value takes part in evaluation without a use.
TEST_F(ParameterUseDefGraphTest, ConstantsUseWhatTheirAttributesHold) {
  auto module =
      parse("brox.generator @f() {\nbrox.return\n}\n"
            "brox.generator @g<N, M>() {\n"
            "%0 = brox.param.constant = <" +
            ref("N") + "> {a.note = " + ref("M") +
            "}\n"
            "%1 = brox.param.constant = <3>\n"
            "%2 = brox.param.materialize = <" +
            ref("M") + "> {z.note = " + ref("N") +
            "}\n"
            "%3 = brox.param.materialize = <4> {a.unit}\n"
            "%4 = brox.param.constant: !brox.generator<() -> ()> = "
            "<#brox.symbol.constant<@f> : !brox.generator<() -> ()>>\n"
            "brox.return\n}\n");
  ASSERT_TRUE(module);
  Region *region = body(*module, "g");
  ParameterUseDefGraph graph(region);
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));
  auto ops =
      llvm::map_to_vector(region->front(), [](Operation &op) { return &op; });
  // Ops 1 and 3 hold plain numbers and are left out; the unit attribute on op 3 changes nothing.
  // Op 4 names no parameter but holds a function, so it is listed here and missing from the use
  // map, which has two entries.
  EXPECT_EQ(graph.getParamOps(),
            (llvm::ArrayRef<Operation *>{ops[0], ops[2], ops[4]}));
  EXPECT_EQ(graph.getOpUses().size(), 2u);
  // M comes first although N is the constant's value: `a.note` sorts ahead of the value in the
  // dictionary.
  EXPECT_EQ(names(graph.getOpUses().lookup(ops[0])),
            (std::vector<std::string>{"M", "N"}));
  // Here M is the value and N is in `z.note`, which sorts behind it, so the same list arises from
  // the opposite layout.
  EXPECT_EQ(names(graph.getOpUses().lookup(ops[2])),
            (std::vector<std::string>{"M", "N"}));
  EXPECT_TRUE(graph.getFreeUses().empty());
}

// An op that repeats the one before it uses what it holds itself: the
// uses found in one are given to the next only when it holds the same.
TEST_F(ParameterUseDefGraphTest, RepeatedOpsUseWhatEachHolds) {
  // The value each defines is named after the op's place.
  auto typed = [](const std::string &type) {
    return "%@ = \"test.use\"() : () -> " + type + "\n";
  };
  // Lets a parameter appear in the result type, where no attribute of the op shows it.
  auto simd = [](const std::string &width) {
    return "!brox.simd<" + width + ", si32>";
  };
  auto constant = [](const std::string &value) {
    return "%@ = brox.param.constant = <" + value + ">\n";
  };
  std::string function =
      "%@ = brox.param.constant: !brox.generator<() -> ()> = "
      "<#brox.symbol.constant<@f> : !brox.generator<() -> ()>>\n";
  using Names = std::vector<std::string>;
  // The second op of a pair is the one at risk, since it might inherit the uses found for the
  // first.
  struct Case {
    const char *what;
    std::string first, second;
    Names firstUses, secondUses;
    /// Whether the second takes part in evaluation without a use.
    bool secondImplicit = false;
  };
  // Pairs run in both directions, from a use to none and from none to a use, so neither stale uses
  // nor a stale empty answer can pass. The result type pair differs only in the width, 4 against
  // `a`. The last two pairs do the same for the function value, whose effect must not spread to a
  // plain number or be lost after one.
  const Case cases[] = {
      {"the same use", use(ref("a")), use(ref("a")), {"a"}, {"a"}},
      {"a use after none", use("1"), use(ref("a")), {}, {"a"}},
      {"none after a use", use(ref("a")), use("1"), {"a"}, {}},
      {"another parameter", use(ref("a")), use(ref("b")), {"a"}, {"b"}},
      {"another result type",
       typed(simd("4")),
       typed(simd(ref("a"))),
       {},
       {"a"}},
      {"another inherent value", constant("3"), constant(ref("b")), {}, {"b"}},
      {"the same inherent value",
       constant(ref("b")),
       constant(ref("b")),
       {"b"},
       {"b"}},
      {"a function value after a number",
       constant("3"),
       function,
       {},
       {},
       true},
      {"a number after a function value", function, constant("3"), {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Copied because the cases are constant and the placeholder is replaced in place.
    std::string first = c.first, second = c.second;
    // Only the character after `%` is replaced, turning `%@` into `%0` or `%1`. Ops built by `use`
    // have no result and no placeholder and are left alone, and the `@f` in a function value
    // doesn't match, as no `%` stands before it.
    for (auto [text, name] : {std::pair{&first, "0"}, {&second, "1"}})
      if (size_t at = text->find("%@"); at != std::string::npos)
        text->replace(at + 1, 1, name);
    // `@f` is there for the function value to name, and declaring both `a` and `b` keeps the uses
    // from being free ones.
    auto module = parse("brox.generator @f() {\nbrox.return\n}\n"
                        "brox.generator @g<a, b>() {\n" +
                        first + second + "brox.return\n}\n");
    ASSERT_TRUE(module);
    Region *region = body(*module, "g");
    ParameterUseDefGraph graph(region);
    ASSERT_TRUE(succeeded(graph.calculate(analysis)));
    auto ops =
        llvm::map_to_vector(region->front(), [](Operation &op) { return &op; });
    // The lookup gives an empty list for an op without an entry, so the pairs without uses need no
    // branch of their own.
    EXPECT_EQ(names(graph.getOpUses().lookup(ops[0])), c.firstUses);
    EXPECT_EQ(names(graph.getOpUses().lookup(ops[1])), c.secondUses);
    // Checks both directions: an op with uses or a function value must be listed, and one with
    // neither must not be.
    EXPECT_EQ(llvm::is_contained(graph.getParamOps(), ops[1]),
              !c.secondUses.empty() || c.secondImplicit);
  }
}

TEST_F(ParameterUseDefGraphTest, DependenciesComeFirst) {
  // A chain shows the rule: with p using q, q using r and r using the input N, the order is N, r,
  // q, p, the reverse of the source. Where nothing forces a change, source order stays: x, y, z,
  // with z using x. In the last case p names `t`, but the type of that reference names `q`, so
  // both have to come before p.
  struct Case {
    const char *what;
    std::string body;
    // Also decides the header: a leading "N" makes the generator declare the input N, which then
    // comes first even when no value uses it.
    std::vector<std::string> order;
  } cases[] = {
      {"the same with the declarations of the core dialect",
       "brox.param.declare p = <q>\nbrox.param.declare q = <4>\n",
       {"q", "p"}},
      {"a later definition is pulled forward",
       define("p", ref("q")) + define("q", "1 : index"),
       {"q", "p"}},
      {"independent parameters keep their order",
       define("x", "1 : index") + define("y", "2 : index") +
           define("z", ref("x")),
       {"N", "x", "y", "z"}},
      {"a chain through an input",
       define("p", ref("q")) + define("q", ref("r")) + define("r", ref("N")),
       {"N", "r", "q", "p"}},
      {"a use inside a value's type counts",
       define("p", "#brox.param.decl.ref<\"t\"> : !brox.simd<" + ref("q") +
                       ", #brox.dtype.constant<f32> : !brox.dtype>") +
           define("q", "4 : index") + define("t", "1 : index"),
       {"N", "q", "t", "p"}},
  };
  // The messages carry the case name because the same assertions run for every row.
  for (const Case &c : cases) {
    auto module = parse("brox.generator @g" +
                        std::string(c.order.front() == "N" ? "<N>" : "") +
                        "() {\n" + c.body + "brox.return\n}\n");
    ASSERT_TRUE(module) << c.what;
    ParameterUseDefGraph graph(body(*module, "g"));
    ASSERT_TRUE(succeeded(graph.calculate(analysis))) << c.what;
    EXPECT_EQ(names(graph.getOrderedParams()), c.order) << c.what;
  }
}

TEST_F(ParameterUseDefGraphTest, DefinitionsRecordTheirUsesAndPosition) {
  // One op declares and defines both parameters, so the position in its lists is what tells them
  // apart. The value of b is itself an array, [a, N, a], and a is defined by the same op.
  auto module = parse(
      "brox.generator @g<N>() {\n"
      "test_param.declare {declares = [#brox<param.decl a : index>, "
      "#brox<param.decl b : index>], defines = [#brox<param.decl a : index>, "
      "#brox<param.decl b : index>], values = [" +
      ref("N") + ", [" + ref("a") + ", " + ref("N") + ", " + ref("a") +
      "]]}\nbrox.return\n}\n");
  ASSERT_TRUE(module);
  ParameterUseDefGraph graph(body(*module, "g"));
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));
  const ParamDefinition &b =
      graph.getDefinitions().find(StringAttr::get(&context, "b"))->second;
  // The index counts within the `defines` list of the op, where a is 0 and b is 1. It leads from a
  // definition to its entry in `values`.
  EXPECT_EQ(b.index, 1);
  // Duplicates are kept, in collection order.
  EXPECT_EQ(names(b.uses), (std::vector<std::string>{"a", "N", "a"}));
  EXPECT_EQ(
      graph.getDefinitions().find(StringAttr::get(&context, "a"))->second.index,
      0);
  // Sharing an op doesn't make a and b a cycle: b uses a, a uses N, and that gives N, a, b.
  EXPECT_EQ(names(graph.getOrderedParams()),
            (std::vector<std::string>{"N", "a", "b"}));
  // The declaring op is not a mere user, however many uses it makes.
  EXPECT_TRUE(graph.getParamOps().empty());
}

TEST_F(ParameterUseDefGraphTest, FreeUsesAndDeclarationChecks) {
  auto module = parse("brox.generator @g<N>() {\n" + use(ref("M")) +
                      use(ref("N")) + use(ref("M")) + use(ref("K")) +
                      "brox.return\n}\n"
                      "brox.generator @typed<N>() {\n" +
                      use(ref("N", "i32")) + "brox.return\n}\n");
  ASSERT_TRUE(module);
  {
    ParameterUseDefGraph graph(body(*module, "g"));
    // An undeclared name is no failure for `calculate`, which records it as a free use for an
    // enclosing scope to resolve.
    ASSERT_TRUE(succeeded(graph.calculate(analysis)));
    // The body uses M, N, M, K. N is declared, and the second M adds nothing, so the free uses are
    // M and K in the order of first use.
    EXPECT_EQ(names(graph.getFreeUses().getArrayRef()),
              (std::vector<std::string>{"M", "K"}));
  }
  // Starts as true so that the false expected below must come from the build.
  bool ok = true;
  // K is undeclared as well, but verification stops at the first bad use and reports M alone.
  EXPECT_EQ(buildDiagnostics(*module, "g", /*verifyMode=*/true, ok),
            (std::vector<std::string>{
                "'test.use' op invalid use of parameter with no declaration "
                "M"}));
  EXPECT_FALSE(ok);
  // A use of another type than declared is only checked by `verify`.
  EXPECT_TRUE(
      buildDiagnostics(*module, "typed", /*verifyMode=*/false, ok).empty());
  EXPECT_TRUE(ok);
  // The note gives the declared type, so both sides of the mismatch can be read from the output.
  EXPECT_EQ(buildDiagnostics(*module, "typed", /*verifyMode=*/true, ok),
            (std::vector<std::string>{
                "'test.use' op reference to parameter N with incorrect type "
                "'i32'",
                "note: parameter defined with type 'index'"}));
  EXPECT_FALSE(ok);
}

// IR read from packages or caches is not verified again, so `calculate`
// meets illegal bodies too: each is a diagnostic and a failure.
TEST_F(ParameterUseDefGraphTest, IllegalBodiesFailWithDiagnostics) {
  // A cycle is told from the back: for p using q and q using p, q is noted first and p closes the
  // loop. When a leads into a cycle of b and c, a is not mentioned. Two full `define` calls for p
  // repeat both the declaration and the definition, yet only the redeclaration is reported; the
  // redefinition case therefore repeats the definition alone.
  struct Case {
    const char *what;
    std::string body;
    std::vector<std::string> diagnostics;
  } cases[] = {
      {"self reference",
       define("p", ref("p")),
       {"cyclic reference between expressions defining and using parameters",
        "note: parameter p is defined here, which references itself"}},
      {"two definitions use each other",
       define("p", ref("q")) + define("q", ref("p")),
       {"cyclic reference between expressions defining and using parameters",
        "note: parameter q is defined here, which references the expression:",
        "note: parameter p is defined here, which references the first "
        "expression"}},
      {"a cycle reached through a parameter outside it",
       define("a", ref("b")) + define("b", ref("c")) + define("c", ref("b")),
       {"cyclic reference between expressions defining and using parameters",
        "note: parameter c is defined here, which references the expression:",
        "note: parameter b is defined here, which references the first "
        "expression"}},
      {"redeclaration",
       define("p", "1 : index") + define("p", "2 : index"),
       {"redeclaration of parameter p", "note: previous declaration here"}},
      {"redeclaration of an input",
       define("N", "1 : index"),
       {"redeclaration of parameter N", "note: previous declaration here"}},
      {"redefinition",
       define("p", "1 : index") +
           "test_param.declare {defines = [#brox<param.decl p : index>]}\n",
       {"redefinition of parameter p", "note: see previous definition here"}},
      {"declaration without definition",
       "test_param.declare {declares = [#brox<param.decl p : index>]}\n",
       {"parameter p has no definition"}},
  };
  for (const Case &c : cases) {
    auto module =
        parse("brox.generator @g<N>() {\n" + c.body + "brox.return\n}\n");
    ASSERT_TRUE(module) << c.what;
    // The same messages are expected in both modes, so these checks can't be moved into `verify`
    // alone.
    for (bool verifyMode : {false, true}) {
      bool ok = true;
      EXPECT_EQ(buildDiagnostics(*module, "g", verifyMode, ok), c.diagnostics)
          << c.what;
      EXPECT_FALSE(ok) << c.what;
    }
  }
}

// The first declaration without definition in walk order is the one
// reported, whatever the names hash to.
TEST_F(ParameterUseDefGraphTest, MissingDefinitionsAreReportedInWalkOrder) {
  // Any hashed container may list a few names in source order by chance; fourteen names in
  // fourteen rotations make that very unlikely.
  const char *order[] = {"zeta", "alpha", "m", "b7", "omega", "c", "kappa",
                         "d",    "e",     "f", "g1", "h",     "i", "j"};
  for (size_t first = 0; first < std::size(order); ++first) {
    std::string text = "brox.generator @g() {\n";
    for (size_t i = 0; i < std::size(order); ++i)
      text += "test_param.declare {declares = [#brox<param.decl " +
              std::string(order[(first + i) % std::size(order)]) +
              " : index>]}\n";
    text += "brox.return\n}\n";
    auto module = parse(text);
    ASSERT_TRUE(module);
    bool ok = true;
    // None of the parameters has a definition, but one diagnostic is expected, for the name that
    // stands first in this rotation.
    EXPECT_EQ(
        buildDiagnostics(*module, "g", /*verifyMode=*/false, ok),
        (std::vector<std::string>{"parameter " + std::string(order[first]) +
                                  " has no definition"}));
  }
}

TEST_F(ParameterUseDefGraphTest, NestedScopes) {
  // The scopes nest two deep: the generator holds a region declaration and an if, and the then
  // branch of the if holds a for with a body and an else region.
  auto module = parse(
      "brox.generator @g<N>() {\n"
      // Uses only its own input: isolated, and nothing reaches outside.
      "brox.param.declare.region inner = <a>() -> () {\n" +
      use(ref("a")) +
      "brox.return\n}\n"
      // Uses the generator's N and a name declared nowhere.
      "brox.param.if <true> {\n" +
      use(ref("N")) +
      "brox.param.for i in 0\n"
      " has_next :!brox.generator<(index) -> !brox.scalar<bool>> "
      "#brox.symbol.constant<@more> : !brox.generator<(index) -> "
      "!brox.scalar<bool>>\n"
      " get_next_iter :!brox.generator<(index) -> index> "
      "#brox.symbol.constant<@next> : !brox.generator<(index) -> index> {\n" +
      use(ref("i")) + use(ref("U")) +
      "brox.param.for.break\n"
      "} else {\nbrox.param.yield\n}\n"
      "brox.param.yield\n"
      "} else {\nbrox.param.yield\n}\n"
      "brox.return\n}\n");
  ASSERT_TRUE(module);
  Region *top = body(*module, "g");
  ParameterUseDefGraph graph(top);
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));

  Block &block = top->front();
  auto inner = cast<ParamDeclareRegionOp>(block.front());
  // The if is the second op of the generator's block. Inside its then branch the use of N comes
  // first, so the for is again the second op.
  auto paramIf = cast<ParamIfOp>(*std::next(block.begin()));
  auto paramFor =
      cast<ParamForOp>(*std::next(paramIf.getThenRegion().front().begin()));

  // Lists direct children only: the two regions of the for belong to the then branch's graph. An
  // else branch counts even if it has nothing but a yield.
  EXPECT_EQ(graph.getNestedRegions(),
            (llvm::ArrayRef<Region *>{&inner.getBodyRegion(),
                                      &paramIf.getThenRegion(),
                                      &paramIf.getElseRegion()}));
  // Every scope at any depth is found in the outermost graph.
  EXPECT_EQ(graph.getNestedScopes().size(), 5u);
  for (Region *nested : {&inner.getBodyRegion(), &paramIf.getThenRegion(),
                         &paramIf.getElseRegion(), &paramFor.getBody(),
                         &paramFor.getElseRegion()}) {
    // Asking the outermost graph works for the deeper regions of the for as well, so callers
    // needn't walk down level by level.
    const ParameterUseDefGraph *nestedGraph = graph.getNestedGraph(nested);
    ASSERT_NE(nestedGraph, nullptr);
    EXPECT_EQ(nestedGraph->getRegion(), nested);
    // Even the graph of the then branch, which encloses the for, holds no scopes: the outermost
    // graph keeps them all, while `getNestedRegions` still gives the structure.
    EXPECT_TRUE(nestedGraph->getNestedScopes().empty());
  }

  // The nested function uses only its own input: its owner learns that.
  EXPECT_TRUE(inner.getIsolated());
  EXPECT_TRUE(
      graph.getNestedGraph(&inner.getBodyRegion())->getFreeUses().empty());
  EXPECT_EQ(
      names(graph.getNestedGraph(&inner.getBodyRegion())->getOrderedParams()),
      (std::vector<std::string>{"a"}));

  // The then branch uses N from outside; the loop body uses U, which is
  // declared nowhere, and its own loop variable.
  EXPECT_FALSE(paramIf.getThenIsolated());
  EXPECT_TRUE(paramIf.getElseIsolated());
  EXPECT_FALSE(paramFor.getBodyIsolated());
  EXPECT_TRUE(paramFor.getElseIsolated());
  EXPECT_EQ(names(graph.getNestedGraph(&paramFor.getBody())
                      ->getFreeUses()
                      .getArrayRef()),
            (std::vector<std::string>{"U"}));
  // The loop variable is a declaration of the loop body, as the input `a` is of the nested
  // function, so it is not visible to the else region of the for.
  EXPECT_EQ(
      names(graph.getNestedGraph(&paramFor.getBody())->getOrderedParams()),
      (std::vector<std::string>{"i"}));
  // Free uses travel outward until a scope declares them. N is used in the branch directly and U
  // comes from the loop inside it; i stops at the loop body.
  EXPECT_EQ(names(graph.getNestedGraph(&paramIf.getThenRegion())
                      ->getFreeUses()
                      .getArrayRef()),
            (std::vector<std::string>{"N", "U"}));
  // The regions of the for appear here, one level below the generator's own list.
  EXPECT_EQ(graph.getNestedGraph(&paramIf.getThenRegion())->getNestedRegions(),
            (llvm::ArrayRef<Region *>{&paramFor.getBody(),
                                      &paramFor.getElseRegion()}));
  // Only the name declared nowhere reaches outside the generator.
  EXPECT_EQ(names(graph.getFreeUses().getArrayRef()),
            (std::vector<std::string>{"U"}));
  // Nested declarations are not users here: the if and the for are, as
  // parametric control flow, in the graph of their enclosing scope.
  EXPECT_EQ(graph.getParamOps(),
            (llvm::ArrayRef<Operation *>{paramIf.getOperation()}));
}

TEST_F(ParameterUseDefGraphTest, NestedScopeCannotRedeclareAnOuterName) {
  auto module = parse("brox.generator @g<N>() {\n"
                      "brox.param.if <true> {\n" +
                      define("N", "1 : index") +
                      "brox.param.yield\n"
                      "} else {\nbrox.param.yield\n}\n"
                      "brox.return\n}\n");
  ASSERT_TRUE(module);
  bool ok = true;
  // There is no shadowing: a name declared in any enclosing scope is taken. The error arises in
  // the branch, and it makes the build of the outer graph fail too.
  EXPECT_EQ(buildDiagnostics(*module, "g", /*verifyMode=*/false, ok),
            (std::vector<std::string>{"redeclaration of parameter N",
                                      "note: previous declaration here"}));
  EXPECT_FALSE(ok);
}

// A definition by a region depends on what that region uses from outside.
TEST_F(ParameterUseDefGraphTest, RegionDefinitionsDependOnTheirFreeUses) {
  // The definition of p is the region itself, with no value expression, and q is defined after it.
  // Without looking into the region, p would seem to depend on nothing and would be ordered first.
  auto module = parse("brox.generator @g() {\n"
                      "brox.param.declare.region p = () -> () {\n" +
                      use(ref("q")) + "brox.return\n}\n" +
                      define("q", "3 : index") + "brox.return\n}\n");
  ASSERT_TRUE(module);
  ParameterUseDefGraph graph(body(*module, "g"));
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));
  // The free uses of the region are recorded as the uses of p's definition, which is what pulls q
  // ahead of p.
  EXPECT_EQ(names(graph.getDefinitions()
                      .find(StringAttr::get(&context, "p"))
                      ->second.uses),
            (std::vector<std::string>{"q"}));
  EXPECT_EQ(names(graph.getOrderedParams()),
            (std::vector<std::string>{"q", "p"}));
  // q is free in the nested region but declared by the generator, so it goes no further.
  EXPECT_TRUE(graph.getFreeUses().empty());
}

TEST_F(ParameterUseDefGraphTest, DependencyView) {
  using Traits = llvm::GraphTraits<const ParameterUseDefGraph *>;
  // The value of q is an array with one declared name, N, and one undeclared, M, so that a single
  // definition shows how both look as graph nodes.
  auto module = parse("brox.generator @g<N>() {\n" + define("p", ref("q")) +
                      define("q", "[" + ref("N") + ", " + ref("M") + "]") +
                      "brox.return\n}\n");
  ASSERT_TRUE(module);
  ParameterUseDefGraph graph(body(*module, "g"));
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));

  // Walks the traits' iterators directly, as LLVM's graph algorithms do, and gives the children in
  // their stored order.
  auto children = [](ParameterUseDefGraphNode node) {
    std::vector<std::string> out;
    for (auto it = Traits::child_begin(node), end = Traits::child_end(node);
         it != end; ++it)
      out.push_back((*it).name.str());
    return out;
  };
  ParameterUseDefGraphNode entry = Traits::getEntryNode(&graph);
  // The entry node stands for no parameter and is recognised by its null name. Its children are
  // the ordered parameters, which makes each declared name reachable from it.
  EXPECT_FALSE(entry.name);
  EXPECT_EQ(children(entry), (std::vector<std::string>{"N", "q", "p"}));
  // A name not declared here (M) has no children, nor does an input.
  EXPECT_EQ(children({&graph, StringAttr::get(&context, "q")}),
            (std::vector<std::string>{"N", "M"}));
  EXPECT_TRUE(children({&graph, StringAttr::get(&context, "M")}).empty());
  EXPECT_TRUE(children({&graph, StringAttr::get(&context, "N")}).empty());

  // Components come out after everything they reach, the entry last.
  std::vector<std::string> components;
  // The traits are specialised for a pointer to a const graph, so the address is cast for the
  // template to pick them.
  for (auto it =
           llvm::scc_begin(static_cast<const ParameterUseDefGraph *>(&graph));
       !it.isAtEnd(); ++it) {
    // A successful `calculate` rules out cycles, so a component can't hold more than one node.
    ASSERT_EQ((*it).size(), 1u);
    EXPECT_FALSE(it.hasCycle());
    // The name is tested before it is read, since the entry's is null.
    components.push_back((*it).front().name ? (*it).front().name.str()
                                            : "<entry>");
  }
  // M gets a component of its own although it is not declared here, because it is a child of q.
  // With q reaching N and M, and p reaching q, the order is N, M, q, p, then the entry.
  EXPECT_EQ(components,
            (std::vector<std::string>{"N", "M", "q", "p", "<entry>"}));
}

/// Whether two graphs hold the same records, with `mapping` applied to the
/// ops and regions of `original`.
void expectCopied(const ParameterUseDefGraph &original,
                  const ParameterUseDefGraph &copied, const IRMapping &mapping,
                  Region *expectedRegion) {
  EXPECT_EQ(copied.getRegion(), expectedRegion);
  // The sizes are asserted because `zip` ends with the shorter range and would hide missing
  // entries. A fatal failure leaves only this helper; the calling test goes on.
  ASSERT_EQ(copied.getDeclarations().size(), original.getDeclarations().size());
  // Walking both in step also requires the copy to keep the order of the declarations.
  for (auto [before, after] :
       llvm::zip(original.getDeclarations(), copied.getDeclarations())) {
    EXPECT_EQ(before.first, after.first);
    EXPECT_EQ(before.second.type, after.second.type);
    // An op that the mapping doesn't know maps to itself, so the helper works for an empty mapping
    // as well as for that of a clone.
    EXPECT_EQ(mapping.lookupOrDefault(before.second.op), after.second.op);
  }
  ASSERT_EQ(copied.getDefinitions().size(), original.getDefinitions().size());
  for (const auto &[name, definition] : original.getDefinitions()) {
    // Found by name, so the order of the definitions is not compared here.
    const ParamDefinition &other = copied.getDefinitions().find(name)->second;
    EXPECT_EQ(other.index, definition.index);
    EXPECT_EQ(other.op, mapping.lookupOrDefault(definition.op));
    EXPECT_EQ(names(other.uses), names(definition.uses));
  }
  EXPECT_EQ(copied.getParamOps().size(), original.getParamOps().size());
  for (auto [before, after] :
       llvm::zip(original.getParamOps(), copied.getParamOps()))
    EXPECT_EQ(mapping.lookupOrDefault(before), after);
  EXPECT_EQ(names(copied.getOrderedParams()),
            names(original.getOrderedParams()));
  // Free uses are attributes, not ops, so they are compared without the mapping.
  EXPECT_EQ(copied.getFreeUses(), original.getFreeUses());
  ASSERT_EQ(copied.getOpUses().size(), original.getOpUses().size());
  for (auto [before, after] :
       llvm::zip(original.getOpUses(), copied.getOpUses())) {
    EXPECT_EQ(mapping.lookupOrDefault(before.first), after.first);
    EXPECT_EQ(names(before.second), names(after.second));
  }
  // Just the counts are compared; which regions they are is left to the test that made the clone.
  EXPECT_EQ(copied.getNestedRegions().size(),
            original.getNestedRegions().size());
  EXPECT_EQ(copied.getNestedScopes().size(), original.getNestedScopes().size());
}

TEST_F(ParameterUseDefGraphTest, CopiesFollowTheMapping) {
  auto module =
      parse("brox.generator @g<N>() {\n" + define("p", ref("N")) +
            use(ref("p")) + "brox.param.if <true> {\n" + use(ref("N")) +
            "brox.param.yield\n"
            "} else {\nbrox.param.yield\n}\n"
            "brox.return\n}\n");
  ASSERT_TRUE(module);
  auto generator = module->lookupSymbol<GeneratorOp>("g");
  ParameterUseDefGraph graph(&generator.getBodyRegion());
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));

  // A mapping that covers nothing gives back the same graph.
  IRMapping empty;
  // An empty mapping makes the expected region the original one, which the helper can check
  // without special treatment.
  ParameterUseDefGraph same = graph.copy(empty);
  expectCopied(graph, same, empty, graph.getRegion());

  // A clone's mapping moves every op and region to the clone.
  IRMapping mapping;
  OpBuilder builder(&context);
  builder.setInsertionPointToEnd(module->getBody());
  // The clone call fills `mapping` with the ops, blocks and values it copies, so it has to run
  // before the graph is copied. The clone keeps the symbol name `g`, which is why the returned op
  // is used instead of a lookup by name.
  auto clone = cast<GeneratorOp>(builder.clone(*generator, mapping));
  ParameterUseDefGraph copied = graph.copy(mapping);
  expectCopied(graph, copied, mapping, &clone.getBodyRegion());
  // The generator's block holds the definition of p, the use of p and then the if, so the if is
  // two steps from the start.
  auto cloneIf =
      cast<ParamIfOp>(*std::next(clone.getBodyRegion().front().begin(), 2));
  EXPECT_EQ(copied.getNestedRegions(),
            (llvm::ArrayRef<Region *>{&cloneIf.getThenRegion(),
                                      &cloneIf.getElseRegion()}));
  // Looked up with the clone's region, which shows that the nested graphs are filed under the new
  // regions and not those they were built for.
  const ParameterUseDefGraph *nested =
      copied.getNestedGraph(&cloneIf.getThenRegion());
  ASSERT_NE(nested, nullptr);
  // The use of N is the first op of the branch, and the entry has to point at the cloned op, not
  // at the one it was copied from.
  EXPECT_EQ(nested->getOpUses().front().first,
            &cloneIf.getThenRegion().front().front());
  EXPECT_EQ(copied.getDeclarations()
                .find(StringAttr::get(&context, "N"))
                ->second.region,
            &clone.getBodyRegion());
  // No graph may remain filed under a region of the original, or a query on the copy could lead
  // back to it.
  EXPECT_EQ(copied.getNestedGraph(&generator.getBodyRegion()), nullptr);
}

// An empty region has no block to follow into the copy; it is found as the
// same region of the copied owner.
TEST_F(ParameterUseDefGraphTest, CopiesOfEmptyRegions) {
  auto module = parse("brox.generator @g<N>() {\n}\n");
  ASSERT_TRUE(module);
  auto generator = module->lookupSymbol<GeneratorOp>("g");
  ParameterUseDefGraph graph(&generator.getBodyRegion());
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));
  EXPECT_EQ(names(graph.getOrderedParams()), (std::vector<std::string>{"N"}));
  IRMapping mapping;
  OpBuilder builder(&context);
  builder.setInsertionPointToEnd(module->getBody());
  auto clone = cast<GeneratorOp>(builder.clone(*generator, mapping));
  // The region has no blocks, so the mapping has nothing in it that leads to the region; the owner
  // op is mapped and the region is reached from there.
  EXPECT_EQ(graph.copy(mapping).getRegion(), &clone.getBodyRegion());
  // With no mapped owner, the copy stays on the original region, as it does for a body that has
  // blocks.
  EXPECT_EQ(graph.copy(IRMapping()).getRegion(), &generator.getBodyRegion());
}

TEST_F(ParameterUseDefGraphTest, MovesLeaveTheSourceEmpty) {
  auto module =
      parse("brox.generator @g<N>() {\n" + use(ref("N")) + "brox.return\n}\n");
  ASSERT_TRUE(module);
  ParameterUseDefGraph graph(body(*module, "g"));
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));
  ParameterUseDefGraph moved(std::move(graph));
  EXPECT_EQ(moved.getRegion(), body(*module, "g"));
  EXPECT_EQ(moved.getParamOps().size(), 1u);
  // The moved-from graph is read on purpose: its region becomes null and its containers empty, so
  // it can't refer to records it no longer owns.
  EXPECT_EQ(graph.getRegion(), nullptr);
  EXPECT_TRUE(graph.getParamOps().empty());
  EXPECT_TRUE(graph.getDeclarations().empty());
  // A graph may be made without a region, which lets it be declared first and filled by a move
  // assignment.
  ParameterUseDefGraph assigned(nullptr);
  assigned = std::move(moved);
  EXPECT_EQ(names(assigned.getOrderedParams()),
            (std::vector<std::string>{"N"}));
  // Move assignment has to clear its source just as the move constructor does.
  EXPECT_TRUE(moved.getOrderedParams().empty());
}

TEST_F(ParameterUseDefGraphTest, FunctionGraphGathersAllParamOps) {
  auto module = parse("brox.generator @params() {\n"
                      "brox.param.if <true> {\n" +
                      define("p", "1 : index") + use(ref("p")) + use(ref("p")) +
                      "brox.param.yield\n"
                      "} else {\n" +
                      "test_param.declare {implicit}\n" +
                      "brox.param.yield\n}\n"
                      "brox.return\n}\n"
                      "brox.generator @plain() {\n\"test.plain\"() : () -> ()\n"
                      "brox.return\n}\n");
  ASSERT_TRUE(module);
  FunctionParameterUseDefGraph graph(body(*module, "params"));
  // Asked before `calculate`, the answer is true: until the graph is built, the function has to be
  // taken as one that may have parameters.
  EXPECT_TRUE(graph.getHasParams());
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));
  // Only the nested branch has a parameter of its own.
  EXPECT_TRUE(graph.getOrderedParams().empty());
  // Still true although the outermost scope has no parameters, so `getOrderedParams` being empty
  // does not mean that the function has none.
  EXPECT_TRUE(graph.getHasParams());
  Block &block = body(*module, "params")->front();
  auto paramIf = cast<ParamIfOp>(block.front());
  // The then block holds the definition of p, two uses of it and the yield. The defining op at 0
  // is left out of the set below, while the uses at 1 and 2 are in it.
  Block &thenBlock = paramIf.getThenRegion().front();
  Operation *implicitOp = &paramIf.getElseRegion().front().front();
  // The if is gathered along with the users nested in it, from both branches. The implicit declare
  // in the else branch uses no name and still counts.
  llvm::DenseSet<Operation *> expected = {
      paramIf, &*std::next(thenBlock.begin()),
      &*std::next(thenBlock.begin(), 2), implicitOp};
  EXPECT_EQ(graph.getAllParamOps(), expected);

  FunctionParameterUseDefGraph plain(body(*module, "plain"));
  ASSERT_TRUE(succeeded(plain.calculate(analysis)));
  // Only a finished build can answer false, once nothing in the body was found to take part.
  EXPECT_FALSE(plain.getHasParams());
  EXPECT_TRUE(plain.getAllParamOps().empty());

  // A failed build leaves the answers of an unbuilt graph.
  auto broken = parse("brox.generator @g() {\n" + define("p", ref("p")) +
                      "brox.return\n}\n");
  ASSERT_TRUE(broken);
  FunctionParameterUseDefGraph failed(body(*broken, "g"));
  bool ok = true;
  // The returned messages are dropped; running the build through the helper keeps the expected
  // diagnostics from reaching another handler and gives the outcome in `ok`.
  diagnosticsOf([&] { return failed.calculate(analysis); }, ok);
  EXPECT_FALSE(ok);
  // The body does hold a parameter, so answering false after the failed build would wrongly let a
  // caller treat the function as having none.
  EXPECT_TRUE(failed.getHasParams());
}

} // namespace
