//===- LinkageNamesTest.cpp - Final symbol names of concrete functions ----===//
//
// Linkage names with and without mangling and sanitising, and the renaming
// of a module's functions: references follow, duplicates are reported with
// the function that has the name, companions follow their function.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/LinkageNames.h"

#include "BROX/Support/SymbolSanitizer.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/xxhash.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// "_" and the 16 hexadecimal digits of the hash of a whole cut name.
std::string cutSuffix(llvm::StringRef whole) {
  // The width pads with leading zeros, so a hash whose top digits are zero still gives a suffix of
  // exactly 17 characters, the underscore included.
  return "_" + llvm::utohexstr(llvm::xxh3_64bits(whole), /*LowerCase=*/true,
                               /*Width=*/16);
}

/// "_" and 8 hexadecimal digits of the low half of the hash of the mangled
/// instance name followed by the printed signature.
std::string mangleSuffix(llvm::StringRef mangled, llvm::StringRef type) {
  // The two parts are joined with no separator and in this order. For the default instance and
  // signature() the hashed text is "f<1>" directly followed by the printed function type.
  std::string input = (mangled + type).str();
  // The cast keeps the low 32 bits of the 64-bit hash. Padding to 8 digits makes each mangle
  // suffix 9 characters long.
  return "_" + llvm::utohexstr(static_cast<uint32_t>(llvm::xxh3_64bits(input)),
                               /*LowerCase=*/true, /*Width=*/8);
}

// Two ways in: apply() calls applyLinkageName on one name, while rename() runs renameFunctions
// over a parsed module, whose result is then read back through functionNames() and uses().
class LinkageNamesTest : public Testing::DialectTestFixture {
protected:
  // MLIR's parser rejects ops of unregistered dialects by default, and kModule contains a
  // "test.use" op.
  LinkageNamesTest() { context.allowUnregisteredDialects(); }

  // Only the mangle flag varies here. The text "unused" must not turn up in a result, since the
  // name to work on is passed to applyLinkageName separately.
  LinkageNameAttr linkage(bool mangle) {
    return LinkageNameAttr::get(&context, "unused", mangle);
  }
  std::string apply(llvm::StringRef name, bool mangle, bool sanitize,
                    llvm::StringRef mangled = "f<1>") {
    return applyLinkageName(StringAttr::get(&context, name), linkage(mangle),
                            sanitize, mangled, signature())
        .getValue()
        .str();
  }
  // Types are uniqued in the context, so repeated calls return the same type, and printing it in a
  // test gives the text that goes into the expected hash.
  FunctionType signature() {
    return FunctionType::get(&context, {IndexType::get(&context)}, {});
  }

  /// The names of the module's functions in body order.
  std::vector<std::string> functionNames(ModuleOp module) {
    // getOps visits just the ops directly in the module body. Tests compare the whole vector, so a
    // reordered, lost or added function fails as well as a wrong name.
    std::vector<std::string> names;
    for (FuncOp func : module.getOps<FuncOp>())
      names.push_back(func.getSymName().str());
    return names;
  }
  /// The symbols of the constants on the "test.use" ops, in the order of
  /// their attribute names.
  std::vector<std::string> uses(ModuleOp module) {
    std::vector<std::string> names;
    module.walk([&](Operation *op) {
      if (op->getName().getStringRef() != "test.use")
        return;
      // MLIR keeps an op's attributes sorted by name, so the x, y, z, w of kModule are read as w,
      // x, y, z. That is why the constant for "c.d" comes first in the expected lists.
      for (NamedAttribute entry : op->getAttrs())
        if (auto constant = dyn_cast<SymbolConstantAttr>(entry.getValue()))
          names.push_back(constant.getSymbol().getRootReference().str());
    });
    return names;
  }

  /// Renames and collects the diagnostics, each as "<severity>: message".
  std::vector<std::string> rename(ModuleOp module, bool sanitize,
                                  bool &hadError) {
    std::vector<std::string> diagnostics;
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      // Whatever is not an error is labelled "remark", warnings included. Notes attached to a
      // diagnostic are not part of diag.str() and would not be collected.
      const char *severity =
          diag.getSeverity() == DiagnosticSeverity::Error ? "error" : "remark";
      std::string text = std::string(severity) + ": " + diag.str() + " @" +
                         Testing::printed(diag.getLocation());
      diagnostics.push_back(text);
      // Success marks the diagnostic as handled, so it is not passed on to handlers registered
      // earlier.
      return success();
    });
    renameFunctions(module, sanitize, hadError);
    return diagnostics;
  }
};

TEST_F(LinkageNamesTest, ApplyLinkageName) {
  // 42 characters in all: long enough to pass the limit of 32, with a dot that sanitising has to
  // replace.
  std::string longName(40, 'a');
  longName += ".b";
  std::string type = Testing::printed(signature());
  struct Case {
    const char *what;
    std::string name;
    bool mangle;
    bool sanitize;
    std::string expected;
  };
  // In "my..name!" the two dots become one underscore and the trailing mark disappears. The cut
  // row hashes longName as written, dot included, and its result has 32 + 17 = 49 characters, so
  // the limit applies to the kept part and not to the whole name. With mangling nothing is cut: 40
  // + 2 + 9 = 51 characters.
  const Case cases[] = {
      {"kept as written", "my.name", false, false, "my.name"},
      {"sanitised", "my..name!", false, true, "my_name"},
      {"a digit first", "9lives", false, true, "_9lives"},
      {"cut to 32 characters", longName, false, true,
       std::string(32, 'a') + cutSuffix(longName)},
      {"32 characters kept whole", std::string(32, 'c'), false, true,
       std::string(32, 'c')},
      {"mangled", "my.name", true, false,
       "my.name" + mangleSuffix("f<1>", type)},
      {"mangled and sanitised, not cut", longName, true, true,
       std::string(40, 'a') + "_b" + mangleSuffix("f<1>", type)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(apply(c.name, c.mangle, c.sanitize), c.expected);
  }
}

TEST_F(LinkageNamesTest, MangledSuffixesTellInstancesApart) {
  EXPECT_NE(apply("go", true, false, "f<1>"), apply("go", true, false, "f<2>"));
  EXPECT_EQ(apply("go", true, false, "f<1>"), apply("go", true, false, "f<1>"));
  // The signature is part of the hash.
  StringAttr name = StringAttr::get(&context, "go");
  // No inputs, against one index input in signature(); name and instance are equal, so the type
  // alone must change the suffix.
  FunctionType other = FunctionType::get(&context, {}, {});
  EXPECT_NE(applyLinkageName(name, linkage(true), false, "f<1>", signature()),
            applyLinkageName(name, linkage(true), false, "f<1>", other));
}

// Two functions ask for "go", which makes a clash; the locations on them are what the diagnostics
// print. The others are a companion of the first, a function without a linkage name, and one whose
// name already matches. The "test.use" op refers to the first four.
constexpr llvm::StringLiteral kModule = R"mlir(
  brox.func @"a<1>"() attributes {linkageName = #brox.linkage_name<"go" : !brox.string, false>} {
    brox.return
  } loc("a.zarn":1:1)
  brox.func @"a<1>_populate_captures"() {
    brox.return
  }
  brox.func @"b<2>"() attributes {linkageName = #brox.linkage_name<"go" : !brox.string, false>} {
    brox.return
  } loc("b.zarn":2:1)
  brox.func @"c.d"() {
    brox.return
  }
  brox.func @same() attributes {linkageName = #brox.linkage_name<"same" : !brox.string, false>} {
    brox.return
  }
  "test.use"() {x = #brox.symbol.constant<@"a<1>"> : !brox.generator<() -> ()>, y = #brox.symbol.constant<@"b<2>"> : !brox.generator<() -> ()>, z = #brox.symbol.constant<@"a<1>_populate_captures"> : !brox.generator<() -> ()>, w = #brox.symbol.constant<@"c.d"> : !brox.generator<() -> ()>} : () -> ()
)mlir";

TEST_F(LinkageNamesTest, RenamesFunctionsAndTheirReferences) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  bool hadError = false;
  std::vector<std::string> diagnostics = rename(*module, false, hadError);
  // The second function asking for "go" keeps its name; the first keeps
  // its own, and a function already named as asked is left alone.
  EXPECT_EQ(diagnostics,
            (std::vector<std::string>{
                "error: duplicate functions named go @loc(\"b.zarn\":2:1)",
                "remark: existing function here @loc(\"a.zarn\":1:1)"}));
  EXPECT_TRUE(hadError);
  EXPECT_EQ(functionNames(*module),
            (std::vector<std::string>{"go", "go_populate_captures", "b<2>",
                                      "c.d", "same"}));
  EXPECT_EQ(uses(*module), (std::vector<std::string>{"c.d", "go", "b<2>",
                                                     "go_populate_captures"}));
  // The attribute is gone even from "b<2>", which could not take the name it asked for.
  for (FuncOp func : module->getOps<FuncOp>())
    EXPECT_FALSE(func.getLinkageNameAttr()) << func.getSymName().str();
}

TEST_F(LinkageNamesTest, GPUTargetsGetSymbolSafeNames) {
  OwningOpRef<ModuleOp> module = parseModule(kModule);
  ASSERT_TRUE(module);
  bool hadError = false;
  // The returned diagnostics are dropped here, but rename() still keeps them from reaching other
  // handlers.
  rename(*module, true, hadError);
  EXPECT_TRUE(hadError);
  // Without a linkage name the instance name becomes letters, digits and
  // underscores (with codes of the replaced characters), and a companion is
  // not renamed with its function; the duplicate keeps its name.
  auto alnum = [&](llvm::StringRef name) {
    // Expected names come from the sanitizer itself with the limit of 32, so this pins that it is
    // used, not how it spells a replaced character. The loop below checks the character set
    // independently.
    return sanitizeSymbolToAlnum(StringAttr::get(&context, name), 32)
        .getValue()
        .str();
  };
  std::vector<std::string> expected = {"go", alnum("a<1>_populate_captures"),
                                       "b<2>", alnum("c.d"), "same"};
  EXPECT_EQ(functionNames(*module), expected);
  // "b<2>" is left out because the duplicate keeps its characters unsanitised.
  for (const std::string &name : {expected[1], expected[3]})
    EXPECT_TRUE(llvm::all_of(name, [](char c) {
      return c == '_' || llvm::isAlnum(c);
    })) << name;
  EXPECT_EQ(uses(*module),
            (std::vector<std::string>{expected[3], "go", "b<2>", expected[1]}));
}

TEST_F(LinkageNamesTest, TheDebugSubprogramTakesTheNewName) {
  // The subprogram starts with a source name and no linkage name, so finding one afterwards shows
  // that renaming added it.
  OwningOpRef<ModuleOp> module = parseModule(R"mlir(
    #sp = #debuginfo.subprogram<sourceName = <(fn)"h">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
    brox.func @"h<1>"() attributes {linkageName = #brox.linkage_name<"h" : !brox.string, false>} {
      brox.return loc(fused<#sp>["h.zarn":2:1])
    } loc(fused<#sp>["h.zarn":1:1])
  )mlir");
  ASSERT_TRUE(module);
  bool hadError = false;
  rename(*module, false, hadError);
  EXPECT_FALSE(hadError);
  FuncOp func = *module->getOps<FuncOp>().begin();
  EXPECT_EQ(func.getSymName(), "h");
  DebugInfo::DISubprogramAttr subprogram = DebugInfo::extractScope(func);
  ASSERT_TRUE(subprogram);
  ASSERT_TRUE(subprogram.getLinkageName());
  EXPECT_EQ(subprogram.getLinkageName().getValue(), "h");
}

TEST_F(LinkageNamesTest, LongGPUNamesAreCut) {
  // 50 characters and no linkageName attribute: the instance name itself is cut to 32 and followed
  // by the hash of all 50.
  std::string longName(50, 'x');
  OwningOpRef<ModuleOp> module =
      parseModule("brox.func @" + longName + "() {\n  brox.return\n}\n");
  ASSERT_TRUE(module);
  bool hadError = false;
  rename(*module, true, hadError);
  EXPECT_FALSE(hadError);
  EXPECT_EQ(
      functionNames(*module),
      std::vector<std::string>{std::string(32, 'x') + cutSuffix(longName)});
}

TEST_F(LinkageNamesTest, ALinkageNameThatIsNotAString) {
  // The first linkage name is a reference to parameter "n" instead of a string. The second
  // function is valid and shows that renaming goes on after the error.
  OwningOpRef<ModuleOp> module = parseModule(R"mlir(
    brox.func @"f<1>"() attributes {linkageName = #brox.linkage_name<#brox.param.decl.ref<"n"> : !brox.string, false>} {
      brox.return
    } loc("f.zarn":3:1)
    brox.func @"g<1>"() attributes {linkageName = #brox.linkage_name<"g" : !brox.string, false>} {
      brox.return
    }
  )mlir");
  ASSERT_TRUE(module);
  bool hadError = false;
  std::vector<std::string> diagnostics = rename(*module, false, hadError);
  EXPECT_EQ(diagnostics,
            std::vector<std::string>{
                "error: unable to resolve `linkageName` "
                "'#brox.param.decl.ref<\"n\"> : !brox.string' to a string "
                "before renaming @loc(\"f.zarn\":3:1)"});
  EXPECT_TRUE(hadError);
  // The failing function keeps its name; the next one is renamed.
  EXPECT_EQ(functionNames(*module), (std::vector<std::string>{"f<1>", "g"}));
  // The attribute is removed from the failing function too, although its name did not change.
  for (FuncOp func : module->getOps<FuncOp>())
    EXPECT_FALSE(func.getLinkageNameAttr());
}

} // namespace
