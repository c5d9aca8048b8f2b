//===- TargetInfoAttr.cpp - The target description attribute -------------===//

#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "TargetInfoAttrStorage.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"

#include <string>

using namespace Q;

// The storage is written by hand, so its accessors are too.
llvm::Triple TargetInfoAttr::getTriple() const { return getImpl()->triple; }
llvm::StringRef TargetInfoAttr::getArch() const { return getImpl()->arch; }
llvm::StringRef TargetInfoAttr::getStdlibPlugin() const {
  return getImpl()->stdlib_plugin;
}
llvm::StringRef TargetInfoAttr::getFeatures() const {
  return getImpl()->features;
}
const DataLayout &TargetInfoAttr::getDataLayout() const {
  return getImpl()->data_layout;
}
llvm::Reloc::Model TargetInfoAttr::getRelocationModel() const {
  return getImpl()->relocation_model;
}
int64_t TargetInfoAttr::getSimdBitWidth() const {
  return getImpl()->simd_bit_width;
}
std::optional<int64_t> TargetInfoAttr::getIndexBitWidth() const {
  return getImpl()->index_bit_width;
}
llvm::StringRef TargetInfoAttr::getTuneCpu() const {
  return getImpl()->tune_cpu;
}
llvm::StringRef TargetInfoAttr::getAcceleratorArch() const {
  return getImpl()->accelerator_arch;
}
llvm::StringRef TargetInfoAttr::getAbi() const { return getImpl()->abi; }

ErrorOrSuccess detail::checkTargetWidths(int64_t simdBitWidth,
                                         std::optional<int64_t> indexBitWidth) {
  if (indexBitWidth && (*indexBitWidth < 1 || *indexBitWidth > 64))
    return Error("'index_bit_width' must be between 1 and 64, got " +
                 llvm::Twine(*indexBitWidth));
  // A byte count is derived from the SIMD width, so a width that is no
  // whole number of bytes has none.
  if (simdBitWidth < 0 || simdBitWidth > 65536 || simdBitWidth % 8 != 0)
    return Error("'simd_bit_width' must be 0 or a multiple of 8 up to 65536, "
                 "got " +
                 llvm::Twine(simdBitWidth));
  return SuccessType();
}

mlir::LogicalResult
TargetInfoAttr::verify(llvm::function_ref<mlir::InFlightDiagnostic()> emitError,
                       llvm::Triple, llvm::StringRef, llvm::StringRef,
                       llvm::StringRef, DataLayout, llvm::Reloc::Model,
                       int64_t simd_bit_width,
                       std::optional<int64_t> index_bit_width, llvm::StringRef,
                       llvm::StringRef, llvm::StringRef) {
  ErrorOrSuccess widths =
      detail::checkTargetWidths(simd_bit_width, index_bit_width);
  if (!widths)
    return emitError() << widths.getError();
  return mlir::success();
}

std::optional<unsigned> TargetInfoAttr::resolveIndexBitWidth() const {
  int64_t width;
  if (std::optional<int64_t> explicitWidth = getIndexBitWidth())
    width = *explicitWidth;
  else
    width = getDataLayout().getPointerLayouts().front().bitWidth;
  if (width < 1 || width > 64)
    return std::nullopt;
  return static_cast<unsigned>(width);
}

mlir::FailureOr<llvm::Triple> detail::parseTriple(mlir::AsmParser &parser) {
  std::string text;
  if (parser.parseString(&text))
    return mlir::failure();
  return llvm::Triple(text);
}

mlir::FailureOr<DataLayout> detail::parseDataLayout(mlir::AsmParser &parser) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  std::string text;
  if (parser.parseString(&text))
    return mlir::failure();
  ErrorOr<DataLayout> layout = DataLayout::parse(text);
  if (!layout) {
    parser.emitError(loc, layout.getError());
    return mlir::failure();
  }
  return layout.takeValue();
}

mlir::FailureOr<llvm::Reloc::Model>
detail::parseRelocationModel(mlir::AsmParser &parser) {
  std::string text;
  if (parser.parseString(&text))
    return mlir::failure();
  ErrorOr<llvm::Reloc::Model> model = symbolizeRelocationModel(text);
  if (!model)
    return mlir::failure();
  return *model;
}

TargetInfoAttr Q::getTargetInfo(mlir::ModuleOp module) {
  return module->getAttrOfType<TargetInfoAttr>(kTargetInfoAttrName);
}

void Q::setTargetInfo(mlir::ModuleOp module, TargetInfoAttr target) {
  if (getTargetInfo(module))
    llvm::report_fatal_error("module already has a target specification");
  module->setAttr(kTargetInfoAttrName, target);
}

TargetInfoAttr Q::lookupTargetInfo(mlir::Operation *op) {
  assert(op && "expected an operation");
  for (mlir::Operation *current = op; current; current = current->getParentOp())
    if (auto module = llvm::dyn_cast<mlir::ModuleOp>(current))
      return getTargetInfo(module);
  return {};
}

void Q::eraseTargetInfo(mlir::ModuleOp module) {
  if (!getTargetInfo(module))
    llvm::report_fatal_error("module did not have a target to remove");
  module->removeAttr(kTargetInfoAttrName);
}
