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
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/raw_ostream.h"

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

/// A recycled context with every dialect that `registerDialects` adds to a
/// registry loaded, one for each registering function.
template <void (*registerDialects)(mlir::DialectRegistry &)>
mlir::MLIRContext &contextWithRegistry() {
  static RecycledContext contexts([](mlir::MLIRContext &context) {
    mlir::DialectRegistry registry;
    registerDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
  });
  return contexts.get();
}

/// The printed text of a type or an attribute.
template <typename T> std::string print(T value) {
  std::string text;
  llvm::raw_string_ostream(text) << value;
  return text;
}

/// Reads `text` as a type; what reads must print a text that reads back and
/// prints the same again, or the process stops with `message`.
void requireTypeReadsBack(llvm::StringRef text, mlir::MLIRContext &context,
                          const char *message);

/// Reads `text` as an attribute, as `requireTypeReadsBack` does; a printed
/// text that `exempt` accepts is not read back.
void requireAttributeReadsBack(
    llvm::StringRef text, mlir::MLIRContext &context, const char *message,
    llvm::function_ref<bool(llvm::StringRef)> exempt = nullptr);

/// The whole of a dialect's text target: the first byte chooses an
/// attribute ("#" + `dialect`) or a type ("!" + `dialect`), the rest is the
/// text after the prefix, so that every input reaches the dialect's
/// dispatch; what parses must read back as printed. MLIR reads an empty
/// file name of a line-and-column location back as the buffer's name, so
/// attributes printed with one are not read back.
int requireDialectTextReadsBack(const uint8_t *data, size_t size,
                                mlir::MLIRContext &context,
                                llvm::StringRef dialect);

/// The whole of an operation text target: the input is a module's text;
/// what parses and verifies is printed, read again and printed again, and
/// the two printed texts must be the same, so every custom form reads back
/// what it wrote.
int requireModuleTextReadsBack(const uint8_t *data, size_t size,
                               mlir::MLIRContext &context);
/// The same for a module text a target made of its input; MLIR's lexer
/// stops at the terminating null of the string.
void requireModuleTextReadsBack(const std::string &text,
                                mlir::MLIRContext &context);

} // namespace Q::Fuzz

#endif // FUZZ_FUZZSUPPORT_H
