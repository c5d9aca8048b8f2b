//===- PublicDocSectionsTest.cpp - Sections of doc-string descriptions ----===//
//
// The section parsers over description lines given directly, the driver
// over the sections each kind of declaration recognises, and a damage sweep
// over doc-string texts: every truncation, corrupted bytes and bytes that
// are not UTF-8.
//
//===----------------------------------------------------------------------===//

#include "ToolingFixture.h"

#include "BROX/ZarnTooling/DocSections.h"

#include "llvm/ADT/StringExtras.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using Q::BROX::ArgumentInfo;
using Q::BROX::ParameterInfo;
using Q::Testing::ToolingTest;
using ::testing::ElementsAre;

namespace {

// Checks how the description lines of a doc string are divided among a declaration's arguments,
// parameters and other documented parts. `declare` fills the two vectors, then `asFunction` or
// `asAlias` points a DocSectionTargets at the members and runs applyDocStringSections, which
// writes the recognised sections into them and returns the remaining lines as the description. A
// test therefore looks at both the returned text and the members. `declare` has to come first,
// since entries are matched against the declared names. Some tests call the single parsers
// directly and follow their cursor, and the last one runs everything over damaged texts.
class PublicDocSectionsTest : public ToolingTest {
protected:
  void SetUp() override { parser = makeContext(); }

  /// Public arguments and parameters of these names, undocumented.
  void declare(std::vector<const char *> argNames,
               std::vector<const char *> paramNames) {
    // Starts from undocumented declarations again, so a test may call this repeatedly. `returns`,
    // `raisesText` and `constraints` keep their contents.
    arguments.clear();
    parameters.clear();
    for (const char *name : argNames) {
      ArgumentInfo info;
      info.name = name;
      info.type = "Int";
      arguments.emplace_back(std::move(info), parser->getSharedState(),
                             nullptr);
    }
    for (const char *name : paramNames) {
      ParameterInfo info;
      info.name = name;
      info.type = "AnyType";
      parameters.emplace_back(std::move(info), parser->getSharedState(),
                              nullptr);
    }
  }

  /// The description of a function with a result that raises, of its
  /// arguments and parameters.
  std::string asFunction(llvm::ArrayRef<llvm::StringRef> lines,
                         bool hasResult = true, bool raises = true) {
    DocSectionTargets targets;
    targets.arguments = llvm::MutableArrayRef<PublicArgumentDecl>(arguments);
    targets.parameters = llvm::MutableArrayRef<PublicParameterDecl>(parameters);
    // A null target says that the function cannot have this section: the header is still
    // recognised and dropped, but its body stays in the description. The targets point at members,
    // so the results outlive the local `targets`.
    targets.returns = hasResult ? &returns : nullptr;
    targets.raises = raises ? &raisesText : nullptr;
    targets.constraints = &constraints;
    targets.isFunction = true;
    return applyDocStringSections(lines, targets);
  }
  /// An alias: only "Parameters:".
  std::string asAlias(llvm::ArrayRef<llvm::StringRef> lines) {
    DocSectionTargets targets;
    // With the other targets and `isFunction` left at their defaults, headers such as "Args:" and
    // "Returns:" are ordinary lines.
    targets.parameters = llvm::MutableArrayRef<PublicParameterDecl>(parameters);
    return applyDocStringSections(lines, targets);
  }

  std::vector<std::string> argumentTexts() const {
    std::vector<std::string> texts;
    for (const PublicArgumentDecl &argument : arguments)
      texts.push_back(argument.getDescription().str());
    return texts;
  }
  std::vector<std::string> parameterTexts() const {
    std::vector<std::string> texts;
    for (const PublicParameterDecl &parameter : parameters)
      texts.push_back(parameter.getDescription().str());
    return texts;
  }

  // Declared before the vectors and so destroyed after them; their elements are built with this
  // parser's shared state.
  std::unique_ptr<ZarnParserContext> parser;
  llvm::SmallVector<PublicArgumentDecl, 2> arguments;
  llvm::SmallVector<PublicParameterDecl, 2> parameters;
  // Written through the pointers in `asFunction`. A section that is absent may leave an earlier
  // text in place, so a test that parses repeatedly must clear these itself.
  std::string returns, raisesText, constraints;
};

TEST_F(PublicDocSectionsTest, TheWorkedExample) {
  declare({"x", "y"}, {});
  llvm::StringRef lines[] = {"Args:",
                             "    x: The first value.",
                             "      Must be positive.",
                             "    y: Not used here.",
                             "",
                             "Returns:",
                             "    The sum.",
                             "",
                             "Note:",
                             "    Short notes only.",
                             "More text."};
  // The formal sections are gone together with the blank lines after them, while "Note:" stays in
  // the description with its body moved left by its four blanks.
  EXPECT_EQ(asFunction(lines), "Note:\nShort notes only.\nMore text.");
  EXPECT_THAT(
      argumentTexts(),
      ElementsAre("The first value.\n  Must be positive.", "Not used here."));
  // The blank line before "Note:" counts as the last line of the section: "The sum." and "" joined
  // by a newline give "The sum.\n".
  EXPECT_EQ(returns, "The sum.\n");
  EXPECT_EQ(raisesText, "");
  EXPECT_EQ(constraints, "");
}

TEST_F(PublicDocSectionsTest, EveryFunctionSection) {
  declare({"a", "b"}, {"T", "n"});
  llvm::StringRef lines[] = {"Summary text goes on.",
                             "",
                             "Parameters:",
                             "T: The type.",
                             " spanning two lines.",
                             "n",
                             "",
                             "Constraints:",
                             "    n is positive.",
                             "",
                             "    Really.",
                             "Raises:",
                             "    On a bad n.",
                             "Args:",
                             "    b:",
                             "    zz: Nothing of ours.",
                             "    a: The a.",
                             "    a: Again."};
  // The blank line before "Parameters:" belongs to the description, which is why the text ends in
  // a newline.
  EXPECT_EQ(asFunction(lines), "Summary text goes on.\n");
  // Entries at column 0 work, their continuations keep the blanks beyond
  // the entry's indentation; an entry without a colon gives an empty
  // description, a repeated entry replaces the earlier one.
  EXPECT_THAT(parameterTexts(),
              ElementsAre("The type.\n spanning two lines.", ""));
  // `b:` gives an empty description. `zz` names no argument, and its entry is dropped instead of
  // going back to the description.
  EXPECT_THAT(argumentTexts(), ElementsAre("Again.", ""));
  // A blank line does not end free text, unlike an entry list: the indented "Really." still
  // belongs to the section, which ends at "Raises:", back at the header's indentation. No blank
  // line comes before that header, so there is no trailing newline.
  EXPECT_EQ(constraints, "n is positive.\n\nReally.");
  EXPECT_EQ(raisesText, "On a bad n.");
}

TEST_F(PublicDocSectionsTest, HeadersAreWholeLines) {
  declare({"x"}, {});
  // A trailing blank or indentation makes a header an ordinary line; a
  // blank ends an entry list (and is dropped with it), and what follows is
  // ordinary again.
  llvm::StringRef lines[] = {
      "Args: ", "    x: Not an entry.", "  Args:", "Args:", "    x: The x.",
      "",       "    x: Ordinary."};
  // Of the seven lines, four remain: the exact "Args:", its one entry and the blank line after it
  // are taken out.
  EXPECT_EQ(asFunction(lines),
            "Args: \n    x: Not an entry.\n  Args:\n    x: Ordinary.");
  EXPECT_THAT(argumentTexts(), ElementsAre("The x."));
}

TEST_F(PublicDocSectionsTest, SectionsAFunctionCannotHave) {
  declare({}, {});
  // Without a result or raising, only the header goes; the body lines stay
  // with their indentation.
  llvm::StringRef lines[] = {"Returns:", "    Nothing.",
                             "Raises:", "    Never."};
  EXPECT_EQ(asFunction(lines, /*hasResult=*/false, /*raises=*/false),
            "    Nothing.\n    Never.");
  EXPECT_EQ(returns, "");
  // An alias does not know the headers at all: they are ordinary lines.
  EXPECT_EQ(asAlias(lines), "Returns:\n    Nothing.\nRaises:\n    Never.");
}

TEST_F(PublicDocSectionsTest, AliasesTakeOnlyParameters) {
  declare({}, {"U", "V", "U"});
  llvm::StringRef lines[] = {
      "Parameters:", "    U: The u.", "    W: None.", "",
      "Args:",       "    U: Kept.",  "Constraints:", "    Kept too."};
  // `W` matches no parameter and its entry is dropped. The lines under "Args:" and "Constraints:"
  // keep their indentation, unlike the body of an informal section such as "Note:".
  EXPECT_EQ(asAlias(lines), "Args:\n    U: Kept.\nConstraints:\n    Kept too.");
  // The first declaration of a name is the one documented.
  EXPECT_THAT(parameterTexts(), ElementsAre("The u.", "", ""));
}

TEST_F(PublicDocSectionsTest, FreeTextSections) {
  // `cursor` starts at the header and must end on the last line the section used, not one past it:
  // in the fourth row the body and the blank line after it end at index 3. The entry list parser
  // and the informal one leave their cursor one past the end instead, so the callers' steps
  // differ. A cursor that starts at the end of the lines stays there and gives an empty text.
  struct Case {
    std::vector<llvm::StringRef> lines;
    uint64_t cursor;
    const char *text;
    uint64_t cursorAfter;
  } cases[] = {
      // A line at the header's indentation right after it: no body.
      {{"Returns:", "Next."}, 0, "", 0},
      {{"Returns:"}, 0, "", 0},
      {{"Returns:", "  ", "\t"}, 0, "", 2},
      {{"Returns:", "", "  Body.", "", "End."}, 0, "Body.\n", 3},
      {{"  Returns:", "  Same."}, 0, "", 0},
      {{"x", "Returns:", "    A", "      B  ", "    C"}, 1, "A\nB\nC", 4},
      {{"Returns:"}, 1, "", 1},
  };
  for (const Case &c : cases) {
    uint64_t cursor = c.cursor;
    // Free text loses the blanks at both ends of each line: "    A", "      B  " and "    C"
    // become "A\nB\nC". Entry lists and informal sections keep the indentation beyond their own.
    EXPECT_EQ(parseDocStringSection(c.lines, cursor, c.lines.size()), c.text)
        << llvm::join(c.lines, "|");
    EXPECT_EQ(cursor, c.cursorAfter) << llvm::join(c.lines, "|");
  }
}

TEST_F(PublicDocSectionsTest, InformalSections) {
  struct Case {
    std::vector<llvm::StringRef> lines;
    const char *description;
  } cases[] = {
      {{"Note:"}, "Note:"},
      // No body: the next line is an ordinary line.
      {{"Note:", "Plain."}, "Note:\nPlain."},
      {{"Note:", "", "Plain."}, "Note:\n\nPlain."},
      {{"Warning:", "    Four", "        Eight", "", "    Four", "  Two"},
       "Warning:\nFour\n    Eight\n\nFour\n  Two"},
      {{"Example:", "", "   x = 1"}, "Example:\n\nx = 1"},
      {{"Usage:", "    Kept."}, "Usage:\n    Kept."},
      {{"note:", "    Kept."}, "note:\n    Kept."},
      {{"Notes:", "\tTab.", "\t\tTwo."}, "Notes:\nTab.\n\tTwo."},
      {{"", ":", "Safety:", "  s", "Performance:", "  p"},
       "\n:\nSafety:\ns\nPerformance:\np"},
  };
  // Informal sections stay in the description, so no arguments or parameters are needed to see
  // their effect.
  declare({}, {});
  // The first body line that is not blank sets how much indentation is removed. With "    Four"
  // that is 4, so "        Eight" keeps four blanks, while "  Two", indented less than that, comes
  // out unchanged. A tab counts as one character. Names must match exactly, so "note:" and
  // "Usage:" leave their lines as they are.
  for (const Case &c : cases)
    EXPECT_EQ(asAlias(c.lines), c.description) << llvm::join(c.lines, "|");
  EXPECT_THAT(getAdHocSectionNames(),
              ElementsAre("Example", "Examples", "Note", "Notes", "Performance",
                          "Safety", "Warning"));
}

TEST_F(PublicDocSectionsTest, ParsersStopAtTheirBound) {
  declare({"x"}, {});
  llvm::StringRef lines[] = {"Args:", "    x: The x.", "      more"};
  uint64_t cursor = 0;
  // The bound of 2 hides the third line, so the continuation is not read even though the array
  // holds it.
  augmentDeclsWithDocumentation(lines, cursor, 2,
                                llvm::MutableArrayRef(arguments));
  EXPECT_EQ(cursor, 2u);
  EXPECT_EQ(arguments[0].getDescription(), "The x.");
  // A bound beyond the lines is the number of lines.
  cursor = 0;
  // The second run replaces the description left by the first and does not add to it.
  augmentDeclsWithDocumentation(lines, cursor, 100,
                                llvm::MutableArrayRef(arguments));
  EXPECT_EQ(cursor, 3u);
  EXPECT_EQ(arguments[0].getDescription(), "The x.\n  more");

  llvm::SmallVector<std::string> out;
  cursor = 0;
  llvm::StringRef note[] = {"Note:", "    a", "    b"};
  maybeParseDocStringAdHocSection(out, note, cursor, 2);
  EXPECT_THAT(out, ElementsAre("Note:", "a"));
  EXPECT_EQ(cursor, 2u);
  cursor = 5;
  // A cursor already past the bound must leave the output alone; the two lines are those of the
  // call before.
  maybeParseDocStringAdHocSection(out, note, cursor, 3);
  EXPECT_EQ(out.size(), 2u);
}

TEST_F(PublicDocSectionsTest, MarkdownTextSection) {
  auto section = [](llvm::StringRef title, llvm::StringRef text) {
    std::string written;
    llvm::raw_string_ostream os(written);
    dumpMarkdownTextSection(os, title, text);
    return written;
  };
  EXPECT_EQ(section("Returns", ""), "");
  EXPECT_EQ(section("Returns", "The sum."),
            "\n#### Returns:\n&nbsp;&nbsp;The sum.\n");
  // Only the first line gets the `&nbsp;` indentation; later lines and Markdown marks are copied
  // as they are.
  EXPECT_EQ(section("Raises", "Two\nlines *as is*"),
            "\n#### Raises:\n&nbsp;&nbsp;Two\nlines *as is*\n");
}

/// A doc string using every section, with the indentation a function body
/// gives it.
constexpr llvm::StringLiteral kDamaged = "Scales a value.\n"
                                         "\n"
                                         "    Args:\n"
                                         "        x: The first value.\n"
                                         "          Must be positive.\n"
                                         "        y: Not used here.\n"
                                         "\n"
                                         "    Parameters:\n"
                                         "        T: The type.\n"
                                         "\n"
                                         "    Returns:\n"
                                         "        The scaled value.\n"
                                         "\n"
                                         "    Constraints:\n"
                                         "        Positive.\n"
                                         "\n"
                                         "    Raises:\n"
                                         "        Never.\n"
                                         "\n"
                                         "    Note:\n"
                                         "        Short.\n"
                                         "    More text.\n"
                                         "    ";

TEST_F(PublicDocSectionsTest, WholeDocStringThroughTheFrontEndSplit) {
  declare({"x", "y"}, {"T"});
  // The headers in this text are indented by four blanks, and an indented header is an ordinary
  // line to the section parsers. DocString therefore has to remove the common indentation before
  // the lines reach them.
  BROX::LIT::DocString doc(kDamaged);
  EXPECT_EQ(doc.getSummary(), "Scales a value.");
  EXPECT_EQ(asFunction(doc.getDescription()), "Note:\nShort.\nMore text.");
  EXPECT_THAT(
      argumentTexts(),
      ElementsAre("The first value.\n  Must be positive.", "Not used here."));
  EXPECT_THAT(parameterTexts(), ElementsAre("The type."));
  // Each of the three sections is followed by a blank line, which gives each text its final
  // newline.
  EXPECT_EQ(returns, "The scaled value.\n");
  EXPECT_EQ(constraints, "Positive.\n");
  EXPECT_EQ(raisesText, "Never.\n");
}

TEST_F(PublicDocSectionsTest, DamageSweep) {
  std::vector<std::string> texts;
  // `<=` takes in the whole text as well as the empty one.
  for (size_t length = 0; length <= kDamaged.size(); ++length)
    texts.push_back(kDamaged.take_front(length).str());
  // Replaces one byte at a time, at each position, so headers, colons, indentation and line ends
  // are each broken in turn.
  for (size_t at = 0; at < kDamaged.size(); ++at)
    for (char byte : {'\0', ':', ' ', '\n', '\r', '\t', '\xff', '\xc3'}) {
      std::string text = kDamaged.str();
      text[at] = byte;
      texts.push_back(std::move(text));
    }
  texts.push_back("\xfe\xff\n\n    Args:\n        x: \xc3\x28\n");
  // The explicit length of 10 keeps the embedded null bytes, at which a plain C string would end.
  texts.push_back(std::string("Note:\n\0\0:\n", 10));

  for (const std::string &text : texts) {
    declare({"x", "y"}, {"T"});
    // `declare` resets only the two vectors. Without these calls, a text that lacks a section
    // would be measured against the bound with the result of an earlier text.
    returns.clear();
    raisesText.clear();
    constraints.clear();
    BROX::LIT::DocString doc(text);
    size_t bound = 0;
    // One extra for each line makes room for the newlines of the joined text: lines of 1 and 2
    // characters give a bound of 5, and joined they take 4. Parsing may move or drop text but must
    // not make it longer.
    for (llvm::StringRef line : doc.getDescription())
      bound += line.size() + 1;
    std::string description = asFunction(doc.getDescription());
    // Runs over the same parameters as the function form, so the ones checked below have been
    // through both.
    std::string alias = asAlias(doc.getDescription());
    for (const std::string *made :
         {&description, &alias, &returns, &raisesText, &constraints})
      EXPECT_LE(made->size(), bound) << llvm::toHex(text);
    // Every text reaches JSON as valid UTF-8.
    for (const PublicParameterDecl &parameter : parameters) {
      // The optional is dereferenced below, so `description` must be present even for a parameter
      // that got no text.
      llvm::json::Object object = parameter.toJSON(*parser);
      EXPECT_TRUE(llvm::json::isUTF8(*object.getString("description")));
    }
    for (const PublicArgumentDecl &argument : arguments) {
      EXPECT_LE(argument.getDescription().size(), bound);
      llvm::json::Object object = argument.toJSON(*parser);
      EXPECT_TRUE(llvm::json::isUTF8(*object.getString("description")));
    }
  }
}

} // namespace
