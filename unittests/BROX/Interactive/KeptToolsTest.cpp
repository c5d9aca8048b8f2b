//===- KeptToolsTest.cpp - Tools kept across cells change no output -------===//
//
// A session keeps its transform cache, its object compiler and what the
// pruning learnt about earlier cells from cell to cell. The same cells
// through a session that builds all three anew before each cell must give
// the same diagnostics and the same stored pipeline results and archives,
// byte for byte: each session's caches are compared entry by entry, an
// entry being named by the hash of what went in and holding what came out.
//
//===----------------------------------------------------------------------===//

#include "InteractiveTestSupport.h"

#include "BROX/Compiler/BROXCompiler.h"
#include "BROX/Compiler/ObjectCompiler.h"

#include "TestUtils/ScopedTempDir.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace kelvo;
using namespace kelvo::Testing;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using Impl = InteractiveSession::Impl;

/// Definitions, calls, a variable read, errors of the parser and of the
/// elaborator, a failed cell between good ones and a cell after it, an
/// extension of an earlier cell's struct and an import.
const char *const kTableCells[] = {
    "def answer() -> Int:\n    return 41\n",
    "var x = answer()\n",
    "x + 1\n",
    ("struct P:\n    var a: Int\n    def __init__(out self, a: Int):\n"
     "        self.a = a\n"),
    "var p = P(x)\n",
    "no_such_name + 1\n",
    "p.a * 2\n",
    "def twice(v: Int) -> Int:\n    return v + v\nprint(twice(x))\n",
    "var s: Int = \"text\"\n",
    "answer()\n",
    ("__extension P:\n    def doubled(self) -> Int:\n"
     "        return self.a * 2\n"),
    "p.doubled()\n",
    ("trait Sized:\n    def size(self) -> Int:\n        ...\n"
     "struct Box:\n    var a: Int\n    def __init__(out self, a: Int):\n"
     "        self.a = a\n"
     "__extension Box(Sized):\n    def size(self) -> Int:\n"
     "        return self.a\n"),
    "def sizeOf[T: Sized](v: T) -> Int:\n    return v.size()\n",
    "sizeOf(Box(3))\n",
    "from std.math import sqrt\n",
    "answer()\n",
};

/// How many earlier cells of each kind come before the cells that use
/// them, so that a cell sees many finished cells of every kind.
constexpr int kManyCells = 12;

/// The table, then many persistent variables, functions and structs, each
/// followed by cells that reach the first and the last of them.
std::vector<std::string> makeCells() {
  std::vector<std::string> cells(std::begin(kTableCells),
                                 std::end(kTableCells));
  for (int i = 0; i < kManyCells; ++i)
    cells.push_back("var v" + std::to_string(i) + " = " + std::to_string(i) +
                    "\n");
  cells.push_back("v0 + v" + std::to_string(kManyCells - 1) + "\n");
  for (int i = 0; i < kManyCells; ++i)
    cells.push_back("def g" + std::to_string(i) + "() -> Int:\n    return " +
                    std::to_string(i) + " + answer()\n");
  cells.push_back("g0() + g" + std::to_string(kManyCells - 1) + "()\n");
  for (int i = 0; i < kManyCells; ++i)
    cells.push_back("struct S" + std::to_string(i) +
                    ":\n    var a: Int\n    def __init__(out self, a: Int):\n"
                    "        self.a = a\n");
  cells.push_back("S0(1).a + S" + std::to_string(kManyCells - 1) +
                  "(2).a + p.doubled()\n");
  return cells;
}

struct SessionOutput {
  std::vector<bool> succeeded;
  std::vector<std::string> diagnostics;
  /// What the cells printed and displayed.
  std::string output;
  /// Every cache entry, by its path below the cache's folder.
  std::map<std::string, std::string> entries;
};

class KeptToolsTest : public SessionTest {
protected:
  /// Runs `cells` through one session; with `freshPerCell`, its transform
  /// cache, object compiler and pruning index are made anew before each
  /// cell, as a session that kept nothing would.
  SessionOutput run(bool freshPerCell) {
    SessionOutput output;
    Q::Testing::ScopedTempDir folder("kelvo-kept-tools");
    environment.set("VANTREL_CACHE_DIR", llvm::StringRef(folder.at("cache")));
    SessionOptions options;
    options.outputCallback = [&](OutputStream, llvm::StringRef text) {
      output.output += text;
    };
    std::unique_ptr<InteractiveSession> session =
        this->session(std::move(options));
    EXPECT_TRUE(session);
    if (!session)
      return output;
    Impl &impl = session->getImpl();
    std::filesystem::path cacheFolder(folder.at("cache"));
    std::filesystem::path objects =
        freshPerCell ? std::filesystem::path(folder.at("objects"))
                     : cacheFolder / kSessionObjectCacheBase.str();
    for (const std::string &cell : cells) {
      if (freshPerCell) {
        impl.pruningIndex = Q::BROX::LIT::PruningIndex();
        Q::ErrorOr<Q::RCRef<Q::Cache::BlobCache<Q::Cache::TransformCacheKey>>>
            cache =
                Q::BROX::BROXCompiler(impl.mlirContext, impl.compilationOptions,
                                      Q::BROX::PassManagerConfigOptions())
                    .openTransformCache();
        EXPECT_TRUE(cache) << cache.getError();
        if (!cache)
          return output;
        impl.transformCache.emplace(cache.takeValue());
        Q::ErrorOr<std::unique_ptr<Q::BROX::ObjectCompiler>> compiler =
            Q::BROX::ObjectCompiler::create(
                objects.string(), impl.compilationOptions, /*isJIT=*/true,
                impl.mlirContext, Q::BROX::PassManagerConfigOptions());
        EXPECT_TRUE(compiler) << compiler.getError();
        if (!compiler)
          return output;
        impl.objectCompiler = compiler.takeValue();
        // As the session sets up its own.
        impl.objectCompiler->setStackLimitChecks(true);
      }
      Q::ErrorOr<ExecutionResult> result = session->execute(cell);
      EXPECT_TRUE(result) << cell << ": " << result.getError();
      if (!result)
        return output;
      output.succeeded.push_back(result->success);
      std::string text;
      for (const Diagnostic &diagnostic : result->diagnostics)
        text += std::to_string(diagnostic.severity) + ": " +
                diagnostic.message + "\n";
      output.diagnostics.push_back(std::move(text));
    }
    readEntries(cacheFolder / ".zarn_cache" / "zarn", output.entries,
                "pipeline");
    readEntries(objects / "zarn", output.entries, "objects");
    return output;
  }

  const std::vector<std::string> cells = makeCells();
};

TEST_F(KeptToolsTest, KeptToolsGiveWhatFreshOnesGive) {
  SessionOutput fresh = run(/*freshPerCell=*/true);
  SessionOutput kept = run(/*freshPerCell=*/false);
  ASSERT_EQ(fresh.succeeded.size(), cells.size());
  ASSERT_EQ(kept.succeeded.size(), cells.size());

  EXPECT_EQ(kept.output, fresh.output);
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(kept.succeeded[i], fresh.succeeded[i]) << cells[i];
    EXPECT_EQ(kept.diagnostics[i], fresh.diagnostics[i]) << cells[i];
  }
  // The cells that reach an extension and the many earlier cells ran.
  for (llvm::StringRef reaching : {"p.doubled()\n", "sizeOf(", "from std"})
    for (size_t i = 0; i < cells.size(); ++i)
      if (llvm::StringRef(cells[i]).starts_with(reaching))
        EXPECT_TRUE(fresh.succeeded[i]) << cells[i] << fresh.diagnostics[i];
  EXPECT_TRUE(fresh.succeeded.back()) << fresh.diagnostics.back();
  // The table holds good cells and failed ones, and both kinds of cache
  // were written: the comparison below is not between empty folders.
  EXPECT_THAT(fresh.succeeded, Contains(true));
  EXPECT_THAT(fresh.succeeded, Contains(false));
  auto hasEntryIn = [](const SessionOutput &output, llvm::StringRef label) {
    return llvm::any_of(output.entries, [&](const auto &entry) {
      return llvm::StringRef(entry.first).starts_with(label);
    });
  };
  EXPECT_TRUE(hasEntryIn(fresh, "pipeline/"));
  EXPECT_TRUE(hasEntryIn(fresh, "objects/"));

  std::vector<std::string> keptNames, freshNames;
  for (const auto &entry : kept.entries)
    keptNames.push_back(entry.first);
  for (const auto &entry : fresh.entries)
    freshNames.push_back(entry.first);
  ASSERT_EQ(keptNames, freshNames);
  for (const auto &[name, content] : kept.entries)
    EXPECT_TRUE(content == fresh.entries[name]) << name;
  EXPECT_THAT(kept.output, Not(IsEmpty()));
}

} // namespace
