//===- ASTType.h - The front end's view of a type ---------------*- C++ -*-===//
//
// Every front-end part talks about types through `ASTType`: one MLIR type of
// the core and lit dialects, copied by value, owning nothing, with the
// structural questions name resolution, calls, printers and diagnostics ask
// of it. The same header holds the printer context that the type printer and
// the parameter value printer share.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_AST_ASTTYPE_H
#define BROX_ZARNPARSER_AST_ASTTYPE_H

#include "Dialect/BROX/IR/BROXTriState.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"
#include "llvm/Support/raw_ostream.h"

#include <string>
#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;
class ASTType;
class SharedState;
struct ConstraintFailure;

/// What both printers pass down to every nested print.
struct ASTTypePrinterContext {
  /// Null selects the context-free form, which ends up in mangled names.
  SharedState *sharedState = nullptr;
  /// A type canonically equal to this one prints as "Self"; null for none.
  mlir::Type selfType;
  /// Read once, and cleared, by the outermost function type.
  bool isClosureSignature = false;
};

class ASTType {
public:
  /// Decoded bindings of the builtin "ParameterList" and "TypeList" structs.
  struct ParameterListInfo {
    mlir::Type elementType;
    mlir::TypedAttr paramList;
  };
  /// Decoded bindings of the builtin "VariadicList" struct.
  struct VariadicListInfo {
    mlir::Type elementType;
    mlir::TypedAttr origin;
    bool trailingFlag = false;
    /// The reference to one element.
    mlir::Type getElementRefType() const;
  };
  /// Decoded bindings of the builtin "VariadicPack" struct.
  struct VariadicPackInfo {
    mlir::TypedAttr typeList;
    mlir::TypedAttr lastParam;
    mlir::TypedAttr secondLastParam;
  };

  ASTType() = default;
  ASTType(mlir::Type type) : mlirType(type) {}
  /// The type `value` denotes; null gives the null view. Any other value
  /// must be a type expression.
  explicit ASTType(mlir::TypedAttr value);

  mlir::Type getMlirType() const { return mlirType; }
  operator mlir::Type() const { return mlirType; }
  explicit operator bool() const { return static_cast<bool>(mlirType); }
  bool operator==(const ASTType &other) const = default;

  /// The view as a type value.
  mlir::TypedAttr getPValue() const;

  /// The type of this type as a value; null for a null view.
  mlir::Type extractMetaType() const;
  /// The struct, trait or module type that names this type's declaration,
  /// or null.
  static mlir::Type getDeclDefineType(mlir::Type type);
  /// The declaration this type names, or null.
  ASTDecl *getDecl(SharedState &state) const;
  llvm::ArrayRef<mlir::TypedAttr> getParamBindings() const;
  /// The signature of the struct this type names, or null.
  mlir::Type getSignature() const;
  /// The same nominal type with every parameter unbound; the view itself
  /// for a type that names no struct; null for a null view.
  ASTType getWithoutParameters(SharedState &state) const;
  bool hasUnboundParameters() const;

  bool isEqualCanon(ASTType other) const;
  /// Canonical equality where an unbound binding of this (receiver) side
  /// matches anything.
  bool isEqualAllowingUnbound(ASTType other, SharedState &state) const;
  bool isNoneType() const;
  bool isTypeCheckErrorType() const;

  /// The origin parameter of the builtin "Origin" struct, or null.
  mlir::TypedAttr isOriginStruct(SharedState *state) const;
  /// The origin `value` stands for, or null.
  static mlir::TypedAttr extractOriginOf(mlir::TypedAttr value,
                                         SharedState *state);
  mlir::Type getNonmaterializableTarget(SharedState &state) const;

  /// The element type of a reference type; null for any other type.
  mlir::Type getReferenceElementType() const;
  /// The reference an argument of this type named `name` is passed through.
  mlir::Type getRefForArgument(llvm::StringRef name, bool isMutable) const;

  /// All fields null when this is not the builtin "ParameterList" or
  /// "TypeList" struct.
  ParameterListInfo getParameterListInfo(SharedState *state) const;
  /// Whether the variadic decoding queries accept this type; they stop the
  /// process on any other, so the printers ask first.
  bool hasVariadicListShape() const;
  bool hasVariadicPackShape() const;
  VariadicListInfo getVariadicListInfo() const;
  VariadicPackInfo getVariadicPackInfo() const;
  /// The reference pack over the pack's element types.
  mlir::Type getVariadicPackInfo(SharedState &state) const;
  ASTType getKwargsDictValueType() const;
  ASTType getKwargsDictRefValueType() const;
  /// The result a call of this function type gives the user.
  ASTType getSignatureUserResultType() const;
  /// Bindings that refer to parameters by position become unbound.
  ASTType getWithUnknownParametersReplaced(SharedState &state) const;
  /// Whether an origin of the type names nothing the program can refer to
  /// at run time. Asks the run's origin finder.
  bool containsUnmaterializableOrigins(SharedState &state) const;
  /// Whether the type has a single value.
  bool isSingleton(SharedState &state) const;

  //===--------------------------------------------------------------------===//
  // Copy, move, triviality and register passability
  //===--------------------------------------------------------------------===//
  // Answered from the type's conformances to the builtin traits; nothing is
  // cached, so an answer follows the declarations as they resolve.

  /// How values of `type` are passed; `fallback` when that cannot be known
  /// yet (a type parameter bounded only by a trait, a conditional
  /// conformance to "RegisterPassable").
  static TypeConvention getRegisterPassability(ASTType type, llvm::SMLoc loc,
                                               SharedState &state,
                                               TypeConvention fallback);
  TypeConvention getRegisterPassability(llvm::SMLoc loc,
                                        SharedState &state) const;
  bool isTrivial(llvm::SMLoc loc, SharedState &state) const;
  bool isTrivialRegisterType(llvm::SMLoc loc, SharedState &state) const;
  bool isRegisterPassable(llvm::SMLoc loc, SharedState &state) const;
  bool mightBeRegisterPassable(llvm::SMLoc loc, SharedState &state) const;
  /// Whether the copy initialiser, move initialiser or destructor does
  /// nothing.
  Q::BROX::TriState isSpecialFunctionTrivial(llvm::SMLoc loc,
                                             SpecialFunctionKind kind,
                                             SharedState &state) const;
  /// The answer and the declaration of the builtin trait `name`, null when
  /// there is none.
  std::pair<Q::BROX::TriState, ASTDecl *>
  conformsToBuiltinTrait(llvm::StringRef name, llvm::SMLoc loc,
                         SharedState &state,
                         llvm::ArrayRef<ConstraintAttr> assumptions) const;
  bool isCopyable(llvm::SMLoc loc, SharedState &state, bool implicit,
                  const ASTDecl *scope) const;
  bool isImplicitlyCopyable(llvm::SMLoc loc, SharedState &state,
                            const ASTDecl *scope) const;
  bool isExplicitlyCopyable(llvm::SMLoc loc, SharedState &state,
                            const ASTDecl *scope) const;
  bool isProvablyImplicitlyTriviallyCopyable(llvm::SMLoc loc,
                                             SharedState &state,
                                             const ASTDecl *scope) const;
  bool isMovable(llvm::SMLoc loc, SharedState &state,
                 const ASTDecl *scope) const;
  /// The conformance check of the declaration this type names; no for a
  /// type that names none. `failure`, when given, receives the conditional
  /// conformances that failed or stayed unproven.
  Q::BROX::TriState doesConformTo(TraitType trait, SharedState &state,
                                  llvm::ArrayRef<ConstraintAttr> assumptions,
                                  ConstraintFailure *failure) const;

  //===--------------------------------------------------------------------===//
  // Printing
  //===--------------------------------------------------------------------===//

  void print(llvm::raw_ostream &os, ASTTypePrinterContext ctx) const;
  /// `print`, then every "@" becomes "_".
  std::string getAsString(ASTTypePrinterContext ctx) const;

  static void printParam(llvm::raw_ostream &os, mlir::TypedAttr value,
                         ASTTypePrinterContext ctx);
  static std::string getParamAsString(mlir::TypedAttr value,
                                      SharedState *state);
  static std::string getOriginAsString(mlir::TypedAttr origin,
                                       SharedState *state);
  static void printRefOriginParam(llvm::raw_ostream &os, mlir::TypedAttr origin,
                                  SharedState *state);
  static void printOriginParam(llvm::raw_ostream &os, mlir::TypedAttr origin,
                               SharedState *state, bool bare);
  static void printParamAfterType(llvm::raw_ostream &os, mlir::TypedAttr value,
                                  SharedState &state);

private:
  mlir::Type mlirType;
};

/// "<<NULL ASTTYPE>>" for a null type, else the context-free form.
llvm::raw_ostream &operator<<(llvm::raw_ostream &os, ASTType type);

} // namespace Q::BROX::LIT

namespace Q::BROX {

/// Whether `type`, sugar stripped, is a SIMD type of the resolved dtype
/// `DType`.
template <unsigned char DType> bool isSIMDOf(mlir::Type type);
/// The same, with the width resolved to 1.
template <unsigned char DType> bool isScalarOf(mlir::Type type);

extern template bool isSIMDOf<(unsigned char)1>(mlir::Type type);
extern template bool isScalarOf<(unsigned char)1>(mlir::Type type);

} // namespace Q::BROX

#endif // BROX_ZARNPARSER_AST_ASTTYPE_H
