//===- SharedStateTest.cpp - Builtins, symbols, import paths, lookups -----===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Closures/ClosureEmitter.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "TestUtils/ScopedEnvironment.h"

#include "mlir/IR/SymbolTable.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using Q::BROX::CompilationOptions;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using SharedStateTest = FrontEndTest;

// Looked up from the top-level scope, each magic name must give exactly one declaration, already
// at body resolvedness, whose type value is the matching MLIR type. MLIR uniques types per
// context, so the comparisons are by identity and work because the expected types are built from
// the fixture's own context.
TEST_F(SharedStateTest, InitializeEntersTheMagicTypeNames) {
  start();
  EXPECT_EQ(top->getResolvedness(), DeclResolvedness::body);
  // A further builtin name needs a row here and a higher count in the name-table check below,
  // which expects these five plus the file module.
  const std::pair<const char *, mlir::Type> expected[] = {
      {"__mlir_attr", MagicMLIRAttrType::get(&context)},
      {"__mlir_deferred_attr", MagicMLIRDeferredAttrType::get(&context)},
      {"__mlir_deferred_type", MagicMLIRDeferredTypeType::get(&context)},
      {"__mlir_op", MagicMLIROpType::get(&context)},
      {"__mlir_type", MagicMLIRTypeType::get(&context)},
  };
  for (auto &[magicName, type] : expected) {
    SCOPED_TRACE(magicName);
    llvm::ArrayRef<ASTDecl *> decls = top->lookupInCurrentScope(magicName);
    // This must be an ASSERT rather than an EXPECT, since the lines after it index decls[0] and
    // would read past an empty array.
    ASSERT_EQ(decls.size(), 1u);
    EXPECT_EQ(decls[0]->getResolvedness(), DeclResolvedness::body);
    // The builtins scope, not the top-level declaration, owns them.
    EXPECT_NE(decls[0]->getParent(), top);
    EXPECT_EQ(decls[0]->getIfTypeValue(), type);
    EXPECT_TRUE(llvm::isa<Q::BROX::NonStructTypeType>(
        decls[0]->getCompiledValue().getType()));
  }
  // Only the builtin types: the five names and the file module.
  EXPECT_EQ(top->getNameTable()->size(), 6u);
  EXPECT_EQ(state->getNoneType(), Q::BROX::NoneType::get(&context));
  EXPECT_EQ(state->getNoneAttr(), Q::BROX::NoneAttr::get(&context));
  EXPECT_EQ(state->getTypeCheckErrorType(), TypeCheckErrorType::get(&context));
  EXPECT_EQ(state->getTopLevelDecl(), top);
}

TEST_F(SharedStateTest, SecondInitializeStopsTheProcess) {
  start();
  // The death check runs the statement in a child process and matches the text against its stderr,
  // so the fixture's own state stays usable for teardown.
  EXPECT_DEATH(state->initialize(top), "already initialized");
}

// A name that is free is kept and the call returns null. A name that is taken gets the first free
// numeric suffix, and the call returns the operation that already holds the plain name. In the row
// foo, foo_0, foo, the third operation finds foo taken, then foo_0 taken by the second, and ends
// as foo_1. Suffixes are counted per base name, so the last row gives both foo_0 and bar_0.
TEST_F(SharedStateTest, ClashingSymbolsGetTheFirstFreeCountedName) {
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> expected;
  } cases[] = {
      {{"foo", "foo", "foo"}, {"foo", "foo_0", "foo_1"}},
      {{"foo", "foo_0", "foo"}, {"foo", "foo_0", "foo_1"}},
      {{"foo", "bar", "foo", "bar"}, {"foo", "bar", "foo_0", "bar_0"}},
  };
  // Functions get their symbols once their signatures are known, so several
  // of one name may be in the module before the first gets its own.
  for (bool allFirst : {false, true})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::to_string(c.names.size()) +
                   (allFirst ? " all first" : ""));
      // The same rows run in both orders. With allFirst, all operations of a row sit in the module
      // under clashing names before the first is uniquified, and that first one must still keep
      // its name and report no clash. Merely being in the module therefore does not count as
      // owning a name.
      start();
      std::vector<mlir::Operation *> ops;
      std::vector<mlir::Operation *> clashes;
      for (const std::string &symName : c.names) {
        ops.push_back(createFn(symName, file).getOperation());
        if (!allFirst)
          clashes.push_back(
              state->uniquifyNameAndAddToParentSymbolTable(ops.back()));
      }
      if (allFirst)
        for (mlir::Operation *op : ops)
          clashes.push_back(state->uniquifyNameAndAddToParentSymbolTable(op));
      std::vector<std::string> names;
      for (mlir::Operation *op : ops)
        names.push_back(mlir::SymbolTable::getSymbolName(op).str());
      EXPECT_THAT(names, ElementsAreArray(c.expected));
      // The operations stay in the order they were made.
      auto &body = file->getOpAs<FileModuleOp>().getBody()->getOperations();
      std::vector<mlir::Operation *> order;
      for (mlir::Operation &op : body)
        order.push_back(&op);
      EXPECT_EQ(order, ops);
      // Each row has foo in its first and third places, which is what lets these two checks use
      // fixed indexes. A new row must keep that shape, or the checks must become part of the
      // table.
      EXPECT_EQ(clashes[0], nullptr);
      EXPECT_EQ(clashes[2], ops[0]);
      // The next row calls start() again on the same fixture, so this row's state, module and
      // source buffers are dropped here. ops, clashes and order hold raw pointers to the row's
      // operations, so the checks that use them come before this point.
      state.reset();
      module = nullptr;
      sourceMgr = llvm::SourceMgr();
    }
}

// The import paths are the search-path list followed by the option paths. The environment variable
// supplies the first part when the driver's string is empty, and empty entries between commas are
// dropped from either source.
TEST_F(SharedStateTest, ImportPaths) {
  Q::Testing::ScopedEnvironment env;
  env.set("VANTREL_ZARN_QEL_IMPORT_PATH", "c,,d");
  // Traced by row: ",a,,b" yields a and b, then e is appended. An empty string falls back to
  // "c,,d", giving c and d before e and f. A lone comma is not an empty string, so it still
  // displaces the environment's list, but it holds no entries and the result is empty.
  const struct {
    const char *searchPaths;
    std::vector<std::string> optionPaths;
    std::vector<std::string> expected;
  } cases[] = {
      // The driver's list replaces the configuration's.
      {",a,,b", {"e"}, {"a", "b", "e"}},
      {"", {"e", "f"}, {"c", "d", "e", "f"}},
      {",", {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.searchPaths);
    std::vector<std::string> optionPaths = c.optionPaths;
    CompilationOptions options =
        makeOptions(0, CompilationOptions::DebugInfoLevel::None, c.searchPaths,
                    optionPaths);
    // The options are passed by address, so they are declared before start() and the state is
    // reset within the same iteration, while they are still alive.
    start(&options);
    EXPECT_THAT(state->getImportPaths(), ElementsAreArray(c.expected));
    state.reset();
    sourceMgr = llvm::SourceMgr();
  }
}

// A builder exists for LineTables and Full, and is null for None and Synthetic. The Synthetic row
// uses optimization level 2 to show that optimizing alone does not bring a builder into being.
// Where there is one, its compile unit is flagged as optimized at level 2 but not at level 0.
TEST_F(SharedStateTest, DebugInfoBuilderFollowsTheDebugLevel) {
  using Level = CompilationOptions::DebugInfoLevel;
  const struct {
    Level level;
    unsigned optimization;
    bool hasBuilder;
    bool optimized;
  } cases[] = {
      {Level::None, 0, false, false},
      {Level::Synthetic, 2, false, false},
      {Level::LineTables, 0, true, false},
      {Level::Full, 2, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(unsigned(c.level));
    CompilationOptions options = makeOptions(c.optimization, c.level);
    start(&options);
    Q::DebugInfo::DIBuilder *builder = state->getDebugInfoBuilder();
    // Compares presence with the expectation and ends the test on a mismatch. The optimized column
    // is read only when a builder exists, so its value in the first two rows has no effect.
    ASSERT_EQ(builder != nullptr, c.hasBuilder);
    if (builder) {
      Q::DebugInfo::DICompileUnitAttr unit = builder->getCompileUnit();
      ASSERT_TRUE(unit);
      EXPECT_EQ(unit.getIsOptimized(), c.optimized);
      EXPECT_EQ(unit.getProducer().getValue(), "Zarn");
      EXPECT_EQ(unit.getNameTableKind(), Q::DebugInfo::NameTableKind::None);
    }
    state.reset();
    module = nullptr;
    sourceMgr = llvm::SourceMgr();
  }
}

TEST_F(SharedStateTest, PersistentCopiesOutliveTheirSource) {
  start();
  llvm::StringRef copy;
  {
    std::string text = "a transient name";
    copy = state->getPersistentCopy(llvm::StringRef(text));
    // Overwriting with the same number of characters reuses the string's buffer, so a result that
    // merely pointed into text would now show x characters instead of the name.
    text.assign(text.size(), 'x');
  }
  EXPECT_EQ(copy, "a transient name");
  // A default StringRef has a null data pointer; copying it must give an empty result rather than
  // read through that pointer.
  EXPECT_TRUE(state->getPersistentCopy(llvm::StringRef()).empty());
}

// The creator callback runs on a cache miss, and its result is stored under the function type if
// it is not null. The count shows this: the failing creator makes it 1, the first loop pass misses
// again and makes it 2, and the second pass is served from the cache and leaves it at 2.
TEST_F(SharedStateTest, ClosureTraitsAreMadeOncePerKey) {
  start();
  ClosureEmitter &emitter = state->getClosureEmitter();
  EXPECT_EQ(emitter.getSelfName().getValue(), "self");
  EXPECT_EQ(emitter.movableParent.fnName, "__init__");
  EXPECT_EQ(emitter.deinitableParent.method, Q::BROX::ClosureMethod::del);
  auto key = llvm::cast<Q::BROX::FuncTypeGeneratorType>(mlir::parseType(
      "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
      &context));
  ASTDecl *trait = addTrait("Closure", file);
  unsigned calls = 0;
  // A creator that fails leaves nothing cached.
  EXPECT_EQ(emitter.getOrCreateClosureTrait(key,
                                            [&]() -> ASTDecl * {
                                              ++calls;
                                              return nullptr;
                                            }),
            nullptr);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(emitter.getOrCreateClosureTrait(key,
                                              [&] {
                                                ++calls;
                                                return trait;
                                              }),
              trait);
  EXPECT_EQ(calls, 2u);
}

//===----------------------------------------------------------------------===//
// Name tables
//===----------------------------------------------------------------------===//

TEST_F(SharedStateTest, NameTableRules) {
  // Each row adds two declarations named n to the same file scope, in order. The last column is
  // how many are listed under n afterwards: overloads and a struct with its extension are both
  // listed, two imports of one name leave a single entry, and a conflict leaves one as well. Order
  // matters for the wording, since the message depends on which kind comes second.
  enum Kind { Fn, Struct, Extension, Value, Import };
  const struct {
    Kind first, second;
    const char *error;
    const char *note;
    size_t listed;
  } cases[] = {
      {Fn, Fn, nullptr, nullptr, 2},
      {Struct, Extension, nullptr, nullptr, 2},
      {Extension, Struct, nullptr, nullptr, 2},
      {Import, Import, nullptr, nullptr, 1},
      {Value, Fn, "invalid redefinition of 'n'",
       "cannot overload with this non-function definition", 1},
      {Struct, Struct, "invalid redefinition of 'n'",
       "conflicts with this previous struct declaration", 1},
      {Import, Struct, "cannot define a struct here with name 'n'",
       "conflicts with this previous declaration", 1},
      {Value, Extension, "cannot define an extension here with name 'n'",
       "conflicts with this previous declaration", 1},
      {Value, Value, "invalid redefinition of 'n'", "previous definition here",
       1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.second));
    start();
    // All rows share one fixture object, so diagnostics from an earlier row would otherwise be
    // counted against this one.
    messages.clear();
    auto add = [&](Kind kind) -> ASTDecl * {
      switch (kind) {
      case Fn:
        return addFn("n", file);
      case Struct:
        return addStruct("n", file);
      case Extension: {
        mlir::OpBuilder builder = endOf(file);
        // The operation's own symbol is n_ext, but the declaration is registered under n. That
        // puts it in the same name-table entry as the other kinds, which is what the row is
        // testing.
        auto op = ExtensionDeclOp::create(builder, builder.getUnknownLoc(),
                                          "n_ext", "n");
        return resolver->addDecl(op.getOperation(), at(7), name("n"), file, {},
                                 {}, -1);
      }
      case Value:
        return addValue("n", intValue(1), file);
      case Import:
        return addImport("n", "m", file);
      }
      // Each enumerator returns inside the switch; this covers the path the compiler must still
      // assume for other values of the enum.
      return nullptr;
    };
    ASTDecl *first = add(c.first);
    ASTDecl *second = add(c.second);
    EXPECT_EQ(file->lookupInCurrentScope("n").size(), c.listed);
    if (c.error) {
      // ElementsAre checks order and count too, so the error must come first, its note second, and
      // nothing may follow.
      EXPECT_THAT(messages, ElementsAre(c.error, c.note));
      // A conflict marks both sides, even the first declaration, which was valid when it was
      // added.
      EXPECT_TRUE(first->isErroneous());
      EXPECT_TRUE(second->isErroneous());
    } else {
      EXPECT_THAT(messages, IsEmpty());
      EXPECT_FALSE(second->isErroneous());
    }
    state.reset();
    module = nullptr;
    sourceMgr = llvm::SourceMgr();
  }
}

// A struct's symbol is nested under its file module, here @main::@S, and maps back to the very
// declaration it came from. The file module's symbol does the same. For an unknown symbol the two
// lookups differ: the IfExists form returns null, while the plain one stops the process, so
// callers of the latter must already know that the symbol is declared.
TEST_F(SharedStateTest, TypeSymbolsMapToTheirDeclarations) {
  start();
  ASTDecl *s = addStruct("S", file);
  mlir::SymbolRefAttr symbol = s->getSymbolRef();
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol.getRootReference().getValue(), "main");
  EXPECT_EQ(symbol.getLeafReference().getValue(), "S");
  EXPECT_EQ(resolver->getDeclForTypeSymbol(symbol), s);
  EXPECT_EQ(resolver->getDeclForTypeSymbol(file->getSymbolRef()), file);
  auto unknown = mlir::SymbolRefAttr::get(&context, "nothing");
  EXPECT_EQ(resolver->getDeclForTypeSymbolIfExists(unknown), nullptr);
  EXPECT_DEATH(resolver->getDeclForTypeSymbol(unknown),
               "unknown decl symbol: @nothing");
}

//===----------------------------------------------------------------------===//
// Scoped lookups
//===----------------------------------------------------------------------===//

TEST_F(SharedStateTest, LookupFindsOrReportsNothing) {
  start();
  ASTDecl *s = addStruct("S", file);
  ASTDecl *method = addFn("m", s);
  // The search starts in the method, finds no S there or among the struct's members, and reaches
  // the file scope because parents are included.
  DeclLookupResult found = state->lookupAndResolveDecl(
      "S", at(0), method, /*lookInParents=*/true, /*resolveAllFound=*/false);
  ASSERT_TRUE(found.isFound());
  EXPECT_THAT(found.getDecls(), ElementsAre(s));
  // The scope was resolved to look in it; the found one was not asked for.
  EXPECT_EQ(method->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(s->getResolvedness(), DeclResolvedness::unparsed);

  DeclLookupResult resolved = state->lookupAndResolveDecl(
      "S", at(0), file, /*lookInParents=*/false, /*resolveAllFound=*/true);
  ASSERT_TRUE(resolved.isFound());
  // Asking for the found declarations to be resolved brings them to signature, not to body.
  EXPECT_EQ(s->getResolvedness(), DeclResolvedness::signature);

  DeclLookupResult missing = state->lookupAndResolveDecl(
      "T", at(0), method, /*lookInParents=*/true, /*resolveAllFound=*/false);
  // A name that is nowhere gives "not found" without a diagnostic, so reporting it is left to the
  // caller. This is distinct from a failed lookup.
  EXPECT_TRUE(missing.isNotFound());
  EXPECT_THAT(missing.getDecls(), IsEmpty());
  EXPECT_THAT(messages, IsEmpty());
}

// From inside a method, a bare name does not reach the struct's fields, but it does reach values
// declared in the struct, such as N. A field hit is returned as "not found" with the field still
// in the declaration list, so code must test isFound() before treating that list as a result.
TEST_F(SharedStateTest, StructMembersAreCandidatesButParametersAreFound) {
  start();
  ASTDecl *s = addStruct("S", file);
  s->setResolvedness(DeclResolvedness::body);
  mlir::OpBuilder builder = endOf(s);
  auto fieldOp = StructFieldOp::create(builder, builder.getUnknownLoc(), "x",
                                       mlir::IntegerType::get(&context, 64), {},
                                       false, false);
  ASTDecl *field = resolver->addDecl(fieldOp.getOperation(), at(8), name("x"),
                                     s, {}, {}, -1);
  ASTDecl *param = addValue("N", intValue(3), s);
  ASTDecl *method = addFn("m", s);

  DeclLookupResult x =
      state->lookupAndResolveDecl("x", at(0), method, true, false);
  ASSERT_TRUE(x.isNotFound());
  EXPECT_THAT(x.getDecls(), ElementsAre(field));

  DeclLookupResult n =
      state->lookupAndResolveDecl("N", at(0), method, true, false);
  ASSERT_TRUE(n.isFound());
  EXPECT_THAT(n.getDecls(), ElementsAre(param));

  // Asked of the struct itself, a member is simply there.
  EXPECT_TRUE(state->typeHasMember(s, "x", at(0)));
  EXPECT_FALSE(state->typeHasMember(s, "y", at(0)));
  // A null struct is accepted and simply has no members.
  EXPECT_FALSE(state->typeHasMember(nullptr, "x", at(0)));

  // A name also declared outside the struct is found there.
  ASTDecl *outer = addValue("x", intValue(1), file);
  // The outer x is declared after the first lookup, because it changes the answer from a mere
  // candidate to a found declaration. The field is then no longer in the list.
  DeclLookupResult shadowed =
      state->lookupAndResolveDecl("x", at(0), method, true, false);
  ASSERT_TRUE(shadowed.isFound());
  EXPECT_THAT(shadowed.getDecls(), ElementsAre(outer));
}

TEST_F(SharedStateTest, WildcardImportIsConsumedOnFirstUse) {
  start();
  ASTDecl *provided = nullptr;
  // Stands in for importing a module's names: the provider puts w into the scope during the
  // lookup, while the other module succeeds but adds nothing. The search therefore has to go on to
  // the next pending import after the first one brings no match.
  resolver->wildcardStep = [&](ASTDecl *scope,
                               const UnresolvedWildcardImport &import) {
    if (import.path == path("provider"))
      provided = addValue("w", intValue(7), scope);
    return mlir::success();
  };
  file->addUnresolvedWildcardImport({path("provider"), at(9), false});
  file->addUnresolvedWildcardImport({path("other"), at(10), false});

  DeclLookupResult first =
      state->lookupAndResolveDecl("w", at(0), file, false, false);
  ASSERT_TRUE(first.isFound());
  EXPECT_THAT(first.getDecls(), ElementsAre(provided));
  // Newest first: the other module was imported, then the provider.
  EXPECT_THAT(resolver->wildcardImportsDone,
              ElementsAre(path("other"), path("provider")));
  EXPECT_THAT(file->getUnresolvedWildcardImports(), IsEmpty());

  DeclLookupResult again =
      state->lookupAndResolveDecl("w", at(0), file, false, false);
  ASSERT_TRUE(again.isFound());
  // w now sits in the file's name table and no wildcard import is pending, so the count stays at
  // 2.
  EXPECT_EQ(resolver->wildcardImportsDone.size(), 2u);
}

// A lookup in a package continues in the module recorded as its init module. Here v is declared in
// __init__, yet it is found by asking the package, even with parents excluded. A package without
// such a module gives "not found", not a failure.
TEST_F(SharedStateTest, PackageScopeLooksInItsInitModule) {
  start();
  mlir::OpBuilder builder = endOf(top);
  auto withInit =
      PackageOp::create(builder, builder.getUnknownLoc(), name("pkg"));
  auto withoutInit =
      PackageOp::create(builder, builder.getUnknownLoc(), name("bare"));
  ASTDecl *pkg = resolver->addDecl(withInit.getOperation(), at(11), name("pkg"),
                                   top, {}, {}, -1);
  ASTDecl *bare = resolver->addDecl(withoutInit.getOperation(), at(12),
                                    name("bare"), top, {}, {}, -1);
  mlir::OpBuilder inPackage = endOf(pkg);
  auto initOp = FileModuleOp::create(inPackage, inPackage.getUnknownLoc(),
                                     name("__init__"));
  ASTDecl *init = resolver->addDecl(initOp.getOperation(), at(13),
                                    name("__init__"), pkg, {}, {}, -1);
  ASTDecl *value = addValue("v", intValue(2), init);
  // The link from package to init module is entered by hand here; bare gets no entry, which sets
  // up the second check.
  resolver->packageInits[pkg] = init;

  DeclLookupResult found =
      state->lookupAndResolveDecl("v", at(0), pkg, false, false);
  ASSERT_TRUE(found.isFound());
  EXPECT_THAT(found.getDecls(), ElementsAre(value));
  EXPECT_TRUE(
      state->lookupAndResolveDecl("v", at(0), bare, false, false).isNotFound());
}

/// Replaces `from` by `to` under `key` in `scope`, as a resolved import does.
static void supersede(ASTDecl *scope, mlir::StringAttr key, ASTDecl *from,
                      ASTDecl *to) {
  // Iterating by reference to the pointer overwrites the slot in the table itself, so the entry
  // keeps its place and the number of entries is unchanged.
  for (ASTDecl *&entry : (*scope->getNameTable())[key])
    if (entry == from)
      entry = to;
}

// One lookup must follow a chain of imports to its end. The table entry for x starts as the first
// import, becomes the second when that one resolves, and then becomes the target, a value rather
// than an import, where the search stops.
TEST_F(SharedStateTest, ImportsAreFollowedToWhatTheyName) {
  start();
  ASTDecl *first = addImport("x", "a", file);
  // Made unlisted: they enter the table only when the import resolves.
  mlir::OpBuilder builder = endOf(file);
  auto secondOp =
      UnresolvedImportOp::create(builder, builder.getUnknownLoc(), path("b"),
                                 name("x"), name("x"), {}, {});
  ASTDecl *second = resolver->createUnlistedDecl(secondOp.getOperation(),
                                                 at(14), file, {}, {}, -1);
  // The target is made unlisted as well; listing it under x at once would put it in the table
  // before the imports have led to it.
  ASTDecl *target = resolver->createUnlistedDecl(DeclValue(intValue(5)), at(15),
                                                 file, {}, {}, 0);
  target->setResolvedness(DeclResolvedness::body);
  resolver->importStep = [&](ASTDecl *decl) {
    supersede(file, name("x"), decl, decl == first ? second : target);
    return mlir::success();
  };
  DeclLookupResult result =
      state->lookupAndResolveDecl("x", at(0), file, false, false);
  ASSERT_TRUE(result.isFound());
  EXPECT_THAT(result.getDecls(), ElementsAre(target));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(SharedStateTest, AnImportOfItselfIsACycle) {
  start();
  // The import takes x from main, the very module it stands in, so following it leads back to the
  // same entry. The lookup must fail with one message instead of looping.
  addImport("x", "main", file);
  DeclLookupResult result =
      state->lookupAndResolveDecl("x", at(0), file, false, false);
  EXPECT_TRUE(result.isFailed());
  EXPECT_THAT(messages, ElementsAre("import cycle while looking up 'x'"));
}

TEST_F(SharedStateTest, FailedResolutionFailsTheLookup) {
  start();
  ASTDecl *import = addImport("x", "a", file);
  resolver->importStep = [](ASTDecl *) { return mlir::failure(); };
  EXPECT_TRUE(
      state->lookupAndResolveDecl("x", at(0), file, false, false).isFailed());
  // Both lookup functions must pass on the failure of an import instead of reporting the name as
  // absent.
  EXPECT_TRUE(state->lookupAllDeclsWithName("x", at(0), file, true).isFailed());
  // Now the scope itself cannot be resolved. Even y, which nothing declares, gives a failure,
  // because a scope that did not resolve cannot prove that a name is absent. The insertion comes
  // last so that the checks above fail through the import alone.
  resolver->failing.insert(file);
  EXPECT_TRUE(
      state->lookupAndResolveDecl("y", at(0), file, false, false).isFailed());
  (void)import;
}

// Declarations of one name are gathered from the innermost scope outward, so inner comes before
// outer. The struct's own f lies between them but is left out, since members are not reachable by
// a bare name.
TEST_F(SharedStateTest, AllDeclsWithNameAreCollectedOutward) {
  start();
  ASTDecl *outer = addFn("f", file);
  ASTDecl *s = addStruct("S", file);
  s->setResolvedness(DeclResolvedness::body);
  ASTDecl *member = addFn("f", s);
  ASTDecl *method = addFn("m", s);
  method->setResolvedness(DeclResolvedness::body);
  ASTDecl *inner = addFn("f", method);

  DeclLookupResult all = state->lookupAllDeclsWithName("f", at(0), method,
                                                       /*import=*/true);
  ASSERT_TRUE(all.isFound());
  EXPECT_THAT(all.getDecls(), ElementsAre(inner, outer));

  // Starting at the struct itself makes no difference to that rule: its member f is still skipped
  // and the file's f is returned.
  DeclLookupResult onlyMember =
      state->lookupAllDeclsWithName("f", at(0), s, true);
  ASSERT_TRUE(onlyMember.isFound());
  EXPECT_THAT(onlyMember.getDecls(), ElementsAre(outer));

  // g exists only as a member, so the result is "not found" with that one member listed as a
  // candidate.
  addFn("g", s);
  DeclLookupResult candidates =
      state->lookupAllDeclsWithName("g", at(0), method, true);
  ASSERT_TRUE(candidates.isNotFound());
  EXPECT_EQ(candidates.getDecls().size(), 1u);
  (void)member;
}

TEST_F(SharedStateTest, AllDeclsWithNameFollowImportsAndStopOnACycle) {
  start();
  ASTDecl *import = addImport("x", "a", file);
  ASTDecl *target = resolver->createUnlistedDecl(DeclValue(intValue(5)), at(15),
                                                 file, {}, {}, 0);
  target->setResolvedness(DeclResolvedness::body);
  // Resolving the import swaps its table entry for the target, so the collected result holds the
  // value and not the import.
  resolver->importStep = [&](ASTDecl *decl) {
    supersede(file, name("x"), decl, target);
    return mlir::success();
  };
  DeclLookupResult found =
      state->lookupAllDeclsWithName("x", at(0), file, true);
  ASSERT_TRUE(found.isFound());
  EXPECT_THAT(found.getDecls(), ElementsAre(target));
  (void)import;

  // An import that resolves without changing anything stays unresolved.
  addImport("y", "b", file);
  resolver->importStep = [](ASTDecl *) { return mlir::success(); };
  // With the step reporting success but the import left unparsed, looking again would meet the
  // same unresolved entry each time. The lookup has to notice the lack of progress and report a
  // cycle. The exact match on the messages also shows that the first half of the test reported
  // nothing.
  resolver->importsStayUnparsed = true;
  EXPECT_TRUE(state->lookupAllDeclsWithName("y", at(0), file, true).isFailed());
  EXPECT_THAT(messages, ElementsAre("import cycle while looking up 'y'"));
}

} // namespace
