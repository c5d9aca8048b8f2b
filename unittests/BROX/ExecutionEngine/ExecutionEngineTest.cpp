//===- ExecutionEngineTest.cpp - The in-process JIT -----------------------===//

#include "BROX/ExecutionEngine/ExecutionEngine.h"
#include "BROX/Transforms/MLIRCAnchor.h"

#include "JITTestSupport.h"

#include "llvm/ExecutionEngine/Orc/ObjectLinkingLayer.h"
#include "llvm/ExecutionEngine/Orc/SelfExecutorProcessControl.h"
#include "llvm/ExecutionEngine/Orc/TaskDispatch.h"

#include "gtest/gtest.h"

#include <dlfcn.h>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::JITTesting;
using llvm::orc::JITDylib;
using llvm::orc::JITDylibLookupFlags;

// Host symbols the runtime libraries' filters judge. The test binary exports
// them; each returns its own value so a lookup shows which one it found. The
// assembler names spare the C++ names (`mlir` is a namespace).
#define PROBED_SYMBOL(NAME, VALUE)                                             \
  extern "C" long probed_##VALUE(void) __asm__(#NAME);                         \
  extern "C" long probed_##VALUE(void) { return VALUE; }
// Each expansion defines one exported C function whose linker-level name is the first argument.
// `mli`, `_mli` and `__asa` are each one character short of a name that a filter lets through, so
// they test where a prefix match ends. The values run from 1 to 7 and leave 0 free, because the
// table in `CellSymbolsResolveThroughTheLinkOrder` uses 0 for a link that must fail.
PROBED_SYMBOL(mlir, 1)
PROBED_SYMBOL(_mlir, 2)
PROBED_SYMBOL(mli, 3)
PROBED_SYMBOL(_mli, 4)
PROBED_SYMBOL(__asan, 5)
PROBED_SYMBOL(__asa, 6)
PROBED_SYMBOL(__tsan, 7)
#undef PROBED_SYMBOL

namespace {

// The library name most tests add their objects under. `FailedLinkLeavesTheEngineUsable` spells it
// out inside an expected error message, so the two must change together.
constexpr llvm::StringLiteral kSession = "zarn-interactive-session";

using ExecutionEngineTest = JITTest;

// Two objects added under one library name share that library, so an undefined symbol in one is
// met by a definition in the other.
TEST_F(ExecutionEngineTest, SecondObjectCallsTheFirst) {
  std::unique_ptr<ExecutionEngine> jit = engine();
  ASSERT_TRUE(jit);
  ASSERT_TRUE(jit->add<StaticArchiveLayer>(kSession, fixture("answer.o")));
  ASSERT_TRUE(jit->add<StaticArchiveLayer>(kSession, fixture("caller.o")));
  // `call_answer` is asked for before anything has looked up `answer`, so linking the caller has
  // to bring in the first object by itself. Its 43 also differs from the 42 of `answer`, so
  // calling the wrong function would show.
  ErrorOr<long> second = call(*jit, kSession, "call_answer");
  ASSERT_TRUE(second) << second.getError();
  EXPECT_EQ(*second, 43);
  ErrorOr<long> first = call(*jit, kSession, "answer");
  ASSERT_TRUE(first) << first.getError();
  EXPECT_EQ(*first, 42);
}

// Two separate orders are checked here: the engine's search order, used by lookups that name no
// library, and each library's link order, used to resolve undefined symbols of its objects.
// Nothing is looked up, so `caller.o` may sit in a library where `answer` cannot be resolved.
TEST_F(ExecutionEngineTest, NamedLibrariesSearchOrderAndLinkOrders) {
  std::unique_ptr<ExecutionEngine> jit = engine();
  ASSERT_TRUE(jit);
  llvm::orc::ExecutionSession &session = jit->getExecutionSession();
  JITDylib *platform = session.getJITDylibByName("$platform-stdlib");
  JITDylib *mlirc = session.getJITDylibByName("$mlirc-lib");
  JITDylib *compilerRT = session.getJITDylibByName("$compilerrt-lib");
  ASSERT_TRUE(platform && mlirc && compilerRT);
  // A new engine searches only the platform library. The other two runtime libraries exist by now
  // but are reached through link orders or by name.
  llvm::orc::JITDylibSearchOrder expected = {
      {platform, JITDylibLookupFlags::MatchAllSymbols}};
  EXPECT_EQ(jit->getSearchOrder(), expected);

  ASSERT_TRUE(jit->add<StaticArchiveLayer>(kSession, fixture("answer.o")));
  ASSERT_TRUE(jit->add<StaticArchiveLayer>("second", fixture("caller.o")));
  JITDylib *cells = session.getJITDylibByName(kSession);
  JITDylib *second = session.getJITDylibByName("second");
  ASSERT_TRUE(cells && second);
  // Each library made by an add goes to the front, so the newest comes first and the platform
  // library stays last.
  expected = {{second, JITDylibLookupFlags::MatchAllSymbols},
              {cells, JITDylibLookupFlags::MatchAllSymbols},
              {platform, JITDylibLookupFlags::MatchAllSymbols}};
  EXPECT_EQ(jit->getSearchOrder(), expected);

  // The callback sees the links only while the session holds its lock, so the order is copied out
  // and compared afterwards.
  auto linkOrder = [](JITDylib &library) {
    llvm::orc::JITDylibSearchOrder order;
    library.withLinkOrderDo(
        [&](const llvm::orc::JITDylibSearchOrder &links) { order = links; });
    return order;
  };
  for (JITDylib *library : {cells, second}) {
    // A cell library resolves against itself first, hidden symbols included, then against the
    // exported symbols of the two runtime libraries. Neither the platform library nor the other
    // cell library is in the list, which is why a host symbol that both filters refuse cannot be
    // linked.
    expected = {{library, JITDylibLookupFlags::MatchAllSymbols},
                {compilerRT, JITDylibLookupFlags::MatchExportedSymbolsOnly},
                {mlirc, JITDylibLookupFlags::MatchExportedSymbolsOnly}};
    EXPECT_EQ(linkOrder(*library), expected) << library->getName();
  }
  expected = {{platform, JITDylibLookupFlags::MatchAllSymbols}};
  EXPECT_EQ(linkOrder(*platform), expected);
}

// Both libraries define `answer`, one returning 42 and the other 7, so the value tells which
// definition a lookup reached.
TEST_F(ExecutionEngineTest, LaterLibraryIsSearchedFirst) {
  std::unique_ptr<ExecutionEngine> jit = engine();
  ASSERT_TRUE(jit);
  ASSERT_TRUE(jit->add<StaticArchiveLayer>("first", fixture("answer.o")));
  ASSERT_TRUE(
      jit->add<StaticArchiveLayer>("second", fixture("other-answer.o")));
  ErrorOr<CompiledFunc> ordered =
      jit->lookupWithSearchOrder(jit->getSearchOrder(), "answer");
  ASSERT_TRUE(ordered) << ordered.getError();
  // The order is second, first, platform, so the later definition hides the earlier one. The last
  // pair of parentheses makes the call.
  EXPECT_EQ(ordered->toPtr<long()>()(), 7);
  // Naming the library bypasses the search order, and the hidden definition is still there.
  ErrorOr<long> first = call(*jit, "first", "answer");
  ASSERT_TRUE(first) << first.getError();
  EXPECT_EQ(*first, 42);
}

// One lookup by name in one library, and whether it must succeed.
struct LibraryLookupCase {
  const char *library;
  const char *symbol;
  bool found;
};

// Lookups in one runtime library, through its generators and filters only.
TEST_F(ExecutionEngineTest, RuntimeLibraryFilters) {
  // Every name here exists in the process, so a row that expects false tests the filter and not a
  // missing symbol. The near misses `mli` and `malloc` are refused by the MLIR library yet found
  // in the platform library, which does not filter them.
  const LibraryLookupCase cases[] = {
      {"$mlirc-lib", "mlir", true},
      {"$mlirc-lib", "_mlir", true},
      {"$mlirc-lib", "mlirContextCreate", true},
      {"$mlirc-lib", "mli", false},
      {"$mlirc-lib", "_mli", false},
      {"$mlirc-lib", "__asan", false},
      {"$mlirc-lib", "malloc", false},
      {"$compilerrt-lib", "__asan", true},
      {"$compilerrt-lib", "__tsan", true},
      {"$compilerrt-lib", "__asa", false},
      {"$compilerrt-lib", "mlir", false},
      {"$compilerrt-lib", "BROX_CompilerRT_AlignedAlloc", true},
      {"$platform-stdlib", "mli", true},
      {"$platform-stdlib", "malloc", true},
  };
  std::unique_ptr<ExecutionEngine> jit = engine();
  ASSERT_TRUE(jit);
  for (const LibraryLookupCase &c : cases) {
    ErrorOr<CompiledFunc> found = jit->lookup(c.library, c.symbol);
    EXPECT_EQ(bool(found), c.found) << c.library << " " << c.symbol;
    // A failure must name the symbol that was asked for.
    if (!found)
      EXPECT_NE(llvm::StringRef(found.getError()).find(c.symbol),
                llvm::StringRef::npos)
          << found.getError();
  }
}

// Undefined symbols of a cell resolve through the runtime libraries with
// their filters: the probe of each name is linked, or fails to link.
TEST_F(ExecutionEngineTest, CellSymbolsResolveThroughTheLinkOrder) {
  const struct {
    const char *symbol;
    long value; // 0: the link fails
  } cases[] = {{"mlir", 1},   {"_mlir", 2}, {"mli", 0},   {"_mli", 0},
               {"__asan", 5}, {"__asa", 0}, {"__tsan", 7}};
  std::unique_ptr<ExecutionEngine> jit = engine();
  ASSERT_TRUE(jit);
  captureSessionErrors(jit->getExecutionSession());
  for (const auto &c : cases) {
    // Each symbol gets a library of its own, so a link that fails for one row cannot disturb the
    // next. For `mli` the library is `probe-mli` and its object is `probe-mli.o`.
    std::string library = std::string("probe-") + c.symbol;
    ASSERT_TRUE(jit->add<StaticArchiveLayer>(library, fixture(library + ".o")));
    ErrorOr<long> result = call(*jit, library, "probe");
    if (c.value) {
      ASSERT_TRUE(result) << c.symbol << ": " << result.getError();
      EXPECT_EQ(*result, c.value) << c.symbol;
      continue;
    }
    ASSERT_FALSE(result) << c.symbol;
    // A failed link is reported twice. The caller learns which requested symbol could not be
    // produced, here `probe` in its library, while the session's reporter receives the cause, the
    // undefined name itself.
    EXPECT_EQ(llvm::StringRef(result.getError()),
              "Failed to materialize symbols: { (" + library +
                  ", { probe }) }");
    EXPECT_EQ(sessionErrors,
              std::vector<std::string>{"Symbols not found: [ " +
                                       std::string(c.symbol) + " ]"});
    // The next failing row compares the whole list, so this row's report must not remain in it.
    sessionErrors.clear();
  }
  // The last row links, so this catches an error reported during that success; errors from earlier
  // successes would have spoiled the comparison of a later failing row.
  EXPECT_TRUE(sessionErrors.empty());
}

TEST_F(ExecutionEngineTest, CellCallsTheMLIRCAPIOfTheHost) {
  // What keeps the C API in the test binary, as in kelvo.
  forceLinkMLIRC();
  std::unique_ptr<ExecutionEngine> jit = engine();
  ASSERT_TRUE(jit);
  // The C API functions have to come through the link to the MLIR library, since cell libraries do
  // not link against the platform library.
  ASSERT_TRUE(
      jit->add<StaticArchiveLayer>(kSession, fixture("mlir-context.o")));
  ErrorOr<long> made = call(*jit, kSession, "make_context");
  ASSERT_TRUE(made) << made.getError();
  EXPECT_EQ(*made, 1);
}

TEST_F(ExecutionEngineTest, LookupsDoNotFollowLinkOrders) {
  std::unique_ptr<ExecutionEngine> jit = engine();
  ASSERT_TRUE(jit);
  ASSERT_TRUE(jit->add<StaticArchiveLayer>(kSession, fixture("runtime.o")));
  // The cell links against the runtime library...
  ErrorOr<long> used = call(*jit, kSession, "use_runtime");
  ASSERT_TRUE(used) << used.getError();
  EXPECT_EQ(*used, 1);
  // ...but a lookup in the cell's library does not reach it.
  ErrorOr<CompiledFunc> direct =
      jit->lookup(kSession, "BROX_CompilerRT_AlignedAlloc");
  // The symbol was resolved for the cell just above, so this failure comes from the scope of the
  // lookup, which covers only what the named library itself provides.
  ASSERT_FALSE(direct);
  EXPECT_TRUE(llvm::StringRef(direct.getError())
                  .contains("BROX_CompilerRT_AlignedAlloc"))
      << direct.getError();
  EXPECT_TRUE(jit->lookup("$compilerrt-lib", "BROX_CompilerRT_AlignedAlloc"));
}

TEST_F(ExecutionEngineTest, LookupInAnUnknownLibrary) {
  std::unique_ptr<ExecutionEngine> jit = engine();
  ASSERT_TRUE(jit);
  // An unknown library is an ordinary error that carries the name, not a null function or a
  // stopped process.
  ErrorOr<CompiledFunc> found = jit->lookup("nowhere", "answer");
  ASSERT_FALSE(found);
  EXPECT_STREQ(found.getError(), "could not find JITDylib with name: nowhere");
}

TEST_F(ExecutionEngineTest, FailedLinkLeavesTheEngineUsable) {
  std::unique_ptr<ExecutionEngine> jit = engine();
  ASSERT_TRUE(jit);
  captureSessionErrors(jit->getExecutionSession());
  // Adding succeeds although the object has an undefined symbol, because linking waits until one
  // of its symbols is looked up.
  ASSERT_TRUE(jit->add<StaticArchiveLayer>(kSession, fixture("undefined.o")));
  ErrorOr<long> failed = call(*jit, kSession, "call_nowhere");
  ASSERT_FALSE(failed);
  EXPECT_STREQ(failed.getError(), "Failed to materialize symbols: { "
                                  "(zarn-interactive-session, { call_nowhere "
                                  "}) }");
  EXPECT_EQ(sessionErrors,
            std::vector<std::string>{"Symbols not found: [ nowhere_defined ]"});
  // The same library takes another object after the failure, and that object links on its own.
  ASSERT_TRUE(jit->add<StaticArchiveLayer>(kSession, fixture("answer.o")));
  ErrorOr<long> answer = call(*jit, kSession, "answer");
  ASSERT_TRUE(answer) << answer.getError();
  EXPECT_EQ(*answer, 42);
}

TEST_F(ExecutionEngineTest, MissingRuntimeLibrary) {
  // The variable is read while an engine is created, so it has to be set before the call below.
  environment.set(kCompilerRTVariable,
                  llvm::StringRef("/nonexistent/lib/libtoskrt.so"));
  // `createEngine` is used in place of `engine` because the test needs the error itself.
  ErrorOr<std::unique_ptr<ExecutionEngine>> made = createEngine();
  ASSERT_FALSE(made);
  EXPECT_STREQ(made.getError(),
               "unable to locate compiler_rt /nonexistent/lib/libtoskrt.so");
}

TEST_F(ExecutionEngineTest, ExtraSharedLibraryJoinsTheRuntime) {
  std::string extra = fixturePath("libextra.so");
  ExecutionEngineOptions options;
  options.sharedLibPaths.push_back(extra);
  // The options can hold an executor control that has a single owner, so they are moved and not
  // copied.
  std::unique_ptr<ExecutionEngine> jit = engine(std::move(options));
  ASSERT_TRUE(jit);
  // No add names the extra library; listing its path in the options is enough for a cell to link
  // against it.
  ASSERT_TRUE(jit->add<StaticArchiveLayer>(kSession, fixture("uses-extra.o")));
  ErrorOr<long> result = call(*jit, kSession, "call_extra");
  ASSERT_TRUE(result) << result.getError();
  EXPECT_EQ(*result, 42);
}

TEST_F(ExecutionEngineTest, ExtraLibraryThatFailsToLoad) {
  // Libraries that nothing else in this process loads, so that we can see
  // which of them a failed creation leaves loaded.
  std::string loaded = fixturePath("libloaded-probe.so");
  std::string runtime = fixturePath("libruntime-probe.so");
  // The compiler runtime is replaced by a probe library as well, so that its loading can be
  // observed separately.
  environment.set(kCompilerRTVariable, llvm::StringRef(runtime));
  ExecutionEngineOptions options;
  // The order matters: one library that loads, then one that does not exist. The runtime probe
  // comes after both, which the last check relies on.
  options.sharedLibPaths.push_back(loaded);
  options.sharedLibPaths.push_back("/nonexistent/libnope.so");
  ErrorOr<std::unique_ptr<ExecutionEngine>> made =
      createEngine(std::move(options));
  ASSERT_FALSE(made);
  EXPECT_STREQ(made.getError(),
               "error '/nonexistent/libnope.so: cannot open shared object "
               "file: No such file or directory' while loading compiler "
               "runtime library from '/nonexistent/libnope.so'");
  // What was loaded stays loaded; nothing after the failure is loaded.
  EXPECT_NE(dlopen(loaded.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(dlopen(runtime.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

// The option removes the process's symbols from the platform library, not the library itself,
// which keeps its place at the front of the search order either way.
TEST_F(ExecutionEngineTest, SkippedHostSymbols) {
  for (bool skip : {false, true}) {
    ExecutionEngineOptions options;
    options.skipHostProcessSymbols = skip;
    std::unique_ptr<ExecutionEngine> jit = engine(std::move(options));
    ASSERT_TRUE(jit);
    JITDylib *platform =
        jit->getExecutionSession().getJITDylibByName("$platform-stdlib");
    ASSERT_TRUE(platform);
    ASSERT_FALSE(jit->getSearchOrder().empty());
    EXPECT_EQ(jit->getSearchOrder().front().first, platform);
    // One symbol comes from the C library and the other from the test binary, so both sources are
    // seen to be switched together.
    EXPECT_EQ(bool(jit->lookup("$platform-stdlib", "malloc")), !skip);
    EXPECT_EQ(bool(jit->lookup("$platform-stdlib", "mli")), !skip);
  }
}

// An engine can be created with no layers; the lack shows only when something is added through a
// layer type that is not there.
TEST_F(ExecutionEngineTest, EngineWithoutLayers) {
  ErrorOr<std::unique_ptr<ExecutionEngine>> made =
      ExecutionEngine::create({}, *machine);
  ASSERT_TRUE(made) << made.getError();
  EXPECT_EQ((*made)->findLayer<StaticArchiveLayer>(), nullptr);
  ErrorOrSuccess added =
      (*made)->add<StaticArchiveLayer>(kSession, fixture("answer.o"));
  ASSERT_FALSE(added);
  EXPECT_STREQ(added.getError(),
               "could not find layer of type Q::BROX::StaticArchiveLayer");
  // The failed add must not leave an empty library behind under that name.
  EXPECT_EQ((*made)->getExecutionSession().getJITDylibByName(kSession),
            nullptr);
}

TEST_F(ExecutionEngineTest, SuppliedExecutorProcessControl) {
  // The null first argument lets the control make its own symbol pool, and the in-place dispatcher
  // runs tasks on the thread that submits them.
  auto control = llvm::orc::SelfExecutorProcessControl::Create(
      nullptr, std::make_unique<llvm::orc::InPlaceTaskDispatcher>());
  ASSERT_TRUE(bool(control)) << llvm::toString(control.takeError());
  // The address is taken before the move below empties `control`; comparing it later shows that
  // the session uses this very object and not one the engine made.
  llvm::orc::ExecutorProcessControl *supplied = control->get();
  ExecutionEngineOptions options;
  options.executorProcessControl = std::move(*control);
  std::unique_ptr<ExecutionEngine> jit = engine(std::move(options));
  ASSERT_TRUE(jit);
  EXPECT_EQ(&jit->getExecutionSession().getExecutorProcessControl(), supplied);
  // The caller goes in before the definition it needs, the reverse of the first test, which works
  // because nothing is resolved until the lookup.
  ASSERT_TRUE(jit->add<StaticArchiveLayer>(kSession, fixture("caller.o")));
  ASSERT_TRUE(jit->add<StaticArchiveLayer>(kSession, fixture("answer.o")));
  ErrorOr<long> result = call(*jit, kSession, "call_answer");
  ASSERT_TRUE(result) << result.getError();
  EXPECT_EQ(*result, 43);
}

// With both kinds of support switched on, code must still link and run; the test looks at nothing
// they produce.
TEST_F(ExecutionEngineTest, DebuggerAndPerfSupport) {
  ExecutionEngineOptions options;
  options.enableDebuggerSupport = true;
  options.enablePerfSupport = true;
  std::unique_ptr<ExecutionEngine> jit = engine(std::move(options));
  ASSERT_TRUE(jit);
  ASSERT_TRUE(jit->add<StaticArchiveLayer>(kSession, fixture("answer.o")));
  ErrorOr<long> answer = call(*jit, kSession, "answer");
  ASSERT_TRUE(answer) << answer.getError();
  EXPECT_EQ(*answer, 42);
}

TEST_F(ExecutionEngineTest, Mangling) {
  std::unique_ptr<ExecutionEngine> jit = engine();
  ASSERT_TRUE(jit);
  // ELF adds no global prefix; a leading byte 1 asks for the name verbatim.
  EXPECT_EQ(*jit->mangleAndIntern("answer"), "answer");
  // The octal escape ends at `v`, so the string starts with the single byte 1, which is dropped
  // from the result.
  EXPECT_EQ(*jit->mangleAndIntern("\1verbatim"), "verbatim");
  // Interned names compare by their pool entry, so equality means that both calls gave the same
  // entry.
  EXPECT_EQ(jit->mangleAndIntern("answer"), jit->mangleAndIntern("answer"));
  // Mangling follows the data layout, so the engine must use the one of the machine it was created
  // for.
  EXPECT_EQ(jit->getDataLayout().getStringRepresentation(),
            machine->createDataLayout().getStringRepresentation());
}

TEST_F(ExecutionEngineTest, ProgrammingErrorsStopTheProcess) {
  // Each death test runs its block in a child process and matches the message against its error
  // output, so the engine built inside never reaches this process. A bare library is not in the
  // search order yet, so the first add is accepted and only the second one stops the process.
  EXPECT_DEATH(
      {
        std::unique_ptr<ExecutionEngine> jit = engine();
        JITDylib &library =
            jit->getExecutionSession().createBareJITDylib("twice");
        (void)jit->addToSearchOrder("twice", library);
        (void)jit->addToSearchOrder("twice", library);
      },
      "the JIT library 'twice' was added to the search order twice");
  // The engine from the fixture already has this layer, as the adds in the other tests show, so a
  // single further one is the duplicate.
  EXPECT_DEATH(
      {
        std::unique_ptr<ExecutionEngine> jit = engine();
        llvm::orc::ObjectLinkingLayer objects(jit->getExecutionSession());
        jit->addLayer<StaticArchiveLayer>(objects);
      },
      "a layer of type Q::BROX::StaticArchiveLayer is already added");
}

} // namespace
