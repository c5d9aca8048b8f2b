//===- LowerToLLVM.cpp - From the system's dialects to LLVM IR ------------===//

#include "BROX/Compiler/LowerToLLVM.h"

#include "BROX/Elaborator/Passes.h"
#include "BROX/Transforms/Passes.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/DebugInfo/ToLLVM/DebugInfoToLLVM.h"

#include "mlir/Conversion/ReconcileUnrealizedCasts/ReconcileUnrealizedCasts.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/ADT/StringMap.h"

#include <mutex>

using namespace Q;
using namespace Q::BROX;

LowerToLLVMOptions::LowerToLLVMOptions(
    unsigned level, DebugInfo::EmissionKind kind,
    std::optional<CompilationOptions::DebugAtLevel> at,
    CompilationOptions::DebugInfoLanguage language) {
  optimizationLevel = level;
  debugLevel = kind;
  if (at)
    debugAt = *at;
  debugInfoLanguage = language;
}

namespace {
struct LoweringPassTable {
  /// The passes of this build start as their own creators; a registration
  /// replaces one.
  LoweringPassTable() {
    creators["lower-brox-to-llvm"] = [](const LowerToLLVMOptions &options) {
      LowerBROXToLLVMOptions names;
      names.globalCtorFnName = options.globalCtorFnName;
      names.globalDtorFnName = options.globalDtorFnName;
      return createLowerBROXToLLVM(names);
    };
    creators["lower-suspension-points"] = [](const LowerToLLVMOptions &) {
      return createLowerSuspensionPoints();
    };
    creators["brox-verifier"] = [](const LowerToLLVMOptions &) {
      return createBROXVerifierPass();
    };
    creators["target-specific-llvm-lowering"] = [](const LowerToLLVMOptions &) {
      return createTargetSpecificLLVMLowering();
    };
  }

  std::mutex mutex;
  llvm::StringMap<LoweringPassCreator> creators;
};
} // namespace

/// The one table of the process. A function-local static rather than a
/// managed one: its first use may come from several workers at once, and
/// the language's guarded initialisation is what the thread sanitizer sees.
static LoweringPassTable &passTable() {
  static LoweringPassTable table;
  return table;
}

static const llvm::StringRef kTablePasses[] = {
    "lower-brox-to-llvm", "brox-verifier", "lower-suspension-points",
    "target-specific-llvm-lowering"};

llvm::ArrayRef<llvm::StringRef> Q::BROX::getLoweringPassNames() {
  return kTablePasses;
}

void Q::BROX::registerLoweringPass(llvm::StringRef name,
                                   LoweringPassCreator creator) {
  LoweringPassTable &table = passTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.creators[name] = std::move(creator);
}

ErrorOrSuccess
Q::BROX::buildLowerToLLVMPipeline(mlir::OpPassManager &pm,
                                  const LowerToLLVMOptions &options) {
  llvm::StringMap<LoweringPassCreator> creators;
  {
    LoweringPassTable &table = passTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    creators = table.creators;
  }
  auto make =
      [&](llvm::StringRef name) -> ErrorOr<std::unique_ptr<mlir::Pass>> {
    auto it = creators.find(name);
    if (it == creators.end() || !it->second)
      return Error("the lowering pass '" + name +
                   "' is not available in this build");
    return it->second(options);
  };
  mlir::GreedyRewriteConfig canonicalize;
  canonicalize.setUseTopDownTraversal(false)
      .setRegionSimplificationLevel(mlir::GreedySimplifyRegionLevel::Disabled)
      .setMaxIterations(10)
      .setMaxNumRewrites(mlir::GreedyRewriteConfig::kNoLimit)
      .enableFolding(true)
      .enableConstantCSE(true);
  DebugInfo::DebugInfoToLLVMOptions debugInfo;
  debugInfo.tradeoffPerf = options.optimizationLevel == 0;
  // In pipeline order: the pass, and whether it runs on every LLVM function.
  // Passes that exist in every build (MLIR's, the debug-info lowering's,
  // lower-runtime-closures, legalize-pop-operations, lower-global-pop-to-llvm,
  // lower-pop-to-llvm and lower-control-flow) are made here.
  using Direct = std::function<std::unique_ptr<mlir::Pass>()>;
  struct Step {
    llvm::StringRef name;
    bool perFunction;
    Direct direct;
  };
  const Step steps[] = {
      {"lower-brox-to-llvm", false, nullptr},
      {"brox-verifier", true, nullptr},
      {"lower-runtime-closures", false,
       [] { return createLowerRuntimeClosures(); }},
      {"legalize-pop-operations", true,
       [] { return createLegalizePOPOperations(); }},
      {"lower-global-pop-to-llvm", false,
       [] { return createLowerGlobalPOPToLLVM(); }},
      {"lower-pop-to-llvm", true, [] { return createLowerPOPToLLVM(); }},
      // At -O0 an arm's own branch keeps its line for the debugger.
      {"lower-control-flow", true,
       [&] { return createLowerControlFlow(options.optimizationLevel > 0); }},
      {"reconcile-unrealized-casts", true,
       [] { return mlir::createReconcileUnrealizedCastsPass(); }},
      {"lower-suspension-points", true, nullptr},
      {"canonicalize", true,
       [&] { return mlir::createCanonicalizerPass(canonicalize); }},
      {"cse", true, [] { return mlir::createCSEPass(); }},
      {"target-specific-llvm-lowering", false, nullptr},
      {"convert-debuginfo-to-llvm", false,
       [&] { return DebugInfo::createDebugInfoToLLVM(debugInfo); }},
  };
  // Consecutive per-function passes share one nested pass manager.
  mlir::OpPassManager *functions = nullptr;
  for (const Step &step : steps) {
    std::unique_ptr<mlir::Pass> pass;
    if (step.direct) {
      pass = step.direct();
    } else {
      ErrorOr<std::unique_ptr<mlir::Pass>> made = make(step.name);
      if (!made)
        return made.takeError();
      pass = std::move(*made);
    }
    if (!step.perFunction) {
      functions = nullptr;
      pm.addPass(std::move(pass));
      continue;
    }
    if (!functions)
      functions = &pm.nest("llvm.func");
    functions->addPass(std::move(pass));
  }
  return SuccessType();
}
