//===- CABICallHelper.cpp - Calls that follow the C calling convention ----===//

#include "Dialect/BROX/ToLLVM/CABICallHelper.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <memory>

using namespace Q;
using namespace Q::BROX;

namespace {

// Fits a call's arguments and result to the C ABI. `prepareCall` classifies the signature once and
// derives both the function type and the argument values from that classification; after the call,
// `extractReturn` turns what came back into the wanted type. Coercions go through entry-block
// stack slots, stored as one type and loaded as another. Type, values and attributes share one
// parameter order: the sret pointer if there is one, then one or two parameters for each argument.
// `applySRetAttrIfNeeded` has to run before `applyByvalAttrsToCall`, which keeps the attributes it
// finds.
mlir::LLVM::LLVMPointerType getPtr(mlir::MLIRContext *context) {
  return mlir::LLVM::LLVMPointerType::get(context, 0);
}

// Serves both as the type a two-register call returns and as the layout of the slot that joins or
// splits the two halves.
mlir::Type getPairType(mlir::MLIRContext *context, mlir::Type first,
                       mlir::Type second) {
  return mlir::LLVM::LLVMStructType::getLiteral(context, {first, second});
}

/// One empty dictionary per argument of `call`.
llvm::SmallVector<mlir::Attribute> emptyArgAttrs(mlir::LLVM::CallOp call,
                                                 mlir::OpBuilder &builder) {
  return llvm::SmallVector<mlir::Attribute>(call.getArgOperands().size(),
                                            builder.getDictionaryAttr({}));
}

} // namespace

// A null type is handed back as it is; `buildFunctionType` likewise takes a null result type and
// makes it void.
mlir::Type CABICallHelper::toLLVM(mlir::Type type) const {
  if (!type || mlir::LLVM::isCompatibleType(type))
    return type;
  mlir::Type converted = typeConverter.convertType(type);
  if (!converted)
    llvm::report_fatal_error("C ABI call argument type has no LLVM form");
  return converted;
}

// Gives the distance from the first register's bytes to the second's in a pair slot, so both
// directions of a coercion agree on it.
int64_t CABICallHelper::byteSize(mlir::Type type) const {
  return typeConverter.layout.getTypeSizeInBytes(type);
}

// Only the classifier sees the converted types. The function type and the stack slots use the
// types of `args` and `resultType` as given, so these must already be LLVM types.
PreparedCABICall
CABICallHelper::prepareCall(mlir::TypeRange argTypes, mlir::ValueRange args,
                            mlir::Type resultType, mlir::Location loc,
                            mlir::OpBuilder &builder, size_t numFixedArgs,
                            bool isVarArg) const {
  const LLVMDataLayout &layout = typeConverter.layout;
  std::unique_ptr<CABIInfo> info =
      createCABIInfo(layout.getTarget().getTriple(), context, layout);

  llvm::SmallVector<mlir::Type> converted;
  converted.reserve(argTypes.size());
  for (mlir::Type type : argTypes)
    converted.push_back(toLLVM(type));

  PreparedCABICall prepared;
  prepared.classification = info->computeSignatureInfo(
      converted, toLLVM(resultType), loc, numFixedArgs);
  std::tie(prepared.funcType, prepared.isSRet) = buildFunctionType(
      prepared.classification, args, resultType, numFixedArgs, isVarArg);
  prepared.args = buildCallArgs(prepared.classification.argClass,
                                prepared.classification.retClass, args,
                                resultType, loc, builder);
  return prepared;
}

// With an sret result, a pair of i64 and i32 and then an unchanged double, the parameters are
// (ptr, i64, i32, double). `buildCallArgs` must yield values in this same order.
std::pair<mlir::LLVM::LLVMFunctionType, bool>
CABICallHelper::buildFunctionType(const SignatureClassification &classification,
                                  mlir::ValueRange args, mlir::Type resultType,
                                  size_t numFixedArgs, bool isVarArg) const {
  const CoercionInfo &ret = classification.retClass;
  llvm::ArrayRef<CoercionInfo> argClass = classification.argClass;

  llvm::SmallVector<mlir::Type> params;
  if (ret.isSRet)
    params.push_back(getPtr(context));
  // A variadic function type lists the fixed parameters alone, while `buildCallArgs` still
  // prepares every argument. With three arguments and one fixed, only the first adds to `params`;
  // the minimum keeps the loop in range when fewer arguments than that are given.
  size_t count = argClass.size();
  if (isVarArg)
    count = std::min(count, numFixedArgs);
  for (size_t i = 0; i != count; ++i) {
    const CoercionInfo &arg = argClass[i];
    if (arg.kind == CoercionKind::Identity) {
      params.push_back(args[i].getType());
    } else if (arg.isIndirect) {
      params.push_back(getPtr(context));
    } else if (arg.coercedType) {
      params.push_back(arg.coercedType);
      if (arg.isPair()) {
        if (!arg.coercedSecondType)
          llvm::report_fatal_error(
              "two-register classification must have coercedSecondType");
        params.push_back(arg.coercedSecondType);
      }
    }
  }

  mlir::Type result;
  // Tested before `resultType`, which is set here too: the value comes back through the pointer,
  // so the function itself returns void.
  if (ret.isSRet) {
    result = mlir::LLVM::LLVMVoidType::get(context);
  } else if (ret.isPair()) {
    if (!ret.coercedType || !ret.coercedSecondType)
      llvm::report_fatal_error(
          "two-register classification must have both coerced types");
    result = getPairType(context, ret.coercedType, ret.coercedSecondType);
  } else if (ret.coercedType) {
    result = ret.coercedType;
  } else if (resultType) {
    result = resultType;
  } else {
    result = mlir::LLVM::LLVMVoidType::get(context);
  }
  return {mlir::LLVM::LLVMFunctionType::get(result, params, isVarArg),
          ret.isSRet};
}

// The slot is kept in the result as well as in the values, because `extractReturn` needs it to
// read the result after the call.
CABICallArgs CABICallHelper::buildCallArgs(
    llvm::ArrayRef<CoercionInfo> argClass, const CoercionInfo &retClass,
    mlir::ValueRange args, mlir::Type resultType, mlir::Location loc,
    mlir::OpBuilder &builder) const {
  CABICallArgs result;
  if (retClass.isSRet) {
    result.sretSlot = createEntryBlockAlloca(builder, loc, resultType);
    result.values.push_back(result.sretSlot);
  }
  // There must be exactly one classification per argument; a pair appends two values, so `values`
  // can be longer than `args`.
  for (auto [info, value] : llvm::zip_equal(argClass, args))
    result.values.append(prepareArg(info, value, loc, builder));
  return result;
}

// Returns two values for a pair and one otherwise, the same count that `buildFunctionType` and the
// index arithmetic in `applyByvalAttrsToCall` assume.
llvm::SmallVector<mlir::Value, 2>
CABICallHelper::prepareArg(const CoercionInfo &coercion, mlir::Value value,
                           mlir::Location loc, mlir::OpBuilder &builder) const {
  if (coercion.kind == CoercionKind::Identity)
    return {squashPointlessCasts(value)};
  if (coercion.isIndirect) {
    // The callee gets the address of a fresh copy, so what it writes there does not change the
    // caller's value.
    mlir::Value slot = createEntryBlockAlloca(builder, loc, value.getType());
    mlir::LLVM::StoreOp::create(builder, loc, value, slot);
    return {slot};
  }
  if (coercion.isPair()) {
    if (!coercion.coercedType || !coercion.coercedSecondType)
      llvm::report_fatal_error(
          "two-register classification must have coercedSecondType");
    return prepareTwoRegisterArgument(value, coercion.coercedType,
                                      coercion.coercedSecondType, loc, builder);
  }
  if (!coercion.coercedType)
    llvm::report_fatal_error(
        "C ABI classifier fault: a register coercion without a register type");
  // The register is never narrower than the value, so the slot holds it all;
  // the bytes past the value are whatever the slot held.
  mlir::Value slot = createEntryBlockAlloca(builder, loc, coercion.coercedType);
  mlir::LLVM::StoreOp::create(builder, loc, value, slot);
  // Memory does the reinterpreting because an LLVM bitcast does not accept aggregates: a struct of
  // two i16 is stored and read back as one i32.
  return {mlir::LLVM::LoadOp::create(builder, loc, coercion.coercedType, slot)};
}

// Splits by position in memory: with i64 and i32 the value is stored at the start of the slot,
// then read as an i64 at byte 0 and an i32 at byte 8.
llvm::SmallVector<mlir::Value, 2> CABICallHelper::prepareTwoRegisterArgument(
    mlir::Value value, mlir::Type firstType, mlir::Type secondType,
    mlir::Location loc, mlir::OpBuilder &builder) const {
  mlir::Value slot = createEntryBlockAlloca(
      builder, loc, getPairType(context, firstType, secondType));
  mlir::LLVM::StoreOp::create(builder, loc, value, slot);
  mlir::Value first = mlir::LLVM::LoadOp::create(builder, loc, firstType, slot);
  mlir::Value second = mlir::LLVM::LoadOp::create(
      builder, loc, secondType,
      createOffsetGEP(slot, byteSize(firstType), loc, builder));
  return {first, second};
}

// Undoes the coercion chosen for the result, at the builder's position, which must follow the
// call. With sret, `callResult` is not read and `sretSlot` must be the slot that `buildCallArgs`
// made.
mlir::Value CABICallHelper::extractReturn(
    const CoercionInfo &retClass, mlir::Value callResult, mlir::Value sretSlot,
    mlir::Type resultType, mlir::Location loc, mlir::OpBuilder &builder) const {
  if (retClass.isSRet)
    return mlir::LLVM::LoadOp::create(builder, loc, resultType, sretSlot);
  if (retClass.kind == CoercionKind::Identity)
    return callResult;
  if (retClass.isPair()) {
    if (!retClass.coercedType || !retClass.coercedSecondType)
      llvm::report_fatal_error(
          "two-register classification must have both coerced types");
    return handleTwoRegisterReturn(callResult, retClass.coercedType,
                                   retClass.coercedSecondType, resultType, loc,
                                   builder);
  }
  if (!retClass.coercedType)
    llvm::report_fatal_error(
        "C ABI classifier fault: a register coercion without a register type");
  // The slot has the register's size, so `resultType` must not be wider than the register.
  mlir::Value slot = createEntryBlockAlloca(builder, loc, retClass.coercedType);
  mlir::LLVM::StoreOp::create(builder, loc, callResult, slot);
  return mlir::LLVM::LoadOp::create(builder, loc, resultType, slot);
}

// The inverse of `prepareTwoRegisterArgument`: each half is stored at the offset it would be
// loaded from there, then the whole is read as `resultType`.
mlir::Value CABICallHelper::handleTwoRegisterReturn(
    mlir::Value callResult, mlir::Type firstType, mlir::Type secondType,
    mlir::Type resultType, mlir::Location loc, mlir::OpBuilder &builder) const {
  mlir::Value slot = createEntryBlockAlloca(
      builder, loc, getPairType(context, firstType, secondType));
  mlir::Value first = mlir::LLVM::ExtractValueOp::create(
      builder, loc, callResult, llvm::ArrayRef<int64_t>{0});
  mlir::LLVM::StoreOp::create(builder, loc, first, slot);
  mlir::Value second = mlir::LLVM::ExtractValueOp::create(
      builder, loc, callResult, llvm::ArrayRef<int64_t>{1});
  mlir::LLVM::StoreOp::create(
      builder, loc, second,
      createOffsetGEP(slot, byteSize(firstType), loc, builder));
  return mlir::LLVM::LoadOp::create(builder, loc, resultType, slot);
}

// Slots belong in the entry block because an alloca inside a loop would take more stack on each
// pass, and LLVM promotes entry-block allocas to registers. `op` must be the enclosing function or
// lie inside one.
mlir::Value CABICallHelper::createEntryBlockAlloca(mlir::OpBuilder &builder,
                                                   mlir::Location loc,
                                                   mlir::Type type) const {
  auto func = mlir::dyn_cast<mlir::LLVM::LLVMFuncOp>(op);
  if (!func)
    func = op->getParentOfType<mlir::LLVM::LLVMFuncOp>();
  if (!func || func.getBody().empty())
    llvm::report_fatal_error("external_call must be inside an LLVM function");

  // Puts the builder back afterwards, so the caller's stores and loads stay beside the call while
  // the slot goes to the top of the function.
  mlir::OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToStart(&func.getBody().front());
  mlir::Value one =
      mlir::LLVM::ConstantOp::create(builder, loc, builder.getI32Type(), 1);
  return mlir::LLVM::AllocaOp::create(builder, loc, getPtr(context), type, one);
}

mlir::Value CABICallHelper::createOffsetGEP(mlir::Value base,
                                            int64_t offsetInBytes,
                                            mlir::Location loc,
                                            mlir::OpBuilder &builder) const {
  // Constant GEP indices are stored in 29 bits with a sign.
  if (!llvm::isInt<29>(offsetInBytes))
    llvm::report_fatal_error(
        "C ABI register offset does not fit a constant index");
  // With i8 as the element type the index counts bytes, so 8 means eight bytes on, whatever the
  // slot's type.
  return mlir::LLVM::GEPOp::create(
      builder, loc, getPtr(context), builder.getI8Type(), base,
      llvm::ArrayRef<mlir::LLVM::GEPArg>{static_cast<int32_t>(offsetInBytes)},
      mlir::LLVM::GEPNoWrapFlags::inbounds);
}

// Builds a new attribute array and replaces the one on the call, so argument attributes set
// earlier are lost.
void CABICallHelper::applySRetAttrIfNeeded(mlir::LLVM::CallOp call,
                                           mlir::Type resultType, bool isSRet,
                                           mlir::OpBuilder &builder) {
  if (!isSRet)
    return;
  llvm::SmallVector<mlir::Attribute> attrs = emptyArgAttrs(call, builder);
  if (attrs.empty())
    llvm::report_fatal_error(
        "paramIdx out of range — classifier/coercion mismatch");
  // The sret pointer is parameter 0. The attribute has to name the result type, since an opaque
  // pointer does not tell what it points to.
  attrs[0] = builder.getDictionaryAttr(
      builder.getNamedAttr(mlir::LLVM::LLVMDialect::getStructRetAttrName(),
                           mlir::TypeAttr::get(resultType)));
  call.setArgAttrsAttr(builder.getArrayAttr(attrs));
}

// Marks the byval pointers among the arguments from `firstArg` on. Classifications count source
// arguments and attributes count call parameters, so the two indices are advanced separately.
void CABICallHelper::applyByvalAttrsToCall(
    mlir::LLVM::CallOp call, llvm::ArrayRef<CoercionInfo> argClass,
    mlir::TypeRange origArgTypes, bool isSRet, mlir::OpBuilder &builder,
    size_t firstArg) const {
  auto isByVal = [](const CoercionInfo &info) {
    return info.isIndirect && info.isByVal;
  };
  // Leaves the call untouched when there is nothing to mark, and keeps `firstArg` within the array
  // for the slicing below.
  if (firstArg >= argClass.size() ||
      llvm::none_of(argClass.drop_front(firstArg), isByVal))
    return;
  if (origArgTypes.size() < argClass.size())
    llvm::report_fatal_error("origArgTypes must cover all argClass entries");

  llvm::SmallVector<mlir::Attribute> attrs;
  // Starting from the existing entries keeps the sret attribute on parameter 0.
  if (mlir::ArrayAttr existing = call.getArgAttrsAttr())
    attrs.assign(existing.begin(), existing.end());
  else
    attrs = emptyArgAttrs(call, builder);

  // With sret, then a pair, then a byval argument, the index starts at 1, the pair moves it to 3,
  // and attribute 3 gets the byval type.
  size_t paramIdx = isSRet ? 1 : 0;
  // Skipped arguments still occupy parameters, a pair two of them.
  for (const CoercionInfo &info : argClass.take_front(firstArg))
    paramIdx += info.isPair() ? 2 : 1;
  for (size_t j = firstArg; j != argClass.size(); ++j) {
    const CoercionInfo &info = argClass[j];
    if (isByVal(info)) {
      if (paramIdx >= attrs.size())
        llvm::report_fatal_error(
            "paramIdx out of range — classifier/coercion mismatch");
      // Adds to the parameter's dictionary instead of replacing it, so other attributes on it
      // survive.
      mlir::NamedAttrList entries(
          mlir::cast<mlir::DictionaryAttr>(attrs[paramIdx]));
      entries.set(mlir::LLVM::LLVMDialect::getByValAttrName(),
                  mlir::TypeAttr::get(origArgTypes[j]));
      attrs[paramIdx] = entries.getDictionary(builder.getContext());
    }
    paramIdx += info.isPair() ? 2 : 1;
  }
  call.setArgAttrsAttr(builder.getArrayAttr(attrs));
}

mlir::LLVM::TailCallKind Q::BROX::toLLVMTailCallKind(TailKind kind) {
  // Without a default case, compilers can warn when a new `TailKind` value is not handled.
  switch (kind) {
  case TailKind::none:
    return mlir::LLVM::TailCallKind::None;
  case TailKind::musttail:
    return mlir::LLVM::TailCallKind::MustTail;
  case TailKind::notail:
    return mlir::LLVM::TailCallKind::NoTail;
  case TailKind::tail:
    return mlir::LLVM::TailCallKind::Tail;
  }
  llvm_unreachable("unknown tail-call kind");
}
