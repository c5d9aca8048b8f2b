//===- SaveAsmOutputTest.cpp - Save-temps and offload output files --------===//

#include "BROX/Compiler/SaveAsmOutput.h"

#include "TestUtils/ScopedTempDir.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/xxhash.h"

#include "gtest/gtest.h"

#include <filesystem>

using namespace Q;
using namespace Q::BROX;

namespace {

// Exercises the helpers that name and write debug output: temporary files named by a hash of their
// contents, unique base names for offload outputs, and files held in a module attribute until they
// are flushed to disk. Tests that write do so in a scoped temporary folder and then inspect it
// with readFile and countFiles, so results are judged from the disk as well as from the return
// value. readFile turns a failed open into the text "<missing>", which makes an absent file show
// up as a string mismatch. The flush tests share a fixture that owns the module.
std::string readFile(const std::string &path) {
  auto buffer = llvm::MemoryBuffer::getFile(path);
  return buffer ? (*buffer)->getBuffer().str() : "<missing>";
}

// Counts direct entries, subfolders included, without descending. The iterator constructor used
// here throws if dir does not exist.
size_t countFiles(const std::string &dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto &entry : std::filesystem::directory_iterator(dir))
    ++n;
  return n;
}

TEST(SaveAsmOutputTest, HashTextIsAlwaysThirtyTwoDigits) {
  for (llvm::StringRef bytes : {"", "a", "hello world", "\x00\x01"}) {
    std::string text = hashTextForTemp(bytes);
    // Must hold before the text is cut below, where each half is taken to be 16 digits.
    ASSERT_EQ(text.size(), 32u) << text;
    EXPECT_TRUE(llvm::all_of(text, [](char c) {
      return llvm::isDigit(c) || (c >= 'a' && c <= 'f');
    })) << text;
    llvm::XXH128_hash_t hash = llvm::xxh3_128bits(llvm::ArrayRef(
        reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    uint64_t high = 0, low = 0;
    // getAsInteger returns true on failure, so EXPECT_FALSE means the half parsed as base 16. The
    // high word comes first, and both words need their leading zeros or the cut at 16 would fall
    // in the wrong place.
    EXPECT_FALSE(llvm::StringRef(text).substr(0, 16).getAsInteger(16, high));
    EXPECT_FALSE(llvm::StringRef(text).substr(16).getAsInteger(16, low));
    EXPECT_EQ(high, hash.high64);
    EXPECT_EQ(low, hash.low64);
  }
}

TEST(SaveAsmOutputTest, EmptyPrefixWritesNothing) {
  Testing::ScopedTempDir dir{"save"};
  // An empty prefix counts as success, not as an error.
  EXPECT_TRUE(writeBytesToTempWithHash("", ".s", "bytes"));
  EXPECT_EQ(countFiles(dir.path().str()), 0u);
}

TEST(SaveAsmOutputTest, NamesFollowTheContents) {
  Testing::ScopedTempDir dir{"save"};
  std::string prefix = dir.path().str() + "/out";
  ASSERT_TRUE(writeBytesToTempWithHash(prefix, ".s", "one"));
  // The same bytes give the same name, so the second write lands on the first file and the count
  // stays at 1.
  ASSERT_TRUE(writeBytesToTempWithHash(prefix, ".s", "one"));
  EXPECT_EQ(countFiles(dir.path().str()), 1u);
  std::string name = prefix + "." + hashTextForTemp("one") + ".s";
  EXPECT_EQ(readFile(name), "one");
  // One changed letter is enough for another hash, hence a second file beside the first.
  ASSERT_TRUE(writeBytesToTempWithHash(prefix, ".s", "onf"));
  EXPECT_EQ(countFiles(dir.path().str()), 2u);
  EXPECT_EQ(readFile(prefix + "." + hashTextForTemp("onf") + ".s"), "onf");
}

TEST(SaveAsmOutputTest, MissingFolderIsNotCreated) {
  Testing::ScopedTempDir dir{"save"};
  EXPECT_FALSE(
      writeBytesToTempWithHash(dir.path().str() + "/no/such/out", ".s", "x"));
  // Checks the topmost missing folder, so even a partly created path would be noticed.
  EXPECT_FALSE(llvm::sys::fs::exists(dir.path().str() + "/no"));
}

TEST(SaveAsmOutputTest, BaseNames) {
  mlir::MLIRContext context;
  auto name = [&](llvm::StringRef n) {
    return mlir::StringAttr::get(&context, n);
  };
  // Carries the names handed out from call to call, so the expectations below depend on their
  // order.
  llvm::StringMap<int> counter;
  EXPECT_EQ(reserveOffloadOutputBaseName(name("k"), ".s", counter), "k");
  EXPECT_EQ(reserveOffloadOutputBaseName(name("k"), ".s", counter), "k_1");
  EXPECT_EQ(reserveOffloadOutputBaseName(name("k"), ".s", counter), "k_2");
  // Names are unique per extension: "k" is taken for .s but still free for .ll.
  EXPECT_EQ(reserveOffloadOutputBaseName(name("k"), ".ll", counter), "k");
  EXPECT_EQ(reserveOffloadOutputBaseName(name("other"), ".s", counter),
            "other");
  // A requested name equal to one handed out before gets a fresh one.
  EXPECT_EQ(reserveOffloadOutputBaseName(name("k_1"), ".s", counter), "k_1_1");
  EXPECT_EQ(reserveOffloadOutputBaseName(name("k_1"), ".ll", counter), "k_1");
  // The line above took "k_1" for .ll, so the numbering skips it and goes on to "k_2".
  EXPECT_EQ(reserveOffloadOutputBaseName(name("k"), ".ll", counter), "k_2");
}

TEST(SaveAsmOutputDeathTest, UnsafeBaseName) {
  mlir::MLIRContext context;
  llvm::StringMap<int> counter;
  for (llvm::StringRef bad : {"", "a-b", "a.b", "a b"})
    EXPECT_DEATH(reserveOffloadOutputBaseName(
                     mlir::StringAttr::get(&context, bad), ".s", counter),
                 "Output symbol name must be non-empty and contain only "
                 "alnum/underscore");
}

class FlushTest : public ::testing::Test {
protected:
  // builder takes the address of context, so context has to be declared before it.
  FlushTest() : builder(&context) {
    module = mlir::ModuleOp::create(builder.getUnknownLoc());
  }
  // ModuleOp is a plain handle that does not free the operation. The erase runs before the members
  // are destroyed, while the context is still alive.
  ~FlushTest() override { module->erase(); }

  // Each key is the tail of a file name and each value its contents. MLIR keeps dictionary entries
  // sorted by name, so "a.ll" comes before "b.s" although it is listed second here.
  void setFiles() {
    module->setAttr(
        "brox.offload_debug_files",
        builder.getDictionaryAttr(
            {builder.getNamedAttr("b.s", builder.getStringAttr("B")),
             builder.getNamedAttr("a.ll", builder.getStringAttr("A"))}));
  }

  mlir::MLIRContext context;
  mlir::OpBuilder builder;
  mlir::ModuleOp module;
  Testing::ScopedTempDir dir{"flush"};
};

TEST_F(FlushTest, WritesEveryEntryAndRemovesTheAttribute) {
  setFiles();
  std::string prefix = dir.path().str() + "/P";
  ASSERT_FALSE(flushOffloadWrites(module, prefix).isError());
  EXPECT_EQ(readFile(prefix + "_a.ll"), "A");
  EXPECT_EQ(readFile(prefix + "_b.s"), "B");
  EXPECT_FALSE(module->hasAttr("brox.offload_debug_files"));
}

TEST_F(FlushTest, NoAttributeLeavesTheModule) {
  // The attribute is present but holds a string instead of a dictionary; the flush succeeds,
  // writes nothing and leaves it in place.
  module->setAttr("brox.offload_debug_files", builder.getStringAttr("x"));
  ASSERT_FALSE(flushOffloadWrites(module, dir.path().str() + "/P").isError());
  EXPECT_TRUE(module->hasAttr("brox.offload_debug_files"));
  EXPECT_EQ(countFiles(dir.path().str()), 0u);
}

TEST_F(FlushTest, StopsAtTheFirstFileThatCannotBeOpened) {
  setFiles();
  std::string prefix = dir.path().str() + "/P";
  // A folder where the second file would go.
  ASSERT_FALSE(llvm::sys::fs::create_directory(prefix + "_b.s"));
  ErrorOrSuccess done = flushOffloadWrites(module, prefix);
  ASSERT_TRUE(done.isError());
  EXPECT_EQ(std::string(done.getError()),
            "could not open offload output file '" + prefix + "_b.s'");
  // A failure does not roll back: the file written earlier stays, and the attribute keeps all its
  // entries.
  EXPECT_EQ(readFile(prefix + "_a.ll"), "A");
  EXPECT_TRUE(module->hasAttr("brox.offload_debug_files"));
}

} // namespace
