//===- SingletonTypes.h - Parameter types with exactly one value -*- C++
//-*-===//
//
// Origins, origin sets and structs made only of such fields have one value
// each; the LIT lowering drops parameters of these types and substitutes
// the value. Struct references are looked at under the flat names the
// lowering gives structs.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_SINGLETONTYPES_H
#define DIALECT_LIT_TRANSFORMS_SINGLETONTYPES_H

#include "Dialect/LIT/Transforms/StructDecls.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"

#include <utility>

namespace Q::BROX::LIT {

/// `ref` with its nested names joined to its root by "::"; a flat
/// reference as it is.
mlir::SymbolRefAttr flattenSymbolRefAttr(mlir::SymbolRefAttr ref);

/// Answers which types have one value and what it is, with one answer per
/// struct and run.
class SingletonTypeHelper {
public:
  using FieldValues =
      llvm::SmallVector<std::pair<mlir::StringAttr, mlir::TypedAttr>, 2>;

  SingletonTypeHelper(mlir::Operation *module, mlir::SymbolTable &symbolTable,
                      StructDecls &structDecls)
      : module(module), symbolTable(symbolTable), structDecls(structDecls) {}

  bool isSingletonType(mlir::Type type) {
    return static_cast<bool>(getSingletonValue(type));
  }
  /// The only value of `type`, of exactly that type; null when it has more.
  mlir::TypedAttr getSingletonValue(mlir::Type type);

  /// The field values of the struct's only value, or null when it has more
  /// than one value. A struct met again while its own fields are examined
  /// answers null without that answer being kept.
  const FieldValues *lookupStructSingletonFields(mlir::SymbolRefAttr symbol);
  const FieldValues *
  populateStructSingletonFields(mlir::StringAttr name,
                                llvm::ArrayRef<StructDecl::Field> fields);

private:
  mlir::Operation *module;
  mlir::SymbolTable &symbolTable;
  StructDecls &structDecls;
  llvm::DenseMap<mlir::StringAttr, FieldValues> singletonFields;
  llvm::DenseSet<mlir::StringAttr> nonSingleton;
  llvm::DenseSet<mlir::StringAttr> inProgress;
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_SINGLETONTYPES_H
