//===- IREvaluator.h - The evaluator of one elaboration frame ---*- C++ -*-===//
//
// Every frame of an implementation node's processing owns one evaluator. It
// holds the parameter bindings the frame sees, is the context in which the
// parameter folder answers compile-time queries, and is the interpreter that
// runs compile-time calls of concrete functions: the bodies it enters are
// found through the elaborator, which is also its bytecode cache. A copy
// serves a nested frame: the bindings travel, the interpreter starts afresh.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_IREVALUATOR_H
#define BROX_ELABORATOR_IREVALUATOR_H

#include "BROX/Elaborator/IREvaluatorContext.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/Interp/IR/BytecodeInterpreter.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/Location.h"

namespace Q::BROX {

class Elaborator;
class ImplNode;

class IREvaluator : public IREvaluatorContext, public BytecodeInterpreter {
public:
  /// A fresh evaluator for `node`, whose errors outside a request become
  /// the node's error.
  IREvaluator(Elaborator &elaborator, ImplNode *node);
  /// The same bindings and location for a nested frame, with a fresh
  /// interpreter and the default handler of the copy's node.
  IREvaluator(const IREvaluator &other);
  IREvaluator &operator=(const IREvaluator &) = delete;
  ~IREvaluator() override;

  using IREvaluatorContext::getContext;

  //===--------------------------------------------------------------------===//
  // The parameter folder's context
  //===--------------------------------------------------------------------===//

  std::optional<ResolvedStructHandle> resolveStructOp(mlir::TypedAttr typeValue,
                                                      bool flag) override;
  std::optional<mlir::TypedAttr>
  evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) override;
  /// Witnesses are remembered for the whole elaboration: the conformances
  /// of its module are made before it starts and never change while it
  /// runs, and a later elaboration (the next cell of a session) has a
  /// memo of its own.
  std::optional<mlir::TypedAttr>
  getRememberedWitness(mlir::Attribute query) override;
  void rememberWitness(mlir::Attribute query, mlir::TypedAttr witness) override;
  /// The elaboration's answers for the thread that asks.
  ThreadValueAnswers *getThreadValueAnswers() override;
  bool isMaterializationContext() const override { return true; }
  void emitMaterializationError(const llvm::Twine &message) override;
  TargetInfoAttr getTargetInfo() const override;

  //===--------------------------------------------------------------------===//
  // What the evaluation context asks of the elaborator
  //===--------------------------------------------------------------------===//

  ParamNodeBase *lookupParamNodeBase(mlir::SymbolRefAttr symbol) override;
  mlir::Operation *getGenerator(mlir::SymbolRefAttr symbol) override;
  void addDeferredFunction(mlir::OwningOpRef<FuncOp> function) override;
  ErrorOr<CrossDeviceFunction>
  compileAsm(mlir::MLIRContext *context, GeneratorOp gen,
             SymbolConstantAttr sym, mlir::StringAttr name,
             TargetInfoAttr target, EmitAs emitAs,
             llvm::ArrayRef<llvm::StringRef> options) override;
  ImplNodeBase *getParentNode() override;

  /// The interpreter's body lookup: compile-time code calls only functions
  /// the elaborator has made; anything else is an error.
  ErrorOr<mlir::Region &>
  lookupFunctionBody(mlir::SymbolRefAttr symbol) override;

  //===--------------------------------------------------------------------===//
  // Evaluation
  //===--------------------------------------------------------------------===//

  /// Marks the running request as waiting for a value not available yet.
  void notePending() {
    pending = true;
    noteEffect();
  }
  bool isWaiting() const override { return pending; }

  /// `expr` with the frame's bindings substituted and folded on behalf of
  /// `node`, errors at `loc`: an error, a null attribute when a value needs
  /// an instance not finished yet (the node then waits for it), or the
  /// concrete attribute.
  ErrorTreeOr<mlir::Attribute> concretizeParameterExpr(ImplNode *node,
                                                       mlir::Location loc,
                                                       mlir::Attribute expr);
  ErrorTreeOr<mlir::Type>
  concretizeParameterExpr(ImplNode *node, mlir::Location loc, mlir::Type type);

  /// Runs `func` on `args` at compile time: its first result, or the error
  /// at the current location.
  ErrorTreeOr<mlir::TypedAttr>
  evaluateFunction(FuncOp func, llvm::ArrayRef<mlir::TypedAttr> args);
  /// Runs `func`, whose result comes back through the pointer it takes
  /// last, on the arguments before that pointer.
  ErrorTreeOr<mlir::TypedAttr>
  evaluateFunctionWithResultSlot(FuncOp func,
                                 llvm::ArrayRef<mlir::TypedAttr> args);

  /// The value of an "apply" ("apply_result_slot" with `withResultSlot`):
  /// the callee run at compile time once per elaboration for the operands.
  mlir::FailureOr<mlir::TypedAttr>
  evaluateApplyLike(ParamOperatorAttr op, bool withResultSlot) override;
  /// The unqualified name of the struct generator behind a type value.
  mlir::FailureOr<mlir::TypedAttr>
  evaluateGetBaseTypeNameAttr(GetBaseTypeNameAttr attr) override;
  /// The name of the struct generator behind a type reference, or null.
  mlir::StringAttr getGeneratorSymbolName(mlir::TypedAttr typeRef);
  /// "string_address": a pointer to the text's bytes, zero-terminated,
  /// made independent of the interpreter's memory.
  mlir::FailureOr<mlir::TypedAttr>
  evaluateStringAddress(ParamOperatorAttr op) override;
  ErrorTreeOr<TypeInstanceRefAttr>
  resolveTypeGeneratorRef(TypeGeneratorRefAttr ref) override;
  const CompilationOptions &getCompilationOptions() const override;

  ParameterEvaluator &getParamEvaluator() { return paramEvaluator; }
  Elaborator &getElaborator() const { return *elaborator; }

private:
  /// The body of both `concretizeParameterExpr`.
  template <typename T>
  ErrorTreeOr<T> concretizeOrWait(ImplNode *node, mlir::Location loc, T value);

  ParameterEvaluator paramEvaluator;
  Elaborator *elaborator;
  ImplNode *parentNode;
  /// Set while a request meets a value not available yet: the node then
  /// waits, and the request answers null rather than a half-folded value.
  bool pending = false;
};

} // namespace Q::BROX

#endif // BROX_ELABORATOR_IREVALUATOR_H
