//===- POPExternalCalls.cpp - C calls emulated at compile time ------------===//
//
// Compile-time code cannot call C functions, so the interpreters emulate
// the few that it needs: malloc, realloc and free on the interpreter heap,
// memcpy and memmove between interpreter blocks, write to
// the compiler's own standard output and error streams, and the runtime's
// stack-trace and failure functions. Any other callee is refused.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPInterpretSupport.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/raw_ostream.h"

#include <mutex>

using namespace mlir;

namespace Q::BROX::POP {

namespace {

struct CallSite {
  Operation *op;
  SmallVector<Attribute> args;
  Type resultType;

  ErrorTree fail(const Twine &message) const {
    return ErrorTree(op->getLoc(), Error(message));
  }
  bool hasResult() const { return bool(resultType); }
};

/// `value` as a constant of `type`, at the type's width: a builtin integer
/// or index, or a SIMD of one integer or index element. Null for any other
/// type.
TypedAttr buildIntegerResult(Type type, int64_t value) {
  if (auto integer = dyn_cast<IntegerType>(type))
    return IntegerAttr::get(
        type, APInt(integer.getWidth(), static_cast<uint64_t>(value),
                    /*isSigned=*/true, /*implicitTrunc=*/true));
  if (isa<IndexType>(type))
    return IntegerAttr::get(type, value);
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd || simd.getResolvedSize() != 1)
    return {};
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  if (!dtype || !(dtype->isInt() || dtype->isIndex() || dtype->isUIndex()))
    return {};
  unsigned width = dtype->isInt()
                       ? static_cast<unsigned>(dtype->getWidthInBits())
                       : DTypeValue::kIndexWidth;
  return SIMDAttr::get(
      DTypeValue(APInt(width, static_cast<uint64_t>(value), /*isSigned=*/true,
                       /*implicitTrunc=*/true),
                 *dtype),
      simd);
}

ErrorTreeOrSuccess interpretMalloc(const CallSite &call,
                                   InterpreterState &state) {
  if (call.args.size() != 1 || !call.hasResult())
    return call.fail(
        "unable to interpret call to 'malloc', expected 1 operand and 1 "
        "result");
  if (!isa<PointerType>(call.resultType))
    return call.fail(
        "unable to interpret call to 'malloc', expected a pointer result");
  std::optional<int64_t> size = readScalarInteger(call.args.front());
  if (!size)
    return call.fail(
        "Unable to interpret call to 'malloc', could not interpret size.");
  if (*size < 0)
    return call.fail("unable to interpret call to 'malloc', negative size " +
                     Twine(*size));
  return interpretAllocation(*size, 0, call.op->getLoc(), call.resultType,
                             state);
}

ErrorTreeOrSuccess interpretFree(const CallSite &call,
                                 InterpreterState &state) {
  if (call.args.size() != 1 || call.hasResult())
    return call.fail(
        "unable to interpret call to 'free', expected 1 operand and 0 "
        "results");
  auto pointer = dyn_cast_if_present<PointerAttr>(call.args.front());
  if (!pointer)
    return call.fail(
        "unable to interpret call to 'free', expected pointer typed operand");
  if (ErrorOrSuccess freed = state.freeHeapMemory(pointer.getAddr()); !freed)
    return ErrorTree(call.op->getLoc(), freed.takeError());
  return SuccessType();
}

/// realloc: a new block holding the old one's bytes up to the smaller size,
/// the old block freed. A null pointer allocates, as in C.
ErrorTreeOrSuccess interpretRealloc(const CallSite &call,
                                    InterpreterState &state) {
  if (call.args.size() != 2 || !call.hasResult() ||
      !isa<PointerType>(call.resultType))
    return call.fail("unable to interpret call to 'realloc', expected 2 "
                     "operands and a pointer result");
  auto pointer = dyn_cast_if_present<PointerAttr>(call.args[0]);
  std::optional<int64_t> size = readScalarInteger(call.args[1]);
  if (!pointer || !size)
    return call.fail("unable to interpret call to 'realloc', expected a "
                     "pointer and an integer size");
  if (*size < 0)
    return call.fail("unable to interpret call to 'realloc', negative size " +
                     Twine(*size));
  Location loc = call.op->getLoc();
  if (pointer.getAddr() == 0)
    return interpretAllocation(*size, 0, loc, call.resultType, state);
  ErrorOr<InterpreterState::BlobAccess> old =
      state.getMemory(pointer.getAddr(), 0);
  if (!old)
    return ErrorTree(loc, old.takeError());
  if (old->offset != 0)
    return call.fail("unable to interpret call to 'realloc', the pointer is "
                     "not the start of a heap block");
  uint64_t kept = std::min<uint64_t>(old->blob->size, uint64_t(*size));
  ErrorOr<int64_t> address =
      state.allocateHeapMemory(static_cast<uint64_t>(*size), 64);
  if (!address)
    return ErrorTree(loc, address.takeError());
  auto grown = PointerAttr::get(*address, call.resultType);
  Attribute count = IntegerAttr::get(IndexType::get(call.op->getContext()),
                                     static_cast<int64_t>(kept));
  if (ErrorTreeOrSuccess copied =
          interpretMemcpy(grown, pointer, count, loc, state);
      !copied)
    return copied.takeError();
  if (ErrorOrSuccess freed = state.freeHeapMemory(pointer.getAddr()); !freed)
    return ErrorTree(loc, freed.takeError());
  state.mapResults(Attribute(grown));
  return SuccessType();
}

/// memcpy and memmove: the copy handles overlap either way; the result, if
/// the call has one, is the destination.
ErrorTreeOrSuccess interpretMemoryCopy(const CallSite &call, StringRef name,
                                       InterpreterState &state) {
  if (call.args.size() != 3)
    return call.fail("unable to interpret call to '" + name +
                     "', expected 3 operands");
  if (ErrorTreeOrSuccess copied = interpretMemcpy(
          call.args[0], call.args[1], call.args[2], call.op->getLoc(), state);
      !copied)
    return copied.takeError();
  if (call.hasResult())
    state.mapResults(call.args[0]);
  return SuccessType();
}

/// Compile-time output shares the compiler's streams with its own output,
/// and its threads: one lock keeps a write whole.
int64_t writeToCompilerStream(int32_t descriptor, const uint8_t *bytes,
                              int32_t count) {
  static std::mutex streamMutex;
  std::lock_guard<std::mutex> lock(streamMutex);
  llvm::raw_fd_ostream &stream = descriptor == 1 ? llvm::outs() : llvm::errs();
  stream.write(reinterpret_cast<const char *>(bytes),
               static_cast<size_t>(count));
  stream.flush();
  if (stream.has_error()) {
    // Compile-time code sees the failure as C's write reports it; the
    // stream stays usable.
    stream.clear_error();
    return -1;
  }
  return count;
}

ErrorTreeOrSuccess interpretWrite(const CallSite &call,
                                  InterpreterState &state) {
  if (call.args.size() != 3 || !call.hasResult())
    return call.fail(
        "unable to interpret call to 'write', expected 3 operands and 1 "
        "results");
  if (!buildIntegerResult(call.resultType, 0))
    return call.fail(
        "unable to interpret call to 'write', expected integer result type");
  std::optional<int64_t> descriptor = readScalarInteger(call.args[0]);
  if (!descriptor)
    return call.fail("unable to interpret call to 'write', expected integer "
                     "typed first operand");
  auto buffer = dyn_cast_if_present<PointerAttr>(call.args[1]);
  if (!buffer)
    return call.fail("unable to interpret call to 'write', expected pointer "
                     "typed second operand");
  std::optional<int64_t> count = readScalarInteger(call.args[2]);
  if (!count)
    return call.fail("unable to interpret call to 'write', expected integer "
                     "typed third operand");
  if (*count < 0 || *count > std::numeric_limits<int32_t>::max())
    return call.fail("unable to interpret call to 'write', byte count " +
                     Twine(*count) + " is out of range");
  if (*descriptor != 1 && *descriptor != 2)
    return call.fail("unable to interpret call to 'write', only file "
                     "descriptors 1 and 2 are supported");
  ErrorOr<const uint8_t *> bytes =
      state.getReadableMemory(buffer.getAddr(), static_cast<uint64_t>(*count));
  if (!bytes)
    return ErrorTree(call.op->getLoc(), bytes.takeError());
  int64_t written = writeToCompilerStream(static_cast<int32_t>(*descriptor),
                                          *bytes, static_cast<int32_t>(*count));
  state.mapResults(Attribute(buildIntegerResult(call.resultType, written)));
  return SuccessType();
}

ErrorTreeOrSuccess interpretGetStackTrace(const CallSite &call,
                                          InterpreterState &state) {
  if (!call.hasResult())
    return SuccessType();
  TypedAttr zero = buildIntegerResult(call.resultType, 0);
  if (!zero)
    return call.fail("unable to interpret call to "
                     "'BROX_CompilerRT_GetStackTrace', expected integer "
                     "result type");
  state.mapResults(Attribute(zero));
  return SuccessType();
}

/// The runtime's failure: at compile time it ends the evaluation, and its
/// message is what the compile-time code failed with.
ErrorTreeOrSuccess interpretFail(const CallSite &call,
                                 InterpreterState &state) {
  auto text = call.args.size() == 3
                  ? dyn_cast_if_present<PointerAttr>(call.args[0])
                  : PointerAttr();
  std::optional<int64_t> length =
      text ? readScalarInteger(call.args[1]) : std::nullopt;
  std::optional<int64_t> start =
      length ? readScalarInteger(call.args[2]) : std::nullopt;
  if (!start || *length < 0 || *start < 0 || *start > *length)
    return call.fail("unable to interpret call to 'BROX_CompilerRT_Fail', "
                     "expected a text, its length and where its message "
                     "starts");
  ErrorOr<const uint8_t *> bytes =
      state.getReadableMemory(text.getAddr(), static_cast<uint64_t>(*length));
  if (!bytes)
    return ErrorTree(call.op->getLoc(), bytes.takeError());
  StringRef message(reinterpret_cast<const char *>(*bytes) + *start,
                    static_cast<size_t>(*length - *start));
  return call.fail(message.rtrim("\n"));
}

ErrorTreeOrSuccess interpretExternalCall(ExternalCallOp op, Attribute callee,
                                         ArrayRef<Attribute> operands,
                                         Type resultType,
                                         InterpreterState &state) {
  CallSite call{op, expandPackOperands(operands), resultType};
  auto name = dyn_cast_if_present<StringAttr>(callee);
  if (!name)
    return call.fail("unable to interpret call to an external function "
                     "whose name is not a constant string");
  StringRef text = name.getValue();
  if (text == "free")
    return interpretFree(call, state);
  if (text == "write")
    return interpretWrite(call, state);
  if (text == "malloc")
    return interpretMalloc(call, state);
  if (text == "realloc")
    return interpretRealloc(call, state);
  if (text == "memcpy" || text == "memmove")
    return interpretMemoryCopy(call, text, state);
  if (text == "BROX_CompilerRT_GetStackTrace")
    return interpretGetStackTrace(call, state);
  if (text == "BROX_CompilerRT_Fail")
    return interpretFail(call, state);
  // A value computed at compile time has no line of the running program to
  // be raised at.
  if (text == "BROX_CompilerRT_PlaceError")
    return SuccessType();
  return call.fail("unable to interpret call to unknown external function: " +
                   text);
}

} // namespace

ErrorTreeOrSuccess ExternalCallOp::interpret(ArrayRef<Attribute> operands,
                                             InterpreterState &state) {
  Value result = getResult();
  return interpretExternalCall(*this, getFunc(), operands,
                               result ? result.getType() : Type(), state);
}

ErrorTreeOrSuccess
ExternalCallOp::parametric_interpret(ArrayRef<Attribute> operands,
                                     ParametricInterpreterState &state) {
  Value result = getResult();
  return interpretExternalCall(
      *this, state.getReboundAttribute(Attribute(getFunc())), operands,
      result ? state.getReboundType(result.getType()) : Type(), state);
}

} // namespace Q::BROX::POP

namespace {
constexpr llvm::StringLiteral kFailureSite = "pop.failure_site";
} // namespace

// The runtime's placing of a raised error counts as well: it is given the
// program's line as a failure is.
bool Q::BROX::POP::isLibraryFailure(Operation *op) {
  auto call = dyn_cast<ExternalCallOp>(op);
  if (!call)
    return false;
  auto name = dyn_cast_if_present<StringAttr>(call.getFunc());
  return name && (name.getValue() == "BROX_CompilerRT_Fail" ||
                  name.getValue() == "BROX_CompilerRT_PlaceError");
}

LocationAttr Q::BROX::POP::getLibraryFailureSite(Operation *op) {
  return op->getAttrOfType<LocationAttr>(kFailureSite);
}

LocationAttr Q::BROX::POP::takeLibraryFailureSite(Operation *op) {
  LocationAttr site = getLibraryFailureSite(op);
  op->removeAttr(kFailureSite);
  return site;
}

void Q::BROX::POP::recordLibraryFailureSite(Operation *op,
                                            Location callLocation) {
  LocationAttr site = getLibraryFailureSite(op);
  Location inner = site ? Location(site) : op->getLoc();
  op->setAttr(kFailureSite, CallSiteLoc::get(inner, callLocation));
}
