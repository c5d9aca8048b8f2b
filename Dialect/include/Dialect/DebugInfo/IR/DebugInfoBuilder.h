//===- DebugInfoBuilder.h - Attaching debug scopes to new IR ----*- C++ -*-===//
//
// The object through which code that creates IR gives it debug scopes: it
// holds the module's compile unit and the stack of scopes open at the
// current point of emission, and wraps locations so that they carry the
// innermost one.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOBUILDER_H
#define SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOBUILDER_H

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/Region.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::DebugInfo {

class DIBuilder {
public:
  /// Pops the scope it pushed, if any, when it goes out of scope.
  class ScopeGuard {
  public:
    /// A guard that pushed nothing.
    ScopeGuard() = default;
    /// Pushes `scope` on `builder`.
    ScopeGuard(DIBuilder &builder, DIScopeAttr scope);
    ScopeGuard(ScopeGuard &&other) noexcept;
    ScopeGuard &operator=(ScopeGuard &&other) noexcept;
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;
    ~ScopeGuard();

    DIScopeAttr getScope() const { return scope; }

  private:
    DIBuilder *builder = nullptr;
    DIScopeAttr scope;
  };

  explicit DIBuilder(mlir::MLIRContext *context) : context(context) {}

  /// Creates the module's compile unit; once per builder.
  DICompileUnitAttr
  initializeCompileUnit(unsigned sourceLanguage, DIFileAttr file,
                        llvm::StringRef producer, bool isOptimized,
                        EmissionKind emissionKind, NameTableKind nameTableKind);
  DICompileUnitAttr getCompileUnit() const { return compileUnit; }

  /// Opens `scope` (null leaves locations unscoped while it is innermost).
  void pushScope(DIScopeAttr scope);
  /// Closes the innermost scope.
  void popScope();
  /// The innermost open scope; null when none is open.
  DIScopeAttr getCurrentScope() const {
    return scopes.empty() ? DIScopeAttr() : scopes.back();
  }

  /// `location` carried by the innermost scope.
  mlir::Location createScopedLoc(mlir::Location location);
  /// Like `createScopedLoc`, but with full debug information a location
  /// already in some scope of the right function keeps its finer scope.
  mlir::Location createScopedLocIfMismatch(mlir::Location location);

  /// A lexical block in the innermost scope, not pushed; null when the
  /// innermost scope is null.
  DILexicalBlockAttr createNestedLexicalBlock(DIFileAttr file, unsigned line,
                                              unsigned column);
  /// A subprogram in `file`; a definition gets the compile unit.
  DISubprogramAttr
  createSubprogram(SourceNameAttr sourceName, mlir::StringAttr linkageName,
                   DIFileAttr file, unsigned line, unsigned scopeLine,
                   SubprogramFlags subprogramFlags, DISubroutineType type);
  DIFileAttr createFile(llvm::StringRef name, llvm::StringRef directory);
  /// The file of `location`, with an empty directory.
  DIFileAttr createFile(mlir::FileLineColRange location);

  /// Scopes the operations of `region`'s first block in the innermost scope
  /// and every region nested in them in a lexical block at the position of
  /// the operation that owns it.
  mlir::LogicalResult visitLexicalRegion(mlir::Region &region);

private:
  mlir::MLIRContext *context;
  DICompileUnitAttr compileUnit;
  llvm::SmallVector<DIScopeAttr> scopes;
};

} // namespace Q::DebugInfo

#endif // SUPPORT_DEBUGINFODIALECT_IR_DEBUGINFOBUILDER_H
