//===- TypeMemoryFuzzer.cpp - Type values read from raw memory -----------===//
//
// Interpreted code can leave any bytes in memory; reading a value of a core
// or pop type from them must give a value or an error. The first byte chooses
// the target (bit 0) and the type; the second marks which pointer-sized words
// of the memory hold symbol slots; the rest is placed as the first heap blob
// (address 1000000000, or 250000000 with 32-bit pointers), so that counts and
// addresses in it can point back into it. A value that reads must write back
// and read again as itself.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/MemoryTestState.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "mlir/IR/BuiltinTypes.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

ParamListAttr typeList(mlir::MLIRContext &context,
                       llvm::ArrayRef<mlir::Type> types) {
  mlir::Type meta = TypeType::get(&context);
  std::vector<mlir::TypedAttr> values;
  for (mlir::Type type : types)
    values.push_back(TypeParamAttr::get(&context, type, type, meta));
  return ParamListAttr::get(&context, values,
                            ParamListType::get(&context, meta));
}

/// Every memoryable core type, nested ones included, then the pop types: new
/// types go at the end so that the seeds keep choosing theirs.
std::vector<mlir::Type> getTypes(mlir::MLIRContext &context) {
  mlir::Type i8 = mlir::IntegerType::get(&context, 8);
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  mlir::Type text = StringType::get(&context);
  mlir::Type meta = TypeType::get(&context);
  mlir::Type f32x3 = SIMDType::get(&context, 3, BROXDType(DType::F32));
  auto structOf = [&](llvm::ArrayRef<mlir::Type> types) -> mlir::Type {
    return StructType::get(
        &context, typeList(context, types),
        mlir::BoolAttr::get(&context, false),
        mlir::IntegerAttr::get(mlir::IndexType::get(&context), 1), false);
  };
  FuncType func = FuncType::get(&context, {i32}, {});
  return {
      NoneType::get(&context),
      DTypeType::get(&context),
      text,
      ParamListType::get(&context, i32),
      ParamListType::get(&context, text),
      ParamListType::get(&context, NoneType::get(&context)),
      ParamListType::get(&context, meta),
      PointerType::get(i32, 0, false),
      SIMDType::get(&context, 5, BROXDType(DType::UI4)),
      f32x3,
      SIMDType::get(&context, 2, BROXDType::getIndex()),
      SIMDType::get(&context, 3, BROXDType(DType::Bool)),
      meta,
      func,
      GeneratorType::get(&context, {}, func, PogListAttr()),
      structOf({f32x3, i32}),
      structOf({text, ParamListType::get(&context, i32)}),
      VariantType::get(&context, typeList(context, {i8, i32})),
      VariantType::get(&context, typeList(context, {text, meta})),
      POP::ArrayType::get(3, i32),
      POP::ArrayType::get(2, POP::IntLiteralType::get(&context)),
      POP::ArrayType::get(0, i8),
      POP::UnionType::get(&context, {i8, i32}),
      POP::IntLiteralType::get(&context),
      POP::FloatLiteralType::get(&context),
      POP::ArrayType::get(2, text),
  };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 4096)
    return 0;
  mlir::MLIRContext &context =
      Fuzz::contextWithRegistry<registerAllBROXDialects>();
  std::vector<mlir::Type> types = getTypes(context);
  mlir::Type type = types[(data[0] >> 1) % types.size()];
  TargetInfoAttr target = Testing::makeLayoutTarget(
      context, data[0] & 1 ? "e-p:32:32-i64:64" : "e-p:64:64-i64:64");
  if (!target)
    __builtin_trap();
  Testing::MemoryTestState state(target);
  uint64_t width = state.getPointerSize(0);

  // The memory, then symbol marks where the second byte asks for them (a
  // data write would clear them).
  uint64_t bytes = size - 2;
  ErrorOr<int64_t> address = state.allocateHeapMemory(bytes, 16);
  if (!address)
    return 0;
  ErrorOr<uint8_t *> memory =
      state.getWritableMemory(*address, bytes, RegionMark::Data, 0);
  if (bytes != 0) {
    if (!memory)
      __builtin_trap();
    std::memcpy(*memory, data + 2, bytes);
  }
  for (unsigned word = 0; word < 8 && (word + 1) * width <= bytes; ++word)
    if (data[1] >> word & 1)
      if (!state.getWritableMemory(*address + word * width, width,
                                   RegionMark::Symbol, 0))
        __builtin_trap();
  // Symbols that slots may name: a type value, a function and the two
  // kinds of literal.
  mlir::Type i32 = mlir::IntegerType::get(&context, 32);
  state.addSymbolToSymbolTable(
      TypeParamAttr::get(&context, i32, i32, TypeType::get(&context)));
  state.addSymbolToSymbolTable(SymbolConstantAttr::get(
      &context, mlir::SymbolRefAttr::get(&context, "f"), {},
      llvm::cast<FuncTypeGeneratorType>(GeneratorType::get(
          &context, {}, FuncType::get(&context, {}, {}), PogListAttr()))));
  state.addSymbolToSymbolTable(
      POP::IntLiteralAttr::get(&context, IPInt(llvm::APInt(8, 42))));
  state.addSymbolToSymbolTable(
      POP::FloatLiteralAttr::get(&context, IPRational(1, 2)));

  ErrorOr<mlir::TypedAttr> value =
      state.readAttributeFromMemory(*address, type);
  if (!value)
    return 0;
  // What was read is a value of the type, and stores as itself.
  if (value->getType() != type && !llvm::isa<FuncType>(type) &&
      !llvm::isa<GeneratorType>(type))
    __builtin_trap();
  std::optional<uint64_t> slotSize =
      DataLayoutInterface::getTypeStoreSize(state.getTargetInfo(), type);
  if (!slotSize)
    __builtin_trap();
  ErrorOr<int64_t> copy =
      state.allocateHeapMemory(std::max<uint64_t>(*slotSize, 1), 16);
  if (!copy)
    return 0;
  if (!state.writeAttributeToMemory(*copy, *value))
    __builtin_trap();
  ErrorOr<mlir::TypedAttr> again = state.readAttributeFromMemory(*copy, type);
  if (!again || *again != *value)
    __builtin_trap();
  return 0;
}
