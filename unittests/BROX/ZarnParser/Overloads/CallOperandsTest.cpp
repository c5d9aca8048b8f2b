//===- CallOperandsTest.cpp - Slot assignment and the optional diagnostic -===//

#include "BROX/ZarnParser/Overloads/CallOperands.h"

#include "FrontEndFixture.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

class CallOperandsTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    // Columns and kinds: the table checks where each report points.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          // Whatever is not a note is labelled an error, so a warning would show up here as
          // "error: " as well.
          const char *kind =
              diag.getKind() == llvm::SourceMgr::DK_Note ? "note: " : "error: ";
          // The handler captures nothing and gets the list through its context pointer. LLVM
          // counts columns from zero, so a report at offset 10 is stored with the prefix "11: ".
          static_cast<std::vector<std::string> *>(out)->push_back(
              (llvm::Twine(diag.getColumnNo() + 1) + ": " + kind +
               diag.getMessage())
                  .str());
        },
        &messages);
  }

  /// A name node at `offset` of the source buffer.
  DeclRefNode *nodeAt(unsigned offset) {
    // The identifier's text is one character inside the source buffer. The node is given nothing
    // else, so that pointer is what fixes its location, and the character itself does not matter
    // to these tests.
    return state->allocPersistent<DeclRefNode>(
        Identifier{llvm::StringRef(at(offset).getPointer(), 1), false});
  }
};

// These three markers share the slot vector with operand indexes. The expectation `{0, D}` reads:
// the first entry takes operand 0, the second falls back to its default.
constexpr int64_t N = PogAssignment::kNoOperand;
constexpr int64_t D = PogAssignment::kUseDefault;
constexpr int64_t V = PogAssignment::kVariadic;

// The member defaults describe a required, non-variadic entry that accepts either a position or a
// keyword, so each helper below states only what differs.
struct Entry {
  const char *name;
  PassingKind kind = PassingKind::pos_or_kw;
  VariadicKind variadic = VariadicKind::not_vararg;
  bool hasDefault = false;
};

Entry posOrKw(const char *name) { return {name}; }
// Takes its entry by value and wraps another helper, as in `withDefault(posOnly("a"))`, so a
// default can be combined with every passing kind.
Entry withDefault(Entry entry) {
  entry.hasDefault = true;
  return entry;
}
Entry posOnly(const char *name) { return {name, PassingKind::pos}; }
Entry kwOnly(const char *name) { return {name, PassingKind::kw}; }
Entry inferred(const char *name) { return {name, PassingKind::inferred}; }
Entry implicit(const char *name) { return {name, PassingKind::implicit}; }
// The variadic helpers keep the ordinary passing kind; only the variadic kind tells them from a
// single entry.
Entry varargs(const char *name) {
  return {name, PassingKind::pos_or_kw, VariadicKind::pos_vararg};
}
Entry pack(const char *name) {
  return {name, PassingKind::pos_or_kw, VariadicKind::pack_vararg};
}
Entry kwargs(const char *name) {
  return {name, PassingKind::pos_or_kw, VariadicKind::kw_vararg};
}

/// A written operand; the n-th stands at column 11 + 10 n.
struct Written {
  // Null for every style but the keyword one. The test turns it into a null attribute, not into an
  // empty name.
  const char *keyword;
  ArgUnpackStyle style;
};

Written plain() { return {nullptr, ArgUnpackStyle::kPositional}; }
Written keyword(const char *name) { return {name, ArgUnpackStyle::kKeyword}; }
Written star() { return {nullptr, ArgUnpackStyle::kPositionalUnpack}; }
Written doubleStar() { return {nullptr, ArgUnpackStyle::kKeywordUnpack}; }

// One row of the table. The three slot lists are compared only when no report is expected, so
// failing rows leave them out.
struct AssignCase {
  const char *what;
  std::vector<Entry> entries;
  std::vector<Written> operands;
  // Changes two things: reports say "parameter" instead of "argument", and an entry left without
  // an operand stays at `N` instead of being reported as missing.
  bool isParamBinding;
  /// The reports, each "column: kind: text"; none means success.
  std::vector<std::string> reports;
  // One element per entry, in signature order: an operand index or one of the markers. Keywords
  // written as b, a for entries a, b therefore give `{1, 0}`.
  std::vector<int64_t> slots = {};
  // Operand indexes gathered by the positional variadic, in written order. With a keyword-only `k`
  // written third of four operands, the variadic holds `{0, 1, 3}` and `k` has slot 2.
  std::vector<size_t> positionalVariadic = {};
  // The same for the keyword variadic; a lone `**` is recorded here by its own index.
  std::vector<size_t> keywordVariadic = {};
};

// The prefix ties this text to an unpack written as operand 0, at column 11.
const char *const kMisplacedUnpack =
    "11: error: unpack is only supported when the callee accepts a variadic; "
    "to forward a runtime pack to a fixed-arity callee, route the call "
    "through a dispatcher whose argument is itself a variadic pack (e.g. "
    "`def shim[Ts: TypeList[Trait=AnyType, ...], //, callee: def(*args: "
    "*Ts) thin](...): callee(*pack)`)";

// Columns identify the culprit: 11, 21 and 31 are operands 0, 1 and 2, while 1 is the call itself,
// used for a missing entry. For entry `a` with operands `x=`, plain, plain, the entry skips the
// keyword and takes operand 1, leaving the positional cursor on operand 2. The report is thus at
// 31, although the keyword at 11 is unmatched too. With a keyword variadic after `a`, operands
// `x=`, plain, `y=` succeed: the slots are `{1, V}` and the variadic gathers `{0, 2}`.
const AssignCase kAssignCases[] = {
    {"nothing to nothing", {}, {}, false, {}},
    {"a positional operand for no entry",
     {},
     {plain()},
     false,
     {"11: error: unexpected argument"}},
    {"a keyword operand for no entry",
     {},
     {keyword("x")},
     false,
     {"11: error: unexpected keyword argument 'x'"}},
    {"positional operands in order",
     {posOrKw("a"), posOrKw("b")},
     {plain(), plain()},
     false,
     {},
     {0, 1}},
    {"keywords in any order",
     {posOrKw("a"), posOrKw("b")},
     {keyword("b"), keyword("a")},
     false,
     {},
     {1, 0}},
    {"a positional operand, then a keyword for the next entry",
     {posOrKw("a"), posOrKw("b")},
     {plain(), keyword("b")},
     false,
     {},
     {0, 1}},
    {"implicit entries take no operand",
     {posOrKw("a"), implicit("self")},
     {plain()},
     false,
     {},
     {0, N}},
    {"an implicit entry leaves the operand under the cursor",
     {posOrKw("a"), implicit("self")},
     {plain(), plain()},
     false,
     {"21: error: unexpected argument"}},
    {"a default fills an entry without operand",
     {posOrKw("a"), withDefault(posOrKw("b"))},
     {plain()},
     false,
     {},
     {0, D}},
    {"a positional-only entry with a default ignores its keyword",
     {withDefault(posOnly("a"))},
     {keyword("a")},
     false,
     {"11: error: unexpected keyword argument 'a'"}},
    {"the first of two keywords of one name is taken",
     {posOrKw("a")},
     {keyword("a"), keyword("a")},
     false,
     {"21: error: unexpected keyword argument 'a'"}},
    {"a positional-or-keyword entry prefers the positional operand",
     {posOrKw("a")},
     {keyword("a"), plain()},
     false,
     {"11: error: unexpected keyword argument 'a'"}},
    {"a keyword-only entry is never filled by position",
     {kwOnly("k")},
     {plain()},
     false,
     {"1: error: missing required argument: 'k'"}},
    {"variadic, then keyword-only",
     {varargs("args"), kwOnly("k")},
     {plain(), plain(), keyword("k"), plain()},
     false,
     {},
     {V, 2},
     {0, 1, 3}},
    {"a variadic leaves stray keywords unexpected",
     {varargs("args")},
     {plain(), keyword("x")},
     false,
     {"21: error: unexpected keyword argument 'x'"}},
    {"a pack gathers positional unpacks",
     {pack("ts")},
     {plain(), star()},
     false,
     {},
     {V},
     {0, 1}},
    {"keyword variadic gathers keywords the cursor passed",
     {posOrKw("a"), kwargs("kw")},
     {keyword("x"), plain(), keyword("y")},
     false,
     {},
     {1, V},
     {},
     {0, 2}},
    {"a lone '**' satisfies a keyword variadic",
     {posOrKw("a"), kwargs("kw")},
     {plain(), doubleStar()},
     false,
     {},
     {0, V},
     {},
     {1}},
    {"a '**' beside a keyword for one keyword variadic",
     {kwargs("kw")},
     {keyword("x"), doubleStar()},
     false,
     {"21: error: combining a '**' unpack with other keyword arguments for "
      "'**kwargs' is not supported",
      "11: note: other keyword argument specified here"}},
    {"two '**' for one keyword variadic",
     {kwargs("kw")},
     {doubleStar(), doubleStar()},
     false,
     {"11: error: combining a '**' unpack with other keyword arguments for "
      "'**kwargs' is not supported",
      "21: note: other keyword argument specified here"}},
    {"a positional unpack for a single entry",
     {posOrKw("a")},
     {star()},
     false,
     {kMisplacedUnpack}},
    {"a missing entry",
     {posOrKw("a"), posOrKw("b")},
     {plain()},
     false,
     {"1: error: missing required argument: 'b'"}},
    {"a missing entry with a '**' somewhere",
     {posOrKw("a"), posOrKw("b")},
     {plain(), doubleStar()},
     false,
     {"21: error: kwargs unpack can only satisfy another kwargs argument, it "
      "can't fulfill 'b'"}},
    {"a missing entry is reported before surplus operands",
     {kwOnly("k")},
     {plain(), plain()},
     false,
     {"1: error: missing required argument: 'k'"}},
    {"the operand under the cursor is unexpected first",
     {posOrKw("a")},
     {keyword("x"), plain(), plain()},
     false,
     {"31: error: unexpected argument"}},
    {"parameters without operand wait for inference",
     {posOrKw("a"), posOrKw("b"), kwOnly("c")},
     {plain()},
     true,
     {},
     {0, N, N}},
    {"a surplus parameter",
     {posOrKw("a")},
     {plain(), plain()},
     true,
     {"21: error: unexpected parameter"}},
    {"a surplus keyword parameter",
     {posOrKw("a")},
     {keyword("z")},
     true,
     {"11: error: unexpected keyword parameter 'z'"}},
    {"an inferred parameter named after positional ones",
     {inferred("T"), posOrKw("n")},
     {plain(), keyword("T")},
     true,
     {},
     {1, 0}},
    {"an inferred parameter is never filled by position",
     {inferred("T"), posOrKw("n")},
     {plain(), plain()},
     true,
     {"21: error: unexpected parameter"}},
};

TEST_F(CallOperandsTest, AssignsOperandsToEntriesOrReportsOneError) {
  for (const AssignCase &row : kAssignCases) {
    SCOPED_TRACE(row.what);
    // All rows share one fixture, so reports of the previous row must go before this one is
    // compared.
    messages.clear();

    llvm::SmallVector<PogMetadataAttr> pogs;
    // A list with a positional variadic records its convention.
    ArgConvention convention = ArgConvention::byref_error;
    for (const Entry &entry : row.entries) {
      // The default's value is irrelevant to the assignment checks; an entry without a default
      // passes a null attribute.
      pogs.push_back(PogMetadataAttr::get(
          name(entry.name), entry.kind, entry.variadic,
          entry.hasDefault ? intValue(0) : mlir::TypedAttr()));
      // A keyword variadic does not count here: a list whose only variadic is `**kwargs` keeps the
      // initial convention.
      if (entry.variadic == VariadicKind::pos_vararg ||
          entry.variadic == VariadicKind::pack_vararg)
        convention = ArgConvention::read;
    }
    PogListAttr list = PogListAttr::get(&context, pogs, {}, convention);

    std::vector<OperandSyntax> operands;
    // Places operand n at offset 10 + 10 n, so index 2 sits at offset 30 and is reported at column
    // 31.
    for (auto [index, written] : llvm::enumerate(row.operands))
      operands.push_back(
          {written.keyword ? name(written.keyword) : mlir::StringAttr(),
           written.style, nodeAt(10 + 10 * index)});

    PogAssignment out;
    unsigned started = 0;
    bool assigned;
    {
      // The fallback location would print as column 41. No row expects that, so a report that
      // forgot to pass its own location would fail the comparison.
      OptionalDiag slot(*state, at(40), /*discard=*/false);
      OptionalDiag::DiagFn diag = slot.getDiag();
      // Counts the errors begun. The slot keeps only the last one, so a second error would
      // silently replace the first and the messages alone could not reveal it.
      auto countingDiag = [&](llvm::SMLoc loc) -> ZarnInflightDiag & {
        ++started;
        return diag(loc);
      };
      // The operands are handed over through a callback by index, and `at(0)` stands for the call,
      // which is where a missing entry is reported.
      assigned = assignToPogs(
          operands.size(), [&](size_t index) { return operands[index]; }, at(0),
          list, row.isParamBinding, out, countingDiag);
    }

    // Valid only after the block above has closed, since destroying the slot is what emits the
    // held error.
    EXPECT_THAT(messages, ElementsAreArray(row.reports));
    if (!row.reports.empty()) {
      EXPECT_FALSE(assigned);
      // A note is attached to its error rather than started through the callback, so the rows with
      // two reports still count one.
      EXPECT_EQ(started, 1u);
      // After a failure the contents of `out` are left unchecked; callers get no promise about
      // them here.
      continue;
    }
    EXPECT_TRUE(assigned);
    EXPECT_EQ(started, 0u);
    EXPECT_THAT(out.slots, ElementsAreArray(row.slots));
    EXPECT_THAT(out.positionalVariadic,
                ElementsAreArray(row.positionalVariadic));
    EXPECT_THAT(out.keywordVariadic, ElementsAreArray(row.keywordVariadic));
  }
}

TEST_F(CallOperandsTest, RecordsOperandsInWrittenOrderWithTheReceiverFirst) {
  const ExprNode *call = nodeAt(0);
  ASTExprAnd<AnyValue> seven{AnyValue(intValue(7)), nodeAt(10)};
  // The receiver has a null value on purpose, to cover how such an operand is printed.
  ASTExprAnd<AnyValue> receiver{AnyValue(), nodeAt(30)};
  // Operands given to the constructor are recorded as positional, ahead of those added later.
  CallOperands operands(CallSyntax::kMethodCall, call,
                        ExprDest(EC_CallArgument), {seven});
  operands.add(name("k"), seven, ArgUnpackStyle::kKeyword);
  operands.add({}, seven, ArgUnpackStyle::kKeywordUnpack);
  // Method-call syntax alone does not imply a receiver; only adding one does.
  EXPECT_FALSE(operands.hasSelfOperand());
  // Added last, yet stored at index 0, which moves the operands already present up by one.
  operands.addSelf(receiver);

  EXPECT_EQ(operands.getSyntax(), CallSyntax::kMethodCall);
  EXPECT_EQ(operands.getExpr(), call);
  EXPECT_EQ(operands.getExprLoc(), at(0));
  EXPECT_TRUE(operands.hasSelfOperand());
  ASSERT_EQ(operands.size(), 4u);
  llvm::ArrayRef<OperandValue> written = operands.getOperands();
  EXPECT_EQ(written[0].value.expr, receiver.expr);
  EXPECT_EQ(written[0].unpackStyle, ArgUnpackStyle::kPositional);
  EXPECT_EQ(written[1].value.ir, seven.ir);
  EXPECT_EQ(written[1].unpackStyle, ArgUnpackStyle::kPositional);
  EXPECT_EQ(written[2].keyword, name("k"));
  EXPECT_EQ(written[3].unpackStyle, ArgUnpackStyle::kKeywordUnpack);
  EXPECT_FALSE(written[3].keyword);

  // The null receiver prints its own line end.
  std::string printed;
  llvm::raw_string_ostream(printed) << operands;
  // The counts go by the presence of a keyword, so the `**` operand is among the positional ones:
  // receiver, 7 and `**` make 3, and `k` makes 1.
  EXPECT_EQ(printed, "CallOperands{ 3 pos args, 1 kw args <HAS SELF OPERAND>\n"
                     "  <NULL IR Value>\n\n"
                     "  7 : i64\n"
                     "  k: 7 : i64\n"
                     "  7 : i64\n"
                     "}");

  CallOperands moved(std::move(operands));
  EXPECT_EQ(moved.size(), 4u);
  EXPECT_TRUE(moved.hasSelfOperand());
  // Moving empties the source and leaves its destination unspecified, so the source can be
  // destroyed without having been emitted into.
  EXPECT_EQ(operands.size(), 0u);
  EXPECT_FALSE(operands.getDest().isSpecified());
}

TEST_F(CallOperandsTest, KeepsWhereTheReceiverWasWrittenAcrossItsRemoval) {
  ASTExprAnd<AnyValue> one{AnyValue(intValue(1)), nodeAt(10)};
  ASTExprAnd<AnyValue> two{AnyValue(intValue(2)), nodeAt(20)};
  CallOperands operands(CallSyntax::kMethodCall, nodeAt(0),
                        ExprDest(EC_CallArgument), {two});
  auto writes = std::make_shared<LaterWrites>();
  writes->unknownWriter = 0;
  // Set before any receiver exists; the list holds the read point until `addSelf` attaches it to
  // the new operand.
  operands.setSelfReadPoint({nullptr, nullptr, writes});
  operands.addSelf(one);
  ASSERT_EQ(operands.size(), 2u);
  EXPECT_EQ(operands.getOperands()[0].readPoint.writes, writes);
  EXPECT_FALSE(operands.getOperands()[1].readPoint);

  // A static candidate is tried without the receiver, which comes back
  // with the place it was written at.
  ASTExprAnd<AnyValue> self = operands.removeSelf();
  EXPECT_EQ(self.expr, one.expr);
  // With the receiver gone, index 0 is the former second operand, which never had a read point.
  EXPECT_FALSE(operands.getOperands()[0].readPoint);
  // The remembered read point travels with the move, so adding the receiver to the new list
  // restores it.
  CallOperands moved(std::move(operands));
  moved.addSelf(self);
  EXPECT_EQ(moved.getOperands()[0].readPoint.writes, writes);
  // The moved-from list accepts a receiver again but no longer knows where it was written.
  operands.addSelf(self);
  EXPECT_FALSE(operands.getOperands()[0].readPoint);
}

TEST_F(CallOperandsTest, FindsTheFirstOperandPassedUnderAKeyword) {
  CallOperands operands(CallSyntax::kMethodCall, nodeAt(0),
                        ExprDest(EC_Subscript));
  EXPECT_EQ(operands.findKwArg(name("value")), nullptr);
  ASTExprAnd<AnyValue> one{AnyValue(intValue(1)), nodeAt(10)};
  ASTExprAnd<AnyValue> two{AnyValue(intValue(2)), nodeAt(20)};
  operands.addSelf(one);
  operands.add({}, one, ArgUnpackStyle::kPositional);
  // Operands without a keyword, the receiver included, are passed over.
  EXPECT_EQ(operands.findKwArg(name("value")), nullptr);

  operands.add(name("value"), two, ArgUnpackStyle::kKeyword);
  operands.add(name("other"), one, ArgUnpackStyle::kKeyword);
  operands.add(name("value"), one, ArgUnpackStyle::kKeyword);
  const OperandValue *found = operands.findKwArg(name("value"));
  ASSERT_NE(found, nullptr);
  // The result is the stored element itself, not a copy. Index 2 follows the receiver and the one
  // positional operand.
  EXPECT_EQ(found, &operands.getOperands()[2]);
  // Two operands are named `value`; the expression shows that the earlier one was found.
  EXPECT_EQ(found->value.expr, two.expr);
  EXPECT_EQ(operands.findKwArg(name("other")), &operands.getOperands()[3]);
  EXPECT_EQ(operands.findKwArg(name("missing")), nullptr);
}

TEST_F(CallOperandsTest, AssignsItsOperandsAndReportsAMissingEntryAtTheCall) {
  PogListAttr list = PogListAttr::get(
      &context, {PogMetadataAttr::get(name("self"), PassingKind::pos_or_kw,
                                      VariadicKind::not_vararg, {}),
                 PogMetadataAttr::get(name("x"), PassingKind::pos_or_kw,
                                      VariadicKind::not_vararg, {}),
                 PogMetadataAttr::get(name("y"), PassingKind::kw,
                                      VariadicKind::not_vararg, {})});
  CallOperands operands(CallSyntax::kMethodCall, nodeAt(0),
                        ExprDest(EC_CallArgument));
  operands.add(name("x"), {AnyValue(intValue(1)), nodeAt(10)},
               ArgUnpackStyle::kKeyword);
  // The receiver is added after `x` but becomes operand 0, so it fills the entry `self` by
  // position.
  operands.addSelf({AnyValue(intValue(2)), nodeAt(20)});

  OptionalDiag slot(*state, at(40), /*discard=*/false);
  OptionalDiag::DiagFn diag = slot.getDiag();
  PogAssignment out;
  EXPECT_FALSE(operands.assignToPogs(
      list, /*isParamBinding=*/false, out,
      [&](llvm::SMLoc loc) -> ZarnInflightDiag & { return diag(loc); }));
  // Taking the error out empties the slot, which the last check of this test depends on.
  std::optional<ZarnInflightDiag> missing = slot.takeDiag();
  // Destroying the taken diagnostic emits it; before this the message list is still empty.
  missing.reset();
  EXPECT_THAT(messages,
              ElementsAre("1: error: missing required argument: 'y'"));

  PogAssignment bound;
  // The same operands now succeed, because a parameter binding leaves `y` open: `self` takes 0,
  // `x` takes 1 and `y` stays at `N`.
  EXPECT_TRUE(operands.assignToPogs(
      list, /*isParamBinding=*/true, bound,
      [&](llvm::SMLoc loc) -> ZarnInflightDiag & { return diag(loc); }));
  EXPECT_THAT(bound.slots, ElementsAre(0, 1, N));
  EXPECT_FALSE(slot.hasErrorEmitted());
}

TEST_F(CallOperandsTest, OptionalDiagKeepsOnlyTheLastError) {
  {
    OptionalDiag slot(*state, at(5), /*discard=*/false);
    EXPECT_FALSE(slot.hasErrorEmitted());
    OptionalDiag::DiagFn diag = slot.getDiag();
    diag(at(20)) << "first";
    // Without a location the slot's own is used: `at(5)`, hence column 6 in the expected report.
    // Starting this error also drops "first".
    diag(std::nullopt) << "second";
    EXPECT_TRUE(slot.hasErrorEmitted());
    EXPECT_THAT(messages, IsEmpty());
  }
  EXPECT_THAT(messages, ElementsAre("6: error: second"));
}

TEST_F(CallOperandsTest, OptionalDiagThatDiscardsReportsNothing) {
  {
    OptionalDiag slot(*state, at(5), /*discard=*/true);
    ZarnInflightDiag &diag = slot.getDiag()(at(20));
    diag << "dropped";
    diag.attachNote(at(30)) << "with its note";
    // A discarding slot still remembers that an error occurred, so callers can test for failure
    // without anything being printed.
    EXPECT_TRUE(slot.hasErrorEmitted());
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(CallOperandsTest, OptionalDiagHandsOverTheErrorItHolds) {
  std::optional<ZarnInflightDiag> kept;
  {
    OptionalDiag slot(*state, at(5), /*discard=*/true);
    // Taking from a slot that holds no error is allowed and yields nothing.
    EXPECT_FALSE(slot.takeDiag().has_value());
    slot.getDiag()(at(20)) << "kept";
    // Discarding applies only to what the slot still holds when it dies. An error taken out
    // beforehand survives and is reported normally.
    kept = slot.takeDiag();
    EXPECT_FALSE(slot.hasErrorEmitted());
  }
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(kept.has_value());
  *kept << " for later";
  // The diagnostic could still be extended up to here; the reset emits the joined text at column
  // 21, from `at(20)`.
  kept.reset();
  EXPECT_THAT(messages, ElementsAre("21: error: kept for later"));
}

TEST(CallSyntaxTest, PrintsItsNames) {
  // The position in this table is the numeric value of the enumerator, so reordering or inserting
  // enumerators requires the same change here.
  const char *const names[] = {
      "param_bindings",    "direct_call",    "indirect_call",
      "method_call",       "type_call",      "operator",
      "reversed_operator", "subscript",      "attribute",
      "implicit_convert",  "implicit_copy",  "implicit_move",
      "destructor",        "tuple_get_item", "method_call_synthetic"};
  for (auto [value, expected] : llvm::enumerate(names)) {
    auto syntax = static_cast<CallSyntax>(value);
    EXPECT_EQ(getCallSyntaxName(syntax), expected);
    std::string printed;
    llvm::raw_string_ostream(printed) << syntax;
    EXPECT_EQ(printed, expected);
  }
}

using CallOperandsDeathTest = CallOperandsTest;

TEST_F(CallOperandsDeathTest, AKeywordGoesWithTheKeywordStyleOnly) {
  CallOperands operands(CallSyntax::kDirectCall, nodeAt(0),
                        ExprDest(EC_CallArgument));
  ASTExprAnd<AnyValue> value{AnyValue(intValue(1)), nodeAt(10)};
  // A death assertion runs its statement in a child process, so the list in this process stays
  // unchanged and the later checks start from an empty one.
  EXPECT_DEATH(operands.add(name("k"), value, ArgUnpackStyle::kPositional),
               "Keyword is present iff keyword argument");
  EXPECT_DEATH(operands.add({}, value, ArgUnpackStyle::kKeyword),
               "Keyword is present iff keyword argument");
  // Runs in the test process itself, so that the next statement adds a second receiver.
  operands.addSelf(value);
  EXPECT_DEATH(operands.addSelf(value),
               "Cannot add a self when one is already present");
}

TEST_F(CallOperandsDeathTest, ANullKeywordIsNeverLookedUp) {
  CallOperands operands(CallSyntax::kMethodCall, nodeAt(0),
                        ExprDest(EC_Subscript));
  // Positional operands carry a null keyword themselves, so a null key could not name one
  // particular operand.
  EXPECT_DEATH(operands.findKwArg(mlir::StringAttr()),
               "cannot look up null keyword");
}

TEST_F(CallOperandsDeathTest, ItsDestinationMustHaveBeenEmittedInto) {
  ASTType i64(mlir::IntegerType::get(&context, 64));
  // A destination given a type is specified and must be consumed before it is destroyed; this
  // temporary list dies with it still pending.
  EXPECT_DEATH(CallOperands(CallSyntax::kDirectCall, nodeAt(0),
                            ExprDest(i64, EC_CallArgument)),
               "ExprDest destroyed without being emitted into");
  CallOperands delivered(CallSyntax::kDirectCall, nodeAt(0),
                         ExprDest(i64, EC_CallArgument));
  // Clearing the destination settles it, so the list can be destroyed at the end of the test
  // without aborting.
  delivered.getDest().clear();
}

TEST(CallSyntaxDeathTest, AValueOutsideTheTableIsABrokenInvariant) {
  // The names cover the values 0 to 14, which makes 15 the first one outside the table.
  EXPECT_DEATH(getCallSyntaxName(static_cast<CallSyntax>(15)),
               "unknown CallSyntax");
}

} // namespace
