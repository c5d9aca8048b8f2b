//===- BROXCallsToLLVM.cpp - Direct calls as LLVM calls -------------------===//
//
// A call passes what the callee's lowered signature takes: no argument that
// occupies no storage. A callee of the C calling convention is called in the
// target's C-ABI form, so that it matches C code and the rewritten callee.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/CABICallHelper.h"
#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"

#include "llvm/ADT/DenseSet.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// The C-ABI functions, each with the module whose symbol it is, and their
/// names: a call whose callee no module's C-ABI function is named after
/// needs no walk up to its module, which costs the call's depth.
struct CABICallees {
  llvm::DenseSet<std::pair<mlir::Operation *, mlir::StringAttr>> inModules;
  llvm::DenseSet<mlir::StringAttr> names;

  bool contains(mlir::Operation *call, mlir::StringAttr callee) const {
    return names.contains(callee) &&
           inModules.contains(
               {call->getParentOfType<mlir::ModuleOp>(), callee});
  }
};

/// Whether `op`, a symbol of a module, uses the C ABI, in either form: the
/// callee may be converted before or after the call.
bool usesCABI(mlir::Operation *op) {
  if (auto func = mlir::dyn_cast<FuncOp>(op))
    return bitEnumContainsAll(
        func.getFuncTypeGenerator().getBody().getFnEffects(), FnEffects::cabi);
  if (auto func = mlir::dyn_cast<mlir::LLVM::LLVMFuncOp>(op))
    return func->hasAttr("brox.c_abi");
  return false;
}

/// The C-ABI functions of `root` and of the modules nested in it, each with
/// the module whose symbol it is. Gathered once before the conversion: a
/// symbol lookup per call scans the module, which costs the number of
/// functions for every call.
CABICallees collectCABICallees(mlir::ModuleOp root) {
  CABICallees callees;
  llvm::SmallVector<mlir::ModuleOp> modules = {root};
  while (!modules.empty()) {
    mlir::ModuleOp module = modules.pop_back_val();
    for (mlir::Operation &op : *module.getBody()) {
      if (auto nested = mlir::dyn_cast<mlir::ModuleOp>(op)) {
        modules.push_back(nested);
        continue;
      }
      if (!usesCABI(&op))
        continue;
      if (auto name = op.getAttrOfType<mlir::StringAttr>(
              mlir::SymbolTable::getSymbolAttrName())) {
        callees.inModules.insert({module, name});
        callees.names.insert(name);
      }
    }
  }
  return callees;
}

class ConvertBROXCall : public BROXToLLVMPattern<CallOp> {
public:
  ConvertBROXCall(const POPToLLVMTypeConverter &converter,
                  CABICallees cabiCallees)
      : BROXToLLVMPattern(converter, "ConvertBROXCall"),
        cabiCallees(std::move(cabiCallees)) {}

  mlir::LogicalResult
  lower(CallOp op, OpAdaptor adaptor,
        mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Location loc = op.getLoc();
    mlir::Type resultType;
    if (op->getNumResults() != 0) {
      resultType = converter.packFunctionResults(op->getResultTypes());
      if (!resultType)
        return op.emitError("failed to convert call result type");
    }
    auto callee =
        mlir::dyn_cast<mlir::FlatSymbolRefAttr>(op.getCallee().getSymbol());
    if (!callee)
      return op.emitError("cannot lower call to nested symbol to LLVM");

    llvm::SmallVector<mlir::Value> arguments;
    for (mlir::Value argument : adaptor.getArguments())
      if (!isEmptyType(argument.getType()))
        arguments.push_back(argument);
    mlir::LLVM::TailCallKind tailKind = toLLVMTailCallKind(op.getTailKind());

    if (!cabiCallees.contains(op, callee.getAttr())) {
      mlir::Type callType =
          resultType ? resultType
                     : mlir::LLVM::LLVMVoidType::get(op.getContext());
      llvm::SmallVector<mlir::Type> argumentTypes(
          mlir::ValueRange(arguments).getTypes());
      auto call = mlir::LLVM::CallOp::create(
          rewriter, loc,
          mlir::LLVM::LLVMFunctionType::get(callType, argumentTypes), callee,
          arguments);
      call.setTailCallKind(tailKind);
      replaceCallWithLLVMCall(rewriter, op, call);
      return mlir::success();
    }

    // The helper's slots go to the entry block of the enclosing function.
    {
      mlir::OpBuilder::InsertionGuard guard(rewriter);
      if (ErrorOr<mlir::Block *> entry = getStackSlotBlock(rewriter); !entry)
        return op.emitError(entry.getError());
    }
    llvm::SmallVector<mlir::Type> argumentTypes(
        mlir::ValueRange(arguments).getTypes());
    CABICallHelper helper(converter, op.getContext(), op);
    PreparedCABICall prepared =
        helper.prepareCall(argumentTypes, arguments, resultType, loc, rewriter);
    auto call = mlir::LLVM::CallOp::create(rewriter, loc, prepared.funcType,
                                           callee, prepared.args.values);
    CABICallHelper::applySRetAttrIfNeeded(call, resultType, prepared.isSRet,
                                          rewriter);
    helper.applyByvalAttrsToCall(call, prepared.classification.argClass,
                                 argumentTypes, prepared.isSRet, rewriter);
    // A call that returns through a slot in the caller's frame is no tail
    // call.
    if (!prepared.isSRet)
      call.setTailCallKind(tailKind);
    if (op->getNumResults() == 0) {
      rewriter.eraseOp(op);
      return mlir::success();
    }
    mlir::Value callResult = prepared.isSRet || call.getNumResults() == 0
                                 ? mlir::Value()
                                 : call.getResult();
    mlir::Value result =
        helper.extractReturn(prepared.classification.retClass, callResult,
                             prepared.args.sretSlot, resultType, loc, rewriter);
    if (op->getNumResults() == 1) {
      rewriter.replaceOp(op, result);
      return mlir::success();
    }
    llvm::SmallVector<mlir::Value> results;
    for (unsigned index = 0, e = op->getNumResults(); index != e; ++index)
      results.push_back(mlir::LLVM::ExtractValueOp::create(
          rewriter, loc, result, llvm::ArrayRef<int64_t>{index}));
    rewriter.replaceOp(op, results);
    return mlir::success();
  }

private:
  CABICallees cabiCallees;
};

} // namespace

void Q::BROX::populateBROXCallToLLVMPatterns(
    mlir::RewritePatternSet &patterns, const POPToLLVMTypeConverter &converter,
    mlir::ModuleOp module) {
  patterns.add<ConvertBROXCall>(converter, collectCABICallees(module));
}
