//===- ParserListener.h - What tools observe of a parse ---------*- C++ -*-===//
//
// Tools look at a parse while it happens: the reference collector of the
// language tooling, code completion at a cursor. The front end calls one
// listener per run as it declares, imports, looks up, references and calls
// things; the shared state's notify functions ask `isInterestedInLoc`
// first. Every `on` operation does nothing unless overridden. The order of
// the operations is part of the interface.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_PARSE_PARSERLISTENER_H
#define BROX_ZARNPARSER_PARSE_PARSERLISTENER_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

namespace Q::BROX::LIT {

class ASTDecl;
class CallOperands;
class ExprNode;

class ParserListener {
public:
  /// Hands out a declaration prepared for inspection: resolved with its
  /// members, computed only when called.
  using DeclGetter = llvm::function_ref<ASTDecl *()>;

  virtual ~ParserListener() = default;

  virtual bool isInterestedInLoc(llvm::SMLoc loc) = 0;
  virtual void onAliasDecl(ASTDecl *decl, llvm::SMLoc loc) {}
  virtual void onArgumentDecl(ASTDecl *decl, llvm::StringRef name,
                              llvm::SMLoc loc) {}
  virtual void onFunctionDecl(ASTDecl *decl, llvm::SMLoc loc) {}
  virtual void onImport(llvm::SMLoc loc) {}
  virtual void onImport(DeclGetter getDecl, llvm::SMLoc loc) {}
  virtual void onMemberLookup(DeclGetter getDecl, llvm::SMLoc loc,
                              bool includeEnclosingScopes) {}
  /// Before each name of `from module import ...`; the getter answers null
  /// when the module cannot be found.
  virtual void onImportedName(DeclGetter getModule, llvm::SMLoc loc) {}
  /// Called whenever a module's text becomes available, without asking
  /// `isInterestedInLoc`.
  virtual void onModuleDecl(ASTDecl *decl, llvm::SMLoc loc) {}
  virtual void onParameterDecl(ASTDecl *decl, llvm::SMLoc loc) {}
  /// One call per component of an import path, with the package or module
  /// that component names.
  virtual void onModuleImport(ASTDecl *decl, llvm::StringRef component,
                              llvm::SMLoc loc) {}
  virtual void onStructDecl(ASTDecl *decl, llvm::SMLoc loc) {}
  virtual void onStructFieldDecl(ASTDecl *decl, llvm::SMLoc loc) {}
  virtual void onTraitDecl(ASTDecl *decl, llvm::SMLoc loc) {}
  virtual void onVariableDecl(ASTDecl *decl, llvm::SMLoc loc) {}
  virtual void onRef(llvm::ArrayRef<ASTDecl *> candidates, llvm::StringRef name,
                     llvm::SMRange range) {}
  virtual void onCall(llvm::ArrayRef<ASTDecl *> candidates, llvm::SMLoc loc,
                      const CallOperands &operands) {}
  virtual void onParameterBinding(llvm::ArrayRef<ASTDecl *> candidates,
                                  llvm::SMLoc loc,
                                  llvm::ArrayRef<ExprNode *> bindings) {}
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_PARSE_PARSERLISTENER_H
