//===- ParametricIREvaluator.h - Evaluating still-parametric IR -*- C++ -*-===//
//
// The evaluator of one work item of the parametric elaborator. It interprets
// generators directly, without a concrete callee first: next to the
// interpreter's call frames it keeps a stack of parameter evaluators, one per
// region being evaluated, through whose innermost one every attribute and
// type met is rebound, and a stack of positional parameter values grouped by
// the scope that pushed them. A region evaluated again under the same values
// and bindings starts from the replacement cache saved by an earlier frame,
// kept in the elaborator's store and shared by all nodes and threads.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_PARAMETRICIREVALUATOR_H
#define BROX_ELABORATOR_PARAMETRICIREVALUATOR_H

#include "BROX/Elaborator/IREvaluatorContext.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Region.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <deque>
#include <tuple>
#include <utility>

namespace Q::BROX {

class ParametricElaborator;
class PImplNode;

/// One evaluator frame: the bindings a region sees and the replacement
/// cache of its rewrites, with what identifies the cache in the store.
class ParameterEvaluatorFrame : public ParameterEvaluator {
public:
  using RewrittenMap = ParametricInterpreterState::RewrittenMap;

  /// An empty frame; `op`, `region` and `params` stay null.
  ParameterEvaluatorFrame();
  /// A frame that sees what `evaluator` sees, cache included.
  explicit ParameterEvaluatorFrame(const ParameterEvaluator &evaluator);

  /// The replacement cache, from a (binder depth, storage) pair to the
  /// storage of its replacement.
  const RewrittenMap &getRewritten() const { return memo; }
  void setRewritten(const RewrittenMap &rewritten) { memo = rewritten; }
  void clearRewritten() { memo.clear(); }

  /// The operation whose region the frame evaluates; null for the frames
  /// made by construction and copying.
  mlir::Operation *op = nullptr;
  mlir::Region *region = nullptr;
  /// The innermost parameter values when the frame was pushed; may be null.
  ParameterExprArrayAttr params;
  /// The by-name bindings the frame inherited, as one attribute: a cache
  /// made under other bindings may rewrite the same value differently, so
  /// they are part of the store's key. Null when there were none.
  mlir::DictionaryAttr inheritedBindings;
  /// The cache was taken from the store; it is not saved back.
  bool restoredRewritten = false;
};

class ParametricIREvaluator : public IREvaluatorContext,
                              public ParametricIRInterpreter {
public:
  using RewrittenMap = ParametricInterpreterState::RewrittenMap;
  /// The key of a saved replacement cache: the region, the positional
  /// values (may be null) and the inherited by-name bindings (may be null).
  using ReplacementKey =
      std::tuple<mlir::Region *, mlir::Attribute, mlir::Attribute>;

  /// The positional parameter values of one frame, with the scopes that
  /// added them in push order; the counts add up to the values' length.
  struct FrameParamInfo {
    llvm::SmallVector<mlir::TypedAttr, 3> paramValues;
    llvm::SmallVector<std::pair<mlir::Operation *, uint64_t>, 3>
        numParamsPerScope;
  };

  /// A fresh evaluator for `node` (may be null) with one empty frame.
  ParametricIREvaluator(ParametricElaborator &elaborator, PImplNode *node);
  /// A nested evaluator: the innermost frame's bindings and cache, the error
  /// location and handler travel; parameter-value frames, interpreter
  /// memory and call frames do not. Calls of `other` count against the
  /// copy's depth limit.
  ParametricIREvaluator(const ParametricIREvaluator &other);
  ParametricIREvaluator &operator=(const ParametricIREvaluator &) = delete;
  ~ParametricIREvaluator() override;

  using IREvaluatorContext::getContext;

  //===--------------------------------------------------------------------===//
  // The parameter folder's context
  //===--------------------------------------------------------------------===//

  std::optional<ResolvedStructHandle> resolveStructOp(mlir::TypedAttr typeValue,
                                                      bool flag) override;
  std::optional<mlir::TypedAttr>
  evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) override;
  ErrorTreeOr<TypeInstanceRefAttr>
  resolveTypeGeneratorRef(TypeGeneratorRefAttr ref) override;
  /// The string is mapped into a nested evaluator's memory: this
  /// evaluator's interpreter state is neither used nor reset.
  mlir::FailureOr<mlir::TypedAttr>
  evaluateStringAddress(ParamOperatorAttr op) override;
  const CompilationOptions &getCompilationOptions() const override;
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

  //===--------------------------------------------------------------------===//
  // Callees
  //===--------------------------------------------------------------------===//

  /// A generator's body with the generator, or the body of the instance
  /// made under that name with a null operation.
  ErrorOr<std::pair<mlir::Region *, mlir::Operation *>>
  lookupParametricFunctionBody(mlir::SymbolRefAttr symbol) override;
  ErrorOr<mlir::Region &>
  lookupFunctionBody(mlir::SymbolRefAttr symbol) override;
  ErrorOr<mlir::Type>
  lookupFuncTypeGenerator(mlir::SymbolRefAttr symbol) override;

  //===--------------------------------------------------------------------===//
  // Rebinding through the innermost evaluator frame
  //===--------------------------------------------------------------------===//

  /// Unchanged while the running operation is not parametric.
  mlir::Type getReboundType(mlir::Type type) override;
  mlir::Type getReboundTypeAlways(mlir::Type type) override;
  mlir::Attribute getReboundAttribute(mlir::Attribute attr) override;
  mlir::TypedAttr getReboundAttribute(mlir::TypedAttr attr) override;
  /// Null when the rewrite fails or gives no typed attribute.
  mlir::TypedAttr getFailableReboundAttribute(mlir::TypedAttr attr) override;

  //===--------------------------------------------------------------------===//
  // Declaration bindings of the innermost evaluator frame
  //===--------------------------------------------------------------------===//

  void setDeclBinding(mlir::Attribute decl, mlir::TypedAttr value,
                      bool overwrite) override;
  bool overwriteDeclBinding(mlir::Attribute decl,
                            mlir::TypedAttr value) override;
  void setDeclBindings(const llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr>
                           &bindings) override;
  /// Binds a generator's inputs to `values` pairwise; nothing for a null
  /// operation or one that is no generator.
  void setDeclBindings(mlir::Operation *op,
                       llvm::ArrayRef<mlir::TypedAttr> values) override;

  //===--------------------------------------------------------------------===//
  // Generator interpretation
  //===--------------------------------------------------------------------===//

  ErrorTreeOr<mlir::TypedAttr> interpretGenerator(
      mlir::Attribute callee, llvm::ArrayRef<mlir::TypedAttr> params,
      llvm::ArrayRef<mlir::Attribute> args, mlir::Location loc) override;
  ErrorTreeOr<mlir::TypedAttr> interpretGeneratorWithResultSlot(
      mlir::Attribute callee, llvm::ArrayRef<mlir::TypedAttr> params,
      llvm::ArrayRef<mlir::Attribute> args, mlir::Location loc) override;

  /// Runs a nested compile-time call. Such calls recurse on the C++ stack
  /// as deep as the depth limit lets them; a chain that has used up its
  /// stack's budget continues on a new stack.
  static ErrorTreeOr<mlir::TypedAttr>
  runNested(llvm::function_ref<ErrorTreeOr<mlir::TypedAttr>()> call);
  /// Runs the concrete `func` on `args`: its first result, or "failed to
  /// compile-time evaluate function call" at the error location.
  ErrorTreeOr<mlir::TypedAttr>
  evaluateFunction(FuncOp func, llvm::ArrayRef<mlir::TypedAttr> args);
  /// The same for a function returning through the pointer it takes last.
  ErrorTreeOr<mlir::TypedAttr>
  evaluateFunctionWithResultSlot(FuncOp func,
                                 llvm::ArrayRef<mlir::TypedAttr> args);
  /// Runs the body of `gen`, whose parameters the caller has bound in an
  /// evaluator frame and a parameter-value frame.
  ErrorTreeOr<mlir::TypedAttr>
  evaluateGenerator(GeneratorOp gen, llvm::ArrayRef<mlir::TypedAttr> args);
  ErrorTreeOr<mlir::TypedAttr>
  evaluateGeneratorWithResultSlot(GeneratorOp gen,
                                  llvm::ArrayRef<mlir::TypedAttr> args);
  /// Calls `generator`, its input parameters bound to `params`, or else
  /// the concrete `function`, through a result slot with `withResultSlot`,
  /// in an evaluator of its own: a copy of this one, discarded after the
  /// call, so that the call's bindings, frames and memory never reach this
  /// one; its errors are at `loc`. `makeArguments` gives the arguments; it
  /// sees the callee's evaluator. The caller runs it through `runNested`.
  ErrorTreeOr<mlir::TypedAttr>
  callInCopy(mlir::Location loc, GeneratorOp generator,
             llvm::ArrayRef<mlir::TypedAttr> params, FuncOp function,
             bool withResultSlot,
             llvm::function_ref<llvm::SmallVector<mlir::TypedAttr, 4>(
                 ParametricIREvaluator &callee)>
                 makeArguments) const;
  /// The value of an "apply" ("apply_result_slot" with `withResultSlot`)
  /// operator: its callee interpreted once per elaboration for the
  /// operands. Failure after an error went to the error handler; null while
  /// the callee's concrete function does not exist yet.
  mlir::FailureOr<mlir::TypedAttr>
  evaluateApplyLike(ParamOperatorAttr op, bool withResultSlot) override;

  //===--------------------------------------------------------------------===//
  // Evaluator frames
  //===--------------------------------------------------------------------===//

  /// Forgets the innermost frame's rewrites: they are neither reused nor
  /// saved to the store.
  void clearParameterCache() override;
  /// Opens a frame for `region` of `op`, seeing the innermost frame's
  /// bindings; its cache comes from the store when a frame with the same
  /// key saved one. `values` and `kind` are not used.
  void pushEvalFrame(mlir::Operation *op, mlir::Region *region,
                     llvm::ArrayRef<mlir::TypedAttr> values, int kind) override;
  /// Closes the innermost frame, saving a cache it made to the store.
  void popEvalFrame() override;
  /// Closes the `count`-th frame (from 1) and every frame above it, saving
  /// nothing.
  void popEvalFrame(unsigned long count) override;
  unsigned long numParamEvals() override { return paramEvalFrames.size(); }
  ParameterEvaluator *currentEvaluator() override;
  void setRewritten(const RewrittenMap &rewritten) override;
  void dumpParams() override;
  /// Writes the innermost frame's bindings to the debug stream.
  void dump();

  //===--------------------------------------------------------------------===//
  // Parameter-value frames
  //===--------------------------------------------------------------------===//

  void pushParamValues(llvm::ArrayRef<mlir::TypedAttr> values, bool newFrame,
                       mlir::Operation *scope) override;
  void appendParamValues(llvm::ArrayRef<mlir::TypedAttr> values, int count,
                         mlir::Operation *scope) override;
  void popParamValues(bool popFrame, mlir::Operation *op,
                      mlir::Operation *until) override;

  //===--------------------------------------------------------------------===//
  // Hooks of the interpreter's call frames
  //===--------------------------------------------------------------------===//

  StackFrame &currentFrame() override { return topFrame(); }
  OpSideEffectMap &currOpSideEffectState() override {
    return topFrame().sideEffects;
  }
  /// The parameter operations of a generator, from its function graph;
  /// null for anything else.
  const ParamOpSet *getParamOps(mlir::Operation *function,
                                std::string &message) override;
  /// Decides whether `op`, about to run, has its attributes rebound.
  void setIsCurrOpParam(mlir::Operation *op) override;
  /// Abandons every call frame; the next run rebinds again, whatever the
  /// last operation of the abandoned one decided.
  void resetExecutor() override;

  //===--------------------------------------------------------------------===//
  // Concretisation
  //===--------------------------------------------------------------------===//

  /// `expr` with the innermost frame's bindings substituted and folded on
  /// behalf of `node`, errors at `loc`: an error, a null attribute when a
  /// value is not available yet, or the concrete attribute. The bindings
  /// are substituted whatever the interpreter last decided for its running
  /// operation: handlers always see concrete values.
  ErrorTreeOr<mlir::Attribute> concretizeParameterExpr(PImplNode *node,
                                                       mlir::Location loc,
                                                       mlir::Attribute expr);
  ErrorTreeOr<mlir::Type>
  concretizeParameterExpr(PImplNode *node, mlir::Location loc, mlir::Type type);

  //===--------------------------------------------------------------------===//
  // Inspection
  //===--------------------------------------------------------------------===//

  ParametricElaborator &getElaborator() const { return *elaborator; }
  llvm::ArrayRef<FrameParamInfo> getFrameParamInfos() const {
    return frameParamInfos;
  }
  /// The innermost evaluator frame; stops the process when there is none.
  ParameterEvaluatorFrame &innermostFrame();
  bool getIsCurrOpParam() const { return isCurrOpParam; }
  bool isWaiting() const override { return pending; }

private:
  /// The body of both `concretizeParameterExpr`.
  template <typename T>
  ErrorTreeOr<T> concretizeOrWait(PImplNode *node, mlir::Location loc, T value);

  ErrorTreeOr<mlir::TypedAttr>
  interpretCallee(mlir::Attribute callee,
                  llvm::ArrayRef<mlir::TypedAttr> params,
                  llvm::ArrayRef<mlir::Attribute> args, mlir::Location loc,
                  bool withResultSlot);
  /// Runs `body` with a fresh result slot of the type its last entry
  /// argument has once rebound; `failure` heads a failed run.
  ErrorTreeOr<mlir::TypedAttr>
  runWithResultSlot(mlir::Region &body, llvm::ArrayRef<mlir::TypedAttr> args,
                    llvm::StringRef failure);
  /// Runs `run` with an error handler that keeps what it receives when none
  /// is installed: an error reported while the run succeeds fails it too.
  ErrorTreeOr<mlir::TypedAttr>
  runReportingErrors(llvm::StringRef failure,
                     llvm::function_ref<ErrorTreeOr<mlir::TypedAttr>()> run);
  FrameParamInfo &innermostParamFrame(const char *message);
  /// Removes the last scope of the innermost parameter-value frame and
  /// answers its scope operation.
  mlir::Operation *popParamScope();

  llvm::SmallVector<FrameParamInfo, 1> frameParamInfos;
  ParametricElaborator *elaborator;
  PImplNode *parentNode;
  /// Set while a request meets a callee instance not finished yet: the node
  /// then waits, and the request answers null rather than a half-folded
  /// value.
  bool pending = false;
  // A deque keeps every frame where it is while others are pushed: call
  // frames and callers hold pointers to frames.
  std::deque<ParameterEvaluatorFrame> paramEvalFrames;
};

} // namespace Q::BROX

#endif // BROX_ELABORATOR_PARAMETRICIREVALUATOR_H
