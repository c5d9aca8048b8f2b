//===- ParamInf.h - Inferring a callee's parameters ----------*- C++ -*-===//
//
// Before a parametric struct is named or a parametric function is called,
// every compile-time parameter of the callee needs a value. `ParamInf` gives
// them from the explicit bracketed bindings of the use site, the equality
// propositions among the callee's constraints and the declared defaults,
// and marks as unbound, or reports, what is left. `CallParamInf` does the
// same for one candidate of a call: it also infers from each operand under
// its argument convention, from variadic lists, keyword dictionaries and
// packs, from the result destination and, for constructors and struct
// methods, from the result type and the receiver; it adds up the candidate's
// passing cost and lists the operands whose origin the call must supply.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_OVERLOADS_PARAMINF_H
#define BROX_ZARNPARSER_OVERLOADS_PARAMINF_H

#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <cstddef>
#include <cstdint>

namespace Q::BROX::LIT {

class ASTDecl;
class DeferredTypingContext;
class IREmitter;
class ParamBindings;
class ParamMatcher;

/// An operand (or the result destination) whose origin is not known while
/// the candidate is chosen and must be supplied when the call is emitted:
/// a temporary bound to a reference, a variadic element outside memory.
struct OperandNeedingOrigin {
  /// `operandIdx` of the call's result destination.
  static constexpr size_t kExprDestOperandIdx = static_cast<size_t>(-2);

  size_t operandIdx;
  size_t argIdx;
  /// The argument's type with the inferred values substituted.
  ASTType argType;
  FnTypeGeneratorType calleeType;

  /// The variadic convention when argument `argIdx` of the callee is a
  /// positional variadic or a pack, else the argument's convention.
  ArgConvention getArgConvention() const;
};

using OperandsNeedingOriginsList = llvm::SmallVector<OperandNeedingOrigin, 2>;

/// The text a candidate's error carries when its inference failed on an
/// origin or address space that no message explains: the origins of a
/// result slot, a variadic list or a pack.
inline constexpr llvm::StringLiteral kArgumentOriginsMismatchMessage =
    "argument origins do not match the callee's signature";

class ParamInf : public InferenceState {
public:
  /// Infers the parameters `paramTypes` of `calleeDecl` (a `lit.fn` or a
  /// `lit.struct.decl`, or null) listed in `pogList`. The diagnostic starts
  /// at the bindings' expression and is dropped with `discardDiags`.
  ParamInf(const ParamBindings &bindings, llvm::ArrayRef<mlir::Type> paramTypes,
           PogListAttr pogList, bool allowImplicitConversions,
           ASTDecl *calleeDecl, bool discardDiags,
           DeferredTypingContext *deferredTypingContext = nullptr);
  ~ParamInf() override;

  /// Infers a struct or declared type from the explicit bindings alone;
  /// false (null values) after an error on the state's diagnostic.
  VerifiedParamBindings inferForStruct();
  /// The type of struct `op` (declared by `decl`) specialised by
  /// `bindings`, its parameters inferred over its signature; null after a
  /// report.
  static ASTType inferStructType(StructDeclOp op, const ParamBindings &bindings,
                                 ASTDecl *decl,
                                 DeferredTypingContext *deferred = nullptr);

  /// The phases, in the order the drivers run them.
  mlir::LogicalResult inferFromParamList();
  /// Never fails: a mismatch between two sides of an equality is skipped.
  mlir::LogicalResult inferFromBodyConstraints();
  mlir::LogicalResult inferFromDefaults();
  mlir::LogicalResult finalizeWithUnbound();

  /// One explicit binding value for parameter `paramIdx`; success with null
  /// when the parameter gets no value now (deferred, or left unbound).
  mlir::FailureOr<mlir::TypedAttr>
  inferAndEmitOneParam(ASTExprAnd<AnyValue> value, ASTType expected,
                       uint64_t paramIdx);

  /// Binds the parameters occurring in `expected` from `operand`'s type.
  /// `argIdx` is the argument (for explicit bindings, the parameter)
  /// position; `pogs` and `syntax` shape the wrong-type message, and the
  /// syntax `param_bindings` selects the explicit-binding behaviour.
  mlir::LogicalResult
  inferFromRVType(ASTExprAnd<AnyValue> operand, size_t argIdx, ASTType expected,
                  PogListAttr pogs, CallSyntax syntax,
                  OperandsNeedingOriginsList *needingOrigins);

  /// `operand` as a concrete value, or the type an unresolved operand must
  /// take.
  mlir::FailureOr<SmartVariant<CValue, ASTType>>
  inferCValue(ASTExprAnd<AnyValue> operand, size_t argIdx, PogListAttr pogs,
              CallSyntax syntax, ASTType expected,
              OperandsNeedingOriginsList *needingOrigins);

  bool isExplicitlyUnbound(uint64_t index) const override;

  const ParamBindings &getParamBindings() const { return bindings; }
  ASTDecl *getCalleeDecl() const { return calleeDecl; }
  bool getAllowImplicitConversions() const { return allowImplicitConversions; }
  const llvm::BitVector &getDeferredBindings() const {
    return deferredBindings;
  }

protected:
  /// `type` (or `value`) with the current bindings substituted.
  mlir::Type substitute(mlir::Type type);
  mlir::TypedAttr substitute(mlir::TypedAttr value);
  /// Whether `type` (or `value`) still refers to a parameter without value.
  bool hasFreeReferences(mlir::Type type);
  bool hasFreeReferences(mlir::TypedAttr value);
  /// Starts the state's error at `loc`, or at the bindings' expression.
  ZarnInflightDiag &startError(std::optional<llvm::SMLoc> loc = std::nullopt);
  /// The wrong-type error of `operand` against `expected`, started at the
  /// operand; `explain` adds the reason to its text, before any note.
  ZarnInflightDiag &
  emitWrongType(ASTExprAnd<AnyValue> operand, size_t argIdx, ASTType expected,
                PogListAttr pogs, CallSyntax syntax,
                llvm::function_ref<void(ZarnInflightDiag &)> explain = {});
  /// Makes sure a failed inference holds an error, an inert one when the
  /// reason was reported elsewhere.
  void holdFailure();
  /// The note at the callee and the pending constraints of a finished
  /// inference.
  void finishInference();
  /// Parameter `index` by name with its type, as messages show it.
  mlir::TypedAttr paramRef(uint64_t index);
  const ExprNode *getBindingsExpr() const;
  mlir::MLIRContext *getMLIRContext() const;

  mlir::LogicalResult bindExplicitValue(uint64_t index, mlir::TypedAttr value,
                                        const ExprNode *expr);
  mlir::LogicalResult inferVariadicBinding(uint64_t index, ASTType expected,
                                           const PogAssignment &assignment);
  /// `value` as a value of `expected`: none when it does not fit, null when
  /// the conversion that fits reported an error.
  std::optional<mlir::TypedAttr> fitExplicitValue(mlir::TypedAttr value,
                                                  ASTType expected,
                                                  const ExprNode *expr,
                                                  IREmitter &emitter);
  mlir::LogicalResult
  inferByImplicitConstruction(ASTExprAnd<AnyValue> operand, CValue value,
                              ASTType expected, CallSyntax syntax,
                              OperandsNeedingOriginsList *needingOrigins,
                              ParamMatcher &matcher);
  mlir::LogicalResult applyDefault(uint64_t index, mlir::TypedAttr value);
  /// The type an initializer literal takes where `expected` is wanted: the
  /// one `expected` asks for, else the literal's default; none when no
  /// constructor takes its operands.
  static std::optional<ASTType>
  tryInferInitializerType(ASTDecl &scope, const InitializerUValue &literal,
                          ASTType expected);

  const ParamBindings &bindings;
  ASTDecl *calleeDecl;
  llvm::BitVector deferredBindings;
  llvm::BitVector explicitlyUnbound;
  bool allowImplicitConversions;
  bool isStructInference = false;
  bool discardDiags;
  /// Where the state's diagnostic lives once started: the slot keeps its
  /// place, so this stays valid while the slot holds an error.
  ZarnInflightDiag *heldError = nullptr;
};

class CallParamInf : public ParamInf {
public:
  /// The inference of one candidate `calleeGenerator` of the call
  /// `callOperands`, whose operands `assignment` placed in the candidate's
  /// argument slots; entries for the origins the call must supply go to
  /// `needingOrigins`.
  CallParamInf(const ParamBindings &bindings,
               llvm::ArrayRef<mlir::Type> paramTypes, PogListAttr pogList,
               bool allowImplicitConversions, ASTDecl *calleeDecl,
               bool discardDiags, FnTypeGeneratorType calleeGenerator,
               const CallOperands &callOperands,
               const PogAssignment &assignment,
               OperandsNeedingOriginsList &needingOrigins);
  ~CallParamInf() override;

  /// False (null values) when the candidate does not fit; the state's
  /// diagnostic then always holds the reason, for origin mismatches that
  /// no other message explains `kArgumentOriginsMismatchMessage`.
  VerifiedParamBindings inferForCall();

  /// `operandIdx` is -1 for a default value.
  mlir::LogicalResult inferOneOperand(ASTExprAnd<AnyValue> operand,
                                      int64_t operandIdx, size_t argIdx,
                                      ASTType expected, ArgConvention conv);
  /// Whether the origin and address space of the result slot `slot` fit
  /// the destination.
  bool inferResultSlot(RefType slot, size_t argIdx, const ExprDest &dest);
  mlir::LogicalResult inferSelfFromInitResult();
  mlir::LogicalResult inferCTADParams();
  mlir::LogicalResult inferOptionalLiteralSize();

  uint64_t getPassingCost() const { return passingCost; }
  bool getUsesVariadic() const { return usesVariadic; }
  FnTypeGeneratorType getCalleeGenerator() const { return calleeGenerator; }

private:
  mlir::LogicalResult inferAll();
  mlir::LogicalResult inferArgument(size_t argIdx);
  mlir::LogicalResult inferVariadicArgument(size_t argIdx, ASTType expected,
                                            ArgConvention conv);
  mlir::LogicalResult forwardPack(const OperandValue &operand, size_t index,
                                  ASTType pack);
  mlir::LogicalResult bindPackElements(size_t argIdx, ASTType pack);
  /// The origin of variadic element `operand` passed as `conv`, or the
  /// any-origin of `originType` with an entry in `needingOrigins`.
  mlir::TypedAttr collectElementOrigin(const ASTExprAnd<AnyValue> &operand,
                                       mlir::Type elementType, size_t argIdx,
                                       size_t operandIdx, ArgConvention conv,
                                       OriginType originType);
  /// Records `kArgumentOriginsMismatchMessage` at the call.
  mlir::LogicalResult failOriginsMismatch();

  uint64_t passingCost = 0;
  bool usesVariadic = false;
  FnTypeGeneratorType calleeGenerator;
  const CallOperands &callOperands;
  const PogAssignment &assignment;
  OperandsNeedingOriginsList &needingOrigins;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_OVERLOADS_PARAMINF_H
