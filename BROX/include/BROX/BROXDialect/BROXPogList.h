//===- BROXPogList.h - Argument and parameter lists --------------*- C++ -*-//
//
// The operations on the argument/parameter lists of signatures that are not
// members of the list attribute: the order of passing kinds, the markers
// that write it, the signature text of generators, and the demangling of
// parameter names.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXPOGLIST_H
#define BROX_BROXDIALECT_BROXPOGLIST_H

#include "BROX/BROXDialect/BROXAttrs.h"
#include "BROX/BROXDialect/BROXTypes.h"

#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <functional>

namespace Q::BROX {

/// The name without its backquote suffix and, when `dropQualifier` is set,
/// without the qualifier before its last point. A name that ends in a point
/// has nothing after it and keeps its qualifier.
llvm::StringRef demangleParameterName(llvm::StringRef name, bool dropQualifier);

/// Checks that passing kinds come in the order inferred/pos, pos_or_kw, kw,
/// implicit. `description` names the list for the caller only.
mlir::LogicalResult
verifyPassingKinds(llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
                   llvm::ArrayRef<PogMetadataAttr> pogs,
                   llvm::StringRef description);

/// Writes the markers "+", "|", "*" and "?" between the entries of a list
/// whose passing kinds are known per index.
class PassingKindPrinter {
public:
  using KindFn = std::function<PassingKind(uint64_t)>;

  PassingKindPrinter(llvm::raw_ostream &os, uint64_t count, KindFn kindOf,
                     bool exemptSingleLeading, char posOnlyMarker,
                     llvm::StringRef inferredMarker);
  PassingKindPrinter(mlir::AsmPrinter &printer, PogListAttr list,
                     char posOnlyMarker, llvm::StringRef inferredMarker);

  /// Before entry `index` is written.
  void printOptionalStarSlash(uint64_t index);
  /// After entry `index` is written.
  void printOptionalTrailingSlash(uint64_t index);

private:
  llvm::raw_ostream &os;
  uint64_t count;
  std::function<PassingKind(uint64_t)> kindOf;
  PassingKind previous = PassingKind::inferred;
  bool exemptSingleLeading;
  char posOnlyMarker;
  llvm::StringRef inferredMarker;
};

/// " = " and the value (with ":" and its type when it is not
/// `expectedType`); nothing for a null value.
void printOptionalDefaultValue(mlir::AsmPrinter &printer, mlir::TypedAttr value,
                               mlir::Type expectedType);
/// The variadic keyword after `separator`; nothing for a non-variadic entry.
void printVariadicness(mlir::AsmPrinter &printer, VariadicKind kind,
                       char separator);
/// The convention keyword (nothing for read) and, for a variadic entry, the
/// variadic keyword.
void printConventionAndVariadicness(mlir::AsmPrinter &printer,
                                    ArgConvention convention,
                                    VariadicKind kind);

/// `<` entries `>` of a parameter signature: markers, names, types,
/// variadic keywords, defaults and body constraints. An empty signature
/// prints "<>", or nothing with `omitEmpty`.
void printOptionalParamSignature(mlir::AsmPrinter &printer,
                                 llvm::ArrayRef<mlir::Type> types,
                                 PogListAttr list, bool omitEmpty);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXPOGLIST_H
