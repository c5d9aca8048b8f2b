//===- LowerGlobalPOPToLLVM.cpp - pop module-level symbols to LLVM --------===//
//
// The module-level pop lowering: it rewrites the operations whose lowering
// creates or names a module-level symbol. Every symbol goes through the
// module's one symbol table, so no name is ever defined twice.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/BROX/ToLLVM/ParamMaterialization.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/Iterators.h"
#include "mlir/Transforms/DialectConversion.h"
#include "llvm/ADT/DenseMap.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERGLOBALPOPTOLLVM
#include "Dialect/BROX/ToLLVM/Passes.h.inc"
} // namespace Q::BROX

using namespace Q;
using namespace Q::BROX;

namespace {

using ConstantKey = std::pair<mlir::Attribute, mlir::Attribute>;
using ConstantCache = llvm::DenseMap<ConstantKey, mlir::LLVM::GlobalOp>;

/// `address` as a value of `type`, cast across address spaces when they
/// differ.
mlir::Value castAddress(mlir::OpBuilder &builder, mlir::Location loc,
                        mlir::Value address, mlir::Type type) {
  // LLVM pointers are opaque, so two of them can differ only in address space. When the type
  // already matches, the address goes back as it is and no cast operation is made.
  if (address.getType() == type)
    return address;
  return mlir::LLVM::AddrSpaceCastOp::create(builder, loc, type, address);
}

/// The alignment of a global the pass defines: the explicit one, raised to
/// the ABI alignment of its element type.
int64_t getDefinedGlobalAlignment(const POPToLLVMTypeConverter &converter,
                                  PointerType pointerType,
                                  mlir::Type elementType,
                                  mlir::TypedAttr alignment) {
  // Raising, never lowering: with an explicit alignment of 4 and an element whose ABI alignment is
  // 8 the result is 8, while an explicit 64 stays 64. This suits only globals whose storage is
  // laid out here; the external symbol pattern calls getAlignment alone.
  return std::max(getAlignment(converter, pointerType, alignment),
                  converter.layout.getTypeABIAlign(elementType));
}

/// The LLVM types of what `pointerType` points to and of the pointer
/// itself; either is null when it has none.
static std::pair<mlir::Type, mlir::Type>
convertPointerAndElement(const POPToLLVMTypeConverter &converter,
                         PointerType pointerType) {
  // A null half means that the type converter failed on that type. Callers test both before they
  // build anything, since the element type goes into the global and the pointer type is what the
  // final cast aims at.
  return {converter.convertType(pointerType.getElementType()),
          converter.convertType(pointerType)};
}

// Turns an allocation into an internal, writable array global and replaces the operation with the
// address of that global. Existing names are not looked up: two allocations of one name are two
// pieces of storage, and the symbol table renames the later one on insertion.
class ConvertPOPGlobalAlloc : public POPConversionPattern<POP::GlobalAllocOp> {
public:
  ConvertPOPGlobalAlloc(const POPToLLVMTypeConverter &converter,
                        mlir::SymbolTable &symbolTable)
      : POPConversionPattern(converter), symbolTable(symbolTable) {}

  mlir::LogicalResult
  matchAndRewrite(POP::GlobalAllocOp op, OpAdaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    auto pointerType = mlir::cast<PointerType>(op.getResult().getType());
    auto [elementType, resultType] =
        convertPointerAndElement(converter(), pointerType);
    // Checked before any global is made, so there is nothing to clean up on this exit. The
    // operation is marked illegal in the target, so a match failure here still fails the pass.
    if (!elementType || !resultType)
      return rewriter.notifyMatchFailure(
          op, "could not lower pointer element type");
    int64_t alignment = getDefinedGlobalAlignment(
        converter(), pointerType, elementType, op.getAlignmentAttr());
    // A pointer type that names no address space means space 0, and the global is placed there.
    unsigned addrSpace = pointerType.getAddrSpace().value_or(0);

    std::string name =
        mlir::cast<mlir::StringAttr>(op.getName()).getValue().str();
    // Shared memory inside an LLVM function is named after that function. In `kernel`, allocations
    // `buf` and then `tmp` become `kernel.buf_0._gpu_shared_mem` and
    // `kernel.tmp_1._gpu_shared_mem`; with no enclosing LLVM function, `buf` becomes
    // `buf._gpu_shared_mem`. The index keeps equal names apart before the suffix goes on, whereas
    // a rename by the symbol table would add its text after the suffix.
    if (op.getMemoryType() == POP::GlobalAllocAddressSpace::gpu_shared) {
      if (auto function = op->getParentOfType<mlir::LLVM::LLVMFuncOp>()) {
        // The counter belongs to the function, not to the name, and starts at zero because the map
        // default-constructs a missing entry.
        uint32_t index = sharedCounters[function]++;
        name = (function.getSymName() + "." + name + "_" + llvm::Twine(index))
                   .str();
      }
      name += "._gpu_shared_mem";
    }

    int64_t count = mlir::cast<mlir::IntegerAttr>(op.getCount()).getInt();
    // The count is an attribute, so the size is fixed at compile time: 16 elements of f32 give an
    // array of 16 x f32. The global's type is the whole array, while its alignment was worked out
    // from the element type.
    auto arrayType = mlir::LLVM::LLVMArrayType::get(elementType, count);
    mlir::Location loc = op.getLoc();
    // This builder has no insertion point and no listener, so the global belongs to no module
    // until the symbol table inserts it, and the conversion rewriter is not told of it. That is
    // why the failure path below erases it directly rather than through the rewriter.
    mlir::OpBuilder detached(op->getContext());
    auto global = mlir::LLVM::GlobalOp::create(
        detached, loc, arrayType, /*isConstant=*/false,
        mlir::LLVM::Linkage::Internal, name, mlir::Attribute(), alignment,
        addrSpace);
    if (mlir::TypedAttr initializer = op.getInitializerAttr()) {
      mlir::Block *entry = detached.createBlock(&global.getInitializerRegion());
      mlir::ImplicitLocOpBuilder builder =
          mlir::ImplicitLocOpBuilder::atBlockEnd(loc, entry);
      // The two nulls stand where the constant pattern passes its memory converter and
      // materialization scope; an allocation's initializer is converted without either.
      ErrorOr<mlir::Value> value = convertParameterToLLVM(
          builder, mutableConverter(), nullptr, nullptr, initializer);
      if (!value) {
        op.emitError(value.getError());
        // The global has no parent that would free it, so it must be erased here; the operations
        // already built in its initializer region go with it.
        global.erase();
        return mlir::failure();
      }
      // The initializer sets element 0 only. For a count of 4 and a value of 7 the array starts as
      // 7, undef, undef, undef.
      mlir::Value array = mlir::LLVM::UndefOp::create(builder, arrayType);
      array = mlir::LLVM::InsertValueOp::create(builder, array, *value,
                                                llvm::ArrayRef<int64_t>{0});
      mlir::LLVM::ReturnOp::create(builder, array);
    }
    // Insertion may change the symbol's name to keep it unique, so it has to come before the
    // address operation below, which records the name the global has at that moment.
    symbolTable.insert(global);

    rewriter.setInsertionPoint(op);
    mlir::Value address =
        mlir::LLVM::AddressOfOp::create(rewriter, loc, global);
    rewriter.replaceOp(op, castAddress(rewriter, loc, address, resultType));
    return mlir::success();
  }

private:
  // Parameter conversion wants a mutable type converter, but the pattern base hands out a const
  // one. The converter is a non-const local of runOnOperation, so the cast only takes off
  // constness added on the way here.
  POPToLLVMTypeConverter &mutableConverter() const {
    return const_cast<POPToLLVMTypeConverter &>(converter());
  }

  mlir::SymbolTable &symbolTable;
  // Mutable because matchAndRewrite is const. The counts live as long as the pattern, which is
  // built anew for each run of the pass.
  mutable llvm::DenseMap<mlir::Operation *, uint32_t> sharedCounters;
};

// Turns a reference to a symbol defined elsewhere into the address of an external declaration.
// Here the name is the identity, so it must be kept exactly, and references that agree on type and
// address space share one declaration.
class ConvertExternPointerSymbol
    : public POPConversionPattern<POP::ExternPointerSymbolOp> {
public:
  ConvertExternPointerSymbol(const POPToLLVMTypeConverter &converter,
                             mlir::SymbolTable &symbolTable)
      : POPConversionPattern(converter), symbolTable(symbolTable) {}

  mlir::LogicalResult
  matchAndRewrite(POP::ExternPointerSymbolOp op, OpAdaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    auto pointerType = mlir::cast<PointerType>(op.getResSymbol().getType());
    auto [elementType, resultType] =
        convertPointerAndElement(converter(), pointerType);
    if (!elementType || !resultType)
      return rewriter.notifyMatchFailure(
          op, "could not lower pointer element type");
    // The symbol is defined outside, so only its explicit alignment is
    // known to hold.
    int64_t alignment =
        getAlignment(converter(), pointerType, op.getAlignmentAttr());
    unsigned addrSpace = pointerType.getAddrSpace().value_or(0);
    llvm::StringRef name =
        mlir::cast<mlir::StringAttr>(op.getName()).getValue();
    mlir::Location loc = op.getLoc();

    // A second reference to one outside symbol must name that symbol, not a
    // renamed copy of it.
    mlir::LLVM::GlobalOp global;
    // Declarations go straight into the symbol table, not through the rewriter, so one made for an
    // earlier reference is already found here.
    if (mlir::Operation *existing = symbolTable.lookup(name)) {
      auto other = mlir::dyn_cast<mlir::LLVM::GlobalOp>(existing);
      // Reuse needs a plain declaration with the same type and address space. A second reference
      // as f32 in space 0 shares an f32 declaration there; one as i32, or a name held by a
      // function or by a global with an initializer, is an error.
      if (!other || other.getGlobalType() != elementType ||
          other.getAddrSpace() != addrSpace ||
          other.getLinkage() != mlir::LLVM::Linkage::External ||
          !other.getInitializerRegion().empty() || other.getValueOrNull()) {
        op.emitError() << "symbol '" << name
                       << "' already exists and is not an external global of "
                          "type "
                       << elementType << " in address space " << addrSpace;
        return mlir::failure();
      }
      global = other;
    } else {
      // Not known to be in the same module at run time: a shared library
      // reaches it through its global offset table.
      mlir::OpBuilder detached(op->getContext());
      global = mlir::LLVM::GlobalOp::create(
          detached, loc, elementType, /*isConstant=*/false,
          mlir::LLVM::Linkage::External, name, mlir::Attribute(), alignment,
          addrSpace, /*dsoLocal=*/false);
      // The lookup found no such name, so this insertion keeps the name unchanged, as linking to
      // the outside symbol requires.
      symbolTable.insert(global);
    }

    rewriter.setInsertionPoint(op);
    mlir::Value address =
        mlir::LLVM::AddressOfOp::create(rewriter, loc, global);
    rewriter.replaceOp(op, castAddress(rewriter, loc, address, resultType));
    return mlir::success();
  }

private:
  mlir::SymbolTable &symbolTable;
};

// Turns a constant into the address of an internal read-only global. Equal constants share one
// global through the cache, across all functions of the module.
class ConvertPOPGlobalConstant
    : public POPConversionPattern<POP::GlobalConstantOp> {
public:
  ConvertPOPGlobalConstant(const POPToLLVMTypeConverter &converter,
                           mlir::SymbolTable &symbolTable, ConstantCache &cache,
                           InterpreterMemoryConverter &memoryConverter)
      : POPConversionPattern(converter), symbolTable(symbolTable), cache(cache),
        memoryConverter(memoryConverter) {}

  mlir::LogicalResult
  matchAndRewrite(POP::GlobalConstantOp op, OpAdaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    auto pointerType = mlir::cast<PointerType>(op.getResult().getType());
    mlir::Type elementType =
        converter().convertType(pointerType.getElementType());
    mlir::Type resultType = converter().convertType(pointerType);
    if (!elementType || !resultType)
      return rewriter.notifyMatchFailure(
          op, "failed to convert constant result type");
    unsigned addrSpace = pointerType.getAddrSpace().value_or(0);
    mlir::Location loc = op.getLoc();

    // Attributes are uniqued in their context, so comparing the pair is a comparison of pointers.
    // Alignment is part of the key: one value asked for at 16 and at 64 gives two globals, and a
    // missing alignment is a key of its own.
    ConstantKey key{op.getValueAttr(), op.getAlignmentAttr()};
    mlir::LLVM::GlobalOp global = cache.lookup(key);
    if (!global) {
      int64_t alignment = getDefinedGlobalAlignment(
          converter(), pointerType, elementType, op.getAlignmentAttr());
      mlir::OpBuilder detached(op->getContext());
      // All constants ask for the same name; the symbol table makes the later ones unique when it
      // inserts them.
      global = mlir::LLVM::GlobalOp::create(
          detached, loc, elementType, /*isConstant=*/true,
          mlir::LLVM::Linkage::Internal, "global_constant", mlir::Attribute(),
          alignment, addrSpace);
      mlir::Block *entry = detached.createBlock(&global.getInitializerRegion());
      mlir::ImplicitLocOpBuilder builder =
          mlir::ImplicitLocOpBuilder::atBlockEnd(loc, entry);
      // The scope's bases are valid inside this initialiser only.
      InterpreterMemoryConverter::MaterializationScope scope(&memoryConverter);
      ErrorOr<mlir::Value> value =
          convertParameterToLLVM(builder, memoryConverter.getTypeConverter(),
                                 &memoryConverter, &scope, op.getValueAttr());
      if (!value) {
        op.emitError(value.getError());
        // Nothing has been inserted or cached yet, so erasing the detached global leaves no
        // dangling symbol or cache entry behind.
        global.erase();
        return mlir::failure();
      }
      mlir::LLVM::ReturnOp::create(builder, *value);
      symbolTable.insert(global);
      // Recorded only once the initializer is complete and the global is in the module, so a cache
      // hit can go directly to taking the address.
      cache[key] = global;
    }

    rewriter.setInsertionPoint(op);
    mlir::Value address =
        mlir::LLVM::AddressOfOp::create(rewriter, loc, global);
    rewriter.replaceOp(op, castAddress(rewriter, loc, address, resultType));
    return mlir::success();
  }

private:
  mlir::SymbolTable &symbolTable;
  ConstantCache &cache;
  InterpreterMemoryConverter &memoryConverter;
};

struct LowerGlobalPOPToLLVMPass
    : public impl::LowerGlobalPOPToLLVMBase<LowerGlobalPOPToLLVMPass> {
  void runOnOperation() override {
    mlir::ModuleOp module = getOperation();
    mlir::MLIRContext *context = module.getContext();
    // Modules written directly in the LLVM dialect have nothing to convert,
    // and need not name a target.
    mlir::Dialect *pop = context->getLoadedDialect<POP::POPDialect>();
    // The null test matters: an operation of an unregistered dialect also has a null dialect and
    // would otherwise compare equal to a pop dialect that was never loaded. The walk stops at the
    // first pop operation.
    bool holdsPOP = pop && module
                               ->walk([&](mlir::Operation *op) {
                                 return op->getDialect() == pop
                                            ? mlir::WalkResult::interrupt()
                                            : mlir::WalkResult::advance();
                               })
                               .wasInterrupted();
    if (!holdsPOP)
      return markAllAnalysesPreserved();
    mlir::SymbolTable &symbolTable =
        getAnalysis<mlir::SymbolTableAnalysis>().getTopLevelSymbolTable();
    mlir::ConversionTarget target(*context);
    target.addLegalDialect<DebugInfo::DebugInfoDialect,
                           mlir::LLVM::LLVMDialect>();

    mlir::FailureOr<TargetInfoAttr> targetInfo = lookupLoweringTarget(module);
    if (mlir::failed(targetInfo))
      return signalPassFailure();
    // May be null when no lowering is registered for the triple. The legality helper then treats
    // no operation as claimed, and the target's own patterns are skipped below.
    const TargetLowering *lowering =
        lookupTargetLowering(targetInfo->getTriple());
    POPToLLVMTypeConverter converter(*targetInfo);
    InterpreterMemoryConverter memoryConverter(symbolTable, converter);

    // With globalPass set, operations such as max, min or cast are illegal here only if the target
    // claims them. The others count as legal and stay for the function-level lowering, which asks
    // the same question with the answer reversed.
    addTargetClaimedPOPLegality(target, lowering, /*globalPass=*/true);
    target.addIllegalOp<POP::GlobalAllocOp, POP::ExternalCallOp,
                        POP::ExternPointerSymbolOp>();

    mlir::RewritePatternSet patterns(context);
    patterns.add<ConvertPOPGlobalAlloc, ConvertExternPointerSymbol>(
        converter, symbolTable);
    populatePOPHeapToLLVMPatterns(converter, symbolTable, *targetInfo,
                                  patterns);
    if (lowering)
      lowering->populateLowerGlobalPOPToLLVMPatterns(patterns, converter,
                                                     symbolTable, *targetInfo);
    populateLowerPOPExternalCallPatterns(patterns, converter, symbolTable);

    // Patterns keep a reference to this map, so it must outlive the conversion. It is local to the
    // run, so no handle to a global is carried over to another module.
    ConstantCache constants;
    target.addIllegalOp<POP::GlobalConstantOp>();
    patterns.add<ConvertPOPGlobalConstant>(converter, symbolTable, constants,
                                           memoryConverter);
    // Compile-time globals must be gone before code generation.
    target
        .addIllegalOp<POP::CompilerGlobalLoadOp, POP::CompilerGlobalStoreOp>();

    mlir::FrozenRewritePatternSet frozen(std::move(patterns));
    // Most operations of the module are neither legal nor converted here,
    // and the conversion would try to fold each of them, keeping undo
    // records of it; when none folds, the attempts are skipped.
    mlir::ConversionConfig config;
    // Asked once the target is fully set up, since operations that are already legal are not tried
    // for folding. If even one other operation folds, the whole module goes through the ordinary
    // conversion with default folding.
    if (conversionFoldsAnyOperation(module, target)) {
      if (mlir::failed(
              mlir::applyPartialConversion(module, target, frozen, config)))
        signalPassFailure();
      return;
    }
    // Turning folding off changes nothing in the result because the check above found nothing to
    // fold. The helper then converts just the operations that are illegal or have a pattern, and
    // falls back to the whole module if one of those holds regions.
    config.foldingMode = mlir::DialectConversionFoldingMode::Never;
    if (mlir::failed(
            applyPartialConversionWithoutFolds(module, target, frozen, config)))
      signalPassFailure();
  }
};

} // namespace

std::unique_ptr<mlir::Pass> Q::BROX::createLowerGlobalPOPToLLVM() {
  return std::make_unique<LowerGlobalPOPToLLVMPass>();
}
