//===- ZarnDiagsTest.cpp - Recorded values and their notes ----------------===//

#include "BROX/ZarnParser/State/ZarnDiags.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITAttrs.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using ::testing::ElementsAre;

namespace {

// Tests stream values into a diagnostic and compare what the source manager's handler collected in
// `messages`. A diagnostic is reported when it is destroyed, so a test that keeps one in a
// variable closes a block around it before reading `messages`; an unnamed one is reported at the
// end of its statement.
class ZarnDiagsTest : public Q::Testing::DialectTestFixture {
protected:
  ZarnDiagsTest() {
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy("first second third\n", "t.zarn"),
        {});
    // The handler is a plain function pointer, so the lambda captures nothing and gets the vector
    // through its `void *` argument. SMDiagnostic counts columns from zero; adding one makes a
    // diagnostic raised at `at(7)` read "7: ...".
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          const char *kind =
              diag.getKind() == llvm::SourceMgr::DK_Note ? "note: " : "error: ";
          static_cast<std::vector<std::string> *>(out)->push_back(
              (llvm::Twine(diag.getColumnNo() + 1) + ": " + kind +
               diag.getMessage())
                  .str());
        },
        &messages);
    ParserConfig config;
    config.context = &context;
    state = std::make_unique<SharedState>(sourceMgr, config);
  }

  // Columns count from one: `at(1)` is the start of "first" and `at(7)` the start of "second".
  // Nothing checks the range, so the column must lie within the buffer's one line.
  llvm::SMLoc at(unsigned column) {
    const char *start =
        sourceMgr.getMemoryBuffer(sourceMgr.getMainFileID())->getBufferStart();
    return llvm::SMLoc::getFromPointer(start + column - 1);
  }
  // Wraps a signature such as "(i32) -> !brox.none" in a generator type without parameters. The
  // concatenation is a Twine over temporaries, which is why `.str()` is called inside the same
  // expression.
  mlir::Type fn(llvm::StringRef signature) {
    return parseType(("!brox.generator<<>!lit.fn<" + signature +
                      "> metadata #brox.pog_list<[]>>")
                         .str());
  }
  // Tests measure this text to make sure their types lie on the intended side of 30 characters,
  // the length that decides here whether a difference note appears.
  std::string text(ASTType type) {
    return ASTType::getParamAsString(type.getPValue(), state.get());
  }

  llvm::SourceMgr sourceMgr;
  std::unique_ptr<SharedState> state;
  std::vector<std::string> messages;
};

TEST_F(ZarnDiagsTest, ValuesPrintInQuotesAndAreRecorded) {
  mlir::Type foo = parseType("!lit.struct<@Foo>");
  {
    ZarnInflightDiag diag = state->emitError(at(1), "mismatch of ");
    // The null type prints as a marker without quotes and is not recorded, so two streamed values
    // leave one record.
    diag << ASTType(foo) << " and " << ASTType();
    ASSERT_EQ(diag.getEmittedParams().size(), 1u);
    EXPECT_EQ(diag.getEmittedParams()[0].value, ASTType(foo).getPValue());
    // A value streamed straight into the error takes the error's own location; one streamed into a
    // note takes the note's.
    EXPECT_EQ(diag.getEmittedParams()[0].loc, diag.getPrimaryLoc());
  }
  EXPECT_THAT(messages, ElementsAre("1: error: mismatch of 'Foo' and "
                                    "<<NULL TYPE>>"));
}

TEST_F(ZarnDiagsTest, PlainDiagnosticsOfTheEngineRecordNothing) {
  mlir::Type foo = parseType("!lit.struct<@Foo>");
  // A sugar value with two sides: it prints as MyFoo, and the last operand, the value of Foo, is
  // what it stands for.
  mlir::TypedAttr alias =
      SugarAttr::getAlias(ParamDeclRefAttr::get("MyFoo", MetaType::get(foo)),
                          ASTType(foo).getPValue());
  {
    // The qualified call picks the base class's function, which returns a Q::InflightDiag instead
    // of a ZarnInflightDiag.
    Q::InflightDiag plain = state->Q::Diags::emitError(at(1), "plain ");
    plain << alias << " " << ASTType(foo);
  }
  // The text is there; no alias note, since nothing was recorded.
  EXPECT_THAT(messages, ElementsAre("1: error: plain 'MyFoo' 'Foo'"));
}

TEST_F(ZarnDiagsTest, AliasNotes) {
  mlir::Type foo = parseType("!lit.struct<@Foo>");
  mlir::TypedAttr alias =
      SugarAttr::getAlias(ParamDeclRefAttr::get("MyFoo", MetaType::get(foo)),
                          ASTType(foo).getPValue());
  // The temporary dies at the semicolon, so the notes are already in `messages` on the next line.
  // The alias is streamed twice but explained once.
  state->emitError(at(1), "see ") << alias << " and " << alias;
  EXPECT_THAT(messages, ElementsAre("1: error: see 'MyFoo' and 'MyFoo'",
                                    "1: note: 'MyFoo' is aka 'Foo'"));
  messages.clear();
  // An alias and what it stands for are the same value: no difference
  // note, only what the alias means.
  state->emitError(at(1), "see ") << alias << " and " << ASTType(foo);
  EXPECT_THAT(messages, ElementsAre("1: error: see 'MyFoo' and 'Foo'",
                                    "1: note: 'MyFoo' is aka 'Foo'"));
  messages.clear();
  // An alias that prints like its expansion explains nothing.
  mlir::TypedAttr same =
      SugarAttr::getAlias(ParamDeclRefAttr::get("Foo", MetaType::get(foo)),
                          ASTType(foo).getPValue());
  state->emitError(at(1), "see ") << same;
  EXPECT_THAT(messages, ElementsAre("1: error: see 'Foo'"));
}

TEST_F(ZarnDiagsTest, DifferencesInsideFunctionTypes) {
  // `path` is how the note names the place of the difference: a named argument by its name, an
  // unnamed one by its zero-based index, so that the second of two gives ".arg1", and the
  // byref_result argument as "result type".
  struct Case {
    const char *lhs, *rhs, *path;
  } cases[] = {
      {"(\"x\": i32, \"yy\": i64) -> !brox.none",
       "(\"x\": i64, \"yy\": i64) -> !brox.none", ".x"},
      {"(i32, i32) -> !brox.none", "(i32, i64) -> !brox.none", ".arg1"},
      {"(\"count\": i32, !lit.ref<i32, mut #lit.any.origin> byref_result) "
       "-> ()",
       "(\"count\": i32, !lit.ref<i64, mut #lit.any.origin> byref_result) "
       "-> ()",
       "result type"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lhs);
    messages.clear();
    ASTType lhs = fn(c.lhs), rhs = fn(c.rhs);
    // Shorter types get no difference note, so a row that printed in 30 characters or fewer would
    // test nothing about paths.
    ASSERT_GT(text(lhs).size(), 30u);
    state->emitError(at(1), "expected ") << lhs << ", got " << rhs;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], std::string("1: note: ") + c.path +
                               " of the first type is '__mlir_type.i32' but "
                               "the second type is '__mlir_type.i64'");
  }
}

TEST_F(ZarnDiagsTest, ShortValuesGetNoDifferenceNote) {
  ASTType lhs = fn("(!brox.none) -> !brox.none");
  ASTType rhs = fn("(!lit.struct<@A>) -> !brox.none");
  // The argument types do differ, so it is the short printed form that keeps the note away.
  ASSERT_LE(text(lhs).size(), 30u);
  state->emitError(at(1), "expected ") << lhs << ", got " << rhs;
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ZarnDiagsTest, ConsecutivePairsOnly) {
  ASTType a = fn("(\"x\": i32, \"yy\": i64) -> !brox.none");
  ASTType b = fn("(\"x\": i32, \"yy\": i32) -> !brox.none");
  ASTType c = fn("(\"x\": i64, \"yy\": i32) -> !brox.none");
  state->emitError(at(1), "three ") << a << b << c;
  // (a, b) part at yy, (b, c) at x; (a, c) is not compared.
  ASSERT_EQ(messages.size(), 3u);
  // Notes follow the order of the pairs, so the yy difference of the first pair comes before the x
  // difference of the second.
  EXPECT_THAT(messages[1], ::testing::StartsWith("1: note: .yy of the first"));
  EXPECT_THAT(messages[2], ::testing::StartsWith("1: note: .x of the first"));
}

TEST_F(ZarnDiagsTest, DifferenceNotesStandAtTheSecondValue) {
  ASTType a = fn("(\"x\": i32, \"yy\": i64) -> !brox.none");
  ASTType b = fn("(\"x\": i64, \"yy\": i64) -> !brox.none");
  {
    ZarnInflightDiag diag = state->emitError(at(1), "expected ");
    diag << a;
    // The pair spans two messages: `a` was recorded at column 1 with the error, `b` at column 7
    // with this note. The difference note comes after the "found" note, hence the third message,
    // and takes the place of `b`.
    diag.attachNote(at(7)) << "found " << b;
  }
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_THAT(messages[2], ::testing::StartsWith("7: note: .x of the first"));
}

TEST_F(ZarnDiagsTest, ReferenceOrigins) {
  mlir::Type longName = parseType("!lit.struct<@AStructWithAVeryLongName>");
  auto mut = OriginType::get(&context, true);
  auto imm = OriginType::get(&context, false);
  mlir::TypedAttr x = ParamDeclRefAttr::get("x", mut);
  mlir::TypedAttr y = ParamDeclRefAttr::get("y", mut);
  ASTType lhs = RefType::get(longName, x, 0u);
  ASTType rhs = RefType::get(longName, y, 0u);
  ASSERT_GT(text(lhs).size(), 30u);
  state->emitError(at(1), "refs ") << lhs << rhs;
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "1: note: .origin of the first value is '" +
                             ASTType::getOriginAsString(x, state.get()) +
                             "' but the second value is '" +
                             ASTType::getOriginAsString(y, state.get()) + "'");

  // Implicit origins at the same position correspond: the element types are
  // what differs, at the top of the element, so no note names a path.
  messages.clear();
  mlir::Type otherName = parseType("!lit.struct<@AnotherVeryLongStructName>");
  ASTType first =
      RefType::get(longName, ImplicitOriginRefAttr::get(0, 0, mut), 0u);
  // Both origins have position (0, 0) but differ in mutability, and that difference brings no note
  // either.
  ASTType second =
      RefType::get(otherName, ImplicitOriginRefAttr::get(0, 0, imm), 0u);
  state->emitError(at(1), "refs ") << first << second;
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ZarnDiagsTest, UnfoldedExpressions) {
  // A reference to a parameter with no value, so a condition on it cannot be decided and stays an
  // expression.
  mlir::TypedAttr c =
      ParamDeclRefAttr::get("c", parseType("!brox.scalar<bool>"));
  auto typeOf = [&](llvm::StringRef text) {
    return ASTType(parseType(text)).getPValue();
  };
  auto choice = [&](llvm::StringRef otherwise) {
    mlir::TypedAttr i32 = typeOf("i32"), other = typeOf(otherwise);
    return ParamType::get(ParamOperatorAttr::getUniqued(
        &context, POC::cond, {c, i32, other}, i32.getType()));
  };
  // Replaces the type of the argument x and keeps yy, the results and the generator around them.
  // The names survive the replacement, which is what lets the note say ".x".
  auto withArgument = [&](mlir::Type type) -> ASTType {
    auto generator = llvm::cast<GeneratorType>(
        fn("(\"x\": i32, \"yy\": i64) -> !brox.none"));
    auto body = llvm::cast<FuncType>(generator.getBody());
    mlir::Type arguments[] = {type, body.getArguments()[1]};
    auto values =
        mlir::FunctionType::get(&context, arguments, body.getResults());
    return generator.getWithBody(body.getWithValuesReplaced(values));
  };
  ASTType lhs = withArgument(choice("i64")), rhs = withArgument(choice("i16"));
  // Guards the setup: if the two were equal in canonical form, there would be no difference to
  // report.
  ASSERT_FALSE(lhs.isEqualCanon(rhs));
  state->emitError(at(1), "expected ") << lhs << ", got " << rhs;
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_THAT(messages[1],
              ::testing::StartsWith("1: note: .x of the first type is '"));
  EXPECT_EQ(messages[2], "1: note: types parameters include unfolded "
                         "expression at parser time; try rebinding to a "
                         "consistent type?");
}

TEST_F(ZarnDiagsTest, MergedDiagnosticsKeepTheirValues) {
  mlir::Type foo = parseType("!lit.struct<@Foo>");
  mlir::TypedAttr alias =
      SugarAttr::getAlias(ParamDeclRefAttr::get("MyFoo", MetaType::get(foo)),
                          ASTType(foo).getPValue());
  {
    ZarnInflightDiag outer = state->emitError(at(1), "outer ");
    ZarnInflightDiag inner = state->emitError(at(7), "inner ");
    inner << alias;
    ASSERT_EQ(inner.getEmittedParams().size(), 1u);
    // The merge appends the inner text to the outer message and takes the recorded values along.
    // `inner` then reports nothing of its own when it is destroyed, so one error comes out.
    outer << std::move(inner);
    EXPECT_EQ(outer.getEmittedParams().size(), 1u);
  }
  // The value keeps the place it was streamed at.
  EXPECT_THAT(messages, ElementsAre("1: error: outer inner 'MyFoo'",
                                    "7: note: 'MyFoo' is aka 'Foo'"));
}

TEST_F(ZarnDiagsTest, NotesWithoutEngine) {
  mlir::Location loc = mlir::UnknownLoc::get(&context);
  // A diagnostic with a null engine has nowhere to report to. The message count stays at one
  // through both attachNote calls below, while the recorded value is carried along.
  ZarnInflightDiag diag(Q::InflightDiag(loc, nullptr, false));
  diag.recordParam(
      {loc, ASTType(parseType("!lit.struct<@Foo>")).getPValue(), nullptr});
  ZarnInflightDiag moved = std::move(diag).attachNote(at(1));
  EXPECT_EQ(moved.getMessages().size(), 1u);
  EXPECT_EQ(moved.getEmittedParams().size(), 1u);
  ZarnInflightDiag valued =
      std::move(moved).attachNote(loc, ASTType(parseType("i32")).getPValue());
  EXPECT_EQ(valued.getMessages().size(), 1u);
}

TEST_F(ZarnDiagsTest, NotesWithAValueOutsideTheSource) {
  mlir::TypedAttr value = ASTType(parseType("!lit.struct<@Foo>")).getPValue();
  ZarnInflightDiag diag = state->emitError(at(1), "error");
  // No buffer of the source manager is named "elsewhere", so there is no source line to show and
  // the printed value becomes the custom line. The location at column 7 below lies in the buffer
  // and leaves that line empty.
  diag.attachNote(mlir::FileLineColLoc::get(&context, "elsewhere", 3, 4),
                  value);
  ASSERT_EQ(diag.getMessages().size(), 2u);
  EXPECT_EQ(diag.getMessages()[1].customLineText, "Foo");
  diag.attachNote(state->translateLocation(at(7)), value);
  ASSERT_EQ(diag.getMessages().size(), 3u);
  EXPECT_EQ(diag.getMessages()[2].customLineText, "");
  // Drops the diagnostic: the test inspects the messages it built and wants none reported.
  diag.abandon();
}

} // namespace
