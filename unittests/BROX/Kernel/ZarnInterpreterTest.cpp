//===- ZarnInterpreterTest.cpp - The kernel's interpreter, no sockets -----===//
//
// The interpreter is driven through xeus's request entry points with a
// publisher that records every message instead of sending it.
//
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/NotebookKernel.h"

#include "InteractiveTestSupport.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace kelvo;
using nlohmann::json;

namespace {

// One recorded message, its type and content alone: the publisher's other JSON argument and its
// buffers are dropped, so no test can check them.
struct Published {
  std::string type;
  json content;
};

// Each test makes its own interpreter, whose publisher appends to `published` of the same fixture
// object. Messages pile up there across requests until take() empties it, so a test calls take()
// after each step whose messages it wants to tell from the next one's.
class ZarnInterpreterTest : public Testing::SessionTest {
protected:
  /// An interpreter whose messages land in `published`; a failure fails
  /// the test.
  std::unique_ptr<ZarnInterpreter> interpreter() {
    Q::ErrorOr<std::unique_ptr<ZarnInterpreter>> made =
        ZarnInterpreter::create(SessionOptions());
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return. The failure is recorded here, null is returned, and the caller's ASSERT_TRUE(kernel)
    // then ends the test.
    EXPECT_TRUE(made) << made.getError();
    if (!made)
      return nullptr;
    std::unique_ptr<ZarnInterpreter> result = made.takeValue();
    // The publisher holds a pointer to the fixture, so the interpreter must die before the fixture
    // does. Each test keeps it in a local variable, which ensures that. It must be registered
    // before the first request, or that request's messages would not be recorded.
    result->register_publisher([this](const std::string &type, json,
                                      json content, xeus::buffer_sequence) {
      // The strict serialiser of the server must accept every message.
      EXPECT_NO_THROW(
          content.dump(-1, ' ', false, json::error_handler_t::strict));
      // The move has to come after the dump above, which still reads the content.
      published.push_back({type, std::move(content)});
    });
    return result;
  }

  /// What one request published besides its input echo.
  std::vector<Published> take() {
    // Input echoes are dropped here, so a test that expects no message at all, echoes included,
    // has to look at `published` itself and not at take().
    std::vector<Published> result;
    for (Published &message : published)
      if (message.type != "execute_input")
        result.push_back(std::move(message));
    // The loop leaves moved-from messages and echoes behind; clearing them makes the next take()
    // start with the next request.
    published.clear();
    return result;
  }

  // Runs one cell and returns the reply, while whatever the cell publishes lands in `published`.
  // History is stored, which lets the execution count advance from cell to cell, and the cell may
  // not ask for input.
  json execute(ZarnInterpreter &kernel, const std::string &code,
               bool silent = false) {
    return kernel.execute_request(code, silent, /*store_history=*/true,
                                  json::object(), /*allow_stdin=*/false);
  }

  std::vector<Published> published;
};

TEST_F(ZarnInterpreterTest, ExecuteResultCarriesTheCount) {
  std::unique_ptr<ZarnInterpreter> kernel = interpreter();
  ASSERT_TRUE(kernel);
  json declared = execute(*kernel, "var foo = 1\n");
  EXPECT_EQ(declared["status"], "ok") << declared.dump();
  // A declaration has no value to show, so it yields an ok reply and no result message.
  EXPECT_TRUE(take().empty());

  json added = execute(*kernel, "foo + 1\n");
  EXPECT_EQ(added["status"], "ok") << added.dump();
  // The reply carries both fields even when they are empty: an array for one, an object for the
  // other.
  EXPECT_EQ(added["payload"], json::array());
  EXPECT_EQ(added["user_expressions"], json::object());
  std::vector<Published> messages = take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, "execute_result");
  EXPECT_EQ(messages[0].content["data"], json({{"text/plain", "2"}}));
  EXPECT_EQ(messages[0].content["metadata"], json::object());
  // The result message and the reply must name the same count. The declaration was cell 1, so this
  // cell is number 2.
  EXPECT_EQ(messages[0].content["execution_count"], added["execution_count"]);
  EXPECT_EQ(added["execution_count"], 2);
}

TEST_F(ZarnInterpreterTest, SilentRequestsPublishNothing) {
  std::unique_ptr<ZarnInterpreter> kernel = interpreter();
  ASSERT_TRUE(kernel);
  json quiet = execute(*kernel, "1 + 1\n", /*silent=*/true);
  EXPECT_EQ(quiet["status"], "ok") << quiet.dump();
  // Checked on `published` and not through take(), so that an input echo would fail the test too.
  EXPECT_TRUE(published.empty());

  // Not even the error of a cell that fails to compile.
  json failed = execute(*kernel, "undeclared_name\n", /*silent=*/true);
  EXPECT_EQ(failed["status"], "error");
  EXPECT_TRUE(published.empty());

  // Silence belongs to the one request: the next cell publishes its result again, and the failed
  // cell before it did not harm the session.
  json loud = execute(*kernel, "1 + 2\n");
  EXPECT_EQ(loud["status"], "ok") << loud.dump();
  std::vector<Published> messages = take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].content["data"], json({{"text/plain", "3"}}));
}

TEST_F(ZarnInterpreterTest, CompileFailurePublishesTheErrorOnly) {
  std::unique_ptr<ZarnInterpreter> kernel = interpreter();
  ASSERT_TRUE(kernel);
  json reply = execute(*kernel, "undeclared_name\n");
  EXPECT_EQ(reply["status"], "error");
  EXPECT_EQ(reply["ename"], "ZarnError");
  std::string evalue = reply["evalue"];
  // Only the phrase is searched for, as the diagnostic may hold more text around it. The checks
  // below then compare the whole text between reply, traceback and message.
  EXPECT_NE(evalue.find("use of unknown declaration 'undeclared_name'"),
            std::string::npos)
      << evalue;
  EXPECT_EQ(reply["traceback"], json::array({evalue}));
  std::vector<Published> messages = take();
  ASSERT_EQ(messages.size(), 1u);
  // The only message is the error itself: the diagnostic is not repeated as a stream message.
  EXPECT_EQ(messages[0].type, "error");
  EXPECT_EQ(messages[0].content["ename"], "ZarnError");
  EXPECT_EQ(messages[0].content["evalue"], evalue);
  EXPECT_EQ(messages[0].content["traceback"], reply["traceback"]);
}

TEST_F(ZarnInterpreterTest, RaisingCellIsARuntimeError) {
  std::unique_ptr<ZarnInterpreter> kernel = interpreter();
  ASSERT_TRUE(kernel);
  json reply = execute(*kernel, "raise Error()\n");
  EXPECT_EQ(reply["status"], "error") << reply.dump();
  EXPECT_EQ(reply["ename"], "ZarnError");
  EXPECT_EQ(reply["evalue"], "Error");
  // The error names the line of the cell it was raised at.
  EXPECT_EQ(reply["traceback"],
            json({"ZarnError: Error", "at Zarn cell 1:1:1"}));
  std::vector<Published> messages = take();
  // Guards back() below. The error has to be the last message, but others may come before it.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().type, "error");
  EXPECT_EQ(messages.back().content["traceback"], reply["traceback"]);
}

TEST_F(ZarnInterpreterTest, OutputBecomesStreamMessages) {
  std::unique_ptr<ZarnInterpreter> kernel = interpreter();
  ASSERT_TRUE(kernel);
  // These calls come from outside any cell, and each one becomes a message of its own.
  kernel->emitOutput(OutputStream::Stdout, "out\n");
  // The byte FF occurs in no valid UTF-8 text, so it must leave as U+FFFD, the bytes EF BF BD.
  // Passed on unchanged, it would make the strict dump in the publisher throw.
  kernel->emitOutput(OutputStream::Stderr, "bad \xFF\n");
  std::vector<Published> messages = take();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].type, "stream");
  EXPECT_EQ(messages[0].content, json({{"name", "stdout"}, {"text", "out\n"}}));
  EXPECT_EQ(messages[1].content,
            json({{"name", "stderr"}, {"text", "bad \xEF\xBF\xBD\n"}}));

  // The pairs of MIME type and text become the message's data; metadata and transient are sent as
  // empty objects and not left out.
  kernel->emitDisplay(DisplayEvent{0, {{"text/html", "<i>x</i>"}}});
  messages = take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, "display_data");
  EXPECT_EQ(messages[0].content["data"], json({{"text/html", "<i>x</i>"}}));
  EXPECT_EQ(messages[0].content["metadata"], json::object());
  EXPECT_EQ(messages[0].content["transient"], json::object());

  // A cell's own print reaches the stream through the session's hook.
  json reply = execute(*kernel, R"(def emit():
    var text = __mlir_attr.`"hi\0A" : !brox.string`
    __mlir_op.`pop.external_call`[
        func=__mlir_attr.`"kelvo_emit_print" : !brox.string`, _type=None
    ](
        __mlir_op.`pop.string.address`(text),
        __mlir_op.`pop.string.size`(text),
        __mlir_attr.`#brox.simd<1> : !brox.scalar<si32>`,
    )

emit()
)");
  EXPECT_EQ(reply["status"], "ok") << reply.dump();
  messages = take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].content, json({{"name", "stdout"}, {"text", "hi\n"}}));
}

// What a cell writes to its descriptors, through the library's print, C's
// buffered streams or the system's write, is published as it was written,
// before the cell's result.
TEST_F(ZarnInterpreterTest, DescriptorOutputComesBeforeTheResult) {
  std::unique_ptr<ZarnInterpreter> kernel = interpreter();
  ASSERT_TRUE(kernel);
  // The format string ends in an explicit `\00`, since printf reads up to a NUL; write is given a
  // size and needs none. `numFixedArgs` is 1 because printf is variadic with only the format as a
  // named parameter. The writes to descriptor 2 bypass C's buffers, while the prints and printf go
  // to the standard output.
  json reply = execute(*kernel, R"(def c_calls():
    var format = __mlir_attr.`"%d from C\0A\00" : !brox.string`
    _ = __mlir_op.`pop.external_call`[
        func=__mlir_attr.`"printf" : !brox.string`,
        numFixedArgs=__mlir_attr.`1 : index`,
        _type=__mlir_type.`!brox.scalar<si32>`,
    ](
        __mlir_op.`pop.string.address`(format),
        __mlir_attr.`#brox.simd<7> : !brox.scalar<si32>`,
    )
    var complaint = __mlir_attr.`"complaint\0A" : !brox.string`
    _ = __mlir_op.`pop.external_call`[
        func=__mlir_attr.`"write" : !brox.string`,
        _type=__mlir_type.`!brox.scalar<si64>`,
    ](
        __mlir_attr.`#brox.simd<2> : !brox.scalar<si32>`,
        __mlir_op.`pop.string.address`(complaint),
        __mlir_op.`pop.string.size`(complaint),
    )

print(1)
c_calls()
print(2)
40 + 2
)");
  EXPECT_EQ(reply["status"], "ok") << reply.dump();
  std::vector<Published> messages = take();
  // Text is joined per stream, as the number of messages it is split into is not fixed. How the
  // two streams interleave is not checked either.
  std::string out, err;
  // The size stands for "no result seen yet". Until the result is met, each index is below it and
  // the check in the loop holds; with a result at index 2, a stream message at 3 fails it. If no
  // result ever comes, the value stays at the size and the check after the loop fails.
  size_t resultAt = messages.size();
  for (size_t i = 0; i < messages.size(); ++i) {
    if (messages[i].type == "execute_result") {
      resultAt = i;
      EXPECT_EQ(messages[i].content["data"], json({{"text/plain", "42"}}));
      continue;
    }
    ASSERT_EQ(messages[i].type, "stream");
    EXPECT_LT(i, resultAt) << "stream after the result";
    std::string text = messages[i].content["text"];
    (messages[i].content["name"] == "stdout" ? out : err) += text;
  }
  EXPECT_LT(resultAt, messages.size());
  // The library's print and C's printf fill the one buffer of the standard
  // output, so their texts come out in the order the cell wrote them.
  EXPECT_EQ(out, "1\n7 from C\n2\n");
  EXPECT_EQ(err, "complaint\n");

  // The next request's output is its own.
  execute(*kernel, "print(3)\n");
  // `out` still holds the first cell's text and must be emptied, so that the comparison below sees
  // this request's output alone.
  out.clear();
  for (Published &message : take()) {
    ASSERT_EQ(message.type, "stream");
    EXPECT_EQ(message.content["name"], "stdout");
    out += message.content["text"];
  }
  EXPECT_EQ(out, "3\n");
}

/// A struct whose destructor prints through the session's hook.
constexpr const char *noisyStruct = R"(def say_bye():
    var text = __mlir_attr.`"bye\0A" : !brox.string`
    __mlir_op.`pop.external_call`[
        func=__mlir_attr.`"kelvo_emit_print" : !brox.string`, _type=None
    ](
        __mlir_op.`pop.string.address`(text),
        __mlir_op.`pop.string.size`(text),
        __mlir_attr.`#brox.simd<1> : !brox.scalar<si32>`,
    )

struct Noisy(Movable):
    var value: Int

    def __init__(out self, value: Int):
        self.value = value

    def __init__(out self, *, deinit move: Self):
        self.value = move.value

    def __deinit__(deinit self):
        say_bye()
)";

TEST_F(ZarnInterpreterTest, NothingIsPublishedOnceShutdownBegan) {
  std::unique_ptr<ZarnInterpreter> kernel = interpreter();
  ASSERT_TRUE(kernel);
  // The struct and its printing function stay declared in the session, so the later cells can use
  // them.
  json declared = execute(*kernel, noisyStruct);
  ASSERT_EQ(declared["status"], "ok") << declared.dump();
  // A value that dies inside its cell prints while the cell runs.
  json dropped = execute(*kernel, "_ = Noisy(1)\n");
  ASSERT_EQ(dropped["status"], "ok") << dropped.dump();
  std::vector<Published> messages = take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].content, json({{"name", "stdout"}, {"text", "bye\n"}}));

  // A variable declared at the top of a cell outlives that cell. The empty take() below shows that
  // the destructor has not run yet; without it, the silence after the reset could just mean that
  // "bye" had come earlier.
  json kept = execute(*kernel, "var kept = Noisy(2)\n");
  ASSERT_EQ(kept["status"], "ok") << kept.dump();
  EXPECT_TRUE(take().empty());

  // From here on, output and display events are dropped without an error, though the interpreter
  // object still exists.
  kernel->shutdown_request();
  kernel->emitOutput(OutputStream::Stdout, "late\n");
  kernel->emitDisplay(DisplayEvent{1, {{"text/plain", "late"}}});
  EXPECT_TRUE(published.empty());
  // The session's teardown destroys `kept`, whose destructor prints: by
  // then the server is gone, so nothing is published.
  kernel.reset();
  // `published` belongs to the fixture, so it can still be read after the interpreter is gone.
  EXPECT_TRUE(published.empty());
}

TEST_F(ZarnInterpreterTest, WarningsOfACleanRunGoToStderr) {
  std::unique_ptr<ZarnInterpreter> kernel = interpreter();
  ASSERT_TRUE(kernel);
  // The cell only declares a struct, using the deprecated destructor name. It compiles, so the
  // reply is ok and the warning must come as a stream message, not as an error.
  json reply = execute(*kernel, R"(struct Old(Movable):
    var value: Int

    def __init__(out self, value: Int):
        self.value = value

    def __init__(out self, *, deinit move: Self):
        self.value = move.value

    def __del__(deinit self: Self):
        pass
)");
  EXPECT_EQ(reply["status"], "ok") << reply.dump();
  std::vector<Published> messages = take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].type, "stream");
  EXPECT_EQ(messages[0].content["name"], "stderr");
  std::string text = messages[0].content["text"];
  EXPECT_NE(text.find("warning: '__del__' is deprecated; use '__deinit__'"),
            std::string::npos)
      << text;
}

TEST_F(ZarnInterpreterTest, EditorRequests) {
  std::unique_ptr<ZarnInterpreter> kernel = interpreter();
  ASSERT_TRUE(kernel);
  json declared = execute(*kernel, "var foo = 1\n");
  ASSERT_EQ(declared["status"], "ok") << declared.dump();
  EXPECT_TRUE(take().empty());

  // "é = fo": the cursor at the end is code point 6, byte 7.
  json completed = kernel->complete_request("\xC3\xA9 = fo", 6);
  EXPECT_EQ(completed["status"], "ok");
  // Positions in the reply are code points as well: "fo" starts at code point 4, though at byte 5,
  // because "é" takes two bytes.
  EXPECT_EQ(completed["cursor_start"], 4);
  EXPECT_EQ(completed["cursor_end"], 6);
  ASSERT_FALSE(completed["matches"].empty());
  // Only the last match is looked at; others may stand before it. The type entry read below is
  // also the last one, so it must describe this same match.
  EXPECT_EQ(completed["matches"].back(), "foo");
  json lastType = completed["metadata"]["_jupyter_types_experimental"].back();
  EXPECT_EQ(lastType, json({{"start", 4},
                            {"end", 6},
                            {"text", "foo"},
                            {"type", "instance"},
                            {"signature", "var foo: Int"}}));

  // A cursor beyond the end is the end; a negative one is 0.
  json beyond = kernel->complete_request("fo", 40);
  EXPECT_EQ(beyond["cursor_start"], 0);
  EXPECT_EQ(beyond["cursor_end"], 2);
  // With the cursor at 0 there is nothing to replace, so the range is empty, from 0 to 0.
  json negative = kernel->complete_request("fo", -3);
  EXPECT_EQ(negative["cursor_start"], 0);
  EXPECT_EQ(negative["cursor_end"], 0);

  json inspected = kernel->inspect_request("foo + 1", 1, 0);
  EXPECT_EQ(inspected["found"], true);
  EXPECT_EQ(
      inspected["data"],
      json({{"text/markdown",
             "### argument `foo`\n\n---\n\n###\n```zarn\nmut foo: Int\n```"}}));
  // The cursor is clamped to the end, which still touches the name.
  EXPECT_EQ(kernel->inspect_request("foo", 9, 0)["found"], true);
  // "foo" ends at 3 and "+" stands at 7, so a cursor at 5 has blanks on both sides and touches no
  // name. The reply then still holds a data object, an empty one.
  json missing = kernel->inspect_request("foo    + 1", 5, 0);
  EXPECT_EQ(missing["found"], false);
  EXPECT_EQ(missing["data"], json::object());

  json open = kernel->is_complete_request("def f():\n");
  EXPECT_EQ(open["status"], "incomplete");
  EXPECT_EQ(open["indent"], "  ");
  // More input can finish an open `def`, but nothing typed after "(]" can mend the mismatched
  // bracket, so this one is invalid and not incomplete.
  EXPECT_EQ(kernel->is_complete_request("(]")["status"], "invalid");
  EXPECT_EQ(kernel->is_complete_request("x = 1")["indent"], "");

  json info = kernel->kernel_info_request();
  EXPECT_EQ(info["implementation"], "kelvo");
  EXPECT_EQ(info["language_info"]["codemirror_mode"], "text/x-zarn");
  // Editor requests answer through their return value alone. `published` was emptied after the
  // declaration, so this covers all the requests since.
  EXPECT_TRUE(published.empty());
}

TEST_F(ZarnInterpreterTest, UnusableSessionAnswersWithInfrastructureErrors) {
  std::unique_ptr<ZarnInterpreter> kernel = interpreter();
  ASSERT_TRUE(kernel);
  // Sets the state directly, so the test needs no real JIT failure to reach it.
  kernel->getSession().getImpl().usable = false;
  // The second round shows that the state lasts: answering with the error neither repairs the
  // session nor changes the next answer. The take() in each round keeps the message count at one.
  for (int round = 0; round < 2; ++round) {
    json reply = execute(*kernel, "1\n");
    EXPECT_EQ(reply["status"], "error");
    // A name other than ZarnError tells a broken session from a fault in the cell, which is valid
    // code here.
    EXPECT_EQ(reply["ename"], "ZarnInfrastructureError");
    EXPECT_EQ(reply["evalue"], "interactive session is unusable after a "
                               "native JIT failure; restart it");
    EXPECT_EQ(reply["traceback"], json::array({reply["evalue"]}));
    std::vector<Published> messages = take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, "error");
    EXPECT_EQ(messages[0].content["ename"], "ZarnInfrastructureError");
  }
}

} // namespace
