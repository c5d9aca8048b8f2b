//===- BytecodeEntryTable.h - Dialect bytecode entries ----------*- C++ -*-===//
//
// A dialect's attributes (or types) in bytecode are entries: a varint code
// naming the kind, then the kind's fields. One table per dialect and entry
// family replaces a switch over codes and a type switch over classes: a kind
// is listed once, with its code, its class, the reader of its fields and
// their writer, beside the other kinds of its family. The reader finds a
// kind by the code it reads, the writer by the class of the value it writes.
//
//===----------------------------------------------------------------------===//

#ifndef IR_SUPPORT_BYTECODEENTRYTABLE_H
#define IR_SUPPORT_BYTECODEENTRYTABLE_H

#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/Support/TypeID.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Casting.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Q {

/// A kind with an entry. `write` writes the fields only: the table writes
/// the code before them.
template <typename BaseT> struct EntryKind {
  using ReadFn = BaseT (*)(mlir::DialectBytecodeReader &);
  using WriteFn = void (*)(BaseT, mlir::DialectBytecodeWriter &);
  using HasEntryFn = bool (*)(BaseT);

  uint64_t code;
  mlir::TypeID (*typeID)();
  ReadFn read;
  WriteFn write;
  /// Null when every value of the kind has an entry. Otherwise the values it
  /// refuses are left to MLIR's textual form; it is asked before the code is
  /// written, so that a refused value leaves no partial entry behind.
  HasEntryFn hasEntry;
};

/// Attribute for the attribute kinds, Type for the types.
template <typename T>
using EntryBaseOf = std::conditional_t<std::is_base_of_v<mlir::Attribute, T>,
                                       mlir::Attribute, mlir::Type>;

/// The kind of class `T`: `Read` reads the fields and builds the value,
/// `Write(T, writer)` writes them, and `HasEntry(T)`, when given, picks the
/// values that have an entry.
template <typename T, auto Read, auto Write, auto HasEntry = nullptr>
constexpr EntryKind<EntryBaseOf<T>> entryKind(uint64_t code) {
  using BaseT = EntryBaseOf<T>;
  EntryKind<BaseT> kind{code, &mlir::TypeID::get<T>, Read,
                        [](BaseT value, mlir::DialectBytecodeWriter &writer) {
                          Write(llvm::cast<T>(value), writer);
                        },
                        nullptr};
  if constexpr (!std::is_null_pointer_v<decltype(HasEntry)>)
    kind.hasEntry = [](BaseT value) { return HasEntry(llvm::cast<T>(value)); };
  return kind;
}

/// A kind whose entry is its code alone.
template <typename T> void writeNoFields(T, mlir::DialectBytecodeWriter &) {}

/// The kinds of every family, by code for reading and by class for writing.
/// Codes run from 0 to `NumCodes - 1`, each naming one kind. A code that
/// names no kind is reported as `unknownCode` followed by the code.
template <typename BaseT, size_t NumCodes> class EntryTable {
public:
  using Kind = EntryKind<BaseT>;

  EntryTable(llvm::ArrayRef<llvm::ArrayRef<Kind>> families,
             llvm::StringLiteral unknownCode)
      : unknownCode(unknownCode) {
    for (llvm::ArrayRef<Kind> family : families) {
      for (const Kind &kind : family) {
        assert(kind.code < NumCodes && !readers[kind.code] &&
               "a code names one kind, below the table's bound");
        readers[kind.code] = kind.read;
        [[maybe_unused]] bool added =
            byClass.try_emplace(kind.typeID(), &kind).second;
        assert(added && "a class has one code");
      }
    }
    assert(llvm::all_of(readers, [](auto read) { return read; }) &&
           "every code below the bound names a kind");
  }

  /// The code, then the fields of the kind it names.
  BaseT read(mlir::DialectBytecodeReader &reader) const {
    uint64_t code;
    if (mlir::failed(reader.readVarInt(code)))
      return {};
    if (code >= NumCodes || !readers[code]) {
      reader.emitError() << unknownCode << code;
      return {};
    }
    return readers[code](reader);
  }

  /// Fails without writing anything for a value that has no entry.
  mlir::LogicalResult write(BaseT value,
                            mlir::DialectBytecodeWriter &writer) const {
    const Kind *kind = byClass.lookup(value.getTypeID());
    if (!kind || (kind->hasEntry && !kind->hasEntry(value)))
      return mlir::failure();
    writer.writeVarInt(kind->code);
    kind->write(value, writer);
    return mlir::success();
  }

private:
  llvm::StringLiteral unknownCode;
  std::array<typename Kind::ReadFn, NumCodes> readers{};
  llvm::DenseMap<mlir::TypeID, const Kind *> byClass;
};

/// The bytecode of a dialect whose attributes and types are each one table:
/// `Tables::attributes()` and `Tables::types()` give them. Entries are read
/// through `readNestedEntry`, as every dialect's entries are.
template <typename Tables>
class EntryTableBytecodeInterface : public mlir::BytecodeDialectInterface {
public:
  explicit EntryTableBytecodeInterface(mlir::Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  mlir::Attribute
  readAttribute(mlir::DialectBytecodeReader &reader) const override {
    return readNestedEntry(reader, [](mlir::DialectBytecodeReader &reader) {
      return Tables::attributes().read(reader);
    });
  }

  mlir::Type readType(mlir::DialectBytecodeReader &reader) const override {
    return readNestedEntry(reader, [](mlir::DialectBytecodeReader &reader) {
      return Tables::types().read(reader);
    });
  }

  mlir::LogicalResult
  writeAttribute(mlir::Attribute attr,
                 mlir::DialectBytecodeWriter &writer) const override {
    return Tables::attributes().write(attr, writer);
  }

  mlir::LogicalResult
  writeType(mlir::Type type,
            mlir::DialectBytecodeWriter &writer) const override {
    return Tables::types().write(type, writer);
  }
};

} // namespace Q

#endif // IR_SUPPORT_BYTECODEENTRYTABLE_H
