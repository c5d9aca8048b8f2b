//===- POPExternalCalls.cpp - C calls emulated at compile time ------------===//
//
// Compile-time code cannot call C functions, so the interpreters emulate
// the few that it needs: malloc, realloc and free on the interpreter heap,
// memcpy and memmove between interpreter blocks, write to
// the compiler's own standard output and error streams, the float
// conversions of snprintf and strtod, which the host's C library performs
// as it does for the built program, and the runtime's stack-trace and
// failure functions. Any other callee is refused.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPInterpretSupport.h"

#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/POP/Utils/POPUtils.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

/// The text at `pointer` up to its terminating zero byte; fails when the
/// block it points into ends first.
ErrorTreeOr<StringRef> readTerminatedText(const CallSite &call,
                                          StringRef function, Attribute pointer,
                                          InterpreterState &state) {
  auto text = dyn_cast_if_present<PointerAttr>(pointer);
  if (!text)
    return call.fail("unable to interpret call to '" + function +
                     "', expected a pointer to a text");
  ErrorOr<InterpreterState::BlobAccess> access =
      state.getMemory(text.getAddr(), 0);
  if (!access)
    return ErrorTree(call.op->getLoc(), access.takeError());
  uint64_t available =
      access->blob->size - static_cast<uint64_t>(access->offset);
  ErrorOr<const uint8_t *> bytes =
      state.getReadableMemory(text.getAddr(), available);
  if (!bytes)
    return ErrorTree(call.op->getLoc(), bytes.takeError());
  const char *start = reinterpret_cast<const char *>(*bytes);
  const void *end = std::memchr(start, 0, available);
  if (!end)
    return call.fail("unable to interpret call to '" + function +
                     "', the text has no terminating zero byte");
  return StringRef(start, static_cast<const char *>(end) - start);
}

/// The integer a variadic C argument holds: what `readScalarInteger` reads,
/// or the one element of a scalar of a sized integer kind.
std::optional<int64_t> readVariadicInteger(Attribute value) {
  if (std::optional<int64_t> integer = readScalarInteger(value))
    return integer;
  auto simd = dyn_cast_if_present<SIMDAttr>(value);
  if (!simd || simd.getValues().size() != 1 ||
      !simd.getValues().front().getDType().isInt())
    return std::nullopt;
  const DTypeValue &element = simd.getValues().front();
  return element.getDType().isSignedInt()
             ? element.getData().getSExtValue()
             : int64_t(element.getData().getZExtValue());
}

/// The one element of a scalar float operand, as a double.
std::optional<double> readScalarFloat(Attribute value) {
  auto simd = dyn_cast_if_present<SIMDAttr>(value);
  if (!simd || simd.getValues().size() != 1 ||
      !simd.getValues().front().getDType().isFloat())
    return std::nullopt;
  llvm::APFloat element = simd.getValues().front().getFloatVal();
  bool lost = false;
  element.convert(llvm::APFloat::IEEEdouble(),
                  llvm::APFloat::rmNearestTiesToEven, &lost);
  return element.convertToDouble();
}

/// The longest text one float conversion may make at compile time.
constexpr int kMaxConversionText = 1 << 16;

/// snprintf with a format of plain text and float conversions (flags, a
/// width and a precision, each possibly `*`), which the library's float
/// texts use; each conversion is handed to the host's C library alone.
ErrorTreeOrSuccess interpretSnprintf(const CallSite &call,
                                     InterpreterState &state) {
  auto fail = [&](const Twine &why) {
    return call.fail("unable to interpret call to 'snprintf', " + why);
  };
  if (call.args.size() < 3 || !call.hasResult() ||
      !buildIntegerResult(call.resultType, 0))
    return fail("expected a buffer, its size, a format and an integer result");
  auto buffer = dyn_cast_if_present<PointerAttr>(call.args[0]);
  std::optional<int64_t> size = readScalarInteger(call.args[1]);
  if (!buffer || !size || *size < 0)
    return fail("expected a buffer and its size");
  ErrorTreeOr<StringRef> format =
      readTerminatedText(call, "snprintf", call.args[2], state);
  if (!format)
    return format.takeError();
  std::string text;
  size_t next = 3;
  auto takeInteger = [&]() -> std::optional<int64_t> {
    if (next >= call.args.size())
      return std::nullopt;
    return readVariadicInteger(call.args[next++]);
  };
  for (size_t at = 0; at < format->size();) {
    char byte = (*format)[at];
    if (byte != '%') {
      text.push_back(byte);
      ++at;
      continue;
    }
    if (at + 1 < format->size() && (*format)[at + 1] == '%') {
      text.push_back('%');
      at += 2;
      continue;
    }
    // The conversion with every `*` replaced by its argument's value.
    std::string spec = "%";
    size_t end = at + 1;
    while (end < format->size() && StringRef("-+ #0").contains((*format)[end]))
      spec.push_back((*format)[end++]);
    for (bool precision : {false, true}) {
      if (precision) {
        if (end >= format->size() || (*format)[end] != '.')
          break;
        spec.push_back((*format)[end++]);
      }
      if (end < format->size() && (*format)[end] == '*') {
        std::optional<int64_t> value = takeInteger();
        if (!value)
          return fail("expected an integer for a '*' of the format");
        spec += std::to_string(*value);
        ++end;
        continue;
      }
      while (end < format->size() && (*format)[end] >= '0' &&
             (*format)[end] <= '9')
        spec.push_back((*format)[end++]);
    }
    if (end >= format->size() ||
        !StringRef("eEfFgGaA").contains((*format)[end]))
      return fail("only float conversions of the format are supported");
    spec.push_back((*format)[end++]);
    std::optional<double> value = next < call.args.size()
                                      ? readScalarFloat(call.args[next++])
                                      : std::nullopt;
    if (!value)
      return fail("expected a float for a conversion of the format");
    int length = std::snprintf(nullptr, 0, spec.c_str(), *value);
    if (length < 0)
      return fail("the host's C library refused the format");
    // A width or precision from compile-time code must not make the
    // compiler allocate without bound.
    if (length > kMaxConversionText)
      return fail("a conversion's text is longer than " +
                  Twine(kMaxConversionText) + " bytes");
    std::string piece(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(piece.data(), piece.size(), spec.c_str(), *value);
    text.append(piece.data(), static_cast<size_t>(length));
    at = end;
  }
  if (*size > 0) {
    uint64_t written = std::min<uint64_t>(text.size(), uint64_t(*size) - 1);
    ErrorOr<uint8_t *> bytes = state.getWritableMemory(
        buffer.getAddr(), written + 1, RegionMark::Data, 0);
    if (!bytes)
      return ErrorTree(call.op->getLoc(), bytes.takeError());
    std::memcpy(*bytes, text.data(), written);
    (*bytes)[written] = 0;
  }
  state.mapResults(Attribute(
      buildIntegerResult(call.resultType, static_cast<int64_t>(text.size()))));
  return SuccessType();
}

/// strtod or strtof (`name`) by the host's C library, which reads as the
/// built program's does, each rounding once to its width; where the reading
/// stopped is stored through the second operand unless it is null.
ErrorTreeOrSuccess interpretStrtod(const CallSite &call, StringRef name,
                                   InterpreterState &state) {
  bool single = name == "strtof";
  auto simd =
      call.hasResult() ? dyn_cast<SIMDType>(call.resultType) : SIMDType();
  std::optional<BROXDType> dtype =
      simd ? simd.getResolvedDType() : std::nullopt;
  const llvm::fltSemantics &semantics =
      single ? llvm::APFloat::IEEEsingle() : llvm::APFloat::IEEEdouble();
  if (call.args.size() != 2 || !dtype ||
      dtype->getFloatSemantics() != &semantics || simd.getResolvedSize() != 1)
    return call.fail("unable to interpret call to '" + name +
                     "', expected a text, a place for its end and a " +
                     (single ? "32" : "64") + "-bit float result");
  ErrorTreeOr<StringRef> text =
      readTerminatedText(call, name, call.args[0], state);
  if (!text)
    return text.takeError();
  std::string copy = text->str();
  char *stop = nullptr;
  llvm::APFloat value = single
                            ? llvm::APFloat(std::strtof(copy.c_str(), &stop))
                            : llvm::APFloat(std::strtod(copy.c_str(), &stop));
  auto end = dyn_cast_if_present<PointerAttr>(call.args[1]);
  if (end && end.getAddr() != 0) {
    auto start = cast<PointerAttr>(call.args[0]);
    auto stopped = PointerAttr::get(start.getAddr() + (stop - copy.c_str()),
                                    start.getType());
    if (ErrorOrSuccess stored =
            state.writeAttributeToMemory(end.getAddr(), stopped);
        !stored)
      return ErrorTree(call.op->getLoc(), stored.takeError());
  }
  state.mapResults(Attribute(SIMDAttr::get(DTypeValue(value, *dtype), simd)));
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
  if (text == "snprintf")
    return interpretSnprintf(call, state);
  if (text == "strtod" || text == "strtof")
    return interpretStrtod(call, text, state);
  if (text == "BROX_CompilerRT_GetStackTrace")
    return interpretGetStackTrace(call, state);
  if (text == "BROX_CompilerRT_Fail")
    return interpretFail(call, state);
  // A value computed at compile time has no line of the running program to
  // be raised at.
  if (text == "BROX_CompilerRT_PlaceError")
    return SuccessType();
  // The name is the runtime's or the system's, which the user never wrote:
  // say what can be done about it.
  return call.fail(
      "unable to interpret call to unknown external function: " + text +
      "; it runs only in the running program, so compute this "
      "value at run time instead of at compile time");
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

bool Q::BROX::POP::isGuardedDivision(Operation *op) {
  auto div = dyn_cast<DivOp>(op);
  if (!div)
    return false;
  std::optional<BROXDType> dtype = div.getType().getResolvedDType();
  return dtype && dtype->isIntLike();
}

LocationAttr Q::BROX::POP::getLibraryFailureSite(Operation *op) {
  return op->getAttrOfType<LocationAttr>(kFailureSite);
}

LocationAttr Q::BROX::POP::takeLibraryFailureSite(Operation *op) {
  LocationAttr site = getLibraryFailureSite(op);
  op->removeAttr(kFailureSite);
  return site;
}

void Q::BROX::POP::moveLibraryFailureSite(Operation *from, Operation *to) {
  if (LocationAttr site = takeLibraryFailureSite(from))
    to->setAttr(kFailureSite, site);
}

void Q::BROX::POP::recordLibraryFailureSite(Operation *op,
                                            Location callLocation) {
  LocationAttr site = getLibraryFailureSite(op);
  Location inner = site ? Location(site) : op->getLoc();
  op->setAttr(kFailureSite, CallSiteLoc::get(inner, callLocation));
}
