//===- RuntimeHooksTest.cpp - The C functions running cells call ----------===//

#include "BROX/Session/RuntimeHooks.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/CrashRecoveryContext.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace kelvo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

namespace {

// Passes the length along with the pointer, so a text may hold zero bytes and needs no terminator.
// The other wrappers below split their texts the same way.
void emitPrint(llvm::StringRef text, int fd) {
  kelvo_emit_print(text.data(), text.size(), fd);
}

void emitError(llvm::StringRef message, llvm::StringRef detail) {
  kelvo_emit_error(message.data(), message.size(), detail.data(),
                   detail.size());
}

void displayAdd(llvm::StringRef mimeType, llvm::StringRef data) {
  kelvo_display_add(mimeType.data(), mimeType.size(), data.data(), data.size());
}

// Returns the hook's status unchanged: the tests expect 0 for a compiled kernel and 1 for a
// failure.
int compileGPU(llvm::StringRef name) {
  return kelvo_compile_gpu(name.data(), name.size());
}

/// The GPU result a cell would read back, as texts; a null pointer reads as
/// "<null>".
std::string gpuObject() {
  // 99 is a marker the hook has to overwrite. With a null pointer the length must become 0; if it
  // were left at 99 the result would read "<null, bad length>" and fail a comparison with
  // "<null>".
  size_t length = 99;
  const char *data = kelvo_gpu_object_data(&length);
  return data ? std::string(data, length)
              : (length == 0 ? "<null>" : "<null, bad length>");
}
std::string gpuFunctionName() {
  size_t length = 99;
  const char *data = kelvo_gpu_function_name(&length);
  return data ? std::string(data, length)
              : (length == 0 ? "<null>" : "<null, bad length>");
}
// Unlike the two readers above, this one does not check the length that comes with a null pointer.
// An empty error text reads as "", which keeps it distinct from "<null>".
std::string gpuError() {
  size_t length = 99;
  const char *data = kelvo_gpu_error(&length);
  return data ? std::string(data, length) : "<null>";
}

/// Both ends of a pipe, closed when the test ends.
class Pipe {
public:
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  // Relies on -1 marking an end that is not open, so a test that has already called
  // closeWriteEnd() does not close the same number twice. A second close could hit a descriptor
  // that something else has since been given.
  ~Pipe() {
    closeWriteEnd();
    if (ends[0] >= 0)
      ::close(ends[0]);
  }
  // The descriptor stays owned by the Pipe; callers must not close it themselves.
  int readEnd() const { return ends[0]; }
  int writeEnd() const { return ends[1]; }
  void closeWriteEnd() {
    if (ends[1] >= 0)
      ::close(ends[1]);
    ends[1] = -1;
  }
  /// Everything until every writer has closed its end.
  std::string readAll() {
    std::string text;
    char chunk[4096];
    ssize_t count;
    // read gives 0 at end of file and -1 on an error, and both end the loop, so an error looks
    // like a shorter text.
    while ((count = ::read(ends[0], chunk, sizeof(chunk))) > 0)
      text.append(chunk, count);
    return text;
  }

private:
  int ends[2] = {-1, -1};
};

/// What a session's callbacks received.
struct Recorder {
  std::vector<std::pair<OutputStream, std::string>> output;
  std::vector<DisplayEvent> displays;

  // The callbacks capture this, so the recorder has to outlive the returned options and must not
  // be moved or copied in their place. The tests declare the recorder before the options for that
  // reason.
  SessionOptions options() {
    SessionOptions options;
    options.outputCallback = [this](OutputStream stream, llvm::StringRef text) {
      // The text arrives as a view of the caller's bytes, so it is copied here to stay readable
      // after the print returns.
      output.emplace_back(stream, text.str());
    };
    options.displayCallback = [this](DisplayEvent event) {
      displays.push_back(std::move(event));
    };
    return options;
  }
};

/// A GPU compiler that returns an artifact named after the kernel, or fails
/// for kernels whose name begins with "bad".
struct FakeGPUCompiler {
  std::vector<std::string> calls;
  // The callback captures this and the tests hand out its address, so a compiler object has to
  // stay where it is while a scope uses it. A copy would still record its calls in the original.
  GPUCompileCallback callback =
      [this](llvm::StringRef name) -> Q::ErrorOr<GPUArtifact> {
    // Recorded before the name is judged, so failed compilations show up in calls too.
    calls.push_back(name.str());
    if (name.starts_with("bad"))
      return Q::Error("no such kernel '" + name + "'");
    // The function name comes first and the object second: "saxpy" gives "k_saxpy" and "object of
    // saxpy".
    return GPUArtifact{("k_" + name).str(), ("object of " + name).str()};
  };
};

// Flattens an event to "type=data" strings in item order, so one matcher can check types, data and
// order together.
std::vector<std::string> itemTexts(const DisplayEvent &event) {
  std::vector<std::string> texts;
  for (const MimeData &item : event.items)
    texts.push_back(item.mimeType + "=" + item.data);
  return texts;
}

TEST(RuntimeHooksTest, PrintOutsideAScopeWritesEveryByteToTheDescriptor) {
  // More than a pipe holds, so the writes are partial while the reader
  // drains it.
  std::string text(3 << 20, '\0');
  // 7 * 4096 is a multiple of 256, so i * 7 alone would give identical blocks of 4096 bytes.
  // Adding i / 4096 shifts block n by n, and a block that was lost, repeated or swapped with its
  // neighbour changes the comparison.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(i * 7 + i / 4096);
  Pipe pipe;
  std::string received;
  // The reader has to run before the print starts: 3 MiB do not fit in the pipe, so a write with
  // nobody reading would block for good.
  std::thread reader([&] { received = pipe.readAll(); });
  emitPrint(text, pipe.writeEnd());
  // The reader sees end of file once this end is closed, so closing has to come before the join.
  pipe.closeWriteEnd();
  reader.join();
  EXPECT_EQ(received.size(), text.size());
  // Compares inside EXPECT_TRUE so that a mismatch does not print two texts of 3 MiB each.
  EXPECT_TRUE(received == text);
}

TEST(RuntimeHooksTest, LibraryFailureInARunEndsTheRunWithItsMessage) {
  // A failure at a place of the program (a line above 0) gives the place
  // as the error's detail and as the run's failure place.
  const std::string file = "Zarn cell 3 wrapper";
  // messageStart is the offset in text where the error's message begins. For "abort: integer
  // division by zero\n" an offset of 7 skips "abort: ", and the final line feed is dropped as
  // well. An offset past the end, 99 in a text of 7 bytes, gives an empty message.
  struct Case {
    llvm::StringRef text;
    size_t messageStart;
    const char *message;
    size_t line;
    const char *detail;
  } cases[] = {
      {"abort: integer division by zero\n", 7, "integer division by zero", 0,
       ""},
      {"list index 3 is out of range for a length of 3", 0,
       "list index 3 is out of range for a length of 3", 0, ""},
      {"abort\n", 0, "abort", 0, ""},
      {"abort: ", 99, "", 0, ""},
      {"abort: negative shift count\n", 7, "negative shift count", 4,
       "at Zarn cell 3 wrapper:4:17"},
  };
  Recorder recorder;
  SessionOptions options = recorder.options();
  for (const Case &c : cases) {
    llvm::CrashRecoveryContext recovery;
    // RunSafely only catches an aborted run while recovery is enabled; otherwise it would simply
    // call the function.
    llvm::CrashRecoveryContext::Enable();
    // Begun outside RunSafely, so it is still alive when the run is cut short, and the failure it
    // holds can be taken afterwards.
    RuntimeCallbackScope scope(options);
    bool after = false;
    // The run is left without returning from the hook, so nothing after the call inside the lambda
    // executes. The flag after shows that, while finished shows what RunSafely reports.
    bool finished = recovery.RunSafely([&] {
      if (c.line)
        kelvo_library_fail_at(c.text.data(), c.text.size(), c.messageStart,
                              file.data(), file.size(), c.line, 17);
      else
        kelvo_library_fail(c.text.data(), c.text.size(), c.messageStart);
      after = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_FALSE(after);
    EXPECT_TRUE(takeLibraryFailure());
    // Taking the failure also clears it, so a second take finds none. The place and the pending
    // error are separate values, each taken by its own call.
    EXPECT_FALSE(takeLibraryFailure());
    std::optional<FailurePlace> place = takeLibraryFailurePlace();
    ASSERT_EQ(place.has_value(), c.line != 0) << c.text.str();
    if (place) {
      EXPECT_EQ(place->file, file);
      EXPECT_EQ(place->line, c.line);
      EXPECT_EQ(place->column, 17u);
    }
    EXPECT_FALSE(takeLibraryFailurePlace());
    std::optional<RuntimeError> error = takePendingRuntimeError();
    ASSERT_TRUE(error.has_value()) << c.text.str();
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(error->detail, c.detail);
  }
  // Nothing reached the output: the message is the run's error only.
  EXPECT_THAT(recorder.output, IsEmpty());
}

// EXPECT_EXIT runs its statement in a child process, so the exit with code 1 does not end the test
// program, and the pattern is matched against the child's standard error.
TEST(RuntimeHooksTest, LibraryFailureOutsideARunEndsTheProcess) {
  const std::string text = "abort: negative shift count\n";
  // Without a scope, and in a scope without a run, as a built program.
  EXPECT_EXIT(kelvo_library_fail(text.data(), text.size(), 7),
              ::testing::ExitedWithCode(1), "^abort: negative shift count\n$");
  SessionOptions options;
  RuntimeCallbackScope scope(options);
  // 27 is the length without the final line feed, yet the same output is expected: the line is
  // ended exactly once whether or not the text brings its own line feed.
  EXPECT_EXIT(kelvo_library_fail(text.data(), 27, 7),
              ::testing::ExitedWithCode(1), "^abort: negative shift count\n$");
  // A built program's form of a failure at a place: the place, the text.
  EXPECT_EXIT(
      kelvo_library_fail_at(text.data(), text.size(), 7, "a.zarn", 6, 12, 5),
      ::testing::ExitedWithCode(1),
      "^a.zarn:12:5: abort: negative shift count\n$");
}

TEST(RuntimeHooksTest, ASessionNamesThePlaceOfAFailureOutsideItsCells) {
  const std::string text = "abort: negative shift count\n";
  std::vector<std::string> asked;
  // Answers for one file name and declines the rest with nullopt. A declined place is left out of
  // the printed message altogether, as the "generated" case shows.
  PlaceDescriber describer = [&](llvm::StringRef file, size_t line,
                                 size_t column) -> std::optional<std::string> {
    asked.push_back(
        (file + ":" + llvm::Twine(line) + ":" + llvm::Twine(column)).str());
    if (file == "Zarn cell 2 wrapper")
      return std::string("Zarn cell 2:3:4");
    return std::nullopt;
  };
  PlaceDescriber other = [](llvm::StringRef, size_t, size_t) {
    return std::optional<std::string>("elsewhere");
  };
  // The address is registered, not a copy, so the describer has to stay alive until it is unset
  // below. The address also identifies it on removal.
  setPlaceDescriberOutsideCells(&describer);
  struct Case {
    const char *file;
    size_t line;
    const char *expected;
  };
  // The cell's place; a place the user did not write, named by none; no
  // place at all, which is not asked about.
  const Case cases[] = {
      {"Zarn cell 2 wrapper", 14,
       "^Zarn cell 2:3:4: abort: negative shift "
       "count\n$"},
      {"Zarn cell 2 wrapper", 0, "^abort: negative shift count\n$"},
      {"generated", 3, "^abort: negative shift count\n$"},
  };
  // Each case fails in a child process of its own, so one table can hold several failures that end
  // the process.
  for (const Case &c : cases)
    EXPECT_EXIT(kelvo_library_fail_at(text.data(), text.size(), 7, c.file,
                                      std::strlen(c.file), c.line, 9),
                ::testing::ExitedWithCode(1), c.expected)
        << c.file << ":" << c.line;
  // The death tests asked in their own processes; this one was not asked.
  EXPECT_THAT(asked, IsEmpty());
  // Another's removal leaves it; its own gives the compiled code's place.
  unsetPlaceDescriberOutsideCells(&other);
  EXPECT_EXIT(kelvo_library_fail_at(text.data(), text.size(), 7,
                                    "Zarn cell 2 wrapper", 19, 14, 9),
              ::testing::ExitedWithCode(1), "^Zarn cell 2:3:4: abort");
  unsetPlaceDescriberOutsideCells(&describer);
  // With no describer registered the raw place is printed, file, line and column as passed,
  // instead of leaving the place out.
  EXPECT_EXIT(kelvo_library_fail_at(text.data(), text.size(), 7,
                                    "Zarn cell 2 wrapper", 19, 14, 9),
              ::testing::ExitedWithCode(1),
              "^Zarn cell 2 wrapper:14:9: abort: negative shift count\n$");
}

// Covers the library's print, whose first argument picks the stream: 1 arrives as Stdout and 2 as
// Stderr.
TEST(RuntimeHooksTest, LibraryPrintReachesTheCallbackInAScope) {
  Recorder recorder;
  SessionOptions options = recorder.options();
  ::testing::internal::CaptureStdout();
  {
    RuntimeCallbackScope scope(options);
    kelvo_library_print(1, "out\n", 4);
    kelvo_library_print(2, "err\n", 4);
  }
  // Outside a scope, as a built program prints.
  kelvo_library_print(1, "later\n", 6);
  // Pushes out whatever stdio still buffers before the capture is read.
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "later\n");
  EXPECT_THAT(recorder.output,
              ElementsAre(Pair(OutputStream::Stdout, "out\n"),
                          Pair(OutputStream::Stderr, "err\n")));
}

TEST(RuntimeHooksTest, PrintToStandardDescriptorsOutsideAScope) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  emitPrint("to stdout", 1);
  emitPrint("to stderr", 2);
  // A null pointer with length 0 is a valid empty print. It adds nothing to the captured text.
  kelvo_emit_print(nullptr, 0, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to stdout");
}

// Three writes that cannot succeed: to a descriptor opened for reading, to -1, and to a number
// that has been closed. The test passes if the calls return, since a print has no way to report an
// error to the cell.
TEST(RuntimeHooksTest, PrintWriteErrorsAreSilent) {
  int readOnly = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(readOnly, 0);
  emitPrint("lost", readOnly);
  ::close(readOnly);
  emitPrint("lost", -1);
  emitPrint("lost", readOnly);
}

TEST(RuntimeHooksTest, InsideAScopeCallbacksReceiveStdoutAndStderr) {
  Recorder recorder;
  SessionOptions options = recorder.options();
  ::testing::internal::CaptureStdout();
  {
    RuntimeCallbackScope scope(options);
    emitPrint("out", 1);
    emitPrint("err", 2);
    // The text is forwarded whole, whatever bytes it holds.
    emitPrint(llvm::StringRef("a\0b", 3), 1);
  }
  // The capture has to stay empty: text given to a callback must not also be written to the
  // descriptor.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_THAT(recorder.output,
              ElementsAre(Pair(OutputStream::Stdout, "out"),
                          Pair(OutputStream::Stderr, "err"),
                          Pair(OutputStream::Stdout, std::string("a\0b", 3))));
}

TEST(RuntimeHooksTest, PrintForwardsTheCallersBytesWithoutACopy) {
  const std::string text = "the caller's buffer";
  // Keeps the address the callback was given, since only comparing addresses can tell a forwarded
  // buffer from an equal copy.
  const char *seen = nullptr;
  size_t seenLength = 0;
  SessionOptions options;
  options.outputCallback = [&](OutputStream, llvm::StringRef forwarded) {
    seen = forwarded.data();
    seenLength = forwarded.size();
  };
  RuntimeCallbackScope scope(options);
  kelvo_emit_print(text.data(), text.size(), 1);
  EXPECT_EQ(seen, text.data());
  EXPECT_EQ(seenLength, text.size());
}

TEST(RuntimeHooksTest, DescriptorThreeIsAlwaysWrittenDirectly) {
  Pipe pipe;
  // Saves whatever descriptor 3 is now, or -1 if it is closed. The pipe already exists at this
  // point and may itself have received 3: if its read end is 3, the duplicate keeps that end open
  // while dup2 puts the write end there.
  int savedThree = ::fcntl(3, F_GETFD) == -1 ? -1 : ::dup(3);
  ASSERT_EQ(::dup2(pipe.writeEnd(), 3), 3);
  Recorder recorder;
  SessionOptions options = recorder.options();
  {
    RuntimeCallbackScope scope(options);
    emitPrint("third", 3);
  }
  emitPrint(" and again", 3);
  // Has to come before reading. Descriptor 3 is a second copy of the write end, so readAll() would
  // not see end of file while it is open, and the pipe's read end may need its number back.
  if (savedThree >= 0) {
    ::dup2(savedThree, 3);
    ::close(savedThree);
  } else {
    ::close(3);
  }
  pipe.closeWriteEnd();
  EXPECT_EQ(pipe.readAll(), "third and again");
  EXPECT_THAT(recorder.output, IsEmpty());
}

// One sequence of display items, in the order they are added, with the exact text expected on
// standard output.
struct DisplayFallbackCase {
  const char *name;
  std::vector<std::pair<std::string, std::string>> items;
  std::string printed;
};

// With no display callback, the first item typed exactly "text/plain" is printed and ended with a
// line feed unless it has one: "1" gives "1\n", "two\nlines\n" stays as it is, and an empty text
// gives "\n". Without such an item nothing is printed.
TEST(RuntimeHooksTest, DisplayWithoutReceiverPrintsOnlyThePlainText) {
  const DisplayFallbackCase cases[] = {
      {"html then plain",
       {{"text/html", "<b>1</b>"}, {"text/plain", "1"}},
       "1\n"},
      {"ends with a line feed",
       {{"text/plain", "two\nlines\n"}},
       "two\nlines\n"},
      {"empty plain text", {{"text/plain", ""}}, "\n"},
      {"no plain text", {{"text/html", "<i>x</i>"}, {"image/png", "PNG"}}, ""},
      {"only the first plain item",
       {{"text/plain", "a"}, {"text/plain", "b"}},
       "a\n"},
      {"exact type only", {{"text/plain; charset=utf-8", "x"}}, ""},
      {"no items", {}, ""},
  };
  for (const DisplayFallbackCase &test : cases) {
    SCOPED_TRACE(test.name);
    ::testing::internal::CaptureStdout();
    kelvo_display_begin(1);
    for (const auto &[mimeType, data] : test.items)
      displayAdd(mimeType, data);
    kelvo_display_end();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), test.printed);
  }
}

TEST(RuntimeHooksTest, DisplayFallbackPrintsThroughTheOutputCallback) {
  Recorder recorder;
  SessionOptions options = recorder.options();
  // Removes just the display receiver. The fallback text then has to take the cell's output
  // callback, not the descriptor.
  options.displayCallback = nullptr;
  RuntimeCallbackScope scope(options);
  kelvo_display_begin(0);
  displayAdd("text/html", "<p>v</p>");
  displayAdd("text/plain", "v");
  kelvo_display_end();
  // The text and the added line feed arrive as two calls, so a receiver cannot count on one call
  // for each display.
  EXPECT_THAT(recorder.output, ElementsAre(Pair(OutputStream::Stdout, "v"),
                                           Pair(OutputStream::Stdout, "\n")));
  EXPECT_THAT(recorder.displays, IsEmpty());
}

TEST(RuntimeHooksTest, DisplayEventsAreMovedToTheCallback) {
  Recorder recorder;
  SessionOptions options = recorder.options();
  RuntimeCallbackScope scope(options);

  // Nothing pending: neither call has an effect.
  displayAdd("text/plain", "ignored");
  kelvo_display_end();

  kelvo_display_begin(0);
  displayAdd("text/plain", "dropped");
  // A begin while an event is pending drops that event with its items. The kind passed here is 7
  // and arrives as 1, as checked below.
  kelvo_display_begin(7);
  displayAdd("text/html", "<b>x</b>");
  displayAdd("text/plain", llvm::StringRef("x\0y", 3));
  kelvo_display_end();
  // The end before this one handed the event over, so this one finds nothing pending and must not
  // deliver it twice.
  kelvo_display_end();

  // An event without items is still delivered, which makes it the second of the two expected.
  kelvo_display_begin(0);
  kelvo_display_end();

  ASSERT_EQ(recorder.displays.size(), 2u);
  EXPECT_EQ(recorder.displays[0].kind, 1);
  EXPECT_THAT(itemTexts(recorder.displays[0]),
              ElementsAre("text/html=<b>x</b>",
                          "text/plain=" + std::string("x\0y", 3)));
  EXPECT_EQ(recorder.displays[1].kind, 0);
  EXPECT_THAT(recorder.displays[1].items, IsEmpty());
  EXPECT_THAT(recorder.output, IsEmpty());
}

TEST(RuntimeHooksTest, RuntimeErrorIsReplacedByTheLatest) {
  Recorder recorder;
  SessionOptions options = recorder.options();
  RuntimeCallbackScope scope(options);
  // Never taken, so the error below overwrites it; errors are not queued.
  emitError("first", "");
  // The texts are byte ranges: only the given lengths count.
  kelvo_emit_error("second error", 6, "its detail!", 10);
  std::optional<RuntimeError> error = takePendingRuntimeError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "second");
  EXPECT_EQ(error->detail, "its detail");
  EXPECT_FALSE(takePendingRuntimeError());

  // An error with two empty texts is still an error: the take below must return a value, which
  // differs from having no error pending.
  kelvo_emit_error(nullptr, 0, nullptr, 0);
  error = takePendingRuntimeError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "");
  EXPECT_EQ(error->detail, "");
}

TEST(RuntimeHooksTest, RaisedErrorKeepsItsPlaceWhenKnown) {
  Recorder recorder;
  SessionOptions options = recorder.options();
  RuntimeCallbackScope scope(options);
  // A known place is the detail and the place the session translates.
  kelvo_emit_error_at("key missing!", 11, "cell wrapper!", 12, 8, 17);
  std::optional<RuntimeError> error = takePendingRuntimeError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "key missing");
  EXPECT_EQ(error->detail, "at cell wrapper:8:17");
  std::optional<FailurePlace> place = takeLibraryFailurePlace();
  ASSERT_TRUE(place);
  EXPECT_EQ(place->file, "cell wrapper");
  EXPECT_EQ(place->line, 8u);
  EXPECT_EQ(place->column, 17u);

  // Line 0: not known, so neither a detail nor a place.
  kelvo_emit_error_at("plain", 5, "", 0, 0, 0);
  error = takePendingRuntimeError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "plain");
  EXPECT_EQ(error->detail, "");
  // Also shows that the place of the earlier error, already taken, does not come back with an
  // error that has none.
  EXPECT_FALSE(takeLibraryFailurePlace());
}

// The two functions do nothing; the tests compare their addresses to see which registration a slot
// ended up with.
void destroyA(void *) {}
void destroyB(void *) {}

TEST(RuntimeHooksTest, RegisterPersistentStaysWithinTheList) {
  // Outside a scope there is no list to reach.
  kelvo_register_persistent(0, destroyA);

  SessionOptions options;
  PersistentDestroyers destroyers(2, nullptr);
  {
    RuntimeCallbackScope scope(options, &destroyers);
    // The list has two slots, so 0 and 1 are in range, while 2 and SIZE_MAX must be ignored
    // without growing it. Slot 0 is registered twice and the later call wins, which leaves
    // destroyA in both.
    kelvo_register_persistent(1, destroyA);
    kelvo_register_persistent(2, destroyB);
    kelvo_register_persistent(SIZE_MAX, destroyB);
    kelvo_register_persistent(0, destroyB);
    kelvo_register_persistent(0, destroyA);
  }
  EXPECT_THAT(destroyers, ElementsAre(destroyA, destroyA));

  {
    // A scope without a list must not fall back to the list of the scope that ended before it.
    RuntimeCallbackScope scope(options);
    kelvo_register_persistent(0, destroyB);
  }
  kelvo_register_persistent(1, destroyB);
  EXPECT_THAT(destroyers, ElementsAre(destroyA, destroyA));
}

TEST(RuntimeHooksTest, CompileGPUOutsideACellRunFails) {
  EXPECT_EQ(compileGPU("kernel"), 1);
  EXPECT_EQ(gpuError(),
            "GPU compilation is unavailable outside cell execution");
  EXPECT_EQ(gpuObject(), "<null>");
  EXPECT_EQ(gpuFunctionName(), "<null>");

  // A scope alone installs no compiler, and neither does an empty one.
  SessionOptions options;
  RuntimeCallbackScope scope(options);
  // The failure above left an error text outside the scope. A new scope starts with an empty one.
  EXPECT_EQ(gpuError(), "");
  EXPECT_EQ(compileGPU("kernel"), 1);
  EXPECT_EQ(gpuError(),
            "GPU compilation is unavailable outside cell execution");
  GPUCompileCallback empty;
  scope.setGPUCompiler(&empty);
  EXPECT_EQ(compileGPU("kernel"), 1);
  EXPECT_EQ(gpuError(),
            "GPU compilation is unavailable outside cell execution");
}

TEST(RuntimeHooksTest, CompileGPUInsideAScope) {
  SessionOptions options;
  FakeGPUCompiler compiler;
  RuntimeCallbackScope scope(options);
  scope.setGPUCompiler(&compiler.callback);

  EXPECT_EQ(compileGPU("saxpy"), 0);
  EXPECT_EQ(gpuObject(), "object of saxpy");
  EXPECT_EQ(gpuFunctionName(), "k_saxpy");
  // Calls the hook directly to see both results: after a success the error is a valid pointer with
  // length 0, while a missing artifact is a null pointer.
  size_t length = 99;
  const char *error = kelvo_gpu_error(&length);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(length, 0u);

  // A failure clears the artifact of the earlier success.
  EXPECT_EQ(compileGPU("bad_kernel"), 1);
  EXPECT_EQ(gpuError(), "no such kernel 'bad_kernel'");
  EXPECT_EQ(gpuObject(), "<null>");
  EXPECT_EQ(gpuFunctionName(), "<null>");

  // And a success clears the error text.
  EXPECT_EQ(kelvo_compile_gpu("gemm and more", 4), 0);
  EXPECT_EQ(gpuError(), "");
  EXPECT_EQ(gpuFunctionName(), "k_gemm");
  EXPECT_THAT(compiler.calls, ElementsAre("saxpy", "bad_kernel", "gemm"));
}

// Fills each kind of state in an outer scope, disturbs the same kinds in an inner one, and then
// checks that the outer values are back. Each scope has its own recorder, list and compiler, so a
// misdirected call shows up in the wrong one.
TEST(RuntimeHooksTest, InnerScopeRestoresTheOuterStateExactly) {
  Recorder outerRecorder, innerRecorder;
  SessionOptions outerOptions = outerRecorder.options();
  SessionOptions innerOptions = innerRecorder.options();
  PersistentDestroyers outerList(1, nullptr), innerList(1, nullptr);
  FakeGPUCompiler outerCompiler, innerCompiler;

  RuntimeCallbackScope outer(outerOptions, &outerList);
  outer.setGPUCompiler(&outerCompiler.callback);
  emitError("outer error", "outer detail");
  ASSERT_EQ(compileGPU("outer"), 0);
  // Left open on purpose across the inner scope and ended after it.
  kelvo_display_begin(1);
  displayAdd("text/plain", "outer item");
  {
    RuntimeCallbackScope inner(innerOptions, &innerList);
    // Nothing of the outer run is visible, but its compiler stays until the
    // inner run installs its own.
    EXPECT_EQ(gpuObject(), "<null>");
    EXPECT_EQ(gpuError(), "");
    // Must find nothing pending. If the outer event were visible here, it would be delivered to
    // the inner recorder, which would then hold two displays and not one.
    kelvo_display_end();
    EXPECT_EQ(compileGPU("inherited"), 0);
    EXPECT_THAT(outerCompiler.calls, ElementsAre("outer", "inherited"));
    inner.setGPUCompiler(&innerCompiler.callback);
    // Fails on purpose, so the inner scope ends with an error text and no artifact, the opposite
    // of what the outer scope has to show afterwards.
    EXPECT_EQ(compileGPU("bad_inner"), 1);

    emitPrint("inner", 1);
    kelvo_register_persistent(0, destroyB);
    kelvo_display_begin(0);
    displayAdd("text/plain", "left pending");
    emitError("inner error", "");
    // Drops the event with the item "left pending", so the inner recorder receives a single event.
    kelvo_display_begin(0);
    kelvo_display_end();
  }
  EXPECT_THAT(innerRecorder.output,
              ElementsAre(Pair(OutputStream::Stdout, "inner")));
  ASSERT_EQ(innerRecorder.displays.size(), 1u);
  EXPECT_THAT(innerList, ElementsAre(destroyB));
  EXPECT_THAT(innerCompiler.calls, ElementsAre("bad_inner"));

  // The outer run goes on as if nothing had happened.
  EXPECT_EQ(gpuObject(), "object of outer");
  EXPECT_EQ(gpuFunctionName(), "k_outer");
  EXPECT_EQ(gpuError(), "");
  emitPrint("outer", 2);
  kelvo_register_persistent(0, destroyA);
  kelvo_display_end();
  std::optional<RuntimeError> error = takePendingRuntimeError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "outer error");
  EXPECT_EQ(error->detail, "outer detail");
  // Shows that the outer compiler is installed again: the call is added to its list, while the
  // inner one's list was checked to hold just "bad_inner".
  EXPECT_EQ(compileGPU("again"), 0);
  EXPECT_THAT(outerCompiler.calls, ElementsAre("outer", "inherited", "again"));

  EXPECT_THAT(outerRecorder.output,
              ElementsAre(Pair(OutputStream::Stderr, "outer")));
  ASSERT_EQ(outerRecorder.displays.size(), 1u);
  EXPECT_EQ(outerRecorder.displays[0].kind, 1);
  EXPECT_THAT(itemTexts(outerRecorder.displays[0]),
              ElementsAre("text/plain=outer item"));
  EXPECT_THAT(outerList, ElementsAre(destroyA));
  EXPECT_THAT(innerList, ElementsAre(destroyB));
}

TEST(RuntimeHooksTest, ScopeEndLeavesTheFallbacks) {
  Recorder recorder;
  SessionOptions options = recorder.options();
  FakeGPUCompiler compiler;
  {
    RuntimeCallbackScope scope(options);
    scope.setGPUCompiler(&compiler.callback);
    ASSERT_EQ(compileGPU("kernel"), 0);
    kelvo_display_begin(0);
    displayAdd("text/plain", "never shown");
    // The scope ends with an artifact, an open display event and a pending error, and none of the
    // three may outlive it.
    emitError("discarded", "");
  }
  EXPECT_FALSE(takePendingRuntimeError());
  EXPECT_EQ(gpuObject(), "<null>");
  EXPECT_EQ(compileGPU("kernel"), 1);
  EXPECT_EQ(gpuError(),
            "GPU compilation is unavailable outside cell execution");
  ::testing::internal::CaptureStdout();
  emitPrint("direct", 1);
  // Would print "never shown" through the fallback if the event had survived the scope; the
  // capture allows just "direct".
  kelvo_display_end();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "direct");
  EXPECT_THAT(recorder.output, IsEmpty());
  EXPECT_THAT(recorder.displays, IsEmpty());
}

TEST(RuntimeHooksTest, AnotherThreadSeesItsOwnEmptyState) {
  Recorder recorder;
  SessionOptions options = recorder.options();
  FakeGPUCompiler compiler;
  PersistentDestroyers destroyers(1, nullptr);
  RuntimeCallbackScope scope(options, &destroyers);
  scope.setGPUCompiler(&compiler.callback);
  ASSERT_EQ(compileGPU("main"), 0);

  // Starts at -1, which is neither of the statuses the hook returns in these tests, so a worker
  // that never compiled is noticed.
  int compiled = -1;
  std::string threadError, threadObject;
  std::optional<RuntimeError> threadPending;
  Pipe pipe;
  // The scope belongs to the thread that began it. The worker sees no compiler, artifact, list or
  // callbacks, even though the main thread's scope is alive the whole time.
  std::thread worker([&] {
    threadObject = gpuObject();
    compiled = compileGPU("from task");
    threadError = gpuError();
    emitError("from task", "");
    kelvo_register_persistent(0, destroyA);
    kelvo_display_begin(0);
    displayAdd("text/html", "<b>task</b>");
    kelvo_display_end();
    emitPrint("task output", pipe.writeEnd());
    threadPending = takePendingRuntimeError();
  });
  // The worker writes to plain variables declared above, so they may be read only after the join.
  worker.join();
  pipe.closeWriteEnd();

  EXPECT_EQ(threadObject, "<null>");
  EXPECT_EQ(compiled, 1);
  EXPECT_EQ(threadError,
            "GPU compilation is unavailable outside cell execution");
  ASSERT_TRUE(threadPending);
  EXPECT_EQ(threadPending->message, "from task");
  // Reading after the join works because these 11 bytes fit in the pipe; a longer text would need
  // a reader running alongside, as in the first test.
  EXPECT_EQ(pipe.readAll(), "task output");

  EXPECT_FALSE(takePendingRuntimeError());
  EXPECT_THAT(destroyers, ElementsAre(nullptr));
  EXPECT_THAT(recorder.displays, IsEmpty());
  EXPECT_EQ(gpuObject(), "object of main");
  EXPECT_THAT(compiler.calls, ElementsAre("main"));
}

TEST(RuntimeHooksTest, ThreadsRunningNoCellPrintToTheOutsideReceiver) {
  std::vector<std::pair<OutputStream, std::string>> outside;
  OutputCallback receiver = [&](OutputStream stream, llvm::StringRef text) {
    outside.emplace_back(stream, text.str());
  };
  // Registers the address, so the receiver has to live until it is removed with nullptr further
  // down.
  setOutputOutsideCells(&receiver);
  Recorder recorder;
  SessionOptions withCallback = recorder.options();
  SessionOptions withoutCallback;
  ::testing::internal::CaptureStdout();
  {
    // A cell's own output stays the cell's, and one of a session without
    // a callback stays on the descriptors.
    RuntimeCallbackScope scope(withCallback);
    emitPrint("cell\n", 1);
  }
  {
    RuntimeCallbackScope scope(withoutCallback);
    // This thread does run a cell, so the outside receiver is passed over although the session has
    // no callback of its own, and the text goes to the captured standard output.
    kelvo_library_print(1, "terminal\n", 9);
  }
  // A thread without a scope, whose output goes to the outside receiver for both the library's
  // print and the cell's print.
  std::thread task([] {
    kelvo_library_print(1, "task out\n", 9);
    kelvo_library_print(2, "task err\n", 9);
    emitPrint("task emit\n", 1);
  });
  task.join();
  setOutputOutsideCells(nullptr);
  kelvo_library_print(1, "after\n", 6);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "terminal\nafter\n");
  EXPECT_THAT(recorder.output,
              ElementsAre(Pair(OutputStream::Stdout, "cell\n")));
  EXPECT_THAT(outside, ElementsAre(Pair(OutputStream::Stdout, "task out\n"),
                                   Pair(OutputStream::Stderr, "task err\n"),
                                   Pair(OutputStream::Stdout, "task emit\n")));
}

/// A runtime whose task recovery the test drives: the running task's end
/// comes back to the test as an exception.
struct FakeTaskRecovery {
  // Static, because the lambdas in functions() capture nothing and have no object to reach. A test
  // therefore has to put running back to false when it is done.
  static inline void (*failWaiter)(const char *, size_t, size_t) = nullptr;
  static inline bool running = false;
  struct TaskEnded {
    std::string message;
  };
  static TaskRecoveryFunctions functions() {
    TaskRecoveryFunctions recovery;
    recovery.recoverFailedTasks =
        [](void (*handler)(const char *, size_t, size_t)) {
          // Keeps the handler it is given, which lets the test see when recovery is switched on,
          // and that it is switched off by a null handler.
          failWaiter = handler;
        };
    recovery.isRunningTask = [] { return running; };
    recovery.failRunningTask = [](const char *message, size_t length) {
      // Throwing leaves the failing hook without returning to the code that called it, and carries
      // the message out to the test's catch.
      throw TaskEnded{std::string(message, length)};
    };
    return recovery;
  }
};

TEST(RuntimeHooksTest, ALibraryFailureInATaskEndsOnlyTheTask) {
  std::vector<std::pair<OutputStream, std::string>> outside;
  OutputCallback receiver = [&](OutputStream stream, llvm::StringRef text) {
    outside.emplace_back(stream, text.str());
  };
  PlaceDescriber describer = [](llvm::StringRef file, size_t,
                                size_t) -> std::optional<std::string> {
    if (file == "Zarn cell 2 wrapper")
      return std::string("Zarn cell 2:3:4");
    return std::nullopt;
  };
  setOutputOutsideCells(&receiver);
  setPlaceDescriberOutsideCells(&describer);
  // Each session turns it on and off once; it stays on while one has it.
  enableTaskRecovery(FakeTaskRecovery::functions());
  // Enables are counted: after two of them the first disable leaves the handler in place, and the
  // second, at the end of the test, clears it.
  enableTaskRecovery(FakeTaskRecovery::functions());
  EXPECT_EQ(FakeTaskRecovery::failWaiter, &kelvo_library_fail);
  disableTaskRecovery();
  EXPECT_EQ(FakeTaskRecovery::failWaiter, &kelvo_library_fail);

  std::string text = "abort: negative shift count\n";
  struct Case {
    const char *file;
    size_t line;
    // Whether the task runs on a cell's thread, with a scope and a crash recovery around it, or on
    // a thread with neither.
    bool inCell;
    const char *said;
  };
  // On a thread running no cell, or on a cell's thread that runs a task
  // while it waits: the place in the cell's words, one the user did not
  // write, none.
  const Case cases[] = {
      {"Zarn cell 2 wrapper", 14, false,
       "Zarn cell 2:3:4: abort: negative shift count\n"},
      {"generated", 3, false, "abort: negative shift count\n"},
      {"", 0, false, "abort: negative shift count\n"},
      {"Zarn cell 2 wrapper", 14, true,
       "Zarn cell 2:3:4: abort: negative shift count\n"},
  };
  // Set before the threads start, so each of them sees it without further locking.
  FakeTaskRecovery::running = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.said);
    outside.clear();
    Recorder recorder;
    SessionOptions options = recorder.options();
    // Replaced by the catch below. If no task is ended, the comparison fails with this text.
    std::string ended = "<not ended>";
    std::thread task([&] {
      auto fail = [&] {
        try {
          kelvo_library_fail_at(text.data(), text.size(), 7, c.file,
                                std::strlen(c.file), c.line, 9);
        } catch (const FakeTaskRecovery::TaskEnded &task) {
          ended = task.message;
        }
      };
      if (!c.inCell) {
        fail();
        return;
      }
      // The cell's recovery is outside the task's: the task's wins.
      llvm::CrashRecoveryContext recovery;
      llvm::CrashRecoveryContext::Enable();
      RuntimeCallbackScope scope(options);
      // True means the cell's run was not cut short: the task's exception was caught inside fail,
      // and control came back normally.
      EXPECT_TRUE(recovery.RunSafely(fail));
      // The failure was the task's, so the cell must be left with neither a failed run nor an
      // error to report.
      EXPECT_FALSE(takeLibraryFailure());
      EXPECT_FALSE(takePendingRuntimeError());
    });
    task.join();
    // Said once, where the thread's output goes; the task's own message,
    // without its line feed, goes to the runtime.
    EXPECT_EQ(ended, "negative shift count");
    // The message goes wherever the thread's standard error goes: to the cell's recorder with a
    // scope, to the outside receiver without one.
    if (c.inCell) {
      EXPECT_THAT(outside, IsEmpty());
      EXPECT_THAT(recorder.output,
                  ElementsAre(Pair(OutputStream::Stderr, c.said)));
    } else {
      EXPECT_THAT(outside, ElementsAre(Pair(OutputStream::Stderr, c.said)));
    }
  }
  FakeTaskRecovery::running = false;
  disableTaskRecovery();
  EXPECT_EQ(FakeTaskRecovery::failWaiter, nullptr);
  // Off, a task's failure ends the process again.
  EXPECT_EXIT(kelvo_library_fail_at(text.data(), text.size(), 7,
                                    "Zarn cell 2 wrapper", 19, 14, 9),
              ::testing::ExitedWithCode(1), "^Zarn cell 2:3:4: abort");
  // Removed after the last death test, which still needs the describer for its place, and before
  // the local it points to goes away.
  unsetPlaceDescriberOutsideCells(&describer);
  setOutputOutsideCells(nullptr);
}

TEST(RuntimeHooksTest, TheOutsideReceiverIsCalledOneAtATimeUntilRemoved) {
  // Many threads print while the receiver comes and goes: each call it
  // gets is alone, and none comes after its removal returned.
  std::atomic<int> inside = 0, overlaps = 0, late = 0;
  std::atomic<bool> installed = false, stop = false;
  OutputCallback receiver = [&](OutputStream, llvm::StringRef) {
    // fetch_add returns the count before this call, so anything but 0 means another thread is
    // inside the receiver now.
    if (inside.fetch_add(1) != 0)
      ++overlaps;
    // installed is set before the receiver is registered and cleared after its removal has
    // returned. A call that finds it false has therefore come after the removal.
    if (!installed.load())
      ++late;
    inside.fetch_sub(1);
  };
  int devNull = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(devNull, 0);
  // While no receiver is installed the printers write to descriptor 1, so it is pointed at
  // /dev/null for the test and restored from this duplicate.
  int savedStdout = ::dup(1);
  ASSERT_GE(savedStdout, 0);
  ::dup2(devNull, 1);
  std::vector<std::thread> printers;
  for (int i = 0; i < 4; ++i)
    printers.emplace_back([&] {
      while (!stop.load())
        emitPrint("x", 1);
    });
  for (int round = 0; round < 200; ++round) {
    // The order of these steps matters: setting the flag after registering, or clearing it before
    // the removal returns, would count permitted calls as late.
    installed = true;
    setOutputOutsideCells(&receiver);
    std::this_thread::yield();
    setOutputOutsideCells(nullptr);
    installed = false;
  }
  // The printers are stopped and joined before standard output is restored; otherwise their last
  // texts could reach the real one.
  stop = true;
  for (std::thread &printer : printers)
    printer.join();
  ::dup2(savedStdout, 1);
  ::close(savedStdout);
  ::close(devNull);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(late.load(), 0);
}

TEST(RuntimeHooksTest, RuntimeErrorBeforeAScopeReappearsAfterIt) {
  emitError("before", "the scope");
  {
    SessionOptions options;
    RuntimeCallbackScope scope(options);
    // The scope sets the earlier error aside when it begins. Its own error, emitted next, is
    // dropped at its end and does not replace the one set aside.
    EXPECT_FALSE(takePendingRuntimeError());
    emitError("during", "");
  }
  std::optional<RuntimeError> error = takePendingRuntimeError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "before");
  EXPECT_EQ(error->detail, "the scope");
}

TEST(RuntimeHooksTest, ThrowingCallbacksNeverUnwindThroughTheHooks) {
  int outputCalls = 0, displayCalls = 0;
  SessionOptions options;
  options.outputCallback = [&](OutputStream, llvm::StringRef) {
    // Counted before the throw, so the count proves the callback was reached and not skipped.
    ++outputCalls;
    throw std::runtime_error("output receiver gone");
  };
  options.displayCallback = [&](DisplayEvent) {
    ++displayCalls;
    // An int, not a std::exception, so a hook that caught just standard exceptions would let it
    // through.
    throw 42;
  };
  FakeGPUCompiler good;
  GPUCompileCallback throwsError =
      [](llvm::StringRef) -> Q::ErrorOr<GPUArtifact> {
    throw std::runtime_error("compiler crashed");
  };
  // Has no message to pass on, so the hook is expected to give its own general text, where
  // throwsError above gives the text of what().
  GPUCompileCallback throwsOther =
      [](llvm::StringRef) -> Q::ErrorOr<GPUArtifact> { throw 7; };

  RuntimeCallbackScope scope(options);
  emitPrint("lost", 1);
  emitPrint("lost too", 2);
  EXPECT_EQ(outputCalls, 2);

  kelvo_display_begin(0);
  displayAdd("text/plain", "lost");
  kelvo_display_end();
  EXPECT_EQ(displayCalls, 1);
  // The event is gone: a second end finds nothing pending.
  kelvo_display_end();
  EXPECT_EQ(displayCalls, 1);

  scope.setGPUCompiler(&good.callback);
  // A success first, so the check for "<null>" below shows that a throwing compiler clears the
  // earlier artifact as an ordinary failure does.
  ASSERT_EQ(compileGPU("earlier"), 0);
  scope.setGPUCompiler(&throwsError);
  EXPECT_EQ(compileGPU("kernel"), 1);
  EXPECT_EQ(gpuError(), "compiler crashed");
  EXPECT_EQ(gpuObject(), "<null>");
  scope.setGPUCompiler(&throwsOther);
  EXPECT_EQ(compileGPU("kernel"), 1);
  EXPECT_EQ(gpuError(), "GPU compilation failed with an unknown exception");
}

// Holds the scopes in unique_ptrs, since plain locals are destroyed in reverse order and could not
// end the outer one first. The statement runs in a child process, which has to die with the quoted
// message.
TEST(RuntimeHooksDeathTest, ScopesEndInReverseOrder) {
  EXPECT_DEATH(
      {
        SessionOptions options;
        auto outer = std::make_unique<RuntimeCallbackScope>(options);
        auto inner = std::make_unique<RuntimeCallbackScope>(options);
        outer.reset();
      },
      "a runtime callback scope must end on the thread that began it, after "
      "every scope begun inside it");
}

} // namespace
