//===- OffloadKernelsTest.cpp - Kernels in every requested kind -----------===//

#include "BROX/Compiler/ObjectCompiler.h"

#include "CompilerTestUtils.h"
#include "ObjectCompilerFixture.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <atomic>
#include <mutex>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

using CompilerTesting::hostOptions;

// @scale alone; @tick and @tock share a counter and come out of one split;
// @plain carries no marker.
constexpr const char *kKernels = R"mlir(
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
  llvm.mlir.global internal @ticks(0 : i32) : i32
  llvm.func @scale(%x: i32) -> i32 attributes {passthrough = [["brox.offload.kernelid", "7"]]} {
    %c3 = llvm.mlir.constant(3 : i32) : i32
    %y = llvm.mul %x, %c3 : i32
    llvm.return %y : i32
  }
  llvm.func @tick(%by: i32) -> i32 attributes {passthrough = [["brox.offload.kernelid", "0x1F"]]} {
    %p = llvm.mlir.addressof @ticks : !llvm.ptr
    %old = llvm.load %p : !llvm.ptr -> i32
    %new = llvm.add %old, %by : i32
    llvm.store %new, %p : i32, !llvm.ptr
    llvm.return %new : i32
  }
  llvm.func @tock() -> i32 attributes {passthrough = [["brox.offload.kernelid", "017"]]} {
    %p = llvm.mlir.addressof @ticks : !llvm.ptr
    %v = llvm.load %p : !llvm.ptr -> i32
    llvm.return %v : i32
  }
  llvm.func @plain(%x: i32) -> i32 {
    llvm.return %x : i32
  }
}
)mlir";

/// A cache level in memory that counts what it is asked.
class CountingBackend : public Cache::BlobCacheBackend {
public:
  // Counts each call, also one that overwrites an existing key, so a product stored twice raises
  // `inserts` even though `entries` does not grow. The bytes are copied and do not depend on the
  // caller's buffer.
  ErrorOrSuccess insertSyncImpl(llvm::StringRef key,
                                RCRef<Buffer> value) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++inserts;
    entries[key] = value->getBuffer().str();
    return SuccessType();
  }
  // Leaves `hits` alone, so asking whether a key exists is not mistaken for reading its product.
  ErrorOr<bool> containsSyncImpl(llvm::StringRef key) override {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.contains(key);
  }
  // A miss is a successful answer without a buffer, not an error, and it is not counted.
  ErrorOr<OptionalBuffer> findSyncImpl(llvm::StringRef key) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = entries.find(key);
    if (it == entries.end())
      return OptionalBuffer();
    ++hits;
    return OptionalBuffer(RCRef<Buffer>::create(it->second));
  }

  // Guards `entries`, which may be reached from several threads; the counters are atomic so that
  // the tests can read them without the lock.
  std::mutex mutex;
  llvm::StringMap<std::string> entries;
  std::atomic<int> inserts{0}, hits{0};
};

class OffloadKernelsTest : public CompilerTesting::ObjectCompilerFixture {
protected:
  // The kernels are written in the LLVM dialect, which has to be loaded before parse() is called.
  // The context is a member of the base class and already exists here.
  OffloadKernelsTest() { mlirContext.loadDialect<mlir::LLVM::LLVMDialect>(); }

  mlir::OwningOpRef<mlir::ModuleOp> parse() {
    auto module =
        mlir::parseSourceString<mlir::ModuleOp>(kKernels, &mlirContext);
    // An ASSERT would not compile in a function that returns a value; on failure the caller
    // receives a null module.
    EXPECT_TRUE(module);
    return module;
  }

  // Calls the constructor directly instead of create(), which puts the counting backend in place
  // of a cache folder. The compiler gets its own reference to the backend, so the test can go on
  // reading the counters. The back end is looked up for a fixed triple, whatever the options say,
  // and must be registered.
  std::unique_ptr<ObjectCompiler> make(RCRef<CountingBackend> &cache,
                                       CompilationOptions options) {
    const TargetBackend &host = **TargetBackendRegistry::get().lookup(
        llvm::Triple("x86_64-unknown-linux-gnu"));
    return std::make_unique<ObjectCompiler>(
        RCRef<Cache::BlobCacheBackend>(cache.copy()), std::move(options), host,
        false, mlirContext, "/opt/none/ld.lld-22", PassManagerConfigOptions());
  }

  static std::string header(const ObjectCompiler &compiler, EmitAs kind) {
    std::string text;
    llvm::raw_string_ostream os(text);
    compiler.writeOffloadCacheKeyHeader(os, kind);
    return text;
  }
};

TEST_F(OffloadKernelsTest, KeyHeaders) {
  auto cache = RCRef<CountingBackend>::create();
  CompilationOptions options = hostOptions();
  auto compiler = make(cache, options);
  // String fields are written as length and value: "x86_64-unknown-linux-gnu" has 24 characters,
  // hence "24:". The length marks where a value ends even if it contains a comma.
  const char *tail =
      ", targetTriple=24:x86_64-unknown-linux-gnu, targetCPU=6:x86-64, "
      "targetFeatures=0:, targetABI=0:, emissionTargetABI=0:, dataLayout=0:, "
      "codeModel=0:, largeDataThreshold=0:, backend=4:host, "
      "emissionOptions=0:, emissionLinkOptions=0:";
  const char *head = "compileLLVMModuleToObject(CompilationOptions { "
                     "optimizationLevel: 3, relocModel: pic, debugInfoLang: "
                     "32858 })";
  EXPECT_EQ(header(*compiler, EmitAs::Asm),
            std::string(head) + " emitAs = asm isJIT = 0" + tail);
  EXPECT_EQ(header(*compiler, EmitAs::Object),
            std::string(head) + " emitAs = object isJIT = 0" + tail);
  EXPECT_EQ(header(*compiler, EmitAs::LLVMOpt),
            std::string(head) + " emitAs = \"llvm-opt\" isJIT = 0" + tail);
  EXPECT_EQ(header(*compiler, EmitAs(9)),
            std::string(head) + " emitAs = \"\" isJIT = 0" + tail);

  // The first compiler was built from a copy of the options, so this change affects just the
  // second one.
  options.emissionLinkOptions = "-z now";
  auto linked = make(cache, options);
  std::string text = header(*linked, EmitAs::Asm);
  // The link options add a segment right after isJIT, one that the headers above do not have.
  EXPECT_NE(text.find(" isJIT = 0 emissionLinkOptions = -z now, "),
            std::string::npos)
      << text;
  // Differing headers keep products made with other link options from being served from the same
  // cache entry.
  EXPECT_NE(text, header(*compiler, EmitAs::Asm));
}

TEST_F(OffloadKernelsTest, EveryKindOfEveryKernelAndHitsOnTheSecondRun) {
  auto cache = RCRef<CountingBackend>::create();
  auto compiler = make(cache, hostOptions());
  ObjectCompiler::OffloadRequests requests;
  requests[7].insert(EmitAs::Asm);
  requests[7].insert(EmitAs::LLVM);
  // Marker text is read with its radix prefix: "0x1F" on @tick is kernel 31 and "017" on @tock is
  // octal, kernel 15.
  requests[31].insert(EmitAs::LLVMOpt);
  requests[15].insert(EmitAs::LLVMBitcode);

  // The call consumes the module, so each run parses a new one.
  auto first = compiler->emitOffloadKernels(parse(), requests);
  ASSERT_TRUE(first) << first.getError();
  // The unmarked function's split is left out on the host.
  ASSERT_EQ(first->size(), 3u);
  ASSERT_EQ((*first)[7].size(), 2u);
  EXPECT_NE((*first)[7][EmitAs::Asm]->getBuffer().find("scale:"),
            llvm::StringRef::npos);
  llvm::StringRef ir = (*first)[7][EmitAs::LLVM]->getBuffer();
  EXPECT_NE(ir.find("define i32 @scale("), llvm::StringRef::npos) << ir.str();
  // The marker serves to find the kernel and must be gone from the emitted IR.
  EXPECT_EQ(ir.find("brox.offload.kernelid"), llvm::StringRef::npos)
      << ir.str();
  // Kernels of one split each get their own kinds.
  ASSERT_EQ((*first)[31].size(), 1u);
  ASSERT_EQ((*first)[15].size(), 1u);
  llvm::StringRef optimized = (*first)[31][EmitAs::LLVMOpt]->getBuffer();
  // @tock is kernel 15, yet it shows up in the product of kernel 31: both use @ticks and therefore
  // share a split.
  EXPECT_NE(optimized.find("@tock("), llvm::StringRef::npos) << optimized.str();
  int stored = cache->inserts.load();
  // One product per kind of each split.
  EXPECT_EQ(stored, 4);
  EXPECT_EQ(cache->hits.load(), 0);

  auto second = compiler->emitOffloadKernels(parse(), requests);
  ASSERT_TRUE(second) << second.getError();
  // No new inserts and four hits: the second run took each product from the cache, and the loop
  // below checks that the bytes are the same.
  EXPECT_EQ(cache->inserts.load(), stored);
  EXPECT_EQ(cache->hits.load(), 4);
  for (auto &[id, kinds] : *first)
    for (auto &[kind, bytes] : kinds)
      EXPECT_EQ((*second)[id][kind]->getBuffer(), bytes->getBuffer());
}

TEST_F(OffloadKernelsTest, AKernelThatIsNotThereIsAnError) {
  auto cache = RCRef<CountingBackend>::create();
  auto compiler = make(cache, hostOptions());
  ObjectCompiler::OffloadRequests requests;
  requests[7].insert(EmitAs::LLVM);
  // No function carries this id. The whole call fails, although kernel 7 could be emitted.
  requests[40].insert(EmitAs::LLVM);
  auto made = compiler->emitOffloadKernels(parse(), requests);
  ASSERT_FALSE(made);
  EXPECT_STREQ(made.getError(), "offload kernel 40 produced no output");

  // A kernel nobody asked for comes back without products.
  requests.erase(40);
  auto found = compiler->emitOffloadKernels(parse(), requests);
  ASSERT_TRUE(found) << found.getError();
  // @tick is marked in the module, but its id is not in the requests.
  EXPECT_TRUE((*found)[31].empty());
  EXPECT_EQ((*found)[7].size(), 1u);
}

TEST_F(OffloadKernelsTest, WithoutMarkersTheHostReturnsNothing) {
  auto cache = RCRef<CountingBackend>::create();
  auto compiler = make(cache, hostOptions());
  auto module = mlir::parseSourceString<mlir::ModuleOp>(
      R"mlir(
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
  llvm.func @plain(%x: i32) -> i32 {
    llvm.return %x : i32
  }
}
)mlir",
      &mlirContext);
  ASSERT_TRUE(module);
  auto made = compiler->emitOffloadKernels(std::move(module),
                                           ObjectCompiler::OffloadRequests());
  ASSERT_TRUE(made) << made.getError();
  EXPECT_TRUE(made->empty());
  // With nothing to emit, the cache must stay untouched as well.
  EXPECT_EQ(cache->inserts.load(), 0);
}
} // namespace
