//===- TransformCacheTest.cpp - Replaying pass-pipeline runs --------------===//

#include "Cache/CacheTestSupport.h"

#include "BROX/TransformCache/TransformCache.h"
#include "Cache/Blob/BlobCache.h"
#include "Cache/Blob/FilesystemBackend.h"
#include "Support/URLSafeBase64.h"

#include "TestUtils/ScopedEnvironment.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Endian.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Cache;
using namespace Q::Cache::Testing;
using Korvo::AnyAsyncValueRef;
using Q::Testing::ScopedEnvironment;
using Q::Testing::ScopedTempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using OptionalBuffer = BlobCacheBackend::OptionalBuffer;
using TransformBlobCache = BlobCache<TransformCacheKey>;
namespace fs = std::filesystem;

namespace {

//===----------------------------------------------------------------------===//
// Passes
//===----------------------------------------------------------------------===//

/// Marks the module and warns about it, with a note; optionally has another
/// thread warn on the same context while it runs.
struct MarkModulePass
    : mlir::PassWrapper<MarkModulePass, mlir::OperationPass<mlir::ModuleOp>> {
  // The counter is borrowed and must outlive the pass. Tests compare it before and after a
  // transformation to tell a computed result from a replayed one.
  MarkModulePass(std::atomic<int> *runs, bool alsoFromAnotherThread = false)
      : runs(runs), alsoFromAnotherThread(alsoFromAnotherThread) {}

  // The argument is what printAsTextualPipeline writes for the pass, so it becomes part of the
  // cache key. The constructor's parameters are not pass options and leave no trace there: two
  // pipelines that differ only in `alsoFromAnotherThread` share a key.
  llvm::StringRef getArgument() const override { return "test-mark-module"; }

  void runOnOperation() override {
    ++*runs;
    mlir::ModuleOp module = getOperation();
    mlir::MLIRContext *context = module.getContext();
    // The thread is joined before the pass goes on, so its warning is the first of the two that
    // are seen. It is emitted on the same context but does not belong to this run.
    if (alsoFromAnotherThread)
      std::thread([context] {
        mlir::emitWarning(mlir::UnknownLoc::get(context),
                          "from another thread");
      }).join();
    // Changes the IR in a way that is easy to check, so that a module that was transformed or
    // replayed differs from one left as parsed.
    module->setAttr("test.marked", mlir::UnitAttr::get(context));
    // A name around a file position, so that storing the note has to deal with a nested location.
    mlir::Location noteLocation = mlir::NameLoc::get(
        mlir::StringAttr::get(context, "reason"),
        mlir::FileLineColLoc::get(context, "note.mlir", 7, 3));
    // The diagnostic is reported when the temporary dies at the end of the full statement, so the
    // handler already sees the note with its text.
    module.emitWarning("module marked").attachNote(noteLocation)
        << "because it was asked";
  }

  std::atomic<int> *runs;
  bool alsoFromAnotherThread;
};

/// Warns once per function; the pass manager runs it on several threads.
struct WarnPerFunctionPass
    : mlir::PassWrapper<WarnPerFunctionPass,
                        mlir::OperationPass<mlir::func::FuncOp>> {
  llvm::StringRef getArgument() const override { return "test-warn-func"; }
  void runOnOperation() override {
    getOperation().emitWarning("in @") << getOperation().getSymName();
  }
};

/// Warns several times, naming the module's "test.id", so that runs on
/// different modules can be told apart.
struct NamedWarningsPass
    : mlir::PassWrapper<NamedWarningsPass,
                        mlir::OperationPass<mlir::ModuleOp>> {
  llvm::StringRef getArgument() const override { return "test-named"; }
  void runOnOperation() override {
    // The module must carry an integer "test.id": there is no fallback for a missing one.
    auto id = getOperation()->getAttrOfType<mlir::IntegerAttr>("test.id");
    for (int i = 0; i < kWarnings; ++i) {
      getOperation().emitWarning("module ") << id.getInt() << " warning " << i;
      // Gives other threads a chance to emit between two warnings, so that concurrent runs mix on
      // the shared context.
      std::this_thread::yield();
    }
  }
  static constexpr int kWarnings = 20;
};

/// Warns once at each of the given locations.
struct WarnAtLocationsPass
    : mlir::PassWrapper<WarnAtLocationsPass,
                        mlir::OperationPass<mlir::ModuleOp>> {
  explicit WarnAtLocationsPass(std::vector<mlir::Location> locations)
      : locations(std::move(locations)) {}
  llvm::StringRef getArgument() const override { return "test-warn-at"; }
  void runOnOperation() override {
    for (mlir::Location location : locations)
      mlir::emitWarning(location, "here");
  }
  std::vector<mlir::Location> locations;
};

/// Warns at each function and keeps, in an attribute of it, a place made
/// from its location, as an inliner keeps the call sites of a failure.
struct PlaceKeepingPass
    : mlir::PassWrapper<PlaceKeepingPass,
                        mlir::OperationPass<mlir::func::FuncOp>> {
  llvm::StringRef getArgument() const override { return "test-keep-place"; }
  void runOnOperation() override {
    mlir::func::FuncOp function = getOperation();
    mlir::MLIRContext *context = function.getContext();
    // A position the input module does not hold. Joined with the function's own location it makes
    // a call site of which only the caller part comes from the input, so only that part may move
    // when the run is replayed on another module.
    mlir::Location library =
        mlir::FileLineColLoc::get(context, "lib.zarn", 9, 2);
    function->setAttr("test.site",
                      mlir::CallSiteLoc::get(library, function.getLoc()));
    function.emitWarning("at ") << function.getSymName();
  }
};

struct FailingPass
    : mlir::PassWrapper<FailingPass, mlir::OperationPass<mlir::ModuleOp>> {
  llvm::StringRef getArgument() const override { return "test-fail"; }
  void runOnOperation() override {
    // Emitting an error does not by itself fail a pass: signalPassFailure is what makes the run
    // fail.
    getOperation().emitError("cannot do this");
    signalPassFailure();
  }
};

//===----------------------------------------------------------------------===//
// Fixture
//===----------------------------------------------------------------------===//

/// A diagnostic as the user sees it.
struct Seen {
  mlir::DiagnosticSeverity severity;
  std::string message;
  // Kept as printed text, so that entries compare by what they say and can be checked against
  // literals.
  std::string location;
  std::vector<std::string> notes; // location, then message

  friend bool operator==(const Seen &a, const Seen &b) {
    return a.severity == b.severity && a.message == b.message &&
           a.location == b.location && a.notes == b.notes;
  }
  // Lets a failed comparison print readable entries. It gives the number of notes and not their
  // text.
  friend std::ostream &operator<<(std::ostream &os, const Seen &seen) {
    return os << int(seen.severity) << " '" << seen.message << "' at "
              << seen.location << " with " << seen.notes.size() << " notes";
  }
};

// Gives MLIR's own form, such as loc("input.mlir":2:1), which the expected texts in the tests
// spell out.
std::string printLocation(mlir::Location location) {
  std::string text;
  llvm::raw_string_ostream os(text);
  location.print(os);
  return text;
}

const char *const kModule = R"mlir(
module {
  func.func @first() { return }
  func.func @second() { return }
  func.func @third() { return }
  func.func @fourth() { return }
}
)mlir";

class TransformCacheTest : public DeviceTest {
protected:
  void SetUp() override {
    // Comes first because the base class provides `device`, which every cached transformation here
    // needs.
    DeviceTest::SetUp();
    mlir::DialectRegistry registry;
    registry.insert<mlir::func::FuncDialect>();
    context = std::make_unique<mlir::MLIRContext>(registry);
    // Dialects have to be loaded before a pass manager runs, as they must not be loaded into a
    // context while its threads are at work.
    context->loadAllAvailableDialects();
    // Some tests parse operations such as "test.op" that belong to no registered dialect.
    context->allowUnregisteredDialects();
    // The operation is not part of what a pass says.
    context->printOpOnDiagnostic(false);
    handler = std::make_unique<mlir::ScopedDiagnosticHandler>(
        context.get(), [this](mlir::Diagnostic &diagnostic) {
          // Everything is turned into text here, while the diagnostic and its notes still exist:
          // the handler only borrows them.
          Seen entry{diagnostic.getSeverity(),
                     diagnostic.str(),
                     printLocation(diagnostic.getLocation()),
                     {}};
          for (const mlir::Diagnostic &note : diagnostic.getNotes()) {
            entry.notes.push_back(printLocation(note.getLocation()));
            entry.notes.push_back(note.str());
          }
          // The handler runs on whichever thread emits, while takeSeen empties the list from the
          // test's thread.
          std::lock_guard<std::mutex> lock(seenMutex);
          seen.push_back(std::move(entry));
          // Success marks the diagnostic as handled, so it goes no further and is not printed to
          // the error output.
          return mlir::success();
        });
  }

  void TearDown() override {
    // The handler takes itself off the context's diagnostic engine when it is destroyed, so it has
    // to go while the context still exists.
    handler.reset();
    context.reset();
  }

  // `file` becomes the file name in the location of everything that carries no `loc` of its own.
  // Parsing the same text under another name therefore gives the same module at other places. A
  // text that does not parse fails the test and gives a null module.
  mlir::OwningOpRef<mlir::ModuleOp> parse(llvm::StringRef text,
                                          llvm::StringRef file = "input.mlir") {
    mlir::OwningOpRef<mlir::ModuleOp> module =
        mlir::parseSourceString<mlir::ModuleOp>(
            text, mlir::ParserConfig(context.get()), file);
    EXPECT_TRUE(module);
    return module;
  }

  // Each call gives a new, empty cache. Tests that want a hit must keep and reuse the one they
  // got.
  RCRef<TransformBlobCache> memoryCache() {
    return RCRef<TransformBlobCache>::create(createInMemoryBackend());
  }

  // Each call builds a new chain of backends over `base`, so two calls share only what is on disk,
  // which is how tests imitate a new process. The version text names the folder below `base` that
  // holds the entries.
  RCRef<TransformBlobCache> diskCache(llvm::StringRef base) {
    ErrorOr<RCRef<BlobCacheBackend>> chain =
        getLocalDefaultBackendChain(base.str(), "1.0.0-test");
    EXPECT_TRUE(chain) << chain.getError();
    return RCRef<TransformBlobCache>::create(chain.takeValue());
  }

  /// The pass manager with a MarkModulePass counting into `runs`.
  std::unique_ptr<mlir::PassManager>
  markPipeline(std::atomic<int> &runs, bool alsoFromAnotherThread = false) {
    auto pm = std::make_unique<mlir::PassManager>(context.get());
    pm->addPass(std::make_unique<MarkModulePass>(&runs, alsoFromAnotherThread));
    return pm;
  }

  /// The pass manager with a PlaceKeepingPass on every function.
  std::unique_ptr<mlir::PassManager> placePipeline() {
    auto pm = std::make_unique<mlir::PassManager>(context.get());
    pm->addNestedPass<mlir::func::FuncOp>(std::make_unique<PlaceKeepingPass>());
    return pm;
  }

  /// Runs `pm` on `op` through `cache` and waits; true when it succeeded.
  bool
  runCached(mlir::Operation *op, const RCRef<TransformBlobCache> &cache,
            mlir::PassManager &pm,
            const std::function<void(mlir::Operation *)> &beforeRun = {},
            const std::function<void(mlir::Operation *)> &beforeApply = {}) {
    // A ready chain as the dependency lets the work start at once. The operation and the pass
    // manager are handed over by reference and must live until the result is there, which the wait
    // below ensures.
    AnyAsyncValueRef result =
        cachedTransform(op, cache.copy(), device->getReadyChain().copy(), pm,
                        beforeRun, beforeApply);
    await(result);
    // Shows the reason for a failure in the test log, so a test that expects an error calls
    // cachedTransform itself.
    if (result.isError())
      ADD_FAILURE() << result.getDiagnostic().getMessage().get();
    return result.isValueAvailable();
  }

  std::vector<Seen> takeSeen() {
    std::lock_guard<std::mutex> lock(seenMutex);
    // Hands over the list and leaves it empty, so each call gives only what was shown since the
    // one before.
    return std::exchange(seen, {});
  }

  // Default printing leaves locations out, so two modules that print alike may still stand at
  // different places. Tests about places print with debug information or look at the locations.
  static std::string print(mlir::Operation *op) {
    std::string text;
    llvm::raw_string_ostream os(text);
    op->print(os);
    return text;
  }

  std::unique_ptr<mlir::MLIRContext> context;
  std::unique_ptr<mlir::ScopedDiagnosticHandler> handler;
  std::mutex seenMutex;
  std::vector<Seen> seen;
};

/// The key text under which a pipeline run of `pm` on `op` is stored.
std::string keyTextFor(mlir::PassManager &pm, mlir::Operation *op) {
  // Rebuilds the key in the order in which it is hashed: the pipeline's text first, then the
  // operation, in one buffer. Tests use the result to find or plant entries behind the
  // transformation's back, so it has to stay in step with how cachedTransform makes its key.
  auto key = RCRef<WriteableBuffer>::create();
  pm.printAsTextualPipeline(*key);
  EXPECT_TRUE(mlir::succeeded(writeOperationToCacheKey(op, key)));
  return TransformCacheKey::hashKey(RCRef<Buffer>(std::move(key)));
}

// Eight bytes, lowest first, on every host: 1 becomes a byte 1 followed by seven zero bytes. The
// explicit size keeps the zeros, at which a plain C string would end.
std::string le64(uint64_t value) {
  char bytes[8];
  llvm::support::endian::write64le(bytes, value);
  return std::string(bytes, 8);
}

/// A text of the stored value: its length, its bytes and a terminator.
std::string text(llvm::StringRef bytes, char terminator = '\0') {
  // For example, text("m") takes ten bytes: eight for the length 1, the letter and the zero. The
  // terminator is not counted in the length, and a case can pass another one to build a malformed
  // text.
  return le64(bytes.size()) + bytes.str() + terminator;
}

/// What begins the diagnostic records of the stored value.
const std::string kRecordsTag("QDIAG\x01\x00\xff", 8);

/// What begins the source positions the stored run started from; with
/// none, the section of a module without positions.
const std::string kPlacesTag("QPLACE\x02\xff", 8);
// Built with a count because zero bytes written in a literal would end it when it is turned into a
// string.
const std::string kNoPlaces = kPlacesTag + std::string(3, '\0');

/// Stored locations: a kind byte and its fields.
std::string fileLocation(llvm::StringRef file, uint64_t line, uint64_t column) {
  // Line and column take eight bytes each, though MLIR holds them in 32 bits. The format can thus
  // express a line that no location can hold, and a damaged-value case below uses that.
  return "\x01" + text(file) + le64(line) + le64(column);
}
// The child follows the name directly, without a length of its own, so a reader has to descend
// into it to learn where it ends. Nesting this call builds locations of any depth.
std::string nameLocation(llvm::StringRef name, const std::string &child) {
  return "\x02" + text(name) + child;
}

/// A diagnostic record of the stored value.
std::string record(uint8_t severity, const std::string &location,
                   llvm::StringRef message, uint64_t numNotes,
                   char terminator = '\0') {
  // Severity, location, message and number of notes, in that order. The notes follow as records of
  // the same form, so a caller that passes 1 must append one more record.
  return std::string(1, char(severity)) + location + text(message, terminator) +
         le64(numNotes);
}

/// A record of the form before the tag: the location as MLIR text.
std::string olderRecord(uint8_t severity, llvm::StringRef location,
                        llvm::StringRef message) {
  return std::string(1, char(severity)) + text(location) + text(message) +
         le64(0);
}

//===----------------------------------------------------------------------===//
// Key texts
//===----------------------------------------------------------------------===//

/// xxHash's canonical form is big-endian, high half first; the key text is
/// little-endian, low half first: the same bytes reversed.
std::string expectedDigest(llvm::StringRef bytes) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical,
                           XXH3_128bits(bytes.data(), bytes.size()));
  // The canonical form is sixteen bytes. Once reversed, its last byte supplies the first two hex
  // digits of the key text.
  std::vector<uint8_t> digest(canonical.digest, canonical.digest + 16);
  std::reverse(digest.begin(), digest.end());
  return llvm::toHex(digest, /*LowerCase=*/true);
}

TEST(TransformCacheKeyTest, KeyTextIsLowHalfFirstLittleEndianHex) {
  // Three mebibytes. XXH3 treats inputs differently by length, so an empty, a short and a long one
  // are compared.
  const std::string large(3 << 20, 'z');
  const llvm::StringRef inputs[] = {"", "abc", large};
  for (llvm::StringRef input : inputs) {
    std::string digest =
        TransformCacheKey::hashKey(RCRef<Buffer>::create(input));
    // 128 bits make 32 hex digits.
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(digest, expectedDigest(input)) << input.size() << " bytes";
  }
}

TEST_F(TransformCacheTest, PlacesOfALocationAreThoseItsWalkVisits) {
  mlir::MLIRContext *ctx = context.get();
  auto at = [&](unsigned line) -> mlir::Location {
    return mlir::FileLineColLoc::get(ctx, "a.zarn", line, 1);
  };
  auto name = [&](llvm::StringRef text, mlir::Location child) {
    return mlir::NameLoc::get(mlir::StringAttr::get(ctx, text), child);
  };
  auto fused = [&](llvm::ArrayRef<mlir::Location> parts,
                   mlir::Attribute metadata = {}) -> mlir::Location {
    // Not deduplicated, unlike the usual builder: repeats are a case too.
    return mlir::FusedLoc::get(ctx, parts, metadata);
  };
  mlir::Location a = at(1), b = at(2), c = at(3);
  mlir::Location range = mlir::FileLineColRange::get(ctx, "a.zarn", 4, 1, 5, 2);
  mlir::Location unknown = mlir::UnknownLoc::get(ctx);
  // Only the address is used, as the identity of the opaque location. What the collection has to
  // find is the fallback `b` that goes with it.
  int anchor = 0;
  mlir::Location opaque = mlir::OpaqueLoc::get(&anchor, b);
  struct Case {
    const char *name;
    mlir::Location location;
  } cases[] = {
      {"one place", a},
      {"a range", range},
      {"unknown", unknown},
      {"named", name("x", a)},
      {"named twice", name("x", name("y", b))},
      {"call site", mlir::CallSiteLoc::get(a, b)},
      {"call site of one place twice", mlir::CallSiteLoc::get(a, a)},
      {"nested call sites",
       mlir::CallSiteLoc::get(mlir::CallSiteLoc::get(a, b),
                              mlir::CallSiteLoc::get(b, c))},
      {"fused", fused({a, range, unknown, b})},
      {"fused with repeats inside",
       fused({mlir::CallSiteLoc::get(a, b), c, name("n", a), c})},
      {"fused with metadata", fused({a, b}, mlir::StringAttr::get(ctx, "m"))},
      {"fused with a location as metadata", fused({a, b}, c)},
      {"fused with a place as metadata that it holds", fused({a, b}, a)},
      {"opaque", opaque},
      {"opaque inside a call site", mlir::CallSiteLoc::get(opaque, a)},
      {"opaque and its fallback fused", fused({opaque, b, c})},
  };
  for (const Case &one : cases) {
    SCOPED_TRACE(one.name);
    // MLIR's own walk sets the expectation, filtered to plain file, line and column positions.
    // Ranges and unknown places drop out, and how repeats are treated is whatever the walk does.
    std::vector<mlir::Location> expected;
    one.location->walk([&](mlir::Location nested) {
      if (mlir::isStrictFileLineColLoc(nested))
        expected.push_back(nested);
      return mlir::WalkResult::advance();
    });
    llvm::SmallVector<mlir::FileLineColLoc> found;
    Cache::Detail::appendFileLineColLocations(one.location, found);
    // Compared as vectors, so the order of the places counts and not just which ones are there.
    EXPECT_EQ(std::vector<mlir::Location>(found.begin(), found.end()),
              expected);
  }
  // What was there before stays.
  llvm::SmallVector<mlir::FileLineColLoc> found = {
      llvm::cast<mlir::FileLineColLoc>(c)};
  Cache::Detail::appendFileLineColLocations(mlir::CallSiteLoc::get(opaque, a),
                                            found);
  // The entry that was there, then the opaque location's fallback and `a`: 1 + 2 = 3.
  EXPECT_EQ(found.size(), 3u);
  EXPECT_EQ(mlir::Location(found.front()), c);
}

TEST_F(TransformCacheTest, KeyIgnoresLocationsButNotThePipeline) {
  auto here = parse(kModule, "here.mlir");
  auto there = parse(R"mlir(
module {
  func.func @first() { return } loc("moved.mlir":40:2)
  func.func @second() { return }
  func.func @third() { return }
  func.func @fourth() { return }
})mlir",
                     "there.mlir");
  // Taken before the key is made. Writing the key must leave the operation as it was, and the
  // comparison further down checks that.
  std::string before = print(here->getOperation());
  std::atomic<int> runs{0};
  auto mark = markPipeline(runs);
  // The two modules differ in their file name and in one explicit location, and in nothing else.
  EXPECT_EQ(keyTextFor(*mark, *here), keyTextFor(*mark, *there));
  mlir::PassManager warn(context.get());
  warn.addNestedPass<mlir::func::FuncOp>(
      std::make_unique<WarnPerFunctionPass>());
  // The same module under another pipeline must not find the first pipeline's result.
  EXPECT_NE(keyTextFor(*mark, *here), keyTextFor(warn, *here));
  EXPECT_EQ(print(here->getOperation()), before) << "the key changed the op";
  // The default printout hides locations, so a second one with debug information shows that making
  // the key did not wipe them from the module.
  mlir::OpPrintingFlags withLocations;
  withLocations.enableDebugInfo();
  std::string located;
  llvm::raw_string_ostream os(located);
  here->getOperation()->print(os, withLocations);
  EXPECT_THAT(located, HasSubstr("here.mlir"));
}

TEST_F(TransformCacheTest, KeyLeavesEveryLocationAsItWas) {
  // Operations and block arguments, each located its own way.
  auto located = parse(R"mlir(
module {
  func.func @add(%a: i32 loc("a.mlir":1:9), %b: i32 loc(fused["b", "c"])) -> i32 {
    %sum = func.call @add(%a, %b) : (i32, i32) -> i32 loc("sum"("a.mlir":2:3))
    return %sum : i32 loc(unknown)
  } loc(callsite("f" at "g.mlir":4:1))
  func.func @empty() { return } loc("e.mlir":7:7)
})mlir",
                       "located.mlir");
  // The same module with every location spelled out as unknown, down to the arguments. Equal keys
  // then mean that no location of `located` reached the key.
  auto unknown = parse(R"mlir(
module {
  func.func @add(%a: i32 loc(unknown), %b: i32 loc(unknown)) -> i32 {
    %sum = func.call @add(%a, %b) : (i32, i32) -> i32 loc(unknown)
    return %sum : i32 loc(unknown)
  } loc(unknown)
  func.func @empty() { return } loc(unknown)
} loc(unknown))mlir",
                       "unknown.mlir");
  ASSERT_TRUE(located && unknown);
  // Prints with locations. The default form would look the same even if making the key had lost
  // them.
  auto printLocated = [](mlir::Operation *op) {
    std::string text;
    llvm::raw_string_ostream os(text);
    op->print(os, mlir::OpPrintingFlags().enableDebugInfo());
    return text;
  };
  std::string before = printLocated(located->getOperation());
  std::atomic<int> runs{0};
  auto mark = markPipeline(runs);
  // Making the key is the step that could disturb the locations. The printout after it is compared
  // with the one taken before.
  EXPECT_EQ(keyTextFor(*mark, *located), keyTextFor(*mark, *unknown));
  EXPECT_EQ(printLocated(located->getOperation()), before);
}

TEST_F(TransformCacheTest, KeyIgnoresTheOrderOfUses) {
  // A call's result and a block argument with three uses each; the same
  // module with each use-list reversed, as a rewrite or a read from
  // bytecode can leave it, has the same key.
  constexpr llvm::StringLiteral kUses = R"mlir(
module {
  func.func @g(%p: i32, %q: i32) -> i32 { return %p : i32 }
  func.func @f(%a: i32) -> i32 {
    %x = func.call @g(%a, %a) : (i32, i32) -> i32
    %y = func.call @g(%x, %a) : (i32, i32) -> i32
    %z = func.call @g(%x, %x) : (i32, i32) -> i32
    return %z : i32
  }
})mlir";
  auto natural = parse(kUses);
  auto reversed = parse(kUses);
  ASSERT_TRUE(natural && reversed);
  auto reverseAll = [](mlir::Operation *op) {
    // Covers results and block arguments alike, nested ones included: the three uses of %x are
    // those of a result, and those of %a belong to a block argument.
    Cache::Detail::forEachDefinedValue(op, [](mlir::Value value) {
      size_t count = std::distance(value.use_begin(), value.use_end());
      // With no use or a single one there is no order to change, as for %y and %z.
      if (count < 2)
        return;
      llvm::SmallVector<unsigned> indices;
      for (size_t i = 0; i < count; ++i)
        indices.push_back(count - 1 - i);
      // For three uses the indices are 2, 1, 0, which turns the list round.
      value.shuffleUseList(indices);
    });
  };
  reverseAll(*reversed);
  std::string before = print(reversed->getOperation());
  std::atomic<int> runs{0};
  auto mark = markPipeline(runs);
  EXPECT_EQ(keyTextFor(*mark, *natural), keyTextFor(*mark, *reversed));
  // The key ignores the order of uses, and making it must not change what the module prints
  // either.
  EXPECT_EQ(print(reversed->getOperation()), before);
}

//===----------------------------------------------------------------------===//
// Hits and misses
//===----------------------------------------------------------------------===//

TEST_F(TransformCacheTest, HitReplaysTheIRAndTheDiagnosticsWithoutRunning) {
  ScopedTempDir dir("transform-hit");
  RCRef<TransformBlobCache> cache = diskCache(dir.path());
  std::atomic<int> runs{0};
  // One hook is expected when the passes run and the other when a stored result is applied, so the
  // two counts together tell which way each call went.
  int beforeRuns = 0, beforeApplies = 0;
  auto countRun = [&](mlir::Operation *) { ++beforeRuns; };
  auto countApply = [&](mlir::Operation *) { ++beforeApplies; };

  auto first = parse(kModule);
  auto pm = markPipeline(runs);
  ASSERT_TRUE(runCached(*first, cache, *pm, countRun, countApply));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE((*first)->hasAttr("test.marked"));
  std::vector<Seen> firstSeen = takeSeen();
  ASSERT_EQ(firstSeen.size(), 1u);
  EXPECT_EQ(firstSeen[0].message, "module marked");
  EXPECT_EQ(firstSeen[0].location, "loc(\"input.mlir\":2:1)");
  EXPECT_THAT(firstSeen[0].notes,
              ElementsAre("loc(\"reason\"(\"note.mlir\":7:3))",
                          "because it was asked"));

  // The same module again, in this process and in a new one.
  for (bool newProcess : {false, true}) {
    SCOPED_TRACE(newProcess ? "from disk" : "from memory");
    // The copy refers to the cache that has just been filled. The other branch builds a new one
    // over the same folder, so that hit has to come from the entry on disk.
    RCRef<TransformBlobCache> again =
        newProcess ? diskCache(dir.path()) : cache.copy();
    auto second = parse(kModule);
    auto freshPm = markPipeline(runs);
    ASSERT_TRUE(runCached(*second, again, *freshPm, countRun, countApply));
    EXPECT_EQ(runs.load(), 1) << "the pass ran again";
    EXPECT_EQ(print(*second), print(*first));
    // Severity, text, location and notes all have to match those of the real run, not just the
    // message.
    EXPECT_EQ(takeSeen(), firstSeen);
  }
  EXPECT_EQ(beforeRuns, 1);
  // One for each of the two hits. The first call applied nothing, and neither hit counted as a
  // run.
  EXPECT_EQ(beforeApplies, 2);
}

TEST_F(TransformCacheTest, ReplayedLocationsAreTheRunsOwn) {
  mlir::MLIRContext *ctx = context.get();
  auto file = [&](llvm::StringRef name, unsigned line, unsigned column) {
    return mlir::Location(mlir::FileLineColLoc::get(ctx, name, line, column));
  };
  auto name = [&](llvm::StringRef text, mlir::Location child) {
    return mlir::Location(
        mlir::NameLoc::get(mlir::StringAttr::get(ctx, text), child));
  };
  auto unknown = mlir::Location(mlir::UnknownLoc::get(ctx));
  // Each step wraps the location before it in another call site, so the last one is 20 levels
  // deep. A stored location 300 levels deep is refused in a later test.
  std::vector<mlir::Location> nested = {file("n.zarn", 1, 1)};
  for (int i = 0; i < 20; ++i)
    nested.push_back(mlir::CallSiteLoc::get(nested.back(), file("c", i, 1)));

  struct Case {
    const char *name;
    mlir::Location location;
    /// How the replay prints it; empty when the same as the run's.
    std::string replayed;
  } cases[] = {
      {"unknown", unknown, ""},
      {"file, line, column", file("a \"quoted\" file.zarn", 4294967295u, 7),
       ""},
      {"name", name("callee", file("b.zarn", 2, 3)), ""},
      {"name without a child", name("bare", unknown), ""},
      {"call site", mlir::CallSiteLoc::get(name("f", unknown), file("c", 1, 2)),
       ""},
      {"fused", mlir::FusedLoc::get(ctx, {file("d", 1, 1), file("e", 2, 2)}),
       ""},
      {"deep call sites", nested.back(), ""},
      {"range on one line",
       mlir::FileLineColRange::get(mlir::StringAttr::get(ctx, "h"), 1, 2, 5),
       ""},
      {"range over lines",
       mlir::FileLineColRange::get(mlir::StringAttr::get(ctx, "h"), 1, 2, 3, 4),
       ""},
      // Debug information fuses a scope into every location: the places are
      // what a diagnostic is shown at, and they are kept.
      {"fused with metadata",
       mlir::FusedLoc::get({file("f", 1, 1), file("g", 2, 2)},
                           mlir::StringAttr::get(ctx, "meta"), ctx),
       "loc(fused[\"f\":1:1, \"g\":2:2])"},
      {"fused range with metadata",
       mlir::FusedLoc::get(ctx,
                           {mlir::FileLineColRange::get(
                               mlir::StringAttr::get(ctx, "i"), 7, 3, 9)},
                           mlir::UnitAttr::get(ctx)),
       "loc(fused[\"i\":7:3 to :9])"},
      // The rest is kept as its text.
      {"line alone",
       mlir::FileLineColRange::get(mlir::StringAttr::get(ctx, "j"), 5),
       "loc(\"loc(\\22j\\22:5:0)\")"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The pipeline's text is the same for every case: each has its own cache.
    RCRef<TransformBlobCache> cache = memoryCache();
    auto pipeline = [&] {
      auto pm = std::make_unique<mlir::PassManager>(ctx);
      // The location is held by the pass, not by the module. It thus has no counterpart in the
      // module at hand, and the replay has to reproduce it from the stored record alone.
      pm->addPass(std::make_unique<WarnAtLocationsPass>(
          std::vector<mlir::Location>{c.location}));
      return pm;
    };
    auto first = parse(kModule);
    auto pm = pipeline();
    ASSERT_TRUE(runCached(*first, cache, *pm));
    std::vector<Seen> run = takeSeen();
    ASSERT_EQ(run.size(), 1u);
    // Recording must not change what the user is shown during the run itself, even for a location
    // that is stored in a simpler form.
    EXPECT_EQ(run[0].location, printLocation(c.location));

    auto second = parse(kModule);
    auto freshPm = pipeline();
    ASSERT_TRUE(runCached(*second, cache, *freshPm));
    std::vector<Seen> replay = takeSeen();
    ASSERT_EQ(replay.size(), 1u);
    // An empty `replayed` stands for the same text as in the run. Only the cases whose stored form
    // differs spell out another one.
    EXPECT_EQ(replay[0].location,
              c.replayed.empty() ? run[0].location : c.replayed);
    EXPECT_EQ(replay[0].message, "here");
  }
}

TEST_F(TransformCacheTest, HitMovesTheRunToThePlacesAtHand) {
  // The same functions at other lines (an edit above them) and in another
  // file (a repeated cell): the stored run is the same, its places are
  // those of the module at hand.
  const std::string moved = "\n\n\n" + std::string(kModule);
  // What a run shows and keeps, function by function.
  auto observe = [&](mlir::ModuleOp module) {
    std::vector<std::string> shown;
    for (const Seen &seen : takeSeen())
      shown.push_back(seen.message + " " + seen.location);
    // Sorting the warnings keeps the comparison free of the order in which they came. The entries
    // appended below stay in the order of the functions.
    std::sort(shown.begin(), shown.end());
    for (auto function : module.getOps<mlir::func::FuncOp>())
      shown.push_back(function.getSymName().str() + " " +
                      printLocation(function.getLoc()) + " " +
                      printLocation(mlir::cast<mlir::LocationAttr>(
                          function->getAttr("test.site"))));
    return shown;
  };
  struct Case {
    const char *name;
    const char *text;
    const char *file;
  } cases[] = {{"lines moved", moved.c_str(), "input.mlir"},
               {"another file", kModule, "other.mlir"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RCRef<TransformBlobCache> cache = memoryCache();
    auto stored = parse(kModule);
    auto pm = placePipeline();
    std::string storedKey = keyTextFor(*pm, *stored);
    ASSERT_TRUE(runCached(*stored, cache, *pm));
    // Drops the stored run's warnings, so that the next call of `observe` sees only those of the
    // fresh run.
    takeSeen();

    // What a run of its own on the module at hand shows and keeps.
    auto fresh = parse(c.text, c.file);
    auto freshPm = placePipeline();
    // Runs the passes directly, without the cache, to learn what a transformation computed on this
    // very module gives.
    ASSERT_TRUE(mlir::succeeded(freshPm->run(*fresh)));
    std::vector<std::string> expected = observe(*fresh);

    auto hit = parse(c.text, c.file);
    // Without this the test could prove nothing: with another key the transformation would simply
    // run again and trivially give the expected places.
    ASSERT_EQ(keyTextFor(*pm, *hit), storedKey);
    auto hitPm = placePipeline();
    ASSERT_TRUE(runCached(*hit, cache, *hitPm));
    // Covers the warnings, the functions' own locations and the call sites the pass kept in
    // attributes. All three must have moved.
    EXPECT_EQ(observe(*hit), expected);
  }
}

TEST_F(TransformCacheTest, APlaceThatBecameTwoBecomesUnknown) {
  // Two functions at one place when the run was stored, at two places
  // now: the stored run cannot tell which of its places is which.
  const char *const joined = R"mlir(
module {
  func.func @first() { return } loc("a.zarn":1:1)
  func.func @second() { return } loc("a.zarn":1:1)
}
)mlir";
  const char *const apart = R"mlir(
module {
  func.func @first() { return } loc("a.zarn":1:1)
  func.func @second() { return } loc("a.zarn":2:1)
}
)mlir";
  RCRef<TransformBlobCache> cache = memoryCache();
  auto stored = parse(joined);
  auto pm = placePipeline();
  ASSERT_TRUE(runCached(*stored, cache, *pm));
  takeSeen();
  auto hit = parse(apart);
  auto hitPm = placePipeline();
  ASSERT_TRUE(runCached(*hit, cache, *hitPm));
  std::vector<Seen> shown = takeSeen();
  ASSERT_EQ(shown.size(), 2u);
  // The stored run knew one place, a.zarn:1:1, and the module at hand offers 1:1 and 2:1 for it.
  // Unknown is shown instead of a place that may be the wrong one.
  for (const Seen &seen : shown)
    EXPECT_EQ(seen.location, "loc(unknown)");
  // Only the caller part is lost. The position in "lib.zarn" was made by the pass and never came
  // from the module, so it stays as it was stored.
  for (auto function : hit->getOps<mlir::func::FuncOp>())
    EXPECT_EQ(printLocation(mlir::cast<mlir::LocationAttr>(
                  function->getAttr("test.site"))),
              "loc(callsite(\"lib.zarn\":9:2 at unknown))");
}

TEST_F(TransformCacheTest, StoredValueIsBytecodeRecordsAndLength) {
  RCRef<TransformBlobCache> cache = memoryCache();
  std::atomic<int> runs{0};
  // A pipeline without passes still stores a value, here one without any diagnostic record.
  mlir::PassManager quiet(context.get());
  auto warning = markPipeline(runs);
  struct Case {
    mlir::PassManager *pm;
    uint64_t count;
  } cases[] = {{&quiet, 0}, {warning.get(), 1}};
  for (const Case &c : cases) {
    auto module = parse(kModule);
    std::string keyText = keyTextFor(*c.pm, *module);
    ASSERT_TRUE(runCached(*module, cache, *c.pm));
    ErrorOr<OptionalBuffer> stored = cache->getBackend()->findSync(keyText);
    ASSERT_TRUE(stored && stored->has_value());
    llvm::StringRef value = (**stored)->getBuffer();
    // The smallest frame around the bytecode: eight bytes of tag, eight for the number of records
    // and eight for the length at the very end.
    ASSERT_GE(value.size(), 24u);
    // The value is read from its end: the last eight bytes tell how long the bytecode at the front
    // is, and the records begin right behind it.
    uint64_t length = llvm::support::endian::read64le(value.end() - 8);
    ASSERT_LE(length, value.size() - 24);
    // The magic bytes with which every MLIR bytecode file starts.
    EXPECT_TRUE(value.starts_with("ML\xefR")) << "not bytecode";
    EXPECT_EQ(value.substr(length, 8), kRecordsTag);
    EXPECT_EQ(llvm::support::endian::read64le(value.data() + length + 8),
              c.count);
    // With no records in between, the places follow the count directly: 8 bytes of tag and 8 of
    // count behind the bytecode.
    if (c.count == 0)
      EXPECT_EQ(value.substr(length + 16, 8), kPlacesTag);
  }
  takeSeen();
}

TEST_F(TransformCacheTest, PlacesNameEachFileOnce) {
  // A long function: one op per line of one file. The stored value names
  // the file in the bytecode and once in the places, which take a few bytes
  // per op, and a hit still moves the run to the places at hand.
  const char *file = "a-file-whose-name-is-long-enough-to-count.zarn";
  std::string text = "\"test.f\"() ({\n";
  constexpr unsigned kOps = 2000;
  for (unsigned i = 0; i < kOps; ++i)
    text += "  \"test.op\"() : () -> ()\n";
  text += "}) : () -> ()\n";
  RCRef<TransformBlobCache> cache = memoryCache();
  // Anchored on "any", so the manager accepts an operation of whatever name. It holds no passes,
  // so the stored value has no diagnostic records.
  mlir::PassManager pm(context.get(), "any");
  auto module = parse(text, file);
  std::string keyText = keyTextFor(pm, *module);
  ASSERT_TRUE(runCached(*module, cache, pm));
  ErrorOr<OptionalBuffer> stored = cache->getBackend()->findSync(keyText);
  ASSERT_TRUE(stored && stored->has_value());
  llvm::StringRef value = (**stored)->getBuffer();
  uint64_t length = llvm::support::endian::read64le(value.end() - 8);
  // Cuts off the bytecode, the records' tag and their zero count in front, and the length at the
  // end. What is left is the section of places.
  llvm::StringRef places = value.drop_front(length + 16).drop_back(8);
  ASSERT_TRUE(places.starts_with(kPlacesTag));
  EXPECT_EQ(places.count(file), 1u);
  // Fewer than 16000 bytes for 2000 operations. Repeating the 46-character file name for each
  // would take many times that.
  EXPECT_LT(places.size(), 8 * kOps);

  // Two lines more above it: the hit takes the places at hand.
  auto moved = parse("\n\n" + text, file);
  ASSERT_EQ(keyTextFor(pm, *moved), keyText);
  ASSERT_TRUE(runCached(*moved, cache, pm));
  // Down from the module through "test.f" into its only block, to the last operation there.
  mlir::Operation &last = moved->getBody()->front().getRegion(0).front().back();
  EXPECT_EQ(printLocation(last.getLoc()),
            printLocation(
                mlir::FileLineColLoc::get(context.get(), file, kOps + 3, 3)));
}

TEST_F(TransformCacheTest, OnlyTheRunsOwnDiagnosticsAreRecorded) {
  RCRef<TransformBlobCache> cache = memoryCache();
  std::atomic<int> runs{0};
  auto first = parse(kModule);
  auto pm = markPipeline(runs, /*alsoFromAnotherThread=*/true);
  ASSERT_TRUE(runCached(*first, cache, *pm));
  std::vector<Seen> firstSeen = takeSeen();
  // Both warnings reach the user during the run. Which of them is stored shows only in the replay.
  ASSERT_EQ(firstSeen.size(), 2u);
  EXPECT_EQ(firstSeen[0].message, "from another thread");
  EXPECT_EQ(firstSeen[1].message, "module marked");

  auto second = parse(kModule);
  auto freshPm = markPipeline(runs, /*alsoFromAnotherThread=*/true);
  ASSERT_TRUE(runCached(*second, cache, *freshPm));
  EXPECT_EQ(runs.load(), 1);
  // The hit repeats the pass's own warning, and the one from the other thread is gone although the
  // same handler saw it. The unchanged run count rules out a second run.
  EXPECT_THAT(takeSeen(), ElementsAre(firstSeen[1]));
}

TEST_F(TransformCacheTest, ConcurrentRunsOnOneContextRecordOnlyTheirOwnStress) {
  RCRef<TransformBlobCache> cache = memoryCache();
  constexpr int kModules = 8;
  auto moduleText = [](int id) {
    return "module attributes {test.id = " + std::to_string(id) + "} {}";
  };
  // The first round finds an empty cache and computes, the second finds all eight values. Both
  // must show the same number of warnings.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "runs" : "hits");
    // Modules and pipelines are kept in vectors declared before the results, as the
    // transformations refer to them until they have been awaited.
    std::vector<mlir::OwningOpRef<mlir::ModuleOp>> modules;
    std::vector<std::unique_ptr<mlir::PassManager>> pipelines;
    std::vector<AnyAsyncValueRef> results;
    for (int id = 0; id < kModules; ++id) {
      modules.push_back(parse(moduleText(id)));
      pipelines.push_back(std::make_unique<mlir::PassManager>(context.get()));
      pipelines.back()->addPass(std::make_unique<NamedWarningsPass>());
    }
    // All started before any is awaited, so that they run side by side.
    for (int id = 0; id < kModules; ++id)
      results.push_back(cachedTransform(*modules[id], cache.copy(),
                                        device->getReadyChain().copy(),
                                        *pipelines[id]));
    for (AnyAsyncValueRef &result : results) {
      await(result);
      EXPECT_TRUE(result.isValueAvailable());
    }
    // 8 modules with 20 warnings each make 160. A run that had also recorded a neighbour's
    // warnings would replay more than that in the second round.
    EXPECT_EQ(takeSeen().size(),
              size_t(kModules * NamedWarningsPass::kWarnings));
  }
  // Each stored value replays exactly its own module's warnings.
  for (int id = 0; id < kModules; ++id) {
    auto module = parse(moduleText(id));
    mlir::PassManager pm(context.get());
    pm.addPass(std::make_unique<NamedWarningsPass>());
    ASSERT_TRUE(runCached(*module, cache, pm));
    std::vector<Seen> replayed = takeSeen();
    ASSERT_EQ(replayed.size(), size_t(NamedWarningsPass::kWarnings));
    // Checks the text and the order: for each module its own number and the warnings 0 to 19 in
    // turn, however the runs were mixed.
    for (int i = 0; i < NamedWarningsPass::kWarnings; ++i)
      EXPECT_EQ(replayed[i].message, "module " + std::to_string(id) +
                                         " warning " + std::to_string(i));
  }
}

TEST_F(TransformCacheTest, DiagnosticsOfParallelPassesAreRecordedInOrder) {
  // On a single thread the order would come by itself, and the test would show nothing.
  ASSERT_TRUE(context->isMultithreadingEnabled());
  RCRef<TransformBlobCache> cache = memoryCache();
  auto pipeline = [&] {
    auto pm = std::make_unique<mlir::PassManager>(context.get());
    pm->addNestedPass<mlir::func::FuncOp>(
        std::make_unique<WarnPerFunctionPass>());
    return pm;
  };
  auto first = parse(kModule);
  auto pm = pipeline();
  ASSERT_TRUE(runCached(*first, cache, *pm));
  std::vector<Seen> firstSeen = takeSeen();
  std::vector<std::string> messages;
  for (const Seen &entry : firstSeen)
    messages.push_back(entry.message);
  // The order of the functions in the module, not that in which the threads got to them.
  EXPECT_THAT(messages, ElementsAre("in @first", "in @second", "in @third",
                                    "in @fourth"));

  auto second = parse(kModule);
  auto freshPm = pipeline();
  ASSERT_TRUE(runCached(*second, cache, *freshPm));
  EXPECT_EQ(takeSeen(), firstSeen);
}

TEST_F(TransformCacheTest, FailedRunFailsAndStoresNothing) {
  RCRef<TransformBlobCache> cache = memoryCache();
  mlir::PassManager pm(context.get());
  pm.addPass(std::make_unique<FailingPass>());
  auto module = parse(kModule);
  // Made before the run, while the module is still the input that the key describes.
  std::string keyText = keyTextFor(pm, *module);
  // Called directly because runCached would report the expected error as a test failure.
  AnyAsyncValueRef result = cachedTransform(*module, cache.copy(),
                                            device->getReadyChain().copy(), pm);
  EXPECT_EQ(awaitError(result), "compilation failed");
  // Asks the backend itself, under the key the run would have used, so a stored failure could not
  // go unnoticed.
  ErrorOr<bool> stored = cache->getBackend()->containsSync(keyText);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(*stored);
  std::vector<Seen> shown = takeSeen();
  ASSERT_EQ(shown.size(), 1u) << "the run's own error is shown as usual";
  EXPECT_EQ(shown[0].message, "cannot do this");
}

TEST_F(TransformCacheTest, DependencyInErrorDelaysButDoesNotFail) {
  RCRef<TransformBlobCache> cache = memoryCache();
  std::atomic<int> runs{0};
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto module = parse(kModule);
    auto pm = markPipeline(runs);
    // A dependency that has already failed when the transformation is asked for.
    AnyAsyncValueRef failed = AnyAsyncValueRef::createError(
        device->getCompactPtr(), Korvo::UnknownLocationDecoder::getDiagnostic(
                                     Error("the step before failed")));
    AnyAsyncValueRef result =
        cachedTransform(*module, cache.copy(), std::move(failed), *pm);
    await(result);
    EXPECT_TRUE(result.isValueAvailable()) << "attempt " << attempt;
    EXPECT_TRUE((*module)->hasAttr("test.marked"));
  }
  // The first attempt ran and the second was a hit. A failed dependency thus keeps a result
  // neither from being stored nor from being replayed.
  EXPECT_EQ(runs.load(), 1);
  takeSeen();
}

TEST_F(TransformCacheTest, StoredRegionsReplaceOnlyTheirCounterparts) {
  RCRef<TransformBlobCache> cache = memoryCache();
  // The transformed operation is a "test.two" and not a module, so the manager must not insist on
  // a module.
  mlir::PassManager pm(context.get(), "any");
  auto target = parse(R"mlir(
"test.two"() ({ "test.a"() : () -> () }, { "test.b"() : () -> () })
    {old} : () -> ()
)mlir");
  auto storedModule = parse(
      R"mlir("test.one"() ({ "test.c"() : () -> () }) {new} : () -> ())mlir");
  ASSERT_TRUE(target && storedModule);
  mlir::Operation *op = &target->getBody()->front();
  std::string value;
  llvm::raw_string_ostream os(value);
  // Writes the inner operation alone, since a stored value describes the operation that is
  // transformed and not the module around it.
  ASSERT_TRUE(mlir::succeeded(
      mlir::writeBytecodeToFile(&storedModule->getBody()->front(), os)));
  uint64_t length = value.size();
  // A complete value put together by hand: bytecode, the tag with zero records, the section of a
  // module without places and the length. The length is taken before anything is appended.
  value += kRecordsTag + le64(0) + kNoPlaces + le64(length);
  // Stored under the key of `target`'s operation, although the bytecode holds a different one.
  // This gives a hit whose shape does not match the operation at hand.
  ASSERT_TRUE(
      cache->getBackend()->insertSync(keyTextFor(pm, op), makeBuffer(value)));

  AnyAsyncValueRef result =
      cachedTransform(op, cache.copy(), device->getReadyChain().copy(), pm);
  await(result);
  ASSERT_TRUE(result.isValueAvailable());
  // The operation keeps its identity: its name stays "test.two" although the stored one is called
  // "test.one".
  EXPECT_EQ(op->getName().getStringRef(), "test.two");
  EXPECT_EQ(op->getRegion(0).front().front().getName().getStringRef(),
            "test.c");
  // The stored operation has a single region, so the second one here has no counterpart and is
  // left alone.
  EXPECT_EQ(op->getRegion(1).front().front().getName().getStringRef(),
            "test.b");
  EXPECT_TRUE(op->hasAttr("new"));
  // The attributes are replaced as a whole and not merged, so `old` is gone.
  EXPECT_FALSE(op->hasAttr("old"));
}

//===----------------------------------------------------------------------===//
// Cache problems never fail the transformation
//===----------------------------------------------------------------------===//

TEST_F(TransformCacheTest, UnusableStoredValueIsRecomputedAndReplaced) {
  // A good value to damage.
  std::atomic<int> runs{0};
  // A cache of its own for the good value. Each case below starts from another, empty one that
  // holds only its damaged value.
  RCRef<TransformBlobCache> source = memoryCache();
  auto module = parse(kModule);
  auto pm = markPipeline(runs);
  std::string keyText = keyTextFor(*pm, *module);
  ASSERT_TRUE(runCached(*module, source, *pm));
  std::vector<Seen> expected = takeSeen();
  ErrorOr<OptionalBuffer> good = source->getBackend()->findSync(keyText);
  ASSERT_TRUE(good && good->has_value());
  std::string value = (**good)->getBuffer().str();
  uint64_t length =
      llvm::support::endian::read64le(value.data() + value.size() - 8);
  std::string bytecode = value.substr(0, length);
  const std::string location = fileLocation("x.mlir", 1, 2);
  // Keeps the bytecode and the length intact and swaps what follows the bytecode, so a case that
  // uses this is damaged only behind the bytecode.
  auto withRecords = [&](const std::string &records) {
    return bytecode + kRecordsTag + records + le64(length);
  };
  // Starts from a single byte and wraps it in 300 names, all with valid texts, so the depth is the
  // only thing unusual about it.
  std::string deepLocation(1, '\0');
  for (int i = 0; i < 300; ++i)
    deepLocation = nameLocation("n", deepLocation);

  // `value` is the whole stored value. Each case breaks it at another step of reading: the length
  // at the end, the tag, the counts, the fields of a record or the bytecode itself.
  struct Case {
    const char *name;
    std::string value;
  } cases[] = {
      {"empty", ""},
      {"shorter than its length", value.substr(0, 7)},
      {"length beyond the value",
       value.substr(0, value.size() - 8) + le64(value.size())},
      {"older form", bytecode + le64(0) + le64(length)},
      // MLIR's attribute parser crashes on this text; it is never parsed.
      {"older form with a text MLIR's parser does not survive",
       bytecode + le64(1) + olderRecord(1, "array<index:1>", "m") +
           le64(length)},
      {"tag cut short", bytecode + kRecordsTag.substr(0, 5) + le64(length)},
      {"huge count", withRecords(le64(uint64_t(1) << 63))},
      {"record cut short", withRecords(le64(1) + "\x01")},
      {"text longer than the value",
       withRecords(le64(1) + "\x01\x01" + le64(~uint64_t(0)))},
      {"missing zero after a text",
       withRecords(le64(1) + record(1, location, "m", 0, 'x'))},
      {"unknown location kind",
       withRecords(le64(1) + record(1, "\x09", "m", 0))},
      {"line beyond 32 bits",
       withRecords(le64(1) +
                   record(1, fileLocation("x", uint64_t(1) << 32, 1), "m", 0))},
      {"location nested too deeply",
       withRecords(le64(1) + record(1, deepLocation, "m", 0))},
      {"huge fused count",
       withRecords(le64(1) +
                   record(1, "\x04" + le64(uint64_t(1) << 62), "m", 0))},
      {"unknown severity", withRecords(le64(1) + record(9, location, "m", 0))},
      {"note with notes",
       withRecords(le64(1) + record(1, location, "m", 1) +
                   record(0, location, "n", 1) + record(0, location, "o", 0))},
      {"bytes after the records", withRecords(le64(0) + "junk")},
      {"bytecode that does not read",
       "not bytecode at all" + kRecordsTag + le64(0) + le64(19)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RCRef<TransformBlobCache> cache = memoryCache();
    // Planted under the key the transformation will look up, so that it finds the bad value
    // instead of missing.
    ASSERT_TRUE(cache->getBackend()->insertSync(keyText, makeBuffer(c.value)));
    int runsBefore = runs.load();
    auto fresh = parse(kModule);
    auto freshPm = markPipeline(runs);
    ASSERT_TRUE(runCached(*fresh, cache, *freshPm));
    EXPECT_EQ(runs.load(), runsBefore + 1);
    EXPECT_TRUE((*fresh)->hasAttr("test.marked"));
    // Some of these values begin with records that could be read. None of them may reach the user
    // before the whole value has been accepted, as they would then show up next to those of the
    // new run.
    EXPECT_EQ(takeSeen(), expected) << "nothing of the bad value is shown";

    // The good value took its place.
    auto again = parse(kModule);
    auto againPm = markPipeline(runs);
    ASSERT_TRUE(runCached(*again, cache, *againPm));
    // The count stands still on the second call. That call was a hit, which the bad value could
    // not have given.
    EXPECT_EQ(runs.load(), runsBefore + 1);
    EXPECT_EQ(takeSeen(), expected);
  }
}

TEST_F(TransformCacheTest, EveryCutAndDamagedByteOfTheRecordsIsSafe) {
  std::atomic<int> runs{0};
  RCRef<TransformBlobCache> source = memoryCache();
  auto module = parse(kModule);
  auto pm = markPipeline(runs);
  std::string keyText = keyTextFor(*pm, *module);
  ASSERT_TRUE(runCached(*module, source, *pm));
  std::string printedRun = print(*module);
  takeSeen();
  ErrorOr<OptionalBuffer> good = source->getBackend()->findSync(keyText);
  ASSERT_TRUE(good && good->has_value());
  std::string value = (**good)->getBuffer().str();
  uint64_t length =
      llvm::support::endian::read64le(value.data() + value.size() - 8);
  // Everything between the bytecode and the final length, so the places are cut and damaged along
  // with the diagnostic records.
  std::string records = value.substr(length, value.size() - 8 - length);

  // Each damaged value is either recomputed or replays a module equal to the
  // run's; the cache never fails the transformation.
  auto expectSafe = [&](const std::string &damaged, const std::string &what) {
    RCRef<TransformBlobCache> cache = memoryCache();
    ASSERT_TRUE(cache->getBackend()->insertSync(keyText, makeBuffer(damaged)));
    auto fresh = parse(kModule);
    auto freshPm = markPipeline(runs);
    ASSERT_TRUE(runCached(*fresh, cache, *freshPm)) << what;
    // Printed without locations: a damaged byte may shift a place, but the module itself must be
    // the one the run produced.
    EXPECT_EQ(print(*fresh), printedRun) << what;
    // The diagnostics are not compared, since a changed letter in a message can leave a value that
    // still reads well.
    takeSeen();
  };
  // Covers every proper beginning, the empty one included. The length behind it stays correct, so
  // the cut itself has to be noticed, and each one must lead to exactly one new run.
  for (size_t size = 0; size < records.size(); ++size) {
    int runsBefore = runs.load();
    expectSafe(value.substr(0, length) + records.substr(0, size) + le64(length),
               "records cut to " + std::to_string(size));
    EXPECT_EQ(runs.load(), runsBefore + 1) << "cut to " << size;
  }
  for (size_t at = 0; at < records.size(); ++at)
    for (uint8_t bit : {0x01, 0x80}) {
      std::string damaged = value;
      // Changes a single bit, the lowest or the highest, of one byte in an otherwise good value.
      // Unlike the cuts, this may still give a readable value, so the number of runs is not
      // checked here.
      damaged[length + at] ^= bit;
      expectSafe(damaged, "byte " + std::to_string(at) + " of the records");
    }
}

TEST_F(TransformCacheTest, DamagedEntryFileIsRecomputedAndRewritten) {
  ScopedTempDir dir("transform-damaged");
  std::atomic<int> runs{0};
  auto module = parse(kModule);
  auto pm = markPipeline(runs);
  std::string keyText = keyTextFor(*pm, *module);
  ASSERT_TRUE(runCached(*module, diskCache(dir.path()), *pm));
  // An entry's file lies in the version folder, and its name is the key text in the URL-safe form
  // of Base64.
  std::string path = dir.at("1.0.0-test/" + encodeURLSafeBase64(keyText));
  std::optional<std::string> entry = readWholeFile(path);
  ASSERT_TRUE(entry);
  std::string damaged = *entry;
  // Flips one bit in the middle of the file. Its size stays the same, so only a check of the
  // contents can notice it.
  damaged[damaged.size() / 2] ^= 0x20;
  dir.write("1.0.0-test/" + encodeURLSafeBase64(keyText), damaged);

  auto second = parse(kModule);
  auto secondPm = markPipeline(runs);
  ASSERT_TRUE(runCached(*second, diskCache(dir.path()), *secondPm));
  EXPECT_EQ(runs.load(), 2);
  // The new entry equals the first one byte for byte, so computing the same transformation again
  // gives the same stored value.
  EXPECT_EQ(readWholeFile(path), entry) << "the entry was not rewritten";

  auto third = parse(kModule);
  auto thirdPm = markPipeline(runs);
  // Another new cache over the folder. The rewritten file alone has to provide this hit.
  ASSERT_TRUE(runCached(*third, diskCache(dir.path()), *thirdPm));
  EXPECT_EQ(runs.load(), 2);
  takeSeen();
}

TEST_F(TransformCacheTest, IntactEntryWithUnusableValueIsReplaced) {
  ScopedTempDir dir("transform-unusable");
  std::atomic<int> runs{0};
  auto module = parse(kModule);
  auto pm = markPipeline(runs);
  std::string keyText = keyTextFor(*pm, *module);
  ASSERT_TRUE(runCached(*module, diskCache(dir.path()), *pm));
  std::vector<Seen> expected = takeSeen();
  std::string path = dir.at("1.0.0-test/" + encodeURLSafeBase64(keyText));
  std::optional<std::string> good = readWholeFile(path);
  ASSERT_TRUE(good);

  // An entry file that reads back intact but holds a value that cannot be
  // applied.
  fs::remove(path);
  // Stored through the backend, so the file is well formed around a useless value. The damage
  // shows only when the value is applied, not when the file is read.
  ASSERT_TRUE(diskCache(dir.path())
                  ->getBackend()
                  ->insertSync(keyText, makeBuffer("short")));
  std::optional<std::string> unusable = readWholeFile(path);
  ASSERT_TRUE(unusable);
  ASSERT_NE(unusable, good);

  auto second = parse(kModule);
  auto secondPm = markPipeline(runs);
  ASSERT_TRUE(runCached(*second, diskCache(dir.path()), *secondPm));
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(takeSeen(), expected);
  // Finding an entry is no reason to keep it: after the new run the file has to hold the good
  // value again.
  EXPECT_EQ(readWholeFile(path), good) << "the unusable entry was kept";

  // A new process finds the new value and applies it without running.
  ErrorOr<OptionalBuffer> found =
      diskCache(dir.path())->getBackend()->findSync(keyText);
  ASSERT_TRUE(found && found->has_value());
  // The file is the stored value followed by 16 further bytes, which are left out of the
  // comparison.
  EXPECT_EQ((**found)->getBuffer(), llvm::StringRef(*good).drop_back(16));
  auto third = parse(kModule);
  auto thirdPm = markPipeline(runs);
  ASSERT_TRUE(runCached(*third, diskCache(dir.path()), *thirdPm));
  EXPECT_EQ(runs.load(), 2);
  EXPECT_TRUE((*third)->hasAttr("test.marked"));
  EXPECT_EQ(takeSeen(), expected);
}

/// Fails every lookup and every store.
class BrokenBackend final : public BlobCacheBackend {
public:
  // Storing fails with another message than looking up, so a test can tell from the text which of
  // the two errors was reported.
  ErrorOrSuccess insertSyncImpl(llvm::StringRef, RCRef<Buffer>) override {
    return Error("no space left on device");
  }
  ErrorOr<bool> containsSyncImpl(llvm::StringRef) override {
    return Error("permission denied");
  }
  ErrorOr<OptionalBuffer> findSyncImpl(llvm::StringRef) override {
    return Error("permission denied");
  }
};

TEST_F(TransformCacheTest, FailingLookupsAndStoresKeepTheComputedResult) {
  // `take` adopts the new object, so the cache holds the only reference to it.
  auto cache = RCRef<TransformBlobCache>::create(
      RCRef<BlobCacheBackend>::take(new BrokenBackend));
  std::atomic<int> runs{0};
  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto module = parse(kModule);
    auto pm = markPipeline(runs);
    ASSERT_TRUE(runCached(*module, cache, *pm));
    // Each attempt computes again: the failed lookup counts as a miss, and the first attempt could
    // leave nothing behind for the second.
    EXPECT_EQ(runs.load(), attempt);
    EXPECT_TRUE((*module)->hasAttr("test.marked"));
    EXPECT_EQ(takeSeen().size(), 1u);
  }
}

/// Cache logging is decided once per process, on first use, which setting up
/// the device already makes: it must be switched on before.
class TransformCacheLogTest : public TransformCacheTest {
protected:
  void SetUp() override {
    // Set before the base class builds the device, as the setting would no longer be read after
    // that.
    environment.set("VANTREL_ENABLE_CACHE_LOGGING", "1");
    TransformCacheTest::SetUp();
  }
  ScopedEnvironment environment;
};

TEST_F(TransformCacheLogTest, FailedStoreIsLogged) {
  ScopedTempDir dir("transform-store-log");
  // The version folder cannot be made: a file has its name.
  dir.write("1.0.0-test", "in the way");
  // The body runs in a child process. It exits with 0 only if the transformation still succeeded
  // and marked the module, so the exit code checks the result and the error output checks the log
  // line.
  EXPECT_EXIT(
      {
        std::atomic<int> runs{0};
        auto module = parse(kModule);
        auto pm = markPipeline(runs);
        bool ok = runCached(*module, diskCache(dir.path()), *pm) &&
                  (*module)->hasAttr("test.marked");
        llvm::errs().flush();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      HasSubstr("[vantrel-cache][fs] cachedTransform: store failed, keeping "
                "the computed result: "));
}

TEST_F(TransformCacheLogTest, UnusableStoredValueIsLogged) {
  std::string bytecode;
  {
    auto module = parse(kModule);
    llvm::raw_string_ostream os(bytecode);
    // The module is written as parsed, without running any pass. That is enough here, because
    // these values are refused before their bytecode is applied.
    ASSERT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(*module, os)));
  }
  struct Case {
    const char *name;
    std::string value;
    // The reason that follows the fixed beginning of the log line, up to the line's end.
    const char *logged;
  } cases[] = {
      {"short", "short", "cached value is too short to hold its length"},
      {"older form",
       bytecode + le64(1) + olderRecord(1, "array<index:1>", "m") +
           le64(bytecode.size()),
       "cached value holds its diagnostics in an older form"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The exit code covers three things: the bad value was stored, the transformation succeeded
    // and the pass ran exactly once. A value that had been applied would leave the run count at 0.
    EXPECT_EXIT(
        {
          std::atomic<int> runs{0};
          RCRef<TransformBlobCache> cache = memoryCache();
          auto module = parse(kModule);
          auto pm = markPipeline(runs);
          bool ok = bool(cache->getBackend()->insertSync(
                        keyTextFor(*pm, *module), makeBuffer(c.value))) &&
                    runCached(*module, cache, *pm) && runs.load() == 1;
          llvm::errs().flush();
          std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        HasSubstr("[vantrel-cache][fs] cachedTransform: cached value cannot "
                  "be applied, computing again: " +
                  std::string(c.logged) + "\n"));
  }
}

//===----------------------------------------------------------------------===//
// The general form
//===----------------------------------------------------------------------===//

TEST_F(TransformCacheTest, GeneralFormReportsKeyTextAndStoreFailures) {
  // The three rows: a working store succeeds, a broken store is tolerated when insert errors are
  // not to fail, and with `failOnInsertError` set the same broken store fails the result.
  struct Case {
    bool brokenStore;
    bool failOnInsertError;
    bool succeeds;
  } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.brokenStore ? "broken" : "working") +
                 " store, failOnInsertError " +
                 (c.failOnInsertError ? "true" : "false"));
    RCRef<BlobCacheBackend> backend =
        c.brokenStore ? RCRef<BlobCacheBackend>::take(new BrokenBackend)
                      : createInMemoryBackend();
    // The cache gets its own reference, and `backend` stays usable for looking at the stored value
    // at the end.
    auto cache = RCRef<TransformBlobCache>::create(backend.copy());
    auto key = RCRef<WriteableBuffer>::create();
    *key << "the key";
    // Preset so that a key text that was cleared can be told from one that was never written.
    std::string keyText = "untouched";
    Korvo::CompactCPUDevicePtr devicePtr = device->getCompactPtr();
    AnyAsyncValueRef result = cachedTransform(
        Korvo::UnknownLocationDecoder::getDiagnostic(Error("unused"))
            .getLocation()
            .copy(),
        cache, device->getReadyChain().copy(), std::move(key),
        [devicePtr](RCRef<WriteableBuffer> value, AnyAsyncValueRef) {
          *value << "computed";
          // A ready chain says that the value was complete when the callback returned, so it can
          // be stored at once.
          return AnyAsyncValueRef(
              Korvo::AsyncValueRef<Korvo::Chain>::createReady(devicePtr));
        },
        [](RCRef<Buffer>) -> AnyAsyncValueRef {
          // The in-memory store starts empty and the broken one fails its lookups, so neither can
          // hand over a value to decode.
          ADD_FAILURE() << "nothing is stored, so nothing is decoded";
          return nullptr;
        },
        c.failOnInsertError, &keyText);
    // The result and `keyText` are looked at only after the wait, when the attempt to store is
    // over.
    await(result);
    EXPECT_EQ(result.isValueAvailable(), c.succeeds);
    // The message is the one from storing. The failed lookup before it, "permission denied",
    // counted only as a miss.
    if (!c.succeeds)
      EXPECT_STREQ(result.getDiagnostic().getMessage().get(),
                   "no space left on device");
    if (c.brokenStore) {
      // Cleared in both rows with a broken store, also in the one where the transformation as a
      // whole succeeds.
      EXPECT_EQ(keyText, "") << "nothing was stored";
      continue;
    }
    std::string expectedKey =
        TransformCacheKey::hashKey(RCRef<Buffer>::create("the key"));
    EXPECT_EQ(keyText, expectedKey);
    ErrorOr<OptionalBuffer> stored = backend->findSync(expectedKey);
    ASSERT_TRUE(stored && stored->has_value());
    // Exactly what the callback wrote: in this general form the value carries no records, places
    // or length around it.
    EXPECT_EQ((**stored)->getBuffer(), "computed");
  }
}

} // namespace
