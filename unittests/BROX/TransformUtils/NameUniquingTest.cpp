//===- NameUniquingTest.cpp - Fresh parameter names for inlining ----------===//

#include "BROX/TransformUtils/NameUniquing.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/SmallVectorExtras.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// Checks how parameter names of an inlined callee are kept apart from the names a caller already
// has. A NameUniquer first records the caller's names, by updateWith or from a parameter graph;
// populate then lets an AttrTypeMangler choose a new name for each callee name that clashes. After
// that the mangler answers lookups and rewrites references, declarations or whole regions, so
// populate has to come first. The tests lean on one numbering rule: a fresh name is the stem plus
// a number above the highest recorded for it.
class NameUniquingTest : public Q::Testing::DialectTestFixture {
protected:
  StringAttr name(StringRef text) { return StringAttr::get(&context, text); }

  /// The new names of `callee`'s parameters after recording `caller`'s.
  std::vector<std::string> renamed(ArrayRef<StringRef> caller,
                                   ArrayRef<StringRef> callee, bool &active) {
    NameUniquer uniquer;
    for (StringRef known : caller)
      uniquer.updateWith(known);
    // Insertion order matters: names are handled in the order given, which decides the result for
    // {k1, k}, and a name given twice is held once.
    llvm::SetVector<StringAttr> names;
    for (StringRef text : callee)
      names.insert(name(text));
    AttrTypeMangler mangler(cache);
    active = mangler.populate(uniquer, names);
    std::vector<std::string> result;
    for (StringAttr text : names) {
      StringAttr renamed = mangler.lookupRename(text);
      result.push_back((renamed ? renamed : text).str());
    }
    return result;
  }

  // Handed to the manglers by reference and filled by them, so it has to outlive each of them.
  AttrTypeMangler::Cache cache;
};

// A value of -1 means no usable number: either no digits end the name, as in a1b, or they overflow
// int64_t, as with the long run of nines, where the stem still loses its digits. A name made of
// digits alone has an empty stem.
TEST_F(NameUniquingTest, SuffixesOfStems) {
  struct Case {
    const char *name;
    const char *stem;
    int64_t value;
  } cases[] = {{"x12", "x", 12},
               {"x", "x", -1},
               {"12", "", 12},
               {"a1b", "a1b", -1},
               {"x99999999999999999999999", "x", -1}};
  for (const Case &c : cases) {
    auto [stem, value] = splitNameSuffix(c.name);
    EXPECT_EQ(stem, c.stem) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(NameUniquingTest, ClashingCalleeNamesGetFreshSuffixes) {
  bool active = false;
  // The stem x is known with suffixes -1 and 2, so the callee's x becomes x3; z has an unknown
  // stem and stays.
  EXPECT_EQ(renamed({"x", "x2", "y"}, {"x", "z"}, active),
            (std::vector<std::string>{"x3", "z"}));
  EXPECT_TRUE(active);
  // k1 is above what the caller has of k, but is recorded before k is
  // renamed.
  EXPECT_EQ(renamed({"k"}, {"k1", "k"}, active),
            (std::vector<std::string>{"k1", "k2"}));
  // The flag is still true from the calls above, so the false checked below comes from populate,
  // which found nothing to rename.
  EXPECT_EQ(renamed({"a"}, {"b", "c"}, active),
            (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(active);
}

// A name clashes when its stem is recorded and its own suffix is not above the highest one
// recorded for that stem. The queries come before the mangle calls because mangling raises that
// highest number.
TEST_F(NameUniquingTest, ClashRules) {
  NameUniquer uniquer;
  uniquer.updateWith("x");
  uniquer.updateWith("x2");
  uniquer.updateWith("9");
  EXPECT_TRUE(uniquer.needsMangling(name("x")));
  // x1 was never recorded, but 1 is below the recorded 2, so it counts as taken.
  EXPECT_TRUE(uniquer.needsMangling(name("x1")));
  EXPECT_FALSE(uniquer.needsMangling(name("x3")));
  // Digits share the empty stem, whose highest number is 9: 7 clashes and 10 does not.
  EXPECT_TRUE(uniquer.needsMangling(name("7")));
  EXPECT_FALSE(uniquer.needsMangling(name("10")));
  EXPECT_FALSE(uniquer.needsMangling(name("y")));
  // Each fresh name is recorded in turn: x takes 3, then x1 takes 4. Swapping these two lines
  // would swap the numbers.
  EXPECT_EQ(uniquer.mangle(name("x")).getValue(), "x3");
  EXPECT_EQ(uniquer.mangle(name("x1")).getValue(), "x4");
  EXPECT_EQ(uniquer.mangle(name("y")).getValue(), "y");
}

TEST_F(NameUniquingTest, ReferencesAndDeclarationsAreRenamed) {
  NameUniquer uniquer;
  uniquer.updateWith("N");
  llvm::SetVector<StringAttr> names;
  names.insert(name("N"));
  names.insert(name("M"));
  AttrTypeMangler mangler(cache);
  ASSERT_TRUE(mangler.populate(uniquer, names));

  // N was only seen bare (suffix -1), so its fresh name is N0. A reference
  // to N anywhere below is renamed; one to M keeps its name.
  Attribute simd = parseAttr("{a = #brox.param.decl.ref<\"N\"> : index, b = "
                             "#brox.param.decl.ref<\"M\"> : index}");
  bool saw = false;
  Attribute rewritten = mangler.mangleRefsIn(simd, saw);
  EXPECT_TRUE(saw);
  EXPECT_EQ(rewritten,
            parseAttr("{a = #brox.param.decl.ref<\"N0\"> : index, b = "
                      "#brox.param.decl.ref<\"M\"> : index}"));

  // An attribute without references is cached and comes back unchanged.
  Attribute plain = parseAttr("[1 : index, \"text\"]");
  // Cleared first, since the earlier call left it true and that would hide what this call reports.
  saw = false;
  EXPECT_EQ(mangler.mangleRefsIn(plain, saw), plain);
  EXPECT_FALSE(saw);
  EXPECT_TRUE(cache.contains(plain.getAsOpaquePointer()));

  auto decl = ParamDeclAttr::get(name("N"), IndexType::get(&context));
  // The second argument decides whether the declared name itself is replaced. The index type holds
  // no references, so with false the declaration comes back equal.
  EXPECT_EQ(mangler.mangleDecl(decl, false), decl);
  EXPECT_EQ(mangler.mangleDecl(decl, true).getName().getValue(), "N0");
  auto other = ParamDeclAttr::get(name("M"), IndexType::get(&context));
  EXPECT_EQ(mangler.mangleDecl(other, true), other);
}

} // namespace

namespace {

/// A by-name reference to `name` of type index.
std::string ref(llvm::StringRef name) {
  // The concatenation is a Twine that points at its temporaries, so it has to become a string
  // within this same expression.
  return ("#brox.param.decl.ref<\"" + name + "\"> : index").str();
}

class NameUniquingGraphTest : public NameUniquingTest {
protected:
  NameUniquingGraphTest() { context.allowUnregisteredDialects(); }

  OwningOpRef<ModuleOp> parse(const std::string &text) {
    OwningOpRef<ModuleOp> module;
    // Diagnostics are gathered while parsing so that a failure can show the first one. The result
    // is then null, hence the ASSERT_TRUE on it in the callers.
    std::vector<std::string> errors = Q::Testing::collectErrors(context, [&] {
      module = parseSourceString<ModuleOp>(text, ParserConfig(&context));
    });
    EXPECT_TRUE(module) << (errors.empty() ? "" : errors.front());
    return module;
  }

  ParameterCollector::Analysis analysis;
};

// Names declared at any depth of the caller's body are known to the
// uniquer, so a callee name gets a suffix above all of them.
TEST_F(NameUniquingGraphTest, NamesOfNestedScopesAreRecorded) {
  auto module = parse("brox.generator @caller<x>() {\n"
                      "  brox.param.if <true> {\n"
                      "    brox.param.declare.region x2 = () -> () {\n"
                      "      brox.param.declare.region inner = <y>() -> () {\n"
                      "        brox.return\n"
                      "      }\n"
                      "      brox.return\n"
                      "    }\n"
                      "    brox.param.yield\n"
                      "  } else {\n"
                      "    brox.param.yield\n"
                      "  }\n"
                      "  brox.return\n"
                      "}\n");
  ASSERT_TRUE(module);
  auto caller = module->lookupSymbol<GeneratorOp>("caller");
  FunctionParameterUseDefGraph graph(&caller.getBodyRegion());
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));

  NameUniquer uniquer(graph, graph);
  // x1 appears nowhere in the caller; it clashes because x2 raised the limit of stem x to 2.
  for (const char *known : {"x", "x1", "x2", "y", "inner"})
    EXPECT_TRUE(uniquer.needsMangling(name(known))) << known;
  EXPECT_FALSE(uniquer.needsMangling(name("z")));
  // y is known without a number, so its limit is -1 and y1 is free.
  EXPECT_FALSE(uniquer.needsMangling(name("y1")));

  llvm::SetVector<StringAttr> callee;
  callee.insert(name("x"));
  callee.insert(name("z"));
  AttrTypeMangler mangler(cache);
  Builder builder(&context);
  EXPECT_TRUE(mangler.populate(builder, uniquer, callee, graph));
  EXPECT_EQ(mangler.lookupRename(name("x")), name("x3"));
  EXPECT_FALSE(mangler.lookupRename(name("z")));
  // y is taken in the caller, but it is not among the callee's names, so no new name is chosen for
  // it.
  EXPECT_FALSE(mangler.lookupRename(name("y")));

  // Later inlinings into the same caller keep counting.
  NameUniquer again(graph, graph);
  again.updateMaxIds(graph);
  EXPECT_EQ(again.mangle(name("x")), name("x3"));
  EXPECT_EQ(again.mangle(name("x")), name("x4"));
}

// The users and nested declarations of the callee's body are rewritten at
// every depth; the owner of the body is left to the inliner.
TEST_F(NameUniquingGraphTest, RegionsAreRewrittenAtEveryDepth) {
  std::string simd =
      "!brox.simd<" + ref("x") + ", #brox.dtype.constant<f32> : !brox.dtype>";
  // The checks below pick operations by position: 0 is the use, 2 the branch and 3 the nested
  // function. An operation inserted before them shifts these indices.
  auto module =
      parse("brox.generator @callee<x, z>(%arg0: " + simd + ") {\n" +
            "  \"test.use\"() {v = " + ref("x") + ", w = " + ref("z") +
            "} : () -> ()\n"
            "  \"test.plain\"() {v = 1 : index} : () -> ()\n"
            "  brox.param.if <true> {\n"
            "    %0 = \"test.use\"() {v = [" +
            ref("x") + "]} : () -> " + simd +
            "\n"
            "    brox.param.yield\n"
            "  } else {\n"
            "    brox.param.yield\n"
            "  }\n"
            "  brox.param.declare.region p = (%a: " +
            simd +
            ") -> () {\n"
            "    \"test.use\"() {v = " +
            ref("x") +
            "} : () -> ()\n"
            "    brox.return\n"
            "  }\n"
            "  brox.return\n"
            "}\n");
  ASSERT_TRUE(module);
  auto callee = module->lookupSymbol<GeneratorOp>("callee");
  Region *body = &callee.getBodyRegion();
  FunctionParameterUseDefGraph graph(body);
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));

  NameUniquer uniquer;
  uniquer.updateWith("x");
  uniquer.updateWith("x2");
  llvm::SetVector<StringAttr> names;
  names.insert(name("x"));
  names.insert(name("z"));
  AttrTypeMangler mangler(cache);
  ASSERT_TRUE(mangler.populate(uniquer, names));
  ASSERT_EQ(mangler.lookupRename(name("x")), name("x3"));
  std::string before = Q::Testing::printed(callee.getFunctionType());
  mangler.recursivelyMangle(body, graph);

  std::string renamedSimd =
      "!brox.simd<" + ref("x3") + ", #brox.dtype.constant<f32> : !brox.dtype>";
  auto opText = [](Operation &op) {
    std::string text;
    llvm::raw_string_ostream os(text);
    op.print(os, OpPrintingFlags().printGenericOpForm());
    return text;
  };
  Block &block = body->front();
  auto ops = llvm::map_to_vector(block, [](Operation &op) { return &op; });
  // The user at the top: the renamed reference, the other one kept.
  EXPECT_EQ(cast<ParamDeclRefAttr>(ops[0]->getAttr("v")).getName(), name("x3"));
  EXPECT_EQ(cast<ParamDeclRefAttr>(ops[0]->getAttr("w")).getName(), name("z"));
  // Inside the branch: attributes and result types.
  Operation &nested = cast<ParamIfOp>(ops[2]).getThenRegion().front().front();
  EXPECT_NE(opText(nested).find(ref("x3")), std::string::npos)
      << opText(nested);
  EXPECT_EQ(Q::Testing::printed(nested.getResult(0).getType()),
            Q::Testing::printed(parseType(renamedSimd)));
  // The nested function declares p: its entry argument and its body.
  auto declareRegion = cast<ParamDeclareRegionOp>(ops[3]);
  EXPECT_EQ(declareRegion.getBodyRegion().getArgument(0).getType(),
            parseType(renamedSimd));
  EXPECT_EQ(cast<ParamDeclRefAttr>(
                declareRegion.getBodyRegion().front().front().getAttr("v"))
                .getName(),
            name("x3"));
  // Neither the owner of the body nor its entry arguments are touched.
  EXPECT_EQ(Q::Testing::printed(callee.getFunctionType()), before);
  // Rewriting the region leaves a mixed state: this argument still says x while the operations
  // below it say x3.
  EXPECT_EQ(body->getArgument(0).getType(), parseType(simd));
}

} // namespace
