//===- COOps.cpp - Text, verifiers and interfaces of the co ops -----------===//
//
// Everything of the operations but the two async calls and the await fusion:
// the result-type list that `co.execute` and `co.handle` share, the inline
// coroutine body, the suspension point and its number, and the names the
// printer gives to slots and handles.
//
//===----------------------------------------------------------------------===//

#include "Dialect/CO/IR/CODialect.h"

#include "COOpsSupport.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSignatureSyntax.h"
#include "Dialect/BROX/IR/BROXTypedAttrOf.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::CO;

#define GET_OP_CLASSES
#include "Dialect/CO/IR/COOps.cpp.inc"

//===----------------------------------------------------------------------===//
// Shared pieces of the custom forms
//===----------------------------------------------------------------------===//

ParseResult Q::BROX::parseCoroutineTypes(OpAsmParser &parser,
                                         TypeArrayAttr &types) {
  // An omitted list and an empty one are the same here: without a colon the list stays empty and
  // `types` is still set, to an empty array rather than null. Once a colon is read, at least one
  // type must follow.
  SmallVector<Type> list;
  if (succeeded(parser.parseOptionalColon()) && parser.parseTypeList(list))
    return failure();
  types = TypeArrayAttr::get(parser.getContext(), list);
  return success();
}

void Q::BROX::printCoroutineTypes(OpAsmPrinter &printer, Operation *,
                                  TypeArrayAttr types) {
  // A null or empty list prints nothing, not even the colon, because the parser wants a type after
  // a colon. Both read back as an empty list, so a caller that must keep null apart has to check
  // for it first, as `co.execute` does.
  if (!types || types.getValue().empty())
    return;
  printer << " : ";
  llvm::interleaveComma(types.getValue(), printer);
}

//===----------------------------------------------------------------------===//
// co.execute
//===----------------------------------------------------------------------===//

/// The keywords of the body's slot arguments: the error slot comes before
/// the result slot, and a lone slot is the result slot.
static constexpr StringLiteral kErrorSlot = "byref_error";
static constexpr StringLiteral kResultSlot = "byref_result";

// Counts from the end of the list. With two slots, index 0 gives `byref_error` and index 1 gives
// `byref_result`; with one slot, 0 + 1 == 1 gives `byref_result`. The parser and the printer both
// ask this function, which keeps the text they accept and write the same.
static StringRef getSlotKeyword(unsigned index, unsigned count) {
  return index + 1 == count ? kResultSlot : kErrorSlot;
}

// Reads the form `: types (slots) {body} attributes`, where all but the body may be left out. The
// steps must stay in the order in which `print` writes them.
ParseResult ExecuteOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  if (parseCoroutineTypes(parser, props.types))
    return failure();

  SmallVector<OpAsmParser::Argument> arguments;
  // The parentheses are optional, but once opened they must hold at least one slot, since the list
  // is parsed without a delimiter of its own. The printer therefore leaves them out for a body
  // without arguments.
  if (succeeded(parser.parseOptionalLParen())) {
    llvm::SMLoc listLoc = parser.getCurrentLocation();
    SmallVector<StringRef> keywords;
    auto parseSlot = [&]() -> ParseResult {
      OpAsmParser::Argument &argument = arguments.emplace_back();
      StringRef keyword;
      if (parser.parseArgument(argument, /*allowType=*/true) ||
          parser.parseKeyword(&keyword))
        return failure();
      keywords.push_back(keyword);
      return success();
    };
    if (parser.parseCommaSeparatedList(parseSlot) || parser.parseRParen())
      return failure();
    // The keywords can be checked only after the whole list is read, because the one expected at
    // an index depends on the count. A lone `byref_error` is rejected: index 0 of one slot must be
    // `byref_result`.
    if (arguments.size() > 2)
      return parser.emitError(listLoc, "body expected at most 2 arguments");
    for (auto [i, keyword] : llvm::enumerate(keywords)) {
      StringRef expected = getSlotKeyword(i, keywords.size());
      if (keyword != expected)
        return parser.emitError(listLoc, "expected '")
               << expected << "' after body argument #" << i << ", found '"
               << keyword << "'";
    }
  }

  Region *body = result.addRegion();
  // The slots become the arguments of the body's entry block. Shadowing is off, so a slot may not
  // reuse the name of a value that is visible outside. The trailing dictionary may not give the
  // type list again, as it was read before the body.
  if (parser.parseRegion(*body, arguments, /*enableNameShadowing=*/false) ||
      CO::detail::parseAttrDictWithout(parser, result,
                                       getTypesAttrName(result.name)))
    return failure();
  // The result type is not in the text: it is the one handle type, which has no parameters.
  result.addTypes(CoroutineType::get(parser.getContext()));
  return success();
}

void ExecuteOp::print(OpAsmPrinter &printer) {
  Region &body = getBodyRegion();
  unsigned count = body.empty() ? 0 : body.front().getNumArguments();
  // Only a body that does not verify has more slots than the form can say.
  if (count > 2 || !getTypesAttr()) {
    // The generic form also covers a missing type list. The custom form would print nothing for it
    // and read it back as an empty list, which is a different attribute.
    printer.printGenericOp(*this, /*printOpName=*/false);
    return;
  }
  printCoroutineTypes(printer, *this, getTypesAttr());
  if (count != 0) {
    printer << " (";
    llvm::interleaveComma(
        llvm::enumerate(body.front().getArguments()), printer, [&](auto item) {
          BlockArgument slot = item.value();
          printer.printOperand(slot);
          printer << " : ";
          printer.printType(slot.getType());
          printer << ' ' << getSlotKeyword(item.index(), count);
        });
    printer << ')';
  }
  printer << ' ';
  // The entry block's arguments were already printed as slots with their keywords, so the region
  // must not print them again.
  printer.printRegion(body, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getTypesAttrName().getValue()});
}

LogicalResult ExecuteOp::verify() {
  if (getBodyRegion().front().getNumArguments() > 2)
    return emitOpError("body expected at most 2 arguments");
  return success();
}

ArrayRef<Type> ExecuteOp::getResultTypes() {
  // Asked of nested returns too, which may be verified before this op.
  TypeArrayAttr types = getTypes();
  // An absent list gives an empty range instead of a call on a null attribute, so a nested return
  // can ask while this op is still unverified.
  return types ? types.getValue() : ArrayRef<Type>();
}

//===----------------------------------------------------------------------===//
// co.get_byref_error_result
//===----------------------------------------------------------------------===//

void GetByRefErrorAndResultOp::getAsmResultNames(
    OpAsmSetValueNameFn setNameFn) {
  setNameFn(getResultSlot(), "result");
  // The error slot is optional and gets a name only when the op has that result.
  if (Value error = getErrorSlot())
    setNameFn(error, "error");
}

//===----------------------------------------------------------------------===//
// co.handle
//===----------------------------------------------------------------------===//

ParseResult HandleOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  // The dictionary comes before the type list here, the reverse of `co.execute`, and `print`
  // follows the same order.
  if (CO::detail::parseAttrDictWithout(parser, result,
                                       getTypesAttrName(result.name)) ||
      parseCoroutineTypes(parser, props.types))
    return failure();
  result.addTypes(CoroutineType::get(parser.getContext()));
  return success();
}

void HandleOp::print(OpAsmPrinter &printer) {
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getTypesAttrName().getValue()});
  // The list begins with its own blank: two stand before its colon.
  printer << ' ';
  printCoroutineTypes(printer, *this, getTypesAttr());
}

// Compares the op with the nearest enclosing `FuncOp`, however many other ops lie between. Outside
// such a function there is nothing to compare and the op passes. Otherwise the function must have
// one result, of the handle's type.
LogicalResult HandleOp::verify() {
  auto func = (*this)->getParentOfType<FuncOp>();
  if (!func)
    return success();
  FunctionType signature = func.getFuncTypeGenerator().getBody().getValues();
  if (signature.getNumResults() != 1) {
    InFlightDiagnostic diag =
        emitOpError("surrounding function must have 1 result");
    // The note has to be attached before the return: the diagnostic is reported once it is
    // converted to a failure or destroyed.
    diag.attachNote(func.getLoc()) << "see function here";
    return diag;
  }
  Type returned = signature.getResult(0);
  if (returned != getCoroutine().getType()) {
    InFlightDiagnostic diag = emitOpError(
        "surrounding function result type does not match coroutine handle "
        "type");
    // The type is written as in the IR, without the quotes a diagnostic
    // puts around a streamed type.
    std::string text;
    // The stream is a temporary that ends with this statement, so `text` is complete when the note
    // below reads it.
    llvm::raw_string_ostream(text) << returned;
    diag.attachNote(func.getLoc()) << "surrounding function returns " << text;
    return diag;
  }
  return success();
}

//===----------------------------------------------------------------------===//
// co.suspend
//===----------------------------------------------------------------------===//

/// Whether `body` takes the current coroutine's handle, or nothing.
static bool takesHandleOrNothing(Region &body) {
  if (body.empty())
    return true;
  Block &entry = body.front();
  // This is the rule that `verify` enforces and the limit of what the custom form can show: no
  // argument, or one handle. A body without blocks passes as well, before `front()` could be
  // called on it.
  return entry.getNumArguments() == 0 ||
         (entry.getNumArguments() == 1 &&
          isa<CoroutineType>(entry.getArgument(0).getType()));
}

ParseResult SuspendOp::parse(OpAsmParser &parser, OperationState &result) {
  SmallVector<OpAsmParser::Argument> arguments;
  if (succeeded(parser.parseOptionalLParen())) {
    OpAsmParser::Argument &handle = arguments.emplace_back();
    if (parser.parseArgument(handle) || parser.parseRParen())
      return failure();
    // The text holds only the handle's name. Its type must be filled in before `parseRegion`,
    // which builds the entry block's argument from it.
    handle.type = CoroutineType::get(parser.getContext());
  }
  Region *body = result.addRegion();
  if (parser.parseRegion(*body, arguments, /*enableNameShadowing=*/false) ||
      parser.parseOptionalAttrDict(result.attributes))
    return failure();
  return success();
}

void SuspendOp::print(OpAsmPrinter &printer) {
  Region &body = getBody();
  // The custom form prints the argument without its type, so a lone `i32` argument would read back
  // as a handle. Such a body is printed generically, which keeps an op that fails verification
  // readable.
  if (!takesHandleOrNothing(body)) {
    printer.printGenericOp(*this, /*printOpName=*/false);
    return;
  }
  if (!body.empty() && body.front().getNumArguments() == 1) {
    printer << " (";
    printer.printOperand(body.front().getArgument(0));
    printer << ')';
  }
  printer << ' ';
  printer.printRegion(body, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
  // The number of the suspension point is an ordinary entry of this dictionary, so it goes through
  // the text without syntax of its own.
  printer.printOptionalAttrDict((*this)->getAttrs());
}

LogicalResult SuspendOp::verify() {
  if (!takesHandleOrNothing(getBody()))
    return emitOpError("expected its body region to have a single "
                       "`!co.routine` type argument or no arguments");
  return success();
}

void SuspendOp::getAsmBlockArgumentNames(Region &region,
                                         OpAsmSetValueNameFn setNameFn) {
  // The emptiness check must come first, because `front()` needs a block.
  if (region.empty() || region.front().getNumArguments() == 0)
    return;
  setNameFn(region.front().getArgument(0), "hdl");
}

// Gives nothing when the attribute is missing or is not a signless 32-bit integer, so it can be
// asked of an op that was not verified. A stored 0 is returned as it is; rejecting that value is
// left to the dialect's attribute verifier.
std::optional<uint32_t> SuspendOp::getResumeIndex() {
  auto index =
      (*this)->getAttrOfType<IntegerAttr>(CODialect::kResumeIndexAttrName);
  if (!index || !index.getType().isSignlessInteger(32))
    return std::nullopt;
  // Zero extension undoes the signed cast in `setResumeIndex`: 4294967295 is stored as the bits of
  // -1 and comes back as 4294967295.
  return static_cast<uint32_t>(index.getValue().getZExtValue());
}

void SuspendOp::setResumeIndex(uint32_t index) {
  // The dialect's attribute verifier rejects 0 too, so numbering has to start at 1.
  assert(index != 0 && "0 is the state of a coroutine that has not started");
  Builder builder(getContext());
  (*this)->setAttr(CODialect::kResumeIndexAttrName,
                   builder.getI32IntegerAttr(static_cast<int32_t>(index)));
}

//===----------------------------------------------------------------------===//
// co.discarded
//===----------------------------------------------------------------------===//

LogicalResult DiscardedOp::canonicalize(DiscardedOp op,
                                        PatternRewriter &rewriter) {
  // A body inlined into another one runs as part of that coroutine, which
  // is running: it was never destroyed before it started.
  if (isa_and_present<FunctionLike>(op->getParentOp()))
    return failure();
  // Reached when the direct parent is not function-like, as in the body of a `co.execute`.
  // Directly inside a function the answer is not known here, so the op is left alone there.
  rewriter.replaceOpWithNewOp<ParamConstantOp>(
      op, SIMDAttr::getScalarBool(op.getContext(), false));
  return success();
}
