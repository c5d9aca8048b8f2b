//===- ClosuresTest.cpp - Lambdas, nested closures and their captures -----===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Closures/Captures.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Drives closures from capture to finished function: listing what a body captures, choosing
// between promotion and a closure instance, resolving lambdas, and moving nested functions to the
// file module. The helpers build functions and variables directly as operations, so most tests
// need no source text, and the tests then read back declarations, operations and the fixture's
// collected messages. The messages pile up within a test, so a test with several cases clears them
// between cases before comparing the whole list.
class ClosuresTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
  }

  /// A function `name` of `signature` in `parent`, resolved to its body.
  ASTDecl *function(llvm::StringRef fnName, ASTDecl *parent,
                    llvm::StringRef signature =
                        "!brox.generator<<>!lit.fn<() -> ()> metadata "
                        "#brox.pog_list<[]>>") {
    // The cast has no failure path, so the signature text must parse to a function generator type;
    // a typing mistake in a test stops here instead of giving a null type.
    auto generator =
        llvm::cast<FuncTypeGeneratorType>(mlir::parseType(signature, &context));
    mlir::OpBuilder builder = endOf(parent);
    auto fn = FnOp::create(builder, builder.getUnknownLoc(), name(fnName),
                           name(fnName), generator);
    ASTDecl *decl = resolver->addDecl(fn.getOperation(), at(8), name(fnName),
                                      parent, {}, {}, -1);
    // Marking the body resolved by hand stands in for parsing one. Promotion depends on it: a
    // function left at the signature stage is refused, as the first row of the last test shows.
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }

  /// A variable of `type` in the body of `fnDecl`.
  MLValue variable(ASTDecl *fnDecl, llvm::StringRef varName, mlir::Type type) {
    // Nothing here adds a block, so this relies on FnOp::create having given the body its entry
    // block.
    mlir::Block &entry = fnDecl->getOpAs<FnOp>().getBodyRegion().front();
    IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(&entry));
    // The emitter sits at the end of the block, so variables appear in the order of the calls. A
    // test that needs to find the variable by name registers it itself, as the default convention
    // test does with y.
    VarDeclOp var = emitter.emitVarDecl(
        varName, type, mlir::UnknownLoc::get(&context), VarDeclKind::var);
    return MLValue(var.getResult());
  }

  // Two calls with the same name give equal attributes, since both use the type i64 and MLIR
  // uniques attributes. That is what lets a repeated N be recognised as the same parameter.
  ParamDeclRefAttr paramRef(llvm::StringRef paramName) {
    return ParamDeclRefAttr::get(name(paramName), i64);
  }
  mlir::Type paramType(llvm::StringRef paramName) {
    return ParamType::get(paramRef(paramName));
  }

  mlir::Type i64;
};

// The references come from two sources, the body and the types of the captured places, and N is
// planted in both so that the removal of duplicates can be seen.
TEST_F(ClosuresTest, BodyCapturesListCapturesAndTheParametersTheyName) {
  ASTDecl *outer = function("outer", file);
  ASTDecl *inner = function("inner", outer);
  // The body names N; the captured value's type names N again and M.
  variable(inner, "local", paramType("N"));
  MLValue captured = variable(outer, "x", paramType("M"));
  MLValue again = variable(outer, "y", paramType("N"));
  // Captures are recorded on the scope of inner, with outer passed as the place they come from;
  // the order of these two calls is the order expected in the result.
  state->addCaptureToScope(
      *inner, outer, Capture{AnyValue(captured), CaptureConvention::Imm, "x"});
  state->addCaptureToScope(
      *inner, outer, Capture{AnyValue(again), CaptureConvention::Ref, "y"});

  DeclResolver::BodyCaptures result =
      DeclResolver::collectBodyCaptures(*state, *inner, inner->getOpAs<FnOp>());
  ASSERT_EQ(result.captures.size(), 2u);
  EXPECT_EQ(result.captures[0].name, "x");
  EXPECT_EQ(result.captures[1].name, "y");
  EXPECT_EQ(result.captures[1].convention, CaptureConvention::Ref);
  // The body's N, then what the captured places name: M, N again (dropped)
  // and the origins of the two variables.
  std::vector<std::string> names;
  for (ParamDeclRefAttr ref : result.paramRefs)
    names.push_back(ref.getName().str());
  // Four is N and M plus one origin for x and one for y; keeping the second N would give five. The
  // size is asserted first because names[0] is read next.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "N");
  EXPECT_EQ(llvm::count(names, "N"), 1);
  EXPECT_EQ(llvm::count(names, "M"), 1);
  // An origin's name is matched by its first letter alone, so the test does not depend on what
  // follows it. N and M are upper case and cannot be counted here by mistake.
  EXPECT_EQ(
      llvm::count_if(names, [](const std::string &n) { return n[0] == 'x'; }),
      1);
  EXPECT_EQ(
      llvm::count_if(names, [](const std::string &n) { return n[0] == 'y'; }),
      1);

  // A function that captures nothing and names nothing outside has none.
  ASTDecl *plain = function("plain", outer);
  // This function sits in the same outer function as inner, so empty lists also show that inner's
  // captures are not picked up by a sibling.
  DeclResolver::BodyCaptures none =
      DeclResolver::collectBodyCaptures(*state, *plain, plain->getOpAs<FnOp>());
  EXPECT_TRUE(none.captures.empty());
  EXPECT_TRUE(none.paramRefs.empty());
}

// Three outcomes of one call are compared: a capture on a C function is an error, no captures
// leads to promotion, and a written capture list leads to a closure instance.
TEST_F(ClosuresTest, ConstructingAClosure) {
  ASTDecl *outer = function("outer", file);
  MLValue x = variable(outer, "x", i64);
  Capture capture{AnyValue(x), CaptureConvention::Imm, "x"};
  // Left as constructed, this stands for a lambda or function with no written capture list; the
  // last case differs by setting present.
  ParsedCaptureList noList;

  // A C function cannot carry captures.
  ASTDecl *cFn = function("c", outer,
                          "!brox.generator<<>!lit.fn<() cabi -> ()> metadata "
                          "#brox.pog_list<[]>>");
  auto cOp = cFn->getOpAs<FnOp>();
  EXPECT_TRUE(mlir::failed(DeclResolver::constructClosure(
      *state, *cFn, cOp, capture, {}, noList, {}, cOp.getFuncTypeGenerator())));
  EXPECT_THAT(messages,
              ElementsAre("a abi(\"C\") function cannot capture variables"));

  // Nothing to carry: the function is promoted, silently.
  messages.clear();
  // A fresh function is made for each case, because a successful construction promotes the one it
  // is given.
  ASTDecl *plain = function("plain", outer);
  auto plainOp = plain->getOpAs<FnOp>();
  EXPECT_TRUE(mlir::succeeded(
      DeclResolver::constructClosure(*state, *plain, plainOp, {}, {}, noList,
                                     {}, plainOp.getFuncTypeGenerator())));
  EXPECT_THAT(messages, IsEmpty());

  // A written capture list makes a closure instance, whose closure trait
  // needs builtin traits this fixture does not have.
  ParsedCaptureList list;
  list.present = true;
  // The list names x, the same variable the capture holds, so the failure below comes from the
  // missing trait and not from a mismatch between the two.
  list.captures.push_back({name("x"), CaptureConvention::Imm, at(9)});
  ASTDecl *closure = function("closure", outer);
  auto closureOp = closure->getOpAs<FnOp>();
  EXPECT_TRUE(mlir::failed(DeclResolver::constructClosure(
      *state, *closure, closureOp, capture, {}, list, {},
      closureOp.getFuncTypeGenerator())));
  EXPECT_THAT(messages, ElementsAre("closures need the builtin trait "
                                    "'Movable', which is missing"));
}

TEST_F(ClosuresTest, ClosureTypesAreFoundThroughReferencesAndParameters) {
  mlir::OpBuilder builder = endOf(file);
  auto traitOp = TraitDeclOp::create(builder, builder.getUnknownLoc(), "C");
  // This flag is what the lookup reports on; the name C plays no part in the result.
  traitOp.setDefinesClosure(true);
  ASTDecl *traitDecl = resolver->addDecl(traitOp.getOperation(), at(3),
                                         name("C"), file, {}, {}, -1);
  ASTDecl *other = addTrait("D", file);

  auto closure = TraitType::get(traitDecl->getSymbolRef());
  auto notClosure = TraitType::get(other->getSymbolRef());
  struct Row {
    const char *what;
    mlir::Type type;
    bool isClosure;
  };
  // The first three rows reach the same trait in different ways: directly, behind a reference, and
  // as the type of the parameter F. The last row shows that a null type is accepted and gives no
  // result.
  const Row rows[] = {
      {"trait", closure, true},
      {"reference", RefType::getAnyOrigin(closure, false), true},
      {"parameter", ParamType::get(ParamDeclRefAttr::get(name("F"), closure)),
       true},
      {"other trait", notClosure, false},
      {"integer", i64, false},
      {"null", mlir::Type(), false},
  };
  for (const Row &row : rows) {
    std::optional<TraitDeclOp> found =
        ClosureEmitter::getClosureDecl(*state, row.type);
    EXPECT_EQ(found.has_value(), row.isClosure) << row.what;
    // An empty optional may not be dereferenced, so the operation is compared after the check,
    // which reports a wrong answer without ending the loop.
    if (found)
      EXPECT_EQ(*found, traitOp) << row.what;
  }
}

// The closure trait has an alias N, and the function has a parameter F of that trait. The expected
// constraint says that N as seen through F is identical to the parameter N.
TEST_F(ClosuresTest, ClosureParametersAreTiedToTheParametersTheyCapture) {
  mlir::OpBuilder builder = endOf(file);
  auto traitOp = TraitDeclOp::create(builder, builder.getUnknownLoc(), "C");
  traitOp.setDefinesClosure(true);
  ASTDecl *traitDecl = resolver->addDecl(traitOp.getOperation(), at(3),
                                         name("C"), file, {}, {}, -1);
  mlir::OpBuilder inTrait = endOf(traitDecl);
  // The alias has a name and a type but a null value, so the value has to come from whatever
  // conforms to the trait.
  AliasDeclOp::create(inTrait, inTrait.getUnknownLoc(),
                      ParamDeclAttr::get(name("N"), i64), mlir::TypedAttr());

  ASTDecl *fn = function("f", file);
  auto closureType = TraitType::get(traitDecl->getSymbolRef());
  // The lower-case n is an ordinary i64 parameter and adds no constraint, so two parameters yield
  // one constraint.
  ParamDeclAttr params[] = {ParamDeclAttr::get(name("n"), i64),
                            ParamDeclAttr::get(name("F"), closureType)};
  llvm::SmallVector<ConstraintAttr, 6> constraints =
      DeclResolver::registerClosureParamCaptures(params, *fn, *state, builder);
  ASSERT_EQ(constraints.size(), 1u);
  auto identical =
      llvm::dyn_cast<ParamIdenticalAttr>(constraints[0].getProposition());
  ASSERT_TRUE(identical);
  // Operand order matters to these checks: the witness read from F comes first and the plain
  // reference to N second.
  auto witness = llvm::dyn_cast<GetWitnessAttr>(identical.getOperands()[0]);
  ASSERT_TRUE(witness);
  EXPECT_EQ(witness.getWitnessName(), name("N"));
  EXPECT_EQ(witness.getTypeValue(),
            ParamDeclRefAttr::get(name("F"), closureType));
  EXPECT_EQ(identical.getOperands()[1], ParamDeclRefAttr::get(name("N"), i64));
  EXPECT_FALSE(constraints[0].getMessage());

  // Parameters of other types are tied to nothing.
  ParamDeclAttr plain[] = {ParamDeclAttr::get(name("n"), i64)};
  EXPECT_TRUE(
      DeclResolver::registerClosureParamCaptures(plain, *fn, *state, builder)
          .empty());
  EXPECT_TRUE(
      DeclResolver::registerClosureParamCaptures({}, *fn, *state, builder)
          .empty());
}

TEST_F(ClosuresTest, LambdasWhereOnlyCompileTimeValuesAreAllowed) {
  ASTDecl *outer = function("outer", file);
  // This emitter is given a compile-time context and no block to insert into, unlike the emitters
  // of the tests that resolve lambdas inside a body.
  IREmitter emitter(*outer, EC_ComptimeInitializer);
  LambdaNode capturing;
  capturing.loc = at(12);
  capturing.endLoc = at(13);
  ParsedCaptureList::Capture entry{name("x"), CaptureConvention::Imm, at(12)};
  capturing.captures = entry;
  capturing.hasExplicitCaptures = true;
  ExprDest dest(EC_ComptimeInitializer);
  // No x is declared in outer, yet a single message about the capturing lambda is expected, so the
  // refusal must come without a separate report about the name.
  EXPECT_FALSE(resolver->resolveAnonymousClosure(&capturing, emitter, dest));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], StartsWith("cannot use a capturing lambda"));

  // A default convention counts as capturing too.
  messages.clear();
  LambdaNode byDefault;
  byDefault.loc = at(12);
  byDefault.endLoc = at(13);
  // The capture list stays empty here; the default convention alone is enough to have the lambda
  // refused.
  byDefault.defaultCapture = CaptureConvention::Mut;
  ExprDest defaultDest(EC_ComptimeInitializer);
  EXPECT_FALSE(
      resolver->resolveAnonymousClosure(&byDefault, emitter, defaultDest));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], StartsWith("cannot use a capturing lambda"));

  // Outside every declaration there is nowhere to put the function.
  messages.clear();
  IREmitter topEmitter(*top, EC_ComptimeInitializer);
  LambdaNode plain;
  plain.loc = at(12);
  plain.endLoc = at(13);
  ExprDest plainDest(EC_ComptimeInitializer);
  EXPECT_FALSE(
      resolver->resolveAnonymousClosure(&plain, topEmitter, plainDest));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], StartsWith("cannot use a lambda expression"));
  // None of the three refused lambdas may use up a number, so the counter is still at zero.
  EXPECT_EQ(resolver->lambdaCounter, 0u);
}

} // namespace

namespace {

TEST_F(ClosuresTest, LambdasInABodyAreFunctionsOfTheirOwn) {
  ASTDecl *outer = function("outer", file);
  mlir::Block &entry = outer->getOpAs<FnOp>().getBodyRegion().front();
  IREmitter emitter(*outer, mlir::OpBuilder::atBlockEnd(&entry),
                    mlir::OpBuilder::atBlockBegin(&entry));
  // The body is a ready-made None value, which spares the test from parsing an expression.
  SyntheticNode none(at(14), AnyValue(PValue(state->getNoneAttr())));
  LambdaNode lambda;
  lambda.loc = at(12);
  lambda.endLoc = at(13);
  // Explicit captures with an empty list state that the lambda captures nothing, which is what
  // allows the promotion checked below.
  lambda.hasExplicitCaptures = true;
  lambda.body = &none;

  // A lambda that captures nothing is promoted to the end of the file
  // module.
  mlir::Block &module = file->getOp()->getRegion(0).front();
  std::vector<FnOp> made;
  // The same node is resolved twice. Each round must make a new function with the next number, so
  // the name cannot be tied to the node.
  for (int i = 0; i < 2; ++i) {
    ExprDest dest(EC_ExprStatement);
    AnyValue value = resolver->resolveAnonymousClosure(&lambda, emitter, dest);
    EXPECT_TRUE(value) << i;
    EXPECT_TRUE(value.getIfPValue()) << "a lambda that captures nothing is a "
                                        "function value";
    // The promoted function must be gone from the enclosing body, not merely copied into the
    // module.
    EXPECT_TRUE(entry.getOps<FnOp>().empty()) << i;
    // Skipping outer and the functions already listed leaves the one made in this round, so
    // made[0] belongs to the first round and made[1] to the second.
    for (FnOp fn : module.getOps<FnOp>())
      if (fn != outer->getOpAs<FnOp>() && !llvm::is_contained(made, fn))
        made.push_back(fn);
  }
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].getSourceName(), "`lambda_0");
  EXPECT_EQ(made[1].getSourceName(), "`lambda_1");
  EXPECT_EQ(resolver->lambdaCounter, 2u);
  for (FnOp fn : made) {
    EXPECT_TRUE(fn.getSymNameAttr());
    EXPECT_FALSE(fn->hasAttr("sym_namex"));
    // The cast requires the terminator to be an EndFnOp, and its cleared unresolved flag shows
    // that the lambda's body was completed.
    auto end = llvm::cast<EndFnOp>(fn.getBodyRegion().front().back());
    EXPECT_FALSE(end.getUnresolved());
  }
  EXPECT_NE(made[0].getSymNameAttr(), made[1].getSymNameAttr());
}

} // namespace

namespace {

TEST_F(ClosuresTest,
       AClosureInstanceRecordsTheOuterParametersItsSignatureNames) {
  ASTDecl *outer = function("outer", file);
  // The signature mentions N, but its own parameter list is empty, so N has to belong to something
  // outside inner.
  ASTDecl *inner = function(
      "inner", outer,
      "!brox.generator<<>!lit.fn<(\"x\": !brox.param<:index N>) -> ()> "
      "metadata #brox.pog_list<[]>>");
  auto innerOp = inner->getOpAs<FnOp>();
  EXPECT_FALSE(DeclResolver::emitClosureInstance({}, *inner, *state, {}));
  // The instance needs builtin traits this fixture does not have.
  EXPECT_THAT(messages, ElementsAre("closures need the builtin trait "
                                    "'Movable', which is missing"));
  // The record is expected even though the instance failed, so the outer parameters must be stored
  // before the builtin traits are looked up.
  auto recorded = state->lookupClosureCaptureFromOp(innerOp, name("inner"));
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].first, name("N"));
  EXPECT_EQ(recorded[0].second, mlir::IndexType::get(&context));
}

} // namespace

namespace {

TEST_F(ClosuresTest, ADefaultConventionCapturesThroughTheClosureEmitter) {
  ASTDecl *outer = function("outer", file);
  MLValue y = variable(outer, "y", i64);
  // Emitting the reference looks y up by name, so the variable has to be a resolved declaration in
  // outer before the closure can capture it.
  resolver->addFullyResolvedDecl(y.get().getDefiningOp(), name("y"), at(10),
                                 outer);
  ASTDecl *inner = function("inner", outer);
  state->setDefaultCaptureForScope(*inner, CaptureConvention::Var);
  mlir::Block &entry = inner->getOpAs<FnOp>().getBodyRegion().front();
  IREmitter emitter(*inner, mlir::OpBuilder::atBlockEnd(&entry),
                    mlir::OpBuilder::atBlockBegin(&entry));
  // The source manager owns this buffer and the identifier is a view into it, so the name stays
  // alive and its position can be mapped to a source location.
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("y", "y.zarn"), {});
  DeclRefNode ref(Identifier{sourceMgr.getMemoryBuffer(id)->getBuffer()});
  ExprDest dest(EC_ExprStatement);
  auto result = ref.emitLCVIR(dest, emitter, false);
  EXPECT_TRUE(std::get<AnyValue>(result));
  EXPECT_THAT(messages, IsEmpty());
  // The closure emitter captured the variable under the default convention
  // and declared it inside the closure.
  SharedState::CaptureMap &captures = state->getCaptureRangeInScope(*inner);
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(captures.front().first, "y");
  // The default was Var, yet the capture of this i64 is stored as TrivialCopy: the recorded
  // convention can differ from the scope's default.
  EXPECT_EQ(captures.front().second.convention, CaptureConvention::TrivialCopy);
  // Later uses of y inside the closure can now resolve in its own scope.
  EXPECT_EQ(inner->lookupInCurrentScope(name("y")).size(), 1u);
}

} // namespace

namespace {

TEST_F(ClosuresTest, ACompileTimeLambdaIsPromotedToItsFileModule) {
  ASTDecl *outer = function("outer", file);
  IREmitter emitter(*outer, EC_ComptimeInitializer);
  SyntheticNode none(at(14), AnyValue(PValue(state->getNoneAttr())));
  LambdaNode lambda;
  lambda.loc = at(12);
  lambda.endLoc = at(13);
  lambda.body = &none;
  ExprDest dest(EC_ComptimeInitializer);
  AnyValue value = resolver->resolveAnonymousClosure(&lambda, emitter, dest);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(value.getIfPValue());
  // Made before its declaration, then promoted to the end of the file
  // module.
  auto fn = llvm::dyn_cast_if_present<FnOp>(
      &file->getOp()->getRegion(0).front().back());
  ASSERT_TRUE(fn);
  EXPECT_TRUE(fn.getSynthetic());
  EXPECT_EQ(fn.getSourceName(), "`lambda_0");
  // Comparing with a literal built from the promoted function shows that the returned value refers
  // to the function at its final place.
  EXPECT_EQ(value.getIfPValue().get(),
            getFuncLiteralGenerator(fn, state->getEvaluationContext(), {},
                                    llvm::BitVector()));
}

// A nested function that promotion cannot describe is reported at it and
// stays where it is, never trusted to be well formed.
TEST_F(ClosuresTest, PromotionReportsANestedFunctionItCannotDescribe) {
  struct Row {
    const char *signature;
    DeclResolvedness resolvedness;
    const char *message;
  } rows[] = {
      {"!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
       DeclResolvedness::signature,
       "nested decl must be fully resolved to promote"},
      // One implicit origin, but no parameter that declares it.
      {"!brox.generator<<>!lit.fn<[1](!lit.ref<i64, mut "
       "#lit.implicit.origin.ref<0, 0> : !lit.origin<true>>) -> !brox.none> "
       "metadata #brox.pog_list<[]>>",
       DeclResolvedness::body,
       "implicit origins cannot exceed the parameters of a promoted closure"},
      // One compile-time parameter in the signature, none on the function.
      {"!brox.generator<<i64>!lit.fn<() -> ()> metadata "
       "#brox.pog_list<[<\"n\", pos, not_vararg>]>>",
       DeclResolvedness::body,
       "the parameters of a promoted closure must be those of its signature"},
  };
  ASTDecl *outer = function("outer", file);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.message);
    messages.clear();
    ASTDecl *inner = function("inner", outer, row.signature);
    // The helper has already marked the function as resolved to its body, so this lowers the first
    // row back to the signature stage; the other rows keep the same state.
    inner->setResolvedness(row.resolvedness);
    mlir::Operation *fn = inner->getOp();
    // The block is noted before the call, so the checks after it can tell that a refused function
    // was neither moved nor replaced on its declaration.
    mlir::Block *home = fn->getBlock();
    EXPECT_EQ(state->getClosureEmitter().promoteClosure(
                  *inner, llvm::ArrayRef<ParamDeclAttr>(), std::nullopt),
              nullptr);
    EXPECT_THAT(messages, ElementsAre(row.message));
    EXPECT_EQ(fn->getBlock(), home);
    EXPECT_EQ(inner->getOp(), fn);
  }
}

} // namespace
