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

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <optional>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Messages are matched with their positions: offset n in the source shows up as column n + 1. A
// use at node(10) is therefore reported at 1:11, and the two functions declared at offsets 40 and
// 50 are noted at 1:41 and 1:51. A changed offset has to be carried into the expected texts.
class OverloadSetValuesTest : public CallsTest {
protected:
  // The base set-up runs first because the declarations below are made with inherited members,
  // `file` among them.
  void SetUp() override {
    CallsTest::SetUp();
    // The symbol name spells out the signature while `sourceName` is the plain name. This lets
    // both functions live in one module under different symbols and still count as overloads of
    // 'f' in the messages.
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
    // The bindings start empty and the name is fixed to 'f', so the tests differ in their
    // candidates, the place of use and the erroneous flag. A test that needs explicit bindings
    // builds its own OverloadSet instead.
    return OverloadSet("f", decls, ParamBindings(*caller, use),
                       CallSyntax::kDirectCall, isErroneous);
  }

  ASTDecl *fI1 = nullptr;
  ASTDecl *fIndex = nullptr;
};

// With neither an expected type nor bindings, nothing tells the two candidates apart, so no
// reference is formed. The notes list the candidates in the order they were put into the set.
TEST_F(OverloadSetValuesTest, SeveralCandidatesFormNoReference) {
  EXPECT_FALSE(set({fI1, fIndex}, node(10)).getBoundConstantAttr());
  EXPECT_THAT(messages,
              ElementsAre("1:11: error: cannot form a reference to overloaded "
                          "declaration of 'f' [range 11-11]",
                          "1:11: note: add '()' to call the function",
                          "1:41: note: candidate declared here",
                          "1:51: note: candidate declared here"));
}

// The empty set is tried through two entry points, the direct symbol and the emission into a
// destination. Both give the same single message, so the caller of either need not add one of its
// own.
TEST_F(OverloadSetValuesTest, AnEmptySetIsNoValue) {
  // Reported once, never an assertion; a set whose lookup failed stays
  // silent.
  EXPECT_FALSE(set({}, node(10)).getDirectSymbol({}, nullptr));
  EXPECT_THAT(messages, ElementsAre("1:11: error: invalid call to 'f': no "
                                    "candidates found [range 11-11]"));
  // ElementsAre compares the whole list, so what was already checked has to be dropped before the
  // next step adds its messages.
  messages.clear();
  // The erroneous flag marks a failure that was met earlier. The result is still null, but the "no
  // candidates found" error is left out.
  EXPECT_FALSE(
      set({}, node(10), /*isErroneous=*/true).getDirectSymbol({}, nullptr));
  EXPECT_THAT(messages, IsEmpty());

  IREmitter emitter = bodyEmitter();
  // The variable starts with an unresolved type, which its initializer would normally settle. That
  // makes it possible to see below what a failed initializer does to the declaration.
  mlir::Value slot = variable(UnresolvedType::get(&context), "r");
  auto var = slot.getDefiningOp<VarDeclOp>();
  ExprDest dest(var, EC_VarInitializer);
  EXPECT_FALSE(set({}, node(10)).emitAsCValue(emitter, dest));
  EXPECT_THAT(messages, ElementsAre("1:11: error: invalid call to 'f': no "
                                    "candidates found [range 11-11]"));
  // A failed emission still uses up the destination, and it gives the variable the error type in
  // place of the unresolved one. Callers thus find neither a pending destination nor a variable
  // without a settled type.
  EXPECT_FALSE(dest.isSpecified());
  EXPECT_TRUE(ASTType(var.getType().getElementType()).isTypeCheckErrorType());
}

// Drives the filter directly with the type i1, which is no function type, so both candidates are
// ruled out before their signatures matter. The callback decides whether anything is reported.
TEST_F(OverloadSetValuesTest, AFunctionIsNoValueOfANonFunctionType) {
  OverloadSet functions = set({fI1, fIndex}, node(10));
  // The callback returns a reference, so the diagnostic must live outside the lambda. The optional
  // holds it while the filter appends its notes.
  std::optional<ZarnInflightDiag> diag;
  auto start = [&](llvm::SMLoc loc) -> ZarnInflightDiag & {
    diag.emplace(state->emitError(loc, ""));
    return *diag;
  };
  auto [value, chosen] =
      functions.filterOverloadSetForValueType(ASTType(i1()), start);
  EXPECT_FALSE(value);
  EXPECT_FALSE(chosen);
  // Ending the diagnostic comes before reading `messages`; while it is still held, notes can be
  // added to it and the list is not yet the final one.
  diag.reset();
  EXPECT_THAT(messages, ElementsAre("1:11: error: cannot convert function to "
                                    "non-function type '__mlir_type.i1'",
                                    "1:41: note: candidate declared here",
                                    "1:51: note: candidate declared here"));
  messages.clear();

  // Without a callback, and for the error type, nothing is reported.
  EXPECT_FALSE(functions.filterOverloadSetForValueType(ASTType(i1())).first);
  EXPECT_FALSE(
      functions
          .filterOverloadSetForValueType(state->getTypeCheckErrorType(), start)
          .first);
  // The optional was emptied above and `start` is what fills it, so an empty optional shows that
  // the callback was not even called for the error type.
  EXPECT_FALSE(diag);
  EXPECT_THAT(messages, IsEmpty());
}

// A variable of unresolved type is a destination that implies no type. Emission then has nothing
// to choose by and ends in the same report as asking for the bound constant, and the variable
// takes the error type.
TEST_F(OverloadSetValuesTest,
       WithoutAnImpliedTypeSeveralCandidatesAreAmbiguous) {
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
  EXPECT_FALSE(dest.isSpecified());
  EXPECT_TRUE(ASTType(var.getType().getElementType()).isTypeCheckErrorType());
}

// Here the destination carries a type of its own and no variable. Emission hands that type to the
// choice by value type, which is why the message equals the one from calling the filter directly
// with i1.
TEST_F(OverloadSetValuesTest,
       ANonFunctionTypeImpliedByTheDestinationIsReported) {
  IREmitter emitter = bodyEmitter();
  ExprDest dest(ASTType(i1()), EC_Assignment);
  EXPECT_FALSE(set({fI1, fIndex}, node(10)).emitAsCValue(emitter, dest));
  EXPECT_THAT(messages, ElementsAre("1:11: error: cannot convert function to "
                                    "non-function type '__mlir_type.i1'",
                                    "1:41: note: candidate declared here",
                                    "1:51: note: candidate declared here"));
  // The destination counts as used after the failure, just as one that belongs to a variable does.
  EXPECT_FALSE(dest.isSpecified());
}

//===----------------------------------------------------------------------===//
// Choosing by type and by bindings
//===----------------------------------------------------------------------===//

constexpr const char *kI1ToI1 =
    "!brox.generator<<>!lit.fn<(\"x\": i1) -> i1> metadata "
    "#brox.pog_list<[]>>";

// The expected type `(x: i1) -> i1` fits `fI1` exactly, so the set resolves without a message,
// first through the filter and then through a destination that implies the same type.
TEST_F(OverloadSetValuesTest, TheExpectedFunctionTypeSelectsTheCandidate) {
  ASTType expected(parseType(kI1ToI1));
  // The matching candidate is put second, so that simply taking the first one of the set would
  // fail the test.
  OverloadSet functions = set({fIndex, fI1}, node(10));
  auto [value, chosen] = functions.filterOverloadSetForValueType(expected);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(value);
  EXPECT_EQ(chosen, fI1);
  // Compared in canonical form, so two spellings of the same function type count as equal here.
  EXPECT_TRUE(ASTType(value.getType()).isEqualCanon(expected));

  // The same through the destination's implied type.
  IREmitter emitter = bodyEmitter();
  // The same set object is used again: filtering it by type did not use it up or narrow it. After
  // a successful delivery the destination is no longer specified.
  ExprDest dest(expected, EC_Assignment);
  CValue delivered = functions.emitAsCValue(emitter, dest);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_TRUE(delivered);
  EXPECT_FALSE(dest.isSpecified());
}

// Covers the two ways a choice by type can fail. With i8 expected no candidate fits; with i1
// expected two fit equally well. The callback opens the error in both cases, and the candidates
// follow as notes with their types.
TEST_F(OverloadSetValuesTest, NoOrSeveralCandidatesOfTheExpectedType) {
  std::optional<ZarnInflightDiag> diag;
  auto start = [&](llvm::SMLoc loc) -> ZarnInflightDiag & {
    diag.emplace(state->emitError(loc, ""));
    return *diag;
  };
  ASTType expected(parseType("!brox.generator<<>!lit.fn<(\"x\": i8) -> i8> "
                             "metadata #brox.pog_list<[]>>"));
  EXPECT_FALSE(set({fI1, fIndex}, node(10))
                   .filterOverloadSetForValueType(expected, start)
                   .first);
  // The closing notes compare neighbouring types in the order the report named them: the expected
  // i8 with the i1 of the first candidate, then that i1 with the index of the second. Reordering
  // the candidates would change these texts too.
  diag.reset();
  // The notes after them are those of every diagnostic naming values that
  // part deep inside.
  EXPECT_THAT(
      messages,
      ElementsAre(
          "1:11: error: no 'f' candidates have type 'def(x: __mlir_type.i8) "
          "thin -> __mlir_type.i8' [range 11-11]",
          "1:41: note: candidate declared here with type 'def(x: "
          "__mlir_type.i1) thin -> __mlir_type.i1'",
          "1:51: note: candidate declared here with type 'def(x: "
          "__mlir_type.index) thin -> __mlir_type.index'",
          "1:41: note: .x of the first type is '__mlir_type.i8' but the "
          "second type is '__mlir_type.i1'",
          "1:51: note: .x of the first type is '__mlir_type.i1' but the "
          "second type is '__mlir_type.index'"));
  messages.clear();

  // The signature and `sourceName` repeat those of `fI1`. The "`1" suffix keeps the symbol
  // distinct in the module, and offset 60 makes the note appear at 1:61.
  ASTDecl *again = declare("lit.fn @\"f(i1)`1\"(%x: i1) -> i1 attributes "
                           "{sourceName = \"f\"} {\n  lit.end_fn\n}",
                           file, "f", 60);
  // Of the three candidates `fIndex` does not convert to `(x: i1) -> i1`, so 1:51 is missing from
  // the notes and 1:41 and 1:61 remain.
  EXPECT_FALSE(
      set({fI1, fIndex, again}, node(10))
          .filterOverloadSetForValueType(ASTType(parseType(kI1ToI1)), start)
          .first);
  diag.reset();
  // Only the two that convert are listed.
  EXPECT_THAT(messages,
              ElementsAre("1:11: error: ambiguous use of 'f' as type 'def(x: "
                          "__mlir_type.i1) thin -> __mlir_type.i1' "
                          "[range 11-11]",
                          "1:41: note: candidate declared here with type "
                          "'def(x: __mlir_type.i1) thin -> __mlir_type.i1'",
                          "1:61: note: candidate declared here with type "
                          "'def(x: __mlir_type.i1) thin -> __mlir_type.i1'"));
}

// The set has a single candidate, so ambiguity cannot be the cause of the failure. The receiver
// is: a function value would have to carry it along, and that is refused.
TEST_F(OverloadSetValuesTest, AMethodOfAnInstanceIsNoValue) {
  OverloadSet method = set({fI1}, node(10));
  // The receiver is written at offset 5 and the use at offset 10. The expected error at 1:11 shows
  // that the use of the method is reported, not its receiver.
  method.selfValue = {AnyValue(PValue(intValue(1))), node(5)};
  IREmitter emitter = bodyEmitter();
  ExprDest dest(EC_Assignment);
  EXPECT_FALSE(method.emitAsCValue(emitter, dest));
  EXPECT_THAT(messages,
              ElementsAre("1:11: error: member method closures are not "
                          "supported; add '()' to call 'f' [range 11-11]"));
}

// Both overloads of 'g' take an i1, so the explicit parameters alone have to tell them apart. One
// positional binding fills `<n>` completely but leaves `b` of `<a, b>` open, which drops the
// second candidate.
TEST_F(OverloadSetValuesTest, TheBindingsSelectTheCandidateTheyFill) {
  ASTDecl *one = declare("lit.fn @\"g[index](i1)\"<n: index>(%x: i1) -> i1 "
                         "attributes {sourceName = \"g\"} {\n  lit.end_fn\n}",
                         file, "g", 60);
  ASTDecl *two = declare(
      "lit.fn @\"g[index,index](i1)\"<a: index, b: index>(%x: i1) -> i1 "
      "attributes {sourceName = \"g\"} {\n  lit.end_fn\n}",
      file, "g", 70);
  ParamBindings bindings(*caller, node(10));
  // Without a keyword the binding is positional and goes to the first parameter. Its node at
  // offset 12 is what later shows up as the range 13-13.
  bindings.add(node(12),
               AnyValue(PValue(mlir::IntegerAttr::get(indexType(), 3))), {});
  // The bindings are moved into the set, so the second half of the test has to build a fresh
  // ParamBindings.
  OverloadSet bound("g", {one, two}, std::move(bindings),
                    CallSyntax::kParamBindings);
  PValue chosen = bound.filterOverloadSetForParamBindings(nullptr);
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(chosen);
  // The value is checked through its printed form, which shows the chosen symbol and the bound 3
  // together. Matching a substring leaves the rest of the printed text free to change.
  std::string text;
  llvm::raw_string_ostream os(text);
  os << chosen.get();
  EXPECT_THAT(text, ::testing::HasSubstr("@main::@\"g[index](i1)\"<3>"));
  // The same through the direct symbol, which has no expected type.
  EXPECT_EQ(bound.getDirectSymbol({}, nullptr), chosen);
  EXPECT_THAT(messages, IsEmpty());

  // A keyword neither declares leaves no candidate.
  ParamBindings unknown(*caller, node(10));
  // The value is the same 3 as before; only the keyword differs. No candidate has a parameter 'z',
  // so each is refused for the name and not for the value or its type.
  unknown.add(node(12),
              AnyValue(PValue(mlir::IntegerAttr::get(indexType(), 3))),
              name("z"));
  OverloadSet none("g", {one, two}, std::move(unknown),
                   CallSyntax::kParamBindings);
  EXPECT_FALSE(none.filterOverloadSetForParamBindings(nullptr));
  // Each candidate's reason follows its note, with the notes of its own.
  EXPECT_THAT(messages,
              ElementsAre("1:11: error: cannot form a reference to overloaded "
                          "declaration of 'g' [range 11-11]",
                          "1:61: note: candidate not viable: unexpected "
                          "keyword parameter 'z' [range 13-13]",
                          "1:61: note: function declared here",
                          "1:71: note: candidate not viable: unexpected "
                          "keyword parameter 'z' [range 13-13]",
                          "1:71: note: function declared here"));
}

// Argument names are part of the function type but do not stop a conversion. With 'y' expected and
// 'x' declared, `fI1` is still found, while `fIndex` fails on the argument type.
TEST_F(OverloadSetValuesTest, ACandidateConvertsToTheExpectedSignature) {
  // The expected signature names its argument differently: the candidate
  // still converts, and the value has the expected type.
  ASTType expected(parseType("!brox.generator<<>!lit.fn<(\"y\": i1) -> i1> "
                             "metadata #brox.pog_list<[]>>"));
  auto [value, chosen] =
      set({fIndex, fI1}, node(10)).filterOverloadSetForValueType(expected);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(chosen, fI1);
  ASSERT_TRUE(value);
  // The types are compared exactly and not just canonically, since the value must take over the
  // expected spelling, with the argument called 'y'.
  EXPECT_EQ(value.getType().getMlirType(), expected.getMlirType());
}

// The conversion here changes how the argument is passed, so retyping the function is not enough.
// `chosen` still names the declared candidate, while the value has the type of the expected
// signature.
TEST_F(OverloadSetValuesTest, ACandidateReachesAnotherSignatureThroughAThunk) {
  // The expected signature borrows its argument from memory: the candidate
  // taking it in a register is called by a thunk of that signature.
  ASTType expected(parseType(
      "!brox.generator<<>!lit.fn<(\"y\": !lit.ref<i1, imm #lit.any.origin> "
      "read_mem) -> i1> metadata #brox.pog_list<[]>>"));
  auto [value, chosen] =
      set({fIndex, fI1}, node(10)).filterOverloadSetForValueType(expected);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_EQ(chosen, fI1);
  ASSERT_TRUE(value);
  EXPECT_EQ(value.getType().getMlirType(), expected.getMlirType());
  unsigned thunks = 0;
  // A function made as a thunk carries a key attribute, and each one found adds 1. The exact count
  // shows that one was created and that the rejected `fIndex` left none behind.
  module->walk([&](FnOp fn) { thunks += fn.getThunkKeyAttr() != nullptr; });
  EXPECT_EQ(thunks, 1u);
}

TEST_F(OverloadSetValuesTest, BindingsThatFillTwoCandidatesAreAmbiguous) {
  // The pieces are joined and turned into a std::string within one expression, because the
  // temporary concatenation refers to its parts and must not outlive them.
  auto text = [](llvm::StringRef suffix) {
    return ("lit.fn @\"g[index](i1)" + suffix +
            "\"<n: index>(%x: i1) -> i1 attributes {sourceName = \"g\"} {\n"
            "  lit.end_fn\n}")
        .str();
  };
  // The two declarations differ in the symbol suffix and the position, so whatever binding fills
  // one also fills the other.
  ASTDecl *one = declare(text(""), file, "g", 60);
  ASTDecl *two = declare(text("`1"), file, "g", 70);
  ParamBindings bindings(*caller, node(10));
  bindings.add(node(12),
               AnyValue(PValue(mlir::IntegerAttr::get(indexType(), 3))), {});
  OverloadSet bound("g", {one, two}, std::move(bindings),
                    CallSyntax::kParamBindings);
  // The binding n = 3 completes both candidates. The report is then the one for a plain ambiguous
  // reference, with the candidates listed but without a reason for each, because neither was
  // refused.
  EXPECT_FALSE(bound.filterOverloadSetForParamBindings(nullptr));
  EXPECT_THAT(messages,
              ElementsAre("1:11: error: cannot form a reference to overloaded "
                          "declaration of 'g' [range 11-11]",
                          "1:11: note: add '()' to call the function",
                          "1:61: note: candidate declared here",
                          "1:71: note: candidate declared here"));
}

} // namespace
