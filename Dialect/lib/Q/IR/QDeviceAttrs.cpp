//===- QDeviceAttrs.cpp - Devices, their targets and signatures -----------===//

#include "Dialect/Q/IR/QAttrs.h"

#include "Support/MArchTarget/TargetInfo.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/STLExtras.h"

using namespace mlir;
using namespace Q;

std::string DeviceRefAttr::toString() const {
  return DeviceRef{getLabel().str(), getId()}.toString();
}

LogicalResult
DeviceSpecCollectionAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 DeviceRefAttr host,
                                 ArrayRef<DeviceSpecAttr> devices) {
  llvm::SmallDenseSet<DeviceRefAttr> refs;
  for (DeviceSpecAttr device : devices)
    if (!refs.insert(device.getRef()).second)
      return emitError() << "#Q.device_spec_collection contains duplicate "
                            "device specs for the device reference '"
                         << device.getRef().toString() << "'.";
  if (!refs.contains(host))
    return emitError() << "#Q.device_spec_collection does not contain a "
                          "device spec with the host device reference '"
                       << host.toString() << "'.";
  return success();
}

ParseResult DeviceSpecCollectionAttr::parseDeviceSpecs(
    AsmParser &parser, SmallVector<DeviceSpecAttr> &devices) {
  return parser.parseCommaSeparatedList(
      AsmParser::Delimiter::Square, [&]() -> ParseResult {
        DeviceSpecAttr device;
        if (parser.parseCustomAttributeWithFallback(device))
          return failure();
        devices.push_back(device);
        return success();
      });
}

void DeviceSpecCollectionAttr::printDeviceSpecs(
    AsmPrinter &printer, ArrayRef<DeviceSpecAttr> devices) {
  printer << '[';
  llvm::interleaveComma(devices, printer,
                        [&](DeviceSpecAttr device) { device.print(printer); });
  printer << ']';
}

LogicalResult
InOutSignatureAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                           StringRef signature) {
  for (auto [operand, use] : llvm::enumerate(signature))
    if (!StringRef("imo.").contains(use))
      return emitError() << "invalid #Q.inout_sig at operand " << operand
                         << ".";
  return success();
}
