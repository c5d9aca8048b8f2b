//===- IREvaluatorContext.h - What both elaboration evaluators share -*- C++
//-*-===//
//
// The evaluation context of elaboration: the module's defines, the
// interpreter state through which compile-time memory is read, and the
// channel through which evaluation errors leave the evaluator. It answers
// the context-dependent queries whose answer is the same for the concrete
// and the parametric evaluator: defines, strings in interpreter memory and
// the names of functions, types and instances.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_IREVALUATORCONTEXT_H
#define BROX_ELABORATOR_IREVALUATORCONTEXT_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Q {
class InterpreterState;
} // namespace Q

namespace Q::BROX {

class ImplNodeBase;
class ParamNodeBase;

/// A function instance compiled for another device.
struct CrossDeviceFunction {
  /// The emitted artefact, a `!brox.string` string.
  mlir::StringAttr artefact;
  /// The number of cross-device captures of the compiled kernel.
  uint32_t numCaptures = 0;
  /// The function that writes the captured values; in no module yet.
  mlir::OwningOpRef<FuncOp> populateCaptures;
};

/// What the naming operations read of a parameter node.
struct ParamNodeView {
  GeneratorOpInterface generator;
  llvm::ArrayRef<mlir::TypedAttr> paramValues;
};

/// The base of both evaluators of elaboration. Evaluation errors are error
/// trees at `errorLoc`, handed to `errorHandler`; the owning evaluator sets
/// both before it evaluates.
class IREvaluatorContext : public ParameterEvaluationContext {
public:
  IREvaluatorContext(EnvAttr env, mlir::MLIRContext *context,
                     InterpreterState *interpState);
  ~IREvaluatorContext() override;

  /// The generator behind `symbol` viewed as a function declaration.
  FuncInterface resolveFunctionDecl(mlir::SymbolRefAttr symbol) override;

  /// The parameter node of the instance created under `symbol`, or null.
  virtual ParamNodeBase *lookupParamNodeBase(mlir::SymbolRefAttr symbol) = 0;
  /// The generator op behind `symbol`, or null.
  virtual mlir::Operation *getGenerator(mlir::SymbolRefAttr symbol) = 0;
  /// Takes over a function made during evaluation, for the elaborator to
  /// add to the module later.
  virtual void addDeferredFunction(mlir::OwningOpRef<FuncOp> function) = 0;
  /// Compiles the instance `sym` of `gen` for another device.
  virtual ErrorOr<CrossDeviceFunction>
  compileAsm(mlir::MLIRContext *context, GeneratorOp gen,
             SymbolConstantAttr sym, mlir::StringAttr name,
             TargetInfoAttr target, EmitAs emitAs,
             llvm::ArrayRef<llvm::StringRef> options) = 0;
  /// The elaboration node on whose behalf the evaluator works.
  virtual ImplNodeBase *getParentNode() = 0;
  /// The generator and parameter values of a node `lookupParamNodeBase`
  /// gave; the node's class belongs to the elaborator.
  virtual ParamNodeView viewParamNode(const ParamNodeBase &node) = 0;

  //===--------------------------------------------------------------------===//
  // Defines and strings
  //===--------------------------------------------------------------------===//

  /// "get_env": whether a define exists, or its index or string value.
  mlir::FailureOr<mlir::TypedAttr> evaluateGetEnv(ParamOperatorAttr op);
  /// The text of one string part (a struct of data pointer and length in
  /// bytes); none after a report. With `resetState`, reading through the
  /// interpreter resets the interpreter state afterwards.
  std::optional<mlir::StringAttr> evaluateStringPart(mlir::TypedAttr part,
                                                     bool resetState);
  /// "data_to_str": the first string part followed by each part of a list.
  mlir::FailureOr<mlir::TypedAttr> evaluateDataToStr(ParamOperatorAttr op,
                                                     bool resetState);

  //===--------------------------------------------------------------------===//
  // Error channel
  //===--------------------------------------------------------------------===//

  using ErrorHandler = std::function<void(ErrorTree)>;

  void setErrorHandler(ErrorHandler handler) {
    errorHandler = std::move(handler);
  }
  const ErrorHandler &getErrorHandler() const { return errorHandler; }
  void setErrorLoc(std::optional<mlir::Location> loc) { errorLoc = loc; }
  std::optional<mlir::Location> getErrorLoc() const { return errorLoc; }

  EnvAttr getEnv() const { return env; }
  InterpreterState *getInterpState() const { return interpState; }
  mlir::MLIRContext *getContext() const { return context; }

protected:
  /// Hands `message` to the error handler as a leaf tree at `errorLoc`.
  void report(const llvm::Twine &message);
  /// Hands a tree made elsewhere to the error handler.
  void report(ErrorTree error);

  ErrorHandler errorHandler;
  std::optional<mlir::Location> errorLoc;
  EnvAttr env;
  /// Not owned: the subclass points it at its own interpreter part.
  InterpreterState *interpState;
  mlir::MLIRContext *context;
};

/// The function constant that a function value denotes, or null.
SymbolConstantAttr extractSymbolConstantAttr(mlir::TypedAttr value);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_IREVALUATORCONTEXT_H
