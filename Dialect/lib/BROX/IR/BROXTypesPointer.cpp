//===- BROXTypesPointer.cpp - The pointer type of brox --------------------===//
//
// Verification, layout, interpreter memory form, value syntax and text of
// `!brox.pointer`. The address space is a parameter value; a constant one
// is bounded to 32 bits so that no reader truncates it.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/InterpreterState.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX;

/// One past the largest address space.
static constexpr uint64_t kAddressSpaceLimit = uint64_t(1) << 32;

// The unsigned argument is zero-extended into the 64-bit index constant, so a space with its top
// bit set, such as 4294967295, stays positive and still passes the range test in verify.
mlir::TypedAttr PointerType::getAddressSpaceAttr(mlir::MLIRContext *context,
                                                 unsigned addressSpace) {
  return mlir::IntegerAttr::get(mlir::IndexType::get(context),
                                llvm::APInt(64, addressSpace));
}

// The pointee and the non-null flag are not examined. An address space that is still a parameter
// passes as long as its type is index; the range test applies to constants.
mlir::LogicalResult
PointerType::verify(llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
                    mlir::Type, mlir::TypedAttr addressSpace, bool) {
  if (!addressSpace || !llvm::isa<mlir::IndexType>(addressSpace.getType())) {
    // The message is built in pieces because the offending attribute may be null, and a null one
    // has to be spelled out instead of streamed.
    mlir::InFlightDiagnostic diag = emitError()
                                    << "pointer address space parameter `";
    if (addressSpace)
      diag << addressSpace;
    else
      diag << "<<NULL ATTRIBUTE>>";
    return diag << "` must be an index type";
  }
  if (auto number = llvm::dyn_cast<mlir::IntegerAttr>(addressSpace)) {
    const llvm::APInt &value = number.getValue();
    // The sign is tested apart from the unsigned comparison so that -1 is reported as -1.
    // 4294967295 is accepted and 4294967296 is refused.
    if (value.isNegative() || value.uge(kAddressSpaceLimit))
      return emitError() << "pointer address space " << value.getSExtValue()
                         << " is out of range; use an address space between "
                            "0 and "
                         << kAddressSpaceLimit - 1;
  }
  return mlir::success();
}

// None means that the space is still a parameter, not that it is 0. The layout and memory code
// below choose 0 for that case themselves.
std::optional<uint32_t> PointerType::getAddrSpace() const {
  auto number = llvm::dyn_cast<mlir::IntegerAttr>(getAddressSpace());
  if (!number)
    return std::nullopt;
  // The cast drops no bits, since verify keeps a constant space below 2^32.
  return static_cast<uint32_t>(number.getValue().getZExtValue());
}

//===----------------------------------------------------------------------===//
// Layout
//===----------------------------------------------------------------------===//

/// The pointer layout of `type` on `target`: the entry of its address space
/// when the table has one that is set, else entry 0.
static std::optional<Q::DataLayout::PointerLayout>
getPointerLayout(PointerType type, Q::TargetInfoAttr target) {
  if (!target)
    return std::nullopt;
  llvm::ArrayRef<Q::DataLayout::PointerLayout> layouts =
      target.getDataLayout().getPointerLayouts();
  // An empty table yields a default-constructed layout, so a missing target is the one case in
  // which this helper answers none.
  if (layouts.empty())
    return Q::DataLayout::PointerLayout();
  // With four entries, space 3 reads entry 3, while space 9 and an unresolved space both read
  // entry 0. The bound is checked before the entry is looked at.
  uint32_t space = type.getAddrSpace().value_or(0);
  size_t index = space < layouts.size() ? space : 0;
  // An entry without a positive width counts as unset. Entry 0 may be unset too; it is returned
  // anyway, and getPointerBytes turns it into 0 bytes.
  if (layouts[index].bitWidth <= 0)
    index = 0;
  return layouts[index];
}

static uint64_t getPointerBytes(const Q::DataLayout::PointerLayout &layout) {
  // Partial bytes round up: 20 bits take 3 bytes. The sign is tested first because the division
  // works on unsigned values, where a negative width would become huge.
  return layout.bitWidth <= 0 ? 0 : llvm::divideCeil(layout.bitWidth, 8);
}

std::optional<uint64_t>
PointerType::getTypeSize(Q::TargetInfoAttr target) const {
  std::optional<Q::DataLayout::PointerLayout> layout =
      getPointerLayout(*this, target);
  if (!layout)
    return std::nullopt;
  return getPointerBytes(*layout);
}

std::optional<uint64_t>
PointerType::getTypeAlign(Q::TargetInfoAttr target) const {
  std::optional<Q::DataLayout::PointerLayout> layout =
      getPointerLayout(*this, target);
  if (!layout)
    return std::nullopt;
  // A negative alignment is clamped to 0 before the cast, which would otherwise turn it into an
  // enormous unsigned number.
  return static_cast<uint64_t>(std::max(layout->abiAlign, 0));
}

//===----------------------------------------------------------------------===//
// Interpreter memory form
//===----------------------------------------------------------------------===//

/// The bytes of a pointer of `type` in the memory of `state`, or why there
/// are none.
static Q::ErrorOr<uint64_t> getMemoryBytes(PointerType type,
                                           Q::InterpreterState &state) {
  // No target (none) and no width (0) are different answers from getTypeSize, but both end in the
  // same error here, so the callers can rely on a byte count of at least 1.
  std::optional<uint64_t> bytes = type.getTypeSize(state.getTargetInfo());
  if (bytes && *bytes != 0)
    return *bytes;
  std::string text;
  llvm::raw_string_ostream os(text);
  os << "pointer type '" << mlir::Type(type)
     << "' has no memory form; the target names no pointer width";
  return Q::Error(text);
}

Q::ErrorOrSuccess PointerType::writeTo(mlir::TypedAttr value, int64_t address,
                                       Q::InterpreterState &state) const {
  // The value is examined first: a refused write leaves memory and its
  // marks as they were.
  auto pointer = llvm::dyn_cast_or_null<Q::PointerAttr>(value);
  // A null value takes this path as well, because the cast above tolerates null.
  if (!pointer)
    return notWriteable("pointer", value);
  return writeAddress(pointer.getAddr(), address, state);
}

Q::ErrorOrSuccess PointerType::writeAddress(int64_t value, int64_t address,
                                            Q::InterpreterState &state) const {
  // The width comes first because the fit test below depends on it, and a type without one must
  // fail before memory is requested.
  Q::ErrorOr<uint64_t> bytes = getMemoryBytes(*this, state);
  if (!bytes)
    return bytes.takeError();
  // As an unsigned number, a negative address has its high bits set and so fails the fit test of a
  // narrow pointer. For 4 bytes the test shifts by 32, so 4294967295 fits and 4294967296 does not.
  // Widths of 8 bytes and more skip it, as a shift by 64 or more is undefined.
  uint64_t addr = static_cast<uint64_t>(value);
  // A narrow pointer cannot hold every interpreter address; one that does
  // not fit is refused rather than cut.
  if (*bytes < 8 && addr >> (*bytes * 8) != 0)
    return Q::Error("interpreter address " + llvm::Twine(addr) +
                    " does not fit into a pointer of " + llvm::Twine(*bytes) +
                    " bytes");
  // Memory is requested only after the value has passed its test. The region is marked as holding
  // a pointer, together with its address space; an unresolved space is marked as 0.
  Q::ErrorOr<uint8_t *> memory =
      state.getWritableMemory(address, *bytes, Q::RegionMark::Pointer,
                              static_cast<int32_t>(getAddrSpace().value_or(0)));
  if (!memory)
    return memory.takeError();
  Q::storeLittleEndian(*memory, addr, *bytes);
  return Q::ErrorOrSuccess();
}

Q::ErrorOr<mlir::TypedAttr>
PointerType::readFrom(int64_t address, Q::InterpreterState &state) const {
  Q::ErrorOr<int64_t> value = readAddress(address, state);
  if (!value)
    return value.takeError();
  // The address is wrapped with this very type, so the attribute keeps the address space and the
  // non-null flag of the type it was read through.
  return mlir::TypedAttr(Q::PointerAttr::get(*value, mlir::Type(*this)));
}

Q::ErrorOr<int64_t> PointerType::readAddress(int64_t address,
                                             Q::InterpreterState &state) const {
  Q::ErrorOr<uint64_t> bytes = getMemoryBytes(*this, state);
  if (!bytes)
    return bytes.takeError();
  Q::ErrorOr<const uint8_t *> memory = state.getReadableMemory(address, *bytes);
  if (!memory)
    return memory.takeError();
  // Up to 8 bytes, the loop below does not run and the loaded value stands. For a 16-byte pointer
  // whose byte 9 is 1, the result becomes all ones, which is returned as -1.
  uint64_t value = Q::loadLittleEndian(*memory, *bytes);
  // An address wider than the interpreter's resolves to nothing.
  for (uint64_t i = 8; i < *bytes; ++i)
    if ((*memory)[i] != 0)
      value = ~uint64_t(0);
  return static_cast<int64_t>(value);
}

//===----------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------===//

mlir::OptionalParseResult
PointerType::parseValue(mlir::AsmParser &parser, mlir::TypedAttr &value) const {
  // Three outcomes are possible: success, failure after an error, and none when the text starts
  // with neither an integer nor the keyword. In the last case nothing has been consumed, so the
  // caller may try another syntax.
  llvm::SMLoc loc = parser.getCurrentLocation();
  llvm::APInt literal;
  mlir::OptionalParseResult integer = parser.parseOptionalInteger(literal);
  if (integer.has_value()) {
    if (failed(*integer))
      return mlir::failure();
    // The width is counted with a sign bit: 9223372036854775807 and -1 fit, while
    // 9223372036854775808 needs 65 bits and is refused instead of wrapping to a negative address.
    if (literal.getSignificantBits() > 64)
      return parser.emitError(loc, "pointer value does not fit into 64 bits");
    value = Q::PointerAttr::get(literal.getSExtValue(), mlir::Type(*this));
    return mlir::success();
  }
  if (failed(parser.parseOptionalKeyword("store_to_mem")))
    return std::nullopt;
  mlir::TypedAttr stored;
  if (parser.parseLParen() || parser.parseAttribute(stored) ||
      parser.parseRParen())
    return mlir::failure();
  value = Q::StoreToMemAttr::get(stored, mlir::Type(*this));
  return mlir::success();
}

// Writes the two forms that parseValue reads. Any other value, null included, prints nothing and
// returns failure, which leaves the choice of another form to the caller.
mlir::LogicalResult PointerType::printValue(mlir::AsmPrinter &printer,
                                            mlir::TypedAttr value) const {
  if (auto pointer = llvm::dyn_cast_or_null<Q::PointerAttr>(value)) {
    printer << pointer.getAddr();
    return mlir::success();
  }
  if (auto stored = llvm::dyn_cast_or_null<Q::StoreToMemAttr>(value)) {
    printer << "store_to_mem(";
    printer.printAttribute(stored.getValue());
    printer << ')';
    return mlir::success();
  }
  return mlir::failure();
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

/// The keyword that marks a pointer as never null; an address space named
/// like it is quoted so that it does not read back as the flag.
static constexpr llvm::StringLiteral kNonNullKeyword = "nonnull";

mlir::Type PointerType::parse(mlir::AsmParser &parser) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  mlir::MLIRContext *context = parser.getContext();
  mlir::Type pointee;
  if (parser.parseLess() || parseParamType(parser, pointee))
    return {};
  // Space 0 is the default that print leaves out, so the two must change together.
  mlir::TypedAttr addressSpace = getAddressSpaceAttr(context, 0);
  bool isNonNull = false;
  while (succeeded(parser.parseOptionalComma())) {
    // The flag is tried before the value parser, which could otherwise take the bare word for a
    // parameter name. Flag and space may come in either order: `<T, nonnull, 3>` equals `<T, 3,
    // nonnull>`.
    if (succeeded(parser.parseOptionalKeyword(kNonNullKeyword))) {
      isNonNull = true;
      continue;
    }
    // A later address space replaces an earlier one.
    if (parseIndexParamValue(parser, addressSpace))
      return {};
  }
  if (parser.parseGreater())
    return {};
  // getChecked runs verify and reports at the start of the parameters, giving a null type when a
  // constant space is out of range.
  return getChecked([&] { return parser.emitError(loc); }, context, pointee,
                    addressSpace, isNonNull);
}

void PointerType::print(mlir::AsmPrinter &printer) const {
  printer << '<';
  printParamType(printer, getElementType());
  auto number = llvm::dyn_cast<mlir::IntegerAttr>(getAddressSpace());
  // A space that is not a constant is printed even though its value is unknown; omitting it would
  // read back as space 0.
  if (!number || !number.getValue().isZero()) {
    printer << ", ";
    auto ref = llvm::dyn_cast<ParamDeclRefAttr>(getAddressSpace());
    if (ref && ref.getName().getValue() == kNonNullKeyword) {
      printer << '*';
      printer.printString(kNonNullKeyword);
    } else {
      printIndexParamValue(printer, getAddressSpace());
    }
  }
  if (getIsNonNull())
    printer << ", nonnull";
  printer << '>';
}
