//===- LowerLITFunctions.cpp - LIT functions and calls to generators ------===//
//
// A `lit.fn` becomes a `brox.generator` whose inputs are the compile-time
// parameters of its enclosing declaration followed by its own, without the
// parameters whose type has one value. Its body loses the markers that
// served the lifetime check, and its calls become core calls.
//
//===----------------------------------------------------------------------===//

#include "LITLowerer.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/CO/IR/COOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/HLCF/IR/HLCFElifRewrite.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITFnTypes.h"

#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;

namespace Q::BROX::LIT {

namespace {
/// `params` without the implicit origin declarations at its end.
FailureOr<SmallVector<ParamDeclAttr>>
withoutImplicitOrigins(FnOp fn, ArrayRef<ParamDeclAttr> params) {
  uint64_t implicit =
      fn.getFuncTypeGenerator().getBody().getNumImplicitOriginDecls();
  if (implicit > params.size()) {
    fn.emitError() << "internal error: " << params.size() << " parameters but "
                   << implicit << " implicit origin declarations";
    return failure();
  }
  return SmallVector<ParamDeclAttr>(params.drop_back(implicit));
}
} // namespace

llvm::BitVector
LITLowerer::removeSingletonParamDecls(SmallVectorImpl<ParamDeclAttr> &params) {
  llvm::BitVector removed(params.size());
  size_t kept = 0;
  for (size_t i = 0, e = params.size(); i != e; ++i) {
    if (singletons.isSingletonType(params[i].getType())) {
      removed.set(i);
      continue;
    }
    params[kept++] = params[i];
  }
  params.truncate(kept);
  return removed;
}

LogicalResult LITLowerer::lowerFunction(FnOp fn, ArrayRef<ParamDeclAttr> outer,
                                        Operation *placement, StringAttr name) {
  MLIRContext *context = fn.getContext();
  // A function its caller detached must not outlive a failure.
  auto fail = [&] {
    if (!fn->getBlock())
      fn->destroy();
    return failure();
  };
  forgetTable(fn);
  if (name != fn.getSymNameAttr()) {
    fn.setSymNameAttr(name);
    DebugInfo::updateSubprogram(fn, name, DebugInfo::SourceNameAttr());
  }
  bool failedOps = false;
  lowerLITOps(fn, failedOps);
  if (failedOps)
    return fail();

  FnTypeGeneratorType generatorType = fn.getFuncTypeGenerator();
  FailureOr<SmallVector<ParamDeclAttr>> own =
      withoutImplicitOrigins(fn, fn.getParams());
  if (failed(own))
    return fail();
  if (!outer.empty())
    generatorType =
        FnTypeGeneratorType::prependParams(generatorType, outer, {}, {}, {});
  SmallVector<ParamDeclAttr> inputs(outer);
  inputs.append(own->begin(), own->end());

  PogListAttr sourceParams;
  if (PogListAttr list = generatorType.getParamListAttrs()) {
    SmallVector<PogMetadataAttr> pogs;
    for (PogMetadataAttr pog : list.getPogs())
      pogs.push_back(PogMetadataAttr::get(context, pog.getName(),
                                          pog.getPassingKind(),
                                          pog.getVariadic(), TypedAttr()));
    sourceParams =
        PogListAttr::get(context, pogs, {}, list.getOrigVariadicConvention());
  }

  llvm::BitVector removed = removeSingletonParamDecls(inputs);
  if (removed.any())
    removedParams[name] = removed;

  OpBuilder builder(context);
  auto generator = GeneratorOp::create(
      builder, fn.getLoc(), name, fn.getSourceNameAttr(),
      TypeAttr::get(generatorType), fn.getFunctionTypeAttr(),
      ParamDeclArrayAttr::get(context, inputs), fn.getDecoratorsAttr(),
      InlineLevelAttr::get(context, fn.getInlineLevel()),
      fn.getExportKindAttr(), fn.getExternalAttr(), TypedAttr(),
      fn.getLinkageNameAttr(), fn.getLLVMMetadataArrayAttr(),
      fn.getLLVMArgMetadataArrayAttr(), sourceParams,
      TypeParamAttr::get(context, generatorType, generatorType,
                         TypeType::get(context)));
  // Attributes of other dialects travel with the function.
  for (NamedAttribute attr : fn->getDiscardableAttrs())
    if (attr.getName().getValue().contains('.'))
      generator->setAttr(attr.getName(), attr.getValue());
  generator->getRegion(0).takeBody(fn.getBodyRegion());

  // The function may itself be the placement point: it goes after.
  FailureOr<StringAttr> inserted = insertIntoModule(generator, placement);
  if (fn->getBlock())
    fn->erase();
  else
    fn->destroy();
  if (failed(inserted)) {
    generator->destroy();
    return failure();
  }
  return success();
}

void LITLowerer::lowerLITOps(FnOp fn, bool &failed) {
  IRRewriter rewriter(fn.getContext());
  auto lower = [&](Operation *op) {
    rewriter.setInsertionPoint(op);
    llvm::TypeSwitch<Operation *>(op)
        .Case<AliasDeclOp, OwnershipUseOp, OwnershipMarkInitializedOp,
              OwnershipMarkDestroyedOp, OwnershipMarkConsumedOp,
              OwnershipDiscardOp, ImportOp, UnresolvedImportOp,
              UnresolvedWildcardImportOp>(
            [&](Operation *marker) { rewriter.eraseOp(marker); })
        .Case([&](LoadConsumeOp load) {
          rewriter.replaceOpWithNewOp<RefLoadOp>(load, load.getRef());
        })
        .Case([&](LIT::CallOp call) {
          if (auto symbol = dyn_cast<SymbolConstantAttr>(call.getCallee()))
            rewriter.replaceOpWithNewOp<Q::BROX::CallOp>(
                call, call->getResultTypes(), symbol, call.getArguments(),
                call.getTailKindAttr());
          else
            rewriter.replaceOpWithNewOp<CallParamOp>(
                call, call->getResultTypes(), call.getCallee(),
                call.getArguments(), call.getTailKindAttr());
        })
        .Case([&](LIT::CallIndirectOp call) {
          rewriter.replaceOpWithNewOp<Q::BROX::CallIndirectOp>(
              call, call->getResultTypes(), call.getCallee(),
              call.getArguments(), call.getTailKindAttr());
        })
        .Case([&](BindParamsOp bind) {
          if (mlir::failed(lowerBindParamsOp(bind)))
            failed = true;
        })
        .Case([&](AsyncCallOp call) {
          rewriter.replaceOpWithNewOp<CO::InvokeOp>(
              call, call->getResultTypes(), call.getCallee(),
              call.getArguments());
        })
        .Case([&](ErrorReturnOp ret) {
          rewriter.replaceOpWithNewOp<Q::BROX::ReturnOp>(
              ret, ValueRange{ret.getOperand()});
        })
        .Case([&](HLCF::ElifOp elif) {
          HLCF::replaceElifWithIfOps(rewriter, elif);
        })
        .Case([&](FnOp nested) {
          if (mlir::failed(lowerNestedFunction(nested)))
            failed = true;
        });
  };
  for (Block &block : fn.getBodyRegion())
    for (Operation &op : llvm::make_early_inc_range(block))
      op.walk<WalkOrder::PostOrder>([&](Operation *nested) { lower(nested); });
}

LogicalResult LITLowerer::lowerBindParamsOp(BindParamsOp bind) {
  FnTypeGeneratorType callee = bind.getCallee().getType();
  for (auto [index, type] : llvm::enumerate(callee.getInputParamTypes())) {
    if (singletons.isSingletonType(type))
      continue;
    std::string text;
    llvm::raw_string_ostream os(text);
    type.print(os);
    return bind.emitError()
           << "may only bind singleton compile-time parameters during "
              "lowering; parameter "
           << index << " has non-singleton type " << text;
  }
  bind.getResult().replaceAllUsesWith(bind.getCallee());
  bind.erase();
  return success();
}

LogicalResult LITLowerer::lowerNestedFunction(FnOp fn) {
  std::optional<ParamDeclAttr> declared = fn.getParamDecl();
  if (!declared)
    return fn.emitError() << "expected nested function to declare a parameter";
  FailureOr<SmallVector<ParamDeclAttr>> params =
      withoutImplicitOrigins(fn, fn.getParams());
  if (failed(params))
    return failure();
  removeSingletonParamDecls(*params);
  StringRef name =
      fn.getSourceName() ? *fn.getSourceName() : declared->getName().getValue();
  OpBuilder builder(fn);
  auto region = ParamDeclareRegionOp::create(
      builder, fn.getLoc(), *declared, name, fn.getFuncTypeGenerator(),
      fn.getFunctionType(), *params, fn.getInlineLevel(),
      fn.getLinkageNameAttr(), fn.getLLVMMetadataArrayAttr(),
      fn.getLLVMArgMetadataArrayAttr(), /*isolated=*/false);
  region->getRegion(0).takeBody(fn.getBodyRegion());
  fn.erase();
  return success();
}

} // namespace Q::BROX::LIT
