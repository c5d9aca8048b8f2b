//===- ClosureExtensions.cpp - Closure values seen as other traits --------===//

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ClosureAdaptors.h"
#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

// Gathers the aliases a trait declares itself and decides whether one function type generator can
// take the place of another. The two share no state: the alias list follows the order of the trait
// body and leaves out inherited entries, and the type check goes from plain equality to a
// comparison parameter by parameter. The other methods end the process with a fatal error that
// names them, so a call to one does not return.
llvm::SmallVector<AliasDeclOp, 2>
Q::BROX::LIT::collectClosureAliases(TraitDeclOp trait) {
  llvm::SmallVector<AliasDeclOp, 2> aliases;
  for (auto alias : trait.getBody()->getOps<AliasDeclOp>())
    if (!alias.getInheritedFrom())
      aliases.push_back(alias);
  return aliases;
}

mlir::LogicalResult
Q::BROX::LIT::inferClosureTraitExtension(SharedState &, TraitDeclOp,
                                         TraitDeclOp, mlir::TypedAttr,
                                         AdapteeParts &, ASTDecl &) {
  llvm::report_fatal_error("inferClosureTraitExtension is not built yet");
}

bool ClosureEmitter::isTraitCompatibleWith(ASTType, TraitDeclOp, ASTDecl *) {
  llvm::report_fatal_error("isTraitCompatibleWith is not built yet");
}

ASTDecl *ClosureEmitter::getOrCreateExtension(mlir::Location, TraitDeclOp,
                                              TraitDeclOp, ASTType, ASTDecl &) {
  llvm::report_fatal_error("getOrCreateExtension is not built yet");
}

ASTDecl *ClosureEmitter::createExtensionStruct(ASTDecl &, TraitDeclOp,
                                               TraitDeclOp, ASTType,
                                               mlir::Location) {
  llvm::report_fatal_error("createExtensionStruct is not built yet");
}

// The answer does not depend on which side is `from`. Passing kinds must be equal before the name
// exemption is read from `a` alone, so `b` is inferred exactly when `a` is.
bool ClosureEmitter::isTypeRebindableTo(FuncTypeGeneratorType from,
                                        FuncTypeGeneratorType to) {
  if (from == to)
    return true;
  // Parameter types and body must match exactly, which leaves only differences in how the
  // parameters are declared for the steps below.
  if (from.getInputParamTypes() != to.getInputParamTypes() ||
      from.getBody() != to.getBody())
    return false;
  PogListAttr fromList = from.getParamListAttrs();
  PogListAttr toList = to.getParamListAttrs();
  // Generators that already compared unequal are not rebindable if either side has no parameter
  // list, even when both lack one.
  if (!fromList || !toList)
    return false;
  // With equal types, bodies and lists, a difference held elsewhere in the generators does not
  // count.
  if (fromList == toList)
    return true;
  if (fromList.getOrigVariadicConvention() !=
      toList.getOrigVariadicConvention())
    return false;
  // The parameter types were found equal above, so lists of different lengths mean a broken
  // attribute and not an ordinary mismatch. The zip_equal below also needs equal lengths.
  if (fromList.getPogs().size() != toList.getPogs().size())
    llvm::report_fatal_error(
        "PogListAttr size invariant: tied to input-param-types count");
  // An inferred parameter is never named by a caller: only its name may
  // differ.
  for (auto [a, b] : llvm::zip_equal(fromList.getPogs(), toList.getPogs())) {
    if (a.getPassingKind() != b.getPassingKind() ||
        a.getVariadic() != b.getVariadic() ||
        a.getDefaultValue() != b.getDefaultValue())
      return false;
    // Two inferred parameters named T and U pass this test. The same pair under another passing
    // kind fails, because there the names must agree.
    if (a.getPassingKind() != PassingKind::inferred &&
        a.getName() != b.getName())
      return false;
  }
  return true;
}

CValue ClosureEmitter::createExtensionType(ASTDecl &, CValue, ASTType,
                                           TraitDeclOp) {
  llvm::report_fatal_error("createExtensionType is not built yet");
}
