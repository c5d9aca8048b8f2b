//===- BROXCABIToLLVM.cpp - C-convention functions in the C ABI form ------===//
//
// A function C code may call takes and returns its aggregates the way a C
// compiler for the target passes them. The rewrite changes the signature
// and, for a definition, rebuilds each argument value in the entry block
// and coerces every returned value, so the body keeps its own types.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/LowerBROXToLLVM.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>

using namespace Q;
using namespace Q::BROX;

namespace {

bool isDirect(const CoercionInfo &info) {
  return info.kind == CoercionKind::Identity && !info.isIndirect &&
         !info.isSRet;
}

/// The one type that carries `info` in registers: the literal pair struct
/// or the single coerced type.
mlir::Type coercedRegisterType(mlir::MLIRContext *context,
                               const CoercionInfo &info) {
  if (info.isPair()) {
    if (!info.coercedType || !info.coercedSecondType)
      llvm::report_fatal_error(
          "C ABI classifier fault: a pair coercion without both types");
    return mlir::LLVM::LLVMStructType::getLiteral(
        context, {info.coercedType, info.coercedSecondType});
  }
  if (!info.coercedType)
    llvm::report_fatal_error(
        "C ABI classifier fault: a register coercion without a register type");
  return info.coercedType;
}

/// A stack slot through which a value of `valueType` is reinterpreted as
/// `coercedType` or back. Either may be the larger (three bytes travel in
/// an i32; a 12-byte struct in an i64 and an i32 pair of 16 bytes), so the
/// slot takes the size and the alignment of the larger of the two.
mlir::Value createEntryAlloca(mlir::OpBuilder &builder, mlir::Location loc,
                              mlir::Type valueType, mlir::Type coercedType,
                              const LLVMDataLayout &dataLayout) {
  mlir::Type slotType = dataLayout.getTypeAllocSize(coercedType) >
                                dataLayout.getTypeAllocSize(valueType)
                            ? coercedType
                            : valueType;
  int64_t alignment = std::max(dataLayout.getTypeABIAlign(valueType),
                               dataLayout.getTypeABIAlign(coercedType));
  mlir::Value one =
      mlir::LLVM::ConstantOp::create(builder, loc, builder.getI32Type(), 1);
  return mlir::LLVM::AllocaOp::create(
      builder, loc, mlir::LLVM::LLVMPointerType::get(builder.getContext()),
      slotType, one, alignment);
}

/// Gives the entry block one argument per new parameter and rebuilds every
/// old argument's value from them; the old arguments are then erased.
void reconstructCABIArguments(mlir::LLVM::LLVMFuncOp function,
                              const SignatureClassification &classification,
                              llvm::ArrayRef<mlir::Type> newParams,
                              const LLVMDataLayout &dataLayout) {
  mlir::Block &entry = function.getBody().front();
  mlir::MLIRContext *context = function.getContext();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockBegin(&entry);
  mlir::Location funcLoc = function.getLoc();
  unsigned numOld = entry.getNumArguments();
  if (numOld != classification.argClass.size())
    llvm::report_fatal_error(
        "C ABI rewrite: the entry block does not match the signature");

  size_t next = classification.retClass.isSRet ? 1 : 0;
  auto addArgument = [&](mlir::Location loc) {
    return entry.addArgument(newParams[next++], loc);
  };
  for (unsigned i = 0; i < numOld; ++i) {
    mlir::BlockArgument old = entry.getArgument(i);
    mlir::Type type = old.getType();
    mlir::Location loc = old.getLoc();
    const CoercionInfo &info = classification.argClass[i];
    mlir::Value value;
    if (info.isIndirect) {
      value =
          mlir::LLVM::LoadOp::create(builder, funcLoc, type, addArgument(loc));
    } else if (info.kind == CoercionKind::Identity) {
      value = addArgument(loc);
    } else if (info.isPair()) {
      mlir::Type pairType = coercedRegisterType(context, info);
      mlir::Value first = addArgument(loc);
      mlir::Value second = addArgument(loc);
      mlir::Value slot =
          createEntryAlloca(builder, funcLoc, type, pairType, dataLayout);
      mlir::Value pair =
          mlir::LLVM::UndefOp::create(builder, funcLoc, pairType);
      pair = mlir::LLVM::InsertValueOp::create(builder, funcLoc, pair, first,
                                               llvm::ArrayRef<int64_t>{0});
      pair = mlir::LLVM::InsertValueOp::create(builder, funcLoc, pair, second,
                                               llvm::ArrayRef<int64_t>{1});
      mlir::LLVM::StoreOp::create(builder, funcLoc, pair, slot);
      value = mlir::LLVM::LoadOp::create(builder, funcLoc, type, slot);
    } else {
      mlir::Value coerced = addArgument(loc);
      mlir::Value slot =
          createEntryAlloca(builder, funcLoc, type,
                            coercedRegisterType(context, info), dataLayout);
      mlir::LLVM::StoreOp::create(builder, funcLoc, coerced, slot);
      value = mlir::LLVM::LoadOp::create(builder, funcLoc, type, slot);
    }
    if (value.getType() != type)
      llvm::report_fatal_error(
          "C ABI rewrite: a rebuilt argument has the wrong type");
    old.replaceAllUsesWith(value);
  }
  entry.eraseArguments(0, numOld);
}

/// Makes every return deliver the C-ABI form of its value: through the
/// hidden result pointer, or reinterpreted in the coerced register type.
void applyCABIReturnCoercion(mlir::LLVM::LLVMFuncOp function,
                             const CoercionInfo &retClass,
                             mlir::Type resultType,
                             const LLVMDataLayout &dataLayout) {
  mlir::Block &entry = function.getBody().front();
  mlir::OpBuilder builder(function.getContext());
  if (retClass.isSRet) {
    mlir::Value sret = entry.insertArgument(
        0u, mlir::LLVM::LLVMPointerType::get(function.getContext()),
        function.getLoc());
    function.walk<mlir::WalkOrder::PostOrder>([&](mlir::LLVM::ReturnOp ret) {
      if (ret.getNumOperands() == 0)
        return;
      builder.setInsertionPoint(ret);
      mlir::LLVM::StoreOp::create(builder, ret.getLoc(), ret.getOperand(0),
                                  sret);
      ret->eraseOperands(0, ret.getNumOperands());
    });
    return;
  }
  mlir::Type coercedType = coercedRegisterType(function.getContext(), retClass);
  builder.setInsertionPointToStart(&entry);
  mlir::Value slot = createEntryAlloca(builder, function.getLoc(), resultType,
                                       coercedType, dataLayout);
  // The coerced-result rewrite of each return.
  function.walk<mlir::WalkOrder::PostOrder>([&](mlir::LLVM::ReturnOp ret) {
    if (ret.getNumOperands() == 0)
      return;
    builder.setInsertionPoint(ret);
    mlir::LLVM::StoreOp::create(builder, ret.getLoc(), ret.getOperand(0), slot);
    mlir::Value loaded =
        mlir::LLVM::LoadOp::create(builder, ret.getLoc(), coercedType, slot);
    ret->setOperand(0, loaded);
  });
}

/// The argument attributes of the new signature. A direct argument keeps
/// its dictionary. The pointer to an indirect argument's copy keeps only
/// what holds of the pointer too ("llvm.noundef", "llvm.noalias") and gets
/// "llvm.byval" when the copy lives in the argument area. Registers that
/// carry a coerced value get nothing: they are no pointers, and they may
/// carry padding bytes, so not even "llvm.noundef" holds.
mlir::ArrayAttr rebuildArgAttrs(mlir::LLVM::LLVMFuncOp function,
                                const SignatureClassification &classification,
                                mlir::Type oldResultType, size_t numNewParams) {
  mlir::MLIRContext *context = function.getContext();
  mlir::Builder builder(context);
  mlir::DictionaryAttr empty = builder.getDictionaryAttr({});
  llvm::SmallVector<mlir::Attribute> attrs;
  attrs.reserve(numNewParams);
  if (classification.retClass.isSRet)
    attrs.push_back(builder.getDictionaryAttr(
        builder.getNamedAttr(mlir::LLVM::LLVMDialect::getStructRetAttrName(),
                             mlir::TypeAttr::get(oldResultType))));

  mlir::ArrayAttr oldAttrs = function.getArgAttrsAttr();
  llvm::ArrayRef<mlir::Type> oldParams = function.getFunctionType().getParams();
  for (auto [index, info] : llvm::enumerate(classification.argClass)) {
    mlir::DictionaryAttr old =
        oldAttrs ? mlir::cast<mlir::DictionaryAttr>(oldAttrs[index]) : empty;
    if (info.isIndirect) {
      mlir::NamedAttrList kept;
      for (llvm::StringRef name :
           {mlir::LLVM::LLVMDialect::getNoUndefAttrName(),
            mlir::LLVM::LLVMDialect::getNoAliasAttrName()})
        if (mlir::Attribute value = old.get(name))
          kept.set(name, value);
      if (info.isByVal)
        kept.set(mlir::LLVM::LLVMDialect::getByValAttrName(),
                 mlir::TypeAttr::get(oldParams[index]));
      attrs.push_back(kept.getDictionary(context));
    } else if (info.kind == CoercionKind::Identity) {
      attrs.push_back(old);
    } else {
      attrs.append(info.isPair() ? 2 : 1, empty);
    }
  }
  if (attrs.size() != numNewParams)
    llvm::report_fatal_error(
        "C ABI rewrite: argument attributes do not match the signature");
  if (llvm::all_of(attrs, [&](mlir::Attribute attr) { return attr == empty; }))
    return {};
  return builder.getArrayAttr(attrs);
}

} // namespace

void Q::BROX::processCABIFunctionDefinition(mlir::LLVM::LLVMFuncOp function,
                                            const CABIInfo &cabiInfo,
                                            const LLVMDataLayout &dataLayout) {
  mlir::MLIRContext *context = function.getContext();
  mlir::LLVM::LLVMFunctionType oldType = function.getFunctionType();
  mlir::Type oldResult = oldType.getReturnType();
  bool hasResult = !mlir::isa<mlir::LLVM::LLVMVoidType>(oldResult);
  SignatureClassification classification = cabiInfo.computeSignatureInfo(
      oldType.getParams(), hasResult ? oldResult : mlir::Type(),
      function.getLoc());
  const CoercionInfo &retClass = classification.retClass;
  bool resultDirect = !hasResult || isDirect(retClass);
  if (resultDirect && llvm::all_of(classification.argClass, isDirect))
    return;

  auto pointerType = mlir::LLVM::LLVMPointerType::get(context);
  llvm::SmallVector<mlir::Type> params;
  if (hasResult && retClass.isSRet)
    params.push_back(pointerType);
  for (auto [type, info] :
       llvm::zip_equal(oldType.getParams(), classification.argClass)) {
    if (info.isIndirect) {
      params.push_back(pointerType);
    } else if (info.kind == CoercionKind::Identity) {
      params.push_back(type);
    } else if (info.isPair()) {
      coercedRegisterType(context, info);
      params.push_back(info.coercedType);
      params.push_back(info.coercedSecondType);
    } else {
      params.push_back(coercedRegisterType(context, info));
    }
  }

  mlir::Type newResult = oldResult;
  if (!resultDirect)
    newResult = retClass.isSRet ? mlir::LLVM::LLVMVoidType::get(context)
                                : coercedRegisterType(context, retClass);
  auto newType =
      mlir::LLVM::LLVMFunctionType::get(newResult, params, oldType.isVarArg());

  if (!hasResult)
    classification.retClass = CoercionInfo();
  mlir::ArrayAttr argAttrs =
      rebuildArgAttrs(function, classification, oldResult, params.size());

  if (!function.getBody().empty()) {
    reconstructCABIArguments(function, classification, params, dataLayout);
    if (!resultDirect)
      applyCABIReturnCoercion(function, retClass, oldResult, dataLayout);
  }

  function.setFunctionTypeAttr(mlir::TypeAttr::get(newType));
  function.setArgAttrsAttr(argAttrs);
  // A coerced or hidden result has no place for the old result attributes.
  if (!resultDirect)
    function.removeResAttrsAttr();
}
