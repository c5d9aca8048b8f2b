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

class ConcretizationTest : public Testing::DialectTestFixture {
protected:
  ConcretizationTest() { context.printOpOnDiagnostic(false); }

  /// Runs `fn` and returns the warnings it reported.
  std::vector<std::string> warningsOf(llvm::function_ref<void()> fn) {
    std::vector<std::string> warnings;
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

struct MetadataCase {
  const char *pairs;
  /// The dictionary made, or null for a failure.
  const char *dictionary;
  const char *error;
  size_t warnings;
};

TEST_F(ConcretizationTest, MetadataPairsBecomeADictionary) {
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
      EXPECT_EQ(result->get<ErrorTree>().getLocation(), loc());
      EXPECT_TRUE(result->get<ErrorTree>().getChildren().empty());
    }
  }
}

struct FuncMetadataCase {
  const char *attributes;
  ElaborationState state;
  /// The properties after success.
  const char *metadata;
  const char *argMetadata;
  const char *error;
  /// Whether the argument list is still there after a failure.
  bool argListLeft;
};

TEST_F(ConcretizationTest, FunctionInstanceGetsItsMetadataProperties) {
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
      EXPECT_FALSE(func->hasAttr(kLLVMMetadataArrayAttrName));
      EXPECT_FALSE(func->hasAttr(kLLVMArgMetadataArrayAttrName));
      continue;
    }
    ASSERT_TRUE(node.hasError.load());
    EXPECT_EQ(node.error->getMessage().str(), c.error);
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

  ParameterCollector::Analysis analysis;
  ParameterUseDefGraph graph(top);
  ASSERT_TRUE(succeeded(graph.calculate(analysis)));
  ImplNode node(nullptr);
  node.uses = std::move(graph);
  ParameterUseDefGraph &uses = node.uses;
  ASSERT_NE(uses.getNestedGraph(&e.getBodyRegion()), nullptr);
  ASSERT_NE(uses.getNestedGraph(&kept.getBodyRegion()), nullptr);
  EXPECT_EQ(
      uses.getNestedGraph(&d.getBodyRegion())->getNestedRegions(),
      (ArrayRef<Region *>{&paramIf.getThenRegion(), &paramIf.getElseRegion()}));

  // The taken branch's ops move out before the if is erased.
  kept->moveBefore(paramIf);
  recursivelyEraseFromNestedScopes(&node, paramIf);
  paramIf->erase();

  EXPECT_EQ(uses.getNestedGraph(&e.getBodyRegion()), nullptr);
  EXPECT_NE(uses.getNestedGraph(&kept.getBodyRegion()), nullptr);
  ASSERT_NE(uses.getNestedGraph(&d.getBodyRegion()), nullptr);
  EXPECT_TRUE(
      uses.getNestedGraph(&d.getBodyRegion())->getNestedRegions().empty());
  EXPECT_EQ(uses.getNestedRegions(), (ArrayRef<Region *>{&d.getBodyRegion()}));
  // D, Kept: the if's two branches and E are gone.
  EXPECT_EQ(uses.getNestedScopes().size(), 2u);
}

} // namespace
