//===- DebugTypeConverter.cpp - Core types to debug types -----------------===//

#include "Dialect/BROX/ToLLVM/DebugTypeConverter.h"

#include "Dialect/BROX/IR/BROXDType.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/ToLLVM/TargetLowering.h"
#include "Dialect/CO/IR/COTypes.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>

using namespace Q;
using namespace Q::BROX;
using Q::DebugInfo::DIArrayType;
using Q::DebugInfo::DIBasicBoolType;
using Q::DebugInfo::DIBasicFloatType;
using Q::DebugInfo::DIBasicSIntType;
using Q::DebugInfo::DIBasicUIntType;
using Q::DebugInfo::DIMemberType;
using Q::DebugInfo::DIPointerType;
using Q::DebugInfo::DIStructType;
using Q::DebugInfo::DISubroutineType;
using Q::DebugInfo::DITargetIndependentPointerType;
using Q::DebugInfo::DIType;
using Q::DebugInfo::DIUnspecifiedType;
using Q::DebugInfo::DIVariantType;
using Q::DebugInfo::DIVectorType;

namespace {

std::string printType(mlir::Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  type.print(os);
  return text;
}

mlir::StringAttr nameOf(mlir::Type type) {
  return mlir::StringAttr::get(type.getContext(), printType(type));
}

/// The lowering of the target, null without a target or without a lowering
/// of its own.
const TargetLowering *loweringOf(TargetInfoAttr targetInfo) {
  return targetInfo ? lookupTargetLowering(targetInfo.getTriple()) : nullptr;
}

/// The target-aware debug name of a dtype: the target's own name for it when
/// its lowering gives one, else the shared encoding name.
std::string getBROXDTypeAsString(TargetInfoAttr targetInfo, BROXDType dtype) {
  if (const TargetLowering *lowering = loweringOf(targetInfo))
    if (std::optional<std::string> name = lowering->getDTypeDebugName(dtype))
      return *name;
  return DebugInfoEncoding::getBROXDTypeAsString(dtype);
}

template <typename BasicT>
DIType buildIntFpDebugType(mlir::MLIRContext *context,
                           TargetInfoAttr targetInfo, BROXDType dtype,
                           uint64_t sizeInBits, uint64_t alignCapInBits) {
  if (sizeInBits == 0 || alignCapInBits == 0)
    llvm::report_fatal_error("debug type of a dtype without a size");
  uint64_t bytes = llvm::divideCeil(sizeInBits, 8);
  uint64_t align = std::min(alignCapInBits, 8 * llvm::PowerOf2Ceil(bytes));
  uint64_t size = llvm::alignTo(sizeInBits, align);
  return BasicT::get(context, getBROXDTypeAsString(targetInfo, dtype), size,
                     static_cast<uint32_t>(align));
}

/// Null for a code that is neither an integer-like kind nor a float format.
DIType buildDebugTypeFromDType(mlir::MLIRContext *context,
                               TargetInfoAttr targetInfo, BROXDType dtype,
                               unsigned width) {
  if (const TargetLowering *lowering = loweringOf(targetInfo))
    if (DIType own = lowering->buildDebugTypeForDType(context, dtype))
      return own;
  uint8_t code = dtype.getCode();
  if (dtype.isInvalid())
    return DIUnspecifiedType::get(context,
                                  getBROXDTypeAsString(targetInfo, dtype));
  if (dtype.isBool())
    return buildIntFpDebugType<DIBasicBoolType>(context, targetInfo, dtype, 8,
                                                8);
  if (dtype.isAddress() || dtype.isUIndex())
    return buildIntFpDebugType<DIBasicUIntType>(context, targetInfo, dtype,
                                                width, width);
  if (dtype.isIndex())
    return buildIntFpDebugType<DIBasicSIntType>(context, targetInfo, dtype,
                                                width, width);
  if (code & 0x80) {
    uint64_t bits = dtype.getDType().getIntegerWidthInBits();
    // Up to 64 bits the alignment is the natural one (sub-byte widths
    // aligned to a byte), above it 64.
    uint64_t cap = bits == 1    ? 1
                   : bits <= 64 ? std::max<uint64_t>(bits, 8)
                                : 64;
    bool isSigned = code & 1;
    return isSigned ? buildIntFpDebugType<DIBasicSIntType>(context, targetInfo,
                                                           dtype, bits, cap)
                    : buildIntFpDebugType<DIBasicUIntType>(context, targetInfo,
                                                           dtype, bits, cap);
  }
  if (const llvm::fltSemantics *semantics = dtype.getFloatSemantics()) {
    uint64_t bits = llvm::APFloat::getSizeInBits(*semantics);
    return buildIntFpDebugType<DIBasicFloatType>(context, targetInfo, dtype,
                                                 bits, bits);
  }
  return {};
}

} // namespace

DebugInfoTypeConverter::DebugInfoTypeConverter(
    const POPToLLVMTypeConverter &typeConverter, TargetInfoAttr targetInfo,
    mlir::SymbolTable &symbolTable)
    : symbolTable(symbolTable), targetInfo(targetInfo) {
  mlir::MLIRContext *context = targetInfo.getContext();
  pointerBits = static_cast<unsigned>(typeConverter.layout.getTypeSizeInBits(
      mlir::LLVM::LLVMPointerType::get(context, 0)));
  indexBits = typeConverter.getIndexTypeBitwidth();

  addUnresolvedConverter(typeConverter);

  using Result = std::optional<std::pair<mlir::Type, mlir::WalkResult>>;
  auto go = [](mlir::Type type) -> Result {
    return std::make_pair(type, mlir::WalkResult::advance());
  };

  addReplacement([this, go](DITargetIndependentPointerType type) -> Result {
    return go(pointerTo(convertMember(type.getElementType())));
  });
  addReplacement([this, go](GeneratorType type) -> Result {
    return go(convertMember(type.getBody()));
  });
  addReplacement([this, go](mlir::IndexType type) -> Result {
    return go(
        DIBasicSIntType::get(type.getContext(), "index", indexBits, indexBits));
  });
  addReplacement([go](ParamType type) -> Result {
    if (!mlir::isa<UnknownAttr, UninitMemAttr>(type.getParam()))
      llvm::report_fatal_error("unresolved type parameter in debuginfo");
    return go(DIUnspecifiedType::get(type.getContext(), "unknown"));
  });
  addReplacement([this, go](StringType type) -> Result {
    return go(buildDebugType(type));
  });
  addReplacement([this, go](FuncType type) -> Result {
    return go(pointerTo(buildDebugSubroutineType(type.getValues())));
  });
  addReplacement([this, go](POP::UnionType type) -> Result {
    return go(buildDebugType(type));
  });
  addReplacement([go](NoneType type) -> Result {
    return go(DIStructType::get(
        mlir::StringAttr::get(type.getContext(), "!brox.none"), {}));
  });
  addReplacement([this, go](POP::ArrayType type) -> Result {
    std::optional<int64_t> count = type.getResolvedSize();
    if (!count || *count < 0)
      llvm::report_fatal_error("cannot build debug info for unresolved array");
    return go(DIArrayType::get(convertMember(type.getElementType()),
                               static_cast<uint64_t>(*count)));
  });
  addReplacement([this, go](CO::CoroutineType type) -> Result {
    return go(pointerTo(DIStructType::get(
        mlir::StringAttr::get(type.getContext(), "!co.routine"), {})));
  });
  addReplacement([this, go](PointerType type) -> Result {
    // Every pointer has the size of an address-space-0 one; the address
    // space itself is kept for the debugger.
    return go(pointerTo(convertMember(type.getElementType()),
                        type.getAddrSpace().value_or(0)));
  });
  addReplacement(
      [this, go](SIMDType type) -> Result { return go(buildDebugType(type)); });
  addReplacement([this, go](StructType type) -> Result {
    return go(buildDebugType(type));
  });
  addReplacement([this, go](StructInstanceType type) -> Result {
    return go(buildDebugType(type));
  });
  addReplacement([this, go](TypeValueType type) -> Result {
    return go(buildDebugType(type));
  });

  // A struct that reaches itself, directly or through pointers, names
  // itself the second time instead of being expanded again.
  addCycleBreaker([](StructInstanceType type) -> std::optional<mlir::Type> {
    return DIStructType::get(type.getName(), {});
  });
}

DIPointerType
DebugInfoTypeConverter::pointerTo(DIType pointee,
                                  std::optional<unsigned> addressSpace) {
  return DIPointerType::get(pointee, pointerBits, pointerBits, addressSpace);
}

DIType DebugInfoTypeConverter::convertMember(mlir::Type type) {
  if (DIType converted = convertDebugType(type))
    return converted;
  return DIUnspecifiedType::get(targetInfo.getContext(), "unknown");
}

DIType DebugInfoTypeConverter::buildDebugType(StringType type) {
  mlir::MLIRContext *context = type.getContext();
  DIType byte = buildDebugTypeFromDType(context, targetInfo,
                                        BROXDType(DType::SI8), indexBits);
  DIType size = convertMember(mlir::IndexType::get(context));
  DIMemberType members[] = {DIMemberType::get("data", pointerTo(byte)),
                            DIMemberType::get("size", size)};
  return DIStructType::get(mlir::StringAttr::get(context, "!brox.string"),
                           members);
}

DIType DebugInfoTypeConverter::buildDebugType(POP::UnionType type) {
  if (!type.isResolved())
    llvm::report_fatal_error(
        "cannot build debug info for unresolved union type");
  mlir::MLIRContext *context = type.getContext();
  llvm::SmallVector<DIMemberType> members;
  uint64_t largest = 0;
  for (auto [index, member] : llvm::enumerate(type.getTypes())) {
    DIType converted = convertMember(member);
    largest = std::max(largest, converted.getSizeInBits());
    members.push_back(
        DIMemberType::get("v" + std::to_string(index), converted));
  }
  std::optional<uint64_t> align = type.getTypeAlign(targetInfo);
  if (!align) {
    if (!error)
      error = "failed to compute alignment for union type: " + printType(type);
    return DIUnspecifiedType::get(context, "unresolved union");
  }
  // A union occupies whole units of its alignment, as its layout does.
  uint64_t alignBits = *align * 8;
  return DIVariantType::get(
      mlir::StringAttr::get(context, ""), llvm::alignTo(largest, alignBits),
      static_cast<uint32_t>(alignBits), members, DIMemberType());
}

DIType DebugInfoTypeConverter::buildDebugType(SIMDType type) {
  std::optional<int64_t> count = type.getResolvedSize();
  if (!count || *count < 0)
    llvm::report_fatal_error(
        "cannot build debug info for unresolved SIMD size");
  mlir::MLIRContext *context = type.getContext();
  DIType element;
  if (std::optional<BROXDType> dtype = type.getResolvedDType())
    element = buildDebugTypeFromDType(context, targetInfo, *dtype, indexBits);
  if (!element)
    element = DIUnspecifiedType::get(context, "unknown");
  return DIVectorType::get(element, static_cast<uint64_t>(*count),
                           nameOf(type));
}

DIType DebugInfoTypeConverter::buildDebugType(StructType type) {
  if (std::optional<llvm::SmallVector<mlir::Type>> elements =
          type.getElementTypes())
    return buildDebugStructTypeFromTypeAttrs(*elements, nameOf(type));
  return DIUnspecifiedType::get(type.getContext(),
                                printType(type) + " (unresolved)");
}

DIStructType DebugInfoTypeConverter::buildDebugStructTypeFromTypeAttrs(
    llvm::ArrayRef<mlir::Type> types, mlir::StringAttr name) {
  llvm::SmallVector<DIMemberType> members;
  members.reserve(types.size());
  for (auto [index, type] : llvm::enumerate(types))
    members.push_back(
        DIMemberType::get("m" + std::to_string(index), convertMember(type)));
  return DIStructType::get(name, members);
}

DIType DebugInfoTypeConverter::buildDebugType(StructInstanceType type) {
  llvm::SmallVector<DIMemberType> members;
  members.reserve(type.getFields().size());
  for (StructDefFieldAttr field : type.getFields())
    members.push_back(DIMemberType::get(
        field.getName(),
        convertMember(TypeValueType::get(field.getTypeValue()))));
  return DIStructType::get(type.getName(), members);
}

DIType DebugInfoTypeConverter::buildDebugType(TypeValueType type) {
  mlir::TypedAttr value = type.getTypeValue();
  if (auto param = mlir::dyn_cast<TypeParamAttr>(value))
    return convertMember(param.getTypeValue());
  if (auto ref = mlir::dyn_cast<TypeInstanceRefAttr>(value))
    return buildDebugType(ref);
  llvm::report_fatal_error("illegal non-concrete type value");
}

DIType DebugInfoTypeConverter::buildDebugType(TypeInstanceRefAttr ref) {
  if (!ref.isConstant())
    llvm::report_fatal_error("illegal non-concrete type-constant reference");
  auto instance =
      symbolTable.lookup<StructInstanceOp>(ref.getSymbol().getLeafReference());
  if (!instance)
    llvm::report_fatal_error(
        "type-constant reference names no struct instance");
  return convertMember(instance.getValueDomainType());
}

DISubroutineType
DebugInfoTypeConverter::buildDebugSubroutineType(mlir::FunctionType type) {
  llvm::SmallVector<DIType> inputs, results;
  inputs.reserve(type.getNumInputs());
  results.reserve(type.getNumResults());
  for (mlir::Type input : type.getInputs())
    inputs.push_back(convertMember(input));
  for (mlir::Type result : type.getResults())
    results.push_back(convertMember(result));
  return DISubroutineType::get(type.getContext(), inputs, results);
}
