//===- MLIRDiagnostics.h - The MLIR diagnostics of a step -------*- C++ -*-===//

#ifndef UNITTESTS_TESTUTILS_MLIRDIAGNOSTICS_H
#define UNITTESTS_TESTUTILS_MLIRDIAGNOSTICS_H

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <string>
#include <vector>

namespace Q::Testing {

/// The diagnostics `run` emits on `context`, as "error: <text>" for errors
/// and "other: <text>" for the rest.
template <typename Fn>
std::vector<std::string> diagnosticsOf(mlir::MLIRContext &context, Fn run) {
  std::vector<std::string> seen;
  mlir::ScopedDiagnosticHandler handler(
      &context, [&](mlir::Diagnostic &diagnostic) {
        seen.push_back(
            (diagnostic.getSeverity() == mlir::DiagnosticSeverity::Error
                 ? "error: "
                 : "other: ") +
            diagnostic.str());
      });
  run();
  return seen;
}

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_MLIRDIAGNOSTICS_H
