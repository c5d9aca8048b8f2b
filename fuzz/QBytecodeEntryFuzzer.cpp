//===- QBytecodeEntryFuzzer.cpp - Q attribute and type entries ------------===//
//
// One entry of the dialect's bytecode encoding, read through the dialect's
// interface by a reader over fixed tables of attributes, types and strings.
// The first byte chooses an attribute or a type; the rest is the entry.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Support/MLIR/BytecodeReading.h"
#include "Support/QDialect/QAttrs.h"
#include "Support/QDialect/QDialect.h"
#include "Support/QDialect/QDialectBytecode.h"
#include "Support/QDialect/QTypes.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/Bytecode/Encoding.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;

namespace {

/// References are indices into the tables; strings too.
class TableReader : public DialectBytecodeReader {
public:
  TableReader(MLIRContext *context, llvm::ArrayRef<uint8_t> bytes,
              llvm::ArrayRef<Attribute> attributes, llvm::ArrayRef<Type> types,
              llvm::ArrayRef<std::string> strings)
      : context(context), cursor(bytes), attributes(attributes), types(types),
        strings(strings) {}

  InFlightDiagnostic emitError(const Twine &msg) const override {
    return mlir::emitError(UnknownLoc::get(context), msg);
  }
  FailureOr<const DialectVersion *>
  getDialectVersion(StringRef) const override {
    return failure();
  }
  MLIRContext *getContext() const override { return context; }
  uint64_t getBytecodeVersion() const override {
    return bytecode::BytecodeVersion::kVersion;
  }

  LogicalResult readAttribute(Attribute &result) override {
    return readReference(attributes, result);
  }
  LogicalResult readOptionalAttribute(Attribute &result) override {
    uint64_t index;
    if (failed(readVarInt(index)))
      return failure();
    if (index == 0) {
      result = {};
      return success();
    }
    if (index > attributes.size())
      return emitError("invalid attribute index");
    result = attributes[index - 1];
    return success();
  }
  LogicalResult readType(Type &result) override {
    return readReference(types, result);
  }
  LogicalResult readVarInt(uint64_t &result) override {
    if (!cursor.readVarInt(result))
      return emitError("unexpected end of data");
    return success();
  }
  LogicalResult readSignedVarInt(int64_t &result) override {
    uint64_t raw;
    if (failed(readVarInt(raw)))
      return failure();
    result = int64_t(raw >> 1) ^ -int64_t(raw & 1);
    return success();
  }
  FailureOr<APInt> readAPIntWithKnownWidth(unsigned bitWidth) override {
    uint8_t byte;
    if (bitWidth > 8 || !cursor.readByte(byte))
      return emitError("unexpected end of data");
    return APInt(bitWidth, byte, /*isSigned=*/false, /*implicitTrunc=*/true);
  }
  FailureOr<APFloat>
  readAPFloatWithKnownSemantics(const llvm::fltSemantics &) override {
    return emitError("no floats");
  }
  LogicalResult readString(StringRef &result) override {
    uint64_t index;
    if (failed(readVarInt(index)))
      return failure();
    if (index >= strings.size())
      return emitError("invalid string index");
    result = strings[index];
    return success();
  }
  LogicalResult readBlob(ArrayRef<char> &result) override {
    uint64_t size;
    llvm::ArrayRef<uint8_t> bytes;
    if (failed(readVarInt(size)) || !cursor.readBytes(size, bytes))
      return emitError("unexpected end of data");
    result = {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
    return success();
  }
  LogicalResult readBool(bool &result) override {
    uint8_t byte;
    if (!cursor.readByte(byte))
      return emitError("unexpected end of data");
    result = byte != 0;
    return success();
  }
  FailureOr<AsmDialectResourceHandle> readResourceHandle() override {
    return emitError("no resources");
  }

private:
  template <typename T>
  LogicalResult readReference(llvm::ArrayRef<T> table, T &result) {
    uint64_t index;
    if (failed(readVarInt(index)))
      return failure();
    if (index >= table.size())
      return emitError("invalid index");
    result = table[index];
    return success();
  }

  MLIRContext *context;
  BytecodeCursor cursor;
  llvm::ArrayRef<Attribute> attributes;
  llvm::ArrayRef<Type> types;
  llvm::ArrayRef<std::string> strings;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(
      [](MLIRContext &context) { context.loadDialect<QDialect>(); });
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
  MLIRContext &context = contexts.get();
  Builder b(&context);
  Type i32 = b.getI32Type();
  auto primitives =
      PrimitiveArrayAttr::get(llvm::ArrayRef<uint8_t>{7, 0, 0, 0}, i32);
  std::vector<Attribute> attributes = {
      b.getStringAttr("c"), b.getStringAttr("a"), primitives,
      FlatSymbolRefAttr::get(&context, "f"), b.getI64IntegerAttr(3)};
  std::vector<Type> types = {i32, ArrayType::get(1, i32), b.getIndexType(),
                             b.getF32Type()};

  const auto *interface =
      context.getLoadedDialect<QDialect>()
          ->getRegisteredInterface<BytecodeDialectInterface>();
  TableReader reader(&context, llvm::ArrayRef<uint8_t>(data + 1, size - 1),
                     attributes, types, strings);
  if (data[0] & 1)
    (void)interface->readType(reader);
  else
    (void)interface->readAttribute(reader);
  return 0;
}
