//===- DLValuesTest.cpp - Assignment targets that are not memory ----------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/DLValues.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"

#include <optional>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Checks assignment targets that have no memory address of their own: the discard pattern, a
// stored attribute of another target, a tuple of targets, and a subscript or attribute access. The
// fixture sets up a function whose entry block supplies run-time values as block arguments, and a
// struct whose instantiations serve as tuple types. A test builds a target, stores to it or loads
// from it through an emitter that appends to that block, then looks at the returned value, the
// block's last operation and the collected messages.
class DLValuesTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    fn = createFn("g", file);
    // front() below needs a block, so one is added if createFn left the region empty; an entry
    // block that already exists is kept.
    if (fn.getBodyRegion().empty())
      fn.getBodyRegion().emplaceBlock();
    body = &fn.getBodyRegion().front();
    // IREmitter takes this declaration as its scope, so it must be registered before emitter() is
    // called.
    fnDecl = resolver->addDecl(fn.getOperation(), at(4), name("g"), file, {},
                               {}, -1);
    tupleDecl = addStruct("Tuple", file, 8);
    i64 = mlir::IntegerType::get(&context, 64);
    target.emplace(ExprNode::kDiscardLiteral, at(10));
    targetNode = &*target;
  }

  /// A tuple type of `elements`, or with `bindings` as given.
  mlir::Type tupleOf(llvm::ArrayRef<mlir::Type> elements) {
    // Each element type is wrapped as a compile-time value, because a parameter list holds
    // attributes and not types.
    llvm::SmallVector<mlir::TypedAttr> values;
    for (mlir::Type element : elements)
      values.push_back(PValue(element).get());
    mlir::TypedAttr list = ParamListAttr::get(
        &context, values, ParamListType::get(TypeType::get(&context)));
    // The same list fills both parameters of the struct: for {i64, i64} each binding is a list of
    // two type values.
    return tupleWith({list, list});
  }
  // Takes the bindings unchanged, so a test can also pass unbound parameters, which tupleOf cannot
  // express.
  mlir::Type tupleWith(llvm::ArrayRef<mlir::TypedAttr> bindings) {
    return LIT::StructType::get(tupleDecl->getSymbolRef(), bindings,
                                TypeSignatureType::get(&context));
  }
  /// A run-time value of `type`.
  mlir::Value argumentOf(mlir::Type type) {
    // Each call appends a new argument to the block, so two calls with one type still give two
    // distinct values.
    return body->addArgument(type, mlir::UnknownLoc::get(&context));
  }
  // Inserts at the end of the entry block, which is why a test finds a freshly emitted operation
  // at body->back().
  IREmitter emitter() {
    return IREmitter(*fnDecl, mlir::OpBuilder::atBlockEnd(body));
  }
  DLValue discard(mlir::Type type) {
    return DLValue(Q::RCRef<BaseDLValue>(
        Q::RCRef<DiscardDLValue>::create(ASTType(type), targetNode)));
  }
  static std::string printed(const BaseDLValue &value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    value.print(os);
    return text;
  }

  // Made once the buffer exists.
  std::optional<SimpleLiteralNode> target;
  // Points into target, so it stays valid until target is reset or emplaced again.
  SimpleLiteralNode *targetNode = nullptr;
  FnOp fn;
  mlir::Block *body = nullptr;
  ASTDecl *fnDecl = nullptr;
  ASTDecl *tupleDecl = nullptr;
  mlir::Type i64;
};

TEST_F(DLValuesTest, Prints) {
  DLValue underscore = discard(i64);
  EXPECT_EQ(printed(*underscore.get()), "discard pattern, type=i64");

  mlir::OpBuilder builder = endOf(tupleDecl);
  auto field = StructFieldOp::create(
      builder, builder.getUnknownLoc(), name("x"), mlir::TypeAttr::get(i64),
      DocStringAttr(), mlir::UnitAttr(), mlir::UnitAttr());
  // The base of the attribute is itself a target, and printing nests: the prefix with the field's
  // name comes first, then the text of the discard.
  auto stored = Q::RCRef<StoredAttributeRefDLValue>::create(
      ASTExprAnd<DLValue>{underscore, targetNode}, field, ASTType(i64),
      targetNode);
  EXPECT_EQ(printed(*stored), "stored attr 'x' : discard pattern, type=i64");

  ASTExprAnd<AnyValue> elements[] = {{underscore, targetNode},
                                     {underscore, targetNode}};
  auto tuple = Q::RCRef<TupleDLValue>::create(
      elements, ASTType(tupleOf({i64, i64})), targetNode);
  EXPECT_THAT(printed(*tuple), ::testing::StartsWith("(tuple lvalue): "));

  SubscriptNode subscript(targetNode, at(11), {}, at(12));
  // One class covers both syntaxes; the CallSyntax given in the operands decides whether
  // "(subscript)" or "(attribute)" is printed.
  auto element = Q::RCRef<SubscriptDLValue>::create(
      PValue(), name("value"),
      CallOperands(CallSyntax::kSubscript, &subscript, ExprDest(EC_Assignment)),
      ASTType(i64));
  EXPECT_EQ(printed(*element), "(subscript): i64 ");
  DeclRefNode attribute(Identifier{llvm::StringRef(at(13).getPointer(), 1)});
  auto property = Q::RCRef<SubscriptDLValue>::create(
      PValue(), name("value"),
      CallOperands(CallSyntax::kAttribute, &attribute, ExprDest(EC_Assignment)),
      ASTType(i64));
  EXPECT_EQ(printed(*property), "(attribute): i64 ");
}

TEST_F(DLValuesTest, TheDiscardPatternConsumesWhatIsStoredAndCannotBeRead) {
  IREmitter emit = emitter();
  DLValue underscore = discard(i64);
  ExprDest dest(EC_Assignment);
  EXPECT_FALSE(underscore->emitLoad(dest, emit));
  EXPECT_THAT(messages, ElementsAre("cannot read from discard pattern '_'"));

  // A run-time value is marked used and passes through.
  mlir::Value argument = argumentOf(i64);
  CValue stored = underscore->emitStore({SRValue(argument), targetNode}, emit);
  EXPECT_EQ(stored.getMlirValue(), argument);
  // back() must not be called on an empty block, so this check has to stop the test first.
  ASSERT_FALSE(body->empty());
  auto use = llvm::dyn_cast<OwnershipUseOp>(body->back());
  ASSERT_TRUE(use);
  EXPECT_EQ(use.getValue(), argument);

  // A compile-time value is converted to the discard's type.
  CValue constant =
      underscore->emitStore({PValue(intValue(3)), targetNode}, emit);
  EXPECT_EQ(constant.getIfPValue().get(), intValue(3));
  // The single message is the one from the failed load above; neither store adds another.
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(DLValuesTest, TupleDestructuringChecksTheValueItUnpacks) {
  DLValue underscore = discard(i64);
  ASTExprAnd<AnyValue> two[] = {{underscore, targetNode},
                                {underscore, targetNode}};
  auto tuple = Q::RCRef<TupleDLValue>::create(two, ASTType(tupleOf({i64, i64})),
                                              targetNode);
  IREmitter emit = emitter();

  struct Case {
    mlir::Type valueType;
    const char *message;
  };
  // Against two targets, the rows give a tuple of three elements, a type that is no tuple, and a
  // tuple whose parameters are unbound, so that it has no element count to compare.
  const Case cases[] = {
      {tupleOf({i64, i64, i64}), "cannot unpack tuple value with 3 elements "
                                 "into tuple binding with 2 elements"},
      {i64, "cannot unpack value of type '__mlir_type.i64' into a tuple"},
      {tupleWith(
           {UnboundAttr::get(ParamListType::get(TypeType::get(&context))),
            UnboundAttr::get(ParamListType::get(TypeType::get(&context)))}),
       "cannot unpack value of parametric tuple type "},
  };
  for (const Case &entry : cases) {
    SCOPED_TRACE(entry.message);
    messages.clear();
    EXPECT_FALSE(tuple->emitStore(
        {SRValue(argumentOf(entry.valueType)), targetNode}, emit));
    // Exactly one message shows that the failed check ends the store without follow-on errors.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages.front(), HasSubstr(entry.message));
  }

  // An erroneous value was reported where it was made.
  messages.clear();
  EXPECT_FALSE(tuple->emitStore(
      {SRValue(argumentOf(TypeCheckErrorType::get(&context))), targetNode},
      emit));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DLValuesTest, TupleElementsMustBeLValues) {
  ASTExprAnd<AnyValue> elements[] = {{PValue(intValue(1)), targetNode}};
  // The statement runs in a child process, so the abort it provokes does not end the test run.
  EXPECT_DEATH((void)Q::RCRef<TupleDLValue>::create(
                   elements, ASTType(tupleOf({i64})), targetNode),
               "element must be an lvalue");
}

} // namespace
