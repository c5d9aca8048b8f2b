//===- ArchiveEmissionTest.cpp - One cached object per module -------------===//

#include "BROX/Compiler/ObjectCompiler.h"

#include "CompilerTestUtils.h"
#include "ObjectCompilerFixture.h"

#include "BROX/Compiler/MCInfo.h"
#include "BROX/Compiler/SaveAsmOutput.h"
#include "Cache/Blob/FilesystemBackend.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Support/XXHash128.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Object/ObjectFile.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace Q;
using namespace Q::BROX;

namespace {

using CompilerTesting::hostOptions;
using CompilerTesting::listFolder;

// Exported entry points sharing an internal helper and an internal counter,
// so that every split mode has something to cut and to join.
constexpr const char *kModule = R"mlir(
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
  llvm.mlir.global internal @counter(0 : i32) : i32
  llvm.func @external(i32) -> i32
  llvm.func internal @square(%x: i32) -> i32 {
    %y = llvm.mul %x, %x : i32
    llvm.return %y : i32
  }
  llvm.func @sum_squares(%a: i32, %b: i32) -> i32 {
    %x = llvm.call @square(%a) : (i32) -> i32
    %y = llvm.call @square(%b) : (i32) -> i32
    %s = llvm.add %x, %y : i32
    llvm.return %s : i32
  }
  llvm.func @count(%by: i32) -> i32 {
    %p = llvm.mlir.addressof @counter : !llvm.ptr
    %old = llvm.load %p : !llvm.ptr -> i32
    %new = llvm.add %old, %by : i32
    llvm.store %new, %p : i32, !llvm.ptr
    llvm.return %new : i32
  }
  llvm.func @constant() -> i32 {
    %c = llvm.mlir.constant(CONSTANT : i32) : i32
    llvm.return %c : i32
  }
} loc("/some/folder/LOCATION.zarn":1:1)
)mlir";

/// `kModule` with its two placeholders filled.
std::string moduleText(int constant = 7, llvm::StringRef location = "cell") {
  // Both placeholders are eight characters long, hence the fixed count. The search is
  // case-sensitive, so `@constant` and `llvm.mlir.constant` are not taken for the placeholder.
  // `moduleText(8)` yields `llvm.mlir.constant(8 : i32)` and the location
  // `/some/folder/cell.zarn`.
  std::string text = kModule;
  text.replace(text.find("CONSTANT"), 8, std::to_string(constant));
  text.replace(text.find("LOCATION"), 8, location.str());
  return text;
}

/// The defined global symbols of an object image.
std::set<std::string> definedGlobals(const Buffer &object) {
  // The reader only borrows the object's bytes, while each name is copied into the set, so the
  // result may outlive the buffer. An image that cannot be read records a failure and gives an
  // empty set.
  std::set<std::string> names;
  auto file = llvm::object::ObjectFile::createObjectFile(
      llvm::MemoryBufferRef(object.getBuffer(), "archive"));
  EXPECT_TRUE(bool(file)) << llvm::toString(file.takeError());
  if (!file)
    return names;
  for (const llvm::object::SymbolRef &symbol : (*file)->symbols()) {
    llvm::Expected<uint32_t> flags = symbol.getFlags();
    llvm::Expected<llvm::StringRef> name = symbol.getName();
    // LLVM requires both results to be checked or consumed before they are destroyed, even when
    // only one of them failed. `takeError` on the good one gives a success value, which may be
    // consumed as well.
    if (!flags || !name) {
      llvm::consumeError(flags.takeError());
      llvm::consumeError(name.takeError());
      continue;
    }
    // For `kModule` this leaves out `square` and `counter`, which are internal, and `external`,
    // which is only declared. What stays is `constant`, `count` and `sum_squares`.
    if ((*flags & llvm::object::SymbolRef::SF_Global) &&
        !(*flags & llvm::object::SymbolRef::SF_Undefined))
      names.insert(name->str());
  }
  return names;
}

/// One level of a blob cache chain whose lookups or stores fail.
class FailingBackend : public Cache::BlobCacheBackend {
public:
  FailingBackend(bool failFind, bool failInsert)
      : failFind(failFind), failInsert(failInsert) {}

  ErrorOrSuccess insertSyncImpl(llvm::StringRef, RCRef<Buffer>) override {
    // The failure returns before the counter moves, so `inserts` counts accepted stores and not
    // attempts.
    if (failInsert)
      return Error("the disk is full");
    ++inserts;
    return SuccessType();
  }
  // Nothing is ever kept here, so even a key that was just inserted is reported as absent.
  ErrorOr<bool> containsSyncImpl(llvm::StringRef) override { return false; }
  ErrorOr<OptionalBuffer> findSyncImpl(llvm::StringRef) override {
    if (failFind)
      return Error("the disk is gone");
    // An empty optional is an ordinary miss, which the caller must be able to tell from the error
    // above.
    return OptionalBuffer();
  }

  bool failFind, failInsert;
  std::atomic<int> inserts{0};
};

// The tests that construct an `ObjectCompiler` directly around a `FailingBackend` have to pass a
// target backend themselves. The triple is the one `kModule` names.
const TargetBackend &hostBackend() {
  return **TargetBackendRegistry::get().lookup(
      llvm::Triple("x86_64-unknown-linux-gnu"));
}

// Every compiler that `make` creates within one test opens the same cache folder. A later compiler
// can therefore find what an earlier one stored, and only the key keeps entries of different
// options apart.
class ArchiveEmissionTest : public CompilerTesting::ObjectCompilerFixture {
protected:
  ArchiveEmissionTest() {
    // The LLVM dialect is needed to parse `kModule`. The func dialect is there for the error test,
    // which feeds in a `func.func` that parses but cannot be translated.
    mlirContext.loadDialect<mlir::LLVM::LLVMDialect, mlir::func::FuncDialect>();
  }

  mlir::OwningOpRef<mlir::ModuleOp> parse(const std::string &text) {
    auto module = mlir::parseSourceString<mlir::ModuleOp>(text, &mlirContext);
    EXPECT_TRUE(module);
    return module;
  }

  std::unique_ptr<ObjectCompiler> make(CompilationOptions options,
                                       bool isJIT = false) {
    auto made = ObjectCompiler::create(dir.path().str() + "/.zarn_cache",
                                       std::move(options), isJIT, mlirContext,
                                       PassManagerConfigOptions());
    EXPECT_TRUE(made) << made.getError();
    // A failed creation has already been recorded as a test failure. The null lets the caller stop
    // with its own assertion instead of using the compiler.
    return made ? std::move(*made) : nullptr;
  }

  // Gives the part of the cache key that depends on the compiler and not on the module, so two
  // configurations can be compared without compiling anything.
  std::string header(const ObjectCompiler &compiler, bool emitAssembly) {
    std::string text;
    llvm::raw_string_ostream os(text);
    compiler.writeArchiveCacheKeyHeader(os, emitAssembly);
    return text;
  }
};

TEST_F(ArchiveEmissionTest, KeyHeaderOfTheDriversOptions) {
  auto compiler = make(hostOptions());
  ASSERT_TRUE(compiler);
  // The whole text is pinned because any change of spelling or order gives every archive a new
  // key. Strings carry their length first, as in `6:x86-64`, and an empty or unset one is written
  // `0:`.
  EXPECT_EQ(header(*compiler, false),
            "emitArchive(CompilationOptions { optimizationLevel: 3, "
            "relocModel: pic, debugInfoLang: 32858 }, isJIT=0, "
            "enableLLVMPerFunctionSplitting=0, emitAssembly=0, relocModel=1, "
            "verboseOutput=0, targetTriple=24:x86_64-unknown-linux-gnu, "
            "targetCPU=6:x86-64, targetFeatures=0:, targetABI=0:, "
            "emissionTargetABI=0:, dataLayout=0:, codeModel=0:, "
            "largeDataThreshold=0:, backend=4:host, emissionOptions=0:, "
            "emissionLinkOptions=0:)");
}

TEST_F(ArchiveEmissionTest, EveryInputOfCodeGenerationChangesTheKey) {
  // Each case starts from fresh host options, applies `change`, and then differs from the base
  // only in that change or in one of the two flags.
  struct Case {
    const char *name;
    std::function<void(CompilationOptions &)> change;
    bool isJIT = false;
    bool emitAssembly = false;
  };
  // An explicit value has to differ from an unset one even when it is zero: the base writes
  // `largeDataThreshold=0:`, and the `threshold` case sets the value 0.
  const Case cases[] = {
      {"base", [](CompilationOptions &) {}},
      {"assembly", [](CompilationOptions &) {}, false, true},
      {"jit", [](CompilationOptions &) {}, true},
      {"level", [](CompilationOptions &o) { o.optimizationLevel = 0; }},
      {"static",
       [](CompilationOptions &o) { o.relocModel = llvm::Reloc::Static; }},
      {"verbose", [](CompilationOptions &o) { o.verboseOutput = true; }},
      {"perFunction",
       [](CompilationOptions &o) { o.enableLLVMPerFunctionSplitting = true; }},
      {"threads", [](CompilationOptions &o) { o.numThreads = 4; }},
      {"cpu", [](CompilationOptions &o) { o.targetCPU = "skylake"; }},
      {"features", [](CompilationOptions &o) { o.targetFeatures = "+avx2"; }},
      {"abi", [](CompilationOptions &o) { o.targetABI = "lp64"; }},
      {"emissionAbi",
       [](CompilationOptions &o) { o.emissionTargetABI = "lp64"; }},
      {"layout", [](CompilationOptions &o) { o.dataLayout = "e-m:e"; }},
      {"codeModel",
       [](CompilationOptions &o) { o.codeModel = llvm::CodeModel::Small; }},
      {"threshold", [](CompilationOptions &o) { o.largeDataThreshold = 0; }},
      {"emissionOptions",
       [](CompilationOptions &o) { o.emissionOptions = "x"; }},
      {"linkOptions",
       [](CompilationOptions &o) { o.emissionLinkOptions = "x"; }},
      // The same bytes moved from one entry into the next.
      {"cpuAbsorbs",
       [](CompilationOptions &o) {
         // Without lengths this value could imitate the end of one entry and the start of the
         // next. With them the entry starts `targetCPU=25:` where the base has `targetCPU=6:`, so
         // the two texts part at the number.
         o.targetCPU = "x86-64, targetFeatures=0:";
       }},
      {"featuresAbsorb",
       [](CompilationOptions &o) {
         // The base has the six bytes under `targetCPU` and none under `targetFeatures`; here it
         // is the other way round. The entry names and lengths must show which field holds them.
         o.targetCPU = "";
         o.targetFeatures = "x86-64";
       }},
  };
  // One set across the whole table compares each header with those of all earlier cases, not just
  // with the base, so two changes that collide with each other are caught too.
  std::set<std::string> seen;
  for (const Case &c : cases) {
    CompilationOptions options = hostOptions();
    c.change(options);
    auto compiler = make(options, c.isJIT);
    ASSERT_TRUE(compiler);
    std::string text = header(*compiler, c.emitAssembly);
    EXPECT_TRUE(seen.insert(text).second) << c.name << " shares " << text;
  }

  // Per-function code generation only changes how parts are cut.
  CompilationOptions whole = hostOptions();
  // This is the opposite check: the option must stay out of the header, so that compilers with
  // either setting share their cache entries.
  whole.enablePerFunctionCodegen = false;
  auto base = make(hostOptions());
  auto other = make(whole);
  EXPECT_EQ(header(*base, false), header(*other, false));
}

TEST_F(ArchiveEmissionTest, LibrariesEnterByTheirContents) {
  std::string path = dir.path().str() + "/lib.bc";
  // Opening the stream truncates the file, so a second call replaces the contents while the path
  // stays the same.
  auto write = [&](llvm::StringRef bytes) {
    std::ofstream(path, std::ios::binary) << bytes.str();
  };
  write("first");
  auto compiler = make(hostOptions());
  ASSERT_TRUE(compiler);
  std::string base = header(*compiler, false);
  BitcodeLibraryList &libs = compiler->getBitcodeLibs();
  libs.emplace_back(mlir::StringAttr::get(&mlirContext, path));
  std::string withFile = header(*compiler, false);
  // Dropping the last character of `base` removes its closing parenthesis, because library entries
  // are appended inside it. The 128-bit hash is written as 32 hexadecimal digits, hence the length
  // 32.
  EXPECT_EQ(withFile, base.substr(0, base.size() - 1) +
                          ", bitcodeLib=4:path, bitcodeLibHash=32:" +
                          computeXXH128HexDigest("first") + ")");
  // The path is unchanged and only the bytes differ. A key made from the path alone would return
  // an archive linked with the old library.
  write("second");
  EXPECT_NE(header(*compiler, false), withFile);

  // A file that cannot be read has no contents to hash, so its path goes into the key instead,
  // again with its length in front.
  std::string missing = dir.path().str() + "/none.bc";
  libs.front() = BitcodeLibrary(mlir::StringAttr::get(&mlirContext, missing));
  EXPECT_EQ(header(*compiler, false),
            base.substr(0, base.size() - 1) + ", bitcodeLib=4:path" +
                ", bitcodeLibPath=" + std::to_string(missing.size()) + ":" +
                missing + ")");

  // A library can also be held in memory as a resource attribute. Its three `i8` elements are the
  // bytes of `abc`, and the hash is taken over those bytes alone.
  auto type =
      mlir::RankedTensorType::get({3}, mlir::IntegerType::get(&mlirContext, 8));
  auto package = mlir::DenseResourceElementsAttr::get(
      type, "package",
      mlir::HeapAsmResourceBlob::allocateAndCopyInferAlign(
          llvm::ArrayRef<char>("abc", 3)));
  // The list now holds two libraries, and their entries follow in list order. A unit attribute is
  // neither a path nor a resource, so it is marked `other` and carries no hash.
  libs.front() = BitcodeLibrary(package);
  libs.emplace_back(mlir::UnitAttr::get(&mlirContext));
  EXPECT_EQ(header(*compiler, false),
            base.substr(0, base.size() - 1) +
                ", bitcodeLib=7:package, bitcodeLibHash=32:" +
                computeXXH128HexDigest("abc") + ", bitcodeLib=5:other)");
}

TEST_F(ArchiveEmissionTest, SecondEmissionIsTheFirstOnesBuffer) {
  auto compiler = make(hostOptions());
  ASSERT_TRUE(compiler);
  // The key starts with a leftover value to show that a successful emission overwrites it.
  std::string firstKey = "stale";
  mlir::OwningOpRef<mlir::ModuleOp> module = parse(moduleText());
  ErrorOr<RCRef<Buffer>> first =
      compiler->emitArchive(std::move(module), false, &firstKey);
  ASSERT_TRUE(first) << first.getError();
  // The compiler takes the module over, so the caller's reference is null afterwards and a module
  // has to be parsed again for each emission.
  EXPECT_FALSE(module);
  EXPECT_EQ(firstKey.size(), 32u);
  EXPECT_EQ(definedGlobals(**first),
            (std::set<std::string>{"constant", "count", "sum_squares"}));

  // Only the location differs: still the same entry, from memory.
  std::string secondKey;
  ErrorOr<RCRef<Buffer>> second = compiler->emitArchive(
      parse(moduleText(7, "elsewhere")), false, &secondKey);
  ASSERT_TRUE(second) << second.getError();
  EXPECT_EQ(secondKey, firstKey);
  // Comparing addresses, not contents, proves that the hit hands out the very buffer of the first
  // emission and not an equal copy read back from disk.
  EXPECT_EQ((*second)->getBufferStart(), (*first)->getBufferStart());
  // With debug information the location is part of the object: another
  // entry for each place.
  CompilationOptions debug = hostOptions();
  // With line tables the path and position go into the object, so sharing an entry between `cell`
  // and `elsewhere` would give one of them the wrong source location.
  debug.debugLevel = CompilationOptions::DebugInfoLevel::LineTables;
  auto debugging = make(debug);
  std::string here, elsewhere;
  ASSERT_TRUE(debugging->emitArchive(parse(moduleText()), false, &here));
  ASSERT_TRUE(debugging->emitArchive(parse(moduleText(7, "elsewhere")), false,
                                     &elsewhere));
  EXPECT_NE(here, elsewhere);

  // Another constant, assembly, a JIT compiler or another relocation model:
  // each a new entry.
  std::set<std::string> keys{firstKey};
  std::string key;
  ASSERT_TRUE(compiler->emitArchive(parse(moduleText(8)), false, &key));
  EXPECT_TRUE(keys.insert(key).second);
  ErrorOr<RCRef<Buffer>> assembly =
      compiler->emitArchive(parse(moduleText()), true, &key);
  ASSERT_TRUE(assembly) << assembly.getError();
  // A label with a colon appears in assembly text but not in an object's symbol table, so this
  // shows that the request for assembly was honoured.
  EXPECT_NE((*assembly)->getBuffer().find("sum_squares:"),
            llvm::StringRef::npos);
  EXPECT_TRUE(keys.insert(key).second);
  auto jit = make(hostOptions(), /*isJIT=*/true);
  ASSERT_TRUE(jit->emitArchive(parse(moduleText()), false, &key));
  EXPECT_TRUE(keys.insert(key).second);
  CompilationOptions fixed = hostOptions();
  fixed.relocModel = llvm::Reloc::Static;
  ASSERT_TRUE(make(fixed)->emitArchive(parse(moduleText()), false, &key));
  EXPECT_TRUE(keys.insert(key).second);
}

// Only a compiler asked for them checks the stack limit in the functions
// that call out, a JIT's no more than another; their archives are cached
// apart.
TEST_F(ArchiveEmissionTest, StackLimitChecksOnlyWhenAskedFor) {
  // `external` has no body here, so its calls cannot be inlined away, and `twice` is certain to be
  // a function that calls out.
  constexpr const char *kCalling = R"mlir(
module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
  llvm.func @external(i32) -> i32
  llvm.func @twice(%x: i32) -> i32 {
    %y = llvm.call @external(%x) : (i32) -> i32
    %z = llvm.call @external(%y) : (i32) -> i32
    llvm.return %z : i32
  }
} loc("/some/folder/cell.zarn":1:1)
)mlir";
  // A failed emission gives an empty string, which would satisfy the searches that expect nothing.
  // The expectation inside the helper is what reports such a failure.
  auto assembly = [&](ObjectCompiler &compiler, std::string &key) {
    ErrorOr<RCRef<Buffer>> made =
        compiler.emitArchive(parse(kCalling), true, &key);
    EXPECT_TRUE(made) << (made ? "" : made.getError());
    return made ? (*made)->getBuffer().str() : std::string();
  };
  auto plain = make(hostOptions());
  auto jit = make(hostOptions(), /*isJIT=*/true);
  // This compiler is a JIT one like `jit`, so the two differ in the stack limit setting alone and
  // a difference in their keys can only come from it.
  auto checked = make(hostOptions(), /*isJIT=*/true);
  checked->setStackLimitChecks(true);
  std::string plainKey, jitKey, checkedKey;
  EXPECT_EQ(assembly(*plain, plainKey).find("%fs:"), std::string::npos);
  EXPECT_EQ(assembly(*jit, jitKey).find("%fs:"), std::string::npos);
  EXPECT_NE(assembly(*checked, checkedKey).find("cmpq\t%fs:112, %rsp"),
            std::string::npos);
  EXPECT_NE(checkedKey, jitKey);
  // The entry is written only when the checks are on. Other compilers keep the exact header that
  // the key header test pins.
  EXPECT_NE(header(*checked, false).find(", stackLimitChecks=1"),
            std::string::npos);
  EXPECT_EQ(header(*jit, false).find("stackLimitChecks"), std::string::npos);
}

TEST_F(ArchiveEmissionTest, AnotherObjectCompilerHitsTheDiskEntry) {
  std::string key;
  // The compiler is a temporary that is gone at the end of the statement. The second one starts
  // without its memory and shares only the cache folder, so contents are compared below and not
  // addresses.
  ErrorOr<RCRef<Buffer>> first =
      make(hostOptions())->emitArchive(parse(moduleText()), false, &key);
  ASSERT_TRUE(first) << first.getError();
  std::string again;
  ErrorOr<RCRef<Buffer>> second =
      make(hostOptions())->emitArchive(parse(moduleText()), false, &again);
  ASSERT_TRUE(second) << second.getError();
  EXPECT_EQ(again, key);
  EXPECT_EQ((*second)->getBuffer(), (*first)->getBuffer());
}

// A cache is an optimisation: an entry that cannot be stored costs the next
// emission its hit, never this one its archive.
TEST_F(ArchiveEmissionTest, FailedStoreStillGivesTheArchive) {
  // The test keeps its own reference to the backend and gives the compiler a copy, so that it can
  // read the counter after the emission.
  auto backend = RCRef<FailingBackend>::create(false, true);
  ObjectCompiler compiler(RCRef<Cache::BlobCacheBackend>(backend.copy()),
                          hostOptions(), hostBackend(), false, mlirContext,
                          "/opt/none/ld.lld-22", {});
  std::string key = "stale";
  ErrorOr<RCRef<Buffer>> made =
      compiler.emitArchive(parse(moduleText()), false, &key);
  ASSERT_TRUE(made) << made.getError();
  // A non-empty key promises an entry that can be looked up later. As the store failed, the key
  // must be cleared and not left at its earlier value.
  EXPECT_EQ(key, "") << "nothing was stored";
  EXPECT_EQ(backend->inserts.load(), 0);
  // This compiler has a working cache on disk. Equal bytes show that the failed store had no
  // effect on the archive itself.
  ErrorOr<RCRef<Buffer>> stored =
      make(hostOptions())->emitArchive(parse(moduleText()), false);
  ASSERT_TRUE(stored) << stored.getError();
  EXPECT_EQ((*made)->getBuffer(), (*stored)->getBuffer());
}

TEST_F(ArchiveEmissionTest, FailedLookupCompilesAsAMiss) {
  // Here lookups fail and stores succeed, the reverse of the test above.
  auto backend = RCRef<FailingBackend>::create(true, false);
  ObjectCompiler compiler(RCRef<Cache::BlobCacheBackend>(backend.copy()),
                          hostOptions(), hostBackend(), false, mlirContext,
                          "/opt/none/ld.lld-22", {});
  std::string key;
  ErrorOr<RCRef<Buffer>> made =
      compiler.emitArchive(parse(moduleText()), false, &key);
  ASSERT_TRUE(made) << made.getError();
  // The store still took place after the failed lookup, so the key is valid: 32 hexadecimal
  // digits, with exactly one insertion behind it.
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(backend->inserts.load(), 1);
}

TEST_F(ArchiveEmissionTest, ErrorTextsAndNothingStored) {
  CompilationOptions options = hostOptions();
  auto compiler = make(options);
  ASSERT_TRUE(compiler);
  std::string cache = dir.path().str() + "/.zarn_cache/zarn/transform";
  // Counts the files stored under the cache folder. The iterator throws when the folder is
  // missing, so the first count may be taken only after the compiler has been created.
  auto entries = [&] {
    size_t count = 0;
    for (auto &entry : std::filesystem::recursive_directory_iterator(cache))
      count += entry.is_regular_file();
    return count;
  };
  size_t before = entries();

  // A function the LLVM translation does not know survives the stand-ins.
  constexpr const char *kNotLLVM = R"mlir(
    module { func.func @f() { return } }
  )mlir";
  std::string key = "stale";
  ErrorOr<RCRef<Buffer>> lowered =
      compiler->emitArchive(parse(kNotLLVM), false, &key);
  ASSERT_FALSE(lowered);
  EXPECT_STREQ(lowered.getError(),
               "failed to lower module to LLVM IR for archive compilation, "
               "translate module to LLVMIR failed");
  // A failed emission clears the key as well, so a caller cannot mistake a leftover value for the
  // entry of this module.
  EXPECT_EQ(key, "");

  // `external` is declared, so the missing library is opened.
  compiler->getBitcodeLibs().emplace_back(
      mlir::StringAttr::get(&mlirContext, dir.path().str() + "/none.bc"));
  ErrorOr<RCRef<Buffer>> linked =
      compiler->emitArchive(parse(moduleText()), false);
  ASSERT_FALSE(linked);
  EXPECT_STREQ(linked.getError(), "failed to link bitcode libraries");

  llvm::SmallString<0> text;
  llvm::raw_svector_ostream os(text);
  // Each entry point words the same cause in its own way: `emitAssembly` appends the inner error
  // after a colon, while `emitSharedObject` reports only its own step.
  ErrorOrSuccess assembly = compiler->emitAssembly(parse(moduleText()), os);
  ASSERT_FALSE(assembly);
  EXPECT_STREQ(assembly.getError(), "failed to lower LLVM IR to assembly:"
                                    "failed to link bitcode libraries");
  ErrorOrSuccess shared = compiler->emitSharedObject(parse(moduleText()), os);
  ASSERT_FALSE(shared);
  EXPECT_STREQ(shared.getError(), "failed to lower LLVM IR to object binary");
  // The two failed calls shared this stream. It must still be empty, since output reaches the
  // caller only when the emission succeeds.
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(entries(), before);

  // The refusal comes before anything is compiled.
  CompilationOptions coff = hostOptions(3, "x86_64-pc-windows-msvc");
  auto windows = make(coff);
  ASSERT_TRUE(windows);
  // The module text itself names a Linux triple, so the refusal has to come from the triple in the
  // compiler's options.
  ErrorOrSuccess refused = windows->emitSharedObject(parse(moduleText()), os);
  ASSERT_FALSE(refused);
  EXPECT_STREQ(refused.getError(), "cannot create shared object binary from "
                                   "target triple that is not ELF or MachO");

  // The compiler is still usable.
  compiler->getBitcodeLibs().clear();
  // The failures came from the missing library in the compiler's list. Once the list is emptied,
  // the same object compiles the same module.
  EXPECT_TRUE(compiler->emitArchive(parse(moduleText()), false));
}

TEST_F(ArchiveEmissionTest, TheEarlierPartsErrorWins) {
  auto compiler = make(hostOptions());
  ASSERT_TRUE(compiler);
  Korvo::CompactCPUDevicePtr device = pool.device->getCompactPtr();
  mlir::Location location = mlir::UnknownLoc::get(&mlirContext);
  // The parts are created unresolved and then settled by hand, which fixes the order in which they
  // finish. All three are settled before the linking call, so it has no work in progress to wait
  // for.
  ObjectCompiler::ArchiveParts parts;
  for (int i = 0; i < 3; ++i)
    parts.push_back(Korvo::AsyncValueRef<SymbolAndMCInfo>::allocate(device));
  // The later part fails first in time.
  parts[2].copy().setToError(
      Korvo::getMLIRDiagnostic(Error("third part failed"), location));
  parts[1].copy().setToError(
      Korvo::getMLIRDiagnostic(Error("second part failed"), location));
  // The first part succeeds, so the linking has to get past a good part before it meets an error.
  Cache::Detail::setAvailable(
      Korvo::AsyncValueRef<SymbolAndMCInfo>(parts[0].copy()));
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(hostOptions(), /*isJIT=*/false);
  ASSERT_TRUE(machine) << machine.getError();
  ErrorOr<RCRef<WriteableBuffer>> linked =
      compiler->emitArchiveMCLinking(parts, **machine, "m", false, {}, {});
  ASSERT_FALSE(linked);
  // The error is chosen by position and not by time: part 2 failed first, but part 1 comes earlier
  // in the list. That keeps the message the same from run to run, whichever worker finishes first.
  EXPECT_STREQ(linked.getError(), "second part failed");
}

TEST_F(ArchiveEmissionTest, SaveTempsFiles) {
  std::string folder = dir.path().str() + "/temps";
  // The call returns an error code, which is false on success.
  ASSERT_FALSE(llvm::sys::fs::create_directories(folder));
  CompilationOptions options = hostOptions();
  // The last piece of the prefix is part of the file names and not a folder, so every file looked
  // for below starts with `p.`.
  options.saveTempsPrefix = folder + "/p";
  auto compiler = make(options);
  ASSERT_TRUE(compiler);
  ErrorOr<RCRef<Buffer>> object =
      compiler->emitArchive(parse(moduleText()), false);
  ASSERT_TRUE(object) << object.getError();
  bool sawAssembly = false, sawPreSplit = false, sawDialect = false;
  for (const std::string &name : listFolder(folder)) {
    llvm::StringRef file(name);
    // Exactly two dots means the form `p.<name>.s` with no further part in between, which sets
    // this file apart from names that carry a stage, such as `p.pre-split.`.
    sawAssembly |=
        file.starts_with("p.") && file.ends_with(".s") && file.count('.') == 2;
    sawPreSplit |= file.starts_with("p.pre-split.") && file.ends_with(".ll");
    sawDialect |= file.starts_with("p.pre-llvm-dialect.");
  }
  EXPECT_TRUE(sawAssembly);
  EXPECT_TRUE(sawPreSplit); // two workers: the module is split
  EXPECT_TRUE(sawDialect);

  // The assembly written for an object is the assembly of the same module.
  std::string assemblyFile;
  for (const std::string &name : listFolder(folder))
    if (llvm::StringRef(name).ends_with(".s"))
      assemblyFile = folder + "/" + name;
  std::ifstream in(assemblyFile);
  std::string assembly((std::istreambuf_iterator<char>(in)),
                       std::istreambuf_iterator<char>());
  EXPECT_NE(assembly.find("sum_squares:"), std::string::npos);

  // Before the recompilation the names of earlier emissions are forgotten:
  // what is left is what the recompilation of this one defined.
  constexpr const char *kOther = R"mlir(
    module attributes {llvm.target_triple = "x86_64-unknown-linux-gnu"} {
      llvm.func @other() { llvm.return }
    }
  )mlir";
  ASSERT_TRUE(compiler->emitArchive(parse(kOther), false));
  std::set<std::string> defined;
  // The first emission defined `constant`, `count` and `sum_squares`. If names piled up across
  // emissions, they would still be listed here beside `other`.
  for (const auto &entry : compiler->getDefinedSymbols())
    defined.insert(entry.getKey().str());
  EXPECT_EQ(defined, std::set<std::string>{"other"});

  // A hit compiles nothing, so it writes nothing.
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(llvm::sys::fs::create_directories(folder));
  ASSERT_TRUE(compiler->emitArchive(parse(moduleText()), false));
  EXPECT_TRUE(listFolder(folder).empty());

  // Without a prefix nothing is written anywhere on this road.
  auto quiet = make(hostOptions());
  // The constant 9 has not been compiled in this test before. The emission is therefore a real
  // compilation, and the empty folder is not just the result of a hit.
  ASSERT_TRUE(quiet->emitArchive(parse(moduleText(9)), false));
  EXPECT_TRUE(listFolder(folder).empty());
}

/// An MLIR context whose process context holds a pool of `workers`.
struct WorkerContext {
  // MLIR's own threading is switched off and no thread pool is installed in the context, so the
  // worker count under test is that of `pool` alone.
  explicit WorkerContext(size_t workers)
      : pool(workers), process(Korvo::MLIRBridgeTesting::makeProcessContext(
                           pool.device.getPointer())),
        mlirContext(mlir::MLIRContext::Threading::DISABLED) {
    registerContext(mlirContext, process, /*installThreadPool=*/false);
    mlirContext.loadDialect<mlir::LLVM::LLVMDialect>();
  }

  // The order of these members matters. They are built from top to bottom, as `process` needs the
  // device of `pool`, and destroyed in reverse, so the MLIR context goes before the pool.
  Korvo::RuntimeTesting::PoolDevice pool;
  RCRef<Context> process;
  mlir::MLIRContext mlirContext;
};

class ArchiveEmissionWorkersTest : public ::testing::Test {
protected:
  ArchiveEmissionWorkersTest() {
    // The variable is set in the constructor so that it is in place before a test body creates its
    // first compiler.
    env.set("VANTREL_ZARN_QEL_LLD_PATH", "/opt/none/ld.lld-22");
  }

  Testing::ScopedTempDir dir{"archive"};
  Testing::ScopedEnvironment env;
};

// Every split mode on every worker count makes an object with the same
// global symbols; one worker compiles the module whole.
TEST_F(ArchiveEmissionWorkersTest, EverySplitModeOnOneTwoAndEightWorkers) {
  // The internal helper and counter may land in different pieces when the module is cut. Neither
  // may show up as a global symbol of the joined object, whatever the mode.
  const std::set<std::string> expected{"constant", "count", "sum_squares"};
  for (size_t workers : {1u, 2u, 8u}) {
    WorkerContext context(workers);
    for (bool perFunctionSplit : {false, true}) {
      for (bool perFunctionCodegen : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << workers << " workers, split per function "
                     << perFunctionSplit << ", codegen per function "
                     << perFunctionCodegen);
        // Three worker counts and two flags make twelve compilations. With eight workers,
        // splitting per function and no per-function code generation, the folder is `cache810`.
        CompilationOptions options = hostOptions();
        options.enableLLVMPerFunctionSplitting = perFunctionSplit;
        options.enablePerFunctionCodegen = perFunctionCodegen;
        // A cache of its own, so that every mode compiles.
        auto compiler = ObjectCompiler::create(
            dir.path().str() + "/cache" + std::to_string(workers) +
                std::to_string(perFunctionSplit) +
                std::to_string(perFunctionCodegen),
            options, false, context.mlirContext, {});
        ASSERT_TRUE(compiler) << compiler.getError();
        ErrorOr<RCRef<Buffer>> object =
            (*compiler)->emitArchive(mlir::parseSourceString<mlir::ModuleOp>(
                                         moduleText(), &context.mlirContext),
                                     false);
        ASSERT_TRUE(object) << object.getError();
        EXPECT_EQ(definedGlobals(**object), expected);
      }
    }
  }
}

// Many modules, one after the other, each cut into pieces that run at once
// on eight workers: under ThreadSanitizer this catches races of the road.
TEST_F(ArchiveEmissionWorkersTest, StressOnEightWorkers) {
  WorkerContext context(8);
  for (bool perFunctionSplit : {false, true}) {
    CompilationOptions options = hostOptions(1);
    options.enableLLVMPerFunctionSplitting = perFunctionSplit;
    auto compiler = ObjectCompiler::create(
        dir.path().str() + "/stress" + std::to_string(perFunctionSplit),
        options, false, context.mlirContext, {});
    ASSERT_TRUE(compiler) << compiler.getError();
    // A new set for each split mode, because the two modes use separate cache folders and only
    // emissions within one mode are compared.
    std::set<std::string> keys;
    for (int round = 0; round < 16; ++round) {
      std::string key;
      ErrorOr<RCRef<Buffer>> object =
          (*compiler)->emitArchive(mlir::parseSourceString<mlir::ModuleOp>(
                                       moduleText(round), &context.mlirContext),
                                   round % 4 == 3, &key);
      ASSERT_TRUE(object) << object.getError();
      // Each round has its own constant, so a repeated key would mean that a round was answered
      // from the cache and ran no work on the pool. An empty key from a failed store would also be
      // noticed the second time.
      EXPECT_TRUE(keys.insert(key).second);
      // Rounds 3, 7, 11 and 15 ask for assembly, which is text and cannot be read as an object
      // file.
      if (round % 4 != 3)
        EXPECT_EQ(definedGlobals(**object).size(), 3u);
    }
  }
}

// Two object compilers, each driven by a thread of its own with its own MLIR
// context, share one pool of eight workers: the waits of both emissions and
// their parts interleave on the same queue.
TEST_F(ArchiveEmissionWorkersTest, TwoDriversShareEightWorkers) {
  WorkerContext shared(8);
  // The drivers count failures instead of asserting, since a fatal assertion would only leave the
  // lambda and not the test. The counter is atomic because both threads write to it.
  std::atomic<int> failures{0};
  auto drive = [&](int driver) {
    mlir::MLIRContext mlirContext(mlir::MLIRContext::Threading::DISABLED);
    // Only the process context, and through it the pool, is shared. Each driver parses and
    // compiles in the MLIR context on its own stack.
    registerContext(mlirContext, shared.process, /*installThreadPool=*/false);
    mlirContext.loadDialect<mlir::LLVM::LLVMDialect>();
    CompilationOptions options = hostOptions(1);
    // Driver 1 splits per function and driver 0 does not, so both kinds of work are queued on the
    // pool together.
    options.enableLLVMPerFunctionSplitting = driver == 1;
    auto compiler = ObjectCompiler::create(dir.path().str() + "/driver" +
                                               std::to_string(driver),
                                           options, false, mlirContext, {});
    if (!compiler) {
      ++failures;
      return;
    }
    for (int round = 0; round < 8; ++round) {
      // Driver 0 uses the constants 0 to 7 and driver 1 uses 100 to 107, each with its own cache
      // folder, so every emission compiles.
      ErrorOr<RCRef<Buffer>> object = (*compiler)->emitArchive(
          mlir::parseSourceString<mlir::ModuleOp>(
              moduleText(100 * driver + round), &mlirContext),
          false);
      // The error test comes first, as a failed result holds no buffer to read symbols from.
      if (!object || definedGlobals(**object).size() != 3)
        ++failures;
    }
  };
  std::thread first(drive, 0), second(drive, 1);
  // Both threads use `shared` and `failures` by reference, so they must be joined before the count
  // is read and before those locals are destroyed.
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
}

} // namespace
