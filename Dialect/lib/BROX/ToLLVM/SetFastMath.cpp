//===- SetFastMath.cpp - The floating-point contraction policy ------------===//
//
// The policy applies before optimisation: once `contract` is gone from the
// additions, subtractions and multiplications, neither the pop folds nor
// LLVM may fuse them into a fused multiply-add. Explicit fused operations
// and intrinsic calls ask for what they compute and keep their flags.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/POP/IR/POPOps.h"

namespace Q::BROX {
#define GEN_PASS_DEF_SETFASTMATHFLAGS
#include "Dialect/BROX/ToLLVM/Passes.h.inc"
} // namespace Q::BROX

using namespace Q;
using namespace Q::BROX;

namespace {

template <typename Op> void dropContraction(Op op) {
  auto flags = static_cast<uint32_t>(op.getFastmathFlags());
  flags &= ~static_cast<uint32_t>(POP::FastmathFlags::contract);
  op.setFastmathFlagsAttr(POP::FastmathFlagsAttr::get(
      op.getContext(), static_cast<POP::FastmathFlags>(flags)));
}

struct SetFastMathFlagsPass
    : public impl::SetFastMathFlagsBase<SetFastMathFlagsPass> {
  using SetFastMathFlagsBase::SetFastMathFlagsBase;

  void runOnOperation() override {
    if (contract)
      return markAllAnalysesPreserved();
    getOperation()->walk([](mlir::Operation *op) {
      if (auto add = mlir::dyn_cast<POP::AddOp>(op))
        dropContraction(add);
      else if (auto sub = mlir::dyn_cast<POP::SubOp>(op))
        dropContraction(sub);
      else if (auto mul = mlir::dyn_cast<POP::MulOp>(op))
        dropContraction(mul);
    });
  }
};

} // namespace
