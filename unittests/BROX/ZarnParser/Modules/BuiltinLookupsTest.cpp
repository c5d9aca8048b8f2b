//===- BuiltinLookupsTest.cpp - The standard library's declarations -------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinOps.h"

#include "State/SharedStateImpl.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ImportPath = SharedState::ImportPath;
using Q::BROX::CompilationOptions;
using ModuleSpec = SharedState::ModuleSpec;
using ModuleState = SharedState::ModuleState;

namespace {

// Tests how modules get the standard library's names: the implicit import of `std` and its
// prelude, and the lookups of builtin types, traits and functions. Most tests build a small
// library in the module tree and add declarations to it. They then call importBuiltinModules or a
// lookup and check the import operations, the pending wildcard imports and the messages. The
// resolver's `failing` set and `onResolve` hook show when a declaration is resolved again. A later
// fixture repeats the lookups with builtins off, and the last one reads library trees from disk.
constexpr const char *kMissingStd =
    "'std' is required for all normal zarn compiles.\n"
    "If you see this either:\n"
    "- Your zarn installation is broken and needs to be reinstalled or\n"
    "- You are a 'std' developer and are intentionally avoiding a pre-built "
    "'std'";

/// A hand-built `std` package in the module tree: imports of it are hits of
/// the module cache, so nothing is searched on disk.
class BuiltinLookupsTest : public FrontEndTest {
protected:
  // The flag has to be set before start(), which brings up the state the tests use.
  void SetUp() override {
    enableBuiltins = true;
    start();
  }

  // Takes the state without checking for null, so the declaration must be a module or package that
  // has one.
  ModuleState &stateOf(ASTDecl *decl) { return *state->getModuleState(decl); }

  ASTDecl *makeStd() {
    stdDecl = state->createPackage("/nowhere/std", "std");
    return stdDecl;
  }
  /// A module below `parent` (the root when null) with no text.
  ASTDecl *addModule(llvm::StringRef moduleName, ASTDecl *parent = nullptr,
                     unsigned offset = 10) {
    // With no parent the module goes below the root, beside `std` and not inside it.
    ModuleState &parentState =
        parent ? stateOf(parent) : *state->getRootModuleState();
    return state
        ->createFileModuleState(name(moduleName), parentState,
                                mlir::UnknownLoc::get(&context), at(offset), {},
                                {}, std::nullopt)
        .decl;
  }
  ASTDecl *addPackage(llvm::StringRef packageName, ASTDecl *parent) {
    ModuleSpec spec{packageName.str(),
                    "/nowhere/" + packageName.str(),
                    ModuleSpec::Kind::SourcePackage,
                    {}};
    return state->createPackageState(std::move(spec), stateOf(parent), {}).decl;
  }
  ASTDecl *makePrelude() {
    // Makes the library on demand, so a test that wants a working `std` needs only this call. A
    // test that uses stdDecl itself has to come after it, and one that wants the library missing
    // calls neither helper.
    if (!stdDecl)
      makeStd();
    prelude = addModule("prelude", stdDecl);
    return prelude;
  }

  static ImportPath pathOf(std::initializer_list<llvm::StringRef> parts) {
    ImportPath path;
    path.components.assign(parts.begin(), parts.end());
    return path;
  }

  /// The `lit.import` operations of a module's body.
  static std::vector<ImportOp> importsOf(ASTDecl *module) {
    std::vector<ImportOp> imports;
    // Looks only at the operations directly in the module's first block, not at nested ones.
    for (mlir::Operation &op : module->getOp()->getRegion(0).front())
      if (auto import = llvm::dyn_cast<ImportOp>(op))
        imports.push_back(import);
    return imports;
  }
  static std::vector<std::string> wildcardsOf(ASTDecl *module) {
    std::vector<std::string> paths;
    // Wildcard imports still to be resolved are kept on the declaration and not as operations. The
    // " full" suffix means that a plain "std.prelude" in an expectation also says that fullImport
    // is false.
    for (const UnresolvedWildcardImport &import :
         module->getUnresolvedWildcardImports())
      paths.push_back(ImportPath::fromAttr(import.path).toDottedString() +
                      (import.fullImport ? " full" : ""));
    return paths;
  }

  ASTDecl *addAlias(llvm::StringRef aliasName, mlir::Type declaredType,
                    mlir::TypedAttr value, ASTDecl *parent) {
    mlir::OpBuilder builder = endOf(parent);
    auto op = AliasDeclOp::create(
        builder, builder.getUnknownLoc(),
        Q::BROX::ParamDeclAttr::get(name(aliasName), declaredType), value);
    return resolver->addDecl(op.getOperation(), at(7), name(aliasName), parent,
                             {}, {}, -1);
  }

  ASTDecl *stdDecl = nullptr;
  ASTDecl *prelude = nullptr;
};

//===----------------------------------------------------------------------===//
// The implicit import
//===----------------------------------------------------------------------===//

TEST_F(BuiltinLookupsTest, AModuleImportsStdAndSeesThePrelude) {
  makePrelude();
  ASTDecl *m = addModule("m", nullptr, 20);
  state->importBuiltinModules(*m);

  // The implicit import leaves two traces: one operation that binds the name `std`, and one
  // pending wildcard import that brings in the prelude's names.
  std::vector<ImportOp> imports = importsOf(m);
  ASSERT_EQ(imports.size(), 1u);
  EXPECT_EQ(imports[0].getSymName(), "std");
  EXPECT_EQ(imports[0].getModulePath(),
            ImportPathAttr::get(&context, 0, {"std"}));
  // The module has no text to resolve, so it is marked as done before its scope is looked into.
  m->setResolvedness(DeclResolvedness::body);
  llvm::ArrayRef<ASTDecl *> named = m->lookupInCurrentScope("std");
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0]->getOp(), imports[0].getOperation());
  EXPECT_EQ(named[0]->getResolvedness(), DeclResolvedness::body);
  EXPECT_THAT(wildcardsOf(m), ElementsAre("std.prelude"));
  EXPECT_EQ(m->getUnresolvedWildcardImports()[0].loc, m->getLoc());

  ModuleState *stdState = state->getStdlibModuleState();
  ASSERT_TRUE(stdState);
  EXPECT_EQ(stdState->decl, stdDecl);
  EXPECT_TRUE(stdState->implicitImport);
  // No statement in the source asked for this import, so it has no location. The implicitImport
  // flag is what tells it from a written one.
  EXPECT_FALSE(stdState->importLoc.isValid());
  EXPECT_TRUE(stateOf(prelude).implicitImport);
  EXPECT_EQ(stdDecl->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(prelude->getResolvedness(), DeclResolvedness::body);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(BuiltinLookupsTest, LaterModulesReuseTheFirstImport) {
  makePrelude();
  ASTDecl *first = addModule("first", nullptr, 20);
  ASTDecl *second = addModule("second", nullptr, 30);
  state->importBuiltinModules(*first);
  // A second import of the library would resolve `std` again.
  resolver->failing.insert(stdDecl);
  size_t declsBefore = resolver->getAllDecls().size();
  state->importBuiltinModules(*second);

  EXPECT_EQ(importsOf(second).size(), 1u);
  EXPECT_THAT(wildcardsOf(second), ElementsAre("std.prelude"));
  // Only the import's own declaration is new.
  EXPECT_EQ(resolver->getAllDecls().size(), declsBefore + 1);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(BuiltinLookupsTest, AMissingStdIsReportedOncePerRun) {
  ASTDecl *first = addModule("first", nullptr, 20);
  ASTDecl *second = addModule("second", nullptr, 30);
  state->importBuiltinModules(*first);
  state->importBuiltinModules(*second);

  // Each module reports that `std` can't be located, but the long explanation comes only with the
  // first. The check stands before the type lookup below, so nothing that lookup reports can mix
  // in.
  EXPECT_THAT(messages,
              ElementsAre("unable to locate module 'std'", kMissingStd,
                          "unable to locate module 'std'"));
  EXPECT_THAT(importsOf(first), IsEmpty());
  EXPECT_THAT(importsOf(second), IsEmpty());
  EXPECT_THAT(wildcardsOf(second), IsEmpty());
  EXPECT_TRUE(
      state->lookupBuiltinType("Int", *file, at(40)).isTypeCheckErrorType());
  // With no library there are no builtins, so a struct does not count as one by its name alone.
  EXPECT_FALSE(state->isBuiltinStructDecl(*addStruct("Int", file), "Int"));
}

TEST_F(BuiltinLookupsTest, ModulesMadeByTheFirstImportOnlyImportStd) {
  makePrelude();
  ASTDecl *inner = addModule("inner", stdDecl, 15);
  ASTDecl *outer = addModule("outer", nullptr, 20);
  int nested = 0;
  // The counter goes up each time `std` is resolved, and only the first time starts the nested
  // import. It keeps the hook from calling itself without end. The 1 expected below also shows
  // that the nested import did not resolve `std` again.
  resolver->onResolve = [&](ASTDecl *decl) {
    // Resolving `std` reads a module of it, which gets its builtins too.
    if (decl == stdDecl && nested++ == 0)
      state->importBuiltinModules(*inner);
  };
  state->importBuiltinModules(*outer);

  EXPECT_EQ(nested, 1);
  EXPECT_EQ(importsOf(inner).size(), 1u);
  // While `std` is still being imported, a module can be given the library's name but not yet the
  // prelude. Only the outer module, whose import runs to its end, gets the wildcard import as
  // well.
  EXPECT_THAT(wildcardsOf(inner), IsEmpty());
  EXPECT_EQ(importsOf(outer).size(), 1u);
  EXPECT_THAT(wildcardsOf(outer), ElementsAre("std.prelude"));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(BuiltinLookupsTest, ThePreludeDoesNotImportItsOwnNames) {
  makePrelude();
  // An ordinary module goes first, so the library and its prelude are fully in place. The missing
  // wildcard import below is then due to the module being the prelude itself.
  state->importBuiltinModules(*addModule("m", nullptr, 20));
  state->importBuiltinModules(*prelude);
  EXPECT_EQ(importsOf(prelude).size(), 1u);
  EXPECT_THAT(wildcardsOf(prelude), IsEmpty());
}

TEST_F(BuiltinLookupsTest, FailureIsJudgedOnTheImportOfStdItself) {
  makePrelude();
  // An earlier failure made the newest declaration; the import of `std`,
  // found in the module cache, makes none.
  resolver->addErroneousDecl("broken", at(50), file, /*unlisted=*/true);
  ASTDecl *m = addModule("m", nullptr, 20);
  state->importBuiltinModules(*m);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_THAT(wildcardsOf(m), ElementsAre("std.prelude"));
}

TEST_F(BuiltinLookupsTest, AFailedPreludeImportsNothingAndIsRetried) {
  makePrelude();
  resolver->failing.insert(prelude);
  ASTDecl *first = addModule("first", nullptr, 20);
  state->importBuiltinModules(*first);
  // `std` itself resolves here, yet the module does not get its import either: the two imports
  // come together or not at all.
  EXPECT_THAT(importsOf(first), IsEmpty());
  EXPECT_THAT(messages, IsEmpty());

  // A failure is not remembered as a success is. Once the prelude resolves, the next module gets
  // the usual imports.
  resolver->failing.erase(prelude);
  ASTDecl *second = addModule("second", nullptr, 30);
  state->importBuiltinModules(*second);
  EXPECT_EQ(importsOf(second).size(), 1u);
  EXPECT_THAT(wildcardsOf(second), ElementsAre("std.prelude"));
}

TEST_F(BuiltinLookupsTest, ModulesReadFromTextGetTheirBuiltins) {
  makePrelude();
  auto buffer = llvm::MemoryBuffer::getMemBufferCopy("x = 1\n", "/src/m.zarn");
  // The pointer is taken before the buffer moves into the source manager. The move passes on
  // ownership and leaves the buffer where it is, so the pointer stays good.
  const llvm::MemoryBuffer *source = buffer.get();
  sourceMgr.AddNewSourceBuffer(std::move(buffer), {});
  // No call to importBuiltinModules is needed in this case, as creating a module from text adds
  // the imports itself.
  ASTDecl *m = state->createModule("m", source,
                                   state->createLocation("/src/m.zarn", 1, 1));
  EXPECT_EQ(importsOf(m).size(), 1u);
  EXPECT_THAT(wildcardsOf(m), ElementsAre("std.prelude"));
}

//===----------------------------------------------------------------------===//
// Types and traits
//===----------------------------------------------------------------------===//

TEST_F(BuiltinLookupsTest, BuiltinTypesComeFromThePreludeAndAreRemembered) {
  makePrelude();
  ASTDecl *intDecl = addStruct("Int", prelude);
  // The scope is not consulted: a local `Int` does not hide the builtin.
  addStruct("Int", file, 9);
  // This test never imports the library for a module, so the lookup has to do it on its own. That
  // is also why isBuiltinStructDecl can answer true further down.
  ASTType found = state->lookupBuiltinType("Int", *file, at(40));
  EXPECT_EQ(found, ASTType(intDecl->getOpAs<StructDeclOp>().bindReference({})));

  // Found once, the declaration is not looked for again: it is kept by its
  // name alone, and a name not found is not kept.
  resolver->failing.insert(prelude);
  EXPECT_EQ(state->lookupBuiltinType("Int", *file, at(40)), found);
  EXPECT_TRUE(state->isBuiltinStructDecl(*intDecl, "Int"));
  EXPECT_THAT(messages, IsEmpty());
  // Reads the table inside the state, because a lookup's result can't show whether a name that was
  // not found has left an entry behind.
  const llvm::StringMap<ASTDecl *> &kept = state->getImpl().preludeTypeDecls;
  EXPECT_EQ(kept.lookup("Int"), intDecl);
  EXPECT_TRUE(state->lookupBuiltinType("Missing", *file, at(40))
                  .isTypeCheckErrorType());
  EXPECT_EQ(kept.lookup("Missing"), nullptr);
  EXPECT_EQ(state->lookupBuiltinType("Int", *file, at(40)), found);
}

TEST_F(BuiltinLookupsTest, BuiltinStructsAreKnownByWhereTheyAreDeclared) {
  makePrelude();
  ASTDecl *origin = addStruct("Origin", prelude);
  // This struct lies in the module `deep` of the package `b` below `std`. Any depth below the
  // library counts, not just the prelude.
  ASTDecl *nested =
      addStruct("Origin", addModule("deep", addPackage("b", stdDecl)));
  ASTDecl *user = addStruct("Origin", file);
  // Before `std` is imported no declaration is a builtin.
  EXPECT_FALSE(state->isBuiltinStructDecl(*origin, "Origin"));
  state->importBuiltinModules(*addModule("m", nullptr, 20));
  EXPECT_TRUE(state->isBuiltinStructDecl(*origin, "Origin"));
  EXPECT_TRUE(state->isBuiltinStructDecl(*nested, "Origin"));
  EXPECT_FALSE(state->isBuiltinStructDecl(*origin, "Bool"));
  EXPECT_FALSE(state->isBuiltinStructDecl(*user, "Origin"));
  // The name and the place both fit here, but the declaration is a trait, and only structs
  // qualify.
  EXPECT_FALSE(
      state->isBuiltinStructDecl(*addTrait("Origin", prelude), "Origin"));
}

TEST_F(BuiltinLookupsTest, TheTypeViewAndPrintersKnowTheBuiltinOrigin) {
  makePrelude();
  ASTDecl *boolDecl = addStruct("Bool", prelude);
  ASTDecl *builtin = addStruct("Origin", prelude);
  ASTDecl *user = addStruct("Origin", file);
  state->importBuiltinModules(*addModule("m", nullptr, 20));
  auto boolType = llvm::cast<Q::BROX::LIT::StructType>(
      boolDecl->getOpAs<StructDeclOp>().bindReference({}));
  // The first parameter of the origin type is a `Bool` struct value that wraps true, in other
  // words mutable. The second is the origin itself, a reference to a parameter named `o`.
  mlir::TypedAttr mut = LITStructAttr::get(
      {{name("_mlir_value"), Q::BROX::SIMDAttr::getScalarBool(&context, true)}},
      boolType);
  mlir::TypedAttr origin =
      Q::BROX::ParamDeclRefAttr::get("o", OriginType::get(&context, true));
  auto originOf = [&](ASTDecl *decl) {
    // Both types get the same struct name and the same parameters and differ only in the
    // declaration they refer to. A difference in the results below can therefore come only from
    // where that declaration lives.
    return ASTType(Q::BROX::LIT::StructType::get(
        decl->getSymbolRef(), {mut, origin}, TypeSignatureType::get(&context)));
  };
  auto print = [&](ASTType type) {
    std::string text;
    llvm::raw_string_ostream os(text);
    type.print(os, {state.get(), {}, false});
    return text;
  };
  // For the builtin, the answer is the second parameter, and the mutability true makes the type
  // print as "MutOrigin". The user's struct of the same name gets neither treatment.
  EXPECT_EQ(originOf(builtin).isOriginStruct(state.get()), origin);
  EXPECT_EQ(print(originOf(builtin)), "MutOrigin");
  EXPECT_FALSE(originOf(user).isOriginStruct(state.get()));
  EXPECT_NE(print(originOf(user)), "MutOrigin");
}

TEST_F(BuiltinLookupsTest, TypeAliasesResolveToTheirTypesOthersAreErrors) {
  makePrelude();
  auto metaType = Q::BROX::NonStructTypeType::get(&context);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  // This alias has a type as its value, so looking it up goes through to i64. `Answer` below is an
  // alias too, but its value is the number 42, which is why it ends up among the errors.
  addAlias("Index", metaType, Q::BROX::TypeParamAttr::get(i64, metaType),
           prelude);
  addAlias("Answer", i64, intValue(42), prelude);
  addFn("make", prelude);

  EXPECT_EQ(state->lookupBuiltinType("Index", *file, at(40)).getMlirType(),
            i64);
  EXPECT_THAT(messages, IsEmpty());

  struct Case {
    const char *name;
    std::vector<std::string> messages;
  } cases[] = {
      {"Answer",
       {"'Answer' doesn't resolve to a type", "'Answer' declared here"}},
      {"make", {"'make' doesn't resolve to a type", "'make' declared here"}},
      {"Missing", {"could not find an 'Missing' type"}},
  };
  for (const Case &c : cases) {
    // Messages collect across lookups, so they are cleared before each one that is compared.
    // Without that, the first case's report would show up in the second.
    messages.clear();
    EXPECT_TRUE(
        state->lookupBuiltinType(c.name, *file, at(40)).isTypeCheckErrorType())
        << c.name;
    EXPECT_EQ(messages, c.messages) << c.name;
    // Failures are not remembered: the next lookup reports again.
    messages.clear();
    state->lookupBuiltinType(c.name, *file, at(40));
    EXPECT_EQ(messages, c.messages) << c.name;
  }
}

TEST_F(BuiltinLookupsTest, TraitLookupsRememberOnlyTraits) {
  makePrelude();
  ASTDecl *copyable = addTrait("Copyable", prelude);
  auto traitOp = copyable->getOpAs<TraitDeclOp>();
  TraitType canonical =
      TraitType::get(Q::BROX::TraitSymbolAttr::get(copyable->getSymbolRef()));
  // The canonical trait is set on the op by hand, and it is what the trait type lookup is expected
  // to give back.
  traitOp.setCanonicalTrait(canonical);
  addStruct("Int", prelude);

  EXPECT_EQ(state->lookupBuiltinTrait("Copyable", at(40)), copyable);
  EXPECT_EQ(state->lookupBuiltinTraitType("Copyable", at(40)), canonical);
  // A name of the wrong kind gives null without a message. This differs from the type lookups,
  // which report such a name and point to its declaration.
  EXPECT_EQ(state->lookupBuiltinTrait("Int", at(40)), nullptr);
  EXPECT_EQ(state->lookupBuiltinTraitType("Int", at(40)), TraitType());
  EXPECT_EQ(state->lookupBuiltinTrait("Missing", at(40)), nullptr);

  // With the prelude failing, `Copyable` is still found because the first lookup kept it, while
  // `Int` was never kept as a trait.
  resolver->failing.insert(prelude);
  EXPECT_EQ(state->lookupBuiltinTrait("Copyable", at(40)), copyable);
  EXPECT_EQ(state->lookupBuiltinTrait("Int", at(40)), nullptr);
  // A trait whose signature does not resolve has no trait type.
  resolver->failing.insert(copyable);
  // Takes the trait back to its unparsed state, so the type lookup has to resolve it again and
  // runs into the failure set above. Remembering the declaration does not spare that step.
  copyable->setResolvedness(DeclResolvedness::unparsed);
  EXPECT_EQ(state->lookupBuiltinTraitType("Copyable", at(40)), TraitType());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(BuiltinLookupsTest, TheOtherBuiltinModulesHoldTheirOwnTypes) {
  makePrelude();
  ASTDecl *builtin = addPackage("builtin", stdDecl);
  // Each accessor looks in a module of its own: most of them in the package `builtin`, the
  // collections directly below `std`. None of these names is in the prelude, so an accessor that
  // searched there would fail.
  ASTDecl *coroutines = addModule("_coroutine", builtin);
  ASTDecl *coroutine = addStruct("Coroutine", coroutines);
  ASTDecl *raising = addStruct("RaisingCoroutine", coroutines);
  ASTDecl *slice = addStruct("Slice", addModule("builtin_slice", builtin));
  ASTDecl *stub = addStruct("__MLIRType", addModule("_stubs", builtin));
  ASTDecl *list = addStruct("List", addModule("collections", stdDecl));
  ASTDecl *passable =
      addTrait("DevicePassable", addModule("device_passable", builtin));

  auto typeOf = [](ASTDecl *decl) {
    return ASTType(decl->getOpAs<StructDeclOp>().bindReference({}));
  };
  EXPECT_EQ(state->getBuiltinCoroutineType(at(40)), coroutine);
  EXPECT_EQ(state->getBuiltinRaisingCoroutineType(at(40)), raising);
  EXPECT_EQ(state->getBuiltinSliceType(at(40), "Slice"), typeOf(slice));
  EXPECT_EQ(state->getBuiltinStubsMLIRType(at(40)), typeOf(stub));
  EXPECT_EQ(state->getStandardCollectionType(at(40), "List"), typeOf(list));
  EXPECT_EQ(state->getBuiltinDevicePassableTrait(at(40)), passable);
  EXPECT_THAT(messages, IsEmpty());

  // The `collections` module exists but holds only `List`, so this is a missing name in a module
  // that was found, and it is reported.
  EXPECT_TRUE(
      state->getStandardCollectionType(at(40), "Dict").isTypeCheckErrorType());
  EXPECT_THAT(messages, ElementsAre("could not find an 'Dict' type"));
}

TEST_F(BuiltinLookupsTest, AMissingDevicePassableIsReported) {
  makePrelude();
  // The module is there but empty, so the message is about the trait and not about a module that
  // can't be located. The general trait lookup gives null for a missing name without a word, while
  // this accessor reports it.
  addModule("device_passable", addPackage("builtin", stdDecl));
  EXPECT_EQ(state->getBuiltinDevicePassableTrait(at(40)), nullptr);
  EXPECT_THAT(messages, ElementsAre("could not find a 'DevicePassable' type"));
}

//===----------------------------------------------------------------------===//
// Functions
//===----------------------------------------------------------------------===//

TEST_F(BuiltinLookupsTest, BuiltinFunctionsAreTheOverloadsOfTheModuleItself) {
  makePrelude();
  ASTDecl *builtin = addPackage("builtin", stdDecl);
  ASTDecl *module = addModule("debug_assert", builtin);
  ASTDecl *first = addFn("debug_assert", module);
  ASTDecl *second = addFn("debug_assert", module);
  addStruct("NotAFunction", module);
  // Only in a parent scope: not a builtin of this module.
  addFn("outside", stdDecl);

  // The asking declaration is the context of what the lookup reports.
  ASTDecl *context = nullptr;
  // Catches the diagnostic context at the moment the module is resolved, since it is set only
  // while the lookup runs. The checks below expect the asking file during the lookup and null
  // after it.
  resolver->onResolve = [&](ASTDecl *decl) {
    if (decl == module)
      context = resolver->getDiagnosticDeclContext();
  };
  // The overloads come back in the order they were declared, as ElementsAre compares by position.
  EXPECT_THAT(state->getBuiltinFunction(
                  *file, pathOf({"std", "builtin", "debug_assert"}),
                  "debug_assert", at(40)),
              ElementsAre(first, second));
  EXPECT_EQ(context, file);
  EXPECT_EQ(resolver->getDiagnosticDeclContext(), nullptr);
  EXPECT_THAT(messages, IsEmpty());

  struct Case {
    const char *name;
    const char *message;
  } cases[] = {
      {"outside", "internal error: could not find builtin function 'outside'"},
      {"NotAFunction",
       "internal error: builtin 'NotAFunction' does not refer to a function"},
  };
  for (const Case &c : cases) {
    messages.clear();
    // This overload takes the module itself, so no path is resolved. Both failures give an empty
    // list and one message, and the texts tell a missing name from one that is not a function.
    EXPECT_THAT(state->getBuiltinFunction(*module, c.name, at(40)), IsEmpty());
    EXPECT_THAT(messages, ElementsAre(c.message));
  }
}

//===----------------------------------------------------------------------===//
// Without builtins
//===----------------------------------------------------------------------===//

class NoBuiltinsTest : public BuiltinLookupsTest {
protected:
  // Replaces the base class's SetUp and does not call it, so enableBuiltins keeps the value the
  // front end fixture gives it.
  void SetUp() override { start(); }
};

TEST_F(NoBuiltinsTest, LookupsSearchTheScopeAndModulesImportNothing) {
  makePrelude();
  addTrait("AnyType", prelude);
  addStruct("Int", prelude);
  ASTDecl *local = addStruct("Int", file);
  // The file's own `Int` is found although the prelude has one too, the reverse of what happens
  // with builtins on.
  EXPECT_EQ(state->lookupBuiltinType("Int", *file, at(40)),
            ASTType(local->getOpAs<StructDeclOp>().bindReference({})));
  // A trait lookup is given no scope to search, so with builtins off it finds nothing, even with
  // the trait present in the prelude.
  EXPECT_EQ(state->lookupBuiltinTrait("AnyType", at(40)), nullptr);
  EXPECT_EQ(state->lookupBuiltinTraitType("AnyType", at(40)), TraitType());

  auto buffer = llvm::MemoryBuffer::getMemBufferCopy("x = 1\n", "/src/m.zarn");
  const llvm::MemoryBuffer *source = buffer.get();
  sourceMgr.AddNewSourceBuffer(std::move(buffer), {});
  ASTDecl *m = state->createModule("m", source,
                                   state->createLocation("/src/m.zarn", 1, 1));
  EXPECT_THAT(importsOf(m), IsEmpty());
  EXPECT_THAT(wildcardsOf(m), IsEmpty());
  // The hand-built package is in the module tree, but no import has made it the standard library
  // of this run.
  EXPECT_EQ(state->getStdlibModuleState(), nullptr);
  EXPECT_THAT(messages, IsEmpty());
}

//===----------------------------------------------------------------------===//
// The stand-in library on disk
//===----------------------------------------------------------------------===//

/// A run whose resolver reads module and package bodies, with one import
/// root below the test inputs.
class StandInStdTest : public LibraryRunTest {
protected:
  void start(llvm::StringRef root) {
    // The main module's text imports nothing, so any import found in it later is an implicit one.
    startLibraryRun(root, "x = 1\n");
    loc = main->getLoc();
  }

  // Lists the import operations first and the wildcard imports after them, marked with "* ".
  // Expected lists follow this order, whatever order the imports were made in.
  std::vector<std::string> importedModules() {
    std::vector<std::string> result;
    for (mlir::Operation &op : main->getOp()->getRegion(0).front())
      if (auto import = llvm::dyn_cast<ImportOp>(op))
        result.push_back(import.getSymName().str());
    for (const UnresolvedWildcardImport &import :
         main->getUnresolvedWildcardImports())
      result.push_back("* " +
                       ImportPath::fromAttr(import.path).toDottedString());
    return result;
  }

  llvm::SMLoc loc;
};

TEST_F(StandInStdTest, EveryModuleImportsTheLibraryAndFindsItsNames) {
  start("");
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_THAT(importedModules(), ElementsAre("std", "* std.prelude"));

  const char *types[] = {"Bool",         "Int",         "IntLiteral",
                         "FloatLiteral", "String",      "StringLiteral",
                         "StringSpan",   "Tuple",       "Origin",
                         "Error",        "TypeList",    "ParameterList",
                         "VariadicPack", "VariadicList"};
  for (const char *name : types) {
    ASTType type = state->lookupBuiltinType(name, *main, loc);
    ASTDecl *decl = type.getDecl(*state);
    // Stops the test here when a type has no declaration, since the next line dereferences it. The
    // check after that also requires a struct declared in the library, so an alias to some other
    // type would not pass.
    ASSERT_TRUE(decl) << name;
    EXPECT_TRUE(state->isBuiltinStructDecl(*decl, name)) << name;
  }
  const char *traits[] = {"AnyType",
                          "Movable",
                          "Copyable",
                          "ImplicitlyCopyable",
                          "Deinitable",
                          "RegisterPassable",
                          "TrivialRegisterPassable"};
  for (const char *name : traits)
    EXPECT_TRUE(state->lookupBuiltinTrait(name, loc)) << name;
  const char *collections[] = {"List", "Dict", "Set", "Array", "StringDict"};
  for (const char *name : collections)
    EXPECT_FALSE(
        state->getStandardCollectionType(loc, name).isTypeCheckErrorType())
        << name;
  EXPECT_TRUE(state->getBuiltinCoroutineType(loc));
  EXPECT_TRUE(state->getBuiltinRaisingCoroutineType(loc));
  EXPECT_TRUE(state->getBuiltinDevicePassableTrait(loc));
  EXPECT_FALSE(state->getBuiltinSliceType(loc, "Slice").isTypeCheckErrorType());
  EXPECT_FALSE(state->getBuiltinStubsMLIRType(loc).isTypeCheckErrorType());
  // `debug_assert` is overloaded: with and without its message.
  struct Function {
    std::vector<llvm::StringRef> parts;
    const char *name;
    size_t overloads;
  } functions[] = {
      {{"std", "builtin", "debug_assert"}, "debug_assert", 2},
      {{"std", "builtin", "error"}, "__zarn_debugger_raise_hook", 1},
      {{"std", "format", "tstring"}, "__make_tstring", 1},
  };
  // The counts are exact, so a change to the overloads in the library on disk has to be matched in
  // this table.
  for (const auto &[parts, name, overloads] : functions) {
    ImportPath path;
    path.components.assign(parts.begin(), parts.end());
    EXPECT_EQ(state->getBuiltinFunction(*main, path, name, loc).size(),
              overloads)
        << name;
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StandInStdTest, NoLibraryIsTheFourLineError) {
  // This root holds other packages but no `std`. The long text counts as one message, so two are
  // expected for the single module.
  start("packages");
  EXPECT_THAT(messages,
              ElementsAre("unable to locate module 'std'", kMissingStd));
  EXPECT_THAT(importedModules(), IsEmpty());
}

TEST_F(StandInStdTest, ALibraryWithoutPreludeImportsNothing) {
  start("broken-std/no-prelude");
  EXPECT_THAT(messages, ElementsAre("unable to locate module 'prelude'"));
  // The library is found, but without a prelude the module does not get the import of `std`
  // either, just as with a prelude that fails to resolve.
  EXPECT_THAT(importedModules(), IsEmpty());
}

TEST_F(StandInStdTest, APreludeOfTheWrongKindsYieldsErrors) {
  start("broken-std/wrong-kinds");
  // The import succeeds, because the kind of a declaration matters only once its name is looked
  // up.
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_TRUE(
      state->lookupBuiltinType("Int", *main, loc).isTypeCheckErrorType());
  EXPECT_TRUE(
      state->lookupBuiltinType("Bool", *main, loc).isTypeCheckErrorType());
  // The trait lookup says nothing about the wrong kind, so the messages below hold just the error
  // and the note for each of the two types.
  EXPECT_EQ(state->lookupBuiltinTrait("Copyable", loc), nullptr);
  EXPECT_THAT(messages, ElementsAre("'Int' doesn't resolve to a type",
                                    "'Int' declared here",
                                    "'Bool' doesn't resolve to a type",
                                    "'Bool' declared here"));
}

} // namespace
