//===- REPLDiagnosticHandlerTest.cpp - The diagnostics of one REPL parse --===//

#include "RecordingREPLListener.h"

#include "BROX/ZarnTooling/REPLText.h"

#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::detail;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/// One parse of `cell`: the diagnostics are raised in the wrapper buffer
/// through the source manager, with the handler as its callback.
class REPLDiagnosticHandlerTest : public ::testing::Test {
protected:
  // Sets up the texts in the order a parse needs: the user's buffer, its mapper, the wrapper made
  // from it, the wrapper's buffer, and last the handler. It has to run before word() or report().
  void parse(llvm::StringRef cell) {
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(cell, "<cell 1>"), llvm::SMLoc());
    // Locations are plain pointers, so the view must be of the source manager's copy and not of
    // `cell`.
    exprText = sourceMgr.getMemoryBuffer(id)->getBuffer();
    auto &mapper = locMapper.addExprMapper(exprText);
    std::string wrapper =
        wrapExpressionText(mapper, "cell", exprText, {}, false);
    unsigned wrapperId = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(wrapper, "<cell 1> wrapper"),
        llvm::SMLoc());
    wrapperText = sourceMgr.getMemoryBuffer(wrapperId)->getBuffer();
    // The mapper gets the buffer's text, where the diagnostics will point. The local string has
    // the same characters at another address and is gone after this call.
    mapper.setWrapperText(wrapperText);
    handler.emplace(listener, locMapper, exprText);
    // The source manager keeps just the pointer, so the handler must stay in place for as long as
    // anything is reported.
    sourceMgr.setDiagHandler(REPLDiagnosticHandler::handleDiagnostic,
                             &*handler);
  }

  /// The wrapper range of `length` characters at the first `word` of the
  /// statement lines.
  llvm::SMRange word(llvm::StringRef word, size_t length = 0) {
    // Starts behind the header line of the generated body function, so that a short word such as
    // "x" is not found in the frame text above it. A `length` of 0 means the whole word.
    size_t body = wrapperText.find(
        '\n', wrapperText.find("__zarn_repl_expr_body__() raises"));
    size_t at = wrapperText.find(word, body);
    EXPECT_NE(at, llvm::StringRef::npos) << word.str();
    const char *start = wrapperText.data() + at;
    return {
        llvm::SMLoc::getFromPointer(start),
        llvm::SMLoc::getFromPointer(start + (length ? length : word.size()))};
  }

  void report(llvm::SourceMgr::DiagKind kind, llvm::StringRef message,
              llvm::SMRange at, llvm::ArrayRef<llvm::SMFixIt> fixIts = {}) {
    // With a handler installed, PrintMessage passes the diagnostic to it instead of printing.
    sourceMgr.PrintMessage(at.Start, kind, message, at, fixIts);
  }

  llvm::SourceMgr sourceMgr;
  // Declared after the source manager because it is constructed from it.
  REPLLocMapper locMapper{sourceMgr};
  Q::Testing::RecordingREPLListener listener;
  // Optional because it needs the expression's text, which exists only once parse() has run.
  std::optional<REPLDiagnosticHandler> handler;
  llvm::StringRef exprText, wrapperText;
};

TEST_F(REPLDiagnosticHandlerTest, NothingReportedIsSuccess) {
  parse("x = 1");
  EXPECT_TRUE(handler->processDiagnostics());
  // No batch at all is expected, not a batch with nothing in it.
  EXPECT_THAT(listener.messages(), IsEmpty());
  EXPECT_THAT(listener.fixed, IsEmpty());
}

TEST_F(REPLDiagnosticHandlerTest, CollectsMappedDiagnostics) {
  parse("x = y\nz = w\n");
  report(llvm::SourceMgr::DK_Warning, "first", word("y"));
  report(llvm::SourceMgr::DK_Note, "second", word("w"));
  ASSERT_EQ(handler->getDiagnostics().size(), 2u);
  EXPECT_EQ(handler->getDiagnostics()[0].getFilename(), "<cell 1>");
  // Columns count from 0 and lines from 1. "y" is at column 4 of the user's line, without the
  // indentation the wrapper puts before it.
  EXPECT_EQ(handler->getDiagnostics()[0].getColumnNo(), 4);
  EXPECT_EQ(handler->getDiagnostics()[1].getLineNo(), 2);
  EXPECT_TRUE(handler->processDiagnostics());
  // Both arrive in one batch, in the order they were raised.
  EXPECT_THAT(listener.messages(), ElementsAre(ElementsAre("first", "second")));
  EXPECT_THAT(listener.fixed, IsEmpty());
}

TEST_F(REPLDiagnosticHandlerTest, AnErrorWithoutFixItsFails) {
  parse("x = y");
  report(llvm::SourceMgr::DK_Warning, "odd", word("x"));
  report(llvm::SourceMgr::DK_Error, "unknown 'y'", word("y"));
  // The error decides: the test above passes with a warning and a note alone.
  EXPECT_FALSE(handler->processDiagnostics());
  EXPECT_THAT(listener.messages(),
              ElementsAre(ElementsAre("odd", "unknown 'y'")));
  EXPECT_THAT(listener.fixed, IsEmpty());
}

/// A fixed error still failed: the listener gets the corrected text to
/// offer, not a successful parse.
TEST_F(REPLDiagnosticHandlerTest, AFixedErrorReportsTheTextButFails) {
  parse("x = lenght(s)");
  llvm::SMRange name = word("lenght");
  report(llvm::SourceMgr::DK_Error, "unknown 'lenght'", name,
         llvm::SMFixIt(name, "length"));
  EXPECT_FALSE(handler->processDiagnostics());
  EXPECT_THAT(listener.fixed, ElementsAre("x = length(s)"));
}

TEST_F(REPLDiagnosticHandlerTest, AFixedWarningSucceeds) {
  parse("var  x = 1\nprint(x)");
  // Searches for the blanks together with the "x" to find the right place, but covers only the two
  // blanks, so the fix-it leaves the name alone.
  llvm::SMRange blank = word("  x", 2);
  report(llvm::SourceMgr::DK_Warning, "two blanks", blank,
         llvm::SMFixIt(blank, " "));
  EXPECT_TRUE(handler->processDiagnostics());
  EXPECT_THAT(listener.fixed, ElementsAre("var x = 1\nprint(x)"));
}

TEST_F(REPLDiagnosticHandlerTest, AppliesFixItsInOrderKeepingTheRest) {
  parse("a = f(bb, cc) + 1");
  llvm::SMRange first = word("bb"), second = word("cc");
  // Fix-its of both diagnostics are applied in one pass from left to right, and the text between
  // them is copied. Their positions refer to the original text, so it does not matter that "B" is
  // shorter and "CCC" longer than what they replace.
  report(llvm::SourceMgr::DK_Warning, "names", first,
         {llvm::SMFixIt(first, "B"), llvm::SMFixIt(second, "CCC")});
  llvm::SMRange one = word("1");
  report(llvm::SourceMgr::DK_Remark, "literal", one, llvm::SMFixIt(one, "2"));
  EXPECT_TRUE(handler->processDiagnostics());
  EXPECT_THAT(listener.fixed, ElementsAre("a = f(B, CCC) + 2"));
}

TEST_F(REPLDiagnosticHandlerTest, AFixItBeforeThePositionFails) {
  parse("a = bb + cc");
  llvm::SMRange late = word("cc"), early = word("bb");
  report(llvm::SourceMgr::DK_Warning, "late", late, llvm::SMFixIt(late, "C"));
  // "cc" covers offsets 9 to 11, so the text is already done up to 11 when this fix-it asks for
  // offset 4. The whole correction is then given up, including the fix-it that did apply.
  report(llvm::SourceMgr::DK_Warning, "early", early,
         llvm::SMFixIt(early, "B"));
  EXPECT_FALSE(handler->processDiagnostics());
  EXPECT_THAT(listener.fixed, IsEmpty());
}

/// A diagnostic of the generated frame keeps its wrapper locations, so its
/// fix-it lies outside the user's text and cannot apply.
TEST_F(REPLDiagnosticHandlerTest, AFixItOutsideTheExpressionFails) {
  parse("x = 1");
  size_t at = wrapperText.find("__zarn_repl_expr_failed");
  // The range spans the 23 characters of the generated name.
  llvm::SMRange frame(
      llvm::SMLoc::getFromPointer(wrapperText.data() + at),
      llvm::SMLoc::getFromPointer(wrapperText.data() + at + 23));
  report(llvm::SourceMgr::DK_Warning, "unused", frame,
         llvm::SMFixIt(frame, "_"));
  ASSERT_EQ(handler->getDiagnostics()[0].getFixIts().size(), 1u);
  EXPECT_FALSE(handler->processDiagnostics());
  EXPECT_THAT(listener.fixed, IsEmpty());
}

TEST_F(REPLDiagnosticHandlerTest, AFixItAtTheEndInserts) {
  parse("print(x");
  // An empty range replaces nothing and only inserts, here at offset 7 behind "print(x". The
  // source manager still counts a buffer's end pointer as part of that buffer.
  llvm::SMLoc end = llvm::SMLoc::getFromPointer(exprText.end());
  // Raised on the user's own text, as the front end does for a buffer it
  // reads directly.
  sourceMgr.PrintMessage(end, llvm::SourceMgr::DK_Warning, "missing ')'", {},
                         llvm::SMFixIt(llvm::SMRange(end, end), ")"));
  EXPECT_TRUE(handler->processDiagnostics());
  EXPECT_THAT(listener.fixed, ElementsAre("print(x)"));
}

} // namespace
