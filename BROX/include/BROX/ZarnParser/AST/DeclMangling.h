//===- DeclMangling.h - Symbol names of functions ---------------*- C++ -*-===//
//
// Overloads and methods of one name need distinct symbols: a function's
// symbol is its source name followed by the source text of its signature
// as seen from outside its enclosing declarations. Two functions whose texts
// coincide are told apart by their signatures themselves: only the same
// signature is a redefinition. None of this reads resolver state.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_AST_DECLMANGLING_H
#define BROX_ZARNPARSER_AST_DECLMANGLING_H

#include "Dialect/LIT/IR/LITFnTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <optional>
#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;
class FnOp;

/// The symbol name of a function named `name` declared in `parent` (its
/// struct, trait, extension or module) with its own signature `signature`:
/// the name, its own compile-time parameter types in brackets when it has
/// some, its argument types with their convention marks in parentheses and
/// the constraints of the full signature in braces, every "@" made "_".
mlir::StringAttr getMangledName(mlir::StringAttr name, const ASTDecl &parent,
                                FnTypeGeneratorType signature);

/// The parameter references `signature` makes to enclosing declarations,
/// each once in the order met, and the signature with a declaration of
/// each of them in front of its own parameters.
std::pair<llvm::SmallVector<ParamDeclRefAttr, 6>, FnTypeGeneratorType>
createSelfContainedSignature(FnTypeGeneratorType signature);

/// Why `fn` redefines `previous`, whose symbol its mangled name met: ", cannot
/// overload on return type" or " with identical signature". None when the
/// two signatures differ after all (canonical parameter and argument types,
/// conventions, variadic kinds, passing kinds and keyword names), so that
/// `fn` keeps its uniquified symbol.
std::optional<llvm::StringRef> getRedefinitionReason(FnOp fn, FnOp previous);

/// Reports "redefinition of function" at `fn` with the note "previous
/// definition here" and marks `decl` erroneous when `fn` redefines
/// `previous`; nothing otherwise. True when it reported.
bool diagnoseFunctionRedefinition(FnOp fn, ASTDecl &decl, FnOp previous);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_AST_DECLMANGLING_H
