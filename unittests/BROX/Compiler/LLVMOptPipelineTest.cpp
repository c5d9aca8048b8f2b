//===- LLVMOptPipelineTest.cpp - The system's own LLVM pipelines ----------===//

#include "BROX/Compiler/LLVMOptPipeline.h"

#include "BROX/Compiler/SaveAsmOutput.h"
#include "BROX/Compiler/TargetBackend.h"

#include "CompilerTestUtils.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Transforms/IPO/StripSymbols.h"

#include "gtest/gtest.h"

#include <filesystem>

using namespace Q;
using namespace Q::BROX;

namespace {

// Checks the LLVM pass pipelines in two ways. The first tests only build a pipeline and compare
// its printed text, going from options through `pipelineText` without running a pass. The
// fixture's tests parse small modules, make a target machine, run `optimizeLLVMModule` and then
// inspect the changed module. The marking back ends go into a process-wide registry and stay
// there, so they sit on architectures of their own. Modules belong to the fixture's context and
// must not outlive it.
CompilationOptions optionsFor(unsigned level,
                              std::string triple = "x86_64-unknown-linux-gnu") {
  return CompilerTesting::hostOptions(level, std::move(triple));
}
using CompilerTesting::listFolder;

/// A back end for one architecture whose hooks leave marks in the pipeline:
/// "verify" from its own pipeline, "strip" from its start passes.
class MarkingBackend : public HostBackend {
public:
  MarkingBackend(llvm::Triple::ArchType arch, bool ownPipeline)
      : arch(arch), ownPipeline(ownPipeline) {}
  // Only the architecture counts, so "msp430" and "msp430-unknown-unknown" both select the same
  // back end.
  bool matches(const llvm::Triple &triple) const override {
    return triple.getArch() == arch;
  }
  // Adds the verifier even when it then answers false. That is what lets a test tell whether the
  // caller throws away the passes of a back end that declines.
  bool buildLLVMPipeline(llvm::ModulePassManager &mpm, llvm::PassBuilder &,
                         const CompilationOptions &) const override {
    mpm.addPass(llvm::VerifierPass());
    return ownPipeline;
  }
  void addPipelineStartPasses(llvm::ModulePassManager &mpm,
                              const CompilationOptions &) const override {
    mpm.addPass(llvm::StripSymbolsPass());
  }

private:
  llvm::Triple::ArchType arch;
  bool ownPipeline;
};

/// Registered once for the whole test program, on architectures no other
/// back end claims.
void registerMarkingBackends() {
  // The initialiser of a function's static runs once, on the first call, so repeated calls add no
  // duplicate back ends.
  static bool done = [] {
    TargetBackendRegistry::get().add(
        std::make_unique<MarkingBackend>(llvm::Triple::xcore, true));
    TargetBackendRegistry::get().add(
        std::make_unique<MarkingBackend>(llvm::Triple::msp430, false));
    return true;
  }();
  (void)done;
}

std::string pipelineText(const CompilationOptions &options) {
  // Holds the map from class names to pass names. The builder sets it up because it gets the
  // address below, and the object is declared first so that it outlives the builder.
  llvm::PassInstrumentationCallbacks callbacks;
  llvm::PassBuilder builder(nullptr, llvm::PipelineTuningOptions(),
                            std::nullopt, &callbacks);
  llvm::ModulePassManager mpm = buildLLVMOptimizationPipeline(builder, options);
  std::string text;
  llvm::raw_string_ostream os(text);
  // A pass prints itself by its class name, which is turned into the name used in pipeline text:
  // `VerifierPass` becomes "verify". A class without an entry gives an empty string, and its class
  // name is then kept.
  mpm.printPipeline(os, [&](llvm::StringRef name) {
    llvm::StringRef pass = callbacks.getPassNameForClassName(name);
    return pass.empty() ? name : pass;
  });
  return text;
}

TEST(LLVMOptPipelineTest, LevelZero) {
  // The whole text is compared, so one extra pass at this level fails the test. The empty
  // `cgscc()` is a nested manager that holds no passes but is still printed.
  EXPECT_EQ(pipelineText(optionsFor(0)),
            "always-inline,cgscc(),function(annotation-remarks)");
  CompilationOptions options = optionsFor(0);
  // The order checked is `cgscc()`, the address sanitizer, the thread sanitizer's module pass, its
  // function pass and last the remarks.
  options.sanitizers = Sanitizers::Thread | Sanitizers::Address;
  std::string text = pipelineText(options);
  size_t asan = text.find("asan<"), tsan = text.find("tsan-module");
  // A missing name gives `npos`, the largest `size_t`, which would satisfy a "less than" check
  // when it stands on the right. Both positions are therefore asserted first.
  ASSERT_NE(asan, std::string::npos) << text;
  ASSERT_NE(tsan, std::string::npos) << text;
  EXPECT_LT(asan, tsan);
  EXPECT_LT(text.find("cgscc()"), asan);
  EXPECT_LT(tsan, text.find("function(tsan)"));
  // Also catches a missing `function(tsan)`: its `npos` would pass on the right of the check
  // above, but fails here on the left.
  EXPECT_LT(text.find("function(tsan)"), text.find("annotation-remarks"));
}

TEST(LLVMOptPipelineTest, EveryOtherLevelIsTheAggressivePipeline) {
  std::string three = pipelineText(optionsFor(3));
  // 9 lies above the usual levels and shows that a larger number is neither refused nor given a
  // pipeline of its own.
  for (unsigned level : {1u, 2u, 9u})
    EXPECT_EQ(pipelineText(optionsFor(level)), three) << level;
  EXPECT_NE(pipelineText(optionsFor(0)), three);
  // No unrolling and no loop vectoriser; each instruction combiner once.
  EXPECT_EQ(three.find("loop-unroll"), std::string::npos);
  // The SLP vectoriser prints as "slp-vectorizer", so this search does not touch it; it is
  // expected further down.
  EXPECT_EQ(three.find("loop-vectorize"), std::string::npos);
  // The "<" in the search text keeps "aggressive-instcombine", printed without parameters, out of
  // the count.
  size_t combiners = 0;
  for (size_t at = three.find("instcombine<"); at != std::string::npos;
       at = three.find("instcombine<", at + 1)) {
    ++combiners;
    // The semicolon closes the number, so a limit of 10 or 1000 would not pass as 1.
    EXPECT_TRUE(llvm::StringRef(three).substr(at).starts_with(
        "instcombine<max-iterations=1;"))
        << three.substr(at, 60);
  }
  // Two in the global clean-up and optimisation pipelines of step 7 and 13
  // (1 + 3), four in the function simplification.
  EXPECT_EQ(combiners, 8u);
  // Markers of the table in order.
  const char *order[] = {"inferattrs",
                         "function<eager-inv>(lower-expect,simplifycfg",
                         "function(mem2reg)",
                         "require<globals-aa>",
                         "function(invalidate<aa>)",
                         "require<profile-summary>",
                         "cgscc(devirt<4>(inline<only-mandatory>,inline,",
                         "function-attrs<skip-non-recursive-function-attrs>",
                         "function<eager-inv;no-rerun>(sroa<modify-cfg>",
                         "function-attrs)),globaldce,cgscc(),",
                         "rpo-function-attrs",
                         "recompute-globalsaa",
                         "float2int",
                         "slp-vectorizer",
                         "sroa<preserve-cfg>",
                         "licm<allowspeculation>",
                         "div-rem-pairs",
                         "globaldce",
                         "constmerge",
                         "cg-profile",
                         "rel-lookup-table-converter",
                         "function(annotation-remarks)"};
  // Each search starts one character after the start of the last match, so the markers must begin
  // in this order but need not be neighbours. This also separates repeated names: "globaldce"
  // after "div-rem-pairs" cannot match the earlier one that follows the function attributes.
  size_t at = 0;
  for (const char *marker : order) {
    size_t found = three.find(marker, at);
    ASSERT_NE(found, std::string::npos)
        << marker << " after " << at << " in " << three;
    at = found + 1;
  }
  // The loop pipeline of the simplification hoists without speculating
  // first, then with it.
  EXPECT_NE(three.find("licm<no-allowspeculation>,loop-rotate"),
            std::string::npos);
  EXPECT_NE(three.find("simple-loop-unswitch<nontrivial;trivial>"),
            std::string::npos);
}

TEST(LLVMOptPipelineTest, BackEndHooks) {
  // Must come before the first `pipelineText` for these triples, or the back ends would not be
  // found.
  registerMarkingBackends();
  for (unsigned level : {0u, 3u}) {
    CompilationOptions own = optionsFor(level, "xcore-unknown-unknown");
    // The exact text "verify" shows that a back end's own pipeline replaces everything: no
    // sanitizer pass is added, and its "strip" start pass is left out too.
    own.sanitizers = Sanitizers::Address;
    EXPECT_EQ(pipelineText(own), "verify") << level;
  }
  // Passes added by a back end that does not build its own pipeline are
  // dropped; its start passes still lead.
  std::string declined = pipelineText(optionsFor(3, "msp430-unknown-unknown"));
  // "inferattrs" is the first marker of the ordinary aggressive pipeline, so this pins the start
  // pass directly in front of it.
  EXPECT_TRUE(llvm::StringRef(declined).starts_with("strip,inferattrs"))
      << declined;
  // The text is known to begin with "strip", so a verifier kept at module level would follow a
  // comma.
  EXPECT_EQ(declined.find(",verify"), std::string::npos);
  EXPECT_TRUE(llvm::StringRef(pipelineText(optionsFor(0, "msp430")))
                  .starts_with("strip,always-inline"));
  // A triple without a back end gets the default hooks: the host's pipeline.
  EXPECT_EQ(pipelineText(optionsFor(3, "wasm32-unknown-unknown")),
            pipelineText(optionsFor(3)));
}

// `helper` is internal, so it can be deleted once its only call is inlined. `answer` then folds to
// 40 + 2 = 42. Whether `helper` is still there tells the tests if the optimiser did its work.
constexpr const char *kModule = R"(
target triple = "x86_64-unknown-linux-gnu"
define internal i32 @helper(i32 %x) {
  %y = add i32 %x, 2
  ret i32 %y
}
define i32 @answer() {
  %r = call i32 @helper(i32 40)
  ret i32 %r
}
)";

// Owns the context that the parsed modules live in. A test's local modules are destroyed before
// the fixture, so the context outlasts them.
class OptimizeTest : public ::testing::Test {
protected:
  // Gives a fresh module on each call, which the tests need because optimisation changes a module
  // in place.
  std::unique_ptr<llvm::Module> parse() {
    llvm::SMDiagnostic error;
    auto module = llvm::parseAssemblyString(kModule, error, context);
    EXPECT_TRUE(module) << error.getMessage().str();
    return module;
  }
  // Records a test failure and returns null when no target machine can be made. The unique pointer
  // inside the result cannot be copied, so it is moved out.
  std::unique_ptr<llvm::TargetMachine> machine(const CompilationOptions &o) {
    auto made = defaultCreateTargetMachine(o, false);
    EXPECT_TRUE(made);
    return made ? std::move(*made) : nullptr;
  }
  /// `text` parsed and optimised at -O3, checked to stay valid; null when
  /// it does not parse.
  std::unique_ptr<llvm::Module> optimisedAtO3(const std::string &text) {
    llvm::SMDiagnostic error;
    auto module = llvm::parseAssemblyString(text, error, context);
    if (!module) {
      // `ASSERT_TRUE` returns without a value and so cannot be used in a function that returns a
      // module; the failure is recorded by hand instead.
      ADD_FAILURE() << error.getMessage().str();
      return nullptr;
    }
    CompilationOptions options = optionsFor(3);
    auto tm = machine(options);
    EXPECT_TRUE(succeeded(optimizeLLVMModule(*module, *tm, options, {})));
    // `verifyModule` returns true for a broken module, hence the check for false.
    EXPECT_FALSE(llvm::verifyModule(*module, &llvm::errs()));
    return module;
  }
  /// Whether a store of `function` stores a vector.
  static bool storesAVector(llvm::Function &function) {
    // Looks at the type of the stored value, since an opaque pointer says nothing of it. Four
    // `i32` stores merged into one store a `<4 x i32>`.
    for (llvm::Instruction &inst : llvm::instructions(function))
      if (auto *store = llvm::dyn_cast<llvm::StoreInst>(&inst))
        if (store->getValueOperand()->getType()->isVectorTy())
          return true;
    return false;
  }
  llvm::LLVMContext context;
};

TEST_F(OptimizeTest, AggressiveFoldsTheCall) {
  CompilationOptions options = optionsFor(2);
  auto tm = machine(options);
  auto module = parse();
  ASSERT_TRUE(succeeded(optimizeLLVMModule(*module, *tm, options, 7)));
  // With the call inlined, nothing uses the internal function and global dead code elimination
  // removes it.
  EXPECT_FALSE(module->getFunction("helper"));
  llvm::Function *answer = module->getFunction("answer");
  ASSERT_TRUE(answer);
  auto *ret =
      llvm::dyn_cast<llvm::ReturnInst>(answer->getEntryBlock().getTerminator());
  ASSERT_TRUE(ret);
  auto *value = llvm::dyn_cast<llvm::ConstantInt>(ret->getReturnValue());
  ASSERT_TRUE(value);
  EXPECT_EQ(value->getZExtValue(), 42u);
  // The parsed text names no data layout, so this one was set during optimisation, from the target
  // machine.
  EXPECT_EQ(module->getDataLayout(), tm->createDataLayout());
  EXPECT_FALSE(llvm::verifyModule(*module, &llvm::errs()));
}

TEST_F(OptimizeTest, LevelZeroKeepsTheCall) {
  CompilationOptions options = optionsFor(0);
  auto tm = machine(options);
  auto module = parse();
  ASSERT_TRUE(succeeded(optimizeLLVMModule(*module, *tm, options, {})));
  // The always-inliner takes only functions marked for it, and `helper` carries no such mark.
  EXPECT_TRUE(module->getFunction("helper"));
}

TEST_F(OptimizeTest, DataLayoutFromTheOptions) {
  CompilationOptions options = optionsFor(0);
  options.dataLayout = "e-p:64:64-i64:32-n32";
  auto tm = machine(options);
  auto module = parse();
  ASSERT_TRUE(succeeded(optimizeLLVMModule(*module, *tm, options, {})));
  // A layout given in the options wins over the target machine's and is kept word for word.
  EXPECT_EQ(module->getDataLayout().getStringRepresentation(),
            "e-p:64:64-i64:32-n32");
}

TEST_F(OptimizeTest, Dumps) {
  Testing::ScopedTempDir dir{"opt"};
  CompilationOptions options = optionsFor(3);
  auto tm = machine(options);
  {
    // Without a prefix for saved files, a part number alone writes nothing into the folder.
    auto module = parse();
    ASSERT_TRUE(succeeded(optimizeLLVMModule(*module, *tm, options, 7)));
    EXPECT_TRUE(listFolder(dir.path()).empty());
  }
  // The prefix ends in the start of a file name, not in a folder: part 3 gives names such as
  // "m.3.pre-opt.….ll", and a run without a part gives "m.pre-opt.….ll".
  options.saveTempsPrefix = dir.path().str() + "/m";
  for (std::optional<uint64_t> part :
       {std::optional<uint64_t>(3), std::optional<uint64_t>()}) {
    auto module = parse();
    ASSERT_TRUE(succeeded(optimizeLLVMModule(*module, *tm, options, part)));
  }
  std::vector<std::string> names = listFolder(dir.path());
  // Two runs with two dumps each make four files. This is an assertion because the loop below
  // indexes four names.
  ASSERT_EQ(names.size(), 4u);
  // In name order: "3" sorts before "p", and "post" before "pre".
  const char *starts[] = {"m.3.post-opt.", "m.3.pre-opt.", "m.post-opt.",
                          "m.pre-opt."};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(llvm::StringRef(names[i]).starts_with(starts[i])) << names[i];
    EXPECT_TRUE(llvm::StringRef(names[i]).ends_with(".ll")) << names[i];
  }
  // A dump that cannot be written stops before any pass ran.
  options.saveTempsPrefix = dir.path().str() + "/none/m";
  // The folder "none" does not exist, so the first dump cannot be opened. At this level `helper`
  // would vanish if the passes ran, so its survival shows that they did not.
  auto module = parse();
  EXPECT_TRUE(failed(optimizeLLVMModule(*module, *tm, options, {})));
  EXPECT_TRUE(module->getFunction("helper"));
}

/// A function that adds 1 to four neighbouring words, the SLP vectoriser's
/// plainest case, then runs `merges` merges that each pass on two values,
/// changed by a call on one path and unchanged on the other, as the words of
/// a local appended to in turn are.
std::string vectorizableWithMerges(llvm::StringRef name, unsigned merges) {
  // `noalias` tells the vectoriser that the arrays do not overlap. It may then move the later
  // loads above the earlier stores, which the text below interleaves word by word.
  std::string text = "define void @" + name.str() +
                     "(ptr noalias %a, ptr noalias %b, i64 %x, i64 %y) {\n"
                     "entry:\n";
  for (unsigned i = 0; i < 4; ++i) {
    std::string n = std::to_string(i);
    text += "  %pa" + n + " = getelementptr inbounds i32, ptr %a, i64 " + n +
            "\n  %va" + n + " = load i32, ptr %pa" + n + "\n  %vs" + n +
            " = add i32 %va" + n + ", 1\n  %pb" + n +
            " = getelementptr inbounds i32, ptr %b, i64 " + n +
            "\n  store i32 %vs" + n + ", ptr %pb" + n + "\n";
  }
  // The current names of the two values and the block they arrive from, which the next phis must
  // name as their predecessor. For k = 0 the phi is `%p0 = phi [ %x, %entry ], [ %u0, %t0 ]`;
  // after it they are `%p0`, `%q0` and `j0`, so merge 1 takes `%p0` from `%j0`.
  std::string p = "%x", q = "%y", from = "entry";
  for (unsigned k = 0; k < merges; ++k) {
    std::string n = std::to_string(k);
    // `@step` is an unknown external function, so its calls may not be run speculatively and the
    // branch cannot be turned into selects.
    text += "  %c" + n + " = icmp ult i64 " + p + ", " + std::to_string(k + 1) +
            "\n  br i1 %c" + n + ", label %t" + n + ", label %j" + n + "\nt" +
            n + ":\n  %u" + n + " = call i64 @step(i64 " + p + ")\n  %w" + n +
            " = call i64 @step(i64 " + q + ")\n  br label %j" + n + "\nj" + n +
            ":\n  %p" + n + " = phi i64 [ " + p + ", %" + from + " ], [ %u" +
            n + ", %t" + n + " ]\n  %q" + n + " = phi i64 [ " + q + ", %" +
            from + " ], [ %w" + n + ", %t" + n + " ]\n";
    p = "%p" + n;
    q = "%q" + n;
    from = "j" + n;
  }
  // Uses both final values, which keeps the last phis, and through them the whole chain, from
  // being dead. With no merges the call takes `%x` and `%y` directly.
  text += "  call void @use(i64 " + p + ", i64 " + q + ")\n  ret void\n}\n";
  return text;
}

TEST_F(OptimizeTest, VectoriserSkipsOnlyAFunctionWhosePhiChainsRunThroughIt) {
  std::string text = "target triple = \"x86_64-unknown-linux-gnu\"\n"
                     "declare i64 @step(i64)\ndeclare void @use(i64, i64)\n";
  // 2,000 merges: the vectoriser would follow four million phis.
  struct Case {
    const char *name;
    unsigned merges;
    bool vectorized;
  } cases[] = {{"none", 0, true}, {"few", 40, true}, {"many", 2000, false}};
  for (const Case &c : cases)
    text += vectorizableWithMerges(c.name, c.merges);
  // All three functions share one module and one run, so skipping "many" must not cost the other
  // two their vectors.
  std::unique_ptr<llvm::Module> module = optimisedAtO3(text);
  ASSERT_TRUE(module);
  for (const Case &c : cases) {
    llvm::Function *function = module->getFunction(c.name);
    ASSERT_TRUE(function) << c.name;
    EXPECT_EQ(storesAVector(*function), c.vectorized) << c.name;
    unsigned phis = llvm::count_if(
        llvm::instructions(*function),
        [](llvm::Instruction &inst) { return llvm::isa<llvm::PHINode>(inst); });
    // Two phis per merge: 0, 80 and 4,000. This proves that the chains were not simplified away,
    // which would leave the "many" case testing nothing.
    EXPECT_EQ(phis, 2 * c.merges) << c.name;
  }
}

/// The four words of `vectorizableWithMerges`, then `stores` stores of the
/// argument %x, one to each word of %c, as the arms of a loop each copy an
/// unchanged word of one local: the value then has as many users as stores.
std::string vectorizableWithStores(llvm::StringRef name, unsigned stores) {
  std::string text = vectorizableWithMerges(name, 0);
  // Cuts off the closing call, the return and the brace, so that the stores can be added before
  // them.
  text = text.substr(0, text.find("  call void @use"));
  // The first "i64 %x", six characters long, is the one in the parameter list. The signature
  // becomes `%a, %b, %x, %c, %y`.
  text.replace(text.find("i64 %x"), 6, "i64 %x, ptr noalias %c");
  for (unsigned i = 0; i < stores; ++i) {
    std::string n = std::to_string(i);
    text += "  %pc" + n + " = getelementptr inbounds i64, ptr %c, i64 " + n +
            "\n  store i64 %x, ptr %pc" + n + "\n";
  }
  // Puts back the ending that was cut off above.
  return text + "  call void @use(i64 %x, i64 %y)\n  ret void\n}\n";
}

TEST_F(OptimizeTest, VectoriserSkipsOnlyAFunctionStoringValuesOfManyUsers) {
  std::string text = "target triple = \"x86_64-unknown-linux-gnu\"\n"
                     "declare void @use(i64, i64)\n";
  // 1,000 stores of a value of 1,000 users: a million uses to scan.
  struct Case {
    const char *name;
    unsigned stores;
    bool vectorized;
  } cases[] = {{"none", 0, true}, {"few", 40, true}, {"many", 1000, false}};
  for (const Case &c : cases)
    text += vectorizableWithStores(c.name, c.stores);
  std::unique_ptr<llvm::Module> module = optimisedAtO3(text);
  ASSERT_TRUE(module);
  for (const Case &c : cases) {
    llvm::Function *function = module->getFunction(c.name);
    ASSERT_TRUE(function) << c.name;
    // For "many" this also means that the copies of `%x` were not merged into vector stores, since
    // a vector store of either kind would count.
    EXPECT_EQ(storesAVector(*function), c.vectorized) << c.name;
  }
}

} // namespace
