//===- GenericSignatureInference.h - Generic signature fits -----*- C++ -*-===//
//
// A trait requires a method of a generic signature; a function of its own
// signature may satisfy it. The question is answered by inferring every
// parameter of the generic signature in terms of the function's own
// parameters, which stay fixed: matching never binds them. Nothing is
// reported; a mismatch is only an answer.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_OVERLOADS_GENERICSIGNATUREINFERENCE_H
#define BROX_ZARNPARSER_OVERLOADS_GENERICSIGNATUREINFERENCE_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>

namespace Q::BROX::LIT {

class ASTDecl;
class ExprNode;

class SpecializeInf : public InferenceState {
public:
  /// The parameter types and list are the generic signature's inputs; every
  /// matcher made here is attributed to `expr`.
  SpecializeInf(ASTDecl &decl, const ExprNode *expr,
                llvm::ArrayRef<mlir::Type> paramTypes, PogListAttr pogList,
                llvm::SMLoc loc, bool discardDiag);
  ~SpecializeInf() override;

  /// Nothing is explicitly unbound in a specialisation.
  bool isExplicitlyUnbound(uint64_t index) const override;

  /// The values of the generic signature's parameters under which `fn`
  /// fits it, in parameter order; failure when it does not fit or some
  /// parameter stays unconstrained.
  mlir::FailureOr<llvm::SmallVector<mlir::TypedAttr>>
  inferSpecialization(FnTypeGeneratorType generic, FnOp fn);
  /// The same for a function of signature `function` whose own parameters
  /// are `params`.
  mlir::FailureOr<llvm::SmallVector<mlir::TypedAttr>>
  inferSpecialization(FnTypeGeneratorType generic, FnTypeGeneratorType function,
                      llvm::ArrayRef<ParamDeclAttr> params);

  /// Whether an argument of `actualType` passed as `actualConv` fits a
  /// declared argument of `declaredType` passed as `declaredConv`.
  bool matchArgument(mlir::Type actualType, ArgConvention actualConv,
                     ASTType declaredType, ArgConvention declaredConv);
  /// Whether a value of `actual` fits `declared`, directly or through the
  /// type `actual` stands for.
  bool matchValueType(ASTType actual, ASTType declared);

private:
  const ExprNode *expr;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_OVERLOADS_GENERICSIGNATUREINFERENCE_H
