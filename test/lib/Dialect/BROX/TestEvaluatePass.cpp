//===- TestEvaluatePass.cpp - Compile-time evaluation, for tests ----------===//
//
// Developer tooling: runs every `brox.func` and `brox.generator` marked with
// the unit attribute `test.evaluate` through the module's parametric
// evaluator and reports its results as a remark ("results: ...") or its error
// tree as diagnostics, so that the operations' compile-time hooks can be
// checked with -verify-diagnostics. Arguments come from `test.args = [...]`
// and are handed over unchecked, so that hooks can be fed values of the wrong
// kind; a generator's parameter values come from `test.params = [...]` and
// are checked against its inputs. With the option `concrete`, functions run
// through the bytecode interpreter instead, so that both interpreters can be
// held to the same results.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/TestPasses.h"

#include "BROX/Evaluation/ModuleBytecodeCache.h"
#include "BROX/Evaluation/ModuleConcreteEvaluator.h"
#include "BROX/Evaluation/ModuleEvaluator.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>
#include <string>

using namespace mlir;

namespace Q::BROX::Testing {

namespace {

constexpr StringLiteral kEvaluateAttr = "test.evaluate";
constexpr StringLiteral kArgsAttr = "test.args";
constexpr StringLiteral kParamsAttr = "test.params";

/// The typed values of the array attribute `name` on `op`; empty when the
/// attribute is absent, an error when it is malformed.
FailureOr<SmallVector<Attribute, 6>> readValues(Operation *op, StringRef name,
                                                bool typed) {
  Attribute attr = op->getAttr(name);
  if (!attr)
    return SmallVector<Attribute, 6>();
  auto array = dyn_cast<ArrayAttr>(attr);
  if (!array)
    return op->emitError("'") << name << "' must be an array of values";
  for (Attribute value : array)
    if (typed && !isa<TypedAttr>(value))
      return op->emitError("'")
             << name << "' must hold typed values; " << value << " has no type";
  return SmallVector<Attribute, 6>(array.getValue());
}

struct TestEvaluatePass
    : PassWrapper<TestEvaluatePass, OperationPass<ModuleOp>> {
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestEvaluatePass)

  TestEvaluatePass() = default;
  TestEvaluatePass(const TestEvaluatePass &other) : PassWrapper(other) {}

  void getDependentDialects(DialectRegistry &registry) const override {
    registry.insert<BROXDialect>();
  }
  StringRef getArgument() const final { return "brox-test-evaluate"; }
  StringRef getDescription() const final {
    return "Run marked functions and generators at compile time and report "
           "their results";
  }

  void runOnOperation() override {
    ModuleOp module = getOperation();
    auto target = dyn_cast_or_null<TargetInfoAttr>(
        parseAttribute(targetText, module->getContext()));
    if (!target) {
      module->emitError("'target' is not a target attribute: '")
          << targetText << "'";
      return signalPassFailure();
    }
    SymbolTableCollection symbolTables;
    bool ok = true;
    module->walk([&](Operation *op) {
      if (!op->hasAttr(kEvaluateAttr))
        return;
      ok &= succeeded(evaluate(module, op, symbolTables, target));
    });
    if (!ok)
      signalPassFailure();
  }

  LogicalResult evaluate(ModuleOp module, Operation *op,
                         SymbolTableCollection &symbolTables,
                         TargetInfoAttr target) {
    if (!isa<UnitAttr>(op->getAttr(kEvaluateAttr)))
      return op->emitError("'")
             << kEvaluateAttr << "' must be a unit attribute";
    auto generator = dyn_cast<GeneratorOp>(op);
    if (!generator && !isa<FuncOp>(op))
      return op->emitError("'")
             << kEvaluateAttr
             << "' marks only 'brox.func' and 'brox.generator' ops";
    if (op->getParentOp() != module.getOperation())
      return op->emitError("only functions at the top of the module are "
                           "evaluated");
    Region &body = op->getRegion(0);
    if (body.empty())
      return op->emitError("cannot evaluate a function without a body");

    FailureOr<SmallVector<Attribute, 6>> args =
        readValues(op, kArgsAttr, /*typed=*/false);
    FailureOr<SmallVector<Attribute, 6>> params =
        readValues(op, kParamsAttr, /*typed=*/true);
    if (failed(args) || failed(params))
      return failure();
    if (args->size() != body.getNumArguments())
      return op->emitError("the function takes ")
             << body.getNumArguments() << " arguments but '" << kArgsAttr
             << "' gives " << args->size();
    SmallVector<TypedAttr, 6> paramValues;
    for (Attribute value : *params)
      paramValues.push_back(cast<TypedAttr>(value));
    size_t numParams = generator ? generator.getInputParams().size() : 0;
    if (paramValues.size() != numParams)
      return op->emitError("the function takes ")
             << numParams << " parameters but '" << kParamsAttr << "' gives "
             << paramValues.size();

    // Parameter values are checked against the generator's inputs as a
    // caller's would be.
    if (generator && !paramValues.empty()) {
      SymTabEvaluationContext checkContext(module, symbolTables);
      std::optional<PartiallySpecializedInputParams> checked =
          PartiallySpecializedInputParams::from(
              generator.getFuncTypeGenerator().getInputParamTypes(),
              paramValues, &checkContext, [&] { return op->emitError(); },
              llvm::BitVector());
      if (!checked)
        return failure();
    }

    if (concrete && !generator) {
      ModuleBytecodeCache cache(target);
      ModuleConcreteEvaluator evaluator(module, symbolTables, target, cache,
                                        maxDepth);
      return report(op, evaluator.executeRegion(body, *args));
    }
    ModuleEvaluator evaluator(module, symbolTables, target, maxDepth);
    evaluator.openCallScopes(op, paramValues);
    auto ran = evaluator.executeRegion(body, *args);
    // Every scope the run opened must be closed again.
    if (ran &&
        (evaluator.getNumScopes() != 1 || evaluator.getNumParamFrames() != 0))
      return op->emitError("the evaluation left ")
             << evaluator.getNumScopes() - 1 << " evaluation scopes and "
             << evaluator.getNumParamFrames() << " parameter frames open";
    if (ran)
      for (auto [index, value] : llvm::enumerate(*ran))
        if (ParamDeclRefAttr unbound = findUnboundParam(value))
          return op->emitError("result ")
                 << index << " still names the unbound parameter '"
                 << unbound.getName().getValue()
                 << "'; declare or bind it before the run ends";
    return report(op, std::move(ran));
  }

  /// The results as a remark at `op`, or the error trace as diagnostics.
  static LogicalResult report(Operation *op,
                              ErrorTreeOr<SmallVector<Attribute, 6>> ran) {
    if (!ran) {
      ran.takeError()
          .emit([](Location loc) { return emitError(loc); }, "called from here",
                /*includePrelude=*/true)
          .report();
      return failure();
    }
    std::string text;
    llvm::raw_string_ostream os(text);
    llvm::interleaveComma(*ran, os);
    op->emitRemark("results: ") << text;
    return success();
  }

  Option<std::string> targetText{
      *this, "target",
      llvm::cl::desc("The target the evaluation assumes, as a '#Q.target' "
                     "attribute"),
      llvm::cl::init("#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch "
                     "= \"\", data_layout = \"e-m:e-i64:64\">")};
  Option<bool> concrete{
      *this, "concrete",
      llvm::cl::desc("Run functions through the bytecode interpreter; "
                     "generators always run parametrically"),
      llvm::cl::init(false)};
  Option<unsigned> maxDepth{
      *this, "max-depth",
      llvm::cl::desc("How deep compile-time calls may nest"),
      llvm::cl::init(100)};
};

} // namespace

void registerTestEvaluatePass() { PassRegistration<TestEvaluatePass>(); }

} // namespace Q::BROX::Testing
