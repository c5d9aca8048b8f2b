//===- StateTest.cpp - Command-line state of a subcommand -----------------===//

#include "IR/Driver/State.h"

#include "llvm/Option/Arg.h"
#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"
#include "llvm/Option/Option.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using namespace llvm::opt;

namespace {

// Tests the state that a subcommand carries: how it is built, how it reports errors, how options
// set its format and flags, and how it treats unknown or unclaimed arguments. One option list,
// TestOptions.inc, is expanded into the ids, the string and prefix tables and infoTable, which
// TestOptTable serves to LLVM's parser. The fixture turns argument strings into an InputArgList,
// and the tests pass that to a State method along with option ids. The format decides where errors
// go, text to stderr and JSON to stdout, so the tests capture a stream before the call and compare
// it afterwards.
enum ID {
  // Zero stands for no option, so the ids of real options start at 1 and a test can pass 0 for an
  // option that a subcommand lacks.
  OPT_INVALID = 0,
#define OPTION(...) LLVM_MAKE_OPT_ID(__VA_ARGS__),
#include "TestOptions.inc"
#undef OPTION
};

#define OPTTABLE_STR_TABLE_CODE
#include "TestOptions.inc"
#undef OPTTABLE_STR_TABLE_CODE

#define OPTTABLE_PREFIXES_TABLE_CODE
#include "TestOptions.inc"
#undef OPTTABLE_PREFIXES_TABLE_CODE

// Expanded from the same list as the enum and in the same order, which OptTable needs because it
// finds the row of an id by position.
constexpr OptTable::Info infoTable[] = {
#define OPTION(...) LLVM_CONSTRUCT_OPT_INFO(__VA_ARGS__),
#include "TestOptions.inc"
#undef OPTION
};

class TestOptTable : public GenericOptTable {
public:
  TestOptTable()
      : GenericOptTable(OptionStrTable, OptionPrefixesTable, infoTable) {}
};

class StateTest : public ::testing::Test {
protected:
  // The result keeps the pointers, not the characters, so the strings passed in must outlive it.
  InputArgList parse(std::vector<const char *> args) {
    // ParseArgs fills both when an option lacks its value. They are not read here, so callers pass
    // options complete with their values.
    unsigned missingIndex, missingCount;
    return table.ParseArgs(args, missingIndex, missingCount);
  }

  // The four ids are told apart by position alone: format, disable warnings, warnings as errors,
  // and its negation. The result is 0 on success and 1 once an error has been reported.
  int parseFormat(State &state, const InputArgList &args) {
    return state.parseDiagnosticFormatArguments(args, OPT_diagnostic_format_EQ,
                                                OPT_disable_warnings,
                                                OPT_Werror, OPT_Wno_error);
  }

  TestOptTable table;
  // googletest builds a new fixture for each test, so changing `state` in one test does not reach
  // another.
  State state{"kelvo", "build", {}};
};

TEST_F(StateTest, StartsWithTextAndNoSwitches) {
  const char *argv[] = {"kelvo", "build", "--Werror", "a.zarn"};
  // The first two strings are the names, which leaves two of the four as arguments.
  State fresh(argv[0], argv[1], llvm::ArrayRef(argv).drop_front(2));
  EXPECT_STREQ(fresh.programName, "kelvo");
  EXPECT_STREQ(fresh.subcommandName, "build");
  ASSERT_EQ(fresh.args.size(), 2u);
  EXPECT_STREQ(fresh.args[0], "--Werror");
  EXPECT_EQ(fresh.diagnosticFormat, DiagnosticFormat::Text);
  EXPECT_FALSE(fresh.disableWarnings);
  // --Werror is among the arguments and yet the flag is off: construction does not interpret the
  // list. The flags change when parseDiagnosticFormatArguments reads the parsed options.
  EXPECT_FALSE(fresh.warningsAsErrors);
}

TEST_F(StateTest, ReportsErrorsInTheChosenFormat) {
  // Both streams are captured because the test also requires the other one to stay empty.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(state.reportError("no input file"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kelvo: error: no input file\n");

  state.diagnosticFormat = DiagnosticFormat::JSON;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // The quote and the newline in the message must come out escaped inside the JSON string. The
  // object is then followed by a real newline, so a report takes exactly one line.
  EXPECT_EQ(state.reportError(llvm::Twine("bad \"") + "name\"\n"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            R"({"kind":"error","message":"bad \"name\"\n"})"
            "\n");
}

TEST_F(StateTest, ParsesTheDiagnosticOptions) {
  struct Case {
    std::vector<const char *> args;
    DiagnosticFormat format;
    bool disableWarnings;
    bool warningsAsErrors;
  };
  // Both spellings of the format option are covered. Where options repeat or oppose each other the
  // last one decides: json then text gives Text, and --Werror then --Wno-error leaves the flag
  // off.
  const std::vector<Case> cases = {
      {{}, DiagnosticFormat::Text, false, false},
      {{"--diagnostic-format=json"}, DiagnosticFormat::JSON, false, false},
      {{"--diagnostic-format", "json"}, DiagnosticFormat::JSON, false, false},
      {{"--diagnostic-format=json", "--diagnostic-format=text"},
       DiagnosticFormat::Text,
       false,
       false},
      {{"--disable-warnings"}, DiagnosticFormat::Text, true, false},
      {{"--Werror"}, DiagnosticFormat::Text, false, true},
      {{"--Werror", "--Wno-error"}, DiagnosticFormat::Text, false, false},
      {{"--Wno-error", "--Werror"}, DiagnosticFormat::Text, false, true},
      {{"--Wno-error"}, DiagnosticFormat::Text, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.args.size() << " arguments");
    State parsed = state;
    // Flags set before are overwritten by what the list says.
    parsed.disableWarnings = !c.disableWarnings;
    // Starting from the opposite value makes a row fail if parsing leaves the flag alone, even
    // where the expected value is the default.
    parsed.warningsAsErrors = !c.warningsAsErrors;
    InputArgList args = parse(c.args);
    // An option overridden by a later one must be claimed as well, or assertNoUnusedArguments
    // would stop the process over it.
    EXPECT_EQ(parseFormat(parsed, args), 0);
    EXPECT_EQ(parsed.diagnosticFormat, c.format);
    EXPECT_EQ(parsed.disableWarnings, c.disableWarnings);
    EXPECT_EQ(parsed.warningsAsErrors, c.warningsAsErrors);
    // Whatever the options were read through counts as used.
    for (const Arg *arg : args)
      EXPECT_TRUE(arg->isClaimed()) << arg->getAsString(args);
  }
}

TEST_F(StateTest, OptionsASubcommandDoesNotHaveLeaveTheirFlags) {
  InputArgList args = parse({"--disable-warnings", "--Werror"});
  State parsed = state;
  parsed.disableWarnings = false;
  parsed.warningsAsErrors = false;
  // With 0 for all four ids, the two options in the list are not looked up and the flags keep
  // their values.
  EXPECT_EQ(parsed.parseDiagnosticFormatArguments(args, 0, 0, 0, 0), 0);
  EXPECT_FALSE(parsed.disableWarnings);
  EXPECT_FALSE(parsed.warningsAsErrors);

  // Without the negation, the last --Werror decides alone.
  EXPECT_EQ(parsed.parseDiagnosticFormatArguments(
                args, OPT_diagnostic_format_EQ, 0, OPT_Werror, 0),
            0);
  EXPECT_TRUE(parsed.warningsAsErrors);
}

TEST_F(StateTest, AnInvalidFormatIsReportedInTheFormatStillInForce) {
  // Values are matched exactly, so other capitals and an empty value are refused like an unknown
  // word.
  for (const char *value : {"JSON", "Text", "", "yaml"}) {
    SCOPED_TRACE(value);
    // A named string, so that its characters live as long as `args`, which points to them.
    std::string option = std::string("--diagnostic-format=") + value;
    InputArgList args = parse({option.c_str(), "--Werror"});
    State parsed = state;
    testing::internal::CaptureStderr();
    EXPECT_EQ(parseFormat(parsed, args), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("kelvo: error: invalid diagnostic format '") + value +
                  "', expected one of: `text` (the default), or `json`\n");
    EXPECT_EQ(parsed.diagnosticFormat, DiagnosticFormat::Text);
    // --Werror is in the list but has no effect: an invalid format ends the parsing before the
    // flag is set.
    EXPECT_FALSE(parsed.warningsAsErrors);
  }

  State json = state;
  json.diagnosticFormat = DiagnosticFormat::JSON;
  InputArgList args = parse({"--diagnostic-format=xml"});
  testing::internal::CaptureStdout();
  // The complaint about the format option goes out in the format the state already has, here JSON
  // on stdout.
  EXPECT_EQ(parseFormat(json, args), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "{\"kind\":\"error\",\"message\":\"invalid diagnostic format "
            "'xml', expected one of: `text` (the default), or `json`\"}\n");
}

TEST_F(StateTest, RejectsUnknownArguments) {
  InputArgList none = parse({"--verbose", "input.zarn"});
  // Known options and plain inputs have ids of their own, so neither counts as unknown.
  EXPECT_EQ(state.rejectUnknownArguments(none, OPT_UNKNOWN), 0);

  InputArgList args = parse({"--bogus", "--verbose", "--also=1"});
  testing::internal::CaptureStderr();
  // Each unknown argument gets its own line, in the order given, before the single result of 1.
  // The known --verbose between them is not mentioned.
  EXPECT_EQ(state.rejectUnknownArguments(args, OPT_UNKNOWN), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kelvo: error: unrecognized argument '--bogus'\n"
            "kelvo: error: unrecognized argument '--also=1'\n");

  State json = state;
  json.diagnosticFormat = DiagnosticFormat::JSON;
  testing::internal::CaptureStdout();
  EXPECT_EQ(json.rejectUnknownArguments(parse({"--bogus"}), OPT_UNKNOWN), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "{\"kind\":\"error\",\"message\":\"unrecognized argument "
            "'--bogus'\"}\n");
}

TEST_F(StateTest, PrintsHelpUnchanged) {
  testing::internal::CaptureStdout();
  // The text already ends in a newline and no second one is added. Printing help counts as
  // success, hence 0.
  EXPECT_EQ(state.printHelp("USAGE: kelvo build <file>\n  --Werror\n"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "USAGE: kelvo build <file>\n  --Werror\n");
}

TEST_F(StateTest, ClaimedArgumentsPass) {
  // Claiming the base argument of an alias counts for the alias.
  InputArgList args = parse({"--loud", "input.zarn"});
  // hasArg claims what it finds, and a search for --verbose also finds its alias --loud. Without
  // this call the option would be reported below.
  ASSERT_TRUE(args.hasArg(OPT_verbose));
  for (const Arg *arg : args.filtered(OPT_INPUT))
    arg->claim();
  testing::internal::CaptureStderr();
  state.assertNoUnusedArguments(args);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StateTest, UnclaimedArgumentsStopTheProcess) {
  InputArgList args = parse({"--verbose", "--loud", "input.zarn"});
  // With the input claimed, just the two options are left to report.
  for (const Arg *arg : args.filtered(OPT_INPUT))
    arg->claim();
  // The statement runs in a child process, so its end does not stop the test program. Both
  // arguments are listed before the stop, and the alias appears as it was typed.
  EXPECT_DEATH(state.assertNoUnusedArguments(args),
               "kelvo: error: '--verbose' argument is unclaimed\n"
               "kelvo: error: '--loud' argument is unclaimed\n"
               ".*one or more arguments were unclaimed");
}

} // namespace
