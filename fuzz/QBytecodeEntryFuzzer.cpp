//===- QBytecodeEntryFuzzer.cpp - Q attribute and type entries ------------===//
//
// One entry of the dialect's bytecode encoding, read through the dialect's
// interface by a reader over fixed tables of attributes, types and strings.
// The first byte chooses an attribute or a type; the rest is the entry.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "TestUtils/TableBytecodeReader.h"

#include "Dialect/Q/IR/QAttrs.h"
#include "Dialect/Q/IR/QDialect.h"
#include "Dialect/Q/IR/QDialectBytecode.h"
#include "Dialect/Q/IR/QTypes.h"
#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/Encoding.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // What the dialect's own entries refer to, and the texts of a target.
  static const std::vector<std::string> strings = {"x86_64-linux-gnu",
                                                   "arch",
                                                   "plugin",
                                                   "+f",
                                                   "e-i64:64",
                                                   "pic",
                                                   "tune",
                                                   "accel",
                                                   "abi",
                                                   ""};
  if (size == 0)
    return 0;
  MLIRContext &context = Fuzz::contextWith<QDialect>();
  Builder b(&context);
  Type i32 = b.getI32Type();
  auto primitives =
      PrimitiveArrayAttr::get(llvm::ArrayRef<uint8_t>{7, 0, 0, 0}, i32);
  std::vector<Attribute> attributes = {
      b.getStringAttr("c"), b.getStringAttr("a"), primitives,
      FlatSymbolRefAttr::get(&context, "f"), b.getI64IntegerAttr(3)};
  std::vector<Type> types = {i32, ArrayType::get(1, i32), b.getIndexType(),
                             b.getF32Type()};

  Testing::readEntryFromInput(context.getLoadedDialect<QDialect>(),
                              llvm::ArrayRef<uint8_t>(data, size),
                              std::move(attributes), std::move(types), strings);
  return 0;
}
