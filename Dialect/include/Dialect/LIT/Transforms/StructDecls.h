//===- StructDecls.h - The structs one LIT lowering has lowered -*- C++ -*-===//
//
// Every struct declaration the LIT lowering turns into a struct generator is
// recorded here under its mangled name, with the field positions the later
// steps address fields by.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_STRUCTDECLS_H
#define DIALECT_LIT_TRANSFORMS_STRUCTDECLS_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace Q::BROX::LIT {

/// One lowered struct.
struct StructDecl {
  using Field = std::pair<mlir::StringAttr, mlir::Type>;

  /// May be null.
  Q::DebugInfo::SourceNameAttr sourceName;
  ParamDeclArrayAttr params;
  /// A boolean constant or a boolean parameter expression.
  mlir::TypedAttr memoryOnly;
  /// The declared minimum alignment, else the index 1.
  mlir::TypedAttr minAlignment;
  mlir::Location loc;
  llvm::SmallVector<Field, 3> fields;
  /// Null until the struct generator is in the module.
  mlir::SymbolRefAttr generator;
  /// All field types have been examined by the recursion check.
  bool visited = false;
  /// The struct meets itself again through a function type below it.
  bool recursiveReference = false;

  explicit StructDecl(mlir::Location loc) : loc(loc) {}

  /// Whether the struct is represented by its only field: never in memory
  /// only, one field and no alignment beyond 1.
  bool isSingleElement() const;
};

/// The struct declaration table of one lowering run.
class StructDecls {
public:
  using Map = llvm::MapVector<mlir::StringAttr, StructDecl>;

  /// Records `decl` under `name` (the name the module's symbol table gave
  /// its generator) and its fields' positions. A second record under one
  /// name is a user error reported at `decl`'s location; the first stays.
  mlir::LogicalResult add(mlir::StringAttr name, StructDecl decl);

  /// The record of `name`; a missing one is an internal error.
  StructDecl &get(mlir::StringAttr name);
  const StructDecl &get(mlir::StringAttr name) const;
  /// The record of `name`, or null.
  StructDecl *lookup(mlir::StringAttr name);
  bool contains(mlir::StringAttr name) const { return decls.contains(name); }

  /// The position of `field` among `structName`'s fields, if it has one.
  std::optional<int32_t> getFieldIndex(mlir::StringAttr structName,
                                       mlir::StringAttr field) const;

  /// In the order the structs were added.
  Map::iterator begin() { return decls.begin(); }
  Map::iterator end() { return decls.end(); }
  Map::const_iterator begin() const { return decls.begin(); }
  Map::const_iterator end() const { return decls.end(); }
  size_t size() const { return decls.size(); }
  bool empty() const { return decls.empty(); }

  /// Empties the table for a new run.
  void clear();

private:
  llvm::DenseMap<std::pair<mlir::StringAttr, mlir::StringAttr>, int32_t>
      fieldIndices;
  Map decls;
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_STRUCTDECLS_H
