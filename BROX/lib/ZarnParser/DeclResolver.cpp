//===- DeclResolver.cpp - Declaration records and their names -------------===//

#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/CrashReporter.h"
#include "BROX/ZarnParser/EntryExport.h"
#include "BROX/ZarnParser/ModuleState.h"
#include "BROX/ZarnParser/ParserBase.h"
#include "BROX/ZarnParser/SharedState.h"
#include "SharedStateImpl.h"

#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <deque>

using namespace Q::BROX::LIT;

// Creates the records of declarations, files them under their names, maps symbols back to them and
// raises them through the levels unparsed, signature and body. The add functions all build on
// createUnlistedDecl and then attach the record to its parent's name table, where redefinitions
// are found. Resolution enters through resolve, which returns at once if the level is reached and
// otherwise goes to resolveFurther; that reads bytecode, names functions or parses module and
// package bodies. The set of declarations in progress, kept by ProcessingScope, exposes recursion.
// resolveAllReferencedFrom drives this from a root and can finally erase what stayed unparsed.
DeclResolver::DeclResolver(SharedState &state) : state(state) {}

DeclResolver::~DeclResolver() {
  // The nodes live in the shared state's allocator, which frees no object.
  for (ASTDecl *decl : allDecls)
    decl->~ASTDecl();
}

// Unlisted means absent from the name tables only: the record still enters allDecls, through which
// it is destroyed and through which eraseUnreadDecls finds it.
ASTDecl *DeclResolver::createUnlistedDecl(DeclValue value, llvm::SMLoc loc,
                                          ASTDecl *parent,
                                          const LexerCursor &begin,
                                          const LexerCursor &end,
                                          int64_t indentation) {
  ASTDecl *decl = state.allocPersistent<ASTDecl>(
      state, std::move(value), loc, parent, begin, end, indentation);
  allDecls.push_back(decl);
  // The value of an earlier error stays silent.
  if (mlir::TypedAttr attr = decl->getCompiledValue())
    if (llvm::isa<TypeCheckErrorType>(attr.getType()))
      decl->setErroneous();
  return decl;
}

ASTDecl *DeclResolver::addDecl(DeclValue value, llvm::SMLoc loc,
                               mlir::StringAttr name, ASTDecl *parent,
                               const LexerCursor &begin, const LexerCursor &end,
                               int64_t indentation) {
  ASTDecl *decl = createUnlistedDecl(std::move(value), loc, parent, begin, end,
                                     indentation);
  // A null name leaves the record unlisted.
  if (name)
    attachDeclToParentNameTable(decl, name);
  return decl;
}

ASTDecl *DeclResolver::addBytecodeDecl(mlir::Operation *op,
                                       mlir::StringAttr name, ASTDecl *parent,
                                       DeclResolvedness level) {
  llvm::SMLoc loc = state.convertLocToSMLoc(op->getLoc());
  // There is no source text behind such a record, hence the empty cursors. The bytecode flag set
  // below is what sends resolveFurther to the reader instead of the parser.
  ASTDecl *decl = createUnlistedDecl(op, loc, parent, {}, {}, -1);
  if (name)
    attachDeclToParentNameTable(decl, name);
  decl->setResolvedness(DeclResolvedness(uint8_t(level) & 0x7));
  decl->setFromBytecode();
  return decl;
}

ASTDecl *DeclResolver::addFullyResolvedDecl(DeclValue value,
                                            mlir::StringAttr name,
                                            llvm::SMLoc loc, ASTDecl *parent) {
  ASTDecl *decl = createUnlistedDecl(std::move(value), loc, parent, {}, {}, 0);
  if (name)
    attachDeclToParentNameTable(decl, name);
  decl->setResolvedness(DeclResolvedness::body);
  return decl;
}

// The name becomes a non-null attribute here, so this overload always goes through the name table,
// whereas the one above skips it for a null name.
ASTDecl *DeclResolver::addFullyResolvedDecl(DeclValue value,
                                            llvm::StringRef name,
                                            llvm::SMLoc loc, ASTDecl *parent) {
  return addFullyResolvedDecl(std::move(value),
                              mlir::StringAttr::get(state.getContext(), name),
                              loc, parent);
}

ASTDecl *DeclResolver::addErroneousDecl(llvm::StringRef name, llvm::SMLoc loc,
                                        ASTDecl *parent, bool unlisted) {
  auto value = llvm::cast<mlir::TypedAttr>(
      mlir::BoolAttr::get(state.getContext(), true));
  ASTDecl *decl;
  // The unlisted form keeps a broken name out of the parent's table, where it could clash with a
  // later definition.
  if (unlisted) {
    decl = createUnlistedDecl(value, loc, parent, {}, {}, 0);
    decl->setResolvedness(DeclResolvedness::body);
  } else {
    decl = addFullyResolvedDecl(value, name, loc, parent);
  }
  // With the body level reached and the flag set, any later resolve returns false at once and
  // emits no second diagnostic.
  decl->setErroneous();
  return decl;
}

//===----------------------------------------------------------------------===//
// Name tables
//===----------------------------------------------------------------------===//

static bool isSingleNamespaceKind(const ASTDecl *decl) {
  // The check tolerates a null operation, since a declaration may hold an attribute instead.
  return llvm::isa_and_present<StructDeclOp, ExtensionDeclOp,
                               UnresolvedImportOp>(decl->getOp());
}

/// Whether the declarations may share one name: structs, extensions and
/// import placeholders only, with at most one struct.
static bool canMergeSingleNamespaceDecls(llvm::ArrayRef<ASTDecl *> a,
                                         llvm::ArrayRef<ASTDecl *> b) {
  // One struct with two extensions passes. A second struct in either list raises the count to 2
  // and fails.
  unsigned structs = 0;
  for (llvm::ArrayRef<ASTDecl *> list : {a, b})
    for (ASTDecl *decl : list) {
      if (!isSingleNamespaceKind(decl))
        return false;
      if (decl->getOpAs<StructDeclOp>() && ++structs > 1)
        return false;
    }
  return true;
}

// Both sides are flagged, so resolving either of them fails from now on. The callers return
// without adding the new declaration to the list.
static void reportConflict(SharedState &state, ASTDecl *decl,
                           const llvm::Twine &message, ASTDecl *previous,
                           const llvm::Twine &note) {
  state.emitError(decl->getLoc(), message).attachNote(previous->getLoc())
      << note;
  decl->setErroneous();
  previous->setErroneous();
}

// Files a declaration under a name according to its kind. Functions share a name with functions;
// structs and extensions follow their own rules; anything else needs a free name, except for some
// import placeholders. In a conflict the list stays as it was.
void DeclResolver::attachDeclToParentNameTable(ASTDecl *decl,
                                               mlir::StringAttr name) {
  ASTDecl::NameTable &table = decl->getParent()->getOrCreateNameTable();
  ASTDecl::DeclList &list = table[name];
  std::string quoted = ("'" + name.getValue() + "'").str();

  if (decl->getOpAs<FnOp>()) {
    for (ASTDecl *entry : list)
      if (!entry->getOpAs<FnOp>())
        return reportConflict(state, decl, "invalid redefinition of " + quoted,
                              entry,
                              "cannot overload with this non-function "
                              "definition");
    // No symbol is registered for a function here. That waits for finalizeFuncSignature, when its
    // name is settled.
    list.push_back(decl);
    return;
  }

  bool isStruct = bool(decl->getOpAs<StructDeclOp>());
  if (isStruct || decl->getOpAs<ExtensionDeclOp>()) {
    llvm::StringRef label = isStruct ? "a struct" : "an extension";
    for (ASTDecl *entry : list) {
      mlir::Operation *op = entry->getOp();
      // An extension may join structs, other extensions and import placeholders. A struct may join
      // extensions only, and the two messages below tell a second struct from any other clash.
      if (!isStruct) {
        if (isSingleNamespaceKind(entry))
          continue;
        return reportConflict(
            state, decl, "cannot define " + label + " here with name " + quoted,
            entry, "conflicts with this previous declaration");
      }
      if (llvm::isa_and_present<ExtensionDeclOp>(op))
        continue;
      if (llvm::isa_and_present<StructDeclOp>(op))
        return reportConflict(
            state, decl, "invalid redefinition of " + quoted, entry,
            "conflicts with this previous struct declaration");
      return reportConflict(state, decl,
                            "cannot define a struct here with name " + quoted,
                            entry, "conflicts with this previous declaration");
    }
    list.push_back(decl);
    registerDeclSymbol(decl);
    return;
  }

  if (list.empty()) {
    list.push_back(decl);
    registerDeclSymbol(decl);
    return;
  }
  if (auto import = decl->getOpAs<UnresolvedImportOp>()) {
    // The same path and the same declaration name make a repeated import. It is dropped from the
    // table silently, though its record exists.
    bool duplicate = llvm::any_of(list, [&](ASTDecl *entry) {
      auto other = entry->getOpAs<UnresolvedImportOp>();
      return other && other.getModulePath() == import.getModulePath() &&
             other.getDeclNameAttr() == import.getDeclNameAttr();
    });
    if (duplicate)
      return;
    // The single declaration converts to a list of one. A placeholder that joins others this way
    // gets no symbol entry, unlike one that comes first under its name.
    if (canMergeSingleNamespaceDecls(decl, list)) {
      list.push_back(decl);
      return;
    }
  }
  reportConflict(state, decl, "invalid redefinition of " + quoted, list.back(),
                 "previous definition here");
  // reportConflict flags just the last entry. The name is now ambiguous as a whole, so the others
  // are flagged too.
  for (ASTDecl *entry : list)
    entry->setErroneous();
}

// Adds a second name in the same parent. Unlike attachDeclToParentNameTable, it checks for no
// conflicts; it only avoids listing a declaration twice.
void DeclResolver::aliasDeclInParent(ASTDecl *decl, mlir::StringAttr name) {
  ASTDecl::DeclList &list = decl->getParent()->getOrCreateNameTable()[name];
  if (!llvm::is_contained(list, decl))
    list.push_back(decl);
}

// The declarations keep their own parents when they are listed in another scope.
// resolveAllReferencedFrom relies on this to tell a scope's members from its aliases.
void DeclResolver::aliasDecls(llvm::ArrayRef<ASTDecl *> decls,
                              mlir::StringAttr name, llvm::SMLoc,
                              ASTDecl *scope) {
  // `decls` may be the very list appended to.
  llvm::SmallVector<ASTDecl *, 4> copy(decls);
  ASTDecl::DeclList &list = scope->getOrCreateNameTable()[name];
  for (ASTDecl *decl : copy)
    if (!llvm::is_contained(list, decl))
      list.push_back(decl);
}

void DeclResolver::registerDeclSymbol(ASTDecl *decl) {
  mlir::Operation *op = decl->getOp();
  if (!llvm::isa_and_present<mlir::SymbolOpInterface>(op))
    return;
  (void)state.uniquifyNameAndAddToParentSymbolTable(op);
  // The symbol must be read after the call above, which may rename the operation to make it
  // unique. Read earlier, it could be the key of another declaration.
  mlir::SymbolRefAttr symbol = decl->getSymbolRef();
  if (!declForTypeSymbol.try_emplace(symbol, decl).second)
    llvm::report_fatal_error("!declForTypeSymbol.count(symbol) && \"Symbol "
                             "redefinition/collision\"");
}

void DeclResolver::finalizeFuncSignature(FnOp fn, ASTDecl *decl) {
  (void)state.uniquifyNameAndAddToParentSymbolTable(fn);
  // A plain assignment lets a later call replace the entry, whereas a type symbol registered twice
  // is fatal.
  declForFuncSymbol[decl->getSymbolRef()] = decl;
}

// For symbols that must be known: a miss stops the process. Use getDeclForTypeSymbolIfExists where
// null is an acceptable answer.
ASTDecl *DeclResolver::getDeclForTypeSymbol(mlir::SymbolRefAttr symbol) const {
  if (ASTDecl *decl = declForTypeSymbol.lookup(symbol))
    return decl;
  std::string text;
  llvm::raw_string_ostream os(text);
  os << "unknown decl symbol: " << symbol;
  llvm::report_fatal_error(llvm::StringRef(text));
}

ASTDecl *
DeclResolver::getDeclForTypeSymbolIfExists(mlir::SymbolRefAttr symbol) const {
  return declForTypeSymbol.lookup(symbol);
}

ASTDecl *DeclResolver::getDeclForFuncSymbol(mlir::SymbolRefAttr symbol) const {
  return declForFuncSymbol.lookup(symbol);
}

void DeclResolver::setDeclForFuncSymbol(mlir::SymbolRefAttr symbol,
                                        ASTDecl *decl) {
  declForFuncSymbol[symbol] = decl;
}

//===----------------------------------------------------------------------===//
// Resolution
//===----------------------------------------------------------------------===//

bool DeclResolver::resolve(ASTDecl *decl, DeclResolvedness level,
                           llvm::SMLoc loc) {
  // Levels are ordered, so a declaration at body level also satisfies a request for its signature.
  // This test comes before the recursion check, which is why a declaration that raises its level
  // early can be referred to while it is still being read.
  if (decl->getResolvedness() >= level)
    return !decl->isErroneous();
  return resolveFurther(decl, level, loc);
}

mlir::FailureOr<ASTDecl *> DeclResolver::bodyResolvePackageInit(ASTDecl *,
                                                                llvm::SMLoc) {
  llvm::report_fatal_error("resolving a package needs the module system");
}

// Imports of names are the full resolver's; until it exists, one met here
// (also in a package's bytecode) is reported and fails the resolution, so
// that no input stops the process.
mlir::LogicalResult
DeclResolver::importWildcardDeclsFromModule(ASTDecl *scope,
                                            const UnresolvedWildcardImport &) {
  state.emitError(scope->getLoc(), "wildcard imports cannot be resolved yet");
  return mlir::failure();
}

// Each import is taken off the scope before it is tried, so a failed one is not met again. The
// first failure ends the loop and leaves the remaining ones in place.
bool DeclResolver::resolveAllWildcardImports(ASTDecl *scope) {
  // A name that does not begin with '_' takes the newest import of any kind.
  while (std::optional<UnresolvedWildcardImport> import =
             scope->popLatestUnresolvedWildcardImport("*"))
    if (mlir::failed(importWildcardDeclsFromModule(scope, *import)))
      return false;
  return true;
}

mlir::LogicalResult DeclResolver::resolveSignature(ASTDecl *decl, bool) {
  state.emitError(decl->getLoc(), "imports of names cannot be resolved yet");
  return mlir::failure();
}

// Marks a declaration as in progress for the lifetime of the scope. Scopes must nest strictly,
// because the destructor pops the top of the stack without comparing it with its own declaration.
DeclResolver::ProcessingScope::ProcessingScope(DeclResolver &resolver,
                                               ASTDecl *decl)
    : resolver(resolver), decl(decl) {
  resolver.processing.insert(decl);
  resolver.resolutionStack.push_back(decl);
}

DeclResolver::ProcessingScope::~ProcessingScope() {
  resolver.resolutionStack.pop_back();
  resolver.processing.erase(decl);
}

DeclResolver::DiagnosticDeclContextChanger::DiagnosticDeclContextChanger(
    ASTDecl *decl) {
  // With a null declaration there is no resolver to reach, and the current context stays in force.
  if (!decl)
    return;
  resolver = &decl->getState().getDeclResolver();
  previous = resolver->diagnosticDeclContext;
  resolver->diagnosticDeclContext = decl;
}

DeclResolver::DiagnosticDeclContextChanger::~DiagnosticDeclContextChanger() {
  if (resolver)
    resolver->diagnosticDeclContext = previous;
}

//===----------------------------------------------------------------------===//
// Resolution steps: the least form
//===----------------------------------------------------------------------===//
// Module and package bodies are read; the signatures and bodies of
// functions, structs, traits, extensions, fields, aliases and import
// placeholders are not parsed yet: they reach the level asked with their
// text unread. Declarations read from bytecode are read from it.

bool DeclResolver::resolveFurther(ASTDecl *decl, DeclResolvedness level,
                                  llvm::SMLoc loc) {
  // An erroneous declaration moves up without being parsed.
  if (decl->isErroneous()) {
    decl->setResolvedness(level);
    return false;
  }
  // If A needs B and B needs A at a level that A has not reached, the second request for A ends
  // here. The flag also makes the outer resolution of A return false once it unwinds.
  if (processing.contains(decl)) {
    reportRecursion(decl, loc);
    decl->setErroneous();
    return false;
  }
  ProcessingScope scope(*this, decl);
  if (decl->isFromBytecode()) {
    if (mlir::failed(resolveFromBytecode(decl, level, loc)))
      decl->setErroneous();
    return !decl->isErroneous();
  }
  // The level goes up before the naming step, so a request for the signature that arrives
  // meanwhile is answered at once instead of counting as recursion.
  if (decl->getResolvedness() == DeclResolvedness::unparsed) {
    // A function's signature is final once it is named; its placeholder
    // function type stays.
    decl->setResolvedness(DeclResolvedness::signature);
    // A function that already has a symbol name was finalized elsewhere and is left alone. The
    // others take their source name, or "fn" if they have none, and uniquifying then separates
    // overloads.
    if (auto fn = decl->getOpAs<FnOp>(); fn && !fn.getSymNameAttr()) {
      fn.setSymName(fn.getSourceName().value_or("fn"));
      fn->removeDiscardableAttr("sym_namex");
      finalizeFuncSignature(fn, decl);
    }
    // A file module's `main` becomes the program's entry point once its
    // signature is final.
    exportIfProgramEntryPoint(*decl);
  }
  // This is not an alternative to the step above: a body request for an unparsed declaration runs
  // both in one call. Kinds other than modules and packages merely move up a level.
  if (level == DeclResolvedness::body &&
      decl->getResolvedness() == DeclResolvedness::signature) {
    if (decl->getOpAs<FileModuleOp>())
      (void)resolveModuleBody(decl, loc);
    else if (decl->getOpAs<PackageOp>())
      (void)resolvePackageBody(decl);
    decl->setResolvedness(DeclResolvedness::body);
  }
  return !decl->isErroneous();
}

// The error points at the declaration and the note at the reference that closed the cycle. A
// member `x` of struct `S` is shown as 'S.x', and a declaration without a user name is left
// unnamed.
void DeclResolver::reportRecursion(ASTDecl *decl, llvm::SMLoc loc) {
  std::string message = "attempt to resolve a recursive reference to "
                        "declaration";
  if (std::optional<std::string> name = decl->getUserNameIfOperation()) {
    message += " '";
    if (ASTDecl *parent = decl->getParent())
      if (auto structOp = parent->getOpAs<StructDeclOp>())
        message += (structOp.getSymName() + ".").str();
    message += *name + "'";
  }
  state.emitError(decl->getLoc(), message).attachNote(loc)
      << "referenced from here";
}

mlir::LogicalResult DeclResolver::resolveFromBytecode(ASTDecl *decl,
                                                      DeclResolvedness level,
                                                      llvm::SMLoc) {
  return state.resolveDeclFromBytecode(*decl, level);
}

/// The end-of-declaration check after a body read without failure.
static void checkDeclarationEnd(SharedState &state, const Lexer &lexer,
                                ASTDecl *decl) {
  const Token &token = lexer.getToken();
  // An erroneous declaration has had its diagnostic, and leftover tokens are a likely consequence
  // of it, so they are not reported again.
  if (token.is(Token::eof) || decl->isErroneous())
    return;
  // A keyword that opens a definition suggests wrong indentation rather than stray text, and gets
  // the more helpful message.
  if (token.isAny(Token::kw_class, Token::kw_def, Token::kw_struct,
                  Token::kw_trait, Token::kw_var)) {
    state.emitError(token.getLoc(), "definition isn't on its own line at the "
                                    "correct indentation");
    return;
  }
  state.emitError(token.getLoc(), "unknown tokens at the end of a declaration");
}

bool DeclResolver::resolveModuleBody(ASTDecl *decl, llvm::SMLoc loc) {
  // A deferred module gets its text here. This must happen before the lexer below is built from
  // the declaration's cursor.
  if (!decl->hasSourceText() &&
      mlir::failed(state.materializeDeferredModule(decl, loc))) {
    decl->setErroneous();
    return false;
  }
  // Raised before parsing, so that code inside the module can refer to the module itself without
  // being reported as recursive.
  decl->setResolvedness(DeclResolvedness::body);
  CrashReporter crashEntry(decl->getLoc(), "resolving decl body", state);
  Lexer lexer(state, decl->getCursor());
  // Declared outside the condition so that the debug file scope lasts until parsing has ended. It
  // stays empty when no debug information is built or the location names no file.
  Q::DebugInfo::DIBuilder::ScopeGuard fileScope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder()) {
    mlir::Location location =
        state.ZarnDiags::translateLocation(lexer.getToken().getLoc());
    if (auto position = llvm::dyn_cast<mlir::FileLineColRange>(location))
      fileScope = Q::DebugInfo::DIBuilder::ScopeGuard(
          *debugInfo,
          debugInfo->createFile(position.getFilename().getValue(), ""));
  }
  ParserBase parser(state, lexer);
  if (!parser.parseSuite(decl))
    return false;
  checkDeclarationEnd(state, lexer, decl);
  return true;
}

mlir::LogicalResult DeclResolver::resolvePackageBody(ASTDecl *decl) {
  // As for modules, the level is raised first: importing `__init__` below can lead back to this
  // package.
  decl->setResolvedness(DeclResolvedness::body);
  auto package = decl->getOpAs<PackageOp>();
  std::optional<std::string> directory = state.getModuleSourcePath(decl);
  if (!directory || !llvm::sys::fs::is_directory(*directory)) {
    state.emitError(package->getLoc(), "unable to locate package directory");
    return mlir::failure();
  }
  llvm::SmallString<256> initFile(*directory);
  llvm::sys::path::append(initFile, "__init__.zarn");
  // The file is optional. A directory without it goes straight on to registering its children.
  if (llvm::sys::fs::exists(initFile)) {
    SharedState::ImportPath initPath;
    // Level 1 makes the import relative, so the `__init__` looked up is the package's own.
    initPath.relativeLevel = 1;
    initPath.components.push_back("__init__");
    ASTDecl *init = state.importModule(initPath, package, decl->getLoc());
    if (!init->isErroneous()) {
      // The initializer's body must be read before its doc string is taken over by the package. If
      // reading fails, the children are not registered.
      if (!resolve(init, DeclResolvedness::body, decl->getLoc()))
        return mlir::failure();
      if (DocStringAttr doc = init->getDocString())
        package.setDocStringAttr(doc);
    }
  }
  state.registerSourcePackageChildren(decl);
  return mlir::success();
}

// Resolves the root and everything it owns down to the bodies. Erasing is left until the queue is
// empty, because reading one body may raise declarations met earlier or elsewhere.
void DeclResolver::resolveAllReferencedFrom(ASTDecl *root,
                                            bool eraseUnreferenced) {
  // Breadth first, without a visited set: a declaration met again returns
  // at once.
  std::deque<ASTDecl *> queue{root};
  while (!queue.empty()) {
    ASTDecl *decl = queue.front();
    queue.pop_front();
    // An empty value marks a record whose operation was erased, so nothing is left to resolve.
    if (std::holds_alternative<std::monostate>(decl->getValue()))
      continue;
    // A declaration that fails is not descended into; its members are reached only if something
    // else asks for them.
    if (!resolve(decl, DeclResolvedness::body, decl->getLoc()))
      continue;
    if (auto package = decl->getOpAs<PackageOp>())
      for (ASTDecl *child : state.getNestedModuleDecls(package)) {
        (void)resolve(child, DeclResolvedness::body, decl->getLoc());
        // Queued although just resolved: the child's own members still have to be visited.
        queue.push_back(child);
      }
    // The parent test keeps the walk on the ownership tree. Aliases from other scopes are skipped,
    // so a name that leads back to an outer scope cannot make the walk endless.
    if (ASTDecl::NameTable *table = decl->getNameTable())
      for (auto &entry : *table)
        for (ASTDecl *member : entry.second)
          if (member->getParent() == decl)
            queue.push_back(member);
  }
  if (eraseUnreferenced)
    eraseUnreadDecls();
}

void DeclResolver::eraseUnreadDecls() {
  // What nothing needed leaves no trace in the output; an import
  // placeholder stays for the pruning to drop.
  llvm::SmallPtrSet<mlir::Operation *, 8> unread;
  for (ASTDecl *decl : allDecls) {
    mlir::Operation *op = decl->getOp();
    // Erased are source declarations that were never raised above unparsed. One resolved to its
    // signature stays, since something may refer to it.
    if (!op || !decl->hasSourceText() || decl->isFromBytecode() ||
        decl->getResolvedness() != DeclResolvedness::unparsed ||
        llvm::isa<UnresolvedImportOp>(op))
      continue;
    unread.insert(op);
    // The record outlives its operation in allDecls, so it must let go of the pointer before the
    // operation is erased.
    decl->replaceValue(std::monostate());
  }
  // Erasing an operation also destroys those nested in it. If a struct and its method are both
  // unread, only the struct may be erased; the method would otherwise be freed twice.
  auto insideAnother = [&](mlir::Operation *op) {
    for (mlir::Operation *at = op->getParentOp(); at; at = at->getParentOp())
      if (unread.contains(at))
        return true;
    return false;
  };
  // The outermost operations are collected before anything is erased, because the test walks up
  // parent links that an erasure would leave dangling.
  llvm::SmallVector<mlir::Operation *, 8> outermost;
  for (mlir::Operation *op : unread)
    if (!insideAnother(op))
      outermost.push_back(op);
  for (mlir::Operation *op : outermost) {
    // The parent's cached symbol table may still list the operation, so it is invalidated while
    // the parent can still be reached.
    state.getImpl().symbolTables.invalidateSymbolTable(op->getParentOp());
    op->erase();
  }
}

ASTDecl *DeclResolver::createImportOp(ASTDecl *parent, mlir::OpBuilder &builder,
                                      mlir::StringAttr alias,
                                      ImportPathAttr path,
                                      mlir::Location location) {
  mlir::StringAttr symName = alias;
  // Without an alias, the last path component names the symbol: importing `a.b` gives `b`.
  if (!symName) {
    llvm::ArrayRef<mlir::StringAttr> components = path.getComponents();
    symName =
        components.empty() ? builder.getStringAttr("") : components.back();
  }
  auto op = ImportOp::create(builder, location, symName, path);
  // The record is listed under the alias, not under the derived symbol name. With a null alias it
  // therefore enters no name table, and its symbol is not registered here.
  ASTDecl *decl = addFullyResolvedDecl(
      op.getOperation(), alias, state.convertLocToSMLoc(location), parent);
  return decl;
}
