//===- CABILowering.h - How values cross the C calling convention -*- C++
//-*-===//
//
// A classifier decides, from the LLVM-dialect type of each argument and of
// the result, how a value travels at a call to or from a C function:
// unchanged, in one or two integer or floating-point registers, through
// memory by pointer, or, for the result, through a hidden result pointer.
// LLVM's back ends place scalars and vectors themselves; aggregates need
// this decision from the front end.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_CABILOWERING_H
#define DIALECT_BROX_TOLLVM_CABILOWERING_H

#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/TypeRange.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/TargetParser/Triple.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace Q::BROX {

enum class CoercionKind : uint32_t {
  /// One integer register of `coercedType` (8, 16, 32 or 64 bits).
  Integer = 0,
  /// One floating-point register of `coercedType` (f32 or f64).
  SSE = 1,
  /// Two integer registers: i64, then `coercedSecondType`.
  IntegerPair = 2,
  /// Two floating-point registers.
  SSEPair = 3,
  /// One integer and one floating-point register, in either order.
  Mixed = 4,
  /// Through memory.
  Indirect = 5,
  /// The LLVM-dialect type travels unchanged.
  Identity = 6,
};

/// The decision for one argument or the result.
struct CoercionInfo {
  CoercionKind kind = CoercionKind::Identity;
  mlir::Type coercedType;
  mlir::Type coercedSecondType;
  /// Passed as a pointer to a copy the caller makes.
  bool isIndirect = false;
  /// That pointer carries `byval`: the copy lives in the argument area.
  bool isByVal = false;
  /// Returned through a hidden pointer passed as the first argument.
  bool isSRet = false;

  /// Whether the value travels in two registers.
  bool isPair() const {
    return kind == CoercionKind::IntegerPair || kind == CoercionKind::SSEPair ||
           kind == CoercionKind::Mixed;
  }
};

struct SignatureClassification {
  llvm::SmallVector<CoercionInfo, 1> argClass;
  CoercionInfo retClass;
};

/// A classifier for one target. It keeps no state between calls, so one
/// classifier serves any number of signatures. The layout must outlive it.
class CABIInfo {
public:
  CABIInfo(mlir::MLIRContext *context, const LLVMDataLayout &dataLayout)
      : context(context), dataLayout(dataLayout) {}
  virtual ~CABIInfo();

  /// `resultType` may be null for no result. Arguments from position
  /// `numFixedArgs` on are variadic.
  virtual SignatureClassification computeSignatureInfo(
      mlir::TypeRange argTypes, mlir::Type resultType, mlir::Location loc,
      size_t numFixedArgs = std::numeric_limits<size_t>::max()) const;

  virtual CoercionInfo classifyArgumentType(mlir::Type type, mlir::Location loc,
                                            bool isVariadic) const = 0;
  virtual CoercionInfo classifyReturnType(mlir::Type type,
                                          mlir::Location loc) const = 0;

protected:
  mlir::MLIRContext *context;
  const LLVMDataLayout &dataLayout;
};

/// Every argument and result travels unchanged.
class DefaultCABIInfo : public CABIInfo {
public:
  using CABIInfo::CABIInfo;

  CoercionInfo classifyArgumentType(mlir::Type type, mlir::Location loc,
                                    bool isVariadic) const override;
  CoercionInfo classifyReturnType(mlir::Type type,
                                  mlir::Location loc) const override;
};

/// The classifier of the triple's C calling convention: AAPCS for AArch64,
/// System V for x86-64, the default one elsewhere and whenever the hidden
/// option "skip-c-abi-coercion" is set.
std::unique_ptr<CABIInfo> createCABIInfo(const llvm::Triple &triple,
                                         mlir::MLIRContext *context,
                                         const LLVMDataLayout &dataLayout);

namespace CabiUtils {

/// One scalar or vector of an aggregate flattened through its nested
/// structs and arrays, at its byte offset from the aggregate's start.
struct Leaf {
  mlir::Type type;
  int64_t offset;
  int64_t size;
};

/// The leaves of `type` that occupy bytes, in memory order. Stops, returning
/// false, once more than `maxLeaves` have been found.
bool collectLeaves(mlir::Type type, const LLVMDataLayout &dataLayout,
                   llvm::SmallVectorImpl<Leaf> &leaves, size_t maxLeaves);

/// The struct's size in bytes, tail padding included.
int64_t getStructSize(mlir::LLVM::LLVMStructType type,
                      const LLVMDataLayout &dataLayout);

/// A homogeneous floating-point aggregate: one to four leaves, array
/// elements counted one by one, all of one float type or all of one
/// vector-of-float type.
bool isAllFloatStruct(mlir::LLVM::LLVMStructType type);

/// i8, i16, i32 (sizes up to 4, 3 and below 1 included) or i64 (5 to 8);
/// a size above 8 is an internal error.
mlir::Type getIntegerTypeForSize(int64_t bytes, mlir::MLIRContext *context);

/// `Integer` in the register of `getIntegerTypeForSize(bytes)`.
CoercionInfo classifySmallIntegerStruct(int64_t bytes,
                                        mlir::MLIRContext *context);

} // namespace CabiUtils

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_CABILOWERING_H
