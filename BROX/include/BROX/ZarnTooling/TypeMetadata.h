//===- TypeMetadata.h - Written types and where they are documented -*- C++
//-*-//
//
// Every type a public declaration shows (a parameter's, an argument's, a
// result, a parent trait) comes with the dotted path of the module that
// declares it and the path of its documentation page, or of an anchor on
// its module's page. The utilities resolve a written type through the
// front end's declaration tree as seen from the declaration being
// documented. A parser context remembers the paths of the declarations it
// resolved; nothing is remembered for a state that no parser context owns.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_TYPEMETADATA_H
#define BROX_ZARNTOOLING_TYPEMETADATA_H

#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/JSON.h"

#include <memory>
#include <optional>
#include <string>

namespace Q::BROX::LIT {
class SharedState;
} // namespace Q::BROX::LIT

namespace Q::BROX {

/// A written type with where it is documented.
struct TypeMetadata {
  TypeMetadata() = default;
  TypeMetadata(llvm::StringRef type, llvm::StringRef modulePath,
               llvm::StringRef path)
      : type(type.str()), modulePath(modulePath.str()), path(path.str()) {}

  /// "type", and "path" when there is one; the module path is not shown.
  llvm::json::Object toJSON() const;

  /// Exactly as written, parameters and blanks included.
  std::string type;
  /// Empty when the type was not resolved.
  std::string modulePath;
  /// Empty when the type was not resolved.
  std::string path;
};

namespace TypeExtractionUtils {

/// The root name of the last nested reference, else of the root.
std::string extractSymbolLeafName(mlir::SymbolRefAttr symbol);
/// The bare name of a type: from the front-end type when `typeRef` holds a
/// struct, reference, trait or origin-set type, else from the text (a
/// written function type whole, any other without its parameter list).
std::string extractBaseTypeName(const ZarnASTTypeRef &typeRef,
                                llvm::StringRef typeText);
/// The named modules and packages around `decl`, outermost first, joined
/// by "."; empty for a null handle.
std::string extractModulePathFromDecl(ZarnASTDeclRef decl);
/// The struct, trait or alias `name` denotes as seen from `context`: the
/// nearest scope that declares it, else a builtin trait of that name.
std::optional<ZarnASTDeclRef>
tryResolveTypeToDecl(llvm::StringRef name, LIT::SharedState &state,
                     const ZarnASTDeclRef *context);
/// The documentation path of `name` in `modulePath`: "/"-separated, without
/// "__init__" pieces, under `prefix` outside the standard library, and an
/// anchor on the module's page when `anchor` is set. Empty for an empty
/// name.
std::string generateDocPath(llvm::StringRef modulePath, llvm::StringRef name,
                            llvm::StringRef prefix, bool anchor);
/// `typeText` with the module and documentation paths of the declaration it
/// resolves to from `context`; both paths empty when it resolves to none
/// or there is no state.
TypeMetadata extractLibraryInfo(llvm::StringRef typeText,
                                const ZarnASTDeclRef *context,
                                LIT::SharedState *state);

/// Gives the parser context that owns `state` its cache of resolved paths
/// while it lives; declared after the state, so that it goes first.
class PathCacheScope {
public:
  explicit PathCacheScope(LIT::SharedState &state);
  PathCacheScope(const PathCacheScope &) = delete;
  PathCacheScope &operator=(const PathCacheScope &) = delete;
  ~PathCacheScope();

  class Cache;

private:
  LIT::SharedState &state;
  std::unique_ptr<Cache> cache;
};

} // namespace TypeExtractionUtils
} // namespace Q::BROX

#endif // BROX_ZARNTOOLING_TYPEMETADATA_H
