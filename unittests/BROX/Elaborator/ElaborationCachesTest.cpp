//===- ElaborationCachesTest.cpp - Shared maps and bytecode of bodies ----===//
//
// The elaborator's caches are read by many workers at once: a body is
// translated once and every thread gets that one translation; failures are
// never kept.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ElaborationCaches.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/DenseMap.h"

#include "gtest/gtest.h"

#include <barrier>
#include <string>
#include <thread>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// Checks that translating `brox.func` bodies to bytecode, and building references to concrete
// callees, give one answer whoever asks and however often. The bytecode tests take bodies from a
// small parsed module, register them with `addRegion`, then ask a cache for them and compare the
// pointers it returns. The reference test needs no module: it sets each remembered answer against
// one parsed from text. The death tests hold the callers' side: a body that was not registered, or
// that is not a function's, stops the process.
constexpr StringLiteral kProgram = R"mlir(
  brox.func @add(%a: index, %b: index) -> index {
    %s = index.add %a, %b
    brox.return %s : index
  }
  brox.func @other(%a: index) -> index {
    brox.return %a : index
  }
)mlir";

class ElaborationBytecodeCacheTest : public Testing::DialectTestFixture {
protected:
  ElaborationBytecodeCacheTest() {
    target = cast<TargetInfoAttr>(
        parseAttr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
                  "\"\", data_layout = \"e-m:e-i64:64\">"));
    module = parseSourceString<ModuleOp>(kProgram, &context);
    EXPECT_TRUE(module);
  }

  // The region belongs to `module`, so the reference dies once `module` is assigned again. The
  // name must exist, as the lookup's result is used unchecked.
  Region &bodyOf(StringRef name) {
    return SymbolTable::lookupSymbolIn(*module, name)->getRegion(0);
  }

  // Turns an error into a test failure that does not end the test, and returns null, so a caller
  // asserts on the pointer before using it.
  static FunctionIRBytecode *
  bytecodeOf(SmartVariant<ErrorTree, FunctionIRBytecode *> result) {
    if (ErrorTree *error = result.getIf<ErrorTree>()) {
      ADD_FAILURE() << error->getMessage().str();
      return nullptr;
    }
    return result.get<FunctionIRBytecode *>();
  }

  TargetInfoAttr target;
  OwningOpRef<ModuleOp> module;
};

TEST_F(ElaborationBytecodeCacheTest, ThreadsShareOneTranslation) {
  context.enableMultithreading(true);
  ElaborationBytecodeCache cache(target, /*optimizeInterpret=*/false);
  Region &body = bodyOf("add");
  // Registration comes first, on one thread; the workers only ask for the translation.
  cache.addRegion(body);

  constexpr int kThreads = 8;
  std::vector<FunctionIRBytecode *> got(kThreads);
  std::vector<const char *> data(kThreads);
  // Holds every thread until the eighth arrives, so that the requests overlap instead of the first
  // finishing before the others start.
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread writes only its own slot, so the vectors need no lock; the joins make the
      // slots visible to the main thread.
      got[t] = bytecodeOf(cache.compileBytecode(body));
      data[t] = got[t] ? got[t]->getData() : nullptr;
    });
  for (std::thread &thread : threads)
    thread.join();

  // Without this, eight failures would compare equal as null pointers.
  ASSERT_NE(got[0], nullptr);
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(got[t], got[0]);
    // A second translation would have replaced the buffer.
    EXPECT_EQ(data[t], data[0]);
  }
  EXPECT_EQ(got[0]->getBody().numArgs, 2u);

  // A thread that comes later, and this one again, find the same bytecode.
  FunctionIRBytecode *late = nullptr;
  std::thread([&] { late = bytecodeOf(cache.compileBytecode(body)); }).join();
  EXPECT_EQ(late, got[0]);
  EXPECT_EQ(bytecodeOf(cache.compileBytecode(body))->getData(), data[0]);
}

TEST_F(ElaborationBytecodeCacheTest, RegisteringAgainKeepsTheFirstEntry) {
  ElaborationBytecodeCache cache(target, false);
  cache.addRegion(bodyOf("add"));
  cache.addRegion(bodyOf("other"));
  FunctionIRBytecode *first = bytecodeOf(cache.compileBytecode(bodyOf("add")));
  ASSERT_NE(first, nullptr);
  const char *data = first->getData();
  // The entry already holds a translation here. Replacing it would show as another pointer or, if
  // the object were reused, as another buffer.
  cache.addRegion(bodyOf("add"));
  FunctionIRBytecode *again = bytecodeOf(cache.compileBytecode(bodyOf("add")));
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->getData(), data);
  FunctionIRBytecode *other =
      bytecodeOf(cache.compileBytecode(bodyOf("other")));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
  EXPECT_EQ(other->getBody().numArgs, 1u);
}

TEST_F(ElaborationBytecodeCacheTest, FailuresAreNotKept) {
  // With "optimize-interpret" the failure is the plain translation's, which
  // a failed run falls back to; the optimised copy drops the unreachable
  // block and translates, while the function keeps both blocks.
  for (bool optimize : {false, true}) {
    // Frees the previous round's module and its regions; that round's cache is already gone, being
    // local to the loop body.
    module = parseSourceString<ModuleOp>(kProgram, &context);
    ASSERT_TRUE(module);
    ElaborationBytecodeCache cache(target, optimize);
    EXPECT_EQ(cache.getOptimizeInterpret(), optimize);
    EXPECT_EQ(cache.optimizesBodies(), optimize);
    Region &body = bodyOf("other");
    cache.addRegion(body);
    // A second block has no place in the bytecode.
    Block *extra = new Block();
    // The region takes ownership of the block. It is added after registration, so the count of 2
    // in the error is the one found when translation is asked for.
    body.push_back(extra);
    for (int attempt = 0; attempt < 2; ++attempt) {
      SmartVariant<ErrorTree, FunctionIRBytecode *> result =
          cache.compilePlainBytecode(body);
      ASSERT_TRUE(result.is<ErrorTree>());
      EXPECT_EQ(result.get<ErrorTree>().getMessage(),
                "cannot translate a region with 2 blocks to bytecode; "
                "compile-time code must use structured control flow with "
                "single-block regions");
      SmartVariant<ErrorTree, FunctionIRBytecode *> preferred =
          cache.compileBytecode(body);
      EXPECT_EQ(preferred.is<ErrorTree>(), !optimize);
      EXPECT_EQ(std::distance(body.begin(), body.end()), 2);
    }
    // Nothing of the failure was kept: the mended body translates.
    extra->erase();
    // Asks the path that failed in both rounds. With optimisation on, `compileBytecode` has
    // already succeeded, so its answer would prove nothing here.
    FunctionIRBytecode *mended = bytecodeOf(cache.compilePlainBytecode(body));
    ASSERT_NE(mended, nullptr);
    EXPECT_EQ(mended->getBody().numArgs, 1u);
    // The module's function keeps its body.
    EXPECT_TRUE(body.hasOneBlock());
  }
}

using ConcreteCalleeReferencesTest = Testing::DialectTestFixture;

TEST_F(ConcreteCalleeReferencesTest, RememberedReferencesMatchNewOnes) {
  context.enableMultithreading(true);
  // Names shared across types and types shared across names: an entry
  // keyed by less than both would answer one of these wrongly.
  struct Case {
    StringRef name;
    StringRef type;
  };
  const Case cases[] = {
      {"f", "!brox.generator<(index) -> !brox.none>"},
      {"f", "!brox.generator<(index, index) -> !brox.none>"},
      {"g,N=1", "!brox.generator<(index) -> !brox.none>"},
      {"g,N=2", "!brox.generator<(index) -> !brox.none>"},
  };
  // The name is quoted because one such as `g,N=1` holds characters a bare symbol name cannot.
  // Attributes are uniqued in the context, so equality with this result means the very same
  // attribute.
  auto expected = [&](const Case &c) {
    return cast<SymbolConstantAttr>(parseAttr(
        ("#brox.symbol.constant<@\"" + c.name + "\"> : " + c.type).str()));
  };
  auto ask = [&](ConcreteCalleeReferences &references, const Case &c) {
    return references.get(StringAttr::get(&context, c.name),
                          cast<FuncTypeGeneratorType>(parseType(c.type)));
  };

  ConcreteCalleeReferences references;
  // The first round creates the entries and the second finds them.
  for (int round = 0; round < 2; ++round)
    for (const Case &c : cases) {
      SymbolConstantAttr got = ask(references, c);
      EXPECT_EQ(got, expected(c)) << c.name.str() << " " << c.type.str();
      // Values such as `N=1` are part of the name's text; the reference carries none separately.
      EXPECT_TRUE(got.getParamValues().empty());
    }

  // Each thread fills its own entries; all agree with the slow path.
  constexpr int kThreads = 4;
  std::vector<std::vector<SymbolConstantAttr>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2; ++round)
        for (const Case &c : cases)
          got[t].push_back(references.get(
              StringAttr::get(&context, c.name),
              cast<FuncTypeGeneratorType>(mlir::parseType(c.type, &context))));
    });
  for (std::thread &thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t) {
    // Two rounds of four cases give 8 answers in case order, so index 5 is checked against
    // `cases[1]`.
    ASSERT_EQ(got[t].size(), 2 * std::size(cases));
    for (size_t i = 0; i < got[t].size(); ++i)
      EXPECT_EQ(got[t][i], expected(cases[i % std::size(cases)]));
  }
}

using ElaborationBytecodeCacheDeathTest = ElaborationBytecodeCacheTest;

TEST_F(ElaborationBytecodeCacheDeathTest, UnregisteredBodyIsABrokenInvariant) {
  // The child process runs the test again from its start instead of continuing from a fork, where
  // locks held by other threads could stay held.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ElaborationBytecodeCache cache(target, false);
  // Both functions are in the same module, so this shows that registration counts per body.
  cache.addRegion(bodyOf("add"));
  EXPECT_DEATH((void)cache.compileBytecode(bodyOf("other")),
               "never registered");
}

TEST_F(ElaborationBytecodeCacheDeathTest, NonFunctionBodyIsABrokenInvariant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OwningOpRef<ModuleOp> holder = ModuleOp::create(UnknownLoc::get(&context));
  // Used directly, without a cache, so the check for registration cannot fire before the one on
  // the parent operation.
  ConcreteFunction::CompiledRegion compiled;
  EXPECT_DEATH(
      (void)compiled.compileIfNecessary(holder->getBodyRegion(), target, false),
      "not the body of a 'brox.func'");
  // The call above ran in the child process; this object was never compiled.
  EXPECT_FALSE(compiled.isDone());
}

} // namespace
