//===- SlicingUtilsTest.cpp - Standalone modules and used symbols ---------===//

#include "BROX/TransformUtils/SlicingUtils.h"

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

// @a uses @b, which uses @c; @c is exported; @d is only a decorator of @a;
// @a also names @missing, which the module does not define.
constexpr StringLiteral kModule = R"mlir(
  module attributes {test.marker = 7 : i64} {
    brox.func @a() {
      "test.use"() {callee = @b, decorated = #brox<decorators[#brox.symbol.constant<@d> : !brox.generator<() -> ()>]>, other = @missing} : () -> ()
      brox.return
    }
    brox.func @b() {
      "test.use"() {callee = @c} : () -> ()
      brox.return
    }
    brox.func export @c() {
      brox.return
    }
    brox.func @d() {
      brox.return
    }
    brox.func @unused() {
      brox.return
    }
  }
)mlir";

class SlicingUtilsTest : public Q::Testing::DialectTestFixture {
protected:
  SlicingUtilsTest() {
    context.allowUnregisteredDialects();
    source = parseSourceString<ModuleOp>(kModule, &context);
    EXPECT_TRUE(source);
  }

  StringAttr name(StringRef text) { return StringAttr::get(&context, text); }

  /// The symbols of `module` in order, each with "+" when exported.
  static std::vector<std::string> contents(ModuleOp module) {
    std::vector<std::string> names;
    for (auto op : module.getBody()->getOps<ExportInterface>())
      names.push_back(op.getSymNameAttr().str() +
                      (op.getExportKind() == ExportKind::exported ? "+" : ""));
    return names;
  }

  OwningOpRef<ModuleOp> source;
};

TEST_F(SlicingUtilsTest, DependenciesComeFirstAndOnce) {
  SymbolTable symbols(*source);
  ExportMap exports;
  exports[name("a")] = ExportKind::not_exported;
  exports[name("b")] = ExportKind::exported;
  IRMapping mapping;
  OwningOpRef<ModuleOp> sliced =
      produceStandaloneModule(symbols, exports, mapping, false);
  // @b and @c were pulled in by @a; @b as an export of its own is not
  // copied a second time but gets its kind from the map; @d (a decorator)
  // and @missing are not copied.
  EXPECT_EQ(contents(*sliced), (std::vector<std::string>{"b+", "c+", "a"}));
  EXPECT_EQ(mapping.lookup(symbols.lookup("b")),
            SymbolTable(*sliced).lookup("b"));
  EXPECT_EQ(mapping.lookup(symbols.lookup("a")),
            SymbolTable(*sliced).lookup("a"));
  // The new module keeps the source module's attributes.
  EXPECT_EQ((*sliced)->getAttr("test.marker"),
            (*source)->getAttr("test.marker"));
}

TEST_F(SlicingUtilsTest, DependenciesAreDemotedOnRequest) {
  SymbolTable symbols(*source);
  ExportMap exports;
  exports[name("a")] = ExportKind::not_exported;
  EXPECT_EQ(contents(*produceStandaloneModule(symbols, exports, false)),
            (std::vector<std::string>{"b", "c+", "a"}));
  EXPECT_EQ(contents(*produceStandaloneModule(symbols, exports, true)),
            (std::vector<std::string>{"b", "c", "a"}));
  // An export that is exported in the source stays exported.
  ExportMap exportC;
  exportC[name("c")] = ExportKind::not_exported;
  EXPECT_EQ(contents(*produceStandaloneModule(symbols, exportC, true)),
            (std::vector<std::string>{"c+"}));
}

TEST_F(SlicingUtilsTest, UsedSymbolsAreReachedFromExports) {
  SymbolTable symbols(*source);
  auto names = [&](const llvm::DenseSet<StringAttr> &set) {
    std::vector<std::string> sorted;
    for (StringAttr symbol : set)
      sorted.push_back(symbol.str());
    llvm::sort(sorted);
    return sorted;
  };
  EXPECT_EQ(names(getUsedSymbols(symbols, *source)),
            (std::vector<std::string>{"c"}));
  cast<ExportInterface>(symbols.lookup("a"))
      .setExportKind(ExportKind::exported);
  // References count wherever they stand, decorators and missing symbols
  // included.
  EXPECT_EQ(names(getUsedSymbols(symbols, *source)),
            (std::vector<std::string>{"a", "b", "c", "d", "missing"}));
}

// Ops of one name follow each other; each second op differs from the first
// in one way only, and that difference alone names @second.
TEST_F(SlicingUtilsTest, RepeatedOpsThatDifferAreWalked) {
  struct Case {
    const char *kind;
    const char *first;
    const char *second;
  };
  const Case cases[] = {
      {"attributes", R"("test.use"() {callee = @first} : () -> ())",
       R"("test.use"() {callee = @second} : () -> ())"},
      {"properties", "brox.call @first() : () -> ()",
       "brox.call @second() : () -> ()"},
      {"result types", R"("test.make"() : () -> !lit.struct<@first>)",
       R"("test.make"() : () -> !lit.struct<@second>)"},
      {"locations",
       R"("test.use"() {callee = @first} : () -> () loc(callsite("f.zarn":1:2 at "a.zarn":3:4)))",
       R"("test.use"() {callee = @first} : () -> () loc(callsite(fused<@second>["f.zarn":1:2] at "a.zarn":3:4)))"},
      {"block arguments",
       R"("test.scope"() ({ ^bb0(%a: !lit.struct<@first>): }) : () -> ())",
       R"("test.scope"() ({ ^bb0(%a: !lit.struct<@second>): }) : () -> ())"},
  };
  for (const Case &c : cases) {
    std::string text = std::string("module {\n  brox.func export @root() {\n") +
                       "    " + c.first + "\n    " + c.first + "\n    " +
                       c.second + "\n    brox.return\n  }\n" +
                       "  brox.func @first() {\n    brox.return\n  }\n" +
                       "  brox.func @second() {\n    brox.return\n  }\n}\n";
    OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(text, &context);
    ASSERT_TRUE(module) << c.kind;
    SymbolTable symbols(*module);
    llvm::DenseSet<StringAttr> used = getUsedSymbols(symbols, *module);
    EXPECT_TRUE(used.contains(name("first"))) << c.kind;
    EXPECT_TRUE(used.contains(name("second"))) << c.kind;
  }
}

} // namespace
