//===- ElaboratorTest.cpp - The elaborator's maps of one run --------------===//
//
// The elaborator finds the CPU device and the module's environment when it
// is made, enters concrete functions by name (the first of a name wins),
// answers lookups from any worker, and keeps the first result of a
// compile-time call, reporting a second, different one as an error.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/Elaborator.h"

#include "BROX/Elaborator/CompileTimeCalls.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/KorvoBridge/MLIRBridgeTestSupport.h"
#include "Dialect/Interp/IR/BytecodeInterpreter.h"
#include "Korvo/Runtime/ThreadPoolTestSupport.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <atomic>
#include <barrier>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using Q::Korvo::MLIRBridgeTesting::makeProcessContext;
using Q::Korvo::RuntimeTesting::PoolDevice;

namespace {

// Builds an elaborator over one small parsed module and checks its lookups, node creation,
// compile-time calls, result cache and cross-device hand-off. The fixture makes the elaborator
// with no deferred functions, so a test that wants to reach a function through it enters a copy
// first, one by one or with the helper that walks the module. Results are mostly compared by
// identity, which works because nodes and operations are pointers and attributes are uniqued in
// the shared context. Threaded tests release their workers from a barrier so that their requests
// overlap. The cross-device test reads what its callback left in a variable at namespace scope,
// and the death test builds its own context instead of using the fixture.
constexpr StringLiteral kProgram = R"mlir(
  module attributes {brox.env = #brox.env<{}>} {
    brox.func @first(%a: index) -> index {
      brox.return %a : index
    }
    brox.func @second() {
      brox.return
    }
    brox.generator @gen() {
      brox.return
    }
    brox.func @swap(%a: index, %b: index) -> (index, index) {
      brox.return %b, %a : index, index
    }
    brox.func @calls_missing(%a: index) -> index {
      %0 = brox.call @missing(%a) : (index) -> index
      brox.return %0 : index
    }
    brox.func @store(%a: index, %p: !brox.pointer<index>) {
      pop.store %a, %p : !brox.pointer<index>
      brox.return
    }
    brox.func @no_slot(%a: index, %b: index) {
      brox.return
    }
    brox.generator @pick<n: index>() {
      brox.return
    }
  }
)mlir";

// The arguments are positional, so a value put one place off can still compile. The triple is the
// one the cross-device test expects its callback to receive.
CompilationOptions testOptions() {
  return CompilationOptions(
      0, CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 20, false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
}

// Members are built in declaration order and destroyed in reverse. The pool has to precede the
// process context made from its device, and the elaborator comes last so that it goes before the
// options, symbol table and analysis it was given.
class ElaboratorTest : public Testing::DialectTestFixture {
protected:
  // Google Test's ASSERT macros return from the enclosing function and so cannot be used in a
  // constructor; the checks here are EXPECTs and do not stop the set-up.
  ElaboratorTest()
      : pool(4), process(makeProcessContext(pool.device.getPointer())),
        options(testOptions()) {
    // Node tasks build attributes on many threads; MLIR's parallel work
    // runs on the pool's workers, as in the system.
    registerContext(context, process, /*installThreadPool=*/true);
    loadContext(context);
    EXPECT_TRUE(context.isMultithreadingEnabled());
    target = cast<TargetInfoAttr>(
        parseAttr("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = "
                  "\"\", data_layout = \"e-m:e-i64:64\">"));
    // Parsing into the fixture's context lets attributes that tests build later compare equal to
    // those of the module by pointer.
    module = parseSourceString<ModuleOp>(kProgram, &context);
    EXPECT_TRUE(module);
    symbols.emplace(*module);
    passOptions.optimizeInterpret = true;
    // The first null is the cross-device compiler, so this elaborator refuses such compilations.
    // The test that needs one makes a second elaborator over the same symbols.
    elaborator.emplace(*symbols, analysis, target, options, nullptr, nullptr,
                       passOptions);
  }

  // Searches the parsed module and not the elaborator, so the result is the original and not a
  // deferred copy. A missing name, or a symbol of another kind such as `gen`, gives a null op.
  FuncOp func(StringRef name) { return module->lookupSymbol<FuncOp>(name); }
  FlatSymbolRefAttr ref(StringRef name) {
    return FlatSymbolRefAttr::get(&context, name);
  }
  /// Hands the elaborator a copy of every function of the module, as
  /// compile-time code that makes functions does.
  void addModuleFunctions() {
    // Generators are skipped. Functions are entered in module order, so the copy of `first` ends
    // up at index 0 of the deferred functions, which the result cache test relies on.
    for (FuncOp f : module->getOps<FuncOp>()) {
      // The module keeps owning its function. The elaborator takes ownership of what it is handed,
      // so it must get a detached clone.
      OwningOpRef<FuncOp> copy = f.clone();
      elaborator->addDeferredFunction(std::move(copy));
    }
  }

  PoolDevice pool;
  RCRef<Context> process;
  CompilationOptions options;
  ElaborateGeneratorsOptions passOptions;
  TargetInfoAttr target;
  OwningOpRef<ModuleOp> module;
  std::optional<SymbolTable> symbols;
  ParameterCollector::Analysis analysis;
  // Optional because it can be made only after the context is loaded and the module parsed, in the
  // body of the constructor.
  std::optional<Elaborator> elaborator;
};

TEST_F(ElaboratorTest, TakesWhatTheRunNeedsAtCreation) {
  // Compares addresses: the device must be the pool's own, reached through the process context
  // registered with the MLIR context.
  EXPECT_EQ(&elaborator->getDevice(), pool.device.getPointer());
  EXPECT_EQ(elaborator->getEnv(), module->getOperation()->getAttr("brox.env"));
  EXPECT_EQ(elaborator->getTarget(), target);
  EXPECT_EQ(elaborator->getTargetInfo(), target);
  // True because the fixture set it before creation, whereas the depth limit below is the default
  // that the fixture left alone.
  EXPECT_TRUE(elaborator->getOptimizeInterpret());
  EXPECT_EQ(elaborator->getPassOptions().maxDepth, 1024u);
  EXPECT_EQ(&elaborator->getOptions(), &options);
  // Both counters of a fresh graph start at one, not zero, although no node has been requested
  // yet.
  EXPECT_EQ(elaborator->getGraph().numWorkItems.load(), 1);
  EXPECT_EQ(elaborator->getGraph().numPendingCallbacks.load(), 1);
  EXPECT_FALSE(elaborator->getGraph().discardInstances);

  EXPECT_EQ(elaborator->getGenerator(ref("gen")),
            module->lookupSymbol<GeneratorOp>("gen"));
  // A function is no generator; a missing name is none either.
  EXPECT_FALSE(elaborator->getGenerator(ref("first")));
  EXPECT_FALSE(elaborator->getGenerator(ref("ghost")));
}

TEST_F(ElaboratorTest, FirstFunctionOfANameWins) {
  OwningOpRef<FuncOp> firstCopy = func("first").clone();
  // An op is a thin handle to its operation, so this copy still identifies the function after
  // ownership has moved to the elaborator.
  FuncOp kept = *firstCopy;
  elaborator->addDeferredFunction(std::move(firstCopy));
  EXPECT_FALSE(firstCopy);

  // A second function named "first", with another body, is dropped.
  OwningOpRef<FuncOp> rival = func("second").clone();
  // The rival has the name of `first` but the body of `second`, which takes no argument. The
  // argument count checked at the end thus tells which body was kept.
  rival->setSymName("first");
  elaborator->addDeferredFunction(std::move(rival));
  EXPECT_FALSE(rival);

  // Dropping the rival leaves no trace in the list: two functions were handed over and one is
  // recorded.
  ASSERT_EQ(elaborator->getDeferredFuncs().size(), 1u);
  EXPECT_EQ(elaborator->getDeferredFuncs()[0], kept);
  ImplNode *node = elaborator->lookupImplNode(ref("first"));
  EXPECT_EQ(node->op.getOperation(), kept.getOperation());
  // A function entered directly was not instantiated from a generator, so it has an implementation
  // node without a parameter node, and the lookup of a parameter node by its name gives null.
  EXPECT_EQ(node->paramNode, nullptr);
  EXPECT_EQ(node->uses.getRegion(), &kept.getBodyRegion());
  EXPECT_EQ(elaborator->lookupParamNode(ref("first")), nullptr);
  EXPECT_EQ(elaborator->lookupInstantiatedOp(ref("first")).getOperation(),
            kept.getOperation());
  // Its body is the interpreter's: the kept one, with one argument.
  SmartVariant<ErrorTree, FunctionIRBytecode *> bytecode =
      elaborator->compileBytecode(kept.getBodyRegion());
  ASSERT_TRUE(bytecode.is<FunctionIRBytecode *>());
  // `first` takes `%a`, giving 1; the rival's body would give 0.
  EXPECT_EQ(bytecode.get<FunctionIRBytecode *>()->getBody().numArgs, 1u);
}

TEST_F(ElaboratorTest, WorkersFindTheSameNodes) {
  addModuleFunctions();
  // These pointers are the reference answers. They are taken before the threads start, so each
  // worker is compared with the same two nodes.
  ImplNode *first = elaborator->lookupImplNode(ref("first"));
  ImplNode *second = elaborator->lookupImplNode(ref("second"));
  ASSERT_NE(first, second);
  constexpr int kThreads = 8;
  // Workers count mismatches instead of asserting, so the main thread reports once after the
  // joins, however many of the 8 * 50 rounds went wrong.
  std::atomic<int> wrong{0};
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      // Without the barrier an early thread could finish its rounds before the last one is
      // created, and the lookups would hardly overlap.
      start.arrive_and_wait();
      for (int i = 0; i < 50; ++i) {
        if (elaborator->lookupImplNode(ref("first")) != first ||
            elaborator->lookupInstantiatedOp(ref("second")).getOperation() !=
                second->op.getOperation())
          wrong.fetch_add(1);
      }
    });
  // The workers capture locals by reference, so they must be joined before the count is read and
  // before those locals go away.
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ElaboratorTest, OneNodePerGeneratorAndValuesEnteredByItsName) {
  auto pick = cast<GeneratorOpInterface>(
      module->lookupSymbol<GeneratorOp>("pick").getOperation());
  // Builds the parameter list of one instance: 3 becomes the attribute `3 : index`. Lists built
  // twice from the same number are the same uniqued attribute.
  auto values = [&](int64_t n) {
    return ParameterExprArrayAttr::get(
        &context, {cast<TypedAttr>(parseAttr(std::to_string(n) + " : index"))});
  };
  // The request is repeated with the same values but depth 7 instead of 2. It must return the same
  // node, so depth is not part of what identifies an instance.
  ErrorTreeOr<ParamNode *> three = elaborator->getOrCreateNode(values(3), pick,
                                                               /*depth=*/2);
  ASSERT_TRUE(three);
  ErrorTreeOr<ParamNode *> again = elaborator->getOrCreateNode(values(3), pick,
                                                               /*depth=*/7);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *three);
  // The depth is the one the node was made with.
  EXPECT_EQ((*again)->depth, 2u);
  ErrorTreeOr<ParamNode *> four =
      elaborator->getOrCreateNode(values(4), pick, 0);
  ASSERT_TRUE(four);
  EXPECT_NE(*four, *three);
  // Three requests, for 3, 3 and 4, leave two nodes.
  EXPECT_EQ(elaborator->getGraph().nodes.size(), 2u);

  // Each instance is found by its name before it is made.
  for (ParamNode *node : {*three, *four}) {
    // The mangled name leads to both halves of the instance, the parameter node and the
    // implementation node inside it, while the operation is still null because nothing has been
    // instantiated.
    auto name = FlatSymbolRefAttr::get(node->getMangledName());
    EXPECT_EQ(elaborator->lookupImplNode(name), &node->implNode);
    EXPECT_EQ(elaborator->lookupParamNode(name), node);
    EXPECT_FALSE(elaborator->lookupInstantiatedOp(name));
  }
  // Both instances come from `pick`, so the parameter value has to show in the name, or the second
  // would collide with the first.
  EXPECT_NE((*three)->getMangledName(), (*four)->getMangledName());
}

TEST_F(ElaboratorTest, InstancesNeverShareAName) {
  // Compile-time code made a function under the name the instance of `gen`
  // would take.
  auto gen = cast<GeneratorOpInterface>(
      module->lookupSymbol<GeneratorOp>("gen").getOperation());
  // `gen` declares no parameters, so its instance has an empty value list and takes the plain name
  // `gen`.
  auto none = ParameterExprArrayAttr::get(&context, {});
  OwningOpRef<FuncOp> made = func("second").clone();
  made->setSymName("gen");
  FuncOp kept = *made;
  elaborator->addDeferredFunction(std::move(made));

  // The collision is reported when the node is requested, before any body is instantiated. The
  // outer error carries the generator's location and its one child names the symbol that was
  // taken.
  ErrorTreeOr<ParamNode *> node = elaborator->getOrCreateNode(none, gen, 0);
  ASSERT_FALSE(node);
  ErrorTree error = takeError(node);
  EXPECT_EQ(error.getMessage(), "instance name collision");
  EXPECT_EQ(error.getLocation(), gen.getLoc());
  ASSERT_EQ(error.getChildren().size(), 1u);
  EXPECT_EQ(error.getChildren()[0].getMessage(),
            "'gen' already names another instance");
  // The name keeps denoting the function that had it first.
  EXPECT_EQ(elaborator->lookupInstantiatedOp(ref("gen")).getOperation(),
            kept.getOperation());
  // The failed request must not leave a parameter node reachable under the name it could not have.
  EXPECT_EQ(elaborator->lookupParamNode(ref("gen")), nullptr);
}

TEST_F(ElaboratorTest, ThreadsAskingForOneInstanceShareItsNode) {
  auto pick = cast<GeneratorOpInterface>(
      module->lookupSymbol<GeneratorOp>("pick").getOperation());
  auto values = ParameterExprArrayAttr::get(
      &context, {cast<TypedAttr>(parseAttr("9 : index"))});
  constexpr int kThreads = 8;
  // Sized before the threads start and written by each thread at its own index, so the slots need
  // no lock. A slot stays null if its request failed.
  std::vector<ParamNode *> seen(kThreads, nullptr);
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      ErrorTreeOr<ParamNode *> node =
          elaborator->getOrCreateNode(values, pick, 0);
      if (node)
        seen[t] = *node;
    });
  for (std::thread &thread : threads)
    thread.join();
  // Once slot 0 is known to be non-null, comparing the others with it catches both a second node
  // and a failed request, which would still be null.
  ASSERT_NE(seen[0], nullptr);
  for (ParamNode *node : seen)
    EXPECT_EQ(node, seen[0]);
  EXPECT_EQ(elaborator->lookupParamNode(
                FlatSymbolRefAttr::get(seen[0]->getMangledName())),
            seen[0]);
}

/// The interpreter of compile-time calls, finding bodies as the evaluator
/// of a node does.
class ElaboratorInterpreter : public BytecodeInterpreter {
public:
  // Keeps a reference, so the elaborator must outlive the interpreter. The base class receives it
  // as well, along with its target.
  ElaboratorInterpreter(Elaborator &elaborator)
      : BytecodeInterpreter(elaborator.getTarget(), elaborator),
        elaborator(elaborator) {}
  // Resolves a callee met during interpretation. An unknown symbol comes back as an error value,
  // which is how the call to `missing` below turns into a failed evaluation.
  ErrorOr<Region &> lookupFunctionBody(SymbolRefAttr symbol) override {
    return elaborator.lookupFunctionBody(symbol);
  }
  Elaborator &elaborator;
};

TEST_F(ElaboratorTest, CompileTimeCallsRunInTheInterpreter) {
  // Must come before the `deferred` lookups below, whose cast needs a non-null operation.
  addModuleFunctions();
  ElaboratorInterpreter interpreter(*elaborator);
  Location loc = FileLineColLoc::get(&context, "call.zarn", 3, 4);
  auto index = [&](int64_t n) {
    return cast<TypedAttr>(parseAttr(std::to_string(n) + " : index"));
  };
  auto deferred = [&](StringRef name) {
    return cast<FuncOp>(
        elaborator->lookupInstantiatedOp(ref(name)).getOperation());
  };

  // The first of two results.
  ErrorTreeOr<TypedAttr> swapped = evaluateFunction(
      interpreter, deferred("swap"), {index(1), index(2)}, loc);
  ASSERT_TRUE(swapped);
  // `swap` called with (1, 2) returns (2, 1), so the first result is 2. A mix-up of argument and
  // result order would give 1.
  EXPECT_EQ(*swapped, index(2));

  // A callee compile-time code cannot reach fails the call, not the process.
  ErrorTreeOr<TypedAttr> failed =
      evaluateFunction(interpreter, deferred("calls_missing"), {index(1)}, loc);
  ASSERT_FALSE(failed);
  ErrorTree error = takeError(failed);
  EXPECT_EQ(error.getMessage(),
            "failed to compile-time evaluate function call");
  // The outermost error points at the call, using the location passed to the evaluation, and the
  // cause hangs below it as a single child.
  EXPECT_EQ(error.getLocation(), loc);
  ASSERT_EQ(error.getChildren().size(), 1u);
  std::string inner;
  // A std::function because the lambda calls itself. The whole subtree is flattened into one
  // string, so the check does not depend on how deep the interpreter nests the cause.
  std::function<void(const ErrorTree &)> collect = [&](const ErrorTree &tree) {
    inner += tree.getMessage().str() + "\n";
    for (const ErrorTree &child : tree.getChildren())
      collect(child);
  };
  collect(error.getChildren()[0]);
  EXPECT_NE(inner.find("unknown function symbol 'missing'"), std::string::npos)
      << inner;

  // The value written through the trailing pointer.
  ErrorTreeOr<TypedAttr> stored = evaluateFunctionWithResultSlot(
      interpreter, deferred("store"), {index(7)}, loc);
  // `store` has two parameters but one argument is passed: the evaluation supplies the trailing
  // pointer itself. The body writes 7 through it, and that value is returned although the function
  // has no results.
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, index(7));

  // A last argument that is no pointer: an error at the function.
  FuncOp noSlot = deferred("no_slot");
  ErrorTreeOr<TypedAttr> refused =
      evaluateFunctionWithResultSlot(interpreter, noSlot, {index(7)}, loc);
  ASSERT_FALSE(refused);
  ErrorTree refusal = takeError(refused);
  EXPECT_EQ(refusal.getMessage(), "result argument is not a pointer");
  EXPECT_EQ(refusal.getLocation(), noSlot.getLoc());
  // The refusal stands alone, with the function's location and not the call's, and no nested
  // cause.
  EXPECT_TRUE(refusal.getChildren().empty());
}

TEST_F(ElaboratorTest, BodiesOfCompileTimeCallees) {
  addModuleFunctions();
  ErrorOr<Region &> body = elaborator->lookupFunctionBody(ref("swap"));
  ASSERT_TRUE(body);
  // Compares region addresses: the lookup must return the body of the deferred copy itself.
  EXPECT_EQ(&*body,
            &cast<FuncOp>(
                 elaborator->lookupInstantiatedOp(ref("swap")).getOperation())
                 .getBodyRegion());

  // An instance whose node exists but whose op is not made yet.
  auto pick = cast<GeneratorOpInterface>(
      module->lookupSymbol<GeneratorOp>("pick").getOperation());
  ErrorTreeOr<ParamNode *> node = elaborator->getOrCreateNode(
      ParameterExprArrayAttr::get(&context,
                                  {cast<TypedAttr>(parseAttr("1 : index"))}),
      pick, 0);
  // Requesting the node reserves the instance's name without making its operation, which is the
  // state the second case below needs.
  ASSERT_TRUE(node);
  auto pending = FlatSymbolRefAttr::get((*node)->getMangledName());
  // Two failures that must stay apart: a name nobody entered, and a name that is known but has no
  // body yet.
  struct Case {
    FlatSymbolRefAttr symbol;
    std::string error;
  } cases[] = {
      {ref("nowhere"), "unknown function symbol 'nowhere'"},
      {pending, "function '" + pending.getValue().str() +
                    "' is called at compile time before its instance exists"},
  };
  for (const Case &c : cases) {
    ErrorOr<Region &> missing = elaborator->lookupFunctionBody(c.symbol);
    ASSERT_FALSE(missing);
    EXPECT_EQ(std::string(missing.getError()), c.error);
  }
}

/// What the driver's cross-device compilation was handed.
struct CrossDeviceCall {
  int calls = 0;
  Operation *generator = nullptr;
  std::string name;
  // Kept to compare addresses, not to be read through later: the table is one made for the call
  // and may be gone once the callback has returned.
  const SymbolTable *symbols = nullptr;
  Operation *foundGen = nullptr;
  TargetInfoAttr target;
  EmitAs emitAs = EmitAs::Asm;
  // Owned strings, because the callback receives references to text that it does not own.
  std::vector<std::string> options;
  std::string triple;
  uint64_t maxDepth = 0;
};
// The callback captures nothing, so it reports through this variable. A test has to reset it
// before use, or the call count would carry over.
CrossDeviceCall lastCrossDeviceCall;

ErrorOr<CrossDeviceFunction> recordCrossDeviceCall(
    GeneratorOp generator, SymbolConstantAttr, StringAttr name,
    const SymbolTable &symbols, TargetInfoAttr target, EmitAs emitAs,
    ArrayRef<StringRef> options, CompilationOptions compilationOptions,
    ElaborateGeneratorsOptions elaborationOptions) {
  CrossDeviceCall &call = lastCrossDeviceCall;
  ++call.calls;
  call.generator = generator;
  call.name = name.str();
  call.symbols = &symbols;
  // Looked up while the call is running, when the table is certain to be alive. Finding `gen`
  // shows that the copy was filled from the module's symbols.
  call.foundGen = symbols.lookup("gen");
  call.target = target;
  call.emitAs = emitAs;
  call.options.assign(options.begin(), options.end());
  call.triple = compilationOptions.targetTriple;
  call.maxDepth = elaborationOptions.maxDepth;
  CrossDeviceFunction result;
  // A fixed artefact and a capture count of 2 let the test see that the callback's result reaches
  // the caller unchanged.
  result.artefact = StringAttr::get(name.getContext(), "kernel");
  result.numCaptures = 2;
  return result;
}

TEST_F(ElaboratorTest, CrossDeviceCompilationGetsCopiesOfTheRunsState) {
  auto gen = module->lookupSymbol<GeneratorOp>("gen");
  auto name = StringAttr::get(&context, "gen_gpu");
  // The fixture's elaborator has no compiler for other devices.
  ErrorOr<CrossDeviceFunction> refused = elaborator->compileCrossDevice(
      gen, SymbolConstantAttr(), name, target, EmitAs::Asm, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::string(refused.getError()),
            "'gen_gpu' cannot be compiled for another device: this "
            "elaboration has no cross-device compiler");

  lastCrossDeviceCall = CrossDeviceCall();
  // Differs from the fixture's elaborator in having the recording callback. It borrows the same
  // symbols, analysis and options, which the fixture keeps alive for longer.
  Elaborator withCompiler(*symbols, analysis, target, options,
                          recordCrossDeviceCall, nullptr, passOptions);
  StringRef deviceOptions[] = {"-O2", "--fast"};
  ErrorOr<CrossDeviceFunction> compiled =
      withCompiler.compileCrossDevice(gen, SymbolConstantAttr(), name, target,
                                      EmitAs::LLVMBitcode, deviceOptions);
  ASSERT_TRUE(compiled);
  EXPECT_EQ(compiled->artefact.getValue(), "kernel");
  EXPECT_EQ(compiled->numCaptures, 2u);
  const CrossDeviceCall &call = lastCrossDeviceCall;
  EXPECT_EQ(call.calls, 1);
  EXPECT_EQ(call.generator, gen.getOperation());
  EXPECT_EQ(call.name, "gen_gpu");
  // A copy of the symbol table that knows the module's symbols.
  EXPECT_NE(call.symbols, &withCompiler.getSymbolTable());
  EXPECT_EQ(call.foundGen, gen.getOperation());
  EXPECT_EQ(call.target, target);
  // The record starts out as Asm, so bitcode here can only have come through the call.
  EXPECT_EQ(call.emitAs, EmitAs::LLVMBitcode);
  EXPECT_EQ(call.options, (std::vector<std::string>{"-O2", "--fast"}));
  // The triple and the depth limit come from the compilation options and the pass options given to
  // the elaborator at creation, not from the arguments of the call.
  EXPECT_EQ(call.triple, "x86_64-unknown-linux-gnu");
  EXPECT_EQ(call.maxDepth, 1024u);
}

TEST_F(ElaboratorTest, FirstResultOfACallIsKept) {
  addModuleFunctions();
  // Index 0 is the copy of `first`, the module's first function. The error message checked at the
  // end names it.
  FuncOp callee = elaborator->getDeferredFuncs()[0];
  Location loc = FileLineColLoc::get(&context, "call.zarn", 7, 1);
  auto arguments = ParameterExprArrayAttr::get(
      &context, {cast<TypedAttr>(parseAttr("3 : index"))});
  auto three = cast<TypedAttr>(parseAttr("3 : index"));
  auto four = cast<TypedAttr>(parseAttr("4 : index"));
  // Before a result is written the lookup gives a null attribute. The cache is keyed by callee and
  // argument list, and the same pair is used throughout this test.
  EXPECT_FALSE(elaborator->lookupCachedInterpretation(callee, arguments));

  // Threads that computed the same result all get the recorded one.
  constexpr int kThreads = 8;
  std::atomic<int> wrong{0};
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      // Eight threads write the same value 3 for one key. One of them records it, and the rest
      // must get it back as a success, since repeating an equal result is no conflict.
      ErrorTreeOr<TypedAttr> written =
          elaborator->writeGlobalCachedInterpretation(callee, arguments, three,
                                                      loc);
      if (!written || *written != three)
        wrong.fetch_add(1);
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(wrong.load(), 0);
  TypedAttr seen;
  // A fresh thread has written nothing itself, so finding the result here shows that it is shared
  // between threads. The immediate join makes `seen` readable on the next line.
  std::thread([&] {
    seen = elaborator->lookupCachedInterpretation(callee, arguments);
  }).join();
  EXPECT_EQ(seen, three);

  // A different second result is an error; the first stays.
  ErrorTreeOr<TypedAttr> rival =
      elaborator->writeGlobalCachedInterpretation(callee, arguments, four, loc);
  ASSERT_TRUE(rival.isError());
  ErrorTree tree = rival.takeError();
  // The conflict of 3 and 4 is reported at the location of the second write. The notes below come
  // in a fixed order: recorded result, new result, operands.
  EXPECT_EQ(tree.getMessage(),
            "non-deterministic compile-time result for first");
  EXPECT_EQ(tree.getLocation(), loc);
  std::vector<std::string> notes;
  for (const ErrorTree &child : tree.getChildren())
    notes.push_back(child.getMessage().str());
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "first result: 3 : index", "second result: 4 : index",
                       "operands: #brox<exprs[3 : index]>"}));
  // The rejected write must not have replaced the recorded 3.
  EXPECT_EQ(elaborator->lookupCachedInterpretation(callee, arguments), three);
}

TEST_F(ElaboratorTest, UnknownNamesAreFoundAsNothing) {
  // Names come from the program: an unknown one is no broken invariant.
  EXPECT_EQ(elaborator->lookupImplNode(ref("ghost")), nullptr);
  EXPECT_FALSE(elaborator->lookupInstantiatedOp(ref("ghost")));
  EXPECT_EQ(elaborator->lookupParamNode(ref("ghost")), nullptr);
  ErrorOr<Region &> body = elaborator->lookupFunctionBody(ref("ghost"));
  ASSERT_FALSE(body);
  // The error is compared as C string text, because EXPECT_EQ on such pointers would compare
  // addresses.
  EXPECT_STREQ(body.getError(), "unknown function symbol 'ghost'");
}

TEST(ElaboratorCreationDeathTest, NeedsACPUDevice) {
  // The threadsafe style starts the test binary afresh for the death check instead of carrying on
  // from a bare fork, which is unreliable when the process already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::unique_ptr<MLIRContext> context = Testing::makeSystemContext();
  // An empty module is enough, because creation is expected to stop at the missing device.
  OwningOpRef<ModuleOp> module =
      ModuleOp::create(UnknownLoc::get(context.get()));
  SymbolTable symbols(*module);
  ParameterCollector::Analysis analysis;
  auto target = cast<TargetInfoAttr>(parseAttribute(
      "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\", "
      "data_layout = \"e-m:e-i64:64\">",
      context.get()));
  CompilationOptions options = testOptions();
  // The construction runs in the child process, which must die with a message matching this text.
  // The parent's objects are not affected.
  EXPECT_DEATH(
      Elaborator(symbols, analysis, target, options, nullptr, nullptr, {}),
      "needs a process context with a CPU device");
}

} // namespace
