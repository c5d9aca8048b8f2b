//===- ModuleSearchTest.cpp - Import search on temporary trees ------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Modules/ModuleSearch.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FileSystem/UniqueID.h"
#include "llvm/Support/Path.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ModuleSpec = SharedState::ModuleSpec;
using Kind = ModuleSpec::Kind;

namespace {

// Checks how names are located on disk, without importing anything: a test fills a directory tree
// and asks the state to resolve a name, walk the import directories or gather the portions of a
// namespace. `startWithRoots` has to run before the state is queried, but files may be added
// afterwards, because the search looks at the disk when it is called. Most results are compared as
// paths relative to the tree, which keeps the expectations independent of where the tree lies. The
// walk goes through the import roots, the compilation's own folders, the main file's root and the
// include directories, and the tests depend on that order.
class ModuleSearchTest : public FrontEndTest {
protected:
  /// A run whose main file lies in "app/" of the tree and whose import
  /// paths are `roots` of the tree, in order.
  void startWithRoots(std::vector<std::string> roots,
                      std::vector<std::string> includeDirs = {},
                      std::vector<std::string> ownPaths = {}) {
    // Written to disk as well as registered as a buffer below; the buffer's name is what ties
    // locations in it to the "app" folder.
    ASSERT_NO_FATAL_FAILURE(tree.write("app/main.zarn"));
    std::string searchPaths;
    for (const std::string &root : roots) {
      ASSERT_FALSE(llvm::sys::fs::create_directories(tree.at(root)));
      // Each root is followed by a comma, the last one too, and an empty list gives an empty
      // string.
      searchPaths += tree.at(root) + ",";
    }
    std::vector<std::string> includes;
    for (const std::string &dir : includeDirs)
      includes.push_back(tree.at(dir));
    // These directories are not created here, unlike the roots and the own folders; a test that
    // wants one to exist makes it itself.
    sourceMgr.setIncludeDirs(includes);
    // The main buffer comes first, so that locations of the fixture fall
    // in it.
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(std::string(256, ' '),
                                             tree.at("app/main.zarn")),
        {});
    std::vector<std::string> own;
    for (const std::string &dir : ownPaths) {
      ASSERT_FALSE(llvm::sys::fs::create_directories(tree.at(dir)));
      own.push_back(tree.at(dir));
    }
    options = makeOptions(0, Q::BROX::CompilationOptions::DebugInfoLevel::None,
                          searchPaths, own);
    // Comes last, after the buffer and the options have been set up for the run.
    start(&options);
  }

  void mkdir(llvm::StringRef relative) {
    ASSERT_FALSE(llvm::sys::fs::create_directories(tree.at(relative)));
  }
  void write(llvm::StringRef relative) {
    ASSERT_NO_FATAL_FAILURE(tree.write(relative));
  }
  // Both arguments are paths in the tree, and the link stores the full target path, so the target
  // is not read relative to the link's folder. It need not exist, which is how dangling links are
  // made.
  void symlink(llvm::StringRef target, llvm::StringRef relative) {
    ASSERT_FALSE(
        llvm::sys::fs::create_link(tree.at(target), tree.at(relative)));
  }

  std::string relative(llvm::StringRef path) {
    llvm::StringRef rest = path;
    // A path outside the tree fails the test here and is returned unshortened. The tree's own path
    // would come back as an empty string.
    EXPECT_TRUE(rest.consume_front(tree.path())) << path.str();
    rest.consume_front("/");
    return rest.str();
  }

  Q::Testing::ScopedTempDir tree{"module-search"};
  Q::BROX::CompilationOptions options = makeOptions();
};

TEST_F(ModuleSearchTest, ClassifiesEntriesByKindAndName) {
  // No roots are needed, as `classify` is given the full path of a single entry.
  ASSERT_NO_FATAL_FAILURE(startWithRoots({}));
  write("d/pkg/__init__.zarn");
  mkdir("d/plain");
  mkdir("d/initdir/__init__.zarn");
  write("d/mod.zarn");
  write("d/bin.zarnc");
  write("d/other.zarnpkg");
  write("d/noext");
  mkdir("d/dir.zarn");
  // An empty `name` asks for the name to be derived from the entry, and a missing `kind` means
  // that the entry is refused. For files the name is the stem, so "mod.zarn" answers to "mod" and
  // not to "mod.zarn"; for directories it is the whole name, so a directory "dir.zarn" answers to
  // "dir.zarn" and not to "dir".
  const struct {
    const char *entry;
    const char *name;
    std::optional<Kind> kind;
    const char *specName;
  } cases[] = {
      {"pkg", "", Kind::SourcePackage, "pkg"},
      {"pkg", "pkg", Kind::SourcePackage, "pkg"},
      {"pkg", "other", std::nullopt, ""},
      {"plain", "", Kind::Namespace, "plain"},
      // An "__init__.zarn" that is a directory makes no package.
      {"initdir", "initdir", Kind::Namespace, "initdir"},
      {"mod.zarn", "", Kind::SourceModule, "mod"},
      {"mod.zarn", "mod", Kind::SourceModule, "mod"},
      {"mod.zarn", "mod.zarn", std::nullopt, ""},
      {"bin.zarnc", "bin", Kind::BinaryPackage, "bin"},
      {"other.zarnpkg", "other", std::nullopt, ""},
      {"other.zarnpkg", "", std::nullopt, ""},
      {"noext", "noext", std::nullopt, ""},
      // A directory named like a source file is a directory.
      {"dir.zarn", "dir", std::nullopt, ""},
      {"dir.zarn", "dir.zarn", Kind::Namespace, "dir.zarn"},
      {"missing.zarn", "missing", std::nullopt, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " as '" + c.name + "'");
    std::string entry = tree.at(std::string("d/") + c.entry);
    std::optional<ModuleSpec> spec = ModuleSpec::classify(entry, c.name);
    // Has to be fatal: the lines below dereference the spec and the expected kind on the strength
    // of this check.
    ASSERT_EQ(spec.has_value(), c.kind.has_value());
    if (!spec)
      continue;
    EXPECT_EQ(spec->kind, *c.kind);
    EXPECT_EQ(spec->name, c.specName);
    EXPECT_EQ(spec->path, entry);
    // `classify` leaves the components empty even for a namespace. The search by location fills
    // them, as `NamespaceDirectoriesInTwoRootsFormOnePackage` shows.
    EXPECT_THAT(spec->components, IsEmpty());
  }
}

TEST_F(ModuleSearchTest, OneDirectoryPrefersPackagesThenPrecompiledThenFiles) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({}));
  write("all/foo/__init__.zarn");
  write("all/foo.zarnc");
  write("all/foo.zarn");
  write("two/foo.zarnc");
  write("two/foo.zarn");
  mkdir("plain/foo");
  write("plain/foo.zarn");
  mkdir("onlydir/foo");
  write("none/foo.zarnpkg");
  write("none/foo");
  mkdir("none/foo.zarn");
  // Either flag alone is enough to pass over "foo.zarnc", which leaves "foo.zarn" in the directory
  // "two". A plain directory comes last and loses even to a source file. Both the directory
  // "none", whose entries have the wrong kind or extension, and a directory that does not exist
  // give an empty result.
  const struct {
    const char *directory;
    bool excludePrecompiled, insidePackage;
    std::optional<Kind> kind;
    const char *entry;
  } cases[] = {
      {"all", false, false, Kind::SourcePackage, "all/foo"},
      {"two", false, false, Kind::BinaryPackage, "two/foo.zarnc"},
      {"two", true, false, Kind::SourceModule, "two/foo.zarn"},
      {"two", false, true, Kind::SourceModule, "two/foo.zarn"},
      {"plain", false, false, Kind::SourceModule, "plain/foo.zarn"},
      {"onlydir", false, false, Kind::Namespace, "onlydir/foo"},
      {"none", false, false, std::nullopt, ""},
      {"missing", false, false, std::nullopt, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.directory) +
                 (c.excludePrecompiled ? " ex" : "") +
                 (c.insidePackage ? " in" : ""));
    // This overload looks into the one directory it is given; the roots play no part.
    std::optional<ModuleSpec> spec = state->resolveModulePath(
        "foo", tree.at(c.directory), c.excludePrecompiled, c.insidePackage);
    ASSERT_EQ(spec.has_value(), c.kind.has_value());
    if (!spec)
      continue;
    EXPECT_EQ(spec->kind, *c.kind);
    EXPECT_EQ(spec->name, "foo");
    EXPECT_EQ(relative(spec->path), c.entry);
  }
}

TEST_F(ModuleSearchTest, PrecedenceOfEqualKindsGoesToTheSmallerFileName) {
  // The specs are only compared, so their paths need not exist. The kind decides first: `b` beats
  // `a` because a source module goes before a namespace.
  ModuleSpec a{"x", "/r/a/x", Kind::Namespace, {}};
  ModuleSpec b{"x", "/q/b/x.zarn", Kind::SourceModule, {}};
  ModuleSpec c{"x", "/z/x.zarn", Kind::SourceModule, {}};
  ModuleSpec d{"x", "/a/y.zarn", Kind::SourceModule, {}};
  EXPECT_TRUE(b.takesImportPrecedence(a));
  EXPECT_FALSE(a.takesImportPrecedence(b));
  // Only the final component counts: "x.zarn" of both ties.
  EXPECT_FALSE(b.takesImportPrecedence(c));
  EXPECT_FALSE(c.takesImportPrecedence(b));
  // Here the file names differ: "x.zarn" sorts before "y.zarn", although the directory "/z" of the
  // winner sorts after "/a".
  EXPECT_TRUE(c.takesImportPrecedence(d));
}

TEST_F(ModuleSearchTest, ARealModuleInALaterRootBeatsAnEarlierNamespace) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"r1", "r2", "r3"}));
  mkdir("r1/foo");
  write("r2/foo.zarn");
  write("r3/foo.zarnc");
  // "r1/foo" is a mere directory and does not end the search. The file in r2 does, so the
  // precompiled package in r3 loses to it, although within one directory its kind would win.
  std::optional<ModuleSpec> spec = state->resolveModulePath("foo", at(0));
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->kind, Kind::SourceModule);
  EXPECT_EQ(relative(spec->path), "r2/foo.zarn");
}

TEST_F(ModuleSearchTest, NamespaceDirectoriesInTwoRootsFormOnePackage) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"r1", "r2"}));
  mkdir("r1/foo");
  mkdir("r2/foo");
  write("r1/foo/bar.zarn");
  write("r2/foo/bar.zarn");
  write("r2/foo/only.zarn");
  mkdir("r2/foo/sub");
  // The spec's path is the first portion in root order, while the components record the dotted
  // name from which the other portions can be found.
  std::optional<ModuleSpec> spec = state->resolveModulePath("foo", at(0));
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->kind, Kind::Namespace);
  EXPECT_EQ(relative(spec->path), "r1/foo");
  EXPECT_THAT(spec->components, ElementsAre("foo"));
  EXPECT_TRUE(spec->isNamespace());

  std::vector<std::string> portions;
  // The second argument is a buffer id; 1 is the buffer that `startWithRoots` adds.
  for (const std::string &portion : state->collectNamespacePortions(*spec, 1))
    portions.push_back(relative(portion));
  EXPECT_THAT(portions, ElementsAre("r1/foo", "r2/foo"));

  // Both candidates are returned in root order, not just the first. This is what lets an import of
  // such a name be reported as ambiguous.
  llvm::SmallVector<ModuleSpec, 1> both =
      state->resolveNamespaceSubModule("bar", *spec, 1);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(relative(both[0].path), "r1/foo/bar.zarn");
  EXPECT_EQ(relative(both[1].path), "r2/foo/bar.zarn");

  llvm::SmallVector<ModuleSpec, 1> only =
      state->resolveNamespaceSubModule("only", *spec, 1);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(relative(only[0].path), "r2/foo/only.zarn");

  // A directory below a portion is a namespace again, and its components grow by one name, from
  // "foo" to "foo", "sub".
  llvm::SmallVector<ModuleSpec, 1> sub =
      state->resolveNamespaceSubModule("sub", *spec, 1);
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].kind, Kind::Namespace);
  EXPECT_THAT(sub[0].components, ElementsAre("foo", "sub"));

  EXPECT_THAT(state->resolveNamespaceSubModule("none", *spec, 1), IsEmpty());
}

TEST_F(ModuleSearchTest, APortionReachedTwiceIsListedOnce) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"r1", "r2"}));
  mkdir("shared/ns");
  // The two links have different paths, so comparing the text would not show that they lead to one
  // directory; their identity on disk has to be compared.
  symlink("shared/ns", "r1/ns");
  symlink("shared/ns", "r2/ns");
  std::optional<ModuleSpec> spec = state->resolveModulePath("ns", at(0));
  ASSERT_TRUE(spec);
  ASSERT_TRUE(spec->isNamespace());
  std::vector<std::string> portions = state->collectNamespacePortions(*spec, 1);
  ASSERT_EQ(portions.size(), 1u);
  // The path as the descent formed it, not the key.
  EXPECT_EQ(relative(portions[0]), "r1/ns");
}

TEST_F(ModuleSearchTest,
       PackagesAsRootsAreNotSearchedButTheirSubdirectoriesAre) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"pkgroot"}));
  // The initializer makes the root itself a package. Its module `inpkg` must then not be
  // importable by its bare name, which the first check below confirms.
  write("pkgroot/__init__.zarn");
  write("pkgroot/inpkg.zarn");
  write("pkgroot/sub/deep/deeper/low.zarn");
  write("pkgroot/inner/__init__.zarn");
  write("pkgroot/inner/plain/below.zarn");
  EXPECT_FALSE(state->resolveModulePath("inpkg", at(0)));
  // The module lies three folders below the root, so the walk is not limited to direct
  // subdirectories.
  std::optional<ModuleSpec> low = state->resolveModulePath("low", at(0));
  ASSERT_TRUE(low);
  EXPECT_EQ(relative(low->path), "pkgroot/sub/deep/deeper/low.zarn");
  // The walk enters a package without searching it.
  std::optional<ModuleSpec> below = state->resolveModulePath("below", at(0));
  ASSERT_TRUE(below);
  EXPECT_EQ(relative(below->path), "pkgroot/inner/plain/below.zarn");
}

TEST_F(ModuleSearchTest, RootsComeInOrderAndAnInterruptStopsTheWalk) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"r1", "r2"}, {"inc"}));
  mkdir("r1/a/b");
  mkdir("inc");
  std::vector<std::string> visited;
  // Each root is followed by its subdirectories, parents before children, before the next root
  // begins. The main file's folder and the include directory come after the roots.
  state->traverseImportDirectories(1, [&](llvm::StringRef directory) {
    visited.push_back(relative(directory));
    return mlir::WalkResult::advance();
  });
  EXPECT_THAT(visited, ElementsAre("r1", "r1/a", "r1/a/b", "r2", "app", "inc"));

  visited.clear();
  // Id 0 stands for no buffer. The interrupt at "r1/a" ends the whole walk: neither its child
  // "r1/a/b" nor the second root is visited.
  state->traverseImportDirectories(0, [&](llvm::StringRef directory) {
    visited.push_back(relative(directory));
    return directory.ends_with("/a") ? mlir::WalkResult::interrupt()
                                     : mlir::WalkResult::advance();
  });
  EXPECT_THAT(visited, ElementsAre("r1", "r1/a"));

  visited.clear();
  // Although the callback returns skip for "r1", the folders below it are still visited, so skip
  // has the same effect as advance.
  state->traverseImportDirectories(0, [&](llvm::StringRef directory) {
    visited.push_back(relative(directory));
    return mlir::WalkResult::skip();
  });
  // Without a buffer the main file's root is left out; skip goes on.
  EXPECT_THAT(visited, ElementsAre("r1", "r1/a", "r1/a/b", "r2", "inc"));
}

TEST_F(ModuleSearchTest, TheMainFilesRootIsSearchedOnlyForLocationsInABuffer) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"r1"}));
  write("app/sibling.zarn");
  std::optional<ModuleSpec> spec = state->resolveModulePath("sibling", at(0));
  ASSERT_TRUE(spec);
  EXPECT_EQ(relative(spec->path), "app/sibling.zarn");
  // The same name as above, but an empty location belongs to no buffer, and "app" drops out of the
  // search.
  EXPECT_FALSE(state->resolveModulePath("sibling", llvm::SMLoc()));
}

TEST_F(ModuleSearchTest, TheMainFilesRootClimbsOutOfSourcePackages) {
  write("top/outer/__init__.zarn");
  write("top/outer/inner/__init__.zarn");
  write("top/beside.zarn");
  // Set up by hand because the main file has to lie inside nested packages. The file "m.zarn" is
  // not written; the buffer's name alone tells where the climb starts.
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(std::string(256, ' '),
                                           tree.at("top/outer/inner/m.zarn")),
      {});
  options = makeOptions(0, Q::BROX::CompilationOptions::DebugInfoLevel::None,
                        tree.at("empty"));
  start(&options);
  std::vector<std::string> visited;
  state->traverseImportDirectories(1, [&](llvm::StringRef directory) {
    visited.push_back(directory.str());
    return mlir::WalkResult::advance();
  });
  ASSERT_EQ(visited.size(), 2u);
  // Both "inner" and "outer" have an initializer and are climbed out of; "top" has none and
  // becomes the root.
  EXPECT_EQ(relative(visited[1]), "top");
  std::optional<ModuleSpec> spec = state->resolveModulePath("beside", at(0));
  ASSERT_TRUE(spec);
  EXPECT_EQ(relative(spec->path), "top/beside.zarn");
}

TEST_F(ModuleSearchTest, ASymbolicLinkCycleEndsAndEachDirectoryIsSeenOnce) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"r1", "r2"}));
  mkdir("r1/a/b");
  // "up" leads back to the root and closes a cycle, while "again" is a second way to `a` without
  // one.
  symlink("r1", "r1/a/b/up");
  symlink("r1/a", "r1/again");
  // The second root is the first through a link.
  ASSERT_FALSE(llvm::sys::fs::remove(tree.at("r2")));
  symlink("r1", "r2");
  std::vector<std::string> visited;
  std::set<llvm::sys::fs::UniqueID> ids;
  state->traverseImportDirectories(0, [&](llvm::StringRef directory) {
    visited.push_back(directory.str());
    llvm::sys::fs::UniqueID id;
    EXPECT_FALSE(llvm::sys::fs::getUniqueID(directory, id));
    // The set holds identities on disk, so the insertion fails when a directory comes back under
    // another path.
    EXPECT_TRUE(ids.insert(id).second) << directory.str();
    return mlir::WalkResult::advance();
  });
  // r1, a and b, whichever of the paths to a comes first.
  EXPECT_EQ(visited.size(), 3u);
  // A name that is found nowhere forces the search through each directory, so this call returns
  // only if the cycle is cut.
  EXPECT_FALSE(state->resolveModulePath("missing", at(0)));
}

TEST_F(ModuleSearchTest, TheWalkBelowALibraryFolderNeverLeavesIt) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"lib"}));
  write("lib/group/deep/low.zarn");
  write("elsewhere/far.zarn");
  write("elsewhere/nested/farther.zarn");
  // The three links lead out of the library, to a folder inside it, and back to its root.
  symlink("elsewhere", "lib/out");
  symlink("lib/group/deep", "lib/in");
  symlink("lib", "lib/group/up");
  // The walk's purpose: a module in a plain folder of a library.
  std::optional<ModuleSpec> low = state->resolveModulePath("low", at(0));
  ASSERT_TRUE(low);
  EXPECT_EQ(relative(low->path), "lib/group/deep/low.zarn");
  // Nothing behind a link out of the library is found.
  EXPECT_FALSE(state->resolveModulePath("far", at(0)));
  EXPECT_FALSE(state->resolveModulePath("farther", at(0)));
  std::vector<std::string> visited;
  state->traverseImportDirectories(0, [&](llvm::StringRef directory) {
    visited.push_back(relative(directory));
    return mlir::WalkResult::advance();
  });
  // In name order, each directory once; a link inside the library may be
  // the way in to a directory.
  EXPECT_THAT(visited, ElementsAre("lib", "lib/group", "lib/group/deep"));
}

TEST_F(ModuleSearchTest, SubdirectoriesAreWalkedInNameOrder) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"lib"}));
  // Created out of alphabetical order on purpose, since the order in which a file system lists
  // entries is not specified. With four equal candidates, the folder visited first decides, which
  // is `a`.
  for (const char *dir : {"m", "b", "z", "a"})
    write(std::string("lib/") + dir + "/util.zarn");
  std::optional<ModuleSpec> util = state->resolveModulePath("util", at(0));
  ASSERT_TRUE(util);
  EXPECT_EQ(relative(util->path), "lib/a/util.zarn");
}

TEST_F(ModuleSearchTest, TheCompilationsOwnFoldersAreSearchedOnlyThemselves) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"lib"}, {}, {"prog"}));
  // The contrast to look for: "prog" is an own folder, so "prog/old" is not searched, while "lib"
  // is an import root and "lib/group" is.
  write("prog/beside.zarn");
  write("prog/old/helpers.zarn");
  write("lib/group/helpers2.zarn");
  std::optional<ModuleSpec> beside = state->resolveModulePath("beside", at(0));
  ASSERT_TRUE(beside);
  EXPECT_EQ(relative(beside->path), "prog/beside.zarn");
  EXPECT_FALSE(state->resolveModulePath("helpers", at(0)));
  EXPECT_TRUE(state->resolveModulePath("helpers2", at(0)));
  std::vector<std::string> visited;
  state->traverseImportDirectories(1, [&](llvm::StringRef directory) {
    visited.push_back(relative(directory));
    return mlir::WalkResult::advance();
  });
  EXPECT_THAT(visited, ElementsAre("lib", "lib/group", "prog", "app"));
}

TEST_F(ModuleSearchTest, EntriesThatCannotBeReadContributeNothing) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"r1", "r2"}));
  // A dangling link, a link to itself, a fifo and a link to a fifo, all
  // named like modules, before the real one in a later root.
  symlink("nowhere", "r1/dangling.zarn");
  // Has no extension, so it stands where a package directory would, as does "r1/dir" below.
  symlink("r1/self", "r1/self");
  // Opening a pipe for reading blocks until a writer appears, so a search that opened this entry
  // would hang the test.
  ASSERT_EQ(::mkfifo(tree.at("r1/fifo.zarn").c_str(), 0600), 0);
  symlink("r1/fifo.zarn", "r1/viafifo.zarn");
  symlink("nowhere", "r1/dir");
  for (const char *name : {"dangling", "self", "fifo", "viafifo", "dir"}) {
    SCOPED_TRACE(name);
    // Asked before the real file exists, then again after it is written. The second answer also
    // shows that a failed search is not remembered.
    EXPECT_FALSE(state->resolveModulePath(name, at(0)));
    write(std::string("r2/") + name + ".zarn");
    std::optional<ModuleSpec> spec = state->resolveModulePath(name, at(0));
    ASSERT_TRUE(spec);
    EXPECT_EQ(relative(spec->path), std::string("r2/") + name + ".zarn");
  }
  std::vector<std::string> visited;
  state->traverseImportDirectories(0, [&](llvm::StringRef directory) {
    visited.push_back(relative(directory));
    return mlir::WalkResult::advance();
  });
  // None of the broken entries is entered as a directory, and none of them stops the walk from
  // reaching the second root.
  EXPECT_THAT(visited, ElementsAre("r1", "r2"));
}

TEST_F(ModuleSearchTest, NamesThatAreNoDirectoryEntryLocateNothing) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"r1"}));
  // Entries that a name joined onto a path, or matched by its stem, would
  // reach.
  write("r1/..zarn");
  write("r1/.zarn");
  // With the name simply joined to "r1", "a/b" would reach this file or the package below, and
  // "../outside" the file beside the root.
  write("r1/a/b.zarn");
  write("r1/a/b/__init__.zarn");
  write("outside.zarn");
  // The length is given for the name with a null character, because a plain literal would end at
  // it and become the valid name "a".
  const std::string names[] = {
      "", ".", "..", "a/b", "../outside", std::string("a\0b", 3), "/"};
  for (const std::string &name : names) {
    SCOPED_TRACE("'" + name + "'");
    EXPECT_FALSE(ModuleSpec::isLocatableName(name));
    EXPECT_FALSE(state->resolveModulePath(name, at(0)));
    EXPECT_FALSE(state->resolveModulePath(name, tree.at("r1"), false, false));
    // Here the bad name is the last component of the namespace itself; in the next spec the parent
    // is valid and the bad name is the one looked up in it.
    ModuleSpec ns{"a", tree.at("r1/a"), Kind::Namespace, {"a", name}};
    EXPECT_THAT(state->collectNamespacePortions(ns, 1), IsEmpty());
    ModuleSpec parent{"a", tree.at("r1/a"), Kind::Namespace, {"a"}};
    EXPECT_THAT(state->resolveNamespaceSubModule(name, parent, 1), IsEmpty());
  }
  EXPECT_TRUE(ModuleSpec::isLocatableName("b"));
  // A leading dot alone is no obstacle; "." and ".." are refused as whole names. No entry
  // ".hidden" is written, so the answer rests on the spelling.
  EXPECT_TRUE(ModuleSpec::isLocatableName(".hidden"));
}

TEST_F(ModuleSearchTest, ARunThatExcludesPrecompiledPackagesNeverFindsOne) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"r1", "r2"}));
  write("r1/foo.zarnc");
  write("r2/foo.zarn");
  mkdir("r1/ns");
  write("r1/ns/bar.zarnc");
  mkdir("r2/ns");
  write("r2/ns/bar.zarn");
  // The control: with default settings the precompiled package in the first root wins.
  std::optional<ModuleSpec> found = state->resolveModulePath("foo", at(0));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->kind, Kind::BinaryPackage);

  ParserConfig config;
  config.context = &context;
  config.options = &options;
  config.excludePrecompiledPackages = true;
  // A second state over the same buffers and options, differing in the flag. The search by
  // location takes no such argument, so the exclusion has to come from the configuration.
  TestSharedState excluding(sourceMgr, config);
  std::optional<ModuleSpec> spec = excluding.resolveModulePath("foo", at(0));
  ASSERT_TRUE(spec);
  EXPECT_EQ(relative(spec->path), "r2/foo.zarn");
  std::optional<ModuleSpec> ns = excluding.resolveModulePath("ns", at(0));
  ASSERT_TRUE(ns && ns->isNamespace());
  llvm::SmallVector<ModuleSpec, 1> bar =
      excluding.resolveNamespaceSubModule("bar", *ns, 1);
  // The precompiled `bar` in the first portion is dropped as well, which leaves a single
  // candidate.
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(relative(bar[0].path), "r2/ns/bar.zarn");
}

TEST_F(ModuleSearchTest, PortionsOfANonNamespaceStopTheProcess) {
  ASSERT_NO_FATAL_FAILURE(startWithRoots({"r1"}));
  // The kind says namespace, but the components are empty, and `collectNamespacePortions` requires
  // them. EXPECT_DEATH runs the call in a child process, so the test program survives and can
  // match the message.
  ModuleSpec plain{"a", tree.at("r1/a"), Kind::Namespace, {}};
  EXPECT_DEATH(state->collectNamespacePortions(plain, 1),
               "expected a namespace spec");
}

} // namespace
