//===- StructRecursionTest.cpp - Structs that hold themselves -------------===//
//
// Hand-made struct tables: cycles by value, through other structs, behind
// pointers and function types, under sugar, and the flags the check leaves.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/LowerLITTypes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"

#include "gtest/gtest.h"

#include <functional>

using namespace mlir;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

using Q::BROX::LIT::StructType;

// Builds small struct tables, runs `detectIllegalStructDeclsRecursion` on them and compares the
// errors, the result and the flags left on the records. A struct that reaches itself by value is
// an error at the line of its declaration. One that reaches itself only through a function type is
// allowed but gets the `recursiveReference` flag, and one behind a pointer gets neither. Records
// the check has finished with are marked `visited`, and a later run over the same table relies on
// that mark.
class StructRecursionTest : public Q::Testing::DialectTestFixture {
public:
  // The members are public because the table builders below call them through a
  // `StructRecursionTest &`. They are written inside a class derived from it, and C++ refuses
  // protected access through a reference to the base.
  StructRecursionTest() : b(&context) {}

  StringAttr S(StringRef text) { return b.getStringAttr(text); }
  Location at(unsigned line) {
    return FileLineColLoc::get(&context, "s.zarn", line, 1);
  }
  Type structType(StringRef name) {
    return StructType::get(FlatSymbolRefAttr::get(&context, name), {},
                           TypeSignatureType::get(&context));
  }
  Type pointerTo(Type type) { return PointerType::get(type, 0u); }
  /// A function type generator taking `argument`.
  Type fnTaking(Type argument) {
    // The struct appears only as an argument of the function type, with no results and no
    // generator parameters, so holding this type does not hold the struct by value.
    return GeneratorType::get(
        &context, {}, FuncType::get(&context, {argument}, {}), PogListAttr());
  }
  Type sugared(Type type) {
    TypedAttr meta = TypeParamAttr::get(type, TypeType::get(&context));
    TypedAttr written = ParamDeclRefAttr::get(S("Alias"), meta.getType());
    return ParamType::getFromBytecode(SugarAttr::get(
        &context, SugarKind::alias, StringAttr(), written, meta, meta));
  }

  /// Adds the struct `name`, declared at `line`, with one field per type.
  void add(StructDecls &decls, StringRef name, unsigned line,
           ArrayRef<Type> fieldTypes) {
    StructDecl decl(at(line));
    decl.memoryOnly = b.getBoolAttr(false);
    decl.minAlignment = b.getIndexAttr(1);
    for (auto [index, type] : llvm::enumerate(fieldTypes))
      decl.fields.push_back({S("f" + std::to_string(index)), type});
    // On a refused record `ASSERT` leaves only this helper, and the caller carries on with the
    // table as it is.
    ASSERT_TRUE(succeeded(decls.add(S(name), std::move(decl))));
  }

  /// Runs the check; each error as "line: message".
  std::vector<std::string> check(StructDecls &decls, bool &ok) {
    std::vector<std::string> errors;
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      auto loc = dyn_cast<FileLineColLoc>(diag.getLocation());
      errors.push_back(std::to_string(loc ? loc.getLine() : 0) + ": " +
                       diag.str());
      // Success marks the diagnostic as handled, so it is not passed on to handlers registered
      // earlier.
      return success();
    });
    ok = succeeded(detectIllegalStructDeclsRecursion(decls));
    return errors;
  }

  Builder b;
};

TEST_F(StructRecursionTest, CyclesAndTheirFlags) {
  // `build` fills an empty table. `errors` uses the "line: message" form of `check`, and `flagged`
  // lists names in table order, since both are compared as whole vectors.
  struct Case {
    const char *name;
    std::function<void(StructRecursionTest &, StructDecls &)> build;
    std::vector<std::string> errors;
    /// Structs with the recursive-reference flag afterwards.
    std::vector<StringRef> flagged;
  };
  const std::string recursive = "struct has recursive reference to itself";
  Case cases[] = {
      {"empty table", [](auto &, auto &) {}, {}, {}},
      {"itself by value",
       [](StructRecursionTest &t, StructDecls &d) {
         t.add(d, "A", 3, {t.b.getIndexType(), t.structType("A")});
       },
       {"3: " + recursive},
       {}},
      {"through another struct, reported at the first",
       [](StructRecursionTest &t, StructDecls &d) {
         t.add(d, "A", 3, {t.structType("B")});
         t.add(d, "B", 7, {t.structType("A")});
       },
       {"3: " + recursive},
       {}},
      {"a cycle below the first struct",
       [](StructRecursionTest &t, StructDecls &d) {
         t.add(d, "A", 3, {t.structType("B")});
         t.add(d, "B", 5, {t.structType("C")});
         t.add(d, "C", 7, {t.structType("B")});
       },
       {"5: " + recursive},
       {}},
      {"behind a pointer",
       [](StructRecursionTest &t, StructDecls &d) {
         t.add(d, "A", 3, {t.pointerTo(t.structType("A"))});
       },
       {},
       {}},
      {"through a function type",
       [](StructRecursionTest &t, StructDecls &d) {
         t.add(d, "A", 3, {t.fnTaking(t.structType("A"))});
       },
       {},
       {"A"}},
      {"through a function type and another struct",
       [](StructRecursionTest &t, StructDecls &d) {
         // Both structs lie on the cycle, but only `A`, where the walk comes back to, gets the
         // flag; `B` stays unflagged.
         t.add(d, "A", 3, {t.fnTaking(t.structType("B"))});
         t.add(d, "B", 5, {t.structType("A")});
       },
       {},
       {"A"}},
      {"a by-value cycle first met below a function type",
       [](StructRecursionTest &t, StructDecls &d) {
         // Field `f0` meets `B` below a function type, where returning to `A` is allowed; `f1`
         // then holds `B` by value, where it is not. Settling `B` for good at the first meeting
         // would lose the error.
         t.add(d, "A", 3, {t.fnTaking(t.structType("B")), t.structType("B")});
         t.add(d, "B", 5, {t.structType("A")});
       },
       {"3: " + recursive},
       {}},
      {"only inside sugar",
       [](StructRecursionTest &t, StructDecls &d) {
         // The alias stands for the struct itself, so the field holds `A` by value and must be
         // reported like the plain case.
         t.add(d, "A", 3, {t.sugared(t.structType("A"))});
       },
       {"3: " + recursive},
       {}},
      {"a struct without a record",
       [](StructRecursionTest &t, StructDecls &d) {
         t.add(d, "A", 3, {t.structType("Missing")});
       },
       {"3: struct decl not found"},
       {}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    StructDecls decls;
    c.build(*this, decls);
    bool ok = false;
    EXPECT_EQ(check(decls, ok), c.errors);
    EXPECT_EQ(ok, c.errors.empty());
    std::vector<StringRef> flagged;
    for (auto &[name, decl] : decls)
      if (decl.recursiveReference)
        flagged.push_back(name.getValue());
    EXPECT_EQ(flagged, c.flagged);
    // `visited` is compared only after a successful check; which records a failed one has marked
    // is left open.
    if (ok)
      for (auto &[name, decl] : decls)
        EXPECT_TRUE(decl.visited) << name.getValue().str();
  }
}

TEST_F(StructRecursionTest, ASharedStructIsExaminedOnceAndKeepsItsFlags) {
  StructDecls decls;
  add(decls, "Leaf", 1, {b.getIndexType()});
  // `Leaf` is reached through 64 fields of `Wide` and once more directly from `Holder`. Meeting a
  // finished struct again is sharing, not recursion, so there must be no error.
  std::vector<Type> leaves(64, structType("Leaf"));
  add(decls, "Wide", 2, leaves);
  add(decls, "Holder", 3, {structType("Wide"), structType("Leaf")});
  bool ok = false;
  EXPECT_TRUE(check(decls, ok).empty());
  EXPECT_TRUE(ok);
  // A second run finds every struct visited and changes nothing.
  decls.get(S("Leaf")).fields.push_back({S("self"), structType("Leaf")});
  // `Leaf` now holds itself by value, which a fresh table would report. No error appears because
  // its `visited` flag is still set, so fields changed after a check are not examined by a later
  // one.
  EXPECT_TRUE(check(decls, ok).empty());
  EXPECT_TRUE(ok);
  EXPECT_FALSE(decls.get(S("Leaf")).recursiveReference);
}

} // namespace
