//===- TestTargetLowering.cpp - A target that answers every hook ---------===//
//
// The host and SPIR-V lowerings keep the defaults of the hooks through which
// a target passes kernel arguments through memory and checks operations
// itself, so the passes that consult them are shown on a target of its own,
// the triple arch "kelvotest":
//   - a scalar si16 passed "owned" is passed through memory in address
//     space 5 before any other convention rule;
//   - scalars si16 and f16 are kept in, or moved to, memory in address
//     space 4 after the other rules (so that a lowered signature lowers to
//     itself again: a pointer to either is never promoted back);
//   - the verifier asks about every operation, and one that carries the
//     attribute "test.target_reject" is refused.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/TestPasses.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"

#include <memory>

using namespace Q;
using namespace Q::BROX;

namespace {

/// Whether `type` is a scalar of `dtype`.
bool isScalarOf(mlir::Type type, DType::Code dtype) {
  auto simd = mlir::dyn_cast<SIMDType>(type);
  return simd && simd.getResolvedSize() == 1 &&
         simd.getResolvedDType() == BROXDType(dtype);
}

class TestTargetLowering final : public TargetLowering {
public:
  bool matches(const llvm::Triple &triple) const override {
    return triple.getArchName() == "kelvotest";
  }
  const TargetLowering *resolve(const llvm::Triple &triple) const override {
    return matches(triple) ? this : nullptr;
  }
  bool isBaseTarget() const override { return true; }

  mlir::Type
  getKernelArgIndirectionType(mlir::Type type,
                              ArgConvention convention) const override {
    if (convention != ArgConvention::owned || !isScalarOf(type, DType::SI16))
      return {};
    return PointerType::get(type, 5);
  }

  mlir::Type lowerKernelArgToMemory(mlir::Type type) const override {
    if (!isScalarOf(type, DType::F16) && !isScalarOf(type, DType::SI16))
      return {};
    return PointerType::get(type, 4);
  }

  bool needsVerification() const override { return true; }

  mlir::LogicalResult verifyOp(mlir::Operation *op) const override {
    if (!op->hasAttr("test.target_reject"))
      return mlir::success();
    return op->emitOpError("is refused by the test target");
  }
};

} // namespace

void Testing::registerTestTargetLowering() {
  // zarn-opt registers its test pieces once, before any pass runs.
  static bool registered = [] {
    TargetLoweringRegistry::get().add(std::make_unique<TestTargetLowering>());
    return true;
  }();
  (void)registered;
}
