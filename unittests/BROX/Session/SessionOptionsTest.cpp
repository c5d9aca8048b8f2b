//===- SessionOptionsTest.cpp - Session options off the command line ------===//

#include "BROX/Session/SessionOptions.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <array>
#include <string>
#include <vector>

using namespace kelvo;
using ::testing::ElementsAreArray;

namespace {

/// The five fields the command line fills, in the order of the options.
using Fields = std::array<std::string, 5>;

// The five members are all strings, so a swapped pair would still compile; the order here has to
// match the one the expected Fields literals use. The import paths, the callbacks and singleInput
// are not covered and are checked separately.
Fields fieldsOf(const SessionOptions &options) {
  return {options.targetAccelerator, options.gpuRuntimeLibrary,
          options.gpuCacheDirectory, options.zarnCompiler, options.vantrelHome};
}

/// A writable, null-terminated argument vector over owned strings.
class ArgVector {
public:
  // The pointers lead into the strings held by storage, so storage is filled first and not changed
  // afterwards. Growing it could move the strings, and short ones keep their characters inside the
  // string object.
  explicit ArgVector(std::vector<std::string> arguments)
      : storage(std::move(arguments)) {
    for (std::string &argument : storage)
      pointers.push_back(argument.data());
    // The terminator stands at argv[argc], as it does for main, and is not counted by size().
    pointers.push_back(nullptr);
  }
  // This counts the strings first passed in, not what is left after extraction, which lets a test
  // see whether argc was changed.
  int size() const { return static_cast<int>(storage.size()); }
  char **data() { return pointers.data(); }
  // Copies the first argc arguments through the pointers, so it shows any reordering done in
  // place. argc must not exceed the number of non-null pointers, since a std::string cannot be
  // built from null.
  std::vector<std::string> kept(int argc) const {
    return std::vector<std::string>(pointers.begin(), pointers.begin() + argc);
  }

private:
  std::vector<std::string> storage;
  std::vector<char *> pointers;
};

struct ExtractCase {
  const char *name;
  std::vector<std::string> arguments;
  std::vector<std::string> kept;
  // An empty string stands both for an option that was not given and for one given an empty value.
  Fields fields;
};

class ExtractSessionOptionsTest : public ::testing::TestWithParam<ExtractCase> {
};

// Extraction lowers argc and moves the remaining pointers up, so everything after the call is
// checked against the new argc.
TEST_P(ExtractSessionOptionsTest, KeepsOtherArgumentsInOrder) {
  const ExtractCase &test = GetParam();
  ArgVector argv(test.arguments);
  int argc = argv.size();
  SessionOptions options;
  EXPECT_EQ(extractSessionOptions(argc, argv.data(), options), std::nullopt);
  EXPECT_THAT(argv.kept(argc), ElementsAreArray(test.kept));
  // The terminator has to move with the shortened list. In OptionAfterCode five arguments become
  // three, and argv[3] must then be null.
  EXPECT_EQ(argv.data()[argc], nullptr);
  EXPECT_EQ(fieldsOf(options), test.fields);
  EXPECT_TRUE(options.importPaths.empty());
}

// An option takes the next argument whatever it looks like. In ValueThatLooksLikeAnOption,
// --vantrel-home takes --zarn-compiler as its value, and rest stays behind as an ordinary
// argument.
const ExtractCase extractCases[] = {
    {"OptionAfterCode",
     {"kelvo", "-e", "code", "--gpu-cache-directory", "/tmp/cache"},
     {"kelvo", "-e", "code"},
     {"", "", "/tmp/cache", "", ""}},
    {"LaterOccurrenceWins",
     {"kelvo", "--zarn-compiler", "first", "--zarn-compiler", "second"},
     {"kelvo"},
     {"", "", "", "second", ""}},
    {"EqualsFormIsNotRecognised",
     {"kelvo", "--target-accelerator=sm_90"},
     {"kelvo", "--target-accelerator=sm_90"},
     {"", "", "", "", ""}},
    {"EmptyArgumentIsKept",
     {"kelvo", "", "file.zarn", ""},
     {"kelvo", "", "file.zarn", ""},
     {"", "", "", "", ""}},
    {"AllFiveAmongOthers",
     {"kelvo", "--target-accelerator", "sm_90", "kernel",
      "--gpu-runtime-library", "libgpu.so", "-f", "--gpu-cache-directory",
      "cache", "--zarn-compiler", "zc", "conn.json", "--vantrel-home", "home"},
     {"kelvo", "kernel", "-f", "conn.json"},
     {"sm_90", "libgpu.so", "cache", "zc", "home"}},
    {"ValueThatLooksLikeAnOption",
     {"kelvo", "--vantrel-home", "--zarn-compiler", "rest"},
     {"kelvo", "rest"},
     {"", "", "", "", "--zarn-compiler"}},
    {"OptionMeantAsCodeIsStillTaken",
     {"kelvo", "-e", "--gpu-runtime-library", "lib.so"},
     {"kelvo", "-e"},
     {"", "lib.so", "", "", ""}},
    {"ProgramNameIsNeverExamined",
     {"--zarn-compiler", "x"},
     {"--zarn-compiler", "x"},
     {"", "", "", "", ""}},
    {"EmptyValue",
     {"kelvo", "--target-accelerator", "", "file"},
     {"kelvo", "file"},
     {"", "", "", "", ""}},
    {"OnlyTheProgram", {"kelvo"}, {"kelvo"}, {"", "", "", "", ""}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExtractSessionOptionsTest,
                         ::testing::ValuesIn(extractCases),
                         [](const ::testing::TestParamInfo<ExtractCase> &info) {
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // or underscores.
                           return std::string(info.param.name);
                         });

struct MissingValueCase {
  std::vector<std::string> arguments;
  const char *message;
};

// Several cases hold a complete option before the incomplete one. With --gpu-cache-directory dir
// already passed, the failure at --target-accelerator must still leave the cache directory unset
// and both arguments in place.
TEST(ExtractSessionOptionsTest, MissingValueLeavesEverythingAsItWas) {
  const MissingValueCase cases[] = {
      {{"kelvo", "--zarn-compiler"}, "missing value after --zarn-compiler"},
      {{"kelvo", "-e", "code", "--vantrel-home"},
       "missing value after --vantrel-home"},
      {{"kelvo", "--gpu-cache-directory", "dir", "file",
        "--target-accelerator"},
       "missing value after --target-accelerator"},
      {{"kelvo", "x", "--gpu-runtime-library"},
       "missing value after --gpu-runtime-library"},
      // The walk takes the first option's value before it looks further.
      {{"kelvo", "--zarn-compiler", "--gpu-cache-directory", "--vantrel-home"},
       "missing value after --vantrel-home"},
  };
  for (const MissingValueCase &test : cases) {
    SCOPED_TRACE(test.message);
    ArgVector argv(test.arguments);
    int argc = argv.size();
    SessionOptions options;
    EXPECT_EQ(extractSessionOptions(argc, argv.data(), options),
              std::optional<std::string>(test.message));
    EXPECT_EQ(argc, argv.size());
    // Compares the whole vector, so a partly compacted argument list would show up here.
    EXPECT_THAT(argv.kept(argc), ElementsAreArray(test.arguments));
    EXPECT_EQ(fieldsOf(options), Fields());
  }
}

// A defaulted move would not be enough: a moved-from bool keeps its value, and a moved-from
// std::function or std::string is left in an unspecified state.
TEST(SessionOptionsTest, MoveLeavesTheSourceEmpty) {
  SessionOptions source;
  source.importPaths = {"/a"};
  source.targetAccelerator = "sm_90";
  source.gpuRuntimeLibrary = "libgpu.so";
  source.gpuCacheDirectory = "cache";
  source.zarnCompiler = "zc";
  source.vantrelHome = "home";
  // Counting the calls shows that the moved callbacks still reach these lambdas, not merely that
  // they are set.
  int outputs = 0, displays = 0;
  source.outputCallback = [&](OutputStream, llvm::StringRef) { ++outputs; };
  source.displayCallback = [&](DisplayEvent) { ++displays; };
  source.singleInput = true;

  SessionOptions moved(std::move(source));
  EXPECT_EQ(fieldsOf(moved),
            (Fields{"sm_90", "libgpu.so", "cache", "zc", "home"}));
  EXPECT_THAT(moved.importPaths, ElementsAreArray({"/a"}));
  // Calling an empty std::function throws, so the test stops here if either callback was lost.
  ASSERT_TRUE(moved.outputCallback && moved.displayCallback);
  EXPECT_TRUE(moved.singleInput);
  moved.outputCallback(OutputStream::Stdout, "x");
  moved.displayCallback(DisplayEvent());
  EXPECT_EQ(outputs, 1);
  EXPECT_EQ(displays, 1);

  // Reading the source after the move is intended; its emptied state is what is being tested.
  EXPECT_EQ(fieldsOf(source), Fields());
  EXPECT_TRUE(source.importPaths.empty());
  EXPECT_FALSE(source.outputCallback);
  EXPECT_FALSE(source.displayCallback);
  EXPECT_FALSE(source.singleInput);

  SessionOptions assigned;
  // The old value shows that move assignment replaces what the target held.
  assigned.zarnCompiler = "old";
  assigned = std::move(moved);
  EXPECT_EQ(assigned.zarnCompiler, "zc");
  EXPECT_TRUE(assigned.outputCallback);
  EXPECT_TRUE(assigned.singleInput);
  // Move assignment has to empty its source just as move construction does.
  EXPECT_EQ(fieldsOf(moved), Fields());
  EXPECT_FALSE(moved.outputCallback);
  EXPECT_FALSE(moved.singleInput);
}

} // namespace
