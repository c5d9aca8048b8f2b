//===- AutoFixItHandlerTest.cpp - Applying and exporting fix-its ----------===//
//
// The normal results of applying and exporting are checked by the lit tests;
// these tests check that no edit is made that could damage a file.
//
//===----------------------------------------------------------------------===//

#include "IR/Diagnostics/AutoFixItHandler.h"

#include "TestUtils/FixItSources.h"
#include "TestUtils/RunInChild.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Q;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Runs the fix-it handler on real files in a temporary folder and checks what it does when an edit
// could damage one. A test loads files into buffers, registers edits as byte ranges into them,
// then applies or exports. Applying reports through three channels that the tests compare: lines
// on the standard error stream, one returned error naming the files left unchanged, and the files'
// contents. The shared apply() returns the first and leaves the second in a member, so the error
// must be read before the next apply(). A handler built without a path applies, one built with a
// path exports, and each operation is valid in its own mode only.
class AutoFixItHandlerTest : public ::testing::Test,
                             protected Testing::FixItSources {
protected:
  AutoFixItHandlerTest() : FixItSources("kelvo-fixit") {}

  /// Applies and returns what was written to the standard error stream; the
  /// error of applying, empty on success, is kept in `applyError`.
  std::string apply(AutoFixItHandler &handler) {
    // Capturing has to start before the handler runs, and it ends when the text is fetched below.
    // GoogleTest allows one stderr capture at a time, so the two calls must stay paired.
    testing::internal::CaptureStderr();
    ErrorOrSuccess applied = handler.applyFixIts();
    // Overwritten by each call, so success clears the error of an earlier run in the same test.
    applyError = applied ? "" : applied.getError();
    return testing::internal::GetCapturedStderr();
  }

  /// The error of applying when exactly the files of `buffers` were left
  /// unchanged.
  static std::string
  unchangedError(std::initializer_list<const llvm::MemoryBuffer *> buffers) {
    // Builds a quoted list in the order given: two buffers a and b yield 'a', 'b'. The order must
    // be the one in which the handler names the files.
    std::string names;
    for (const llvm::MemoryBuffer *buffer : buffers)
      names += (names.empty() ? "'" : ", '") +
               buffer->getBufferIdentifier().str() + "'";
    return std::string("not every fix-it was applied; ") +
           (buffers.size() == 1 ? "file" : "files") +
           " left unchanged: " + names;
  }

  std::string applyError;
};

TEST_F(AutoFixItHandlerTest, OverlappingFixItsAreRefused) {
  //                           0123456789012
  const llvm::StringRef text = "let value = 1\nnext\n";
  struct Edit {
    size_t start, end;
    const char *text;
  };
  // A non-empty refusal selects the branch that expects an untouched file, so a case sets either
  // refusal or result and leaves the other empty.
  struct Case {
    const char *name;
    std::vector<Edit> edits;
    /// Empty when the edits are applied.
    const char *refusal;
    /// The file's text after applying; unused when refused.
    const char *result;
  };
  // In a refusal the edit that starts first is named first, whatever the registration order: the
  // insertion at 6 is registered before the replacement of 4 to 9 but named after it. Only the
  // first clash is reported, as the case with three edits shows. Touching is no overlap: {4, 9,
  // "x"} and {9, 11, "y"} replace "value" and " =" and give "let xy 1".
  const std::vector<Case> cases = {
      {"replacements sharing bytes",
       {{4, 9, "x"}, {6, 13, "y"}},
       "replacing 1:5-1:10 with 'x' overlaps replacing 1:7-1:14 with 'y'",
       ""},
      {"the same range with two texts",
       {{4, 9, "x"}, {4, 9, "y"}},
       "replacing 1:5-1:10 with 'x' overlaps replacing 1:5-1:10 with 'y'",
       ""},
      {"an insertion inside a replacement",
       {{6, 6, "y"}, {4, 9, "x"}},
       "replacing 1:5-1:10 with 'x' overlaps inserting 'y' at 1:7",
       ""},
      {"a removal reaching into the next line",
       {{12, 16, ""}, {15, 15, "!"}},
       "removing 1:13-2:3 overlaps inserting '!' at 2:2",
       ""},
      {"a later edit inside an earlier long one",
       {{0, 18, "z"}, {4, 5, "q"}, {14, 15, "N"}},
       "replacing 1:1-2:5 with 'z' overlaps replacing 1:5-1:6 with 'q'",
       ""},
      {"edits that only meet",
       {{4, 9, "x"}, {9, 11, "y"}},
       "",
       "let xy 1\nnext\n"},
      {"insertions at both ends of a replacement",
       {{9, 9, "]"}, {4, 9, "number"}, {4, 4, "["}},
       "",
       "let [number] = 1\nnext\n"},
      {"insertions registered before the replacement they surround",
       {{4, 4, "["}, {9, 9, "]"}, {4, 9, "number"}},
       "",
       "let [number] = 1\nnext\n"},
      {"insertions at one place keep their order",
       {{14, 14, "A"}, {14, 14, "B"}},
       "",
       "let value = 1\nABnext\n"},
      {"edits registered out of position order",
       {{14, 18, "last"}, {0, 3, "var"}},
       "",
       "var value = 1\nlast\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one file name, so the text is loaded afresh for each one; otherwise a case
    // would start from the result of the case before it.
    const llvm::MemoryBuffer *buffer = load("overlap.zarn", text);
    AutoFixItHandler handler;
    for (const Edit &edit : c.edits)
      handler.registerFixIt(buffer,
                            fixIt(buffer, edit.start, edit.end, edit.text));
    std::string errors = apply(handler);
    std::string path = buffer->getBufferIdentifier().str();
    // An empty string starts with its terminating zero, so this tests whether a refusal is
    // expected.
    if (*c.refusal) {
      // The whole output is compared, not a part of it, so a second message for the same file
      // would fail the case.
      EXPECT_EQ(errors, "error: fix-its for '" + path + "' not applied: " +
                            c.refusal + "; the file is left unchanged\n");
      EXPECT_EQ(applyError, unchangedError({buffer}));
      EXPECT_EQ(contents(path), text);
    } else {
      EXPECT_THAT(errors, IsEmpty());
      EXPECT_THAT(applyError, IsEmpty());
      EXPECT_EQ(contents(path), c.result);
    }
  }
}

// The clashing edits of the first file are registered around the edit of the second one. The
// handler therefore has to gather edits by file: 0-2 and 1-3 of the first file share byte 1, while
// the second file's edit is sound.
TEST_F(AutoFixItHandlerTest, ARefusedFileDoesNotStopTheOthers) {
  const llvm::MemoryBuffer *first = load("first.zarn", "abc\n");
  const llvm::MemoryBuffer *second = load("second.zarn", "def\n");
  AutoFixItHandler handler;
  handler.registerFixIt(first, fixIt(first, 0, 2, "x"));
  handler.registerFixIt(second, fixIt(second, 0, 1, "D"));
  handler.registerFixIt(first, fixIt(first, 1, 3, "y"));
  std::string errors = apply(handler);
  // Only the end of the path is matched, since the folder in front of it is temporary.
  EXPECT_THAT(errors, HasSubstr("first.zarn' not applied"));
  EXPECT_EQ(applyError, unchangedError({first}));
  EXPECT_EQ(contents(first->getBufferIdentifier()), "abc\n");
  EXPECT_EQ(contents(second->getBufferIdentifier()), "Def\n");
}

TEST_F(AutoFixItHandlerTest, TheResultNamesEveryFileLeftUnchanged) {
  struct Case {
    const char *name;
    /// Per file: whether its fix-its clash, so that it is left unchanged.
    std::vector<bool> clashes;
  };
  // The refused files sit in the middle, at both ends or everywhere, so that the singular, the
  // plural and the skipping of written files in the list are each covered.
  const Case cases[] = {
      {"every file written", {false, false, false}},
      {"one file refused", {false, true, false}},
      {"two files refused", {true, false, true}},
      {"all files refused", {true, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AutoFixItHandler handler;
    std::vector<const llvm::MemoryBuffer *> files, refused;
    for (size_t i = 0; i < c.clashes.size(); ++i) {
      const llvm::MemoryBuffer *file =
          load("file" + std::to_string(i) + ".zarn", "abc\n");
      files.push_back(file);
      // On its own this edit turns "abc" into "xc". The second edit below shares byte 1 with it,
      // which gets the file refused.
      handler.registerFixIt(file, fixIt(file, 0, 2, "x"));
      if (c.clashes[i]) {
        handler.registerFixIt(file, fixIt(file, 1, 3, "y"));
        refused.push_back(file);
      }
    }
    // The captured messages are dropped here; this test is about the returned error, which apply()
    // keeps in applyError.
    apply(handler);
    if (refused.empty()) {
      EXPECT_THAT(applyError, IsEmpty());
    } else {
      // Spelled out here because the number of refused files is known only at run time, and the
      // initializer list that unchangedError() takes cannot be made from a vector.
      std::string expected = refused.size() == 1
                                 ? "not every fix-it was applied; file left "
                                   "unchanged: '"
                                 : "not every fix-it was applied; files left "
                                   "unchanged: '";
      // Every name but the first is preceded by a closing quote, a comma and an opening quote; the
      // last closing quote is added in the comparison.
      for (size_t i = 0; i < refused.size(); ++i)
        expected += (i ? "', '" : "") + refused[i]->getBufferIdentifier().str();
      EXPECT_EQ(applyError, expected + "'");
    }
    for (size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(contents(files[i]->getBufferIdentifier()),
                c.clashes[i] ? "abc\n" : "xc\n")
          << i;
  }
}

TEST_F(AutoFixItHandlerTest, AFileThatCannotBeWrittenIsNamed) {
  // Must be longer than the 64-byte limit set below, just as the small file must stay under it.
  const std::string original(200, 'a');
  const llvm::MemoryBuffer *big = load("big.zarn", original);
  const llvm::MemoryBuffer *small = load("small.zarn", "abc\n");
  // The file size limit and the signal setting hold for the whole process, so they are changed in
  // a child and cannot disturb other tests. SIGXFSZ has to be ignored because its default action
  // ends the process before the write could return an error.
  std::string result = Testing::runInChild([&] {
    // Writes past 64 bytes fail with EFBIG, which reaches the writer even
    // when it runs as root; the small file still fits.
    signal(SIGXFSZ, SIG_IGN);
    // The current limits are read first so that only the soft one changes and the hard one is
    // passed back as it was.
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limit);
    AutoFixItHandler handler;
    handler.registerFixIt(big, fixIt(big, 0, 1, "b"));
    handler.registerFixIt(small, fixIt(small, 0, 1, "A"));
    std::string errors = apply(handler);
    // The child's applyError does not reach this process's fixture, so both texts travel back in
    // one string.
    return errors + "|" + applyError;
  });
  // Splitting at the last bar keeps the messages whole even if one of them contains a bar.
  auto [errors, error] = llvm::StringRef(result).rsplit('|');
  EXPECT_THAT(errors.str(), HasSubstr("Error writing buffer to file: "));
  EXPECT_EQ(error, unchangedError({big}));
  // The failed write must not have truncated or partly overwritten the file.
  EXPECT_EQ(contents(big->getBufferIdentifier()), original);
  EXPECT_EQ(contents(small->getBufferIdentifier()), "Abc\n");
}

// Two different insertions at one place are both applied, so without merging equal ones the result
// here would be "call f()()". Offset 6 is the place right after the "f".
TEST_F(AutoFixItHandlerTest, IdenticalFixItsAreKeptOnce) {
  const llvm::MemoryBuffer *buffer = load("twice.zarn", "call f\n");
  AutoFixItHandler handler;
  EXPECT_FALSE(handler.hasFixIts());
  handler.registerFixIt(buffer, fixIt(buffer, 6, 6, "()"));
  handler.registerFixIt(buffer, fixIt(buffer, 6, 6, "()"));
  EXPECT_TRUE(handler.hasFixIts());
  EXPECT_THAT(apply(handler), IsEmpty());
  EXPECT_THAT(applyError, IsEmpty());
  EXPECT_EQ(contents(buffer->getBufferIdentifier()), "call f()\n");
}

// The edit is registered under one buffer, yet its end points into another, so no length or offset
// computed from it makes sense. Both applying and exporting have to notice this.
TEST_F(AutoFixItHandlerTest, AFixItOutsideItsFileIsRefused) {
  const llvm::MemoryBuffer *buffer = load("bounds.zarn", "abc\n");
  const llvm::MemoryBuffer *other = load("other.zarn", "xyz\n");
  // A range that starts in one file and ends in another.
  llvm::SMFixIt spanning(
      llvm::SMRange(llvm::SMLoc::getFromPointer(buffer->getBufferStart() + 1),
                    llvm::SMLoc::getFromPointer(other->getBufferStart() + 1)),
      "q");

  AutoFixItHandler applier;
  applier.registerFixIt(buffer, spanning);
  EXPECT_EQ(apply(applier),
            "error: fix-its for '" + buffer->getBufferIdentifier().str() +
                "' not applied: a fix-it with the text 'q' lies outside the "
                "file; the file is left unchanged\n");
  EXPECT_EQ(applyError, unchangedError({buffer}));
  EXPECT_EQ(contents(buffer->getBufferIdentifier()), "abc\n");

  // Passing a path puts the handler in export mode.
  std::string exportPath = dir.at("bounds.yaml");
  AutoFixItHandler exporter(exportPath);
  exporter.registerFixIt(buffer, spanning);
  ErrorOrSuccess exported = exporter.exportFixIts();
  ASSERT_FALSE(exported);
  EXPECT_EQ(std::string(exported.getError()),
            "cannot export the fix-its for '" +
                buffer->getBufferIdentifier().str() +
                "': a fix-it with the text 'q' lies outside the file");
  // A refused export must not leave a file behind, not even an empty one.
  EXPECT_FALSE(llvm::sys::fs::exists(exportPath));
}

TEST_F(AutoFixItHandlerTest, AFileChangedSinceItWasReadIsLeftAlone) {
  const llvm::MemoryBuffer *buffer = load("changed.zarn", "old text\n");
  AutoFixItHandler handler;
  handler.registerFixIt(buffer, fixIt(buffer, 0, 3, "new"));
  // Rewrites the file on disk while the loaded buffer keeps the old text. The edit of bytes 0 to 3
  // would still fit the new text, so a bounds check alone would let it replace "edi".
  std::string path = dir.write("changed.zarn", "edited meanwhile\n");
  EXPECT_EQ(apply(handler), "error: fix-its for '" + path +
                                "' not applied: the file changed after it was "
                                "read; the file is left unchanged\n");
  EXPECT_EQ(applyError, unchangedError({buffer}));
  EXPECT_EQ(contents(path), "edited meanwhile\n");
}

TEST_F(AutoFixItHandlerTest, ABufferThatIsNoFileIsLeftAlone) {
  // The buffer has a name but no file behind it. The local pointer owns it and has to live until
  // the fix-its are applied.
  auto buffer = llvm::MemoryBuffer::getMemBuffer("abc", "<stdin>");
  AutoFixItHandler handler;
  handler.registerFixIt(buffer.get(), fixIt(buffer.get(), 0, 1, "x"));
  // The system's own reason follows the last colon and differs between platforms, so only the text
  // before it is matched.
  EXPECT_THAT(apply(handler),
              HasSubstr("error: fix-its for '<stdin>' not applied: cannot "
                        "find '<stdin>': "));
  EXPECT_EQ(applyError, unchangedError({buffer.get()}));
  // Applying must not create a file under the buffer's name in the working folder either.
  EXPECT_FALSE(llvm::sys::fs::exists("<stdin>"));
}

TEST_F(AutoFixItHandlerTest, ASymbolicLinkStaysALink) {
  const llvm::MemoryBuffer *target = load("target.zarn", "abc\n");
  std::string link = dir.at("link.zarn");
  // These file system calls return an error code that is true on failure, hence ASSERT_FALSE for
  // success.
  ASSERT_FALSE(llvm::sys::fs::create_link(target->getBufferIdentifier(), link));
  auto linked = llvm::MemoryBuffer::getFile(link);
  ASSERT_TRUE(static_cast<bool>(linked));

  AutoFixItHandler handler;
  // The buffer was read through the link and so carries the link's path. Renaming a new file onto
  // that path would replace the link itself and leave the target unfixed.
  handler.registerFixIt(linked->get(), fixIt(linked->get(), 1, 2, "B"));
  EXPECT_THAT(apply(handler), IsEmpty());
  EXPECT_THAT(applyError, IsEmpty());
  llvm::sys::fs::file_status status;
  // Without following, the status describes the link and not the file it points to.
  ASSERT_FALSE(llvm::sys::fs::status(link, status, /*follow=*/false));
  EXPECT_EQ(status.type(), llvm::sys::fs::file_type::symlink_file);
  EXPECT_EQ(contents(target->getBufferIdentifier()), "aBc\n");
}

// A reader of the file sees either the old text or the whole new one: the
// fixed text goes to a new file beside it, which then takes its name.
TEST_F(AutoFixItHandlerTest, TheFixedTextReplacesTheFileByRenaming) {
  const llvm::MemoryBuffer *buffer = load("src/main.zarn", "abc\n");
  std::string path = buffer->getBufferIdentifier().str();
  // An open descriptor keeps the replaced file readable as it was.
  int oldFD = -1;
  // Opened before applying, so the descriptor refers to the file that is about to be replaced.
  ASSERT_FALSE(llvm::sys::fs::openFileForRead(path, oldFD));
  llvm::sys::fs::UniqueID before;
  ASSERT_FALSE(llvm::sys::fs::getUniqueID(path, before));

  AutoFixItHandler handler;
  handler.registerFixIt(buffer, fixIt(buffer, 1, 2, "B"));
  EXPECT_THAT(apply(handler), IsEmpty());
  EXPECT_THAT(applyError, IsEmpty());

  llvm::sys::fs::UniqueID after;
  ASSERT_FALSE(llvm::sys::fs::getUniqueID(path, after));
  // The identifier changes only if another file took over the name; rewriting in place would keep
  // it. The open descriptor keeps the old file in existence, so its identifier cannot be reused
  // for the new one.
  EXPECT_NE(before, after);
  EXPECT_EQ(contents(path), "aBc\n");
  char old[8] = {};
  // One byte of the zeroed array is left unread so that the text stays terminated for the
  // comparison below.
  EXPECT_EQ(::pread(oldFD, old, sizeof(old) - 1, 0), 4);
  EXPECT_STREQ(old, "abc\n");
  ::close(oldFD);

  // Nothing but the file (and its lock, if one is kept) is left in its
  // folder: the temporary file was renamed, not copied.
  std::vector<std::string> names;
  std::error_code ec;
  // A failure to list the folder ends the loop early, and the list of names then fails the check
  // after it.
  for (llvm::sys::fs::directory_iterator it(dir.at("src"), ec), end;
       !ec && it != end; it.increment(ec)) {
    llvm::StringRef name = llvm::sys::path::filename(it->path());
    if (!name.ends_with(".lock"))
      names.push_back(name.str());
  }
  EXPECT_THAT(names, ::testing::ElementsAre("main.zarn"));
}

TEST_F(AutoFixItHandlerTest, AnUnwritableExportPathIsAnError) {
  const llvm::MemoryBuffer *buffer = load("export.zarn", "abc\n");
  // The parent folder is missing; the expected error names that folder as well as the file.
  std::string path = dir.at("no-such-folder/out.yaml");
  AutoFixItHandler handler(path);
  EXPECT_FALSE(handler.isApplyMode());
  handler.registerFixIt(buffer, fixIt(buffer, 0, 1, "x"));
  ErrorOrSuccess exported = handler.exportFixIts();
  ASSERT_FALSE(exported);
  EXPECT_EQ(std::string(exported.getError()),
            "Error writing YAML file '" + path + "': no folder '" +
                dir.at("no-such-folder") + "'");

  // A folder where the file should be: the write itself fails.
  std::string folder = dir.at("folder.yaml");
  // The parent exists this time, so the check for a missing folder passes and the error has to
  // come from the write.
  ASSERT_FALSE(llvm::sys::fs::create_directory(folder));
  AutoFixItHandler intoFolder(folder);
  intoFolder.registerFixIt(buffer, fixIt(buffer, 0, 1, "x"));
  ErrorOrSuccess failed = intoFolder.exportFixIts();
  ASSERT_FALSE(failed);
  EXPECT_THAT(
      std::string(failed.getError()),
      testing::StartsWith("Error writing YAML file '" + folder + "': "));
  EXPECT_TRUE(llvm::sys::fs::is_directory(folder));
}

TEST(AutoFixItHandlerDeathTest, EachModeHasItsOperation) {
  AutoFixItHandler applier;
  // The expected text is a regular expression, so its parentheses are escaped.
  EXPECT_DEATH((void)applier.exportFixIts(),
               "exportFixIts\\(\\) called in apply mode");
  // An empty path still selects export mode: the constructor argument decides, not its content.
  AutoFixItHandler exporter("");
  EXPECT_DEATH((void)exporter.applyFixIts(),
               "applyFixIts\\(\\) called in export mode");
}

} // namespace
