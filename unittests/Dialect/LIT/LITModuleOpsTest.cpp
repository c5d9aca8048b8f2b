//===- LITModuleOpsTest.cpp -----------------------------------------------===//
//
// File modules, packages and imports: the builders, the declaration and
// region-kind interfaces, the doc string, and bytecode that reads back or
// fails cleanly however it is cut or damaged.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "IR/Support/BytecodeReading.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Creates file modules, packages and imports in a fresh module, then checks their printed text,
// their interfaces and their verifier errors. The last two tests parse a richer module and send it
// through bytecode, whole, cut short and damaged. The constructor loads the dialect before
// anything is built, since operations of a dialect that is not loaded cannot be created. The small
// helpers supply unknown locations, string attributes, import paths parsed from text, and the
// printed form of an operation.
class LITModuleOpsTest : public DialectTestFixture {
protected:
  LITModuleOpsTest() : builder(&context) {
    context.getOrLoadDialect<LIT::LITDialect>();
    module = ModuleOp::create(UnknownLoc::get(&context));
    builder.setInsertionPointToEnd(module->getBody());
  }

  Location loc() { return UnknownLoc::get(&context); }
  StringAttr str(StringRef text) { return builder.getStringAttr(text); }
  // The text must be a complete import path attribute, since the cast accepts no other kind.
  LIT::ImportPathAttr path(StringRef text) {
    return llvm::cast<LIT::ImportPathAttr>(parseAttr(text));
  }

  static std::string text(Operation *op) {
    std::string result;
    llvm::raw_string_ostream os(result);
    op->print(os);
    return result;
  }

  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
};

TEST_F(LITModuleOpsTest, BuildersGiveOneEmptyBlock) {
  // The three operations become siblings. Creating one leaves the insertion point in the outer
  // module, so the package does not land inside the file module and the bodies stay empty.
  auto file = LIT::FileModuleOp::create(builder, loc(), str("main"));
  auto package = LIT::PackageOp::create(builder, loc(), str("pkg"));
  auto import = LIT::ImportOp::create(builder, loc(), str("io"),
                                      path("#lit.import_path<0, [\"io\"]>"));
  for (Operation *op :
       {file.getOperation(), package.getOperation(), import.getOperation()}) {
    // Fatal, because the next lines index region 0.
    ASSERT_EQ(op->getNumRegions(), 1u);
    ASSERT_TRUE(op->getRegion(0).hasOneBlock()) << text(op);
    EXPECT_TRUE(op->getRegion(0).front().empty());
    EXPECT_EQ(op->getRegion(0).getNumArguments(), 0u);
  }
  EXPECT_EQ(file.getSymName(), "main");
  EXPECT_FALSE(file.getDocStringAttr());
  EXPECT_EQ(import.getModulePath(), path("#lit.import_path<0, [\"io\"]>"));
  EXPECT_TRUE(succeeded(verify(*module)));
  EXPECT_EQ(text(file), "lit.file_module @main {\n}");
  EXPECT_EQ(text(package), "lit.package @pkg {\n}");
  EXPECT_EQ(text(import), "lit.import @io path <0, [\"io\"]> {\n}");
}

TEST_F(LITModuleOpsTest, ModulesAndPackagesAreParameterlessDeclarations) {
  auto file = LIT::FileModuleOp::create(builder, loc(), str("main"));
  auto package = LIT::PackageOp::create(builder, loc(), str("pkg"));
  for (Operation *op : {file.getOperation(), package.getOperation()}) {
    auto decl = llvm::cast<Q::BROX::DeclInterface>(op);
    EXPECT_TRUE(decl.getInputParams().empty());
    EXPECT_TRUE(decl.getAllParams().empty());
    // Independent of the IsolatedFromAbove trait the operations carry.
    EXPECT_FALSE(decl.isIsolatedFromAbove(0));
    EXPECT_TRUE(op->hasTrait<OpTrait::IsIsolatedFromAbove>());
    // The notification is accepted but leaves no trace: the answer afterwards is still false.
    decl.notifyKnownIsolatedFromAbove(0);
    EXPECT_FALSE(decl.isIsolatedFromAbove(0));

    auto ast = llvm::cast<LIT::ASTDeclInterface>(op);
    // The declaration name and the symbol name must agree, because both describe the same
    // operation.
    EXPECT_EQ(ast.getDeclName(), SymbolTable::getSymbolName(op));
    EXPECT_FALSE(ast.isSynthetic());
  }
  // An import has a symbol name, yet it does not count as a declaration of the syntax tree.
  EXPECT_FALSE(llvm::isa<LIT::ASTDeclInterface>(
      LIT::ImportOp::create(builder, loc(), str("i"),
                            path("#lit.import_path<1>"))
          .getOperation()));
}

TEST_F(LITModuleOpsTest, BodiesAreGraphRegionsAtEveryIndex) {
  Operation *ops[] = {LIT::FileModuleOp::create(builder, loc(), str("m")),
                      LIT::PackageOp::create(builder, loc(), str("p")),
                      LIT::ImportOp::create(builder, loc(), str("i"),
                                            path("#lit.import_path<1>"))};
  for (Operation *op : ops) {
    auto kinds = llvm::cast<RegionKindInterface>(op);
    // These operations have one region, so 1 and 7 lie past the end. The answer must not depend on
    // the index or look the region up.
    for (unsigned index : {0u, 1u, 7u}) {
      EXPECT_EQ(kinds.getRegionKind(index), RegionKind::Graph);
      // Without SSA dominance, a use in the body may come before the definition it refers to.
      EXPECT_FALSE(kinds.hasSSADominance(index));
    }
    auto symbol = llvm::cast<SymbolOpInterface>(op);
    EXPECT_FALSE(symbol.isOptionalSymbol());
    // An empty body does not turn these symbols into mere declarations.
    EXPECT_FALSE(symbol.isDeclaration());
  }
}

TEST_F(LITModuleOpsTest, DocStringIsSetAndRemoved) {
  auto package = LIT::PackageOp::create(builder, loc(), str("pkg"));
  auto ast = llvm::cast<LIT::ASTDeclInterface>(package.getOperation());
  // Removing what is not there returns null and changes nothing.
  std::string before = text(package);
  EXPECT_FALSE(ast.removeDocStringAttr());
  EXPECT_EQ(text(package), before);

  auto doc =
      llvm::cast<LIT::DocStringAttr>(parseAttr("#lit.doc.string<\"Docs.\">"));
  // The attribute is set through the interface and read through both the interface and the
  // operation, which shows that they share one attribute.
  ast.setDocStringAttr(doc);
  EXPECT_EQ(ast.getDocStringAttr(), doc);
  EXPECT_EQ(package.getDocStringAttr(), doc);
  EXPECT_EQ(ast.removeDocStringAttr(), doc);
  EXPECT_FALSE(package.getDocStringAttr());
}

TEST_F(LITModuleOpsTest, DecoratorsOnAModuleStopTheProcess) {
  auto file = LIT::FileModuleOp::create(builder, loc(), str("main"));
  auto ast = llvm::cast<LIT::ASTDeclInterface>(file.getOperation());
  // The statement runs in a child process, so the abort does not end the test program. The text is
  // matched against what the child writes to its error output.
  EXPECT_DEATH(ast.setDecoratorsAttr({}), "does not support decorators");
}

TEST_F(LITModuleOpsTest, UnresolvedImportBuilderSetsOnlyWhatIsGiven) {
  LIT::ImportPathAttr modulePath = path("#lit.import_path<0, [\"m\"]>");
  // The empty braces pass null attributes and absent locations. They must stay unset, so the
  // printed form shows neither an arrow nor a location.
  auto bare = LIT::UnresolvedImportOp::create(builder, loc(), modulePath,
                                              str("g"), {}, {}, {});
  EXPECT_FALSE(bare.getDeclName());
  EXPECT_FALSE(bare.getDeclNameLocAttr());
  EXPECT_FALSE(bare.getImportNameLocAttr());
  EXPECT_EQ(text(bare), "lit.unresolved_import <0, [\"m\"]> as @g");

  Location at = FileLineColLoc::get(&context, "a.zn", 3, 4);
  // The import name "g" comes before the declared name "f". In the other direction, the printed
  // form puts the declared name first and the import name after "as".
  auto full = LIT::UnresolvedImportOp::create(builder, loc(), modulePath,
                                              str("g"), str("f"), at, at);
  EXPECT_EQ(full.getDeclName(), std::optional<StringRef>("f"));
  EXPECT_EQ(full.getImportName(), "g");
  EXPECT_EQ(full.getDeclNameLocAttr(), at);
  EXPECT_EQ(full.getImportNameLocAttr(), at);

  // A location for a name that is not there.
  auto broken = LIT::UnresolvedImportOp::create(builder, loc(), modulePath,
                                                str("h"), {}, {}, at);
  // Further errors may follow the first, so the test looks for a part of the first message and
  // does not count them.
  std::vector<std::string> errors =
      collectErrors(context, [&] { EXPECT_TRUE(failed(verify(broken))); });
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("specified `declNameLoc` without `declName`"),
            std::string::npos);
}

TEST_F(LITModuleOpsTest, WildcardFlagIsStoredOnlyWhenTrue) {
  LIT::ImportPathAttr modulePath = path("#lit.import_path<1, [\"s\"]>");
  auto flagged =
      LIT::UnresolvedWildcardImportOp::create(builder, loc(), modulePath, true);
  auto plain = LIT::UnresolvedWildcardImportOp::create(builder, loc(),
                                                       modulePath, false);
  EXPECT_TRUE(flagged.getFullImport());
  // An absent flag reads as false, and the printed text below shows that no attribute was stored
  // for it.
  EXPECT_FALSE(plain.getFullImport());
  EXPECT_EQ(text(flagged),
            "lit.unresolved_wildcard_import from <1, [\"s\"]> {fullImport}");
  EXPECT_EQ(text(plain), "lit.unresolved_wildcard_import from <1, [\"s\"]>");
}

// The outer package sets the optional attributes and @bare sets none, so bytecode has to carry
// both present and absent values. The file module holds an unresolved import with both locations,
// a wildcard import with its flag, and a resolved import.
constexpr llvm::StringLiteral kPackages = R"mlir(
  lit.package @pkg attributes {
      docString = #lit.doc.string<"p", loc("p.zn":1:1)>,
      dependencies = #brox<link.dependencies[@libm]>,
      externLLVMBitcodeModules = #lit<dense_resource_elements_array[]>} {
    lit.file_module @main attributes {docString = #lit.doc.string<"m">} {
      lit.unresolved_import <0, ["std", "io"]> -> @print as @p
          declNameLoc(loc("a.zn":2:5)) importNameLoc(loc("a.zn":2:14))
      lit.unresolved_wildcard_import from <1, ["s"]> {fullImport}
      lit.import @io path <0, ["std", "io"]> {}
    }
    lit.package @bare {}
  })mlir";

TEST_F(LITModuleOpsTest, BytecodeReadsBackAndEveryCutFails) {
  OwningOpRef<ModuleOp> parsed = parseModule(kPackages);
  ASSERT_TRUE(parsed);
  // Yields the bytes that were written and the module read back from them. The cuts below make
  // sense only if the uncut bytes read correctly first.
  auto [bytes, read] = expectReadsBackFromBytecode(*parsed);
  ASSERT_TRUE(read);
  expectEveryTruncationFails(bytes);
}

TEST_F(LITModuleOpsTest, DamagedBytecodeFailsCleanly) {
  OwningOpRef<ModuleOp> parsed = parseModule(kPackages);
  ASSERT_TRUE(parsed);
  size_t failures = 0;
  readWithEveryByteDamaged(*parsed, [&](llvm::ArrayRef<std::string> errors) {
    // Adds one for a read that reported at least one error, however many it reported.
    failures += !errors.empty();
  });
  // A changed byte may still leave readable bytecode, so success is allowed for single reads. The
  // check requires that some damage was noticed.
  EXPECT_GT(failures, 0u);
}

} // namespace
