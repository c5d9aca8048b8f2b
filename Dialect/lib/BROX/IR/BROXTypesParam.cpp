//===- BROXTypesParam.cpp - Parameter, type-value and meta types ----------===//
//
// `!brox.param` (the type a parameter value denotes), `!brox.typevalue`
// (a type value whose representation differs from itself), the metatype
// `!brox.type` with its interpreter memory form, and
// `!brox.non_struct_type`.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXSymbolSlots.h"

#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypeSyntax.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/Interp/IR/InterpreterState.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/Support/raw_ostream.h"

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
  mlir::TypedAttr value;
  if (parseRequiredOperand(
          parser, parameter, value,
          [&] { return parseTypeParamValue(parser, value); }) ||
      parser.parseGreater())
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

// A type value is stored as a symbol slot, as function values are: a compiler
// pointer in memory would be taken at face value by any later read, and
// would be copied into program globals as a meaningless number.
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
  if (!value || !llvm::isa<TypeType, NonStructTypeType>(value.getType()))
    return notWriteable("type", value);
  // The whole slot is checked first, so that a value that does not fit
  // fails before any mark changes.
  Q::ErrorOr<Q::InterpreterState::BlobAccess> slot =
      state.getMemory(address, kTypeValueSlotBytes);
  if (!slot)
    return slot.takeError();
  return writeSymbolSlot(value, address, state);
}

Q::ErrorOr<mlir::TypedAttr>
TypeType::readFrom(int64_t address, Q::InterpreterState &state) const {
  Q::ErrorOr<const uint8_t *> slot =
      state.getReadableMemory(address, kTypeValueSlotBytes);
  if (!slot)
    return slot.takeError();
  Q::ErrorOr<mlir::TypedAttr> symbol = readSymbolSlot(address, state);
  if (!symbol)
    return symbol.takeError();
  // A function value or any other symbol is no type value.
  if (!llvm::isa<TypeType, NonStructTypeType>(symbol->getType()))
    return Q::Error("symbol slot does not hold a type value; it holds a "
                    "value of type '" +
                    printedText(symbol->getType()) + "'");
  return *symbol;
}
