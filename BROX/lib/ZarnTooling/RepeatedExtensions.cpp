//===- RepeatedExtensions.cpp - An extension cell run again ---------------===//
//
// The session's cell parser and a tool's copy of the session read a
// repeated extension through this one function, so that completion and
// inspection see the extensions the session runs. Only the session says
// what it finds: the tool's parse drops what is reported.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnTooling/RepeatedExtensions.h"

#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "llvm/ADT/StringExtras.h"

#include <tuple>

using namespace Q::BROX::LIT;

/// Takes `decl` out of the entry `name` of `names`.
static void unlist(ASTDecl::NameTable &names, mlir::StringAttr name,
                   ASTDecl *decl) {
  if (auto it = names.find(name); it != names.end())
    llvm::erase(it->second, decl);
}

/// The earlier cells' modules, besides `module`, whose own tables a query of
/// `extension`'s struct's conformances searches as well: the struct's and
/// each trait's its listed traits name. An earlier module keeps the
/// extensions its struct had when that module was the last, so an extension
/// replaced since is still listed there.
static void
collectSearchedModules(SharedState &state, ASTDecl &module, ASTDecl &extension,
                       const llvm::SmallPtrSetImpl<ASTDecl *> &cellModules,
                       llvm::SmallVectorImpl<ASTDecl *> &modules) {
  DeclResolver &resolver = state.getDeclResolver();
  auto add = [&](mlir::SymbolRefAttr symbol) {
    ASTDecl *decl =
        symbol ? resolver.getDeclForTypeSymbolIfExists(symbol) : nullptr;
    ASTDecl *owner =
        decl ? decl->getNearestDeclOfType<FileModuleOp>() : nullptr;
    if (owner && owner != &module && cellModules.contains(owner) &&
        !llvm::is_contained(modules, owner))
      modules.push_back(owner);
  };
  auto op = extension.getOpAs<ExtensionDeclOp>();
  add(op.getTargetStructAttr());
  for (Q::BROX::TraitSymbolAttr trait : op.getImmediateParents().getValue())
    add(trait.getSymbol());
}

namespace {

/// Takes extensions out of the entries of a struct's extensions in other
/// modules' tables while one body is read, and puts the entries back as
/// they were.
class HiddenElsewhere {
public:
  HiddenElsewhere(mlir::StringAttr key, mlir::StringAttr marker)
      : key(key), marker(marker) {}
  ~HiddenElsewhere() {
    for (auto &[table, name, entry] : llvm::reverse(saved))
      if (auto it = table->find(name); it != table->end())
        it->second = std::move(entry);
  }

  void hide(ASTDecl &module, llvm::ArrayRef<ASTDecl *> extensions) {
    ASTDecl::NameTable *table = module.getNameTable();
    if (!table)
      return;
    for (mlir::StringAttr name : {key, marker}) {
      auto it = table->find(name);
      if (it == table->end() ||
          llvm::none_of(extensions, [&](ASTDecl *extension) {
            return llvm::is_contained(it->second, extension);
          }))
        continue;
      saved.push_back({table, name, it->second});
      for (ASTDecl *extension : extensions)
        llvm::erase(it->second, extension);
    }
  }

private:
  mlir::StringAttr key, marker;
  llvm::SmallVector<
      std::tuple<ASTDecl::NameTable *, mlir::StringAttr, ASTDecl::DeclList>, 4>
      saved;
};

} // namespace

/// The extensions of earlier cells that `decl`'s extension of `target`
/// could repeat, among those `listed` holds.
static llvm::SmallVector<ASTDecl *, 4>
collectEarlierExtensions(ASTDecl &module, const ASTDecl::DeclList &listed,
                         mlir::SymbolRefAttr target,
                         const llvm::SmallPtrSetImpl<ASTDecl *> &cellModules) {
  llvm::SmallVector<ASTDecl *, 4> earlier;
  for (ASTDecl *other : listed) {
    auto otherOp = other->getOpAs<ExtensionDeclOp>();
    if (other->getParent() != &module && otherOp &&
        cellModules.contains(other->getParent()) && !other->isErroneous() &&
        other->getResolvedness() == DeclResolvedness::body &&
        otherOp.getTargetStructAttr() == target)
      earlier.push_back(other);
  }
  return earlier;
}

/// What `other`, which `decl` replaces, had that `decl` does not declare
/// again. A trait of the same name that `decl` lists is the earlier trait
/// declared again, and not lost here.
static std::vector<std::string>
describeLoss(llvm::ArrayRef<Q::BROX::TraitSymbolAttr> traits,
             llvm::ArrayRef<mlir::StringAttr> methods,
             llvm::ArrayRef<Q::BROX::TraitSymbolAttr> otherTraits,
             llvm::ArrayRef<mlir::StringAttr> otherMethods) {
  std::vector<std::string> lost;
  auto listedByName = [&](Q::BROX::TraitSymbolAttr trait) {
    return llvm::any_of(traits, [&](Q::BROX::TraitSymbolAttr own) {
      return own.getSymbol().getLeafReference() ==
             trait.getSymbol().getLeafReference();
    });
  };
  for (Q::BROX::TraitSymbolAttr trait : otherTraits)
    if (!listedByName(trait))
      lost.push_back("its conformance to '" +
                     trait.getSymbol().getLeafReference().str() + "'");
  for (mlir::StringAttr name : otherMethods)
    if (!llvm::is_contained(methods, name))
      lost.push_back("its method '" + name.str() + "'");
  return lost;
}

/// Refuses each trait `decl`'s extension lists that a kept extension of
/// its struct, one of `kept`, brings along as an ancestor of its own: a
/// second conformance, as in one file.
static void
refuseRedundantConformances(SharedState &state, ASTDecl &decl,
                            llvm::ArrayRef<Q::BROX::TraitSymbolAttr> traits,
                            llvm::ArrayRef<ASTDecl *> kept) {
  auto extension = decl.getOpAs<ExtensionDeclOp>();
  for (ASTDecl *other : kept) {
    ASTDecl::NameTable *table = other->getNameTable();
    if (!table)
      continue;
    for (Q::BROX::TraitSymbolAttr trait : traits) {
      auto entry = table->find(mlir::StringAttr::get(
          state.getContext(), Q::getFlattenedSymbolName(trait.getSymbol())));
      if (entry == table->end())
        continue;
      auto previous = llvm::find_if(entry->second, [](ASTDecl *member) {
        return member->getOpAs<Q::BROX::ConformanceOp>() != nullptr;
      });
      if (previous == entry->second.end())
        continue;
      ZarnInflightDiag diag =
          state.emitError(decl.getLoc(), "redundant conformance of ");
      diag << mlir::StringAttr::get(
                  state.getContext(),
                  extension.getTargetStructName().value_or(""))
           << " to " << trait.getSymbol().getLeafReference();
      diag.attachNote(**previous) << "previous conformance here";
      decl.setErroneous();
    }
  }
}

void Q::BROX::LIT::replaceRepeatedExtensions(
    SharedState &state, ASTDecl &module, llvm::ArrayRef<ASTDecl *> ownDecls,
    const llvm::SmallPtrSetImpl<ASTDecl *> &cellModules,
    RepeatedExtensions &found) {
  DeclResolver &resolver = state.getDeclResolver();
  mlir::StringAttr marker = state.getExtensionName();
  ASTDecl::NameTable &names = module.getOrCreateNameTable();
  for (ASTDecl *decl : ownDecls) {
    auto extension = decl->getOpAs<ExtensionDeclOp>();
    if (!extension || decl->getParent() != &module ||
        !resolver.resolve(decl, DeclResolvedness::signature, decl->getLoc()))
      continue;
    mlir::SymbolRefAttr target = extension.getTargetStructAttr();
    mlir::StringAttr key = extension.getSymNameAttr();
    auto listed = names.find(key);
    // The extension itself is listed: an earlier one makes two.
    if (!target || listed == names.end() || listed->second.size() < 2)
      continue;
    llvm::SmallVector<ASTDecl *, 4> earlier =
        collectEarlierExtensions(module, listed->second, target, cellModules);
    if (earlier.empty())
      continue;
    ASTDecl::DeclList keyedBefore = listed->second;
    ASTDecl::DeclList allBefore;
    if (auto all = names.find(marker); all != names.end())
      allBefore = all->second;
    for (ASTDecl *other : earlier) {
      unlist(names, key, other);
      unlist(names, marker, other);
    }
    // What was recorded of conformances counted the earlier extensions,
    // which are out of sight while the body is read.
    state.forgetConformanceAnswers();
    // A query of the struct's conformances searches the struct's and the
    // traits' modules too.
    llvm::SmallVector<ASTDecl *, 4> searched;
    collectSearchedModules(state, module, *decl, cellModules, searched);
    for (ASTDecl *other : earlier)
      collectSearchedModules(state, module, *other, cellModules, searched);
    bool resolved;
    {
      HiddenElsewhere hidden(key, marker);
      for (ASTDecl *owner : searched)
        hidden.hide(*owner, earlier);
      resolved = resolver.resolve(decl, DeclResolvedness::body, decl->getLoc());
    }

    llvm::ArrayRef<Q::BROX::TraitSymbolAttr> traits =
        extension.getImmediateParents().getValue();
    llvm::SmallVector<mlir::StringAttr, 4> methods =
        collectWrittenMethods(*decl);
    llvm::SmallPtrSet<ASTDecl *, 4> gone;
    llvm::SmallVector<ASTDecl *, 4> kept;
    for (ASTDecl *other : earlier) {
      llvm::ArrayRef<Q::BROX::TraitSymbolAttr> otherTraits =
          other->getOpAs<ExtensionDeclOp>().getImmediateParents().getValue();
      llvm::SmallVector<mlir::StringAttr, 4> otherMethods =
          collectWrittenMethods(*other);
      if (!repeatsExtension(traits, methods, otherTraits, otherMethods)) {
        kept.push_back(other);
        continue;
      }
      gone.insert(other);
      found.replaced.emplace_back(decl, other);
      std::vector<std::string> lost =
          describeLoss(traits, methods, otherTraits, otherMethods);
      if (!resolved || lost.empty())
        continue;
      found.warnings.emplace_back(
          decl->getLoc(),
          "extension of '" +
              extension.getTargetStructName().value_or("").str() +
              "' replaces the one an earlier cell declared, and " +
              llvm::join(lost, ", ") + " with it; declare " +
              (lost.size() == 1 ? "it" : "them") +
              " again in this extension to keep " +
              (lost.size() == 1 ? "it" : "them"));
    }
    // The extensions kept come back where they were, before what reading
    // the body listed.
    relistAfterBody(names, key, keyedBefore, gone);
    relistAfterBody(names, marker, allBefore, gone);
    // Answers given while the body was read did not count the kept ones.
    state.forgetConformanceAnswers();
    // Those replaced go from the searched modules too, until the cell is
    // dropped.
    for (ASTDecl *owner : searched)
      if (ASTDecl::NameTable *table = owner->getNameTable())
        for (mlir::StringAttr name : {key, marker})
          if (auto it = table->find(name);
              it != table->end() &&
              llvm::any_of(it->second, [&](ASTDecl *entry) {
                return gone.contains(entry);
              })) {
            found.unlisted.emplace_back(owner, name, it->second);
            llvm::erase_if(it->second, [&](ASTDecl *entry) {
              return gone.contains(entry);
            });
          }
    if (resolved)
      refuseRedundantConformances(state, *decl, traits, kept);
  }
}

void Q::BROX::LIT::restoreReplacedExtensions(SharedState &state,
                                             RepeatedExtensions &found) {
  for (auto &[owner, name, entry] : llvm::reverse(found.unlisted))
    if (ASTDecl::NameTable *table = owner->getNameTable())
      if (auto it = table->find(name); it != table->end())
        it->second = std::move(entry);
  if (!found.replaced.empty())
    state.forgetConformanceAnswers();
  found = RepeatedExtensions();
}
