//===- MLIRLocationDecoder.cpp - Diagnostics at MLIR locations ------------===//

#include "BROX/KorvoBridge/MLIRLocationDecoder.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"

#include "llvm/Support/raw_ostream.h"

using namespace Q;
using namespace Q::Korvo;

// Passes MLIR locations through Korvo's opaque location type: getEncodedLocation stores the
// location's pointer as an integer beside a decoder, and decode turns that integer back into a
// file, line and column. The storage behind the pointer belongs to the MLIR context, so decoding
// must happen while that context lives.
DecodedLocation MLIRLocationDecoder::decode(const EncodedLocation &location) {
  assert(location.getData() != 0 && "location should never be null.");
  mlir::Location loc = mlir::Location::getFromOpaquePointer(
      reinterpret_cast<const void *>(location.getData()));
  // Of a range only the start is reported.
  if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColRange>(loc)) {
    return {fileLoc.getFilename().str(),
            static_cast<int32_t>(fileLoc.getStartLine()),
            static_cast<int32_t>(fileLoc.getStartColumn())};
  }
  // Other kinds, such as fused or unknown locations, have no single position, so their printed
  // form stands in for the file name.
  DecodedLocation decoded;
  llvm::raw_string_ostream os(decoded.filename);
  loc.print(os);
  return decoded;
}

EncodedLocation
MLIRLocationDecoder::getEncodedLocation(mlir::Location location) {
  return EncodedLocation(
      reinterpret_cast<intptr_t>(location.getAsOpaquePointer()),
      RCRef<LocationDecoder>::take(new MLIRLocationDecoder()));
}

EncodedDiagnostic Q::Korvo::getMLIRDiagnostic(Error &&message,
                                              mlir::Location location) {
  return EncodedDiagnostic(std::move(message),
                           MLIRLocationDecoder::getEncodedLocation(location));
}
