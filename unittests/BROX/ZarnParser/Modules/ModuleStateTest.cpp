//===- ModuleStateTest.cpp - The module tree of a run ---------------------===//

#include "FrontEndFixture.h"
#include "MockParserListener.h"

#include "BROX/ZarnParser/Modules/ModuleState.h"

#include "TestUtils/DebugOutputCapture.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/FileSystem.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Return;
using ModuleSpec = SharedState::ModuleSpec;
using ModuleState = SharedState::ModuleState;
using Kind = ModuleSpec::Kind;

namespace {

// Fixture for the tests of the module tree. GoogleTest builds a new object for each test, so the
// run, the recorded messages and the directory tree on disk start fresh, and a path such as
// p/a.zarn can be reused without one test seeing another's files.
class ModuleStateTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  // Writes under the temporary tree. A fatal failure here returns from this helper only, not from
  // the calling test; the test is still marked as failed.
  void write(llvm::StringRef relative, llvm::StringRef text = "") {
    ASSERT_NO_FATAL_FAILURE(tree.write(relative, text));
  }
  // create_directories returns an error code that converts to false on success, hence
  // ASSERT_FALSE. Missing parents are made too, so "r1/ns/x" needs no earlier call for r1 or ns.
  void mkdir(llvm::StringRef relative) {
    ASSERT_FALSE(llvm::sys::fs::create_directories(tree.at(relative)));
  }

  ModuleState &root() { return *state->getRootModuleState(); }
  // Only for declarations that have a state: the lookup yields null for others, such as the
  // fixture's file, and the result is dereferenced unchecked.
  ModuleState &stateOf(ASTDecl *decl) { return *state->getModuleState(decl); }

  /// The children of a state by name, each with its kind of state.
  std::vector<std::string> describeChildren(ModuleState &parent) {
    std::vector<std::string> result;
    for (auto &child : parent.nestedModules) {
      std::string text =
          llvm::cast<mlir::SymbolOpInterface>(child->decl->getOp())
              .getName()
              .str();
      // The order of the checks matters. A package is recognised by its operation first, so source
      // packages and namespaces both read "package"; of the rest, source text separates a module
      // already read from one that is only listed.
      if (child->decl->getOpAs<PackageOp>())
        text += " package";
      else if (child->decl->hasSourceText())
        text += " module";
      else
        text += " deferred";
      result.push_back(text);
    }
    return result;
  }

  ASTDecl *packageAt(llvm::StringRef relative, llvm::StringRef name) {
    return state->createPackage(tree.at(relative), name);
  }

  Q::Testing::ScopedTempDir tree{"module-tree"};
};

// The root state belongs to the top declaration and comes from no file, so it has neither spec nor
// source path. A null package also stands for the root, while the file declaration has no state of
// its own.
TEST_F(ModuleStateTest, InitializeMakesTheRootState) {
  ModuleState &rootState = root();
  EXPECT_EQ(rootState.decl, top);
  EXPECT_FALSE(rootState.spec);
  EXPECT_EQ(state->getModuleState(top), &rootState);
  EXPECT_EQ(state->getPackageModuleState(nullptr), &rootState);
  EXPECT_FALSE(state->getModuleSourcePath(top));
  EXPECT_FALSE(state->getModuleState(file));
}

TEST_F(ModuleStateTest, CreateModuleStartsAtTheFirstTokenAndTellsTheListener) {
  MockListener listener;
  state->setListener(&listener);
  auto buffer =
      llvm::MemoryBuffer::getMemBufferCopy("\n\n  # c\nx = 1\n", "/src/m.zarn");
  // The raw pointer is taken before the move, because the source manager then owns the buffer. The
  // buffer itself stays where it is, so the pointer remains good for the rest of the test.
  const llvm::MemoryBuffer *source = buffer.get();
  sourceMgr.AddNewSourceBuffer(std::move(buffer), {});
  // Two newlines, two spaces and "# c" with its newline take up offsets 0 to 7, so the first
  // token, x, is at offset 8. Blank lines and comments must not count as the module's start.
  const char *firstToken = source->getBufferStart() + 8;
  EXPECT_CALL(listener, isInterestedInLoc(_)).Times(0);
  EXPECT_CALL(listener,
              onModuleDecl(_, llvm::SMLoc::getFromPointer(firstToken)));

  ASTDecl *decl = state->createModule(
      "m", source, state->createLocation("/src/m.zarn", 1, 1));
  auto op = decl->getOpAs<FileModuleOp>();
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getSymName(), "m");
  EXPECT_EQ(op->getParentOp(), module->getOperation());
  EXPECT_EQ(decl->getParent(), top);
  EXPECT_EQ(decl->getLoc().getPointer(), firstToken);
  // The cursor stands one character past the start because the one-letter token x has already been
  // lexed.
  EXPECT_EQ(decl->getCursor().curPtr, firstToken + 1);
  EXPECT_EQ(decl->getEndPosition(), source->getBufferEnd());
  // Unlisted: the module is no member of the top-level scope.
  EXPECT_THAT(top->lookupInCurrentScope("m"), IsEmpty());
  EXPECT_EQ(state->getModuleSourcePath(decl), "/src/m.zarn");
  EXPECT_EQ(stateOf(decl).spec->kind, Kind::SourceModule);
  // Although scope lookup doesn't find the module, the state tree does: the root's map holds it by
  // name.
  EXPECT_EQ(root().nestedModuleMap.lookup(name("m")), &stateOf(decl));
  EXPECT_EQ(resolver->getDeclForTypeSymbolIfExists(decl->getSymbolRef()), decl);
}

// A source package lists a.zarn and its two subdirectories. The __init__.zarn is the package
// itself and no child, and b.zarnc and e.zarnpkg are left out.
TEST_F(ModuleStateTest, RegistersTheEntriesOfASourcePackage) {
  write("p/__init__.zarn");
  write("p/a.zarn");
  write("p/b.zarnc");
  write("p/c/__init__.zarn");
  mkdir("p/d");
  write("p/e.zarnpkg");
  ASTDecl *package = packageAt("p", "p");
  ModuleState &packageState = stateOf(package);
  auto packageOp = package->getOpAs<PackageOp>();
  ASSERT_TRUE(packageOp);
  EXPECT_EQ(state->getPackageModuleState(packageOp), &packageState);
  EXPECT_EQ(state->getModuleSourcePath(package), tree.at("p"));
  // The package's source path is its directory, but its operation is located in the __init__.zarn,
  // so a diagnostic on the package points at a real file.
  auto location = llvm::cast<mlir::FileLineColLoc>(packageOp->getLoc());
  EXPECT_EQ(location.getFilename(), tree.at("p/__init__.zarn"));
  EXPECT_EQ(location.getLine(), 1u);

  MockListener listener;
  state->setListener(&listener);
  // Registration reads no module.
  EXPECT_CALL(listener, onModuleDecl(_, _)).Times(0);
  state->registerSourcePackageChildren(package);
  // Children come out ordered by name. The directories c and d look alike here; the spec kinds
  // checked below tell them apart.
  EXPECT_THAT(describeChildren(packageState),
              ElementsAre("a deferred", "c package", "d package"));
  EXPECT_TRUE(state->hasNestedModule(packageOp, "a"));
  EXPECT_FALSE(state->hasNestedModule(packageOp, "b"));
  EXPECT_FALSE(state->hasNestedModule(packageOp, "__init__"));
  EXPECT_EQ(packageState.nestedModuleMap.lookup(name("c"))->spec->kind,
            Kind::SourcePackage);
  ModuleState *d = packageState.nestedModuleMap.lookup(name("d"));
  // A directory without __init__.zarn becomes a namespace. Found inside a source package, it
  // carries no components, unlike one reached through another namespace, and as no import asked
  // for it, its import location is invalid.
  EXPECT_EQ(d->spec->kind, Kind::Namespace);
  EXPECT_THAT(d->spec->components, IsEmpty());
  EXPECT_FALSE(d->importLoc.isValid());

  // The deferred module names its file at line 1, column 1.
  ModuleState *a = packageState.nestedModuleMap.lookup(name("a"));
  auto aLocation = llvm::cast<mlir::FileLineColLoc>(a->decl->getOp()->getLoc());
  EXPECT_EQ(aLocation.getFilename(), tree.at("p/a.zarn"));
  EXPECT_EQ(a->decl->getParent(), package);
  EXPECT_FALSE(a->decl->getLoc().isValid());

  // Once is enough; a second registration adds nothing.
  state->registerSourcePackageChildren(package);
  EXPECT_EQ(packageState.nestedModules.size(), 3u);
}

// In a source package a.zarnc is discarded before names are compared, so it can't shadow a.zarn.
// In a namespace directory it takes part: it beats a.zarn, and since precompiled files aren't
// listed, the name a vanishes from the children and only b remains.
TEST_F(ModuleStateTest, PrecompiledChildrenAreDroppedBeforeTheComparison) {
  write("p/__init__.zarn");
  write("p/a.zarn");
  write("p/a.zarnc");
  ASTDecl *package = packageAt("p", "p");
  state->registerSourcePackageChildren(package);
  EXPECT_THAT(describeChildren(stateOf(package)), ElementsAre("a deferred"));

  // Over a plain directory the precompiled file is kept and wins, and is
  // loaded only when imported.
  mkdir("plain");
  write("plain/a.zarn");
  write("plain/a.zarnc");
  write("plain/b.zarn");
  ModuleState &plain = state->createPackageState(
      ModuleSpec{"plain", tree.at("plain"), Kind::Namespace, {}}, root(),
      at(3));
  EXPECT_EQ(plain.importLoc, at(3));
  state->registerSourcePackageChildren(plain.decl);
  EXPECT_THAT(describeChildren(plain), ElementsAre("b deferred"));
}

// Both roots hold a part of ns, and each name is settled across the two. a.zarn exists in both, so
// neither is listed; x is a bare directory in r1 and a file in r2, and the file wins; sub is a
// bare directory in both and becomes one child; only.zarn has no rival.
TEST_F(ModuleStateTest, NamespacePortionsMergeAndConflictingNamesAreLeftOut) {
  write("r1/ns/a.zarn");
  write("r2/ns/a.zarn");
  mkdir("r1/ns/x");
  write("r2/ns/x.zarn");
  mkdir("r1/ns/sub");
  mkdir("r2/ns/sub");
  write("r2/ns/only.zarn");
  Q::BROX::CompilationOptions options =
      makeOptions(0, Q::BROX::CompilationOptions::DebugInfoLevel::None,
                  tree.at("r1") + "," + tree.at("r2"));
  // SetUp has already started a run without options. This start passes both roots, which the
  // lookup of ns depends on, so it must come before any use of the state.
  start(&options);
  std::optional<ModuleSpec> spec = state->resolveModulePath("ns", at(0));
  ASSERT_TRUE(spec && spec->isNamespace());
  ModuleState &ns = state->createPackageState(*spec, root(), at(0));
  state->registerSourcePackageChildren(ns.decl);
  EXPECT_THAT(describeChildren(ns),
              ElementsAre("only deferred", "sub package", "x deferred"));
  ModuleState *x = ns.nestedModuleMap.lookup(name("x"));
  EXPECT_EQ(*x->sourcePath(), tree.at("r2/ns/x.zarn"));
  ModuleState *sub = ns.nestedModuleMap.lookup(name("sub"));
  // The components record the dotted path from the search roots, which lets the portions of sub be
  // gathered again later: r1/ns/sub and r2/ns/sub, hence two.
  EXPECT_THAT(sub->spec->components, ElementsAre("ns", "sub"));
  EXPECT_EQ(state->collectNamespacePortions(*sub->spec, 1).size(), 2u);
}

// A link is followed only if its target lies strictly below the package that contains the link.
// This keeps the walk finite, since each step goes deeper into the real tree.
TEST_F(ModuleStateTest, APackageFollowsOnlyLinksThatLeadFurtherDown) {
  write("p/__init__.zarn");
  write("p/sub/__init__.zarn");
  write("p/sub/deeper/__init__.zarn");
  mkdir("p/other");
  write("outside/__init__.zarn");
  const struct {
    const char *link;
    const char *target;
  } links[] = {
      {"p/self", "p"},             // a loop through the package itself
      {"p/loop", "."},             // a loop through its parent
      {"p/out", "outside"},        // out of the package
      {"p/sub/across", "p/other"}, // a sibling, which could link back
      {"p/down", "p/sub/deeper"},  // below: a second name for a part
  };
  for (const auto &link : links)
    ASSERT_FALSE(
        llvm::sys::fs::create_link(tree.at(link.target), tree.at(link.link)));
  ASTDecl *package = packageAt("p", "p");
  state->registerSourcePackageChildren(package);
  // Of the links in p only down survives, because p/sub/deeper is below p. The entries other and
  // sub are real directories.
  EXPECT_THAT(describeChildren(stateOf(package)),
              ElementsAre("down package", "other package", "sub package"));
  ModuleState &sub = *stateOf(package).nestedModuleMap.lookup(name("sub"));
  // across points to p/other, which is inside p but not below p/sub, the package holding the link.
  // The rule is applied to the nearest package, not the outermost.
  state->registerSourcePackageChildren(sub.decl);
  EXPECT_THAT(describeChildren(sub), ElementsAre("deeper package"));

  // An import by name keeps to the same rule.
  for (const char *skipped : {"self", "loop", "out"}) {
    SCOPED_TRACE(skipped);
    // With emitErrors off, a refused link shows only as a null result.
    ModuleState *found = state->importSubModuleStateImpl(
        skipped, package, at(0), at(0), /*emitErrors=*/false);
    EXPECT_EQ(found, nullptr);
  }
  EXPECT_EQ(state->importSubModuleStateImpl("across", sub.decl, at(0), at(0),
                                            /*emitErrors=*/false),
            nullptr);
}

// Registration must not replace a child that an import already made, as others may hold its state.
// Here a keeps its source text and its address, and only b is added as deferred.
TEST_F(ModuleStateTest, AChildImportedBeforeRegistrationIsKept) {
  write("p/__init__.zarn");
  write("p/a.zarn");
  write("p/b.zarn");
  ASTDecl *package = packageAt("p", "p");
  auto buffer =
      llvm::MemoryBuffer::getMemBufferCopy("pass\n", tree.at("p/a.zarn"));
  const llvm::MemoryBuffer *source = buffer.get();
  sourceMgr.AddNewSourceBuffer(std::move(buffer), {});
  ModuleState &a = state->createModuleState(
      name("a"), source, stateOf(package), state->createLocation("a", 1, 1),
      ModuleSpec{"a", tree.at("p/a.zarn"), Kind::SourceModule, {}});
  state->registerSourcePackageChildren(package);
  EXPECT_THAT(describeChildren(stateOf(package)),
              ElementsAre("a module", "b deferred"));
  EXPECT_EQ(stateOf(package).nestedModuleMap.lookup(name("a")), &a);
}

// The files are written in the order b, ab, a, so the expected order can't be that of creation. A
// name sorts before a longer one it begins: a, ab, b.
TEST_F(ModuleStateTest, NestedModuleDeclsComeByName) {
  write("p/__init__.zarn");
  write("p/b.zarn");
  write("p/ab.zarn");
  write("p/a.zarn");
  ASTDecl *package = packageAt("p", "p");
  state->registerSourcePackageChildren(package);
  std::vector<std::string> names;
  for (ASTDecl *decl :
       state->getNestedModuleDecls(package->getOpAs<PackageOp>()))
    names.push_back(
        llvm::cast<mlir::SymbolOpInterface>(decl->getOp()).getName().str());
  EXPECT_THAT(names, ElementsAre("a", "ab", "b"));
  // The null package is the root.
  EXPECT_THAT(state->getNestedModuleDecls({}), ElementsAre(package));
  // This package operation is created directly, without going through the shared state, so no
  // module state belongs to it. Queries on it give an empty list and false instead of stopping.
  mlir::OpBuilder builder = endOf(file);
  auto stateless =
      PackageOp::create(builder, builder.getUnknownLoc(), name("stateless"));
  EXPECT_THAT(state->getNestedModuleDecls(stateless), IsEmpty());
  EXPECT_FALSE(state->hasNestedModule(stateless, "a"));
}

// Registration records only names and paths; opening the file waits for materialization. That is
// why an unreadable file goes unnoticed until someone needs the module.
TEST_F(ModuleStateTest, ADeferredModuleIsReadWhenMaterialized) {
  write("p/__init__.zarn");
  write("p/a.zarn", "\n  \nfoo\n");
  write("p/gone.zarn");
  ASTDecl *package = packageAt("p", "p");
  state->registerSourcePackageChildren(package);
  ModuleState &packageState = stateOf(package);
  ASTDecl *a = packageState.nestedModuleMap.lookup(name("a"))->decl;
  ASTDecl *gone = packageState.nestedModuleMap.lookup(name("gone"))->decl;

  MockListener listener;
  state->setListener(&listener);
  ASTDecl *told = nullptr;
  // The expectation names a itself: loading fills in the existing declaration, so pointers taken
  // before it stay valid. WillOnce also makes a second notification from the repeated call below
  // fail the test.
  EXPECT_CALL(listener, onModuleDecl(a, _))
      .WillOnce([&](ASTDecl *decl, llvm::SMLoc) { told = decl; });
  ASSERT_TRUE(mlir::succeeded(state->materializeDeferredModule(a, at(0))));
  EXPECT_EQ(told, a);
  ASSERT_TRUE(a->hasSourceText());
  // The newline, two spaces and second newline are skipped, so the module's location is offset 4,
  // where foo begins.
  EXPECT_EQ(llvm::StringRef(a->getLoc().getPointer(), 3), "foo");
  EXPECT_THAT(state->getIncludedFiles(), ElementsAre(tree.at("p/a.zarn")));
  // Loaded once: a second call reads nothing.
  ASSERT_TRUE(mlir::succeeded(state->materializeDeferredModule(a, at(0))));
  EXPECT_EQ(state->getIncludedFiles().size(), 1u);

  // The file is deleted only after registration has listed it, so the failure has to surface in
  // the materialize call. The declaration then stays deferred, without source text.
  ASSERT_FALSE(llvm::sys::fs::remove(tree.at("p/gone.zarn")));
  EXPECT_TRUE(mlir::failed(state->materializeDeferredModule(gone, at(0))));
  EXPECT_THAT(messages, ElementsAre("unable to open module file '" +
                                    tree.at("p/gone.zarn") +
                                    "': No such file or directory"));
  EXPECT_FALSE(gone->hasSourceText());

  // Declarations without a state, or with text already, need nothing.
  EXPECT_TRUE(mlir::succeeded(state->materializeDeferredModule(file, at(0))));
  EXPECT_TRUE(
      mlir::succeeded(state->materializeDeferredModule(package, at(0))));
}

TEST_F(ModuleStateTest, OpenModuleFileReusesBuffersLoadedBeforeTheRun) {
  // The fixture's buffer was in the source manager when the run began.
  const llvm::MemoryBuffer *buffer = state->openModuleFile("t.zarn", at(0));
  // Source manager buffers are numbered from 1, so this is the first one added. Because it was
  // reused and not read by this run, it isn't counted among the included files; a failed open
  // isn't either.
  EXPECT_EQ(buffer, sourceMgr.getMemoryBuffer(1));
  EXPECT_THAT(state->getIncludedFiles(), IsEmpty());
  EXPECT_EQ(state->openModuleFile(tree.at("missing.zarn"), at(0)), nullptr);
  EXPECT_THAT(state->getIncludedFiles(), IsEmpty());
  // What kept the file from being read comes with the failure.
  std::string reason;
  EXPECT_EQ(state->openModuleFile(tree.at("missing.zarn"), at(0), &reason),
            nullptr);
  EXPECT_EQ(reason, "No such file or directory");
  // Writing a file beneath it makes folder.zarn a directory with a module's extension, so the name
  // alone doesn't decide what can be opened.
  write("folder.zarn/inside");
  // reason still holds the text of the previous failure, so the check below also shows that it is
  // replaced and not appended to.
  EXPECT_EQ(state->openModuleFile(tree.at("folder.zarn"), at(0), &reason),
            nullptr);
  EXPECT_EQ(reason, "it is a folder, not a source file");
}

// A mount path joins the names from just below the starting state down to the target, leaving out
// the start's own name. From the root z is x.y.z, from x it is y.z, and from a state to itself the
// path is empty.
TEST_F(ModuleStateTest, MountPathsFollowTheNamedChildren) {
  write("x/__init__.zarn");
  write("x/y/__init__.zarn");
  write("x/y/z.zarn");
  ASTDecl *x = packageAt("x", "x");
  state->registerSourcePackageChildren(x);
  ModuleState *y = stateOf(x).nestedModuleMap.lookup(name("y"));
  // y gets its own registration so that z is in its map for the lookup that follows.
  state->registerSourcePackageChildren(y->decl);
  ModuleState *z = y->nestedModuleMap.lookup(name("z"));
  ASSERT_TRUE(z);
  EXPECT_EQ(state->moduleMountPath(root(), *z), "x.y.z");
  EXPECT_EQ(state->moduleMountPath(stateOf(x), *z), "y.z");
  EXPECT_EQ(state->moduleMountPath(root(), root()), "");
  // This state is built by hand and hangs under no parent, so no chain leads to it from the root
  // and the path is empty.
  ModuleState outside(file, std::nullopt);
  EXPECT_EQ(state->moduleMountPath(root(), outside), "");

  // The capture has to exist before dump runs. The dump shows the children of x but not x itself;
  // a child with children opens a bracketed list, indented by two spaces per level.
  Q::Testing::DebugOutputCapture capture("zarn-parser");
  stateOf(x).dump(0);
  EXPECT_EQ(capture.take(), "\"y\" [\n  \"z\",\n],\n");
}

// Lookup by name and lookup by declaration differ here. The root's name map keeps the first p, yet
// the second package still has its own state, found through its declaration.
TEST_F(ModuleStateTest, TwoPackagesOfOneNameBothExistAndTheFirstKeepsIt) {
  write("p/__init__.zarn");
  write("q/p/__init__.zarn");
  ASTDecl *first = packageAt("p", "p");
  ASTDecl *second = packageAt("q/p", "p");
  EXPECT_NE(first, second);
  EXPECT_EQ(root().nestedModuleMap.lookup(name("p"))->decl, first);
  EXPECT_EQ(state->getModuleState(second)->decl, second);
  // The second operation's symbol was made unique.
  EXPECT_EQ(llvm::cast<mlir::SymbolOpInterface>(second->getOp()).getName(),
            "p_0");
}

// Reports are keyed by location, states by name. The call at 10 gives the message and its note,
// the one at 20 a second message, and the repeat at 10 is silent; all three return the same state.
TEST_F(ModuleStateTest, AFailedImportIsReportedOncePerLocation) {
  write("p/__init__.zarn");
  ASTDecl *package = packageAt("p", "p");
  ModuleState &first = state->createErrorModuleState(
      at(10), name("missing"), package, "unable to locate module 'missing'",
      /*unlisted=*/false, "searched here");
  ModuleState &second = state->createErrorModuleState(
      at(20), name("missing"), package, "second message", false);
  ModuleState &again = state->createErrorModuleState(
      at(10), name("missing"), package, "not reported", false);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(&first, &again);
  EXPECT_THAT(messages, ElementsAre("unable to locate module 'missing'",
                                    "searched here", "second message"));
  EXPECT_TRUE(first.decl->isErroneous());
  EXPECT_FALSE(first.spec);
  EXPECT_EQ(state->getModuleState(first.decl), &first);
  package->setResolvedness(DeclResolvedness::body);
  EXPECT_THAT(package->lookupInCurrentScope("missing"),
              ElementsAre(first.decl));
  // Error states are no children: the module cache never finds them.
  EXPECT_FALSE(stateOf(package).nestedModuleMap.contains(name("missing")));
  EXPECT_THAT(state->getNestedModuleDecls(package->getOpAs<PackageOp>()),
              IsEmpty());

  // A parent without a state files the error under the root.
  ModuleState &underRoot = state->createErrorModuleState(
      at(30), name("gone"), file, "gone", /*unlisted=*/true);
  ASSERT_TRUE(root().errorModules);
  EXPECT_EQ(root().errorModules->at(name("gone")).get(), &underRoot);
  EXPECT_THAT(file->lookupInCurrentScope("gone"), IsEmpty());
}

// A package state takes only package-like kinds, and a deferred state refuses a namespace, which
// has no single file to read later. EXPECT_DEATH runs each call in a child process, so the state
// of this one is untouched.
TEST_F(ModuleStateTest, StatesOfTheWrongKindStopTheProcess) {
  EXPECT_DEATH(
      state->createPackageState(
          ModuleSpec{"m", "/m.zarn", Kind::SourceModule, {}}, root(), {}),
      "Invalid package kind");
  EXPECT_DEATH(state->createDeferredModuleState(
                   ModuleSpec{"d", "/d", Kind::Namespace, {}}, root()),
               "Invalid module state");
}

// An unregistered buffer has no wrapped name, and registering the same buffer again overwrites the
// earlier name.
TEST_F(ModuleStateTest, WrapperBuffersNameTheSourceTheyWrap) {
  EXPECT_FALSE(state->getWrappedIdentifier(1));
  state->registerWrapperBuffer(1, "cell-1");
  state->registerWrapperBuffer(1, "cell-2");
  EXPECT_EQ(state->getWrappedIdentifier(1), "cell-2");
}

// Destroying a state that owns a lazy bytecode reader must discard operations still unread. MLIR's
// reader expects none to be pending when it is destroyed, and reading them at that point would be
// wasted work.
TEST_F(ModuleStateTest, APackageReaderLeavesWhatWasNeverReadUnread) {
  mlir::OwningOpRef<mlir::ModuleOp> written =
      mlir::parseSourceString<mlir::ModuleOp>(
          "module { module @lazy { module @deeper {} } }", &context);
  ASSERT_TRUE(written);
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  ASSERT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(*written, os)));
  // getMemBuffer doesn't copy, so bytes must outlive the reader. Bytecode may contain any byte and
  // needs no terminating null, so that check is turned off.
  auto buffer =
      llvm::MemoryBuffer::getMemBuffer(bytes, "package.zarnc",
                                       /*RequiresNullTerminator=*/false);
  mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
  auto reader = std::make_unique<mlir::BytecodeReader>(
      buffer->getMemBufferRef(), config, /*lazyLoad=*/true);
  mlir::Block block;
  ASSERT_TRUE(mlir::succeeded(reader->readTopLevel(&block)));
  auto outer = llvm::cast<mlir::ModuleOp>(block.front());
  // The outer module can itself be lazy. Its body must be read for @lazy to appear in it, while
  // @lazy stays unread, as the assertion further down confirms.
  if (reader->isMaterializable(outer))
    ASSERT_TRUE(mlir::succeeded(reader->materialize(outer)));
  ASSERT_EQ(outer.getBody()->getOperations().size(), 1u);
  mlir::Operation *lazy = &outer.getBody()->front();
  ASSERT_TRUE(reader->isMaterializable(lazy));

  {
    // The inner scope ends the state's life, and with it the reader's, before the final check. The
    // block is declared outside, so outer can still be inspected afterwards.
    ModuleState packageState(
        file, ModuleSpec{"package", "package.zarnc", Kind::BinaryPackage, {}});
    packageState.bytecodeReader = std::move(reader);
    // A precompiled package has a path in its spec but no source path.
    EXPECT_FALSE(packageState.sourcePath());
  }
  // The unread operation is gone rather than read now.
  EXPECT_TRUE(outer.getBody()->empty());
}

using ModuleStateDeathTest = FrontEndTest;

// This fixture alias uses the base class directly, so no start() comes from ModuleStateTest's
// SetUp. The shared state is only constructed, and createPackage must stop with a clear message
// before touching a root that doesn't exist.
TEST_F(ModuleStateDeathTest, EntryPointsNeedAnInitializedState) {
  ParserConfig config;
  config.context = &context;
  TestSharedState uninitialized(sourceMgr, config);
  EXPECT_DEATH(uninitialized.createPackage("/p", "p"), "not initialized");
}

} // namespace
