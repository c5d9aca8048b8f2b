//===- FeatureStoreTest.cpp -----------------------------------------------===//

#include "Support/MArchTarget/FeatureStore.h"

#include "Support/MArchTarget/TargetInfo.h"
#include "Support/XXHash128.h"
#include "TestUtils/ScopedTempDir.h"

#include "clang/Basic/TargetOptions.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/TargetParser/Host.h"

#include "gtest/gtest.h"

#include <filesystem>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace Q;
using Q::Testing::ScopedTempDir;

namespace {

StoredFeatures sampleEntry() {
  return {{"x86_64-unknown-linux-gnu", "skylake", "module=/m\nsearch="},
          {{"/lib/libm.so", "1:2:3:4.5:6.7"}, {"/lib/libc.so", "8:9"}},
          {"avx", "avx2", "sse4.1"}};
}

/// `entry`'s bytes with the body changed by `edit` and sealed again with a
/// correct hash, so that only the reader's checks of the body can refuse
/// them.
std::string resealed(const StoredFeatures &entry,
                     llvm::function_ref<void(std::string &)> edit) {
  std::string body = encodeStoredFeatures(entry);
  body.resize(body.size() - sizeof(XXH128Digest));
  edit(body);
  XXH128Digest digest = computeXXH128Digest(llvm::arrayRefFromStringRef(body));
  body.append(reinterpret_cast<const char *>(digest.data()), digest.size());
  return body;
}

std::string readBytes(const std::string &path) {
  auto file = llvm::MemoryBuffer::getFile(path, /*IsText=*/false,
                                          /*RequiresNullTerminator=*/false);
  return file ? (*file)->getBuffer().str() : std::string();
}

/// Clang's own answer, asked directly.
std::vector<std::string> clangFeatures(llvm::StringRef triple,
                                       llvm::StringRef cpu) {
  auto options = std::make_shared<clang::TargetOptions>();
  options->Triple = triple.str();
  options->CPU = cpu.str();
  ErrorOr<std::vector<std::string>> features =
      getFeaturesFromClang(options, cpu);
  EXPECT_TRUE(features) << triple.str() << " " << cpu.str() << ": "
                        << features.getError();
  return features ? features.takeValue() : std::vector<std::string>();
}

//===----------------------------------------------------------------------===//
// The entry format
//===----------------------------------------------------------------------===//

TEST(FeatureStoreFormatTest, EntriesReadBackAsWritten) {
  StoredFeatures entries[] = {
      sampleEntry(),
      {{"", "", ""}, {}, {}},
      {{"riscv64", "sifive-u74", std::string(300, 'c')},
       {{"/a", "i"}},
       {"a", "c", "m", "zicsr"}},
      // Texts may hold any byte, a zero among them.
      {{std::string("x\0y", 3), "generic", ""}, {}, {"x87"}},
  };
  for (const StoredFeatures &entry : entries) {
    std::optional<StoredFeatures> decoded =
        decodeStoredFeatures(encodeStoredFeatures(entry));
    ASSERT_TRUE(decoded) << entry.question.triple;
    EXPECT_EQ(*decoded, entry) << entry.question.triple;
  }
}

TEST(FeatureStoreFormatTest, EveryTruncationAndFlippedByteIsRefused) {
  std::string bytes = encodeStoredFeatures(sampleEntry());
  for (size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(decodeStoredFeatures(llvm::StringRef(bytes).take_front(size)))
        << "truncated to " << size << " of " << bytes.size();
  for (size_t index = 0; index < bytes.size(); ++index) {
    for (unsigned char flip : {0x01, 0x80, 0xff}) {
      std::string damaged = bytes;
      damaged[index] = static_cast<char>(damaged[index] ^ flip);
      EXPECT_FALSE(decodeStoredFeatures(damaged))
          << "byte " << index << " flipped by " << unsigned(flip);
    }
  }
  EXPECT_FALSE(decodeStoredFeatures(bytes + '\0'));
}

TEST(FeatureStoreFormatTest, BodiesWithCorrectHashesAreStillChecked) {
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"unsorted features",
       encodeStoredFeatures({{"t", "c", ""}, {}, {"b", "a"}})},
      {"a feature twice",
       encodeStoredFeatures({{"t", "c", ""}, {}, {"a", "a"}})},
      {"an empty feature", encodeStoredFeatures({{"t", "c", ""}, {}, {""}})},
      {"a signed feature",
       encodeStoredFeatures({{"t", "c", ""}, {}, {"+avx"}})},
      {"a feature list", encodeStoredFeatures({{"t", "c", ""}, {}, {"a,b"}})},
      {"a source without a path",
       encodeStoredFeatures({{"t", "c", ""}, {{"", "1"}}, {}})},
      {"a source without an identity",
       encodeStoredFeatures({{"t", "c", ""}, {{"/a", ""}}, {}})},
      {"bytes after the features",
       resealed(sampleEntry(), [](std::string &body) { body += 'x'; })},
      {"another format",
       resealed(sampleEntry(), [](std::string &body) { body[7] = '\x02'; })},
      {"a count beyond the file",
       resealed({{"t", "c", ""}, {}, {}},
                [](std::string &body) { body.back() = '\x7f'; })},
  };
  for (const Case &c : cases)
    EXPECT_FALSE(decodeStoredFeatures(c.bytes)) << c.name;
}

//===----------------------------------------------------------------------===//
// Stored answers
//===----------------------------------------------------------------------===//

class FeatureStoreTest : public ::testing::Test {
protected:
  ScopedTempDir temp{"feature-store"};
  std::string folder = temp.at("store");
  std::string library = temp.write("libanswer.so", "code");
  FeatureQuestion question{"x86_64-unknown-linux-gnu", "skylake", "module=m"};
  ComputedFeatures answer{{"avx", "avx2"}, {library}};
  std::string path = getStoredFeaturesPath(folder, question);
};

TEST_F(FeatureStoreTest, AStoredAnswerIsReadBack) {
  ErrorOrSuccess stored = writeStoredFeatures(folder, question, answer);
  ASSERT_TRUE(stored) << stored.getError();
  EXPECT_EQ(readStoredFeatures(folder, question), answer.features);
  // Nothing is left beside the entry.
  std::error_code error;
  size_t files = 0;
  for (llvm::sys::fs::directory_iterator it(folder, error), end;
       !error && it != end; it.increment(error))
    ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(FeatureStoreTest, AnAnswerIsUsedOnlyForItsQuestionAndSources) {
  ASSERT_TRUE(writeStoredFeatures(folder, question, answer));
  struct Case {
    const char *name;
    FeatureQuestion other;
  } others[] = {
      {"another triple", {"aarch64-unknown-linux-gnu", "skylake", "module=m"}},
      {"another CPU", {question.triple, "znver4", "module=m"}},
      {"another context", {question.triple, "skylake", "module=n"}},
  };
  for (const Case &c : others) {
    EXPECT_NE(getStoredFeaturesPath(folder, c.other), path) << c.name;
    // Even under the question's own name, a foreign entry is refused.
    ASSERT_FALSE(
        llvm::sys::fs::copy_file(path, getStoredFeaturesPath(folder, c.other)))
        << c.name;
    EXPECT_FALSE(readStoredFeatures(folder, c.other)) << c.name;
  }
  EXPECT_EQ(readStoredFeatures(folder, question), answer.features);
}

TEST_F(FeatureStoreTest, AChangedOrMissingSourceIsNotTrusted) {
  struct Case {
    const char *name;
    std::function<void()> change;
  } cases[] = {
      {"rewritten", [&] { temp.write("libanswer.so", "other code"); }},
      {"replaced",
       [&] {
         std::string next = temp.write("next.so", "code");
         ASSERT_FALSE(llvm::sys::fs::rename(next, library));
       }},
      {"removed", [&] { ASSERT_FALSE(llvm::sys::fs::remove(library)); }},
  };
  for (const Case &c : cases) {
    temp.write("libanswer.so", "code");
    ASSERT_TRUE(writeStoredFeatures(folder, question, answer)) << c.name;
    ASSERT_TRUE(readStoredFeatures(folder, question)) << c.name;
    ASSERT_NO_FATAL_FAILURE(c.change()) << c.name;
    EXPECT_FALSE(readStoredFeatures(folder, question)) << c.name;
  }
}

TEST_F(FeatureStoreTest, WhatCannotBeReadBackIsNotStored) {
  struct Case {
    const char *name;
    ComputedFeatures answer;
  } cases[] = {
      {"a source that does not exist",
       {{"avx"}, {temp.at("no-such-library.so")}}},
      {"a source without a path", {{"avx"}, {""}}},
      {"unsorted features", {{"sse", "avx"}, {}}},
  };
  for (const Case &c : cases) {
    EXPECT_FALSE(writeStoredFeatures(folder, question, c.answer)) << c.name;
    EXPECT_FALSE(llvm::sys::fs::exists(path)) << c.name;
  }
}

TEST_F(FeatureStoreTest, DamagedEntriesAreRecomputedAndReplaced) {
  ASSERT_TRUE(writeStoredFeatures(folder, question, answer));
  std::string intact = readBytes(path);
  ASSERT_FALSE(intact.empty());
  // Every damage is refused in memory (above); on disk a sample of them
  // shows that a refused entry is computed again and replaced.
  constexpr size_t kStride = 5;
  std::vector<std::string> damaged;
  for (size_t size = 0; size < intact.size(); size += kStride)
    damaged.push_back(intact.substr(0, size));
  for (size_t index = 0; index < intact.size(); index += kStride) {
    damaged.push_back(intact);
    damaged.back()[index] = static_cast<char>(damaged.back()[index] ^ 0x20);
  }
  for (const std::string &bytes : damaged) {
    temp.write("store/" + llvm::sys::path::filename(path).str(), bytes);
    int computed = 0;
    ErrorOr<std::vector<std::string>> features =
        getStoredOrComputedFeatures(folder, question, [&] {
          ++computed;
          return ErrorOr<ComputedFeatures>(answer);
        });
    ASSERT_TRUE(features) << features.getError();
    EXPECT_EQ(*features, answer.features);
    EXPECT_EQ(computed, 1) << bytes.size() << " bytes";
    EXPECT_EQ(readBytes(path), intact) << bytes.size() << " bytes";
  }
}

TEST_F(FeatureStoreTest, EntriesThatAreNoFilesAreRecomputedAndReplaced) {
  std::string name = llvm::sys::path::filename(path).str();
  struct Case {
    const char *name;
    std::function<void()> make;
  } cases[] = {
      // Opening a pipe waited for a writer, and every build with it.
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      // A device without end was read until memory ran out.
      {"a link to a device",
       [&] { ASSERT_FALSE(llvm::sys::fs::create_link("/dev/zero", path)); }},
      {"a folder", [&] { temp.write("store/" + name + "/inside", "x"); }},
      {"a file larger than any answer",
       [&] {
         temp.write("store/" + name);
         ASSERT_EQ(::truncate(path.c_str(), off_t(2) << 20), 0);
       }},
  };
  for (const Case &c : cases) {
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(llvm::sys::fs::create_directories(folder));
    ASSERT_NO_FATAL_FAILURE(c.make()) << c.name;
    int computed = 0;
    auto compute = [&] {
      ++computed;
      return ErrorOr<ComputedFeatures>(answer);
    };
    for (int round = 0; round < 2; ++round) {
      ErrorOr<std::vector<std::string>> features =
          getStoredOrComputedFeatures(folder, question, compute);
      ASSERT_TRUE(features) << c.name << ": " << features.getError();
      EXPECT_EQ(*features, answer.features) << c.name;
    }
    // Computed once: the second round read the entry stored in its place.
    EXPECT_EQ(computed, 1) << c.name;
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(path)))
        << c.name;
  }
}

TEST_F(FeatureStoreTest, AFailedComputationStoresNothing) {
  ErrorOr<std::vector<std::string>> features =
      getStoredOrComputedFeatures(folder, question, [] {
        return ErrorOr<ComputedFeatures>(Error("no target"));
      });
  ASSERT_FALSE(features);
  EXPECT_STREQ(features.getError(), "no target");
  EXPECT_FALSE(llvm::sys::fs::exists(path));
}

TEST_F(FeatureStoreTest, AnUnwritableFolderStillGivesTheAnswer) {
  std::string blocked = temp.write("blocked", "a file, not a folder");
  int computed = 0;
  for (int round = 0; round < 2; ++round) {
    ErrorOr<std::vector<std::string>> features =
        getStoredOrComputedFeatures(blocked, question, [&] {
          ++computed;
          return ErrorOr<ComputedFeatures>(answer);
        });
    ASSERT_TRUE(features) << features.getError();
    EXPECT_EQ(*features, answer.features);
  }
  EXPECT_EQ(computed, 2);
}

TEST_F(FeatureStoreTest, ClangsAnswerIsWhatIsComputedAndWhatIsRead) {
  struct Case {
    std::string triple, cpu;
  } cases[] = {
      {llvm::sys::getDefaultTargetTriple(), llvm::sys::getHostCPUName().str()},
      {"x86_64-unknown-linux-gnu", "x86-64-v3"},
      {"aarch64-unknown-linux-gnu", "neoverse-v1"},
      {"riscv64-unknown-linux-gnu", "sifive-u74"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> expected = clangFeatures(c.triple, c.cpu);
    ASSERT_FALSE(expected.empty()) << c.triple << " " << c.cpu;
    FeatureQuestion asked{c.triple, c.cpu, ""};
    int computed = 0;
    auto ask = [&] {
      return getStoredOrComputedFeatures(folder, asked, [&] {
        ++computed;
        ErrorOr<std::vector<std::string>> features =
            getFeatures(c.triple, c.cpu);
        if (!features)
          return ErrorOr<ComputedFeatures>(features.takeError());
        return ErrorOr<ComputedFeatures>(
            ComputedFeatures{features.takeValue(), {library}});
      });
    };
    ErrorOr<std::vector<std::string>> fresh = ask();
    ASSERT_TRUE(fresh) << fresh.getError();
    EXPECT_EQ(*fresh, expected) << c.triple << " " << c.cpu;
    ErrorOr<std::vector<std::string>> read = ask();
    ASSERT_TRUE(read) << read.getError();
    EXPECT_EQ(*read, expected) << c.triple << " " << c.cpu;
    EXPECT_EQ(computed, 1) << c.triple << " " << c.cpu;
  }
}

TEST(FileIdentityTest, FollowsTheFileNotItsName) {
  ScopedTempDir temp("file-identity");
  std::string file = temp.write("file", "one");
  std::optional<std::string> first = getFileIdentity(file);
  ASSERT_TRUE(first);
  EXPECT_EQ(getFileIdentity(file), first);
  std::string link = temp.at("link");
  ASSERT_FALSE(llvm::sys::fs::create_link(file, link));
  EXPECT_EQ(getFileIdentity(link), getFileIdentity(file));
  temp.write("file", "two!");
  EXPECT_NE(getFileIdentity(file), first);
  EXPECT_FALSE(getFileIdentity(temp.at("missing")));
}

} // namespace
