//===- TestCABIClassifyPass.cpp - C ABI classifications, for tests --------===//
//
// Developer tooling: replaces every "cabi_signature" function-type attribute
// in a module by the C ABI classification of that signature for the
// module's target, as the call helper would ask for it: core types are
// converted first, and "cabi_fixed" (an integer beside the signature) says
// how many arguments are fixed, the rest being variadic.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/CABIDescription.h"
#include "Dialect/BROX/ToLLVM/LayoutRules.h"
#include "Dialect/BROX/ToLLVM/TestPasses.h"

#include "Dialect/BROX/ToLLVM/CABILowering.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

#include <limits>

using namespace mlir;

namespace Q::BROX::Testing {

namespace {

struct TestCABIClassifyPass
    : PassWrapper<TestCABIClassifyPass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestCABIClassifyPass)

  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<LLVM::LLVMDialect>();
  }
  StringRef getArgument() const final { return "test-cabi-classify"; }
  StringRef getDescription() const final {
    return "Replace each 'cabi_signature' function type by its C ABI "
           "classification";
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    mlir::FailureOr<TargetInfoAttr> found = lookupLoweringTarget(module);
    if (mlir::failed(found))
      return signalPassFailure();
    TargetInfoAttr target = *found;
    POPToLLVMTypeConverter converter(target);
    std::unique_ptr<CABIInfo> info =
        createCABIInfo(target.getTriple(), &getContext(), converter.layout);

    module.walk([&](Operation *op) {
      auto attr = op->getAttrOfType<TypeAttr>("cabi_signature");
      if (!attr)
        return;
      std::optional<DictionaryAttr> classification =
          classify(op, *info, converter, attr.getValue());
      if (!classification)
        return signalPassFailure();
      op->setAttr("cabi_signature", *classification);
      op->removeAttr("cabi_fixed");
    });
  }

  /// `type` as the classifier sees it, null after an error at `op`.
  Type lower(Operation *op, POPToLLVMTypeConverter &converter, Type type) {
    Type lowered = LLVM::isCompatibleType(type) || isa<IntegerType>(type) ||
                           isa<FloatType>(type)
                       ? type
                       : converter.convertType(type);
    if (!lowered || !hasLayoutRules(lowered)) {
      op->emitError("type has no C ABI classification: ") << type;
      return {};
    }
    return lowered;
  }

  std::optional<DictionaryAttr> classify(Operation *op, const CABIInfo &info,
                                         POPToLLVMTypeConverter &converter,
                                         Type type) {
    auto signature = dyn_cast<FunctionType>(type);
    if (!signature || signature.getNumResults() > 1) {
      op->emitError("expected a function type with at most one result");
      return std::nullopt;
    }
    size_t numFixed = std::numeric_limits<size_t>::max();
    if (auto fixed = op->getAttrOfType<IntegerAttr>("cabi_fixed")) {
      if (fixed.getValue().isNegative() ||
          fixed.getValue().ugt(signature.getNumInputs())) {
        op->emitError("'cabi_fixed' must lie between 0 and the number of "
                      "arguments");
        return std::nullopt;
      }
      numFixed = fixed.getValue().getZExtValue();
    }

    SmallVector<Type> arguments;
    for (Type input : signature.getInputs()) {
      Type lowered = lower(op, converter, input);
      if (!lowered)
        return std::nullopt;
      arguments.push_back(lowered);
    }
    Type result;
    if (signature.getNumResults() == 1) {
      result = lower(op, converter, signature.getResult(0));
      if (!result)
        return std::nullopt;
    }

    SignatureClassification classification =
        info.computeSignatureInfo(arguments, result, op->getLoc(), numFixed);
    Builder builder(op->getContext());
    SmallVector<StringRef> argumentTexts;
    std::vector<std::string> described = ::Q::Testing::describe(classification);
    for (const std::string &text : described)
      argumentTexts.push_back(text);
    NamedAttrList entries;
    entries.set("args", builder.getStrArrayAttr(argumentTexts));
    if (result)
      entries.set("ret", builder.getStringAttr(
                             ::Q::Testing::describe(classification.retClass)));
    return entries.getDictionary(op->getContext());
  }
};

} // namespace

void registerTestCABIClassifyPass() {
  PassRegistration<TestCABIClassifyPass>();
}

} // namespace Q::BROX::Testing
