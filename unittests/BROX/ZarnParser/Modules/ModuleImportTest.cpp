//===- ModuleImportTest.cpp - Import paths to module states ---------------===//
//
// Imports on temporary trees through a run whose resolver reads module and
// package bodies, with the import written in the main file so that every
// diagnostic has a line and column.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"
#include "MockParserListener.h"

#include "BROX/ZarnParser/Modules/ModuleState.h"

#include "TestUtils/ScopedTempDir.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ImportPath = SharedState::ImportPath;
using ModuleState = SharedState::ModuleState;

namespace {

// Drives imports end to end: a test lays out a directory tree, `start` loads `root/main.zarn` and
// builds a `SharedState` over it, and import calls then return declarations to inspect. The tree
// usually comes first, then `start`, then the imports, because `at` and `import` look positions up
// in the buffer that `start` loads. Diagnostics do not go to the console; the source manager's
// handler renders them into `messages`, which the tests compare as text. Failed imports normally
// still return a declaration, marked erroneous, so a test checks that mark together with the
// messages. The parameterized fixtures reuse the same steps for tables of failing imports and of
// odd directory entries.
class ModuleImportTest : public ::testing::Test {
protected:
  // The assertion leaves only this helper when writing fails; the test that called it runs on with
  // the failure recorded.
  void write(llvm::StringRef relative, llvm::StringRef text = "") {
    ASSERT_NO_FATAL_FAILURE(tree.write(relative, text));
  }
  // `create_directories` returns an error code that converts to true on failure, hence
  // ASSERT_FALSE. Missing parents are made too, and a directory that is already there is no error.
  void mkdir(llvm::StringRef relative) {
    ASSERT_FALSE(llvm::sys::fs::create_directories(tree.at(relative)));
  }

  /// Starts a run over `root/main.zarn` holding `mainText`, with the import
  /// roots `roots` (below the tree; the tree itself when empty).
  void start(llvm::StringRef mainText, std::vector<std::string> roots = {}) {
    // The text has to be on disk before `AddIncludeFile` below reads it, and positions found later
    // by `at` are offsets into exactly this text.
    write("root/main.zarn", mainText);
    // When a test names its own roots, "root" is not added to them, although the main file still
    // lies there.
    if (roots.empty())
      roots.push_back("root");
    std::vector<std::string> paths;
    for (const std::string &root : roots)
      paths.push_back(tree.at(root));
    // The import roots travel as one comma-separated string of full paths, so {"one", "two"}
    // becomes two tree paths joined by a comma.
    options = makeOptions(0, Q::BROX::CompilationOptions::DebugInfoLevel::None,
                          llvm::join(paths, ","));
    // Receives the full path under which the file was opened; nothing here reads it afterwards.
    std::string included;
    mainId = sourceMgr.AddIncludeFile(tree.at("root/main.zarn"), {}, included);
    // Buffer ids begin at 1, and 0 means that the file could not be opened.
    ASSERT_NE(mainId, 0u);
    // Replaces the default printing to the error stream. The handler is a plain function pointer
    // and can capture nothing, so `messages` reaches it through the untyped context argument.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          // Two labels are enough for these tests: a note is told apart, and whatever else arrives
          // is written as "error".
          std::string kind =
              diag.getKind() == llvm::SourceMgr::DK_Note ? "note" : "error";
          // `SMDiagnostic` counts lines from 1 but columns from 0, so 1 is added to the column. In
          // "import nowhere" the name starts at offset 7 and is reported as "1:8".
          static_cast<std::vector<std::string> *>(out)->push_back(
              std::to_string(diag.getLineNo()) + ":" +
              std::to_string(diag.getColumnNo() + 1) + ": " + kind + ": " +
              diag.getMessage().str());
        },
        &messages);
    ParserConfig config;
    config.context = &context;
    config.options = &options;
    config.enableBuiltins = false;
    // Read at this point, so a listener assigned to the member after `start` would not reach the
    // configuration.
    config.listener = listener;
    state = std::make_unique<SharedState>(sourceMgr, config);
    mlir::OpBuilder builder(&context);
    module = mlir::ModuleOp::create(builder.getUnknownLoc());
    // The module operation becomes the declaration without a parent. Modules imported by a
    // top-level name get it as their parent, as `DottedPathsGoThroughPackageBodies` checks for
    // `a`.
    top = state->getDeclResolver().addDecl(module->getOperation(), {}, {},
                                           nullptr, {}, {}, -1);
    state->initialize(top);
    const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(mainId);
    // The main file is registered under the name "main", which is why `import main` is recognized
    // as a module importing itself instead of being searched for on disk.
    mainDecl = state->createModule(
        "main", buffer,
        state->createLocation(buffer->getBufferIdentifier(), 1, 1));
  }

  /// Where `needle` starts in the main file.
  llvm::SMLoc at(llvm::StringRef needle) {
    llvm::StringRef text = sourceMgr.getMemoryBuffer(mainId)->getBuffer();
    // The first occurrence wins. To address a later line, tests append a word that makes the
    // needle unique, such as "mod again" after an earlier "mod".
    size_t offset = text.find(needle);
    EXPECT_NE(offset, llvm::StringRef::npos) << needle.str();
    // The location must point into the source manager's own buffer, not into `needle`; otherwise
    // no line and column could be worked out for it.
    return llvm::SMLoc::getFromPointer(text.data() + offset);
  }

  /// Leading dots and dotted names; "|" separates names that may hold dots.
  ImportPath path(llvm::StringRef dotted) {
    ImportPath result;
    // Dots carry no meaning in this form and the relative level stays 0. "..|outside" gives the
    // components ".." and "outside", and "|x" gives an empty one and "x", because `split` keeps
    // empty pieces.
    if (dotted.contains('|')) {
      llvm::SmallVector<llvm::StringRef, 4> pieces;
      dotted.split(pieces, '|');
      for (llvm::StringRef piece : pieces)
        result.components.push_back(names.emplace_back(piece.str()));
      return result;
    }
    // Each leading dot is one level: "..s" gives level 2 with the component "s", and "..." gives
    // level 3 with no component.
    while (dotted.consume_front("."))
      ++result.relativeLevel;
    // Splitting an empty string would yield one empty piece, so a path of only dots has to return
    // before the split to end up with no components.
    if (dotted.empty())
      return result;
    llvm::SmallVector<llvm::StringRef, 4> pieces;
    dotted.split(pieces, '.');
    // The strings are stored in `names` so that a component which merely views its text does not
    // depend on the caller's argument.
    for (llvm::StringRef piece : pieces)
      result.components.push_back(names.emplace_back(piece.str()));
    return result;
  }

  /// Imports `dotted`, written in the main file where it first appears.
  ASTDecl *import(llvm::StringRef dotted, PackageOp importer = {}) {
    // The location is that of the whole path, leading dots included. The expected columns show
    // that a component is reported at its own place: for "a.b.c" starting in column 8, `b` is in
    // column 10.
    return state->importModule(path(dotted), importer, at(dotted));
  }

  // The declaration must have a module state. `getModuleState` gives null for one that has none,
  // such as a placeholder whose module has been found since.
  ModuleState &stateOf(ASTDecl *decl) {
    ModuleState *found = state->getModuleState(decl);
    EXPECT_TRUE(found);
    return *found;
  }
  // Works for declarations whose operation is a symbol; the cast asserts on others.
  llvm::StringRef nameOf(ASTDecl *decl) {
    return llvm::cast<mlir::SymbolOpInterface>(decl->getOp()).getName();
  }

  /// A listener for the run, set before `start`.
  ParserListener *listener = nullptr;
  // Members are destroyed in reverse order: the state goes first, then the module, the source
  // manager, the context and last the directory tree. Keep what others refer to above them.
  Q::Testing::ScopedTempDir tree{"module-import"};
  Q::BROX::CompilationOptions options = makeOptions();
  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  unsigned mainId = 0;
  std::vector<std::string> messages;
  // A deque, because appending to it leaves references to earlier elements valid. In a vector,
  // growth would move short strings along with their characters and leave earlier views dangling.
  std::deque<std::string> names;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::unique_ptr<SharedState> state;
  ASTDecl *top = nullptr;
  ASTDecl *mainDecl = nullptr;
};

TEST_F(ModuleImportTest, OneNameFindsEachKindAndTheCacheKeepsIt) {
  write("root/mod.zarn", "pass\n");
  write("root/pkg/__init__.zarn");
  mkdir("root/space");
  start("mod\npkg\nspace\nmod again\npkg again\n");

  ASTDecl *mod = import("mod");
  ASSERT_FALSE(mod->isErroneous());
  EXPECT_TRUE(mod->getOpAs<FileModuleOp>());
  // A source module imported directly by its top-level name has its text read at once, unlike the
  // entries of a package, which `AParentThatCannotBeReadFailsItsChildren` finds still unread.
  EXPECT_TRUE(mod->hasSourceText());
  ASTDecl *pkg = import("pkg");
  ASSERT_TRUE(pkg->getOpAs<PackageOp>());
  ASTDecl *space = import("space");
  ASSERT_TRUE(space->getOpAs<PackageOp>());
  EXPECT_TRUE(stateOf(space).spec->isNamespace());

  // A package remembers the import that made it; a source module the first
  // import that found it in the cache.
  EXPECT_EQ(stateOf(pkg).importLoc, at("pkg"));
  EXPECT_FALSE(stateOf(mod).importLoc.isValid());
  // Getting the same pointer back from another location shows that the cache answered and no
  // second module was made.
  EXPECT_EQ(state->importModule(path("mod"), {}, at("mod again")), mod);
  EXPECT_EQ(state->importModule(path("pkg"), {}, at("pkg again")), pkg);
  EXPECT_EQ(stateOf(mod).importLoc, at("mod again"));
  EXPECT_EQ(stateOf(pkg).importLoc, at("pkg"));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ModuleImportTest, DottedPathsGoThroughPackageBodies) {
  // The initializer itself imports `b` from its own package, which is also the next component of
  // the path the test imports.
  write("root/a/__init__.zarn", "\"the package a\"\nfrom . import b\n");
  write("root/a/b/__init__.zarn");
  write("root/a/b/c.zarn", "pass\n");
  // Nothing imports `d`. It is here to show that reading the package body lists entries by their
  // presence in the directory.
  write("root/a/d.zarn");
  start("a.b.c\n");

  ASTDecl *c = import("a.b.c");
  ASSERT_FALSE(c->isErroneous()) << llvm::join(messages, "\n");
  EXPECT_EQ(nameOf(c), "c");
  ASTDecl *b = c->getParent();
  ASTDecl *a = b->getParent();
  EXPECT_EQ(nameOf(b), "b");
  EXPECT_EQ(nameOf(a), "a");
  // The parent is the top declaration, not the main module that the import is written in.
  EXPECT_EQ(a->getParent(), top);
  // The package body read the initializer, whose doc string the package
  // took, and made the directory's entries children.
  auto aOp = a->getOpAs<PackageOp>();
  ASSERT_TRUE(aOp.getDocStringAttr());
  EXPECT_TRUE(state->hasNestedModule(aOp, "__init__"));
  EXPECT_TRUE(state->hasNestedModule(aOp, "d"));
  EXPECT_EQ(a->getResolvedness(), DeclResolvedness::body);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ModuleImportTest, RelativePathsClimbPackages) {
  write("root/p/__init__.zarn");
  write("root/p/q/__init__.zarn");
  write("root/p/q/r.zarn");
  write("root/p/s.zarn");
  start("p.q\n. here\n.. here\n..s there\n.r\n... up\n");
  ASTDecl *q = import("p.q");
  ASSERT_FALSE(q->isErroneous());
  ASTDecl *p = q->getParent();
  auto qOp = q->getOpAs<PackageOp>();
  auto pOp = p->getOpAs<PackageOp>();

  // Only dots: the package reached.
  EXPECT_EQ(state->importModule(path("."), qOp, at(". here")), q);
  EXPECT_EQ(state->importModule(path(".."), qOp, at(".. here")), p);
  // Seen from `q`, one dot is `q` and two dots are `p`, so `s` is looked up in `p`.
  ASTDecl *s = state->importModule(path("..s"), qOp, at("..s there"));
  EXPECT_EQ(s->getParent(), p);
  EXPECT_EQ(nameOf(s), "s");
  ASTDecl *r = state->importModule(path(".r"), qOp, at(".r"));
  EXPECT_EQ(r->getParent(), q);
  EXPECT_THAT(messages, IsEmpty());

  // Three dots from p's child q lead above the top-level package p.
  ASTDecl *above = state->importModule(path("..."), qOp, at("... up"));
  EXPECT_TRUE(above->isErroneous());
  EXPECT_THAT(messages,
              ElementsAre("6:4: error: attempted relative import with no "
                          "known parent package"));
  (void)pOp;
}

struct DiagnosticCase {
  // Becomes the suffix of the test's name, so it must be unique in the suite and may hold only
  // letters, digits and underscores.
  const char *name;
  /// Files below the tree; a name ending in "/" is a directory.
  std::vector<const char *> files;
  const char *mainText;
  // Must occur literally in `mainText`, because `import` uses the same string as the path and as
  // the needle for its location.
  const char *importPath;
  // The complete list in order of reporting; an additional message fails the test as much as a
  // missing one.
  std::vector<std::string> expected;
};

class ImportDiagnosticTest
    : public ModuleImportTest,
      public ::testing::WithParamInterface<DiagnosticCase> {};

TEST_P(ImportDiagnosticTest, ReportsAtTheComponent) {
  const DiagnosticCase &test = GetParam();
  for (llvm::StringRef file : test.files) {
    if (file.ends_with("/"))
      mkdir(file);
    else
      write(file);
  }
  start(test.mainText);
  ASTDecl *decl = import(test.importPath);
  // A failed import returns a declaration that can be asked for its state, not null.
  EXPECT_TRUE(decl->isErroneous());
  EXPECT_EQ(messages, test.expected);
}

// The text "import " takes seven columns, so in "import a.b.c" the components stand in columns 8,
// 10 and 12. When `a` is missing, `b` draws a second error only if it is an intermediate
// component: "a.b.c" reports both, "a.b" just the first. When `b` is found but is a module, the
// error stands at `b`, though it names `c`. The note about moved library items needs `std` as the
// top-level package; neither `stdx` nor a `std` inside `p` triggers it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportDiagnosticTest,
    ::testing::Values(
        DiagnosticCase{"Missing",
                       {},
                       "import nowhere\n",
                       "nowhere",
                       {"1:8: error: unable to locate module 'nowhere'"}},
        DiagnosticCase{"ModuleIsNoPackage",
                       {"root/a/__init__.zarn", "root/a/b.zarn"},
                       "import a.b.c\n",
                       "a.b.c",
                       {"1:10: error: 'b' is a module, not a package; it has "
                        "no nested module or package 'c'"}},
        DiagnosticCase{"NothingBelowASourceModule",
                       {"root/a.zarn"},
                       "import a.b\n",
                       "a.b",
                       {"1:10: error: unable to locate module 'b'"}},
        DiagnosticCase{"MissingFirstOfThree",
                       {},
                       "import a.b.c\n",
                       "a.b.c",
                       {"1:8: error: unable to locate module 'a'",
                        "1:10: error: 'b' does not refer to a nested package"}},
        DiagnosticCase{"MissingFirstOfTwo",
                       {},
                       "import a.b\n",
                       "a.b",
                       {"1:8: error: unable to locate module 'a'"}},
        DiagnosticCase{"RelativeAtTheTop",
                       {},
                       "import .x\n",
                       ".x",
                       {"1:9: error: cannot import relative to a top-level "
                        "package"}},
        DiagnosticCase{"ItselfByName",
                       {},
                       "import main\n",
                       "main",
                       {"1:8: error: module 'main' cannot import itself"}},
        DiagnosticCase{"MovedStdlibModule",
                       {"root/std/__init__.zarn"},
                       "import std.runtime\n",
                       "std.runtime",
                       {"1:12: error: unable to locate module 'runtime'",
                        "1:12: note: many stdlib items recently moved to the "
                        "`qel` package, try `from qel.<module>`"}},
        DiagnosticCase{"OtherPackagesGetNoNote",
                       {"root/stdx/__init__.zarn"},
                       "import stdx.runtime\n",
                       "stdx.runtime",
                       {"1:13: error: unable to locate module 'runtime'"}},
        DiagnosticCase{"StdBelowAnotherPackageGetsNoNote",
                       {"root/p/__init__.zarn", "root/p/std/__init__.zarn"},
                       "import p.std.gpu\n",
                       "p.std.gpu",
                       {"1:14: error: unable to locate module 'gpu'"}},
        // Names that are no directory entry never leave the directory
        // searched, though "outside.zarn" lies one level up.
        DiagnosticCase{"ParentDirectoryIsNoName",
                       {"outside.zarn"},
                       "import ..|outside\n",
                       "..|outside",
                       {"1:8: error: unable to locate module '..'"}},
        DiagnosticCase{"EmptyIsNoName",
                       {"root/x.zarn"},
                       "import |x\n",
                       "|x",
                       {"1:8: error: unable to locate module ''"}},
        DiagnosticCase{"DotIsNoName",
                       {"root/x.zarn"},
                       "import .|x\n",
                       ".|x",
                       {"1:8: error: unable to locate module '.'"}},
        DiagnosticCase{"SlashIsNoName",
                       {"root/a/b.zarn"},
                       "import a/b\n",
                       "a/b",
                       {"1:8: error: unable to locate module 'a/b'"}}),
    [](const ::testing::TestParamInfo<DiagnosticCase> &info) {
      return std::string(info.param.name);
    });

TEST_F(ModuleImportTest, TwoDotsBelowATopLevelPackageHaveNoParent) {
  write("root/p/__init__.zarn");
  start("..x\n");
  // Calls `importModule` directly with an empty location, since "p" does not occur in the main
  // text and the `import` helper would fail to find it.
  auto p = state->importModule(path("p"), {}, {})->getOpAs<PackageOp>();
  ASSERT_TRUE(p);
  ASTDecl *failed = state->importModule(path("..x"), p, at("..x"));
  EXPECT_TRUE(failed->isErroneous());
  EXPECT_THAT(messages, ElementsAre("1:3: error: attempted relative import "
                                    "with no known parent package"));
}

TEST_F(ModuleImportTest, PortionsOfferingOneNameAreAmbiguous) {
  write("one/ns/x.zarn");
  write("two/ns/x.zarn");
  // Neither `ns` directory has an initializer, so both are portions of one namespace package. The
  // message lists the two files in the order of these roots.
  start("ns.x\n", {"one", "two"});
  EXPECT_TRUE(import("ns.x")->isErroneous());
  EXPECT_THAT(messages,
              ElementsAre("1:4: error: ambiguous import 'x': found '" +
                          tree.at("one/ns/x.zarn") + "', '" +
                          tree.at("two/ns/x.zarn") + "'"));
}

TEST_F(ModuleImportTest, APackageWhoseDirectoryWentHasNoChildren) {
  write("root/p/__init__.zarn");
  start("p.x\n");
  // This import has to precede the removal. It puts `p` in the cache while its directory exists,
  // and the later import of "p.x" gets past `p` to the point where the entries are needed.
  ASSERT_FALSE(state->importModule(path("p"), {}, {})->isErroneous());
  ASSERT_FALSE(llvm::sys::fs::remove_directories(tree.at("root/p")));
  EXPECT_TRUE(import("p.x")->isErroneous());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_THAT(messages[0],
              ::testing::EndsWith("error: unable to locate package directory"));
  EXPECT_EQ(messages[1], "1:3: error: unable to locate module 'x'");
}

TEST_F(ModuleImportTest, AParentThatCannotBeReadFailsItsChildren) {
  write("root/p/__init__.zarn");
  write("root/p/m.zarn");
  start("p.m\nx\n");
  ASTDecl *m = import("p.m");
  ASSERT_FALSE(m->isErroneous());
  // A package's entries wait to be read until their body is needed.
  EXPECT_FALSE(m->hasSourceText());
  // `m` is already known as a child of `p`, so deleting its file now makes the later reading fail,
  // not the search.
  ASSERT_FALSE(llvm::sys::fs::remove(tree.at("root/p/m.zarn")));
  // A module is the parent of a name only as a path's first component, or
  // for the callers that name the parent themselves.
  ModuleState *failed = state->importSubModuleStateImpl(
      "x", m, at("p.m"), at("x"), /*emitErrors=*/true);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->decl->isErroneous());
  EXPECT_TRUE(m->isErroneous());
  ASSERT_EQ(messages.size(), 2u) << llvm::join(messages, "\n");
  EXPECT_THAT(messages[0], ::testing::HasSubstr("unable to open module file"));
  EXPECT_EQ(messages[1], "2:1: error: failed to resolve parent package body");
}

TEST_F(ModuleImportTest, AFailureIsReportedOncePerPlaceUntilTheModuleIsFound) {
  start("late\nlate again\n");
  ASTDecl *first = import("late");
  EXPECT_TRUE(first->isErroneous());
  // The same place again: the placeholder comes back and no second message is added. The next line
  // uses another place, which does add one.
  EXPECT_EQ(import("late"), first);
  EXPECT_EQ(state->importModule(path("late"), {}, at("late again")), first);
  EXPECT_THAT(messages,
              ElementsAre("1:1: error: unable to locate module 'late'",
                          "2:1: error: unable to locate module "
                          "'late'"));
  // The placeholder is listed under its name in the parent.
  EXPECT_THAT(top->lookupInCurrentScope("late"), ElementsAre(first));

  // The placeholder does not settle the matter for good: once the file exists, importing the name
  // again from the same place succeeds.
  write("root/late.zarn");
  ASTDecl *found = import("late");
  EXPECT_FALSE(found->isErroneous());
  EXPECT_TRUE(found->getOpAs<FileModuleOp>());
  // Success retires the placeholder. Its module state is gone, the declaration is disabled, and
  // the parent's lookup no longer returns it.
  EXPECT_EQ(state->getModuleState(first), nullptr);
  EXPECT_TRUE(top->hasDisabledMembers());
  EXPECT_THAT(top->lookupInCurrentScope("late"), IsEmpty());
  EXPECT_EQ(messages.size(), 2u);
}

// Something in a module's place that is no regular file is named in the
// error, with what it is, at the import: at the top, in a source package and
// in a namespace's portion. A pipe is looked at, never opened, so nothing
// waits for a writer.
struct UnreadableEntry {
  // Starts with "root/", which the test strips by length, and its file is called `geo`, a name the
  // expected message spells out.
  const char *entry;
  // Selects what is created: "folder" and "pipe" are made directly, any other value becomes a
  // link, to a device for "device" and to a path that does not exist otherwise.
  const char *kind;
  const char *what;
};

class ModuleImportEntryTest
    : public ModuleImportTest,
      public ::testing::WithParamInterface<UnreadableEntry> {};

TEST_P(ModuleImportEntryTest, AnEntryInAModulesPlaceThatIsNoFileIsNamed) {
  const UnreadableEntry &c = GetParam();
  write("root/p/__init__.zarn");
  // Both parents are made for each case, so that an entry below `p` or `ns` has a directory to go
  // into.
  mkdir("root/ns");
  std::string path = tree.at(c.entry);
  // Held as a `StringRef` so that the comparisons below look at the characters and not at
  // pointers.
  llvm::StringRef kind = c.kind;
  if (kind == "folder")
    mkdir(c.entry);
  else if (kind == "pipe")
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  else
    ASSERT_FALSE(llvm::sys::fs::create_link(
        kind == "device" ? "/dev/zero" : tree.at("gone"), path));
  // "root/p/geo.zarn" is imported as "p.geo".
  std::string written =
      llvm::StringRef(c.entry).drop_front(5).rsplit('.').first.str();
  // The import path needs dots; with the slash kept, "p/geo" would be a single name that no
  // directory entry can have.
  std::replace(written.begin(), written.end(), '/', '.');
  start(written + "\n");
  EXPECT_TRUE(import(written)->isErroneous());
  bool isPackage = llvm::StringRef(c.entry).ends_with(".zarnc");
  // `geo` has three letters, so it starts at the length minus 2: column 1 for "geo", 3 for "p.geo"
  // and 4 for "ns.geo".
  std::string column = std::to_string(written.size() - 2);
  EXPECT_THAT(messages,
              ElementsAre("1:" + column +
                          ": error: unable to locate module 'geo': '" + path +
                          "' is " + c.what +
                          ", not a regular file; replace it with the "
                          "module's " +
                          (isPackage ? "package file" : "source file") +
                          " or remove it"));
}

// Links are judged by what they lead to: the one to a device is called "a device", and the one
// whose target is absent "a link to nothing".
INSTANTIATE_TEST_SUITE_P(
    Entries, ModuleImportEntryTest,
    ::testing::Values(
        UnreadableEntry{"root/geo.zarnc", "folder", "a folder"},
        UnreadableEntry{"root/geo.zarnc", "pipe", "a named pipe"},
        UnreadableEntry{"root/geo.zarn", "pipe", "a named pipe"},
        UnreadableEntry{"root/geo.zarnc", "dangling", "a link to nothing"},
        UnreadableEntry{"root/geo.zarn", "device", "a device"},
        UnreadableEntry{"root/p/geo.zarn", "folder", "a folder"},
        UnreadableEntry{"root/ns/geo.zarn", "pipe", "a named pipe"}));

// A regular file of the name in a later root is still found.
TEST_F(ModuleImportTest, AFileOfTheNameElsewhereIsFoundPastAPipe) {
  mkdir("one");
  ASSERT_EQ(::mkfifo(tree.at("one/geo.zarnc").c_str(), 0600), 0);
  write("two/geo.zarn", "pass\n");
  start("geo\n", {"one", "two"});
  ASTDecl *geo = import("geo");
  EXPECT_FALSE(geo->isErroneous());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ModuleImportTest, AFailedImportAbsorbsEverythingBelowIt) {
  start("a.b.c.d\n");
  // Four components give two messages: `a` is missing and `b` has no package to be found in, while
  // `c` and `d` are passed over in silence.
  EXPECT_TRUE(import("a.b.c.d")->isErroneous());
  EXPECT_THAT(messages,
              ElementsAre("1:1: error: unable to locate module 'a'",
                          "1:3: error: 'b' does not refer to a nested "
                          "package"));
}

TEST_F(ModuleImportTest, SilentImportsReportNothingAndLeaveNoPlaceholder) {
  write("root/p/__init__.zarn");
  write("root/p/there.zarn");
  start("p\n");
  ASTDecl *p = import("p");
  EXPECT_EQ(state->tryImportSubModule(p, "missing", at("p")), nullptr);
  // With `emitErrors` off, the failure is a null result. With it on, the caller gets the state of
  // an erroneous declaration, as in the test of the unreadable parent.
  EXPECT_EQ(state->importSubModuleStateImpl("missing", p, at("p"), at("p"),
                                            /*emitErrors=*/false),
            nullptr);
  EXPECT_FALSE(stateOf(p).errorModules);
  ASTDecl *there = state->tryImportSubModule(p, "there", at("p"));
  ASSERT_TRUE(there);
  EXPECT_EQ(there->getParent(), p);
  // The top declaration does not serve as a parent here: the result is null even for `p`, which
  // was imported above.
  EXPECT_EQ(state->tryImportSubModule(top, "p", at("p")), nullptr);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ModuleImportTest, SelfImportIsAllowedSilently) {
  start("main\n");
  ModuleState *root = state->getRootModuleState();
  // Without errors the cache hands out the main module's own state. The `ItselfByName` case covers
  // the same name with errors wanted.
  EXPECT_EQ(state->lookupModuleCache("main", top, *root, at("main"), at("main"),
                                     /*emitErrors=*/false),
            &stateOf(mainDecl));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ModuleImportTest, DisablingAPlaceholderNeedsNoResolvedness) {
  start("");
  // The declaration has a name and a parent but no operation behind it.
  ASTDecl *placeholder = state->getDeclResolver().addDecl(
      DeclValue(), {}, mlir::StringAttr::get(&context, "gone"), top, {}, {},
      -1);
  ASSERT_EQ(placeholder->getResolvedness(), DeclResolvedness::unparsed);
  // Disabling raises the declaration straight from `unparsed` to `body` and leaves a mark on its
  // parent.
  placeholder->markDisabled();
  EXPECT_EQ(placeholder->getResolvedness(), DeclResolvedness::body);
  EXPECT_TRUE(top->hasDisabledMembers());
}

TEST_F(ModuleImportTest, PlainImportsTellTheListenerWhatEachNameIs) {
  write("root/a/__init__.zarn");
  write("root/a/b.zarn");
  ::testing::NiceMock<MockListener> mock;
  listener = &mock;
  // A mocked function returning bool yields false by default, so interest has to be declared
  // explicitly.
  ON_CALL(mock, isInterestedInLoc).WillByDefault(::testing::Return(true));
  start("import a.b as c\nimport a.b\n");

  std::vector<std::string> reports;
  // Gives line and column together, as "2:10".
  auto column = [&](llvm::SMLoc loc) {
    return std::to_string(sourceMgr.getLineAndColumn(loc, mainId).first) + ":" +
           std::to_string(sourceMgr.getLineAndColumn(loc, mainId).second);
  };
  ON_CALL(mock, onModuleImport)
      .WillByDefault(
          [&](ASTDecl *decl, llvm::StringRef component, llvm::SMLoc loc) {
            reports.push_back("module " + component.str() + " " + column(loc) +
                              (decl->getOpAs<ImportOp>() ? " import" : ""));
          });
  ON_CALL(mock, onRef)
      .WillByDefault([&](llvm::ArrayRef<ASTDecl *> decls, llvm::StringRef name,
                         llvm::SMRange range) {
        ASSERT_EQ(decls.size(), 1u);
        reports.push_back("ref " + name.str() + " " + column(range.Start) +
                          " " + nameOf(decls.front()).str());
      });
  // `onImport` is overloaded. The typed matcher picks the version with one argument here, and the
  // two wildcards below pick the version with two.
  ON_CALL(mock, onImport(::testing::An<llvm::SMLoc>()))
      .WillByDefault(
          [&](llvm::SMLoc loc) { reports.push_back("path " + column(loc)); });
  // The getter yields the declaration that the component is looked up in, so the `b` of "a.b" is
  // reported as "in a".
  ON_CALL(mock, onImport(::testing::_, ::testing::_))
      .WillByDefault([&](ParserListener::DeclGetter getDecl, llvm::SMLoc loc) {
        reports.push_back("path " + column(loc) + " in " +
                          nameOf(getDecl()).str());
      });

  // The body of the main file is resolved here, not in `start`, which leaves room to install the
  // mock's actions in between.
  ASSERT_TRUE(
      state->getDeclResolver().resolve(mainDecl, DeclResolvedness::body, {}));
  EXPECT_THAT(messages, IsEmpty());
  // With "as" the modules are reported, with a chain its imports.
  EXPECT_THAT(reports, ElementsAre("path 1:8", "path 1:10 in a", "module a 1:8",
                                   "module b 1:10", "ref c 1:15 b", "path 2:8",
                                   "path 2:10 in a", "module a 2:8 import",
                                   "module b 2:10 import"));
}

} // namespace
