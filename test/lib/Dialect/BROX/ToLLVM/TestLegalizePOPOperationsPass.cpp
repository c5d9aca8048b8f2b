//===- TestLegalizePOPOperationsPass.cpp - Legalization with a lowering ---===//
//
// No target of this build has a lowering of its own, so the hooks through
// which a target widens or narrows the legalization are reached here: the
// options name the types that need help, the extra direct conversions and
// the conversions a later pass lowers, and the real pass runs with a
// lowering that answers accordingly.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/TestPasses.h"

#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Pass/PassRegistry.h"
#include "llvm/ADT/DenseSet.h"

#include <utility>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

class OptionLowering : public TargetLowering {
public:
  bool isBaseTarget() const override { return true; }
  void populateLegalConversions(
      TargetInfoAttr,
      llvm::function_ref<void(BROXDType, BROXDType)> add) const override {
    for (auto [from, to] : legal)
      add(from, to);
  }
  bool typeNeedsExtraLegalization(BROXDType type,
                                  TargetInfoAttr) const override {
    return needsHelp.contains(type.getCode());
  }
  bool castHandledByLaterPass(BROXDType from, BROXDType to,
                              TargetInfoAttr) const override {
    return later.contains({from.getCode(), to.getCode()});
  }

  std::vector<std::pair<BROXDType, BROXDType>> legal;
  llvm::DenseSet<uint8_t> needsHelp;
  llvm::DenseSet<std::pair<uint8_t, uint8_t>> later;
};

struct TestLegalizePOPOperationsPass
    : mlir::PassWrapper<TestLegalizePOPOperationsPass, mlir::OperationPass<>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestLegalizePOPOperationsPass)

  TestLegalizePOPOperationsPass() = default;
  TestLegalizePOPOperationsPass(const TestLegalizePOPOperationsPass &other)
      : PassWrapper(other) {}

  void getDependentDialects(mlir::DialectRegistry &registry) const override {
    registry.insert<POP::POPDialect>();
  }
  llvm::StringRef getArgument() const final {
    return "test-legalize-pop-operations";
  }
  llvm::StringRef getDescription() const final {
    return "Run legalize-pop-operations with a target lowering given by the "
           "options";
  }

  void runOnOperation() override {
    OptionLowering lowering;
    auto dtype = [&](llvm::StringRef name) -> std::optional<BROXDType> {
      std::optional<BROXDType> parsed = BROXDType::getFromString(name.trim());
      if (!parsed)
        getOperation()->emitError("unknown dtype '") << name << "'";
      return parsed;
    };
    auto pair = [&](llvm::StringRef text)
        -> std::optional<std::pair<BROXDType, BROXDType>> {
      auto [from, to] = text.split(':');
      std::optional<BROXDType> f = dtype(from);
      std::optional<BROXDType> t = f ? dtype(to) : std::nullopt;
      if (!t)
        return std::nullopt;
      return std::make_pair(*f, *t);
    };
    for (const std::string &name : needsHelp) {
      std::optional<BROXDType> parsed = dtype(name);
      if (!parsed)
        return signalPassFailure();
      lowering.needsHelp.insert(parsed->getCode());
    }
    for (const std::string &text : legal) {
      auto parsed = pair(text);
      if (!parsed)
        return signalPassFailure();
      lowering.legal.push_back(*parsed);
    }
    for (const std::string &text : later) {
      auto parsed = pair(text);
      if (!parsed)
        return signalPassFailure();
      lowering.later.insert(
          {parsed->first.getCode(), parsed->second.getCode()});
    }
    mlir::OpPassManager pm(getOperation()->getName());
    pm.addPass(createLegalizePOPOperations(&lowering));
    if (mlir::failed(runPipeline(pm, getOperation())))
      signalPassFailure();
  }

  ListOption<std::string> needsHelp{
      *this, "needs-help",
      llvm::cl::desc("Element types whose arithmetic and conversions go "
                     "through another type")};
  ListOption<std::string> legal{
      *this, "legal",
      llvm::cl::desc("Extra direct conversions, each 'from:to'")};
  ListOption<std::string> later{
      *this, "later",
      llvm::cl::desc("Conversions a later pass lowers, each 'from:to'")};
};

} // namespace

void Testing::registerTestLegalizePOPOperationsPass() {
  mlir::PassRegistration<TestLegalizePOPOperationsPass>();
}
