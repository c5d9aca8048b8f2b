//===- DeclImportsTest.cpp - Aliasing into scopes and import binding ------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Modules/ModuleSearch.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Drives the resolver's aliasing and import binding on declarations built by hand rather than from
// source text. A test calls start(), makes records under `file` and under a second module, passes
// them to the aliasing, conflict or wildcard functions, and then reads back the name table of
// `file`, the flags on the records and the collected `messages`. Aliasing lists the same record in
// another scope, except that an unresolved import gets a new record there, so the tests compare
// identity and parent as well as names. Functions and extensions from the helpers start out
// unlisted, and a test attaches those that must already be in the table.
class DeclImportsTest : public FrontEndTest {
protected:
  /// A function of `signature` (a function type in `!lit.fn` syntax) in
  /// `owner`, whose record is not listed anywhere.
  ASTDecl *makeFn(llvm::StringRef symName, llvm::StringRef signature,
                  ASTDecl *owner) {
    // The signature is spliced into the text of a generator type and parsed, so `(i64) -> ()`
    // becomes `!brox.generator<<>!lit.fn<(i64) -> ()> metadata #brox.pog_list<[]>>`. Text that
    // does not parse yields a null type, which llvm::cast does not accept, so callers must pass a
    // well-formed function type.
    auto generator = llvm::cast<Q::BROX::FuncTypeGeneratorType>(
        mlir::parseType(("!brox.generator<<>!lit.fn<" + signature +
                         "> metadata #brox.pog_list<[]>>")
                            .str(),
                        &context));
    mlir::OpBuilder builder = endOf(owner);
    auto op = FnOp::create(builder, builder.getUnknownLoc(), name(symName),
                           name(symName), generator);
    // Leaving the record unlisted lets a test choose its role: attached with
    // attachDeclToParentNameTable it is the existing overload, and passed straight to an aliasing
    // call it is the newcomer.
    return resolver->createUnlistedDecl(op.getOperation(), at(8), owner, {}, {},
                                        -1);
  }
  ASTDecl *makeExtension(llvm::StringRef target, ASTDecl *owner) {
    mlir::OpBuilder builder = endOf(owner);
    // The operation's own name comes from the target, `S_ext` for `S`. It is separate from the key
    // a test lists the record under, such as `S`, `extension:` or `extension:S`.
    auto op = ExtensionDeclOp::create(builder, builder.getUnknownLoc(),
                                      (target + "_ext").str(), target);
    return resolver->createUnlistedDecl(op.getOperation(), at(9), owner, {}, {},
                                        -1);
  }
  /// A second module below the top level, to alias from.
  ASTDecl *addModule(llvm::StringRef moduleName) {
    mlir::OpBuilder builder = endOf(top);
    auto op = FileModuleOp::create(builder, builder.getUnknownLoc(),
                                   builder.getStringAttr(moduleName));
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(1),
                                      name(moduleName), top, {}, {}, -1);
    // There is no source behind this module, so it is marked as resolved down to its body, and
    // what a test puts into it is its whole content.
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
};

TEST_F(DeclImportsTest, ImportPathsPrintDotted) {
  // A path prints as one full stop per relative level, then the components joined by full stops:
  // level 2 with `a` and `b` gives `..` followed by `a.b`. Without components just the leading
  // dots remain, so level 3 gives `...` and level 0 gives an empty string.
  const struct {
    uint32_t level;
    std::vector<llvm::StringRef> components;
    const char *dotted;
  } cases[] = {
      {0, {"a", "b"}, "a.b"},   {1, {"x"}, ".x"}, {3, {}, "..."},
      {2, {"a", "b"}, "..a.b"}, {0, {}, ""},
  };
  for (const auto &c : cases) {
    SharedState::ImportPath path;
    path.relativeLevel = c.level;
    path.components.append(c.components.begin(), c.components.end());
    EXPECT_EQ(path.toDottedString(), c.dotted);
  }
}

TEST_F(DeclImportsTest, AbsoluteModuleNames) {
  start();
  ImportPathAttr main = resolver->getAbsoluteModuleName(file);
  ASSERT_TRUE(main);
  EXPECT_EQ(main.getRelativeLevel(), 0u);
  EXPECT_THAT(main.getComponents(), ElementsAre(name("main")));
  ASTDecl *s = addStruct("S", file);
  // The name of a nested declaration is added after that of its module, so struct `S` in `main`
  // gives the two components `main` and `S`.
  ImportPathAttr nested = resolver->getAbsoluteModuleName(s);
  ASSERT_TRUE(nested);
  EXPECT_THAT(nested.getComponents(), ElementsAre(name("main"), name("S")));
  // A value has no absolute module name. The result is a null attribute, not the path of the
  // enclosing module, so callers have to test it before use.
  EXPECT_FALSE(
      resolver->getAbsoluteModuleName(addValue("v", intValue(1), file)));
}

//===----------------------------------------------------------------------===//
// Plain aliasing
//===----------------------------------------------------------------------===//

// A function aliased into a scope that lists functions of its name joins
// the overload set only when its written argument types or parameter types
// differ from every listed one; results and conventions do not count.
TEST_F(DeclImportsTest, FunctionsJoinOverloadSetsBySignature) {
  // The last row differs in its result type alone, `()` against `i1`, and so counts as a
  // redefinition. The second and third rows differ in an argument type and in the number of
  // arguments, and either is enough to join.
  const struct {
    const char *listed;
    const char *aliased;
    bool joins;
  } cases[] = {
      {"() -> ()", "() -> ()", false},
      {"(i64) -> ()", "(i32) -> ()", true},
      {"(i64) -> ()", "(i64, i64) -> ()", true},
      {"(i64) -> ()", "(i64) -> i1", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.listed) + " / " + c.aliased);
    start();
    ASTDecl *other = addModule("other");
    ASTDecl *listed = makeFn("f", c.listed, file);
    // makeFn leaves the function out of the table, so without this step the name would be free and
    // the alias would succeed in all four rows.
    resolver->attachDeclToParentNameTable(listed, name("f"));
    ASTDecl *aliased = makeFn("f", c.aliased, other);
    EXPECT_EQ(
        mlir::succeeded(resolver->aliasDecls(aliased, name("f"), at(12), file)),
        c.joins);
    if (c.joins) {
      EXPECT_THAT(file->lookupInCurrentScope("f"),
                  ElementsAre(listed, aliased));
      EXPECT_THAT(messages, IsEmpty());
    } else {
      EXPECT_THAT(file->lookupInCurrentScope("f"), ElementsAre(listed));
      // The report and the error flag fall on the function that was listed first. The refused one
      // stays unmarked, since it is still a valid declaration in its own module.
      EXPECT_THAT(messages, ElementsAre("invalid redefinition of 'f'",
                                        "previous definition here"));
      EXPECT_TRUE(listed->isErroneous());
      EXPECT_FALSE(aliased->isErroneous());
    }
    // The loop calls start() again for the next row, so the members it fills are emptied first.
    // Messages left over would fail the next row's exact match, and old buffers would stay in the
    // source manager.
    state.reset();
    module = nullptr;
    messages.clear();
    sourceMgr = llvm::SourceMgr();
  }
}

TEST_F(DeclImportsTest, AliasingMergesAndConflicts) {
  start();
  ASTDecl *other = addModule("other");
  // Into a free name: listed as given.
  ASTDecl *value = addValue("v", intValue(1), other);
  ASSERT_TRUE(
      mlir::succeeded(resolver->aliasDecls(value, name("v"), at(0), file)));
  EXPECT_THAT(file->lookupInCurrentScope("v"), ElementsAre(value));
  // Being listed in `file` does not move the record: its parent is still the module that declares
  // it.
  EXPECT_EQ(value->getParent(), other);
  // A struct joins extensions; aliased again, it is listed once.
  ASTDecl *ext = makeExtension("S", file);
  // The extension is attached under the plain name `S`, so that the struct aliased below meets it
  // under the same key.
  resolver->attachDeclToParentNameTable(ext, name("S"));
  ASTDecl *s = addStruct("S", other);
  ASSERT_TRUE(mlir::succeeded(resolver->aliasDecls(s, name("S"), at(0), file)));
  // Aliasing a record that the scope already lists under that name succeeds and changes nothing,
  // which is why the lookup below finds two entries and not three.
  ASSERT_TRUE(mlir::succeeded(resolver->aliasDecls(s, name("S"), at(0), file)));
  EXPECT_THAT(file->lookupInCurrentScope("S"), ElementsAre(ext, s));
  EXPECT_THAT(messages, IsEmpty());

  // Without reports nothing is said and nothing marked.
  ASTDecl *value2 = addValue("w", intValue(2), other);
  // `v` is already taken by `value`, so this fails just like the aliasDecls call after it. The
  // difference is that no diagnostic is issued and `value` is not marked erroneous, which lets a
  // caller probe for a clash without side effects.
  EXPECT_TRUE(
      mlir::failed(resolver->tryAliasDecls(value2, name("v"), at(0), file)));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_FALSE(value->isErroneous());
  EXPECT_TRUE(
      mlir::failed(resolver->aliasDecls(value2, name("v"), at(0), file)));
  EXPECT_THAT(messages, ElementsAre("invalid redefinition of 'v'",
                                    "previous definition here"));
  EXPECT_TRUE(value->isErroneous());
  EXPECT_FALSE(value2->isErroneous());
}

// The same-signature test meets a record that is no function, or a listed
// function whose signature fails: the overload is refused with the usual
// report, never a stop.
TEST_F(DeclImportsTest, OverloadsBlockedByNonFunctionsAndFailures) {
  start();
  ASTDecl *other = addModule("other");
  ASTDecl *listed = makeFn("f", "(i64) -> ()", file);
  resolver->attachDeclToParentNameTable(listed, name("f"));
  ASTDecl *differs = makeFn("f", "(i32) -> ()", other);
  ASTDecl *value = addValue("f", intValue(1), other);
  // The two are passed as one batch. `differs` takes `i32` where the listed function takes `i64`
  // and could join by itself, but `value` is no function and blocks the batch. The lookup below
  // shows that `differs` was not listed either, so a refused batch leaves no partial result.
  ASTDecl *decls[] = {differs, value};
  EXPECT_TRUE(
      mlir::failed(resolver->aliasDecls(decls, name("f"), at(0), file)));
  EXPECT_THAT(messages, ElementsAre("invalid redefinition of 'f'",
                                    "previous definition here"));
  EXPECT_THAT(file->lookupInCurrentScope("f"), ElementsAre(listed));

  messages.clear();
  ASTDecl *g = makeFn("g", "(i64) -> ()", file);
  resolver->attachDeclToParentNameTable(g, name("g"));
  // With `g` in this set its signature fails to resolve, so the `i64` against `i32` difference
  // that would normally let `otherG` join cannot be established.
  resolver->failing.insert(g);
  ASTDecl *otherG = makeFn("g", "(i32) -> ()", other);
  EXPECT_TRUE(
      mlir::failed(resolver->aliasDecls(otherG, name("g"), at(0), file)));
  EXPECT_THAT(messages, ElementsAre("invalid redefinition of 'g'",
                                    "previous definition here"));
}

//===----------------------------------------------------------------------===//
// Binding what an import found
//===----------------------------------------------------------------------===//

TEST_F(DeclImportsTest, AFoundDeclarationReplacesItsPlaceholder) {
  start();
  ASTDecl *other = addModule("other");
  ASTDecl *placeholder = addImport("x", "other", file);
  ASTDecl *found = addFn("x", other);
  // The path `other` is the one the placeholder was made with. That marks `found` as the outcome
  // of this very import, so it takes the placeholder's place instead of clashing with it under the
  // name `x`.
  ASSERT_TRUE(mlir::succeeded(resolver->aliasDeclsImpl(
      found, name("x"), at(0), file, /*report=*/true, path("other"), name("x"),
      /*mergeSingleNamespace=*/false)));
  EXPECT_THAT(file->lookupInCurrentScope("x"), ElementsAre(found));
  // The placeholder leaves the table but still exists as a record, so it is moved on to its body
  // without an error and is not pending any more.
  EXPECT_EQ(placeholder->getResolvedness(), DeclResolvedness::body);
  EXPECT_FALSE(placeholder->isErroneous());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DeclImportsTest, WhatAScopeDeclaresShadowsWildcardImports) {
  start();
  ASTDecl *other = addModule("other");
  ASTDecl *own = addFn("f", file);
  ASTDecl *imported = addFn("f", other);
  // `file` has no placeholder for this import, so its own `f` simply wins. The call still reports
  // success and says nothing, because being shadowed is not an error for the importer.
  ASSERT_TRUE(mlir::succeeded(
      resolver->aliasDeclsImpl(imported, name("f"), at(0), file, true,
                               path("other"), name("f"), false)));
  EXPECT_THAT(file->lookupInCurrentScope("f"), ElementsAre(own));
  // Extensions may join what the scope lists when merging is asked for.
  ASTDecl *ext = makeExtension("S", file);
  resolver->attachDeclToParentNameTable(ext, name("extension:"));
  ASTDecl *importedExt = makeExtension("T", other);
  // The names of the two extensions' targets differ, `S` and `T`, yet both live under the shared
  // key `extension:`. With the merge flag set the imported one is added after the one already
  // there instead of being shadowed by it.
  ASSERT_TRUE(mlir::succeeded(resolver->aliasDeclsImpl(
      importedExt, name("extension:"), at(0), file, true, path("other"),
      name("extension:"), /*mergeSingleNamespace=*/true)));
  EXPECT_THAT(file->lookupInCurrentScope("extension:"),
              ElementsAre(ext, importedExt));
  EXPECT_THAT(messages, IsEmpty());
}

// A placeholder aliased elsewhere becomes an import of that scope, unless
// the scope lists the name already.
TEST_F(DeclImportsTest, UnresolvedImportsAliasAsImportsOfTheScope) {
  start();
  ASTDecl *other = addModule("other");
  ASTDecl *placeholder = addImport("y", "m", other);
  ASSERT_TRUE(mlir::succeeded(
      resolver->aliasDecls(placeholder, name("y"), at(0), file)));
  llvm::ArrayRef<ASTDecl *> listed = file->lookupInCurrentScope("y");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_NE(listed.front(), placeholder);
  // The new record shares the operation of the old one but belongs to `file` and starts out
  // unparsed, so it can be resolved later in that scope while the original keeps its place in
  // `other`.
  EXPECT_EQ(listed.front()->getOp(), placeholder->getOp());
  EXPECT_EQ(listed.front()->getParent(), file);
  EXPECT_EQ(listed.front()->getResolvedness(), DeclResolvedness::unparsed);

  ASTDecl *taken = addValue("z", intValue(1), file);
  ASTDecl *another = addImport("z", "m", other);
  // The call succeeds although nothing is listed: a name the scope already has takes precedence
  // over an import that is still unresolved.
  ASSERT_TRUE(
      mlir::succeeded(resolver->aliasDecls(another, name("z"), at(0), file)));
  EXPECT_THAT(file->lookupInCurrentScope("z"), ElementsAre(taken));
}

// Two imports of x from different modules: the first binds, the second
// brings something else and is ambiguous, or the same record and is not.
TEST_F(DeclImportsTest, ImportsOfOneNameThatDisagreeAreAmbiguous) {
  start();
  ASTDecl *other = addModule("other");
  ASTDecl *fromM = addImport("x", "m", file);
  ASTDecl *fromO = addImport("x", "o", file);
  ASTDecl *fromP = addImport("x", "p", file);
  // Placeholders of one name can stand side by side, in the order they were added. Whether they
  // clash is decided once they are bound.
  ASSERT_THAT(file->lookupInCurrentScope("x"),
              ElementsAre(fromM, fromO, fromP));
  ASTDecl *earlier = addFn("x", other);
  ASSERT_TRUE(mlir::succeeded(resolver->aliasDeclsImpl(
      earlier, name("x"), at(0), file, true, path("m"), name("x"), false)));
  // The import through `p` brings the record already bound through `m`. Agreement is judged by the
  // record and not by the path, so there is nothing to report.
  ASSERT_TRUE(mlir::succeeded(resolver->aliasDeclsImpl(
      earlier, name("x"), at(0), file, true, path("p"), name("x"), false)));
  EXPECT_THAT(messages, IsEmpty());
  // The struct's own name is `xs`, but it is bound as `x` below. The messages use the bound name.
  ASTDecl *later = addStruct("xs", other);
  EXPECT_TRUE(mlir::failed(resolver->aliasDeclsImpl(
      later, name("x"), at(0), file, true, path("o"), name("x"), false)));
  EXPECT_THAT(messages,
              ElementsAre("import of 'x' is ambiguous", "'x' declared here",
                          "'x' also declared here"));
  // The first binding survives the clash, so later lookups of `x` still give one answer.
  EXPECT_THAT(file->lookupInCurrentScope("x"), ElementsAre(earlier));
  // All three placeholders end up resolved, including `fromO`, whose binding failed. An import
  // that has been reported is therefore not left waiting to be tried again.
  for (ASTDecl *placeholder : {fromM, fromO, fromP})
    EXPECT_EQ(placeholder->getResolvedness(), DeclResolvedness::body);
}

// Which declarations an import may bring beside those a scope lists:
// functions and other kinds never share, two overload sets from different
// places do not merge, a struct merges with extensions, and the records
// already there (placeholders aside) are recognised.
TEST_F(DeclImportsTest, ImportNamingConflictTable) {
  // The enumerators index `made` below, so both must keep the same order: `Ext` is 4 and picks the
  // fifth entry, the extension of `S`. A kind added to one needs an entry at the same position in
  // the other.
  enum Kind { Fn, OtherFn, Struct, OtherStruct, Ext, Value, Placeholder };
  // Rows that use one kind on both sides, such as `Fn` with `Fn`, pass the very same record twice
  // and so do not conflict. `Fn` with `OtherFn` are two different records and do. A placeholder
  // conflicts on neither side.
  const struct {
    std::vector<Kind> added, existing;
    bool conflict;
  } cases[] = {
      {{Fn}, {}, false},
      {{Fn}, {Fn}, false},
      {{Fn}, {OtherFn}, true},
      {{Fn}, {Value}, true},
      {{Value}, {Fn}, true},
      {{Struct}, {Ext}, false},
      {{Struct}, {OtherStruct}, true},
      {{Struct}, {Struct}, false},
      {{Value}, {Value}, false},
      {{Ext}, {Value}, true},
      {{Fn}, {Placeholder}, false},
      {{Placeholder}, {Fn}, false},
  };
  for (const auto &c : cases) {
    start();
    ASTDecl *other = addModule("other");
    ASTDecl *made[] = {
        addFn("n", other),          addFn("n2", other, 5),
        addStruct("S", other),      addStruct("S2", other),
        makeExtension("S", other),  addValue("v", intValue(1), other),
        addImport("p", "m", other),
    };
    auto pick = [&](const std::vector<Kind> &kinds) {
      llvm::SmallVector<ASTDecl *> decls;
      for (Kind kind : kinds)
        decls.push_back(made[kind]);
      return decls;
    };
    llvm::SmallVector<ASTDecl *> added = pick(c.added);
    llvm::SmallVector<ASTDecl *> existing = pick(c.existing);
    // The check returns true when the declarations can share the name, hence the negation. It runs
    // silently first and then with reports, which shows that the flag affects the messages and not
    // the verdict.
    EXPECT_EQ(resolver->checkImportNamingConflict(added, existing, name("n"),
                                                  at(0), /*report=*/false),
              !c.conflict);
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_EQ(resolver->checkImportNamingConflict(added, existing, name("n"),
                                                  at(0), /*report=*/true),
              !c.conflict);
    if (c.conflict)
      EXPECT_THAT(messages,
                  ElementsAre("import of 'n' is ambiguous", "'n' declared here",
                              "'n' also declared here"));
    else
      EXPECT_THAT(messages, IsEmpty());
    state.reset();
    module = nullptr;
    messages.clear();
    sourceMgr = llvm::SourceMgr();
  }
}

//===----------------------------------------------------------------------===//
// Wildcard imports
//===----------------------------------------------------------------------===//

class WildcardImportTest : public DeclImportsTest {
protected:
  /// A module `other` the module system knows, whose names the test enters
  /// by hand: a function, an internal function, a compiler-made closure
  /// struct and an extension of S.
  void startWithModule() {
    start();
    // The hook forwards to the real wildcard import, so that resolveAllWildcardImports reaches it.
    // The qualified name calls the DeclResolver version directly, bypassing any override in the
    // test's resolver.
    resolver->wildcardStep = [this](ASTDecl *scope,
                                    const UnresolvedWildcardImport &import) {
      return resolver->DeclResolver::importWildcardDeclsFromModule(scope,
                                                                   import);
    };
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy("\n", "other.zarn"), {});
    // Source manager buffers are numbered from one, so 2 is the buffer just added, provided that
    // start() has registered exactly one before it. Another buffer added earlier would shift this
    // number.
    other = state->createModule(
        "other", sourceMgr.getMemoryBuffer(2),
        mlir::FileLineColLoc::get(&context, "other.zarn", 1, 1));
    other->setResolvedness(DeclResolvedness::body);
    visible = addFn("visible", other);
    hidden = addFn("_hidden", other);
    mlir::OpBuilder builder = endOf(other);
    // The struct is built directly because both flags have to be set on its operation: one says
    // that it is synthetic, the other that it defines a closure.
    auto closureOp =
        StructDeclOp::create(builder, builder.getUnknownLoc(), "closure");
    closureOp.setSynthetic(true);
    closureOp.setDefinesClosure(true);
    closure = resolver->addDecl(closureOp.getOperation(), at(2),
                                name("closure"), other, {}, {}, -1);
    ext = makeExtension("S", other);
    resolver->attachDeclToParentNameTable(ext, name("extension:S"));
    // The extension is now reachable under two keys, `extension:S` for its target and the general
    // `extension:`. The wildcard tests look it up under both.
    resolver->aliasDeclInParent(ext, state->getExtensionName());
  }
  UnresolvedWildcardImport importOf(bool fullImport) {
    return {path("other"), at(0), fullImport};
  }

  ASTDecl *other = nullptr, *visible = nullptr, *hidden = nullptr,
          *closure = nullptr, *ext = nullptr;
};

TEST_F(WildcardImportTest, PublicNamesAndExtensionsAreImported) {
  startWithModule();
  ASTDecl *own = addFn("visible", file);
  // `own` is in place before the import runs, so the module's `visible` meets a name that is
  // taken. The import as a whole still succeeds.
  ASSERT_TRUE(
      mlir::succeeded(resolver->DeclResolver::importWildcardDeclsFromModule(
          file, importOf(false))));
  // The scope's own name wins; internal names and closure structs stay.
  EXPECT_THAT(file->lookupInCurrentScope("visible"), ElementsAre(own));
  EXPECT_THAT(file->lookupInCurrentScope("_hidden"), IsEmpty());
  EXPECT_THAT(file->lookupInCurrentScope("closure"), IsEmpty());
  EXPECT_THAT(file->lookupInCurrentScope("extension:"), ElementsAre(ext));
  EXPECT_THAT(file->lookupInCurrentScope("extension:S"), ElementsAre(ext));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(WildcardImportTest, FullImportsBringInternalNames) {
  startWithModule();
  // A full import lifts the filter on names with a leading underscore but not the one on closure
  // structs, so `_hidden` arrives and `closure` does not.
  ASSERT_TRUE(
      mlir::succeeded(resolver->DeclResolver::importWildcardDeclsFromModule(
          file, importOf(true))));
  EXPECT_THAT(file->lookupInCurrentScope("visible"), ElementsAre(visible));
  EXPECT_THAT(file->lookupInCurrentScope("_hidden"), ElementsAre(hidden));
  EXPECT_THAT(file->lookupInCurrentScope("closure"), IsEmpty());
  EXPECT_EQ(visible->getParent(), other);
}

// Pending imports go newest first and stop at the first that fails; the
// ones not reached stay pending.
TEST_F(WildcardImportTest, PendingImportsResolveNewestFirst) {
  startWithModule();
  // The failing import is added first and is thus the older one. Newest first means that `other`
  // is bound before `missing` stops the run, which is why `visible` is found despite the failure.
  file->addUnresolvedWildcardImport({path("missing"), at(0), false});
  file->addUnresolvedWildcardImport(importOf(false));
  EXPECT_TRUE(mlir::failed(resolver->resolveAllWildcardImports(file)));
  EXPECT_THAT(file->lookupInCurrentScope("visible"), ElementsAre(visible));
  EXPECT_THAT(messages, ElementsAre("unable to locate module 'missing'"));
  // Both imports were reached, and the failed one is dropped as well. The second call therefore
  // has nothing left to do and succeeds without repeating the message.
  EXPECT_THAT(file->getUnresolvedWildcardImports(), IsEmpty());
  EXPECT_TRUE(mlir::succeeded(resolver->resolveAllWildcardImports(file)));
}

} // namespace
