//===- ASTDecl.cpp - The front end's declaration node ---------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "AST/ASTDeclLookups.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOpInterfaces.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX::LIT;

// Of `end` only the current position is kept, while `begin` initialises the stored cursor.
// `nestingBase` captures the state's nesting depth at this moment, but only when the parent
// already holds a function; in other cases it is 0. The parent is recorded as an upward link
// alone: nothing is entered in its name table here, so lookups do not find the declaration until
// it is put there.
ASTDecl::ASTDecl(SharedState &state, DeclValue value, llvm::SMLoc loc,
                 ASTDecl *parent, const LexerCursor &begin,
                 const LexerCursor &end, int64_t indentation)
    : state(state), value(std::move(value)), loc(loc), parent(parent),
      cursor(begin), endPosition(end.curPtr), indentation(indentation),
      nestingBase(parent && parent->getOpAs<FnOp>() ? state.getNestingDepth()
                                                    : 0) {}

ASTDecl::~ASTDecl() = default;

// Each change of what a declaration holds or where it stands may change
// what a lookup or a call resolves to: results kept across calls are
// dropped.
void ASTDecl::noteChanged() { state.noteDeclsChanged(); }

// Swaps what the declaration holds while its parent, flags and name table stay, so pointers to
// this node remain usable across the change.
void ASTDecl::replaceValue(DeclValue newValue) {
  value = std::move(newValue);
  state.noteDeclsChanged();
}

// Empties the node without destroying it: the held value and the side tables go, while the parent
// link, the flags, `typeDeclSelf` and `mangleCounter` keep their values. Afterwards `getOp` and
// `getCompiledValue` both return null.
void ASTDecl::release() {
  value = std::monostate();
  nameTable.reset();
  wildcardImports.reset();
  stableNames.reset();
  conformanceLineage.reset();
  knownAssumptions.reset();
  state.noteDeclsChanged();
}

// Only the upward link changes. Neither the old nor the new parent's name table is touched, so a
// move that lookups should see must update those tables as well.
void ASTDecl::setParent(ASTDecl *newParent) {
  parent = newParent;
  state.noteDeclsChanged();
}

void ASTDecl::setResolvedness(DeclResolvedness level) {
  // The level sits unshifted in the bits of `kResolvednessMask`, so the old level is cleared
  // before the new one is put in; the other flags survive. No order is enforced between the old
  // and the new level.
  flags = (flags & ~kResolvednessMask) | uint16_t(level);
  state.noteDeclsChanged();
}

void ASTDecl::setErroneous() {
  flags |= kErroneous;
  state.noteDeclsChanged();
}

// Null both for a declaration that holds a compile-time value and for one that holds nothing, so
// callers have to test the result.
mlir::Operation *ASTDecl::getOp() const {
  auto *const *op = std::get_if<mlir::Operation *>(&value);
  return op ? *op : nullptr;
}

mlir::TypedAttr ASTDecl::getCompiledValue() const {
  const auto *attr = std::get_if<mlir::TypedAttr>(&value);
  return attr ? *attr : mlir::TypedAttr();
}

// Only the unparsed level stops the process. Past that level the result is still null if
// `setTypeDeclSelf` has not run.
mlir::Type ASTDecl::getTypeDeclSelf() const {
  if (getResolvedness() == DeclResolvedness::unparsed)
    llvm::report_fatal_error(
        "resolvedness != DeclResolvedness::unparsed && \"signature must be "
        "resolved to get a resolved type\"");
  return typeDeclSelf;
}

void ASTDecl::setTypeDeclSelf(mlir::Type type) {
  if (!type)
    llvm::report_fatal_error("type && \"Cannot set null types\"");
  typeDeclSelf = type;
  state.noteDeclsChanged();
}

DocStringAttr ASTDecl::getDocString() const {
  if (auto decl = getOpAs<ASTDeclInterface>())
    return decl.getDocStringAttr();
  return {};
}

// The name is copied into a string of its own. Nothing is returned for a compile-time value, an
// emptied declaration, or an operation without a declared name.
std::optional<std::string> ASTDecl::getUserNameIfOperation() const {
  if (auto decl = getOpAs<ASTDeclInterface>())
    if (mlir::StringAttr name = decl.getDeclName())
      return name.str();
  return std::nullopt;
}

// There are two routes. A trait type held as a value gives the symbol of the one trait it reduces
// to, and null when it reduces to none or to several. Another type value falls through, and as
// `getOp` is null for it, ends as null too. An operation gives its fully resolved symbol if it is
// a symbol operation.
mlir::SymbolRefAttr ASTDecl::getSymbolRef() const {
  if (mlir::Type type = getIfTypeValue()) {
    if (auto trait = llvm::dyn_cast<TraitType>(type)) {
      // A composition naming a trait nobody declared (a failed declaration)
      // names no symbol either.
      auto reduced =
          detail::reduceDeclaredTraitSymbols(state, trait.getSymbols());
      return reduced && reduced->size() == 1 ? reduced->front().getSymbol()
                                             : mlir::SymbolRefAttr();
    }
  }
  mlir::Operation *op = getOp();
  auto symbol = llvm::dyn_cast_if_present<mlir::SymbolOpInterface>(op);
  if (!symbol)
    return {};
  // Asking for a function's symbol before its signature is resolved stops the process rather than
  // returning null, so callers must resolve to signature level first.
  if (llvm::isa<FnOp>(op) && getResolvedness() < DeclResolvedness::signature)
    llvm::report_fatal_error(
        "(!isa<FnOp>(op) || resolvedness >= DeclResolvedness::signature) && "
        "\"Functions don't have a symbol until their signatures are "
        "resolved\"");
  return getFullyResolvedSymbolRef(symbol);
}

mlir::Type ASTDecl::getIfTypeValue() const {
  if (auto typeValue =
          llvm::dyn_cast_if_present<TypeParamAttr>(getCompiledValue()))
    return typeValue.getTypeValue();
  return {};
}

// Only the direct parent is examined: a function nested in a method has a function as its parent
// and gives null, as does a declaration that is not a function.
ASTDecl *ASTDecl::tryGetMethodParentDecl() const {
  if (!getOpAs<FnOp>() || !parent)
    return nullptr;
  mlir::Operation *parentOp = parent->getOp();
  return llvm::isa_and_present<StructDeclOp, TraitDeclOp, ExtensionDeclOp>(
             parentOp)
             ? parent
             : nullptr;
}

// Needs an operation with exactly one region. An empty region gets its first block here, so asking
// for the builder can change the operation although the method is const. The insertion point is
// the end of the first block.
mlir::OpBuilder ASTDecl::getDeclEndBuilder() const {
  mlir::Operation *op = getOp();
  if (!op || op->getNumRegions() != 1)
    llvm::report_fatal_error("op && op->getNumRegions() == 1 && \"can't get "
                             "builder for this ASTDecl\"");
  mlir::Region &region = op->getRegion(0);
  if (region.empty())
    region.emplaceBlock();
  return mlir::OpBuilder::atBlockEnd(&region.front());
}

void ASTDecl::dump() const {
  if (mlir::Operation *op = getOp()) {
    op->print(llvm::errs(), mlir::OpPrintingFlags().printGenericOpForm());
    llvm::errs() << "\n";
  } else if (mlir::TypedAttr attr = getCompiledValue()) {
    attr.print(llvm::errs());
    llvm::errs() << "\n";
  } else {
    llvm::errs() << "<null decl>\n";
  }
}

//===----------------------------------------------------------------------===//
// Scope lookups
//===----------------------------------------------------------------------===//

ASTDecl::NameTable &ASTDecl::getOrCreateNameTable() {
  // Handed out to be written.
  state.noteDeclsChanged();
  // The table is made on first demand, so a declaration without members carries only a null
  // pointer; readers therefore test `nameTable` before using it.
  if (!nameTable)
    nameTable = std::make_unique<NameTable>();
  return *nameTable;
}

llvm::ArrayRef<ASTDecl *>
ASTDecl::lookupInCurrentScope(llvm::StringRef name) const {
  return lookupInCurrentScope(mlir::StringAttr::get(state.getContext(), name));
}

// Looks in this declaration's own table only and does not walk to the parent. The scope must be
// resolved to its body, or the process stops. The returned array refers to storage in the table,
// so it should not be held while names are added.
llvm::ArrayRef<ASTDecl *>
ASTDecl::lookupInCurrentScope(mlir::StringAttr name) const {
  if (getResolvedness() != DeclResolvedness::body)
    llvm::report_fatal_error(
        "resolvedness == DeclResolvedness::body && \"cannot perform lookup in "
        "a decl that isn't fully resolved\"");
  if (!nameTable)
    return {};
  auto it = nameTable->find(name);
  if (it == nameTable->end())
    return {};
  llvm::ArrayRef<ASTDecl *> decls = it->second;
  // A name whose declarations were all disabled is not there.
  if (hasDisabledMembers() && llvm::all_of(decls, [](ASTDecl *decl) {
        return std::holds_alternative<std::monostate>(decl->value);
      }))
    return {};
  return decls;
}

// Walks outwards, so the innermost declaration with a matching input parameter wins. Name and type
// must both match. The result carries the position within that declaration's inputs; when nothing
// matches, its `decl` is null, which `prettyPrintParamName` tests for.
ASTDecl::ParamReference
ASTDecl::lookupParamReference(ParamDeclRefAttr ref) const {
  for (const ASTDecl *decl = this; decl; decl = decl->parent) {
    auto declOp = decl->getOpAs<Q::BROX::DeclInterface>();
    if (!declOp)
      continue;
    llvm::ArrayRef<ParamDeclAttr> params = declOp.getInputParams();
    for (auto [index, param] : llvm::enumerate(params))
      if (param.getName() == ref.getName() && param.getType() == ref.getType())
        return {int64_t(index), params, const_cast<ASTDecl *>(decl)};
  }
  return {};
}

void ASTDecl::findExtensionsInScopeForStruct(
    mlir::SymbolRefAttr structSymbol, llvm::SmallPtrSetImpl<ASTDecl *> &result,
    TraitSymbolAttr trait) const {
  // The bare marker is itself a key that tells whether the scope has extensions at all, so most of
  // the work, including the making of the combined name, is skipped without it.
  mlir::StringAttr marker = state.getExtensionName();
  if (!nameTable || !nameTable->count(marker))
    return;
  auto name = mlir::StringAttr::get(
      state.getContext(),
      marker.getValue() + structSymbol.getLeafReference().getValue());
  auto it = nameTable->find(name);
  if (it == nameTable->end())
    return;
  // The key holds only the struct's leaf name, so structs of the same name from different scopes
  // share a list. Comparing the full target symbol separates them.
  for (ASTDecl *decl : it->second) {
    auto extension = decl->getOpAs<ExtensionDeclOp>();
    if (!extension || extension.getTargetStructAttr() != structSymbol)
      continue;
    // With a trait given, only extensions whose canonical trait lists it are kept; a null `trait`
    // accepts every extension of the struct.
    if (trait) {
      std::optional<TraitType> canonical = extension.getCanonicalTrait();
      if (!canonical || !*canonical ||
          !llvm::is_contained(canonical->getSymbols(), trait))
        continue;
    }
    result.insert(decl);
  }
}

// The type comes first in the result, followed by its extensions as visible from this scope. A
// null type gives an empty list, and a declaration that is neither a struct nor a trait gives just
// itself.
llvm::SmallVector<ASTDecl *, 4>
ASTDecl::collectTypeAndExtensions(ASTDecl *typeDecl, llvm::SMLoc loc) {
  llvm::SmallVector<ASTDecl *, 4> result;
  if (!typeDecl)
    return result;
  result.push_back(typeDecl);
  mlir::Operation *op = typeDecl->getOp();
  auto declOp = llvm::dyn_cast_if_present<ASTDeclInterface>(op);
  if (!declOp || !llvm::isa<StructDeclOp, TraitDeclOp>(op))
    return result;
  // Forms the same key as `findExtensionsInScopeForStruct`, the marker followed by the leaf name,
  // so both must change together.
  std::string name =
      (state.getExtensionName().getValue() + declOp.getDeclName().getValue())
          .str();
  DeclLookupResult found =
      state.lookupAllDeclsWithName(name, loc, this, /*import=*/true);
  if (!found.isFound())
    return result;
  mlir::SymbolRefAttr symbol = typeDecl->getSymbolRef();
  DeclResolver &resolver = state.getDeclResolver();
  for (ASTDecl *decl : found.getDecls()) {
    // An extension whose body failed is listed, so that lookups know the
    // type's members may be incomplete.
    if (!resolver.resolve(decl, DeclResolvedness::body, loc) &&
        !decl->isErroneous())
      continue;
    // The name lookup may return extensions of another type with the same leaf name, hence the
    // comparison of symbols.
    if (auto extension = decl->getOpAs<ExtensionDeclOp>())
      if (extension.getTargetStructAttr() == symbol)
        result.push_back(decl);
  }
  return result;
}

//===----------------------------------------------------------------------===//
// Mutations
//===----------------------------------------------------------------------===//

void ASTDecl::markDisabled() {
  if (hasSourceText())
    llvm::report_fatal_error(
        "getCursor().isInvalid() && \"should only disable synthetic ASTDecl\"");
  // The emptied declaration counts as resolved to its body. It stays listed in its parent, and the
  // flag set there makes `lookupInCurrentScope` look for entries that hold nothing.
  setResolvedness(DeclResolvedness::body);
  value = std::monostate();
  if (parent)
    parent->flags |= kDisabledMembers;
}

void ASTDecl::takeDecls(ASTDecl &other) {
  state.noteDeclsChanged();
  if (other.isErroneous())
    setErroneous();
  if (other.nameTable) {
    // Only declarations that name `other` as their parent are moved under this one. A declaration
    // listed in the table but owned elsewhere keeps its owner.
    for (auto &entry : *other.nameTable)
      for (ASTDecl *decl : entry.second)
        if (decl->parent == &other)
          decl->parent = this;
    // Members already here stay; the other's follow them.
    if (!nameTable) {
      nameTable = std::move(other.nameTable);
    } else {
      for (auto &[name, decls] : *other.nameTable) {
        DeclList &list = (*nameTable)[name];
        for (ASTDecl *decl : decls)
          if (!llvm::is_contained(list, decl))
            list.push_back(decl);
      }
      other.nameTable.reset();
    }
  }
  if (other.wildcardImports) {
    // Adding through `addUnresolvedWildcardImport` drops an earlier entry of the same path, so an
    // import both sides have ends up once, among the later ones.
    for (const UnresolvedWildcardImport &import : *other.wildcardImports)
      addUnresolvedWildcardImport(import);
    other.wildcardImports.reset();
  }
  // The larger counter wins so that later mangled names do not reuse a number either side has
  // given out: with 3 here and 5 there, counting goes on from 5.
  mangleCounter = std::max(mangleCounter, other.mangleCounter);
  if (other.knownAssumptions) {
    insertKnownAssumptions(other.knownAssumptions->getArrayRef());
    other.knownAssumptions.reset();
  }
}

// With `create` false this only reads, and returns null when no lineage was made.
ASTDecl::ConformanceLineage *ASTDecl::getTraitConformanceLineage(bool create) {
  // Handed out to be written.
  if (create)
    state.noteDeclsChanged();
  if (!conformanceLineage && create)
    conformanceLineage = std::make_unique<ConformanceLineage>();
  return conformanceLineage.get();
}

void ASTDecl::insertKnownAssumptions(
    llvm::ArrayRef<ConstraintAttr> constraints) {
  state.noteDeclsChanged();
  if (!knownAssumptions)
    knownAssumptions = std::make_unique<llvm::SetVector<ConstraintAttr>>();
  // The set keeps insertion order and ignores a constraint it already has.
  knownAssumptions->insert_range(constraints);
}

// Appends to `result` without clearing it, from the innermost scope outwards. A constraint known
// at two levels is listed twice, since each set is unique only in itself.
void ASTDecl::getKnownAssumptionsIncludingParents(
    llvm::SmallVectorImpl<ConstraintAttr> &result) const {
  for (const ASTDecl *decl = this; decl; decl = decl->parent)
    if (decl->knownAssumptions)
      llvm::append_range(result, decl->knownAssumptions->getArrayRef());
}

llvm::SmallVector<Q::BROX::ConstraintAttr, 6>
ASTDecl::getAssumptionsFromScope(const ASTDecl *decl) {
  llvm::SmallVector<Q::BROX::ConstraintAttr, 6> result;
  if (decl)
    decl->getKnownAssumptionsIncludingParents(result);
  return result;
}

void ASTDecl::addRecursivelyStableName(mlir::StringAttr name) {
  if (!stableNames)
    stableNames = std::make_unique<llvm::DenseSet<mlir::StringAttr>>();
  stableNames->insert(name);
}

bool ASTDecl::hasRecursivelyStableType(const ASTDecl *typeDecl) const {
  if (!typeDecl)
    return false;
  auto declOp = typeDecl->getOpAs<ASTDeclInterface>();
  if (!declOp)
    return false;
  mlir::StringAttr name = declOp.getDeclName();
  // A name marked on an enclosing declaration counts for the scopes inside it. The comparison is
  // by declared name, not by symbol.
  for (const ASTDecl *decl = this; decl; decl = decl->parent)
    if (decl->stableNames && decl->stableNames->contains(name))
      return true;
  return false;
}

void ASTDecl::addUnresolvedWildcardImport(
    const UnresolvedWildcardImport &import) {
  state.noteDeclsChanged();
  if (!wildcardImports)
    wildcardImports = std::make_unique<WildcardImportList>();
  // Keeps one entry per path and moves a repeated one to the end: adding `a`, `b` and then `a`
  // again leaves `b`, `a`. The order matters because the latest import is taken first.
  llvm::erase_if(*wildcardImports, [&](const UnresolvedWildcardImport &entry) {
    return entry.path == import.path;
  });
  wildcardImports->push_back(import);
}

// Removes and returns one import to try for `name`, so repeated calls end with nothing left. With
// a full import `a` followed by a partial import `b`, the name `x` takes `b`, while `_x` passes
// over `b`, which stays, and takes `a`.
std::optional<UnresolvedWildcardImport>
ASTDecl::popLatestUnresolvedWildcardImport(llvm::StringRef name) {
  if (!wildcardImports || wildcardImports->empty())
    return std::nullopt;
  auto it = wildcardImports->end();
  // Internal names come only from full imports.
  if (name.starts_with("_")) {
    auto found = llvm::find_if(
        llvm::reverse(*wildcardImports),
        [](const UnresolvedWildcardImport &entry) { return entry.fullImport; });
    if (found == wildcardImports->rend())
      return std::nullopt;
    // The base of a reverse iterator points one past its element, so stepping back gives the
    // forward iterator that `erase` needs.
    it = std::prev(found.base());
  } else {
    it = std::prev(wildcardImports->end());
  }
  // Copied before the erase, which would leave a reference into the list dangling.
  UnresolvedWildcardImport result = *it;
  wildcardImports->erase(it);
  state.noteDeclsChanged();
  return result;
}

llvm::ArrayRef<UnresolvedWildcardImport>
ASTDecl::getUnresolvedWildcardImports() const {
  if (!wildcardImports)
    return {};
  return *wildcardImports;
}

//===----------------------------------------------------------------------===//
// Parameter-name mangling
//===----------------------------------------------------------------------===//

/// Whether a declaration is a scope of compile-time parameters.
static bool countsForMangling(const ASTDecl *decl) {
  return decl->isParamScope() || decl->getOpAs<Q::BROX::DeclInterface>();
}

// Builds `name`, a backquote, an optional depth and an optional counter. The walk counts parameter
// scopes up to the file module; depth is that count less one, and 1 is left out. With two scopes
// counted, two calls for `T` give "T`" and "T`1"; with three they give "T`2x" and "T`2x1".
mlir::StringAttr ASTDecl::mangleParamName(llvm::StringRef name) {
  ASTDecl *owner = nullptr;
  unsigned count = 0;
  for (ASTDecl *decl = this; decl; decl = decl->parent) {
    if (!countsForMangling(decl))
      continue;
    if (!owner)
      owner = decl;
    ++count;
    if (decl->getOpAs<FileModuleOp>())
      break;
  }
  std::string mangled = name.str();
  mangled += '`';
  int64_t depth = int64_t(count) - 1;
  if (depth != 1)
    mangled += std::to_string(depth) + "x";
  // The counter belongs to the innermost counted scope and is shared by all names mangled there,
  // so a second parameter gets a number even when its name is new.
  if (owner) {
    if (owner->mangleCounter != 0)
      mangled += std::to_string(owner->mangleCounter);
    ++owner->mangleCounter;
  }
  return mlir::StringAttr::get(state.getContext(), mangled);
}

// Returns the name unchanged unless this scope or an enclosing one, up to the file module, already
// has it. Each scope visited must be resolved to its body, as `lookupInCurrentScope` demands.
mlir::StringAttr ASTDecl::mangleUserDefinedParamName(mlir::StringAttr name) {
  for (const ASTDecl *decl = this; decl; decl = decl->parent) {
    if (!decl->lookupInCurrentScope(name).empty())
      return mangleParamName(name.getValue());
    if (decl->getOpAs<FileModuleOp>())
      break;
  }
  return name;
}

//===----------------------------------------------------------------------===//
// Body decorators and Self types
//===----------------------------------------------------------------------===//

void ASTDecl::setBodyDecorators(llvm::ArrayRef<ExprNode *> decorators) {
  if (decorators.empty())
    return;
  // The list itself is kept by the state, keyed by this declaration. The flag lets
  // `getBodyDecorators` answer for undecorated declarations without asking the state.
  state.recordBodyDecorators(this, decorators);
  flags |= kHasBodyDecorators;
}

llvm::ArrayRef<ExprNode *> ASTDecl::getBodyDecorators() const {
  if (!(flags & kHasBodyDecorators))
    return {};
  return state.getRecordedBodyDecorators(this);
}

// Binds the struct to references to its own parameters, which is what `Self` means inside its
// body: a struct `S` with parameters `a` and `b` gives `S[a, b]`.
StructType ASTDecl::computeSelfTypeForStruct(StructDeclOp op) {
  llvm::SmallVector<mlir::TypedAttr, 4> refs;
  for (ParamDeclAttr param : op.getParams())
    refs.push_back(ParamDeclRefAttr::get(param.getName(), param.getType()));
  return op.bindReference(refs);
}

mlir::Type ASTDecl::computeSelfTypeForTrait(TraitDeclOp op) {
  llvm::ArrayRef<ParamDeclAttr> params = op.getInputParams();
  if (params.empty())
    llvm::report_fatal_error("a trait without its Self parameter");
  // `Self` is the last input parameter of a trait, so a parameter added after it would be taken
  // for `Self`.
  ParamDeclAttr self = params.back();
  return Q::BROX::ParamType::get(
      ParamDeclRefAttr::get(self.getName(), self.getType()));
}
