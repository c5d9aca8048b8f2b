//===- SharedState.cpp - The state of one front-end run -------------------===//

#include "BROX/ZarnParser/State/SharedState.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "State/SharedStateImpl.h"

#include "BROX/Support/ZarnConfig.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "IR/Diagnostics/MLIRUtils.h"
#include "IR/Support/EraseNest.h"
#include "Support/IPInt.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <algorithm>

// Keeps the state of one front-end run and answers questions about names, symbols, types and
// positions from it. The constructor takes over the configuration; initialize then runs once to
// bind the top-level declaration, the root module and the builtin names that lookups rely on. A
// lookup walks outward from a scope, has the declaration resolver settle pending imports, and
// looks again because resolving can change what a name means. Answers that depend on declarations
// are dropped when the declaration generation moves on, while answers about uniqued MLIR types and
// attributes are kept in the private part.
#define DEBUG_TYPE "zarn-parser"

using namespace Q::BROX::LIT;

/// The strip prefix as an absolute folder name ending in a separator.
static std::string normalizeStripPrefix(llvm::StringRef prefix) {
  // An empty prefix stays empty. Without this return it would become the working folder, and
  // path.back() below needs at least one character.
  if (prefix.empty())
    return "";
  llvm::SmallString<256> path(prefix);
  llvm::sys::path::remove_dots(path, /*remove_dot_dot=*/true);
  (void)llvm::sys::fs::make_absolute(path);
  // With the separator at its end, a prefix such as /a/lib/ is not also the start of /a/library/x.
  if (!llvm::sys::path::is_separator(path.back()))
    path += llvm::sys::path::get_separator();
  return std::string(path);
}

/// Appends the library folders: the driver's search paths, else the
/// configured import path.
static void appendLibraryPaths(const Q::BROX::CompilationOptions *options,
                               llvm::SmallVectorImpl<std::string> &paths) {
  // Fills the front part of the import path list. The caller takes the size of the list right
  // after this call as the number of library folders, so nothing else may be appended before that.
  if (options && !options->searchPaths.empty()) {
    // The driver's search paths replace the configured ones.
    llvm::SmallVector<llvm::StringRef, 4> pieces;
    // Empty pieces are dropped: "a,,b" gives the two folders a and b. A text of commas alone gives
    // no folder at all, and the configured paths are still not used, since the text itself is not
    // empty.
    llvm::StringRef(options->searchPaths)
        .split(pieces, ',', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
    for (llvm::StringRef piece : pieces)
      paths.emplace_back(piece);
  } else {
    Q::ErrorOr<Q::BROX::ZarnConfig> config = Q::BROX::ZarnConfig::open();
    // A configuration that cannot be opened is no error here. The list stays as it was, the reason
    // goes to the debug output only, and the run continues without configured library folders.
    if (config) {
      config->getParserImportPaths(paths);
      LLVM_DEBUG(llvm::dbgs()
                 << "Using import paths: " << llvm::join(paths, ",") << "\n");
    } else {
      LLVM_DEBUG(llvm::dbgs()
                 << "failed to open config: " << config.getError() << "\n");
    }
  }
}

// The options may be null, so each use of them is guarded and a missing set counts as no disabled
// warnings, no warnings as errors, no extra import paths and no debug information. The MLIR
// context is required.
SharedState::SharedState(llvm::SourceMgr &sourceMgr, const ParserConfig &config)
    : ZarnDiags(sourceMgr, config.context, config.emitMLIRDiagnostics,
                config.maxNotesPerDiagnostic,
                normalizeStripPrefix(config.stripFilePrefix),
                /*suppressWarnings=*/config.options &&
                    config.options->disableWarnings,
                /*warningsAsErrors=*/config.options &&
                    config.options->warningsAsErrors,
                /*owner=*/this, config.fixItHandler),
      options(config.options), listener(config.listener),
      excludePrecompiledPackages(config.excludePrecompiledPackages),
      enableBuiltins(config.enableBuiltins) {
  if (!config.context)
    llvm::report_fatal_error("the front end needs an MLIR context");
  declResolver = std::make_unique<DeclResolver>(*this);
  extensionName = mlir::StringAttr::get(config.context, "extension:");
  impl = std::make_unique<Impl>();
  // The front end's errors stop being shown where elaboration's would.
  if (options)
    setErrorLimit(options->elaborationErrorLimit);
  appendLibraryPaths(options, impl->importPaths);
  // Marks where the library folders end and the caller's own import paths begin. With two library
  // folders and one import path the list holds three entries and the count is 2, which
  // getLibraryPaths uses to cut the list.
  impl->libraryPathCount = impl->importPaths.size();
  if (options)
    impl->importPaths.append(options->importPaths.begin(),
                             options->importPaths.end());
  impl->diagnoseMissingDocStrings = config.diagnoseMissingDocStrings;
  impl->docPathPrefix = config.docPathPrefix;
  impl->builtinFoldMaxNesting = config.builtinFoldMaxNesting;
  impl->builtinFoldStepBudget = config.builtinFoldStepBudget;
  // Zero is a valid setting: getComptimeValueSizeLimit then answers with the built-in maximum
  // instead.
  impl->comptimeValueSizeLimit = config.comptimeValueSizeLimit;

  // The dialects must be loaded before any of their types and attributes are made, which starts
  // with initialize and the closure emitter below.
  Q::preloadAllBROXDialects(config.context);

  // Source manager buffer ids start at 1, so the last id equals the number of buffers and 0 is
  // free to mean that there is none. When two buffers share an identifier, try_emplace keeps the
  // lower id.
  for (unsigned id = 1, e = sourceMgr.getNumBuffers(); id <= e; ++id)
    impl->bufferIds.try_emplace(
        sourceMgr.getMemoryBuffer(id)->getBufferIdentifier(), id);

  // Moves a range's end past its token. The lexer is silent: the text was
  // lexed before and any problem in it reported then; a token that does not
  // lex leaves the end where it is.
  setTokenEndAdjuster([this](llvm::SMLoc &loc) {
    const char *p = loc.getPointer();
    llvm::SourceMgr &mgr = getSourceMgr();
    unsigned bufferID = findBufferContaining(loc);
    // The character is read only once a buffer is known to contain the position; the tests must
    // stay in this order. A position at the terminating zero has no token to move past.
    if (bufferID == 0 || *p == '\0')
      return;
    const llvm::MemoryBuffer *buffer = mgr.getMemoryBuffer(bufferID);
    if (p >= buffer->getBufferEnd())
      return;
    llvm::StringRef text(p, buffer->getBufferEnd() - p);
    // Lexes a single token from the position to find its end. A range that ends at the start of
    // the name count, for example, gets its end moved five characters on.
    Lexer lexer(*this, text, p, /*silent=*/true);
    const Token &token = lexer.getToken();
    if (token.isAny(Token::error, Token::eof))
      return;
    // A backtick identifier's token leaves out its closing backtick.
    loc = llvm::SMLoc::getFromPointer(
        token.getEndLoc().getPointer() +
        (token.is(Token::backtick_identifier) ? 1 : 0));
  });

  using DebugInfoLevel = Q::BROX::CompilationOptions::DebugInfoLevel;
  // The builder exists only when line tables or more are asked for and debugAtLevel is not set.
  // Otherwise it stays null, which translateLocation takes as the sign to return plain positions.
  if (options && options->debugLevel >= DebugInfoLevel::LineTables &&
      !options->debugAtLevel) {
    debugInfoBuilder =
        std::make_unique<Q::DebugInfo::DIBuilder>(config.context);
    Q::DebugInfo::DIFileAttr file =
        debugInfoBuilder->createFile(getBufferNameIdentifier(), "");
    debugInfoBuilder->initializeCompileUnit(
        unsigned(options->debugInfoLang), file, "Zarn",
        /*isOptimized=*/options->optimizationLevel != 0,
        Q::DebugInfo::EmissionKind(options->getDIEmissionKind()),
        Q::DebugInfo::NameTableKind::None);
  }

  // Last: it interns names in the dialects loaded above.
  closureEmitter = std::make_unique<ClosureEmitter>(*this);
}

// The order matters: first the destructors of persistent nodes, from the end of their list to its
// start, then the declaration resolver, and only after this body the remaining members.
SharedState::~SharedState() {
  // Nodes that hold values give them back while everything the values
  // refer to is still there.
  for (auto [object, destroy] : llvm::reverse(persistentDestructors))
    destroy(object);
  persistentDestructors.clear();
  // Declarations refer to the shared state and to its private part.
  declResolver.reset();
}

// Each run is half open: its start belongs to it, its end does not. Where runs overlap the largest
// allowance counts, so 2 and 5 around the same position give 5, not 7. A position in no run gets
// 0.
unsigned SharedState::getNestingAllowanceAt(llvm::SMLoc loc) const {
  const char *at = loc.getPointer();
  unsigned levels = 0;
  // A wrapper has two or three: no need for a search.
  for (const NestingAllowance &allowance : nestingAllowances)
    if (allowance.run.Start.getPointer() <= at &&
        at < allowance.run.End.getPointer())
      levels = std::max(levels, allowance.levels);
  return levels;
}

// Takes ownership of the new resolver. The one held before is destroyed here, so no reference to
// it may be used afterwards.
void SharedState::replaceDeclResolver(std::unique_ptr<DeclResolver> resolver) {
  declResolver = std::move(resolver);
}

bool SharedState::shouldDiagnoseMissingDocStrings() const {
  return impl->diagnoseMissingDocStrings;
}

llvm::StringRef SharedState::getDocPathPrefix() const {
  return impl->docPathPrefix;
}

// Must run exactly once: a second call ends the process, as long as the first was given a
// declaration. The caller keeps the declaration alive, since only its pointer is stored.
void SharedState::initialize(ASTDecl *topLevelDecl) {
  if (impl->topLevelDecl)
    llvm::report_fatal_error("!impl->topLevelDecl && \"already initialized\"");
  impl->topLevelDecl = topLevelDecl;
  impl->rootModuleState =
      std::make_unique<ModuleState>(topLevelDecl, std::nullopt);
  // Both maps hold plain pointers to a state that rootModuleState owns. In the package map the
  // null key stands for the root.
  impl->moduleStates[topLevelDecl] = impl->rootModuleState.get();
  impl->packageModuleStates[nullptr] = impl->rootModuleState.get();

  // The builtin names get a scope of their own, which shares the operation of the top level but
  // has no parent. Start and end cursor are the same, so it covers no source text.
  ASTDecl *builtins = declResolver->addDecl(
      topLevelDecl->getOp(), topLevelDecl->getLoc(), /*name=*/{},
      /*parent=*/nullptr, topLevelDecl->getCursor(), topLevelDecl->getCursor(),
      /*indentation=*/-1);
  addBuiltinTypes(builtins);
  // The scope is filled by hand, so it is marked as finished rather than left for the resolver to
  // parse.
  builtins->setResolvedness(DeclResolvedness::body);
  // Every builtin name is made visible in the top-level scope as an alias of the same
  // declarations, so a walk through the parents finds it there. An empty scope may have no name
  // table.
  if (ASTDecl::NameTable *table = builtins->getNameTable())
    for (auto &[name, decls] : *table)
      (void)declResolver->aliasDecls(decls, name, topLevelDecl->getLoc(),
                                     topLevelDecl);
  // scopedLookup skips scopes that are not resolved up to their body; without this mark the walk
  // would pass over the top level and its builtin names.
  topLevelDecl->setResolvedness(DeclResolvedness::body);
}

// Creates the types and attributes that getNoneType, getNoneAttr and getTypeCheckErrorType hand
// out, so those getters are of use only after initialize has called this.
void SharedState::addBuiltinTypes(ASTDecl *scope) {
  if (!declResolver)
    llvm::report_fatal_error("the builtin types need a declaration resolver");
  mlir::MLIRContext *context = getContext();
  impl->noneType = Q::BROX::NoneType::get(context);
  impl->noneAttr = Q::BROX::NoneAttr::get(context);
  impl->typeCheckErrorType = TypeCheckErrorType::get(context);
  auto metaType = Q::BROX::NonStructTypeType::get(context);
  std::pair<llvm::StringRef, mlir::Type> magicTypes[] = {
      {"__mlir_attr", MagicMLIRAttrType::get(context)},
      {"__mlir_deferred_attr", MagicMLIRDeferredAttrType::get(context)},
      {"__mlir_deferred_type", MagicMLIRDeferredTypeType::get(context)},
      {"__mlir_op", MagicMLIROpType::get(context)},
      {"__mlir_type", MagicMLIRTypeType::get(context)},
  };
  // Each name is declared with a value that wraps its type as a parameter of the metatype, and as
  // fully resolved, so looking it up starts no parsing.
  for (auto &[name, type] : magicTypes)
    declResolver->addFullyResolvedDecl(
        Q::BROX::TypeParamAttr::get(type, metaType), name, scope->getLoc(),
        scope);
}

ASTDecl *SharedState::getTopLevelDecl() const { return impl->topLevelDecl; }

TypeCheckErrorType SharedState::getTypeCheckErrorType() const {
  return impl->typeCheckErrorType;
}

Q::BROX::NoneType SharedState::getNoneType() const { return impl->noneType; }

Q::BROX::NoneAttr SharedState::getNoneAttr() const { return impl->noneAttr; }

// The block belongs to the private part and lives as long as it does; callers must not delete it.
// It can be changed through the pointer although this method is const.
mlir::Block *SharedState::getArgumentOwningBlock() const {
  return &impl->argumentOwningBlock;
}

llvm::ArrayRef<std::string> SharedState::getImportPaths() const {
  return impl->importPaths;
}

// Relies on the constructor having put the library folders first. Entries may be added behind
// them, but one inserted in front would shift the cut.
llvm::ArrayRef<std::string> SharedState::getLibraryPaths() const {
  return getImportPaths().take_front(impl->libraryPathCount);
}

llvm::ArrayRef<std::string> SharedState::getIncludedFiles() const {
  return impl->includedFiles;
}

void SharedState::addIncludedFile(llvm::StringRef path) {
  impl->includedFiles.emplace_back(path);
}

// Returns 0 for an unknown identifier, which no buffer has as its id. Only buffers that the source
// manager held when this state was constructed were entered by the constructor.
unsigned SharedState::getBufferIdForIdentifier(llvm::StringRef id) const {
  return impl->bufferIds.lookup(id);
}

namespace {
/// Decides whether an evaluator that binds nothing leaves a value as it is.
class UnboundEvaluationCheck {
public:
  // A null value, a leaf and an element met before all count as left alone. The last is sound
  // because one negative answer makes the whole result negative, so a repeated element can add
  // nothing new. Entering an element before its parts are walked also ends cycles. The set makes
  // an object good for one root value only.
  bool isLeftAlone(mlir::Attribute attr) {
    if (!attr || Q::BROX::detail::isParameterLeaf(attr) ||
        !seen.insert(attr.getAsOpaquePointer()).second)
      return true;
    // These kinds are changed, or may be changed, even when nothing is bound, so the answer is no
    // without a look at their parts.
    if (llvm::isa<Q::BROX::ContextuallyEvaluatedAttrInterface,
                  Q::BROX::ParamOperatorAttr, Q::BROX::BindParamsAttr>(attr))
      return false;
    return areSubElementsLeftAlone(attr);
  }
  // The same test for types. It shares the set of visited elements with the attribute version, as
  // types and attributes nest in each other.
  bool isLeftAlone(mlir::Type type) {
    if (!type || Q::BROX::detail::isParameterLeaf(type) ||
        !seen.insert(type.getAsOpaquePointer()).second)
      return true;
    if (llvm::isa<Q::BROX::ContextuallyEvaluatedTypeInterface,
                  Q::BROX::MLIRDeferredType>(type))
      return false;
    return areSubElementsLeftAlone(type);
  }

private:
  // The walk visits every direct part, but after the first negative answer the short-circuit skips
  // the descent into the remaining ones.
  template <typename T> bool areSubElementsLeftAlone(T value) {
    bool leftAlone = true;
    value.walkImmediateSubElements(
        [&](mlir::Attribute sub) { leftAlone = leftAlone && isLeftAlone(sub); },
        [&](mlir::Type sub) { leftAlone = leftAlone && isLeftAlone(sub); });
    return leftAlone;
  }

  llvm::SmallPtrSet<const void *, 32> seen;
};
} // namespace

// Each type is examined once. The entry found here stays valid during the check because the check
// works on its own set and does not touch this map.
bool SharedState::Impl::isLeftAloneWithoutBindings(mlir::Type type) {
  auto [it, inserted] =
      leftAloneWithoutBindings.try_emplace(type.getAsOpaquePointer(), false);
  if (inserted)
    it->second = UnboundEvaluationCheck().isLeftAlone(type);
  return it->second;
}

CachedOriginFinder &SharedState::getOriginFinder() {
  return impl->originFinder;
}

// Several records for one closure are combined with "and": true, then false, then true leaves
// false. Once a closure is recorded as not read-only, no later call can change that.
void SharedState::recordClosureReadOnly(mlir::Attribute closure,
                                        bool readOnly) {
  auto [entry, isNew] = impl->readOnlyClosures.try_emplace(closure, readOnly);
  if (!isNew)
    entry->second &= readOnly;
}

// A closure that was never recorded counts as not read-only, so the cautious answer is the
// default.
bool SharedState::isClosureReadOnly(mlir::Attribute closure) const {
  auto found = impl->readOnlyClosures.find(closure);
  return found != impl->readOnlyClosures.end() && found->second;
}

// Tells whether all closures bound as parameters of a callee are recorded as read-only. A callee
// that is null or no symbol constant gives false, while a symbol without any parameter that
// matters gives true.
bool SharedState::areParameterClosuresReadOnly(mlir::TypedAttr callee) {
  auto symbol = llvm::dyn_cast_if_present<SymbolConstantAttr>(callee);
  if (!symbol)
    return false;
  for (mlir::TypedAttr value : symbol.getParamValues()) {
    // Only function values that refer to some origin are of interest. Null values, values of other
    // types and functions without origins cannot spoil the answer.
    if (!value ||
        !FnTypeGeneratorType::classof(getCanonicalType(value.getType())) ||
        getOriginFinder().findOriginsIn({}, {value}).empty())
      continue;
    // The value names the closure as written, through casts of its type.
    bool named = false, readOnly = true;
    value.walk([&](ParamDeclRefAttr ref) {
      if (!FnTypeGeneratorType::classof(getCanonicalType(ref.getType())))
        return;
      named = true;
      readOnly &= isClosureReadOnly(ref);
    });
    // A value in which no function parameter is named cannot be matched with a record, so it
    // counts against the callee just like a closure that is not read-only.
    if (!named || !readOnly)
      return false;
  }
  return true;
}

// Saves the uniquing of the string in the context on repeated requests; the same text gives the
// same attribute either way.
mlir::StringAttr SharedState::getNameAttr(llvm::StringRef name) {
  auto [it, inserted] = impl->nameAttrs.try_emplace(name);
  if (inserted)
    it->second = mlir::StringAttr::get(getContext(), name);
  return it->second;
}

mlir::Location SharedState::translateLocation(llvm::SMLoc loc) {
  // A statement asks for the positions of its tokens several times; the
  // line search and the uniquing of the location are paid once.
  auto key = reinterpret_cast<uintptr_t>(loc.getPointer());
  auto kept = impl->translatedLocations.find(key);
  mlir::Location result = kept != impl->translatedLocations.end()
                              ? kept->second
                              : ZarnDiags::translateLocation(loc);
  // Checked before the cast below, which must not be given a null location.
  if (!mlir::LocationAttr(result))
    llvm::report_fatal_error("a source position did not translate");
  if (kept == impl->translatedLocations.end())
    if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColLoc>(result);
        fileLoc && fileLoc.getLine() != 0)
      impl->translatedLocations.try_emplace(key, result);
  // The scope is added after the kept position is read and never stored with it, so one source
  // position can be given different scopes at different times.
  if (debugInfoBuilder)
    return debugInfoBuilder->createScopedLoc(result);
  return result;
}

// The keys are addresses within source text. Once such text is released, other text may come to
// lie at the same address, and a kept entry would then give it the wrong line.
void SharedState::forgetTranslatedLocations() {
  impl->translatedLocations.shrink_and_clear();
}

// Builds a position from given numbers. Unlike translateLocation it keeps nothing and adds no
// debug scope.
mlir::Location SharedState::createLocation(llvm::StringRef filename,
                                           unsigned line, unsigned column) {
  return mlir::FileLineColLoc::get(
      mlir::StringAttr::get(getContext(), getCanonicalFilename(filename)), line,
      column);
}

void SharedState::collectParamRefsInType(
    mlir::Type type, llvm::SmallVectorImpl<Q::BROX::ParamDeclRefAttr> &refs) {
  // The collector wants these two arguments as well; their values are not used after the call.
  bool contextual = false;
  uint64_t reach = 0;
  impl->parameterCollector.collectUsesFromType(type, refs, contextual, reach);
}

// The copy has exactly the length of the text and no terminating zero is asked for, so use the
// result with its size and not as a C string.
llvm::StringRef SharedState::getPersistentCopy(llvm::StringRef text) {
  llvm::ArrayRef<char> copy = getPersistentCopy(llvm::ArrayRef<char>(text));
  return {copy.data(), copy.size()};
}

// The first record for a declaration wins and later calls change nothing. The list of pointers is
// copied, so the caller's array may go, but the nodes it points to must live on.
void SharedState::recordBodyDecorators(const ASTDecl *decl,
                                       llvm::ArrayRef<ExprNode *> decorators) {
  auto [it, inserted] = impl->bodyDecorators.try_emplace(decl);
  if (inserted)
    it->second = getPersistentCopy(decorators);
}

llvm::ArrayRef<ExprNode *>
SharedState::getRecordedBodyDecorators(const ASTDecl *decl) const {
  // An empty list can mean that nothing was recorded or that an empty list was.
  return impl->bodyDecorators.lookup(decl);
}

//===----------------------------------------------------------------------===//
// Symbol tables
//===----------------------------------------------------------------------===//

mlir::Operation *
SharedState::uniquifyNameAndAddToParentSymbolTable(mlir::Operation *op) {
  // Gives the operation a name that is free in its nearest enclosing symbol table and enters it
  // there, leaving its place in the block unchanged. Returns the operation that already held the
  // name, or null when there was no clash and the name stays.
  if (!op)
    llvm::report_fatal_error(
        "declOp && \"Cannot set a symbol for non-operation decl\"");
  mlir::Operation *tableOp =
      mlir::SymbolTable::getNearestSymbolTable(op->getParentOp());
  if (!tableOp)
    llvm::report_fatal_error("a symbol declaration outside every symbol table");
  mlir::SymbolTable &table = impl->symbolTables.getSymbolTable(tableOp);

  // Out of its block and its table, the operation is not its own clash. A
  // table built after the operation was made lists it already.
  mlir::StringAttr name = mlir::SymbolTable::getSymbolName(op);
  if (table.lookup(name) == op)
    table.remove(op);
  mlir::Block *block = op->getBlock();
  // The neighbour is noted before the operation is unlinked, since afterwards its old place could
  // not be found. Unlinking does not destroy the operation.
  mlir::Block::iterator next = std::next(op->getIterator());
  op->remove();

  mlir::Operation *clash = table.lookup(name);
  if (clash) {
    // The counter is kept for each pair of table and name and passed on by reference, so a further
    // clash over the same name can go on from where the last one stopped.
    unsigned &counter = impl->uniqueNameCounters[{tableOp, name}];
    std::string unique = Q::getUniqueSymbolName(name.str(), table, counter);
    mlir::SymbolTable::setSymbolName(op, unique);
  }
  mlir::StringAttr newName = mlir::SymbolTable::getSymbolName(op);
  table.insert(op);
  // The insertion renames an operation whose name is taken. That must not happen here, as the name
  // was made free above, so a change means that table and counter disagree.
  if (newName != mlir::SymbolTable::getSymbolName(op))
    llvm::report_fatal_error(
        "newName == SymbolTable::getSymbolName(declOp) && \"symbol table "
        "insertion changed the name\"");
  // The insertion put the operation at the end of the table's block.
  op->moveBefore(block, next);
  return clash;
}

// Removes a module and everything kept about it. The operation itself goes last, because the steps
// before it still read its name, its parent and its nested operations.
void SharedState::eraseModule(ASTDecl *module) {
  mlir::Operation *moduleOp = module->getOp();
  ModuleState *moduleState = getModuleState(module);
  ModuleState &root = *impl->rootModuleState;
  if (!moduleOp || !moduleState || module->getParent() != root.decl)
    llvm::report_fatal_error("only a module made by 'createModule' is erased");

  // Made last, the module's state is found from the end of the list.
  mlir::StringAttr name = llvm::cast<FileModuleOp>(moduleOp).getSymNameAttr();
  // The name may meanwhile belong to a different module, so the entry is erased only if it still
  // leads to this state.
  if (auto found = root.nestedModuleMap.find(name);
      found != root.nestedModuleMap.end() && found->second == moduleState)
    root.nestedModuleMap.erase(found);
  // Goes before the owning pointer below, so that the map does not keep a pointer to a destroyed
  // state.
  impl->moduleStates.erase(module);
  auto owned = llvm::find_if(llvm::reverse(root.nestedModules),
                             [&](const std::unique_ptr<ModuleState> &state) {
                               return state.get() == moduleState;
                             });
  // A reverse iterator's base() points one element further on in forward order. Stepping on by one
  // first makes it the element that was found; without the step its neighbour would be erased.
  if (owned != root.nestedModules.rend())
    root.nestedModules.erase(std::next(owned).base());

  llvm::SmallPtrSet<mlir::Operation *, 8> tables;
  // The caches are keyed by operation pointers, and memory of a destroyed operation can be used
  // again. So every nested operation is taken out of them, and each symbol table is noted for the
  // counters below.
  moduleOp->walk([&](mlir::Operation *op) {
    impl->closureParamCaptures.erase(op);
    if (op->hasTrait<mlir::OpTrait::SymbolTable>()) {
      impl->symbolTables.invalidateSymbolTable(op);
      tables.insert(op);
    }
  });
  // The loop goes on from an entry it has just erased, so the map must be of a kind whose
  // iterators survive that.
  for (auto it = impl->uniqueNameCounters.begin(),
            end = impl->uniqueNameCounters.end();
       it != end; ++it)
    if (tables.contains(it->first.first))
      impl->uniqueNameCounters.erase(it);
  // The enclosing table is not destroyed with the module and would otherwise still list its name.
  if (mlir::Operation *tableOp =
          mlir::SymbolTable::getNearestSymbolTable(moduleOp->getParentOp()))
    impl->symbolTables.getSymbolTable(tableOp).remove(moduleOp);

  std::vector<ASTDecl *> released = declResolver->forgetModule(module);
  llvm::SmallPtrSet<const ASTDecl *, 32> gone(llvm::from_range, released);
  // A later declaration takes the storage of one of these: nothing keyed
  // by them may stay.
  for (ASTDecl *decl : released) {
    impl->bodyDecorators.erase(decl);
    impl->scopeCaptures.erase(decl);
    impl->defaultCaptureConventions.erase(decl);
  }
  // The declaration is only one part of this key, so the entries cannot be looked up directly and
  // the whole cache is searched.
  for (auto it = impl->nominalConformanceCache.begin(),
            end = impl->nominalConformanceCache.end();
       it != end; ++it)
    if (gone.contains(std::get<0>(it->first)))
      impl->nominalConformanceCache.erase(it);
  // Only now may the storage be handed out again, after all entries keyed by the old declarations
  // are gone.
  declResolver->reuseStorageOf(released);

  Q::eraseNest(moduleOp);
}

// Looks only in the declaration's own table. A declaration without an operation has none and ends
// the process.
mlir::Operation *SharedState::lookupSymbolIn(const ASTDecl *decl,
                                             mlir::StringAttr name) {
  mlir::Operation *tableOp = decl->getOp();
  if (!tableOp)
    llvm::report_fatal_error("tableOp && \"decl is not an operation\"");
  return impl->symbolTables.lookupSymbolIn(tableOp, name);
}

//===----------------------------------------------------------------------===//
// Scoped lookups
//===----------------------------------------------------------------------===//

/// Whether a hit in a struct or trait scope reaches a bare name: only a set
/// compile-time parameter value does.
static bool holdsSetParameterValue(const ASTDecl *decl) {
  return bool(decl->getCompiledValue());
}

/// The scope's own declarations of `name`, importing its pending wildcard
/// imports newest first until one provides it.
static llvm::ArrayRef<ASTDecl *>
lookupInScopeWithWildcards(DeclResolver &resolver, ASTDecl *scope,
                           mlir::StringAttr name) {
  llvm::ArrayRef<ASTDecl *> found = scope->lookupInCurrentScope(name);
  // Each round takes one import off the scope's list, so the loop ends. An import that fails is
  // passed over and the next one tried.
  while (found.empty()) {
    std::optional<UnresolvedWildcardImport> import =
        scope->popLatestUnresolvedWildcardImport(name.getValue());
    if (!import)
      break;
    if (mlir::succeeded(resolver.importWildcardDeclsFromModule(scope, *import)))
      found = scope->lookupInCurrentScope(name);
  }
  return found;
}

DeclLookupResult SharedState::scopedLookup(mlir::StringAttr name,
                                           llvm::SMLoc loc, ASTDecl *scope,
                                           bool lookInParents,
                                           bool resolveAllFound) {
  // A package has its names in its init module, so the search moves there. A package without one
  // has no names to offer, while an init that fails to resolve makes the lookup fail, which
  // callers can tell from not found.
  if (scope->getOpAs<PackageOp>()) {
    mlir::FailureOr<ASTDecl *> init =
        declResolver->bodyResolvePackageInit(scope, loc);
    if (mlir::failed(init))
      return DeclLookupResult::failed();
    if (!*init)
      return DeclLookupResult::notFound();
    return lookupAndResolveDecl(name.getValue(), loc, *init, lookInParents,
                                resolveAllFound);
  }
  // A search in one scope only, as for the members of a type: here struct and trait members count
  // as found without the filter used below.
  if (!lookInParents) {
    llvm::ArrayRef<ASTDecl *> found =
        lookupInScopeWithWildcards(*declResolver, scope, name);
    return found.empty() ? DeclLookupResult::notFound()
                         : DeclLookupResult::found(found);
  }
  llvm::ArrayRef<ASTDecl *> candidates;
  for (ASTDecl *decl = scope; decl; decl = decl->getParent()) {
    // Enclosing scopes are resolved already: their bodies hold this one.
    llvm::ArrayRef<ASTDecl *> found =
        decl->getResolvedness() == DeclResolvedness::body
            ? lookupInScopeWithWildcards(*declResolver, decl, name)
            : llvm::ArrayRef<ASTDecl *>();
    if (found.empty())
      continue;
    // For a bare x inside a method, a member x of the struct is passed over and an x of the module
    // is returned. If there is no other x, the result is not found, with the member as a
    // candidate.
    if (decl->getOpAs<StructDeclOp>() || decl->getOpAs<TraitDeclOp>()) {
      if (!holdsSetParameterValue(found.front())) {
        // Only the innermost type with such a member supplies candidates; outer ones do not
        // replace them.
        if (candidates.empty())
          candidates = found;
        continue;
      }
    }
    return DeclLookupResult::found(found);
  }
  return DeclLookupResult::notFound(candidates);
}

// Looks a name up, resolves what was found, and looks again, since resolving an import placeholder
// can put other declarations in its place. The loop runs again only when the second lookup gives a
// different placeholder.
DeclLookupResult SharedState::lookupAndResolveDecl(llvm::StringRef name,
                                                   llvm::SMLoc loc,
                                                   ASTDecl *scope,
                                                   bool lookInParents,
                                                   bool resolveAllFound) {
  mlir::StringAttr nameAttr = getNameAttr(name);
  while (true) {
    if (!declResolver->resolve(scope, DeclResolvedness::body, loc))
      return DeclLookupResult::failed();
    DeclLookupResult first =
        scopedLookup(nameAttr, loc, scope, lookInParents, resolveAllFound);
    if (first.isNotFound())
      return first;

    // A list of its own, because the front entry is compared with the second result after
    // resolving may have changed the scope.
    llvm::SmallVector<ASTDecl *, 2> found(first.getDecls());
    bool firstIsImport =
        !found.empty() && found.front()->getOpAs<UnresolvedImportOp>();
    // Imports are always resolved up to their signature, other declarations only on request. One
    // failure makes the whole lookup fail.
    for (ASTDecl *decl : found) {
      if ((resolveAllFound || decl->getOpAs<UnresolvedImportOp>()) &&
          !declResolver->resolve(decl, DeclResolvedness::signature, loc))
        return DeclLookupResult::failed();
    }

    DeclLookupResult second =
        scopedLookup(nameAttr, loc, scope, lookInParents, resolveAllFound);
    // A placeholder that became the import of a module is that import.
    if (!firstIsImport || !second.isFound() ||
        !second.getDecls().front()->getOpAs<UnresolvedImportOp>())
      return second;
    // An import that resolved to another import is followed; one that
    // resolved to itself would be followed for ever.
    if (second.getDecls().front() == found.front()) {
      emitError(loc, "import cycle while looking up '" + name + "'");
      return DeclLookupResult::failed();
    }
  }
}

// Does not stop at the first scope with a hit as scopedLookup does, but gathers the hits of all
// enclosing scopes, innermost first. All pending wildcard imports that may provide the name are
// brought in, even when the scope already has it; a failing one is ignored.
void SharedState::collectAllDeclsWithName(
    mlir::StringAttr name, ASTDecl *scope,
    llvm::SmallVectorImpl<ASTDecl *> &found,
    llvm::SmallVectorImpl<ASTDecl *> &candidates) {
  for (ASTDecl *decl = scope; decl; decl = decl->getParent()) {
    if (decl->getResolvedness() != DeclResolvedness::body)
      continue;
    while (std::optional<UnresolvedWildcardImport> import =
               decl->popLatestUnresolvedWildcardImport(name.getValue()))
      (void)declResolver->importWildcardDeclsFromModule(decl, *import);
    llvm::ArrayRef<ASTDecl *> hits = decl->lookupInCurrentScope(name);
    if (hits.empty())
      continue;
    if (decl->getOpAs<StructDeclOp>() && !holdsSetParameterValue(hits.front()))
      candidates.append(hits.begin(), hits.end());
    else
      found.append(hits.begin(), hits.end());
  }
}

// Repeats collecting and resolving until the set of declarations no longer changes. Candidates are
// reported only when nothing was found in any scope.
DeclLookupResult SharedState::lookupAllDeclsWithName(llvm::StringRef name,
                                                     llvm::SMLoc loc,
                                                     ASTDecl *scope,
                                                     bool import) {
  mlir::StringAttr nameAttr = getNameAttr(name);
  while (true) {
    llvm::SmallVector<ASTDecl *, 4> found, candidates;
    collectAllDeclsWithName(nameAttr, scope, found, candidates);
    if (found.empty())
      return DeclLookupResult::notFound(candidates);

    // Only imports that are still unparsed are resolved. If there was none, the collected list is
    // already final and the second pass can be left out.
    bool resolvedAny = false;
    for (ASTDecl *decl : found) {
      if (!decl->getOpAs<UnresolvedImportOp>() ||
          decl->getResolvedness() != DeclResolvedness::unparsed)
        continue;
      if (mlir::failed(declResolver->resolveSignature(decl, import)))
        return DeclLookupResult::failed();
      resolvedAny = true;
    }
    if (!resolvedAny)
      return DeclLookupResult::found(found);

    llvm::SmallVector<ASTDecl *, 4> again, againCandidates;
    collectAllDeclsWithName(nameAttr, scope, again, againCandidates);
    if (again.empty())
      return DeclLookupResult::notFound(againCandidates);
    // Resolving replaced or added declarations, and the new ones may be unparsed imports
    // themselves, so everything starts again.
    if (again != found)
      continue;
    // Nothing changed: an import still unresolved would be resolved again
    // for ever.
    if (llvm::any_of(again, [](ASTDecl *decl) {
          return decl->getOpAs<UnresolvedImportOp>() &&
                 decl->getResolvedness() == DeclResolvedness::unparsed;
        })) {
      emitError(loc, "import cycle while looking up '" + name + "'");
      return DeclLookupResult::failed();
    }
    return DeclLookupResult::found(again);
  }
}

// A null declaration has no members. A failed lookup also gives false, so this answer does not
// tell a missing member from an error.
bool SharedState::typeHasMember(ASTDecl *typeDecl, llvm::StringRef name,
                                llvm::SMLoc loc) {
  return typeDecl && lookupAndResolveDecl(name, loc, typeDecl,
                                          /*lookInParents=*/false,
                                          /*resolveAllFound=*/true)
                         .isFound();
}

//===----------------------------------------------------------------------===//
// Answers kept while no declaration changes
//===----------------------------------------------------------------------===//

bool SharedState::dropKeptAnswersIfStale() {
  // The shared gate of the methods below. With answers kept at generation 4 and declarations now
  // at 5, all four maps are emptied and 5 is noted. True means that they were just emptied, so a
  // lookup need not search.
  if (keptGeneration == declGeneration)
    return false;
  // Each map is cleared before the storage of its keys, since the keys point into that storage.
  foldedConstructions.clear();
  foldedKeys.Reset();
  resolvedOperators.clear();
  resolvedOperatorKeys.Reset();
  registerPassabilities.clear();
  declaredStructTypes.clear();
  keptGeneration = declGeneration;
  return true;
}

mlir::TypedAttr
SharedState::lookupFoldedConstruction(llvm::ArrayRef<uintptr_t> key) {
  if (dropKeptAnswersIfStale())
    return {};
  // A null result means that nothing is kept for this key, so remembering a null value has no
  // effect a caller could see.
  return foldedConstructions.lookup(key);
}

// Stale answers are dropped first. Otherwise the new entry would be stored under the old
// generation and thrown away by the next lookup.
void SharedState::rememberFoldedConstruction(llvm::ArrayRef<uintptr_t> key,
                                             mlir::TypedAttr value) {
  (void)dropKeptAnswersIfStale();
  // The entry keeps a copy of the key: the caller's storage goes.
  uintptr_t *copy = foldedKeys.Allocate<uintptr_t>(key.size());
  llvm::copy(key, copy);
  foldedConstructions[llvm::ArrayRef<uintptr_t>(copy, key.size())] = value;
}

mlir::TypedAttr
SharedState::lookupResolvedOperator(llvm::ArrayRef<uintptr_t> key) {
  if (dropKeptAnswersIfStale())
    return {};
  return resolvedOperators.lookup(key);
}

void SharedState::rememberResolvedOperator(llvm::ArrayRef<uintptr_t> key,
                                           mlir::TypedAttr callee) {
  (void)dropKeptAnswersIfStale();
  // The map key only points to its elements, so they are copied into storage that lasts until the
  // next drop. Remembering a key again replaces the value, and the extra copy lies unused until
  // then.
  uintptr_t *copy = resolvedOperatorKeys.Allocate<uintptr_t>(key.size());
  llvm::copy(key, copy);
  resolvedOperators[llvm::ArrayRef<uintptr_t>(copy, key.size())] = callee;
}

std::optional<TypeConvention>
SharedState::lookupRegisterPassability(mlir::Type type,
                                       TypeConvention fallback) {
  if (dropKeptAnswersIfStale())
    return std::nullopt;
  // The fallback is part of the key, so the same type may have a different answer for each
  // fallback.
  auto found = registerPassabilities.find(
      {type.getAsOpaquePointer(), static_cast<uint32_t>(fallback)});
  if (found == registerPassabilities.end())
    return std::nullopt;
  return found->second;
}

void SharedState::rememberRegisterPassability(mlir::Type type,
                                              TypeConvention fallback,
                                              TypeConvention convention) {
  (void)dropKeptAnswersIfStale();
  // Must use the same pair as the lookup above, or the answer would never be found again.
  registerPassabilities[{type.getAsOpaquePointer(),
                         static_cast<uint32_t>(fallback)}] = convention;
}

mlir::Type SharedState::lookupDeclaredStructType(const ASTDecl *decl) {
  if (dropKeptAnswersIfStale())
    return {};
  // Null when no type is kept. The key is an address, which is one more reason why a change of
  // declarations must empty the map.
  return declaredStructTypes.lookup(decl);
}

void SharedState::rememberDeclaredStructType(const ASTDecl *decl,
                                             mlir::Type type) {
  (void)dropKeptAnswersIfStale();
  declaredStructTypes[decl] = type;
}

// This and the following answers depend on uniqued types and attributes, not on the declaration
// generation, so dropKeptAnswersIfStale leaves them alone.
Q::BROX::SymbolConstantAttr SharedState::getLiteralSymbolConstant(
    Q::BROX::FuncLiteralTypeGeneratorType literal) {
  auto [entry, inserted] =
      impl->literalSymbolConstants.try_emplace(literal.getAsOpaquePointer());
  if (inserted)
    entry->second = literal.getSymbolConstantAttr();
  return entry->second;
}

bool SharedState::holdsWitnessLookup(mlir::Type type) {
  auto [entry, inserted] =
      impl->witnessLookupHolders.try_emplace(type.getAsOpaquePointer(), false);
  // One hit is enough, so the walk is interrupted at the first witness lookup, and the
  // interruption itself is the answer.
  if (inserted)
    entry->second = type.walk([](Q::BROX::GetWitnessAttr) {
                          return mlir::WalkResult::interrupt();
                        })
                        .wasInterrupted();
  return entry->second;
}

// Null is passed through and never entered in the map. The member function hides the free function
// of the same name, which is why the call below is qualified.
mlir::Type SharedState::getCanonicalType(mlir::Type type) {
  if (!type)
    return type;
  auto [entry, inserted] =
      impl->canonicalTypes.try_emplace(type.getAsOpaquePointer());
  if (inserted)
    entry->second = Q::BROX::getCanonicalType(type);
  return entry->second;
}

// Keyed by the spelling, so two spellings of one number are converted separately but give the same
// value.
mlir::TypedAttr SharedState::getIntLiteralValue(llvm::StringRef spelling) {
  auto [entry, inserted] = impl->intLiteralValues.try_emplace(spelling);
  if (!inserted)
    return entry->second;
  llvm::APInt bits = Lexer::getIntegerLiteralValue(spelling);
  // A minus sign is an operator of its own: no literal is negative.
  if (bits.isNegative())
    bits = bits.zext(bits.getBitWidth() + 1);
  entry->second =
      Q::BROX::POP::IntLiteralAttr::get(getContext(), Q::IPInt(bits));
  return entry->second;
}

// Returns the callee in a form that can be called directly, or null if parameters are still open
// or body constraints remain. The callee must not be null, as its type is read.
mlir::TypedAttr SharedState::getDirectCallee(mlir::TypedAttr callee) {
  auto [entry, inserted] =
      impl->directCallees.try_emplace(callee.getAsOpaquePointer());
  if (!inserted)
    return entry->second;
  mlir::TypedAttr direct = callee;
  mlir::Type type = Q::BROX::SugarAttr::strip(callee.getType());
  if (auto literal =
          llvm::dyn_cast<Q::BROX::FuncLiteralTypeGeneratorType>(type)) {
    // The entry was created empty, so this early return also records the negative answer for later
    // calls.
    if (!literal.isFullyBound() || !literal.getBodyConstraints().empty())
      return entry->second;
    // A function literal is replaced by the symbol it stands for, and the test below then applies
    // to that symbol's type. The nested call fills a different map, so the entry held here stays
    // valid.
    Q::BROX::SymbolConstantAttr symbol = getLiteralSymbolConstant(literal);
    direct = symbol;
    type = Q::BROX::SugarAttr::strip(symbol.getType());
  }
  auto signature = llvm::dyn_cast<FnTypeGeneratorType>(type);
  if (signature && signature.isFullyBound() &&
      signature.getBodyConstraints().empty())
    entry->second = direct;
  return entry->second;
}

// The answer for each origin is worked out once; later calls return the stored value, also when it
// is false.
bool SharedState::isKnownReadOnlyOrigin(mlir::TypedAttr origin) {
  auto [entry, inserted] =
      impl->readOnlyOrigins.try_emplace(origin.getAsOpaquePointer(), false);
  if (inserted)
    entry->second = OriginType::isMutableKnown(origin, false);
  return entry->second;
}

mlir::Type
SharedState::lookupOriginsSubstitution(llvm::ArrayRef<uintptr_t> key) const {
  // Null means that no substitution is kept under this key.
  return originsSubstitutions.lookup(key);
}

void SharedState::rememberOriginsSubstitution(llvm::ArrayRef<uintptr_t> key,
                                              mlir::Type substituted) {
  // These keys have storage of their own, apart from the storage that dropKeptAnswersIfStale
  // resets, so the entries outlast a change of generation.
  uintptr_t *copy = originsSubstitutionKeys.Allocate<uintptr_t>(key.size());
  llvm::copy(key, copy);
  originsSubstitutions[llvm::ArrayRef<uintptr_t>(copy, key.size())] =
      substituted;
}
