//===- IREmitterStoresTest.cpp - Delivery, stores, retyping and returns ---===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"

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

// Checks what IREmitter builds when a value reaches its destination: stores into variables,
// binding, retyping, returns and error slots. The fixture adds operations at the end of the module
// body through `builder`; var() and reg() supply places and register values, and function()
// supplies a function whose body a test can fill. The tests then look at the operations, the types
// and the kinds of variables left behind. They also read `messages`, which must be empty where the
// emission is valid.
class IREmitterStoresTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
    // The builder is optional because it needs the module, which is there only once start() has
    // run. The same goes for the type above, which needs the context.
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
  }
  mlir::Location loc() { return builder->getUnknownLoc(); }
  // Creates a variable of the given kind, with the name plus `0 as its second name, for instance v
  // and v`0. It can be read and stored to through its result.
  VarDeclOp var(mlir::Type type, VarDeclKind kind = VarDeclKind::var,
                llvm::StringRef varName = "v") {
    return VarDeclOp::create(*builder, loc(), type, varName,
                             (varName + "`0").str(), kind);
  }
  // Gives a register value of any type by making a constant from the type's singleton attribute.
  // The tests care about its type and identity, not about what it holds.
  mlir::Value reg(mlir::Type type) {
    return ParamConstantOp::create(
               *builder, loc(),
               llvm::cast<mlir::TypedAttr>(SingletonAttr::get(type)))
        .getResult();
  }
  /// A function of `generator` in the file module, with its declaration.
  FnOp function(llvm::StringRef generator, ASTDecl **declOut = nullptr) {
    // The cast insists on a generator type, so a misspelled type string stops the test here and
    // not later in some emission.
    auto signature =
        llvm::cast<FuncTypeGeneratorType>(mlir::parseType(generator, &context));
    mlir::OpBuilder at = endOf(file);
    auto fn =
        FnOp::create(at, at.getUnknownLoc(), name("f"), name("f"), signature);
    // The body's entry block takes the inputs of the plain function type.
    mlir::Block &entry = fn.getBodyRegion().front();
    // Arguments are added only if the block has none yet; otherwise each input would appear twice
    // and argument numbers would no longer match the function type.
    if (entry.getNumArguments() == 0)
      for (mlir::Type input : fn.getFunctionType().getInputs())
        entry.addArgument(input, fn.getLoc());
    // Registers the function under `file`, so an emitter can be made over its declaration. The
    // local builder hides the fixture's at(), which is why the call goes through `this`.
    ASTDecl *fnDecl = resolver->addDecl(fn.getOperation(), this->at(8),
                                        name("f"), file, {}, {}, -1);
    fnDecl->setResolvedness(DeclResolvedness::body);
    if (declOut)
      *declOut = fnDecl;
    return fn;
  }
  // Lists the operation names of one block in order, without going into nested regions, so a test
  // can compare a whole body at once.
  static std::vector<std::string> opNames(mlir::Block &block) {
    std::vector<std::string> names;
    for (mlir::Operation &op : block)
      names.push_back(op.getName().getStringRef().str());
    return names;
  }

  mlir::Type i64;
  std::optional<mlir::OpBuilder> builder;
};

TEST_F(IREmitterStoresTest, StoresIntoPlaces) {
  IREmitter emitter(*file, *builder);
  // The node only accompanies the values as their expression. It is never emitted itself, so its
  // empty value does no harm.
  SyntheticNode node(at(3), AnyValue());
  // An owned register of a trivial type: one store, the stored register
  // borrowed.
  VarDeclOp slot = var(i64);
  mlir::Value value = reg(i64);
  CValue stored = emitter.emitStoreToLValue(
      {SRValue(value), &node}, MLValue(slot.getResult()), EC_Assignment);
  // The result is the very register that was stored, so no load from the slot is needed to go on
  // using it.
  EXPECT_EQ(stored.getIfSBValue().get(), value);
  // One use of the slot means a single store and nothing else that touches it.
  ASSERT_EQ(slot.getResult().getNumUses(), 1u);
  EXPECT_TRUE(llvm::isa<RefStoreOp>(*slot.getResult().user_begin()));

  // A compile-time value is materialised and stored.
  VarDeclOp other = var(i64);
  // The constant 3 has no register yet, so one is made for the store; the result is that register,
  // borrowed.
  CValue fromConstant = emitter.emitStoreToLValue(
      {PValue(intValue(3)), &node}, MLValue(other.getResult()), EC_Assignment);
  EXPECT_TRUE(fromConstant.getIfSBValue());
  EXPECT_EQ(other.getResult().getNumUses(), 1u);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterStoresTest, BindVariables) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  // A bind variable's slot holds a reference to the declared type.
  RefType declared = RefType::getAnyOrigin(i64, false);
  // From a temporary: the variable holds its own copy.
  VarDeclOp fromTemp = var(declared, VarDeclKind::bind, "a");
  CValue bound = emitter.emitStoreToLValue(
      {SRValue(reg(i64)), &node}, RLValue(fromTemp.getResult()), EC_Assignment);
  // Binding settles both kind and type: the slot goes from holding a reference to i64 to holding
  // the i64 itself, and the kind from bind to bound.
  EXPECT_EQ(fromTemp.getKind(), VarDeclKind::bound);
  EXPECT_EQ(fromTemp.getType().getElementType(), i64);
  // The result refers to the variable's own slot, since that is where the value now lives.
  EXPECT_EQ(bound.getIfMBValue().get(), fromTemp.getResult());

  // From an existing mutable variable: a reference to it, made immutable.
  VarDeclOp target = var(i64, VarDeclKind::var, "t");
  VarDeclOp fromVar = var(declared, VarDeclKind::bind, "b");
  // The source is a place that already exists, so nothing is copied and the variable only refers
  // to it.
  CValue referenced =
      emitter.emitStoreToLValue({MLValue(target.getResult()), &node},
                                RLValue(fromVar.getResult()), EC_Assignment);
  EXPECT_EQ(fromVar.getKind(), VarDeclKind::ref);
  // The target is mutable, so its reference passes through an operation that drops mutability
  // first. The variable's element type is then the type of that immutable reference.
  auto immut = referenced.getMlirValue().getDefiningOp<RefImmutOp>();
  ASSERT_TRUE(immut);
  EXPECT_EQ(immut.getOperand(), target.getResult());
  EXPECT_EQ(fromVar.getType().getElementType(), immut.getType());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterStoresTest, Retyping) {
  IREmitter emitter(*file, *builder);
  mlir::Value slot = var(i64).getResult();
  auto slotType = llvm::cast<RefType>(slot.getType());
  // A value that has the wanted type comes back unchanged, and a null value gives null.
  EXPECT_EQ(emitter.emitRebindOpIfNeeded(slot, slotType, at(0)), slot);
  EXPECT_FALSE(emitter.emitRebindOpIfNeeded({}, slotType, at(0)));

  // Losing mutability is a `lit.ref.immut`, a new origin a `lit.ref.upcast`.
  struct Row {
    RefType target;
    const char *firstOp;
  };
  const Row rows[] = {
      {slotType.getWithMutability(false), "lit.ref.immut"},
      {RefType::getAnyOrigin(i64, true), "lit.ref.upcast"},
  };
  for (const Row &row : rows) {
    mlir::Value rebound = emitter.emitRebindOpIfNeeded(slot, row.target, at(0));
    EXPECT_EQ(rebound.getType(), row.target);
    mlir::Operation *op = rebound.getDefiningOp();
    // A retyping may take several operations. The walk goes back through first operands until it
    // meets the one applied directly to `slot`, and that is the one the row names.
    while (op->getOperand(0) != slot)
      op = op->getOperand(0).getDefiningOp();
    EXPECT_EQ(op->getName().getStringRef(), row.firstOp);
  }
  // Any other retyping is a `brox.rebind`.
  mlir::Value value = reg(i64);
  mlir::Type index = mlir::IndexType::get(&context);
  // From i64 to index neither mutability nor origin is involved, so the general rebind is used.
  EXPECT_TRUE(emitter.emitRebindOpIfNeeded(value, index, at(0))
                  .getDefiningOp<RebindOp>());

  // A compile-time value is rebound symbolically.
  SyntheticNode node(at(3), AnyValue());
  CValue rebound = emitter.rebindValue({PValue(intValue(1)), &node}, index);
  // The value is still a compile-time value after the change of type; it isn't moved into a
  // register. With its own type it comes back equal.
  ASSERT_TRUE(rebound.getIfPValue());
  EXPECT_EQ(rebound.getIfPValue().getType(), ASTType(index));
  EXPECT_EQ(emitter.rebindValue({PValue(intValue(1)), &node}, i64),
            CValue(PValue(intValue(1))));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterStoresTest, DeliveryByDestination) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  // A pending variable takes the value's type and receives it.
  VarDeclOp pending = var(UnresolvedType::get(&context));
  // The variable's type is still unresolved here, so the destination can't demand one and the
  // value decides it.
  ExprDest varDest(pending, EC_VarInitializer);
  AnyValue delivered =
      emitter.emitResult(AnyValue(PValue(intValue(4))), &node, varDest);
  // A destination is used once. Delivery clears it, also when the value is null, so a caller can
  // check that it was dealt with.
  EXPECT_FALSE(varDest.isSpecified());
  EXPECT_EQ(pending.getType().getElementType(), i64);
  EXPECT_TRUE(delivered.getIfSBValue());
  EXPECT_EQ(pending.getResult().getNumUses(), 1u);

  // An expected type the value has is consumed; so is an unspecified one.
  ExprDest expected(ASTType(i64), EC_Assignment);
  EXPECT_EQ(emitter.emitResult(AnyValue(PValue(intValue(4))), &node, expected),
            AnyValue(PValue(intValue(4))));
  EXPECT_FALSE(expected.isSpecified());

  // A null value resets its destination.
  VarDeclOp failed = var(UnresolvedType::get(&context), VarDeclKind::var, "w");
  ExprDest failedDest(failed, EC_VarInitializer);
  EXPECT_FALSE(emitter.emitResult(AnyValue(), &node, failedDest));
  EXPECT_FALSE(failedDest.isSpecified());
  // The variable would otherwise stay unresolved. It gets the error type, without a further
  // message, since the null value stands for a failure.
  EXPECT_TRUE(llvm::isa<TypeCheckErrorType>(failed.getType().getElementType()));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterStoresTest, NormalReturns) {
  struct Row {
    const char *name;
    const char *generator;
    bool withValue;
    std::vector<std::string> ops;
  };
  // The rows give the exact operations of the body. A function whose result lives in memory stores
  // none there and still returns a value, and a deinit_mem argument is marked destroyed before the
  // return. In the last row the value is an i64 but the function returns index, so a rebind comes
  // first.
  const Row rows[] = {
      {"none in registers",
       "!brox.generator<<>!lit.fn<() -> !brox.none> metadata "
       "#brox.pog_list<[]>>",
       false,
       {"brox.param.constant", "lit.return"}},
      {"raising",
       "!brox.generator<<>!lit.fn<(!lit.ref<index, mut #lit.any.origin> "
       "byref_error, !lit.ref<index, mut #lit.any.origin> byref_result) "
       "throws -> !brox.scalar<bool>> metadata #brox.pog_list<[]>>",
       false,
       {"brox.param.constant", "lit.return"}},
      {"none in memory",
       "!brox.generator<<>!lit.fn<(!lit.ref<!brox.none, mut "
       "#lit.any.origin> byref_result) -> !brox.none> metadata "
       "#brox.pog_list<[]>>",
       false,
       {"brox.param.constant", "lit.ref.store", "lit.return"}},
      {"deinit_mem argument",
       "!brox.generator<<>!lit.fn<(!lit.ref<index, mut #lit.any.origin> "
       "deinit_mem) -> !brox.none> metadata #brox.pog_list<[]>>",
       false,
       {"brox.param.constant", "lit.ownership.mark_destroyed", "lit.return"}},
      {"value of another spelling",
       "!brox.generator<<>!lit.fn<() -> index> metadata #brox.pog_list<[]>>",
       true,
       {"brox.param.constant", "brox.rebind", "lit.return", "lit.end_fn"}},
  };
  for (const Row &row : rows) {
    // Adds the row's name to any failure in this round of the loop.
    SCOPED_TRACE(row.name);
    FnOp fn = function(row.generator);
    ASSERT_TRUE(fn);
    mlir::Block &body = fn.getBodyRegion().front();
    mlir::ImplicitLocOpBuilder at(fn.getLoc(),
                                  mlir::OpBuilder::atBlockEnd(&body));
    mlir::Value value;
    if (row.withValue)
      value = ParamConstantOp::create(at, intValue(2));
    // Without a value the return makes its own operand, which is the constant at the start of the
    // first four lists.
    IREmitter::emitNormalReturn(at, value, /*endFunction=*/row.withValue);
    EXPECT_EQ(opNames(body), row.ops);
    // With endFunction set, lit.end_fn follows the return, so the return is the second to last
    // operation; otherwise it is the last.
    auto ret = llvm::cast<LIT::ReturnOp>(
        row.withValue ? *std::prev(body.end(), 2) : body.back());
    ASSERT_EQ(ret->getNumOperands(), 1u);
    // Whatever the source of the value, the operand must have the result type of the plain
    // function type.
    EXPECT_EQ(ret->getOperand(0).getType(), fn.getFunctionType().getResult(0));
  }
  // The raising function returns the scalar false.
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterStoresTest, ANamedResultIsLoadedForAReturn) {
  ASTDecl *fnDecl = nullptr;
  FnOp fn = function("!brox.generator<<>!lit.fn<() -> i64> metadata "
                     "#brox.pog_list<[]>>",
                     &fnDecl);
  // Only the name is recorded on the function. The variable is created below and declared as r
  // under the function, so that the name leads to it.
  fn.setNamedResult(llvm::StringRef("r"));
  mlir::Block &body = fn.getBodyRegion().front();
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(&body));
  VarDeclOp result =
      emitter.emitVarDecl("r", i64, fn.getLoc(), VarDeclKind::var);
  resolver->addDecl(result.getOperation(), at(9), name("r"), fnDecl, {}, {},
                    -1);
  // No value is passed, so the return has to take it from the named result, by a consuming load
  // from the variable.
  emitter.emitNormalReturn(at(10), {}, /*endFunction=*/false);
  EXPECT_EQ(opNames(body),
            (std::vector<std::string>{"lit.var.decl", "lit.load.consume",
                                      "lit.return"}));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(IREmitterStoresTest, ErrorSlots) {
  // No try and a function that does not raise: no slot.
  ASTDecl *plainDecl = nullptr;
  FnOp plain = function("!brox.generator<<>!lit.fn<() -> !brox.none> "
                        "metadata #brox.pog_list<[]>>",
                        &plainDecl);
  // The emitter is made over the function's declaration and placed in its body; the search for an
  // error slot depends on both.
  IREmitter plainEmitter(
      *plainDecl, mlir::OpBuilder::atBlockEnd(&plain.getBodyRegion().front()));
  EXPECT_FALSE(plainEmitter.findNearestErrorSlot());

  // A raising function's slot is its second-to-last input.
  ASTDecl *raisingDecl = nullptr;
  FnOp raising = function(
      "!brox.generator<<>!lit.fn<(!lit.ref<index, mut #lit.any.origin> "
      "byref_error, !lit.ref<index, mut #lit.any.origin> byref_result) "
      "throws -> !brox.scalar<bool>> metadata #brox.pog_list<[]>>",
      &raisingDecl);
  mlir::Block &body = raising.getBodyRegion().front();
  IREmitter emitter(*raisingDecl, mlir::OpBuilder::atBlockEnd(&body));
  // The function has two inputs, the error and then the result, so the second to last is argument
  // 0.
  EXPECT_EQ(emitter.findNearestErrorSlot().get(), body.getArgument(0));

  // Inside a try body, the try's error variable.
  VarDeclOp error =
      emitter.emitVarDecl("e", i64, raising.getLoc(), VarDeclKind::synth);
  auto tryOp = TryOp::create(emitter.getBuilder(), raising.getLoc(),
                             error.getResult(), false);
  // The try region starts without a block, so one is added for the second emitter to insert into.
  mlir::Block &tryBody = tryOp.getTryRegion().emplaceBlock();
  // Same declaration, different insertion point: that alone makes the try's variable the nearest
  // slot instead of the function's.
  IREmitter inTry(*raisingDecl, mlir::OpBuilder::atBlockEnd(&tryBody));
  EXPECT_EQ(inTry.findNearestErrorSlot().get(), error.getResult());

  // An inferred error type that captures the origin of a local of the try
  // body is reported once per such local; one declared outside is fine.
  VarDeclOp inside =
      inTry.emitVarDecl("x", i64, raising.getLoc(), VarDeclKind::var);
  // A synthesised variable has no name worth showing to a user, so its report speaks of a
  // temporary instead.
  VarDeclOp temp = inTry.emitVarDecl("anonymous*", i64, raising.getLoc(),
                                     VarDeclKind::synth);
  // Builds a reference type that carries the origin of `v`, which is what makes the error type
  // depend on that variable.
  auto refTo = [&](VarDeclOp v) {
    return RefType::get(i64, v.getType().getOrigin(), 0u);
  };
  inTry.checkInferredErrorType(ASTType(refTo(error)), at(12));
  EXPECT_THAT(messages, IsEmpty());
  inTry.checkInferredErrorType(ASTType(refTo(inside)), at(12));
  inTry.checkInferredErrorType(ASTType(refTo(temp)), at(12));
  // Two locals, each with an error and a note that points at its declaration, give four messages.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_THAT(messages[0], HasSubstr(" captures origin '"));
  EXPECT_THAT(messages[0], HasSubstr("' from within try body; it is not in "
                                     "scope in except body"));
  EXPECT_EQ(messages[1], "origin declared here");
  EXPECT_THAT(messages[2],
              HasSubstr(" captures origin of temporary from within "
                        "try body; it is not in scope in except "
                        "body"));
  EXPECT_EQ(messages[3], "origin declared here");
  messages.clear();
  // Outside any try only the function handles the raise: nothing to check.
  emitter.checkInferredErrorType(ASTType(refTo(inside)), at(12));
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace

namespace {

TEST_F(IREmitterStoresTest, NonDefaultAddressSpaces) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  // The tests below rely on this struct not being provably trivial to copy, unlike i64.
  mlir::Type memoryOnly = ASTDecl::computeSelfTypeForStruct(
      addStruct("S", file)->getOpAs<StructDeclOp>());
  auto inSpace = [&](mlir::Type type) {
    VarDeclOp slot = var(type);
    RefType ref = slot.getType();
    // Keeps element type and origin and changes only the address space, so any difference in
    // behaviour comes from that.
    slot.getResult().setType(
        RefType::get(ref.getElementType(), ref.getOrigin(), 3u));
    return slot;
  };
  // A type that is not provably copied bit for bit is neither copied nor
  // moved there.
  VarDeclOp place = inSpace(memoryOnly);
  ExprDest dest(LValue(MLValue(place.getResult())), EC_Assignment);
  // The destination learns its address space from the place it was made from.
  EXPECT_TRUE(dest.isNonDefaultAddressSpace());
  EXPECT_FALSE(emitter.emitCopyOfValue(
      {MLValue(var(memoryOnly).getResult()), &node}, dest));
  // A refused copy still uses up the destination, just as a successful delivery does.
  EXPECT_FALSE(dest.isSpecified());
  // This source is an owned value in memory, so a move might have been enough; it is refused as
  // well, and the message names both.
  EXPECT_FALSE(emitter.emitStoreToLValue(
      {MRValue(var(memoryOnly).getResult()), &node},
      MLValue(inSpace(memoryOnly).getResult()), EC_Assignment));
  EXPECT_THAT(messages,
              ElementsAre("value of type 'S' cannot be copied into a "
                          "non-default address space",
                          "value of type 'S' cannot be copied or moved into a "
                          "non-default address space"));
  messages.clear();
  // A trivial register value is stored there.
  VarDeclOp trivialPlace = inSpace(i64);
  CValue stored = emitter.emitStoreToLValue({SRValue(reg(i64)), &node},
                                            MLValue(trivialPlace.getResult()),
                                            EC_Assignment);
  EXPECT_TRUE(stored.getIfSBValue());
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
