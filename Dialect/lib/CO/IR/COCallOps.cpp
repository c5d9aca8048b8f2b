//===- COCallOps.cpp - The async calls ------------------------------------===//
//
// `co.invoke` starts an async function as a coroutine, `co.hot_invoke`
// calls it and completes it in place. Both are calls of the core dialect:
// their text, their checks against the callee, and what each prepares when
// the callee's body is inlined.
//
//===----------------------------------------------------------------------===//

#include "Dialect/CO/IR/CODialect.h"

#include "COOpsSupport.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::CO;

/// The type of a callee that is a function value, or null.
static FuncTypeGeneratorType getFuncValueType(TypedAttr callee) {
  return dyn_cast_if_present<FuncTypeGeneratorType>(callee ? callee.getType()
                                                           : Type());
}

static FuncType getCalleeBody(TypedAttr callee) {
  FuncTypeGeneratorType generator = getFuncValueType(callee);
  return generator ? generator.getBody() : FuncType();
}

/// The trailing async return slots of `callee` must be there, with their
/// conventions: the count the signature promises may exceed the arguments
/// when the raising flag is set without an error slot.
static LogicalResult verifyAsyncSlots(FuncType callee,
                                      function_ref<InFlightDiagnostic()> emit) {
  unsigned slots = callee.getNumAsyncReturnSlots();
  ArrayRef<ArgConvention> conventions = callee.getArgConventions();
  if (conventions.size() < slots)
    return emit() << "callee has " << conventions.size()
                  << " arguments but needs " << slots << " async return slots";
  bool throws = bitEnumContainsAll(callee.getFnEffects(), FnEffects::throws);
  if (throws && bitEnumContainsAll(callee.getFnEffects(), FnEffects::async)) {
    unsigned index = conventions.size() - slots;
    if (conventions[index] != ArgConvention::byref_error)
      return emit() << "callee argument #" << index
                    << " must be the 'byref_error' slot of a raising async "
                       "function";
  }
  return success();
}

/// `[G: V](operands) {attributes}`, the operands typed by the callee's
/// arguments, without the async return slots when `skipSlots` is set.
template <typename OpT>
static ParseResult parseAsyncCall(OpAsmParser &parser, OperationState &result,
                                  bool skipSlots) {
  llvm::SMLoc calleeLoc = parser.getCurrentLocation();
  auto &props = result.getOrAddProperties<typename OpT::Properties>();
  if (parseParametricCallee(parser, props.callee))
    return failure();
  FuncType body = getCalleeBody(props.callee);
  // A parameter-typed callee has no signature to type the operands.
  if (!body)
    return parser.emitError(calleeLoc, "expected type of callee to be "
                                       "FuncTypeGeneratorType");
  if (failed(
          verifyAsyncSlots(body, [&] { return parser.emitError(calleeLoc); })))
    return failure();

  SmallVector<OpAsmParser::UnresolvedOperand> operands;
  if (parser.parseLParen())
    return failure();
  llvm::SMLoc operandsLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(operands) || parser.parseRParen())
    return failure();
  if (CO::detail::parseAttrDictWithout(parser, result,
                                       OpT::getCalleeAttrName(result.name)))
    return failure();

  ArrayRef<Type> arguments = body.getArguments();
  if (skipSlots)
    arguments = arguments.drop_back(body.getNumAsyncReturnSlots());
  return parser.resolveOperands(operands, arguments, operandsLoc,
                                result.operands);
}

template <typename OpT>
static void printAsyncCall(OpAsmPrinter &printer, OpT op) {
  // The callee must type the operands; an op without one does not verify.
  if (!op.getCalleeType()) {
    printer.printGenericOp(op, /*printOpName=*/false);
    return;
  }
  printParametricCallee(printer, op.getCallee());
  printer << '(' << op.getArguments() << ')';
  printer.printOptionalAttrDict(op->getAttrs(),
                                {op.getCalleeAttrName().getValue()});
}

/// The checks both calls share: an async callee with its slots, and the
/// operands against its arguments.
static LogicalResult verifyAsyncCall(Operation *op, TypedAttr callee,
                                     ValueRange operands, bool skipSlots) {
  FuncType body = getCalleeBody(callee);
  if (!bitEnumContainsAll(body.getFnEffects(), FnEffects::async))
    return op->emitOpError("callable must be 'async'");
  if (failed(verifyAsyncSlots(body, [&] { return op->emitOpError(); })))
    return failure();
  return verifyCallOperands(op, operands, body, skipSlots);
}

//===----------------------------------------------------------------------===//
// co.hot_invoke
//===----------------------------------------------------------------------===//

ParseResult HotInvokeOp::parse(OpAsmParser &parser, OperationState &result) {
  if (parseAsyncCall<HotInvokeOp>(parser, result, /*skipSlots=*/false))
    return failure();
  auto &props = result.getOrAddProperties<Properties>();
  result.addTypes(getCalleeBody(props.callee).getResults());
  return success();
}

void HotInvokeOp::print(OpAsmPrinter &printer) {
  printAsyncCall(printer, *this);
}

LogicalResult HotInvokeOp::verify() {
  if (failed(verifyAsyncCall(*this, getCallee(), getArguments(),
                             /*skipSlots=*/false)))
    return failure();
  return verifyCallResults(*this, getResults(), getCalleeType().getBody());
}

FuncTypeGeneratorType HotInvokeOp::getCalleeType() {
  return getFuncValueType(getCallee());
}

bool HotInvokeOp::isAllowedInFunc() { return true; }

InlinePreparation HotInvokeOp::prepInline(RewriterBase &rewriter) {
  return createInlinedScope(rewriter, getLoc(), getResultTypes());
}

void HotInvokeOp::concretizeCallee(IRRewriter &rewriter,
                                   SymbolConstantAttr callee) {
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(callee); });
}

//===----------------------------------------------------------------------===//
// co.invoke
//===----------------------------------------------------------------------===//

ParseResult InvokeOp::parse(OpAsmParser &parser, OperationState &result) {
  if (parseAsyncCall<InvokeOp>(parser, result, /*skipSlots=*/true))
    return failure();
  result.addTypes(CoroutineType::get(parser.getContext()));
  return success();
}

void InvokeOp::print(OpAsmPrinter &printer) { printAsyncCall(printer, *this); }

LogicalResult InvokeOp::verify() {
  return verifyAsyncCall(*this, getCallee(), getArguments(),
                         /*skipSlots=*/true);
}

FuncTypeGeneratorType InvokeOp::getCalleeType() {
  return getFuncValueType(getCallee());
}

bool InvokeOp::isAllowedInFunc() { return true; }

InlinePreparation InvokeOp::prepInline(RewriterBase &rewriter) {
  // The body becomes the coroutine's own: its returns end the coroutine and
  // its slot arguments become the execute's block arguments.
  FuncType body = getCalleeType().getBody();
  auto execute = ExecuteOp::create(rewriter, getLoc(), body.getResults());
  return std::pair<Operation *, std::function<void(Operation *)>>(
      execute.getOperation(), [](Operation *) {});
}

void InvokeOp::concretizeCallee(IRRewriter &rewriter,
                                SymbolConstantAttr callee) {
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(callee); });
}
