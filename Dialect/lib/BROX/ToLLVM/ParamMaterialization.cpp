//===- ParamMaterialization.cpp - Compile-time values as LLVM IR ----------===//

#include "Dialect/BROX/ToLLVM/ParamMaterialization.h"
#include "Dialect/BROX/IR/BROXAttrInterfaces.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"
#include "Dialect/BROX/ToLLVM/VariantHelper.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "Dialect/Q/IR/QArrayAttrs.h"
#include "IR/Support/DTypeMLIR.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/APInt.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <cstdint>
#include <string>

using namespace Q;
using namespace Q::BROX;

namespace {

// LLVM has no index type, so lengths, addresses and index constants take an integer of the
// converter's width.
mlir::IntegerType getIndexType(mlir::OpBuilder &builder,
                               POPToLLVMTypeConverter &typeConverter) {
  return builder.getIntegerType(typeConverter.getIndexTypeBitwidth());
}

/// An index-like lane or scalar at the index width: index values are
/// signed, uindex and address values unsigned; both wrap to the width.
llvm::APInt getIndexLane(const DTypeValue &value, unsigned width) {
  // At a width of 32, 2^32 + 5 becomes 5 and -1 becomes 0xFFFFFFFF. Without implicitTrunc, APInt
  // could assert on a value that does not fit the width.
  return llvm::APInt(width, static_cast<uint64_t>(value.getIndexVal()),
                     /*isSigned=*/value.getDType().isIndex(),
                     /*implicitTrunc=*/true);
}

// Returns the pair of address and length that the converter gives StringType; the two must change
// together. The bytes go into a constant global with a trailing NUL that the length leaves out:
// "abc" stores 4 bytes and reports 3.
mlir::Value lowerStringToGlobalConstant(mlir::StringAttr string,
                                        mlir::ImplicitLocOpBuilder &builder,
                                        POPToLLVMTypeConverter &typeConverter,
                                        InterpreterMemoryConverter &memory) {
  mlir::MLIRContext *context = builder.getContext();
  std::string bytes = string.getValue().str();
  bytes.push_back('\0');
  auto blob = MemoryBlobAttr::get(MemoryHandleAttr::get(context, bytes),
                                  MemoryKind::ConstGlobal, {}, {}, 0);
  mlir::LLVM::GlobalOp global =
      memory.getOrCreateGlobal(builder.getLoc(), blob);

  mlir::IntegerType indexType = getIndexType(builder, typeConverter);
  mlir::Value length = mlir::LLVM::ConstantOp::create(
      builder, indexType,
      builder.getIntegerAttr(indexType, string.getValue().size()));
  auto ptrType = mlir::LLVM::LLVMPointerType::get(context, 0);
  auto stringType =
      mlir::LLVM::LLVMStructType::getLiteral(context, {ptrType, indexType});
  // Both fields of the undef struct are overwritten below, so nothing undefined is left in the
  // result.
  mlir::Value result = mlir::LLVM::UndefOp::create(builder, stringType);
  mlir::Value address = mlir::LLVM::AddressOfOp::create(builder, global);
  if (address.getType() != ptrType)
    address = mlir::LLVM::BitcastOp::create(builder, ptrType, address);
  result = mlir::LLVM::InsertValueOp::create(builder, result, address,
                                             llvm::ArrayRef<int64_t>{0});
  return mlir::LLVM::InsertValueOp::create(builder, result, length,
                                           llvm::ArrayRef<int64_t>{1});
}

/// The width of a lane of `dtype` when it is carried as an integer (a bool,
/// an index-like or an integer lane); none for a float lane.
std::optional<unsigned> getIntegerLaneWidth(BROXDType dtype,
                                            unsigned indexWidth) {
  if (dtype.isBool())
    return 1;
  if (dtype.isIndexLike())
    return indexWidth;
  if (dtype.isInt())
    return static_cast<unsigned>(dtype.getWidthInBits());
  return std::nullopt;
}

/// The `width` bits of `value`, a lane of the integer-carried `dtype`.
llvm::APInt getIntegerLane(BROXDType dtype, const DTypeValue &value,
                           unsigned width) {
  if (dtype.isBool())
    return llvm::APInt(1, value.getBoolVal());
  if (dtype.isIndexLike())
    return getIndexLane(value, width);
  // If the data is narrower than the lane, it is widened with zeros and no sign is spread: 0xFF at
  // 16 bits would be 0x00FF.
  return value.getData().zextOrTrunc(width);
}

/// An array of integer or float scalars as one constant of the array type,
/// or null when an element is anything else. Built element by element, the
/// array would be a chain of insertions that LLVM folds by copying the array
/// at each one: a table of n words would take the square of n.
mlir::Value convertScalarArray(mlir::ImplicitLocOpBuilder &builder,
                               POPToLLVMTypeConverter &typeConverter,
                               POP::ArrayAttr array, mlir::Type type) {
  // A null return is not an error: it hands the array to the element-by-element path in
  // convertParameterToLLVM. No operation is built until all elements have passed, so a refusal at
  // the last element leaves nothing behind.
  auto arrayType = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(type);
  if (!arrayType || array.getValues().empty() ||
      arrayType.getNumElements() != array.getValues().size())
    return {};
  mlir::Type laneType = arrayType.getElementType();
  auto intType = mlir::dyn_cast<mlir::IntegerType>(laneType);
  auto floatType = mlir::dyn_cast<mlir::FloatType>(laneType);
  if (!intType && !floatType)
    return {};
  unsigned indexWidth = typeConverter.getIndexTypeBitwidth();
  llvm::SmallVector<llvm::APInt> ints;
  llvm::SmallVector<llvm::APFloat> floats;
  for (mlir::TypedAttr element : array.getValues()) {
    auto simd = mlir::dyn_cast<SIMDAttr>(element);
    // An element of several lanes would lower to a vector, not to the scalar that the shape below
    // expects.
    if (!simd || simd.getValues().size() != 1)
      return {};
    std::optional<BROXDType> dtype = simd.getType().getResolvedDType();
    if (!dtype || dtype->isBool() || dtype->isAddress())
      return {};
    const DTypeValue &value = simd.getValues().front();
    std::optional<unsigned> width = getIntegerLaneWidth(*dtype, indexWidth);
    if (intType) {
      // An empty `width`, meaning a float lane, also compares unequal here. A float in an array
      // whose lowered element is an integer is therefore refused, and *width below always has a
      // value.
      if (width != intType.getWidth())
        return {};
      ints.push_back(getIntegerLane(*dtype, value, *width));
      continue;
    }
    // A float kind that is carried as an integer is left to the general
    // path.
    if (width ||
        getEquivalentFloatType(builder.getContext(), dtype->getDType()) !=
            floatType ||
        isFPTyLoweredAsInt(floatType))
      return {};
    floats.push_back(value.getFloatVal());
  }
  // DenseElementsAttr needs a shaped type, so the data is described as a tensor while the constant
  // keeps the LLVM array type: three 32-bit integers give tensor<3xi32> data for a [3 x i32]
  // result.
  auto shape = mlir::RankedTensorType::get(
      {static_cast<int64_t>(array.getValues().size())}, laneType);
  if (intType)
    return mlir::LLVM::ConstantOp::create(
        builder, type, mlir::DenseElementsAttr::get(shape, ints));
  return mlir::LLVM::ConstantOp::create(
      builder, type, mlir::DenseElementsAttr::get(shape, floats));
}

// Splits by how a lane is carried. Bool, index-like and integer lanes are gathered as APInts up
// front; float lanes leave laneType null, and that null is what later picks the float path. Both
// paths give a scalar for one value and a vector otherwise, as the converter does for SIMDType.
mlir::Value convertSIMDAttr(mlir::ImplicitLocOpBuilder &builder,
                            POPToLLVMTypeConverter &typeConverter,
                            SIMDAttr simd) {
  mlir::MLIRContext *context = builder.getContext();
  std::optional<BROXDType> resolved = simd.getType().getResolvedDType();
  if (!resolved)
    llvm::report_fatal_error("SIMD constant of an unresolved dtype survived "
                             "elaboration");
  BROXDType dtype = *resolved;
  llvm::ArrayRef<DTypeValue> values = simd.getValues();
  unsigned indexWidth = typeConverter.getIndexTypeBitwidth();
  auto ptrType = mlir::LLVM::LLVMPointerType::get(context, 0);

  // The lane type and the integer lanes of every integer-carried dtype.
  mlir::Type laneType;
  llvm::SmallVector<llvm::APInt> ints;
  if (std::optional<unsigned> width = getIntegerLaneWidth(dtype, indexWidth)) {
    laneType = builder.getIntegerType(*width);
    for (const DTypeValue &value : values)
      ints.push_back(getIntegerLane(dtype, value, *width));
  }

  if (values.size() == 1) {
    if (dtype.isBool())
      return mlir::LLVM::ConstantOp::create(
          builder, laneType, builder.getBoolAttr(ints.front().getBoolValue()));
    if (laneType) {
      mlir::Value constant = mlir::LLVM::ConstantOp::create(
          builder, laneType, builder.getIntegerAttr(laneType, ints.front()));
      // An address is first an integer constant of the index width and is then cast, so that the
      // result is a pointer, as in the vector case below.
      if (dtype.isAddress())
        return mlir::LLVM::IntToPtrOp::create(builder, ptrType, constant);
      return constant;
    }
    mlir::FloatType floatType =
        getEquivalentFloatType(context, dtype.getDType());
    auto value = mlir::FloatAttr::get(floatType, values.front().getFloatVal());
    // Some float kinds are carried as integers: the result type changes to that integer while the
    // attribute remains the float value.
    if (std::optional<unsigned> carrier = isFPTyLoweredAsInt(floatType))
      return mlir::LLVM::ConstantOp::create(
          builder, builder.getIntegerType(*carrier), value);
    return mlir::LLVM::ConstantOp::create(builder, floatType, value);
  }

  auto count = static_cast<int64_t>(values.size());
  if (laneType) {
    auto vectorType = mlir::VectorType::get({count}, laneType);
    mlir::Value constant = mlir::LLVM::ConstantOp::create(
        builder, vectorType, IntArrayElementsAttr::get(vectorType, ints));
    if (dtype.isAddress())
      return mlir::LLVM::IntToPtrOp::create(
          builder, mlir::VectorType::get({count}, ptrType), constant);
    return constant;
  }
  mlir::FloatType floatType = getEquivalentFloatType(context, dtype.getDType());
  llvm::SmallVector<llvm::APFloat> floats;
  for (const DTypeValue &value : values)
    floats.push_back(value.getFloatVal());
  auto floatVector = mlir::VectorType::get({count}, floatType);
  auto array = FloatArrayElementsAttr::get(floatVector, floats);
  mlir::Type resultType = floatVector;
  // The scalar's carrier rule applied to lanes: the result becomes a vector of integers, and the
  // attribute keeps its float vector type.
  if (std::optional<unsigned> carrier = isFPTyLoweredAsInt(floatType))
    resultType =
        mlir::VectorType::get({count}, builder.getIntegerType(*carrier));
  return mlir::LLVM::ConstantOp::create(builder, resultType, array);
}

} // namespace

// Tests the attribute against one kind after another and builds its value at the builder's
// insertion point; aggregates recurse with the same converters and scope. Types come from
// typeConverter, so that a constant matches the lowering of its type elsewhere. memoryConverter
// may be null as long as no string occurs. On an error, operations already built for earlier
// elements are not removed.
ErrorOr<mlir::Value> Q::BROX::convertParameterToLLVM(
    mlir::ImplicitLocOpBuilder &builder, POPToLLVMTypeConverter &typeConverter,
    InterpreterMemoryConverter *memoryConverter,
    InterpreterMemoryConverter::MaterializationScope *scope,
    mlir::TypedAttr value) {
  mlir::MLIRContext *context = builder.getContext();
  auto recurse = [&](mlir::TypedAttr inner) {
    return convertParameterToLLVM(builder, typeConverter, memoryConverter,
                                  scope, inner);
  };

  if (mlir::isa<SingletonAttr, UninitMemAttr>(value)) {
    mlir::Type type = typeConverter.convertType(value.getType());
    if (!type)
      return Error("unknown type lowering uninitialized memory");
    return mlir::Value(mlir::LLVM::UndefOp::create(builder, type));
  }

  if (auto integer = mlir::dyn_cast<mlir::IntegerAttr>(value)) {
    // The attribute's own width need not be the target's. At 32 bits, sextOrTrunc keeps -1 as -1
    // and cuts 2^32 + 7 down to 7.
    if (integer.getType().isIndex()) {
      mlir::IntegerType indexType = getIndexType(builder, typeConverter);
      return mlir::Value(mlir::LLVM::ConstantOp::create(
          builder, indexType,
          builder.getIntegerAttr(indexType, integer.getValue().sextOrTrunc(
                                                indexType.getWidth()))));
    }
    // The conversion drops signedness, since LLVM integers are signless, and keeps the width,
    // which the APInt has to match. dyn_cast_if_present accepts the null of a failed conversion,
    // so that case reaches the fatal error too.
    auto type = mlir::dyn_cast_if_present<mlir::IntegerType>(
        typeConverter.convertType(integer.getType()));
    if (!type)
      llvm::report_fatal_error("integer constant without an integer lowering");
    return mlir::Value(mlir::LLVM::ConstantOp::create(
        builder, type, builder.getIntegerAttr(type, integer.getValue())));
  }

  if (auto floating = mlir::dyn_cast<mlir::FloatAttr>(value)) {
    // Such a float travels as its bit pattern: the bits are reinterpreted, not rounded to an
    // integer, so the value survives the change of type.
    if (std::optional<unsigned> carrier =
            isFPTyLoweredAsInt(floating.getType())) {
      mlir::IntegerType type = builder.getIntegerType(*carrier);
      return mlir::Value(mlir::LLVM::ConstantOp::create(
          builder, type,
          builder.getIntegerAttr(type, floating.getValue().bitcastToAPInt())));
    }
    return mlir::Value(
        mlir::LLVM::ConstantOp::create(builder, floating.getType(), floating));
  }

  if (auto dtype = mlir::dyn_cast<DTypeConstantAttr>(value))
    return mlir::Value(mlir::LLVM::ConstantOp::create(
        builder, builder.getI8Type(),
        builder.getIntegerAttr(builder.getI8Type(),
                               dtype.getDType().getCode())));

  // The struct has no fields, so the undef holds no undefined data; it only gives users a value of
  // the lowered type.
  if (mlir::isa<NoneAttr>(value))
    return mlir::Value(mlir::LLVM::UndefOp::create(
        builder, mlir::LLVM::LLVMStructType::getLiteral(context, {})));

  // The address is treated as unsigned and cut to the index width before the cast. The pointer
  // type comes from the converter, which keeps the address space and aborts if it is unresolved.
  if (auto pointer = mlir::dyn_cast<PointerAttr>(value)) {
    mlir::Type type = typeConverter.convertType(pointer.getType());
    if (!type)
      return Error("cannot lower pointer constant with unknown type");
    mlir::IntegerType indexType = getIndexType(builder, typeConverter);
    mlir::Value address = mlir::LLVM::ConstantOp::create(
        builder, indexType,
        builder.getIntegerAttr(
            indexType, llvm::APInt(indexType.getWidth(),
                                   static_cast<uint64_t>(pointer.getAddr()),
                                   /*isSigned=*/false,
                                   /*implicitTrunc=*/true)));
    return mlir::Value(mlir::LLVM::IntToPtrOp::create(builder, type, address));
  }

  // The inner value is lowered first because its LLVM type sets the slot's type and alignment. The
  // result points into the current function's stack frame, so it must not be used after that
  // function returns.
  if (auto stored = mlir::dyn_cast<StoreToMemAttr>(value)) {
    mlir::Type ptrType = typeConverter.convertType(stored.getType());
    if (!ptrType)
      return Error("cannot lower pointer constant with unknown type");
    ErrorOr<mlir::Value> inner = recurse(stored.getValue());
    if (!inner)
      return inner;
    mlir::Type innerType = inner.get().getType();
    auto align =
        static_cast<unsigned>(typeConverter.layout.getTypeABIAlign(innerType));
    mlir::Value slot;
    {
      // The slot goes to the entry block so that a value materialised in a
      // loop takes one slot; the store stays where the value is needed.
      mlir::OpBuilder::InsertionGuard guard(builder);
      if (ErrorOr<mlir::Block *> entry = getStackSlotBlock(builder); !entry)
        return entry.takeError();
      // The count is built under the same guard as the alloca: it is an operand and has to
      // dominate the slot.
      mlir::Value one =
          mlir::LLVM::ConstantOp::create(builder, builder.getI64Type(), 1);
      slot =
          mlir::LLVM::AllocaOp::create(builder, ptrType, innerType, one, align);
    }
    // The guard has ended, so the store lands after the code that built `inner`. In a loop it runs
    // on each pass and refreshes the one slot.
    mlir::LLVM::StoreOp::create(builder, inner.get(), slot, align);
    return slot;
  }

  // Without a scope the test fails, and the reference moves on through the later branches instead
  // of being dereferenced through a null scope.
  if (auto memRef = mlir::dyn_cast<MemRefAttr>(value); memRef && scope)
    return scope->convertMemRef(builder, memRef);

  if (auto string = mlir::dyn_cast<mlir::StringAttr>(value)) {
    if (!memoryConverter)
      return Error("cannot lower string constant without target memory model");
    return lowerStringToGlobalConstant(string, builder, typeConverter,
                                       *memoryConverter);
  }

  // Gives the address of the function's symbol. Capturing functions are refused: their lowering is
  // a pair of pointers, and the symbol supplies only one.
  if (auto callable = mlir::dyn_cast<CallableSymbolAttrInterface>(value)) {
    auto type = mlir::cast<FuncTypeGeneratorType>(callable.getType());
    if (bitEnumContainsAny(type.getBody().getFnEffects(), FnEffects::capturing))
      return Error(
          "TODO: capturing closures cannot be materialized as runtime values");
    // The converter knows function types, not the generators around them.
    mlir::Type ptrType = typeConverter.convertType(type.getBody());
    if (!ptrType)
      return Error("cannot lower function value with unknown type");
    // AddressOfOp takes a flat name, so only the last component of a nested symbol is kept; the
    // function must be reachable under that name alone.
    return mlir::Value(mlir::LLVM::AddressOfOp::create(
        builder, ptrType, callable.getSymbol().getLeafReference()));
  }

  if (auto simd = mlir::dyn_cast<SIMDAttr>(value))
    return convertSIMDAttr(builder, typeConverter, simd);

  if (auto array = mlir::dyn_cast<POP::ArrayAttr>(value)) {
    mlir::Type type = typeConverter.convertType(array.getType());
    if (!type)
      return Error("cannot lower array constant with unknown type");
    if (mlir::Value whole =
            convertScalarArray(builder, typeConverter, array, type))
      return whole;
    // InsertValueOp leaves its operand as it was and yields a new aggregate, so `result` has to be
    // reassigned at each step.
    mlir::Value result = mlir::LLVM::UndefOp::create(builder, type);
    for (auto [index, element] : llvm::enumerate(array.getValues())) {
      ErrorOr<mlir::Value> lowered = recurse(element);
      if (!lowered)
        return lowered;
      result = mlir::LLVM::InsertValueOp::create(builder, result, lowered.get(),
                                                 static_cast<int64_t>(index));
    }
    return result;
  }

  if (auto structValue = mlir::dyn_cast<StructAttr>(value)) {
    // This conversion has to come before the loop: it fills the field map that
    // getRemappedFieldIndex reads, and a struct missing from that map is fatal.
    mlir::Type type = typeConverter.convertType(structValue.getType());
    if (!type)
      return Error("cannot lower struct constant with unknown type");
    mlir::Value result = mlir::LLVM::UndefOp::create(builder, type);
    for (auto [index, field] : llvm::enumerate(structValue.getValues())) {
      ErrorOr<mlir::Value> lowered = recurse(field);
      if (!lowered)
        return lowered;
      // Insertion goes by body position, not field number. For an i8 at 0 and an i32 at 4, the
      // fields land at 0 and 2; element 1, the padding, stays undef.
      result = mlir::LLVM::InsertValueOp::create(
          builder, result, lowered.get(),
          typeConverter.getRemappedFieldIndex(structValue.getType(),
                                              static_cast<int64_t>(index)));
    }
    return result;
  }

  // The member is lowered by its own type and then handed to VariantHelper together with the
  // union's struct. The first element of that struct is only the carrier for alignment and need
  // not have the member's type.
  if (auto unionValue = mlir::dyn_cast<POP::UnionAttr>(value)) {
    ErrorOr<mlir::Value> member = recurse(unionValue.getValue());
    if (!member)
      return member;
    auto type = mlir::dyn_cast_if_present<mlir::LLVM::LLVMStructType>(
        typeConverter.convertType(unionValue.getType()));
    if (!type)
      return Error("cannot lower union constant with unknown type");
    VariantHelper helper(builder, typeConverter.layout);
    return helper.materializeLLVMUnion(type, member.get());
  }

  // Validation can only replace the general message with its own; a parameter that passes still
  // has no lowering here and ends in the error below.
  if (auto parameter = mlir::dyn_cast<ParameterAttr>(value))
    if (ErrorOrSuccess valid = parameter.validateForElaborator(); !valid)
      return valid.takeError();
  return Error("cannot lower unknown attribute to LLVM: " +
               getParamAsString(value));
}
