//===- ASTDeclTest.cpp - Mangling, wildcard imports, scopes ---------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using ASTDeclTest = FrontEndTest;

// The suffix is a backquote, the nesting level with an "x", then the scope's counter unless it is
// 0. The file is level 0, a free function 1, a method of a struct 2. Level 1 is left out, so a
// function's first name is "T`" and its second "T`1", while a method gives "T`2x" and then
// "T`2x1".
TEST_F(ASTDeclTest, MangledNamesAreTheNameThenTheSuffix) {
  start();
  ASTDecl *fn = addFn("f", file);
  ASTDecl *s = addStruct("S", file);
  ASTDecl *method = addFn("m", s);
  // A synthetic parameter scope inside the method counts as one more level.
  ASTDecl *paramScope =
      resolver->createUnlistedDecl(DeclValue(), at(20), method, {}, {}, -1);
  // Without this mark the scope would be passed over and "V" would be counted in the method,
  // giving a level 2 suffix.
  paramScope->setParamScope();
  // Declarations that are no parameter scope are passed over.
  ASTDecl *plain =
      resolver->createUnlistedDecl(DeclValue(), at(21), fn, {}, {}, -1);

  // The rows depend on their order, because the counters carry over from one to the next. A
  // counter belongs to the scope and not to the name: "U" is new, yet gets 2 after two uses of "T"
  // in the same function.
  const struct {
    ASTDecl *scope;
    const char *name;
    const char *expected;
  } cases[] = {
      {fn, "T", "T`"},       {fn, "T", "T`1"},       {plain, "U", "U`2"},
      {method, "T", "T`2x"}, {method, "T", "T`2x1"}, {paramScope, "V", "V`3x"},
      {file, "G", "G`0x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.scope->mangleParamName(c.name).getValue(), c.expected);
  }
  // The counter is the owner's: the passed-over scope counted in `fn`.
  EXPECT_EQ(fn->getMangleCounter(), 3u);
  EXPECT_EQ(plain->getMangleCounter(), 0u);
}

TEST_F(ASTDeclTest, UserDefinedNamesAreMangledOnlyWhenTaken) {
  start();
  ASTDecl *s = addStruct("S", file);
  // Looking up a name in a scope whose body is not resolved stops the process, so the struct and
  // the method are both marked before the walk searches them.
  s->setResolvedness(DeclResolvedness::body);
  addValue("T", intValue(1), s);
  ASTDecl *method = addFn("m", s);
  method->setResolvedness(DeclResolvedness::body);
  addValue("File", intValue(2), file);
  addValue("Outside", intValue(3), top);

  // A free name comes back unchanged and uses up no number, which is why the next one is "T`2x"
  // and not "T`2x1".
  EXPECT_EQ(method->mangleUserDefinedParamName(name("U")).getValue(), "U");
  EXPECT_EQ(method->mangleUserDefinedParamName(name("T")).getValue(), "T`2x");
  // A name taken further out, in the file, counts as taken too. It gets counter 1 because "T" used
  // 0.
  EXPECT_EQ(method->mangleUserDefinedParamName(name("File")).getValue(),
            "File`2x1");
  // The walk stops at the file module.
  EXPECT_EQ(method->mangleUserDefinedParamName(name("Outside")).getValue(),
            "Outside");
}

TEST_F(ASTDeclTest, WildcardImportStack) {
  start();
  // The bool tells whether the import is a full one. A null `popped` means that no import may
  // supply the name.
  const struct {
    std::vector<std::pair<const char *, bool>> imports;
    const char *name;
    const char *popped;
  } cases[] = {
      // An internal name comes only from a full import, the newest one.
      {{{"older", true}, {"newer", false}}, "_x", "older"},
      {{{"older", true}, {"newer", false}}, "x", "newer"},
      {{{"a", true}, {"b", true}}, "_x", "b"},
      {{{"a", false}, {"b", false}}, "_x", nullptr},
      {{}, "x", nullptr},
      // A module listed again moves to the newest place.
      {{{"a", false}, {"b", false}, {"a", true}}, "x", "a"},
      {{{"a", false}, {"b", false}, {"a", false}}, "", "a"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scope for each case keeps imports left over from one case out of the next.
    ASTDecl *scope =
        resolver->createUnlistedDecl(DeclValue(), at(0), file, {}, {}, -1);
    for (auto &[module, full] : c.imports)
      scope->addUnresolvedWildcardImport({path(module), at(1), full});
    // The search runs from the newest import to the oldest. A name with a leading underscore skips
    // imports that are not full, so "_x" passes over "newer" and takes "older"; the empty name
    // accepts the newest one.
    std::optional<UnresolvedWildcardImport> popped =
        scope->popLatestUnresolvedWildcardImport(c.name);
    if (!c.popped) {
      EXPECT_FALSE(popped);
      continue;
    }
    // This has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(popped);
    EXPECT_EQ(popped->path, path(c.popped));
  }

  ASTDecl *scope =
      resolver->createUnlistedDecl(DeclValue(), at(0), file, {}, {}, -1);
  scope->addUnresolvedWildcardImport({path("a"), at(1), false});
  scope->addUnresolvedWildcardImport({path("b"), at(2), false});
  scope->addUnresolvedWildcardImport({path("a"), at(3), true});
  // Listing "a" again removes its old entry instead of adding a third, and the list runs from
  // oldest to newest: "b", then "a" with the full flag of its second listing.
  ASSERT_EQ(scope->getUnresolvedWildcardImports().size(), 2u);
  EXPECT_EQ(scope->getUnresolvedWildcardImports()[0].path, path("b"));
  EXPECT_TRUE(scope->getUnresolvedWildcardImports()[1].fullImport);
}

TEST_F(ASTDeclTest, TakeDeclsMergesMembersAndImports) {
  start();
  ASTDecl *s = addStruct("S", file);
  ASTDecl *a = addValue("a", intValue(1), s);
  ASTDecl *scratch =
      resolver->createUnlistedDecl(DeclValue(), at(0), file, {}, {}, -1);
  ASTDecl *b = addValue("b", intValue(2), scratch);
  ASTDecl *a2 = addValue("a", intValue(3), scratch);
  scratch->addUnresolvedWildcardImport({path("m"), at(1), false});
  // Only a parameter scope keeps its own counter. Unmarked, the scope would pass the count on to
  // an outer owner, and there would be nothing for takeDecls() to carry over.
  scratch->setParamScope();
  scratch->mangleParamName("T");
  scratch->setErroneous();

  // Everything recorded on the scratch scope moves: members, pending imports, the error flag and
  // the mangling counter.
  s->takeDecls(*scratch);
  // The lookups below need a resolved body.
  s->setResolvedness(DeclResolvedness::body);
  EXPECT_TRUE(s->isErroneous());
  // A name present on both sides is no conflict here: both declarations stay, the receiver's own
  // first.
  EXPECT_THAT(s->lookupInCurrentScope("a"), ElementsAre(a, a2));
  EXPECT_THAT(s->lookupInCurrentScope("b"), ElementsAre(b));
  // Moved members must point to their new parent, or a walk outward from them would go through the
  // emptied scratch scope.
  EXPECT_EQ(b->getParent(), s);
  EXPECT_EQ(a2->getParent(), s);
  // The name table is gone, not just empty, so the scratch scope no longer lists any member.
  EXPECT_EQ(scratch->getNameTable(), nullptr);
  ASSERT_EQ(s->getUnresolvedWildcardImports().size(), 1u);
  EXPECT_EQ(s->getUnresolvedWildcardImports()[0].path, path("m"));
  // The struct had counted 0 and the scratch scope 1. Carrying the 1 over keeps later names in the
  // struct from repeating a suffix already given out.
  EXPECT_EQ(s->getMangleCounter(), 1u);
}

TEST_F(ASTDeclTest, DisabledNamesAreNotThere) {
  start();
  ASTDecl *scope =
      resolver->createUnlistedDecl(DeclValue(), at(0), file, {}, {}, -1);
  scope->setResolvedness(DeclResolvedness::body);
  ASTDecl *gone = addValue("gone", intValue(1), scope);
  ASTDecl *kept = addValue("kept", intValue(2), scope);
  // Only synthetic declarations, those without source text, may be disabled.
  gone->markDisabled();
  // The flag is read from the parent although the call was made on the member, so disabling also
  // reaches the enclosing scope.
  EXPECT_TRUE(scope->hasDisabledMembers());
  EXPECT_THAT(scope->lookupInCurrentScope("gone"), IsEmpty());
  EXPECT_THAT(scope->lookupInCurrentScope("kept"), ElementsAre(kept));
}

TEST_F(ASTDeclTest, NearestDeclOfType) {
  start();
  ASTDecl *s = addStruct("S", file);
  ASTDecl *method = addFn("m", s);
  // The search starts with the declaration itself and only then goes outward.
  EXPECT_EQ(method->getNearestDeclOfType<FnOp>(), method);
  EXPECT_EQ(method->getNearestDeclOfType<StructDeclOp>(), s);
  EXPECT_EQ(method->getNearestDeclOfType<FileModuleOp>(), file);
  // It does not descend: the file holds a struct with a method, but asking the file for a function
  // finds nothing.
  EXPECT_EQ(file->getNearestDeclOfType<FnOp>(), nullptr);
  EXPECT_EQ(method->tryGetMethodParentDecl(), s);
  // The parent here is the file, and only a type counts as a method's parent.
  EXPECT_EQ(addFn("free", file)->tryGetMethodParentDecl(), nullptr);
}

TEST_F(ASTDeclTest, AssumptionsAndStableNames) {
  start();
  ASTDecl *s = addStruct("S", file);
  ASTDecl *method = addFn("m", s);
  auto constraint = [&](llvm::StringRef message) {
    // The attribute is parsed from its textual form. The two results differ in nothing but the
    // message, which is enough to make them distinct attributes.
    return llvm::cast<Q::BROX::ConstraintAttr>(mlir::parseAttribute(
        ("#brox.constraint<#brox.unknown : !brox.scalar<bool>, "
         "loc(\"x.zarn\":1:2), \"" +
         message + "\">")
            .str(),
        &context));
  };
  Q::BROX::ConstraintAttr yes = constraint("yes"), no = constraint("no");
  file->insertKnownAssumptions({yes});
  // The repeated "no" is dropped within this one declaration.
  method->insertKnownAssumptions({no, yes, no});
  llvm::SmallVector<Q::BROX::ConstraintAttr> all;
  method->getKnownAssumptionsIncludingParents(all);
  // Inner assumptions come before outer ones, and duplicates are removed for each declaration but
  // not across them: the method gives no, yes and the file adds its own yes again.
  EXPECT_THAT(all, ElementsAre(no, yes, yes));
  EXPECT_THAT(ASTDecl::getAssumptionsFromScope(nullptr), IsEmpty());

  EXPECT_FALSE(method->hasRecursivelyStableType(s));
  // The name is recorded on the file but asked for from the method, so the query has to look
  // through the enclosing scopes.
  file->addRecursivelyStableName(name("S"));
  EXPECT_TRUE(method->hasRecursivelyStableType(s));
  EXPECT_FALSE(method->hasRecursivelyStableType(nullptr));
}

TEST_F(ASTDeclTest, SelfTypeNeedsTheSignature) {
  start();
  ASTDecl *s = addStruct("S", file);
  // EXPECT_DEATH runs its statement in a child process, so the struct is unchanged here and can
  // still be given a self type below.
  EXPECT_DEATH(s->getTypeDeclSelf(), "signature must be resolved");
  EXPECT_DEATH(s->setTypeDeclSelf(mlir::Type()), "Cannot set null types");
  // From this level on the self type may be read; a resolved body is not required.
  s->setResolvedness(DeclResolvedness::signature);
  StructType self =
      ASTDecl::computeSelfTypeForStruct(s->getOpAs<StructDeclOp>());
  s->setTypeDeclSelf(self);
  EXPECT_EQ(s->getTypeDeclSelf(), self);
}

TEST_F(ASTDeclTest, LookupInAnUnresolvedScopeStopsTheProcess) {
  start();
  ASTDecl *s = addStruct("S", file);
  // The check comes before the search: a missing name in an unresolved scope stops the process
  // instead of giving an empty result.
  EXPECT_DEATH((void)s->lookupInCurrentScope("x"), "isn't fully resolved");
  LexerCursor cursor;
  // A cursor that points into the buffer gives the declaration source text, so it no longer counts
  // as synthetic.
  cursor.curPtr = at(0).getPointer();
  ASTDecl *withText =
      resolver->createUnlistedDecl(DeclValue(), at(0), file, cursor, cursor, 0);
  EXPECT_DEATH(withText->markDisabled(), "should only disable synthetic");
  ASTDecl *fn = addFn("f", file);
  EXPECT_DEATH(fn->getSymbolRef(), "until their signatures are resolved");
  fn->setResolvedness(DeclResolvedness::signature);
  // The leaf is compared because a symbol reference can be nested, with the enclosing symbols
  // before it.
  EXPECT_EQ(fn->getSymbolRef().getLeafReference().getValue(), "f");
}

TEST_F(ASTDeclTest, BodyDecoratorsAreKeptOnce) {
  start();
  ASTDecl *fn = addFn("f", file);
  EXPECT_THAT(fn->getBodyDecorators(), IsEmpty());
  // Setting an empty list does not use up the one chance to set decorators; the later call with
  // two entries still takes effect.
  fn->setBodyDecorators({});
  EXPECT_THAT(fn->getBodyDecorators(), IsEmpty());
  // These pointers refer to no object. They are only stored and compared, and must not be
  // dereferenced.
  auto *first = reinterpret_cast<ExprNode *>(uintptr_t(16));
  auto *second = reinterpret_cast<ExprNode *>(uintptr_t(32));
  std::vector<ExprNode *> decorators = {first, second};
  fn->setBodyDecorators(decorators);
  // Overwriting the caller's vector shows that the declaration keeps its own copy of the list and
  // not a view of it.
  decorators.assign(2, nullptr);
  EXPECT_THAT(fn->getBodyDecorators(), ElementsAre(first, second));
  // Once a list that is not empty is stored, later calls are ignored.
  fn->setBodyDecorators({second});
  EXPECT_THAT(fn->getBodyDecorators(), ElementsAre(first, second));
}

} // namespace

namespace {

class ASTDeclTraitTest : public FrontEndTest {
protected:
  /// A trait whose canonical composition is itself followed by `implied`.
  ASTDecl *trait(llvm::StringRef traitName,
                 llvm::ArrayRef<ASTDecl *> implied = {}) {
    ASTDecl *decl = addTrait(traitName, file);
    // The trait's own symbol goes first, followed by those it implies. Only the symbols listed
    // here are added, so a test must name each implied trait itself.
    llvm::SmallVector<Q::BROX::TraitSymbolAttr> symbols = {symbolOf(decl)};
    for (ASTDecl *other : implied)
      symbols.push_back(symbolOf(other));
    decl->getOpAs<TraitDeclOp>().setCanonicalTrait(
        TraitType::get(&context, symbols));
    return decl;
  }
  Q::BROX::TraitSymbolAttr symbolOf(ASTDecl *decl) {
    return Q::BROX::TraitSymbolAttr::get(decl->getSymbolRef());
  }
  ASTDecl *holding(llvm::ArrayRef<ASTDecl *> traits) {
    llvm::SmallVector<Q::BROX::TraitSymbolAttr> symbols;
    for (ASTDecl *decl : traits)
      symbols.push_back(symbolOf(decl));
    // The declaration holds a trait composition as a value and has no operation of its own, so
    // getSymbolRef() has to derive the symbol from the composition.
    return resolver->createUnlistedDecl(
        DeclValue(TraitType::get(&context, symbols).getPValue()), at(0), file,
        {}, {}, 0);
  }
};

TEST_F(ASTDeclTraitTest, SymbolOfATraitValueIsItsMinimalComposition) {
  start();
  ASTDecl *a = trait("A");
  ASTDecl *b = trait("B");
  ASTDecl *c = trait("C", {a});
  EXPECT_EQ(holding({a})->getSymbolRef(), a->getSymbolRef());
  // C implies A: the composition reduces to C.
  EXPECT_EQ(holding({a, c})->getSymbolRef(), c->getSymbolRef());
  // The order of writing does not matter: A is dropped whether it stands before or after the trait
  // that implies it.
  EXPECT_EQ(holding({c, a})->getSymbolRef(), c->getSymbolRef());
  // Neither implies the other.
  EXPECT_EQ(holding({a, b})->getSymbolRef(), mlir::SymbolRefAttr());
  EXPECT_EQ(holding({})->getSymbolRef(), mlir::SymbolRefAttr());
  // A value that is no trait has no symbol.
  EXPECT_EQ(addValue("v", intValue(1), file)->getSymbolRef(),
            mlir::SymbolRefAttr());
}

TEST_F(ASTDeclTraitTest, CompositionWithAnUndeclaredTraitNamesNoSymbol) {
  start();
  ASTDecl *a = trait("A");
  // The symbol is built from a bare name, with no declaration behind it.
  auto nobody = Q::BROX::TraitSymbolAttr::get(
      mlir::SymbolRefAttr::get(&context, "Nobody"));
  ASTDecl *record = resolver->createUnlistedDecl(
      DeclValue(TraitType::get(&context, {symbolOf(a), nobody}).getPValue()),
      at(0), file, {}, {}, 0);
  EXPECT_EQ(record->getSymbolRef(), mlir::SymbolRefAttr());
  ASTDecl *alone = resolver->createUnlistedDecl(
      DeclValue(TraitType::get(&context, {nobody}).getPValue()), at(0), file,
      {}, {}, 0);
  // A single trait is not enough for a symbol; it must be declared as well. With A alone the same
  // construction would give A's symbol.
  EXPECT_EQ(alone->getSymbolRef(), mlir::SymbolRefAttr());
}

/// A type parameter named `name` bounded by the traits of `traits`.
static ASTType boundBy(mlir::MLIRContext &context, llvm::StringRef name,
                       llvm::ArrayRef<Q::BROX::TraitSymbolAttr> traits) {
  // The parameter reference is typed by the metatype of this bound, and that type is all that
  // leads from the parameter to its traits.
  TraitType bound = TraitType::get(&context, traits);
  return ASTType(Q::BROX::ParamType::get(
      Q::BROX::ParamDeclRefAttr::get(name, bound.getMetaType())));
}

TEST_F(ASTDeclTraitTest, ATypeBoundByACompositionNamesItsRecord) {
  start();
  ASTDecl *a = trait("A");
  ASTDecl *b = trait("B");
  ASTDecl *c = trait("C", {a});
  EXPECT_EQ(boundBy(context, "T", {symbolOf(a)}).getDecl(*state), a);
  // C implies A: the bound is C alone.
  EXPECT_EQ(boundBy(context, "T", {symbolOf(a), symbolOf(c)}).getDecl(*state),
            c);

  // Neither implies the other: the canonical composition's own record, the
  // same whatever the order the bound was written in.
  TraitType canonical = resolver->getCanonicalTrait(
      TraitType::get(&context, {symbolOf(a), symbolOf(b)}));
  // This record is fetched first and then compared by pointer, so the checks show that one
  // declaration is shared and not merely that equal ones are made.
  ASTDecl *record = resolver->getTraitDecl(canonical);
  EXPECT_EQ(boundBy(context, "T", {symbolOf(a), symbolOf(b)}).getDecl(*state),
            record);
  // Both the parameter name and the order differ from the check above, and neither affects which
  // record is found.
  EXPECT_EQ(boundBy(context, "U", {symbolOf(b), symbolOf(a)}).getDecl(*state),
            record);
  EXPECT_EQ(record->getIfTypeValue(), canonical);

  // A trait nobody declared gives no declaration, and no stop.
  auto nobody = Q::BROX::TraitSymbolAttr::get(
      mlir::SymbolRefAttr::get(&context, "Nobody"));
  // One undeclared trait is enough to lose the whole composition, even though A is known.
  EXPECT_EQ(boundBy(context, "T", {symbolOf(a), nobody}).getDecl(*state),
            nullptr);
  // An empty bound also gives null, so callers of getDecl() have to handle that result.
  EXPECT_EQ(boundBy(context, "T", {}).getDecl(*state), nullptr);
}

TEST_F(ASTDeclTraitTest, ExtensionsOfAStruct) {
  start();
  ASTDecl *s = addStruct("S", file);
  ASTDecl *other = addStruct("O", file);
  ASTDecl *t = trait("T");
  ASTDecl *u = trait("U");
  auto extend = [&](ASTDecl *target, llvm::StringRef extName,
                    ASTDecl *conformsTo) {
    mlir::OpBuilder builder = endOf(file);
    auto op =
        ExtensionDeclOp::create(builder, builder.getUnknownLoc(), extName, "S");
    // This attribute decides which struct is extended. The name given at creation is "S" even for
    // the extension of the other struct.
    op.setTargetStructAttr(target->getSymbolRef());
    if (conformsTo)
      op.setCanonicalTrait(TraitType::get(&context, {symbolOf(conformsTo)}));
    // Each extension is entered as "S" whatever its target, so a search by name alone would also
    // return the stray one.
    ASTDecl *decl = resolver->addDecl(op.getOperation(), at(30), name("S"),
                                      file, {}, {}, -1);
    // Extensions are entered under the marker names as well.
    resolver->aliasDeclInParent(decl, name("extension:S"));
    resolver->aliasDeclInParent(decl, state->getExtensionName());
    return decl;
  };
  ASTDecl *plain = extend(s, "S_ext", nullptr);
  ASTDecl *withT = extend(s, "S_ext_t", t);
  // Listed under the same name, but extending another struct.
  ASTDecl *stray = extend(other, "O_ext", t);

  // Results are inserted into the set passed in, so each query gets its own to keep the counts
  // apart.
  llvm::SmallPtrSet<ASTDecl *, 4> all, conforming, none;
  file->findExtensionsInScopeForStruct(s->getSymbolRef(), all);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_TRUE(all.contains(plain) && all.contains(withT));
  // With a trait given, an extension must match both the struct and the trait. The stray one
  // conforms to T but fails on the struct, and the plain one fails on the trait.
  file->findExtensionsInScopeForStruct(s->getSymbolRef(), conforming,
                                       symbolOf(t));
  EXPECT_EQ(conforming.size(), 1u);
  EXPECT_TRUE(conforming.contains(withT));
  file->findExtensionsInScopeForStruct(s->getSymbolRef(), none, symbolOf(u));
  EXPECT_TRUE(none.empty());
  // A scope without the marker holds no extensions.
  llvm::SmallPtrSet<ASTDecl *, 4> fromStruct;
  s->findExtensionsInScopeForStruct(s->getSymbolRef(), fromStruct);
  EXPECT_TRUE(fromStruct.empty());

  ASTDecl *method = addFn("m", other);
  // Collecting starts in the method and looks through its enclosing scopes, which must be resolved
  // before they can be searched.
  method->setResolvedness(DeclResolvedness::body);
  other->setResolvedness(DeclResolvedness::body);
  // The type itself comes first, then its extensions in the order they were added. They are found
  // in the file, outside the struct that holds the method.
  EXPECT_THAT(method->collectTypeAndExtensions(s, at(0)),
              ElementsAre(s, plain, withT));
  EXPECT_THAT(method->collectTypeAndExtensions(nullptr, at(0)), IsEmpty());
  (void)stray;
}

TEST_F(ASTDeclTraitTest, ParamReferencesAreFoundOutward) {
  start();
  ASTDecl *s = addStruct("S", file);
  mlir::Type index = mlir::IndexType::get(&context);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  auto n = Q::BROX::ParamDeclAttr::get(llvm::StringRef("N"), index);
  auto m = Q::BROX::ParamDeclAttr::get(llvm::StringRef("M"), index);
  // The parameters are set on the struct and the method has none, so a match has to come from the
  // enclosing scope.
  s->getOpAs<StructDeclOp>().setParams({n, m});
  ASTDecl *method = addFn("f", s);

  ASTDecl::ParamReference found =
      method->lookupParamReference(Q::BROX::ParamDeclRefAttr::get(m));
  // The index is the position in the declaring list {N, M}, so M is 1. It goes with the
  // declaration and the full list it belongs to.
  EXPECT_EQ(found.index, 1);
  EXPECT_EQ(found.decl, s);
  EXPECT_EQ(found.params.size(), 2u);
  // The same name with another type is another parameter.
  ASTDecl::ParamReference missing = method->lookupParamReference(
      Q::BROX::ParamDeclRefAttr::get(llvm::StringRef("N"), i64));
  // Index 0 is a valid position, so a failed search is marked by -1, together with a null
  // declaration and an empty list.
  EXPECT_EQ(missing.index, -1);
  EXPECT_EQ(missing.decl, nullptr);
  EXPECT_TRUE(missing.params.empty());
}

} // namespace
