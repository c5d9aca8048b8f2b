//===- POPMemoryToLLVM.cpp - pop memory accesses and stack slots to LLVM --===//
//
// Loads, stores, copies and offsets become one LLVM operation each. Stack
// allocations become allocas where they stand, bracketed by lifetime
// markers; a slot written once and read after that hands the stored value to
// its reads directly. Properties that elaboration leaves as parameters are
// refused with an error rather than guessed.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Dominance.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q;
using namespace Q::BROX;

int64_t Q::BROX::getAlignment(const POPToLLVMTypeConverter &converter,
                              PointerType pointerType,
                              mlir::TypedAttr alignment) {
  if (alignment)
    return mlir::cast<mlir::IntegerAttr>(alignment).getInt();
  mlir::Type element = converter.convertType(pointerType.getElementType());
  return converter.layout.getTypeABIAlign(element);
}

mlir::LLVM::AtomicOrdering
Q::BROX::toLLVMAtomicOrdering(POP::AtomicOrdering ordering) {
  using L = mlir::LLVM::AtomicOrdering;
  switch (ordering) {
  case POP::AtomicOrdering::not_atomic:
    return L::not_atomic;
  case POP::AtomicOrdering::unordered:
    return L::unordered;
  case POP::AtomicOrdering::monotonic:
    return L::monotonic;
  case POP::AtomicOrdering::acquire:
    return L::acquire;
  case POP::AtomicOrdering::release:
    return L::release;
  case POP::AtomicOrdering::acq_rel:
    return L::acq_rel;
  case POP::AtomicOrdering::seq_cst:
    return L::seq_cst;
  }
  llvm::report_fatal_error("unknown atomic ordering");
}

mlir::Value Q::BROX::materializeLLVMAlloca(mlir::OpBuilder &builder,
                                           TargetInfoAttr target,
                                           mlir::Type elementType,
                                           int64_t count, mlir::Operation *op,
                                           unsigned alignment) {
  mlir::MLIRContext *context = builder.getContext();
  mlir::Location loc = op->getLoc();
  auto allocation = mlir::dyn_cast<POP::StackAllocationOp>(op);
  unsigned addrSpace = 0;
  bool castToGeneric = false;
  std::optional<uint32_t> own =
      allocation ? allocation.getResult().getType().getAddrSpace()
                 : std::nullopt;
  if (own && *own != 0) {
    addrSpace = *own;
  } else {
    addrSpace =
        static_cast<unsigned>(target.getDataLayout().getAllocaAddrSpace());
    castToGeneric = addrSpace != 0;
  }
  mlir::Value size = mlir::LLVM::ConstantOp::create(
      builder, loc, builder.getI64Type(), builder.getI64IntegerAttr(count));
  mlir::Value slot = mlir::LLVM::AllocaOp::create(
      builder, loc, mlir::LLVM::LLVMPointerType::get(context, addrSpace),
      elementType, size, alignment);
  if (allocation && allocation.getMarkedLifetimes()) {
    // Dead until one of the operation's own markers starts its life.
    mlir::LLVM::LifetimeEndOp::create(builder, loc, slot);
  } else {
    mlir::LLVM::LifetimeStartOp::create(builder, loc, slot);
    mlir::OpBuilder::InsertPoint beforeOp = builder.saveInsertionPoint();
    builder.setInsertionPoint(&op->getBlock()->back());
    mlir::LLVM::LifetimeEndOp::create(builder, loc, slot);
    builder.restoreInsertionPoint(beforeOp);
  }
  if (!castToGeneric)
    return slot;
  return mlir::LLVM::AddrSpaceCastOp::create(
      builder, loc, mlir::LLVM::LLVMPointerType::get(context, 0), slot);
}

/// The value of a flag property, which elaboration has made a constant.
mlir::FailureOr<bool> Q::BROX::readConstantFlag(mlir::Operation *op,
                                                mlir::TypedAttr attr,
                                                llvm::StringRef name) {
  if (auto flag = mlir::dyn_cast_or_null<mlir::BoolAttr>(attr))
    return flag.getValue();
  return op->emitError() << "'" << name << "' must be a constant flag";
}

mlir::FailureOr<mlir::TypedAttr>
Q::BROX::readConstantAlignment(mlir::Operation *op,
                               std::optional<mlir::TypedAttr> attr) {
  if (!attr || !*attr)
    return mlir::TypedAttr();
  if (mlir::isa<mlir::IntegerAttr>(*attr))
    return *attr;
  return op->emitError("'alignment' must be a constant integer");
}

mlir::FailureOr<llvm::StringRef>
Q::BROX::readConstantString(mlir::Operation *op,
                            std::optional<mlir::TypedAttr> attr,
                            llvm::StringRef name) {
  if (!attr || !*attr)
    return llvm::StringRef();
  if (auto text = mlir::dyn_cast<mlir::StringAttr>(*attr))
    return text.getValue();
  return op->emitError() << "'" << name << "' must be a constant string";
}

namespace {

/// The converted element type of `pointer`, or an error on `op`.
mlir::FailureOr<mlir::Type>
convertElementType(const mlir::LLVMTypeConverter &converter,
                   mlir::Operation *op, PointerType pointer) {
  if (mlir::Type type = converter.convertType(pointer.getElementType()))
    return type;
  return op->emitError("could not lower pointer element type");
}

/// What a load and a store share: the accessed element type and the
/// properties of the access.
struct Access {
  mlir::Type elementType;
  unsigned alignment;
  bool isVolatile;
  bool isNonTemporal;
  llvm::StringRef syncscope;
};

/// The converted element type and ABI alignment of each pointer type a
/// pattern has accessed through: loads and stores go through a few pointer
/// types, so each is converted and laid out once. Both depend on the
/// converter alone, and a pattern set serves one pass instance, which
/// lowers one function at a time, so its pattern may keep this.
class PointerAccessCache {
public:
  struct Entry {
    mlir::Type elementType;
    std::optional<unsigned> abiAlignment;
  };

  Entry *lookup(const POPToLLVMTypeConverter &converter, mlir::Operation *op,
                PointerType pointer) {
    auto it = entries.find(pointer);
    if (it != entries.end())
      return &it->second;
    mlir::FailureOr<mlir::Type> type =
        convertElementType(converter, op, pointer);
    if (mlir::failed(type))
      return nullptr;
    return &entries.try_emplace(pointer, Entry{*type, std::nullopt})
                .first->second;
  }

private:
  llvm::SmallDenseMap<mlir::Type, Entry, 4> entries;
};

template <typename Op>
mlir::FailureOr<Access> readAccess(Op op,
                                   const POPToLLVMTypeConverter &converter,
                                   PointerAccessCache &cache) {
  PointerType pointer = op.getPtr().getType();
  PointerAccessCache::Entry *known = cache.lookup(converter, op, pointer);
  mlir::FailureOr<mlir::TypedAttr> alignment =
      readConstantAlignment(op, op.getAlignment());
  // The properties themselves: they are typed attributes already, and the
  // accessors would check that again through an interface lookup.
  mlir::FailureOr<bool> isVolatile =
      readConstantFlag(op, op.getProperties().isVolatile, "isVolatile");
  mlir::FailureOr<bool> isNonTemporal =
      readConstantFlag(op, op.getProperties().isNonTemporal, "isNonTemporal");
  mlir::FailureOr<llvm::StringRef> syncscope =
      readConstantString(op, op.getSyncscope(), "syncscope");
  if (!known || mlir::failed(alignment) || mlir::failed(isVolatile) ||
      mlir::failed(isNonTemporal) || mlir::failed(syncscope))
    return mlir::failure();
  unsigned align;
  if (*alignment) {
    align = static_cast<unsigned>(
        mlir::cast<mlir::IntegerAttr>(*alignment).getInt());
  } else {
    if (!known->abiAlignment)
      known->abiAlignment = static_cast<unsigned>(
          converter.layout.getTypeABIAlign(known->elementType));
    align = *known->abiAlignment;
  }
  return Access{known->elementType, align, *isVolatile, *isNonTemporal,
                *syncscope};
}

/// The alignment a load or store states: none where it is the one LLVM
/// gives the accessed type anyway, so that the access carries one property
/// fewer for every later walk that gathers its attributes. Only where the
/// module's LLVM data layout is the converter's, which the translation
/// fills the missing alignment from; the LLVM IR is the same either way.
/// An atomic access must state its alignment.
class StatedAlignment {
public:
  explicit StatedAlignment(POPFunctionFacts &facts) : facts(facts) {}

  unsigned get(const POPToLLVMTypeConverter &converter, mlir::Operation *op,
               mlir::Type accessed, unsigned alignment,
               mlir::LLVM::AtomicOrdering ordering) {
    if (!alignment || ordering != mlir::LLVM::AtomicOrdering::not_atomic)
      return alignment;
    if (!facts.isModuleLayout(converter, op))
      return alignment;
    auto [it, inserted] = implied.try_emplace(accessed, 0);
    if (inserted)
      it->second = converter.getLLVMABIAlign(accessed);
    return it->second == alignment ? 0 : alignment;
  }

private:
  /// The module's layout belongs to the function; the implied alignments
  /// are the converter's, and the converter outlives the patterns.
  POPFunctionFacts &facts;
  llvm::SmallDenseMap<mlir::Type, uint64_t, 4> implied;
};

class ConvertPOPLoad : public POPConversionPattern<POP::LoadOp> {
public:
  ConvertPOPLoad(const POPToLLVMTypeConverter &converter,
                 POPFunctionFacts &facts)
      : POPConversionPattern(converter), alignments(facts) {}

  mlir::LogicalResult
  matchAndRewrite(POP::LoadOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::FailureOr<Access> access = readAccess(op, converter(), pointers);
    mlir::FailureOr<bool> isInvariant =
        readConstantFlag(op, op.getIsInvariantAttr(), "isInvariant");
    if (mlir::failed(access) || mlir::failed(isInvariant))
      return mlir::failure();
    mlir::LLVM::AtomicOrdering ordering =
        toLLVMAtomicOrdering(op.getOrdering());
    rewriter.replaceOpWithNewOp<mlir::LLVM::LoadOp>(
        op, access->elementType, adaptor.getPtr(),
        alignments.get(converter(), op, access->elementType, access->alignment,
                       ordering),
        access->isVolatile, access->isNonTemporal, *isInvariant,
        /*isInvariantGroup=*/false, ordering, access->syncscope);
    return mlir::success();
  }

private:
  mutable PointerAccessCache pointers;
  mutable StatedAlignment alignments;
};

/// Reads the stored value only through the adaptor: the function-level
/// lowering hands some stores their value already lowered.
class ConvertPOPStore : public POPConversionPattern<POP::StoreOp> {
public:
  ConvertPOPStore(const POPToLLVMTypeConverter &converter,
                  POPFunctionFacts &facts)
      : POPConversionPattern(converter),
        storeName(mlir::LLVM::StoreOp::getOperationName(),
                  &converter.getContext()),
        statedAlignments(facts) {}

  mlir::LogicalResult
  matchAndRewrite(POP::StoreOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::FailureOr<Access> access = readAccess(op, converter(), pointers);
    if (mlir::failed(access))
      return mlir::failure();
    // The attributes a store is made with are the same few for every store
    // of a function; they are kept rather than looked up again each time.
    mlir::MLIRContext *context = rewriter.getContext();
    mlir::LLVM::AtomicOrdering ordering =
        toLLVMAtomicOrdering(op.getOrdering());
    mlir::IntegerAttr alignment;
    if (unsigned stated =
            statedAlignments.get(converter(), op, adaptor.getValue().getType(),
                                 access->alignment, ordering)) {
      mlir::IntegerAttr &kept = alignments[stated];
      if (!kept)
        kept = rewriter.getI64IntegerAttr(stated);
      alignment = kept;
    }
    mlir::LLVM::AtomicOrderingAttr &orderingAttr =
        orderings[static_cast<uint64_t>(ordering)];
    if (!orderingAttr)
      orderingAttr = mlir::LLVM::AtomicOrderingAttr::get(context, ordering);
    mlir::UnitAttr unit = rewriter.getUnitAttr();
    // Made by the operation's name kept at hand rather than found by its
    // text for every store.
    mlir::OperationState state(op.getLoc(), storeName);
    mlir::LLVM::StoreOp::build(
        rewriter, state, adaptor.getValue(), adaptor.getPtr(), alignment,
        access->isVolatile ? unit : mlir::UnitAttr(),
        access->isNonTemporal ? unit : mlir::UnitAttr(),
        /*invariantGroup=*/mlir::UnitAttr(), orderingAttr,
        access->syncscope.empty() ? mlir::StringAttr()
                                  : rewriter.getStringAttr(access->syncscope),
        /*access_groups=*/nullptr, /*alias_scopes=*/nullptr,
        /*noalias_scopes=*/nullptr, /*tbaa=*/nullptr);
    rewriter.replaceOp(op, rewriter.create(state));
    return mlir::success();
  }

private:
  mlir::OperationName storeName;
  mutable PointerAccessCache pointers;
  mutable StatedAlignment statedAlignments;
  mutable llvm::SmallDenseMap<unsigned, mlir::IntegerAttr, 2> alignments;
  mutable llvm::SmallDenseMap<uint64_t, mlir::LLVM::AtomicOrderingAttr, 2>
      orderings;
};

class ConvertPOPMemcpy : public POPConversionPattern<POP::MemcpyOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::MemcpyOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::FailureOr<bool> isVolatile =
        readConstantFlag(op, op.getIsVolatileAttr(), "isVolatile");
    if (mlir::failed(isVolatile))
      return mlir::failure();
    rewriter.replaceOpWithNewOp<mlir::LLVM::MemcpyOp>(
        op, adaptor.getDst(), adaptor.getSrc(), adaptor.getLen(), *isVolatile);
    return mlir::success();
  }
};

class ConvertPOPOffset : public POPConversionPattern<POP::OffsetOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::OffsetOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    PointerType pointer = op.getPtr().getType();
    mlir::FailureOr<mlir::Type> element =
        convertElementType(converter(), op, pointer);
    if (mlir::failed(element))
      return mlir::failure();
    unsigned addrSpace = pointer.getAddrSpace().value_or(0);
    mlir::Type intPtr = getIntPtrType(addrSpace);
    mlir::Value index = adaptor.getIndex();
    unsigned pointerWidth = intPtr.getIntOrFloatBitWidth();
    unsigned indexWidth = index.getType().getIntOrFloatBitWidth();
    mlir::Location loc = op.getLoc();
    if (pointerWidth < indexWidth)
      index = rewriter.createOrFold<mlir::LLVM::TruncOp>(loc, intPtr, index);
    else if (pointerWidth > indexWidth)
      index = rewriter.createOrFold<mlir::LLVM::SExtOp>(loc, intPtr, index);
    mlir::Value base = adaptor.getPtr();
    rewriter.replaceOpWithNewOp<mlir::LLVM::GEPOp>(
        op, base.getType(), *element, base, mlir::ValueRange{index},
        mlir::LLVM::GEPNoWrapFlags::inbounds);
    return mlir::success();
  }
};

/// The stored value when `allocation` is written by exactly one plain store
/// that properly dominates every plain load of it, and is used by nothing
/// else but lifetime markers; the loads are then collected in `loads`.
POP::StoreOp findForwardedStore(POP::StackAllocationOp allocation,
                                mlir::DominanceInfo &dominance,
                                llvm::SmallVectorImpl<POP::LoadOp> &loads) {
  auto isPlain = [](mlir::TypedAttr flag) {
    auto value = mlir::dyn_cast_or_null<mlir::BoolAttr>(flag);
    return value && !value.getValue();
  };
  POP::StoreOp store;
  for (mlir::OpOperand &use : allocation.getResult().getUses()) {
    mlir::Operation *user = use.getOwner();
    if (mlir::isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(
            user))
      continue;
    if (auto candidate = mlir::dyn_cast<POP::StoreOp>(user)) {
      if (store || use.getOperandNumber() != 1 ||
          !isPlain(candidate.getIsVolatileAttr()))
        return {};
      store = candidate;
      continue;
    }
    auto load = mlir::dyn_cast<POP::LoadOp>(user);
    if (!load || !isPlain(load.getIsVolatileAttr()))
      return {};
    loads.push_back(load);
  }
  if (!store || loads.empty())
    return {};
  for (POP::LoadOp load : loads)
    if (!dominance.properlyDominates(store.getOperation(), load.getOperation()))
      return {};
  return store;
}

class ConvertPOPStackAllocation
    : public POPConversionPattern<POP::StackAllocationOp> {
public:
  ConvertPOPStackAllocation(const POPToLLVMTypeConverter &converter,
                            TargetInfoAttr target, POPFunctionFacts &facts)
      : POPConversionPattern(converter), target(target), facts(facts) {}

  mlir::LogicalResult
  matchAndRewrite(POP::StackAllocationOp op, OpAdaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type element = op.getResult().getType().getElementType();
    mlir::Type llvmElement = converter().convertType(element);
    if (!llvmElement)
      return op.emitError("could not lower pointer element type");
    if (!DataLayoutInterface::getTypeAllocSize(target, element))
      return op.emitError("could not get size of variadic element");
    std::optional<uint64_t> abiAlign =
        DataLayoutInterface::getTypeABIAlign(target, element);
    if (!abiAlign)
      return op.emitError("could not get alignment of element type");
    auto count = mlir::dyn_cast_or_null<mlir::IntegerAttr>(op.getCount());
    if (!count)
      return op.emitError("'count' must be a constant integer");
    mlir::FailureOr<mlir::TypedAttr> explicitAlign =
        readConstantAlignment(op, op.getAlignment());
    if (mlir::failed(explicitAlign))
      return mlir::failure();
    uint32_t alignment = 0;
    if (*explicitAlign)
      alignment =
          static_cast<uint32_t>(mlir::cast<mlir::IntegerAttr>(*explicitAlign)
                                    .getValue()
                                    .getZExtValue());
    alignment = std::max<uint64_t>(alignment, *abiAlign);

    llvm::SmallVector<POP::LoadOp, 6> loads;
    if (POP::StoreOp store =
            findForwardedStore(op, facts.getDominance(), loads)) {
      for (POP::LoadOp load : loads)
        rewriter.replaceOp(load, store.getValue());
    }
    mlir::Value slot = materializeLLVMAlloca(rewriter, target, llvmElement,
                                             count.getInt(), op, alignment);
    rewriter.replaceOp(op, slot);
    return mlir::success();
  }

private:
  TargetInfoAttr target;
  POPFunctionFacts &facts;
};

mlir::Value stripAddrspaceCast(mlir::Value value) {
  while (auto cast = value.getDefiningOp<mlir::LLVM::AddrSpaceCastOp>())
    value = cast.getArg();
  return value;
}

template <typename Op, typename LLVMMarker>
class ConvertPOPLifetimeMarker : public POPConversionPattern<Op> {
public:
  ConvertPOPLifetimeMarker(const POPToLLVMTypeConverter &converter,
                           TargetInfoAttr, POPFunctionFacts &)
      : POPConversionPattern<Op>(converter) {}

  mlir::LogicalResult
  matchAndRewrite(Op op, typename Op::Adaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    // The marker's verifier has made each marked value a stack allocation;
    // the original operand may already name the converted value.
    for (mlir::Value converted : adaptor.getAllocations()) {
      mlir::Value slot = stripAddrspaceCast(converted);
      if (!slot.getDefiningOp<mlir::LLVM::AllocaOp>())
        return op.emitError("lifetime marker is only allowed for alloca");
    }
    for (mlir::Value converted : adaptor.getAllocations())
      LLVMMarker::create(rewriter, op.getLoc(), stripAddrspaceCast(converted));
    rewriter.eraseOp(op);
    return mlir::success();
  }
};

} // namespace

void POPFunctionFacts::reset() {
  moduleLayout.reset();
  dominance.invalidate();
}

bool POPFunctionFacts::isModuleLayout(const POPToLLVMTypeConverter &converter,
                                      mlir::Operation *op) {
  if (!moduleLayout)
    moduleLayout = converter.isModuleLayout(op);
  return *moduleLayout;
}

void Q::BROX::populatePOPMemoryToLLVMPatterns(
    const POPToLLVMTypeConverter &converter, POPFunctionFacts &facts,
    mlir::RewritePatternSet &patterns) {
  patterns.add<ConvertPOPMemcpy, ConvertPOPOffset>(converter);
  patterns.add<ConvertPOPLoad, ConvertPOPStore>(converter, facts);
}

void Q::BROX::populatePOPStackAllocationToLLVMPatterns(
    const POPToLLVMTypeConverter &converter, TargetInfoAttr target,
    POPFunctionFacts &facts, mlir::RewritePatternSet &patterns) {
  patterns.add<ConvertPOPStackAllocation,
               ConvertPOPLifetimeMarker<POP::StackAllocLifetimeStartOp,
                                        mlir::LLVM::LifetimeStartOp>,
               ConvertPOPLifetimeMarker<POP::StackAllocLifetimeEndOp,
                                        mlir::LLVM::LifetimeEndOp>>(
      converter, target, facts);
}
