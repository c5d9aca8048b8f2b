//===- QAttrInterfaces.cpp - Attribute interfaces of Q --------------------===//

#include "Dialect/Q/IR/QAttrInterfaces.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;

#include "Dialect/Q/IR/QAttrInterfaces.cpp.inc"

namespace {

/// Describes the blob behind a builtin dense resource.
struct DenseResourceElementsAttrHasAlignedBytesInterface
    : HasAlignedBytesInterface::ExternalModel<
          DenseResourceElementsAttrHasAlignedBytesInterface,
          DenseResourceElementsAttr> {
  AlignedBytesType getAlignedBytesType(Attribute attr) const {
    auto resource = cast<DenseResourceElementsAttr>(attr);
    if (auto bytesType = dyn_cast<AlignedBytesType>(resource.getType()))
      return bytesType;
    AsmResourceBlob *blob = resource.getRawHandle().getBlob();
    if (!blob)
      llvm::report_fatal_error(
          "dense resource attribute has no blob to describe");
    return AlignedBytesType::get(attr.getContext(), blob->getData().size(),
                                 blob->getDataAlignment());
  }
};

} // namespace

void Q::attachDenseResourceAlignedBytesModel(MLIRContext &context) {
  DenseResourceElementsAttr::attachInterface<
      DenseResourceElementsAttrHasAlignedBytesInterface>(context);
}
