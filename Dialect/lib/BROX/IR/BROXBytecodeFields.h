//===- BROXBytecodeFields.h - Fields of core bytecode entries ---*- C++ -*-===//
//
// What the attribute and type entry readers share. Entries come from stored
// files, so every part is checked before anything is built from it: kinds
// through the reader's typed reads, enumerators and flags here, invariants
// through each class's verifier.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_BROXDIALECT_BROXBYTECODEFIELDS_H
#define BROX_LIB_BROXDIALECT_BROXBYTECODEFIELDS_H

#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace Q::BROX {

/// The entries of the core attributes (BROXAttrsBytecode.cpp) and types
/// (BROXTypesBytecode.cpp); writing fails for a kind without a code.
mlir::Attribute readBROXAttribute(mlir::DialectBytecodeReader &reader);
mlir::LogicalResult writeBROXAttribute(mlir::Attribute attr,
                                       mlir::DialectBytecodeWriter &writer);
mlir::Type readBROXType(mlir::DialectBytecodeReader &reader);
mlir::LogicalResult writeBROXType(mlir::Type type,
                                  mlir::DialectBytecodeWriter &writer);

} // namespace Q::BROX

namespace Q::BROX::bytecode {

/// The stored fields exactly, through the class's verifying constructor
/// when it has a verifier, so that its refusal is reported through the
/// reader; a class without one accepts any parts of the right kinds.
template <typename T, typename... Args>
auto rebuild(mlir::DialectBytecodeReader &reader, Args... args) {
  if constexpr (requires(
                    llvm::function_ref<mlir::InFlightDiagnostic()> emitError) {
                  T::verify(emitError, args...);
                })
    return T::getChecked([&] { return reader.emitError(); },
                         reader.getContext(), args...);
  else
    return T::get(reader.getContext(), args...);
}

/// An enumerator stored as its integer value; `symbolize` answers none for a
/// value the enumeration does not define.
template <typename EnumT, typename IntT, typename SymbolizeFn>
mlir::LogicalResult readEnum(mlir::DialectBytecodeReader &reader, EnumT &value,
                             llvm::StringRef name, SymbolizeFn &&symbolize) {
  uint64_t raw;
  if (mlir::failed(reader.readVarInt(raw)))
    return mlir::failure();
  std::optional<EnumT> known;
  if (raw <= std::numeric_limits<IntT>::max())
    known = symbolize(static_cast<IntT>(raw));
  if (!known)
    return reader.emitError()
           << "invalid '" << name << "' value " << raw
           << "; the bytecode is damaged or from a newer compiler";
  value = *known;
  return mlir::success();
}

/// A bool written with `writeOwnedBool`: one byte, 0 or 1.
inline mlir::LogicalResult readBoolByte(mlir::DialectBytecodeReader &reader,
                                        bool &value) {
  mlir::FailureOr<uint64_t> byte = readFlagByte(reader);
  if (mlir::failed(byte))
    return mlir::failure();
  if (*byte > 1)
    return reader.emitError()
           << "invalid bool byte " << *byte << "; expected 0 or 1";
  value = *byte == 1;
  return mlir::success();
}

} // namespace Q::BROX::bytecode

#endif // BROX_LIB_BROXDIALECT_BROXBYTECODEFIELDS_H
