//===- MemoryTestSupport.h - Interpreter memory on two targets -*- C++ -*-===//
//
// A fixture for tests of values in interpreter memory: a state without an
// interpreter behind it, on a target with 64-bit and one with 32-bit
// pointers, and stand-ins for the types of later dialects that store
// pointers and function values through `MemoryableTypeInterface`.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_INTERPRETER_MEMORYTESTSUPPORT_H
#define UNITTESTS_BROX_INTERPRETER_MEMORYTESTSUPPORT_H

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/MemoryableTypeInterface.h"
#include "Dialect/Interp/MemoryTestState.h"

#include "Dialect/Q/IR/DataLayout.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Q::Testing {

/// Stands in for the core dialect's pointer type: an `!llvm.ptr` value is a
/// `PointerAttr`, stored with the pointer mark in the pointer size of its
/// address space.
struct PointerModel
    : MemoryableTypeInterface::ExternalModel<PointerModel,
                                             mlir::LLVM::LLVMPointerType> {
  ErrorOrSuccess writeTo(mlir::Type type, mlir::TypedAttr value,
                         int64_t address, InterpreterState &state) const {
    auto pointer = llvm::dyn_cast<PointerAttr>(value);
    if (!pointer)
      return Error("not a pointer value");
    unsigned space =
        llvm::cast<mlir::LLVM::LLVMPointerType>(type).getAddressSpace();
    uint64_t size = state.getPointerSize(space);
    ErrorOr<uint8_t *> bytes = state.getWritableMemory(
        address, size, RegionMark::Pointer, static_cast<int32_t>(space));
    if (!bytes)
      return bytes.takeError();
    storeLittleEndian(*bytes, static_cast<uint64_t>(pointer.getAddr()), size);
    return SuccessType();
  }

  ErrorOr<mlir::TypedAttr> readFrom(mlir::Type type, int64_t address,
                                    InterpreterState &state) const {
    unsigned space =
        llvm::cast<mlir::LLVM::LLVMPointerType>(type).getAddressSpace();
    uint64_t size = state.getPointerSize(space);
    ErrorOr<const uint8_t *> bytes = state.getReadableMemory(address, size);
    if (!bytes)
      return bytes.takeError();
    return mlir::TypedAttr(PointerAttr::get(
        static_cast<int64_t>(loadLittleEndian(*bytes, size)), type));
  }
};

/// Stands in for the core dialect's function type: a value of a builtin
/// function type is stored as the number of its symbol slot.
struct FunctionModel
    : MemoryableTypeInterface::ExternalModel<FunctionModel,
                                             mlir::FunctionType> {
  ErrorOrSuccess writeTo(mlir::Type, mlir::TypedAttr value, int64_t address,
                         InterpreterState &state) const {
    uint64_t size = state.getPointerSize(0);
    ErrorOr<uint8_t *> bytes =
        state.getWritableMemory(address, size, RegionMark::Symbol, 0);
    if (!bytes)
      return bytes.takeError();
    storeLittleEndian(*bytes, state.addSymbolToSymbolTable(value), size);
    return SuccessType();
  }

  ErrorOr<mlir::TypedAttr> readFrom(mlir::Type, int64_t address,
                                    InterpreterState &state) const {
    uint64_t size = state.getPointerSize(0);
    ErrorOr<const uint8_t *> bytes = state.getReadableMemory(address, size);
    if (!bytes)
      return bytes.takeError();
    ErrorOr<mlir::TypedAttr &> symbol =
        state.getSymbol(loadLittleEndian(*bytes, size));
    if (!symbol)
      return symbol.takeError();
    return mlir::TypedAttr(*symbol);
  }
};

/// Gives `!llvm.ptr` the size and alignment of a pointer in address space 0
/// of the target, so that constants of it can be placed on the stack.
struct PointerLayoutModel
    : DataLayoutInterface::ExternalModel<PointerLayoutModel,
                                         mlir::LLVM::LLVMPointerType> {
  std::optional<uint64_t> getTypeSize(mlir::Type, TargetInfoAttr target) const {
    return target.getDataLayout().getPointerLayouts().front().bitWidth / 8;
  }
  std::optional<uint64_t> getTypeAlign(mlir::Type,
                                       TargetInfoAttr target) const {
    return target.getDataLayout().getPointerLayouts().front().abiAlign;
  }
};

struct MemoryTarget {
  const char *name;
  const char *layout;
  uint64_t pointerSize;
  /// First addresses of heap, stack, const_global and persistent memory.
  int64_t rangeStart[4];
};

inline void PrintTo(const MemoryTarget &target, std::ostream *os) {
  *os << target.name;
}

inline const MemoryTarget kMemoryTargets[] = {
    {"ptr64",
     "e-m:e-p:64:64-i64:64-n32:64-S128",
     8,
     {1000000000, 2000000000, 3000000000, 4000000000}},
    {"ptr32",
     "e-m:e-p:32:32-i64:64-n32-S128",
     4,
     {250000000, 750000000, 1250000000, 1750000000}},
};

inline TargetInfoAttr makeTarget(mlir::MLIRContext &context,
                                 llvm::StringRef layoutText,
                                 std::optional<int64_t> indexBits = {}) {
  ErrorOr<Q::DataLayout> layout = Q::DataLayout::parse(layoutText);
  EXPECT_TRUE(layout) << layout.getError();
  return TargetInfoAttr::get(&context, llvm::Triple("x86_64-unknown-linux-gnu"),
                             "", "default", "", layout.takeValue(),
                             llvm::Reloc::Static, 0, indexBits, "", "", "");
}

template <typename T> std::string errorOf(const ErrorOr<T> &result) {
  return result ? std::string("<success>") : std::string(result.getError());
}

/// The text of an error result, or "<success>".
inline std::string errorOf(const ErrorOrSuccess &result) {
  return result ? std::string("<success>") : std::string(result.getError());
}

class MemoryTest : public DialectTestFixture,
                   public ::testing::WithParamInterface<MemoryTarget> {
protected:
  MemoryTest() : target(makeTarget(context, GetParam().layout)), state(target) {
    context.allowUnregisteredDialects();
    mlir::LLVM::LLVMPointerType::attachInterface<PointerModel,
                                                 PointerLayoutModel>(context);
    mlir::FunctionType::attachInterface<FunctionModel>(context);
  }

  uint64_t ptrSize() const { return GetParam().pointerSize; }
  int64_t rangeStart(MemoryKind kind) const {
    return GetParam().rangeStart[static_cast<int>(kind)];
  }

  mlir::Type ptrType(unsigned addressSpace = 0) {
    return mlir::LLVM::LLVMPointerType::get(&context, addressSpace);
  }
  PointerAttr pointer(int64_t address, unsigned addressSpace = 0) {
    return PointerAttr::get(address, ptrType(addressSpace));
  }
  /// A function value: an opaque constant of a builtin function type.
  mlir::TypedAttr function(llvm::StringRef name) {
    auto type = mlir::FunctionType::get(&context, {}, {});
    return mlir::OpaqueAttr::get(mlir::StringAttr::get(&context, "test"), name,
                                 type);
  }

  int64_t heap(uint64_t size, uint64_t alignment = 8) {
    ErrorOr<int64_t> address = state.allocateHeapMemory(size, alignment);
    EXPECT_TRUE(address) << address.getError();
    return address ? *address : 0;
  }
  int64_t stack(uint64_t size, uint64_t alignment = 8) {
    ErrorOr<int64_t> address = state.allocateStackMemory(size, alignment);
    EXPECT_TRUE(address) << address.getError();
    return address ? *address : 0;
  }

  void write(int64_t address, mlir::TypedAttr value) {
    ErrorOrSuccess written = state.writeAttributeToMemory(address, value);
    EXPECT_TRUE(written) << written.getError();
  }
  mlir::TypedAttr read(int64_t address, mlir::Type type) {
    ErrorOr<mlir::TypedAttr> value =
        state.readAttributeFromMemory(address, type);
    EXPECT_TRUE(value) << value.getError();
    return value ? *value : mlir::TypedAttr();
  }
  std::vector<uint8_t> bytesAt(int64_t address, uint64_t size) {
    ErrorOr<const uint8_t *> bytes = state.getReadableMemory(address, size);
    EXPECT_TRUE(bytes) << bytes.getError();
    if (!bytes)
      return {};
    return std::vector<uint8_t>(*bytes, *bytes + size);
  }

  mlir::TypedAttr i64(int64_t value) {
    return mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), value);
  }
  mlir::TypedAttr i32(int64_t value) {
    return mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 32), value);
  }

  /// Every blob of every table: nothing was placed when this stays put.
  size_t blobCount() const {
    return state.heapTable.blobs.size() + state.stackTable.blobs.size() +
           state.constGlobalTable.blobs.size() +
           state.persistentTable.blobs.size();
  }

  TargetInfoAttr target;
  MemoryTestState state;
};

} // namespace Q::Testing

#endif // UNITTESTS_BROX_INTERPRETER_MEMORYTESTSUPPORT_H
