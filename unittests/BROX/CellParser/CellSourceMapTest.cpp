//===- CellSourceMapTest.cpp - Wrapper positions and diagnostics ----------===//

#include "BROX/CellParser/CellText.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <memory>
#include <optional>
#include <string>

using namespace kelvo;
using namespace kelvo::detail;

namespace {

/// A cell and its wrapper in one source manager, the wrapper's map set.
class CellSourceMapTest : public ::testing::Test {
protected:
  void wrap(llvm::StringRef code, std::optional<llvm::StringRef> display = {},
            llvm::StringRef name = "Zarn cell 1") {
    unsigned cellId = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(code, name), llvm::SMLoc());
    cell = sourceMgr.getMemoryBuffer(cellId)->getBuffer();
    CellWrapperInput input;
    input.functionName = "__zarn_interactive_cell_1";
    if (display) {
      size_t at = cell.find(*display);
      input.displayRange = llvm::SMRange(
          llvm::SMLoc::getFromPointer(cell.data() + at),
          llvm::SMLoc::getFromPointer(cell.data() + at + display->size()));
    }
    CellWrapper written = writeCellWrapper(cell, input);
    unsigned wrapperId = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(written.text,
                                             (name + " wrapper").str()),
        llvm::SMLoc());
    wrapper = sourceMgr.getMemoryBuffer(wrapperId)->getBuffer();
    map = std::move(written.sourceMap);
    map.wrapperStart = llvm::SMLoc::getFromPointer(wrapper.data());
    map.wrapperLength = wrapper.size();
  }

  llvm::SMLoc inCell(llvm::StringRef text, size_t delta = 0) {
    return llvm::SMLoc::getFromPointer(cell.data() + cell.find(text) + delta);
  }
  llvm::SMLoc inWrapper(llvm::StringRef text, size_t delta = 0) {
    return llvm::SMLoc::getFromPointer(wrapper.data() + wrapper.find(text) +
                                       delta);
  }

  /// What the cell handler makes of a diagnostic at `loc`.
  std::optional<Diagnostic>
  translate(llvm::SMLoc loc, llvm::SourceMgr::DiagKind kind,
            llvm::ArrayRef<llvm::SMRange> ranges = {},
            llvm::ArrayRef<llvm::SMFixIt> fixIts = {}) {
    return translateCellDiagnostic(
        sourceMgr.GetMessage(loc, kind, "bad thing", ranges, fixIts), map,
        sourceMgr);
  }

  llvm::SourceMgr sourceMgr;
  llvm::StringRef cell, wrapper;
  CellSourceMap map;
};

TEST_F(CellSourceMapTest, PositionsMapBothWays) {
  wrap("  x = 1\n  x + 2\n", "x + 2");
  struct Case {
    llvm::SMLoc wrapperLoc;
    llvm::SMLoc cellLoc;
  } cases[] = {
      {inWrapper("x = 1"), inCell("x = 1")},
      {inWrapper("x + 2"), inCell("x + 2")},
      {inWrapper("x + 2", 4), inCell("x + 2", 4)},
      // One past a run's end still maps.
      {inWrapper("x + 2", 5), inCell("x + 2", 5)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(map.mapToCell(c.wrapperLoc), c.cellLoc);
    EXPECT_EQ(map.mapToWrapper(c.cellLoc), c.wrapperLoc);
  }
  // Generated text, another buffer and no position do not map.
  for (llvm::SMLoc loc : {inWrapper("def "), inWrapper("__kelvo_cell_display("),
                          inWrapper("except"), llvm::SMLoc(), inCell("x = 1")})
    EXPECT_FALSE(map.mapToCell(loc).isValid());
  EXPECT_FALSE(map.mapToWrapper(llvm::SMLoc()).isValid());
}

TEST_F(CellSourceMapTest, DiagnosticsComeBackToTheCell) {
  wrap("  y = 1\n  y +\n  foo(y)\n", "foo(y)");
  // The display call and the indentation stand before the expression in
  // the wrapper; the cell's own line and columns come back.
  llvm::SMLoc at = inWrapper("foo(y)", 4);
  std::optional<Diagnostic> shown = translate(
      at, llvm::SourceMgr::DK_Error,
      {llvm::SMRange(at, inWrapper("foo(y)", 5))},
      {llvm::SMFixIt(llvm::SMRange(at, inWrapper("foo(y)", 5)), "z")});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->severity, 2);
  // The excerpt is the cell's line with its indentation, without the
  // display call around the expression.
  EXPECT_EQ(shown->message, "kelvo: Zarn cell 1:3:7: error: bad thing\n"
                            "  foo(y)\n"
                            "      ^\n"
                            "      z\n");
}

TEST_F(CellSourceMapTest, UnmappedDiagnostics) {
  wrap("y = 1\n");
  llvm::SMLoc generated = inWrapper("__kelvo_cell_error(error)");
  // A warning, remark or note outside the cell's text is dropped.
  for (auto kind : {llvm::SourceMgr::DK_Warning, llvm::SourceMgr::DK_Remark,
                    llvm::SourceMgr::DK_Note})
    EXPECT_FALSE(translate(generated, kind));
  // A note in a file the cell imported is the library's (or the user's
  // module's) and keeps that file's coordinates; one in a buffer of its
  // own that nothing included is dropped like generated text.
  unsigned imported = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("def f():\n    pass\n",
                                           "std/module.zarn"),
      inWrapper("y = 1"));
  unsigned loose = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("def g():\n", "elsewhere"),
      llvm::SMLoc());
  auto startOf = [&](unsigned id) {
    return llvm::SMLoc::getFromPointer(
        sourceMgr.getMemoryBuffer(id)->getBufferStart() + 4);
  };
  std::optional<Diagnostic> library =
      translate(startOf(imported), llvm::SourceMgr::DK_Note);
  ASSERT_TRUE(library);
  EXPECT_EQ(library->severity, 0);
  EXPECT_EQ(library->message,
            "kelvo: std/module.zarn:1:5: note: bad thing\ndef f():\n    ^\n");
  EXPECT_FALSE(translate(startOf(loose), llvm::SourceMgr::DK_Note));
  // An error stops the cell, so it is shown all the same, on the cell's
  // text nearest to it: never in the wrapper the user did not write.
  std::optional<Diagnostic> shown =
      translate(generated, llvm::SourceMgr::DK_Error);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, "kelvo: Zarn cell 1:1:6: error: bad thing\n"
                            "y = 1\n"
                            "     ^\n");
  // Mapped ones keep their severity.
  struct Case {
    llvm::SourceMgr::DiagKind kind;
    int32_t severity;
    const char *label;
  } cases[] = {{llvm::SourceMgr::DK_Error, 2, "error"},
               {llvm::SourceMgr::DK_Warning, 1, "warning"},
               {llvm::SourceMgr::DK_Remark, 0, "remark"},
               {llvm::SourceMgr::DK_Note, 0, "note"}};
  for (const Case &c : cases) {
    std::optional<Diagnostic> mapped = translate(inWrapper("y = 1"), c.kind);
    ASSERT_TRUE(mapped) << c.label;
    EXPECT_EQ(mapped->severity, c.severity);
    EXPECT_EQ(mapped->message, std::string("kelvo: Zarn cell 1:1:1: ") +
                                   c.label + ": bad thing\ny = 1\n^\n");
  }
}

TEST_F(CellSourceMapTest, FixItsAndRanges) {
  wrap("x\n", "x");
  llvm::SMLoc start = inWrapper("x)");
  // An end just past a run maps through the position before it; a fix-it
  // that starts in generated text is dropped.
  std::optional<llvm::SMDiagnostic> mapped = mapDiagnosticToCell(
      sourceMgr.GetMessage(
          start, llvm::SourceMgr::DK_Error, "m",
          {llvm::SMRange(start, inWrapper("x)", 1))},
          {llvm::SMFixIt(llvm::SMRange(start, inWrapper("x)", 2)), "y"),
           llvm::SMFixIt(inWrapper("except"), "z")}),
      map, sourceMgr);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->getFilename(), "Zarn cell 1");
  EXPECT_EQ(mapped->getLineNo(), 1);
  EXPECT_EQ(mapped->getColumnNo(), 0);
  EXPECT_EQ(mapped->getLineContents(), "x");
  ASSERT_EQ(mapped->getRanges().size(), 1u);
  EXPECT_EQ(mapped->getRanges()[0], std::make_pair(0u, 1u));
  ASSERT_EQ(mapped->getFixIts().size(), 1u);
  EXPECT_EQ(mapped->getFixIts()[0].getRange().Start, inCell("x"));
  EXPECT_EQ(mapped->getFixIts()[0].getRange().End, inCell("x", 2));
  EXPECT_EQ(mapped->getFixIts()[0].getText(), "y");
}

TEST_F(CellSourceMapTest, ExcerptsAreTheCellsLines) {
  wrap("  var s = 1; s + t\r\n  s + u\r\n\r\n  def f():\r\n      pass\r\n",
       "s + u");
  struct Case {
    llvm::SMLoc at;
    llvm::SMRange range;
    const char *shown;
  } cases[] = {
      // A statement line: the cell's indentation comes back.
      {inWrapper("t\n"),
       {inWrapper("s + t"), inWrapper("s + t", 5)},
       "kelvo: Zarn cell 1:1:18: error: bad thing\n"
       "  var s = 1; s + t\n"
       "             ~~~~^\n"},
      // The displayed expression: no display call, no closing parenthesis;
      // a range that ends on the parenthesis ends with the expression.
      {inWrapper("u)"),
       {inWrapper("s + u"), inWrapper("s + u", 6)},
       "kelvo: Zarn cell 1:2:7: error: bad thing\n"
       "  s + u\n"
       "  ~~~~^\n"},
      // A declaration moved after the cell function, in a "\r\n" cell.
      {inWrapper("pass"),
       {inWrapper("pass"), inWrapper("pass", 4)},
       "kelvo: Zarn cell 1:5:7: error: bad thing\n"
       "      pass\n"
       "      ^~~~\n"},
  };
  for (const Case &c : cases) {
    std::optional<Diagnostic> shown =
        translate(c.at, llvm::SourceMgr::DK_Error, {c.range});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message, c.shown);
  }
}

TEST_F(CellSourceMapTest, ARangeFromGeneratedTextIsDropped) {
  wrap("x\n", "x");
  std::optional<llvm::SMDiagnostic> mapped = mapDiagnosticToCell(
      sourceMgr.GetMessage(inWrapper("x)"), llvm::SourceMgr::DK_Error, "m",
                           {llvm::SMRange(inWrapper("__kelvo_cell_display"),
                                          inWrapper("x)", 2))}),
      map, sourceMgr);
  ASSERT_TRUE(mapped);
  EXPECT_TRUE(mapped->getRanges().empty());
}

TEST_F(CellSourceMapTest, ATextOfItsOwnMovesWithTheColumn) {
  wrap("y = 1\n");
  // The wrapper line starts 4 columns before the cell's line.
  llvm::SMLoc at = inWrapper("y = 1", 2);
  llvm::SMDiagnostic diag(sourceMgr, at, "Zarn cell 1 wrapper", 6, 6,
                          llvm::SourceMgr::DK_Error, "m", "......own text",
                          {{6, 8}}, {});
  std::optional<llvm::SMDiagnostic> mapped =
      mapDiagnosticToCell(diag, map, sourceMgr);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->getColumnNo(), 2);
  EXPECT_EQ(mapped->getLineContents(), "..own text");
  ASSERT_EQ(mapped->getRanges().size(), 1u);
  EXPECT_EQ(mapped->getRanges()[0], std::make_pair(2u, 4u));
}

TEST_F(CellSourceMapTest, AnErrorWhereTheCellStopsShortMapsToItsEnd) {
  // The parser meets the next token after "1 +" only in generated text.
  wrap("y = 1 +\n");
  llvm::SMLoc next = inWrapper("except");
  std::optional<Diagnostic> shown = translate(next, llvm::SourceMgr::DK_Error);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, "kelvo: Zarn cell 1:1:8: error: bad thing\n"
                            "y = 1 +\n"
                            "       ^\n");
  // A warning or note there is about the generated statement: dropped.
  for (auto kind : {llvm::SourceMgr::DK_Warning, llvm::SourceMgr::DK_Note})
    EXPECT_FALSE(translate(next, kind));
  // So does the end of input after the last declaration line, which ends
  // the wrapper.
  wrap("def f():\n    return (\n");
  llvm::SMLoc end = llvm::SMLoc::getFromPointer(wrapper.end());
  shown = translate(end, llvm::SourceMgr::DK_Error);
  ASSERT_TRUE(shown);
  EXPECT_THAT(shown->message,
              ::testing::StartsWith("kelvo: Zarn cell 1:2:13: error: "));
}

TEST_F(CellSourceMapTest, AnErrorInGeneratedTextLandsOnTheCell) {
  // Where generated text stands, the nearest text of the cell: the display
  // call's own text gives the expression it surrounds, the function's head
  // the cell's first line, the text after the statements the end of the
  // last one.
  struct Case {
    const char *code;
    const char *display;
    const char *at;
    const char *expected;
  } cases[] = {
      {"var a = 1\nx + 1\n", "x + 1", "__kelvo_cell_display(",
       "kelvo: Zarn cell 1:2:1: error: bad thing\nx + 1\n^\n"},
      {"var a = 1; a + 1\n", "a + 1", "__kelvo_cell_display(",
       "kelvo: Zarn cell 1:1:12: error: bad thing\n"
       "var a = 1; a + 1\n           ^\n"},
      {"y = 1\nz = 2\n", nullptr, "def __zarn_interactive_cell_1",
       "kelvo: Zarn cell 1:1:1: error: bad thing\ny = 1\n^\n"},
      {"y = 1 +\n", nullptr, "__kelvo_cell_error(error)",
       "kelvo: Zarn cell 1:1:8: error: bad thing\ny = 1 +\n       ^\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    wrap(c.code,
         c.display ? std::optional<llvm::StringRef>(c.display) : std::nullopt);
    std::optional<Diagnostic> shown =
        translate(inWrapper(c.at), llvm::SourceMgr::DK_Error);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message, c.expected);
  }
}

TEST_F(CellSourceMapTest, NotesIntoEarlierCellsKeepTheirCell) {
  wrap("trait Shape:\n    def perimeter(self) -> Int: ...\n", std::nullopt,
       "Zarn cell 1");
  llvm::SMLoc declared = inWrapper("perimeter");
  std::vector<std::unique_ptr<CellSourceMap>> maps;
  maps.push_back(std::make_unique<CellSourceMap>(map));
  wrap("struct Square(Shape):\n    var side: Int\n", std::nullopt,
       "Zarn cell 2");
  maps.push_back(std::make_unique<CellSourceMap>(map));
  llvm::SMLoc failed = inWrapper("struct Square", 7);

  auto translateIn = [&](llvm::SMLoc loc, llvm::SourceMgr::DiagKind kind) {
    return translateCellDiagnosticIn(
        sourceMgr.GetMessage(loc, kind, "bad thing"), maps, sourceMgr);
  };
  std::optional<Diagnostic> error =
      translateIn(failed, llvm::SourceMgr::DK_Error);
  ASSERT_TRUE(error);
  EXPECT_THAT(error->message,
              ::testing::StartsWith("kelvo: Zarn cell 2:1:8: error: "));
  std::optional<Diagnostic> note =
      translateIn(declared, llvm::SourceMgr::DK_Note);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->severity, 0);
  EXPECT_EQ(note->message, "kelvo: Zarn cell 1:2:9: note: bad thing\n"
                           "    def perimeter(self) -> Int: ...\n"
                           "        ^\n");
  // The earlier cell's generated text is still nobody's to be shown.
  EXPECT_FALSE(translateIn(
      llvm::SMLoc::getFromPointer(maps.front()->wrapperStart.getPointer() + 4),
      llvm::SourceMgr::DK_Note));
}

TEST_F(CellSourceMapTest, NothingMapsInACellWithoutText) {
  wrap("\n\n");
  EXPECT_TRUE(map.mappings.empty());
  for (size_t i = 0; i <= wrapper.size(); ++i)
    EXPECT_FALSE(map.mapToCell(llvm::SMLoc::getFromPointer(wrapper.data() + i))
                     .isValid());
}

} // namespace
