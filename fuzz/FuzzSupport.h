//===- FuzzSupport.h - What every fuzz target shares ------------*- C++ -*-===//
//
// Fuzz targets run for minutes against code that reads files and the
// environment: each process gets a private folder that serves as HOME, the
// XDG folders and the temporary folder, and no VANTREL_ variable of the
// caller leaks in, as in the unit tests.
//
//===----------------------------------------------------------------------===//

#ifndef FUZZ_FUZZSUPPORT_H
#define FUZZ_FUZZSUPPORT_H

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Q::Fuzz {

/// The process's private folder, made on the first call and removed at exit.
llvm::StringRef privateRoot();

/// Writes `contents` to `path`, making its folders first; false on failure.
bool writeFile(const llvm::Twine &path, llvm::StringRef contents);

/// The input as text.
inline llvm::StringRef asText(const uint8_t *data, size_t size) {
  return llvm::StringRef(reinterpret_cast<const char *>(data), size);
}

/// An MLIR context that is made anew every so many inputs, since everything
/// an input makes in a context stays until the context dies. Diagnostics are
/// dropped: bad input is expected to produce them.
class RecycledContext {
public:
  explicit RecycledContext(std::function<void(mlir::MLIRContext &)> setUp,
                           unsigned inputsPerContext = 512)
      : setUp(std::move(setUp)), inputsPerContext(inputsPerContext) {}

  mlir::MLIRContext &get();

private:
  std::function<void(mlir::MLIRContext &)> setUp;
  unsigned inputsPerContext;
  unsigned used = 0;
  std::unique_ptr<mlir::MLIRContext> context;
  std::unique_ptr<mlir::ScopedDiagnosticHandler> silence;
};

/// A recycled context with `DialectT` loaded, one for each dialect.
template <typename DialectT> mlir::MLIRContext &contextWith() {
  static RecycledContext contexts(
      [](mlir::MLIRContext &context) { context.loadDialect<DialectT>(); });
  return contexts.get();
}

} // namespace Q::Fuzz

#endif // FUZZ_FUZZSUPPORT_H
