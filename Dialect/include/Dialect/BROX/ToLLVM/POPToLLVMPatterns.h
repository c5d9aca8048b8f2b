//===- POPToLLVMPatterns.h - The patterns of lower-pop-to-llvm --*- C++ -*-===//
//
// The conversion patterns that rewrite pop operations inside one function
// into the LLVM dialect, one family per file, and the rules the module-level
// pop lowering shares with them: which of the two passes lowers the six
// operations a target may claim, the alignment of memory accesses, atomic
// orderings and the stack slots made for lowered values.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_POPTOLLVMPATTERNS_H
#define DIALECT_BROX_TOLLVM_POPTOLLVMPATTERNS_H

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/Dominance.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/DialectConversion.h"

#include <cstdint>

namespace Q::BROX {

class TargetLowering;

/// Registers one legality callback for "pop.max", "pop.min",
/// "pop.atomic.rmw", "pop.atomic.cmpxchg", "pop.cast" and
/// "pop.call_llvm_intrinsic". A target lowering (`lowering`, may be null)
/// claims each of them for exactly one of the two pop lowerings: the
/// module-level one (`globalPass`) keeps the operations the target does not
/// claim, the function-level one those it does.
void addTargetClaimedPOPLegality(mlir::ConversionTarget &target,
                                 const TargetLowering *lowering,
                                 bool globalPass);

/// What the memory and stack allocation patterns learn about the function
/// they lower that need not hold for the next one. The pass that owns the
/// patterns resets it before each function, so that one pattern set serves
/// every function of a target.
class POPFunctionFacts {
public:
  /// Forgets what was learnt about the last function.
  void reset();

  /// Whether the LLVM data layout stamped on the module of `op` is the one
  /// `converter` lowers for, as `POPToLLVMTypeConverter::isModuleLayout`
  /// answers, asked once per function.
  bool isModuleLayout(const POPToLLVMTypeConverter &converter,
                      mlir::Operation *op);

  /// Dominance in the function, filled per region as patterns ask.
  mlir::DominanceInfo &getDominance() { return dominance; }

private:
  std::optional<bool> moduleLayout;
  mlir::DominanceInfo dominance;
};

/// Element-wise arithmetic, bitwise operations and left shifts, without
/// `pop.max` and `pop.min`.
void populatePOPArithToLLVMPatterns(const POPToLLVMTypeConverter &converter,
                                    mlir::RewritePatternSet &patterns);
/// `pop.max` and `pop.min`, which a target may claim for the module pass.
void populatePOPExtremumToLLVMPatterns(const POPToLLVMTypeConverter &converter,
                                       mlir::RewritePatternSet &patterns);
/// Casts, pointer reinterpretations, comparisons and select.
void populatePOPCastToLLVMPatterns(const POPToLLVMTypeConverter &converter,
                                   mlir::RewritePatternSet &patterns);
/// Loads, stores, memory copies and pointer offsets, which learn about the
/// function they lower in `facts`.
void populatePOPMemoryToLLVMPatterns(const POPToLLVMTypeConverter &converter,
                                     POPFunctionFacts &facts,
                                     mlir::RewritePatternSet &patterns);
/// Array, union and string values.
void populatePOPAggregateToLLVMPatterns(const POPToLLVMTypeConverter &converter,
                                        mlir::RewritePatternSet &patterns);
/// Stack allocations and their lifetime markers, which learn about the
/// function they lower in `facts`.
void populatePOPStackAllocationToLLVMPatterns(
    const POPToLLVMTypeConverter &converter, TargetInfoAttr target,
    POPFunctionFacts &facts, mlir::RewritePatternSet &patterns);

/// Whether a dialect conversion under `target` would fold some operation
/// under `root`: it tries to fold every operation that is not legal,
/// constants aside, before its patterns. A fold that rewrites its operation
/// in place is kept, as the conversion would keep it.
bool conversionFoldsAnyOperation(mlir::Operation *root,
                                 const mlir::ConversionTarget &target);

/// The operations under `root` that a conversion of it without folds could
/// change, in the conversion's order, none inside another; nothing when a
/// pattern may apply to any operation or an operation of interest holds
/// others. Given just those, the conversion need not pass over the rest.
std::optional<llvm::SmallVector<mlir::Operation *>>
findConvertedOperations(mlir::Operation *root,
                        const mlir::ConversionTarget &target,
                        const mlir::FrozenRewritePatternSet &patterns);

/// Converts under `root` as `mlir::applyPartialConversion` of `root` would
/// with `config`, which asks for no folds: given just the operations
/// `findConvertedOperations` finds, when it can tell them apart.
mlir::LogicalResult applyPartialConversionWithoutFolds(
    mlir::Operation *root, const mlir::ConversionTarget &target,
    const mlir::FrozenRewritePatternSet &patterns,
    const mlir::ConversionConfig &config);

/// Gives every registered operation of `dialect` `action` by its name, as a
/// dialect-wide action would, so that a legality query finds the action
/// without looking the dialect up by its namespace. The dialect-wide action
/// is still needed for operations that are not registered. Set before the
/// actions of particular operations, which replace these.
void setActionOfEveryOperation(
    mlir::ConversionTarget &target, mlir::MLIRContext *context,
    llvm::StringRef dialect, mlir::ConversionTarget::LegalizationAction action);

/// Aligned heap allocation and release and no-alias casts, which declare
/// the functions they call through `symbolTable`.
void populatePOPHeapToLLVMPatterns(const POPToLLVMTypeConverter &converter,
                                   mlir::SymbolTable &symbolTable,
                                   TargetInfoAttr target,
                                   mlir::RewritePatternSet &patterns);

/// Calls of C functions by name, in the target's C-ABI form, which declare
/// their callees through `symbolTable`.
void populateLowerPOPExternalCallPatterns(
    mlir::RewritePatternSet &patterns, const POPToLLVMTypeConverter &converter,
    mlir::SymbolTable &symbolTable);

/// The alignment in bytes of an access through `pointerType`: the explicit
/// `alignment` when given (an integer), else the ABI alignment of the
/// converted element type.
int64_t getAlignment(const POPToLLVMTypeConverter &converter,
                     PointerType pointerType, mlir::TypedAttr alignment);

mlir::LLVM::AtomicOrdering toLLVMAtomicOrdering(POP::AtomicOrdering ordering);

/// A stack slot of `count` elements of `elementType` made at the builder's
/// point on behalf of `op`, with lifetime markers, in the alloca address
/// space unless `op` is a stack allocation with an address space of its
/// own. The slot's address, cast to address space 0 when the slot lies in
/// another one by the data layout's choice.
mlir::Value materializeLLVMAlloca(mlir::OpBuilder &builder,
                                  TargetInfoAttr target, mlir::Type elementType,
                                  int64_t count, mlir::Operation *op,
                                  unsigned alignment);

/// A pattern of the pop lowerings, which are built with the pop type
/// converter and read its layout.
template <typename Op>
class POPConversionPattern : public mlir::ConvertOpToLLVMPattern<Op> {
public:
  explicit POPConversionPattern(const POPToLLVMTypeConverter &converter)
      : mlir::ConvertOpToLLVMPattern<Op>(converter) {}

protected:
  const POPToLLVMTypeConverter &converter() const {
    return *static_cast<const POPToLLVMTypeConverter *>(
        this->getTypeConverter());
  }
};

/// The resolved element dtype of a SIMD type; none for any other type or an
/// unresolved one.
std::optional<BROXDType> getElementDType(mlir::Type type);

/// Floor division, the four rounding operations and right shifts.
void populatePOPDivisionToLLVMPatterns(const POPToLLVMTypeConverter &converter,
                                       mlir::RewritePatternSet &patterns);
/// Vector logic, element access, selects, shuffles, splats and reductions.
void populatePOPSIMDToLLVMPatterns(const POPToLLVMTypeConverter &converter,
                                   mlir::RewritePatternSet &patterns);

/// The signed quotient of `lhs` by `rhs` (integers or integer vectors of
/// `type`) rounded toward zero, which never traps on a divisor of -1: that
/// quotient is the negated dividend, so the most negative value divided by
/// -1 wraps to itself as the pop folds give it.
mlir::Value createSignedQuotient(mlir::OpBuilder &builder, mlir::Location loc,
                                 mlir::Type type, mlir::Value lhs,
                                 mlir::Value rhs, bool exact);

/// Properties that elaboration leaves as parameters are refused with an
/// error on `op` rather than guessed. A flag must be a boolean constant.
mlir::FailureOr<bool> readConstantFlag(mlir::Operation *op,
                                       mlir::TypedAttr attr,
                                       llvm::StringRef name);
/// The explicit alignment, null when there is none; it must be an integer
/// constant.
mlir::FailureOr<mlir::TypedAttr>
readConstantAlignment(mlir::Operation *op, std::optional<mlir::TypedAttr> attr);
/// The text of a string property, empty when there is none.
mlir::FailureOr<llvm::StringRef>
readConstantString(mlir::Operation *op, std::optional<mlir::TypedAttr> attr,
                   llvm::StringRef name);

/// Atomic compare-exchange, read-modify-write and fences.
void populatePOPAtomicToLLVMPatterns(const POPToLLVMTypeConverter &converter,
                                     mlir::RewritePatternSet &patterns);
/// Calls of LLVM intrinsics by name and inline assembly.
void populatePOPIntrinsicToLLVMPatterns(const POPToLLVMTypeConverter &converter,
                                        mlir::RewritePatternSet &patterns);

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_POPTOLLVMPATTERNS_H
