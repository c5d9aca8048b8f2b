//===- InstanceStepsTest.cpp - Steps of making an instance ----------------===//
//
// The first frame of an instance defines every parameter before its users
// and leaves the owner's inputs out; the subprogram of a function instance
// names its parameter values and takes the instance's symbol name, without
// the "_concrete" suffix when the instance has no parameter values.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/InstanceSteps.h"

#include "BROX/TransformUtils/Mangling.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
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

class InstanceStepsTest : public Testing::DialectTestFixture {};

TEST_F(InstanceStepsTest, DefiningOpsComeLastSoTheyRunFirst) {
  OwningOpRef<ModuleOp> module =
      parseSourceString<ModuleOp>("brox.generator @g<N>() {\n"
                                  "  brox.param.declare p = <q>\n"
                                  "  brox.param.declare q = <N>\n"
                                  "  brox.param.declare r = <q>\n"
                                  "  brox.return\n"
                                  "}\n",
                                  &context);
  ASSERT_TRUE(module);
  auto generator = cast<GeneratorOp>(&module->getBody()->front());
  Region &body = generator.getBodyRegion();
  auto ops =
      llvm::map_to_vector(body.front(), [](Operation &op) { return &op; });
  Operation *p = ops[0], *q = ops[1], *r = ops[2];

  ParameterCollector::Analysis analysis;
  ParameterUseDefGraph uses(&body);
  ASSERT_TRUE(succeeded(uses.calculate(analysis)));
  std::vector<std::string> ordered;
  for (StringAttr name : uses.getOrderedParams())
    ordered.push_back(name.str());
  // Dependencies first: the input, then q, then its users.
  ASSERT_EQ(ordered, (std::vector<std::string>{"N", "q", "p", "r"}));

  // What the list held before stays in front.
  SmallVector<Operation *> list{generator};
  collectOpsToProcess(body, uses, list);
  // Processed from the back: q before p and r; the input N is the
  // generator's and is not processed again.
  EXPECT_EQ(list, (SmallVector<Operation *>{generator, r, p, q}));
}

class InstanceSubprogramTest : public Testing::DialectTestFixture {
protected:
  /// A function named `name` whose location carries a subprogram.
  OwningOpRef<ModuleOp> parseFunction(StringRef name) {
    std::string text = R"mlir(
      #file = #debuginfo.file<"a.zarn" in "/src">
      #cu = #debuginfo.compile_unit<sourceLanguage = DW_LANG_C, file = <"a.zarn" in "/src">, producer = "kelvo", isOptimized = false, emissionKind = Full>
      #sp = #debuginfo.subprogram<compileUnit = #cu, scope = #file, sourceName = <(fn)"pick" from <(module)"m">>, linkageName = "old", file = #file, line = 1, scopeLine = 1, subprogramFlags = Definition> : !debuginfo.subroutine<() -> (): DW_CC_normal>
      module {
        brox.func @NAME() {
          brox.return loc(fused<#sp>["a.zarn":2:1])
        } loc(fused<#sp>["a.zarn":1:1])
      }
    )mlir";
    text.replace(text.find("NAME"), 4, name.str());
    return parseSourceString<ModuleOp>(text, &context);
  }

  static std::string printedValue(TypedAttr value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    prettyPrintParameter(value, os);
    return text;
  }
};

TEST_F(InstanceSubprogramTest, LinkageNameAndParameterValues) {
  TypedAttr three = IntegerAttr::get(IndexType::get(&context), 3);
  TypedAttr flag = BoolAttr::get(&context, true);
  struct Case {
    const char *symbol;
    std::vector<TypedAttr> values;
    const char *linkageName;
  } cases[] = {
      {"pick_concrete", {}, "pick"},
      {"pick_concrete", {three, flag}, "pick_concrete"},
      {"_concrete", {}, ""},
      {"concrete", {}, "concrete"},
      {"pick", {}, "pick"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.symbol);
    OwningOpRef<ModuleOp> module = parseFunction(c.symbol);
    ASSERT_TRUE(module);
    FuncOp func = *module->getOps<FuncOp>().begin();
    updateInstanceSubprogram(func, c.values);
    DebugInfo::DISubprogramAttr subprogram =
        DebugInfo::extractScope(func.getOperation());
    ASSERT_TRUE(subprogram);
    EXPECT_EQ(subprogram.getLinkageName().getValue(), c.linkageName);
    DebugInfo::SourceNameAttr sourceName = subprogram.getSourceName();
    EXPECT_EQ(sourceName.getName().getValue(), "pick");
    EXPECT_EQ(sourceName.getParent().getName().getValue(), "m");
    std::vector<std::string> printed;
    for (StringAttr value : sourceName.getParamValues())
      printed.push_back(value.str());
    std::vector<std::string> expected;
    for (TypedAttr value : c.values)
      expected.push_back(printedValue(value));
    EXPECT_EQ(printed, expected);
    // The ops inside see the same subprogram.
    Operation &ret = func.getBodyRegion().front().front();
    EXPECT_EQ(DebugInfo::extractScope(&ret), subprogram);
  }
}

TEST_F(InstanceSubprogramTest, AFunctionWithoutSubprogramIsLeftAlone) {
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
      "brox.func @f_concrete() {\n  brox.return\n} loc(\"a.zarn\":1:1)\n",
      &context);
  ASSERT_TRUE(module);
  FuncOp func = *module->getOps<FuncOp>().begin();
  Location before = func->getLoc();
  updateInstanceSubprogram(func, {});
  EXPECT_EQ(func->getLoc(), before);
}

} // namespace
