//===- ModuleEvaluator.h - Parametric code of a module ----------*- C++ -*-===//
//
// Generators and functions that still name parameters are walked by the
// parametric interpreter, which asks its owner how to rebind them. This
// evaluator answers from one stack of parameter evaluators, one per
// evaluation scope, and finds callees and their signatures in the module.
// Generators that operations call at compile time (applications, the
// iteration generators of loops) run in a nested evaluator that counts
// against the same depth limit; a run whose result still names an unbound
// parameter fails.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_EVALUATION_MODULEEVALUATOR_H
#define BROX_EVALUATION_MODULEEVALUATOR_H

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Q::BROX {

/// A parameter reference left in `value` once a run is over: the rebinding
/// found no binding for it. Null when there is none.
ParamDeclRefAttr findUnboundParam(mlir::Attribute value);

/// Runs parametric code of `module`, rebinding parameters through the
/// evaluator of the innermost evaluation scope. Every operation is treated
/// as parametric. Neither the module nor the symbol tables are owned; both
/// must outlive the evaluator.
class ModuleEvaluator : public ParametricIRInterpreter {
public:
  /// `outerDepth` counts the frames of the evaluators this one runs nested
  /// in, against the same `maxDepth`.
  ModuleEvaluator(mlir::ModuleOp module,
                  mlir::SymbolTableCollection &symbolTables,
                  TargetInfoAttr target, uint32_t maxDepth,
                  uint32_t outerDepth = 0);
  ~ModuleEvaluator() override;

  /// Opens what a caller opens before a compile-time call of `callable` (a
  /// generator, a function, or null for a bare region) with the parameter
  /// values `params`: a parameter-value frame and an evaluation scope, which
  /// the callee's return closes again.
  void openCallScopes(mlir::Operation *callable,
                      llvm::ArrayRef<mlir::TypedAttr> params);

  /// Open evaluation scopes, the evaluator's own outermost one included, and
  /// parameter-value frames: a finished run leaves one and none.
  size_t getNumScopes() const { return numScopes; }
  size_t getNumParamFrames() const { return paramValues.size(); }
  /// Parameter values held in all frames together.
  size_t getNumParamValues() const;

  ErrorOr<mlir::Region &>
  lookupFunctionBody(mlir::SymbolRefAttr symbol) override;
  /// Generators come with their op; functions are instances and come
  /// without.
  ErrorOr<std::pair<mlir::Region *, mlir::Operation *>>
  lookupParametricFunctionBody(mlir::SymbolRefAttr symbol) override;
  /// Functions and generators alike carry their signature as a
  /// function-type generator.
  ErrorOr<mlir::Type>
  lookupFuncTypeGenerator(mlir::SymbolRefAttr symbol) override;

  mlir::Type getReboundType(mlir::Type type) override;
  mlir::Type getReboundTypeAlways(mlir::Type type) override;
  mlir::Attribute getReboundAttribute(mlir::Attribute attr) override;
  mlir::TypedAttr getReboundAttribute(mlir::TypedAttr attr) override;
  mlir::TypedAttr getFailableReboundAttribute(mlir::TypedAttr attr) override;

  void setDeclBinding(mlir::Attribute decl, mlir::TypedAttr value,
                      bool overwrite) override;
  bool overwriteDeclBinding(mlir::Attribute decl,
                            mlir::TypedAttr value) override;
  void setDeclBindings(const llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr>
                           &bindings) override;
  void setDeclBindings(mlir::Operation *op,
                       llvm::ArrayRef<mlir::TypedAttr> values) override;

  ErrorTreeOr<mlir::TypedAttr> interpretGenerator(
      mlir::Attribute callee, llvm::ArrayRef<mlir::TypedAttr> params,
      llvm::ArrayRef<mlir::Attribute> args, mlir::Location loc) override;
  ErrorTreeOr<mlir::TypedAttr> interpretGeneratorWithResultSlot(
      mlir::Attribute callee, llvm::ArrayRef<mlir::TypedAttr> params,
      llvm::ArrayRef<mlir::Attribute> args, mlir::Location loc) override;

  // The evaluator keeps no memo of its own beyond the scopes' evaluators.
  void clearParameterCache() override {}
  void setRewritten(const RewrittenMap &) override {}

  void pushEvalFrame(mlir::Operation *op, mlir::Region *region,
                     llvm::ArrayRef<mlir::TypedAttr> values, int kind) override;
  void popEvalFrame() override;
  void popEvalFrame(unsigned long count) override;

  void pushParamValues(llvm::ArrayRef<mlir::TypedAttr> values, bool newFrame,
                       mlir::Operation *scope) override;
  void appendParamValues(llvm::ArrayRef<mlir::TypedAttr> values, int count,
                         mlir::Operation *scope) override;
  void popParamValues(bool popFrame, mlir::Operation *op,
                      mlir::Operation *until) override;
  void dumpParams() override;

  ParameterEvaluator *currentEvaluator() override {
    return scopes[numScopes - 1].get();
  }
  StackFrame &currentFrame() override { return topFrame(); }
  unsigned long numParamEvals() override { return numScopes; }
  OpSideEffectMap &currOpSideEffectState() override {
    return topFrame().sideEffects;
  }
  /// No operation set is given: all operations are rebound.
  const ParamOpSet *getParamOps(mlir::Operation *, std::string &) override {
    return nullptr;
  }
  void setIsCurrOpParam(mlir::Operation *) override { isCurrOpParam = true; }

private:
  ErrorTreeOr<mlir::TypedAttr>
  runGenerator(mlir::Attribute callee, llvm::ArrayRef<mlir::TypedAttr> params,
               llvm::ArrayRef<mlir::Attribute> args, mlir::Location loc,
               bool withResultSlot);
  void pushScope(mlir::Operation *op, llvm::ArrayRef<mlir::TypedAttr> values);
  /// Whether no binding can change `item` (an attribute or type): it names
  /// no parameter, reaches no binder outside itself and holds no
  /// compile-time query. Most values and types of a run are such, and
  /// rebinding walks them whole, in every call, for nothing.
  bool isInert(mlir::Attribute attr);
  bool isInert(mlir::Type type);
  bool
  isInert(const void *key,
          llvm::function_ref<void(bool &contextual, uint64_t &reach)> collect);

  mlir::ModuleOp module;
  mlir::SymbolTableCollection &symbolTables;
  SymTabEvaluationContext context;
  // Owned one by one: interpreter frames keep pointers to them. The first
  // `numScopes` are open; the others belonged to closed scopes and are
  // filled anew when scopes open again.
  std::vector<std::unique_ptr<ParameterEvaluator>> scopes;
  size_t numScopes = 0;
  std::vector<llvm::SmallVector<mlir::TypedAttr, 4>> paramValues;
  /// Where each set pushed without a frame of its own begins.
  struct PushedSet {
    size_t frame;
    size_t start;
    mlir::Operation *scope;
  };
  llvm::SmallVector<PushedSet, 4> pushedSets;
  /// Callees found, each once for the evaluator's life: the symbol table's
  /// lookup by name costs more than the rest of a call.
  llvm::DenseMap<mlir::SymbolRefAttr,
                 std::pair<mlir::Region *, mlir::Operation *>>
      callees;
  /// The callee found last.
  std::pair<mlir::SymbolRefAttr, std::pair<mlir::Region *, mlir::Operation *>>
      lastCallee;
  ParameterCollector::Analysis inertItems;
  /// The attribute last found inert.
  mlir::Attribute lastInertAttr;
  ParameterCollector collector{inertItems};
  llvm::SmallVector<ParamDeclRefAttr, 4> collectedUses;
};

} // namespace Q::BROX

#endif // BROX_EVALUATION_MODULEEVALUATOR_H
