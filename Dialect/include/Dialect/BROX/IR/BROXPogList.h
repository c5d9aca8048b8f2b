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

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <functional>
#include <optional>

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

/// Reads the markers "+", "|", "*" and "?" between the entries of a list and
/// computes the passing kinds they give.
class PassingKindParser {
public:
  enum class Marker { None, Read, Rejected };

  explicit PassingKindParser(mlir::AsmParser &parser) : parser(parser) {}

  /// A marker here, or none (then one more entry follows).
  Marker parseOptionalStarSlash();
  void populatePassingKinds(llvm::SmallVectorImpl<PassingKind> &kinds) const;
  bool sawImplicitMarker() const { return seen[3]; }

private:
  mlir::AsmParser &parser;
  uint64_t entries = 0;
  bool seen[4] = {false, false, false, false};
  uint64_t seenAt[4] = {0, 0, 0, 0};
};

mlir::ParseResult parseOptionalDefaultValue(mlir::AsmParser &parser,
                                            mlir::TypedAttr &value,
                                            mlir::Type expectedType);
mlir::ParseResult parseVariadicness(mlir::AsmParser &parser,
                                    VariadicKind &kind);
mlir::ParseResult parseConventionAndVariadicness(
    mlir::AsmParser &parser, ArgConvention &convention, VariadicKind &kind,
    std::optional<ArgConvention> &variadicConvention, uint64_t unused = 0);
/// An optional string name followed by ":"; the empty name without one.
mlir::ParseResult parseOptionalName(mlir::AsmParser &parser,
                                    mlir::StringAttr &name);

/// `<` entries `>` of a parameter signature: the types and their list.
/// `hook`, when given, runs after the entries.
mlir::ParseResult parseOptionalParamSignature(
    mlir::AsmParser &parser, llvm::SmallVectorImpl<mlir::Type> &types,
    PogListAttr &list, llvm::function_ref<mlir::ParseResult()> hook = nullptr);

/// A parameter spec: declarations with their markers, entry names,
/// variadic keywords, defaults and body constraints.
mlir::ParseResult parseOptionalParameterSpec(mlir::AsmParser &parser,
                                             ParamDeclArrayAttr &decls,
                                             PogListAttr &list);
/// Writes what `parseOptionalParameterSpec` reads; values that refer to the
/// spec's own positions print with the parameters' names.
void printOptionalParameterSpec(mlir::AsmPrinter &printer,
                                llvm::ArrayRef<ParamDeclAttr> decls,
                                PogListAttr list,
                                ParameterEvaluator &evaluator);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXPOGLIST_H
