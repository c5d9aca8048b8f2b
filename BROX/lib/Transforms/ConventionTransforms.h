//===- ConventionTransforms.h - Argument conventions applied ----*- C++ -*-===//
//
// The decisions of the argument convention lowering are taken once per
// function type, argument by argument, and carried out by a `Transform` on
// whatever stands for the arguments: the entry block of a function, the
// operands of a call, or the argument list of a bare function type. Keeping
// one decision procedure for the three keeps them consistent.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_TRANSFORMS_CONVENTIONTRANSFORMS_H
#define BROX_LIB_TRANSFORMS_CONVENTIONTRANSFORMS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::BROX {
class TargetLowering;
} // namespace Q::BROX

namespace Q::BROX::conv {

/// What happened to the slots of a function type.
enum SlotFlag : uint32_t {
  ResultSlotToResult = 1,
  ErrorSlotToResult = 2,
  ErrorSlotRemoved = 4,
};

/// The outcome of lowering one function type.
struct TransformResult {
  llvm::SmallVector<mlir::Type> resultTypes;
  llvm::SmallVector<ArgConvention, 12> conventions;
  uint32_t slotFlags = 0;
};

/// Carries out one convention decision on the values of positions; every
/// removal shifts the later positions down by one, a pack of n elements
/// shifts them up by n - 1.
class Transform {
public:
  Transform(TargetInfoAttr target, DebugInfo::DISubprogramAttr scope,
            uint32_t sizeLimit);
  Transform(TargetInfoAttr target, const TargetLowering *lowering,
            DebugInfo::DISubprogramAttr scope, uint32_t sizeLimit)
      : target(target), lowering(lowering), scope(scope), sizeLimit(sizeLimit) {
  }
  virtual ~Transform();

  virtual mlir::Type typeOfValueAt(unsigned position) = 0;
  /// The slot at `position` becomes a direct result of type `type`.
  virtual void performResultTransform(unsigned position, mlir::Type type,
                                      ArgConvention convention) = 0;
  /// The error slot at `position`, which nothing can write, disappears.
  virtual void performThrowNeverElimination(unsigned position) = 0;
  /// The pointer at `position` is passed as the `valueType` it points to.
  virtual void applyPointerTransform(unsigned position,
                                     mlir::Type valueType) = 0;
  /// The pack at `position` is replaced by its elements; no elements give
  /// one value of the none type.
  virtual void applyPackTransform(unsigned position,
                                  llvm::ArrayRef<mlir::Type> types,
                                  StructType pack) = 0;
  /// The value at `position` is passed through memory of `pointerType`.
  virtual void applyValueTransform(unsigned position,
                                   mlir::Type pointerType) = 0;

  TargetInfoAttr target;
  /// The lowering of `target`; null without a target or when this build
  /// has no lowering for it.
  const TargetLowering *lowering;
  DebugInfo::DISubprogramAttr scope;
  uint32_t sizeLimit;
  /// Whether the argument being decided is passed by value whatever its
  /// size or kind.
  bool byValue = false;
};

/// Applies the decisions to the entry block of a function, with conversion
/// code at the start of the body.
class FuncTransform : public Transform {
public:
  FuncTransform(TargetInfoAttr target, DebugInfo::DISubprogramAttr scope,
                uint32_t sizeLimit, mlir::Operation *function,
                mlir::Block *entry, llvm::ArrayRef<mlir::Attribute> argMetadata)
      : Transform(target, scope, sizeLimit), builder(function->getContext()),
        function(function), entry(entry),
        argMetadata(argMetadata.begin(), argMetadata.end()) {}

  mlir::Type typeOfValueAt(unsigned position) override;
  void performResultTransform(unsigned position, mlir::Type type,
                              ArgConvention convention) override;
  void performThrowNeverElimination(unsigned position) override;
  void applyPointerTransform(unsigned position, mlir::Type valueType) override;
  void applyPackTransform(unsigned position, llvm::ArrayRef<mlir::Type> types,
                          StructType pack) override;
  void applyValueTransform(unsigned position, mlir::Type pointerType) override;

  mlir::OpBuilder builder;
  mlir::Operation *function;
  mlir::Block *entry;
  /// Stack slots standing for the removed slot arguments; null until made.
  mlir::Value resultSlot, errorSlot;
  llvm::SmallVector<mlir::Attribute, 6> argMetadata;
  bool failed = false;

private:
  mlir::Location getConversionLoc(mlir::Value argument) const;
  void applyOneToOneTransform(
      unsigned position, mlir::Type newType,
      llvm::function_ref<mlir::Value(mlir::Value)> conversion);
  void eraseArgument(unsigned position);
};

/// Applies the decisions to the operands of one call, with conversion code
/// just before it.
class CallsiteTransform : public Transform {
public:
  CallsiteTransform(TargetInfoAttr target, DebugInfo::DISubprogramAttr scope,
                    uint32_t sizeLimit, mlir::Operation *call)
      : Transform(target, scope, sizeLimit), builder(call), call(call),
        operands(call->getOperands()) {}
  CallsiteTransform(TargetInfoAttr target, const TargetLowering *lowering,
                    DebugInfo::DISubprogramAttr scope, uint32_t sizeLimit,
                    mlir::Operation *call)
      : Transform(target, lowering, scope, sizeLimit), builder(call),
        call(call), operands(call->getOperands()) {}

  mlir::Type typeOfValueAt(unsigned position) override;
  void performResultTransform(unsigned position, mlir::Type type,
                              ArgConvention convention) override;
  void performThrowNeverElimination(unsigned position) override;
  void applyPointerTransform(unsigned position, mlir::Type valueType) override;
  void applyPackTransform(unsigned position, llvm::ArrayRef<mlir::Type> types,
                          StructType pack) override;
  void applyValueTransform(unsigned position, mlir::Type pointerType) override;

  mlir::OpBuilder builder;
  mlir::Operation *call;
  /// The new operands, written back to the call once the decisions ran.
  llvm::SmallVector<mlir::Value> operands;
  /// The operands passed for the callee's slots; null until met.
  mlir::Value errorPointer, resultPointer;
};

/// Applies the decisions to the argument types of a bare function type.
class SignatureTransform : public Transform {
public:
  SignatureTransform(TargetInfoAttr target, DebugInfo::DISubprogramAttr scope,
                     uint32_t sizeLimit, FuncType type)
      : Transform(target, scope, sizeLimit), type(type),
        argumentTypes(type.getArguments()) {}

  mlir::Type typeOfValueAt(unsigned position) override;
  void performResultTransform(unsigned position, mlir::Type type,
                              ArgConvention convention) override;
  void performThrowNeverElimination(unsigned position) override;
  void applyPointerTransform(unsigned position, mlir::Type valueType) override;
  void applyPackTransform(unsigned position, llvm::ArrayRef<mlir::Type> types,
                          StructType pack) override;
  void applyValueTransform(unsigned position, mlir::Type pointerType) override;

  FuncType type;
  llvm::SmallVector<mlir::Type, 6> argumentTypes;
};

/// Applies the convention rules to `type`, whose first argument is the
/// transform's position `argOffset`.
TransformResult lowerSignature(FuncType type, unsigned argOffset,
                               Transform &transform);

/// The value type to pass instead of the pointer `type`, or null when the
/// pointer stays. `byValue` passes a memory-only struct, and one above
/// `sizeLimit`, by value as well, for an argument whose callee takes it
/// into storage of its own.
mlir::Type lowerPointerType(mlir::Type type, TargetInfoAttr target,
                            uint32_t sizeLimit, bool isCABI,
                            bool byValue = false);

/// `type` as a struct marked as a parameter pack, else null.
StructType getIfParamPack(mlir::Type type);

/// The function type of `arguments` and the lowered results, conventions and
/// `original`'s effects, metadata and argument list. An argument list that
/// no longer names one entry per argument is dropped.
FuncType buildLoweredType(FuncType original, mlir::TypeRange arguments,
                          const TransformResult &result);

/// `type` lowered through a `SignatureTransform`.
FuncType lowerFuncType(FuncType type, TargetInfoAttr target,
                       DebugInfo::DISubprogramAttr scope, uint32_t sizeLimit);

/// What the calls of one function share: its target and the target's
/// lowering, looked up once, and what became of direct calls by the callee
/// attribute and the operand types before lowering (the calls of one callee
/// from one function all lower its signature the same way).
struct LoweredCallees {
  explicit LoweredCallees(TargetInfoAttr target);

  struct Lowered {
    /// The lowered callee attribute.
    mlir::Attribute callee;
    /// Whether the call kept its operands and results: no convention
    /// changed how a value is passed.
    bool keptCall = false;
  };

  /// What became of a call of `callee` with `operandTypes`; null until
  /// recorded.
  const Lowered *lookup(mlir::Attribute callee,
                        mlir::TypeRange operandTypes) const;
  void record(mlir::Attribute callee, mlir::TypeRange operandTypes,
              Lowered lowered);

  TargetInfoAttr target;
  const TargetLowering *lowering;

private:
  struct Entry {
    llvm::SmallVector<mlir::Type, 4> operandTypes;
    Lowered lowered;
  };
  llvm::DenseMap<mlir::Attribute, llvm::SmallVector<Entry, 1>> callees;
};

/// Rewrites one `brox.call` or `brox.call_indirect` of `callee` (the
/// callee's function type before lowering). A direct call takes its lowered
/// callee from `lowered`, when given, once it is there.
void lowerCallOpImpl(mlir::Operation *call, FuncType callee,
                     DebugInfo::DISubprogramAttr scope, uint32_t sizeLimit,
                     LoweredCallees *lowered = nullptr);

/// Drops the metadata entry of a removed argument; an empty list stays
/// empty.
void eraseArgMetadata(llvm::SmallVectorImpl<mlir::Attribute> &metadata,
                      unsigned position);

/// Gives the elements of the pack at `position` one entry each. False after
/// the error on `function` when the pack's own entry is not empty.
bool expandArgMetadataForPack(llvm::SmallVectorImpl<mlir::Attribute> &metadata,
                              unsigned position, size_t numElements,
                              mlir::Operation *function);

/// Replaces the pack operands of a `pop.external_call` by their leaves.
void flattenExternalCallPacks(mlir::Operation *call);

/// Appends the elements of the pack `value`, packs among them flattened in
/// turn.
void flattenPackOperand(mlir::OpBuilder &builder, mlir::Location loc,
                        mlir::Value value, StructType pack,
                        llvm::SmallVectorImpl<mlir::Value> &out);

/// Redirects the uses of `value`, if any, to a constant `attr`; a null
/// `attr` means uninitialised memory of the value's type.
void replaceUsesWithDummy(mlir::Value value, mlir::OpBuilder &builder,
                          mlir::TypedAttr attr);

} // namespace Q::BROX::conv

#endif // BROX_LIB_TRANSFORMS_CONVENTIONTRANSFORMS_H
