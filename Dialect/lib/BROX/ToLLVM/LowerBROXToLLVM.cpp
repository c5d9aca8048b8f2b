//===- LowerBROXToLLVM.cpp - The core dialect to the LLVM dialect ---------===//
//
// One partial conversion rewrites every core operation but closures and
// indirect calls, which the runtime-closure lowering takes afterwards; pop
// and index operations stay for the pop lowerings. Around it the module is
// stamped with the target, C-convention functions are rewritten to the C
// ABI, and the debug types of the module are converted while the struct
// declarations they name still exist.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/CABILowering.h"
#include "Dialect/BROX/ToLLVM/DebugTypeConverter.h"
#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/Transforms/DebugInfoTypeConverter.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/POP/IR/POPDialect.h"
#include "Dialect/Q/IR/QDialect.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/NVVMDialect.h"
#include "mlir/Dialect/LLVMIR/ROCDLDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Transforms/DialectConversion.h"

namespace Q::BROX {
#define GEN_PASS_DEF_LOWERBROXTOLLVM
#include "Dialect/BROX/ToLLVM/Passes.h.inc"
} // namespace Q::BROX

using namespace Q;
using namespace Q::BROX;

namespace {

struct LowerBROXToLLVMPass
    : public impl::LowerBROXToLLVMBase<LowerBROXToLLVMPass> {
  using LowerBROXToLLVMBase::LowerBROXToLLVMBase;

  mlir::LogicalResult initialize(mlir::MLIRContext *context) override {
    identifiers.noalias = mlir::StringAttr::get(context, "llvm.noalias");
    identifiers.noundef = mlir::StringAttr::get(context, "llvm.noundef");
    identifiers.nonnull = mlir::StringAttr::get(context, "llvm.nonnull");
    return mlir::success();
  }

  void runOnOperation() override;

  AttributeIdentifiers identifiers;
};

/// Writes the target's triple and data layout into the module, drops the
/// compile-time environment and adds the ABI flag.
void stampModule(mlir::ModuleOp module, TargetInfoAttr target) {
  mlir::MLIRContext *context = module.getContext();
  mlir::NamedAttrList attributes(module->getAttrDictionary());
  attributes.set(mlir::LLVM::LLVMDialect::getTargetTripleAttrName(),
                 mlir::StringAttr::get(context, llvm::Triple::normalize(
                                                    target.getTriple().str())));
  attributes.set(
      mlir::LLVM::LLVMDialect::getDataLayoutAttrName(),
      mlir::StringAttr::get(context, target.getDataLayout().getLayoutString()));
  attributes.erase("brox.env");
  module->setAttrs(attributes.getDictionary(context));

  llvm::StringRef abi = target.getAbi();
  if (abi.empty())
    return;
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockBegin(module.getBody());
  auto flag = mlir::LLVM::ModuleFlagAttr::get(
      context, mlir::LLVM::ModFlagBehavior::Error,
      mlir::StringAttr::get(context, "target-abi"),
      mlir::StringAttr::get(context, abi));
  mlir::LLVM::ModuleFlagsOp::create(builder, module.getLoc(),
                                    builder.getArrayAttr({flag}));
}

/// Whether the pass has anything to do in a module that names no target:
/// core operations, debug information, whose types it converts, or
/// functions of the C calling convention.
bool needsTarget(mlir::ModuleOp module) {
  mlir::MLIRContext *context = module.getContext();
  mlir::Dialect *brox = context->getLoadedDialect<BROXDialect>();
  mlir::Dialect *debugInfo =
      context->getLoadedDialect<DebugInfo::DebugInfoDialect>();
  return module
      ->walk([&](mlir::Operation *op) {
        mlir::Dialect *dialect = op->getDialect();
        bool needs = (dialect && (dialect == brox || dialect == debugInfo)) ||
                     (mlir::isa<mlir::LLVM::LLVMFuncOp>(op) &&
                      op->hasAttr("brox.c_abi"));
        return needs ? mlir::WalkResult::interrupt()
                     : mlir::WalkResult::advance();
      })
      .wasInterrupted();
}

void LowerBROXToLLVMPass::runOnOperation() {
  mlir::ModuleOp module = getOperation();
  mlir::MLIRContext *context = &getContext();
  // A module written directly in the LLVM dialect keeps its own triple and
  // data layout.
  if (!lookupTargetInfo(module) && !needsTarget(module))
    return markAllAnalysesPreserved();

  mlir::ConversionTarget conversionTarget(*context);
  // Every operation of the module is asked about, most of them legal ones.
  using Action = mlir::ConversionTarget::LegalizationAction;
  setActionOfEveryOperation(conversionTarget, context,
                            BROXDialect::getDialectNamespace(),
                            Action::Illegal);
  for (llvm::StringRef dialect :
       {mlir::LLVM::LLVMDialect::getDialectNamespace(),
        POP::POPDialect::getDialectNamespace(),
        mlir::index::IndexDialect::getDialectNamespace()})
    setActionOfEveryOperation(conversionTarget, context, dialect,
                              Action::Legal);
  conversionTarget.addIllegalDialect<BROXDialect>();
  conversionTarget.addLegalDialect<mlir::LLVM::LLVMDialect, POP::POPDialect,
                                   mlir::index::IndexDialect>();
  conversionTarget.addLegalOp<mlir::UnrealizedConversionCastOp, CallIndirectOp,
                              CreateClosureOp, StructInstanceOp>();

  mlir::FailureOr<TargetInfoAttr> found = lookupLoweringTarget(module);
  if (mlir::failed(found))
    return signalPassFailure();
  TargetInfoAttr target = *found;
  POPToLLVMTypeConverter typeConverter(target);

  stampModule(module, target);

  mlir::SymbolTable &symbolTable =
      getAnalysis<mlir::SymbolTableAnalysis>().getTopLevelSymbolTable();
  InterpreterMemoryConverter memoryConverter(symbolTable, typeConverter);
  bool constantFailed = false;

  guardIntegerDivisions(module);
  placeLibraryFailures(module);

  mlir::RewritePatternSet patterns(context);
  populateBROXCallToLLVMPatterns(patterns, typeConverter, module);
  populateBROXStructToLLVMPatterns(patterns, typeConverter);
  populateBROXReturnToLLVMPatterns(patterns, typeConverter);
  populateBROXFuncToLLVMPatterns(patterns, typeConverter, symbolTable,
                                 identifiers);
  populateBROXParamToLLVMPatterns(patterns, typeConverter, memoryConverter,
                                  constantFailed);

  DebugInfoTypeConverter debugTypeConverter(typeConverter, target, symbolTable);
  DebugInfo::populateTypeConversionPatterns(patterns, debugTypeConverter,
                                            typeConverter);
  conversionTarget.addDynamicallyLegalDialect<DebugInfo::DebugInfoDialect>(
      [&](mlir::Operation *op) { return typeConverter.isLegal(op); });

  if (mlir::failed(mlir::applyPartialConversion(module, conversionTarget,
                                                std::move(patterns))))
    return signalPassFailure();

  if (const TargetLowering *lowering = lookupTargetLowering(target.getTriple()))
    for (auto func : module.getOps<mlir::LLVM::LLVMFuncOp>())
      lowering->finalizeConvertedFunction(func);

  {
    std::unique_ptr<CABIInfo> cabi =
        createCABIInfo(target.getTriple(), context, typeConverter.layout);
    for (auto func : module.getOps<mlir::LLVM::LLVMFuncOp>())
      if (func->hasAttr("brox.c_abi"))
        processCABIFunctionDefinition(func, *cabi, typeConverter.layout);
  }

  debugTypeConverter.applyRecursively(module);
  if (const std::optional<std::string> &error = debugTypeConverter.getError()) {
    module.emitError("debug info type conversion failed: ") << *error;
    return signalPassFailure();
  }

  for (mlir::Operation &op :
       llvm::make_early_inc_range(module.getBody()->getOperations()))
    if (mlir::isa<StructInstanceOp>(op))
      op.erase();
  if (constantFailed)
    signalPassFailure();
}

} // namespace
