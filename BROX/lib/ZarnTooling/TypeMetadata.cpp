//===- TypeMetadata.cpp - Written types and where they are documented -----===//

#include "BROX/ZarnTooling/TypeMetadata.h"

#include "BROX/ZarnTooling/PublicDecl.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"

#include <map>
#include <mutex>
#include <utility>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// The blanks trimmed here: space, tab, newline, vertical tab, form feed
/// and carriage return.
static constexpr llvm::StringLiteral kWhitespace = " \t\n\v\f\r";

llvm::json::Object TypeMetadata::toJSON() const {
  llvm::json::Object object{{"type", toJSONText(type)}};
  if (!path.empty())
    object["path"] = toJSONText(path);
  return object;
}

//===----------------------------------------------------------------------===//
// Names
//===----------------------------------------------------------------------===//

std::string
TypeExtractionUtils::extractSymbolLeafName(mlir::SymbolRefAttr symbol) {
  if (!symbol)
    return {};
  return symbol.getLeafReference().getValue().str();
}

std::string
TypeExtractionUtils::extractBaseTypeName(const ZarnASTTypeRef &typeRef,
                                         llvm::StringRef typeText) {
  if (typeRef) {
    mlir::Type type = SugarAttr::strip(typeRef.getMLIRType());
    if (auto structType = llvm::dyn_cast_if_present<LIT::StructType>(type)) {
      if (mlir::SymbolRefAttr symbol = structType.getSymbol())
        return extractSymbolLeafName(symbol);
    } else if (llvm::isa_and_present<LIT::RefType>(type)) {
      if (mlir::Type element = ASTType(type).getReferenceElementType())
        return extractBaseTypeName(ZarnASTTypeRef(element), typeText);
    } else if (auto trait = llvm::dyn_cast_if_present<LIT::TraitType>(type)) {
      if (!trait.getSymbols().empty())
        return extractSymbolLeafName(trait.getSymbols().front().getSymbol());
    } else if (llvm::isa_and_present<LIT::OriginSetType>(type)) {
      return "OriginSet";
    }
  }
  // A function type is named by the whole of what was written.
  if (typeText.starts_with("fn(") || typeText.starts_with("fn[") ||
      typeText.starts_with("def(") || typeText.starts_with("def["))
    return typeText.trim(kWhitespace).str();
  return typeText.take_until([](char c) { return c == '['; })
      .trim(kWhitespace)
      .str();
}

std::string
TypeExtractionUtils::extractModulePathFromDecl(ZarnASTDeclRef decl) {
  llvm::SmallVector<llvm::StringRef, 4> names;
  for (; decl; decl = decl.getParent()) {
    mlir::Operation *op = decl.getIfOperation();
    if (!op || !llvm::isa<FileModuleOp, PackageOp>(op))
      continue;
    if (std::optional<llvm::StringRef> name = decl.getName())
      if (!name->empty())
        names.push_back(*name);
  }
  std::reverse(names.begin(), names.end());
  return llvm::join(names, ".");
}

//===----------------------------------------------------------------------===//
// Resolution
//===----------------------------------------------------------------------===//

std::optional<ZarnASTDeclRef> TypeExtractionUtils::tryResolveTypeToDecl(
    llvm::StringRef name, SharedState &state, const ZarnASTDeclRef *context) {
  if (!context || !*context)
    return std::nullopt;
  // Looked up in each table, not walked: documenting each function of a
  // large module names its types, and a walk would cost every one of them
  // the whole module.
  mlir::StringAttr key = mlir::StringAttr::get(state.getContext(), name);
  for (ZarnASTDeclRef scope = *context; scope; scope = scope.getParent()) {
    const ASTDecl::NameTable *table = scope->getNameTable();
    if (!table)
      continue;
    auto entry = table->find(key);
    if (entry == table->end())
      continue;
    for (ASTDecl *candidate : entry->second) {
      mlir::Operation *op = candidate ? candidate->getOp() : nullptr;
      if (op && llvm::isa<StructDeclOp, TraitDeclOp, AliasDeclOp>(op))
        return ZarnASTDeclRef(candidate);
    }
  }
  // No name table holds the empty name; the builtin lookup is not asked
  // for one.
  if (name.empty())
    return std::nullopt;
  if (ASTDecl *trait = state.lookupBuiltinTrait(name, llvm::SMLoc()))
    return ZarnASTDeclRef(trait);
  return std::nullopt;
}

std::string TypeExtractionUtils::generateDocPath(llvm::StringRef modulePath,
                                                 llvm::StringRef name,
                                                 llvm::StringRef prefix,
                                                 bool anchor) {
  if (name.empty())
    return {};
  llvm::SmallVector<llvm::StringRef, 8> pieces;
  modulePath.split(pieces, '.', /*MaxSplit=*/-1, /*KeepEmpty=*/true);
  std::string dotted;
  for (llvm::StringRef piece : pieces) {
    if (piece == "__init__")
      continue;
    if (!dotted.empty())
      dotted += '.';
    dotted += piece;
  }

  std::string base;
  llvm::StringRef path(dotted);
  if (path.starts_with("std.")) {
    base = dotted;
    // The standard library's documentation keeps "index" for the page of a
    // folder.
    if (path.size() >= 6 && path.ends_with(".index"))
      base += '_';
  } else if (!prefix.empty()) {
    base = prefix.str();
    if (!dotted.empty())
      base += "/" + dotted;
  } else {
    base = dotted;
  }
  std::replace(base.begin(), base.end(), '.', '/');

  // An empty base is the root itself: one slash, never two.
  std::string result = "/" + base;
  if (!base.empty())
    result += '/';
  if (anchor)
    result += "#" + name.lower();
  else
    result += name.str();
  return result;
}

//===----------------------------------------------------------------------===//
// Library information
//===----------------------------------------------------------------------===//

/// The paths a parser context found, by the declaration a written name
/// resolved to and the name it is documented under: the same declaration
/// reached by another name (through an import alias) is documented under
/// that name. Only the thread that owns the context reads and writes it.
class TypeExtractionUtils::PathCacheScope::Cache {
public:
  struct ResolvedPath {
    std::string modulePath;
    std::string docPath;
  };
  std::map<std::pair<const ASTDecl *, std::string>, ResolvedPath> paths;
};

namespace {

/// The caches of the living parser contexts, by their shared state.
struct CacheRegistry {
  std::mutex mutex;
  llvm::DenseMap<const SharedState *,
                 TypeExtractionUtils::PathCacheScope::Cache *>
      caches;
};

CacheRegistry &getCacheRegistry() {
  // Never destroyed: a parser context held by a static object outlives any
  // registry destroyed at exit, and unregisters itself from it.
  static CacheRegistry *registry = new CacheRegistry;
  return *registry;
}

TypeExtractionUtils::PathCacheScope::Cache *
lookupCache(const SharedState &state) {
  CacheRegistry &registry = getCacheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.caches.lookup(&state);
}

} // namespace

TypeExtractionUtils::PathCacheScope::PathCacheScope(SharedState &state)
    : state(state), cache(std::make_unique<Cache>()) {
  CacheRegistry &registry = getCacheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (!registry.caches.try_emplace(&state, cache.get()).second)
    llvm::report_fatal_error("a shared state has one path cache at most");
}

TypeExtractionUtils::PathCacheScope::~PathCacheScope() {
  CacheRegistry &registry = getCacheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.caches.erase(&state);
}

TypeMetadata
TypeExtractionUtils::extractLibraryInfo(llvm::StringRef typeText,
                                        const ZarnASTDeclRef *context,
                                        SharedState *state) {
  TypeMetadata unresolved(typeText, "", "");
  if (!state)
    return unresolved;
  std::string bareName = typeText.take_until([](char c) { return c == '['; })
                             .trim(kWhitespace)
                             .str();
  std::optional<ZarnASTDeclRef> found =
      tryResolveTypeToDecl(bareName, *state, context);
  if (!found)
    return unresolved;

  // Aliases are documented on their module's page, reached by an anchor;
  // a written function type keeps its full form as the name.
  bool isAlias = llvm::isa<AliasDeclOp>(found->getIfOperation());
  std::string displayName =
      isAlias ? bareName : extractBaseTypeName(ZarnASTTypeRef(), typeText);

  PathCacheScope::Cache *cache = lookupCache(*state);
  std::pair<const ASTDecl *, std::string> key(found->get(), displayName);
  if (cache) {
    auto hit = cache->paths.find(key);
    if (hit != cache->paths.end())
      return TypeMetadata(typeText, hit->second.modulePath,
                          hit->second.docPath);
  }

  std::string modulePath = extractModulePathFromDecl(*found);
  if (modulePath.empty())
    return unresolved;
  std::string docPath = generateDocPath(modulePath, displayName,
                                        state->getDocPathPrefix(), isAlias);
  if (cache)
    cache->paths[key] = {modulePath, docPath};
  return TypeMetadata(typeText, modulePath, docPath);
}
