//===- RepeatedExtensions.h - An extension cell run again -------*- C++ -*-===//
//
// A cell that extends a struct again, listing a trait an earlier cell's
// extension of it lists or writing a method of a name that one writes, is
// that cell run again: it takes the earlier extension's place in the names
// of the module it continues. The session's cell parser and a tool's copy
// of the session both read such a cell through `replaceRepeatedExtensions`.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_REPEATEDEXTENSIONS_H
#define BROX_ZARNTOOLING_REPEATEDEXTENSIONS_H

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Q::BROX::LIT {

/// The methods written in an extension's body, by name, in order.
inline llvm::SmallVector<mlir::StringAttr, 4>
collectWrittenMethods(ASTDecl &extension) {
  llvm::SmallVector<mlir::StringAttr, 4> names;
  if (const ASTDecl::NameTable *table = extension.getNameTable())
    for (const auto &[name, decls] : *table)
      if (llvm::any_of(decls, [](ASTDecl *member) {
            return member->getOpAs<FnOp>() && member->hasSourceText();
          }))
        names.push_back(name);
  return names;
}

/// Whether an extension listing `traits` and writing `methods` repeats an
/// earlier one of the same struct listing `otherTraits` and writing
/// `otherMethods`: it lists one of its traits or writes a method of one of
/// its names.
inline bool
repeatsExtension(llvm::ArrayRef<Q::BROX::TraitSymbolAttr> traits,
                 llvm::ArrayRef<mlir::StringAttr> methods,
                 llvm::ArrayRef<Q::BROX::TraitSymbolAttr> otherTraits,
                 llvm::ArrayRef<mlir::StringAttr> otherMethods) {
  return llvm::any_of(traits,
                      [&](Q::BROX::TraitSymbolAttr trait) {
                        return llvm::is_contained(otherTraits, trait);
                      }) ||
         llvm::any_of(methods, [&](mlir::StringAttr name) {
           return llvm::is_contained(otherMethods, name);
         });
}

/// Puts back the entry `name` of `names` as it was `before` reading a body,
/// less what that body replaced (`gone`), followed by what reading it
/// listed under that name.
inline void relistAfterBody(ASTDecl::NameTable &names, mlir::StringAttr name,
                            const ASTDecl::DeclList &before,
                            const llvm::SmallPtrSetImpl<ASTDecl *> &gone) {
  auto it = names.find(name);
  if (it == names.end())
    return;
  ASTDecl::DeclList now;
  llvm::SmallPtrSet<ASTDecl *, 16> listed;
  for (ASTDecl *entry : before)
    if (listed.insert(entry).second && !gone.contains(entry))
      now.push_back(entry);
  for (ASTDecl *entry : it->second)
    if (listed.insert(entry).second)
      now.push_back(entry);
  it->second = std::move(now);
}

/// What reading a cell's repeated extensions found.
struct RepeatedExtensions {
  /// Each extension that replaced an earlier cell's, with that one.
  std::vector<std::pair<ASTDecl *, ASTDecl *>> replaced;
  /// What a replaced extension had and the one replacing it lacks, said at
  /// that one, for a cell that compiles.
  std::vector<std::pair<llvm::SMLoc, std::string>> warnings;
  /// The entries of earlier modules' tables that the replaced extensions
  /// were taken out of, as they were.
  std::vector<std::tuple<ASTDecl *, mlir::StringAttr, ASTDecl::DeclList>>
      unlisted;
};

/// Resolves the bodies of the extensions among `ownDecls`, the cell
/// `module`'s own. One that repeats an extension of its struct from an
/// earlier cell (one of `cellModules`) is that extension run again: it
/// replaces the earlier one, as a struct declared again replaces the
/// earlier struct, instead of conforming twice or declaring each method
/// twice. Its body is read with the earlier extensions of its struct out of
/// sight, and those it does not repeat come back. One replaced goes from
/// the earlier modules that still list it for its struct's conformances
/// too, until `restoreReplacedExtensions` puts it back for a cell that is
/// not kept. A trait it lists that a kept extension brings already is
/// refused as in one file. Only a cell's extension is run again: one an
/// imported module declares stays, and a method defined again beside it is
/// refused as in one file.
void replaceRepeatedExtensions(
    SharedState &state, ASTDecl &module, llvm::ArrayRef<ASTDecl *> ownDecls,
    const llvm::SmallPtrSetImpl<ASTDecl *> &cellModules,
    RepeatedExtensions &found);

/// Puts the extensions `found` took out of earlier modules back, for a
/// cell that is not kept.
void restoreReplacedExtensions(SharedState &state, RepeatedExtensions &found);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNTOOLING_REPEATEDEXTENSIONS_H
