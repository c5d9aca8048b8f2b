//===- DeclResolver.h - Declaration records and their names -----*- C++ -*-===//
//
// The one creator and owner of the declaration nodes of a run: it makes
// them, enters them in name tables under the rules that decide which
// declarations may share a name, and keeps the maps from symbols to their
// declarations. It also drives resolution: it brings a declaration on
// demand to its signature or its body through the step of its kind,
// breaks cycles of requests, and carries out imports.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_RESOLVE_DECLRESOLVER_H
#define BROX_ZARNPARSER_RESOLVE_DECLRESOLVER_H

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Closures/Captures.h"

#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/SourceMgr.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Q::BROX {
class ConformanceOp;
} // namespace Q::BROX

namespace Q::BROX::LIT {

class KeptReachability;

class DeclResolver {
public:
  /// The declarations whose resolution is under way, with the use that
  /// asked for each, in the order the requests began.
  class CurrentProcessingSet {
  public:
    /// False, and nothing changes, when `decl` is in the set already.
    bool insert(ASTDecl *decl, llvm::SMLoc loc);
    /// Removes the declaration pushed last.
    void pop();
    bool contains(const ASTDecl *decl) const { return uses.contains(decl); }
    /// The use that started resolving `decl`; `decl` must be in the set.
    llvm::SMLoc getUse(const ASTDecl *decl) const;
    /// Innermost last.
    llvm::ArrayRef<ASTDecl *> getStack() const { return stack; }

  private:
    llvm::DenseMap<const ASTDecl *, llvm::SMLoc> uses;
    llvm::SmallVector<ASTDecl *, 8> stack;
  };

  explicit DeclResolver(SharedState &state);
  DeclResolver(const DeclResolver &) = delete;
  DeclResolver &operator=(const DeclResolver &) = delete;
  /// Destroys every declaration made, in creation order.
  virtual ~DeclResolver();

  SharedState &getState() const { return state; }

  //===--------------------------------------------------------------------===//
  // Records
  //===--------------------------------------------------------------------===//

  ASTDecl *createUnlistedDecl(DeclValue value, llvm::SMLoc loc, ASTDecl *parent,
                              const LexerCursor &begin, const LexerCursor &end,
                              int64_t indentation);
  ASTDecl *createUnlistedDecl(mlir::Operation *op, llvm::SMLoc loc,
                              ASTDecl *parent, const LexerCursor &begin,
                              const LexerCursor &end, int64_t indentation) {
    return createUnlistedDecl(DeclValue(op), loc, parent, begin, end,
                              indentation);
  }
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

  /// Every declaration made, oldest first.
  llvm::ArrayRef<ASTDecl *> getAllDecls() const { return allDecls; }

  //===--------------------------------------------------------------------===//
  // Name tables
  //===--------------------------------------------------------------------===//

  /// Enters `decl` under `name` in its parent's table, or reports why the
  /// name is taken and marks both sides erroneous.
  void attachDeclToParentNameTable(ASTDecl *decl, mlir::StringAttr name);
  /// Enters `decl` under one more name in its parent's scope, unchecked.
  void aliasDeclInParent(ASTDecl *decl, mlir::StringAttr name);
  /// Lists `member` under `name` in the composition's own table, unchecked.
  void attachDeclToTraitCompositionDecl(ASTDecl *composition, ASTDecl *member,
                                        mlir::StringAttr name);
  /// Gives a symbol declaration a unique name in its symbol table and maps
  /// its symbol to it.
  void registerDeclSymbol(ASTDecl *decl);

  /// Makes existing declarations visible under `name` in `scope` without
  /// moving them; `aliasDecls` reports a conflict, `tryAliasDecls` does not.
  mlir::LogicalResult aliasDecls(llvm::ArrayRef<ASTDecl *> decls,
                                 mlir::StringAttr name, llvm::SMLoc loc,
                                 ASTDecl *scope);
  mlir::LogicalResult tryAliasDecls(llvm::ArrayRef<ASTDecl *> decls,
                                    mlir::StringAttr name, llvm::SMLoc loc,
                                    ASTDecl *scope);
  /// The aliasing both forms share; with `importPath`, the binding of what
  /// the import of `importDeclName` from that module found, which replaces
  /// its placeholder. `mergeSingleNamespace` lets structs, extensions and
  /// imports join a name the scope lists already.
  mlir::LogicalResult aliasDeclsImpl(llvm::ArrayRef<ASTDecl *> decls,
                                     mlir::StringAttr name, llvm::SMLoc loc,
                                     ASTDecl *scope, bool report,
                                     ImportPathAttr importPath,
                                     mlir::StringAttr importDeclName,
                                     bool mergeSingleNamespace);
  /// Whether the overload `added` may not join a set that holds `listed`:
  /// the argument types the caller writes and the parameter types are the
  /// same. Anything but two functions, or a listed function whose signature
  /// fails, blocks the overload.
  bool haveSameSignature(ASTDecl *added, ASTDecl *listed, llvm::SMLoc loc);
  /// True when what an import brings may join what the scope lists.
  bool checkImportNamingConflict(llvm::ArrayRef<ASTDecl *> newDecls,
                                 llvm::ArrayRef<ASTDecl *> existing,
                                 mlir::StringAttr name, llvm::SMLoc loc,
                                 bool report);

  //===--------------------------------------------------------------------===//
  // Symbols and traits
  //===--------------------------------------------------------------------===//

  /// Gives a function a unique name in its parent's symbol table and maps
  /// its symbol to `decl`; answers the operation that held the name before.
  mlir::Operation *finalizeFuncSignature(FnOp fn, ASTDecl *decl);

  ASTDecl *getDeclForTypeSymbol(mlir::SymbolRefAttr symbol) const;
  ASTDecl *getDeclForTypeSymbolIfExists(mlir::SymbolRefAttr symbol) const;
  ASTDecl *getDeclForFuncSymbol(mlir::SymbolRefAttr symbol) const;
  void setDeclForFuncSymbol(mlir::SymbolRefAttr symbol, ASTDecl *decl);

  /// The canonical form of `trait`, computed once per trait type.
  TraitType getCanonicalTrait(TraitType trait);
  /// The canonical trait of `symbols` (rewritten in place into canonical
  /// order) and their constraints.
  TraitType getCanonicalTrait(
      llvm::SmallVectorImpl<TraitSymbolAttr> &symbols,
      llvm::DenseMap<TraitSymbolAttr, ConstraintAttr> &constraints);
  /// The declaration of a trait, or the one made for a composition of
  /// traits on first request; never null. A composition must be canonical.
  ASTDecl *getTraitDecl(TraitType trait);

  /// Where each exported symbol name was exported.
  llvm::StringMap<llvm::SMLoc> &getExportRegistry() { return exports; }

  //===--------------------------------------------------------------------===//
  // Resolution
  //===--------------------------------------------------------------------===//

  /// Brings `decl` to `level` for the use at `loc`; false when the
  /// declaration is erroneous afterwards.
  virtual bool resolve(ASTDecl *decl, DeclResolvedness level, llvm::SMLoc loc);
  /// Resolves `decl` and everything declared inside it, breadth first.
  void resolveAllWithin(ASTDecl *decl);
  /// Resolves the bodies of the declarations whose signatures something
  /// needed, until no more are needed. With `root`, a function or
  /// conformance declared outside it gets its body only once what `root`
  /// or the root of an earlier walk reaches uses it.
  void resolveReferencedDecls(ASTDecl *root = nullptr);
  /// Resolves everything reachable from `root`: its body, then breadth
  /// first the declarations it owns and a package's modules, then what
  /// their signatures need and the bodies of the imported functions and
  /// conformances they reach. With `eraseUnreferenced`, the operations of
  /// declarations whose text nothing read go.
  void resolveAllReferencedFrom(ASTDecl *root, bool eraseUnreferenced);
  /// Forgets what earlier walks reached: the next one goes through all its
  /// root reaches, as the first did.
  void forgetReachedDecls();
  /// How many operations the walks of what roots reach went through so
  /// far.
  size_t getReachWalkCount() const;
  /// How many symbols the tables rebuilt for the walks' lookups listed.
  size_t getReachRebuiltSymbolCount() const;
  /// Lets go of `op` and what it holds, which are about to be erased.
  void forgetOperation(mlir::Operation *op);
  /// Lets go of the module `module`, whose operation is about to be erased,
  /// and of every declaration inside it, in every list, walk and record of
  /// failures at once: each of them points into the module. Returns those
  /// declarations, the module's own included, for their owner to release.
  std::vector<ASTDecl *> forgetModule(ASTDecl *module);
  /// Releases what `decls`, forgotten by `forgetModule` and named nowhere
  /// any more, hold, and gives their storage to the declarations made next:
  /// a session's cells that leave nothing named reuse it instead of growing
  /// the state's allocator.
  void reuseStorageOf(llvm::ArrayRef<ASTDecl *> decls);

  //===--------------------------------------------------------------------===//
  // Failures kept from run to run
  //===--------------------------------------------------------------------===//

  /// For a resolver whose runs follow one another in one state (the cells
  /// of an interactive session). A declaration whose step reported an error
  /// stays as the step left it: resolved, erroneous, or with the failing
  /// statement left out. Within the run its error was reported and nothing
  /// is compiled; a later run meets it resolved and would report nothing.
  /// So what each failing step reported is kept, and told again to every
  /// later run that uses the declaration.
  void keepFailuresAcrossRuns() { keepingFailures = true; }
  /// Begins a run: what failed so far belongs to earlier runs.
  void beginRun() {
    ++runNumber;
    retoldInRun.clear();
    retoldDiagnostics.clear();
    changedFilesTold.clear();
  }
  /// Tells again, once per run, what the steps of `decl` reported when
  /// they failed in an earlier run; whether one did. A module file that
  /// changed on disk since the state read it is said to be kept as read.
  bool retellEarlierFailure(ASTDecl *decl);
  /// Whether a step of `decl` failed in an earlier run.
  bool failedInEarlierRun(const ASTDecl *decl) const {
    auto found = failures.find(decl);
    return found != failures.end() && found->second.run < runNumber;
  }
  /// Every declaration whose step failed, in the order of the failures.
  llvm::ArrayRef<ASTDecl *> getFailedDecls() const { return failedDecls; }

  //===--------------------------------------------------------------------===//
  // Function, module and package steps
  //===--------------------------------------------------------------------===//

  /// Reads a `def` head from its decorators to the ':' after it, type-checks
  /// it and completes `fn`: its signature, symbol and decorators; a nested
  /// function also gets its body and captures here. Failure after a report.
  mlir::LogicalResult resolveSignature(FnOp fn, Lexer &lexer, ASTDecl &decl);
  /// Emits the body of `fn`, whose signature is resolved, from where its
  /// signature parse stopped. Failure when the statement suite stopped or a
  /// declaration-only function has a body it must not have.
  mlir::ParseResult resolveBody(FnOp fn, Lexer &lexer, ASTDecl &decl);
  /// Builds the body of a function the compiler made rather than parsed.
  mlir::LogicalResult resolveSyntheticBody(FnOp fn, ASTDecl &decl);
  /// Reads the top-level statements of a source file.
  mlir::ParseResult resolveBody(FileModuleOp module, Lexer &lexer,
                                ASTDecl &decl);
  /// Imports a source package's `__init__` module and registers the
  /// package's children.
  mlir::LogicalResult resolveBody(PackageOp package, ASTDecl &decl);

  // Struct declarations
  /// Reads a `struct` head from its decorators to the ':' and records the
  /// struct's parameters, signature, traits and passing convention.
  mlir::LogicalResult resolveSignature(StructDeclOp op, Lexer &lexer,
                                       ASTDecl &decl);
  /// Reads a stored field's name and type and applies its decorators.
  mlir::LogicalResult resolveSignature(StructFieldOp op, Lexer &lexer,
                                       ASTDecl &decl);
  /// Rejects a field whose type holds the any origin unless the field
  /// allows it; reads no text.
  mlir::LogicalResult resolveBody(StructFieldOp op, Lexer &lexer,
                                  ASTDecl &decl);
  /// Reads a struct's members, completes its life-cycle members and
  /// records one conformance per trait it conforms to.
  mlir::LogicalResult resolveBody(StructDeclOp op, Lexer &lexer, ASTDecl &decl);
  /// The struct's `__init__` of special kind `kind` whose signature
  /// resolves, if any.
  FnOp lookupSpecialInit(ASTDecl &structDecl, SpecialFunctionKind kind);
  // Extensions and conformances
  /// Finds the extended struct and reads the extension's conformance list.
  mlir::LogicalResult resolveSignature(ExtensionDeclOp op, Lexer &lexer,
                                       ASTDecl &decl);
  /// Reads the extension's members with the struct's parameters visible and
  /// records the conformances it adds.
  mlir::ParseResult resolveBody(ExtensionDeclOp op, Lexer &lexer,
                                ASTDecl &decl);
  /// Verifies the conformance and builds its witnesses.
  mlir::ParseResult resolveBody(Q::BROX::ConformanceOp op, ASTDecl &decl);
  // Trait declarations
  /// Reads a trait head and gives the trait its refinements, canonical
  /// trait, `_Self` parameter, signature, convention and destruction message.
  mlir::LogicalResult resolveSignature(TraitDeclOp op, Lexer &lexer,
                                       ASTDecl &decl);
  /// Declares `op`'s `_Self` parameter, its signature, canonical trait (of
  /// `refined` and the trait itself) and immediate parents; false when no
  /// signature can be formed.
  bool addSelfTypeToTrait(TraitDeclOp op, ASTDecl &decl,
                          llvm::SmallVector<TraitSymbolAttr, 6> &refined,
                          llvm::DenseSet<TraitSymbolAttr> &directParents);
  /// Reads the members of a trait whose signature is resolved.
  mlir::ParseResult resolveBody(TraitDeclOp op, Lexer &lexer, ASTDecl &decl);
  /// Makes the methods and aliases of every ancestor visible in the trait's
  /// scope, and relates its own aliases to those they override.
  void addParentDeclsToTrait(TraitDeclOp op, ASTDecl &decl);
  /// Completes a method record without text: an inherited method becomes a
  /// bodyless copy in the refining trait, with its `Self` seen through the
  /// ancestor, or is disabled when the trait redeclares it; a trait's
  /// default placed in a struct resolves the struct's conformance.
  mlir::LogicalResult resolveSyntheticSignature(FnOp op, ASTDecl &decl);
  /// A trait composition's signature is its trait type: nothing to do.
  mlir::LogicalResult resolveSignature(TraitType trait, ASTDecl &decl);
  /// Gathers the members of every trait of the composition in one scope.
  /// The record is nowhere in the source, so what goes wrong is reported at
  /// `loc`, the use that needs its members.
  mlir::LogicalResult resolveBody(TraitType trait, ASTDecl &decl,
                                  llvm::SMLoc loc);
  // Alias declarations
  /// Reads a written compile-time alias from its decorators to the end of
  /// its initializer and completes `alias`: its type and value, a generator
  /// over its parameters when it has any. Failure after a report.
  mlir::LogicalResult resolveSignature(AliasDeclOp alias, Lexer &lexer,
                                       ASTDecl &decl);
  /// Records the body level; all the work of an alias is in its signature.
  mlir::LogicalResult resolveBody(AliasDeclOp alias, Lexer &lexer,
                                  ASTDecl &decl);
  /// Completes an alias the compiler made: a struct's triviality alias gets
  /// its computed value, a trait's default or inherited alias its copy.
  /// Brings the declaration to its body on success.
  mlir::LogicalResult resolveSyntheticSignature(AliasDeclOp alias,
                                                ASTDecl &decl);

  bool isAlreadyProcessing(const ASTDecl *decl) const {
    return processing.contains(decl);
  }
  const CurrentProcessingSet &getProcessingSet() const { return processing; }
  /// The declarations whose resolution is under way, innermost last.
  llvm::ArrayRef<ASTDecl *> getResolutionStack() const {
    return processing.getStack();
  }

  //===--------------------------------------------------------------------===//
  // Imports
  //===--------------------------------------------------------------------===//

  /// Carries out the import that a `lit.unresolved_import` declaration
  /// stands for; with `resolveAllFound`, every declaration found gets its
  /// signature.
  virtual mlir::LogicalResult resolveSignature(ASTDecl *importDecl,
                                               bool resolveAllFound);
  /// Binds `declName` of the module `modulePath` names under `importName`
  /// in `scope`, with the module's extensions.
  mlir::LogicalResult
  importDeclFromModule(ASTDecl *scope, PackageOp package,
                       ImportPathAttr modulePath, mlir::StringAttr declName,
                       mlir::StringAttr importName, llvm::SMLoc pathLoc,
                       llvm::SMLoc declNameLoc, llvm::SMLoc importNameLoc,
                       bool resolveAllFound);
  /// The resolved `__init__` module of a package, null when it has none
  /// (or is the one being resolved); failure after a report.
  virtual mlir::FailureOr<ASTDecl *> bodyResolvePackageInit(ASTDecl *module,
                                                            llvm::SMLoc loc);
  /// Brings the names of `import`'s module into `scope`.
  virtual mlir::LogicalResult
  importWildcardDeclsFromModule(ASTDecl *scope,
                                const UnresolvedWildcardImport &import);
  /// Imports every pending wildcard import of `scope`, newest first,
  /// stopping at the first that fails.
  mlir::LogicalResult resolveAllWildcardImports(ASTDecl *scope);
  /// The absolute path of a module or package, or null without a symbol.
  ImportPathAttr getAbsoluteModuleName(ASTDecl *module) const;
  /// Emits a `lit.import` of `path` at `builder` and a resolved declaration
  /// for it under `parent`, listed under `alias` when one is given.
  ASTDecl *createImportOp(ASTDecl *parent, mlir::OpBuilder &builder,
                          mlir::StringAttr alias, ImportPathAttr path,
                          mlir::Location location);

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

  // Anonymous closures
  /// What a function's body and its captures depend on: the variables it
  /// captures and the compile-time parameters they and the body name.
  struct BodyCaptures {
    llvm::SmallVector<Capture, 1> captures;
    llvm::SmallVector<ParamDeclRefAttr, 6> paramRefs;
  };

  /// Emits a lambda expression as a function of its own and delivers its
  /// value, a function literal or a closure instance, to `dest`; null after
  /// a report.
  AnyValue resolveAnonymousClosure(const class LambdaNode *node,
                                   class IREmitter &emitter,
                                   class ExprDest &dest);
  /// Gives `op` its final parameters, function type, generator, symbol and
  /// source names from a type-checked signature; `constraints` receives the
  /// constraints of its closure-typed parameters. Null when the signature
  /// has no generator.
  static FnTypeGeneratorType
  finalizeResolvedFnOp(SharedState &state, FnOp op, ASTDecl &decl,
                       class TypeCheckedFnSignature &sig,
                       class TypeCheckedParamList &params,
                       mlir::StringAttr name,
                       llvm::SmallVectorImpl<ConstraintAttr> &constraints);
  static BodyCaptures collectBodyCaptures(SharedState &state, ASTDecl &decl,
                                          FnOp op);
  /// Gives each argument's declaration in `decl` the value of its block
  /// argument of `fn`'s body, as its convention lets the body see it.
  static void bindArgumentValues(FnOp fn, ASTDecl &decl);
  /// Turns a resolved nested function into a promoted function or a
  /// closure instance that `decl` holds.
  static mlir::LogicalResult
  constructClosure(SharedState &state, ASTDecl &decl, FnOp op,
                   llvm::ArrayRef<Capture> captures,
                   llvm::ArrayRef<ParamDeclRefAttr> paramRefs,
                   const ParsedCaptureList &captureList,
                   llvm::ArrayRef<ConstraintAttr> constraints,
                   FnTypeGeneratorType signature);
  /// The closure instance of a nested function; null after a report.
  static MLValue
  emitClosureInstance(llvm::ArrayRef<Capture> captures, ASTDecl &nestedFnDecl,
                      SharedState &state,
                      llvm::ArrayRef<ParamDeclRefAttr> paramRefs);
  /// Ties each closure-typed parameter of `params` to the outer parameters
  /// its closure refers to; `builder` is not used.
  static llvm::SmallVector<ConstraintAttr, 6>
  registerClosureParamCaptures(llvm::ArrayRef<ParamDeclAttr> params,
                               ASTDecl &decl, SharedState &state,
                               mlir::OpBuilder &builder);
  /// Numbers the lambdas of the run, whatever module they are in.
  uint32_t lambdaCounter = 0;

  // Standard-library import suggestions
  /// The dotted path of the one package of the precompiled standard library
  /// that makes `name` available, nothing when there is not exactly one
  /// chain of nested packages. Resolves and reports nothing.
  std::optional<std::string> findUniqueStdlibImportFor(llvm::StringRef name);

protected:
  /// Marks `decl` as being resolved for the use at `loc` while the guard
  /// lives; `decl` must not be in the processing set.
  class ProcessingScope {
  public:
    ProcessingScope(DeclResolver &resolver, ASTDecl *decl,
                    llvm::SMLoc loc = {});
    ~ProcessingScope();
    ProcessingScope(const ProcessingScope &) = delete;
    ProcessingScope &operator=(const ProcessingScope &) = delete;

  private:
    DeclResolver &resolver;
  };

private:
  /// Brings a declaration below `level` up to it, one step at a time.
  bool resolveFurther(ASTDecl *decl, DeclResolvedness level, llvm::SMLoc loc);
  mlir::LogicalResult runSignatureStep(ASTDecl *decl);
  void runBodyStep(ASTDecl *decl, llvm::SMLoc loc);
  void reportRecursion(ASTDecl *decl, llvm::SMLoc loc);
  void checkDeclarationEnd(const Lexer &lexer, ASTDecl *decl);
  void eraseReplacedImports();
  void eraseUnreadDecls();

  /// A source-based step of `decl`: a lexer at its cursor while a crash
  /// names the step; the cursor keeps where the step stopped.
  template <typename StepT>
  auto runSourceStep(ASTDecl *decl, llvm::StringRef description, StepT step);
  /// The signature step after the ':': the stability of the result, the
  /// symbol and its redefinition check, `main`'s export, debug locations,
  /// and a nested function's body with what it captures.
  mlir::LogicalResult completeSignature(
      FnOp fn, Lexer &lexer, ASTDecl &decl, FnTypeGeneratorType generator,
      const ParsedArgumentList &args, const ParsedCaptureList &captures,
      bool captureListAllowed, llvm::ArrayRef<ConstraintAttr> constraints);

  void validateDocString(ASTDecl *decl);
  /// Tells the kept walk of what was made or resolved further since it
  /// last took the declarations in.
  void takeInChangedDecls();

  /// Every wildcard import still pending on `source`, into `source`;
  /// failures are reported and end the loop, nothing more.
  void importPendingWildcards(ASTDecl *source);
  /// Binds the extensions visible in `module` under the reserved extension
  /// names of `scope`; failure after a report at `loc`.
  mlir::LogicalResult importExtensions(ASTDecl *module, ASTDecl *scope,
                                       ImportPathAttr modulePath,
                                       llvm::SMLoc lookupLoc, llvm::SMLoc loc);

  SharedState &state;
  llvm::DenseMap<mlir::SymbolRefAttr, ASTDecl *> declForTypeSymbol;
  llvm::DenseMap<mlir::SymbolRefAttr, ASTDecl *> declForFuncSymbol;
  llvm::DenseMap<TraitType, ASTDecl *> traitCompositionDecls;
  llvm::DenseMap<TraitType, TraitType> canonicalTraits;
  llvm::StringMap<llvm::SMLoc> exports;
  std::vector<ASTDecl *> allDecls;
  /// The storage of declarations given up, which the next ones take.
  std::vector<ASTDecl *> releasedDecls;
  /// How many of `allDecls` a walk of `resolveReferencedDecls` went
  /// through, and those of them it left short of their bodies.
  size_t walkedDecls = 0;
  std::vector<ASTDecl *> declsShortOfBody;
  /// What the walks from the roots reached, kept from walk to walk, and the
  /// declarations outside every root whose bodies wait until it reaches
  /// them, by operation.
  std::unique_ptr<KeptReachability> reached;
  llvm::DenseMap<mlir::Operation *, ASTDecl *> waitingForUse;
  /// The declarations resolved further since the last walk took them in,
  /// and how many of `allDecls` it took in: what they hold or name may be
  /// new to what was reached.
  std::vector<ASTDecl *> changedDecls;
  size_t declsSeenByReach = 0;
  /// Placeholders that imports replaced, erased when a whole-module
  /// resolution ends.
  llvm::SmallPtrSet<mlir::Operation *, 8> opsToErase;
  /// The declarations made with each import placeholder, which let go of it
  /// when it is erased: a run's later imports cost what they bind, not what
  /// the run declared before them.
  llvm::DenseMap<mlir::Operation *, llvm::SmallVector<ASTDecl *, 2>>
      placeholderDecls;
  CurrentProcessingSet processing;
  ASTDecl *diagnosticDeclContext = nullptr;

  /// What a step that failed reported: its errors with their notes, in the
  /// source manager's form, and the run it failed in.
  struct Failure {
    std::vector<llvm::SMDiagnostic> diagnostics;
    uint64_t run = 0;
  };
  /// Where the recording of a step began.
  struct RecordingMark {
    size_t logStart = 0;
    uint64_t errors = 0;
  };
  /// While failures are kept, starts recording what a step reports.
  RecordingMark beginStepRecording();
  /// Keeps what the step of `decl` begun at `mark` reported, when that was
  /// an error, and stops the recording begun last.
  void endStepRecording(ASTDecl *decl, const RecordingMark &mark);
  /// The source manager's handler while steps run: it keeps what reaches
  /// the source manager and hands it on.
  static void recordDiagnostic(const llvm::SMDiagnostic &diag, void *context);

  bool keepingFailures = false;
  uint64_t runNumber = 0;
  llvm::DenseMap<const ASTDecl *, Failure> failures;
  std::vector<ASTDecl *> failedDecls;
  /// While steps run: how deep they nest, what reached the source manager,
  /// and the handler everything goes on to.
  unsigned recordingDepth = 0;
  std::vector<llvm::SMDiagnostic> stepLog;
  llvm::SourceMgr::DiagHandlerTy recordedHandler = nullptr;
  void *recordedContext = nullptr;
  bool retelling = false;
  /// What this run told again: the declarations, the errors by place and
  /// message (a failure nested in another's step is part of both), and the
  /// files said to have changed on disk.
  llvm::DenseSet<const ASTDecl *> retoldInRun;
  std::set<std::pair<const char *, std::string>> retoldDiagnostics;
  std::set<std::string> changedFilesTold;
};

/// Resolves the conformance of the struct `structDecl` to the trait that
/// holds `op`, a trait default placed in the struct.
mlir::LogicalResult resolveDefaultedOpFromTrait(DeclResolver &resolver,
                                                mlir::Operation *op,
                                                ASTDecl *structDecl);

/// The traits of `symbols` that no other listed trait implies; defined with
/// the other operations on trait compositions (Traits.h).
llvm::SmallVector<TraitSymbolAttr, 4>
reduceTraitCompositionSymbols(SharedState &state,
                              llvm::ArrayRef<TraitSymbolAttr> symbols);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_RESOLVE_DECLRESOLVER_H
