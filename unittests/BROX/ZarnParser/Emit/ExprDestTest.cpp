//===- ExprDestTest.cpp - Destinations, their life cycle and contexts -----===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <utility>
#include <vector>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A phrase's position in the table is its ExprContext value, so " in 'var' initializer" is value 1
// and " in call argument" is value 6. An enumerator added in the middle shifts each phrase after
// it and needs its row at the same place. Slot 0 is only a filler that keeps the index equal to
// the value.
TEST(ExprContextTest, EveryPhrase) {
  // The phrases as the diagnostics must read, by value.
  const char *const phrases[] = {
      nullptr,
      " in 'var' initializer",
      " in assignment",
      " in type specification",
      " in attribute base value",
      " in comptime initializer",
      " in call argument",
      " in default call argument",
      " in 'ref' argument",
      " in callee",
      " in type parameter",
      " in call parameter",
      " in operator argument",
      " for in-place operator destination",
      " in type pattern",
      " in field initializer",
      " in default argument",
      " in vararg argument compiler implementation internals",
      " in variadic pack argument compiler implementation internals",
      " in keyword arguments dict compiler implementation internals",
      " in default parameter",
      " in boolean condition",
      " in 'if' expression value",
      " in 'comptime if' condition",
      " in 'comptime for' sequence initializer",
      " in 'for' iterator expression",
      " in 'with' context manager",
      " in 'with' call to '__exit__' on context manager",
      " in 'comptime assert' expression",
      " in raised value",
      " in return value",
      " in 'requires' clause",
      " in MLIR magic",
      " in expression statement",
      " in collection literal",
      " in comprehension expression",
      " in tuple element",
      " in subscript base",
      " in subscript",
      " in slice index",
      " in parameter list",
      " in '__del__' resolution",
      " in capture",
      " in decorator",
      " in trait conformance checking",
      " in internal closure formation",
      " in origin specifier",
      " in type_of",
      " in conforms_to",
      " in __functions_in_module",
      " in Python binding generation",
      " in implicit '__merge_with__' call",
      " in 'ref' binding",
      " in synthesized method",
      " in synthesized conversion thunk call",
      " in overload resolution (INTERNAL ERROR)",
  };
  // The 56 counts the null slot, so the values with a phrase run from 1 to 55. Keep it in step
  // with the out-of-range value used in ValuesWithoutPhrase.
  static_assert(std::size(phrases) == 56);
  for (unsigned value = 1; value < std::size(phrases); ++value)
    EXPECT_STREQ(getContextMessage(static_cast<ExprContext>(value)),
                 phrases[value])
        << value;
  // The loop casts plain integers and so cannot notice two enumerators that traded places. These
  // checks tie two names to their slots, 6 and 46.
  EXPECT_STREQ(getContextMessage(EC_CallArgument), " in call argument");
  EXPECT_STREQ(getContextMessage(EC_OriginSpecifier), " in origin specifier");
}

// Both calls abort, and a death test runs its statement in a child process, so the test itself
// goes on. The two ends of the range die with different messages.
TEST(ExprContextTest, ValuesWithoutPhrase) {
  EXPECT_DEATH(getContextMessage(EC_InvalidContext),
               "cannot emit an invalid context");
  // 56 is one past the last phrase, 55. A new context makes 56 valid, and this number must then
  // grow with the table.
  EXPECT_DEATH(getContextMessage(static_cast<ExprContext>(56)),
               "invalid expr context");
}

// Fixture that starts the front end and records diagnostics instead of printing them, so that a
// test can compare their text and position or check that there were none.
class ExprDestTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    // The handler is a plain function pointer plus a context pointer, so the lambda captures
    // nothing and gets the fixture through `self`. The message is copied because the diagnostic
    // object lives only for the call.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *self) {
          auto *test = static_cast<ExprDestTest *>(self);
          test->diags.push_back(
              {diag.getLoc().getPointer(), diag.getMessage().str()});
        },
        this);
    i64 = mlir::IntegerType::get(&context, 64);
    i32 = mlir::IntegerType::get(&context, 32);
  }

  /// A builder at the end of the module's body: these tests build variables
  /// and look at them, nothing verifies the module.
  mlir::OpBuilder bodyBuilder() {
    // Each call gives a fresh builder at the current end of the block, so a later operation lands
    // after those already there.
    return mlir::OpBuilder::atBlockEnd(module->getBody());
  }
  /// A variable whose type is still to be decided.
  VarDeclOp pendingVar(llvm::StringRef varName = "x") {
    // The element type starts out as UnresolvedType, which is what lets a destination decide it
    // later. The second name is built from the first, so "x" gives "x`0".
    mlir::OpBuilder builder = bodyBuilder();
    return VarDeclOp::create(builder, builder.getUnknownLoc(),
                             UnresolvedType::get(&context), varName,
                             (varName + "`0").str(), VarDeclKind::var);
  }
  // The declaration's result is a reference. Its element type is what the variable holds, and it
  // shows whether the variable is still open, resolved or in error.
  mlir::Type elementOf(VarDeclOp var) { return var.getType().getElementType(); }
  // Drops the positions and keeps the order of emission, for tests that care only about the text.
  std::vector<std::string> messagesOnly() const {
    std::vector<std::string> out;
    for (const auto &diag : diags)
      out.push_back(diag.second);
    return out;
  }

  // Position in the source buffer, then message text. Tests that provoke two rounds of diagnostics
  // clear the list in between.
  std::vector<std::pair<const char *, std::string>> diags;
  mlir::Type i64, i32;
};

TEST_F(ExprDestTest, ExpectedTypes) {
  // A null type counts as no expectation, so this destination is unspecified from the start and
  // may be destroyed without clear().
  ExprDest none(ASTType(), EC_CallArgument);
  EXPECT_FALSE(none.isSpecified());
  EXPECT_FALSE(none.getExpectedTypeIfSpecified());

  // An erroneous type never becomes an expectation.
  ExprDest erroneous(ASTType(state->getTypeCheckErrorType()), EC_CallArgument);
  EXPECT_FALSE(erroneous.isSpecified());
  EXPECT_FALSE(erroneous.getExpectedTypeIfSpecified());

  // An expected type wins over the type of the value: resolveImpliedType is given i32 below and
  // still answers i64. It names no storage, which is why there is no direct place.
  ExprDest typed(ASTType(i64), EC_ReturnValue);
  EXPECT_TRUE(typed.isSpecified());
  EXPECT_EQ(typed.getIndex(), ExprDest::kExpectedType);
  EXPECT_EQ(typed.getContext(), EC_ReturnValue);
  EXPECT_EQ(typed.getExpectedTypeIfSpecified(), ASTType(i64));
  IREmitter emitter(*file, EC_ReturnValue);
  EXPECT_EQ(typed.resolveImpliedType(at(0), i32, emitter), ASTType(i64));
  EXPECT_FALSE(typed.getDirectMLValueIfPresent());
  // Besides reporting failure, this consumes the destination. Without it or clear(), the
  // destructor would abort.
  typed.resetForError(emitter);
  EXPECT_FALSE(typed.isSpecified());

  ExprDest initializer(LValueInitializerType{ASTType(i32)}, EC_Assignment);
  EXPECT_EQ(initializer.getExpectedTypeIfSpecified(), ASTType(i32));
  initializer.clear();
  EXPECT_TRUE(diags.empty());
}

// The central rule for destinations: one that is still specified when destroyed aborts. This is
// why the other tests finish theirs with a delivery, a reset, a move or clear().
TEST_F(ExprDestTest, ADestinationMustBeEmittedInto) {
  // The inner braces end the lifetime within the statement, so that the destructor runs, and dies,
  // in the child process.
  EXPECT_DEATH(
      { ExprDest typed(ASTType(i64), EC_CallArgument); },
      "ExprDest destroyed without being emitted into");
  // The outer parentheses keep the preprocessor from splitting the braced list at its comma. The
  // expected text is a regular expression, hence the escaped asterisk.
  EXPECT_DEATH((LValueContextualType{nullptr, ASTType(i64)}),
               "Cannot init with null ExprNode\\* or ASTType");
  EXPECT_DEATH(
      {
        ExprDest target(static_cast<const ExprNode *>(nullptr), EC_Assignment);
      },
      "Cannot init with null ExprNode\\*");
}

// Moving hands over the destination, its context, the pattern kind and the advises-var flag, and
// resets the source. The tuple flag is the exception: construction leaves it on the source and
// does not give it to the new object.
TEST_F(ExprDestTest, MovesLeaveTheSourceUnspecified) {
  ExprDest source(ASTType(i64), EC_TupleElement);
  source.setPatternDeclKind(PatternDeclKind::kVar);
  source.setTupleAdvisesVarInBody(true);
  source.setAdvisesVarInBody(true);

  ExprDest moved(std::move(source));
  // The source is read after the move on purpose. Being unspecified, it needs no clear() of its
  // own.
  EXPECT_FALSE(source.isSpecified());
  EXPECT_EQ(source.getPatternDeclKind(), PatternDeclKind::kNone);
  EXPECT_FALSE(source.getAdvisesVarInBody());
  EXPECT_TRUE(source.getTupleAdvisesVarInBody());
  EXPECT_EQ(moved.getExpectedTypeIfSpecified(), ASTType(i64));
  EXPECT_EQ(moved.getContext(), EC_TupleElement);
  EXPECT_EQ(moved.getPatternDeclKind(), PatternDeclKind::kVar);
  EXPECT_TRUE(moved.getAdvisesVarInBody());
  EXPECT_FALSE(moved.getTupleAdvisesVarInBody());

  ExprDest assigned(EC_CallArgument);
  // Both sides have the tuple flag set before the assignment, so the checks below show that
  // neither side loses it, not whether it is copied.
  assigned.setTupleAdvisesVarInBody(true);
  moved.setTupleAdvisesVarInBody(true);
  assigned = std::move(moved);
  EXPECT_FALSE(moved.isSpecified());
  EXPECT_EQ(moved.getPatternDeclKind(), PatternDeclKind::kNone);
  EXPECT_FALSE(moved.getAdvisesVarInBody());
  EXPECT_TRUE(moved.getTupleAdvisesVarInBody());
  EXPECT_EQ(assigned.getExpectedTypeIfSpecified(), ASTType(i64));
  EXPECT_EQ(assigned.getContext(), EC_TupleElement);
  EXPECT_EQ(assigned.getPatternDeclKind(), PatternDeclKind::kVar);
  EXPECT_TRUE(assigned.getAdvisesVarInBody());
  EXPECT_TRUE(assigned.getTupleAdvisesVarInBody());
  assigned.clear();
}

// An emitter made from a file and a context has no insertion point, so a temporary variable cannot
// be created. The request then yields a null place, one diagnostic at the given position and a
// cleared destination.
TEST_F(ExprDestTest, NoPlaceWithoutABuilder) {
  IREmitter emitter(*file, EC_CallArgument);
  ExprDest dest(EC_CallArgument);
  EXPECT_FALSE(
      dest.getLValueForResult(at(7), ASTType(i64), false, false, emitter));
  EXPECT_FALSE(dest.isSpecified());
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].first, at(7).getPointer());
  EXPECT_EQ(diags[0].second, "cannot synthesize lvalue of register-passable "
                             "type '__mlir_type.i64' in call argument");

  // With an expected type the destination is cleared as well.
  diags.clear();
  // The destination says EC_ReturnValue, yet the message ends in "in call argument": the phrase
  // comes from the emitter's context, not the destination's.
  ExprDest typed(ASTType(i64), EC_ReturnValue);
  EXPECT_FALSE(typed.getMLValueForResult(at(8), ASTType(i64), emitter));
  EXPECT_FALSE(typed.isSpecified());
  EXPECT_THAT(messagesOnly(),
              ElementsAre("cannot synthesize lvalue of register-passable "
                          "type '__mlir_type.i64' in call argument"));
}

TEST_F(ExprDestTest, TemporariesWithABuilder) {
  IREmitter emitter(*file, bodyBuilder());
  ExprDest dest(EC_CallArgument);
  // With a builder, an unspecified destination gets a synthesized variable of the result's type as
  // its place.
  LValue place =
      dest.getLValueForResult(at(0), ASTType(i64), false, false, emitter);
  ASSERT_TRUE(place.getIfMLValue());
  auto temp = place.getMlirValue().getDefiningOp<VarDeclOp>();
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp.getName(), "anonymous*");
  EXPECT_EQ(temp.getKind(), VarDeclKind::synth);
  EXPECT_EQ(elementOf(temp), i64);
  EXPECT_FALSE(dest.isSpecified());

  // The destination's own expected type wins only when asked to or when it
  // is the same type.
  struct Row {
    bool ownTypeWins;
    mlir::Type result, expectedElement;
  };
  // The destination expects i64 in each row. A result of i32 gets an i64 variable if the own type
  // is to win and an i32 variable if not; for an i64 result both types agree.
  const Row rows[] = {{true, i32, i64}, {false, i32, i32}, {false, i64, i64}};
  for (const Row &row : rows) {
    ExprDest typed(ASTType(i64), EC_CallArgument);
    LValue made = typed.getLValueForResult(at(0), ASTType(row.result),
                                           row.ownTypeWins, true, emitter);
    auto var = made.getMlirValue().getDefiningOp<VarDeclOp>();
    ASSERT_TRUE(var);
    EXPECT_EQ(elementOf(var), row.expectedElement);
    // The destination is left as it was.
    EXPECT_EQ(typed.getExpectedTypeIfSpecified(), ASTType(i64));
    // Making a temporary does not consume a destination that holds only a type, so it must be
    // cleared before the iteration ends.
    typed.clear();
  }
  EXPECT_TRUE(diags.empty());
}

// Follows a pending variable through its whole life: specified with an open type, resolved by the
// result's type, handed out as a buffer, then finished by the delivery.
TEST_F(ExprDestTest, APendingVariableTakesTheResultsType) {
  IREmitter emitter(*file, bodyBuilder());
  VarDeclOp var = pendingVar();
  ExprDest dest(var, EC_VarInitializer);
  EXPECT_TRUE(dest.isSpecified());
  EXPECT_EQ(dest.getPendingVar(), var);
  EXPECT_FALSE(dest.getExpectedTypeIfSpecified());
  // The variable is already a place, but being asked about an i64 value does not settle its type.
  // Only the request for a place below does that.
  EXPECT_FALSE(dest.resolveImpliedType(at(0), i64, emitter));
  EXPECT_EQ(dest.getDirectMLValueIfPresent().get(), var.getResult());
  EXPECT_FALSE(dest.isNonDefaultAddressSpace());

  // The variable is retyped in place: the result is the same SSA value, whose element type is now
  // i64.
  MLValue place = dest.getMLValueForResult(at(0), ASTType(i64), emitter);
  EXPECT_EQ(place.get(), var.getResult());
  EXPECT_EQ(elementOf(var), i64);
  // The origin stays the variable's own.
  EXPECT_TRUE(mlir::succeeded(var.verify()));
  // Handed out: still specified until the result is delivered.
  EXPECT_EQ(dest.getIndex(), ExprDest::kBufferTaken);
  EXPECT_TRUE(dest.isSpecified());
  // The result built there is delivered as a borrow of the place.
  SyntheticNode node(at(0), AnyValue(place));
  // Delivering the place to the destination that handed it out ends its life, so no clear() is
  // needed.
  AnyValue delivered = emitter.emitResult(AnyValue(place), &node, dest);
  EXPECT_EQ(delivered.getIfMBValue().get(), var.getResult());
  EXPECT_FALSE(dest.isSpecified());
  EXPECT_TRUE(diags.empty());
}

TEST_F(ExprDestTest, APlaceIsHandedOutWhenItsTypeFits) {
  IREmitter emitter(*file, bodyBuilder());
  VarDeclOp var = pendingVar();
  ExprDest dest(var, EC_VarInitializer);
  // Looking up the place resolves the variable to i64 but does not hand it out: the state becomes
  // kLValue, not kBufferTaken, and the place can still be asked for.
  MLValue defined = dest.getDefinedMLValueIfExists(ASTType(i64), emitter);
  EXPECT_EQ(defined.get(), var.getResult());
  EXPECT_EQ(dest.getIndex(), ExprDest::kLValue);
  EXPECT_EQ(dest.getExpectedTypeIfSpecified(), ASTType(i64));
  EXPECT_EQ(dest.resolveImpliedType(at(0), i32, emitter), ASTType(i64));
  // A place of another type is not given for the result.
  EXPECT_FALSE(dest.getDefinedMLValueIfExists(ASTType(i32), emitter));
  // The i32 result cannot go into the i64 variable, so it gets a separate temporary and the
  // destination keeps its place for a later request.
  LValue temp =
      dest.getLValueForResult(at(0), ASTType(i32), false, false, emitter);
  EXPECT_NE(temp.getMlirValue(), var.getResult());
  EXPECT_EQ(dest.getIndex(), ExprDest::kLValue);
  // Unless the destination's own type is to win.
  LValue own =
      dest.getLValueForResult(at(0), ASTType(i32), true, true, emitter);
  EXPECT_EQ(own.getMlirValue(), var.getResult());
  EXPECT_EQ(dest.getIndex(), ExprDest::kBufferTaken);
  // A buffer that was taken but never delivered still counts as specified, so the destructor would
  // abort here.
  dest.clear();
}

// A variable may be resolved only once. Its type is set to i32 beforehand, so resolving it through
// the destination aborts rather than silently changing it to i64.
TEST_F(ExprDestTest, AResolvedVariableCannotBeRetyped) {
  IREmitter emitter(*file, bodyBuilder());
  VarDeclOp var = pendingVar();
  var.changeElementType(i32);
  EXPECT_DEATH(
      {
        ExprDest dest(var, EC_VarInitializer);
        (void)dest.getMLValueForResult(at(0), ASTType(i64), emitter);
      },
      "Cannot resolve an already-resolved vardecl");
}

TEST_F(ExprDestTest, NonDefaultAddressSpace) {
  IREmitter emitter(*file, bodyBuilder());
  VarDeclOp var = pendingVar();
  RefType ref = var.getType();
  // Replaces only the address space of the reference; element type and origin are carried over.
  var.getResult().setType(
      RefType::get(ref.getElementType(), ref.getOrigin(), 3u));
  ExprDest dest(var, EC_VarInitializer);
  EXPECT_TRUE(dest.isNonDefaultAddressSpace());
  dest.clear();
}

// After a failure the variable remains declared, with the error type in place of the unresolved
// one.
TEST_F(ExprDestTest, ResetForErrorGivesAPendingVariableTheErrorType) {
  IREmitter emitter(*file, bodyBuilder());
  VarDeclOp var = pendingVar();
  ExprDest dest(var, EC_VarInitializer);
  dest.setPatternDeclKind(PatternDeclKind::kVar);
  dest.resetForError(emitter);
  EXPECT_FALSE(dest.isSpecified());
  EXPECT_TRUE(llvm::isa<TypeCheckErrorType>(elementOf(var)));

  // A destination already emitted into is not touched again.
  dest.resetForError(emitter);
  EXPECT_FALSE(dest.isSpecified());
  EXPECT_TRUE(diags.empty());
}

TEST_F(ExprDestTest, AFailedInitializerLeavesAnErrorTypedVariable) {
  IREmitter emitter(*file, bodyBuilder());
  VarDeclOp var = pendingVar();
  // A node that fails to emit, as an unknown name does.
  struct Failing : ExprNode {
    Failing(llvm::SMLoc loc) : ExprNode(kInvalid), loc(loc) {}
    llvm::SMLoc getLoc() const override { return loc; }
    Q::SourceRange getRange() const override { return {loc, loc}; }
    void print(mlir::raw_indented_ostream &) const override {}
    // Reports and returns a null value without touching the destination, so the cleanup checked
    // below must come from emitExpr.
    AnyValue emitIR(ExprDest &, IREmitter &emitter) const override {
      emitter.getSharedState().emitError(loc, "no such name");
      return {};
    }
    llvm::SMLoc loc;
  } node(at(2));
  ExprDest dest(var, EC_VarInitializer);
  EXPECT_FALSE(emitter.emitExpr(&node, dest));
  EXPECT_FALSE(dest.isSpecified());
  EXPECT_TRUE(llvm::isa<TypeCheckErrorType>(elementOf(var)));
  // Exactly one message: giving the variable the error type adds no diagnostic of its own.
  EXPECT_THAT(messagesOnly(), ElementsAre("no such name"));
}

/// Denotes a place as a declared name does: asked for a place of a type,
/// it declares a variable of that type, or a `bind` variable holding a
/// reference to it, and delivers the variable's place.
class PlaceNode : public ExprNode {
public:
  explicit PlaceNode(llvm::SMLoc loc, bool bind = false, bool fails = false)
      : ExprNode(kInvalid), loc(loc), bind(bind), fails(fails) {}
  llvm::SMLoc getLoc() const override { return loc; }
  Q::SourceRange getRange() const override { return {loc, loc}; }
  void print(mlir::raw_indented_ostream &) const override {}
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override {
    // The destination must have turned its target into a request for a typed place before emitting
    // this node. An ASSERT macro cannot be used here, since it returns without a value, so the
    // null case is handled by hand.
    const auto *asked = dest.getIf<LValueInitializerType>();
    EXPECT_TRUE(asked);
    if (!asked)
      return {};
    // Recorded before the failure branch, so failed requests count too. Tests use the list to see
    // how often, and with which type, the target was emitted.
    requested.push_back(asked->type);
    if (fails) {
      emitter.getSharedState().emitError(loc, "not a place");
      return {};
    }
    mlir::OpBuilder &builder = emitter.getBuilder();
    mlir::Type element = asked->type.getMlirType();
    // For a request of i64 the `bind` variable holds a mutable reference to i64, not an i64.
    if (bind)
      element = RefType::getAnyOrigin(element, /*isMutable=*/true);
    made =
        VarDeclOp::create(builder, builder.getUnknownLoc(), element, "p", "p`0",
                          bind ? VarDeclKind::bind : VarDeclKind::var);
    // A `bind` variable's place is wrapped as RLValue and an ordinary one's as MLValue. The
    // ABindVariableBecomesBound test relies on this difference.
    AnyValue place = bind ? AnyValue(RLValue(made.getResult()))
                          : AnyValue(MLValue(made.getResult()));
    return emitter.emitResult(place, this, dest);
  }

  // Mutable because emitIR is const, yet has to leave its trace for the test.
  mutable std::vector<ASTType> requested;
  mutable VarDeclOp made;

private:
  llvm::SMLoc loc;
  bool bind, fails;
};

// A target expression is emitted lazily, once a value type is known. From then on the destination
// holds the resulting place, and later queries read that instead of emitting the target again.
TEST_F(ExprDestTest, ATargetBecomesAPlaceOfTheValuesType) {
  IREmitter emitter(*file, bodyBuilder());
  PlaceNode node(at(4));
  ExprDest dest(&node, EC_Assignment);
  EXPECT_EQ(dest.getTargetExpr(), &node);
  // Without a value type nothing is emitted yet.
  EXPECT_FALSE(dest.resolveImpliedType(at(4), {}, emitter));
  EXPECT_TRUE(node.requested.empty());
  EXPECT_EQ(dest.resolveImpliedType(at(4), i64, emitter), ASTType(i64));
  EXPECT_THAT(node.requested, ElementsAre(ASTType(i64)));
  EXPECT_EQ(dest.getIndex(), ExprDest::kLValue);
  EXPECT_EQ(dest.getDirectMLValueIfPresent().get(), node.made.getResult());
  EXPECT_EQ(dest.getExpectedTypeIfSpecified(), ASTType(i64));
  dest.clear();

  // The same conversion reached by the other route: asking for a defined place of i32 also emits
  // the target with that type.
  PlaceNode defined(at(5));
  ExprDest definedDest(&defined, EC_Assignment);
  MLValue place = definedDest.getDefinedMLValueIfExists(ASTType(i32), emitter);
  EXPECT_EQ(place.get(), defined.made.getResult());
  EXPECT_THAT(defined.requested, ElementsAre(ASTType(i32)));
  definedDest.clear();
  EXPECT_TRUE(diags.empty());
}

// Unlike a bare target, one with a declared type knows its expectation before anything is emitted,
// and an i64 value does not change it: the place is requested as i32.
TEST_F(ExprDestTest, AContextualTypeDecidesThePlace) {
  IREmitter emitter(*file, bodyBuilder());
  PlaceNode node(at(4));
  ExprDest dest(LValueContextualType(&node, ASTType(i32)), EC_Assignment);
  EXPECT_EQ(dest.getExpectedTypeIfSpecified(), ASTType(i32));
  // Without a value type the answer is already i32, but the target stays unemitted.
  EXPECT_EQ(dest.resolveImpliedType(at(4), {}, emitter), ASTType(i32));
  EXPECT_TRUE(node.requested.empty());
  EXPECT_EQ(dest.resolveImpliedType(at(4), i64, emitter), ASTType(i32));
  EXPECT_THAT(node.requested, ElementsAre(ASTType(i32)));
  // The declared type's place does not hold a result of another type.
  LValue temp =
      dest.getLValueForResult(at(4), ASTType(i64), false, false, emitter);
  EXPECT_NE(temp.getMlirValue(), node.made.getResult());
  EXPECT_EQ(dest.getIndex(), ExprDest::kLValue);
  dest.clear();
}

// Resolving the type alone leaves the variable a `bind`. Taking its place for a result turns it
// into `bound`, and its element type changes from a reference to i64 into i64 itself.
TEST_F(ExprDestTest, ABindVariableBecomesBound) {
  IREmitter emitter(*file, bodyBuilder());
  PlaceNode implied(at(4), /*bind=*/true);
  ExprDest impliedDest(&implied, EC_Assignment);
  // The type a reference binding implies is what its reference refers to.
  EXPECT_EQ(impliedDest.resolveImpliedType(at(4), i64, emitter), ASTType(i64));
  EXPECT_EQ(implied.made.getKind(), VarDeclKind::bind);
  impliedDest.clear();

  PlaceNode node(at(4), /*bind=*/true);
  ExprDest dest(&node, EC_Assignment);
  MLValue place = dest.getMLValueForResult(at(4), ASTType(i64), emitter);
  EXPECT_EQ(place.get(), node.made.getResult());
  EXPECT_EQ(node.made.getKind(), VarDeclKind::bound);
  EXPECT_EQ(elementOf(node.made), i64);
  EXPECT_EQ(dest.getIndex(), ExprDest::kBufferTaken);
  dest.clear();
  EXPECT_TRUE(diags.empty());
}

TEST_F(ExprDestTest, AFailedTargetLeavesTheDestinationUnspecified) {
  IREmitter emitter(*file, bodyBuilder());
  PlaceNode node(at(4), /*bind=*/false, /*fails=*/true);
  ExprDest dest(&node, EC_Assignment);
  // The failure has already consumed the destination, so no clear() follows. The target's own
  // message is the only one.
  EXPECT_FALSE(dest.resolveImpliedType(at(4), i64, emitter));
  EXPECT_FALSE(dest.isSpecified());
  EXPECT_THAT(messagesOnly(), ElementsAre("not a place"));
}

// Resetting still emits the target, but asks for the error type instead of the declared i32, so
// the variable it declares exists with an error type. No diagnostic is added.
TEST_F(ExprDestTest, ResetForErrorDeclaresATargetWithTheErrorType) {
  IREmitter emitter(*file, bodyBuilder());
  PlaceNode node(at(4));
  ExprDest dest(LValueContextualType(&node, ASTType(i32)), EC_Assignment);
  dest.resetForError(emitter);
  EXPECT_FALSE(dest.isSpecified());
  ASSERT_EQ(node.requested.size(), 1u);
  EXPECT_TRUE(node.requested[0].isTypeCheckErrorType());
  EXPECT_TRUE(llvm::isa<TypeCheckErrorType>(elementOf(node.made)));
  EXPECT_TRUE(diags.empty());
}

TEST_F(ExprDestTest, AnOpenContextualTypeThatDoesNotMatchIsLeftAlone) {
  IREmitter emitter(*file, bodyBuilder());
  // The declared type leaves its first parameter open and fixes the second at 3. So <5, 3> fits
  // it, while <5, 4> differs in the fixed parameter.
  auto declared = llvm::cast<StructType>(
      mlir::parseType("!lit.struct<@Pair<#brox.unbound : index, :index 3>, "
                      "!lit.type_signature<index, index>>",
                      &context));
  auto matching =
      mlir::parseType("!lit.struct<@Pair<:index 5, :index 3>>", &context);
  auto other =
      mlir::parseType("!lit.struct<@Pair<:index 5, :index 4>>", &context);
  ASSERT_TRUE(ASTType(declared).hasUnboundParameters());

  PlaceNode node(at(4));
  ExprDest dest(LValueContextualType(&node, ASTType(declared)), EC_Assignment);
  // On a mismatch the answer is the value's own type and the destination keeps its contextual
  // type. Neither this query nor the next emits the target, so a fitting value can still decide
  // the place.
  EXPECT_EQ(dest.resolveImpliedType(at(4), other, emitter), ASTType(other));
  EXPECT_EQ(dest.getIndex(), ExprDest::kContextualType);
  EXPECT_TRUE(node.requested.empty());
  EXPECT_FALSE(dest.getDefinedMLValueIfExists(ASTType(other), emitter));
  EXPECT_EQ(dest.getIndex(), ExprDest::kContextualType);

  // A value that fits the open type gives the place its own type.
  EXPECT_EQ(dest.resolveImpliedType(at(4), matching, emitter),
            ASTType(matching));
  EXPECT_THAT(node.requested, ElementsAre(ASTType(matching)));
  dest.clear();
}

// A constant has no storage, so emitting it as a place fails with a diagnostic at the expression.
// The destination is consumed on failure as well as on success.
TEST_F(ExprDestTest, OnlyAPlaceIsEmittedAsOne) {
  IREmitter emitter(*file, bodyBuilder());
  SyntheticNode constant(
      at(9), AnyValue(PValue(mlir::TypedAttr(mlir::IntegerAttr::get(i64, 1)))));
  ExprDest dest(LValueInitializerType{ASTType(i64)}, EC_Assignment);
  EXPECT_FALSE(emitter.emitExprLValue(&constant, dest));
  EXPECT_FALSE(dest.isSpecified());
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].first, at(9).getPointer());
  EXPECT_EQ(diags[0].second, "expression must be mutable in assignment");

  diags.clear();
  PlaceNode place(at(4));
  ExprDest placeDest(LValueInitializerType{ASTType(i64)}, EC_Assignment);
  // The place comes back as the very variable the node declared, with no temporary in between.
  LValue made = emitter.emitExprLValue(&place, placeDest);
  EXPECT_EQ(made.getMlirValue(), place.made.getResult());
  EXPECT_FALSE(placeDest.isSpecified());
  EXPECT_TRUE(diags.empty());
}

} // namespace
