//===- EntryExportTest.cpp - Exported symbols and the program entry -------===//
//
// The start-up module comes from a precompiled `std` written from
// Inputs/startup/std-startup.mlir into the import root, whole or with a
// piece taken out or changed; the user's `main` is built by hand in the
// file module, with its signature final.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Resolve/EntryExport.h"

#include "BROX/Support/PackageFile.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using Q::Testing::ScopedTempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::string startupText() {
  llvm::SmallString<128> path(KELVO_ZARN_TEST_INPUTS);
  llvm::sys::path::append(path, "startup", "std-startup.mlir");
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getFile(path);
  EXPECT_TRUE(buffer) << path.str().str();
  return buffer ? (*buffer)->getBuffer().str() : std::string();
}

constexpr llvm::StringLiteral kNoRaise = "!lit.generator<() -> ()>";
constexpr llvm::StringLiteral kRaising =
    "!lit.generator<(!lit.ref<i64, mut #lit.any.origin> byref_error) throws "
    "-> ()>";

class EntryExportTest : public FrontEndTest {
protected:
  void SetUp() override {
    options = makeOptions(0, Q::BROX::CompilationOptions::DebugInfoLevel::None,
                          tree.path().str());
    start(&options);
    top->setResolvedness(DeclResolvedness::body);
  }

  /// Writes the start-up fixture as the package `std` of the import root,
  /// after `edit` changed its text.
  void writeStartup(llvm::function_ref<void(std::string &)> edit = {}) {
    std::string text = startupText();
    if (edit)
      edit(text);
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    mlir::Block block;
    ASSERT_TRUE(mlir::succeeded(mlir::parseSourceString(text, &block, config)));
    std::string bytes;
    llvm::raw_string_ostream os(bytes);
    ASSERT_TRUE(
        mlir::succeeded(Q::BROX::writePrecompiledFile(&block.front(), os)));
    tree.write("std.zarnc", bytes);
  }

  /// A function named `main` in `parent` with the signature `generator`,
  /// named and listed as a finished signature step leaves it.
  ASTDecl *addMain(llvm::StringRef generator, ASTDecl *parent,
                   unsigned offset = 4) {
    auto signature = llvm::cast<Q::BROX::FuncTypeGeneratorType>(
        mlir::parseType(generator, &context));
    mlir::OpBuilder builder = endOf(parent);
    auto fn = FnOp::create(builder, builder.getUnknownLoc(), name("main()"),
                           name("main"), signature);
    mlir::OpBuilder body =
        mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front());
    EndFnOp::create(body, builder.getUnknownLoc(), /*unresolved=*/true);
    ASTDecl *decl = resolver->addDecl(fn.getOperation(), at(offset),
                                      name("main"), parent, {}, {}, -1);
    decl->setResolvedness(DeclResolvedness::signature);
    resolver->finalizeFuncSignature(fn, decl);
    return decl;
  }

  /// The exported entry points of the file module.
  std::vector<FnOp> entryPoints() {
    std::vector<FnOp> found;
    for (FnOp fn : file->getOpAs<FileModuleOp>().getBody()->getOps<FnOp>())
      if (fn.getSymName() == "main")
        found.push_back(fn);
    return found;
  }

  Q::BROX::CompilationOptions options = makeOptions();
  ScopedTempDir tree{"entry-export"};
};

TEST_F(EntryExportTest, ASecondExportOfANameIsReportedAtItWithTheFirst) {
  EXPECT_TRUE(registerAndCheckExport(*state, "f", at(10)));
  EXPECT_FALSE(registerAndCheckExport(*state, "f", at(20)));
  EXPECT_FALSE(registerAndCheckExport(*state, "f", at(30)));
  EXPECT_TRUE(registerAndCheckExport(*state, "g", at(40)));
  EXPECT_THAT(messages,
              ElementsAre("invalid re-export of f", "previous export here",
                          "invalid re-export of f", "previous export here"));
  // The first export stays the one the notes name.
  EXPECT_EQ(
      state->getDeclResolver().getExportRegistry().lookup("f").getPointer(),
      at(10).getPointer());
}

TEST_F(EntryExportTest, MainBecomesTheCEntryPointCallingTheWrapper) {
  writeStartup();
  ASTDecl *main = addMain(kNoRaise, file);
  exportMain(*main);
  ASSERT_TRUE(messages.empty()) << messages.front();

  std::vector<FnOp> entries = entryPoints();
  ASSERT_EQ(entries.size(), 1u);
  FnOp entry = entries.front();
  EXPECT_EQ(entry.getExportKind(), Q::BROX::ExportKind::exported);
  ASSERT_TRUE(entry.getLinkageNameAttr());
  EXPECT_EQ(entry.getLinkageNameAttr(),
            Q::BROX::LinkageNameAttr::get(&context, "main", false));
  Q::BROX::FuncType body = entry.getFuncTypeGenerator().getBody();
  EXPECT_TRUE(
      bitEnumContainsAll(body.getFnEffects(), Q::BROX::FnEffects::cabi));
  EXPECT_EQ(body.getArguments().size(), 2u);
  EXPECT_TRUE(state->getDeclResolver().getExportRegistry().contains("main"));
  // The entry point is a symbol of the module's table.
  EXPECT_EQ(state->lookupSymbolIn(file, name("main")), entry.getOperation());

  std::string text;
  llvm::raw_string_ostream os(text);
  entry->print(os, mlir::OpPrintingFlags().assumeVerified());
  // The wrapper is called with the user's `main` bound, the prototype's
  // arguments, and its result returned.
  EXPECT_THAT(text, HasSubstr("%0 = lit.call @std::@builtin::@_startup::@\"__"
                              "wrap_and_execute_main[fn](si32,index)\"<"));
  EXPECT_THAT(text, HasSubstr(" @main::@\"main()\">(%argc, %argv) : "));
  EXPECT_THAT(text, HasSubstr("lit.return %0 : !brox.scalar<si32>\n  "
                              "lit.end_fn\n}"));
  EXPECT_TRUE(mlir::succeeded(mlir::verify(entry))) << text;
}

TEST_F(EntryExportTest, ARaisingMainTakesNoArgumentsAndTheRaisingWrapper) {
  writeStartup();
  exportMain(*addMain(kRaising, file));
  ASSERT_TRUE(messages.empty()) << messages.front();
  std::vector<FnOp> entries = entryPoints();
  ASSERT_EQ(entries.size(), 1u);
  std::string text;
  llvm::raw_string_ostream os(text);
  entries.front()->print(os);
  EXPECT_THAT(text, HasSubstr("__wrap_and_execute_raising_main"));
}

/// A second raising wrapper after the fixture's, generic over the error
/// type its `main` throws.
constexpr llvm::StringLiteral kGenericRaisingWrapper =
    "        lit.fn @\"__wrap_and_execute_raising_main[::type,fn](si32,"
    "index)\"<E: !brox.type, +, main_fn: !brox.generator<<>!lit.fn<(!lit.ref<"
    "!brox.param<:!brox.type E>, mut #lit.any.origin> byref_error) throws -> "
    "()> metadata #brox.pog_list<[]>>>(%argc: !brox.scalar<si32>, %argv: "
    "!brox.scalar<index>) -> !brox.scalar<si32> attributes {sourceName = "
    "\"__wrap_and_execute_raising_main\"} {\n"
    "          lit.return %argc : !brox.scalar<si32>\n"
    "          lit.end_fn\n"
    "        }\n";

void addGenericRaisingWrapper(std::string &text) {
  size_t at = text.rfind("      }\n    }\n  }\n}");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, kGenericRaisingWrapper.str());
}

/// A raising `main` and the wrapper that must run it when the fixture's
/// wrapper comes before the generic one.
struct OverloadedWrapper {
  const char *name;
  const char *thrown;
  const char *callee;
  /// The error type bound before the user's `main`, if any.
  const char *boundType;
};

class EntryExportOverloadTest
    : public EntryExportTest,
      public ::testing::WithParamInterface<OverloadedWrapper> {};

TEST_P(EntryExportOverloadTest, TheFirstWrapperThatTakesMainRunsIt) {
  writeStartup(addGenericRaisingWrapper);
  exportMain(*addMain("!lit.generator<(!lit.ref<" +
                          std::string(GetParam().thrown) +
                          ", mut #lit.any.origin> byref_error) throws -> ()>",
                      file));
  ASSERT_TRUE(messages.empty()) << messages.front();
  std::vector<FnOp> entries = entryPoints();
  ASSERT_EQ(entries.size(), 1u);
  std::string text;
  llvm::raw_string_ostream os(text);
  entries.front()->print(os, mlir::OpPrintingFlags().assumeVerified());
  EXPECT_THAT(text, HasSubstr("@\"__wrap_and_execute_raising_main" +
                              std::string(GetParam().callee) + "\"<"));
  if (GetParam().boundType)
    EXPECT_THAT(text, HasSubstr("<" + std::string(GetParam().boundType) +
                                ", :!brox.generator<"));
  EXPECT_TRUE(mlir::succeeded(mlir::verify(entries.front()))) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Mains, EntryExportOverloadTest,
    ::testing::Values(OverloadedWrapper{"FixturesErrorType", "i64",
                                        "[fn](si32,index)", nullptr},
                      OverloadedWrapper{
                          "AnotherErrorType", "!brox.scalar<si32>",
                          "[::type,fn](si32,index)", ":type scalar<si32>"}),
    [](const ::testing::TestParamInfo<OverloadedWrapper> &info) {
      return info.param.name;
    });

TEST_F(EntryExportTest, AMainThatNoWrapperTakesIsReported) {
  writeStartup();
  exportMain(*addMain("!lit.generator<(!lit.ref<!brox.scalar<si32>, mut "
                      "#lit.any.origin> byref_error) throws -> ()>",
                      file));
  EXPECT_THAT(messages,
              ElementsAre("'main()' cannot raise "
                          "'__mlir_type.`!brox.scalar<si32>`': the start-up "
                          "module 'std.builtin._startup' cannot end a program "
                          "with it; catch it in 'main'"));
  EXPECT_TRUE(entryPoints().empty());
  EXPECT_FALSE(state->getDeclResolver().getExportRegistry().contains("main"));
}

struct RejectedMain {
  const char *name;
  const char *generator;
  const char *message;
};

class EntryExportRejectTest
    : public EntryExportTest,
      public ::testing::WithParamInterface<RejectedMain> {};

TEST_P(EntryExportRejectTest, IsReportedAndNotExported) {
  writeStartup();
  exportMain(*addMain(GetParam().generator, file));
  EXPECT_THAT(messages, ElementsAre(GetParam().message));
  EXPECT_TRUE(entryPoints().empty());
  EXPECT_FALSE(state->getDeclResolver().getExportRegistry().contains("main"));
}

INSTANTIATE_TEST_SUITE_P(
    Mains, EntryExportRejectTest,
    ::testing::Values(
        RejectedMain{"Parameters", "!lit.generator<<\"n\": index> () -> ()>",
                     "'main()' does not accept parameters; remove the square "
                     "brackets"},
        RejectedMain{"Result", "!lit.generator<() -> !brox.scalar<si32>>",
                     "'main()' does not return a value; remove the return "
                     "type"},
        RejectedMain{"Arguments", "!lit.generator<(!brox.scalar<index>) -> ()>",
                     "'main()' does not accept arguments; remove them"},
        RejectedMain{"RaisingWithArgument",
                     "!lit.generator<(!brox.scalar<index>, !lit.ref<i64, mut "
                     "#lit.any.origin> byref_error) throws -> ()>",
                     "'main()' does not accept arguments; remove them"}),
    [](const ::testing::TestParamInfo<RejectedMain> &info) {
      return info.param.name;
    });

TEST_F(EntryExportTest, AResultThatFailedToTypeCheckStaysSilent) {
  // No start-up module is written: nothing may be imported either.
  exportMain(*addMain("!lit.generator<() -> !lit.typecheckerror>", file));
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_TRUE(entryPoints().empty());
}

TEST_F(EntryExportTest, OnlyAFileModulesMainIsExported) {
  writeStartup();
  ASTDecl *structDecl = addStruct("S", file);
  ASTDecl *method = addMain(kNoRaise, structDecl);
  exportIfProgramEntryPoint(*method);
  ASTDecl *trait = addTrait("T", file);
  exportIfProgramEntryPoint(*addMain(kNoRaise, trait));
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_TRUE(entryPoints().empty());
  for (ASTDecl *scope : {structDecl, trait})
    for (FnOp fn : scope->getOp()->getRegion(0).front().getOps<FnOp>())
      EXPECT_NE(fn.getSymName(), "main");
  // Other names are not entry points.
  ASTDecl *other = addFn("f", file);
  exportIfProgramEntryPoint(*other);
  EXPECT_TRUE(entryPoints().empty());
}

TEST_F(EntryExportTest, AMainInAPackageIsReported) {
  writeStartup();
  mlir::OpBuilder builder = endOf(top);
  auto package = PackageOp::create(builder, builder.getUnknownLoc(),
                                   builder.getStringAttr("pkg"));
  ASTDecl *packageDecl = resolver->addDecl(package.getOperation(), at(6),
                                           name("pkg"), top, {}, {}, -1);
  packageDecl->setResolvedness(DeclResolvedness::body);
  mlir::OpBuilder inside = endOf(packageDecl);
  auto module = FileModuleOp::create(inside, inside.getUnknownLoc(),
                                     inside.getStringAttr("m"));
  ASTDecl *moduleDecl = resolver->addDecl(module.getOperation(), at(7),
                                          name("m"), packageDecl, {}, {}, -1);
  moduleDecl->setResolvedness(DeclResolvedness::body);
  exportMain(*addMain(kNoRaise, moduleDecl));
  EXPECT_THAT(messages,
              ElementsAre("'main()' is not supported within packages"));
  EXPECT_TRUE(module.getBody()->getOps<FnOp>().begin() !=
              module.getBody()->getOps<FnOp>().end());
  for (FnOp fn : module.getBody()->getOps<FnOp>())
    EXPECT_NE(fn.getSymName(), "main");
}

TEST_F(EntryExportTest, ASecondMainIsAReExport) {
  writeStartup();
  exportMain(*addMain(kNoRaise, file, 4));
  exportMain(*addMain(kRaising, file, 8));
  EXPECT_THAT(messages,
              ElementsAre("invalid re-export of main", "previous export here"));
  EXPECT_EQ(entryPoints().size(), 1u);
}

/// A start-up module that cannot serve the export.
struct BrokenStartup {
  const char *name;
  const char *from;
  const char *to;
  const char *message;
};

class EntryExportStartupTest
    : public EntryExportTest,
      public ::testing::WithParamInterface<BrokenStartup> {};

TEST_P(EntryExportStartupTest, IsReportedAndLeavesNoEntryPoint) {
  writeStartup([](std::string &text) {
    size_t at = text.find(GetParam().from);
    ASSERT_NE(at, std::string::npos) << GetParam().from;
    text.replace(at, llvm::StringRef(GetParam().from).size(), GetParam().to);
  });
  exportMain(*addMain(kNoRaise, file));
  EXPECT_THAT(messages, ElementsAre(GetParam().message));
  EXPECT_TRUE(entryPoints().empty());
  EXPECT_FALSE(state->getDeclResolver().getExportRegistry().contains("main"));
  // The file module still verifies: nothing half-built stays behind.
  EXPECT_TRUE(mlir::succeeded(mlir::verify(file->getOp())));
}

INSTANTIATE_TEST_SUITE_P(
    Startups, EntryExportStartupTest,
    ::testing::Values(
        BrokenStartup{"NoPrototype", "sourceName = \"__zarn_main_prototype\"",
                      "sourceName = \"other\"",
                      "unable to export 'main': the start-up module "
                      "'std.builtin._startup' declares no function "
                      "'__zarn_main_prototype'"},
        BrokenStartup{"NoWrapper", "sourceName = \"__wrap_and_execute_main\"",
                      "sourceName = \"other\"",
                      "unable to export 'main': the start-up module "
                      "'std.builtin._startup' declares no function "
                      "'__wrap_and_execute_main'"},
        BrokenStartup{
            "WrapperResult",
            "(%argc: !brox.scalar<si32>, %argv: !brox.scalar<index>) -> "
            "!brox.scalar<si32> attributes {sourceName = "
            "\"__wrap_and_execute_main\"} {\n          lit.return %argc : "
            "!brox.scalar<si32>",
            "(%argc: !brox.scalar<si32>, %argv: !brox.scalar<index>) -> "
            "!brox.scalar<index> attributes {sourceName = "
            "\"__wrap_and_execute_main\"} {\n          lit.return %argv : "
            "!brox.scalar<index>",
            "unable to export 'main': the start-up module "
            "'std.builtin._startup' declares '__wrap_and_execute_main' "
            "returning '__mlir_type.`!brox.scalar<index>`', but "
            "'__zarn_main_prototype' returns "
            "'__mlir_type.`!brox.scalar<si32>`'"},
        BrokenStartup{
            "WrapperArguments",
            "(%argc: !brox.scalar<si32>, %argv: !brox.scalar<index>) -> "
            "!brox.scalar<si32> attributes {sourceName = "
            "\"__wrap_and_execute_main\"}",
            "(%argc: !brox.scalar<si32>) -> !brox.scalar<si32> attributes "
            "{sourceName = \"__wrap_and_execute_main\"}",
            "unable to export 'main': the start-up module "
            "'std.builtin._startup' declares '__wrap_and_execute_main' with "
            "other arguments than '__zarn_main_prototype'"},
        BrokenStartup{
            "WrapperWithoutParameter",
            "\"__wrap_and_execute_main[fn](si32,index)\"<main_fn: "
            "!brox.generator<<>!lit.fn<() -> ()> metadata "
            "#brox.pog_list<[]>>>",
            "\"__wrap_and_execute_main[fn](si32,index)\"",
            "unable to export 'main': the start-up module "
            "'std.builtin._startup' declares '__wrap_and_execute_main' "
            "without the one compile-time parameter that takes the user's "
            "'main'"}),
    [](const ::testing::TestParamInfo<BrokenStartup> &info) {
      return info.param.name;
    });

TEST_F(EntryExportTest, AnExportNamedMainBeforeMakesMainAReExport) {
  writeStartup();
  EXPECT_TRUE(registerAndCheckExport(*state, "main", at(2)));
  exportMain(*addMain(kNoRaise, file));
  EXPECT_THAT(messages,
              ElementsAre("invalid re-export of main", "previous export here"));
  EXPECT_TRUE(entryPoints().empty());
}

TEST_F(EntryExportTest, ASymbolMainOfTheModuleIsReported) {
  writeStartup();
  ASTDecl *holder = addFn("main", file);
  holder->setResolvedness(DeclResolvedness::signature);
  resolver->finalizeFuncSignature(holder->getOpAs<FnOp>(), holder);
  exportMain(*addMain(kNoRaise, file));
  EXPECT_THAT(messages, ElementsAre("unable to export 'main': the symbol "
                                    "'main' is taken in this module",
                                    "taken here"));
  EXPECT_EQ(entryPoints().size(), 1u);
  EXPECT_FALSE(state->getDeclResolver().getExportRegistry().contains("main"));
}

TEST_F(EntryExportTest, AStartupModuleThatFailsToResolveIsReported) {
  writeStartup();
  SharedState::ImportPath path;
  path.components = {"std", "builtin", "_startup"};
  ASTDecl *startup = state->importModule(path, PackageOp(), at(3));
  ASSERT_FALSE(startup->isErroneous());
  resolver->failing.insert(startup);
  exportMain(*addMain(kNoRaise, file));
  EXPECT_THAT(messages, ElementsAre("unable to resolve `Builtin.Startup` "
                                    "module when exporting 'main'"));
  EXPECT_TRUE(entryPoints().empty());
}

TEST_F(EntryExportTest, AMissingStartupModuleIsReportedByTheImport) {
  exportMain(*addMain(kNoRaise, file));
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(entryPoints().empty());
  EXPECT_FALSE(state->getDeclResolver().getExportRegistry().contains("main"));
}

} // namespace
