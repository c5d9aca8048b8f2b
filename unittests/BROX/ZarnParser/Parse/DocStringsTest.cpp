//===- DocStringsTest.cpp - Doc strings and their checks ------------------===//

#include "BROX/ZarnParser/Parse/DocStrings.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "BROX/ZarnParser/Entry/EntryPoint.h"

#include "FrontEndFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX::LIT;

namespace {

// Tests the doc string splitter and the style checks on it, first on plain text and then through
// the front end. The first group compares `DocString` results with tables. The second runs
// `checkDocString` through `check`, which turns each finding into a `Seen`, so that whole lists of
// findings are compared in the order they are reported. Two fixtures then go further: one compiles
// source text and reads the printed warnings, the other builds declarations by hand and calls
// `validateDocString` on them. Offsets in the second group count from the start of the doc text,
// while the front end tests expect source positions.
std::vector<std::string> description(const DocString &doc) {
  return {doc.getDescription().begin(), doc.getDescription().end()};
}

// Indentation comes from the lines after the first. In the third case it is 4, so "Body two.",
// indented by six, keeps two spaces in the description, and the blank lines at the end are
// dropped. Summary lines are joined by one space.
TEST(DocStringTest, SplitsSummaryAndDescription) {
  struct Case {
    const char *text;
    const char *summary;
    std::vector<std::string> description;
    // Columns taken off each description line, or `kNoIndentation` when no later line gives a
    // value, as for the empty text and the single line.
    uint64_t indentation;
  };
  const Case cases[] = {
      {"", "", {}, DocString::kNoIndentation},
      {"   One line.  ", "One line.  ", {}, DocString::kNoIndentation},
      {"First\n    second.\n\n    Body one.\n      Body two.\n\n    ",
       "First second.",
       {"Body one.", "  Body two."},
       4},
      // Blank lines before the summary and between it and the body go.
      {"\n\n  Sum.\n\n\n  Body.\n\n  More.\n",
       "Sum.",
       {"Body.", "", "More."},
       2},
      // Carriage returns go from every line, the first included.
      {"Sum.\r\n    Still sum.\r\n\r\n    Body.\r\n",
       "Sum. Still sum.",
       {"Body."},
       4},
      // A line without indentation stops the scan at 0.
      {"Sum.\nBody.\n      Deep.", "Sum. Body.       Deep.", {}, 0},
  };
  for (const Case &c : cases) {
    // Names the text in a failure, since the expectations below are shared by every row of the
    // table.
    SCOPED_TRACE(c.text);
    DocString doc{llvm::StringRef(c.text)};
    EXPECT_EQ(doc.getSummary(), c.summary);
    EXPECT_EQ(description(doc), c.description);
    EXPECT_EQ(doc.getIndentation(), c.indentation);
    // A `DocString` made from bare text has no place in a source file, so its location must be
    // unset.
    EXPECT_FALSE(doc.getLocation());
  }
}

// Description lines point into the caller's buffer instead of holding copies, so the text has to
// outlive the `DocString`. This is also what lets a line be mapped back to an offset in the text.
TEST(DocStringTest, DescriptionViewsTheText) {
  std::string text = "Sum.\n\n    Body.\n";
  DocString doc{llvm::StringRef(text)};
  ASSERT_EQ(doc.getDescription().size(), 1u);
  // "Sum." takes 4 bytes, the two newlines 2 and the indentation 4, so "Body." starts at offset
  // 10.
  EXPECT_EQ(doc.getDescription()[0].data(), text.data() + 10);
}

// A line starting with '%' is dropped just between a "```zarn" fence and its closing fence. The
// second-last rows show that the same kind of line outside a block is kept.
TEST(DocStringTest, FormatsDescriptionHidingExampleLines) {
  struct Case {
    std::vector<llvm::StringRef> lines;
    const char *formatted;
  };
  // Lines are joined by newlines with none added after the last, so no lines give an empty string
  // and two lines give one newline.
  const Case cases[] = {
      {{}, ""},
      {{"one", "two"}, "one\ntwo"},
      {{"%kept outside", "```zarn", "%hidden", "shown", "```", "%after"},
       "%kept outside\n```zarn\nshown\n```\n%after"},
      // The block closes only at a fence indented as its opening.
      {{"  ```zarn", "```", "%hidden", "  ```", "%shown"},
       "  ```zarn\n```\n  ```\n%shown"},
      // A hidden last line leaves the newline of the line before it.
      {{"```zarn", "code", "%last"}, "```zarn\ncode\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DocString::formatDescription(c.lines), c.formatted);
}

// A leading underscore makes a name private, unless the name is also closed by a double underscore
// as in "__init__". The bare names are edge cases: "_" is private and "__" is not. An underscore
// at the end alone, as in "x_", has no effect.
TEST(DocStringTest, PrivateNames) {
  EXPECT_TRUE(isPrivateDocName("_"));
  EXPECT_TRUE(isPrivateDocName("_x"));
  EXPECT_TRUE(isPrivateDocName("__x"));
  EXPECT_FALSE(isPrivateDocName("__init__"));
  EXPECT_FALSE(isPrivateDocName("__"));
  EXPECT_FALSE(isPrivateDocName("x_"));
}

//===----------------------------------------------------------------------===//
// The checks
//===----------------------------------------------------------------------===//

struct Seen {
  // The defaults let a row name just a message and an offset when it expects neither a note nor a
  // fix-it.
  Seen(std::string message, long offset, long noteOffset = -1,
       long fixItOffset = -1, std::string fixItText = {})
      : message(std::move(message)), offset(offset), noteOffset(noteOffset),
        fixItOffset(fixItOffset), fixItText(std::move(fixItText)) {}

  std::string message;
  // -1: at the doc string; -2: at the declaration.
  long offset;
  // Offset of the attached note. It is -1 both without a note and for a note that has no offset of
  // its own.
  long noteOffset;
  // Where the fix-it inserts its text, or -1 when there is none. The text below is filled in just
  // when this offset is set.
  long fixItOffset;
  std::string fixItText;

  // Compares every member, so a row that leaves out the fix-it also asserts that none was offered.
  bool operator==(const Seen &) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it when an expectation
// fails. The output has the shape of a table row, so expected and actual findings can be compared
// by eye.
void PrintTo(const Seen &seen, std::ostream *os) {
  *os << "{\"" << seen.message << "\", " << seen.offset << ", "
      << seen.noteOffset << ", " << seen.fixItOffset << ", \"" << seen.fixItText
      << "\"}";
}

// Runs the checks and keeps the findings in callback order. The tests compare whole vectors, so a
// change in the order of the checks fails them even when the set of findings stays the same.
std::vector<Seen> check(llvm::StringRef text, const DocStringSubject &subject) {
  std::vector<Seen> seen;
  checkDocString(text, subject, [&](DocStringFinding &&finding) {
    // The declaration wins over an offset: a finding marked `atDeclaration` becomes -2 whatever
    // else it holds, and only then does a missing offset become -1.
    Seen entry{finding.message, finding.atDeclaration ? -2
                                : finding.offset      ? long(*finding.offset)
                                                      : -1};
    if (finding.hasNote)
      entry.noteOffset = finding.noteOffset ? long(*finding.noteOffset) : -1;
    if (finding.fixItOffset) {
      entry.fixItOffset = long(*finding.fixItOffset);
      entry.fixItText = finding.fixItText;
    }
    seen.push_back(entry);
  });
  return seen;
}

// Builds a function that must have a doc string. The other settings keep their defaults, so a test
// turns on results, throwing or missing-section warnings itself.
DocStringSubject function(std::vector<std::string> arguments) {
  DocStringSubject subject;
  subject.kind = DocStringSubject::Kind::function;
  subject.arguments.assign(arguments.begin(), arguments.end());
  subject.requiresDocString = true;
  return subject;
}

// Offset of `needle` at or after `from`, as the signed type used by `Seen`. The needle must occur
// in the text: `npos` would turn into -1, which here means a finding at the doc string itself.
long at(llvm::StringRef text, llvm::StringRef needle, size_t from = 0) {
  return long(text.find(needle, from));
}

// The two ends of the summary are checked independently, so "lower case" gives one finding for its
// 'l' and one for its last 'e'. Both are placed at the doc string and not at an offset in it.
TEST(DocStringChecksTest, Summary) {
  DocStringSubject subject = function({});
  std::vector<Seen> seen = check("lower case", subject);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0],
            (Seen{"doc string summary should begin with a capital letter or "
                  "non-alpha character, but this begins with 'l'",
                  -1}));
  EXPECT_EQ(seen[1], (Seen{"doc string summary should end with a period '.', "
                           "exclamation mark '!', question mark '?', or "
                           "backtick '`', but this ends with 'e'",
                           -1}));
  // Digits and backticks count as non-alpha starts, and an empty summary has no first or last
  // character to complain about.
  for (const char *fine : {"Fine.", "2 ok!", "Why?", "`code`", ""})
    EXPECT_TRUE(check(fine, subject).empty()) << fine;
  // Two lines are one summary; the first line alone would warn.
  EXPECT_TRUE(check("Spread over\n    two lines.", subject).empty());
  // The period after "Body." does not help: the summary ends at the blank line, and its last
  // character is the 'e' of "here".
  EXPECT_EQ(check("Ends here\n\n    Body.", subject).size(), 1u);
  // Only a declaration that needs a doc string has its summary checked.
  subject.requiresDocString = false;
  EXPECT_TRUE(check("lower case", subject).empty());
}

// Puts one entry of each faulty kind in a single section. The declared order is a, b, d, e, so 'b'
// has index 1 but stands first in the text. Findings come in text order, and the undocumented 'e'
// is reported after all the entries.
TEST(DocStringChecksTest, ArgumentEntries) {
  llvm::StringRef text = "Sum.\n"
                         "\n"
                         "    Args:\n"
                         "        b: The b.\n"
                         "        a: the a\n"
                         "        c: Unknown.\n"
                         "        b: Again.\n"
                         "        d:\n";
  std::vector<Seen> seen = check(text, function({"a", "b", "d", "e"}));
  // These searches rely on the first match, so `b` is the entry in the first row. The repeated
  // entry is found later by searching from `b + 1`.
  long b = at(text, "b:"), c = at(text, "c:");
  long aDesc = at(text, "the a");
  // The description "the a" is flagged at its first character for the start and at offset 4, its
  // last character, for the end. For 'e' the fix-it goes in before the final newline, which is why
  // its offset is `text.size() - 1` and its text begins with a newline.
  std::vector<Seen> expected = {
      {"'b' is defined at index 1, but specified in doc string at index 0", b},
      {"'a' description should begin with a capital letter or non-alpha "
       "character, but this begins with 't'",
       aDesc},
      {"'a' description should end with a period '.', exclamation mark '!', "
       "question mark '?', or backtick '`', but this ends with 'a'",
       aDesc + 4},
      {"unknown argument 'c' in doc string", c},
      {"duplicate argument 'b' in doc string", at(text, "b:", b + 1)},
      {"'d' does not have a description", at(text, "d:")},
      {"argument 'e' is not documented", at(text, "Args:"), -1,
       long(text.size() - 1), "\n        e:"},
  };
  EXPECT_EQ(seen, expected);
}

// A missing argument is inserted after the documented one that precedes it in the declaration.
// With a, b, c declared and only 'b' present, 'a' has no predecessor and goes right after the tag,
// while 'c' goes after 'b'.
TEST(DocStringChecksTest, InsertionPointsFollowTheEntryBefore) {
  llvm::StringRef text = "Sum.\n"
                         "\n"
                         "  Args:\n"
                         "    b: The b,\n"
                         "      continued.\n"
                         "  Returns:\n"
                         "    Something.\n";
  DocStringSubject subject = function({"a", "b", "c"});
  // Without results the 'Returns' section would add a finding of its own to the expected list.
  subject.hasResults = true;
  std::vector<Seen> seen = check(text, subject);
  long tag = at(text, "Args:");
  // "Args:" is five characters long, so `tag + 5` is just past the colon. An entry includes its
  // continuation lines, so the point after 'b' lies behind "continued." and not behind "The b,".
  long afterTag = tag + 5, afterB = at(text, "continued.") + 10;
  // The inserted entries are indented by six: the tag stands at column 2 and four more are added,
  // whatever indentation the existing entries use.
  std::vector<Seen> expected = {
      {"'b' is defined at index 1, but specified in doc string at index 0",
       at(text, "b:")},
      {"argument 'a' is not documented", tag, -1, afterTag, "\n      a:"},
      {"argument 'c' is not documented", tag, -1, afterB, "\n      c:"},
  };
  EXPECT_EQ(seen, expected);
}

// Inferred parameters are left out when positions are compared. Here T, n, m are declared and the
// text starts with 'n', which must count as index 0.
TEST(DocStringChecksTest, InferredParameters) {
  DocStringSubject subject = function({});
  subject.parameters = {"T", "n", "m"};
  subject.inferredParameters = {"T"};
  // Needed for both halves of the test: with this flag off, a missing section would not be
  // reported and the last check would prove nothing.
  subject.diagnoseMissing = true;
  // T is inferred: leaving it out is neither missing nor out of order.
  EXPECT_TRUE(check("Sum.\n\n    Parameters:\n        n: The n.\n        m: "
                    "The m.\n",
                    subject)
                  .empty());
  // Only inferred parameters: no 'Parameters' section is asked for.
  subject.parameters = {"T"};
  EXPECT_TRUE(check("Sum.", subject).empty());
}

// Written in reverse, the entries have declared indices 2, 1, 0 at text positions 0, 1, 2. Both
// 'c' and 'a' are misplaced, but one warning is enough to point at the wrong order, so just the
// first is given.
TEST(DocStringChecksTest, OnlyTheFirstOrderWarning) {
  llvm::StringRef text = "Sum.\n\n    Args:\n        c: C.\n        b: B.\n"
                         "        a: A.\n";
  std::vector<Seen> seen = check(text, function({"a", "b", "c"}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(
      seen[0].message,
      "'c' is defined at index 2, but specified in doc string at index 0");
}

// A name alone on its line is still an entry. What decides is the next line: when it is indented
// deeper than the name it serves as the description, otherwise the description is missing.
TEST(DocStringChecksTest, EntryWithoutColon) {
  llvm::StringRef alone = "Sum.\n\n    Args:\n        a\n";
  // The search starts at 6, past "Sum." and the two newlines, so that it looks only at the
  // section.
  EXPECT_EQ(check(alone, function({"a"})),
            (std::vector<Seen>{
                {"'a' does not have a description", at(alone, "a\n", 6)}}));
  llvm::StringRef continued =
      "Sum.\n\n    Args:\n        a\n            Its text.\n";
  EXPECT_TRUE(check(continued, function({"a"})).empty());
}

// The blocks share one subject and change `hasResults` between them, so their order matters.
// Missing sections are not asked for here, which is why a text without 'Args' passes although the
// function has an argument.
TEST(DocStringChecksTest, Sections) {
  DocStringSubject subject = function({"a"});
  {
    // The text stops right after the colon, without a newline. An empty section is reported as
    // such and gets no second finding for being unexpected, even though this function has no
    // results.
    llvm::StringRef text = "Sum.\n\n    Returns:";
    EXPECT_EQ(check(text, subject),
              (std::vector<Seen>{
                  {"'Returns' section is empty", at(text, "Returns")}}));
  }
  {
    // Overindented, and directly followed by the next tag.
    llvm::StringRef text =
        "Sum.\n\n    Text.\n      Args:\n        a: The a.\n    Returns:\n"
        "        Value.\n";
    // Makes the 'Returns' section legitimate, so that the indentation of 'Args' is all there is to
    // report.
    subject.hasResults = true;
    // The tag is two columns too deep but still opens a section: its entry for 'a' is read and the
    // following 'Returns' is recognised.
    EXPECT_EQ(check(text, subject),
              (std::vector<Seen>{
                  {"section tag 'Args' is overindented", at(text, "Args")}}));
  }
  {
    // Combines unexpected sections with a repeated one. The second 'Returns' is reported just as a
    // duplicate, with a note at the first, and its empty body is not mentioned.
    llvm::StringRef text = "Sum.\n\n    Returns:\n        x\n    Raises:\n"
                           "        Y.\n    Returns:\n";
    subject.hasResults = false;
    long returns = at(text, "Returns"), raises = at(text, "Raises");
    // Starting one past the first match skips it and finds the repeated tag.
    long second = at(text, "Returns", returns + 1);
    // The text ends in ":\n", so the last colon is at `text.size() - 2`. Two findings share that
    // offset because the bodies of the first 'Returns' and of 'Raises' both reach it.
    std::vector<Seen> expected = {
        {"unexpected 'Returns' in doc string for function with no results",
         returns},
        {"section body should begin with a capital letter or non-alpha "
         "character, but this begins with 'x'",
         at(text, "x\n")},
        // Each body runs to the end of the description: "Returns:".
        {"section body should end with a period '.', exclamation mark '!', "
         "question mark '?', or backtick '`', but this ends with ':'",
         long(text.size() - 2)},
        {"unexpected 'Raises' in doc string for function that does not throw",
         raises},
        {"section body should end with a period '.', exclamation mark '!', "
         "question mark '?', or backtick '`', but this ends with ':'",
         long(text.size() - 2)},
        {"duplicate 'Returns' section found in doc string", second, returns},
    };
    EXPECT_EQ(check(text, subject), expected);
  }
}

// Findings about a section that is absent have no text to point at, so they are placed at the
// declaration. Their order is fixed: parameters, arguments, results, errors.
TEST(DocStringChecksTest, MissingSections) {
  DocStringSubject subject = function({"a"});
  subject.parameters = {"n"};
  subject.hasResults = true;
  subject.throws = true;
  subject.diagnoseMissing = true;
  std::vector<Seen> expected = {
      {"function takes parameters, but has no 'Parameters' in doc string", -2},
      {"function takes arguments, but has no 'Args' in doc string", -2},
      {"function has results, but has no 'Returns' in doc string", -2},
      {"function can throw errors, but has no 'Raises' in doc string", -2},
  };
  EXPECT_EQ(check("Sum.", subject), expected);
  subject.resultsNeedNoDoc = true;
  // Only the 'Returns' finding goes away; the other three remain.
  EXPECT_EQ(check("Sum.", subject).size(), 3u);
  subject.diagnoseMissing = false;
  // The declaration still has undocumented parts, but nothing asks for them now, and the summary
  // "Sum." is well formed.
  EXPECT_TRUE(check("Sum.", subject).empty());

  DocStringSubject structDecl;
  structDecl.kind = DocStringSubject::Kind::structDecl;
  structDecl.parameters = {"T"};
  // Both flags are needed: one asks for a doc string with a checked summary, the other for the
  // sections that are absent.
  structDecl.requiresDocString = structDecl.diagnoseMissing = true;
  EXPECT_EQ(check("Sum.", structDecl),
            (std::vector<Seen>{{"struct takes parameters, but has no "
                                "'Parameters' in doc string",
                                -2}}));
  // A copy with another kind shows that the kind chooses the wording alone: the same rule fires,
  // but the message speaks of a "comptime value" that "has" parameters.
  DocStringSubject alias = structDecl;
  alias.kind = DocStringSubject::Kind::alias;
  EXPECT_EQ(check("Sum.", alias),
            (std::vector<Seen>{{"comptime value has parameters, but has no "
                                "'Parameters' in doc string",
                                -2}}));
  // A struct knows no 'Args' section.
  EXPECT_EQ(check("Sum.\n\n    Args:\n        nothing\n", structDecl).size(),
            1u);
}

// Every truncation and a table of damaged bytes of a doc string that uses
// every rule: the checks report within the text and never stop.
TEST(DocStringChecksTest, DamageSweep) {
  // Mixes line endings, a hidden example line, an overindented tag, entries out of order, an entry
  // without a colon, an empty section and a repeated one. Cutting or changing it at any point
  // therefore lands in or next to some rule.
  const std::string good = "Sum over\r\n"
                           "    two lines.\r\n"
                           "\r\n"
                           "    ```zarn\n"
                           "    %hidden\n"
                           "    ```\n"
                           "      Args:\n"
                           "        b: The b,\n"
                           "          more.\n"
                           "        a\n"
                           "    Parameters:\n"
                           "        n: N.\n"
                           "    Returns:\n"
                           "        R.\n"
                           "    Raises:\n"
                           "    Constraints:\n"
                           "        C.\n"
                           "    Args:\n";
  // The subject turns on results, errors and missing-section warnings as well, so that as many
  // checks as possible run on each damaged text.
  DocStringSubject subject = function({"a", "b", "c"});
  subject.parameters = {"T", "n"};
  subject.inferredParameters = {"T"};
  subject.hasResults = subject.throws = subject.diagnoseMissing = true;
  // Runs the checks and the formatter on one text. It does not look at which findings come out,
  // just that each has a message and stays within the text.
  auto sweep = [&](const std::string &text) {
    SCOPED_TRACE(text);
    checkDocString(text, subject, [&](DocStringFinding &&finding) {
      EXPECT_FALSE(finding.message.empty());
      // The bound is strict, because a finding must point at an existing character. For the empty
      // text this means that no finding may carry an offset at all.
      if (finding.offset)
        EXPECT_LT(*finding.offset, text.size());
      if (finding.noteOffset)
        EXPECT_LT(*finding.noteOffset, text.size());
      // A fix-it inserts between characters, so the position right after the last one is allowed
      // too.
      if (finding.fixItOffset)
        EXPECT_LE(*finding.fixItOffset, text.size());
    });
    // The formatter runs on the same damaged lines. Its result is dropped, since the point is that
    // it finishes on unclosed fences and cut lines.
    DocString doc{llvm::StringRef(text)};
    (void)DocString::formatDescription(doc.getDescription());
  };
  // The bound includes `good.size()`, so the sweep covers the empty text, each prefix and the
  // undamaged text.
  for (size_t length = 0; length <= good.size(); ++length)
    sweep(good.substr(0, length));
  // Mostly characters that carry structure in a doc string, plus a plain letter. The zero byte
  // gets through because the strings carry their length and are not read up to a terminator.
  const char damage[] = {':', '\n', '\r', ' ', '\t', '\0', '%', '`', 'x'};
  for (size_t index = 0; index < good.size(); ++index)
    for (char byte : damage) {
      // A fresh copy for each byte keeps the damage to one position, so a failure can be traced to
      // a single change.
      std::string text = good;
      text[index] = byte;
      sweep(text);
    }
}

//===----------------------------------------------------------------------===//
// Through the front end
//===----------------------------------------------------------------------===//

class DocStringsFrontEndTest : public ::testing::Test {
protected:
  // Registers the dialects and loads them up front, because MLIR needs a dialect loaded in the
  // context before its operations and types can be created.
  DocStringsFrontEndTest() {
    mlir::DialectRegistry registry;
    Q::registerAllBROXDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
  }

  /// The warnings of compiling `source`, with fix-its as buffer offsets.
  std::vector<std::string> compile(llvm::StringRef source) {
    // Local to the call, so each compilation starts with one buffer and the offsets in fix-its
    // count from the start of `source`.
    llvm::SourceMgr sourceMgr;
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(source, "docs.zarn"), {});
    std::vector<std::string> messages;
    // Must come before the import, since diagnostics are collected while it runs.
    Testing::recordDiagnostics(sourceMgr, messages, /*withRanges=*/false);
    ParserConfig config;
    config.context = &context;
    config.options = &options;
    // The sources are compiled without builtins, which is why they spell their types as
    // `__mlir_type.i1`.
    config.enableBuiltins = false;
    config.diagnoseMissingDocStrings = true;
    // A default-constructed scope measures nothing; it is here because the import asks for one.
    mlir::TimingScope timing;
    (void)importZarnFile(processContext, sourceMgr, config, timing);
    return messages;
  }

  // The parser configuration holds pointers to the context and the options, so both live in the
  // fixture and outlast each call of `compile`.
  mlir::MLIRContext context;
  Q::BROX::CompilationOptions options = Testing::makeOptions();
  Q::RCRef<Q::Context> processContext = Q::RCRef<Q::Context>::create();
};

// The check works on offsets in the doc text, while a fix-it must edit the file. The expected
// position is therefore found in the whole source: directly after "The x.", with equal start and
// end because nothing is replaced.
TEST_F(DocStringsFrontEndTest, FixItInsertsAtTheRawSourceOffset) {
  std::string source = "\"\"\"Module.\"\"\"\n"
                       "\n"
                       "def g(x: __mlir_type.i1, y: __mlir_type.i1):\n"
                       "    \"\"\"Does g.\n"
                       "\n"
                       "    Args:\n"
                       "        x: The x.\n"
                       "    \"\"\"\n"
                       "    pass\n";
  size_t insertAt = source.find("The x.") + 6;
  EXPECT_EQ(compile(source),
            std::vector<std::string>{
                "6:5: warning: argument 'y' is not documented [fix " +
                std::to_string(insertAt) + "-" + std::to_string(insertAt) +
                " '\n        y:']"});
}

// The source holds a backslash and a 't' where the doc text holds one tab, so offsets in the two
// no longer match. The warning falls back to the start of the text, column 8 after four spaces and
// three quotes, and no edit is offered.
TEST_F(DocStringsFrontEndTest, EscapedLiteralWarnsAtTheDocStringWithoutFixIt) {
  std::string source = "\"\"\"Module.\"\"\"\n"
                       "\n"
                       "def g(x: __mlir_type.i1, y: __mlir_type.i1):\n"
                       "    \"\"\"Does \\t g.\n"
                       "\n"
                       "    Args:\n"
                       "        x: The x.\n"
                       "    \"\"\"\n"
                       "    pass\n";
  EXPECT_EQ(
      compile(source),
      std::vector<std::string>{"4:8: warning: argument 'y' is not documented"});
}

// With a carriage return left in place, "Does g." and "The x." would no longer end in a period and
// both would be reported.
TEST_F(DocStringsFrontEndTest, EveryLineLosesItsCarriageReturns) {
  std::string source = "\"\"\"Module.\"\"\"\r\n"
                       "\r\n"
                       "def g(x: __mlir_type.i1):\r\n"
                       "    \"\"\"Does g.\r\n"
                       "\r\n"
                       "    Args:\r\n"
                       "        x: The x.\r\n"
                       "    \"\"\"\r\n"
                       "    pass\r\n";
  EXPECT_EQ(compile(source), std::vector<std::string>{});
}

//===----------------------------------------------------------------------===//
// Structs, traits, fields and aliases
//===----------------------------------------------------------------------===//

class DocStringDeclsTest : public Testing::FrontEndTest {
protected:
  // The flag is set before `start()`, so that the front end comes up with the warnings already
  // asked for.
  void SetUp() override {
    diagnoseMissingDocStrings = true;
    start();
  }

  /// Gives `decl` source text, so that it is checked, and `text` as its doc
  /// string unless null.
  ASTDecl *documented(ASTDecl *decl, const char *text) {
    // The same cursor serves as both ends, giving an empty stretch of source. That is enough,
    // since the check asks whether there is source text and not what it says.
    LexerCursor cursor;
    cursor.curPtr = at(40).getPointer();
    decl->setSourceText(decl->getLoc(), cursor, cursor);
    // Without text the attribute stays unset, which is how the tests build a declaration that
    // lacks a doc string.
    if (text)
      decl->getOpAs<ASTDeclInterface>().setDocStringAttr(DocStringAttr::get(
          name(text),
          llvm::cast<mlir::FileLineColLoc>(state->translateLocation(at(100)))));
    return decl;
  }

  std::vector<std::string> validate(ASTDecl *decl) {
    // Clearing first means the result holds just the messages of this one call, so a test can
    // validate many declarations in a row.
    messages.clear();
    validateDocString(*decl);
    return messages;
  }

  /// Gives the struct of `decl` the parameters `names` of kinds `kinds`.
  void setParameters(ASTDecl *decl, llvm::ArrayRef<llvm::StringRef> names,
                     llvm::ArrayRef<Q::BROX::PassingKind> kinds) {
    // The declaration must be a struct. `names` and `kinds` run in parallel, one kind for each
    // name, and every parameter gets the index type because the checks here depend on names and
    // kinds alone.
    auto op = decl->getOpAs<StructDeclOp>();
    mlir::Type index = mlir::IndexType::get(&context);
    llvm::SmallVector<Q::BROX::ParamDeclAttr> params;
    llvm::SmallVector<mlir::StringAttr> listNames;
    llvm::SmallVector<mlir::Type> types;
    for (llvm::StringRef paramName : names) {
      params.push_back(Q::BROX::ParamDeclAttr::get(name(paramName), index));
      listNames.push_back(name(paramName));
      types.push_back(index);
    }
    // Parameters are recorded twice, as declarations and in the signature. The kinds are stored
    // just in the signature's list, so both have to be set from the same names in the same order.
    op.setParamsAttr(Q::BROX::ParamDeclArrayAttr::get(&context, params));
    op.setSignature(TypeSignatureType::get(
        &context, types,
        Q::BROX::PogListAttr::get(&context, listNames, kinds)));
  }

  // Fits the text "lower summary", which starts with 'l' and ends with 'y'. A test that uses other
  // text needs its own message.
  static constexpr const char *kSummaryStart =
      "doc string summary should begin with a capital letter or non-alpha "
      "character, but this begins with 'l'";
  static constexpr const char *kSummaryEnd =
      "doc string summary should end with a period '.', exclamation mark "
      "'!', question mark '?', or backtick '`', but this ends with 'y'";
};

// Follows the same two faults, a bad summary and no doc string, through structs and traits, then
// through the cases that are exempt.
TEST_F(DocStringDeclsTest, StructsAndTraitsInTheFileModule) {
  using Strings = std::vector<std::string>;
  EXPECT_EQ(validate(documented(addStruct("Point", file), "lower summary")),
            (Strings{kSummaryStart, kSummaryEnd}));
  EXPECT_EQ(validate(documented(addStruct("Bare", file), nullptr)),
            Strings{"public symbol 'Bare' is missing a doc string"});
  EXPECT_EQ(validate(documented(addTrait("Shape", file), "lower summary")),
            (Strings{kSummaryStart, kSummaryEnd}));
  EXPECT_EQ(validate(documented(addTrait("Plain", file), nullptr)),
            Strings{"public symbol 'Plain' is missing a doc string"});
  // Private ones require nothing; a private trait is not checked at all.
  EXPECT_EQ(validate(documented(addStruct("_Hidden", file), nullptr)),
            Strings{});
  EXPECT_EQ(validate(documented(addTrait("_Inner", file), "lower summary")),
            Strings{});
  // What the compiler made, and what a package brought, are not checked.
  ASTDecl *made = addStruct("Made", file);
  // Marked before the check runs: the bad summary would otherwise give the two messages seen for
  // "Point".
  llvm::cast<StructDeclOp>(made->getOp()).setSynthetic(true);
  EXPECT_EQ(validate(documented(made, "lower summary")), Strings{});
  ASTDecl *loaded = documented(addStruct("Loaded", file), "lower summary");
  loaded->setFromBytecode();
  EXPECT_EQ(validate(loaded), Strings{});
  // Made without `documented`, so it has no source text. It has no doc string either, yet nothing
  // is reported because such a declaration is not checked.
  EXPECT_EQ(validate(addStruct("NoText", file)), Strings{});
}

// Parameters are filtered by kind and name before they are compared with the text. Of the five
// declared, just 'n' and 'm' must be documented.
TEST_F(DocStringDeclsTest, StructParameters) {
  using Strings = std::vector<std::string>;
  using Q::BROX::PassingKind;
  ASTDecl *vec = documented(addStruct("Vec", file), "Vector.\n"
                                                    "\n"
                                                    "Parameters:\n"
                                                    "    m: The m.\n"
                                                    "    k: The k.\n");
  // Implicit and mangled parameters are not entries; inferred ones need no
  // entry.
  setParameters(vec, {"T", "n", "m", "k`1", "origin"},
                {PassingKind::inferred, PassingKind::pos,
                 PassingKind::pos_or_kw, PassingKind::pos_or_kw,
                 PassingKind::implicit});
  // Index 1 for 'm' shows that the inferred 'T' is not counted: only 'n' comes before it. The
  // entry 'k' matches nothing, because the mangled name was removed from the list, and neither 'T'
  // nor 'origin' is reported as missing.
  EXPECT_EQ(validate(vec),
            (Strings{"'m' is defined at index 1, but specified in doc string "
                     "at index 0",
                     "unknown parameter 'k' in doc string",
                     "parameter 'n' is not documented"}));

  // With no 'Parameters' section at all there is one message for the struct, not one for each
  // parameter.
  ASTDecl *bare = documented(addStruct("Grid", file), "Grid.");
  setParameters(bare, {"n"}, {PassingKind::pos_or_kw});
  EXPECT_EQ(
      validate(bare),
      Strings{
          "struct takes parameters, but has no 'Parameters' in doc string"});
}

// Whether a field needs a doc string depends on its own name, on a hidden mark and on the struct
// around it.
TEST_F(DocStringDeclsTest, FieldsFollowTheirStruct) {
  using Strings = std::vector<std::string>;
  auto addField = [&](ASTDecl *structDecl, llvm::StringRef fieldName) {
    // The field operation is placed inside the struct's body and then registered with that struct
    // as its parent, since the check on a field also looks at its struct.
    mlir::OpBuilder builder = endOf(structDecl);
    auto op = StructFieldOp::create(
        builder, builder.getUnknownLoc(), name(fieldName),
        mlir::TypeAttr::get(mlir::IndexType::get(&context)), DocStringAttr(),
        mlir::UnitAttr(), mlir::UnitAttr());
    return resolver->addDecl(op.getOperation(), at(20), name(fieldName),
                             structDecl, {}, {}, -1);
  };
  ASTDecl *point = addStruct("Point", file);
  EXPECT_EQ(validate(documented(addField(point, "x"), "lower summary")),
            (Strings{kSummaryStart, kSummaryEnd}));
  EXPECT_EQ(validate(documented(addField(point, "y"), nullptr)),
            Strings{"public symbol 'y' is missing a doc string"});
  EXPECT_EQ(validate(documented(addField(point, "_z"), nullptr)), Strings{});
  ASTDecl *hidden = documented(addField(point, "w"), nullptr);
  // 'w' has a public name in a public struct, so the mark alone is what silences the warning.
  hidden->getOpAs<StructFieldOp>().setIsDocHidden(true);
  EXPECT_EQ(validate(hidden), Strings{});
  // The fields of a private struct need none, and their style is theirs.
  ASTDecl *inner = addStruct("_Inner", file);
  EXPECT_EQ(validate(documented(addField(inner, "x"), nullptr)), Strings{});
  // The summary is checked just where a doc string is required. A field of a private struct
  // requires none, so even a badly styled one passes.
  EXPECT_EQ(validate(documented(addField(inner, "y"), "lower summary")),
            Strings{});
}

// The struct's location is moved to a known offset first, because the last case depends on a
// method sharing it.
TEST_F(DocStringDeclsTest, MethodsOfPublicStructs) {
  using Strings = std::vector<std::string>;
  ASTDecl *point = addStruct("Point", file);
  llvm::cast<StructDeclOp>(point->getOp())
      .getOperation()
      ->setLoc(state->translateLocation(at(2)));
  auto addMethod = [&](llvm::StringRef fnName, unsigned offset) {
    // The type is parsed from text: a method taking `self` and `x`, both of index type, with no
    // results, so that no 'Returns' section comes into play.
    auto generator = llvm::cast<Q::BROX::FuncTypeGeneratorType>(
        mlir::parseType("!brox.generator<<>!lit.fn<(\"self\": index, \"x\": "
                        "index) -> ()> metadata #brox.pog_list<[]>>",
                        &context));
    mlir::OpBuilder builder = endOf(point);
    auto op = FnOp::create(builder, state->translateLocation(at(offset)),
                           name(fnName), name(fnName), generator);
    // Registers the method under the struct and gives it source text but no doc string; the first
    // case adds its own afterwards.
    return documented(resolver->addDecl(op.getOperation(), at(offset),
                                        name(fnName), point, {}, {}, -1),
                      nullptr);
  };
  // The self argument is not documented; `x` is.
  ASTDecl *method = addMethod("move", 30);
  // The text documents `self` and leaves out `x`, so one entry is too many and one is missing.
  method->getOpAs<FnOp>().setDocStringAttr(DocStringAttr::get(
      name("Moves.\n\nArgs:\n    self: Itself.\n"),
      llvm::cast<mlir::FileLineColLoc>(state->translateLocation(at(100)))));
  EXPECT_EQ(validate(method), (Strings{"unknown argument 'self' in doc string",
                                       "argument 'x' is not documented"}));
  // Offset 31 differs from the struct's own, so this counts as a method someone wrote and must be
  // documented.
  EXPECT_EQ(validate(addMethod("scale", 31)),
            Strings{"public symbol 'scale' is missing a doc string"});
  // A member made at the struct's own location needs none.
  EXPECT_EQ(validate(addMethod("made", 2)), Strings{});
}

} // namespace
