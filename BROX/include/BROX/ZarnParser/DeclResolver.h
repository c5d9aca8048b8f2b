//===- DeclResolver.h - Declaration records and their names -----*- C++ -*-===//
//
// The one creator and owner of the declaration nodes of a run: it makes
// them, enters them in name tables under the rules that decide which
// declarations may share a name, and keeps the maps from symbols to their
// declarations. Bringing declarations to a resolvedness by parsing and
// importing is the business of the resolution steps; until the parser of
// declarations exists, they read module and package bodies only.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_DECLRESOLVER_H
#define BROX_ZARNPARSER_DECLRESOLVER_H

#include "BROX/ZarnParser/ASTDecl.h"

#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <vector>

namespace Q::BROX::LIT {

class DeclResolver {
public:
  explicit DeclResolver(SharedState &state);
  DeclResolver(const DeclResolver &) = delete;
  DeclResolver &operator=(const DeclResolver &) = delete;
  /// Destroys every declaration made, in creation order.
  virtual ~DeclResolver();

  SharedState &getState() const { return state; }

  ASTDecl *createUnlistedDecl(DeclValue value, llvm::SMLoc loc, ASTDecl *parent,
                              const LexerCursor &begin, const LexerCursor &end,
                              int64_t indentation);
  ASTDecl *addDecl(DeclValue value, llvm::SMLoc loc, mlir::StringAttr name,
                   ASTDecl *parent, const LexerCursor &begin,
                   const LexerCursor &end, int64_t indentation);
  ASTDecl *addBytecodeDecl(mlir::Operation *op, mlir::StringAttr name,
                           ASTDecl *parent, DeclResolvedness level);
  ASTDecl *addFullyResolvedDecl(DeclValue value, mlir::StringAttr name,
                                llvm::SMLoc loc, ASTDecl *parent);
  ASTDecl *addFullyResolvedDecl(DeclValue value, llvm::StringRef name,
                                llvm::SMLoc loc, ASTDecl *parent);
  ASTDecl *addErroneousDecl(llvm::StringRef name, llvm::SMLoc loc,
                            ASTDecl *parent, bool unlisted);

  /// Enters `decl` under `name` in its parent's table, or reports why the
  /// name is taken and marks both sides erroneous.
  void attachDeclToParentNameTable(ASTDecl *decl, mlir::StringAttr name);
  /// Enters `decl` under one more name in its parent's scope, unchecked.
  void aliasDeclInParent(ASTDecl *decl, mlir::StringAttr name);
  /// Makes `decls` visible under `name` in `scope`; a declaration already
  /// listed there is not listed twice.
  void aliasDecls(llvm::ArrayRef<ASTDecl *> decls, mlir::StringAttr name,
                  llvm::SMLoc loc, ASTDecl *scope);
  /// Gives a symbol declaration a unique name in its symbol table and maps
  /// its symbol to it.
  void registerDeclSymbol(ASTDecl *decl);

  /// Gives a function a unique name in its parent's symbol table and maps
  /// its symbol to `decl`.
  void finalizeFuncSignature(FnOp fn, ASTDecl *decl);

  ASTDecl *getDeclForTypeSymbol(mlir::SymbolRefAttr symbol) const;
  ASTDecl *getDeclForTypeSymbolIfExists(mlir::SymbolRefAttr symbol) const;
  ASTDecl *getDeclForFuncSymbol(mlir::SymbolRefAttr symbol) const;
  void setDeclForFuncSymbol(mlir::SymbolRefAttr symbol, ASTDecl *decl);

  /// Every declaration made, oldest first.
  llvm::ArrayRef<ASTDecl *> getAllDecls() const { return allDecls; }

  /// Brings `decl` to `level`; false after a reported failure.
  virtual bool resolve(ASTDecl *decl, DeclResolvedness level, llvm::SMLoc loc);
  /// The declaration of a package's `__init__` module, null when it has
  /// none; failure after a report.
  virtual mlir::FailureOr<ASTDecl *> bodyResolvePackageInit(ASTDecl *package,
                                                            llvm::SMLoc loc);
  /// Brings the names of `import`'s module into `scope`.
  virtual mlir::LogicalResult
  importWildcardDeclsFromModule(ASTDecl *scope,
                                const UnresolvedWildcardImport &import);
  /// Imports every pending wildcard import of `scope`, newest first; false
  /// when one fails.
  bool resolveAllWildcardImports(ASTDecl *scope);
  /// Carries out the import that a `lit.unresolved_import` declaration
  /// stands for.
  virtual mlir::LogicalResult resolveSignature(ASTDecl *importDecl,
                                               bool import);

  /// Resolves everything reachable from `root`: its body, then breadth
  /// first the declarations it owns and a package's modules. With
  /// `eraseUnreferenced`, the operations of declarations whose text nothing
  /// read go.
  void resolveAllReferencedFrom(ASTDecl *root, bool eraseUnreferenced);
  /// Emits a `lit.import` of `path` at `builder` and a resolved declaration
  /// for it under `parent`, listed under `alias` when one is given.
  ASTDecl *createImportOp(ASTDecl *parent, mlir::OpBuilder &builder,
                          mlir::StringAttr alias, ImportPathAttr path,
                          mlir::Location location);

  bool isAlreadyProcessing(const ASTDecl *decl) const {
    return processing.contains(decl);
  }
  /// The declarations whose resolution is under way, innermost last.
  llvm::ArrayRef<ASTDecl *> getResolutionStack() const {
    return resolutionStack;
  }
  ASTDecl *getDiagnosticDeclContext() const { return diagnosticDeclContext; }

  /// Makes a declaration the context of diagnostics for its lifetime.
  class DiagnosticDeclContextChanger {
  public:
    explicit DiagnosticDeclContextChanger(ASTDecl *decl);
    ~DiagnosticDeclContextChanger();
    DiagnosticDeclContextChanger(const DiagnosticDeclContextChanger &) = delete;
    DiagnosticDeclContextChanger &
    operator=(const DiagnosticDeclContextChanger &) = delete;

  private:
    DeclResolver *resolver = nullptr;
    ASTDecl *previous = nullptr;
  };

protected:
  /// Marks `decl` as being resolved while the guard lives.
  class ProcessingScope {
  public:
    ProcessingScope(DeclResolver &resolver, ASTDecl *decl);
    ~ProcessingScope();
    ProcessingScope(const ProcessingScope &) = delete;
    ProcessingScope &operator=(const ProcessingScope &) = delete;

  private:
    DeclResolver &resolver;
    ASTDecl *decl;
  };

private:
  // The steps of `resolve` below a declaration's level; the least form.
  bool resolveFurther(ASTDecl *decl, DeclResolvedness level, llvm::SMLoc loc);
  void reportRecursion(ASTDecl *decl, llvm::SMLoc loc);
  mlir::LogicalResult resolveFromBytecode(ASTDecl *decl, DeclResolvedness level,
                                          llvm::SMLoc loc);
  /// False when the statement suite stopped.
  bool resolveModuleBody(ASTDecl *decl, llvm::SMLoc loc);
  mlir::LogicalResult resolvePackageBody(ASTDecl *decl);
  void eraseUnreadDecls();

  SharedState &state;
  llvm::DenseMap<mlir::SymbolRefAttr, ASTDecl *> declForTypeSymbol;
  llvm::DenseMap<mlir::SymbolRefAttr, ASTDecl *> declForFuncSymbol;
  std::vector<ASTDecl *> allDecls;
  llvm::SmallPtrSet<const ASTDecl *, 8> processing;
  llvm::SmallVector<ASTDecl *, 8> resolutionStack;
  ASTDecl *diagnosticDeclContext = nullptr;
};

/// The traits of `symbols` that no other listed trait implies; defined with
/// the other operations on trait compositions (Traits.h).
llvm::SmallVector<TraitSymbolAttr, 4>
reduceTraitCompositionSymbols(SharedState &state,
                              llvm::ArrayRef<TraitSymbolAttr> symbols);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_DECLRESOLVER_H
