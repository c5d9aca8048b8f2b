//===- PublicFunctions.h - Public functions and overload sets ---*- C++ -*-===//
//
// The documentation view of one function or method: its compile-time
// parameters and arguments as public declarations, its result as text, its
// effects, decorations and stability markers, and what its doc string says
// about each. Overloads of one name group into sets for the member lists of
// traits, structs and modules.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_PUBLICFUNCTIONS_H
#define BROX_ZARNTOOLING_PUBLICFUNCTIONS_H

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/PublicVariables.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "Dialect/LIT/IR/LITFnTypes.h"

#include "mlir/IR/Types.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/JSON.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Q {

class ZarnParserContext;

class PublicFunctionDecl : public PublicDecl {
public:
  using Ranges = llvm::SmallVectorImpl<std::pair<uint32_t, uint32_t>>;

  /// `declRef` holds a `lit.fn`.
  explicit PublicFunctionDecl(ZarnASTDeclRef declRef);
  /// A function value without a `lit.fn`, such as a closure.
  PublicFunctionDecl(ZarnASTDeclRef declRef,
                     BROX::LIT::FnTypeGeneratorType generator);
  PublicFunctionDecl(const PublicFunctionDecl &) = default;
  PublicFunctionDecl(PublicFunctionDecl &&) = default;
  PublicFunctionDecl &operator=(const PublicFunctionDecl &) = default;
  PublicFunctionDecl &operator=(PublicFunctionDecl &&) = default;
  ~PublicFunctionDecl() override;

  static bool classof(const PublicDecl *decl) {
    return decl->getKind() == Kind::Function;
  }

  /// The signature with the byte ranges of every parameter and argument;
  /// each output may be null.
  std::string getSignature(const ZarnParserContext &ctx,
                           Ranges *parameterRanges, Ranges *argumentRanges,
                           uint32_t *argumentsEnd) const;
  std::string
  getDeclarationSnippet(const ZarnParserContext &ctx) const override;
  /// The snippet with ranges that index the snippet, not the signature.
  std::string getDeclarationSnippet(const ZarnParserContext &ctx,
                                    Ranges *parameterRanges,
                                    Ranges *argumentRanges) const;
  std::string getMarkdownDocString() const override;
  llvm::json::Object toJSON(const ZarnParserContext &ctx) const override;

  ZarnASTDeclRef getDeclRef() const { return declRef; }
  llvm::ArrayRef<PublicArgumentDecl> getArguments() const { return arguments; }
  llvm::ArrayRef<PublicParameterDecl> getParameters() const {
    return parameters;
  }
  const std::optional<std::string> &getResultText() const { return resultText; }
  llvm::StringRef getWhereText() const { return whereText; }
  bool getIsAsync() const { return isAsync; }
  bool getIsImplicitConversion() const { return isImplicitConversion; }
  bool getIsMethod() const { return isMethod; }
  bool getIsStatic() const { return isStatic; }
  bool getRaises() const { return raises; }
  bool getIsInitializer() const { return isInitializer; }
  bool getHasDefaultImplementation() const { return hasDefaultImplementation; }
  const StableInfo &getStableInfo() const { return stableInfo; }
  llvm::StringRef getDeprecation() const { return deprecation; }
  llvm::StringRef getSummary() const { return summary; }
  llvm::StringRef getDescription() const { return description; }
  llvm::StringRef getReturnsDoc() const { return returnsDoc; }
  llvm::StringRef getConstraintsDoc() const { return constraintsDoc; }
  llvm::StringRef getRaisesDoc() const { return raisesDoc; }

private:
  /// What both constructors share: parameters, arguments, result and
  /// documentation from the signature.
  void initFromSignature(ZarnASTDeclRef declRef,
                         BROX::LIT::FnTypeGeneratorType generator,
                         llvm::ArrayRef<mlir::Type> argumentTypes,
                         mlir::Type resultType);
  void augmentWithDocumentation(llvm::ArrayRef<llvm::StringRef> lines);

  ZarnASTDeclRef declRef;
  llvm::SmallVector<PublicArgumentDecl, 2> arguments;
  llvm::SmallVector<PublicParameterDecl, 2> parameters;
  std::string whereText;
  /// Absent when the function returns nothing.
  std::optional<std::string> resultText;
  bool isAsync = false;
  bool isImplicitConversion = false;
  bool isMethod = false;
  bool isStatic = false;
  bool raises = false;
  StableInfo stableInfo;
  bool isInitializer = false;
  bool hasDefaultImplementation = false;
  llvm::StringRef deprecation;
  std::string constraintsDoc;
  std::string description;
  std::string raisesDoc;
  std::string returnsDoc;
  std::string summary;
};

/// The overloads of one name, in the order they were listed.
class FunctionDeclOverloadSet {
public:
  /// Groups neighbours of one name; the input lists every name's
  /// functions next to each other.
  static llvm::SmallVector<FunctionDeclOverloadSet, 2>
  fromSortedFunctions(llvm::SmallVector<PublicFunctionDecl, 2> functions);

  /// The JSON array of the overload sets `fromSortedFunctions` makes: the
  /// "functions" member of modules, structs and traits.
  static llvm::json::Array
  toJSONArray(const ZarnParserContext &ctx,
              llvm::SmallVector<PublicFunctionDecl, 2> functions);

  llvm::json::Object toJSON(const ZarnParserContext &ctx) const;

  llvm::StringRef getName() const { return name; }
  llvm::ArrayRef<PublicFunctionDecl> getOverloads() const { return overloads; }

private:
  std::string name;
  llvm::SmallVector<PublicFunctionDecl, 2> overloads;
};

} // namespace Q

#endif // BROX_ZARNTOOLING_PUBLICFUNCTIONS_H
