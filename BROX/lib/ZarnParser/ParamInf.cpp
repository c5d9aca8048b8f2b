//===- ParamInf.cpp - Inferring a callee's compile-time parameters --------===//

#include "BROX/ZarnParser/ParamInf.h"

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ParamBindings.h"
#include "BROX/ZarnParser/SharedState.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

// Sets up the state for inferring a callee's parameters and answers the two entry points with an
// error. A ParamInf takes its declaration and source position from the given ParamBindings and
// sizes two containers by paramTypes, one slot per parameter. CallParamInf adds the call's
// operands, their assignment and the caller's list of operands needing origins. inferForStruct and
// inferForCall report through startError and return an empty VerifiedParamBindings, while the
// single steps return their result without a report of their own.
ParamInf::ParamInf(const ParamBindings &bindings,
                   llvm::ArrayRef<mlir::Type> paramTypes, PogListAttr pogList,
                   bool allowImplicitConversions, ASTDecl *calleeDecl,
                   bool discardDiags,
                   DeferredTypingContext *deferredTypingContext)
    : InferenceState(bindings.getDecl(), paramTypes, pogList,
                     bindings.getExprLoc(), discardDiags,
                     deferredTypingContext),
      bindings(bindings), calleeDecl(calleeDecl),
      deferredBindings(paramTypes.size()), explicitlyUnbound(paramTypes.size()),
      allowImplicitConversions(allowImplicitConversions) {}

ParamInf::~ParamInf() = default;

// The index must lie below the number of parameter types given at construction, since the bit set
// got its size there. With three types, 0 to 2 may be asked for and 3 trips the assertion.
bool ParamInf::isExplicitlyUnbound(uint64_t index) const {
  assert(index < explicitlyUnbound.size() && "no such parameter");
  return explicitlyUnbound.test(index);
}

// The bodies below follow; until then every inference fails with a report.
ZarnInflightDiag &ParamInf::startError(std::optional<llvm::SMLoc> loc) {
  // An empty loc is passed on as it is, which leaves the position to the callable that diag hands
  // out. inferForStruct relies on that, while inferForCall names a position.
  return diag.getDiag()(loc);
}

VerifiedParamBindings ParamInf::inferForStruct() {
  startError() << "TODO: parameter inference is not built yet";
  return {};
}

mlir::LogicalResult ParamInf::inferFromParamList() { return mlir::failure(); }
// Succeeds where the neighbouring steps fail: it adds no binding, so a caller that stops at the
// first failure goes on past it.
mlir::LogicalResult ParamInf::inferFromBodyConstraints() {
  return mlir::success();
}
mlir::LogicalResult ParamInf::inferFromDefaults() { return mlir::failure(); }
mlir::LogicalResult ParamInf::finalizeWithUnbound() { return mlir::failure(); }

mlir::FailureOr<mlir::TypedAttr>
ParamInf::inferAndEmitOneParam(ASTExprAnd<AnyValue>, ASTType, uint64_t) {
  return mlir::failure();
}

mlir::LogicalResult ParamInf::inferFromRVType(ASTExprAnd<AnyValue>, size_t,
                                              ASTType, PogListAttr, CallSyntax,
                                              OperandsNeedingOriginsList *) {
  return mlir::failure();
}

mlir::FailureOr<Q::SmartVariant<CValue, ASTType>>
ParamInf::inferCValue(ASTExprAnd<AnyValue>, size_t, PogListAttr, CallSyntax,
                      ASTType, OperandsNeedingOriginsList *) {
  return mlir::failure();
}

// No deferred typing context is handed to the base, so the default of the base constructor's last
// argument applies.
CallParamInf::CallParamInf(const ParamBindings &bindings,
                           llvm::ArrayRef<mlir::Type> paramTypes,
                           PogListAttr pogList, bool allowImplicitConversions,
                           ASTDecl *calleeDecl, bool discardDiags,
                           FnTypeGeneratorType calleeGenerator,
                           const CallOperands &callOperands,
                           const PogAssignment &assignment,
                           OperandsNeedingOriginsList &needingOrigins)
    : ParamInf(bindings, paramTypes, pogList, allowImplicitConversions,
               calleeDecl, discardDiags),
      calleeGenerator(calleeGenerator), callOperands(callOperands),
      assignment(assignment), needingOrigins(needingOrigins) {}

CallParamInf::~CallParamInf() = default;

VerifiedParamBindings CallParamInf::inferForCall() {
  // Placed at the position of the call's operands rather than at the one taken from the bindings.
  startError(callOperands.getExprLoc())
      << "TODO: parameter inference is not built yet";
  return {};
}

mlir::LogicalResult CallParamInf::inferOneOperand(ASTExprAnd<AnyValue>, int64_t,
                                                  size_t, ASTType,
                                                  ArgConvention) {
  return mlir::failure();
}

bool CallParamInf::inferResultSlot(RefType, size_t, const ExprDest &) {
  return false;
}

mlir::LogicalResult CallParamInf::inferSelfFromInitResult() {
  return mlir::failure();
}
mlir::LogicalResult CallParamInf::inferCTADParams() { return mlir::failure(); }
mlir::LogicalResult CallParamInf::inferOptionalLiteralSize() {
  return mlir::failure();
}
