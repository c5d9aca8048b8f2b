//===- EvaluatorTestContext.h - An elaboration context without a graph ----===//
//
// The evaluation context of elaboration over a parsed module, with the
// parameter nodes of the elaboration graph stood in for by a table of
// instances: what the evaluation operations see of the elaborator, without
// the elaborator. Errors are collected in order.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_ELABORATOR_EVALUATORTESTCONTEXT_H
#define UNITTESTS_BROX_ELABORATOR_EVALUATORTESTCONTEXT_H

#include "BROX/Elaborator/IREvaluatorContext.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Interp/InertInterpreterState.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/ErrorHandling.h"

#include <deque>
#include <string>
#include <vector>

namespace Q::Testing {

/// An instance made under a symbol, as the graph's parameter node holds it.
struct TestInstance {
  BROX::GeneratorOpInterface generator;
  std::vector<mlir::TypedAttr> paramValues;
};

class EvaluatorTestContext : public BROX::IREvaluatorContext {
public:
  EvaluatorTestContext(BROX::EnvAttr env, mlir::MLIRContext *context,
                       InterpreterState *state)
      : IREvaluatorContext(env, context, state) {
    setErrorLoc(mlir::UnknownLoc::get(context));
    setErrorHandler([this](ErrorTree error) {
      errors.push_back(error.getMessage().str());
    });
  }

  /// Generators are looked up in `module`, which must outlive the context.
  void setModule(mlir::ModuleOp newModule) { module = newModule; }
  /// `symbol` names an instance of `generator` with `values`.
  void addInstance(llvm::StringRef symbol, BROX::GeneratorOpInterface generator,
                   std::vector<mlir::TypedAttr> values) {
    instances.push_back({generator, std::move(values)});
    instanceBySymbol[symbol] = &instances.back();
  }

  std::optional<BROX::ResolvedStructHandle> resolveStructOp(mlir::TypedAttr,
                                                            bool) override {
    return std::nullopt;
  }
  BROX::ParamNodeBase *
  lookupParamNodeBase(mlir::SymbolRefAttr symbol) override {
    auto found = instanceBySymbol.find(symbol.getRootReference().getValue());
    if (found == instanceBySymbol.end())
      return nullptr;
    // The graph's node class is the elaborator's: a test instance travels
    // through the context as an opaque node pointer and comes back in
    // `viewParamNode`.
    return reinterpret_cast<BROX::ParamNodeBase *>(found->second);
  }
  BROX::ParamNodeView viewParamNode(const BROX::ParamNodeBase &node) override {
    const auto &instance = reinterpret_cast<const TestInstance &>(node);
    return {instance.generator, instance.paramValues};
  }
  mlir::Operation *getGenerator(mlir::SymbolRefAttr symbol) override {
    if (!module)
      return nullptr;
    mlir::Operation *op =
        mlir::SymbolTable::lookupSymbolIn(module, symbol.getRootReference());
    return llvm::isa_and_nonnull<BROX::GeneratorOp, BROX::StructGeneratorOp>(op)
               ? op
               : nullptr;
  }
  void addDeferredFunction(mlir::OwningOpRef<BROX::FuncOp>) override {}
  ErrorOr<BROX::CrossDeviceFunction>
  compileAsm(mlir::MLIRContext *, BROX::GeneratorOp, BROX::SymbolConstantAttr,
             mlir::StringAttr, TargetInfoAttr, BROX::EmitAs,
             llvm::ArrayRef<llvm::StringRef>) override {
    return Error("no compilation for another device in this test");
  }
  BROX::ImplNodeBase *getParentNode() override { return nullptr; }
  // Nothing here instantiates or runs compile-time code.
  ErrorTreeOr<BROX::TypeInstanceRefAttr>
  resolveTypeGeneratorRef(BROX::TypeGeneratorRefAttr) override {
    return ErrorTree(mlir::UnknownLoc::get(getContext()),
                     Error("no struct instances in this test"));
  }
  mlir::FailureOr<mlir::TypedAttr> evaluateApplyLike(BROX::ParamOperatorAttr,
                                                     bool) override {
    report("no compile-time calls in this test");
    return mlir::failure();
  }
  mlir::FailureOr<mlir::TypedAttr>
  evaluateStringAddress(BROX::ParamOperatorAttr op) override {
    return evaluateStringAddressIn(*getInterpState(), op);
  }
  const BROX::CompilationOptions &getCompilationOptions() const override {
    static const BROX::CompilationOptions options(
        0, BROX::CompilationOptions::DebugInfoLevel::None, std::nullopt,
        Sanitizers::None, "x86_64-unknown-linux-gnu", "x86-64", "", "", 0,
        false, BROX::CompilationOptions::ErrorVerboseLevel::SimpleParams, 1024,
        BROX::CompilationOptions::DebugInfoLanguage::Zarn, "", {});
    return options;
  }
  /// Answers "get_env", so that expressions can report errors; a failure
  /// is the folder's null value.
  std::optional<mlir::TypedAttr> evaluateContextSpecific(
      BROX::ContextuallyEvaluatedAttrInterface attr) override {
    auto op = llvm::dyn_cast<BROX::ParamOperatorAttr>(attr);
    if (!op || op.getOpcode() != BROX::POC::get_env)
      return std::nullopt;
    mlir::FailureOr<mlir::TypedAttr> value = evaluateGetEnv(op);
    return mlir::succeeded(value) ? *value : mlir::TypedAttr();
  }

  using IREvaluatorContext::report;

  std::vector<std::string> errors;

private:
  mlir::ModuleOp module;
  std::deque<TestInstance> instances;
  llvm::StringMap<TestInstance *> instanceBySymbol;
};

} // namespace Q::Testing

#endif // UNITTESTS_BROX_ELABORATOR_EVALUATORTESTCONTEXT_H
