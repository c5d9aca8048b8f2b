//===- DeclResolver.cpp - Declaration records and their names -------------===//

#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX::LIT;

DeclResolver::DeclResolver(SharedState &state) : state(state) {}

DeclResolver::~DeclResolver() {
  // The nodes live in the shared state's allocator, which frees no object.
  for (ASTDecl *decl : allDecls)
    decl->~ASTDecl();
}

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
  if (name)
    attachDeclToParentNameTable(decl, name);
  return decl;
}

ASTDecl *DeclResolver::addBytecodeDecl(mlir::Operation *op,
                                       mlir::StringAttr name, ASTDecl *parent,
                                       DeclResolvedness level) {
  llvm::SMLoc loc = state.convertLocToSMLoc(op->getLoc());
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
  if (unlisted) {
    decl = createUnlistedDecl(value, loc, parent, {}, {}, 0);
    decl->setResolvedness(DeclResolvedness::body);
  } else {
    decl = addFullyResolvedDecl(value, name, loc, parent);
  }
  decl->setErroneous();
  return decl;
}

//===----------------------------------------------------------------------===//
// Name tables
//===----------------------------------------------------------------------===//

static bool isSingleNamespaceKind(const ASTDecl *decl) {
  return llvm::isa_and_present<StructDeclOp, ExtensionDeclOp,
                               UnresolvedImportOp>(decl->getOp());
}

/// Whether the declarations may share one name: structs, extensions and
/// import placeholders only, with at most one struct.
static bool canMergeSingleNamespaceDecls(llvm::ArrayRef<ASTDecl *> a,
                                         llvm::ArrayRef<ASTDecl *> b) {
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

static void reportConflict(SharedState &state, ASTDecl *decl,
                           const llvm::Twine &message, ASTDecl *previous,
                           const llvm::Twine &note) {
  state.emitError(decl->getLoc(), message).attachNote(previous->getLoc())
      << note;
  decl->setErroneous();
  previous->setErroneous();
}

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
    list.push_back(decl);
    return;
  }

  bool isStruct = bool(decl->getOpAs<StructDeclOp>());
  if (isStruct || decl->getOpAs<ExtensionDeclOp>()) {
    llvm::StringRef label = isStruct ? "a struct" : "an extension";
    for (ASTDecl *entry : list) {
      mlir::Operation *op = entry->getOp();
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
    bool duplicate = llvm::any_of(list, [&](ASTDecl *entry) {
      auto other = entry->getOpAs<UnresolvedImportOp>();
      return other && other.getModulePath() == import.getModulePath() &&
             other.getDeclNameAttr() == import.getDeclNameAttr();
    });
    if (duplicate)
      return;
    if (canMergeSingleNamespaceDecls(decl, list)) {
      list.push_back(decl);
      return;
    }
  }
  reportConflict(state, decl, "invalid redefinition of " + quoted, list.back(),
                 "previous definition here");
  for (ASTDecl *entry : list)
    entry->setErroneous();
}

void DeclResolver::aliasDeclInParent(ASTDecl *decl, mlir::StringAttr name) {
  ASTDecl::DeclList &list = decl->getParent()->getOrCreateNameTable()[name];
  if (!llvm::is_contained(list, decl))
    list.push_back(decl);
}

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
  mlir::SymbolRefAttr symbol = decl->getSymbolRef();
  if (!declForTypeSymbol.try_emplace(symbol, decl).second)
    llvm::report_fatal_error("!declForTypeSymbol.count(symbol) && \"Symbol "
                             "redefinition/collision\"");
}

void DeclResolver::finalizeFuncSignature(FnOp fn, ASTDecl *decl) {
  (void)state.uniquifyNameAndAddToParentSymbolTable(fn);
  declForFuncSymbol[decl->getSymbolRef()] = decl;
}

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

bool DeclResolver::resolve(ASTDecl *decl, DeclResolvedness level, llvm::SMLoc) {
  if (decl->isErroneous())
    return false;
  if (decl->getResolvedness() >= level)
    return true;
  llvm::report_fatal_error(
      "resolving a declaration further needs the parser of declarations");
}

mlir::FailureOr<ASTDecl *> DeclResolver::bodyResolvePackageInit(ASTDecl *,
                                                                llvm::SMLoc) {
  llvm::report_fatal_error("resolving a package needs the module system");
}

mlir::LogicalResult
DeclResolver::importWildcardDeclsFromModule(ASTDecl *,
                                            const UnresolvedWildcardImport &) {
  llvm::report_fatal_error("a wildcard import needs the module system");
}

bool DeclResolver::resolveAllWildcardImports(ASTDecl *scope) {
  // A name that does not begin with '_' takes the newest import of any kind.
  while (std::optional<UnresolvedWildcardImport> import =
             scope->popLatestUnresolvedWildcardImport("*"))
    if (mlir::failed(importWildcardDeclsFromModule(scope, *import)))
      return false;
  return true;
}

mlir::LogicalResult DeclResolver::resolveSignature(ASTDecl *, bool) {
  llvm::report_fatal_error("resolving an import needs the module system");
}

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
// Trait compositions
//===----------------------------------------------------------------------===//

llvm::SmallVector<Q::BROX::TraitSymbolAttr, 4>
Q::BROX::LIT::reduceTraitCompositionSymbols(
    SharedState &state, llvm::ArrayRef<Q::BROX::TraitSymbolAttr> symbols) {
  DeclResolver &resolver = state.getDeclResolver();
  llvm::SmallVector<TraitType, 4> compositions;
  for (Q::BROX::TraitSymbolAttr symbol : symbols) {
    ASTDecl *decl = resolver.getDeclForTypeSymbol(symbol.getSymbol());
    auto trait = decl->getOpAs<TraitDeclOp>();
    if (!trait)
      llvm::report_fatal_error("a trait symbol names no trait declaration");
    compositions.push_back(trait.getCanonicalTrait());
  }
  llvm::SmallVector<Q::BROX::TraitSymbolAttr, 4> result;
  for (auto [index, symbol] : llvm::enumerate(symbols)) {
    bool implied = false;
    for (auto [other, composition] : llvm::enumerate(compositions))
      if (other != index && symbols[other] != symbol && composition &&
          llvm::is_contained(composition.getSymbols(), symbol))
        implied = true;
    if (!implied)
      result.push_back(symbol);
  }
  return result;
}
