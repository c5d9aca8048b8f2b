//===- BytecodeRefWalker.cpp - Declarations named by package IR -----------===//
//
// A symbol in package IR is flat (a name of the top-level scope) or nested:
// a package imported by its root name, the IR names of the scopes inside
// it, then the leaf. IR names need not be the names declarations are listed
// under, so each step maps an operation of a symbol table back to its
// declaration.
//
//===----------------------------------------------------------------------===//

#include "Modules/BytecodeRefWalker.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/STLExtras.h"

using namespace Q::BROX::LIT;
using mlir::WalkResult;
using ModuleState = SharedState::ModuleState;

// Resolves the declarations that types and attributes read from packages refer to. A walk first
// resolves the symbols an element names, then descends into its sub-elements. Each symbol is
// followed scope by scope, which can import a package, and resolving what is found can start
// another walk. Nested walks therefore share one walker per shared state, with its scope cache,
// visited set, reported messages and current location. Failure travels up as an interrupted walk,
// false or a null declaration.
BytecodeResolutionReferenceWalker &
Q::BROX::LIT::getReferenceWalker(SharedState &state) {
  // Held by reference so that the assignment below fills the slot in the shared state itself,
  // which owns the walker from then on.
  std::unique_ptr<BytecodeResolutionReferenceWalker> &walker =
      state.getImpl().referenceWalker;
  if (!walker)
    walker = std::make_unique<BytecodeResolutionReferenceWalker>(state);
  return *walker;
}

//===----------------------------------------------------------------------===//
// Walks
//===----------------------------------------------------------------------===//

template <typename T>
WalkResult BytecodeResolutionReferenceWalker::walkElement(T element) {
  // Optional parts of an element may be null; they name nothing and count as resolved.
  if (!element)
    return WalkResult::advance();
  // Types and attributes are uniqued in their context, so equal elements have the same storage
  // pointer and the pointer alone can serve as the memo key.
  const void *key = element.getAsOpaquePointer();
  if (visited.contains(key))
    return WalkResult::advance();
  WalkResult result = processBytecodeReferences(element);
  if (result.wasInterrupted())
    return result;
  if (result.wasSkipped())
    return WalkResult::advance();
  WalkResult flag = WalkResult::advance();
  // The callbacks return nothing and so can't stop the iteration. The flag keeps the first failure
  // instead, and the remaining callbacks do nothing once it is interrupted.
  element.walkImmediateSubElements(
      [&](mlir::Attribute sub) {
        if (!flag.wasInterrupted())
          flag = walk(sub);
      },
      [&](mlir::Type sub) {
        if (!flag.wasInterrupted())
          flag = walk(sub);
      });
  if (flag.wasInterrupted())
    return flag;
  // Only after the whole walk: a walk nested in this one may meet the
  // element again before it is done.
  visited.insert(key);
  return WalkResult::advance();
}

WalkResult BytecodeResolutionReferenceWalker::walk(mlir::Type type) {
  return walkElement(type);
}

WalkResult BytecodeResolutionReferenceWalker::walk(mlir::Attribute attr) {
  return walkElement(attr);
}

// Leaves the visited set alone: an entry there promises that named functions were brought to body,
// so recording an element here would make a later full walk skip those bodies.
template <typename T>
bool BytecodeResolutionReferenceWalker::walkSignaturesOnlyElement(T element) {
  if (!element)
    return true;
  WalkResult result;
  // Only attributes need the signature variant. Struct and trait types ask for no more than
  // signatures in the full walk too, so types share its step.
  if constexpr (std::is_same_v<T, mlir::Attribute>)
    result = processBytecodeSignatureReferences(element);
  else
    result = processBytecodeReferences(element);
  if (result.wasInterrupted())
    return false;
  bool resolved = true;
  element.walkImmediateSubElements(
      [&](mlir::Attribute sub) {
        resolved = resolved && walkSignaturesOnly(sub);
      },
      [&](mlir::Type sub) { resolved = resolved && walkSignaturesOnly(sub); });
  return resolved;
}

bool BytecodeResolutionReferenceWalker::walkSignaturesOnly(mlir::Type type) {
  return walkSignaturesOnlyElement(type);
}

bool BytecodeResolutionReferenceWalker::walkSignaturesOnly(
    mlir::Attribute attr) {
  return walkSignaturesOnlyElement(attr);
}

//===----------------------------------------------------------------------===//
// What one element names
//===----------------------------------------------------------------------===//

WalkResult BytecodeResolutionReferenceWalker::resolveSymbols(
    llvm::ArrayRef<mlir::SymbolRefAttr> symbols) {
  // Stops at the first symbol that doesn't resolve. A null symbol counts as a failure, while an
  // empty list succeeds.
  for (mlir::SymbolRefAttr symbol : symbols)
    if (!resolveBytecodeReferenceSignature(symbol))
      return WalkResult::interrupt();
  return WalkResult::advance();
}

WalkResult
BytecodeResolutionReferenceWalker::processBytecodeReferences(mlir::Type type) {
  if (auto meta = llvm::dyn_cast<StructMetaType>(type))
    return resolveSymbols(meta.getSymbol());
  if (auto structType = llvm::dyn_cast<StructType>(type))
    return resolveSymbols(structType.getSymbol());
  if (auto trait = llvm::dyn_cast<TraitType>(type)) {
    // A trait type can name several traits, and all of them must resolve. The null check comes
    // first because the symbol can't be read from a null entry.
    for (TraitSymbolAttr symbol : trait.getSymbols())
      if (!symbol || !resolveBytecodeReferenceSignature(symbol.getSymbol()))
        return WalkResult::interrupt();
  }
  return WalkResult::advance();
}

/// The function a value names, or null for any other attribute.
static mlir::SymbolRefAttr getNamedFunction(mlir::Attribute attr) {
  if (auto constant = llvm::dyn_cast<Q::BROX::SymbolConstantAttr>(attr))
    return constant.getSymbol();
  if (auto function = llvm::dyn_cast<Q::BROX::FuncSymbolAttr>(attr))
    return function.getSymbol();
  return {};
}

WalkResult BytecodeResolutionReferenceWalker::processBytecodeReferences(
    mlir::Attribute attr) {
  // Other attributes must leave here: getNamedFunction gives null for them, which the lookup below
  // would turn into a failure instead of "names nothing".
  if (!llvm::isa<Q::BROX::SymbolConstantAttr, Q::BROX::FuncSymbolAttr>(attr))
    return WalkResult::advance();
  ASTDecl *decl = resolveBytecodeReferenceSignature(getNamedFunction(attr));
  if (!decl)
    return WalkResult::interrupt();
  // A type or module used as a value needs only its signature; a function
  // used as a value needs its body.
  if (llvm::isa_and_present<FileModuleOp, PackageOp, StructDeclOp, TraitDeclOp>(
          decl->getOp()))
    return WalkResult::advance();
  // The lookup above stops at signature level, so the body is asked for separately, at the
  // location of the current walk.
  return state.getDeclResolver().resolve(decl, DeclResolvedness::body,
                                         currentLoc)
             ? WalkResult::advance()
             : WalkResult::interrupt();
}

WalkResult
BytecodeResolutionReferenceWalker::processBytecodeSignatureReferences(
    mlir::Attribute attr) {
  if (!llvm::isa<Q::BROX::SymbolConstantAttr, Q::BROX::FuncSymbolAttr>(attr))
    return WalkResult::advance();
  // Stops at the signature even for functions, which is enough for a witness table that only
  // refers to them.
  return resolveBytecodeReferenceSignature(getNamedFunction(attr))
             ? WalkResult::advance()
             : WalkResult::interrupt();
}

//===----------------------------------------------------------------------===//
// Symbols to declarations
//===----------------------------------------------------------------------===//

ASTDecl *
BytecodeResolutionReferenceWalker::importAndResolveRoot(mlir::StringAttr root,
                                                        llvm::SMLoc loc) {
  // The path has the root name as its only component and is imported without an enclosing package,
  // so the name isn't taken as relative to the package being read.
  SharedState::ImportPath path;
  path.components.push_back(root.getValue());
  ASTDecl *decl = state.importModule(path, PackageOp(), loc);
  if (!decl || decl->isErroneous())
    return nullptr;
  // Body level is needed because a package's members are registered as declarations while its body
  // is resolved; before that, the next name of a symbol couldn't be found in it.
  if (!state.getDeclResolver().resolve(decl, DeclResolvedness::body, loc))
    return nullptr;
  return decl;
}

ASTDecl *BytecodeResolutionReferenceWalker::resolveBytecodeReferenceSignature(
    mlir::SymbolRefAttr reference) {
  if (!reference)
    return nullptr;
  // For @pkg::@mod::@S the root is pkg, the nested references are mod and S, and the leaf is S.
  // For a flat @f there are none, the leaf is f itself, and it is looked up in the top-level
  // scope.
  llvm::ArrayRef<mlir::FlatSymbolRefAttr> nested =
      reference.getNestedReferences();
  ASTDecl *scope = state.getTopLevelDecl();
  if (!nested.empty()) {
    // Dropping the leaf lets siblings share an entry, as the array part is compared by content:
    // @pkg::@mod::@S and @pkg::@mod::@T both use (pkg, [mod]).
    auto key = std::make_pair(reference.getRootReference(), nested.drop_back());
    if (ASTDecl *known = resolvedScopes.lookup(key)) {
      scope = known;
    } else {
      scope = importAndResolveRoot(reference.getRootReference(), currentLoc);
      if (!scope)
        return nullptr;
      // Walks the scopes between root and leaf, each one brought to body so that its members can
      // be looked up in the next step.
      for (mlir::FlatSymbolRefAttr name : nested.drop_back()) {
        scope = state.lookupAndResolveMangledDecl(
            name.getAttr(), currentLoc, *scope, DeclResolvedness::body);
        if (!scope)
          return nullptr;
      }
      // Stored only when the whole path resolved, so a failed path is tried again. The map is
      // indexed afresh because the lookups above can come back here and add entries, which would
      // invalidate a reference taken earlier.
      resolvedScopes[key] = scope;
    }
  }
  // The leaf gets only its signature; a caller that needs the body raises it afterwards.
  return state.lookupAndResolveMangledDecl(reference.getLeafReference(),
                                           currentLoc, *scope,
                                           DeclResolvedness::signature);
}

ModuleState *
BytecodeResolutionReferenceWalker::findReaderState(const ASTDecl *decl) const {
  // Starts at the declaration itself and goes outwards. A nested module whose state has no reader
  // is passed over, so its members find the reader of a package further out.
  for (; decl; decl = decl->getParent()) {
    if (!llvm::isa_and_present<FileModuleOp, PackageOp>(decl->getOp()))
      continue;
    ModuleState *moduleState = state.getModuleState(decl);
    if (moduleState && moduleState->bytecodeReader)
      return moduleState;
  }
  return nullptr;
}

void BytecodeResolutionReferenceWalker::reportBrokenPackage(
    const ASTDecl *where, const llvm::Twine &message) {
  // Without a reader, a module state of the package still knows its file.
  ModuleState *packageState = findReaderState(where);
  for (const ASTDecl *decl = where; !packageState && decl;
       decl = decl->getParent())
    if (ModuleState *moduleState = state.getModuleState(decl))
      if (moduleState->spec && moduleState->spec->kind ==
                                   SharedState::ModuleSpec::Kind::BinaryPackage)
        packageState = moduleState;
  // The concatenation is turned into a string within this one expression because a Twine only
  // refers to its operands, some of which are temporaries.
  std::string text = packageState && packageState->spec
                         ? ("invalid package file '" +
                            packageState->spec->path + "': " + message)
                               .str()
                         : message.str();
  llvm::SMLoc loc = packageState && packageState->importLoc.isValid()
                        ? packageState->importLoc
                        : currentLoc;
  // The text alone is the key, not the location. The same fault met again from another use stays
  // silent, while two packages with the same fault are both reported when their paths are in the
  // text.
  if (reportedBreakages.insert(text).second)
    state.emitError(loc, text);
}

//===----------------------------------------------------------------------===//
// Shared-state entry points
//===----------------------------------------------------------------------===//

mlir::Operation *SharedState::lookupSymbolInDeclTable(const ASTDecl *decl,
                                                      mlir::StringAttr name) {
  mlir::Operation *op = decl ? decl->getOp() : nullptr;
  // A table is built from the one block of the one region; an unread lazy
  // operation has none yet.
  if (!op || !name || !op->hasTrait<mlir::OpTrait::SymbolTable>() ||
      op->getNumRegions() != 1 || !llvm::hasSingleElement(op->getRegion(0)))
    return nullptr;
  // Tables are cached per operation, so code that reads in or erases members must invalidate the
  // table of the enclosing operation, or this lookup answers from the old contents.
  return impl->symbolTables.lookupSymbolIn(op, name);
}

// Works in three steps: make the scope ready, find the operation by its symbol name, then find the
// declaration holding that operation under the name it was registered by. A function, for example,
// is registered under its source name, not its symbol name.
ASTDecl *SharedState::lookupAndResolveMangledDecl(mlir::StringAttr symbolName,
                                                  llvm::SMLoc loc,
                                                  ASTDecl &scope,
                                                  DeclResolvedness level) {
  BytecodeResolutionReferenceWalker &walker = getReferenceWalker(*this);
  DeclResolver &resolver = getDeclResolver();
  // A scope read from a package is looked into only once it is read and
  // verified: the symbol table of a broken one is not built.
  if (scope.isErroneous() ||
      (scope.isFromBytecode() &&
       !resolver.resolve(&scope, DeclResolvedness::body, loc)))
    return nullptr;

  // A scope of the source has its members' symbols only once their
  // signatures are resolved.
  if (!scope.areChildrenResolved() && !scope.isFromBytecode()) {
    // Set before the children are resolved, so that a signature that leads back to this scope
    // skips this block instead of recursing without end.
    scope.setChildrenResolved();
    // The children are copied out first, so the name table isn't being iterated while the resolver
    // runs.
    llvm::SmallVector<ASTDecl *, 16> children;
    if (ASTDecl::NameTable *table = scope.getNameTable())
      for (auto &entry : *table)
        llvm::append_range(children, entry.second);
    for (ASTDecl *child : children)
      if (!resolver.resolve(child, DeclResolvedness::signature, loc))
        return nullptr;
  }

  auto declOp = lookupSymbolIn<ASTDeclInterface>(&scope, symbolName);
  // An absent symbol gives null without a report from here; the broken-package report below is for
  // an operation that exists but has no matching declaration.
  if (!declOp)
    return nullptr;
  mlir::Operation *op = declOp.getOperation();

  mlir::StringAttr name;
  if (auto extension = llvm::dyn_cast<ExtensionDeclOp>(op)) {
    mlir::SymbolRefAttr target = extension.getTargetStructAttr();
    if (!target) {
      walker.reportBrokenPackage(&scope, "extension doesn't have target");
      return nullptr;
    }
    // Must build the same string as the registration of package members does: the extension name
    // followed by the target's leaf. For a target @pkg::@S, that is the extension name with S
    // appended.
    name = mlir::StringAttr::get(getContext(),
                                 getExtensionName().getValue() +
                                     target.getLeafReference().getValue());
  } else {
    name = declOp.getDeclName();
  }

  llvm::SmallVector<ASTDecl *, 4> candidates;
  if (name && scope.isFromBytecode()) {
    // Members of a package are taken as registered, without resolving them, so only the one that
    // matches below is read further.
    llvm::append_range(candidates, scope.lookupInCurrentScope(name));
  } else if (name) {
    // Parents are left out because a declaration of the same name in an outer scope is not a
    // member of this one.
    DeclLookupResult found = lookupAndResolveDecl(name.getValue(), loc, &scope,
                                                  /*lookInParents=*/false,
                                                  /*resolveAllFound=*/true);
    if (found.isFound())
      llvm::append_range(candidates, found.getDecls());
  }
  // Several declarations can share a name, as overloads do, so identity of the operation decides.
  // If the match fails to resolve, the result is null and the search doesn't go on.
  for (ASTDecl *candidate : candidates)
    if (candidate->getOp() == op)
      return resolver.resolve(candidate, level, loc) ? candidate : nullptr;

  // Sub-packages and file modules of a package may be registered only as
  // its nested modules.
  if (ModuleState *moduleState = getModuleState(&scope))
    if (ModuleState *nested = moduleState->nestedModuleMap.lookup(name))
      if (nested->decl->getOp() == op)
        return resolver.resolve(nested->decl, level, loc) ? nested->decl
                                                          : nullptr;

  walker.reportBrokenPackage(
      &scope, "expected decl in symbol table to appear in lookup: " +
                  (name ? name.getValue() : symbolName.getValue()));
  return nullptr;
}

mlir::LogicalResult SharedState::resolveDeclReferencesIn(llvm::SMLoc loc,
                                                         mlir::Type type) {
  // The location is set for the length of the walk and put back afterwards, since this can be
  // called while another walk is running. A null type succeeds.
  BytecodeResolutionReferenceWalker &walker = getReferenceWalker(*this);
  BytecodeResolutionReferenceWalker::LocationScope scope(walker, loc);
  return mlir::failure(walker.walk(type).wasInterrupted());
}

ASTDecl *SharedState::resolveAndGetFuncDecl(mlir::SymbolRefAttr symbol,
                                            llvm::SMLoc loc) {
  if (!symbol)
    return nullptr;
  DeclResolver &resolver = getDeclResolver();
  // A function already known to the resolver is returned without any walk or import.
  if (ASTDecl *decl = resolver.getDeclForFuncSymbol(symbol))
    return decl;
  BytecodeResolutionReferenceWalker &walker = getReferenceWalker(*this);
  BytecodeResolutionReferenceWalker::LocationScope scope(walker, loc);
  if (!walker.resolveBytecodeReferenceSignature(symbol))
    return nullptr;
  // Asked a second time because resolving the signature of a function read from a package enters
  // it in the resolver's map. The result can still be null if the symbol resolved without such an
  // entry.
  return resolver.getDeclForFuncSymbol(symbol);
}
