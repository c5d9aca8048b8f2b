//===- HostLowering.cpp - The host's target lowering and late passes ------===//
//
// The host needs nothing beyond the shared lowering, so its lowering only
// claims the host triples. The pass that runs a target's late passes lives
// here too: the object compiler's lowering pipeline creates it, which links
// the host lowering's registration into every program that lowers.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/Passes.h"

#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "Support/MArchTarget/TargetTraits.h"

#include "mlir/Pass/PassManager.h"

namespace Q::BROX {
#define GEN_PASS_DEF_TARGETSPECIFICLLVMLOWERING
#include "BROX/Elaborator/Passes.h.inc"
} // namespace Q::BROX

using namespace Q;
using namespace Q::BROX;

namespace {

class HostLowering final : public TargetLowering {
public:
  const TargetTraits *traits() const override { return &HostTraits::get(); }
  bool isBaseTarget() const override { return true; }
};

struct RegisterHostLowering {
  RegisterHostLowering() {
    TargetLoweringRegistry::get().add(std::make_unique<HostLowering>());
  }
} registerHostLowering;

class TargetSpecificLLVMLoweringPass
    : public impl::TargetSpecificLLVMLoweringBase<
          TargetSpecificLLVMLoweringPass> {
public:
  void runOnOperation() override {
    mlir::ModuleOp module = getOperation();
    TargetInfoAttr target = lookupTargetInfo(module);
    if (!target)
      return;
    // A triple this build has no lowering for is lowered as the host is,
    // and the host contributes no late passes.
    ErrorOr<const TargetLowering *> lowering =
        TargetLoweringRegistry::get().lookup(target.getTriple());
    if (!lowering)
      return;
    mlir::PassManager pm(module.getContext(),
                         mlir::ModuleOp::getOperationName(),
                         mlir::OpPassManager::Nesting::Explicit);
    (*lowering)->addPostLowerToLLVMPasses(pm);
    if (pm.size() == 0)
      return;
    if (mlir::failed(pm.run(module)))
      signalPassFailure();
  }
};

} // namespace

std::unique_ptr<mlir::Pass> Q::BROX::createTargetSpecificLLVMLowering() {
  return std::make_unique<TargetSpecificLLVMLoweringPass>();
}
