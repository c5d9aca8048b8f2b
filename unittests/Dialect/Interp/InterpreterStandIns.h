//===- InterpreterStandIns.h - Operations and evaluators for interpreter tests
//-*- C++ -*-===//
//
// Until the system's own operations carry interpreter hooks, the tests run
// upstream IR: hooks attached from outside to func.call, func.return, scf.if,
// scf.while, scf.condition and scf.yield; arith runs through its folders. A
// stub cache translates func.func bodies once, and two evaluators look
// func.func callees up in the module and answer the parameter hooks
// trivially while counting the evaluation scopes and parameter-value frames
// they hold. Modules whose callees are `brox.func` and `brox.generator` run
// through the module evaluators of BROXEvaluation instead, a library above
// this layer.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_INTERPRETER_INTERPRETERSTANDINS_H
#define UNITTESTS_BROX_INTERPRETER_INTERPRETERSTANDINS_H

#include "Dialect/Interp/IR/BytecodeControlOpInterface.h"
#include "Dialect/Interp/IR/BytecodeInterpreter.h"
#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"
#include "Dialect/Interp/IR/FunctionIRBytecode.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/InterpreterCache.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"

#include "TestUtils/DialectTestFixture.h"

#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/AsmParser/AsmParser.h"

#include "mlir/Dialect/Arith/IR/Arith.h"
#include "mlir/Dialect/ControlFlow/IR/ControlFlow.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/Dialect/SCF/IR/SCF.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace Q::Testing {

/// The hooks of one stand-in operation, for both interpreters. `Run` is
/// written once against the common base of the two states.
template <ErrorTreeOrSuccess (*Run)(
    mlir::Operation *, llvm::ArrayRef<mlir::Attribute>, InterpreterState &)>
OpBytecodeGenerator makeGenerator() {
  // `Run` is a template argument, so neither lambda captures anything. The parametric one passes
  // its state as the base type, and a `Run` that cares which interpreter called it must find out
  // by itself, as runCall does.
  OpBytecodeGenerator generator;
  generator.interpret = [](mlir::Operation *op,
                           llvm::ArrayRef<mlir::Attribute> operands,
                           const void *, InterpreterState &state) {
    return Run(op, operands, state);
  };
  generator.parametric_interpret =
      [](mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> operands,
         const void *, ParametricInterpreterState &state) {
        return Run(op, operands, state);
      };
  return generator;
}

// A null attribute and a non-integer one both end in the error, so callers need not check first.
// Whatever has a bit set counts as true, so an i1 true reads the same whether its value is seen as
// 1 or as -1.
inline ErrorOr<bool> getCondition(mlir::Attribute value) {
  auto condition = llvm::dyn_cast_or_null<mlir::IntegerAttr>(value);
  if (!condition)
    return Error("condition is not a constant integer");
  return !condition.getValue().isZero();
}

/// The parameter values a stand-in call passes its callee: those of its
/// `param_values` array, which a concrete call ignores.
inline llvm::SmallVector<mlir::TypedAttr> getParamValues(mlir::Operation *op) {
  // Without a `param_values` array the list stays empty, which StandInControl takes to mean a call
  // with no parameter values. An element without a type fails the cast instead of being skipped.
  llvm::SmallVector<mlir::TypedAttr> values;
  if (auto list = op->getAttrOfType<mlir::ArrayAttr>("param_values"))
    for (mlir::Attribute value : list)
      values.push_back(llvm::cast<mlir::TypedAttr>(value));
  return values;
}

// One hook serves both interpreters. It only starts the call: the callee's operations run after
// the hook has returned, and a later func.return brings the results back.
inline ErrorTreeOrSuccess runCall(mlir::Operation *op,
                                  llvm::ArrayRef<mlir::Attribute> operands,
                                  InterpreterState &state) {
  auto call = llvm::cast<mlir::func::CallOp>(op);
  // The pointer form of the cast gives null for a concrete state, and that null picks the path
  // below. With a reference it would throw instead.
  auto *parametric = dynamic_cast<ParametricInterpreterState *>(&state);
  // A concrete call calls its one callee, found as the state finds it.
  if (!parametric)
    return state.callFunctionFrom(op, call.getCalleeAttr(), operands);
  // The lookup comes before a scope is opened, so a missing body can return at once with nothing
  // to close.
  auto found = parametric->lookupParametricFunctionBody(call.getCalleeAttr());
  if (!found)
    return ErrorTree(op->getLoc(), found.takeError());
  mlir::Region &body = *found->first;
  // The owner is taken from the region itself, because the second member of the pair found may be
  // null, as it is in TestParametricEvaluator.
  mlir::Operation *owner = body.getParentOp();
  // A parametric call opens the callee's scopes first and binds its
  // declarations once control is in its body; the return closes the
  // scopes, a refused call closes them here.
  llvm::SmallVector<mlir::TypedAttr> values = getParamValues(op);
  // For the call in @bound_twice, with values 7 and 8, TestParametricEvaluator logs "values 2 new"
  // and then a scope with 2 values and tag 7. The order shows in that log, so a change here
  // changes the event text. `values` lives only as long as this hook, and so do the array
  // references handed out.
  parametric->pushParamValues(values, true, nullptr);
  parametric->pushEvalFrame(owner, &body, values, 7);
  ErrorTreeOrSuccess called = state.callFunctionBody(body, operands);
  // A refused call reaches no func.return, so the scope and the value frame opened above are
  // closed here in reverse order. Leaving either open would keep the evaluator's counts one too
  // high after the run.
  if (!called) {
    parametric->popEvalFrame();
    parametric->popParamValues(true, nullptr, nullptr);
    return called;
  }
  // This runs only for an accepted call; on the refused path the declarations are never bound.
  parametric->setDeclBindings(owner, values);
  return called;
}

inline ErrorTreeOrSuccess runReturn(mlir::Operation *,
                                    llvm::ArrayRef<mlir::Attribute> operands,
                                    InterpreterState &state) {
  // The operands arrive as evaluated attributes, so they can be handed on as the call's results in
  // their order. For @swap with 1 and 2 that is 2, 1.
  state.returnFromFunction(operands);
  return SuccessType();
}

inline ErrorTreeOrSuccess runIf(mlir::Operation *op,
                                llvm::ArrayRef<mlir::Attribute> operands,
                                InterpreterState &state) {
  auto ifOp = llvm::cast<mlir::scf::IfOp>(op);
  // The condition is the one operand an scf.if has, so index 0 exists whenever the operation is
  // valid.
  ErrorOr<bool> condition = getCondition(operands[0]);
  if (!condition)
    return ErrorTree(op->getLoc(), condition.takeError());
  mlir::Region &region =
      *condition ? ifOp.getThenRegion() : ifOp.getElseRegion();
  // An scf.if written without an else has an empty else region, which has no block to enter.
  // Control then goes to the operation itself with no results, which fits because an scf.if with
  // results must have an else. @clamp_negative with 9 takes this path: 9 < 0 is false, the body is
  // skipped and maxsi gives 9.
  if (region.empty())
    state.transferControlFlowTo(op, {});
  else
    state.transferControlFlowTo(region, {});
  return SuccessType();
}

inline ErrorTreeOrSuccess runWhile(mlir::Operation *op,
                                   llvm::ArrayRef<mlir::Attribute> operands,
                                   InterpreterState &state) {
  // Only entry to the loop comes through here: the initial operands become the arguments of the
  // "before" region. From then on runCondition and runYield pass control back and forth. In
  // @sum_to the first arguments are %i = 1 and %acc = 0.
  state.transferControlFlowTo(llvm::cast<mlir::scf::WhileOp>(op).getBefore(),
                              operands);
  return SuccessType();
}

inline ErrorTreeOrSuccess runCondition(mlir::Operation *op,
                                       llvm::ArrayRef<mlir::Attribute> operands,
                                       InterpreterState &state) {
  // scf.condition is only valid directly inside scf.while, so the cast of its parent holds for
  // verified IR.
  auto whileOp = llvm::cast<mlir::scf::WhileOp>(op->getParentOp());
  ErrorOr<bool> condition = getCondition(operands[0]);
  if (!condition)
    return ErrorTree(op->getLoc(), condition.takeError());
  // Operand 0 is the condition and is dropped; the others go to the loop body when it is true, or
  // become the loop's results when it is false. In @sum_to with n = 0, 1 <= 0 is false at once, so
  // the results are (1, 0) and the function returns the second, 0.
  if (*condition)
    state.transferControlFlowTo(whileOp.getAfter(), operands.drop_front());
  else
    state.transferControlFlowTo(whileOp, operands.drop_front());
  return SuccessType();
}

inline ErrorTreeOrSuccess runYield(mlir::Operation *op,
                                   llvm::ArrayRef<mlir::Attribute> operands,
                                   InterpreterState &state) {
  mlir::Operation *parent = op->getParentOp();
  // A yield in the body of scf.while starts the next round with its operands as the new "before"
  // arguments, while a yield under another parent finishes that parent with its operands as
  // results. In @sum_to a round that starts with (1, 0) yields (2, 1).
  if (auto whileOp = llvm::dyn_cast<mlir::scf::WhileOp>(parent))
    state.transferControlFlowTo(whileOp.getBefore(), operands);
  else
    state.transferControlFlowTo(parent, operands);
  return SuccessType();
}

template <typename OpT, ErrorTreeOrSuccess (*Run)(
                            mlir::Operation *, llvm::ArrayRef<mlir::Attribute>,
                            InterpreterState &)>
struct StandInModel
    : BytecodeInterpreterOpInterface::ExternalModel<StandInModel<OpT, Run>,
                                                    OpT> {
  // The hooks depend only on the template arguments, so the operation is not looked at and
  // different operations of one type get the same pair.
  OpBytecodeGenerator getBytecodeGenerator(mlir::Operation *) const {
    return makeGenerator<Run>();
  }
};

inline ErrorTreeOrSuccess runLoad(mlir::Operation *op,
                                  llvm::ArrayRef<mlir::Attribute> operands,
                                  InterpreterState &state) {
  // The type of the loaded result tells the state how to read the bytes, since an LLVM pointer
  // does not carry the type it points to.
  ErrorOr<mlir::TypedAttr> value =
      state.readAttributeFromPointer(operands[0], op->getResult(0).getType());
  if (!value)
    return ErrorTree(op->getLoc(), value.takeError());
  // The single entry matches the one result of llvm.load. Later uses of that result depend on it
  // being mapped here.
  state.mapResults({*value});
  return SuccessType();
}

inline ErrorTreeOrSuccess runStore(mlir::Operation *op,
                                   llvm::ArrayRef<mlir::Attribute> operands,
                                   InterpreterState &state) {
  // llvm.store takes the value first and the pointer second. Both are checked before memory is
  // touched, so a refused operand leaves memory as it was.
  auto pointer = llvm::dyn_cast<PointerAttr>(operands[1]);
  auto value = llvm::dyn_cast<mlir::TypedAttr>(operands[0]);
  if (!pointer || !value)
    return ErrorTree(op->getLoc(), Error("store needs a value and a pointer"));
  if (auto written = state.writeAttributeToMemory(pointer.getAddr(), value);
      !written)
    return ErrorTree(op->getLoc(), written.takeError());
  return SuccessType();
}

/// What the stand-in hooks of calls, returns, ifs and the yields of ifs do,
/// for the interpreters to do themselves. Only the call's parametric hook
/// does more: it opens the callee's scopes, as compile-time calls do, with
/// the call's parameter values.
template <typename OpT>
struct StandInControl
    : BytecodeControlOpInterface::ExternalModel<StandInControl<OpT>, OpT> {
  BytecodeControl getBytecodeControl(mlir::Operation *op) const {
    using Kind = BytecodeControl::Kind;
    // The operation type picks the control while compiling; only a yield needs a look at its
    // parent while running. The fields not set for a type keep the values BytecodeControl starts
    // with.
    BytecodeControl control;
    if constexpr (std::is_same_v<OpT, mlir::func::CallOp>) {
      control.kind = Kind::DirectCall;
      // A null symbol is the answer for a call that has parameter values. In @mixed_fib the first
      // recursive call carries [1] and gives null, while the second carries none and gives
      // @mixed_fib.
      control.unboundCallee = [](mlir::Operation *call) {
        return getParamValues(call).empty()
                   ? mlir::SymbolRefAttr(
                         llvm::cast<mlir::func::CallOp>(call).getCalleeAttr())
                   : mlir::SymbolRefAttr();
      };
      // This is the tag runCall hands to pushEvalFrame. The two must stay equal, or the scopes
      // logged under the interpreter's own control would differ from those of the hooks.
      control.scopeTag = 7;
    } else if constexpr (std::is_same_v<OpT, mlir::func::ReturnOp>) {
      control.kind = Kind::Return;
    } else if constexpr (std::is_same_v<OpT, mlir::scf::IfOp>) {
      control.kind = Kind::Branch;
      // The same truth rule as getCondition, with an empty optional in place of its error. If the
      // two drifted apart, the two ways of running an scf.if could take different branches.
      control.condition = [](mlir::Attribute value) -> std::optional<bool> {
        auto condition = llvm::dyn_cast_or_null<mlir::IntegerAttr>(value);
        if (!condition)
          return std::nullopt;
        return !condition.getValue().isZero();
      };
    } else if (llvm::isa<mlir::scf::IfOp>(op->getParentOp())) {
      // Reached for yields only, and only for those directly under an scf.if. A yield in an
      // scf.while keeps the default kind, because it has to go back to the "before" region and not
      // out to its parent.
      control.kind = Kind::YieldToParent;
    }
    control.sameWhenParametric = !std::is_same_v<OpT, mlir::func::CallOp>;
    return control;
  }
};

// The operations must already be registered in `context`, so the dialects have to be loaded before
// this is called. It adds to the hooks of StandInModel and replaces none of them; scf.while and
// scf.condition get no control here.
inline void attachStandInControl(mlir::MLIRContext &context) {
  mlir::func::CallOp::attachInterface<StandInControl<mlir::func::CallOp>>(
      context);
  mlir::func::ReturnOp::attachInterface<StandInControl<mlir::func::ReturnOp>>(
      context);
  mlir::scf::IfOp::attachInterface<StandInControl<mlir::scf::IfOp>>(context);
  mlir::scf::YieldOp::attachInterface<StandInControl<mlir::scf::YieldOp>>(
      context);
}

/// The system's dialects, scf and arith, with the stand-in hooks attached.
inline mlir::DialectRegistry getStandInRegistry() {
  // The hooks are attached through extensions, which run when their dialect is loaded into a
  // context. The registry can therefore be built before a context exists, and one that never loads
  // a dialect never gets that dialect's hooks.
  mlir::DialectRegistry registry = getSystemDialects();
  registry.insert<mlir::arith::ArithDialect, mlir::cf::ControlFlowDialect,
                  mlir::scf::SCFDialect>();
  // The unary plus turns the capture-free lambda into a plain function pointer, from which
  // addExtension deduces the dialect it has to wait for.
  registry.addExtension(
      +[](mlir::MLIRContext *context, mlir::func::FuncDialect *) {
        mlir::func::CallOp::attachInterface<
            StandInModel<mlir::func::CallOp, runCall>>(*context);
        mlir::func::ReturnOp::attachInterface<
            StandInModel<mlir::func::ReturnOp, runReturn>>(*context);
      });
  registry.addExtension(
      +[](mlir::MLIRContext *context, mlir::LLVM::LLVMDialect *) {
        mlir::LLVM::LoadOp::attachInterface<
            StandInModel<mlir::LLVM::LoadOp, runLoad>>(*context);
        mlir::LLVM::StoreOp::attachInterface<
            StandInModel<mlir::LLVM::StoreOp, runStore>>(*context);
      });
  registry.addExtension(
      +[](mlir::MLIRContext *context, mlir::scf::SCFDialect *) {
        mlir::scf::IfOp::attachInterface<StandInModel<mlir::scf::IfOp, runIf>>(
            *context);
        mlir::scf::WhileOp::attachInterface<
            StandInModel<mlir::scf::WhileOp, runWhile>>(*context);
        mlir::scf::ConditionOp::attachInterface<
            StandInModel<mlir::scf::ConditionOp, runCondition>>(*context);
        mlir::scf::YieldOp::attachInterface<
            StandInModel<mlir::scf::YieldOp, runYield>>(*context);
      });
  return registry;
}

/// Translates each function body once and keeps it for the cache's life.
class StubBytecodeCache : public BROX::InterpreterCache {
public:
  explicit StubBytecodeCache(TargetInfoAttr target = {}) : target(target) {}

  SmartVariant<ErrorTree, FunctionIRBytecode *>
  compileBytecode(mlir::Region &body) override {
    // The key is the address of the region, not its content: two bodies with the same text are
    // translated separately, and a body changed after its first translation still gets the old
    // bytecode.
    auto found = compiled.find(&body);
    if (found != compiled.end())
      return found->second.get();
    // Counted before the outcome is known, so failures are included. A failure is not stored
    // either: asking again for the same body translates it again and adds one more.
    ++numTranslations;
    ErrorTreeOr<FunctionIRBytecode> bytecode =
        FunctionIRBytecode::compile(body, target);
    if (!bytecode)
      return bytecode.takeError();
    // The bytecode is put on the heap so that its address survives when the map grows and moves
    // its entries. The raw pointer is taken before the move, which leaves `owned` empty, and stays
    // valid as long as the cache.
    auto owned = std::make_unique<FunctionIRBytecode>(bytecode.takeValue());
    FunctionIRBytecode *result = owned.get();
    compiled[&body] = std::move(owned);
    return result;
  }

  // Goes up only when a body is not found in the map. Two successful requests for one body leave
  // it at 1.
  unsigned numTranslations = 0;

private:
  TargetInfoAttr target;
  llvm::DenseMap<mlir::Region *, std::unique_ptr<FunctionIRBytecode>> compiled;
};

/// The body of the func.func `symbol` names in `module`.
inline ErrorOr<mlir::Region &> lookupFuncBody(mlir::ModuleOp module,
                                              mlir::SymbolRefAttr symbol) {
  // The lookup gives null for an unknown symbol, and the cast also gives null for a symbol that is
  // not a func.func, so both join the external function in one error.
  auto func = llvm::dyn_cast_or_null<mlir::func::FuncOp>(
      mlir::SymbolTable::lookupSymbolIn(module, symbol));
  // A declaration such as @external has an empty region, and there is nothing in it to run. The
  // message names only the root of the symbol, which for a flat reference is the whole name.
  if (!func || func.isExternal())
    return Error("no function body for '" +
                 symbol.getRootReference().getValue() + "'");
  return func.getBody();
}

/// A concrete evaluator over a module.
class TestBytecodeEvaluator : public BytecodeInterpreter {
public:
  TestBytecodeEvaluator(mlir::ModuleOp module, TargetInfoAttr target,
                        StubBytecodeCache &cache,
                        uint32_t maxDepth = kDefaultMaxDepth)
      : BytecodeInterpreter(module->getContext(), target, cache, maxDepth),
        module(module) {}

  ErrorOr<mlir::Region &>
  lookupFunctionBody(mlir::SymbolRefAttr symbol) override {
    return lookupFuncBody(module, symbol);
  }

private:
  // A ModuleOp is a handle and does not own the operation, so the parsed module must outlive the
  // evaluator.
  mlir::ModuleOp module;
};

/// A parametric evaluator whose parameter hooks change nothing. It counts
/// evaluation scopes and parameter-value frames, so that tests can see that
/// every run leaves them as it found them.
class TestParametricEvaluator : public ParametricIRInterpreter {
public:
  TestParametricEvaluator(mlir::ModuleOp module, TargetInfoAttr target,
                          uint32_t maxDepth, uint32_t outerDepth = 0)
      : ParametricIRInterpreter(maxDepth, module->getContext(), target,
                                outerDepth),
        module(module) {}

  ErrorOr<mlir::Region &>
  lookupFunctionBody(mlir::SymbolRefAttr symbol) override {
    return lookupFuncBody(module, symbol);
  }
  ErrorOr<std::pair<mlir::Region *, mlir::Operation *>>
  lookupParametricFunctionBody(mlir::SymbolRefAttr symbol) override {
    // Only lookups through this entry point are counted, and failed ones are among them;
    // lookupFunctionBody leaves the counter alone.
    ++numLookups;
    ErrorOr<mlir::Region &> body = lookupFuncBody(module, symbol);
    if (!body)
      return body.takeError();
    // The region stays owned by its function, so the pair holds a plain pointer to it. The second
    // member is null, and callers must not rely on it.
    return std::make_pair(&*body, static_cast<mlir::Operation *>(nullptr));
  }
  ErrorOr<mlir::Type> lookupFuncTypeGenerator(mlir::SymbolRefAttr) override {
    return Error("no function-type generators here");
  }
  // The rebinding hooks here hand back what they were given. A parameter value therefore never
  // finds its way into a type or attribute through them, and @bound_twice gives 10 for 5 whatever
  // its param_values are.
  mlir::Type getReboundType(mlir::Type type) override { return type; }
  mlir::Type getReboundTypeAlways(mlir::Type type) override { return type; }
  mlir::Attribute getReboundAttribute(mlir::Attribute attr) override {
    return attr;
  }
  mlir::TypedAttr getReboundAttribute(mlir::TypedAttr attr) override {
    return attr;
  }
  mlir::TypedAttr getFailableReboundAttribute(mlir::TypedAttr attr) override {
    return attr;
  }
  void setDeclBinding(mlir::Attribute, mlir::TypedAttr, bool) override {}
  // The setters drop what they are given, so there is never a binding to overwrite.
  bool overwriteDeclBinding(mlir::Attribute, mlir::TypedAttr) override {
    return false;
  }
  ErrorTreeOr<mlir::TypedAttr>
  interpretGenerator(mlir::Attribute, llvm::ArrayRef<mlir::TypedAttr>,
                     llvm::ArrayRef<mlir::Attribute>,
                     mlir::Location loc) override {
    return ErrorTree(loc, Error("no generators here"));
  }
  ErrorTreeOr<mlir::TypedAttr> interpretGeneratorWithResultSlot(
      mlir::Attribute, llvm::ArrayRef<mlir::TypedAttr>,
      llvm::ArrayRef<mlir::Attribute>, mlir::Location loc) override {
    return ErrorTree(loc, Error("no generators here"));
  }
  void setDeclBindings(
      const llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> &) override {}
  void setDeclBindings(mlir::Operation *op,
                       llvm::ArrayRef<mlir::TypedAttr> values) override {
    // Only the number of values is recorded, not the values. The overload taking a map leaves no
    // event at all.
    log() << "bind " << name(op) << " " << values.size() << "; ";
  }
  void clearParameterCache() override {}
  void pushEvalFrame(mlir::Operation *op, mlir::Region *,
                     llvm::ArrayRef<mlir::TypedAttr> values, int tag) override {
    ++evalScopes;
    log() << "scope " << name(op) << " " << values.size() << " " << tag << "; ";
  }
  void popEvalFrame() override {
    // The scope counted from the start must stay, so at least two have to be open. A failed ASSERT
    // returns from the function, which keeps the count from dropping below 1 and also leaves out
    // the log entry.
    ASSERT_GT(evalScopes, 1u);
    --evalScopes;
    log() << "close; ";
  }
  void popEvalFrame(unsigned long count) override {
    ASSERT_GE(count, 1u);
    ASSERT_LE(count, evalScopes);
    // Closes scope number `count` and those above it. With 4 open, a count of 3 leaves 2. A count
    // of 1 is accepted and leaves 0, unlike the overload without an argument, which stops at the
    // outermost scope.
    evalScopes = count - 1;
    log() << "close to " << count << "; ";
  }
  void pushParamValues(llvm::ArrayRef<mlir::TypedAttr> values, bool newFrame,
                       mlir::Operation *) override {
    // Without `newFrame` the values are logged but no frame is counted, so the matching
    // popParamValues must be called with `popFrame` false for the count to balance.
    if (newFrame)
      ++paramFrames;
    log() << "values " << values.size() << (newFrame ? " new" : "") << "; ";
  }
  void appendParamValues(llvm::ArrayRef<mlir::TypedAttr>, int,
                         mlir::Operation *) override {}
  void popParamValues(bool popFrame, mlir::Operation *,
                      mlir::Operation *) override {
    if (popFrame) {
      // Frames start at 0, not at 1 like the scopes, so one open frame is enough here. The early
      // return on failure keeps the unsigned count from wrapping around.
      ASSERT_GT(paramFrames, 0u);
      --paramFrames;
    }
    log() << "drop values; ";
  }
  void dumpParams() override {}
  BROX::ParameterEvaluator *currentEvaluator() override { return nullptr; }
  StackFrame &currentFrame() override { return topFrame(); }
  // Uses the numbering of popEvalFrame(count): if this gave 1 before two more scopes were opened,
  // popEvalFrame(2) brings it back to 1.
  unsigned long numParamEvals() override { return evalScopes; }
  void setRewritten(const RewrittenMap &) override {}
  OpSideEffectMap &currOpSideEffectState() override {
    // Side effects are kept in the frame on top, so the map returned changes when a call or return
    // changes that frame. There must be a running frame.
    return topFrame().sideEffects;
  }
  const ParamOpSet *getParamOps(mlir::Operation *function,
                                std::string &) override {
    // The event marks the moment the set was asked for. The answer is null for each function, and
    // the string argument is left as it came.
    log() << "frame " << name(function) << "; ";
    return nullptr;
  }
  void setIsCurrOpParam(mlir::Operation *) override { isCurrOpParam = true; }

  /// What a caller does before a compile-time call: one scope and one
  /// parameter-value frame for the callee, which its return closes.
  void openCallScopes() {
    // The same order and tag as in runCall, but without values. On a fresh evaluator this gives 2
    // scopes and 1 frame, and a balanced run ends at 1 and 0 again. The null operation is logged
    // as "none".
    pushParamValues({}, true, nullptr);
    pushEvalFrame(nullptr, nullptr, {}, 7);
  }

  /// The evaluator's own outermost scope counts as one.
  unsigned long evalScopes = 1;
  unsigned long paramFrames = 0;
  unsigned numLookups = 0;
  /// With `logging` set, the scopes, parameter values and frames the run
  /// asked for, in order.
  bool logging = false;
  // Must be declared before `eventStream`: members are initialized in the order of their
  // declaration, and the stream is bound to this string.
  std::string events;

private:
  // With logging off the text goes to a stream that discards it, so callers need no check of their
  // own. Their arguments are still evaluated, including name().
  llvm::raw_ostream &log() { return logging ? eventStream : llvm::nulls(); }
  static llvm::StringRef name(mlir::Operation *op) {
    return op ? getFunctionTraceName(op) : llvm::StringRef("none");
  }

  mlir::ModuleOp module;
  llvm::raw_string_ostream eventStream{events};
};

/// The messages of an error tree from the root down its first children.
inline std::vector<std::string> traceMessages(const ErrorTree &tree) {
  // The root is taken in before its children are looked at, so the list is never empty. Siblings
  // after the first child are left out; describe() prints those too.
  std::vector<std::string> messages;
  for (const ErrorTree *node = &tree; node;
       node = node->getChildren().empty() ? nullptr
                                          : &node->getChildren().front())
    messages.push_back(node->getMessage().str());
  return messages;
}

/// A run's values, or its whole report with every location.
inline std::string
describe(const ErrorTreeOr<llvm::SmallVector<mlir::Attribute, 6>> &ran) {
  std::string text;
  llvm::raw_string_ostream os(text);
  // A run that succeeds without results gives an empty string. Values are printed one per line and
  // carry no report text.
  if (ran) {
    for (mlir::Attribute value : *ran)
      os << value << "\n";
    return text;
  }
  // The lambda calls itself through the std::function it captures by reference, which `auto` would
  // not allow. Each level of the tree is indented by two more spaces.
  std::function<void(const ErrorTree &, unsigned)> print =
      [&](const ErrorTree &tree, unsigned depth) {
        os.indent(2 * depth)
            << tree.getLocation() << ": " << tree.getMessage() << "\n";
        for (const ErrorTree &child : tree.getChildren())
          print(child, depth + 1);
      };
  print(*ran.getError(), 0);
  return text;
}

/// The x86-64 target the tests compile for.
inline TargetInfoAttr parseTestTarget(mlir::MLIRContext &context) {
  // The dialect that defines this attribute must be loaded in `context` first. Text that does not
  // parse gives a null attribute, on which the cast asserts.
  return llvm::cast<TargetInfoAttr>(mlir::parseAttribute(
      "#Q.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\", "
      "data_layout = \"e-m:e-i64:64\">",
      &context));
}

/// A context with the stand-ins, and a parsed module.
class InterpreterTestBase : public ::testing::Test {
protected:
  InterpreterTestBase()
      : context(getStandInRegistry(), mlir::MLIRContext::Threading::DISABLED) {
    // Loading the dialects also runs the registry's extensions and so attaches the hooks. It has
    // to come before the target is parsed, because that needs its dialect.
    context.loadAllAvailableDialects();
    target = parseTestTarget(context);
  }

  mlir::ModuleOp parse(llvm::StringRef text) {
    // `module` keeps the ownership and the caller gets a handle. A second call destroys the module
    // parsed before, so handles, regions and cache entries that point into it must not be used
    // after that.
    std::vector<std::string> errors = collectErrors(context, [&] {
      module = mlir::parseSourceString<mlir::ModuleOp>(text, &context);
    });
    EXPECT_TRUE(module) << (errors.empty() ? "" : errors.front());
    return *module;
  }

  mlir::func::FuncOp lookupFunc(llvm::StringRef name) {
    // Gives a null FuncOp when the name is missing or belongs to another kind of operation.
    return module->lookupSymbol<mlir::func::FuncOp>(name);
  }

  mlir::IntegerAttr i64(int64_t value) {
    return mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), value);
  }
  /// `values` as i64 arguments or results.
  llvm::SmallVector<mlir::Attribute, 6>
  integers(llvm::ArrayRef<int64_t> values) {
    llvm::SmallVector<mlir::Attribute, 6> attrs;
    for (int64_t value : values)
      attrs.push_back(i64(value));
    return attrs;
  }

  // Declared before `module` so that it is destroyed after it: operations need their context until
  // they are gone.
  mlir::MLIRContext context;
  TargetInfoAttr target;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

/// Functions both interpreters must run alike.
inline constexpr llvm::StringLiteral kProgram = R"(
  func.func @id(%a: i64) -> i64 { return %a : i64 }
  func.func @add(%a: i64, %b: i64) -> i64 {
    %s = arith.addi %a, %b : i64
    return %s : i64
  }
  func.func @twice(%a: i64) -> i64 {
    %r = func.call @add(%a, %a) : (i64, i64) -> i64
    return %r : i64
  }
  func.func @swap(%a: i64, %b: i64) -> (i64, i64) { return %b, %a : i64, i64 }
  func.func @call_swap(%a: i64, %b: i64) -> (i64, i64) {
    %r:2 = func.call @swap(%a, %b) : (i64, i64) -> (i64, i64)
    return %r#0, %r#1 : i64, i64
  }
  func.func @order(%a: i64, %b: i64) -> (i64, i64) {
    %lt = arith.cmpi slt, %a, %b : i64
    %r:2 = scf.if %lt -> (i64, i64) {
      scf.yield %a, %b : i64, i64
    } else {
      scf.yield %b, %a : i64, i64
    }
    return %r#0, %r#1 : i64, i64
  }
  func.func @fib(%n: i64) -> i64 {
    %c2 = arith.constant 2 : i64
    %small = arith.cmpi slt, %n, %c2 : i64
    %r = scf.if %small -> (i64) {
      scf.yield %n : i64
    } else {
      %c1 = arith.constant 1 : i64
      %n1 = arith.subi %n, %c1 : i64
      %n2 = arith.subi %n, %c2 : i64
      %f1 = func.call @fib(%n1) : (i64) -> i64
      %f2 = func.call @fib(%n2) : (i64) -> i64
      %s = arith.addi %f1, %f2 : i64
      scf.yield %s : i64
    }
    return %r : i64
  }
  func.func @bound_twice(%a: i64) -> i64 {
    %r = func.call @add(%a, %a) {param_values = [7 : i64, 8 : i64]}
        : (i64, i64) -> i64
    return %r : i64
  }
  func.func @mixed_fib(%n: i64) -> i64 {
    %c2 = arith.constant 2 : i64
    %small = arith.cmpi slt, %n, %c2 : i64
    %r = scf.if %small -> (i64) {
      scf.yield %n : i64
    } else {
      %c1 = arith.constant 1 : i64
      %n1 = arith.subi %n, %c1 : i64
      %n2 = arith.subi %n, %c2 : i64
      %f1 = func.call @mixed_fib(%n1) {param_values = [1 : i64]}
          : (i64) -> i64
      %f2 = func.call @mixed_fib(%n2) : (i64) -> i64
      %s = arith.addi %f1, %f2 : i64
      scf.yield %s : i64
    }
    return %r : i64
  }
  func.func @sum_to(%n: i64) -> i64 {
    %c0 = arith.constant 0 : i64
    %c1 = arith.constant 1 : i64
    %r:2 = scf.while (%i = %c1, %acc = %c0) : (i64, i64) -> (i64, i64) {
      %go = arith.cmpi sle, %i, %n : i64
      scf.condition(%go) %i, %acc : i64, i64
    } do {
    ^bb0(%j: i64, %a: i64):
      %next = arith.addi %j, %c1 : i64
      %acc2 = arith.addi %a, %j : i64
      scf.yield %next, %acc2 : i64, i64
    }
    return %r#1 : i64
  }
  func.func @clamp_negative(%a: i64) -> i64 {
    %c0 = arith.constant 0 : i64
    %neg = arith.cmpi slt, %a, %c0 : i64
    scf.if %neg {
      %unused = arith.addi %a, %a : i64
    }
    %r = arith.maxsi %a, %c0 : i64
    return %r : i64
  }
  func.func @plus_zero(%a: i64) -> i64 {
    %c0 = arith.constant 0 : i64
    %r = arith.addi %a, %c0 : i64
    return %r : i64
  }
  func.func @forever() -> i64 {
    %c0 = arith.constant 0 : i64
    %true = arith.constant true
    %r = scf.while (%i = %c0) : (i64) -> i64 {
      scf.condition(%true) %i : i64
    } do {
    ^bb0(%j: i64):
      scf.yield %j : i64
    }
    return %r : i64
  }
  func.func @recurse(%a: i64) -> i64 {
    %r = func.call @recurse(%a) : (i64) -> i64
    return %r : i64
  }
  func.func @outer(%a: i64) -> i64 {
    %r = func.call @middle(%a) : (i64) -> i64 loc("outer.zarn":2:5)
    return %r : i64
  }
  func.func @middle(%a: i64) -> i64 {
    %r = func.call @inner(%a) : (i64) -> i64 loc("middle.zarn":3:5)
    return %r : i64
  }
  func.func @inner(%a: i64) -> i64 {
    %c0 = arith.constant 0 : i64
    %r = arith.divsi %a, %c0 : i64
    return %r : i64
  }
  func.func private @external(i64) -> i64
  func.func @calls_external(%a: i64) -> i64 {
    %r = func.call @external(%a) : (i64) -> i64
    return %r : i64
  }
  func.func @calls_branchy(%a: i64) -> i64 {
    %r = func.call @branchy(%a) : (i64) -> i64
    return %r : i64
  }
  func.func @branchy(%a: i64) -> i64 {
    cf.br ^next
  ^next:
    return %a : i64
  }
)";

// One function of `kProgram`, with its arguments and expected results as plain integers in the
// order of the signature.
struct RunCase {
  const char *function;
  std::vector<int64_t> args;
  std::vector<int64_t> results;
};

/// Calls, returns, recursion, region transfers and folding, with their
/// results.
inline std::vector<RunCase> getRunCases() {
  // The small inputs cover the edges: fib of 0 and 1 stops without a call, and sum_to of 0 leaves
  // its loop before the body runs. @order swaps 5, 3 through the else branch and keeps 3, 5
  // through the then branch.
  return {
      {"id", {7}, {7}},
      {"add", {3, 4}, {7}},
      {"twice", {5}, {10}},
      {"swap", {1, 2}, {2, 1}},
      {"call_swap", {1, 2}, {2, 1}},
      {"order", {5, 3}, {3, 5}},
      {"order", {3, 5}, {3, 5}},
      {"fib", {0}, {0}},
      {"fib", {1}, {1}},
      {"fib", {15}, {610}},
      // Calls that pass parameter values, alone and within recursion.
      {"bound_twice", {5}, {10}},
      {"mixed_fib", {10}, {55}},
      {"sum_to", {0}, {0}},
      {"sum_to", {10}, {55}},
      {"clamp_negative", {-4}, {0}},
      {"clamp_negative", {9}, {9}},
      // The folder answers with the operand %a itself.
      {"plus_zero", {42}, {42}},
  };
}

/// Failures and the messages of their stack traces, outermost first.
struct TraceCase {
  // No arguments are listed: the expected messages contain 10, so a case holds only when its
  // function is run with the single argument 10.
  const char *function;
  std::vector<std::string> messages;
};

inline std::vector<TraceCase> getTraceCases() {
  // A call that was entered adds two messages, one for the call and one for the callee. @external
  // has no body and is never entered, so its trace ends with the lookup error and has no "failed
  // to interpret function" line for it.
  return {
      {"outer",
       {"failed to interpret function @outer", "failed to evaluate call",
        "failed to interpret function @middle", "failed to evaluate call",
        "failed to interpret function @inner",
        "failed to fold operation arith.divsi(10 : i64, 0 : i64)"}},
      {"calls_external",
       {"failed to interpret function @calls_external",
        "failed to interpret operation func.call{callee: @external}(10 : "
        "i64)",
        "no function body for 'external'"}},
  };
}

/// One side of a comparison of the interpreter's own control with the
/// stand-in hooks: a context of its own holding `kProgram`, with the hooks,
/// and with the interpreter's own control when `ownControl` is set. Each
/// interpreter's side adds its `run`: the values or the whole report of one
/// run, and the operations it ran.
struct ControlSideBase {
  // Interfaces are attached per context, so the two sides of a comparison need separate ones;
  // otherwise the control attached for one would also be seen by the other.
  explicit ControlSideBase(bool ownControl)
      : context(getStandInRegistry(), mlir::MLIRContext::Threading::DISABLED) {
    context.loadAllAvailableDialects();
    if (ownControl)
      attachStandInControl(context);
    target = parseTestTarget(context);
    module = mlir::parseSourceString<mlir::ModuleOp>(kProgram, &context);
  }

  llvm::SmallVector<mlir::Attribute, 6>
  integers(llvm::ArrayRef<int64_t> values) {
    llvm::SmallVector<mlir::Attribute, 6> attrs;
    for (int64_t value : values)
      attrs.push_back(
          mlir::IntegerAttr::get(mlir::IntegerType::get(&context, 64), value));
    return attrs;
  }

  // `function` must name a func.func in `kProgram`, since the lookup result is used without a
  // check.
  mlir::Region &body(llvm::StringRef function) {
    return module->lookupSymbol<mlir::func::FuncOp>(function).getBody();
  }

  // Comes before `module` for the sake of destruction order: the module has to go while its
  // context is still there.
  mlir::MLIRContext context;
  TargetInfoAttr target;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

// `succeeds` is the outcome of the run without a budget, at the given `maxDepth`; smaller budgets
// may still cut a successful case short.
struct ControlCase {
  const char *function;
  std::vector<int64_t> args;
  uint32_t maxDepth;
  bool succeeds;
};

/// Under every budget up to the whole run, `own` gives the same values or
/// the same report at the same locations as `hooks`, after the same count
/// of operations.
template <typename Side>
void expectOwnControlRunsAsTheHooks(Side &hooks, Side &own,
                                    llvm::ArrayRef<ControlCase> cases) {
  for (const ControlCase &c : cases) {
    SCOPED_TRACE(c.function);
    // The first run passes a budget of 0 and is taken as the whole run, so `run` must treat 0 as
    // no limit. A case must therefore end by itself or through `maxDepth`: @recurse can be used,
    // @forever would not come back.
    uint64_t total = 0, ownTotal = 0;
    std::string whole = hooks.run(c.function, c.args, 0, c.maxDepth, total);
    EXPECT_EQ(own.run(c.function, c.args, 0, c.maxDepth, ownTotal), whole);
    EXPECT_EQ(ownTotal, total);
    // Success is read from the text: a report contains "failed", while printed integers do not. A
    // failure whose messages lacked that word would pass for a success here.
    EXPECT_EQ(whole.find("failed") == std::string::npos, c.succeeds) << whole;
    // Stops the run after each possible number of operations, and goes one past the end to see
    // both sides of the limit. A total of 5 gives budgets 1 to 6. The work grows with the square
    // of the total, so the cases should be short.
    for (uint64_t budget = 1; budget <= total + 1; ++budget) {
      SCOPED_TRACE("within " + std::to_string(budget));
      uint64_t hookSteps = 0, ownSteps = 0;
      std::string byHooks =
          hooks.run(c.function, c.args, budget, c.maxDepth, hookSteps);
      EXPECT_EQ(own.run(c.function, c.args, budget, c.maxDepth, ownSteps),
                byHooks);
      EXPECT_EQ(ownSteps, hookSteps);
    }
  }
}

inline std::vector<int64_t> toIntegers(llvm::ArrayRef<mlir::Attribute> values) {
  std::vector<int64_t> integers;
  for (mlir::Attribute value : values) {
    auto integer = llvm::dyn_cast_or_null<mlir::IntegerAttr>(value);
    // EXPECT is used because ASSERT cannot return from a function with a result. A value that is
    // not an integer is reported and stands as 0, which keeps the later values at their positions.
    EXPECT_TRUE(integer);
    integers.push_back(integer ? integer.getInt() : 0);
  }
  return integers;
}

/// On arith.constant: allocates 8 bytes of stack memory and yields how
/// many stack blobs exist then.
struct StackProbe
    : BytecodeInterpreterOpInterface::ExternalModel<StackProbe,
                                                    mlir::arith::ConstantOp> {
  static ErrorTreeOrSuccess run(mlir::Operation *op,
                                llvm::ArrayRef<mlir::Attribute>,
                                InterpreterState &state) {
    // The memory is never freed here; it goes when the frame of the running function does, which
    // is what the probe makes visible.
    ErrorOr<int64_t> address = state.allocateStackMemory(8, 8);
    if (!address)
      return ErrorTree(op->getLoc(), address.takeError());
    // The count is taken after the allocation, so it includes the new blob, and the constant's own
    // value is ignored. With no blobs at the start, @caller in `kStackProgram` gives 1, then 3
    // from the callee's second constant, then 2 once the callee's two blobs are gone.
    state.mapResults({mlir::IntegerAttr::get(
        op->getResult(0).getType(),
        static_cast<int64_t>(state.stackTable.blobs.size()))});
    return SuccessType();
  }
  OpBytecodeGenerator getBytecodeGenerator(mlir::Operation *) const {
    return makeGenerator<run>();
  }
};

/// @caller allocates one blob, calls @callee which allocates two, then
/// allocates again: the callee's blobs are gone by then.
inline constexpr llvm::StringLiteral kStackProgram = R"(
  func.func @caller() -> (i64, i64, i64) {
    %a = arith.constant 0 : i64
    %b = func.call @callee() : () -> i64
    %c = arith.constant 0 : i64
    return %a, %b, %c : i64, i64, i64
  }
  func.func @callee() -> i64 {
    %x = arith.constant 0 : i64
    %y = arith.constant 0 : i64
    return %y : i64
  }
)";

/// Functions that reach memory through pointers.
inline constexpr llvm::StringLiteral kMemoryProgram = R"(
  func.func @fill(%a: i64, %slot: !llvm.ptr) {
    %b = arith.addi %a, %a : i64
    llvm.store %b, %slot : i64, !llvm.ptr
    return
  }
  func.func @bump(%slot: !llvm.ptr) {
    %c1 = arith.constant 1 : i64
    %v = llvm.load %slot : !llvm.ptr -> i64
    %w = arith.addi %v, %c1 : i64
    llvm.store %w, %slot : i64, !llvm.ptr
    return
  }
  func.func @deref(%p: !llvm.ptr) -> i64 {
    %v = llvm.load %p : !llvm.ptr -> i64
    return %v : i64
  }
  func.func @fail_after_store(%a: i64, %slot: !llvm.ptr) {
    llvm.store %a, %slot : i64, !llvm.ptr
    %c0 = arith.constant 0 : i64
    %r = arith.divsi %a, %c0 : i64
    return
  }
  func.func @no_args() {
    return
  }
)";

/// On arith.constant: yields its value on the first execution only; later
/// executions succeed without giving the result a value.
struct OnceProbe
    : BytecodeInterpreterOpInterface::ExternalModel<OnceProbe,
                                                    mlir::arith::ConstantOp> {
  // Shared by the whole process, not by one context or evaluator. It must be set back to 0 before
  // a run that counts on a first execution.
  static inline unsigned executions = 0;
  static ErrorTreeOrSuccess run(mlir::Operation *op,
                                llvm::ArrayRef<mlir::Attribute>,
                                InterpreterState &state) {
    // In `kReuseProgram` the first call maps 5 and gets 10. The second maps nothing yet reports
    // success, so the addition after it must fail; if it gave 10 again, it would be reading a
    // value left over from the first call.
    if (executions++ == 0)
      state.mapResults({llvm::cast<mlir::arith::ConstantOp>(op).getValue()});
    return SuccessType();
  }
  OpBytecodeGenerator getBytecodeGenerator(mlir::Operation *) const {
    return makeGenerator<run>();
  }
};

/// @user calls @twice_five twice at the same depth; the second call must not
/// see the first call's values.
inline constexpr llvm::StringLiteral kReuseProgram = R"(
  func.func @user() -> (i64, i64) {
    %a = func.call @twice_five() : () -> i64
    %b = func.call @twice_five() : () -> i64
    return %a, %b : i64, i64
  }
  func.func @twice_five() -> i64 {
    %c = arith.constant 5 : i64
    %r = arith.addi %c, %c : i64
    return %r : i64
  }
)";

inline const std::vector<std::string> &getReuseTrace() {
  // The failure shows up in arith.addi, not in the constant, because the probe itself succeeds.
  // Both operands are the same %c, and the message names the first, #0. The list is built once, on
  // the first call, and shared by reference.
  static const std::vector<std::string> trace = {
      "failed to interpret function @user", "failed to evaluate call",
      "failed to interpret function @twice_five",
      "operand #0 of 'arith.addi' has no compile-time value; it is defined "
      "outside the running function or its defining operation produced none"};
  return trace;
}

/// A pointer into a memory image whose one heap blob holds the i64 42.
inline constexpr llvm::StringLiteral kImagePointer =
    "#interp.memref<{[(#interp.memory_handle<8, \"0x2A00000000000000\">, "
    "heap, [], [])], []}, 0, 0> : !llvm.ptr";

} // namespace Q::Testing

#endif // UNITTESTS_BROX_INTERPRETER_INTERPRETERSTANDINS_H
