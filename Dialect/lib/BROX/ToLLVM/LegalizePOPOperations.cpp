//===- LegalizePOPOperations.cpp - Arithmetic and casts a target can do ---===//
//
// Element types that a target cannot compute on, or convert between, are
// taken through wider types before POP is lowered: arithmetic runs in the
// first wider type that needs no help, and a cast without a direct
// conversion becomes a chain of casts. The table of direct conversions is
// rebuilt at every run, since the pass instance may meet another target in
// its next run. An atomic read-modify-write cannot be widened, since memory
// holds the narrow value: on such element types it keeps only the operators
// that work on the bits of a value of a byte or more, and any other is
// refused here rather than lowered to an operation the target lacks.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SetVector.h"

#include <bitset>
#include <optional>

namespace Q::BROX {
#define GEN_PASS_DEF_LEGALIZEPOPOPERATIONS
#include "Dialect/BROX/ToLLVM/Passes.h.inc"
} // namespace Q::BROX

using namespace Q;
using namespace Q::BROX;

namespace {

/// The operations whose operands and result share one type and that can be
/// carried out in a wider type between casts.
bool isLegalizableArithmetic(mlir::Operation *op) {
  return mlir::isa<POP::NegOp, POP::AddOp, POP::SubOp, POP::MulOp, POP::DivOp,
                   POP::RemOp, POP::MaxOp, POP::MinOp, POP::FMAOp, POP::AbsOp,
                   POP::FloorDivOp, POP::CeilOp, POP::FloorOp, POP::RoundOp,
                   POP::TruncOp>(op);
}

/// The 4-, 6- and 8-bit float formats, which no target computes on.
bool isSmallFloat(BROXDType dtype) {
  int64_t width = dtype.getWidthInBits();
  return static_cast<int8_t>(dtype.getCode()) >= 64 && width > 0 && width <= 8;
}

/// A float code, complex formats included (bits 7 and 6 are 01).
bool isFloatCode(BROXDType dtype) { return (dtype.getCode() & 0xC0) == 0x40; }

/// An atomic read-modify-write of a float, which may need the target's
/// judgement; integer atomics never do.
bool isFloatAtomicRMW(mlir::Operation *op) {
  auto rmw = mlir::dyn_cast<POP::AtomicRMWOp>(op);
  if (!rmw)
    return false;
  auto simd = mlir::dyn_cast<SIMDType>(rmw.getVal().getType());
  std::optional<BROXDType> dtype =
      simd ? simd.getResolvedDType() : std::nullopt;
  return dtype && isFloatCode(*dtype);
}

class LegalizePOPOperations
    : public impl::LegalizePOPOperationsBase<LegalizePOPOperations> {
public:
  LegalizePOPOperations() = default;
  explicit LegalizePOPOperations(const TargetLowering *lowering)
      : fixedLowering(lowering) {}

  void runOnOperation() override;

private:
  using DTypeSet = llvm::SmallSetVector<uint8_t, 4>;

  void initializeTargetLegalConversions();
  mlir::FailureOr<bool> operationRequiresLegalization(mlir::Operation *op);
  mlir::FailureOr<bool> conversionRequiresLegalization(POP::CastOp castOp);
  mlir::FailureOr<llvm::SmallVector<SIMDType, 6>>
  findConversionSequence(mlir::Type from, mlir::Type to, mlir::Operation *op);
  mlir::LogicalResult legalizeOperation(mlir::Operation *op);
  mlir::LogicalResult legalizeConversion(POP::CastOp castOp);
  mlir::LogicalResult verifyAtomicRMW(POP::AtomicRMWOp rmw);

  bool needsLegalization(BROXDType dtype) const {
    return isSmallFloat(dtype) ||
           (targetLowering &&
            targetLowering->typeNeedsExtraLegalization(dtype, targetInfo));
  }
  bool isLegalConversion(BROXDType from, BROXDType to) const {
    auto it = legalConversions.find(from.getCode());
    return it != legalConversions.end() && it->second.contains(to.getCode());
  }
  /// The width that orders conversion paths; index-like types have the
  /// target's index width.
  int64_t getPathWidth(BROXDType dtype) const {
    return dtype.isIndexLike() ? indexBitWidth : dtype.getWidthInBits();
  }
  bool search(uint8_t current, uint8_t target, std::bitset<256> &visited,
              llvm::SmallVectorImpl<uint8_t> &path) const;

  llvm::DenseMap<uint8_t, DTypeSet> legalConversions;
  TargetInfoAttr targetInfo;
  const TargetLowering *targetLowering = nullptr;
  unsigned indexBitWidth = 64;
  /// Set by the creator that names the lowering instead of looking it up.
  std::optional<const TargetLowering *> fixedLowering;
};

/// The element type of a SIMD type, none for any other type. An unresolved
/// element type cannot be reasoned about; it is reported at `op`.
mlir::FailureOr<std::optional<BROXDType>>
getScalarBROXDType(mlir::Type type, mlir::Operation *op) {
  auto simd = mlir::dyn_cast<SIMDType>(type);
  if (!simd)
    return std::optional<BROXDType>();
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  if (!dtype)
    return op->emitError("dtype must be resolved at this point");
  return dtype;
}

} // namespace

void LegalizePOPOperations::initializeTargetLegalConversions() {
  auto add = [&](BROXDType from, BROXDType to) {
    legalConversions[from.getCode()].insert(to.getCode());
  };
  const BROXDType f16 = DType::F16, bf16 = DType::BF16, f32 = DType::F32,
                  f64 = DType::F64;
  // No direct conversion between f16 and bf16: it goes through f32.
  add(f16, f32);
  add(f16, f64);
  add(bf16, f32);
  add(bf16, f64);
  add(f32, f16);
  add(f32, bf16);
  add(f32, f64);
  add(f64, f16);
  add(f64, bf16);
  add(f64, f32);
  if (targetLowering)
    targetLowering->populateLegalConversions(targetInfo, add);
}

mlir::FailureOr<bool>
LegalizePOPOperations::operationRequiresLegalization(mlir::Operation *op) {
  if (!isLegalizableArithmetic(op))
    return false;
  for (mlir::Value operand : op->getOperands()) {
    mlir::FailureOr<std::optional<BROXDType>> dtype =
        getScalarBROXDType(operand.getType(), op);
    if (mlir::failed(dtype))
      return mlir::failure();
    if (!*dtype || !needsLegalization(**dtype))
      return false;
  }
  return true;
}

mlir::FailureOr<bool>
LegalizePOPOperations::conversionRequiresLegalization(POP::CastOp castOp) {
  mlir::Type fromType = castOp.getInput().getType();
  mlir::Type toType = castOp.getOutput().getType();
  if (fromType == toType)
    return false;
  mlir::FailureOr<std::optional<BROXDType>> from =
      getScalarBROXDType(fromType, castOp);
  if (mlir::failed(from))
    return mlir::failure();
  mlir::FailureOr<std::optional<BROXDType>> to =
      getScalarBROXDType(toType, castOp);
  if (mlir::failed(to))
    return mlir::failure();
  BROXDType s = **from, d = **to;
  if (!needsLegalization(s) && !needsLegalization(d) &&
      !(isFloatCode(s) && isFloatCode(d) &&
        s.getWidthInBits() == d.getWidthInBits()))
    return false;
  if (targetLowering &&
      targetLowering->castHandledByLaterPass(s, d, targetInfo))
    return false;
  return !isLegalConversion(s, d);
}

bool LegalizePOPOperations::search(uint8_t current, uint8_t target,
                                   std::bitset<256> &visited,
                                   llvm::SmallVectorImpl<uint8_t> &path) const {
  if (visited.test(current))
    return false;
  visited.set(current);
  auto it = legalConversions.find(current);
  if (it == legalConversions.end())
    return false;
  int64_t narrower = std::min(getPathWidth(current), getPathWidth(target));
  for (uint8_t next : it->second) {
    if (getPathWidth(next) <= narrower)
      continue;
    auto nextIt = legalConversions.find(next);
    if (nextIt == legalConversions.end())
      continue;
    if (nextIt->second.contains(target) ||
        search(next, target, visited, path)) {
      path.push_back(next);
      return true;
    }
  }
  return false;
}

mlir::FailureOr<llvm::SmallVector<SIMDType, 6>>
LegalizePOPOperations::findConversionSequence(mlir::Type from, mlir::Type to,
                                              mlir::Operation *op) {
  mlir::FailureOr<std::optional<BROXDType>> fromDType =
      getScalarBROXDType(from, op);
  if (mlir::failed(fromDType))
    return mlir::failure();
  mlir::FailureOr<std::optional<BROXDType>> toDType =
      getScalarBROXDType(to, op);
  if (mlir::failed(toDType))
    return mlir::failure();
  llvm::SmallVector<SIMDType, 6> sequence;
  if (!*fromDType || !*toDType)
    return sequence;
  std::bitset<256> visited;
  llvm::SmallVector<uint8_t, 6> innermostFirst;
  if (!search((*fromDType)->getCode(), (*toDType)->getCode(), visited,
              innermostFirst))
    return sequence;
  // The steps keep the element count of the destination, which must be
  // known to build them.
  std::optional<int64_t> count = mlir::cast<SIMDType>(to).getResolvedSize();
  if (!count)
    return op->emitError("unsupported type");
  for (uint8_t code : llvm::reverse(innermostFirst))
    sequence.push_back(SIMDType::get(to.getContext(), *count, code));
  return sequence;
}

mlir::LogicalResult
LegalizePOPOperations::legalizeConversion(POP::CastOp castOp) {
  mlir::Value input = castOp.getInput();
  mlir::Value output = castOp.getOutput();
  mlir::FailureOr<llvm::SmallVector<SIMDType, 6>> path =
      findConversionSequence(input.getType(), output.getType(), castOp);
  if (mlir::failed(path))
    return mlir::failure();
  if (path->empty())
    return castOp.emitError() << "conversion from '"
                              << mlir::cast<SIMDType>(input.getType())
                                     .getResolvedDType()
                                     ->getAsString()
                              << "' to '"
                              << mlir::cast<SIMDType>(output.getType())
                                     .getResolvedDType()
                                     ->getAsString()
                              << "' is not implemented";
  mlir::OpBuilder builder(castOp);
  mlir::Location loc = castOp.getLoc();
  mlir::Value value = input;
  for (SIMDType step : *path)
    value = POP::CastOp::create(builder, loc, step, value).getOutput();
  value =
      POP::CastOp::create(builder, loc, output.getType(), value).getOutput();
  output.replaceAllUsesWith(value);
  castOp.erase();
  return mlir::success();
}

mlir::LogicalResult
LegalizePOPOperations::legalizeOperation(mlir::Operation *op) {
  mlir::Type type = op->getOperand(0).getType();
  if (llvm::any_of(op->getOperandTypes(),
                   [&](mlir::Type other) { return other != type; }))
    return op->emitError(
        "Cannot legalize operation with different operand types");
  if (op->getNumResults() != 0 &&
      llvm::any_of(op->getResultTypes(), [&](mlir::Type other) {
        return other != op->getResult(0).getType();
      }))
    return op->emitError(
        "Cannot legalize operation with different result types");
  if (op->getNumResults() == 0 || op->getResult(0).getType() != type)
    return op->emitError("Cannot legalize non-homogeneous operation ");

  BROXDType dtype = *mlir::cast<SIMDType>(type).getResolvedDType();
  mlir::FailureOr<llvm::SmallVector<SIMDType, 6>> path =
      findConversionSequence(type, type, op);
  if (mlir::failed(path))
    return mlir::failure();
  if (path->empty())
    return op->emitError() << "operation with a type '" << dtype.getAsString()
                           << "' is not implemented";
  auto supported = llvm::find_if(*path, [&](SIMDType step) {
    return !needsLegalization(*step.getResolvedDType());
  });
  if (supported == path->end())
    return op->emitError() << "no supported intermediate type found for '"
                           << dtype.getAsString() << "'";

  mlir::OpBuilder builder(op);
  mlir::Location loc = op->getLoc();
  auto castThrough = [&](mlir::Value value, llvm::ArrayRef<SIMDType> steps,
                         mlir::Type last) {
    for (SIMDType step : steps)
      value = POP::CastOp::create(builder, loc, step, value).getOutput();
    return POP::CastOp::create(builder, loc, last, value).getOutput();
  };
  llvm::ArrayRef<SIMDType> steps(*path);
  size_t at = supported - path->begin();
  llvm::ArrayRef<SIMDType> before = steps.take_front(at);
  llvm::ArrayRef<SIMDType> after = steps.drop_front(at + 1);

  llvm::SmallVector<mlir::Value, 3> operands;
  for (mlir::Value operand : op->getOperands())
    operands.push_back(castThrough(operand, before, *supported));
  // A clone keeps the name, the inherent attributes (fast-math flags among
  // them) and the discardable ones.
  mlir::Operation *wide = builder.clone(*op);
  wide->setOperands(operands);
  for (mlir::OpResult result : wide->getResults())
    result.setType(*supported);
  for (auto [oldResult, newResult] :
       llvm::zip(op->getResults(), wide->getResults()))
    oldResult.replaceAllUsesWith(
        castThrough(newResult, after, oldResult.getType()));
  op->erase();
  return mlir::success();
}

/// Whether `binOp` computes on the value rather than on its bits.
static bool isArithmeticAtomicBinOp(POP::AtomicBinOp binOp) {
  switch (binOp) {
  case POP::AtomicBinOp::add:
  case POP::AtomicBinOp::sub:
  case POP::AtomicBinOp::max:
  case POP::AtomicBinOp::min:
    return true;
  default:
    return false;
  }
}

mlir::LogicalResult
LegalizePOPOperations::verifyAtomicRMW(POP::AtomicRMWOp rmw) {
  mlir::FailureOr<std::optional<BROXDType>> dtype =
      getScalarBROXDType(rmw.getVal().getType(), rmw);
  if (mlir::failed(dtype))
    return mlir::failure();
  if (!*dtype || !needsLegalization(**dtype))
    return mlir::success();
  BROXDType element = **dtype;
  llvm::StringRef binOp = POP::stringifyAtomicBinOp(rmw.getBinOp());
  // Memory is accessed atomically in whole bytes only.
  if (element.getWidthInBits() < 8)
    return rmw.emitError() << "atomic '" << binOp << "' on '"
                           << element.getAsString()
                           << "' is not implemented; its values are narrower "
                              "than a byte";
  if (isArithmeticAtomicBinOp(rmw.getBinOp()))
    return rmw.emitError() << "atomic '" << binOp << "' on '"
                           << element.getAsString()
                           << "' is not implemented; only 'xchg' and the "
                              "bitwise operators work on its bits";
  return mlir::success();
}

void LegalizePOPOperations::runOnOperation() {
  mlir::Operation *root = getOperation();
  // Without a cast or arithmetic there is nothing to legalize, and modules
  // written directly in the LLVM dialect need not name a target.
  bool hasCandidate = root->walk([&](mlir::Operation *op) {
                            return mlir::isa<POP::CastOp>(op) ||
                                           isFloatAtomicRMW(op) ||
                                           isLegalizableArithmetic(op)
                                       ? mlir::WalkResult::interrupt()
                                       : mlir::WalkResult::advance();
                          })
                          .wasInterrupted();
  if (!hasCandidate)
    return markAllAnalysesPreserved();

  mlir::FailureOr<TargetInfoAttr> found = lookupLoweringTarget(root);
  if (mlir::failed(found))
    return signalPassFailure();
  targetInfo = *found;
  indexBitWidth = *targetInfo.resolveIndexBitWidth();
  targetLowering = fixedLowering ? *fixedLowering
                                 : lookupTargetLowering(targetInfo.getTriple());
  legalConversions.clear();
  initializeTargetLegalConversions();

  mlir::WalkResult walked = root->walk<mlir::WalkOrder::PostOrder>(
      [&](mlir::Operation *op) -> mlir::WalkResult {
        if (auto castOp = mlir::dyn_cast<POP::CastOp>(op)) {
          mlir::FailureOr<bool> required =
              conversionRequiresLegalization(castOp);
          if (mlir::failed(required) ||
              (*required && mlir::failed(legalizeConversion(castOp))))
            return mlir::WalkResult::interrupt();
          return mlir::WalkResult::advance();
        }
        if (auto rmw = mlir::dyn_cast<POP::AtomicRMWOp>(op))
          return mlir::failed(verifyAtomicRMW(rmw))
                     ? mlir::WalkResult::interrupt()
                     : mlir::WalkResult::advance();
        mlir::FailureOr<bool> required = operationRequiresLegalization(op);
        if (mlir::failed(required) ||
            (*required && mlir::failed(legalizeOperation(op))))
          return mlir::WalkResult::interrupt();
        return mlir::WalkResult::advance();
      });
  if (walked.wasInterrupted())
    signalPassFailure();
}

std::unique_ptr<mlir::Pass> Q::BROX::createLegalizePOPOperations() {
  return std::make_unique<LegalizePOPOperations>();
}

std::unique_ptr<mlir::Pass>
Q::BROX::createLegalizePOPOperations(const TargetLowering *lowering) {
  return std::make_unique<LegalizePOPOperations>(lowering);
}
