//===- ZarnParserContext.h - The front end as tools see it ------*- C++ -*-===//
//
// A tool (the interactive session's cell parser, completion, inspection)
// creates one context over a source manager and a parser configuration. The
// context owns the front end's shared state with a root declaration of its
// own, turns paths into module and package declarations without resolving
// their contents, and keeps the chain of REPL expressions parsed in it.
// Everything it creates lives until it is destroyed.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_ZARNPARSERCONTEXT_H
#define BROX_ZARNTOOLING_ZARNPARSERCONTEXT_H

#include "BROX/ZarnTooling/CodeCompletionListener.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "mlir/IR/Types.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBufferRef.h"
#include "llvm/Support/SourceMgr.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Q::BROX {
class CompilationOptions;
} // namespace Q::BROX

namespace Q::BROX::LIT {
class ASTDecl;
class DeclResolver;
class SharedState;
struct ParserConfig;
} // namespace Q::BROX::LIT

namespace Q {

class REPLLocMapper;
class ZarnParserREPLListener;

class ZarnParserContext {
public:
  class Impl;
  using REPLLocMapper = ::Q::REPLLocMapper;
  /// A variable kept across REPL expressions: its name and type.
  using PersistentVariable = std::pair<llvm::StringRef, mlir::Type>;

  /// What a REPL parse made: the module of the wrapper text, always, and
  /// the entry function, null when the parse failed.
  struct ParsedREPLExpr {
    BROX::LIT::ASTDecl *moduleDecl = nullptr;
    BROX::LIT::ASTDecl *entryDecl = nullptr;
  };

  /// `sourceMgr` is not owned and must outlive the context.
  ZarnParserContext(llvm::SourceMgr &sourceMgr,
                    BROX::LIT::ParserConfig &config);
  ZarnParserContext(const ZarnParserContext &) = delete;
  ZarnParserContext &operator=(const ZarnParserContext &) = delete;
  /// Finishes the modules read from precompiled packages before anything
  /// goes; the shared state goes last.
  ~ZarnParserContext();

  llvm::SourceMgr &getSourceMgr() const;
  BROX::LIT::SharedState &getSharedState() const;
  /// The options the shared state was configured with; a context made
  /// without options stops the process here.
  const BROX::CompilationOptions &getCompilationOptions() const;
  /// The declaration the type names, or the null handle.
  ZarnASTDeclRef getDecl(ZarnASTTypeRef type) const;

  /// The directories modules are searched in, in search order; the main
  /// file's directory only when `mainFile` is non-zero.
  std::vector<std::string> getModuleSearchDirectories(unsigned mainFile) const;

  /// The module or package declaration of a ".zarn" file, a precompiled
  /// package or a source package, resolved to its top level only; null
  /// when the path is none of these or cannot be read.
  BROX::LIT::ASTDecl *
  parseFileOrPackageNonRecursive(const std::filesystem::path &path);

  /// Parses the whole text of buffer `bufferId` as the next REPL
  /// expression, after the last one that succeeded, with `persistentVars`
  /// in scope and `entryName` as its entry function.
  ParsedREPLExpr
  parseREPLExpression(ZarnParserREPLListener &listener, unsigned bufferId,
                      llvm::StringRef entryName,
                      llvm::ArrayRef<PersistentVariable> persistentVars);
  /// Parses `exprText`, which lies in buffer `bufferId`, after the REPL
  /// module `context` (none for a first expression). Only a successful
  /// parse joins the chain that later short-form parses continue.
  ParsedREPLExpr
  parseREPLExpression(ZarnParserREPLListener &listener, unsigned bufferId,
                      llvm::StringRef exprText, llvm::StringRef entryName,
                      llvm::ArrayRef<PersistentVariable> persistentVars,
                      ZarnASTDeclRef context, bool forLSP);
  /// What `parseAcceptedREPLDeclarations` made: whether the module was
  /// accepted, and the module, null when the text declares nothing.
  struct REPLDeclarations {
    bool accepted = false;
    BROX::LIT::ASTDecl *moduleDecl = nullptr;
  };
  /// Parses the declarations of `exprText`, an expression a session
  /// accepted already, as the next module of the chain, without its
  /// statements, which a tool's later parses cannot name. The module takes
  /// the chain's one name table over rather than copying it. A rejected
  /// module leaves the chain and its names as they were.
  REPLDeclarations parseAcceptedREPLDeclarations(llvm::StringRef exprText,
                                                 llvm::StringRef bufferName);
  /// Makes the REPL module before the last one the context again; what
  /// the last one made stays, and its locations still map.
  void removeLastREPLExpression();
  /// The location mappings of every REPL expression parsed so far.
  REPLLocMapper &getREPLLocMapper() const;
  /// The REPL module the next expression continues, which sees every
  /// earlier one's declarations; null before the first.
  BROX::LIT::ASTDecl *getLastREPLModule() const;

  /// The candidates at byte `offset` of `buffer`, which is added to
  /// `context`'s source manager; `parse` gets its buffer id and must parse
  /// it with `context`'s shared state. An offset beyond the buffer gives
  /// none. Nothing is reported, and the source manager's handler is put
  /// back afterwards.
  /// The candidates at byte `offset` of `exprText`, a REPL expression not
  /// run yet, after every REPL expression parsed so far, with
  /// `persistentVars` in scope. Names of the generated frame are left out.
  std::vector<BROX::Zarn::CodeCompletionResult>
  codeCompleteREPLExpression(llvm::StringRef exprText, size_t offset,
                             llvm::ArrayRef<PersistentVariable> persistentVars);
  /// The same, in the context the REPL module `contextDecl` was parsed in.
  std::vector<BROX::Zarn::CodeCompletionResult>
  codeCompleteREPLExpression(llvm::StringRef exprText, size_t offset,
                             llvm::ArrayRef<PersistentVariable> persistentVars,
                             ZarnASTDeclRef contextDecl);
  /// The candidates at byte `offset` of `exprText`, parsed after the last
  /// module of this context's own chain, with `persistentVariables` in
  /// scope; for a context that is itself a copy of a session, which needs
  /// no cache of its own. The request's module takes the chain's names
  /// over and gives them back, keeping only its own; it joins no chain.
  std::vector<BROX::Zarn::CodeCompletionResult> codeCompleteNextREPLExpression(
      llvm::StringRef exprText, size_t offset,
      llvm::ArrayRef<PersistentVariable> persistentVars);
  /// Brings the completion cache up to date for `contextDecl`; answers the
  /// name to give the completion buffer.
  llvm::StringRef prepareCompletionCache(ZarnASTDeclRef contextDecl);

  static std::vector<BROX::Zarn::CodeCompletionResult>
  codeCompleteInContext(ZarnParserContext &context,
                        llvm::MemoryBufferRef buffer, size_t offset,
                        llvm::function_ref<void(int)> parse);

private:
  std::unique_ptr<Impl> impl;
};

/// Resolves the declaration tree below `root` breadth first, checking each
/// declaration's doc string; names a scope only makes visible are not
/// walked.
void resolveForLSP(BROX::LIT::DeclResolver &resolver, BROX::LIT::ASTDecl &root);
/// Resolves every declaration the resolver made, also those made while
/// doing so, to its signature (a precompiled non-function to its body);
/// unparsed imports stay as they are.
void resolveSignaturesForLSP(BROX::LIT::DeclResolver &resolver);

namespace detail {

/// Where a module path nested in source packages starts: the outermost
/// package directory and the components below it, outermost first.
struct NestedModulePath {
  std::filesystem::path package;
  std::vector<std::string> components;
};

/// Splits `path`, made absolute first, at the outermost directory for which
/// `isPackage` holds, stepping out while the parent is a package. The walk
/// stops at the file-system root, whose parent is itself.
NestedModulePath splitNestedModulePath(
    std::filesystem::path path,
    llvm::function_ref<bool(const std::filesystem::path &)> isPackage);

/// The name of a source package: its directory's name, or the parent
/// directory's name for a package directory called "src".
std::string getNameForSourcePackage(const std::filesystem::path &path);

/// How many completion parses a completion cache serves before it is made
/// anew: the leading number of `text` (the value of
/// ZARN_REPL_COMPLETION_CACHE_LIMIT) as a 32-bit signed integer; none,
/// zero or a negative number gives 50.
int32_t parseCompletionCacheLimit(const char *text);

} // namespace detail

} // namespace Q

#endif // BROX_ZARNTOOLING_ZARNPARSERCONTEXT_H
