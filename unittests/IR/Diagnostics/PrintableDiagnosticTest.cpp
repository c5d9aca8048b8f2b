//===- PrintableDiagnosticTest.cpp - Diagnostics safe for a terminal ------===//

#include "IR/Diagnostics/PrintableDiagnostic.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;

namespace {

// Checks how diagnostics reach a terminal: first the escaping of single strings, then whole
// diagnostics printed into a string and compared. The printing tests share one path: a source line
// goes into an llvm::SourceMgr, an SMLoc is pointed at "nowhere" inside the manager's own copy,
// GetMessage builds the SMDiagnostic, and printDiagnostic writes it without colors. The heading
// counts columns in source bytes, while caret, range and fix-it must stand under the excerpt as
// displayed, so the two numbers differ once a byte is escaped or a character takes several bytes.
// The last test fixes the longest line that is quoted.
TEST(PrintableDiagnosticTest, EscapesWhatATerminalWouldObey) {
  struct Case {
    // A std::string because one row holds a zero byte: its length of 11 is passed explicitly, or
    // the text would end after "nul ".
    std::string text;
    std::string escaped;
  } cases[] = {
      {"plain text\twith a tab", "plain text\twith a tab"},
      {"title \x1b]0;owned\a!", "title \\x1b]0;owned\\x07!"},
      {std::string("nul \0 del \x7f", 11), "nul \\x00 del \\x7f"},
      {"cr\rlf\nnext", "cr\\x0dlf\nnext"},
      // Valid UTF-8 stays; a C1 control in UTF-8 and bytes that are not
      // UTF-8 do not.
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"csi \xc2\x9b"
       "2J",
       "csi \\xc2\\x9b2J"},
      {"bad \xff\xc3", "bad \\xff\\xc3"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(escapeControlBytes(c.text), c.escaped) << c.escaped;
    // The test for control bytes must agree with the escaping: true exactly when escaping would
    // change the text. Tab and newline are kept, so a text with no other control byte answers
    // false.
    EXPECT_EQ(hasControlBytes(c.text), c.text != c.escaped) << c.escaped;
  }
}

TEST(PrintableDiagnosticTest, CaretAndRangesFollowTheEscapedExcerpt) {
  llvm::SourceMgr sourceMgr;
  // The escape byte is at byte 5 and "nowhere" at byte 13, both counted from zero. Escaped, that
  // one byte takes four columns, so what follows moves right by three and the caret belongs at
  // column 16.
  llvm::StringRef source = "x = \"\x1b[2J\" + nowhere\n";
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(source, "in.zarn"), llvm::SMLoc());
  // Buffer numbers start at 1. The pointer has to lie in the manager's copy, not in `source`,
  // since the manager finds buffer, line and column from the address.
  const char *start =
      sourceMgr.getMemoryBuffer(1)->getBufferStart() + source.find("nowhere");
  llvm::SMLoc at = llvm::SMLoc::getFromPointer(start);
  // SMRange is half open: 7 is the length of "nowhere", so the end is just past its last letter.
  llvm::SMRange range(at, llvm::SMLoc::getFromPointer(start + 7));
  llvm::SMFixIt fixIt(range, "somewhere");
  llvm::SMDiagnostic diag =
      sourceMgr.GetMessage(at, llvm::SourceMgr::DK_Error,
                           "use of unknown declaration", range, fixIt);

  std::string text;
  llvm::raw_string_ostream os(text);
  printDiagnostic(diag, "kelvo", os, /*showColors=*/false);
  // The heading keeps byte 13, shown as 14 because it counts from one, while 16 spaces precede
  // both the caret and the fix-it text.
  EXPECT_EQ(text, "kelvo: in.zarn:1:14: error: use of unknown declaration\n"
                  "x = \"\\x1b[2J\" + nowhere\n"
                  "                ^~~~~~~\n"
                  "                somewhere\n");

  // Nothing to escape: the diagnostic is left as it is.
  llvm::SMDiagnostic plain(sourceMgr, at, "in.zarn", 1, 12,
                           llvm::SourceMgr::DK_Note, "declared here",
                           "x = nowhere", {}, {});
  // Column 12 lies past the 11 characters of this line and is still expected back unchanged.
  EXPECT_EQ(makePrintable(plain).getColumnNo(), 12);
  EXPECT_EQ(makePrintable(plain).getLineContents(), "x = nowhere");
}

TEST(PrintableDiagnosticTest, CaretFollowsCharactersOfSeveralBytes) {
  // Each line holds "nowhere"; the caret and its range go under it, by
  // the columns a terminal shows, while the location counts bytes.
  struct Case {
    // In the first row "nowhere" starts at byte 22: 10 bytes, three characters of three bytes,
    // then 3 more bytes. A terminal shows those characters two columns wide, so the caret goes to
    // 10 + 6 + 3 = 19.
    std::string line;
    std::string location;
    // Tabs advance to the next multiple of eight, which puts the word of the third row at column
    // 16. In the fourth row the combining accent takes no column and the escaped byte takes four,
    // giving 14.
    std::string caret;
  } cases[] = {
      {"var t = (\"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\", nowhere)", "1:23",
       "                   ^~~~~~~"},
      {"var \xc3\xa9 = nowhere", "1:10", "        ^~~~~~~"},
      {"\t\"\xc3\xa9\"\tnowhere", "1:7", "                ^~~~~~~"},
      {"x = \"e\xcc\x81\x1b\" + nowhere", "1:14", "              ^~~~~~~"},
  };
  for (const Case &c : cases) {
    llvm::SourceMgr sourceMgr;
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(c.line + "\n", "in.zarn"),
        llvm::SMLoc());
    const char *start =
        sourceMgr.getMemoryBuffer(1)->getBufferStart() + c.line.find("nowhere");
    llvm::SMLoc at = llvm::SMLoc::getFromPointer(start);
    llvm::SMRange range(at, llvm::SMLoc::getFromPointer(start + 7));
    llvm::SMDiagnostic diag = sourceMgr.GetMessage(
        at, llvm::SourceMgr::DK_Error, "use of unknown declaration", range);

    std::string text;
    llvm::raw_string_ostream os(text);
    printDiagnostic(diag, "kelvo", os, /*showColors=*/false);
    llvm::SmallVector<llvm::StringRef, 4> lines;
    llvm::StringRef(text).split(lines, '\n');
    // The text ends in a newline, so the split gives heading, excerpt, caret line and an empty
    // last piece. The assertion guards the indexing below.
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0], "kelvo: in.zarn:" + c.location +
                            ": error: use of unknown declaration");
    EXPECT_EQ(lines[2], c.caret) << text;
    EXPECT_EQ(lines[3], "");
  }
}

TEST(PrintableDiagnosticTest, FixItFollowsCharactersOfSeveralBytes) {
  llvm::SourceMgr sourceMgr;
  // "nowhere" is at byte 13, but the three-byte character before it fills two columns, so caret
  // and replacement start at column 12.
  llvm::StringRef source = "print(\"\xe6\x97\xa5\", nowhere)\n";
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(source, "in.zarn"), llvm::SMLoc());
  const char *start =
      sourceMgr.getMemoryBuffer(1)->getBufferStart() + source.find("nowhere");
  llvm::SMLoc at = llvm::SMLoc::getFromPointer(start);
  llvm::SMRange range(at, llvm::SMLoc::getFromPointer(start + 7));
  llvm::SMDiagnostic diag = sourceMgr.GetMessage(
      at, llvm::SourceMgr::DK_Error, "use of unknown declaration", range,
      llvm::SMFixIt(range, "somewhere"));

  std::string text;
  llvm::raw_string_ostream os(text);
  // Without a program name the heading starts at the file name.
  printDiagnostic(diag, nullptr, os, /*showColors=*/false);
  EXPECT_EQ(text, "in.zarn:1:14: error: use of unknown declaration\n"
                  "print(\"\xe6\x97\xa5\", nowhere)\n"
                  "            ^~~~~~~\n"
                  "            somewhere\n");
}

TEST(PrintableDiagnosticTest, ALineOfOverFourKiBIsNotQuoted) {
  // Plain text, text to escape and characters of several bytes, each on a
  // line just short enough to quote and on one just too long.
  struct Case {
    // " nowhere" adds 8 bytes, the escape byte one and the accented letter two. So 4087 + 1 + 8 =
    // 4096 source bytes are still quoted, although escaping makes the printed line longer than
    // that.
    std::string filler;
    bool quoted;
  } cases[] = {
      {std::string(4096 - 8, 'a'), true},
      {std::string(4097 - 8, 'a'), false},
      {std::string(4096 - 9, 'a') + "\x1b", true},
      {std::string(4097 - 9, 'a') + "\x1b", false},
      {std::string(4096 - 10, 'a') + "\xc3\xa9", true},
      {std::string(4097 - 10, 'a') + "\xc3\xa9", false},
  };
  for (const Case &c : cases) {
    std::string source = c.filler + " nowhere\n";
    llvm::SourceMgr sourceMgr;
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(source, "in.zarn"), llvm::SMLoc());
    const char *start =
        sourceMgr.getMemoryBuffer(1)->getBufferStart() + source.find("nowhere");
    llvm::SMLoc at = llvm::SMLoc::getFromPointer(start);
    llvm::SMDiagnostic diag = sourceMgr.GetMessage(
        at, llvm::SourceMgr::DK_Error, "use of unknown declaration",
        llvm::SMRange(at, llvm::SMLoc::getFromPointer(start + 7)));
    // Guards the table itself: a filler of the wrong size would miss the boundary. The newline is
    // not part of the line's contents.
    ASSERT_EQ(diag.getLineContents().size(), c.quoted ? 4096u : 4097u);

    std::string text;
    llvm::raw_string_ostream os(text);
    printDiagnostic(diag, "kelvo", os, /*showColors=*/false);
    std::string heading =
        "kelvo: in.zarn:1:" + std::to_string(diag.getColumnNo() + 1) +
        ": error: use of unknown declaration\n";
    ASSERT_TRUE(llvm::StringRef(text).starts_with(heading)) << text;
    if (c.quoted) {
      // The excerpt alone has at least 4096 bytes; its newline and the caret line come on top.
      EXPECT_GT(text.size(), heading.size() + 4096);
      EXPECT_TRUE(llvm::StringRef(text).ends_with("^~~~~~~\n"));
    } else {
      // The message and its location are still printed; the excerpt and the caret line are left
      // out.
      EXPECT_EQ(text, heading);
    }
  }
}

} // namespace
