//===- BuiltinFolder.cpp - Folding builtin functions at parse time --------===//
//
// A function marked `@always_inline("builtin")` is written in low-level
// operations. Its calls in compile-time expressions are evaluated here over
// parameter values: every SSA value of the body gets an attribute, whose
// own constructor simplifies it, and the returned one is the call's value.
// No IR is built. The body of such a function is also folded once over
// placeholders when it is parsed, so that what cannot fold is reported at
// the definition.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/EvaluationBudget.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Config/Version.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/TypeSwitch.h"

#include <optional>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

/// Each nested call holds a body resolution and a fold on the parser's
/// stack, so the nesting is bounded well below what the stack can take.
constexpr unsigned kMaxBuiltinNesting = 256;
/// The work of one outermost fold, nested calls and definition checks
/// included, is bounded like a run of the compile-time interpreter.
constexpr uint64_t kBuiltinStepBudget =
    Q::ParametricIRInterpreter::kDefaultStepBudget;

/// What folding one operation gives.
struct Folded {
  // Value with a null attribute is a success that leaves nothing to bind, as for a store. Failed
  // stops the fold without a further message. Unsupported makes foldAndRecord report the operation
  // by name. A new case in fold picks between the last two by whether that generic message is
  // wanted.
  enum Kind { Value, Failed, Unsupported };
  Kind kind;
  mlir::TypedAttr value;

  static Folded of(mlir::TypedAttr value) { return {Value, value}; }
  // Used for operations whose effect is kept elsewhere, in memoryValues, or which are looked
  // through later, such as a rebind. foldAndRecord accepts the null value and binds no result.
  static Folded nothing() { return {Value, {}}; }
  static Folded failed() { return {Failed, {}}; }
  static Folded unsupported() { return {Unsupported, {}}; }
  /// A null result of an attribute builder fails the fold.
  static Folded orUnsupported(mlir::TypedAttr value) {
    // The builders return null when they cannot form the attribute, so a null must not pass as a
    // success: it would read as "nothing to bind" and the missing value would only show at a later
    // use.
    return value ? of(value) : unsupported();
  }
};

// The walk visits nested attributes too, so a struct value with a single unset field counts as
// uninitialized as a whole.
bool containsUninitializedMemory(mlir::Attribute value) {
  bool found = false;
  value.walk([&](Q::UninitMemAttr) { found = true; });
  return found;
}

// Folds one call. The maps and parameter bindings belong to the body being folded and are never
// cleared, so an instance runs once and each nested call gets its own. What must span nested
// folds, the depth and the step count, lives in SharedState::Impl instead.
class BuiltinFunctionFolder {
public:
  BuiltinFunctionFolder(SharedState &state, bool reportErrors,
                        bool checkingDefinition)
      : state(state), evaluator(state.getParameterEvaluator()),
        reportErrors(reportErrors), checkingDefinition(checkingDefinition) {}

  /// The definition check folds the function whose body is being
  /// resolved; it is not resolved again.
  mlir::TypedAttr run(llvm::ArrayRef<mlir::TypedAttr> callList,
                      mlir::Location loc, bool resolveCallee = true);

private:
  // Adds the common prefix to every message, so callers stream only the rest of the sentence. With
  // reportErrors off the diagnostic is still built and streamed into, then dropped, which lets
  // callers ignore the flag.
  ZarnInflightDiag emitError(mlir::Location loc) {
    ZarnInflightDiag diag =
        state.emitError(loc, "'@always_inline(\"builtin\")' ");
    if (!reportErrors)
      diag.abandon();
    return diag;
  }
  /// Running out of a budget is always reported: at the operation when
  /// this fold reports, else at the call being folded.
  ZarnInflightDiag emitBudgetError(mlir::Location loc) {
    return state.emitError(reportErrors || !callLoc ? loc : *callLoc,
                           "'@always_inline(\"builtin\")' ");
  }
  /// `type` with the bound parameters substituted; null when that fails,
  /// which every user treats as a type that does not match.
  mlir::Type rebound(mlir::Type type) { return evaluator.replace(type); }
  // Takes the possibly null results of rebound directly: a failed substitution compares as a
  // mismatch, even against another null. Types are compared in canonical form, not by identity.
  static bool sameType(mlir::Type lhs, mlir::Type rhs) {
    return lhs && rhs && isEqualCanon(lhs, rhs);
  }

  // Gives the attribute of an operand, following rebinds to their source. A null return has
  // already gone through emitError.
  mlir::TypedAttr findValue(mlir::Value value);
  // Binds the first result of the operation; false, with nothing bound, when the type differs from
  // the declared one after substitution.
  bool recordValue(mlir::Operation *op, mlir::TypedAttr value);
  bool countStep(mlir::Operation *op);
  Folded fold(mlir::Operation *op);
  /// Folds `op`, reporting an unsupported case; false after a failure.
  bool foldAndRecord(mlir::Operation *op);
  /// Folds the operations of a branch up to its terminator `TerminatorT`;
  /// the value it yields, or null after a failure.
  template <typename TerminatorT>
  mlir::TypedAttr runBranch(mlir::Region &region);
  template <typename IfOpT>
  Folded foldConditional(IfOpT op, mlir::TypedAttr condition);
  Folded foldCall(LIT::CallOp call);
  Folded foldVarDecl(VarDeclOp decl);
  Folded foldLoad(mlir::Value ref);
  Folded foldAssert(ParamAssertOp op);
  Folded foldVersion(int32_t number);
  Folded foldIndexCmp(mlir::index::CmpOp op);
  Folded foldPopCmp(POP::CmpOp op);

  /// The content behind a reference, or null; no message.
  mlir::TypedAttr getLoadedValue(mlir::Value ref);
  // Replaces the content behind a reference, rebuilding the enclosing structs when it names a
  // field. False when the reference does not lead back to a known variable.
  bool performStore(mlir::TypedAttr value, mlir::Value dest);

  // Fills the given variables from the leading operands in order: lookUp(op, lhs, rhs) reads
  // operands 0 and 1. The && fold runs left to right and stops at the first operand without a
  // value, so index stays in step and the later variables stay null. The operation must have at
  // least as many operands as variables are passed.
  template <typename... Ts> bool lookUp(mlir::Operation *op, Ts &...values) {
    auto operands = op->getOperands();
    unsigned index = 0;
    return (bool(values = findValue(operands[index++])) && ...);
  }
  // For operations that map to a parameter operator. Constant operands can simplify, so adding 2
  // and 3 gives 5, while an operand that still holds a parameter leaves a symbolic expression,
  // which is an equally valid value here.
  Folded binary(mlir::Operation *op, POC code) {
    mlir::TypedAttr lhs, rhs;
    if (!lookUp(op, lhs, rhs))
      return Folded::failed();
    return Folded::orUnsupported(ParamOperatorAttr::get(code, lhs, rhs));
  }
  // For one-operand operations that have an attribute class of their own; the result type follows
  // from the operand and is compared with the declared one in recordValue.
  template <typename AttrT> Folded unary(mlir::Operation *op) {
    mlir::TypedAttr operand;
    if (!lookUp(op, operand))
      return Folded::unsupported();
    return Folded::orUnsupported(AttrT::get(operand));
  }
  // The counterpart of binary for operations built through their own attribute class instead of a
  // parameter operator code.
  template <typename AttrT> Folded foldSIMDBinOp(mlir::Operation *op) {
    mlir::TypedAttr lhs, rhs;
    if (!lookUp(op, lhs, rhs))
      return Folded::failed();
    return Folded::orUnsupported(AttrT::get(lhs, rhs));
  }

  SharedState &state;
  // Holds the callee's parameter bindings. Types and attributes taken from the body name those
  // parameters and must pass through it before they are compared or used.
  ParameterEvaluator evaluator;
  bool reportErrors;
  /// Placeholders stand for the parameters: assertions cannot be decided.
  bool checkingDefinition;
  // Set at the start of run. emitBudgetError falls back to it when this fold does not report, so
  // the message lands on the call and not inside the callee.
  std::optional<mlir::Location> callLoc;
  // Attributes of entry arguments and operation results. Results of rebinds, variable declarations
  // and field references are not entered; findValue and getLoadedValue work those out from the
  // defining operation.
  llvm::DenseMap<mlir::Value, mlir::TypedAttr> boundValues;
  // Current content of each local variable, keyed by the reference its declaration yields. A
  // variable has one entry for its whole value; fields have none of their own. foldConditional
  // copies and swaps the map to keep the branches apart.
  llvm::SmallDenseMap<mlir::Value, mlir::TypedAttr, 4> memoryValues;
};

} // namespace

// Checks the callee, binds its parameters and then its arguments, and folds the entry block in
// order until a return with one operand. callList holds the callee first and the arguments after
// it. A null result means no fold; some of these exits give no message.
mlir::TypedAttr
BuiltinFunctionFolder::run(llvm::ArrayRef<mlir::TypedAttr> callList,
                           mlir::Location loc, bool resolveCallee) {
  assert(!callList.empty() && "a call list holds its callee");
  SharedState::Impl &impl = state.getImpl();
  callLoc = loc;
  // Only the outermost fold resets the step count, so nested calls draw on the same budget.
  // Resetting it in each fold would let a chain of calls run far beyond the limit.
  if (impl.builtinFoldDepth == 0)
    impl.builtinFoldSteps = 0;
  unsigned maxNesting = impl.builtinFoldMaxNesting ? impl.builtinFoldMaxNesting
                                                   : kMaxBuiltinNesting;
  // Tested before the increment: with a limit of 256, the fold entered at depth 255 still runs and
  // the one entered at depth 256 is refused.
  if (impl.builtinFoldDepth >= maxNesting) {
    emitBudgetError(loc) << "calls are nested more than " << maxNesting
                         << " deep";
    return {};
  }
  // Raised before the callee's body is resolved, because that resolution can run a definition
  // check, which folds again and must count as nested and share the step budget. The scope exit
  // lowers it on every return below.
  ++impl.builtinFoldDepth;
  llvm::scope_exit leave([&] { --impl.builtinFoldDepth; });

  // Any other callee, such as one that is still a parameter, names no body that could be folded.
  auto callee = llvm::dyn_cast_if_present<SymbolConstantAttr>(callList.front());
  if (!callee) {
    emitError(loc) << "only supports direct calls";
    return {};
  }
  DeclResolver &resolver = state.getDeclResolver();
  // A function of a package is known once its reference is resolved.
  ASTDecl *calleeDecl = state.resolveAndGetFuncDecl(
      callee.getSymbol(), state.convertLocToSMLoc(loc));
  FnOp fn = calleeDecl ? calleeDecl->getOpAs<FnOp>() : FnOp();
  if (!fn) {
    emitError(loc) << "only supports direct calls";
    return {};
  }
  // Tested before the body is resolved, so a callee of another inline level is turned away without
  // that work. The level is read again after resolution because checkInlineBuiltinDefinition can
  // change it.
  if (fn.getInlineLevel() != InlineLevel::AlwaysInlineBuiltin) {
    emitError(loc) << "only supports calls to other "
                      "'@always_inline(\"builtin\")' functions";
    return {};
  }
  // Its own definition check runs here and may lower its level.
  if (resolveCallee &&
      (!resolver.resolve(calleeDecl, DeclResolvedness::body,
                         calleeDecl->getLoc()) ||
       fn.getInlineLevel() != InlineLevel::AlwaysInlineBuiltin))
    return {};
  // There are no operations to evaluate; the null result is returned without a message.
  if (fn.getBodyRegion().empty())
    return {};

  llvm::SmallVector<ParamDeclAttr, 6> params = fn.collectAllParams(false);
  // Order matters: a parameter's type may name earlier parameters. With parameters T and then n of
  // type T, the type of n can only be compared once T is bound, so each binding is made before the
  // next type is substituted.
  for (auto [param, value] : llvm::zip(params, callee.getParamValues())) {
    if (!sameType(value.getType(), rebound(param.getType()))) {
      emitError(loc) << "parameter type mismatch";
      return {};
    }
    // Names are unique in valid scopes; a repeated one takes the later value
    // instead of stopping the process.
    evaluator.setDeclBinding(param, value, /*overwrite=*/true);
  }

  mlir::Block &entry = fn.getBodyRegion().front();
  llvm::ArrayRef<ArgConvention> conventions =
      fn.getFuncTypeGenerator().getBody().getArgConventions();
  // Conventions, block arguments and values are walked in step, and the zip ends with the shortest
  // of the three. Parameters are bound by now, so argument types that name them can be
  // substituted.
  for (auto [convention, arg, value] :
       llvm::zip(conventions, entry.getArguments(), callList.drop_front())) {
    // Arguments are bound as plain values in boundValues, with no entry in memoryValues, so only
    // arguments that are read fit this scheme.
    if (convention != ArgConvention::read) {
      emitError(arg.getLoc()) << "does not support this argument convention";
      return {};
    }
    if (!value || !sameType(rebound(arg.getType()), value.getType())) {
      emitError(arg.getLoc()) << "argument type mismatch";
      return {};
    }
    // The attribute stands for the argument throughout the body; findValue returns it for each
    // use.
    boundValues.try_emplace(arg, value);
  }

  // The return handled here sits among the operations before the block's terminator, which is why
  // the loop tests for it while skipping the terminator itself. Nothing after the return is
  // folded.
  for (mlir::Operation &op : entry.without_terminator()) {
    // A return with another number of operands goes on to foldAndRecord, which has no case for it
    // and reports it as unsupported.
    if (auto ret = llvm::dyn_cast<LIT::ReturnOp>(op);
        ret && ret->getNumOperands() == 1)
      return findValue(ret->getOperand(0));
    if (!foldAndRecord(&op))
      return {};
  }
  return {};
}

// Rebinds are evaluated here at each use, as fold binds nothing for them. Every other value must
// have been bound before its first use, which folding in block order provides.
mlir::TypedAttr BuiltinFunctionFolder::findValue(mlir::Value value) {
  if (auto rebind = value.getDefiningOp<RebindOp>()) {
    mlir::TypedAttr operand = findValue(rebind->getOperand(0));
    if (!operand)
      return {};
    mlir::Type type = rebound(rebind->getResult(0).getType());
    if (!type) {
      emitError(value.getLoc()) << "could not resolve operand value";
      return {};
    }
    // An origin is converted with its own cast attribute, since the target type may differ in
    // mutability; other types take the general rebind.
    if (auto origin = llvm::dyn_cast<OriginType>(type))
      return OriginMutCastAttr::get(operand, origin);
    return getRebind(operand, type);
  }
  if (mlir::TypedAttr bound = boundValues.lookup(value))
    return bound;
  emitError(value.getLoc()) << "could not resolve operand value";
  return {};
}

bool BuiltinFunctionFolder::recordValue(mlir::Operation *op,
                                        mlir::TypedAttr value) {
  mlir::Value result = op->getResult(0);
  // Done before the insertion, so a mismatch leaves the map untouched and foldAndRecord can report
  // the operation.
  if (!sameType(value.getType(), rebound(result.getType())))
    return false;
  // Each SSA value is defined once and each operation is folded once per instance, the two
  // branches of a conditional included. A second binding therefore means that rule was broken, and
  // the process stops.
  if (!boundValues.try_emplace(result, value).second)
    llvm::report_fatal_error("value already has a bound value");
  return true;
}

// Counts one operation against the budget shared by all nested folds. With a budget of 100, the
// hundredth operation is folded and the next one is reported and stops the fold.
bool BuiltinFunctionFolder::countStep(mlir::Operation *op) {
  SharedState::Impl &impl = state.getImpl();
  // Zero in the shared state stands for the default, as it does for the nesting limit in run.
  uint64_t budget = impl.builtinFoldStepBudget ? impl.builtinFoldStepBudget
                                               : kBuiltinStepBudget;
  if (++impl.builtinFoldSteps <= budget)
    return true;
  // Reported once: the folds around this one stop without a message.
  if (impl.builtinFoldSteps == budget + 1)
    emitBudgetError(op->getLoc())
        << "evaluation takes more than " << budget << " steps";
  return false;
}

// The common path for operations of the entry block and of branches: count, fold, check the size,
// bind the result. The step is counted before any work, so a conditional or a call costs one step
// besides those of the operations inside it.
bool BuiltinFunctionFolder::foldAndRecord(mlir::Operation *op) {
  if (!countStep(op))
    return false;
  Folded folded = fold(op);
  if (folded.kind == Folded::Failed)
    return false;
  if (folded.kind == Folded::Value) {
    // Success without a value, or an operation without results: there is nothing to bind. If a
    // result without a binding is used later, findValue reports it there.
    if (!folded.value || !op->getNumResults())
      return true;
    // A value that outgrows the budget would only grow further.
    if (exceedsComptimeValueSize(state, folded.value)) {
      emitBudgetError(op->getLoc())
          << "evaluation builds a value of more than "
          << getComptimeValueSizeLimit(state) << " elements";
      return false;
    }
    // A value of another type than the result's is no fold of it.
    if (recordValue(op, folded.value))
      return true;
  }
  // Reached for Unsupported and for a value that recordValue refused; both mean the operation has
  // no usable fold.
  emitError(op->getLoc()) << "does not support MLIR operation "
                          << op->getName().getStringRef();
  return false;
}

// Picks the fold by operation class and has no part in counting or binding, which are left to
// foldAndRecord. Operand values come from findValue, while types and attributes written in the
// operation go through the evaluator. An operation without a case is unsupported, so a new one
// must be listed here to be allowed in a builtin body.
Folded BuiltinFunctionFolder::fold(mlir::Operation *op) {
  using namespace mlir;
  return llvm::TypeSwitch<Operation *, Folded>(op)
      .Case([&](ParamConstantOp constant) {
        // The constant may be an expression over the callee's parameters; substitution turns it
        // into the value for this call.
        return Folded::orUnsupported(evaluator.replace(constant.getValue()));
      })
      .Case([&](index::ConstantOp constant) {
        // A literal index holds no parameters, so its attribute is taken as it stands.
        return Folded::of(constant.getValueAttr());
      })
      .Case([&](LIT::StructExtractOp extract) {
        TypedAttr value;
        Type type = rebound(extract.getType());
        if (!lookUp(op, value) || !type)
          return Folded::unsupported();
        return Folded::orUnsupported(
            LIT::StructExtractAttr::get(value, extract.getFieldAttr(), type));
      })
      .Case([&](POP::SIMDSplatOp splat) {
        TypedAttr scalar;
        // The vector type may depend on a parameter, such as its width, so the cast to SIMDType is
        // made only after substitution and covers a failed one as well.
        auto type =
            llvm::dyn_cast_if_present<SIMDType>(rebound(splat.getType()));
        if (!lookUp(op, scalar) || !type)
          return Folded::unsupported();
        return Folded::orUnsupported(SIMDSplatAttr::get(scalar, type));
      })
      .Case([&](index::AddOp) { return binary(op, POC::add); })
      .Case([&](index::MulOp) { return binary(op, POC::mul); })
      .Case([&](index::AndOp) { return binary(op, POC::and_); })
      .Case([&](index::OrOp) { return binary(op, POC::or_); })
      .Case([&](index::XOrOp) { return binary(op, POC::xor_); })
      .Case([&](index::ShlOp) { return binary(op, POC::shl); })
      .Case([&](index::ShrSOp) { return binary(op, POC::shr); })
      .Case([&](POP::AndOp) { return binary(op, POC::and_); })
      .Case([&](POP::OrOp) { return binary(op, POC::or_); })
      .Case([&](POP::XOrOp) { return binary(op, POC::xor_); })
      .Case([&](index::DivSOp) { return binary(op, POC::div_s); })
      .Case([&](index::DivUOp) { return binary(op, POC::div_u); })
      .Case([&](index::CeilDivSOp) { return binary(op, POC::ceil_div_s); })
      .Case([&](index::CeilDivUOp) { return binary(op, POC::ceil_div_u); })
      .Case([&](index::FloorDivSOp) { return binary(op, POC::floor_div_s); })
      .Case([&](index::RemSOp) { return binary(op, POC::rem_s); })
      .Case([&](index::RemUOp) { return binary(op, POC::rem_u); })
      .Case([&](POP::CastOp cast) {
        TypedAttr value;
        Type type = rebound(cast.getType());
        if (!lookUp(op, value) || !type)
          return Folded::unsupported();
        return Folded::orUnsupported(POP::CastAttr::get(value, type));
      })
      .Case([&](POP::DTypeToUI8) { return unary<POP::DTypeToUI8Attr>(op); })
      .Case([&](POP::DTypeFromUI8) { return unary<POP::DTypeFromUI8Attr>(op); })
      .Case([&](POP::CastFromBuiltinOp cast) {
        TypedAttr value;
        auto type = llvm::dyn_cast<SIMDType>(cast.getType());
        if (!lookUp(op, value) || !type)
          return Folded::unsupported();
        return Folded::orUnsupported(CastFromBuiltinAttr::get(value, type));
      })
      .Case([&](POP::CastToBuiltinOp cast) {
        TypedAttr value;
        if (!lookUp(op, value))
          return Folded::unsupported();
        return Folded::orUnsupported(
            CastToBuiltinAttr::get(value, cast.getType()));
      })
      .Case([&](POP::SelectOp) {
        // All three are looked up before any is tested.
        TypedAttr condition = findValue(op->getOperand(0));
        TypedAttr whenTrue = findValue(op->getOperand(1));
        TypedAttr whenFalse = findValue(op->getOperand(2));
        if (!condition || !whenTrue || !whenFalse)
          return Folded::failed();
        // The choice is kept as a conditional expression, so the condition need not be a constant.
        // The type of the first alternative is used for the whole.
        return Folded::orUnsupported(ParamOperatorAttr::get(
            POC::cond, {condition, whenTrue, whenFalse}, whenTrue.getType()));
      })
      .Case([&](index::SubOp) {
        TypedAttr lhs, rhs;
        if (!lookUp(op, lhs, rhs))
          return Folded::unsupported();
        return Folded::orUnsupported(ParamOperatorAttr::getSub(lhs, rhs));
      })
      .Case([&](index::CmpOp cmp) { return foldIndexCmp(cmp); })
      .Case([&](POP::CmpOp cmp) { return foldPopCmp(cmp); })
      .Case([&](POP::NegOp) { return unary<POP::SIMDNegAttr>(op); })
      .Case([&](POP::FloorOp) { return unary<POP::SIMDFloorAttr>(op); })
      .Case([&](POP::CeilOp) { return unary<POP::SIMDCeilAttr>(op); })
      .Case([&](POP::TruncOp) { return unary<POP::SIMDTruncAttr>(op); })
      .Case([&](POP::AbsOp) { return unary<POP::SIMDAbsAttr>(op); })
      .Case([&](POP::RoundOp) { return unary<POP::SIMDRoundAttr>(op); })
      .Case([&](POP::AddOp) { return binary(op, POC::add); })
      .Case([&](POP::MulOp) { return binary(op, POC::mul); })
      .Case([&](POP::DivOp) { return binary(op, POC::div); })
      .Case([&](POP::FloorDivOp) { return binary(op, POC::floor_div_s); })
      .Case([&](POP::SIMDAndOp) { return binary(op, POC::and_); })
      .Case([&](POP::SIMDXOrOp) { return binary(op, POC::xor_); })
      .Case([&](POP::SIMDOrOp) { return binary(op, POC::or_); })
      .Case([&](POP::SubOp) { return foldSIMDBinOp<POP::SIMDSubAttr>(op); })
      .Case([&](POP::ShlOp) { return foldSIMDBinOp<POP::SIMDShlAttr>(op); })
      .Case([&](POP::ShrOp) { return foldSIMDBinOp<POP::SIMDShrAttr>(op); })
      .Case<POP::SIMDReduceOrOp, POP::SIMDReduceAndOp>([&](auto reduce) {
        TypedAttr vector;
        auto type =
            llvm::dyn_cast_if_present<SIMDType>(rebound(reduce.getType()));
        if (!lookUp(op, vector) || !type)
          return Folded::unsupported();
        if constexpr (std::is_same_v<decltype(reduce), POP::SIMDReduceOrOp>)
          return Folded::orUnsupported(
              POP::SIMDReduceOrAttr::get(vector, type));
        else
          return Folded::orUnsupported(
              POP::SIMDReduceAndAttr::get(vector, type));
      })
      .Case([&](POP::PointerBitcastOp cast) {
        TypedAttr value;
        Type type = rebound(cast.getType());
        if (!lookUp(op, value) || !type)
          return Folded::unsupported();
        return Folded::orUnsupported(
            ParamOperatorAttr::get(POC::ptr_bitcast, {value}, type));
      })
      .Case([&](POP::StringSizeOp) {
        TypedAttr value;
        if (!lookUp(op, value))
          return Folded::unsupported();
        return Folded::orUnsupported(
            POP::StringSizeAttr::get(op->getContext(), value));
      })
      .Case([&](LIT::CallOp call) { return foldCall(call); })
      .Case([&](VarDeclOp decl) { return foldVarDecl(decl); })
      .Case([&](AliasDeclOp) { return Folded::nothing(); })
      .Case<LoadConsumeOp, RefLoadOp>(
          [&](auto load) { return foldLoad(load->getOperand(0)); })
      .Case<RefStructGEROp, RebindOp>(
          [&](Operation *) { return Folded::nothing(); })
      .Case([&](RefStoreOp store) {
        // The stored value is looked up first; performStore then changes memoryValues, and the
        // operation itself has no value to bind.
        TypedAttr value;
        if (!lookUp(op, value) || !performStore(value, store.getDest()))
          return Folded::unsupported();
        return Folded::nothing();
      })
      .Case([&](VariantCreateOp create) {
        TypedAttr payload;
        auto type =
            llvm::dyn_cast_if_present<VariantType>(rebound(create.getType()));
        if (!lookUp(op, payload) || !type)
          return Folded::unsupported();
        // getChecked asks for a callback that makes its diagnostic. The handler below consumes
        // whatever is emitted on this context until the case returns.
        auto emitError = [&] { return mlir::emitError(op->getLoc()); };
        // A payload that is not the alternative's type is refused quietly;
        // the unsupported-operation error names the op.
        mlir::ScopedDiagnosticHandler quiet(
            op->getContext(), [](Diagnostic &) { return success(); });
        return Folded::orUnsupported(
            VariantAttr::getChecked(emitError, op->getContext(), payload,
                                    unsigned(create.getIndex()), type));
      })
      .Case([&](Q::HLCF::IfOp ifOp) {
        // Here the condition is an SSA operand with a value from the body, whereas ParamIfOp below
        // carries it as a parameter expression that the evaluator has to substitute. Both then
        // share foldConditional.
        TypedAttr condition;
        if (!lookUp(op, condition))
          return Folded::unsupported();
        return foldConditional(ifOp, condition);
      })
      .Case([&](ParamIfOp ifOp) {
        TypedAttr condition = evaluator.replace(ifOp.getCond());
        if (!condition)
          return Folded::unsupported();
        return foldConditional(ifOp, condition);
      })
      .Case([&](ParamAssertOp assertOp) { return foldAssert(assertOp); })
      .Case([&](ZarnVersionMajorOp) {
        return foldVersion(Q::getZarnVersion().major);
      })
      .Case([&](ZarnVersionMinorOp) {
        return foldVersion(Q::getZarnVersion().minor);
      })
      .Case([&](ZarnVersionPatchOp) {
        return foldVersion(Q::getZarnVersion().patch);
      })
      .Default([](Operation *) { return Folded::unsupported(); });
}

// Builds the comparison from the eq, lt and le operators and turns the result into the builtin
// type with CastToBuiltinAttr, as the result of an index comparison is not a SIMD value.
Folded BuiltinFunctionFolder::foldIndexCmp(mlir::index::CmpOp op) {
  using mlir::index::IndexCmpPredicate;
  mlir::TypedAttr lhs, rhs;
  if (!lookUp(op, lhs, rhs))
    return Folded::unsupported();
  mlir::TypedAttr expr;
  switch (op.getPred()) {
  case IndexCmpPredicate::EQ:
    expr = ParamOperatorAttr::get(POC::eq, lhs, rhs);
    break;
  case IndexCmpPredicate::NE:
    // There is no separate code for inequality here: it is the negation of equality, taken only if
    // the equality could be built.
    if (mlir::TypedAttr equal = ParamOperatorAttr::get(POC::eq, lhs, rhs))
      expr = ParamOperatorAttr::getNot(equal);
    break;
  case IndexCmpPredicate::SLT:
    expr = ParamOperatorAttr::get(POC::lt, lhs, rhs);
    break;
  case IndexCmpPredicate::SLE:
    expr = ParamOperatorAttr::get(POC::le, lhs, rhs);
    break;
  case IndexCmpPredicate::SGT:
    // Greater-than is less-than with the operands swapped: 5 > 3 becomes 3 < 5. The SGE case swaps
    // in the same way, so 5 >= 5 stays true through 5 <= 5.
    expr = ParamOperatorAttr::get(POC::lt, rhs, lhs);
    break;
  case IndexCmpPredicate::SGE:
    expr = ParamOperatorAttr::get(POC::le, rhs, lhs);
    break;
  default:
    // The parameter operators compare signed only.
    return Folded::unsupported();
  }
  if (!expr)
    return Folded::unsupported();
  return Folded::orUnsupported(CastToBuiltinAttr::get(expr));
}

// Same scheme as foldIndexCmp, but the result stays a SIMD value and needs no cast to a builtin
// type.
Folded BuiltinFunctionFolder::foldPopCmp(POP::CmpOp op) {
  mlir::TypedAttr lhs, rhs;
  if (!lookUp(op, lhs, rhs))
    return Folded::unsupported();
  switch (op.getPred()) {
  case CmpPredicate::eq:
    return Folded::orUnsupported(ParamOperatorAttr::get(POC::eq, lhs, rhs));
  case CmpPredicate::lt:
    return Folded::orUnsupported(ParamOperatorAttr::get(POC::lt, lhs, rhs));
  case CmpPredicate::le:
    return Folded::orUnsupported(ParamOperatorAttr::get(POC::le, lhs, rhs));
  case CmpPredicate::gt:
    return Folded::orUnsupported(ParamOperatorAttr::get(POC::lt, rhs, lhs));
  case CmpPredicate::ge:
    return Folded::orUnsupported(ParamOperatorAttr::get(POC::le, rhs, lhs));
  case CmpPredicate::ne: {
    // Inequality must hold for vectors too, so each element of the equality is flipped by xor with
    // a vector of trues: equality of true, false gives false, true. The result type supplies the
    // width of that vector.
    auto type = llvm::dyn_cast_if_present<SIMDType>(rebound(op.getType()));
    mlir::TypedAttr equal = ParamOperatorAttr::get(POC::eq, lhs, rhs);
    if (!type || !equal)
      return Folded::unsupported();
    mlir::TypedAttr allTrue = SIMDSplatAttr::get(
        SIMDAttr::getScalarBool(op->getContext(), true), type);
    if (!allTrue)
      return Folded::unsupported();
    return Folded::orUnsupported(
        ParamOperatorAttr::get(POC::xor_, equal, allTrue));
  }
  }
  return Folded::unsupported();
}

// Gives the number as a one-element SIMD value of index type. It is widened through int64_t, so
// the sign is kept: 25 stays 25 and -1 becomes all ones.
Folded BuiltinFunctionFolder::foldVersion(int32_t number) {
  mlir::MLIRContext *context = state.getContext();
  auto type = SIMDType::get(context, 1, BROXDType::getIndex());
  auto value = uint64_t(int64_t(number));
  return Folded::orUnsupported(SIMDAttr::get(value, type));
}

Folded BuiltinFunctionFolder::foldAssert(ParamAssertOp op) {
  // Success without a value lets the definition check go on to the operations after the assertion.
  if (checkingDefinition)
    return Folded::nothing();
  auto condition =
      llvm::dyn_cast_if_present<SIMDAttr>(evaluator.replace(op.getCond()));
  // Undecided here: the call stays an application for elaboration.
  if (!condition)
    return Folded::failed();
  if (condition.getAsBool())
    return Folded::nothing();
  // The condition is known to be false. The text is added only when the message is a string
  // literal; other message expressions are left out.
  ZarnInflightDiag diag = emitError(op->getLoc());
  diag << "assertion failed";
  if (auto message = llvm::dyn_cast<mlir::StringAttr>(op.getMessage()))
    diag << ": " << message.getValue();
  return Folded::failed();
}

// Evaluates the operands in this fold and hands plain attributes to a new folder, so the caller's
// bindings and variables are never visible in the callee. The result is bound by this fold like
// that of any other operation.
Folded BuiltinFunctionFolder::foldCall(LIT::CallOp call) {
  // The callee may carry parameter values written in terms of this function's own parameters. They
  // are substituted here because the nested folder has its own evaluator and does not know them.
  mlir::TypedAttr callee = evaluator.replace(call.getCalleeAttr());
  if (!callee)
    return Folded::failed();
  if (auto symbol = llvm::dyn_cast<SymbolConstantAttr>(callee)) {
    ASTDecl *decl =
        state.getDeclResolver().getDeclForFuncSymbol(symbol.getSymbol());
    // Tested before the nested run, which would otherwise ask for the body of a function whose
    // resolution is still under way. If the symbol has no declaration yet, the test is skipped and
    // run resolves the reference.
    if (decl && state.getDeclResolver().isAlreadyProcessing(decl)) {
      emitError(call->getLoc()) << "does not support recursion";
      return Folded::failed();
    }
  }
  llvm::SmallVector<mlir::TypedAttr, 4> callList{callee};
  for (mlir::Value operand : call->getOperands()) {
    mlir::TypedAttr value = findValue(operand);
    if (!value)
      return Folded::failed();
    callList.push_back(value);
  }
  // Errors inside a nested call are shown whatever this fold reports.
  BuiltinFunctionFolder nested(state, /*reportErrors=*/true,
                               checkingDefinition);
  mlir::TypedAttr result = nested.run(callList, call->getLoc());
  if (!result)
    return Folded::failed();
  // Even for a call whose result is not needed, the nested fold must have produced a value; only
  // then is it dropped.
  if (!call->getNumResults())
    return Folded::nothing();
  return Folded::of(result);
}

// Enters the variable with a starting content, so that later stores and loads find it. Only scalar
// and SIMD types, dtypes and trivial register types are supported.
Folded BuiltinFunctionFolder::foldVarDecl(VarDeclOp decl) {
  auto refType = llvm::dyn_cast<RefType>(decl.getType());
  if (!refType)
    return Folded::unsupported();
  mlir::Type element = rebound(refType.getElementType());
  if (!element)
    return Folded::unsupported();
  mlir::TypedAttr content;
  if (llvm::isa<mlir::IntegerType, mlir::IndexType, mlir::FloatType, SIMDType,
                DTypeType>(element)) {
    // A marker in place of a value: stores replace it, and foldLoad refuses any content that still
    // contains it.
    content = Q::UninitMemAttr::get(element);
  } else {
    ASTType type(element);
    ASTDecl *typeDecl = type.getDecl(state);
    // Variable contents are plain attributes that are copied and rebuilt freely, and no copy or
    // destroy code runs for them, so other types are turned away.
    if (!typeDecl || !type.isTrivialRegisterType(typeDecl->getLoc(), state))
      return Folded::unsupported();
    auto structOp = typeDecl->getOpAs<StructDeclOp>();
    // A struct without fields has just one possible value and no store is needed to set it, so it
    // starts as that value and can be loaded at once. A declaration that is not a struct is
    // treated as having fields.
    bool hasFields =
        !structOp || !structOp.getBody()->getOps<StructFieldOp>().empty();
    content = hasFields ? mlir::TypedAttr(Q::UninitMemAttr::get(element))
                        : mlir::TypedAttr(SingletonAttr::get(element));
  }
  memoryValues[decl.getResult()] = content;
  return Folded::nothing();
}

Folded BuiltinFunctionFolder::foldLoad(mlir::Value ref) {
  // A reference that leads to no known variable binds nothing here; the result is reported by
  // findValue if it is used.
  mlir::TypedAttr value = getLoadedValue(ref);
  if (!value)
    return Folded::nothing();
  // Applies to the part that is loaded, not to the whole variable. With only field x of a variable
  // stored, loading x can succeed while loading the full struct fails.
  if (containsUninitializedMemory(value)) {
    emitError(ref.getLoc()) << "could not resolve operand value";
    return Folded::failed();
  }
  return Folded::of(value);
}

// Follows the reference back to its variable and then applies each step to the content on the way
// out. For a field y inside a field inner of variable v, it takes the content of v, extracts
// inner, then extracts y. It has no side effects, so performStore uses it to read the old
// container.
mlir::TypedAttr BuiltinFunctionFolder::getLoadedValue(mlir::Value ref) {
  if (mlir::TypedAttr content = memoryValues.lookup(ref))
    return content;
  if (auto rebind = ref.getDefiningOp<RebindOp>()) {
    mlir::TypedAttr value = getLoadedValue(rebind->getOperand(0));
    if (!value)
      return {};
    // The rebind converts the reference, but a content is held here, so the value is rebound to
    // the type the new reference points to.
    mlir::Type element = ASTType(rebound(rebind->getResult(0).getType()))
                             .getReferenceElementType();
    return element ? getRebind(value, element) : mlir::TypedAttr();
  }
  if (auto field = ref.getDefiningOp<RefStructGEROp>()) {
    mlir::TypedAttr container = getLoadedValue(field.getContainer());
    mlir::Type element =
        ASTType(rebound(field.getType())).getReferenceElementType();
    if (!container || !element || !field.getFieldAttr())
      return {};
    return LIT::StructExtractAttr::get(container, field.getFieldAttr(),
                                       element);
  }
  return {};
}

// Recurses towards the variable. memoryValues is written only at the variable itself, so a failure
// on the way leaves its content as it was.
bool BuiltinFunctionFolder::performStore(mlir::TypedAttr value,
                                         mlir::Value dest) {
  if (auto found = memoryValues.find(dest); found != memoryValues.end()) {
    found->second = value;
    return true;
  }
  if (auto rebind = dest.getDefiningOp<RebindOp>()) {
    mlir::Value inner = rebind->getOperand(0);
    // The reverse of the rebind in getLoadedValue: the value has to be turned back into the type
    // that the inner reference points to before it is stored there.
    mlir::Type element =
        ASTType(rebound(inner.getType())).getReferenceElementType();
    return element && performStore(getRebind(value, element), inner);
  }
  auto field = dest.getDefiningOp<RefStructGEROp>();
  if (!field || !field.getFieldAttr())
    return false;
  // The other fields must be carried over, so the whole container is read first. It may still be
  // partly uninitialized, which is fine here: only foldLoad refuses such values.
  mlir::TypedAttr container = getLoadedValue(field.getContainer());
  if (!container)
    return false;
  auto structType = llvm::dyn_cast<LIT::StructType>(container.getType());
  ASTDecl *decl = structType ? ASTType(structType).getDecl(state) : nullptr;
  auto structOp = decl ? decl->getOpAs<StructDeclOp>() : StructDeclOp();
  if (!structOp)
    return false;
  // Field types name the struct's parameters; the value's type binds them.
  ParameterEvaluator fieldTypes = state.getParameterEvaluator(
      structOp.getParams(), structType.getParamValues());
  llvm::SmallVector<StructFieldValue, 4> fields;
  // Rebuilds the struct with every field in declaration order. Storing 7 to y in a struct with x =
  // 1 and y = 2 gives x = 1, y = 7.
  for (StructFieldOp member : structOp.getBody()->getOps<StructFieldOp>()) {
    mlir::StringAttr name = member.getNameAttr();
    if (name == field.getFieldAttr()) {
      fields.emplace_back(name, value);
      continue;
    }
    mlir::Type type = fieldTypes.replace(member.getType());
    // The old field keeps its value, or its uninitialized marker, as an extract from the previous
    // content.
    mlir::TypedAttr old =
        type ? LIT::StructExtractAttr::get(container, name, type) : nullptr;
    if (!old)
      return false;
    fields.emplace_back(name, old);
  }
  mlir::TypedAttr rebuilt =
      LITStructAttr::get(state.getContext(), fields, structType);
  // The rebuilt struct is stored to the container's own reference, which may itself be a field;
  // each level rebuilds one struct until the variable is reached.
  return rebuilt && performStore(rebuilt, field.getContainer());
}

// Values bound in the branch stay in boundValues afterwards, which does no harm as the other
// branch defines different SSA values. Changes to memoryValues also remain, and foldConditional
// separates them.
template <typename TerminatorT>
mlir::TypedAttr BuiltinFunctionFolder::runBranch(mlir::Region &region) {
  if (region.empty())
    return {};
  mlir::Block &block = region.front();
  // An empty block has no last operation to read, so it is tested first. An empty region or
  // another kind of terminator yields null without a message.
  auto terminator =
      block.empty() ? TerminatorT() : llvm::dyn_cast<TerminatorT>(block.back());
  if (!terminator)
    return {};
  for (mlir::Operation &op : block.without_terminator())
    if (!foldAndRecord(&op))
      return {};
  // The value of the conditional is the single yielded operand. A branch that only stores to
  // variables and yields nothing is therefore refused, as is one yielding several values.
  if (terminator->getNumOperands() != 1) {
    emitError(terminator->getLoc()) << "can only handle single-result if";
    return {};
  }
  return findValue(terminator->getOperand(0));
}

template <typename IfOpT>
Folded BuiltinFunctionFolder::foldConditional(IfOpT op,
                                              mlir::TypedAttr condition) {
  using TerminatorT = std::conditional_t<std::is_same_v<IfOpT, Q::HLCF::IfOp>,
                                         Q::HLCF::YieldOp, ParamYieldOp>;
  // Both branches run; each sees the variables as they were before the
  // conditional, and a variable the branches leave different afterwards
  // holds the choice between the two.
  auto before = memoryValues;
  // Runs on the live map. A constant condition does not skip a branch, so both have to fold.
  mlir::TypedAttr thenValue = runBranch<TerminatorT>(op.getThenRegion());
  if (!thenValue)
    return Folded::failed();
  // Sets the first branch's contents aside and restores the saved ones, so that the second branch
  // does not see stores made in the first.
  auto afterThen = std::move(memoryValues);
  memoryValues = std::move(before);
  mlir::TypedAttr elseValue = runBranch<TerminatorT>(op.getElseRegion());
  if (!elseValue)
    return Folded::failed();
  // At this point memoryValues holds the contents after the else branch, and afterThen those after
  // the then branch. If x is 1 before and only the then branch stores 2, x becomes cond(condition,
  // 2, 1). Iterating over afterThen keeps the loop valid while entries are added to memoryValues.
  for (auto &[ref, thenContent] : afterThen) {
    mlir::TypedAttr &content = memoryValues[ref];
    // No content means the variable was declared inside the then branch, so there is nothing to
    // choose between. Equal contents need no conditional expression either.
    if (!content || content == thenContent) {
      content = thenContent;
      continue;
    }
    content = ParamOperatorAttr::get(
        POC::cond, {condition, thenContent, content}, thenContent.getType());
    if (!content)
      return Folded::unsupported();
  }
  return Folded::orUnsupported(ParamOperatorAttr::get(
      POC::cond, {condition, thenValue, elseValue}, thenValue.getType()));
}

// Entry point for a call in a compile-time expression; null when it does not fold. With
// reportErrors false, the messages of this outermost fold are dropped, but exceeded budgets and
// errors inside nested calls are still shown.
mlir::TypedAttr
SharedState::foldInlineBuiltinFunction(llvm::ArrayRef<mlir::TypedAttr> callList,
                                       mlir::Location loc, bool reportErrors) {
  return BuiltinFunctionFolder(*this, reportErrors,
                               /*checkingDefinition=*/false)
      .run(callList, loc);
}

// Zero for either limit selects the built-in default. The values are read as folds run, so they
// also apply to nested folds and definition checks.
void SharedState::setBuiltinFoldLimits(unsigned maxNesting,
                                       uint64_t stepBudget) {
  impl->builtinFoldMaxNesting = maxNesting;
  impl->builtinFoldStepBudget = stepBudget;
}

// Runs the body once with unknown values for all parameters and arguments. True means it folds and
// keeps its level. Otherwise the function is lowered to AlwaysInlineNoDebug, which run sees after
// resolving a callee and takes as a reason not to fold it.
bool SharedState::checkInlineBuiltinDefinition(ASTDecl &fnDecl) {
  auto fn = fnDecl.getOpAs<FnOp>();
  assert(fn && "a builtin function's declaration holds a function");
  // A function a parameter declares is never called directly, so nothing
  // folds it: it is inlined like any other.
  if (!fn.getSymNameAttr()) {
    fn.setInlineLevel(InlineLevel::AlwaysInlineNoDebug);
    return false;
  }
  // Each placeholder's type sees the placeholders of the parameters before
  // it.
  ParameterEvaluator placeholders = getParameterEvaluator();
  auto placeholder = [&](mlir::Type type) -> mlir::TypedAttr {
    // A placeholder carries only a type. When the type cannot be substituted, the result is null
    // and the caller clears `complete`.
    mlir::Type bound = placeholders.replace(type);
    return bound ? UnknownAttr::get(bound) : UnknownAttr();
  };
  llvm::SmallVector<mlir::TypedAttr, 6> paramValues;
  bool complete = true;
  for (ParamDeclAttr param : fn.collectAllParams(false)) {
    mlir::TypedAttr value = placeholder(param.getType());
    complete = complete && value;
    if (!complete)
      break;
    // Bound at once because the types of later parameters may name this one; the loop stops at the
    // first failure, as what follows could depend on it.
    placeholders.setDeclBinding(param, value, /*overwrite=*/true);
    paramValues.push_back(value);
  }
  FuncTypeGeneratorType signature = fn.getFullSignature();
  if (!signature)
    signature = fn.getFuncTypeGenerator();
  llvm::SmallVector<mlir::TypedAttr, 6> callList{
      SymbolConstantAttr::get(fnDecl.getSymbolRef(), signature, paramValues)};
  // The callee stays first and one placeholder per entry argument follows, the layout that run
  // expects. After a failure the list may hold nulls, but `complete` then keeps it from being
  // used.
  if (complete && !fn.getBodyRegion().empty())
    for (mlir::BlockArgument arg : fn.getBodyRegion().front().getArguments()) {
      mlir::TypedAttr value = placeholder(arg.getType());
      complete = complete && value;
      callList.push_back(value);
    }

  // A type that cannot be bound is reported where the signature was.
  if (complete && BuiltinFunctionFolder(*this, /*reportErrors=*/true,
                                        /*checkingDefinition=*/true)
                      .run(callList, fn.getLoc(), /*resolveCallee=*/false))
    return true;
  // Reached after a failed fold, an incomplete set of placeholders or an empty body. The function
  // stays usable: it is inlined as ordinary code and no longer evaluated by this folder.
  fn.setInlineLevel(InlineLevel::AlwaysInlineNoDebug);
  return false;
}
