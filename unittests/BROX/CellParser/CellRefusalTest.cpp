//===- CellRefusalTest.cpp - A refused cell's diagnostics said again ------===//

#include "BROX/CellParser/CellRefusal.h"

#include "IR/Diagnostics/PrintableDiagnostic.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace kelvo;

namespace {

/// Two cells' texts in one source manager, and messages printed at them as
/// the cell parser prints them.
class CellRefusalTest : public ::testing::Test {
protected:
  // Tests address these texts by index, so the order matters: index 0 is "Zarn cell 3", the
  // refused cell, and index 1 is "Zarn cell 1", an earlier cell that notes point into.
  void SetUp() override {
    add("print(x + missing)\n", "Zarn cell 3");
    add("def g(a: Int) -> Int:\n    return a\n", "Zarn cell 1");
  }

  void add(llvm::StringRef text, llvm::StringRef name) {
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, name), llvm::SMLoc());
    // The view is of the source manager's own copy, not of the argument: a location is a pointer,
    // and GetMessage finds its buffer, line and column only if the pointer lies inside a
    // registered buffer.
    texts.push_back(sourceMgr.getMemoryBuffer(id)->getBuffer());
  }

  /// The message at `word` of text `index`, as printed.
  PrintedMessage message(size_t index, llvm::StringRef word,
                         llvm::SourceMgr::DiagKind kind, llvm::StringRef text) {
    // The first occurrence of `word` counts, and it must exist, since a failed find would give a
    // pointer outside the text. "missing" is at offset 10 of text 0, so it prints as 1:11.
    llvm::StringRef in = texts[index];
    llvm::SMDiagnostic shown = sourceMgr.GetMessage(
        llvm::SMLoc::getFromPointer(in.data() + in.find(word)), kind, text);
    std::string printed;
    llvm::raw_string_ostream os(printed);
    // Colors stay off because the tests compare plain text, which escape codes would break.
    Q::printDiagnostic(shown, "kelvo", os, /*showColors=*/false);
    os.flush();
    return {printed, shown};
  }

  llvm::SourceMgr sourceMgr;
  std::vector<llvm::StringRef> texts;
};

TEST_F(CellRefusalTest, SaysTheCellsMessagesUnderTheNewName) {
  // The three messages cover both kinds of place: the error and the warning lie in the refused
  // cell and must take its new name, while the note lies in another cell and must keep its own.
  PrintedMessage error = message(0, "missing", llvm::SourceMgr::DK_Error,
                                 "use of unknown declaration 'missing'");
  PrintedMessage note =
      message(1, "g(", llvm::SourceMgr::DK_Note, "function declared here");
  PrintedMessage warning =
      message(0, "print", llvm::SourceMgr::DK_Warning, "a warning of the cell");
  // The compiler's own error follows the messages in one diagnostic.
  std::vector<Diagnostic> told = {
      {1, warning.text},
      {2, error.text + note.text + "kelvo: the cell failed\n"}};
  // The printed messages come in the order in which their texts appear in `told`, though they
  // don't pair up one to one: the second diagnostic holds two messages and a closing line that was
  // never printed as a message.
  std::optional<CellRefusal> refusal =
      CellRefusal::make(told, {warning, error, note}, "Zarn cell 3");
  ASSERT_TRUE(refusal);

  std::vector<Diagnostic> again = refusal->sayFor("Zarn cell 12");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].severity, 1);
  EXPECT_EQ(again[0].message, "kelvo: Zarn cell 12:1:1: warning: a warning of "
                              "the cell\nprint(x + missing)\n^\n");
  EXPECT_EQ(again[1].severity, 2);
  // Only the location's name changes from 3 to 12. Line, column, excerpt and caret stay, the note
  // still says cell 1 although "Zarn cell 12" begins with that name, and the closing line is
  // carried over as it was.
  EXPECT_EQ(again[1].message,
            "kelvo: Zarn cell 12:1:11: error: use of unknown declaration "
            "'missing'\nprint(x + missing)\n          ^\n"
            "kelvo: Zarn cell 1:1:5: note: function declared here\n"
            "def g(a: Int) -> Int:\n    ^\n"
            "kelvo: the cell failed\n");
  // Said under its own name, the refusal is what it was told.
  std::vector<Diagnostic> same = refusal->sayFor("Zarn cell 3");
  // The loop indexes both vectors, so a difference in size has to end the test here.
  ASSERT_EQ(same.size(), told.size());
  for (size_t i = 0; i < told.size(); ++i)
    EXPECT_EQ(same[i].message, told[i].message);
}

TEST_F(CellRefusalTest, PassesOverMessagesLeftOut) {
  PrintedMessage first = message(0, "missing", llvm::SourceMgr::DK_Error,
                                 "use of unknown declaration 'missing'");
  // This message is printed but its text is in no told diagnostic. It stands before `first` in the
  // list, so matching has to go on past it to find the one that was told.
  PrintedMessage again =
      message(0, "x", llvm::SourceMgr::DK_Error, "said once already");
  std::optional<CellRefusal> refusal =
      CellRefusal::make({{2, first.text}}, {again, first}, "Zarn cell 3");
  ASSERT_TRUE(refusal);
  std::vector<Diagnostic> said = refusal->sayFor("Zarn cell 4");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].message, "kelvo: Zarn cell 4:1:11: error: use of unknown "
                             "declaration 'missing'\nprint(x + missing)\n"
                             "          ^\n");
}

TEST_F(CellRefusalTest, KeepsNoRefusalThatNamesTheCellElsewhere) {
  PrintedMessage error = message(0, "missing", llvm::SourceMgr::DK_Error,
                                 "use of unknown declaration 'missing'");
  // Its location names the cell as usual, but so does its wording, where a change of the
  // location's name would leave the old one standing.
  PrintedMessage naming =
      message(0, "missing", llvm::SourceMgr::DK_Error,
              "its value ended with Zarn cell 3; make it again");
  // A name may begin another cell's: the note's file holds this one.
  PrintedMessage note =
      message(1, "g(", llvm::SourceMgr::DK_Note, "function declared here");
  struct Case {
    const char *what;
    std::vector<Diagnostic> told;
    std::vector<PrintedMessage> printed;
    const char *cellName;
  };
  // In each case the name turns up somewhere other than as the file of a printed message. The
  // fifth told text has a message's shape, but at 1:1 it doesn't match the printed error at 1:11.
  // An empty name can't be told apart from any other text.
  std::vector<Case> cases = {
      {"text of the session's own",
       {{2, "kelvo: Zarn cell 3 failed\n"}},
       {},
       "Zarn cell 3"},
      {"text between messages",
       {{2, error.text + "in Zarn cell 3\n"}},
       {error},
       "Zarn cell 3"},
      {"a message's own text", {{2, naming.text}}, {naming}, "Zarn cell 3"},
      {"a message of another cell whose name holds the cell's",
       {{2, note.text}},
       {note},
       "Zarn cell "},
      {"a message not printed by the parser",
       {{2, "kelvo: Zarn cell 3:1:1: error: elsewhere\n"}},
       {error},
       "Zarn cell 3"},
      {"no name", {{2, error.text}}, {error}, ""},
  };
  for (const Case &c : cases)
    EXPECT_FALSE(CellRefusal::make(c.told, c.printed, c.cellName)) << c.what;
}

} // namespace
