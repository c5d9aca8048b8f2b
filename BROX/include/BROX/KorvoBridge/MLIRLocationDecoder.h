//===- MLIRLocationDecoder.h - Diagnostics at MLIR locations ----*- C++ -*-===//
//
// Errors that belong to an operation or module carry its MLIR location. The
// location's data is a pointer into the MLIR context that made it, so it can
// be decoded only while that context lives.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_MLIRBRIDGE_MLIRLOCATIONDECODER_H
#define KORVO_MLIRBRIDGE_MLIRLOCATIONDECODER_H

#include "Korvo/Runtime/EncodedDiagnostic.h"

#include "mlir/IR/Location.h"

namespace Q::Korvo {

class MLIRLocationDecoder final
    : public Detail::CountedLocationDecoder<MLIRLocationDecoder> {
public:
  /// A file-line-column location gives its file, start line and start
  /// column; any other location gives its printed form as the file name and
  /// -1 for line and column.
  DecodedLocation decode(const EncodedLocation &location) override;

  /// `location` with a new decoder of its own.
  static EncodedLocation getEncodedLocation(mlir::Location location);
};

/// A diagnostic with `message` at `location`.
EncodedDiagnostic getMLIRDiagnostic(Error &&message, mlir::Location location);

} // namespace Q::Korvo

#endif // KORVO_MLIRBRIDGE_MLIRLOCATIONDECODER_H
