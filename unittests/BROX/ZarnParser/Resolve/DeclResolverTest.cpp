//===- DeclResolverTest.cpp - Records, name tables and the driver ---------===//

#include "FrontEndFixture.h"

#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/Location.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// Checks how declaration records are created and listed under names, how trait compositions get
// their records, and how the driver raises declarations to a resolution level. Each test calls
// `start()` itself and then adds declarations to `file`, the module being read, or to `top`, which
// stands outside it. `resolver->resolve` runs the fixture's scripted steps, whose hooks
// `onResolve` and `importStep` let a test act in the middle of a resolution. `resolveForReal` goes
// to the driver itself. Diagnostics end up in `messages`.
class DeclResolverTest : public FrontEndTest {
protected:
  // The trace of the rule table prints these as numbers, counted from 0: "3,1" is a `Value`
  // followed by a `Struct`.
  enum Kind { Fn, Struct, Extension, Value, Import, OtherImport, Trait };

  ASTDecl *addExtension(llvm::StringRef target, ASTDecl *parent,
                        unsigned offset = 7) {
    mlir::OpBuilder builder = endOf(parent);
    // The operation's symbol gets the suffix `_ext`, while the record is listed under the target's
    // plain name. An extension can so share a name table entry with its struct without the two
    // operations having the same symbol.
    auto op = ExtensionDeclOp::create(builder, builder.getUnknownLoc(),
                                      (target + "_ext").str(), target);
    return resolver->addDecl(op.getOperation(), at(offset), name(target),
                             parent, {}, {}, -1);
  }
  ASTDecl *add(Kind kind, llvm::StringRef declName) {
    // `Import` and `OtherImport` add the same name from different modules, "m" and "o". The rule
    // table needs both, because importing a name again from one module is treated differently from
    // importing it from two.
    switch (kind) {
    case Fn:
      return addFn(declName, file);
    case Struct:
      return addStruct(declName, file);
    case Extension:
      return addExtension(declName, file);
    case Value:
      return addValue(declName, intValue(1), file);
    case Import:
      return addImport(declName, "m", file);
    case OtherImport:
      return addImport(declName, "o", file);
    case Trait:
      return addTrait(declName, file);
    }
    return nullptr;
  }
  /// Makes `user`'s operation refer to the top-level symbol `symbol`, as a
  /// call in its body would.
  void refer(ASTDecl *user, llvm::StringRef symbol) {
    // A symbol reference in an attribute is enough to count as a use, so no real call has to be
    // built. A second `refer` on the same user replaces the first, since both set the same
    // attribute.
    user->getOp()->setAttr("uses",
                           mlir::FlatSymbolRefAttr::get(&context, symbol));
  }
  /// The declaration-level driver, not the test's scripted one.
  bool resolveForReal(ASTDecl *decl, DeclResolvedness level, llvm::SMLoc loc) {
    // Naming the base class selects its `resolve` instead of the fixture's. Steps that the driver
    // starts from there can still run the test's hooks.
    return resolver->DeclResolver::resolve(decl, level, loc);
  }
};

TEST_F(DeclResolverTest, RecordsAreListedInCreationOrder) {
  start();
  // `start()` has already created records, so the test compares against this count and not against
  // zero.
  size_t before = resolver->getAllDecls().size();
  ASTDecl *a = addValue("a", intValue(1), file);
  ASTDecl *b =
      resolver->createUnlistedDecl(DeclValue(), at(3), file, {}, {}, -1);
  ASSERT_EQ(resolver->getAllDecls().size(), before + 2);
  EXPECT_EQ(resolver->getAllDecls().end()[-2], a);
  EXPECT_EQ(resolver->getAllDecls().back(), b);
  // A value has nothing left to read and starts at the body level, while a record with an empty
  // value starts unparsed. The unlisted record still appears among all records; it is name lookup
  // that leaves it out.
  EXPECT_EQ(a->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(b->getResolvedness(), DeclResolvedness::unparsed);
  EXPECT_THAT(file->lookupInCurrentScope("a"), ElementsAre(a));
}

TEST_F(DeclResolverTest, ErroneousPlaceholders) {
  start();
  // The last argument decides whether the placeholder is hidden from lookup: false lists `bad`
  // under its name, true keeps `hidden` out.
  ASTDecl *listed = resolver->addErroneousDecl("bad", at(1), file, false);
  ASTDecl *unlisted = resolver->addErroneousDecl("hidden", at(2), file, true);
  for (ASTDecl *decl : {listed, unlisted}) {
    EXPECT_TRUE(decl->isErroneous());
    EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::body);
    // Both placeholders hold a constant true, so code that asks for their value gets one. Being at
    // the body level, they have no step left to run.
    EXPECT_EQ(decl->getCompiledValue(),
              llvm::cast<mlir::TypedAttr>(mlir::BoolAttr::get(&context, true)));
  }
  EXPECT_THAT(file->lookupInCurrentScope("bad"), ElementsAre(listed));
  EXPECT_THAT(file->lookupInCurrentScope("hidden"), IsEmpty());
  // The value of an earlier error stays silent.
  auto errorValue = Q::BROX::TypeParamAttr::get(
      TypeCheckErrorType::get(&context), TypeCheckErrorType::get(&context));
  ASTDecl *fromError = resolver->createUnlistedDecl(
      DeclValue(llvm::cast<mlir::TypedAttr>(errorValue)), at(4), file, {}, {},
      0);
  EXPECT_TRUE(fromError->isErroneous());
  EXPECT_FALSE(addValue("ok", intValue(1), file)->isErroneous());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DeclResolverTest, BytecodeRecordsCarryTheirLevel) {
  start();
  mlir::OpBuilder builder = endOf(file);
  auto loc = mlir::FileLineColLoc::get(&context, "t.zarn", 1, 5);
  auto op = StructDeclOp::create(builder, loc, "B");
  ASTDecl *decl = resolver->addBytecodeDecl(op.getOperation(), name("B"), file,
                                            DeclResolvedness::signature);
  EXPECT_TRUE(decl->isFromBytecode());
  EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::signature);
  // A record from bytecode has no text to parse. Its level is the one passed in, and it can be
  // found by its type symbol straight away.
  EXPECT_FALSE(decl->hasSourceText());
  EXPECT_EQ(decl->getLoc(), at(4));
  EXPECT_EQ(resolver->getDeclForTypeSymbol(decl->getSymbolRef()), decl);
}

TEST_F(DeclResolverTest, DiagnosticContextGuardsNest) {
  start();
  ASTDecl *outer = addStruct("S", file);
  ASTDecl *inner = addFn("f", outer);
  EXPECT_EQ(resolver->getDiagnosticDeclContext(), nullptr);
  {
    // Each guard sets the context for its scope and puts the previous one back when it ends.
    DeclResolver::DiagnosticDeclContextChanger first(outer);
    EXPECT_EQ(resolver->getDiagnosticDeclContext(), outer);
    {
      DeclResolver::DiagnosticDeclContextChanger second(inner);
      EXPECT_EQ(resolver->getDiagnosticDeclContext(), inner);
      // A null declaration leaves the current context in place instead of clearing it. At the end
      // of the block this guard goes first and `second` after it, which brings back `outer`.
      DeclResolver::DiagnosticDeclContextChanger none(nullptr);
      EXPECT_EQ(resolver->getDiagnosticDeclContext(), inner);
    }
    EXPECT_EQ(resolver->getDiagnosticDeclContext(), outer);
  }
  EXPECT_EQ(resolver->getDiagnosticDeclContext(), nullptr);
}

TEST_F(DeclResolverTest, LocationsAndBuffers) {
  start();
  // Buffer ids start at 1, which leaves 0 free to mean that no buffer has this name.
  EXPECT_EQ(state->getBufferIdForIdentifier("t.zarn"), 1u);
  EXPECT_EQ(state->getBufferIdForIdentifier("other.zarn"), 0u);
  auto translated =
      llvm::dyn_cast<mlir::FileLineColLoc>(state->translateLocation(at(3)));
  ASSERT_TRUE(translated);
  // Offset 3 is the fourth character of the first line, hence column 4.
  EXPECT_EQ(translated.getLine(), 1u);
  EXPECT_EQ(translated.getColumn(), 4u);
  auto made = llvm::dyn_cast<mlir::FileLineColLoc>(
      state->createLocation("t.zarn", 2, 7));
  ASSERT_TRUE(made);
  EXPECT_EQ(made.getLine(), 2u);
  EXPECT_EQ(made.getColumn(), 7u);
  // A location made from a file name and one translated from a source position agree on the file
  // name, so the two kinds can be compared.
  EXPECT_EQ(made.getFilename(), translated.getFilename());
}

TEST_F(DeclResolverTest, ParameterReferencesOfATypeAreCollected) {
  start();
  mlir::Type index = mlir::IndexType::get(&context);
  auto n = Q::BROX::ParamDeclRefAttr::get(llvm::StringRef("N"), index);
  llvm::SmallVector<Q::BROX::ParamDeclRefAttr> refs;
  // The type wraps a reference to the parameter `N`, so the collector has to look inside the type.
  // A plain index type contains no reference and yields nothing.
  state->collectParamRefsInType(Q::BROX::ParamType::get(n), refs);
  EXPECT_THAT(refs, ElementsAre(n));
  refs.clear();
  state->collectParamRefsInType(index, refs);
  EXPECT_THAT(refs, IsEmpty());
}

TEST_F(DeclResolverTest, SymbolLookupNeedsAnOperation) {
  start();
  ASTDecl *s = addStruct("S", file);
  EXPECT_EQ(state->lookupSymbolIn(file, name("S")), s->getOp());
  // A missing name gives null, whereas a record without an operation, such as the value below,
  // breaks a precondition and stops the program.
  EXPECT_EQ(state->lookupSymbolIn(file, name("T")), nullptr);
  ASTDecl *value = addValue("v", intValue(1), file);
  EXPECT_DEATH(state->lookupSymbolIn(value, name("S")),
               "decl is not an operation");
  EXPECT_DEATH(state->uniquifyNameAndAddToParentSymbolTable(nullptr),
               "Cannot set a symbol for non-operation decl");
}

//===----------------------------------------------------------------------===//
// Name tables
//===----------------------------------------------------------------------===//

// Every pair of kinds declared under one name in one scope, the second after
// the first: which may share it, and what is reported when not.
TEST_F(DeclResolverTest, NameTableRuleTable) {
  constexpr const char *redefinition = "invalid redefinition of 'n'";
  constexpr const char *previous = "previous definition here";
  constexpr const char *noStruct = "cannot define a struct here with name 'n'";
  constexpr const char *noExtension =
      "cannot define an extension here with name 'n'";
  constexpr const char *conflicts = "conflicts with this previous declaration";
  constexpr const char *noOverload =
      "cannot overload with this non-function definition";
  // `listed` is the number of records found under the name after both were added. A null `error`
  // means that the pair may share the name without a message; it does not always mean two records,
  // since the repeated import from one module is dropped silently and leaves one.
  const struct {
    Kind first, second;
    const char *error;
    const char *note;
    size_t listed;
  } cases[] = {
      {Fn, Fn, nullptr, nullptr, 2},
      {Struct, Fn, redefinition, noOverload, 1},
      {Extension, Fn, redefinition, noOverload, 1},
      {Value, Fn, redefinition, noOverload, 1},
      {Import, Fn, redefinition, noOverload, 1},
      {Trait, Fn, redefinition, noOverload, 1},
      {Fn, Struct, noStruct, conflicts, 1},
      {Struct, Struct, redefinition,
       "conflicts with this previous struct declaration", 1},
      {Extension, Struct, nullptr, nullptr, 2},
      {Value, Struct, noStruct, conflicts, 1},
      {Import, Struct, noStruct, conflicts, 1},
      {Trait, Struct, noStruct, conflicts, 1},
      {Fn, Extension, noExtension, conflicts, 1},
      {Struct, Extension, nullptr, nullptr, 2},
      {Extension, Extension, nullptr, nullptr, 2},
      {Value, Extension, noExtension, conflicts, 1},
      {Import, Extension, nullptr, nullptr, 2},
      {Trait, Extension, noExtension, conflicts, 1},
      {Fn, Value, redefinition, previous, 1},
      {Struct, Value, redefinition, previous, 1},
      {Value, Value, redefinition, previous, 1},
      {Import, Value, redefinition, previous, 1},
      {Fn, Import, redefinition, previous, 1},
      {Struct, Import, nullptr, nullptr, 2},
      {Extension, Import, nullptr, nullptr, 2},
      {Value, Import, redefinition, previous, 1},
      {Import, Import, nullptr, nullptr, 1},
      {OtherImport, Import, nullptr, nullptr, 2},
      {Trait, Import, redefinition, previous, 1},
      {Fn, Trait, redefinition, previous, 1},
      {Trait, Trait, redefinition, previous, 1},
      {Import, Trait, redefinition, previous, 1},
  };
  // Take `{Fn, Struct}`: the function is listed, the struct is refused with one error and one
  // note, lookup still finds one record, and both are marked erroneous. For `{Extension, Struct}`
  // there is no message and lookup finds two.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.second));
    start();
    ASTDecl *first = add(c.first, "n");
    ASTDecl *second = add(c.second, "n");
    EXPECT_THAT(file->lookupInCurrentScope("n"), SizeIs(c.listed));
    // The first declaration keeps its place whatever the second one is; a refused newcomer never
    // replaces it.
    EXPECT_EQ(file->lookupInCurrentScope("n").front(), first);
    if (c.error) {
      EXPECT_THAT(messages, ElementsAre(c.error, c.note));
      // A conflict marks both sides, so later uses of either one can stay quiet.
      EXPECT_TRUE(first->isErroneous());
      EXPECT_TRUE(second->isErroneous());
    } else {
      EXPECT_THAT(messages, IsEmpty());
      EXPECT_FALSE(first->isErroneous());
      EXPECT_FALSE(second->isErroneous());
    }
    // Clears everything for the next pair, which calls `start()` again. The state goes first
    // because its locations point into the source manager's buffers. A fresh source manager also
    // lets the buffer ids start over.
    state.reset();
    module = nullptr;
    messages.clear();
    sourceMgr = llvm::SourceMgr();
  }
}

TEST_F(DeclResolverTest, ConflictsMarkEveryListedRecord) {
  start();
  // Two functions may share a name as overloads. The value then conflicts with the whole set, so
  // both overloads become erroneous, although there is a single error with a single note.
  ASTDecl *f = addFn("n", file);
  ASTDecl *g = addFn("n", file);
  ASTDecl *value = addValue("n", intValue(1), file);
  EXPECT_THAT(messages, ElementsAre("invalid redefinition of 'n'",
                                    "previous definition here"));
  EXPECT_TRUE(f->isErroneous());
  EXPECT_TRUE(g->isErroneous());
  EXPECT_TRUE(value->isErroneous());
  // The refused value is missing from the table, and the overloads stay in it despite their error
  // mark.
  EXPECT_THAT(file->lookupInCurrentScope("n"), ElementsAre(f, g));
}

TEST_F(DeclResolverTest, StructsAndExtensionsAreTypeSymbols) {
  start();
  ASTDecl *s = addStruct("S", file);
  ASTDecl *e = addExtension("S", file);
  ASTDecl *f = addFn("f", file, 4);
  // Structs and extensions can be found by symbol as soon as they are added. The function, looked
  // up below as `f` inside `main`, gives null until its signature has been dealt with.
  EXPECT_EQ(resolver->getDeclForTypeSymbol(s->getSymbolRef()), s);
  EXPECT_EQ(resolver->getDeclForTypeSymbol(e->getSymbolRef()), e);
  // Functions enter the function-symbol map with their signatures.
  EXPECT_EQ(
      resolver->getDeclForFuncSymbol(mlir::SymbolRefAttr::get(
          &context, "main", {mlir::FlatSymbolRefAttr::get(&context, "f")})),
      nullptr);
  ASSERT_TRUE(resolver->resolve(f, DeclResolvedness::signature, at(0)));
  EXPECT_EQ(resolver->finalizeFuncSignature(f->getOpAs<FnOp>(), f), nullptr);
  // The lookup that failed before now leads to the record.
  EXPECT_EQ(resolver->getDeclForFuncSymbol(f->getSymbolRef()), f);
}

TEST_F(DeclResolverTest, AliasesInTheParentAndCompositionsAreUnchecked) {
  start();
  ASTDecl *e = addExtension("S", file);
  // Repeating an alias in the parent is harmless: the record is listed once under the extra name.
  resolver->aliasDeclInParent(e, name("extension:S"));
  resolver->aliasDeclInParent(e, name("extension:S"));
  EXPECT_THAT(file->lookupInCurrentScope("extension:S"), ElementsAre(e));
  ASTDecl *composition = resolver->addFullyResolvedDecl(
      DeclValue(), mlir::StringAttr(), at(0), nullptr);
  ASTDecl *value = addValue("v", intValue(1), file);
  // Attaching to a composition does no such check, so the same record attached twice under `m` is
  // listed twice. The caller has to avoid duplicates if it does not want them.
  resolver->attachDeclToTraitCompositionDecl(composition, value, name("m"));
  resolver->attachDeclToTraitCompositionDecl(composition, value, name("m"));
  EXPECT_THAT(composition->lookupInCurrentScope("m"),
              ElementsAre(value, value));
  // A record without a name is listed nowhere.
  EXPECT_EQ(composition->getParent(), nullptr);
  EXPECT_THAT(messages, IsEmpty());
}

//===----------------------------------------------------------------------===//
// Trait compositions
//===----------------------------------------------------------------------===//

TEST_F(DeclResolverTest, CanonicalTraitsAndTheirDeclarations) {
  start();
  ASTDecl *a = addTrait("A", file);
  ASTDecl *b = addTrait("B", file);
  auto symbolOf = [](ASTDecl *decl) {
    return Q::BROX::TraitSymbolAttr::get(decl->getSymbolRef());
  };
  TraitType single = TraitType::get(&context, {symbolOf(a)});
  // A type with a single trait leads to that trait's own record; no separate composition record is
  // made for it.
  EXPECT_EQ(resolver->getTraitDecl(single), a);

  TraitType written = TraitType::get(&context, {symbolOf(b), symbolOf(a)});
  // The canonical form puts the symbols in a fixed order, here A before B although they were
  // written the other way round. Asking again, or asking for the canonical form of a canonical
  // type, gives the same type.
  TraitType canonical = resolver->getCanonicalTrait(written);
  EXPECT_EQ(resolver->getCanonicalTrait(written), canonical);
  EXPECT_EQ(resolver->getCanonicalTrait(canonical), canonical);
  EXPECT_THAT(canonical.getSymbols(), ElementsAre(symbolOf(a), symbolOf(b)));

  ASTDecl *composition = resolver->getTraitDecl(canonical);
  ASSERT_NE(composition, nullptr);
  // The record of a composition is made on the first request and returned again afterwards, so its
  // identity can be relied on.
  EXPECT_EQ(resolver->getTraitDecl(canonical), composition);
  EXPECT_EQ(composition->getIfTypeValue(), canonical);
  // A composition stands nowhere in the source. It has no parent, starts at the signature level,
  // and has the trait type itself as its value.
  EXPECT_EQ(composition->getResolvedness(), DeclResolvedness::signature);
  EXPECT_EQ(composition->getParent(), nullptr);
  // The empty composition has a declaration too.
  TraitType none = resolver->getCanonicalTrait(TraitType::get(&context, {}));
  EXPECT_NE(resolver->getTraitDecl(none), nullptr);
  EXPECT_NE(resolver->getTraitDecl(none), composition);
  // Callers must pass the canonical type. Accepting `B, A` next to `A, B` would allow two records
  // for one composition.
  EXPECT_DEATH(resolver->getTraitDecl(written),
               "a trait composition must be canonical");
}

//===----------------------------------------------------------------------===//
// The driver
//===----------------------------------------------------------------------===//

TEST_F(DeclResolverTest, ProcessingSetKeepsTheUseOfEachRequest) {
  start();
  ASTDecl *a = addStruct("A", file);
  ASTDecl *b = addStruct("B", file);
  DeclResolver::CurrentProcessingSet set;
  // `insert` returns false when the declaration is already being processed, which is how a
  // recursion is noticed. The location of the first request is kept: `a` still reports offset 1
  // after the attempt with offset 3.
  EXPECT_TRUE(set.insert(a, at(1)));
  EXPECT_TRUE(set.insert(b, at(2)));
  EXPECT_FALSE(set.insert(a, at(3)));
  EXPECT_THAT(set.getStack(), ElementsAre(a, b));
  EXPECT_EQ(set.getUse(a), at(1));
  EXPECT_EQ(set.getUse(b), at(2));
  // Removes the most recent entry, so requests have to end in the reverse order of their start.
  set.pop();
  EXPECT_FALSE(set.contains(b));
  EXPECT_TRUE(set.contains(a));
  set.pop();
  EXPECT_THAT(set.getStack(), IsEmpty());
  // Popping an empty set, or asking for the use of a declaration that is not in it, breaks a
  // precondition and stops the program.
  EXPECT_DEATH(set.pop(), "nothing is being processed");
  EXPECT_DEATH((void)set.getUse(a), "not being processed");
}

// Two imports that each need the other: the second request of the first is
// the recursion, reported at it with the uses that led there, innermost
// first; both fail and stay silent afterwards.
TEST_F(DeclResolverTest, RecursiveRequestsAreReportedWithTheirUses) {
  start();
  ASTDecl *a = addImport("a", "m", file, 10);
  ASTDecl *b = addImport("b", "m", file, 20);
  std::vector<llvm::ArrayRef<ASTDecl *>> stacks;
  resolver->importStep = [&](ASTDecl *decl) {
    EXPECT_TRUE(resolver->isAlreadyProcessing(decl));
    stacks.push_back(resolver->getResolutionStack());
    // The request at 50 starts `a`, whose step asks for `b` at 30, whose step asks for `a` at 40.
    // At that moment `a` is already in the set, so this last request fails, and the failure
    // travels back through both steps.
    ASTDecl *other = decl == a ? b : a;
    return mlir::success(resolveForReal(other, DeclResolvedness::signature,
                                        at(decl == a ? 30 : 40)));
  };
  EXPECT_FALSE(resolveForReal(a, DeclResolvedness::signature, at(50)));
  ASSERT_THAT(stacks, SizeIs(2));
  EXPECT_THAT(stacks[0], ElementsAre(a));
  EXPECT_THAT(stacks[1], ElementsAre(a, b));
  EXPECT_THAT(messages,
              ElementsAre("attempt to resolve a recursive reference to "
                          "declaration",
                          "referenced from here", "by declaration",
                          "referenced through this use", "by declaration",
                          "referenced through this use"));
  EXPECT_TRUE(a->isErroneous());
  EXPECT_TRUE(b->isErroneous());
  // Failed declarations leave the processing set too; otherwise a later, unrelated request would
  // be mistaken for a recursion.
  EXPECT_FALSE(resolver->isAlreadyProcessing(a));
  EXPECT_FALSE(resolver->isAlreadyProcessing(b));
  messages.clear();
  // A later request still fails but adds no message. The level rises to body all the same, so the
  // work is not tried again.
  EXPECT_FALSE(resolveForReal(a, DeclResolvedness::body, at(50)));
  EXPECT_EQ(a->getResolvedness(), DeclResolvedness::body);
  EXPECT_THAT(messages, IsEmpty());
}

// A method on a cycle is named with its struct.
TEST_F(DeclResolverTest, RecursiveMethodsAreNamedWithTheirStruct) {
  start();
  ASTDecl *s = addStruct("S", file);
  // The struct counts as finished, so the cycle consists of the method alone.
  s->setResolvedness(DeclResolvedness::body);
  ASTDecl *method = addFn("m", s);
  // Starts as true so that the check below also proves that the nested request was made.
  bool again = true;
  resolver->onResolve = [&](ASTDecl *decl) {
    if (decl == method)
      again = resolveForReal(method, DeclResolvedness::body, at(30));
  };
  (void)resolver->resolve(method, DeclResolvedness::signature, at(20));
  EXPECT_FALSE(again);
  // With one declaration on the cycle there is one pair of "by declaration" and "referenced
  // through this use"; the cycle of two imports above has two.
  EXPECT_THAT(messages,
              ElementsAre("attempt to resolve a recursive reference to "
                          "declaration 'S.m'",
                          "referenced from here", "by declaration 'S.m'",
                          "referenced through this use"));
  EXPECT_TRUE(method->isErroneous());
}

TEST_F(DeclResolverTest, LevelsOnlyRise) {
  start();
  ASTDecl *s = addStruct("S", file);
  ASTDecl *f = addFn("f", file);
  EXPECT_TRUE(resolveForReal(s, DeclResolvedness::signature, at(0)));
  EXPECT_EQ(s->getResolvedness(), DeclResolvedness::signature);
  // A request for a level that has already been passed succeeds and changes nothing; it does not
  // lower the level.
  EXPECT_TRUE(resolveForReal(s, DeclResolvedness::unparsed, at(0)));
  EXPECT_EQ(s->getResolvedness(), DeclResolvedness::signature);
  EXPECT_TRUE(resolveForReal(s, DeclResolvedness::body, at(0)));
  EXPECT_EQ(s->getResolvedness(), DeclResolvedness::body);
  EXPECT_TRUE(resolveForReal(f, DeclResolvedness::signature, at(0)));
  EXPECT_EQ(f->getResolvedness(), DeclResolvedness::signature);
  // An erroneous declaration is not parsed but still reaches the level.
  ASTDecl *bad = addStruct("Bad", file);
  bad->setErroneous();
  // The result is false because the declaration is erroneous, even though the requested level is
  // reached.
  EXPECT_FALSE(resolveForReal(bad, DeclResolvedness::body, at(0)));
  EXPECT_EQ(bad->getResolvedness(), DeclResolvedness::body);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DeclResolverTest, ResolveAllWithinIsBreadthFirstOverOwnMembers) {
  start();
  ASTDecl *outer = addStruct("Outer", file);
  // Both structs are already at the body level, so they do not show up in the recorded order;
  // their members are still visited.
  outer->setResolvedness(DeclResolvedness::body);
  ASTDecl *inner = addStruct("Inner", outer);
  inner->setResolvedness(DeclResolvedness::body);
  ASTDecl *deep = addFn("deep", inner);
  ASTDecl *method = addFn("method", outer);
  // Listed in `outer` but owned elsewhere: not followed.
  ASTDecl *elsewhere = addFn("elsewhere", file);
  (void)resolver->aliasDecls(elsewhere, name("elsewhere"), at(0), outer);
  std::vector<ASTDecl *> order;
  resolver->onResolve = [&](ASTDecl *decl) { order.push_back(decl); };
  resolver->resolveAllWithin(outer);
  // `deep` was added before `method` but comes after it, because the members of `outer` are
  // handled before those of `inner`.
  EXPECT_THAT(order, ElementsAre(method, deep));
  EXPECT_EQ(elsewhere->getResolvedness(), DeclResolvedness::unparsed);
  EXPECT_EQ(deep->getResolvedness(), DeclResolvedness::body);
}

// The sweep after a walk: what a signature made necessary gets its body,
// an unparsed function nobody needs stays unparsed, and a field is always
// resolved.
TEST_F(DeclResolverTest, ReferencedDeclarationsGetTheirBodies) {
  start();
  ASTDecl *needed = addFn("needed", file);
  // Being at the signature level without a body is what marks a function as needed for the sweep.
  // `unneeded` stays unparsed and is passed over.
  needed->setResolvedness(DeclResolvedness::signature);
  ASTDecl *unneeded = addFn("unneeded", file);
  ASTDecl *s = addStruct("S", file);
  s->setResolvedness(DeclResolvedness::body);
  mlir::OpBuilder builder = endOf(s);
  auto fieldOp = StructFieldOp::create(
      builder, builder.getUnknownLoc(), name("x"),
      mlir::TypeAttr::get(mlir::IndexType::get(&context)), DocStringAttr(),
      mlir::UnitAttr(), mlir::UnitAttr());
  ASTDecl *field = resolver->addDecl(fieldOp.getOperation(), at(9), name("x"),
                                     s, {}, {}, -1);
  // Resolving the needed one's body needs another signature.
  ASTDecl *later = addFn("later", file);
  // `later` reaches its signature while the sweep is already running. The sweep therefore has to
  // go on until nothing new turns up; a single pass over a list fixed at the start could miss it.
  resolver->onResolve = [&](ASTDecl *decl) {
    if (decl == needed)
      (void)resolver->resolve(later, DeclResolvedness::signature, at(0));
  };
  resolver->resolveReferencedDecls();
  EXPECT_EQ(needed->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(later->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(unneeded->getResolvedness(), DeclResolvedness::unparsed);
  EXPECT_EQ(field->getResolvedness(), DeclResolvedness::body);
}

TEST_F(DeclResolverTest, AnErrorDuringTheWalkSkipsTheSweep) {
  start();
  // Outside the walked module and used by it: only the sweep reaches them.
  ASTDecl *first = addFn("first", top);
  // The function has a signature but no body, which is the state the sweep looks for once a use is
  // found.
  first->setResolvedness(DeclResolvedness::signature);
  refer(addFn("callsFirst", file), "first");
  // The first run has no error and shows the normal case: the use in the file brings `first` to
  // its body.
  resolver->resolveAllReferencedFrom(file, /*eraseUnreferenced=*/false);
  EXPECT_EQ(first->getResolvedness(), DeclResolvedness::body);

  ASTDecl *second = addFn("second", top);
  second->setResolvedness(DeclResolvedness::signature);
  refer(addFn("callsSecond", file), "second");
  ASTDecl *s = addStruct("S", file);
  // The second run repeats the setup of the first and adds an error while `S` is being resolved.
  // The error is then the reason why `second` gets no body.
  resolver->onResolve = [&](ASTDecl *decl) {
    if (decl == s)
      state->emitError(at(0), "something failed");
  };
  resolver->resolveAllReferencedFrom(file, /*eraseUnreferenced=*/false);
  // The walk itself is not cut short: `S` still reaches its body. What is left out is the sweep
  // that follows.
  EXPECT_EQ(s->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(second->getResolvedness(), DeclResolvedness::signature);
}

// An imported function gets its body once the walked module uses it, in
// that walk or a later one; the module's own functions get theirs unused.
TEST_F(DeclResolverTest, ImportedFunctionsWaitForAUse) {
  start();
  ASTDecl *used = addFn("used", top);
  ASTDecl *unused = addFn("unused", top);
  ASTDecl *own = addFn("own", file);
  // All three start at the same level, so the differences below come from who owns them and
  // whether they are used.
  for (ASTDecl *decl : {used, unused, own})
    decl->setResolvedness(DeclResolvedness::signature);
  refer(addFn("caller", file), "used");
  resolver->resolveAllReferencedFrom(file, /*eraseUnreferenced=*/false);
  EXPECT_EQ(used->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(own->getResolvedness(), DeclResolvedness::body);
  // Nothing in the file refers to this function yet. It keeps its signature, and a later walk can
  // still finish it.
  EXPECT_EQ(unused->getResolvedness(), DeclResolvedness::signature);

  // What a body read in the sweep uses is reached in turn.
  ASTDecl *deeper = addFn("deeper", top);
  deeper->setResolvedness(DeclResolvedness::signature);
  // The reference to `deeper` does not exist until `unused` is resolved. The chain runs from
  // `laterCaller` to `unused` to `deeper`, and its last link appears during the sweep.
  resolver->onResolve = [&](ASTDecl *decl) {
    if (decl == unused)
      refer(decl, "deeper");
  };
  refer(addFn("laterCaller", file), "unused");
  resolver->resolveAllReferencedFrom(file, /*eraseUnreferenced=*/false);
  EXPECT_EQ(unused->getResolvedness(), DeclResolvedness::body);
  EXPECT_EQ(deeper->getResolvedness(), DeclResolvedness::body);
}

TEST_F(DeclResolverTest, UnreadDeclarationsAreErased) {
  start();
  LexerCursor text;
  // A cursor into the buffer is what gives a record source text to read. The synthetic function
  // below gets empty cursors instead and so counts as having none.
  text.curPtr = sourceMgr.getMemoryBuffer(1)->getBufferStart();
  // Owned by the top level, so that the walk of the file does not reach
  // them; only the one with text to read goes.
  FnOp unreadOp = createFn("unread", file);
  ASTDecl *unread = resolver->addDecl(unreadOp.getOperation(), at(3),
                                      name("unread"), top, text, text, -1);
  FnOp syntheticOp = createFn("synthetic", file);
  ASTDecl *synthetic = resolver->addDecl(syntheticOp.getOperation(), at(3),
                                         name("synthetic"), top, {}, {}, -1);
  // This function has text as well, but the file owns it, so the walk reads it before anything is
  // erased.
  FnOp readOp = createFn("read", file);
  ASTDecl *read = resolver->addDecl(readOp.getOperation(), at(4), name("read"),
                                    file, text, text, -1);
  resolver->resolveAllReferencedFrom(file, /*eraseUnreferenced=*/true);
  // The record outlives its operation, and its pointer is cleared, so code that holds the record
  // can see that the operation is gone.
  EXPECT_EQ(unread->getOp(), nullptr);
  EXPECT_EQ(read->getResolvedness(), DeclResolvedness::body);
  EXPECT_NE(read->getOp(), nullptr);
  EXPECT_NE(synthetic->getOp(), nullptr);
  llvm::SmallVector<llvm::StringRef> left;
  // Looks at the operations themselves and not at the records, which shows that the unread
  // function has left the module and that the other two kept their order.
  file->getOp()->walk(
      [&](FnOp fn) { left.push_back(fn.getSourceName().value_or("")); });
  EXPECT_THAT(left, ElementsAre("synthetic", "read"));
}

} // namespace
