//===- PublicTypeMetadataTest.cpp - Type extraction and type metadata -----===//
//
// Bare names from types and texts, module and documentation paths, the
// resolution of written names through scopes and builtin traits, and the
// metadata a parser context gives a written type, with its cache of the
// declarations it resolved.
//
//===----------------------------------------------------------------------===//

#include "DocPackageFixture.h"

#include "BROX/ZarnTooling/TypeMetadata.h"

#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "gtest/gtest.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::TypeExtractionUtils;
using Q::BROX::LIT::ASTDecl;
using Q::Testing::DocPackageTest;
using Q::Testing::ToolingTest;
using ::testing::IsEmpty;

namespace {

// Checks how a written type becomes documentation metadata: the text as given, the module that
// declares it and the path of its documentation. String and symbol helpers are tested first over
// tables, then lookups on declarations of the fixture package, and last the path cache with
// several modules, contexts and threads. A lookup reduces the text to a bare name, resolves that
// name from a context declaration and builds the path from the declaration found; on failure the
// text stays and the path is empty. Modules have to be parsed and resolved before lookups start in
// them. Remembered paths belong to one shared state, which is why some tests build several
// contexts.
std::string json(const llvm::json::Object &object) {
  std::string text;
  llvm::raw_string_ostream(text)
      << llvm::json::Value(llvm::json::Object(object));
  return text;
}

// Dots in the module path become slashes and "__init__" segments vanish wherever they stand. For
// "std.utils.index" and "IndexList" the segment index turns into index_, which gives
// "/std/utils/index_/IndexList". An empty name gives an empty path, whatever the module or prefix.
TEST(PublicTypeMetadataTest, DocPaths) {
  struct Case {
    // The prefix goes in front with its dots turned into slashes, except for paths under std,
    // where it is ignored: "std.math" with "docs" still gives "/std/math/Pi".
    const char *modulePath, *name, *prefix;
    // With the anchor set, the name becomes a lower-case fragment on the module's page, so "A-B_C"
    // in "mylib" ends as "/mylib/#a-b_c". Characters other than capitals stay as they are.
    bool anchor;
    const char *expected;
  } cases[] = {
      {"std.collections.list", "List", "", false, "/std/collections/list/List"},
      {"std.collections.list", "List", "", true, "/std/collections/list/#list"},
      {"std.collections.__init__", "Dict", "", false, "/std/collections/Dict"},
      {"std.utils.index", "IndexList", "", false,
       "/std/utils/index_/IndexList"},
      {"std.math", "Pi", "docs", false, "/std/math/Pi"},
      {"mylib.shapes", "Circle", "", false, "/mylib/shapes/Circle"},
      {"mylib.shapes", "Circle", "pkgs.web", false,
       "/pkgs/web/mylib/shapes/Circle"},
      {"mylib.shapes", "", "", false, ""},
      {"", "", "docs", true, ""},
      // Outside the standard library "index" stays as it is.
      {"mylib.index", "Item", "", false, "/mylib/index/Item"},
      {"std.index", "Item", "", false, "/std/index_/Item"},
      {"pkg.__init__.sub", "X", "", false, "/pkg/sub/X"},
      {"__init__.pkg", "X", "", false, "/pkg/X"},
      {".lead", "X", "", false, "/lead/X"},
      {"mylib", "Circle", "", true, "/mylib/#circle"},
      {"mylib", "A-B_C", "", true, "/mylib/#a-b_c"},
      {"", "Circle", "docs.web", false, "/docs/web/Circle"},
      // An empty base is the root: one slash before the name, never two.
      {"", "Circle", "", false, "/Circle"},
      {"", "Circle", "", true, "/#circle"},
      {"__init__", "Circle", "", false, "/Circle"},
      {"__init__.__init__", "Circle", "", true, "/#circle"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(generateDocPath(c.modulePath, c.name, c.prefix, c.anchor),
              c.expected)
        << c.modulePath << " " << c.name << " " << c.prefix << " " << c.anchor;
}

// The type reference is null, so the name can only come from the text. The text is trimmed and cut
// at the first bracket, unless it starts as a function type with "fn" or "def" followed by a
// parenthesis or bracket, which is kept whole. So "def[T](x: T)" survives, while "de[f]" becomes
// "de".
TEST(PublicTypeMetadataTest, BareNamesFromText) {
  struct Case {
    const char *text, *expected;
  } cases[] = {
      {"List[Int]", "List"},
      {" \tDict[String, Int] \r\n", "Dict"},
      {"fn(Int) -> Int", "fn(Int) -> Int"},
      {"def[T](x: T)", "def[T](x: T)"},
      {"def(x: Int) ", "def(x: Int)"},
      {"fn[", "fn["},
      {"fn", "fn"},
      {"de[f]", "de"},
      {"Int", "Int"},
      {"  Foo  ", "Foo"},
      {"", ""},
      {"[Int]", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(extractBaseTypeName(ZarnASTTypeRef(), c.text), c.expected)
        << c.text;
}

TEST(PublicTypeMetadataTest, LeafNamesAndJSON) {
  mlir::MLIRContext context;
  auto root = mlir::StringAttr::get(&context, "a");
  auto b = mlir::FlatSymbolRefAttr::get(&context, "b");
  auto c = mlir::FlatSymbolRefAttr::get(&context, "c");
  // The leaf is the last nested reference, and the root when nothing is nested.
  EXPECT_EQ(extractSymbolLeafName(mlir::SymbolRefAttr::get(root, {b, c})), "c");
  EXPECT_EQ(extractSymbolLeafName(mlir::SymbolRefAttr::get(root)), "a");

  // "type" is written even when empty, whereas "path" appears only when there is one.
  EXPECT_EQ(
      json(TypeMetadata("List[Int]", "std.collections", "/std/collections/List")
               .toJSON()),
      R"({"path":"/std/collections/List","type":"List[Int]"})");
  // The module path alone is not shown.
  EXPECT_EQ(json(TypeMetadata("X", "m", "").toJSON()), R"({"type":"X"})");
  EXPECT_EQ(json(TypeMetadata().toJSON()), R"({"type":""})");
  // The byte ff is never valid in UTF-8, and c3 is a lead byte with nothing after it. Each comes
  // out as the replacement character, ef bf bd in UTF-8, so the JSON stays well formed.
  EXPECT_EQ(json(TypeMetadata("\xff[Int]", "", "/a/\xc3").toJSON()),
            "{\"path\":\"/a/\xef\xbf\xbd\",\"type\":\"\xef\xbf\xbd[Int]\"}");
  // A default StringRef has a null data pointer, and it must be taken as an empty string.
  TypeMetadata nulls{llvm::StringRef(), llvm::StringRef(), llvm::StringRef()};
  EXPECT_EQ(nulls.type, "");
}

//===----------------------------------------------------------------------===//
// Over the fixture package
//===----------------------------------------------------------------------===//

class PublicTypeMetadataPackageTest : public DocPackageTest {};

TEST_F(PublicTypeMetadataPackageTest, ModulePaths) {
  ASTDecl *box = decl("shapes", "Box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(extractModulePathFromDecl(box), "docpkg.shapes");
  // A field gives the same path as its struct, since only packages and modules add segments.
  EXPECT_EQ(extractModulePathFromDecl(only(box, "count")), "docpkg.shapes");
  // Functions and structs on the way are passed over.
  ASTDecl *scale = decl("mathx", "scale");
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(extractModulePathFromDecl(only(scale, "x")), "docpkg.mathx");
  EXPECT_EQ(extractModulePathFromDecl(decl("api", "Stable", true)),
            "docpkg.test_std_mock.api");
  // "__init__" is kept in a module path. It is generateDocPath that drops it, so a name from this
  // module is documented directly under /docpkg.
  EXPECT_EQ(extractModulePathFromDecl(module("__init__")), "docpkg.__init__");
  EXPECT_EQ(extractModulePathFromDecl(package), "docpkg");
  // A null reference and the top-level declaration both give an empty path instead of failing.
  EXPECT_EQ(extractModulePathFromDecl(ZarnASTDeclRef()), "");
  EXPECT_EQ(extractModulePathFromDecl(state().getTopLevelDecl()), "");
}

TEST_F(PublicTypeMetadataPackageTest, BareNamesFromTypes) {
  ASTDecl *box = decl("shapes", "Box");
  ASSERT_NE(box, nullptr);
  // The texts disagree with the types on purpose, to show which source wins. Box comes from the
  // type although the text says "whatever[1]". The type of the function area offers no name, so
  // "Zz[1]" is cut to "Zz", and a trait type with no traits falls back to its text in the same
  // way.
  struct Case {
    ZarnASTTypeRef type;
    const char *text, *expected;
  } cases[] = {
      {ZarnASTDeclRef(box).getType(), "whatever[1]", "Box"},
      {ZarnASTDeclRef(only(box, "area")).getType(), "Zz[1]", "Zz"},
      {mlir::Type(BROX::LIT::OriginSetType::get(&context)), "x", "OriginSet"},
      {mlir::Type(BROX::LIT::TraitType::get(
           &context, llvm::ArrayRef<BROX::TraitSymbolAttr>{})),
       " Empty[T] ", "Empty"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(extractBaseTypeName(c.type, c.text), c.expected) << c.text;

  // A trait names its first trait.
  mlir::Type shapeTrait = BROX::LIT::TraitType::get(
      BROX::TraitSymbolAttr::get(mlir::SymbolRefAttr::get(
          mlir::StringAttr::get(&context, "docpkg"),
          {mlir::FlatSymbolRefAttr::get(&context, "shapes"),
           mlir::FlatSymbolRefAttr::get(&context, "Shape")})));
  // With an empty text, Shape can only come from the type, as the leaf of the symbol docpkg,
  // shapes, Shape.
  EXPECT_EQ(extractBaseTypeName(ZarnASTTypeRef(shapeTrait), ""), "Shape");

  // A reference names its element.
  ASTDecl *refs = parser->parseFileOrPackageNonRecursive(
      tree.write("refs.zarn", "def f(a: Int) -> Int:\n"
                              "    var total = a\n"
                              "    return total\n"));
  ASSERT_NE(refs, nullptr);
  // The variable total is declared without a written type, so the module is resolved before its
  // type is asked for.
  state().getDeclResolver().resolveAllWithin(refs);
  ZarnASTTypeRef total =
      ZarnASTDeclRef(only(only(refs, "f"), "total")).getType();
  ASSERT_TRUE(total);
  // Cutting this text at its bracket would give "ref", so the Int expected next proves that the
  // element type was used.
  EXPECT_EQ(total.getAsString(state()), "ref[total] Int");
  EXPECT_EQ(extractBaseTypeName(total, "ref[total] Int"), "Int");
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(PublicTypeMetadataPackageTest, ResolutionWalksOutwardThenBuiltins) {
  ASTDecl *box = decl("shapes", "Box");
  // Lookups start inside the method, so Width and Shape are reached only by walking out past the
  // method and the struct to the module.
  ASTDecl *area = only(box, "area");
  ZarnASTDeclRef from(area);
  // Found in an enclosing scope.
  std::optional<ZarnASTDeclRef> width =
      tryResolveTypeToDecl("Width", state(), &from);
  ASSERT_TRUE(width);
  EXPECT_EQ(*width, ZarnASTDeclRef(decl("shapes", "Width")));
  EXPECT_EQ(tryResolveTypeToDecl("Shape", state(), &from),
            std::optional<ZarnASTDeclRef>(decl("shapes", "Shape")));
  // A function is no type; "Movable" is a builtin trait.
  EXPECT_FALSE(tryResolveTypeToDecl("area", state(), &from));
  std::optional<ZarnASTDeclRef> movable =
      tryResolveTypeToDecl("Movable", state(), &from);
  ASSERT_TRUE(movable);
  EXPECT_TRUE(llvm::isa<BROX::LIT::TraitDeclOp>(movable->getIfOperation()));
  EXPECT_FALSE(tryResolveTypeToDecl("Nowhere", state(), &from));
  EXPECT_FALSE(tryResolveTypeToDecl("", state(), &from));
  // Without a context nothing resolves.
  ZarnASTDeclRef none;
  // Width resolved above, yet it fails here: a null pointer and a pointer to a null reference both
  // count as having no context.
  EXPECT_FALSE(tryResolveTypeToDecl("Width", state(), nullptr));
  EXPECT_FALSE(tryResolveTypeToDecl("Width", state(), &none));
  EXPECT_THAT(messages, IsEmpty());
}

// The kind of declaration found decides the form of the path. Structs and traits get a page of
// their own, as in "/docpkg/shapes/Box", while an alias gets an anchor on its module's page, as in
// "/docpkg/shapes/#width".
TEST_F(PublicTypeMetadataPackageTest, LibraryInfoOfStructsTraitsAndAliases) {
  ZarnASTDeclRef from(decl("mathx", "scale"));
  ZarnASTDeclRef inShapes(decl("shapes", "Box"));
  struct Case {
    const char *text;
    ZarnASTDeclRef *context;
    const char *modulePath, *path;
  } cases[] = {
      {"Int", &from, "std.prelude", "/std/prelude/Int"},
      {" Box[Int, True] ", &inShapes, "docpkg.shapes", "/docpkg/shapes/Box"},
      {"Shape", &inShapes, "docpkg.shapes", "/docpkg/shapes/Shape"},
      {"Width", &inShapes, "docpkg.shapes", "/docpkg/shapes/#width"},
      {"Pair[Int, Bool]", &inShapes, "docpkg.shapes", "/docpkg/shapes/#pair"},
      {"Movable", &from, "std.prelude", "/std/prelude/Movable"},
      {"Nowhere[Int]", &from, "", ""},
      {"", &from, "", ""},
      {"Int", nullptr, "", ""},
  };
  for (const Case &c : cases) {
    TypeMetadata metadata = extractLibraryInfo(c.text, c.context, &state());
    // The type is the text exactly as passed in, with outer spaces and brackets. Only the lookup
    // uses the bare name, so " Box[Int, True] " is looked up as Box.
    EXPECT_EQ(metadata.type, c.text);
    EXPECT_EQ(metadata.modulePath, c.modulePath) << c.text;
    EXPECT_EQ(metadata.path, c.path) << c.text;
  }
  // Without a shared state nothing resolves.
  TypeMetadata stateless = extractLibraryInfo("Int", &from, nullptr);
  EXPECT_EQ(stateless.modulePath, "");
  EXPECT_EQ(stateless.path, "");
  // The same request succeeds once a state is given, so the failure just before has left nothing
  // behind.
  EXPECT_EQ(extractLibraryInfo("Int", &from, &state()).path,
            "/std/prelude/Int");
  EXPECT_THAT(messages, IsEmpty());
}

/// Two modules that declare the same names, read into one context.
class PublicTypeMetadataCacheTest : public ToolingTest {
protected:
  // Adds one module to a context the caller owns and may call this with again, which is how a test
  // gets the same name declared in two modules. The file name without its extension becomes the
  // module name in the paths. A failed parse records a failure and returns null.
  ASTDecl *read(std::unique_ptr<ZarnParserContext> &ctx, llvm::StringRef file,
                llvm::StringRef text) {
    ASTDecl *module =
        ctx->parseFileOrPackageNonRecursive(tree.write(file, text));
    EXPECT_NE(module, nullptr);
    if (module)
      ctx->getSharedState().getDeclResolver().resolveAllWithin(module);
    return module;
  }
};

TEST_F(PublicTypeMetadataCacheTest, PathsFollowTheResolvedDeclaration) {
  std::unique_ptr<ZarnParserContext> ctx =
      makeContext({KELVO_ZARN_TEST_INPUTS});
  ASTDecl *first = read(ctx, "first.zarn", R"zarn(
struct Item:
    var x: Int

struct Holder:
    comptime Item = Int
    var y: Int
)zarn");
  ASTDecl *second = read(ctx, "second.zarn", R"zarn(
struct Item:
    var x: Int

struct Gadget:
    var y: Int
)zarn");
  ASSERT_TRUE(first && second);
  ASSERT_THAT(messages, IsEmpty());
  BROX::LIT::SharedState &state = ctx->getSharedState();
  ZarnASTDeclRef inFirst(first), inSecond(second);
  // Inside Holder the comptime Item hides the struct Item of the module, so a lookup that starts
  // here reaches another declaration than one from the module itself.
  ZarnASTDeclRef inHolder(only(first, "Holder"));

  // One bare name, three declarations: each request is answered from the
  // declaration its own context reaches, also after the others were
  // remembered.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(extractLibraryInfo("Item", &inFirst, &state).path, "/first/Item");
    EXPECT_EQ(extractLibraryInfo("Item[1]", &inSecond, &state).path,
              "/second/Item");
    // The alias sits inside Holder, but its path names only the module and the anchor.
    EXPECT_EQ(extractLibraryInfo("Item", &inHolder, &state).path,
              "/first/#item");
  }
  // A failure is not remembered: the name resolves where it is declared.
  EXPECT_EQ(extractLibraryInfo("Gadget", &inFirst, &state).path, "");
  EXPECT_EQ(extractLibraryInfo("Gadget", &inSecond, &state).path,
            "/second/Gadget");
  // Gadget was resolved just before, yet without a context the answer stays empty: earlier results
  // do not make up for a missing scope.
  EXPECT_EQ(extractLibraryInfo("Gadget", nullptr, &state).path, "");

  // Another context over the same files has paths of its own.
  std::unique_ptr<ZarnParserContext> other =
      makeContext({KELVO_ZARN_TEST_INPUTS});
  ASTDecl *again = read(other, "second.zarn", "struct Item:\n    var x: Int\n");
  ASSERT_NE(again, nullptr);
  ZarnASTDeclRef inAgain(again);
  EXPECT_EQ(extractLibraryInfo("Item", &inAgain, &other->getSharedState()).path,
            "/second/Item");
  // Dropping one context may remove only its own remembered paths, so the first one must still
  // answer.
  other.reset();
  EXPECT_EQ(extractLibraryInfo("Item", &inFirst, &state).path, "/first/Item");
}

TEST_F(PublicTypeMetadataCacheTest, PrefixOutsideTheStandardLibrary) {
  // The prefix is set before makeContext() runs, so the context is created with it in place.
  config.docPathPrefix = "pkgs.web";
  std::unique_ptr<ZarnParserContext> ctx = makeContext();
  ASTDecl *module = read(ctx, "lib.zarn", "struct Item:\n    var x: Int\n");
  ASSERT_NE(module, nullptr);
  ZarnASTDeclRef from(module);
  BROX::LIT::SharedState &state = ctx->getSharedState();
  EXPECT_EQ(extractLibraryInfo("Item", &from, &state).path,
            "/pkgs/web/lib/Item");
  // The prefix in force for Item does not reach a name from the standard library.
  EXPECT_EQ(extractLibraryInfo("Int", &from, &state).path, "/std/prelude/Int");
}

TEST(PublicTypeMetadataThreadsTest, ContextsOnSeveralThreads) {
  // Each thread makes and drops parser contexts of its own while the others
  // look their paths up, so registering, finding and dropping caches race.
  Q::Testing::ScopedTempDir tree("zarn-tooling-threads");
  // Written once before any thread starts; the threads only read it.
  std::string file = tree.write("mod.zarn", "struct Item:\n    var x: Int\n");
  // Workers count mismatches here instead of asserting, and the total is checked once after all of
  // them have joined.
  std::atomic<int> wrong{0};
  auto work = [&] {
    for (int round = 0; round < 6; ++round) {
      // These objects live for one round only, so each round registers and drops a cache. The
      // parser context refers to the ones above it and is declared last, so it is destroyed first.
      mlir::MLIRContext context;
      llvm::SourceMgr sourceMgr;
      std::vector<std::string> messages;
      BROX::CompilationOptions options = BROX::LIT::Testing::makeOptions(
          0, BROX::CompilationOptions::DebugInfoLevel::None, "",
          {KELVO_ZARN_TEST_INPUTS});
      BROX::LIT::Testing::recordMessages(sourceMgr, messages);
      BROX::LIT::ParserConfig config;
      config.context = &context;
      config.options = &options;
      ZarnParserContext ctx(sourceMgr, config);
      ASTDecl *module = ctx.parseFileOrPackageNonRecursive(file);
      if (!module) {
        ++wrong;
        continue;
      }
      ctx.getSharedState().getDeclResolver().resolveAllWithin(module);
      ZarnASTDeclRef from(module);
      // The first pass resolves both names and the later ones repeat them, so finding remembered
      // paths also runs alongside other threads' registering and dropping.
      for (int i = 0; i < 20; ++i)
        if (extractLibraryInfo("Item", &from, &ctx.getSharedState()).path !=
                "/mod/Item" ||
            extractLibraryInfo("Int", &from, &ctx.getSharedState()).path !=
                "/std/prelude/Int")
          ++wrong;
      if (!messages.empty())
        ++wrong;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back(work);
  // The threads use locals of this test by reference, so they must finish before it returns and
  // before the count is read.
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(PublicTypeMetadataCacheTest, AStateHasOneCache) {
  std::unique_ptr<ZarnParserContext> ctx = makeContext();
  // Making a context already gave its state a cache, so a second scope on that state must abort.
  // EXPECT_DEATH runs the statement in a child process, and the test itself carries on.
  EXPECT_DEATH(TypeExtractionUtils::PathCacheScope(ctx->getSharedState()),
               "a shared state has one path cache at most");
}

} // namespace
