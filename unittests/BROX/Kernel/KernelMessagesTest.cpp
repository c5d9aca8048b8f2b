//===- KernelMessagesTest.cpp - The kernel's message contents -------------===//

#include "BROX/Kernel/KernelMessages.h"
#include "BROX/CellParser/CellCursor.h"

#include "gtest/gtest.h"

#include <limits>
#include <optional>
#include <string>

using namespace kelvo;
using namespace kelvo::kernel;
using nlohmann::json;

namespace {

// The kernel's cursors go through the cell parser's conversion; these are
// the protocol's rules it must keep.
TEST(KernelCursorTest, CodePointsToBytes) {
  // The cursor counts code points and the result counts bytes. Negative cursors clamp to 0 and
  // cursors past the end clamp to the text's length. For the 4-byte character followed by x,
  // cursor 2 gives 4 + 1 = 5. Stray continuation bytes are skipped together with what precedes
  // them, so a cursor never lands in the middle of a run.
  struct Case {
    const char *text;
    int64_t cursor;
    size_t bytes;
  } cases[] = {
      {"abc", -1, 0},
      {"abc", std::numeric_limits<int64_t>::min(), 0},
      {"", 3, 0},
      {"abc", 0, 0},
      {"abc", 2, 2},
      {"abc", 3, 3},
      {"abc", 9, 3},
      {"\xC3\xA9!", 1, 2},         // 2-byte code point
      {"\xE2\x82\xACx", 1, 3},     // 3-byte code point
      {"\xF0\x9F\x98\x80x", 1, 4}, // 4-byte code point
      {"\xF0\x9F\x98\x80x", 2, 5},
      {"\xF0\x9F\x98\x80", 1, 4}, // beyond the end after a long one
      {"\x80\x80z", 1, 2},        // continuation bytes at the start
      {"a\x80\x80", 1, 3},        // a stray run ends the text
  };
  for (const Case &c : cases)
    EXPECT_EQ(codePointToByteOffset(c.text, c.cursor), c.bytes)
        << '"' << c.text << "\" at " << c.cursor;
}

// The opposite direction counts the code points that start before the given byte. In "é!" byte 1
// lies inside the first character, which began at byte 0, so the answer is already 1; byte 2 still
// gives 1 and byte 3 gives 2. An offset beyond the text counts the whole text, as 99 in "abc"
// gives 3.
TEST(KernelCursorTest, BytesToCodePoints) {
  struct Case {
    const char *text;
    size_t bytes;
    int64_t cursor;
  } cases[] = {
      {"", 0, 0},
      {"", 5, 0},
      {"abc", 2, 2},
      {"abc", 99, 3},
      {"\xC3\xA9!", 1, 1}, // inside a code point: it started before
      {"\xC3\xA9!", 2, 1},
      {"\xC3\xA9!", 3, 2},
      {"\xE2\x82\xACx", 4, 2},
      {"\xF0\x9F\x98\x80x", 5, 2},
      {"\x80z", 2, 1}, // a continuation byte starts nothing
  };
  for (const Case &c : cases)
    EXPECT_EQ(byteOffsetToCodePoint(c.text, c.bytes), c.cursor)
        << '"' << c.text << "\" at byte " << c.bytes;
}

// The mapping must be total: 0 and every number tried above 7 fall back to "unknown", up to the
// largest 32-bit value, so an unexpected kind still yields a type. Kinds 3 and 7 share the type
// "class".
TEST(KernelMessagesTest, CompletionKindsToTypes) {
  struct Case {
    uint32_t kind;
    const char *type;
  } cases[] = {
      {0, "unknown"},
      {1, "package"},
      {2, "module"},
      {3, "class"},
      {4, "function"},
      {5, "property"},
      {6, "instance"},
      {7, "class"},
      {8, "unknown"},
      {1000, "unknown"},
      {std::numeric_limits<uint32_t>::max(), "unknown"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(completionType(c.kind), c.type) << c.kind;
}

// A bad byte becomes U+FFFD, which is EF BF BD in UTF-8, while valid text passes through
// unchanged. A lead byte whose continuation is cut off, such as a lone C3, also turns into a
// single replacement character.
TEST(KernelMessagesTest, ValidUTF8ReplacesBadBytes) {
  EXPECT_EQ(validUTF8("plain \xC3\xA9"), "plain \xC3\xA9");
  EXPECT_EQ(validUTF8("a\xFFz"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(validUTF8("\xC3"), "\xEF\xBF\xBD");
  EXPECT_EQ(validUTF8(""), "");
}

TEST(KernelMessagesTest, DisplayData) {
  // The same MIME type appears twice, and a JSON object can hold it once: the later item wins, so
  // "second" is expected and "first" is dropped.
  DisplayEvent repeated{1,
                        {{"text/plain", "first"},
                         {"text/html", "<b>2</b>"},
                         {"text/plain", "second"}}};
  EXPECT_EQ(displayData(repeated),
            json({{"text/plain", "second"}, {"text/html", "<b>2</b>"}}));

  // JSON data stays a string: nothing is parsed.
  DisplayEvent jsonItem{0, {{"application/json", "{\"a\": 1}"}}};
  EXPECT_EQ(displayData(jsonItem), json({{"application/json", "{\"a\": 1}"}}));

  // A default-constructed json value is null and also counts as empty, so the object check is what
  // proves that an event without items still yields an object.
  json empty = displayData(DisplayEvent{0, {}});
  EXPECT_TRUE(empty.is_object());
  EXPECT_TRUE(empty.empty());

  DisplayEvent broken{0, {{"text/plain", "x\xFF"}}};
  json repaired = displayData(broken);
  EXPECT_EQ(repaired, json({{"text/plain", "x\xEF\xBF\xBD"}}));
  // The strict serialiser of the server accepts it.
  EXPECT_NO_THROW(repaired.dump(-1, ' ', false, json::error_handler_t::strict));
}

// Wraps a result as the success side of ErrorOr. Its parameter type lets the table below write
// each result as a plain braced list.
Q::ErrorOr<ExecutionResult> ran(ExecutionResult result) {
  return Q::ErrorOr<ExecutionResult>(std::move(result));
}

TEST(KernelMessagesTest, ExecuteOutcomes) {
  // One outcome of running a cell and the answer expected for it. The outcome is either an
  // infrastructure error, which has no execution result at all, or a result that may itself report
  // failure. When no error is published, the name, value and traceback fields are left empty and
  // are not compared.
  struct Case {
    const char *name;
    Q::ErrorOr<ExecutionResult> outcome;
    std::vector<std::string> stderrTexts;
    bool publishesError;
    std::string ename;
    std::string evalue;
    std::vector<std::string> traceback;
  };
  std::vector<Case> cases;
  cases.push_back({"infrastructure error",
                   Q::Error("interactive session is unusable"),
                   {},
                   true,
                   "ZarnInfrastructureError",
                   "interactive session is unusable",
                   {"interactive session is unusable"}});
  // When a runtime error is present, diagnostics go to stderr and the error alone fills the reply.
  // The traceback starts with the name and message joined by a colon, followed by the detail.
  cases.push_back(
      {"runtime error with detail",
       ran({false, {{1, "warning: w\n"}}, RuntimeError{"boom", "at line 2"}}),
       {"warning: w\n"},
       true,
       "ZarnError",
       "boom",
       {"ZarnError: boom", "at line 2"}});
  // An empty detail adds no line, so the traceback has one entry rather than a blank second one.
  cases.push_back({"runtime error without detail",
                   ran({false, {}, RuntimeError{"Error", ""}}),
                   {},
                   true,
                   "ZarnError",
                   "Error",
                   {"ZarnError: Error"}});
  // A successful run still forwards its diagnostics to stderr, one text per diagnostic and in
  // their order.
  cases.push_back({"success with warnings",
                   ran({true, {{1, "first\n"}, {0, "note\n"}}, std::nullopt}),
                   {"first\n", "note\n"},
                   false,
                   "",
                   "",
                   {}});
  // With no runtime error to report, the diagnostics themselves become the error: joined together
  // they form the value, "one\n" and "two\n" giving "one\ntwo\n", and one by one they form the
  // traceback. Nothing goes to stderr, so they are not shown twice.
  cases.push_back({"compile failure",
                   ran({false, {{2, "one\n"}, {2, "two\n"}}, std::nullopt}),
                   {},
                   true,
                   "ZarnError",
                   "one\ntwo\n",
                   {"one\n", "two\n"}});
  // The byte FF must be repaired in both the value and the traceback, since both end up in the
  // reply.
  cases.push_back({"compile failure with a bad byte",
                   ran({false, {{2, "bad \xFF"}}, std::nullopt}),
                   {},
                   true,
                   "ZarnError",
                   "bad \xEF\xBF\xBD",
                   {"bad \xEF\xBF\xBD"}});

  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ExecuteAnswer answer = answerExecution(c.outcome);
    EXPECT_EQ(answer.stderrTexts, c.stderrTexts);
    EXPECT_EQ(answer.publishesError, c.publishesError);
    // A success reply carries no error fields, so the case ends here once the whole reply has
    // matched.
    if (!c.publishesError) {
      EXPECT_EQ(answer.reply, json({{"status", "ok"},
                                    {"payload", json::array()},
                                    {"user_expressions", json::object()}}));
      continue;
    }
    EXPECT_EQ(answer.ename, c.ename);
    EXPECT_EQ(answer.evalue, c.evalue);
    EXPECT_EQ(answer.traceback, c.traceback);
    EXPECT_EQ(answer.reply, json({{"status", "error"},
                                  {"ename", c.ename},
                                  {"evalue", c.evalue},
                                  {"traceback", c.traceback}}));
    // The strict handler throws on any string that is not valid UTF-8, so this fails if a raw byte
    // slips into the reply.
    EXPECT_NO_THROW(
        answer.reply.dump(-1, ' ', false, json::error_handler_t::strict));
  }
}

TEST(KernelMessagesTest, CompleteReplyCountsCodePoints) {
  // "é = fo": the partial name is bytes 5 to 7, code points 4 to 6.
  std::string code = "\xC3\xA9 = fo";
  // The é takes two bytes, so the f stands at byte 5 but is code point 4, and the end moves from 7
  // to 6 in the same way. Passing the byte offsets through would make the client replace the wrong
  // characters.
  CompletionResult result;
  result.cursorStart = 5;
  result.cursorEnd = 7;
  result.items = {{"foo", "### variable `foo`", 6, "var foo: Int"},
                  {"format", "doc", 4, ""},
                  {"Form", "", 7, ""},
                  {"odd", "", 42, ""}};
  json reply = completeReply(code, result);
  EXPECT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["cursor_start"], 4);
  EXPECT_EQ(reply["cursor_end"], 6);
  EXPECT_EQ(reply["matches"], json({"foo", "format", "Form", "odd"}));
  // Every match repeats the same start and end, because all items replace the same partial name.
  // The kinds 6, 4 and 7 map to the types seen below, and 42, which has no type, becomes
  // "unknown".
  json types = json::array();
  for (auto [text, type, signature] :
       {std::tuple{"foo", "instance", "var foo: Int"},
        std::tuple{"format", "function", ""}, std::tuple{"Form", "class", ""},
        std::tuple{"odd", "unknown", ""}})
    types.push_back({{"start", 4},
                     {"end", 6},
                     {"text", text},
                     {"type", type},
                     {"signature", signature}});
  // The documentation is not sent.
  EXPECT_EQ(reply["metadata"], json({{"_jupyter_types_experimental", types}}));

  // With no items the lists must still be arrays; comparing with an empty array would fail on null
  // or on a missing field.
  json none = completeReply("", CompletionResult());
  EXPECT_EQ(none["matches"], json::array());
  EXPECT_EQ(none["cursor_start"], 0);
  EXPECT_EQ(none["metadata"]["_jupyter_types_experimental"], json::array());
}

// Finding nothing is not an error: the status stays ok, and the found flag and an empty data
// object tell the client. A found text is sent as Markdown only, with no plain text beside it.
TEST(KernelMessagesTest, InspectReplies) {
  json found = inspectReply({true, "### variable `foo`"});
  EXPECT_EQ(found, json({{"status", "ok"},
                         {"found", true},
                         {"data", {{"text/markdown", "### variable `foo`"}}},
                         {"metadata", json::object()}}));
  json missing = inspectReply({false, ""});
  EXPECT_EQ(missing, json({{"status", "ok"},
                           {"found", false},
                           {"data", json::object()},
                           {"metadata", json::object()}}));
}

TEST(KernelMessagesTest, IsCompleteReplies) {
  // The indent is passed on for incomplete code alone. The other rows supply one where they can
  // and expect an empty string, so the invalid row with two spaces must send none. A status
  // outside the named ones is answered with "unknown" rather than rejected.
  struct Case {
    CompletenessStatus status;
    const char *indent;
    const char *text;
    const char *sentIndent;
  } cases[] = {
      {CompletenessStatus::Complete, "", "complete", ""},
      {CompletenessStatus::Incomplete, "    ", "incomplete", "    "},
      {CompletenessStatus::Invalid, "  ", "invalid", ""},
      {static_cast<CompletenessStatus>(7), "  ", "unknown", ""},
  };
  for (const Case &c : cases) {
    json reply = isCompleteReply({c.status, c.indent});
    EXPECT_EQ(reply["status"], c.text);
    EXPECT_EQ(reply["indent"], c.sentIndent) << c.text;
  }
}

TEST(KernelMessagesTest, KernelInfo) {
  json info = kernelInfoReply();
  EXPECT_EQ(info["implementation"], "kelvo");
  EXPECT_EQ(info["implementation_version"], "0.0.2026082005.post3");
  EXPECT_EQ(info["banner"], "kelvo ORC Zarn kernel");
  EXPECT_EQ(info["help_links"], json::array());
  EXPECT_EQ(info["language_info"], json({{"name", "zarn"},
                                         {"version", "nightly"},
                                         {"mimetype", "text/x-zarn"},
                                         {"file_extension", ".zarn"},
                                         {"pygments_lexer", "zarn"},
                                         {"codemirror_mode", "text/x-zarn"},
                                         {"nbconvert_exporter", ""}}));
  // The framework fills in the protocol version.
  EXPECT_EQ(info.value("protocol_version", ""), "");
  // The default given here is true, so a reply lacking the field fails as well: it has to be
  // present and false.
  EXPECT_EQ(info.value("debugger", true), false);
}

TEST(KernelMessagesTest, PartsThatAreNoJSONObject) {
  // Byte positions count from 0. The opening up to the text's quote takes 10 bytes, so a bad first
  // character is reported at byte 10 and, after "pr", at byte 12. UTF-8 is judged before JSON: a
  // lone FF is neither, and is reported as not UTF-8. For input that ends too early the position
  // is its length, 9 for the cut object and 0 for the empty text.
  struct Case {
    std::string bytes;
    const char *problem; // nullptr: a JSON object
  } cases[] = {
      {"{}", nullptr},
      {R"({"code": "d\u00e9j\u00e0", "cursor_pos": 2})", nullptr},
      {"{\"code\": \"d\xC3\xA9j\xC3\xA0\"}", nullptr},
      {"{\"code\": \"\xFF\"}",
       "is not UTF-8: byte 10 is not part of a character"},
      // A character cut short, and a surrogate written out in UTF-8.
      {"{\"code\": \"pr\xC3\"}",
       "is not UTF-8: byte 12 is not part of a character"},
      {"{\"code\": \"\xED\xA0\x80\"}",
       "is not UTF-8: byte 10 is not part of a character"},
      {"\xFF", "is not UTF-8: byte 0 is not part of a character"},
      // Valid UTF-8 that is no JSON: a lone escaped surrogate, a cut end.
      {R"({"code": "\udc80"})", "is not JSON: it goes wrong at byte 15"},
      {R"({"code": )", "is not JSON: it goes wrong at byte 9"},
      {"", "is not JSON: it goes wrong at byte 0"},
      // JSON whose number no double holds.
      {R"({"cursor_pos": 1e999})",
       "is not JSON that can be read: a number in it is too large"},
      {"[1, 2]", "is a list, not an object"},
      {"\"text\"", "is a text, not an object"},
      {"7", "is a number, not an object"},
      {"null", "is null, not an object"},
  };
  // The fallback text stands in when no problem was found, so a row that wrongly passes shows up
  // as a readable mismatch instead of an access to an empty optional.
  for (const Case &c : cases) {
    std::optional<std::string> problem = jsonObjectProblem(c.bytes);
    if (!c.problem)
      EXPECT_EQ(problem, std::nullopt) << c.bytes;
    else
      EXPECT_EQ(problem.value_or("(none)"), c.problem) << c.bytes;
  }
}

TEST(KernelMessagesTest, RequestFieldsOfTheWrongKind) {
  // Only the kind of a field is checked, not its value, so a cursor of 2.5 passes as a number. A
  // missing field is fine, but one that is present and null is not. Numbers and booleans do not
  // stand in for each other: 1 is refused for "restart", and true is refused for "n".
  struct Case {
    const char *type;
    json content;
    const char *problem; // nullptr: every known field fits
  } cases[] = {
      {"complete_request", {{"code", "pr"}, {"cursor_pos", 2}}, nullptr},
      {"complete_request", {{"code", "pr"}, {"cursor_pos", 2.5}}, nullptr},
      // Missing fields take the protocol's defaults.
      {"complete_request", json::object(), nullptr},
      {"complete_request",
       {{"code", 5}, {"cursor_pos", 2}},
       "its field 'code' is a number, where the protocol has a text"},
      {"complete_request",
       {{"code", "pr"}, {"cursor_pos", "x"}},
       "its field 'cursor_pos' is a text, where the protocol has a number"},
      {"inspect_request",
       {{"code", "pr"}, {"cursor_pos", 1}, {"detail_level", nullptr}},
       "its field 'detail_level' is null, where the protocol has a number"},
      {"is_complete_request",
       {{"code", json::array()}},
       "its field 'code' is a list, where the protocol has a text"},
      {"execute_request",
       {{"code", "1"}, {"silent", "no"}},
       "its field 'silent' is a text, where the protocol has true or false"},
      {"execute_request",
       {{"code", "1"}, {"user_expressions", 3}},
       "its field 'user_expressions' is a number, where the protocol has an "
       "object"},
      {"history_request",
       {{"hist_access_type", "tail"}, {"n", true}},
       "its field 'n' is true or false, where the protocol has a number"},
      {"shutdown_request",
       {{"restart", 1}},
       "its field 'restart' is a number, where the protocol has true or "
       "false"},
      {"comm_info_request", {{"target_name", "x"}}, nullptr},
      // A request without fields of its own, and one the table does not
      // know, are only asked for an object.
      {"kernel_info_request", {{"anything", 1}}, nullptr},
      {"debug_request", {{"command", 3}}, nullptr},
      {"kernel_info_request", json::array({1, 2}),
       "its content is a list, not an object"},
  };
  for (const Case &c : cases) {
    // The type selects which fields are checked, so the same content can pass for one request and
    // fail for another; a content that is no object is refused even for a request with no fields
    // to check.
    std::optional<std::string> problem = requestFieldProblem(c.type, c.content);
    if (!c.problem)
      EXPECT_EQ(problem, std::nullopt) << c.type << " " << c.content.dump();
    else
      EXPECT_EQ(problem.value_or("(none)"), c.problem)
          << c.type << " " << c.content.dump();
  }
}

TEST(KernelMessagesTest, UnreadableRequestReply) {
  json reply = unreadableRequestReply(
      "complete_request", "its field 'code' is a number, where the protocol "
                          "has a text");
  // The reason is appended to a fixed opening that names the message type, and the finished
  // sentence is used twice, as the value and as the only traceback line.
  std::string evalue = "cannot read the 'complete_request' message: its field "
                       "'code' is a number, where the protocol has a text";
  EXPECT_EQ(reply, json({{"status", "error"},
                         {"ename", "InvalidRequest"},
                         {"evalue", evalue},
                         {"traceback", json::array({evalue})}}));
  // Whatever the reason says, the reply serialises strictly.
  json bad = unreadableRequestReply("x\xFF_request", "why \xC3");
  EXPECT_EQ(
      bad["evalue"],
      "cannot read the 'x\xEF\xBF\xBD_request' message: why \xEF\xBF\xBD");
  // Both the type and the reason held a bad byte, and both must be repaired before the reply can
  // pass the strict serialiser.
  EXPECT_NO_THROW(bad.dump(-1, ' ', false, json::error_handler_t::strict));
}

// Requests outside the served set still need a reply, in the same error shape as for unreadable
// ones. The names are matched exactly: "comm_info_request" is served while "comm_open" is not, and
// neither is the empty name. Adding a request to the kernel means moving or adding its name in
// these lists.
TEST(KernelMessagesTest, RequestsTheKernelDoesNotServe) {
  for (const char *type :
       {"execute_request", "complete_request", "inspect_request",
        "is_complete_request", "history_request", "comm_info_request",
        "kernel_info_request", "shutdown_request", "interrupt_request"})
    EXPECT_TRUE(servedRequest(type)) << type;
  for (const char *type : {"debug_request", "usage_request", "foo_request",
                           "comm_open", "input_reply", ""})
    EXPECT_FALSE(servedRequest(type)) << type;
  std::string evalue = "the kernel does not serve 'debug_request' messages";
  EXPECT_EQ(unservedRequestReply("debug_request"),
            json({{"status", "error"},
                  {"ename", "InvalidRequest"},
                  {"evalue", evalue},
                  {"traceback", json::array({evalue})}}));
}

} // namespace
