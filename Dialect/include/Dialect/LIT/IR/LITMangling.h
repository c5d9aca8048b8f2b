//===- LITMangling.h - Flat names of nested lit declarations ----*- C++ -*-===//
//
// Lowering moves declarations out of their packages, file modules and type
// declarations into one flat module; the mangled name keeps them unique
// there and says where they came from. The text has no escaping: `demangle`
// reads what `mangle` writes, and nothing stores it outside the module.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITMANGLING_H
#define DIALECT_LIT_IR_LITMANGLING_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace Q::BROX::LIT {

/// A mangled name with its parts, all uniqued in the op's context.
struct MangledSymbol {
  mlir::StringAttr mangledName;
  /// Enclosing packages and file modules, outermost first.
  llvm::SmallVector<mlir::StringAttr> modulePath;
  /// Enclosing struct, trait and extension declarations, outermost first.
  llvm::SmallVector<mlir::StringAttr> declPath;
  /// The symbol name up to its first '(' (a bracketed part stays in).
  mlir::StringAttr name;
  /// The symbol name up to its first '[' or '('.
  mlir::StringAttr baseName;
  /// The declaration's function type; may be null.
  mlir::FunctionType functionType;

  /// The name of `op` from its own name and the scopes around it: every
  /// module path entry, then every declaration path entry, each followed by
  /// "::", then the whole symbol name.
  static MangledSymbol mangle(mlir::SymbolOpInterface op);

  /// Splits `mangled` at every "::" in front of its first '(' or '['. The
  /// flat name cannot tell declarations from modules, so every component
  /// goes to `modulePath`. With `parseFunctionType`, a signature part is
  /// read as a function type, and a type in it that does not parse gives no
  /// value.
  static std::optional<MangledSymbol> demangle(mlir::StringAttr mangled,
                                               bool parseFunctionType);
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITMANGLING_H
