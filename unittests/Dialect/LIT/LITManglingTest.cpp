//===- LITManglingTest.cpp ------------------------------------------------===//
//
// Mangled names of nested lit declarations and their splitting back into
// parts, with and without the signature read as a function type.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITMangling.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Mangles symbol operations found in a parsed module and splits mangled strings back into parts,
// comparing the results with tables. Mangling walks the enclosing operations, so it can tell
// modules from declarations and takes the function type from the operation itself. Demangling has
// nothing but text: scopes go into the module path, and a function type exists when the caller
// asks for the signature to be parsed and it can be read. The last test runs demangling beside
// diagnostics from another thread on a shared context. The texts helper turns attribute lists into
// strings for these comparisons.
std::vector<std::string> texts(ArrayRef<StringAttr> names) {
  std::vector<std::string> result;
  for (StringAttr name : names)
    result.push_back(name.str());
  return result;
}

using Path = std::vector<std::string>;

// The nesting covers packages, a package inside a package, file modules, a struct, a trait and an
// extension, with @top outside them. The symbol of "scale" says (f32) while the operation takes an
// index scalar. That difference lets the tests tell a type read from the operation from one parsed
// out of the name.
constexpr llvm::StringLiteral kModule = R"mlir(
  lit.fn @top() {
    lit.end_fn
  }
  lit.package @geo {
    lit.file_module @shapes {
      lit.struct.decl @Circle {
        lit.fn @area() {
          lit.end_fn
        }
        lit.fn @"scale[T=f32](f32)"(%x: !brox.scalar<index>) -> !brox.scalar<index> {
          lit.return %x : !brox.scalar<index>
          lit.end_fn
        }
        lit.fn @"odd[a(b)]x"() {
          lit.end_fn
        }
      }
      lit.trait.decl @Shape {
        lit.fn @perimeter() {
          lit.end_fn
        }
      }
      lit.extension.decl @CircleExt {
        lit.fn @grow() {
          lit.end_fn
        }
      }
    }
    lit.package @inner {
      lit.file_module @m {
        lit.fn @free() {
          lit.end_fn
        }
      }
    }
  })mlir";

class LITManglingTest : public DialectTestFixture {
protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests may use the module
  // without checking it.
  void SetUp() override {
    module = parseModule(kModule);
    ASSERT_TRUE(module);
  }

  /// The symbol op named `name`, found anywhere in the module.
  SymbolOpInterface find(StringRef name) {
    // The walk does not stop at a match, so the last one visited wins; names looked up here should
    // be unique in the module. When nothing matches, a failure is recorded and a null interface is
    // returned, which the caller must not use.
    SymbolOpInterface found;
    module->walk([&](SymbolOpInterface op) {
      if (op.getName() == name)
        found = op;
    });
    EXPECT_TRUE(found) << name.str();
    return found;
  }

  // The flag chooses whether the text after the parenthesis is parsed as types or left alone.
  std::optional<LIT::MangledSymbol> demangle(StringRef text, bool parse) {
    return LIT::MangledSymbol::demangle(StringAttr::get(&context, text), parse);
  }

  OwningOpRef<ModuleOp> module;
};

TEST_F(LITManglingTest, MangleTable) {
  // The mangled text keeps the full symbol, while name stops before the first "(" and baseName
  // before the first "[". For "scale[T=f32](f32)" that gives "scale[T=f32]" and "scale". Packages
  // and file modules go into modulePath; structs, traits and extensions go into declPath.
  struct Case {
    const char *symbol;
    const char *mangled;
    Path modulePath;
    Path declPath;
    const char *name;
    const char *baseName;
  };
  const Case cases[] = {
      {"top", "top", {}, {}, "top", "top"},
      {"area",
       "geo::shapes::Circle::area",
       {"geo", "shapes"},
       {"Circle"},
       "area",
       "area"},
      {"scale[T=f32](f32)",
       "geo::shapes::Circle::scale[T=f32](f32)",
       {"geo", "shapes"},
       {"Circle"},
       "scale[T=f32]",
       "scale"},
      // A parenthesis inside the bracketed part ends `name` there.
      {"odd[a(b)]x",
       "geo::shapes::Circle::odd[a(b)]x",
       {"geo", "shapes"},
       {"Circle"},
       "odd[a",
       "odd"},
      {"perimeter",
       "geo::shapes::Shape::perimeter",
       {"geo", "shapes"},
       {"Shape"},
       "perimeter",
       "perimeter"},
      {"grow",
       "geo::shapes::CircleExt::grow",
       {"geo", "shapes"},
       {"CircleExt"},
       "grow",
       "grow"},
      {"free",
       "geo::inner::m::free",
       {"geo", "inner", "m"},
       {},
       "free",
       "free"},
      // Scopes themselves mangle from the scopes around them.
      {"Circle",
       "geo::shapes::Circle",
       {"geo", "shapes"},
       {},
       "Circle",
       "Circle"},
      {"geo", "geo", {}, {}, "geo", "geo"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.symbol);
    SymbolOpInterface op = find(c.symbol);
    ASSERT_TRUE(op);
    LIT::MangledSymbol symbol = LIT::MangledSymbol::mangle(op);
    // The mangled name joins the module path, the declaration path and the symbol with "::". For
    // "area" these are geo and shapes, then Circle, then area.
    EXPECT_EQ(symbol.mangledName.getValue(), c.mangled);
    EXPECT_EQ(texts(symbol.modulePath), c.modulePath);
    EXPECT_EQ(texts(symbol.declPath), c.declPath);
    EXPECT_EQ(symbol.name.getValue(), c.name);
    EXPECT_EQ(symbol.baseName.getValue(), c.baseName);
  }
}

TEST_F(LITManglingTest, FunctionsCarryTheirTypeAndScopesNone) {
  LIT::MangledSymbol scale =
      LIT::MangledSymbol::mangle(find("scale[T=f32](f32)"));
  // Fatal, because printing a null type below would not work.
  ASSERT_TRUE(scale.functionType);
  EXPECT_EQ(printed(scale.functionType),
            "(!brox.scalar<index>) -> !brox.scalar<index>");
  EXPECT_FALSE(LIT::MangledSymbol::mangle(find("Circle")).functionType);
  EXPECT_FALSE(LIT::MangledSymbol::mangle(find("geo")).functionType);
}

TEST_F(LITManglingTest, OtherEnclosingOpsNeitherContributeNorStopTheWalk) {
  // A function body between a struct and a declaration nested in it.
  auto area = cast<LIT::FnOp>(find("area").getOperation());
  OpBuilder builder(&context);
  // The new struct sits in the body of area, so its enclosing operations are area, Circle, shapes
  // and geo, from the inside out.
  builder.setInsertionPointToStart(area.getBody());
  auto nested = LIT::StructDeclOp::create(builder, UnknownLoc::get(&context),
                                          StringAttr::get(&context, "Local"));
  LIT::MangledSymbol symbol = LIT::MangledSymbol::mangle(
      cast<SymbolOpInterface>(nested.getOperation()));
  // The function named area is passed over: it appears in neither path, and the walk still reaches
  // Circle and the modules above it.
  EXPECT_EQ(symbol.mangledName.getValue(), "geo::shapes::Circle::Local");
  EXPECT_EQ(texts(symbol.modulePath), (Path{"geo", "shapes"}));
  EXPECT_EQ(texts(symbol.declPath), (Path{"Circle"}));
}

TEST_F(LITManglingTest, DemangleTable) {
  struct Case {
    const char *mangled;
    bool parse;
    bool demangles;
    Path modulePath;
    const char *name;
    const char *baseName;
    const char *functionType; // "" for none
  };
  // Result types follow the closing parenthesis directly, so "f(i32)i64,i1" reads as (i32) ->
  // (i64, i1). An arrow there fails the parse, but the same text splits fine when parsing is off.
  // A missing closing parenthesis and a trailing comma are accepted, whereas a lone comma is not.
  // The text "::" splits into one empty scope and an empty name.
  const Case cases[] = {
      {"plain", true, true, {}, "plain", "plain", ""},
      {"a::b::c", false, true, {"a", "b"}, "c", "c", ""},
      {"geo::shapes::Circle::area",
       true,
       true,
       {"geo", "shapes", "Circle"},
       "area",
       "area",
       ""},
      {"geo::scale[T=f32](f32,i64)f32",
       true,
       true,
       {"geo"},
       "scale[T=f32]",
       "scale",
       "(f32, i64) -> f32"},
      {"geo::scale[T=f32](f32,i64)f32",
       false,
       true,
       {"geo"},
       "scale[T=f32]",
       "scale",
       ""},
      // A "::" after the first bracket neither splits nor lets the
      // signature be read.
      {"geo::sum[a::b](i64)", true, true, {"geo"}, "sum[a::b]", "sum", ""},
      {"f(x::y)", true, true, {}, "f", "f", ""},
      {"f(", true, true, {}, "f", "f", "() -> ()"},
      {"f()", true, true, {}, "f", "f", "() -> ()"},
      {"f(i32,)", true, true, {}, "f", "f", "(i32) -> ()"},
      {"f(i32", true, true, {}, "f", "f", "(i32) -> ()"},
      {"f(i32)i64,i1", true, true, {}, "f", "f", "(i32) -> (i64, i1)"},
      {"f()i8", true, true, {}, "f", "f", "() -> i8"},
      // Types with their own commas and parentheses are read whole.
      {"f(tuple<i32, i64>,(i1) -> i8)",
       true,
       true,
       {},
       "f",
       "f",
       "(tuple<i32, i64>, (i1) -> i8) -> ()"},
      {"f(i32)->i1", true, false, {}, "", "", ""},
      {"f(i32)->i1", false, true, {}, "f", "f", ""},
      {"f(!nope.type)", true, false, {}, "", "", ""},
      {"f(,)", true, false, {}, "", "", ""},
      {"odd[a(b)]x", false, true, {}, "odd[a", "odd", ""},
      {"", true, true, {}, "", "", ""},
      {"::", false, true, {""}, "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mangled) + (c.parse ? " parsed" : ""));
    std::vector<std::string> errors;
    std::optional<LIT::MangledSymbol> symbol;
    errors =
        collectErrors(context, [&] { symbol = demangle(c.mangled, c.parse); });
    // A failed parse is reported to no handler of the caller.
    EXPECT_TRUE(errors.empty());
    // Fatal, so that the checks below never read an empty optional. Rows that are expected to fail
    // end at the next statement.
    ASSERT_EQ(symbol.has_value(), c.demangles);
    if (!symbol)
      continue;
    EXPECT_EQ(symbol->mangledName.getValue(), c.mangled);
    EXPECT_EQ(texts(symbol->modulePath), c.modulePath);
    // Text alone does not show whether a scope was a struct or a module, so the declaration path
    // stays empty.
    EXPECT_TRUE(symbol->declPath.empty());
    EXPECT_EQ(symbol->name.getValue(), c.name);
    EXPECT_EQ(symbol->baseName.getValue(), c.baseName);
    // A missing function type is compared as the empty string, which keeps a null type away from
    // printed.
    EXPECT_EQ(symbol->functionType ? printed(symbol->functionType) : "",
              c.functionType);
  }
}

TEST_F(LITManglingTest, DemanglingAMangledMethodPutsItsStructInTheModulePath) {
  LIT::MangledSymbol mangled =
      LIT::MangledSymbol::mangle(find("scale[T=f32](f32)"));
  std::optional<LIT::MangledSymbol> back =
      LIT::MangledSymbol::demangle(mangled.mangledName, true);
  ASSERT_TRUE(back);
  EXPECT_EQ(texts(back->modulePath), (Path{"geo", "shapes", "Circle"}));
  EXPECT_TRUE(back->declPath.empty());
  // String attributes are uniqued within a context, so comparing the attributes compares their
  // text.
  EXPECT_EQ(back->name, mangled.name);
  EXPECT_EQ(back->baseName, mangled.baseName);
  // This type comes from the "(f32)" in the symbol, which names no result. The type of the
  // operation, with its index scalars, is lost in the round trip.
  EXPECT_EQ(printed(back->functionType), "(f32) -> ()");
}

// Threads share a context; a failed signature parse on one must not swallow
// what the others report meanwhile.
TEST(LITManglingThreadsTest, ASilencedParseKeepsOtherThreadsDiagnostics) {
  MLIRContext context;
  std::atomic<unsigned> seen{0};
  // Returning success ends the handling of a diagnostic here. Just the exact text is counted, so a
  // message from a failed parse could not make up for a lost one. The counter is atomic because a
  // handler runs on the thread that reports.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    if (diag.str() == "other thread")
      ++seen;
    return success();
  });
  // The two loops overlap for thousands of iterations each.
  std::atomic<unsigned> demangled{0};
  std::atomic<bool> stop{false};
  std::thread demangler([&] {
    // The first type is valid and the second is not, so the parse gets under way before it fails.
    StringAttr bad = StringAttr::get(&context, "f(i32,!nope.type)");
    while (!stop) {
      EXPECT_FALSE(LIT::MangledSymbol::demangle(bad, true));
      ++demangled;
    }
  });
  // Waits for the first finished demangling; otherwise many reports could be over before the other
  // thread has started.
  while (demangled == 0)
    std::this_thread::yield();
  Location loc = UnknownLoc::get(&context);
  unsigned reports = 0;
  // Runs until both counters have reached 2000. If demangling is the slower side, reports goes
  // beyond 2000, which is why the final check compares with reports and not with a constant.
  for (; reports < 2000 || demangled < 2000; ++reports)
    emitError(loc) << "other thread";
  // The thread uses local variables by reference, so it has to be stopped and joined before they
  // go out of scope.
  stop = true;
  demangler.join();
  EXPECT_EQ(seen.load(), reports);
}

} // namespace
