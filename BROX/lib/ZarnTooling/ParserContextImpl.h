//===- ParserContextImpl.h - The state behind a parser context --*- C++ -*-===//
//
// Private to the tooling library: the parts of a parser context that its
// path, REPL and completion code share.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ZARNTOOLING_PARSERCONTEXTIMPL_H
#define BROX_LIB_ZARNTOOLING_PARSERCONTEXTIMPL_H

#include "BROX/ZarnTooling/ModuleChain.h"
#include "BROX/ZarnTooling/REPLLocMapper.h"
#include "BROX/ZarnTooling/TypeMetadata.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "IR/Support/EraseNest.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/MemoryBuffer.h"

#include <memory>
#include <utility>

namespace Q {

/// A private context in which the declarations of earlier REPL
/// expressions are parsed once more, so that completion can parse after
/// them without touching the session's own context.
struct CompletionCache {
  CompletionCache(llvm::SourceMgr &sessionSourceMgr, mlir::MLIRContext *context,
                  const BROX::CompilationOptions &options);
  ~CompletionCache();

  llvm::SourceMgr sourceMgr;
  BROX::LIT::ParserConfig config;
  std::unique_ptr<ZarnParserContext> parserContext;
  BROX::LIT::ASTDecl *lastModuleDecl = nullptr;
  /// The session's modules rebuilt here, oldest first, and what each became
  /// here; a chain that stops matching them is rebuilt from the first
  /// difference.
  llvm::SmallVector<BROX::LIT::ASTDecl *, 6> sessionModules;
  llvm::SmallVector<BROX::LIT::ASTDecl *, 6> cachedModules;
  ZarnASTDeclRef contextDecl;
  uint64_t completionCount = 0;
  /// How `lastModuleDecl` came by the chain's one name table: each module
  /// rebuilt here takes it over from the one before rather than copying it,
  /// which would cost every module of the chain all the earlier names.
  AdoptedNames chainNames;
};

class ZarnParserContext::Impl {
public:
  Impl(llvm::SourceMgr &sourceMgr, BROX::LIT::ParserConfig &config);

  llvm::SourceMgr &sourceMgr;
  // Members go in reverse order: the REPL records, the location mapper,
  // then the root module, then the shared state that owns every
  // declaration.
  BROX::LIT::SharedState state;
  /// The documentation paths of the types resolved in this context.
  BROX::TypeExtractionUtils::PathCacheScope pathCache{state};
  BROX::LIT::ASTDecl *rootDecl = nullptr;
  /// Erased innermost first: a file's functions are built into it, and an
  /// elif chain nests as deep as it has arms.
  OwningNestRef<mlir::ModuleOp> rootModule;
  REPLLocMapper replLocMapper;
  /// For each REPL module, the module it was parsed after.
  llvm::MapVector<BROX::LIT::ASTDecl *, BROX::LIT::ASTDecl *> replModuleParents;
  /// The successfully parsed REPL modules, most recent last.
  llvm::SmallVector<BROX::LIT::ASTDecl *, 6> replModuleDecls;
  /// The entry name each REPL module was parsed with; it is not carried
  /// into later modules.
  llvm::DenseMap<BROX::LIT::ASTDecl *, mlir::StringAttr> replEntryNames;
  /// The markdown of files and packages offered at the first component of
  /// an import path, by path; reading one costs a parse of its own.
  llvm::StringMap<std::string> importDocumentation;
  /// How the last module of the chain came by the chain's one name table,
  /// when `parseAcceptedREPLDeclarations` made it.
  AdoptedNames declarationNames;
  /// The modules `parseAcceptedREPLDeclarations` made: the cells whose
  /// extensions a later cell's may replace.
  llvm::SmallPtrSet<BROX::LIT::ASTDecl *, 16> declarationModules;
  /// How the last module of the chain took the names over from the
  /// declarations before it, when an expression parsed after them is last:
  /// it gives them back once it is removed.
  AdoptedNames expressionNames;
  /// How the chain's last module came by the names it holds, for a module
  /// that takes them over; none before the first.
  AdoptedNames getChainRecord() const;
  /// Made by the first completion request; it goes before everything else
  /// of the context.
  std::unique_ptr<CompletionCache> completionCache;
};

/// Builds the module of a REPL wrapper buffer named `moduleName`, gives it
/// the type aliases of `persistentVars`, makes the names of `context` (the
/// REPL module parsed before, or null) visible in it and resolves it: for
/// language-server use breadth first, else everything it reaches. With
/// `chainNames`, the record of how `context` came by its names (or of no
/// module for the first of a chain), the module takes the names over from
/// `context` instead, and `chainNames` becomes its own record.
BROX::LIT::ASTDecl *buildAndResolveREPLModule(
    const llvm::MemoryBuffer &buffer, llvm::StringRef moduleName,
    BROX::LIT::SharedState &state, ZarnASTDeclRef context, bool forLSP,
    llvm::ArrayRef<std::pair<llvm::StringRef, mlir::Type>> persistentVars,
    mlir::StringAttr contextEntryName, AdoptedNames *chainNames = nullptr);

} // namespace Q

#endif // BROX_LIB_ZARNTOOLING_PARSERCONTEXTIMPL_H
