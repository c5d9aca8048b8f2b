//===- SharedState.h - The state of one front-end run -----------*- C++ -*-===//
//
// Every front-end part receives the shared state of its run. It is the run's
// diagnostics engine, owns the declaration resolver, the closure emitter,
// the optional debug-info builder and the allocator in which declarations
// and persistent expression nodes live until the run ends, and offers the
// symbol-table services and the scoped name lookups.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_STATE_SHAREDSTATE_H
#define BROX_ZARNPARSER_STATE_SHAREDSTATE_H

#include "BROX/ZarnParser/State/ZarnDiags.h"

#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Operation.h"
#include "mlir/Support/WalkResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Allocator.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mlir {
class Block;
class SymbolOpInterface;
} // namespace mlir

namespace Q {
class AutoFixItHandler;
namespace DebugInfo {
class DIBuilder;
class SourceNameAttr;
} // namespace DebugInfo
namespace BROX {
class CompilationOptions;
class FuncLiteralTypeGeneratorType;
class NoneAttr;
class NoneType;
class ParamDeclAttr;
class ParamDeclRefAttr;
class ParameterEvaluator;
class SymbolConstantAttr;
} // namespace BROX
} // namespace Q

namespace Q::BROX::LIT {

class ASTDecl;
class ASTType;
enum class TypeConvention : uint32_t;
struct Capture;
class ClosureEmitter;
class DeclResolver;
class ExprNode;
struct LexerCursor;
class FnOp;
struct Operand;
class PackageOp;
class ParserEvaluationContext;
class CachedOriginFinder;
class ParserListener;
class TraitType;
class TypeCheckErrorType;
enum class CaptureConvention : uint8_t;
enum class DeclResolvedness : uint8_t;
class CallOperands;
enum class CallSyntax : uint8_t;

/// What the caller hands to a run; read once by the constructor.
struct ParserConfig {
  mlir::MLIRContext *context = nullptr;
  /// Kept by the shared state for its whole life.
  const Q::BROX::CompilationOptions *options = nullptr;
  Q::AutoFixItHandler *fixItHandler = nullptr;
  std::string stripFilePrefix;
  bool emitMLIRDiagnostics = false;
  bool diagnoseMissingDocStrings = false;
  bool excludePrecompiledPackages = false;
  bool enableBuiltins = true;
  ParserListener *listener = nullptr;
  int32_t maxNotesPerDiagnostic = 10;
  /// The prefix of documentation paths outside the standard library.
  std::string docPathPrefix;
  /// The budgets of compile-time evaluation while parsing; 0 keeps each
  /// default.
  unsigned builtinFoldMaxNesting = 0;
  uint64_t builtinFoldStepBudget = 0;
  uint64_t comptimeValueSizeLimit = 0;
};

/// The result of a scoped lookup.
class DeclLookupResult {
public:
  enum Kind { Found = 0, NotFound, Failed };

  static DeclLookupResult found(llvm::ArrayRef<ASTDecl *> decls) {
    return DeclLookupResult(Found, decls);
  }
  static DeclLookupResult notFound(llvm::ArrayRef<ASTDecl *> candidates = {}) {
    return DeclLookupResult(NotFound, candidates);
  }
  static DeclLookupResult failed() { return DeclLookupResult(Failed, {}); }

  Kind getKind() const { return kind; }
  bool isFound() const { return kind == Found; }
  bool isNotFound() const { return kind == NotFound; }
  bool isFailed() const { return kind == Failed; }
  /// The declarations found, or the member candidates of `NotFound`: those
  /// of an enclosing struct or trait that a bare name may not reach.
  llvm::ArrayRef<ASTDecl *> getDecls() const { return decls; }

private:
  DeclLookupResult(Kind kind, llvm::ArrayRef<ASTDecl *> decls)
      : kind(kind), decls(decls.begin(), decls.end()) {}

  Kind kind;
  llvm::SmallVector<ASTDecl *, 2> decls;
};

class SharedState : public ZarnDiags {
public:
  class Impl;
  /// Defined in ModuleSearch.h and ModuleState.h.
  struct ModuleSpec;
  class ModuleState;
  struct ImportPath;

  /// `sourceMgr` must outlive the shared state, and so must the options.
  SharedState(llvm::SourceMgr &sourceMgr, const ParserConfig &config);
  SharedState(const SharedState &) = delete;
  SharedState &operator=(const SharedState &) = delete;
  ~SharedState();

  const Q::BROX::CompilationOptions *getOptions() const { return options; }
  DeclResolver &getDeclResolver() const { return *declResolver; }
  ClosureEmitter &getClosureEmitter() const { return *closureEmitter; }
  /// Null unless debug information is wanted.
  Q::DebugInfo::DIBuilder *getDebugInfoBuilder() const {
    return debugInfoBuilder.get();
  }
  ParserListener *getListener() const { return listener; }
  void setListener(ParserListener *newListener) { listener = newListener; }

  /// Called whenever a declaration is made, named, moved or changes what it
  /// holds or how far it is resolved; the results kept below then go.
  void noteDeclsChanged() { ++declGeneration; }
  uint64_t getDeclGeneration() const { return declGeneration; }
  /// What an answer found from here on may be kept by: it holds while
  /// nothing was reported and no declaration changed since the mark.
  struct AnswerMark {
    uint64_t reported;
    uint64_t generation;
  };
  AnswerMark markAnswer() const { return {getNumReported(), declGeneration}; }
  bool answerHolds(AnswerMark mark) const {
    return mark.reported == getNumReported() &&
           mark.generation == declGeneration;
  }
  /// The compile-time value a constructor call described by `key` folded
  /// to, while no declaration changed since; null when there is none.
  mlir::TypedAttr lookupFoldedConstruction(llvm::ArrayRef<uintptr_t> key);
  void rememberFoldedConstruction(llvm::ArrayRef<uintptr_t> key,
                                  mlir::TypedAttr value);
  /// The callee the resolution of an operator described by `key` found,
  /// while no declaration changed since; null when there is none.
  mlir::TypedAttr lookupResolvedOperator(llvm::ArrayRef<uintptr_t> key);
  void rememberResolvedOperator(llvm::ArrayRef<uintptr_t> key,
                                mlir::TypedAttr callee);
  /// How values of `type` are passed, found with `fallback` for an answer
  /// left open, while no declaration changed since; nothing when unknown.
  std::optional<TypeConvention>
  lookupRegisterPassability(mlir::Type type, TypeConvention fallback);
  void rememberRegisterPassability(mlir::Type type, TypeConvention fallback,
                                   TypeConvention convention);
  /// A function type with values for its implicit origins, under a key of
  /// the type and the values; null when there is none. The rewrite depends
  /// on nothing but the uniqued key, so what is kept stays for the run.
  mlir::Type lookupOriginsSubstitution(llvm::ArrayRef<uintptr_t> key) const;
  void rememberOriginsSubstitution(llvm::ArrayRef<uintptr_t> key,
                                   mlir::Type substituted);
  /// The function a function literal type names, as a symbol constant.
  /// Building it builds its signature and substitutes the literal's inputs;
  /// the answer depends on the uniqued type alone and is kept for the run.
  Q::BROX::SymbolConstantAttr
  getLiteralSymbolConstant(Q::BROX::FuncLiteralTypeGeneratorType literal);
  /// The canonical form of `type`. The dialect keeps it too, but finding
  /// it there costs more than a statement's other questions of its types;
  /// it depends on the uniqued type alone and is kept for the run.
  mlir::Type getCanonicalType(mlir::Type type);
  /// The exact value of the integer literal spelled `spelling`, as the
  /// attribute a literal's type is bound to. It depends on the text alone,
  /// so the answer is kept for the run.
  mlir::TypedAttr getIntLiteralValue(llvm::StringRef spelling);
  /// What a call of the resolved callee `callee` calls without checking
  /// its signature against the operands again: `callee` itself when it is a
  /// function with all of its parameters bound and no constraint left to
  /// prove, the function's symbol when it is a function literal naming
  /// one, else null. Every call of an operator asks it of the same callee;
  /// the answer depends on the uniqued value alone and is kept for the run.
  mlir::TypedAttr getDirectCallee(mlir::TypedAttr callee);
  /// Whether `type` holds a witness lookup anywhere inside it. That depends
  /// on the uniqued type alone, so the answer is kept for the run.
  bool holdsWitnessLookup(mlir::Type type);
  /// Whether the origin `origin` is known to be read-only. An argument's
  /// origin is asked at every call and the answer goes through the
  /// canonical form of its mutability; it depends on the uniqued value
  /// alone, so the answer is kept for the run.
  bool isKnownReadOnlyOrigin(mlir::TypedAttr origin);
  /// Whether specializing the signature `type`, which has no inputs, with
  /// nothing discharged gives `type` itself in every evaluation context:
  /// it holds nothing evaluation changes. That depends on the uniqued type
  /// alone, so what is kept stays for the run.
  bool isKnownUnchangedBySpecializing(mlir::Type type) const {
    return unchangedBySpecializing.contains(type.getAsOpaquePointer());
  }
  void rememberUnchangedBySpecializing(mlir::Type type) {
    unchangedBySpecializing.insert(type.getAsOpaquePointer());
  }
  /// The finder of the origins types and values mention, which remembers
  /// what holds none for the run.
  CachedOriginFinder &getOriginFinder();
  /// Records whether the capturing nested function `closure` names only
  /// reads what it captured. A name recorded again with the other answer
  /// stays not read-only.
  void recordClosureReadOnly(mlir::Attribute closure, bool readOnly);
  /// Whether `closure` was recorded as only reading what it captured.
  bool isClosureReadOnly(mlir::Attribute closure) const;
  /// Whether every closure that `callee`'s compile-time parameters bind,
  /// and that captured anything, was recorded as only reading it.
  bool areParameterClosuresReadOnly(mlir::TypedAttr callee);
  /// `name` as an attribute, kept for the run: statements name the same few
  /// variables and operators again and again, and uniquing a name in the
  /// context takes the context's lock each time.
  mlir::StringAttr getNameAttr(llvm::StringRef name);
  /// The type the struct `decl` declares, while no declaration changed
  /// since; null when there is none.
  mlir::Type lookupDeclaredStructType(const ASTDecl *decl);
  void rememberDeclaredStructType(const ASTDecl *decl, mlir::Type type);
  /// The name under which extension declarations are entered in a scope.
  mlir::StringAttr getExtensionName() const { return extensionName; }
  bool shouldExcludePrecompiledPackages() const {
    return excludePrecompiledPackages;
  }
  bool areBuiltinsEnabled() const { return enableBuiltins; }
  bool shouldDiagnoseMissingDocStrings() const;
  llvm::StringRef getDocPathPrefix() const;

  /// Makes `topLevelDecl` the root of the run and enters the builtin names
  /// beneath it; once.
  void initialize(ASTDecl *topLevelDecl);
  void addBuiltinTypes(ASTDecl *scope);
  ASTDecl *getTopLevelDecl() const;
  TypeCheckErrorType getTypeCheckErrorType() const;
  NoneType getNoneType() const;
  NoneAttr getNoneAttr() const;
  /// Holds the arguments made for signatures whose operation has no body.
  mlir::Block *getArgumentOwningBlock() const;

  /// Appends the by-name parameter references `type` uses.
  void collectParamRefsInType(mlir::Type type,
                              llvm::SmallVectorImpl<ParamDeclRefAttr> &refs);

  /// The folders searched for imports, in order: the library folders, then
  /// the compilation options' own import paths.
  llvm::ArrayRef<std::string> getImportPaths() const;
  /// The leading import paths that name libraries: the driver's search
  /// paths, else the configured import path.
  llvm::ArrayRef<std::string> getLibraryPaths() const;
  /// Files read during the run.
  llvm::ArrayRef<std::string> getIncludedFiles() const;
  void addIncludedFile(llvm::StringRef path);
  /// The source-manager buffer named `identifier` when it was loaded before
  /// the run; 0 otherwise.
  unsigned getBufferIdForIdentifier(llvm::StringRef identifier) const;

  using ZarnDiags::emitError;
  using ZarnDiags::emitWarning;
  mlir::Location translateLocation(llvm::SMLoc loc);
  /// Drops the positions `translateLocation` kept, which it finds again
  /// when asked: a session does so before each cell, so that what it keeps
  /// follows one cell's text, not every cell's.
  void forgetTranslatedLocations();
  mlir::Location createLocation(llvm::StringRef filename, unsigned line,
                                unsigned column);

  /// Erases the module `module` made with `createModule`, which nothing
  /// outside it names any more, with everything the state and its resolver
  /// keep of it: a session's cell that leaves later cells nothing to name.
  /// Its buffer stays, as later messages may quote it.
  void eraseModule(ASTDecl *module);
  /// Gives `op` a name not yet taken in its parent's symbol table and
  /// enters it there; answers the operation that held the name, or null.
  mlir::Operation *uniquifyNameAndAddToParentSymbolTable(mlir::Operation *op);
  mlir::Operation *lookupSymbolIn(const ASTDecl *decl, mlir::StringAttr name);

  /// Looks `name` up from `scope` (outward when `lookInParents`), following
  /// imports until the first declaration found is not one.
  DeclLookupResult lookupAndResolveDecl(llvm::StringRef name, llvm::SMLoc loc,
                                        ASTDecl *scope, bool lookInParents,
                                        bool resolveAllFound);
  /// Every declaration named `name` in `scope` and the scopes around it.
  DeclLookupResult lookupAllDeclsWithName(llvm::StringRef name, llvm::SMLoc loc,
                                          ASTDecl *scope, bool import);
  bool typeHasMember(ASTDecl *typeDecl, llvm::StringRef name, llvm::SMLoc loc);

  /// Expression nodes and the arrays they point to; never freed one by one.
  llvm::BumpPtrAllocator &getAllocator() { return persistentAllocator; }

  template <typename T, typename... Args> T *allocPersistent(Args &&...args) {
    return new (persistentAllocator.Allocate<T>())
        T(std::forward<Args>(args)...);
  }
  /// As `allocPersistent`, for an object that holds counted references (a
  /// node holding a value, such as an overload set): it is destroyed when
  /// the shared state goes, which gives back what it holds.
  template <typename T, typename... Args>
  T *allocPersistentDestroyed(Args &&...args) {
    T *object = allocPersistent<T>(std::forward<Args>(args)...);
    persistentDestructors.push_back(
        {object, [](void *held) { static_cast<T *>(held)->~T(); }});
    return object;
  }

  /// A copy of `items` that lives as long as the shared state.
  template <typename T>
  llvm::ArrayRef<T> getPersistentCopy(llvm::ArrayRef<T> items) {
    if (items.empty())
      return {};
    T *storage = persistentAllocator.Allocate<T>(items.size());
    std::uninitialized_copy(items.begin(), items.end(), storage);
    return {storage, items.size()};
  }
  llvm::StringRef getPersistentCopy(llvm::StringRef text);
  template <typename T> llvm::ArrayRef<T> copyArray(llvm::ArrayRef<T> items) {
    return getPersistentCopy(items);
  }

  /// Keeps a copy of the body decorators of `decl`; the first record wins.
  void recordBodyDecorators(const ASTDecl *decl,
                            llvm::ArrayRef<ExprNode *> decorators);
  llvm::ArrayRef<ExprNode *>
  getRecordedBodyDecorators(const ASTDecl *decl) const;

  /// How deep the parsers of this run are nested; see
  /// `ParserBase::NestingGuard`.
  unsigned &getNestingDepth() { return nestingDepth; }
  /// Whether the nest being parsed was reported too deep already.
  bool &getNestingReported() { return nestingReported; }
  /// A run of text that blocks and brackets of a tool's own (a cell's
  /// wrapper) enclose `levels` deeper than the same text would stand in a
  /// file; it may nest that much deeper, so that the user's text nests as
  /// deep as it would there.
  struct NestingAllowance {
    llvm::SMRange run;
    unsigned levels;
  };
  /// Replaces the allowances; empty outside the parse of such a text.
  void setNestingAllowances(std::vector<NestingAllowance> allowances) {
    nestingAllowances = std::move(allowances);
  }
  /// The levels the limit allows beyond its own at `loc`: the most that an
  /// allowance holding it gives.
  unsigned getNestingAllowanceAt(llvm::SMLoc loc) const;

  //===--------------------------------------------------------------------===//
  // Import search
  //===--------------------------------------------------------------------===//

  /// The best candidate for `name` among the entries of `directory`;
  /// precompiled packages are left out when either flag is set.
  std::optional<ModuleSpec> resolveModulePath(llvm::StringRef name,
                                              llvm::StringRef directory,
                                              bool excludePrecompiled,
                                              bool insideSourcePackage) const;
  /// The module an absolute import of `name` written at `loc` finds over
  /// all import roots; a namespace directory only when no root holds a
  /// real module.
  std::optional<ModuleSpec> resolveModulePath(llvm::StringRef name,
                                              llvm::SMLoc loc);
  using ImportDirectoryVisitor =
      llvm::function_ref<mlir::WalkResult(llvm::StringRef directory)>;
  /// Calls `visitor` on the import roots in search order until it
  /// interrupts: the import paths, each library folder followed by every
  /// directory below it (never through a link that leads out of it), the
  /// root of the main file (unless `bufferId` is 0), the include
  /// directories. Each physical directory is visited once.
  void traverseImportDirectories(unsigned bufferId,
                                 ImportDirectoryVisitor visitor) const;
  /// The directories of the namespace package `spec` names, each once.
  std::vector<std::string> collectNamespacePortions(const ModuleSpec &spec,
                                                    unsigned bufferId);
  /// The real modules named `name` in the portions of `spec`, one per
  /// portion holding one; else the namespace directory found, if any.
  llvm::SmallVector<ModuleSpec, 1>
  resolveNamespaceSubModule(llvm::StringRef name, const ModuleSpec &spec,
                            unsigned bufferId);

  //===--------------------------------------------------------------------===//
  // Module tree
  //===--------------------------------------------------------------------===//

  /// Entry points, after `initialize`: a module, package or precompiled
  /// package directly below the root state. Answer its declaration.
  ASTDecl *createModule(llvm::StringRef name, const llvm::MemoryBuffer *buffer,
                        mlir::Location location);
  ASTDecl *createPackage(llvm::StringRef path, llvm::StringRef name);

  ModuleState &createModuleState(mlir::StringAttr name,
                                 const llvm::MemoryBuffer *buffer,
                                 ModuleState &parent, mlir::Location location,
                                 ModuleSpec spec);
  ModuleState &createFileModuleState(mlir::StringAttr name, ModuleState &parent,
                                     mlir::Location location,
                                     llvm::SMLoc declLoc,
                                     const LexerCursor &begin,
                                     const LexerCursor &end,
                                     std::optional<ModuleSpec> spec);
  ModuleState &createPackageState(ModuleSpec spec, ModuleState &parent,
                                  llvm::SMLoc importLoc);
  /// A source module whose file is read only when its body is needed.
  ModuleState &createDeferredModuleState(ModuleSpec spec, ModuleState &parent);
  /// A placeholder holding an erroneous declaration for a failed import of
  /// `name` under `parentDecl`; `message` is reported once per location.
  ModuleState &createErrorModuleState(llvm::SMLoc location,
                                      mlir::StringAttr name,
                                      ASTDecl *parentDecl,
                                      const llvm::Twine &message, bool unlisted,
                                      const llvm::Twine &note = "");
  /// Imports the precompiled package `spec` names below `parent`, which must
  /// be the root state; on failure the error state, after a report at
  /// `importLoc`.
  ModuleState &createBinaryPackageState(llvm::SMLoc importLoc,
                                        const ModuleSpec &spec,
                                        ModuleState &parent);
  /// Opens the package file at `path` as the package `name` below the root.
  ASTDecl *createBinaryPackage(llvm::StringRef path, llvm::StringRef name);
  /// Ends the lazy reading of every imported package: what was read but not
  /// needed is dropped, with the packages' top-level modules. Once, at the
  /// end of a run.
  mlir::LogicalResult finalizeImportedBytecodeModules();
  /// Makes the entries of a source package's directories its children.
  void registerSourcePackageChildren(ASTDecl *packageDecl);
  /// Reads the file of a deferred module; failure after a report.
  mlir::LogicalResult materializeDeferredModule(ASTDecl *decl,
                                                llvm::SMLoc location);
  /// The buffer of `path`, added to the source manager on first use; null
  /// when it cannot be read, with why in `reason` when one is given.
  const llvm::MemoryBuffer *openModuleFile(llvm::StringRef path,
                                           llvm::SMLoc includeLoc,
                                           std::string *reason = nullptr);
  /// Records that buffer `bufferId` is synthetic text wrapping `identifier`.
  void registerWrapperBuffer(unsigned bufferId, llvm::StringRef identifier);
  std::optional<llvm::StringRef> getWrappedIdentifier(unsigned bufferId) const;

  ModuleState *getRootModuleState() const;
  /// The state of a module declaration, or null.
  ModuleState *getModuleState(const ASTDecl *decl) const;
  /// The state of a package operation (null for the root), or null.
  ModuleState *getPackageModuleState(mlir::Operation *package) const;
  std::optional<std::string> getModuleSourcePath(const ASTDecl *decl) const;
  bool hasNestedModule(PackageOp package, llvm::StringRef name) const;
  /// The children of a package, by name.
  llvm::SmallVector<ASTDecl *, 6> getNestedModuleDecls(PackageOp package) const;
  /// The dotted path from `from` to `target`; empty when `target` is not
  /// below it.
  std::string moduleMountPath(const ModuleState &from,
                              const ModuleState &target) const;

  //===--------------------------------------------------------------------===//
  // Module import
  //===--------------------------------------------------------------------===//
  // `importLoc` is where the import is written; every diagnostic of one
  // component stands at its `nameLoc`.

  /// The declaration of the module `path` names, imported from the package
  /// `importer` (null at the top level); erroneous after a reported failure.
  ASTDecl *importModule(const ImportPath &path, PackageOp importer,
                        llvm::SMLoc loc);
  /// A dotted or relative path from `importer`; an error state on failure.
  ModuleState &importRelativeModuleState(const ImportPath &path,
                                         ASTDecl *importer, llvm::SMLoc loc);
  /// The child `name` of `parent`; on failure an error state, or null when
  /// `emitErrors` is false.
  ModuleState *importSubModuleStateImpl(llvm::StringRef name, ASTDecl *parent,
                                        llvm::SMLoc importLoc,
                                        llvm::SMLoc nameLoc, bool emitErrors);
  /// The child `name` of `package` if it can be imported; nothing reported.
  ASTDecl *tryImportSubModule(ASTDecl *package, llvm::StringRef name,
                              llvm::SMLoc loc);
  /// The state already made for `name` below `parentState`, or null. A file
  /// that imports itself gets an error state instead when `emitErrors`.
  ModuleState *lookupModuleCache(llvm::StringRef name, ASTDecl *parent,
                                 ModuleState &parentState,
                                 llvm::SMLoc importLoc, llvm::SMLoc nameLoc,
                                 bool emitErrors);

  //===--------------------------------------------------------------------===//
  // Closure capture tables and answer caches
  //===--------------------------------------------------------------------===//

  /// The compile-time parameter references a closure captures under one
  /// parameter name.
  using ParamCaptureList =
      llvm::SmallVector<std::pair<mlir::StringAttr, mlir::Type>, 3>;
  using ParamCaptureMap = llvm::DenseMap<mlir::StringAttr, ParamCaptureList>;

  /// The variables a closure scope captures, by name in capture order
  /// (`Capture` is in Captures.h).
  using CaptureMap = llvm::MapVector<llvm::StringRef, Capture>;

  /// Records that `scope` captures a variable declared by `declaring`, and
  /// so does every closure between the two. A name already captured in a
  /// scope keeps its first capture.
  void addCaptureToScope(const ASTDecl &scope, const ASTDecl *declaring,
                         const Capture &capture);
  /// The captures of `scope`, created empty on first use.
  CaptureMap &getCaptureRangeInScope(const ASTDecl &scope);
  /// Whether `scope` itself captures `name`; asks no other scope and
  /// creates nothing.
  bool captureInstanceExistsInScope(const ASTDecl &scope,
                                    llvm::StringRef name) const;

  /// Sets or replaces the default capture convention of a closure scope.
  void setDefaultCaptureForScope(const ASTDecl &scope,
                                 CaptureConvention convention);
  /// `CaptureConvention::Unwritten` when none was set.
  CaptureConvention defaultCaptureConventionInScope(const ASTDecl &scope) const;

  /// Replaces the parameter captures of the closure's operation.
  void setClosureParamCaptures(const ASTDecl &closure,
                               ParamCaptureMap captures);
  /// Replaces the list of one parameter name.
  void addClosureParamCaptures(const ASTDecl &closure, mlir::StringAttr name,
                               ParamCaptureList params);
  /// The captures recorded for `name` by the innermost enclosing function
  /// that has some, else by the innermost enclosing struct; empty when none.
  llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::Type>>
  lookupClosureCaptureFromOp(mlir::Operation *op, mlir::StringAttr name) const;

  /// The thunk made once per key, at the top level of the run.
  using ThunkBuilder =
      llvm::function_ref<FnOp(mlir::Attribute, ASTDecl &, llvm::SMLoc)>;
  FnOp getOrCreateFunctionThunk(mlir::Attribute key, ThunkBuilder builder,
                                llvm::SMLoc loc);
  /// Erases a thunk whose generation failed, with its declaration and its
  /// symbol, so that a later request for its key generates it again.
  void discardFunctionThunk(FnOp thunk, ASTDecl *decl);

  /// Answers of repeatable checks, keyed by the uniqued types. A recorded
  /// answer that a later computation contradicts stays.
  std::optional<bool> getCachedImplicitConvertibility(mlir::Type source,
                                                      mlir::Type target) const;
  void cacheImplicitConvertibility(mlir::Type source, mlir::Type target,
                                   bool answer);
  std::optional<bool> getCachedNominalConformance(const ASTDecl *nominal,
                                                  TraitType trait,
                                                  mlir::Type type) const;
  void cacheNominalConformance(const ASTDecl *nominal, TraitType trait,
                               mlir::Type type, bool answer);
  /// Drops every recorded conformance and convertibility, which counted an
  /// extension that is gone.
  void forgetConformanceAnswers();

  //===--------------------------------------------------------------------===//
  // Listener notifications
  //===--------------------------------------------------------------------===//
  // Each does nothing without a listener, and calls it only when it is
  // interested in the location. Declarations handed out through getters
  // are resolved with their members first, and only when asked for.

  using DeclGetter = llvm::function_ref<ASTDecl &()>;

  void notifyListenerOnAliasDecl(ASTDecl &decl, llvm::SMLoc loc);
  void notifyListenerOnArgumentDecl(ASTDecl &decl, llvm::StringRef name,
                                    llvm::SMLoc loc);
  void notifyListenerOnFunctionDecl(ASTDecl &decl, llvm::SMLoc loc);
  void notifyListenerOnParameterDecl(ASTDecl &decl, llvm::SMLoc loc);
  void notifyListenerOnStructDecl(ASTDecl &decl, llvm::SMLoc loc);
  void notifyListenerOnStructFieldDecl(ASTDecl &decl, llvm::SMLoc loc);
  void notifyListenerOnTraitDecl(ASTDecl &decl, llvm::SMLoc loc);
  void notifyListenerOnVariableDecl(ASTDecl &decl, llvm::SMLoc loc);
  void notifyListenerOnImport(llvm::SMLoc loc);
  void notifyListenerOnImport(llvm::SMLoc loc, DeclGetter getDecl);
  /// `getModule` is called only when the listener asks for the module, and
  /// may answer null.
  void notifyListenerOnImportedName(llvm::SMLoc loc,
                                    llvm::function_ref<ASTDecl *()> getModule);
  void notifyListenerOnMemberLookup(ASTDecl &decl, llvm::SMLoc loc,
                                    bool includeEnclosingScopes);
  void notifyListenerOnMemberLookup(llvm::SMLoc loc, DeclGetter getDecl,
                                    bool includeEnclosingScopes);
  /// One report per component of `path` written at `loc` that has a
  /// package or module declaration, innermost being `module`.
  void notifyListenerOnModuleImport(ASTDecl &module, const ImportPath &path,
                                    llvm::SMLoc loc);
  void notifyListenerOnRef(llvm::ArrayRef<ASTDecl *> decls,
                           llvm::StringRef name, llvm::SMLoc loc);
  void notifyListenerOnRef(llvm::ArrayRef<ASTDecl *> decls,
                           llvm::StringRef name, const Q::SourceRange &range);
  /// The range of the name `node` refers through: a member name, or the
  /// callee or base of calls and subscripts.
  void notifyListenerOnRef(llvm::ArrayRef<ASTDecl *> decls,
                           llvm::StringRef name, const ExprNode *node);
  /// A reference made by a call of `syntax`: only names the user wrote
  /// (direct and method calls, attributes) are reported, never operators,
  /// subscripts or constructor calls.
  void notifyListenerOnRef(llvm::ArrayRef<ASTDecl *> decls,
                           llvm::StringRef name, const ExprNode *node,
                           CallSyntax syntax);
  void notifyListenerOnParameterBinding(llvm::ArrayRef<ASTDecl *> decls,
                                        llvm::SMLoc loc,
                                        llvm::ArrayRef<Operand> bindings);
  /// A call of the candidates `decls` closed at `loc`; calls the user did
  /// not write (implicit conversions, copies and moves, synthetic method
  /// calls) are not reported.
  void notifyListenerOnCall(llvm::ArrayRef<ASTDecl *> decls, llvm::SMLoc loc,
                            CallSyntax syntax, const CallOperands &operands);

  //===--------------------------------------------------------------------===//
  // Builtin declarations
  //===--------------------------------------------------------------------===//
  // Basic types, traits and support functions are ordinary declarations of
  // the standard library package `std`, found by name in fixed modules.

  /// Makes `std` and the names of its prelude visible in a new module.
  void importBuiltinModules(ASTDecl &module);
  /// The type `name` of the prelude (of `scope` and its parents when
  /// builtins are off); the type-check error type when there is none.
  ASTType lookupBuiltinType(llvm::StringRef name, ASTDecl &scope,
                            llvm::SMLoc loc);
  /// The prelude's trait `name`, or null; never with builtins off.
  ASTDecl *lookupBuiltinTrait(llvm::StringRef name, llvm::SMLoc loc);
  TraitType lookupBuiltinTraitType(llvm::StringRef name, llvm::SMLoc loc);
  /// The type declaration `name` visible from `scope`; null after a report.
  ASTDecl *lookupNamedTypeDecl(llvm::StringRef name, ASTDecl &scope,
                               llvm::SMLoc loc);
  /// `lookupNamedTypeDecl` in `module`, remembered once found.
  ASTDecl *getCachedBuiltinTypeDecl(const ImportPath &module,
                                    llvm::StringRef name, llvm::SMLoc loc);
  ASTDecl *getBuiltinCoroutineType(llvm::SMLoc loc);
  ASTDecl *getBuiltinRaisingCoroutineType(llvm::SMLoc loc);
  ASTDecl *getBuiltinDevicePassableTrait(llvm::SMLoc loc);
  ASTType getStandardCollectionType(llvm::SMLoc loc, llvm::StringRef name);
  ASTType getBuiltinSliceType(llvm::SMLoc loc, llvm::StringRef name);
  ASTType getBuiltinStubsMLIRType(llvm::SMLoc loc);
  /// The overloads of the function `name` in `module`'s own scope; empty
  /// after an internal-error report.
  llvm::SmallVector<ASTDecl *, 2>
  getBuiltinFunction(ASTDecl &module, llvm::StringRef name, llvm::SMLoc loc);
  /// The same in the module `module` names, imported for `asking`, which
  /// is the context of what the import and the lookup report.
  llvm::SmallVector<ASTDecl *, 2> getBuiltinFunction(ASTDecl &asking,
                                                     const ImportPath &module,
                                                     llvm::StringRef name,
                                                     llvm::SMLoc loc);
  /// The same for a function a library may leave out: empty, and nothing
  /// reported, when `module` does not declare it.
  llvm::SmallVector<ASTDecl *, 2>
  findOptionalBuiltinFunction(ASTDecl &asking, const ImportPath &module,
                              llvm::StringRef name, llvm::SMLoc loc);
  /// Whether `decl` is the standard library's struct `name`: builtins are
  /// known by where they are declared, so a user's struct of that name stays
  /// ordinary. Imports nothing and reports nothing.
  bool isBuiltinStructDecl(const ASTDecl &decl, llvm::StringRef name) const;
  /// The state the implicit import of `std` reached (an error state when it
  /// failed), else null.
  ModuleState *getStdlibModuleState() const;

  //===--------------------------------------------------------------------===//
  // Parser evaluation context
  //===--------------------------------------------------------------------===//

  /// The one evaluation context of compile-time expressions in this run.
  ParserEvaluationContext &getEvaluationContext();
  /// Evaluators over that context, with no bindings or binding declaration
  /// i to value i; they must not outlive the shared state.
  Q::BROX::ParameterEvaluator getParameterEvaluator();
  Q::BROX::ParameterEvaluator
  getParameterEvaluator(llvm::ArrayRef<Q::BROX::ParamDeclAttr> decls,
                        llvm::ArrayRef<mlir::TypedAttr> values);

  //===--------------------------------------------------------------------===//
  // Declarations read from precompiled packages
  //===--------------------------------------------------------------------===//

  /// Brings a declaration read from a package to `level` from its lazy
  /// reader; only the declaration resolver calls it, below that level.
  mlir::LogicalResult resolveDeclFromBytecode(ASTDecl &decl,
                                              DeclResolvedness level);
  /// Resolves every declaration `type` names, at `loc`; failure when one
  /// does not resolve.
  mlir::LogicalResult resolveDeclReferencesIn(llvm::SMLoc loc, mlir::Type type);
  /// The declaration of the function `symbol` names, resolved from bytecode
  /// when needed; null when there is none.
  ASTDecl *resolveAndGetFuncDecl(mlir::SymbolRefAttr symbol, llvm::SMLoc loc);
  /// The declaration of the operation named `symbolName` in `scope`'s
  /// symbol table, resolved to `level`; null on failure.
  ASTDecl *lookupAndResolveMangledDecl(mlir::StringAttr symbolName,
                                       llvm::SMLoc loc, ASTDecl &scope,
                                       DeclResolvedness level);
  /// The operation named `name` in the symbol table of `decl`'s operation
  /// when it is an `OpT`; null otherwise, also for a declaration that holds
  /// no operation with a symbol table.
  template <typename OpT>
  OpT lookupSymbolIn(const ASTDecl *decl, mlir::StringAttr name) {
    return llvm::dyn_cast_if_present<OpT>(lookupSymbolInDeclTable(decl, name));
  }

  //===--------------------------------------------------------------------===//
  // Builtin function folder and source names
  //===--------------------------------------------------------------------===//

  /// Folds a call of an `@always_inline("builtin")` function at parse time:
  /// `callList` is the callee value followed by the argument values. The
  /// result, or null when the call does not fold. Errors stand at `loc` or
  /// in the callee's body and are shown only with `reportErrors`, except
  /// those of builtin calls nested in the body, which always are.
  mlir::TypedAttr
  foldInlineBuiltinFunction(llvm::ArrayRef<mlir::TypedAttr> callList,
                            mlir::Location loc, bool reportErrors);
  /// The definition check of a builtin function whose body was parsed
  /// without errors: folds the body over placeholders of its parameters and
  /// arguments, reporting what stops it. A function that does not fold is
  /// lowered to `@always_inline("nodebug")`. Answers whether it folded.
  bool checkInlineBuiltinDefinition(ASTDecl &fnDecl);
  /// How deeply builtin calls may nest and how many operations one
  /// outermost fold may take; 0 keeps the default. Exceeding either is
  /// reported and fails the fold.
  void setBuiltinFoldLimits(unsigned maxNesting, uint64_t stepBudget);
  /// How many elements a value evaluated at compile time may hold; 0 keeps
  /// the default. A larger one is reported where it is evaluated.
  void setComptimeValueSizeLimit(uint64_t limit);

  /// Gives `fn` the debug subprogram its location is scoped in, or strips
  /// the scope when the function gets none.
  void setLocationDebugScope(FnOp fn);
  /// The source-level name of a declaration operation, formed once.
  Q::DebugInfo::SourceNameAttr getSourceName(mlir::SymbolOpInterface op);

  Impl &getImpl() const { return *impl; }

  //===--------------------------------------------------------------------===//
  // Standard-library import suggestions
  //===--------------------------------------------------------------------===//

  /// The package of the standard library when it was imported precompiled,
  /// else null.
  PackageOp getPrecompiledStdlibPackage() const;
  /// Reads the lazily held operations of `op`, one of that package's, and
  /// verifies them; nothing when they are read already or not held by it.
  /// Silent: failure when they cannot be read.
  mlir::LogicalResult materializePrecompiledStdlibOp(mlir::Operation *op);

protected:
  /// For runs whose resolution steps are not the parser's own.
  void replaceDeclResolver(std::unique_ptr<DeclResolver> resolver);

private:
  /// The overloads of `name` in `module`'s own scope; a missing one is an
  /// internal error when `required`.
  llvm::SmallVector<ASTDecl *, 2> lookUpBuiltinFunction(ASTDecl &module,
                                                        llvm::StringRef name,
                                                        llvm::SMLoc loc,
                                                        bool required);

  /// Resolves `decl` completely, the first declaration of each of its
  /// names and its pending wildcard imports, stopping at a failure.
  void resolveDeclForListenerLookup(ASTDecl &decl, llvm::SMLoc loc);

  mlir::Operation *lookupSymbolInDeclTable(const ASTDecl *decl,
                                           mlir::StringAttr name);

  DeclLookupResult scopedLookup(mlir::StringAttr name, llvm::SMLoc loc,
                                ASTDecl *scope, bool lookInParents,
                                bool resolveAllFound);
  void collectAllDeclsWithName(mlir::StringAttr name, ASTDecl *scope,
                               llvm::SmallVectorImpl<ASTDecl *> &found,
                               llvm::SmallVectorImpl<ASTDecl *> &candidates);

  const Q::BROX::CompilationOptions *options;
  std::unique_ptr<DeclResolver> declResolver;
  std::unique_ptr<ClosureEmitter> closureEmitter;
  std::unique_ptr<Q::DebugInfo::DIBuilder> debugInfoBuilder;
  ParserListener *listener;
  mlir::StringAttr extensionName;
  llvm::BumpPtrAllocator persistentAllocator;
  /// The objects of `allocPersistentDestroyed`, with their destructors.
  std::vector<std::pair<void *, void (*)(void *)>> persistentDestructors;
  bool excludePrecompiledPackages;
  bool enableBuiltins;
  unsigned nestingDepth = 0;
  bool nestingReported = false;
  std::vector<NestingAllowance> nestingAllowances;
  uint64_t declGeneration = 0;
  /// The answers kept below, valid for `keptGeneration`.
  /// Keyed by copies of the keys in `foldedKeys`.
  llvm::DenseMap<llvm::ArrayRef<uintptr_t>, mlir::TypedAttr>
      foldedConstructions;
  llvm::BumpPtrAllocator foldedKeys;
  /// Keyed by copies of the keys in `resolvedOperatorKeys`.
  llvm::DenseMap<llvm::ArrayRef<uintptr_t>, mlir::TypedAttr> resolvedOperators;
  llvm::BumpPtrAllocator resolvedOperatorKeys;
  llvm::DenseMap<std::pair<const void *, uint32_t>, TypeConvention>
      registerPassabilities;
  llvm::DenseMap<const ASTDecl *, mlir::Type> declaredStructTypes;
  uint64_t keptGeneration = 0;
  /// Keyed by copies of the keys in `originsSubstitutionKeys`.
  llvm::DenseMap<llvm::ArrayRef<uintptr_t>, mlir::Type> originsSubstitutions;
  llvm::BumpPtrAllocator originsSubstitutionKeys;
  llvm::DenseSet<const void *> unchangedBySpecializing;
  /// Drops the kept answers once a declaration changed; whether it did.
  bool dropKeptAnswersIfStale();
  std::unique_ptr<Impl> impl;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_STATE_SHAREDSTATE_H
