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

#include "BROX/Elaborator/EscapingReferences.h"
#include "BROX/ToolCommon/CompilationOptions.h"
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
#include "mlir/IR/SymbolTable.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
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
/// Answers about values alone, which hold as long as their MLIR context:
/// the evaluators of one elaboration share them on each thread, since a nest
/// of N instances asks about each level's values in every level above it,
/// and a table of each node's own walked the levels below anew. Like the
/// tables it holds, it serves one thread.
struct ThreadValueAnswers {
  ConstancyMemo::Kept constancy;
  ReferenceFreeValues referenceFree;
  /// Made on first use, for the context of the values asked about.
  std::optional<RewriteInvariantValues> invariants;
};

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
  /// Whether the running request met a value that is not available yet; a
  /// folded expression left with such a value inside is then not refused,
  /// since the node waits and folds it again.
  virtual bool isWaiting() const { return false; }
  /// The generator and parameter values of a node `lookupParamNodeBase`
  /// gave; by default the ones every elaborator's node keeps in its base.
  virtual ParamNodeView viewParamNode(const ParamNodeBase &node);

  /// A fresh parameter evaluator over `decls` bound to `values`, evaluating
  /// in this context.
  void
  withEvaluator(llvm::ArrayRef<ParamDeclAttr> decls,
                llvm::ArrayRef<mlir::TypedAttr> values,
                llvm::function_ref<void(ParameterEvaluator &)> fn) override;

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
  // Names of functions, types and instances
  //===--------------------------------------------------------------------===//

  /// The callee a transparent thunk forwards to for the instance `sym` of
  /// `gen`: nothing when `gen` is no thunk, else the error of its callee
  /// expression or the callee (null when the expression names none).
  std::optional<SmartVariant<ErrorTree, SymbolConstantAttr>>
  resolveTransparentThunkCallee(GeneratorOp gen, SymbolConstantAttr sym,
                                mlir::Location loc);
  /// The name under which the function value `func` is emitted; null when
  /// it has none yet. Errors are trees at `loc` whose messages start with
  /// `opName` quoted; nothing is reported.
  SmartVariant<ErrorTree, mlir::StringAttr>
  evaluateMangledName(mlir::TypedAttr func, bool sanitize, mlir::Location loc,
                      llvm::StringRef opName);

  mlir::FailureOr<mlir::TypedAttr>
  evaluateGetLinkageNameAttr(GetLinkageNameAttr attr);
  mlir::FailureOr<mlir::TypedAttr>
  evaluateGetSourceNameAttr(GetSourceNameAttr attr);
  mlir::FailureOr<mlir::TypedAttr>
  evaluateGetTypeNameAttr(GetTypeNameAttr attr);
  mlir::FailureOr<mlir::TypedAttr>
  evaluateIsStructTypeAttr(IsStructTypeAttr attr);
  mlir::FailureOr<mlir::TypedAttr>
  evaluateFnTypeIsCABIAttr(FnTypeIsCABIAttr attr);
  virtual mlir::FailureOr<mlir::TypedAttr>
  evaluateGetBaseTypeNameAttr(GetBaseTypeNameAttr attr);

  /// The struct's name after its last "::" for a reference to a struct
  /// generator or instance; null for anything else.
  mlir::StringAttr getBaseTypeName(mlir::TypedAttr typeRef);
  /// The dotted name of a struct instance with its parameter values;
  /// failure, reported, when it or an instance among its values is no
  /// struct instance the elaboration made.
  mlir::FailureOr<std::string> stringifyTypeInstanceRef(TypeInstanceRefAttr ref,
                                                        bool qualifiedBuiltins);
  /// Writes one parameter value as it appears inside a type name; fails as
  /// `stringifyTypeInstanceRef` does.
  mlir::LogicalResult printParamValue(llvm::raw_ostream &os, ParamDeclAttr decl,
                                      mlir::TypedAttr value,
                                      bool qualifiedBuiltins);

  //===--------------------------------------------------------------------===//
  // Functions compiled for another device
  //===--------------------------------------------------------------------===//

  /// "compile_assembly": the artefact of the function instance compiled
  /// for the target, the number of its captures and the function that
  /// writes them. With propagate-error a failed compilation is the value
  /// (its message with the diagnostics it raised, and -1), else reported.
  mlir::FailureOr<mlir::TypedAttr>
  evaluateCompileAssemblyAttr(CompileAssemblyAttr attr);
  /// "compile_offload_closure": a new function, whose body the offload
  /// compilation provides, that writes the closure's captured values.
  mlir::FailureOr<mlir::TypedAttr>
  evaluateCompileOffloadClosureAttr(CompileOffloadClosureAttr attr);

  //===--------------------------------------------------------------------===//
  // Context-dependent attributes
  //===--------------------------------------------------------------------===//

  /// What both evaluators answer alike for the parameter folder: struct
  /// type references, names, offload and assembly attributes, casts and the
  /// compile-time operators. Empty: the attribute's own folding applies;
  /// null: evaluation failed and was reported.
  std::optional<mlir::TypedAttr>
  evaluateCommonContextSpecific(ContextuallyEvaluatedAttrInterface attr);
  /// The instance reference of a struct generator reference, usable at once.
  virtual ErrorTreeOr<TypeInstanceRefAttr>
  resolveTypeGeneratorRef(TypeGeneratorRefAttr ref) = 0;
  /// "apply" and "apply_result_slot": the callee run at compile time.
  virtual mlir::FailureOr<mlir::TypedAttr>
  evaluateApplyLike(ParamOperatorAttr op, bool withResultSlot) = 0;
  /// "string_address": a pointer to the text's bytes, zero-terminated.
  virtual mlir::FailureOr<mlir::TypedAttr>
  evaluateStringAddress(ParamOperatorAttr op) = 0;
  virtual const CompilationOptions &getCompilationOptions() const = 0;
  /// "string_address" with the string mapped into `state`'s memory, whose
  /// reset is the caller's; errors go to this context's handler.
  mlir::FailureOr<mlir::TypedAttr>
  evaluateStringAddressIn(InterpreterState &state, ParamOperatorAttr op);

  //===--------------------------------------------------------------------===//
  // Concretisation
  //===--------------------------------------------------------------------===//

  /// `attr` with `evaluator`'s bindings substituted and folded, in this
  /// context, and checked for the elaborator: the errors reported meanwhile
  /// (the first, the later ones as its notes), a null attribute when a value
  /// is not available yet, or the result. Errors are at `loc`.
  ErrorTreeOr<mlir::Attribute> concretizeWith(ParameterEvaluator &evaluator,
                                              mlir::Location loc,
                                              mlir::Attribute attr);
  /// The same for a type, which is not checked.
  ErrorTreeOr<mlir::Type> concretizeWith(ParameterEvaluator &evaluator,
                                         mlir::Location loc, mlir::Type type);
  /// How many concretised attributes have their constancy remembered; tests
  /// use it to see the memo at work.
  size_t getNumKnownConstancies() const { return simpleConstants.size(); }
  /// How many concretised attributes are remembered as checked and found
  /// to hold nothing refused.
  size_t getNumAcceptedValues() const { return acceptedValues.size(); }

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

  /// The answers the evaluators of this thread share, or null when this
  /// context keeps its own.
  virtual ThreadValueAnswers *getThreadValueAnswers() { return nullptr; }

  /// Every error reported counts, and whatever a subclass notes.
  uint64_t countEffects() const override { return effects; }

  EnvAttr getEnv() const { return env; }
  InterpreterState *getInterpState() const { return interpState; }
  mlir::MLIRContext *getContext() const { return context; }

protected:
  /// Hands `message` to the error handler as a leaf tree at `errorLoc`.
  void report(const llvm::Twine &message);
  /// Hands a tree made elsewhere to the error handler.
  void report(ErrorTree error);
  /// Counts something done whose outcome depends on who asked or when.
  void noteEffect() { ++effects; }
  /// Where the answers about values are kept: the thread's shared ones
  /// when there are, else this context's own.
  ConstancyMemo::Kept &getConstancyAnswers();
  ReferenceFreeValues &getReferenceFreeValues();
  /// Where errors are reported; a context evaluating without one is a
  /// programming error.
  mlir::Location getRequiredErrorLoc(const llvm::Twine &message) const;
  /// The struct a reference to a struct generator of `symbols` names, with
  /// the reference's values and no instance; nothing when the name is no
  /// struct generator.
  static std::optional<ResolvedStructHandle>
  resolveStructGeneratorRef(mlir::SymbolTable &symbols,
                            TypeGeneratorRefAttr ref);

  ErrorHandler errorHandler;
  std::optional<mlir::Location> errorLoc;
  uint64_t effects = 0;
  /// The struct instances whose names are being written, outermost first.
  llvm::SmallDenseSet<TypeInstanceRefAttr, 4> instancesBeingNamed;
  /// Whether each attribute concretised so far is a simple constant: the
  /// answer depends on the attribute alone, and a function's calls ask it of
  /// the same callee value again and again, whose type the check walks whole.
  llvm::DenseMap<mlir::Attribute, bool> simpleConstants;
  /// What the constancy checks learnt of the parts of the values, for the
  /// next values, which nest the same parts.
  ConstancyMemo::Kept constancyAnswers;
  /// The concretised attributes checked and found to hold no value the
  /// elaborator refuses: each op of an instance carries the same debug
  /// scope, which spells its whole signature, and the check walks it whole.
  llvm::DenseSet<mlir::Attribute> acceptedValues;
  /// The values met so far that hold no parameter reference, which the
  /// escaping-reference test of each context-specific attribute skips: the
  /// attributes a nest of instances asks about name the same types again
  /// and again, each level's inside the next.
  ReferenceFreeValues referenceFreeValues;

  friend class ErrorCollection;
  EnvAttr env;
  /// Not owned: the subclass points it at its own interpreter part.
  InterpreterState *interpState;
  mlir::MLIRContext *context;
};

/// The context's answer for the parameter folder (empty: the context
/// declines; null: evaluation failed) from the result of an evaluation
/// operation (failure: the error was reported; a null value: the answer is
/// not available yet). Not available yet declines, so the expression stays
/// parametric and is evaluated again when its node resumes.
std::optional<mlir::TypedAttr>
toContextAnswer(mlir::FailureOr<mlir::TypedAttr> result);

/// The handler an evaluator keeps for its lifetime, outside any request:
/// the first error becomes `node`'s error, later ones are dropped, since
/// the node fails with its first.
IREvaluatorContext::ErrorHandler makeNodeErrorHandler(ImplNodeBase *node);

/// Collects the errors an evaluator reports while it serves one request:
/// the first error is the result, each later one becomes one of its notes.
/// The evaluator's handler and location are put back when the collection
/// ends, so the handler never outlives the collected storage.
class ErrorCollection {
public:
  ErrorCollection(IREvaluatorContext &evaluator, mlir::Location loc);
  ErrorCollection(const ErrorCollection &) = delete;
  ErrorCollection &operator=(const ErrorCollection &) = delete;
  ~ErrorCollection();

  bool hasError() const { return collected.has_value(); }
  /// The collected tree; the collection is empty afterwards.
  std::optional<ErrorTree> take();

private:
  IREvaluatorContext &evaluator;
  IREvaluatorContext::ErrorHandler previousHandler;
  std::optional<mlir::Location> previousLoc;
  std::optional<ErrorTree> collected;
};

/// The function constant that a function value denotes, or null (also for
/// a generator value that still takes inputs).
SymbolConstantAttr extractSymbolConstantAttr(mlir::TypedAttr value);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_IREVALUATORCONTEXT_H
