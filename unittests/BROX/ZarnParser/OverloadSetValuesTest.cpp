//===- OverloadSetValuesTest.cpp - Overload sets used as function values --===//
//
// Sets of hand-declared functions used without a call: the reports when a
// set cannot stand for one function (several candidates, none, a
// non-function type expected, a receiver that would need a closure), and
// the choice of the candidate an expected function type or the written
// bindings select.
//
//===----------------------------------------------------------------------===//

#include "CallsFixture.h"

#include "BROX/ZarnParser/ExprDest.h"
#include "BROX/ZarnParser/OverloadSet.h"
#include "BROX/ZarnParser/ParamBindings.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <optional>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Builds sets from two hand-declared functions named `f` and uses them as values through the
// constant, symbol, type-filter and emission entry points. SetUp declares the candidates once per
// test, and `set` wraps a chosen list of them in an OverloadSet bound at a use site. The tests
// compare the complete, ordered `messages` list, so an extra or missing note fails too. Where a
// set is emitted into a destination, the state left in that destination is checked after the
// failure as well.
class OverloadSetValuesTest : public CallsTest {
protected:
  void SetUp() override {
    CallsTest::SetUp();
    // The last argument is the source offset of the declaration. Reports count columns from 1, so
    // offset 40 appears as `1:41` in the candidate notes and offset 50 as `1:51`.
    fI1 = declare("lit.fn @\"f(i1)\"(%x: i1) -> i1 attributes {sourceName = "
                  "\"f\"} {\n  lit.end_fn\n}",
                  file, "f", 40);
    fIndex = declare("lit.fn @\"f(index)\"(%x: index) -> index attributes "
                     "{sourceName = \"f\"} {\n  lit.end_fn\n}",
                     file, "f", 50);
  }

  /// The set `name` of `decls` used at `use` in the caller's body.
  OverloadSet set(llvm::ArrayRef<ASTDecl *> decls, const ExprNode *use,
                  bool isErroneous = false) {
    // The bindings carry the use site, which is where the errors are placed: `node(10)` gives
    // `1:11`. No parameters are bound here, so the candidates are not narrowed by written
    // bindings.
    return OverloadSet("f", decls, ParamBindings(*caller, use),
                       CallSyntax::kDirectCall, isErroneous);
  }

  // Both are set in SetUp. The candidate notes come out in the order in which a test lists these
  // two.
  ASTDecl *fI1 = nullptr;
  ASTDecl *fIndex = nullptr;
};

// A bound constant needs one function. With two candidates the result is null, and one error is
// followed by a hint and one note per candidate.
TEST_F(OverloadSetValuesTest, SeveralCandidatesFormNoReference) {
  EXPECT_FALSE(set({fI1, fIndex}, node(10)).getBoundConstantAttr());
  EXPECT_THAT(messages,
              ElementsAre("1:11: error: cannot form a reference to overloaded "
                          "declaration of 'f' [range 11-11]",
                          "1:11: note: add '()' to call the function",
                          "1:41: note: candidate declared here",
                          "1:51: note: candidate declared here"));
}

TEST_F(OverloadSetValuesTest, AnEmptySetIsNoValue) {
  // Reported once, never an assertion; a set whose lookup failed stays
  // silent.
  EXPECT_FALSE(set({}, node(10)).getDirectSymbol({}, nullptr));
  EXPECT_THAT(messages, ElementsAre("1:11: error: invalid call to 'f': no "
                                    "candidates found [range 11-11]"));
  // Messages accumulate over a test, so the list is emptied before the silent case is checked.
  messages.clear();
  EXPECT_FALSE(
      set({}, node(10), /*isErroneous=*/true).getDirectSymbol({}, nullptr));
  EXPECT_THAT(messages, IsEmpty());

  IREmitter emitter = bodyEmitter();
  // The variable starts with an unresolved type, which its initializer would normally settle. That
  // makes it visible below what a failed initializer leaves behind.
  mlir::Value slot = variable(UnresolvedType::get(&context), "r");
  auto var = slot.getDefiningOp<VarDeclOp>();
  ExprDest dest(var, EC_VarInitializer);
  EXPECT_FALSE(set({}, node(10)).emitAsCValue(emitter, dest));
  EXPECT_THAT(messages, ElementsAre("1:11: error: invalid call to 'f': no "
                                    "candidates found [range 11-11]"));
  // The failed emission must still use up the destination and give the variable the error type. A
  // variable left unresolved would have no type for later uses of it to work with.
  EXPECT_FALSE(dest.isSpecified());
  EXPECT_TRUE(ASTType(var.getType().getElementType()).isTypeCheckErrorType());
}

TEST_F(OverloadSetValuesTest, AFunctionIsNoValueOfANonFunctionType) {
  OverloadSet functions = set({fI1, fIndex}, node(10));
  // The callback parks the diagnostic here and hands out a reference, so the filter can add its
  // candidate notes to it after the callback has returned.
  std::optional<ZarnInflightDiag> diag;
  auto start = [&](llvm::SMLoc loc) -> ZarnInflightDiag & {
    diag.emplace(state->emitError(loc, ""));
    return *diag;
  };
  // Two results come back: the value and the candidate chosen for it. Both must be empty when the
  // expected type is no function type.
  auto [value, chosen] =
      functions.filterOverloadSetForValueType(ASTType(i1()), start);
  EXPECT_FALSE(value);
  EXPECT_FALSE(chosen);
  // The diagnostic lives in `diag`, so it is ended here before `messages` is compared.
  diag.reset();
  EXPECT_THAT(messages, ElementsAre("1:11: error: cannot convert function to "
                                    "non-function type '__mlir_type.i1'",
                                    "1:41: note: candidate declared here",
                                    "1:51: note: candidate declared here"));
  messages.clear();

  // Without a callback, and for the error type, nothing is reported.
  EXPECT_FALSE(functions.filterOverloadSetForValueType(ASTType(i1())).first);
  // The error type stands for a problem already reported, so the callback must stay unused even
  // though it is supplied.
  EXPECT_FALSE(
      functions
          .filterOverloadSetForValueType(state->getTypeCheckErrorType(), start)
          .first);
  // `diag` was reset above, so an empty optional here shows that `start` was not called again.
  EXPECT_FALSE(diag);
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(OverloadSetValuesTest,
       WithoutAnImpliedTypeSeveralCandidatesAreAmbiguous) {
  // An unresolved variable implies no type that could pick between the i1 and the index candidate.
  // Emission therefore ends in the same report as asking for a constant.
  IREmitter emitter = bodyEmitter();
  mlir::Value slot = variable(UnresolvedType::get(&context), "r");
  auto var = slot.getDefiningOp<VarDeclOp>();
  ExprDest dest(var, EC_VarInitializer);
  EXPECT_FALSE(set({fI1, fIndex}, node(10)).emitAsCValue(emitter, dest));
  EXPECT_THAT(messages,
              ElementsAre("1:11: error: cannot form a reference to overloaded "
                          "declaration of 'f' [range 11-11]",
                          "1:11: note: add '()' to call the function",
                          "1:41: note: candidate declared here",
                          "1:51: note: candidate declared here"));
  // As with the empty set, failure leaves the destination unspecified and the variable with the
  // error type.
  EXPECT_FALSE(dest.isSpecified());
  EXPECT_TRUE(ASTType(var.getType().getElementType()).isTypeCheckErrorType());
}

TEST_F(OverloadSetValuesTest,
       ANonFunctionTypeImpliedByTheDestinationIsReported) {
  IREmitter emitter = bodyEmitter();
  // Here the expected type comes from the destination instead of an argument. The report must
  // match the one from the direct filter call, with no callback supplied by the test.
  ExprDest dest(ASTType(i1()), EC_Assignment);
  EXPECT_FALSE(set({fI1, fIndex}, node(10)).emitAsCValue(emitter, dest));
  EXPECT_THAT(messages, ElementsAre("1:11: error: cannot convert function to "
                                    "non-function type '__mlir_type.i1'",
                                    "1:41: note: candidate declared here",
                                    "1:51: note: candidate declared here"));
  EXPECT_FALSE(dest.isSpecified());
}

} // namespace
