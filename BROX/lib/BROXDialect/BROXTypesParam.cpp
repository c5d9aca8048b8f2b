//===- BROXTypesParam.cpp - Parameter, type-value and meta types ----------===//
//
// `!brox.param` (the type a parameter value denotes), `!brox.typevalue`
// (a type value whose representation differs from itself), the metatype
// `!brox.type` with its interpreter memory form, and
// `!brox.non_struct_type`.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXTypes.h"

#include "BROX/BROXDialect/BROXDialect.h"
#include "BROX/BROXDialect/BROXSugar.h"
#include "BROX/BROXDialect/BROXTypeSyntax.h"
#include "BROX/BROXDialect/BROXUtils.h"
#include "BROX/Interpreter/InterpreterState.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/Support/raw_ostream.h"

#include <cstring>
#include <mutex>

using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// !brox.param
//===----------------------------------------------------------------------===//

mlir::Type ParamType::get(mlir::TypedAttr value) {
  assert(value && "a parameter type needs a value");
  // Sugar, upcasts and extensions are looked through one after the other;
  // the chain ends at a type value or at the value that is wrapped.
  mlir::TypedAttr current = value;
  while (true) {
    if (auto typeParam = llvm::dyn_cast<TypeParamAttr>(current))
      return typeParam.getMlirType();
    mlir::TypedAttr stripped = SugarAttr::strip(current);
    if (auto upcast = llvm::dyn_cast<UpcastAttr>(stripped)) {
      current = upcast.getInputTypeValue();
      continue;
    }
    if (auto extension = llvm::dyn_cast<ExtensionAttr>(stripped)) {
      current = extension.getAnchor();
      continue;
    }
    break;
  }
  // The key is the value as the caller wrote it, sugar and all, unless a
  // look-through step above moved on to an inner value.
  return ParamType::get(current.getContext(), current);
}

ParamType ParamType::getFromBytecode(mlir::TypedAttr value) {
  return get(value.getContext(), value);
}

mlir::Type ParamType::getMetaType() const { return getParam().getType(); }

mlir::OpAsmAliasResult ParamType::getAlias(llvm::raw_ostream &os) const {
  auto sugar = llvm::dyn_cast<SugarAttr>(getParam());
  if (!sugar || sugar.getKind() != SugarKind::alias)
    return mlir::OpAsmAliasResult::NoAlias;
  auto reference = llvm::dyn_cast<ParamDeclRefAttr>(sugar.getSugared());
  if (!reference)
    return mlir::OpAsmAliasResult::NoAlias;
  llvm::StringRef name = reference.getName().getValue();
  if (name.empty() || name.front() == '`')
    return mlir::OpAsmAliasResult::NoAlias;
  os << "alias_" << name.take_until([](char c) { return c == '`'; });
  return mlir::OpAsmAliasResult::OverridableAlias;
}

/// `<`, a value in the type-parameter syntax (a type stands for the type
/// value whose representation it is), `>`; a value parser that reads
/// nothing is reported with the parameter's name.
static mlir::TypedAttr parseWrappedValue(mlir::AsmParser &parser,
                                         llvm::StringRef parameter) {
  if (parser.parseLess())
    return {};
  llvm::SMLoc loc = parser.getCurrentLocation();
  mlir::TypedAttr value;
  if (parseTypeParamValue(parser, value))
    return {};
  if (!value) {
    parser.emitError(loc, "custom parser failed to parse parameter '")
        << parameter << "'";
    return {};
  }
  if (parser.parseGreater())
    return {};
  return value;
}

mlir::Type ParamType::parse(mlir::AsmParser &parser) {
  mlir::TypedAttr value = parseWrappedValue(parser, "param");
  return value ? get(value) : mlir::Type();
}

void ParamType::print(mlir::AsmPrinter &printer) const {
  printer << '<';
  printTypeParamValue(printer, getParam());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// !brox.typevalue
//===----------------------------------------------------------------------===//

mlir::Type TypeValueType::get(mlir::TypedAttr value) {
  assert(value && "a type-value type needs a value");
  if (auto typeParam = llvm::dyn_cast<TypeParamAttr>(value))
    if (typeParam.hasIdenticalRepresentation())
      return typeParam.getMlirType();
  return get(value.getContext(), value);
}

TypeValueType TypeValueType::getFromBytecode(mlir::TypedAttr value) {
  return get(value.getContext(), value);
}

llvm::ArrayRef<TraitSymbolAttr> TypeValueType::getTraitSymbols() const {
  if (auto traits = llvm::dyn_cast_or_null<TraitInstanceRefAttr>(
          SugarAttr::strip(getTypeValue())))
    return traits.getSymbols();
  return {};
}

mlir::Type TypeValueType::parse(mlir::AsmParser &parser) {
  mlir::TypedAttr value = parseWrappedValue(parser, "typeValue");
  return value ? get(value) : mlir::Type();
}

void TypeValueType::print(mlir::AsmPrinter &printer) const {
  printer << '<';
  printTypeParamValue(printer, getTypeValue());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Values of !brox.type and !brox.non_struct_type
//===----------------------------------------------------------------------===//

// A type value is written as its type, in the core dialect's type syntax,
// or as `[T, R]` when its representation differs from the type.

mlir::OptionalParseResult TypeType::parseValue(mlir::AsmParser &parser,
                                               mlir::TypedAttr &value) const {
  return parseSugaredTypeValue(parser, value, *this, parseOptionalBROXType);
}

mlir::LogicalResult TypeType::printValue(mlir::AsmPrinter &printer,
                                         mlir::TypedAttr value) const {
  return mlir::success(printSugaredTypeValue(
      printer, value,
      [](mlir::AsmPrinter &p, mlir::Type type) { printBROXType(p, type); }));
}

mlir::OptionalParseResult
NonStructTypeType::parseValue(mlir::AsmParser &parser,
                              mlir::TypedAttr &value) const {
  return parseSugaredTypeValue(parser, value, *this, parseOptionalBROXType);
}

mlir::LogicalResult NonStructTypeType::printValue(mlir::AsmPrinter &printer,
                                                  mlir::TypedAttr value) const {
  return mlir::success(printSugaredTypeValue(
      printer, value,
      [](mlir::AsmPrinter &p, mlir::Type type) { printBROXType(p, type); }));
}

mlir::Type NonStructTypeType::getMetaType() const {
  return TypeType::get(getContext());
}

//===----------------------------------------------------------------------===//
// !brox.type in interpreter memory
//===----------------------------------------------------------------------===//

// A type value is stored as the handle of its uniqued attribute, which is
// meaningful only in the process and context that wrote it. Handles that
// were written are remembered, so that a slot that holds anything else
// (memory never written, or written as plain bytes) is refused instead of
// being taken as an attribute.
namespace {
struct WrittenHandles {
  std::mutex mutex;
  llvm::DenseSet<std::pair<const void *, const void *>> handles;
};
} // namespace

static WrittenHandles &getWrittenHandles() {
  static WrittenHandles written;
  return written;
}

static constexpr uint64_t kTypeValueSlotBytes = 16;

std::optional<uint64_t> TypeType::getTypeSize(Q::TargetInfoAttr) const {
  return kTypeValueSlotBytes;
}

std::optional<uint64_t> TypeType::getTypeAlign(Q::TargetInfoAttr target) const {
  // The slot holds a pointer-sized handle; a layout that names no pointer
  // alignment leaves the handle's own.
  if (target) {
    llvm::ArrayRef<Q::DataLayout::PointerLayout> layouts =
        target.getDataLayout().getPointerLayouts();
    if (!layouts.empty() && layouts.front().abiAlign > 0)
      return static_cast<uint64_t>(layouts.front().abiAlign);
  }
  return alignof(void *);
}

Q::ErrorOrSuccess TypeType::writeTo(mlir::TypedAttr value, int64_t address,
                                    Q::InterpreterState &state) const {
  Q::ErrorOr<uint8_t *> memory = state.getWritableMemory(
      address, kTypeValueSlotBytes, Q::RegionMark::Data, 0);
  if (!memory)
    return memory.takeError();
  const void *handle = value.getAsOpaquePointer();
  {
    WrittenHandles &written = getWrittenHandles();
    std::lock_guard<std::mutex> lock(written.mutex);
    written.handles.insert({getContext(), handle});
  }
  uint64_t bits = reinterpret_cast<uintptr_t>(handle);
  std::memcpy(*memory, &bits, sizeof(bits));
  return Q::ErrorOrSuccess();
}

Q::ErrorOr<mlir::TypedAttr>
TypeType::readFrom(int64_t address, Q::InterpreterState &state) const {
  Q::ErrorOr<const uint8_t *> memory =
      state.getReadableMemory(address, kTypeValueSlotBytes);
  if (!memory)
    return memory.takeError();
  uint64_t bits = 0;
  std::memcpy(&bits, *memory, sizeof(bits));
  const void *handle = reinterpret_cast<const void *>(uintptr_t(bits));
  bool known;
  {
    WrittenHandles &written = getWrittenHandles();
    std::lock_guard<std::mutex> lock(written.mutex);
    known = handle && written.handles.contains({getContext(), handle});
  }
  if (!known) {
    std::string text;
    llvm::raw_string_ostream os(text);
    os << "the memory at " << address
       << " holds no type value; a type value is read only where one was "
          "written";
    return Q::Error(text);
  }
  return mlir::TypedAttr(llvm::cast<mlir::TypedAttr>(
      mlir::Attribute::getFromOpaquePointer(handle)));
}
