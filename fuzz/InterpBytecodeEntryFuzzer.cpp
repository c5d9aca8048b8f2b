//===- InterpBytecodeEntryFuzzer.cpp - interp attribute records -----------===//
//
// One record of the interp dialect's bytecode encoding, read through the
// dialect's interface by a reader over fixed tables of attributes and types.
// The first byte chooses an attribute or a type; the rest is the record.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "TestUtils/TableBytecodeReader.h"

#include "Dialect/Interp/IR/InterpreterDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

#include <vector>

using namespace mlir;
using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  MLIRContext &context = Fuzz::contextWith<InterpreterDialect>();
  Builder b(&context);
  Type i64 = b.getI64Type();
  // What the dialect's records refer to: one attribute of each nested class
  // and attributes of the wrong class.
  auto handle = MemoryHandleAttr::get(
      &context, 8, llvm::ArrayRef<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
  auto blob =
      MemoryBlobAttr::get(handle, MemoryKind::Heap, {{0, 0, 1}}, {4}, 0);
  auto space = MemorySpaceAttr::get(&context, {blob});
  auto symbols = SymbolArrayAttr::get(&context, {b.getI32IntegerAttr(1)});
  auto model = MemoryModelAttr::get(&context, space, symbols, int64_t(0));
  std::vector<Attribute> attributes = {
      handle,          blob,
      space,           symbols,
      model,           b.getI64IntegerAttr(3),
      b.getUnitAttr(), PointerAttr::get(8, i64)};
  std::vector<Type> types = {i64, b.getI32Type(), b.getNoneType()};

  Testing::readEntryFromInput(context.getLoadedDialect<InterpreterDialect>(),
                              llvm::ArrayRef<uint8_t>(data, size),
                              std::move(attributes), std::move(types));
  return 0;
}
