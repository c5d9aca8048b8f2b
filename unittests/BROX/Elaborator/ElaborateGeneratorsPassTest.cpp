//===- ElaborateGeneratorsPassTest.cpp - The pass's own host target -------===//
//
// A module without a target is elaborated for the host as the object
// compiler sees it: with the features the host has, not the defaults of its
// CPU model, which a virtual machine may partly hide.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ElaborateGeneratorsPass.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/KorvoBridge/MLIRBridgeTestSupport.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "Dialect/Q/IR/TargetResolution.h"
#include "Korvo/Runtime/ThreadPoolTestSupport.h"
#include "Support/MArchTarget/TargetInfo.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/Pass/PassManager.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/TargetParser/Host.h"
#include "llvm/TargetParser/Triple.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

class ElaborateGeneratorsPassTest : public Testing::DialectTestFixture {
protected:
  // The host's data layout comes from its LLVM target.
  static void SetUpTestSuite() {
    llvm::InitializeAllTargetInfos();
    llvm::InitializeAllTargets();
    llvm::InitializeAllTargetMCs();
  }

  ElaborateGeneratorsPassTest()
      : pool(2), process(Korvo::MLIRBridgeTesting::makeProcessContext(
                     pool.device.getPointer())) {
    // MLIR's parallel work runs on the pool's workers, as in the system.
    registerContext(context, process, /*installThreadPool=*/true);
    EXPECT_TRUE(context.isMultithreadingEnabled());
  }

  /// Elaborates a module without a target whose @main asks the target for
  /// `feature`; returns the answer, or none when the pass failed.
  std::optional<bool> hostHasFeature(StringRef feature,
                                     TargetInfoAttr *chosen = nullptr) {
    std::string text = R"mlir(
      module attributes {brox.env = #brox.env<{}>} {
        brox.generator export @main() {
          %f = brox.param.constant : i1 = <#brox.param.expr<target_has_feature, #brox.param.expr<current_target> : !brox.target, ")mlir" +
                       feature.str() + R"mlir(" : !brox.string> : i1>
          brox.return
        }
      })mlir";
    OwningOpRef<ModuleOp> module = parseModule(text);
    if (!module)
      return std::nullopt;
    PassManager pm(&context, PassManager::getAnyOpAnchorName());
    pm.addPass(createElaborateGenerators(
        TargetInfoAttr(), ElaborateGeneratorsOptions(),
        hostCompilationOptions(), nullptr, nullptr));
    if (failed(pm.run(*module)))
      return std::nullopt;
    if (chosen)
      *chosen = lookupTargetInfo(*module);
    std::optional<bool> answer;
    module->walk([&](ParamConstantOp constant) {
      if (auto flag = dyn_cast<IntegerAttr>(constant.getValue());
          flag && flag.getType().isInteger(1))
        answer = flag.getValue().getBoolValue();
      else if (auto flag = dyn_cast<BoolAttr>(constant.getValue()))
        answer = flag.getValue();
    });
    return answer;
  }

  Korvo::RuntimeTesting::PoolDevice pool;
  RCRef<Context> process;
};

TEST_F(ElaborateGeneratorsPassTest, TheHostTargetHasTheHostsFeatures) {
  TargetInfoAttr chosen;
  ASSERT_TRUE(hostHasFeature("sse2", &chosen).has_value());
  ASSERT_TRUE(chosen);
  ErrorOr<TargetInfoAttr> expected =
      getTargetInfoFor(&context, llvm::sys::getDefaultTargetTriple(),
                       llvm::sys::getHostCPUName(), getHostCPUFeatures(), "",
                       "", llvm::Reloc::PIC_, "");
  ASSERT_TRUE(expected) << expected.getError();
  EXPECT_EQ(chosen.getFeatures(), expected->getFeatures());
  // Nested compilations the pass starts inherit the same features.
  EXPECT_EQ(hostCompilationOptions().targetFeatures, getHostCPUFeatures());
}

TEST_F(ElaborateGeneratorsPassTest, QueriesSeeWhatTheHostLacks) {
  llvm::Triple triple(llvm::sys::getDefaultTargetTriple());
  if (!triple.isX86())
    GTEST_SKIP() << "the feature names below are x86's";
  // A feature the host has, and, where the host hides one that its CPU
  // model has, that one.
  llvm::StringMap<bool> host = llvm::sys::getHostCPUFeatures();
  ASSERT_TRUE(host.lookup("sse2"));
  EXPECT_EQ(hostHasFeature("sse2"), std::optional<bool>(true));

  ErrorOr<std::vector<std::string>> modelFeatures =
      getFeatures(triple.str(), llvm::sys::getHostCPUName());
  ASSERT_TRUE(modelFeatures) << modelFeatures.getError();
  std::optional<std::string> hidden;
  for (const std::string &name : *modelFeatures) {
    auto it = host.find(name);
    if (it != host.end() && !it->getValue() &&
        isKnownTargetFeature(name, triple.str())) {
      hidden = name;
      break;
    }
  }
  if (!hidden)
    GTEST_SKIP() << "this host has every feature of its CPU model";
  EXPECT_EQ(hostHasFeature(*hidden), std::optional<bool>(false)) << *hidden;
}

} // namespace
