//===- TestEvaluatePass.cpp - Compile-time evaluation, for tests ----------===//
//
// Developer tooling: runs every `brox.func` and `brox.generator` marked with
// the unit attribute `test.evaluate` through the parametric interpreter and
// reports its results as a remark ("results: ...") or its error tree as
// diagnostics, so that the operations' compile-time hooks can be checked
// with -verify-diagnostics. Arguments come from `test.args = [...]` and are
// handed over unchecked, so that hooks can be fed values of the wrong kind;
// a generator's parameter values come from `test.params = [...]` and are
// checked against its inputs. With the option `concrete`, functions run
// through the bytecode interpreter instead, so that both interpreters can be
// held to the same results.
//
// The evaluator keeps one stack of parameter evaluators, one per evaluation
// scope, and finds callees through a symbol table of the module. Generators
// that operations call at compile time (applications, the iteration
// generators of loops) run in a nested evaluator that counts against the same
// depth limit; a run whose result still names an unbound parameter fails.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/TestPasses.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/Interp/IR/BytecodeInterpreter.h"
#include "Dialect/Interp/IR/FunctionIRBytecode.h"
#include "Dialect/Interp/IR/InterpreterCache.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"
#include "llvm/Support/raw_ostream.h"

#include <memory>
#include <string>
#include <vector>

using namespace mlir;

namespace Q::BROX::Testing {

namespace {

constexpr StringLiteral kEvaluateAttr = "test.evaluate";
constexpr StringLiteral kArgsAttr = "test.args";
constexpr StringLiteral kParamsAttr = "test.params";

/// The body of the function or generator `symbol` names, with the
/// generator that owns it (null for a function).
ErrorOr<std::pair<Region *, Operation *>>
findCallable(ModuleOp module, SymbolTableCollection &symbolTables,
             SymbolRefAttr symbol) {
  Operation *found = symbolTables.lookupSymbolIn(module, symbol);
  if (!found || !isa<FuncOp, GeneratorOp>(found) || found->getRegion(0).empty())
    return Error("no function body for '" +
                 symbol.getRootReference().getValue() + "'");
  return std::make_pair(&found->getRegion(0),
                        isa<GeneratorOp>(found) ? found : nullptr);
}

/// A parameter reference left in `value` once a run is over: the rebinding
/// found no binding for it.
ParamDeclRefAttr findUnboundParam(Attribute value) {
  ParamDeclRefAttr found;
  if (!value)
    return found;
  if ((found = dyn_cast<ParamDeclRefAttr>(value)))
    return found;
  value.walk([&](ParamDeclRefAttr ref) {
    if (!found)
      found = ref;
  });
  return found;
}

/// Translates each body once and keeps it for the run of the pass.
class TestBytecodeCache : public InterpreterCache {
public:
  explicit TestBytecodeCache(TargetInfoAttr target) : target(target) {}

  SmartVariant<ErrorTree, FunctionIRBytecode *>
  compileBytecode(Region &body) override {
    std::unique_ptr<FunctionIRBytecode> &slot = compiled[&body];
    if (slot)
      return slot.get();
    ErrorTreeOr<FunctionIRBytecode> bytecode =
        FunctionIRBytecode::compile(body, target);
    if (!bytecode) {
      compiled.erase(&body);
      return bytecode.takeError();
    }
    slot = std::make_unique<FunctionIRBytecode>(bytecode.takeValue());
    return slot.get();
  }

private:
  TargetInfoAttr target;
  llvm::DenseMap<Region *, std::unique_ptr<FunctionIRBytecode>> compiled;
};

/// The concrete evaluator of the tests: functions run as bytecode.
class TestConcreteEvaluator : public BytecodeInterpreter {
public:
  TestConcreteEvaluator(ModuleOp module, SymbolTableCollection &symbolTables,
                        TargetInfoAttr target, InterpreterCache &cache,
                        uint32_t maxDepth)
      : BytecodeInterpreter(module->getContext(), target, cache, maxDepth),
        module(module), symbolTables(symbolTables) {}

  ErrorOr<Region &> lookupFunctionBody(SymbolRefAttr symbol) override {
    ErrorOr<std::pair<Region *, Operation *>> found =
        findCallable(module, symbolTables, symbol);
    if (!found)
      return found.takeError();
    return *found->first;
  }

private:
  ModuleOp module;
  SymbolTableCollection &symbolTables;
};

/// The parametric evaluator of the tests: parameters are rebound by the
/// evaluator of the innermost evaluation scope.
class TestEvaluator : public ParametricIRInterpreter {
public:
  TestEvaluator(ModuleOp module, SymbolTableCollection &symbolTables,
                TargetInfoAttr target, uint32_t maxDepth,
                uint32_t outerDepth = 0)
      : ParametricIRInterpreter(maxDepth, module->getContext(), target,
                                outerDepth),
        module(module), symbolTables(symbolTables),
        context(module, symbolTables) {
    // The outermost scope binds nothing.
    pushScope(nullptr, {});
  }

  ErrorOr<Region &> lookupFunctionBody(SymbolRefAttr symbol) override {
    ErrorOr<std::pair<Region *, Operation *>> found = findBody(symbol);
    if (!found)
      return found.takeError();
    return *found->first;
  }
  /// Generators come with their op; functions are instances and come
  /// without.
  ErrorOr<std::pair<Region *, Operation *>>
  lookupParametricFunctionBody(SymbolRefAttr symbol) override {
    return findBody(symbol);
  }
  /// Functions and generators alike carry their signature as a
  /// function-type generator.
  ErrorOr<Type> lookupFuncTypeGenerator(SymbolRefAttr symbol) override {
    Operation *found = symbolTables.lookupSymbolIn(module, symbol);
    if (auto callable = dyn_cast_or_null<FuncInterface>(found))
      return Type(callable.getFuncTypeGenerator());
    return Error("no function or generator named '" +
                 symbol.getRootReference().getValue() +
                 "'; the callee must be defined in the module");
  }

  Type getReboundType(Type type) override {
    return isCurrOpParam ? getReboundTypeAlways(type) : type;
  }
  Type getReboundTypeAlways(Type type) override {
    if (!type)
      return type;
    Type rebound = currentEvaluator()->replace(type);
    return rebound ? rebound : type;
  }
  Attribute getReboundAttribute(Attribute attr) override {
    if (!isCurrOpParam || !attr)
      return attr;
    Attribute rebound = currentEvaluator()->replace(attr);
    return rebound ? rebound : attr;
  }
  TypedAttr getReboundAttribute(TypedAttr attr) override {
    if (!isCurrOpParam || !attr)
      return attr;
    TypedAttr rebound = currentEvaluator()->replace(attr);
    return rebound ? rebound : attr;
  }
  TypedAttr getFailableReboundAttribute(TypedAttr attr) override {
    if (!isCurrOpParam || !attr)
      return attr;
    return currentEvaluator()->replace(attr);
  }

  void setDeclBinding(Attribute decl, TypedAttr value,
                      bool overwrite) override {
    if (auto paramDecl = dyn_cast<ParamDeclAttr>(decl))
      currentEvaluator()->setDeclBinding(paramDecl, value, overwrite);
  }
  bool overwriteDeclBinding(Attribute decl, TypedAttr value) override {
    auto paramDecl = dyn_cast<ParamDeclAttr>(decl);
    return paramDecl &&
           currentEvaluator()->overwriteDeclBinding(paramDecl, value);
  }
  void setDeclBindings(
      const llvm::DenseMap<StringAttr, TypedAttr> &bindings) override {
    for (auto [name, value] : bindings)
      currentEvaluator()->setDeclBinding(name, value, /*overwrite=*/true);
  }
  void setDeclBindings(Operation *op, ArrayRef<TypedAttr> values) override {
    auto generator = dyn_cast_or_null<GeneratorOp>(op);
    if (!generator)
      return;
    for (auto [decl, value] : llvm::zip(generator.getInputParams(), values))
      currentEvaluator()->overwriteDeclBinding(decl, value);
  }

  ErrorTreeOr<TypedAttr> interpretGenerator(Attribute callee,
                                            ArrayRef<TypedAttr> params,
                                            ArrayRef<Attribute> args,
                                            Location loc) override {
    return runGenerator(callee, params, args, loc, /*withResultSlot=*/false);
  }
  ErrorTreeOr<TypedAttr>
  interpretGeneratorWithResultSlot(Attribute callee, ArrayRef<TypedAttr> params,
                                   ArrayRef<Attribute> args,
                                   Location loc) override {
    return runGenerator(callee, params, args, loc, /*withResultSlot=*/true);
  }

  // The evaluator keeps no memo of its own beyond the scopes' evaluators.
  void clearParameterCache() override {}
  void setRewritten(const RewrittenMap &) override {}

  void pushEvalFrame(Operation *op, Region *, ArrayRef<TypedAttr> values,
                     int) override {
    pushScope(op, values);
  }
  void popEvalFrame() override {
    // The outermost scope stays for the evaluator's life.
    if (scopes.size() > 1)
      scopes.pop_back();
  }
  void popEvalFrame(unsigned long count) override {
    if (count >= 1 && count <= scopes.size())
      scopes.resize(count - 1);
    if (scopes.empty())
      pushScope(nullptr, {});
  }

  void pushParamValues(ArrayRef<TypedAttr> values, bool newFrame,
                       Operation *) override {
    if (newFrame || paramValues.empty())
      paramValues.emplace_back();
    paramValues.back().append(values.begin(), values.end());
  }
  void appendParamValues(ArrayRef<TypedAttr> values, int,
                         Operation *) override {
    if (paramValues.empty())
      paramValues.emplace_back();
    paramValues.back().append(values.begin(), values.end());
  }
  void popParamValues(bool popFrame, Operation *, Operation *) override {
    if (popFrame && !paramValues.empty())
      paramValues.pop_back();
  }
  void dumpParams() override {
    for (auto [index, frame] : llvm::enumerate(paramValues)) {
      llvm::errs() << "parameter frame " << index << ":";
      for (TypedAttr value : frame)
        llvm::errs() << " " << value;
      llvm::errs() << "\n";
    }
  }

  ParameterEvaluator *currentEvaluator() override {
    return scopes.back().get();
  }
  StackFrame &currentFrame() override { return topFrame(); }
  unsigned long numParamEvals() override { return scopes.size(); }
  OpSideEffectMap &currOpSideEffectState() override {
    return topFrame().sideEffects;
  }
  /// Every operation is treated as parametric: all of them are rebound.
  const ParamOpSet *getParamOps(Operation *, std::string &) override {
    return nullptr;
  }
  void setIsCurrOpParam(Operation *) override { isCurrOpParam = true; }

  size_t getNumScopes() const { return scopes.size(); }
  size_t getNumParamFrames() const { return paramValues.size(); }

private:
  /// Runs the generator or function `callee` names in an evaluator of its
  /// own, nested below this one's frames: the callee sees only its own
  /// parameters, and this run's scopes and memory stay as they are.
  ErrorTreeOr<TypedAttr> runGenerator(Attribute callee,
                                      ArrayRef<TypedAttr> params,
                                      ArrayRef<Attribute> args, Location loc,
                                      bool withResultSlot) {
    auto symbol = dyn_cast_if_present<SymbolConstantAttr>(callee);
    if (!symbol)
      return ErrorTree(loc, Error("the callee of a compile-time generator "
                                  "call is not a symbol constant"));
    ErrorOr<std::pair<Region *, Operation *>> found =
        findBody(symbol.getSymbol());
    if (!found)
      return ErrorTree(loc, found.takeError());
    auto [body, op] = *found;
    StringRef name = symbol.getSymbol().getRootReference().getValue();
    size_t numParams =
        op ? cast<GeneratorOp>(op).getInputParams().size() : size_t(0);
    if (params.size() != numParams)
      return ErrorTree(loc, Error("'" + name + "' takes " +
                                  std::to_string(numParams) +
                                  " parameters but the call gives " +
                                  std::to_string(params.size())));

    TestEvaluator nested(module, symbolTables, getTargetInfo(), maxDepth,
                         outerDepth + frames.size());
    nested.pushParamValues(params, /*newFrame=*/true, nullptr);
    nested.pushEvalFrame(op, body, params, /*kind=*/0);
    ErrorTreeOr<TypedAttr> value =
        withResultSlot && body->front().getNumArguments() != args.size()
            ? runWithSlot(nested, *body, op, args)
            : runPlain(nested, *body, name, args, loc);
    if (!value)
      return value;
    if (ParamDeclRefAttr unbound = findUnboundParam(*value))
      return ErrorTree(loc, Error("the result of '" + name +
                                  "' still names the unbound parameter '" +
                                  unbound.getName().getValue() +
                                  "'; declare or bind it before the call "
                                  "returns"));
    return value;
  }

  /// A callee whose entry block takes no argument beyond those given
  /// returns its value directly: tests cannot write memory, so their
  /// iteration generators return the next value instead of storing it.
  static ErrorTreeOr<TypedAttr> runPlain(TestEvaluator &nested, Region &body,
                                         StringRef name,
                                         ArrayRef<Attribute> args,
                                         Location loc) {
    auto ran = nested.executeRegion(body, args);
    if (!ran)
      return ran.takeError();
    if (ran->size() != 1 || !isa<TypedAttr>(ran->front()))
      return ErrorTree(
          loc, Error("'" + name + "' must return exactly one typed value"));
    return cast<TypedAttr>(ran->front());
  }

  /// The slot is the entry block's last argument, typed as the callee's
  /// parameters bind it.
  static ErrorTreeOr<TypedAttr> runWithSlot(TestEvaluator &nested, Region &body,
                                            Operation *op,
                                            ArrayRef<Attribute> args) {
    Type slotPointerType =
        nested.getReboundType(body.front().getArguments().back().getType());
    auto pointer = dyn_cast<PointerType>(slotPointerType);
    if (!pointer)
      return ErrorTree(op ? op->getLoc() : body.getLoc(),
                       Error("result argument is not a pointer"));
    return nested.executeRegionWithResultSlot(
        body, args, nested.getReboundType(pointer.getElementType()),
        slotPointerType);
  }

  /// Opens a scope. A called function or generator sees only its own
  /// parameters, bound to `values`; any other scope (a branch, a loop body)
  /// sees the bindings around it, and what it binds goes with it.
  void pushScope(Operation *op, ArrayRef<TypedAttr> values) {
    std::unique_ptr<ParameterEvaluator> evaluator;
    if (!op || isa<FuncOp, GeneratorOp>(op) || scopes.empty()) {
      ArrayRef<ParamDeclAttr> decls;
      if (auto generator = dyn_cast_or_null<GeneratorOp>(op))
        decls = generator.getInputParams();
      evaluator = std::make_unique<ParameterEvaluator>(decls, values);
    } else {
      evaluator = std::make_unique<ParameterEvaluator>(*scopes.back());
    }
    evaluator->setContext(&context);
    scopes.push_back(std::move(evaluator));
  }

  ErrorOr<std::pair<Region *, Operation *>> findBody(SymbolRefAttr symbol) {
    return findCallable(module, symbolTables, symbol);
  }

  ModuleOp module;
  SymbolTableCollection &symbolTables;
  SymTabEvaluationContext context;
  // Owned one by one: interpreter frames keep pointers to them.
  std::vector<std::unique_ptr<ParameterEvaluator>> scopes;
  std::vector<SmallVector<TypedAttr, 4>> paramValues;
};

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
      TestBytecodeCache cache(target);
      TestConcreteEvaluator evaluator(module, symbolTables, target, cache,
                                      maxDepth);
      return report(op, evaluator.executeRegion(body, *args));
    }
    TestEvaluator evaluator(module, symbolTables, target, maxDepth);
    // What a caller opens for the callee; the callee's return closes it.
    evaluator.pushParamValues(paramValues, /*newFrame=*/true, nullptr);
    evaluator.pushEvalFrame(op, &body, paramValues, /*kind=*/0);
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
