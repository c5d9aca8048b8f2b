//===- BROXClosureOps.cpp - Closures and rebind ---------------------------===//
//
// Closures, register stubs, rebind and deferred operations.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "BROXOpsSupport.h"

#include "Dialect/BROX/IR/BROXSignatureSyntax.h"

#include "llvm/ADT/STLExtras.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// brox.create_closure
//===----------------------------------------------------------------------===//

FuncTypeGeneratorType
CreateClosureOp::inferClosureType(TypedAttr callee, unsigned numCaptures,
                                  std::optional<Location> loc) {
  // Without a location the caller only asks whether the type exists.
  auto fail = [&](const Twine &message) -> FuncTypeGeneratorType {
    if (loc)
      mlir::emitError(*loc) << message;
    // The null type is the only sign of failure for callers; inferReturnTypes and parse both test
    // for it and turn it into a failure of their own.
    return {};
  };
  if (!callee)
    return fail("'create_closure' expected TypedAttr 'callee'");
  auto generator = dyn_cast<FuncTypeGeneratorType>(callee.getType());
  if (!generator)
    return fail("'create_closure' attribute 'callee' must have "
                "FuncTypeGeneratorType");
  FuncType body = generator.getBody();
  size_t numArguments = body.getArguments().size();
  // This bound has to hold before the drop_front calls below, which may not drop more entries than
  // exist. Two captures for a callee of two arguments pass and give a closure without arguments;
  // three captures stop here.
  if (numCaptures > numArguments)
    return fail("provided " + Twine(numCaptures) +
                " operands but callee only has " + Twine(numArguments) +
                " to bind");
  // Binding nothing leaves the callee's type as it is.
  if (numCaptures == 0)
    return generator;

  MLIRContext *context = callee.getContext();
  // Captures bind the leading arguments, so the closure keeps the tail and all results: a callee
  // (A, B, C) -> R with one capture becomes (B, C) -> R.
  auto values = FunctionType::get(
      context, body.getArguments().drop_front(numCaptures), body.getResults());
  // There is one convention per argument, so the same number is dropped from the front; any other
  // count would shift each remaining argument onto its neighbour's convention.
  ArrayRef<ArgConvention> conventions =
      body.getArgConventions().drop_front(numCaptures);
  // The bit is added to the callee's own effects instead of replacing them. The verifier asks for
  // it on every closure that has captures.
  FnEffects effects = body.getFnEffects() | FnEffects::capturing;
  PogListAttr argList = body.getArgListAttrs();
  // The argument list may be null or hold no entries even though the signature has arguments. Both
  // forms are kept as they are, because there is nothing to drop from them.
  if (argList && !argList.getPogs().empty())
    argList = argList.cloneWith(argList.getPogs().drop_front(numCaptures));

  // Metadata of another dialect may refuse the shorter signature; that is a
  // failed inference, never an invalid type.
  FuncType closureBody;
  if (loc) {
    // With a location at hand, the checked constructor reports why the signature is refused and
    // returns null, which the test after the branches picks up.
    closureBody =
        FuncType::getChecked([&] { return mlir::emitError(*loc); }, values,
                             conventions, effects, body.getMetadata(), argList);
  } else {
    auto metadata =
        FnMetadataAttr::get(context, conventions, effects, body.getMetadata());
    // Validity is asked first so that a refused signature leaves closureBody null without any
    // diagnostic, matching the silent mode of the `fail` helper.
    if (FuncType::isValid(values, metadata, argList))
      closureBody = FuncType::get(context, values, metadata, argList);
  }
  if (!closureBody)
    return {};
  // Only the function body of the generator changes. Its input parameter types and parameter list
  // attributes carry over, so the closure is parameterised just as the callee is.
  return FuncTypeGeneratorType::get(generator.getInputParamTypes(), closureBody,
                                    generator.getParamListAttrs());
}

LogicalResult CreateClosureOp::inferReturnTypes(
    MLIRContext *, std::optional<Location> location, Adaptor adaptor,
    SmallVectorImpl<Type> &inferredReturnTypes) {
  // The optional location is passed straight through, so the caller's choice to give one decides
  // whether a mismatch is reported or merely returned as failure.
  FuncTypeGeneratorType type = inferClosureType(
      adaptor.getCallee(), adaptor.getCaptures().size(), location);
  if (!type)
    return failure();
  inferredReturnTypes.push_back(type);
  return success();
}

ParseResult CreateClosureOp::parse(OpAsmParser &parser,
                                   OperationState &result) {
  // The text is the callee, the captures in parentheses and an optional attribute dictionary.
  // Neither the operand types nor the result type is written: both are derived from the callee's
  // type, which is therefore needed before any operand can be resolved.
  TypedAttr callee;
  SmallVector<OpAsmParser::UnresolvedOperand> captures;
  if (parseParametricCallee(parser, callee) || parser.parseLParen())
    return failure();
  // Taken just after the opening parenthesis, so that errors from resolving the captures point at
  // the operand list and not at the end of the operation.
  llvm::SMLoc capturesLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(captures) || parser.parseRParen())
    return failure();

  llvm::SMLoc loc = parser.getCurrentLocation();
  auto generator = dyn_cast<FuncTypeGeneratorType>(callee.getType());
  if (!generator)
    return parser.emitError(loc, "expected type of callee to be "
                                 "FuncTypeGeneratorType");
  ArrayRef<Type> arguments = generator.getBody().getArguments();
  // inferClosureType makes the same check, but it runs only after take_front below has already
  // relied on it. With this test in place, too many captures end as a parse error.
  if (captures.size() > arguments.size())
    return parser.emitError(loc)
           << "provided " << captures.size() << " operands but callee only has "
           << arguments.size() << " to bind";

  if (detail::parseCheckedAttrDict(parser, result, {"callee"}))
    return failure();
  result.getOrAddProperties<Properties>().callee = callee;
  // Capture number i is resolved with the type of callee argument number i. Parsed captures
  // therefore match the callee by construction; the comparison in the verifier matters for
  // operations built in other ways.
  if (parser.resolveOperands(captures, arguments.take_front(captures.size()),
                             capturesLoc, result.operands))
    return failure();
  // A location is always given here, so a signature that cannot be formed is reported before
  // parsing fails.
  FuncTypeGeneratorType type =
      inferClosureType(callee, captures.size(), result.location);
  if (!type)
    return failure();
  result.addTypes(type);
  return success();
}

void CreateClosureOp::print(OpAsmPrinter &printer) {
  printParametricCallee(printer, getCallee());
  printer << '(';
  printer.printOperands(getCaptures());
  printer << ") ";
  // The callee is left out of the dictionary because it has been printed in front of the
  // parentheses. No types follow, since parse works them out again from the callee and the number
  // of captures.
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getCalleeAttrName().getValue()});
}

LogicalResult CreateClosureOp::verify() {
  // The cast presupposes a callee whose type is a generator of a function type; it is not a check
  // and yields no diagnostic.
  FuncType callee =
      cast<FuncTypeGeneratorType>(getCallee().getType()).getBody();
  FuncType closure = getType().getBody();
  ArrayRef<Type> calleeArgs = callee.getArguments();
  ArrayRef<Type> closureArgs = closure.getArguments();
  size_t numCaptures = getCaptures().size();

  if (numCaptures > calleeArgs.size())
    return emitOpError() << "provided " << numCaptures
                         << " operands but callee only has "
                         << calleeArgs.size() << " to bind";
  // The sizes are unsigned, so this subtraction depends on the check above to keep from wrapping.
  // Three callee arguments and one capture leave an expected count of two.
  size_t expected = calleeArgs.size() - numCaptures;
  if (closureArgs.size() != expected)
    return emitOpError() << "result signature has " << closureArgs.size()
                         << " arguments but expected " << expected;
  // The first numCaptures callee arguments belong to the captures. Indexing calleeArgs is in range
  // because the capture count was compared with it first.
  for (auto [index, capture] : llvm::enumerate(getCaptures())) {
    if (capture.getType() != calleeArgs[index])
      return emitOpError() << "operand #" << index << " has type "
                           << capture.getType()
                           << " but callee argument type expected "
                           << calleeArgs[index];
  }
  // What is left of the callee's arguments must appear in the closure unchanged and in order. With
  // two captures, closure argument #0 is held against callee argument #2.
  for (auto [index, type] : llvm::enumerate(closureArgs)) {
    if (type != calleeArgs[numCaptures + index])
      return emitOpError() << "result signature argument #" << index
                           << " type is " << type << " but expected to be "
                           << calleeArgs[numCaptures + index];
  }
  // Without captures the bit is not demanded, which agrees with inferClosureType handing back the
  // callee's type untouched in that case.
  if (numCaptures > 0 &&
      !bitEnumContainsAll(closure.getFnEffects(), FnEffects::capturing))
    return emitOpError("has captures, so result signature must be "
                       "'capturing'");

  // A call through the closure runs the callee: it returns what the callee
  // returns and passes the remaining arguments as the callee takes them.
  if (closure.getResults() != callee.getResults())
    return emitOpError() << "result signature returns "
                         << typeListText(closure.getResults())
                         << " but the callee returns "
                         << typeListText(callee.getResults())
                         << "; give the closure the callee's results";
  // Same shift by numCaptures as for the types. A difference in convention alone, with equal
  // types, is enough to reject the closure.
  for (size_t index = 0; index < closureArgs.size(); ++index) {
    ArgConvention have = closure.getArgConvention(index);
    ArgConvention want = callee.getArgConvention(numCaptures + index);
    if (have != want)
      return emitOpError() << "result signature argument #" << index
                           << " is passed '" << stringifyArgConvention(have)
                           << "' but callee argument #" << numCaptures + index
                           << " is passed '" << stringifyArgConvention(want)
                           << "'; use the callee's convention";
  }
  return success();
}

// The bound arguments are exactly the captures, in operand order; the arguments still open are
// found in the result type only.
ValueRange CreateClosureOp::getArguments() { return getCaptures(); }

bool CreateClosureOp::isAllowedInFunc() { return true; }

InlinePreparation CreateClosureOp::prepInline(RewriterBase &rewriter) {
  // The callee's body moves into the staged closure unchanged: its returns
  // already return from the closure.
  auto staged = StageClosureOp::create(rewriter, getLoc(), getType());
  return std::make_pair(staged.getOperation(),
                        std::function<void(Operation *)>([](Operation *) {}));
}

void CreateClosureOp::concretizeCallee(IRRewriter &rewriter,
                                       SymbolConstantAttr callee) {
  // The change goes through the rewriter so that its listener learns of it. The result type is not
  // recomputed, so the new callee must have a signature that still satisfies the verifier against
  // the existing closure type.
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(callee); });
}

//===----------------------------------------------------------------------===//
// brox.create_reg_stub
//===----------------------------------------------------------------------===//

namespace {
/// The two signatures a register stub relates, when both are known.
struct StubSignatures {
  // Function body of the callee's generator type, without the generator's parameters.
  FuncType callee;
  // Function body of the stub's result type; the index taken by the two argument type queries
  // below counts its arguments.
  FuncType stub;
  /// The stub has a result slot for a callee that returns its value.
  bool extraSlot;
};
} // namespace

static std::optional<StubSignatures> getStubSignatures(CreateRegStubOp op) {
  TypedAttr callee = op.getCallee();
  auto calleeType =
      callee ? dyn_cast<FuncTypeGeneratorType>(callee.getType()) : nullptr;
  auto stubType = dyn_cast<FuncTypeGeneratorType>(op.getResult().getType());
  // A missing callee or a type that is no function generator gives no answer instead of a failed
  // cast, so the argument type queries can return a null type for such an operation.
  if (!calleeType || !stubType)
    return std::nullopt;
  FuncType calleeBody = calleeType.getBody(), stubBody = stubType.getBody();
  // When both sides have a memory-only result, the slot is an ordinary argument of the callee too,
  // and arguments pair up one to one. Only a stub with such a result over a callee without one has
  // an argument the callee lacks.
  return StubSignatures{calleeBody, stubBody,
                        stubBody.hasMemoryOnlyResult() &&
                            !calleeBody.hasMemoryOnlyResult()};
}

// Gives the callee-side type that belongs to a stub argument. For a callee (A, B) -> R and a stub
// with a trailing result slot, indices 0 and 1 give A and B, and index 2 gives R.
Type CreateRegStubOp::getCalleeArgType(unsigned index) {
  std::optional<StubSignatures> sigs = getStubSignatures(*this);
  if (!sigs || index >= sigs->stub.getArguments().size())
    return {};
  // The slot has no counterpart among the callee's arguments, so it is paired with the callee's
  // first result. The verifier insists on exactly one result in this case.
  if (sigs->extraSlot &&
      sigs->stub.getArgConvention(index) == ArgConvention::byref_result) {
    ArrayRef<Type> results = sigs->callee.getResults();
    return results.empty() ? Type() : results.front();
  }
  ArrayRef<Type> arguments = sigs->callee.getArguments();
  // The index was checked against the stub's arguments only, and the callee may have fewer, so it
  // is checked again here. A null type means there is no counterpart.
  return index < arguments.size() ? arguments[index] : Type();
}

// Gives the stub argument's type with a single-element memory-only wrapper looked through. A
// pointer to a struct holding just T comes back as a pointer to T, which the verifier then accepts
// for a callee argument T. Whatever does not fit that shape is returned unchanged.
Type CreateRegStubOp::getOriginalArgType(unsigned index) {
  std::optional<StubSignatures> sigs = getStubSignatures(*this);
  if (!sigs || index >= sigs->stub.getArguments().size())
    return {};
  Type type = sigs->stub.getArguments()[index];
  // An exact match needs no unwrapping. Testing it first also keeps a wrapper that the callee
  // itself expects from being taken apart.
  if (type == getCalleeArgType(index))
    return type;
  ArgConvention convention = sigs->stub.getArgConvention(index);
  // For these two conventions the declared type stands as written, even if it is a pointer to a
  // wrapper.
  if (convention == ArgConvention::read || convention == ArgConvention::owned)
    return type;
  // A pointer to a memory-only struct of one element stands for a pointer
  // to that element.
  auto pointer = dyn_cast<PointerType>(type);
  auto wrapper =
      pointer ? dyn_cast<StructType>(pointer.getElementType()) : StructType();
  // The element count is optional, and comparing it with an engaged 1 makes an unknown count
  // differ as well. A struct whose size is not known yet is thus left wrapped.
  if (!wrapper || wrapper.getNumElements() != std::optional<size_t>(1) ||
      !wrapper.isDefinitelyMemoryOnly())
    return type;
  // The element types can be unavailable separately from the count, and an entry can be null, so
  // both are tested before the front element is used.
  std::optional<SmallVector<Type>> elements = wrapper.getElementTypes();
  if (!elements || elements->size() != 1 || !elements->front())
    return type;
  // A fresh pointer type is built from the element alone; properties of the original pointer, such
  // as being non-null, are not carried over.
  return PointerType::get(elements->front(), 0u, /*isNonNull=*/false);
}

ParseResult CreateRegStubOp::parse(OpAsmParser &parser,
                                   OperationState &result) {
  TypedAttr callee;
  if (parseParametricCallee(parser, callee) ||
      detail::parseCheckedAttrDict(parser, result, {"callee"}) ||
      parser.parseColon())
    return failure();
  llvm::SMLoc typeLoc = parser.getCurrentLocation();
  Type type;
  // A type written in full is read by the general parser; otherwise the callback reads the short
  // form without dialect prefix. The printer emits its type stripped, which is the form the
  // callback handles.
  if (parser.parseCustomTypeWithFallback(type, [&](Type &parsed) {
        parsed = GeneratorType::parse(parser);
        return success(static_cast<bool>(parsed));
      }))
    return failure();
  // GeneratorType::parse accepts generators in general, so the narrower requirement of a function
  // body needs its own test. The saved location makes the error point at the type.
  if (!isa<FuncTypeGeneratorType>(type))
    return parser.emitError(typeLoc)
           << "expected a generator of a function type as the stub's "
              "signature, but got "
           << type;
  result.getOrAddProperties<Properties>().callee = callee;
  result.addTypes(type);
  return success();
}

void CreateRegStubOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printParametricCallee(printer, getCallee());
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getCalleeAttrName().getValue()});
  printer << " : ";
  printer.printStrippedAttrOrType(getType());
}

LogicalResult CreateRegStubOp::verify() {
  std::optional<StubSignatures> sigs = getStubSignatures(*this);
  // The accessors above tolerate incomplete operations, whereas the verifier dereferences the
  // result directly and depends on both signatures being there.
  assert(sigs && "the generated checks ensure both signatures");
  FuncType callee = sigs->callee, stub = sigs->stub;

  if (bitEnumContainsAll(callee.getFnEffects(), FnEffects::throws) ||
      bitEnumContainsAll(stub.getFnEffects(), FnEffects::throws))
    return emitOpError("throwing function not supported");
  // A stub may declare results of type none, which carry no value. Anything else must leave
  // through a slot argument.
  if (llvm::any_of(stub.getResults(),
                   [](Type type) { return !isa<NoneType>(type); }))
    return emitOpError("result signature with output types not supported");

  // The callee's result reaches the caller only through a slot: exactly one
  // slot for exactly one result, and no result left without one.
  if (sigs->extraSlot) {
    // The loops and helpers below treat every 'byref_result' argument as the slot, so a second one
    // would be paired with the same callee result.
    size_t numSlots =
        llvm::count(stub.getArgConventions(), ArgConvention::byref_result);
    if (numSlots > 1)
      return emitOpError() << "result signature has " << numSlots
                           << " 'byref_result' slots but the callee's result "
                              "needs one; keep only the last";
    size_t numResults = callee.getResults().size();
    if (numResults == 0)
      return emitOpError("result signature has a 'byref_result' slot but the "
                         "callee returns nothing; drop the slot argument");
    if (numResults > 1)
      return emitOpError() << "callee returns " << numResults
                           << " results but the result signature has one "
                              "'byref_result' slot; a stub forwards one "
                              "result";
  } else if (llvm::any_of(callee.getResults(),
                          [](Type type) { return !isa<NoneType>(type); })) {
    // Reached only for a result other than none, since a callee that returns none has no value to
    // lose.
    return emitOpError() << "callee returns "
                         << typeListText(callee.getResults())
                         << " but the result signature has no 'byref_result' "
                            "slot for it; add a trailing 'byref_result' "
                            "argument";
  }

  // The slot counts as one argument more: a callee with two arguments that returns a value through
  // the slot needs a stub with three, and one without an extra slot needs two.
  size_t expected = callee.getArguments().size() + (sigs->extraSlot ? 1 : 0);
  size_t numArguments = stub.getArguments().size();
  if (numArguments != expected)
    return emitOpError() << "result signature has " << numArguments
                         << " arguments, but the expected count is "
                         << expected;
  // Each stub argument, after unwrapping, must either equal its callee-side type or be a pointer
  // to it. For a callee argument T, both T and a pointer to T pass, while a pointer to a pointer
  // to T does not.
  for (unsigned index = 0; index < numArguments; ++index) {
    Type original = getOriginalArgType(index);
    Type calleeArg = getCalleeArgType(index);
    assert(original && calleeArg && "counts and slots were checked above");
    if (original == calleeArg)
      continue;
    auto pointer = dyn_cast<PointerType>(original);
    if (pointer && pointer.getElementType() == calleeArg)
      continue;
    return emitOpError() << "result signature argument #" << index
                         << " type is " << original
                         << " but callee signature argument is " << calleeArg;
  }
  return success();
}

bool CreateRegStubOp::isAllowedInFunc() { return true; }

void CreateRegStubOp::concretizeCallee(IRRewriter &rewriter,
                                       SymbolConstantAttr callee) {
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(callee); });
}

//===----------------------------------------------------------------------===//
// brox.stage_closure
//===----------------------------------------------------------------------===//

ArrayRef<Type> StageClosureOp::getResultTypes() {
  // These are the results in the closure's signature, not the results of this operation, which
  // produces the closure value.
  return getType().getBody().getValues().getResults();
}

ParseResult StageClosureOp::parse(OpAsmParser &parser, OperationState &result) {
  ParamDeclArrayAttr inputs, outputs;
  FuncTypeGeneratorType type;
  SmallVector<OpAsmParser::Argument> arguments;
  // The signature is read before the region because it supplies the names and types of the entry
  // block's arguments, which parseRegion then binds.
  if (parser.parseEqual() ||
      parseFunctionFuncTypeGenerator(parser, inputs, outputs, type, arguments))
    return failure();
  llvm::SMLoc loc = parser.getCurrentLocation();
  Region *body = result.addRegion();
  // With shadowing disabled, a closure argument may not reuse a name that is already visible
  // around the operation.
  if (parser.parseRegion(*body, arguments, /*enableNameShadowing=*/false))
    return failure();
  // The signature syntax has room for input and output parameters, so they are parsed and then
  // refused. The printer passes empty lists in their place.
  if (!inputs.getValue().empty() || !outputs.getValue().empty())
    return parser.emitError(loc, "staged closures cannot have parameters");
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  result.addTypes(type);
  return success();
}

void StageClosureOp::print(OpAsmPrinter &printer) {
  printer << " = ";
  printFunctionFuncTypeGenerator(printer, {}, {}, getType(), &getBodyRegion());
  printer << ' ';
  // The entry block arguments are omitted because the signature has already printed them, and
  // parse takes them from there.
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true,
                      /*printEmptyBlock=*/false);
  printer.printOptionalAttrDict((*this)->getAttrs());
}

LogicalResult StageClosureOp::verify() {
  // The signature prints the entry block's arguments by name: a block that
  // disagrees with it would print text that reads back differently.
  return detail::verifyEntryBlockMatches(*this, getBodyRegion(),
                                         getType().getBody().getValues());
}

//===----------------------------------------------------------------------===//
// brox.rebind
//===----------------------------------------------------------------------===//

Value RebindOp::strip(Value value) {
  // Follows a whole chain of rebinds to its source: for a rebind of a rebind of x, the answer is
  // x. A block argument has no defining operation, which ends the loop, and a value that is not a
  // rebind comes back as it is.
  while (auto rebind = value.getDefiningOp<RebindOp>())
    value = rebind.getInput();
  return value;
}

//===----------------------------------------------------------------------===//
// brox.deferred
//===----------------------------------------------------------------------===//

ParseResult DeferredOp::parse(OpAsmParser &parser, OperationState &result) {
  // The order of the text is: quoted operation name, optional operands with their types in
  // parentheses, the named operation's attribute dictionary, this operation's own optional
  // dictionary, optional result types after a colon, and an optional `properties` clause. The
  // printer must keep to the same order.
  StringAttr opName;
  if (parser.parseAttribute(opName))
    return failure();

  SmallVector<OpAsmParser::UnresolvedOperand> operands;
  SmallVector<Type> operandTypes;
  llvm::SMLoc operandsLoc = parser.getCurrentLocation();
  // The parentheses are absent when there are no operands, as in the printer. In that case both
  // lists stay empty and resolving them later does nothing.
  if (succeeded(parser.parseOptionalLParen())) {
    operandsLoc = parser.getCurrentLocation();
    if (parser.parseOperandList(operands) ||
        parser.parseColonTypeList(operandTypes) || parser.parseRParen())
      return failure();
  }

  DictionaryAttr opAttrs;
  // This dictionary is required and belongs to the operation to be built later. The optional one
  // after it holds the attributes of the deferred operation itself; the two are never merged.
  if (parser.parseAttribute(opAttrs))
    return failure();
  llvm::SMLoc dictLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();

  SmallVector<Type> resultTypes;
  if (succeeded(parser.parseOptionalColon()) &&
      parser.parseTypeList(resultTypes))
    return failure();

  // Stays null without the clause, and the property is then left unset, which the printer
  // recognises by printing no clause.
  Attribute opProperties;
  if (succeeded(parser.parseOptionalKeyword("properties")) &&
      parser.parseAttribute(opProperties))
    return failure();

  // Names already supplied by the syntax, which the dictionary must not give a second time. The
  // properties entry joins them only when its clause was written.
  SmallVector<StringRef, 3> written = {
      getOpNameAttrName(result.name).getValue(),
      getOpAttrsAttrName(result.name).getValue()};
  if (opProperties)
    written.push_back(getOpPropertiesAttrName(result.name).getValue());
  if (detail::rejectAttrsGivenTwice(parser, dictLoc, result.attributes,
                                    written) ||
      failed(verifyInherentAttrs(result.name, result.attributes, [&] {
        return parser.emitError(dictLoc)
               << "'" << result.name.getStringRef() << "' op ";
      })))
    return failure();

  // The named operation's dialect is loaded as the parser loads the dialect
  // of every operation it reads, so that the name can be checked.
  StringRef dialect = opName.getValue().split('.').first;
  (void)parser.getContext()->getOrLoadDialect(dialect);

  // The outcome of loading the dialect is ignored on purpose, as the cast to void shows: an
  // unknown dialect is no syntax error, and the verifier is the one to report the name.
  Properties &properties = result.getOrAddProperties<Properties>();
  properties.opName = opName;
  properties.opAttrs = opAttrs;
  if (opProperties)
    properties.opProperties = opProperties;
  // Operands and written types must agree in number; a mismatch is reported at the start of the
  // operand list.
  if (parser.resolveOperands(operands, operandTypes, operandsLoc,
                             result.operands))
    return failure();
  result.addTypes(resultTypes);
  return success();
}

void DeferredOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printer.printAttributeWithoutType(getOpNameAttr());
  if (!getOperands().empty()) {
    printer << '(';
    printer.printOperands(getOperands());
    printer << " : ";
    llvm::interleaveComma(getOperands().getTypes(), printer);
    printer << ')';
  }
  printer << ' ';
  printer.printAttributeWithoutType(getOpAttrsAttr());
  // All three attributes have their own place in the text, so they are kept out of this
  // dictionary. Printing them here as well would make parse refuse the text.
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getOpNameAttrName().getValue(),
                                 getOpAttrsAttrName().getValue(),
                                 getOpPropertiesAttrName().getValue()});
  if (!getResults().empty()) {
    printer << " : ";
    llvm::interleaveComma(getResultTypes(), printer);
  }
  if (Attribute opProperties = getOpPropertiesAttr()) {
    printer << " properties ";
    printer.printAttribute(opProperties);
  }
}

// Looks for a placeholder opening anywhere in the text, without checking that it is closed or well
// formed. A name such as "x.%arg<0>" counts as a template, while "x.y" does not.
bool Q::BROX::isFStringTemplate(llvm::StringRef text) {
  return text.contains("%arg<") || text.contains("%param<") ||
         text.contains("%type_of(");
}

LogicalResult DeferredOp::verify() {
  // Elaboration builds the named operation; a name that no loaded dialect
  // registers could only fail there, far from its cause. A template is
  // parsed only then, with its parameters.
  if (isFStringTemplate(getOpName()) ||
      RegisteredOperationName::lookup(getOpName(), getContext()))
    return success();
  // Only the custom parser loads the named dialect; the generic parser and
  // the bytecode reader do not, and verification, which may run in parallel,
  // must not. A dialect that the context's registry provides but nobody has
  // loaded cannot list its operations without loading, so the name resolves
  // to it; the text form, which loads it, checks the operation.
  MLIRContext *context = getContext();
  // The part before the first dot names the dialect: "arith.addi" gives "arith". A name without a
  // dot is taken whole.
  StringRef dialect = getOpName().split('.').first;
  // Only an unloaded dialect gets the benefit of the doubt. Once a dialect is loaded, the lookup
  // above has already seen its operations, so a misspelt name in it goes on to the error, as does
  // a name whose dialect the registry does not know.
  if (!context->getLoadedDialect(dialect) &&
      context->getDialectRegistry().getDialectAllocator(dialect))
    return success();
  return emitOpError() << "names '" << getOpName()
                       << "', which is not a registered operation; load "
                          "the dialect that defines it or correct the name";
}
