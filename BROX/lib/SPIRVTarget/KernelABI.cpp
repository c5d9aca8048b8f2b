//===- KernelABI.cpp - A kernel's argument layout, and its text -----------===//
//
// The layout is taken from a kernel while it is still a `brox.func`, where
// pointer parameters name their buffers in their argument metadata, and
// travels as text through lowering, caching and splitting.
//
//===----------------------------------------------------------------------===//

#include "BROX/SPIRVTarget/SPIRVTarget.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q;
using namespace Q::BROX;

// Derives the argument layout of each exported kernel and converts it to and from a short
// versioned text. recordKernelABIs walks a module, classifies every parameter as a buffer or a
// scalar, and stores either the layout text or the reason for refusal in the function's metadata.
// KernelABI::parse later reads back what KernelABI::str wrote, so the two must change together,
// and the version with them if old text is no longer to be accepted.
static constexpr llvm::StringLiteral kVersion = "v1";
static constexpr llvm::StringLiteral kBindingEntry = "llvm.kelvo.binding";
static constexpr llvm::StringLiteral kABIEntry = "llvm.kelvo.abi";
static constexpr llvm::StringLiteral kABIErrorEntry = "llvm.kelvo.abi.error";

// Both the parser and the collector ask here, so a new element type also needs a case wherever
// these names are mapped to LLVM types; there, anything but f32 becomes a 32-bit integer.
bool Q::BROX::isKernelElementType(llvm::StringRef name) {
  return name == "f32" || name == "si32" || name == "ui32";
}

// Entries follow parameter order: a read-only f32 buffer and then a ui32 scalar give
// "v1;b:ro:f32;s:ui32", and a kernel without parameters gives just "v1".
std::string KernelABI::str() const {
  std::string text = kVersion.str();
  for (const ABIArgument &argument : arguments) {
    text += ';';
    if (argument.kind == ABIArgument::Kind::Scalar)
      text += "s:";
    else
      text += argument.readOnly ? "b:ro:" : "b:rw:";
    text += argument.elementType;
  }
  return text;
}

ErrorOr<KernelABI> KernelABI::parse(llvm::StringRef text) {
  llvm::SmallVector<llvm::StringRef> pieces;
  // Empty pieces are kept so that stray separators are refused: "v1;" yields an empty second
  // piece, which matches neither form below. It also means there is at least one piece, so front()
  // is valid even for empty text.
  text.split(pieces, ';', /*MaxSplit=*/-1, /*KeepEmpty=*/true);
  if (pieces.front() != kVersion)
    return Error("unsupported kelvo kernel ABI");
  KernelABI abi;
  for (llvm::StringRef piece : llvm::drop_begin(pieces)) {
    llvm::SmallVector<llvm::StringRef, 3> parts;
    piece.split(parts, ':', /*MaxSplit=*/-1, /*KeepEmpty=*/true);
    ABIArgument argument;
    if (parts.size() == 3 && parts[0] == "b" &&
        (parts[1] == "ro" || parts[1] == "rw") &&
        isKernelElementType(parts[2])) {
      argument.kind = ABIArgument::Kind::Buffer;
      argument.readOnly = parts[1] == "ro";
    } else if (parts.size() == 2 && parts[0] == "s" &&
               isKernelElementType(parts[1])) {
      argument.kind = ABIArgument::Kind::Scalar;
    } else {
      return Error("malformed kelvo kernel ABI");
    }
    // The element type comes last in both forms, the third part of "b:rw:si32" and the second of
    // "s:si32".
    argument.elementType = parts.back().str();
    abi.arguments.push_back(std::move(argument));
  }
  return abi;
}

/// Sets one entry of the function's metadata, keeping the others.
static void setMetadata(FuncOp func, llvm::StringRef name,
                        llvm::StringRef text) {
  mlir::MLIRContext *context = func.getContext();
  // Attributes are immutable, so the entries are copied into a list, changed there and stored as a
  // new dictionary; an entry of the same name is replaced.
  mlir::NamedAttrList entries(func.getLLVMMetadata());
  entries.set(name, mlir::StringAttr::get(context, text));
  func.setLLVMMetadataAttr(entries.getDictionary(context));
}

/// A buffer parameter from its binding text, "read_only:" or "read_write:"
/// and the element type.
static ErrorOr<ABIArgument> readBuffer(mlir::Attribute binding) {
  // The attribute is null when the parameter has no binding entry; that and a non-string value end
  // in the same error.
  auto text = llvm::dyn_cast_if_present<mlir::StringAttr>(binding);
  if (!text)
    return Error("kernel pointer arguments require @__llvm_arg_metadata with "
                 "llvm.kelvo.binding");
  llvm::StringRef value = text.getValue();
  ABIArgument argument;
  argument.kind = ABIArgument::Kind::Buffer;
  // consume_front strips the prefix it matches, so "read_only:f32" leaves "f32" in value, while a
  // bare "read_only:" leaves nothing and fails the element type check.
  if (value.size() > 9 && value.consume_front("read_only:"))
    argument.readOnly = true;
  else if (value.size() > 9 && value.consume_front("read_write:"))
    argument.readOnly = false;
  else
    return Error("llvm.kelvo.binding must start with read_only: or "
                 "read_write:");
  if (!isKernelElementType(value))
    return Error("kernel buffers currently support only f32, si32, and ui32");
  argument.elementType = value.str();
  return argument;
}

/// A push-constant parameter: a resolved scalar of one of the three dtypes.
static ErrorOr<ABIArgument> readScalar(mlir::Type type,
                                       mlir::Attribute binding) {
  if (binding)
    return Error("llvm.kelvo.binding is valid only on pointer arguments");
  auto simd = llvm::dyn_cast<SIMDType>(type);
  std::optional<int64_t> size = simd ? simd.getResolvedSize() : std::nullopt;
  std::optional<BROXDType> dtype =
      simd ? simd.getResolvedDType() : std::nullopt;
  // A size or dtype that still depends on a parameter has no resolved value and is refused, as is
  // a vector of more than one element.
  if (!size || *size != 1 || !dtype)
    return Error("kernel scalar arguments must be resolved scalar values");
  // This spelling goes into the layout text unchanged, so it has to be one the parser accepts,
  // such as "si32".
  std::string name = dtype->getAsString();
  if (!isKernelElementType(name))
    return Error("kernel scalar arguments currently support only Float32, "
                 "Int32, and UInt32");
  ABIArgument argument;
  argument.kind = ABIArgument::Kind::Scalar;
  argument.elementType = std::move(name);
  return argument;
}

/// The layout of one exported function, or the first reason it has none.
static ErrorOr<KernelABI> collectKernelABI(FuncOp func) {
  mlir::FunctionType signature =
      func.getFuncTypeGenerator().getBody().getValues();
  // The entry point built around a kernel returns void and has no place for a result.
  if (signature.getNumResults() != 0)
    return Error("kelvo kernels cannot return values");
  mlir::ArrayAttr argMetadata = func.getLLVMArgMetadata();
  KernelABI abi;
  for (auto [index, type] : llvm::enumerate(signature.getInputs())) {
    mlir::Attribute binding;
    // The metadata array may be absent or shorter than the parameter list. Binding then stays
    // null, which is right for a scalar but an error for a pointer.
    if (argMetadata && index < argMetadata.size())
      if (auto entries =
              llvm::dyn_cast<mlir::DictionaryAttr>(argMetadata[index]))
        binding = entries.get(kBindingEntry);
    ErrorOr<ABIArgument> argument = llvm::isa<PointerType>(type)
                                        ? readBuffer(binding)
                                        : readScalar(type, binding);
    if (!argument)
      return argument.takeError();
    // The order matters: the entry point pairs layout entries with lowered parameters by position
    // and numbers the buffer bindings as it meets them.
    abi.arguments.push_back(argument.takeValue());
  }
  return abi;
}

void Q::BROX::recordKernelABIs(mlir::Operation *module) {
  module->walk([](FuncOp func) {
    if (func.getExportKind() != ExportKind::exported)
      return;
    // A failure is written to the function instead of stopping the walk, so one unsupported kernel
    // does not keep the others from getting their layouts.
    ErrorOr<KernelABI> abi = collectKernelABI(func);
    if (abi)
      setMetadata(func, kABIEntry, abi->str());
    else
      setMetadata(func, kABIErrorEntry, abi.getError());
  });
}
