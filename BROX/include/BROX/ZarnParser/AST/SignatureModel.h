//===- SignatureModel.h - Signatures as records and source text -*- C++ -*-===//
//
// The compile-time parameters and the arguments of a declaration as plain
// records carrying source-syntax texts, and the renderers that write them
// back as source: entries, bracketed and parenthesised lists, and whole
// function, struct and alias signatures. `conforms_to` constraints fold into
// the trait bounds of the parameters they name; the rest becomes a where
// clause. Notes at declarations without source lines and the tooling layer
// show what these write.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_AST_SIGNATUREMODEL_H
#define BROX_ZARNPARSER_AST_SIGNATUREMODEL_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Q::BROX::LIT {
class ASTDecl;
class AliasDeclOp;
class FnOp;
class RefType;
class SharedState;
class StructDeclOp;
class TraitDeclOp;
} // namespace Q::BROX::LIT

namespace Q::BROX {

/// The convention as the user writes it.
enum class ArgumentConvention : uint32_t {
  imm = 0,
  deinit = 1,
  mut = 2,
  var = 3,
  ref = 4,
  out = 5,
};

struct ParameterInfo {
  /// Owned by the uniqued parameter list.
  llvm::StringRef name;
  /// Trait bounds merged from constraints are appended here.
  std::string type;
  PassingKind passingKind = PassingKind::pos_or_kw;
  VariadicKind variadicKind = VariadicKind::not_vararg;
  mlir::TypedAttr defaultValue;
  /// Written right after the type.
  std::string constraints;
};

struct ArgumentInfo {
  llvm::StringRef name;
  /// "[" origin and address space "] " of a `ref` argument, or empty.
  std::string refPrefix;
  std::string type;
  PassingKind passingKind = PassingKind::pos_or_kw;
  VariadicKind variadicKind = VariadicKind::not_vararg;
  mlir::TypedAttr defaultValue;
  ArgumentConvention convention = ArgumentConvention::imm;
  bool isSelf = false;
};

using SignatureRanges = llvm::SmallVectorImpl<std::pair<uint32_t, uint32_t>>;

/// Byte offsets into the rendered text; each output may be absent.
struct SignatureOffsets {
  /// One (start, end) per parameter, in printed order.
  SignatureRanges *parameterRanges = nullptr;
  /// One (start, end) per argument, in printed order.
  SignatureRanges *argumentRanges = nullptr;
  /// The text length once the argument list is closed.
  uint32_t *argumentsEnd = nullptr;
};

/// Collects the listed parameters of a signature: implicit ones, those with
/// a mangled name and unnamed inferred ones are left out. The evaluator
/// returned turns references to the parameters into references by name.
ParameterEvaluator
populateParameterInfos(LIT::SharedState &state,
                       llvm::ArrayRef<mlir::Type> paramTypes, PogListAttr list,
                       llvm::SmallVectorImpl<ParameterInfo> &out,
                       mlir::Type selfType);

/// The type of a parameter or argument in source syntax; a type equal to
/// `selfType` prints as "Self". A variadic entry shows its element type, an
/// argument passed by reference (`convention` given, neither read nor
/// owned) the type it refers to.
std::string
generateTypeString(LIT::SharedState &state, mlir::Type type,
                   VariadicKind variadicKind, mlir::Type selfType,
                   std::optional<ArgConvention> convention = std::nullopt);

/// Collects the arguments of `generator`'s function type, whose types after
/// substitution through `evaluator` are `argTypes`. The compiler's error
/// slot and its "__result__" slot are left out; another result slot is an
/// `out` argument. With a `selfType`, argument 0 is the self argument,
/// unless `resultSlotIsSelf` answers true: then the `out` argument is.
/// Entries of an unexpected shape (read from a package, made by the
/// compiler) print without convention or metadata rather than stop.
void populateArgumentInfos(LIT::SharedState &state,
                           FuncTypeGeneratorType generator,
                           llvm::ArrayRef<mlir::Type> argTypes,
                           mlir::Type selfType, ParameterEvaluator &evaluator,
                           llvm::function_ref<bool()> resultSlotIsSelf,
                           llvm::SmallVectorImpl<ArgumentInfo> &out);

/// "[" origin ", " address space "] " of a reference, or empty when there is
/// neither to show.
std::string getRefPrefixAsString(LIT::SharedState &state, LIT::RefType type,
                                 FuncTypeGeneratorType generator,
                                 bool showOriginAlways);
/// The origin of a reference in source syntax; empty for an implicit origin
/// parameter of `generator` itself unless `showOriginAlways`.
std::string getSignatureOrigin(LIT::SharedState &state, mlir::TypedAttr origin,
                               FuncTypeGeneratorType generator,
                               bool showOriginAlways);
/// A parameter value in source syntax.
std::string generatePValueString(LIT::SharedState &state,
                                 mlir::TypedAttr value);

/// The keyword of a convention; "imm" for the default one.
llvm::StringRef getConventionString(ArgumentConvention convention);

/// The type text without the parameters that name `argumentName`'s own
/// implicit parameters ("x.T" for an argument x). A text whose brackets do
/// not balance is returned unchanged.
std::string stripImplicitArgParams(llvm::StringRef text,
                                   llvm::StringRef argumentName);

/// Whether `text` is "conforms_to(P, Traits)" with a plain parameter name
/// and traits without commas; sets both parts when it is.
bool parseConformsToString(llvm::StringRef text, llvm::StringRef &parameter,
                           llvm::StringRef &traits);

/// A printed proposition whose top-level " and " terms are all
/// `conforms_to` on one parameter becomes one `conforms_to` with the
/// distinct traits joined by " & "; any other text is returned unchanged.
std::string combineConformsToTerms(llvm::StringRef text);

/// Folds rendered constraints into the trait bounds of the parameters they
/// name (an "AnyType" bound adds nothing) and returns the where clause made
/// of the others, one " where " part each.
std::string mergeConformsToTexts(llvm::ArrayRef<std::string> constraintTexts,
                                 llvm::MutableArrayRef<ParameterInfo> params);

/// The proposition in source syntax, with `and` and `or` written as such
/// rather than as the `cond` they are made of.
void printProposition(llvm::raw_ostream &os, mlir::TypedAttr proposition,
                      LIT::SharedState &state);

/// The proposition, through `evaluator` when given, in source syntax with
/// its `conforms_to` terms combined.
std::string renderConstraintProposition(mlir::TypedAttr proposition,
                                        ParameterEvaluator *evaluator,
                                        LIT::SharedState &state);
/// `mergeConformsToTexts` over the rendered constraints.
std::string mergeConformsToConstraints(
    llvm::ArrayRef<ConstraintAttr> constraints, ParameterEvaluator *evaluator,
    LIT::SharedState &state, llvm::MutableArrayRef<ParameterInfo> params);

/// "*" or "**" before a variadic name; no copy for the others.
llvm::Twine prependVariadicIdentifiers(const llvm::StringRef &name,
                                       VariadicKind kind);
void dumpIdentifierWithType(llvm::raw_ostream &os, llvm::StringRef name,
                            llvm::StringRef type, VariadicKind kind,
                            bool omitType);
/// The value in source form after a type; empty without a shared state.
std::string getDefaultValueString(mlir::TypedAttr value,
                                  LIT::SharedState *state);

void renderParameterInfo(const ParameterInfo &info, LIT::SharedState *state,
                         llvm::raw_ostream &os);
void renderArgumentInfo(const ArgumentInfo &info, LIT::SharedState *state,
                        llvm::raw_ostream &os);

/// "[" entries "]" with their passing-kind markers.
void printParameterList(llvm::ArrayRef<ParameterInfo> params,
                        LIT::SharedState *state, llvm::raw_string_ostream &os,
                        SignatureRanges *ranges);
/// "(" entries ")"; a method's single leading positional-only self gets no
/// marker.
void printArgumentList(llvm::ArrayRef<ArgumentInfo> args,
                       LIT::SharedState *state, llvm::raw_string_ostream &os,
                       bool isMethod, SignatureRanges *ranges);

/// "def name[params](args) -> result where ...". An initializer's `out`
/// self argument is moved to the front of `args`.
void printFunctionSignatureFromInfos(
    llvm::StringRef name, llvm::SmallVectorImpl<ArgumentInfo> &args,
    llvm::ArrayRef<ParameterInfo> params, llvm::StringRef resultText,
    llvm::StringRef whereClause, bool isInitializer, bool isMethod,
    LIT::SharedState *state, llvm::raw_string_ostream &os,
    SignatureOffsets offsets);
void printStructSignatureFromInfos(llvm::StringRef name,
                                   llvm::ArrayRef<ParameterInfo> params,
                                   llvm::StringRef whereClause,
                                   LIT::SharedState *state,
                                   llvm::raw_string_ostream &os,
                                   SignatureOffsets offsets);
void printAliasSignatureFromInfos(llvm::StringRef name,
                                  llvm::StringRef valueText,
                                  llvm::ArrayRef<ParameterInfo> params,
                                  llvm::StringRef whereClause,
                                  LIT::SharedState *state,
                                  llvm::raw_string_ostream &os,
                                  SignatureOffsets offsets);

//===----------------------------------------------------------------------===//
// Signatures of declarations, for notes without a source line
//===----------------------------------------------------------------------===//

/// The signature of the declaration's operation in source syntax; empty
/// when there is none to show.
std::string synthesizeDeclSignature(mlir::Operation *op,
                                    LIT::SharedState &state,
                                    LIT::ASTDecl *decl);
/// "def name[params](args) -> result where ...", with the self type of an
/// enclosing struct or trait printed as "Self".
void printFunctionSignature(LIT::FnOp op, LIT::SharedState &state,
                            llvm::raw_string_ostream &os, LIT::ASTDecl *decl,
                            SignatureOffsets offsets);
void printStructSignature(LIT::StructDeclOp op, LIT::SharedState &state,
                          llvm::raw_string_ostream &os, LIT::ASTDecl *decl,
                          SignatureOffsets offsets);
/// Only a parametric alias has a signature; others write nothing.
void printAliasSignature(LIT::AliasDeclOp op, LIT::SharedState &state,
                         llvm::raw_string_ostream &os, LIT::ASTDecl *decl,
                         SignatureOffsets offsets);
/// "trait " and the demangled name, never parameters; the state and the
/// offsets are taken as the other printers take them.
void printTraitSignature(LIT::TraitDeclOp op, LIT::SharedState &state,
                         llvm::raw_string_ostream &os, LIT::ASTDecl *decl,
                         SignatureOffsets offsets);

} // namespace Q::BROX

#endif // BROX_ZARNPARSER_AST_SIGNATUREMODEL_H
