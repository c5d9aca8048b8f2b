//===- TestLLVMLayoutPass.cpp - The layout of types, for tests ------------===//
//
// Developer tooling: replaces every "layout_type" type attribute in a module
// by a dictionary of what the lowering knows about the type's memory layout
// on the module's target. A core, pop or co type is converted first and its
// own layout set beside the converted type's, so that a test can check that
// the two agree; LLVM's own data layout answers for the converted type too.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/LayoutRules.h"
#include "Dialect/BROX/ToLLVM/TestPasses.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

using namespace mlir;

namespace Q::BROX::Testing {

namespace {

bool isLLVMLayoutType(Type type) {
  return isa<IntegerType, FloatType>(type) || LLVM::isCompatibleType(type);
}

struct TestLLVMLayoutPass
    : PassWrapper<TestLLVMLayoutPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestLLVMLayoutPass)

  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<LLVM::LLVMDialect>();
  }
  StringRef getArgument() const final { return "test-llvm-layout"; }
  StringRef getDescription() const final {
    return "Replace each 'layout_type' type attribute by the type's layout";
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    mlir::FailureOr<TargetInfoAttr> found = lookupLoweringTarget(module);
    if (mlir::failed(found))
      return signalPassFailure();
    TargetInfoAttr target = *found;
    POPToLLVMTypeConverter converter(target);
    module.walk([&](Operation *op) {
      auto attr = op->getAttrOfType<TypeAttr>("layout_type");
      if (!attr)
        return;
      std::optional<DictionaryAttr> layout =
          describe(op, target, converter, attr.getValue());
      if (!layout)
        return signalPassFailure();
      op->setAttr("layout_type", *layout);
    });
  }

  std::optional<DictionaryAttr> describe(Operation *op, TargetInfoAttr target,
                                         POPToLLVMTypeConverter &converter,
                                         Type type) {
    Builder builder(op->getContext());
    NamedAttrList entries;
    auto setInt = [&](StringRef name, int64_t value) {
      entries.set(name, builder.getI64IntegerAttr(value));
    };

    Type lowered = type;
    if (!isLLVMLayoutType(type)) {
      lowered = converter.convertType(type);
      if (!lowered) {
        op->emitError("type has no LLVM form");
        return std::nullopt;
      }
      entries.set("llvm_type", TypeAttr::get(lowered));
      if (std::optional<uint64_t> size =
              DataLayoutInterface::getTypeAllocSize(target, type))
        setInt("core_alloc_size", *size);
      if (std::optional<uint64_t> align =
              DataLayoutInterface::getTypeABIAlign(target, type))
        setInt("core_abi_align", *align);
      if (auto structType = dyn_cast<StructType>(type)) {
        if (std::optional<SmallVector<uint64_t>> offsets =
                structType.getFieldOffsets(target)) {
          SmallVector<int64_t> core(offsets->begin(), offsets->end());
          entries.set("core_field_offsets", builder.getDenseI64ArrayAttr(core));
          // Where LLVM places each core field, through the renumbering.
          SmallVector<int64_t> placed;
          for (size_t index = 0; index != core.size(); ++index)
            placed.push_back(converter.getLLVMFieldOffset(
                cast<LLVM::LLVMStructType>(lowered),
                converter.getRemappedFieldIndex(structType, index)));
          entries.set("llvm_core_field_offsets",
                      builder.getDenseI64ArrayAttr(placed));
        }
      }
      if (auto variant = dyn_cast<VariantType>(type))
        if (std::optional<uint64_t> offset = variant.getDiscrOffset(target))
          setInt("core_discr_offset", *offset);
    }
    if (!hasLayoutRules(lowered)) {
      op->emitError("type has no memory layout");
      return std::nullopt;
    }

    const LLVMDataLayout &layout = converter.layout;
    setInt("size_in_bits", layout.getTypeSizeInBits(lowered));
    auto [align, carrier] = layout.getTypeABIAlignAndType(lowered);
    setInt("abi_align", align);
    if (carrier)
      entries.set("carrier", TypeAttr::get(carrier));
    setInt("alloc_size", layout.getTypeAllocSize(lowered));
    setInt("llvm_alloc_size", converter.getLLVMAllocSize(lowered));
    if (auto structType = dyn_cast<LLVM::LLVMStructType>(lowered)) {
      entries.set("field_offsets",
                  builder.getDenseI64ArrayAttr(
                      layout.getStructFieldOffsets(structType)));
      SmallVector<int64_t> llvmOffsets;
      for (unsigned index = 0, e = structType.getBody().size(); index != e;
           ++index)
        llvmOffsets.push_back(converter.getLLVMFieldOffset(structType, index));
      entries.set("llvm_field_offsets",
                  builder.getDenseI64ArrayAttr(llvmOffsets));
    }
    return entries.getDictionary(op->getContext());
  }
};

} // namespace

void registerTestLLVMLayoutPass() { PassRegistration<TestLLVMLayoutPass>(); }

} // namespace Q::BROX::Testing
