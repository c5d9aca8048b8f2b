//===- LITOpsSyntax.h - Custom syntax of the lit operations -----*- C++ -*-===//
//
// The pieces of custom syntax that several lit operations and the text of
// lit function types share: the origin prefix of a signature and the
// signature of a function declaration, and the checked attribute
// dictionary.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIB_LIT_IR_LITOPSSYNTAX_H
#define DIALECT_LIB_LIT_IR_LITOPSSYNTAX_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"

#include "mlir/IR/OpImplementation.h"

namespace Q::BROX::LIT {

inline constexpr llvm::StringLiteral kNestedReadOnlyKeyword =
    "no_nested_origin_exclusivity";
inline constexpr llvm::StringLiteral kDefinesInteriorKeyword =
    "defines_interior_origins";

/// Whether arguments of this variadic kind arrive as one pack.
inline bool takesPackConvention(VariadicKind kind) {
  return kind == VariadicKind::pos_vararg || kind == VariadicKind::pack_vararg;
}

/// Whether an argument of this convention is passed by reference.
inline bool isReferencePassed(ArgConvention convention) {
  return convention != ArgConvention::read &&
         convention != ArgConvention::owned;
}

/// What a signature says of origins before its parameters: the capture
/// origins between colons and the two origin keywords.
struct OriginPrefix {
  mlir::TypedAttr captures;
  bool nestedReadOnly = false;
  bool definesInterior = false;

  /// Whether the text held any of it.
  bool any() const { return captures || nestedReadOnly || definesInterior; }
};

/// Reads an optional origin prefix.
mlir::ParseResult parseOriginPrefix(mlir::AsmParser &parser,
                                    OriginPrefix &prefix);

/// The signature of a `lit.fn` after its name: capture origins, the origin
/// keywords, the parameter specification over the first inputs of
/// `params`, the implicit origin parameters that follow them, and the
/// arguments with their SSA names (those of the entry block of `body`, or
/// `%arg<i>` without one), declared names, types, locations, conventions and
/// defaults, the effects and the results.
void printLITFunctionSignature(mlir::OpAsmPrinter &printer, mlir::Region *body,
                               llvm::ArrayRef<ParamDeclAttr> params,
                               mlir::FunctionType functionType,
                               FnTypeGeneratorType generator);
/// Reads it: the entry-block arguments, the input parameters followed by
/// the implicit origin parameters, the function type of the arguments and
/// results, and the generator with its implicit origins made positional.
mlir::ParseResult parseLITFunctionSignature(
    mlir::OpAsmParser &parser,
    llvm::SmallVectorImpl<mlir::OpAsmParser::Argument> &arguments,
    ParamDeclArrayAttr &params, mlir::FunctionType &functionType,
    FnTypeGeneratorType &generator);

/// An operation's attribute dictionary, after the keyword "attributes" when
/// `afterKeyword`, with its inherent attributes checked as the generic form
/// checks them.
template <typename OpT>
mlir::ParseResult parseCheckedAttrDict(mlir::OpAsmParser &parser,
                                       mlir::OperationState &result,
                                       bool afterKeyword = false) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (afterKeyword ? parser.parseOptionalAttrDictWithKeyword(result.attributes)
                   : parser.parseOptionalAttrDict(result.attributes))
    return mlir::failure();
  return OpT::verifyInherentAttrs(result.name, result.attributes, [&] {
    return parser.emitError(loc)
           << "'" << result.name.getStringRef() << "' op ";
  });
}

} // namespace Q::BROX::LIT

#endif // DIALECT_LIB_LIT_IR_LITOPSSYNTAX_H
