//===- POPMemoryOps.cpp - The memory operations of pop --------------------===//
//
// The hand-written parts of the memory, atomic, global, allocation and
// external-call operations: the type tests of the atomics, the custom
// pieces of their text, builders, result inference, verifiers and the
// memory effects that depend on the operations' flags.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPMemoryOpsSyntax.h"

#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/POP/IR/POPAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;

namespace Q::BROX::POP {

namespace {

using EffectList =
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>>;

// True just when the flag is present and is the constant asked for. A missing flag or a parameter
// expression gives false for both values, so isConstantFlag(f, false) is not the negation of
// isConstantFlag(f, true). The verifiers below ask for a constant true and let an undecided flag
// pass; the effects ask for a constant false and treat an undecided flag as set.
bool isConstantFlag(Attribute flag, bool value) {
  // Boolean attributes are uniqued: the one asked for is compared, which is
  // cheaper than testing the kind and the type of `flag`.
  return flag && flag == BoolAttr::get(flag.getContext(), value);
}

/// The write and read of unknown memory that an access adds when it must
/// not be removed or moved across others.
void addUnknownAccess(EffectList &effects) {
  // Neither effect names an operand, so an analysis has to assume that it may touch memory reached
  // through other pointers. The write also keeps an operation without users alive: one that only
  // reads could be erased as dead once its result is unused.
  effects.emplace_back(MemoryEffects::Write::get(),
                       SideEffects::DefaultResource::get());
  effects.emplace_back(MemoryEffects::Read::get(),
                       SideEffects::DefaultResource::get());
}

/// A volatile access, one whose volatility is still a parameter and an
/// atomic one of at least monotonic ordering order other accesses.
bool ordersOtherAccesses(Attribute isVolatile, AtomicOrdering ordering) {
  // The comparison relies on the enumerators being declared from weakest to strongest, with
  // not_atomic and unordered before monotonic. An unordered access that is constantly non-volatile
  // therefore yields false, while an acquire one yields true whatever its volatility.
  return ordering >= AtomicOrdering::monotonic ||
         !isConstantFlag(isVolatile, false);
}

/// A constant alignment must be one LLVM can encode: a power of two of at
/// most 2^32 (or 0, the ABI alignment, where `zeroIsABI`). Parameter
/// expressions are checked once they are constants.
LogicalResult verifyAlignment(Operation *op, Attribute alignment,
                              bool zeroIsABI) {
  // An absent alignment takes the same way out as a parameter expression: neither is an
  // IntegerAttr, so both succeed here.
  auto constant = dyn_cast_if_present<IntegerAttr>(alignment);
  if (!constant)
    return success();
  int64_t value = constant.getValue().getSExtValue();
  // Testing for a positive value first keeps negative numbers away from the unsigned power-of-two
  // test. For example 16 and 2^32 pass, 24 fails because it has two bits set, 2^33 fails on the
  // upper bound, and 0 passes just where the caller gave zeroIsABI.
  if ((zeroIsABI && value == 0) ||
      (value > 0 && llvm::isPowerOf2_64(value) && value <= (int64_t(1) << 32)))
    return success();
  return op->emitOpError(zeroIsABI ? "'alignment' must be 0 or a power of "
                                     "two not above 2^32, found "
                                   : "'alignment' must be a power of two not "
                                     "above 2^32, found ")
         << value;
}

// A count of 0 is accepted, and so is one that is still a parameter expression; only a constant
// below zero is an error. Shared by the stack and the global allocation.
LogicalResult verifyCount(Operation *op, Attribute count) {
  auto constant = dyn_cast_if_present<IntegerAttr>(count);
  if (constant && constant.getValue().isNegative())
    return op->emitOpError("count must be non-negative, found ")
           << constant.getValue().getSExtValue();
  // Reached by a missing count as well, since the cast tolerates null.
  return success();
}

/// The text of an allocation does not write the non-null flag, so a
/// pointer that carries it could not be read back.
LogicalResult verifyNullablePointer(Operation *op, PointerType type) {
  // Both allocation verifiers call this, because parseAllocationType builds its pointer with
  // isNonNull set to false: a flagged type would come back from the text as a different type.
  if (type.getIsNonNull())
    return op->emitOpError("result pointer must not be marked nonnull");
  return success();
}

// Accepts a SIMD type whose resolved size is 1 and whose element type is not known to be
// unsuitable. acceptFloat widens the set of accepted element codes and takes nothing away from it.
bool isScalarWith(Type type, bool acceptFloat) {
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd || simd.getResolvedSize() != 1)
    return false;
  // An element type that is still a parameter cannot be judged yet, so it is let through; the test
  // gives its real answer once the type is resolved.
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  if (!dtype)
    return true;
  // The index types are asked for by name, the rest by code. With acceptFloat unset, a code needs
  // bit 0x80; with it set, 64 and above will do. So a code of 130 passes either way, 70 passes
  // only with acceptFloat, and 5 passes neither way unless it is one of the index types.
  uint8_t code = dtype->getCode();
  return dtype->isIndex() || dtype->isUIndex() || (code & 0x80) ||
         (acceptFloat && code >= 64);
}

// Looks through one level of pointer only: a pointer to a pointer fails, since its pointee is not
// a SIMD type.
bool isPointerToScalarWith(Type type, bool acceptFloat) {
  auto pointer = dyn_cast<PointerType>(type);
  return pointer && isScalarWith(pointer.getElementType(), acceptFloat);
}

} // namespace

//===----------------------------------------------------------------------===//
// Type tests of the atomics
//===----------------------------------------------------------------------===//

bool isIntegralScalar(Type type) { return isScalarWith(type, false); }
bool isArithmeticScalar(Type type) { return isScalarWith(type, true); }
bool isArithmeticScalarPointer(Type type) {
  return isPointerToScalarWith(type, true);
}

// Wider than isIntegralScalar by pointers, whose pointee is not examined, and narrower than
// isArithmeticScalar, because the codes that acceptFloat would add are refused.
bool isExchangeable(Type type) {
  return isIntegralScalar(type) || isa<PointerType>(type);
}
bool isExchangeablePointer(Type type) {
  auto pointer = dyn_cast<PointerType>(type);
  return pointer && isExchangeable(pointer.getElementType());
}

// Recognizes the pair that getCmpXChgResultType builds: the old value first, the success flag
// second. The two have to be changed together, or the inferred result type would fail this test.
bool isCmpXchgResult(Type type) {
  auto structType = dyn_cast<StructType>(type);
  if (!structType || !structType.isResolved())
    return false;
  // The element list is optional, so it is tested before its size is read, and the size before the
  // elements are indexed.
  std::optional<SmallVector<Type>> elements = structType.getElementTypes();
  if (!elements || elements->size() != 2 || !isExchangeable((*elements)[0]))
    return false;
  // Stricter than the test of the first element: an unresolved element type is an empty optional,
  // which does not compare equal to the bool type, so the flag has to be a bool already.
  auto flag = dyn_cast<SIMDType>((*elements)[1]);
  return flag && flag.getResolvedSize() == 1 &&
         flag.getResolvedDType() == BROXDType(BROXDType::kBool);
}

// Maps a pointer to T to the struct of T and a scalar bool. A type that is not a pointer gives a
// null Type, which the caller has to test for. Whether T can be exchanged at all is not checked
// here; that is the work of isExchangeablePointer.
Type getCmpXChgResultType(Type type) {
  auto pointer = dyn_cast<PointerType>(type);
  if (!pointer)
    return {};
  MLIRContext *context = type.getContext();
  Type flag = SIMDType::getScalarBoolType(context);
  return StructType::get(context, {pointer.getElementType(), flag},
                         /*isMemoryOnly=*/false, TypedAttr());
}

//===----------------------------------------------------------------------===//
// Custom pieces of the text
//===----------------------------------------------------------------------===//

ParseResult parseKeywordFlag(OpAsmParser &parser, TypedAttr &flag,
                             StringRef keyword) {
  return parseI1Flag(parser, flag, keyword);
}

void printKeywordFlag(OpAsmPrinter &printer, Operation *, TypedAttr flag,
                      StringRef keyword) {
  printI1Flag(printer, flag, keyword);
}

ParseResult parseAtomicOrdering(OpAsmParser &parser,
                                AtomicOrderingAttr &ordering) {
  // With the fallback, text that starts with '#' is read as a full attribute or alias, and other
  // text goes to the attribute's own parser, which takes the bare keyword.
  return parser.parseCustomAttributeWithFallback(ordering, Type());
}

void printAtomicOrdering(OpAsmPrinter &printer, Operation *,
                         AtomicOrderingAttr ordering) {
  // The attribute's own printer leads with a blank, which the operation's
  // text has no room for.
  if (failed(printer.printAlias(ordering)))
    printer << stringifyAtomicOrdering(ordering.getValue());
}

ParseResult parseAtomicBinOp(OpAsmParser &parser, AtomicBinOpAttr &binOp) {
  // Reads both spellings in the same way as parseAtomicOrdering, so whichever form
  // printAtomicBinOp chooses can be read back.
  return parser.parseCustomAttributeWithFallback(binOp, Type());
}

void printAtomicBinOp(OpAsmPrinter &printer, Operation *,
                      AtomicBinOpAttr binOp) {
  // printAlias succeeds after it has printed an alias and otherwise prints nothing, so exactly one
  // of the two forms is written.
  if (failed(printer.printAlias(binOp)))
    printer << stringifyAtomicBinOp(binOp.getValue());
}

ParseResult parseAtomicAccess(OpAsmParser &parser, AtomicOrderingAttr &ordering,
                              TypedAttr &syncscope,
                              OpAsmParser::UnresolvedOperand &operand) {
  // Without the keyword, neither ordering nor syncscope is assigned: both stay as the caller
  // passed them, and just the operand is read. A syncscope can therefore not be written without
  // `atomic`, in line with the verifiers of load and store.
  if (succeeded(parser.parseOptionalKeyword("atomic"))) {
    // A parse result converts to true on failure, so the chain stops at the first piece that is
    // missing. When the optional keyword is absent, the && skips the parentheses and parsing goes
    // on with the ordering, which is mandatory after `atomic`.
    if (succeeded(parser.parseOptionalKeyword("syncscope")) &&
        (parser.parseLParen() || parseStringParam(parser, syncscope) ||
         parser.parseRParen()))
      return failure();
    if (parseAtomicOrdering(parser, ordering))
      return failure();
  }
  return parser.parseOperand(operand);
}

void printAtomicAccess(OpAsmPrinter &printer, Operation *op,
                       AtomicOrderingAttr ordering, TypedAttr syncscope,
                       Value operand) {
  // A null ordering is printed like not_atomic, as the bare operand. A syncscope is dropped in
  // that case, which loses nothing for a load or store that verifies, since they refuse a
  // syncscope without an atomic ordering.
  if (ordering && ordering.getValue() != AtomicOrdering::not_atomic) {
    printer << "atomic ";
    if (syncscope) {
      printer << "syncscope(";
      printStringParam(printer, op, syncscope);
      printer << ") ";
    }
    printAtomicOrdering(printer, op, ordering);
    printer << ' ';
  }
  printer << operand;
}

ParseResult parseAllocationType(OpAsmParser &parser, Type &pointerType) {
  // Taken before the element type is read, so that an error from the pointer type's own check
  // points at the start of the type and not behind it.
  SMLoc loc = parser.getCurrentLocation();
  Type elementType;
  if (parseParamType(parser, elementType))
    return failure();
  // The default has to be in place before the optional keyword is tried: text without
  // `address_space` leaves it untouched, and the index 0 matches what printAllocationType omits.
  TypedAttr addressSpace =
      IntegerAttr::get(IndexType::get(parser.getContext()), 0);
  if (succeeded(parser.parseOptionalKeyword("address_space")) &&
      parseIndexParamValue(parser, addressSpace))
    return failure();
  // getChecked reports an invalid combination through the callback and returns a null type instead
  // of asserting, so the final test turns a null pointer type into a parse failure.
  pointerType = PointerType::getChecked([&] { return parser.emitError(loc); },
                                        elementType, addressSpace,
                                        /*isNonNull=*/false);
  return success(static_cast<bool>(pointerType));
}

void printAllocationType(OpAsmPrinter &printer, Operation *, Type type) {
  // A type that is not a pointer is written out whole, so that the printer does not dereference a
  // null cast result.
  auto pointer = dyn_cast<PointerType>(type);
  if (!pointer) {
    printer.printType(type);
    return;
  }
  printParamType(printer, pointer.getElementType());
  TypedAttr addressSpace = pointer.getAddressSpace();
  // Only a constant zero is left out. An address space that is a parameter expression is not an
  // IntegerAttr, so it is printed even if it may later turn out to be 0; otherwise the parser
  // would read it back as the constant.
  auto constant = dyn_cast_if_present<IntegerAttr>(addressSpace);
  if (!addressSpace || (constant && constant.getValue().isZero()))
    return;
  printer << " address_space ";
  printParamValue(printer, addressSpace);
  printer << ' ';
}

ParseResult parseInitializer(OpAsmParser &parser, TypedAttr &initializer,
                             Type pointerType) {
  // An absent initializer is a success that leaves the attribute null, the state in which
  // printInitializer writes nothing.
  if (failed(parser.parseOptionalEqual()))
    return success();
  // The value is read with the pointee as its expected type, so the pointer type has to be parsed
  // before this directive runs.
  auto pointer = dyn_cast<PointerType>(pointerType);
  if (!pointer)
    return parser.emitError(parser.getCurrentLocation(),
                            "expected a pointer type before the initializer");
  return failure(
      parser.parseLess() ||
      parseParamValue(parser, initializer, pointer.getElementType()) ||
      parser.parseGreater());
}

void printInitializer(OpAsmPrinter &printer, Operation *, TypedAttr initializer,
                      Type) {
  if (!initializer)
    return;
  printer << "= <";
  printParamValue(printer, initializer);
  printer << '>';
}

ParseResult parseGlobalConstantValue(OpAsmParser &parser, TypedAttr &value) {
  Type type;
  // The order matters: the type is filled in first because the value behind it is parsed as one of
  // that type.
  return failure(parseColonTypeOrIndex(parser, type) || parser.parseEqual() ||
                 parser.parseLess() || parseParamValue(parser, value, type) ||
                 parser.parseGreater());
}

void printGlobalConstantValue(OpAsmPrinter &printer, Operation *,
                              TypedAttr value) {
  // The type comes from the value itself, so the text cannot show a type that differs from the
  // attribute's.
  printColonTypeOrIndex(printer, value.getType());
  printer << " = <";
  printParamValue(printer, value);
  printer << '>';
}

ParseResult parseCallee(OpAsmParser &parser, TypedAttr &callee) {
  MLIRContext *context = parser.getContext();
  StringAttr name;
  if (succeeded(parser.parseOptionalSymbolName(name))) {
    // The name is rebuilt with the dialect's string type, because the symbol parser yields a plain
    // StringAttr. printCallee tests for that type, and the bracketed form below parses its value
    // with the same one, so equal names compare equal whichever way they were written.
    callee = StringAttr::get(name.getValue(), StringType::get(context));
    return success();
  }
  return failure(parser.parseLSquare() ||
                 parseParamValue(parser, callee, StringType::get(context)) ||
                 parser.parseRSquare());
}

void printCallee(OpAsmPrinter &printer, Operation *, TypedAttr callee) {
  auto name = dyn_cast<StringAttr>(callee);
  // A StringAttr of another type takes the bracketed form: written as a symbol, it would come back
  // with the dialect's string type and no longer be the same attribute.
  if (name && isa<StringType>(name.getType())) {
    printer.printSymbolName(name.getValue());
    return;
  }
  printer << '[';
  printParamValue(printer, callee);
  printer << ']';
}

//===----------------------------------------------------------------------===//
// Loads, stores and memory copies
//===----------------------------------------------------------------------===//

namespace {

/// The qualifiers loads and stores share; absent ones stay absent.
template <typename Properties>
void setAccessProperties(MLIRContext *context, Properties &props,
                         TypedAttr alignment, TypedAttr isVolatile,
                         TypedAttr isNonTemporal, AtomicOrdering ordering,
                         TypedAttr syncscope) {
  // The optional qualifiers are assigned only when given, so a null argument does not overwrite
  // what the properties hold. The two flags and the ordering are assigned unconditionally;
  // not_atomic is stored as an attribute too.
  if (alignment)
    props.alignment = alignment;
  props.isVolatile = isVolatile;
  props.isNonTemporal = isNonTemporal;
  props.ordering = AtomicOrderingAttr::get(context, ordering);
  if (syncscope)
    props.syncscope = syncscope;
}

} // namespace

void LoadOp::build(OpBuilder &builder, OperationState &state, Value ptr,
                   std::optional<unsigned> alignment, bool isVolatile,
                   bool isInvariant, bool isNonTemporal,
                   AtomicOrdering ordering, StringAttr syncscope) {
  // Turns the plain values into attributes and hands over to the overload below. A missing
  // alignment becomes a null attribute, not a 0, which the verifier would reject for a load.
  build(builder, state, ptr,
        alignment ? builder.getIndexAttr(*alignment) : TypedAttr(),
        builder.getBoolAttr(isVolatile), builder.getBoolAttr(isInvariant),
        builder.getBoolAttr(isNonTemporal), ordering, syncscope);
}

void LoadOp::build(OpBuilder &builder, OperationState &state, Value ptr,
                   TypedAttr alignment, TypedAttr isVolatile,
                   TypedAttr isInvariant, TypedAttr isNonTemporal,
                   AtomicOrdering ordering, TypedAttr syncscope) {
  // The operand and the properties have to be in the state before the result type is inferred,
  // because inference reads both from it. A failed inference ends in a fatal error, so a caller
  // must pass a pointer whose result type can be inferred.
  state.addOperands(ptr);
  Properties &props = state.getOrAddProperties<Properties>();
  setAccessProperties(builder.getContext(), props, alignment, isVolatile,
                      isNonTemporal, ordering, syncscope);
  props.isInvariant = isInvariant;
  SmallVector<Type, 1> types;
  if (failed(
          inferReturnTypes(builder.getContext(), state.location, state.operands,
                           state.attributes.getDictionary(builder.getContext()),
                           state.getRawProperties(), state.regions, types)))
    mlir::detail::reportFatalInferReturnTypesError(state);
  state.addTypes(types);
}

LogicalResult LoadOp::verify() {
  AtomicOrdering ordering = getOrdering();
  if (ordering == AtomicOrdering::not_atomic) {
    if (getSyncscopeAttr())
      return emitOpError("cannot specify syncscope without an atomic load");
  } else {
    // Only constant flags are refused. A volatile flag that is still a parameter passes beside an
    // atomic ordering and is caught when the operation is verified again with the constant in
    // place.
    if (isConstantFlag(getIsVolatileAttr(), true) ||
        isConstantFlag(getIsInvariantAttr(), true))
      return emitOpError(
          "invalid combination of volatile or invariant with atomic load");
    // Release semantics order what comes before a write, and a load writes nothing. acq_rel
    // contains a release half, so it is refused too, while seq_cst is allowed.
    if (ordering == AtomicOrdering::release ||
        ordering == AtomicOrdering::acq_rel)
      return emitOpError("invalid atomic ordering '")
             << stringifyAtomicOrdering(ordering)
             << "' for load operation. Valid orderings are: unordered, "
                "monotonic, acquire, seq_cst";
  }
  return verifyAlignment(*this, getAlignmentAttr(), /*zeroIsABI=*/false);
}

void LoadOp::getEffects(EffectList &effects) {
  effects.emplace_back(MemoryEffects::Read::get(), &getPtrMutable(),
                       SideEffects::DefaultResource::get());
  // An acquire load thus reports three effects: the read through its pointer, then a write and a
  // read of unknown memory. A plain load reports the first alone and can be removed when its
  // result is unused.
  if (ordersOtherAccesses(getProperties().isVolatile, getOrdering()))
    addUnknownAccess(effects);
}

void StoreOp::build(OpBuilder &builder, OperationState &state, Value value,
                    Value ptr, std::optional<unsigned> alignment,
                    bool isVolatile, bool isNonTemporal,
                    AtomicOrdering ordering, StringAttr syncscope) {
  build(builder, state, value, ptr,
        alignment ? builder.getIndexAttr(*alignment) : TypedAttr(),
        builder.getBoolAttr(isVolatile), builder.getBoolAttr(isNonTemporal),
        ordering, syncscope);
}

void StoreOp::build(OpBuilder &builder, OperationState &state, Value value,
                    Value ptr, TypedAttr alignment, TypedAttr isVolatile,
                    TypedAttr isNonTemporal, AtomicOrdering ordering,
                    TypedAttr syncscope) {
  // The value comes first and the pointer second, the order in which the operation's operands are
  // laid out. Unlike the load, no type is inferred, because a store adds no results.
  state.addOperands({value, ptr});
  setAccessProperties(builder.getContext(),
                      state.getOrAddProperties<Properties>(), alignment,
                      isVolatile, isNonTemporal, ordering, syncscope);
}

LogicalResult StoreOp::verify() {
  AtomicOrdering ordering = getOrdering();
  if (ordering == AtomicOrdering::not_atomic) {
    if (getSyncscopeAttr())
      return emitOpError("cannot specify syncscope without an atomic store");
  } else {
    if (isConstantFlag(getIsVolatileAttr(), true))
      return emitOpError("volatile stores cannot be atomic");
    // The mirror image of the load's rule: acquire semantics belong to a read, so acquire and
    // acq_rel are refused, and release takes the place that acquire has there.
    if (ordering == AtomicOrdering::acquire ||
        ordering == AtomicOrdering::acq_rel)
      return emitOpError("invalid atomic ordering '")
             << stringifyAtomicOrdering(ordering)
             << "' for store operation. Valid orderings are: unordered, "
                "monotonic, release, seq_cst";
  }
  return verifyAlignment(*this, getAlignmentAttr(), /*zeroIsABI=*/false);
}

void StoreOp::getEffects(EffectList &effects) {
  // Naming the pointer operand lets an analysis tell this store from accesses through pointers
  // that do not alias it; the unknown access below gives that precision up when ordering matters.
  effects.emplace_back(MemoryEffects::Write::get(), &getPtrMutable(),
                       SideEffects::DefaultResource::get());
  if (ordersOtherAccesses(getProperties().isVolatile, getOrdering()))
    addUnknownAccess(effects);
}

void MemcpyOp::build(OpBuilder &builder, OperationState &state, Value dst,
                     Value src, Value len, bool isVolatile) {
  build(builder, state, builder.getBoolAttr(isVolatile), dst, src, len);
}

LogicalResult MemcpyOp::verify() {
  Type srcElement = getSrc().getType().getElementType();
  Type dstElement = getDst().getType().getElementType();
  // Types are uniqued, so this compares identities. Just the pointees have to agree: the two
  // pointer types may still differ, for instance in their address space.
  if (srcElement != dstElement)
    return emitOpError("source and destination must have same element type, "
                       "got ")
           << srcElement << " and " << dstElement;
  return success();
}

void MemcpyOp::getEffects(EffectList &effects) {
  // The write is tied to the destination and the read to the source, so swapping the two would let
  // passes drop or reorder the wrong accesses.
  effects.emplace_back(MemoryEffects::Write::get(), &getDstMutable(),
                       SideEffects::DefaultResource::get());
  effects.emplace_back(MemoryEffects::Read::get(), &getSrcMutable(),
                       SideEffects::DefaultResource::get());
  // A volatile copy must happen even into memory nobody reads again.
  if (!isConstantFlag(getIsVolatileAttr(), false))
    addUnknownAccess(effects);
}

//===----------------------------------------------------------------------===//
// Stack allocation and lifetime markers
//===----------------------------------------------------------------------===//

void StackAllocationOp::build(OpBuilder &builder, OperationState &state,
                              Type resultType, int64_t count,
                              TypedAttr alignment, bool markedLifetimes) {
  Properties &props = state.getOrAddProperties<Properties>();
  // The count is wrapped without a check; a negative one is found by the verifier. The result type
  // is taken from the caller as it is, so it has to be a pointer without the non-null flag.
  props.count = builder.getIndexAttr(count);
  if (alignment)
    props.alignment = alignment;
  if (markedLifetimes)
    props.markedLifetimes = builder.getUnitAttr();
  state.addTypes(resultType);
}

LogicalResult StackAllocationOp::verify() {
  // The only caller that passes zeroIsABI: an explicit 0 is valid on a stack allocation, while the
  // loads, stores and globals have to leave the alignment out instead.
  if (failed(verifyCount(*this, getCountAttr())) ||
      failed(verifyAlignment(*this, getAlignmentAttr(), /*zeroIsABI=*/true)))
    return failure();
  return verifyNullablePointer(*this, getResult().getType());
}

namespace {

/// Each operand of a marker is a marked stack allocation, named once.
LogicalResult verifyLifetimeMarker(Operation *op) {
  // Values already met, shared across the loop. For operands (a, b, a) the third insertion reports
  // that the value was present, and operand #2 is named as the duplicate.
  llvm::SmallPtrSet<Value, 4> seen;
  for (auto [index, operand] : llvm::enumerate(op->getOperands())) {
    // The defining operation has to be the allocation itself. A block argument has no defining
    // operation and a cast has a different one, so a pointer that went through either is refused.
    auto allocation = operand.getDefiningOp<StackAllocationOp>();
    if (!allocation) {
      InFlightDiagnostic diag = op->emitOpError("operand #")
                                << index
                                << " is not defined by a stack allocation op";
      diag.attachNote(operand.getLoc()) << "value is defined here";
      return diag;
    }
    if (!allocation.getMarkedLifetimes()) {
      InFlightDiagnostic diag =
          op->emitOpError("operand #")
          << index
          << " is not defined by a stack allocation with marked lifetimes";
      diag.attachNote(allocation.getLoc()) << "stack allocation defined here";
      return diag;
    }
    if (!seen.insert(operand).second) {
      InFlightDiagnostic diag = op->emitOpError("operand #")
                                << index << " is a duplicate";
      diag.attachNote(operand.getLoc()) << "operand defined here";
      return diag;
    }
  }
  return success();
}

// Effect selects what the marker does to its allocations: Allocate for the start, Free for the
// end. Tying each effect to its own operand keeps allocations that the marker does not name out of
// it.
template <typename Effect>
void addOnEachOperand(Operation *op, EffectList &effects) {
  for (OpOperand &operand : op->getOpOperands())
    effects.emplace_back(Effect::get(), &operand,
                         SideEffects::DefaultResource::get());
}

} // namespace

LogicalResult StackAllocLifetimeStartOp::verify() {
  return verifyLifetimeMarker(*this);
}

LogicalResult StackAllocLifetimeEndOp::verify() {
  return verifyLifetimeMarker(*this);
}

void StackAllocLifetimeStartOp::getEffects(EffectList &effects) {
  addOnEachOperand<MemoryEffects::Allocate>(*this, effects);
}

void StackAllocLifetimeEndOp::getEffects(EffectList &effects) {
  addOnEachOperand<MemoryEffects::Free>(*this, effects);
}

//===----------------------------------------------------------------------===//
// Globals
//===----------------------------------------------------------------------===//

LogicalResult GlobalAllocOp::verify() {
  PointerType pointer = getResult().getType();
  // The checks run in this order and stop at the first that fails, so one diagnostic is given at a
  // time. The initializer is looked at only after the count and the pointer have passed.
  if (failed(verifyCount(*this, getCountAttr())) ||
      failed(verifyAlignment(*this, getAlignmentAttr(), /*zeroIsABI=*/false)) ||
      failed(verifyNullablePointer(*this, pointer)))
    return failure();
  TypedAttr initializer = getInitializerAttr();
  if (!initializer)
    return success();
  // With an initializer, counts of 0 and of 4 are both refused. A parameter count is not an
  // IntegerAttr and passes until it has become a constant.
  if (auto count = dyn_cast<IntegerAttr>(getCountAttr());
      count && count.getValue() != 1)
    return emitOpError("with an initializer requires count to be 1, but got ")
           << count.getValue().getSExtValue();
  // The initializer fills the block: one of another type would be written
  // past it and lowered with the wrong type.
  if (initializer.getType() != pointer.getElementType())
    return emitOpError("initializer of type ")
           << initializer.getType() << " does not match the element type "
           << pointer.getElementType();
  return success();
}

void GlobalConstantOp::build(OpBuilder &builder, OperationState &state,
                             TypedAttr value, TypedAttr alignment) {
  // The value has to be stored before the inference call, which reads it back through the raw
  // properties. A null value makes inference fail, and with it the build ends in a fatal error.
  Properties &props = state.getOrAddProperties<Properties>();
  props.value = value;
  if (alignment)
    props.alignment = alignment;
  SmallVector<Type, 1> types;
  if (failed(
          inferReturnTypes(builder.getContext(), state.location, state.operands,
                           state.attributes.getDictionary(builder.getContext()),
                           state.getRawProperties(), state.regions, types)))
    mlir::detail::reportFatalInferReturnTypesError(state);
  state.addTypes(types);
}

LogicalResult
GlobalConstantOp::inferReturnTypes(MLIRContext *, std::optional<Location>,
                                   Adaptor adaptor,
                                   SmallVectorImpl<Type> &inferred) {
  TypedAttr value = adaptor.getValueAttr();
  if (!value)
    return failure();
  // The result points to the value's own type in address space 0 and is not marked non-null, so it
  // follows from the value alone; the alignment has no part in it.
  inferred.push_back(PointerType::get(value.getType(), 0, false));
  return success();
}

LogicalResult GlobalConstantOp::verify() {
  return verifyAlignment(*this, getAlignmentAttr(), /*zeroIsABI=*/false);
}

//===----------------------------------------------------------------------===//
// External symbols and calls
//===----------------------------------------------------------------------===//

LogicalResult ExternPointerSymbolOp::verify() {
  return verifyAlignment(*this, getAlignmentAttr(), /*zeroIsABI=*/false);
}

LogicalResult ExternalCallOp::verify() {
  // Stays empty when the number is absent or still a parameter, which keeps it distinct from an
  // explicit 0: with 0 fixed arguments, an attribute list has to be empty.
  std::optional<uint64_t> fixedArgs;
  if (auto constant = dyn_cast_if_present<IntegerAttr>(getNumFixedArgsAttr())) {
    int64_t value = constant.getValue().getSExtValue();
    // Tested before the conversion to unsigned below, which would turn -1 into a huge number and
    // report it as exceeding the operands.
    if (value < 0)
      return emitOpError("'numFixedArgs' must be non-negative, found ")
             << value;
    // The lowering would declare more fixed parameters than it passes.
    if (static_cast<uint64_t>(value) > getNumOperands())
      return emitOpError("'numFixedArgs' must not exceed the number of "
                         "operands, found ")
             << value << " for " << getNumOperands() << " operands";
    fixedArgs = value;
  }
  mlir::ArrayAttr argAttrs = getArgAttrsAttr();
  if (!argAttrs)
    return success();
  // Attributes describe the fixed arguments only. With three operands and numFixedArgs 1, the list
  // needs one entry; without a constant numFixedArgs it needs three. The bound checked above keeps
  // the expected number within the operands.
  uint64_t expected = fixedArgs ? *fixedArgs : getNumOperands();
  if (argAttrs.size() != expected)
    return emitError() << "external callee has " << expected
                       << " arguments but " << argAttrs.size()
                       << " argument attributes specified";
  return success();
}

LogicalResult ExternalCallOp::verifySymbolUses(SymbolTableCollection &) {
  // The callee is a C function outside the module.
  return success();
}

//===----------------------------------------------------------------------===//
// Atomic operations and fences
//===----------------------------------------------------------------------===//

LogicalResult AtomicCmpXchgOp::verify() {
  return verifyAlignment(*this, getAlignmentAttr(), /*zeroIsABI=*/false);
}

LogicalResult FenceOp::verify() {
  // Relies on the same order of enumerators as ordersOtherAccesses: monotonic and what is declared
  // before it are refused, which leaves the orderings the message lists.
  if (getOrdering() <= AtomicOrdering::monotonic)
    return emitOpError(
        "can be given only acquire, release, acq_rel, and seq_cst orderings");
  return success();
}

//===----------------------------------------------------------------------===//
// LLVM intrinsic calls
//===----------------------------------------------------------------------===//

namespace {

// True only for a constant zero. A missing flag or a parameter expression counts as having side
// effects, the cautious answer for both callers. A BoolAttr is an IntegerAttr of type i1, so
// constant booleans pass the cast.
bool hasNoSideEffects(Attribute flag) {
  auto constant = dyn_cast_if_present<IntegerAttr>(flag);
  return constant && constant.getValue().isZero();
}

} // namespace

void CallLLVMIntrinsicOp::getEffects(EffectList &effects) {
  // Intrinsics such as llvm.memcpy read memory as well as write it.
  if (!hasNoSideEffects(getHasSideEffectsAttr()))
    addUnknownAccess(effects);
}

Speculation::Speculatability CallLLVMIntrinsicOp::getSpeculatability() {
  // Uses the same test as getEffects, so the two answers agree: a call that reports no effects is
  // also the one that may be hoisted and run where it would not have been reached.
  return hasNoSideEffects(getHasSideEffectsAttr())
             ? Speculation::Speculatable
             : Speculation::NotSpeculatable;
}

} // namespace Q::BROX::POP
