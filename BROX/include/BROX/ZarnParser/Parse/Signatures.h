//===- Signatures.h - Parsed declaration heads ------------------*- C++ -*-===//
//
// The syntax of declaration heads: compile-time parameter lists in square
// brackets, argument lists with their effects, capture lists, results and
// trailing constraints, read into plain records. Types, defaults and
// constraints stay unevaluated expression trees. Below them, the
// type-checked function signature built from a parsed argument list and a
// type-checked parameter list.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_PARSE_SIGNATURES_H
#define BROX_ZARNPARSER_PARSE_SIGNATURES_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>
#include <optional>

namespace mlir {
class raw_indented_ostream;
} // namespace mlir

namespace Q::BROX::LIT {

class ASTDecl;
class ExprNode;
class IREmitter;
class ParserBase;
class TypeCheckedParamList;

/// Which list is read: it decides the terminators, the word in messages and
/// which rules apply.
enum class ArgListKind : uint32_t {
  ParamList = 0,
  ArgList = 1,
  FnTypeArgList = 2,
  FnTypeParamList = 3,
};

/// The effect bits a signature records: the bits of `Q::BROX::FnEffects`,
/// kept as a plain word so that expression nodes can hold them.
namespace FnEffect {
constexpr uint16_t Throws = static_cast<uint16_t>(Q::BROX::FnEffects::throws);
constexpr uint16_t Async = static_cast<uint16_t>(Q::BROX::FnEffects::async);
constexpr uint16_t Capturing =
    static_cast<uint16_t>(Q::BROX::FnEffects::capturing);
constexpr uint16_t RefResult =
    static_cast<uint16_t>(Q::BROX::FnEffects::refresult);
constexpr uint16_t CABI = static_cast<uint16_t>(Q::BROX::FnEffects::cabi);
} // namespace FnEffect

/// What `ParsedArgument::parse` read in place of an argument.
enum class KWArgMarkerInfo : uint32_t {
  None = 0,
  InferOnly = 1,      // "//"
  PositionalOnly = 2, // "/"
  KeywordOnly = 3,    // a bare "*"
};

/// One entry of a parameter or argument list; a plain record.
struct ParsedArgument {
  enum PAArgConvention : uint32_t {
    Unspec,
    Mut,
    Var,
    Imm,
    Ref,
    Out,
    Deinit,
    RefResult
  };
  /// The variadic kinds, numbered as `Q::BROX::VariadicKind`.
  enum VariadicKind : uint32_t { NotVararg, PosVararg, PackVararg, KwVararg };
  enum KWArgHandling : uint32_t {
    Inferred,
    PositionalOnly,
    PositionalOrKeyword,
    KeywordOnly
  };
  /// The resolved conventions before type checking.
  static constexpr Q::BROX::ArgConvention kUnresolved =
      static_cast<Q::BROX::ArgConvention>(128);

  llvm::SMLoc loc;
  LexerCursor cursor;
  PAArgConvention convention = Unspec;
  Q::BROX::ArgConvention resolvedConvention = kUnresolved;
  Q::BROX::ArgConvention resolvedElementConvention = kUnresolved;
  VariadicKind vararg = NotVararg;
  mlir::StringAttr name;
  ExprNode *typeExpr = nullptr;
  ExprNode *initExpr = nullptr;
  ExprNode *refOriginExpr = nullptr;
  bool erroneous = false;
  KWArgHandling kwArgHandling = PositionalOrKeyword;

  bool isVariadic() const { return vararg != NotVararg; }
  Q::BROX::VariadicKind getVariadicKind() const {
    return static_cast<Q::BROX::VariadicKind>(vararg);
  }
  bool hasName() const { return name && !name.getValue().empty(); }

  mlir::ParseResult parse(ParserBase &parser, KWArgMarkerInfo &marker,
                          ArgListKind kind);
  /// The debug dump of the argument (ExprNodePrinters.cpp).
  void print(mlir::raw_indented_ostream &os) const;
  void dump() const;
};

/// One "where" clause.
struct ParsedConstraint {
  llvm::SMLoc loc;
  ExprNode *propExpr = nullptr;
  mlir::StringAttr message;

  /// Splits "(condition, "message")" into its parts.
  mlir::ParseResult extractParenthesizedMessage(ParserBase &parser,
                                                ExprNode *expr);
  /// The debug dump of the constraint (ExprNodePrinters.cpp).
  void print(mlir::raw_indented_ostream &os) const;
  void dump() const;
};

class ParsedParamList {
public:
  llvm::SmallVector<ParsedArgument, 1> params;
  llvm::SmallVector<ParsedConstraint, 2> constraints;

  mlir::ParseResult parseParametersIfPresent(ParserBase &parser,
                                             ArgListKind kind);
  mlir::ParseResult parseTrailingConstraintsIfPresent(ParserBase &parser);
};

class ParsedArgumentList {
public:
  llvm::SmallVector<ParsedArgument, 1> args;
  /// The `out` argument, or the result after "->".
  ParsedArgument result;
  /// Bits of `Q::BROX::FnEffects`.
  uint16_t effects = 0;
  bool thin = false;
  bool abi = false;
  ExprNode *raisesType = nullptr;

  Q::BROX::FnEffects getFnEffects() const {
    return static_cast<Q::BROX::FnEffects>(effects);
  }

  mlir::ParseResult parseArgumentListAndEffects(ParserBase &parser,
                                                ArgListKind kind);
  void parseResultIfPresent(ParserBase &parser, std::optional<uint64_t> limit);
};

/// How a closure captures a name. `Unwritten` is also what the shared state
/// answers for a scope without a default convention.
enum class CaptureConvention : uint8_t {
  MovedVar = 0,
  Mut = 1,
  Var = 2,
  Imm = 3,
  Ref = 4,
  /// Derived for a by-copy capture of a trivial type; never parsed.
  TrivialCopy = 5,
  Unwritten = 6,
};

class ParsedCaptureList {
public:
  struct Capture {
    mlir::StringAttr name;
    CaptureConvention convention;
    llvm::SMLoc loc;
  };
  llvm::SmallVector<Capture, 1> captures;
  bool present = false;
  std::optional<CaptureConvention> defaultConvention;

  mlir::ParseResult parseCaptureList(ParserBase &parser);
};

/// Appends the entries of a comma-separated list of `kind` up to its
/// terminator; an `out` argument goes to `outSlot`.
mlir::ParseResult
parseArgOrParamList(ParserBase &parser,
                    llvm::SmallVectorImpl<ParsedArgument> &out,
                    ParsedArgument *outSlot, ArgListKind kind);

static_assert(ParsedArgument::PackVararg ==
                  static_cast<uint32_t>(Q::BROX::VariadicKind::pack_vararg) &&
              ParsedArgument::KwVararg ==
                  static_cast<uint32_t>(Q::BROX::VariadicKind::kw_vararg));

/// For whom a `ref` origin specifier is read.
enum class RefSpecifierKind : uint8_t {
  Argument,
  OutResult,
  RefResult,
};

/// A function signature type-checked from its parsed argument list and its
/// type-checked parameter list: argument types and conventions, defaults,
/// the result and how it is returned, and the function type generator.
/// Building it declares the named arguments in the parameter list's scope
/// and adds the block arguments of the function body; it never fails, and
/// erroneous pieces carry the type-check error type. Both lists must outlive
/// it.
class TypeCheckedFnSignature {
public:
  /// `originExpr` only for function-type expressions, which pass no
  /// declaration and no name.
  TypeCheckedFnSignature(TypeCheckedParamList &paramList,
                         ParsedArgumentList &argList,
                         const ExprNode *originExpr, ASTDecl *fnDecl,
                         mlir::StringAttr name);
  TypeCheckedFnSignature(const TypeCheckedFnSignature &) = delete;
  TypeCheckedFnSignature &operator=(const TypeCheckedFnSignature &) = delete;

  mlir::FunctionType getFunctionType() const;
  /// Null when the function type fails verification (reported).
  FnTypeGeneratorType getFnTypeGeneratorType() const;

  /// The checks that need the function's name binding: the old destructor
  /// spelling (which replaces `name`), the self argument of methods and the
  /// rules of special methods; records the special kind on the function.
  void verifyFunctionNameBinding(ASTDecl &fnDecl, mlir::StringAttr &name);
  /// That a self argument, or a constructor's result, has the Self type.
  void checkSelfArgument(ASTDecl &fnDecl, ASTType type, ParsedArgument &arg,
                         bool isConstructorResult) const;

  TypeCheckedParamList &getParamList() const { return paramList; }
  ParsedArgumentList &getArgList() const { return argList; }
  const SpecialFunctionInfo &getSpecialFunctionInfo() const { return special; }
  SpecialFunctionKind getSpecialFunctionKind() const { return special.kind; }
  /// The declared type of the enclosing struct or trait; null outside one.
  ASTType getSelfType() const { return selfType; }
  /// One entry per parsed argument, synthesized ones included.
  llvm::ArrayRef<ASTType> getArgTypes() const { return argTypes; }
  llvm::ArrayRef<mlir::TypedAttr> getDefaultValues() const {
    return defaultValues;
  }
  llvm::ArrayRef<mlir::Type> getInputTypes() const { return inputTypes; }
  /// The result the caller sees.
  ASTType getResultType() const { return resultType; }
  mlir::Type getMLIRResultType() const { return mlirResultType; }
  /// Whether the result comes back through a trailing by-reference argument.
  bool isResultInMemory() const { return resultInMemory; }
  /// The name written for the result (`out name`), or null.
  mlir::StringAttr getNamedResult() const;
  llvm::ArrayRef<ParamDeclAttr> getImplicitOriginParams() const {
    return implicitOriginParams;
  }
  mlir::TypedAttr getOriginSetValue() const { return originSetValue; }

  /// Set by signature decorators.
  void setLegacyCustomSelf(bool value) { legacyCustomSelf = value; }
  bool hasLegacyCustomSelf() const { return legacyCustomSelf; }
  void setNestedOriginsReadOnly(bool value) { nestedOriginsReadOnly = value; }
  bool hasNestedOriginsReadOnly() const { return nestedOriginsReadOnly; }
  bool hasResultInteriorOrigin() const { return resultInteriorOrigin; }

  // The per-argument steps, called in order by the constructor.

  /// Types parsed argument `index`: appends one argument type, one default
  /// and one input type, and declares the argument.
  void typeCheckOneArgument(size_t index, ASTDecl *fnDecl);
  /// A reference to `type` whose origin is a new implicit origin parameter.
  RefType makeImplicitRefTypeForArg(const ParsedArgument &arg, size_t index,
                                    mlir::Type type, bool isMutable);
  /// The reference type a `ref` origin specifier gives `type`, or a
  /// reference to the type-check error type with the any origin.
  RefType processRefOriginSpecifier(const ExprNode *specifier, ASTType type,
                                    llvm::StringRef name,
                                    TypeCheckedParamList &params,
                                    RefSpecifierKind kind);

private:
  /// The special-method rules that need no argument types.
  void checkSpecialFunctionHead(ASTDecl *fnDecl, mlir::StringAttr name);
  void typeCheckResult(ASTDecl *fnDecl);
  /// `out self` in a method that is no constructor: reported at `loc`,
  /// with the constructor to write instead where the name tells it.
  void reportOutSelfOutsideConstructor(ASTDecl *fnDecl, llvm::SMLoc loc) const;
  /// A result type naming a generator without inputs is its instance.
  ASTType instantiateParametricResult(ASTType type,
                                      const ParsedArgument &result);
  /// Reports the first of `origins` that is the implicit origin of a
  /// register-passable argument.
  void checkEscapingRegisterOrigins(const ParsedArgument &result,
                                    llvm::ArrayRef<mlir::TypedAttr> origins);
  /// An argument declared with a trait for its type, reported at the type.
  void reportTraitArgumentType(const ParsedArgument &arg, ASTType trait,
                               ASTDecl *fnDecl) const;
  /// The declared type of a `*` argument: its variadic collection.
  ASTType typeVariadicArgument(ParsedArgument &arg, IREmitter &emitter);
  /// Appends an argument to the function body's entry block.
  void addBodyArgument(ASTDecl *fnDecl, mlir::Type type, llvm::SMLoc loc);
  /// The origin an argument of this signature named by `expr` stands for:
  /// the origin of its reference; null for anything else.
  mlir::TypedAttr getOriginOfDeclaredArgument(const ExprNode *expr) const;
  void resetSpecialFunctionInfo();
  void markErroneous(ASTDecl *fnDecl) const;

  TypeCheckedParamList &paramList;
  ParsedArgumentList &argList;
  SpecialFunctionInfo special;
  ASTType selfType;
  bool legacyCustomSelf = false;
  llvm::SmallVector<ASTType, 6> argTypes;
  llvm::SmallVector<mlir::TypedAttr, 3> defaultValues;
  ASTType resultType;
  llvm::SmallVector<mlir::Type, 6> inputTypes;
  llvm::SmallVector<ParamDeclAttr, 6> implicitOriginParams;
  mlir::Type mlirResultType;
  mlir::TypedAttr originSetValue;
  bool nestedOriginsReadOnly = false;
  bool resultInteriorOrigin = false;
  bool resultInMemory = false;
  /// The declarations of the named arguments, with their positions.
  llvm::SmallDenseMap<ASTDecl *, unsigned, 8> declaredArgs;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_PARSE_SIGNATURES_H
