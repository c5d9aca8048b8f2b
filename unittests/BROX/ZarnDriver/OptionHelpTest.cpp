//===- OptionHelpTest.cpp - Help pages of the compiler subcommands --------===//

#include "BROX/ZarnDriver/OptionHelp.h"

#include "DriverTestOptTable.h"

#include "llvm/ADT/StringRef.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q;
using namespace Q::Testing;

namespace {

// Checks help output at two levels: filling a paragraph to a column width, and rendering whole
// pages from an option table. The plain tests go through a helper that gives appendFilled an empty
// string, so what they compare is exactly what one call appended. The fixture builds one page
// bottom up, from alias lists to options to groups, and its tests render that page with hidden
// options on and off. Option texts come from the shared test table, so an edit of a help text
// there must be matched in the literals here.
std::string filled(llvm::StringRef text, unsigned indent, unsigned width = 81) {
  std::string out;
  appendFilled(out, text, indent, width);
  return out;
}

TEST(AppendFilledTest, WordsFillLinesUpToTheWidth) {
  // The width counts from column zero and includes the indentation, so the text itself gets width
  // minus indent. With indent 2 and width 8, six columns are left; "aaa bbb" needs seven, so each
  // word gets its own line.
  const struct {
    const char *text;
    unsigned indent, width;
    const char *expected;
  } cases[] = {
      {"one two three", 2, 81, "  one two three\n"},
      // Indentation and text together stay within the width: "  aaa bbb" is
      // 9 columns.
      {"aaa bbb ccc", 2, 9, "  aaa bbb\n  ccc\n"},
      {"aaa bbb ccc", 2, 8, "  aaa\n  bbb\n  ccc\n"},
      // A word longer than a line has a line of its own.
      {"a verylongword b", 0, 5, "a\nverylongword\nb\n"},
      // An empty line is the indentation alone.
      {"", 8, 81, "        \n"},
      {"first\n\nthird", 4, 81, "    first\n    \n    third\n"},
      // Leading spaces stay; a break drops the spaces where it falls.
      {"  indented item", 2, 81, "    indented item\n"},
      {"  aaa bbb", 0, 6, "  aaa\nbbb\n"},
      // Spaces between words on one line are kept as written.
      {"It is  not", 0, 81, "It is  not\n"},
      {"ab  cd", 0, 4, "ab\ncd\n"},
      // Columns, not bytes: the em dash counts once.
      {"a \xE2\x80\x94 b", 0, 5, "a \xE2\x80\x94 b\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(filled(c.text, c.indent, c.width), c.expected)
        << "text '" << c.text << "' at width " << c.width;
}

TEST(AppendFilledTest, TheDefaultWidthIsEightyOneColumns) {
  // At twelve spaces, 69 columns of text fit; a word reaching the 70th
  // starts a new line.
  std::string fits(67, 'x');
  // The indent of 12, the 67 letters, the space and the "y" make 81 columns, which still fits. The
  // next case has one letter more, so its "y" would end in column 82 and moves down.
  EXPECT_EQ(filled(fits + " y", 12), std::string(12, ' ') + fits + " y\n");
  std::string tooLong(68, 'x');
  EXPECT_EQ(filled(tooLong + " y", 12), std::string(12, ' ') + tooLong + "\n" +
                                            std::string(12, ' ') + "y\n");
}

class RenderHelpTest : public ::testing::Test {
protected:
  const llvm::opt::OptTable &table = getDriverTestOptTable();

  // Members are initialized in the order of their declaration, so the alias lists must stay above
  // the options that take them, and those above the groups and the page. The order within a list
  // is the order of the spellings in the option's heading.
  const unsigned debugAliases[5] = {OPT_debug_level_EQ, OPT_g, OPT_g0, OPT_g1,
                                    OPT_g2};
  const unsigned notesAliases[1] = {OPT_max_notes_per_diagnostic_EQ};
  const unsigned stripAliases[1] = {OPT_strip_file_prefix_EQ};
  const unsigned helpAliases[1] = {OPT_h};
  const unsigned optimizationAliases[3] = {OPT_optimization_level_EQ, OPT_O,
                                           OPT_no_optimization};
  const HelpOption compilation[3] = {
      {OPT_optimization_level, optimizationAliases},
      {OPT_debug_level, debugAliases},
      {OPT_I},
  };
  // Two of these four, strip_file_prefix and zarn_search_paths, are hidden options. They appear
  // when the page is rendered with showHidden, and the visible page must not mention them.
  const HelpOption diagnostics[4] = {
      {OPT_max_notes_per_diagnostic, notesAliases},
      {OPT_strip_file_prefix, stripAliases},
      {OPT_zarn_search_paths},
      {OPT_ignore_incompatible_precompiled_file_errors},
  };
  const HelpOption common[2] = {{OPT_help, helpAliases}, {OPT_help_hidden}};
  // The order of the groups here is the order of the sections below OPTIONS. The title and the
  // optional introduction of a section come from the group's entry in the table.
  const HelpGroup groups[3] = {
      {OPT_grp_compilation, compilation},
      {OPT_grp_diagnostics, diagnostics},
      {OPT_grp_common, common},
  };
  // Each element is filled on its own. An empty one yields a line of eight spaces, which is why
  // the expected header has such a line before its blank separator. In the long paragraph "the"
  // ends in column 72 and " eighty-one" would reach 83, so the break falls between them.
  const llvm::StringRef description[4] = {
      "Compiles the thing at the given path.", "",
      "A second paragraph, long enough that it has to be wrapped at the "
      "eighty-one columns of a help page.",
      ""};
  const HelpPage page{"zarn-test \xE2\x80\x94 Tests the help pages.",
                      "zarn test [options] <path>", description, groups};

  // Everything above the first group is the same with hidden options on or off, so both page tests
  // share this text.
  static constexpr const char *kHeader =
      "NAME\n"
      "        zarn-test \xE2\x80\x94 Tests the help pages.\n"
      "\n"
      "SYNOPSIS\n"
      "        zarn test [options] <path>\n"
      "\n"
      "DESCRIPTION\n"
      "        Compiles the thing at the given path.\n"
      "        \n"
      "        A second paragraph, long enough that it has to be wrapped at "
      "the\n"
      "        eighty-one columns of a help page.\n"
      "        \n"
      "\n"
      "OPTIONS\n";
};

TEST_F(RenderHelpTest, TheVisiblePage) {
  // The whole page is compared, so spacing and blank lines count too. Headings are not wrapped:
  // the one for --debug-level runs past 81 columns on a single line. The forms ending in "=" are
  // among the aliases, yet the visible page leaves them out.
  EXPECT_EQ(
      renderHelp(table, page, /*showHidden=*/false),
      std::string(kHeader) +
          "    Compilation options\n"
          "        --optimization-level <LEVEL>, -O, --no-optimization "
          "(LEVEL=0)\n"
          "            Sets the level of optimization to use at compilation. "
          "The value must\n"
          "            be a number between 0 and 3. The default is 3.\n"
          "\n"
          "        --debug-level <LEVEL>, -g (LEVEL=full), -g0 (LEVEL=none), "
          "-g1 (LEVEL=line-tables), -g2 (LEVEL=full)\n"
          "            Sets the level of debug info to use at compilation.\n"
          "\n"
          "        -I <PATH>\n"
          "            Appends the given path to the list of directories to "
          "search for\n"
          "            imported Zarn files.\n"
          "\n"
          "    Compilation diagnostic options\n"
          "        Controls how the Zarn compiler outputs diagnostics related "
          "to compiling\n"
          "        and running Zarn source code.\n"
          "\n"
          "        --max-notes-per-diagnostic <INTEGER>\n"
          "            When the Zarn compiler emits diagnostics, it sometimes "
          "also prints\n"
          "            notes with additional information. This option sets "
          "an upper\n"
          "            threshold on the number of notes that can be printed "
          "with a\n"
          "            diagnostic. If not specified, the default maximum is "
          "10.\n"
          "\n"
          "        --ignore-incompatible-precompiled-file-errors\n"
          "            Ignore errors encountered when loading incompatible "
          "Zarn precompiled\n"
          "            files.\n"
          "\n"
          "    Common options\n"
          "        --help, -h\n"
          "            Displays help information.\n"
          "\n"
          "        --help-hidden\n"
          "            Displays help for hidden options.\n"
          "\n");
}

TEST_F(RenderHelpTest, TheHiddenPageAddsHiddenOptionsAndEqualsForms) {
  std::string hidden = renderHelp(table, page, /*showHidden=*/true);
  // Each entry runs from the indentation to the newline, so a match fixes the complete heading and
  // an extra or missing alias makes the search fail.
  const char *lines[] = {
      "        --optimization-level <LEVEL>, --optimization-level=, -O, "
      "--no-optimization (LEVEL=0)\n",
      "        --debug-level <LEVEL>, --debug-level=, -g (LEVEL=full), -g0 "
      "(LEVEL=none), -g1 (LEVEL=line-tables), -g2 (LEVEL=full)\n",
      "        --max-notes-per-diagnostic <INTEGER>, "
      "--max-notes-per-diagnostic=\n",
      "        -strip-file-prefix <PATH>, -strip-file-prefix=\n"
      "            Strip this prefix from filenames used for diagnostics & "
      "debugging.\n\n",
      "        -zarn-search-paths <PATH>\n"
      "            Specify additional search paths for Zarn modules.\n\n",
  };
  for (const char *line : lines)
    EXPECT_NE(hidden.find(line), std::string::npos) << line;
  // A backward search that starts at position 0 can match nowhere else, so this tests that the
  // page begins with the header.
  EXPECT_EQ(hidden.rfind(kHeader, 0), 0u);

  std::string visible = renderHelp(table, page, /*showHidden=*/false);
  EXPECT_EQ(visible.find("strip-file-prefix"), std::string::npos);
  EXPECT_EQ(visible.find("zarn-search-paths"), std::string::npos);
  // The "=" matters in this search: the visible page does contain "--debug-level", followed by a
  // space and its value name.
  EXPECT_EQ(visible.find("--debug-level="), std::string::npos);
}

TEST_F(RenderHelpTest, APageShowsOnlyTheAliasesItNames) {
  const HelpOption bare[1] = {{OPT_debug_level}};
  const HelpGroup group[1] = {{OPT_grp_compilation, bare}};
  const HelpPage small{"n", "s", {}, group};
  // With an empty description the DESCRIPTION title stays, followed by its blank line. Although
  // showHidden is on, neither -g nor --debug-level= appears, because this HelpOption lists no
  // aliases.
  EXPECT_EQ(renderHelp(table, small, /*showHidden=*/true),
            "NAME\n        n\n\nSYNOPSIS\n        s\n\nDESCRIPTION\n\n"
            "OPTIONS\n"
            "    Compilation options\n"
            "        --debug-level <LEVEL>\n"
            "            Sets the level of debug info to use at compilation.\n"
            "\n");
}

} // namespace
