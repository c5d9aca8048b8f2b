//===- BROXVerifier.cpp - Checks of the IR between pipeline stages --------===//
//
// SIMD lengths must be powers of two from 1 to 2^15; the operations of the
// system's dialects must pass MLIR's verifier; a target whose lowering asks
// for it checks every operation itself. Problems are reported and counted,
// and checking stops once the error limit is reached; the IR is never
// changed.
//
//===----------------------------------------------------------------------===//

#include "BROX/TransformUtils/Verification.h"
#include "BROX/Transforms/PassOptions.h"
#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXSIMDWidth.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/StringSwitch.h"

#include <optional>

namespace Q::BROX {
#define GEN_PASS_DEF_BROXVERIFIERPASS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// Whether MLIR's verifier checks operations of `op`'s dialect here.
bool isVerifiedDialect(Operation *op) {
  StringRef name;
  if (Dialect *dialect = op->getDialect())
    name = dialect->getNamespace();
  else if (op->getContext()->getLoadedDialect(
               op->getName().getDialectNamespace()))
    name = op->getName().getDialectNamespace();
  else
    return false;
  return llvm::StringSwitch<bool>(name)
      .Cases({"Q", "co", "pop", "lit", "brox", "hlcf", "nvvm", "rocdl",
              "interp", "debuginfo"},
             true)
      .Default(false);
}

bool isValidSIMDLength(SIMDType simd) {
  std::optional<int64_t> count = simd.getResolvedSize();
  return !count || isValidSIMDWidth(*count);
}

} // namespace

/// The last SIMD type of an invalid length among `op`'s operand, result and
/// block-argument types and the types nested in them, or null. Only types
/// not seen before are walked; they are added to `seenTypes`.
static SIMDType verifySIMDLengths(Operation *op,
                                  llvm::DenseSet<Type> &seenTypes) {
  SIMDType offending;
  auto examine = [&](Type type) {
    if (!seenTypes.insert(type).second)
      return;
    type.walk([&](SIMDType simd) {
      if (!isValidSIMDLength(simd))
        offending = simd;
    });
  };
  for (Type type : op->getOperandTypes())
    examine(type);
  for (Type type : op->getResultTypes())
    examine(type);
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (BlockArgument argument : block.getArguments())
        examine(argument.getType());
  return offending;
}

namespace {

struct BROXVerifierPass
    : Q::BROX::impl::BROXVerifierPassBase<BROXVerifierPass> {
  using BROXVerifierPassBase::BROXVerifierPassBase;

  void runOnOperation() override {
    uint64_t limit = BROXPassCLOptions::passOptions().verifierErrorLimit;
    uint64_t errors = 0;
    llvm::DenseSet<Type> seenTypes;
    // Ops of one kind share their dialect: the answer is kept per kind.
    llvm::DenseMap<OperationName, bool> verifiedKinds;
    auto isVerified = [&](Operation *op) {
      auto [known, inserted] = verifiedKinds.try_emplace(op->getName());
      if (inserted)
        known->second = isVerifiedDialect(op);
      return known->second;
    };
    // The limit is checked after each count, so no more than `limit`
    // problems are reported.
    auto count = [&] { return ++errors >= limit; };
    // Numbered at the first op that holds regions: the dominance of the
    // general verifier walks up from each operand's user, the depth of the
    // user each time, the square of a body nested once per line.
    std::optional<NestingOrder> order;
    ReturnTargets returnTargets;
    auto verifyOne = [&](Operation *op) {
      if (op->getNumRegions() == 0)
        return verifyOperation(op, returnTargets);
      if (!order)
        order.emplace(getOperation());
      return verifyOperation(op, *order);
    };
    WalkResult walk =
        getOperation()->walk<WalkOrder::PostOrder>([&](Operation *op) {
          if (SIMDType offending = verifySIMDLengths(op, seenTypes)) {
            op->emitError("SIMD vector length must be a power of two between "
                          "1 and 2^15, found ")
                << offending;
            if (count())
              return WalkResult::interrupt();
          }
          if (isVerified(op) && failed(verifyOne(op)) && count())
            return WalkResult::interrupt();
          return WalkResult::advance();
        });
    if (walk.wasInterrupted())
      signalPassFailure();
    if (!useMlirVerifierOnly && errors < limit &&
        failed(verifyForTarget(count)))
      signalPassFailure();
    if (errors != 0)
      signalPassFailure();
  }

  /// Lets the lowering of the root's target check each operation, when it
  /// wants to; fails when the error limit was reached. A target without a
  /// lowering has nothing to add.
  LogicalResult verifyForTarget(llvm::function_ref<bool()> count) {
    Operation *root = getOperation();
    TargetInfoAttr target = lookupTargetInfo(root);
    if (!target)
      return success();
    const TargetLowering *lowering = lookupTargetLowering(target.getTriple());
    if (!lowering || !lowering->needsVerification())
      return success();
    WalkResult walk = root->walk<WalkOrder::PostOrder>([&](Operation *op) {
      if (failed(lowering->verifyOp(op)) && count())
        return WalkResult::interrupt();
      return WalkResult::advance();
    });
    return failure(walk.wasInterrupted());
  }
};

} // namespace
