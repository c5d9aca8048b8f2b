//===- LITTypes.h - Types of lit --------------------------------*- C++ -*-===//
//
// The front end's types: markers, modules, trait bounds, types of types and
// references to interactive results.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITTYPES_H
#define DIALECT_LIT_IR_LITTYPES_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/OpAsmSupport.h"
#include "mlir/IR/Types.h"

#include <optional>
#include <string>

namespace Q::BROX::LIT {
using ::mlir::SymbolRefAttr;
using ::mlir::Type;
class SymbolAttr;

/// The mutability of an origin type as stored.
enum class MutabilityClass { Mutable = 0, Immutable = 1, Unknown = 2 };
} // namespace Q::BROX::LIT

#define GET_TYPEDEF_CLASSES
#include "Dialect/LIT/IR/LITTypes.h.inc"

namespace Q::BROX::LIT {

/// The meta types whose described type (sugar not stripped) is a `T`: a
/// view of `MetaType`, no type of its own.
template <typename T> class MetaTypeOf : public MetaType {
public:
  using MetaType::MetaType;
  static bool classof(mlir::Type type) {
    auto meta = llvm::dyn_cast<MetaType>(type);
    return meta && llvm::isa<T>(meta.getType());
  }
  T getType() const { return llvm::cast<T>(MetaType::getType()); }
};

/// The type of a value that is a struct type.
class StructMetaType : public MetaTypeOf<StructType> {
public:
  using MetaTypeOf::MetaTypeOf;
  llvm::ArrayRef<mlir::TypedAttr> getParamValues() const {
    return getType().getParamValues();
  }
  mlir::SymbolRefAttr getSymbol() const { return getType().getSymbol(); }
  TypeSignatureType getSignature() const { return getType().getSignature(); }
  StructMetaType bindUnbound(llvm::ArrayRef<mlir::TypedAttr> values) const {
    return llvm::cast<StructMetaType>(
        MetaType::get(getType().bindUnbound(values)));
  }
};

/// The type of a value that is a struct meta type.
class StructMetaMetaType : public MetaTypeOf<StructMetaType> {
public:
  using MetaTypeOf::MetaTypeOf;
  TypeSignatureType getSignature() const { return getType().getSignature(); }
  llvm::ArrayRef<mlir::TypedAttr> getParamValues() const {
    return getType().getParamValues();
  }
};

/// The type of a type value known to conform to a trait bound.
using AnyTraitType = MetaTypeOf<TraitType>;

/// The alias name of a struct or trait declared as `symbol`: the trailing
/// letters and digits of its leaf name after its last other character, or
/// the whole leaf of a qualified symbol that is all letters and digits;
/// none otherwise.
std::optional<std::string> getStructAliasName(mlir::SymbolRefAttr symbol);

//===----------------------------------------------------------------------===//
// Origin syntax
//===----------------------------------------------------------------------===//

/// An origin with its mutability first: `imm O`, `mut O`, `mut=M, O`, or
/// `muttoimm O` for the read-only view of a writable origin.
void printOriginParamValue(mlir::AsmPrinter &printer, mlir::TypedAttr value);
mlir::ParseResult parseOriginParamValue(mlir::AsmParser &parser,
                                        mlir::TypedAttr &value);

/// `{mut A, imm B, (M) C}`.
void printOriginSet(mlir::AsmPrinter &printer,
                    llvm::ArrayRef<mlir::TypedAttr> origins);
mlir::ParseResult
parseOriginSet(mlir::AsmParser &parser,
               llvm::SmallVectorImpl<mlir::TypedAttr> &origins);
/// No value, and nothing read, unless `{` follows.
mlir::OptionalParseResult
parseOptionalOriginSet(mlir::AsmParser &parser,
                       llvm::SmallVectorImpl<mlir::TypedAttr> &origins);
/// Whether `value` is null or the empty origin set.
bool isEmptyOriginSet(mlir::TypedAttr value);

/// The default value of a signature entry; a reference passed by memory or
/// reference convention has it as a value of its element type.
void printOptionalDefaultValue(mlir::AsmPrinter &printer, mlir::TypedAttr value,
                               mlir::Type type, bool isReferencePassed);
mlir::ParseResult parseOptionalDefaultValue(mlir::AsmParser &parser,
                                            mlir::TypedAttr &value,
                                            mlir::Type type,
                                            bool isReferencePassed);

//===----------------------------------------------------------------------===//
// Function types and generators
//===----------------------------------------------------------------------===//

/// The signature text of a function type with lit origin metadata: `[n]`,
/// `:captures:`, the two origin keywords, then the arguments with their
/// markers, names, conventions and defaults, the effects and the results.
void printFnType(mlir::AsmPrinter &printer, Q::BROX::FuncType type);
/// Reads what `printFnType` writes; no value when nothing that starts a
/// signature follows, "expected LIT signature" when the origin parts do but
/// no `(` follows them.
mlir::OptionalParseResult parseOptionalLITFuncType(mlir::AsmParser &parser,
                                                   mlir::Type &type);
/// An optional parameter signature, then a lit signature or any type in
/// the core syntax as the body.
mlir::ParseResult parseLITGenerator(mlir::AsmParser &parser, mlir::Type &type);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITTYPES_H
