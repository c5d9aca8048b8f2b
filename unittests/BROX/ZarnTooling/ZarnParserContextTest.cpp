//===- ZarnParserContextTest.cpp - Contexts, paths and LSP resolution -----===//

#include "ToolingFixture.h"

#include "BROX/Support/PackageFile.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Q;
using namespace Q::BROX::LIT;
using Q::Testing::ToolingTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

// One package that holds one empty file module. Its name, `pkg`, is part of the text, so a file
// written from it under another stem shows which of the two names is used where.
constexpr llvm::StringLiteral kPackageIR = R"mlir(
module {
  lit.package @pkg {
    lit.file_module @m {
    }
  }
}
)mlir";

// `second` calls `first`, so the text gives a module two members of which one depends on the
// other. Tests look the members up by name to see how far each has been resolved.
constexpr llvm::StringLiteral kModuleText = R"zarn(
def first() -> Int:
    return 1

def second() -> Int:
    return first()
)zarn";

/// The names of `decl` and the declarations above it, innermost first,
/// up to the root (which has no name).
std::vector<std::string> namePath(ASTDecl *decl) {
  // A null `decl` gives an empty list. The test for a parent ends the walk at the root before its
  // name is taken: for a module in `pkg/sub` the result is "mod", "sub", "pkg".
  std::vector<std::string> names;
  for (; decl && decl->getParent(); decl = decl->getParent()) {
    // A declaration may have no operation, or one that is not a symbol. Either adds "?" instead of
    // being skipped, so the length of the list still shows the nesting depth.
    auto symbol =
        llvm::dyn_cast_if_present<mlir::SymbolOpInterface>(decl->getOp());
    names.push_back(symbol ? symbol.getName().str() : "?");
  }
  return names;
}

class ParserContextTest : public ToolingTest {
protected:
  /// The precompiled package file of `kPackageIR` at `relative`.
  std::string writePackage(llvm::StringRef relative) {
    // The dialects have to be in the context before the text is parsed, since the parser rejects
    // operations of dialects it does not know.
    mlir::DialectRegistry registry;
    Q::registerAllBROXDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
    // With verification off, the parse checks the syntax of the text but does not run the
    // operations' verifiers on the result.
    mlir::ParserConfig parserConfig(&context, /*verifyAfterParse=*/false);
    // The block owns the parsed operations, so it must live until the file has been written. Its
    // first operation is the outer `module`, which is what gets serialized.
    mlir::Block block;
    // EXPECT is used here because the ASSERT macros return without a value and so cannot stand in
    // a function that returns a string.
    EXPECT_TRUE(mlir::succeeded(
        mlir::parseSourceString(kPackageIR, &block, parserConfig)));
    std::string bytes;
    llvm::raw_string_ostream os(bytes);
    EXPECT_TRUE(
        mlir::succeeded(Q::BROX::writePrecompiledFile(&block.front(), os)));
    return tree.write(relative, bytes);
  }
};

/// Runs a test body with the working directory set to `directory`.
class ScopedWorkingDirectory {
public:
  // `saved` is initialized before the body changes the directory, so it holds the caller's
  // directory. The working directory belongs to the whole process, hence the restore in the
  // destructor.
  explicit ScopedWorkingDirectory(const std::string &directory)
      : saved(fs::current_path()) {
    fs::current_path(directory);
  }
  ~ScopedWorkingDirectory() { fs::current_path(saved); }

private:
  fs::path saved;
};

//===----------------------------------------------------------------------===//
// Construction and destruction
//===----------------------------------------------------------------------===//

TEST_F(ParserContextTest, ConstructionMakesTheRootOverAnUnnamedModule) {
  std::unique_ptr<ZarnParserContext> parser = makeContext();
  SharedState &state = parser->getSharedState();
  // Addresses are compared, so the context must refer to the fixture's own source manager and
  // options and not to copies of them.
  EXPECT_EQ(&parser->getSourceMgr(), &sourceMgr);
  EXPECT_EQ(&parser->getCompilationOptions(), &*options);

  ASTDecl *root = state.getTopLevelDecl();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getParent(), nullptr);
  EXPECT_FALSE(root->getLoc().isValid());
  auto module = root->getOpAs<mlir::ModuleOp>();
  ASSERT_TRUE(module);
  EXPECT_FALSE(module.getName());
  EXPECT_TRUE(llvm::isa<mlir::UnknownLoc>(module.getLoc()));
  // The builtin names are visible at the root once the state is set up.
  EXPECT_EQ(root->getResolvedness(), DeclResolvedness::body);
  EXPECT_FALSE(root->lookupInCurrentScope("__mlir_type").empty());
  EXPECT_THAT(messages, IsEmpty());
}

// Each round destroys its context at the end of the loop body, while the MLIR context and the
// source manager of the fixture live on. The second round then repeats the same parses over
// whatever the first left in them.
TEST_F(ParserContextTest, ContextsComeAndGoOverOneMLIRContext) {
  std::string packagePath = writePackage("bin/pkg.zarnc");
  tree.write("src/lib/__init__.zarn");
  tree.write("src/lib/util.zarn", kModuleText);
  std::string file = tree.write("free.zarn", kModuleText);
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<ZarnParserContext> parser = makeContext();
    ASTDecl *binary = parser->parseFileOrPackageNonRecursive(packagePath);
    ASSERT_NE(binary, nullptr);
    ASSERT_NE(
        parser->parseFileOrPackageNonRecursive(tree.at("src/lib/util.zarn")),
        nullptr);
    ASTDecl *module = parser->parseFileOrPackageNonRecursive(file);
    ASSERT_NE(module, nullptr);
    // A nested context over a source manager of its own goes first, as
    // the completion cache's does.
    llvm::SourceMgr nestedSources;
    // The nested context gets a copy of the configuration but a source manager of its own, so both
    // contexts work with the same settings at the same time.
    ParserConfig nestedConfig = config;
    // Held by pointer so that it can be destroyed in the middle of the round, while
    // `nestedSources`, which it refers to, is still alive.
    auto nested =
        std::make_unique<ZarnParserContext>(nestedSources, nestedConfig);
    EXPECT_NE(nested->parseFileOrPackageNonRecursive(packagePath), nullptr);
    nested.reset();
    // What the first context made is still whole after the nested one went.
    EXPECT_TRUE(binary->getOpAs<PackageOp>());
    EXPECT_FALSE(module->lookupInCurrentScope("second").empty());
  }
  EXPECT_THAT(messages, IsEmpty());
}

// The context is built directly from a configuration in which the test sets only the MLIR context,
// so no compilation options are there to be returned.
TEST_F(ParserContextTest, OptionsAreRequiredToBeAskedFor) {
  config.context = &context;
  ZarnParserContext parser(sourceMgr, config);
  // The death test runs the call in a child process and matches the text against its error output.
  // The test process itself goes on and destroys `parser` normally.
  EXPECT_DEATH((void)parser.getCompilationOptions(),
               "configured without compilation options");
}

//===----------------------------------------------------------------------===//
// Search directories
//===----------------------------------------------------------------------===//

TEST_F(ParserContextTest, SearchDirectoriesListTheMainFileOnlyWhenAsked) {
  std::string main = tree.write("app/main.zarn");
  tree.write("roots/one/nested/x.zarn");
  tree.write("roots/one/pkg/__init__.zarn");
  tree.write("own/below/z.zarn");
  tree.write("includes/y.zarn");
  // The first buffer added to a source manager is its main file. The contents can be empty,
  // because only the buffer's name, the path of `main`, is needed to find the directory `app`.
  sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBufferCopy("", main),
                               llvm::SMLoc());
  sourceMgr.setIncludeDirs({tree.at("includes")});
  std::unique_ptr<ZarnParserContext> parser =
      makeContext({tree.at("own")}, tree.at("roots/one"));

  // Directories below a library folder are searched too, but not a source
  // package's; a folder of the compilation's own is searched alone.
  EXPECT_THAT(parser->getModuleSearchDirectories(0),
              ElementsAre(tree.at("roots/one"), tree.at("roots/one/nested"),
                          tree.at("own"), tree.at("includes")));
  // The main file's directory does not go to the end: `app` comes after the compilation's own
  // folders and before the include directories. The order matters, as ElementsAre compares
  // position by position.
  EXPECT_THAT(parser->getModuleSearchDirectories(1),
              ElementsAre(tree.at("roots/one"), tree.at("roots/one/nested"),
                          tree.at("own"), tree.at("app"), tree.at("includes")));
}

//===----------------------------------------------------------------------===//
// Declarations of paths
//===----------------------------------------------------------------------===//

TEST_F(ParserContextTest, FreeFileBecomesAModuleWithLazyMembers) {
  std::string file = tree.write("calc.zarn", kModuleText);
  std::unique_ptr<ZarnParserContext> parser = makeContext();
  ASTDecl *module = parser->parseFileOrPackageNonRecursive(file);
  ASSERT_NE(module, nullptr);
  auto op = module->getOpAs<FileModuleOp>();
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getSymName(), "calc");
  // The module counts as fully resolved although its members are not: its body only has to make
  // the names known, and `second` can be found while it is still unparsed.
  EXPECT_EQ(module->getResolvedness(), DeclResolvedness::body);
  ASTDecl *second = only(module, "second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getResolvedness(), DeclResolvedness::unparsed);
  auto loc = llvm::dyn_cast<mlir::FileLineColLoc>(op.getLoc());
  ASSERT_TRUE(loc);
  // The location carries the full path that was passed in, whereas the symbol name above is just
  // the stem, "calc".
  EXPECT_EQ(loc.getFilename().getValue(), file);
  EXPECT_THAT(messages, IsEmpty());
}

// `w` has no `__init__.zarn`, so the climb from `mod.zarn` passes `sub` and `pkg` and ends there.
// The declaration returned is the one for the path asked for, not the outermost package.
TEST_F(ParserContextTest, PathsInsidePackagesAreReachedFromTheOutermost) {
  tree.write("w/pkg/__init__.zarn");
  tree.write("w/pkg/sub/__init__.zarn");
  std::string file = tree.write("w/pkg/sub/mod.zarn", kModuleText);
  // The package lies in a directory called `src`, so it takes the name of the directory above,
  // "mylib", even though that one has no `__init__.zarn`.
  tree.write("w/mylib/src/__init__.zarn");

  // Each path makes its outermost package anew, so each gets a context.
  struct Case {
    std::string path;
    std::vector<std::string> names;
  };
  Case cases[] = {
      {file, {"mod", "sub", "pkg"}},
      {tree.at("w/pkg/sub"), {"sub", "pkg"}},
      {tree.at("w/pkg/sub/"), {"sub", "pkg"}},
      {tree.at("w/pkg"), {"pkg"}},
      {tree.at("w/mylib/src"), {"mylib"}},
  };
  for (const Case &c : cases) {
    std::unique_ptr<ZarnParserContext> parser = makeContext();
    ASTDecl *decl = parser->parseFileOrPackageNonRecursive(c.path);
    ASSERT_NE(decl, nullptr) << c.path;
    EXPECT_EQ(namePath(decl), c.names) << c.path;
    // Of the cases only the first is a file module, so the member lookup is made for that one
    // alone.
    if (decl->getOpAs<FileModuleOp>())
      EXPECT_FALSE(decl->lookupInCurrentScope("first").empty());
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParserContextTest, RelativePathsAreTakenFromTheWorkingDirectory) {
  tree.write("pkg/__init__.zarn");
  tree.write("pkg/sub/__init__.zarn");
  tree.write("pkg/sub/mod.zarn", kModuleText);
  {
    // The context is made before the directory changes, so a relative path must be resolved
    // against the working directory at the time of the parse, not at construction.
    std::unique_ptr<ZarnParserContext> parser = makeContext();
    ScopedWorkingDirectory inside(tree.at("pkg/sub"));
    // The path has no directory part at all, yet the enclosing packages must be found. That works
    // only if it is made absolute before the climb starts.
    ASTDecl *decl = parser->parseFileOrPackageNonRecursive("mod.zarn");
    ASSERT_NE(decl, nullptr);
    EXPECT_THAT(namePath(decl), ElementsAre("mod", "sub", "pkg"));
  }
  {
    std::unique_ptr<ZarnParserContext> parser = makeContext();
    ScopedWorkingDirectory above(tree.path().str());
    // Here the relative path names a package directory, and its own first component, `pkg`, is the
    // outermost package.
    ASTDecl *decl = parser->parseFileOrPackageNonRecursive("pkg/sub");
    ASSERT_NE(decl, nullptr);
    EXPECT_THAT(namePath(decl), ElementsAre("sub", "pkg"));
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParserContextTest, PrecompiledPackagesAreRegularFilesOnly) {
  std::string file = writePackage("tools.zarnc");
  // `create_directories` returns an error code, which is false on success, so ASSERT_FALSE means
  // that the directory was made.
  ASSERT_FALSE(llvm::sys::fs::create_directories(tree.at("dir.zarnc")));
  std::unique_ptr<ZarnParserContext> parser = makeContext();
  ASTDecl *package = parser->parseFileOrPackageNonRecursive(file);
  ASSERT_NE(package, nullptr);
  ASSERT_TRUE(package->getOpAs<PackageOp>());
  // The file's stem names the package where imports look for it; its
  // operation keeps the name written into the file.
  SharedState::ModuleState *packageState =
      parser->getSharedState().getModuleState(package);
  ASSERT_TRUE(packageState && packageState->spec);
  // The text of `kPackageIR` calls the package `pkg`, but the file is `tools.zarnc`, so the name
  // in the specification must come from the path.
  EXPECT_EQ(packageState->spec->name, "tools");
  // A directory with the suffix of a precompiled package gives null, and the check of `messages`
  // below shows that nothing is reported for it.
  EXPECT_EQ(parser->parseFileOrPackageNonRecursive(tree.at("dir.zarnc")),
            nullptr);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParserContextTest, OtherPathsGiveNoDeclaration) {
  tree.write("notes.txt", "text");
  ASSERT_FALSE(llvm::sys::fs::create_directories(tree.at("plain")));
  std::unique_ptr<ZarnParserContext> parser = makeContext();
  // Counted after the context is made, so that buffers added by the setup do not matter. A path
  // that gives no declaration must leave the count as it was.
  size_t buffers = sourceMgr.getNumBuffers();
  for (const std::string &path : {tree.at("missing.zarn"), tree.at("notes.txt"),
                                  tree.at("plain"), tree.at("missing")})
    EXPECT_EQ(parser->parseFileOrPackageNonRecursive(path), nullptr) << path;
  EXPECT_EQ(sourceMgr.getNumBuffers(), buffers);
}

TEST(NestedModulePathTest, StopsAtTheFileSystemRoot) {
  // Every directory passes as a package, so the predicate never ends the climb and the function
  // has to stop by itself at "/", which has no parent to go on to.
  auto everything = [](const fs::path &) { return true; };
  Q::detail::NestedModulePath fromFile =
      Q::detail::splitNestedModulePath("/a/b/c.zarn", everything);
  // The climb goes from `/a/b` through `/a` to `/`. The root becomes the package and adds no
  // component, which leaves "a", "b" and the file's stem "c".
  EXPECT_EQ(fromFile.package, fs::path("/"));
  EXPECT_THAT(fromFile.components, ElementsAre("a", "b", "c"));

  Q::detail::NestedModulePath fromRoot =
      Q::detail::splitNestedModulePath("/", everything);
  EXPECT_EQ(fromRoot.package, fs::path("/"));
  EXPECT_THAT(fromRoot.components, IsEmpty());
}

TEST(NestedModulePathTest, RelativePathsAreMadeAbsoluteFirst) {
  Q::Testing::ScopedTempDir tree("nested-module-path");
  tree.write("outer/inner/leaf.zarn");
  fs::path outer = tree.at("outer");
  // Accepts just these two directories, so the climb from `inner` must end at `outer`, whatever
  // lies above it.
  auto insideOuter = [&](const fs::path &dir) {
    return dir == outer || dir == outer / "inner";
  };
  // Declared after `tree`, so it is destroyed first and the process has left the temporary
  // directory by the time `tree` goes.
  ScopedWorkingDirectory inside(tree.at("outer/inner"));
  Q::detail::NestedModulePath nested =
      Q::detail::splitNestedModulePath("leaf.zarn", insideOuter);
  EXPECT_EQ(nested.package, outer);
  EXPECT_THAT(nested.components, ElementsAre("inner", "leaf"));
  // The directory itself is named in full, a file by its stem.
  ASSERT_FALSE(llvm::sys::fs::create_directories(tree.at("outer/inner/x.d")));
  EXPECT_THAT(Q::detail::splitNestedModulePath("x.d", insideOuter).components,
              ElementsAre("inner", "x.d"));
}

// The name is the last component, with a trailing slash ignored. Only a last component of `src`
// gives way to its parent, so `/w/src/inner` stays "inner".
TEST(NestedModulePathTest, PackageNames) {
  struct Case {
    const char *path;
    const char *name;
  } cases[] = {
      {"/w/pkg", "pkg"},
      {"/w/pkg/", "pkg"},
      {"/w/mylib/src", "mylib"},
      {"/w/src/inner", "inner"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Q::detail::getNameForSourcePackage(c.path), c.name) << c.path;
}

//===----------------------------------------------------------------------===//
// Resolution for language-server use
//===----------------------------------------------------------------------===//

TEST_F(ParserContextTest, ResolveForLSPResolvesOwnedDeclarationsOnly) {
  std::string file = tree.write("lsp.zarn", R"zarn(
from std.collections import List

struct Point:
    var x: Int

    def get(self) -> Int:
        return self.x

def use() -> Int:
    return 1
)zarn");
  std::unique_ptr<ZarnParserContext> parser = makeContext();
  ASTDecl *module = parser->parseFileOrPackageNonRecursive(file);
  ASSERT_NE(module, nullptr);
  DeclResolver &resolver = parser->getSharedState().getDeclResolver();
  // The module is passed in to say whose declarations get their bodies. Nested ones count too:
  // `get`, a member of `Point`, is checked along with the top-level `use`.
  resolveForLSP(resolver, *module);
  ASTDecl *point = only(module, "Point");
  ASSERT_NE(point, nullptr);
  for (ASTDecl *decl : {only(module, "use"), point, only(point, "get")})
    EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::body);
  // The imported struct is only visible here; nothing asked for its body.
  ASTDecl *list = only(module, "List");
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list->getParent(), module);
  EXPECT_NE(list->getResolvedness(), DeclResolvedness::body);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParserContextTest, ResolveSignaturesForLSPStopsAtSignatures) {
  std::string file = tree.write("sigs.zarn", kModuleText);
  std::unique_ptr<ZarnParserContext> parser = makeContext();
  ASTDecl *module = parser->parseFileOrPackageNonRecursive(file);
  ASSERT_NE(module, nullptr);
  ASTDecl *first = only(module, "first");
  ASTDecl *second = only(module, "second");
  // Makes sure that there is something left to do; otherwise the checks below could pass without
  // the call having any effect.
  ASSERT_EQ(second->getResolvedness(), DeclResolvedness::unparsed);
  DeclResolver &resolver = parser->getSharedState().getDeclResolver();
  resolveSignaturesForLSP(resolver);
  // The comparison is exact: the signature must be resolved and the body must not. The call to
  // `first` inside `second` may therefore not pull either of them further.
  EXPECT_EQ(first->getResolvedness(), DeclResolvedness::signature);
  EXPECT_EQ(second->getResolvedness(), DeclResolvedness::signature);
  // Beyond the two functions, every declaration the resolver knows must have left the unparsed
  // state, apart from unresolved imports, which are exempt.
  for (ASTDecl *decl : resolver.getAllDecls())
    if (!decl->getOpAs<UnresolvedImportOp>())
      EXPECT_NE(decl->getResolvedness(), DeclResolvedness::unparsed);
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
