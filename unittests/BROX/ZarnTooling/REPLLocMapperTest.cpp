//===- REPLLocMapperTest.cpp - Locations between user and wrapper text ----===//

#include "BROX/ZarnTooling/REPLLocMapper.h"
#include "BROX/ZarnTooling/REPLText.h"

#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::detail;

namespace {

/// A user buffer and its wrapper, both in one source manager, as a REPL
/// parse leaves them.
class REPLLocMapperTest : public ::testing::Test {
protected:
  REPLLocMapperTest() : locMapper(sourceMgr) {}

  /// Adds `cell` as a buffer named `name` and wraps the part of it that
  /// starts at `offset`.
  REPLLocMapper::ExprLocMapper &parse(llvm::StringRef cell,
                                      llvm::StringRef name, size_t offset = 0) {
    // Leaves the same state as a real parse and can be called repeatedly. Each call registers one
    // more expression and points exprText and wrapperText at the newest, so a test that needs
    // older texts must copy the views first.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(cell, name), llvm::SMLoc());
    // Dropping the front makes the expression a tail of its buffer, while line numbers still count
    // from the buffer's start.
    exprText = sourceMgr.getMemoryBuffer(id)->getBuffer().drop_front(offset);
    REPLLocMapper::ExprLocMapper &mapper = locMapper.addExprMapper(exprText);
    std::string wrapper =
        wrapExpressionText(mapper, "cell", exprText, {}, false);
    unsigned wrapperId = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(wrapper, name.str() + " wrapper"),
        llvm::SMLoc());
    wrapperText = sourceMgr.getMemoryBuffer(wrapperId)->getBuffer();
    // Must be the buffer's own characters, since lookups compare addresses and the local string
    // ends with this call.
    mapper.setWrapperText(wrapperText);
    return mapper;
  }

  // Finds the first match in the whole wrapper, generated frame included. Callers therefore put
  // the four blanks of indentation in the needle and skip them with `plus`.
  llvm::SMLoc inWrapper(llvm::StringRef needle, size_t plus = 0) {
    size_t at = wrapperText.find(needle);
    EXPECT_NE(at, llvm::StringRef::npos) << needle.str();
    return llvm::SMLoc::getFromPointer(wrapperText.data() + at + plus);
  }
  // The counterpart in the user's text of the latest parse, where no indentation is added.
  llvm::SMLoc inExpr(llvm::StringRef needle, size_t plus = 0) {
    size_t at = exprText.find(needle);
    EXPECT_NE(at, llvm::StringRef::npos) << needle.str();
    return llvm::SMLoc::getFromPointer(exprText.data() + at + plus);
  }

  llvm::SourceMgr sourceMgr;
  REPLLocMapper locMapper;
  llvm::StringRef exprText, wrapperText;
};

TEST_F(REPLLocMapperTest, MapsLocationsBothWays) {
  auto &mapper = parse("x = 1\nimport math\n", "<cell 1>");
  // Skipping four blanks lands on the "x", the first character that comes from the user.
  EXPECT_EQ(mapper.mapLocation(inWrapper("    x = 1", 4)), inExpr("x = 1"));
  EXPECT_EQ(mapper.mapLocation(inExpr("x = 1", 4)), inWrapper("x = 1", 4));
  // The needle starts at the line break, which shows that the import stands unindented in the
  // wrapper, unlike the assignment.
  EXPECT_EQ(mapper.mapLocation(inWrapper("\nimport math", 1)),
            inExpr("import math"));
  // The line's end maps to the line's end.
  EXPECT_EQ(mapper.mapLocation(inWrapper("import math", 11)),
            inExpr("import math", 11));
  // Generated text and foreign locations do not map.
  EXPECT_FALSE(mapper.mapLocation(inWrapper("    x = 1")).isValid());
  EXPECT_FALSE(
      mapper.mapLocation(inWrapper("__zarn_repl_expr_impl__")).isValid());
  EXPECT_FALSE(mapper.mapLocation(llvm::SMLoc()).isValid());
  // The same characters at another address: a location is matched by where it points, not by what
  // it reads.
  std::string other = "x = 1";
  EXPECT_FALSE(
      mapper.mapLocation(llvm::SMLoc::getFromPointer(other.data())).isValid());
}

TEST_F(REPLLocMapperTest, UnsetWrapperMapsNothing) {
  llvm::StringRef text = "x = 1";
  // Built by itself and never given a wrapper text, so a location in the user's text has no
  // address to map to, although the wrapper was generated.
  REPLLocMapper::ExprLocMapper mapper(text);
  (void)wrapExpressionText(mapper, "cell", text, {}, false);
  EXPECT_FALSE(
      mapper.mapLocation(llvm::SMLoc::getFromPointer(text.data())).isValid());
}

TEST_F(REPLLocMapperTest, OlderExpressionsKeepMapping) {
  parse("a = 1", "<cell 1>");
  // Saved because the next parse() overwrites both members.
  llvm::StringRef firstWrapper = wrapperText;
  llvm::StringRef firstExpr = exprText;
  parse("b = 2", "<cell 2>");
  size_t a = firstWrapper.find("    a = 1") + 4;
  // Asks the mapper of all expressions, which must first find the one that owns the location.
  EXPECT_EQ(locMapper.mapLocation(
                llvm::SMLoc::getFromPointer(firstWrapper.data() + a)),
            llvm::SMLoc::getFromPointer(firstExpr.data()));
  EXPECT_EQ(locMapper.mapLocation(inWrapper("    b = 2", 4)), inExpr("b = 2"));

  // A diagnostic in the older wrapper names the older cell.
  llvm::SMDiagnostic diag = sourceMgr.GetMessage(
      llvm::SMLoc::getFromPointer(firstWrapper.data() + a + 4),
      llvm::SourceMgr::DK_Error, "unknown 'a'");
  ASSERT_EQ(diag.getFilename(), "<cell 1> wrapper");
  llvm::SMDiagnostic mapped = locMapper.mapDiagnostic(diag);
  EXPECT_EQ(mapped.getFilename(), "<cell 1>");
  EXPECT_EQ(mapped.getColumnNo(), 4);
  EXPECT_EQ(mapped.getLineContents(), "a = 1");
}

// Each of many expressions maps its own texts, whichever order the
// lookups come in, including a wrapper set after a lookup; a location in
// no expression's text maps nowhere.
TEST_F(REPLLocMapperTest, ManyExpressionsEachMapTheirOwnTexts) {
  struct Parsed {
    llvm::StringRef expr, wrapper;
  };
  std::vector<Parsed> parsed;
  for (int i = 0; i < 200; ++i) {
    // All the cells share one name, so only addresses can tell them apart.
    parse("v" + std::to_string(i) + " = " + std::to_string(i), "<cell>");
    parsed.push_back({exprText, wrapperText});
  }
  // Tests one expression in both directions: the first character of its line in the wrapper must
  // lead to the start of the user's text, and the user's second character to the one behind it in
  // the wrapper.
  auto check = [&](const Parsed &p) {
    size_t body = p.wrapper.find("    " + p.expr.str()) + 4;
    llvm::SMLoc inBody = llvm::SMLoc::getFromPointer(p.wrapper.data() + body);
    llvm::SMLoc inUser = llvm::SMLoc::getFromPointer(p.expr.data() + 1);
    EXPECT_EQ(locMapper.mapLocation(inBody),
              llvm::SMLoc::getFromPointer(p.expr.data()))
        << p.expr.str();
    EXPECT_EQ(locMapper.mapLocation(inUser),
              llvm::SMLoc::getFromPointer(p.wrapper.data() + body + 1))
        << p.expr.str();
  };
  // Goes from the newest to the oldest. The comparison comes before the decrement, so the body
  // sees 199 down to 0 and the unsigned index does not wrap inside it.
  for (size_t i = parsed.size(); i-- > 0;)
    check(parsed[i]);

  // A lookup between an expression and its wrapper text.
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("late = 1", "<late>"),
      llvm::SMLoc());
  llvm::StringRef late = sourceMgr.getMemoryBuffer(id)->getBuffer();
  REPLLocMapper::ExprLocMapper &mapper = locMapper.addExprMapper(late);
  std::string wrapper = wrapExpressionText(mapper, "cell", late, {}, false);
  // The expression is registered but has no wrapper text yet, so this lookup must fail, and it
  // must not settle the answer for later ones.
  EXPECT_FALSE(locMapper.mapLocation(llvm::SMLoc::getFromPointer(late.data()))
                   .isValid());
  unsigned wrapperId = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(wrapper, "<late> wrapper"),
      llvm::SMLoc());
  // From here on lookups must find the expression, even though one has already missed it.
  mapper.setWrapperText(sourceMgr.getMemoryBuffer(wrapperId)->getBuffer());
  check({late, mapper.getWrapperText()});
  check(parsed.front());

  // Reads exactly like the first expression, but lies in none of the registered texts.
  std::string elsewhere = "v0 = 0";
  EXPECT_FALSE(
      locMapper.mapLocation(llvm::SMLoc::getFromPointer(elsewhere.data()))
          .isValid());
}

// Two expressions over the same text: the older one answers.
TEST_F(REPLLocMapperTest, TheOldestOfTwoExpressionsOverOneTextMaps) {
  parse("shared = 1\nx = 2\n", "<cell>");
  llvm::StringRef text = exprText, firstWrapper = wrapperText;
  // Registered directly over the first expression's characters. Another parse() would copy them to
  // a new address, and the two would no longer compete.
  REPLLocMapper::ExprLocMapper &second = locMapper.addExprMapper(text);
  // The added line makes the second wrapper differ from the first one.
  std::string wrapper =
      "# another frame\n" + wrapExpressionText(second, "cell", text, {}, false);
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(wrapper, "<cell> again"),
      llvm::SMLoc());
  second.setWrapperText(sourceMgr.getMemoryBuffer(id)->getBuffer());
  llvm::SMLoc mapped =
      locMapper.mapLocation(llvm::SMLoc::getFromPointer(text.data()));
  ASSERT_TRUE(mapped.isValid());
  // Only asks which wrapper the answer lies in, not at what offset.
  EXPECT_GE(mapped.getPointer(), firstWrapper.begin());
  EXPECT_LT(mapped.getPointer(), firstWrapper.end());
}

TEST_F(REPLLocMapperTest, MapsRanges) {
  parse("foo = bar\n", "<cell 1>");
  llvm::SMLoc start = inWrapper("    foo", 4);
  // The end is exclusive: three characters on from the start is the blank behind "foo".
  llvm::SMRange mapped = locMapper.mapRange(
      {start, llvm::SMLoc::getFromPointer(start.getPointer() + 3)});
  EXPECT_EQ(mapped.Start, inExpr("foo"));
  EXPECT_EQ(mapped.End, inExpr("foo", 3));

  // An end just past the line's mapped end goes through the character
  // before it.
  llvm::SMLoc lineEnd = inWrapper("foo = bar\n", 10);
  mapped = locMapper.mapRange({start, lineEnd});
  EXPECT_EQ(mapped.Start, inExpr("foo"));
  EXPECT_EQ(mapped.End, inExpr("foo = bar", 10));

  // Ranges with an end or a start in generated text do not map.
  EXPECT_FALSE(locMapper.mapRange({start, inWrapper("    pass", 2)}).isValid());
  // Starts in the indentation and ends inside "foo", so a valid end does not make up for a start
  // that cannot be mapped.
  EXPECT_FALSE(
      locMapper.mapRange({inWrapper("    foo"), inWrapper("    foo", 6)})
          .isValid());
  EXPECT_FALSE(locMapper.mapRange({}).isValid());
}

TEST_F(REPLLocMapperTest, MovesADiagnosticOnABodyLine) {
  parse("foo = bar + 1\n", "<cell 1>");
  llvm::SMLoc loc = inWrapper("    foo", 4);
  // "bar" is at columns 10 to 13 of the wrapper line and, without the four blanks, at 6 to 9 of
  // the user's.
  llvm::SMRange word(inWrapper("bar"), inWrapper("bar", 3));
  llvm::SMDiagnostic diag = sourceMgr.GetMessage(
      loc, llvm::SourceMgr::DK_Error, "use of unknown name 'bar'", word,
      llvm::SMFixIt(word, "baz"));
  ASSERT_EQ(diag.getColumnNo(), 4);
  ASSERT_EQ(diag.getFilename(), "<cell 1> wrapper");

  llvm::SMDiagnostic mapped = locMapper.mapDiagnostic(diag);
  EXPECT_EQ(mapped.getFilename(), "<cell 1>");
  EXPECT_EQ(mapped.getLineNo(), 1);
  EXPECT_EQ(mapped.getColumnNo(), 0);
  EXPECT_EQ(mapped.getLoc(), inExpr("foo"));
  EXPECT_EQ(mapped.getKind(), llvm::SourceMgr::DK_Error);
  EXPECT_EQ(mapped.getMessage(), "use of unknown name 'bar'");
  // The shown line is the user's, so the columns above and the ranges below fit it.
  EXPECT_EQ(mapped.getLineContents(), "foo = bar + 1");
  ASSERT_EQ(mapped.getRanges().size(), 1u);
  EXPECT_EQ(mapped.getRanges()[0], std::make_pair(6u, 9u));
  ASSERT_EQ(mapped.getFixIts().size(), 1u);
  // Fix-its move into the user's buffer too, which lets them be applied to the text the user
  // wrote.
  EXPECT_EQ(mapped.getFixIts()[0].getRange().Start, inExpr("bar"));
  EXPECT_EQ(mapped.getFixIts()[0].getRange().End, inExpr("bar", 3));
  EXPECT_EQ(mapped.getFixIts()[0].getText(), "baz");
}

TEST_F(REPLLocMapperTest, KeepsAlignmentAfterIndentationRemoval) {
  // The second line of the cell sits at offset 17 of its buffer, behind a
  // first line that is not part of the expression.
  parse("# earlier input\n\n  x = 1\n  y = zz\n", "<cell 2>", 17);
  // The wrapper takes away the cell's two blanks and puts four in their place. "zz" is thus at
  // column 8 here and at 8 - 4 + 2 = 6 in the cell.
  llvm::SMLoc loc = inWrapper("    y = zz", 8);
  llvm::SMDiagnostic diag =
      sourceMgr.GetMessage(loc, llvm::SourceMgr::DK_Error, "unknown 'zz'",
                           llvm::SMRange(loc, inWrapper("    y = zz", 10)));
  llvm::SMDiagnostic mapped = locMapper.mapDiagnostic(diag);
  EXPECT_EQ(mapped.getFilename(), "<cell 2>");
  // Counted from the start of the buffer, not of the expression, in which this is the second line.
  EXPECT_EQ(mapped.getLineNo(), 4);
  EXPECT_EQ(mapped.getColumnNo(), 6);
  EXPECT_EQ(mapped.getLineContents(), "  y = zz");
  EXPECT_EQ(mapped.getRanges()[0], std::make_pair(6u, 8u));
}

TEST_F(REPLLocMapperTest, LeavesGeneratedFrameDiagnosticsAlone) {
  parse("x = 1", "<cell 1>");
  llvm::SMLoc loc = inWrapper("def __zarn_repl_expr_impl__", 4);
  // From 4 to 27 is the generated function's name, 23 characters long.
  llvm::SMRange range(loc, inWrapper("def __zarn_repl_expr_impl__", 27));
  llvm::SMDiagnostic diag =
      sourceMgr.GetMessage(loc, llvm::SourceMgr::DK_Error, "bad frame", range,
                           llvm::SMFixIt(range, "other"));
  // A location without a counterpart leaves the entire diagnostic as it was, so the checks below
  // compare with the original.
  llvm::SMDiagnostic mapped = locMapper.mapDiagnostic(diag);
  EXPECT_EQ(mapped.getFilename(), "<cell 1> wrapper");
  EXPECT_EQ(mapped.getLoc(), diag.getLoc());
  EXPECT_EQ(mapped.getColumnNo(), diag.getColumnNo());
  EXPECT_EQ(mapped.getLineContents(), diag.getLineContents());
  EXPECT_EQ(mapped.getRanges().vec(), diag.getRanges().vec());
  // Kept although it lies in generated text, because nothing of this diagnostic is moved. In a
  // diagnostic that is moved, such a fix-it is dropped.
  ASSERT_EQ(mapped.getFixIts().size(), 1u);
  EXPECT_EQ(mapped.getFixIts()[0].getRange().Start, range.Start);
}

TEST_F(REPLLocMapperTest, DropsFixItsInGeneratedText) {
  parse("x = y", "<cell 1>");
  // The diagnostic itself is on a user's character and will be moved, so each fix-it is judged on
  // its own: the one on "pass" has no place in the cell, the one on "y" does.
  llvm::SMLoc loc = inWrapper("    x = y", 8);
  llvm::SMDiagnostic diag = sourceMgr.GetMessage(
      loc, llvm::SourceMgr::DK_Warning, "odd", {},
      {llvm::SMFixIt(
           llvm::SMRange(inWrapper("    pass"), inWrapper("    pass", 8)),
           "skip"),
       llvm::SMFixIt(llvm::SMRange(loc, inWrapper("    x = y", 9)), "z")});
  llvm::SMDiagnostic mapped = locMapper.mapDiagnostic(diag);
  ASSERT_EQ(mapped.getFixIts().size(), 1u);
  EXPECT_EQ(mapped.getFixIts()[0].getText(), "z");
  EXPECT_EQ(mapped.getFixIts()[0].getRange().Start, inExpr("y"));
}

/// Ranges that reach into the generated indentation or past the line's end
/// are clamped to the user's line instead of wrapping around.
TEST_F(REPLLocMapperTest, ClampsColumnsToTheUserLine) {
  parse("abc\n", "<cell 1>");
  llvm::SMLoc loc = inWrapper("    abc", 4);
  // Built by hand, because GetMessage would cut the ranges to the line before they reach the
  // mapper.
  llvm::SMDiagnostic diag(sourceMgr, loc, "<cell 1> wrapper", 1, 4,
                          llvm::SourceMgr::DK_Error, "message", "    abc",
                          {{0u, 5u}, {6u, 90u}});
  llvm::SMDiagnostic mapped = locMapper.mapDiagnostic(diag);
  EXPECT_EQ(mapped.getColumnNo(), 0);
  ASSERT_EQ(mapped.getRanges().size(), 2u);
  // Columns shift by -4, from 4 in the wrapper to 0 in the cell. The range 0 to 5 becomes -4 to 1,
  // and its start is raised to 0.
  EXPECT_EQ(mapped.getRanges()[0], std::make_pair(0u, 1u));
  // The range 6 to 90 becomes 2 to 86, and its end is lowered to 3, the length of "abc".
  EXPECT_EQ(mapped.getRanges()[1], std::make_pair(2u, 3u));

  // A diagnostic column behind the mapped one pads the shown line.
  llvm::SMDiagnostic early(sourceMgr, inWrapper("    abc", 6),
                           "<cell 1> wrapper", 1, 1, llvm::SourceMgr::DK_Error,
                           "message", "abc", {{0u, 2u}});
  mapped = locMapper.mapDiagnostic(early);
  EXPECT_EQ(mapped.getColumnNo(), 2);
  EXPECT_EQ(mapped.getLineContents(), " abc");
  EXPECT_EQ(mapped.getRanges()[0], std::make_pair(1u, 3u));
}

/// Every truncation of a cell: each location of the cell and of its
/// wrapper maps to nothing or to a place inside the other text, and a
/// mapped location maps back to where it came from.
TEST_F(REPLLocMapperTest, EveryTruncationMapsInsideTheTexts) {
  // Mixes forms that a cut can leave half finished: a "%#" line ending in "\r\n", a decorator, a
  // signature over two lines, parentheses inside a string and a comment, an empty line and nested
  // blocks.
  const std::string cell = "  %# import math\r\n"
                           "  @always_inline\n"
                           "  def f(s: String = \"(\",\n"
                           "        t: Int) -> Int:\n"
                           "\n"
                           "      return t  # (\n"
                           "  var x = f(\"a\", 1)\n"
                           "  for i in range(x):\n"
                           "      print(i)\n"
                           "  comptime N = 3\n";
  // Runs from the empty text to the complete cell, both included.
  for (size_t length = 0; length <= cell.size(); ++length) {
    llvm::StringRef text(cell.data(), length);
    REPLLocMapper::ExprLocMapper mapper(text);
    std::string wrapper = wrapExpressionText(mapper, "cell", text, {}, true);
    // No source manager is needed here, since the mapper works on addresses alone. `wrapper` must
    // stay unchanged for the rest of the iteration, or the addresses would no longer hold.
    mapper.setWrapperText(wrapper);
    llvm::StringRef wrapperRef = wrapper;
    for (size_t i = 0; i < text.size(); ++i) {
      llvm::SMLoc mapped =
          mapper.mapLocation(llvm::SMLoc::getFromPointer(text.data() + i));
      // A character without a counterpart is allowed; what does map has to be right.
      if (!mapped.isValid())
        continue;
      // Fatal, because the pointer is dereferenced below.
      ASSERT_GE(mapped.getPointer(), wrapperRef.begin());
      ASSERT_LT(mapped.getPointer(), wrapperRef.end());
      // A line's end (its '\r' or '\n') maps to the wrapper line's '\n'.
      char expected = text[i] == '\r' ? '\n' : text[i];
      EXPECT_EQ(*mapped.getPointer(), expected)
          << "length " << length << " offset " << i;
    }
    for (size_t i = 0; i < wrapperRef.size(); ++i) {
      llvm::SMLoc mapped = mapper.mapLocation(
          llvm::SMLoc::getFromPointer(wrapperRef.data() + i));
      if (!mapped.isValid())
        continue;
      ASSERT_GE(mapped.getPointer(), text.begin());
      // The end itself is allowed here: when the cut falls inside a line, no line break is left in
      // the text, and the wrapper's line break can only map to the end.
      ASSERT_LE(mapped.getPointer(), text.end());
      // Going there and back must return to the same character. The text's end is the exception:
      // it is not a character of the expression, so it maps to the invalid location, whose pointer
      // is null.
      EXPECT_EQ(mapper.mapLocation(mapped).getPointer(),
                mapped == llvm::SMLoc::getFromPointer(text.end())
                    ? nullptr
                    : wrapperRef.data() + i)
          << "length " << length << " offset " << i;
    }
  }
}

} // namespace
