//===- DiagsTest.cpp - Diagnostics engine and in-flight diagnostics -------===//
//
// The printed form is checked by the lit tests; these tests check the
// engine's decisions and conversions through the source manager's handler.
//
//===----------------------------------------------------------------------===//

#include "IR/Diagnostics/Diags.h"
#include "IR/Diagnostics/AutoFixItHandler.h"

#include "TestUtils/ScopedTempDir.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace Q;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks the diagnostics engine over a source manager that holds a small main file, with a handler
// that records each printed diagnostic as text. Diagnostics are reported when their in-flight
// object is destroyed, so tests use a full statement or a block to report before they compare.
// Positions are written as byte offsets into the main file; printed columns count from 0, while
// MLIR locations count from 1. Lookups are compared with the source manager's own answers or with
// those of a fresh engine that remembers nothing. The fixture's context, source manager and record
// are shared by every engine a test makes.
const char *kindName(llvm::SourceMgr::DiagKind kind) {
  switch (kind) {
  case llvm::SourceMgr::DK_Error:
    return "error";
  case llvm::SourceMgr::DK_Warning:
    return "warning";
  case llvm::SourceMgr::DK_Remark:
    return "remark";
  case llvm::SourceMgr::DK_Note:
    return "note";
  }
  return "?";
}

/// "kind file:line:column: message" for every diagnostic the engine prints.
void recordDiagnostic(const llvm::SMDiagnostic &diag, void *context) {
  // The context is the pointer given to setDiagHandler and must be a vector of strings. The
  // concatenation refers to temporaries, so it is turned into a string within the same expression.
  static_cast<std::vector<std::string> *>(context)->push_back(
      (llvm::Twine(kindName(diag.getKind())) + " " + diag.getFilename() + ":" +
       llvm::Twine(diag.getLineNo()) + ":" + llvm::Twine(diag.getColumnNo()) +
       ": " + diag.getMessage())
          .str());
}

/// The start of each word or number is a token; it ends at the first other
/// character.
void skipWord(llvm::SMLoc &loc) {
  // Needs no end check: the buffers end in a zero byte, which is no letter or digit. From offset 4
  // of the main file it walks over "alpha" to offset 9; on a blank it does not move.
  const char *p = loc.getPointer();
  while (llvm::isAlnum(*p))
    ++p;
  loc = llvm::SMLoc::getFromPointer(p);
}

class DiagsTest : public ::testing::Test {
protected:
  static constexpr llvm::StringLiteral kSource = "let alpha = 42\n"
                                                 "call beta\n";

  // The first buffer added gets the number 1, which at() and offsetOf() depend on. No include
  // location is given, as nothing imports the main file.
  DiagsTest() {
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(kSource, "/src/main.zarn"),
        llvm::SMLoc());
    sourceMgr.setDiagHandler(recordDiagnostic, &printed);
  }

  // Each engine starts without remembered state but uses the same context and source manager. The
  // default prefix shortens "/src/main.zarn" to "main.zarn" in printed names.
  std::unique_ptr<Diags> makeDiags(bool suppressWarnings = false,
                                   bool warningsAsErrors = false,
                                   bool useMLIR = false,
                                   AutoFixItHandler *fixIts = nullptr,
                                   llvm::StringRef stripPrefix = "/src/") {
    return std::make_unique<Diags>(sourceMgr, &context, useMLIR,
                                   /*maxNotesPerDiagnostic=*/10, stripPrefix,
                                   suppressWarnings, warningsAsErrors,
                                   /*owner=*/nullptr, fixIts);
  }

  /// The position of the `n`th byte of the main file.
  llvm::SMLoc at(size_t offset) {
    // The offset is not checked; 25 is the largest that still names a place in the buffer, its
    // end.
    return llvm::SMLoc::getFromPointer(
        sourceMgr.getMemoryBuffer(1)->getBufferStart() + offset);
  }
  // Meaningful only for positions inside the main file, as the difference is taken from its start.
  size_t offsetOf(llvm::SMLoc loc) {
    return loc.getPointer() - sourceMgr.getMemoryBuffer(1)->getBufferStart();
  }

  mlir::Location fileLoc(llvm::StringRef file, unsigned line, unsigned col) {
    return mlir::FileLineColLoc::get(&context, file, line, col);
  }

  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::vector<std::string> printed;
};

TEST_F(DiagsTest, WarningSwitches) {
  struct Case {
    bool suppressWarnings, warningsAsErrors, isWarning;
    std::vector<std::string> expected;
    bool hadError, hadDiagnostic;
  };
  // Warnings as errors take precedence over suppressing, so the last row prints an error. A
  // suppressed warning prints nothing and sets neither flag, and errors are not affected by either
  // switch.
  const std::vector<Case> cases = {
      {false, false, true, {"warning main.zarn:1:4: w"}, false, true},
      {false, false, false, {"error main.zarn:1:4: w"}, true, true},
      {true, false, true, {}, false, false},
      {true, false, false, {"error main.zarn:1:4: w"}, true, true},
      {false, true, true, {"error main.zarn:1:4: w"}, true, true},
      {true, true, true, {"error main.zarn:1:4: w"}, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.suppressWarnings << c.warningsAsErrors << c.isWarning);
    printed.clear();
    std::unique_ptr<Diags> diags =
        makeDiags(c.suppressWarnings, c.warningsAsErrors);
    // The returned in-flight diagnostic is a temporary, so it is reported at the end of its
    // statement, before the checks.
    if (c.isWarning)
      diags->emitWarning(at(4), "w");
    else
      diags->emitError(at(4), "w");
    EXPECT_EQ(printed, c.expected);
    EXPECT_EQ(diags->hadError(), c.hadError);
    EXPECT_EQ(diags->hadDiagnostic(), c.hadDiagnostic);
    // A suppressed warning is counted too; clearing the flags keeps the
    // count.
    EXPECT_EQ(diags->getNumReported(), 1u);
    diags->clearEmittedFlags();
    diags->emitError(at(4), "again");
    EXPECT_EQ(diags->getNumReported(), 2u);
  }
}

TEST_F(DiagsTest, MovedAndMergedDiagnosticsEmitNothing) {
  std::unique_ptr<Diags> diags = makeDiags();
  // With this set, a range ends behind its last word and not at the start of it, which the merged
  // range below relies on.
  diags->setTokenEndAdjuster(skipWord);
  {
    InflightDiag first = diags->emitError(at(0), "moved");
    // Moving hands over the duty to report. If the source kept it, the error would be printed
    // twice.
    InflightDiag second = std::move(first);
    EXPECT_TRUE(first.isInert());
    first.attachNote(at(4));
    first << "ignored";
    EXPECT_THAT(first.getMessages(), IsEmpty());
  }
  EXPECT_THAT(printed, ElementsAre("error main.zarn:1:0: moved"));

  printed.clear();
  {
    InflightDiag target = diags->emitError(at(0), "discarded");
    // Assigning drops the diagnostic that was held before without reporting it; only the warning
    // is printed when the block ends.
    target = diags->emitWarning(at(4), "assigned");
  }
  EXPECT_THAT(printed, ElementsAre("warning main.zarn:1:4: assigned"));

  printed.clear();
  {
    InflightDiag main = diags->emitError(at(0), "main");
    main.attachNote(at(4)) << "first note";
    InflightDiag other = diags->emitWarning(at(15), ", continued");
    other << SourceRange(at(20), at(20))
          << FixIt::replaceToken(at(20), "gamma");
    other.attachNote(fileLoc("main.zarn", 2, 1)) << "second note";
    // The other diagnostic's first text, with its range and fix-it, joins the last message here,
    // which is the first note. Its own note follows as a separate message, making three. The
    // warning severity disappears in the process.
    main.addDiag(std::move(other));
    EXPECT_TRUE(other.isInert());

    ASSERT_EQ(main.getMessages().size(), 3u);
    const InflightDiag::Message &merged = main.getMessages()[1];
    EXPECT_EQ(merged.text, "first note, continued");
    ASSERT_EQ(merged.ranges.size(), 1u);
    // "beta" starts at 20, and the adjuster moved the end of the range behind it, to 24.
    EXPECT_EQ(offsetOf(merged.ranges[0].End), 24u);
    ASSERT_EQ(merged.fixIts.size(), 1u);
    EXPECT_EQ(merged.fixIts[0].getText(), "gamma");
    // The last location follows the appended note, while the primary one remains that of the
    // error.
    EXPECT_EQ(main.getLastLoc(), fileLoc("main.zarn", 2, 1));
    EXPECT_EQ(main.getPrimaryLoc(), fileLoc("main.zarn", 1, 1));
  }
  EXPECT_THAT(printed, ElementsAre("error main.zarn:1:0: main",
                                   "note main.zarn:1:4: first note, continued",
                                   "note main.zarn:2:0: second note"));
  EXPECT_TRUE(diags->hadError());
  // One per diagnostic printed: a moved or merged one is not counted again.
  EXPECT_EQ(diags->getNumReported(), 3u);
}

TEST_F(DiagsTest, AbandonedDiagnosticsReportNothing) {
  std::unique_ptr<Diags> diags = makeDiags();
  {
    InflightDiag diag = diags->emitError(at(0), "abandoned");
    // Afterwards the object accepts notes and fix-its but keeps nothing, so callers can go on
    // streaming without a check.
    diag.abandon();
    EXPECT_TRUE(diag.isInert());
    diag.attachNote(at(4)) << "ignored";
    diag << FixIt::replaceToken(at(4), "beta");
    EXPECT_THAT(diag.getMessages(), IsEmpty());
  }
  EXPECT_THAT(printed, IsEmpty());
  EXPECT_FALSE(diags->hadError());
  EXPECT_EQ(diags->getNumReported(), 0u);
}

TEST_F(DiagsTest, StreamsValues) {
  std::unique_ptr<Diags> diags = makeDiags();
  {
    InflightDiag diag = diags->emitError(at(0), "");
    // A string attribute is shown in quotes and a plain string is not. The number is the largest
    // 64-bit value, which would come out wrong if it passed through a signed or narrower type.
    diag << "name " << mlir::StringAttr::get(&context, "alpha") << ' '
         << uint64_t(18446744073709551615u) << ' ' << 7u << ' '
         << llvm::StringRef("end");
  }
  EXPECT_THAT(printed, ElementsAre("error main.zarn:1:0: name 'alpha' "
                                   "18446744073709551615 7 end"));
}

TEST_F(DiagsTest, TranslatesLocationsBothWays) {
  std::unique_ptr<Diags> diags = makeDiags();
  mlir::Location translated = diags->translateLocation(at(19));
  EXPECT_EQ(translated, fileLoc("main.zarn", 2, 5));
  EXPECT_EQ(diags->convertLocToSMLoc(translated), at(19));

  EXPECT_EQ(diags->translateLocation(llvm::SMLoc()),
            fileLoc("<unknown>", 0, 0));
  // "<unknown>" stands for the main file.
  EXPECT_EQ(diags->convertLocToSMLoc(fileLoc("<unknown>", 1, 5)), at(4));

  // The first file location of a pre-order walk: of a call site, the callee.
  mlir::Location callSite = mlir::CallSiteLoc::get(
      mlir::NameLoc::get(mlir::StringAttr::get(&context, "f"),
                         fileLoc("main.zarn", 2, 1)),
      fileLoc("main.zarn", 1, 1));
  EXPECT_EQ(diags->convertLocToSMLoc(callSite), at(15));
  // The unknown part carries no file position, so the search has to go on to the second part.
  mlir::Location fused = mlir::FusedLoc::get(
      &context, {mlir::UnknownLoc::get(&context), fileLoc("main.zarn", 1, 5)});
  EXPECT_EQ(diags->convertLocToSMLoc(fused), at(4));

  EXPECT_FALSE(diags->convertLocToSMLoc(mlir::LocationAttr()).isValid());
  EXPECT_FALSE(
      diags->convertLocToSMLoc(mlir::UnknownLoc::get(&context)).isValid());
  // Lines and columns count from 1, so a 0 in either is rejected, as is a line beyond the end of
  // the file.
  EXPECT_FALSE(diags->convertLocToSMLoc(fileLoc("main.zarn", 0, 1)).isValid());
  EXPECT_FALSE(diags->convertLocToSMLoc(fileLoc("main.zarn", 1, 0)).isValid());
  EXPECT_FALSE(diags->convertLocToSMLoc(fileLoc("main.zarn", 9, 1)).isValid());

  // A column may name the end of its line, never a place past it.
  struct Column {
    unsigned line, column;
    std::optional<size_t> offset;
  };
  for (Column c : {Column{1, 15, 14}, Column{1, 16, std::nullopt},
                   Column{2, 10, 24}, Column{2, 11, std::nullopt},
                   Column{3, 1, 25}, Column{3, 2, std::nullopt}}) {
    llvm::SMLoc loc =
        diags->convertLocToSMLoc(fileLoc("main.zarn", c.line, c.column));
    if (c.offset)
      EXPECT_EQ(loc, at(*c.offset)) << c.line << ":" << c.column;
    else
      EXPECT_FALSE(loc.isValid()) << c.line << ":" << c.column;
  }
}

TEST_F(DiagsTest, CanonicalFileNames) {
  std::unique_ptr<Diags> diags =
      makeDiags(false, false, false, nullptr, "/a/b/");
  EXPECT_EQ(diags->getCanonicalFilename("/a/b/c.zarn"), "c.zarn");
  // Only a full match of the prefix with its final slash is cut off; "/a/bc.zarn" merely begins
  // with the same letters.
  EXPECT_EQ(diags->getCanonicalFilename("/a/bc.zarn"), "/a/bc.zarn");
  EXPECT_EQ(diags->getCanonicalFilename("/a/b/"), "");
  EXPECT_EQ(diags->getCanonicalFilename("/a"), "/a");
  std::unique_ptr<Diags> plain = makeDiags(false, false, false, nullptr, "");
  EXPECT_EQ(plain->getCanonicalFilename("/a/b/c.zarn"), "/a/b/c.zarn");
}

TEST_F(DiagsTest, BufferNameIdentifier) {
  // The fixture's source manager has a buffer from the start, so this test needs an empty one of
  // its own.
  llvm::SourceMgr empty;
  Diags diags(empty, &context, false, 10, "/src/", false, false, nullptr,
              nullptr);
  EXPECT_EQ(diags.getBufferNameIdentifier().getValue(), "<unknown>");
  // Not cached while there is no buffer.
  empty.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("x", "/src/late.zarn"),
      llvm::SMLoc());
  // Had the first answer been remembered, this would still be "<unknown>".
  EXPECT_EQ(diags.getBufferNameIdentifier().getValue(), "late.zarn");
}

TEST_F(DiagsTest, LoadsNamedFilesOnceAndRecordsTheirImport) {
  Testing::ScopedTempDir dir("kelvo-diags");
  std::string libPath = dir.write("lib.zarn", "fn helper()\n");
  std::string missingPath = dir.at("missing.zarn");
  // The empty prefix leaves the full temporary paths in the names, so the locations below match
  // files on disk.
  std::unique_ptr<Diags> diags = makeDiags(false, false, false, nullptr, "");

  // The first recorded import of a file wins.
  diags->recordImportedFileIncludeLoc(fileLoc(libPath, 1, 1), at(15));
  diags->recordImportedFileIncludeLoc(fileLoc(libPath, 1, 1), at(0));
  // Looking up the location is what loads the file. Column 4 is offset 3, where "helper" starts
  // behind "fn ".
  llvm::SMLoc inLib = diags->convertLocToSMLoc(fileLoc(libPath, 1, 4));
  ASSERT_TRUE(inLib.isValid());
  unsigned libBuffer = sourceMgr.FindBufferContainingLoc(inLib);
  // The library becomes the second buffer, after the main file, with the import recorded first as
  // its parent.
  EXPECT_EQ(libBuffer, 2u);
  EXPECT_EQ(sourceMgr.getParentIncludeLoc(libBuffer), at(15));
  EXPECT_EQ(llvm::StringRef(inLib.getPointer(), 6), "helper");

  // A file that was looked up already gets no import location.
  Diags::SourceMgrLocationMapper &mapper = diags->getLocationMapper();
  mlir::StringAttr libName = mlir::StringAttr::get(&context, libPath);
  diags->recordImportedFileIncludeLoc(fileLoc(libPath, 1, 1), at(4));
  // Recording after the lookup must not alter the answer, which would then disagree with the
  // parent location already stored with the buffer.
  EXPECT_EQ(mapper.getRecordedIncludeLoc(libName), at(15));

  // A missing file is tried once: creating it later changes nothing.
  EXPECT_FALSE(diags->convertLocToSMLoc(fileLoc(missingPath, 1, 1)).isValid());
  // The failed lookup is remembered, so the location stays invalid and no third buffer appears.
  dir.write("missing.zarn", "now here\n");
  EXPECT_FALSE(diags->convertLocToSMLoc(fileLoc(missingPath, 1, 1)).isValid());
  EXPECT_EQ(sourceMgr.getNumBuffers(), 2u);

  // A loaded buffer is found by its identifier without loading it again.
  EXPECT_EQ(mapper.getBufferIDForFile(
                sourceMgr, mlir::StringAttr::get(&context, "/src/main.zarn")),
            1u);
}

TEST_F(DiagsTest, ARangeEndsAfterItsLastToken) {
  std::unique_ptr<Diags> diags = makeDiags();
  // Both ends name the start of a token: the range covers "alpha = 42", and its end points at the
  // "4".
  SourceRange tokens(at(4), at(12));
  EXPECT_EQ(tokens.getEnd(), at(12));
  // Without an adjuster the engine cannot tell where a token ends, so the end stays at 12.
  EXPECT_EQ(offsetOf(diags->convertToSMRange(tokens).End), 12u);

  diags->setTokenEndAdjuster(skipWord);
  EXPECT_EQ(offsetOf(diags->convertToSMRange(tokens).End), 14u);
  EXPECT_EQ(offsetOf(diags->convertToSMRange(tokens).Start), 4u);
  // A byte-level range is exact already, so it is not extended even though "alpha" goes on to 9.
  SourceRange bytes = SourceRange::getByteLevel(at(4), at(6));
  EXPECT_EQ(offsetOf(diags->convertToSMRange(bytes).End), 6u);
  // A null end must not be passed to the adjuster, as skipWord reads through the pointer it is
  // given.
  llvm::SMRange null = diags->convertToSMRange(SourceRange(llvm::SMRange()));
  EXPECT_FALSE(null.Start.isValid());
  EXPECT_FALSE(null.End.isValid());

  // Attached ranges and fix-its are converted the same way.
  {
    InflightDiag diag = diags->emitError(at(4), "e");
    // Removing the token at 4 becomes the range 4 to 9, whereas the byte-level removal keeps its
    // end at 6.
    diag << tokens << FixIt::remove(at(4)) << FixIt::remove(bytes);
    const InflightDiag::Message &message = diag.getMessages().front();
    EXPECT_EQ(offsetOf(message.ranges[0].End), 14u);
    EXPECT_EQ(offsetOf(message.fixIts[0].getRange().Start), 4u);
    EXPECT_EQ(offsetOf(message.fixIts[0].getRange().End), 9u);
    EXPECT_EQ(message.fixIts[0].getText(), "");
    EXPECT_EQ(offsetOf(message.fixIts[1].getRange().End), 6u);
  }

  // MLIR does not show ranges, so they stay as they are.
  std::unique_ptr<Diags> mlirDiags = makeDiags(false, false, /*useMLIR=*/true);
  mlirDiags->setTokenEndAdjuster(skipWord);
  // Declared before the diagnostic, so it is still registered when that one is reported at the end
  // of the test and swallows it.
  mlir::ScopedDiagnosticHandler quiet(
      &context, [](mlir::Diagnostic &) { return mlir::success(); });
  InflightDiag diag = mlirDiags->emitError(at(4), "e");
  diag << tokens;
  EXPECT_EQ(offsetOf(diag.getMessages().front().ranges[0].End), 12u);
}

TEST_F(DiagsTest, InsertAfterToken) {
  std::unique_ptr<Diags> diags = makeDiags();
  // Without an adjuster the insertion falls back to the token's start. The result is a byte-level
  // position already, so it is not adjusted a second time later.
  FixIt unadjusted = FixIt::insertAfterToken(at(4), ";", *diags);
  EXPECT_EQ(unadjusted.getRange().getStart(), at(4));
  EXPECT_EQ(unadjusted.getRange().getEnd(), at(4));
  EXPECT_TRUE(unadjusted.getRange().isByteLevel());

  diags->setTokenEndAdjuster(skipWord);
  FixIt adjusted = FixIt::insertAfterToken(at(4), ";", *diags);
  // Behind "alpha", which covers offsets 4 to 8.
  EXPECT_EQ(adjusted.getRange().getStart(), at(9));
  EXPECT_EQ(adjusted.getRange().getEnd(), at(9));
  EXPECT_EQ(adjusted.getText(), ";");

  FixIt atNull = FixIt::insertAfterToken(llvm::SMLoc(), ";", *diags);
  // A null location stays null and is not handed to the adjuster.
  EXPECT_FALSE(atNull.getRange().getStart().isValid());
}

TEST_F(DiagsTest, FixItsReachTheHandlerOnlyOnThePrintedPaths) {
  for (bool useMLIR : {false, true}) {
    SCOPED_TRACE(useMLIR);
    AutoFixItHandler handler;
    std::unique_ptr<Diags> diags = makeDiags(false, false, useMLIR, &handler);
    mlir::ScopedDiagnosticHandler quiet(
        &context, [](mlir::Diagnostic &) { return mlir::success(); });
    // Reported at the end of this statement, so the handler has its answer by the next line. When
    // reporting through MLIR the fix-it is not passed on.
    diags->emitError(at(4), "e") << FixIt::replaceToken(at(4), "x");
    EXPECT_EQ(handler.hasFixIts(), !useMLIR);
  }
}

// The engine's buffer search answers as the source manager's own, for
// buffers added between searches, at each buffer's start, inside it, at its
// end (which counts) and past it, and once a buffer that lies inside another
// makes two buffers hold one position.
TEST_F(DiagsTest, FindsTheBufferOfAPositionAsTheSourceManagerDoes) {
  // One engine answers every search below, so buffers added after its first search have to be
  // noticed.
  std::unique_ptr<Diags> diags = makeDiags();
  const char outside[] = "not in any buffer";
  auto expectSameAnswers = [&] {
    std::vector<llvm::SMLoc> probes = {llvm::SMLoc(),
                                       llvm::SMLoc::getFromPointer(outside)};
    for (unsigned id = 1; id <= sourceMgr.getNumBuffers(); ++id) {
      const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
      const char *start = buffer->getBufferStart();
      // The position one past the end is only compared as an address and not read. Depending on
      // where buffers lie in memory it may belong to none or to another one, which is why the
      // source manager gives the expected answer.
      for (const char *p : {start, start + buffer->getBufferSize() / 2,
                            buffer->getBufferEnd(), buffer->getBufferEnd() + 1})
        probes.push_back(llvm::SMLoc::getFromPointer(p));
    }
    for (llvm::SMLoc probe : probes)
      EXPECT_EQ(diags->findBufferContaining(probe),
                sourceMgr.FindBufferContainingLoc(probe))
          << "among " << sourceMgr.getNumBuffers() << " buffers";
  };
  expectSameAnswers();
  // Adds 40 buffers per round, 120 in all, with sizes that vary widely: in round 0 the ninth has 1
  // + 296 = 297 bytes and the tenth 1 + 333 % 300 = 34.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 40; ++i)
      sourceMgr.AddNewSourceBuffer(
          llvm::MemoryBuffer::getMemBufferCopy(
              std::string(1 + (i * 37 + round) % 300, 'a' + i % 26),
              "cell " + std::to_string(round) + "." + std::to_string(i)),
          llvm::SMLoc());
    expectSameAnswers();
  }
  llvm::StringRef inner =
      sourceMgr.getMemoryBuffer(5)->getBuffer().drop_front(1);
  // Unlike the buffers above, this one refers to the bytes of buffer 5 instead of copying them, so
  // both hold the same positions. Dropping from the front keeps the terminating zero that a buffer
  // needs behind its end.
  sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBuffer(inner, "inner"),
                               llvm::SMLoc());
  expectSameAnswers();
}

// Translates every position in several orders with one engine and requires the answers of an
// engine that has seen nothing before. What is remembered for speed must not change a result.
TEST_F(DiagsTest, RememberedLinesTranslateAsAFirstTranslationDoes) {
  std::string longLine =
      "x" + std::string(1500, '=') + "\n" + std::string(1500, 'y') + "\nz";
  struct Source {
    const char *name;
    std::string text;
  };
  // Covers tabs, "\r\n" line ends, characters of several bytes, lines over 1000 bytes long, an
  // empty file and a buffer without a name.
  const Source sources[] = {
      {"/src/tabs.zarn", "\tdef f():\n\t\tpass\n\n\t x\t\n"},
      {"/src/crlf.zarn", "a = 1\r\nbb\r\n\r\nccc"},
      {"/src/utf8.zarn", "s = \"h\xC3\xA9llo\"\nw\xC3\xB6rld \xE2\x9C\x93\nz"},
      {"/src/long.zarn", longLine},
      {"/src/empty.zarn", ""},
      {"", "no name\nat all"},
  };
  for (const Source &source : sources)
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(source.text, source.name),
        llvm::SMLoc());

  auto allPositions = [&] {
    std::vector<const char *> positions;
    for (unsigned id = 1; id <= sourceMgr.getNumBuffers(); ++id) {
      const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
      // The end itself is included, as it is a valid position; an empty buffer contributes just
      // that one.
      for (const char *p = buffer->getBufferStart();
           p <= buffer->getBufferEnd(); ++p)
        positions.push_back(p);
    }
    return positions;
  };
  // Line and column as counted from the buffer's start, in bytes.
  auto countedLineAndColumn = [&](const char *p) {
    const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(
        sourceMgr.FindBufferContainingLoc(llvm::SMLoc::getFromPointer(p)));
    unsigned line = 1;
    const char *lineStart = buffer->getBufferStart();
    // Only "\n" starts a new line here, so a "\r" counts as a column, as does each byte of a
    // longer character.
    for (const char *q = lineStart; q < p; ++q)
      if (*q == '\n') {
        ++line;
        lineStart = q + 1;
      }
    return std::make_pair(line, unsigned(p - lineStart + 1));
  };
  auto expectFirstTranslations =
      [&](Diags &diags, llvm::ArrayRef<const char *> order, const char *what) {
        for (const char *p : order) {
          llvm::SMLoc loc = llvm::SMLoc::getFromPointer(p);
          // A new engine for each position, so this answer cannot come from a remembered line.
          mlir::Location first = makeDiags()->translateLocation(loc);
          mlir::Location translated = diags.translateLocation(loc);
          ASSERT_EQ(translated, first)
              << what << " at buffer "
              << sourceMgr.FindBufferContainingLoc(loc);
          auto fileLoc = llvm::cast<mlir::FileLineColLoc>(translated);
          // Counting by hand is an independent check: two engines could agree on the same wrong
          // answer.
          EXPECT_EQ(std::make_pair(fileLoc.getLine(), fileLoc.getColumn()),
                    countedLineAndColumn(p))
              << what;
        }
      };
  auto expectAllOrders = [&](const char *when) {
    std::vector<const char *> forward = allPositions();
    std::vector<const char *> backward(forward.rbegin(), forward.rend());
    // Alternates between the first and the second half, so that every
    // position lies in another buffer or behind the one before it.
    std::vector<const char *> alternating;
    // The half is rounded up so that no position is lost: five positions give a half of 3 and the
    // order 0, 3, 1, 4, 2.
    for (size_t i = 0, half = (forward.size() + 1) / 2; i < half; ++i) {
      alternating.push_back(forward[i]);
      if (half + i < forward.size())
        alternating.push_back(forward[half + i]);
    }
    // Forward in strides, jumping lines and over the long line's scan.
    std::vector<const char *> strides;
    for (size_t stride : {3, 17, 700, 1600})
      for (size_t i = 0; i < forward.size(); i += stride)
        strides.push_back(forward[i]);
    std::vector<const char *> shuffled = forward;
    // The fixed seed makes a failing order repeatable from run to run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (auto [order, name] :
         {std::pair{&forward, "forward"}, std::pair{&backward, "backward"},
          std::pair{&alternating, "alternating"},
          std::pair{&strides, "strides"}, std::pair{&shuffled, "shuffled"}}) {
      // Each order starts with an empty memory, so what the previous order left behind cannot hide
      // a mistake.
      std::unique_ptr<Diags> diags = makeDiags();
      SCOPED_TRACE(std::string(when) + ", " + name);
      expectFirstTranslations(*diags, *order, name);
    }
  };
  expectAllOrders("disjoint buffers");

  // A buffer added after a line was remembered may hold the same bytes: the
  // source manager answers the one it holds first.
  std::unique_ptr<Diags> diags = makeDiags();
  // These pointers stay valid when a buffer is added, since adding does not move the text of the
  // others.
  std::vector<const char *> positions = allPositions();
  expectFirstTranslations(*diags, positions, "before the overlap");
  // Buffer 3 is the "\r\n" file: the main file is 1 and the tabs file 2.
  llvm::StringRef crlf = sourceMgr.getMemoryBuffer(3)->getBuffer();
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBuffer(crlf.drop_front(2), "inner"),
      llvm::SMLoc());
  // The engine that remembered lines before the overlap is asked again, and the fresh engines see
  // the new buffer too. The earlier buffer comes first in the source manager, so the answers must
  // not switch to the inner one.
  expectFirstTranslations(*diags, positions, "after the overlap");
  expectAllOrders("overlapping buffers");
}

// The check sits in the construction of the range, for both token and byte-level ranges, so a
// half-valid range does not get as far as the engine.
TEST(SourceRangeDeathTest, StartAndEndAgreeInValidity) {
  const char text[] = "x";
  llvm::SMLoc valid = llvm::SMLoc::getFromPointer(text);
  EXPECT_DEATH((void)SourceRange(valid, llvm::SMLoc()),
               "Start and End should either both be valid or both be invalid!");
  EXPECT_DEATH((void)SourceRange::getByteLevel(llvm::SMLoc(), valid),
               "Start and End should either both be valid or both be invalid!");
}

// Here both ends are valid, so building the range succeeds and it is the conversion that stops. A
// byte-level range is used because its ends are taken as they are.
TEST_F(DiagsTest, AReversedRangeStopsTheProcess) {
  std::unique_ptr<Diags> diags = makeDiags();
  EXPECT_DEATH(
      (void)diags->convertToSMRange(SourceRange::getByteLevel(at(6), at(4))),
      "a range must not end before it starts");
}

} // namespace

/// Records every diagnostic the engine prints as it is.
void keepDiagnostic(const llvm::SMDiagnostic &diag, void *context) {
  // Stores a copy, because the reference is good only during the call. The context must be a
  // vector of diagnostics, unlike the vector of strings used by recordDiagnostic.
  static_cast<std::vector<llvm::SMDiagnostic> *>(context)->push_back(diag);
}

// A message at a position of one of a session's many buffers shows the
// line, the column and the ranges cut to that line that the source
// manager's own message shows: on the first and last line, at a line's
// end, at the buffer's end, after "\r\n" and "\r", with a range that starts
// on an earlier line, one that ends on a later one and one on another line.
TEST_F(DiagsTest, MessagesShowTheirLineAsTheSourceManagerDoes) {
  // These become buffers 2 to 31. For a one-digit number the text has its "\r\n" at 7 and 8,
  // "second line" from 9, a lone "\r" at 20, "third" from 21 and "last" from 27 to the end at 31;
  // from number 10 on, everything after the number moves by one.
  for (int i = 0; i < 30; ++i)
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy("first " + std::to_string(i) +
                                                 "\r\nsecond line\rthird\nlast",
                                             "cell " + std::to_string(i)),
        llvm::SMLoc());
  std::vector<llvm::SMDiagnostic> kept;
  // Replaces the fixture's recording handler for this test, so the printed texts stay empty and
  // whole diagnostics are kept.
  sourceMgr.setDiagHandler(keepDiagnostic, &kept);
  // File names as the buffers have them, as the source manager shows them.
  std::unique_ptr<Diags> diags =
      makeDiags(false, false, false, nullptr, /*stripPrefix=*/"");
  struct Case {
    unsigned buffer;
    size_t at;
    /// A range as offsets in the same buffer; none when both are 0.
    size_t rangeStart, rangeEnd;
  };
  // Buffer 16 holds number 14, so offset 22 is the start of "third" while its range 0 to 2 lies on
  // the first line and cannot be shown. Buffer 31 ends at 32, so its case {32, 28, 32} points at
  // the very end with a range over "last".
  const Case cases[] = {
      {1, 0, 0, 3},     {1, 15, 10, 24},  {2, 0, 0, 0},     {7, 6, 0, 7},
      {7, 9, 9, 20},    {12, 14, 2, 30},  {20, 27, 25, 31}, {31, 31, 0, 5},
      {31, 30, 28, 31}, {31, 32, 28, 32}, {16, 22, 0, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("buffer " + std::to_string(c.buffer) + " at " +
                 std::to_string(c.at));
    const char *start = sourceMgr.getMemoryBuffer(c.buffer)->getBufferStart();
    // Guards the table: an offset past the buffer would compare messages about memory that is not
    // part of it.
    ASSERT_LE(c.at, sourceMgr.getMemoryBuffer(c.buffer)->getBufferSize());
    llvm::SMLoc loc = llvm::SMLoc::getFromPointer(start + c.at);
    llvm::SmallVector<llvm::SMRange, 1> ranges;
    kept.clear();
    {
      InflightDiag diag = diags->emitError(loc, "wrong here");
      // No case has a real range that ends at 0, so 0 can stand for none.
      if (c.rangeEnd) {
        llvm::SMRange range(llvm::SMLoc::getFromPointer(start + c.rangeStart),
                            llvm::SMLoc::getFromPointer(start + c.rangeEnd));
        ranges.push_back(range);
        // Byte-level, so the engine gets exactly the ends that the source manager is given below.
        diag << SourceRange::getByteLevel(range.Start, range.End);
      }
    }
    // The expected message is built but not printed, so it does not land among the kept ones.
    llvm::SMDiagnostic expected = sourceMgr.GetMessage(
        loc, llvm::SourceMgr::DK_Error, "wrong here", ranges);
    ASSERT_EQ(kept.size(), 1u);
    const llvm::SMDiagnostic &shown = kept.front();
    EXPECT_EQ(shown.getFilename(), expected.getFilename());
    EXPECT_EQ(shown.getLineNo(), expected.getLineNo());
    EXPECT_EQ(shown.getColumnNo(), expected.getColumnNo());
    EXPECT_EQ(shown.getLineContents(), expected.getLineContents());
    EXPECT_EQ(shown.getRanges(), expected.getRanges());
    EXPECT_EQ(shown.getMessage(), expected.getMessage());
  }
}
