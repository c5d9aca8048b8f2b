//===- AsyncCallsTest.cpp - Shared helpers of calls and statements --------===//
//
// Internal names, the origins of origin-set parameters, the renaming of
// positional parameter references, and the clearing of dead regions built
// by hand: imports kept, uses across blocks, and a nested function that a
// declaration points at.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Overloads/AsyncCalls.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/OperationSupport.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Covers the small helpers shared by calls and statements, mostly by comparing uniqued MLIR types
// and attributes built by hand. The name check needs no fixture, while the origin and renaming
// tests use one that parses types from text. The dead-region tests extend that fixture with a
// container operation, fill it with placeholder operations, clear it, and then look at what is
// left in the blocks and in the declarations. The coroutine test sets up its own small `std`
// package. Only the first character decides whether a name is internal, so `__init__` counts and a
// leading space does not.
TEST(InternalNameTest, LeadingUnderscoreOnly) {
  struct Row {
    const char *name;
    bool internal;
  } rows[] = {{"", false},    {"_", true},         {"_x", true},
              {"x", false},   {"x_", false},       {"__init__", true},
              {" _x", false}, {"Coroutine", false}};
  for (const Row &row : rows)
    EXPECT_EQ(isInternalName(row.name), row.internal) << "'" << row.name << "'";
}

class AsyncCallsTest : public FrontEndTest {
protected:
  void SetUp() override {
    // The region tests create `test.*` operations that no dialect registers, and MLIR refuses
    // those unless this is set.
    context.allowUnregisteredDialects();
    start();
  }

  mlir::Type parse(llvm::StringRef text) {
    mlir::Type type = mlir::parseType(text, &context);
    // The check is not fatal: on a parse failure the text is reported and a null type is returned
    // to the test.
    EXPECT_TRUE(type) << text.str();
    return type;
  }
  ParamDeclAttr decl(llvm::StringRef declName, mlir::Type type) {
    return ParamDeclAttr::get(name(declName), type);
  }
  // Only the kinds matter to the tests. The generated names `p0`, `p1` and so on differ from the
  // declarations' names, because the two lists are matched by position.
  PogListAttr pogs(llvm::ArrayRef<PassingKind> kinds) {
    llvm::SmallVector<mlir::StringAttr> names;
    for (size_t i = 0; i != kinds.size(); ++i)
      names.push_back(name("p" + std::to_string(i)));
    return PogListAttr::get(&context, names, kinds);
  }
  // A parameter that is a whole set of origins enters another set as one mutable origin, the union
  // of its members.
  mlir::TypedAttr unionOf(ParamDeclAttr param) {
    return OriginSetUnionAttr::get(ParamDeclRefAttr::get(param),
                                   OriginType::get(&context, true));
  }
};

//===----------------------------------------------------------------------===//
// Origins of origin-set parameters
//===----------------------------------------------------------------------===//

TEST_F(AsyncCallsTest, NoOriginSetParametersGiveTheEmptySet) {
  ParamDeclAttr n = decl("n", mlir::IndexType::get(&context));
  mlir::TypedAttr origins =
      getOriginsAccessibleByParams(pogs({PassingKind::pos}), {n}, *state);
  // An index parameter contributes no origin. The result is still a real, empty set and not a null
  // attribute.
  auto set = llvm::dyn_cast<OriginSetAttr>(origins);
  ASSERT_TRUE(set);
  EXPECT_TRUE(set.getOperands().empty());
  // Attributes are uniqued, so this equality means the very same empty set is returned when there
  // are no parameters at all.
  EXPECT_EQ(origins, getOriginsAccessibleByParams(PogListAttr::get(&context),
                                                  {}, *state));
}

TEST_F(AsyncCallsTest, OriginSetParametersNotImplicitJoinTheExtraSet) {
  auto setType = OriginSetType::get(&context);
  ParamDeclAttr a = decl("a", setType);
  ParamDeclAttr n = decl("n", mlir::IndexType::get(&context));
  ParamDeclAttr hidden = decl("hidden", setType);
  ParamDeclAttr b = decl("b", setType);
  ParamDeclAttr extra = decl("extra", setType);
  // Paired by position with `{a, n, b, hidden}` below: `a` is inferred, `n` positional, `b`
  // keyword and `hidden` implicit.
  PogListAttr list = pogs({PassingKind::inferred, PassingKind::pos,
                           PassingKind::kw, PassingKind::implicit});

  mlir::TypedAttr origins =
      getOriginsAccessibleByParams(list, {a, n, b, hidden}, *state);
  // `n` drops out because of its type and `hidden` because of its kind, although `hidden` does
  // have the origin-set type. The remaining members keep the parameter order.
  EXPECT_EQ(origins, OriginSetAttr::get(&context, {unionOf(a), unionOf(b)}));

  // The extra set is appended after those of the parameters and needs no entry in the passing
  // list.
  mlir::TypedAttr withExtra = getOriginsAccessibleByParams(
      list, {a, n, b, hidden}, *state, ParamDeclRefAttr::get(extra));
  EXPECT_EQ(withExtra, OriginSetAttr::get(
                           &context, {unionOf(a), unionOf(b), unionOf(extra)}));

  // The walk stops where the shorter of the two lists ends.
  mlir::TypedAttr shorter =
      getOriginsAccessibleByParams(pogs({PassingKind::pos}), {a, b}, *state);
  // One kind against two parameters: `a` is visited and `b` is not, although it would qualify by
  // type.
  EXPECT_EQ(shorter, OriginSetAttr::get(&context, {unionOf(a)}));
  // The union of one set alone is that set.
  EXPECT_EQ(shorter, ParamDeclRefAttr::get(a));
}

//===----------------------------------------------------------------------===//
// Renaming positional references
//===----------------------------------------------------------------------===//

TEST_F(AsyncCallsTest, RenamingWithoutParametersGivesTheInputItself) {
  mlir::Type type = parse("!brox.param<#brox.param.index.ref<0, 0> : "
                          "!brox.type>");
  // With nothing to substitute, the positional reference must survive and not turn into an error
  // or a null type.
  EXPECT_EQ(replaceIndexRefsWithNamedRefs(type, {}), type);
  auto fn = mlir::FunctionType::get(&context, {type}, {type});
  // Function types go through an overload that takes a second list, the names for implicit
  // origins. Both lists are empty here.
  EXPECT_EQ(replaceIndexRefsWithNamedRefs(fn, {}, {}), fn);
}

TEST_F(AsyncCallsTest, RenamesTheOutermostBinderOnly) {
  mlir::Type typeType = parse("!brox.type");
  // The position in the list is the index being replaced: `T` answers to index 0 and `U` to index
  // 1.
  ParamDeclAttr t = decl("T", typeType);
  ParamDeclAttr u = decl("U", typeType);
  // In `index.ref<d, i>` the first number counts the binders between the reference and its own,
  // and the second is the position in that binder's list. At the top level `<0, 1>` becomes `U`.
  // Inside one generator the same outer list is reached with depth 1, so `<1, 0>` becomes `T`.
  struct Row {
    const char *input;
    const char *expected;
  } rows[] = {
      {"!brox.param<#brox.param.index.ref<0, 1> : !brox.type>",
       "!brox.param<#brox.param.decl.ref<\"U\"> : !brox.type>"},
      // Past the list: no declaration to name.
      {"!brox.param<#brox.param.index.ref<0, 2> : !brox.type>",
       "!brox.param<#brox.param.index.ref<0, 2> : !brox.type>"},
      // An enclosing scope's reference is not this binder's.
      {"!brox.param<#brox.param.index.ref<1, 0> : !brox.type>",
       "!brox.param<#brox.param.index.ref<1, 0> : !brox.type>"},
      // Inside a generator the outer binder is one level further out, and
      // the generator's own parameter stays positional.
      {"!brox.generator<<!brox.type> !brox.param<#brox.param.index.ref<1, 0> "
       ": !brox.type>>",
       "!brox.generator<<!brox.type> !brox.param<#brox.param.decl.ref<\"T\"> "
       ": !brox.type>>"},
      {"!brox.generator<<!brox.type> !brox.param<#brox.param.index.ref<0, 0> "
       ": !brox.type>>",
       "!brox.generator<<!brox.type> !brox.param<#brox.param.index.ref<0, 0> "
       ": !brox.type>>"},
  };
  for (const Row &row : rows) {
    mlir::Type input = parse(row.input);
    mlir::Type expected = parse(row.expected);
    // Both sides are uniqued types, so pointer equality covers the whole nested structure.
    EXPECT_EQ(replaceIndexRefsWithNamedRefs(input, {t, u}), expected)
        << row.input;
  }
}

TEST_F(AsyncCallsTest, RenamesFunctionTypesWithTheirImplicitOrigins) {
  mlir::Type typeType = parse("!brox.type");
  auto origin = OriginType::get(&context, true);
  ParamDeclAttr t = decl("T", typeType);
  ParamDeclAttr o = decl("o", origin);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  mlir::Type byIndex =
      parse("!brox.param<#brox.param.index.ref<0, 0> : !brox.type>");
  // Implicit origins use the same depth and index scheme but are renamed from their own list.
  // Depth 0 belongs to this function and depth 1 to an enclosing one.
  auto implicitRef =
      RefType::get(i64, ImplicitOriginRefAttr::get(0, 0, origin), 0u);
  auto outerRef =
      RefType::get(i64, ImplicitOriginRefAttr::get(1, 0, origin), 0u);
  auto fn =
      mlir::FunctionType::get(&context, {byIndex, implicitRef}, {outerRef});

  // `{t}` serves the type parameters and `{o}` the implicit origins. Both lists start at index 0,
  // so swapping them would put the wrong declaration in place.
  mlir::FunctionType renamed = replaceIndexRefsWithNamedRefs(fn, {t}, {o});
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed.getInput(0),
            parse("!brox.param<#brox.param.decl.ref<\"T\"> : !brox.type>"));
  EXPECT_EQ(renamed.getInput(1),
            RefType::get(i64, ParamDeclRefAttr::get(name("o"), origin), 0u));
  // The result refers one level further out and must come through unchanged, even though its index
  // 0 would fit the list.
  EXPECT_EQ(renamed.getResult(0), outerRef);

  // Nothing to rename: the same function type.
  auto plain = mlir::FunctionType::get(&context, {i64}, {outerRef});
  EXPECT_EQ(replaceIndexRefsWithNamedRefs(plain, {t}, {o}), plain);
}

//===----------------------------------------------------------------------===//
// Unreachable regions
//===----------------------------------------------------------------------===//

class DeadRegionTest : public AsyncCallsTest {
protected:
  void SetUp() override {
    AsyncCallsTest::SetUp();
    mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(module->getBody());
    mlir::OperationState container(builder.getUnknownLoc(), "test.container");
    container.addRegion();
    holder = builder.create(container);
    region = &holder->getRegion(0);
    region->emplaceBlock();
  }

  // Hides the fixture's `at` for source offsets, which is why the tests below spell out
  // `FrontEndTest::at` when they need a location.
  mlir::OpBuilder at(mlir::Block &block) {
    return mlir::OpBuilder::atBlockEnd(&block);
  }
  mlir::Operation *import(mlir::OpBuilder &builder) {
    return UnresolvedImportOp::create(builder, builder.getUnknownLoc(),
                                      path("m"), name("x"), name("x"), {}, {});
  }
  /// An unregistered operation with `operands` and one index result.
  mlir::Operation *op(mlir::OpBuilder &builder, llvm::StringRef opName,
                      mlir::ValueRange operands = {}, unsigned regions = 0) {
    // The single index result is what lets one placeholder use another, and so form the chains of
    // uses the clearing has to untangle.
    mlir::OperationState state(builder.getUnknownLoc(), opName);
    state.addOperands(operands);
    state.addTypes(builder.getIndexType());
    // Each requested region gets an empty block at once, so a test can set a builder into it
    // directly.
    for (unsigned i = 0; i != regions; ++i)
      state.addRegion()->emplaceBlock();
    return builder.create(state);
  }
  /// The operation names of `block`, in order.
  std::vector<std::string> names(mlir::Block &block) {
    std::vector<std::string> out;
    for (mlir::Operation &op : block)
      out.push_back(op.getName().getStringRef().str());
    return out;
  }

  mlir::Operation *holder = nullptr;
  mlir::Region *region = nullptr;
};

TEST_F(DeadRegionTest, KeepsOnlyImportsThenUnreachable) {
  mlir::OpBuilder builder = at(region->front());
  import(builder);
  // `test.def` has two users further down. MLIR expects an operation to have no uses left when it
  // is destroyed, so clearing front to back works only if uses are dropped first.
  mlir::Operation *def = op(builder, "test.def");
  op(builder, "test.use", def->getResults());
  UnresolvedWildcardImportOp::create(builder, builder.getUnknownLoc(),
                                     path("w"), /*fullImport=*/false);
  op(builder, "test.last", def->getResults());

  markRegionUnreachable(region, mlir::UnknownLoc::get(&context));
  // The two imports keep their order although dead operations stood between them, and the
  // terminator follows last.
  EXPECT_THAT(names(region->front()),
              ElementsAre("lit.unresolved_import",
                          "lit.unresolved_wildcard_import",
                          "brox.unreachable"));
  auto unreachable = llvm::cast<UnreachableOp>(region->front().back());
  // The terminator must not claim to follow a call that does not return, since the region was
  // cleared for another reason.
  EXPECT_FALSE(unreachable.getIsAfterUnreachableCall());
}

TEST_F(DeadRegionTest, UsesAcrossBlocksAreDroppedWithEveryBlock) {
  mlir::Block &entry = region->front();
  // The region takes ownership of the block once it is pushed, so there is no matching delete.
  mlir::Block *second = new mlir::Block();
  region->push_back(second);
  mlir::OpBuilder first = at(entry);
  mlir::Operation *def = op(first, "test.def");
  import(first);
  mlir::OpBuilder later = at(*second);
  // This use crosses from the second block into the first. Erasing block by block is not enough
  // unless the uses are dropped across the whole region.
  mlir::Operation *use = op(later, "test.use", def->getResults());
  op(later, "test.use_again", {def->getResult(0), use->getResult(0)});

  markRegionUnreachable(region, mlir::UnknownLoc::get(&context));
  // Checked fatally, because the next check looks only at the front block. The second block held
  // nothing worth keeping and is gone, while the import in the entry block stays.
  ASSERT_EQ(region->getBlocks().size(), 1u);
  EXPECT_THAT(names(region->front()),
              ElementsAre("lit.unresolved_import", "brox.unreachable"));
}

TEST_F(DeadRegionTest, FunctionsOfDeclarationsStayWithWhatTheyUse) {
  // Taken before any declaration is added, so the functions and the variable declared below all
  // lie at or after this index.
  size_t firstDecl = resolver->getAllDecls().size();
  mlir::OpBuilder builder = at(region->front());
  // Kept only because `test.nest` uses its result. `test.unused` looks alike, but its one user is
  // dead, so both of those go.
  mlir::Operation *used = op(builder, "test.def");
  mlir::Operation *unused = op(builder, "test.unused");
  // The function is declared inside this operation's region. Keeping the function therefore means
  // keeping the nest, and with it the operand the nest takes from `test.def`.
  mlir::Operation *nest = op(builder, "test.nest", used->getResults(), 1);
  mlir::OpBuilder inner = at(nest->getRegion(0).front());
  auto generator = llvm::cast<FuncTypeGeneratorType>(parse(
      "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>"));
  FnOp fn = FnOp::create(inner, inner.getUnknownLoc(), name("g"), name("g"),
                         generator);
  ASTDecl *fnDecl = resolver->addDecl(fn.getOperation(), FrontEndTest::at(7),
                                      name("g"), file, {}, {}, -1);
  // A declaration alone does not save an operation. The variable is declared like the functions
  // but is removed all the same.
  mlir::Operation *var = VarDeclOp::create(builder, builder.getUnknownLoc(),
                                           mlir::IntegerType::get(&context, 64),
                                           "v", "v`0", VarDeclKind::var);
  ASTDecl *varDecl =
      resolver->addDecl(var, FrontEndTest::at(8), name("v"), file, {}, {}, -1);
  op(builder, "test.use", unused->getResults());

  // A later block holding a function of its own stays, ended likewise.
  mlir::Block *second = new mlir::Block();
  region->push_back(second);
  mlir::OpBuilder later = at(*second);
  FnOp other = FnOp::create(later, later.getUnknownLoc(), name("h"), name("h"),
                            generator);
  ASTDecl *otherDecl = resolver->addDecl(
      other.getOperation(), FrontEndTest::at(9), name("h"), file, {}, {}, -1);
  // This dead user reaches back to `test.def` in the first block. The user must go while the
  // operation it uses stays.
  op(later, "test.dead", used->getResults());

  markRegionsUnreachable({region}, mlir::UnknownLoc::get(&context), *state,
                         firstDecl);
  // Three survivors: the operation holding the function, the operand it needs, and the new
  // terminator.
  EXPECT_THAT(names(region->front()),
              ElementsAre("test.def", "test.nest", "brox.unreachable"));
  // Unlike the case with no functions, the later block stays because it holds `h`. Each remaining
  // block needs a terminator of its own.
  ASSERT_EQ(region->getBlocks().size(), 2u);
  EXPECT_THAT(names(region->back()), ElementsAre("lit.fn", "brox.unreachable"));
  // Kept functions leave their declarations untouched, still valid and still pointing at the same
  // operation.
  EXPECT_FALSE(fnDecl->isErroneous());
  EXPECT_EQ(fnDecl->getOp(), fn.getOperation());
  EXPECT_FALSE(otherDecl->isErroneous());
  EXPECT_EQ(otherDecl->getOp(), other.getOperation());
  // The variable's operation was erased, so its declaration is marked erroneous and its pointer
  // cleared. Otherwise it would keep pointing at freed memory.
  EXPECT_TRUE(varDecl->isErroneous());
  EXPECT_EQ(varDecl->getOp(), nullptr);
}

TEST_F(DeadRegionTest, SeveralRegionsAtOnce) {
  // One index serves both regions, so it has to be read before the first of them gets a
  // declaration.
  size_t firstDecl = resolver->getAllDecls().size();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(module->getBody());
  mlir::OperationState state2(builder.getUnknownLoc(), "test.container");
  // A second container, a sibling of the one from SetUp, so that neither region is nested in the
  // other.
  state2.addRegion()->emplaceBlock();
  mlir::Operation *otherHolder = builder.create(state2);
  mlir::Region *other = &otherHolder->getRegion(0);

  mlir::OpBuilder inFirst = at(region->front());
  mlir::Operation *var = VarDeclOp::create(inFirst, inFirst.getUnknownLoc(),
                                           mlir::IntegerType::get(&context, 64),
                                           "v", "v`0", VarDeclKind::var);
  ASTDecl *varDecl =
      resolver->addDecl(var, FrontEndTest::at(8), name("v"), file, {}, {}, -1);
  mlir::OpBuilder inOther = at(other->front());
  auto generator = llvm::cast<FuncTypeGeneratorType>(parse(
      "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>"));
  FnOp fn = FnOp::create(inOther, inOther.getUnknownLoc(), name("g"), name("g"),
                         generator);
  ASTDecl *fnDecl = resolver->addDecl(fn.getOperation(), FrontEndTest::at(7),
                                      name("g"), file, {}, {}, -1);
  op(inOther, "test.dead");

  // Both regions go into one call. The declarations of the variable and the function lie in
  // different regions, and both must be judged correctly in that single pass.
  markRegionsUnreachable({region, other}, mlir::UnknownLoc::get(&context),
                         *state, firstDecl);
  // Without a function the first region shrinks to its terminator. The second keeps `g` and loses
  // only the dead operation.
  EXPECT_THAT(names(region->front()), ElementsAre("brox.unreachable"));
  EXPECT_THAT(names(other->front()), ElementsAre("lit.fn", "brox.unreachable"));
  EXPECT_TRUE(varDecl->isErroneous());
  EXPECT_FALSE(fnDecl->isErroneous());
}

} // namespace

namespace {

//===----------------------------------------------------------------------===//
// Coroutine types
//===----------------------------------------------------------------------===//

/// A hand-built `std` whose `builtin._coroutine` module holds what a test
/// puts there; imports of it are hits of the module cache.
class CoroutineTypeTest : public FrontEndTest {
protected:
  void SetUp() override {
    // Set before `start()`, so that it is already in force when the front end is brought up.
    enableBuiltins = true;
    start();
    ASTDecl *stdDecl = state->createPackage("/nowhere/std", "std");
    // The packages are created one inside the other, `std`, then `builtin`, then `_coroutine`,
    // because each step needs the module state of its parent.
    SharedState::ModuleSpec spec{"builtin",
                                 "/nowhere/builtin",
                                 SharedState::ModuleSpec::Kind::SourcePackage,
                                 {}};
    ASTDecl *builtin =
        state
            ->createPackageState(std::move(spec),
                                 *state->getModuleState(stdDecl), {})
            .decl;
    coroutines = state
                     ->createFileModuleState(name("_coroutine"),
                                             *state->getModuleState(builtin),
                                             mlir::UnknownLoc::get(&context),
                                             at(10), {}, {}, std::nullopt)
                     .decl;
  }

  FnTypeGeneratorType callee(llvm::StringRef text) {
    // Accepts a null parse result, so bad text shows up as a failed check with the text and not as
    // a crash in the cast.
    auto type = llvm::dyn_cast_if_present<FuncTypeGeneratorType>(
        mlir::parseType(text, &context));
    EXPECT_TRUE(type) << text.str();
    return type;
  }

  // The `_coroutine` module, empty after SetUp. A test declares in it whatever the lookup should
  // find.
  ASTDecl *coroutines = nullptr;
};

TEST_F(CoroutineTypeTest, ACoroutineThatIsNoStructIsAnInternalError) {
  // Both names stand for a type value of a type that is no struct.
  auto metaType = NonStructTypeType::get(&context);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  // Both names are declared, so the lookup succeeds for each and the failure can come only from
  // what the name stands for, here `i64`.
  for (llvm::StringRef alias : {"Coroutine", "RaisingCoroutine"}) {
    mlir::OpBuilder builder = endOf(coroutines);
    auto op = AliasDeclOp::create(builder, builder.getUnknownLoc(),
                                  ParamDeclAttr::get(name(alias), metaType),
                                  TypeParamAttr::get(i64, metaType));
    // The operation alone is not enough: registering it as a declaration of `coroutines` makes the
    // name known to the resolver.
    resolver->addDecl(op.getOperation(), at(7), name(alias), coroutines, {}, {},
                      -1);
  }
  SyntheticNode site(at(20), AnyValue());
  mlir::TypedAttr noOrigins = OriginSetAttr::get(&context, {});
  // A plain and a throwing function type, so that both kinds of callee are covered.
  for (const char *text :
       {"!brox.generator<<>!lit.fn<() -> i1> metadata #brox.pog_list<[]>>",
        "!brox.generator<<>!lit.fn<() throws -> i1> metadata "
        "#brox.pog_list<[]>>"}) {
    // Emptied on each round, since the exact match below expects a single message per signature.
    messages.clear();
    EXPECT_FALSE(getBoundCoroutineType(*file, &site, callee(text), noOrigins))
        << text;
    // The text names 'Coroutine' for the throwing callee as well. The failure gives a null type
    // and one report, not an assertion.
    EXPECT_THAT(messages, ElementsAre("internal error: could not find builtin "
                                      "'Coroutine' type"))
        << text;
  }
}

} // namespace
