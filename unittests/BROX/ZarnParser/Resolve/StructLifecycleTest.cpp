//===- StructLifecycleTest.cpp - Synthesized initializers and destructors -===//
//
// Two kinds of run. Hand-built structs without a standard library, where
// builtin integers are trivial and every struct is neither copyable,
// movable nor destructible; and the stand-in library of the test inputs,
// whose traits the hand-built structs conform to through their canonical
// trait.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "Parse/Decorators.h"

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/STLExtras.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/// The names of the operations of `fn`'s entry block, in order.
std::vector<std::string> bodyOps(FnOp fn) {
  std::vector<std::string> names;
  // Only the entry block is listed, and front() needs the body to have a block, so this suits
  // functions whose body has already been opened. Nested regions are not entered; an operation
  // that holds a region counts as one name.
  for (mlir::Operation &op : fn.getBodyRegion().front())
    names.push_back(op.getName().getStringRef().str());
  return names;
}

std::vector<ArgConvention> conventionsOf(FnOp fn) {
  // The conventions are read from the function's type rather than from its block arguments, then
  // copied into a vector that gmock can compare and print.
  llvm::ArrayRef<ArgConvention> conventions =
      fn.getFuncTypeGenerator().getBody().getArgConventions();
  return {conventions.begin(), conventions.end()};
}

/// "name:passing kind" per argument.
std::vector<std::string> argumentsOf(FnOp fn) {
  std::vector<std::string> result;
  // The argument attributes hold names and passing kinds apart from the conventions, so the tests
  // check both lists. An argument "x" that may be given by position or keyword reads
  // "x:pos_or_kw".
  PogListAttr args = fn.getFuncTypeGenerator().getBody().getArgListAttrs();
  for (PogMetadataAttr pog : args.getPogs())
    result.push_back(pog.getName().str() + ":" +
                     stringifyPassingKind(pog.getPassingKind()).str());
  return result;
}

// Starts the front end with no options. The tests compare the whole of `messages`, so an
// unexpected report fails them just as a missing one does.
class StructLifecycleTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }

  /// A struct whose signature and body are resolved, with one stored field
  /// and one field declaration per entry.
  ASTDecl *
  makeStruct(llvm::StringRef symName,
             llvm::ArrayRef<std::pair<llvm::StringRef, mlir::Type>> fields,
             unsigned offset = 20) {
    ASTDecl *decl = addStruct(symName, file, offset);
    auto op = decl->getOpAs<StructDeclOp>();
    // The self type has to be set here because selfOf() reads it back, both for expectations and
    // as the type of another struct's field.
    decl->setTypeDeclSelf(ASTDecl::computeSelfTypeForStruct(op));
    mlir::OpBuilder builder = endOf(decl);
    for (auto [index, field] : llvm::enumerate(fields)) {
      // Fields get locations four apart, beginning two past the struct: with the default offset
      // 20, the first is at 22 and the second at 26. Tests with several structs pass offsets far
      // enough apart that these ranges do not meet.
      auto fieldOp = StructFieldOp::create(
          builder, state->translateLocation(at(offset + 2 + index * 4)),
          field.first, field.second, {});
      // The operation alone is not enough: the field is also registered as a resolved declaration
      // under the struct, with the same name and location.
      resolver->addFullyResolvedDecl(fieldOp.getOperation(), name(field.first),
                                     at(offset + 2 + index * 4), decl);
    }
    // There is no source body to resolve, so the final state is set by hand, after the fields are
    // in place.
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }

  mlir::Type i64() { return mlir::IntegerType::get(&context, 64); }
  mlir::Type selfOf(ASTDecl *decl) { return decl->getTypeDeclSelf(); }

  /// The declaration the struct lists for `fn`.
  ASTDecl *declOf(FnOp fn) {
    // Goes from the operation to its fully resolved symbol and from there to the declaration, so
    // it also exercises the registration that the emitter makes for a synthesized function.
    return resolver->getDeclForFuncSymbol(getFullyResolvedSymbolRef(
        llvm::cast<mlir::SymbolOpInterface>(fn.getOperation())));
  }
};

TEST_F(StructLifecycleTest, MemoryOnlyFieldwiseInitFillsTheCallersMemory) {
  ASTDecl *s = makeStruct("S", {{"x", i64()}, {"y", i64()}});
  FnOp init = StructEmitter(*s).synthesizeFieldwiseInit();
  ASSERT_TRUE(init);
  EXPECT_THAT(messages, IsEmpty());
  // Trivial fields are read in registers; the struct is built in place.
  EXPECT_THAT(argumentsOf(init),
              ElementsAre("x:pos_or_kw", "y:pos_or_kw", "self:implicit"));
  // These line up with the names above: x and y are plain reads, while the third entry,
  // byref_result, makes "self" the memory that the caller provides for the new struct.
  EXPECT_THAT(conventionsOf(init),
              ElementsAre(ArgConvention::read, ArgConvention::read,
                          ArgConvention::byref_result));
  mlir::Block &entry = init.getBodyRegion().front();
  EXPECT_EQ(entry.getArgument(0).getType(), i64());
  auto self = llvm::cast<RefType>(entry.getArgument(2).getType());
  EXPECT_EQ(self.getElementType(), selfOf(s));
  // The function itself returns none, because the struct is written through argument 2.
  // getUserResultType() still gives the struct, which is what a caller of the initializer sees.
  EXPECT_TRUE(ASTType(init.getFunctionType().getResult(0)).isNoneType());
  EXPECT_EQ(getUserResultType(init), selfOf(s));
  EXPECT_EQ(init.getSourceName(), "__init__");
  EXPECT_EQ(init.getSpecialFnKind(),
            static_cast<uint8_t>(SpecialFunctionKind::kInit));
  // The initializer is static although it has an argument named "self": that argument is the
  // result's memory, not an existing value to call it on.
  EXPECT_TRUE(init.getIsStatic());
  EXPECT_TRUE(init.getSynthetic());
  EXPECT_EQ(init.getInlineLevel(), InlineLevel::AlwaysInlineNoDebug);

  // Each field is stored through its place in the struct, in order.
  std::vector<RefStructGEROp> places;
  // The field accesses are gathered in block order, so the indices below check the order of the
  // stores as well as their number.
  for (auto place : entry.getOps<RefStructGEROp>())
    places.push_back(place);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].getField(), "x");
  EXPECT_EQ(places[1].getField(), "y");
  EXPECT_EQ(places[0].getContainer(), entry.getArgument(2));
  EXPECT_EQ(bodyOps(init).back(), "lit.end_fn");
  EXPECT_EQ(llvm::count_if(entry, llvm::IsaPred<LIT::ReturnOp>), 1);

  // The initializer is found by name like one written in source.
  ASSERT_EQ(s->lookupInCurrentScope("__init__").size(), 1u);
  EXPECT_EQ(s->lookupInCurrentScope("__init__").front()->getOp(),
            init.getOperation());
  EXPECT_EQ(declOf(init), s->lookupInCurrentScope("__init__").front());
}

TEST_F(StructLifecycleTest, FieldwiseInitOfAnEmptyStructOnlyReturns) {
  ASTDecl *s = makeStruct("E", {});
  // With no fields the signature shrinks to the result's memory, and the body must still be
  // finished with its closing operation.
  FnOp init = StructEmitter(*s).synthesizeFieldwiseInit();
  ASSERT_TRUE(init);
  EXPECT_THAT(argumentsOf(init), ElementsAre("self:implicit"));
  EXPECT_EQ(llvm::count_if(init.getBodyRegion().front(),
                           llvm::IsaPred<RefStructGEROp>),
            0);
  EXPECT_EQ(bodyOps(init).back(), "lit.end_fn");
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StructLifecycleTest, FieldwiseInitRefusesAFieldThatCannotBeHandedOver) {
  // T conforms to nothing, so a value of it can be neither copied nor moved into the new struct.
  // Fields t and u share this type; x before them is trivial and passes.
  ASTDecl *t = makeStruct("T", {}, 10);
  ASTDecl *s =
      makeStruct("S", {{"x", i64()}, {"t", selfOf(t)}, {"u", selfOf(t)}});
  // A null result here does not mean that nothing was created: the checks below find the function
  // still registered under its name.
  FnOp init = StructEmitter(*s).synthesizeFieldwiseInit();
  EXPECT_FALSE(init);
  // One report, for the first field that fails.
  EXPECT_THAT(messages,
              ElementsAre("cannot synthesize fieldwise init because field 't' "
                          "has non-copyable and non-movable type 'T'"));
  // A struct field is handed over in memory; the function stays.
  ASSERT_EQ(s->lookupInCurrentScope("__init__").size(), 1u);
  auto kept = s->lookupInCurrentScope("__init__").front()->getOpAs<FnOp>();
  // Unlike the integer x, the fields t and u are taken as owned values in memory, so their block
  // arguments are references to T rather than T itself.
  EXPECT_THAT(conventionsOf(kept),
              ElementsAre(ArgConvention::read, ArgConvention::owned_in_mem,
                          ArgConvention::owned_in_mem,
                          ArgConvention::byref_result));
  auto fieldRef = llvm::cast<RefType>(
      kept.getBodyRegion().front().getArgument(1).getType());
  EXPECT_EQ(fieldRef.getElementType(), selfOf(t));
}

TEST_F(StructLifecycleTest, EmptyDestructorChecksEveryFieldUntilTheFirstFails) {
  ASTDecl *t = makeStruct("T", {}, 10);
  ASTDecl *plain = makeStruct("P", {{"x", i64()}}, 30);
  // The empty argument is the condition under which the destructor exists; here there is none. The
  // integer field counts as trivial, so no trait is needed for it.
  FnOp dtor = StructEmitter(*plain).synthesizeEmptyDtor({});
  ASSERT_TRUE(dtor);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_THAT(argumentsOf(dtor), ElementsAre("self:pos"));
  EXPECT_THAT(conventionsOf(dtor), ElementsAre(ArgConvention::deinit_mem));
  EXPECT_EQ(dtor.getSourceName(), "__deinit__");
  // In contrast to the initializers, the destructor is a method on an existing value, so it is not
  // static and its self is consumed in memory.
  EXPECT_FALSE(dtor.getIsStatic());
  EXPECT_EQ(dtor.getInlineLevel(), InlineLevel::AlwaysInlineNoDebug);
  EXPECT_THAT(bodyOps(dtor).back(), "lit.end_fn");
  EXPECT_FALSE(declOf(dtor)->isErroneous());

  ASTDecl *s = makeStruct("S", {{"t", selfOf(t)}, {"u", selfOf(t)}}, 40);
  // A field that cannot be destroyed does not make the result null. The function is returned and
  // its declaration is marked erroneous, so a caller has to look at that mark to learn of the
  // failure. Only t is reported, although u has the same type.
  FnOp bad = StructEmitter(*s).synthesizeEmptyDtor({});
  ASSERT_TRUE(bad);
  EXPECT_THAT(messages, ElementsAre("field 't' has non-'Deinitable' type 'T'"));
  EXPECT_TRUE(declOf(bad)->isErroneous());

  // A second request clashes with the first and creates nothing.
  messages.clear();
  // Here the result is null, because P already has a "__deinit__". The clash is silent, and the
  // scope still lists one function.
  EXPECT_FALSE(StructEmitter(*plain).synthesizeEmptyDtor({}));
  EXPECT_EQ(plain->lookupInCurrentScope("__deinit__").size(), 1u);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StructLifecycleTest, DestructorKeepsOnlyAConditionThatConstrains) {
  ASTDecl *s = makeStruct("S", {{"x", i64()}});
  auto unknown = mlir::UnknownLoc::get(&context);
  // Wraps a constant boolean as a constraint, with an unknown location since no source expression
  // stands behind it.
  auto constraint = [&](bool value) {
    return ConstraintAttr::get(
        context.getLoadedDialect<BROXDialect>()->getScalarBool(value), unknown,
        {});
  };
  // A condition that is constantly true restricts nothing, so it must not show up among the
  // constraints of the function type.
  FnOp dtor = StructEmitter(*s).synthesizeEmptyDtor(constraint(true));
  ASSERT_TRUE(dtor);
  EXPECT_THAT(dtor.getFuncTypeGenerator().getBodyConstraints(), IsEmpty());
}

TEST_F(StructLifecycleTest, CopyAndMoveSignaturesWaitForTheirBodies) {
  ASTDecl *s = makeStruct("S", {{"x", i64()}, {"y", i64()}});
  StructEmitter emitter(*s);
  // The first argument picks the kind: true gives the move initializer, false the copy
  // initializer. Both are named "__init__" in effect but differ in their keyword argument, so one
  // struct can hold the two.
  FnOp move = emitter.synthesizeEmptyMoveOrCopyInit(true, {});
  FnOp copy = emitter.synthesizeEmptyMoveOrCopyInit(false, {});
  ASSERT_TRUE(move);
  ASSERT_TRUE(copy);
  EXPECT_THAT(argumentsOf(move), ElementsAre("move:kw", "self:implicit"));
  EXPECT_THAT(conventionsOf(move), ElementsAre(ArgConvention::deinit_mem,
                                               ArgConvention::byref_result));
  EXPECT_THAT(argumentsOf(copy), ElementsAre("copy:kw", "self:implicit"));
  EXPECT_THAT(conventionsOf(copy), ElementsAre(ArgConvention::read_mem,
                                               ArgConvention::byref_result));
  // The source of a copy is immutable, that of a move mutable.
  auto moved = llvm::cast<RefType>(
      move.getBodyRegion().front().getArgument(0).getType());
  auto copied = llvm::cast<RefType>(
      copy.getBodyRegion().front().getArgument(0).getType());
  // isMutableKnown(true) asks whether the origin is known to be mutable, isMutableKnown(false)
  // whether it is known to be immutable. An origin of unknown mutability would fail both checks.
  EXPECT_TRUE(moved.getOriginType().isMutableKnown(true));
  EXPECT_TRUE(copied.getOriginType().isMutableKnown(false));
  for (FnOp fn : {move, copy}) {
    EXPECT_TRUE(fn.getIsStatic());
    EXPECT_EQ(fn.getInlineLevel(), InlineLevel::AlwaysInlineNoDebug);
    // At this stage the block holds nothing but its end marker, flagged as unresolved, and the
    // declaration stays at the signature stage. populateMoveCopy() is the step that fills it in.
    EXPECT_THAT(bodyOps(fn), ElementsAre("lit.end_fn"));
    EXPECT_TRUE(
        llvm::cast<EndFnOp>(fn.getBodyRegion().front().back()).getUnresolved());
    EXPECT_EQ(declOf(fn)->getResolvedness(), DeclResolvedness::signature);
  }
  // The struct's record of its move initializer is not written along with the signature; it
  // appears once the body has been populated.
  EXPECT_FALSE(s->getOpAs<StructDeclOp>().getMoveInitAttr());
  // The same kind twice clashes.
  EXPECT_FALSE(emitter.synthesizeEmptyMoveOrCopyInit(true, {}));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StructLifecycleTest, MoveAndCopyBodiesGoFieldByFieldBeforeTheReturn) {
  ASTDecl *s = makeStruct("S", {{"x", i64()}, {"y", i64()}});
  StructEmitter emitter(*s);
  for (bool isMove : {true, false}) {
    // Both kinds are made on the same struct with the same emitter, first the move and then the
    // copy, so the second round also shows that the first leaves nothing in its way.
    FnOp fn = emitter.synthesizeEmptyMoveOrCopyInit(isMove, {});
    ASSERT_TRUE(fn);
    ASTDecl *decl = declOf(fn);
    // Populating works on the declaration of a function made in the step before, and must be told
    // the same kind. On success it moves the declaration from signature to body and clears the
    // unresolved mark on the end operation.
    ASSERT_TRUE(mlir::succeeded(emitter.populateMoveCopy(*decl, isMove)));
    EXPECT_EQ(decl->getResolvedness(), DeclResolvedness::body);
    mlir::Block &entry = fn.getBodyRegion().front();
    auto endFn = llvm::cast<EndFnOp>(entry.back());
    EXPECT_FALSE(endFn.getUnresolved());
    EXPECT_TRUE(llvm::isa<LIT::ReturnOp>(endFn->getPrevNode()));
    // Destination, then source, per field; every access precedes the
    // return.
    std::vector<std::pair<std::string, unsigned>> accesses;
    for (auto place : entry.getOps<RefStructGEROp>()) {
      EXPECT_TRUE(place->isBeforeInBlock(endFn->getPrevNode()));
      // The argument number tells the two sides apart: 1 is self, the destination, and 0 is the
      // source. For fields x and y the sequence is therefore x1, x0, y1, y0.
      unsigned argument =
          llvm::cast<mlir::BlockArgument>(place.getContainer()).getArgNumber();
      accesses.emplace_back(place.getField()->str(), argument);
    }
    EXPECT_THAT(accesses,
                ElementsAre(std::pair<std::string, unsigned>{"x", 1},
                            std::pair<std::string, unsigned>{"x", 0},
                            std::pair<std::string, unsigned>{"y", 1},
                            std::pair<std::string, unsigned>{"y", 0}));
    auto structOp = s->getOpAs<StructDeclOp>();
    // Each kind has its own record on the struct, and it must name the function just populated.
    SymbolConstantAttr recorded =
        isMove ? structOp.getMoveInitAttr() : structOp.getCopyInitAttr();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded.getSymbol(),
              getFullyResolvedSymbolRef(
                  llvm::cast<mlir::SymbolOpInterface>(fn.getOperation())));
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StructLifecycleTest, MoveAndCopyReportTheFirstFieldThatRefuses) {
  ASTDecl *t = makeStruct("T", {}, 10);
  struct Row {
    bool isMove;
    const char *message;
  };
  const Row rows[] = {
      {true, "cannot synthesize move constructor because field 't' has "
             "non-movable and non-implicitly-copyable type 'T'"},
      {false, "cannot synthesize copy constructor because field 't' has "
              "non-copyable type 'T'"},
  };
  unsigned offset = 40;
  for (const Row &row : rows) {
    messages.clear();
    // Each row gets a struct of its own, so that both records can be checked as empty. The offset
    // is raised before use, giving 60 for "M" and 80 for "C", clear of T at 10.
    ASTDecl *s = makeStruct(row.isMove ? "M" : "C",
                            {{"x", i64()}, {"t", selfOf(t)}, {"u", selfOf(t)}},
                            offset += 20);
    StructEmitter emitter(*s);
    FnOp fn = emitter.synthesizeEmptyMoveOrCopyInit(row.isMove, {});
    ASSERT_TRUE(fn);
    EXPECT_TRUE(
        mlir::failed(emitter.populateMoveCopy(*declOf(fn), row.isMove)));
    // The trivial x passes, t fails and is reported, and u is not reached.
    EXPECT_THAT(messages, ElementsAre(row.message));
    // What was emitted stays, followed by the return.
    mlir::Block &entry = fn.getBodyRegion().front();
    // The block keeps its usual shape after a failure, with a return right before the end
    // operation. The struct must not record an initializer whose body could not be completed.
    EXPECT_TRUE(llvm::isa<LIT::ReturnOp>(entry.back().getPrevNode()));
    EXPECT_FALSE(s->getOpAs<StructDeclOp>().getMoveInitAttr());
    EXPECT_FALSE(s->getOpAs<StructDeclOp>().getCopyInitAttr());
  }
}

TEST_F(StructLifecycleTest, ImplicitFieldwiseInitNeedsASingleField) {
  // One field makes an implicit conversion meaningful: a single value is enough to build the
  // struct.
  ASTDecl *one = makeStruct("One", {{"x", i64()}});
  StructDecorators(*state, *one)
      .processFieldwiseInitDecorator(at(60), /*implicit=*/true);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_EQ(one->lookupInCurrentScope("__init__").size(), 1u);
  auto init = one->lookupInCurrentScope("__init__").front()->getOpAs<FnOp>();
  EXPECT_EQ(init.getImplicitConversion(), ImplicitConversionKind::implicit);

  // Two fields: reported, and the initializer stays without the mark.
  ASTDecl *two = makeStruct("Two", {{"x", i64()}, {"y", i64()}}, 30);
  StructDecorators(*state, *two)
      .processFieldwiseInitDecorator(at(60), /*implicit=*/true);
  EXPECT_THAT(messages, ElementsAre("@fieldwise_init(\"implicit\") is only "
                                    "valid on structs with a single field"));
  ASSERT_EQ(two->lookupInCurrentScope("__init__").size(), 1u);
  // The decorator reports the misuse but does not withdraw the initializer, so its presence in the
  // scope is no sign that the implicit mark was accepted.
  EXPECT_NE(two->lookupInCurrentScope("__init__")
                .front()
                ->getOpAs<FnOp>()
                .getImplicitConversion(),
            ImplicitConversionKind::implicit);

  // A second request finds the synthesized one and refuses.
  messages.clear();
  // The repeat leaves out the implicit flag, which makes no difference: the existing initializer
  // is what causes the refusal. The second message points at that initializer.
  StructDecorators(*state, *one)
      .processFieldwiseInitDecorator(at(60), /*implicit=*/false);
  EXPECT_THAT(messages,
              ElementsAre("'One' has an explicitly declared fieldwise "
                          "initializer",
                          "initializer declared here"));
}

TEST_F(StructLifecycleTest, OnlyParameterFieldsConformConditionally) {
  ASTDecl *s = makeStruct("S", {{"x", i64()}});
  // Without the library there is no trait to conform to.
  EXPECT_FALSE(fieldConditionallyConformsToBuiltin(ASTType(i64()), "Movable",
                                                   *state, *s, {}));
  // A parameter named "T" whose bound is a trait made of no symbols, so nothing in its own type
  // promises that it can be moved.
  mlir::Type param = ParamType::get(
      ParamDeclRefAttr::get("T", MetaType::get(TraitType::get(&context, {}))));
  EXPECT_FALSE(fieldConditionallyConformsToBuiltin(ASTType(param), "Movable",
                                                   *state, *s, {}));
}

TEST_F(StructLifecycleTest, RebindingNeedsAParameterField) {
  ASTDecl *s = makeStruct("S", {{"x", i64()}});
  FnOp fn = StructEmitter(*s).synthesizeEmptyDtor({});
  ASSERT_TRUE(fn);
  // The destructor serves here just as a source of a reference, its self argument, and of a block
  // to build in.
  mlir::ImplicitLocOpBuilder builder(
      fn.getLoc(), mlir::OpBuilder::atBlockBegin(&fn.getBodyRegion().front()));
  // The statement runs in a child process that is expected to abort, so the test's own function
  // stays as it was. An i64 is not a parameter type, and the expected text shows that this is what
  // stops the call, not the null trait.
  EXPECT_DEATH(rebindRefForTrait(fn.getBodyRegion().front().getArgument(0),
                                 i64(), TraitDeclOp(), builder),
               "rebindRefForTrait requires a parameterized field type");
}

/// A run that produces full debug information: each member's body is
/// emitted in the member's own scope, which is left on every path.
class StructLifecycleDebugTest : public StructLifecycleTest {
protected:
  void SetUp() override { start(&options); }
  // Held as a member because start() receives its address: it is initialized before SetUp() runs
  // and lives as long as the test.
  CompilationOptions options =
      makeOptions(0, CompilationOptions::DebugInfoLevel::Full);
};

TEST_F(StructLifecycleDebugTest, EveryMemberLeavesTheScopeItEntered) {
  Q::DebugInfo::DIBuilder *debugInfo = state->getDebugInfoBuilder();
  ASSERT_TRUE(debugInfo);
  // Taken before the first struct is made, and compared after every step below. A scope left open
  // by one member would otherwise become the parent of the next.
  Q::DebugInfo::DIScopeAttr before = debugInfo->getCurrentScope();
  ASTDecl *t = makeStruct("T", {}, 10);
  ASTDecl *good = makeStruct("G", {{"x", i64()}}, 30);
  // B's one field refuses every operation, which gives the four reports expected at the end:
  // fieldwise initializer, destructor, move and copy. G, with an integer field, adds none.
  ASTDecl *bad = makeStruct("B", {{"t", selfOf(t)}}, 50);
  for (ASTDecl *s : {good, bad}) {
    StructEmitter emitter(*s);
    (void)emitter.synthesizeFieldwiseInit();
    EXPECT_EQ(debugInfo->getCurrentScope(), before);
    // This holds for both structs, since the destructor of B is returned too, marked as erroneous.
    EXPECT_TRUE(emitter.synthesizeEmptyDtor({}));
    EXPECT_EQ(debugInfo->getCurrentScope(), before);
    for (bool isMove : {true, false}) {
      FnOp fn = emitter.synthesizeEmptyMoveOrCopyInit(isMove, {});
      ASSERT_TRUE(fn);
      // Success is expected for G and failure for B, so the scope is checked after both ways out
      // of populateMoveCopy().
      EXPECT_EQ(mlir::succeeded(emitter.populateMoveCopy(*declOf(fn), isMove)),
                s == good);
      EXPECT_EQ(debugInfo->getCurrentScope(), before);
    }
  }
  // One report per member of the struct whose field refuses them all.
  EXPECT_EQ(messages.size(), 4u);
}

//===----------------------------------------------------------------------===//
// With the stand-in library
//===----------------------------------------------------------------------===//

/// A run whose resolver reads the library of the test inputs; the structs
/// are built by hand in the main module and conform to the library's
/// traits through their canonical trait.
class StdLifecycleTest : public LibraryRunTest {
protected:
  void SetUp() override {
    // The 256 blanks declare nothing, so the structs under test come from makeStruct(). The
    // offsets the tests use stay below that length; the largest is 42, for a field of a struct at
    // 40.
    startLibraryRun("", std::string(256, ' '));
    main->setResolvedness(DeclResolvedness::body);
    // The library's traits resolve through their own steps, each composing
    // itself and what it refines.
    for (llvm::StringRef traitName :
         {"AnyType", "Movable", "Copyable", "ImplicitlyCopyable", "Deinitable",
          "RegisterPassable", "TrivialRegisterPassable"}) {
      // Looking the traits up here means that traitOf() can rely on each composition containing at
      // least the trait's own symbol. A failed assertion in SetUp() keeps the test body from
      // running.
      TraitType composed = state->lookupBuiltinTraitType(traitName, at(0));
      ASSERT_TRUE(composed) << traitName.str();
      ASSERT_TRUE(
          llvm::is_contained(composed.getSymbols(), traitSymbol(traitName)))
          << traitName.str();
    }
    // MLIR types, the none type among them, are trivial values, as the
    // library's stub for them says.
    ASTType none(state->getNoneType());
    ASSERT_EQ(none.getRegisterPassability(at(0), *state),
              TypeConvention::register_passable_trivial);
    ASSERT_THAT(messages, IsEmpty());
  }

  /// The library's trivially register-passable boolean.
  mlir::Type boolType() {
    return state->lookupBuiltinType("Bool", *main, at(0)).getMlirType();
  }

  TraitSymbolAttr traitSymbol(llvm::StringRef traitName) {
    ASTDecl *decl = state->lookupBuiltinTrait(traitName, at(0));
    // The ASSERT macros return without a value and cannot be used in a function that returns one.
    // A missing trait is therefore recorded as a failure and answered with a null symbol.
    EXPECT_TRUE(decl) << traitName.str();
    if (!decl)
      return {};
    return TraitSymbolAttr::get(getFullyResolvedSymbolRef(
        llvm::cast<mlir::SymbolOpInterface>(decl->getOp())));
  }
  /// The canonical composition of `traitNames` and everything they refine,
  /// as a struct's conformance list yields it.
  TraitType traitOf(llvm::ArrayRef<llvm::StringRef> traitNames) {
    // Names that refine the same trait contribute its symbol more than once. The list is simply
    // joined here, and bringing it into canonical form is left to canonicalizeAndGet().
    llvm::SmallVector<TraitSymbolAttr, 8> symbols;
    for (llvm::StringRef traitName : traitNames) {
      TraitType composed = state->lookupBuiltinTraitType(traitName, at(0));
      EXPECT_TRUE(composed) << traitName.str();
      if (composed)
        llvm::append_range(symbols, composed.getSymbols());
    }
    return TraitType::canonicalizeAndGet(&context, symbols, {});
  }

  struct Field {
    llvm::StringRef name;
    mlir::Type type;
  };
  /// A struct of `params` conforming to `traits`, with its fields declared
  /// and its body resolved.
  ASTDecl *makeStruct(llvm::StringRef symName,
                      llvm::ArrayRef<llvm::StringRef> traits,
                      llvm::ArrayRef<Field> fields, unsigned offset,
                      llvm::ArrayRef<ParamDeclAttr> params = {}) {
    mlir::OpBuilder builder = main->getDeclEndBuilder();
    auto op = StructDeclOp::create(
        builder, state->translateLocation(at(offset)), symName);
    // A struct without parameters keeps the signature it was created with. Otherwise the list of
    // types and the argument attributes must have one entry per parameter, in the same order.
    if (!params.empty()) {
      op.setParams(params);
      llvm::SmallVector<mlir::Type, 2> types;
      for (ParamDeclAttr param : params)
        types.push_back(param.getType());
      op.setSignature(TypeSignatureType::get(
          &context, types, PogListAttr::get(&context, params.size())));
    }
    op.setCanonicalTrait(traitOf(traits));
    // The conformance list alone does not set the convention, so it is set by hand. The check
    // looks for the name as passed in, not for traits that another name refines.
    if (llvm::is_contained(traits, "TrivialRegisterPassable"))
      op.setConvention(TypeConvention::register_passable_trivial);
    DeclResolver &resolver = state->getDeclResolver();
    ASTDecl *decl = resolver.addDecl(op.getOperation(), at(offset),
                                     mlir::StringAttr::get(&context, symName),
                                     main, {}, {}, -1);
    // Computed after the parameters and signature have been set on the operation, since the self
    // type is derived from that operation.
    decl->setTypeDeclSelf(ASTDecl::computeSelfTypeForStruct(op));
    mlir::OpBuilder body = decl->getDeclEndBuilder();
    for (auto [index, field] : llvm::enumerate(fields)) {
      llvm::SMLoc loc = at(offset + 2 + index * 4);
      auto fieldOp = StructFieldOp::create(body, state->translateLocation(loc),
                                           field.name, field.type, {});
      resolver.addFullyResolvedDecl(fieldOp.getOperation(),
                                    mlir::StringAttr::get(&context, field.name),
                                    loc, decl);
    }
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }
  mlir::Type selfOf(ASTDecl *decl) { return decl->getTypeDeclSelf(); }
  /// The parameter "T" bounded by nothing but "AnyType".
  ParamDeclAttr typeParam() {
    return ParamDeclAttr::get(mlir::StringAttr::get(&context, "T"),
                              MetaType::get(traitOf({"AnyType"})));
  }
  /// That `param` conforms to `traitName`.
  ConstraintAttr conformsTo(ParamDeclAttr param, llvm::StringRef traitName) {
    // The proposition refers to the parameter in the same way as a field of type T does, which is
    // what lets a condition be matched with such a field. It names the trait through traitOf(), so
    // what that trait refines is included.
    auto type =
        llvm::cast<ParamType>(ParamType::get(ParamDeclRefAttr::get(param)));
    return ConstraintAttr::get(
        TypeConformsToTraitAttr::get(
            getCanonicalAttr(type.getParam()),
            PValue(mlir::Type(traitOf({traitName}))).get()),
        mlir::UnknownLoc::get(&context), {});
  }
  ASTDecl *declOf(FnOp fn) {
    return state->getDeclResolver().getDeclForFuncSymbol(
        getFullyResolvedSymbolRef(
            llvm::cast<mlir::SymbolOpInterface>(fn.getOperation())));
  }
};

TEST_F(StdLifecycleTest, TrivialStructsAreBuiltAndCopiedAsValues) {
  ASTDecl *s =
      makeStruct("Pair", {"TrivialRegisterPassable", "Copyable", "Movable"},
                 {{"x", boolType()}, {"y", boolType()}}, 10);
  StructEmitter emitter(*s);
  FnOp init = emitter.synthesizeFieldwiseInit();
  ASSERT_TRUE(init);
  ASSERT_THAT(messages, IsEmpty());
  // Returned by value: no argument for the result.
  EXPECT_THAT(argumentsOf(init), ElementsAre("x:pos_or_kw", "y:pos_or_kw"));
  EXPECT_EQ(getUserResultType(init), selfOf(s));
  mlir::Block &entry = init.getBodyRegion().front();
  // With no result argument to write to, the struct is built in a local named "self", which has to
  // be the first operation. The field accesses below go to this local, and its value is then the
  // one operand of the return.
  auto local = llvm::dyn_cast<VarDeclOp>(entry.front());
  ASSERT_TRUE(local);
  EXPECT_EQ(local.getKind(), VarDeclKind::initoutarg);
  EXPECT_EQ(local.getName(), "self");
  for (auto place : entry.getOps<RefStructGEROp>())
    EXPECT_EQ(place.getContainer(), local.getResult());
  auto ret = llvm::cast<LIT::ReturnOp>(entry.back().getPrevNode());
  ASSERT_EQ(ret->getNumOperands(), 1u);
  EXPECT_EQ(ret->getOperand(0).getType(), selfOf(s));

  for (bool isMove : {true, false}) {
    FnOp fn = emitter.synthesizeEmptyMoveOrCopyInit(isMove, {});
    ASSERT_TRUE(fn);
    EXPECT_EQ(fn.getInlineLevel(), InlineLevel::AlwaysInlineNoDebug);
    // The struct is moved or copied as one value, with a single load and store and no access to x
    // or y. The copy comes to five operations; the move has a sixth, which marks its source as
    // destroyed just before the return.
    ASSERT_TRUE(mlir::succeeded(emitter.populateMoveCopy(*declOf(fn), isMove)));
    // The moved-from value ends where the initializer returns.
    std::vector<std::string> expected = {"lit.ref.load", "lit.ref.store",
                                         "brox.param.constant"};
    if (isMove)
      expected.push_back("lit.ownership.mark_destroyed");
    expected.push_back("lit.return");
    expected.push_back("lit.end_fn");
    EXPECT_EQ(bodyOps(fn), expected);
  }
  // The whole-value path leaves the struct's records alone.
  EXPECT_FALSE(s->getOpAs<StructDeclOp>().getMoveInitAttr());
  EXPECT_FALSE(s->getOpAs<StructDeclOp>().getCopyInitAttr());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StdLifecycleTest, ImplicitCopiesNeedImplicitlyCopyableFields) {
  ASTDecl *f = makeStruct("F", {"Copyable", "Movable", "Deinitable"}, {}, 10);
  // F gets a move initializer of its own, signature only, so that S has one to use for its fields
  // further down.
  ASSERT_TRUE(StructEmitter(*f).synthesizeEmptyMoveOrCopyInit(true, {}));
  ASTDecl *s = makeStruct(
      "S", {"ImplicitlyCopyable", "Copyable", "Movable", "Deinitable"},
      {{"x", boolType()}, {"f", selfOf(f)}, {"g", selfOf(f)}}, 20);
  StructEmitter emitter(*s);
  FnOp copy = emitter.synthesizeEmptyMoveOrCopyInit(false, {});
  ASSERT_TRUE(copy);
  // F is Copyable but not ImplicitlyCopyable. Because S claims ImplicitlyCopyable, the stricter
  // demand applies to its fields, and the message speaks of an implicit copy. x passes, f is
  // reported, and g, of the same type, is not.
  EXPECT_TRUE(mlir::failed(emitter.populateMoveCopy(*declOf(copy), false)));
  EXPECT_THAT(messages,
              ElementsAre("cannot synthesize implicit copy constructor because "
                          "field 'f' has non-implicitly-copyable type 'F'"));
  // Movable fields move; the destructor accepts destructible fields.
  messages.clear();
  FnOp move = emitter.synthesizeEmptyMoveOrCopyInit(true, {});
  ASSERT_TRUE(move);
  EXPECT_TRUE(mlir::succeeded(emitter.populateMoveCopy(*declOf(move), true)));
  FnOp dtor = emitter.synthesizeEmptyDtor({});
  ASSERT_TRUE(dtor);
  EXPECT_FALSE(declOf(dtor)->isErroneous());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StdLifecycleTest, ExplicitCopiesCallTheFieldsCopyInitializer) {
  ASTDecl *f = makeStruct("F", {"Copyable", "Movable"}, {}, 10);
  // Only the signature of F's copy initializer is made. That is enough here, as a call to it needs
  // the symbol and not a finished body.
  FnOp fieldCopy = StructEmitter(*f).synthesizeEmptyMoveOrCopyInit(false, {});
  ASSERT_TRUE(fieldCopy);
  ASTDecl *s = makeStruct("S", {"Copyable", "Movable"},
                          {{"x", boolType()}, {"f", selfOf(f)}}, 20);
  StructEmitter emitter(*s);
  FnOp copy = emitter.synthesizeEmptyMoveOrCopyInit(false, {});
  ASSERT_TRUE(copy);
  // S does not claim ImplicitlyCopyable, so the same kind of field that stops an implicit copy is
  // accepted here.
  ASSERT_TRUE(mlir::succeeded(emitter.populateMoveCopy(*declOf(copy), false)))
      << ::testing::PrintToString(messages);
  EXPECT_THAT(messages, IsEmpty());
  std::string text;
  llvm::raw_string_ostream os(text);
  copy.print(os);
  // Looks for the last part of the symbol of F's copy initializer in the printed function, and
  // prints the whole text if it is not there.
  EXPECT_NE(
      text.find(getFullyResolvedSymbolRef(llvm::cast<mlir::SymbolOpInterface>(
                                              fieldCopy.getOperation()))
                    .getLeafReference()
                    .getValue()),
      std::string::npos)
      << text;
}

TEST_F(StdLifecycleTest, ParameterFieldsMoveThroughTheStructsCondition) {
  ParamDeclAttr param = typeParam();
  mlir::Type fieldType = ParamType::get(ParamDeclRefAttr::get(param));
  ConstraintAttr movable = conformsTo(param, "Movable");
  ASTDecl *box = makeStruct("Box", {"Movable"}, {{"t", fieldType}}, 10, param);

  // Three questions on one field: Movable under a condition that grants it gives the trait;
  // Copyable under that same condition does not, since being movable does not imply it; and
  // Movable with no condition does not either, as T is bounded by AnyType alone.
  TraitDeclOp trait = fieldConditionallyConformsToBuiltin(
      ASTType(fieldType), "Movable", *state, *box, {movable});
  ASSERT_TRUE(trait);
  EXPECT_EQ(trait.getSymName(), "Movable");
  EXPECT_FALSE(fieldConditionallyConformsToBuiltin(
      ASTType(fieldType), "Copyable", *state, *box, {movable}));
  EXPECT_FALSE(fieldConditionallyConformsToBuiltin(
      ASTType(fieldType), "Movable", *state, *box, {}));

  StructEmitter emitter(*box);
  // The condition is given with the signature and kept in the function type, where
  // populateMoveCopy() can find it; that call takes no condition of its own.
  FnOp move = emitter.synthesizeEmptyMoveOrCopyInit(true, movable);
  ASSERT_TRUE(move);
  EXPECT_THAT(move.getFuncTypeGenerator().getBodyConstraints(),
              ElementsAre(movable));
  // Both references see the field through the trait, whose move
  // initializer moves it.
  EXPECT_TRUE(mlir::succeeded(emitter.populateMoveCopy(*declOf(move), true)));
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_FALSE(
      move.getBodyRegion().front().getOps<Q::BROX::LIT::CallOp>().empty());
  std::vector<RebindOp> rebinds;
  for (auto rebind : move.getBodyRegion().front().getOps<RebindOp>())
    rebinds.push_back(rebind);
  // One rebind is for the destination and one for the source. Each must refer to T downcast to the
  // trait, because plain T offers no move initializer to call.
  ASSERT_EQ(rebinds.size(), 2u);
  for (RebindOp rebind : rebinds) {
    auto element = llvm::cast<ParamType>(
        llvm::cast<RefType>(rebind.getType()).getElementType());
    EXPECT_TRUE(llvm::isa<DowncastAttr>(element.getParam()));
  }
  messages.clear();

  // Without the condition the field cannot be moved.
  ASTDecl *bare =
      makeStruct("Bare", {"Movable"}, {{"t", fieldType}}, 40, param);
  StructEmitter bareEmitter(*bare);
  // Bare lists Movable just as Box does, but its initializer carries no condition. The struct's
  // own conformance says nothing about T, so the field is refused.
  FnOp bareMove = bareEmitter.synthesizeEmptyMoveOrCopyInit(true, {});
  ASSERT_TRUE(bareMove);
  EXPECT_TRUE(
      mlir::failed(bareEmitter.populateMoveCopy(*declOf(bareMove), true)));
  EXPECT_THAT(messages,
              ElementsAre("cannot synthesize move constructor because field "
                          "'t' has non-movable and non-implicitly-copyable "
                          "type 'T'"));
}

TEST_F(StdLifecycleTest, ParameterFieldsAreDestroyedUnderTheCondition) {
  ParamDeclAttr param = typeParam();
  mlir::Type fieldType = ParamType::get(ParamDeclRefAttr::get(param));
  ConstraintAttr deinitable = conformsTo(param, "Deinitable");

  ASTDecl *box =
      makeStruct("Box", {"Deinitable"}, {{"t", fieldType}}, 10, param);
  // Nothing is known of T except AnyType, so it is this condition that makes the field acceptable
  // to the destructor.
  FnOp dtor = StructEmitter(*box).synthesizeEmptyDtor(deinitable);
  ASSERT_TRUE(dtor);
  EXPECT_THAT(dtor.getFuncTypeGenerator().getBodyConstraints(),
              ElementsAre(deinitable));
  EXPECT_FALSE(declOf(dtor)->isErroneous());
  EXPECT_THAT(messages, IsEmpty());

  // A condition that says nothing of the field does not help it.
  ASTDecl *bare =
      makeStruct("Bare", {"Deinitable"}, {{"t", fieldType}}, 40, param);
  // The condition is kept apart from what it proves: T being Movable does not make it Deinitable.
  // As in the run without the library, the function is still returned and the failure shows in its
  // declaration.
  FnOp bareDtor =
      StructEmitter(*bare).synthesizeEmptyDtor(conformsTo(param, "Movable"));
  ASSERT_TRUE(bareDtor);
  EXPECT_TRUE(declOf(bareDtor)->isErroneous());
  EXPECT_THAT(messages, ElementsAre("field 't' has non-'Deinitable' type 'T'"));
}

} // namespace
